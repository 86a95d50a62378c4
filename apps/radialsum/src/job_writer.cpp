// SPDX-License-Identifier: GPL-3.0-or-later
// The job-file writer: the lines of the job that was read, sorted into a
// pattern block, a phase block and a fit block, with the values the program
// holds written in place of the values read, and the refinement keywords
// carried into the blocks they concern.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/gni_write.hpp"
#include "pair_kinds.hpp"
#include "pdf_fitting.hpp"

namespace kestrel::radialsum {
namespace {

constexpr std::size_t Upper_Copy_Length = 132;

std::string lower_unquoted(std::string_view s) { return Lower_Unquoted(s); }

// Leading blanks gone, runs of blanks and tabs one blank, other control
// characters dropped.
std::string squeeze_blanks(std::string_view s) {
    std::string t(s);
    Squeeze_Blanks(t);
    return std::string(core::trim_right(t));
}

struct Job_Line {
    std::string original;  // as stored, trailing blanks removed
    std::string upper;     // left-adjusted, upper case, 132 characters at most
    std::string word;      // the upper copy's first word
    int number = 0;        // 1-based line number
};


Job_Line job_line(const std::string& stored) {
    Job_Line l;
    l.original = std::string(core::trim_right(stored));
    std::string up = core::Upper_Case(core::trim(stored));
    if (up.size() > Upper_Copy_Length) up.resize(Upper_Copy_Length);
    l.upper = std::string(core::trim_right(up));
    l.word = l.upper.substr(0, l.upper.find(' '));
    return l;
}

// F6.2, or F12.6 when F6.2 would not give the value back (a step of 0.005,
// a weight of 1/7, a value of 1000 or more): the file must read back to the
// same job.
std::string short_real(float v) {
    const std::string text = core::fmt_fixed(v, 6, 2);
    double back = 0.0;
    if (core::fits_field(static_cast<double>(v), core::Number_Field::F(6, 2)) &&
        core::read_plain_real(core::trim(text), back) &&
        static_cast<float>(back) == v)
        return text;
    return core::fmt_fixed(v, 12, 6);
}

bool skipped(const Job_Line& l) { return l.upper.empty() || l.upper[0] == '!'; }

bool starts_block(const Job_Line& l) { return l.upper.rfind("PHASE_", 0) == 0 || l.upper.rfind("PATTERN_", 0) == 0; }

bool one_of(const std::string& word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

class Job_Output {
public:
    explicit Job_Output(int unit) : unit_(unit) {}
    void line(std::string_view text) {
        if (ok_ && core::unit_write_record(unit_, core::trim_right(text)) != 0) ok_ = false;
    }
    void empty(int n = 1) {
        for (int k = 0; k < n; ++k) line("");
    }
    int unit() const { return unit_; }
    bool ok() const { return ok_; }
    void fail() { ok_ = false; }
    // Lines a block wrote that the fit block would otherwise copy as well.
    std::vector<bool> claimed;
    void claim(const Job_Line& l) {
        if (l.number >= 1 && static_cast<std::size_t>(l.number) <= claimed.size())
            claimed[static_cast<std::size_t>(l.number - 1)] = true;
    }
    bool is_claimed(const Job_Line& l) const {
        return l.number >= 1 && static_cast<std::size_t>(l.number) <= claimed.size() &&
               claimed[static_cast<std::size_t>(l.number - 1)];
    }

private:
    int unit_;
    bool ok_ = true;
};

// A GVARY or GFIX line without the names of the other block's parameters;
// nothing when only the keyword is left.
void edited_global_line(Job_Output& out, const Job_Line& l, std::initializer_list<std::string_view> names) {
    std::string work = lower_unquoted(l.upper);
    for (std::string_view name : names) {
        const std::size_t p = work.find(name);
        if (p != std::string::npos) work.erase(p, name.size());
    }
    const std::size_t length = core::len_trim(work);
    if (length == 4 || length == 5) return;
    out.line(squeeze_blanks(work));
}

// The lines of [first, last] (1-based line numbers) of the job, cut to the
// lines the job holds.
std::vector<Job_Line> block_lines(const PDF_Job& job, int first, int last) {
    std::vector<Job_Line> lines;
    const int count = std::min<int>(job.Job_Lines.Line_Count, static_cast<int>(job.Job_Lines.Lines.size()));
    for (int k = std::max(first, 1); k <= std::min(last, count); ++k)
        lines.push_back(job_line(job.Job_Lines.Lines[static_cast<std::size_t>(k - 1)]));
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i].number = std::max(first, 1) + static_cast<int>(i);
    return lines;
}

void pattern_block(Job_Output& out, const PDF_Job& job) {
    out.empty();
    out.line("! Patterns and general info block");
    out.empty();
    const int patterns = std::min<int>(job.Num_Patterns, static_cast<int>(job.Patterns.size()));
    for (int j = 1; j <= std::min(patterns, Max_Patterns); ++j) {
        const PDF_Pattern& p = job.Patterns[static_cast<std::size_t>(j - 1)];
        out.line("PATTERN_" + core::fmt_int(j, 2, 2) + "  " + short_real(p.weight));
        for (const Job_Line& l : block_lines(job, job.Pattern_Start[static_cast<std::size_t>(j - 1)],
                                             job.Pattern_Start[static_cast<std::size_t>(j)] - 1)) {
            if (skipped(l)) continue;
            const std::string& w = l.word;
            if (w == "TITLE")
                out.line(w + "  " + std::string(core::trim_right(p.title)));
            else if (w == "SCALE_FACTOR")
                out.line(w + core::fmt_fixed(p.scalef, 12, 6));
            else if (w == "DAMP")
                out.line(w + core::fmt_fixed(p.qdamp, 12, 6));
            else if (w == "BROAD")
                out.line(w + core::fmt_fixed(p.qbroad, 12, 6));
            else if (w == "QMAX")
                out.line(w + core::fmt_fixed(p.qmax, 12, 6));
            else if (w == "PDF_RANGE")
                out.line(w + "  " + short_real(p.rmin) + short_real(p.step) + short_real(p.rmax));
            // RADIATION and MODIF are pattern keywords too: in the fit block,
            // after the phases, they would be lost to the pattern on reading.
            else if (one_of(w, {"JOBTYPE", "PDFGETFILE", "PDFFORMAT"}))
                out.line(l.original);
            else if (one_of(w, {"RADIATION", "MODIF"})) {
                out.line(l.original);
                out.claim(l);
            }
            else if (one_of(w, {"GVARY", "GFIX"}))
                edited_global_line(out, l, {"xfract", "delta1", "delta2", "cell"});
        }
        out.empty(2);
    }
}

void phase_block(Job_Output& out, const PDF_Job& job) {
    out.line("! Phases info block");
    out.empty();
    const std::size_t phases = std::min({static_cast<std::size_t>(std::max(job.Num_Phases, 0)), job.Phases.size(),
                                         job.Phase_Cell.size(), job.Phase_SpG.size(), job.Phase_Atoms.size(),
                                         static_cast<std::size_t>(Max_Phases)});
    for (std::size_t j = 1; j <= phases; ++j) {
        const PDF_Phase& ph = job.Phases[j - 1];
        out.line("PHASE_" + core::fmt_int(static_cast<long long>(j), 2, 2) + "  " + core::fmt_fixed(ph.conc, 12, 6));
        if (out.ok()) {
            // After SUPCEL the phase's cell is the super-cell's: the file gets
            // the unit cell, which the copied SUPCEL line multiplies again.
            crystal::Crystal_Cell cell = job.Phase_Cell[j - 1];
            if (ph.supcel != std::array<int, 3>{1, 1, 1} && ph.supcel[0] > 0 && ph.supcel[1] > 0 && ph.supcel[2] > 0) {
                const core::Vec3<float>& big = job.Phase_Cell[j - 1].Lengths;
                crystal::Build_Crystal_Cell({big[0] / static_cast<float>(ph.supcel[0]),
                                             big[1] / static_cast<float>(ph.supcel[1]),
                                             big[2] / static_cast<float>(ph.supcel[2])},
                                            job.Phase_Cell[j - 1].Angles, cell);
            }
            // The reader turned betas and B_ij into U values and kept the
            // kind's text: they are written as what they now are.
            crystal::Atom_List atoms = job.Phase_Atoms[j - 1];
            for (crystal::Atom_Record& a : atoms.Atoms)
                if (a.Thermal_Kind == "aniso" && (a.Aniso_Kind == "beta" || a.Aniso_Kind == "b_ij")) a.Aniso_Kind = "u_ij";
            formats::Write_GNI(out.unit(), cell, job.Phase_SpG[j - 1], atoms, core::trim_right(ph.title));
            if (formats::Format_Error_Flag()) out.fail();
        }
        for (const Job_Line& l : block_lines(job, job.Phase_Start[j - 1], job.Phase_Start[j] - 1)) {
            if (skipped(l) || starts_block(l) || one_of(l.word, {"ATOM", "SPGR", "CELL", "BETA", "TITLE"})) continue;
            const std::string& w = l.word;
            if (w == "DELTAS")
                out.line(w + "  " + core::fmt_fixed(ph.delta1, 12, 6) + core::fmt_fixed(ph.delta2, 12, 6));
            else if (w == "CHEM_FORM")
                out.line(w + "  " + std::string(core::trim_right(ph.chem_form)));
            else if (w == "DNS")
                out.line(w + "  " + core::fmt_fixed(ph.dns, 12, 6));
            // DEBUG belongs to its phase: in the fit block it would move to
            // the last phase on reading.
            else if (one_of(w, {"SUPCEL", "PAIRFILE", "SRATIO", "RCUT", "RESTR_FILE", "VARY", "FIX", "EQUAL"}))
                out.line(l.original);
            else if (w == "DEBUG") {
                out.line(l.original);
                out.claim(l);
            }
            else if (one_of(w, {"GVARY", "GFIX"}))
                edited_global_line(out, l, {"scalef", "qdamp", "qbroad"});
        }
        out.empty(2);
    }
}

void fit_block(Job_Output& out, const PDF_Job& job) {
    out.line("! Fit info block");
    out.empty();
    const int count = std::min<int>(job.Job_Lines.Line_Count, static_cast<int>(job.Job_Lines.Lines.size()));
    for (const Job_Line& l : block_lines(job, 1, count)) {
        if (out.is_claimed(l)) continue;
        if (skipped(l) || starts_block(l) ||
            one_of(l.word, {"TITLE", "ATOM", "SPGR", "CELL", "SUPCEL", "CHEM_FORM", "DNS", "RCUT", "SRATIO",
                            "DELTAS", "PAIRFILE", "SCALE_FACTOR", "DAMP", "BROAD", "QMAX", "PDF_RANGE", "JOBTYPE",
                            "PDFGETFILE", "RESTR_FILE", "PDFFORMAT", "GVARY", "VARY", "GFIX", "FIX", "EQUAL"}))
            continue;
        out.line(l.original);
    }
}

}  // namespace

bool Write_Pdf_Job() {
    Job_Output out(fitting_state().Job_Out_Unit);
    const PDF_Job& job = pdf_job();
    out.claimed.assign(job.Job_Lines.Lines.size(), false);
    pattern_block(out, job);
    phase_block(out, job);
    fit_block(out, job);
    return out.ok();
}

bool Write_Pdf_Job_File(std::string_view name, std::string& message) {
    const std::string file(core::trim_right(name));
    int unit = -1;
    core::Find_Free_Unit(unit);
    if (unit < 0) {
        message = "No free unit to write the job file " + file;
        return false;
    }
    if (core::unit_open_staged(unit, file, &message) != 0) return false;
    PDF_Fitting_State& st = fitting_state();
    const int saved = st.Job_Out_Unit;
    st.Job_Out_Unit = unit;
    const bool written = Write_Pdf_Job();
    st.Job_Out_Unit = saved;
    if (!written) {
        message = formats::Format_Error_Flag() ? std::string(formats::Format_Error_Message())
                                               : "Error writing the job file " + file + ": " + core::unit_last_error();
        core::unit_close(unit, false);
        return false;
    }
    if (core::unit_close(unit) != 0) {
        message = "Error writing the job file " + file + ": " + core::unit_last_error();
        return false;
    }
    return true;
}

}  // namespace kestrel::radialsum
