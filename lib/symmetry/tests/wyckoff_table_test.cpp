// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "kestrel/symmetry/wyckoff_table.hpp"

#include "group_oracle.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ks = kestrel::symmetry;
namespace ko = kestrel::symmetry::oracle;

namespace {

const std::string data_dir = KESTREL_SYMMETRY_TEST_DATA;

std::string field(const char* p, std::size_t n) { return std::string(p, n); }
std::string trimmed(const char* p, std::size_t n) {
    std::string s(p, n);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}
std::string key_of(const ks::Wyckoff_Table_Row& r) { return trimmed(r.Symbol, sizeof r.Symbol); }
std::string text_of(const ks::Wyckoff_Table_Row& r, int k) {
    return trimmed(r.Orbit_Texts[k], sizeof r.Orbit_Texts[k]);
}

using ko::split;

// One row of wyckoff_document.txt (the source's multiplicity and letter columns).
struct DocumentRow {
    int row = 0, group = 0, count = 0;
    std::string key;
    std::vector<int> mult;
    std::vector<char> letter;
    std::vector<std::string> text;
};

const std::vector<DocumentRow>& document() {
    static const std::vector<DocumentRow> rows = [] {
        std::vector<DocumentRow> out;
        std::ifstream in(data_dir + "/wyckoff_document.txt");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            const auto cols = split(line, '\t');
            DocumentRow d;
            d.row = std::stoi(cols.at(0));
            d.group = std::stoi(cols.at(1));
            d.key = cols.at(2);
            d.count = std::stoi(cols.at(3));
            if (cols.size() > 4) {
                for (const auto& item : split(cols[4], ';')) {
                    const auto sp = item.find(' ');
                    d.mult.push_back(std::stoi(item.substr(0, sp - 1)));
                    d.letter.push_back(item[sp - 1]);
                    d.text.push_back(item.substr(sp + 1));
                }
            }
            out.push_back(d);
        }
        return out;
    }();
    return rows;
}

// Operators of every setting, by "<number> <HM>" (upper case).
const std::map<std::string, std::vector<ko::ExactOp>>& settings() {
    static const std::map<std::string, std::vector<ko::ExactOp>> by_hm = [] {
        std::map<std::string, std::vector<ko::ExactOp>> out;
        std::string error;
        for (auto& r : ko::load_oracle_file(data_dir + "/setting_groups.txt", &error)) {
            std::string hm = r.key.substr(0, r.key.find(" | "));
            for (auto& c : hm) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            out.emplace(hm, r.ops);  // the first setting of a symbol wins
        }
        EXPECT_EQ(error, "");
        return out;
    }();
    return by_hm;
}

const std::vector<ko::ExactOp>* setting_ops(int group, const std::string& key) {
    const auto it = settings().find(std::to_string(group) + " " + key);
    return it == settings().end() ? nullptr : &it->second;
}

}  // namespace

// The constant image against the source's own columns and the counts it states.
TEST(WyckoffTable, ImageMatchesTheSourceAndItsCounts) {
    const auto& doc = document();
    ASSERT_EQ(doc.size(), 273u);
    int texts = 0;
    std::set<std::string> keys;
    std::vector<std::string> empty_rows;
    std::map<int, int> family_texts;  // by first row of a range stated per section
    for (int n = 1; n <= ks::wyckoff_table_size; ++n) {
        SCOPED_TRACE("row " + std::to_string(n));
        const auto& r = ks::wyckoff_constant_row(n);
        const auto& d = doc[static_cast<std::size_t>(n - 1)];
        ASSERT_EQ(d.row, n);
        EXPECT_EQ(key_of(r), d.key);
        EXPECT_EQ(r.Orbit_Count, d.count);
        ASSERT_GE(r.Orbit_Count, 0);
        ASSERT_LE(r.Orbit_Count, 26);
        for (int k = 0; k < 26; ++k) {
            if (k < r.Orbit_Count) {
                EXPECT_EQ(text_of(r, k), d.text.at(static_cast<std::size_t>(k)));
                EXPECT_EQ(d.letter[static_cast<std::size_t>(k)], 'a' + k);
                EXPECT_NE(r.Orbit_Texts[k][0], ' ');
            } else {
                EXPECT_EQ(field(r.Orbit_Texts[k], 15), std::string(15, ' '));
            }
        }
        EXPECT_TRUE(keys.insert(key_of(r)).second) << "repeated key " << key_of(r);
        if (r.Orbit_Count == 0) empty_rows.push_back(key_of(r));
        texts += r.Orbit_Count;
        const int first = n <= 27 ? 1 : n <= 91 ? 28 : n <= 131 ? 92 : n <= 172 ? 132
                        : n <= 204 ? 173 : n <= 231 ? 205 : 232;
        family_texts[first] += r.Orbit_Count;
    }
    EXPECT_EQ(texts, 1783);
    // Sums stated per row range: 420 (28-91), 203 (92-131), 134 (173-204), 193 (205-231),
    // 319 (232-273); rows 1-27 and 132-172 follow from their key-and-count lists.
    EXPECT_EQ(family_texts[28], 420);
    EXPECT_EQ(family_texts[92], 203);
    EXPECT_EQ(family_texts[173], 134);
    EXPECT_EQ(family_texts[205], 193);
    EXPECT_EQ(family_texts[232], 319);
    EXPECT_EQ(family_texts[1] + family_texts[132], 1783 - 420 - 203 - 134 - 193 - 319);
    const std::vector<std::string> want_empty = {"P 1",   "P 21",  "P C",   "C C",       "P 21 21 21",
                                                 "P C A 21", "P N A 21", "P 41", "P 43", "P 31",
                                                 "P 32",  "P 61",  "P 65"};
    EXPECT_EQ(empty_rows, want_empty);
    // Family row ranges: first and last group of each range.
    const int ranges[][4] = {{1, 2, 1, 2},       {3, 27, 3, 15},     {28, 91, 16, 74},
                             {92, 131, 75, 111}, {132, 172, 112, 142}, {173, 204, 143, 167},
                             {205, 231, 168, 194}, {232, 273, 195, 230}};
    for (const auto& rg : ranges) {
        EXPECT_EQ(doc[static_cast<std::size_t>(rg[0] - 1)].group, rg[2]);
        EXPECT_EQ(doc[static_cast<std::size_t>(rg[1] - 1)].group, rg[3]);
    }
}

// Keys: the form of a Hermann-Mauguin key, each the symbol of a setting of its number.
TEST(WyckoffTable, KeysAreSettingTableSymbols) {
    ASSERT_FALSE(settings().empty()) << "setting_groups.txt not loaded";
    for (const auto& d : document()) {
        SCOPED_TRACE("row " + std::to_string(d.row) + " " + d.key);
        EXPECT_LE(d.key.size(), 12u);
        EXPECT_EQ(d.key.find("  "), std::string::npos);
        EXPECT_NE(d.key.front(), ' ');
        for (const char c : d.key) EXPECT_FALSE(c >= 'a' && c <= 'z');
        EXPECT_NE(setting_ops(d.group, d.key), nullptr);
        // The same in the setting table's own constants: a row of that number and symbol.
        bool in_setting_table = false;
        for (const auto& s : ks::spgr_rows)
            in_setting_table |= s.Number == d.group &&
                                std::memcmp(s.HM_Symbol, ks::wyckoff_key(d.key).data(), 12) == 0;
        EXPECT_TRUE(in_setting_table);
    }
}

// Every text is written exactly as the expansion writes a point (reading and writing it
// back gives the same text), holds only the allowed constants and at most 12 characters,
// and names a parameter after the first component holding it.
TEST(WyckoffTable, EveryTextFollowsTheGrammar) {
    const std::set<std::string> constants = {"1/2", "1/3", "2/3", "1/4", "3/4", "1/6",
                                             "5/6", "1/8", "3/8", "5/8", "7/8"};
    for (int n = 1; n <= ks::wyckoff_table_size; ++n) {
        const auto& r = ks::wyckoff_constant_row(n);
        for (int k = 0; k < r.Orbit_Count; ++k) {
            const std::string t = text_of(r, k);
            SCOPED_TRACE("row " + std::to_string(n) + " text " + t);
            EXPECT_LE(t.size(), 12u);
            EXPECT_EQ(t.find(' '), std::string::npos);
            const auto triple = ks::read_coordinate_triple(t);
            ASSERT_TRUE(triple.has_value());
            EXPECT_EQ(ks::write_coordinate_triple(*triple), t);
            for (const auto& comp : split(t, ',')) {
                const auto slash = comp.find('/');
                if (slash == std::string::npos) continue;
                const auto start = comp.find_last_not_of("0123456789", slash - 1) + 1;
                EXPECT_TRUE(constants.count(comp.substr(start))) << comp;
            }
            for (std::size_t i = 0; i < 3; ++i) {
                for (std::size_t j = 0; j < 3; ++j) {
                    const int c = triple->Coefficient[i][j];
                    if (c == 0) continue;
                    // Parameter j appears first in component j, or repeats an earlier one.
                    bool earlier = false;
                    for (std::size_t m = 0; m < i; ++m) earlier |= triple->Coefficient[m][j] != 0;
                    EXPECT_TRUE(j == i || earlier);
                    EXPECT_TRUE(c == 1 || c == -1 || (c == 2 && i == 1 && j == 0));
                }
            }
        }
    }
}

namespace {

// Exact point over D = 24 * 1009; the free parameters take values no symmetry element of a
// crystallographic group can tie to a special value.
constexpr std::int64_t big_d = 24 * 1009;
using Point = std::array<std::int64_t, 3>;

Point instantiate(const ks::Coordinate_Triple& t) {
    const std::int64_t params[3] = {1373, 3119, 5237};
    Point p{};
    for (std::size_t i = 0; i < 3; ++i) {
        std::int64_t v = std::int64_t{t.Constant_24[i]} * 1009;
        for (std::size_t j = 0; j < 3; ++j) v += t.Coefficient[i][j] * params[j];
        p[i] = v;
    }
    return p;
}

bool fixes(const ko::ExactOp& op, const Point& p) {
    for (std::size_t i = 0; i < 3; ++i) {
        std::int64_t v = std::int64_t{op.t[i]} * 1009;
        for (std::size_t j = 0; j < 3; ++j) v += op.r[3 * i + j] * p[j];
        if ((v - p[i]) % big_d != 0) return false;
    }
    return true;
}

// The group the builder makes of a Wyckoff key, whose orbits are the table's expanded.
ks::Space_Group_Data built(const std::string& key) {
    ks::Space_Group_Data g;
    ks::Set_SpaceGroup(key, g);
    EXPECT_FALSE(ks::Symmetry_Error()) << key << ": " << ks::Symmetry_Error_Message();
    return g;
}

// The point of a position text at the generic parameters; none when it does not read.
std::optional<Point> point_of(const std::string& text) {
    const auto t = ks::read_coordinate_triple(text);
    if (!t) return std::nullopt;
    return instantiate(*t);
}

bool same_point(const Point& a, const Point& b) {
    for (std::size_t i = 0; i < 3; ++i)
        if ((a[i] - b[i]) % big_d != 0) return false;
    return true;
}

// a + c == b modulo whole cells for one of the pure translations c of ops (the identity
// among them).
bool same_modulo_centrings(const Point& a, const Point& b, const std::vector<ko::ExactOp>& ops) {
    for (const auto& op : ops) {
        if (!op.is_identity_rotation()) continue;
        Point shifted = a;
        for (std::size_t i = 0; i < 3; ++i) shifted[i] += std::int64_t{op.t[i]} * 1009;
        if (same_point(shifted, b)) return true;
    }
    return false;
}

}  // namespace

// Multiplicity = order of the group / order of the site-symmetry group, computed exactly at
// a generic point of each text with cctbx's operators of the setting; and the orbits the
// builder expands (Set_SpaceGroup of the row's key) hold exactly that orbit: the text first,
// then images of it under the group (exactly, at the generic point), no two of them the same
// point modulo the centrings, multiplicity / centrings of them.
TEST(WyckoffTable, MultiplicitiesFromSiteSymmetryAndTheBuiltOrbits) {
    ks::Init_Wyckoff_Table();
    for (const auto& d : document()) {
        SCOPED_TRACE("row " + std::to_string(d.row) + " " + d.key);
        const auto* ops = setting_ops(d.group, d.key);
        ASSERT_NE(ops, nullptr);
        std::size_t centrings = 0;
        for (const auto& op : *ops) centrings += op.is_identity_rotation() ? 1 : 0;
        ASSERT_EQ(ops->size() % centrings, 0u);
        const ks::Space_Group_Data g = built(d.key);
        ASSERT_EQ(g.General_Multiplicity, static_cast<int>(ops->size()));
        ASSERT_EQ(g.Orbit_Count, static_cast<int>(d.text.size()));
        for (std::size_t k = 0; k < d.text.size(); ++k) {
            SCOPED_TRACE(d.text[k]);
            const auto p = point_of(d.text[k]);
            ASSERT_TRUE(p.has_value());
            int site = 0;
            for (const auto& op : *ops) site += fixes(op, *p) ? 1 : 0;
            ASSERT_GT(site, 1);  // a special position
            EXPECT_EQ(ops->size() % static_cast<std::size_t>(site), 0u);
            EXPECT_EQ(static_cast<int>(ops->size()) / site, d.mult[k]);

            const ks::Wyckoff_Orbit& orbit = g.Orbits[k];
            EXPECT_EQ(orbit.Multiplicity, d.mult[k]);
            ASSERT_EQ(static_cast<std::size_t>(orbit.Position_Count) * centrings,
                      static_cast<std::size_t>(d.mult[k]));
            EXPECT_EQ(orbit.Positions[0], kestrel::core::fixed(d.text[k], 40));
            std::vector<Point> points;
            for (int j = 0; j < orbit.Position_Count; ++j) {
                const std::string& text = orbit.Positions[static_cast<std::size_t>(j)];
                SCOPED_TRACE(text);
                const auto q = point_of(text);
                ASSERT_TRUE(q.has_value());
                bool image = false;
                for (const auto& op : *ops) {
                    Point y{};
                    for (std::size_t i = 0; i < 3; ++i) {
                        y[i] = std::int64_t{op.t[i]} * 1009;
                        for (std::size_t c = 0; c < 3; ++c) y[i] += op.r[3 * i + c] * (*p)[c];
                    }
                    image |= same_point(y, *q);
                }
                EXPECT_TRUE(image);
                for (const Point& earlier : points) EXPECT_FALSE(same_modulo_centrings(earlier, *q, *ops));
                points.push_back(*q);
            }
            // Blank beyond the count.
            for (int j = orbit.Position_Count; j < ks::Max_Orbit_Positions; ++j)
                EXPECT_EQ(orbit.Positions[static_cast<std::size_t>(j)], std::string(40, ' '));
        }
        // No two texts of a row lie in one orbit: no position of one is the other's point.
        for (std::size_t a = 0; a < d.text.size(); ++a) {
            for (std::size_t b = a + 1; b < d.text.size(); ++b) {
                if (d.mult[a] != d.mult[b]) continue;
                const auto pb = point_of(d.text[b]);
                ASSERT_TRUE(pb.has_value());
                const ks::Wyckoff_Orbit& oa = g.Orbits[a];
                for (int j = 0; j < oa.Position_Count; ++j) {
                    const auto q = point_of(oa.Positions[static_cast<std::size_t>(j)]);
                    ASSERT_TRUE(q.has_value());
                    EXPECT_FALSE(same_modulo_centrings(*q, *pb, *ops)) << d.text[a] << " / " << d.text[b];
                }
            }
        }
    }
}

// Letters and multiplicities against three independent sources (wyckoff_oracle.txt), every
// text of every row: cctbx (letter and multiplicity), spglib and the International Tables
// listing of xrayutilities (letters; "-" where a source cannot classify the setting, counted).
// The source's own departures from the content rule, the order of the c-axis lines of
// "P 2 2 2" (r, s) and of the 48-fold positions of "F 4 3 2" (g, h, i), are shared by all
// three and so checked like any other letter. Known departures of one source from the
// table, where the other two agree with the table:
// - cctbx, group 224, both origin choices, letters i and j (exchanged);
// - spglib, "A 2/N" (cell choice 2 of group 15), letters c and d (exchanged).
TEST(WyckoffTable, LettersAgreeWithIndependentSources) {
    const std::set<std::pair<int, char>> cctbx_departs = {{264, 'i'}, {264, 'j'}, {265, 'i'},
                                                          {265, 'j'}};
    const std::set<std::pair<int, char>> spglib_departs = {{26, 'c'}, {26, 'd'}};
    std::ifstream in(data_dir + "/wyckoff_oracle.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int rows = 0, texts = 0, departed = 0, spglib_checked = 0, xrayutilities_checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto cols = split(line, '\t');
        ASSERT_GE(cols.size(), 3u);
        const int n = std::stoi(cols[0]);
        ASSERT_EQ(n, ++rows);
        const auto& d = document()[static_cast<std::size_t>(n - 1)];
        SCOPED_TRACE("row " + std::to_string(n) + " " + d.key);
        EXPECT_EQ(cols[1], d.key);
        const auto items = cols.size() > 3 ? split(cols[3], ';') : std::vector<std::string>{};
        ASSERT_EQ(items.size(), d.text.size());
        for (std::size_t k = 0; k < items.size(); ++k) {
            const auto parts = split(items[k], ' ');
            ASSERT_EQ(parts.size(), 4u) << items[k];
            SCOPED_TRACE(items[k]);
            ++texts;
            EXPECT_EQ(parts[0], d.text[k]);
            const char letter = static_cast<char>('a' + k);
            EXPECT_EQ(std::stoi(parts[1]), d.mult[k]);
            const char cctbx = parts[1].back(), spg = parts[2][0], xru = parts[3][0];
            if (cctbx_departs.count({n, letter})) {
                ++departed;
                EXPECT_NE(cctbx, letter);
            } else {
                EXPECT_EQ(cctbx, letter);
            }
            if (spglib_departs.count({n, letter})) {
                ++departed;
                EXPECT_NE(spg, letter);
            } else if (spg != '-') {
                EXPECT_EQ(spg, letter);
                ++spglib_checked;
            }
            if (xru != '-') {
                EXPECT_EQ(xru, letter);
                ++xrayutilities_checked;
            }
        }
    }
    EXPECT_EQ(rows, 273);
    EXPECT_EQ(texts, 1783);
    EXPECT_EQ(departed, 6);
    EXPECT_GT(spglib_checked, 1600);
    EXPECT_GT(xrayutilities_checked, 1700);
}

// Group 224, both origin choices, as the source gives it (cctbx's letters differ; see
// LettersAgreeWithIndependentSources): "1/4,y,-y+1/2" is 24i and "1/4,y,y+1/2" 24j in
// origin choice 1, "1/2,y,y+1/2" 24i and "1/2,y,-y" 24j in origin choice 2, and the slots
// pair by the origin shift: origin-1 text minus 1/4 lies in the origin-2 orbit of the same
// slot (1/4,y,-y+1/2 - 1/4 = 0,y',-y'; 1/4,y,y+1/2 - 1/4 = 0,y',y'+1/2).
TEST(WyckoffTable, Group224LettersIAndJ) {
    EXPECT_EQ(text_of(ks::wyckoff_constant_row(264), 8), "1/4,y,-y+1/2");
    EXPECT_EQ(text_of(ks::wyckoff_constant_row(264), 9), "1/4,y,y+1/2");
    EXPECT_EQ(text_of(ks::wyckoff_constant_row(265), 8), "1/2,y,y+1/2");
    EXPECT_EQ(text_of(ks::wyckoff_constant_row(265), 9), "1/2,y,-y");
    ks::Init_Wyckoff_Table();
    const ks::Space_Group_Data g = built("P N -3 M");  // origin choice 2, row 265
    const char* shifted[2] = {"0,y,-y", "0,y,y+1/2"};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(shifted[k]);
        const auto want = ks::read_coordinate_triple(shifted[k]);
        ASSERT_TRUE(want.has_value());
        for (int slot = 8; slot <= 9; ++slot) {
            const ks::Wyckoff_Orbit& orbit = g.Orbits[static_cast<std::size_t>(slot)];
            EXPECT_EQ(orbit.Positions[0], kestrel::core::fixed(text_of(ks::wyckoff_constant_row(265), slot), 40));
            bool found = false;
            for (int j = 0; j < orbit.Position_Count; ++j) {
                const auto t = ks::read_coordinate_triple(orbit.Positions[static_cast<std::size_t>(j)]);
                ASSERT_TRUE(t.has_value());
                found |= t->Coefficient == want->Coefficient && t->Constant_24 == want->Constant_24;
            }
            EXPECT_EQ(found, slot == 8 + k);
        }
    }
}

// Filling and release through the module state.
TEST(WyckoffTable, FillCopiesTheImageAndReleaseFrees) {
    auto& table = ks::spgr_tables_state().Wyckoff_Table;
    ks::Free_Wyckoff_Table();
    ks::Free_Wyckoff_Table();  // releasing an unallocated table does nothing
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(ks::find_wyckoff_row("P 1"), std::nullopt);  // not allocated: no row
    ks::Init_Wyckoff_Table();
    ASSERT_EQ(table.size(), 273u);
    const auto* storage = table.data();
    table[58].Orbit_Count = 0;  // a reader changed a row
    table[272].Symbol[0] = 'X';
    ks::Init_Wyckoff_Table();
    EXPECT_EQ(table.data(), storage);  // storage kept
    for (int n = 1; n <= 273; ++n) {
        const auto& a = table[static_cast<std::size_t>(n - 1)];
        const auto& b = ks::wyckoff_constant_row(n);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "row " << n;
    }
    ks::Free_Wyckoff_Table();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.capacity(), 0u);
    ks::Init_Wyckoff_Table();
    EXPECT_EQ(table.size(), 273u);
    EXPECT_EQ(key_of(table[58]), "P M M M");
    EXPECT_EQ(table[58].Orbit_Count, 26);
    EXPECT_EQ(text_of(table[58], 25), "x,y,1/2");  // letter z
}

TEST(WyckoffTable, LookUpBySymbol) {
    ks::Init_Wyckoff_Table();
    const struct {
        const char* symbol;
        int row;  // 0: no row
    } cases[] = {
        {"P 1", 1},
        {"P 21/C", 22},
        {"P 21/C              ", 22},  // the builder's 20-character field
        {"P 21/N", 23},
        {"P N N N:1", 60},
        {"P N N N", 61},
        {"P M M M", 59},
        {"P 42/N B C:1", 157},        // 12 characters, all compared
        {"P 42/N B C:1 extra", 157},  // only the first 12 count
        {"P 42/N B C", 158},
        {"R -3 M", 201},
        {"R -3 M:R", 202},
        {"R 3:R", 177},
        {"P 6/M M M", 228},
        {"I A -3 D", 273},
        {"P 2", 3},  // padded, not a prefix of "P 2/M" or "P 2 2 2"
        {"P N -3 M:1", 264},
        {"p 21/c", 0},  // case counts
        {" P 21/C", 0},
        {"P 21/c", 0},
        {"P 1 21/C 1", 0},
        {"P 1 1 21/A", 0},
        {"P B N M", 0},
        {"F 4/M M M", 0},
        {"P M 3 M", 0},
        {"P N", 0},
        {"P 42/N B C:", 0},
        {"", 0},
        {"            ", 0},
        {"\x01\xff\x80 garbage that is longer than any key", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        const auto row = ks::find_wyckoff_row(c.symbol);
        if (c.row == 0) {
            EXPECT_EQ(row, std::nullopt);
        } else {
            ASSERT_TRUE(row.has_value());
            EXPECT_EQ(*row, c.row);
        }
    }
    // Row 177 ("R 3:R") holds one orbit, x,x,x; row 180 ("R -3:R") five, 1a to 3e.
    EXPECT_EQ(ks::wyckoff_constant_row(177).Orbit_Count, 1);
    EXPECT_EQ(text_of(ks::wyckoff_constant_row(177), 0), "x,x,x");
    EXPECT_EQ(key_of(ks::wyckoff_constant_row(180)), "R -3:R");
    EXPECT_EQ(ks::wyckoff_constant_row(180).Orbit_Count, 5);
}

// The look-up of the filled table (through its index) finds for every row's
// symbol, and for every setting's, the row that a scan of the constant rows
// finds; a row changed in place is found or missed as the scan finds it.
TEST(WyckoffTable, IndexedLookUpEqualsTheScanOfEveryRow) {
    // New storage: no row of it has been taken for writing, so the index answers.
    ks::Free_Wyckoff_Table();
    ks::Init_Wyckoff_Table();
    ASSERT_FALSE(std::as_const(ks::spgr_tables_state()).Wyckoff_Table.handed_out_for_writing());
    std::vector<ks::Wyckoff_Table_Row> image;
    for (int row = 1; row <= ks::wyckoff_table_size; ++row) image.push_back(ks::wyckoff_constant_row(row));
    const std::span<const ks::Wyckoff_Table_Row> rows(image);
    std::vector<std::string> symbols;
    for (int row = 1; row <= ks::wyckoff_table_size; ++row) {
        const std::string key = key_of(ks::wyckoff_constant_row(row));
        symbols.insert(symbols.end(), {key, key + "        ", key.substr(0, key.size() - 1), " " + key});
    }
    for (const ks::Spgr_Table_Row& r : ks::spgr_rows) symbols.emplace_back(r.hm_symbol());
    for (const std::string& s : symbols) EXPECT_EQ(ks::find_wyckoff_row(s), ks::find_wyckoff_row(rows, s)) << '"' << s << '"';

    auto& table = ks::spgr_tables_state().Wyckoff_Table;
    table[21].Symbol[0] = 'X';  // row 22, "P 21/C"
    EXPECT_EQ(ks::find_wyckoff_row("P 21/C"), ks::find_wyckoff_row(std::span<const ks::Wyckoff_Table_Row>(table), "P 21/C"));
    EXPECT_EQ(ks::find_wyckoff_row("P 21/C"), std::nullopt);
    // A row before the image's answer given that key, and a row given a key
    // that no constant row has, are found where the scan finds them.
    const auto put_key = [&table](std::size_t element, std::string_view key) {
        std::memset(table[element].Symbol, ' ', sizeof table[element].Symbol);
        std::memcpy(table[element].Symbol, key.data(), key.size());
    };
    put_key(4, "P 21/N");  // row 5, "C 2"; the constant "P 21/N" is row 23
    put_key(6, "Q 9");     // row 7, "I 2"
    EXPECT_EQ(ks::find_wyckoff_row("P 21/N"), 5);
    EXPECT_EQ(ks::find_wyckoff_row("Q 9"), 7);
    EXPECT_EQ(ks::find_wyckoff_row("C 2"), std::nullopt);
    ks::Init_Wyckoff_Table();
    EXPECT_EQ(ks::find_wyckoff_row("P 21/C"), 22);
    EXPECT_EQ(ks::find_wyckoff_row("P 21/N"), 23);
    EXPECT_EQ(ks::find_wyckoff_row("Q 9"), std::nullopt);
    // A row taken for writing before a refill and written after it is still
    // found where the scan finds it (the refill keeps the storage).
    ks::Wyckoff_Table_Row& row_5 = table[4];
    ks::Init_Wyckoff_Table();
    std::memset(row_5.Symbol, ' ', sizeof row_5.Symbol);
    std::memcpy(row_5.Symbol, "P 21/N", 6);
    EXPECT_EQ(ks::find_wyckoff_row("P 21/N"), 5);
    ks::Init_Wyckoff_Table();
}

TEST(WyckoffTable, ReadAndWriteTriples) {
    const struct {
        const char* in;
        const char* out;  // nullptr: does not read
    } cases[] = {
        {"x,-x+1/2,1/4", "x,-x+1/2,1/4"},
        {" x , y , z ", "x,y,z"},
        {"1/2+x,-y,z-1/4", "x+1/2,-y,z+3/4"},      // constant last, reduced into [0, 1)
        {"-2x+y,-x-y,z", "-2x+y,-x-y,z"},
        {"y,-x+y,3z", "y,-x+y,3z"},
        {"x+y+z-15/8,-x-y+z+5/8,x-y-z+5/8", "x+y+z+1/8,-x-y+z+5/8,x-y-z+5/8"},
        {"X,Y,Z", "x,y,z"},
        {"x-x,1,0", "0,0,0"},
        {"1/3,2/3,5/6", "1/3,2/3,5/6"},
        {"x,y", nullptr},
        {"x,y,z,x", nullptr},
        {",y,z", nullptr},
        {"x,y,", nullptr},
        {"x+,y,z", nullptr},
        {"xy,0,0", nullptr},  // a second term needs a sign
        {"1/0,0,0", nullptr},
        {"1/5,0,0", nullptr},  // not a multiple of 1/24
        {"0.5,0,0", nullptr},
        {"w,0,0", nullptr},
        {"99999999999x,0,0", nullptr},
        {"1001x,0,0", nullptr},
        {"", nullptr},
        {"\xff\x00\x01", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const auto t = ks::read_coordinate_triple(c.in);
        if (c.out == nullptr) {
            EXPECT_FALSE(t.has_value());
        } else {
            ASSERT_TRUE(t.has_value());
            EXPECT_EQ(ks::write_coordinate_triple(*t), c.out);
        }
    }
    const std::string long_text(100000, 'x');
    EXPECT_FALSE(ks::read_coordinate_triple(long_text).has_value());
}

// The orbits of the builder worked by hand.
TEST(WyckoffTable, BuiltOrbitsWorkedByHand) {
    ks::Init_Wyckoff_Table();
    // P -1: the eight inversion centres, each its own image: one position, multiplicity 1.
    const ks::Space_Group_Data p1bar = built("P -1");
    ASSERT_EQ(p1bar.Orbit_Count, 8);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(p1bar.Orbits[static_cast<std::size_t>(k)].Position_Count, 1);
        EXPECT_EQ(p1bar.Orbits[static_cast<std::size_t>(k)].Multiplicity, 1);
    }
    // C 2/m (x,y,z; -x,y,-z; -x,-y,-z; x,-y,z, and the same + (1/2,1/2,0)): 1/4,1/4,0
    // goes to 3/4,1/4,0 (kept), 3/4,3/4,0 and 1/4,3/4,0 (the first two + (1/2,1/2,0),
    // dropped): two positions, multiplicity 4.
    const ks::Space_Group_Data c2m = built("C 2/M");
    int e = -1;
    for (int k = 0; k < c2m.Orbit_Count; ++k)
        if (c2m.Orbits[static_cast<std::size_t>(k)].Positions[0] == kestrel::core::fixed("1/4,1/4,0", 40)) e = k;
    ASSERT_GE(e, 0);
    const ks::Wyckoff_Orbit& orbit = c2m.Orbits[static_cast<std::size_t>(e)];
    ASSERT_EQ(orbit.Position_Count, 2);
    EXPECT_EQ(orbit.Positions[1], kestrel::core::fixed("3/4,1/4,0", 40));
    EXPECT_EQ(orbit.Multiplicity, 4);
    // A symbol the table does not hold: no orbits.
    ks::Space_Group_Data fixed;
    const std::vector<std::string> ops = {"x,y,z", "-x,-y,-z"};
    ks::Set_SpaceGroup("P -1", fixed, ops, 2, "FIX");
    EXPECT_EQ(fixed.Orbit_Count, 0);
}

// Arbitrary texts neither crash the reader nor the look-up; whatever reads
// is written back in a form that reads to the same triple.
TEST(WyckoffTable, SurvivesArbitraryTexts) {
    ks::Init_Wyckoff_Table();
    const char alphabet[] = "xyzXYZ+-/,0123456789 9\xff\x80";
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int trial = 0; trial < 20000; ++trial) {
        std::string s(next() % 40, ' ');
        for (auto& c : s) c = alphabet[next() % (sizeof alphabet - 1)];
        SCOPED_TRACE(s);
        const auto t = ks::read_coordinate_triple(s);
        if (t) {
            const auto back = ks::read_coordinate_triple(ks::write_coordinate_triple(*t));
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(back->Coefficient, t->Coefficient);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(((back->Constant_24[i] - t->Constant_24[i]) % 24 + 24) % 24, 0);
        }
        (void)ks::find_wyckoff_row(s);
    }
}
