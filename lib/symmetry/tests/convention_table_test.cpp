// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/convention_table.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"
#include "kestrel/symmetry/wyckoff_table.hpp"  // for read_coordinate_triple

#include "group_oracle.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace ks = kestrel::symmetry;
namespace ko = kestrel::symmetry::oracle;

namespace {

// Checks the static convention_rows, the lookup by code, and the run-time copy held in the shared
// tables state. Labels and texts are first compared as fixed-width characters. The texts are then
// parsed into coordinate triples, whose integer matrices are tested against the operators of the
// oracle file through mul, adjugate and det. Rows are indexed from zero, so group n is at index n
// - 1. The last test releases and refills the shared table and leaves it filled.
const char* const codes[4] = {"ML", "KO", "BC", "ZA"};
// The groups with a rhombohedral lattice. Their KO and ZA texts may hold coefficients such as the
// 2 in "-2x+y" or the 3 in "3z" of row 146.
const std::set<int> rhombohedral = {146, 148, 155, 160, 161, 166, 167};

std::string trimmed(std::string_view s) {
    std::string t(s);
    // For an all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // string is erased.
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
}

const std::vector<ko::OracleRow>& standard_groups() {
    // Loaded once, on the first call; later calls share the same vector, so the returned reference
    // stays valid.
    static const std::vector<ko::OracleRow> rows = [] {
        std::string error;
        auto r = ko::load_oracle_file(std::string(KESTREL_SYMMETRY_TEST_DATA) + "/standard_groups.txt",
                                      &error);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda must
        // return the rows. The caller's size check stops the test if loading failed.
        EXPECT_EQ(error, "");
        return r;
    }();
    return rows;
}

using Mat = std::array<std::array<std::int64_t, 3>, 3>;

// Keeps only the coefficients and drops the shift: an origin shift does not alter the rotation
// part of a transformed operator, nor the image of a centring vector.
Mat linear_part(const ks::Coordinate_Triple& t) {
    Mat m{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) m[i][j] = t.Coefficient[i][j];
    return m;
}

Mat mul(const Mat& a, const Mat& b) {
    Mat c{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
    return c;
}

std::int64_t det(const Mat& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// det(m) * m^-1.
Mat adjugate(const Mat& m) {
    Mat a{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            // Rows are chosen from j and columns from i, which gives the transpose. Taking the
            // indices cyclically also supplies the cofactor sign: for i = 0, j = 1 the entry is
            // m[2][1] * m[0][2] - m[2][2] * m[0][1], already negated.
            const std::size_t r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            a[i][j] = m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
        }
    }
    return a;
}

}  // namespace

// Labels: letter, serial number within the point group and subscript; the point groups'
// first numbers are those of International Tables (1, 2, 3, 6, 10, 16, 25, 47, 75, ...).
TEST(ConventionTable, LabelsFollowThePointGroups) {
    const struct {
        int first;
        const char* letter;
        const char* suffix;
    } point_groups[] = {
        {1, "C", "_1"},    {2, "C", "_i"},    {3, "C", "_2"},    {6, "C", "_s"},
        {10, "C", "_2h"},  {16, "D", "_2"},   {25, "C", "_2v"},  {47, "D", "_2h"},
        {75, "C", "_4"},   {81, "S", "_4"},   {83, "C", "_4h"},  {89, "D", "_4"},
        {99, "C", "_4v"},  {111, "D", "_2d"}, {123, "D", "_4h"}, {143, "C", "_3"},
        {147, "C", "_3i"}, {149, "D", "_3"},  {156, "C", "_3v"}, {162, "D", "_3d"},
        {168, "C", "_6"},  {174, "C", "_3h"}, {175, "C", "_6h"}, {177, "D", "_6"},
        {183, "C", "_6v"}, {187, "D", "_3h"}, {191, "D", "_6h"}, {195, "T", ""},
        {200, "T", "_h"},  {207, "O", ""},    {215, "T", "_d"},  {221, "O", "_h"},
        {231, "", ""},
    };
    // The last entry, 231, only closes the block of O_h and has no label of its own, so the loop
    // stops one short of it.
    for (std::size_t p = 0; p + 1 < std::size(point_groups); ++p) {
        for (int g = point_groups[p].first; g < point_groups[p + 1].first; ++g) {
            // Group 34 lies in the block starting at 25, so its serial number is 34 - 25 + 1 = 10
            // and the label is "C10_2v".
            const std::string want = std::string(point_groups[p].letter) +
                                     std::to_string(g - point_groups[p].first + 1) +
                                     point_groups[p].suffix;
            // The label is read by its explicit width of six, and the expected text is
            // blank-padded to match, as in "C1_1  ".
            EXPECT_EQ(std::string(ks::convention_rows[g - 1].Label, 6), kestrel::core::fixed(want, 6))
                << "group " << g;
        }
    }
}

TEST(ConventionTable, LabelExamples) {
    const struct {
        int group;
        const char* label;
    } cases[] = {{1, "C1_1  "},  {2, "C1_i  "},  {5, "C3_2  "}, {34, "C10_2v"}, {74, "D28_2h"},
                 {82, "S2_4  "}, {199, "T5    "}, {230, "O10_h "}, {15, "C6_2h "}};
    for (const auto& c : cases)
        EXPECT_EQ(std::string(ks::convention_rows[c.group - 1].Label, 6), c.label) << c.group;
}

// Placement and form of every text: an ML text from the first character; a KO, BC or ZA
// text behind one blank unless it starts with a minus sign, the KO texts of rows 38 to 41
// and 57 behind a blank before their minus; blank-padded; coefficients other than 1 only in
// the KO and ZA texts of the rhombohedral groups; 68 rows hold "x,y,z" four times.
TEST(ConventionTable, PlacementAndFormOfEveryText) {
    const std::set<int> ko_blank_minus = {38, 39, 40, 41, 57};
    // Rows whose ML text takes all 17 characters, such as "x-7/8,y-7/8,z-7/8". The comparison
    // below works both ways: a full text in another row fails too.
    const std::set<int> full_ml = {48, 70, 86, 126, 133, 134, 137, 138, 201, 203, 222, 224};
    int identity_rows = 0;
    for (int n = 1; n <= ks::convention_table_size; ++n) {
        const auto& row = ks::convention_rows[n - 1];
        bool identity = true;
        for (const char* code : codes) {
            const std::string_view f = ks::convention_transform(row, code);
            SCOPED_TRACE("row " + std::to_string(n) + " " + code + " \"" + std::string(f) + "\"");
            ASSERT_FALSE(f.empty());
            const std::string text = trimmed(f);
            const bool lead = text.size() > 0 && text[0] == ' ';
            const std::string body = lead ? text.substr(1) : text;
            ASSERT_FALSE(body.empty());
            // Only one leading blank was removed, so a second one shows up here.
            EXPECT_NE(body[0], ' ');
            EXPECT_EQ(body.find(' '), std::string::npos);
            if (std::string(code) == "ML") {
                EXPECT_FALSE(lead);
                EXPECT_EQ(body.size() == 17, full_ml.count(n) == 1);
            } else if (std::string(code) == "KO" && ko_blank_minus.count(n)) {
                EXPECT_TRUE(lead);
                EXPECT_EQ(body[0], '-');
            } else {
                // For example " x+z,-x+y+z,-y+z" needs its blank, while "-2x+y,-x-y,z" must start
                // at once with the minus.
                EXPECT_EQ(lead, body[0] != '-');
            }
            if (std::string(code) == "BC") EXPECT_EQ(text.size() == 32, n == 70);
            const auto t = ks::read_coordinate_triple(body);
            ASSERT_TRUE(t.has_value());
            for (const auto& r : t->Coefficient)
                for (const int c : r)
                    if (c != 0 && c != 1 && c != -1)
                        EXPECT_TRUE(rhombohedral.count(n) &&
                                    (std::string(code) == "KO" || std::string(code) == "ZA"));
            // Stays true only if all four codes give "x,y,z"; one differing text takes the row out
            // of the count.
            identity = identity && body == "x,y,z";
        }
        identity_rows += identity ? 1 : 0;
    }
    EXPECT_EQ(identity_rows, 68);
    // An unknown code gives an empty text, and codes are case-sensitive, so "ml" is unknown as
    // well.
    EXPECT_EQ(ks::convention_transform(ks::convention_rows[0], "IT"), "");
    EXPECT_EQ(ks::convention_transform(ks::convention_rows[0], "ml"), "");
}

// Row 146 ("R 3") and row 70 as stated in full.
TEST(ConventionTable, TellingRows) {
    EXPECT_TRUE(ks::convention_row_is(ks::convention_rows[145], "C4_3", "y,-x+y,z", "-2x+y,-x-y,z",
                                      " x+z,-x+y+z,-y+z", " y,-x+y,3z"));
    EXPECT_EQ(std::string(ks::convention_rows[69].BC_Transform, 32),
              " x+y+z-15/8,-x-y+z+5/8,x-y-z+5/8");
    EXPECT_EQ(std::string(ks::convention_rows[69].ML_Transform, 17), "x-7/8,y-7/8,z-7/8");
    EXPECT_EQ(std::string(ks::convention_rows[37].KO_Transform, 18), " -z,y,x           ");
}

// A W A^-1 has an integral rotation part for every operator W of every standard group
// (standard_groups.txt) and every tabulation: M R adj(M) is divisible by det(M).
// The BC texts send every centring vector to a lattice vector (M t integral).
TEST(ConventionTable, TransformsKeepTheGroupsIntegral) {
    const auto& groups = standard_groups();
    // Must stop the test on failure, since the loop indexes groups up to 229.
    ASSERT_EQ(groups.size(), 230u);
    int centred = 0;
    for (int n = 1; n <= 230; ++n) {
        const auto& g = groups[static_cast<std::size_t>(n - 1)];
        ASSERT_EQ(g.row, n);
        for (const char* code : codes) {
            SCOPED_TRACE("group " + std::to_string(n) + " " + code);
            const auto t = ks::read_coordinate_triple(ks::convention_transform(ks::convention_rows[n - 1], code));
            ASSERT_TRUE(t.has_value());
            const Mat m = linear_part(*t);
            const std::int64_t d = det(m);
            // A zero determinant would make the remainder below undefined.
            ASSERT_NE(d, 0);
            const Mat adj = adjugate(m);
            for (const auto& op : g.ops) {
                Mat r{};
                for (std::size_t i = 0; i < 3; ++i)
                    for (std::size_t j = 0; j < 3; ++j) r[i][j] = op.r[3 * i + j];
                // As adj(M) = det(M) M^-1, this product is det(M) times the transformed rotation.
                // Testing divisibility by d keeps the check in exact integers, and the sign of d
                // does not matter.
                const Mat c = mul(mul(m, r), adj);
                for (const auto& row : c)
                    for (const auto v : row) EXPECT_EQ(v % d, 0) << ko::format_triplet(op);
            }
        }
        // Centring vectors: BC maps them to lattice vectors.
        const auto bc = ks::read_coordinate_triple(ks::convention_transform(ks::convention_rows[n - 1], "BC"));
        // Dereferenced without a check because the loop over codes has already asserted that the
        // BC text of this group parses.
        const Mat m = linear_part(*bc);
        bool has_centring = false;
        for (const auto& op : g.ops) {
            if (!op.is_pure_translation()) continue;
            has_centring = true;
            for (std::size_t i = 0; i < 3; ++i) {
                std::int64_t v = 0;
                for (std::size_t j = 0; j < 3; ++j) v += m[i][j] * op.t[j];
                // Translations are counted in 24ths of a cell edge, so a multiple of 24 is a whole
                // lattice step.
                EXPECT_EQ(v % 24, 0) << "group " << n << " centring " << ko::format_triplet(op);
            }
        }
        // Counts groups, not vectors: a group with several centring vectors adds one.
        centred += has_centring ? 1 : 0;
    }
    EXPECT_EQ(centred, 81);
    // Group 5 (C 2), BC "z,-x+y,-x-y": the centring (1/2,1/2,0) goes to (0, 0, -1).
    const auto bc5 = ks::read_coordinate_triple(ks::convention_transform(ks::convention_rows[4], "BC"));
    ASSERT_TRUE(bc5.has_value());
    // One half is 12 / 24. The three rows then give z = 0, -x+y = -12 + 12 = 0 and -x-y = -12 - 12
    // = -24, which is one full step back along the third axis.
    const int c[3] = {12, 12, 0};
    int image[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) image[i] += bc5->Coefficient[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] * c[j];
    EXPECT_EQ(image[0], 0);
    EXPECT_EQ(image[1], 0);
    EXPECT_EQ(image[2], -24);
}

TEST(ConventionTable, FillCopiesTheImageAndReleaseFrees) {
    auto& table = ks::spgr_tables_state().Convention_Table;
    ks::Free_Convention_Table();
    ks::Free_Convention_Table();  // nothing to release
    EXPECT_TRUE(table.empty());
    ks::Init_Convention_Table();
    ASSERT_EQ(table.size(), 230u);
    const auto* storage = table.data();
    // Spoils one character so that the next fill must really overwrite the contents; skipping a
    // table that is already filled would leave the '?' and fail the comparison.
    table[69].BC_Transform[1] = '?';
    ks::Init_Convention_Table();
    // An unchanged address shows that refilling reuses the storage instead of allocating again.
    EXPECT_EQ(table.data(), storage);
    // The size asserted above keeps this whole-image comparison within the table's storage.
    EXPECT_EQ(std::memcmp(table.data(), ks::convention_rows, sizeof ks::convention_rows), 0);
    ks::Free_Convention_Table();
    EXPECT_TRUE(table.empty());
    // Being empty is not enough, since clearing a vector keeps its buffer; zero capacity shows
    // that the memory was given back.
    EXPECT_EQ(table.capacity(), 0u);
    ks::Init_Convention_Table();
    EXPECT_EQ(std::memcmp(table.data(), ks::convention_rows, sizeof ks::convention_rows), 0);
}
