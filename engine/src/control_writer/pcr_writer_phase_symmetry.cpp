// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's block of the symmetry lines of a phase: its
// space-group line in one of its five forms, then by the symmetry input kind
// the operator counts and the operators as matrices with their magnetic and
// displacement matrices, or the symmetry lines as read, or the time-reversal
// flags of a magnetic phase given by a symbol.
#include <cmath>
#include <cstdlib>

#include "kestrel/symmetry/standard_rotations.hpp"
#include "pcr_writer_phase.hpp"

namespace kestrel::engine {

using namespace pcr_writer;

namespace pcr_writer {

// The nine elements of signed rotation code c, row by row, then a phase.
std::vector<core::Fmt_Value> matrix_values(int c, float phase) {
    // The code carries the table entry and a sign: -3 takes entry 2, counting from zero, and
    // negates all nine elements. Code 0, or one beyond the end of the table, skips the lookup and
    // leaves m as initialised, so the table is not indexed out of range.
    std::vector<core::Fmt_Value> v;
    core::Mat3<int> m{};
    if (c != 0 && std::abs(c) <= static_cast<int>(symmetry::Standard_Rotations.size()))
        m = symmetry::Standard_Rotations[at(std::abs(c) - 1)];
    const int s = c < 0 ? -1 : 1;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) v.push_back(I(s * m(i, j)));
    // The phase goes last, so the ten values fit (9I4,F12.6) in order.
    v.push_back(R(phase));
    return v;
}

}  // namespace pcr_writer

void Write_Pcr_Phase_Symmetry_Lines(Engine_Job& job, Pcr_Writer_Context& out, int phase) {
    Engine_State& st = job.state;
    const Phase_Control& pc = st.r.phase[at(phase - 1)];
    const Phase_Kept& pk = st.kept.phase[at(phase - 1)];
    const Phase_Symmetry& ps = st.r.symmetry[at(phase - 1)];
    const std::string symbol = padded(pc.Space_Group_Symbol, 20);
    // The sign of Jbt is dropped here, so -15 and 15 take the same branches below.
    const int jbt = std::abs(pc.Jbt);
    // The order of these tests decides the form. A time-reversal setting wins over a Hall symbol,
    // and that wins over the centring list; Isy 2 with a single centring falls through to the
    // plain symbol forms.
    if (pc.Time_Reversal_Given != 0) {
        out.write("(A20,A)", {T(symbol), T(" Magnetic symmetry below")});
    } else if (pk.Group_Symbol_Kind == 1) {
        out.write("(A,A20)", {T("HALL "), T(symbol)});
    } else if (pc.Isy == 2 && pk.Centring_Count > 1) {
        out.write("(A20,A)", {T(symbol), T("     <--Lattice symbol and number of lattice (anti)centring translations ")});
        out.text("! List of lattice centring translations or anti-translations");
        // The fourth component is held as a real beside the three coordinates and is rounded to
        // the nearest integer for its I4 field.
        for (const auto& v : pk.Centring_Vectors)
            out.write("(3F10.5,I4)", {R(v[0]), R(v[1]), R(v[2]), I(std::lround(v[3]))});
        out.text("!");
    } else if (jbt == 1 || jbt == 5) {
        out.write("(A20,A)", {T(symbol), T("     <--Space group symbol for hkl generation")});
    } else {
        out.write("(A20,A)", {T(symbol), T("     <--Space group symbol")});
    }
    if (pc.Isy != 0) {
        // Jbt 15 is tested before Isy -2, so a phase with both gets the five counts and no basis
        // flags.
        if (jbt == 15) {
            out.text("!Nsym Cen Laue DepMat MagMat");
            out.write("(5I4)", {I(pc.Nsym), I(pc.Cen), I(pc.Laue), I(pc.DepMat), I(pc.MagMat)});
        } else if (pc.Isy == -2) {
            // In this form MagMat is written under the Ireps heading.
            out.text("! Nsym   Cen  Laue Ireps N_Bas");
            out.write("(5I6)", {I(pc.Nsym), I(pc.Cen), I(pc.Laue), I(pc.MagMat), I(pc.N_Bas)});
            out.text("! Real(0)-Imaginary(1) indicator for Ci");
            std::vector<core::Fmt_Value> flags;
            for (int i = 0; i < std::clamp(pc.N_Bas, 0, NBASIS); ++i) flags.push_back(I(ps.Basis_Imag_Flags[at(i)]));
            out.write("(12I3)", flags);
        } else {
            out.text("!Nsym Cen Laue MagMat");
            out.write("(4I4)", {I(pc.Nsym), I(pc.Cen), I(pc.Laue), I(pc.MagMat)});
        }
        if (pc.Isy == 1) {
            // The clamp keeps n inside the operator arrays; zero or a negative count writes
            // neither headings nor operators.
            const int nsym = std::clamp(pc.Nsym, 0, N_EQ);
            if (nsym != 0) {
                out.write("(A,A)", {T("!S11 S12 S13     T1        S21 S22 S23     T2"), T("    S31 S32 S33       T3")});
                if (pc.MagMat != 0) out.text("!M11 M12 M13  M21 M22 M23  M31 M32 M33     Ph");
                if (pc.DepMat != 0) out.text("!D11 D12 D13  D21 D22 D23  D31 D32 D33     Ph");
            }
            const bool magnetic = jbt == 1 || jbt == 5 || jbt == 10 || jbt == 15;
            for (int n = 0; n < nsym; ++n) {
                // The phase of 0 is only a filler: the loop below reads elements 0 to 8 and
                // replaces the tenth value with the translations.
                std::vector<core::Fmt_Value> v = matrix_values(ps.Operator_Code[at(n)], 0.0f);
                const auto& t = ps.Operator_Translation[at(n)];
                // Rows with their translations: (3(3I4,F12.6)).
                std::vector<core::Fmt_Value> op;
                // Each matrix row is followed by its own translation. For i = 1 that is elements
                // 3, 4 and 5, then t[1], which gives the twelve values of the format.
                for (int i = 0; i < 3; ++i) {
                    for (int j = 0; j < 3; ++j) op.push_back(v[at(3 * i + j)]);
                    op.push_back(R(t[at(i)]));
                }
                out.write("(3(3I4,F12.6))", op);
                // The extra matrices follow their own operator directly, displacement before
                // magnetic, and are not gathered after the operator list.
                if (jbt == 15)
                    for (int j = 0; j < std::clamp(pc.DepMat, 0, NMAGM); ++j)
                        out.write("(9I4,F12.6)", matrix_values(ps.Dep_Matrix_Code[at(n)][at(j)],
                                                              ps.Dep_Matrix_Phase[at(n)][at(j)]));
                if (magnetic)
                    for (int j = 0; j < std::clamp(pc.MagMat, 0, NMAGM); ++j)
                        out.write("(9I4,F12.6)", matrix_values(ps.Mag_Matrix_Code[at(n)][at(j)],
                                                              ps.Mag_Matrix_Phase[at(n)][at(j)]));
            }
        } else {
            out.text("!");
            // A count of zero or less means all the lines held; a positive count is capped by
            // them. With three lines held, a count of 2 writes two and a count of 5 writes three.
            for (int i = 0; i < std::min<int>(pc.Sym_Line_Count > 0 ? pc.Sym_Line_Count : static_cast<int>(pc.Sym_Lines.size()),
                                              static_cast<int>(pc.Sym_Lines.size()));
                 ++i)
                out.text(trimmed(pc.Sym_Lines[at(i)]));
            out.text("!");
        }
    } else if (pc.Time_Reversal_Given == 1 && (jbt == 10 || jbt == 15)) {
        out.text("! Time Reversal Operations on Crystal Space Group");
        // A Cen other than 1 adds one flag after those of the operators: Nsym 4 gives five flags
        // with Cen 2 but four with Cen 1. The upper limit is therefore N_EQ + 1.
        const int n = std::clamp(pc.Cen != 1 ? pc.Nsym + 1 : pc.Nsym, 0, N_EQ + 1);
        std::vector<core::Fmt_Value> flags;
        for (int i = 0; i < n; ++i) flags.push_back(I(ps.Time_Reversal[at(i)]));
        out.write("(25I3)", flags);
    }
}

}  // namespace kestrel::engine
