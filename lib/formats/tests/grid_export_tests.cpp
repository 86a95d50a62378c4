// SPDX-License-Identifier: GPL-3.0-or-later
// Grid and structure export: the bytes of the VTK and binary grid files
// parsed by hand, the PDB records by their columns and against gemmi.
#include "kestrel/formats/grid_export.hpp"

#include "kestrel/core/binary_io.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include "formats_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace kestrel::formats {
namespace {

using namespace kestrel::formats::test;
namespace fs = std::filesystem;
using core::Vec3;

// A fresh directory per test, removed afterwards.
class Export_Test : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        static int count = 0;
        dir = fs::temp_directory_path() /
              ("kestrel_export_" + std::to_string(::getpid()) + "_" + std::to_string(++count));
        fs::remove_all(dir);
        fs::create_directories(dir);
        Clear_Export_Error();
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string stem(std::string_view s = "map") const { return (dir / s).string(); }
    // The files of the directory, sorted (a temporary left behind shows here).
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

const unsigned char* at(const std::string& s, std::size_t offset) {
    return reinterpret_cast<const unsigned char*>(s.data()) + offset;
}
int i32_at(const std::string& s, std::size_t offset) { return core::get_le_i32(at(s, offset)); }
float f32_at(const std::string& s, std::size_t offset) { return core::get_le_f32(at(s, offset)); }
double f64_at(const std::string& s, std::size_t offset) {
    const std::uint64_t lo = core::get_le_u32(at(s, offset));
    const std::uint64_t hi = core::get_le_u32(at(s, offset + 4));
    return std::bit_cast<double>(lo | hi << 32);
}

crystal::Crystal_Cell cell_of(Vec3<float> lengths, Vec3<float> angles,
                              std::optional<std::string_view> frame = std::nullopt) {
    crystal::Crystal_Cell c;
    crystal::Build_Crystal_Cell(lengths, angles, c, frame);
    EXPECT_FALSE(crystal::Cell_Error()) << crystal::Cell_Error_Message();
    return c;
}

std::vector<float> ramp(std::size_t n) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), 0.0f);
    return v;
}

// ---- VTK -----------------------------------------------------------------

// The text before the appended data for extents e and density offset d.
std::string vtk_head(std::string_view e, std::string_view d) {
    return std::string("<?xml version=\"1.0\"?>\n"
                       "<VTKFile byte_order=\"LittleEndian\" version=\"0.1\" type=\"StructuredGrid\">\n"
                       "<StructuredGrid WholeExtent=\"") + std::string(e) + "\">\n<Piece Extent=\"" +
           std::string(e) +
           "\">\n<Points>\n"
           "<DataArray NumberOfComponents=\"3\" offset=\"0\" type=\"Float32\" Name=\"points\" format=\"appended\"/>\n"
           "</Points>\n<PointData scalars=\"density\">\n"
           "<DataArray NumberOfComponents=\"1\" offset=\"" + std::string(d) +
           "\" type=\"Float32\" Name=\"density\" format=\"appended\"/>\n"
           "</PointData>\n</Piece>\n</StructuredGrid>\n<AppendedData encoding=\"raw\">\n_";
}
const std::string vtk_tail = "\n</AppendedData>\n</VTKFile>\n";

TEST_F(Export_Test, VtkGridOfTwoByThreeByFour) {
    // Orthorhombic 2 x 3 x 4 angstroms over the box [0, 1): point (i, j, k)
    // sits at fractional (i/2, j/3, k/4), Cartesian (i, j, k) angstroms in
    // either frame. 24 points: offsets 12*24 + 4 = 292, blocks 4 + 288 and
    // 4 + 96 bytes.
    const auto cell = cell_of({2, 3, 4}, {90, 90, 90});
    const auto grid = ramp(24);
    Write_Grid_VTK(grid, 2, 3, 4, cell, 0, 1, 0, 1, 0, 1, stem());
    EXPECT_FALSE(Export_Error_Flag()) << Export_Error_Message();
    const std::string s = slurp(stem() + ".vts");
    const std::string head = vtk_head("0 1 0 2 0 3", "292");
    ASSERT_EQ(s.size(), head.size() + 4 + 288 + 4 + 96 + vtk_tail.size());
    EXPECT_EQ(s.substr(0, head.size()), head);
    EXPECT_EQ(s.substr(s.size() - vtk_tail.size()), vtk_tail);
    const std::size_t points = head.size();
    EXPECT_EQ(i32_at(s, points), 288);
    const std::size_t density = points + 292;  // the offset counts from the byte after "_"
    EXPECT_EQ(i32_at(s, density), 96);
    for (int k = 0, p = 0; k < 4; ++k)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 2; ++i, ++p) {
                const std::size_t o = points + 4 + 12 * static_cast<std::size_t>(p);
                EXPECT_NEAR(f32_at(s, o), i, 1e-5) << p;
                EXPECT_NEAR(f32_at(s, o + 4), j, 1e-5) << p;
                EXPECT_NEAR(f32_at(s, o + 8), k, 1e-5) << p;
                EXPECT_EQ(f32_at(s, density + 4 + 4 * static_cast<std::size_t>(p)), float(p)) << p;
            }
    EXPECT_EQ(files(), std::vector<std::string>{"map.vts"});
}

TEST_F(Export_Test, VtkBoxOffsetInMonoclinicCell) {
    // a = 4, c = 5, beta = 120 in the frame x // a: a = (4, 0, 0),
    // c = (5 cos 120, 0, 5 sin 120) = (-2.5, 0, 4.330127). Box x in
    // [-0.5, 0.5), z in [0.25, 0.75) over 2 points each, y over one point at
    // 0.5 (b = 6): fractional x = -0.5, 0; z = 0.25, 0.5. Point (1, 0, 1):
    // 0 a + 3 b-direction + 0.5 c = (-1.25, 3, 2.165064).
    const auto cell = cell_of({4, 6, 5}, {90, 120, 90}, "A");
    const auto grid = ramp(4);
    Write_Grid_VTK(grid, 2, 1, 2, cell, -0.5f, 0.5f, 0.5f, 1.5f, 0.25f, 0.75f, stem());
    const std::string s = slurp(stem() + ".vts");
    const std::size_t points = vtk_head("0 1 0 0 0 1", "52").size();
    ASSERT_EQ(s.size(), points + 52 + 4 + 16 + vtk_tail.size());
    const std::size_t o = points + 4 + 12 * 3;
    EXPECT_NEAR(f32_at(s, o), -1.25, 1e-5);
    EXPECT_NEAR(f32_at(s, o + 4), 3.0, 1e-5);
    EXPECT_NEAR(f32_at(s, o + 8), 2.165064, 1e-5);
    // Point (0, 0, 0): -0.5 a + 3 b-direction + 0.25 c = (-2.625, 3, 1.082532).
    EXPECT_NEAR(f32_at(s, points + 4), -2.625, 1e-5);
    EXPECT_NEAR(f32_at(s, points + 12), 1.082532, 1e-5);
}

TEST_F(Export_Test, VtkEmptyGrid) {
    // An extent of 0 (or a negative one): upper extent -1, counts 0, density
    // offset 4, and the span may be empty.
    const auto cell = cell_of({2, 3, 4}, {90, 90, 90});
    for (int n1 : {0, -3}) {
        Write_Grid_VTK({}, n1, 3, 4, cell, 0, 1, 0, 1, 0, 1, stem());
        EXPECT_FALSE(Export_Error_Flag()) << Export_Error_Message();
        const std::string head = vtk_head("0 -1 0 2 0 3", "4");
        const std::string s = slurp(stem() + ".vts");
        ASSERT_EQ(s.size(), head.size() + 8 + vtk_tail.size()) << n1;
        EXPECT_EQ(s.substr(0, head.size()), head);
        EXPECT_EQ(i32_at(s, head.size()), 0);
        EXPECT_EQ(i32_at(s, head.size() + 4), 0);
    }
}

// ---- Binary grids ----------------------------------------------------------

TEST_F(Export_Test, BinaryGridLayout) {
    // Offsets of the header as laid out for the viewer: 4 integers, 79
    // characters of title, a line feed at 95, 4 integers, extents, count,
    // cell, values from 152.
    const auto cell = cell_of({5.5f, 6.5f, 7.5f}, {80, 95, 105});
    const auto grid = ramp(24);
    Write_Grid_Binary(grid, 2, 3, 4, cell, "Bond valence map", stem(), "P");
    EXPECT_FALSE(Export_Error_Flag()) << Export_Error_Message();
    const std::string s = slurp(stem() + ".pgrid");
    ASSERT_EQ(s.size(), 152u + 4 * 24);
    const int head[] = {3, 0, 0, 0};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(i32_at(s, 4 * k), head[k]);
    EXPECT_EQ(s.substr(16, 79), "Bond valence map" + std::string(79 - 16, ' '));
    EXPECT_EQ(s[95], '\n');
    const int ints[] = {1, 0, 1, 3, 2, 3, 4, 24};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(i32_at(s, 96 + 4 * k), ints[k]) << k;
    const float params[] = {5.5f, 6.5f, 7.5f, 80, 95, 105};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(f32_at(s, 128 + 4 * k), params[k]) << k;
    for (int p = 0; p < 24; ++p) EXPECT_EQ(f32_at(s, 152 + 4 * p), float(p)) << p;
}

TEST_F(Export_Test, BinaryGridModeTitleAndEmptyGrid) {
    // Only "P" or "p" (trailing blanks ignored) give .pgrid and the flag 1.
    struct Case {
        std::string_view mode;
        std::string_view extension;
        int flag;
    };
    const Case cases[] = {{"p", ".pgrid", 1}, {"P  ", ".pgrid", 1}, {"G", ".ggrid", 0},
                          {"g", ".ggrid", 0}, {" P", ".ggrid", 0},  {"", ".ggrid", 0}};
    const auto cell = cell_of({3, 3, 3}, {90, 90, 90});
    // 100 characters: the first 79 are kept.
    std::string title;
    for (int k = 0; k < 100; ++k) title.push_back(static_cast<char>('a' + k % 26));
    for (const Case& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        // An empty grid: the header alone, 152 bytes, extents and count 0.
        Write_Grid_Binary({}, 0, 5, 5, cell, title, stem(), c.mode);
        EXPECT_FALSE(Export_Error_Flag()) << Export_Error_Message();
        EXPECT_EQ(files(), std::vector<std::string>{"map" + std::string(c.extension)}) << c.mode;
        const std::string s = slurp(stem() + std::string(c.extension));
        ASSERT_EQ(s.size(), 152u) << c.mode;
        EXPECT_EQ(s.substr(16, 79), title.substr(0, 79));
        EXPECT_EQ(s[95], '\n');
        EXPECT_EQ(i32_at(s, 96), c.flag) << c.mode;
        EXPECT_EQ(i32_at(s, 112), 0);
        EXPECT_EQ(i32_at(s, 124), 0);
    }
}

TEST_F(Export_Test, BinaryGridOfDoubles) {
    // 2 x 2 x 2 doubles: 152 + 8*8 = 216 bytes, values kept to the last bit.
    const auto cell = cell_of({3, 3, 3}, {90, 90, 90});
    std::vector<double> grid(8);
    for (int p = 0; p < 8; ++p) grid[static_cast<std::size_t>(p)] = 0.1 * p + 1e-12;
    Write_Grid_Binary_Var2(grid, 2, 2, 2, cell, "spin density", stem(), "G");
    const std::string s = slurp(stem() + ".ggrid");
    ASSERT_EQ(s.size(), 216u);
    EXPECT_EQ(i32_at(s, 96), 0);
    EXPECT_EQ(i32_at(s, 124), 8);
    for (int p = 0; p < 8; ++p) EXPECT_EQ(f64_at(s, 152 + 8 * p), grid[static_cast<std::size_t>(p)]);
}

// ---- Names and failures ------------------------------------------------------

TEST_F(Export_Test, StemLosesTrailingBlanks) {
    const auto cell = cell_of({3, 3, 3}, {90, 90, 90});
    const auto grid = ramp(1);
    Write_Grid_VTK(grid, 1, 1, 1, cell, 0, 1, 0, 1, 0, 1, stem("map  "));
    Write_Grid_Binary(grid, 1, 1, 1, cell, "t", stem("map "), "p");
    crystal::Atom_List atoms;
    symmetry::Space_Group_Data group;
    symmetry::Set_SpaceGroup("P 1", group);
    Write_Pdb_File(cell, group, atoms, stem("map "));
    EXPECT_FALSE(Export_Error_Flag()) << Export_Error_Message();
    EXPECT_EQ(files(), (std::vector<std::string>{"map.pdb", "map.pgrid", "map.vts"}));
}

TEST_F(Export_Test, UnopenableFileSetsTheMessage) {
    const auto cell = cell_of({3, 3, 3}, {90, 90, 90});
    const auto grid = ramp(1);
    const std::string missing = (dir / "no_such_dir" / "map").string();
    Write_Grid_Binary(grid, 1, 1, 1, cell, "t", missing, "p");
    EXPECT_TRUE(Export_Error_Flag());
    EXPECT_EQ(Export_Error_Message(), "Error opening the file: " + missing + ".pgrid");
    // A directory of the file's name cannot be replaced.
    fs::create_directories(dir / "map.vts");
    Write_Grid_VTK(grid, 1, 1, 1, cell, 0, 1, 0, 1, 0, 1, stem());
    EXPECT_EQ(Export_Error_Message(), "Error opening the file: " + stem() + ".vts");
    // The flag stays set after a successful call.
    Write_Grid_Binary(grid, 1, 1, 1, cell, "t", stem(), "p");
    EXPECT_TRUE(Export_Error_Flag());
    EXPECT_EQ(files(), (std::vector<std::string>{"map.pgrid", "map.vts"}));
    // A message longer than 132 characters is cut.
    const std::string deep = (dir / std::string(200, 'x') / "map").string();
    Write_Pdb_File(cell, symmetry::Space_Group_Data{}, crystal::Atom_List{}, deep);
    EXPECT_EQ(Export_Error_Message(), ("Error opening the file: " + deep + ".pdb").substr(0, 132));
}

TEST_F(Export_Test, ShortOrOversizedGridWritesNothing) {
    const auto cell = cell_of({3, 3, 3}, {90, 90, 90});
    const auto grid = ramp(10);
    // An old file of the name survives the refused call untouched.
    { std::ofstream(stem() + ".pgrid") << "old"; }
    Write_Grid_Binary(grid, 2, 3, 4, cell, "t", stem(), "p");
    EXPECT_TRUE(Export_Error_Flag());
    EXPECT_EQ(Export_Error_Message(),
              "The grid of 2 x 3 x 4 points holds only 10 values: " + stem() + ".pgrid not written");
    EXPECT_EQ(slurp(stem() + ".pgrid"), "old");
    Clear_Export_Error();
    const std::vector<double> doubles(10);
    Write_Grid_Binary_Var2(doubles, 11, 1, 1, cell, "t", stem(), "g");
    EXPECT_EQ(Export_Error_Message(),
              "The grid of 11 x 1 x 1 points holds only 10 values: " + stem() + ".ggrid not written");
    Write_Grid_VTK(grid, 1, 1, 11, cell, 0, 1, 0, 1, 0, 1, stem());
    EXPECT_EQ(Export_Error_Message(),
              "The grid of 1 x 1 x 11 points holds only 10 values: " + stem() + ".vts not written");
    // Counts beyond the files' 32-bit integers: the VTK density offset
    // 12 N + 4 passes 2^31 - 1 from N = 178956971 (here 1000 x 1000 x 179);
    // the binary grid's N itself from 2^31 (here 65536 x 65536 x 1).
    Write_Grid_VTK({}, 1000, 1000, 179, cell, 0, 1, 0, 1, 0, 1, stem());
    EXPECT_EQ(Export_Error_Message(),
              "The grid of 1000 x 1000 x 179 points is too large for the file: " + stem() + ".vts");
    Write_Grid_Binary({}, 65536, 65536, 1, cell, "t", stem(), "p");
    EXPECT_EQ(Export_Error_Message(),
              ("The grid of 65536 x 65536 x 1 points is too large for the file: " + stem() + ".pgrid")
                  .substr(0, 132));
    EXPECT_EQ(files(), std::vector<std::string>{"map.pgrid"});
}

TEST_F(Export_Test, ReplacesAnOldFileWhole) {
    const auto cell = cell_of({3, 3, 3}, {90, 90, 90});
    { std::ofstream(stem() + ".ggrid") << std::string(1000, 'z'); }
    Write_Grid_Binary(ramp(1), 1, 1, 1, cell, "t", stem(), "G");
    EXPECT_EQ(slurp(stem() + ".ggrid").size(), 156u);
    EXPECT_EQ(files(), std::vector<std::string>{"map.ggrid"});
}

TEST_F(Export_Test, FailedWriteKeepsTheOldFile) {
    // A file-size limit of 4096 bytes makes the writes of a 4000-value grid
    // (152 + 16000 bytes) fail: the old file stays, no temporary is left and
    // the failure is reported.
    const auto cell = cell_of({3, 3, 3}, {90, 90, 90});
    { std::ofstream(stem() + ".pgrid") << "old"; }
    ASSERT_NO_FATAL_FAILURE(
        under_file_size_limit(4096, [&] { Write_Grid_Binary(ramp(4000), 10, 20, 20, cell, "t", stem(), "p"); }));
    EXPECT_TRUE(Export_Error_Flag());
    EXPECT_EQ(Export_Error_Message(), "Error writing the file: " + stem() + ".pgrid");
    EXPECT_EQ(slurp(stem() + ".pgrid"), "old");
    EXPECT_EQ(files(), std::vector<std::string>{"map.pgrid"});
}

// ---- PDB ---------------------------------------------------------------------

crystal::Atom_Record atom_of(std::string_view symbol, Vec3<float> x, int mult = 0) {
    crystal::Atom_Record a;
    a.Chem_Symbol = core::fixed(symbol, 2);
    a.Coords = x;
    a.Mult = mult;
    return a;
}

// One gemmi case: cell, group and the expected images of each atom.
struct Pdb_Case {
    std::string name, symbol;
    std::array<float, 6> cell{};
    std::array<double, 9> frac{};
    struct Atom {
        std::string symbol;
        Vec3<float> x{};
        std::vector<std::array<double, 3>> cartesian;  // sorted
    };
    std::vector<Atom> atoms;
};

std::vector<std::string> split_bars(const std::string& line) {
    std::vector<std::string> parts;
    std::stringstream ss(line);
    for (std::string p; std::getline(ss, p, '|');) parts.emplace_back(core::trim(p));
    return parts;
}

std::vector<Pdb_Case> read_gemmi_cases() {
    std::ifstream in(std::string(KESTREL_FORMATS_TEST_DATA) + "/pdb_export_gemmi.txt");
    std::vector<Pdb_Case> cases;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        std::string key;
        ss >> key;
        if (key == "case") {
            const auto p = split_bars(line.substr(5));
            Pdb_Case c;
            c.name = p[0];
            c.symbol = p[1];
            std::istringstream v(p[2]);
            for (float& x : c.cell) v >> x;
            cases.push_back(c);
        } else if (key == "frac") {
            for (double& x : cases.back().frac) ss >> x;
        } else if (key == "atom") {
            const auto p = split_bars(line.substr(5));
            Pdb_Case::Atom a;
            a.symbol = p[0];
            std::istringstream x(p[1]);
            for (float& v : a.x) x >> v;
            const int n = std::stoi(p[2]);
            std::istringstream cs(p[3]);
            a.cartesian.resize(static_cast<std::size_t>(n));
            for (auto& c : a.cartesian) cs >> c[0] >> c[1] >> c[2];
            cases.back().atoms.push_back(a);
        }
    }
    return cases;
}

TEST_F(Export_Test, PdbAgainstGemmi) {
    const auto cases = read_gemmi_cases();
    ASSERT_EQ(cases.size(), 5u);
    for (const Pdb_Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The PDB frame: x along a, y in the ab-plane.
        const auto cell = cell_of({c.cell[0], c.cell[1], c.cell[2]}, {c.cell[3], c.cell[4], c.cell[5]}, "A");
        const auto group = group_of(c.symbol);
        crystal::Atom_List atoms;
        // Multiplicities 0: the store of images never relies on them.
        for (const auto& a : c.atoms) atoms.Atoms.push_back(atom_of(a.symbol, a.x));
        atoms.Num_Atoms = static_cast<int>(atoms.Atoms.size());
        Write_Pdb_File(cell, group, atoms, stem());
        EXPECT_FALSE(Export_Error_Flag()) << Export_Error_Message();
        const auto lines = read_lines(stem() + ".pdb");
        std::size_t expected_atoms = 0;
        for (const auto& a : c.atoms) expected_atoms += a.cartesian.size();
        ASSERT_EQ(lines.size(), 8 + expected_atoms);
        // SCALE rows: gemmi's fractionalisation matrix, row by row, as F10.6.
        for (int r = 0; r < 3; ++r) {
            const std::string& l = lines[static_cast<std::size_t>(5 + r)];
            ASSERT_EQ(l.size(), 55u);
            EXPECT_EQ(l.substr(0, 10), "SCALE" + std::to_string(r + 1) + "    ");
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(std::stod(l.substr(static_cast<std::size_t>(10 + 10 * j), 10)),
                            c.frac[static_cast<std::size_t>(3 * r + j)], 1.5e-6) << r << j;
            EXPECT_EQ(l.substr(40), "        0.00000");  // 5x, then F10.5
        }
        // ATOM records in list order, the images of each atom together.
        std::size_t line = 8;
        int serial = 0;
        for (const auto& a : c.atoms) {
            std::vector<std::array<double, 3>> got;
            for (std::size_t k = 0; k < a.cartesian.size(); ++k, ++line) {
                const std::string& l = lines[line];
                ASSERT_EQ(l.size(), 78u) << l;
                EXPECT_EQ(l.substr(0, 6), "ATOM  ");
                EXPECT_EQ(std::stoi(l.substr(6, 5)), ++serial);
                EXPECT_EQ(core::trim(l.substr(11, 5)), a.symbol);
                EXPECT_EQ(l.substr(11, 5).back(), a.symbol.back()) << "right-justified";
                EXPECT_TRUE(core::is_blank(l.substr(16, 14)));
                got.push_back({std::stod(l.substr(30, 8)), std::stod(l.substr(38, 8)),
                               std::stod(l.substr(46, 8))});
                EXPECT_EQ(l.substr(54, 12), "  1.00  0.00");
                EXPECT_TRUE(core::is_blank(l.substr(66, 10)));
                EXPECT_EQ(l.substr(76, 2), core::fixed(a.symbol, 2));
            }
            // Same images as gemmi's, to the 3 decimals written (and a
            // Cartesian 0 written as 0.000, never -0.000 beside 1.000).
            std::sort(got.begin(), got.end());
            for (std::size_t k = 0; k < got.size(); ++k)
                for (int j = 0; j < 3; ++j)
                    EXPECT_NEAR(got[k][static_cast<std::size_t>(j)],
                                a.cartesian[k][static_cast<std::size_t>(j)], 6e-4)
                        << a.symbol << " image " << k;
        }
    }
}

TEST_F(Export_Test, PdbHeaderRecords) {
    // CRYST1 by a6,3f9.3,3f7.2,a11,i4 of 5, 6, 7, 90, 100, 90, "P 1 21/c 1"
    // (10 characters, right-justified in 11) and 4; the SCALE rows of an
    // oblique cell are the rows of Orth_Cr_cel, not its columns.
    const auto cell = cell_of({5, 6, 7}, {90, 100, 90});
    const auto group = group_of("P 1 21/c 1");
    Write_Pdb_File(cell, group, crystal::Atom_List{}, stem());
    const auto lines = read_lines(stem() + ".pdb");
    const std::vector<std::string> head = {
        "TITLE     pdb (protein data bank) file generated by LATTICA",
        "CRYST1    5.000    6.000    7.000  90.00 100.00  90.00 P 1 21/c 1   4",
        "ORIGX1      1.000000  0.000000  0.000000        0.00000",
        "ORIGX2      0.000000  1.000000  0.000000        0.00000",
        "ORIGX3      0.000000  0.000000  1.000000        0.00000"};
    ASSERT_EQ(lines.size(), 8u);
    for (std::size_t k = 0; k < head.size(); ++k) EXPECT_EQ(lines[k], head[k]);
    // In the default frame (z // c) the a axis is (a sin beta, 0, a cos beta),
    // so Orth_Cr_cel(2, 0) = -cot(beta)/c = cot(80 deg)/7 = 0.025190 and
    // Orth_Cr_cel(0, 2) = 0: the matrix is not symmetric.
    ASSERT_NEAR(cell.Orth_Cr_cel(2, 0), 0.025190f, 1e-6f);
    ASSERT_NEAR(cell.Orth_Cr_cel(0, 2), 0.0f, 1e-7f);
    EXPECT_EQ(lines[7].substr(10, 10), "  0.025190");
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(std::stod(lines[static_cast<std::size_t>(5 + r)].substr(
                            static_cast<std::size_t>(10 + 10 * j), 10)),
                        cell.Orth_Cr_cel(r, j), 1e-6);
    // An orthogonal cell: 1/a, 1/b, 1/c on the diagonal (1/4 = 0.25,
    // 1/5 = 0.2, 1/8 = 0.125).
    const auto ortho = cell_of({4, 5, 8}, {90, 90, 90});
    Write_Pdb_File(ortho, group_of("P 1"), crystal::Atom_List{}, stem());
    const auto o = read_lines(stem() + ".pdb");
    ASSERT_EQ(o.size(), 8u);
    EXPECT_EQ(o[1], "CRYST1    4.000    5.000    8.000  90.00  90.00  90.00        P 1   1");
    // Off the diagonal the matrix holds rounding residues that F10.6 may show
    // as -0.000000, as gfortran writes them.
    const double diagonal[] = {0.25, 0.2, 0.125};
    for (int r = 0; r < 3; ++r) {
        const std::string& l = o[static_cast<std::size_t>(5 + r)];
        ASSERT_EQ(l.size(), 55u);
        EXPECT_EQ(l.substr(40), "        0.00000");
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(std::stod(l.substr(static_cast<std::size_t>(10 + 10 * j), 10)),
                      r == j ? diagonal[r] : 0.0) << l;
    }
}

TEST_F(Export_Test, PdbAtomCountsAndMultiplicityField) {
    // P 1 21/c 1: a general atom has 4 images, one on the inversion centre at
    // the origin 2; the count does not depend on the record's multiplicity
    // (0, 1 or too small for the orbit). With P 1 each atom gives one line.
    const auto cell = cell_of({5, 6, 7}, {90, 100, 90}, "A");
    const auto group = group_of("P 1 21/c 1");
    crystal::Atom_List atoms;
    atoms.Atoms = {atom_of("Fe", {0.1f, 0.2f, 0.3f}, 1), atom_of("O", {0, 0, 0}, 0),
                   atom_of("Fe", {0.1f, 0.2f, 0.3f}, -5)};
    atoms.Num_Atoms = 3;
    Write_Pdb_File(cell, group, atoms, stem());
    auto lines = read_lines(stem() + ".pdb");
    ASSERT_EQ(lines.size(), 8u + 4 + 2 + 4);
    EXPECT_EQ(lines.back().substr(6, 5), "   10");
    // Num_Atoms counts, not the vector's size (and never beyond it).
    atoms.Num_Atoms = 1;
    Write_Pdb_File(cell, group_of("P 1"), atoms, stem());
    lines = read_lines(stem() + ".pdb");
    ASSERT_EQ(lines.size(), 9u);
    // Fe at (0.1, 0.2, 0.3) in the frame x // a: x = 0.5 + 0.3*7 cos(100) =
    // 0.135339, y = 1.2, z = 0.3*7 sin(100) = 2.068096.
    EXPECT_EQ(lines[8], "ATOM      1   Fe              "
                        "   0.135   1.200   2.068  1.00  0.00          Fe");
    atoms.Num_Atoms = 7;
    Write_Pdb_File(cell, group_of("P 1"), atoms, stem());
    EXPECT_EQ(read_lines(stem() + ".pdb").size(), 11u);
}

}  // namespace
}  // namespace kestrel::formats
