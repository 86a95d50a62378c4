// SPDX-License-Identifier: GPL-3.0-or-later
#include "group_checks.hpp"

#include "harness.hpp"
#include "kestrel/symmetry/sym_op.hpp"

#include <array>
#include <cmath>
#include <set>
#include <string>

namespace kestrel::fuzz {
namespace {

using Op_Key = std::array<int, 12>;

// Rotation and translation in 24ths brought into 0..23; false when a
// translation is not a multiple of 1/24.
bool key_of(const symmetry::Sym_Op& op, Op_Key& key) {
    for (std::size_t k = 0; k < 9; ++k) key[k] = op.Rotation_Part.e[k];
    for (std::size_t k = 0; k < 3; ++k) {
        const double t = 24.0 * static_cast<double>(op.Translation_Part[k]);
        // The bound also keeps the later cast to long long in range; NaN and infinity are refused
        // before it.
        if (!std::isfinite(t) || std::fabs(t) > 1e6) return false;
        const double r = std::nearbyint(t);
        // Rounded decimals pass: 0.3333 gives 7.9992 and counts as 8, while 0.33 gives 7.92 and is
        // refused.
        if (std::fabs(t - r) > 0.01) return false;
        // The % operator keeps the sign of its left side, hence the added 24 and second remainder:
        // -1/4 gives -6, then 18, the key of 3/4, while 0 stays 0 rather than 24.
        key[9 + k] = static_cast<int>(((static_cast<long long>(r) % 24) + 24) % 24);
    }
    return true;
}

}  // namespace

void check_built_group(const symmetry::Space_Group_Data& group, std::string_view input) {
    const int m = group.General_Multiplicity;
    std::string what(input.substr(0, 200));
    // m < 1 is tested first, since the cast would turn a negative m into a huge size.
    if (m < 1 || static_cast<std::size_t>(m) != group.Operators.size() ||
        group.Operator_Texts.size() != group.Operators.size()) {
        invariant_violated("operator counts", what + " -> multiplicity " + std::to_string(m) +
                                                  ", operators " + std::to_string(group.Operators.size()));
        return;
    }
    // Any Centre_Kind but 1 counts the reduced operators twice: 4 of them with 2 centrings make
    // 16, against 8 for kind 1.
    const int per_centring = group.Centre_Kind == 1 ? 1 : 2;
    if (m != group.Reduced_Op_Count * group.Centring_Count * per_centring) {
        invariant_violated("multiplicity", what + " -> " + std::to_string(m) + " != " +
                                               std::to_string(group.Reduced_Op_Count) + " x " +
                                               std::to_string(group.Centring_Count) + " x " +
                                               std::to_string(per_centring));
        return;
    }
    std::set<Op_Key> keys;
    for (const symmetry::Sym_Op& op : group.Operators) {
        Op_Key key{};
        if (!key_of(op, key)) {
            invariant_violated("translation not in 24ths", what);
            return;
        }
        keys.insert(key);
    }
    // The set drops equal keys, so operators that differ only by whole lattice translations count
    // as repeated too.
    if (keys.size() != group.Operators.size()) {
        invariant_violated("repeated operator", what);
        return;
    }
    // Both orders of a pair are tried, as composition need not commute.
    for (std::size_t i = 0; i < group.Operators.size(); ++i)
        for (std::size_t j = 0; j < group.Operators.size(); ++j) {
            Op_Key key{};
            const symmetry::Sym_Op p = symmetry::Compose_Sym_Ops(group.Operators[i], group.Operators[j]);
            // key_of folds the product's translation back below one, so 1/2 + 1/2 gives 24, then
            // 0, and can match a stored key.
            if (!key_of(p, key) || keys.count(key) == 0) {
                invariant_violated("not closed", what + " -> product of operators " + std::to_string(i + 1) +
                                                     " and " + std::to_string(j + 1) + " is missing");
                return;
            }
        }
}

}  // namespace kestrel::fuzz
