// SPDX-License-Identifier: GPL-3.0-or-later
// The magnetic block of a scene file: lattice letter, propagation vectors,
// the magnetic operators as SYMM and MSYM pairs, and per magnetic atom its
// MATOM line and the SKP lines of its moment (real and imaginary parts along
// the crystal axes, and its phase) in the phase's moment form.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "../setup/setup_output.hpp"
#include "structure_files1.hpp"

namespace kestrel::engine::structure_files {

namespace {

using setup_out::put;
using setup_out::records;

// Builds one record from a fixed format: vector number, matrix number, three real and three
// imaginary components, then the phase. The numbers keep their columns because attr goes last,
// behind two blanks. The record fits one line, so the first element of what records returns is the
// whole result.
std::string skp_line(int vector, int mag, const V3& R, const V3& I, float phase, const std::string& attr) {
    return records("(a,i3,i3,3f9.5,2x,3f9.5,2x,f9.5,a)", "SKP         ", vector, mag, R[0], R[1], R[2], I[0], I[1],
                   I[2], phase, "  " + Trimmed(attr))
        .at(0);
}

// The caller chooses the label width: 6 for a label straight from the atom table, 10 for the
// longer labels that get an operator number added. The envelope follows GROUP on the same line.
std::string matom_line(const std::string& label, std::size_t width, const std::string& symbol, const V3& x,
                       const std::string& envelope) {
    return records("(a,a,2x,a4,2x,3f9.5,a)", "MATOM ", Padded(label, width), symbol, x[0], x[1], x[2],
                   "  SCALE 1.0 GROUP " + Trimmed(envelope))
        .at(0);
}

// The operator lines of the block.
void operator_lines(const Engine_State& st, int k, int unit, int host) {
    // Phases are counted from 1, the tables from 0. The operators come from one of three sources,
    // tried in this order: the lines given with the phase, the stored group with its time-reversal
    // signs, or the bare identity pair. A cone phase goes straight to the identity.
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(k - 1)];
    const symmetry::Space_Group_Data& g = st.kept.structure[static_cast<std::size_t>(k - 1)].Group;
    const Phase_Symmetry& ps = st.r.symmetry[static_cast<std::size_t>(k - 1)];
    // The count is held within the stored lines, so a negative or too large count can't index
    // outside the table.
    const int lines = std::clamp(pc.Sym_Line_Count, 0, static_cast<int>(pc.Sym_Lines.size()));
    auto identity = [&] {
        put(unit, "SYMM  x,y,z");
        put(unit, "MSYM  u,v,w,0.0");
    };
    if (std::abs(pc.Jbt) == 5) return identity();
    if (lines > 0 && pc.Isy != -2) {
        for (int i = 0; i < lines; ++i) put(unit, Trimmed(pc.Sym_Lines[static_cast<std::size_t>(i)]));
        if (pc.Cen != 2) return;
        // Each operator again followed by the inversion at the origin.
        for (int i = 0; i < lines; ++i) {
            // Padding to 132 columns makes the four-character keyword test valid on a short or
            // empty line. A line that isn't SYMM, such as its MSYM partner, is repeated unchanged
            // below, so the moment keeps its sign under the added inversion.
            std::string line = Padded(core::trim(pc.Sym_Lines[static_cast<std::size_t>(i)]), 132);
            if (core::Upper_Case(line.substr(0, 4)) == "SYMM") {
                core::Mat3<int> R;
                core::Vec3<float> t{};
                symmetry::Read_Sym_Op_Text(line, 5, R, &t);
                // The rotation changes sign and the translation stays: x,y,z+1/2 becomes
                // -x,-y,-z+1/2.
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) R(a, b) = -R(a, b);
                std::string text(132, ' ');
                symmetry::Int_Sym_Op_To_Text(R, t, text);
                line = "SYMM " + text;
            }
            put(unit, Trimmed(core::trim(line)));
        }
        return;
    }
    const int nops = std::min(g.Reduced_Op_Count, static_cast<int>(g.Operators.size()));
    // An operator outside the table yields 0, which also makes the test on the first sign below
    // fail when the table is empty.
    auto sign = [&](int op) {  // 1-based operator of the reduced list; nops + 1 the centre
        return op >= 1 && op <= static_cast<int>(ps.Time_Reversal.size()) ? ps.Time_Reversal[static_cast<std::size_t>(op - 1)]
                                                                          : 0;
    };
    // The generated pairs need a first operator with sign 1. If that or the host condition fails,
    // the identity pair at the end is written.
    if (host == -10 && nops > 0 && sign(1) == 1) {
        auto pair = [&](int op, int s) {
            const std::size_t o = static_cast<std::size_t>(op - 1);
            // A missing operator text gives a blank field, but the rotation is read without a
            // check. Both loops below therefore keep op within g.Operators.
            const std::string text = o < g.Operator_Texts.size() ? Padded(g.Operator_Texts[o], 50) : Padded("", 50);
            put(unit, "SYMM " + text);
            put(unit, "MSYM " + Trimmed(Msym_Uvw_Text(g.Operators[o].Rotation_Part, s)) + ",0.0");
        };
        for (int d = 1; d <= nops; ++d) pair(d, sign(d));
        // The second half holds the operators combined with the centre, so their sign is the
        // product of two. With nops = 4, operator 6 gets sign(5) * sign(2); two reversals of -1
        // cancel to +1.
        if (g.Centre_Kind == 2)
            for (int i = 1; i <= nops && nops + i <= static_cast<int>(g.Operators.size()); ++i)
                pair(nops + i, sign(nops + 1) * sign(i));
        return;
    }
    identity();
}

}  // namespace

// Writes to a unit that is already open and leaves it open. The order is fixed by the references
// between lines: the K lines come first because the SKP lines name a vector by its position among
// them. Phase k counts from 1 and isn't checked here.
void Write_Qsc_Magnetic_Block(const Engine_Job& job, int k, int first_atom, int unit, int host) {
    const Engine_State& st = job.state;
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(k - 1)];
    const Phase_Vectors& vec = st.r.vectors[static_cast<std::size_t>(k - 1)];
    const crystal::Crystal_Cell& cell = Phase_Cell(st, k);
    const int irf = st.r.phase_pattern[0][static_cast<std::size_t>(k - 1)].Irf;
    const bool cone = std::abs(pc.Jbt) == 5;
    // Padding guarantees a first character for the LATTICE line even if the symbol is empty.
    const std::string sg = Padded(pc.Space_Group_Symbol, 20);

    put(unit, " ");
    put(unit, "{");
    put(unit, "LATTICE " + sg.substr(0, 1));
    // A number outside the table gives the zero vector, so a phase with fewer stored vectors than
    // its count still gets its K lines.
    auto vector = [&](int i) -> V3 {  // 1-based
        return i >= 1 && i <= static_cast<int>(vec.Value.size()) ? vec.Value[static_cast<std::size_t>(i - 1)] : V3{};
    };
    int count = std::max(pc.Nvk, 0);
    // With this marker half of the count is written: 4 gives two K lines, the first two of the
    // table.
    if (pc.Nvk_Sign_Marker == "Y") count /= 2;
    const std::string zero_k = "K     0.00000   0.00000   0.00000";
    if (cone) {
        // Here the zero vector becomes vector 1 and the propagation vector becomes vector 2. The
        // cone case in the atom loop numbers its SKP lines by the same test on irf, so the two
        // must change together.
        if (irf == 0) put(unit, zero_k);
        const V3 kv = vector(1);
        put(unit, records("(a,3f10.5)", "K  ", kv[0], kv[1], kv[2]));
    } else if (count == 0) {
        put(unit, zero_k);
    } else {
        for (int i = 1; i <= count; ++i) {
            const V3 kv = vector(i);
            put(unit, records("(a,3f10.5)", "K  ", kv[0], kv[1], kv[2]));
        }
    }
    operator_lines(st, k, unit, host);

    // Which atoms, and which keywords end their attribute text.
    const bool basis = !cone && pc.Isy == -2;
    const bool with_poly = host > 0 || (host == -10 && basis);
    const std::initializer_list<const char*> ends3{"BOND", "CONN", "POLY"}, ends2{"BOND", "CONN"};
    const Atom_Range range = Phase_Atoms(st, k, first_atom);
    const symmetry::Space_Group_Data& g = st.kept.structure[static_cast<std::size_t>(k - 1)].Group;
    // The order of the tests is a priority: a cone phase stays a cone whatever its other flags,
    // and basis functions come before the helix and spherical flags.
    const Moment_Form form = cone    ? Moment_Form::Cone
                             : basis ? Moment_Form::Basis
                             : pc.Hel == 2 ? Moment_Form::Helix
                             : (pc.Jbt == -1 || pc.Jbt == -10) ? Moment_Form::Spherical
                                                               : Moment_Form::Components;
    Cone_Axes axes;
    // The axes are taken once, from the first atom of the phase. An empty phase keeps the default
    // axes, which the atom loop then never uses.
    if (cone && range.last > range.first) axes = Cone_Axes_Of(st.r.atoms[static_cast<std::size_t>(range.first)], cell);
    std::string envelope;
    for (int a = range.first; a < range.last; ++a) {
        const Atom_Entry& at = st.r.atoms[static_cast<std::size_t>(a)];
        // Masking with ~2 clears one bit, so N_t 1 and 3 both count as 1, and 0 and 2 both count
        // as 0, while 4 stays 4.
        const bool moment_species = (at.N_t & ~2) == 1;
        if (basis && (at.N_t & ~2) == 0) continue;
        if (!basis && !cone && host == -10 && !moment_species) continue;
        const std::string text = Padded(at.Atom_Comment, 80);
        std::string attr;
        // If the comment text holds an envelope, attr stays empty and the envelope goes on the
        // MATOM line instead.
        if (!Envelope_Of(text, envelope)) attr = Viewer_Attributes(text, with_poly || (host > 0) ? ends3 : ends2);
        const std::string symbol = Magnetic_Symbol(at.Typ);
        const V3 x{at.Atom_Value[0], at.Atom_Value[1], at.Atom_Value[2]};
        const float magph = at.Atom_Value[11];
        switch (form) {
            case Moment_Form::Basis: {
                // Here the symmetry is written out as atoms, one MATOM and SKP pair per operator.
                // The count is limited by the stored operators and by N_EQ.
                const int nsym = std::min({pc.Nsym, static_cast<int>(g.Operators.size()), N_EQ});
                for (int j = 0; j < nsym; ++j) {
                    const V3 xj = symmetry::Apply_Sym_Op(g.Operators[static_cast<std::size_t>(j)], {x[0], x[1], x[2]});
                    std::string label = std::string(core::trim_right(at.Atom)) + "_" +
                                        records("(i3)", j + 1).at(0);
                    // The i3 format pads the number with blanks, which are stripped here: atom Fe1
                    // with j = 1 becomes Fe1_2.
                    label = Padded(core::Strip_Blanks(label), 10);
                    V3 R, I;
                    Basis_Moment(st, k, at, j, R, I);
                    put(unit, matom_line(label, 10, symbol, xj, envelope));
                    // Vector numbers start at 1, so Vek 0 becomes 1 and Vek -2 becomes 2.
                    put(unit, skp_line(std::max(1, std::abs(at.Vek)), 1, R, I, magph, attr));
                }
                break;
            }
            case Moment_Form::Cone: {
                const Scene_Moment m = Cone_Moment(at, axes, cell, vector(1));
                put(unit, matom_line(at.Atom, 6, symbol, x, envelope));
                // With irf not 0 the block has a single K line and everything refers to vector 1.
                // Otherwise the constant part m.F goes with the zero vector and the rotating part
                // with vector 2.
                if (irf != 0) {
                    put(unit, skp_line(1, 1, m.R, m.I, m.Phase, attr));
                } else {
                    put(unit, skp_line(1, 1, m.F, V3{}, 0.0f, attr));
                    put(unit, records("(a,i3,i3,3f9.5,2x,3f9.5,2x,f9.5)", "SKP         ", 2, 1, m.R[0], m.R[1],
                                      m.R[2], m.I[0], m.I[1], m.I[2], m.Phase));
                }
                break;
            }
            default: {
                // Values 5 to 7 are the real part and 8 to 10 the imaginary part. They are written
                // as stored for the components form; the other two forms convert them first.
                V3 R{at.Atom_Value[5], at.Atom_Value[6], at.Atom_Value[7]};
                V3 I{at.Atom_Value[8], at.Atom_Value[9], at.Atom_Value[10]};
                if (form == Moment_Form::Helix) {
                    Helix_Moment(at, cell, R, I);
                } else if (form == Moment_Form::Spherical) {
                    R = Spherical_Moment_Components(at.Atom_Value[5], at.Atom_Value[6], at.Atom_Value[7], cell);
                    I = Spherical_Moment_Components(at.Atom_Value[8], at.Atom_Value[9], at.Atom_Value[10], cell);
                }
                // One MATOM line for the atoms of the table that share a site.
                bool repeated = false;
                // The coordinates are compared as stored, without reducing them to one cell, so x
                // = 0 and x = 1 count as different sites.
                for (int b = range.first; b < a && !repeated; ++b) {
                    const auto& y = st.r.atoms[static_cast<std::size_t>(b)].Atom_Value;
                    repeated = std::fabs(x[0] - y[0]) + std::fabs(x[1] - y[1]) + std::fabs(x[2] - y[2]) < 0.001f;
                }
                if (!repeated) put(unit, matom_line(at.Atom, 6, symbol, x, envelope));
                put(unit, skp_line(std::max(1, std::abs(at.Vek)), at.Mag, R, I, magph, attr));
                break;
            }
        }
    }
    put(unit, "}");
}

}  // namespace kestrel::engine::structure_files
