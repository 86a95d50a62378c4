// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/site_tensor.hpp"

#include "kestrel/core/units.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include "fixture.hpp"
#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>  // for std::mt19937 (its output sequence is fixed by the standard)
#include <set>
#include <sstream>

namespace kestrel::crystal {
namespace {

using testing::group_of;

using core::Vec3;
using symmetry::Space_Group_Data;
using Six_F = std::array<float, 6>;
using Six_I = std::array<int, 6>;

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// Largest |R T R^T - T| over the rotations, T from its six components.
double invariance_defect(const std::array<double, 6>& t, const std::vector<core::Mat3<int>>& rotations) {
    const double m[3][3] = {{t[0], t[3], t[4]}, {t[3], t[1], t[5]}, {t[4], t[5], t[2]}};
    double worst = 0.0;
    for (const core::Mat3<int>& R : rotations)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                double s = 0.0;
                for (int p = 0; p < 3; ++p)
                    for (int q = 0; q < 3; ++q) s += R(r, p) * m[p][q] * R(c, q);
                worst = std::max(worst, std::fabs(s - m[r][c]));
            }
    return worst;
}

std::vector<core::Mat3<int>> site_rotations(const Space_Group_Data& g, const Vec3<float>& x) {
    std::array<int, 48> ops{};
    std::array<Vec3<float>, 48> translations{};
    int n = 0;
    symmetry::Site_Symmetry_Ops(x, g, n, ops, translations);
    std::vector<core::Mat3<int>> rotations;
    for (int i = 0; i < n; ++i) rotations.push_back(g.Operators[static_cast<std::size_t>(ops[i] - 1)].Rotation_Part);
    return rotations;
}

// ---------------------------------------------------------------------------
// Hand-checked sites. Codes come in 0, multipliers 1, last_code 0, so step
// one numbers the components 1..6; the sums are worked out below from
// T0 = (17 7 3 / 7 13 5 / 3 5 11).

struct Hand_Case {
    const char* name;
    const char* group;
    Vec3<float> position;
    const char* pattern;
    Six_I codes;
    Six_F multipliers;
    std::array<std::array<float, 3>, 3> sum;
};

const Hand_Case hand_cases[] = {
    // Only the identity: nothing changes, S = T0.
    {"P1 general", "P 1", {0.1372f, 0.2913f, 0.4231f}, "abcdef", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1},
     {{{17, 7, 3}, {7, 13, 5}, {3, 5, 11}}}},
    // Fourfold along c, rotations 1, 4 (-y,x,z), 2 (-x,-y,z), 4^3 (y,-x,z):
    // 4 T0 4^T = (13 -7 -5 / -7 17 3 / -5 3 11), 2 T0 2^T = (17 7 -3 / 7 13 -5 /
    // -3 -5 11), 4^3 T0 4^3T = (13 -7 5 / -7 17 -3 / 5 -3 11); S = diag(60, 60,
    // 44): e1 = e2, e4 = e5 = e6 = 0 -> aac000, 22 = 11.
    {"P4 fourfold along c", "P 4", {0, 0, 0.3f}, "aac000", {1, 1, 3, 0, 0, 0}, {1, 1, 1, 0, 0, 0},
     {{{60, 0, 0}, {0, 60, 0}, {0, 0, 44}}}},
    // Threefold along c in hexagonal axes, -y,x-y,z and -x+y,-x,z:
    // R T0 R^T = (13 6 -5 / 6 16 -2 / -5 -2 11), R^2 T0 R^2T = (16 10 2 /
    // 10 17 -3 / 2 -3 11); S = (46 23 0 / 23 46 0 / 0 0 33): e4 = e1/2 -> aaca00,
    // 12 = 11/2 with the code of 11.
    {"P3 threefold along c", "P 3", {0, 0, 0.3f}, "aaca00", {1, 1, 3, 1, 0, 0}, {1, 1, 1, 0.5f, 0, 0},
     {{{46, 23, 0}, {23, 46, 0}, {0, 0, 33}}}},
    // Cubic threefold along [111], z,x,y and y,z,x permute T0: S = (41 15 15 /
    // 15 41 15 / 15 15 41) -> aaaddd, 22 = 33 = 11, 13 = 23 = 12.
    {"P23 threefold along [111]", "P 2 3", {0.2f, 0.2f, 0.2f}, "aaaddd", {1, 1, 1, 4, 4, 4}, {1, 1, 1, 1, 1, 1},
     {{{41, 15, 15}, {15, 41, 15}, {15, 15, 41}}}},
    // Cubic threefold along [1,-1,-1] at (x,-x,-x), -z,-x,y and -y,z,-x:
    // (11 3 -5 / 3 17 -7 / -5 -7 13) and (13 -5 7 / -5 11 -3 / 7 -3 17);
    // S = (41 5 5 / 5 41 -5 / 5 -5 41): e5 = e4, e6 = -e4 -> aaaddd with 23 = -12.
    {"P23 threefold along [1-1-1]", "P 2 3", {0.2f, -0.2f, -0.2f}, "aaaddd", {1, 1, 1, 4, 4, 4},
     {1, 1, 1, 1, 1, -1}, {{{41, 5, 5}, {5, 41, -5}, {5, -5, 41}}}},
    // Twofold along b (-x,y,-z): S = (34 0 6 / 0 26 0 / 6 0 22) -> abc0e0.
    {"P2 twofold along b", "P 1 2 1", {0, 0.3f, 0}, "abc0e0", {1, 2, 3, 0, 5, 0}, {1, 1, 1, 0, 1, 0},
     {{{34, 0, 6}, {0, 26, 0}, {6, 0, 22}}}},
    // Twofold along c (-x,-y,z): S = (34 14 0 / 14 26 0 / 0 0 22), e4 not a
    // half of e1 or e2 -> abcd00.
    {"P2 twofold along c", "P 1 1 2", {0, 0, 0.3f}, "abcd00", {1, 2, 3, 4, 0, 0}, {1, 1, 1, 1, 0, 0},
     {{{34, 14, 0}, {14, 26, 0}, {0, 0, 22}}}},
    // Twofold along a in hexagonal axes (x-y,-y,-z): R T0 R^T = (16 6 2 /
    // 6 13 5 / 2 5 11); S = (33 13 5 / 13 26 10 / 5 10 22): e4 = e2/2,
    // e5 = e6/2 -> abcbff: 12 = 22/2, and 13 = 23/2 tied to the later 23.
    {"P321 twofold along a", "P 3 2 1", {0.3f, 0, 0}, "abcbff", {1, 2, 3, 2, 6, 6}, {1, 1, 1, 0.5f, 0.5f, 1},
     {{{33, 13, 5}, {13, 26, 10}, {5, 10, 22}}}},
    // Twofold along b in hexagonal axes (-x,-x+y,-z): R T0 R^T = (17 10 3 /
    // 10 16 -2 / 3 -2 11); S = (34 17 6 / 17 29 3 / 6 3 22): e4 = e1/2,
    // e6 = e5/2 -> abcaee: 12 = 11/2, 23 = 13/2.
    {"P321 twofold along b", "P 3 2 1", {0, 0.3f, 0}, "abcaee", {1, 2, 3, 1, 5, 5}, {1, 1, 1, 0.5f, 1, 0.5f},
     {{{34, 17, 6}, {17, 29, 3}, {6, 3, 22}}}},
    // Inversion centres off the origin (centre kind 0). P n n n:1 at
    // (1/4,1/4,1/4): site -1, S = 2 T0, nothing constrained.
    {"Pnnn:1 off-origin centre", "P n n n:1", {0.25f, 0.25f, 0.25f}, "abcdef", {1, 2, 3, 4, 5, 6},
     {1, 1, 1, 1, 1, 1}, {{{34, 14, 6}, {14, 26, 10}, {6, 10, 22}}}},
    // F d -3 m:1 at (1/8,1/8,1/8): site -3m along [111]. Each rotation and its
    // product with the inversion give the same R T0 R^T; the twofolds -y,-x,-z,
    // -x,-z,-y, -z,-y,-x permute T0 into (13 7 5 / 7 17 3 / 5 3 11),
    // (17 3 7 / 3 11 5 / 7 5 13), (11 5 3 / 5 13 7 / 3 7 17), adding up to
    // diagonal 41 and off-diagonal 15 like the threefolds; S = 2 (82, 30)
    // -> aaaddd.
    {"Fd-3m:1 site -3m", "F d -3 m:1", {0.125f, 0.125f, 0.125f}, "aaaddd", {1, 1, 1, 4, 4, 4},
     {1, 1, 1, 1, 1, 1}, {{{164, 60, 60}, {60, 164, 60}, {60, 60, 164}}}},
};

TEST(SiteTensorConstraints, HandCheckedSites) {
    // A general tensor: every tie and zero shows in the result.
    const Six_F start{0.011f, 0.023f, 0.037f, 0.0041f, 0.0053f, 0.0067f};
    for (const Hand_Case& c : hand_cases) {
        SCOPED_TRACE(c.name);
        const Space_Group_Data g = group_of(c.group);
        if (std::string_view(c.group).ends_with(":1")) EXPECT_EQ(g.Centre_Kind, 0);  // origin choice 1
        Six_F values = start;
        Six_I codes{};
        Six_F multipliers{1, 1, 1, 1, 1, 1};
        int last_code = 0;
        Tensor_Constraints_Result result;
        Set_Tensor_Constraints(c.position, values, g, last_code, codes, multipliers, std::nullopt, std::nullopt,
                               std::nullopt, &result);
        EXPECT_FALSE(Atom_Error());
        EXPECT_EQ(result.Constraint_Pattern, c.pattern);
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(multipliers, c.multipliers);
        EXPECT_EQ(result.Codes, codes);
        EXPECT_EQ(result.Multipliers, multipliers);
        EXPECT_EQ(last_code, 6);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) EXPECT_EQ(result.Tensor_TOT(r, col), c.sum[r][col]) << r << col;
        // Values: a free component keeps its value; a tied one is its
        // multiplier times the value of the component whose letter it has.
        for (std::size_t k = 0; k < 6; ++k) {
            const char letter = c.pattern[k];
            const float want = letter == '0' ? 0.0f : c.multipliers[k] * start[static_cast<std::size_t>(letter - 'a')];
            EXPECT_FLOAT_EQ(values[k], want) << "component " << k;
        }
        std::array<double, 6> t{};
        for (std::size_t k = 0; k < 6; ++k) t[k] = values[k];
        EXPECT_LT(invariance_defect(t, site_rotations(g, c.position)), 1e-7);
    }
}

TEST(SiteTensorConstraints, CodesFromTheRunningCount) {
    const Space_Group_Data cubic = group_of("P 2 3");
    const Space_Group_Data tetragonal = group_of("P 4");
    {
        // Site 23 at the origin (aaa000): step one gives 11..16, the ties and
        // zeros leave (11, 11, 11, 0, 0, 0); last_code is not lowered.
        Six_F values{0.01f, 0.02f, 0.03f, 0.001f, 0.002f, 0.003f};
        Six_I codes{};
        Six_F multipliers{1, 1, 1, 1, 1, 1};
        int last_code = 10;
        Set_Tensor_Constraints({0, 0, 0}, values, cubic, last_code, codes, multipliers);
        EXPECT_EQ(codes, (Six_I{11, 11, 11, 0, 0, 0}));
        EXPECT_EQ(last_code, 16);
        EXPECT_EQ(values, (Six_F{0.01f, 0.01f, 0.01f, 0, 0, 0}));
    }
    {
        // A multiplier 0 on entry gets no code (33 stays unrefined, its
        // multiplier becomes 1); given codes are kept and passed on to ties.
        Six_F values{0.01f, 0.02f, 0.03f, 0.001f, 0.002f, 0.003f};
        Six_I codes{7, 0, 0, 0, 0, 0};
        Six_F multipliers{1, 1, 0, 1, 1, 1};
        int last_code = 20;
        Set_Tensor_Constraints({0, 0, 0.3f}, values, tetragonal, last_code, codes, multipliers);
        // Step one: (7, 21, 0, 22, 23, 24); aac000 ties 22 to 11.
        EXPECT_EQ(codes, (Six_I{7, 7, 0, 0, 0, 0}));
        EXPECT_EQ(multipliers, (Six_F{1, 1, 1, 0, 0, 0}));
        EXPECT_EQ(last_code, 24);
        EXPECT_EQ(values, (Six_F{0.01f, 0.01f, 0.03f, 0, 0, 0}));
    }
}

TEST(SiteTensorConstraints, SiteOperatorsFromTheCaller) {
    const Space_Group_Data g = group_of("P 2 2 2");
    // The twofold along a (x,-y,-z), found in the operator list.
    int along_a = 0;
    for (std::size_t i = 0; i < g.Operators.size(); ++i) {
        const core::Mat3<int>& R = g.Operators[i].Rotation_Part;
        if (R(0, 0) == 1 && R(1, 1) == -1 && R(2, 2) == -1) along_a = static_cast<int>(i) + 1;
    }
    ASSERT_GT(along_a, 0);
    const std::array<int, 3> ops{1, along_a, 99};
    const Six_F start{0.011f, 0.023f, 0.037f, 0.0041f, 0.0053f, 0.0067f};
    // The general position is ignored when the operators are given: S = T0 +
    // (17 -7 -3 / -7 13 5 / -3 5 11) = (34 0 0 / 0 26 10 / 0 10 22) -> abc00f.
    Six_F values = start;
    Six_I codes{};
    Six_F multipliers{1, 1, 1, 1, 1, 1};
    int last_code = 0;
    Tensor_Constraints_Result result;
    Set_Tensor_Constraints({0.1372f, 0.2913f, 0.4231f}, values, g, last_code, codes, multipliers, 2,
                           std::span<const int>(ops), std::nullopt, &result);
    EXPECT_FALSE(Atom_Error());
    EXPECT_EQ(result.Constraint_Pattern, "abc00f");
    EXPECT_EQ(codes, (Six_I{1, 2, 3, 0, 0, 6}));
    EXPECT_EQ(values, (Six_F{0.011f, 0.023f, 0.037f, 0, 0, 0.0067f}));

    // Only one of the two given: the operators come from the position (P 2 2 2
    // general position: identity only).
    values = start;
    codes = {};
    multipliers = {1, 1, 1, 1, 1, 1};
    Set_Tensor_Constraints({0.1372f, 0.2913f, 0.4231f}, values, g, last_code, codes, multipliers, 2);
    EXPECT_EQ(values, start);

    // Bad lists: nothing changes and the atom error names the fault.
    struct Bad {
        int count;
        std::array<int, 3> ops;
        const char* message;
    };
    const Bad bad[] = {
        {4, {1, along_a, 2}, " Set_Tensor_Constraints: the site operator count exceeds the operator list"},
        {3, {1, along_a, 99}, " Set_Tensor_Constraints: site operator number 99 outside the group's operators"},
        {2, {1, 0, 0}, " Set_Tensor_Constraints: site operator number 0 outside the group's operators"},
        {2, {1, -3, 0}, " Set_Tensor_Constraints: site operator number -3 outside the group's operators"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.message);
        values = start;
        codes = {};
        multipliers = {1, 1, 1, 1, 1, 1};
        last_code = 5;
        Set_Tensor_Constraints({0, 0, 0}, values, g, last_code, codes, multipliers, b.count,
                               std::span<const int>(b.ops));
        EXPECT_TRUE(Atom_Error());
        EXPECT_EQ(Atom_Error_Message(), b.message);
        EXPECT_EQ(values, start);
        EXPECT_EQ(codes, Six_I{});
        EXPECT_EQ(last_code, 5);
    }
    // A good call clears the error; a count of 0 reads no operator (S = T0).
    Set_Tensor_Constraints({0, 0, 0}, values, g, last_code, codes, multipliers, 0, std::span<const int>(ops));
    EXPECT_FALSE(Atom_Error());
    EXPECT_EQ(values, start);
}

TEST(SiteTensorConstraints, GroupsBuiltByHand) {
    const Six_F start{0.011f, 0.023f, 0.037f, 0.0041f, 0.0053f, 0.0067f};
    Six_F values = start;
    Six_I codes{};
    Six_F multipliers{1, 1, 1, 1, 1, 1};
    int last_code = 0;
    // 60 copies of the identity fix every point: more site operators than
    // the 48 a site can have.
    Space_Group_Data g;
    g.Operators.assign(60, symmetry::Sym_Op{});
    for (symmetry::Sym_Op& op : g.Operators) op.Rotation_Part = core::Mat3<int>{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    g.General_Multiplicity = 60;
    Set_Tensor_Constraints({0.1f, 0.2f, 0.3f}, values, g, last_code, codes, multipliers);
    EXPECT_TRUE(Atom_Error());
    EXPECT_EQ(Atom_Error_Message(), " Set_Tensor_Constraints: more than 48 site-symmetry operators");
    EXPECT_EQ(values, start);
    EXPECT_EQ(last_code, 0);
    // A rotation far too large for a crystal: the rounded sums stay defined
    // (about 1.7e16 thousandths, held at the 32-bit limit) and nothing fails.
    g.Operators[1].Rotation_Part = core::Mat3<int>{{1000000, 0, 0, 0, 1000000, 0, 0, 0, 1000000}};
    const std::array<int, 2> ops{1, 2};
    Set_Tensor_Constraints({0, 0, 0}, values, g, last_code, codes, multipliers, 2, std::span<const int>(ops));
    EXPECT_FALSE(Atom_Error());
    EXPECT_EQ(last_code, 6);
}

// The report layouts: codes in 5 columns; letters each followed by a blank,
// multipliers in 7 columns with 3 decimals; 22 blanks and three 12.4 fields.
TEST(SiteTensorConstraints, ReportRecordsAndUnit) {
    const Space_Group_Data g = group_of("P 2 3");
    Six_F values{0.011f, 0.023f, 0.037f, 0.0041f, 0.0053f, 0.0067f};
    Six_I codes{};
    Six_F multipliers{1, 1, 1, 1, 1, 1};
    int last_code = 0;
    const kestrel::crystal::test::Scratch_Dir scratch("site_tensor");
    const std::string path = scratch.file("site_tensor_report.txt");
    const int unit = 87;
    ASSERT_EQ(core::unit_open(unit, path, core::Open_Status::Replace, core::Open_Action::Write), 0);
    Tensor_Constraints_Result result;
    Set_Tensor_Constraints({0.2f, -0.2f, -0.2f}, values, g, last_code, codes, multipliers, std::nullopt,
                           std::nullopt, unit, &result);
    ASSERT_EQ(core::unit_close(unit), 0);
    // The threefold along [1,-1,-1] of the hand cases.
    const std::vector<std::string> expected = {
        "     Codes on TensVal       :      1    1    1    4    4    4",
        "     Codes and multipliers:  a a a d d d   1.000  1.000  1.000  1.000  1.000 -1.000",
        "     Tensor_TOT matrix:  ",
        "                           41.0000      5.0000      5.0000",
        "                            5.0000     41.0000     -5.0000",
        "                            5.0000     -5.0000     41.0000",
    };
    std::vector<std::string> records;
    Tensor_Constraints_Records(result, records);
    EXPECT_EQ(records, expected) << joined(records);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, expected);
}

// ---------------------------------------------------------------------------
// Every Wyckoff position of every setting of the table against cctbx.

double parse_coordinate(const std::string& s) {
    const std::size_t slash = s.find('/');
    if (slash == std::string::npos) return std::stod(s);
    return std::stod(s.substr(0, slash)) / std::stod(s.substr(slash + 1));
}

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream ss(line);
    while (std::getline(ss, part, sep)) parts.push_back(part);
    return parts;
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

// Whether v lies in the span of the basis (Gram-Schmidt, then the residual).
bool in_span(const std::array<double, 6>& v, const std::vector<std::array<double, 6>>& basis) {
    std::vector<std::array<double, 6>> q;
    for (std::array<double, 6> b : basis) {
        for (const auto& u : q) {
            double d = 0;
            for (int k = 0; k < 6; ++k) d += b[k] * u[k];
            for (int k = 0; k < 6; ++k) b[k] -= d * u[k];
        }
        double n = 0;
        for (double x : b) n += x * x;
        n = std::sqrt(n);
        if (n < 1e-9) continue;
        for (double& x : b) x /= n;
        q.push_back(b);
    }
    std::array<double, 6> r = v;
    for (const auto& u : q) {
        double d = 0;
        for (int k = 0; k < 6; ++k) d += r[k] * u[k];
        for (int k = 0; k < 6; ++k) r[k] -= d * u[k];
    }
    double n = 0;
    for (double x : r) n += x * x;
    return std::sqrt(n) < 1e-9;
}

TEST(SiteTensorConstraintsWholeTable, EveryWyckoffPositionAgainstCctbx) {
    std::ifstream in(std::string(KESTREL_CRYSTAL_TEST_DATA) + "/site_tensor_wyckoff.txt");
    ASSERT_TRUE(in.good());
    std::map<int, std::vector<std::array<double, 6>>> bases;
    std::vector<std::string> failures;
    std::multiset<int> rows_seen;
    std::mt19937 random(20261227u);
    Space_Group_Data g;
    std::string hall;
    bool group_ok = false;
    int groups = 0, sites = 0;
    std::map<std::string, int> patterns;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = split(line, '\t');
        if (f[0] == "B" && f.size() == 3) {
            for (const std::string& vector : split(f[2], ';')) {
                const std::vector<std::string> e = split(vector, ',');
                std::array<double, 6> b{};
                for (std::size_t k = 0; k < 6 && k < e.size(); ++k) b[k] = parse_coordinate(e[k]);
                bases[std::stoi(f[1])].push_back(b);
            }
        } else if (f[0] == "G" && f.size() == 3) {
            ++groups;
            hall = f[2];
            for (const std::string& r : split(f[1], ',')) {
                const int row = std::stoi(r);
                rows_seen.insert(row);
                if (row < 1 || row > symmetry::spgr_table_rows ||
                    trimmed(symmetry::spgr_rows[row - 1].hall_symbol()) != hall)
                    failures.push_back("row " + r + " is not \"" + hall + "\"");
            }
            g = Space_Group_Data{};
            symmetry::Set_SpaceGroup(hall, g, std::nullopt, std::nullopt, "HAL");
            group_ok = !symmetry::Symmetry_Error();
            if (!group_ok) failures.push_back("\"" + hall + "\": " + symmetry::Symmetry_Error_Message());
        } else if (f[0] == "S" && f.size() == 6) {
            ++sites;
            if (!group_ok) continue;  // counted among the failures above
            const std::vector<std::string> xyz = split(f[2], ' ');
            Vec3<float> x{};
            for (std::size_t i = 0; i < 3 && i < xyz.size(); ++i) x[i] = static_cast<float>(parse_coordinate(xyz[i]));
            const int site_order = std::stoi(f[3]);
            const int free_parameters = std::stoi(f[4]);
            const std::vector<std::array<double, 6>>& basis = bases[std::stoi(f[5])];
            const std::string label = "\"" + hall + "\" " + f[1] + " (" + f[2] + "): ";
            const std::vector<core::Mat3<int>> rotations = site_rotations(g, x);
            if (static_cast<int>(rotations.size()) != site_order || static_cast<int>(basis.size()) != free_parameters) {
                failures.push_back(label + "site order " + std::to_string(rotations.size()) + ", cctbx " + f[3]);
                continue;
            }
            Six_F values{};
            for (float& v : values) v = 0.001f + 0.02f * static_cast<float>(random() % 100000u) / 100000.0f;
            Six_I codes{};
            Six_F multipliers{1, 1, 1, 1, 1, 1};
            int last_code = 0;
            Tensor_Constraints_Result result;
            Set_Tensor_Constraints(x, values, g, last_code, codes, multipliers, std::nullopt, std::nullopt,
                                   std::nullopt, &result);
            std::string leaf = result.Constraint_Pattern;
            for (float m : multipliers) leaf += " " + std::to_string(m).substr(0, 4);
            ++patterns[leaf];
            std::array<double, 6> t{};
            for (std::size_t k = 0; k < 6; ++k) t[k] = values[k];
            std::string fault;
            if (Atom_Error()) fault += " error " + Atom_Error_Message() + ";";
            if (last_code != 6) fault += " last_code " + std::to_string(last_code) + ";";
            if (invariance_defect(t, rotations) > 1e-7) fault += " tensor not invariant;";
            // Each code moves its components together: one of them is free
            // (its own letter, multiplier 1), every other one is its
            // multiplier times the free value; every parameter's direction
            // lies in cctbx's allowed space.
            std::set<int> distinct;
            for (std::size_t k = 0; k < 6; ++k) {
                if (codes[k] == 0) {
                    if (values[k] != 0.0f || multipliers[k] != 0.0f) fault += " unrefined component not zero;";
                    continue;
                }
                distinct.insert(codes[k]);
                if (result.Constraint_Pattern[k] != static_cast<char>('a' + k)) continue;
                if (multipliers[k] != 1.0f) fault += " free multiplier not 1;";
                std::array<double, 6> direction{};
                int free_count = 0;
                for (std::size_t j = 0; j < 6; ++j) {
                    if (codes[j] != codes[k]) continue;
                    free_count += result.Constraint_Pattern[j] == static_cast<char>('a' + j) ? 1 : 0;
                    direction[j] = multipliers[j];
                    if (std::fabs(values[j] - multipliers[j] * values[k]) > 1e-9f) fault += " tie broken;";
                }
                if (free_count != 1) fault += " code shared by free components;";
                if (!in_span(direction, basis)) fault += " parameter outside cctbx's space;";
            }
            if (static_cast<int>(distinct.size()) != free_parameters)
                fault += " " + std::to_string(distinct.size()) + " parameters, cctbx " + f[4] + ";";
            if (!fault.empty()) failures.push_back(label + result.Constraint_Pattern + fault);
        } else {
            failures.push_back("unread line: " + line);
        }
    }
    // 553 distinct Hall symbols among the 612 rows, 4670 sites (the counts
    // in the fixture's header, written by tools/crystal/site_tensor_oracle.py).
    EXPECT_EQ(groups, 553);
    EXPECT_EQ(sites, 4670);
    EXPECT_EQ(rows_seen.size(), static_cast<std::size_t>(symmetry::spgr_table_rows));
    EXPECT_EQ(std::set<int>(rows_seen.begin(), rows_seen.end()).size(),
              static_cast<std::size_t>(symmetry::spgr_table_rows));
    // Every one of the 29 leaves of the tree (pattern and multipliers) is met
    // somewhere in the table.
    EXPECT_EQ(patterns.size(), 29u) << [&] {
        std::string s;
        for (const auto& [p, n] : patterns) s += p + " " + std::to_string(n) + "\n";
        return s;
    }();
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures:\n" << joined(failures);
}

}  // namespace
}  // namespace kestrel::crystal
