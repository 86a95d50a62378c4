// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's frame: the destination, the layout, the state
// restored before the first line (signs, codes, Opt and Aut), the order of
// the blocks, and the replacement of the file. The final-output controller's
// call of the writer (the ".new" rule) is here too.
#include "kestrel/engine/job/held_outputs.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kestrel/core/format_places.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/constraints/codes.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "../control_file/pcr_lines.hpp"

namespace kestrel::engine {
namespace {

using pcr_lines::trimmed;

std::string& write_failure() {
    static std::string text;
    return text;
}

// The writer's failure: status 100 and one message line, as the reader's
// own, and the whole text.
void fail(const std::string& text) {
    pcr_lines::Pcr_Lines::fail({text});
    write_failure() = text;
}

// The reason of a failed replacement for the writer's message: the
// system's (with the directory when it refused), and that a file already
// there is untouched.
std::string failure_reason(const core::Replacement_File& file, const std::string& name) {
    std::string why = file.error();
    if (core::file_exists(name)) why += why.empty() ? "the file is left as it was" : "; the file is left as it was";
    return why.empty() ? std::string() : " (" + why + ")";
}

// Writes the lines over the file name through a temporary beside it; false,
// with the writer's failure set, when the file cannot be made or completed.
bool replace_file(const std::string& name, const std::vector<std::string>& lines) {
    core::Replacement_File file;
    if (!file.open(Held_Output_Name(name))) {
        fail("Error opening file: " + name + failure_reason(file, name));
        return false;
    }
    std::string bytes;
    for (const std::string& l : lines) {
        bytes += l;
        bytes += '\n';
        if (bytes.size() >= 65536) file.write(bytes);
    }
    file.write(bytes);
    if (!file.commit()) {
        fail("Error writing file: " + name + failure_reason(file, name));
        return false;
    }
    return true;
}

bool number_end(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '*'; }

// The reader takes the values of a line by words: a numeric field that
// fills its width (176.23700 in F9.5, -10.5 in F5.1) right after a number
// would make one word of the two. Such a field is moved one column to the
// right, with the rest of its record. Comment lines ("!") are left as they
// are.
void keep_fields_apart(std::span<const core::Fmt_Field_Place> numbers, std::vector<std::string>& records) {
    std::vector<std::size_t> shift(records.size(), 0);
    for (const core::Fmt_Field_Place& n : numbers) {
        if (n.record >= records.size()) continue;
        std::string& r = records[n.record];
        const std::size_t column = n.column + shift[n.record];
        if (r.empty() || r[0] == '!' || column == 0 || column >= r.size()) continue;
        if (r[column] == ' ' || !number_end(r[column - 1])) continue;
        r.insert(column, 1, ' ');
        ++shift[n.record];
    }
}

// The value a field's text gives the reader, which reads the job's reals
// as single precision; false when the text is no plain number.
bool reads_as(std::string_view text, float& value) {
    return core::read_plain_real(core::trim(text), value);
}

// The reals of a write in fixed fields (Fw.d) that their fields' digits do
// not give back are written again with the fewest more decimals that do,
// each field widened by as many columns (the fields after it in its record
// move right). A write with an E or G field is left as laid out: its
// fields' extents are not those of a fixed field.
void keep_given_digits(const core::Format& f, std::span<const core::Fmt_Value> values,
                       std::vector<core::Fmt_Field_Place>& numbers, std::vector<std::string>& records) {
    for (const core::Format::Item& it : f.items())
        if (it.op == core::Format::Op::Exp || it.op == core::Format::Op::General) return;
    // The places are those of the values that are numbers, in order.
    std::size_t n = 0;
    for (const core::Fmt_Value& v : values) {
        if (v.index() == 2) continue;
        const std::size_t k = n++;
        if (v.index() != 1 || k >= numbers.size()) continue;
        const double x = std::get<1>(v);
        if (!std::isfinite(x)) continue;
        const core::Fmt_Field_Place place = numbers[k];
        if (place.record >= records.size()) continue;
        std::string& r = records[place.record];
        // The field: blanks, a sign, digits, a point, digits; it ends before
        // the next number of its record at the latest.
        std::size_t limit = r.size();
        if (k + 1 < numbers.size() && numbers[k + 1].record == place.record)
            limit = std::min(limit, numbers[k + 1].column);
        std::size_t e = place.column;
        while (e < limit && r[e] == ' ') ++e;
        if (e < limit && r[e] == '-') ++e;
        while (e < limit && r[e] >= '0' && r[e] <= '9') ++e;
        if (e >= limit || r[e] != '.') continue;
        ++e;
        const std::size_t point = e;
        while (e < limit && r[e] >= '0' && r[e] <= '9') ++e;
        const int w = static_cast<int>(e - place.column);
        const int d = static_cast<int>(e - point);
        const float held = static_cast<float>(x);
        float back = 0;
        if (!reads_as(std::string_view(r).substr(place.column, e - place.column), back) || back == held) continue;
        // Nine significant digits give every single-precision value back;
        // small values need their leading zeros too.
        for (int extra = 1; d + extra <= 24; ++extra) {
            const std::string text = core::fmt_fixed(x, w + extra, d + extra);
            if (!reads_as(text, back) || back != held) continue;
            r.replace(place.column, static_cast<std::size_t>(w), text);
            for (std::size_t j = k + 1; j < numbers.size() && numbers[j].record == place.record; ++j)
                numbers[j].column += static_cast<std::size_t>(extra);
            break;
        }
    }
}

}  // namespace

void Pcr_Writer_Context::write(const core::Format& f, std::span<const core::Fmt_Value> values) {
    std::vector<std::string> records;
    // A value wider than its field (asterisks) or not finite.
    std::size_t unfit = 0;
    std::vector<core::Fmt_Field_Place> numbers;
    core::format_write_placed(f, values, records, numbers, nullptr, &unfit);
    if (unfit < values.size()) overflow = true;
    if (keep_digits) keep_given_digits(f, values, numbers, records);
    keep_fields_apart(numbers, records);
    for (std::string& r : records) lines.push_back(std::move(r));
}

void Pcr_Writer_Context::write(std::string_view format, std::initializer_list<core::Fmt_Value> values) {
    write(core::Format(format), std::span<const core::Fmt_Value>(values.begin(), values.size()));
}

void Pcr_Writer_Context::write(std::string_view format, const std::vector<core::Fmt_Value>& values) {
    write(core::Format(format), std::span<const core::Fmt_Value>(values));
}

namespace {

// The values a run changes at its end (Aut, the count of refined
// parameters, Irf), taken from the run or kept as the job holds them, in
// one place before the first line.
void apply_write_mode(Engine_Job& job, Pcr_Writer_Context& out, Pcr_Write_Mode mode) {
    Engine_State& st = job.state;
    const Run_Header& h = st.kept.header;
    Run_Control& run = st.r.run;
    const int npatt = std::clamp(h.NPATT, 0, NPATT);
    const int nph = std::clamp(run.Nph, 0, NPHT);
    out.aut = h.Aut ? 1 : 0;
    if (mode == Pcr_Write_Mode::Held_Job) return;
    auto pp = [&](int n, int k) -> Phase_Pattern& {
        return st.r.phase_pattern[static_cast<std::size_t>(n)][static_cast<std::size_t>(k)];
    };
    // A profile-matching phase without a reflection file to read in some
    // pattern: the job is written without automatic numbering and without
    // parameters.
    for (int k = 0; k < nph && out.aut == 1; ++k) {
        if (st.r.phase[static_cast<std::size_t>(k)].Jbt != 2) continue;
        for (int n = 0; n < npatt; ++n)
            if (pp(n, k).Irf == 0) {
                out.aut = 0;
                run.Refined_Parameter_Count = 0;
                break;
            }
    }
    // The reflection file the run has written is read by the next run.
    if (out.single_layout) return;
    for (int k = 0; k < nph; ++k) {
        if (std::abs(st.r.phase[static_cast<std::size_t>(k)].Jbt) != 2) continue;
        for (int n = 0; n < npatt; ++n)
            if (pp(n, k).Contribution != 0) pp(n, k).Irf = 2;
    }
}

}  // namespace

Pcr_Writer_Context Pcr_File_Lines(Engine_Job& job, Pcr_Write_Mode mode) {
    Engine_State& st = job.state;
    Run_Header& h = st.kept.header;
    Run_Control& run = st.r.run;
    const int npatt = h.NPATT;
    Pcr_Writer_Context out;
    out.keep_digits = mode == Pcr_Write_Mode::Held_Job;

    // The layout: one pattern keeps the one-line layout only under a title
    // beginning with "COMM".
    if (npatt == 1 && h.Title.compare(0, 4, "COMM") != 0) h.Single_Pattern_Layout = false;
    out.single_layout = npatt == 1 && h.Single_Pattern_Layout;

    Write_Pcr_Header(job, out);

    // The background kinds carry the file's sign again (idempotent: a second
    // call leaves the negative value as it is).
    for (int i = 0; i < npatt; ++i) {
        Pattern_Control& p = st.r.pattern[static_cast<std::size_t>(i)];
        if (p.Nba_Sign == -1) p.Nba = -std::abs(p.Nba);
    }
    // Codes from the parameter numbers of the run.
    if (st.kept.Codes_Converted) Parameters_To_Codes(job);
    out.opt = h.Opt ? 1 : 0;
    apply_write_mode(job, out, mode);

    Write_Pcr_Flag_Lines(job, out);
    Write_Pcr_Output_Flags(job, out);
    Write_Pcr_Instrument_Lines(job, out);
    Write_Pcr_Cycle_And_Lists(job, out);
    Write_Pcr_Pattern_Parameters(job, out);

    out.atom_counter = out.group_counter = 0;
    for (int k = 1; k <= std::min(run.Nph, NPHT); ++k) {
        const Phase_Control& ph = st.r.phase[static_cast<std::size_t>(k - 1)];
        Write_Pcr_Phase_Opening(job, out, k);
        Write_Pcr_Phase_Control_Lines(job, out, k);
        Write_Pcr_Phase_Symmetry_Lines(job, out, k);
        // A symmetry-mode phase has its modes block even without atoms.
        if (ph.Nat > 0 || std::abs(ph.Jbt) == 6) {
            switch (std::abs(ph.Jbt)) {
            case 0:
            case 2:
            case 6: Write_Pcr_Crystal_Atoms(job, out, k); break;
            case 4: Write_Pcr_Rigid_Body_Atoms(job, out, k); break;
            case 10: Write_Pcr_Magnetic_Atoms_Form_Factors(job, out, k); break;
            default: Write_Pcr_Other_Magnetic_Atoms(job, out, k); break;
            }
        }
        Write_Pcr_Cell_Transformation(job, out, k);
        for (int n = 1; n <= npatt; ++n) Write_Pcr_Phase_Pattern_Block(job, out, k, n);
        Write_Pcr_Phase_Vectors_And_Constraints(job, out, k);
    }
    Write_Pcr_Closing_Blocks(job, out);
    return out;
}

namespace {

// The writing of the whole file to target (over_control: the target is the
// control file itself, which a file with asterisks never replaces: it goes
// to new_name then). Returns the name written, empty on a failure.
std::string write_pcr_to(Engine_Job& job, std::string target, const std::string& new_name, bool over_control,
                         Pcr_Write_Mode mode) {
    core::Line_Reader_State& lr = core::line_reader_state();
    lr.Status = 0;
    lr.Message_Count = 0;
    write_failure().clear();
    // The ".new" file is checked before the state is touched: a file that
    // cannot be made changes nothing.
    if (!over_control) {
        core::Replacement_File probe;
        if (!probe.open(Held_Output_Name(target))) {
            fail("Error opening file: " + target + failure_reason(probe, target));
            return {};
        }
    }
    Pcr_Writer_Context out = Pcr_File_Lines(job, mode);
    if (out.overflow && over_control) {
        // A value too large for its field would make the control file
        // unreadable: the user's file stays, the values go to ".new".
        Write_Message(" W A R N I N G! ");
        Write_Message(" Values too large for their fields (written as asterisks): the current PCR file is kept ");
        Write_Message(" Current parameters are saved in the file " + new_name);
        target = new_name;
    } else if (out.overflow) {
        Write_Message(" W A R N I N G! ");
        Write_Message(" Values too large for their fields are written as asterisks in " + target);
    }
    return replace_file(target, out.lines) ? target : std::string();
}

}  // namespace

void Write_Pcr_File(Engine_Job& job) {
    const Job_Files& files = engine_session().files;
    const Run_Control& run = job.state.r.run;
    const std::string code = trimmed(files.Control_Code);
    const std::string new_name = code + ".new";
    std::string target;
    if (run.Pcr == 1) {
        target = core::unit_is_open(Pcr_Unit) ? trimmed(core::unit_file_name(Pcr_Unit)) : std::string();
        if (target.empty()) target = code + ".pcr";
    } else {
        target = new_name;
    }
    write_pcr_to(job, target, new_name, run.Pcr == 1, Pcr_Write_Mode::Run);
}

const std::string& Pcr_Write_Failure() { return write_failure(); }

std::string Write_Pcr_File_To(Engine_Job& job, const std::string& target, Pcr_Write_Mode mode) {
    std::string stem = target;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".pcr") == 0) stem.resize(stem.size() - 4);
    return write_pcr_to(job, target, stem + ".new", true, mode);
}

void Save_Pcr_File(Engine_Job& job, float initial_chi2) {
    Engine_State& st = job.state;
    Run_Control& run = st.r.run;
    if (run.Pcr == 0) return;
    const Run_Header& h = st.kept.header;
    bool powder = true;
    for (int i = 0; i < h.NPATT; ++i) {
        if (h.Pattern_Flag[static_cast<std::size_t>(i)] != 1) continue;
        const int j = st.r.pattern[static_cast<std::size_t>(i)].Job;
        powder = powder && (std::abs(j) <= 1 || j == 4);
    }
    const float chi2 = h.Global_Chi2;
    const bool worse = !(chi2 < 1.2f * initial_chi2);
    const bool divert = powder && std::abs(run.Cry) < 2 && run.Pcr != 2 && worse &&
                        engine_session().files.Sequential_Mode != 1;
    if (divert) run.Pcr = 2;
    Write_Pcr_File(job);
    const core::Line_Reader_State& lr = core::line_reader_state();
    if (lr.Status != 0) {
        Write_Message(" W A R N I N G! ");
        for (int m = 0; m < lr.Message_Count; ++m) Write_Message(lr.Message_Lines[static_cast<std::size_t>(m)]);
        return;
    }
    if (divert) {
        Write_Message(" W A R N I N G! ");
        Write_Message(" Current parameters not saved to the current PCR file: final(Chi2) > 1.2*initial(Chi2) ");
        Write_Message(" Current parameters are saved in a file of extension NEW ");
    }
}

}  // namespace kestrel::engine
