// SPDX-License-Identifier: GPL-3.0-or-later
// The state vectors: 80 parameters accepted and 81 refused, more than 30
// configurations refused, names cut to 15 characters and right-adjusted,
// the reset of the unused slots, the printouts as golden text, and the
// clamp and wrap at the bounds.
#include "anneal_fixture.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <vector>

namespace kestrel::coolsearch {
namespace {

using State_Vectors = testing::Anneal_Test;

// Both initialisers are held to this exact text. The count is four columns wide, so 80 carries two
// blanks of its own after the separating one.
const std::string Too_Many =
    " => Too many parameters! Simulated Anneling module limited to   80 parameters";  // 80 as I4

// Lines come back without their newline, so they compare directly with listing_lines(). A file
// that cannot be opened gives an empty vector and a failure naming the file; the test itself runs
// on.
std::vector<std::string> golden(const std::string& file) {
    std::ifstream in(std::string(COOLSEARCH_TEST_DATA) + "/" + file);
    EXPECT_TRUE(in.good()) << file;
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// n parameters i = 0..n-1: value i/10, bounds -i..i+1, step 0.5, bound i % 2.
struct Params {
    std::vector<int> bound;
    std::vector<std::array<float, 3>> limits;
    std::vector<std::string> names;
    std::vector<float> values;
    // Names count from 1 while slots count from 0. For n = 80 the last pass has i = 79: value 7.9,
    // bounds -79 to 80, step 0.5, bound 79 % 2 = 1, name p80.
    explicit Params(int n) {
        for (int i = 0; i < n; ++i) {
            bound.push_back(i % 2);
            limits.push_back({-static_cast<float>(i), static_cast<float>(i) + 1.0f, 0.5f});
            names.push_back("p" + std::to_string(i + 1));
            values.push_back(static_cast<float>(i) / 10.0f);
        }
    }
};

TEST_F(State_Vectors, EightyParametersAcceptedEightyOneRefused) {
    const Params p80(80);
    Anneal_State s;
    Init_SimAnn_State(80, p80.bound, p80.limits, p80.names, p80.values, s);
    EXPECT_FALSE(Anneal_Error_Flag());
    EXPECT_EQ(s.npar, 80);
    // Slot 79 is the last one in use, so a loop that stopped one short would show here.
    EXPECT_FLOAT_EQ(s.state[79], 7.9f);
    EXPECT_FLOAT_EQ(s.best_config[79], 7.9f);
    EXPECT_FLOAT_EQ(s.low[79], -79.0f);
    EXPECT_FLOAT_EQ(s.high[79], 80.0f);
    EXPECT_FLOAT_EQ(s.step[79], 0.5f);
    EXPECT_EQ(s.bound[79], 1);
    // Three characters behind twelve blanks make the fixed width of 15.
    EXPECT_EQ(s.par_name[79], "            p80");

    const Params p81(81);
    // The copy is taken before the refused call, so the checks below show that a refusal leaves
    // the accepted count and values in place.
    Anneal_State before = s;
    Init_SimAnn_State(81, p81.bound, p81.limits, p81.names, p81.values, s);
    EXPECT_TRUE(Anneal_Error_Flag());
    EXPECT_EQ(Anneal_Error_Message(), Too_Many);
    EXPECT_EQ(s.npar, before.npar);  // untouched
    EXPECT_EQ(s.state, before.state);

    // The refusal above left the error set; clearing it here keeps it from being read as a result
    // of the next call.
    anneal_module().error.clear();
    Anneal_MultiState m;
    Init_SimAnn_MultiState(80, 3, p80.bound, p80.limits, p80.names, p80.values, m);
    EXPECT_FALSE(Anneal_Error_Flag());
    EXPECT_EQ(m.npar, 80);
    Init_SimAnn_MultiState(81, 3, p81.bound, p81.limits, p81.names, p81.values, m);
    EXPECT_TRUE(Anneal_Error_Flag());
    EXPECT_EQ(Anneal_Error_Message(), Too_Many);
    // Still the count of the accepted call, not 81.
    EXPECT_EQ(m.npar, 80);
}

TEST_F(State_Vectors, MoreThanThirtyConfigurationsRefused) {
    const Params p(2);
    Anneal_MultiState m;
    // 30 is the largest number accepted, so the checks look at column 29, the last one. The first
    // index is the parameter, the second the configuration: row 1 is p2 with value 0.1.
    Init_SimAnn_MultiState(2, 30, p.bound, p.limits, p.names, p.values, m);
    EXPECT_FALSE(Anneal_Error_Flag());
    EXPECT_EQ(m.nconf, 30);
    EXPECT_FLOAT_EQ(m.state[1][29], 0.1f);
    EXPECT_FLOAT_EQ(m.step[1][29], 0.5f);
    Init_SimAnn_MultiState(2, 31, p.bound, p.limits, p.names, p.values, m);
    EXPECT_TRUE(Anneal_Error_Flag());
    EXPECT_EQ(Anneal_Error_Message(),
              " => Too many configurations! Simulated Anneling module limited to   30 configurations");
    EXPECT_EQ(m.nconf, 30);  // untouched
}

TEST_F(State_Vectors, SingleStateFilledAndResetBeyondItsParameters) {
    Params p(3);
    Anneal_State s;
    // The state is dirtied first, so the zeros and blanks expected below must come from the
    // initialiser and not from a freshly made object.
    s.state.fill(9.0f);
    s.par_name.fill("            old");
    s.cost = 4.0f;
    Init_SimAnn_State(3, p.bound, p.limits, p.names, p.values, s);
    EXPECT_EQ(s.npar, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.code[static_cast<std::size_t>(i)], 1);  // no codes: every one moved
    EXPECT_EQ(s.bound[1], 1);
    EXPECT_FLOAT_EQ(s.state[2], 0.2f);
    EXPECT_FLOAT_EQ(s.low[2], -2.0f);
    EXPECT_FLOAT_EQ(s.high[2], 3.0f);
    // Slots beyond npar: code 1, everything else 0 or blank.
    EXPECT_EQ(s.code[3], 1);
    EXPECT_EQ(s.code[79], 1);
    EXPECT_FLOAT_EQ(s.state[3], 0.0f);
    EXPECT_FLOAT_EQ(s.cost, 0.0f);
    // An unused name is fifteen blanks, not an empty string.
    EXPECT_EQ(s.par_name[3], std::string(15, ' '));

    // Same state, now with codes given: they are stored as they stand, so 2 stays 2 and is not
    // reduced to a flag. Slot 3 has no code in the list and is still 1.
    const std::vector<int> codes = {0, 2, 1};
    Init_SimAnn_State(3, p.bound, p.limits, p.names, p.values, s, codes);
    EXPECT_EQ(s.code[0], 0);
    EXPECT_EQ(s.code[1], 2);
    EXPECT_EQ(s.code[2], 1);
    EXPECT_EQ(s.code[3], 1);
}

TEST_F(State_Vectors, MultiStateColumnsPerConfiguration) {
    Params p(2);
    const std::vector<int> codes = {3, 0};
    Anneal_MultiState m;
    // Leftovers both outside and inside the four configurations: column 5 and cost 4 lie beyond
    // them, while sigma 0 belongs to the first and must be reset all the same.
    m.state[0][5] = 7.0f;
    m.sigma[0] = 1.0f;
    m.cost[4] = 2.0f;
    Init_SimAnn_MultiState(2, 4, p.bound, p.limits, p.names, p.values, m, codes);
    EXPECT_EQ(m.nconf, 4);
    // Every configuration starts from the same values and steps; only later changes make the
    // columns differ.
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(m.state[1][k], 0.1f);
        EXPECT_FLOAT_EQ(m.step[1][k], 0.5f);
    }
    EXPECT_FLOAT_EQ(m.state[1][4], 0.0f);  // beyond nconf: reset
    EXPECT_FLOAT_EQ(m.state[0][5], 0.0f);
    EXPECT_FLOAT_EQ(m.sigma[0], 0.0f);
    EXPECT_FLOAT_EQ(m.cost[4], 0.0f);
    // Best configuration, bounds, codes and names are held once per parameter, with no
    // configuration index.
    EXPECT_FLOAT_EQ(m.best_config[1], 0.1f);
    EXPECT_FLOAT_EQ(m.low[1], -1.0f);
    EXPECT_FLOAT_EQ(m.high[1], 2.0f);
    EXPECT_EQ(m.code[0], 3);
    EXPECT_EQ(m.code[1], 0);
    EXPECT_EQ(m.code[2], 1);
    EXPECT_EQ(m.par_name[1], "             p2");
}

TEST_F(State_Vectors, NamesCutToFifteenAndRightAdjusted) {
    struct Case {
        std::string name, stored;
    };
    // Each stored text is 15 characters long. "Occ(O1)   " loses its three trailing blanks, and
    // the seven characters left get eight blanks in front; the leading blanks of "  lead" merge
    // with the padding.
    const Case cases[] = {
        {"x_coordinate_of_atom_Ti1", "x_coordinate_of"},  // cut after 15
        {"B", "              B"},
        {"exactly15chars_", "exactly15chars_"},
        {"Occ(O1)   ", "        Occ(O1)"},  // trailing blanks do not count
        {"  lead", "           lead"},    // padded, then right-adjusted
        {"", "               "},
    };
    // Each name goes through both initialisers, which must store it alike.
    for (const Case& c : cases) {
        const std::vector<std::string> names = {c.name};
        const std::vector<int> bound = {0};
        const std::vector<std::array<float, 3>> limits = {{0.0f, 1.0f, 0.1f}};
        const std::vector<float> values = {0.5f};
        Anneal_State s;
        Init_SimAnn_State(1, bound, limits, names, values, s);
        EXPECT_EQ(s.par_name[0], c.stored) << c.name;
        Anneal_MultiState m;
        Init_SimAnn_MultiState(1, 1, bound, limits, names, values, m);
        EXPECT_EQ(m.par_name[0], c.stored) << c.name;
    }
}

TEST_F(State_Vectors, ShortListsRefused) {
    const Params p(3);
    Anneal_State s;
    // The count says 4 but each list holds 3 entries, so the call has to refuse before it reads a
    // fourth.
    Init_SimAnn_State(4, p.bound, p.limits, p.names, p.values, s);
    EXPECT_TRUE(Anneal_Error_Flag());
    EXPECT_EQ(s.npar, 0);
}

// The golden texts follow the layouts (i6,3x,a8,3f12.5,2(i7,f12.5)) and
// (I6,3X,A12,2F12.5,2I6,KF12.5); they were written by Python's own
// formatter ("%6d   %-8s%12.5f..."), with the asterisks of 1234567.0 in
// F12.5 (13 characters) put in by hand, and checked column by column.
TEST_F(State_Vectors, PrintoutsAsGoldenText) {
    const std::vector<int> bound = {1, 0, 0};
    const std::vector<std::array<float, 3>> limits = {
        {0.0f, 1.0f, 0.1f}, {0.5f, 1234567.0f, 0.25f}, {-1.0f, 1.0f, 0.05f}};
    const std::vector<std::string> names = {"x_coordinate_of_atom", "B", "occ"};
    const std::vector<float> values = {0.25f, 1.5f, -0.125f};
    const std::vector<int> codes = {1, 2, 0};
    Anneal_State s;
    Init_SimAnn_State(3, bound, limits, names, values, s, codes);
    open_listing();
    Print_SimAnn_State(Listing, s, "INITIAL STATE    ");
    EXPECT_EQ(listing_lines(), golden("state_printout.txt"));

    const std::vector<int> mbound = {1, 0};
    const std::vector<std::array<float, 3>> mlimits = {{0.0f, 1.0f, 0.1f}, {0.5f, 3.0f, 0.25f}};
    const std::vector<std::string> mnames = {"x_coordinate_of_atom", "Biso"};
    const std::vector<float> mvalues = {0.25f, 1.5f};
    const std::vector<int> mcodes = {1, 0};
    Anneal_MultiState m;
    Init_SimAnn_MultiState(2, 2, mbound, mlimits, mnames, mvalues, m, mcodes);
    // The initialiser made both columns equal. Changing the second one lets the golden text tell a
    // swapped or repeated column from a right one.
    m.state[0][1] = 0.75f;
    m.step[0][1] = 0.2f;
    // Written straight into the state, below the lower bound of 0.5; no boundary step runs before
    // the printout.
    m.state[1][1] = -2.5f;
    m.cost = {};
    // Both costs are exact in binary and fit four decimals, so no rounding enters the golden text.
    m.cost[0] = 12.5f;
    m.cost[1] = 0.0625f;
    open_listing("multi.out");
    Print_SimAnn_MultiState(Listing, m, "FINAL STATE", true);
    const auto with_costs = listing_lines();
    EXPECT_EQ(with_costs, golden("multistate_printout.txt"));
    // Without the costs the printout ends after the parameter lines.
    open_listing("multi2.out");
    Print_SimAnn_MultiState(Listing, m, "FINAL STATE");
    const auto without = listing_lines();
    // The cost block takes four lines. This has to be an ASSERT: std::equal below walks the full
    // length of the shorter printout and would run past the end of the other if that held fewer
    // lines.
    ASSERT_EQ(without.size() + 4, with_costs.size());
    EXPECT_TRUE(std::equal(without.begin(), without.end(), with_costs.begin()));
}

TEST_F(State_Vectors, ThirtyConfigurationsPrintOneLineEach) {
    const Params p(1);
    Anneal_MultiState m;
    Init_SimAnn_MultiState(1, 30, p.bound, p.limits, p.names, p.values, m);
    open_listing();
    Print_SimAnn_MultiState(Listing, m, "X", true);
    const auto lines = listing_lines();
    // With one parameter, the parameter line is index 6 and the four cost lines are 7 to 10. The
    // test stops here on another count, since the checks below index up to 10.
    ASSERT_EQ(lines.size(), 11u);
    // 69 columns of heading, then 22 + 2 (I2) per configuration.
    EXPECT_EQ(lines[5].size(), 69u + 30u * 24u);
    EXPECT_EQ(lines[5].substr(lines[5].size() - 24), "      Value&Step Conf#30");
    // 6 + 3 + 12 + 24 + 12 + 12 + 60 x 12 columns.
    EXPECT_EQ(lines[6].size(), 69u + 60u * 12u);
    // "      Cost#", I2, ":" and F10.4: 24 columns per configuration.
    EXPECT_EQ(lines[10].size(), 30u * 24u);
}

TEST_F(State_Vectors, BoundsClampAndWrap) {
    struct Case {
        float v, low, high;
        int bound;
        float want;
    };
    // A periodic value moves by high - low towards the range: -190 + 360 = 170. As the shift is
    // made once, 2.5 becomes 1.5 and is still above 1, so a caller cannot take a wrapped value to
    // be within its bounds.
    const Case cases[] = {
        {-0.5f, 0.0f, 1.0f, 0, 0.0f},     // confined below: the lower bound
        {1.5f, 0.0f, 1.0f, 0, 1.0f},      // confined above: the upper bound
        {0.5f, 0.0f, 1.0f, 0, 0.5f},
        {7.0f, 0.0f, 1.0f, 0, 1.0f},
        {0.0f, 0.0f, 1.0f, 1, 0.0f},      // periodic on a bound: not shifted
        {1.0f, 0.0f, 1.0f, 1, 1.0f},
        {1.25f, 0.0f, 1.0f, 1, 0.25f},    // one range off
        {-0.25f, 0.0f, 1.0f, 2, 0.75f},   // any non-zero bound is periodic
        {-190.0f, -180.0f, 180.0f, 1, 170.0f},
        {2.5f, 0.0f, 1.0f, 1, 1.5f},      // more than a range out: one shift only
        {-1.5f, 0.0f, 1.0f, 1, -0.5f},
    };
    std::vector<float> v, low, high;
    std::vector<int> bound;
    for (const Case& c : cases) {
        v.push_back(c.v);
        low.push_back(c.low);
        high.push_back(c.high);
        bound.push_back(c.bound);
    }
    // With bound 0 and limits 0 to 1 this entry would be clamped to 1 if the call went by the
    // length of the vectors instead of n.
    v.push_back(5.0f);  // beyond n: untouched
    low.push_back(0.0f);
    high.push_back(1.0f);
    bound.push_back(0);
    // All cases go through one call, so each entry must be treated by its own limits and bound.
    // The count passed is that of the table, one less than the vectors hold.
    Apply_Boundary_Conditions(static_cast<int>(std::size(cases)), v, low, high, bound);
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_FLOAT_EQ(v[i], cases[i].want) << i;
    EXPECT_FLOAT_EQ(v.back(), 5.0f);
}

}  // namespace
}  // namespace kestrel::coolsearch
