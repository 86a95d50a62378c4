// SPDX-License-Identifier: GPL-3.0-or-later
// Closure of a space group from its generators in exact twelfths: the Seitz_12
// form, the power and product completion shared with the Hall parser, and
// Complete_Group_Closure. Depends on lib/core and the lattice module.
#pragma once

#include "kestrel/core/math3d.hpp"
#include "kestrel/symmetry/sym_op.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrel::symmetry {

// An operator as a 4 x 4 integer matrix: rotation in the upper 3 x 3 block,
// translation in twelfths (0..11 once reduced) in rows 0..2 of column 3,
// fourth row (0, 0, 0, 1).
using Seitz_12 = core::SmallMatrix<int, 4, 4>;

// Entries of the completion table: the identity and at most 23 generators.
inline constexpr int Closure_Table_Capacity = 24;
inline constexpr int Max_Closure_Generators = Closure_Table_Capacity - 1;
// Pure translations the closure collects from a generator list.
inline constexpr int Max_Found_Centrings = 192;
// Largest absolute rotation element the closure works with; beyond it the
// generators cannot span a finite group of small integer matrices.
inline constexpr int Max_Closure_Rotation_Element = 255;

// nint(12 t), halves away from zero; NaN gives 0 and values beyond a million
// twelfths are first taken modulo 12, so the result is always defined.
int twelfths_of(float t) noexcept;
// The same brought into 0..11 (any sign, any size).
int twelfths_in_cell(float t) noexcept;

Seitz_12 make_seitz(const core::Mat3<int>& rotation, const core::Vec3<int>& twelfths) noexcept;
core::Mat3<int> seitz_rotation(const Seitz_12& s) noexcept;

// An operator held exactly: x' = r x + t / 24, every t component in 0..23,
// so that operators equal modulo whole cells are equal. 24ths hold every
// translation of the table settings and of their changes of basis (1/8).
struct Op_24 {
    core::Mat3<int> r{};
    core::Vec3<int> t{};
    friend bool operator==(const Op_24&, const Op_24&) = default;
};

// The components of t as whole 24ths in 0..23 when each lies within 0.0002
// of a multiple of 1/24; false when one does not (or is not finite).
bool translation_in_24ths(const core::Vec3<float>& t, core::Vec3<int>& k) noexcept;
// a b: b first, then a; translation reduced to the cell.
Op_24 compose_24(const Op_24& a, const Op_24& b) noexcept;

// Largest group (translations modulo whole cells) the exact closure builds.
inline constexpr int Max_Exact_Group_Order = 384;

enum class Group_24_Outcome { complete, too_large, not_finite };

// Every element of the group the generators span, modulo whole cells: the
// identity first, then in order of discovery (each new element multiplied
// by the generators only). too_large beyond max_order elements; not_finite
// when a rotation element leaves -16..15. Pure.
Group_24_Outcome generate_group_24(std::span<const Op_24> generators, std::size_t max_order,
                                   std::vector<Op_24>& group);

// Whether the operator list of a built group is a group: exact in 24ths,
// no operator listed twice, the identity present and every product inside
// the list. ops[0, reduced) are the reduced operators (the identity first),
// ops[reduced] the inversion when centric, centrings the lattice
// translations (the null one first); every reduced operator is a product of
// ops[0, generator_entries) with the inversion and the centrings. Pure.
bool is_closed_operator_list(std::span<const Sym_Op> ops, int reduced, int generator_entries,
                             std::span<const core::Vec3<float>> centrings, bool centric) noexcept;

// Why a complete operator list given as it stands ("FIX") is not a group:
// empty when it is one. Operators equal modulo whole cells listed twice, a
// translation off the 24ths, or a product that is no operator of the list
// up to one of the centrings (the null one first; a list may leave the
// centring copies to its lattice letter). Pure.
std::string fixed_list_fault(std::span<const Sym_Op> ops, std::span<const core::Vec3<float>> centrings);

// How a completion ended.
enum class Closure_Outcome { complete, overflow_powers, overflow_products, not_finite };

// Completes a table whose entries [0, n) are the identity and the generators
// (translations in 0..11) with the powers of each generator, then products
// until a pass adds nothing, one entry per coset of the lattice of
// lattice_index (1..8 P A B C I R F Z; Z uses the centring maxima, where a
// maximum of 0 or less is left out of the reductions). On overflow n is the
// entry count that did not fit (25). A product with a rotation element beyond
// Max_Closure_Rotation_Element gives not_finite. The result depends on the
// arguments only; complete ones are kept in the module's caches (lattices
// other than Z) and given again for the same entries.
Closure_Outcome complete_closure_table(std::array<Seitz_12, Closure_Table_Capacity>& table, int& n,
                                       int lattice_index, std::span<const int> centring_maxima) noexcept;

// Closes the generators (columns 0..op_count-1 of rotations/translations)
// into the reduced operators of the group: one per coset of the centrings
// and, when the group is centric, one of each pair differing by the
// inversion; written back into the same arrays in table order, translations
// k/12 with k in 0..11. centre_kind: 1 acentric, 2 inversion at the origin,
// 0 inversion at inversion_centre. lattice_index 1..8 (P A B C I R F Z);
// lattice_symbol (caller's length, normally 2) family letter and lattice
// letter; lattice_letter (caller's length) the letter. The optional outputs
// are written only when both are given (the list is emptied on entry). Sets
// the module's current lattice. Sets but never clears the module error:
// " Lattice Type couldn't be determined", " Dimension of Table exceeded (I)",
// " Dimension of Table exceeded (II):    25", and for input beyond the
// routine's capacities " Too many generators for the closure table" (more
// than 23 after the translations and the inversion are taken out, or
// op_count above the arrays), " Too many pure translations among the
// generators" (more than 192), " Dimension of the operator arrays exceeded"
// (group larger than the arrays), " Generators do not form a finite group".
void Complete_Group_Closure(int& crystal_system_code, int& centre_kind, int& lattice_index,
                            int& op_count, std::span<core::Mat3<int>> rotations,
                            std::span<core::Vec3<float>> translations, std::string& lattice_symbol,
                            core::Vec3<float>& inversion_centre, int& generator_count,
                            std::string& lattice_letter, int* centring_vector_count = nullptr,
                            std::vector<core::Vec3<float>>* centring_vector_list = nullptr);

}  // namespace kestrel::symmetry
