// SPDX-License-Identifier: GPL-3.0-or-later
// Atom records and counted atom lists, nuclear and magnetic: default values,
// allocation, copy and release, the list-wide equivalent isotropic
// displacement, and the two label routines of the neighbour listing.
// Depends on the cell record and the displacement conversions.
#pragma once

#include "kestrel/crystal/adp.hpp"
#include "kestrel/crystal/cell.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::crystal {

// The fields the nuclear and the magnetic atom records share, after the
// label. Texts are blank-padded to their fixed lengths. The refinement codes
// and multipliers belong to the programs that refine: a code is the number of
// the parameter that moves the value (0: not refined), the multiplier its
// factor.
struct Atom_Fields {
    std::string Chem_Symbol = std::string(2, ' ');
    std::string Scatt_Symbol = std::string(4, ' ');
    std::string Wyckoff = ".";
    bool Active = true;  // the expansion to the cell skips inactive atoms
    int Z = 0;
    int Mult = 0;
    Vec3<float> Coords{};
    Vec3<float> Coords_Sigma{};
    Vec3<float> Coords_Multiplier{};
    std::array<int, 3> Coords_Code{};
    float Occ = 0.0f;
    float Occ_Sigma = 0.0f;
    float Occ_Multiplier = 0.0f;
    int Occ_Code = 0;
    float Biso = 0.0f;  // square angstroms
    float Biso_Sigma = 0.0f;
    float Biso_Multiplier = 0.0f;
    int Biso_Code = 0;
    std::string Aniso_Kind = "none";     // "u_ij", "b_ij", "beta" or "none"
    std::string Thermal_Kind = "isotr";  // "isotr" or "aniso"
    Tensor6 Aniso{};                     // 11, 22, 33, 12, 13, 23
    Tensor6 Aniso_Sigma{};
    float Uequiv = 0.0f;
    Tensor6 Aniso_Multiplier{};
    std::array<int, 6> Aniso_Code{};
    float Charge = 0.0f;
    float Mag_Moment = 0.0f;
    std::array<int, 5> Indices{};  // the using programs' own integers
    int Extra_Index = 0;
    std::array<float, 25> Free_Values{};
    std::array<float, 25> Free_Multiplier{};
    std::array<int, 25> Free_Code{};

    friend bool operator==(const Atom_Fields&, const Atom_Fields&) = default;
};

struct Atom_Record : Atom_Fields {
    std::string Label = std::string(20, ' ');
    std::string Info = fixed_info("None");

    static std::string fixed_info(std::string_view s) {
        std::string t(40, ' ');
        t.replace(0, std::min<std::size_t>(s.size(), 40), s.substr(0, 40));
        return t;
    }
    friend bool operator==(const Atom_Record&, const Atom_Record&) = default;
};

// Atoms[i] is atom i + 1. A list without atoms is an empty vector.
struct Atom_List {
    int Num_Atoms = 0;
    std::vector<Atom_Record> Atoms;
};

// As Atom_Record with a 10-character label, a site multiplicity of 1 and a
// blank information text, followed by per-slot blocks and a second tensor.
struct Magnetic_Atom_Record : Atom_Fields {
    Magnetic_Atom_Record() { Mult = 1; }
    std::string Label = std::string(10, ' ');
    std::string Info = std::string(40, ' ');
    // Data of up to 12 slots: an index each, two blocks of 15 reals with 3
    // codes each, 3 reals and a code each, a 12 x 12 block of reals in three
    // layers with a 12 x 12 block of codes.
    int Slot_Count = 0;
    std::array<int, 12> Slot_Index{};
    std::array<float, 180> Slot_Reals_1{};
    std::array<int, 36> Slot_Codes_1{};
    std::array<float, 180> Slot_Reals_2{};
    std::array<int, 36> Slot_Codes_2{};
    std::array<float, 36> Slot_Scalars{};
    std::array<int, 12> Slot_Scalar_Codes{};
    std::array<float, 432> Slot_Matrix{};
    std::array<int, 144> Slot_Matrix_Codes{};
    // A second tensor shaped like the displacement one.
    std::string Tensor_Kind = "none ";
    Tensor6 Tensor{};
    Tensor6 Tensor_Sigma{};
    float Tensor_Equiv = 0.0f;
    Tensor6 Tensor_Multiplier{};
    std::array<int, 6> Tensor_Code{};

    friend bool operator==(const Magnetic_Atom_Record&, const Magnetic_Atom_Record&) = default;
};

struct Magnetic_Atom_List {
    int Num_Atoms = 0;
    bool Has_Value = false;
    std::int32_t Given_Value = 0;  // stored as given
    Vec3<float> Direction{0.0f, 0.0f, 1.0f};
    std::vector<Magnetic_Atom_Record> Atoms;
};

void Reset_Atom_Record(Atom_Record& atom);
inline void Reset_Atom_Record_Entry(Atom_Record& atom) { Reset_Atom_Record(atom); }

// Num_Atoms = n as given (also 0 or negative) with max(n, 0) reset atoms;
// the old atoms are released first. When the atoms cannot be created the list
// is left empty with Num_Atoms 0 and failed (when given) true.
void Allocate_Atom_List(int n, Atom_List& list, bool* failed = nullptr);
// Releases the atoms; Num_Atoms is left as it was.
void Free_Atom_List(Atom_List& list);
// target becomes a copy of source (an empty list with Num_Atoms 0 when its
// atoms cannot be created).
void Copy_Atom_List(const Atom_List& source, Atom_List& target);
// Uequiv of every atom from its six Aniso values, whatever their kind.
void Set_Uequiv_Of_List(const Crystal_Cell& cell, Atom_List& list);

void Init_Magnetic_Atom_Record(Magnetic_Atom_Record& atom);
inline void Init_Magnetic_Atom_Record_Entry(Magnetic_Atom_Record& atom) {
    Init_Magnetic_Atom_Record(atom);
}
// Num_Atoms = n with max(n, 0) initialised atoms; Has_Value and Given_Value,
// Direction from the optional arguments.
void Allocate_Magnetic_Atom_List(int n, Magnetic_Atom_List& list,
                                 std::optional<std::int32_t> value = std::nullopt,
                                 std::optional<Vec3<float>> direction = std::nullopt);
void Free_Magnetic_Atom_List(Magnetic_Atom_List& list);

// Whether the parts of the labels before their first "_" are the two halves
// (characters 1-4 and 5-8) of pair, in either order; each part is compared
// with as many characters of its half as it has. False when a label has no "_".
bool Same_Label_Prefix(std::string_view label1, std::string_view label2, std::string_view pair);
// The eight-character pair of the labels' parts before their first "_" (the
// first four characters of a label without one), each cut to four.
std::string Join_Labels(std::string_view label1, std::string_view label2);

}  // namespace kestrel::crystal
