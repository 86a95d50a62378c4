// SPDX-License-Identifier: GPL-3.0-or-later
// The profile file xx.prf of a powder-profile run, in the tab-separated
// layout the plotter reads: the observed and calculated intensities of the
// kept points scaled below one million, their difference shifted down by a
// quarter of the scaled maximum, the background column, and one mark per
// reflection at its 2-theta angle.
//
// Reflection marks need the angles of an integrated-intensity (.int) file;
// a list read in free format or as groups of reflections has none, and the
// file then holds no reflection lines (its count line says 0, so that a
// reader does not look for them). The file is written beside its target
// and renamed over it when complete.
#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "coolsearch.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/formats/messages.hpp"
#include "result_file_lines.hpp"

namespace kestrel::coolsearch {

namespace {

// The data format of the point lines, by the scaled maximum.
const core::Format& point_format(float s) {
    static const core::Format f4("(f12.4,4(a,f8.4))");
    static const core::Format f3("(f12.4,4(a,f8.3))");
    static const core::Format f2("(f12.4,4(a,f8.2))");
    static const core::Format f1("(f12.4,4(a,f8.1))");
    static const core::Format f0("(f12.4,4(a,f8.0))");
    if (s < 100.0f) return f4;
    if (s < 1000.0f) return f3;
    if (s < 10000.0f) return f2;
    if (s < 100000.0f) return f1;
    return f0;
}

void append(std::vector<std::string>& lines, const core::Format& f, std::span<const core::Fmt_Value> values) {
    std::vector<std::string> records;
    core::format_write(f, values, records);
    lines.insert(lines.end(), records.begin(), records.end());
}

}  // namespace

void Save_Profile_Prf(std::string_view code) {
    const Observation_State& obs = observation_state();
    const std::string tab(1, '\t');
    const std::string_view t = tab;

    const std::size_t np = std::min(static_cast<std::size_t>(std::max(obs.np_profile, 0)), obs.profile.size());
    float ymax = 0.0f, ymin = 0.0f;
    if (np > 0) {
        ymax = -std::numeric_limits<float>::max();
        ymin = std::numeric_limits<float>::max();
        for (std::size_t i = 0; i < np; ++i) {
            const Profile_Point& p = obs.profile[i];
            ymax = std::max({ymax, p.yobs, p.ycal});
            ymin = std::min(ymin, p.yobs);
        }
    }
    // f: the largest power of ten, at most 1, that brings the maximum
    // below one million (the loop ends when f underflows to 0 too).
    float f = 1.0f;
    float s = ymax;
    while (s >= 1.0e6f && f > 0.0f) {
        f *= 0.1f;
        s = ymax * f;
    }

    const crystal::Reflection_List& refl = obs.reflections;
    const std::size_t n_refl = std::min(static_cast<std::size_t>(std::max(refl.Num_Refs, 0)), refl.Refs.size());
    const bool marks = obs.int_form && obs.two_theta.size() >= n_refl;
    const std::size_t n_marks = marks ? n_refl : 0;

    std::vector<std::string> lines;
    lines.emplace_back(" Observed and calculated profiles at the end of Cools");
    {
        static const core::Format f2("(i3,i7,5f12.5,i5)");
        const core::Fmt_Value v[] = {1LL, static_cast<long long>(np), double(obs.lambda_obs), double(obs.lambda_obs),
                                     0.0, 0.0, 0.0, 0LL};
        append(lines, f2, v);
    }
    {
        static const core::Format f3("(3i6)");
        const core::Fmt_Value v[] = {static_cast<long long>(n_marks), 0LL, 0LL};
        append(lines, f3, v);
    }
    lines.push_back(" 2Theta" + tab + "Yobs" + tab + "Ycal" + tab + "Yobs-Ycal" + tab + "Backg" + tab + "Posr" + tab +
                    "(hkl)" + tab + "K");

    const core::Format& pf = point_format(s);
    const float backg = -f * ymin;
    const float shift = 0.25f * s;
    for (std::size_t i = 0; i < np; ++i) {
        const Profile_Point& p = obs.profile[i];
        const core::Fmt_Value v[] = {double(p.x), t, double(f * p.yobs), t, double(f * p.ycal),
                                     t,           double(f * (p.yobs - p.ycal) - shift), t, double(backg)};
        append(lines, pf, v);
    }

    static const core::Format rf("(f12.4,9a,i8,a,3i3,a,2i3)");
    const std::string blank8(8, ' ');
    const std::string_view b = blank8;
    const std::string open = tab + "(";
    const std::string close = ")" + tab;
    for (std::size_t j = 0; j < n_marks; ++j) {
        const crystal::Reflection& r = refl.Refs[j];
        const core::Fmt_Value v[] = {double(obs.two_theta[j]), t, b, t, b, t, b, t, b, t, 0LL,
                                     std::string_view(open),   static_cast<long long>(r.H[0]),
                                     static_cast<long long>(r.H[1]), static_cast<long long>(r.H[2]),
                                     std::string_view(close), 0LL, 1LL};
        append(lines, rf, v);
    }

    const std::string name = std::string(core::trim_right(code)) + ".prf";
    std::string message;
    if (!detail::Write_Result_File(name, lines, message))
        formats::Write_Plain_Line(" => The profile file " + name + " cannot be written: " + message);
}

}  // namespace kestrel::coolsearch
