// SPDX-License-Identifier: GPL-3.0-or-later
// The tab-separated profile file of a pattern (observed, calculated,
// difference and background columns with the marks of its reflections) and
// the reflection marks: where a reflection falls on the pattern's abscissa,
// its tick offset by phase and its indices.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_outputs.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "../setup/setup_output.hpp"

namespace kestrel::engine {

namespace {

using setup_out::records;

// Element (point i, pattern n), both 1-based, of a point array.
float point_value(const Engine_Array<float>& a, int i, int n) {
    return a.data[static_cast<std::size_t>((i - 1) + a.extent[0] * (n - 1))];
}

std::string text_of(std::string_view s) { return std::string(s); }

}  // namespace

Reflection_Mark Reflection_Mark_Of(const Engine_Job& job, int n, int r, float u) {
    const Engine_State& st = job.state;
    const Dynamic_Arrays& a = job.arrays;
    const int pattern = n - 1, slot = r - 1;
    const Reflection_Code c = Decode_Reflection_Code(Reflection_At(a.IREFS, slot, pattern));
    Reflection_Mark m;
    m.Phase = c.phase;
    m.H = c.h;
    m.K = c.k;
    m.L = c.l;
    m.Wave = c.wavelength;
    m.Vector = Reflection_At(a.IHKL, slot, pattern);
    // Phase 1 at 0, each later phase one unit lower.
    m.Offset = static_cast<float>(1 - c.phase) * static_cast<float>(static_cast<int>(u));

    const Pattern_Control& pc = st.r.pattern[static_cast<std::size_t>(pattern)];
    const float t = REFS_at(a.REFS, slot, Refs_Position, pattern);
    const float d = REFS_at(a.REFS, slot, Refs_D, pattern);
    const float zero = Pattern_Param(st, pattern, pattern_slot::Zero);
    if (pc.Uni == 0) {
        const int ph = std::clamp(c.phase, 1, NPHT) - 1;
        const float z = zero + Phase_Param(st, pattern, ph, phase_slot::Zero_ph);
        const float ca = Pattern_Param(st, pattern, pattern_slot::SyCos) + Phase_Param(st, pattern, ph, phase_slot::SyCos_ph);
        const float cb = Pattern_Param(st, pattern, pattern_slot::SySin) + Phase_Param(st, pattern, ph, phase_slot::SySin_ph);
        const bool displacement = pc.Job == 1 || pc.Job == 3 || pc.Ilo == 3 || pc.Ilo == -2;
        const float rad = 57.2958f;
        const float shift = displacement ? ca * std::cos(t / rad) + cb * std::sin(t / rad)
                                         : ca * std::cos(t / 2.0f / rad) + cb * std::sin(t / rad);
        m.Position = t + z + shift;
    } else if (pc.Uni == 1) {
        const float zero_i = st.r.irf.pattern[static_cast<std::size_t>(pattern)].Zero_i;
        m.Position = pc.Npr == Npr_Tof_Crossover
                         ? t
                         : t + zero + zero_i + Pattern_Param(st, pattern, pattern_slot::Dtt2) * d * d;
    } else {
        m.Position = t + zero + Pattern_Param(st, pattern, pattern_slot::Dtt2) / (d * d);
    }
    return m;
}

void Write_Prf_File(Engine_Job& job, int n, int nref, int nvk, float bmin, float ymax) {
    constexpr int unit = Profile_Unit;
    Engine_State& st = job.state;
    const Dynamic_Arrays& a = job.arrays;
    Pattern_Control& pc = st.r.pattern[static_cast<std::size_t>(n - 1)];
    if (pc.Prf != 3 && pc.Prf != -3) return;
    const std::string tab = "\t";

    const int nex = std::clamp(pc.Nex, 0, static_cast<int>(pc.Excl_Low.size()));
    const int npts = std::clamp(pc.NPTS, 0, static_cast<int>(a.TXV.extent[0]));
    const Background_Points bpts = Background_Points_Of(job, n, pc.Constant_Step != 0);
    // The unscaled values of a point's four intensity columns: observed,
    // calculated, difference (0 inside an excluded region) and background.
    auto raw_values = [&](int i) {
        const float x = point_value(a.TXV, i, n), yo = point_value(a.Y, i, n), yc = point_value(a.YC, i, n);
        float diff = yo - yc;
        for (int j = 0; j < nex; ++j)
            if (pc.Excl_Low[static_cast<std::size_t>(j)] <= x && x <= pc.Excl_High[static_cast<std::size_t>(j)]) {
                diff = 0.0f;
                break;
            }
        return std::array<float, 4>{yo, yc, diff, Point_Background(bpts, i)};
    };
    // The least and greatest finite value of each column: scaling by s > 0
    // and shifting are monotonic in single precision too, so the columns'
    // extremes once scaled are the scaled extremes.
    std::array<float, 4> low{}, high{};
    bool any = false;
    for (int i = 1; i <= npts; ++i) {
        const std::array<float, 4> r = raw_values(i);
        bool finite = true;
        for (float x : r) finite = finite && std::isfinite(x);
        if (!finite) continue;  // stops the file when its line is written
        for (std::size_t c = 0; c < 4; ++c) {
            low[c] = any ? std::min(low[c], r[c]) : r[c];
            high[c] = any ? std::max(high[c], r[c]) : r[c];
        }
        any = true;
    }

    // Scale: the smallest power 10^-k (k >= 0) that brings Ymax below 10^6,
    // and the decimals D from the scaled maximum v. Then as few decimals
    // less, and when no decimal is left as many powers of ten more, as every
    // value written needs to fit its F8.D field (the difference column,
    // shifted by -v/4, reaches about -1.25 v where the calculated peaks miss
    // the observed ones); the widths stay, as the file's readers take the
    // columns by position. A maximum that is not finite keeps the scale 1.
    int k = 0;
    if (std::isfinite(ymax))
        while (static_cast<double>(ymax) * std::pow(10.0, -k) >= 1.0e6) ++k;
    float s = 1.0f, v = ymax, quarter = 0.0f, back_shift = 0.0f;
    int dec = 0;
    auto all_fit = [&](int decimals) {
        if (!any) return true;
        const core::Number_Field field = core::Number_Field::F(8, decimals);
        const float shift[4] = {0.0f, 0.0f, quarter, back_shift};
        for (std::size_t c = 0; c < 4; ++c)
            for (float x : {low[c], high[c]}) {
                const float written = x * s - shift[c];
                if (std::isfinite(written) && !core::fits_field(static_cast<double>(written), field)) return false;
            }
        return true;
    };
    // Past 10^-45 the single-precision scale is 0 and every value 0.
    for (bool found = false; !found && k <= 64; ++k) {
        s = static_cast<float>(std::pow(10.0, -k));
        v = ymax * s;
        quarter = v / 4.0f;
        back_shift = s * bmin / 4.0f;
        for (dec = v < 1.0e2f ? 4 : v < 1.0e3f ? 3 : v < 1.0e4f ? 2 : v < 1.0e5f ? 1 : 0; dec >= 0; --dec)
            if (all_fit(dec)) {
                found = true;
                break;
            }
        if (!std::isfinite(v)) break;
    }
    dec = std::max(dec, 0);
    const float mark_unit = std::isfinite(v) ? static_cast<float>(static_cast<int>(v / 16.0f)) : 0.0f;
    const std::string d = std::to_string(dec);
    const std::string short_format = "(f12.4,4(a,f8." + d + "))";
    const std::string long_format = "(f12.4,4(a,f8." + d + "),a,f12.4,a,i8,a,3i3,a,2i3)";

    const auto& counts = st.r.reflections.Phase_Reflection_Count[static_cast<std::size_t>(n - 1)];
    int ntot = 0;
    for (int c : counts) ntot += c;
    if (pc.Prf == -3 && ntot > pc.NPTS) pc.Prf = 3;
    const bool long_layout = pc.Prf == -3;
    // A count beyond the reflection list's slots would read past it.
    const int nr = std::clamp(nref, 0, static_cast<int>(a.IREFS.extent[0]));

    // 1. Title, cell and the temperature of this pattern (each pattern of a
    // job may be measured at its own).
    std::string title = st.kept.header.Title.substr(0, std::min<std::size_t>(150, st.kept.header.Title.size()));
    if (title.substr(0, 4) == "COMM") title.erase(0, 4);
    const Phase_Control& ph1 = st.r.phase[0];
    const auto& cell = st.r.phase_pattern[0][0].Cell_Parameters;  // phase 1 as in pattern 1
    const std::string spgr = "   SPGR: " + setup_out::padded(ph1.Space_Group_Symbol, 20) + "   TEMP:  ";
    const auto cell_text = setup_out::checked_records(
        unit, {"a", "b", "c", "alpha", "beta", "gamma", "TEMP"}, "the cell line", "(a,3f10.5,3f10.4,a,f8.2)",
        "  CELL: ", cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], spgr, pc.Tsample);
    setup_out::put(unit, text_of(core::trim_right(title)) + "  " + text_of(core::trim_right(cell_text.at(0))));

    // 2. Global line.
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    const int pn = n - 1;
    const bool cw = pc.Uni == 0;
    const float zero = Pattern_Param(st, pn, pattern_slot::Zero) +
                       (cw ? 0.0f : st.r.irf.pattern[static_cast<std::size_t>(pn)].Zero_i);
    setup_out::put_checked(unit, {"the phase count", "the point count", "Lambda1", "Lambda2", "the zero shift",
                                  cw ? "SyCos" : "Dtt1", cw ? "SySin" : "Dtt2", "the abscissa kind"},
                           "the global line", "(i3,i7,5f12.5,i5)", nph, pc.NPTS, pc.Lambda1, pc.Lambda2, zero,
                           Pattern_Param(st, pn, cw ? pattern_slot::SyCos : pattern_slot::Dtt1),
                           Pattern_Param(st, pn, cw ? pattern_slot::SySin : pattern_slot::Dtt2), pc.Uni);

    // 3. Reflection counts, vector counts and the number of excluded regions.
    const std::string w = long_layout ? "i5" : "i6";
    auto count_line = [&](int from, int to, bool with_nex, int repeat) {
        std::vector<core::Fmt_Value> values;
        for (int p = from; p <= to; ++p) values.push_back(static_cast<long long>(counts[static_cast<std::size_t>(p - 1)]));
        for (int p = from; p <= to; ++p) values.push_back(static_cast<long long>(st.r.phase[static_cast<std::size_t>(p - 1)].Nvk));
        if (with_nex) values.push_back(static_cast<long long>(pc.Nex));
        setup_out::put_checked(unit, core::Format("(" + std::to_string(repeat) + w + ")"), values, {},
                               "the reflection counts");
    };
    if (nph <= 8) {
        count_line(1, nph, true, 17);
    } else {
        count_line(1, 8, false, 16);
        count_line(9, nph, true, 17);
    }

    // 4. Propagation vectors.
    if (nvk != 0)
        for (int p = 1; p <= nph; ++p) {
            const Phase_Vectors& pv = st.r.vectors[static_cast<std::size_t>(p - 1)];
            const int count = std::min(st.r.phase[static_cast<std::size_t>(p - 1)].Nvk, static_cast<int>(pv.Value.size()));
            for (int l = 0; l < count; ++l)
                setup_out::put_checked(unit, {"kx", "ky", "kz"}, "a propagation vector", "(3f10.5)",
                                       pv.Value[static_cast<std::size_t>(l)][0], pv.Value[static_cast<std::size_t>(l)][1],
                                       pv.Value[static_cast<std::size_t>(l)][2]);
        }

    // 5. Excluded regions.
    for (int j = 0; j < nex; ++j)
        setup_out::put_checked(unit, {"the low limit", "the high limit"}, "an excluded region", "(2f14.5)",
                               pc.Excl_Low[static_cast<std::size_t>(j)], pc.Excl_High[static_cast<std::size_t>(j)]);

    // 6. Column names.
    const char* abscissa = pc.Uni == 1 ? " T.O.F." : pc.Uni == 2 ? " Energy" : " 2Theta";
    std::string header = std::string(abscissa) + tab + "Yobs" + tab + "Ycal" + tab + "Yobs-Ycal" + tab + "Backg";
    if (long_layout) header += tab + "Bragg";
    header += tab + "Posr" + tab + "(hkl)" + tab + "K";
    setup_out::put(unit, header);

    // Point and reflection lines.
    const core::Format short_f(short_format), long_f(long_format);
    std::vector<core::Fmt_Value> values;
    auto point_values = [&](int i) {
        const std::array<float, 4> r = raw_values(i);
        values.clear();
        values.push_back(static_cast<double>(point_value(a.TXV, i, n)));
        values.push_back(std::string_view(tab));
        values.push_back(static_cast<double>(r[0] * s));
        values.push_back(std::string_view(tab));
        values.push_back(static_cast<double>(r[1] * s));
        values.push_back(std::string_view(tab));
        values.push_back(static_cast<double>(r[2] * s - quarter));
        values.push_back(std::string_view(tab));
        values.push_back(static_cast<double>(r[3] * s - back_shift));
    };
    auto mark_values = [&](int r) {
        const Reflection_Mark m = Reflection_Mark_Of(job, n, r, mark_unit);
        values.push_back(static_cast<double>(m.Position));
        for (const char* t : {"\t", "        ", "\t", "        ", "\t", "        ", "\t", "        ", "\t"})
            if (!long_layout) values.push_back(std::string_view(t));
        if (long_layout) values.push_back(std::string_view(tab));
        values.push_back(static_cast<long long>(m.Offset));
        values.push_back(std::string_view("\t("));
        values.push_back(static_cast<long long>(m.H));
        values.push_back(static_cast<long long>(m.K));
        values.push_back(static_cast<long long>(m.L));
        values.push_back(std::string_view(")\t"));
        values.push_back(static_cast<long long>(m.Vector));
        values.push_back(static_cast<long long>(m.Wave));
    };
    // The fields of the numbers of a point line, then of a reflection's
    // marks (alone or after the point's).
    const char* const point_names[] = {abscissa + 1, "Yobs", "Ycal", "Yobs-Ycal", "Backg"};
    const char* const mark_names[] = {"the reflection position", "the phase tick", "h", "k", "l",
                                      "the propagation vector", "the wavelength"};
    std::vector<const char*> names;
    auto emit = [&](const core::Format& f, bool point, bool mark, int number) {
        names.clear();
        if (point) names.insert(names.end(), std::begin(point_names), std::end(point_names));
        if (mark) names.insert(names.end(), std::begin(mark_names), std::end(mark_names));
        setup_out::put_checked(unit, f, values, names,
                               (point ? "point " : "reflection ") + std::to_string(number));
    };

    if (long_layout) {
        const int both = std::min(nr, npts);
        for (int i = 1; i <= both; ++i) {
            point_values(i);
            values.push_back(std::string_view(tab));
            mark_values(i);
            emit(long_f, true, true, i);
        }
        for (int i = both + 1; i <= npts; ++i) {
            point_values(i);
            emit(short_f, true, false, i);
        }
    } else {
        for (int i = 1; i <= npts; ++i) {
            point_values(i);
            emit(short_f, true, false, i);
        }
        const core::Format mark_f("(f12.4,9a,i8,a,3i3,a,2i3)");
        for (int r = 1; r <= nr; ++r) {
            values.clear();
            mark_values(r);
            emit(mark_f, false, true, r);
        }
    }
}

}  // namespace kestrel::engine
