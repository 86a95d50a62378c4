// SPDX-License-Identifier: GPL-3.0-or-later
// The map program's input file: the exact layout written, the round trip
// (write, read, write gives the same file, names keeping their case) for
// every directive, the reader's rules on keywords, counts and malformed
// directives, and the file selector's answers.
#include "map_test_support.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/testing/scratch_dir.hpp"

#include <functional>

using namespace mapforge_test;
namespace kc = kestrel::crystal;

namespace {

// Adds to Map_Test a scratch directory and two ways to run the reader. The settings read land in
// the shared records behind The_Map_Data, The_Map_Input and The_Mapforge_State, so a test that
// reads several inputs calls reset before each one.
class MapInput : public Map_Test {
  protected:
    kestrel::testing::Scratch_Dir dir{"mapforge_input"};
    // Reads the file through the input unit as the Open command does.
    void read(const std::string& path) {
        // Read_Map_Input takes no path and reads what is open on Map_Input_Unit, so the unit is
        // released here before it is bound to the new file.
        kestrel::core::unit_close(mf::Map_Input_Unit);
        // ASSERT_EQ returns from the function it stands in, which must therefore be void. When the
        // open fails, the reader is not run, but the calling test goes on to its own checks.
        ASSERT_EQ(kestrel::core::unit_open(mf::Map_Input_Unit, path, kestrel::core::Open_Status::Old,
                                           kestrel::core::Open_Action::Read),
                  0);
        mf::Read_Map_Input();
        kestrel::core::unit_close(mf::Map_Input_Unit);
    }
    // Each call writes over the same in.inp. Tests that look for the file in a message rely on
    // this name, so change it in all these places together.
    void read_text(const std::string& text) {
        spit(dir.file("in.inp"), text);
        read(dir.file("in.inp"));
    }
};

// Replaces the atom list. The allocation comes first because the loop writes into the entries by
// index. An occupancy of 0 stands for none given: the writer then leaves the number out, and the
// reader returns 0 for an atom line without it.
void set_atoms(const std::vector<std::tuple<std::string, kc::Vec3<float>, float>>& atoms) {
    kc::Atom_List& list = mf::The_Map_Data().Atoms;
    kc::Allocate_Atom_List(int(atoms.size()), list);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        // Labels are compared whole after a round trip, so they are set in the same 20-character
        // form that the reader gives them.
        list.Atoms[i].Label = kestrel::core::fixed(std::get<0>(atoms[i]), 20);
        list.Atoms[i].Coords = std::get<1>(atoms[i]);
        list.Atoms[i].Occ = std::get<2>(atoms[i]);
    }
}

TEST_F(MapInput, WrittenLayoutLineByLine) {
    mf::Map_Data& m = mf::The_Map_Data();
    mf::Map_Input& in = mf::The_Map_Input();
    m.Title = kestrel::core::fixed("Cu2O map", 80);
    m.Cell.Lengths = {4.2696f, 4.2696f, 4.2696f};
    m.Cell.Angles = {90, 90, 90};
    in.Spgr_Symbol = "P n -3 m";
    // Covers both forms of the atom line: Cu1 is written with 1.000 at its end, while O1, with
    // occupancy 0, ends after its coordinates.
    set_atoms({{"Cu1", {0.25f, 0.25f, 0.25f}, 1.0f}, {"O1", {0, 0, 0}, 0.0f}});
    in.Revavuz_Kind = mf::Kind_Patterson_Fosq;
    m.Grid_Size = {24, 24, 36};
    // Scale is not set here, so the second number of the F000 line, 1.0000, is its default. In the
    // same way the Srange line shows the default 0.0000 of S_Min before the 0.6000 set below.
    in.F000 = 123.5f;
    in.S_Max = 0.6f;
    in.Sigma_Cut = 3.0f;
    in.Reflection_File = "Data/Cu2O.fou";
    // The position in the array is the quantity (h, k, l, fo, fc, si, ph, then two more), the
    // value its column in the reflection file, and 0 means absent. Here fo is in column 5 and si
    // in column 4, so the Form line, which goes by column, reads "h k l si fo".
    in.Columns = {1, 2, 3, 5, 0, 4, 0, 0, 0};
    // Mode 1 writes "List atom", mode 2 writes "List dist" and mode 3 writes both.
    in.List_Mode = 3;
    in.List_Distances = {0.6f, 2.6f, 3.0f};
    in.Peak_Count = 12;
    const std::string path = dir.file("layout.inp");
    ASSERT_TRUE(mf::Write_Map_Input_File(path));
    // Blanks count: separator lines hold one blank, "File bin" keeps a trailing one although no
    // name is set, and the title and space group are filled up with blanks.
    const std::vector<std::string> want = {
        " !---- Title ----!",
        " Title  " + kestrel::core::fixed("Cu2O map", 80),
        " ",
        " !---- Cell Parameters ----!",
        " Cell   4.2696  4.2696  4.2696   90.00   90.00   90.00",
        " ",
        " !---- Space Group ----!",
        " Spgr P n -3 m            ",
        " ",
        " !---- Atoms list ----!",
        " Atom  Cu1   0.2500  0.2500  0.2500   1.000",
        " Atom  O1    0.0000  0.0000  0.0000",
        " ",
        " !---- Revavuz Calculations ----!",
        " Revavuz patterson fosq",
        " Grid   24  24  36",
        " F000   123.5000    1.0000",
        " Reflec Srange     0.0000    0.6000",
        " Reflec Sigma     3.0000",
        " ",
        " !---- Files Information ----!",
        " File fou Data/Cu2O.fou",
        " File bin ",
        " Form h k l si fo",
        " ",
        " !---- Additional List ----!",
        " List atom",
        " List dist   0.600  2.600  3.000",
        " ",
        " !---- Search Peaks ----!",
        " Scan     12",
        " ",
        " !---- End of Directives ----!",
        " End ",
    };
    // Comparing the whole text, with a newline after the last line too, also catches an extra,
    // missing or reordered line, which a search for single lines would pass over.
    std::string text;
    for (const std::string& l : want) text += l + "\n";
    EXPECT_EQ(slurp(path), text);
}

// Each row fills the settings, writes, reads into fresh records and writes
// again: both files are the same, and the settings read are those set.
TEST_F(MapInput, RoundTripOfEveryDirective) {
    // fill runs after the loop has set an orthogonal cell and the symbol P 21 21 21, so a row
    // gives only what it is about and may replace these, as the triclinic one does.
    struct Row {
        const char* what;
        std::function<void()> fill;
    } rows[] = {
        {"fobs, atoms with and without occupancy, mixed-case names",
         [] {
             mf::The_Map_Data().Title = kestrel::core::fixed("Cu2O Difference Map", 80);
             set_atoms({{"Cu1", {0.25f, 0.25f, 0.25f}, 0.5f}, {"O2", {0.125f, 0.5f, 0.75f}, 0.0f}});
             mf::The_Map_Input().Reflection_File = "Data/Mixed_Case.FOU";
             mf::The_Map_Input().Columns = {1, 2, 3, 4, 5, 6, 7, 0, 0};
         }},
        {"fcalc, atom file, automatic grid", [] {
             mf::The_Map_Input().Revavuz_Kind = mf::Kind_Fcalc;
             mf::The_Map_Input().Atom_File = "Atoms/Cu2O.ATM";
             mf::The_Map_Input().Columns = {1, 2, 3, 0, 4, 0, 5, 0, 0};
         }},
        {"difference, grid, F000 and scale, s range, sigma", [] {
             mf::The_Map_Input().Revavuz_Kind = mf::Kind_Difference;
             mf::The_Map_Data().Grid_Size = {30, 40, 50};
             mf::The_Map_Input().F000 = 512.25f;
             mf::The_Map_Input().Scale = 0.875f;
             mf::The_Map_Input().S_Min = 0.05f;
             mf::The_Map_Input().S_Max = 0.625f;
             mf::The_Map_Input().Sigma_Cut = 2.5f;
             // All nine quantities are present and out of order: column 1 holds k, column 2 holds
             // h, and the last two quantities stand in columns 5 and 4. A writer going by quantity
             // instead of by column would fail here.
             mf::The_Map_Input().Columns = {2, 1, 3, 9, 8, 7, 6, 5, 4};
         }},
        {"Patterson Fo squared, list atom", [] {
             mf::The_Map_Input().Revavuz_Kind = mf::Kind_Patterson_Fosq;
             mf::The_Map_Input().List_Mode = 1;
             mf::The_Map_Input().Columns = {1, 2, 3, 4, 0, 0, 0, 0, 0};
         }},
        {"Patterson Fc squared, list dist", [] {
             mf::The_Map_Input().Revavuz_Kind = mf::Kind_Patterson_Fcsq;
             mf::The_Map_Input().List_Mode = 2;
             mf::The_Map_Input().List_Distances = {0.5f, 2.75f, 3.125f};
             mf::The_Map_Input().Columns = {1, 2, 3, 0, 4, 0, 0, 0, 0};
         }},
        {"aabb, list both, peaks", [] {
             mf::The_Map_Input().Revavuz_Kind = mf::Kind_Aabb;
             mf::The_Map_Input().List_Mode = 3;
             mf::The_Map_Input().List_Distances = {1.0f, 3.0f, 3.5f};
             mf::The_Map_Input().Peak_Count = 25;
             mf::The_Map_Input().Columns = {1, 2, 3, 0, 0, 0, 0, 4, 5};
         }},
        {"user, triclinic cell and space group", [] {
             mf::The_Map_Input().Revavuz_Kind = mf::Kind_User;
             // Numbers in these rows must fit the decimals the writer prints, such as four for
             // lengths and two for angles. A length of 5.43215 would come back changed and fail
             // the comparison with the value set.
             mf::The_Map_Data().Cell.Lengths = {5.4321f, 6.125f, 7.5f};
             mf::The_Map_Data().Cell.Angles = {81.25f, 95.5f, 103.75f};
             mf::The_Map_Input().Spgr_Symbol = "P -1";
             mf::The_Map_Input().Columns = {1, 2, 3, 0, 0, 0, 0, 4, 5};
         }},
    };
    for (const Row& r : rows) {
        // Needed for each row, since fill touches only some fields and the others would keep what
        // the row before had set.
        reset("");
        mf::The_Map_Data().Cell.Lengths = {4.0f, 5.0f, 6.0f};
        mf::The_Map_Data().Cell.Angles = {90, 90, 90};
        mf::The_Map_Input().Spgr_Symbol = "P 21 21 21";
        r.fill();
        // These are copies, not references: the shared records are emptied below and filled again
        // by the reader, and the comparison needs the values as they were set.
        const mf::Map_Data before_data = mf::The_Map_Data();
        const mf::Map_Input before = mf::The_Map_Input();
        ASSERT_TRUE(mf::Write_Map_Input_File(dir.file("a.inp"))) << r.what;

        // With the records back at their defaults, a setting that matches afterwards and differs
        // from its default must have come from the file.
        mf::The_Map_Data() = mf::Map_Data{};
        mf::The_Map_Input() = mf::Map_Input{};
        read(dir.file("a.inp"));
        EXPECT_FALSE(mf::The_Mapforge_State().Error_Flag) << r.what;
        const mf::Map_Data& d = mf::The_Map_Data();
        const mf::Map_Input& in = mf::The_Map_Input();
        EXPECT_EQ(d.Title, before_data.Title) << r.what;
        for (int a = 0; a < 3; ++a) {
            EXPECT_FLOAT_EQ(d.Cell.Lengths[a], before_data.Cell.Lengths[a]) << r.what;
            EXPECT_FLOAT_EQ(d.Cell.Angles[a], before_data.Cell.Angles[a]) << r.what;
        }
        EXPECT_EQ(d.Grid_Size, before_data.Grid_Size) << r.what;
        EXPECT_EQ(d.Atoms.Num_Atoms, before_data.Atoms.Num_Atoms) << r.what;
        // Bounded by both counts because the EXPECT_EQ above does not stop the test when they
        // differ, and indexing past the shorter list would be undefined.
        for (int i = 0; i < d.Atoms.Num_Atoms && i < before_data.Atoms.Num_Atoms; ++i) {
            EXPECT_EQ(d.Atoms.Atoms[i].Label, before_data.Atoms.Atoms[i].Label) << r.what;
            for (int a = 0; a < 3; ++a)
                EXPECT_FLOAT_EQ(d.Atoms.Atoms[i].Coords[a], before_data.Atoms.Atoms[i].Coords[a]) << r.what;
            EXPECT_FLOAT_EQ(d.Atoms.Atoms[i].Occ, before_data.Atoms.Atoms[i].Occ) << r.what;
        }
        EXPECT_EQ(in.Spgr_Symbol, before.Spgr_Symbol) << r.what;
        EXPECT_EQ(in.Revavuz_Kind, before.Revavuz_Kind) << r.what;
        EXPECT_FLOAT_EQ(in.F000, before.F000) << r.what;
        EXPECT_FLOAT_EQ(in.Scale, before.Scale) << r.what;
        EXPECT_FLOAT_EQ(in.S_Min, before.S_Min) << r.what;
        EXPECT_FLOAT_EQ(in.S_Max, before.S_Max) << r.what;
        EXPECT_FLOAT_EQ(in.Sigma_Cut, before.Sigma_Cut) << r.what;
        EXPECT_EQ(in.Reflection_File, before.Reflection_File) << r.what;
        EXPECT_EQ(in.Atom_File, before.Atom_File) << r.what;
        EXPECT_EQ(in.Columns, before.Columns) << r.what;
        EXPECT_EQ(in.List_Mode, before.List_Mode) << r.what;
        // Only modes 2 and 3 write the distances. In the other modes the file does not hold them,
        // so there is nothing to compare.
        if (before.List_Mode >= 2)
            for (int a = 0; a < 3; ++a) {
                EXPECT_FLOAT_EQ(in.List_Distances[a], before.List_Distances[a]) << r.what;
            }
        EXPECT_EQ(in.Peak_Count, before.Peak_Count) << r.what;
        EXPECT_TRUE(in.Binary_Flag) << r.what;  // "File bin" is always written

        ASSERT_TRUE(mf::Write_Map_Input_File(dir.file("b.inp"))) << r.what;
        // The second file is written from what was read, so this also covers settings that reach
        // the file but are not compared one by one above.
        EXPECT_EQ(slurp(dir.file("b.inp")), slurp(dir.file("a.inp"))) << r.what;
    }
}

// Directives read from a file; each row checks what it sets.
TEST_F(MapInput, ReaderRules) {
    // The checks in the rows capture these references, not values, so each one sees the records as
    // the latest read left them.
    const mf::Map_Data& d = mf::The_Map_Data();
    const mf::Map_Input& in = mf::The_Map_Input();
    const mf::Mapforge_State& st = mf::The_Mapforge_State();
    // error is the Error_Flag expected after the read. A wrong count of numbers does not give the
    // same result everywhere: five for cell or three for f000 leave the setting at its default
    // without an error, while two for grid or one for "list dist" is an error.
    struct Row {
        std::string text;
        bool error;
        std::function<void()> check;
    } rows[] = {
        {"   GRID 24 24 36\n", false, [&] { EXPECT_EQ(d.Grid_Size, (std::array<int, 3>{24, 24, 36})); }},
        {"cell 1 2 3 4 5\n", false, [&] { EXPECT_EQ(d.Cell.Lengths, (kc::Vec3<float>{0, 0, 0})); }},
        {"grid 2 3\nscan 5\n", true, [&] { EXPECT_EQ(in.Peak_Count, 0); }},  // the reading ends there
        {"form h k l fo fc si ph\n", false,
         [&] { EXPECT_EQ(in.Columns, (std::array<int, 9>{1, 2, 3, 4, 5, 6, 7, 0, 0})); }},
        {"form h k l phase fo\n", false,
         [&] { EXPECT_EQ(in.Columns, (std::array<int, 9>{1, 2, 3, 5, 0, 0, 4, 0, 0})); }},
        {"form hkl fo\n", false, [&] { EXPECT_EQ(in.Columns, (std::array<int, 9>{0, 0, 0, 2, 0, 0, 0, 0, 0})); }},
        {"form\n", true, [] {}},
        {"list dist 0.6 2.6\nlist atom\n", false,
         [&] {
             // With two distances the third takes the larger of them, here 2.6. The row below
             // shows that the first two are put in ascending order.
             EXPECT_EQ(in.List_Distances, (std::array<float, 3>{0.6f, 2.6f, 2.6f}));
             // The two list directives add up: dist gives 2 and atom 1, so both together give 3 in
             // either order.
             EXPECT_EQ(in.List_Mode, 3);
         }},
        {"list dist 2.6 0.6 3.1\n", false,
         [&] { EXPECT_EQ(in.List_Distances, (std::array<float, 3>{0.6f, 2.6f, 3.1f})); }},
        {"list dist 1\n", true, [] {}},
        {"file bin\n", false,
         [&] {
             EXPECT_TRUE(in.Binary_Flag);
             EXPECT_EQ(st.Binary_Map_File, "");
         }},
        {"File Bin MyMap\n", false, [&] { EXPECT_EQ(st.Binary_Map_File, "MyMap.bin"); }},
        {"file bin run.2/out\n", false, [&] { EXPECT_EQ(st.Binary_Map_File, "run.2/out.bin"); }},
        {"FILE FOU Data/Refl.FOU\nfile atoms My.Atm\n", false,
         [&] {
             // Keywords are recognised in upper or lower case, but file names keep the case they
             // were typed in.
             EXPECT_EQ(in.Reflection_File, "Data/Refl.FOU");
             EXPECT_EQ(in.Atom_File, "My.Atm");
         }},
        {"atom 12 0 0 0\n", true, [&] { EXPECT_EQ(d.Atoms.Num_Atoms, 0); }},
        {"atom Fe 0.1 0.2\n", true, [] {}},
        {"atom Fe12x 0.1 0.2 0.3 0.7 9\natom o1 0.5 0.5 0.5 0.25\n", false,
         [&] {
             ASSERT_EQ(d.Atoms.Num_Atoms, 2);
             // The label is cut to four characters, so "Fe12x" becomes "Fe12". The element symbol
             // is taken from its leading letters, which is why the label "12" in an earlier row is
             // an error.
             EXPECT_EQ(d.Atoms.Atoms[0].Label, kestrel::core::fixed("Fe12", 20));
             EXPECT_EQ(d.Atoms.Atoms[0].Chem_Symbol, "Fe");
             EXPECT_EQ(d.Atoms.Atoms[0].Occ, 0.0f);  // more than four numbers
             // The symbol has two characters with the first in upper case, so "o1" gives "O" and a
             // blank.
             EXPECT_EQ(d.Atoms.Atoms[1].Chem_Symbol, "O ");
             EXPECT_EQ(d.Atoms.Atoms[1].Occ, 0.25f);
         }},
        {"four patt fcsq\n", false, [&] { EXPECT_EQ(in.Revavuz_Kind, 5); }},
        {"Revavuz Patterson FOSQ\n", false, [&] { EXPECT_EQ(in.Revavuz_Kind, 4); }},
        {"revavuz nothing\n", false, [&] { EXPECT_EQ(in.Revavuz_Kind, 1); }},
        {"f000 12.5 0.9\n", false,
         [&] {
             EXPECT_EQ(in.F000, 12.5f);
             EXPECT_FLOAT_EQ(in.Scale, 0.9f);
         }},
        {"f000 1 2 3\n", false, [&] { EXPECT_EQ(in.F000, 0.0f); }},
        {"refl sran 0.6 0.1\nrefl sigm 3\n", false,
         [&] {
             // The limits may come in either order: "0.6 0.1" is stored with the smaller as S_Min.
             EXPECT_EQ(in.S_Min, 0.1f);
             EXPECT_EQ(in.S_Max, 0.6f);
             EXPECT_EQ(in.Sigma_Cut, 3.0f);
         }},
        {"refl smax 0.5 0.6\n", true, [] {}},
        {"spgr p 21/c 1 1 extra words\n", false, [&] { EXPECT_EQ(in.Spgr_Symbol, "P 21/C 1 1 E"); }},  // its first 12 characters,
        {"titl\n", false,
         [&] { EXPECT_EQ(d.Title, kestrel::core::fixed(" !****  Revavuz Maps Calculations Program ****!", 80)); }},
        {"tran matr 1 2 3\n4 5 6\n 7 8 9\n", false,
         [&] { EXPECT_EQ(in.Transform_Matrix[2], (std::array<float, 3>{7, 8, 9})); }},
        {"tran matr\n1 0 0\n0 1 0\n0 0\n", true, [] {}},
        {"! comment\n\nend\ngrid 1 2 3\n", false, [&] { EXPECT_EQ(d.Grid_Size, (std::array<int, 3>{0, 0, 0})); }},
    };
    for (const Row& r : rows) {
        reset("");
        read_text(r.text);
        EXPECT_EQ(st.Error_Flag, r.error) << r.text;
        // A malformed directive is told, with the file it is in; the others
        // show nothing.
        const std::vector<std::string> shown = boxes();
        // The size is asserted, not just expected, because shown[0] is read next and would not
        // exist if no message had been shown.
        if (r.error) {
            ASSERT_EQ(shown.size(), 1u) << r.text;
            EXPECT_NE(shown[0].find(dir.file("in.inp")), std::string::npos) << shown[0];
        } else {
            EXPECT_TRUE(shown.empty()) << r.text;
        }
        r.check();
    }
}

// The message of a malformed directive names its line, counted over the
// comments and blank lines before it, and quotes it; a matrix whose rows
// the file does not hold names the line where the file ends.
TEST_F(MapInput, MalformedDirectiveNamesItsLine) {
    const std::string path = dir.file("in.inp");
    const struct {
        std::string text, want;
    } rows[] = {
        {"! a comment\n\n  Grid 24 24\nscan 5\n",
         "Line 3 of the input file " + path + " cannot be taken: \"Grid 24 24\" does not hold the values its directive needs"},
        {"cell 5 5 5 90 90 90\ntran matr 1 0 0\n0 1 0\n0 0\n",
         "Line 4 of the input file " + path + " cannot be taken: \"0 0\" does not hold the values its directive needs"},
        {"tran matr\n1 0 0\n",
         "The input file " + path + " ends at line 2 before the rows of its transformation matrix"},
    };
    for (const auto& r : rows) {
        reset("");
        read_text(r.text);
        EXPECT_TRUE(mf::The_Mapforge_State().Error_Flag) << r.text;
        // Comparing the whole list also checks that one malformed directive gives one message and
        // no more.
        EXPECT_EQ(boxes(), std::vector<std::string>{r.want}) << r.text;
    }
}



}  // namespace

namespace {

TEST_F(MapInput, AtMost800AtomsAreTaken) {
    std::string text;
    // The labels repeat every 100 atoms, so C0 occurs nine times in the 801 lines. A count of 800
    // thus also shows that atoms with equal labels are all kept.
    for (int i = 0; i < 801; ++i) text += "atom C" + std::to_string(i % 100) + " 0.1 0.2 0.3\n";
    read_text(text);
    // The atom beyond the limit is dropped without an error.
    EXPECT_FALSE(mf::The_Mapforge_State().Error_Flag);
    EXPECT_EQ(mf::The_Map_Data().Atoms.Num_Atoms, 800);
}

// The selectors answered by the script: the name chosen gets ".inp"; a
// dismissed reflection selector leaves the name ".fou"; a cancelled save
// writes nothing.
TEST_F(MapInput, SaveAsksForTheNames) {
    const std::string target = dir.file("Job");
    // The answers are used in order: the first goes to the selector for the input file, the second
    // to the one for the reflection file. Only dismissing the first cancels the save.
    reset("file " + target + "\nfile cancel\n");
    mf::Write_Map_Input();
    const mf::Mapforge_State& st = mf::The_Mapforge_State();
    EXPECT_FALSE(st.Cancelled);
    EXPECT_EQ(st.Input_File, target + ".inp");
    EXPECT_EQ(mf::The_Map_Input().Reflection_File, ".fou");
    EXPECT_NE(slurp(target + ".inp").find(" File fou .fou\n"), std::string::npos);

    reset("file cancel\n");
    // Set beforehand so that the last check means something: the flag is cleared even when the
    // save is cancelled.
    mf::The_Mapforge_State().Input_Modified = true;
    mf::Write_Map_Input();
    EXPECT_TRUE(mf::The_Mapforge_State().Cancelled);
    EXPECT_FALSE(mf::The_Mapforge_State().Input_Modified);
}

// The directories in the path do not exist, so the open fails. The failure shows in three places:
// the return value, Error_Flag and one message box.
TEST_F(MapInput, UnwritableFileIsReported) {
    EXPECT_FALSE(mf::Write_Map_Input_File(dir.file("no/such/dir/x.inp")));
    EXPECT_TRUE(mf::The_Mapforge_State().Error_Flag);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Cannot open the input file"});
}

}  // namespace
