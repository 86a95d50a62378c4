// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/molecule_print.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/group_report.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace kestrel::crystal {

namespace {

// A position past the end reads as a blank, so an empty coordinate type falls into the default
// branch of the switches below, and a short TLS_Type just lacks the later tensors.
char first_char(const std::string& s, std::size_t k = 0) { return k < s.size() ? s[k] : ' '; }

// Column titles of the atom table for a coordinate kind, long form; the short
// form stops after "N3 ".
std::string_view table_heading(char kind) {
    // The titles must keep the same width up to "N3 ": Molecule_Records cuts whichever it gets at
    // 61 characters for the short form.
    switch (kind) {
    case 'C': case 'c':
        return "Atom    Type        XC          YC          ZC    N1  N2  N3      Biso        Occ ";
    case 'F': case 'f':
        return "Atom    Type        X           Y           Z     N1  N2  N3      Biso        Occ ";
    case 'S': case 's':
        return "Atom    Type    distance      Theta       Phi     N1  N2  N3      Biso        Occ ";
    case 'Z': case 'z':
        return "Atom    Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3      Biso        Occ ";
    default:
        return "Atom    Type      Coor1       Coor2       Coor3   N1  N2  N3      Biso        Occ ";
    }
}

std::string_view kind_line(char kind) {
    switch (kind) {
    case 'C': case 'c': return "            Type of Molecular description: CARTESIAN COORDINATES";
    case 'F': case 'f': return "            Type of Molecular description: FRACTIONAL COORDINATES";
    case 'S': case 's': return "            Type of Molecular description: SPHERICAL COORDINATES";
    case 'Z': case 'z': return "            Type of Molecular description: Z-MATRIX";
    default: return "            Type of Molecular description: UNKNOWN ";
    }
}

constexpr std::string_view codes_label = "                         Refinement codes: ";

// Takes anything that yields floats, so the same helper writes the three numbers of a centre and
// the six of a tensor, each 11 wide with 5 decimals.
template <class Values>
std::string labelled(std::string_view label, const Values& values) {
    std::string line(label);
    for (float v : values) core::put_fixed(line, v, 11, 5);
    return line;
}

// The number of atoms every array used by the listing holds, at most N_Atoms.
std::size_t listed_atoms(const Molecule& mol, bool placed) {
    // Tested before the cast, which would turn a negative count into a huge one.
    if (mol.N_Atoms < 1) return 0;
    std::size_t n = static_cast<std::size_t>(mol.N_Atoms);
    for (std::size_t s : {mol.Labels.size(), mol.Species.size(), mol.Coords.size(), mol.Conn.size()})
        n = std::min(n, s);
    // Only the rows of a placed molecule read these arrays, so their sizes must not shorten the
    // listing of an unplaced one. With N_Atoms 5 and four labels, four rows are listed either way.
    if (placed)
        for (std::size_t s : {mol.Biso.size(), mol.Occ.size(), mol.Coords_Codes.size(),
                              mol.Biso_Codes.size(), mol.Occ_Codes.size()})
            n = std::min(n, s);
    return n;
}

void position_block(const Molecule& mol, std::vector<std::string>& out) {
    out.push_back(labelled("         Fractional coordinates of centre: ", mol.Centre));
    out.push_back(labelled(codes_label, mol.Centre_Codes));
    // Any type other than 'E', an empty one included, is labelled as polar.
    std::string angles = labelled(first_char(mol.Angles_Type) == 'E' ? "   Orientation EULER angles (alp,bet,gam): "
                                                         : "   Orientation POLAR angles (PHI,THE,CHI): ",
                                  mol.Angles);
    angles += " (radians:";
    // The stored angles are in degrees; 90 is shown again as 1.57080.
    for (float a : mol.Angles) core::put_fixed(angles, static_cast<double>(a) * 0.017453292519943295, 9, 5);
    angles += ")";
    out.push_back(std::move(angles));
    out.push_back(labelled(codes_label, mol.Angles_Codes));
    // Each letter counts only at its own place: "TLS" gives all three tensors and "T S" the first
    // and last, but "LS" gives none, since neither letter stands where it is looked for.
    if (first_char(mol.TLS_Type, 0) == 'T') {
        out.push_back(labelled("       T-tensor (T11,T22,T33,T12,T13,T23): ", mol.T_Tensor));
        out.push_back(labelled(codes_label, mol.T_Codes));
    }
    if (first_char(mol.TLS_Type, 1) == 'L') {
        out.push_back(labelled("       L-tensor (L11,L22,L33,L12,L13,L23): ", mol.L_Tensor));
        out.push_back(labelled(codes_label, mol.L_Codes));
    }
    if (first_char(mol.TLS_Type, 2) == 'S') {
        // Unlike T and L, this tensor has its codes on the same line as its values: three values,
        // a gap, then the three codes of that row.
        static constexpr std::array<std::string_view, 3> row_label{
            "       S-tensor             (S11,S12,S13): ", "     + Refinement codes     (S21,S22,S23): ",
            "                            (S31,S32,S33): "};
        for (int r = 0; r < 3; ++r) {
            std::string line(row_label[static_cast<std::size_t>(r)]);
            for (int c = 0; c < 3; ++c) core::put_fixed(line, mol.S_Tensor(r, c), 11, 5);
            line += "     ";
            for (int c = 0; c < 3; ++c) core::put_fixed(line, mol.S_Codes(r, c), 11, 5);
            out.push_back(std::move(line));
        }
    }
}

}  // namespace

void Molecule_Records(const Molecule& mol, std::vector<std::string>& out) {
    // Records left from an earlier call are dropped, so a caller can use one vector for several
    // molecules.
    out.clear();
    const bool placed = mol.Placed;
    const char kind = first_char(mol.Coordinates_Type);
    const std::string name(core::trim_right(mol.Name));

    out.emplace_back();
    out.emplace_back();
    out.push_back(" =>  MOLECULE of name :  " + name);
    out.emplace_back(kind_line(kind));
    std::string count = "                          Number of atoms: ";
    // This is N_Atoms as stored, while the rows below stop at the shortest array, so the two can
    // differ.
    core::put_int(count, mol.N_Atoms, 3);
    out.push_back(std::move(count));
    if (placed) position_block(mol, out);

    const std::string_view heading = table_heading(kind);
    // An unplaced molecule has no Biso and Occ columns, so its heading is cut to match its rows.
    out.push_back(std::string(28, ' ') + std::string(placed ? heading : heading.substr(0, 61)));

    // Dummy atoms (species "ZE" placed, "DU" otherwise) stay out of the centre,
    // which averages the atoms summed.
    const std::string_view dummy = placed ? "ZE  " : "DU  ";
    std::array<float, 3> sum{};
    int summed = 0;
    const std::size_t n = listed_atoms(mol, placed);
    for (std::size_t i = 0; i < n; ++i) {
        std::string line(28, ' ');
        line += core::fixed(mol.Labels[i], 20);
        line += "  ";
        // Brought to four characters first, because the dummy names are compared with their
        // trailing blanks.
        const std::string species = core::fixed(mol.Species[i], 4);
        line += species;
        for (float x : mol.Coords[i]) core::put_fixed(line, x, 12, 5);
        for (int c : mol.Conn[i]) core::put_int(line, c, 4);
        // A dummy atom still gets its row; it is only left out of the sum and of the number the
        // sum is divided by.
        if (species != dummy) {
            for (int k = 0; k < 3; ++k) sum[static_cast<std::size_t>(k)] += mol.Coords[i][static_cast<std::size_t>(k)];
            ++summed;
        }
        // The row ends after the links here; listed_atoms has not checked the arrays read below
        // for an unplaced molecule.
        if (!placed) {
            out.push_back(std::move(line));
            continue;
        }
        core::put_fixed(line, mol.Biso[i], 12, 5);
        core::put_fixed(line, mol.Occ[i], 12, 5);
        out.push_back(std::move(line));
        const Vec3<float>& xc = mol.Coords_Codes[i];
        // A second line is written only when at least one of the five codes differs from zero by
        // more than 1.0e-5; the absolute value makes negative codes count too.
        const bool vary = std::any_of(xc.begin(), xc.end(), [](float c) { return std::fabs(c) > 1.0e-5f; }) ||
                          std::fabs(mol.Biso_Codes[i]) > 1.0e-5f || std::fabs(mol.Occ_Codes[i]) > 1.0e-5f;
        if (vary) {
            std::string codes(40, ' ');
            for (float c : xc) core::put_fixed(codes, c, 12, 5);
            // This gap is as wide as the three link columns of the atom row, 3 times 4, which have
            // no codes.
            codes += std::string(12, ' ');
            core::put_fixed(codes, mol.Biso_Codes[i], 12, 5);
            core::put_fixed(codes, mol.Occ_Codes[i], 12, 5);
            out.push_back(std::move(codes));
        }
    }

    // Averaging has a meaning for Cartesian and fractional positions only; the mean of distances
    // and angles is no point in space.
    if (kind == 'C' || kind == 'c' || kind == 'F' || kind == 'f') {
        out.emplace_back();
        out.emplace_back();
        std::string line = "  => Geometrical centre of molecule ( " + name + " ):";
        for (float s : sum)
            core::put_fixed(line,
                            summed > 0 ? s / static_cast<float>(summed) : std::numeric_limits<float>::quiet_NaN(),
                            10, 5);
        out.push_back(std::move(line));
    }

    // Written for each kind of molecule, placed or not, straight from Rot_Matrix; no matrix is
    // worked out from the angles here.
    out.emplace_back();
    out.push_back("  => Euler Matrix of molecule ( " + name + " ):");
    for (int r = 0; r < 3; ++r) {
        std::string line(28, ' ');
        for (int c = 0; c < 3; ++c) core::put_fixed(line, mol.Rot_Matrix(r, c), 10, 5);
        out.push_back(std::move(line));
    }
}

namespace {

// The first record that cannot be written ends the listing, and no error is set here for it.
void write_records(const std::vector<std::string>& records, std::optional<int> unit) {
    const int u = unit.value_or(core::Stdout_Unit);
    for (const std::string& r : records)
        if (core::unit_write_record(u, r) != 0) return;
}

}  // namespace

void Print_Molecule(const Molecule& mol, std::optional<int> unit) {
    std::vector<std::string> records;
    // The whole listing is built before its first record is written, so running out of memory
    // while building it leaves no partial output.
    Molecule_Records(mol, records);
    write_records(records, unit);
}

// ---------------------------------------------------------------------------
// Free atoms

void Read_Free_Atoms(int unit, std::vector<Atom_Record>& atoms, int& count) {
    Clear_Molecule_Error();
    // Zero until the count line has been accepted. Later errors leave the announced count in
    // place, so it can be larger than the number of atoms read.
    count = 0;
    // A line is the record's first 80 characters, blank-padded.
    std::string line;
    const auto read_line = [&] {
        // Filled afresh for each read, because the steps below shift, cut and shorten the line.
        line.assign(80, ' ');
        return core::unit_read_record(unit, line) == 0;
    };
    // One slot beyond the five numbers a line holds tells a line of more.
    std::array<float, 6> values{};
    std::array<int, 6> integers{};
    int found = 0;

    for (;;) {
        if (!read_line()) {
            Set_Molecule_Error("Atoms Information not found in file!");
            return;
        }
        line = core::adjustl(line);
        // Only the first four letters count, in either case, so "Atoms 3" starts the block as well
        // as "ATOM 3". Lines before it are skipped without a message.
        if (core::Upper_Case(line.substr(0, 4)) == "ATOM") break;
    }
    // The keyword has to go first: the number reader stops at a word and would find nothing.
    core::Cut_First_Word(line);
    // The numbers of this reader stop at the first word ("atoms  3   free
    // atoms", "0.3 vary"): what they hold is judged by their count.
    static_cast<void>(core::GETNUM(line, values, integers, found));
    // A count is a whole number: 2.7 is no number of atoms, and cutting it
    // to 2 would drop an atom line without a word.
    if (found != 1 || values[0] != static_cast<float>(integers[0])) {
        Set_Molecule_Error("Number of Free atoms not found in file!");
        return;
    }
    count = integers[0];

    // A count below 1 reads no further line and leaves atoms as it was.
    for (int i = 1; i <= count; ++i) {
        // Blank lines and comment lines hold no atom: taken as atoms they
        // would push the last atom line out of the block unread.
        do {
            if (!read_line()) {
                Set_Molecule_Error("Free atoms Information was incomplete");
                return;
            }
        } while (core::is_blank(line) || core::trim(line).starts_with('!'));
        // The label is kept as written, up to the record's 20 characters.
        std::string label(20, ' ');
        std::string symbol(4, ' ');
        // The label is cut off first, then the symbol, which leaves the numbers at the front of
        // the line.
        core::Cut_First_Word(line, nullptr, &label);
        core::Cut_First_Word(line, nullptr, &symbol);
        // The keyword ends the numbers of the line.
        const std::size_t p = line.find("VARY");
        const bool vary = p != std::string::npos;
        // Cut here so that nothing from the keyword on is read as a number.
        if (vary) line.resize(p);
        static_cast<void>(core::GETNUM(line, values, integers, found));  // stops at a word, as above
        // One or two numbers are a position left incomplete (or a mistyped
        // coordinate): refused, not replaced by the origin.
        if (found == 1 || found == 2) {
            Set_Molecule_Error("Free atoms Information was incomplete");
            return;
        }

        // Grown one atom at a time, so a huge count costs only the lines read.
        const auto slot = static_cast<std::size_t>(i - 1);
        // i grows by one, so at most one slot is missing and a single new record is enough. A
        // record already present is written over: label, symbol, position, Biso and Occ are set,
        // and its other fields keep what they held.
        if (atoms.size() <= slot) {
            atoms.emplace_back();
            Reset_Atom_Record(atoms.back());
        }
        Atom_Record& atom = atoms[slot];
        atom.Label = core::fixed(label, 20);
        atom.Chem_Symbol = core::fixed(symbol, 2);
        // The numbers are x, y, z, Biso, Occ in that order. A line with none puts the atom at 0,
        // 0, 0 with Biso 0 and full occupancy; "0.1 0.2 0.3 0.5" sets Biso to 0.5 and leaves Occ
        // at 1. The position must be stored now, as the codes are read into the same array.
        atom.Coords = found >= 3 ? Vec3<float>{values[0], values[1], values[2]} : Vec3<float>{};
        atom.Biso = found >= 4 ? values[3] : 0.0f;
        atom.Occ = found >= 5 ? values[4] : 1.0f;
        if (!vary) continue;

        // Only comment lines are skipped here. A blank line counts as the codes line, holds no
        // number and is refused below.
        do {
            if (!read_line()) {
                Set_Molecule_Error("Error reading the refinement codes of free atoms");
                return;
            }
        } while (core::trim(line).starts_with('!'));
        static_cast<void>(core::GETNUM(line, values, integers, found));  // judged by the count below
        // Three codes belong to the position alone, five to the position, Biso and Occ. Four would
        // leave open which of the last two is meant.
        if (found != 3 && found != 5) {
            Set_Molecule_Error("Error reading the refinement codes of free atoms");
            return;
        }
        atom.Coords_Multiplier = {values[0], values[1], values[2]};
        if (found == 5) {
            atom.Biso_Multiplier = values[3];
            atom.Occ_Multiplier = values[4];
        }
    }
}

void Free_Atoms_Records(std::span<const Atom_Record> atoms, int count, std::vector<std::string>& out) {
    out.clear();
    out.emplace_back(" ");
    std::string line = " => Number of Free Atoms: ";
    // The number as given, even when fewer atoms follow.
    core::put_int(line, count, 4);
    out.push_back(std::move(line));
    out.emplace_back(" ");
    out.push_back("    " + std::string(" Atom      Chem        x/a        y/b        z/c       Occ     Biso"));
    out.push_back("    " + std::string(68, '='));
    // The test for a count below 1 comes before the cast, and the smaller of the two sizes keeps
    // the loop inside the span.
    const std::size_t n = count < 1 ? 0 : std::min(atoms.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < n; ++i) {
        const Atom_Record& a = atoms[i];
        // The symbol and the numbers are written over the label's columns 12
        // onwards, as the fixed layout places them.
        std::string row = "    " + core::fixed(a.Label, 20);
        // The row has 4 blanks and the label, so index 15 is the label's twelfth character. After
        // the cut to 20 it holds the label's first 11 characters, the symbol, and the label's
        // characters 14 to 16; the numbers are appended from there.
        row.replace(15, 2, core::fixed(a.Chem_Symbol, 2));
        row.resize(20);
        // Occ comes before Biso here, as in the heading, although the input line has them the
        // other way round.
        for (float x : {a.Coords[0], a.Coords[1], a.Coords[2], a.Occ, a.Biso}) core::put_fixed(row, x, 11, 4);
        out.push_back(std::move(row));
    }
}

void Write_Free_Atoms(std::span<const Atom_Record> atoms, int count, std::optional<int> unit) {
    std::vector<std::string> records;
    Free_Atoms_Records(atoms, count, records);
    write_records(records, unit);
}

void Molecular_Crystal_Records(const Molecular_Crystal& crystal, std::vector<std::string>& out) {
    out.clear();
    out.emplace_back();
    out.emplace_back();
    out.emplace_back("      Molecular Crystal Information  ");
    out.push_back("      " + std::string(29, '-') + " ");
    out.emplace_back(" ");
    // Reused for each section: Free_Atoms_Records and Molecule_Records clear it before they fill
    // it, so no section is copied twice.
    std::vector<std::string> part;
    Crystal_Cell_Records(crystal.Cell, part);
    out.insert(out.end(), part.begin(), part.end());
    out.emplace_back(" ");
    out.emplace_back(" ");
    symmetry::SpaceGroup_Report_Records(crystal.SpG, false, part);
    out.insert(out.end(), part.begin(), part.end());
    out.emplace_back(" ");
    // Without this test a crystal with no free atoms would still get the heading of an empty
    // table.
    if (crystal.N_Free > 0) {
        out.emplace_back(" ");
        Free_Atoms_Records(crystal.Atoms, crystal.N_Free, part);
        out.insert(out.end(), part.begin(), part.end());
        out.emplace_back(" ");
    }
    // N_Mol may be larger than the vector or below 1; only molecules that are really there are
    // listed.
    const std::size_t n_mol =
        crystal.N_Mol < 1 ? 0 : std::min(crystal.Mols.size(), static_cast<std::size_t>(crystal.N_Mol));
    for (std::size_t k = 0; k < n_mol; ++k) {
        out.emplace_back(" ");
        Molecule_Records(crystal.Mols[k], part);
        out.insert(out.end(), part.begin(), part.end());
        out.emplace_back(" ");
    }
}

void Write_Molecular_Crystal(const Molecular_Crystal& crystal, std::optional<int> unit) {
    std::vector<std::string> records;
    Molecular_Crystal_Records(crystal, records);
    write_records(records, unit);
}

}  // namespace kestrel::crystal
