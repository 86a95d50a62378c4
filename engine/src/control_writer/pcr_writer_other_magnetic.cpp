// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's block of the atom lines of the other magnetic
// phase kinds: the modulated phases (Jbt 15) with their magnetic parameters,
// betas and displacement waves, and the four-line layout of the rest (Jbt 1,
// 5, ...); and the multiple-cell transformation that closes the atom section
// of a phase.
#include <cstdlib>

#include "pcr_writer_phase.hpp"

namespace kestrel::engine {

using namespace pcr_writer;

namespace {

// Writes the headings, then for each atom its main line and codes, the block chosen by N_t, and
// last one pair of lines for each displacement wave. The wave lines depend on Nki alone, so an
// atom with N_t 0 can still have them.
void write_modulated_atoms(Engine_State& st, Pcr_Writer_Context& out, int phase) {
    const Phase_Control& pc = st.r.phase[at(phase - 1)];
    const Phase_Atoms pa = atoms_of(st, phase);
    // The layer axis's coordinates, held as fractions after the set-up.
    const auto& m = out.coordinate_multiplier;
    out.write("(A,A,A,/,A)", {T("!Atom   Typ    Mag Vek      X         Y    "), T("     Z       Biso      Occ    N_type"),
                              T(" Nki"), T("!Line below:Codes")});
    if (pc.Jbt < 0)
        out.write("(A,A,A,/,A)", {T("!       Rm      Rphi   Rtheta        Im   "), T("    Rphi     Rtheta      MagPh"),
                                  T("  Dep  Dvek"), T("!Line below:Codes")});
    else
        out.write("(A,A,A,/,A)", {T("!       Rx       Ry        Rz        Ix   "), T("     Iy        Iz      MagPh"),
                                  T("  Dep  Dvek"), T("!Line below:Codes ")});
    out.write("(A,A)", {T("!      beta11   beta22   beta33   beta12"), T("   beta13   beta23  /Line below:Codes")});
    for (int k = 0; k < pa.count; ++k) {
        const Atom_Entry& a = st.r.atoms[at(pa.first + k)];
        const auto& v = a.Atom_Value;
        const auto& c = a.Atom_Code;
        // This helper and the next return their lists instead of writing them, so that a caller
        // can add codes, integers or a closing text before the write. Both count slots from 1.
        auto values = [&](int from, int n) {
            std::vector<core::Fmt_Value> x;
            for (int s = from; s < from + n; ++s) x.push_back(R(v[at(s - 1)]));
            return x;
        };
        auto codes = [&](int from, int n) {
            std::vector<core::Fmt_Value> x;
            for (int s = from; s < from + n; ++s) x.push_back(R(c[at(s - 1)]));
            return x;
        };
        // The last integer is Nki, the number of waves, and it tells how many wave lines belong to
        // the atom.
        out.write("(A,1X,A,3X,I4,1X,I2,1X,5F10.5,2I5,2X,A)",
                  {T(padded(a.Atom, 6)), T(padded(a.Typ, 4)), I(a.Mag), I(a.Vek), R(v[0] * m[0]), R(v[1] * m[1]), R(v[2] * m[2]),
                   R(v[3] * m[3]), R(v[4] * m[4]), I(a.N_t), I(a.Nki), T(trimmed(a.Atom_Comment))});
        out.write("(22X,5F10.2)", codes(1, 5));
        // The lines follow the kinds the reader takes back: form factors and
        // betas for N_t 4 and 5, betas for N_t 2, magnetic parameters for the
        // other non-zero kinds.
        if (a.N_t == 4 || a.N_t == 5) {
            // Two rows of seven parameters, slots 19 to 25 and 26 to 32. Each row joins its values
            // and codes in one list, and the slash in the format puts the codes on a second line.
            for (int from : {19, 26}) {
                auto x = values(from, 7);
                for (auto& q : codes(from, 7)) x.push_back(q);
                out.write("(7F10.4,/,7F10.2)", x);
            }
            // Nested in the form-factor branch so that the betas follow both rows. An N_t of 4
            // ends after the rows.
            if (a.N_t == 5) {
                auto x = values(13, 6);
                x.push_back(T(" <-Betas"));
                out.write("(6F10.5,A)", x);
                out.write("(6F10.2)", codes(13, 6));
            }
        } else if (a.N_t == 2) {
            auto x = values(13, 6);
            x.push_back(T(" <-Betas"));
            out.write("(6F10.5,A)", x);
            out.write("(6F10.2)", codes(13, 6));
        } else if (a.N_t != 0) {
            // Reached by every non-zero N_t other than 2, 4 and 5, negative numbers included.
            // Slots 6 to 12 hold the seven parameters.
            auto x = values(6, 7);
            x.push_back(T(" <-MagPar"));
            out.write("(7F10.5,A)", x);
            out.write("(7F10.2)", codes(6, 7));
        }
        // The count is held between 0 and 6, so a negative Nki writes no waves and a larger one
        // writes six.
        const int waves = std::clamp(a.Nki, 0, 6);
        for (int i = 1; i <= waves; ++i) {
            // Each wave takes seven slots: wave 1 starts at 19 and wave 6 at 54, ending at 60.
            // Waves 1 and 2 thus lie in the slots that the form-factor rows above also use.
            const int from = 7 * i + 12;
            auto x = values(from, 7);
            // Dep and Dvek count the waves from index 0. They are reached only inside this loop,
            // so an atom without waves never touches them.
            x.push_back(I(a.Dep.get()[at(i - 1)]));
            x.push_back(I(a.Dvek.get()[at(i - 1)]));
            x.push_back(T(" <-DepPar"));
            out.write("(7F10.5,2I5,A)", x);
            out.write("(7F10.2)", codes(from, 7));
        }
    }
}

// Writes each atom as two pairs of lines, values above codes, with a layout that does not depend
// on N_t. The phase kind changes only the headings.
void write_moment_atoms(Engine_State& st, Pcr_Writer_Context& out, int phase) {
    const Phase_Control& pc = st.r.phase[at(phase - 1)];
    const Phase_Atoms pa = atoms_of(st, phase);
    const std::string head = "!Atom   Typ  Mag Vek    X      Y      Z    ";
    // The narrower tests stand first: Jbt 1 with Isy -2 before plain Jbt 1, and Jbt -1 with Hel 2
    // before plain Jbt -1. In the opposite order the special headings would never be chosen. Any
    // other Jbt, such as 5, gets the last pair.
    if (pc.Jbt == 1 && pc.Isy == -2) {
        out.write("(A,A)", {T(head), T("   Biso    Occ      C1      C2      C3")});
        out.text("!     C4     C5     C6      C7      C8      C9      MagPh");
    } else if (pc.Jbt == 1) {
        out.write("(A,A)", {T(head), T("   Biso    Occ      Rx      Ry      Rz")});
        out.write("(A,A)", {T("!     Ix     Iy     Iz    beta11  beta22  "), T("beta33    MagPh")});
    } else if (pc.Jbt == -1 && pc.Hel == 2) {
        out.write("(A,A)", {T(head), T("   Biso    Occ      Mr       Mi     Chi")});
        out.text("!   Phi    Theta  unused  beta11  beta22  beta33    MagPh");
    } else if (pc.Jbt == -1) {
        out.write("(A,A)", {T(head), T("   Biso    Occ      Rm      Rphi  Rtheta")});
        out.text("!     Im   Iphi   Itheta  beta11  beta22  beta33    MagPh");
    } else {
        out.write("(A,A)", {T(head), T("   Biso    Occ      Mom     Phic   Phase")});
        out.text("!   Phi & Theta  of Cone-axis + unused params");
    }
    const auto& m = out.coordinate_multiplier;
    for (int k = 0; k < pa.count; ++k) {
        const Atom_Entry& a = st.r.atoms[at(pa.first + k)];
        const auto& v = a.Atom_Value;
        const auto& c = a.Atom_Code;
        // P and C take 1-based slot numbers, as the headings count them. The first five values do
        // not go through P because they need their multiplier.
        auto P = [&](int s) { return R(v[at(s - 1)]); };
        auto C = [&](int s) { return R(c[at(s - 1)]); };
        // One write covers all four lines with 13, 8, 7 and 7 items. Slot 12 goes last on the
        // third line, after slots 13 to 15, to stand under the MagPh heading, and the codes repeat
        // that order; a change to one list must be made in the other. The tr18 skips the 6 + 1 + 4
        // + 3 + 1 + 2 + 1 characters before the first coordinate, so the codes stand below their
        // values.
        out.write("(a,1x,a,i3,1x,i2,1x,4f8.5,f9.5,3f8.3,2x,a/tr18,4f8.2,f9.2,3f8.2/tr2,6f8.3,f9.5/tr2,6f8.2,f9.2)",
                  {T(padded(a.Atom, 6)), T(padded(a.Typ, 4)), I(a.Mag), I(a.Vek), R(v[0] * m[0]), R(v[1] * m[1]),
                   R(v[2] * m[2]), R(v[3] * m[3]), R(v[4] * m[4]), P(6), P(7), P(8), T(trimmed(a.Atom_Comment)),
                   C(1), C(2), C(3), C(4), C(5), C(6), C(7), C(8), P(9), P(10), P(11), P(13), P(14), P(15), P(12),
                   C(9), C(10), C(11), C(13), C(14), C(15), C(12)});
    }
}

}  // namespace

// The sign of Jbt does not matter for the choice of layout, so 15 and -15 both go to the modulated
// writer. The sign is looked at again there, for the headings.
void Write_Pcr_Other_Magnetic_Atoms(Engine_Job& job, Pcr_Writer_Context& out, int phase) {
    Engine_State& st = job.state;
    if (std::abs(st.r.phase[at(phase - 1)].Jbt) == 15)
        write_modulated_atoms(st, out, phase);
    else
        write_moment_atoms(st, out, phase);
}

void Write_Pcr_Cell_Transformation(Engine_Job& job, Pcr_Writer_Context& out, int phase) {
    Engine_State& st = job.state;
    const Phase_Control& pc = st.r.phase[at(phase - 1)];
    // Written where the reader takes it: after the atom block of every phase
    // that has one (not an intensity-file phase, nor a profile-matching
    // phase without atoms), with or without atoms.
    const int jbt = std::abs(pc.Jbt);
    // Only Jdi 2 and -2 carry a transformation. With Jdi 2, a phase of Jbt 2 and Nat 0 returns
    // here, while the same phase with one atom goes on.
    if (std::abs(pc.Jdi) != 2 || jbt == 3 || (jbt == 2 && pc.Nat == 0)) return;
    const Phase_Kept& pk = st.kept.phase[at(phase - 1)];
    out.text("! Multiple Cell Transformation (origin in old cell)");
    // The sign of Jdi picks the heading that tells how to read the matrix. The rows are written as
    // they are held in both cases, with no transposing here.
    out.text(pc.Jdi == 2 ? "! IT convention : (a',b',c') = (a, b, c) . M "
                         : "! Transpose of IT convention : (a',b',c')t = M . (a, b, c)t  ");
    // Each of the three lines joins a matrix row with the origin component of the same index.
    // Matrix elements go out with one decimal and the origin with four.
    for (int r = 0; r < 3; ++r) {
        const auto& row = pk.Cell_Transform_Matrix[at(r)];
        out.write("(3F6.1,F9.4)", {R(row[0]), R(row[1]), R(row[2]), R(pk.Cell_Transform_Origin[at(r)])});
    }
}

}  // namespace kestrel::engine
