// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/tables/bv_maps.hpp"

#include "kestrel/tables/bv_pairs.hpp"
#include "kestrel/tables/ion_table.hpp"

#include "kestrel/core/binary_io.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/geometry.hpp"
#include "kestrel/formats/grid_export.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace kt = kestrel::tables;
namespace kc = kestrel::crystal;
namespace ks = kestrel::symmetry;
namespace fs = std::filesystem;

namespace {

struct Site {
    const char* label;
    const char* symbol;
    float charge;
    float x, y, z;
};

// A structure prepared as every bond-valence caller prepares it: the
// configuration with its species (raw occupancies 1) and the group and cell.
struct Structure {
    kt::Atom_Config_List config;
    ks::Space_Group_Data group;
    kc::Crystal_Cell cell;
};

Structure make(const char* group, kc::Vec3<float> lengths, kc::Vec3<float> angles,
               const std::vector<Site>& sites) {
    Structure s;
    ks::Set_SpaceGroup(group, s.group);
    EXPECT_FALSE(ks::Symmetry_Error()) << group;
    kc::Build_Crystal_Cell(lengths, angles, s.cell);
    kc::Atom_List list;
    kc::Allocate_Atom_List(static_cast<int>(sites.size()), list);
    kt::Allocate_Atom_Config_List(list, s.config);
    for (std::size_t i = 0; i < sites.size(); ++i) {
        kc::Atom_Record& a = s.config.Atoms[i];
        a.Label = sites[i].label;
        a.Label.resize(20, ' ');
        a.Chem_Symbol = sites[i].symbol;
        a.Chem_Symbol.resize(2, ' ');
        a.Scatt_Symbol = sites[i].symbol;
        a.Scatt_Symbol.resize(4, ' ');
        a.Charge = sites[i].charge;
        a.Coords = {sites[i].x, sites[i].y, sites[i].z};
        a.Occ = 1.0f;
        a.Biso = 0.5f;
        a.Mult = 1;
    }
    kt::Clear_BVS_Error();
    kt::Species_From_Atom_List(s.config);
    EXPECT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    return s;
}

Structure with_bvs(Structure s) {
    kt::Fill_BVS_Pair_Table(s.config);
    EXPECT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    return s;
}

Structure with_bvel(Structure s) {
    kt::Fill_BVEL_Pair_Table(s.config);
    EXPECT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    return s;
}

// Rock salt NaCl, Fm-3m, a = 5.64: Na at 0 0 0, Cl at 1/2 1/2 1/2.
Structure nacl() {
    return with_bvs(make("F m -3 m", {5.64f, 5.64f, 5.64f}, {90, 90, 90},
                         {{"Na", "Na", 1.0f, 0, 0, 0}, {"Cl", "Cl", -1.0f, 0.5f, 0.5f, 0.5f}}));
}

std::vector<std::string> read_lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Temp_Dir {
    fs::path path;
    explicit Temp_Dir(const std::string& name)
        : path(fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Temp_Dir() { fs::remove_all(path); }
};

// The records from "GRID" to the end.
std::vector<std::string> grid_block(const std::vector<std::string>& lines) {
    auto it = std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("GRID", 0) == 0; });
    return std::vector<std::string>(it, lines.end());
}

// ---------------------------------------------------------------------------

TEST(BvMaps, NaClGridLineAndDensityMapAsWrittenByHand) {
    const Structure s = nacl();
    kt::BV_Map_Result r;
    float volume = -1.0f;
    kt::BVS_Map_Records(s.config, s.group, s.cell, 2, 2, 2, "na+1", 3.0f, std::nullopt, &volume, r);
    ASSERT_TRUE(r.produced) << kt::BVS_Error_Message();
    EXPECT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    EXPECT_EQ(volume, -1.0f);  // written only with delta
    // Points, i fastest: Na sites at 000, ½½0, ½0½, 0½½; the others are Cl
    // sites. At a Na site six Cl at a/2 = 2.82 (the next at 4.88 is beyond
    // 3.0): 6 exp((2.15 - 2.82)/0.37) = 0.981129. At a Cl site only that Cl,
    // at the floor of 0.0001: exp((2.15 - 0.0001)/0.37) = 333.7995
    // (python3: math.exp((2.15-0.0001)/0.37)). G14.5 as gfortran writes them.
    const std::vector<std::string> expected = {
        "GRID      2     2     2     0     1     0     1     0     1",
        "DENSITY_MAP",
        "   0.98113        333.80        333.80       0.98113        333.80    "
        "   0.98113       0.98113        333.80    ",
    };
    EXPECT_EQ(grid_block(r.map_lines), expected);
    ASSERT_GE(r.map_lines.size(), 16u);
    const std::vector<std::string> head = {
        "BVS Map Calculations using Linkmeter Program",
        "BVS Map for species NA+1",
        "CELL       5.6400      5.6400      5.6400     90.000  90.000  90.000",
        "SPGR  F m -3 m",
        " => Global distance cutoff:    3.0000 angstroms",
        "",
        " Bond-Valence parameters (d0,B0) for Zachariasen formula:  s= exp{(d0-d)/B0}",
        "   (data read from internal table or provided by the user)",
        "",
    };
    EXPECT_EQ(std::vector<std::string>(r.map_lines.begin(), r.map_lines.begin() + 9), head);
    const std::string type =
        "   Type  1: NA+1 with type  2: CL-1 d0= 2.150    B0= 0.370   => Reference: ";
    EXPECT_EQ(r.map_lines[9].substr(0, type.size()), type);
    EXPECT_EQ(r.map_lines[10].substr(0, 30), "   Cation (Eff. radius): NA+1(");
    EXPECT_NE(r.map_lines[10].find(")      Anion  (Eff. radius): CL-1( 1.670)"), std::string::npos);
    // The atom lines: the numbers from column 20; the favourable positions
    // (capacity nx = 2: the first two Na sites met, 000 and ½½0).
    const std::vector<std::string> atoms = {
        "",
        "! List ot atoms  ",
        "Atom Na  Na             0.00000     0.00000     0.00000     0.50000     1.00000",
        "Atom Cl  Cl             0.50000     0.50000     0.50000     0.50000     1.00000",
        "! List ot favourable positions for inserting the species NA+1",
    };
    EXPECT_EQ(std::vector<std::string>(r.map_lines.begin() + 11, r.map_lines.begin() + 16), atoms);
    ASSERT_EQ(r.sites.size(), 2u);
    EXPECT_EQ(r.map_lines[16].substr(0, 45), "#   1  Position: (   0.00000   0.00000   0.00");
    EXPECT_EQ(r.map_lines[16].substr(r.map_lines[16].size() - 20), ")  Valence:    0.981");
    EXPECT_EQ(r.map_lines[18],
              "! Grid values: ndimx,ndimy,ndimz [0,ndimx-1] [0,ndimy-1] [0,ndimz-1]  ");

    // One point: the origin alone.
    kt::BVS_Map_Records(s.config, s.group, s.cell, 1, 1, 1, "NA+1", 3.0f, std::nullopt, nullptr, r);
    EXPECT_EQ(grid_block(r.map_lines)[0],
              "GRID      1     1     1     0     0     0     0     0     0");
    EXPECT_NEAR(r.grid[0], 0.981129f, 2e-5f);
}

TEST(BvMaps, LongLabelOverwrittenFromColumnTwenty) {
    Structure s = with_bvs(
        make("P 1", {5.0f, 5.0f, 5.0f}, {90, 90, 90},
             {{"Na1234567890ABCD", "Na", 1.0f, 0, 0, 0}, {"Cl", "Cl", -1.0f, 0.5f, 0.5f, 0.5f}}));
    kt::BV_Map_Result r;
    kt::BVS_Map_Records(s.config, s.group, s.cell, 1, 1, 1, "NA+1", 3.0f, 0.5f, nullptr, r);
    ASSERT_TRUE(r.produced);
    // "Atom Na1234567890ABCD  Na  " cut at column 19; no volume block without
    // volume, and no favourable positions with delta.
    const auto it = std::find(r.map_lines.begin(), r.map_lines.end(), "! List ot atoms  ");
    ASSERT_NE(it, r.map_lines.end());
    EXPECT_EQ(*(it + 1),
              "Atom Na1234567890AB     0.00000     0.00000     0.00000     0.50000     1.00000");
    EXPECT_EQ((it + 3)->rfind("! Grid values", 0), 0u);
}

// The brute-force maps of tools/tables/bv_map_bruteforce.py.
struct Brute_Case {
    std::string name;
    kc::Vec3<float> lengths{}, angles{};
    int n[3]{};
    float cutoff = 0;
    std::vector<float> sums;  // i fastest
};

std::vector<Brute_Case> read_brute_force() {
    std::ifstream in(std::string(KESTREL_TABLES_TEST_DATA) + "/bv_map_bruteforce.txt");
    std::vector<Brute_Case> cases;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#' || line == "end") continue;
        std::istringstream is(line);
        if (line.rfind("case", 0) == 0) {
            Brute_Case c;
            std::string word;
            is >> word >> c.name >> c.lengths[0] >> c.lengths[1] >> c.lengths[2] >> c.angles[0] >>
                c.angles[1] >> c.angles[2] >> c.n[0] >> c.n[1] >> c.n[2] >> c.cutoff;
            cases.push_back(c);
            continue;
        }
        int i, j, k;
        double v;
        is >> i >> j >> k >> v;
        cases.back().sums.push_back(static_cast<float>(v));
    }
    return cases;
}

TEST(BvMaps, EqualsBruteForceInOrthogonalAndHexagonalCells) {
    const std::vector<Brute_Case> cases = read_brute_force();
    ASSERT_EQ(cases.size(), 2u);
    for (const Brute_Case& bc : cases) {
        SCOPED_TRACE(bc.name);
        const bool hex = bc.name == "hexagonal";
        // The ions of the script's cases; the test ion stands at the origin.
        const std::vector<Site> sites =
            hex ? std::vector<Site>{{"Li", "Li", 1.0f, 0, 0, 0},
                                    {"O1", "O", -2.0f, 0.05f, 0.5f, 0.25f},
                                    {"O2", "O", -2.0f, 0.5f, 0.05f, 0.75f}}
                : std::vector<Site>{{"Na", "Na", 1.0f, 0, 0, 0},
                                    {"Cl1", "Cl", -1.0f, 0.5f, 0.5f, 0.5f},
                                    {"Cl2", "Cl", -1.0f, 0.5f, 0.0f, 0.2f}};
        const Structure s = with_bvs(make("P 1", bc.lengths, bc.angles, sites));
        // The script's pair values: the table rows LI+1 / NA+1.
        EXPECT_FLOAT_EQ(kt::BVS_D0()(1, 2), hex ? 1.466f : 2.15f);
        EXPECT_FLOAT_EQ(kt::BVS_B0()(1, 2), 0.37f);
        kt::BV_Map_Result r;
        kt::BVS_Map_Records(s.config, s.group, s.cell, bc.n[0], bc.n[1], bc.n[2],
                            hex ? "LI+1" : "NA+1", bc.cutoff, std::nullopt, nullptr, r);
        ASSERT_TRUE(r.produced) << kt::BVS_Error_Message();
        ASSERT_EQ(r.grid.size(), bc.sums.size());
        for (std::size_t p = 0; p < r.grid.size(); ++p)
            EXPECT_NEAR(r.grid[p], bc.sums[p], 2e-5f * std::max(1.0f, bc.sums[p])) << "point " << p;
    }
}

TEST(BvMaps, FavourableSitesMergedAndSortedByMismatch) {
    const Structure s = nacl();
    kt::BV_Map_Result r;
    kt::BVS_Map_Records(s.config, s.group, s.cell, 8, 8, 8, "NA+1", 3.5f, std::nullopt, nullptr, r);
    ASSERT_TRUE(r.produced);
    ASSERT_FALSE(r.sites.empty());
    ASSERT_LE(r.sites.size(), 8u);  // at most nx
    for (std::size_t k = 0; k < r.sites.size(); ++k) {
        const kt::BV_Map_Site& site = r.sites[k];
        EXPECT_LT(site.mismatch, 0.15f);
        EXPECT_NEAR(site.mismatch, std::fabs(site.sum - 1.0f), 1e-6f);
        if (k > 0) EXPECT_LE(r.sites[k - 1].mismatch, site.mismatch);
        // Every kept position is a grid point holding its sum.
        const int i = static_cast<int>(std::lround(site.position[0] * 8)),
                  j = static_cast<int>(std::lround(site.position[1] * 8)),
                  l = static_cast<int>(std::lround(site.position[2] * 8));
        EXPECT_FLOAT_EQ(r.grid[static_cast<std::size_t>(i + 8 * (j + 8 * l))], site.sum);
        // No two kept positions within 0.8 A of each other.
        for (std::size_t m = 0; m < k; ++m)
            EXPECT_GE(kc::Distance_Metric(r.sites[m].position, site.position, s.cell), 0.8f);
    }
    // The four Na sites have the smallest mismatch: 1 - 0.981129 = 0.018871
    // (six Cl at 2.82; the next shell at 4.88 is beyond 3.5).
    ASSERT_GE(r.sites.size(), 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(r.sites[static_cast<std::size_t>(k)].sum, 0.981129f, 2e-5f);
    // The position lines follow the same order.
    const auto it = std::find_if(r.map_lines.begin(), r.map_lines.end(), [](const std::string& l) {
        return l.rfind("! List ot favourable positions", 0) == 0;
    });
    ASSERT_NE(it, r.map_lines.end());
    EXPECT_EQ((it + 1)->substr(0, 18), "#   1  Position: (");
    EXPECT_EQ((it + 1)->substr((it + 1)->size() - 8), "   0.981");
}

TEST(BvMaps, DeltaModeKeepsPointsWithinToleranceAndGivesTheirVolume) {
    const Structure s = nacl();
    kt::BV_Map_Result r;
    float volume = -1.0f;
    // delta 0.05: the Na sites (mismatch 0.0189) are kept, the Cl sites not.
    kt::BVS_Map_Records(s.config, s.group, s.cell, 2, 2, 2, "NA+1", 3.0f, 0.05f, &volume, r);
    ASSERT_TRUE(r.produced);
    int kept = 0;
    for (float v : r.grid) kept += v != 0.0f;
    EXPECT_EQ(kept, 4);
    // Four grid cells of (5.64/2)^3 = 22.42577 A^3 each: 89.7031 A^3, 50 % of the cell.
    EXPECT_NEAR(volume, 89.7031f, 1e-3f);
    const std::vector<std::string> tail = {
        "",
        "Value of delta for volumen calculation:    0.0500",
        "Available volume for ion mobility in the unit cell:   89.7031 angstroms^3",
        "Volume  fraction for ion mobility in the unit cell:   50.0000%",
    };
    const auto it = std::find(r.map_lines.begin(), r.map_lines.end(), tail[1]);
    ASSERT_NE(it, r.map_lines.end());
    EXPECT_EQ(std::vector<std::string>(it - 1, it + 3), tail);
    // A tolerance below the mismatch keeps nothing.
    kt::BVS_Map_Records(s.config, s.group, s.cell, 2, 2, 2, "NA+1", 3.0f, 0.01f, &volume, r);
    EXPECT_EQ(volume, 0.0f);
    EXPECT_TRUE(std::all_of(r.grid.begin(), r.grid.end(), [](float v) { return v == 0.0f; }));
    // Repulsion: P1, a = 10, a like-charged K at 000 and a Cl at 2.5 A from
    // both 000 and ½00. Both points have the sum exp((2.15 - 2.5)/0.37) =
    // 0.388312 and pass any delta; the point on the K is rejected by its
    // repulsion, the one 5 A away (0.99 (r_Na + r_K) / 5)^18 ~ 1e-5 is kept.
    Structure k = with_bvs(make("P 1", {10, 10, 10}, {90, 90, 90},
                                {{"Na", "Na", 1.0f, 0.5f, 0.5f, 0.5f},
                                 {"K", "K", 1.0f, 0, 0, 0},
                                 {"Cl", "Cl", -1.0f, 0.25f, 0, 0}}));
    kt::BVS_Map_Records(k.config, k.group, k.cell, 2, 2, 2, "NA+1", 3.0f, 1000.0f, nullptr, r);
    ASSERT_TRUE(r.produced);
    EXPECT_EQ(r.grid[0], 0.0f);
    EXPECT_NEAR(r.grid[1], 0.388312f, 2e-6f);
}

TEST(BvMaps, BinaryGridReadsBackAsTheGrid) {
    Temp_Dir dir("bv_maps_grid");
    const Structure s = nacl();
    const std::string code = (dir.path / "nacl").string();
    kt::BV_Map_Result r;
    kt::BVS_Map_Records(s.config, s.group, s.cell, 3, 2, 4, "NA+1", 3.0f, std::nullopt, nullptr, r);
    kt::Clear_BVS_Error();
    // An earlier error of the export module is left as it was.
    kestrel::formats::export_state().error.set("Error opening the file: earlier.pgrid");
    kt::BVS_Map_Grid(s.config, s.group, s.cell, code + "  ", 3, 2, 4, "NA+1", 3.0f);
    EXPECT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    EXPECT_EQ(kestrel::formats::Export_Error_Message(), "Error opening the file: earlier.pgrid");
    kestrel::formats::Clear_Export_Error();
    EXPECT_EQ(read_lines(code + ".map"), r.map_lines);
    const std::string b = read_bytes(code + "_bvs.pgrid");
    ASSERT_EQ(b.size(), 152u + 4u * 24u);
    const auto* p = reinterpret_cast<const unsigned char*>(b.data());
    auto i32 = [&](std::size_t off) { return kestrel::core::get_le_i32(p + off); };
    auto f32 = [&](std::size_t off) { return kestrel::core::get_le_f32(p + off); };
    const int head[] = {3, 0, 0, 0};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(i32(4 * k), head[k]);
    EXPECT_EQ(b.substr(16, 79), std::string("Bond Valence Map") + std::string(63, ' '));
    EXPECT_EQ(b[95], '\n');
    const int ints[] = {1, 0, 1, 3, 3, 2, 4, 24};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(i32(96 + 4 * k), ints[k]) << k;
    const float cell[] = {5.64f, 5.64f, 5.64f, 90, 90, 90};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(f32(128 + 4 * k), cell[k]);
    for (std::size_t k = 0; k < r.grid.size(); ++k) EXPECT_EQ(f32(152 + 4 * k), r.grid[k]) << k;
}

TEST(BvMaps, UnopenableMapFileReportedAndTheGridStillWritten) {
    Temp_Dir dir("bv_maps_bad");
    const Structure s = nacl();
    const std::string code = (dir.path / "nacl").string();
    // A directory where the text map file should go: it cannot be replaced.
    fs::create_directories(code + ".map");
    kt::Clear_BVS_Error();
    kt::BVS_Map_Grid(s.config, s.group, s.cell, code, 2, 2, 2, "NA+1", 3.0f);
    EXPECT_TRUE(kt::BVS_Error());
    EXPECT_EQ(kt::BVS_Error_Message().rfind(" The map file cannot be written: ", 0), 0u)
        << kt::BVS_Error_Message();
    EXPECT_NE(kt::BVS_Error_Message().find("nacl.map"), std::string::npos)
        << kt::BVS_Error_Message();
    EXPECT_EQ(read_bytes(code + "_bvs.pgrid").size(), 152u + 32u);
    EXPECT_TRUE(fs::is_directory(code + ".map"));

    // Both files in a directory that does not exist: the first failure is
    // kept; the energy map the same.
    kt::Clear_BVS_Error();
    const std::string missing = (dir.path / "none" / "nacl").string();
    kt::BVS_Map_Grid(s.config, s.group, s.cell, missing, 2, 2, 2, "NA+1", 3.0f);
    EXPECT_NE(kt::BVS_Error_Message().find("nacl.map"), std::string::npos)
        << kt::BVS_Error_Message();
    kt::Clear_BVS_Error();
    const Structure e =
        with_bvel(make("F m -3 m", {4.212f, 4.212f, 4.212f}, {90, 90, 90},
                       {{"Mg", "Mg", 2.0f, 0, 0, 0}, {"O", "O", -2.0f, 0.5f, 0.5f, 0.5f}}));
    kt::BVEL_Map_Grid(e.config, e.group, e.cell, missing, 2, 2, 2, "MG+2", 4.0f);
    EXPECT_NE(kt::BVS_Error_Message().find("nacl_bvel.pgrid"), std::string::npos)
        << kt::BVS_Error_Message();
}

TEST(BvMaps, RefusedWithMessageAndNoFile) {
    Temp_Dir dir("bv_maps_refused");
    const std::string code = (dir.path / "x").string();
    const Structure s = nacl();
    struct Case {
        const char* what;
        const char* species;
        float cutoff;
        int n;
        std::string message;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"absent species", "Li+1  ", 3.0f, 2, "The point atom Li+1   is not in the Species Table"},
        {"cut-off NaN", "NA+1", nan, 2, " The map cut-off is not a finite number"},
        {"grid too large", "NA+1", 3.0f, 4097, " The map grid has too many points: 68769820673"},
        {"box too wide", "NA+1", 1e9f, 2,
         " The map needs too many image terms: lower the cut-off or the grid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kt::Clear_BVS_Error();
        float volume = -1.0f;
        kt::BVS_Map_Grid(s.config, s.group, s.cell, code, c.n, c.n, c.n, c.species, c.cutoff, 0.1f,
                         &volume);
        EXPECT_TRUE(kt::BVS_Error());
        EXPECT_EQ(kt::BVS_Error_Message(), c.message);
        EXPECT_EQ(volume, -1.0f);
        EXPECT_TRUE(fs::is_empty(dir.path));
    }
    // A coordinate that is not a number never reaches a file.
    Structure bad = s;
    bad.config.Atoms[1].Coords[0] = nan;
    kt::Clear_BVS_Error();
    kt::BVS_Map_Grid(bad.config, bad.group, bad.cell, code, 2, 2, 2, "NA+1", 3.0f);
    EXPECT_EQ(kt::BVS_Error_Message().rfind(" The atom Cl", 0), 0u) << kt::BVS_Error_Message();
    EXPECT_TRUE(fs::is_empty(dir.path));
    // Nothing to map: no file, no error.
    kt::Clear_BVS_Error();
    kt::BVS_Map_Grid(s.config, s.group, s.cell, code, 0, 2, 2, "NA+1", 3.0f);
    EXPECT_FALSE(kt::BVS_Error());
    EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(BvMaps, OverflowingSumWrittenAsLargestFiniteValue) {
    // A user B0 of 0.001 A: at the Cl site exp(2.15/0.001) overflows.
    Structure s = nacl();
    const std::vector<std::string> user = {"NA+1 CL-1 2.15 0.001"};
    kt::Apply_User_BVS_Params(s.config, 1, user);
    ASSERT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    kt::BV_Map_Result r;
    kt::BVS_Map_Records(s.config, s.group, s.cell, 2, 2, 2, "NA+1", 3.0f, std::nullopt, nullptr, r);
    ASSERT_TRUE(r.produced);
    EXPECT_EQ(r.grid[1], std::numeric_limits<float>::max());
    for (const std::string& l : r.map_lines) {
        EXPECT_EQ(l.find("Inf"), std::string::npos) << l;
        EXPECT_EQ(l.find("NaN"), std::string::npos) << l;
    }
    kt::Fill_BVS_Pair_Table(s.config);  // restore the table's values
}

// ---------------------------------------------------------------------------
// Energy landscape.

// MgO, rock salt, a = 4.212, test ion Mg.
Structure mgo() {
    return with_bvel(make("F m -3 m", {4.212f, 4.212f, 4.212f}, {90, 90, 90},
                          {{"Mg", "Mg", 2.0f, 0, 0, 0}, {"O", "O", -2.0f, 0.5f, 0.5f, 0.5f}}));
}

TEST(BvelMaps, MgOMinimumAtTheMagnesiumSites) {
    const Structure s = mgo();
    kt::BV_Map_Result r;
    float volume = -1, e_min = 1, ignored = 0;
    int pixels = -1;
    kt::BVEL_Map_Records(s.config, s.group, s.cell, 8, 8, 8, "MG+2", 6.0f, 0.0f, &volume, &e_min,
                         &pixels, true, r);
    ASSERT_TRUE(r.produced) << kt::BVS_Error_Message();
    (void)ignored;
    const auto lowest = std::min_element(r.grid.begin(), r.grid.end());
    EXPECT_EQ(*lowest, e_min);
    EXPECT_LT(e_min, 0.0f);
    // delta 0: the points at the minimum, by symmetry the four Mg sites of
    // the cell, 000, ½½0, ½0½, 0½½ (i + 8 (j + 8 k) for i, j, k in 0 or 4).
    EXPECT_EQ(pixels, 4);
    const std::size_t mg_sites[] = {0, 4 + 8 * 4, 4 + 64 * 4, 8 * 4 + 64 * 4};
    for (std::size_t p : mg_sites) EXPECT_NEAR(r.grid[p], e_min, 1e-4f * std::fabs(e_min)) << p;
    // Volume: 4 grid cells of (4.212/8)^3.
    EXPECT_NEAR(volume, 4.0f * std::pow(4.212f / 8.0f, 3.0f), 1e-4f);
    const auto block =
        std::find_if(r.map_lines.begin(), r.map_lines.end(),
                     [](const std::string& l) { return l.rfind("Minum Energy (in eV):", 0) == 0; });
    ASSERT_NE(block, r.map_lines.end());
    EXPECT_EQ(block->substr(31), "  Number of pixels with Emin < Energy < Emin+Delta:        4");
    EXPECT_EQ(*(block - 3), "Value of delta for volumen calculation:    0.0000 eV");
}

TEST(BvelMaps, PointListOfATwoByTwoGrid) {
    // P1, a = 10: Li at the origin (test ion), one O at 2 0 0 A. With a
    // cut-off of 2.5 only the origin has an image within it, at d = 2.
    const Structure s =
        with_bvel(make("P 1", {10, 10, 10}, {90, 90, 90},
                       {{"Li", "Li", 1.0f, 0, 0, 0}, {"O", "O", -2.0f, 0.2f, 0, 0}}));
    kt::BV_Map_Result r;
    int pixels = -1;
    kt::BVEL_Map_Records(s.config, s.group, s.cell, 2, 2, 2, "li+1", 2.5f, std::nullopt, nullptr,
                         nullptr, &pixels, false, r);
    ASSERT_TRUE(r.produced) << kt::BVS_Error_Message();
    EXPECT_EQ(pixels, 0);  // given alone: 0
    // Morse term D0 ((exp(alpha (Rmin - 2)) - 1)^2 - 1) of the LI+1 row.
    const double d0 = kt::BVEL_D0()(1, 2), rmin = kt::BVEL_Rmin()(1, 2),
                 alpha = kt::BVEL_Alpha()(1, 2);
    const double g = std::exp(alpha * (rmin - 2.0)) - 1.0;
    const double e0 = d0 * (g * g - 1.0);
    std::vector<std::string> block = grid_block(r.map_lines);
    ASSERT_EQ(block.size(), 10u);
    EXPECT_EQ(block[2].substr(0, 30), "   0.00000   0.00000   0.00000");
    EXPECT_NEAR(std::stod(block[2].substr(30, 14)), e0, 2e-6);
    EXPECT_EQ(block[2].substr(44), "           1");
    block[2].clear();
    const std::vector<std::string> expected = {
        "GRID      2     2     2     0     1     0     1     0     1",
        "    X         Y         Z        Energy(eV)   #Contr.Terms",
        "",
        "   0.50000   0.00000   0.00000      0.000000           0",
        "   0.00000   0.50000   0.00000      0.000000           0",
        "   0.50000   0.50000   0.00000      0.000000           0",
        "   0.00000   0.00000   0.50000      0.000000           0",
        "   0.50000   0.00000   0.50000      0.000000           0",
        "   0.00000   0.50000   0.50000      0.000000           0",
        "   0.50000   0.50000   0.50000      0.000000           0",
    };
    EXPECT_EQ(block, expected);
    EXPECT_EQ(std::count(r.map_lines.begin(), r.map_lines.end(), "DENSITY_MAP"), 0);
    // The atom lists: the test species left out of the first, the
    // environment numbered in the second; the scattering symbol "O   " in
    // columns 14-17 (20-23 in the second, whose x field starts in 23).
    const auto it = std::find(r.map_lines.begin(), r.map_lines.end(), " List of atoms  ");
    ASSERT_NE(it, r.map_lines.end());
    EXPECT_EQ(*(it + 2),
              "Atom      O  O          0.20000     0.00000     0.00000     0.50000     1.00000     "
              "1.00000");
    EXPECT_EQ(*(it + 3), "");
    EXPECT_EQ(*(it + 4), " Expanded List of atoms  ");
    EXPECT_EQ(*(it + 6),
              "    1 Atom      O  O       0.20000     0.00000     0.00000     0.50000     1.00000  "
              "   1.00000");
    // The numbers of the ion table's entries.
    const std::string n_li = kestrel::core::fmt_int(kt::find_ion("LI+1")->Quantum_Number, 3);
    const std::string n_o = kestrel::core::fmt_int(kt::find_ion("O-2 ")->Quantum_Number, 3);
    EXPECT_EQ(*(it - 3), "   Principal Quantum Number (test ion): " + n_li + " for species: li+1");
    EXPECT_EQ(*(it - 2), "   Principal Quantum Number: " + n_li + " for species: LI+1");
    EXPECT_EQ(*(it - 1), "   Principal Quantum Number: " + n_o + " for species: O-2 ");
}

TEST(BvelMaps, ResultGroupOnlyWhenAllFourAreGiven) {
    const Structure s = mgo();
    kt::BV_Map_Result r;
    float volume = -1, e_min = 7;
    int pixels = -1;
    // delta and volume alone: no results, volume untouched, no volume block.
    kt::BVEL_Map_Records(s.config, s.group, s.cell, 2, 2, 2, "MG+2", 4.0f, 0.5f, &volume, nullptr,
                         nullptr, true, r);
    EXPECT_EQ(volume, -1.0f);
    EXPECT_EQ(std::count_if(r.map_lines.begin(), r.map_lines.end(),
                            [](const std::string& l) { return l.rfind("Value of delta", 0) == 0; }),
              0);
    // pixel_count and min_energy without delta: pixel_count 0, min_energy untouched.
    kt::BVEL_Map_Records(s.config, s.group, s.cell, 2, 2, 2, "MG+2", 4.0f, std::nullopt, &volume,
                         &e_min, &pixels, std::nullopt, r);
    EXPECT_EQ(pixels, 0);
    EXPECT_EQ(e_min, 7.0f);
    EXPECT_TRUE(r.map_lines.empty());  // no density form: no text file
    // Nothing to map: a given pixel_count is not touched.
    pixels = -1;
    kt::BVEL_Map_Records(s.config, s.group, s.cell, 2, 0, 2, "MG+2", 4.0f, 0.5f, &volume, &e_min,
                         &pixels, true, r);
    EXPECT_FALSE(r.produced);
    EXPECT_EQ(pixels, -1);
    // A window over every energy: all points.
    kt::BVEL_Map_Records(s.config, s.group, s.cell, 2, 2, 2, "MG+2", 4.0f, 1e30f, &volume, &e_min,
                         &pixels, std::nullopt, r);
    EXPECT_EQ(pixels, 8);
    EXPECT_NEAR(volume, 4.212f * 4.212f * 4.212f, 1e-3f);
}

TEST(BvelMaps, UnknownQuantumNumberRefusedBeforeAnyFile) {
    Temp_Dir dir("bvel_maps_refused");
    // Li (test ion) with like-charged Mg: the Mg-Li pairs need both numbers.
    Structure s = with_bvel(make("P 1", {6, 6, 6}, {90, 90, 90},
                                 {{"Li", "Li", 1.0f, 0, 0, 0},
                                  {"Mg", "Mg", 2.0f, 0.5f, 0.5f, 0.5f},
                                  {"O", "O", -2.0f, 0.5f, 0, 0}}));
    ASSERT_EQ(s.config.Species[1], "MG+2");
    s.config.Species[1] = "MG+8";  // no such ion in the table
    kt::Clear_BVS_Error();
    int pixels = -1;
    float volume = 0, e_min = 0;
    kt::BVEL_Map_Grid(s.config, s.group, s.cell, (dir.path / "x").string(), 2, 2, 2, "LI+1", 4.0f,
                      0.1f, &volume, &e_min, &pixels, true);
    EXPECT_TRUE(kt::BVS_Error());
    EXPECT_EQ(kt::BVS_Error_Message(),
              " The species MG+8 is not in the ion table: its principal quantum number is unknown");
    EXPECT_EQ(pixels, -1);
    EXPECT_TRUE(fs::is_empty(dir.path));
    // Without like-charged ions the number is not needed.
    const Structure mg = mgo();
    kt::Clear_BVS_Error();
    kt::BVEL_Map_Grid(mg.config, mg.group, mg.cell, (dir.path / "mgo").string(), 2, 2, 2, "MG+2",
                      4.0f);
    EXPECT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    EXPECT_TRUE(fs::exists(dir.path / "mgo_bvel.pgrid"));
    EXPECT_FALSE(fs::exists(dir.path / "mgo.map"));
    EXPECT_TRUE(kt::Ion_Table_Allocated());
}

TEST(BvelMaps, ContributionsCountedBeyondSixteenBits) {
    // One O in a cubic P1 cell of 2 A, cut-off 40 A: the lattice points
    // within 20 cell edges of the origin, 33401 (numpy:
    //   t=np.arange(-21,22); g=np.array(np.meshgrid(t,t,t)).reshape(3,-1);
    //   ((g**2).sum(0)<=400).sum()), one of them at the point itself.
    const Structure s =
        with_bvel(make("P 1", {2, 2, 2}, {90, 90, 90},
                       {{"Li", "Li", 1.0f, 0.5f, 0.5f, 0.5f}, {"O", "O", -2.0f, 0, 0, 0}}));
    kt::BV_Map_Result r;
    kt::BVEL_Map_Records(s.config, s.group, s.cell, 1, 1, 1, "LI+1", 40.0f, std::nullopt, nullptr,
                         nullptr, nullptr, false, r);
    ASSERT_TRUE(r.produced) << kt::BVS_Error_Message();
    EXPECT_EQ(r.contributions[0], 33401);
    EXPECT_EQ(grid_block(r.map_lines).back().substr(44), "       33401");
}

}  // namespace
