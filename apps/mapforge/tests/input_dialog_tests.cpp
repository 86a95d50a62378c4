// SPDX-License-Identifier: GPL-3.0-or-later
// The input dialog as a user works it: Dialog_Map_Input is called with a
// headless script queued (tabs shown, fields typed, boxes ticked, radio
// buttons pressed with their own field-change reports, list items chosen,
// grid cells entered, selectors answered, OK or Cancel pressed); then the
// records, the error boxes and the input file written from the records are
// checked. The page routines are also driven directly on a loaded dialog
// where the controls' states are the thing to see.
#include "map_test_support.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "input_dialog.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"
#include "kestrel/testing/scratch_dir.hpp"

using namespace mapforge_test;
namespace gui = kestrel::gui;
namespace kc = kestrel::crystal;
namespace core = kestrel::core;
namespace dlg = kestrel::mapforge::input_dialog;

namespace {

std::string trimmed(const std::string& s) { return std::string(core::trim(s)); }

class InputDialog : public Map_Test {
  protected:
    kestrel::testing::Scratch_Dir dir{"mapforge_dialog"};

    // A complete input: NaCl in F m -3 m with two atoms, a reflection file,
    // columns h k l fo fc si ph.
    void known_input() {
        auto& st = mf::The_Mapforge_State();
        st.Job_Code = "nacl";
        st.Work_Directory = "/w";
        st.Output_File = "nacl.out";
        auto& md = mf::The_Map_Data();
        md.Title = core::fixed("nacl test", 80);
        md.Cell.Lengths = {5.64f, 5.64f, 5.64f};
        md.Cell.Angles = {90, 90, 90};
        kc::Allocate_Atom_List(2, md.Atoms);
        md.Atoms.Atoms[0].Label = core::fixed("Na", 20);
        md.Atoms.Atoms[0].Occ = 1.0f;
        md.Atoms.Atoms[0].Biso = 0.5f;
        md.Atoms.Atoms[1].Label = core::fixed("Cl", 20);
        md.Atoms.Atoms[1].Coords = {0.5f, 0.5f, 0.5f};
        md.Atoms.Atoms[1].Occ = 1.0f;
        md.Atoms.Atoms[1].Biso = 0.75f;
        auto& mi = mf::The_Map_Input();
        mi.Spgr_Symbol = "F M -3 M";
        mi.F000 = 100.0f;
        mi.Reflection_File = "nacl.fou";
        mi.Columns = {1, 2, 3, 4, 5, 6, 7, 0, 0};
    }

    // Starts the layer with the script, sets the known input and runs the dialog.
    void run(const std::string& script, std::optional<int> page, bool with_input = true) {
        reset(script);
        if (with_input) known_input();
        mf::Dialog_Map_Input(page);
    }

    // Writes the input file of the records and reads it back into fresh
    // settings (the map record's title, cell and grid are reset by the
    // reader; its atoms are replaced when the file holds any).
    void write_and_read_back() {
        const std::string path = dir.file("round.inp");
        ASSERT_TRUE(mf::Write_Map_Input_File(path));
        mf::The_Map_Input() = mf::Map_Input{};
        mf::The_Map_Data().Title = core::fixed("", 80);
        kc::Allocate_Atom_List(0, mf::The_Map_Data().Atoms);
        core::unit_close(mf::Map_Input_Unit);
        ASSERT_EQ(core::unit_open(mf::Map_Input_Unit, path, core::Open_Status::Old, core::Open_Action::Read), 0);
        mf::Read_Map_Input();
        core::unit_close(mf::Map_Input_Unit);
        ASSERT_FALSE(mf::The_Mapforge_State().Error_Flag);
    }

    // Everything the dialog may change, as one comparable text: the input
    // file's lines (title, cell, group, atoms, kind, grid, F000, limits,
    // files, columns, lists, peaks) and what the file does not show.
    std::vector<std::string> snapshot() const {
        std::vector<std::string> s = mf::Map_Input_Lines();
        const auto& st = mf::The_Mapforge_State();
        const auto& mi = mf::The_Map_Input();
        s.push_back(st.Job_Code + "|" + st.Work_Directory + "|" + st.Output_File);
        s.push_back(std::to_string(mi.Binary_Flag) + "|" + mi.Atom_File);
        for (const auto& a : mf::The_Map_Data().Atoms.Atoms) s.push_back(a.Label + std::to_string(a.Biso));
        return s;
    }
};

// Loads the dialog as Dialog_Map_Input does, without running its loop, so
// that a page's controls can be looked at after an action.
void load_dialog() {
    mf::Register_Input_Dialog_Resources();
    gui::WDialogLoad(dlg::Dialog);
    mf::Preset_Input_Dialog_Pages();
}

// The row of the setting table (1-based) whose Hall symbol is hall, the
// n-th such row.
int hall_row(const std::string& hall, int n) {
    for (int i = 0; i < kestrel::symmetry::spgr_table_rows; ++i)
        if (trimmed(std::string(kestrel::symmetry::spgr_rows[i].hall_symbol())) == hall && --n == 0) return i + 1;
    return 0;
}

}  // namespace

// New: every page starts empty and the user fills all eight. Each value
// typed reaches its record, Input_Modified stays false (New writes the file
// itself), and the file written from the records reads back to the same
// settings (title in lower case as the reader gives it).
TEST_F(InputDialog, NewInputFilledOnEveryPageReachesTheRecordsAndRoundTrips) {
    const std::string script =
        "set 1147 \"nacl map, difference\"\n"
        "set 1028 nacl\nset 1078 /data/work\nset 1049 nacl.out\ncheck 1063 1\n"
        "tab 1002 103\nset 1008 5.64\nset 1009 5.65\nset 1010 5.66\nset 1011 90\nset 1012 91.5\nset 1013 120\n"
        "tab 1002 104\nset 1020 225\nchange 1020 0\n"
        "tab 1002 106\nchoose 1016 3\nset 1014 112.5\nset 1015 2.5\nradio 1024\nchange 1024 1024\n"
        "set 1025 32\nset 1026 40\nset 1027 48\n"
        "tab 1002 118\nradio 1005\nchange 1005 1005\nset 1268 2\nchange 1268 0\n"
        "cell 1007 1 1 Na1\ncell 1007 1 2 0\ncell 1007 1 3 0\ncell 1007 1 4 0\ncell 1007 1 5 0.5\ncell 1007 1 6 1.25\n"
        "cell 1007 2 1 Cl1\ncell 1007 2 2 0.5\ncell 1007 2 3 0.25\ncell 1007 2 4 0.125\ncell 1007 2 5 1\n"
        "cell 1007 2 6 0\n"
        "tab 1002 115\nbutton 1271\nfile /data/work/nacl.fou\n"
        "set 1130 1\nset 1132 2\nset 1133 3\nset 1134 5\nset 1135 4\nset 1140 0\nset 1131 6\nset 1136 0\nset 1137 0\n"
        "set 1077 0.05\nset 1149 0.6\nset 1150 3\n"
        "tab 1002 109\ncheck 1031 1\nchange 1031 1031\nset 1030 12\n"
        "tab 1002 105\ncheck 1064 1\ncheck 1118 1\nchange 1118 1118\nset 1119 0.6\nset 1122 2.6\nset 1126 3.1\n"
        "button 1\n";
    run(script, std::nullopt, false);
    EXPECT_TRUE(boxes().empty());
    const auto& st = mf::The_Mapforge_State();
    const auto& md = mf::The_Map_Data();
    const auto& mi = mf::The_Map_Input();
    EXPECT_FALSE(st.Cancelled);
    EXPECT_FALSE(st.Input_Modified);
    EXPECT_EQ(md.Title, core::fixed("nacl map, difference", 80));
    EXPECT_EQ(st.Job_Code, "nacl");
    EXPECT_EQ(st.Work_Directory, "/data/work");
    EXPECT_EQ(st.Output_File, "nacl.out");
    EXPECT_TRUE(mi.Binary_Flag);
    EXPECT_EQ(md.Cell.Lengths, (kc::Vec3<float>{5.64f, 5.65f, 5.66f}));
    EXPECT_EQ(md.Cell.Angles, (kc::Vec3<float>{90.0f, 91.5f, 120.0f}));
    // 225 is F m -3 m; its first setting in the table is the standard one.
    EXPECT_EQ(mi.Spgr_Symbol, "F M -3 M");
    EXPECT_EQ(mi.Revavuz_Kind, mf::Kind_Difference);
    EXPECT_EQ(mi.F000, 112.5f);
    EXPECT_EQ(mi.Scale, 2.5f);
    EXPECT_EQ(md.Grid_Size, (std::array<int, 3>{32, 40, 48}));
    ASSERT_EQ(md.Atoms.Num_Atoms, 2);
    ASSERT_EQ(md.Atoms.Atoms.size(), 2u);
    EXPECT_EQ(md.Atoms.Atoms[0].Label, core::fixed("Na1", 20));
    EXPECT_EQ(md.Atoms.Atoms[0].Occ, 0.5f);
    EXPECT_EQ(md.Atoms.Atoms[0].Biso, 1.25f);
    EXPECT_EQ(md.Atoms.Atoms[1].Label, core::fixed("Cl1", 20));
    EXPECT_EQ(md.Atoms.Atoms[1].Coords, (kc::Vec3<float>{0.5f, 0.25f, 0.125f}));
    EXPECT_EQ(md.Atoms.Atoms[1].Occ, 1.0f);
    EXPECT_TRUE(mi.Atom_File.empty());
    EXPECT_EQ(mi.Reflection_File, "/data/work/nacl.fou");
    EXPECT_EQ(mi.Columns, (std::array<int, 9>{1, 2, 3, 5, 4, 0, 6, 0, 0}));
    EXPECT_EQ(mi.S_Min, 0.05f);
    EXPECT_EQ(mi.S_Max, 0.6f);
    EXPECT_EQ(mi.Sigma_Cut, 3.0f);
    EXPECT_EQ(mi.Peak_Count, 12);
    EXPECT_EQ(mi.List_Mode, 3);
    EXPECT_EQ(mi.List_Distances, (std::array<float, 3>{0.6f, 2.6f, 3.1f}));

    // The round trip: every setting the file carries comes back (the cell
    // and distances within the file's decimals, the form's columns as the
    // column text lists them).
    const mf::Map_Input typed = mi;
    const auto typed_cell = md.Cell;
    const auto typed_grid = md.Grid_Size;
    write_and_read_back();
    const auto& back = mf::The_Map_Input();
    EXPECT_EQ(trimmed(md.Title), "nacl map, difference");
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(md.Cell.Lengths[k], typed_cell.Lengths[k], 5e-5);
        EXPECT_NEAR(md.Cell.Angles[k], typed_cell.Angles[k], 5e-3);
    }
    EXPECT_EQ(back.Spgr_Symbol, typed.Spgr_Symbol);
    EXPECT_EQ(back.Revavuz_Kind, typed.Revavuz_Kind);
    EXPECT_EQ(back.F000, typed.F000);
    EXPECT_EQ(back.Scale, typed.Scale);
    EXPECT_EQ(md.Grid_Size, typed_grid);
    EXPECT_NEAR(back.S_Min, typed.S_Min, 5e-5);
    EXPECT_NEAR(back.S_Max, typed.S_Max, 5e-5);
    EXPECT_EQ(back.Sigma_Cut, typed.Sigma_Cut);
    EXPECT_EQ(back.Reflection_File, typed.Reflection_File);
    EXPECT_EQ(back.Columns, typed.Columns);
    EXPECT_EQ(back.Peak_Count, typed.Peak_Count);
    EXPECT_EQ(back.List_Mode, typed.List_Mode);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(back.List_Distances[k], typed.List_Distances[k], 5e-4);
    }
    EXPECT_EQ(back.Binary_Flag, typed.Binary_Flag);
    ASSERT_EQ(md.Atoms.Num_Atoms, 2);
    EXPECT_EQ(md.Atoms.Atoms[0].Label, core::fixed("Na1", 20));
    EXPECT_EQ(md.Atoms.Atoms[0].Occ, 0.5f);
    EXPECT_EQ(md.Atoms.Atoms[1].Coords, (kc::Vec3<float>{0.5f, 0.25f, 0.125f}));
}

// Each page's refusal through the dialog, its message exact, the dialog
// staying open; Cancel then leaves every record as the dialog found it,
// also the records of the pages read before the refusing one, and the
// unsaved-changes flag of an earlier edit.
TEST_F(InputDialog, EachRefusalShowsItsMessageAndCancelRestoresEverything) {
    struct Case {
        std::optional<int> page;
        const char* script;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {102, "set 1147 other title\nset 1028\nbutton 1\nbutton 2\n",
         {"Some fields are undefined on Data File Dialog"}},
        {std::nullopt, "set 1028 x\nbutton 1\nbutton 2\n",
         {"Some fields are undefined on Cell parameters"}},
        {104, "radio 1021\nchange 1021 1021\nset 1020 0\nbutton 1\nbutton 2\n",
         {"The SpaceGroup Information is undefined"}},
        {118, "radio 1004\nchange 1004 1004\nset 1006\nbutton 1\nbutton 2\n",
         {"Some fields on Atoms informations are undefined"}},
        {118, "cell 1007 2 3 half\nbutton 1\nbutton 2\n", {"Some fields on Atoms informations are undefined"}},
        {118, "set 1268 3\nchange 1268 0\ncell 1007 3 1 O1\ncell 1007 3 2 x\nbutton 1\nbutton 2\n",
         {"Some fields on Atoms informations are undefined"}},
        {115, "set 1050\nbutton 1\nbutton 2\n", {"You need select a reflection file"}},
        // Two refusals in a row, the second after the first is mended.
        {102, "set 1028\nbutton 1\nset 1028 nacl\ntab 1002 115\nset 1050\nbutton 1\nbutton 2\n",
         {"Some fields are undefined on Data File Dialog", "You need select a reflection file"}},
        // The dialog closed by the user counts as Cancel.
        {102, "set 1028 other\nclose 116\n", {}},
        // A change typed and then cancelled without any OK.
        {106, "choose 1016 2\nradio 1024\nchange 1024 1024\nset 1025 10\nbutton 2\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        reset(c.script);
        known_input();
        mf::The_Mapforge_State().Input_Modified = true;  // an earlier edit not saved
        const auto before = snapshot();
        const std::string title = mf::The_Map_Data().Title;
        mf::Dialog_Map_Input(c.page);
        EXPECT_EQ(boxes(), c.boxes);
        EXPECT_TRUE(mf::The_Mapforge_State().Cancelled);
        EXPECT_TRUE(mf::The_Mapforge_State().Input_Modified);
        EXPECT_FALSE(mf::The_Mapforge_State().Error_Flag);
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(mf::The_Map_Data().Title, title);
    }
}

// The page's check messages of the number fields, which a user cannot
// blank by typing: a field emptied by the program (as New empties the
// cell) reads as undefined, and each page names it in its own words.
TEST_F(InputDialog, UndefinedNumberFieldsGiveEachPagesMessage) {
    struct Case {
        void (*routine)(std::string_view, int);
        int page, field;
        const char* message;
    };
    const Case cases[] = {
        {mf::Page_Cell_Parameters, dlg::Cell_Parameters, 1012, "Some fields are undefined on Cell parameters"},
        {mf::Page_Revavuz_Calculations, dlg::Revavuz_Calculations, 1015, "Some fields on Revavuz FFT are undefined"},
        {mf::Page_Reflections, dlg::Reflections, 1149, "Some fields are undefined on Reflections Information"},
        {mf::Page_Search_Peaks, dlg::Search_Peaks, 1030, "Some fields are undefined on Peaks Dialog"},
        {mf::Page_Output_Information, dlg::Output_Information, 1122, "Some fields are undefined on List Information"},
        {mf::Page_Atoms_List, dlg::Atoms_List, 0, "Some fields on Atoms informations are undefined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        reset("");
        known_input();
        auto& mi = mf::The_Map_Input();
        mi.Peak_Count = 5;
        mi.List_Mode = 2;
        load_dialog();
        c.routine("WRITE", 0);  // the first letter counts, either case
        gui::WDialogSelect(c.page);
        if (c.field != 0) gui::WDialogClearField(c.field);
        else gui::WGridClearCell(1007, 4, 2);  // the z of atom 2
        auto& st = mf::The_Mapforge_State();
        st.Error_Flag = false;
        c.routine("r", 0);
        EXPECT_TRUE(st.Error_Flag);
        EXPECT_EQ(boxes(), std::vector<std::string>{c.message});
        gui::WDialogSelect(dlg::Dialog);
        gui::WDialogUnload();
    }
}

// The space-group page: the Hall list keeps the Hermann-Mauguin list on
// the same table row (rows 125 and 126 share the Hall symbol -P 2ybc; the
// second is the setting "P 21/C"), a number shared by several settings
// selects the first (14: P 1 21/C 1), and a symbol the table does not hold
// is announced when the page is filled and gives way to the first row
// ("P 1") unless the user chooses.
TEST_F(InputDialog, SpaceGroupPageKeepsBothListsOnOneRow) {
    const int second_p21c = hall_row("-P 2ybc", 2);
    ASSERT_GT(second_p21c, 0);
    struct Case {
        std::string symbol, script, stored;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"F M -3 M",
         "radio 1023\nchange 1023 1023\nchoose 1018 " + std::to_string(second_p21c) + "\nbutton 1\n", "P 21/C", {}},
        {"F M -3 M", "radio 1021\nchange 1021 1021\nset 1020 14\nchange 1020 0\nbutton 1\n", "P 1 21/C 1", {}},
        {"f m -3 m", "button 1\n", "F M -3 M", {}},
        {"P 21/Q", "button 1\n", "P 1", {"Space Group undetermined"}},
        {"P 21/Q", "choose 1017 2\nbutton 1\n", "A 1", {"Space Group undetermined"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        reset(c.script);
        known_input();
        mf::The_Map_Input().Spgr_Symbol = c.symbol;
        const bool table_before = kestrel::symmetry::spgr_tables_state().Spgr_Table.empty();
        mf::Dialog_Map_Input(104);
        EXPECT_EQ(boxes(), c.boxes);
        EXPECT_EQ(mf::The_Map_Input().Spgr_Symbol, c.stored);
        EXPECT_TRUE(mf::The_Mapforge_State().Input_Modified);
        // The library's table is left as the dialog found it.
        EXPECT_EQ(kestrel::symmetry::spgr_tables_state().Spgr_Table.empty(), table_before);
    }
    // The page's number follows the lists: choosing row 126 shows 14.
    reset("");
    known_input();
    load_dialog();
    mf::Page_Space_Group("write", 0);
    EXPECT_EQ(gui::WDialogGetInteger(1020), 225);
    EXPECT_EQ(gui::Dialog_Menu_Items(1017).size(), 612u);
    EXPECT_EQ(gui::Dialog_Field_State(1020), gui::Field_State::Disabled);
    EXPECT_EQ(gui::Dialog_Field_State(1018), gui::Field_State::Disabled);
    gui::WDialogPutOption(1018, second_p21c);
    mf::Page_Space_Group("modify", 1018);
    EXPECT_EQ(gui::WDialogGetInteger(1020), 14);
    EXPECT_EQ(gui::WDialogGetOption(1017), second_p21c);
    mf::Release_Space_Group_Table();
    gui::WDialogSelect(dlg::Dialog);
    gui::WDialogUnload();
}

// The atoms page: the grid shows max(n, 3) rows with those beyond n
// read-only; "Atoms list" with 0 atoms empties the atoms; with an atom
// file named, choosing the list keeps the file, which the input file then
// names; "Not using atoms" changes neither atoms nor file.
TEST_F(InputDialog, AtomsPageRowsAndTheThreeChoices) {
    {
        reset("");
        known_input();
        load_dialog();
        mf::Page_Atoms_List("w", 0);
        EXPECT_EQ(gui::WDialogGetRadioButton(1003), 3);
        EXPECT_EQ(gui::WDialogGetInteger(1268), 2);
        EXPECT_EQ(gui::Grid_Row_Count(1007), 3);
        EXPECT_EQ(gui::Grid_Row_Label(1007, 2), "Atom 2");
        EXPECT_EQ(gui::WGridGetCellString(1007, 1, 2), "Cl");
        EXPECT_DOUBLE_EQ(gui::WGridGetCellReal(1007, 6, 2), 0.75);
        for (int col = 1; col <= 6; ++col) {
            EXPECT_EQ(gui::Grid_Cell_State(1007, col, 2), gui::Cell_State::Enabled);
            EXPECT_EQ(gui::Grid_Cell_State(1007, col, 3), gui::Cell_State::Read_Only);
        }
        EXPECT_EQ(gui::Dialog_Field_State(1006), gui::Field_State::Disabled);
        // Four atoms: four open rows.
        gui::WDialogPutInteger(1268, 4);
        mf::Page_Atoms_List("m", 1268);
        EXPECT_EQ(gui::Grid_Row_Count(1007), 4);
        EXPECT_EQ(gui::Grid_Cell_State(1007, 1, 3), gui::Cell_State::Enabled);
        gui::WDialogPutInteger(1268, 0);
        mf::Page_Atoms_List("m", 1268);
        EXPECT_EQ(gui::Dialog_Field_State(1007), gui::Field_State::Disabled);
        gui::WDialogSelect(dlg::Dialog);
        gui::WDialogUnload();
    }
    // OK with "Atoms list" and 0 atoms empties the atoms.
    run("set 1268 0\nchange 1268 0\nbutton 1\n", 118);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(mf::The_Map_Data().Atoms.Num_Atoms, 0);
    EXPECT_TRUE(mf::The_Map_Data().Atoms.Atoms.empty());

    // An atom file named: the page shows it; choosing the list keeps it,
    // and the file written names it in place of the atoms.
    reset("radio 1005\nchange 1005 1005\nbutton 1\n");
    known_input();
    mf::The_Map_Input().Atom_File = "nacl.atm";
    mf::Dialog_Map_Input(118);
    EXPECT_EQ(mf::The_Map_Input().Atom_File, "nacl.atm");
    EXPECT_EQ(mf::The_Map_Data().Atoms.Num_Atoms, 2);
    const auto lines = mf::Map_Input_Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), " File atom " + core::fixed("nacl.atm", 150)), lines.end());

    // A map holding more atoms than the grid takes (peaks of a binary map):
    // the grid shows 800, and OK with that count keeps the 803; a count
    // the user lowers is taken.
    for (const auto& [script, kept] : {std::pair<const char*, int>{"button 1\n", 803},
                                       {"set 1268 799\nchange 1268 0\nbutton 1\n", 799}}) {
        SCOPED_TRACE(script);
        reset(script);
        known_input();
        auto& list = mf::The_Map_Data().Atoms;
        kc::Allocate_Atom_List(803, list);
        for (int i = 0; i < 803; ++i) list.Atoms[static_cast<std::size_t>(i)].Label = core::fixed("P" + std::to_string(i + 1), 20);
        mf::Dialog_Map_Input(118);
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(list.Num_Atoms, kept);
        ASSERT_EQ(static_cast<int>(list.Atoms.size()), kept);
        EXPECT_EQ(list.Atoms.back().Label, core::fixed("P" + std::to_string(kept), 20));
    }

    // Not using atoms: atoms and file stay; a file typed then is not taken.
    reset("radio 1004\nchange 1004 1004\nset 1006 other.atm\nradio 1003\nchange 1003 1003\nbutton 1\n");
    known_input();
    mf::Dialog_Map_Input(118);
    EXPECT_TRUE(mf::The_Map_Input().Atom_File.empty());
    EXPECT_EQ(mf::The_Map_Data().Atoms.Num_Atoms, 2);
    EXPECT_EQ(mf::The_Map_Data().Atoms.Atoms[1].Label, core::fixed("Cl", 20));
}

// The page argument: -1 chooses no tab and leaves the title field empty
// (OK then blanks the title); a positive page shows its tab and the title;
// after OK Input_Modified is set for a page and not for New.
TEST_F(InputDialog, PageArgumentChoosesTabTitleAndModifiedFlag) {
    run("button 1\n", -1);
    EXPECT_EQ(mf::The_Map_Data().Title, std::string(80, ' '));
    EXPECT_TRUE(mf::The_Mapforge_State().Input_Modified);
    EXPECT_FALSE(mf::The_Mapforge_State().Cancelled);

    // Page 109 shown: its check box takes the tick without a tab line.
    run("check 1031 1\nchange 1031 1031\nset 1030 7\nbutton 1\n", 109);
    EXPECT_EQ(mf::The_Map_Data().Title, core::fixed("nacl test", 80));
    EXPECT_EQ(mf::The_Map_Input().Peak_Count, 7);
    EXPECT_TRUE(mf::The_Mapforge_State().Input_Modified);

    // The peaks file shown: the code name with ".pks", or "codefil.pks"
    // when the box is ticked by the user.
    reset("");
    known_input();
    mf::The_Map_Input().Peak_Count = 3;
    load_dialog();
    mf::Page_Search_Peaks("write", 0);
    EXPECT_EQ(gui::WDialogGetString(1123), "nacl.pks");
    gui::WDialogPutCheckBox(1031, false);
    mf::Page_Search_Peaks("modify", 1031);
    EXPECT_EQ(gui::WDialogGetString(1123), "");
    EXPECT_EQ(gui::Dialog_Field_State(1030), gui::Field_State::Disabled);
    gui::WDialogPutCheckBox(1031, true);
    mf::Page_Search_Peaks("modify", 1031);
    EXPECT_EQ(gui::WDialogGetString(1123), "codefil.pks");
    gui::WDialogSelect(dlg::Dialog);
    gui::WDialogUnload();
}

// The calculation page: "Automatic" sets the grid to 0 0 0 whatever the
// size fields hold; a user grid is shown and kept; kind 7 (from a binary
// map) shows as the user-defined entry and stays 7 while that entry does.
TEST_F(InputDialog, CalculationPageGridAndKinds) {
    struct Case {
        int kind;
        std::array<int, 3> grid;
        const char* script;
        int kind_after;
        std::array<int, 3> grid_after;
    };
    const Case cases[] = {
        {1, {24, 24, 24}, "radio 1019\nchange 1019 1019\nbutton 1\n", 1, {0, 0, 0}},
        {1, {24, 24, 24}, "set 1026 30\nbutton 1\n", 1, {24, 30, 24}},
        {1, {0, 0, 0}, "choose 1016 6\nradio 1024\nchange 1024 1024\nset 1025 8\nset 1026 9\nset 1027 10\nbutton 1\n",
         6, {8, 9, 10}},
        {7, {0, 0, 0}, "button 1\n", 7, {0, 0, 0}},
        {7, {0, 0, 0}, "choose 1016 5\nbutton 1\n", 5, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        reset(c.script);
        known_input();
        mf::The_Map_Input().Revavuz_Kind = c.kind;
        mf::The_Map_Data().Grid_Size = c.grid;
        mf::Dialog_Map_Input(106);
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(mf::The_Map_Input().Revavuz_Kind, c.kind_after);
        EXPECT_EQ(mf::The_Map_Data().Grid_Size, c.grid_after);
        EXPECT_EQ(mf::The_Map_Input().Scale, 1.0f);
        EXPECT_EQ(mf::The_Map_Input().F000, 100.0f);
    }
}

// The browse and change buttons: a confirmed selector fills its field,
// which the page takes at OK; a cancelled one leaves it. The file
// selectors start in the work directory.
TEST_F(InputDialog, BrowseAndChangeButtonsFillTheirFields) {
    run("button 1082\ndir /data/new\nbutton 1\n", 102);
    EXPECT_EQ(mf::The_Mapforge_State().Work_Directory, "/data/new");
    run("button 1082\ndir cancel\nbutton 1\n", 102);
    EXPECT_EQ(mf::The_Mapforge_State().Work_Directory, "/w");

    run("radio 1004\nchange 1004 1004\nbutton 1271\nfile /w/salt.atm\nbutton 1\n", 118);
    EXPECT_EQ(mf::The_Map_Input().Atom_File, "/w/salt.atm");
    bool started_in_work = false;
    for (const auto& line : gui::Headless_Record())
        if (line.find("\"title\":\"Load Atoms File\"") != std::string::npos &&
            line.find("\"filter\":\"Revavuz Atoms File|*.atm|\"") != std::string::npos &&
            line.find("\"start\":\"/w/\"") != std::string::npos)
            started_in_work = true;
    EXPECT_TRUE(started_in_work);

    run("button 1271\nfile cancel\nbutton 1\n", 115);
    EXPECT_EQ(mf::The_Map_Input().Reflection_File, "nacl.fou");
    run("button 1271\nfile /w/other.fou\nset 1134 0\nbutton 1\n", 115);
    EXPECT_EQ(mf::The_Map_Input().Reflection_File, "/w/other.fou");
    EXPECT_EQ(mf::The_Map_Input().Columns[3], 0);
}

// The output page: the list mode's two bits from the two boxes, the
// distances taken only with the geometric box ticked.
TEST_F(InputDialog, OutputPageListModeBits) {
    struct Case {
        int mode;
        const char* script;
        int mode_after;
        std::array<float, 3> distances;
    };
    const Case cases[] = {
        {0, "check 1064 1\nbutton 1\n", 1, {0, 0, 0}},
        {1, "check 1118 1\nchange 1118 1118\nset 1119 0.5\nset 1122 2.5\nset 1126 3\nbutton 1\n", 3, {0.5f, 2.5f, 3}},
        {3, "check 1064 0\nbutton 1\n", 2, {1, 2, 3}},
        {3, "check 1064 0\ncheck 1118 0\nbutton 1\n", 0, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        reset(c.script);
        known_input();
        mf::The_Map_Input().List_Mode = c.mode;
        if (c.mode >= 2) mf::The_Map_Input().List_Distances = {1, 2, 3};
        mf::Dialog_Map_Input(105);
        EXPECT_EQ(mf::The_Map_Input().List_Mode, c.mode_after);
        EXPECT_EQ(mf::The_Map_Input().List_Distances, c.distances);
    }
}

// Every page put back as it was filled: OK on an Edit page without any
// change leaves every record as it stood, for inputs that use each page's
// options (values within the fields' decimals), and an input file read
// from disk and passed through the dialog writes the same file again.
TEST_F(InputDialog, OkWithoutChangesKeepsEveryRecord) {
    auto varied = [](int which) {
        auto& mi = mf::The_Map_Input();
        auto& md = mf::The_Map_Data();
        if (which == 1) {
            mi.Revavuz_Kind = mf::Kind_Patterson_Fcsq;
            mi.Scale = 0.5f;
            md.Grid_Size = {16, 20, 24};
            mi.S_Min = 0.125f;
            mi.S_Max = 0.75f;
            mi.Sigma_Cut = 2.5f;
            mi.List_Mode = 3;
            mi.List_Distances = {0.5f, 3.25f, 2.75f};
            mi.Peak_Count = 20;
            mi.Binary_Flag = true;
        } else if (which == 2) {
            mi.Atom_File = "nacl.atm";
            mi.List_Mode = 1;
            mi.Spgr_Symbol = "P 21/C";
            md.Cell.Angles = {90, 104.5f, 90};
        } else if (which == 3) {
            kc::Allocate_Atom_List(0, md.Atoms);
            mi.Columns = {1, 2, 3, 4, 0, 5, 0, 6, 7};
            mi.List_Mode = 2;
            mi.List_Distances = {1, 2, 2};
        }
    };
    for (int which = 0; which <= 3; ++which) {
        for (int page : dlg::Page_Order) {
            SCOPED_TRACE("input " + std::to_string(which) + ", page " + std::to_string(page));
            reset("button 1\n");
            known_input();
            varied(which);
            const auto before = snapshot();
            const std::string title = mf::The_Map_Data().Title;
            mf::Dialog_Map_Input(page);
            EXPECT_TRUE(boxes().empty());
            EXPECT_EQ(snapshot(), before);
            EXPECT_EQ(mf::The_Map_Data().Title, title);
            EXPECT_TRUE(mf::The_Mapforge_State().Input_Modified);
        }
    }
    // A file read, passed through the dialog and written again.
    reset("button 1\n");
    known_input();
    varied(1);
    write_and_read_back();
    mf::The_Mapforge_State().Job_Code = "nacl";
    const auto read = mf::Map_Input_Lines();
    mf::Dialog_Map_Input(115);
    EXPECT_EQ(mf::Map_Input_Lines(), read);
}
