// SPDX-License-Identifier: GPL-3.0-or-later
// The Bragg R-factors of the phases: each reflection's calculated peak is
// integrated over its window and the observed net intensity of every point
// is shared among the reflections in proportion to their calculated parts;
// from these observed and calculated integrated intensities the Bragg R and
// RF factors (the magnetic R-factor of magnetic phases) are formed, listed
// and kept. Phases of intensities extracted from the profile have their FF
// rescaled by the ratio of observed to calculated intensity.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "../setup/setup_output.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/peak_shapes.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services.hpp"
#include "reflection_windows.hpp"

namespace kestrel::engine {
namespace {

using namespace setup_out;
using cycle_detail::Point_Column;

constexpr float Deg = 57.2958f;     // the shift's degrees per radian
constexpr float Deg_T = 57.29578f;  // the asymmetry's and the shapes' degrees per radian
constexpr float Ln4 = 1.3862944f;

// The sums of one phase. Accumulated in double: a phase may have thousands
// of reflections; the R-factors are single precision.
struct Phase_Sums {
    double SIo = 0.0, SdI = 0.0, SFo = 0.0, SdF = 0.0;
};

// One phase ph (1-based) of pattern p (1-based).
void phase_r_factors(Engine_Job& job, int p, int ph, int n, bool list_out) {
    Engine_State& st = job.state;
    auto& a = job.arrays;
    const int n0 = p - 1, f0 = ph - 1;
    const Pattern_Control& pc = st.r.pattern[static_cast<std::size_t>(n0)];
    const Phase_Pattern& php = st.r.phase_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(f0)];
    const int npr = php.Npr;
    const int jbt = st.r.phase[static_cast<std::size_t>(f0)].Jbt;
    const int maxr = job.dims.MaxREFLX;
    auto par = [&](int slot) { return Phase_Param(st, n0, f0, slot); };
    const auto& glb = st.r.pattern_params[static_cast<std::size_t>(n0)].Glb_Value;
    const float z = glb[pattern_slot::Zero - 1], sycos = glb[pattern_slot::SyCos - 1],
                sysin = glb[pattern_slot::SySin - 1];
    const float tof_zero = st.r.irf.pattern[static_cast<std::size_t>(n0)].Zero_i;
    const float dtt2 = pc.Dtt2_Total;
    // The displacement geometry of the profile takes cos(2theta) for the
    // SyCos shift.
    const bool cos2 = pc.Job == 1 || pc.Job == 3 || pc.Ilo == 3 || pc.Ilo == -2;
    const float scale = par(phase_slot::Scale);
    const float threshold = 1.0e-6f * pc.Yobs_Max;

    const auto txv = Point_Column(std::as_const(a.TXV), p);
    const auto y = Point_Column(std::as_const(a.Y), p);
    const auto yc = Point_Column(std::as_const(a.YC), p);
    const auto kr = Point_Column(std::as_const(a.KR), p);
    const int npts = std::clamp<int>(pc.NPTS, 0,
                                     static_cast<int>(std::min({txv.size(), y.size(), yc.size(), kr.size()})));
    const Background_Points bp = Background_Points_Of(job, p, pc.Constant_Step == 1);
    const cycle_detail::Point_Index index = cycle_detail::Point_Index_Of(job, p, npts);
    // The abscissa step at point k: to the next point, and at the last point
    // the step before it (the points give no abscissa beyond the last).
    auto step_at = [&](int k) -> float {
        if (k < npts) return txv[static_cast<std::size_t>(k)] - txv[static_cast<std::size_t>(k - 1)];
        if (npts >= 2) return txv[static_cast<std::size_t>(npts - 1)] - txv[static_cast<std::size_t>(npts - 2)];
        return pc.Step;
    };

    Peak_Shape_Tables& shapes = st.r.reflections.Shapes;
    Peak_Context pk;
    pk.Phase_Index = ph;
    const std::size_t kp = static_cast<std::size_t>(n0), pp = static_cast<std::size_t>(f0);
    Phase_Sums sum;
    for (int i = 1; i <= n; ++i) {
        const int s0 = i - 1;
        const Reflection_Code code = Decode_Reflection_Code(Reflection_At(a.IREFS, s0, n0));
        if (code.phase != ph) continue;

        // 4. Position and window.
        const float w = REFS_at(a.REFS, s0, Refs_Fwhm, n0);
        const float x0 = REFS_at(a.REFS, s0, Refs_Position, n0);
        const float d = REFS_at(a.REFS, s0, Refs_D, n0);
        float left = pc.Wdt * w, right = pc.Wdt * w, wr = w;
        // The asymmetry factor divides by tan(theta) and tan(2 theta): it
        // acts on 2theta patterns only (other kinds have no theta).
        bool asym = pc.Uni == 0 && x0 <= pc.AsyLim;
        if (npr == Npr_Split_PVoigt) {
            wr = Reflection_At(a.HALFL, s0, n0);
            right = pc.Wdt * wr;
        }
        float s = 0.0f;
        bool own_position = false;
        switch (pc.Uni) {
        case 0: {
            const float theta = x0 / 2.0f / Deg;
            const float c = cos2 ? std::cos(2.0f * theta) : std::cos(theta);
            s = par(phase_slot::Zero_ph) + (sysin + par(phase_slot::SySin_ph)) * std::sin(2.0f * theta) +
                (sycos + par(phase_slot::SyCos_ph)) * c;
            break;
        }
        case 1: {
            asym = false;
            if (npr != Npr_TCH_PVoigt) {
                const float al = REFS_at(a.REFS, s0, Refs_Alpha, n0), be = REFS_at(a.REFS, s0, Refs_Beta, n0);
                left = pc.Wdt * (w + (al != 0.0f ? Ln4 / al : 0.0f));
                right = pc.Wdt * (w + (be != 0.0f ? Ln4 / be : 0.0f));
            }
            s = dtt2 * d * d + tof_zero;
            own_position = npr == Npr_Tof_Crossover;
            break;
        }
        case 2:
            asym = false;
            s = d != 0.0f ? dtt2 / (d * d) : 0.0f;
            break;
        default: break;
        }
        const float x = own_position ? x0 : x0 + z + s;

        // 5. A reflection that reaches an excluded region is left out.
        bool excluded = false;
        const float m = pc.Excl_Margin_Factor;
        for (int r = 0; r < std::clamp(pc.Nex, 0, IEXCL) && !excluded; ++r)
            excluded = pc.Excl_Low[static_cast<std::size_t>(r)] - left * m <= x &&
                       x <= pc.Excl_High[static_cast<std::size_t>(r)] + right * m;
        if (excluded) continue;

        // 6. The points of the window.
        const int first = std::min(std::max(index(x - left), 1), npts);
        const int last = std::min(index(x + right), npts);

        // 7. The shape values of the reflection.
        float tn = 0.0f, tn2 = 0.0f;
        if (pc.Uni == 0) {
            tn = std::tan(x0 / 2.0f / Deg_T);
            tn2 = std::tan(x0 / Deg_T);
        }
        if (npr == Npr_Split_PVoigt) shapes.Eta_Right[kp][pp] = par(phase_slot::Xr) * x0 + par(phase_slot::Etar0);
        if (npr == Npr_TCH_PVoigt || npr == Npr_PVoigt_Axial) {
            pk.Asym_SL = par(phase_slot::S_L) + Reflection_At(a.SL_I, s0, n0);
            pk.Asym_DL = par(phase_slot::D_L) + Reflection_At(a.DL_I, s0, n0);
        }
        if (npr == Npr_PVoigt || npr == Npr_Split_PVoigt || npr == Npr_PVoigt_Axial)
            shapes.Eta_Shape[kp][pp] = par(phase_slot::X) * x0 + par(phase_slot::Shape1) + par(phase_slot::Strain_Xi) * w;
        if (npr == Npr_Pearson_VII) {
            shapes.Eta_Shape[kp][pp] = par(phase_slot::Shape1) + 100.0f * par(phase_slot::X) / x0 +
                                       10000.0f * par(phase_slot::Y) / (x0 * x0);
            Pearson_VII_Norm(pk, shapes, p);  // an exponent below 0.6 stops the run
        }
        if (npr == Npr_TCH_PVoigt) shapes.Eta_Shape[kp][pp] = Reflection_At(a.GAM, s0, n0);
        if (npr == Npr_Tripled_PVoigt && pc.Uni == 0) {
            shapes.Eta_Shape[kp][pp] = par(phase_slot::Shape1);
            pk.Tri_X = par(phase_slot::X);
            pk.Tri_Y = par(phase_slot::D_L) * tn + par(phase_slot::Y);
            pk.Tri_Split = par(phase_slot::S_L) * Deg_T * tn;
        }
        if (pc.Uni == 1) {
            pk.Tof_Fwhm_G = w;
            pk.Tof_Dspacing = d;
            pk.Tof_Eta = Reflection_At(a.GAM, s0, n0);
            pk.Tof_Alpha = REFS_at(a.REFS, s0, Refs_Alpha, n0);
            pk.Tof_Beta = REFS_at(a.REFS, s0, Refs_Beta, n0);
        }
        pk.Fwhm = w;
        pk.Fwhm_Right = wr;
        pk.Peak_Pos = x;
        pk.Asym_Flag = asym;

        // 8. Integration over the window.
        const float refs3 = REFS_at(a.REFS, s0, Refs_Intensity, n0);
        float& ff = Reflection_At(a.FF, s0, n0);
        const float S_i = ff * Reflection_At(a.CORR, s0, n0) * scale * refs3;
        double So = 0.0, Sc = 0.0;
        const float wdt2 = pc.Wdt * pc.Wdt;
        for (int k = std::max(first, 1); k <= last; ++k) {
            const std::size_t kk = static_cast<std::size_t>(k - 1);
            if (kr[kk] == 0 || Is_Excluded_Point(kr[kk], maxr)) continue;
            const float dx = txv[kk] - x;
            const float width = npr == Npr_Split_PVoigt && dx > 0.0f ? wr : w;
            if (!(width > 0.0f)) continue;
            const float u = (dx / width) * (dx / width);
            if (u > wdt2) continue;
            pk.Delta = dx;
            pk.Point_Pos = txv[kk];
            float P = Profile_Function(pk, shapes, st, p, npr, u, x);
            if (asym) {
                const float zz = dx / w;
                const float Fa = 2.0f * zz * std::exp(-zz * zz);
                const float Fb = (4.0f * zz * zz - 3.0f) * Fa;
                float A = 1.0f - (par(phase_slot::Asy1) * Fa + par(phase_slot::Asy2) * Fb) / tn -
                          (par(phase_slot::Asy3) * Fa + par(phase_slot::Asy4) * Fb) / tn2;
                if (A <= 0.0f) A = 1.0e-4f;
                P *= A;
            }
            const double g = static_cast<double>(step_at(k)) * P;
            Sc += g;
            if (std::fabs(yc[kk]) > threshold) {
                const float b = k <= bp.NPTS ? Point_Background(bp, k) : 0.0f;
                So += g * (static_cast<double>(y[kk]) - b) / yc[kk];
            } else {
                So += g;
            }
        }

        // 9. The reflection's intensities and F values.
        const float Io = std::max(1.0e-8f, static_cast<float>(S_i * So));
        float Ic = static_cast<float>(S_i * Sc), q = 1.0f;
        if (Ic > 1.0e-8f) q = Io / Ic;
        else Ic = 1.0e-8f;
        // A reflection without intensity factor or a phase without scale
        // has no F (0/0): both count as 0.
        const float den = refs3 * scale;
        const float Fo = den != 0.0f ? std::sqrt(std::fabs(Io / den)) : 0.0f;
        const float Fc = den != 0.0f ? std::sqrt(std::fabs(Ic / den)) : 0.0f;
        sum.SIo += Io;
        sum.SdI += std::fabs(Io - Ic);
        sum.SFo += Fo;
        sum.SdF += std::fabs(Fo - Fc);
        if (std::abs(jbt) == 2) {
            int from = 0;
            if (code.wavelength > 1 && pc.Uni == 0) {
                const int ivk = a.IHKL.allocated ? Reflection_At(a.IHKL, s0, n0) : 0;
                for (int j = i - 1; j >= 1 && from == 0; --j) {
                    const Reflection_Code cj = Decode_Reflection_Code(Reflection_At(a.IREFS, j - 1, n0));
                    if (cj.phase == ph && cj.h == code.h && cj.k == code.k && cj.l == code.l &&
                        (a.IHKL.allocated ? Reflection_At(a.IHKL, j - 1, n0) : 0) == ivk)
                        from = j;
                }
            }
            if (from != 0) ff = Reflection_At(a.FF, from - 1, n0);
            else ff = q * ff;
        }
    }

    // 10. The R-factors of the phase.
    const float RB = static_cast<float>(100.0 * sum.SdI / std::max(1.0, sum.SIo));
    const float RF = static_cast<float>(100.0 * sum.SdF / std::max(1.0, sum.SFo));
    st.r.phase_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(f0)].R_Bragg = RB;
    if (std::abs(jbt) == 1 || std::abs(jbt) == 5) {
        if (list_out) listing_f("(A,I3,/,A,G10.3)", " => Phase:", ph, " => Magnetic R-factor:", RB);
        Write_Message_Value(" => Phase:", ph, 0.0f, 1);
        Write_Message_Value(" => Magnetic R-factor:", 0, RB, 2);
    } else {
        if (list_out)
            listing_f("(A,I3,2(/,A,G10.3))", " => Phase:", ph, " =>    Bragg R-factor:", RB, " =>    RF-factor     :", RF);
        Write_Message_Value(" => Phase:", ph, 0.0f, 1);
        Write_Message_Value(" =>    Bragg R-factor:", 0, RB, 2);
        Write_Message_Value(" =>    RF-factor     :", 0, RF, 2);
    }
}

}  // namespace

void Bragg_R_Factors(Engine_Job& job, bool list_out, int cycle) {
    (void)cycle;  // handed to the agreement of integrated intensities, which report their own factors
    Engine_State& st = job.state;
    const int npatt = std::min(job.Pattern_Count(), NPATT);
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    for (int p = 1; p <= npatt; ++p) {
        if (st.kept.header.Pattern_Flag[static_cast<std::size_t>(p - 1)] == 0) continue;
        Write_Message_Value(" => ---------> Pattern#", p, 0.0f, 1);
        if (list_out) listing_f("(/,A,I3)", " => ---------> Pattern#", p);
        const int n = cycle_detail::Pattern_Reflection_Total(job, p);
        for (int ph = 1; ph <= nph; ++ph) {
            const Phase_Pattern& php = st.r.phase_pattern[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(ph - 1)];
            // Phases of integrated intensities (and single-crystal
            // simulations) have their factors from the intensities' agreement.
            if ((std::abs(php.Irf) == 4 && php.Contribution != 0) || st.r.run.Cry == 4) continue;
            if (php.Contribution == 0) continue;
            phase_r_factors(job, p, ph, n, list_out);
        }
    }
}

}  // namespace kestrel::engine
