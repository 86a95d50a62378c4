// SPDX-License-Identifier: GPL-3.0-or-later
// The scene dialogs as a user works them: the real executable under the
// headless backend with a script (a menu command shows a dialog, then its
// fields are typed, ticked, slid and its buttons pressed), the record of
// the program's calls in scratch directories under the build tree. Every
// script begins with "timer" (the splash) and ends with the main window's
// close.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <variant>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "dialogs.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gl.hpp"
#include "kestrel/gui/gl_lists.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/testing/headless_run.hpp"
#include "record_lines.hpp"
#include "magnetic.hpp"
#include "scene.hpp"
#include "scene_writer.hpp"

namespace lv = kestrel::latticeview;
namespace gui = kestrel::gui;

// The settings dialogs in process: a slider moved (the model's position put,
// then the change applied, as the loop does) changes the scene, and the next
// frame carries it: the lamp's position and colour in the frame's settings,
// specular colour and shininess among its commands. Values are slider / 100
// (50 -> 0.5); a moment width below the shaft radius (7) is refused and the
// slider shows the setting again.
TEST(LatticeviewSettingsDialogs, SlidersAndFieldsReachTheFrame) {
    gui::Gui_Start_Headless("", "", true);
    gui::WindowOpen("dialogs test", 640, 480);
    const int gl = gui::Gl_Open(gui::Root_Window);
    ASSERT_GT(gl, 0) << gui::Gl_Error();
    lv::Reset_Scene();
    lv::Load_Viewer_Dialogs();
    lv::Fill_Scene_Dialogs("");
    lv::Init_GL_State();
    const auto slide = [](int dialog, int field, int position) {
        gui::WDialogSelect(dialog);
        gui::WDialogPutTrackBar(field, position);
        lv::Apply_Dialog_Change(dialog, field);
    };
    // Filled from the scene: shininess 80, lamp colour 0.9 -> 90, the
    // moment's head radius 0.27, head share 1 - 0.7 = 0.3, shaft 0.07.
    gui::WDialogSelect(117);
    EXPECT_EQ(gui::WDialogGetTrackBar(1175), 80);
    gui::WDialogSelect(118);
    EXPECT_EQ(gui::WDialogGetTrackBar(1196), 90);
    gui::WDialogSelect(120);
    EXPECT_EQ(gui::WDialogGetTrackBar(1203), 27);
    EXPECT_EQ(gui::WDialogGetTrackBar(1202), 30);
    EXPECT_EQ(gui::WDialogGetTrackBar(1207), 7);

    slide(117, 1175, 20);
    slide(117, 1181, 50);
    slide(118, 1197, 40);
    gui::WDialogSelect(118);
    gui::WDialogPutReal(1189, 10.0);
    lv::Apply_Dialog_Change(118, 1189);
    slide(117, 1171, 8);
    slide(120, 1203, 6);   // below the shaft radius x 100 (7): refused
    slide(120, 1202, 50);  // head half the arrow: shaft length 0.5
    const lv::Scene& s = lv::The_Scene();
    EXPECT_EQ(s.shininess, 20);
    EXPECT_DOUBLE_EQ(s.specular_colour[0], 0.5);
    EXPECT_DOUBLE_EQ(s.lamp_colour[1], 0.4);
    EXPECT_DOUBLE_EQ(s.lamp_position[0], 10.0);
    EXPECT_EQ(s.primitives.sphere_slices, 8);
    EXPECT_DOUBLE_EQ(s.primitives.head_radius, 0.27);
    EXPECT_DOUBLE_EQ(s.primitives.shaft_length, 0.5);
    gui::WDialogSelect(120);
    EXPECT_EQ(gui::WDialogGetTrackBar(1203), 27);

    gui::Gl_Select(gl);
    lv::Draw_Scene();
    const gui::Gl_Frame& f = gui::Gl_Last_Frame(gl);
    EXPECT_DOUBLE_EQ(f.light_position[0], 10.0);
    EXPECT_DOUBLE_EQ(f.light_diffuse.g, 0.4);
    bool specular = false, shininess = false;
    for (const auto& c : f.commands) {
        if (const auto* m = std::get_if<gui::gl_cmd::Material>(&c))
            specular |= m->term == gui::Gl_Term::Specular && m->colour.r == 0.5;
        if (const auto* e = std::get_if<gui::gl_cmd::Shininess>(&c)) shininess |= e->exponent == 20.0;
    }
    EXPECT_TRUE(specular);
    EXPECT_TRUE(shininess);
    gui::Gl_Close(gl);
    gui::WindowClose();
    gui::Gui_End();
}

// The k vectors of the magnetic phase: one row per vector written as (I2,
// A, 3F7.3), i.e. the number right-aligned in two columns, "- ", then each
// component right-aligned in seven columns with three decimals, and the
// "-New k vector-" row last, selected. Insert on that row appends, on a
// vector's row replaces that vector; Delete removes the selected vector
// and does nothing on the last row. The lattice letter I chooses option 5.
TEST(LatticeviewMagneticDialogs, KvectorListInsertAndDelete) {
    gui::Gui_Start_Headless("", "", true);
    gui::WindowOpen("dialogs test", 640, 480);
    lv::Reset_Scene();
    lv::Free_Magnetic_Description();
    lv::Magnetic_Description d;
    d.lattice = "I";
    d.kvectors = {{0.5, 0, 0.5}, {0, 0, 0}, {1, 0, 0}};
    lv::Store_Magnetic_Description(d);
    lv::Load_Viewer_Dialogs();
    lv::Fill_Scene_Dialogs("");
    gui::WDialogSelect(110);
    EXPECT_EQ(gui::WDialogGetOption(1110), 5);
    EXPECT_EQ(gui::Dialog_Menu_Items(1113),
              (std::vector<std::string>{" 1-   0.500  0.000  0.500", " 2-   0.000  0.000  0.000",
                                        " 3-   1.000  0.000  0.000", "-New k vector-"}));
    EXPECT_EQ(gui::WDialogGetOption(1113), 4);
    const auto put_k = [](double x, double y, double z) {
        gui::WDialogSelect(110);
        gui::WDialogPutReal(1117, x);
        gui::WDialogPutReal(1118, y);
        gui::WDialogPutReal(1119, z);
    };
    const auto& k = [] { return lv::The_Magnetic().descriptions.front().kvectors; };
    put_k(0, 0.5, 0);
    lv::Insert_Kvector_From_Dialog();
    ASSERT_EQ(k().size(), 4u);
    EXPECT_EQ(k()[3], (lv::Vec3{0, 0.5, 0}));
    // Choosing row 2 shows that vector in the fields.
    gui::WDialogSelect(110);
    gui::WDialogPutOption(1113, 1);
    lv::Apply_Dialog_Change(110, 1113);
    gui::WDialogSelect(110);
    EXPECT_DOUBLE_EQ(gui::WDialogGetReal(1117), 0.5);
    EXPECT_DOUBLE_EQ(gui::WDialogGetReal(1119), 0.5);
    gui::WDialogSelect(110);
    gui::WDialogPutOption(1113, 2);
    put_k(0.25, 0.25, 0);
    lv::Insert_Kvector_From_Dialog();
    ASSERT_EQ(k().size(), 4u);
    EXPECT_EQ(k()[1], (lv::Vec3{0.25, 0.25, 0}));
    gui::WDialogSelect(110);
    gui::WDialogPutOption(1113, 1);
    lv::Delete_Kvector_From_Dialog();
    ASSERT_EQ(k().size(), 3u);
    EXPECT_EQ(k()[0], (lv::Vec3{0.25, 0.25, 0}));
    lv::Delete_Kvector_From_Dialog();  // the last row is selected again
    EXPECT_EQ(k().size(), 3u);
    gui::WDialogSelect(110);
    EXPECT_EQ(gui::Dialog_Menu_Items(1113).size(), 4u);
    lv::Free_Magnetic_Description();
    gui::WindowClose();
    gui::Gui_End();
}

// An edited k vector: the moments follow it as the saved scene read again
// shows them. The body-centred antiferromagnet (k = (1, 0, 0), the centre
// opposite the corner) with k set to 0 is a ferromagnet: m = (0, 0, 2) on
// the corner and on the centre, in the scene and in the saved file read
// back. Deleting the first of two vectors leaves a row naming vector 2 of
// one: that row has no moment, in the scene as in the saved file.
TEST(LatticeviewMagneticDialogs, EditedKvectorMovesTheMomentsAsTheSavedSceneShowsThem) {
    gui::Gui_Start_Headless("", "", true);
    gui::WindowOpen("dialogs test", 640, 480);
    lv::Reset_Scene();
    const std::filesystem::path dir = std::filesystem::path(LATTICEVIEW_SCRATCH) / ("kedit_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string saved = (dir / "saved.qsc").string();
    ASSERT_TRUE(lv::Read_Scene_File(std::string(LATTICEVIEW_DATA) + "/magnetic/bcc_af.qsc"));
    lv::Load_Viewer_Dialogs();
    lv::Fill_Scene_Dialogs("");
    const auto choose_and_put = [](int row, double x, double y, double z) {
        gui::WDialogSelect(110);
        gui::WDialogPutOption(1113, row);
        lv::Apply_Dialog_Change(110, 1113);
        gui::WDialogSelect(110);
        gui::WDialogPutReal(1117, x);
        gui::WDialogPutReal(1118, y);
        gui::WDialogPutReal(1119, z);
    };
    const auto moment_z = [](std::size_t q) {
        const auto& atoms = lv::The_Magnetic().atoms;
        return atoms.empty() ? 99.0 : lv::Component_Moment(atoms.front(), 0, q, {1, 0, 0})[2];
    };
    choose_and_put(1, 0, 0, 0);
    lv::Insert_Kvector_From_Dialog();
    EXPECT_NEAR(moment_z(0), 2.0, 1e-12);
    EXPECT_NEAR(moment_z(1), 2.0, 1e-12);
    lv::Write_Scene_File(saved, {1, 0, 0, 0});
    ASSERT_TRUE(lv::Read_Scene_File(saved));
    EXPECT_NEAR(moment_z(0), 2.0, 1e-12);
    EXPECT_NEAR(moment_z(1), 2.0, 1e-12);

    std::ofstream(saved) << "CELL 3 3 3 90 90 90\n{\nLATTICE I\nK 0 0 0\nK 1 0 0\nSYMM x,y,z\nMSYM u,v,w,0.0\n"
                            "MATOM Cr1 Cr 0 0 0\nSKP 2 1 0 0 2.0 0 0 0 0.0\n}\n";
    ASSERT_TRUE(lv::Read_Scene_File(saved));
    lv::Fill_Scene_Dialogs("");
    ASSERT_EQ(lv::The_Magnetic().atoms.front().components.size(), 1u);
    gui::WDialogSelect(110);
    gui::WDialogPutOption(1113, 1);
    lv::Apply_Dialog_Change(110, 1113);
    lv::Delete_Kvector_From_Dialog();
    ASSERT_EQ(lv::The_Magnetic().atoms.size(), 1u);
    EXPECT_TRUE(lv::The_Magnetic().atoms.front().components.empty());
    lv::Write_Scene_File(saved, {1, 0, 0, 0});
    ASSERT_TRUE(lv::Read_Scene_File(saved));
    EXPECT_TRUE(lv::The_Magnetic().atoms.empty() || lv::The_Magnetic().atoms.front().components.empty());
    std::filesystem::remove_all(dir);
    lv::Reset_Scene();
    gui::WindowClose();
    gui::Gui_End();
}

// The atom's display page: "User defined" enables the eight colour
// controls; the transparency slider at 50 gives alpha 0.5 with red, green
// and blue from the sliders' positions (100, 0, 0 -> 1, 0, 0); "From table"
// gives the element's colour back; "Show atom" unticked hides it. With the
// "-New atom-" row selected the changes touch no atom.
TEST(LatticeviewAtomDialogs, DisplayPageChangesTheSelectedAtom) {
    gui::Gui_Start_Headless("", "", true);
    gui::WindowOpen("dialogs test", 640, 480);
    lv::Reset_Scene();
    lv::Load_Viewer_Dialogs();
    lv::Add_Atom_Object("Fe1", "Fe", {0.1, 0.2, 0.3}, 0.5, 1.2, false);
    lv::Fill_Scene_Dialogs("");
    gui::WDialogSelect(107);
    ASSERT_EQ(gui::WDialogGetOption(1069), 1);
    const auto put_check = [](int field, bool on) {
        gui::WDialogSelect(114);
        gui::WDialogPutCheckBox(field, on);
        lv::Apply_Dialog_Change(107, field);
    };
    gui::WDialogSelect(114);
    gui::WDialogPutRadioButton(1108);
    lv::Apply_Dialog_Change(107, 1108);
    gui::WDialogSelect(114);
    EXPECT_EQ(gui::Dialog_Field_State(1105), gui::Field_State::Enabled);
    EXPECT_EQ(gui::Dialog_Field_State(1121), gui::Field_State::Enabled);
    gui::WDialogPutTrackBar(1124, 100);
    gui::WDialogPutTrackBar(1125, 0);
    gui::WDialogPutTrackBar(1126, 0);
    gui::WDialogPutTrackBar(1105, 50);
    lv::Apply_Dialog_Change(107, 1105);
    lv::Atom_Object a = lv::Get_Atom_Object(1);
    EXPECT_EQ(a.colour, (lv::Rgba{1.0, 0.0, 0.0, 0.5}));
    EXPECT_FALSE(a.table_colour);
    gui::WDialogSelect(114);
    gui::WDialogPutRadioButton(1107);
    lv::Apply_Dialog_Change(107, 1107);
    a = lv::Get_Atom_Object(1);
    EXPECT_EQ(a.colour, lv::Element_Default_Colour("Fe"));
    gui::WDialogSelect(114);
    EXPECT_EQ(gui::Dialog_Field_State(1105), gui::Field_State::Disabled);
    put_check(1101, false);
    EXPECT_TRUE(lv::Get_Atom_Object(1).hidden);
    // The last row: nothing changes.
    gui::WDialogSelect(107);
    gui::WDialogPutOption(1069, 2);
    put_check(1101, true);
    EXPECT_TRUE(lv::Get_Atom_Object(1).hidden);
    gui::WindowClose();
    gui::Gui_End();
}

#ifdef LATTICEVIEW_EXE

namespace fs = std::filesystem;

namespace {

using namespace kestrel::latticeview::test;

// One atom on a general position of F m -3 m (cctbx: site multiplicity 192;
// (0.1, 0.2, 0.3) lies on a 96-fold special position), the box one cell:
// every image of the atom under a larger group lies strictly inside it.
constexpr const char* Scene_Text =
    "SPACEG P 1\n"
    "CELL 5.64 5.64 5.64 90 90 90\n"
    "BOX 0 1 0 1 0 1\n"
    "ATOM Na1 Na 0.11 0.23 0.37\n";




class LatticeviewDialogs : public Viewer_Program_Test {
  protected:
    LatticeviewDialogs() : Viewer_Program_Test("dlg_", Scene_Text) {}
};


// The lines of calls named name on field of dialog in a list of lines.
std::vector<std::string> field_calls(const std::vector<std::string>& lines, const std::string& name, int dialog,
                                     int field) {
    std::vector<std::string> out;
    const std::string head = "{\"call\":\"" + name + "\",\"dialog\":" + std::to_string(dialog) +
                             ",\"field\":" + std::to_string(field) + ",";
    for (const auto& l : lines)
        if (l.rfind(head, 0) == 0) out.push_back(l);
    return out;
}

// The marker of a push button's message in a dialog.
std::string button_event(int id, int dialog) {
    return "\"kind\":\"button\",\"window\":" + std::to_string(dialog) + ",\"value1\":" + std::to_string(id) + ",";
}

// The number of list calls of each list ended in lines (an atom's list
// calls the unit sphere once per image drawn).
std::vector<std::size_t> list_call_counts(const std::vector<std::string>& lines) {
    std::vector<std::size_t> out;
    for (const auto& l : lines)
        if (l.rfind("{\"call\":\"Gl_End_List\"", 0) == 0) out.push_back(json_ints(l, "calls").size());
    return out;
}

// The value of "key":N in a record line (-1 when absent).
long json_long(const std::string& line, const std::string& key) {
    const std::size_t p = line.find("\"" + key + "\":");
    return p == std::string::npos ? -1 : std::stol(line.substr(p + key.size() + 3));
}

}  // namespace

// Cancel of a scene dialog takes it off the screen (it stays loaded: shown
// again it holds what the user typed) and makes the main dialog current;
// nothing of the scene changes.
TEST_F(LatticeviewDialogs, CancelHidesTheDialog) {
    ASSERT_EQ(run({"scene.qsc"}, {"menu 40013", "set 1008 \"F m -3 m\"", "button 2 102", "menu 40013"}), 0)
        << result.errors;
    const auto cancel = event(button_event(2, 102));
    ASSERT_FALSE(cancel.empty());
    EXPECT_NE(std::find(cancel.begin(), cancel.end(), R"({"call":"WDialogHide","dialog":102})"), cancel.end());
    EXPECT_NE(std::find(cancel.begin(), cancel.end(), R"({"call":"WDialogSelect","dialog":101})"), cancel.end());
    EXPECT_TRUE(field_calls(cancel, "WGridRows", 102, 1012).empty());
    // Shown again by the menu, after the hide.
    bool shown_again = false;
    for (const auto& l : event("\"value1\":40013,", 1))
        shown_again = shown_again || l.rfind(R"({"call":"WDialogShow","dialog":102,)", 0) == 0;
    EXPECT_TRUE(shown_again);
}

// Symmetry: F m -3 m typed into 1008 and confirmed gives the group's 192
// operators (the order of the general position of F m -3 m, 48 point
// operations times 4 centring translations), one grid row each labelled by
// its number in three columns; the atom on its general position then has
// 192 images in the cell (its list rebuilt with 192 spheres, against 1 in
// P 1) and its page shows multiplicity 192.
TEST_F(LatticeviewDialogs, SymmetryEnterBuildsTheGroupAndItsGrid) {
    ASSERT_EQ(run({"scene.qsc"}, {"menu 40013", "set 1008 \"F m -3 m\"", "button 1 102"}), 0) << result.errors;
    const auto enter = event(button_event(1, 102));
    ASSERT_FALSE(enter.empty());
    const auto rows = field_calls(enter, "WGridRows", 102, 1012);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(json_long(rows[0], "rows"), 192);
    const auto labels = field_calls(enter, "WGridLabelRow", 102, 1012);
    ASSERT_EQ(labels.size(), 192u);
    EXPECT_EQ(json_text(labels[0], "text"), "  1");
    EXPECT_EQ(json_text(labels[8], "text"), "  9");
    EXPECT_EQ(json_text(labels[9], "text"), " 10");
    EXPECT_EQ(json_text(labels[191], "text"), "192");
    const auto cells = field_calls(enter, "WGridPutCellString", 102, 1012);
    ASSERT_EQ(cells.size(), 192u);
    EXPECT_EQ(json_text(cells[0], "text").size(), 50u);
    // The info fields: the Hall symbol of F m -3 m is -F 4 2 3.
    const auto hall = field_calls(enter, "WDialogPutString", 102, 1057);
    ASSERT_EQ(hall.size(), 1u);
    EXPECT_EQ(json_text(hall[0], "text"), "-F 4 2 3        ");
    const auto system = field_calls(enter, "WDialogPutString", 102, 1059);
    ASSERT_EQ(system.size(), 1u);
    EXPECT_EQ(json_text(system[0], "text"), "Cubic       ");
    const auto multiplicity = field_calls(enter, "WDialogPutInteger", 109, 1085);
    ASSERT_FALSE(multiplicity.empty());
    EXPECT_EQ(json_long(multiplicity.back(), "value"), 192);
    // The atom's list is rebuilt with its 192 images (P 1 drew one).
    const auto before = list_call_counts(result.record);
    EXPECT_NE(std::find(before.begin(), before.end(), 1u), before.end());
    const auto after = list_call_counts(enter);
    EXPECT_NE(std::find(after.begin(), after.end(), 192u), after.end());
}

// The real program in generator mode: the inversion typed into the grid's
// one row (P 1's; the command shown again makes the dialog current after
// the mode change) generates P -1, two operators (1 and -1), so the grid
// gets two rows and the atom on its general position two images.
TEST_F(LatticeviewDialogs, SymmetryGeneratorModeInTheProgram) {
    ASSERT_EQ(run({"scene.qsc"}, {"menu 40013", "radio 1010", "change 1010 1010", "menu 40013", "cell 1012 1 1 \"-x,-y,-z\"", "button 1 102"}), 0)
        << result.errors;
    const auto enter = event(button_event(1, 102));
    ASSERT_FALSE(enter.empty());
    const auto rows = field_calls(enter, "WGridRows", 102, 1012);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(json_long(rows[0], "rows"), 2);
    const auto multiplicity = field_calls(enter, "WDialogPutInteger", 109, 1085);
    ASSERT_FALSE(multiplicity.empty());
    EXPECT_EQ(json_long(multiplicity.back(), "value"), 2);
}

// A blank symbol changes nothing; one the library cannot build leaves P 1
// (its one operator in one row).
TEST_F(LatticeviewDialogs, SymmetryBlankAndUnknownSymbols) {
    ASSERT_EQ(run({"scene.qsc"}, {"menu 40013", "set 1008 \"  \"", "button 1 102", "menu 40013",
                                  "set 1008 \"Q 9 z\"", "button 1 102"}),
              0)
        << result.errors;
    EXPECT_TRUE(field_calls(event(button_event(1, 102), 0), "WGridRows", 102, 1012).empty());
    const auto rows = field_calls(event(button_event(1, 102), 1), "WGridRows", 102, 1012);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(json_long(rows[0], "rows"), 1);
}

// Rock salt: Na on the origin, Cl at the body centre; Na-Cl contacts at a/2
// = 2.82 A.
constexpr const char* Nacl_Text =
    "SPACEG F m -3 m\n"
    "CELL 5.64 5.64 5.64 90 90 90\n"
    "BOX 0 1 0 1 0 1\n"
    "ATOM Na1 Na 0.0 0.0 0.0\n"
    "ATOM Cl1 Cl 0.5 0.5 0.5\n";

// The frames' list calls of an event (the last frame drawn in it).
std::vector<int> frame_calls(const std::vector<std::string>& lines) {
    std::vector<int> out;
    for (const auto& l : lines)
        if (l.rfind("{\"call\":\"Gl_End_Frame\"", 0) == 0) out = json_ints(l, "calls");
    return out;
}

// The lists shown in list field of dialog in lines (each put's items).
std::vector<std::vector<std::string>> list_puts(const std::vector<std::string>& lines, int dialog, int field) {
    std::vector<std::vector<std::string>> out;
    for (const auto& l : field_calls(lines, "WDialogPutMenu", dialog, field)) {
        std::vector<std::string> items;
        const std::size_t p = l.find("\"items\":[");
        std::size_t q = p + 9;
        while (l[q] == '"') {
            const std::size_t e = l.find('"', q + 1);
            items.push_back(l.substr(q + 1, e - q - 1));
            q = e + 1;
            if (l[q] == ',') ++q;
        }
        out.push_back(items);
    }
    return out;
}

// The master list (the list that calls other lists only) of the last
// Gl_End_List in lines whose calls are not unit primitives: its number of
// calls, -1 when no master list was rebuilt.
long master_size(const std::vector<std::string>& lines, long master) {
    long n = -1;
    for (const auto& l : lines)
        if (l.rfind("{\"call\":\"Gl_End_List\",\"list\":" + std::to_string(master) + ",", 0) == 0)
            n = static_cast<long>(json_ints(l, "calls").size());
    return n;
}

// Atoms: with the "-New atom-" row chosen, Insert adds K1 at (1/4, 1/4,
// 1/4), which in F m -3 m is site 8c with 8 images in the cell (its list
// calls the sphere 8 times) and the atom master list calls three atom
// lists; the list shows the new atom selected. Delete with Na1 chosen
// removes it (two atoms left); Delete with the last row chosen after the
// list emptied of K1 deletes nothing.
TEST_F(LatticeviewDialogs, AtomsInsertAndDelete) {
    std::ofstream(work / "nacl.qsc", std::ios::binary) << Nacl_Text;
    ASSERT_EQ(run({"nacl.qsc"}, {"menu 40015", "choose 1069 3", "menu 40015", "set 1080 K1", "set 1081 K",
                                 "set 1082 0.25", "set 1083 0.25", "set 1084 0.25", "button 1070 107",
                                 "menu 40015", "choose 1069 1", "button 1071 107", "menu 40015",
                                 "choose 1069 3", "button 1071 107"}),
              0)
        << result.errors;
    const auto start = list_puts(result.record, 107, 1069);
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(start.front(), (std::vector<std::string>{"Na Na1       ", "Cl Cl1       ", "-New atom-"}));
    const auto insert = event(button_event(1070, 107));
    EXPECT_EQ(list_puts(insert, 107, 1069).back(),
              (std::vector<std::string>{"Na Na1       ", "Cl Cl1       ", "K K1         ", "-New atom-"}));
    const auto ends = list_call_counts(insert);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], 8u);
    EXPECT_EQ(ends[1], 3u);
    const auto chosen = field_calls(insert, "WDialogPutMenu", 107, 1069);
    EXPECT_EQ(json_long(chosen.back(), "option"), 3);
    const auto del = event(button_event(1071, 107));
    EXPECT_EQ(list_puts(del, 107, 1069).back(),
              (std::vector<std::string>{"Cl Cl1       ", "K K1         ", "-New atom-"}));
    const auto none = event(button_event(1071, 107), 1);
    EXPECT_EQ(list_puts(none, 107, 1069).back(),
              (std::vector<std::string>{"Cl Cl1       ", "K K1         ", "-New atom-"}));
    EXPECT_TRUE(list_call_counts(none).empty());
}

// Bonds: a Na-Cl rule by symbols from 2.5 to 3.0 A inserted with the
// "-New bond-" row chosen joins the two names with two hyphens; Insert with
// that bond selected changes nothing; Delete removes it.
TEST_F(LatticeviewDialogs, BondsInsertOnlyOnTheNewRowAndDelete) {
    std::ofstream(work / "nacl.qsc", std::ios::binary) << Nacl_Text;
    ASSERT_EQ(run({"nacl.qsc"}, {"menu 40016", "choose 1139 1", "menu 40016", "set 1168 Na", "set 1169 Cl",
                                 "set 1149 2.5", "set 1150 3.0", "button 1142 112", "button 1142 112",
                                 "button 1140 112"}),
              0)
        << result.errors;
    const auto insert = event(button_event(1142, 112));
    ASSERT_FALSE(list_puts(insert, 112, 1139).empty());
    EXPECT_EQ(list_puts(insert, 112, 1139).back(), (std::vector<std::string>{"Na--Cl                ", "-New bond-"}));
    // The bond's own list: every Na has six Cl at a/2, drawn as cylinders
    // of two halves; the frame then calls the bond master list too.
    EXPECT_FALSE(list_call_counts(insert).empty());
    EXPECT_EQ(frame_calls(insert).size(), 4u);
    const auto again = event(button_event(1142, 112), 1);
    EXPECT_TRUE(list_puts(again, 112, 1139).empty());
    EXPECT_TRUE(list_call_counts(again).empty());
    const auto del = event(button_event(1140, 112));
    EXPECT_EQ(list_puts(del, 112, 1139).back(), (std::vector<std::string>{"-New bond-"}));
}

// Cell and box: a zero angle is refused (nothing rebuilt: no list ends in
// that event); a = 6 rebuilds the cell; a box twice as long along x draws
// the P 1 atom twice (x = 0.11 and 1.11).
TEST_F(LatticeviewDialogs, CellRefusesAZeroAngleAndBoxRedrawsTheAtoms) {
    ASSERT_EQ(run({"scene.qsc"}, {"menu 40021", "set 1035 0", "button 1 105", "menu 40021", "set 1035 90",
                                  "set 1029 6.0", "button 1 105", "menu 40025", "set 1017 2", "button 1 103"}),
              0)
        << result.errors;
    EXPECT_TRUE(list_call_counts(event(button_event(1, 105), 0)).empty());
    EXPECT_FALSE(list_call_counts(event(button_event(1, 105), 1)).empty());
    const auto box = list_call_counts(event(button_event(1, 103)));
    EXPECT_NE(std::find(box.begin(), box.end(), 2u), box.end());
    // The refused cell is said, not dropped without a word; the cell and the
    // box taken say nothing.
    const auto boxes = calls("WMessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(json_text(boxes[0], "text").find("The cell typed is no real cell"), std::string::npos);
}

// Box limits whose lower x lies above the upper one are not taken: the box
// on OK says so and the box shown stays (no list is rebuilt).
TEST_F(LatticeviewDialogs, RefusedBoxLimitsAreSaid) {
    ASSERT_EQ(run({"scene.qsc"}, {"menu 40025", "set 1015 3", "set 1017 2", "button 1 103"}), 0) << result.errors;
    const auto boxes = calls("WMessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(json_text(boxes[0], "text").find("The box limits typed are not taken"), std::string::npos);
    EXPECT_TRUE(list_call_counts(event(button_event(1, 103))).empty());
}

// The atom radius steps (the command shown again before each step makes
// the dialog current after the last change): with Na1 chosen, Up adds 0.1 and Page Up 0.5 to
// the radius the dialog shows (Page Down then takes 0.5 off again), and
// the saved scene carries the radius 0.6 above the one saved before the
// steps. The box limits step as the radius does (Xmax 1.00 -> 1.10), and the
// bond radius is given its own steps, 0.1 and 0.3.
TEST_F(LatticeviewDialogs, AtomRadiusAndBoxLimitsStep) {
    std::ofstream(work / "nacl.qsc", std::ios::binary) << Nacl_Text;
    // The RADIUS of the first ATOM line of a saved scene.
    const auto saved_radius = [this] {
        std::ifstream in(work / "nacl.qsc");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("ATOM", 0) == 0 && line.find(" RADIUS ") != std::string::npos)
                return std::stod(line.substr(line.find(" RADIUS ") + 8));
        return -1.0;
    };
    ASSERT_EQ(run({"nacl.qsc"}, {"menu 40004"}), 0) << result.errors;
    const double before = saved_radius();
    ASSERT_GT(before, 0.0);
    ASSERT_EQ(run({"nacl.qsc"}, {"menu 40015", "choose 1069 1", "menu 40015", "tab 1072 114", "menu 40015", "step 1103 up", "menu 40015",
                                 "step 1103 pageup", "menu 40015", "step 1103 pagedown", "menu 40015",
                                 "step 1103 pageup", "menu 40016", "menu 40025", "step 1017 up", "button 1 103",
                                 "menu 40004"}),
              0)
        << result.errors;
    EXPECT_NEAR(saved_radius(), before + 0.6, 1e-9);
    const auto steps = [this](int dialog, int field) {
        std::vector<std::string> out;
        for (const auto& l : field_calls(result.record, "step", dialog, field)) out.push_back(json_text(l, "text"));
        return out;
    };
    char shown[4][16];
    for (int k = 0; k < 4; ++k)
        std::snprintf(shown[k], sizeof shown[k], "%.3f", before + std::array{0.1, 0.6, 0.1, 0.6}[k]);
    EXPECT_EQ(steps(107, 1103), (std::vector<std::string>{shown[0], shown[1], shown[2], shown[3]}));
    EXPECT_EQ(steps(103, 1017), (std::vector<std::string>{"1.10"}));  // in the two decimals it shows
    const auto number = [](const std::string& line, const std::string& key) {
        const std::size_t p = line.find("\"" + key + "\":");
        return p == std::string::npos ? -1.0 : std::stod(line.substr(p + key.size() + 3));
    };
    for (const auto& [dialog, field, large] : {std::tuple{114, 1103, 0.5}, {116, 1156, 0.3}, {103, 1015, 0.5},
                                               {103, 1025, 0.5}}) {
        const auto set = field_calls(result.record, "WDialogSpinnerStep", dialog, field);
        ASSERT_FALSE(set.empty()) << field;
        EXPECT_DOUBLE_EQ(number(set.back(), "small"), 0.1) << field;
        EXPECT_DOUBLE_EQ(number(set.back(), "large"), large) << field;
    }
    const std::string box = [this] {
        std::ifstream in(work / "nacl.qsc");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("BOX", 0) == 0) return line;
        return std::string();
    }();
    EXPECT_NE(box.find("1.1"), std::string::npos) << box;
}

#endif  // LATTICEVIEW_EXE

// Generator mode of the symmetry dialog: the group is the one generated by
// the grid's texts. The twofold axis along c (-x,-y,z) and the inversion
// (-x,-y,-z) generate 2/m: their product is the mirror x,y,-z, so the group
// holds exactly the four diagonal operators diag(1,1,1), diag(-1,-1,1),
// diag(-1,-1,-1), diag(1,1,-1), all without translation. The grid then
// shows the four operators and the dialog is back in symbol mode.
TEST(LatticeviewSymmetryDialogs, GeneratorModeBuildsTheGeneratedGroup) {
    gui::Gui_Start_Headless("", "", true);
    gui::WindowOpen("dialogs test", 640, 480);
    lv::Reset_Scene();
    lv::Load_Viewer_Dialogs();
    lv::Fill_Scene_Dialogs("");
    gui::WDialogSelect(102);
    gui::WDialogPutRadioButton(1010);
    lv::Apply_Dialog_Change(102, 1010);
    gui::WDialogSelect(102);
    gui::WGridRows(1012, 3);
    gui::WGridPutCellString(1012, 1, 1, "-x,-y,z");
    gui::WGridPutCellString(1012, 1, 2, "  ");  // a blank row is no generator
    gui::WGridPutCellString(1012, 1, 3, "-x,-y,-z");
    lv::Apply_Dialog_Enter(102);
    const lv::Scene& s = lv::The_Scene();
    ASSERT_TRUE(s.group.has_value());
    ASSERT_EQ(s.group->Operators.size(), 4u);
    std::vector<std::array<int, 3>> diagonals;
    for (const auto& op : s.group->Operators) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (i != j) EXPECT_EQ(op.Rotation_Part(i, j), 0);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(op.Translation_Part[static_cast<std::size_t>(i)], 0.0f);
        diagonals.push_back({op.Rotation_Part(0, 0), op.Rotation_Part(1, 1), op.Rotation_Part(2, 2)});
    }
    std::sort(diagonals.begin(), diagonals.end());
    const std::vector<std::array<int, 3>> expected{{-1, -1, -1}, {-1, -1, 1}, {1, 1, -1}, {1, 1, 1}};
    EXPECT_EQ(diagonals, expected);
    gui::WDialogSelect(102);
    EXPECT_EQ(gui::Grid_Row_Count(1012), 4);
    EXPECT_EQ(gui::WDialogGetRadioButton(1009), 1);

    // A grid of blank rows in generator mode changes nothing.
    gui::WDialogSelect(102);
    gui::WDialogPutRadioButton(1010);
    gui::WGridRows(1012, 1);
    gui::WGridPutCellString(1012, 1, 1, "");
    lv::Apply_Dialog_Enter(102);
    EXPECT_EQ(lv::The_Scene().group->Operators.size(), 4u);
    gui::WindowClose();
    gui::Gui_End();
}

// The axes dialog: Enter moves the axes and rebuilds their list with the
// new length. In a cubic cell the a arrow's direction N (L, 0, 0) has
// length L, so the arrow's scale along its axis is L: 2 at first, 3.5
// after the Enter. A length that is not positive changes nothing and the
// dialog shows the axes again.
TEST(LatticeviewAxesDialog, EnterAppliesPositionAndLength) {
    gui::Gui_Start_Headless("", "", true);
    gui::WindowOpen("dialogs test", 640, 480);
    const int gl = gui::Gl_Open(gui::Root_Window);
    ASSERT_GT(gl, 0) << gui::Gl_Error();
    lv::Reset_Scene();
    lv::Init_GL_State();
    ASSERT_TRUE(lv::Set_View_Cell({10, 10, 10}, {90, 90, 90}));
    lv::Load_Viewer_Dialogs();
    lv::Fill_Scene_Dialogs("");
    const int list = lv::The_Scene().view_axes->axes_list;
    const auto first_scale = [&] {
        for (const auto& c : gui::Gl_List_Commands(list))
            if (const auto* sc = std::get_if<gui::gl_cmd::Scale>(&c)) return sc->x;
        return -1.0;
    };
    EXPECT_DOUBLE_EQ(first_scale(), 2.0);
    gui::WDialogSelect(106);
    EXPECT_DOUBLE_EQ(gui::WDialogGetReal(1045), 2.0);
    EXPECT_DOUBLE_EQ(gui::WDialogGetReal(1041), -0.3);
    gui::WDialogPutReal(1041, 0.5);
    gui::WDialogPutReal(1043, -1.0);
    gui::WDialogPutReal(1062, 0.25);
    gui::WDialogPutReal(1045, 3.5);
    lv::Apply_Dialog_Enter(106);
    const lv::View_Axes& axes = *lv::The_Scene().view_axes;
    EXPECT_DOUBLE_EQ(axes.length, 3.5);
    EXPECT_DOUBLE_EQ(axes.position[0], 0.5);
    EXPECT_DOUBLE_EQ(axes.position[1], -1.0);
    EXPECT_DOUBLE_EQ(axes.position[2], 0.25);
    EXPECT_DOUBLE_EQ(first_scale(), 3.5);

    gui::WDialogSelect(106);
    gui::WDialogPutReal(1045, 0.0);
    gui::WDialogPutReal(1041, 7.0);
    lv::Apply_Dialog_Enter(106);
    EXPECT_DOUBLE_EQ(axes.length, 3.5);
    EXPECT_DOUBLE_EQ(axes.position[0], 0.5);
    EXPECT_DOUBLE_EQ(first_scale(), 3.5);
    gui::WDialogSelect(106);
    EXPECT_DOUBLE_EQ(gui::WDialogGetReal(1045), 3.5);
    gui::Gl_Close(gl);
    gui::WindowClose();
    gui::Gui_End();
}

// The magnetic operators dialog: the SYMM and MSYM lists hold the first
// description's operators row by row (the SYMM list ending with
// "-New operator-", selected). Inserting -x,-y,-z with the magnetic part
// -u,-v,-w gives the magnetic atom at (0.1, 0.2, 0.3) its second position
// (0.9, 0.8, 0.7); that image lies at -s + (1, 1, 1), so with k = (1/2, 0,
// 0) its coefficient is R C exp(-2 pi i k.(1,1,1)) = (-1)(1, 0, 0)(-1) =
// (1, 0, 0). Replacing the magnetic part by u,v,w gives (-1, 0, 0);
// texts that are no operators, or the wrong number of sets, change
// nothing; Delete removes the operator and its image.
TEST(LatticeviewMagneticDialogs, OperatorListsInsertReplaceAndDelete) {
    gui::Gui_Start_Headless("", "", true);
    gui::WindowOpen("dialogs test", 640, 480);
    const int gl = gui::Gl_Open(gui::Root_Window);
    ASSERT_GT(gl, 0) << gui::Gl_Error();
    lv::Reset_Scene();
    lv::Init_GL_State();
    lv::Delete_All_Magnetic_Atoms();
    lv::Free_Magnetic_Description();
    lv::Magnetic_Description d;
    d.lattice = "P";
    d.kvectors = {{0.5, 0, 0}};
    d.symm_texts = {"x,y,z"};
    d.msym_texts = {{"u,v,w,0.0"}};
    lv::Store_Magnetic_Description(d);
    lv::Magnetic_Atom_Input atom;
    atom.label = "Fe1";
    atom.symbol = "FE";
    atom.xyz = {0.1, 0.2, 0.3};
    atom.components.push_back(lv::Moment_Input{1, 1, {1.0, 0.0, 0.0}, 0.0, {1, 0, 0, 1}});
    ASSERT_TRUE(lv::Add_Magnetic_Atom(atom));
    lv::Load_Viewer_Dialogs();
    lv::Fill_Scene_Dialogs("");
    gui::WDialogSelect(111);
    EXPECT_EQ(gui::Dialog_Menu_Items(1127), (std::vector<std::string>{"x,y,z", "-New operator-"}));
    EXPECT_EQ(gui::Dialog_Menu_Items(1134), (std::vector<std::string>{"u,v,w,0.0"}));
    EXPECT_EQ(gui::WDialogGetOption(1127), 2);

    const auto enter = [](const std::string& symm, const std::string& msym) {
        gui::WDialogSelect(111);
        gui::WDialogPutString(1130, symm);
        gui::WDialogPutString(1136, msym);
    };
    const auto& desc = [] { return lv::The_Magnetic().descriptions.front(); };
    const auto& first = [] { return lv::The_Magnetic().atoms.front(); };
    enter("q,r", "u,v,w");  // no operator
    EXPECT_TRUE(lv::Run_List_Button(1131));
    enter("-x,-y,-z", "u,v,w; u,v,w");  // two sets where the others have one
    lv::Run_List_Button(1131);
    EXPECT_EQ(desc().symm_texts.size(), 1u);
    enter("-x,-y,-z", "-u,-v,-w");
    lv::Run_List_Button(1131);
    ASSERT_EQ(desc().symm_texts.size(), 2u);
    EXPECT_EQ(desc().msym_texts[1], (std::vector<std::string>{"-u,-v,-w"}));
    ASSERT_EQ(lv::The_Magnetic().atoms.size(), 1u);
    ASSERT_EQ(first().positions.size(), 2u);
    EXPECT_NEAR(first().positions[1][0], 0.9, 1e-12);
    EXPECT_NEAR(first().positions[1][1], 0.8, 1e-12);
    EXPECT_NEAR(first().positions[1][2], 0.7, 1e-12);
    ASSERT_EQ(first().components.size(), 1u);
    EXPECT_NEAR(first().components[0].position_coefficients[1][0].real(), 1.0, 1e-9);
    EXPECT_NEAR(std::abs(first().components[0].position_coefficients[1][0].imag()), 0.0, 1e-9);
    gui::WDialogSelect(111);
    EXPECT_EQ(gui::Dialog_Menu_Items(1127), (std::vector<std::string>{"x,y,z", "-x,-y,-z", "-New operator-"}));
    EXPECT_EQ(gui::Dialog_Menu_Items(1134), (std::vector<std::string>{"u,v,w,0.0", "-u,-v,-w"}));

    // Row 2 of the MSYM list chosen: both lists and entries show operator 2.
    gui::WDialogSelect(111);
    gui::WDialogPutOption(1134, 2);
    lv::Apply_Dialog_Change(111, 1134);
    gui::WDialogSelect(111);
    EXPECT_EQ(gui::WDialogGetOption(1127), 2);
    EXPECT_EQ(gui::WDialogGetString(1130).substr(0, 8), "-x,-y,-z");
    enter("-x,-y,-z", "u,v,w");
    lv::Run_List_Button(1137);
    EXPECT_EQ(desc().msym_texts[1], (std::vector<std::string>{"u,v,w"}));
    EXPECT_NEAR(first().components[0].position_coefficients[1][0].real(), -1.0, 1e-9);

    gui::WDialogSelect(111);
    gui::WDialogPutOption(1127, 2);
    lv::Run_List_Button(1132);
    EXPECT_EQ(desc().symm_texts.size(), 1u);
    EXPECT_EQ(desc().msym_texts.size(), 1u);
    EXPECT_EQ(first().positions.size(), 1u);
    lv::Run_List_Button(1132);  // the new row is selected again: nothing
    EXPECT_EQ(desc().symm_texts.size(), 1u);
    lv::Delete_All_Magnetic_Atoms();
    lv::Free_Magnetic_Description();
    gui::Gl_Close(gl);
    gui::WindowClose();
    gui::Gui_End();
}
