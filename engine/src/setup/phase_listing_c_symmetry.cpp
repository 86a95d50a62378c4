// SPDX-License-Identifier: GPL-3.0-or-later
// The symmetry of a phase in the run listing and in the symmetry file: where
// its operators come from, the multiplicity of the general position, the
// centrosymmetry, the lattice, the reduced set of operators with their
// magnetic matrices, phases or basis functions; and in the symmetry file the
// phase heading with the space-group report, and every atom's site symmetry
// and orbit.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/core/maths.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/setup/phase_listing.hpp"
#include "kestrel/symmetry/group_report.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/point_groups.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_elements.hpp"
#include "phase_listing_write.hpp"

namespace kestrel::engine {

namespace {

using namespace phase_listing;

// The largest general position of a space group has 192 points: 48 operations times 4 for face
// centring.
constexpr int Orbit_Room = 192;  // points of an orbit, centring included

// For 1-based operator, atom, phase and table numbers. Zero would wrap to a huge index, so the
// functions below treat 0 as \"none\" before they call it.
std::size_t ix(int k) { return static_cast<std::size_t>(k - 1); }

// Removes blanks from the end and no other white space; a text of blanks becomes empty. The result
// is a copy, so it does not depend on the life of the argument.
std::string trimmed(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

// Takes Jbt with either sign. Note that 15, the modulated case, counts as magnetic too, which
// matters for the order of tests in Write_Symmetry_Info.
bool magnetic_jbt(int jbt) {
    const int j = std::abs(jbt);
    return j == 1 || j == 5 || j == 10 || j == 15;
}

// The number of the operation that a stored rotation code names in the text
// tables (1..24 hexagonal, 1..48 cubic); 0 when it names none.
int table_number(int code, bool hexagonal) {
    // Negative codes land in the second half of the tables. Cubic: 5 stays 5 and -5 gives 24 + 5 =
    // 29. Hexagonal: 25 gives 1 and -25 gives -12 + 25 = 13. Cubic code 0, or hexagonal code 10,
    // which gives -14, falls outside the table and yields 0.
    int m = 0;
    if (hexagonal) m = code >= 0 ? code - 24 : -12 - code;
    else m = code >= 0 ? code : 24 - code;
    const int top = hexagonal ? 24 : 48;
    return m >= 1 && m <= top ? m : 0;
}

std::string element_symbol(int m, bool hexagonal) {
    // An unknown operation gives blanks of the usual width, so the columns after it keep their
    // place.
    if (m == 0) return std::string(symmetry::element_symbol_width, ' ');
    return std::string(hexagonal ? symmetry::Hexagonal_Element_Symbols[ix(m)] : symmetry::Cubic_Element_Symbols[ix(m)]);
}

// The rotation part in 14 columns: the hexagonal texts fill them, the cubic
// ones stand right-aligned.
std::string rotation_text(int m, bool hexagonal) {
    if (m == 0) return std::string(14, ' ');
    if (hexagonal) return std::string(symmetry::Hexagonal_Rotation_Texts[ix(m)]);
    return std::string(4, ' ') + std::string(symmetry::Cubic_Rotation_Texts[ix(m)]);
}

// The text of a magnetic (moment) or displacement matrix code: 19 characters
// in hexagonal groups, the first 13 in the others.
std::string matrix_text(int code, bool hexagonal, bool displacement) {
    // Translates the code as for rotations, then picks one of four tables by lattice and by kind
    // of matrix. An unknown code leaves blanks.
    const int m = table_number(code, hexagonal);
    std::string t(symmetry::moment_text_width, ' ');
    if (m != 0) {
        if (hexagonal)
            t = displacement ? symmetry::Hexagonal_Displacement_Texts[ix(m)] : symmetry::Hexagonal_Moment_Texts[ix(m)];
        else
            t = displacement ? symmetry::Cubic_Displacement_Texts[ix(m)] : symmetry::Cubic_Moment_Texts[ix(m)];
    }
    // The two lengths returned match the A19 and A13 fields in Write_Symmetry_Info; a change here
    // needs one there.
    t = field(t, symmetry::moment_text_width);
    return hexagonal ? t : t.substr(0, 13);
}

}  // namespace

// Writes the symmetry block to the given unit. The operators come from the phase's own lists in
// both cases, but the header depends on Isy: nonzero takes its facts from the control data, zero
// from the space group. In the second case the function also stores Laue and Cen in the phase, so
// it is more than a printing routine.
void Write_Symmetry_Info(Engine_Job& job, int p, int unit) {
    if (p < 1 || p > NPHT) return;
    Engine_State& st = job.state;
    Phase_Control& pc = st.r.phase[ix(p)];
    const Phase_Symmetry& ps = st.r.symmetry[ix(p)];
    const symmetry::Space_Group_Data& g = st.kept.structure[ix(p)].Group;
    const bool magnetic = magnetic_jbt(pc.Jbt);
    // Basis functions are in use when Isy is -2 in a magnetic phase. MagMat then has a second
    // meaning: its size is the number of representations, and a negative sign says that imaginary
    // parts are present.
    const bool basis = pc.Isy == -2 && magnetic;
    const bool imaginary = basis && pc.MagMat < 0;
    const char* head = "  No.  IT   Symmetry symbol    Rotation part";
    const char* tail = "     Associated Translation";
    bool hexagonal = false;

    // Header.
    if (pc.Isy != 0) {
        put(unit, "(/,A,/)", {T(" => Symmetry operators read from file")});
        put(unit, "(A,I3,A,I3,/)", {T("  => NUMSPG:"), I(pc.Laue), T(" NMAGR:"), I(pc.MagMat)});
        const char* centro = pc.Cen == 1 ? " non-centrosymmetric" : " centrosymmetric";
        put(unit, "(A,I4)", {T(" -> The multiplicity of the general position is:"), I(pc.Nsym)});
        put(unit, "(A,A20)", {T(" -> The structure is treated as"), T(centro)});
        put(unit, "(/,A,A)", {T(head), T(tail)});
        // Picks the hexagonal text tables for operators read from a file, going by the Laue
        // number. The other branch takes the answer from the space group.
        hexagonal = pc.Laue >= 8 && pc.Laue <= 12;
    } else {
        pc.Laue = symmetry::Laue_Index_From_Text(std::string_view(g.Laue_Class).substr(0, std::min<std::size_t>(5, g.Laue_Class.size())));
        // A Centre_Kind of zero is raised to 1, the value that the rest of this function treats as
        // non-centrosymmetric.
        pc.Cen = std::max(g.Centre_Kind, 1);
        const std::string symbol = field(pc.Space_Group_Symbol, 20);
        put(unit, "(/,A,A)", {T(" => Symmetry information on space group: "), T(symbol)});
        // A multiplicity below 1 means the symbol gave no usable group. The return ends the block
        // before any operators are listed.
        if (g.General_Multiplicity < 1) {
            Stop_Warning_Box(" Space Group Symbol " + trimmed(symbol) + " is illegal: reflections cannot be generated!",
                             1);
            return;
        }
        symmetry::Lattice_Centring_From_Symbol(symbol);
        put(unit, "(A,I4)", {T(" -> The multiplicity of the general position is:"), I(g.General_Multiplicity)});
        put(unit, "(A,A)", {T(" -> The space group is "), T(field(g.Centrosymmetry_Text, 25))});
        put(unit, "(A,A51)", {T(" -> Lattice type"), T(field(g.Bravais_Lattice, 51))});
        put(unit, "(A,/)", {T(" -> Reduced set of symmetry operators:")});
        put(unit, "(A,A)", {T(head), T(tail)});
        hexagonal = g.Hexagonal;
    }

    // The operators, with what a magnetic phase adds under each.
    const int nsym = std::clamp(pc.Nsym, 0, static_cast<int>(ps.Operator_Code.size()));
    const int nbas = std::clamp(pc.N_Bas, 0, NBASIS);
    const int nreps = std::min(std::abs(pc.MagMat), NIREPS);
    for (int m = 1; m <= nsym; ++m) {
        // A number of 0 marks a code without an entry in the tables. Its symbol and rotation
        // columns are blank, but the translation is still printed.
        const int number = table_number(ps.Operator_Code[ix(m)], hexagonal);
        const auto& t = ps.Operator_Translation[ix(m)];
        put(unit, "(I4,A,I2,A,A14,A,A14,A,3F8.4,A)",
            {I(m), T(": ("), I(number), T(") "), T(element_symbol(number, hexagonal)), T(" --> "),
             T(rotation_text(number, hexagonal)), T(" + {"), R(t[0]), R(t[1]), R(t[2]), T("}")});
        if (basis) {
            // Both arrays must have their full size before they are indexed. If not, this operator
            // keeps its own line and goes without vectors.
            if (ps.Basis_Real.size() < Phase_Symmetry::basis_size || ps.Basis_Imag.size() < Phase_Symmetry::basis_size)
                continue;
            // Prints the vectors of representation r for operator m. The indices passed to
            // basis_index are zero-based in the order component, vector, representation, operator,
            // hence m - 1. Six vectors fit on a line; the 26X of the second line equals 1X plus
            // the 25 characters of text, so the vectors line up.
            auto vectors = [&](const char* text, const std::vector<float>& b, int r) {
                std::vector<core::Fmt_Value> v{T(text)};
                for (int k = 0; k < nbas; ++k) {
                    v.push_back(T("("));
                    for (int i = 0; i < 3; ++i) v.push_back(R(b[Phase_Symmetry::basis_index(i, k, r, m - 1)]));
                    v.push_back(T(") "));
                }
                put(unit, "(1X,A,6(A,3F8.4,A),/,26X,6(A,3F8.4,A))", v);
            };
            for (int r = 0; r < nreps; ++r) {
                vectors("  Basis Vectors (Real) : ", ps.Basis_Real, r);
                if (imaginary) vectors("  Basis Vectors (Imag) : ", ps.Basis_Imag, r);
            }
        } else if (std::abs(pc.Jbt) == 15) {
            // The test for 15 stands before the magnetic one because 15 passes both. Such a phase
            // lists its displacement matrices here and not its moment matrices.
            const int n = std::clamp(pc.DepMat, 0, NMAGM);
            for (int i = 1; i <= n; ++i)
                put(unit, hexagonal ? "(4X,A,I2,A,A19,A,F12.4)" : "(4X,A,I2,A,A13,A,F12.4)",
                    {T("  ("), I(i), T("): "), T(matrix_text(ps.Dep_Matrix_Code[ix(m)][ix(i)], hexagonal, true)),
                     T(" DPhas: "), R(ps.Dep_Matrix_Phase[ix(m)][ix(i)])});
        } else if (magnetic) {
            // A negative MagMat gives no lines here, since without basis functions it is a plain
            // count.
            const int n = std::clamp(pc.MagMat, 0, NMAGM);
            for (int i = 1; i <= n; ++i)
                put(unit, hexagonal ? "(4X,A,I2,A,A19,A,F12.4)" : "(4X,A,I2,A,A13,A,F12.4)",
                    {T("  ("), I(i), T("): "), T(matrix_text(ps.Mag_Matrix_Code[ix(m)][ix(i)], hexagonal, false)),
                     T(" MPhas: "), R(ps.Mag_Matrix_Phase[ix(m)][ix(i)])});
        }
    }

    // Which coefficients of the basis functions are imaginary.
    if (basis) {
        put(unit, "(/,A)", {T(" => Real(0)-Imaginary(1) indicators of basis functions coefficients")});
        std::vector<core::Fmt_Value> v;
        // One flag for a coefficient, taken from a list that is shared by the operators; that is
        // why it is printed once after the loop.
        for (int k = 1; k <= nbas; ++k) {
            v.push_back(T("  C"));
            v.push_back(I(k));
            v.push_back(T(":"));
            v.push_back(I(ps.Basis_Imag_Flags[ix(k)]));
            v.push_back(T(","));
        }
        if (!v.empty()) put(unit, "(4X,9(A,I1,A,I1,A))", v);
    }
    // The centrosymmetry of the magnetic structure: the time-reversal
    // sign the control file gave the centre of a centric group (+1 the
    // centre alone, -1 the centre with time reversal); nothing when the
    // group is acentric or no sign was given.
    const int centre = pc.Cen != 1 && nsym < static_cast<int>(ps.Time_Reversal.size()) ? ps.Time_Reversal[ix(nsym + 1)] : 0;
    // The sign of the centre is stored right after those of the nsym operators: with nsym = 8 it
    // is the ninth entry. The value 0 stands for an acentric group or a missing entry, and then
    // neither line is written.
    if (centre == 1) put(unit, "(/,A,/)", {T(" => The magnetic structure is centrosymmetric")});
    if (centre == -1) put(unit, "(/,A,/)", {T(" => The magnetic structure is non-centrosymmetric")});
}

// The same block for the run listing. Write_Symmetry_File_Phase_Heading calls the longer form with
// the symmetry file's unit.
void Write_Symmetry_Info(Engine_Job& job, int p) { Write_Symmetry_Info(job, p, Listing_Unit); }

// Opens the part of a phase in the symmetry file: title, operators, space-group report, then the
// title for the atoms. Write_Atom_Site_Symmetry writes to the same unit without naming the phase,
// so its calls belong after this one.
void Write_Symmetry_File_Phase_Heading(Engine_Job& job, int p) {
    if (p < 1 || p > NPHT) return;
    constexpr int U = Symmetry_Unit;
    put(U, "(/,A)", {T("            --------------------------------")});
    put(U, "(A,I2)", {T("            SYMMETRY INFORMATION ON PHASE:"), I(p)});
    put(U, "(A,/)", {T("            --------------------------------")});
    Write_Symmetry_Info(job, p, U);
    symmetry::Print_SpaceGroup_Report(job.state.kept.structure[ix(p)].Group, U);
    put(U, "(/,A)", {T("       -------------------------------------------------")});
    put(U, "(A,I2)", {T("       INFORMATION ON SITE SYMMETRY OF ATOMS IN PHASE:"), I(p)});
    put(U, "(A,/)", {T("       -------------------------------------------------")});
}

// Prints the site group and orbit of one atom. The atom number indexes the common atom list
// directly, while p supplies the space group, so the caller must pass an atom that belongs to
// phase p.
void Write_Atom_Site_Symmetry(Engine_Job& job, int p, int atom) {
    if (p < 1 || p > NPHT || atom < 1 || atom > NATS) return;
    constexpr int U = Symmetry_Unit;
    const Engine_State& st = job.state;
    const symmetry::Space_Group_Data& g = st.kept.structure[ix(p)].Group;
    const Atom_Entry& a = st.r.atoms[ix(atom)];
    const core::Vec3<float> x0{a.Atom_Value[0], a.Atom_Value[1], a.Atom_Value[2]};
    // The site symmetry and the orbit are worked out from the reduced position, but the heading
    // prints x0 as the atom holds it. The coordinates in the heading can therefore differ from
    // those in the orbit by whole cells.
    const std::array<float, 3> reduced = core::Reduce_To_Unit_Cell(std::array<float, 3>{x0[0], x0[1], x0[2]});
    const core::Vec3<float> x{reduced[0], reduced[1], reduced[2]};

    // Site operators and orbit of the reduced position.
    int nsite = 0;
    // A crystallographic point group has at most 48 operations, which sets the room for the site
    // operators and their shifts.
    std::vector<int> site_ops(48, 0);
    std::vector<core::Vec3<float>> site_shift(48);
    symmetry::Site_Symmetry_Ops(x, g, nsite, site_ops, site_shift);
    int m = 0;
    std::vector<core::Vec3<float>> orbit(Orbit_Room);
    std::vector<int> image_ops(Orbit_Room, 0);
    symmetry::Orbit_With_Ops(x, g, m, orbit, image_ops);
    // The count controls the loop over orbit and image_ops below, so it is held to the room they
    // were given.
    m = std::clamp(m, 0, Orbit_Room);

    const std::string label = field(a.Atom, 6);
    put(U, "(/,A,A,A,3F10.5,A,I3)",
        {T("  -> Information on Atom: "), T(label), T(" at position: "), R(x0[0]), R(x0[1]), R(x0[2]),
         T("  Multiplicity: "), I(m)});
    nsite = std::clamp(nsite, 0, 48);
    // A single site operator is the identity alone, which means a general position. For the same
    // reason the list below starts at the second entry.
    if (nsite < 2) {
        line(U, "     The above atom is in a general position (no constraints in atom positions)");
    } else {
        line(U, "     List of symmetry operators and symmetry elements of the site point group:");
        for (int j = 2; j <= nsite; ++j) {
            // Site operators are stored as 1-based numbers into the group's list; a number outside
            // it is skipped without a line.
            const int op = site_ops[ix(j)];
            if (op < 1 || op > static_cast<int>(g.Operators.size())) continue;
            const symmetry::Sym_Op& s = g.Operators[ix(op)];
            // The cell shift is added to the operator's own translation so that the printed
            // operator leaves the atom where it is. An atom at x = 0.5 under -x lands at -0.5 and
            // needs a shift of 1.
            const core::Vec3<float> t{s.Translation_Part[0] + site_shift[ix(j)][0],
                                      s.Translation_Part[1] + site_shift[ix(j)][1],
                                      s.Translation_Part[2] + site_shift[ix(j)][2]};
            std::string text(40, ' ');
            symmetry::Int_Sym_Op_To_Text(s.Rotation_Part, t, text);
            core::Mat3<int> r{};
            core::Vec3<float> tt{};
            // The text just written is read back, and the symbol is derived from that result.
            // Operator and symbol in the line below thus describe the same operation.
            symmetry::Read_Sym_Op_Text(text, 1, r, &tt);
            std::string symbol(40, ' ');
            symmetry::Sym_Op_Symbol(r, tt, symbol);
            put(U, "(A,I2,A,T20,A,T50,A)", {T("     Operator "), I(j), T(": "), T(text), T(trimmed(symbol))});
        }
        // Shown for special positions alone, as this is inside the branch for two or more site
        // operators. Entries 0 to 2 are the coordinate codes and 12 to 17 the six anisotropic
        // ones.
        if (st.kept.header.Aut != 0) {
            const auto& c = a.Atom_Code;
            put(U, "(A,3F10.4)", {T("     Codes for atom coordinates  (Automatic Constraints):"), R(c[0]), R(c[1]), R(c[2])});
            put(U, "(A,6F10.4)",
                {T("     Codes for anisotropic betas (Automatic Constraints):"), R(c[12]), R(c[13]), R(c[14]),
                 R(c[15]), R(c[16]), R(c[17])});
        }
    }
    // The orbit, each point with the operator that gives it.
    put(U, "(/,A,A,/)", {T("     --> Complete orbit of the atom: "), T(label)});
    for (int k = 1; k <= m; ++k) {
        const int op = image_ops[ix(k)];
        // An operator number without a text leaves the last column empty; the point itself is
        // still listed.
        const std::string text =
            op >= 1 && op <= static_cast<int>(g.Operator_Texts.size()) ? trimmed(g.Operator_Texts[ix(op)]) : "";
        const auto& q = orbit[ix(k)];
        put(U, "(A,I3,A,T20,3F9.5,4X,A)",
            {T("         " + trimmed(label) + "("), I(k), T(")"), R(q[0]), R(q[1]), R(q[2]), T(text)});
    }
}

}  // namespace kestrel::engine
