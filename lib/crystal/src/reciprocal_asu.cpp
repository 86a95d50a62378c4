// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/reciprocal_asu.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"

#include <algorithm>

namespace kestrel::crystal {

namespace {

// Picks one representative from a set of symmetry-equivalent reflections. A rule first folds h and
// -h together, then returns the folded member or refuses it with none, the zero reflection, so 0 0
// 0 itself cannot be told from a refusal. asu_rule_of turns a group into a rule, from its number
// or its Laue class, and apply_asu_rule runs it, going through hexagonal indices when the group is
// on rhombohedral axes. The Asu_Hkl_From_Ops pair walks the group's operators until an image of h
// is accepted.
constexpr Hkl none{0, 0, 0};

// h or -h, whichever has its first non-zero index (in the order given)
// positive.
Hkl normalised(const Hkl& h, int first, int second, int third) {
    // One index decides the sign of all three: (0, -2, 1) becomes (0, 2, -1) in the order h, k, l
    // but is kept as it stands in the order l, k, h.
    for (int i : {first, second, third})
        if (h[i] != 0) return h[i] > 0 ? h : Hkl{-h[0], -h[1], -h[2]};
    return h;
}
Hkl n_hkl(const Hkl& h) { return normalised(h, 0, 1, 2); }
Hkl n_lkh(const Hkl& h) { return normalised(h, 2, 1, 0); }
Hkl n_hlk(const Hkl& h) { return normalised(h, 0, 2, 1); }
Hkl n_lhk(const Hkl& h) { return normalised(h, 2, 0, 1); }

// The class text: leading blanks removed, lower case, the first n characters,
// trailing blanks dropped.
std::string class_text(std::string_view laue, std::size_t n) {
    std::string t = core::Lower_Case(core::adjustl(laue));
    if (t.size() > n) t.resize(n);
    return std::string(core::trim_right(t));
}

using Rule = Asu_Rule_Kind;

// The rules on integers, the class texts already resolved.
Hkl rule_monoclinic(const Hkl& h, char axis) {
    if (axis == 'b') {
        // With l folded first, the plane l = 0 arrives with k >= 0, so only h is left to test
        // there: (1, 2, 0) is taken and (-1, 2, 0) refused.
        const Hkl n = n_lkh(h);
        return ((n[2] != 0 && n[1] >= 0) || (n[2] == 0 && n[0] >= 0)) ? n : none;
    }
    if (axis == 'c') {
        const Hkl n = n_lkh(h);
        return (n[1] > 0 || (n[1] == 0 && n[0] >= 0)) ? n : none;
    }
    if (axis == 'a') {
        // Folding starts from h because a twofold axis along a leaves h unchanged; l and then k
        // settle the rest.
        const Hkl n = n_hlk(h);
        return (n[2] > 0 || (n[2] == 0 && n[1] >= 0)) ? n : none;
    }
    return none;
}
Hkl rule_mmm(const Hkl& h) {
    const Hkl n = n_hkl(h);
    return (n[0] >= 0 && n[1] >= 0 && n[2] >= 0) ? n : none;
}
// Serves 4/m and 6/m alike. H > 0 with K = 0 is refused because its equivalent (0, H, L) is
// already in the region.
Hkl rule_4m(const Hkl& h) {
    const Hkl n = n_hkl(h);
    const int H = n[0], K = n[1], L = n[2];
    return (L >= 0 && ((H == 0 && K >= 0) || (H > 0 && K > 0))) ? n : none;
}
Hkl rule_4mmm(const Hkl& h) {
    const Hkl n = n_hkl(h);
    // H >= 0 needs no test of its own, since 0 <= K <= H implies it.
    return (n[1] >= 0 && n[1] <= n[0] && n[2] >= 0) ? n : none;
}
Hkl rule_3(const Hkl& h) {
    const Hkl n = n_hkl(h);
    const int H = n[0], K = n[1], L = n[2];
    // A negative K is allowed only above the plane L = 0: (2, -1, 3) is taken because 2 - 1 > 0,
    // while (2, -1, 0) is refused.
    return ((H == 0 && K == 0 && L > 0) || (H + K > 0 && L > 0) || (L == 0 && H > 0 && K >= 0)) ? n : none;
}
Hkl rule_3m(const Hkl& h) {
    const Hkl n = n_hkl(h);
    const int H = n[0], K = n[1], L = n[2];
    return ((K >= 0 && K <= H && L >= 0) || (K > 0 && L > 0)) ? n : none;
}
Hkl rule_31m(const Hkl& h) {
    const Hkl n = n_hkl(h);
    const int H = n[0], K = n[1], L = n[2];
    // L may have either sign while K > 0, but not on K = 0: (2, 1, -3) is taken and (2, 0, -3)
    // refused.
    return ((K > 0 && K <= H) || (K == 0 && L >= 0)) ? n : none;
}
Hkl rule_m3(const Hkl& h) {
    const Hkl n = n_hkl(h);
    const int H = n[0], K = n[1], L = n[2];
    // A tie K = L is accepted, a tie H = L only when all three agree, so (3, 1, 1) is taken and
    // its cyclic image (1, 3, 1) refused.
    return (L >= 0 && ((K == L && L <= H) || (L < H && L < K))) ? n : none;
}
Hkl rule_m3m(const Hkl& h) {
    const Hkl n = n_hkl(h);
    return (n[2] >= 0 && n[2] <= n[1] && n[1] <= n[0]) ? n : none;
}

Hkl apply(Rule r, const Hkl& h) {
    switch (r) {
        case Rule::None: return none;
        case Rule::Triclinic: return n_lhk(h);
        case Rule::Mono_a: return rule_monoclinic(h, 'a');
        case Rule::Mono_b: return rule_monoclinic(h, 'b');
        case Rule::Mono_c: return rule_monoclinic(h, 'c');
        case Rule::Mmm: return rule_mmm(h);
        case Rule::T4m: case Rule::H6m: return rule_4m(h);
        case Rule::T4mmm: case Rule::H6mmm: return rule_4mmm(h);
        case Rule::T3: return rule_3(h);
        case Rule::T3m: return rule_3m(h);
        case Rule::T31m: return rule_31m(h);
        case Rule::M3: return rule_m3(h);
        case Rule::M3m: return rule_m3m(h);
    }
    return none;
}

// Skips blanks and one minus sign within the first two characters: for "-c1" one character is
// consumed, the rest is "c1" and the rule is Mono_c.
Rule monoclinic_rule(const std::string& setting) {
    std::string_view t = std::string_view(setting).substr(0, 2);
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    // The character after the first two (blanks and a sign removed).
    const std::size_t consumed = 2 - t.size();
    // substr throws when it starts past the end, hence the min: a setting of a single blank has
    // consumed = 2 but size 1.
    const std::string_view rest = std::string_view(setting).substr(std::min(consumed, setting.size()));
    const char c = rest.empty() ? ' ' : rest.front();
    if (c == 'c') return Rule::Mono_c;
    if (c == 'a') return Rule::Mono_a;
    return Rule::Mono_b;
}

Rule rule_of_number(int n, const symmetry::Space_Group_Data& g) {
    if (n == 1 || n == 2) return Rule::Triclinic;
    if (n >= 3 && n <= 15) return monoclinic_rule(g.Table_Setting);
    if (n >= 16 && n <= 74) return Rule::Mmm;
    if (n >= 75 && n <= 88) return Rule::T4m;
    if (n >= 89 && n <= 142) return Rule::T4mmm;
    if (n >= 143 && n <= 148) return Rule::T3;
    // These numbers must be picked out before the range 150 to 167 below, which would give most of
    // them T3m.
    switch (n) {
        case 149: case 151: case 153: case 157: case 159: case 162: case 163: return Rule::T31m;
        default: break;
    }
    if (n >= 150 && n <= 167) return Rule::T3m;
    if (n >= 168 && n <= 176) return Rule::H6m;
    if (n >= 177 && n <= 194) return Rule::H6mmm;
    if (n >= 195 && n <= 206) return Rule::M3;
    if (n >= 207 && n <= 230) return Rule::M3m;
    return Rule::None;
}

Rule rule_of_class(std::string_view laue) {
    const std::string t(core::trim_right(laue.substr(0, 5)));
    if (t == "-1") return Rule::Triclinic;
    // The class text names no axis, so 2/m is read as unique axis b.
    if (t == "2/m") return Rule::Mono_b;
    if (t == "mmm") return Rule::Mmm;
    if (t == "4/m") return Rule::T4m;
    if (t == "4/mmm") return Rule::T4mmm;
    if (t == "-3" || t == "-3 R") return Rule::T3;
    if (t == "-3m" || t == "-3m1" || t == "-3m R") return Rule::T3m;
    if (t == "-31m") return Rule::T31m;
    if (t == "6/m") return Rule::H6m;
    if (t == "6/mmm") return Rule::H6mmm;
    if (t == "m-3" || t == "m3") return Rule::M3;
    if (t == "m-3m" || t == "m3m") return Rule::M3m;
    return Rule::None;
}

// Obverse hexagonal indices of rhombohedral ones and back: (h - k, k - l,
// h + k + l), whose inverse divides by 3 exactly for the indices it returns.
Hkl to_hexagonal(const Hkl& h) { return {h[0] - h[1], h[1] - h[2], h[0] + h[1] + h[2]}; }
// The hexagonal (1, 0, 1), made from (1, 0, 0), goes back as (3/3, 0/3, 0/3) = (1, 0, 0).
Hkl to_rhombohedral(const Hkl& h) {
    return {(2 * h[0] + h[1] + h[2]) / 3, (-h[0] + h[1] + h[2]) / 3, (-h[0] - 2 * h[1] + h[2]) / 3};
}

}  // namespace

bool on_rhombohedral_axes(const symmetry::Space_Group_Data& g) {
    const std::string_view t = core::trim_right(g.Laue_Class);
    return t == "-3 R" || t == "-3m R";
}

Hkl Asu_Hkl_Triclinic(const Hkl& h) { return n_lhk(h); }

Hkl Asu_Hkl_Monoclinic(const Hkl& h, std::string_view axis) {
    // A blank axis means b and case is ignored; a letter other than a, b or c ends in none.
    const std::string a = class_text(axis, 1);
    return rule_monoclinic(h, a.empty() ? 'b' : a[0]);
}

Hkl Asu_Hkl_Sign_All(const Hkl& h) { return rule_mmm(h); }

Hkl Asu_Hkl_Tetragonal(const Hkl& h, std::string_view laue) {
    const std::string t = class_text(laue, 5);
    if (t == "4/m") return rule_4m(h);
    if (t == "4/mmm") return rule_4mmm(h);
    return none;
}

Hkl Asu_Hkl_Trigonal(const Hkl& h, std::string_view laue) {
    const std::string t = class_text(laue, 4);
    if (t == "-3") return rule_3(h);
    if (t == "-3m") return rule_3m(h);
    if (t == "-31m") return rule_31m(h);
    return none;
}

Hkl Asu_Hkl_Hexagonal(const Hkl& h, std::string_view laue) {
    const std::string t = class_text(laue, 5);
    if (t == "6/m") return rule_4m(h);
    if (t == "6/mmm") return rule_4mmm(h);
    return none;
}

Hkl Asu_Hkl_Cubic(const Hkl& h, std::string_view laue) {
    const std::string t = class_text(laue, 4);
    if (t == "m-3") return rule_m3(h);
    if (t == "m-3m") return rule_m3m(h);
    return none;
}

Asu_Rule asu_rule_of(const symmetry::Space_Group_Data& group) {
    const int n = group.Group_Number;
    Asu_Rule r;
    r.kind = (n >= 1 && n <= 231) ? rule_of_number(n, group) : rule_of_class(group.Laue_Class);
    // The trigonal rules are stated on hexagonal axes, so the conversion is switched on for these
    // two kinds alone.
    r.rhombohedral = on_rhombohedral_axes(group) && (r.kind == Rule::T3 || r.kind == Rule::T3m);
    return r;
}

Hkl apply_asu_rule(const Asu_Rule& rule, const Hkl& h) {
    // A refusal survives the way back, because 0 0 0 converts to 0 0 0.
    if (rule.rhombohedral) return to_rhombohedral(apply(rule.kind, to_hexagonal(h)));
    return apply(rule.kind, h);
}

Hkl Asu_Hkl(const Hkl& h, const symmetry::Space_Group_Data& group) {
    return apply_asu_rule(asu_rule_of(group), h);
}

Hkl Asu_Hkl_From_Ops(const Hkl& h, const symmetry::Space_Group_Data& group) {
    Hkl result = h;
    // The clamp keeps the loop inside Operators; with a count of zero or less, h comes back
    // unchanged.
    const int m = std::clamp(group.Reduced_Op_Count, 0, static_cast<int>(group.Operators.size()));
    const Asu_Rule rule = asu_rule_of(group);
    for (int i = 0; i < m; ++i) {
        // Each operator acts on the original h, not on the previous image.
        result = Rotate_Hkl(h, group.Operators[i].Rotation_Part);
        const Hkl a = apply_asu_rule(rule, result);
        if (a != none) return a;
    }
    // When no image is accepted, the last one tried is returned rather than none.
    return result;
}

Hkl Asu_Hkl_From_Ops(const Hkl& h, const symmetry::Space_Group_Data& group, bool friedel) {
    // A centrosymmetric group carries h onto -h by its own operators.
    if (friedel || group.Centre_Kind != 1) return Asu_Hkl_From_Ops(h, group);
    const int m = std::clamp(group.Reduced_Op_Count, 0, static_cast<int>(group.Operators.size()));
    const Asu_Rule rule = asu_rule_of(group);
    // The images of h under the rotations alone (no inversion): the first
    // one the rule takes with its own sign.
    for (int i = 0; i < m; ++i) {
        const Hkl image = Rotate_Hkl(h, group.Operators[i].Rotation_Part);
        // Equality demands that folding left the sign alone. A changed sign would mean that the
        // rule took -image, a separate reflection when Friedel pairs are kept apart.
        if (apply_asu_rule(rule, image) == image) return image;
    }
    // None: h is the minus member of its pair; -h's accepted image, negated.
    const Hkl minus = Asu_Hkl_From_Ops(Hkl{-h[0], -h[1], -h[2]}, group);
    // With the identity as the only operator and the triclinic rule, (1, 0, -1) folds to (-1, 0,
    // 1) and is not equal to itself; -h is accepted as (-1, 0, 1), and negating that returns (1,
    // 0, -1).
    return Hkl{-minus[0], -minus[1], -minus[2]};
}

}  // namespace kestrel::crystal
