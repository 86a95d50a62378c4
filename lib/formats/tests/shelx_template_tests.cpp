// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/file_lines.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/shelx_read.hpp"
#include "kestrel/formats/shelx_template.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#include "formats_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>  // for getpid
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace kestrel::formats::test;
using namespace kestrel;
using namespace kestrel::formats;
namespace fs = std::filesystem;

class ShelxTemplate : public Scratch_Dir_Test {
protected:
    void SetUp() override {
        Scratch_Dir_Test::SetUp();
        Clear_Format_Error();
    }
    void TearDown() override {
        if (!HasFailure()) Scratch_Dir_Test::TearDown();  // kept to look at a mismatch
    }
};

struct Template_Case {
    const char* file;  // golden file under tests/data/shelx/
    const char* symbol;
    crystal::Crystal_Cell cell;
};

crystal::Crystal_Cell make_cell(float a, float b, float c, float al, float be, float ga) {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({a, b, c}, {al, be, ga}, cell, "A", core::Vec3<float>{0.001f, 0.002f, 0.003f},
                                core::Vec3<float>{0.01f, 0.02f, 0.03f});
    return cell;
}

crystal::Atom_List three_atoms() {
    crystal::Atom_List atoms;
    crystal::Allocate_Atom_List(3, atoms);
    const char* labels[] = {"C1", "O12345", "C2"};
    const core::Vec3<float> xyz[] = {{0.1f, 0.2f, 0.3f}, {0.15f, 0.27f, 0.33f}, {0.4f, 0.1f, 0.2f}};
    for (int i = 0; i < 3; ++i) {
        auto& a = atoms.Atoms[static_cast<std::size_t>(i)];
        core::assign_fixed(a.Label, labels[i]);
        a.Coords = xyz[i];
        a.Occ = 1.0f;
    }
    atoms.Atoms[0].Z = 6;  // the others by their labels' chemical symbols
    return atoms;
}

// The groups written and read back. tools/formats/shelx_template_cctbx.py
// reads each golden file with iotbx.shelx.crystal_symmetry_from_ins and
// checks the group equals sgtbx.space_group_info(symbol).group() and the cell
// (results in shelx/template_cctbx.txt); here the writer must reproduce the
// golden files byte for byte and the SHELX reader must rebuild the group.
TEST_F(ShelxTemplate, GroupsReadBackByCctbxAndByTheReader) {
    const std::vector<Template_Case> cases = {
        {"template_p-1.ins", "P -1", make_cell(5, 6, 7, 80, 85, 95)},
        {"template_p21c.ins", "P 1 21/c 1", make_cell(5, 6, 7, 90, 100, 90)},
        {"template_c2c.ins", "C 1 2/c 1", make_cell(9, 6, 7, 90, 100, 90)},
        {"template_fm-3m.ins", "F m -3 m", make_cell(5.4f, 5.4f, 5.4f, 90, 90, 90)},
        // R -3 in hexagonal axes.
        {"template_r-3h.ins", "R -3", make_cell(10, 10, 12, 90, 90, 120)},
        {"template_pnma.ins", "P n m a", make_cell(5, 6, 7, 90, 90, 90)},
        // P 4/n m m :2 by its Hall symbol.
        {"template_p4nmm2.ins", "-P 4a 2a", make_cell(4, 4, 6, 90, 90, 90)},
        {"template_p4nmm1.ins", "P 4/n m m:1", make_cell(4, 4, 6, 90, 90, 90)},
    };
    const auto atoms = three_atoms();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        symmetry::Space_Group_Data g;
        symmetry::Set_SpaceGroup(c.symbol, g);
        ASSERT_GT(g.General_Multiplicity, 0);
        Clear_Format_Error();
        const fs::path out = dir_ / c.file;
        Write_Shx_Template(out.string() + "  ", 2, "Kestrel template   ", 0.71073f, 4, c.cell, g, atoms);
        const std::string golden = slurp(fs::path(KESTREL_FORMATS_TEST_DATA) / "shelx" / c.file);
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(slurp(out), golden) << out;
        if (g.Centre_Kind == 0) {
            EXPECT_EQ(Format_Error_Message(), " ERROR: Origin not at -1 ");
            continue;
        }
        EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
        File_Line_List list;
        Load_File_List(out.string(), list);
        crystal::Crystal_Cell cell;
        symmetry::Space_Group_Data back;
        crystal::Atom_List read;
        Read_Structure_Shx(list.Lines, list.Line_Count, cell, back, read);
        EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
        EXPECT_EQ(back.General_Multiplicity, g.General_Multiplicity);
        EXPECT_EQ(back.Centre_Kind, g.Centre_Kind);
        ASSERT_EQ(read.Num_Atoms, 3);
        EXPECT_EQ(read.Atoms[1].Chem_Symbol, "O ");
        EXPECT_EQ(std::string(core::trim(read.Atoms[1].Label)), "O123");
        EXPECT_NEAR(read.Atoms[1].Coords[1], 0.27f, 1e-6);
        EXPECT_NEAR(read.Atoms[2].Occ, 1.0f, 1e-6);
        EXPECT_NEAR(cell.Lengths[0], c.cell.Lengths[0], 1e-4);
        EXPECT_NEAR(cell.Angles[2], c.cell.Angles[2], 1e-3);
    }
}

TEST_F(ShelxTemplate, ModesTitlesAndReplacement) {
    symmetry::Space_Group_Data p1;
    symmetry::Set_SpaceGroup("P 1", p1);
    const auto cell = make_cell(5, 6, 7, 90, 90, 90);
    const auto atoms = three_atoms();
    const fs::path out = dir_ / "a.ins";
    Write_Shx_Template(out.string(), 1, "   ", 1.54056f, 2, cell, p1, atoms);
    // F8.5 of 1.54056, 3F9.4, 3F7.3; I3 of 2 then five blanks, 3F8.4, 3F7.3;
    // P1: LATT -1 and no SYMM; mode 1: TREF and no atoms. C1 and C2 are
    // carbon, O12345 oxygen, two and one in the cell of P 1 (order 1).
    EXPECT_EQ(slurp(out),
              "TITL \n"
              "CELL  1.54056   5.0000   6.0000   7.0000 90.000 90.000 90.000\n"
              "ZERR   2       0.0010  0.0020  0.0030  0.010  0.020  0.030\n"
              "LATT -1\n"
              "SFAC C O\n"
              "UNIT 2 1\n"
              "TREF \n"
              "HKLF 4\n"
              "END \n");
    // Written again: replaced whole; mode 0 gives PATT, mode 5 no block.
    Write_Shx_Template(out.string(), 0, "t", 1.54056f, 2, cell, p1, atoms);
    EXPECT_NE(slurp(out).find("PATT \nHKLF 4\nEND \n"), std::string::npos);
    Write_Shx_Template(out.string(), 5, "t", 1.54056f, 2, cell, p1, atoms);
    EXPECT_NE(slurp(out).find("UNIT 2 1\nHKLF 4\n"), std::string::npos);
    EXPECT_FALSE(Format_Error_Flag());
    // 2.5 carbon atoms (occupancies 1 and 1.5) give 2.50; a count beyond
    // F12.2 (1e30 oxygen atoms) gives its twelve asterisks.
    auto odd = atoms;
    odd.Atoms[2].Occ = 1.5f;
    odd.Atoms[1].Occ = 1e30f;
    Write_Shx_Template(out.string(), 5, "t", 1.54056f, 2, cell, p1, odd);
    EXPECT_NE(slurp(out).find("UNIT 2.50 ************\n"), std::string::npos);
}

TEST_F(ShelxTemplate, RefusalsLeaveTheOldFile) {
    symmetry::Space_Group_Data p1;
    symmetry::Set_SpaceGroup("P 1", p1);
    const auto cell = make_cell(5, 6, 7, 90, 90, 90);
    const fs::path out = dir_ / "keep.ins";
    std::ofstream(out) << "old\n";

    crystal::Atom_List unknown = three_atoms();
    core::assign_fixed(unknown.Atoms[2].Label, "Qx1");
    Write_Shx_Template(out.string(), 2, "t", 1, 1, cell, p1, unknown);
    EXPECT_EQ(Format_Error_Message(), " Atom Qx1 has no known element");
    EXPECT_EQ(slurp(out), "old\n");

    // Sixteen elements, atomic numbers 1 to 16.
    crystal::Atom_List many;
    crystal::Allocate_Atom_List(16, many);
    for (int i = 0; i < 16; ++i) many.Atoms[static_cast<std::size_t>(i)].Z = i + 1;
    Clear_Format_Error();
    Write_Shx_Template(out.string(), 2, "t", 1, 1, cell, p1, many);
    EXPECT_EQ(Format_Error_Message(), " More than 15 elements for the SFAC line");
    EXPECT_EQ(slurp(out), "old\n");

    Clear_Format_Error();
    const std::string bad = (dir_ / "no_such_dir" / "x.ins").string();
    Write_Shx_Template(bad, 2, "t", 1, 1, cell, p1, three_atoms());
    EXPECT_EQ(Format_Error_Message(), "Error opening the file: " + bad);
    EXPECT_FALSE(fs::exists(bad));
}

}  // namespace
