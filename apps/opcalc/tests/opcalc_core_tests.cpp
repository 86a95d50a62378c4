// SPDX-License-Identifier: GPL-3.0-or-later
// Opcalc's computing routines against independent references: cctbx and
// gemmi for the groups, numpy for the cell, hand counts for the layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "opcalc.hpp"

namespace kestrel::opcalc {
namespace {

// Every test builds its own state; the line break is a plain newline so that
// the lines can be compared one by one.
constexpr std::string_view nl = "\n";

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

Opcalc_State built(std::string_view symbol, std::string setting = "a,b,c;0,0,0") {
    Opcalc_State s;
    const Message m = Build_From_Symbol(s, symbol, setting);
    EXPECT_FALSE(m.shown()) << m.text;
    return s;
}

using Op_Key = std::tuple<std::array<int, 9>, std::array<int, 3>>;

// An operator as its rotation and its translation in 1/24 modulo 1.
Op_Key key_of(const core::Mat3<int>& r, const core::Vec3<float>& t) {
    std::array<int, 9> m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[static_cast<std::size_t>(3 * i + j)] = r(i, j);
    std::array<int, 3> v{};
    for (int i = 0; i < 3; ++i) v[static_cast<std::size_t>(i)] = ((static_cast<int>(std::lround(t[i] * 24)) % 24) + 24) % 24;
    return {m, v};
}

std::set<Op_Key> operator_set(const symmetry::Space_Group_Data& g) {
    std::set<Op_Key> keys;
    for (int i = 0; i < g.General_Multiplicity; ++i)
        keys.insert(key_of(g.Operators[static_cast<std::size_t>(i)].Rotation_Part,
                           g.Operators[static_cast<std::size_t>(i)].Translation_Part));
    return keys;
}

// A matrix row of the metrics report: three values in 12 columns, six
// blanks, three more; a NaN expectation is not checked. Values are compared
// as numbers, since a rounded-away -0 is written with its sign.
void expect_row(const std::string& line, std::array<double, 3> left, std::array<double, 3> right) {
    ASSERT_EQ(line.size(), 78u) << line;
    EXPECT_EQ(line.substr(36, 6), "      ") << line;
    for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_NEAR(std::stod(line.substr(12 * j, 12)), left[j], 1e-6) << line;
        if (!std::isnan(right[j])) {
            EXPECT_NEAR(std::stod(line.substr(42 + 12 * j, 12)), right[j], 1e-4) << line;
        }
    }
}

TEST(OpcalcGroup, PnmaByItsThreeNamesMatchesCctbx) {
    // cctbx space_group_info('P n m a'): order_z 8, is_centric, laue 'mmm'.
    for (std::string_view name : {"P n m a", "62", "-P 2ac 2n"}) {
        SCOPED_TRACE(name);
        Opcalc_State s = built(name);
        EXPECT_EQ(s.group.General_Multiplicity, 8);
        EXPECT_NE(s.group.Centre_Kind, 1);
        const Group_Display d = Space_Group_Display(s.group, Operator_List::full, nl);
        EXPECT_EQ(d.number, 62);
        EXPECT_EQ(d.laue, "mmm");
        EXPECT_EQ(d.multiplicity, 8);
        EXPECT_EQ(d.rows.size(), 8u);
        EXPECT_EQ(d.rows[0].label, "  1");
        EXPECT_EQ(d.rows[7].state, 1);
        EXPECT_EQ(d.output.rfind("Setting: ", 0), 0u);
    }
}

TEST(OpcalcGroup, ListedOperatorsFollowTheRadioButtons) {
    // P 21 21 21: multiplicity 4, acentric; Pnma: reduced set of 4, centric.
    const Opcalc_State p212121 = built("P 21 21 21");
    const Group_Display d = Space_Group_Display(p212121.group, Operator_List::full, nl);
    ASSERT_EQ(d.rows.size(), 6u);
    EXPECT_EQ(d.rows[3].state, 1);
    for (int i : {4, 5}) {
        EXPECT_EQ(d.rows[static_cast<std::size_t>(i)].state, 2);
        EXPECT_EQ(d.rows[static_cast<std::size_t>(i)].label, "");
        EXPECT_EQ(d.rows[static_cast<std::size_t>(i)].text, "");
    }
    const Opcalc_State pnma = built("P n m a");
    EXPECT_EQ(pnma.group.Reduced_Op_Count, 4);
    EXPECT_EQ(Listed_Operator_Count(pnma.group, Operator_List::reduced), 4);
    EXPECT_EQ(Listed_Operator_Count(pnma.group, Operator_List::no_centring), 8);
    EXPECT_EQ(Listed_Operator_Count(p212121.group, Operator_List::no_centring), 4);
    EXPECT_EQ(split_lines(Symbols_Text(pnma.group, Operator_List::reduced, nl)).size(), 4u);
}

TEST(OpcalcGroup, CentringVectorsAreListed) {
    const Opcalc_State s = built("F m -3 m");
    const auto lines = split_lines(Space_Group_Display(s.group, Operator_List::full, nl).output);
    // "Setting: ...", a blank line, then the three F translations.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2].rfind("   Lattice centring vector #   1   (", 0), 0u) << lines[2];
    EXPECT_EQ(lines[4].rfind("   Lattice centring vector #   3   (", 0), 0u) << lines[4];
}

TEST(OpcalcGroup, GeneratorsInANewSettingGiveTheTransformedOperators) {
    // cctbx: space_group_info('P n m a').group().change_basis(
    // change_of_basis_op('b,c,a')), rotations row by row, translations mod 1.
    const std::vector<std::pair<std::array<int, 9>, std::array<float, 3>>> expected = {
        {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}},        {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {.5f, .5f, .5f}},
        {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {.5f, 0, 0}},    {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, .5f, .5f}},
        {{-1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 0, 0}},     {{1, 0, 0, 0, 1, 0, 0, 0, -1}, {.5f, .5f, .5f}},
        {{-1, 0, 0, 0, 1, 0, 0, 0, 1}, {.5f, 0, 0}},     {{1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, .5f, .5f}}};
    std::set<Op_Key> want;
    for (const auto& [r, t] : expected) {
        core::Mat3<int> m{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m(i, j) = r[static_cast<std::size_t>(3 * i + j)];
        want.insert(key_of(m, core::Vec3<float>{t[0], t[1], t[2]}));
    }
    Opcalc_State s;
    std::string setting = "b, c, a ; 0,0,0";
    const Message m = Build_From_Generators(s, "-x+1/2, -y, z+1/2 ; -x, y+1/2, -z; -x,-y,-z", setting);
    ASSERT_FALSE(m.shown()) << m.text;
    EXPECT_EQ(s.generator_count, 3);
    EXPECT_EQ(operator_set(s.group), want);
    // The grid shows the new operators as texts.
    const Group_Display d = Space_Group_Display(s.group, Operator_List::full, nl);
    EXPECT_EQ(d.rows.size(), 8u);
}

TEST(OpcalcGroup, GeneratorFieldSplitting) {
    std::array<std::string, Max_Generators> g{};
    int n = -1;
    Split_Generators(" -x, -y, z ; x+1/2, y, -z", g, n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(g[0].substr(0, 7), "-x,-y,z");
    EXPECT_EQ(g[1].substr(0, 11), "x+1/2,y,-z ");
    EXPECT_EQ(g[0].size(), 60u);
    Split_Generators("-x,-y,z;", g, n);
    EXPECT_EQ(n, 1);
    Split_Generators("x,y,z;x,y,z;x,y,z;x,y,z;x,y,z;x,y,z;x,y,z;x,y,z;x,y,z;x,y,z;-x,-y,-z", g, n);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(g[9].substr(0, 6), "x,y,z ");
    Split_Generators("   ", g, n);
    EXPECT_EQ(n, 0);
}

TEST(OpcalcGroup, FailuresKeepTheCurrentGroup) {
    Opcalc_State s = built("P n m a");
    std::string setting = "a,b,c;0,0,0";
    Message m = Build_From_Symbol(s, "Q 9 9 9", setting);
    EXPECT_EQ(m.kind, Message::Kind::error);
    EXPECT_FALSE(m.text.empty());
    EXPECT_EQ(s.group.Group_Number, 62);
    m = Build_From_Generators(s, "x,y", setting);
    EXPECT_EQ(m.kind, Message::Kind::error);
    EXPECT_EQ(s.group.General_Multiplicity, 8);
    // A blank generator field informs, then turns the current group by the
    // setting: P n m a so turned is P n m a built in the setting b,c,a. A
    // setting that does not read follows the information as an error and
    // leaves the group; before any build the field is only filled in.
    setting = "b,c,a;0,0,0";
    m = Build_From_Generators(s, "  ", setting);
    EXPECT_EQ(m.kind, Message::Kind::info);
    EXPECT_EQ(m.text, "You need introduce generators separed by \";\" !");
    EXPECT_TRUE(m.then_error.empty()) << m.then_error;
    Opcalc_State in_bca;
    std::string bca = "b,c,a;0,0,0";
    ASSERT_FALSE(Build_From_Symbol(in_bca, "P n m a", bca).shown());
    EXPECT_EQ(operator_set(s.group), operator_set(in_bca.group));
    EXPECT_NE(operator_set(s.group), operator_set(built("P n m a").group));
    const auto before = operator_set(s.group);
    setting = "a,b;0,0,0";
    m = Build_From_Generators(s, "", setting);
    EXPECT_EQ(m.kind, Message::Kind::info);
    EXPECT_NE(m.then_error.find("cannot be read"), std::string::npos) << m.then_error;
    EXPECT_EQ(operator_set(s.group), before);
    Opcalc_State empty;
    setting = "  ";
    m = Build_From_Generators(empty, "", setting);
    EXPECT_EQ(setting, "a,b,c;0,0,0");
    EXPECT_TRUE(empty.group.Operators.empty());
    s = built("P n m a");
    // A rejected setting text and a singular matrix leave the group as built.
    for (std::string bad : {"a,b;0,0,0", "a,a,c;0,0,0"}) {
        SCOPED_TRACE(bad);
        m = Build_From_Symbol(s, "P n m a", bad);
        EXPECT_EQ(m.kind, Message::Kind::error);
        EXPECT_EQ(operator_set(s.group), operator_set(built("P n m a").group));
    }
    // A blank setting field is filled in and keeps the setting.
    setting = "   ";
    m = Build_From_Symbol(s, "P n m a", setting);
    EXPECT_FALSE(m.shown());
    EXPECT_EQ(setting, "a,b,c;0,0,0");
    EXPECT_EQ(s.group.Group_Number, 62);
    // A blank symbol does nothing.
    m = Build_From_Symbol(s, "   ", setting);
    EXPECT_FALSE(m.shown());
}

// Entries that could be taken for a wrong group or answered by a library
// message in place of the user's words: a number that is not a whole number
// (12.5, which a truncating read would take for C 1 2/m 1),
// a symbol that is none, a setting that cannot be read or has no inverse;
// and cell angles outside (0, 180) or that close no cell. Each is refused and
// the current group stays.
TEST(OpcalcGroup, NumberLikeSymbolsBadSettingsAndBadAngles) {
    Opcalc_State s = built("P n m a");
    std::string setting = "a,b,c;0,0,0";
    const std::string limits = "Number of Space Group out of limits (a whole number from 1 to 230): ";
    const struct {
        const char* symbol;
        std::string text;
    } symbols[] = {
        {"12.5", limits + "12.5"},
        {"1e400", limits + "1e400"},
        {"2.6e1", limits + "2.6e1"},
        {"nan", "The space-group symbol cannot be read: nan"},
    };
    for (const auto& c : symbols) {
        const Message m = Build_From_Symbol(s, c.symbol, setting);
        EXPECT_EQ(m.kind, Message::Kind::error) << c.symbol;
        EXPECT_NE(m.text.find(c.text), std::string::npos) << c.symbol << ": " << m.text;
        EXPECT_EQ(s.group.Group_Number, 62) << c.symbol;
    }
    const struct {
        const char* setting;
        std::string text;
    } settings[] = {
        {"a,b;0,0,0", "The setting a,b;0,0,0 cannot be read: Bad matrix setting...: a,b"},
        {"a,a,c;0,0,0", "The setting a,a,c;0,0,0 cannot be read: its three axes lie in one plane"},
    };
    for (const auto& c : settings) {
        std::string typed = c.setting;
        const Message m = Build_From_Symbol(s, "P n m a", typed);
        EXPECT_EQ(m.kind, Message::Kind::error) << c.setting;
        EXPECT_EQ(m.text.rfind(c.text, 0), 0u) << m.text;
        EXPECT_EQ(m.text.find("Inversion Matrix Failed"), std::string::npos) << m.text;
    }
    for (const char* angles : {"90 90 190", "90 90 -30", "120 120 120", "90 180 90"}) {
        std::string text = "kept";
        const Message m = Metrics_Data(s, "4 4 5", angles, setting, text, nl);
        EXPECT_EQ(m.kind, Message::Kind::error) << angles;
        EXPECT_EQ(m.text, "Bad cell parameters") << angles;
        EXPECT_EQ(text, "kept") << angles;
    }
    // An angle of 0 is taken as 90 by the builder, and said: 4 x 4 x 5 with
    // right angles, volume 80.
    std::string text;
    const Message zero = Metrics_Data(s, "4 4 5", "0 90 90", setting, text, nl);
    EXPECT_EQ(zero.kind, Message::Kind::info);
    EXPECT_EQ(zero.text, "A cell angle given as 0 is taken as 90 degrees");
    EXPECT_NE(text.find("Direct Cell Volume =      80.0000"), std::string::npos) << text;
}

TEST(OpcalcReports, WyckoffPositionsOfPnma) {
    // cctbx wyckoff_table(): d 8 x,y,z; c 4 x,1/4,z; b 4 0,0,1/2; a 4 0,0,0.
    const Opcalc_State s = built("P n m a");
    const auto lines = split_lines(Wyckoff_Text(s.group, nl));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Special Wyckoff Positions for P n m a");
    EXPECT_EQ(lines[1], "    Multp    Site           Representative Coordinates (centring translations excluded)");
    // 4 positions each: two lines per orbit, the second without multiplicity or letter.
    ASSERT_EQ(lines.size(), 8u);
    const char letters[] = {'c', 'b', 'a'};
    for (int k = 0; k < 3; ++k) {
        const std::string& first = lines[static_cast<std::size_t>(2 + 2 * k)];
        const std::string& second = lines[static_cast<std::size_t>(3 + 2 * k)];
        EXPECT_EQ(first.substr(0, 7), "      4");
        EXPECT_EQ(first[14], letters[k]);
        EXPECT_EQ(second.substr(0, 29), std::string(29, ' '));
        EXPECT_GT(second.size(), 30u);
    }
    EXPECT_EQ(lines[2].substr(29, 8), "x,1/4,z ");
    EXPECT_EQ(lines[4].substr(29, 8), "0,0,1/2 ");
    EXPECT_EQ(lines[6].substr(29, 6), "0,0,0 ");
    // A group with no special orbit empties the field.
    EXPECT_EQ(Wyckoff_Text(built("P 21 21 21").group, nl), "");
}

// The special positions follow the group into a new setting, x' = P^-1 (x - p).
// P n m a in b,c,a with the origin at (1/4,0,0): a' = b, b' = c, c' = a, so
// x' = (y, z, x - 1/4); 4c x,1/4,z with x = x' + 1/4 gives (1/4, y', z'),
// 4b 0,0,1/2 gives (0, 1/2, -1/4) = (0,1/2,3/4) and 4a (0, 0, 3/4); cctbx
// change_of_basis_op("b,c,a") * change_of_basis_op("a+1/4,b,c") has the
// same special positions 1/4,y,z; 0,1/2,-1/4; 0,0,-1/4.
// P 4/m m m in a-b,a+b,c (a C-centred cell of twice the volume): x = P x'
// is (x' + y', y' - x', z'), so 4i 0,1/2,z has x' + y' = 0, y' - x' = 1/2,
// that is 3/4,1/4,z, of multiplicity 4 x 2 = 8; 1a 0,0,0 stays, of
// multiplicity 2. (tools/apps/opcalc_groups.py checks whole listings in
// five settings against cctbx.)
TEST(OpcalcReports, WyckoffPositionsInANewSetting) {
    Opcalc_State s = built("P n m a", "b,c,a;1/4,0,0");
    auto lines = split_lines(Wyckoff_Text(s.group, nl));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "    Multp    Site           Representative Coordinates (centring translations excluded)");
    const char* first[] = {"1/4,y,z", "0,1/2,3/4", "0,0,3/4"};
    const char letters[] = {'c', 'b', 'a'};
    for (int k = 0; k < 3; ++k) {
        const std::string& line = lines[static_cast<std::size_t>(2 + 2 * k)];
        EXPECT_EQ(line.substr(0, 7), "      4");
        EXPECT_EQ(line[14], letters[k]);
        EXPECT_EQ(line.substr(29, 20).substr(0, line.substr(29, 20).find(' ')), first[k]) << line;
    }
    s = built("P 4/m m m", "a-b,a+b,c;0,0,0");
    lines = split_lines(Wyckoff_Text(s.group, nl));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "      2       a              0,0,0");
    const auto i = std::find_if(lines.begin() + 2, lines.end(), [](const std::string& l) { return l.size() > 14 && l[14] == 'i'; });
    ASSERT_NE(i, lines.end());
    EXPECT_EQ(i->substr(0, 7), "      8");
    EXPECT_EQ(i->substr(29, 10), "3/4,1/4,z ");
    // A singular setting changes nothing: the standard positions stay.
    std::string singular = "a,a,c;0,0,0";
    s = built("P n m a");
    EXPECT_TRUE(Apply_Setting(s, singular).shown());
    EXPECT_EQ(split_lines(Wyckoff_Text(s.group, nl))[2].substr(29, 8), "x,1/4,z ");
}

TEST(OpcalcReports, OrbitsEqualGemmi) {
    // gemmi SpaceGroup('P n m a').operations() applied to (0.1, 0.2, 0.3), mod 1.
    const std::set<std::array<int, 3>> want = {{100, 200, 300}, {100, 300, 300}, {400, 700, 800}, {400, 800, 800},
                                               {600, 200, 200}, {600, 300, 200}, {900, 700, 700}, {900, 800, 700}};
    const Opcalc_State s = built("P n m a");
    std::string text;
    ASSERT_FALSE(Atom_Orbit(s.group, "0.1 0.2 0.3", text, nl).shown());
    const auto lines = split_lines(text);
    ASSERT_EQ(lines.size(), 3u + 8u);
    EXPECT_EQ(lines[0], "  Equivalent positions of the atom provided in Orbit of an Atom");
    EXPECT_EQ(lines[2], "");
    std::set<std::array<int, 3>> got;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].size(), 5u + 30u) << lines[i];
        std::array<int, 3> p{};
        for (int c = 0; c < 3; ++c) {
            const double v = std::stod(lines[i].substr(5 + 10 * static_cast<std::size_t>(c), 10));
            p[static_cast<std::size_t>(c)] = static_cast<int>(std::lround(std::fmod(v + 10.0, 1.0) * 1000)) % 1000;
        }
        got.insert(p);
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(lines[3], "  1:   0.100000  0.200000  0.300000");
    // A point on the mirror (4c) has 4 images; F d -3 m's general position 192 (gemmi).
    ASSERT_FALSE(Atom_Orbit(s.group, "0.1,0.25,0.3", text, nl).shown());
    EXPECT_EQ(split_lines(text).size(), 3u + 4u);
    ASSERT_FALSE(Atom_Orbit(built("F d -3 m").group, "0.01 0.02 0.03", text, nl).shown());
    EXPECT_EQ(split_lines(text).size(), 3u + 192u);
    // The field's first text, and half a position, are refused.
    for (std::string_view bad : {"Enter coordinates in this field", "0.1 0.2", "0.1 nan 0.3"}) {
        text = "kept";
        const Message m = Atom_Orbit(s.group, bad, text, nl);
        EXPECT_EQ(m.text, "The coordinates in (x,y,z)-field are not correct!") << bad;
        EXPECT_EQ(text, "kept");
    }
}

TEST(OpcalcReports, MetricsOfACubicCell) {
    // uctbx.unit_cell((10,)*3 + (90,)*3): volumes 1000 and 0.001.
    Opcalc_State s;
    std::string setting = "a,b,c;0,0,0", text;
    ASSERT_FALSE(Metrics_Data(s, "10 10 10", "90 90 90", setting, text, nl).shown());
    const auto lines = split_lines(text);
    ASSERT_EQ(lines.size(), 28u);
    EXPECT_EQ(lines[0], " => Direct cell parameters:");
    EXPECT_EQ(lines[1], "         a =      10.0000      b =      10.0000      c =      10.0000");
    EXPECT_EQ(lines[2], "     alpha =       90.000   beta =       90.000  gamma =       90.000");
    EXPECT_EQ(lines[3], "                        Direct Cell Volume =    1000.0000");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[8], "                    Reciprocal Cell Volume =   0.00100000");
    expect_row(lines[12], {100, 0, 0}, {0.01, 0, 0});
    EXPECT_EQ(lines[16], " =>  Cartesian frame: z // c; y is in the bc-plane; x is y ^ z");
    expect_row(lines[25], {0.1, 0, 0}, {10, 0, 0});
}

TEST(OpcalcReports, BusingLevyMatrixAgreesWithNumpy) {
    // numpy: G from the direct basis of (5, 6, 7, 80, 95, 100); B is the upper
    // triangular Cholesky factor of inv(G) (B^T B = G*, B33 = 1/c).
    const double want[3][3] = {{0.203437, 0.02770848, 0.00854062},
                               {0.0, 0.16923777, -0.02518957},
                               {0.0, 0.0, 0.14285714}};
    Opcalc_State s;
    std::string setting = "a,b,c;0,0,0", text;
    ASSERT_FALSE(Metrics_Data(s, "5,6,7", "80,95,100", setting, text, nl).shown());
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(s.cell.BL_M(i, j), want[i][j], 2e-6) << i << j;
    EXPECT_NEAR(s.cell.Cell_Volume, 203.315644, 1e-3);
    const auto lines = split_lines(text);
    ASSERT_EQ(lines.size(), 28u);
    expect_row(lines[25], {0.203437, 0.027708, 0.008541},
               {1.0 / 0.203437, std::nan(""), std::nan("")});
    EXPECT_EQ(lines[25].substr(0, 36), "    0.203437    0.027708    0.008541");
}

TEST(OpcalcReports, MetricsInAPermutedSettingAndItsFailures) {
    Opcalc_State s;
    std::string setting = "b,c,a;0,0,0", text;
    ASSERT_FALSE(Metrics_Data(s, "5 6 7", "90 90 90", setting, text, nl).shown());
    EXPECT_EQ(split_lines(text)[1], "         a =       6.0000      b =       7.0000      c =       5.0000");
    // A rejected setting still reports the untransformed cell.
    setting = "a,b;0,0,0";
    Message m = Metrics_Data(s, "5 6 7", "90 90 90", setting, text, nl);
    EXPECT_EQ(m.kind, Message::Kind::error);
    EXPECT_EQ(split_lines(text)[1], "         a =       5.0000      b =       6.0000      c =       7.0000");
    // Singular settings (determinants by hand: a,a,c has two equal rows;
    // the rows of a-b,b-c,c-a sum to zero) are refused and the cell of
    // 5 x 6 x 7 A (volume 210) is reported as it is.
    for (const char* singular : {"a,a,c;0,0,0", "a-b,b-c,c-a;0,0,0", "a+b,a+b,c;0,0,1/2"}) {
        setting = singular;
        text.clear();
        m = Metrics_Data(s, "5 6 7", "90 90 90", setting, text, nl);
        EXPECT_EQ(m.kind, Message::Kind::error) << singular;
        EXPECT_NE(m.text.find("singular"), std::string::npos) << m.text;
        const auto lines = split_lines(text);
        ASSERT_EQ(lines.size(), 28u) << singular;
        EXPECT_EQ(lines[1], "         a =       5.0000      b =       6.0000      c =       7.0000");
        EXPECT_EQ(lines[3], "                        Direct Cell Volume =     210.0000");
    }
    setting = "a,b,c;0,0,0";
    text = "kept";
    EXPECT_EQ(Metrics_Data(s, "5 6", "90 90 90", setting, text, nl).text, "Bad unit cell parameters!");
    EXPECT_EQ(Metrics_Data(s, "5 6 7", "90 x 90", setting, text, nl).text, "Bad unit cell angles!");
    EXPECT_EQ(Metrics_Data(s, "5 6 -7", "90 90 90", setting, text, nl).kind, Message::Kind::error);
    EXPECT_FALSE(Metrics_Data(s, "  ", "90 90 90", setting, text, nl).shown());
    EXPECT_FALSE(Metrics_Data(s, "5 6 7", "  ", setting, text, nl).shown());
    EXPECT_EQ(text, "kept");
}

TEST(OpcalcReports, SymbolLinesLayout) {
    const Opcalc_State s = built("P 21 21 21");
    const auto lines = split_lines(Symbols_Text(s.group, Operator_List::full, nl));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 18), "SymmOp   1:  x,y,z");
    for (const auto& l : lines) EXPECT_EQ(l.substr(44, 8), "Symbol: ") << l;
    EXPECT_EQ(lines[0].substr(52), "1");
}

TEST(OpcalcReports, ExtinctionsOfPnmaAreGolden) {
    const Opcalc_State s = built("P n m a");
    std::ifstream in(OPCALC_TEST_DATA "/pnma_extinctions.txt", std::ios::binary);
    ASSERT_TRUE(in) << "pnma_extinctions.txt";
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(Extinctions_Text(s.group, nl) + "\n", golden.str());
}

TEST(OpcalcReports, OutputKeepsTheModelLineBreak) {
    const Opcalc_State s = built("P 21 21 21");
    const std::string text = Symbols_Text(s.group, Operator_List::full);
    EXPECT_NE(text.find(std::string(Line_Break)), std::string::npos);
    EXPECT_EQ(Output_Field_Text("abc\r \r "), "abc");
}

}  // namespace
}  // namespace kestrel::opcalc
