// SPDX-License-Identifier: GPL-3.0-or-later
// The listing of an engine molecule record: its header, tensors, atom table,
// geometrical centre and Euler matrix, in fixed columns.
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/rigid/molecule.hpp"
#include "molecule_maths.hpp"

namespace kestrel::engine {

using namespace molecule_maths;

namespace {

// Turns a molecule record into a fixed-column listing and writes it to an output unit. The lines
// are first collected in a vector without touching the record, and the print routine then sends
// them one by one, so the text can be had without any output. The coordinate kind, read without
// regard to case, selects the description, the column titles and whether a geometrical centre is
// worked out. Numbers of both precisions are widened to double and go through the same formatting
// calls.
char upper(char c) noexcept {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

template <class Seq>
std::string fixed_fields(const Seq& values, int w, int d) {
    std::string s;
    for (const auto v : values) core::put_fixed(s, static_cast<double>(v), w, d);
    return s;
}

// 28 blanks, so that whatever is appended starts in column 29. The atom table, its titles and the
// Euler matrix rows all rely on it to line up.
const std::string column_29(28, ' ');

}  // namespace

template <class Real>
std::vector<std::string> Molecule_Record_Lines(const Basic_Molecule_Record<Real>& mol) {
    std::vector<std::string> out;
    // Cut to 80 characters before the trailing blanks go, so a blank-filled name does not push the
    // closing brackets of the later headings far to the right.
    const std::string name(core::trim_right(std::string_view(mol.Molecule_Name).substr(0, 80)));
    const char type = upper(mol.Coordinates_Type);

    out.emplace_back();
    out.emplace_back();
    out.push_back(" =>  MOLECULE of name :  " + name);
    // Stays in force for a kind letter that none of the cases knows; the listing goes on with
    // neutral column titles.
    const char* description = "UNKNOWN ";
    switch (type) {
        case 'C': description = "CARTESIAN COORDINATES"; break;
        case 'F': description = "FRACTIONAL COORDINATES"; break;
        case 'S': description = "SPHERICAL COORDINATES"; break;
        case 'Z': description = "Z-MATRIX"; break;
        default: break;
    }
    out.push_back(std::string("            Type of Molecular description: ") + description);
    // This is the stored count, which can differ from the number of rows in the table below when
    // the arrays are empty.
    out.push_back("                          Number of atoms: " + core::fmt_int(mol.N_Atoms, 3));
    out.push_back("         Fractional coordinates of centre: " + fixed_fields(mol.Centre, 11, 5));
    std::string orientation = "   Orientation POLAR angles (PHI,THE,CHI): " + fixed_fields(mol.Orientation, 11, 5);
    orientation += " (radians:";
    // The angles are stored in degrees and repeated here in radians: 90 is listed as 1.57080.
    for (const Real a : mol.Orientation)
        core::put_fixed(orientation, static_cast<double>(a) * 0.017453292519943295, 9, 5);
    orientation += ")";
    out.push_back(orientation);

    // Only upper-case letters switch the tensor lines on.
    const std::string kind = fixed_width(mol.Thermal_Kind, 3);
    // The letters count by position, not by presence: "TLS" lists all three tensors and " L " the
    // second alone, while "LT" lists none. Padding to three characters makes the three index reads
    // valid for a shorter text.
    if (kind[0] == 'T') out.push_back("       T-tensor (T11,T22,T33,T12,T13,T23): " + fixed_fields(mol.T_Tensor, 11, 5));
    if (kind[1] == 'L') out.push_back("       L-tensor (L11,L22,L33,L12,L13,L23): " + fixed_fields(mol.L_Tensor, 11, 5));
    if (kind[2] == 'S') {
        // The matrix indices start at 0, so row(0) holds S11, S12 and S13.
        const auto row = [&](int i) {
            return fixed_fields(std::array<Real, 3>{mol.S_Tensor(i, 0), mol.S_Tensor(i, 1), mol.S_Tensor(i, 2)}, 11, 5);
        };
        out.push_back("       S-tensor             (S11,S12,S13): " + row(0));
        out.push_back("     + Refinement codes     (S21,S22,S23): " + row(1));
        out.push_back("                            (S31,S32,S33): " + row(2));
    }

    // The titles are spaced by hand to match the field widths used for the atom rows; a change of
    // width there has to be repeated in all five texts.
    const char* header = "Atom    Type      Coor1       Coor2       Coor3   N1  N2  N3      Biso        Occ ";
    switch (type) {
        case 'C': header = "Atom    Type        XC          YC          ZC    N1  N2  N3      Biso        Occ "; break;
        case 'F': header = "Atom    Type        X           Y           Z     N1  N2  N3      Biso        Occ "; break;
        case 'S': header = "Atom    Type    distance      Theta       Phi     N1  N2  N3      Biso        Occ "; break;
        case 'Z': header = "Atom    Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3      Biso        Occ "; break;
        default: break;
    }
    out.push_back(column_29 + header);
    // The atoms the arrays hold: a record whose arrays were released keeps
    // its N_Atoms but has no atom to list.
    const int n = mol.Atom_Count();
    for (int k = 0; k < n; ++k) {
        const auto j = static_cast<std::size_t>(k);
        // Label and type are cut as well as padded, so an overlong one cannot shift the numbers
        // that follow.
        std::string line = column_29 + fixed_width(mol.Atom_Label[j], 6) + "  " + fixed_width(mol.Atom_Type[j], 4);
        line += fixed_fields(mol.Coordinates[j], 12, 5);
        for (const int r : mol.Neighbour_Index[j]) core::put_int(line, r, 4);
        core::put_fixed(line, static_cast<double>(mol.Biso[j]), 12, 5);
        core::put_fixed(line, static_cast<double>(mol.Occ[j]), 12, 5);
        out.push_back(line);
    }

    // The geometrical centre: the atoms of type "ZE" add nothing but count in
    // the divisor. A record without atoms has no centre and lists none.
    if ((type == 'C' || type == 'F') && n > 0) {
        // Distances and angles cannot be averaged into a point, hence the restriction to Cartesian
        // and fractional triples. The mean ignores mass and occupancy, and the result is listed
        // without changing the stored Centre. Three atoms at x = 0, 3 and 9, the last of type
        // "ZE", give (0 + 3) / 3 = 1.
        Vec3<Real> sum{};
        for (int k = 0; k < n; ++k) {
            const auto j = static_cast<std::size_t>(k);
            // The comparison is case-sensitive: an atom of type "Ze" enters the sum like any
            // other.
            if (core::trim_right(fixed_width(mol.Atom_Type[j], 4)) == "ZE") continue;
            sum = add(sum, mol.Coordinates[j]);
        }
        const Vec3<Real> centre = scaled(Real(1) / static_cast<Real>(n), sum);
        out.emplace_back();
        out.emplace_back();
        out.push_back("  => Geometrical centre of molecule ( " + name + " ):" + fixed_fields(centre, 10, 5));
    }
    out.emplace_back();
    out.push_back("  => Euler Matrix of molecule ( " + name + " ):");
    // One line per matrix row; this block is written for a record without atoms too.
    for (int i = 0; i < 3; ++i)
        out.push_back(column_29 + fixed_fields(std::array<Real, 3>{mol.Euler_Matrix(i, 0), mol.Euler_Matrix(i, 1),
                                                                   mol.Euler_Matrix(i, 2)},
                                               10, 5));
    return out;
}

template <class Real>
void Print_Molecule_Record(const Basic_Molecule_Record<Real>& mol, std::optional<int> unit) {
    // Without a unit the listing goes to standard output.
    const int u = unit.value_or(core::Stdout_Unit);
    for (const std::string& line : Molecule_Record_Lines(mol)) core::unit_write_record(u, line);
}

// Both precisions are instantiated here because the template bodies are not in a header.
template std::vector<std::string> Molecule_Record_Lines(const Molecule_Record&);
template std::vector<std::string> Molecule_Record_Lines(const Molecule_Record_dp&);
template void Print_Molecule_Record(const Molecule_Record&, std::optional<int>);
template void Print_Molecule_Record(const Molecule_Record_dp&, std::optional<int>);

}  // namespace kestrel::engine
