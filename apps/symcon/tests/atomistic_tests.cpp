// SPDX-License-Identifier: GPL-3.0-or-later
// The atomistic menu: the multiplicity of positions, the reading of a
// structure (and what a failed read leaves), its display and the totals of
// its charges; driven through the screen and through the real program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "atomistic_options.hpp"
#include "kestrel/testing/console_run.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "symcon_menus.hpp"
#include "scripted_screen.hpp"

namespace kestrel::symcon {
namespace {

const std::string data_dir = std::string(SYMCON_TEST_DATA) + "/atomistic";

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void write_file(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

TEST(SymconAtomistic, ScreenTextsKeepTheirBannerLengths) {
    // The underlines: the menu's one blank and 30 "=", the reading and showing
    // screens' one blank and 32, the position screen's three blanks and 43.
    Scripted s("\n");
    Symcon_State state;
    Symcon_Atomistic_Menu(s.screen, state);
    const std::string menu =
        " \n     GENERAL CRYSTALLOGRAPHY CALCULATOR \n \n     Atomistic Calculations \n " + std::string(30, '=') +
        "\n \n \n [0] Back...\n \n [1] Multiplicity of an atom position\n"
        " [2] Read a GNI or CIF file to load a crystal structure\n [3] Show current structure information\n"
        " [4] Calculate Ionic Dipolar moment & polarisation of a symmetrized single unit cell\n \n OPTION: ";
    EXPECT_EQ(s.out.str(), menu);

    Scripted p("P 1\n\n\n");
    Symcon_Position_Multiplicity(p.screen, state);
    EXPECT_NE(p.out.str().find("\n   " + std::string(43, '=') + "\n \n \n Position: "), std::string::npos);
    EXPECT_NE(p.out.str().find("     Space Groups Information \n " + std::string(32, '=') + "\n"), std::string::npos);
}

// Multiplicities and occupancy factors, from cctbx:
//   sgi = sgtbx.space_group_info(symbol); g = sgi.group()
//   m = sgtbx.site_symmetry(sgi.any_compatible_unit_cell(volume=1000), g, site,
//                           min_distance_sym_equiv=0.01).multiplicity()
//   occupancy = m / g.order_z()
TEST(SymconAtomistic, MultiplicityAndOccupancyAgreeWithCctbx) {
    struct Case {
        const char* group;
        const char* position;
        int multiplicity;
        const char* occupancy;  // m / order_z in F7.4
    };
    const Case cases[] = {
        {"P m -3 m", "0 0 0", 1, " 0.0208"},        {"P m -3 m", "0.5 0 0", 3, " 0.0625"},
        {"P m -3 m", "0.2 0.2 0.2", 8, " 0.1667"},  {"P m -3 m", "0.1 0.2 0.3", 48, " 1.0000"},
        {"F m -3 m", "0 0 0", 4, " 0.0208"},        {"F m -3 m", "0.25 0.25 0.25", 8, " 0.0417"},
        {"F m -3 m", "0.2 0 0", 24, " 0.1250"},     {"F m -3 m", "0.1 0.2 0.3", 96, " 0.5000"},
        {"F m -3 m", "0.11 0.23 0.37", 192, " 1.0000"}, {"P 1 21/c 1", "0 0 0", 2, " 0.5000"},
        {"P 1 21/c 1", "0.1 0.2 0.3", 4, " 1.0000"}, {"-R 3 2\"", "0 0 0.3", 6, " 0.1667"},
        {"-R 3 2\"", "0 0 0", 3, " 0.0833"},       {"-I 4bd 2", "0 0 0", 8, " 0.2500"},
        {"P 4 m m", "0.5 0 0.3", 2, " 0.2500"},     {"-F 4vw 2vw 3", "0.125 0.125 0.125", 8, " 0.0417"},
        {"-F 4vw 2vw 3", "0 0 0", 16, " 0.0833"},
    };
    Symcon_State state;
    for (const Case& c : cases) {
        Scripted s(std::string(c.group) + "\n" + c.position + "\n\n\n\n");
        Symcon_Position_Multiplicity(s.screen, state);
        std::string multiplicity = "    " + std::to_string(c.multiplicity);
        multiplicity = multiplicity.substr(multiplicity.size() - 4);
        const std::string line = " Position:   \n Multiplicity: " + multiplicity +
                                 "     Occupancy(SHELX/Kestrel) proportional to: " + c.occupancy + "\n \n";
        EXPECT_NE(s.out.str().find(line), std::string::npos) << c.group << " at " << c.position << "\n" << s.out.str();
    }
}

TEST(SymconAtomistic, PositionThatIsNotThreeNumbersIsAskedAgainWithWrongNumber) {
    // Two numbers, fractions, four numbers, a word and a NaN: the position
    // screen again with the "Wrong number" line, no result; then an empty
    // answer asks for a new group, and an unknown group gives the library's
    // message and the group screen again.
    Scripted s("P m -3 m\n0 0\n1/2 1/2 1/2\n0 0 0 0\n0 0 x\n0.5 0.5 nan\n\nQ 9 9\n\n\n");
    Symcon_State state;
    Symcon_Position_Multiplicity(s.screen, state);
    const std::string out = s.out.str();
    EXPECT_EQ(occurrences(out, " Position: "), 6u);
    EXPECT_EQ(occurrences(out, " => Wrong number, type the three coordinates again\n Position: "), 5u);
    EXPECT_EQ(out.find("Multiplicity:"), std::string::npos);
    EXPECT_EQ(occurrences(out, " Space Group (HM/Hall/Num): "), 3u);
    EXPECT_EQ(occurrences(out, " => Press <enter> to continue ..."), 1u);  // after the message on Q 9 9
}

TEST(SymconAtomistic, FormatIsChosenByTheNameAlone) {
    struct Case {
        const char* name;
        const char* mode;  // "" for an illegal name
    };
    for (const Case c : {Case{"nacl.cif", "CIF"}, Case{"nacl.gni", "GNI"}, Case{"NACL.CIF", ""},
                         Case{"quartz.cif.old", "CIF"}, Case{"a.gni.cif", "CIF"}, Case{"a.cif.gni", "CIF"},
                         Case{"structure.txt", ""}, Case{"cif", ""}}) {
        const auto mode = Structure_Mode_Of_Name(c.name);
        EXPECT_EQ(mode.value_or(""), c.mode) << c.name;
    }
}

TEST(SymconAtomistic, ChargeTotalsCountMultiplicityTimesCharge) {
    // Two ions of charge +2 and -2 on sites of multiplicity 4 give 8 and 8;
    // an atom of charge 0.005 (not above 0.01) adds 4 x 0.005 to the
    // negative magnitude.
    crystal::Atom_List atoms;
    crystal::Allocate_Atom_List(3, atoms);
    const float charges[] = {2.0f, -2.0f, 0.005f};
    for (int i = 0; i < 3; ++i) {
        atoms.Atoms[static_cast<std::size_t>(i)].Mult = 4;
        atoms.Atoms[static_cast<std::size_t>(i)].Charge = charges[i];
    }
    float positive = 0, negative = 0;
    Charge_Totals(atoms, positive, negative);
    EXPECT_FLOAT_EQ(positive, 8.0f);
    EXPECT_FLOAT_EQ(negative, 8.02f);
}

TEST(SymconAtomistic, ReadingReportsBadNamesMissingFilesAndReaderErrors) {
    testing::Scratch_Dir dir("symcon_read");
    const std::string bad = (dir.path() / "bad.gni").string();
    write_file(bad, "Title broken\nSpgr F m -3 m\nAtom Na1 Na 0 0 0\n");  // no cell
    const std::string missing = (dir.path() / "missing.cif").string();
    Scripted s("nacl.txt\n\n" + missing + "\n\n" + bad + "\n\n   " + data_dir + "/nacl.gni\n\n");
    Symcon_State state;
    Symcon_Read_Structure(s.screen, state);
    const std::string out = s.out.str();
    const std::string screen = " \n     GENERAL CRYSTALLOGRAPHY CALCULATOR \n \n     Atomistic Calculations \n " +
                               std::string(32, '=') +
                               "\n Reading a GNI or CIF file ...\n \n => Enter the full name of the file: ";
    const std::string first = screen + " => Illegal File name: nacl.txt\n \n => Press <enter> to continue ..." + screen;
    EXPECT_EQ(out.substr(0, first.size()), first);
    EXPECT_NE(out.find(" => Illegal File name: nacl.txt\n"), std::string::npos);
    EXPECT_NE(out.find(" => File: " + missing + "  does not exist!\n"), std::string::npos);
    EXPECT_NE(out.find(" Bad Cell Parameters..."), std::string::npos);
    // The leading blanks of the name are dropped.
    EXPECT_NE(out.find(" => File: " + data_dir + "/nacl.gni successfully read!\n \n => Press <enter> to continue ..."),
              std::string::npos);
    EXPECT_EQ(occurrences(out, " => Enter the full name of the file: "), 4u);
    ASSERT_TRUE(state.structure.loaded);
    EXPECT_EQ(state.structure.group.Group_Number, 225);
    ASSERT_EQ(state.structure.atoms.Num_Atoms, 2);
    // Na+ and Cl- on sites of multiplicity 4 in F m -3 m.
    EXPECT_FLOAT_EQ(state.structure.positive_total, 4.0f);
    EXPECT_FLOAT_EQ(state.structure.negative_total, 4.0f);
}

TEST(SymconAtomistic, CifAndGniGiveTheSameStructure) {
    // The two fixtures hold the same rock salt; the CIF names its ions by
    // charged species (Na1+, Cl1-), which the CIF reader keeps as the
    // scattering symbols without taking charges from them.
    Loaded_Structure gni, cif;
    std::string message;
    ASSERT_TRUE(Load_Structure_File(data_dir + "/nacl.gni", "GNI", gni, message)) << message;
    ASSERT_TRUE(Load_Structure_File(data_dir + "/nacl.cif", "CIF", cif, message)) << message;
    EXPECT_EQ(cif.cell.Lengths, gni.cell.Lengths);
    EXPECT_EQ(cif.group.Group_Number, 225);
    EXPECT_EQ(cif.group.General_Multiplicity, 192);
    ASSERT_EQ(cif.atoms.Num_Atoms, 2);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(cif.atoms.Atoms[i].Coords, gni.atoms.Atoms[i].Coords);
        EXPECT_EQ(cif.atoms.Atoms[i].Mult, 4);
    }
}

TEST(SymconAtomistic, FailedReReadLeavesTheLoadedStructureWhole) {
    // A second file whose cell is read but whose group is not: the reader
    // has reset its outputs by then, so reading straight into the loaded
    // structure would leave a new cell with an empty group and no atoms.
    testing::Scratch_Dir dir("symcon_reread");
    const std::string broken = (dir.path() / "broken.gni").string();
    write_file(broken, "Cell 4 4 4 90 90 90\nSpgr Q 9 9\nAtom Fe1 Fe 0 0 0 0.5 1.0 0.0 3.0\n");
    Symcon_State state;
    std::string message;
    ASSERT_TRUE(Load_Structure_File(data_dir + "/nacl.gni", "GNI", state.structure, message)) << message;
    const Loaded_Structure before = state.structure;
    EXPECT_FALSE(Load_Structure_File(broken, "GNI", state.structure, message));
    EXPECT_NE(message.find("Space Group"), std::string::npos) << message;
    EXPECT_TRUE(state.structure.loaded);
    EXPECT_EQ(state.structure.cell.Lengths, before.cell.Lengths);
    EXPECT_EQ(state.structure.group.Group_Number, 225);
    EXPECT_EQ(state.structure.group.General_Multiplicity, 192);
    EXPECT_EQ(state.structure.atoms.Atoms, before.atoms.Atoms);
    EXPECT_EQ(state.structure.positive_total, before.positive_total);
    EXPECT_EQ(state.structure.negative_total, before.negative_total);
}

TEST(SymconAtomistic, ShowBeforeAndAfterALoad) {
    Symcon_State state;
    Scripted none("\n");
    Symcon_Show_Structure(none.screen, state);
    EXPECT_EQ(none.out.str(),
              " \n     GENERAL CRYSTALLOGRAPHY CALCULATOR \n \n     Atomistic Calculations \n " + std::string(32, '=') +
                  "\n Showing Cell, Space Group and Atom positions ...\n \n\n"
                  " => A CIF or GNI file must read before using this option! \n\n \n"
                  " => Press <enter> to continue ...");

    std::string message;
    ASSERT_TRUE(Load_Structure_File(data_dir + "/p4mm.gni", "GNI", state.structure, message)) << message;
    Scripted s("\n\n\n");
    Symcon_Show_Structure(s.screen, state);
    const std::string out = s.out.str();
    // Three screens, each closed by a wait.
    EXPECT_EQ(occurrences(out, " => Press <enter> to continue ..."), 3u);
    const std::size_t cell = out.find("\n => UNIT CELL information: \n\n");
    const std::size_t group = out.find("\n => SPACE GROUP information: \n\n");
    const std::size_t atoms = out.find("\n => ATOMS information: \n\n");
    ASSERT_NE(cell, std::string::npos);
    ASSERT_NE(group, std::string::npos);
    ASSERT_NE(atoms, std::string::npos);
    EXPECT_LT(cell, group);
    EXPECT_LT(group, atoms);
    EXPECT_NE(out.find("Metric information:", cell), std::string::npos);
    EXPECT_NE(out.find("P 4 m m", group), std::string::npos);
    // The full report lists all eight operators of P 4 m m.
    EXPECT_NE(out.find("SYMM(  8)", group), std::string::npos);
    EXPECT_NE(out.find("Charge", atoms), std::string::npos);
    // Ba2+ and Ti4+ on sites of multiplicity 1: 6; O2- on 1 + 2 sites: 6.
    EXPECT_NE(out.find("\n\n => Total positive charge per unit cell:   6.0000\n"
                       " => Total negative charge per unit cell:  -6.0000\n\n \n => Press <enter> to continue ...",
                       atoms),
              std::string::npos);
}

TEST(SymconAtomisticProgram, ReadThenShowThroughThePipe) {
    testing::Scratch_Dir dir("symcon_atomistic");
    std::filesystem::copy_file(data_dir + "/nacl.gni", dir.path() / "nacl.gni");
    const auto r = testing::Run_Console(SYMCON_EXE, dir.path(), {}, std::string("3\n2\nnacl.gni\n\n3\n\n\n\n0\n0\n\n"));
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 0) << r.screen;
    EXPECT_NE(r.screen.find(" => File: nacl.gni successfully read!"), std::string::npos);
    EXPECT_NE(r.screen.find(" => Total positive charge per unit cell:   4.0000"), std::string::npos);
    EXPECT_NE(r.screen.find(" => Total negative charge per unit cell:  -4.0000"), std::string::npos);
}

// A coordinate with a doubled point in the CIF's atom loop (Cl1 on line 20)
// is refused with its line; the display then has no structure to show.
TEST(SymconAtomisticProgram, ACifNumberWithADoubledPointIsRefusedWithItsLine) {
    testing::Scratch_Dir dir("symcon_atomistic_bad_cif");
    std::ifstream in(data_dir + "/nacl.cif");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string row = "Cl1 Cl1- 0.5 0.5 0.5 1.0 0.013";
    ASSERT_NE(text.find(row), std::string::npos);
    text.replace(text.find(row), row.size(), "Cl1 Cl1- 0.5 0.25.5 0.5 1.0 0.013");
    write_file(dir.path() / "bad.cif", text);
    const auto r = testing::Run_Console(SYMCON_EXE, dir.path(), {}, std::string("3\n2\nbad.cif\n\n0\n0\n\n"));
    ASSERT_TRUE(r.started);
    EXPECT_NE(r.screen.find("'0.25.5' of atom Cl1 (row 2, line 20) is not a number"), std::string::npos) << r.screen;
    EXPECT_EQ(r.screen.find("successfully read"), std::string::npos) << r.screen;
}

TEST(SymconAtomisticProgram, EndOfInputAtEachPromptEndsWithAFailureStatus) {
    testing::Scratch_Dir dir("symcon_atomistic_eof");
    std::filesystem::copy_file(data_dir + "/nacl.gni", dir.path() / "nacl.gni");
    // The input ends at the menu, the group, the position, the wait after a
    // result, the file name, the wait after a read, and each wait of the
    // display and of the polarisation.
    for (const char* typed : {"3\n", "3\n1\n", "3\n1\nP 1\n", "3\n1\nP 1\n0 0 0\n", "3\n2\n", "3\n2\nnacl.gni\n",
                              "3\n2\nnacl.gni\n\n3\n", "3\n2\nnacl.gni\n\n3\n\n", "3\n2\nnacl.gni\n\n4\n", "3\n4\n"}) {
        const auto r = testing::Run_Console(SYMCON_EXE, dir.path(), {}, std::string(typed));
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.status, 1) << typed;
        EXPECT_NE(r.screen.find(" => End of input: Symcon stops here"), std::string::npos) << typed;
    }
}

}  // namespace
}  // namespace kestrel::symcon
