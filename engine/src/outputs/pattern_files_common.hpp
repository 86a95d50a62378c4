// SPDX-License-Identifier: GPL-3.0-or-later
// What the pattern files share: a pattern's point columns cut to what the
// arrays hold, the names built from the job code with the pattern suffix
// (numbers written in full), the opens of the files these writers open
// themselves (every one through the unit table's replacement write; a
// failure is told on the message output and the job's other files are still
// written), the point rule of excluded regions and the two-theta shift of a
// reflection's position.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/engine/job/held_outputs.hpp"
#include "../setup/setup_output.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine::pattern_files {

inline std::size_t ix(int i) {
    return static_cast<std::size_t>(i);
}

// The column of pattern n (1-based) of a point array, limited to npts and
// to what the array holds; empty when the array is not there.
template <class T>
std::span<const T> column(const Engine_Array<T>& a, int n, int npts) {
    if (!a.allocated || n < 1 || n > a.columns()) return {};
    const std::int64_t m = std::clamp<std::int64_t>(npts, 0, a.column_size());
    return {a.column(n - 1), static_cast<std::size_t>(m)};
}

// The points of pattern n every point column holds (TXV, Y, YC; VAR and BK
// where asked for).
inline int point_count(const Engine_Job& job, int n, bool with_var = false, bool with_bk = false) {
    const auto& a = job.arrays;
    const int npts = job.state.r.pattern[ix(n - 1)].NPTS;
    std::size_t m = std::min(
        {column(a.TXV, n, npts).size(), column(a.Y, n, npts).size(), column(a.YC, n, npts).size()});
    if (with_var) m = std::min(m, column(a.VAR, n, npts).size());
    if (with_bk) m = std::min(m, column(a.BK, n, npts).size());
    return static_cast<int>(m);
}

// The reflections of pattern n the reflection arrays hold (nref asked for).
inline int reflection_count(const Engine_Job& job, int nref) {
    const auto& a = job.arrays;
    if (!a.IREFS.allocated || !a.REFS.allocated) return 0;
    return std::clamp<int>(nref, 0,
                           static_cast<int>(std::min(a.IREFS.extent[0], a.REFS.extent[0])));
}

inline std::string code_of_job() {
    return std::string(core::trim_right(engine_session().files.Control_Code));
}
inline std::string data_code(int n) {
    return std::string(core::trim_right(engine_session().files.Data_Codes[ix(n - 1)]));
}

// "_" and the pattern number in full when the job has more than one
// pattern, else nothing.
inline std::string pattern_suffix(const Engine_Job& job, int n) {
    return job.Pattern_Count() > 1 ? "_" + std::to_string(n) : std::string();
}

// Tells that a file of these writers could not be written; the job goes on.
inline void report_failure(std::string_view name, int unit, std::string_view cause) {
    std::string m =
        " => Error opening file: " + std::string(name) + " Unit:" + std::to_string(unit);
    if (!cause.empty()) m += " (" + std::string(cause) + ")";
    Write_Message(m);
}

// Opens a file written anew on unit (through a temporary renamed over it at
// the close). Returns whether it opened; a failure is told.
inline bool open_replacing(int unit, const std::string& name) {
    if (core::unit_is_open(unit)) core::unit_close(unit);
    std::string why;
    if (core::unit_open_staged(unit, Held_Output_Name(name), &why) == 0) return true;
    report_failure(name, unit, why);
    return false;
}

// Opens a file that each job extends: the records it holds are copied to
// the temporary first, so that the file is replaced by its extended copy
// only when the unit is closed, and a failure leaves it as it was.
inline bool open_extending(int unit, const std::string& name) {
    std::vector<std::string> kept;
    // The job's own copy when it has extended the file already.
    const std::string latest = Latest_Output_Of(name);
    if (core::file_exists(latest)) {
        int in = 0;
        core::Find_Free_Unit(in);
        if (core::unit_open(in, latest, core::Open_Status::Old, core::Open_Action::Read) != 0) {
            report_failure(name, in, core::unit_last_error());
            return false;
        }
        for (std::string line; core::unit_read_line(in, line) == 0;) kept.push_back(line);
        core::unit_close(in);
    }
    if (!open_replacing(unit, name)) return false;
    for (const std::string& l : kept) core::unit_write_record(unit, l);
    return true;
}

// Whether x lies in one of the excluded regions of pattern pc (both ends
// included).
inline bool in_excluded_region(const Pattern_Control& pc, float x) {
    const int nex = std::clamp(pc.Nex, 0, static_cast<int>(pc.Excl_Low.size()));
    for (int j = 0; j < nex; ++j)
        if (pc.Excl_Low[ix(j)] <= x && x <= pc.Excl_High[ix(j)]) return true;
    return false;
}

// The displacement flag: sample displacement rather than transparency.
inline bool displacement(const Pattern_Control& pc) {
    return pc.Job == 1 || pc.Job == 3 || pc.Ilo == 3 || pc.Ilo == -2;
}

// The observed two-theta position of a reflection at t degrees with the
// pattern's own zero and shifts only.
inline float two_theta_position(const Engine_Job& job, int n, float t) {
    const Engine_State& st = job.state;
    const Pattern_Control& pc = st.r.pattern[ix(n - 1)];
    const float rad = t / 57.2958f;
    const float ca = Pattern_Param(st, n - 1, pattern_slot::SyCos),
                cb = Pattern_Param(st, n - 1, pattern_slot::SySin);
    const float shift = displacement(pc) ? ca * std::cos(rad) + cb * std::sin(rad)
                                         : ca * std::cos(0.5f * t / 57.2958f) + cb * std::sin(rad);
    return t + (shift + Pattern_Param(st, n - 1, pattern_slot::Zero));
}

// The title from its fifth character when it begins with "COMM", else whole
// (150 characters at most), trailing blanks trimmed.
inline std::string title_text(const Engine_Job& job) {
    std::string_view t = job.state.kept.header.Title;
    t = t.substr(0, std::min<std::size_t>(150, t.size()));
    return setup_out::listed_title(t);
}

// The temperature-given flag of pattern n: the readers leave 0 when the
// data file gave no temperature.
inline int temperature_flag(const Pattern_Control& pc) {
    return pc.Tsample != 0.0f ? 1 : 0;
}

// The point (1-based) of an ascending abscissa at or just below x: the i
// with x(i) <= x < x(i+1), 1 at or below the first point, the last at or
// above it. (lib/core's bisection takes the point below on an exact tie.)
inline int point_at_or_below(std::span<const float> x, float v) {
    if (x.empty()) return 0;
    const auto above = std::upper_bound(x.begin(), x.end(), v);
    return std::clamp(static_cast<int>(above - x.begin()), 1, static_cast<int>(x.size()));
}

// One write of a format over a list of values (the format used again from
// its last group for the values beyond its fields).
inline void write_list(int unit, const std::string& format,
                       const std::vector<core::Fmt_Value>& values) {
    if (values.empty()) {
        setup_out::put(unit, std::string_view());
        return;
    }
    std::vector<std::string> out;
    core::format_write(core::Format(format), values, out);
    setup_out::put(unit, out);
}

// write_list for a file its readers take by column: a value that would be
// written as asterisks stops the job naming it (setup_out::checked_records),
// every number of the list being a value of field.
inline void write_list_checked(int unit, const std::string& format, const std::vector<core::Fmt_Value>& values,
                               const char* field, std::string_view where) {
    if (values.empty()) {
        setup_out::put(unit, std::string_view());
        return;
    }
    const std::vector<const char*> names(values.size(), field);
    setup_out::put_checked(unit, core::Format(format), values, names, where);
}

}  // namespace kestrel::engine::pattern_files
