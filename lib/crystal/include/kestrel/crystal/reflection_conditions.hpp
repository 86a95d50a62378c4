// SPDX-License-Identifier: GPL-3.0-or-later
// Reflection conditions of a space group as text, and the reciprocal
// asymmetric unit of its Laue class as text. The conditions are not derived
// from the operators: each of 58 catalogued conditions (integral, zonal,
// serial) holds when every reflection of its trial set that breaks it is
// systematically absent. Depends on the reflection tests, the reciprocal
// asymmetric units and the space-group record.
#pragma once

#include "kestrel/crystal/crystal_state.hpp"

#include "kestrel/crystal/reflection_ops.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::crystal {

inline constexpr int Condition_Text_Length = 80;
inline constexpr int Asu_Text_Length = 110;

// Which groups try a catalogued condition: by the first word of
// Crystal_System, by the hexagonal family (Lattice_Symbol beginning with "h")
// or every group.
enum Condition_Scope : unsigned {
    Scope_Triclinic = 1u << 0,
    Scope_Monoclinic = 1u << 1,
    Scope_Orthorhombic = 1u << 2,
    Scope_Tetragonal = 1u << 3,
    Scope_Trigonal = 1u << 4,
    Scope_Hexagonal = 1u << 5,
    Scope_Cubic = 1u << 6,
    Scope_Hexagonal_Family = 1u << 7,
    Scope_Every_Group = 1u << 8,
};

// How a trial reflection breaks the condition.
enum class Condition_Rule : int {
    Not_Multiple,  // Form . (h, k, l) is not a multiple of Modulus
    Mixed_Parity,  // h, k and l are not all of one parity
};

// One catalogued condition. Its trial set: the letters h, k, l whose column
// of Plane is not zero run from -6 to 6 (the others stay 0), and the trial
// reflection is Plane . (h, k, l); those that break the rule are the trials.
// Remainders truncate toward zero, so -3 is odd.
struct Reflection_Condition_Row {
    int Number;                  // 1 to 58, written with the condition
    char Text[Condition_Text_Length];  // blank-padded, no terminator
    int Plane[3][3];             // Plane[i][j]: letter j's part of index i
    Condition_Rule Rule;
    int Form[3];                 // coefficients of the letters h, k, l
    int Modulus;
    unsigned Scope;              // Condition_Scope bits
    bool Only_Laue_6m;           // written only for a Laue class beginning with "6/m"
    int Test_Row;                // first row of the test whose trial set it shares

    std::string_view text() const noexcept { return {Text, sizeof Text}; }
};

// The catalogue: rows 1-6 integral, 7-39 zonal, 40-58 serial; row n is
// element n - 1.
extern const Reflection_Condition_Row reflection_condition_rows[Condition_Row_Count];

// One text of the reciprocal asymmetric unit and the Laue symbol that selects
// it for a group without a table number (blank: selected by number only).
struct Reciprocal_Asu_Row {
    char Laue_Class[5];
    char Text[Asu_Text_Length];

    std::string_view laue_class() const noexcept { return {Laue_Class, sizeof Laue_Class}; }
    std::string_view text() const noexcept { return {Text, sizeof Text}; }
};

// Rows 1-14: -1, 2/m (axis b), 2/m (axis c), 2/m (axis a), mmm, 4/m, 4/mmm,
// -3, -31m, -3m, 6/m, 6/mmm, m-3, m-3m.
inline constexpr int Reciprocal_Asu_Row_Count = 14;
extern const Reciprocal_Asu_Row reciprocal_asu_rows[Reciprocal_Asu_Row_Count];
// The trigonal classes on rhombohedral axes ("-3 R", "-3m R"), whose rule is
// applied to the obverse hexagonal indices of the reflection.
inline constexpr int Rhombohedral_Asu_Row_Count = 2;
extern const Reciprocal_Asu_Row rhombohedral_asu_rows[Rhombohedral_Asu_Row_Count];

// The writers' state, kept in the crystal module's state.
inline Reflection_Conditions_State& reflection_conditions_state() noexcept {
    return crystal_state().reflection_conditions;
}


// Stores the 58 texts into the state and sets Condition_Texts_Ready.
void Init_Reflection_Condition_Texts();

// The numbers of the rows that hold for the group and are written, in
// increasing order (rows of one test together). Pure: no state is touched.
std::vector<int> find_reflection_conditions(const symmetry::Space_Group_Data& group);

// The sections as records (records is replaced): four header lines, one
// 90-character line per holding condition ("     #nn: " and its text), or
// the closing line when none holds. Texts are filled first when not ready.
void Centring_Conditions_Records(const symmetry::Space_Group_Data& group,
                                 std::vector<std::string>& records);
void Glide_Conditions_Records(const symmetry::Space_Group_Data& group,
                              std::vector<std::string>& records);
void Screw_Conditions_Records(const symmetry::Space_Group_Data& group,
                              std::vector<std::string>& records);
// The three sections in order.
void Reflection_Conditions_Records(const symmetry::Space_Group_Data& group,
                                   std::vector<std::string>& records);

// The sections written to a unit; nothing is written when unit is absent.
void Write_Reflection_Conditions(const symmetry::Space_Group_Data& group,
                                 std::optional<int> unit = std::nullopt);
void Write_Centring_Conditions(const symmetry::Space_Group_Data& group,
                               std::optional<int> unit = std::nullopt);
void Write_Glide_Conditions(const symmetry::Space_Group_Data& group,
                            std::optional<int> unit = std::nullopt);
void Write_Screw_Conditions(const symmetry::Space_Group_Data& group,
                            std::optional<int> unit = std::nullopt);

// The three sections as lines: every element of lines is blanked (keeping
// its length), then the lines are stored without trailing blanks, cut or
// blank-padded to their element's length; count is the number stored. When
// lines has fewer elements than the report has lines (15 to 70) the report
// is cut there and the reflection error is set saying so.
void Reflection_Conditions_Lines(const symmetry::Space_Group_Data& group, int& count,
                                 std::span<std::string> lines);

// The two lines of the reciprocal asymmetric unit: " => Reciprocal
// Asymmetric Unit " and "   " followed by the 120-character line
// " [<Laue class>]  <text>". False, with the reflection error set and
// records empty, when no text describes the group: " SpaceGroup Laue Wrong"
// for a group without a table number whose Laue class is unknown, or
// " SpaceGroup Monoclinic axis Wrong: ..." for a monoclinic group whose
// setting names no unique axis. The error state is not cleared on entry.
bool Reciprocal_Asu_Records(const symmetry::Space_Group_Data& group,
                            std::vector<std::string>& records);
// The same written to a unit (standard output when absent); nothing is
// written on failure.
void Write_Reciprocal_Asu(const symmetry::Space_Group_Data& group,
                          std::optional<int> unit = std::nullopt);

}  // namespace kestrel::crystal
