// SPDX-License-Identifier: GPL-3.0-or-later
// The space-group records (Space_Group_Data, its Wyckoff orbits, the real-rotation
// variant Space_Group_Dyn), their equality and copy, and the binary form in
// which a group travels in the binary structure stream. Depends on lib/core.
#pragma once

#include "kestrel/symmetry/sym_op.hpp"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace kestrel::symmetry {

inline constexpr int Max_Wyckoff_Orbits = 26;
inline constexpr int Max_Orbit_Positions = 48;
// Bounds of the counts a binary record may carry: the lattice holds at most
// 192 translations, a group at most 384 operators.
inline constexpr int Max_Group_Centrings = 192;
inline constexpr int Max_Group_Operators = 384;

// One special orbit. The default is all NUL characters and zeros.
struct Wyckoff_Orbit {
    int Multiplicity = 0;
    std::string Site = std::string(8, '\0');
    int Position_Count = 0;
    std::string Representative = std::string(40, '\0');
    std::array<std::string, Max_Orbit_Positions> Positions = default_positions();

    static std::array<std::string, Max_Orbit_Positions> default_positions() {
        std::array<std::string, Max_Orbit_Positions> p;
        p.fill(std::string(40, '\0'));
        return p;
    }
};

// What the last build into a record left in its orbits' positions, kept
// with the record so that the next build rewrites only those: per orbit,
// not_known (a record made or changed otherwise), untouched (every position
// its default) or the count b of positions written, the others blank. A copy
// keeps it with the texts it describes; a record moved from forgets it (its
// texts are gone). A record whose positions are changed by hand after a
// build is given a new value, or Orbit_Fill_Mark{}, before it is built again.
struct Orbit_Fill_Mark {
    static constexpr std::int8_t not_known = -2;
    static constexpr std::int8_t untouched = -1;
    std::array<std::int8_t, Max_Wyckoff_Orbits> state;

    Orbit_Fill_Mark() noexcept { state.fill(not_known); }
    Orbit_Fill_Mark(const Orbit_Fill_Mark&) noexcept = default;
    Orbit_Fill_Mark& operator=(const Orbit_Fill_Mark&) noexcept = default;
    Orbit_Fill_Mark(Orbit_Fill_Mark&& o) noexcept : state(o.state) { o.state.fill(not_known); }
    Orbit_Fill_Mark& operator=(Orbit_Fill_Mark&& o) noexcept {
        if (this != &o) {
            state = o.state;
            o.state.fill(not_known);
        }
        return *this;
    }
};

// A complete space group. Texts are blank-padded to their fixed lengths; the
// three vectors are the record's allocatable arrays (empty when not filled).
struct Space_Group_Data {
    int Group_Number = 0;
    std::string HM_Symbol = std::string(20, ' ');
    std::string Hall_Symbol = std::string(16, ' ');
    std::string General_Hall_Symbol = std::string(90, ' ');
    std::string Crystal_System = std::string(12, ' ');
    std::string Laue_Class = std::string(5, ' ');
    std::string Point_Group = std::string(5, ' ');
    std::string Table_Setting = std::string(5, ' ');
    std::string Setting_Type = std::string(90, ' ');
    bool Hexagonal = false;
    std::string Lattice_Letter = std::string(1, ' ');
    std::string Lattice_Symbol = std::string(2, ' ');
    int Centring_Count = 0;
    std::vector<core::Vec3<float>> Centring_Vectors;  // vector j at [j]; [0] the null one
    std::string Bravais_Lattice = std::string(51, ' ');
    std::string Centrosymmetry_Text = std::string(80, ' ');
    int Centre_Kind = 0;  // 0 centric off origin, 1 acentric, 2 centric at origin
    core::Vec3<float> Inversion_Centre{};
    int Reduced_Op_Count = 0;
    int General_Multiplicity = 0;
    int Generator_Count = 0;
    std::vector<Sym_Op> Operators;
    std::vector<std::string> Operator_Texts;  // 50 characters each
    int Orbit_Count = 0;
    std::array<Wyckoff_Orbit, Max_Wyckoff_Orbits> Orbits{};
    core::SmallMatrix<float, 3, 2> Asym_Unit{};  // column 0 lower, column 1 upper bounds
    Orbit_Fill_Mark orbit_fill{};  // kept by Set_SpaceGroup
};

// The variant made by setting changes ("SpgN" in messages): real rotations,
// no Hexagonal, orbits or asymmetric unit.
struct Space_Group_Dyn {
    int Group_Number = 0;
    std::string HM_Symbol = std::string(20, ' ');
    std::string Hall_Symbol = std::string(16, ' ');
    std::string General_Hall_Symbol = std::string(90, ' ');
    std::string Crystal_System = std::string(12, ' ');
    std::string Laue_Class = std::string(5, ' ');
    std::string Point_Group = std::string(5, ' ');
    std::string Table_Setting = std::string(5, ' ');
    std::string Setting_Type = std::string(90, ' ');
    std::string Lattice_Letter = std::string(1, ' ');
    std::string Lattice_Symbol = std::string(2, ' ');
    int Centring_Count = 0;
    std::vector<core::Vec3<float>> Centring_Vectors;
    std::string Bravais_Lattice = std::string(51, ' ');
    std::string Centrosymmetry_Text = std::string(80, ' ');
    int Centre_Kind = 0;
    core::Vec3<float> Inversion_Centre{};
    int Reduced_Op_Count = 0;
    int General_Multiplicity = 0;
    int Generator_Count = 0;
    std::vector<Real_Sym_Op> Operators;
    std::vector<std::string> Operator_Texts;
};

// A counted table of integer vectors: entry j is Entries[Width*j .. Width*j+Width-1].
struct Integer_Table {
    int Capacity = 0;
    int Entry_Count = 0;
    int Width = 3;
    std::vector<int> Entries;
};

// False when either multiplicity is 0 or they differ; otherwise whether every
// operator text of A is among those of B (trailing blanks ignored).
bool Equal_Space_Groups(const Space_Group_Data& a, const Space_Group_Data& b);

// Fills target from source, rounding rotations to integers. Clears the error
// pair; an element farther than 0.005 from an integer (or not finite) gives
// "No copy was possible for SpgN to Spg " and a default target.
void Copy_SpgN_To_Spg(const Space_Group_Dyn& source, Space_Group_Data& target);

// Appends the binary form (little-endian int32 and float32, fixed-length
// texts, no markers) to a binary stream and returns true. A record whose
// counts are out of the bounds the reader accepts, or exceed the entries its
// arrays hold, is refused before anything is written: false, the error pair
// set as the reader sets it.
bool Write_Group_Binary(const Space_Group_Data& group, std::ostream& out);

// Reads the binary form into a default record; ok tells whether every item
// could be read; a short stream leaves what was read (its error pair
// untouched). A count outside its bound stops the read with ok false, that
// count field set to 0 and the error pair set ("Binary space group: <what>
// count out of range"). The bounds: centrings 0..192, centre kind 0..2,
// operators 0..384, reduced operators 0..operators, generators 0..384,
// orbits 0..26, positions 0..48. A count whose entries cannot fit in the
// bytes left of a seekable stream stops it before any allocation, as a
// short stream.
void Read_Group_Binary(Space_Group_Data& group, std::istream& in, bool& ok);

// Gives table its default, Capacity n, Entry_Count 0 and max(n, 0) zero
// entries of width 4 (four_wide true) or 3.
void Allocate_Integer_Table(int n, Integer_Table& table, std::optional<bool> four_wide = std::nullopt);

}  // namespace kestrel::symmetry
