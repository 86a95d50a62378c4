// SPDX-License-Identifier: GPL-3.0-or-later
// The builders of the display tables against cctbx (reciprocal metric,
// spacings, absences: tests/data/builders_geometry_oracle.txt, written by
// tools/apps/spotscope_geometry.py) and against hand-derived geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "builders.hpp"
#include "input.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/geometry.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "state.hpp"

namespace kestrel::spotscope {
namespace {

using Hkl = Vec3<int>;

constexpr double Pi = 3.14159265358979323846;
// Works in double, so the expected values carry far less rounding than the float vectors they are
// compared with.
double rad(double deg) {
    return deg * Pi / 180.0;
}

// ---------------------------------------------------------------------------
// The cctbx table

struct Oracle_Cell {
    // Direct cell as make_cell splits it: the first three numbers are the edge lengths, the last
    // three the angles in degrees.
    std::array<float, 6> p{};
    std::array<double, 6> g{};  // a*^2 b*^2 c*^2 a*.b* a*.c* b*.c*
    std::array<double, 6> r{};  // a* b* c* al* be* ga*
    // Element (i, j) of the symmetric reciprocal metric. The off-diagonal terms follow the
    // diagonal in g, and the sum i + j tells the three pairs apart in either order: G(2, 1) has s
    // = 3 and reads g[5], which is b*.c*, the same as G(1, 2).
    double G(int i, int j) const {
        if (i == j) return g[static_cast<std::size_t>(i)];
        const int s = i + j;  // 1: (0,1), 2: (0,2), 3: (1,2)
        return g[static_cast<std::size_t>(2 + s)];
    }
};
struct Oracle_Nodes {
    // Zero-based position in Oracle::cells of the cell these nodes belong to, so the order of the
    // CELL lines in the table matters.
    int cell = 0;
    float d_min = 0.0f;
    // Spacing d by index triple for the nodes listed down to d_min. A repeated triple would
    // overwrite the earlier entry rather than add one.
    std::map<Hkl, double> d;
};
struct Oracle {
    std::vector<Oracle_Cell> cells;
    std::vector<Oracle_Nodes> nodes;
    // Hall symbol with the set of reflections that the table lists as absent for it, in file
    // order.
    std::vector<std::pair<std::string, std::set<Hkl>>> groups;
};

// Parses the table on the first call and hands out the same constant object afterwards, so the
// tests share one read of the file. The check on the stream is an EXPECT because an ASSERT would
// need a void function. With no file the table stays empty, and the size assertions in the tests
// that have them stop the run of their loops.
const Oracle& oracle() {
    static const Oracle o = [] {
        Oracle t;
        std::ifstream in(std::string(SPOTSCOPE_DATA) + "/builders_geometry_oracle.txt");
        EXPECT_TRUE(in.good()) << "missing oracle table";
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream s(line);
            std::string key, bar;
            s >> key;
            if (key == "CELL") {
                Oracle_Cell c;
                for (float& v : c.p) s >> v;
                // Swallows the bar that separates the groups of six numbers. Without this read the
                // next number extraction would fail on the bar and leave the stream in an error
                // state for the rest of the line.
                s >> bar;
                for (double& v : c.g) s >> v;
                s >> bar;
                for (double& v : c.r) s >> v;
                t.cells.push_back(c);
            } else if (key == "NODES") {
                Oracle_Nodes n;
                s >> n.cell >> n.d_min;
                // Opens a new node block. The NODE lines that follow go to the last block opened,
                // so a NODES line has to come before its first NODE line.
                t.nodes.push_back(n);
            } else if (key == "NODE") {
                Hkl h;
                double d;
                s >> h[0] >> h[1] >> h[2] >> d;
                t.nodes.back().d[h] = d;
            } else if (key == "GROUP") {
                // A Hall symbol may contain blanks, so the line is cut at the bar and not read
                // word by word. For "GROUP P 2c | 0 0 1" the bar pattern is found at b = 10, the
                // symbol is the 4 characters from position 6 (the length of "GROUP "), and the
                // indices start at position 13.
                const std::size_t b = line.find(" | ");
                std::string hall = line.substr(6, b - 6);
                std::istringstream rest(line.substr(b + 3));
                std::set<Hkl> absent;
                // The triples run to the end of the line. The loop stops at the first read that
                // fails, so an incomplete triple is not inserted.
                Hkl h;
                while (rest >> h[0] >> h[1] >> h[2]) absent.insert(h);
                t.groups.emplace_back(hall, absent);
            }
        }
        return t;
    }();
    return o;
}

crystal::Crystal_Cell make_cell(const std::array<float, 6>& p) {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, cell);
    return cell;
}

// Evaluates x^T G* y with the table's metric instead of the library's, which gives the frame test
// a scalar product that does not depend on the code it checks.
double oracle_dot(const Oracle_Cell& c, const Vec3<float>& x, const Vec3<float>& y) {
    double s = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s += x[static_cast<std::size_t>(i)] * c.G(i, j) * y[static_cast<std::size_t>(j)];
    return s;
}

// The cast on the first factor of each product makes the whole sum run in double, which keeps the
// tolerances near 1e-6 meaningful for float vectors.
double norm(const Vec3<float>& v) {
    return std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
}

// Collects the texts of the message boxes from the headless call record, in the order they were
// raised. Each record line is searched as plain text, not parsed, so a box text must not contain a
// double quote: it would end there.
std::vector<std::string> box_texts() {
    std::vector<std::string> out;
    for (const std::string& l : gui::Headless_Record()) {
        if (l.find("\"call\":\"WMessageBox\"") == std::string::npos) continue;
        const std::size_t a = l.find("\"text\":\"");
        if (a == std::string::npos) continue;
        // The 8 is the length of the marker that opens the text field, so a + 8 is the first
        // character of the text and b the quote that closes it.
        const std::size_t b = l.find('"', a + 8);
        out.push_back(l.substr(a + 8, b - a - 8));
    }
    return out;
}

// The builders read their input from global state and write their results back to it, so the
// fixture's main duty is to keep one test, or one case of a table, from seeing what the previous
// one left.
class Builders : public ::testing::Test {
  protected:
    // Also called by hand inside the loops over cases. It must clear the input, the results, the
    // read_failed flag and the console lines together. A case that expects exactly one message box
    // depends on the headless start here beginning a fresh record.
    void SetUp() override {
        The_Crystal() = Viewed_Crystal{};
        The_Planes() = ED_Plane_Set{};
        The_Angle_Rows().clear();
        The_Spots() = Spot_Table{};
        The_Nodes() = Plane_Nodes{};
        The_Cell_Axes() = Cell_Axes{};
        The_View() = View_State{};
        The_Builder_Results() = Builder_Results{};
        Console_Report().clear();
        gui::Gui_Start_Headless("");
    }
    // Fills slot 0 and sets the count to 1. Both are needed: the cell test shows that a count of 0
    // makes Build_Cell_Axes leave everything as it was, even with records in the slots.
    static void set_cell(const std::array<float, 6>& p) {
        The_Crystal().cell_count = 1;
        The_Crystal().cells[0] = make_cell(p);
    }
};

// ---------------------------------------------------------------------------
// Third-axis candidates

TEST_F(Builders, ThirdAxisCandidatesInOrderWithTheLastThreeNegativesOfEarlierRows) {
    const std::array<Hkl, 16> expected{{{1, 0, 0},
                                        {0, 1, 0},
                                        {0, 0, 1},
                                        {1, 1, 0},
                                        {1, 0, 1},
                                        {0, 1, 1},
                                        {-1, 1, 0},
                                        {-1, 0, 1},
                                        {0, -1, 1},
                                        {1, 1, 1},
                                        {-1, 1, 1},
                                        {1, -1, 1},
                                        {1, 1, -1},
                                        {-1, -1, 1},
                                        {-1, 1, -1},
                                        {1, -1, -1}}};
    // Compares position by position, so a reordered list fails even if it holds the same sixteen
    // directions.
    EXPECT_EQ(Third_Axis_Candidates(), expected);
    const auto& c = Third_Axis_Candidates();
    // Rows 14, 15, 16 are the negatives of rows 13, 12, 11 (1-based).
    for (auto [last, earlier] : {std::pair{13, 12}, {14, 11}, {15, 10}})
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(c[static_cast<std::size_t>(last)][i],
                      -c[static_cast<std::size_t>(earlier)][i])
                << last;
}

// ---------------------------------------------------------------------------
// Metric and frame matrix against cctbx

TEST_F(Builders, ReciprocalMetricAndLengthsMatchCctbx) {
    // Stops here if the table was not read. Otherwise the loop below would run zero times and the
    // test would pass without comparing anything.
    ASSERT_GE(oracle().cells.size(), 10u);
    for (const Oracle_Cell& c : oracle().cells) {
        const crystal::Crystal_Cell cell = make_cell(c.p);
        // The absolute term of the tolerance covers the off-diagonal elements that are zero for
        // right angles, where a purely relative bound would demand an exact zero. The relative
        // term allows for float rounding in the larger elements.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(cell.GR(i, j), c.G(i, j), 2e-7 + 1e-5 * std::fabs(c.G(i, j))) << i << j;
        // Unit index vectors pick single elements out of the metric: the length of (1, 0, 0) is
        // the square root of G*(0, 0), that is a*, and the product of the first two is a*.b*.
        const std::array<Vec3<float>, 3> axes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(Metric_Length(axes[i], cell), c.r[i], 1e-5 * c.r[i]);
        EXPECT_NEAR(Metric_Dot(axes[0], axes[1], cell), c.G(0, 1), 2e-7);
    }
}

// The conditions checked here pin the matrix down completely. The metric fixes it up to a rotation
// or reflection, h1 on +x and h2 at z = 0 with positive y fix two axes, and the positive
// determinant fixes the sign of the third.
TEST_F(Builders, FrameMatrixIsAnIsometryTakingH1OntoXAndTheirPlaneOntoZZero) {
    const std::vector<std::pair<Vec3<float>, Vec3<float>>> pairs{
        {{1, 0, 0}, {0, 1, 0}},  {{0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}},  {{1, 1, 0}, {0, 0, 1}}, {{2, -1, 1}, {1, 1, -3}},
        {{0, -1, 2}, {1, 0, 0}}, {{1, 1, 1}, {-1, 2, 0}}};
    // The y coordinate of the third axis is proportional to c23 - c12 c13, so it turns negative
    // for these cells. A matrix that took the root without its sign would still be right for the
    // other cells, hence the count that proves such cells were tried.
    int leaning = 0;  // cases where h3 leans away from h2 (c23 < c12 c13)
    for (const Oracle_Cell& c : oracle().cells) {
        const crystal::Crystal_Cell cell = make_cell(c.p);
        for (const auto& [h1, h2] : pairs) {
            SCOPED_TRACE(::testing::Message()
                         << "cell " << c.p[0] << " " << c.p[3] << " h1 " << h1[0] << h1[1] << h1[2]
                         << " h2 " << h2[0] << h2[1] << h2[2]);
            const Mat3<float> m = Plane_Frame_Matrix(h1, h2, cell);
            // M^T M = G* makes every length and angle of the view those of the lattice.
            const Mat3<float> mtm = core::matrix_product(core::transposed(m), m);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    EXPECT_NEAR(mtm(i, j), c.G(i, j), 1e-5) << i << j;
                }
            // The expected length of h1 comes from the table's metric, and since the frame puts h1
            // along x, it must appear whole in the x coordinate.
            const double l1 = std::sqrt(oracle_dot(c, h1, h1));
            const Vec3<float> x1 = core::matrix_vector(m, h1), x2 = core::matrix_vector(m, h2);
            EXPECT_NEAR(x1[0], l1, 1e-5 * l1);
            EXPECT_NEAR(x1[1], 0.0, 1e-6);
            EXPECT_NEAR(x1[2], 0.0, 1e-6);
            EXPECT_NEAR(x2[2], 0.0, 1e-6);
            EXPECT_GT(x2[1], 0.0f);
            // M^T M is the same for a matrix and its mirror image, so the metric check above
            // cannot see a flipped axis; the determinant can.
            EXPECT_GT(core::Determinant_Real_3x3(m), 0.0f);  // handedness kept
            // Plane_Frame_Matrix has a side effect: it sets the spot size of the view to 0.7 times
            // the length of h1. Callers that must leave the view alone cannot call it just for the
            // matrix.
            EXPECT_NEAR(The_View().spot_size, 0.7 * l1, 1e-5);
            // Counts a cell at most once, for the pair a*, b*, where the third axis is c* and the
            // cosines can be taken directly from the table.
            if (h1 == Vec3<float>{1, 0, 0} && h2 == Vec3<float>{0, 1, 0}) {
                const double c12 = c.G(0, 1) / (c.r[0] * c.r[1]),
                             c13 = c.G(0, 2) / (c.r[0] * c.r[2]),
                             c23 = c.G(1, 2) / (c.r[1] * c.r[2]);
                if (c23 < c12 * c13) ++leaning;
            }
        }
    }
    EXPECT_GE(leaning, 2);  // the cell (5 6 7 70 80 60) and random ones
}

TEST_F(Builders, FrameMatrixOfDegenerateDirectionsIsFinite) {
    // No length, or no plane: nothing to invert; the matrix is zero, never NaN.
    const crystal::Crystal_Cell cell = make_cell({5, 6, 7, 70, 80, 60});
    // In order: h1 without length, h2 without length, two parallel directions that span no plane,
    // and both without length. Each would lead to a division by zero in a plain construction of
    // the frame.
    const std::vector<std::pair<Vec3<float>, Vec3<float>>> pairs{{{0, 0, 0}, {0, 1, 0}},
                                                                 {{1, 0, 0}, {0, 0, 0}},
                                                                 {{1, 1, 0}, {2, 2, 0}},
                                                                 {{0, 0, 0}, {0, 0, 0}}};
    for (const auto& [h1, h2] : pairs) {
        const Mat3<float> m = Plane_Frame_Matrix(h1, h2, cell);
        for (float x : m.e) {
            EXPECT_TRUE(std::isfinite(x));
        }
        // The spot size is set by the same call, so a bad length could reach the view even when
        // the matrix itself is clean of NaN.
        EXPECT_TRUE(std::isfinite(The_View().spot_size));
    }
    EXPECT_EQ(Plane_Frame_Matrix({0, 0, 0}, {0, 1, 0}, make_cell({5, 5, 5, 90, 90, 90})),
              Mat3<float>{});
    // A default cell has no metric to give lengths, so even good directions end in the zero
    // matrix.
    EXPECT_EQ(Plane_Frame_Matrix({1, 0, 0}, {0, 1, 0}, crystal::Crystal_Cell{}), Mat3<float>{});
}

// ---------------------------------------------------------------------------
// Lattice nodes against cctbx

TEST_F(Builders, PlaneNodesAreTheLatticePointsOfThePlaneWithCctbxSpacings) {
    // The two directions that span a plane, with a membership test written out by hand. The test
    // is the cross product of h1 and h2 set to zero: (1, -1, 0) x (1, 1, 1) = (-1, -1, 2), which
    // gives h + k - 2l = 0.
    struct Plane {
        Vec3<float> h1, h2;
        bool (*in_plane)(const Hkl&);
    };
    const std::vector<Plane> planes{
        {{1, 0, 0}, {0, 1, 0}, [](const Hkl& h) { return h[2] == 0; }},
        {{1, 0, 0}, {0, 0, 1}, [](const Hkl& h) { return h[1] == 0; }},
        {{0, 1, 0}, {0, 0, 1}, [](const Hkl& h) { return h[0] == 0; }},
        {{1, 1, 0}, {0, 0, 1}, [](const Hkl& h) { return h[0] == h[1]; }},
        {{1, -1, 0}, {1, 1, 1}, [](const Hkl& h) { return h[0] + h[1] - 2 * h[2] == 0; }},
    };
    ASSERT_EQ(oracle().nodes.size(), 2u);
    for (const Oracle_Nodes& o : oracle().nodes) {
        set_cell(oracle().cells[static_cast<std::size_t>(o.cell)].p);
        for (const Plane& p : planes) {
            SCOPED_TRACE(::testing::Message()
                         << "cell " << o.cell << " h1 " << p.h1[0] << p.h1[1] << p.h1[2]);
            Build_Plane_Reflections(p.h1, p.h2, o.d_min);
            ASSERT_FALSE(The_Crystal().read_failed);
            const Plane_Nodes& nodes = The_Nodes();
            // Coordinates and reflections run in parallel, entry i of one belonging to entry i of
            // the other, and the loop below indexes both with the same i.
            ASSERT_EQ(nodes.coordinates.size(), static_cast<std::size_t>(nodes.list.Num_Refs));
            std::set<Hkl> got;
            for (int i = 0; i < nodes.list.Num_Refs; ++i) {
                const crystal::Reflection& r = nodes.list.Refs[static_cast<std::size_t>(i)];
                // A node beyond the resolution limit, or the origin if the table does not list it,
                // is not found. This has to be an ASSERT because the iterator is dereferenced
                // next.
                const auto it = o.d.find(r.H);
                ASSERT_NE(it, o.d.end()) << r.H[0] << " " << r.H[1] << " " << r.H[2];
                // Nodes of a plane carry the spacing d in S, whereas those of the whole lattice
                // carry 1/d, as the second half of this test expects. Code that reads The_Nodes()
                // must know which builder filled it.
                EXPECT_NEAR(r.S, it->second, 2e-6 * it->second);
                const Vec3<float>& x = nodes.coordinates[static_cast<std::size_t>(i)];
                // The coordinates are in reciprocal units, so the distance from the origin is 1/d,
                // and z stays zero because the frame lays the plane flat.
                EXPECT_NEAR(norm(x), 1.0 / it->second, 1e-5);
                EXPECT_NEAR(x[2], 0.0, 1e-6);
                EXPECT_TRUE(got.insert(r.H).second) << "node twice";
            }
            // The loop above shows that no wrong node is present; comparing with the filtered
            // sphere also shows that none is missing.
            std::set<Hkl> expected;
            for (const auto& [h, d] : o.d)
                if (p.in_plane(h)) expected.insert(h);
            EXPECT_EQ(got, expected);
            // The matrix and the images of h1 and h2 are published together and have to agree, so
            // a change to one must be carried over to the other.
            const Builder_Results& br = The_Builder_Results();
            for (std::size_t k = 0; k < 2; ++k) {
                const Vec3<float> image =
                    core::matrix_vector(br.plane_matrix, k == 0 ? p.h1 : p.h2);
                for (std::size_t j = 0; j < 3; ++j)
                    EXPECT_NEAR(br.plane_images[k][j], image[j], 1e-6);
            }
        }
        // The whole sphere: every node once, with 1/d in the s field.
        The_Crystal().d_min = o.d_min;
        Build_Lattice_3D();
        ASSERT_FALSE(The_Crystal().read_failed);
        const Plane_Nodes& nodes = The_Nodes();
        std::map<Hkl, double> got;
        for (int i = 0; i < nodes.list.Num_Refs; ++i) {
            const crystal::Reflection& r = nodes.list.Refs[static_cast<std::size_t>(i)];
            got[r.H] = 1.0 / r.S;
            EXPECT_NEAR(norm(nodes.coordinates[static_cast<std::size_t>(i)]), r.S, 1e-5);
        }
        ASSERT_EQ(got.size(), o.d.size());
        for (const auto& [h, d] : o.d) {
            // Has to come before got[h], since the subscript would insert a zero for a missing
            // node and report a wrong spacing instead of a missing one.
            ASSERT_TRUE(got.count(h)) << h[0] << " " << h[1] << " " << h[2];
            EXPECT_NEAR(got[h], d, 2e-6 * d);
        }
    }
}

TEST_F(Builders, CubicCellViewedAlongCStarGivesTheEightyNodesOfTheCircle) {
    set_cell({5, 5, 5, 90, 90, 90});
    Build_Plane_Reflections({1, 0, 0}, {0, 1, 0}, 1.0f);
    ASSERT_FALSE(The_Crystal().read_failed);
    const Plane_Nodes& nodes = The_Nodes();
    // Lattice points with h^2 + k^2 <= 25 (|h*| = sqrt(h^2 + k^2)/5 <= 1): 81 with the origin.
    ASSERT_EQ(nodes.list.Num_Refs, 80);
    for (int i = 0; i < 80; ++i) {
        const crystal::Reflection& r = nodes.list.Refs[static_cast<std::size_t>(i)];
        // In a cubic cell with a = 5 the spacing is 5 / sqrt(q). For (3, 4, 0), q = 25 gives d =
        // 1, exactly on the limit, so such nodes must be kept. The origin would give q = 0, which
        // is why it cannot be in the list.
        const int q = r.H[0] * r.H[0] + r.H[1] * r.H[1];
        EXPECT_LE(q, 25);
        EXPECT_EQ(r.H[2], 0);
        EXPECT_NEAR(r.S, 5.0 / std::sqrt(q), 1e-5);
        const Vec3<float>& x = nodes.coordinates[static_cast<std::size_t>(i)];
        // With a* on x and b* on y at right angles the frame is a plain scaling by 1/5, so (3, 4,
        // 0) sits at (0.6, 0.8, 0).
        EXPECT_NEAR(x[0], r.H[0] / 5.0, 1e-6);
        EXPECT_NEAR(x[1], r.H[1] / 5.0, 1e-6);
        EXPECT_NEAR(x[2], 0.0, 1e-6);
    }
    EXPECT_NEAR(The_View().spot_size, 0.14, 1e-6);  // 0.7 |a*|
}

TEST_F(Builders, AbsencesOfTheSphereNodesMatchCctbx) {
    set_cell({5, 5, 5, 90, 90, 90});
    The_Crystal().d_min = 1.0f;
    Build_Lattice_3D();
    ASSERT_FALSE(The_Crystal().read_failed);
    const Plane_Nodes& nodes = The_Nodes();
    // Counted by brute force. Indices from -5 to 5 are enough, as a single index of 6 already
    // gives 36 > 25. The count includes the origin, 515 points in all, and the builder lists one
    // fewer.
    int sphere = 0;  // lattice points with 0 < h^2 + k^2 + l^2 <= 25
    for (int h = -5; h <= 5; ++h)
        for (int k = -5; k <= 5; ++k)
            for (int l = -5; l <= 5; ++l) sphere += (h * h + k * k + l * l <= 25) ? 1 : 0;
    ASSERT_EQ(nodes.list.Num_Refs, sphere - 1);
    ASSERT_EQ(oracle().groups.size(), 8u);
    for (const auto& [hall, absent] : oracle().groups) {
        SCOPED_TRACE(hall);
        symmetry::Space_Group_Data group;
        symmetry::Set_SpaceGroup(hall, group, std::nullopt, std::nullopt, "HAL");
        // A symbol that cannot be interpreted is reported through this global flag and not by a
        // return value, so it is checked before the group is used.
        ASSERT_FALSE(symmetry::Symmetry_Error());
        std::set<Hkl> got;
        for (int i = 0; i < nodes.list.Num_Refs; ++i) {
            const Hkl& h = nodes.list.Refs[static_cast<std::size_t>(i)].H;
            if (crystal::Reflection_Absent(h, group)) got.insert(h);
        }
        // Two empty sets would compare equal, so this makes sure the group really has absences to
        // find.
        EXPECT_FALSE(absent.empty());
        EXPECT_EQ(got, absent);
    }
}

// ---------------------------------------------------------------------------
// Refused estimates

TEST_F(Builders, PlaneAndLatticeRefuseEstimatesThatGiveNoCount) {
    const std::string zero = "Number of estimated reflections was zero!";
    const std::string large = "Number of estimated reflections is too large! Increase d_min.";
    struct Case {
        const char* name;
        bool zero_cell;
        Vec3<float> h1, h2;
        float d_min;
        bool three_d;
        std::string message;
    };
    // For the two large cases the cell edge of 5 sets the size. In the plane, indices reach 5 /
    // 1e-5 = 500000, about 1e12 index pairs; in three dimensions they reach 5 / 1e-3 = 5000, again
    // about 1e12 triples.
    const std::vector<Case> cases{
        {"zero cell", true, {1, 0, 0}, {0, 1, 0}, 1.0f, false, zero},
        {"d_min zero", false, {1, 0, 0}, {0, 1, 0}, 0.0f, false, zero},
        {"d_min negative", false, {1, 0, 0}, {0, 1, 0}, -1.0f, false, zero},
        {"d_min NaN", false, {1, 0, 0}, {0, 1, 0}, std::nanf(""), false, zero},
        {"h1 of no length", false, {0, 0, 0}, {0, 1, 0}, 1.0f, false, zero},
        {"h2 of no length", false, {1, 0, 0}, {0, 0, 0}, 1.0f, false, zero},
        {"d_min far below the spacings", false, {1, 0, 0}, {0, 1, 0}, 1e-5f, false, large},
        {"3-D zero cell", true, {}, {}, 1.0f, true, zero},
        {"3-D d_min zero", false, {}, {}, 0.0f, true, zero},
        {"3-D d_min far below the spacings", false, {}, {}, 1e-3f, true, large},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed per case: it clears the flag and the box record, so the message found below can
        // only come from this case.
        SetUp();
        if (c.zero_cell)
            The_Crystal().cell_count = 0;  // cell 1 stays the zero record
        else
            set_cell({5, 5, 5, 90, 90, 90});
        // What was shown before stays.
        crystal::Allocate_Reflection_List(The_Nodes().list, 1);
        // Marker values that a successful build could not leave behind: (7, 7, 7) has h^2 + k^2 +
        // l^2 = 147, far outside the sphere of 25 for this cell at d_min = 1.
        The_Nodes().list.Refs[0].H = {7, 7, 7};
        The_Nodes().coordinates.assign(1, {9, 9, 9});
        The_Spots().count = 3;
        The_View().spot_size = 0.25f;
        // The 3-D builder leaves the spots alone when the crystal has no reflections. One entry is
        // therefore needed, or the unchanged spot count would prove nothing about the refusal.
        The_Crystal().reflections.Num_Refs = 1;
        The_Crystal().reflections.Refs.assign(1, {});
        if (c.three_d) {
            The_Crystal().d_min = c.d_min;
            Build_Lattice_3D();
        } else {
            Build_Plane_Reflections(c.h1, c.h2, c.d_min);
        }
        EXPECT_TRUE(The_Crystal().read_failed);
        // Comparing the whole list also catches a second box raised for the same refusal.
        EXPECT_EQ(box_texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(The_Nodes().list.Num_Refs, 1);
        EXPECT_EQ(The_Nodes().list.Refs[0].H, (Hkl{7, 7, 7}));
        EXPECT_EQ(The_Spots().count, 3);
        // Plane_Frame_Matrix overwrites the spot size, so the estimate has to be refused before
        // that effect reaches the view.
        EXPECT_EQ(The_View().spot_size, 0.25f);
    }
}

// ---------------------------------------------------------------------------
// Electron-diffraction planes

TEST_F(Builders, EdPlaneSpotsPlaceEveryUsedPlaneWithItsBasisRows) {
    // Must be a reference: the builder writes the basis row numbers back into these records, and
    // the test reads them there afterwards.
    auto& planes = The_Planes().planes;
    planes[0] = {0.5f, 0.5f, 90.0f, 0.0f, {}, 'P', true, 0, 0};   // square net
    planes[1] = {0.5f, 0.5f, 90.0f, 90.0f, {}, 'P', true, 0, 0};  // turned into the x-z plane
    // The row numbers 5 and 5 are stale on purpose. Planes that are not used, and the one beyond
    // the count, must come out with 0, which stands for no row, since real row numbers start at 1.
    planes[2] = {0.5f, 0.5f, 90.0f, 0.0f, {}, 'P', false, 5, 5};  // not used
    planes[3] = {0.5f, 0.5f, 60.0f, 0.0f, {}, 'P', true, 0, 0};   // hexagonal net
    planes[7] = {0.5f, 0.5f, 90.0f, 0.0f, {}, 'P', true, 4, 4};   // beyond the count
    // Minimum x, y, z followed by maximum x, y, z. Spots lie within a radius of 1, so only the
    // limits x <= 0.6 and z >= -0.2 can hide any of them.
    The_Crystal().limits = {-1.0f, -1.0f, -0.2f, 0.6f, 1.0f, 1.0f};
    The_Crystal().reflections.Num_Refs = 2;
    The_Crystal().reflections.Refs.assign(2, {});
    const Mat3<float> turn = crystal::Rotation_Matrix_Z(90.0f, "D");
    Build_ED_Plane_Spots(planes, 4, 1.0f, turn);
    ASSERT_FALSE(The_Crystal().read_failed);

    const Spot_Table& s = The_Spots();
    // Square nets: u^2 + v^2 <= 4, 12 nodes each; hexagonal: u^2 + uv + v^2 <= 4,
    // the norms 1, 3 and 4 of six nodes each, 18.
    ASSERT_EQ(s.count, 42);
    // Estimate: m = nearest(1 / 0.5) = 2 per direction, 7 x 7 per used plane.
    ASSERT_EQ(s.rows.size(), 147u);
    ASSERT_EQ(s.visible.size(), 147u);
    ASSERT_EQ(s.vectors.size(), 147u);
    // This count follows the estimated size, 147, and not the 42 spots.
    EXPECT_EQ(The_Crystal().enabling_count, 147);
    EXPECT_EQ(The_Crystal().reflections.Num_Refs, 2);  // the crystal's own list keeps its count
    // The tail beyond the count is zeroed and hidden, so that a walk over the whole table draws no
    // leftovers.
    for (std::size_t i = 42; i < 147; ++i) {
        EXPECT_EQ(s.rows[i], (std::array<float, 5>{}));
        EXPECT_FALSE(s.visible[i]);
    }
    std::array<int, 5> per_value{};  // by plane number
    for (std::size_t i = 0; i < 42; ++i) {
        const auto& row = s.rows[i];
        const Vec3<float>& v = s.vectors[i];  // the point before the view's turn
        // The vector is kept as it was before the view's turn and the row holds the turned
        // position, so the spots can be turned again from the vectors without adding up rounding.
        const Vec3<float> turned = core::matrix_vector(turn, v);
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_NEAR(row[j], turned[j], 1e-6);
        }
        // Column 3 holds ten times the one-based plane number: planes[3] gives 40, which comes
        // back as 4. Number 3 must not occur, because planes[2] is not used.
        const int plane = static_cast<int>(std::lround(row[3] / 10.0f));
        ASSERT_TRUE(plane == 1 || plane == 2 || plane == 4) << row[3];
        ++per_value[static_cast<std::size_t>(plane)];
        EXPECT_LE(norm(v), 1.0 + 1e-6);
        EXPECT_NEAR(row[4], 1.0 / norm(v), 1e-5);
        if (plane == 2) {
            EXPECT_NEAR(v[1], 0.0, 1e-6);  // reference angle 90: (x, y, 0) -> (x, 0, y)
        } else {
            EXPECT_EQ(v[2], 0.0f);
        }
        // The limits apply to the vector before the turn, so turning the view does not change
        // which spots are shown. A spot at x = 0.5 stays, one at x = 1 is hidden.
        const bool inside = v[0] <= 0.6f && v[2] >= -0.2f;
        EXPECT_EQ(s.visible[i], inside) << i;
    }
    EXPECT_EQ(per_value, (std::array<int, 5>{0, 12, 12, 0, 18}));

    // Row numbers in the plane records are one-based, hence the shift by one for the zero-based
    // vectors.
    auto vector_of = [&](int row_number) {
        return s.vectors[static_cast<std::size_t>(row_number - 1)];
    };
    auto expect_at = [&](int row_number, Vec3<float> x, float value) {
        // Guards the subscript: a row number of 0, meaning no row, would otherwise become index
        // -1. Inside this lambda the ASSERT leaves only the lambda, so the remaining positions are
        // still checked.
        ASSERT_GE(row_number, 1);
        const Vec3<float> v = vector_of(row_number);
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_NEAR(v[j], x[j], 1e-6) << row_number;
        }
        EXPECT_EQ(s.rows[static_cast<std::size_t>(row_number - 1)][3], value);
    };
    expect_at(planes[0].row_10, {0.5f, 0, 0}, 10.0f);
    expect_at(planes[0].row_01, {0, 0.5f, 0}, 10.0f);
    expect_at(planes[1].row_10, {0.5f, 0, 0}, 20.0f);
    // The reference angle of 90 turns the plane about x, so its second basis vector (0, 0.5, 0)
    // arrives at (0, 0, 0.5).
    expect_at(planes[1].row_01, {0, 0, 0.5f}, 20.0f);
    expect_at(planes[3].row_10, {0.5f, 0, 0}, 40.0f);
    // In the 60 degree net the second basis vector is 0.5 (cos 60, sin 60) = (0.25, 0.433), up to
    // rounding.
    expect_at(planes[3].row_01, {0.25f, static_cast<float>(0.5 * std::sqrt(3.0) / 2), 0}, 40.0f);
    EXPECT_EQ(planes[2].row_10, 0);
    EXPECT_EQ(planes[2].row_01, 0);
    EXPECT_EQ(planes[7].row_10, 0);
    EXPECT_EQ(planes[7].row_01, 0);
    // The report gives the number of spots placed, 42, and not the estimate of 147. The field
    // widths are part of the comparison.
    EXPECT_EQ(Console_Report(), std::vector<std::string>{" => D_min=   1.000   N_refobs=    42"});
}

TEST_F(Builders, EdPlaneSpotsRefuseAResolutionOrModulusThatGivesNoCount) {
    struct Case {
        const char* name;
        float u1, d_min;
    };
    // Both a limit and a modulus of zero leave no finite number of nodes per direction, as the
    // estimate divides by them.
    for (const Case& c : {Case{"d_min zero", 0.5f, 0.0f}, Case{"modulus zero", 0.0f, 1.0f}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto& planes = The_Planes().planes;
        // The row numbers 3 and 4 stand for an earlier result; a refusal must come before the
        // builder starts to clear them.
        planes[0] = {c.u1, 0.5f, 90.0f, 0.0f, {}, 'P', true, 3, 4};
        The_Spots().count = 5;
        Build_ED_Plane_Spots(planes, 1, c.d_min);
        EXPECT_TRUE(The_Crystal().read_failed);
        EXPECT_EQ(box_texts(),
                  std::vector<std::string>{"Number of estimated reflections was zero!"});
        EXPECT_EQ(The_Spots().count, 5);
        EXPECT_EQ(planes[0].row_10, 3);
        EXPECT_TRUE(Console_Report().empty());
    }
}

// ---------------------------------------------------------------------------
// Scattering vectors of the angle rows

struct Angle_Case {
    const char* name;
    int code;
    Angle_Row row;  // gamma, nu, omega, chi, phi, x, y
    float distance;
    Vec3<double> z;  // expected, hand-derived (see each case)
};

TEST_F(Builders, AngleRowsGiveTheScatteringVectorOfEachGeometry) {
    // A wavelength other than 1 makes a missing or doubled division by it show up in the results.
    const double lambda = 1.5;
    // Bisecting (code 0), f = Rz(2w) e: z_lab = 2 sin w / lambda (-cos w, -sin w, 0); undoing
    // Rz(w) gives 2 sin w / lambda (-1, 0, 0), then Ry(chi)^T and Rz(phi)^T:
    // z = -(2 sin w / lambda) (cos chi cos phi, -cos chi sin phi, sin chi).
    auto bisecting = [&](double w, double chi, double phi) {
        // The length of the vector, 2 sin w / lambda. The angles chi and phi below only distribute
        // it over the three components.
        const double k = 2.0 * std::sin(rad(w)) / lambda;
        return Vec3<double>{-k * std::cos(rad(chi)) * std::cos(rad(phi)),
                            k * std::cos(rad(chi)) * std::sin(rad(phi)), -k * std::sin(rad(chi))};
    };
    const double c30 = std::cos(rad(30)), s30 = std::sin(rad(30));
    const std::vector<Angle_Case> cases{
        {"bisecting", 0, {0, 0, 20, 30, 40, 0, 0, {}}, 0, bisecting(20, 30, 40)},
        {"bisecting, all zero but omega", 0, {0, 0, 15, 0, 0, 0, 0, {}}, 0, bisecting(15, 0, 0)},
        // The area detector at its centre with gamma = 2 omega sees the bisecting vector.
        {"4C+2D centre", 2, {40, 0, 20, 30, 40, 0, 0, {}}, 120, bisecting(20, 30, 40)},
        // Pixel (3, D=4, 0): f = (0.6, 0.8, 0), z_lab = (0.6, -0.2, 0)/lambda; Rz(30)^T gives
        // (0.6 cos30 - 0.2 sin30, -0.6 sin30 - 0.2 cos30, 0)/lambda.
        {"4C+2D off centre",
         2,
         {0, 0, 30, 0, 0, 3, 0, {}},
         4,
         {(0.6 * c30 - 0.2 * s30) / lambda, (-0.6 * s30 - 0.2 * c30) / lambda, 0}},
        // Z1 at omega = chi = phi = 0: (sin g, cos g - 1, 0)/lambda.
        {"4C+0D",
         1,
         {50, 0, 0, 0, 0, 0, 0, {}},
         0,
         {std::sin(rad(50)) / lambda, (std::cos(rad(50)) - 1) / lambda, 0}},
        // Z3 at omega = 0: (sin g cos n, cos g cos n - 1, sin n)/lambda.
        {"NB+0D",
         3,
         {50, 10, 0, 0, 0, 0, 0, {}},
         0,
         {std::sin(rad(50)) * std::cos(rad(10)) / lambda,
          (std::cos(rad(50)) * std::cos(rad(10)) - 1) / lambda, std::sin(rad(10)) / lambda}},
        // Pixel (0, 3, 4) at gamma = nu = 0: f = (0, 0.6, 0.8), z = (0, -0.4, 0.8)/lambda.
        {"NB+2D lifted pixel",
         4,
         {0, 0, 33, 44, 55, 0, 4, {}},
         3,
         {0, -0.4 / lambda, 0.8 / lambda}},
        // Centre pixel, gamma = 60, nu = 30: Rz(90) e = (-1, 0, 0), z = (-1, -1, 0)/lambda.
        {"NB+2D turned", 4, {60, 30, 0, 0, 0, 0, 0, {}}, 7, {-1 / lambda, -1 / lambda, 0}},
        {"ED geometry as NB+2D", 5, {0, 0, 0, 0, 0, 3, 0, {}}, 4, {0.6 / lambda, -0.2 / lambda, 0}},
        // A pixel direction of no length is guarded: no vector, no spacing.
        {"4C+2D no direction", 2, {10, 0, 5, 0, 0, 0, 0, {}}, 0, {0, 0, 0}},
    };
    for (const Angle_Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the angle rows, spots and flag of the previous case, so the inputs have to be set
        // after it and not before.
        SetUp();
        The_Crystal().wavelength = static_cast<float>(lambda);
        The_Crystal().geometry_code = c.code;
        The_Crystal().detector_distance = c.distance;
        The_Crystal().limits = {-1, -1, -1, 1, 1, 1};
        The_Angle_Rows() = {c.row};
        Build_Angle_Spots();
        ASSERT_FALSE(The_Crystal().read_failed);
        // The builder stores the vector in the input row itself, so the angle rows are both input
        // and output.
        const Vec3<float>& z = The_Angle_Rows()[0].z;
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_NEAR(z[j], c.z[j], 2e-6) << j;
        }
        // Checked access: an empty table ends in an exception here and not in a read past its end.
        const auto& row = The_Spots().rows.at(0);
        // Without a turn argument the row must repeat the stored vector bit for bit, so this
        // comparison has no tolerance.
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_EQ(row[j], z[j]);
        }
        // Spots from angle rows carry the same fixed value of 100 in the column where the other
        // builders put an intensity or a plane number.
        EXPECT_EQ(row[3], 100.0f);
        const double length = std::sqrt(c.z[0] * c.z[0] + c.z[1] * c.z[1] + c.z[2] * c.z[2]);
        // Spacing as 1/|z|, with 0 standing for a vector of no length. For the 4C+0D case |z| = 2
        // sin 25 / 1.5 = 0.5635, so d = 1.775.
        EXPECT_NEAR(row[4], length > 0 ? 1.0 / length : 0.0, 1e-4);
    }
}

TEST_F(Builders, ScatteringVectorLengthsFollowBraggsLaw) {
    const float lambda = 0.71073f;
    // The angles run from small to beyond 90 degrees. At gamma = 90 the expected length is 2 sin
    // 45 / 0.71073 = 1.9898.
    for (float gamma : {5.0f, 37.5f, 90.0f, 143.0f}) {
        for (int code :
             {1, 3}) {  // |z| = 2 sin(gamma / 2) / lambda at nu = 0, whatever the sample angles
            SetUp();
            The_Crystal().wavelength = lambda;
            The_Crystal().geometry_code = code;
            // The sample angles 17, 29 and -41 are arbitrary: they are rotations and may change
            // the direction of the vector, but not its length.
            The_Angle_Rows() = {Angle_Row{gamma, 0, 17, 29, -41, 0, 0, {}}};
            Build_Angle_Spots();
            EXPECT_NEAR(norm(The_Angle_Rows()[0].z), 2 * std::sin(rad(gamma / 2)) / lambda, 2e-6)
                << code << " " << gamma;
        }
        SetUp();  // bisecting: |z| = 2 sin(omega) / lambda
        The_Crystal().wavelength = lambda;
        The_Crystal().geometry_code = 0;
        // The bisecting geometry works from omega alone, so gamma is left at 0 and half the angle
        // goes into omega.
        The_Angle_Rows() = {Angle_Row{0, 0, gamma / 2, 29, -41, 0, 0, {}}};
        Build_Angle_Spots();
        EXPECT_NEAR(norm(The_Angle_Rows()[0].z), 2 * std::sin(rad(gamma / 2)) / lambda, 2e-6)
            << gamma;
    }
}

TEST_F(Builders, AngleSpotsFillTheTableWithLimitsAndTheViewTurn) {
    The_Crystal().wavelength = 1.0f;
    The_Crystal().geometry_code = Geometry_NB_Area;
    The_Crystal().detector_distance = 4.0f;
    // The y minimum of -0.3 separates the rows: the first two have y = -0.2 and stay, the third
    // has y = -1 and is hidden.
    The_Crystal().limits = {-1, -0.3f, -1, 1, 1, 1};
    The_Crystal().reflections.Num_Refs = 7;
    // Pixels (x, D, y) = (3, 4, 0) and (0, 4, 3) give z = (0.6, -0.2, 0) and (0, -0.2, 0.6); the
    // centre at gamma = 90 gives f = (-1, 0, 0), z = (-1, -1, 0), below y_min.
    The_Angle_Rows() = {Angle_Row{0, 0, 0, 0, 0, 3, 0, {}}, Angle_Row{0, 0, 0, 0, 0, 0, 3, {}},
                        Angle_Row{90, 0, 0, 0, 0, 0, 0, {}}};
    const Mat3<float> turn = crystal::Rotation_Matrix_Y(90.0f, "D");
    Build_Angle_Spots(turn);
    const Spot_Table& s = The_Spots();
    ASSERT_EQ(s.count, 3);
    ASSERT_EQ(s.rows.size(), 3u);
    // Angle rows need no estimate, so this count equals the number of rows, including the hidden
    // one.
    EXPECT_EQ(The_Crystal().enabling_count, 3);
    // The crystal's own reflection count must survive the filling of the spot table, as the spots
    // are a separate list.
    EXPECT_EQ(The_Crystal().reflections.Num_Refs, 7);
    EXPECT_EQ(s.visible, (std::vector<bool>{true, true, false}));
    const std::array<Vec3<float>, 3> z{{{0.6f, -0.2f, 0}, {0, -0.2f, 0.6f}, {-1, -1, 0}}};
    for (std::size_t i = 0; i < 3; ++i) {
        const Vec3<float> turned = core::matrix_vector(turn, z[i]);
        // Vectors keep the position before the turn, rows the one after it, as with the
        // electron-diffraction planes.
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_NEAR(s.vectors[i][j], z[i][j], 1e-6);
            EXPECT_NEAR(s.rows[i][j], turned[j], 1e-6);
        }
    }
}

TEST_F(Builders, AngleSpotsRefuseAWavelengthOfZero) {
    The_Crystal().wavelength = 0.0f;
    The_Crystal().geometry_code = 1;
    // The angles are valid, so the zero wavelength, by which the vector would be divided, is the
    // sole reason to refuse.
    The_Angle_Rows() = {Angle_Row{20, 0, 10, 0, 0, 0, 0, {}}};
    The_Spots().count = 4;
    Build_Angle_Spots();
    EXPECT_TRUE(The_Crystal().read_failed);
    EXPECT_EQ(box_texts(),
              std::vector<std::string>{
                  "The wavelength must be positive to compute the scattering vectors!"});
    // The spots shown before stay on display after the refusal.
    EXPECT_EQ(The_Spots().count, 4);
}

// ---------------------------------------------------------------------------
// The 3-D lattice with the crystal's reflections

TEST_F(Builders, Lattice3DTakesTheIntensityOfEachModeAndTurnsTheRows) {
    set_cell({5, 5, 5, 90, 90, 90});
    The_Crystal().d_min = 1.0f;
    auto& list = The_Crystal().reflections;
    list.Refs.assign(3, {});
    list.Refs[0].H = {1, 0, 0};
    list.Refs[1].H = {0, 2, 0};
    list.Refs[2].H = {1, 1, 3};
    // Each column gets its own range of values, so taking the wrong one shows at once. S is
    // deliberately not the true length: (1, 0, 0) has |h*| = 0.2 in this cell but S = 0.1, so the
    // expected spacing of 10 shows that the builder reads S and does not recompute it.
    for (std::size_t j = 0; j < 3; ++j) {
        list.Refs[j].Fobs = 10.0f + j;
        list.Refs[j].Fc = 20.0f + j;
        list.Refs[j].Aux2 = -5.0f - j;
        list.Refs[j].S = 0.1f * (j + 1);
    }
    list.Num_Refs = 5;  // a count beyond the entries is never walked past
    const Mat3<float> turn = crystal::Rotation_Matrix_Z(90.0f, "D");
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        The_View().intensity_mode = mode;
        Build_Lattice_3D(turn);
        const Spot_Table& s = The_Spots();
        // The count of 5 is cut to the 3 entries that exist.
        ASSERT_EQ(s.count, 3);
        ASSERT_EQ(s.rows.size(), 3u);
        for (std::size_t j = 0; j < 3; ++j) {
            const crystal::Reflection& r = list.Refs[j];
            // Cubic a = 5: h k l sits at (h, k, l) / 5; Rz(90) takes (x, y, z) to (-y, x, z).
            const Vec3<float> x{r.H[0] / 5.0f, r.H[1] / 5.0f, r.H[2] / 5.0f};
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_NEAR(s.vectors[j][k], x[k], 1e-6);
            }
            EXPECT_NEAR(s.rows[j][0], -x[1], 1e-6);
            EXPECT_NEAR(s.rows[j][1], x[0], 1e-6);
            EXPECT_NEAR(s.rows[j][2], x[2], 1e-6);
            // Mode 0 shows Fobs, mode 1 Fc and mode 2 Aux2. The negative Aux2 values must pass
            // through unchanged.
            EXPECT_EQ(s.rows[j][3], mode == 0 ? r.Fobs : mode == 1 ? r.Fc : r.Aux2);
            EXPECT_NEAR(s.rows[j][4], 1.0f / r.S, 1e-5);
            EXPECT_TRUE(s.visible[j]);
        }
    }
    // The cut to the existing entries applies to the spots; the builder does not correct the count
    // in the crystal's list.
    EXPECT_EQ(list.Num_Refs, 5);
    // An empty list leaves the spots as they were; the nodes are rebuilt.
    list.Num_Refs = 0;
    // Emptied first, so that a positive number of nodes afterwards can only come from the new
    // build.
    The_Nodes() = {};
    Build_Lattice_3D();
    EXPECT_EQ(The_Spots().count, 3);
    EXPECT_GT(The_Nodes().list.Num_Refs, 0);
    const Mat3<float>& m3 = The_Builder_Results().lattice_matrix;
    // For the cubic cell the lattice matrix is the frame itself, with a* = 1/5 on the diagonal.
    EXPECT_NEAR(m3(0, 0), 0.2f, 1e-7);
    EXPECT_NEAR(m3(1, 1), 0.2f, 1e-7);
    EXPECT_NEAR(m3(2, 2), 0.2f, 1e-7);
}

// ---------------------------------------------------------------------------
// Cell axes and layer bounds

TEST_F(Builders, CellAxesOfEachCellWithTheViewMatrixOfTheFirst) {
    // Both cells are picked by position, so the table must hold at least twelve cells and keep
    // their order.
    const Oracle_Cell& c1 = oracle().cells[10];  // 5 6 7 70 80 60
    const Oracle_Cell& c2 = oracle().cells[11];  // monoclinic
    The_Crystal().cell_count = 2;
    The_Crystal().cells[0] = make_cell(c1.p);
    The_Crystal().cells[1] = make_cell(c2.p);
    The_Cell_Axes().axes[2][1] = {3, 3, 3};  // a stale third cell is cleared
    Build_Cell_Axes();
    const Cell_Axes& a = The_Cell_Axes();
    for (int i = 0; i < 2; ++i) {
        const Oracle_Cell& c = i == 0 ? c1 : c2;
        const Cell_Frame& f = a.axes[static_cast<std::size_t>(i)];
        // A frame holds the origin first and then a*, b* and c*, which is why the axes below are
        // read at j + 1.
        EXPECT_EQ(f[0], (Vec3<float>{}));
        // Lengths and angles of a*, b*, c* are the reciprocal parameters (cctbx).
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_NEAR(norm(f[j + 1]), c.r[j], 1e-5 * c.r[j]);
        }
        auto angle = [](const Vec3<float>& u, const Vec3<float>& v) {
            return std::acos((double(u[0]) * v[0] + double(u[1]) * v[1] + double(u[2]) * v[2]) /
                             (norm(u) * norm(v))) *
                   180.0 / Pi;
        };
        // Each reciprocal angle lies between the two axes that are not its own: al* between b* and
        // c*, be* between a* and c*, ga* between a* and b*.
        EXPECT_NEAR(angle(f[2], f[3]), c.r[3], 1e-3);
        EXPECT_NEAR(angle(f[1], f[3]), c.r[4], 1e-3);
        EXPECT_NEAR(angle(f[1], f[2]), c.r[5], 1e-3);
        EXPECT_NEAR(f[1][1], 0.0, 1e-7);  // a* along x, b* in the x-y plane
        EXPECT_NEAR(f[1][2], 0.0, 1e-7);
        EXPECT_NEAR(f[2][2], 0.0, 1e-7);
    }
    EXPECT_EQ(a.axes[2], Cell_Frame{});
    // A fresh build starts unturned, with the turned axes and the view's copy both equal to the
    // frames just computed.
    EXPECT_EQ(a.turned, a.axes);
    EXPECT_EQ(The_View().cell_frames, a.axes);
    // The view matrix undoes the first cell's frame: it takes a*, b*, c* back to the unit vectors.
    const Builder_Results& r = The_Builder_Results();
    EXPECT_EQ(The_View().orientation, r.view_matrix);
    for (int j = 0; j < 3; ++j) {
        // The axes of the first cell are the columns of the base frame. The view matrix is its
        // inverse, so the product with axis j must give the unit vector j.
        EXPECT_EQ(r.base_frame(0, j), a.axes[0][static_cast<std::size_t>(j + 1)][0]);
        const Vec3<float> u =
            core::matrix_vector(r.view_matrix, a.axes[0][static_cast<std::size_t>(j + 1)]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(u[static_cast<std::size_t>(k)], j == k ? 1.0 : 0.0, 1e-5);
    }
    // Without cells nothing changes.
    const Cell_Axes before = The_Cell_Axes();
    The_Crystal().cell_count = 0;
    // A marker that differs from the view matrix of the triclinic cell, so a build that still
    // wrote the orientation would be noticed.
    The_View().orientation = Mat3<float>::identity();
    Build_Cell_Axes();
    EXPECT_EQ(The_Cell_Axes().axes, before.axes);
    EXPECT_EQ(The_View().orientation, Mat3<float>::identity());
}

TEST_F(Builders, LayerBoundsSpanTheReflectionsAndStartAtTheFirstLayerFromZero) {
    // An empty list has no minimum or maximum, so the ranges must fall back to zero instead of
    // keeping the start values of a search.
    Set_Layer_Bounds();  // empty list
    EXPECT_EQ(The_View().layer_range, (std::array<std::array<int, 2>, 3>{}));
    EXPECT_EQ(The_View().layer, (Vec3<int>{0, 0, 0}));

    auto& list = The_Crystal().reflections;
    list.Refs.assign(4, {});
    list.Refs[0].H = {-2, 1, 3};
    list.Refs[1].H = {3, -4, 5};
    list.Refs[2].H = {1, 0, 2};
    list.Refs[3].H = {-9, -9, -9};  // beyond the count
    // One fewer than the entries: the triple of -9 must not widen the ranges yet.
    list.Num_Refs = 3;
    Set_Layer_Bounds();
    // Minimum and maximum per index over the first three entries: h from -2, 3, 1, k from 1, -4,
    // 0, and l from 3, 5, 2.
    EXPECT_EQ(The_View().layer_range,
              (std::array<std::array<int, 2>, 3>{{{-2, 3}, {-4, 1}, {2, 5}}}));
    // The starting layer is 0 where the range includes it, as for h and k. For l the range 2 to 5
    // does not, so it starts at 2, the end nearest zero.
    EXPECT_EQ(The_View().layer, (Vec3<int>{0, 0, 2}));
    list.Num_Refs = 9;  // a count beyond the entries: the walk stops at the entries
    Set_Layer_Bounds();
    // All four entries now count, so the triple of -9 sets the three minima while the maxima stay.
    EXPECT_EQ(The_View().layer_range,
              (std::array<std::array<int, 2>, 3>{{{-9, 3}, {-9, 1}, {-9, 5}}}));
}

}  // namespace
}  // namespace kestrel::spotscope
