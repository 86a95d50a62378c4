// SPDX-License-Identifier: GPL-3.0-or-later
// Reflection records and the generation of reflection lists: one reflection
// per set of equivalents within a range of sin(theta)/lambda (ordered by it,
// or in generation order), or every reflection of an index box. Absent
// reflections are never listed. Depends on the cell, the reflection tests and
// the reciprocal asymmetric units.
#pragma once

#include "kestrel/crystal/reciprocal_asu.hpp"
#include "kestrel/crystal/reflection_ops.hpp"

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kestrel::crystal {

struct Hkl_Record {
    Hkl H{};
    int Mult = 0;
    float S = 0.0f;  // sin(theta)/lambda
    friend bool operator==(const Hkl_Record&, const Hkl_Record&) = default;
};

struct Reflection {
    Hkl H{};
    int Mult = 0;
    float Fobs = 0.0f;
    float Fc = 0.0f;
    float SFobs = 0.0f;
    float S = 0.0f;
    float Aux1 = 0.0f;
    float Phase = 0.0f;  // degrees, 0 to 360
    float F_Real = 0.0f;
    float F_Imag = 0.0f;
    float Aux2 = 0.0f;
    float Aux3 = 0.0f;
    friend bool operator==(const Reflection&, const Reflection&) = default;
};

// Refs[i] is reflection i + 1.
struct Reflection_List {
    int Num_Refs = 0;
    std::vector<Reflection> Refs;
};

// Releases Refs; with n, Num_Refs = n and (n > 0) n zeroed records.
void Allocate_Reflection_List(Reflection_List& list, std::optional<int> n = std::nullopt);

// One reflection per set of equivalents with s_min <= s <= s_max (the two
// values in either order; d-spacings when mode begins with "r" or "R"), the
// accepted member of each set with its multiplicity, in increasing s unless
// no_order. With friedel false in an acentric group a reflection and its
// Friedel mate are listed apart (once when a rotation relates them). A group
// without a table number is scanned over the whole box, each set given by
// the one member the Laue-class rule accepts, else by its largest member,
// so that its list is complete in any orientation. At most refs.size()
// entries (n then the capacity; the first of the scan are kept).
void Generate_Unique_Reflections(const Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                                 bool friedel, float value1, float value2, std::string_view mode,
                                 int& n, std::span<Hkl_Record> refs,
                                 std::optional<bool> no_order = std::nullopt);
// The same into Reflection records (H, Mult and S written, the rest kept).
void Generate_Reflections_Refl(const Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                               bool friedel, float value1, float value2, std::string_view mode,
                               int& n, std::span<Reflection> refs,
                               std::optional<bool> no_order = std::nullopt);
// The same into a new list of at most max_ref reflections.
void Generate_Reflection_List(const Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                              bool friedel, float value1, float value2, std::string_view mode,
                              int max_ref, Reflection_List& list,
                              std::optional<bool> no_order = std::nullopt);
// The unique list in generation order, values always sin(theta)/lambda.
void Generate_Reflections_Asu(const Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                              bool friedel, float value1, float value2, int& n,
                              std::span<Hkl_Record> refs);

// Every reflection of the box (limits h_min, k_min, l_min, h_max, k_max,
// l_max; by default +-nint(2 a s_max + 1) and so on) with s in [smin, smax],
// in loop order: order names the fastest, middle and slowest index (1 h, 2 k,
// 3 l; default 3, 2, 1: h outermost).
void Generate_Reflections_Box(const Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                              float smin, float smax, int& n, Reflection_List& list,
                              std::optional<std::array<int, 3>> order = std::nullopt,
                              std::optional<std::array<int, 6>> limits = std::nullopt);
void Generate_Reflections_Box_Hkl(const Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                                  float smin, float smax, int& n, std::span<Hkl_Record> refs,
                                  std::optional<std::array<int, 3>> order = std::nullopt,
                                  std::optional<std::array<int, 6>> limits = std::nullopt);

}  // namespace kestrel::crystal
