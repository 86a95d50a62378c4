// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's number of refined parameters and the global
// parameters of each pattern with their codes: the zero-point line (with the
// wavelength, or the time-of-flight or energy calibration), the
// microabsorption, the additional background profiles and the background
// coefficients.
#include <algorithm>

#include "kestrel/engine/control_file/data_file_names.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"
#include "kestrel/engine/services/session.hpp"
#include "../control_file/pcr_lines.hpp"

namespace kestrel::engine {
namespace {

using pcr_lines::trimmed;

// Prints the refined-parameter count and then, when Cry is zero, one block of global parameters
// for each pattern whose Int is zero. A block passes through fixed stages: the zero-point line
// chosen by Uni, microabsorption and background profiles chosen by MORE, and the background chosen
// by Nba. Values and codes sit in two parallel arrays of the pattern, read through lambdas that
// take 1-based slot numbers. The job's state is only read, apart from slot 9, which takes the bank
// angle for Uni 1 and 2 before the zero-point line is printed.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The kind text of a background of coefficients.
std::string_view kind_text(int nba) {
    // The texts are literals, so the returned view stays valid after the call. Nba values without
    // a case, such as 1 or -2, give an empty text.
    switch (nba) {
    case 0: return "  (Polynomial of 6th degree)";
    case -1: return "  (Debye-like + Polynomial of 6th degree)";
    case -3: return "  (Polynomial of 9th degree + terms 1/T, 1/T^2, and 1/T^3)";
    case -4: return "  (Revavuz cosine series, up to 18 coefficients)";
    case -5: return "  (Chebychev polynomials, up to 24 coefficients)";
    default: return "";
    }
}

}  // namespace

void Write_Pcr_Pattern_Parameters(Engine_Job& job, Pcr_Writer_Context& out) {
    Engine_State& st = job.state;
    const Run_Control& run = st.r.run;
    auto I = [](long long v) { return Int_Value(v); };
    auto R = [](float v) { return Real_Value(v); };
    out.text("!");
    out.write("(I8,A)", {I(run.Refined_Parameter_Count), Text_Value("    !Number of refined parameters")});
    // The count line is written whatever Cry is; a nonzero Cry ends the work here, before any
    // pattern is looked at.
    if (run.Cry != 0) return;
    for (int i = 0; i < st.kept.header.NPATT; ++i) {
        const Pattern_Control& p = st.r.pattern[at(i)];
        // A skipped pattern still uses up its index, so headings keep the pattern's own position:
        // if the second of three is skipped, the blocks are labelled 1 and 3.
        if (p.Int != 0) continue;
        auto& v = st.r.pattern_params[at(i)].Glb_Value;
        const auto& c = st.r.pattern_params[at(i)].Glb_Code;
        const Irf_Pattern_Data& irf = st.r.irf.pattern[at(i)];
        // Pk and ck: global parameter k and its code.
        auto P = [&](int k) { return R(v[at(k - 1)]); };
        // Both lambdas read the arrays at the moment of the call, so P(9) gives the bank angle
        // once it has been stored below.
        auto C = [&](int k) { return R(c[at(k - 1)]); };
        // A group of six values and their codes from slot k.
        auto six = [&](int k) {
            // The slash ends the record: six values on one line, their codes on the next. For k =
            // 14 the slots are 14 to 19, array indexes 13 to 18.
            out.write("(6F12.3,/,6F12.2)", {P(k), P(k + 1), P(k + 2), P(k + 3), P(k + 4), P(k + 5), C(k), C(k + 1),
                                            C(k + 2), C(k + 3), C(k + 4), C(k + 5)});
        };
        out.text("!");
        // This has to precede the zero-point lines, which print P(9). It changes the job itself,
        // since v is a reference, so the bank angle stays in slot 9 after the write. For Uni 0 the
        // slot is left alone and is printed as Lambda.
        if (p.Uni == 1 || p.Uni == 2) v[8] = p.Bank_2Theta;  // P9 holds the bank angle from here on
        if (p.Uni == 0) {
            out.write("(A,A,I2)", {Text_Value("!  Zero    Code    SyCos    Code   SySin"),
                                   Text_Value("    Code  Lambda     Code MORE ->Patt#"), I(i + 1)});
            out.write("(3(F9.5,f7.1),f9.6,f8.2,i4)", {P(1), C(1), P(2), C(2), P(3), C(3), P(9), C(9), I(p.MORE)});
        } else if (p.Uni == 1) {
            // The lines opening with "!" show the instrument value plus the shift, while the
            // parameter line further down carries the shift alone. With Zero_i at 1.5 and a shift
            // of 0.02, the first shows 1.52 and the second 0.020. Res 6 has no Dtt2 sum.
            if (p.Res == 5) {
                out.text("!    Zero_i+SHF    Dtt1_i+SHF    Dtt2_i+SHF    TwoThetaBank (Only shifts are refined)");
                out.write("(A,4F14.5)", {Text_Value("!"), R(irf.Zero_i + v[0]), R(irf.Dtt1_i + v[1]),
                                         R(irf.Dtt2_i + v[2]), R(irf.TwoThetaBank)});
            } else if (p.Res == 6) {
                out.text("! Zero_i+SHF      Dtt1_i+SHF     TwoThetaBank (Only shifts are refined)");
                out.write("(A,3F14.5)",
                          {Text_Value("!"), R(irf.Zero_i + v[0]), R(irf.Dtt1_i + v[1]), R(irf.TwoThetaBank)});
            }
            out.write("(A,A,I2)", {Text_Value("!    Zero    Code      Dtt1    Code"),
                                   Text_Value("      Dtt2    Code   2ThetaBank  -> Patt#"), I(i + 1)});
            out.write("(3(F10.3,f8.2),f10.3,i4)", {P(1), C(1), P(2), C(2), P(3), C(3), P(9)});
            // Slots 4 to 8 are written only for Npr 10 under Uni 1. Indexes 3 to 7 in the sums are
            // the same five slots.
            if (p.Npr == 10) {
                if (p.Res == 6) {
                    out.text("! Zerot_i+SHF    Dtt1t_i+SHF    Dtt2t_i+SHF   xcross_i+SHF   wcross_i+SHF");
                    out.write("(A,5F14.5)", {Text_Value("!"), R(irf.Zerot_i + v[3]), R(irf.Dtt1t_i + v[4]),
                                             R(irf.Dtt2t_i + v[5]), R(irf.xcross_i + v[6]), R(irf.wcross_i + v[7])});
                }
                out.text("!   Zerot/Code    Dtt1t/Code    Dtt2t/Code    x-cross/Code   Width/Code");
                out.write("(5F14.4,/,5F14.2)", {P(4), P(5), P(6), P(7), P(8), C(4), C(5), C(6), C(7), C(8)});
            }
        } else if (p.Uni == 2) {
            // The instrument fields Dtt1_i and Dtt2_i supply the numbers printed under the StE1_i
            // and StE2_i labels. Any nonzero Res gives this line, unlike the Uni 1 case, which
            // tests for 5 and 6.
            if (p.Res != 0) {
                out.text("!    Zero_i+SHF    StE1_i+SHF    StE2_i+SHF    TwoThetaBank (Only shifts are refined)");
                out.write("(A,4F14.5)", {Text_Value("!"), R(irf.Zero_i + v[0]), R(irf.Dtt1_i + v[1]),
                                         R(irf.Dtt2_i + v[2]), R(irf.TwoThetaBank)});
            }
            out.write("(A,A,I2)", {Text_Value("!    Zero    Code      StE1    Code"),
                                   Text_Value("      StE2    Code    2ThetaBank  -> Patt#"), I(i + 1)});
            out.write("(3(F10.5,f8.2),f10.3,i4)", {P(1), C(1), P(2), C(2), P(3), C(3), P(9)});
        }

        // MORE works as two switches in one number: 1 gives microabsorption, 2 the background
        // profiles, 3 both in that order.
        if (p.MORE == 1 || p.MORE == 3) {
            out.text("!");
            out.write("(A,I3)", {Text_Value("! Microabsorption coefficients for Pattern#"), I(i + 1)});
            out.text("!   P0    Cod_P0    Cp   Cod_Cp     Tau  Cod_Tau");
            out.write("(3(F8.4,F8.2))", {P(10), C(10), P(11), C(11), P(12), C(12)});
        }
        if (p.MORE == 2 || p.MORE == 3) {
            // The clamp keeps the count within the ten columns of the formats and bounds the loop
            // over the file codes. The clamped n is also what gets printed, so count and columns
            // agree: a stored 12 is written as 10.
            const int n = std::clamp(p.N_Back_Profiles, 0, 10);
            out.text("!");
            out.write("(A,I3)",
                      {Text_Value("! Number and coefficients of profiles contributing to background of Pattern#"),
                       I(i + 1)});
            std::vector<core::Fmt_Value> values{I(n)}, codes;
            // Profile j lies in slot 290 + j, so three profiles use 291 to 293. The codes row has
            // no count of its own; its format skips those four columns instead.
            for (int k = 291; k <= 290 + n; ++k) values.push_back(P(k)), codes.push_back(C(k));
            out.write("(I4,10F12.4)", values);
            out.write("(4X,10F12.4)", codes);
            // The first entry alone decides whether names are written; when it is blank, the
            // others are not looked at.
            if (!trimmed(p.Back_Profile_Codes[0]).empty()) {
                out.text("! Codes of files containing additional background profiles");
                std::vector<std::string> names;
                for (int k = 0; k < n; ++k)
                    names.push_back(Name_To_Write(p.Back_Profile_Codes[at(k)], engine_session().files.Control_Code) + "  ");
                std::vector<core::Fmt_Value> texts;
                // This second loop starts only when names is complete. Growing the vector can move
                // its strings, which would matter to a text value that refers to them.
                for (const std::string& s : names) texts.push_back(Text_Value(s));
                out.write("(4X,10A)", texts);
            }
        }

        // An Nba without a case writes no background lines. Case -2 writes only the filter window,
        // with no coefficients.
        switch (p.Nba) {
        case -2:
            out.text("!");
            out.write("(F10.2,A,I3)",
                      {R(p.Revavuz_Window), Text_Value("    Window for Revavuz filtering for Pattern#"), I(i + 1)});
            break;
        case 0:
        case -1:
        case -3:
            out.write("(A,I3,A)", {Text_Value("!   Background coefficients/codes  for Pattern#"), I(i + 1),
                                   Text_Value(kind_text(p.Nba))});
            // Slots used by this group: Nba 0 takes 14 to 19, Nba -3 adds 20 to 25 for twelve in
            // all, and Nba -1 adds 26 to 37 instead, passing over 20 to 25.
            six(14);
            if (p.Nba == -3) six(20);
            if (p.Nba == -1) {
                out.write("(A,I3)", {Text_Value("!  Additional background coefficients/codes for Pattern#"), I(i + 1)});
                six(26);
                six(32);
            }
            break;
        case -4:
        case -5:
            out.text("!");
            out.write("(A,I3,A)", {Text_Value("!   Background coefficients/codes  for Pattern#"), I(i + 1),
                                   Text_Value(kind_text(p.Nba))});
            // Three groups cover slots 14 to 31, the 18 coefficients of Nba -4; the fourth takes
            // Nba -5 to slot 37, which makes 24.
            six(14);
            six(20);
            six(26);
            if (p.Nba == -5) six(32);
            break;
        case 1:
            out.write("(A,I3)", {Text_Value("!   Background Tranf_coefficients/codes for Pattern#"), I(i + 1)});
            out.write("(4F14.5,/,4F14.5)", {P(14), P(15), P(16), P(17), C(14), C(15), C(16), C(17)});
            break;
        default: break;
        }
    }
}

}  // namespace kestrel::engine
