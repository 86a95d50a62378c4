// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of the refinement program's profile-intensity file ".spr": the
// observed powder pattern point by point with, for every point, the range of
// observed reflections that overlap it and their contribution factors. The
// reflection numbers refer to the observed reflection list in the order of
// the .int file it was read from. Point lines are read list-directed from
// the line alone; the contribution lines in the fixed layout
// (24x,8f12.4), blank fields reading 0 and digits without a point taking four
// implied decimals.
#include <algorithm>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "coolsearch.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::coolsearch {

namespace {

using core::Fmt_Target;

constexpr std::size_t Message_Length = 256;
constexpr std::size_t Line_Width = 180;  // columns of a line that are read
constexpr int Per_Line = 8;              // contributions on one line

const core::Format& contribution_format() {
    static const core::Format f("(24x,8f12.4)");
    return f;
}

// The reading of one file, closed on every way out.
struct Spr_File {
    int unit = -1;
    int line = 0;
    std::string record = std::string(Line_Width, ' ');
    std::string name;

    ~Spr_File() {
        if (unit > 0) core::unit_close(unit);
    }
    bool next() {
        if (core::unit_read_record(unit, record) != 0) return false;
        ++line;
        return true;
    }
};

void fail(std::string text) {
    Observation_State& st = observation_state();
    st.obs_error = true;
    if (text.size() > Message_Length) text.resize(Message_Length);
    st.obs_error_text = std::move(text);
}

// A file that cannot be read to its end leaves no profile behind.
void refuse(std::string_view what, int line, const std::string& name) {
    Observation_State& st = observation_state();
    st.profile.clear();
    st.np_profile = 0;
    st.sum_yobs = 0.0f;
    st.mean_sigma2 = 0.0f;
    fail(std::string(" ") + std::string(what) + " at line " + std::to_string(line) +
         " of the profile intensity file: " + name);
}

}  // namespace

void Read_Spr_Profile(std::string_view file_name) {
    Observation_State& st = observation_state();
    Spr_File file;
    file.name = std::string(core::trim_right(file_name));
    if (file.name.find('.') == std::string::npos) file.name += ".spr";

    core::Find_Free_Unit(file.unit);
    if (file.unit < 1 ||
        core::unit_open(file.unit, file.name, core::Open_Status::Old, core::Open_Action::Read) != 0) {
        file.unit = -1;
        fail(" Error reading the profile intensity file: " + file.name);
        return;
    }
    int lines = 0;
    core::Count_File_Lines(file.name, lines);

    int npoi = 0, neff = 0;
    const Fmt_Target header[] = {&npoi, &neff};
    if (!file.next()) return refuse("Error reading", 1, file.name);
    if (!file.next() || core::list_read(file.record, header) != 0)
        return refuse("Error reading Npoi and Neff", 2, file.name);
    if (!file.next() || !file.next()) return refuse("Error reading", file.line + 1, file.name);
    // Each point takes one line at least after the four header lines.
    if (npoi < 0 || npoi > lines - 4) return refuse("Bad number of points", 2, file.name);
    // The points may use no reflection beyond the observed list.
    const int count = st.reflections.Num_Refs;
    if (st.max_refl == 0) st.max_refl = std::min(neff, count);
    const int limit = std::min(st.max_refl, count);

    st.np_profile = npoi;
    st.profile.clear();
    st.profile.resize(static_cast<std::size_t>(npoi));
    st.sum_yobs = 0.0f;
    float sum_sigma2 = 0.0f;

    for (int i = 0; i < npoi; ++i) {
        Profile_Point& p = st.profile[static_cast<std::size_t>(i)];
        int number = 0, index = 0, nref1 = 0, nref2 = 0;
        const Fmt_Target targets[] = {&number, &index, &nref1, &nref2, &p.yobs, &p.sigma2, &p.ycal, &p.backg, &p.x};
        if (!file.next()) return refuse("Error reading", file.line + 1, file.name);
        if (core::list_read(file.record, targets) != 0 || !core::targets_finite(targets))
            return refuse("Error reading", file.line, file.name);
        const long long nc = static_cast<long long>(nref2) - nref1 + 1;
        p.nc = static_cast<int>(std::max<long long>(nc, std::numeric_limits<int>::min()));
        p.NRef1 = nref1;
        p.NRef2 = nref2;
        if (nref2 > limit) {
            // The reflections beyond the limit end the profile.
            st.np_profile = i;
            break;
        }
        if (nc >= 1 && nref1 < 1) return refuse("First reflection number below 1", file.line, file.name);
        st.sum_yobs += p.yobs;
        sum_sigma2 += p.sigma2;
        if (nc < 1) continue;
        p.jLPC_x_Omega.assign(static_cast<std::size_t>(nc), 0.0f);
        for (long long done = 0; done < nc; done += Per_Line) {
            const std::size_t take = static_cast<std::size_t>(std::min<long long>(Per_Line, nc - done));
            Fmt_Target values[Per_Line];
            for (std::size_t k = 0; k < take; ++k) values[k] = &p.jLPC_x_Omega[static_cast<std::size_t>(done) + k];
            const std::span<const Fmt_Target> some(values, take);
            if (!file.next()) return refuse("Error reading", file.line + 1, file.name);
            if (core::format_read(file.record, contribution_format(), some) != 0 || !core::targets_finite(some))
                return refuse("Error reading", file.line, file.name);
        }
    }
    st.mean_sigma2 = st.np_profile > 0 ? sum_sigma2 / static_cast<float>(st.np_profile) : 0.0f;
    // The points after the first one that uses a reflection beyond the
    // limit are left out: said so, with how many are kept.
    if (st.np_profile < npoi)
        core::unit_write_record(core::Stdout_Unit, "  => " + std::to_string(st.np_profile) + " of the " +
                                                       std::to_string(npoi) + " profile points of the file: " +
                                                       file.name + " are kept (the next one uses a reflection beyond " +
                                                       std::to_string(limit) + ")");
}

}  // namespace kestrel::coolsearch
