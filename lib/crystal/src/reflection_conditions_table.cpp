// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue of reflection conditions and the texts of the reciprocal
// asymmetric units. Written by hand; the conditions are those of
// International Tables for Crystallography Vol. A (5th ed., 2002), Section
// 2.2.13, in the wording of the library's condition report, which is kept
// character for character (its spacing, "translation(d)" without a blank,
// "(110)  glide", the four-index planes written as "(  h  -h   0 l)").
// tools/crystal/reflection_conditions_oracle.py holds an independent copy of
// the trial sets; the tests compare the two through cctbx's absences.
#include "kestrel/crystal/reflection_conditions.hpp"

#include <cstddef>
#include <type_traits>

namespace kestrel::crystal {
namespace {

// Holds the constant tables behind the reflection condition tests and the asymmetric unit report.
// A condition row joins a printed text to the trial that tests it: a plane that turns the letters
// h, k, l into a reflection, a rule with its form and modulus, and a scope that limits the groups
// it is tried on. Small constexpr helpers build the rows at compile time and pad their texts with
// blanks to fixed widths. The functions in reflection_conditions.cpp walk the rows, and the
// static_asserts pin the sizes and a few entries they rely on.
struct Trial_Plane {
    int m[3][3];
};
// What one test needs. breaks() divides the value of form by modulus, so modulus must not be 0 for
// a Not_Multiple trial.
struct Trial {
    Trial_Plane plane;
    Condition_Rule rule;
    int form[3];
    int modulus;
};
// An empty tag that selects the overload of row for groups whose Laue class starts with 6/m. It
// converts to neither bool nor int, so it cannot be mistaken for a test row number.
struct Only_6m {};
constexpr Only_6m only_6m{};

// Trial planes: the reflection as a function of the letters h, k, l.
constexpr Trial_Plane hkl{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
// Each inner triple builds one index, and its columns are the letters h, k, l. The h column is
// zero throughout, so holds() keeps that letter at 0 and runs 13 * 13 = 169 trials.
constexpr Trial_Plane zero_k_l{{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
constexpr Trial_Plane h_zero_l{{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}};
// Forms on this plane may use h and k; a coefficient on l would add nothing, as that letter stays
// at 0.
constexpr Trial_Plane h_k_zero{{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}};
// Letter h feeds two indices with opposite signs: h = 2, l = 1 gives (2, -2, 1). The third of four
// indices is -(h + k) = 0 here, so the texts (h -h 0 l) and (h -h l) share this plane.
constexpr Trial_Plane h_mh_l{{{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}}};
// h = 2, l = 1 gives (-2, 0, 1). As h takes both signs, the reflections reached are those of
// h_zero_l.
constexpr Trial_Plane mh_zero_l{{{-1, 0, 0}, {0, 0, 0}, {0, 0, 1}}};
// Serves the hexagonal row 22, where the omitted third index is -2h, and the diagonal rows 25, 28
// and 29.
constexpr Trial_Plane h_h_l{{{1, 0, 0}, {1, 0, 0}, {0, 0, 1}}};
// The factor 2 sets the size of the absence cache: h = 6 gives the index -12, its limit. A larger
// factor would need a larger index_limit.
constexpr Trial_Plane m2h_h_l{{{-2, 0, 0}, {1, 0, 0}, {0, 0, 1}}};
constexpr Trial_Plane h_m2h_l{{{1, 0, 0}, {-2, 0, 0}, {0, 0, 1}}};
// Letter k supplies the last two indices, so forms are written in h and k alone: h = 2, k = 1
// gives (2, 1, 1).
constexpr Trial_Plane h_k_k{{{1, 0, 0}, {0, 1, 0}, {0, 1, 0}}};
constexpr Trial_Plane h_k_h{{{1, 0, 0}, {0, 1, 0}, {1, 0, 0}}};
// h = 2, k = 1 gives (2, 1, -1), and the form 2k+h of row 35 is 4, so this trial does not break
// 4n.
constexpr Trial_Plane h_k_mk{{{1, 0, 0}, {0, 1, 0}, {0, -1, 0}}};
// h = 1, k = 2 gives (-1, 2, 1). The form 2h+k of row 39 is 4, because it takes the letter 1 and
// not the index -1.
constexpr Trial_Plane mh_k_h{{{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}}};
// One free letter leaves 13 trials. With modulus 4, the values -4, 0 and 4 satisfy the condition
// and the other ten must be absent.
constexpr Trial_Plane h_zero_zero{{{1, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
constexpr Trial_Plane zero_k_zero{{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}};
// With modulus 3 five of the 13 values are multiples and eight must be absent; with modulus 6 only
// -6, 0 and 6 are multiples and ten must be absent.
constexpr Trial_Plane zero_zero_l{{{0, 0, 0}, {0, 0, 0}, {0, 0, 1}}};

// The reference to an array of three lets the table pass a braced list such as {1, 1, 0}, which
// with modulus 2 states h+k=2n. The elements are copied singly, since one array cannot initialise
// another.
constexpr Trial not_multiple_of(Trial_Plane p, const int (&form)[3], int modulus) {
    return {p, Condition_Rule::Not_Multiple, {form[0], form[1], form[2]}, modulus};
}
// breaks() settles this rule from the three parities before it reaches the form and the modulus.
constexpr Trial mixed_parity(Trial_Plane p) { return {p, Condition_Rule::Mixed_Parity, {0, 0, 0}, 2}; }

// in_scope accepts this bit before it looks at the lattice or the crystal system.
constexpr unsigned every = Scope_Every_Group;
// Not the same as Scope_Trigonal | Scope_Hexagonal: a trigonal group whose lattice symbol does not
// start with h is left out.
constexpr unsigned hex_family = Scope_Hexagonal_Family;
// On its own it marks rows such as 41 to 43 and 45 to 47, since fourfold screw axes along both a
// and b occur only in cubic groups.
constexpr unsigned cubic = Scope_Cubic;
constexpr unsigned tetra_cubic = Scope_Tetragonal | Scope_Cubic;
constexpr unsigned ortho_cubic = Scope_Orthorhombic | Scope_Cubic;
// Tetragonal is left out for row 48, because row 49 reports the same l=2n trial for those groups.
// A cubic group is in both scopes and gets both lines when the trial holds.
constexpr unsigned mono_ortho_cubic = Scope_Monoclinic | Scope_Orthorhombic | Scope_Cubic;
// Groups on hexagonal axes are not covered here; rows 19 to 24 and 52 to 58 carry their glide
// planes and screw axes.
constexpr unsigned mono_ortho_tetra_cubic =
    Scope_Monoclinic | Scope_Orthorhombic | Scope_Tetragonal | Scope_Cubic;

// A row from a text of at most 80 characters, blank-padded.
template <std::size_t N>
constexpr Reflection_Condition_Row row(int number, const char (&text)[N], Trial t, unsigned scope,
                                       bool only_laue_6m, int test_row) {
    // N counts the terminating null, so N - 1 is the visible length. A text that is too long stops
    // the build instead of being cut.
    static_assert(N - 1 <= Condition_Text_Length);
    Reflection_Condition_Row r{};
    r.Number = number;
    // The test i + 1 < N stops short of the null: a text of 80 characters has N = 81, so index 79
    // is still copied because 80 < 81. Shorter texts go on with blanks.
    for (std::size_t i = 0; i < Condition_Text_Length; ++i) r.Text[i] = i + 1 < N ? text[i] : ' ';
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.Plane[i][j] = t.plane.m[i][j];
    r.Rule = t.rule;
    for (int i = 0; i < 3; ++i) r.Form[i] = t.form[i];
    r.Modulus = t.modulus;
    r.Scope = scope;
    r.Only_Laue_6m = only_laue_6m;
    // find_reflection_conditions subtracts 1 from this to index its results, so it must lie
    // between 1 and Condition_Row_Count.
    r.Test_Row = test_row;
    return r;
}
// The usual row is its own test row: row 40 keeps its answer in entry 39.
template <std::size_t N>
constexpr Reflection_Condition_Row row(int number, const char (&text)[N], Trial t, unsigned scope) {
    return row(number, text, t, scope, false, number);
}
// For a row that repeats an earlier trial. Row 43 names row 42, since the absences of a 41 and a
// 43 axis are the same; plane, form and modulus must be equal in both.
template <std::size_t N>
constexpr Reflection_Condition_Row row(int number, const char (&text)[N], Trial t, unsigned scope,
                                       int test_row) {
    return row(number, text, t, scope, false, test_row);
}
// The test row has no default here, so row 57 names itself. Rows 55 and 56 name 53: a 6/m group
// can list rows 53 to 56 from one test, where other groups of the family stop at 54.
template <std::size_t N>
constexpr Reflection_Condition_Row row(int number, const char (&text)[N], Trial t, unsigned scope,
                                       Only_6m, int test_row) {
    return row(number, text, t, scope, true, test_row);
}

// An ASU row from a Laue symbol of at most 5 and a text of at most 110 characters.
template <std::size_t L, std::size_t N>
constexpr Reciprocal_Asu_Row asu(const char (&laue)[L], const char (&text)[N]) {
    // Five characters are just enough for the longest symbols, such as "6/mmm" and "-3m R".
    static_assert(L - 1 <= 5 && N - 1 <= Asu_Text_Length);
    Reciprocal_Asu_Row r{};
    // An empty symbol has L = 1, so the test fails at once and all five characters become blank,
    // which the lookup by class skips.
    for (std::size_t i = 0; i < 5; ++i) r.Laue_Class[i] = i + 1 < L ? laue[i] : ' ';
    for (std::size_t i = 0; i < Asu_Text_Length; ++i) r.Text[i] = i + 1 < N ? text[i] : ' ';
    return r;
}

}  // namespace

// Row number n must stand at index n - 1, because texts are stored by position and fetched by
// number, and the report sections are ranges of numbers. To trace row 29: letters h = 1, l = 1
// give the reflection (1, 1, 1) and 2h+l = 3, no multiple of 4, so the row stands only if (1, 1,
// 1) is absent. With l = 2 the form is 4 and the group is not asked.
constexpr Reflection_Condition_Row reflection_condition_rows[Condition_Row_Count] = {
    // Integral conditions of centred lattices (ITA A, Table 2.2.13.1), tried on
    // every reflection with |h|, |k|, |l| <= 6.
    /*  1 */ row(1, "(h k l)    h+k=2n : xy0 centred face (C)",
              not_multiple_of(hkl, {1, 1, 0}, 2), every),
    /*  2 */ row(2, "(h k l)    k+l=2n : 0yz centred face (A)",
              not_multiple_of(hkl, {0, 1, 1}, 2), every),
    /*  3 */ row(3, "(h k l)    h+l=2n : x0z centred face (B)",
              not_multiple_of(hkl, {1, 0, 1}, 2), every),
    /*  4 */ row(4, "(h k l)  h+k+l=2n : body centred (I)",
              not_multiple_of(hkl, {1, 1, 1}, 2), every),
    /*  5 */ row(5, "(h k l)  h,k,l same parity: all-face centred (F)",
              mixed_parity(hkl), every),
    /*  6 */ row(6, "(h k l) -h+k+l=3n : rhombohedrally centred (R)",
              not_multiple_of(hkl, {-1, 1, 1}, 3), every),

    // Zonal conditions of glide planes (ITA A, Table 2.2.13.2): rows 7-18 the
    // three axial planes, 19-24 the hexagonal planes in four-index notation
    // (trial plane in three indices), 25-39 the diagonal planes. Row 28
    // repeats the text of row 25 (it is tried for tetragonal and cubic
    // groups only), rows 32 and 36 those of 26 and 27.
    /*  7 */ row(7, "(  0  k  l)     k=2n : (100) glide plane with b/2 translation (b)",
              not_multiple_of(zero_k_l, {0, 1, 0}, 2), mono_ortho_tetra_cubic),
    /*  8 */ row(8, "(  0  k  l)     l=2n : (100) glide plane with c/2 translation (c)",
              not_multiple_of(zero_k_l, {0, 0, 1}, 2), mono_ortho_tetra_cubic),
    /*  9 */ row(9, "(  0  k  l)   k+l=2n : (100) glide plane with b/2 + c/2 translations (n)",
              not_multiple_of(zero_k_l, {0, 1, 1}, 2), mono_ortho_tetra_cubic),
    /* 10 */ row(10, "(  0  k  l)   k+l=4n : (100) glide plane with b/4 +- c/4 translations (d)",
              not_multiple_of(zero_k_l, {0, 1, 1}, 4), ortho_cubic),
    /* 11 */ row(11, "(  h  0  l)     h=2n : (010) glide plane with a/2 translation (a)",
              not_multiple_of(h_zero_l, {1, 0, 0}, 2), mono_ortho_tetra_cubic),
    /* 12 */ row(12, "(  h  0  l)     l=2n : (010) glide plane with c/2 translation (c)",
              not_multiple_of(h_zero_l, {0, 0, 1}, 2), mono_ortho_tetra_cubic),
    /* 13 */ row(13, "(  h  0  l)   l+h=2n : (010) glide plane with c/2 + a/2 translations (n)",
              not_multiple_of(h_zero_l, {1, 0, 1}, 2), mono_ortho_tetra_cubic),
    /* 14 */ row(14, "(  h  0  l)   l+h=4n : (010) glide plane with c/4 +- a/4 translations (d)",
              not_multiple_of(h_zero_l, {1, 0, 1}, 4), ortho_cubic),
    /* 15 */ row(15, "(  h  k  0)     h=2n : (001) glide plane with a/2 translation (a)",
              not_multiple_of(h_k_zero, {1, 0, 0}, 2), mono_ortho_tetra_cubic),
    /* 16 */ row(16, "(  h  k  0)     k=2n : (001) glide plane with b/2 translation (b)",
              not_multiple_of(h_k_zero, {0, 1, 0}, 2), mono_ortho_tetra_cubic),
    /* 17 */ row(17, "(  h  k  0)   h+k=2n : (001) glide plane with a/2 + b/2 translations (n)",
              not_multiple_of(h_k_zero, {1, 1, 0}, 2), mono_ortho_tetra_cubic),
    /* 18 */ row(18, "(  h  k  0)   h+k=4n : (001) glide plane with a/4 +- b/4 translations (d)",
              not_multiple_of(h_k_zero, {1, 1, 0}, 4), ortho_cubic),
    /* 19 */ row(19, "(  h  -h   0 l) l=2n : (11-20) glide plane with c/2 translation (c)",
              not_multiple_of(h_mh_l, {0, 0, 1}, 2), hex_family),
    /* 20 */ row(20, "(  0   k  -k l) l=2n : (-2110) glide plane with c/2 translation (c)",
              not_multiple_of(zero_k_l, {0, 0, 1}, 2), hex_family),
    /* 21 */ row(21, "( -h   0   h l) l=2n : (1-210) glide plane with c/2 translation (c)",
              not_multiple_of(mh_zero_l, {0, 0, 1}, 2), hex_family),
    /* 22 */ row(22, "(  h   h -2h l) l=2n : (1-100) glide plane with c/2 translation (c)",
              not_multiple_of(h_h_l, {0, 0, 1}, 2), hex_family),
    /* 23 */ row(23, "(-2h   h   h l) l=2n : (01-10) glide plane with c/2 translation (c)",
              not_multiple_of(m2h_h_l, {0, 0, 1}, 2), hex_family),
    /* 24 */ row(24, "(  h -2h   h l) l=2n : (-1010) glide plane with c/2 translation (c)",
              not_multiple_of(h_m2h_l, {0, 0, 1}, 2), hex_family),
    /* 25 */ row(25, "(  h  h  l)     l=2n : (1-10) glide plane with c/2 translation (c,n)",
              not_multiple_of(h_h_l, {0, 0, 1}, 2), every),
    /* 26 */ row(26, "(  h  k  k)     h=2n : (01-1) glide plane with a/2 translation (a,n)",
              not_multiple_of(h_k_k, {1, 0, 0}, 2), every),
    /* 27 */ row(27, "(  h  k  h)     k=2n : (-101) glide plane with b/2 translation (b,n)",
              not_multiple_of(h_k_h, {0, 1, 0}, 2), every),
    /* 28 */ row(28, "(  h  h  l)     l=2n : (1-10) glide plane with c/2 translation (c,n)",
              not_multiple_of(h_h_l, {0, 0, 1}, 2), tetra_cubic),
    /* 29 */ row(29, "(  h  h  l)  2h+l=4n : (1-10) glide plane with a/4 +- b/4 +- c/4 translation (d)",
              not_multiple_of(h_h_l, {2, 0, 1}, 4), tetra_cubic),
    /* 30 */ row(30, "(  h -h  l)     l=2n : (110)  glide plane with c/2 translation (c,n)",
              not_multiple_of(h_mh_l, {0, 0, 1}, 2), tetra_cubic),
    /* 31 */ row(31, "(  h -h  l)  2h+l=4n : (110)  glide plane with a/4 +- b/4 +- c/4 translation (d)",
              not_multiple_of(h_mh_l, {2, 0, 1}, 4), tetra_cubic),
    /* 32 */ row(32, "(  h  k  k)     h=2n : (01-1) glide plane with a/2 translation (a,n)",
              not_multiple_of(h_k_k, {1, 0, 0}, 2), cubic),
    /* 33 */ row(33, "(  h  k  k)  2k+h=4n : (01-1) glide plane with +-a/4 + b/4 +- c/4 translation(d)",
              not_multiple_of(h_k_k, {1, 2, 0}, 4), cubic),
    /* 34 */ row(34, "(  h  k -k)     h=2n : (011)  glide plane with a/2 translation (a,n)",
              not_multiple_of(h_k_mk, {1, 0, 0}, 2), cubic),
    /* 35 */ row(35, "(  h  k -k)  2k+h=4n : (011)  glide plane with +-a/4 + b/4 +- c/4 translation(d)",
              not_multiple_of(h_k_mk, {1, 2, 0}, 4), cubic),
    /* 36 */ row(36, "(  h  k  h)     k=2n : (-101) glide plane with b/2 translation (b,n)",
              not_multiple_of(h_k_h, {0, 1, 0}, 2), cubic),
    /* 37 */ row(37, "(  h  k  h)  2h+k=4n : (-101) glide plane with +-a/4 +- b/4 + c/4 translation(d)",
              not_multiple_of(h_k_h, {2, 1, 0}, 4), cubic),
    /* 38 */ row(38, "( -h  k  h)     k=2n : (101)  glide plane with b/2 translation (b,n)",
              not_multiple_of(mh_k_h, {0, 1, 0}, 2), cubic),
    /* 39 */ row(39, "( -h  k  h)  2h+k=4n : (101)  glide plane with +-a/4 +- b/4 + c/4 translation(d)",
              not_multiple_of(mh_k_h, {2, 1, 0}, 4), cubic),

    // Serial conditions of screw axes (ITA A, Table 2.2.13.3); the rows of
    // one test share its trial set and are written together.
    /* 40 */ row(40, "(h 0 0)      h=2n : screw axis // [100] with  a/2 translation (21)",
              not_multiple_of(h_zero_zero, {1, 0, 0}, 2), mono_ortho_tetra_cubic),
    /* 41 */ row(41, "(h 0 0)      h=2n : screw axis // [100] with 2a/4 translation (42)",
              not_multiple_of(h_zero_zero, {1, 0, 0}, 2), cubic),
    /* 42 */ row(42, "(h 0 0)      h=4n : screw axis // [100] with  a/4 translation (41)",
              not_multiple_of(h_zero_zero, {1, 0, 0}, 4), cubic),
    /* 43 */ row(43, "(h 0 0)      h=4n : screw axis // [100] with 3a/4 translation (43)",
              not_multiple_of(h_zero_zero, {1, 0, 0}, 4), cubic, 42),
    /* 44 */ row(44, "(0 k 0)      k=2n : screw axis // [010] with  b/2 translation (21)",
              not_multiple_of(zero_k_zero, {0, 1, 0}, 2), mono_ortho_tetra_cubic),
    /* 45 */ row(45, "(0 k 0)      k=2n : screw axis // [010] with 2b/4 translation (42)",
              not_multiple_of(zero_k_zero, {0, 1, 0}, 2), cubic),
    /* 46 */ row(46, "(0 k 0)      k=4n : screw axis // [010] with  b/4 translation (41)",
              not_multiple_of(zero_k_zero, {0, 1, 0}, 4), cubic),
    /* 47 */ row(47, "(0 k 0)      k=4n : screw axis // [010] with 3b/4 translation (43)",
              not_multiple_of(zero_k_zero, {0, 1, 0}, 4), cubic, 46),
    /* 48 */ row(48, "(0 0 l)      l=2n : screw axis // [00l] with  c/2 translation (21)",
              not_multiple_of(zero_zero_l, {0, 0, 1}, 2), mono_ortho_cubic),
    /* 49 */ row(49, "(0 0 l)      l=2n : screw axis // [00l] with 2c/4 translation (42)",
              not_multiple_of(zero_zero_l, {0, 0, 1}, 2), tetra_cubic),
    /* 50 */ row(50, "(0 0 l)      l=4n : screw axis // [00l] with  c/4 translation (41)",
              not_multiple_of(zero_zero_l, {0, 0, 1}, 4), tetra_cubic),
    /* 51 */ row(51, "(0 0 l)      l=4n : screw axis // [00l] with 3c/4 translation (43)",
              not_multiple_of(zero_zero_l, {0, 0, 1}, 4), tetra_cubic, 50),
    /* 52 */ row(52, "(0 0 0 l)    l=2n : screw axis // [00l] axis with 3c/6 translation (63)",
              not_multiple_of(zero_zero_l, {0, 0, 1}, 2), hex_family),
    /* 53 */ row(53, "(0 0 0 l)    l=3n : screw axis // [00l] axis with  c/3 translation (31)",
              not_multiple_of(zero_zero_l, {0, 0, 1}, 3), hex_family),
    /* 54 */ row(54, "(0 0 0 l)    l=3n : screw axis // [00l] axis with 2c/3 translation (32)",
              not_multiple_of(zero_zero_l, {0, 0, 1}, 3), hex_family, 53),
    /* 55 */ row(55, "(0 0 0 l)    l=3n : screw axis // [00l] axis with 2c/6 translation (62)",
              not_multiple_of(zero_zero_l, {0, 0, 1}, 3), hex_family, only_6m, 53),
    /* 56 */ row(56, "(0 0 0 l)    l=3n : screw axis // [00l] axis with 4c/6 translation (64)",
              not_multiple_of(zero_zero_l, {0, 0, 1}, 3), hex_family, only_6m, 53),
    /* 57 */ row(57, "(0 0 0 l)    l=6n : screw axis // [00l] axis with  c/6 translation (61)",
              not_multiple_of(zero_zero_l, {0, 0, 1}, 6), hex_family, only_6m, 57),
    /* 58 */ row(58, "(0 0 0 l)    l=6n : screw axis // [00l] axis with 5c/6 translation (65)",
              not_multiple_of(zero_zero_l, {0, 0, 1}, 6), hex_family, only_6m, 57),
};

// Ties Condition_Row_Count to 58, the last row of the screw section; a new row also needs the
// section limits changed.
static_assert(sizeof(reflection_condition_rows) / sizeof(reflection_condition_rows[0]) == 58);
static_assert(std::is_trivially_copyable_v<Reflection_Condition_Row>);
// Text has no room for a null, so it is not a C string and has to be read with its length.
static_assert(sizeof(Reflection_Condition_Row::Text) == 80);
// A missing row would leave the last element zeroed, with Number 0, which this check catches. The
// order of the rows between has to be kept by hand.
static_assert(reflection_condition_rows[0].Number == 1 && reflection_condition_rows[57].Number == 58);
static_assert(reflection_condition_rows[28].Text[79] == ')');  // row 29 fills all 80 characters
// Index 54 is row 55, a row built with the tag, so this checks that the overload passes on both
// the restriction and the shared test row.
static_assert(reflection_condition_rows[54].Test_Row == 53 && reflection_condition_rows[54].Only_Laue_6m);

// The reciprocal asymmetric units of the Laue classes, in the wording of the
// library's report; the rules behind them are those of reciprocal_asu.cpp.
constexpr Reciprocal_Asu_Row reciprocal_asu_rows[Reciprocal_Asu_Row_Count] = {
    /*  1 */ asu("-1", "hkl: l >=0    hk0: h >=0    0k0: k >=0"),
    /*  2 */ asu("2/m", "hkl: k >=0, l >=0   hk0: h >=0"),  // unique axis b
    /*  3 */ asu("", "hkl: k >=0, l >=0   h0l: h >=0"),     // unique axis c
    /*  4 */ asu("", "hkl: h >=0, l >=0   0kl: l >=0"),     // unique axis a
    /*  5 */ asu("mmm", "hkl: h >=0, k >=0, l >=0"),
    /*  6 */ asu("4/m", "hkl: h >=0, l >=0 with k >=0 if h =0 and k >0 if h >0"),
    /*  7 */ asu("4/mmm", "hkl: h >=0, k >=0, l >=0 and h >=k"),
    /*  8 */ asu("-3", "hkl: h+k>0, l>0    hk0: h>0, k>=0"),
    /*  9 */ asu("-31m", "hkl: h >=0, h >=k >0   and  h0l: h >=0, l >=0"),
    /* 10 */ asu("-3m", "hkl: h >=0  h >=k  and   hhl: h >=0, l >=0"),
    /* 11 */ asu("6/m", "hkl: h > 0, k > 0, l >=0   and  0kl: k >=0, l >=0"),
    /* 12 */ asu("6/mmm", "hkl: h >=0, k >=0, l >=0 with h >=k"),
    /* 13 */ asu("m-3", "hkl: h > l, k > l, l >=0  and   hkk: k >=0, h >=k"),
    /* 14 */ asu("m-3m", "hkl: h >=0, k >=0, l >=0 with h >=k  and k >=l"),
};

// Rows 8 and 10 stated for the obverse hexagonal indices of a reflection on
// rhombohedral axes, through which Asu_Hkl applies those rules.
constexpr Reciprocal_Asu_Row rhombohedral_asu_rows[Rhombohedral_Asu_Row_Count] = {
    /* 1 */ asu("-3 R", "HKL: H+K>0, L>0    HK0: H>0, K>=0    of the hexagonal indices H=h-k, K=k-l, L=h+k+l"),
    /* 2 */ asu("-3m R", "HKL: H >=0  H >=K  and   HHL: H >=0, L >=0    of the hexagonal indices H=h-k, K=k-l, L=h+k+l"),
};

// asu_row_of_number hands out indices 0 to 13, which needs exactly these 14 rows in this order.
static_assert(sizeof(reciprocal_asu_rows) / sizeof(reciprocal_asu_rows[0]) == 14);
// The report line is laid out for these widths, 10 characters of label with the class inside and
// then 110 of text.
static_assert(sizeof(Reciprocal_Asu_Row::Text) == 110 && sizeof(Reciprocal_Asu_Row::Laue_Class) == 5);
// Index 13 is the m-3m row and index 2 a monoclinic row with a blank symbol; a row inserted or
// dropped ahead of them would shift both.
static_assert(reciprocal_asu_rows[13].Laue_Class[3] == 'm' && reciprocal_asu_rows[2].Laue_Class[0] == ' ');

}  // namespace kestrel::crystal
