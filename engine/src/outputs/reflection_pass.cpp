// SPDX-License-Identifier: GPL-3.0-or-later
// The reflection pass of a phase after the calculation: every reflection of
// the phase below Thmax and outside the excluded regions is integrated over
// its window with the profile of the last cycle; the observed net profile
// of each point is apportioned among the reflections in the ratio of their
// calculated parts (Rietveld), giving the extracted intensity Iobs beside
// Icalc, the moduli Fobs and Fcalc and their sigmas. The phase's sums give
// its Bragg R, R_F, Sum(Iobs) and intensity chi-square, kept per pattern
// for the agreement report; the listing gets the phase's banner and table.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "../cycle/reflection_windows.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_outputs.hpp"
#include "kestrel/engine/outputs/pattern_files.hpp"
#include "kestrel/engine/outputs/reflection_pass.hpp"
#include "kestrel/engine/outputs/microstructure.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"

namespace kestrel::engine {
namespace {

using cycle_detail::Point_Column;

// The sums of one phase, accumulated in double (a phase may have thousands
// of reflections).
struct Phase_Sums {
    double Abs_dI = 0.0, Chi2 = 0.0, Abs_dF = 0.0, F = 0.0, Iobs = 0.0;
};

// The pass over the reflections of phase k in pattern n; rows: write the
// listing's table as the reflections are decided.
void phase_pass(Engine_Job& job, int n, int k, bool rows) {
    Engine_State& st = job.state;
    auto& a = job.arrays;
    const int n0 = n - 1, f0 = k - 1;
    const Pattern_Control& pc = st.r.pattern[static_cast<std::size_t>(n0)];
    const Phase_Pattern& php = st.r.phase_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(f0)];
    const Phase_Control& phc = st.r.phase[static_cast<std::size_t>(f0)];
    const int npr = php.Npr;
    const int maxr = job.dims.MaxREFLX;
    const float scale = Phase_Param(st, n0, f0, phase_slot::Scale);
    const float zero_i = st.r.irf.pattern[static_cast<std::size_t>(n0)].Zero_i;
    const bool simulation = !(std::abs(pc.Job) < 2 || pc.Job == 4);
    const float negligible = 1.0e-6f * pc.Yobs_Max;

    const auto txv = Point_Column(std::as_const(a.TXV), n);
    const auto y = Point_Column(std::as_const(a.Y), n);
    const auto yc = Point_Column(std::as_const(a.YC), n);
    const auto var = Point_Column(std::as_const(a.VAR), n);
    const auto kr = Point_Column(std::as_const(a.KR), n);
    const int npts = std::clamp<int>(
        pc.NPTS, 0, static_cast<int>(std::min({txv.size(), y.size(), yc.size(), var.size(), kr.size()})));
    const Background_Points bp = Background_Points_Of(job, n, pc.Constant_Step == 1);
    const cycle_detail::Point_Index index = cycle_detail::Point_Index_Of(job, n, npts);
    const int nref = cycle_detail::Pattern_Reflection_Total(job, n);
    // The magnetic part of a reflection's squared structure factor is kept
    // in the last MaxREFLX cells of the pattern's BK column.
    const std::int64_t magnetic_base = job.dims.MaxPOINT - job.dims.MaxREFLX;
    const auto& vectors = st.r.vectors[static_cast<std::size_t>(f0)].Value;

    std::vector<Final_Reflection>& out = st.r.final_records.Reflections;
    out.clear();
    Phase_Sums sum;
    Peak_Context pk;
    int number = 0;
    for (int s0 = 0; s0 < nref; ++s0) {
        const Reflection_Code code = Decode_Reflection_Code(Reflection_At(a.IREFS, s0, n0));
        if (code.phase != k) continue;
        Final_Reflection r;
        r.Slot = s0 + 1;
        r.H = code.h;
        r.K = code.k;
        r.L = code.l;
        r.Wave = code.wavelength;
        r.Vector = a.IHKL.allocated ? Reflection_At(a.IHKL, s0, n0) : 0;
        r.Mult = a.MLT.allocated ? Reflection_At(a.MLT, s0, n0) : 0;

        // Position and extents: the window of the cycles, with the
        // resolution file's zero on every abscissa kind; the full
        // time-of-flight profile has its right extent on both sides.
        const cycle_detail::Reflection_Peak rp = cycle_detail::Prepare_Reflection_Peak(job, n, k, s0, pk);
        pk.Value_Only = true;  // the sums take the peak's value alone
        float P = rp.x;
        if (pc.Uni == 0 || pc.Uni == 2) P += zero_i;
        float left = rp.left;
        const float right = rp.right;
        if (pc.Uni == 1 && npr == Npr_Tof_Full) left = right;
        pk.Peak_Pos = P;
        cycle_detail::Reflection_Peak at = rp;
        at.x = P;
        r.Position = P;
        r.Left = left;
        r.Right = right;

        // Beyond the range, or reaching an excluded region: not counted.
        if (P > pc.Thmax) continue;
        if (cycle_detail::Reaches_Excluded_Region(pc, P, left, right)) continue;

        // The points of the window.
        r.First = std::min(std::max(index(P - left), 1), npts);
        r.Last = std::min(index(P + right), npts);

        const float M = REFS_at(a.REFS, s0, Refs_Intensity, n0);
        const float FF = Reflection_At(a.FF, s0, n0);
        const float corr = Reflection_At(a.CORR, s0, n0);
        const float MS = M * scale;
        if (!simulation) {
            // Profile sum, apportioned sum and variance over the window.
            double Sp = 0.0, A = 0.0, V = 0.0;
            const float wdt2 = pc.Wdt * pc.Wdt;
            for (int i = std::max(r.First, 1); i <= r.Last; ++i) {
                const std::size_t ii = static_cast<std::size_t>(i - 1);
                if (kr[ii] == 0 || Is_Excluded_Point(kr[ii], maxr)) continue;
                const float t = txv[ii] - P;
                const float width = npr == Npr_Split_PVoigt && t > 0.0f ? rp.wr : rp.w;
                if (!(width > 0.0f)) continue;
                const float u = (t / width) * (t / width);
                if (u > wdt2) continue;
                const double p = static_cast<double>(cycle_detail::Reflection_Peak_Value(job, n, k, at, pk, txv[ii], u)) *
                                 cycle_detail::Point_Step(txv, npts, i, pc.Step);
                Sp += p;
                const float b = i <= bp.NPTS ? Point_Background(bp, i) : 0.0f;
                const double c = static_cast<double>(yc[ii]) - b;
                // A negligible net profile (also an exactly zero one, which
                // a pattern without observed maximum would divide by) gives
                // the reflection its own calculated share and no variance.
                double ratio = 1.0, w = 0.0;
                if (!(std::fabs(c) < negligible) && c != 0.0) {
                    ratio = (static_cast<double>(y[ii]) - b) / c;
                    w = p / c;
                }
                V += w * w * var[ii];
                A += p * ratio;
            }
            Sp = std::max(Sp, 1.0e-8);
            V = std::fabs(V);
            double dH = 1.0;
            if (A <= 1.0e-8) A = 1.0e-8;
            else dH = std::sqrt(Sp / A);
            const double K = std::fabs(static_cast<double>(scale) * M * FF * corr);
            const double Ic = Sp * K, Io = A * K, dI = Io - Ic;
            r.Sp = static_cast<float>(Sp);
            r.A = static_cast<float>(A);
            r.V = static_cast<float>(V);
            r.dH = static_cast<float>(dH);
            r.Icalc = static_cast<float>(Ic);
            r.Iobs = static_cast<float>(Io);
            // A reflection without intensity factor, or a phase without
            // scale, has no structure-factor modulus (0/0): 0.
            if (MS != 0.0f) {
                const double Fc = std::sqrt(std::fabs(Ic / MS));
                r.Fobs = static_cast<float>(std::sqrt(std::fabs(Io / MS)));
                r.Fcalc = static_cast<float>(Fc);
                r.Sigma_F = static_cast<float>(std::sqrt(std::fabs(Fc * Fc + V / MS)) - Fc);
            }
            const double sI = std::sqrt(A * A * dI * dI + V * Ic * Ic);
            r.Sigma_I = static_cast<float>(sI);
            r.Sigma_F2 = A <= 1.0e-8 ? 0.0f : static_cast<float>(std::sqrt(V) * 0.5 / (A * dH));
            sum.Iobs += Io;
            sum.Abs_dI += std::fabs(dI);
            sum.F += r.Fobs;
            sum.Abs_dF += std::fabs(static_cast<double>(r.Fobs) - r.Fcalc);
            if (sI > 1.0e-6) sum.Chi2 += (dI / sI) * (dI / sI);
        } else {
            // A simulation: observed equals calculated.
            const float I = MS * FF * corr;
            r.Icalc = r.Iobs = r.Sp = I;
            r.A = 1.0e-8f;
            r.Fobs = r.Fcalc = FF;
            r.Sigma_F = 0.5f * std::sqrt(std::fabs(FF));
            r.Sigma_F2 = 0.5f * std::sqrt(std::fabs(I));
            r.dH = 1.0f;
            sum = Phase_Sums{};
            sum.F = 1.0;
            sum.Iobs = 1.0;
        }
        if (a.BK.allocated && magnetic_base + s0 >= 0 && magnetic_base + s0 < a.BK.extent[0])
            r.Imag = Reflection_At(a.BK, static_cast<int>(magnetic_base + s0), n0) * scale *
                     std::max(r.Sp, 1.0e-8f) * M * corr;
        r.H1 = static_cast<float>(r.H);
        r.H2 = static_cast<float>(r.K);
        r.H3 = static_cast<float>(r.L);
        if (phc.Nvk != 0 && r.Vector > 0 && r.Vector <= static_cast<int>(vectors.size())) {
            const auto& v = vectors[static_cast<std::size_t>(r.Vector - 1)];
            r.H1 += v[0];
            r.H2 += v[1];
            r.H3 += v[2];
        }

        // The observed squared magnetic structure factor.
        if (phc.Isy != 0 && php.Irf < 1 && php.Irf != -4 && a.BSFA.allocated) {
            const float den = MS * corr;
            Reflection_At(a.BSFA, s0, n0) = den != 0.0f ? r.Iobs / den : 0.0f;
        }
        // The listing's row: a second wavelength is listed only when Ioc
        // asks for it; the others are numbered whether listed or not.
        if (r.Wave == 2 && pc.Ioc < 2) {
            out.push_back(r);
            continue;
        }
        ++number;
        if (rows && pc.Ioc != 0) Write_Reflection_Row(job, n, k, r, number);
        // The microstructure row of the reflection, right after its row.
        if (rows && pc.Ioc != 0 && pc.Res != 0 && (npr == 7 || npr == 9 || npr == 10 || npr == 13))
            Write_Mic_Reflections(job, n, s0 + 1, r.Icalc, r.Iobs);
        // The reflection files' rows (and the resolution table's, after the
        // listing's row).
        if (rows) Write_Reflection_File_Rows(job, n, k, r);
        // The observed squared structure factor.
        if (std::abs(phc.Jbt) != 2 && a.FOBS.allocated) Reflection_At(a.FOBS, s0, n0) = FF / r.dH;
        out.push_back(r);
    }

    // The phase's agreement: a phase without observed intensity is told of
    // and its sums divide by 1.
    if (std::fabs(sum.Iobs) < 1.0e-6) {
        Write_Message_Value("Sum(Iobs)=0 for one of the phases: have you really reflections?", 0, 0.0f, 0);
        sum.Iobs = 1.0;
    }
    Phase_Agreement& g = st.r.final_records.Agreement[static_cast<std::size_t>(n0)][static_cast<std::size_t>(f0)];
    g.R_Bragg = static_cast<float>(100.0 * sum.Abs_dI / std::max(1.0, sum.Iobs));
    g.R_F = static_cast<float>(100.0 * sum.Abs_dF / std::max(1.0, sum.F));
    g.Sum_Iobs = static_cast<float>(sum.Iobs);
    g.Chi2_Bragg = static_cast<float>(sum.Chi2);
}

}  // namespace

void Extract_Phase_Intensities(Engine_Job& job, int n, int k) {
    if (n < 1 || n > std::min(job.Pattern_Count(), NPATT) || k < 1 || k > NPHT) return;
    phase_pass(job, n, k, false);
}

void Final_Reflection_Pass(Engine_Job& job, int n, int k) {
    if (n < 1 || n > std::min(job.Pattern_Count(), NPATT) || k < 1 || k > NPHT) return;
    Write_Reflection_Banner(job, n, k);
    // A phase of integrated intensities (or a single-crystal job) has its
    // agreement from the intensities' own report, which the controller
    // writes.
    const Phase_Pattern& php =
        job.state.r.phase_pattern[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(k - 1)];
    if ((std::abs(php.Irf) == 4 && php.Contribution != 0) || job.state.r.run.Cry == 4) return;
    phase_pass(job, n, k, true);
}

}  // namespace kestrel::engine
