// SPDX-License-Identifier: GPL-3.0-or-later
// The reflection files of a pattern, one block per phase: the reflection
// list ".hkl" (layouts by Hkl), the Revavuz file ".fou" (layouts by Fou), the
// ".sav" file of the extracted intensities of profile-matching phases over a
// sequence of jobs, the phase reflection file of a profile-matching phase of
// constant scale, and the time-of-flight resolution table
// "TOF_irf_file.irf" of the patterns refined without a resolution file. The
// headings are written before the phase's reflection pass, the rows as the
// pass decides each reflection; only reflections of the first wavelength
// get rows.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_controller.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/outputs/pattern_files.hpp"
#include "kestrel/engine/outputs/reflection_pass.hpp"
#include "pattern_files_common.hpp"

namespace kestrel::engine {

using namespace pattern_files;
using setup_out::put;
using setup_out::records;

namespace {

bool open_unit(int unit) {
    return core::unit_is_open(unit);
}

// True for Job -1, 0, 1 and 4. For Hkl 1 the same test picks the column titles in
// Write_Reflection_File_Headers and the layout in Write_Reflection_File_Rows, so titles and rows
// stay in step as long as both go through this function.
bool profile_job(const Pattern_Control& pc) {
    return std::abs(pc.Job) < 2 || pc.Job == 4;
}

// The phase name at its declared length (164 characters), so that a field
// narrower than that takes its first characters.
std::string phase_name(const Phase_Control& ph) {
    return setup_out::padded(ph.Phase_Name, 164);
}

std::string symbol_of(const Phase_Control& ph) {
    return std::string(core::trim_right(ph.Space_Group_Symbol));
}

// n and k count from 1 and the tables from 0, hence the subtractions. The reference points into
// the job's state, so it shows later changes of the cell.
const std::array<float, 6>& cell_of(const Engine_Job& job, int n, int k) {
    return job.state.r.phase_pattern[ix(n - 1)][ix(k - 1)].Cell_Parameters;
}

// The propagation vectors of phase k, one line each after their count.
void vector_lines(const Engine_Job& job, int unit, int k, const char* format) {
    const Phase_Control& ph = job.state.r.phase[ix(k - 1)];
    const auto& v = job.state.r.vectors[ix(k - 1)].Value;
    // Nvk may exceed the vectors stored; the smaller number keeps the loop inside the array. A
    // count of zero or below writes no lines.
    const int count = std::min(ph.Nvk, static_cast<int>(v.size()));
    for (int j = 0; j < count; ++j)
        put(unit, records(format, j + 1, v[ix(j)][0], v[ix(j)][1], v[ix(j)][2]));
}

// One of the conditions for rows in the resolution table; a pattern with a nonzero Res or another
// Uni gets none from Write_Reflection_File_Rows.
bool tof_bank_pattern(const Pattern_Control& pc) {
    return pc.Res == 0 && pc.Uni == 1;
}

}  // namespace

// ---- Headings ------------------------------------------------------------------------

void Write_Sav_Header(Engine_Job& job, int n) {
    // A closed unit means that the file was not asked for or could not be used, and the heading is
    // passed over without an error. The other writers of this unit make the same test.
    if (!open_unit(Sav_Unit)) return;
    const auto& st = job.state;
    std::string title = setup_out::padded(st.kept.header.Title, 150);
    // The word is dropped when it fills the first four characters in capitals; what follows is
    // kept as it stands, so "COMM Run 5" becomes " Run 5" with its leading blank.
    if (title.substr(0, 4) == "COMM") title = title.substr(4);
    put(Sav_Unit, title);
    const Pattern_Control& pc = st.r.pattern[ix(n - 1)];
    put(Sav_Unit, records("(2I8,F8.2)", st.r.run.Nph, temperature_flag(pc), pc.Tsample));
}

void Write_Sav_End(Engine_Job&, int /*n*/) {
    // The end mark fills the four columns where the rows carry H, so a program reading row by row
    // meets -100 in place of an index.
    if (open_unit(Sav_Unit)) put(Sav_Unit, records("(I4)", -100));
}

void Write_Phase_Hkl_Header(Engine_Job& job, int n, int k) {
    constexpr int unit = Hkl_Phase_Unit;
    if (!open_unit(unit)) return;
    const auto& st = job.state;
    const Pattern_Control& pc = st.r.pattern[ix(n - 1)];
    const Phase_Control& ph = st.r.phase[ix(k - 1)];
    const auto& c = cell_of(job, n, k);
    put(unit, records("(2(A,I3),1X,A20,A,F9.6,A,6F10.4)", " Pattern#", n, " Phase No: ", k,
                      phase_name(ph), " Lambda: ", pc.Lambda1, " CELL: ", c[0], c[1], c[2], c[3],
                      c[4], c[5]));
    // The count is the phase's stored total, while the row writer leaves out reflections whose
    // Wave is not 1. The number of lines that follow can therefore be smaller, which the text at
    // the end of this line tells the reader.
    put(unit,
        records("(2I8,F8.2,3A)", st.r.reflections.Phase_Reflection_Count[ix(n - 1)][ix(k - 1)],
                temperature_flag(pc), pc.Tsample, "  SPGr: ", symbol_of(ph),
                "  <-- The number of effective reflections may be lower"));
    // With vectors the rows of this file have a fourth integer, the vector number, after H, K and
    // L. This list is what that number refers to.
    if (ph.Nvk != 0) {
        put(unit, records("(A,I3)", " Number of propagation vectors:", ph.Nvk));
        vector_lines(job, unit, k, "(I3,2X,3F10.5)");
    }
}

void Write_Reflection_File_Headers(Engine_Job& job, int n, int k) {
    const auto& st = job.state;
    const Pattern_Control& pc = st.r.pattern[ix(n - 1)];
    const Phase_Control& ph = st.r.phase[ix(k - 1)];
    // Fou 7 gets its rows in the layout of Fou 2 but no heading line. This part stands before the
    // ".hkl" tests because those return from the function, and the ".fou" heading does not depend
    // on them.
    if (pc.Fou != 0 && pc.Fou != 7 && open_unit(Fourier_Unit))
        put(Fourier_Unit, records("(A,I3,1X,A30)", " Phase no.: ", k, phase_name(ph)));
    // Hkl 10 opens no file of this pattern: nothing is written on unit 10.
    if (pc.Hkl == 0 || pc.Hkl == 10 || !open_unit(Hkl_Out_Unit)) return;
    constexpr int unit = Hkl_Out_Unit;
    // Hkl -2 has a single title line; returning here leaves out the phase and cell lines that the
    // other layouts get.
    if (pc.Hkl == -2) {
        put(unit, ">  h   k   l          Fwhm         F2 ");
        return;
    }
    const auto& c = cell_of(job, n, k);
    put(unit, records("(A,I3,1X,A15,1X,I6,A,I8,F8.2,A)", ">Phase no.: ", k, phase_name(ph),
                      st.r.reflections.Phase_Reflection_Count[ix(n - 1)][ix(k - 1)],
                      " reflections, N&T: ", temperature_flag(pc), pc.Tsample,
                      "    (The # of eff. reflections may be lower)"));
    // The symbol is joined to its label before formatting, so the text takes just the width it
    // needs and the cell follows directly, whatever the symbol's length.
    put(unit, records("(A,6F12.5)", "!  SPGR: " + symbol_of(ph) + ";  CELL: ", c[0], c[1], c[2],
                      c[3], c[4], c[5]));
    const bool vectors = ph.Nvk != 0;
    // The titles belong to the row layouts under the same Hkl values in
    // Write_Reflection_File_Rows; a column changed in one place has to be changed in the other.
    // Values without a case here keep just the two lines above.
    switch (pc.Hkl) {
        case 1:
            put(unit,
                profile_job(pc)
                    ? " Code h   k   l  Mult     D(A)      2T         HW       Iobs    Icalc   "
                      "io-ic"
                    : "   h   k   l Mult    Intensity    S.Factor      2T         D(A)    Q(A-1 )");
            break;
        case 2:
            put(unit, "   h   k   l    Mult  sinT/lamb    2T       Fwhm         F2      sf2");
            break;
        case 3:
        case -3:
            put(unit,
                "   h   k   l    Mult    Freal       Fimag        2T            Intensity  Code");
            break;
        case 4:
            put(unit, vectors ? "(4i4,2f12.4,i4,3f8.0)" : "(3i4,2f12.4,i4,3f8.4)");
            put(unit, records("(F8.4,A)", pc.Lambda1, "   0   0"));
            // The vectors go between the wavelength line and the rows, since the rows then give a
            // vector number that has to be looked up here.
            if (vectors) {
                put(unit, records("(I4)", ph.Nvk));
                vector_lines(job, unit, k, "(I3,3F10.5)");
            }
            break;
        case 5:
            if (vectors) {
                put(unit,
                    "   h   k   l ivk Mult     S.Factor        2T             D(A)        Q(A-1)   "
                    "      F^2");
                put(unit, records("(A,I3)", " Number of propagation vectors:", ph.Nvk));
                vector_lines(job, unit, k, "(I3,2X,3F10.5)");
            } else {
                put(unit, records("(A,F15.4)",
                                  "   h   k   l  Mult     S.Factor        2T             D(A)      "
                                  "  Q(A-1)         F^2    ATZ:",
                                  ph.ATZ));
            }
            break;
        default:
            break;
    }
}

// ---- Rows ----------------------------------------------------------------------------

void Write_Reflection_File_Rows(Engine_Job& job, int n, int k, const Final_Reflection& r) {
    // This comes before all other work, so a reflection passed over here also leaves the row count
    // and last d of the resolution table untouched.
    if (r.Wave != 1) return;
    const auto& st = job.state;
    const auto& a = job.arrays;
    const Pattern_Control& pc = st.r.pattern[ix(n - 1)];
    const Phase_Control& ph = st.r.phase[ix(k - 1)];
    // Pattern and slot count from 1 in the arguments and from 0 in the arrays; n0 and s0 are the
    // forms used for the look-ups below.
    const int n0 = n - 1, s0 = r.Slot - 1;
    auto at = [&](const Engine_Array<float>& v) {
        // An array the job did not allocate reads as 0, so the row is still written, with zeros in
        // those columns.
        return v.allocated ? Reflection_At(v, s0, n0) : 0.0f;
    };
    const float FF = at(a.FF), corr = at(a.CORR);
    const float M = REFS_at(a.REFS, s0, Refs_Intensity, n0);
    const float d = REFS_at(a.REFS, s0, Refs_D, n0), Hw = REFS_at(a.REFS, s0, Refs_Fwhm, n0);
    const float S = Phase_Param(st, n0, k - 1, phase_slot::Scale);
    const float A = at(a.ASFA), B = at(a.BSFA), phi = at(a.FHASEN);
    // The code is printed in the rows of Hkl 3 and -3, and further down it selects the parameter
    // for a special reflection's shift. Without the array it is 0, which selects none.
    const int icod = a.ICOD.allocated ? Reflection_At(a.ICOD, s0, n0) : 0;
    // x0: the nominal position (the observed one, P, only in the shift of
    // the resolution table).
    const float x0 = REFS_at(a.REFS, s0, Refs_Position, n0);
    // Q is 2 pi / d and s is sin(theta)/lambda, which by Bragg's law equals 1 / (2d). For d = 2
    // they are 3.14159 and 0.25. A d of zero would make both infinite.
    const float Q = 6.2831853f / d, s = 0.5f / d;
    const float dI = r.Iobs - r.Icalc;
    const float msc = M * S * corr;
    // Dividing by multiplicity, scale and correction takes the deviation from intensity to F2:
    // with M = 8, S = 0.5 and corr = 2 the divisor is 8, and a Sigma_I of 4 gives 0.5. A zero
    // product, as when CORR is not allocated, gives 0 instead of a division by zero.
    const float sig_f2_of_i = msc != 0.0f ? r.Sigma_I / msc : 0.0f;
    const int jbt = ph.Jbt, ajbt = std::abs(jbt);
    const bool vectors = ph.Nvk != 0;

    // ".fou".
    if (pc.Fou != 0 && open_unit(Fourier_Unit)) {
        float Fc = 0.0f, Fp = 0.0f, sp = 0.0f;
        // For Jbt of size 2 or 3 the amplitude comes from FF and not from A and B, so the two
        // amplitudes are equal and sp stays 0.
        if (ajbt == 2 || ajbt == 3) {
            Fc = std::sqrt(std::fabs(FF / r.dH));
            Fp = Fc;
        } else {
            // Here the amplitude is the length of the vector (A, B), and dH divides the second
            // one: A = 3, B = 4 and dH = 2 give Fc = 5 and Fp = 2.5.
            Fc = std::sqrt(A * A + B * B);
            Fp = Fc / r.dH;
            sp = r.Sigma_F2 * Fc;
        }
        // A reflection of almost no amplitude would otherwise be listed with a deviation near
        // zero, as if it were known very precisely. Where sp was left at 0 above, Fp alone
        // decides.
        if (sp < 0.01f && Fp < 0.01f) sp = 1.0f;
        constexpr int u = Fourier_Unit;
        // The sign matters for 1, 2 and 6: 1 and 2 print the F values brought in by r, -1 and -2
        // those worked out above, while 6 prints Fp split by its phase and -6 prints A and B. For
        // 3 and 4 both signs give the same row.
        switch (pc.Fou) {
            case 1:
                put(u, records("(3I5,4F10.4)", r.H, r.K, r.L, r.Fcalc, phi, r.Fobs, r.Sigma_F));
                break;
            case -1:
                put(u, records("(3I5,4F10.4)", r.H, r.K, r.L, Fc, phi, Fp, sp));
                break;
            case 2:
            case 7:
                put(u, records("(3I4,2F8.2)", r.H, r.K, r.L, r.Fobs, r.Sigma_F));
                break;
            case -2:
                put(u, records("(3I4,2F8.2)", r.H, r.K, r.L, Fp, sp));
                break;
            case 3:
            case -3:
                put(u, records("(3I4,3F12.4,F8.5)", r.H, r.K, r.L, A, B, Fp, s));
                break;
            case 4:
            case -4:
                // phi is held in radians and turned into degrees for this layout, so 1.5708 is
                // printed as 90. The rows of Fou 1 and -1 print it unconverted.
                put(u, records("(3I4,3F12.4)", r.H, r.K, r.L, Fp, Fc, phi * 57.29578f));
                break;
            case 6:
                put(u, records("(3I4,3F12.4)", r.H, r.K, r.L, Fp * std::cos(phi),
                               Fp * std::sin(phi), sp));
                break;
            case -6:
                put(u, records("(3I4,3F12.4)", r.H, r.K, r.L, A, B, sp));
                break;
            default:
                break;
        }
    }

    // ".hkl".
    if (pc.Hkl != 0 && pc.Hkl != 10 && open_unit(Hkl_Out_Unit)) {
        constexpr int u = Hkl_Out_Unit;
        switch (pc.Hkl) {
            case 1:
                if (!profile_job(pc)) {
                    put(u, records("(3I4,I5,F13.2,F12.4,F12.4,2F10.6)", r.H, r.K, r.L, r.Mult,
                                   r.Icalc, std::sqrt(std::fabs(FF)), x0, d, Q));
                } else if (vectors) {
                    // The first column is the vector number here, and H1, H2, H3 are printed with
                    // decimals. Both formats give Hw ten columns; Uni 1 uses three decimals and
                    // other units six, so the columns keep their places.
                    put(u, records(pc.Uni == 1 ? "(I3,3F8.4,I8,F9.5,2F10.3,2F9.2)"
                                               : "(I3,3F8.4,I8,F9.5,F10.3,F10.6,2F9.2)",
                                   r.Vector, r.H1, r.H2, r.H3, r.Mult, d, x0, Hw, r.Iobs, r.Icalc));
                } else {
                    // Wave fills the code column and is 1 in all these rows, since other
                    // reflections have returned already.
                    put(u, records(pc.Uni == 1 ? "(I3,3I4,I6,F10.6,2F10.3,3F9.1)"
                                               : "(I3,3I4,I6,F10.6,F10.3,F10.6,3F9.1)",
                                   r.Wave, r.H, r.K, r.L, r.Mult, d, x0, Hw, r.Iobs, r.Icalc, dI));
                }
                break;
            case 2:
                put(u, records("(3I4,I8,F10.5,F10.4,F10.5,F10.3,F10.4)", r.H, r.K, r.L, r.Mult, s,
                               x0, Hw, FF, sig_f2_of_i));
                break;
            case -2:
                put(u, records("(3I4,F15.6,F15.4)", r.H, r.K, r.L, Hw, FF));
                break;
            case 3:
            case -3:
                put(u, records("(3I4,I8,3F12.4,F16.4,I5)", r.H, r.K, r.L, r.Mult, A, B, x0, r.Icalc,
                               icod));
                break;
            case 4:
                if (vectors)
                    put(u, records("(4I4,2F14.4,A)", r.H, r.K, r.L, r.Vector, FF, sig_f2_of_i,
                                   "   1"));
                else
                    put(u, records("(3I4,2F14.4,A)", r.H, r.K, r.L, FF, sig_f2_of_i, "   1"));
                break;
            // The absolute value lets a negative FF through the square root: 9 and -9 both give 3
            // in the S.Factor column, and the last column, FF itself, still shows the sign.
            case 5:
                if (vectors)
                    put(u, records("(4I4,I5,F14.5,F14.4,2F14.5,F14.5)", r.H, r.K, r.L, r.Vector,
                                   r.Mult, std::sqrt(std::fabs(FF)), x0, d, Q, FF));
                else
                    put(u, records("(3I4,I5,F14.5,F14.4,2F14.6,F14.5)", r.H, r.K, r.L, r.Mult,
                                   std::sqrt(std::fabs(FF)), x0, d, Q, FF));
                break;
            default:
                break;
        }
    }

    // The phase reflection file of a profile-matching phase of constant scale.
    if (ajbt == 2 && open_unit(Hkl_Phase_Unit)) {
        float I = 0.0f, sI = 0.0f;
        // Jbt 2 lists intensities with their deviation; the other value that gets here, -2, lists
        // amplitudes, the root of FF / dH, with the deviation of F.
        if (jbt == 2) {
            I = std::max(std::fabs(S * M * FF * corr) / r.dH, 1.0e-6f);
            sI = r.Sigma_I;
        } else {
            I = std::sqrt(std::fabs(FF / r.dH));
            sI = r.Sigma_F;
        }
        // The file prints three decimals, and 0.001 is the smallest value they can show. With
        // these lower limits neither the quantity nor its deviation is printed as zero.
        I = std::max(I, 0.001f);
        sI = std::max(sI, 0.002f);
        if (vectors)
            put(Hkl_Phase_Unit, records("(4I4,I5,2F15.3,2(1X,F12.4))", r.H, r.K, r.L, r.Vector,
                                        r.Mult, I, sI, x0, Hw));
        else
            put(Hkl_Phase_Unit,
                records("(3I4,I5,2F15.3,2(1X,F12.4))", r.H, r.K, r.L, r.Mult, I, sI, x0, Hw));
    }

    // ".sav": profile-matching phases, positions inside the plot range.
    if (st.r.run.Rpa == 2 && ajbt == 2 && open_unit(Sav_Unit)) {
        const float lo = st.r.run.Plot_Low[ix(n0)], hi = st.r.run.Plot_High[ix(n0)];
        // Both limits belong to the range, and the test uses the nominal position that is also
        // printed in the row.
        if (lo <= x0 && x0 <= hi)
            put(Sav_Unit, records("(4I4,F14.3,F12.4,F12.6)", r.H, r.K, r.L, r.Mult,
                                  std::max(r.Iobs, 0.001f), x0, d));
    }

    // The resolution table: one row per d more than 0.001 beyond the last.
    Tof_Irf_Bank& bank = job.state.r.final_outputs.Irf_Bank;
    const int npr = st.r.phase_pattern[ix(n0)][ix(k - 1)].Npr;
    // Rows need an open bank of this same pattern: Write_Tof_Irf_Bank_Header sets bank.Pattern to
    // n, and the title and bank end set it to 0, which no pattern number equals. The d test needs
    // rising d: after 1.2000, a d of 1.2005 is passed over and 1.2020 is written. Last_D is not
    // set back between phases, so a later phase adds just the points beyond those already there.
    if (bank.Unit > 0 && bank.Pattern == n && tof_bank_pattern(pc) && pc.Ioc != 0 &&
        open_unit(bank.Unit) && (npr == 7 || npr == 9 || npr == 10 || npr == 13) && !vectors &&
        ajbt != 10 && d > bank.Last_D + 0.001f) {
        // For this profile the shift is the distance of the observed position from the straight
        // line Dtt1 * d: a position of 10050 with Dtt1 = 5000 and d = 2 gives 50. The other
        // profiles start from 0.
        float shift = npr == Npr_Tof_Crossover
                          ? r.Position - Pattern_Param(st, n0, pattern_slot::Dtt1) * d
                          : 0.0f;
        // The lowest bit of the stored value marks a special reflection; the other bits are
        // ignored here.
        const bool special = a.SPEC_REF.allocated && (Reflection_At(a.SPEC_REF, s0, n0) & 1) != 0;
        // The special reflection's own shift: the third of the five
        // parameters its code selects.
        if (special && icod >= 1 && icod + 2 <= MPAR) shift += Phase_Param(st, n0, k - 1, icod + 2);
        put(bank.Unit, records("(F12.5,5F14.5)", d, at(a.HALFG), at(a.HALFL),
                               REFS_at(a.REFS, s0, Refs_Alpha, n0),
                               REFS_at(a.REFS, s0, Refs_Beta, n0), shift));
        // Counted after the row is written, so that Write_Tof_Irf_Bank_End can print the number of
        // points in the table.
        ++bank.Rows;
        bank.Last_D = d;
    }
}

// ---- The time-of-flight resolution table ----------------------------------------------

void Write_Tof_Irf_Title(Engine_Job& job, int unit) {
    // This starts the record with pattern 0, so no rows go to the unit until a bank heading has
    // been written.
    job.state.r.final_outputs.Irf_Bank = Tof_Irf_Bank{unit, 0, 0, 0.0f};
    put(unit, "  Instrumental Resolution Parameters for TOF (numerical look-up table)");
    put(unit, "! To be used with function NPROF=9 in Kestrel (Res=5)");
}

void Write_Tof_Irf_Bank_Header(Engine_Job& job, int unit, int n) {
    const auto& st = job.state;
    const Pattern_Control& pc = st.r.pattern[ix(n - 1)];
    const int n0 = n - 1;
    // A new bank starts with no rows and a last d of 0, so its first reflection is accepted for
    // any d above 0.001. Without this reset the d reached in the bank before would hold back the
    // rows of this one.
    job.state.r.final_outputs.Irf_Bank = Tof_Irf_Bank{unit, n, 0, 0.0f};
    put(unit, records("(A,I2)", "! ----------------------------------------------------  Bank", n));
    put(unit, "!  Type of profile function: back-to-back expon * pseudo-Voigt");
    put(unit, "NPROF   9");
    put(unit, "!       Tof-min(us)       step      Tof-max(us)");
    put(unit, records("(A,3F14.5)", "TOFRG", pc.Thmin, pc.Step, pc.Thmax));
    put(unit, "!             Zero        Dtt1              Dtt2");
    put(unit, records("(A,3F14.5)", "ZD2TOF", Pattern_Param(st, n0, pattern_slot::Zero),
                      Pattern_Param(st, n0, pattern_slot::Dtt1),
                      Pattern_Param(st, n0, pattern_slot::Dtt2)));
    put(unit, "!     TOF-TWOTH of the bank");
    put(unit, records("(A,F12.3)", "TWOTH", Pattern_Param(st, n0, pattern_slot::Bank_2Theta)));
    put(unit, records("(A,I2)",
                      "!  d-spacing       Sigma^2         Gamma         Alpha          Beta        "
                      "Shift    for pattern #",
                      n));
    // The number of points is not known until the rows have been written, so the heading holds the
    // word NPOINTS, and the bank end gives the number for the user to put here by hand.
    put(unit,
        "LIST_SIG_GAM_ALF_BET_SHIFT    NPOINTS <- Put here the number of points by editing NPOINTS "
        "below");
}

void Write_Tof_Irf_Bank_End(Engine_Job& job, int unit, int /*n*/) {
    Tof_Irf_Bank& bank = job.state.r.final_outputs.Irf_Bank;
    put(unit, records("(A,I6,A)", "NPOINTS", bank.Rows,
                      "   <- Remove this line and put NPOINTS in the item LIST_SIG_GAM_ALF_BET"));
    put(unit, "END");
    // Closes the bank to further rows; the unit and row count stay in the record until the next
    // heading replaces them.
    bank.Pattern = 0;
}

}  // namespace kestrel::engine
