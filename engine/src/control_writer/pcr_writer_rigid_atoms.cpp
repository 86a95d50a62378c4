// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's block of the rigid-body atom lines of a phase (Jbt
// 4): the first atom of a body with the body's position, orientation and
// internal-coordinate description, its further atoms, and the free atoms
// written like crystal atoms. The reader holds the angles in degrees (it
// turns angles given in radians into degrees); the set-up holds those of a
// body given in degrees in radians, which are turned back here, so a second
// save writes the same file.
#include <cmath>
#include <cstdlib>

#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/setup/phase_listing.hpp"
#include "pcr_writer_phase.hpp"

namespace kestrel::engine {

using namespace pcr_writer;

void Write_Pcr_Rigid_Body_Atoms(Engine_Job& job, Pcr_Writer_Context& out, int phase) {
    Engine_State& st = job.state;
    const Phase_Atoms pa = atoms_of(st, phase);
    const auto& m = out.coordinate_multiplier;
    bool distances = false;
    for (int k = 0; k < pa.count; ++k) distances = distances || std::lround(st.r.atoms[at(pa.first + k)].Atom_Value[5]) == 4;
    out.text("!Atom   Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc");
    out.text(distances ? "!     dist   Bond-ang  Torsion-ang  X0       Y0       Z0      CHI    Connectiv DEG  KIND"
                       : "!    r/xc/rho the/yc/phi phi/zc/z   X0       Y0       Z0      CHI    P16:SAT   DEG  KIND");
    for (int k = 0; k < pa.count; ++k) {
        const Atom_Entry& a = st.r.atoms[at(pa.first + k)];
        const auto& v = a.Atom_Value;
        const auto& c = a.Atom_Code;
        // DEG is held in Vek and KIND in Mag.
        const int deg = a.Vek, kind = a.Mag;
        const std::string label = padded(a.Atom, 6), type = padded(a.Typ, 4);
        const std::string field = label + " ";
        auto held = [&](int s) { return v[at(s - 1)] * Rigid_Body_Held_Angle_Factor(job, phase, a, s); };
        auto P = [&](int s) { return R(held(s)); };
        auto C = [&](int s) { return R(c[at(s - 1)]); };
        if (Prefix_Number_Is_One(field)) {
            std::string f;
            if (deg < 1) {
                f = "(a,1x,a,2x,8f9.5,i3,2x,a/13x,8f9.2/4x,8f9.5,2i6/ 4x,7f9.2)";
            } else if (kind == 1) {
                f = "(A,1X,A,2X,6F9.5,2F9.3,I3,2X,A,/,13X,8F9.2,/,4X,6F9.5,2F9.3,2I6,/,4X,7F9.2)";
            } else if (kind == 2) {
                f = "(A,1X,A,2X,6F9.5,2F9.3,I3,2X,A,/,13X,8F9.2,/,4X,F9.5,F9.3,4F9.5,2F9.3,2I6,/,4X,7F9.2)";
            } else if (kind == 0 || kind == 3) {
                f = "(A,1X,A,2X,6F9.5,2F9.3,I3,2X,A,/,13X,8F9.2,/,4X,F9.5,2F9.3,3F9.5,2F9.3,2I6,/,4X,7F9.2)";
            }
            if (f.empty()) continue;
            out.write(f, {T(label), T(type), P(1), P(2), P(3), P(4), P(5), P(6), P(7), P(8), I(a.Spc),
                          T(trimmed(a.Atom_Comment)), C(1), C(2), C(3), C(4), C(5), C(6), C(7), C(8), P(9), P(10),
                          P(11), R(v[11] * m[0]), R(v[12] * m[1]), R(v[13] * m[2]), R(held(15) * m[3]),
                          R(v[15] * m[4]), I(deg), I(kind), C(9), C(10), C(11), C(12), C(13), C(14), C(15)});
        } else if (No_Nonzero_Digit(field)) {
            // Only a body's centre is held as fractions on a layer axis: a
            // free atom's coordinates are written as held.
            out.write("(A,1X,A,2X,5F9.5,20X,4I3,2X,A,/,13X,5F9.2)",
                      {T(label), T(type), P(1), P(2), P(3), P(4), P(5), I(a.N_t), I(0), I(0), I(a.Spc), T(trimmed(a.Atom_Comment)), C(1), C(2), C(3),
                       C(4), C(5)});
            if (a.N_t == 2)
                out.write("(4X,6F9.5,/,4X,6F9.2)", {P(13), P(14), P(15), P(16), P(17), P(18), C(13), C(14), C(15),
                                                   C(16), C(17), C(18)});
            else if (std::abs(a.N_t) == 4 || std::abs(a.N_t) == 5)
                write_form_factor_lines(st, out, a);
        } else {
            std::string f;
            if (deg < 1 || kind == 1) f = "(13X,5F9.2,/,4X,3F9.5,/,4X,3F9.2)";
            else if (kind == 2) f = "(13X,5F9.2,/,4X,F9.5,F9.3,F9.5,/,4X,3F9.2)";
            else if (kind == 0 || kind == 3) f = "(13X,5F9.2,/,4X,F9.5,2F9.3,/,4X,3F9.2)";
            out.write("(A,1X,A,2X,5F9.5,8X,3I4,7X,I3,2X,A)",
                      {T(label), T(type), P(1), P(2), P(3), P(4), P(5), I(std::lround(v[5])), I(std::lround(v[6])),
                       I(std::lround(v[7])), I(a.Spc), T(trimmed(a.Atom_Comment))});
            if (!f.empty())
                out.write(f, {C(1), C(2), C(3), C(4), C(5), P(9), P(10), P(11), C(9), C(10), C(11)});
        }
    }
}

}  // namespace kestrel::engine
