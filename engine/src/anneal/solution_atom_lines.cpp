// SPDX-License-Identifier: GPL-3.0-or-later
// The atom lines of a phase in a solution file, by the kind of the phase:
// crystal atoms, crystal-and-magnetic atoms, magnetic atoms and rigid-body
// atoms, each in a layout the control-file reader takes back. The layouts
// are the solution file's own (narrower than the control-file writer's, no
// Spc column for crystal atoms, zero codes where the search does not carry
// them on): a solution is a starting point to paste into a control file.
#include <array>
#include <cmath>
#include <cstdlib>

#include "../control_writer/pcr_writer_phase.hpp"
#include "kestrel/engine/constraints/codes.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/setup/phase_listing.hpp"
#include "solution_lines.hpp"

namespace kestrel::engine::solution_files {

using namespace pcr_writer;

float Atom_Codeword(const Engine_State& st, const Atom_Entry& a, int slot) {
    const std::size_t s = at(slot - 1);
    if (!st.kept.Codes_Converted) return a.Atom_Code[s];
    return Pack_Code(a.Atom_Number[s], a.Atom_Code[s]);
}

float Population_Codeword(const Engine_State& st, const Domain_Population& p) {
    if (!st.kept.Codes_Converted) return p.Code;
    // The number is held as a real; its integer part counts. The codeword
    // is signed as every other one, sign(m) (10 n + |m|): the plain 10 n + m
    // of a negative multiplier would read back as another parameter (-1 on
    // parameter 12 as 119, parameter 11 with multiplier 9).
    return Pack_Code(static_cast<int>(p.Number), p.Code);
}

namespace {

const core::Fmt_Value Zero = R(0.0f);

// The factor of the coordinates on a layer axis: the set-up holds them as
// fractions of the cell length, the control file gives them in angstroms.
std::array<float, 3> layer_factors(const Engine_State& st, int phase) {
    std::array<float, 3> f{1.0f, 1.0f, 1.0f};
    const Phase_Control& pc = st.r.phase[at(phase - 1)];
    if (pc.Layer_Axis >= 1 && pc.Layer_Axis <= 3 && pc.Layer_Fractions != 0)
        f[at(pc.Layer_Axis - 1)] = st.kept.structure[at(phase - 1)].Cell.Lengths[at(pc.Layer_Axis - 1)];
    return f;
}

struct Atom_View {
    Engine_Job& job;
    const Atom_Entry& a;
    int phase;
    // The slots that hold coordinates on the layer axis (x, y, z of an atom;
    // X0, Y0, Z0 of a body's first atom): 0 for none.
    int first_coordinate = 1;
    std::array<float, 3> layer = layer_factors(job.state, phase);
    // The value of slot s as the control file gives it: the angles of a
    // rigid body held in radians by the set-up go back to degrees, the
    // coordinates on a layer axis to angstroms.
    core::Fmt_Value v(int s) const {
        float x = a.Atom_Value[at(s - 1)] * Rigid_Body_Held_Angle_Factor(job, phase, a, s);
        const int c = s - first_coordinate;
        if (first_coordinate > 0 && c >= 0 && c < 3) x *= layer[at(c)];
        return R(x);
    }
    core::Fmt_Value c(int s) const { return R(Atom_Codeword(job.state, a, s)); }
    // The texts live with the view: the formatted values only point at them.
    std::string label_text = padded(a.Atom, 6), type_text = padded(a.Typ, 4),
                comment_text = trimmed(a.Atom_Comment.substr(0, std::min<std::size_t>(80, a.Atom_Comment.size())));
    core::Fmt_Value label() const { return T(label_text); }
    core::Fmt_Value type() const { return T(type_text); }
    core::Fmt_Value comment() const { return T(comment_text); }
};

void values(std::vector<core::Fmt_Value>& x, const Atom_View& w, int from, int to) {
    for (int s = from; s <= to; ++s) x.push_back(w.v(s));
}
void codes(std::vector<core::Fmt_Value>& x, const Atom_View& w, int from, int to) {
    for (int s = from; s <= to; ++s) x.push_back(w.c(s));
}
void zeros(std::vector<core::Fmt_Value>& x, int n) {
    for (int i = 0; i < n; ++i) x.push_back(Zero);
}

// A values line of slots from..to and a line of zero codewords.
void zero_coded_pair(Pcr_Writer_Context& out, const Atom_View& w, int from, int to) {
    const int n = to - from + 1;
    std::vector<core::Fmt_Value> x;
    values(x, w, from, to);
    zeros(x, n);
    out.write("(4X," + std::to_string(n) + "F9.5,/,4X," + std::to_string(n) + "F9.2)", x);
}

void crystal_atoms(Engine_Job& job, Pcr_Writer_Context& out, int phase, Phase_Atoms pa) {
    Engine_State& st = job.state;
    out.write("(A,A)", {T("!Atom   Typ       X        Y        Z     Biso"), T("      Occ     In Fin N_t  /Codes")});
    if (st.r.codes.phase[at(phase - 1)].Phase_Atom_Level != 0)
        out.write("(A,A)", {T("!      beta11   beta22   beta33   beta12"), T("   beta13   beta23  /Codes")});
    for (int k = 0; k < pa.count; ++k) {
        const Atom_Entry& a = st.r.atoms[at(pa.first + k)];
        const Atom_View w{job, a, phase};
        std::vector<core::Fmt_Value> x{w.label(), w.type()};
        values(x, w, 1, 5);
        x.insert(x.end(), {I(a.In), I(a.Fin), I(a.N_t)});
        codes(x, w, 1, 5);
        out.write("(a,1x,a,2x,5f9.5,3i4/13x,5f9.2)", x);
        const int nt = std::abs(a.N_t);
        if (nt == 2) zero_coded_pair(out, w, 13, 18);
        if (nt == 4 || nt == 5) {
            out.text("! Form-factor refinable parameters");
            zero_coded_pair(out, w, 19, 25);
            zero_coded_pair(out, w, 26, 32);
            // The reader takes betas after the form factors for N_t 5 only:
            // a -5 atom writes none, or its file would not read back.
            if (a.N_t == 5) zero_coded_pair(out, w, 13, 18);
        }
    }
}

void crystal_magnetic_atoms(Engine_Job& job, Pcr_Writer_Context& out, int phase, Phase_Atoms pa) {
    Engine_State& st = job.state;
    const Phase_Control& pc = st.r.phase[at(phase - 1)];
    out.write("(A,A,/,A)", {T("!Atom   Typ    Mag Vek      X         Y    "), T("     Z       Biso      Occ    N_type"),
                            T("!Line below:Codes")});
    if (pc.Jbt == -10)
        out.write("(A,A,/,A)", {T("!       Rm      Rphi   Rtheta        Im   "), T("    Rphi     Rtheta      MagPh"),
                                T("!Line below:Codes or...")});
    else
        out.write("(A,A,/,A)", {T("!       Rx       Ry        Rz        Ix   "), T("     Iy        Iz      MagPh"),
                                T("!Line below:Codes or...")});
    out.write("(A,A)", {T("!    beta11   beta22   beta33   beta12"), T("   beta13   beta23  /Line below:Codes")});
    for (int k = 0; k < pa.count; ++k) {
        const Atom_Entry& a = st.r.atoms[at(pa.first + k)];
        const Atom_View w{job, a, phase};
        std::vector<core::Fmt_Value> x{w.label(), w.type(), I(a.Mag), I(a.Vek)};
        values(x, w, 1, 5);
        x.push_back(I(a.N_t));
        out.write("(A,1X,A,3X,I4,1X,I2,1X,5F10.5,I5)", x);
        x.clear();
        codes(x, w, 1, 5);
        out.write("(22X,5F10.2)", x);
        auto pair = [&](int from, int to, const char* tail) {
            const std::string n = std::to_string(to - from + 1);
            std::vector<core::Fmt_Value> y;
            values(y, w, from, to);
            y.push_back(T(tail));
            out.write("(" + n + "F10.5,A)", y);
            y.clear();
            codes(y, w, from, to);
            out.write("(" + n + "F10.2)", y);
        };
        if (a.N_t == 1 || a.N_t == 3) pair(6, 12, " <-MagPar");
        if (a.N_t == 2 || a.N_t == 3) pair(13, 18, " <-Betas");
    }
}

void magnetic_atoms(Engine_Job& job, Pcr_Writer_Context& out, int phase, Phase_Atoms pa) {
    Engine_State& st = job.state;
    const Phase_Control& pc = st.r.phase[at(phase - 1)];
    const core::Fmt_Value head = T("!Atom   Typ  Mag Vek    X      Y      Z    ");
    if (pc.Jbt == 1 && pc.Isy == -2) {
        out.write("(A,A)", {head, T("   Biso   Occ      C1      C2      C3")});
        out.write("(A,A)", {T("!       C4     C5     C6      C7      C8    "), T("  C9     MagPh")});
    } else if (pc.Jbt == 1) {
        out.write("(A,A)", {head, T("   Biso   Occ      Rx      Ry      Rz")});
        out.write("(A,A)", {T("!       Ix     Iy     Iz    beta11  beta22  "), T("beta33   MagPh")});
    } else if (pc.Jbt == -1) {
        out.write("(A,A)", {head, T("   Biso   Occ      Rm      Rphi  Rtheta")});
        out.write("(A,A)", {T("!       Im   Iphi   Itheta  beta11  beta22  "), T("beta33   MagPh")});
    } else {
        out.write("(A,A)", {head, T("   Biso   Occ      Mom     Phic   Phase")});
        out.text("!     Phi & Theta  of Cone-axis + unused params");
    }
    // All atoms are one formatted write: without atoms it is one empty line.
    if (pa.count == 0) {
        out.text("");
        return;
    }
    for (int k = 0; k < pa.count; ++k) {
        const Atom_Entry& a = st.r.atoms[at(pa.first + k)];
        const Atom_View w{job, a, phase};
        std::vector<core::Fmt_Value> x{w.label(), w.type(), I(a.Mag), I(a.Vek)};
        values(x, w, 1, 8);
        codes(x, w, 1, 8);
        for (int s : {9, 10, 11, 13, 14, 15, 12}) x.push_back(w.v(s));
        for (int s : {9, 10, 11, 13, 14, 15, 12}) x.push_back(w.c(s));
        out.write("(a,1x,a,i3,1x,i2,1x,5f8.5,3f8.3/18x,8f8.2/2x,6f8.3,f8.5/2x,7f8.2)", x);
    }
}

// The layout of the internal coordinates (slots 9-11) of a body by KIND;
// empty for a KIND that has none.
const char* internal_layout(int kind) {
    switch (kind) {
        case 0:
        case 3: return "F9.5,2F9.3";
        case 1: return "3F9.5";
        case 2: return "F9.5,F9.3,F9.5";
        default: return "";
    }
}

// The rigid-body atoms carry no codes: every codeword is written as zero.
void rigid_body_atoms(Engine_Job& job, Pcr_Writer_Context& out, int phase, Phase_Atoms pa) {
    Engine_State& st = job.state;
    bool zmatrix = false;
    for (int k = 0; k < pa.count; ++k)
        zmatrix = zmatrix || std::lround(std::fabs(st.r.atoms[at(pa.first + k)].Atom_Value[5])) == 4;
    out.text("!Atom   Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc");
    out.text(zmatrix ? "!     dist   Bond-ang  Torsion-ang  X0       Y0       Z0      CHI    Connectiv DEG  KIND"
                     : "!    r/xc/rho the/yc/phi phi/zc/z   X0       Y0       Z0      CHI    P16:SAT   DEG  KIND");
    for (int k = 0; k < pa.count; ++k) {
        const Atom_Entry& a = st.r.atoms[at(pa.first + k)];
        Atom_View w{job, a, phase};
        // DEG is held in Vek and KIND in Mag.
        const int deg = a.Vek, kind = a.Mag;
        const std::string field = padded(a.Atom, 6).substr(0, 6) + " ";
        std::vector<core::Fmt_Value> x{w.label(), w.type()};
        if (Prefix_Number_Is_One(field)) {
            w.first_coordinate = 12;  // only the body's centre is held as fractions
            std::string f;
            if (deg < 1) {
                f = "(a,1x,a,2x,8f9.5,i3,2x,a/13x,8f9.2/4x,8f9.5,2i6/ 4x,7f9.2)";
            } else {
                const std::string inner = internal_layout(kind);
                if (inner.empty()) continue;  // a KIND without a layout writes nothing
                const std::string third = kind == 1 ? "6F9.5" : inner + ",3F9.5";
                f = "(A,1X,A,2X,6F9.5,2F9.3,I3,2X,A,/,13X,8F9.2,/,4X," + third + ",2F9.3,2I6,/,4X,7F9.2)";
            }
            values(x, w, 1, 8);
            x.push_back(I(a.Spc));
            x.push_back(w.comment());
            zeros(x, 8);
            values(x, w, 9, 16);
            x.push_back(I(deg));
            x.push_back(I(kind));
            zeros(x, 7);
            out.write(f, x);
        } else if (No_Nonzero_Digit(field)) {
            w.first_coordinate = 0;
            values(x, w, 1, 5);
            x.insert(x.end(), {I(a.N_t), I(0), I(0), I(a.Spc), w.comment()});
            zeros(x, 5);
            out.write("(A,1X,A,2X,5F9.5,20X,4I3,2X,A,/,13X,5F9.2)", x);
            if (a.N_t == 2) zero_coded_pair(out, w, 13, 18);
        } else {
            // A member of a body: slots 6-8 hold the numbers of its reference atoms.
            w.first_coordinate = 0;
            values(x, w, 1, 5);
            for (int s : {6, 7, 8}) x.push_back(I(std::lround(a.Atom_Value[at(s - 1)])));
            x.push_back(I(a.Spc));
            x.push_back(w.comment());
            out.write("(A,1X,A,2X,5F9.5,8X,3I4,7X,I3,2X,A)", x);
            const std::string inner = deg < 1 ? "3F9.5" : internal_layout(kind);
            if (inner.empty()) continue;
            std::vector<core::Fmt_Value> y;
            zeros(y, 5);
            values(y, w, 9, 11);
            zeros(y, 3);
            out.write("(13X,5F9.2,/,4X," + inner + ",/,4X,3F9.2)", y);
        }
    }
}

}  // namespace

void Write_Solution_Atom_Lines(Engine_Job& job, Pcr_Writer_Context& out, int phase) {
    const Phase_Atoms pa = atoms_of(job.state, phase);
    const int jbt = std::abs(job.state.r.phase[at(phase - 1)].Jbt);
    // The kinds the reader takes in the crystal layout (profile-matching and
    // symmetry-mode phases too) are written in it.
    if (jbt == 0 || jbt == 2 || jbt == 6)
        crystal_atoms(job, out, phase, pa);
    else if (jbt == 10)
        crystal_magnetic_atoms(job, out, phase, pa);
    else if (jbt == 4)
        rigid_body_atoms(job, out, phase, pa);
    else
        magnetic_atoms(job, out, phase, pa);
}

}  // namespace kestrel::engine::solution_files
