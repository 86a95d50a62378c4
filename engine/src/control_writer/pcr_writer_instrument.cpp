// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's instrument lines of each pattern: the wavelength
// line of a constant-wavelength pattern, the background-position line of a
// time-of-flight or energy pattern, their VARY and FIX lines, and the Laue
// and multiphasic single-crystal block of a pattern whose Uni is 10.
#include <cmath>

#include "kestrel/engine/control_file/data_file_names.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"
#include "kestrel/engine/services/session.hpp"
#include "../control_file/pcr_lines.hpp"

namespace kestrel::engine {
namespace {

using pcr_lines::trimmed;

// Index cast used for the arrays and vectors below. A negative i would turn into a huge size, so
// callers pass 0 or more, and 1-based numbers have 1 taken off first.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Six values of the pattern's global parameters from slot first (1-based).
std::vector<core::Fmt_Value> slots(const std::array<float, NGL>& a, int first, int count) {
    // The number of values is set by count, not fixed at six. Slot s sits at index s - 1, so
    // slots(v, 13, 4) reads indexes 12 to 15. Nothing here checks the range: the caller keeps
    // first + count - 1 within NGL.
    std::vector<core::Fmt_Value> v;
    for (int k = 0; k < count; ++k) v.push_back(Real_Value(a[at(first - 1 + k)]));
    return v;
}

}  // namespace

// Sends each pattern down one path: nothing, the Laue block, the short line for Uni 1 and 2, or
// the wavelength line. The tests depend on their order, since each one relies on the earlier ones
// having left the loop with continue. The job is only read.
void Write_Pcr_Instrument_Lines(Engine_Job& job, Pcr_Writer_Context& out) {
    Engine_State& st = job.state;
    const Run_Control& run = st.r.run;
    auto I = [](long long v) { return Int_Value(v); };
    auto R = [](float v) { return Real_Value(v); };
    for (int i = 0; i < st.kept.header.NPATT; ++i) {
        const Pattern_Control& p = st.r.pattern[at(i)];
        const Pattern_Kept& k = st.kept.pattern[at(i)];
        // A pattern with a non-zero Int has no instrument line unless its Uni is 10. Int 1 with
        // Uni 0 is skipped, while Int 1 with Uni 10 goes on to the Laue block.
        if (p.Int != 0 && p.Uni != 10) continue;
        // The reader keeps Ratio and muR as magnitudes with a sign record:
        // the file gets the sign, the state keeps the magnitude, so that a
        // save leaves the job as it was (the control-file editor saves the
        // same job many times).
        const float ratio = p.Ratio_Negative == 1 ? -std::fabs(p.Lambda_Weight[1]) : p.Lambda_Weight[1];
        // In a run with non-zero Cry only the Laue block can appear. This test stands before the
        // Uni tests so that the other patterns of such a run write neither values nor VARY and FIX
        // lines.
        if (run.Cry != 0) {
            if (p.Uni == 10) Write_Pcr_Laue_Block(job, out, i + 1);
            continue;
        }
        // The Laue block writes the pattern's VARY and FIX lines itself, so falling through to the
        // code below would put them in the file twice.
        if (p.Uni == 10) {
            Write_Pcr_Laue_Block(job, out, i + 1);
            continue;
        }
        if (p.Uni == 1 || p.Uni == 2) {
            out.write("(A,I3)", {Text_Value("!  Bkpos        Wdt    Iabscor for Pattern#"), I(i + 1)});
            out.write("(F12.3,F8.2,I6)", {R(p.Bkpos), R(p.Wdt), I(p.Iabscor)});
            // The "!" line comes only with a VARY line. A FIX line without VARY follows the values
            // directly.
            if (k.Vary_Given) {
                out.text("!");
                out.text(trimmed(k.Vary_Text));
            }
            if (k.Fix_Given) out.text(trimmed(k.Fix_Text));
            continue;
        }
        // The wavelength line has no Iabscor column, so the value 4 is carried by the sign of muR:
        // 0.5 goes out as -0.5 when Iabscor is 4 and as held otherwise. Only the local copy
        // changes.
        const float mur = p.Iabscor == 4 ? -std::fabs(p.muR) : p.muR;
        out.write("(A,A,I2)", {Text_Value("! Lambda1  Lambda2    Ratio"),
                               Text_Value("    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt#"),
                               I(i + 1)});
        // Ten values meet ten numeric fields, so a column added here needs a change in the format,
        // the value list and the heading together. The three F8.4 fields take Wdt, Cthm and the
        // signed muR, and ratio is the signed copy made above.
        out.write("(2F9.6,F9.5,F9.3,3F8.4,F8.2,1X,F9.4,F8.4)",
                  {R(p.Lambda1), R(p.Lambda2), R(ratio), R(p.Bkpos), R(p.Wdt), R(p.Cthm), R(mur), R(p.AsyLim),
                   R(p.Rpolarz), R(p.muR2)});
        if (k.Vary_Given) {
            out.text("!");
            out.text(trimmed(k.Vary_Text));
        }
        if (k.Fix_Given) out.text(trimmed(k.Fix_Text));
        out.text("!");
    }
}

// Takes a 1-based pattern number and does not test Uni, which is the caller's part. The order is
// fixed: the information line, the intensity files, VARY and FIX, then the incident spectrum,
// absorption and detector efficiency, each of these three written only for its own model number.
void Write_Pcr_Laue_Block(Engine_Job& job, Pcr_Writer_Context& out, int pattern) {
    const Engine_State& st = job.state;
    const Pattern_Control& p = st.r.pattern[at(pattern - 1)];
    const Pattern_Kept& k = st.kept.pattern[at(pattern - 1)];
    // Values and codes share one slot numbering. In this block slots 1 to 12 belong to the
    // detector efficiency, 13 to 40 to the absorption and those from 41 on to the incident
    // spectrum, so the three corrections never overlap.
    const auto& v = st.r.pattern_params[at(pattern - 1)].Glb_Value;
    const auto& c = st.r.pattern_params[at(pattern - 1)].Glb_Code;
    auto I = [](long long x) { return Int_Value(x); };
    auto R = [](float x) { return Real_Value(x); };

    // The three model numbers choose only the heading: all zero gives the monochromatic wording.
    // The line of values after it has the same layout in both cases.
    if (k.Inc_Spect == 0 && k.Abs_Model == 0 && k.Det_Eff == 0) {
        out.text("!   Information about Monochromatic multiphasic single crystals");
        out.text("! SXtal_Sets  Inc_Spect. Abs_Model  Det_Eff  SinTheta/L(min)   SinTheta/L(max)    Delta(SinT/Lamb)");
    } else {
        out.text("!   Information about Laue patterns");
        out.text("! Laue_Sets   Inc_Spect. Abs_Model  Det_Eff  SinTheta/L(min)   SinTheta/L(max)    Delta(SinT/Lamb)");
    }
    out.write("(4I10,3F17.5)", {I(k.Laue_Sets), I(k.Inc_Spect), I(k.Abs_Model), I(k.Det_Eff), R(p.Thmin), R(p.Thmax),
                                R(k.SinTL_Step)});
    out.text("!   List of Intensity files:");
    // One line goes out for each of the Laue_Sets announced above, even when fewer names are held;
    // an empty string then stands in for the name. This keeps the number of lines equal to the
    // count in the file.
    for (int s = 0; s < k.Laue_Sets; ++s)
        out.text("     " + Name_To_Write(at(s) < k.Intensity_Files.size() ? k.Intensity_Files[at(s)] : std::string(),
                                       engine_session().files.Control_Code));
    if (k.Vary_Given) {
        out.text("!");
        out.text(trimmed(k.Vary_Text));
    }
    // Here the closing "!" belongs to the FIX line, so a VARY line alone is not followed by one.
    if (k.Fix_Given) {
        out.text(trimmed(k.Fix_Text));
        out.text("!");
    }

    // The incident spectrum.
    if (k.Inc_Spect == 1) {
        out.text("!");
        out.text("! Chebychev coefficients for modelling the incident spectrum (up to 60 values) ");
        out.text("! Codes are hidden, for refining use: VARY flux_n (max: VARY flux_60)");
        out.text("!   Lambda_min     Lambda_max    Lambda_norm");
        out.write("(3F15.5)", {R(k.Lambda_min), R(k.Lambda_max), R(k.Lambda_norm)});
        out.text("!");
        // All 60 coefficients are written, whatever their values: row 0 holds slots 41 to 46 and
        // row 9 holds slots 95 to 100. Their codes are not written.
        for (int row = 0; row < 10; ++row) out.write("(6F12.5)", slots(v, 41 + 6 * row, 6));
    } else if (k.Inc_Spect == 2) {
        out.text("! The incident spectrum is fixed and stored in the file below");
        out.text("W_HISTOGRAM  " + Name_To_Write(k.Histogram_File, engine_session().files.Control_Code));
        out.text("!");
    } else if (k.Inc_Spect != 0) {
        // Any other non-zero Inc_Spect is itself the number of points, so 25 gives up to 25 lines.
        // A negative number leaves just the headings, because the loop below does not run.
        out.text("!");
        out.text("! Histogram coefficients for interpolating the incident spectrum ");
        out.text("!    Wavelength         Flux             Code");
        // The wavelengths are held in the background positions; the fluxes
        // from slot 41 on, as far as the slots go.
        const int points = std::min(k.Inc_Spect, std::min(N_BACKGROUND_POSITIONS, NGL - 40));
        // Point n is slot 40 + n: the first is slot 41 at index 40, and the bound NGL - 40 puts
        // the last possible one at slot NGL.
        for (int n = 1; n <= points; ++n)
            out.write("(2F15.5,F15.2)", {R(p.Bkg_Position[at(n - 1)]), R(v[at(40 + n - 1)]), R(c[at(40 + n - 1)])});
    }

    // Absorption.
    if (k.Abs_Model == 1) {
        out.text("!");
        out.text("! Coefficients for modelling the absorption correction");
        out.text("! A, B, C, D coefficients (exponential) and codes");
        // The four exponential coefficients in slots 13 to 16 are followed by their codes. The
        // Chebychev values after them go without codes: slots 17 to 28 for the horizontal variable
        // and 29 to 40 for the vertical one.
        out.write("(4F12.5)", slots(v, 13, 4));
        out.write("(4F12.2)", slots(c, 13, 4));
        out.text("! Absorption Chebychev coefficients for horizontal variable ");
        out.text("! Codes are hidden, for refining use: VARY abs_n (max: VARY abs_12)");
        out.write("(6F12.5)", slots(v, 17, 6));
        out.write("(6F12.5)", slots(v, 23, 6));
        out.text("! Absorption Chebychev coefficients for vertical variable ");
        out.write("(6F12.5)", slots(v, 29, 6));
        out.write("(6F12.5)", slots(v, 35, 6));
        out.text("!");
    } else if (k.Abs_Model == 2) {
        out.text("!");
        out.text("! Absorption Coefficients for pseudo-spherical correction ");
        // This model starts at slot 13 as well, so a pattern holds the coefficients of one
        // absorption model at a time.
        out.write("(6F12.5)", slots(v, 13, 6));
        out.write("(6F12.2)", slots(c, 13, 6));
    }

    // Detector efficiency.
    if (k.Det_Eff == 1) {
        out.text("!");
        out.text("! Detector Efficiency correction coefficients ... (codes hidden, use VARY eff_n)");
        // Job adds only this remark to the file; the twelve values from slots 1 to 12 are written
        // in the same way for every Job.
        if (p.Job == 0 || p.Job == 2) out.text("! The First coefficient is the synchrotron polarisation: rho ");
        out.write("(6F12.5)", slots(v, 1, 6));
        out.write("(6F12.5)", slots(v, 7, 6));
    }
}

}  // namespace kestrel::engine
