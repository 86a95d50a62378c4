// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/restraints.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/coordination.hpp"
#include "kestrel/crystal/distance_report.hpp"
#include "kestrel/crystal/geometry.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/sym_op.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace kestrel::crystal {
namespace {

namespace fs = std::filesystem;
using symmetry::Space_Group_Data;

// ---------------------------------------------------------------------------
// Structures

struct Structure {
    std::string name, symbol;
    std::array<float, 6> cell{}, cell_sigma{};
    float d_max = 0, d_angle = 0;
    std::vector<std::string> labels;
    std::vector<Vec3<float>> coords, sigmas;
    struct Nb {
        int i, j;
        Vec3<float> x;
        double d, s;
    };
    struct Angle {
        int i;
        Vec3<float> a, b;
        double at_i, s_i, at_b, s_b, at_a, s_a;
    };
    std::vector<Nb> nbs;
    std::vector<Angle> angles;
};

// The structures of restraints_cctbx.txt (tools/crystal/restraints_oracle.py).
std::vector<Structure> oracle_structures() {
    std::vector<Structure> out;
    std::ifstream in(std::string(KESTREL_CRYSTAL_TEST_DATA) + "/restraints_cctbx.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        std::string key;
        ss >> key;
        if (key == "structure") {
            out.emplace_back();
            ss >> out.back().name;
            continue;
        }
        Structure& s = out.back();
        if (key == "symbol") {
            std::getline(ss >> std::ws, s.symbol);
        } else if (key == "cell") {
            for (float& v : s.cell) ss >> v;
        } else if (key == "cell_sigma") {
            for (float& v : s.cell_sigma) ss >> v;
        } else if (key == "cutoff") {
            ss >> s.d_max >> s.d_angle;
        } else if (key == "atom") {
            std::string l;
            Vec3<float> x{}, sx{};
            ss >> l >> x[0] >> x[1] >> x[2] >> sx[0] >> sx[1] >> sx[2];
            s.labels.push_back(l);
            s.coords.push_back(x);
            s.sigmas.push_back(sx);
        } else if (key == "nb") {
            Structure::Nb n{};
            ss >> n.i >> n.j >> n.x[0] >> n.x[1] >> n.x[2] >> n.d >> n.s;
            s.nbs.push_back(n);
        } else if (key == "angle") {
            Structure::Angle a{};
            ss >> a.i >> a.a[0] >> a.a[1] >> a.a[2] >> a.b[0] >> a.b[1] >> a.b[2] >> a.at_i >> a.s_i >> a.at_b >>
                a.s_b >> a.at_a >> a.s_a;
            s.angles.push_back(a);
        }
    }
    return out;
}

Space_Group_Data group_of(const std::string& symbol) {
    Space_Group_Data g;
    symmetry::Set_SpaceGroup(symbol, g);
    EXPECT_FALSE(symmetry::Symmetry_Error()) << symbol;
    return g;
}

Crystal_Cell cell_of(const std::array<float, 6>& p, const std::array<float, 6>& sigma = {},
                     std::optional<std::string_view> frame = std::nullopt) {
    Crystal_Cell c;
    Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, c, frame, Vec3<float>{sigma[0], sigma[1], sigma[2]},
                       Vec3<float>{sigma[3], sigma[4], sigma[5]});
    return c;
}

Atom_List atoms_of(const std::vector<std::string>& labels, const std::vector<Vec3<float>>& xs,
                   const std::vector<Vec3<float>>& sigmas = {}) {
    Atom_List list;
    Allocate_Atom_List(static_cast<int>(xs.size()), list);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        list.Atoms[i].Label = core::fixed(labels[i], 20);
        list.Atoms[i].Coords = xs[i];
        if (i < sigmas.size()) list.Atoms[i].Coords_Sigma = sigmas[i];
    }
    return list;
}

Atom_List atoms_of(const Structure& s) { return atoms_of(s.labels, s.coords, s.sigmas); }

Restraint_Records all_records(const Structure& s, const Crystal_Cell& cell, const Space_Group_Data& g,
                              Restraint_Output_Request request = {}) {
    request.listing = request.restraints = request.cif = true;
    Restraint_Records r;
    Dist_Angle_Restraint_Records(s.d_max, s.d_angle, cell, g, atoms_of(s), request, r);
    return r;
}

bool near(const Vec3<float>& a, const Vec3<float>& b, float tol) {
    return std::fabs(a[0] - b[0]) <= tol && std::fabs(a[1] - b[1]) <= tol && std::fabs(a[2] - b[2]) <= tol;
}

// "110.52(15)" -> {110.52, 0.15, 0.01 (the unit of the last digit)}.
std::array<double, 3> value_sigma(std::string text) {
    text = std::string(core::trim(text));
    const std::size_t open = text.find('('), dot = text.find('.');
    const std::size_t end = open == std::string::npos ? text.size() : open;
    const int decimals = dot == std::string::npos || dot > end ? 0 : static_cast<int>(end - dot - 1);
    const double unit = std::pow(10.0, -decimals);
    const double sigma = open == std::string::npos ? 0.0 : std::stod(text.substr(open + 1)) * unit;
    return {std::stod(text.substr(0, end)), sigma, unit};
}

int count_prefix(const std::vector<std::string>& lines, std::string_view prefix) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// ---------------------------------------------------------------------------
// Distances, angles and their sigmas against cctbx and the numpy Jacobian, in
// both Cartesian frames (the sigmas must not depend on the frame).

TEST(Restraints, DistancesAnglesAndSigmasAgreeWithCctbx) {
    const std::vector<Structure> structures = oracle_structures();
    ASSERT_EQ(structures.size(), 3u);
    for (const Structure& s : structures) {
        for (std::optional<std::string_view> frame : {std::optional<std::string_view>(), std::optional<std::string_view>("A")}) {
            SCOPED_TRACE(s.name + (frame ? " frame A" : " frame C"));
            const Space_Group_Data g = group_of(s.symbol);
            const Crystal_Cell cell = cell_of(s.cell, s.cell_sigma, frame);
            const Atom_List atoms = atoms_of(s);
            const Restraint_Records r = all_records(s, cell, g);
            ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();

            const Coordination_Data& t = Coordination_Tables();
            int total = 0;
            for (int i = 0; i < static_cast<int>(s.labels.size()); ++i) {
                total += t.Neighbour_Count[i];
                for (int k = 0; k < t.Neighbour_Count[i]; ++k) {
                    const std::size_t slot = t.slot(k, i);
                    const int j = t.Neighbour_Atom[slot];
                    const Vec3<float> y = symmetry::Apply_Sym_Op(g.Operators.at(t.Neighbour_Op[slot] - 1),
                                                                 atoms.Atoms[j - 1].Coords);
                    const Vec3<float>& u = t.Neighbour_Shift[slot];
                    EXPECT_TRUE(u[0] == std::round(u[0]) && u[1] == std::round(u[1]) && u[2] == std::round(u[2]));
                    const Vec3<float> x{y[0] + u[0], y[1] + u[1], y[2] + u[2]};
                    const auto hit = std::find_if(s.nbs.begin(), s.nbs.end(), [&](const Structure::Nb& n) {
                        return n.i == i + 1 && n.j == j && near(n.x, x, 2e-5f);
                    });
                    ASSERT_NE(hit, s.nbs.end()) << "atom " << i + 1 << " slot " << k;
                    EXPECT_NEAR(t.Neighbour_Dist[slot], hit->d, 2e-5);
                    EXPECT_NEAR(t.Neighbour_Dist_Sigma[slot], hit->s, 2e-6 + 1e-3 * hit->s);
                }
            }
            EXPECT_EQ(total, static_cast<int>(s.nbs.size()));

            // Angle blocks of the listing: the "Atm-1" line, three angle lines
            // (at the centre, at k, at j) and the positions of j and k.
            int blocks = 0;
            for (std::size_t l = 0; l + 4 < r.listing.size(); ++l) {
                if (r.listing[l].rfind("     Atm-1", 0) != 0) continue;
                ++blocks;
                const std::string& pos = r.listing[l + 4];
                Vec3<float> pj{}, pk{};
                std::istringstream sj(pos.substr(pos.find(':') + 1, 27)), sk(pos.substr(pos.rfind(':') + 1));
                sj >> pj[0] >> pj[1] >> pj[2];
                sk >> pk[0] >> pk[1] >> pk[2];
                const auto at = [&](int n) { return value_sigma(r.listing[l + 1 + n].substr(32, 12)); };
                const auto hit = std::find_if(s.angles.begin(), s.angles.end(), [&](const Structure::Angle& a) {
                    return (near(a.a, pj, 1e-5f) && near(a.b, pk, 1e-5f)) || (near(a.a, pk, 1e-5f) && near(a.b, pj, 1e-5f));
                });
                ASSERT_NE(hit, s.angles.end()) << pos;
                const bool same = near(hit->a, pj, 1e-5f);
                const std::array<double, 2> ref[3] = {{hit->at_i, hit->s_i},
                                                      {same ? hit->at_b : hit->at_a, same ? hit->s_b : hit->s_a},
                                                      {same ? hit->at_a : hit->at_b, same ? hit->s_a : hit->s_b}};
                for (int n = 0; n < 3; ++n) {
                    const std::array<double, 3> v = at(n);
                    EXPECT_NEAR(v[0], ref[n][0], 0.5 * v[2] + 2e-4) << r.listing[l + 1 + n];
                    EXPECT_NEAR(v[1], ref[n][1], 0.5 * v[2] + 2e-4) << r.listing[l + 1 + n];
                }
            }
            EXPECT_EQ(blocks, static_cast<int>(s.angles.size()));
        }
    }
}

// ---------------------------------------------------------------------------
// The layouts, lines written out by hand for alpha-quartz.

TEST(Restraints, QuartzLinesFollowTheLayouts) {
    const Structure s = oracle_structures().at(0);
    const Space_Group_Data g = group_of(s.symbol);
    const Restraint_Records r = all_records(s, cell_of(s.cell, s.cell_sigma), g);
    ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();
    const auto has = [](const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // Listing. Header: "    Distances less than", 1.7 as f8.4, "  to atom: ",
    // the short label of "Si" (one blank, "Si", padded to 6), x0 as 3f8.4.
    EXPECT_TRUE(has(r.listing, "    Distances less than  1.7000  to atom:  Si     0.4697  0.0000  0.6667"));
    // Row of the image by operator 2 (-y,x-y,z+2/3) of O: y = (-0.2669,
    // 0.1466, 1.4524), plus (1,0,-1) gives (0.7331,0.1466,0.4524); fixture
    // distance 1.613472, sigma 0.001289 -> "1.6135(13)" in columns 34-45;
    // columns 2-13 "   1   2   2", 72 on "(1,0,-1)", 85 on the operator.
    EXPECT_TRUE(has(r.listing,
                    "    1   2   2  ( Si   )-(  O   ): 1.6135(13)   0.7331  0.1466  0.4524  (1,0,-1)     -y,x-y,z+2/3"));
    // Angle block of that image (k) with the identity image (j): d12 1.603765
    // (0.001739), d23 1.613472 (0.001289), each item " dNN =" + text cut
    // to 21 columns; fixture angle at Si 110.52308 (0.14544), at k 34.61859
    // (0.07471), at j 34.85834 (0.08206); positions as 3f9.5.
    const auto block = std::find(r.listing.begin(), r.listing.end(),
                                 "    (  O   )-( Si   )-(  O   ): 110.52(15) ");
    ASSERT_NE(block, r.listing.end());
    EXPECT_EQ(*(block - 1), "     Atm-1   Atm-2   Atm-3            d12 = 1.6038(17)      d23 = 1.6135(13)      d13 = 2.644(2)    ");
    EXPECT_EQ(*(block + 1), "    ( Si   )-(  O   )-(  O   ): 34.62(7)   ");
    EXPECT_EQ(*(block + 2), "    ( Si   )-(  O   )-(  O   ): 34.86(8)   ");
    EXPECT_EQ(*(block + 3), "         (  O   ) :  0.41350  0.26690  0.78570  (  O   ) :  0.73310  0.14660  0.45237");

    // Restraints file. The rotation numbers are the hexagonal ones: operator
    // 1 is 25, -y,x-y,z is 26 (the next of that table). Proposal: "Si  " "  "
    // "O   " i5 25, translation of x,y,z plus (0,0,0) as 3f10.5, 5 blanks,
    // 1.603765 and 0.001739 as f7.4; written after two blanks.
    EXPECT_TRUE(has(r.restraints, "  Si    O      25   0.00000   0.00000   0.00000      1.6038 0.0017"));
    // Operator 2 (translation 0,0,2/3) plus (1,0,-1): (1, 0, -1/3).
    EXPECT_TRUE(has(r.restraints, "  Si    O      26   1.00000   0.00000  -0.33333      1.6135 0.0013"));
    // DFIX: d, s as f9.5; the labels after two blanks each; the code of
    // operator 2 with (1,0,-1) is "_2.654".
    EXPECT_TRUE(has(r.restraints, "DFIX   1.61347  0.00129  Si  O_2.654"));
    // The O-Si bond by the identity from the O end repeats Si-O (labels
    // swapped, same 1.6038 0.0017): 5 independent distances, not 6.
    EXPECT_TRUE(has(r.restraints, "=> Total number of independent distances:     5"));
    // Block 3 of the pair (identity image j, operator-2 image k): the angle at
    // Si, j untransformed (rotation 25 and no translation) - found only with
    // the hexagonal identity 25. Help: "O     " "Si    " "  O   " (a6 each
    // with a blank), 25 as i3, 26 as i4, a blank, Tj, a blank, Tk (3f8.4),
    // 110.52308 and 0.14544 as f7.2.
    EXPECT_TRUE(has(r.restraints,
                    "O      Si       O     25  26   0.0000  0.0000  0.0000   1.0000  0.0000 -0.3333 110.52   0.15"));
    // AFIX: angle and sigma as f9.3, " " + " O" + "  " + "Si" + " " + " O" + "_2.654".
    EXPECT_TRUE(has(r.restraints, "AFIX   110.523    0.145   O  Si   O_2.654"));
    EXPECT_TRUE(has(r.restraints, "=> Help for possible angle restraints around atom Si                  "));

    // CIF: "Si" "O" padded to 4, the text in 12 columns, " ", operator 2 in
    // 3 columns, "_" and 1+5, 0+5, -1+5, " ?".
    EXPECT_TRUE(has(r.cif, "Si    O     1.6135(13)    2_654 ?"));
    // Angle at Si: " O  " " " " Si " " " " O    " (short labels), the text in
    // 12 columns, " ", "   1_555", " ", "   2_654", " ?".
    EXPECT_TRUE(has(r.cif, "  O   Si    O    110.52(15)     1_555    2_654 ?"));
    EXPECT_TRUE(has(r.cif, "_symmetry_space_group_name_H-M       'P 32 2 1'"));
    EXPECT_TRUE(has(r.cif, "'-y,x-y,z+2/3'"));
}

// ---------------------------------------------------------------------------
// The written files, byte for byte, with the fixtures that gemmi read back
// (/usr/bin/python3 tools/crystal/restraints_oracle.py check
// lib/crystal/tests/data/restraints_quartz.cif lib/crystal/tests/data/restraints_monoclinic.cif).

class Restraint_Files : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("kestrel_restraints_" + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!keep_) fs::remove_all(dir_);
    }
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir_;
    bool keep_ = false;
};

// A search that stops on too many distances writes no restraints file and
// no CIF texts: an old file of that name stays as it was.
TEST_F(Restraint_Files, StoppedSearchLeavesTheOldFiles) {
    const fs::path tpcr = dir_ / "old.tpcr", cif = dir_ / "old.cif";
    std::ofstream(tpcr) << "my restraints\n";
    ASSERT_EQ(core::unit_open(41, cif.string(), core::Open_Status::Replace, core::Open_Action::Write), 0);
    ASSERT_EQ(core::unit_write_record(41, "data_mine"), 0);
    // As TooManyNeighboursStopsWithTheShortLabel: 15 neighbours of room, 33 found.
    Dist_Angle_Restraint_Lists(1.0f, 1.0f, cell_of({0.5f, 0.5f, 0.5f, 90, 90, 90}), group_of("P 1"),
                               atoms_of({"A"}, {{0, 0, 0}}), std::nullopt, 42, 41, tpcr.string());
    EXPECT_TRUE(Geometry_Error());
    ASSERT_EQ(core::unit_close(41), 0);
    EXPECT_FALSE(core::unit_is_open(42));
    EXPECT_EQ(slurp(tpcr), "my restraints\n");
    EXPECT_EQ(slurp(cif), "data_mine\n");
}

TEST_F(Restraint_Files, WrittenFilesMatchFixtures) {
    for (const Structure& s : oracle_structures()) {
        if (s.name == "triclinic") continue;  // the sigma check alone
        SCOPED_TRACE(s.name);
        const fs::path cif = dir_ / (s.name + ".cif"), tpcr = dir_ / (s.name + ".tpcr");
        ASSERT_EQ(core::unit_open(41, cif.string(), core::Open_Status::Replace, core::Open_Action::Write), 0);
        ASSERT_EQ(core::unit_write_record(41, "data_" + s.name), 0);
        // The monoclinic one with a restraint limit of 1.8 (Si1-O4 1.8355 is
        // listed and in the CIF, not proposed) and restraint angles from 60.
        const bool mono = s.name == "monoclinic";
        Dist_Angle_Restraint_Lists(s.d_max, s.d_angle, cell_of(s.cell, s.cell_sigma), group_of(s.symbol), atoms_of(s),
                                   std::nullopt, 42, 41, tpcr.string(), mono ? std::optional<float>(1.8f) : std::nullopt,
                                   mono ? std::optional<float>(60.0f) : std::nullopt);
        EXPECT_FALSE(Geometry_Error()) << Geometry_Error_Message();
        ASSERT_EQ(core::unit_close(41), 0);
        EXPECT_FALSE(core::unit_is_open(42));
        const std::string data = std::string(KESTREL_CRYSTAL_TEST_DATA) + "/restraints_" + s.name;
        const bool same = slurp(cif) == slurp(data + ".cif") && slurp(tpcr) == slurp(data + ".tpcr");
        keep_ = keep_ || !same;
        EXPECT_TRUE(same) << "written files kept in " << dir_;
        if (mono) {
            const std::string text = slurp(tpcr), cif_text = slurp(cif);
            // The label "Si10" whole in the angle loop (the first 4 characters
            // of its short label " Si10 " would read " Si1", another atom):
            // " O1 ", " ", " Si10" (longer than 4), " ", " O2   ", the angle
            // 102.68152 (0.55840, fixture) as " 102.7(6)".
            EXPECT_NE(cif_text.find("\n O1   Si10  O2    102.7(6)"), std::string::npos);
            EXPECT_EQ(text.find("DFIX   1.83553"), std::string::npos);
            // 1.835534 (0.003848) in the fixture.
            EXPECT_NE(cif_text.find("\nSi1   O4    1.836(4)      1_455 ?\n"), std::string::npos);
        }
    }
}

TEST_F(Restraint_Files, DefaultNameReplacesTheOldFileAndTotalsReadZero) {
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir_);
    { std::ofstream(Default_Restraints_File.data()) << "old contents\n"; }
    // A cut-off below every distance: nothing found.
    Dist_Angle_Restraint_Lists(0.5f, 0.5f, cell_of({5, 5, 5, 90, 90, 90}), group_of("P 1"),
                               atoms_of({"A"}, {{0.1f, 0.2f, 0.3f}}), std::nullopt, 43);
    fs::current_path(old_cwd);
    EXPECT_FALSE(Geometry_Error()) << Geometry_Error_Message();
    const std::string text = slurp(dir_ / Default_Restraints_File);
    EXPECT_EQ(text.rfind(" FILE with lines for soft distance and angle constraints (restraints).\n", 0), 0u);
    for (const char* total : {"=> Total number of independent distances:     0\n",
                              "=> Total number of independent distance restraints:     0\n",
                              "=> Total number of possible angle restraints:     0\n"})
        EXPECT_NE(text.find(total), std::string::npos) << total;
    // Written beside the old file and renamed over it: nothing else is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);
}

TEST_F(Restraint_Files, RestraintsFileThatCannotBeOpenedIsReported) {
    // The name of a directory: the unit layer refuses it; the tables and the
    // CIF are produced all the same.
    const Structure s = oracle_structures().at(0);
    const fs::path cif = dir_ / "q.cif";
    ASSERT_EQ(core::unit_open(44, cif.string(), core::Open_Status::Replace, core::Open_Action::Write), 0);
    Dist_Angle_Restraint_Lists(s.d_max, s.d_angle, cell_of(s.cell, s.cell_sigma), group_of(s.symbol), atoms_of(s),
                               std::nullopt, 45, 44, dir_.string());
    ASSERT_TRUE(Geometry_Error());
    EXPECT_NE(Geometry_Error_Message().find("it is a directory"), std::string::npos) << Geometry_Error_Message();
    EXPECT_EQ(Coordination_Tables().Neighbour_Count[0], 4);
    ASSERT_EQ(core::unit_close(44), 0);
    EXPECT_NE(slurp(cif).find("Si    O     1.6135(13)    2_654 ?"), std::string::npos);
}

// ---------------------------------------------------------------------------
// CIF site codes of translations beyond -4..4.

TEST(Restraints, FarTranslationsGetUnambiguousSiteCodes) {
    // One atom in a 2 A cubic P 1 cell and a 10.5 A cut-off: translations up
    // to 5 cells. Every bond row's code must give back a site at the row's
    // distance: "1_klm" for |u| <= 4, "1_k_l_m" otherwise.
    const Crystal_Cell cell = cell_of({2, 2, 2, 90, 90, 90});
    Restraint_Output_Request request;
    request.cif = true;
    Restraint_Records r;
    Dist_Angle_Restraint_Records(10.5f, 0.0f, cell, group_of("P 1"), atoms_of({"A"}, {{0, 0, 0}}), request, r);
    ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();
    int rows = 0, extended = 0;
    for (const std::string& line : r.cif) {
        if (line.rfind("A     A", 0) != 0) continue;
        ++rows;
        std::istringstream ss(line);
        std::string l1, l2, dist, code, flag;
        ss >> l1 >> l2 >> dist >> code >> flag;
        EXPECT_EQ(flag, "?");
        std::vector<int> parts;
        std::istringstream cs(code);
        for (std::string p; std::getline(cs, p, '_');) parts.push_back(std::stoi(p));
        Vec3<float> u{};
        if (parts.size() == 2) {
            ASSERT_TRUE(parts[1] >= 111 && parts[1] <= 999) << line;
            u = {parts[1] / 100 - 5.0f, parts[1] / 10 % 10 - 5.0f, parts[1] % 10 - 5.0f};
            EXPECT_TRUE(std::fabs(u[0]) <= 4 && std::fabs(u[1]) <= 4 && std::fabs(u[2]) <= 4) << line;
        } else {
            ASSERT_EQ(parts.size(), 4u) << line;
            ++extended;
            u = {parts[1] - 5.0f, parts[2] - 5.0f, parts[3] - 5.0f};
            EXPECT_TRUE(std::fabs(u[0]) > 4 || std::fabs(u[1]) > 4 || std::fabs(u[2]) > 4) << line;
        }
        EXPECT_EQ(parts[0], 1);
        EXPECT_NEAR(std::stod(dist), 2.0 * std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]), 1e-3) << line;
    }
    // Lattice points within 5.25 cells of the origin, the origin excluded:
    // /usr/bin/python3 -c "import itertools;print(sum(1 for v in itertools.product(range(-6,7),repeat=3) if 0<sum(x*x for x in v)<=5.25**2))"
    EXPECT_EQ(rows, 618);
    // Those with a component of +-5: 6 faces x the 9 points w of the face
    // plane with |w|^2 <= 27.5625 - 25 (1 + 4 of |w|^2 = 1 + 4 of 2) = 54
    // (the same command with "and max(map(abs,v))>4").
    EXPECT_EQ(extended, 54);
}

// ---------------------------------------------------------------------------
// Behaviours of the lists.

TEST(Restraints, ZeroSigmasMergeEquivalentBondsAndShowValuesAlone) {
    // Quartz without sigmas: the two Si-O distances 1.603765 and 1.613472
    // (fixture) are each proposed once although met four times from Si and
    // twice from O; the CIF keeps all six bond rows.
    Structure s = oracle_structures().at(0);
    s.cell_sigma = {};
    for (auto& x : s.sigmas) x = {};
    const Restraint_Records r = all_records(s, cell_of(s.cell), group_of(s.symbol));
    ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();
    EXPECT_EQ(count_prefix(r.restraints, "DFIX "), 2);
    EXPECT_EQ(count_prefix(r.cif, "Si    O "), 4);
    EXPECT_EQ(count_prefix(r.cif, "O     Si "), 2);
    const auto has = [](const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // The second distance, 1.613472 (fixture), by operator 2 with (1,0,-1).
    EXPECT_TRUE(has(r.restraints, "DFIX   1.61347  0.00000  Si  O_2.654"));
    EXPECT_TRUE(has(r.restraints, "  Si    O      26   1.00000   0.00000  -0.33333      1.6135 0.0000"));
    // Value_Sigma_Text of a value alone keeps its digits.
    EXPECT_TRUE(std::any_of(r.cif.begin(), r.cif.end(),
                            [](const std::string& l) { return l.rfind("Si    O     1.60", 0) == 0 && l.find('(') == std::string::npos; }));
    const Coordination_Data& t = Coordination_Tables();
    EXPECT_EQ(t.Neighbour_Dist_Sigma[t.slot(0, 0)], 0.0f);
}

TEST(Restraints, ProposalsCompareTheFirstFourCharactersOfTheLabels) {
    // Si101 and Si102 both 1.5 A from O (10 A cubic P 1, no sigmas): the
    // proposal table holds 4-character labels, so "Si10  O" at 1.5000 0.0000
    // is proposed once (the file's header warns of such coincidences); the
    // CIF names both atoms.
    const Crystal_Cell cell = cell_of({10, 10, 10, 90, 90, 90});
    Restraint_Output_Request request;
    request.restraints = request.cif = true;
    Restraint_Records r;
    Dist_Angle_Restraint_Records(1.6f, 0.0f, cell, group_of("P 1"),
                                 atoms_of({"Si101", "Si102", "O"}, {{0.65f, 0.5f, 0.5f}, {0.5f, 0.65f, 0.5f}, {0.5f, 0.5f, 0.5f}}),
                                 request, r);
    ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();
    EXPECT_EQ(count_prefix(r.restraints, "DFIX "), 1);
    EXPECT_EQ(count_prefix(r.restraints, "DFIX   1.50000  0.00000  Si101  O"), 1);
    EXPECT_EQ(count_prefix(r.cif, "Si101  O "), 1);
    EXPECT_EQ(count_prefix(r.cif, "Si102  O "), 1);
}

TEST(Restraints, WithoutUnitsOnlyTheTablesAreFilled) {
    const Structure s = oracle_structures().at(1);
    Restraint_Records r;
    Dist_Angle_Restraint_Records(s.d_max, s.d_angle, cell_of(s.cell, s.cell_sigma), group_of(s.symbol), atoms_of(s), {},
                                 r);
    EXPECT_TRUE(r.listing.empty() && r.restraints.empty() && r.cif.empty());
    const Coordination_Data& t = Coordination_Tables();
    // Si1 (atom 5): 4 neighbours in the fixture, with sigmas.
    EXPECT_EQ(t.Neighbour_Count[4], 4);
    EXPECT_GT(t.Neighbour_Dist_Sigma[t.slot(0, 4)], 0.0f);
    // The stand-alone routine without units writes nothing either.
    Dist_Angle_Restraint_Lists(s.d_max, s.d_angle, cell_of(s.cell, s.cell_sigma), group_of(s.symbol), atoms_of(s), 0);
    EXPECT_FALSE(Geometry_Error());
    EXPECT_EQ(t.Neighbour_Count[4], 4);
}

TEST(Restraints, CoincidentNeighboursGiveNoAngle) {
    // Two atoms on one site 1.5 A from a third along a: the pair of
    // coincident neighbours makes no triangle; the other atom pairs do not
    // fall within 1.6 A of each other's images, so no angle at all.
    const Crystal_Cell cell = cell_of({10, 10, 10, 90, 90, 90});
    Restraint_Output_Request request;
    request.listing = request.restraints = request.cif = true;
    Restraint_Records r;
    Dist_Angle_Restraint_Records(1.6f, 1.6f, cell, group_of("P 1"),
                                 atoms_of({"C", "A", "B"}, {{0.5f, 0.5f, 0.5f}, {0.65f, 0.5f, 0.5f}, {0.65f, 0.5f, 0.5f}}),
                                 request, r);
    ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();
    EXPECT_EQ(Coordination_Tables().Neighbour_Count[0], 2);
    EXPECT_EQ(count_prefix(r.listing, "     Atm-1"), 0);
    EXPECT_EQ(count_prefix(r.restraints, "AFIX "), 0);
    EXPECT_EQ(std::count(r.cif.begin(), r.cif.end(), "   _geom_angle"), 0);
}

TEST(Restraints, SmallestRestraintAngleIsInclusive) {
    // Three atoms of a P 1 cell forming a right angle at C with two equal
    // arms: 45 degrees at A and at B (blocks 1 and 2), 90 at C (blocks 3
    // and 4, both neighbours untransformed).
    const Crystal_Cell cell = cell_of({10, 10, 10, 90, 90, 90});
    const Atom_List atoms = atoms_of({"C", "A", "B"}, {{0.5f, 0.5f, 0.5f}, {0.65f, 0.5f, 0.5f}, {0.5f, 0.65f, 0.5f}});
    Restraint_Output_Request request;
    request.restraints = request.cif = true;
    const auto afix_count = [&](float smallest) {
        request.smallest_restraint_angle = smallest;
        Restraint_Records r;
        Dist_Angle_Restraint_Records(1.6f, 1.6f, cell, group_of("P 1"), atoms, request, r);
        EXPECT_FALSE(Geometry_Error()) << Geometry_Error_Message();
        return count_prefix(r.restraints, "AFIX ");
    };
    // The angle at C as the routine forms it (the cosine rule on the
    // double-precision distances of the same points): the limit at exactly
    // that value admits it, the next float above does not.
    const auto dist = [&](int a, int b) {
        const Vec3<float>& p = atoms.Atoms[a].Coords;
        const Vec3<float>& q = atoms.Atoms[b].Coords;
        return Distance_Metric_dp({p[0], p[1], p[2]}, {q[0], q[1], q[2]}, cell);
    };
    const float at_c = Neighbour_Angles(dist(0, 1), dist(0, 2), dist(1, 2))[0];
    EXPECT_NEAR(at_c, 90.0f, 1e-4f);
    EXPECT_EQ(afix_count(at_c), 2);                                // blocks 3 and 4 of C
    EXPECT_EQ(afix_count(std::nextafter(at_c, 1000.0f)), 0);
    EXPECT_EQ(afix_count(30.0f), 4);  // at A and at B as well
}

TEST(Restraints, FullListsKeepTheirRoomAndSayIt) {
    // One atom of a triclinic P 1 cell with a 20 A cut-off: about 1100
    // neighbours, half as many distinct distances (each met as +u and -u),
    // more than the 500 lines of the proposals.
    const Crystal_Cell cell = cell_of({3.0f, 3.1f, 3.3f, 80, 85, 95}, {0.001f, 0.001f, 0.001f, 0.01f, 0.01f, 0.01f});
    Restraint_Output_Request request;
    request.restraints = true;
    Restraint_Records r;
    Dist_Angle_Restraint_Records(20.0f, 0.0f, cell, group_of("P 1"), atoms_of({"A"}, {{0, 0, 0}}, {{0.001f, 0.001f, 0.001f}}),
                                 request, r);
    EXPECT_TRUE(Geometry_Error());
    EXPECT_EQ(core::trim_right(Geometry_Error_Message()),
              " => More than 500 distance restraints: the last ones replaced line 500");
    EXPECT_EQ(count_prefix(r.restraints, "DFIX "), 500);
    EXPECT_NE(std::find(r.restraints.begin(), r.restraints.end(), "=> Total number of independent distances:   500"),
              r.restraints.end());
    EXPECT_GT(Coordination_Tables().Neighbour_Count[0], 1000);
}

TEST(Restraints, TooManyNeighboursStopsWithTheShortLabel) {
    // d_max 1 A: Max_Neighbours = max(1 x 1, trunc((1/0.4)^3)) = 15, while a
    // 0.5 A cubic cell holds about 4/3 pi 8 = 33 lattice points within 1 A.
    const Crystal_Cell cell = cell_of({0.5f, 0.5f, 0.5f, 90, 90, 90});
    Restraint_Output_Request request;
    request.listing = request.restraints = request.cif = true;
    Restraint_Records r;
    Dist_Angle_Restraint_Records(1.0f, 1.0f, cell, group_of("P 1"), atoms_of({"A"}, {{0, 0, 0}}), request, r);
    ASSERT_TRUE(Geometry_Error());
    EXPECT_EQ(Geometry_Error_Message(), core::fixed(" => Too many distances around atom:   A   ", Geometry_Error_Message().size()));
    EXPECT_EQ(Coordination_Tables().Neighbour_Count[0], 0);
    // The file's header and no closing part; the CIF's header and no loop.
    EXPECT_EQ(r.restraints.size(), 11u);
    EXPECT_EQ(r.cif.back(), "#=============================================================================#");
}

TEST(Restraints, CentricGroupWithTheCentreOffTheOrigin) {
    // P n n n:1 has its inversion at (1/4,1/4,1/4); all 8 operators are
    // applied, so the neighbours are those of the report, which applies the
    // operators combined with the inversion for centre kinds 0 and 2 alike.
    const Space_Group_Data g = group_of("P n n n:1");
    ASSERT_EQ(g.Centre_Kind, 0);
    const Crystal_Cell cell = cell_of({6.31f, 7.02f, 7.77f, 90, 90, 90});
    const Atom_List atoms = atoms_of({"A", "B"}, {{0.13f, 0.36f, 0.08f}, {0.0f, 0.0f, 0.41f}});
    Distance_Angle_Report(3.4f, 0.0f, cell, g, atoms);
    std::vector<std::pair<int, float>> report;
    Coordination_Data t = Coordination_Tables();
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < t.Neighbour_Count[i]; ++k) report.push_back({t.Neighbour_Atom[t.slot(k, i)] + 10 * i, t.Neighbour_Dist[t.slot(k, i)]});
    Restraint_Records r;
    Dist_Angle_Restraint_Records(3.4f, 0.0f, cell, g, atoms, {}, r);
    const Coordination_Data& u = Coordination_Tables();
    std::vector<std::pair<int, float>> mine;
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < u.Neighbour_Count[i]; ++k) mine.push_back({u.Neighbour_Atom[u.slot(k, i)] + 10 * i, u.Neighbour_Dist[u.slot(k, i)]});
    std::sort(report.begin(), report.end());
    std::sort(mine.begin(), mine.end());
    ASSERT_EQ(mine.size(), report.size());
    ASSERT_FALSE(mine.empty());
    for (std::size_t n = 0; n < mine.size(); ++n) {
        EXPECT_EQ(mine[n].first, report[n].first);
        EXPECT_NEAR(mine[n].second, report[n].second, 1e-5f);
    }
}

}  // namespace
}  // namespace kestrel::crystal
