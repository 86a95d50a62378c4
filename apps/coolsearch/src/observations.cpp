// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of observed integrated intensities: one observation per
// reflection (single-crystal data, or the reflection list behind the powder
// profile) and groups of overlapped powder reflections with one intensity
// each. A name holding ".int" is a file of the refinement program's
// integrated-intensity form (two header lines, the wavelength on the third);
// any other name is a free list without header. Values are read
// list-directed from one line each: values after the last one asked for are
// ignored, blank lines are passed over, and the data end at the end of the
// file. A line that cannot be read (a bad value, a value that is not a
// finite number, fewer values than a record holds) is refused with its file
// and line: a short record taking its last values from the next line would
// shift every reflection after it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "coolsearch.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/list_values.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/reflection_ops.hpp"

namespace kestrel::coolsearch {

namespace {

using core::Fmt_Target;

constexpr std::size_t Message_Length = 256;

void fail(std::string text) {
    Observation_State& st = observation_state();
    st.obs_error = true;
    if (text.size() > Message_Length) text.resize(Message_Length);
    st.obs_error_text = std::move(text);
}

// A file read record by record on a unit of lib/core's table; line counts
// the records read so far.
struct Record_File {
    int unit = -1;
    int line = 0;
    std::string record;
    // The lines read that hold more numbers than a record takes, and the
    // first of them.
    int longer_lines = 0;
    int first_longer_line = 0;
    std::size_t record_values = 0;

    ~Record_File() {
        if (unit > 0) core::unit_close(unit);
    }
    bool next() {
        if (core::unit_read_line(unit, record) != 0) return false;
        ++line;
        return true;
    }
    enum class Read { values, end, bad };
    // One list-directed read of the next line that holds a value ("/" ends
    // it early, the unfilled targets keeping their values). end when the
    // file ends first; bad (line then the line at fault) on a value that
    // cannot be read, a real that is not finite, or a line that holds fewer
    // values than the targets.
    Read read_values(std::span<const Fmt_Target> targets) {
        for (;;) {
            if (!next()) return Read::end;
            if (core::is_blank(record)) continue;
            std::size_t filled = 0;
            if (core::list_read(record, targets, filled) != 0) return Read::bad;
            if (!core::targets_finite(targets)) return Read::bad;
            if (core::list_holds_more(record, targets.size())) {
                if (longer_lines++ == 0) first_longer_line = line;
                record_values = targets.size();
            }
            return Read::values;
        }
    }
    // Says on the screen which lines hold more numbers than they take (their
    // further columns are passed over, as files with extra columns have
    // them by design).
    void note_longer_lines(const std::string& name) const {
        if (longer_lines == 0) return;
        const std::string takes = " more than the " + std::to_string(record_values) + " values a line takes";
        std::string text = longer_lines == 1
                               ? "  => Warning: line " + std::to_string(first_longer_line) + " of the file: " + name +
                                     " holds" + takes + ": the rest of it is passed over"
                               : "  => Warning: " + std::to_string(longer_lines) + " lines of the file: " + name +
                                     " hold" + takes + " (the first at line " + std::to_string(first_longer_line) +
                                     "): the rest of each is passed over";
        core::unit_write_record(core::Stdout_Unit, text);
    }
};

// The readers' message for a data line they cannot read.
void fail_at_line(int line, const std::string& name) {
    fail("  Error reading the observation at line " + std::to_string(line) + " of the file: " + name);
}

// Takes a free unit and opens the file on it for reading; false, with the
// readers' open-failure message, when there is no unit or no such file.
bool open_observations(Record_File& file, const std::string& name) {
    core::Find_Free_Unit(file.unit);
    if (file.unit > 0 && core::unit_open(file.unit, name, core::Open_Status::Old, core::Open_Action::Read) == 0)
        return true;
    file.unit = -1;
    fail("  Error opening the file: " + name);
    return false;
}

// The header of an integrated-intensity file: two lines passed over and the
// wavelength as the first value of the third line. A file of fewer than
// three lines, or a third line without a readable wavelength, is refused.
bool read_int_header(Record_File& file, const std::string& name, int lines, float& lambda) {
    if (lines < 3) {
        fail("  Error: fewer than the 3 header lines of the .int form in the file: " + name);
        return false;
    }
    file.next();
    file.next();
    float value = 0.0f;
    const Fmt_Target target[] = {&value};
    if (!file.next() || core::list_read(file.record, target) != 0 || !core::targets_finite(target)) {
        fail("  Error reading the wavelength at line 3 of the file: " + name);
        return false;
    }
    lambda = value;
    return true;
}

}  // namespace

void Load_Fobs_Data(std::string_view file_name, const crystal::Crystal_Cell& cell,
                    const symmetry::Space_Group_Data& group, bool friedel, crystal::Reflection_List& refl) {
    Observation_State& st = observation_state();
    crystal::Allocate_Reflection_List(refl);

    Record_File file;
    core::Find_Free_Unit(file.unit);
    std::string console(" ");
    console += "  Logical unit ";
    core::put_list_int(console, file.unit);
    core::unit_write_record(core::Stdout_Unit, console);

    const std::string name(core::trim_right(file_name));
    if (file.unit < 1 ||
        core::unit_open(file.unit, name, core::Open_Status::Old, core::Open_Action::Read) != 0) {
        file.unit = -1;
        fail("  Error opening the file: " + name);
        return;
    }
    st.int_form = name.find(".int") != std::string::npos;

    int lines = 0;
    core::Count_File_Lines(name, lines);
    if (st.int_form) {
        float lambda = 0.0f;
        if (!read_int_header(file, name, lines, lambda)) {
            st.two_theta.clear();
            return;
        }
        // sin(theta)/lambda is taken from the angles over the wavelength.
        if (!(lambda > 0.0f)) {
            st.two_theta.clear();
            fail("  Error: the wavelength at line 3 is not positive in the file: " + name);
            return;
        }
        st.lambda_obs = lambda;
    }
    const int m = st.int_form ? lines - 3 : lines;
    st.two_theta.assign(static_cast<std::size_t>(m), 0.0f);
    std::vector<crystal::Hkl> h(static_cast<std::size_t>(m));
    std::vector<float> f(static_cast<std::size_t>(m)), sigma(static_cast<std::size_t>(m)),
        s(static_cast<std::size_t>(m));

    int n = 0;
    for (int i = 0; i < m; ++i) {
        crystal::Hkl hkl{};
        float fo = 0.0f, sf = 0.0f, unused[3] = {}, tt = 0.0f;
        Record_File::Read got;
        if (st.int_form) {
            const Fmt_Target targets[] = {&hkl[0], &hkl[1], &hkl[2], &fo, &sf, &unused[0], &unused[1], &unused[2], &tt};
            got = file.read_values(targets);
        } else {
            const Fmt_Target targets[] = {&hkl[0], &hkl[1], &hkl[2], &fo, &sf};
            got = file.read_values(targets);
        }
        if (got == Record_File::Read::end) break;
        if (got == Record_File::Read::bad) {
            st.two_theta.clear();
            fail_at_line(file.line, name);
            return;
        }
        if (st.int_form) {
            // A negative observation counts as a vanishing one.
            if (fo < 0.0f) fo = 1.0e-5f;
            st.two_theta[static_cast<std::size_t>(i)] = tt;
        }
        h[static_cast<std::size_t>(i)] = hkl;
        f[static_cast<std::size_t>(i)] = fo;
        sigma[static_cast<std::size_t>(i)] = sf;
        n = i + 1;
    }
    core::unit_close(file.unit);
    file.unit = -1;
    file.note_longer_lines(name);

    // The .int form keeps its file order, to which the profile file's
    // reflection numbers and the angles refer; a free list is ordered by
    // increasing sin(theta)/lambda, equal values as the library's sort leaves
    // them.
    std::vector<int> order(static_cast<std::size_t>(n));
    if (st.int_form) {
        for (int i = 0; i < n; ++i) {
            s[static_cast<std::size_t>(i)] =
                core::Sind_sp(0.5f * st.two_theta[static_cast<std::size_t>(i)]) / st.lambda_obs;
            order[static_cast<std::size_t>(i)] = i;
        }
    } else {
        for (int i = 0; i < n; ++i)
            s[static_cast<std::size_t>(i)] = crystal::Reflection_Sintl(h[static_cast<std::size_t>(i)], cell);
        if (n > 0) core::SORT(std::span<const float>(s.data(), static_cast<std::size_t>(n)), n, order);
    }

    crystal::Allocate_Reflection_List(refl, n);
    st.sum_obs = 0.0f;
    for (int i = 0; i < n; ++i) {
        const std::size_t j = static_cast<std::size_t>(order[static_cast<std::size_t>(i)]);
        crystal::Reflection& r = refl.Refs[static_cast<std::size_t>(i)];
        r.H = h[j];
        r.Mult = crystal::Reflection_Multiplicity(h[j], group, friedel);
        r.Fobs = f[j];
        r.SFobs = sigma[j];
        r.S = s[j];
        st.sum_obs += std::fabs(f[j]);
    }
}

void Load_Gobs_Data(std::string_view file_name, const crystal::Crystal_Cell& cell,
                    const symmetry::Space_Group_Data& group, bool friedel, Gobs_List& gobs,
                    crystal::Reflection_List& refl) {
    Observation_State& st = observation_state();
    gobs = Gobs_List{};
    crystal::Allocate_Reflection_List(refl);

    const std::string name(core::trim_right(file_name));
    Record_File file;
    if (!open_observations(file, name)) return;
    int lines = 0;
    core::Count_File_Lines(name, lines);
    if (name.find(".int") != std::string::npos || name.find(".INT") != std::string::npos) {
        st.int_form = true;
        float lambda = 0.0f;
        if (!read_int_header(file, name, lines, lambda)) return;
        st.lambda_obs = lambda;
    }

    // The reflections of the complete groups in file order, with their group
    // and position in it. The lines after the last one with G > 0 form no
    // group and are left out.
    struct Read_Reflection {
        crystal::Hkl h;
        int group;
        int position;
    };
    std::vector<Read_Reflection> read;
    std::vector<Gobs_Group> groups;
    Gobs_Group current;
    bool more = true;
    while (more && static_cast<int>(groups.size()) < lines) {
        current = Gobs_Group{};
        for (;;) {
            crystal::Hkl hkl{};
            float g = 0.0f, sg = 0.0f;
            int code = 0;
            const Fmt_Target targets[] = {&hkl[0], &hkl[1], &hkl[2], &g, &sg, &code};
            const Record_File::Read got = file.read_values(targets);
            if (got == Record_File::Read::bad) {
                fail_at_line(file.line, name);
                return;
            }
            if (got == Record_File::Read::end) {
                more = false;
                break;
            }
            current.hkl.push_back(hkl);
            current.code.push_back(code);
            ++current.n;
            if (g > 0.0f) {
                current.gobs = g;
                current.sigma = sg;
                const int number = static_cast<int>(groups.size()) + 1;
                for (int k = 0; k < current.n; ++k)
                    read.push_back({current.hkl[static_cast<std::size_t>(k)], number, k});
                current.ptr.assign(static_cast<std::size_t>(current.n), 0);
                groups.push_back(std::move(current));
                current = Gobs_Group{};
                break;
            }
        }
    }
    core::unit_close(file.unit);
    file.unit = -1;
    file.note_longer_lines(name);
    // Lines after the last one with G > 0 end no group: they are left out,
    // and said so.
    if (current.n > 0)
        core::unit_write_record(core::Stdout_Unit, "  => Warning: the last " + std::to_string(current.n) +
                                                       " reflections of the file: " + name +
                                                       " end no group (no G > 0): they are left out");

    gobs.count = static_cast<int>(groups.size());
    gobs.groups = std::move(groups);
    st.sum_obs = 0.0f;
    for (const Gobs_Group& gr : gobs.groups) st.sum_obs += gr.gobs;

    const int r = static_cast<int>(read.size());
    if (r == 0) return;
    std::vector<float> s(static_cast<std::size_t>(r));
    for (int i = 0; i < r; ++i) s[static_cast<std::size_t>(i)] = crystal::Reflection_Sintl(read[static_cast<std::size_t>(i)].h, cell);
    std::vector<int> order(static_cast<std::size_t>(r));
    core::SORT(std::span<const float>(s), r, order);

    // One entry per run of adjacent equivalent reflections in that order,
    // each compared with the first reflection of its run.
    std::vector<std::size_t> entries;  // the first reflection of each run
    std::size_t first = 0;
    for (int i = 0; i < r; ++i) {
        const std::size_t j = static_cast<std::size_t>(order[static_cast<std::size_t>(i)]);
        if (entries.empty() || !crystal::Reflections_Equivalent(read[j].h, read[first].h, group, friedel)) {
            first = j;
            entries.push_back(j);
        }
        const Read_Reflection& x = read[j];
        gobs.groups[static_cast<std::size_t>(x.group - 1)].ptr[static_cast<std::size_t>(x.position)] =
            static_cast<int>(entries.size());
    }

    crystal::Allocate_Reflection_List(refl, static_cast<int>(entries.size()));
    for (std::size_t e = 0; e < entries.size(); ++e) {
        crystal::Reflection& x = refl.Refs[e];
        x.H = read[entries[e]].h;
        x.S = s[entries[e]];
        x.Mult = crystal::Reflection_Multiplicity(x.H, group, friedel);
    }
}

}  // namespace kestrel::coolsearch
