// SPDX-License-Identifier: GPL-3.0-or-later
// The MAP text map and the section file: a map as the library's
// bond-valence calculation writes it converts to a binary map that reads
// back with its density, cell, group and atoms; numpy's statistics; every
// malformed map stops with its message and leaves an old binary map as it
// was; the section file's exact layout for the three axes.
#include "map_test_support.hpp"

#include "ascii_map.hpp"
#include "contour.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/tables/bv_config.hpp"
#include "kestrel/tables/bv_maps.hpp"
#include "kestrel/tables/bv_pairs.hpp"
#include "kestrel/testing/scratch_dir.hpp"

#include <algorithm>
#include <cmath>

using namespace mapforge_test;
namespace kc = kestrel::crystal;

namespace {

class AsciiMap : public Map_Test {
  protected:
    kestrel::testing::Scratch_Dir dir{"mapforge_ascii"};
    // Converts the MAP file and, when that worked, reads the binary map back.
    bool convert(const std::string& map_path) {
        mf::Mapforge_State& st = mf::The_Mapforge_State();
        st.Ascii_Map_File = map_path;
        st.Binary_Map_File = dir.file("converted.bin");
        st.Loaded_Kind = mf::Loaded_Map_Text;
        mf::Read_Map_Ascii();
        if (st.Error_Flag) return false;
        mf::Read_Map_Binary();
        return !st.Error_Flag;
    }
};

// The values after DENSITY_MAP, read independently of the program.
std::vector<double> density_values(const std::string& text) {
    std::istringstream in(text.substr(text.find("DENSITY_MAP") + 11));
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// The title (line 2) may begin with the word GRID: the grid line is
// looked for from line 3 on, and the structure lines before it read.
TEST_F(AsciiMap, TitleBeginningWithGridIsATitle) {
    reset("");
    std::string text = slurp(data_file("small.map"));
    const std::size_t second = text.find('\n') + 1;
    text.replace(second, text.find('\n', second) - second, "GRIDDED small monoclinic map");
    const std::string path = dir.file("gridded.map");
    spit(path, text);
    ASSERT_TRUE(convert(path)) << ::testing::PrintToString(boxes());
    EXPECT_EQ(std::string(kestrel::core::trim_right(mf::The_Map_Data().Title)), "GRIDDED small monoclinic map");
    EXPECT_EQ(mf::The_Map_Data().Grid_Size, (std::array<int, 3>{5, 4, 3}));
}

TEST_F(AsciiMap, TextMapConvertsAndReadsBackWithNumpyStatistics) {
    struct Case {
        const char* file;
        int stats_row;
    } cases[] = {{"small.map", 1}, {"flat.map", 2}};
    for (const Case& c : cases) {
        reset("");
        // Settings the conversion must overwrite or blank.
        mf::The_Map_Input().F000 = 77;
        mf::The_Map_Input().Revavuz_Kind = 4;
        mf::The_Map_Input().Reflection_File = "old.fou";
        ASSERT_TRUE(convert(data_file(c.file))) << ::testing::PrintToString(boxes());
        const mf::Map_Data& m = mf::The_Map_Data();
        const mf::Map_Input& in = mf::The_Map_Input();
        EXPECT_EQ(m.Version, "04.06");
        EXPECT_EQ(m.Grid_Size, (std::array<int, 3>{5, 4, 3}));
        const std::vector<double> want = density_values(slurp(data_file(c.file)));
        ASSERT_EQ(m.Density.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(m.Density[i], want[i], 1e-6) << i;
        }
        // numpy in float64: max, min, mean, sigma (0 when the variance is
        // at most 1e-4, as for the flat map).
        const std::vector<double> s = part(oracle("STATS")[std::size_t(c.stats_row)], 0);
        EXPECT_NEAR(m.Density_Max, s[0], 1e-6);
        EXPECT_NEAR(m.Density_Min, s[1], 1e-6);
        EXPECT_NEAR(m.Density_Mean, s[2], 1e-6);
        if (s[3] == 0.0) {
            EXPECT_EQ(m.Density_Sigma, 0.0f);
        } else {
            EXPECT_NEAR(m.Density_Sigma, s[3], 2e-6 * s[3]);
        }
        EXPECT_EQ(in.F000, 0.0f);
        EXPECT_EQ(in.Scale, 1.0f);
        EXPECT_EQ(in.Revavuz_Kind, 1);
        EXPECT_EQ(in.Peak_Count, 0);
        EXPECT_EQ(in.Reflection_File, "");
        EXPECT_EQ(mf::The_Mapforge_State().Input_File, "");
        EXPECT_EQ(m.Box_Limits, (std::array<float, 6>{0, 1, 0, 1, 0, 1}));
        EXPECT_EQ(m.Box_Step, (std::array<float, 3>{0.2f, 0.25f, 1.0f / 3.0f}));
        ASSERT_EQ(m.Atoms.Num_Atoms, 2);
        EXPECT_EQ(kestrel::core::trim_right(m.Atoms.Atoms[0].Label), "Cu1");
        EXPECT_EQ(m.Atoms.Atoms[1].Coords, (kc::Vec3<float>{0.5f, 0.1f, 0.2f}));
        // The cell of the structure part: its metric is cctbx's.
        const std::vector<double> g = part(oracle("TEXT_CELL")[0], 1), got = metric_of(m.Cell);
        for (int i = 0; i < 9; ++i) {
            EXPECT_NEAR(got[i], g[i], 1e-4 * std::max(1.0, std::fabs(g[i]))) << i;
        }
        EXPECT_EQ(m.Title, kestrel::core::fixed(c.stats_row == 1 ? "Small monoclinic map" : "Flat map", 80));
    }
}

// Rock salt as the bond-valence map calculation writes its map file: the
// density of the binary map is the calculation's grid to the five
// significant digits of the text (G14.5).
TEST_F(AsciiMap, BondValenceMapOfTheLibraryConverts) {
    namespace kt = kestrel::tables;
    kestrel::symmetry::Space_Group_Data group;
    kestrel::symmetry::Set_SpaceGroup("F m -3 m", group);
    kc::Crystal_Cell cell;
    kc::Build_Crystal_Cell({5.64f, 5.64f, 5.64f}, {90, 90, 90}, cell);
    kc::Atom_List list;
    kc::Allocate_Atom_List(2, list);
    kt::Atom_Config_List config;
    kt::Allocate_Atom_Config_List(list, config);
    const struct {
        const char* label;
        float charge;
        kc::Vec3<float> xyz;
    } sites[] = {{"Na", 1.0f, {0, 0, 0}}, {"Cl", -1.0f, {0.5f, 0.5f, 0.5f}}};
    for (std::size_t i = 0; i < 2; ++i) {
        kc::Atom_Record& a = config.Atoms[i];
        a.Label = kestrel::core::fixed(sites[i].label, 20);
        a.Chem_Symbol = kestrel::core::fixed(sites[i].label, 2);
        a.Scatt_Symbol = kestrel::core::fixed(sites[i].label, 4);
        a.Charge = sites[i].charge;
        a.Coords = sites[i].xyz;
        a.Occ = 1.0f;
        a.Biso = 0.5f;
        a.Mult = 1;
    }
    kt::Clear_BVS_Error();
    kt::Species_From_Atom_List(config);
    kt::Fill_BVS_Pair_Table(config);
    kt::BV_Map_Result r;
    kt::BVS_Map_Records(config, group, cell, 4, 4, 6, "NA+1", 3.0f, std::nullopt, nullptr, r);
    ASSERT_TRUE(r.produced) << kt::BVS_Error_Message();
    const std::string path = dir.file("nacl.map");
    std::string message;
    ASSERT_TRUE(kestrel::core::Write_Records_Staged(path, r.map_lines, message)) << message;

    ASSERT_TRUE(convert(path)) << ::testing::PrintToString(boxes());
    const mf::Map_Data& m = mf::The_Map_Data();
    EXPECT_EQ(m.Grid_Size, (std::array<int, 3>{4, 4, 6}));
    ASSERT_EQ(m.Density.size(), r.grid.size());
    for (std::size_t i = 0; i < r.grid.size(); ++i)
        EXPECT_NEAR(m.Density[i], r.grid[i], 5e-5 * std::fabs(r.grid[i]) + 1e-6) << i;
    EXPECT_EQ(m.Cell.Lengths, (kc::Vec3<float>{5.64f, 5.64f, 5.64f}));
    EXPECT_EQ(kestrel::core::trim_right(m.Space_Group.HM_Symbol), "F m -3 m");
    EXPECT_EQ(m.Space_Group.General_Multiplicity, 192);
    ASSERT_EQ(m.Atoms.Num_Atoms, 2);
    EXPECT_EQ(kestrel::core::trim_right(m.Atoms.Atoms[1].Label), "Cl");
    EXPECT_EQ(m.Title, kestrel::core::fixed("BVS Map for species NA+1", 80));
}

// Every malformed map stops with its message; the old binary map stays.
TEST_F(AsciiMap, MalformedMapsStopWithTheirMessageAndKeepTheOldBinaryMap) {
    const std::string head = "first line\nTitle of the map\nCELL 5 6 7 90 90 90\nSPGR P 1\n"
                             "Atom O1 O 0.1 0.2 0.3 0.5 1.0\n";
    const std::string grid = "GRID 2 2 2 0 1 0 1 0 1\n";
    const std::string values = "1 2 3 4\n5 6 7 8\n";
    struct Case {
        std::string text;
        std::string message;  // "@" stands for the file's path
    } cases[] = {
        {head + "grid 2 2 2 0 1 0 1 0 1\nDENSITY_MAP\n" + values, "The MAP file @ has no GRID line"},
        {head, "The MAP file @ has no GRID line"},
        // The refusals of the sizes name the grid line (line 6).
        {head + "GRID 2 0 2 0 1 0 1 0 1\nDENSITY_MAP\n" + values,
         "Opening the Ascii File in MAP format (Grid Dimensions): the GRID line (line 6) of the MAP file @ gives a "
         "size below 1"},
        {head + "GRID 2 -2 2 0 1 0 1 0 1\nDENSITY_MAP\n" + values,
         "Opening the Ascii File in MAP format (Grid Dimensions): the GRID line (line 6) of the MAP file @ gives a "
         "size below 1"},
        {head + "GRID 2 -2147483648 2 0 1 0 1 0 1\nDENSITY_MAP\n" + values,
         "Opening the Ascii File in MAP format (Grid Dimensions): the GRID line (line 6) of the MAP file @ gives a "
         "size below 1"},
        {head + "GRID -2147483647 2 2 0 1 0 1 0 1\nDENSITY_MAP\n" + values,
         "Opening the Ascii File in MAP format (Grid Dimensions): the GRID line (line 6) of the MAP file @ gives a "
         "size below 1"},
        {head + "GRID 2 2 2 0 1\nDENSITY_MAP\n" + values,
         "The GRID line (line 6) of the MAP file @ does not hold nine integers"},
        {head + grid, "Keyword DENSITY_MAP not provided!"},
        {head + grid + "density_map\n" + values, "Keyword DENSITY_MAP not provided!"},
        {head + grid + " DENSITY_MAP\n" + values, "Keyword DENSITY_MAP not provided!"},
        {head + grid + "DENSITY_MAP\n1 2 3 4\n5 6 7\n", "Error reading the Ascii File in MAP format (data)"},
        // A value that does not read, or is not finite, is named with its
        // line (the values start on line 8).
        {head + grid + "DENSITY_MAP\n1 2 3 4\n5 6 x 8\n",
         "Error reading the Ascii File in MAP format (data): the density value \"x\" on line 9 of the MAP file @ "
         "cannot be read"},
        {head + grid + "DENSITY_MAP\n1 2 3 4\n5 --1 7 8\n",
         "Error reading the Ascii File in MAP format (data): the density value \"--1\" on line 9 of the MAP file @ "
         "cannot be read"},
        {head + grid + "DENSITY_MAP\n1 2 - 4\n5 6 7 8\n",
         "Error reading the Ascii File in MAP format (data): the density value \"-\" on line 8 of the MAP file @ "
         "cannot be read"},
        {head + grid + "DENSITY_MAP\nnan 2 3 4\n5 6 7 8\n",
         "Error reading the Ascii File in MAP format (data): the density value \"nan\" on line 8 of the MAP file @ "
         "is not finite: nothing is converted"},
        {head + grid + "DENSITY_MAP\n1 2 3 4\n\n5 6 7 -inf\n",
         "Error reading the Ascii File in MAP format (data): the density value \"-inf\" on line 10 of the MAP file @ "
         "is not finite: nothing is converted"},
        // Three values too many: the first eight would be taken and every
        // later plane shifted.
        {head + grid + "DENSITY_MAP\n1 2 3 4\n5 6 7 8\n9 10 11\n",
         "The MAP file @ holds 11 density values for a grid of 8 (2 x 2 x 2): nothing is converted"},
        {head + "GRID 1000 1000 1000 0 999 0 999 0 999\nDENSITY_MAP\n" + values,
         "Error reading the Ascii File in MAP format (data): the GRID line (line 6) of the MAP file @ asks for more "
         "values than the file holds"},
        {head + "GRID 2147483647 2147483647 2147483647 0 1 0 1 0 1\nDENSITY_MAP\n" + values,
         "Error reading the Ascii File in MAP format (data): the GRID line (line 6) of the MAP file @ asks for more "
         "values than the file holds"},
        {head + "GRID 2 2147483647 2 0 1 0 1 0 1\nDENSITY_MAP\n" + values,
         "Error reading the Ascii File in MAP format (data): the GRID line (line 6) of the MAP file @ asks for more "
         "values than the file holds"},
    };
    for (const Case& c : cases) {
        reset("");
        const std::string path = dir.file("bad.map");
        spit(path, c.text);
        spit(dir.file("converted.bin"), "old map");
        EXPECT_FALSE(convert(path));
        std::string want = c.message;
        if (const std::size_t at = want.find('@'); at != std::string::npos) want.replace(at, 1, path);
        EXPECT_EQ(boxes(), std::vector<std::string>{want}) << c.text;
        EXPECT_EQ(slurp(dir.file("converted.bin")), "old map");
    }
    // The accepted form of the same file: two leading blanks before GRID.
    reset("");
    spit(dir.file("good.map"), head + "  " + grid + "DENSITY_MAP\n" + values);
    EXPECT_TRUE(convert(dir.file("good.map"))) << ::testing::PrintToString(boxes());
    EXPECT_EQ(mf::The_Map_Data().Density[7], 8.0f);
}

// The section file: title, CELL line, then one line per point, the first
// in-plane index outermost; values 100 i + 10 j + k of the box name the
// point (0-based i, j, k along x, y, z).
TEST_F(AsciiMap, SectionFileLayoutForTheThreeAxes) {
    mf::Map_Data& m = mf::The_Map_Data();
    m.Title = kestrel::core::fixed("Section test", 80);
    kc::Build_Crystal_Cell({5.1f, 6.25f, 7.0f}, {90, 95.5f, 90}, m.Cell);
    m.Grid_Size = {2, 3, 1};
    mf::Allocate_Map_Arrays();
    for (int k = 0; k <= 1; ++k)
        for (int j = 0; j <= 3; ++j)
            for (int i = 0; i <= 2; ++i) m.Box_Density[m.box_index(i, j, k)] = float(100 * i + 10 * j + k);
    const std::string cell = "CELL      5.10000     6.25000     7.00000    90.00000    95.50000    90.00000";
    struct Case {
        int axis, layer;
        std::vector<std::string> points;
    } cases[] = {
        // xy planes at z point 2 (k = 1): a over x (3), b over y (4).
        {1, 2, {"    0.0000    0.0000             1.000", "    0.0000    0.2500            11.000",
                "    0.0000    0.5000            21.000", "    0.0000    0.7500            31.000",
                "    0.5000    0.0000           101.000", "    0.5000    0.2500           111.000",
                "    0.5000    0.5000           121.000", "    0.5000    0.7500           131.000",
                "    1.0000    0.0000           201.000", "    1.0000    0.2500           211.000",
                "    1.0000    0.5000           221.000", "    1.0000    0.7500           231.000"}},
        // yz planes at x point 3 (i = 2): a over y (4), b over z (2).
        {2, 3, {"    0.0000    0.0000           200.000", "    0.0000    0.2500           201.000",
                "    0.5000    0.0000           210.000", "    0.5000    0.2500           211.000",
                "    1.0000    0.0000           220.000", "    1.0000    0.2500           221.000",
                "    1.5000    0.0000           230.000", "    1.5000    0.2500           231.000"}},
        // zx planes at y point 2 (j = 1): a over z (2), b over x (3).
        {3, 2, {"    0.0000    0.0000            10.000", "    0.0000    0.2500           110.000",
                "    0.0000    0.5000           210.000", "    0.5000    0.0000            11.000",
                "    0.5000    0.2500           111.000", "    0.5000    0.5000           211.000"}},
    };
    for (const Case& c : cases) {
        mf::Section_View& v = mf::The_Section_View();
        v.Section_Axis = c.axis;
        // The layer counter of the grid axis the section steps; the
        // others are moved away so that the wrong one would show.
        v.Layer = {4, 4, 4};
        v.Layer[std::size_t(mf::Layer_Axis(c.axis))] = c.layer;
        v.Grid_Min = {0, 0};
        v.Grid_Step = {0.5f, 0.25f};
        const std::string path = dir.file("section.asc");
        mf::The_Mapforge_State().Ascii_Map_File = path;
        mf::Write_Section_Ascii();
        ASSERT_FALSE(mf::The_Mapforge_State().Error_Flag) << ::testing::PrintToString(boxes());
        std::string want = kestrel::core::fixed("Section test", 80) + "\n" + cell + "\n";
        for (const std::string& p : c.points) want += p + "\n";
        EXPECT_EQ(slurp(path), want) << "axis " << c.axis;
    }
    // A layer outside the map writes nothing and leaves the old file.
    mf::The_Section_View().Layer[2] = 3;
    mf::The_Section_View().Section_Axis = 1;
    mf::Write_Section_Ascii();
    EXPECT_TRUE(mf::The_Mapforge_State().Error_Flag);
    EXPECT_EQ(boxes().back(), "The layer 3 lies outside the map");
}

TEST_F(AsciiMap, SectionOfA24By24GridHas625PointLines) {
    mf::Map_Data& m = mf::The_Map_Data();
    m.Grid_Size = {24, 24, 24};
    mf::Allocate_Map_Arrays();
    mf::The_Section_View().Section_Axis = 1;
    std::string message;
    const auto lines = mf::Section_Ascii_Lines(message);
    EXPECT_EQ(lines.size(), 2u + 625u) << message;
}

TEST_F(AsciiMap, OpeningTheSectionFileIsACheckOnly) {
    const std::string path = dir.file("view.asc");
    mf::The_Mapforge_State().Ascii_Map_File = path;
    mf::Open_Ascii_Map();
    EXPECT_TRUE(mf::The_Mapforge_State().Error_Flag);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Opening the Ascii File"});
    reset("");
    spit(path, "anything\n");
    mf::The_Mapforge_State().Ascii_Map_File = path;
    mf::Open_Ascii_Map();
    EXPECT_FALSE(mf::The_Mapforge_State().Error_Flag);
    EXPECT_TRUE(kestrel::core::unit_is_open(mf::Map_Input_Unit));
    kestrel::core::unit_close(mf::Map_Input_Unit);
}

}  // namespace
