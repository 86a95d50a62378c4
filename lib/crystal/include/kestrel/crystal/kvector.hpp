// SPDX-License-Identifier: GPL-3.0-or-later
// Propagation vectors k: equivalence modulo the reciprocal lattice of a
// centring type, the group of k (G_k) with the star of k as the coset
// decomposition of the point operators, the space group of G_k, and the
// printout. These routines keep no error state of their own (the space group
// of G_k reports through Set_SpaceGroup's). Depends on the space-group
// records and on the real reflection tests (Rotate_Kvector, Kvector_Equal).
#pragma once

#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::crystal {

inline constexpr int Max_Gk_Ops = 192;
// Arms of a star and operators of one arm: no crystallographic point group
// has more than 48 operators, so Build_Kvector_Group examines at most 48.
inline constexpr int Max_Star_Arms = 48;

// Operator numbers in Gk_Ops and Arm_Ops are 1-based (operator n is
// Space_Group.Operators[n - 1]); 0 marks an unused entry. Arm_Ops(i, j) is
// entry i of arm j (both 0-based): entry 0 is the arm's coset representative,
// then the other operators giving the same arm. Column 0 lists G_k.
struct Kvector_Group {
    symmetry::Space_Group_Data Space_Group;
    int Gk_Count = 0;
    bool Minus_K_Equivalent = false;
    std::array<int, Max_Gk_Ops> Gk_Ops{};
    core::SmallMatrix<int, Max_Star_Arms, Max_Star_Arms> Arm_Ops{};
    int Arm_Count = 0;
    std::array<Vec3<float>, Max_Star_Arms> Arms{};  // arm j at [j]; [0] is k
};

// Whether a - b is a vector of the reciprocal lattice of the centring type
// named by the first character of letter (P A B C I R F, either case; R on
// hexagonal axes, obverse). "Z" uses the current lattice of the symmetry
// module (as Is_Lattice_Translation does); any other letter gives false, as
// does a difference that is not finite.
bool Kvector_Equiv_Lattice(const Vec3<float>& a, const Vec3<float>& b, std::string_view letter);
// Whether 2k is such a vector (k equivalent to -k).
bool K_Equiv_Minus_K(const Vec3<float>& k, std::string_view letter);

// Fills out (its previous content released) with a copy of group, G_k and the
// star of k. The operators examined are the reduced ones, and for a
// centrosymmetric group (centre kind 0 or 2) their inverted images too;
// centring copies are never examined. Equivalence is tested with the group's
// lattice letter, or with its own centring vectors when the letter is not
// one of P A B C I R F (a "Z" lattice). Gk_Count x Arm_Count equals the
// number of operators examined.
void Build_Kvector_Group(const Vec3<float>& k, const symmetry::Space_Group_Data& group,
                         Kvector_Group& out);

// Whether an operator of G_k carries h exactly (0.0002) onto k; with friedel,
// an acentric parent and k equivalent to -k, also onto -k.
bool Kvector_Group_Equiv(const Vec3<float>& h, const Vec3<float>& k, const Kvector_Group& group,
                         std::optional<bool> friedel = std::nullopt);

// The space group of G_k, built by Set_SpaceGroup from the operator texts of
// G_k and the centring translations of the parent (its symmetry error pair
// tells a failure). Every operator of G_k is a generator, so the result holds
// Gk_Count x Centring_Count operators.
void Build_Gk_Space_Group(const Kvector_Group& group, symmetry::Space_Group_Data& out);

// The printout as lines (records replaced), and written to a unit (standard
// output when absent).
void Kvector_Group_Records(const Kvector_Group& group, std::vector<std::string>& records);
void Print_Kvector_Group(const Kvector_Group& group, std::optional<int> unit = std::nullopt);

}  // namespace kestrel::crystal
