// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/gni_molcrys.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/crystal/molecule_atoms.hpp"
#include "kestrel/formats/file_lines.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/gni_structure.hpp"

#include "formats_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kestrel::formats::test;
using namespace kestrel::formats;
namespace crystal = kestrel::crystal;
using kestrel::core::fixed;
using kestrel::core::trim_right;

const std::string gni_data = std::string(KESTREL_FORMATS_TEST_DATA) + "/gni/";

// A crystal with the structure of lines read first, as the dispatcher does.
crystal::Molecular_Crystal read(const std::vector<std::string>& lines,
                                std::optional<int> phase = std::nullopt) {
    crystal::Molecular_Crystal c;
    crystal::Atom_List free_atoms;
    const int n = static_cast<int>(lines.size());
    Read_Structure_Gni(lines, n, c.Cell, c.SpG, free_atoms, std::nullopt, phase);
    Read_Molcrys_Gni(lines, n, c, phase);
    return c;
}

bool all_finite(const crystal::Molecule& m) {
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        ok = ok && std::isfinite(m.Centre[i]) && std::isfinite(m.Angles[i]);
        for (int j = 0; j < 3; ++j) ok = ok && std::isfinite(m.Rot_Matrix(i, j));
    }
    for (const auto& x : m.Coords)
        for (float v : x) ok = ok && std::isfinite(v);
    return ok;
}

std::string name_of(const crystal::Molecule& m) { return std::string(trim_right(m.Name)); }

// The header of every case: a cubic cell of 10 angstrom, so that fractional
// differences of 0.1 are 1 angstrom.
const std::string cell_line = "CELL 10 10 10 90 90 90";
const std::string group_line = "SPGR P 1";

// ---- A whole crystal against numpy ------------------------------------------

// molcrys.gni: three molecules placed by a frame, by Euler angles and by a
// frame over Euler angles; tools/formats/gni_molcrys_fixture.py computed the
// rotations and every atom's fractional coordinates with numpy.
TEST(GniMolcrys, MoleculesPlacedAsNumpyPlacesThem) {
    File_Line_List list;
    Load_File_List(gni_data + "molcrys.gni", list);
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    const crystal::Molecular_Crystal c = read(list.Lines);
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    ASSERT_EQ(c.N_Mol, 3);
    ASSERT_EQ(c.Mols.size(), 3u);

    std::ifstream in(gni_data + "molcrys_expected.txt");
    ASSERT_TRUE(in) << "molcrys_expected.txt";
    std::map<std::string, std::array<double, 3>> expected_atoms;
    std::string row;
    while (std::getline(in, row)) {
        std::istringstream s(row);
        std::string kind;
        s >> kind;
        if (kind == "rot") {
            int k = 0;
            s >> k;
            ASSERT_GE(k, 1);
            ASSERT_LE(k, 3);
            const crystal::Molecule& m = c.Mols[static_cast<std::size_t>(k - 1)];
            EXPECT_TRUE(m.Matrix_Set) << "molecule " << k;
            EXPECT_TRUE(m.Placed) << "molecule " << k;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    double r = 0;
                    s >> r;
                    EXPECT_NEAR(m.Rot_Matrix(i, j), r, 2e-6) << "molecule " << k << " R" << i << j;
                }
        } else if (kind == "atom") {
            std::string label;
            std::array<double, 3> x{};
            s >> label >> x[0] >> x[1] >> x[2];
            expected_atoms[label] = x;
        }
    }
    // The frame's origin is the centre of molecules 1 and 3 (O of their lines).
    EXPECT_FLOAT_EQ(c.Mols[0].Centre[2], 0.05f);
    EXPECT_FLOAT_EQ(c.Mols[2].Centre[0], 0.60f);
    EXPECT_EQ(c.Mols[2].Angles_Type, "E");

    // Molecule atoms in fractional coordinates through the molecule layer.
    crystal::Molecular_Crystal with_free = c;
    crystal::Atom_List free_atoms;
    Read_Structure_Gni(list.Lines, list.Line_Count, with_free.Cell, with_free.SpG, free_atoms);
    with_free.N_Free = free_atoms.Num_Atoms;
    with_free.Atoms.assign(free_atoms.Atoms.begin(), free_atoms.Atoms.begin() + free_atoms.Num_Atoms);
    crystal::Atom_List all;
    crystal::Gather_Molcrys_Atoms(with_free, all);
    ASSERT_FALSE(crystal::Molecule_Error()) << crystal::Molecule_Error_Text();
    ASSERT_EQ(all.Num_Atoms, static_cast<int>(expected_atoms.size()));
    for (int i = 0; i < all.Num_Atoms; ++i) {
        const crystal::Atom_Record& a = all.Atoms[static_cast<std::size_t>(i)];
        const std::string label(trim_right(a.Label));
        const auto hit = expected_atoms.find(label);
        ASSERT_NE(hit, expected_atoms.end()) << label;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.Coords[k], hit->second[k], 2e-6) << label << " x" << k;
    }
}

// ---- Blocks, frames and what is not a block ----------------------------------

TEST(GniMolcrys, FramesBelongToTheMoleculeTheyFollow) {
    // A frame after the first of two blocks places the first only.
    {
        const auto c = read(lines_of({cell_line, group_line, "MOLE 1 one C", "A1 C 0 0 0",
                                      "XYZ_FRAME 0.3 0.2 0.2  0.2 0.3 0.2  0.2 0.2 0.2",
                                      "MOLE 1 two C", "B1 C 0 0 0"}));
        ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
        ASSERT_EQ(c.N_Mol, 2);
        EXPECT_EQ(name_of(c.Mols[0]), "one");
        EXPECT_TRUE(c.Mols[0].Matrix_Set && c.Mols[0].Placed);
        EXPECT_FLOAT_EQ(c.Mols[0].Centre[0], 0.2f);
        // e along a, n along a x b = c, so the frame's columns are b, c, a.
        EXPECT_NEAR(c.Mols[0].Rot_Matrix(1, 0), 1.0f, 1e-6);
        EXPECT_NEAR(c.Mols[0].Rot_Matrix(2, 1), 1.0f, 1e-6);
        EXPECT_NEAR(c.Mols[0].Rot_Matrix(0, 2), 1.0f, 1e-6);
        EXPECT_FALSE(c.Mols[1].Matrix_Set || c.Mols[1].Placed);
    }
    // A frame after the next block's MOLE line belongs to that block.
    {
        const auto c = read(lines_of({cell_line, group_line, "MOLE 1 one C", "A1 C 0 0 0",
                                      "MOLE 1 two C", "B1 C 0 0 0",
                                      "xyz_frame 0.3 0.2 0.2  0.2 0.3 0.2  0.2 0.2 0.2"}));
        ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
        ASSERT_EQ(c.N_Mol, 2);
        EXPECT_FALSE(c.Mols[0].Placed);
        EXPECT_TRUE(c.Mols[1].Placed && c.Mols[1].Matrix_Set);
    }
}

TEST(GniMolcrys, OnlyLinesBeginningWithMoleOpenBlocks) {
    // A comment, a free atom labelled MOLE1 and a molecule atom labelled
    // MOLE2 on the block's last line: one molecule, no error.
    const auto c = read(lines_of({cell_line, group_line, "! MOLE 12 benzene C",
                                  "ATOM MOLE1 C 0.1 0.1 0.1", "MOLE 2 pair C", "X1 C 0 0 0",
                                  "MOLE2 C 1 0 0", "ATOM Q1 O 0.5 0.5 0.5"}));
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    ASSERT_EQ(c.N_Mol, 1);
    EXPECT_EQ(c.Mols[0].N_Atoms, 2);
    EXPECT_EQ(trim_right(c.Mols[0].Labels[1]), "MOLE2");

    // A phase without blocks leaves the crystal's molecules as they were.
    crystal::Molecular_Crystal kept;
    kept.Mols.resize(1);
    kept.Mols[0].Name = fixed("kept", 80);
    kept.N_Mol = 1;
    const auto lines = lines_of({cell_line, group_line, "! MOLE 1 w C", "ATOM MOLE1 C 0 0 0"});
    Clear_Format_Error();
    Read_Molcrys_Gni(lines, static_cast<int>(lines.size()), kept);
    EXPECT_FALSE(Format_Error_Flag());
    ASSERT_EQ(kept.N_Mol, 1);
    EXPECT_EQ(name_of(kept.Mols[0]), "kept");
}

TEST(GniMolcrys, PhasesSelectTheirBlocks) {
    const auto lines = lines_of({"phase_1", cell_line, group_line, "phase_2", cell_line, group_line,
                                 "MOLE 1 second C", "A1 C 0 0 0"});
    EXPECT_EQ(read(lines, 1).N_Mol, 0);
    // A phase past the lines, of no lines at all: nothing read, nothing touched.
    crystal::Molecular_Crystal none;
    Clear_Format_Error();
    Read_Molcrys_Gni({}, 0, none, 4);
    EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    EXPECT_EQ(none.N_Mol, 0);
    const auto c = read(lines, 2);
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    ASSERT_EQ(c.N_Mol, 1);
    EXPECT_EQ(name_of(c.Mols[0]), "second");
}

// Each case: the lines after the cell and group (lines 1 and 2), the message
// expected and the molecules left.
struct Bad_Case {
    const char* what;
    std::vector<std::string> body;
    std::string message;
    int molecules;
};

TEST(GniMolcrys, BadBlocksAndFramesGiveTheReadersMessage) {
    const std::vector<Bad_Case> cases = {
        // Read_Molecule_Lines refuses a count above the two lines that follow.
        {"atoms missing at the end", {"MOLE 3 water C", "O1 O 0 0 0", "H1 H 1 0 0"},
         "Error reading the number of atoms in a molecule: 3 atoms cannot fit in the 2 lines "
         "left: MOLE 3 water C (line 3)",
         0},
        {"instruction of three words", {"MOLE 1 one C", "A1 C 0 0 0", "MOLE 1 two", "B1 C 0 0 0"},
         "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found! (line 5)", 1},
        // MOLEX wants a position line and a codes line before its atom.
        {"MOLEX without its codes line", {"MOLEX 1 w C", "0 0 0 0 0 0 E N"},
         "Error reading Molecule information! (block of line 3: the phase ends at line 4)", 0},
        {"a free MOLE-label line is a block", {"MOLE1 C 0.1 0.1 0.1"},
         "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found! (line 3)", 0},
        // 1e400 overflows single precision.
        {"overflowing coordinate", {"MOLE 1 w C", "A1 C 1e400 0 0"},
         " A number of the molecule block is not finite (line 3)", 0},
        // A, B and O on one line along a; the next block is still read.
        {"collinear frame",
         {"MOLE 1 one C", "A1 C 0 0 0", "XYZ_FRAME 0.1 0 0  0.2 0 0  0 0 0", "MOLE 1 two C",
          "B1 C 0 0 0"},
         " XYZ_FRAME line skipped: the points A, B and O are coincident or collinear and span no "
         "frame (line 5)",
         2},
        {"coincident frame", {"MOLE 1 one C", "A1 C 0 0 0", "XYZ_FRAME 0 0 0  0.2 0 0  0 0 0"},
         " XYZ_FRAME line skipped: the points A, B and O are coincident or collinear and span no "
         "frame (line 5)",
         1},
        {"frame of eight numbers", {"MOLE 1 one C", "A1 C 0 0 0", "XYZ_FRAME 0.1 0 0  0 0.1 0  0 0"},
         " XYZ_FRAME line skipped: it needs nine numbers, the points A, B and O (line 5)", 1},
        {"frame with an overflowing number",
         {"MOLE 1 one C", "A1 C 0 0 0", "XYZ_FRAME 0.1 0 0  0 0.1 0  0 0 1e400"},
         " XYZ_FRAME line skipped: it needs nine numbers, the points A, B and O (line 5)", 1},
    };
    for (const Bad_Case& bad : cases) {
        std::vector<std::string> lines = lines_of({cell_line, group_line});
        for (const std::string& b : bad.body) lines.push_back(fixed(b, 256));
        const auto c = read(lines);
        EXPECT_TRUE(Format_Error_Flag()) << bad.what;
        EXPECT_EQ(Format_Error_Message(), bad.message) << bad.what;
        EXPECT_EQ(c.N_Mol, bad.molecules) << bad.what;
        EXPECT_EQ(c.Mols.size(), static_cast<std::size_t>(bad.molecules)) << bad.what;
        for (const crystal::Molecule& m : c.Mols) {
            EXPECT_TRUE(all_finite(m)) << bad.what;
            // A skipped frame leaves the block's placement: none here.
            EXPECT_FALSE(m.Matrix_Set) << bad.what;
        }
    }
}

TEST(GniMolcrys, AnErrorOnEntryIsTheOneLeft) {
    // A good molecule does not clear the failure of the structure read
    // before it: a CELL line of five numbers.
    const auto lines = lines_of({"CELL 10 10 10 90 90", group_line, "MOLE 1 w C", "A1 C 0 0 0"});
    const auto c = read(lines);
    EXPECT_TRUE(Format_Error_Flag());
    EXPECT_EQ(Format_Error_Message().rfind(" Bad Cell Parameters...", 0), 0u) << Format_Error_Message();
    EXPECT_EQ(c.N_Mol, 1);
    // Nor does a failing molecule replace it.
    const auto bad = lines_of({"CELL 10 10 10 90 90", group_line, "MOLE 2 w C", "A1 C 0 0 0"});
    read(bad);
    EXPECT_EQ(Format_Error_Message().rfind(" Bad Cell Parameters...", 0), 0u) << Format_Error_Message();
}

}  // namespace
