// SPDX-License-Identifier: GPL-3.0-or-later
// The resolution block of a pattern in the listing, and the zeroing of the
// time-of-flight coefficients that a resolution table replaces.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/patterns/resolution.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

// Builds the resolution block of one pattern as a list of text lines and writes them to the
// listing unit only at the end, in the order they were added. Res 4 and 8 are taken first and
// print their table; otherwise Uni 1 gives the time-of-flight layout, and the rest print the
// wavelength coefficients. The pass also changes the job: for Res 5 it zeroes coefficients that a
// table replaces. The sigma and gamma coefficients are listed before that happens, so a second
// call for the same pattern would list zeros in their place.
std::string f(float v, int w, int d) { return core::fmt_fixed(v, w, d); }

// No separator goes between the values, so the gap between columns has to come from the padding
// inside the width w. The headings are spaced by hand to match, and a change of w means changing
// them too.
std::string row_of(std::initializer_list<float> v, int w, int d) {
    std::string s;
    for (float x : v) s += f(x, w, d);
    return s;
}

}  // namespace

// The pattern number k counts from 1. Outside 1 to NPATT nothing is written and no coefficient is
// touched.
void Write_Irf_Summary(Engine_Job& job, int k) {
    if (k < 1 || k > NPATT) return;
    const std::size_t slot = static_cast<std::size_t>(k - 1);
    Irf_Data& irf = job.state.r.irf;
    // Held by non-const reference because the Res 5 branches below write zeros into the job's own
    // data.
    Irf_Pattern_Data& d = irf.pattern[slot];
    const Pattern_Control& p = job.state.r.pattern[slot];
    const Irf_Table_Data& t = d.Irf_Table.get();
    // Count may be larger than the columns can hold, so the printed rows stop at Irf_Max_Rows, the
    // same cap that Irf_Table_Lookup applies. With a Count of 0 the headings appear without rows.
    const int rows = std::min(t.Count, Irf_Max_Rows);
    std::vector<std::string> out;
    auto line = [&](std::string s) { out.push_back(std::move(s)); };

    line(" => Instrumental Resolution read from file: " +
         std::string(core::trim_right(engine_session().files.Resolution_Files[slot])));
    line(" => Title of data: " + std::string(core::trim_right(irf.Title)));
    line("");
    line(" => The resolution function is IRESOL:" + core::fmt_int(p.Res, 4) + " for profile function #" +
         core::fmt_int(p.Npr, 4));
    line("    Input resolution parameters:");

    // Prints the two coefficient sets, one row each. Irf_Reflection_Widths uses the second row
    // when its w is 2 and the first row for any other w.
    auto wavelength_block = [&] {
        const auto& u = d.UVWXYZ;
        line("");
        // With Res -1 the same storage has another meaning: the fourth value is the constant part
        // of eta and the fifth its slope, and the sixth is not listed. The headings must therefore
        // follow Res.
        if (p.Res == -1) {
            line("   U-inst    V-inst     W-inst     Eta-inst    X-inst   ");
            for (int w = 0; w < 2; ++w) line(row_of({u[w][0], u[w][1], u[w][2], u[w][3], u[w][4]}, 11, 5));
        } else {
            line("     U-inst     V-inst     W-inst     X-inst     Y-inst     Z-inst");
            for (int w = 0; w < 2; ++w) line(row_of({u[w][0], u[w][1], u[w][2], u[w][3], u[w][4], u[w][5]}, 11, 5));
        }
        line("");
    };

    // Tested before Uni, so a pattern with Res 4 or 8 lists its table here even when Uni is 1, and
    // never reaches the time-of-flight layout or its range line.
    if (p.Res == 4 || p.Res == 8) {
        if (p.Uni == 2) {
            line(" => The resolution function is for Energy Dispersive mode");
            line(" =>    Zero-inst: " + f(d.Zero_i, 10, 5));
            line(" |");
            line(" =>    StE1-inst: " + f(d.Dtt1_i, 10, 5));
            // With Zero-inst 1, StE1-inst 2 and StE2-inst 0.5, an S of 2 gives 1 + 4 + 2 = 7.
            line("  > En(k)= Zero-inst + StE1-inst * S + StE2-inst * S^2");
            line(" =>    StE2-inst: " + f(d.Dtt2_i, 10, 5));
            line(" |");
        }
        line("");
        // Res 8 adds the two asymmetry columns, which Irf_Reflection_Widths reads from the table
        // for this Res only.
        if (p.Res == 8) {
            line("   2-Theta/Energy    Gaussian-HW   Lorentzian-HW      S_L(ins)    D_L(ins)");
            line("");
            for (std::size_t i = 0; i < static_cast<std::size_t>(rows); ++i)
                line(f(t.X[i], 12, 4) + "  " + "  " + f(t.Gauss[i], 12, 6) + "  " + f(t.Lorentz[i], 12, 6) + "  " +
                     f(t.S_L[i], 12, 6) + "  " + f(t.D_L[i], 12, 6));
        } else {
            line("   2-Theta/Energy    Gaussian-HW   Lorentzian-HW");
            line("");
            for (std::size_t i = 0; i < static_cast<std::size_t>(rows); ++i)
                line(f(t.X[i], 12, 4) + "    " + f(t.Gauss[i], 12, 6) + "   " + f(t.Lorentz[i], 12, 6));
        }
        line(" ");
    } else if (p.Uni == 1) {
        // Shared by Res 5 and Res 6. For Res 5 it has to run before the table branches, or the
        // listing would show the zeros instead of the coefficients that were replaced.
        auto sig_gamma = [&] {
            line("");
            line("        Sig2_i        Sig1_i        Sig0_i");
            line(row_of({d.Sig2_i, d.Sig1_i, d.Sig0_i}, 14, 5));
            line("");
            line("      Gamma2_i      Gamma1_i      Gamma0_i");
            line(row_of({d.Gamma2_i, d.Gamma1_i, d.Gamma0_i}, 14, 5));
        };
        if (p.Res == 5) {
            line("");
            line("        Dtt1_i       Dtt2_i     TwoThetaBank      Zero_i");
            line(row_of({d.Dtt1_i, d.Dtt2_i, d.TwoThetaBank, d.Zero_i}, 14, 5));
            sig_gamma();
            // With Npr 7 no table and no decay coefficients are listed, and nothing is zeroed,
            // whatever the table flags say.
            if (p.Npr != 7) {
                if (p.Npr == 13) {
                    line("");
                    line("      Alpha0_i       Beta0_i       Alpha1_i      Kappa_i");
                }
                // The case of both tables must come first: either single test further down would
                // also match it, and would then zero and list only half of the coefficients.
                if (d.Irf_Has_Alpha_Beta_Table && d.Irf_Has_Sigma_Gamma_Table) {
                    // From here on the job holds zeros for these coefficients, leaving the table
                    // as the source of the values. Code that needs the original numbers has to
                    // read them before this call.
                    d.Sig2_i = d.Sig1_i = d.Sig0_i = d.Gamma2_i = d.Gamma1_i = d.Gamma0_i = 0.0f;
                    d.Alpha0_i = d.Beta0_i = d.Alpha1_i = d.Beta1_i = 0.0f;
                    line("");
                    line("      Variation of sigma, gamma, alpha, beta and shift parameters with d-spacing:");
                    line("          d-spacing           Sigma          Gamma           Alpha           Beta       Shift(us)");
                    // The Shift column is printed without a look at Irf_Has_Shift_Table, while
                    // Irf_Reflection_Tables applies the shift only when that flag is set.
                    for (std::size_t i = 0; i < static_cast<std::size_t>(rows); ++i)
                        line(f(t.X[i], 19, 5) + "  " + f(t.Gauss[i], 14, 6) + "  " + f(t.Lorentz[i], 14, 6) + "  " +
                             f(t.Alpha[i], 14, 6) + "  " + f(t.Beta[i], 14, 6) + "  " + f(t.Shift[i], 14, 6));
                    line(" ");
                    line("  The instrumental coefficients: sig_i,gamma_i, alpha_i and beta_i have been put to zero! ");
                    line("  The calculation of the instrumental parameters are done by interpolating the above  values "
                         "for each reflection");
                } else if (d.Irf_Has_Alpha_Beta_Table) {
                    // Only the decay coefficients go to zero. Sigma and gamma have no table here,
                    // so their coefficients, already listed above, stay in force.
                    d.Alpha0_i = d.Beta0_i = d.Alpha1_i = d.Beta1_i = 0.0f;
                    line("");
                    line("      Variation of alpha and beta decay parameters with d-spacing:");
                    line("          d-spacing          Alpha            Beta");
                    for (std::size_t i = 0; i < static_cast<std::size_t>(rows); ++i)
                        line(f(t.X[i], 19, 5) + "  " + f(t.Alpha[i], 14, 6) + "  " + f(t.Beta[i], 14, 6));
                    line(" ");
                    line("  The instrumental coefficients: Alfa0_i, Beta0_i, Alfa1_i & Beta1_i have been put to zero! ");
                    line("  The calculation of the instrumental Alpha and Beta are done by interpolating the above  "
                         "values for each reflection");
                } else if (d.Irf_Has_Sigma_Gamma_Table) {
                    // The mirror case: the sigma and gamma coefficients go to zero, and the alpha
                    // and beta coefficients keep their values.
                    d.Sig2_i = d.Sig1_i = d.Sig0_i = d.Gamma2_i = d.Gamma1_i = d.Gamma0_i = 0.0f;
                    line("");
                    line("      Variation of Sigma and Gamma FWHM parameters with d-spacing:");
                    line("          d-spacing          Sigma            Gamma");
                    for (std::size_t i = 0; i < static_cast<std::size_t>(rows); ++i)
                        line(f(t.X[i], 19, 5) + "  " + f(t.Gauss[i], 14, 6) + "  " + f(t.Lorentz[i], 14, 6));
                    line(" ");
                    line("  The instrumental coefficients: sig_i and gamma_i have been put to zero! ");
                    line("  The calculation of the instrumental Sigma and Gamma are done by interpolating the above  "
                         "values for each reflection");
                } else {
                    // Without a table the coefficients remain the source of the values, so they
                    // are listed and left unchanged.
                    line("");
                    line("      Alpha0_i       Beta0_i       Alpha1_i      Beta1_i");
                    line(row_of({d.Alpha0_i, d.Beta0_i, d.Alpha1_i, d.Beta1_i}, 14, 5));
                    line("");
                }
            }
        } else if (p.Res == 6) {
            line("");
            line("        Dtt1_i  TwoThetaBank");
            line(row_of({d.Dtt1_i, d.TwoThetaBank}, 14, 5));
            line("");
            // Res 6 has a second set of coefficients, marked by a t in the name, listed beside the
            // plain ones. The table flags are not consulted in this branch and nothing is zeroed.
            line("       Dtt1t_i       Dtt2t_i      xcross_i      wcross_i");
            line(row_of({d.Dtt1t_i, d.Dtt2t_i, d.xcross_i, d.wcross_i}, 14, 5));
            sig_gamma();
            line("");
            line("      Alpha0_i       Beta0_i       Alpha1_i      Beta1_i");
            line(row_of({d.Alpha0_i, d.Beta0_i, d.Alpha1_i, d.Beta1_i}, 14, 5));
            line("");
            line("");
            line("     Alpha0t_i      Beta0t_i     Alpha1t_i      Beta1t_i");
            line(row_of({d.Alpha0t_i, d.Beta0t_i, d.Alpha1t_i, d.Beta1t_i}, 14, 5));
            line("");
        }
        // Applies to any Res that reaches the Uni 1 branch, also one other than 5 and 6, for which
        // this is the only addition to the header lines. The flag belongs to the resolution data,
        // but the limits come from the pattern's control data.
        if (d.Irf_Has_Range) {
            line("");
            line("  => Time of flight limited to the range: [" + f(p.Range_Min, 12, 2) + " , " + f(p.Range_Max, 12, 2) +
                 "] microseconds");
        }
    } else {
        // The energy lines are an addition for Uni 2. The coefficient rows after them are printed
        // for each pattern that gets this far.
        if (p.Uni == 2) {
            line(" => The resolution function is for Energy Dispersive mode");
            line(" =>    Zero-inst: " + f(d.Zero_i, 10, 5) + " |");
            line(" =>    StE1-inst: " + f(d.Dtt1_i, 10, 5) + "  > En = Zero-inst + StE1_inst * S + StE2_inst * S^2");
            line(" =>    StE2-inst: " + f(d.Dtt2_i, 10, 5) + " |");
            line("    The U,V,W parameters correspond to HG^2 = U * En^2 + V * En + W");
            line("    The X,Y,Z parameters correspond to HL = X * En + Y  (Z is not used)");
            if (p.Npr == 7) line("    Strains affect U and Sizes affect W in energy space");
        }
        wavelength_block();
    }
    // One record per collected line; an empty string becomes a blank line of the listing.
    for (const std::string& l : out) core::unit_write_record(Listing_Unit, l);
}

}  // namespace kestrel::engine
