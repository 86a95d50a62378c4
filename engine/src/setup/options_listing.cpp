// SPDX-License-Identifier: GPL-3.0-or-later
// The run set-up's options and refinement controls: the linear restraints,
// the input and output options of every pattern, the cycles and relaxation
// factors, the background points and excluded regions, the scattering
// entries and the number of refined parameters.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/engine/constraints/codes.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/setup/setup_listing.hpp"
#include "kestrel/tables/xray_form.hpp"
#include "setup_output.hpp"

namespace kestrel::engine {
namespace {

using namespace setup_out;

// Writes the option sections of the set-up listing, with some lines also going to the summary, and
// settles part of the state on the way. Several writers change what they print: the merged-list
// flag, the number of cycles, background codes inside excluded regions, and scattering names,
// values and tables. They are therefore part of the set-up and cannot be left out just to shorten
// the output. Counts from the control data are bounded before they index an array, and pattern
// numbers are 0-based inside but printed from 1.
bool is_profile(const Pattern_Control& c) { return c.Int == 0; }

// The background of the pattern is given by points whose positions the
// control file lists.
bool background_by_points(const Pattern_Control& c) { return c.Nba >= 2 && (c.Nba_Sign >= 0 || c.Nba >= 6); }

// Changes the letters A to Z and nothing else, so the result does not depend on the locale.
std::string lower_text(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

}  // namespace

void Write_Linear_Restraints(const Engine_Job& job) {
    const Run_Control& run = job.state.r.run;
    if (run.NLI <= 0) return;
    listing_f("(/,A,/)", " ==>  GLOBAL LINEAR RESTRAINTS");
    listing_f("(A,I2,A)", " =>  A set of ", run.NLI, " linear restraints have been provided:");
    const auto& rs = job.state.kept.restraints;
    // The declared number may exceed the restraints actually stored; the smaller of the two bounds
    // the loop, though the line above prints the declared one.
    const std::size_t count = std::min(static_cast<std::size_t>(run.NLI), rs.size());
    for (std::size_t r = 0; r < count; ++r) {
        const Linear_Restraint& lr = rs[r];
        // Ten is both the bound on the terms read here and the repeat count in the format below.
        const int n = std::clamp(lr.Restraint_Terms, 0, 10);
        listing_f("(A,A,A,I3,A)", "    Restraint named: ", lr.Restraint_Id, " with ", n, " coefficients");
        std::vector<core::Fmt_Value> v;
        // Every term adds four values, coefficient, text, parameter number and closing text, in
        // the order of the format's repeated group.
        for (int k = 0; k < n; ++k) {
            v.emplace_back(static_cast<double>(lr.Restraint_Coeff[static_cast<std::size_t>(k)]));
            v.emplace_back(std::string_view(" * Par("));
            v.emplace_back(static_cast<long long>(lr.Restraint_Param[static_cast<std::size_t>(k)]));
            v.emplace_back(std::string_view(") +"));
        }
        std::vector<std::string> built;
        if (n > 0) core::format_write(core::Format("(10(F8.4,A,I3,A))"), v, built);
        // A term takes 8 + 7 + 3 + 3 = 21 characters, so ten terms fill 210 of the 256 columns and
        // leave room for the arrow. Without terms the text is blank.
        std::string text = padded(built.empty() ? std::string() : built.front(), 256);
        const std::size_t last = core::len_trim(text);
        if (last > 0) {
            // The last term also ends in a plus sign, which has nothing to join. It is overwritten
            // by a minus and the next column by a greater-than sign, so that "Par( 12) +" becomes
            // "Par( 12) ->", pointing at the restraint's value. A blank text has no such sign and
            // is left alone.
            text[last - 1] = '-';
            if (last < text.size()) text[last] = '>';
        }
        listing_f("(A,F10.5,A,F10.5)", core::trim_right(text), lr.Restraint_Value, "+/-", lr.Restraint_Sigma);
    }
}

// Write_Io_Options does not write this heading itself; it has to be called after this function for
// its lines to stand below it.
void Write_Options_Heading() { listing(" ==> INPUT/OUTPUT OPTIONS:"); }

// Goes over the patterns in separate passes, so the output flags of all of them come before the
// data formats. The job is not const: Ls3 and the number of cycles may be changed here, and the
// changed values are the ones that stay in the state.
void Write_Io_Options(Engine_Job& job) {
    Engine_State& st = job.state;
    Run_Control& run = st.r.run;
    const int n = job.Pattern_Count();
    // Takes a 0-based pattern index and returns a reference into the state, so a write through it
    // lasts.
    auto pat = [&](int p) -> Pattern_Control& { return st.r.pattern[static_cast<std::size_t>(p)]; };

    if (run.Cry == 0) {
        for (int p = 0; p < n; ++p) {
            const Pattern_Control& c = pat(p);
            if (!is_profile(c)) continue;
            if (c.Ipr != 0) listing(" => Output Obs and Calc intensities on last cycle");
            if (c.Ppl == 1) listing(" => Generate line printer plot");
            if (c.Ppl == 2) listing(" => Generate bacground file *.bac");
            if (c.Ppl == 3) listing(" => Difference curve in file *.bac ");
            if (c.Prf != 0) listing(" => Generate file *.PRF for plot");
            if (c.Ioc != 0) listing(" => Output Integrated Intensities");
            if (c.Ls1 != 0) listing(" => Print reflection list");
        }
    }
    // A correlation needs at least two refined parameters.
    if (run.Mat != 0 && run.Refined_Parameter_Count > 1) listing(" => Output Correlation Matrix");
    if (run.Pcr != 0) listing(" => Generate new input file *.PCR");

    if (run.Cry == 0) {
        for (int p = 0; p < n; ++p) {
            Pattern_Control& c = pat(p);
            if (!is_profile(c)) continue;
            // Stays null for an Ins that the switch does not know. That is reported in the summary
            // alone and does not stop the run: the remaining options of the pattern are still
            // written.
            const char* text = nullptr;
            switch (c.Ins) {
            case 0: text = " => Data supplied in free format for pattern:"; break;
            case 1: text = " => Data in K7R,K8H (NFX) format for pattern:"; break;
            case 2: text = " => Data in K5M(NFX) format, Step=0.2 in 2theta for pattern:"; break;
            case 3: text = " => Data in K5M,K4T format for pattern:"; break;
            case 4:
            case -4: text = " => Data in BNBL(Synchrotron) format for pattern:"; break;
            case 5: text = " => Data in GENERAL FORMAT for TWO AXIS instrument for pattern:"; break;
            case 6: text = " => Data in K7R,K8H format as prepared by K7R(K8H)SUM for pattern:"; break;
            case 7: text = " => Data in L6,K4TL format for pattern:"; break;
            case 8: text = " => Data in DMC format at Wurenlingen for pattern:"; break;
            case 9: text = " => UXD data from Socabim Eva-2 Software for pattern:"; break;
            case 10: text = " => X-Y type of data: 2theta/TOF/E(Kev) Intens sigma for pattern:"; break;
            case 11:
            case -11: text = " => Variable time data collection (format as LHPM) for pattern:"; break;
            case 12: text = " => Data read from GSAS file for pattern:"; break;
            default: break;
            }
            if (text != nullptr) both_f("(/,A,I3)", text, p + 1);
            else summary_f("(A,I3)", " => Invalid instr parameter for pattern:", p + 1);
            // With a single phase there are no lists to merge. The flag is cleared in the state,
            // before the test that would announce the merged list.
            if (run.Nph == 1) c.Ls3 = 0;
            if (c.Ls3 != 0) listing(" => Print merged reflection list");
            if (c.Ls2 == 1) listing(" => Print corrected data");
            if (std::abs(c.Ls2) == 4) listing(" => Plot pattern at each cycle");
            if (c.Ana == 1) summary(" => Analysis of refinement at the end");
            // Wavelengths, monochromator, asymmetry limit and absorption geometry are written for
            // Uni of 0 or below; for other patterns the number of the absorption correction is all
            // that is given.
            if (c.Uni <= 0) {
                both_f("(A,2F8.5)", " => Wavelengths: ", c.Lambda1, c.Lambda2);
                listing_f("(A,F8.4)", " => Alpha2/Alpha1 ratio: ", c.Lambda_Weight[1]);
                if (c.Ratio_Negative == 1) listing(" => Different U,V,W parameters for Lambda(2) will be read");
                // The polarization is added for Ins 4 but not for -4, although both share one
                // format text above.
                if (c.Ins == 4)
                    both_f("(A,F8.4,/,A,F8.4)", " => Cos(Monochromator angle)= ", c.Cthm, " => Polarization= ",
                           c.Rpolarz);
                else
                    both_f("(A,F8.4)", " => Cos(Monochromator angle)= ", c.Cthm);
                listing_f("(A,F8.3,A)", " => Asymmetry correction for angles lower than ", c.AsyLim, " degrees");
                both_f("(A,2F8.4)", " => Absorption correction (AC), muR-eff = ", c.muR, c.muR2);
                // The geometry is named only when muR is above a small threshold, so a muR of zero
                // gives no such line. An Iabscor other than 1, 2 or 4 gives none either.
                if (c.muR > 1.0e-6f) {
                    if (c.Iabscor == 1) both(" => AC : Transmission geometry (STOE)");
                    if (c.Iabscor == 2) both(" => AC : Cylinder Debye-Scherrer (Hewat formula)");
                    if (c.Iabscor == 4)
                        both(" => AC : Cylinder Debye-Scherrer (N.N Lobanov & L. Alte da Veiga formula)");
                }
            } else {
                both_f("(A,I2)", " => Absorption correction type:", c.Iabscor);
            }
            both_f("(A,F8.2)", " => Base of peaks: 2.0*HW*", c.Wdt);
        }
    }

    // Covers every pattern, not just those with Int 0. One pattern whose Job is other than 0, 1 or
    // 4 in absolute value is enough to set the flag for the whole run.
    bool calculation = false;
    for (int p = 0; p < n; ++p) {
        const int j = std::abs(pat(p).Job);
        if (j != 0 && j != 1 && j != 4) calculation = true;
    }
    // The given number of cycles is replaced in the run control, ahead of the line that prints it.
    // With Job 0 in the first pattern, Job 2 in the second and 20 cycles asked, the run is set to
    // 1 cycle and the listing shows 1.
    if ((run.Cry >= 2 && n >= 1) || calculation) run.NCY = 1;
    listing_f("(/,A,I4)", " => Number of cycles: ", run.NCY);
    // With Cry other than 0 the profile and lattice factors are left out of the listing; their
    // values are not touched.
    if (run.Cry != 0) {
        listing_f("(A,A,F5.2,/,A,F5.2)", " => Relaxation factors ==>", "    for coordinates: ", run.R_at,
                  " => for anisotropic temperature factors: ", run.R_an);
    } else {
        listing_f("(A,A,F5.2,/,A,F5.2,/,A,F5.2,/,A,F5.2)", " => Relaxation factors ==>", "    for coordinates: ",
                  run.R_at, " => for anisotropic temperature factors: ", run.R_an,
                  " => for halfwidth/strain/size parameters: ", run.R_pr,
                  " => for lattice constants and propagation vectors: ", run.R_gl);
    }
    if (std::abs(run.Cry) < 2) listing_f("(A,F6.1)", " => EPS-value for convergence: ", run.Eps);
    for (int p = 0; p < n; ++p) {
        const Pattern_Control& c = pat(p);
        // The low-angle factor is mentioned when the pattern has Int 0, a positive Sent0 and a
        // nonzero Xray_Marker; the Ilo test below narrows this further.
        if (!is_profile(c) || c.Sent0 <= 0.0f || c.Xray_Marker == 0) continue;
        if (c.Ilo == 0 || c.Ilo == 3 || c.Ilo == -1)
            listing_f("(A,F8.2)", " => Low angle scale factor multiplied by sin(theta)/sin(t0), where t0=", c.Sent0);
    }
}

// For each pattern with Int 0, writes the background table first, then fixes the heights that fall
// in excluded regions, then lists the regions. The table thus shows the codes as they stood before
// the fixing, and the lines after it tell which were changed.
void Write_Background_Points_And_Regions(Engine_Job& job) {
    Engine_State& st = job.state;
    if (st.r.run.Cry != 0) return;
    for (int p = 0; p < job.Pattern_Count(); ++p) {
        Pattern_Control& c = st.r.pattern[static_cast<std::size_t>(p)];
        Pattern_Params& g = st.r.pattern_params[static_cast<std::size_t>(p)];
        if (!is_profile(c)) continue;
        // Nba is bounded by the size of the position table, since points indexes the positions as
        // well as the parameters.
        const int points = std::clamp(c.Nba, 0, IBACP);
        if (c.Nba >= 6) {
            std::vector<core::Fmt_Value> v{std::string_view(" => Background ==> "),
                                           std::string_view("    Position   Intensity")};
            // Position, height and code go in together, one printed row per point. Heights and
            // codes start at global slot 13, so point 0 uses slot 13 and point 5 slot 18.
            for (int k = 0; k < points; ++k) {
                const std::size_t s = static_cast<std::size_t>(k);
                v.emplace_back(static_cast<double>(c.Bkg_Position[s]));
                v.emplace_back(static_cast<double>(g.Glb_Value[13 + s]));
                v.emplace_back(static_cast<double>(g.Glb_Code[13 + s]));
            }
            std::vector<std::string> r;
            core::format_write(core::Format("(A,/,A,/,20(3F12.2,/))"), v, r);
            put(Listing_Unit, r);
            listing(" ");
        }
        const int regions = std::clamp(c.Nex, 0, IEXCL);
        // Without regions there is nothing to fix or list, and the codes stay as given.
        if (regions < 1) continue;
        // Only a background given by points has positions to test: the
        // coefficients of the analytic backgrounds share the slots.
        if (c.Bkg_Refined != 0 && background_by_points(c)) {
            // A point covered by two overlapping regions is reported twice; setting its code to
            // zero again changes nothing.
            for (int r = 0; r < regions; ++r) {
                const float lo = c.Excl_Low[static_cast<std::size_t>(r)], hi = c.Excl_High[static_cast<std::size_t>(r)];
                for (int k = 0; k < points; ++k) {
                    const std::size_t s = static_cast<std::size_t>(k);
                    const float x = c.Bkg_Position[s];
                    // Both limits belong to the region: with 10 to 20 excluded, points at 10 and
                    // at 20 are fixed too.
                    if (x < lo || x > hi) continue;
                    // Clearing the code fixes the height while its value stays, so the point still
                    // shapes the background.
                    g.Glb_Code[13 + s] = 0.0f;
                    listing_f("(2(A,F12.2))", " => Background height fixed to", g.Glb_Value[13 + s],
                              " at point (in excluded region): ", x);
                }
            }
        }
        std::vector<core::Fmt_Value> v{std::string_view(" => Excluded regions for Pattern#"),
                                       static_cast<long long>(p + 1), std::string_view("    From     to")};
        for (int r = 0; r < regions; ++r) {
            v.emplace_back(static_cast<double>(c.Excl_Low[static_cast<std::size_t>(r)]));
            v.emplace_back(static_cast<double>(c.Excl_High[static_cast<std::size_t>(r)]));
        }
        std::vector<std::string> out;
        core::format_write(core::Format("(/,A,I3,/,A,/,20(2F12.4,/))"), v, out);
        put(Listing_Unit, out);
    }
}

// A first pass over the entries completes names and coefficient tables, and its sum of types helps
// to choose among three layouts: scattering lengths, tables for interpolation, or coefficients.
// Each layout reads what that pass has left in the state, so the pass has to come first.
void Write_Scattering_Entries(Engine_Job& job) {
    Engine_State& st = job.state;
    for (int p = 0; p < job.Pattern_Count(); ++p) {
        Pattern_Control& c = st.r.pattern[static_cast<std::size_t>(p)];
        if (c.Nsc == 0) continue;
        // The size of Nsc is the number of entries, bounded by the arrays; its sign selects the
        // interpolation layout further down.
        const int n = std::clamp(std::abs(c.Nsc), 0, N_SPE);
        const bool neutron = std::abs(c.Job) == 1 || std::abs(c.Job) == 3;
        int kinds = 0;
        for (int e = 0; e < n; ++e) {
            const std::size_t s = static_cast<std::size_t>(e);
            // Types are added up so that a sum of zero can stand for all entries being of type 0.
            kinds += c.Sfac_Type[s];
            // The lower-case name replaces the stored one, so the listing and later readers of the
            // state see it that way.
            if (!neutron && c.Sfac_Type[s] == 0) c.Sfac_Name[s] = lower_text(c.Sfac_Name[s]);
            if (c.Sfac_Type[s] == 2) {
                // A name that the table does not hold leaves the entry's coefficients as they
                // were, without a message.
                if (const tables::Xray_Form_Entry* f = tables::find_xray_form(core::trim(c.Sfac_Name[s]))) {
                    for (int i = 0; i < 4; ++i) {
                        // Coefficients a and b alternate: rows 0, 2, 4 and 6 take a, rows 1, 3, 5
                        // and 7 take b, and c goes to row 8. The printing loop below follows the
                        // same order.
                        c.Sfac_Table_Y[static_cast<std::size_t>(2 * i)][s] = f->a[i];
                        c.Sfac_Table_Y[static_cast<std::size_t>(2 * i + 1)][s] = f->b[i];
                    }
                    c.Sfac_Table_Y[8][s] = f->c;
                }
            }
        }
        // Reads the name when called, after the pass above, and so gives the lower-case form where
        // one was stored.
        auto symbol = [&](int e) { return padded(c.Sfac_Name[static_cast<std::size_t>(e)], 4); };
        // A single entry with a nonzero type makes the sum differ from zero and sends the whole
        // pattern to the scattering factors below.
        if (c.Job != 0 && c.Job != 2 && std::abs(c.Job) != 4 && kinds == 0) {
            listing(" => Scattering lengths (real & imaginary parts) ==>");
            for (int e = 0; e < n; ++e) {
                const std::size_t s = static_cast<std::size_t>(e);
                listing_f("(A,A,1X,2F10.6)", "    For ", symbol(e), c.Sfac_Value1[s], c.Sfac_Value2[s]);
                // These entries are plain lengths, so the nine coefficient rows are cleared and no
                // earlier value is left in them.
                for (int j = 0; j < 9; ++j) c.Sfac_Table_Y[static_cast<std::size_t>(j)][s] = 0.0f;
            }
            continue;
        }
        listing(" => Scattering factors ==>");
        // Here the rows of the table are points of a curve rather than coefficients, which is why
        // this layout must leave the loop before the coefficient printing.
        if (c.Nsc < 0) {
            listing_f("(/,A,/)", "     *(Tables for Linear Interpolation)*");
            for (int e = 0; e < n; ++e) {
                const std::size_t s = static_cast<std::size_t>(e);
                listing_f("(' => For ',A,' Dfp=',F10.6,' Dfpp=',F10.6,/,' =>  R*=1000/d       F(R*)   ',/)", symbol(e),
                          c.Sfac_Value1[s], c.Sfac_Value2[s]);
                // A point count beyond the table is cut to its size; a negative one prints no
                // points.
                const int points = std::clamp(c.Sfac_Point_Count[s], 0, N_FORM);
                for (int k = 0; k < points; ++k)
                    listing_f("(2(4X,F10.5))", c.Sfac_Table_X[static_cast<std::size_t>(k)][s],
                              c.Sfac_Table_Y[static_cast<std::size_t>(k)][s]);
                listing(" ");
            }
            continue;
        }
        if (std::abs(c.Job) == 4) {
            listing(" => Electron diffraction, scattering factors calculated using the Mott formula fe=(Z-fx(s))/s^2");
            listing("    The coefficients below correspond to the calculation of fx(s)= Sum{a(i)exp(-b(i)*s^2)}+c  ");
            // Both values are cleared in the state before the table is built, so an electron
            // pattern prints zeros for Dfp and Dfpp.
            for (int e = 0; e < n; ++e) {
                c.Sfac_Value1[static_cast<std::size_t>(e)] = 0.0f;
                c.Sfac_Value2[static_cast<std::size_t>(e)] = 0.0f;
            }
        }
        // The values below take views into these strings. All names are therefore stored before
        // the first view is made: a later push_back could move the strings and leave the views
        // dangling.
        std::vector<std::string> names;
        for (int e = 0; e < n; ++e) names.push_back(symbol(e));
        std::vector<core::Fmt_Value> v;
        for (int e = 0; e < n; ++e) {
            const std::size_t s = static_cast<std::size_t>(e);
            v.emplace_back(std::string_view(names[s]));
            v.emplace_back(static_cast<double>(c.Sfac_Value1[s]));
            v.emplace_back(static_cast<double>(c.Sfac_Value2[s]));
            // Completes the twelve values of an entry: name, Dfp, Dfpp and nine coefficients, as
            // the format names them. Three entries give 36 values.
            for (int j = 0; j < 9; ++j) v.emplace_back(static_cast<double>(c.Sfac_Table_Y[static_cast<std::size_t>(j)][s]));
        }
        std::vector<std::string> out;
        core::format_write(core::Format("(' -> For ',A,' Dfp=',F10.6,' Dfpp=',F10.6,/,'    Coefficients: ',9F10.6)"),
                           v, out);
        put(Listing_Unit, out);
    }
}

// The number shown comes from Fitted_Parameter_Count, not from the Refined_Parameter_Count that
// Write_Io_Options tests for the correlation matrix.
void Write_Refined_Parameter_Count(Engine_Job& job) {
    // The number the cycles fit: the scales of profile-matching phases are
    // fixed later in the set-up, and their numbers are not fitted.
    listing_f("(A,I5)", " => Number of Least-Squares parameters varied: ", Fitted_Parameter_Count(job));
}

}  // namespace kestrel::engine
