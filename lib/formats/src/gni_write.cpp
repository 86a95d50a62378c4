// SPDX-License-Identifier: GPL-3.0-or-later
// The gni writers compose their lines with the format layer's edit
// descriptors, then write them to the caller's unit.
#include "kestrel/formats/gni_write.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/adp.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#include <algorithm>
#include <span>

namespace kestrel::formats {

namespace {

using core::put_fixed;
using core::put_int;
using core::put_text;

// The first width characters of the 30-character value text.
void put_value(std::string& out, float value, float sigma, int width) {
    std::string t(30, ' ');
    core::Value_Sigma_Text(value, sigma, t);
    put_text(out, t, width);
}

// Appends six fields of 14 columns, 84 in all, in the order the tensor is stored; v and s are
// paired by index, so both must use the same component order.
void put_tensor(std::string& out, const crystal::Tensor6& v, const crystal::Tensor6& s) {
    for (std::size_t k = 0; k < 6; ++k) put_value(out, v[k], s[k], 14);
}

constexpr std::string_view atom_caption =
    "Atom  Type     x/a           y/b           z/c           Biso          Occ           Spin    "
    "Charge    Info";
// Pins the caption's length, so an edit that adds or drops a blank, and so shifts the headings
// after it, fails to compile.
static_assert(atom_caption.size() == 107);

// Stops at the first record that fails and puts the unit and its error text in the format error;
// records already written stay on the unit. An empty list writes nothing and leaves the error as
// it was.
void write_lines(int unit, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (core::unit_write_record(unit, line) != 0) {
            Set_Format_Error("Error writing the gni file on unit " + std::to_string(unit) + ": " +
                             core::unit_last_error());
            return;
        }
    }
}

// Picks the column headings from the first letter alone, in either case: "cartesian" and "C" both
// give the XC, YC, ZC line. An unknown letter gets the neutral Coor1 to Coor3 headings.
std::string_view molecule_caption(std::string_view type) {
    // The empty test must come first, since type[0] on an empty view is undefined; the blank it
    // gives falls to the default case.
    const char c = type.empty() ? ' ' : core::upper_char(type[0]);
    switch (c) {
        case 'C': return "!Atom   Type        XC          YC          ZC    N1  N2  N3      Biso        Occ ";
        case 'F': return "!Atom   Type        X           Y           Z     N1  N2  N3      Biso        Occ ";
        case 'S': return "!Atom   Type    distance      Theta       Phi     N1  N2  N3      Biso        Occ ";
        case 'Z': return "!Atom   Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3      Biso        Occ ";
        default: return "!Atom   Type      Coor1       Coor2       Coor3   N1  N2  N3      Biso        Occ ";
    }
}

// Whether the Hermann-Mauguin symbol rebuilds the group (a group without
// operators has nothing to lose).
bool symbol_names_group(const symmetry::Space_Group_Data& group) {
    // True here sends the header to its Spgr line, even with a blank symbol, because there would
    // be no operator to write as SYMM.
    if (group.General_Multiplicity < 1 || group.Operator_Texts.empty()) return true;
    if (core::is_blank(group.HM_Symbol)) return false;
    symmetry::Space_Group_Data rebuilt;
    // A round trip decides: the symbol is expanded into a fresh group, and that group must match
    // the given one in both tests below. One that expands to a different group, or to another
    // number of operators, counts as not naming it.
    symmetry::Set_SpaceGroup(group.HM_Symbol, rebuilt);
    return symmetry::Equal_Space_Groups(rebuilt, group) &&
           rebuilt.General_Multiplicity == group.General_Multiplicity;
}

std::span<const crystal::Atom_Record> atoms_of(const crystal::Atom_List& list) {
    // The count is raised to 0 while still signed: -1 cast straight to size_t would become huge,
    // and min would then return the whole array. With Num_Atoms 12 and 10 records held, n is 10.
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(list.Num_Atoms, 0)), list.Atoms.size());
    // The span only borrows the records, so the list must outlive it and not be resized meanwhile.
    return {list.Atoms.data(), n};
}

std::span<const crystal::Atom_Record> free_atoms_of(const crystal::Molecular_Crystal& c) {
    // Same clamping as in atoms_of, with N_Free as the claimed count.
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(c.N_Free, 0)), c.Atoms.size());
    return {c.Atoms.data(), n};
}

void molecular_crystal_atoms(const crystal::Molecular_Crystal& c, std::vector<std::string>& lines) {
    const auto free = free_atoms_of(c);
    // With no free atoms the table is skipped altogether, because the table writer would otherwise
    // put its "No atoms" line ahead of the molecules.
    if (!free.empty()) Gni_Atom_Table_Lines(free, &c.Cell, lines);
    const std::size_t mols = std::min(static_cast<std::size_t>(std::max(c.N_Mol, 0)), c.Mols.size());
    for (std::size_t m = 0; m < mols; ++m) Gni_Molecule_Lines(c.Mols[m], lines);
}

}  // namespace

// Appends to lines without clearing it, so callers can build a whole file in one vector by calling
// the writers in file order.
void Gni_Header_Lines(const crystal::Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                      std::optional<std::string_view> title, std::vector<std::string>& lines) {
    // A title that is present but blank still gives a TITLE line; only an absent one gives none.
    if (title) lines.push_back("TITLE " + std::string(core::trim_right(*title)));
    lines.emplace_back("!  Automatically generated GNI file (Write_GNI)");
    lines.emplace_back(
        "!         a               b               c            alpha           beta            gamma");
    std::string c = "Cell ";
    for (std::size_t k = 0; k < 3; ++k) put_value(c, cell.Lengths[k], cell.Lengths_Sigma[k], 16);
    for (std::size_t k = 0; k < 3; ++k) put_value(c, cell.Angles[k], cell.Angles_Sigma[k], 16);
    lines.push_back(std::move(c));
    std::string n = "!     Space Group # ";
    put_int(n, group.Group_Number, 3);
    lines.push_back(std::move(n));
    // Exactly one form is active: either the Spgr line, or the SYMM list with the symbol kept
    // behind a "!".
    if (symbol_names_group(group)) {
        lines.push_back("Spgr  " + core::fixed(group.HM_Symbol, 20));
        return;
    }
    // A group built from operators may have no symbol ("unknown") that the
    // reader could rebuild it from: its general position is written as SYMM
    // lines instead, the complete list the reader takes.
    lines.push_back("!Spgr  " + core::fixed(group.HM_Symbol, 20));
    // At least 1 here, since symbol_names_group returns true when the multiplicity is below 1 or
    // no texts are held. Taking the smaller count keeps the index inside Operator_Texts:
    // multiplicity 8 with 4 texts writes 4 lines.
    const std::size_t m = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(group.General_Multiplicity, 0)), group.Operator_Texts.size());
    for (std::size_t k = 0; k < m; ++k)
        lines.push_back("SYMM " + std::string(core::trim(group.Operator_Texts[k])));
}

// The cell may be null; it serves only to add the converted tensor as a "!" line under the stored
// one.
void Gni_Atom_Table_Lines(std::span<const crystal::Atom_Record> atoms, const crystal::Crystal_Cell* cell,
                          std::vector<std::string>& lines) {
    if (atoms.empty()) {
        lines.emplace_back("!  No atoms ...");
        return;
    }
    // The label column fits the longest label, held between 4 and 20: labels of 2 and 6 characters
    // give 6, and one of 25 gives 20.
    std::size_t label_width = 4;
    for (const crystal::Atom_Record& a : atoms) label_width = std::max(label_width, core::len_trim(a.Label));
    label_width = std::min<std::size_t>(label_width, 20);

    // The lower bound of 4 keeps this unsigned subtraction from wrapping. The caption moves right
    // with the labels: at width 4 "Atom" stands after 7 columns, just where the labels start in
    // the lines below, and at width 10 the blanks grow from 1 to 7 to make room.
    lines.push_back("!     " + std::string(label_width - 3, ' ') + std::string(atom_caption));
    for (const crystal::Atom_Record& a : atoms) {
        std::string l = "Atom   ";
        put_text(l, core::trim_right(a.Label), static_cast<int>(label_width + 1));
        l += "  ";
        l += core::fixed(a.Chem_Symbol, 2);
        l += "   ";
        for (std::size_t k = 0; k < 3; ++k) put_value(l, a.Coords[k], a.Coords_Sigma[k], 14);
        put_value(l, a.Biso, a.Biso_Sigma, 14);
        put_value(l, a.Occ, a.Occ_Sigma, 14);
        // Moment and charge carry no sigma and keep two decimals, so finer digits do not reach the
        // file.
        put_fixed(l, a.Mag_Moment, 8, 2);
        put_fixed(l, a.Charge, 8, 2);
        l += "   # ";
        l += core::fixed(a.Info, 40);
        lines.push_back(std::move(l));

        // The comparison is exact; an atom of another thermal kind is complete with its Atom line,
        // where Biso already stands.
        if (a.Thermal_Kind != "aniso") continue;
        // The stored tensor goes out unconverted under the keyword of its own kind, so no rounding
        // from a conversion enters the active line.
        if (a.Aniso_Kind == "beta") {
            std::string b = "Beta   ";
            put_tensor(b, a.Aniso, a.Aniso_Sigma);
            lines.push_back(std::move(b));
            if (cell) {
                std::string u = "!U_ij  ";
                // The sigmas pass through the same conversion as the values, which keeps the two
                // in step component by component.
                put_tensor(u, crystal::Convert_Betas_U(a.Aniso, *cell),
                           crystal::Convert_Betas_U(a.Aniso_Sigma, *cell));
                lines.push_back(std::move(u));
            }
        } else if (a.Aniso_Kind == "u_ij") {
            std::string u = "U_ij  ";
            put_tensor(u, a.Aniso, a.Aniso_Sigma);
            lines.push_back(std::move(u));
            if (cell) {
                std::string b = "!Beta  ";
                put_tensor(b, crystal::Convert_U_Betas(a.Aniso, *cell),
                           crystal::Convert_U_Betas(a.Aniso_Sigma, *cell));
                lines.push_back(std::move(b));
            }
        } else if (a.Aniso_Kind == "b_ij") {
            // B coefficients are written as read, so that the atom keeps its
            // tensor when the file is read back (B_IJ lines are read as such);
            // left out, the atom would come back isotropic.
            std::string b = "B_ij  ";
            put_tensor(b, a.Aniso, a.Aniso_Sigma);
            lines.push_back(std::move(b));
            if (cell) {
                std::string beta = "!Beta  ";
                put_tensor(beta, crystal::Convert_B_Betas(a.Aniso, *cell),
                           crystal::Convert_B_Betas(a.Aniso_Sigma, *cell));
                lines.push_back(std::move(beta));
            }
        }
    }
}

void Gni_Molecule_Lines(const crystal::Molecule& mol, std::vector<std::string>& lines) {
    lines.emplace_back();
    std::string head = "MOLEX  ";
    // The count is written as stored, before the arrays are checked further down.
    put_int(head, mol.N_Atoms, 3);
    head += "  ";
    head += core::trim_right(mol.Name);
    head += "  ";
    // This is the same first letter that molecule_caption uses for the headings, so the two agree.
    head += core::fixed(mol.Coordinates_Type, 1);
    lines.push_back(std::move(head));
    lines.emplace_back(
        "!    Xc         Yc          Zc        Phi        Theta      Chi     TypeAngles TypeThermal");
    std::string pos;
    // Centre and angles fill 6 fields of 11, 66 columns; the blanks that follow put the angle type
    // after column 72 and the TLS type after column 83.
    for (std::size_t k = 0; k < 3; ++k) put_fixed(pos, mol.Centre[k], 11, 5);
    for (std::size_t k = 0; k < 3; ++k) put_fixed(pos, mol.Angles[k], 11, 5);
    pos += std::string(6, ' ');
    pos += core::fixed(mol.Angles_Type, 1);
    pos += std::string(10, ' ');
    pos += core::fixed(mol.TLS_Type, 3);
    lines.push_back(std::move(pos));
    std::string codes;
    // One code per value above, in the same order, but 10 columns wide instead of 11, so the sixth
    // code ends at column 60 and the sixth value at 66.
    for (std::size_t k = 0; k < 3; ++k) put_int(codes, mol.Centre_Pars[k], 10);
    for (std::size_t k = 0; k < 3; ++k) put_int(codes, mol.Angles_Pars[k], 10);
    codes += "   ! Refinemencodes";
    lines.push_back(std::move(codes));
    lines.emplace_back(molecule_caption(mol.Coordinates_Type));

    const std::size_t n = static_cast<std::size_t>(std::max(mol.N_Atoms, 0));
    // The loop indexes six arrays by atom number, so it runs only once their consistency is
    // confirmed. A molecule that fails keeps its heading lines and gets no atom lines.
    if (!crystal::Molecule_Arrays_Consistent(mol)) return;
    for (std::size_t i = 0; i < n; ++i) {
        std::string l;
        l += core::fixed(mol.Labels[i], 20);
        l += "  ";
        l += core::fixed(mol.Species[i], 4);
        for (std::size_t k = 0; k < 3; ++k) put_fixed(l, mol.Coords[i][k], 12, 5);
        for (std::size_t k = 0; k < 3; ++k) put_int(l, mol.Conn[i][k], 4);
        put_fixed(l, mol.Biso[i], 12, 5);
        put_fixed(l, mol.Occ[i], 12, 5);
        lines.push_back(std::move(l));
    }
}

// The error is cleared first, so what it holds afterwards belongs to this call. All lines are
// composed in memory before the first one is written.
void Write_GNI(int unit, const crystal::Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
               const crystal::Atom_List& atoms, std::optional<std::string_view> title) {
    Clear_Format_Error();
    std::vector<std::string> lines;
    Gni_Header_Lines(cell, group, title, lines);
    Gni_Atom_Table_Lines(atoms_of(atoms), &cell, lines);
    write_lines(unit, lines);
}

void Write_GNI_Molcrys(int unit, const crystal::Molecular_Crystal& crystal,
                       std::optional<std::string_view> title) {
    Clear_Format_Error();
    std::vector<std::string> lines;
    Gni_Header_Lines(crystal.Cell, crystal.SpG, title, lines);
    molecular_crystal_atoms(crystal, lines);
    write_lines(unit, lines);
}

// Writes atoms and molecules without the header lines; with no unit given they go to standard
// output.
void Write_GNI_Atoms(const crystal::Molecular_Crystal& crystal, std::optional<int> unit) {
    Clear_Format_Error();
    std::vector<std::string> lines;
    molecular_crystal_atoms(crystal, lines);
    write_lines(unit.value_or(core::Stdout_Unit), lines);
}

void Write_GNI_Atom_List(const crystal::Atom_List& atoms, std::optional<int> unit,
                         const crystal::Crystal_Cell* cell) {
    Clear_Format_Error();
    std::vector<std::string> lines;
    Gni_Atom_Table_Lines(atoms_of(atoms), cell, lines);
    write_lines(unit.value_or(core::Stdout_Unit), lines);
}

// Unlike Write_GNI_Atoms, this leaves the molecules out, and a crystal without free atoms still
// yields the "No atoms" line.
void Write_GNI_Free_Atoms(const crystal::Molecular_Crystal& crystal, std::optional<int> unit) {
    Clear_Format_Error();
    std::vector<std::string> lines;
    Gni_Atom_Table_Lines(free_atoms_of(crystal), &crystal.Cell, lines);
    write_lines(unit.value_or(core::Stdout_Unit), lines);
}

}  // namespace kestrel::formats
