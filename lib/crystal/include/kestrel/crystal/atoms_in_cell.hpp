// SPDX-License-Identifier: GPL-3.0-or-later
// Atoms in the unit cell: the images of an atom list under the operators of a
// space group, each distinct position kept once, into an atom list, a cell
// atom table or a list of equivalent positions, with their listings; and the
// cell atom table itself. Depends on the atom and cell records, lib/symmetry
// and lib/core.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/core/views.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::crystal {

// The atoms of a cell with room for their neighbours. Entry j (0-based) of
// the per-atom arrays is atom j + 1; the neighbour arrays are S slots by n
// atoms, slot s of atom j at (s, j). Labels and Dist_Labels are 20
// characters each.
struct Cell_Atom_Table {
    int Num_Atoms = 0;
    std::vector<std::string> Labels;
    std::vector<Vec3<float>> Coords;
    std::vector<float> Charges;
    std::vector<float> Moments;
    std::vector<std::array<float, 10>> Free_Values;
    std::vector<int> Nb_Count;
    core::Matrix<int> Nb_Index;
    core::Matrix<float> Nb_Dist;
    core::Matrix<Vec3<float>> Nb_Shift;  // whole-cell translation plus centring vector
    int Dist_Count = 0;                  // entries of Dist_List in use
    std::vector<float> Dist_List;        // S n distinct distances
    std::vector<std::string> Dist_Labels;  // pair label of each (Join_Labels, padded)
};

// The distinct positions of one atom in the conventional cell.
struct Atom_Equiv {
    int Mult = 0;
    std::string Chem_Symbol = std::string(2, ' ');
    std::vector<std::string> Labels;      // Mult labels of 20 characters
    std::vector<Vec3<float>> Positions;   // Mult positions
};

struct Atom_Equiv_List {
    int Num_Atoms = 0;
    std::vector<Atom_Equiv> Atoms;  // one per atom of the source list
};

// The number of operators the expansions apply: General_Multiplicity when
// conventional, else Reduced_Op_Count, doubled for a centrosymmetric group
// (centre kind 0 or 2: the inversion partners follow the reduced set). Never
// more than the operators the group holds.
int Atoms_In_Cell_Op_Count(const symmetry::Space_Group_Data& group, bool conventional);

// B = the distinct images of the active atoms of A, compared reduced to the
// cell within Math_Epsilon (no wrap of 0 and 1). The first image of an atom
// is the atom with its coordinates reduced; each new one is labelled
// "<label>_<p>" (cut to 20), active, with Mult 1. An image that falls on a
// position found adds the atom's Occ to it. B may be A. When the result
// cannot be created B is an empty list.
void Atoms_In_Cell_List(const symmetry::Space_Group_Data& group, const Atom_List& a, Atom_List& b,
                        bool conventional);

// Fills T with the distinct images of all atoms of A (two images are one
// position when they differ by a lattice translation of the group, centring
// included; the first is the atom's own position as stored, labelled
// "<label>_1"), sets the Mult of every atom of A to its number of positions
// and writes the listing into records. T must hold every image: when its
// atom arrays are too small the atom error pair is set (naming the routine
// and the capacity) and nothing is changed, records left empty. The pair is
// set, never cleared.
void Write_Atoms_In_Cell_Records(bool conventional, const symmetry::Space_Group_Data& group,
                                 Atom_List& a, Cell_Atom_Table& table,
                                 std::vector<std::string>& records);
// The same, the listing written to the unit when print is true.
void Write_Atoms_In_Cell(int unit, bool print, bool conventional,
                         const symmetry::Space_Group_Data& group, Atom_List& a,
                         Cell_Atom_Table& table);

// E = the distinct positions of every atom of A (active or not) under all
// operators of the group, compared reduced to the cell with the sum of the
// three absolute differences below 0.002 (no wrap of 0 and 1); the listing,
// with Cartesian coordinates from the cell, into records.
void Set_Atom_Equiv_List_Records(const symmetry::Space_Group_Data& group, const Crystal_Cell& cell,
                                 const Atom_List& a, Atom_Equiv_List& e,
                                 std::vector<std::string>& records);
// The same, the listing written to the unit when one is given.
void Set_Atom_Equiv_List(const symmetry::Space_Group_Data& group, const Crystal_Cell& cell,
                         const Atom_List& a, Atom_Equiv_List& e,
                         std::optional<int> unit = std::nullopt);

// Most neighbour-slot entries (slots times atoms) a table may hold: the
// neighbour block grows with the square of the atom count.
inline constexpr long long Max_Cell_Table_Entries = 1LL << 24;

// Sizes and clears the table for n m atoms with S = max(n m, nint(0.74048
// (d / 1.1)^3)) neighbour slots (spheres of 1.1 angstroms at close packing
// in a sphere of radius d). An array that exists keeps its size: release the
// table before allocating it for more atoms. Num_Atoms = n m; Dist_Count is
// left as it was. A count or a slot total beyond Max_Cell_Table_Entries (or
// a d that is not a number) sets the atom error pair and leaves the table as
// it was; so does a failed allocation.
void Allocate_Cell_Atom_Table(int n, int m, float d, Cell_Atom_Table& table);
// Releases every array; Num_Atoms and Dist_Count are left as they were.
void Free_Cell_Atom_Table(Cell_Atom_Table& table);
// The atoms the table's per-atom arrays (labels, coordinates, charges,
// moments, free values) can all hold.
int Cell_Atom_Table_Capacity(const Cell_Atom_Table& table) noexcept;

// Copies the table's atoms into the list (allocated by the caller): Label,
// Chem_Symbol (the label's first two characters), Coords, Free_Values 1-10,
// Charge and Mag_Moment from the table, Occ 1, Biso 0, Mult 1, Z 0; other
// fields keep their values. A list or table holding fewer than the table's
// Num_Atoms sets the atom error pair and copies nothing.
void Cell_Atom_Table_To_List(const Cell_Atom_Table& table, Atom_List& list);
// Copies labels, coordinates and free values 1-10 of the list's atoms into
// the table (allocated); charges and moments are not copied. A table or list
// holding fewer than the list's Num_Atoms sets the atom error pair and
// copies nothing.
void Atom_List_To_Cell_Table(const Atom_List& list, Cell_Atom_Table& table);

}  // namespace kestrel::crystal
