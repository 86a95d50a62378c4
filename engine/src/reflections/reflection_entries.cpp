// SPDX-License-Identifier: GPL-3.0-or-later
// The entry set-up shared by the reflection-list builders: one entry per
// wavelength component of an accepted reflection, with its position, widths,
// Lorentz-polarisation factor, packed code and special-reflection codes.
#include <algorithm>
#include <cmath>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"
#include "kestrel/engine/profile/broadening.hpp"
#include "kestrel/engine/profile/corrections.hpp"
#include "kestrel/engine/profile/lp_factor.hpp"
#include "kestrel/engine/reflections/generate_reflections.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/patterns/resolution.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

// Turns accepted reflections into entries of the job's parallel reflection arrays. The set-up step
// gathers what stays fixed for one pattern and phase; the add step then takes one candidate at a
// time and appends at the index held in the caller's running count. Each component passes through
// position, range check, packed code, instrument widths, sample broadening, combined width and
// finally intensity, and the later steps read what the earlier ones stored. The abscissa kind in
// Uni selects the formulas throughout. Rho in the set-up is working state that the width step
// writes and the starting-intensity estimate reads.
constexpr float Pi = 3.14159265f;

float par(const Engine_State& st, int p0, int c0, int slot) {
    return Phase_Param(st, p0, c0, slot);
}

// Reports in the same way as a failed packing, so the session error is set whichever check ends
// the build.
void refuse(const std::string& text) {
    engine_session().error.set(text);
    Write_Message(text);
}

}  // namespace

// Pattern and phase are 1-based here, hence the subtractions below. The result is a snapshot of
// the parameters: after they change, a new set-up is needed before more entries are added.
Reflection_Entry_Setup Prepare_Reflection_Entries(const Engine_Job& job, int pattern, int phase) {
    const auto& st = job.state;
    const auto& pc = st.r.pattern[static_cast<std::size_t>(pattern - 1)];
    Reflection_Entry_Setup s;
    s.Pattern = pattern;
    s.Phase = phase;
    // A second component needs a Lambda2 of at least 0.001 in size that also differs from Lambda1.
    // 1.5406 with 1.5444 gives two entries per reflection; equal values, or a Lambda2 of 0, give
    // one.
    s.Components =
        (std::fabs(pc.Lambda2) >= 0.001f && std::fabs(pc.Lambda2 - pc.Lambda1) >= 1.0e-6f) ? 2 : 1;
    s.Lambda = {pc.Lambda1, pc.Lambda2};
    // The first component has weight 1, so the second weight acts as an intensity ratio relative
    // to it.
    s.Ratio = {1.0f, pc.Lambda_Weight[1]};
    s.Zero = Pattern_Param(st, pattern - 1, pattern_slot::Zero) +
             st.r.irf.pattern[static_cast<std::size_t>(pattern - 1)].Zero_i;
    // Counts the special reflections of the earlier phases in this pattern, so that the codes
    // given out later continue after theirs.
    for (int q = 0; q < phase - 1; ++q)
        s.Nsp_Before +=
            st.r.phase_pattern[static_cast<std::size_t>(pattern - 1)][static_cast<std::size_t>(q)]
                .Nsp_Ref;
    // Abscissa kinds 3 and 4 never set Rho, so it stays 0 for them; the peak-height estimate
    // allows for this with a lower limit of 1.
    s.Rho = 0.0f;
    // Time-of-flight width coefficients are the instrument value plus the phase's own refinable
    // term. They are summed once here because they do not depend on the reflection.
    if (pc.Uni == 1) {
        const auto& irf = st.r.irf.pattern[static_cast<std::size_t>(pattern - 1)];
        const int n0 = pattern - 1, p0 = phase - 1;
        const auto v = [&](int slot) { return Phase_Param(st, n0, p0, slot); };
        s.Sigma2 = irf.Sig2_i + v(3) + v(phase_slot::GauSiz);
        s.Sigma1 = irf.Sig1_i + v(4);
        s.Sigma0 = irf.Sig0_i + v(5);
        s.Gamma2 = irf.Gamma2_i + v(46);
        s.Gamma1 = irf.Gamma1_i + v(47) + v(49);  // Gam-1 plus LStr
        s.Gamma0 = irf.Gamma0_i + v(48);
        // The rise and decay coefficients are loaded for shape numbers from 8 upwards.
        if (st.r.phase_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(p0)].Npr >=
            8) {
            s.Alph0 = irf.Alpha0_i + v(14);
            s.Beta0 = irf.Beta0_i + v(35);
            s.Alph1 = irf.Alpha1_i + v(36);
            s.Beta1 = irf.Beta1_i + v(37);
            s.Alph0t = irf.Alpha0t_i + v(60);
            s.Beta0t = irf.Beta0t_i + v(61);
            s.Alph1t = irf.Alpha1t_i + v(62);
            s.Beta1t = irf.Beta1t_i + v(63);
        }
    }
    return s;
}

// Returns the number of entries made, which may be 0, or -1 after reporting an error. The count in
// last advances after each finished entry, so if the second component fails, the first one is
// already stored and counted. The set-up must come from the same job.
int Add_Reflection_Entries(Engine_Job& job, Reflection_Entry_Setup& setup,
                           const Reflection_Candidate& c, int& last) {
    auto& st = job.state;
    auto& a = job.arrays;
    const int n = setup.Pattern, p = setup.Phase;
    const int n0 = n - 1, p0 = p - 1;
    const auto& pc = st.r.pattern[static_cast<std::size_t>(n0)];
    const auto& ph = st.r.phase[static_cast<std::size_t>(p0)];
    const auto& pp = st.r.phase_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(p0)];
    const auto& cell = st.kept.structure[static_cast<std::size_t>(p0)].Cell;
    const int shape = pp.Npr;
    const float s = c.S, s4 = 4.0f * s * s;
    int made = 0;

    for (int comp = 1; comp <= setup.Components; ++comp) {
        const float lambda = setup.Lambda[static_cast<std::size_t>(comp - 1)];
        const Microstructure_Input micro = Microstructure_Input_Of(job, n0, p0, comp);
        Micro_Reflection mr;
        // This is the 1-based number the entry will have if accepted. A skipped component uses up
        // no number.
        mr.Number = last + 1;
        mr.Satellite = c.Vector;

        // Position u (without zero and displacement), abscissa variable x.
        float u = 0.0f, x = 0.0f, dd = 0.0f, z0 = setup.Zero, sh = 0.0f;
        float dtt1_eff = 0.0f;
        float sin2 = 0.0f, sint = 0.0f, cost = 0.0f, tan2 = 0.0f, tant = 0.0f, d = 0.0f, R = 1.0f;
        switch (pc.Uni) {
            case 0: {
                // Here s is sin(theta)/lambda. With s = 0.25 and lambda = 1.5, sin2 is 0.1406,
                // sin(theta) is 0.375 and 2theta is about 44.05 degrees.
                sin2 = s * s * lambda * lambda;
                // A sine of 1 or more has no diffraction angle, and the test also keeps cos2 above
                // 0 for the divisions below. The continue moves on to the next component, since a
                // shorter wavelength may still reach the reflection.
                if (sin2 < 1.0e-10f || sin2 >= 1.0f) continue;
                const float cos2 = 1.0f - sin2;
                sint = std::sqrt(sin2);
                cost = std::sqrt(cos2);
                tan2 = sin2 / cos2;
                tant = std::sqrt(tan2);
                const float tth = 2.0f * std::atan(tant);
                sh = Reflection_Peak_Shift(micro, mr, c.Hr, tant, s4, cell.GR);
                const float syc = Pattern_Param(st, n0, pattern_slot::SyCos);
                const float sys = Pattern_Param(st, n0, pattern_slot::SySin);
                // These geometries take the cosine displacement term at 2theta, the others at
                // theta; the sine term uses 2theta in both. The angle tth is in radians.
                if (pc.Job == 1 || pc.Job == 3 || pc.Ilo == 3 || pc.Ilo == -2)
                    dd = syc * std::cos(tth) + sys * std::sin(tth);
                else
                    dd = syc * std::cos(tth / 2.0f) + sys * std::sin(tth);
                // Dividing by Pi/360 converts radians to degrees and doubles theta in one step.
                // The sample shift goes into u for this kind, whereas the time-of-flight and
                // energy-like kinds put it in dd.
                u = std::atan(tant) / (Pi / 360.0f) + sh;
                x = sin2;
                break;
            }
            case 1: {
                d = 1.0f / (2.0f * s);
                x = d;
                sh = Reflection_Peak_Shift(micro, mr, c.Hr, d, s4, cell.GR);
                const auto& irf = st.r.irf.pattern[static_cast<std::size_t>(n0)];
                const float dtt1 = Pattern_Param(st, n0, pattern_slot::Dtt1) + irf.Dtt1_i;
                const float dtt2 = Pattern_Param(st, n0, pattern_slot::Dtt2) + irf.Dtt2_i;
                // Kept for the width step, where it converts the layer term into time units.
                dtt1_eff = dtt1;
                if (pc.Npr == 10) {
                    const float w = Pattern_Param(st, n0, pattern_slot::Width) + irf.wcross_i;
                    const float xc = Pattern_Param(st, n0, pattern_slot::X_Cross) + irf.xcross_i;
                    // R blends two calibrations. For a positive w it is 0.5 where 1/d equals xc,
                    // tends to 1 at short d, where the first set rules, and tends to 0 at long d,
                    // where the second set takes over.
                    R = 0.5f * std::erfc(w * (xc - 1.0f / d));
                    const float zt = Pattern_Param(st, n0, pattern_slot::Zerot) + irf.Zerot_i;
                    const float d1t = Pattern_Param(st, n0, pattern_slot::Dtt1t) + irf.Dtt1t_i;
                    const float d2t = Pattern_Param(st, n0, pattern_slot::Dtt2t) + irf.Dtt2t_i;
                    u = R * (setup.Zero + dtt1 * d) + (1.0f - R) * (zt + d1t * d - d2t / d);
                    dd = sh;
                    z0 = 0.0f;  // the cross-over formula carries its own zero points
                } else {
                    // u holds just the linear term. The quadratic term and the sample shift go
                    // into dd, and the zero point stays in z0, so P below is their full sum.
                    u = dtt1 * d;
                    dd = dtt2 * d * d + sh;
                }
                break;
            }
            case 2: {
                d = 1.0f / (2.0f * s);
                x = d;
                const auto& irf = st.r.irf.pattern[static_cast<std::size_t>(n0)];
                const float ste1 = Pattern_Param(st, n0, pattern_slot::StE1) + irf.Dtt1_i;
                const float ste2 = Pattern_Param(st, n0, pattern_slot::StE2) + irf.Dtt2_i;
                // Since 2s is 1/d, the position is linear in 1/d, and s4 below supplies the 1/d
                // squared term.
                u = ste1 * 2.0f * s;
                sh = Reflection_Peak_Shift(micro, mr, c.Hr, 2.0f * s, s4, cell.GR);
                dd = ste2 * s4 + sh;
                break;
            }
            case 3:
                d = 1.0f / (2.0f * s);
                x = d;
                // The position is 2 pi/d here and plain 1/d in the next case: for d = 2 they give
                // 3.1416 and 0.5.
                u = 2.0f * Pi * 2.0f * s;
                break;
            case 4:
                d = 1.0f / (2.0f * s);
                x = d;
                u = 2.0f * s;
                break;
            default:
                continue;  // other abscissa kinds hold no reflections
        }

        // P is the full position on the measured axis. It serves the range test, the 90 degree
        // limits and the search for the peak in the data; the entry itself stores u, without zero
        // and displacement.
        const float P = u + z0 + dd;
        if ((P > c.Xmax || P < c.Xmin) && !c.Keep_Out_Of_Range) continue;

        // The range test comes first, so a reflection that would be dropped anyway cannot trigger
        // the full-array error. Since last counts filled entries, last equal to MaxREFLX means no
        // free slot.
        if (last >= job.dims.MaxREFLX) {
            refuse(" => The reflection arrays of pattern " + std::to_string(n) +
                   " are full (MaxREFLX =" + core::fmt_int(job.dims.MaxREFLX, 8) + ")");
            return -1;
        }
        int code = 0;
        // Packing comes before the first array write, so a refusal leaves the slot and the count
        // as they were.
        if (!Pack_Reflection_Code(c.H[0], c.H[1], c.H[2], comp, p, code)) return -1;
        const int i = last;  // 0-based slot of the new entry
        const float LP = Reflection_Lp_Factor(st, p, n, x, sint, cost, u, comp);

        Reflection_At(a.IREFS, i, n0) = code;
        Reflection_At(a.MLT, i, n0) = c.Mult;
        Reflection_At(a.IHKL, i, n0) = c.Vector;

        // Special reflections: the last matching row stands.
        const auto& sp =
            st.r.profile_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(p0)]
                .Special_Reflections;
        // The declared count is limited by the real table size, so the loop cannot run past the
        // last row.
        const int nsp = std::min<int>(pp.Nsp_Ref, static_cast<int>(sp.size()));
        for (int j = 1; j <= nsp; ++j) {
            const auto& row = sp[static_cast<std::size_t>(j - 1)];
            if (row[0] == c.H[0] && row[1] == c.H[1] && row[2] == c.H[2] && row[3] == c.Vector) {
                if (a.SPEC_REF.allocated)
                    Reflection_At(a.SPEC_REF, i, n0) = static_cast<Logical>(1);
                // Each special reflection reserves five consecutive numbers and this is the first
                // of them. With Furth 2, three special reflections in earlier phases and a match
                // on row 2, the code is 99 + 15 + 5 + 1 = 120. Both wavelength components of a
                // reflection get the same code.
                Reflection_At(a.ICOD, i, n0) =
                    (97 + ph.Furth) + 5 * setup.Nsp_Before + 5 * (j - 1) + 1;
            }
        }

        // Cleared first because the resolution step below is conditional while the width formulas
        // always read GGI and CCI; old slot contents would otherwise enter the widths.
        Reflection_At(a.GGI, i, n0) = 0.0f;
        Reflection_At(a.CCI, i, n0) = 0.0f;
        Reflection_At(a.ALFI, i, n0) = 0.0f;
        Reflection_At(a.BETI, i, n0) = 0.0f;
        if (pc.Res != 0) {
            const auto& irf = st.r.irf.pattern[static_cast<std::size_t>(n0)];
            if (pc.Uni == 0)
                Irf_Widths(job, n, comp, i + 1, u, tan2, tant, cost);
            else if (pc.Uni == 1 && (irf.Irf_Has_Sigma_Gamma_Table || irf.Irf_Has_Alpha_Beta_Table))
                // A table of alpha and beta alone replaces the analytical
                // coefficients too (the resolution summary clears them).
                Irf_Table_Interpolate(job, n, i + 1, d);
            else if (pc.Uni == 2)
                Irf_Widths(job, n, comp, i + 1, u, u * u, u, 1.0f);
        }
        // Must follow the resolution calls, so that whatever they stored for entry i + 1 is picked
        // up.
        const float GGI = Reflection_At(a.GGI, i, n0), CCI = Reflection_At(a.CCI, i, n0);

        mr.Fhasen = a.FHASEN.allocated ? Reflection_At(a.FHASEN, i, n0) : 0.0f;
        const float S = STRAIN(micro, mr, c.Hr, s4, cell.GR);
        const float L = Size_Broadening(micro, mr, c.Hr, s4, cell.GR);

        // Layer term of a layered supercell, for reflections off the axis.
        const float T = Layer_Width_Term(ph.Layer_Axis, cell, c.Hr, s4);

        // Widths by the phase's shape.
        // The second component has its own U, V, W when the pattern asks for
        // them (a negative Ratio in the control file).
        const int sU = comp == 2 && pc.Ratio_Negative != 0 ? phase_slot::U2 : phase_slot::U;
        // V and W are read from the two slots after U, so each set of three must stay consecutive
        // in the slot table.
        const float Uc = par(st, n0, p0, sU), Vc = par(st, n0, p0, sU + 1), Wc = par(st, n0, p0, sU + 2);
        const float X = par(st, n0, p0, phase_slot::X), Y = par(st, n0, p0, phase_slot::Y);
        const float GauSiz = par(st, n0, p0, phase_slot::GauSiz);
        // H refers to the stored width itself, so the assignments below and the output of
        // TCH_pVoigt go straight into the entry. The intensity estimate reads it again later.
        float& H = REFS_at(a.REFS, i, Refs_Fwhm, n0);
        if (pc.Uni == 1) {
            // Time of flight, every shape. A negative strain term or variance
            // would give the square root of a negative value: both are taken
            // as 0 there.
            const float xi = par(st, n0, p0, phase_slot::Strain_Xi);
            const float Tp = d * dtt1_eff * T;
            // xi divides the strain between the two parts: xi times the root of S is Lorentzian
            // and (1 - xi) squared times S is Gaussian variance. With S = 4 and xi = 0.25 these
            // are 0.5 and 2.25, whose root is 1.5, so the two widths add up to the full 2.
            const float HL = d * d * (setup.Gamma2 + L) + setup.Gamma0 +
                             d * (xi * std::sqrt(std::max(S, 0.0f)) + setup.Gamma1);
            // Dividing by 5.5451775, which is 8 ln 2, turns the squared full width Tp into a
            // variance, the unit of the other terms.
            const float sig2 =
                d * d * (d * d * setup.Sigma2 + setup.Sigma1 + S * (1.0f - xi) * (1.0f - xi)) +
                Tp * Tp / 5.5451775f + setup.Sigma0 + GGI;
            // For time of flight HALFG holds a variance, unfloored, while the other kinds store a
            // Gaussian full width there. Code reading it must check the abscissa kind.
            Reflection_At(a.HALFG, i, n0) = sig2;
            Reflection_At(a.HALFL, i, n0) = HL;
            const float HG = std::sqrt(5.5451775f * std::max(sig2, 0.0f));
            float eta = 0.0f;
            TCH_pVoigt(HG, HL, H, eta);
            Reflection_At(a.GAM, i, n0) = eta;
            setup.Rho = c.D0 / (d * d * d * d);
            float& al = REFS_at(a.REFS, i, Refs_Alpha, n0);
            float& be = REFS_at(a.REFS, i, Refs_Beta, n0);
            const float ALFI = Reflection_At(a.ALFI, i, n0), BETI = Reflection_At(a.BETI, i, n0);
            if (shape == Npr_TCH_PVoigt) {
                al = 0.0f;
                be = 0.0f;
            } else if (shape == Npr_Tof_Crossover) {
                // Rise and decay use the same blend R as the position. R stays 1 unless the
                // pattern's Npr is 10, and then the second set of coefficients drops out.
                al = 1.0f / (R * (setup.Alph0 + setup.Alph1 * d) +
                             (1.0f - R) * (setup.Alph0t - setup.Alph1t / d));
                be = 1.0f / (R * (setup.Beta0 + setup.Beta1 * d) +
                             (1.0f - R) * (setup.Beta0t - setup.Beta1t / d));
            } else if (shape == Npr_Tof) {
                // This shape uses the sums directly, while the crossover and full shapes take
                // reciprocals of theirs.
                al = setup.Alph0 + setup.Alph1 / d + ALFI;
                be = setup.Beta0 + setup.Beta1 / (d * d * d * d) + BETI;
            } else if (shape == Npr_Tof_Full) {
                const float bank = Pattern_Param(st, n0, pattern_slot::Bank_2Theta);
                al = 1.0f / (setup.Alph0 + setup.Alph1 * bank * d) + ALFI;
                be = 1.0f / setup.Beta0 + BETI;
            }
        } else if (shape == Npr_TCH_PVoigt && pc.Uni == 0) {
            // 114.59156 is 360/pi, the same radians-to-degrees-of-2theta factor as in the
            // position.
            const float Tp = T * 114.59156f * lambda / cost;
            const float HL = (L + Y) / cost + X * tant + CCI;
            // Terms add as squared widths. With tan(theta) = 0.5, U = 0.04, V = -0.02, W = 0.01
            // and the rest 0, the sum is 0.01 - 0.01 + 0.01 = 0.01 and HG is 0.1. V may be
            // negative, so a sum at or below 0 gives width 0 instead of an invalid root.
            const float HG2 =
                GauSiz / (cost * cost) + Vc * tant + Tp * Tp + GGI + Wc + (Uc + S) * tan2;
            const float HG = HG2 > 0.0f ? std::sqrt(HG2) : 0.0f;
            Reflection_At(a.HALFG, i, n0) = HG;
            Reflection_At(a.HALFL, i, n0) = HL;
            float eta = 0.0f;
            TCH_pVoigt(HG, HL, H, eta);
            Reflection_At(a.GAM, i, n0) = eta;
        } else if (shape == Npr_TCH_PVoigt && pc.Uni == 2) {
            const float E = u;
            // The same quadratic with E in place of tan(theta). The size terms are constant here,
            // with no cosine factor.
            const float HG2 = Wc + GauSiz + E * (E * (Uc + S) + Vc) + GGI;
            const float HL = E * X + L + Y + CCI;
            const float HG = HG2 > 0.0f ? std::sqrt(HG2) : 0.0f;
            Reflection_At(a.HALFG, i, n0) = HG;
            Reflection_At(a.HALFL, i, n0) = HL;
            float eta = 0.0f;
            TCH_pVoigt(HG, HL, H, eta);
            Reflection_At(a.GAM, i, n0) = eta;
        } else if (shape != Npr_TCH_PVoigt && pc.Uni == 0) {
            const float Tp = T * 114.59156f * lambda / cost;
            float Q = (Uc + S) * tan2 + GauSiz / (cost * cost) + Tp * Tp + Vc * tant + Wc;
            // The S_L term applies up to and including 90 degrees; its counterpart D_L enters the
            // second width of this shape above 90. The test on tan2 prevents a division by zero.
            if (shape == Npr_Split_PVoigt && P <= 90.0f && tan2 > 0.0f)
                Q += par(st, n0, p0, phase_slot::S_L) / tan2;
            H = Q > 0.0f ? std::sqrt(Q) : 0.0f;
            setup.Rho = c.D0 * cost * sin2;
        } else if (shape != Npr_TCH_PVoigt && pc.Uni == 2) {
            const float E = u;
            const float Q = L + GauSiz + Wc + E * (E * (S + Uc) + Vc);
            H = Q > 0.0f ? std::sqrt(Q) : 0.0f;
            setup.Rho = c.D0 * s4;
        } else if (shape != Npr_TCH_PVoigt && pc.Uni == 3) {
            // For kinds 3 and 4 the sum is a width and not a square, so its absolute value is
            // taken and no root. With 2s = 0.5, U = 0.04, W = 0.01 and the rest 0, kind 4 gives
            // 0.02 and kind 3 gives 2 pi times that, 0.1257.
            H = std::fabs(2.0f * Pi * (2.0f * s * (2.0f * s * Uc + S + Vc) + L + GauSiz + Wc));
        } else if (shape != Npr_TCH_PVoigt && pc.Uni == 4) {
            H = std::fabs(L + GauSiz + 2.0f * s * (2.0f * s * Uc + S + Vc) + Wc);
        }
        // For the split shape HALFL carries a second full width, built from Ur, Vr and Wr, and not
        // a Lorentzian part.
        if (shape == Npr_Split_PVoigt && (pc.Uni == 0 || pc.Uni == 2)) {
            const float q = pc.Uni == 0 ? tant : u;
            float r2 = par(st, n0, p0, phase_slot::Ur) * q * q +
                       par(st, n0, p0, phase_slot::Vr) * q + par(st, n0, p0, phase_slot::Wr);
            if (P > 90.0f && q != 0.0f) r2 += par(st, n0, p0, phase_slot::D_L) / (q * q);
            Reflection_At(a.HALFL, i, n0) = r2 > 0.0f ? std::sqrt(r2) : 0.0f;
        }

        REFS_at(a.REFS, i, Refs_Position, n0) = u;
        REFS_at(a.REFS, i, Refs_Intensity, n0) = c.Q * LP;
        // Despite the name of the column, this is sin(theta) squared for abscissa kind 0 and d for
        // the others.
        REFS_at(a.REFS, i, Refs_D, n0) = x;

        // Intensity-type values.
        const int jbt = std::abs(ph.Jbt);
        if (jbt == 2 || jbt == 3) {
            if (ph.Jbt == -3 || (ph.Jbt == -2 && pp.Irf == 2))
                Reflection_At(a.FF, i, n0) = c.F * c.F;
            if (pc.Uni >= 0 && pc.Uni <= 2) {
                Correction_Reflection cr;
                // Sin2_Theta is 0 except for kind 0, and D is 0 for kind 0, because each position
                // case fills just its own variables.
                cr.Q = s4;
                cr.S2 = s * s;
                cr.Hkl = c.Hr;
                cr.Metric = cell.GR;
                cr.Sin2_Theta = sin2;
                cr.Wavelength = comp;
                cr.D = d;
                float intensity = 1.0f;
                Pref_Orientation(job, n, i + 1, p, cr, intensity, false);
            }
        }
        if (jbt != 2 && jbt != 3 && pp.Irf == 2) {
            // Replaces the intensity stored above: the value supplied with the reflection is used
            // in place of c.Q.
            REFS_at(a.REFS, i, Refs_Intensity, n0) = LP * c.F;
        } else {
            if (pp.Irf == 3) {
                Reflection_At(a.ASFA, i, n0) = c.A;
                Reflection_At(a.BSFA, i, n0) = c.B;
            }
            if (ph.Sol == 1 && pp.Irf == 1) Reflection_At(a.FHASEN, i, n0) = c.X;
            const float rc = setup.Ratio[static_cast<std::size_t>(comp - 1)];
            const float corr = a.CORR.allocated ? Reflection_At(a.CORR, i, n0) : 1.0f;
            const float scale = par(st, n0, p0, phase_slot::Scale);
            const float denom_base = static_cast<float>(c.Mult) * LP * corr;
            // The supplied intensity is divided by multiplicity, LP and correction to leave the
            // bare factor; the branch after this one also divides by the scale. With F = 600,
            // ratio 0.5, multiplicity 6, LP 10 and correction 1, FF is 300/60 = 5. A zero
            // denominator gives 0.
            if (ph.Jbt == 3) {
                Reflection_At(a.FF, i, n0) = denom_base != 0.0f ? c.F * rc / denom_base : 0.0f;
            } else if (jbt == 2 && pp.Irf == 2) {
                const float den = denom_base * scale;
                Reflection_At(a.FF, i, n0) = den != 0.0f ? c.F * rc / den : 0.0f;
            } else if (jbt == 2 && pp.Irf >= -1 && pp.Irf <= 1) {
                // A profile-matching phase whose list gives no intensity (a
                // generated list, or a reflection file of indices alone)
                // starts from the observed net height at the peak times its
                // width: the cycles rescale each intensity by the ratio of
                // observed to calculated, so an intensity of 0 would stay 0
                // and leave the profile with nothing to fit.
                float G = 0.0f;
                const int npts = std::min(pc.NPTS, job.dims.MaxPOINT);
                if (npts >= 1 && a.Y.allocated && a.BK.allocated && a.TXV.allocated) {
                    const float* Yo = a.Y.column(n0);
                    const float* Bk = a.BK.column(n0);
                    int ip = 0;  // 1-based point at the peak
                    // Adding 1.5 before truncation gives the nearest 1-based point. With Thmin 10,
                    // step 0.05 and P = 10.12, 2.4 + 1.5 = 3.9 becomes point 3, at 10.10.
                    if (pc.Constant_Step == 1 && pc.Step != 0.0f)
                        ip = static_cast<int>((P - pc.Thmin) / pc.Step + 1.5f);
                    else
                        ip = core::Bisect_Locate_R(core::VecView<const float>(a.TXV.column(n0), npts), npts, P) + 1;
                    // Entries kept although out of range may lie off either end of the data; they
                    // take the first or last point.
                    ip = std::clamp(ip, 1, npts);
                    const std::size_t k = static_cast<std::size_t>(ip - 1);
                    // Net height times width approximates the peak area. The lower limit of 1
                    // stops a zero or small Rho from blowing up the estimate.
                    G = std::fabs(Yo[k] - Bk[k]) * H / std::max(setup.Rho, 1.0f);
                }
                const float den = static_cast<float>(c.Mult) * LP * scale;
                // The 0.001 floor keeps the start above 0 even where data equal background or no
                // data are loaded, when G is still 0.
                Reflection_At(a.FF, i, n0) = den != 0.0f ? std::max(G, 0.001f) * rc / den : 0.0f;
            }
        }

        // Counted last, once every field is written, and the next component then takes the
        // following slot.
        last = i + 1;
        ++made;
    }
    return made;
}

}  // namespace kestrel::engine
