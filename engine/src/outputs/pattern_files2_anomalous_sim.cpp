// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated anomalous differences of a pattern marked Anm 2: its profile
// recalculated with the structure-factor terms of the matching reflections
// of the non-resonant reference pattern (everything else from the pattern
// itself), a non-resonant "observed" pattern drawn from it with Poisson
// noise, and their differences from the pattern's own observed and
// calculated profiles, written as a fixed-layout profile file and as the
// plotter's graphics file with four curves. Both names carry the two
// pattern numbers in full. A pattern without a positive net observed
// intensity (the scale to 100 would divide by zero or flip the curves)
// gives no files but a message.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../setup/setup_output.hpp"
#include "kestrel/core/random.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/profile/profile_derivs.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/timing.hpp"
#include "pattern_files2_jqp.hpp"
#include "pattern_files2_shapes.hpp"
#include "pattern_files_common.hpp"

namespace kestrel::engine {

namespace pattern_files2 {

// Gives for each code of the pattern its 1-based place in the reference, or 0 without a match. The
// search resumes a little before the last match, so both lists have to run in nearly the same
// order: a code lying further back is not found. The codes 11, 12, 13 against 12, 11, 13 give 2,
// 1, 3. A code without a match leaves the start where it was.
std::vector<int> Anomalous_Reflection_Map(const std::vector<int>& pattern, const std::vector<int>& reference) {
    std::vector<int> map(pattern.size(), 0);
    const std::size_t G = reference.size();
    std::size_t K = 0;  // 0-based search start
    for (std::size_t j = 0; j < pattern.size() && K < G; ++j) {
        for (std::size_t k = K; k < G; ++k)
            if (reference[k] == pattern[j]) {
                map[j] = static_cast<int>(k + 1);
                // Steps back five places to allow for small exchanges of order: a match at k = 7
                // restarts at 2. Below 5 the start is 0, since the unsigned difference would wrap
                // round.
                K = k >= 5 ? k - 5 : 0;
                break;
            }
    }
    return map;
}

}  // namespace pattern_files2

namespace {

using pattern_files::ix;
using setup_out::put;
using setup_out::records;

constexpr float Rad = 57.29578f;
constexpr int Profile_File_Unit = 17;

// The reflections of pattern n held by the phases in use.
int reflections_in_use(const Engine_Job& job, int n) {
    const auto& r = job.state.r;
    int w = 0;
    for (int k = 1; k <= std::clamp(r.run.Nph, 0, NPHT); ++k)
        if (!r.codes.phase[ix(k - 1)].Phase_Without_Pattern)
            w += r.reflections.Phase_Reflection_Count[ix(n - 1)][ix(k - 1)];
    return pattern_files::reflection_count(job, w);
}

// Keeps the table order, so an index into the result is also the index of the reflection in IREFS
// and REFS. The main loop relies on this when it looks up the map by s0.
std::vector<int> codes_of(const Engine_Job& job, int n, int count) {
    std::vector<int> c(ix(count));
    for (int k = 0; k < count; ++k) c[ix(k)] = Reflection_At(job.arrays.IREFS, k, n - 1);
    return c;
}

}  // namespace

// a is the pattern and t the non-resonant reference, both 1-based. The steps build on each other:
// scale the curves, match the reflections, sum the non-resonant profile, add noise to it, then
// write the two files. Both random generators are reseeded on the way.
void Write_Anomalous_Simulated(Engine_Job& job, int a, int t) {
    Engine_State& st = job.state;
    const Dynamic_Arrays& arr = job.arrays;
    if (a < 1 || t < 1 || a > NPATT || t > NPATT) return;
    const int n0 = a - 1;
    const Pattern_Control& pc = st.r.pattern[ix(n0)];
    // The smallest of the column lengths involved, so that i may index Y, KR and BK alike; 0 when
    // the background or the range table is missing.
    const int npts = arr.BK.allocated && arr.KR.allocated
                         ? std::min<int>(pattern_files::point_count(job, a),
                                         static_cast<int>(std::min(arr.KR.column_size(), arr.BK.column_size())))
                         : 0;
    const Background_Points bp = Background_Points_Of(job, a, pc.Constant_Step != 0);
    // noncalc has to start at zero because the phases add to it one after another.
    std::vector<float> bg(ix(npts)), obs(ix(npts)), calc(ix(npts)), noncalc(ix(npts), 0.0f), sim(ix(npts));
    const float* Y = npts ? arr.Y.column(n0) : nullptr;
    const float* YC = npts ? arr.YC.column(n0) : nullptr;
    float omax = 0.0f;
    for (int i = 1; i <= npts; ++i) {
        bg[ix(i - 1)] = Point_Background(bp, i);
        obs[ix(i - 1)] = Y[i - 1] - bg[ix(i - 1)];
        omax = std::max(omax, obs[ix(i - 1)]);
    }
    // With no points omax is still 0 and the function ends here, so the code below can rely on at
    // least one point, on valid column pointers and on a finite scale.
    if (!(omax > 0.0f) || !std::isfinite(omax)) {
        Write_Message(" => Simulated anomalous differences of pattern " + std::to_string(a) +
                      " not written: no positive net observed intensity");
        return;
    }
    // One factor for all curves, so that the differences stay comparable: a largest net intensity
    // of 2500 gives 0.04 and places that point at 100.
    const float F = 100.0f / omax;
    for (int i = 0; i < npts; ++i) {
        obs[ix(i)] *= F;
        calc[ix(i)] = F * YC[i];
    }

    // The reflections of the pattern matched to the reference's by code.
    const int w = reflections_in_use(job, a), G = reflections_in_use(job, t);
    const std::vector<int> map = pattern_files2::Anomalous_Reflection_Map(codes_of(job, a, w), codes_of(job, t, G));
    // The structure-factor table has to cover the reference's column and its G reflections, as the
    // map may point to any of them. Otherwise the phase loop does not run and the non-resonant
    // profile stays 0.
    const bool have_ff = arr.FF.allocated && t <= arr.FF.columns() && arr.FF.extent[0] >= G;

    // The non-resonant profile: the pattern's own peaks with the reference's
    // structure-factor terms.
    const int maxr = std::max(job.dims.MaxREFLX, 1);
    const std::int64_t* kr = npts ? arr.KR.column(n0) : nullptr;
    const float* txv = npts ? arr.TXV.column(n0) : nullptr;
    const float zero = Pattern_Param(st, n0, pattern_slot::Zero);
    const float sycos = Pattern_Param(st, n0, pattern_slot::SyCos), sysin = Pattern_Param(st, n0, pattern_slot::SySin);
    const float dtt2 = Pattern_Param(st, n0, pattern_slot::Dtt2);
    const float zero_i = st.r.irf.pattern[ix(n0)].Zero_i;
    const bool displacement = pattern_files::displacement(pc);
    const float wdt2 = pc.Wdt * pc.Wdt;
    auto& shapes = st.r.reflections.Shapes;
    Peak_Context pk;
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    for (int ph = 1; ph <= nph && have_ff; ++ph) {
        const int f0 = ph - 1;
        const int npr = st.r.phase_pattern[ix(n0)][ix(f0)].Npr;
        auto par = [&](int slot) { return Phase_Param(st, n0, f0, slot); };
        using namespace phase_slot;
        for (int i = 1; i <= npts; ++i) {
            const float x = txv[i - 1];
            pk.Point_Pos = x;
            const std::int64_t packed = kr[i - 1];
            // The range of reflections that reach this point, unpacked from digits to the base
            // maxr. With maxr 1000, 12007 means the reflections 7 to 12, numbered from 1.
            const int first = static_cast<int>(packed % maxr), last = static_cast<int>((packed / maxr) % maxr);
            if (packed == maxr || first == 0 || last == 0 || last < first) continue;
            double C = 0.0;
            // Bounded by w as well, because map has just w elements.
            for (int k = first; k <= std::min(last, w); ++k) {
                const int s0 = k - 1;
                const Reflection_Code code = Decode_Reflection_Code(Reflection_At(arr.IREFS, s0, n0));
                pk.Phase_Index = code.phase;
                // The range mixes the phases, so those of the others are left for their own pass.
                // A reflection without a partner in the reference adds nothing.
                if (code.phase != ph || map[ix(s0)] == 0) continue;
                const float P = REFS_at(arr.REFS, s0, Refs_Position, n0), H = REFS_at(arr.REFS, s0, Refs_Fwhm, n0);
                pk.Fwhm = H;
                const float theta = P / Rad / 2.0f;
                // The asymmetry correction applies up to the limit AsyLim, and Uni 1 switches it
                // off again below.
                bool asym = P <= pc.AsyLim;
                // Has to come before the width is chosen: no statement in this loop sets
                // Fwhm_Right, which is read there for shape 11.
                pattern_files2::Set_Up_Peak_Shape(job, n0, f0, npr, s0, pk, false);
                float s = 0.0f;
                if (pc.Uni == 1) {
                    pk.Tof_Dspacing = REFS_at(arr.REFS, s0, Refs_D, n0);
                    asym = false;
                    const float d = pk.Tof_Dspacing;
                    // The pattern's own profile code decides here.
                    s = pc.Npr == Npr_Tof_Crossover ? -zero : dtt2 * d * d + zero_i;
                } else if (pc.Uni == 2) {
                    const float d = REFS_at(arr.REFS, s0, Refs_D, n0);
                    // In this unit the field takes 1/d, whereas Uni 1 stores d itself in it.
                    pk.Tof_Dspacing = d != 0.0f ? 1.0f / d : 0.0f;
                    s = d != 0.0f ? dtt2 / (d * d) : 0.0f;
                } else {
                    const float c = displacement ? std::cos(2.0f * theta) : std::cos(theta);
                    s = par(Zero_ph) + (sycos + par(SyCos_ph)) * c + (sysin + par(SySin_ph)) * std::sin(2.0f * theta);
                }
                pk.Asym_Flag = asym;
                // The zero shift is added here for all units, so the crossover case, whose s is
                // -zero, ends at the tabulated position P.
                const float T = zero + P + s;
                pk.Peak_Pos = T;
                pk.Delta = x - T;
                // Shape 11 has a width of its own on the high side of the peak, so the cut-off has
                // to follow the side on which the point lies.
                const float width = npr == 11 && pk.Delta > 0.0f ? pk.Fwhm_Right : H;
                if (!(width > 0.0f)) continue;
                const float X2 = pk.Delta * pk.Delta / (width * width);
                // Compares squares to save the root. With Wdt 8 and a width of 0.1, a point 0.9
                // away has X2 = 81, above 64, and is skipped.
                if (X2 > wdt2) continue;
                float A = 1.0f;
                if (asym && H > 0.0f) {
                    float Fa = 0.0f, Fb = 0.0f;
                    Berar_Baldinozzi_Asym(pk.Delta / H, Fa, Fb);
                    // At 90 degrees the tangent of 2theta has a pole. The huge value makes the
                    // Asy3 and Asy4 terms vanish, which is their limit there.
                    const float t2 = std::abs(P - 90.0f) < 1.0e-5f ? 1.0e37f : std::tan(2.0f * theta);
                    A = 1.0f - (par(Asy1) * Fa + par(Asy2) * Fb) / std::tan(theta) -
                        (par(Asy3) * Fa + par(Asy4) * Fb) / t2;
                    // Strong asymmetry parameters could turn the factor zero or negative; a small
                    // positive value keeps the peak from being subtracted.
                    if (A <= 0.0f) A = 1.0e-4f;
                }
                const float omega = Profile_Function(pk, shapes, st, a, npr, X2, T);
                // Only the FF term is taken from the reference, through the map and column t - 1.
                // Scale, intensity, correction and shape belong to the pattern itself. Without the
                // CORR table the product is 0.
                C += static_cast<double>(par(Scale)) * REFS_at(arr.REFS, s0, Refs_Intensity, n0) *
                     (arr.CORR.allocated ? Reflection_At(arr.CORR, s0, n0) : 0.0f) *
                     Reflection_At(arr.FF, map[ix(s0)] - 1, t - 1) * omega * A;
            }
            noncalc[ix(i - 1)] += static_cast<float>(C);
        }
    }

    // The non-resonant "observed" pattern: the noise differs from run to run
    // (the engine's generator seeded from the clock seeds the deviates).
    const std::array<int, 1> clock_seed{0};
    Set_Random_Seed(clock_seed);
    std::array<int, 2> seed{};
    // The factor stays below the largest 32-bit integer, and setting the lowest bit makes the seed
    // word odd and therefore never 0.
    for (int& word : seed) word = static_cast<int>(Engine_Uniform() * 2147483000.0f) | 1;
    core::set_random_seed(seed);
    for (int i = 0; i < npts; ++i) {
        int counts = 0;
        // The noise is drawn on the unscaled sum with the background, since the scatter of counts
        // depends on their absolute size. With F = 0.04, a profile of 900 and a background of 100,
        // a draw of 1030 gives 0.04 * 930 = 37.2, against 36 without noise. This is why noncalc is
        // scaled only after the draw.
        core::Draw_Poisson(noncalc[ix(i)] + bg[ix(i)], counts);
        sim[ix(i)] = F * (static_cast<float>(counts) - bg[ix(i)]);
        noncalc[ix(i)] *= F;
    }

    // The fixed-layout profile file of the two differences.
    const std::string prf = pattern_files2::Anomalous_File_Name(a, t, ".prf");
    // If the file cannot be opened, just this part is passed over and the graphics file is still
    // written.
    if (pattern_files::open_replacing(Profile_File_Unit, prf)) {
        const int U = Profile_File_Unit;
        put(U, "Anomalous-Difference patterns for : " + pattern_files::title_text(job));
        put(U, records("(a,f9.4)", "3111   1.0000", zero));
        put(U, records("(2f8.3,f8.5,2i8)", pc.Thmax, pc.Thmin, pc.Step, 8, pc.Uni));
        put(U, records("(i3,i7,5f10.5)", nph, npts, pc.Lambda1, pc.Lambda2, zero, sycos, sysin));
        const auto& counts = st.r.reflections.Phase_Reflection_Count[ix(n0)];
        // Writes the reflection counts of the phases and then their numbers of vectors. Eight
        // phases fill the 16 fields of a line, so more than eight are split into two calls.
        auto count_line = [&](int from, int to) {
            std::vector<core::Fmt_Value> v;
            for (int p = from; p <= to; ++p) v.push_back(static_cast<long long>(counts[ix(p - 1)]));
            for (int p = from; p <= to; ++p) v.push_back(static_cast<long long>(st.r.phase[ix(p - 1)].Nvk));
            pattern_files::write_list(U, "(16i5)", v);
        };
        if (nph <= 8) {
            count_line(1, nph);
        } else {
            count_line(1, 8);
            count_line(9, nph);
        }
        std::vector<core::Fmt_Value> v;
        for (int i = 0; i < npts; ++i) v.push_back(static_cast<double>(obs[ix(i)] - sim[ix(i)]));
        pattern_files::write_list(U, "(8(f7.3,1x))", v);
        v.clear();
        for (int i = 0; i < npts; ++i) v.push_back(static_cast<double>(calc[ix(i)] - noncalc[ix(i)]));
        pattern_files::write_list(U, "(8(f7.3,1x))", v);
        v.clear();
        for (int k = 0; k < w; ++k) v.push_back(static_cast<long long>(Reflection_At(arr.IREFS, k, n0)));
        pattern_files::write_list(U, "(8i10)", v);
        v.clear();
        for (int k = 0; k < w; ++k) v.push_back(static_cast<double>(REFS_at(arr.REFS, k, Refs_Position, n0)));
        pattern_files::write_list(U, "(10f8.3)", v);
        put(U, records("(i8)", pc.Nex));
        // Limits the loop to the size of the stored limits.
        const int nex = std::clamp(pc.Nex, 0, static_cast<int>(pc.Excl_Low.size()));
        if (nex > 0) {
            v.clear();
            for (int j = 0; j < nex; ++j) {
                v.push_back(static_cast<double>(pc.Excl_Low[ix(j)]));
                v.push_back(static_cast<double>(pc.Excl_High[ix(j)]));
            }
            pattern_files::write_list(U, "(2f8.2)", v);
        }
        int nvk = 0;
        for (int p = 1; p <= nph; ++p)
            if (!st.r.codes.phase[ix(p - 1)].Phase_Without_Pattern) nvk += st.r.phase[ix(p - 1)].Nvk;
        // The vectors and the reflection indices are written only when a phase with a pattern has
        // a propagation vector.
        if (nvk != 0) {
            for (int p = 1; p <= nph; ++p) {
                const auto& pv = st.r.vectors[ix(p - 1)].Value;
                const int count = std::min(st.r.phase[ix(p - 1)].Nvk, static_cast<int>(pv.size()));
                for (int l = 0; l < count; ++l) put(U, records("(3f10.5)", pv[ix(l)][0], pv[ix(l)][1], pv[ix(l)][2]));
            }
            v.clear();
            if (arr.IHKL.allocated)
                for (int k = 0; k < w && k < arr.IHKL.extent[0]; ++k)
                    v.push_back(static_cast<long long>(Reflection_At(arr.IHKL, k, n0)));
            pattern_files::write_list(U, "(24i3)", v);
        }
        // The result of closing the unit is the one place where an error while writing is noticed
        // and reported.
        if (core::unit_close(U) != 0) Write_Message(" => Error writing the profile file " + prf + ": " + core::unit_last_error());
    }

    // The graphics file: the pattern's curves and the calculated difference.
    std::vector<float> dobs(ix(npts)), dcalc(ix(npts)), ddiff(ix(npts)), x(txv, txv + npts);
    // Start values beyond the data, so that the first point replaces them.
    float offset = 1.0e30f, ymin = 1.0e30f, ymax = -1.0e30f;
    for (int i = 0; i < npts; ++i) {
        dobs[ix(i)] = obs[ix(i)] - sim[ix(i)];
        dcalc[ix(i)] = calc[ix(i)] - noncalc[ix(i)];
        offset = std::min(offset, dobs[ix(i)]);
        ymin = std::min(ymin, dobs[ix(i)] - dcalc[ix(i)]);
        ymax = std::max(ymax, dobs[ix(i)]);
    }
    // Moves the calculated difference below the other curves: a lowest observed difference of -5
    // gives an offset of -6. The lower axis limit is shifted by the same amount to make room for
    // it.
    offset *= 1.2f;
    ymin += offset;
    for (int i = 0; i < npts; ++i) ddiff[ix(i)] = offset + calc[ix(i)] - noncalc[ix(i)];
    pattern_files2::Jqp_Plot plot;
    plot.name = pattern_files2::Anomalous_File_Name(a, t, ".jqp");
    plot.pattern = a;
    plot.reference = t;
    plot.legend_6b = "# MAIN LEGEND TEXT:  Anomalous dispersion patterns for : " + pattern_files::title_text(job);
    plot.x_legend = "# X LEGEND TEXT   : 2Theta (degrees)";
    plot.xmin = pc.Thmin;
    plot.xmax = pc.Thmax;
    plot.ymin = ymin;
    plot.ymax = ymax;
    // The four curves share the same x values. The simulated observations in sim are not drawn
    // themselves; they enter the plot through dobs, which sets the offset and the axis limits.
    plot.curves = {{" Observed: ", " Yobs(res) ", "1.5", "#          RGBCOLOR : RGB(  0,  0,255)", "0", x, obs},
                   {" Observed: ", " Ycal(res) ", "0.0", "#          RGBCOLOR : RGB(  0,  0,255)", "1", x, calc},
                   {" Observed: ", " Ycal(non-res) ", "0.0", "#          RGBCOLOR : RGB(  255,  0,0)", "1", x, noncalc},
                   {" Calculated: ", "  Ycal(res)-Ycal(non-res)", "0.0", "#          RGBCOLOR : RGB(  0,  0,  0) ",
                    "1", x, ddiff}};
    pattern_files2::Write_Jqp_Plot(job, plot);
}

}  // namespace kestrel::engine
