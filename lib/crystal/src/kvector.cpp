// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/kvector.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/sym_op.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace kestrel::crystal {

namespace {

using symmetry::Space_Group_Data;

// A centring translation t keeps k . t integral within this (as a phase).
constexpr float translation_tolerance = 0.0002f;

// Case does not matter here. A blank or any letter outside this list, 'Z' included, gives false,
// and test_of_group then falls back on the centring vectors.
bool standard_letter(char c) noexcept {
    switch (core::upper_char(c)) {
        case 'P':
        case 'A':
        case 'B':
        case 'C':
        case 'I':
        case 'R':
        case 'F':
            return true;
        default:
            return false;
    }
}

// fmod keeps the sign of x: -3 gives -1 and counts as odd, while -4 gives -0.0, which compares
// equal to 0.0, so negative indices need no special care.
bool even(double x) noexcept {
    return std::fmod(x, 2.0) == 0.0;
}

// The lattice a test works with: a standard letter, or explicit centring
// vectors (an empty set stands for P).
struct Lattice_Test {
    char letter = ' ';
    // When false, equivalent ignores the letter and tests against centrings instead.
    bool by_letter = true;
    // A view only, so the vectors it points to must outlive the test and stay unchanged while it
    // is in use.
    std::span<const Vec3<float>> centrings;
};

// Only a capital 'Z' switches to centring vectors. Any other letter stays a letter test, and one
// that equivalent has no rule for makes every comparison false.
Lattice_Test test_of_letter(std::string_view letter) {
    Lattice_Test t;
    t.letter = letter.empty() ? ' ' : letter[0];
    if (t.letter == 'Z') {
        t.by_letter = false;
        t.centrings = symmetry::lattice_test_vectors("Z");
    }
    return t;
}

// The result may view the centring vectors stored in g, so g has to outlive it.
Lattice_Test test_of_group(const Space_Group_Data& g) {
    Lattice_Test t;
    t.letter = g.Lattice_Letter.empty() ? ' ' : g.Lattice_Letter[0];
    if (!standard_letter(t.letter)) {
        // A lattice given by its centring vectors ("Z"): test with them.
        t.by_letter = false;
        // The count is held to what is stored: 5 with 4 vectors present gives 4, and a negative
        // count gives 0, which leaves just the integrality test, as for P.
        const int n = std::clamp(g.Centring_Count, 0, static_cast<int>(g.Centring_Vectors.size()));
        t.centrings =
            std::span<const Vec3<float>>(g.Centring_Vectors.data(), static_cast<std::size_t>(n));
    }
    return t;
}

// Whether a - b belongs to the reciprocal lattice: integral, and for a
// centred lattice integral products with the centring translations.
bool equivalent(const Vec3<float>& a, const Vec3<float>& b, const Lattice_Test& t) {
    const Vec3<float> d{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    // An infinite or NaN difference is refused first, so the rounding and remainders below work on
    // finite numbers.
    for (float x : d)
        if (!std::isfinite(x)) return false;
    if (!core::All_Integral_Vector(core::VecView<const float>(d.data(), 3))) return false;
    // Nearest integers in double: no overflow for any finite float.
    const double h = std::round(double(d[0])), k = std::round(double(d[1])),
                 l = std::round(double(d[2]));
    // With centring (1/2,1/2,0), d = (1,0,0) gives x = 0.5 and fails, while d = (1,1,0) gives x =
    // 1 and passes. One failing vector is enough to refuse.
    if (!t.by_letter) {
        for (const Vec3<float>& c : t.centrings) {
            const double x = h * c[0] + k * c[1] + l * c[2];
            if (std::fabs(x - std::round(x)) > translation_tolerance) return false;
        }
        return true;
    }
    // Each letter's rule is the same condition worked out for its centring. For I, with
    // (1/2,1/2,1/2), h + k + l must be even: (1,1,0) belongs to the reciprocal lattice, (1,0,0)
    // does not.
    switch (core::upper_char(t.letter)) {
        case 'P':
            return true;
        case 'A':
            return even(k + l);
        case 'B':
            return even(h + l);
        case 'C':
            return even(h + k);
        case 'I':
            return even(h + k + l);
        case 'R':
            // The centring (2/3,1/3,1/3) asks for 2h + k + l divisible by 3, which is the same as
            // -h + k + l since they differ by 3h. So (1,0,1) passes and (1,0,0) fails.
            return std::fmod(-h + k + l, 3.0) == 0.0;
        case 'F':
            // The indices must be all even or all odd: (1,1,1) and (2,0,0) pass, (1,0,0) fails.
            return even(k + l) && even(h + l) && even(h + k);
        default:
            // Without a rule for the letter even two identical vectors are reported as not
            // equivalent.
            return false;
    }
}

Vec3<float> negative(const Vec3<float>& v) {
    return {-v[0], -v[1], -v[2]};
}

int operator_total(const Space_Group_Data& g) noexcept {
    return static_cast<int>(g.Operators.size());
}

// The operator of a 1-based number, or null when the record lacks it.
const symmetry::Sym_Op* operator_of(const Space_Group_Data& g, int number) noexcept {
    // Number 0, which marks an unused entry in the operator tables, also ends here as null.
    if (number < 1 || number > operator_total(g)) return nullptr;
    return &g.Operators[static_cast<std::size_t>(number - 1)];
}

// The view points into g and lasts only as long as its texts are unchanged. A number outside 1 to
// the count of texts gives an empty view.
std::string_view text_of(const Space_Group_Data& g, int number) noexcept {
    if (number < 1 || number > static_cast<int>(g.Operator_Texts.size())) return {};
    return g.Operator_Texts[static_cast<std::size_t>(number - 1)];
}

}  // namespace

bool Kvector_Equiv_Lattice(const Vec3<float>& a, const Vec3<float>& b, std::string_view letter) {
    return equivalent(a, b, test_of_letter(letter));
}

// The difference tested is 2k, so k = (1/2,0,0) gives (1,0,0): equivalent to -k in a P lattice,
// but not in a C lattice, where h + k = 1 is odd.
bool K_Equiv_Minus_K(const Vec3<float>& k, std::string_view letter) {
    return equivalent(k, negative(k), test_of_letter(letter));
}

// Sorts each operator by where it sends k: back to k (it joins G_k), to an arm already found, or
// to a new arm. Column j of Arm_Ops thus collects the operators leading to arm j, and column 0
// repeats G_k.
void Build_Kvector_Group(const Vec3<float>& k_given, const Space_Group_Data& group,
                         Kvector_Group& out) {
    const Vec3<float> k = k_given;  // k_given may live in out
    // The caller may pass the record already inside out, in which case there is nothing to copy.
    // From here on the group is read from out, which keeps the result self-contained.
    if (&out.Space_Group != &group) out.Space_Group = group;
    // Zero marks an unused entry. Kvector_Group_Records stops a column at its first zero, so
    // entries from an earlier build must not survive.
    out.Gk_Ops.fill(0);
    out.Arm_Ops = {};
    out.Arms.fill(Vec3<float>{});
    const Space_Group_Data& g = out.Space_Group;
    const Lattice_Test lattice = test_of_group(g);

    // Operator 1 is taken as the identity: it seeds both G_k and the first arm, and the loop below
    // starts at operator 2.
    out.Gk_Count = 1;
    out.Gk_Ops[0] = 1;
    out.Arm_Count = 1;
    out.Arms[0] = k;
    out.Arm_Ops(0, 0) = 1;
    std::array<int, Max_Star_Arms> listed{};  // operators listed per arm
    listed[0] = 1;

    // The reduced operators, with their inverted images for a centrosymmetric
    // group (centre kind 0 or 2 alike); at most 48, the most a point group has.
    const bool acentric = g.Centre_Kind == 1;
    // Held to the stored operators so that the indices formed from it stay inside g.Operators.
    const int reduced = std::clamp(g.Reduced_Op_Count, 0, operator_total(g));
    // With 8 reduced operators an acentric group runs to 8 and a centrosymmetric one to 16, unless
    // fewer are stored.
    const int last = std::min({acentric ? reduced : 2 * reduced, operator_total(g), Max_Star_Arms});
    // In a centrosymmetric group the operator just after the reduced ones, number reduced + 1, is
    // applied to k. When the group is acentric, or no such operator is stored, k is compared with
    // -k directly.
    if (acentric || reduced >= operator_total(g))
        out.Minus_K_Equivalent = equivalent(k, negative(k), lattice);
    else
        out.Minus_K_Equivalent = equivalent(
            Rotate_Kvector(k, g.Operators[static_cast<std::size_t>(reduced)].Rotation_Part), k,
            lattice);

    for (int l = 2; l <= last; ++l) {
        const Vec3<float> kr =
            Rotate_Kvector(k, g.Operators[static_cast<std::size_t>(l - 1)].Rotation_Part);
        // For k = (1/2,0,0) in a P lattice, a twofold along z gives (-1/2,0,0), which differs by
        // (-1,0,0), so it joins G_k. A fourfold gives (0,1/2,0) up to sign, which goes on to the
        // arm search.
        if (equivalent(kr, k, lattice)) {
            out.Gk_Ops[static_cast<std::size_t>(out.Gk_Count)] = l;
            out.Arm_Ops(out.Gk_Count, 0) = l;
            ++out.Gk_Count;
            // Column 0 and G_k grow together, so both counts have to stay equal.
            listed[0] = out.Gk_Count;
            continue;
        }
        int arm = -1;
        // Arm 0 holds k, which was ruled out just above, so a match comes from a later arm.
        for (int j = 0; j < out.Arm_Count; ++j)
            if (equivalent(kr, out.Arms[static_cast<std::size_t>(j)], lattice)) {
                arm = j;
                break;
            }
        if (arm >= 0) {
            int& n = listed[static_cast<std::size_t>(arm)];
            if (n < Max_Star_Arms) out.Arm_Ops(n++, arm) = l;
        } else if (out.Arm_Count < Max_Star_Arms) {
            out.Arms[static_cast<std::size_t>(out.Arm_Count)] = kr;
            // The first operator to reach an arm stays in row 0 as its representative, and the
            // later ones follow below it.
            out.Arm_Ops(0, out.Arm_Count) = l;
            listed[static_cast<std::size_t>(out.Arm_Count)] = 1;
            ++out.Arm_Count;
        }
    }
}

// Looks for an operator of G_k that carries h onto k. The rotated vector is compared through
// Kvector_Equal, not through the lattice test used to build the star.
bool Kvector_Group_Equiv(const Vec3<float>& h, const Vec3<float>& k, const Kvector_Group& group,
                         std::optional<bool> friedel) {
    const Space_Group_Data& g = group.Space_Group;
    // In a centrosymmetric parent the inverted operators are in G_k already.
    const bool with_minus =
        friedel.value_or(false) && g.Centre_Kind == 1 && group.Minus_K_Equivalent;
    const int n = std::clamp(group.Gk_Count, 0, Max_Gk_Ops);
    for (int i = 0; i < n; ++i) {
        const symmetry::Sym_Op* op = operator_of(g, group.Gk_Ops[static_cast<std::size_t>(i)]);
        if (op == nullptr) continue;
        const Vec3<float> hr = Rotate_Kvector(h, op->Rotation_Part);
        if (Kvector_Equal(k, hr)) return true;
        if (with_minus && Kvector_Equal(k, negative(hr))) return true;
    }
    return false;
}

// Gathers the operators of G_k and the lattice translations as generator texts, then lets
// Set_SpaceGroup build the group from them. The loop starts at 1 because entry 0 is the identity.
void Build_Gk_Space_Group(const Kvector_Group& group, Space_Group_Data& out) {
    const Space_Group_Data& g = group.Space_Group;
    // Texts first: out may be the group's own parent record.
    std::vector<std::string> generators;
    const int n = std::clamp(group.Gk_Count, 0, Max_Gk_Ops);
    // Every operator of G_k: in a centrosymmetric parent whose inversion is
    // not in G_k, the inverted images -R in G_k do not follow from the others.
    for (int i = 1; i < n; ++i) {
        const std::string_view text = text_of(g, group.Gk_Ops[static_cast<std::size_t>(i)]);
        if (!core::is_blank(text)) generators.push_back(core::fixed(text, 50));
    }
    const char letter = g.Lattice_Letter.empty() ? ' ' : g.Lattice_Letter[0];
    auto add = [&](std::string_view text) { generators.push_back(core::fixed(text, 50)); };
    switch (letter) {
        case 'P':
            break;
        case 'A':
            add("x,y+1/2,z+1/2");
            break;
        case 'B':
            add("x+1/2,y,z+1/2");
            break;
        case 'C':
            add("x+1/2,y+1/2,z");
            break;
        case 'I':
            add("x+1/2,y+1/2,z+1/2");
            break;
        case 'F':
            // Two translations are enough: their sum (1,1/2,1/2) is (0,1/2,1/2) modulo whole
            // cells, the third F centring.
            add("x+1/2,y+1/2,z");
            add("x+1/2,y,z+1/2");
            break;
        case 'R':
            // Applying it twice gives (4/3,2/3,2/3), which is (1/3,2/3,2/3) modulo whole cells, so
            // the other R centring follows.
            add("x+2/3,y+1/3,z+1/3");
            break;
        default: {
            // A lattice of explicit centring vectors: they are the generators.
            const int m =
                std::clamp(g.Centring_Count, 0, static_cast<int>(g.Centring_Vectors.size()));
            // Vector 0 is passed over, so a count of 1 adds no generator.
            for (int c = 1; c < m; ++c) {
                std::string text(50, ' ');
                symmetry::Int_Sym_Op_To_Text(Mat3<int>::identity(),
                                             g.Centring_Vectors[static_cast<std::size_t>(c)], text);
                generators.push_back(std::move(text));
            }
        }
    }
    // The trivial group P 1 still needs one generator text.
    if (generators.empty()) add("x,y,z");
    // Everything needed from g has been copied by now. When out is the group's own parent record,
    // this call changes g, so g must not be read after it.
    symmetry::Set_SpaceGroup(" ", out, std::span<const std::string>(generators),
                             static_cast<int>(generators.size()));
}

void Kvector_Group_Records(const Kvector_Group& group, std::vector<std::string>& out) {
    out.clear();
    const Space_Group_Data& g = group.Space_Group;
    // The group does not keep its lattice test, so it is derived again from the stored space
    // group, as in the build.
    const Lattice_Test lattice = test_of_group(g);
    auto blank = [&] { out.emplace_back(); };
    auto text = [&](std::string_view s) { out.emplace_back(s); };
    auto put_vector = [](std::string& line, const Vec3<float>& v) {
        for (float x : v) core::put_fixed(line, x, 8, 4);
    };
    // An operator number the record lacks leaves the vector unrotated instead of failing.
    auto rotated = [&](const Vec3<float>& v, int number) {
        const symmetry::Sym_Op* op = operator_of(g, number);
        return op == nullptr ? v : Rotate_Kvector(v, op->Rotation_Part);
    };
    const Vec3<float>& k = group.Arms[0];

    blank();
    text("      PROPAGATION VECTOR GROUP INFORMATION");
    text("      ====================================");
    blank();
    {
        std::string line = " => The input propagation vector is: K=(";
        put_vector(line, k);
        out.push_back(line + " )");
    }
    text(group.Minus_K_Equivalent ? " => K .. IS .. equivalent to -K "
                                  : " => K .. IS NOT .. equivalent to -K ");
    text(" => The operators following the k-vectors constitute the co-set decomposition G[Gk]");
    text("    The list of equivalent k-vectors are also given on the right of operators.     ");
    {
        std::string line = " => The star of K is formed by the following ";
        core::put_int(line, group.Arm_Count, 3);
        out.push_back(line + " vectors:");
        blank();
    }

    // Width of the operator column of the continuation lines: the longest text.
    std::size_t width = 0;
    for (const std::string& t : g.Operator_Texts) width = std::max(width, core::len_trim(t));
    const int arms = std::clamp(group.Arm_Count, 0, Max_Star_Arms);
    for (int j = 0; j < arms; ++j) {
        const Vec3<float>& arm = group.Arms[static_cast<std::size_t>(j)];
        const int r = group.Arm_Ops(0, j);
        blank();
        // Marks the arm that stands for -k. If k is equivalent to -k, this is the first arm
        // itself.
        std::string line = equivalent(negative(k), arm, lattice) ? "  Eqv. -K: " : "           ";
        // Numbers below 10 get a trailing blank, so "k_1 " and "k_10" take the same four
        // characters.
        line += j + 1 < 10 ? "k_" + std::to_string(j + 1) + " " : "k_" + std::to_string(j + 1);
        line += " = (";
        put_vector(line, arm);
        line += " )    Op: (";
        core::put_int(line, r, 3);
        line += ") ";
        line += core::trim_right(text_of(g, r));
        out.push_back(std::move(line));
        for (int i = 1; i < Max_Star_Arms; ++i) {
            const int m = group.Arm_Ops(i, j);
            // Columns are filled from the top without gaps, so the first zero ends the arm's
            // operators.
            if (m == 0) break;
            std::string more(49, ' ');
            more += "Op: (";
            core::put_int(more, m, 3);
            more += ") ";
            more += core::fixed(text_of(g, m), width);
            more += "  -> ( ";
            // Shows the rotated vector itself, which may differ from the arm by a reciprocal
            // lattice vector: (-1/2,0,0) can stand under the arm (1/2,0,0).
            put_vector(more, rotated(k, m));
            out.push_back(more + " )");
        }
    }

    blank();
    text(" => G_k has the following symmetry operators: ");
    blank();
    const int n = std::clamp(group.Gk_Count, 0, Max_Gk_Ops);
    for (int i = 0; i < n; ++i) {
        const int m = group.Gk_Ops[static_cast<std::size_t>(i)];
        std::string line = "    ";
        // The first number just counts the lines; m is the operator's number in the parent group.
        core::put_int(line, i + 1, 3);
        line += " SYMM(";
        core::put_int(line, m, 3);
        line += ") = ";
        line += core::trim_right(text_of(g, m));
        out.push_back(std::move(line));
    }

    if (!group.Minus_K_Equivalent && g.Centre_Kind == 1) {
        blank();
        text(" => The original space group is non-centrosymmetric and K is not equivalent to -K");
        text(
            "    If the vector k=-K does not appear within the arm of the K-vector, the "
            "propagation");
        text(
            "    vector k=-K should be included in applications where final vector components "
            "have ");
        text("    to be real values.   ");
        blank();
    }
}

// Writes the records in order to the given unit, or standard output without one. The first failed
// write ends the printing, and the caller is not told.
void Print_Kvector_Group(const Kvector_Group& group, std::optional<int> unit) {
    std::vector<std::string> records;
    Kvector_Group_Records(group, records);
    const int u = unit.value_or(core::Stdout_Unit);
    for (const std::string& r : records)
        if (core::unit_write_record(u, r) != 0) return;
}

}  // namespace kestrel::crystal
