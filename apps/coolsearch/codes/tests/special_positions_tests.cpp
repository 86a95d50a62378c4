// Codes and multipliers of coordinates and anisotropic displacement
// parameters on special positions, against relations derived by hand from
// the site symmetry (International Tables, Vol. A, and the invariance
// R^T beta R = beta of each stabiliser operator).
#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <string>

#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/space_group_data.hpp"
#include "refcodes.hpp"
#include "report_capture.hpp"

namespace kestrel::coolsearch {
namespace {

symmetry::Space_Group_Data group_of(const char* symbol) {
    symmetry::Space_Group_Data g;
    symmetry::Set_SpaceGroup(symbol, g);
    return g;
}

struct PositionCase {
    const char* name;
    const char* group;
    core::Vec3<float> x;
    std::array<int, 3> codes;         // expected, x y z freed as 1 2 3
    core::Vec3<float> multipliers;    // expected, each entered as 1
    std::array<int, 6> beta_codes;    // expected, the six freed as 1..6
    crystal::Tensor6 beta_multipliers;
};

// Each freed component gets the next number in component order: x, y, z
// are 1, 2, 3 and beta11..beta23 are 1..6, so a shared code names the
// component it is tied to.
const PositionCase position_cases[] = {
    // P1: nothing but the identity keeps the site; all free.
    {"general", "P 1", {0.1234f, 0.2345f, 0.3456f}, {1, 2, 3}, {1, 1, 1}, {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}},
    // P2 (unique b), site 0,y,0 on the twofold axis -x,y,-z: x and z fixed;
    // R = diag(-1,1,-1) leaves beta11, 22, 33, 13 and changes the sign of
    // beta12 and beta23, so those are 0.
    {"twofold axis", "P 1 2 1", {0.0f, 0.2345f, 0.0f}, {0, 2, 0}, {0, 1, 0}, {1, 2, 3, 0, 5, 0}, {1, 1, 1, 0, 1, 0}},
    // Pm (unique b), site x,0,z on the mirror x,-y,z: y fixed; R = diag(1,-1,1)
    // makes beta12 = beta23 = 0.
    {"mirror", "P 1 m 1", {0.1234f, 0.0f, 0.3456f}, {1, 0, 3}, {1, 0, 1}, {1, 2, 3, 0, 5, 0}, {1, 1, 1, 0, 1, 0}},
    // P3, site 1/3,2/3,z on the threefold axis: x and y fixed; the rotation
    // -y,x-y,z gives beta22 = beta11 and beta12 = beta11/2, beta13 = beta23 = 0.
    {"threefold hexagonal", "P 3", {1.0f / 3.0f, 2.0f / 3.0f, 0.3456f}, {0, 0, 3}, {0, 0, 1},
     {1, 1, 3, 1, 0, 0}, {1, 1, 1, 0.5f, 0, 0}},
    // P6/mmm, site x,2x,z (6m, mm2): y = 2x with the multiplier 2; the
    // mirror -x+y,y,z (R rows (-1,1,0),(0,1,0),(0,0,1)) gives beta22 = 2 beta12
    // and beta23 = 2 beta13, written as beta12 = beta22/2, beta13 = beta23/2.
    {"mirror x,2x,z", "P 6/m m m", {0.1234f, 0.2468f, 0.3456f}, {1, 1, 3}, {1, 2, 1},
     {1, 2, 3, 2, 6, 6}, {1, 1, 1, 0.5f, 0.5f, 1}},
    // Pm-3m, origin (m-3m): every coordinate fixed; the cubic site makes the
    // tensor isotropic, beta22 = beta33 = beta11 and no off-diagonal term.
    {"cubic origin", "P m -3 m", {0.0f, 0.0f, 0.0f}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1, 0, 0, 0}, {1, 1, 1, 0, 0, 0}},
    // Pm-3m, site x,x,x (3m, .3m): y and z share the code of x; beta22 =
    // beta33 = beta11 and beta13 = beta23 = beta12.
    {"threefold cubic", "P m -3 m", {0.1234f, 0.1234f, 0.1234f}, {1, 1, 1}, {1, 1, 1},
     {1, 1, 1, 4, 4, 4}, {1, 1, 1, 1, 1, 1}},
    // P-1, the inversion centre 1/2,1/2,1/2: all fixed; the inversion leaves
    // every beta free.
    {"inversion centre", "P -1", {0.5f, 0.5f, 0.5f}, {0, 0, 0}, {0, 0, 0}, {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}},
    // P-4, origin (1a, -4..): the atom sits on the inversion point of the
    // rotoinversion -4 (y,-x,-z), so every coordinate is fixed; R = rows
    // (0,1,0),(-1,0,0),(0,0,-1) gives beta22 = beta11 and beta12 = beta13 =
    // beta23 = 0.
    {"rotoinversion point", "P -4", {0.0f, 0.0f, 0.0f}, {0, 0, 0}, {0, 0, 0}, {1, 1, 3, 0, 0, 0}, {1, 1, 1, 0, 0, 0}},
    // P4/mmm, site x,x,0 (4j, m.2m): y ties to x, z fixed; beta22 = beta11 and
    // beta13 = beta23 = 0 (the twofold x,x,0 ... through the mirror z=0).
    {"twofold x,x,0", "P 4/m m m", {0.1234f, 0.1234f, 0.0f}, {1, 1, 0}, {1, 1, 0}, {1, 1, 3, 4, 0, 0}, {1, 1, 1, 1, 0, 0}},
};

class SpecialPositions : public ::testing::TestWithParam<PositionCase> {};

TEST_P(SpecialPositions, CodesAndMultipliers) {
    const PositionCase& c = GetParam();
    const auto group = group_of(c.group);
    ASSERT_FALSE(group.Operators.empty()) << c.group;

    int count = 0;
    std::array<int, 3> codes{0, 0, 0};
    core::Vec3<float> mult{1, 1, 1};
    Constrain_Site_Position(c.x, group, count, codes, mult);
    EXPECT_EQ(count, 3) << "every freed coordinate takes a number";
    EXPECT_EQ(codes, c.codes);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(mult[i], c.multipliers[i]) << i;

    count = 0;
    std::array<int, 6> bcodes{};
    crystal::Tensor6 bmult{1, 1, 1, 1, 1, 1};
    crystal::Tensor6 betas{0.011f, 0.013f, 0.017f, 0.003f, 0.005f, 0.007f};
    Constrain_Site_Betas(c.x, betas, group, count, bcodes, bmult);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(bcodes, c.beta_codes);
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(bmult[i], c.beta_multipliers[i]) << i;
    // The values follow the relations: a tied beta is its source times the
    // multiplier, a fixed one is zero.
    for (int i = 0; i < 6; ++i) {
        if (bcodes[i] == 0) {
            EXPECT_EQ(betas[i], 0.0f) << i;
        } else if (bcodes[i] != i + 1) {
            EXPECT_FLOAT_EQ(betas[i], bmult[i] * betas[bcodes[i] - 1]) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sites, SpecialPositions, ::testing::ValuesIn(position_cases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// A mirror y = z (the group generated by x,z,y, a setting no table lists):
// its location x,y,y ties z to y although x is free; taken literally, the
// tie of z to y is made only when x is not free, and z would stay free and
// leave the mirror. The betas: R swaps 2 and 3, so beta33 = beta22 and
// beta13 = beta12.
TEST(SpecialPositions, MirrorXYYTiesZToYWithXFree) {
    symmetry::Space_Group_Data group;
    const std::array<std::string, 1> generators{"x,z,y"};
    symmetry::Set_SpaceGroup("", group, std::span<const std::string>(generators), 1, "GEN");
    ASSERT_EQ(group.Operators.size(), 2u);
    int count = 0;
    std::array<int, 3> codes{0, 0, 0};
    core::Vec3<float> mult{1, 1, 1};
    Constrain_Site_Position({0.1234f, 0.2345f, 0.2345f}, group, count, codes, mult);
    EXPECT_EQ(codes, (std::array<int, 3>{1, 2, 2}));
    EXPECT_FLOAT_EQ(mult[2], 1.0f);

    count = 0;
    std::array<int, 6> bcodes{};
    crystal::Tensor6 bmult{1, 1, 1, 1, 1, 1};
    crystal::Tensor6 betas{0.011f, 0.013f, 0.017f, 0.003f, 0.005f, 0.007f};
    Constrain_Site_Betas({0.1234f, 0.2345f, 0.2345f}, betas, group, count, bcodes, bmult);
    EXPECT_EQ(bcodes, (std::array<int, 6>{1, 2, 2, 4, 4, 6}));
    EXPECT_FLOAT_EQ(betas[2], 0.013f);
    EXPECT_FLOAT_EQ(betas[4], 0.003f);
}

// The mirror x,-y+z,z (the hexagonal mirror -x+y,y,z with the axes
// renamed, a setting no table lists) keeps x,y,2y: z takes the code of y
// and twice its multiplier, the factor applied as for the relations to x.
TEST(SpecialPositions, MirrorXY2YDoublesTheMultiplierOfZ) {
    symmetry::Space_Group_Data group;
    const std::array<std::string, 1> generators{"x,-y+z,z"};
    symmetry::Set_SpaceGroup("", group, std::span<const std::string>(generators), 1, "GEN");
    ASSERT_EQ(group.Operators.size(), 2u);
    int count = 0;
    std::array<int, 3> codes{0, 0, 0};
    core::Vec3<float> mult{1, 1, 1};
    Constrain_Site_Position({0.1234f, 0.2345f, 0.4690f}, group, count, codes, mult);
    EXPECT_EQ(codes, (std::array<int, 3>{1, 2, 2}));
    EXPECT_FLOAT_EQ(mult[2], 2.0f);
}

// A coordinate that already carries a code keeps it; one with multiplier 0
// takes no number; the beta multipliers on entry are overwritten.
TEST(SpecialPositions, ExistingCodesAndMultipliers) {
    const auto group = group_of("P 1 m 1");
    int count = 7;
    std::array<int, 3> codes{5, 0, 0};
    core::Vec3<float> mult{1, 1, 0};
    Constrain_Site_Position({0.1f, 0.0f, 0.3f}, group, count, codes, mult);
    EXPECT_EQ(count, 8);  // only y took a number, then the mirror fixed it
    EXPECT_EQ(codes, (std::array<int, 3>{5, 0, 0}));

    count = 0;
    std::array<int, 6> bcodes{};
    crystal::Tensor6 bmult{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    crystal::Tensor6 betas{};
    Constrain_Site_Betas({0.1f, 0.3f, 0.2f}, betas, group_of("P 1"), count, bcodes, bmult);
    EXPECT_EQ(bcodes, (std::array<int, 6>{1, 2, 3, 4, 5, 6}));
    for (float m : bmult) EXPECT_FLOAT_EQ(m, 1.0f);
}

// A stabiliser the caller gives replaces the computed one: the mirror of Pm
// fixes y of a general position; a count of 0 leaves a position on the
// mirror general; a count beyond the arrays given reads only what they hold.
TEST(SpecialPositions, CallersStabiliserReplacesTheComputedOne) {
    const auto group = group_of("P 1 m 1");
    ASSERT_EQ(group.Operators.size(), 2u);
    const std::array<int, 2> ops{1, 2};
    const std::array<core::Vec3<float>, 2> none{};
    struct Case {
        const char* name;
        core::Vec3<float> x;
        int stabiliser_count;
        std::array<int, 3> codes;
        std::array<int, 6> beta_codes;
    } const cases[] = {
        {"mirror given, general position", {0.1f, 0.2f, 0.3f}, 2, {1, 0, 3}, {1, 2, 3, 0, 5, 0}},
        {"identity only, on the mirror", {0.1f, 0.0f, 0.3f}, 0, {1, 2, 3}, {1, 2, 3, 4, 5, 6}},
        {"count beyond the arrays", {0.1f, 0.2f, 0.3f}, 60, {1, 0, 3}, {1, 2, 3, 0, 5, 0}},
    };
    for (const Case& c : cases) {
        const Site_Stabiliser given{c.stabiliser_count, ops, none};
        int count = 0;
        std::array<int, 3> codes{};
        core::Vec3<float> mult{1, 1, 1};
        Constrain_Site_Position(c.x, group, count, codes, mult, &given);
        EXPECT_EQ(codes, c.codes) << c.name;
        count = 0;
        std::array<int, 6> bcodes{};
        crystal::Tensor6 bmult{1, 1, 1, 1, 1, 1}, betas{0.011f, 0.013f, 0.017f, 0.003f, 0.005f, 0.007f};
        const Site_Stabiliser given_betas{c.stabiliser_count, ops, {}};
        Constrain_Site_Betas(c.x, betas, group, count, bcodes, bmult, &given_betas);
        EXPECT_EQ(bcodes, c.beta_codes) << c.name;
    }
    // Without the translations the position routine computes the stabiliser
    // itself: the general position stays general.
    const Site_Stabiliser partial{2, ops, {}};
    int count = 0;
    std::array<int, 3> codes{};
    core::Vec3<float> mult{1, 1, 1};
    Constrain_Site_Position({0.1f, 0.2f, 0.3f}, group, count, codes, mult, &partial);
    EXPECT_EQ(codes, (std::array<int, 3>{1, 2, 3}));
}

class SpecialPositionsPrint : public report_testing::Report_Capture_Test {};

// With a print unit both routines write their working. Pm, x,0,z: the
// mirror x,-y,z fixes y (texts a, 0, c); the betas take abc0e0 and
// Beta_TOT = T + R T R^T with R = diag(1,-1,1): the diagonal doubled
// (34, 26, 22), (1,3) doubled (6), (1,2) and (2,3) cancelled.
TEST_F(SpecialPositionsPrint, WorkingOfBothRoutines) {
    const auto group = group_of("P 1 m 1");
    int count = 0;
    std::array<int, 3> codes{};
    core::Vec3<float> mult{1, 1, 1};
    const auto p = captured([&](int unit) { Constrain_Site_Position({0.1f, 0.0f, 0.3f}, group, count, codes, mult, nullptr, unit); });
    ASSERT_EQ(p.size(), 7u);
    EXPECT_EQ(p[0], "");
    EXPECT_EQ(p[1], " => Atom Position:   0.10000   0.00000   0.30000");
    EXPECT_EQ(p[2], " => List of symmetry element of the stabilizer without identity:");
    EXPECT_EQ(p[3].substr(0, 19), "     Operator  2:  ");  // the operator from column 20
    EXPECT_EQ(p[3].substr(19, 7), "x,-y,z ");
    ASSERT_GE(p[3].size(), 110u) << p[3];
    EXPECT_NE(p[3][54], ' ') << p[3];
    EXPECT_EQ(p[3].substr(89), "  Ssymb:  a    0    c  ");
    EXPECT_EQ(p[4], "     Codes positions:     1    0    3");
    EXPECT_EQ(p[5], "     Multipliers    :   1.0  0.0  1.0");
    EXPECT_EQ(p[6], "     Codes   string : (   a  0  c )");

    count = 0;
    std::array<int, 6> bcodes{};
    crystal::Tensor6 bmult{1, 1, 1, 1, 1, 1}, betas{0.011f, 0.013f, 0.017f, 0.003f, 0.005f, 0.007f};
    const auto b = captured(
        [&](int unit) { Constrain_Site_Betas({0.1f, 0.0f, 0.3f}, betas, group, count, bcodes, bmult, nullptr, unit); });
    EXPECT_EQ(b, (std::vector<std::string>{
                     "     Codes on Betas       :      1    2    3    0    5    0",
                     "     Codes and multipliers:  a b c 0 e 0   1.000  1.000  1.000  0.000  1.000  0.000",
                     "     Beta_TOT matrix:  ",
                     std::string(22, ' ') + "     34.0000      0.0000      6.0000",
                     std::string(22, ' ') + "      0.0000     26.0000      0.0000",
                     std::string(22, ' ') + "      6.0000      0.0000     22.0000"}));
    // Without a print unit nothing is written.
    EXPECT_TRUE(captured([&](int) { Constrain_Site_Position({0.1f, 0.0f, 0.3f}, group, count, codes, mult); }).empty());
}

// An atom on the inversion point of -4 (P-4, origin): the operator line of
// the rotoinversion carries the lower-case label and all texts 0.
TEST_F(SpecialPositionsPrint, InversionPointOfARotoinversion) {
    const auto group = group_of("P -4");
    int count = 0;
    std::array<int, 3> codes{};
    core::Vec3<float> mult{1, 1, 1};
    const auto p = captured([&](int unit) { Constrain_Site_Position({0.0f, 0.0f, 0.0f}, group, count, codes, mult, nullptr, unit); });
    bool seen = false;
    for (const auto& l : p)
        seen = seen || (l.size() > 89 && l.substr(89) == "  ssymb:  0    0    0  ");
    EXPECT_TRUE(seen);
    EXPECT_EQ(p.back(), "     Codes   string : (   0  0  0 )");
}

}  // namespace
}  // namespace kestrel::coolsearch

namespace kestrel::coolsearch {
namespace {

// The C++ side of tools/apps/coolsearch_special_positions.py: reads lines
// "<Hall symbol>|x y z" (or "HMS:<Hermann-Mauguin symbol>|x y z") from $COOLSEARCH_SPECIAL_POSITIONS_IN and writes, for
// each, the operator count of the group built and the codes and multipliers
// of the position and of the betas to $COOLSEARCH_SPECIAL_POSITIONS_OUT.
// Skipped when the variables are not set.
TEST(SpecialPositions, WritesTheCasesOfTheIndependentCheck) {
    const char* in_name = std::getenv("COOLSEARCH_SPECIAL_POSITIONS_IN");
    const char* out_name = std::getenv("COOLSEARCH_SPECIAL_POSITIONS_OUT");
    if (in_name == nullptr || out_name == nullptr) GTEST_SKIP() << "run by the python check";
    std::ifstream in(in_name);
    ASSERT_TRUE(in) << in_name;
    std::ofstream out(out_name);
    ASSERT_TRUE(out) << out_name;
    std::string line, last_hall;
    symmetry::Space_Group_Data group;
    while (std::getline(in, line)) {
        const auto bar = line.find('|');
        ASSERT_NE(bar, std::string::npos) << line;
        const std::string hall = line.substr(0, bar);
        if (hall != last_hall) {
            group = symmetry::Space_Group_Data{};
            if (hall.rfind("HMS:", 0) == 0)
                symmetry::Set_SpaceGroup(hall.substr(4), group, std::nullopt, std::nullopt, "HMS");
            else
                symmetry::Set_SpaceGroup(hall, group, std::nullopt, std::nullopt, "HAL");
            last_hall = hall;
        }
        std::istringstream xs(line.substr(bar + 1));
        core::Vec3<float> x{};
        xs >> x[0] >> x[1] >> x[2];
        int count = 0;
        std::array<int, 3> codes{0, 0, 0};
        core::Vec3<float> mult{1, 1, 1};
        Constrain_Site_Position(x, group, count, codes, mult);
        count = 0;
        std::array<int, 6> bcodes{};
        crystal::Tensor6 bmult{1, 1, 1, 1, 1, 1};
        crystal::Tensor6 betas{};
        Constrain_Site_Betas(x, betas, group, count, bcodes, bmult);
        out << group.Operators.size() * static_cast<std::size_t>(std::max(group.Centring_Count, 1));
        for (int c : codes) out << ' ' << c;
        for (float m : mult) out << ' ' << m;
        for (int c : bcodes) out << ' ' << c;
        for (float m : bmult) out << ' ' << m;
        out << '\n';
    }
}

}  // namespace
}  // namespace kestrel::coolsearch
