// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/distance_report.hpp"

#include "fixture.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace kestrel::crystal {
namespace {

using testing::fraction_vector;
using testing::group_of;
using testing::cell_of;

using symmetry::Space_Group_Data;

Atom_List atoms_at(const std::vector<Vec3<float>>& xs, const std::vector<std::string>& labels = {}) {
    Atom_List list;
    Allocate_Atom_List(static_cast<int>(xs.size()), list);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        list.Atoms[i].Coords = xs[i];
        list.Atoms[i].Label = core::fixed(i < labels.size() ? labels[i] : "X" + std::to_string(i + 1), 20);
    }
    return list;
}

// The image of slot k of atom i as the tables define it.
Vec3<float> slot_position(const Space_Group_Data& g, const Atom_List& atoms, int k, int i) {
    const Coordination_Data& t = Coordination_Tables();
    const std::size_t s = t.slot(k, i);
    const Vec3<float> y = symmetry::Apply_Sym_Op(g.Operators.at(t.Neighbour_Op[s] - 1),
                                                 atoms.Atoms.at(t.Neighbour_Atom[s] - 1).Coords);
    return {y[0] + t.Neighbour_Shift[s][0], y[1] + t.Neighbour_Shift[s][1], y[2] + t.Neighbour_Shift[s][2]};
}

double number_at(const std::string& line, std::size_t from, std::size_t width) {
    return std::stod(line.substr(from, width));
}


// A listing row read back by its columns.
struct Row {
    int centre = 0, other = 0, op = 0;
    double distance = 0;
    Vec3<float> position{}, translation{};
    std::string op_text;
};

// An angle block read back: the two neighbours' positions and the angles
// at the central atom, at the second and at the first neighbour.
struct Angle_Block {
    Vec3<float> first{}, second{};
    std::array<double, 3> angles{};
};

struct Parsed_Listing {
    std::vector<std::vector<Row>> rows;           // per central atom
    std::vector<std::vector<Angle_Block>> angles;  // per central atom
};

Parsed_Listing parse_listing(const std::vector<std::string>& records) {
    Parsed_Listing p;
    bool in_rows = false;
    for (std::size_t r = 0; r < records.size(); ++r) {
        const std::string& line = records[r];
        if (line.rfind("    Distances less than", 0) == 0) {
            p.rows.emplace_back();
            p.angles.emplace_back();
        } else if (line.rfind(" Orig. extr.", 0) == 0) {
            in_rows = true;
        } else if (line.rfind("   -  Angles around atom:", 0) == 0) {
            in_rows = false;
        } else if (in_rows && line.size() > 85) {
            Row row;
            row.centre = std::stoi(line.substr(1, 4));
            row.other = std::stoi(line.substr(5, 4));
            row.op = std::stoi(line.substr(9, 4));
            row.distance = number_at(line, 31, 9);
            for (int m = 0; m < 3; ++m) row.position[m] = static_cast<float>(number_at(line, 43 + 8 * m, 8));
            row.translation = fraction_vector(line.substr(69, line.find(')', 69) - 68));
            row.op_text = line.substr(84);
            p.rows.back().push_back(row);
        } else if (line.rfind("     Atm-1   Atm-2   Atm-3", 0) == 0 && r + 4 < records.size()) {
            Angle_Block b;
            for (int a = 0; a < 3; ++a) b.angles[a] = number_at(records[r + 1 + a], 28, 8);
            for (int m = 0; m < 3; ++m) {
                b.first[m] = static_cast<float>(number_at(records[r + 4], 18 + 8 * m, 8));
                b.second[m] = static_cast<float>(number_at(records[r + 4], 53 + 8 * m, 8));
            }
            p.angles.back().push_back(b);
        }
    }
    return p;
}

bool near3(const Vec3<float>& a, const Vec3<float>& b, float tol) {
    return std::fabs(a[0] - b[0]) <= tol && std::fabs(a[1] - b[1]) <= tol && std::fabs(a[2] - b[2]) <= tol;
}

// ---------------------------------------------------------------------------

// The listing of a 2-atom structure, line by line. P -1, orthogonal cell
// 4 x 5 x 6, Fe1 at (0.1,0.1,0) = (0.4,0.5,0) A, O1 at (0.35,0.1,0) =
// (1.4,0.5,0) A, d_max = d_angle = 1.6. By hand (positions in angstroms):
// around Fe1, its inverse -x at (-0.4,-0.5,0), |(-0.8,-1,0)| = sqrt 1.64 =
// 1.28062, found first (atom 1 before atom 2), then O1 itself at 1.0; every
// other image is farther than 1.6 (O1 inverted 2.059, shifted by +a 2.417).
// Around O1: Fe1 at 1.0, then O1 inverted and shifted by +a, (2.6,-0.5,0) =
// fractional (0.65,-0.1,0), |(1.2,-1,0)| = sqrt 2.44 = 1.56205.
// Angles (numpy arccos of the normalised dot products, run by hand):
// at Fe1 between Fe1' and O1 128.65981, at O1 29.05460, at Fe1' 22.28559
// (r3 = |(1.8,1,0)| = sqrt 4.24 = 2.05913); at O1 between Fe1 and O1''
// 140.19443, at O1'' 15.36162, at Fe1 24.44395 (r3 = sqrt 5.84 = 2.41661).
TEST(DistanceAngleReport, ListingOfTwoAtomsByHand) {
    const Crystal_Cell cell = cell_of({4, 5, 6}, {90, 90, 90});
    const Atom_List atoms = atoms_at({{0.1f, 0.1f, 0.0f}, {0.35f, 0.1f, 0.0f}}, {"Fe1", "O1"});
    std::vector<std::string> got;
    Distance_Angle_Records(1.6f, 1.6f, cell, group_of("P -1"), atoms, got);
    ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();
    const std::string long_rule = "    " + std::string(67, '-');
    const std::string short_rule = "   " + std::string(55, '-');
    const std::string column_header =
        " Orig. extr. p.equiv.           Distance      x_ext   y_ext   z_ext  (tx,ty,tz)     Sym. op.";
    // Operator 2 (even) in columns 36-70 of line 1 (80 columns); line 2 blank.
    const std::string op_line = std::string(35, ' ') + " => SYMM( 2): -x,-y,-z" + std::string(23, ' ');
    const std::vector<std::string> want = {
        "",
        " => Symmetry operators combined with inversion centre:",
        op_line,
        std::string(80, ' '),
        "",
        "",
        long_rule,
        "    Distances less than  1.6000  to atom: Fe1    0.1000  0.1000  0.0000",
        long_rule,
        "", "", "", "",
        column_header,
        "", "",
        // 1 | 2-13 numbers | "  (" label ")-(" label "):" | F9.4 | 3 blanks |
        // 3F8.4 | 2 blanks | translation from 70 | operator from 85
        "    1   1   2  (Fe1  )-(Fe1  ):   1.2806    -0.1000 -0.1000  0.0000  (0,0,0)        -x,-y,-z",
        "    1   2   1  (Fe1  )-(O1   ):   1.0000     0.3500  0.1000  0.0000  (0,0,0)        x,y,z",
        "",
        "",
        short_rule,
        "   -  Angles around atom: Fe1    0.1000  0.1000  0.0000",
        short_rule,
        "",
        "",
        "     Atm-1   Atm-2   Atm-3            d12 =  1.2806  d23 =  1.0000   d13 =  2.0591",
        "    (Fe1  )-(Fe1  )-(O1   ): 128.660",
        "    (Fe1  )-(O1   )-(Fe1  ):  29.055",
        "    (Fe1  )-(Fe1  )-(O1   ):  22.286",
        "         (Fe1  ) : -0.1000 -0.1000  0.0000  (O1   ) :  0.3500  0.1000  0.0000",
        "",
        "",
        long_rule,
        "    Distances less than  1.6000  to atom: O1     0.3500  0.1000  0.0000",
        long_rule,
        "", "", "", "",
        column_header,
        "", "",
        "    2   1   1  (O1   )-(Fe1  ):   1.0000     0.1000  0.1000  0.0000  (0,0,0)        x,y,z",
        "    2   2   2  (O1   )-(O1   ):   1.5620     0.6500 -0.1000  0.0000  (1,0,0)        -x,-y,-z",
        "",
        "",
        short_rule,
        "   -  Angles around atom: O1     0.3500  0.1000  0.0000",
        short_rule,
        "",
        "",
        "     Atm-1   Atm-2   Atm-3            d12 =  1.0000  d23 =  1.5620   d13 =  2.4166",
        "    (Fe1  )-(O1   )-(O1   ): 140.194",
        "    (O1   )-(O1   )-(Fe1  ):  15.362",
        "    (O1   )-(Fe1  )-(O1   ):  24.444",
        "         (Fe1  ) :  0.1000  0.1000  0.0000  (O1   ) :  0.6500 -0.1000  0.0000",
    };
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(got[k], want[k]) << "line " << k + 1;

    // The tables hold what was listed; the slots describe the images.
    const Coordination_Data& t = Coordination_Tables();
    ASSERT_EQ(t.Neighbour_Count, (std::vector<int>{2, 2}));
    EXPECT_EQ(t.Neighbour_Op[t.slot(0, 0)], 2);
    EXPECT_EQ(t.Neighbour_Shift[t.slot(1, 1)], (Vec3<float>{1, 0, 0}));
    EXPECT_TRUE(near3(slot_position(group_of("P -1"), atoms, 1, 1), {0.65f, -0.1f, 0.0f}, 1e-6f));
    EXPECT_EQ(t.Neighbour_Dist_Sigma[t.slot(0, 0)], 0.0f);
}

// Distances per atom against cctbx pair_asu_table, images and symmetry codes
// read back from the listing, angles against uctbx unit_cell.angle
// (tools/crystal/distance_report_oracle.py).
TEST(DistanceAngleReport, AgreesWithCctbx) {
    const auto records = testing::read_fixture("distance_report_cctbx.txt", "structure");
    std::vector<std::string> symbols;
    {
        std::ifstream in(std::string(KESTREL_CRYSTAL_TEST_DATA) + "/distance_report_cctbx.txt");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("symbol ", 0) == 0) symbols.push_back(line.substr(7));
    }
    ASSERT_EQ(records.size(), 8u);
    ASSERT_EQ(symbols.size(), records.size());
    for (std::size_t s = 0; s < records.size(); ++s) {
        const auto& rec = records[s];
        SCOPED_TRACE(symbols[s]);
        const Space_Group_Data g = group_of(symbols[s]);
        const std::vector<double>& p = rec.at("cell");
        const Crystal_Cell cell = cell_of({float(p[0]), float(p[1]), float(p[2])}, {float(p[3]), float(p[4]), float(p[5])});
        const float d_max = float(rec.at("cutoff")[0]), d_angle = float(rec.at("cutoff")[1]);
        const std::vector<double>& xs = rec.at("atom");
        std::vector<Vec3<float>> coords;
        for (std::size_t a = 0; a < xs.size(); a += 3) coords.push_back({float(xs[a]), float(xs[a + 1]), float(xs[a + 2])});
        const Atom_List atoms = atoms_at(coords);
        const int n = atoms.Num_Atoms;
        std::vector<std::string> listing;
        Distance_Angle_Records(d_max, d_angle, cell, g, atoms, listing);
        ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();
        const Coordination_Data& t = Coordination_Tables();
        const Parsed_Listing parsed = parse_listing(listing);
        ASSERT_EQ(parsed.rows.size(), std::size_t(n));

        // cctbx neighbours, per central atom: atom, distance, image.
        struct Nb { int j; double d; Vec3<float> x; };
        std::vector<std::vector<Nb>> want(n);
        const std::vector<double>& nb = rec.at("nb");
        for (std::size_t e = 0; e < nb.size(); e += 6)
            want[int(nb[e]) - 1].push_back({int(nb[e + 1]), nb[e + 2], {float(nb[e + 3]), float(nb[e + 4]), float(nb[e + 5])}});
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE("atom " + std::to_string(i + 1));
            ASSERT_EQ(t.Neighbour_Count[i], int(want[i].size()));
            ASSERT_EQ(parsed.rows[i].size(), want[i].size());
            std::vector<bool> used(want[i].size(), false);
            for (int k = 0; k < t.Neighbour_Count[i]; ++k) {
                const std::size_t sl = t.slot(k, i);
                const Vec3<float> x = slot_position(g, atoms, k, i);
                bool matched = false;
                for (std::size_t w = 0; w < want[i].size() && !matched; ++w) {
                    if (used[w] || want[i][w].j != t.Neighbour_Atom[sl]) continue;
                    if (std::fabs(want[i][w].d - t.Neighbour_Dist[sl]) > 2e-4 || !near3(want[i][w].x, x, 2e-5f)) continue;
                    used[w] = matched = true;
                }
                EXPECT_TRUE(matched) << "slot " << k << " atom " << t.Neighbour_Atom[sl] << " d " << t.Neighbour_Dist[sl];
                // The row: the tables' entry, and its operator text and
                // translation applied to the partner give the coordinates shown.
                const Row& row = parsed.rows[i][k];
                EXPECT_EQ(row.centre, i + 1);
                EXPECT_EQ(row.other, t.Neighbour_Atom[sl]);
                EXPECT_EQ(row.op, t.Neighbour_Op[sl]);
                EXPECT_NEAR(row.distance, t.Neighbour_Dist[sl], 5e-5);
                symmetry::Sym_Op op;
                symmetry::Read_Sym_Op_Text(row.op_text, 1, op.Rotation_Part, &op.Translation_Part);
                const Vec3<float> y = symmetry::Apply_Sym_Op(op, coords[row.other - 1]);
                const Vec3<float> image{y[0] + row.translation[0], y[1] + row.translation[1], y[2] + row.translation[2]};
                EXPECT_TRUE(near3(image, row.position, 6e-5f)) << "row " << k;
            }
            // Angles: every pair of neighbours within d_angle, matched by the
            // two positions in either order.
            std::vector<std::array<double, 9>> angles;
            const std::vector<double>& an = rec.count("angle") ? rec.at("angle") : std::vector<double>{};
            for (std::size_t e = 0; e < an.size(); e += 10)
                if (int(an[e]) == i + 1) angles.push_back({an[e + 1], an[e + 2], an[e + 3], an[e + 4], an[e + 5], an[e + 6], an[e + 7], an[e + 8], an[e + 9]});
            ASSERT_EQ(parsed.angles[i].size(), angles.size());
            for (const Angle_Block& b : parsed.angles[i]) {
                bool matched = false;
                for (const auto& a : angles) {
                    const Vec3<float> pa{float(a[0]), float(a[1]), float(a[2])}, pb{float(a[3]), float(a[4]), float(a[5])};
                    const bool same = near3(b.first, pa, 6e-5f) && near3(b.second, pb, 6e-5f);
                    const bool swapped = near3(b.first, pb, 6e-5f) && near3(b.second, pa, 6e-5f);
                    if (!same && !swapped) continue;
                    matched = true;
                    EXPECT_NEAR(b.angles[0], a[6], 1e-3);
                    EXPECT_NEAR(b.angles[1], same ? a[7] : a[8], 1e-3);
                    EXPECT_NEAR(b.angles[2], same ? a[8] : a[7], 1e-3);
                }
                EXPECT_TRUE(matched);
            }
        }
    }
}

// Number of records that start with prefix.
int count_prefix(const std::vector<std::string>& records, std::string_view prefix) {
    int n = 0;
    for (const std::string& r : records) n += r.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// The operator lines: operators Reduced_Op_Count+1..2 Reduced_Op_Count, odd
// numbers in columns 1-34, even ones in 36-70, then the next line; lines 1 to
// one more than the count of even numbers, at most 12, 80 columns each.
TEST(DistanceAngleReport, OperatorLines) {
    const Crystal_Cell cell = cell_of({5, 5, 5}, {90, 90, 90});
    const Atom_List none = atoms_at({});
    const auto entry = [](int m, const std::string& text, std::size_t width) {
        return core::fixed(" => SYMM(" + std::string(m < 10 ? " " : "") + std::to_string(m) + "): " + text, width);
    };
    std::vector<std::string> got;
    // P -3: operators 4, 5, 6 (-x,-y,-z; y,-x+y,-z; x-y,x,-z): 4 alone at
    // column 36 of line 1, 5 and 6 on line 2, line 3 blank.
    Distance_Angle_Records(3.0f, 0.0f, cell, group_of("P -3"), none, got);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[1], " => Symmetry operators combined with inversion centre:");
    EXPECT_EQ(got[2], std::string(35, ' ') + entry(4, "-x,-y,-z", 45));
    EXPECT_EQ(got[3], entry(5, "y,-x+y,-z", 35) + entry(6, "x-y,x,-z", 45));
    EXPECT_EQ(got[4], std::string(80, ' '));
    // Origin choice 1, centre at (1/4,1/4,1/4): the operators combined with
    // that inversion are listed too (texts of the group table).
    Distance_Angle_Records(3.0f, 0.0f, cell, group_of("P n n n:1"), none, got);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[2], entry(5, "-x+1/2,-y+1/2,-z+1/2", 35) + entry(6, "x+1/2,y+1/2,-z+1/2", 45));
    EXPECT_EQ(got[3], entry(7, "-x+1/2,y+1/2,z+1/2", 35) + entry(8, "x+1/2,-y+1/2,z+1/2", 45));
    // P m -3 m: operators 25..48, twelve full lines and no blank one.
    Distance_Angle_Records(3.0f, 0.0f, cell, group_of("P m -3 m"), none, got);
    ASSERT_EQ(got.size(), 14u);
    EXPECT_EQ(got[13].substr(0, 14), " => SYMM(47): ");
    EXPECT_EQ(got[13].substr(35, 14), " => SYMM(48): ");
    // An entry longer than its half line (36 characters here) is kept whole:
    // the even entry of its line then starts after one blank column, as it
    // does after column 35 (columns 1-36, 37 blank, 38-59, blanks to 80).
    Space_Group_Data long_text = group_of("P -3");
    long_text.Operator_Texts[4] = core::fixed("-x+y+1/2,-x+1/4,-z+3/4", 50);
    Distance_Angle_Records(3.0f, 0.0f, cell, long_text, none, got);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[3], " => SYMM( 5): -x+y+1/2,-x+1/4,-z+3/4  => SYMM( 6): x-y,x,-z" + std::string(21, ' '));
    // Acentric: neither lines nor heading.
    Distance_Angle_Records(3.0f, 0.0f, cell, group_of("P 21 21 21"), none, got);
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(Geometry_Error());
    // A record claiming 30 operators combined with the inversion: 24 fit in
    // the 12 lines; the rest are reported, not written.
    Space_Group_Data big = group_of("P 1");
    big.Centre_Kind = 2;
    big.Reduced_Op_Count = 30;
    big.General_Multiplicity = 60;
    big.Operators.assign(60, big.Operators[0]);
    big.Operator_Texts.assign(60, big.Operator_Texts[0]);
    Distance_Angle_Records(3.0f, 0.0f, cell, big, none, got);
    EXPECT_EQ(got.size(), 14u);
    EXPECT_TRUE(Geometry_Error());
    EXPECT_EQ(Geometry_Error_Message(), " => Too many symmetry operators to list: 30 (room for 24)");
}

TEST(DistanceAngleReport, SearchEdgeCases) {
    const Coordination_Data& t = Coordination_Tables();
    std::vector<std::string> got;
    // One atom at the origin of P m -3 m, a = d_max = 4: its six translates
    // at exactly d_max, each once under the identity although all 48
    // operators map the atom onto itself, a outermost, c innermost; the 15
    // pairs of them at exactly d_angle = 4 give angles (90 at the atom for
    // 12 pairs, 180 for the 3 opposite ones).
    const Crystal_Cell cube = cell_of({4, 4, 4}, {90, 90, 90});
    const Space_Group_Data pm3m = group_of("P m -3 m");
    const Atom_List one = atoms_at({{0, 0, 0}});
    Distance_Angle_Records(4.0f, 4.0f, cube, pm3m, one, got);
    ASSERT_FALSE(Geometry_Error());
    const Parsed_Listing p = parse_listing(got);
    ASSERT_EQ(p.rows.size(), 1u);
    const std::vector<Vec3<float>> order = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    ASSERT_EQ(p.rows[0].size(), order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        EXPECT_EQ(p.rows[0][k].op, 1);
        EXPECT_EQ(p.rows[0][k].translation, order[k]);
        EXPECT_EQ(t.Neighbour_Shift[t.slot(int(k), 0)], order[k]);
        EXPECT_EQ(p.rows[0][k].distance, 4.0);
    }
    ASSERT_EQ(p.angles[0].size(), 15u);
    int right = 0, straight = 0;
    for (const Angle_Block& b : p.angles[0]) {
        right += b.angles[0] == 90.0 ? 1 : 0;
        straight += b.angles[0] == 180.0 ? 1 : 0;
    }
    EXPECT_EQ(right, 12);
    EXPECT_EQ(straight, 3);
    // d_angle 0.001: no angle section; the distances as before.
    Distance_Angle_Records(4.0f, 0.001f, cube, pm3m, one, got);
    EXPECT_EQ(count_prefix(got, "   -  Angles around atom:"), 0);
    EXPECT_EQ(t.Neighbour_Count[0], 6);

    // Acentric P 21 21 21 (Reduced_Op_Count 4): the images of an atom in a
    // general position come from operators 1 to 4 only.
    const Crystal_Cell c5 = cell_of({5, 5, 5}, {90, 90, 90});
    Distance_Angle_Records(4.0f, 0.0f, c5, group_of("P 21 21 21"), atoms_at({{0.1f, 0.2f, 0.3f}}), got);
    ASSERT_GT(t.Neighbour_Count[0], 0);
    for (int k = 0; k < t.Neighbour_Count[0]; ++k) EXPECT_LE(t.Neighbour_Op[t.slot(k, 0)], 4);

    // Two atoms on one site, P 1, a = 3, d_max = d_angle = 3: neither is
    // the other's neighbour (distance 0), each has its own six translates
    // and the other's six; a translate of A and the same translate of B
    // coincide (r3 = 0): angle 0 at the central atom and 90 at both
    // neighbours, the limit of a vanishing base.
    const Atom_List pair = atoms_at({{0.2f, 0.3f, 0.4f}, {0.2f, 0.3f, 0.4f}}, {"A", "B"});
    Distance_Angle_Records(3.0f, 3.0f, cell_of({3, 3, 3}, {90, 90, 90}), group_of("P 1"), pair, got);
    EXPECT_EQ(t.Neighbour_Count, (std::vector<int>{12, 12}));
    int coincident = 0;
    const Parsed_Listing two = parse_listing(got);
    for (const Angle_Block& b : two.angles[0])
        if (b.first == b.second) {
            ++coincident;
            EXPECT_EQ(b.angles, (std::array<double, 3>{0.0, 90.0, 90.0}));
        }
    EXPECT_EQ(coincident, 6);
    // The angle of a pair on one place, directly.
    EXPECT_EQ(Neighbour_Angles(2.0, 2.0, 0.0), (std::array<float, 3>{0.0f, 90.0f, 90.0f}));

    // An empty list writes nothing but the operator lines and leaves the
    // tables empty.
    Distance_Angle_Records(3.0f, 3.0f, c5, group_of("P 1"), atoms_at({}), got);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(t.Atom_Count, 0);
    EXPECT_TRUE(t.Neighbour_Count.empty());
}

// Coordinates far outside the cell: P 1, 5 A cube, A at (0.1,0.1,0.1) and B
// at (4.3,0.1,0.1), one cell edge times 0.2 = 1 A from a translate of A.
// The translations are counted from the image's shift next to the central
// atom, so B - (4,0,0) is found at 1.0 (a box of nint(1.5/5 + 2.5) = 3
// cells about the origin would miss it), and A + (4,0,0) around B.
TEST(DistanceAngleReport, CoordinatesOutsideTheCell) {
    const Atom_List atoms = atoms_at({{0.1f, 0.1f, 0.1f}, {4.3f, 0.1f, 0.1f}});
    std::vector<std::string> got;
    Distance_Angle_Records(1.5f, 0.0f, cell_of({5, 5, 5}, {90, 90, 90}), group_of("P 1"), atoms, got);
    const Coordination_Data& t = Coordination_Tables();
    ASSERT_EQ(t.Neighbour_Count, (std::vector<int>{1, 1}));
    EXPECT_EQ(t.Neighbour_Atom[t.slot(0, 0)], 2);
    EXPECT_EQ(t.Neighbour_Shift[t.slot(0, 0)], (Vec3<float>{-4, 0, 0}));
    EXPECT_NEAR(t.Neighbour_Dist[t.slot(0, 0)], 1.0f, 2e-6f);
    EXPECT_EQ(t.Neighbour_Shift[t.slot(0, 1)], (Vec3<float>{4, 0, 0}));
    EXPECT_EQ(parse_listing(got).rows[0][0].translation, (Vec3<float>{-4, 0, 0}));
}

// Max_Neighbours = max(Num_Atoms x General_Multiplicity, trunc((d_max/0.4)^3))
// = max(2 x 1, 1) = 2 for two atoms in P 1 with d_max = 0.4.
TEST(DistanceAngleReport, NeighbourCapacity) {
    const Coordination_Data& t = Coordination_Tables();
    const Space_Group_Data p1 = group_of("P 1");
    const Atom_List atoms = atoms_at({{0, 0, 0}, {0.5f, 0, 0}}, {"Alpha1", "Beta"});
    std::vector<std::string> got;
    // a = 0.7: each atom has the other at 0.35 on both sides (own translates
    // at 0.7): exactly 2 neighbours, accepted.
    Distance_Angle_Records(0.4f, 0.0f, cell_of({0.7f, 10, 10}, {90, 90, 90}), p1, atoms, got);
    ASSERT_EQ(t.Max_Neighbours, 2);
    EXPECT_FALSE(Geometry_Error());
    EXPECT_EQ(t.Neighbour_Count, (std::vector<int>{2, 2}));
    // a = 0.35: the first atom's own translates at 0.35 fill both slots and
    // the other atom at 0.175 is one too many: the error names the atom by
    // its 5-character label, its count stays 0, the two rows are listed.
    Distance_Angle_Records(0.4f, 0.0f, cell_of({0.35f, 10, 10}, {90, 90, 90}), p1, atoms, got);
    EXPECT_TRUE(Geometry_Error());
    EXPECT_EQ(Geometry_Error_Message(), " => Too many distances around atom: Alpha");
    EXPECT_EQ(t.Neighbour_Count, (std::vector<int>{0, 0}));
    EXPECT_EQ(t.Neighbour_Atom[t.slot(1, 0)], 1);
    EXPECT_EQ(parse_listing(got).rows.at(0).size(), 2u);
    // A new call clears the error.
    Distance_Angle_Records(0.4f, 0.0f, cell_of({0.7f, 10, 10}, {90, 90, 90}), p1, atoms, got);
    EXPECT_FALSE(Geometry_Error());

    // The search itself stops when its list of found positions is full (the
    // central atom and one image here), offering nothing more.
    Image_Search_Settings settings;
    settings.op_count = 1;
    settings.found_capacity = 2;
    const Image_Search_Plan plan = Make_Image_Search_Plan(0.4f, cell_of({0.35f, 10, 10}, {90, 90, 90}), p1, settings);
    const std::vector<Vec3<float>> xs = {{0, 0, 0}};
    std::vector<Vec3<float>> found;
    int offered = 0;
    const auto end = Search_Images(plan, xs[0], xs, [&](const Image_Candidate&) {
        ++offered;
        return Image_Verdict::Accept;
    }, found);
    EXPECT_EQ(end, Image_Search_End::Found_Full);
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(found.size(), 2u);
}

// Input that makes no sense ends with a message or with nothing found, never
// with a crash or a hang.
TEST(DistanceAngleReport, BadInput) {
    const Crystal_Cell c5 = cell_of({5, 5, 5}, {90, 90, 90});
    const Space_Group_Data g = group_of("P 21/c");
    std::vector<std::string> got;
    // Cut-offs whose tables could not be held: refused by the sizing.
    for (float d : {std::nanf(""), 1.0e6f, INFINITY}) {
        Distance_Angle_Records(d, 1.0f, c5, g, atoms_at({{0.1f, 0.2f, 0.3f}}), got);
        EXPECT_TRUE(Geometry_Error()) << d;
        EXPECT_TRUE(got.empty());
    }
    // A negative cut-off finds nothing.
    Distance_Angle_Records(-2.0f, 1.0f, c5, g, atoms_at({{0.1f, 0.2f, 0.3f}}), got);
    EXPECT_FALSE(Geometry_Error());
    EXPECT_EQ(Coordination_Tables().Neighbour_Count, (std::vector<int>{0}));
    // A coordinate that is not a number: that atom has no neighbours and is
    // nobody's neighbour.
    Distance_Angle_Records(4.0f, 4.0f, c5, g, atoms_at({{0.1f, 0.2f, 0.3f}, {std::nanf(""), 0.5f, 0.5f}}), got);
    EXPECT_FALSE(Geometry_Error());
    const Coordination_Data& t = Coordination_Tables();
    EXPECT_EQ(t.Neighbour_Count[1], 0);
    for (int k = 0; k < t.Neighbour_Count[0]; ++k) EXPECT_EQ(t.Neighbour_Atom[t.slot(k, 0)], 1);
    // A cell that failed to build (a zero edge) and a list claiming more
    // atoms than it holds.
    Crystal_Cell bad;
    Build_Crystal_Cell({0, 5, 5}, {90, 90, 90}, bad);
    ASSERT_TRUE(Cell_Error());
    Atom_List short_list = atoms_at({{0.1f, 0.2f, 0.3f}});
    short_list.Num_Atoms = 3;
    Distance_Angle_Records(3.0f, 3.0f, bad, g, short_list, got);
    Distance_Angle_Records(3.0f, 3.0f, c5, g, short_list, got);
    EXPECT_EQ(Coordination_Tables().Atom_Count, 3);
    EXPECT_EQ(Coordination_Tables().Neighbour_Count[2], 0);
}

// The listing goes to the unit given; none, or unit 0, writes nothing and
// fills the tables all the same.
TEST(DistanceAngleReport, WritesToTheUnitGiven) {
    const Crystal_Cell cell = cell_of({4, 5, 6}, {90, 90, 90});
    const Atom_List atoms = atoms_at({{0.1f, 0.1f, 0.0f}, {0.35f, 0.1f, 0.0f}}, {"Fe1", "O1"});
    const Space_Group_Data g = group_of("P -1");
    std::vector<std::string> want;
    Distance_Angle_Records(1.6f, 1.6f, cell, g, atoms, want);
    const kestrel::crystal::test::Scratch_Dir scratch("distance_report");
    const std::string path = scratch.file("distance_report_listing.txt");
    ASSERT_EQ(core::unit_open(77, path, core::Open_Status::Replace, core::Open_Action::Write), 0);
    Distance_Angle_Report(1.6f, 1.6f, cell, g, atoms, 77);
    ASSERT_EQ(core::unit_close(77), 0);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, want);

    Dealloc_Coordination_Arrays();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Distance_Angle_Report(1.6f, 1.6f, cell, g, atoms);
    Distance_Angle_Report(1.6f, 1.6f, cell, g, atoms, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Coordination_Tables().Neighbour_Count, (std::vector<int>{2, 2}));
}

}  // namespace
}  // namespace kestrel::crystal
