// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the displacement-parameter constraints: every point operation of
// the cubic and hexagonal families and three other matrices against the
// cctbx/sympy fixture (tests/data/adp_constraints_oracle.txt), coverage of the
// standard rotations by that fixture, hand-derived cases, and the errors.
#include "kestrel/symmetry/adp_constraints.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include "group_oracle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::symmetry {
namespace {

namespace oracle = kestrel::symmetry::oracle;
using Mat = core::Mat3<int>;

const std::string wrong = "Symmetry relations in B Factors are wrong! ";

Mat mat_of(const std::array<int, 9>& r) {
    Mat m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m(i, j) = r[static_cast<std::size_t>(3 * i + j)];
    return m;
}

struct Expected {
    std::string family, text;
    Adp_Codes codes{};
    std::array<double, 6> multipliers{};
};

double fraction_value(const std::string& s) {
    const auto slash = s.find('/');
    if (slash == std::string::npos) return std::stod(s);
    return std::stod(s.substr(0, slash)) / std::stod(s.substr(slash + 1));
}

std::vector<Expected> load_fixture(std::string* error) {
    std::vector<Expected> rows;
    const std::string path = std::string(KESTREL_SYMMETRY_TEST_DATA) + "/adp_constraints_oracle.txt";
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open " + path;
        return rows;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Expected e;
        std::string codes, mults;
        if (!std::getline(fields, e.family, '\t') || !std::getline(fields, e.text, '\t') ||
            !std::getline(fields, codes, '\t') || !std::getline(fields, mults)) {
            *error = "line " + std::to_string(number) + ": four fields expected";
            return rows;
        }
        std::istringstream c(codes), m(mults);
        for (std::size_t i = 0; i < 6; ++i) {
            std::string word;
            if (!(c >> e.codes[i]) || !(m >> word)) {
                *error = "line " + std::to_string(number) + ": six codes and multipliers expected";
                return rows;
            }
            e.multipliers[i] = fraction_value(word);
        }
        rows.push_back(e);
    }
    return rows;
}

std::string describe(const Adp_Codes& c, const Adp_Multipliers& m) {
    std::ostringstream s;
    for (int v : c) s << v << ' ';
    s << "|";
    for (float v : m) s << ' ' << v;
    return s.str();
}

// What is wrong with (codes, multipliers, error flag) against the expected
// row; empty when they agree.
std::string mismatch(const Expected& e, const Adp_Codes& codes, const Adp_Multipliers& mults,
                     bool error) {
    bool same = codes == e.codes;
    for (std::size_t i = 0; i < 6; ++i)
        same = same && std::fabs(mults[i] - e.multipliers[i]) < 1e-6;
    const bool expect_error = std::find(e.codes.begin(), e.codes.end(), -1) != e.codes.end();
    if (same && error == expect_error) return {};
    return "got " + describe(codes, mults) + (error ? " (error)" : "");
}

// The whole fixture: the matrix form on the rotation parsed by the test
// helper, and the text form on the fixture's text; one report of all failures.
TEST(AdpConstraints, MatchesIndependentFixtureForEveryRotation) {
    std::string error;
    const auto rows = load_fixture(&error);
    ASSERT_TRUE(error.empty()) << error;
    // 48 cubic + 24 hexagonal point operations + 3 other matrices.
    ASSERT_EQ(rows.size(), 75u);
    std::vector<std::string> failures;
    for (const auto& e : rows) {
        const auto op = oracle::parse_triplet(e.text);
        if (!op) {
            failures.push_back(e.text + ": helper cannot parse");
            continue;
        }
        Adp_Codes codes{};
        Adp_Multipliers mults{};
        B_Factor_Constraints(mat_of(op->r), codes, mults);
        std::string m = mismatch(e, codes, mults, Symmetry_Error());
        if (!m.empty()) failures.push_back(e.family + " " + e.text + " (matrix): " + m);
        B_Factor_Constraints_Text(e.text, codes, mults);
        m = mismatch(e, codes, mults, Symmetry_Error());
        if (!m.empty()) failures.push_back(e.family + " " + e.text + " (text): " + m);
        if (Symmetry_Error() && Symmetry_Error_Message() != wrong)
            failures.push_back(e.text + ": message '" + Symmetry_Error_Message() + "'");
    }
    std::string all;
    for (const auto& f : failures) all += f + "\n";
    EXPECT_TRUE(failures.empty()) << all;
}

// The fixture holds every signed standard rotation of both families, so the
// loop above covers them all.
TEST(AdpConstraints, FixtureCoversAllStandardRotations) {
    std::string error;
    const auto rows = load_fixture(&error);
    ASSERT_TRUE(error.empty()) << error;
    std::set<std::pair<std::string, std::array<int, 9>>> held;
    for (const auto& e : rows)
        if (auto op = oracle::parse_triplet(e.text)) held.insert({e.family, op->r});
    std::vector<std::string> missing;
    for (int n = 1; n <= 36; ++n) {
        const std::string family = n <= 24 ? "cubic" : "hexagonal";
        for (int sign : {1, -1}) {
            std::array<int, 9> r{};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    r[static_cast<std::size_t>(3 * i + j)] =
                        sign * Standard_Rotations[static_cast<std::size_t>(n - 1)](i, j);
            if (!held.count({family, r})) missing.push_back(std::to_string(sign * n));
        }
    }
    std::string all;
    for (const auto& m : missing) all += m + " ";
    EXPECT_TRUE(missing.empty()) << "signed standard rotations not in the fixture: " << all;
}

// Hand-derived from R beta R^T = beta:
// - "-y,x,z": beta11 = beta22, beta12 = -beta12, beta13 = -beta23 and
//   beta23 = beta13, so beta12 = beta13 = beta23 = 0;
// - "-y,x-y,z" (hexagonal 3-fold): beta22 = beta11, beta12 = beta11 / 2,
//   beta13 = beta23 = 0 (the known .3. site form U11 = U22 = 2 U12);
// - "x-y,-y,-z" (2-fold along a): beta12 = beta22 / 2, beta23 = 2 beta13;
// - "z,x,y": all diagonal terms equal, all off-diagonal terms equal, the
//   latter following beta12 (the lowest free one);
// - the cases where the free choice was already right: "x,y,z", "-x,-y,-z",
//   "-x,-y,z", "x,y,-z", "x,-y,-z", "y,x,-z".
TEST(AdpConstraints, HandDerivedCases) {
    struct Case {
        const char* text;
        Adp_Codes codes;
        Adp_Multipliers mults;
    };
    const Case cases[] = {
        {"x,y,z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}},
        {"-x,-y,-z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}},
        {"-x,-y,z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 0, 0}},
        {"x,y,-z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 0, 0}},
        {"x,-y,-z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 0, 0, 1}},
        {"y,x,-z", {1, 1, 3, 4, 5, 5}, {1, 1, 1, 1, 1, -1}},
        {"-y,x,z", {1, 1, 3, 4, 5, 6}, {1, 1, 1, 0, 0, 0}},
        {"-y,x-y,z", {1, 1, 3, 1, 5, 6}, {1, 1, 1, 0.5f, 0, 0}},
        {"x-y,-y,-z", {1, 2, 3, 2, 5, 5}, {1, 1, 1, 0.5f, 1, 2}},
        {"z,x,y", {1, 1, 1, 4, 4, 4}, {1, 1, 1, 1, 1, 1}},
        // Translations are ignored.
        {"-y+1/2,x,z+1/4", {1, 1, 3, 4, 5, 6}, {1, 1, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Adp_Codes codes{};
        Adp_Multipliers mults{};
        B_Factor_Constraints_Text(c.text, codes, mults);
        EXPECT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
        EXPECT_EQ(codes, c.codes) << describe(codes, mults);
        EXPECT_EQ(mults, c.mults) << describe(codes, mults);
    }
}

TEST(AdpConstraints, MatricesOutsideTheFamilies) {
    Adp_Codes codes{};
    Adp_Multipliers mults{};
    // The zero matrix: R beta R^T = 0, so only beta = 0; no error.
    B_Factor_Constraints(Mat{}, codes, mults);
    EXPECT_FALSE(Symmetry_Error());
    EXPECT_EQ(codes, (Adp_Codes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(mults, (Adp_Multipliers{0, 0, 0, 0, 0, 0}));

    // Rows (2,1,1), (0,1,3), (1,0,1): the 6 x 6 map has rank 6 (fixture row,
    // sympy null space), so every parameter is fixed at zero, no error.
    B_Factor_Constraints(Mat::from_rows({{2, 1, 1}, {0, 1, 3}, {1, 0, 1}}), codes, mults);
    EXPECT_FALSE(Symmetry_Error());
    EXPECT_EQ(codes, (Adp_Codes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(mults, (Adp_Multipliers{0, 0, 0, 0, 0, 0}));

    // "-x-y-z,z,y" is a two-fold in a skew basis: beta33 = beta22 and
    // beta23 = -beta12 - beta13 - beta22 (by hand: the tensor of rows (a,p,q),
    // (p,r,s), (q,s,r) maps to itself exactly when s = -p - q - r, any a),
    // which needs three free parameters: code -1 and the error.
    B_Factor_Constraints(Mat::from_rows({{-1, -1, -1}, {0, 0, 1}, {0, 1, 0}}), codes, mults);
    EXPECT_TRUE(Symmetry_Error());
    EXPECT_EQ(Symmetry_Error_Message(), wrong);
    EXPECT_EQ(codes, (Adp_Codes{1, 2, 2, 4, 5, -1}));
    EXPECT_EQ(mults, (Adp_Multipliers{1, 1, 1, 1, 1, 0}));

    // Entries so large that the exact 64-bit elimination overflows: every
    // parameter undetermined, the same error, no wrap-around.
    const int big = 2147483647;
    B_Factor_Constraints(Mat::from_rows({{big, big, 1}, {-big, big, 0}, {3, big, -big}}), codes,
                         mults);
    EXPECT_TRUE(Symmetry_Error());
    EXPECT_EQ(Symmetry_Error_Message(), wrong);
    EXPECT_EQ(codes, (Adp_Codes{-1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(mults, (Adp_Multipliers{0, 0, 0, 0, 0, 0}));

    // A good call after a failed one clears the error.
    B_Factor_Constraints(Mat::identity(), codes, mults);
    EXPECT_FALSE(Symmetry_Error());
}

// An unreadable text reports the reader's error instead of analysing a
// half-read rotation.
TEST(AdpConstraints, UnreadableTextKeepsReaderError) {
    const char* texts[] = {"-y,q,z", "", " , ,z"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Adp_Codes codes{};
        Adp_Multipliers mults{};
        B_Factor_Constraints_Text(text, codes, mults);
        EXPECT_TRUE(Symmetry_Error());
        EXPECT_NE(Symmetry_Error_Message(), wrong);
        EXPECT_EQ(codes, (Adp_Codes{-1, -1, -1, -1, -1, -1}));
        EXPECT_EQ(mults, (Adp_Multipliers{0, 0, 0, 0, 0, 0}));
    }
}

}  // namespace
}  // namespace kestrel::symmetry
