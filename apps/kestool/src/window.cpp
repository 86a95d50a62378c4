// SPDX-License-Identifier: GPL-3.0-or-later
// The tool bar's resources (menu 30001, tool bar 30101, dialogs), its main
// window with the status bar, the message loop, the About box and the
// program's order of start-up.
#include <ctime>
#include <string>

#include "kestool.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "status_bar.hpp"

namespace kestrel::kestool {

namespace {

using gui::Dialog_Field;
using gui::Field_Kind;
using gui::Menu_Item;
using gui::Tool_Bar_Button;

// Describes the menu, the tool bar and the dialogs as data, registers them with the GUI layer, and
// runs the window built on them. The parts are joined by numbers alone: the window names its menu
// and tool bar by resource number, and a chosen menu item comes back as its command number, which
// the loop passes to Toolbar_Command. kestool_Main fixes the order: settings and command line
// first, then resources, window and loop, and last the saving of the settings. State shared with
// the command code, such as the exit flag and the editor's window number, lives in
// kestool_state().
constexpr const char* Not_Defined = "---- Not Defined ----";

// A leaf of the menu tree: the empty list of children is what sets it apart from a popup.
Menu_Item item(int id, const char* text) { return Menu_Item{id, text, {}, false}; }
// Takes the children by value and moves them in, so a caller's named list is copied and remains
// usable.
Menu_Item popup(int id, const char* text, std::vector<Menu_Item> children) {
    return Menu_Item{id, text, std::move(children), false};
}

// Builds the tree from its inner lists outwards. The texts are free to change, but a command
// number must stay the one the command code acts on; Launch_Row, for instance, selects the program
// by it.
gui::Menu_Resource toolbar_menu() {
    std::vector<Menu_Item> file = {item(40043, "Select Working Directory..."),
                                   item(40055, "Remove current selected file from TB"), Menu_Item::Separator()};
    // The file types come from the shared table, so a row added there appears in this menu without
    // a change here.
    for (const auto& r : file_type_rows) file.push_back(item(r.command_id, r.menu_text));
    file.push_back(Menu_Item::Separator());
    file.push_back(item(40009, "&Exit"));

    // The three external items keep the order 40117, 40112, 40114, which stands for tool slots 0,
    // 1 and 2. Launch_Row and Set_External_Program_Menu rely on the same order. Their text here is
    // a placeholder until the settings are applied.
    std::vector<Menu_Item> programs = {
        item(40003, "Editor"),   item(40011, "Open a terminal"), item(40122, "Explorer/File Manager"),
        Menu_Item::Separator(),  item(40006, "Mergix"),          item(40007, "Symsift"),
        item(40008, "Bisectix"), item(40109, "Treor-90"),        item(40118, "Propseek"),
        item(40067, "LATBENCh"), item(40069, "Latbenchon"),      item(40120, "Coolsearch"),
        item(40115, "Open Orbiscope"), Menu_Item::Separator(),   item(40103, "Ctlcraft"),
        item(40104, "Kestrel"),  item(40053, "Stackfit"),        item(40108, "Tracewell"),
        item(40107, "Latticeview"), Menu_Item::Separator(),      item(40105, "Mapforge"),
        item(40101, "Linkmeter"), item(40110, "Symmodes"),       item(40113, "Symcon"),
        Menu_Item::Separator(),
        popup(40044, "External Programs",
              {item(40117, Not_Defined), item(40112, Not_Defined), item(40114, Not_Defined)}),
    };

    Menu_Item help_files = popup(40045, "Help Files",
                                 {item(40074, "Symmodes"), item(40046, "Linkmeter"), item(40047, "Mergix"),
                                  item(40083, "Symsift"), item(40086, "Bisectix06"), item(40092, "Ctlcraft"),
                                  item(40062, "Revavuz"), item(40090, "Latticeview")});
    Menu_Item pdf_files = popup(
        40076, "PDF Files",
        {item(40077, "Symmodes"), item(40080, "Linkmeter"), item(40075, "Mergix"), item(40084, "Symsift"),
         item(40087, "Bisectix06"), item(40093, "Ctlcraft"), item(40064, "Stackfit"), item(40089, "Revavuz"),
         item(40098, "Kestrel"), item(40049, "Kestrel Flipping Ratios"), item(40099, "Kestrel TOF"),
         item(40121, "Coolsearch"), item(40091, "Latticeview"), item(40095, "Tracewell")});
    Menu_Item text_files = popup(
        40078, "Text Files",
        {item(40079, "Symmodes"), item(40081, "Linkmeter"), item(40082, "Mergix"), item(40085, "Symsift"),
         item(40088, "Bisectix06"), item(40054, "Rad15"), item(40094, "Propseek"), item(40058, "Spotscope"),
         item(40015, "Tilegrow"), item(40073, "Treor90"), item(40096, "Tracewell")});
    Menu_Item manuals = popup(
        40012, "Manuals",
        {help_files, pdf_files, text_files, Menu_Item::Separator(),
         popup(40063, "News...", {item(40061, "Kestrel"), item(40097, "Tracewell"), item(40100, "LATBENCh")}),
         Menu_Item::Separator(), item(40050, "Ctlcraft Manual (HTML)"), item(40072, "LATBENCh (HTML)"),
         item(40106, "LATBENCh (HTML, Web)"), item(40060, "Local Kestrel News (HTML)"),
         item(40068, "Local Tracewell News (HTML)")});
    std::vector<Menu_Item> help = {manuals,           Menu_Item::Separator(), item(40016, "Kestrel News (Web)"),
                                   item(40013, "Check for Updates"), Menu_Item::Separator(), item(40014, "About")};

    // 30001 is the number that Open_Toolbar_Window asks for. The popups have numbers of their own
    // too, which is how 40044 can be greyed as a whole.
    return gui::Menu_Resource{30001,
                              {popup(40001, "&File", file), popup(40002, "Programs", programs),
                               item(40010, "Settings"), item(40071, "KR Dimensions"), item(40070, "Run a Script"),
                               popup(40004, "&Help", help)}};
}

// Searches the command table from the front. A number without a row gives an empty text rather
// than a null pointer, so a button can be added before its row exists.
const char* tool_tip(int id) {
    for (const Command_Row& r : command_rows)
        if (r.id == id) return r.tool_tip;
    return "";
}

// Flattens the groups into one list. The tool tips are looked up by command number, which keeps
// their wording in the command table.
gui::Tool_Bar_Resource toolbar_buttons() {
    // Short texts stand in for the button images.
    struct Button {
        int id;
        const char* label;
    };
    static const std::vector<std::vector<Button>> groups = {
        {{40005, "Search"}, {40003, "Editor"}},
        {{40006, "Mergix"}, {40007, "Symsift"}, {40102, "Bisectix"}, {40109, "Treor"}, {40118, "Propseek"}},
        {{40103, "Ctlcraft"},
         {40119, "Ctlcraft 2"},
         {40104, "Kestrel"},
         {40053, "Stackfit"},
         {40120, "Coolsearch"},
         {40108, "Tracewell"},
         {40111, "Tracewell-2006"},
         {40107, "Latticeview"}},
        {{40105, "Mapforge"}, {40101, "Linkmeter"}, {40110, "Symmodes"}, {40113, "Symcon"}},
        {{40116, "VESTA"}, {40117, "Ext 1"}, {40112, "Ext 2"}, {40114, "Ext 3"}},
        {{40013, "Web"}},
    };
    gui::Tool_Bar_Resource bar{30101, {}};
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // A separator goes before each group except the first, so the bar neither begins nor ends
        // with one: six groups give five separators.
        if (g > 0) bar.buttons.push_back(Tool_Bar_Button::Separator());
        for (const Button& b : groups[g]) bar.buttons.push_back(Tool_Bar_Button{b.id, b.label, tool_tip(b.id), false});
    }
    return bar;
}

Dialog_Field field(int id, Field_Kind kind, const char* label) { return Dialog_Field{id, kind, label, 0}; }
// A Browse button on the row of the field it fills.
Dialog_Field browse(int id, int field) { return Dialog_Field{id, Field_Kind::Push_Button, "Browse", 0, field}; }

// Field numbers are local to a dialog: 1023 is a label in dialog 102 and a text field in 108. In
// all four dialogs 1 is OK, and where there is a Cancel button it is 2. A Browse button names the
// field it fills, so renumbering a field means changing its button as well.
void register_dialogs() {
    gui::Register_Dialog({101,
                          "Setting the dimensions of Kestrel Arrays",
                          {field(1048, Field_Kind::Integer, "Maximum number of data points per pattern"),
                           field(1049, Field_Kind::Integer, "Maximum number of reflections"),
                           field(1050, Field_Kind::Integer, "Maximum number of free parameters"),
                           field(1051, Field_Kind::Integer, "Maximum number of reflections contributing to a point"),
                           field(1052, Field_Kind::Real, "Fractional size of the windows reserved for wkesref"),
                           field(1, Field_Kind::Push_Button, "OK"), field(2, Field_Kind::Push_Button, "Cancel")}});
    // The three labels are registered empty and get their text from Toolbar_About each time the
    // box is shown.
    gui::Register_Dialog({102,
                          "About...",
                          {field(1021, Field_Kind::Label, ""), field(1023, Field_Kind::Label, ""),
                           field(1022, Field_Kind::Label, ""), field(1, Field_Kind::Push_Button, "OK")}});
    gui::Register_Dialog({103,
                          "Running a Script File or a Program",
                          {field(1046, Field_Kind::String, "Name of the Program/Script:"),
                           browse(1047, 1046), field(1, Field_Kind::Push_Button, "OK"),
                           field(2, Field_Kind::Push_Button, "Cancel")}});
    // Each external program has a command field followed by its label field: 1005 with 1019, 1020
    // with 1023, and 1024 with 1027. The three pairs match the three tool slots of the settings.
    gui::Register_Dialog(
        {108,
         "Settings for Kestrel Suite Toolbar",
         {field(1002, Field_Kind::Group_Box, "General Programs"),
          field(1014, Field_Kind::String, "Editor:"), browse(1040, 1014),
          field(1015, Field_Kind::String, "Browser:"), browse(1041, 1015),
          field(1001, Field_Kind::String, "PDF Viewer:"), browse(1042, 1001),
          field(1003, Field_Kind::String, "PS Viewer:"), browse(1043, 1003),
          field(1053, Field_Kind::String, "VESTA"), browse(1054, 1053),
          field(1004, Field_Kind::Group_Box, "External Programs"),
          field(1005, Field_Kind::String, "Program 1:"), browse(1034, 1005),
          field(1019, Field_Kind::String, "Label Program:"),
          field(1020, Field_Kind::String, "Program 2:"), browse(1035, 1020),
          field(1023, Field_Kind::String, "Label Program:"),
          field(1024, Field_Kind::String, "Program 3:"), browse(1036, 1024),
          field(1027, Field_Kind::String, "Label Program:"),
          field(1045, Field_Kind::String, "Prefix for console programs"),
          field(1032, Field_Kind::Check_Box, "Toolbar always on TOP"),
          field(1006, Field_Kind::Group_Box,
                "Kestrel Suite Programs: control the automatic run of a program after running Kestrel"),
          field(1011, Field_Kind::Check_Box, "Run automatically Revavuz"),
          field(1012, Field_Kind::Check_Box, "Run automatically Tracewell-2006"),
          field(1028, Field_Kind::Check_Box, "Run automatically Tracewell"),
          field(1029, Field_Kind::Check_Box, "Run automatically Latticeview"),
          field(1031, Field_Kind::Check_Box, "Run automatically VESTA"),
          field(1030, Field_Kind::Check_Box, "Run Kestrel Console (kesref) intead of wkesref"),
          field(1033, Field_Kind::Push_Button, "Save settings"), field(1, Field_Kind::Push_Button, "OK"),
          field(2, Field_Kind::Push_Button, "Cancel")}});
}

// Day, month and year in local time. The C library counts months from 0 and years from 1900, so
// tm_mon 2 and tm_year 124 mean March 2024; hence the + 1 and + 1900.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return core::fmt_int(tm.tm_mday, 2, 2) + "/" + core::fmt_int(tm.tm_mon + 1, 2, 2) + "/" +
           core::fmt_int(tm.tm_year + 1900, 4, 4);
}

}  // namespace

void Show_Status(int part, std::string_view text) { gui::WindowOutStatusBar(part, core::trim_right(text)); }

// Must run before Open_Toolbar_Window, which refers to the menu and the tool bar only by their
// numbers.
void Register_Resources() {
    gui::Register_Menu(toolbar_menu());
    gui::Register_Tool_Bar(toolbar_buttons());
    register_dialogs();
}

// Copies the tools of the settings into the menu. The menu keeps no link to the settings, so after
// a change of the tools this has to run again. It needs the open window, whose menu it alters.
void Set_External_Program_Menu() {
    const auto& s = kestool_state().settings;
    static constexpr std::array<int, 3> items = {40117, 40112, 40114};
    // Walks all three slots, not just the used ones, so that a slot whose tool was removed is
    // greyed and gets its placeholder text back.
    for (int i = 0; i < 3; ++i) {
        const int id = items[static_cast<std::size_t>(i)];
        if (i < s.tool_count) {
            gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Enabled, gui::Item_State::Enabled);
            const std::string_view label = core::trim(s.tools[static_cast<std::size_t>(i)].label);
            // The menu shows at most 20 characters of the label; the stored label is not
            // shortened.
            gui::WMenuSetString(id, label.substr(0, std::min<std::size_t>(20, label.size())));
        } else {
            gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Enabled, gui::Item_State::Disabled);
            gui::WMenuSetString(id, Not_Defined);
        }
    }
    // With no tool defined the popup itself is greyed, not only its items.
    gui::WMenuSetState(40044, gui::Menu_State_Kind::Item_Enabled,
                       s.tool_count > 0 ? gui::Item_State::Enabled : gui::Item_State::Disabled);
    // The web pages: greyed while no address is set.
    for (const auto& [id, page] : {std::pair{40013, Download_Page}, std::pair{40016, News_Page},
                                   std::pair{40106, Calculator_Page}})
        gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Enabled,
                           core::is_blank(page) ? gui::Item_State::Disabled : gui::Item_State::Enabled);
}

// Expects the settings, the current file and the resources to be in place: the behaviour decides a
// window flag, and the status bar shows the code and type at once.
void Open_Toolbar_Window() {
    auto& st = kestool_state();
    gui::Window_Options options;
    options.title = "Kestrel Suite ToolBar";
    // Only the exact word "onTop", apart from trailing blanks, keeps the window in front; another
    // value leaves the plain flags.
    options.flags = 103 + (core::trim_right(st.settings.behaviour) == "onTop" ? gui::Window_Stay_On_Top : 0);
    options.x = 10;
    options.y = 10;
    options.width = 1024;
    options.height = 1;  // the least that holds the menu, tool bar and status bar
    options.menu = 30001;
    options.tool_bar = 30101;
    gui::WindowOpen(options);
    // Eight widths and eight styles, one for each part. The parts alternate between a label and
    // its value, so a value always has an even number.
    gui::WindowStatusBarParts(8, {1200, 4350, 650, 1400, 410, 560, 425, -1}, {0, 1, 0, 1, 0, 1, 0, 1});
    // The date is fixed when the window opens and is kept in the state; nothing in the message
    // loop below renews it at midnight.
    st.date_text = today();
    Show_Status(1, "Working Directory:");
    // The directory is shortened to at most 75 characters for display only; the state keeps the
    // full name.
    Show_Status(2, Shortened_Directory(st.file.working_directory));
    Show_Status(3, "Code File:");
    Show_Status(4, st.file.code);
    Show_Status(5, "Type:");
    Show_Status(6, st.file.type);
    Show_Status(7, "Date:");
    Show_Status(8, st.date_text);
}

void Toolbar_About() {
    // The calls that follow carry no dialog number and act on the dialog loaded here, so loading
    // comes first and unloading last.
    gui::WDialogLoad(102);
    gui::WDialogPutString(1021, "Toolbar Kestrel Suite Program (3.00)");
    gui::WDialogPutString(1023, "June-2015");
    gui::WDialogPutString(1022, "The Kestrel Suite developers; GPL-3.0-or-later");
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modal);
    gui::WDialogUnload();
}

// Returns only when the user leaves, either by a command that sets the exit flag or by confirming
// the close of the main window. The window must be open already, because the menus are filled
// before the first message is fetched.
void Toolbar_Loop() {
    auto& st = kestool_state();
    // Cleared before the first command, so a flag left from earlier cannot end the loop at once.
    st.exit_flag = false;
    Fill_File_Type_List();
    Set_External_Program_Menu();
    for (;;) {
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Menu) {
            Toolbar_Command(m.value1);
            // Tested straight after the command, so no further message is handled once a command
            // has asked to leave. This way out asks no question here.
            if (st.exit_flag) return;
        } else if (m.kind == gui::Message_Kind::Close_Request) {
            if (m.window == gui::Root_Window) {
                gui::WMessageBox(gui::Box_Buttons::Yes_No, gui::Box_Icon::Question, 1,
                                 "Do you really want to quit the Kestrel Suite toolbar ?", "Exit");
                // Button 1 is the confirmation; with another answer the loop goes on and the
                // window stays open.
                if (gui::Last_Box_Button() == 1) return;
            } else if (m.window == st.editor_window) {
                gui::WindowCloseChild(st.editor_window);
                // -1 marks that no editor window is open, so a later close request is not matched
                // against the old number.
                st.editor_window = -1;
            }
        }
    }
}

// Each step uses what the one before has set, so the order must be kept. Reading the settings
// supplies the separator and the current directory for the command line, and the window shows the
// results of both.
int kestool_Main(const std::vector<std::string>& args) {
    auto& st = kestool_state();
    // Starts from a fresh state, so a second call in the same process inherits nothing from the
    // first.
    st = Kestool_State{};
    Read_Toolbar_Settings();
    Take_Command_Line_File(args);
    Register_Resources();
    Open_Toolbar_Window();
    Toolbar_Loop();
    // Saved while the GUI layer is still up, because a failed write is reported through a message.
    // Such a failure does not change the return value, which is 0 in either case.
    Write_Toolbar_Settings("");
    gui::Gui_End();
    return 0;
}

}  // namespace kestrel::kestool
