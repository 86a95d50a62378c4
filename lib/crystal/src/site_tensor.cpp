// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/site_tensor.hpp"

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/symmetry/orbits.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kestrel::crystal {

namespace {

// A leaf of the decision tree: the pattern and the multipliers of the six
// components. A component whose letter is another component's own letter is
// tied to that component.
struct Tensor_Leaf {
    // Six letters plus the terminating null, in the component order 11, 22, 33, 12, 13, 23, so the
    // letter minus 'a' is the index of the component that owns it.
    char Pattern[7];
    std::array<float, 6> Multipliers;
};

// Each enumerator is an index into leaves, so both lists must keep the same order;
// leaves_consistent checks entries one by one and does not see a mismatch between the two. The
// suffixes m and p give the signs of the tied multipliers: L_aaaddd_mp has -1 for 13 and +1 for
// 23.
enum Leaf_Id : int {
    L_aaa000, L_aaaddd, L_aaaddd_mm, L_aaaddd_mp, L_aaaddd_pm,
    L_aac000, L_aaca00, L_aacd00, L_aacdee, L_aacdee_m,
    L_aba000, L_aba0e0, L_abaded, L_abaded_m,
    L_abb000, L_abb00f, L_abbddf, L_abbddf_m,
    L_abc000, L_abc00f, L_abca00, L_abcb00, L_abcd00, L_abc0e0,
    L_abca0f, L_abcbe0, L_abcbff, L_abcaee, L_abcdef,
    Leaf_Count
};

constexpr Tensor_Leaf leaves[Leaf_Count] = {
    {"aaa000", {1, 1, 1, 0, 0, 0}},      {"aaaddd", {1, 1, 1, 1, 1, 1}},
    {"aaaddd", {1, 1, 1, 1, -1, -1}},    {"aaaddd", {1, 1, 1, 1, -1, 1}},
    {"aaaddd", {1, 1, 1, 1, 1, -1}},     {"aac000", {1, 1, 1, 0, 0, 0}},
    {"aaca00", {1, 1, 1, 0.5f, 0, 0}},   {"aacd00", {1, 1, 1, 1, 0, 0}},
    {"aacdee", {1, 1, 1, 1, 1, 1}},      {"aacdee", {1, 1, 1, 1, 1, -1}},
    {"aba000", {1, 1, 1, 0, 0, 0}},      {"aba0e0", {1, 1, 1, 0, 1, 0}},
    {"abaded", {1, 1, 1, 1, 1, 1}},      {"abaded", {1, 1, 1, 1, 1, -1}},
    {"abb000", {1, 1, 1, 0, 0, 0}},      {"abb00f", {1, 1, 1, 0, 0, 1}},
    {"abbddf", {1, 1, 1, 1, 1, 1}},      {"abbddf", {1, 1, 1, 1, -1, 1}},
    {"abc000", {1, 1, 1, 0, 0, 0}},      {"abc00f", {1, 1, 1, 0, 0, 1}},
    {"abca00", {1, 1, 1, 0.5f, 0, 0}},   {"abcb00", {1, 1, 1, 0.5f, 0, 0}},
    {"abcd00", {1, 1, 1, 1, 0, 0}},      {"abc0e0", {1, 1, 1, 0, 1, 0}},
    {"abca0f", {1, 1, 1, 0.5f, 0, 1}},   {"abcbe0", {1, 1, 1, 0.5f, 1, 0}},
    {"abcbff", {1, 1, 1, 0.5f, 0.5f, 1}}, {"abcaee", {1, 1, 1, 0.5f, 1, 0.5f}},
    {"abcdef", {1, 1, 1, 1, 1, 1}},
};

// Every tie names a component that is itself free, so the tied values can be
// read from the free ones once these are final; zeros carry multiplier 0.
constexpr bool leaves_consistent() {
    for (const Tensor_Leaf& leaf : leaves) {
        for (int k = 0; k < 6; ++k) {
            const char c = leaf.Pattern[k];
            if (c == '0') {
                if (leaf.Multipliers[k] != 0.0f) return false;
                continue;
            }
            // The range test comes first, so the lookup by letter stays within the six places. The
            // lookup then demands that the owner carries its own letter, which rules out chains of
            // ties.
            if (c < 'a' || c > 'f' || leaf.Pattern[c - 'a'] != c) return false;
            if (leaf.Multipliers[k] == 0.0f) return false;
            // A free component keeps its value as it is, so its multiplier has to be exactly 1.
            if (c - 'a' == k && leaf.Multipliers[k] != 1.0f) return false;
        }
    }
    return true;
}
static_assert(leaves_consistent());

// nint(1000 s), halves away from zero, held in 32 bits (saturating: the sums
// of the library's rotations are far inside, any other input stays defined).
std::int32_t thousandths(double s) {
    const double v = std::round(1000.0 * s);
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    // Written as a negated comparison so that NaN, which compares false, also returns here and
    // never reaches the cast.
    if (!(v < hi)) return std::numeric_limits<std::int32_t>::max();
    if (!(v > lo)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// The fixed decision tree on the rounded entries of the sum; within a block
// the first matching line applies. Halves are integer divisions.
Leaf_Id find_leaf(const std::array<std::int32_t, 6>& e) noexcept {
    const std::int32_t e1 = e[0], e2 = e[1], e3 = e[2], e4 = e[3], e5 = e[4], e6 = e[5];
    if (e1 == e2 && e2 == e3) {
        // All zeros must be tested first, because e5 == e4 and e6 == e4 also hold for them. The
        // other blocks put their zero cases first for the same reason.
        if (e4 == 0 && e5 == 0 && e6 == 0) return L_aaa000;
        if (e5 == e4 && e6 == e4) return L_aaaddd;
        if (e5 == -e4 && e6 == -e4) return L_aaaddd_mm;
        if (e5 == -e4 && e6 == e4) return L_aaaddd_mp;
        if (e5 == e4 && e6 == -e4) return L_aaaddd_pm;
        return L_abcdef;
    }
    if (e1 == e2) {
        if (e4 == 0 && e5 == 0 && e6 == 0) return L_aac000;
        // Must precede the next line, which accepts any e4. With e1 = e2 = 4000 and e4 = 2000 the
        // 12 component is tied as half of 11; with e4 = 1000 it stays free.
        if (e5 == 0 && e6 == 0 && e4 == e1 / 2) return L_aaca00;
        if (e5 == 0 && e6 == 0) return L_aacd00;
        if (e5 == e6) return L_aacdee;
        if (e6 == -e5) return L_aacdee_m;
        return L_abcdef;
    }
    if (e1 == e3) {
        if (e6 == 0 && e4 == 0 && e5 == 0) return L_aba000;
        if (e6 == 0 && e4 == 0) return L_aba0e0;
        if (e6 == e4) return L_abaded;
        if (e6 == -e4) return L_abaded_m;
        return L_abcdef;
    }
    if (e2 == e3) {
        if (e5 == 0 && e4 == 0 && e6 == 0) return L_abb000;
        if (e5 == 0 && e4 == 0) return L_abb00f;
        if (e5 == e4) return L_abbddf;
        if (e5 == -e4) return L_abbddf_m;
        return L_abcdef;
    }
    // Reached only when the three diagonal entries all differ, so ties can now link only an
    // off-diagonal component to a diagonal one or to another off-diagonal one.
    if (e4 == 0 && e5 == 0 && e6 == 0) return L_abc000;
    if (e4 == 0 && e5 == 0) return L_abc00f;
    if (e5 == 0 && e6 == 0 && e4 == e1 / 2) return L_abca00;
    if (e5 == 0 && e6 == 0 && e4 == e2 / 2) return L_abcb00;
    if (e5 == 0 && e6 == 0) return L_abcd00;
    if (e6 == 0 && e4 == 0) return L_abc0e0;
    // Here e6 is not zero, since the same relation with e6 == 0 has already returned L_abca00.
    if (e4 == e1 / 2 && e5 == 0) return L_abca0f;
    if (e4 == e2 / 2 && e6 == 0) return L_abcbe0;
    if (e4 == e2 / 2 && e5 == e6 / 2) return L_abcbff;
    if (e4 == e1 / 2 && e6 == e5 / 2) return L_abcaee;
    return L_abcdef;
}

}  // namespace

// Finds which tensor components the site symmetry forces to be zero, equal or proportional, by
// summing a test tensor over the site operators and matching the relations among the sums. The
// incoming multipliers only decide which components receive new codes; they are then replaced by
// those of the leaf. On an error return TensVal, codes, multipliers, last_code and result are left
// as they were.
void Set_Tensor_Constraints(const core::Vec3<float>& position, std::array<float, 6>& TensVal,
                            const symmetry::Space_Group_Data& group, int& last_code,
                            std::array<int, 6>& codes, std::array<float, 6>& multipliers,
                            std::optional<int> site_op_count, std::optional<std::span<const int>> site_ops,
                            std::optional<int> unit, Tensor_Constraints_Result* result) {
    Clear_Atom_Error();

    // Site operators, checked before anything is changed.
    std::array<int, symmetry::Max_Site_Symmetry_Ops> found{};
    // A view into either the caller's list or found, which is why found is declared outside the
    // branches.
    std::span<const int> op_numbers;
    // Both arguments are needed; with only one of them the operators are derived from position.
    if (site_op_count && site_ops) {
        // A negative count acts as zero, which leaves only the identity term in the sum. The size
        // check has to precede first(), whose behaviour is undefined beyond the end of the span.
        const int n = std::max(*site_op_count, 0);
        if (static_cast<std::size_t>(n) > site_ops->size()) {
            Set_Atom_Error(" Set_Tensor_Constraints: the site operator count exceeds the operator list");
            return;
        }
        op_numbers = site_ops->first(static_cast<std::size_t>(n));
    } else {
        std::array<core::Vec3<float>, symmetry::Max_Site_Symmetry_Ops> translations{};
        int n = 0;
        symmetry::Site_Symmetry_Ops(position, group, n, found, translations);
        if (symmetry::Symmetry_Error()) {
            Set_Atom_Error(" Set_Tensor_Constraints: more than 48 site-symmetry operators");
            return;
        }
        op_numbers = std::span<const int>(found).first(static_cast<std::size_t>(std::max(n, 0)));
    }
    // Operator numbers are 1-based and are used below as Operators[number - 1], so the limit also
    // respects the number of operators actually stored.
    const int op_limit = std::min<long long>(group.General_Multiplicity,
                                             static_cast<long long>(group.Operators.size()));
    // The first operator is the identity and is not read.
    for (std::size_t i = 1; i < op_numbers.size(); ++i) {
        if (op_numbers[i] < 1 || op_numbers[i] > op_limit) {
            Set_Atom_Error(" Set_Tensor_Constraints: site operator number " + std::to_string(op_numbers[i]) +
                           " outside the group's operators");
            return;
        }
    }

    // New codes for the refined components still without one.
    for (std::size_t k = 0; k < 6; ++k) {
        // With last_code = 10, no codes and multipliers 1, 1, 1, 0, 0, 0, the diagonal receives
        // 11, 12, 13. If the leaf is then aaa000 all three end with code 11, while last_code stays
        // at 13.
        if (codes[k] < 1 && std::fabs(multipliers[k]) > 0.01f) codes[k] = ++last_code;
    }

    // The sum of R T0 R^T over the site operators, exact in double (integer
    // entries), kept as reals for the report.
    std::array<std::array<double, 3>, 3> sum{};
    // Starting from the test tensor itself accounts for the identity, hence the loop below begins
    // at index 1.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) sum[r][c] = Test_Tensor[r][c];
    for (std::size_t i = 1; i < op_numbers.size(); ++i) {
        const core::Mat3<int>& R =
            group.Operators[static_cast<std::size_t>(op_numbers[i] - 1)].Rotation_Part;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                double s = 0.0;
                for (int p = 0; p < 3; ++p)
                    for (int q = 0; q < 3; ++q)
                        s += static_cast<double>(R(r, p)) * Test_Tensor[p][q] * static_cast<double>(R(c, q));
                // The sum is not divided by the number of operators: the tree looks only at zeros,
                // equalities, signs and halves, which a common factor does not alter.
                sum[r][c] += s;
            }
    }
    // The sum is symmetric when the test tensor is, so the upper triangle is enough. Integer sums
    // become multiples of 1000, which keeps the halves exact: 7 gives 7000 and a half of 3500.
    const std::array<std::int32_t, 6> e{thousandths(sum[0][0]), thousandths(sum[1][1]),
                                        thousandths(sum[2][2]), thousandths(sum[0][1]),
                                        thousandths(sum[0][2]), thousandths(sum[1][2])};
    const Tensor_Leaf& leaf = leaves[find_leaf(e)];

    // Ties and zeros, read from the free values (never changed here), so a
    // component tied to a later one (13 to 23 in abcbff) gets its final value.
    const std::array<float, 6> free_values = TensVal;
    // Copied after the new codes are given out, so a tied component shares a code issued in this
    // same call.
    const std::array<int, 6> free_codes = codes;
    for (std::size_t k = 0; k < 6; ++k) {
        const char letter = leaf.Pattern[k];
        multipliers[k] = leaf.Multipliers[k];
        if (letter == '0') {
            TensVal[k] = 0.0f;
            codes[k] = 0;
            continue;
        }
        const std::size_t j = static_cast<std::size_t>(letter - 'a');
        if (j != k) {
            // The component's own earlier value is discarded. For abca00 with 11 = 0.04, the 12
            // component becomes 0.5 * 0.04 = 0.02 and takes the code of 11.
            TensVal[k] = leaf.Multipliers[k] * free_values[j];
            codes[k] = free_codes[j];
        }
        if (std::fabs(multipliers[k]) < 0.01f) codes[k] = 0;
    }

    Tensor_Constraints_Result found_result;
    found_result.Constraint_Pattern = std::string(leaf.Pattern, 6);
    found_result.Codes = codes;
    found_result.Multipliers = multipliers;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) found_result.Tensor_TOT(r, c) = static_cast<float>(sum[r][c]);
    // Written before the move below, which may leave found_result without its contents.
    if (unit) Write_Tensor_Constraints(found_result, *unit);
    if (result) *result = std::move(found_result);
}

// Replaces the contents of records with six lines: the codes, the pattern with its multipliers, a
// heading and the three matrix rows. It does no output, so the text can be used without a unit.
void Tensor_Constraints_Records(const Tensor_Constraints_Result& result, std::vector<std::string>& records) {
    records.clear();
    std::string line = "     Codes on TensVal       :  ";
    for (int code : result.Codes) core::put_int(line, code, 5);
    records.push_back(std::move(line));
    // The string was moved from, so it is assigned afresh before anything is appended.
    line = "     Codes and multipliers:  ";
    for (std::size_t k = 0; k < 6; ++k) {
        // A pattern shorter than six letters is padded with blanks, which keeps the multipliers in
        // their columns.
        line += k < result.Constraint_Pattern.size() ? result.Constraint_Pattern[k] : ' ';
        line += ' ';
    }
    for (float m : result.Multipliers) core::put_fixed(line, m, 7, 3);
    records.push_back(std::move(line));
    records.emplace_back("     Tensor_TOT matrix:  ");
    for (int r = 0; r < 3; ++r) {
        line = std::string(22, ' ');
        for (int c = 0; c < 3; ++c) core::put_fixed(line, result.Tensor_TOT(r, c), 12, 4);
        records.push_back(std::move(line));
    }
}

// Without a unit the records go to Stdout_Unit. Writing stops at the first record that fails, and
// the caller is not told.
void Write_Tensor_Constraints(const Tensor_Constraints_Result& result, std::optional<int> unit) {
    std::vector<std::string> records;
    Tensor_Constraints_Records(result, records);
    const int u = unit.value_or(core::Stdout_Unit);
    for (const std::string& r : records)
        if (core::unit_write_record(u, r) != 0) return;
}

}  // namespace kestrel::crystal
