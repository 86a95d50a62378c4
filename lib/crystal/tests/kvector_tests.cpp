// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/kvector.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#include "fixture.hpp"
#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace kestrel::crystal {
namespace {

using testing::group_of;

using symmetry::Space_Group_Data;
using V = Vec3<float>;

Space_Group_Data group_from_generators(std::vector<std::string> texts) {
    for (std::string& t : texts) t = core::fixed(t, 50);
    Space_Group_Data g;
    symmetry::Set_SpaceGroup(" ", g, std::span<const std::string>(texts),
                             static_cast<int>(texts.size()));
    EXPECT_FALSE(symmetry::Symmetry_Error()) << symmetry::Symmetry_Error_Message();
    return g;
}

// The point operators a centrosymmetric group (centre kind 0 or 2) holds
// before its centring copies: the reduced ones and their inverted images.
int point_operators(const Space_Group_Data& g) {
    return g.Centre_Kind == 1 ? g.Reduced_Op_Count : 2 * g.Reduced_Op_Count;
}

V image(const V& k, const Space_Group_Data& g, int number) {
    return Rotate_Kvector(k, g.Operators[static_cast<std::size_t>(number - 1)].Rotation_Part);
}

// The coset decomposition G = sum_j g_j G_k, checked on the record: every
// point operator listed exactly once, each column holding Gk_Count
// operators that all carry k to its arm, column 1 equal to G_k, and no two
// arms equivalent. equivalent(a, b) is the lattice test of the group.
template <class Equivalent>
void expect_coset_decomposition(const Kvector_Group& kg, const V& k, Equivalent equivalent,
                                const std::string& where) {
    const Space_Group_Data& g = kg.Space_Group;
    const int examined = point_operators(g);
    EXPECT_EQ(kg.Gk_Count * kg.Arm_Count, examined) << where;
    EXPECT_TRUE(Kvector_Equal(kg.Arms[0], k)) << where;
    std::vector<int> seen(static_cast<std::size_t>(examined + 1), 0);
    for (int j = 0; j < kg.Arm_Count; ++j) {
        int listed = 0;
        while (listed < Max_Star_Arms && kg.Arm_Ops(listed, j) != 0) ++listed;
        EXPECT_EQ(listed, kg.Gk_Count) << where << " arm " << j + 1;
        for (int i = 0; i < listed; ++i) {
            const int m = kg.Arm_Ops(i, j);
            ASSERT_TRUE(m >= 1 && m <= examined) << where;
            ++seen[static_cast<std::size_t>(m)];
            EXPECT_TRUE(equivalent(image(k, g, m), kg.Arms[static_cast<std::size_t>(j)]))
                << where << " op " << m;
            if (j == 0) EXPECT_EQ(kg.Gk_Ops[static_cast<std::size_t>(i)], m) << where;
        }
        for (int i = 0; i < j; ++i)
            EXPECT_FALSE(equivalent(kg.Arms[static_cast<std::size_t>(i)],
                                    kg.Arms[static_cast<std::size_t>(j)]))
                << where;
    }
    for (int m = 1; m <= examined; ++m)
        EXPECT_EQ(seen[static_cast<std::size_t>(m)], 1) << where << " op " << m;
}

void expect_coset_decomposition(const Kvector_Group& kg, const V& k, const std::string& where) {
    const std::string letter = kg.Space_Group.Lattice_Letter;
    expect_coset_decomposition(
        kg, k, [&](const V& a, const V& b) { return Kvector_Equiv_Lattice(a, b, letter); }, where);
}

// The space group of G_k is the stabiliser of k in the parent: every one of
// its operators is an operator of the parent (same rotation, translations
// differing by a whole cell) whose rotation keeps k, and it holds the
// operators of G_k with every centring translation of the parent. The build
// succeeds for every one (F d -3 m:1 at L, whose naming needs five
// generators, included).
void expect_little_group_subgroup(const Kvector_Group& kg, const std::string& where) {
    const Space_Group_Data& parent = kg.Space_Group;
    Space_Group_Data gk;
    Build_Gk_Space_Group(kg, gk);
    ASSERT_FALSE(symmetry::Symmetry_Error()) << where << ": " << symmetry::Symmetry_Error_Message();
    EXPECT_EQ(gk.General_Multiplicity, kg.Gk_Count * parent.Centring_Count) << where;
    EXPECT_EQ(gk.Centring_Count, parent.Centring_Count) << where;
    for (const symmetry::Sym_Op& op : gk.Operators) {
        bool found = false;
        for (const symmetry::Sym_Op& p : parent.Operators)
            found = found || (p.Rotation_Part == op.Rotation_Part &&
                              symmetry::Same_Sym_Op_Mod_Lattice(op, p, "P"));
        EXPECT_TRUE(found) << where;
        const V kr = Rotate_Kvector(kg.Arms[0], op.Rotation_Part);
        bool keeps = false;
        for (int i = 0; i < kg.Gk_Count; ++i)
            keeps = keeps || parent.Operators[static_cast<std::size_t>(
                                                  kg.Gk_Ops[static_cast<std::size_t>(i)] - 1)]
                                     .Rotation_Part == op.Rotation_Part;
        EXPECT_TRUE(keeps) << where << " " << kr[0] << " " << kr[1] << " " << kr[2];
    }
}

// |G_k| and the arms of the star of the cubic special points. The counts are
// of the 48 point operators (24 reduced and their inverted images; the I
// centring copies of I m -3 m are not examined), so |G_k| x arms = 48.
// By hand, the images k.R of m-3m are the signed permutations of k:
//   Gamma: all keep 0 -> 48, 1.  X (1/2,0,0): +-1/2 on one of 3 axes, -1/2 = 1/2
//   mod 1 -> 3 arms, 48/3 = 16 (4/mmm).  M (1/2,1/2,0): 3 arms, 16.  R: every
//   (+-1/2,+-1/2,+-1/2) = k mod 1 -> 48, 1.  (0.1,0,0): +-0.1 on 3 axes -> 6
//   arms, 8 (4mm).  (0.1,0.1,0.1): 8 sign patterns -> 8 arms, 6 (3m).
//   (0.1,0.2,0.3): 48 arms, 1.  I m -3 m, H (1/2,1/2,1/2): k.R - k has
//   components 0 or +-1 and is in the I reciprocal lattice when H+K+L is even,
//   i.e. for an even number of sign changes: 4 of the 8 patterns -> 24, 2;
//   2k = (1,1,1) has H+K+L = 3, odd -> -k not equivalent.
// The same numbers: /usr/bin/python3 tools/crystal/kvector_oracle.py (groups 221, 229).
// The little groups have |G_k| x (1 or 2 centrings) operators: P4mm (0.1,0,0)
// has its four mirrors -R with R not in G_k, and I-43m (H) its six -4 and six m.
TEST(KvectorGroup, CubicStars) {
    struct Row {
        const char* group;
        V k;
        int gk, arms;
        bool minus_k;
    };
    const Row rows[] = {
        {"P m -3 m", {0, 0, 0}, 48, 1, true},
        {"P m -3 m", {0.5f, 0, 0}, 16, 3, true},
        {"P m -3 m", {0.5f, 0.5f, 0}, 16, 3, true},
        {"P m -3 m", {0.5f, 0.5f, 0.5f}, 48, 1, true},
        {"P m -3 m", {0.1f, 0, 0}, 8, 6, false},
        {"P m -3 m", {0.1f, 0.1f, 0.1f}, 6, 8, false},
        {"P m -3 m", {0.1f, 0.2f, 0.3f}, 1, 48, false},
        {"I m -3 m", {0.5f, 0.5f, 0.5f}, 24, 2, false},
    };
    for (const Row& r : rows) {
        const std::string where = std::string(r.group) + " k=(" + std::to_string(r.k[0]) + "," +
                                  std::to_string(r.k[1]) + "," + std::to_string(r.k[2]) + ")";
        const Space_Group_Data g = group_of(r.group);
        ASSERT_EQ(point_operators(g), 48) << where;
        Kvector_Group kg;
        Build_Kvector_Group(r.k, g, kg);
        EXPECT_EQ(kg.Gk_Count, r.gk) << where;
        EXPECT_EQ(kg.Arm_Count, r.arms) << where;
        EXPECT_EQ(kg.Minus_K_Equivalent, r.minus_k) << where;
        EXPECT_EQ(kg.Space_Group.General_Multiplicity, g.General_Multiplicity) << where;
        expect_coset_decomposition(kg, r.k, where);
        expect_little_group_subgroup(kg, where);
    }
}

// Every space group (cctbx's default setting of each number, which the
// number gives here too) and 18 vectors: special points, lines and a general
// vector, with |G_k| and the arms from an exact count in cctbx
// (/usr/bin/python3 tools/crystal/kvector_oracle.py). F d -3 m and F d -3 c
// in origin choice 1 at L (1/2,1/2,1/2) give the -3m little group on the
// [111] axis with its centre off the origin: built whole, but not named by
// the symmetry module's Hall-symbol identification.
TEST(KvectorGroup, AllGroupsAgreeWithCctbx) {
    const std::vector<testing::Fixture_Record> records =
        testing::read_fixture("kvector_stars.txt", "group");
    ASSERT_EQ(records.size(), 231u);
    const std::vector<double>& kv = records[0].at("kvectors");
    ASSERT_EQ(kv.size(), 54u);
    Kvector_Group kg;  // rebuilt for every vector
    for (std::size_t r = 1; r < records.size(); ++r) {
        const std::vector<double>& row = records[r].at("group");
        ASSERT_EQ(row.size(), 2u + 36u);
        const int number = static_cast<int>(row[0]);
        const Space_Group_Data g = group_of(std::to_string(number));
        ASSERT_EQ(point_operators(g), static_cast<int>(row[1])) << number;
        for (std::size_t i = 0; i < 18; ++i) {
            const V k{float(kv[3 * i]), float(kv[3 * i + 1]), float(kv[3 * i + 2])};
            const std::string where = std::to_string(number) + " k" + std::to_string(i + 1);
            Build_Kvector_Group(k, g, kg);
            EXPECT_EQ(kg.Gk_Count, static_cast<int>(row[2 + 2 * i])) << where;
            EXPECT_EQ(kg.Arm_Count, static_cast<int>(row[3 + 2 * i])) << where;
            expect_coset_decomposition(kg, k, where);
            // The little group's space group for X, R, K (1/3,1/3,0) and two lines.
            if (i == 1 || i == 7 || i == 10 || i == 13 || i == 16)
                expect_little_group_subgroup(kg, where);
        }
    }
}

// Equivalence modulo the reciprocal lattice of each centring, by hand: the
// difference must be integral within 1e-5, then P any, A K+L even, B H+L,
// C H+K, I H+K+L even, R -H+K+L = 3n, F all three pair sums even.
TEST(KvectorEquivalence, LatticeTests) {
    struct Case {
        V a, b;
        const char* letter;
        bool equivalent;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {{1.000009f, 0, 0}, {0, 0, 0}, "P", true},  // 9e-6 from an integer
        {{1.00002f, 0, 0}, {0, 0, 0}, "P", false},  // 2e-5
        {{0.1f, 0, 0}, {0.1f, 0, 0}, "P", true},
        {{1.5f, 1, 0}, {0.5f, 0, 0}, "R", true},  // (1,1,0): -1+1+0 = 0
        {{1, 0, 0}, {0, 0, 0}, "R", false},       // -1
        {{0, 2, 1}, {0, 0, 0}, "R", true},        // 0+2+1 = 3
        {{0, 1, 1}, {0, 0, 0}, "A", true},
        {{0, 1, 0}, {0, 0, 0}, "A", false},
        {{1, 0, 1}, {0, 0, 0}, "B", true},
        {{0, 0, 1}, {0, 0, 0}, "B", false},
        {{1, 1, 0}, {0, 0, 0}, "C", true},
        {{1, 0, 0}, {0, 0, 0}, "C", false},
        {{1, 1, 0}, {0, 0, 0}, "I", true},
        {{1, 0, 0}, {0, 0, 0}, "I", false},
        {{1, 1, 0}, {0, 0, 0}, "i", true},
        {{1, 0, 0}, {0, 0, 0}, "i", false},
        {{1, 1, 1}, {0, 0, 0}, "F", true},
        {{1, 1, 0}, {0, 0, 0}, "F", false},
        {{2, 0, 0}, {0, 0, 0}, "f", true},
        {{-1, -1, 0}, {0, 0, 0}, "Cxyz", true},
        {{0.1f, 0, 0}, {0.1f, 0, 0}, "X", false},  // not a lattice letter
        {{0, 0, 0}, {0, 0, 0}, "", false},
        {{nan, 0, 0}, {0, 0, 0}, "P", false},  // not a vector of any lattice
        {{inf, 0, 0}, {inf, 0, 0}, "P", false},
        {{3.0e38f, 0, 0}, {0, 0, 0}, "P", true},  // integral by construction
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kvector_Equiv_Lattice(c.a, c.b, c.letter), c.equivalent)
            << c.letter << " (" << c.a[0] << "," << c.a[1] << "," << c.a[2] << ")";
    // 2k = (1,0,0): a P vector, not an I one; 2k = (1,1,0) and (1,1,1) are
    // vectors of I and F.
    EXPECT_TRUE(K_Equiv_Minus_K({0.5f, 0, 0}, "P"));
    EXPECT_FALSE(K_Equiv_Minus_K({0.5f, 0, 0}, "I"));
    EXPECT_TRUE(K_Equiv_Minus_K({0.5f, 0.5f, 0}, "I"));
    EXPECT_TRUE(K_Equiv_Minus_K({0.5f, 0.5f, 0.5f}, "F"));
    EXPECT_FALSE(K_Equiv_Minus_K({0.1f, 0, 0}, "P"));

    // "Z": the current lattice of the symmetry module, here the reverse R
    // centrings (1/3,2/3,1/3), (2/3,1/3,2/3): (1,-1,0) . t = -1/3, 1/3 -> no;
    // (1,1,0) . t = 1, 1 -> yes; a vector is equivalent to itself.
    const V reverse[] = {{1.0f / 3, 2.0f / 3, 1.0f / 3}, {2.0f / 3, 1.0f / 3, 2.0f / 3}};
    symmetry::Lattice_Centring_From_Symbol("Z", 2, std::span<const V>(reverse));
    ASSERT_FALSE(symmetry::Symmetry_Error());
    EXPECT_FALSE(Kvector_Equiv_Lattice({1, -1, 0}, {0, 0, 0}, "Z"));
    EXPECT_TRUE(Kvector_Equiv_Lattice({1.1f, 1, 0}, {0.1f, 0, 0}, "Z"));
    EXPECT_TRUE(Kvector_Equiv_Lattice({0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}, "Z"));
    symmetry::Lattice_Centring_From_Symbol("P");
}

// Centre kind 0 (inversion off the origin) against the same group with the
// inversion at the origin: the same rotations and lattice, so the same G_k,
// star and -k answer; the little groups keep the off-origin translations
// and are subgroups of their parents.
TEST(KvectorGroup, InversionOffTheOrigin) {
    const std::pair<const char*, const char*> pairs[] = {{"P n n n:1", "-P 2ab 2bc"},
                                                         {"F d -3 m:1", "-F 4vw 2vw 3"}};
    const V ks[] = {{0, 0, 0},    {0.5f, 0, 0},       {0.5f, 0.5f, 0.5f},
                    {0.1f, 0, 0}, {0.1f, 0.1f, 0.1f}, {0.1f, 0.2f, 0.3f}};
    for (const auto& [one, two] : pairs) {
        const Space_Group_Data g1 = group_of(one), g2 = group_of(two);
        ASSERT_EQ(g1.Centre_Kind, 0) << one;
        ASSERT_EQ(g2.Centre_Kind, 2) << two;
        for (const V& k : ks) {
            const std::string where = std::string(one) + " k=(" + std::to_string(k[0]) + "," +
                                      std::to_string(k[1]) + "," + std::to_string(k[2]) + ")";
            Kvector_Group a, b;
            Build_Kvector_Group(k, g1, a);
            Build_Kvector_Group(k, g2, b);
            EXPECT_EQ(a.Gk_Count, b.Gk_Count) << where;
            EXPECT_EQ(a.Arm_Count, b.Arm_Count) << where;
            EXPECT_EQ(a.Minus_K_Equivalent, b.Minus_K_Equivalent) << where;
            expect_coset_decomposition(a, k, where);
            expect_little_group_subgroup(a, where);
            for (const V& h : {V{0.1f, 0.2f, 0.3f}, V{-0.1f, -0.2f, -0.3f}, V{0.3f, 0.2f, 0.1f}})
                EXPECT_EQ(Kvector_Group_Equiv(h, k, a, true), Kvector_Group_Equiv(h, k, b, true))
                    << where;
        }
    }
}

// A lattice of explicit centring vectors ("Z"): R 3 on hexagonal axes in the
// reverse setting, centrings (1/3,2/3,1/3) and (2/3,1/3,2/3). The rotation
// (x,y,z) -> (-x,-y,z) carries the obverse setting (R 3, centring
// (2/3,1/3,1/3)) onto it, and k onto (-k1,-k2,k3): the stars must agree.
// Letter tests alone would find no k equivalent to itself (G_k = {1} and 3
// arms at Gamma) and the little group would lose its centrings.
TEST(KvectorGroup, ExplicitCentringVectors) {
    const Space_Group_Data reverse = group_from_generators({"-y,x-y,z", "x+1/3,y+2/3,z+1/3"});
    ASSERT_EQ(reverse.Lattice_Letter, "Z");
    ASSERT_EQ(reverse.Centring_Count, 3);
    const Space_Group_Data obverse = group_of("R 3");
    ASSERT_EQ(obverse.Lattice_Letter, "R");
    // By hand: d is in the reverse lattice when d . t is integral for both
    // centrings, i.e. H - K + L = 3n.
    auto in_reverse_lattice = [](const V& a, const V& b) {
        const V d{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        for (float x : d)
            if (std::fabs(x - std::round(x)) > 1e-5f) return false;
        const long s = std::lround(d[0]) - std::lround(d[1]) + std::lround(d[2]);
        return s % 3 == 0;
    };
    const V ks[] = {
        {0, 0, 0},         {0, 0, 1.5f}, {0.5f, 0, 0}, {1, 0, 0}, {1.0f / 3, 1.0f / 3, 0},
        {0.1f, 0.2f, 0.3f}};
    for (const V& k : ks) {
        const V kr{-k[0], -k[1], k[2]};
        const std::string where = "k=(" + std::to_string(k[0]) + "," + std::to_string(k[1]) + "," +
                                  std::to_string(k[2]) + ")";
        Kvector_Group z, r;
        Build_Kvector_Group(kr, reverse, z);
        Build_Kvector_Group(k, obverse, r);
        EXPECT_EQ(z.Gk_Count, r.Gk_Count) << where;
        EXPECT_EQ(z.Arm_Count, r.Arm_Count) << where;
        EXPECT_EQ(z.Minus_K_Equivalent, r.Minus_K_Equivalent) << where;
        expect_coset_decomposition(z, kr, in_reverse_lattice, where);
        expect_little_group_subgroup(z, where);
    }
    // Gamma: all three operators keep 0, one arm; a general k: three arms.
    Kvector_Group z;
    Build_Kvector_Group({0, 0, 0}, reverse, z);
    EXPECT_EQ(z.Gk_Count, 3);
    EXPECT_EQ(z.Arm_Count, 1);
    EXPECT_TRUE(z.Minus_K_Equivalent);
    Build_Kvector_Group({0.1f, 0.2f, 0.3f}, reverse, z);
    EXPECT_EQ(z.Gk_Count, 1);
    EXPECT_EQ(z.Arm_Count, 3);
}

// Kvector_Group_Equiv in P 2 2 2 (acentric, operators x,y,z; x,-y,-z;
// -x,y,-z; -x,-y,z). k = (1/2,0,0): every operator keeps k (images
// (+-1/2,0,0)), and 2k is integral, so with friedel -h' counts too: the
// images of h = (0.1,0.2,0.3) are h with two signs changed, never -h.
// k = (0.1,0,0): G_k = {1, x,-y,-z} and -k is not equivalent, so friedel adds
// nothing. In P m m m the inversion is in G_k of (1/2,0,0) itself.
TEST(KvectorGroup, EquivalenceThroughGk) {
    const Space_Group_Data p222 = group_of("P 2 2 2");
    const V h{0.1f, 0.2f, 0.3f}, mh{-0.1f, -0.2f, -0.3f};
    Kvector_Group kg;
    Build_Kvector_Group({0.5f, 0, 0}, p222, kg);
    ASSERT_EQ(kg.Gk_Count, 4);
    ASSERT_TRUE(kg.Minus_K_Equivalent);
    EXPECT_TRUE(Kvector_Group_Equiv(h, {0.1f, -0.2f, -0.3f}, kg));
    EXPECT_FALSE(Kvector_Group_Equiv(h, mh, kg));
    EXPECT_FALSE(Kvector_Group_Equiv(h, mh, kg, false));
    EXPECT_TRUE(Kvector_Group_Equiv(h, mh, kg, true));
    Build_Kvector_Group({0.1f, 0, 0}, p222, kg);
    ASSERT_EQ(kg.Gk_Count, 2);
    EXPECT_TRUE(Kvector_Group_Equiv(h, {0.1f, -0.2f, -0.3f}, kg));
    EXPECT_FALSE(Kvector_Group_Equiv(h, {-0.1f, 0.2f, -0.3f}, kg));
    EXPECT_FALSE(Kvector_Group_Equiv(h, mh, kg, true));
    Build_Kvector_Group({0.5f, 0, 0}, group_of("P m m m"), kg);
    ASSERT_EQ(kg.Gk_Count, 8);
    EXPECT_TRUE(Kvector_Group_Equiv(h, mh, kg));
    EXPECT_FALSE(Kvector_Group_Equiv(h, h, Kvector_Group{}));
}

// The printout of P 2 2 2 with k = (0.1,0,0), written out by hand from the
// layout: G_k = {1, 2 (x,-y,-z)}; arm 2 = k.R of operator 3 (-x,y,-z) =
// (-0.1,0,0) = -k, also reached by operator 4; 2k = (0.2,0,0) is not
// integral and the group is acentric, so the closing note follows. The
// operator column of the continuation lines is 7 wide (the longest text,
// "x,-y,-z").
TEST(KvectorGroup, PrintoutLayout) {
    Kvector_Group kg;
    Build_Kvector_Group({0.1f, 0, 0}, group_of("P 2 2 2"), kg);
    const std::string pad(49, ' ');
    const std::vector<std::string> expected = {
        "",
        "      PROPAGATION VECTOR GROUP INFORMATION",
        "      ====================================",
        "",
        " => The input propagation vector is: K=(  0.1000  0.0000  0.0000 )",
        " => K .. IS NOT .. equivalent to -K ",
        " => The operators following the k-vectors constitute the co-set decomposition G[Gk]",
        "    The list of equivalent k-vectors are also given on the right of operators.     ",
        " => The star of K is formed by the following   2 vectors:",
        "",
        "",
        "           k_1  = (  0.1000  0.0000  0.0000 )    Op: (  1) x,y,z",
        pad + "Op: (  2) x,-y,-z  -> (   0.1000  0.0000  0.0000 )",
        "",
        "  Eqv. -K: k_2  = ( -0.1000  0.0000  0.0000 )    Op: (  3) -x,y,-z",
        pad + "Op: (  4) -x,-y,z  -> (  -0.1000  0.0000  0.0000 )",
        "",
        " => G_k has the following symmetry operators: ",
        "",
        "      1 SYMM(  1) = x,y,z",
        "      2 SYMM(  2) = x,-y,-z",
        "",
        " => The original space group is non-centrosymmetric and K is not equivalent to -K",
        "    If the vector k=-K does not appear within the arm of the K-vector, the propagation",
        "    vector k=-K should be included in applications where final vector components have ",
        "    to be real values.   ",
        "",
    };
    std::vector<std::string> records;
    Kvector_Group_Records(kg, records);
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(records[i], expected[i]) << "line " << i + 1;

    // The unit writer writes the same lines.
    const kestrel::crystal::test::Scratch_Dir scratch("kvector_print");
    const std::string path = scratch.file("kvector_print_test.txt");
    ASSERT_EQ(core::unit_open(41, path, core::Open_Status::Replace, core::Open_Action::Write), 0);
    Print_Kvector_Group(kg, 41);
    ASSERT_EQ(core::unit_close(41), 0);
    std::ifstream in(path);
    std::vector<std::string> written;
    for (std::string line; std::getline(in, line);) written.push_back(line);
    EXPECT_EQ(written, records);
    std::filesystem::remove(path);

    // A centrosymmetric group writes no closing note; with 48 arms (a general
    // k in P m -3 m) the ninth arm is "k_9 " and the tenth "k_10".
    Build_Kvector_Group({0.1f, 0.2f, 0.3f}, group_of("P m -3 m"), kg);
    Kvector_Group_Records(kg, records);
    std::vector<std::string> names;
    for (const std::string& r : records)
        if (r.size() > 19 && r.compare(15, 4, " = (") == 0) names.push_back(r.substr(11, 8));
    ASSERT_EQ(names.size(), 48u);
    EXPECT_EQ(names[8], "k_9  = (");
    EXPECT_EQ(names[9], "k_10 = (");
    EXPECT_EQ(names[47], "k_48 = (");
    // G_k = {1}: its one line ends the printout.
    EXPECT_EQ(records.back(), "      1 SYMM(  1) = x,y,z");
}

// Building into a used record gives what a fresh record gets, also when k
// and the parent are the record's own fields.
TEST(KvectorGroup, RebuildMatchesFreshBuild) {
    const Space_Group_Data g = group_of("P m -3 m");
    Kvector_Group used, fresh;
    Build_Kvector_Group({0.1f, 0.2f, 0.3f}, g, used);
    Build_Kvector_Group({0.5f, 0, 0}, g, used);
    Build_Kvector_Group({0.5f, 0, 0}, g, fresh);
    auto same = [](const Kvector_Group& a, const Kvector_Group& b) {
        return a.Gk_Count == b.Gk_Count && a.Minus_K_Equivalent == b.Minus_K_Equivalent &&
               a.Gk_Ops == b.Gk_Ops && a.Arm_Ops == b.Arm_Ops && a.Arm_Count == b.Arm_Count &&
               a.Arms == b.Arms && symmetry::Equal_Space_Groups(a.Space_Group, b.Space_Group);
    };
    EXPECT_TRUE(same(used, fresh));
    Build_Kvector_Group(used.Arms[0], used.Space_Group, used);
    EXPECT_TRUE(same(used, fresh));
}

// Records that no space group gives: more point operators than 48 and
// operator numbers without texts. At most 48 operators are examined, so
// neither the arms nor a column of Arm_Ops can overflow; the printout and
// the equivalence skip what the record lacks.
TEST(KvectorGroup, OversizedRecordsStayInBounds) {
    Space_Group_Data g;
    g.Lattice_Letter = "P";
    g.Centre_Kind = 1;
    g.Reduced_Op_Count = 200;
    g.General_Multiplicity = 200;
    for (int n = 1; n <= 200; ++n) {
        symmetry::Sym_Op op;
        op.Rotation_Part = Mat3<int>::identity();
        // k . R = (n k1, k2, k3): with k1 = 0.001 no two of n <= 48 are
        // equivalent ((n - m) / 1000 is never integral).
        op.Rotation_Part(0, 0) = n;
        g.Operators.push_back(op);
    }
    Kvector_Group kg;
    Build_Kvector_Group({0.001f, 0.2f, 0.3f}, g, kg);
    EXPECT_EQ(kg.Gk_Count, 1);
    EXPECT_EQ(kg.Arm_Count, Max_Star_Arms);
    for (symmetry::Sym_Op& op : g.Operators) op.Rotation_Part = Mat3<int>::identity();
    Build_Kvector_Group({0.1f, 0.2f, 0.3f}, g, kg);
    EXPECT_EQ(kg.Gk_Count, Max_Star_Arms);
    EXPECT_EQ(kg.Arm_Count, 1);
    std::vector<std::string> records;
    Kvector_Group_Records(kg, records);
    EXPECT_EQ(records[8], " => The star of K is formed by the following   1 vectors:");
    // A centric record that claims more reduced operators than it holds.
    g.Centre_Kind = 2;
    g.Reduced_Op_Count = 500;
    Build_Kvector_Group({0.5f, 0, 0}, g, kg);
    EXPECT_EQ(kg.Gk_Count, Max_Star_Arms);
    kg.Gk_Ops[1] = 999;  // no such operator
    EXPECT_FALSE(Kvector_Group_Equiv({1, 1, 1}, {0.5f, 0, 0}, kg));
    Kvector_Group_Records(kg, records);
    // The 48 lines of G_k end the printout (centric: no closing note).
    EXPECT_EQ(records[records.size() - 47], "      2 SYMM(999) = ");
}

// A little group of the identity alone is P 1; the trivial group still
// needs one generator.
TEST(KvectorGroup, TrivialLittleGroup) {
    Kvector_Group kg;
    Build_Kvector_Group({0.1f, 0.2f, 0.3f}, group_of("P 1 2 1"), kg);
    ASSERT_EQ(kg.Gk_Count, 1);
    Space_Group_Data gk;
    Build_Gk_Space_Group(kg, gk);
    EXPECT_FALSE(symmetry::Symmetry_Error()) << symmetry::Symmetry_Error_Message();
    EXPECT_EQ(gk.General_Multiplicity, 1);
    Build_Kvector_Group({0.1f, 0.2f, 0.3f}, group_of("C 1 2/m 1"), kg);
    Build_Gk_Space_Group(kg, gk);
    EXPECT_EQ(gk.General_Multiplicity, 2);  // the identity and the C centring
    EXPECT_EQ(gk.Lattice_Letter, "C");
}

}  // namespace
}  // namespace kestrel::crystal
