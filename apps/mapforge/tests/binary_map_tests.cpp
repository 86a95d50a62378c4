// SPDX-License-Identifier: GPL-3.0-or-later
// The binary map: the fixtures built item by item with numpy
// (tools/apps/mapforge_maps.py) load with every item in place; each
// truncation point gives its group's message; counts the file cannot back
// are refused without reading past its end or allocating for them; the
// writer reproduces the numpy layout byte for byte.
#include "map_test_support.hpp"

#include "kestrel/core/binary_io.hpp"
#include "kestrel/testing/scratch_dir.hpp"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <numeric>

using namespace mapforge_test;

namespace {

// The numpy fixture's layout: 80 + 5 + 297 + SG + 4 + 599 n + 744 + 4 nx ny nz,
// with the P 1 group block of 327 (head) + 98 (one operator) + 24 + 4 bytes.
constexpr std::size_t Group_Size = 327 + 98 + 24 + 4;
constexpr std::size_t Atoms_At = 80 + 5 + 297 + Group_Size;         // 835
constexpr std::size_t Files_At = Atoms_At + 4 + 599 * 2;             // 2037
constexpr std::size_t Variables_At = Files_At + 4 * 150 + 36 + 4 + 12;  // 2689
constexpr std::size_t Grid_At = Variables_At + 28;                     // 2717
constexpr std::size_t Statistics_At = Grid_At + 56;                    // 2773
constexpr std::size_t Density_At = Statistics_At + 8;                  // 2781
constexpr std::size_t Map_Size = Density_At + 4 * 6 * 5 * 4;           // 3261
constexpr std::size_t Centrings_At = 80 + 5 + 297 + 4 + 20 + 16 + 12 + 5 + 5 + 5 + 90 + 4 + 1 + 2;
constexpr std::size_t Operators_At = Centrings_At + 4 + 51 + 80 + 4 + 12 + 4;  // the multiplicity

class BinaryMap : public Map_Test {
  protected:
    kestrel::testing::Scratch_Dir dir{"mapforge_binary"};
    void load(const std::string& path) {
        mf::The_Mapforge_State().Binary_Map_File = path;
        mf::The_Mapforge_State().Loaded_Kind = mf::Loaded_Binary;
        mf::Read_Map_Binary();
    }
    std::string with(const std::string& bytes, std::size_t at, std::initializer_list<int> ints) {
        std::string b = bytes;
        std::string packed;
        for (int v : ints) kestrel::core::put_le_i32(packed, v);
        b.replace(at, packed.size(), packed);
        return b;
    }
};

TEST_F(BinaryMap, NumpyFixtureLoadsEveryItem) {
    const std::string bytes = slurp(data_file("numpy_map.bin"));
    ASSERT_EQ(bytes.size(), Map_Size);
    load(data_file("numpy_map.bin"));
    const mf::Mapforge_State& st = mf::The_Mapforge_State();
    ASSERT_FALSE(st.Error_Flag) << ::testing::PrintToString(boxes());
    EXPECT_TRUE(boxes().empty());
    const mf::Map_Data& m = mf::The_Map_Data();
    const mf::Map_Input& in = mf::The_Map_Input();
    EXPECT_EQ(m.Title, kestrel::core::fixed("Numpy map fixture", 80));
    EXPECT_EQ(m.Version, "00.07");  // any version is taken
    EXPECT_EQ(m.Space_Group.General_Multiplicity, 1);
    ASSERT_EQ(m.Atoms.Num_Atoms, 2);
    EXPECT_EQ(kestrel::core::trim_right(m.Atoms.Atoms[1].Label), "O1");
    EXPECT_EQ(m.Atoms.Atoms[1].Coords, (kestrel::crystal::Vec3<float>{0.5f, 0.75f, 0.0625f}));
    EXPECT_EQ(m.Atoms.Atoms[0].Occ, 1.0f);
    EXPECT_EQ(st.Input_File, "fix.inp");
    EXPECT_EQ(st.Binary_Map_File, "fix.bin");
    EXPECT_EQ(in.Reflection_File, "Fix_Refl.fou");
    EXPECT_EQ(in.Atom_File, "Atoms.atm");
    EXPECT_EQ(in.Columns, (std::array<int, 9>{1, 2, 3, 4, 0, 5, 6, 0, 0}));
    EXPECT_EQ(in.List_Mode, 3);
    EXPECT_EQ(in.List_Distances, (std::array<float, 3>{0.5f, 2.75f, 3.25f}));
    EXPECT_EQ(in.F000, 123.5f);
    EXPECT_EQ(in.Scale, 0.875f);
    EXPECT_EQ(in.Revavuz_Kind, 3);
    EXPECT_EQ(in.S_Min, 0.05f);
    EXPECT_EQ(in.S_Max, 0.55f);
    EXPECT_EQ(in.Sigma_Cut, 2.5f);
    EXPECT_EQ(in.Peak_Count, 0);
    EXPECT_EQ(m.Grid_Size, (std::array<int, 3>{6, 5, 4}));

    // The density's statistics against numpy (float64); the file's mean and
    // sigma are numpy's too, and the whole-cell box gives the extremes.
    const std::vector<double> stats = part(oracle("STATS")[0], 0);  // numpy_map.bin
    const auto [lo, hi] = std::minmax_element(m.Density.begin(), m.Density.end());
    double sum = 0;
    for (float v : m.Density) sum += v;
    EXPECT_NEAR(*hi, stats[0], 1e-6);
    EXPECT_NEAR(*lo, stats[1], 1e-6);
    EXPECT_NEAR(sum / double(m.Density.size()), stats[2], 1e-6);
    EXPECT_NEAR(m.Density_Mean, stats[2], 1e-6);
    EXPECT_NEAR(m.Density_Sigma, stats[3], 1e-6);
    EXPECT_EQ(m.Density_Max, *hi);
    EXPECT_EQ(m.Density_Min, *lo);

    // The orthogonalisation of the cell read: its metric is cctbx's.
    const auto cell = oracle("MAP_CELL")[0];
    const std::vector<double> g = part(cell, 1), got = metric_of(m.Cell);
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(got[i], g[i], 1e-4 * std::max(1.0, std::fabs(g[i]))) << i;
    }
}

TEST_F(BinaryMap, PeaksReplaceTheAtoms) {
    load(data_file("numpy_peaks.bin"));
    ASSERT_FALSE(mf::The_Mapforge_State().Error_Flag) << ::testing::PrintToString(boxes());
    const mf::Map_Data& m = mf::The_Map_Data();
    EXPECT_EQ(mf::The_Map_Input().Peak_Count, 3);
    ASSERT_EQ(m.Atoms.Num_Atoms, 3);
    EXPECT_EQ(kestrel::core::trim_right(m.Atoms.Atoms[2].Label), "Q3");
    EXPECT_EQ(m.Atoms.Atoms[0].Occ, 3.5f);

    // A peak block that counts none leaves no atoms behind (not the two of
    // the atom block with a count of 0).
    reset("");
    spit(dir.file("none.bin"), with(slurp(data_file("numpy_peaks.bin")), Map_Size, {0}));
    load(dir.file("none.bin"));
    ASSERT_FALSE(mf::The_Mapforge_State().Error_Flag) << ::testing::PrintToString(boxes());
    EXPECT_EQ(mf::The_Map_Data().Atoms.Num_Atoms, 0);
    EXPECT_TRUE(mf::The_Map_Data().Atoms.Atoms.empty());
}

TEST_F(BinaryMap, EachTruncationGivesItsGroupsMessage) {
    const std::string full = slurp(data_file("numpy_map.bin"));
    const std::string peaks = slurp(data_file("numpy_peaks.bin"));
    struct Cut {
        bool peak_file;
        std::size_t length;
        const char* message;  // nullptr: none, the load still fails
    } cuts[] = {
        {false, 0, "Error reading the binary file...(Title)"},
        {false, 79, "Error reading the binary file...(Title)"},
        {false, 80, "Version of Mapsynth-Mapforge NOT FOUND in the binary file"},
        {false, 84, "Version of Mapsynth-Mapforge NOT FOUND in the binary file"},
        {false, 85, "Error reading the binary file...(Cell...)"},
        {false, 381, "Error reading the binary file...(Cell...)"},
        {false, 382, "Error reading the binary file...(Symmetry...)"},
        {false, Atoms_At - 1, "Error reading the binary file...(Symmetry...)"},
        {false, Atoms_At + 2, "Error reading the binary file...(Number of Atoms ...)"},
        {false, Atoms_At + 4 + 599 + 10, "Error reading the binary file...(Number of Atoms ...)"},
        {false, Files_At, "Error reading the binary file...(Files...)"},
        {false, Files_At + 151, "Error reading the binary file...(Files...)"},
        {false, Variables_At - 1, "Error reading the binary file...(Files...)"},
        {false, Variables_At, "Error reading the binary file...(Variables...)"},
        {false, Grid_At - 1, "Error reading the binary file...(Variables...)"},
        {false, Grid_At, "Error reading the binary file...(Grid size of FFT...)"},
        {false, Statistics_At - 1, "Error reading the binary file...(Grid size of FFT...)"},
        {false, Statistics_At, nullptr},
        {false, Density_At - 1, nullptr},
        {false, Density_At, "Error reading the binary file...(Density Map...)"},
        {false, Map_Size - 1, "Error reading the binary file...(Density Map...)"},
        {true, Map_Size, "Error reading the binary file...( Peaks data...)"},
        {true, Map_Size + 4 + 599 * 2 + 7, "Error reading the binary file...( Peaks data...)"},
    };
    for (const Cut& c : cuts) {
        reset("");
        const std::string path = dir.file("cut.bin");
        spit(path, (c.peak_file ? peaks : full).substr(0, c.length));
        const std::string title_before = mf::The_Map_Data().Title;
        const auto grid_before = mf::The_Map_Data().Grid_Size;
        load(path);
        EXPECT_TRUE(mf::The_Mapforge_State().Error_Flag) << c.length;
        // The map loaded before stays as it was, every item of it.
        EXPECT_EQ(mf::The_Map_Data().Title, title_before) << c.length;
        EXPECT_EQ(mf::The_Map_Data().Grid_Size, grid_before) << c.length;
        const std::vector<std::string> want =
            c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{};
        EXPECT_EQ(boxes(), want) << "cut at " << c.length;
    }
    // A damaged map after a good one: the good one is kept whole (its
    // title, grid and density), as the message box says the new one failed.
    reset("");
    spit(dir.file("good.bin"), full);
    load(dir.file("good.bin"));
    ASSERT_FALSE(mf::The_Mapforge_State().Error_Flag);
    const mf::Map_Data good = mf::The_Map_Data();
    spit(dir.file("cut.bin"), full.substr(0, Density_At + 8));
    load(dir.file("cut.bin"));
    EXPECT_TRUE(mf::The_Mapforge_State().Error_Flag);
    EXPECT_EQ(mf::The_Map_Data().Title, good.Title);
    EXPECT_EQ(mf::The_Map_Data().Grid_Size, good.Grid_Size);
    EXPECT_EQ(mf::The_Map_Data().Density, good.Density);
    EXPECT_EQ(mf::The_Map_Data().Box_Density, good.Box_Density);
}

// Counts the file cannot back: refused with the item's message before
// anything is allocated for them (a count of 2^31 - 1 atoms, a grid of 2^30
// or 2000^3 points, whose int32 product overflows).
TEST_F(BinaryMap, OversizedCountsAreRefusedWithoutReadingPastTheEnd) {
    const std::string full = slurp(data_file("numpy_map.bin"));
    const std::string peaks = slurp(data_file("numpy_peaks.bin"));
    struct Patch {
        bool peak_file;
        std::size_t at;
        std::initializer_list<int> ints;
        const char* message;
    } patches[] = {
        {false, Centrings_At, {0x7fffffff}, "Error reading the binary file...(Symmetry...)"},
        {false, Centrings_At, {-4}, "Error reading the binary file...(Symmetry...)"},
        {false, Operators_At, {384}, "Error reading the binary file...(Symmetry...)"},
        {false, Operators_At, {1 << 24}, "Error reading the binary file...(Symmetry...)"},
        {false, Atoms_At, {0x7fffffff}, "Error reading the binary file...(Number of Atoms ...)"},
        {false, Atoms_At, {-1}, "Error reading the binary file...(Number of Atoms ...)"},
        {false, Grid_At, {1 << 30, 1, 1}, "Error reading the binary file...(Density Map...)"},
        {false, Grid_At, {2000, 2000, 2000}, "Error reading the binary file...(Density Map...)"},
        // 4 nx ny nz is 2^64 (0 when wrapped), and 2^93 for the largest sizes.
        {false, Grid_At, {1 << 30, 1 << 30, 16}, "Error reading the binary file...(Density Map...)"},
        {false, Grid_At, {0x7fffffff, 0x7fffffff, 0x7fffffff}, "Error reading the binary file...(Density Map...)"},
        {false, Grid_At, {6, 5, 5}, "Error reading the binary file...(Density Map...)"},
        {false, Grid_At, {0, 5, 4}, "Error reading the binary file...(Grid size of FFT...)"},
        {false, Grid_At, {6, -5, 4}, "Error reading the binary file...(Grid size of FFT...)"},
        {true, Map_Size, {0x7fffffff}, "Error reading the binary file...( Peaks data...)"},
    };
    for (const Patch& p : patches) {
        reset("");
        const std::string path = dir.file("patched.bin");
        spit(path, with(p.peak_file ? peaks : full, p.at, p.ints));
        load(path);
        EXPECT_TRUE(mf::The_Mapforge_State().Error_Flag) << p.at;
        EXPECT_EQ(boxes(), std::vector<std::string>{p.message}) << "patch at " << p.at;
    }
}

TEST_F(BinaryMap, WriterReproducesTheNumpyLayout) {
    load(data_file("numpy_map.bin"));
    ASSERT_FALSE(mf::The_Mapforge_State().Error_Flag);
    const mf::Mapforge_State& st = mf::The_Mapforge_State();
    const mf::Map_Input& in = mf::The_Map_Input();
    mf::Map_File_Settings s;
    s.Input_File = st.Input_File;
    s.Binary_Map_File = st.Binary_Map_File;
    s.Reflection_File = in.Reflection_File;
    s.Atom_File = in.Atom_File;
    s.Columns = in.Columns;
    s.List_Mode = in.List_Mode;
    s.List_Distances = in.List_Distances;
    s.F000 = in.F000;
    s.Scale = in.Scale;
    s.Revavuz_Kind = in.Revavuz_Kind;
    s.S_Min = in.S_Min;
    s.S_Max = in.S_Max;
    s.Sigma_Cut = in.Sigma_Cut;
    s.Peak_Count = in.Peak_Count;
    std::string bytes;
    ASSERT_TRUE(mf::Map_Binary_Bytes(mf::The_Map_Data(), s, nullptr, bytes));
    EXPECT_TRUE(bytes == slurp(data_file("numpy_map.bin")));
    // Written through a temporary: the file holds the bytes after the commit.
    const std::string out = dir.file("copy.bin");
    spit(out, "old");
    ASSERT_TRUE(mf::Write_Binary_File(out, bytes));
    EXPECT_TRUE(slurp(out) == bytes);
    EXPECT_FALSE(mf::Write_Binary_File(dir.file("no/such/dir.bin"), bytes));
}

TEST_F(BinaryMap, TheLoadNamesItsFileByTheKindLoadedAndCallsTheHooks) {
    // An input file loaded: the map program runs first (start-up), then the
    // map named like the input file is read.
    const std::string inp = dir.file("job.inp");
    spit(dir.file("job.bin"), slurp(data_file("numpy_map.bin")));
    std::vector<std::string> calls;
    mf::Map_Load_Hooks& h = mf::The_Map_Load_Hooks();
    h.Run_Map_Calculation = [&] { calls.push_back("run"); };
    h.Reset_Section_View = [&] { calls.push_back("reset"); };
    h.Map_Loaded = [&] { calls.push_back("loaded"); };
    mf::The_Mapforge_State().Loaded_Kind = mf::Loaded_Input;
    mf::The_Mapforge_State().Input_File = inp;
    mf::Read_Map_Binary(true);
    EXPECT_FALSE(mf::The_Mapforge_State().Error_Flag) << ::testing::PrintToString(boxes());
    EXPECT_EQ(calls, (std::vector<std::string>{"run", "reset", "loaded"}));

    // A failed run stops before anything is read; a missing map is named.
    calls.clear();
    mf::The_Mapforge_State().Input_File = inp;
    h.Run_Map_Calculation = [&] { mf::The_Mapforge_State().Error_Flag = true; };
    mf::Read_Map_Binary(true);
    EXPECT_TRUE(calls.empty());
    mf::The_Mapforge_State().Error_Flag = false;
    mf::The_Mapforge_State().Input_File = dir.file("other.inp");
    mf::Read_Map_Binary(false);
    EXPECT_TRUE(mf::The_Mapforge_State().Error_Flag);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Error opening the binary file"});

    // The map's name: that of the input up to its last dot, the extension
    // being that of the file name, not of a directory.
    EXPECT_EQ(mf::Binary_Map_Name(dir.file("other.inp")), dir.file("other.bin"));
    EXPECT_EQ(mf::Binary_Map_Name("/data/run.1/job"), "/data/run.1/job.bin");
    EXPECT_EQ(mf::Binary_Map_Name("/data/run.1/job.x.inp"), "/data/run.1/job.x.bin");
}

}  // namespace
