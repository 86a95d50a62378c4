// SPDX-License-Identifier: GPL-3.0-or-later
// The profile file of Kurvant, the plotter's peak-fitting program: a column
// list of points whose first lines also carry the fitted peaks.
#include <algorithm>
#include <string>
#include <vector>

#include "files/prf_layouts.hpp"
#include "kestrel/core/fixed_text.hpp"

namespace kestrel::tracewell::prf_detail {

namespace {

using core::Fmt_Target;
using core::Fmt_Value;

constexpr std::string_view msg_line3 = "ERROR: Reading line 3 in KVT file";
constexpr std::string_view msg_line4 = "ERROR: Reading line 4 in KVT file containing npts";
constexpr std::string_view msg_npts_colon = "ERROR: Reading npts in KVT file, ':' is missing!";
constexpr std::string_view msg_npts = "ERROR: Reading npts in KVT file";
constexpr std::string_view msg_npeaks_colon = "ERROR: Reading npeaks in KVT file, ':' is missing!";
constexpr std::string_view msg_npeaks = "ERROR: Reading npeaks in KVT file";
constexpr std::string_view msg_no_points = "ERROR: npts <= 0 in KVT file";
constexpr std::string_view scat_key = "Scattering Variable:";

// The integer after the first ":" of a line; false without a ":" (colon
// false) or without a number there.
bool count_after_colon(std::string_view line, int& value, bool& colon) {
    const std::size_t at = line.find(':');
    colon = at != std::string_view::npos;
    if (!colon) return false;
    const Fmt_Target t[] = {&value};
    return core::list_read(line.substr(at + 1), t) == 0;
}

}  // namespace

Failure Read_Kurvant(const Prf_Lines& file, instrument::Diffraction_Pattern& pattern,
                     Prf_Data& prf) {
    // ---- Line 3: the scattering variable.
    if (!file.has(3)) return Refuse(file, msg_line3, 3);
    core::assign_fixed(pattern.scat_var, "2Theta");
    const std::string_view l3 = file.at(3);
    if (const std::size_t at = l3.find(scat_key); at != std::string_view::npos) {
        std::string var = core::adjustl(l3.substr(at + scat_key.size()));
        if (var.size() > instrument::Pattern_Kind_Length)
            var.resize(instrument::Pattern_Kind_Length);
        core::assign_fixed(pattern.scat_var, var);
        if (core::trim(var) == "Distance")
            core::assign_fixed(pattern.x_axis_label, "Distance (Pixels)");
    }

    // ---- Lines 4 and 5: the numbers of points and of peaks.
    if (!file.has(4)) return Refuse(file, msg_line4, 4);
    int npts = 0, npeaks = 0;
    bool colon = false;
    if (!count_after_colon(file.at(4), npts, colon))
        return Refuse(file, colon ? msg_npts : msg_npts_colon, 4);
    // A missing line 5 reads as a blank one.
    if (!count_after_colon(file.has(5) ? file.at(5) : std::string_view(), npeaks, colon))
        return Refuse(file, colon ? msg_npeaks : msg_npeaks_colon, 5);
    if (npts <= 0) return Refuse(file, msg_no_points, 4);
    npeaks = std::max(npeaks, 0);

    // ---- The points from line 7, the peaks on the first npeaks of them.
    // The arrays are sized by the lines there are: a count beyond them fails
    // at the first point that has no line left, as its read does.
    const int n = std::min(npts, std::max(0, file.count() - 6));
    // The count of the arrays as allocated: a refused file's record stays
    // consistent (equal to npts for every file that is read).
    pattern.npts = n;
    for (auto* v : {&pattern.x, &pattern.y, &pattern.y_calc, &pattern.background})
        v->assign(static_cast<std::size_t>(n), 0.0f);
    pattern.x_allocated = true;
    pattern.y_allocated = pattern.y_ready = true;
    pattern.calc_allocated = pattern.calc_ready = true;
    pattern.background_allocated = pattern.background_ready = true;
    pattern.wavelengths[0] = pattern.wavelengths[1] = 1.0f;
    prf.N_Phases = 1;
    prf.N_Excluded = 0;
    // Peaks beyond the last point are never read: only those on point lines
    // count.
    const int nr = std::min(npeaks, npts);
    prf.N_Reflections = nr;
    const auto rs = static_cast<std::size_t>(std::min(nr, n));
    if (nr >= 1) {
        prf.reflections_allocated = true;
        prf.Reflection_Code.assign(rs, 0);
        prf.Kvector_Index.assign(rs, 0);
        prf.Phase_Index.assign(rs, 1);
        prf.Position.assign(rs, 0.0f);
        prf.Label.assign(rs, std::string());
    }
    static const core::Format label_f("(3(a,f12.4))");
    int line = 7;
    for (int i = 0; i < npts; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const std::string failed =
            "ERROR: Reading numeric line #" + core::fmt_int(i + 1, 6) + " in KVT file";
        if (i >= n) return Refuse(file, failed, line);
        float unused = 0, position = 0, unused2 = 0, intensity = 0, fwhm = 0, eta = 0;
        const bool peak = i < nr;
        const Fmt_Target t[] = {
            &pattern.x[ii], &pattern.y[ii], &pattern.y_calc[ii], &unused, &pattern.background[ii],
            &position,      &unused2,       &intensity,          &fwhm,   &eta};
        // Each point (and peak) is one line: a line short of its numbers is
        // refused with its line, not filled from the next point's line; a
        // read past the end names the first line there is not.
        if (!Read_Record_Line(file, line, std::span<const Fmt_Target>(t, peak ? 10 : 5)))
            return Refuse(file, failed, line);
        if (peak) {
            prf.Position[ii] = position;
            const Fmt_Value values[] = {std::string_view(" Intensity: "), double(intensity),
                                        std::string_view("  Fwhm: "),     double(fwhm),
                                        std::string_view("  Eta:"),       double(eta)};
            std::vector<std::string> records;
            core::format_write(label_f, values, records);
            std::string label = records.empty() ? std::string() : records.front();
            if (label.size() > Prf_Label_Length) label.resize(Prf_Label_Length);
            prf.Label[ii] = std::move(label);
        }
    }

    pattern.xmin = pattern.x.front();
    pattern.xmax = pattern.x.back();
    pattern.ymax = std::max(*std::max_element(pattern.y.begin(), pattern.y.end()),
                            *std::max_element(pattern.y_calc.begin(), pattern.y_calc.end()));
    pattern.ymin = std::min(*std::min_element(pattern.y.begin(), pattern.y.end()),
                            *std::min_element(pattern.y_calc.begin(), pattern.y_calc.end()));
    return {};
}

}  // namespace kestrel::tracewell::prf_detail
