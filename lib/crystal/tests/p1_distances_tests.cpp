// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/p1_distances.hpp"

#include "fixture.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/distance_report.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace kestrel::crystal {
namespace {

using testing::fraction_vector;

using symmetry::Space_Group_Data;

Space_Group_Data group_of(const std::string& symbol) {
    Space_Group_Data g;
    symmetry::Set_SpaceGroup(symbol, g);
    EXPECT_FALSE(symmetry::Symmetry_Error()) << symbol;
    return g;
}

Crystal_Cell cell_of(Vec3<float> l, Vec3<float> a) {
    Crystal_Cell c;
    Build_Crystal_Cell(l, a, c);
    return c;
}

Atom_List atoms_at(const std::vector<Vec3<float>>& xs, const std::vector<std::string>& labels = {}) {
    Atom_List list;
    Allocate_Atom_List(static_cast<int>(xs.size()), list);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        list.Atoms[i].Coords = xs[i];
        list.Atoms[i].Label = core::fixed(i < labels.size() ? labels[i] : "X" + std::to_string(i + 1), 20);
    }
    return list;
}

// A table of the given atoms as they stand (labels and coordinates), with the
// slots the allocation gives for d.
Cell_Atom_Table table_of(const std::vector<Vec3<float>>& xs, const std::vector<std::string>& labels, float d) {
    Cell_Atom_Table t;
    Allocate_Cell_Atom_Table(static_cast<int>(xs.size()), 1, d, t);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        t.Labels[i] = core::fixed(labels[i], 20);
        t.Coords[i] = xs[i];
    }
    return t;
}


// A distance line read back by its columns: P1_dist's (no operator column,
// translation from column 43, image from 62) or Print_Distances' (operator
// in 10-13, distance 33-42, translation from 45, image from 66).
struct Row {
    int centre = 0, other = 0, op = 0;
    double distance = 0;
    Vec3<float> translation{}, position{};
};

std::vector<std::vector<Row>> parse_rows(const std::vector<std::string>& records, bool with_op) {
    std::vector<std::vector<Row>> rows;
    bool in_rows = false;
    const std::size_t d_at = with_op ? 32 : 30, t_at = with_op ? 42 : 40, x_at = with_op ? 65 : 61;
    for (const std::string& line : records) {
        if (line.rfind("    Distances less than", 0) == 0) {
            rows.emplace_back();
            in_rows = false;
        } else if (line.rfind(" Orig. extr.", 0) == 0) {
            in_rows = true;
        } else if (line.rfind(" -------------------", 0) == 0) {
            in_rows = false;
        } else if (in_rows && line.size() >= x_at + 24) {
            Row r;
            r.centre = std::stoi(line.substr(1, 4));
            r.other = std::stoi(line.substr(5, 4));
            if (with_op) r.op = std::stoi(line.substr(9, 4));
            r.distance = std::stod(line.substr(d_at, 10));
            const std::size_t open = line.find('(', t_at);
            r.translation = fraction_vector(line.substr(open, line.find(')', open) - open + 1));
            for (int m = 0; m < 3; ++m) r.position[m] = std::stof(line.substr(x_at + 8 * m, 8));
            rows.back().push_back(r);
        }
    }
    return rows;
}

// The neighbouring matrix read back from the listing.
std::vector<std::vector<int>> parse_matrix(const std::vector<std::string>& records) {
    std::vector<std::vector<int>> m;
    std::size_t r = 0;
    while (r < records.size() && records[r] != " Neighbouring matrix") ++r;
    for (r += 5; r < records.size() && !records[r].empty(); ++r) {
        std::vector<int> row;
        for (std::size_t c = 5; c + 3 <= records[r].size(); c += 3) row.push_back(std::stoi(records[r].substr(c, 3)));
        m.push_back(row);
    }
    return m;
}

double cartesian_distance(const Crystal_Cell& cell, const Vec3<float>& a, const Vec3<float>& b) {
    double s = 0;
    for (int r = 0; r < 3; ++r) {
        double v = 0;
        for (int c = 0; c < 3; ++c) v += double(cell.Cr_Orth_cel(r, c)) * (double(b[c]) - a[c]);
        s += v * v;
    }
    return std::sqrt(s);
}

// a - b integral within tol on every axis.
bool same_modulo_cell(const Vec3<float>& a, const Vec3<float>& b, double tol) {
    for (int m = 0; m < 3; ++m) {
        const double d = double(a[m]) - b[m];
        if (std::fabs(d - std::round(d)) > tol) return false;
    }
    return true;
}

// No two entries of the distinct list are one distance for one pair of
// prefixes, and every neighbour's distance has its entry.
void expect_distinct_list_sound(const Cell_Atom_Table& t) {
    const auto pair_of = [&](int e) { return t.Dist_Labels[e].substr(0, 8); };
    for (int e = 0; e < t.Dist_Count; ++e) {
        EXPECT_EQ(t.Dist_Labels[e].size(), 20u);
        EXPECT_EQ(t.Dist_Labels[e].substr(8), std::string(12, ' '));
        const std::string p = pair_of(e), swapped = p.substr(4) + p.substr(0, 4);
        for (int f = e + 1; f < t.Dist_Count; ++f)
            EXPECT_FALSE(std::fabs(t.Dist_List[e] - t.Dist_List[f]) <= 0.001f &&
                         (pair_of(f) == p || pair_of(f) == swapped))
                << "entries " << e << " and " << f;
    }
    for (int j = 0; j < t.Num_Atoms; ++j)
        for (int s = 0; s < t.Nb_Count[j]; ++s) {
            const std::string l1 = core::fixed(t.Labels[j], 6), l2 = core::fixed(t.Labels[t.Nb_Index(s, j) - 1], 6);
            bool found = false;
            for (int e = 0; e < t.Dist_Count && !found; ++e)
                found = std::fabs(t.Nb_Dist(s, j) - t.Dist_List[e]) <= 0.001f && Same_Label_Prefix(l1, l2, pair_of(e));
            EXPECT_TRUE(found) << "atom " << j + 1 << " slot " << s + 1;
        }
}

const std::string long_rule = "    " + std::string(67, '-');

// ---------------------------------------------------------------------------

// Both listings of one 2-atom structure, line by line, from the layouts. C m m m
// (centring (1/2,1/2,0)), orthogonal cell 4 x 6 x 10, d_max = 3.7; Fe1 at
// (0,0,0), O1 at (0,0,0.2) = (0,0,2) A. By hand: the centring images of an atom
// lie at (+-2,+-3,0) A, sqrt 13 = 3.60555; found in the order of the
// translations (a, then b, centring fastest): (-1/2,-1/2,0), (-1/2,1/2,0),
// (1/2,-1/2,0), (1/2,1/2,0). Fe-O is 2.0; every other image is farther than
// 3.7 (translates along a at 4, O's centring images at sqrt 17 = 4.12).
// Print_Distances applies operators 1..8 (Reduced_Op_Count 4, centre at the
// origin): O1 under x,-y,-z (operator 2) at (0,0,-0.2) is a second Fe-O at
// 2.0; the images of Fe1 under the other operators fall on places already
// found and are not listed again.
TEST(P1Distances, ListingsOfTwoAtomsByHand) {
    const Crystal_Cell cell = cell_of({4, 6, 10}, {90, 90, 90});
    const Space_Group_Data g = group_of("C m m m");
    ASSERT_EQ(g.Reduced_Op_Count, 4);
    ASSERT_EQ(core::trim_right(g.Operator_Texts[1]), "x,-y,-z");
    const std::vector<Vec3<float>> xs = {{0, 0, 0}, {0, 0, 0.2f}};
    Cell_Atom_Table t = table_of(xs, {"Fe1_1", "O1_1"}, 3.7f);
    std::vector<std::string> got;
    core::Matrix<int> matrix;
    P1_Dist_Records(3.7f, cell, g, t, got, &matrix);
    ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();
    // " Orig." header of P1_dist; | 1 blank | I4 I4 | "   (" A6 ")-(" A6 "):" |
    // F10.4 | "  " translation from 41 | T62 3F8.4 |.
    const std::string p1_header =
        " Orig. extr.                    Distance     tx   ty   tz       x_ext   y_ext   z_ext";
    const std::vector<std::string> want_p1 = {
        "", "", long_rule,
        "    Distances less than  3.7000  to atom: Fe1_1   0.0000  0.0000  0.0000",
        long_rule, "", "", "", "", p1_header, "", "",
        "    1   1   (Fe1_1 )-(Fe1_1 ):    3.6056  (-1/2,-1/2,0)       -0.5000 -0.5000  0.0000",
        "    1   1   (Fe1_1 )-(Fe1_1 ):    3.6056  (-1/2,1/2,0)        -0.5000  0.5000  0.0000",
        "    1   1   (Fe1_1 )-(Fe1_1 ):    3.6056  (1/2,-1/2,0)         0.5000 -0.5000  0.0000",
        "    1   1   (Fe1_1 )-(Fe1_1 ):    3.6056  (1/2,1/2,0)          0.5000  0.5000  0.0000",
        "    1   2   (Fe1_1 )-(O1_1  ):    2.0000  (0,0,0)              0.0000  0.0000  0.2000",
        "", "", long_rule,
        "    Distances less than  3.7000  to atom: O1_1    0.0000  0.0000  0.2000",
        long_rule, "", "", "", "", p1_header, "", "",
        "    2   1   (O1_1  )-(Fe1_1 ):    2.0000  (0,0,0)              0.0000  0.0000  0.0000",
        "    2   2   (O1_1  )-(O1_1  ):    3.6056  (-1/2,-1/2,0)       -0.5000 -0.5000  0.2000",
        "    2   2   (O1_1  )-(O1_1  ):    3.6056  (-1/2,1/2,0)        -0.5000  0.5000  0.2000",
        "    2   2   (O1_1  )-(O1_1  ):    3.6056  (1/2,-1/2,0)         0.5000 -0.5000  0.2000",
        "    2   2   (O1_1  )-(O1_1  ):    3.6056  (1/2,1/2,0)          0.5000  0.5000  0.2000",
        // the matrix: 5 blanks and 1..n in I3; each row I3, 2 blanks, n I3
        "", "", " -------------------", " Neighbouring matrix", " -------------------", "",
        "       1  2",
        "",
        "  1    4  1",
        "  2    1  4",
        "",
    };
    ASSERT_EQ(got.size(), want_p1.size());
    for (std::size_t k = 0; k < want_p1.size(); ++k) EXPECT_EQ(got[k], want_p1[k]) << "line " << k + 1;

    // The table: slots in the order listed, shifts whole-cell translation
    // plus centring vector; Fe-Fe 3.6056 and Fe-O 2.0 entered around Fe1,
    // O-Fe 2.0 is the same pair ("Fe1 O1  " read either way), O-O 3.6056 a
    // new one although the distance is Fe-Fe's.
    EXPECT_EQ(t.Nb_Count, (std::vector<int>{5, 5}));
    EXPECT_EQ(t.Nb_Index(4, 0), 2);
    EXPECT_EQ(t.Nb_Shift(1, 0), (Vec3<float>{-0.5f, 0.5f, 0}));
    EXPECT_FLOAT_EQ(t.Nb_Dist(0, 1), 2.0f);
    ASSERT_EQ(t.Dist_Count, 3);
    EXPECT_EQ(t.Dist_Labels[0], core::fixed("Fe1 Fe1", 20));
    EXPECT_EQ(t.Dist_Labels[1], core::fixed("Fe1 O1", 20));
    EXPECT_EQ(t.Dist_Labels[2], core::fixed("O1  O1", 20));
    EXPECT_NEAR(t.Dist_List[0], std::sqrt(13.0), 1e-6);
    EXPECT_NEAR(t.Dist_List[2], std::sqrt(13.0), 1e-6);
    ASSERT_EQ(matrix.rows(), 2);
    EXPECT_EQ((std::vector<int>{matrix(0, 0), matrix(0, 1), matrix(1, 0), matrix(1, 1)}),
              (std::vector<int>{4, 1, 1, 4}));

    // Print_Distances: the operator listing (operators 5..8 two to a line,
    // odd from column 1, even from 36, 80 columns, a blank third line), then
    // | 1 blank | 3 I4 | "   (" A5 ")-(" A5 "):" | F10.4 | "  " translation
    // from 43 | T66 3F8.4 |.
    const Atom_List atoms = atoms_at(xs, {"Fe1", "O1"});
    Print_Distances_Records(3.7f, cell, g, atoms, got);
    const std::string pd_header =
        " Orig. extr. p.equiv.           Distance     tx   ty   tz       x_ext   y_ext   z_ext";
    const std::vector<std::string> want_pd = {
        " => Symmetry operators combined with inversion centre:",
        core::fixed(" => SYMM( 5): -x,-y,-z", 35) + core::fixed(" => SYMM( 6): -x,y,z", 45),
        core::fixed(" => SYMM( 7): x,-y,z", 35) + core::fixed(" => SYMM( 8): x,y,-z", 45),
        std::string(80, ' '),
        "", "", long_rule,
        "    Distances less than  3.7000  to atom: Fe1    0.0000  0.0000  0.0000",
        long_rule, "", "", "", "", pd_header, "", "",
        "    1   1   1   (Fe1  )-(Fe1  ):    3.6056  (-1/2,-1/2,0)         -0.5000 -0.5000  0.0000",
        "    1   1   1   (Fe1  )-(Fe1  ):    3.6056  (-1/2,1/2,0)          -0.5000  0.5000  0.0000",
        "    1   1   1   (Fe1  )-(Fe1  ):    3.6056  (1/2,-1/2,0)           0.5000 -0.5000  0.0000",
        "    1   1   1   (Fe1  )-(Fe1  ):    3.6056  (1/2,1/2,0)            0.5000  0.5000  0.0000",
        "    1   2   1   (Fe1  )-(O1   ):    2.0000  (0,0,0)                0.0000  0.0000  0.2000",
        "    1   2   2   (Fe1  )-(O1   ):    2.0000  (0,0,0)                0.0000  0.0000 -0.2000",
        "", "", long_rule,
        "    Distances less than  3.7000  to atom: O1     0.0000  0.0000  0.2000",
        long_rule, "", "", "", "", pd_header, "", "",
        "    2   1   1   (O1   )-(Fe1  ):    2.0000  (0,0,0)                0.0000  0.0000  0.0000",
        "    2   2   1   (O1   )-(O1   ):    3.6056  (-1/2,-1/2,0)         -0.5000 -0.5000  0.2000",
        "    2   2   1   (O1   )-(O1   ):    3.6056  (-1/2,1/2,0)          -0.5000  0.5000  0.2000",
        "    2   2   1   (O1   )-(O1   ):    3.6056  (1/2,-1/2,0)           0.5000 -0.5000  0.2000",
        "    2   2   1   (O1   )-(O1   ):    3.6056  (1/2,1/2,0)            0.5000  0.5000  0.2000",
    };
    ASSERT_EQ(got.size(), want_pd.size());
    for (std::size_t k = 0; k < want_pd.size(); ++k) EXPECT_EQ(got[k], want_pd[k]) << "line " << k + 1;
    EXPECT_FALSE(Geometry_Error());
}


// The symbols of a fixture's structures, in order (the reader keeps numbers only).
std::vector<std::string> fixture_symbols(const std::string& name) {
    std::vector<std::string> symbols;
    std::ifstream in(std::string(KESTREL_CRYSTAL_TEST_DATA) + "/" + name);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("symbol ", 0) == 0) symbols.push_back(line.substr(7));
    return symbols;
}

Crystal_Cell fixture_cell(const std::vector<double>& p) {
    return cell_of({float(p[0]), float(p[1]), float(p[2])}, {float(p[3]), float(p[4]), float(p[5])});
}

std::vector<Vec3<float>> triples(const std::vector<double>& v) {
    std::vector<Vec3<float>> out;
    for (std::size_t a = 0; a + 2 < v.size(); a += 3) out.push_back({float(v[a]), float(v[a + 1]), float(v[a + 2])});
    return out;
}

// P1_dist on the cell atoms of each structure (Write_Atoms_In_Cell, one atom
// per place modulo the lattice, centrings included) against cctbx
// pair_asu_table in P1 over the cctbx expansion of the conventional cell
// (tools/crystal/p1_distances_oracle.py, cross-checked there by brute force):
// each table atom j is the cctbx site on its place; table atom k with the
// centring vectors added stands for the sites on its places. Per atom the
// distances agree as multisets, and entry (j, k) of the matrix is the number
// of contacts of site j with those sites; the matrix is symmetric.
TEST(P1Distances, AgreesWithCctbxInP1) {
    const auto records = testing::read_fixture("p1_distances_cctbx.txt", "structure");
    const std::vector<std::string> symbols = fixture_symbols("p1_distances_cctbx.txt");
    ASSERT_EQ(records.size(), 5u);
    ASSERT_EQ(symbols.size(), records.size());
    for (std::size_t st = 0; st < records.size(); ++st) {
        const auto& rec = records[st];
        SCOPED_TRACE(symbols[st]);
        const Space_Group_Data g = group_of(symbols[st]);
        const Crystal_Cell cell = fixture_cell(rec.at("cell"));
        const float d_max = float(rec.at("cutoff")[0]);
        const std::vector<Vec3<float>> asym = triples(rec.at("atom"));
        std::vector<std::string> names;
        for (std::size_t a = 0; a < asym.size(); ++a) names.push_back("S" + std::to_string(a + 1));
        Atom_List atoms = atoms_at(asym, names);
        Cell_Atom_Table t;
        Allocate_Cell_Atom_Table(atoms.Num_Atoms, Atoms_In_Cell_Op_Count(g, false), d_max, t);
        Write_Atoms_In_Cell(6, false, false, g, atoms, t);
        ASSERT_FALSE(Atom_Error());
        const int n = t.Num_Atoms;

        // cctbx sites, their distances and contact counts.
        const std::vector<double>& sv = rec.at("site");
        std::vector<Vec3<float>> sites;
        for (std::size_t e = 0; e < sv.size(); e += 4) sites.push_back({float(sv[e + 1]), float(sv[e + 2]), float(sv[e + 3])});
        const std::size_t ns = sites.size();
        std::vector<std::vector<double>> dist(ns);
        const std::vector<double>& dv = rec.at("dist");
        for (std::size_t e = 0; e < dv.size();) {
            const std::size_t s = std::size_t(dv[e]) - 1, c = std::size_t(dv[e + 1]);
            dist[s].assign(dv.begin() + long(e) + 2, dv.begin() + long(e + 2 + c));
            e += 2 + c;
        }
        std::vector<std::vector<int>> contacts(ns, std::vector<int>(ns, 0));
        const std::vector<double>& pv = rec.at("pair");
        for (std::size_t e = 0; e < pv.size(); e += 3) contacts[int(pv[e]) - 1][int(pv[e + 1]) - 1] = int(pv[e + 2]);

        // Table atom -> its site; table atom -> the sites of its places.
        std::vector<int> site_of(n, -1);
        std::vector<std::vector<int>> places(n);
        std::vector<int> covered(ns, 0);
        for (int k = 0; k < n; ++k) {
            for (std::size_t s = 0; s < ns; ++s) {
                if (same_modulo_cell(t.Coords[k], sites[s], 2e-5)) site_of[k] = int(s);
                for (int v = 0; v < g.Centring_Count; ++v) {
                    const Vec3<float>& c = g.Centring_Vectors[v];
                    const Vec3<float> x{t.Coords[k][0] + c[0], t.Coords[k][1] + c[1], t.Coords[k][2] + c[2]};
                    if (same_modulo_cell(x, sites[s], 2e-5)) {
                        places[k].push_back(int(s));
                        ++covered[s];
                    }
                }
            }
            ASSERT_GE(site_of[k], 0) << "table atom " << k + 1;
        }
        ASSERT_EQ(covered, std::vector<int>(ns, 1));

        std::vector<std::string> listing;
        core::Matrix<int> matrix;
        P1_Dist_Records(d_max, cell, g, t, listing, &matrix);
        ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();
        const auto rows = parse_rows(listing, false);
        ASSERT_EQ(rows.size(), std::size_t(n));
        const std::vector<std::vector<int>> printed = parse_matrix(listing);
        ASSERT_EQ(printed.size(), std::size_t(n));
        for (int j = 0; j < n; ++j) {
            SCOPED_TRACE("table atom " + std::to_string(j + 1));
            std::vector<double> got;
            ASSERT_EQ(rows[j].size(), std::size_t(t.Nb_Count[j]));
            for (int s = 0; s < t.Nb_Count[j]; ++s) {
                got.push_back(t.Nb_Dist(s, j));
                const int k = t.Nb_Index(s, j) - 1;
                const Vec3<float>& u = t.Nb_Shift(s, j);
                const Vec3<float> x{t.Coords[k][0] + u[0], t.Coords[k][1] + u[1], t.Coords[k][2] + u[2]};
                // The slot describes an image at its distance, shifted by a
                // lattice vector, and is the line listed.
                EXPECT_NEAR(cartesian_distance(cell, t.Coords[j], x), t.Nb_Dist(s, j), 2e-5);
                bool lattice = false;
                for (int v = 0; v < g.Centring_Count; ++v) lattice = lattice || same_modulo_cell(u, g.Centring_Vectors[v], 1e-6);
                EXPECT_TRUE(lattice) << "slot " << s + 1;
                const Row& r = rows[j][s];
                EXPECT_EQ(r.centre, j + 1);
                EXPECT_EQ(r.other, k + 1);
                EXPECT_NEAR(r.distance, t.Nb_Dist(s, j), 5e-5);
                for (int m = 0; m < 3; ++m) {
                    EXPECT_NEAR(r.translation[m], u[m], 1e-6);
                    EXPECT_NEAR(r.position[m], x[m], 5e-5);
                }
            }
            std::sort(got.begin(), got.end());
            const std::vector<double>& want = dist[site_of[j]];
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t e = 0; e < want.size(); ++e) EXPECT_NEAR(got[e], want[e], 2e-4) << "distance " << e + 1;
            for (int k = 0; k < n; ++k) {
                int expected = 0;
                for (int s : places[k]) expected += contacts[site_of[j]][s];
                EXPECT_EQ(matrix(j, k), expected) << "pair " << j + 1 << " " << k + 1;
                EXPECT_EQ(matrix(j, k), matrix(k, j));
                EXPECT_EQ(printed[j].at(k), matrix(j, k));
            }
        }
        expect_distinct_list_sound(t);
    }
}

// Print_Distances lists, per atom, the neighbours cctbx pair_asu_table gives
// (tools/crystal/distance_report_oracle.py: the partner, the distance and the
// image's coordinates) and the rows of Distance_Angle_Report for the same
// cut-off (partner, operator, translation, distance), as multisets. Among the
// structures are two origin-choice-1 groups (centre kind 0, P n n n:1 and
// F d -3 m:1), whose operators combined with the inversion must be applied.
TEST(P1Distances, PrintDistancesAgreesWithCctbxAndTheDistanceListing) {
    const auto records = testing::read_fixture("distance_report_cctbx.txt", "structure");
    const std::vector<std::string> symbols = fixture_symbols("distance_report_cctbx.txt");
    ASSERT_EQ(records.size(), 8u);
    ASSERT_EQ(symbols.size(), records.size());
    int kind_zero = 0;
    bool partners_in_kind_zero = false;
    for (std::size_t st = 0; st < records.size(); ++st) {
        const auto& rec = records[st];
        SCOPED_TRACE(symbols[st]);
        const Space_Group_Data g = group_of(symbols[st]);
        const Crystal_Cell cell = fixture_cell(rec.at("cell"));
        const float d_max = float(rec.at("cutoff")[0]);
        const std::vector<Vec3<float>> coords = triples(rec.at("atom"));
        const Atom_List atoms = atoms_at(coords);
        const int n = atoms.Num_Atoms;
        std::vector<std::string> listing;
        Print_Distances_Records(d_max, cell, g, atoms, listing);
        EXPECT_FALSE(Geometry_Error());
        const auto rows = parse_rows(listing, true);
        ASSERT_EQ(rows.size(), std::size_t(n));
        std::vector<std::string> report;
        Distance_Angle_Records(d_max, 0.0f, cell, g, atoms, report);
        ASSERT_FALSE(Geometry_Error());
        const Coordination_Data& t = Coordination_Tables();

        struct Nb { int j; double d; Vec3<float> x; };
        std::vector<std::vector<Nb>> want(n);
        const std::vector<double>& nb = rec.at("nb");
        for (std::size_t e = 0; e < nb.size(); e += 6)
            want[int(nb[e]) - 1].push_back({int(nb[e + 1]), nb[e + 2], {float(nb[e + 3]), float(nb[e + 4]), float(nb[e + 5])}});
        bool inversion_partner_used = false;
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE("atom " + std::to_string(i + 1));
            ASSERT_EQ(rows[i].size(), want[i].size());
            ASSERT_EQ(rows[i].size(), std::size_t(t.Neighbour_Count[i]));
            std::vector<bool> used_cctbx(want[i].size(), false), used_report(rows[i].size(), false);
            for (const Row& r : rows[i]) {
                EXPECT_EQ(r.centre, i + 1);
                inversion_partner_used = inversion_partner_used || r.op > g.Reduced_Op_Count;
                bool matched = false;
                for (std::size_t w = 0; w < want[i].size() && !matched; ++w) {
                    if (used_cctbx[w] || want[i][w].j != r.other || std::fabs(want[i][w].d - r.distance) > 2e-4) continue;
                    bool near = true;
                    for (int m = 0; m < 3; ++m) near = near && std::fabs(want[i][w].x[m] - r.position[m]) <= 6e-5f;
                    used_cctbx[w] = matched = near;
                }
                EXPECT_TRUE(matched) << "cctbx: atom " << r.other << " d " << r.distance;
                matched = false;
                for (int k = 0; k < t.Neighbour_Count[i] && !matched; ++k) {
                    const std::size_t sl = t.slot(k, i);
                    bool same_shift = true;
                    for (int m = 0; m < 3; ++m) same_shift = same_shift && std::fabs(t.Neighbour_Shift[sl][m] - r.translation[m]) <= 1e-6f;
                    if (used_report[k] || t.Neighbour_Atom[sl] != r.other || t.Neighbour_Op[sl] != r.op || !same_shift ||
                        std::fabs(t.Neighbour_Dist[sl] - r.distance) > 5e-5)
                        continue;
                    used_report[k] = matched = true;
                }
                EXPECT_TRUE(matched) << "report: atom " << r.other << " op " << r.op << " d " << r.distance;
            }
        }
        if (g.Centre_Kind == 0) {
            ++kind_zero;
            partners_in_kind_zero = partners_in_kind_zero || inversion_partner_used;
        }
    }
    EXPECT_EQ(kind_zero, 2);
    // The atom in a general position of P n n n:1 has neighbours made by
    // them (the spinel's sites are reached by the other operators as well).
    EXPECT_TRUE(partners_in_kind_zero);
}

// The edge cases of P1_dist.
TEST(P1Distances, EdgeCases) {
    const Space_Group_Data p1 = group_of("P 1");
    const Crystal_Cell cube3 = cell_of({3, 3, 3}, {90, 90, 90});
    std::vector<std::string> got;
    core::Matrix<int> matrix;
    // One atom, a = 3, d_max = 3.1: its six translates at 3.0, k = j, in the
    // order of the translations (a outermost, c innermost); matrix (1,1) = 6.
    // Label Fe_1: six equal distances of one pair of prefixes, one entry
    // "Fe  Fe  "; label Fe (no "_"): Same_Label_Prefix is false, six entries.
    const std::vector<Vec3<float>> order = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    for (const std::string label : {"Fe_1", "Fe"}) {
        SCOPED_TRACE(label);
        Cell_Atom_Table t = table_of({{0.2f, 0.3f, 0.4f}}, {label}, 3.1f);
        P1_Dist_Records(3.1f, cube3, p1, t, got, &matrix);
        ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();
        ASSERT_EQ(t.Nb_Count[0], 6);
        for (int s = 0; s < 6; ++s) {
            EXPECT_EQ(t.Nb_Index(s, 0), 1);
            EXPECT_NEAR(t.Nb_Dist(s, 0), 3.0f, 1e-6f);
            EXPECT_EQ(t.Nb_Shift(s, 0), order[s]);
        }
        EXPECT_EQ(matrix(0, 0), 6);
        ASSERT_EQ(t.Dist_Count, label == "Fe" ? 6 : 1);
        for (int e = 0; e < t.Dist_Count; ++e) {
            EXPECT_NEAR(t.Dist_List[e], 3.0f, 1e-6f);
            EXPECT_EQ(t.Dist_Labels[e], core::fixed("Fe  Fe", 20));
        }
    }
    // d_max below the shortest distance: no neighbours, an empty distinct
    // list, a zero matrix (listed as such).
    Cell_Atom_Table t = table_of({{0.2f, 0.3f, 0.4f}, {0.7f, 0.3f, 0.4f}}, {"A_1", "B_1"}, 3.1f);
    t.Dist_Count = 5;
    P1_Dist_Records(1.4f, cube3, p1, t, got, &matrix);
    EXPECT_EQ(t.Nb_Count, (std::vector<int>{0, 0}));
    EXPECT_EQ(t.Dist_Count, 0);
    EXPECT_EQ(matrix, core::Matrix<int>(2, 2));
    EXPECT_EQ(parse_matrix(got), (std::vector<std::vector<int>>{{0, 0}, {0, 0}}));
    EXPECT_EQ(got[got.size() - 5], "       1  2");

    // A centred lattice: A at (0,0,0), B at (1/2,1/2,0) of C m m m (4 x 6 x
    // 10, d_max 3.7). Around A the centring images of A and the images of B
    // are all at sqrt 13, and the place (1/2,1/2,0) is listed under both
    // atoms: 4 + 4 neighbours.
    Cell_Atom_Table c = table_of({{0, 0, 0}, {0.5f, 0.5f, 0}}, {"A_1", "B_1"}, 3.7f);
    P1_Dist_Records(3.7f, cell_of({4, 6, 10}, {90, 90, 90}), group_of("C m m m"), c, got, &matrix);
    ASSERT_EQ(c.Nb_Count[0], 8);
    std::vector<int> on_b;
    for (int s = 0; s < 8; ++s) {
        EXPECT_NEAR(c.Nb_Dist(s, 0), std::sqrt(13.0), 1e-5);
        const Vec3<float>& u = c.Nb_Shift(s, 0);
        const Vec3<float>& x = c.Coords[c.Nb_Index(s, 0) - 1];
        if (Vec3<float>{x[0] + u[0], x[1] + u[1], x[2] + u[2]} == Vec3<float>{0.5f, 0.5f, 0}) on_b.push_back(c.Nb_Index(s, 0));
    }
    EXPECT_EQ(on_b, (std::vector<int>{1, 2}));
    EXPECT_EQ(matrix(0, 1), 4);

    // The neighbour limit 3 nint(0.74048 (d_max / 1.1)^3): 3.1 gives 3 x
    // nint(16.574) = 51, 1.0 gives 3 x nint(0.556) = 3.
    EXPECT_EQ(P1_Dist_Neighbour_Limit(3.1f), 51);
    EXPECT_EQ(P1_Dist_Neighbour_Limit(1.0f), 3);
    EXPECT_EQ(P1_Dist_Neighbour_Limit(0.0f), 0);
    EXPECT_EQ(P1_Dist_Neighbour_Limit(std::nanf("")), 0);
    EXPECT_EQ(P1_Dist_Neighbour_Limit(1.0e30f), INT_MAX);
}

int count_prefix(const std::vector<std::string>& records, std::string_view prefix) {
    int n = 0;
    for (const std::string& r : records) n += r.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// The room of the table is never written past: the neighbour bound
// min(slots, limit), the distinct-distance list and the atoms the arrays
// hold, each reported through the geometry error.
TEST(P1Distances, Capacities) {
    const Space_Group_Data p1 = group_of("P 1");
    std::vector<std::string> got;
    // Limit: a = 0.9, d_max = 1.0: six translates at 0.9, limit 3, slots 20
    // (allocated for d = 3.3: nint(0.74048 x 27) = 20). The fourth image,
    // (0,0,1), is one too many: its line is listed, the matrix is not; slots
    // 1-3 hold (-1,0,0), (0,-1,0), (0,0,-1), slot 4 is untouched; the count
    // and Dist_Count keep their values.
    Cell_Atom_Table t = table_of({{0.1f, 0.1f, 0.1f}}, {"Fe_1"}, 3.3f);
    ASSERT_EQ(t.Nb_Index.rows(), 20);
    t.Nb_Count[0] = -1;
    t.Dist_Count = 77;
    P1_Dist_Records(1.0f, cell_of({0.9f, 0.9f, 0.9f}, {90, 90, 90}), p1, t, got);
    EXPECT_TRUE(Geometry_Error());
    EXPECT_EQ(Geometry_Error_Message(), "Too many connected atoms! in sub. P1_dist");
    EXPECT_EQ(t.Nb_Count[0], -1);
    EXPECT_EQ(t.Dist_Count, 77);
    EXPECT_EQ(t.Nb_Shift(2, 0), (Vec3<float>{0, 0, -1}));
    EXPECT_EQ(t.Nb_Index(3, 0), 0);
    EXPECT_EQ(parse_rows(got, false).at(0).size(), 4u);
    EXPECT_EQ(parse_rows(got, false)[0][3].translation, (Vec3<float>{0, 0, 1}));
    EXPECT_EQ(count_prefix(got, " Neighbouring matrix"), 0);

    // Slots: allocated for d = 1.0, max(1, nint(0.556)) = 1 slot; a = 3,
    // d_max = 3.1 (limit 51): the second translate is one too many.
    Cell_Atom_Table one = table_of({{0.1f, 0.1f, 0.1f}}, {"Fe_1"}, 1.0f);
    ASSERT_EQ(one.Nb_Index.rows(), 1);
    const Crystal_Cell cube3 = cell_of({3, 3, 3}, {90, 90, 90});
    P1_Dist_Records(3.1f, cube3, p1, one, got);
    EXPECT_EQ(Geometry_Error_Message(), "Too many connected atoms! in sub. P1_dist");
    EXPECT_EQ(one.Nb_Shift(0, 0), (Vec3<float>{-1, 0, 0}));

    // The distinct list cut to 2 entries; label Fe (no "_") makes each of
    // the six distances an entry: the third has no room.
    Cell_Atom_Table d = table_of({{0.1f, 0.1f, 0.1f}}, {"Fe"}, 3.1f);
    d.Dist_List.resize(2);
    P1_Dist_Records(3.1f, cube3, p1, d, got);
    EXPECT_TRUE(Geometry_Error());
    EXPECT_EQ(Geometry_Error_Message(), "P1_dist: more distinct distances than the cell atom table holds (2)");
    EXPECT_EQ(d.Nb_Count[0], 0);
    EXPECT_EQ(d.Dist_Count, 0);

    // A table holding fewer atoms than it claims, and one beyond the matrix.
    Cell_Atom_Table short_table = table_of({{0.1f, 0.1f, 0.1f}}, {"Fe"}, 3.1f);
    short_table.Num_Atoms = 3;
    P1_Dist_Records(3.1f, cube3, p1, short_table, got);
    EXPECT_EQ(Geometry_Error_Message(), "P1_dist: the cell atom table holds 1 atoms, not 3");
    EXPECT_TRUE(got.empty());
    Cell_Atom_Table big;
    big.Num_Atoms = 4097;
    big.Labels.assign(4097, std::string(20, ' '));
    big.Coords.assign(4097, Vec3<float>{});
    big.Nb_Count.assign(4097, 0);
    big.Nb_Index = core::Matrix<int>(0, 4097);
    big.Nb_Dist = core::Matrix<float>(0, 4097);
    big.Nb_Shift = core::Matrix<Vec3<float>>(0, 4097);
    P1_Dist_Records(3.1f, cube3, p1, big, got);
    EXPECT_EQ(Geometry_Error_Message(), "P1_dist: 4097 atoms exceed the neighbouring matrix (at most 4096 atoms)");
    EXPECT_TRUE(got.empty());

    // Each call clears the error; an empty table gives the matrix heading.
    Cell_Atom_Table empty;
    P1_Dist_Records(3.1f, cube3, p1, empty, got);
    EXPECT_FALSE(Geometry_Error());
    EXPECT_EQ(got.size(), 9u);
}

// Print_Distances: the operator listing for both centric kinds and none for
// an acentric group, an empty list, and a search too large to run.
TEST(P1Distances, PrintDistancesOperatorsAndLimits) {
    const Crystal_Cell c5 = cell_of({5, 5, 5}, {90, 90, 90});
    const Atom_List none = atoms_at({});
    std::vector<std::string> got;
    const auto entry = [](const std::string& text, std::size_t width) { return core::fixed(text, width); };
    // Origin choice 1, inversion at (1/4,1/4,1/4): the operators 5..8
    // combined with it are listed (texts of the group table), and only they
    // for an empty list.
    Print_Distances_Records(3.0f, c5, group_of("P n n n:1"), none, got);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], " => Symmetry operators combined with inversion centre:");
    EXPECT_EQ(got[1], entry(" => SYMM( 5): -x+1/2,-y+1/2,-z+1/2", 35) + entry(" => SYMM( 6): x+1/2,y+1/2,-z+1/2", 45));
    EXPECT_EQ(got[2], entry(" => SYMM( 7): -x+1/2,y+1/2,z+1/2", 35) + entry(" => SYMM( 8): x+1/2,-y+1/2,z+1/2", 45));
    EXPECT_EQ(got[3], std::string(80, ' '));
    // P -3, operators 4..6: 4 alone in columns 36-70 of line 1, 5 and 6 on
    // line 2, a blank line 3.
    Print_Distances_Records(3.0f, c5, group_of("P -3"), none, got);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1], std::string(35, ' ') + entry(" => SYMM( 4): -x,-y,-z", 45));
    EXPECT_EQ(got[2], entry(" => SYMM( 5): y,-x+y,-z", 35) + entry(" => SYMM( 6): x-y,x,-z", 45));
    // Acentric: no operator listing.
    Print_Distances_Records(3.0f, c5, group_of("P 21 21 21"), none, got);
    EXPECT_TRUE(got.empty());

    // Searches too large to run are refused with the geometry error, nothing
    // listed. One atom in P 1, a = 5. A cut-off of 1e30: the box is held at
    // 1024 cells each way, c = 2049^3 = 8602523649 candidates, all kept,
    // c + c^2 / 2 = 0.370017E+20 tests. A cut-off of 300: 124^3 = 1906624
    // candidates (plane reach 300 / 5 = 60 cells each way, + 4), about
    // 4/3 pi 300^3 / 125 = 904779 kept, 1906624 + 904779^2 / 2 = 0.409314E+12
    // tests, beyond 2^32 by the duplicate tests alone.
    const Atom_List atom = atoms_at({{0.1f, 0.2f, 0.3f}});
    const std::vector<std::pair<float, std::string>> refused = {
        {1.0e30f, "0.100000E+31 angstroms needs 0.370017E+20"}, {300.0f, "300.000 angstroms needs 0.409314E+12"}};
    for (const auto& [d, text] : refused) {
        Clear_Geometry_Error();
        Print_Distances_Records(d, c5, group_of("P 1"), atom, got);
        EXPECT_TRUE(Geometry_Error());
        EXPECT_EQ(Geometry_Error_Message(),
                  "Print_Distances: a cut-off of " + text + " image tests, beyond the limit of 2^32");
        EXPECT_TRUE(got.empty());
    }
    // A cut-off of 49: about 22^3 + 3944^2 / 2 = 7.8e6 tests, listed: the
    // translates of the atom, the lattice vectors v with 0 < |v|^2 <= 96
    // (5 sqrt 96 = 48.99, 5 sqrt 97 = 49.24), 3910 of them (python: sum(1
    // for a, b, c in range(-10, 11)^3 if 0 < a^2 + b^2 + c^2 <= 96)).
    Clear_Geometry_Error();
    Print_Distances_Records(49.0f, c5, group_of("P 1"), atom, got);
    EXPECT_FALSE(Geometry_Error());
    EXPECT_EQ(parse_rows(got, true).at(0).size(), 3910u);
    // A cut-off that is not a number finds nothing: the header only.
    Clear_Geometry_Error();
    Print_Distances_Records(std::nanf(""), c5, group_of("P 1"), atom, got);
    EXPECT_FALSE(Geometry_Error());
    EXPECT_EQ(got.size(), 12u);
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The listings go to the unit given; P1_dist without a unit, or with unit 0,
// writes nothing and fills the table all the same.
TEST(P1Distances, WritesToTheUnitGiven) {
    const Crystal_Cell cell = cell_of({4, 6, 10}, {90, 90, 90});
    const Space_Group_Data g = group_of("C m m m");
    const std::vector<Vec3<float>> xs = {{0, 0, 0}, {0, 0, 0.2f}};
    Cell_Atom_Table t = table_of(xs, {"Fe1_1", "O1_1"}, 3.7f);
    std::vector<std::string> want_p1, want_pd;
    P1_Dist_Records(3.7f, cell, g, t, want_p1);
    const Atom_List atoms = atoms_at(xs, {"Fe1", "O1"});
    Print_Distances_Records(3.7f, cell, g, atoms, want_pd);

    const kestrel::crystal::test::Scratch_Dir scratch("p1_distances");
    const std::string path = scratch.file("p1_distances_listing.txt");
    ASSERT_EQ(core::unit_open(77, path, core::Open_Status::Replace, core::Open_Action::Write), 0);
    P1_dist(3.7f, cell, g, t, 77);
    Print_Distances(77, 3.7f, cell, g, atoms);
    ASSERT_EQ(core::unit_close(77), 0);
    std::vector<std::string> want = want_p1;
    want.insert(want.end(), want_pd.begin(), want_pd.end());
    EXPECT_EQ(read_lines(path), want);

    Cell_Atom_Table quiet = table_of(xs, {"Fe1_1", "O1_1"}, 3.7f);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    P1_dist(3.7f, cell, g, quiet);
    P1_dist(3.7f, cell, g, quiet, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(quiet.Nb_Count, (std::vector<int>{5, 5}));
    EXPECT_EQ(quiet.Dist_Count, 3);
}

}  // namespace
}  // namespace kestrel::crystal
