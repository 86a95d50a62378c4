// SPDX-License-Identifier: GPL-3.0-or-later
// The twin-law report: its layouts (a golden report written from them), the
// final domain matrices against a numpy/scipy reference, hand-derived cases,
// and the laws the report refuses because they give no matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/cell.hpp"
#include "listing_head.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::mergix;
using core::Mat3;
using core::Vec3;

// MERGIX_TEST_DATA has to be a string literal supplied by the build. The golden report and the
// numpy reference are both opened from this folder.
const std::string data_dir = std::string(MERGIX_TEST_DATA) + "/head/";

// The outer list gives the rows and the inner lists the columns, so the k-th value of row i lands
// in m(i, k). The sizes are not checked: callers pass three rows of three values.
Mat3<float> rows(std::initializer_list<std::initializer_list<float>> r) {
    Mat3<float> m;
    int i = 0;
    for (const auto& row : r) {
        int j = 0;
        for (float x : row) m(i, j++) = x;
        ++i;
    }
    return m;
}

// Builds a law as if its block had been read to the end. Domain n sits at index n - 1, and
// block_read must be true because the report writes nothing without it. The default name starts
// with a blank, as names do when they come from a TWIN_nam line. The list must not be longer than
// the room in domain_matrices.
Twin_Law make_law(int type, std::vector<Mat3<float>> matrices, std::string name = " test law") {
    Twin_Law t;
    t.name = std::move(name);
    t.type = type;
    t.domain_count = static_cast<int>(matrices.size());
    for (std::size_t n = 0; n < matrices.size(); ++n) t.domain_matrices[n] = matrices[n];
    t.block_read = true;
    return t;
}

crystal::Crystal_Cell make_cell(float a, float b, float c, float al, float be, float ga) {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({a, b, c}, {al, be, ga}, cell);
    return cell;
}

// Compares whole lines, so leading and trailing blanks in the expected text count.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The wanted values are double so that the reference is not rounded before the comparison. A
// tolerance of 0 asks for exact equality. The element numbers in the message count from 1, as in
// the formulas.
void expect_matrix_near(const Mat3<float>& got, const Mat3<double>& want, double tol,
                        const std::string& what) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(got(i, j), want(i, j), tol)
                << what << " element (" << i + 1 << "," << j + 1 << ")";
}

// The report sets the 3-D tolerance; every test leaves the default behind.
class TwinReport : public ::testing::Test {
  protected:
    // gtest runs TearDown even when an ASSERT has left the test body early, so the changed
    // tolerance cannot reach the next test.
    void TearDown() override { core::Reset_Math3d_Epsilon(); }
    std::vector<std::string> out;
    std::ostringstream console;
};

TEST_F(TwinReport, MatchesTheGoldenReportOfATypeTwoLawWithUbAndTransformation) {
    // Each domain doubles another axis. The final matrices refer to domain 1: D(2) = P(2) P(1)^-1
    // = diag(1, 2, 1) diag(1/2, 1, 1) = diag(1/2, 2, 1), the value expected further down.
    Twin_Law t =
        make_law(2,
                 {rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}), rows({{1, 0, 0}, {0, 2, 0}, {0, 0, 1}}),
                  rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 2}})},
                 " Orientational domains of a doubled cell");
    t.ub = rows({{0.2f, 0.1f, 0}, {0, 0.25f, 0}, {0, 0, 0.125f}});
    t.ub_given = true;
    t.transformation = rows({{1, 1, 0}, {0, 1, 0}, {0, 0, 1}});
    t.transformation_given = true;
    ASSERT_TRUE(Report_Twin_Law(t, nullptr, out, console));

    std::ifstream in(data_dir + "twin_report_type2.golden");
    ASSERT_TRUE(in) << "twin_report_type2.golden";
    std::vector<std::string> golden;
    std::string line;
    // Lines starting with "#" are dropped only while no golden line has been kept. After the first
    // kept line, even an empty one, such a line counts as report text.
    while (std::getline(in, line))
        if (!(golden.empty() && line.rfind("#", 0) == 0)) golden.push_back(line);
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(out.size(), golden.size());
    for (std::size_t i = 0; i < golden.size(); ++i)
        EXPECT_EQ(out[i], golden[i]) << "line " << i + 1;
    EXPECT_EQ(console.str(), "");
    // The state the merge stage reads: D(n) in place of P(n), UB times T.
    expect_matrix_near(t.domain_matrices[1],
                       Mat3<double>::from_rows({{0.5, 0, 0}, {0, 2, 0}, {0, 0, 1}}), 1e-7, "D(2)");
    // The order of the product matters here. UB T has 0.2 * 1 + 0.1 * 1 = 0.3 in its first row,
    // while T UB would give 0.1 + 0.25 = 0.35.
    expect_matrix_near(t.ub, Mat3<double>::from_rows({{0.2, 0.3, 0}, {0, 0.25, 0}, {0, 0, 0.125}}),
                       1e-7, "UB T");
    // The report leaves its tolerance set when it returns; the fixture puts the default back.
    EXPECT_FLOAT_EQ(core::Math3d_Epsilon(), 0.001f);
}

// Each explanation line starts with nine blanks and is padded to the width
// of its type (type 3's last line one wider; type 4 ends with ten blanks).
TEST_F(TwinReport, PadsTheTypeExplanationsToTheirWidths) {
    // width holds for every explanation line but the last, which has last_width. first is the text
    // of the first line without its nine blanks and its padding.
    struct Case {
        int type;
        std::size_t lines, width, last_width;
        const char* first;
    };
    const Case cases[] = {
        {1, 6, 70, 70, "The domains contributing to an observation have indices"},
        {2, 5, 71, 71, "The input indices are given w.r.t. the super-lattice. It is"},
        {3, 5, 75, 76, "The input indices correspond to the first domain. The orientation"},
        {4, 9, 81, 10, "The input indices correspond to the first domain. The orientation"},
    };
    // Only type 3 needs the cell, but passing it for every type lets one loop serve all four.
    const auto cell = make_cell(4, 4, 6, 90, 90, 90);
    for (const Case& c : cases) {
        out.clear();
        Twin_Law t = make_law(c.type, {Mat3<float>::identity()});
        Report_Twin_Law(t, &cell, out, console);
        const std::string type_line =
            " => Type of the twin-law:  TWIN_typ=" + std::to_string(c.type) + " ";
        auto it = std::find(out.begin(), out.end(), type_line);
        ASSERT_NE(it, out.end()) << "type " << c.type;
        std::vector<std::string> text(it + 1, it + 1 + static_cast<long>(c.lines));
        // The epsilon line must follow directly after the explanation, which fixes the number of
        // explanation lines as well as their text.
        ASSERT_EQ(*(it + 1 + static_cast<long>(c.lines)),
                  " => Epsilon for real/integer comparisons set to:  0.001")
            << "type " << c.type;
        // For type 1 the text has 55 characters, so 70 - 9 - 55 = 6 blanks follow it.
        EXPECT_EQ(
            text[0],
            (std::string(9, ' ') + c.first).append(c.width - 9 - std::string(c.first).size(), ' '));
        for (std::size_t i = 0; i < text.size(); ++i) {
            EXPECT_EQ(text[i].size(), i + 1 == text.size() ? c.last_width : c.width)
                << "type " << c.type << " line " << i;
            EXPECT_EQ(text[i].substr(0, 9), std::string(9, ' '));
        }
    }
}

// Type 1 keeps P(n); a singular P(2) has the all-zero inverse.
TEST_F(TwinReport, TypeOneKeepsTheMatricesAndGivesASingularOneAZeroInverse) {
    // P(1) is a quarter turn and P(2) has a zero third row, hence no inverse. Type 1 does not
    // refer the domains to the first one, so the singular matrix does not make the report fail.
    Twin_Law t = make_law(
        1, {rows({{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}), rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 0}})});
    ASSERT_TRUE(Report_Twin_Law(t, nullptr, out, console));
    // (0 1 0 / -1 0 0 / 0 0 1)^-1 is its transpose (a rotation).
    expect_matrix_near(t.inverse_matrices[0],
                       Mat3<double>::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}), 0,
                       "inverse of D(1)");
    // Tolerance 0, because type 1 must hand P(2) on unchanged.
    expect_matrix_near(t.domain_matrices[1],
                       Mat3<double>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}), 0, "D(2)");
    expect_matrix_near(t.inverse_matrices[1], Mat3<double>{}, 0, "inverse of D(2)");
    // A row of the direct matrix and the same row of its inverse share one report line: here the
    // first row of P(2) beside a row of zeros.
    EXPECT_TRUE(contains(
        out, "            1.00000   0.00000   0.00000        0.00000   0.00000   0.00000"));
}

// Type 3 in a tetragonal cell (a = b = 4, c = 6): domain 1 has a, b, c along
// x, y, z, domain 2 has b along x and a along y. With A(n) the axis rows
// scaled to the lengths, D(2) = A(2) A(1)^-1 = (0 4 0 / 4 0 0 / 0 0 6)
// diag(1/4, 1/4, 1/6) = (0 1 0 / 1 0 0 / 0 0 1): h and k exchanged.
TEST_F(TwinReport, TypeThreeWithPermutedTetragonalAxesExchangesHAndK) {
    const auto cell = make_cell(4, 4, 6, 90, 90, 90);
    Twin_Law t = make_law(
        3, {rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), rows({{0, 1, 0}, {1, 0, 0}, {0, 0, 1}})});
    ASSERT_TRUE(Report_Twin_Law(t, &cell, out, console));
    // Exchanging h and k takes (1, 2, 3) to (2, 1, 3).
    const Vec3<float> h2 = core::matrix_vector(t.domain_matrices[1], Vec3<float>{1, 2, 3});
    EXPECT_NEAR(h2[0], 2, 1e-6);
    EXPECT_NEAR(h2[1], 1, 1e-6);
    EXPECT_NEAR(h2[2], 3, 1e-6);
    // Domain 1 is its own reference: A(1) A(1)^-1 is the identity.
    expect_matrix_near(t.domain_matrices[0], Mat3<double>::identity(), 1e-6, "D(1)");
}

// Type 4: the rotation matrices stand as read and there are no final
// matrices. Axis 0 0 1 (or 0 0 2, the same direction), 90 degrees:
// R = c I + (1 - c) n n^T + s [n]x with c = 0, s = 1, n = z gives rows
// (0 -1 0), (1 0 0), (0 0 1); the report shows the axis as read.
TEST_F(TwinReport, TypeFourReportsTheRotationsAsRead) {
    for (const Vec3<float> axis : {Vec3<float>{0, 0, 1}, Vec3<float>{0, 0, 2}}) {
        out.clear();
        // The two zero matrices only set the domain count to 2. Domain 1 has no rotation of its
        // own, so the axis, angle and matrix below go to index 1, which is domain 2.
        Twin_Law t = make_law(4, {Mat3<float>{}, Mat3<float>{}});
        t.rotation_axes[1] = axis;
        t.rotation_angles[1] = 90;
        // The rotation is filled in before the call, as it would be after reading a TWIN_rot line.
        // The check after the report then shows that the report left it alone.
        t.rotation_matrices[1] = crystal::Rotation_Matrix_Axis(axis, 90);
        ASSERT_TRUE(Report_Twin_Law(t, nullptr, out, console));
        expect_matrix_near(t.rotation_matrices[1],
                           Mat3<double>::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}), 1e-6,
                           "R(2)");
        // The report must print the length 2 of the second axis, although the rotation matrix is
        // the same for both axes.
        std::string axis_line =
            axis[2] == 2 ? "            [uvw]=[   0.00000   0.00000   2.00000]   ang=  90.00000"
                         : "            [uvw]=[   0.00000   0.00000   1.00000]   ang=  90.00000";
        const std::vector<std::string> block = {
            "",
            " => Input axis and angle for domain Number:   2",
            axis_line,
            "    Rotation matrix: ",
            "                      0.00000  -1.00000   0.00000",
            "                      1.00000   0.00000   0.00000",
            "                      0.00000   0.00000   1.00000",
        };
        // std::search finds the block only as consecutive lines in this order, so an extra or
        // missing line within it fails the test.
        auto it = std::search(out.begin(), out.end(), block.begin(), block.end());
        EXPECT_NE(it, out.end()) << "axis " << axis[2];
        EXPECT_FALSE(contains(out, " => Final direct and inverse matrices acting on (hkl): "));
        EXPECT_EQ(t.domain_matrices[1], Mat3<float>{});  // untouched: no final matrices
        EXPECT_TRUE(contains(out, " => Number of matrices describing the twin-law:   2"));
    }
}

// Without TWIN_ubm the transformation is printed nowhere and not applied.
TEST_F(TwinReport, TransformationWithoutUbIsNeitherPrintedNorApplied) {
    Twin_Law t = make_law(1, {Mat3<float>::identity()});
    // An exchange of two axes would be visible if it were applied. The UB matrix stays zero
    // because no UB is given.
    t.transformation = rows({{0, 1, 0}, {1, 0, 0}, {0, 0, 1}});
    t.transformation_given = true;
    ASSERT_TRUE(Report_Twin_Law(t, nullptr, out, console));
    // Searches within each line, so the word is caught under any heading or indentation.
    for (const auto& line : out) EXPECT_EQ(line.find("Transformation"), std::string::npos) << line;
    EXPECT_FALSE(contains(out, " => Input UB-Matrix:   "));
    EXPECT_EQ(t.ub, Mat3<float>{});
}

// The law itself is valid. Only block_read = false makes the report return false and leave the
// output empty.
TEST_F(TwinReport, WritesNothingWhenTheBlockWasNotRead) {
    Twin_Law t = make_law(1, {Mat3<float>::identity()});
    t.block_read = false;
    EXPECT_FALSE(Report_Twin_Law(t, nullptr, out, console));
    EXPECT_TRUE(out.empty());
}

// Laws that give no final matrices are refused: the reason on the console in
// the message form and in the report in place of the final matrices. (Their
// zero matrices would let every domain contribute with indices 0 0 0.)
TEST_F(TwinReport, RefusesLawsThatGiveNoFinalMatrices) {
    const auto cell = make_cell(4, 4, 6, 90, 90, 90);
    // p holds the input matrices. with_cell decides whether the report gets the cell or a null
    // pointer. reason is the bare report line, without the prefix that the console adds.
    struct Case {
        const char* name;
        int type;
        std::vector<Mat3<float>> p;
        bool with_cell;
        std::string reason;
    };
    const Mat3<float> id = Mat3<float>::identity();
    // One case for each way to miss the final matrices. Without a cell the axes have no lengths,
    // and a zero row gives an axis no direction. In the third case row c = a + b, so the three
    // axes span only a plane. Type 2 needs P(1)^-1, so a singular first matrix stops it, whereas
    // type 1 accepts singular matrices.
    const Case cases[] = {
        {"type 3 without a cell",
         3,
         {id, id},
         false,
         " => Error: fow TWIN_typ=3, cell must be given!"},
        {"type 3 with a zero row",
         3,
         {id, rows({{1, 0, 0}, {0, 0, 0}, {0, 0, 1}})},
         true,
         " => Error: for TWIN_typ=3, axis b of domain 2 has a direction of zero length!"},
        {"type 3 with axes in one plane",
         3,
         {id, rows({{1, 0, 0}, {0, 1, 0}, {1, 1, 0}})},
         true,
         " => Error: for TWIN_typ=3, the axis directions of domain 2 lie in one plane!"},
        {"type 2 with a singular first matrix",
         2,
         {rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}), id},
         false,
         " => Error: for TWIN_typ=2, the matrix of domain 1 is singular!"},
    };
    for (const Case& c : cases) {
        out.clear();
        // Empties the text of the stream that all cases share; otherwise the exact comparison
        // below would also see the messages of earlier cases.
        console.str("");
        Twin_Law t = make_law(c.type, c.p);
        EXPECT_FALSE(Report_Twin_Law(t, c.with_cell ? &cell : nullptr, out, console)) << c.name;
        EXPECT_EQ(console.str(), " => Message Error: " + c.reason + "\n") << c.name;
        // Guards the index out.size() - 2, which would wrap round for a shorter report.
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(out[out.size() - 2], c.reason) << c.name;
        EXPECT_EQ(
            out.back(),
            " => The twin law cannot be applied: no twin records can be written from it.")
            << c.name;
        EXPECT_FALSE(contains(out, " => Final direct and inverse matrices acting on (hkl): "))
            << c.name;
        // The report up to the final matrices is written as for any law.
        EXPECT_TRUE(contains(out, " => Input matrix for domain Number:   2")) << c.name;
    }
}

// ---- The numpy/scipy reference (tools/apps/mergix_twin_matrices.py) --------

Mat3<double> read_matrix(std::istringstream& in) {
    // Takes the next nine numbers of the line, row by row, and leaves the stream behind them, so
    // that repeated calls read matrices standing one after the other.
    Mat3<double> m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) in >> m(i, j);
    return m;
}

// The reference is kept in double, while the law works in float, so the inputs are rounded here
// before they enter the report.
Mat3<float> to_float(const Mat3<double>& m) {
    Mat3<float> f;
    for (std::size_t k = 0; k < 9; ++k) f.e[k] = static_cast<float>(m.e[k]);
    return f;
}

// p are the input matrices, d the expected final ones and inv their inverses, each with domain n
// at index n - 1. cell has meaning only when cell_given is true.
struct Reference_Law {
    std::string name;
    int type = 0;
    bool cell_given = false;
    std::array<float, 6> cell{};
    std::vector<Mat3<double>> p, d, inv;
};

// product is the expected UB after the transformation and inverse the inverse of that product. t
// is filled only when t_given is true.
struct Reference {
    std::vector<Reference_Law> laws;
    struct Ub {
        std::string name;
        bool t_given;
        Mat3<double> ub, t, product, inverse;
    };
    std::vector<Ub> ubs;
    struct Rot {
        std::string name;
        Vec3<float> axis;
        float angle;
        Mat3<double> r;
    };
    std::vector<Rot> rotations;
};

// Each line starts with a key that tells how to read the rest; lines with an unknown key are
// skipped.
Reference read_reference() {
    Reference ref;
    std::ifstream in(data_dir + "twin_matrices.txt");
    // ASSERT cannot be used in a function that returns a value. If the file does not open, the
    // result is empty and the callers' checks of the counts stop the tests.
    EXPECT_TRUE(in) << "twin_matrices.txt";
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "law") {
            Reference_Law law;
            int domains = 0;
            std::string first;
            // The fourth value is either "none" or the cell length a. It is read as text first,
            // and in the second case the other five cell values follow it.
            s >> law.name >> law.type >> domains >> first;
            if (first != "none") {
                law.cell_given = true;
                law.cell[0] = std::stof(first);
                for (int k = 1; k < 6; ++k) s >> law.cell[static_cast<std::size_t>(k)];
            }
            ref.laws.push_back(law);
        } else if (key == "P" || key == "D" || key == "I") {
            // The domain number is read only to step past it. The order of the lines decides the
            // index, and the matrices go to the last law read, so its "law" line must come before
            // them.
            int n = 0;
            s >> n;
            auto& law = ref.laws.back();
            (key == "P" ? law.p : key == "D" ? law.d : law.inv).push_back(read_matrix(s));
        } else if (key == "ub") {
            Reference::Ub u;
            int t_given = 0;
            s >> u.name >> t_given;
            u.t_given = t_given != 0;
            u.ub = read_matrix(s);
            // T stands in the line only when the flag is set. Reading it without the flag would
            // take the product for T and shift the matrices after it.
            if (u.t_given) u.t = read_matrix(s);
            u.product = read_matrix(s);
            u.inverse = read_matrix(s);
            ref.ubs.push_back(u);
        } else if (key == "rot") {
            Reference::Rot r;
            s >> r.name >> r.axis[0] >> r.axis[1] >> r.axis[2] >> r.angle;
            r.r = read_matrix(s);
            ref.rotations.push_back(r);
        }
    }
    return ref;
}

// Inherits the output list, the console and the reset of the tolerance, but gives the reference
// tests a suite name of their own.
class TwinMatrixReference : public TwinReport {};

// D(n) and D(n)^-1 of every law equal numpy's within single precision.
TEST_F(TwinMatrixReference, FinalMatricesAgreeWithNumpy) {
    const Reference ref = read_reference();
    // The exact count keeps a shortened or partly read reference file from passing with fewer
    // laws.
    ASSERT_EQ(ref.laws.size(), 7u);
    for (const auto& law : ref.laws) {
        std::vector<Mat3<float>> p;
        for (const auto& m : law.p) p.push_back(to_float(m));
        Twin_Law t = make_law(law.type, p);
        crystal::Crystal_Cell cell;
        if (law.cell_given)
            crystal::Build_Crystal_Cell({law.cell[0], law.cell[1], law.cell[2]},
                                        {law.cell[3], law.cell[4], law.cell[5]}, cell);
        // The report appends to the list, so each law starts with an empty one.
        out.clear();
        ASSERT_TRUE(Report_Twin_Law(t, law.cell_given ? &cell : nullptr, out, console)) << law.name;
        ASSERT_EQ(law.d.size(), p.size());
        for (std::size_t n = 0; n < p.size(); ++n) {
            const std::string what = law.name + " domain " + std::to_string(n + 1);
            expect_matrix_near(t.domain_matrices[n], law.d[n], 2e-5, what + " D");
            expect_matrix_near(t.inverse_matrices[n], law.inv[n], 2e-5, what + " inverse");
        }
    }
}

TEST_F(TwinMatrixReference, UbProductAndInverseAgreeWithNumpy) {
    const Reference ref = read_reference();
    ASSERT_EQ(ref.ubs.size(), 3u);
    for (const auto& u : ref.ubs) {
        // The identity law of type 1 only carries the UB matrix through the report, which handles
        // UB for a law of this type without a cell.
        Twin_Law t = make_law(1, {Mat3<float>::identity()});
        t.ub = to_float(u.ub);
        t.ub_given = true;
        t.transformation_given = u.t_given;
        if (u.t_given) t.transformation = to_float(u.t);
        out.clear();
        ASSERT_TRUE(Report_Twin_Law(t, nullptr, out, console)) << u.name;
        expect_matrix_near(t.ub, u.product, 1e-6, u.name + " UB");
        expect_matrix_near(t.inverse_ub, u.inverse, 2e-5, u.name + " inverse UB");
        // Compares two truth values: the heading must appear when T is given and must be absent
        // when it is not.
        EXPECT_EQ(contains(out, " => Transformed UB-Matrix:   "), u.t_given) << u.name;
    }
}

// The rotation of a TWIN_rot line (the library's axis rotation, which the
// block reader calls) equals scipy's Rotation.from_rotvec.
TEST_F(TwinMatrixReference, AxisRotationsAgreeWithScipy) {
    const Reference ref = read_reference();
    ASSERT_EQ(ref.rotations.size(), 6u);
    // Calls the library directly, without a report. The angle is in degrees.
    for (const auto& r : ref.rotations)
        expect_matrix_near(crystal::Rotation_Matrix_Axis(r.axis, r.angle), r.r, 1e-6, r.name);
}

}  // namespace
