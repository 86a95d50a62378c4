// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's main program: start-up (argument, settings, window, tools
// menu, the job named on the command line), the message loop that
// dispatches the main dialog's buttons and the menu commands, the watch on
// the control file, and the end (settings written, the user asked about
// edits not saved).
#include "shell/ctlcraft_main.hpp"

#include "dialogs/dialog_entries.hpp"

#include <ctime>
#include <cstdio>
#include <string>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/editor_read.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "parameters/standard_atoms_dialog.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

namespace {

using gui::Menu_Item;

// The numbers here and in the tables below are the only link between what register_resources
// declares, what the message loop receives and what the state setters address, so a changed number
// has to change in every place that uses it.
constexpr int Main_Menu = 30001, Main_Dialog = 181, Picture_Field = 1287, Credit_Field = 1389;
// The about box: the version text and the release month and year.
constexpr int About_Dialog = 102, About_Version_Field = 1351, About_Release_Field = 1312;
constexpr const char* Ctlcraft_Version = "Ctlcraft version 1.0";
constexpr const char* Ctlcraft_Release = "December 2026";

// True from the moment open_main_window has shown the main dialog until Ctlcraft_Main has closed
// the window. Each window routine below tests it first and returns, so job code can call them when
// no window exists.
bool& window_up() {
    static bool up = false;
    return up;
}

// The viewer items of the Editor menu, by extension.
struct Viewer {
    const char* extension;
    int item;
};
// Used in both directions: menu_command finds the extension for a chosen item, and
// Set_Editor_Menu_States finds the item to enable for an extension. Extensions are lower case and
// without the dot, which the file pattern adds itself. The "Unsaved Input File" item has its own
// case in menu_command and so no entry here.
constexpr Viewer Viewers[] = {{"pcr", 40023}, {"dat", 40029}, {"irf", 40010}, {"shp", 40011},
                              {"cor", 40019}, {"mic", 40030}, {"out", 40025}, {"sym", 40032},
                              {"bac", 40026}, {"sum", 40024}, {"sub", 40027}, {"hkl", 40028},
                              {"int", 40031}, {"atm", 40033}, {"dis", 40034}, {"inp", 40035}};

// The buttons of the main dialog and the dialogs they open.
struct Main_Button {
    int id;
    const char* label;
    const char* description;
};
// The order matters: register_resources pairs entry k with the k-th description label.
// Set_Main_Buttons_State runs over this table too, so the Help button, which is added separately,
// keeps its state when the others are disabled.
constexpr Main_Button Buttons[] = {
    {1002, "General", "Title, job type, refinement and output flags"},
    {1004, "Patterns", "Data files, instrument, background and excluded regions"},
    {1005, "Phases", "Phase names, contributions and symmetry"},
    {1030, "Refinement", "Atoms and profile parameters with their refinement codes"},
    {1457, "Constraints", "Parameters tied together"},
    {1006, "Box/Restraints", "Limits, linear and soft restraints"},
    {1008, "Output", "Output files and listings"},
};

void register_resources() {
    // Registration happens once per program run, even if the main window is opened again.
    static bool done = false;
    if (done) return;
    done = true;
    // A command with the status-bar line shown while it is highlighted.
    const auto hint = [](int id, const char* text, const char* status) {
        return Menu_Item{.id = id, .text = text, .status = status};
    };
    // Each command number here is answered by a case in menu_command, by the Viewers table or by
    // Run_User_Tools. "User Defined" starts with the single entry "Empty"; Build_User_Tools_Menu
    // is called once the window is open.
    gui::Register_Menu(
        {Main_Menu,
         {{40001, "&File",
           {hint(40006, "&New", "New Data"), hint(40007, "&Open ...", "Open Data File"), {40041, "&Close"},
            hint(40008, "&Save", "Save Data"), hint(40009, "Save &As...", "Save Data as..."),
            hint(40036, "&Reload", "Reload Data"), Menu_Item::Separator(), hint(40022, "&Print", "Print file"),
            Menu_Item::Separator(), {40012, "E&xit"}}},
          {40002, "&Editor",
           {hint(40023, "Input Control File (.PCR)", "View PCR file"), {40029, "Input Data File (.DAT)"},
            {40010, "Instrument Resolution File (.IRF)"}, {40011, "Numerical Profile File (.SHP)"},
            {40019, "Intensity Correction File (.COR)"}, {40030, "Microstructural File (.MIC)"},
            {40037, "Unsaved Input File"}, Menu_Item::Separator(),
            hint(40025, "General Output File (.OUT)", "View Output file"),
            {40024, "Summary Information File (.SUM)"}, {40026, "Background File (.BAC)"},
            {40027, "Profile Output File (.SUB)"}, {40028, "Reflections Output File (.HKL)"},
            {40031, "Integrated Intensities File (.INT)"}, {40032, "Symmetry Output File (.SYM)"},
            {40033, "Atom List File (.ATM)"}, {40034, "Distances/Angles/BVS File (.DIS)"},
            {40035, "Revavuz Input File (.INP)"}}},
          {40003, "&Tools",
           {hint(40038, "Symcon", "Run Symcon program"), hint(40039, "Symmodes", "Run Symmodes profram"),
            hint(40013, "Kestrel", "Run Kestrel program"), hint(40040, "Moment", "Run Moment program"),
            {40042, "User Defined", {{40043, "Empty"}}},
            {40014, "Conversions",
             {hint(40015, "CIF -> PCR", "Load CIF file"), hint(40017, "INS -> PCR", "Load SHELX file")}}}},
          {40004, "Te&mplates", {{40018, "Simple Calculations ..."}, {40045, "Instrumental Resolution File"}}},
          {40016, "&Help", {hint(40020, "Manual", "Help"), {40021, "About..."}}},
          hint(40005, "E&xit", "Exit of the Ctlcraft program")}});
    gui::Dialog_Resource d{Main_Dialog, "Ctlcraft", {}};
    d.fields.push_back({Picture_Field, gui::Field_Kind::Picture, ""});
    d.fields.push_back({1015, gui::Field_Kind::Group_Box, "Information"});
    // One label number for each entry of Buttons, by position: k = 0 puts the General text in 1010
    // and k = 6 puts the Output text in 1056. A new button needs a number here as well, since the
    // loop runs to the size of Buttons and would read past the end of this array.
    static constexpr int descriptions[] = {1010, 1011, 1012, 1013, 1021, 1014, 1056};
    for (std::size_t k = 0; k < std::size(Buttons); ++k)
        d.fields.push_back({descriptions[k], gui::Field_Kind::Label, Buttons[k].description});
    d.fields.push_back({Credit_Field, gui::Field_Kind::Label, ""});
    for (const Main_Button& b : Buttons) d.fields.push_back({b.id, gui::Field_Kind::Push_Button, b.label});
    d.fields.push_back({9, gui::Field_Kind::Push_Button, "Help"});
    gui::Register_Dialog(d);
    // The version and release labels are registered empty; show_about fills them after each load
    // of the box.
    gui::Register_Dialog({About_Dialog,
                          "About...",
                          {{1350, gui::Field_Kind::Label, "Ctlcraft: the control-file editor of the Kestrel suite"},
                           {About_Version_Field, gui::Field_Kind::Label, ""},
                           {About_Release_Field, gui::Field_Kind::Label, ""},
                           {1352, gui::Field_Kind::Label, "The Kestrel developers"},
                           {1, gui::Field_Kind::Push_Button, "OK"}}});
    Register_Refphaatm1_Dialog();
}

void under_construction() {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Information, 1, "Sorry! This option is under construction!",
                     "Ctlcraft");
}

// The field calls of the gui layer name no dialog and act on the current one, so this is called
// after anything that may have made another dialog current.
void select_main_dialog() {
    if (window_up()) gui::WDialogSelect(Main_Dialog);
}

// The order is fixed: the menu and dialog must be registered before WindowOpen and WDialogLoad
// name them, and the flag must be set before the last two calls, which would otherwise return
// without drawing.
void open_main_window() {
    register_resources();
    gui::WindowOpen({.title = "Ctlcraft - the Kestrel control-file editor", .width = 920, .height = 560,
                     .menu = Main_Menu});
    // The five parts are those Show_Job_Summary fills: code, pattern count, phase count, date and
    // time. The first is by far the widest because the code includes its directory.
    gui::WindowStatusBarParts(5, {6400, 900, 900, 900, 900}, {1, 1, 1, 1, 1});
    gui::WDialogLoad(Main_Dialog);
    gui::WDialogPutString(Credit_Field, "Ctlcraft: the control-file editor of the Kestrel suite");
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modeless);
    window_up() = true;
    Show_Job_Summary();
    Draw_Main_Picture();
}

// The job's check after a template or an import: menus and buttons when
// the job has a pattern and a phase.
void check_new_job() {
    select_main_dialog();
    const Editor& ed = editor();
    // A job with one pattern and no phase stops here, and the menus and buttons stay as they were.
    // The job_open test comes first, so the counts are read only from an open job.
    if (!ed.job_open || ed.job->state.kept.header.NPATT < 1 || ed.job->state.r.run.Nph < 1) return;
    Set_File_Menu_States(true);
    Set_Main_Buttons_State(true);
    Show_Job_Summary();
}

// The about box, shown until its OK button (the kit's modal dialog closes
// on its only push button, or on the user's close).
void show_about() {
    gui::WDialogLoad(About_Dialog);
    gui::WDialogPutString(About_Version_Field, Ctlcraft_Version);
    gui::WDialogPutString(About_Release_Field, Ctlcraft_Release);
    // The modal show returns only when the box is closed, so the unload directly after it is in
    // time. The main dialog is selected again at the end of menu_command.
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 1, gui::Dialog_Mode::Modal);
    gui::WDialogUnload();
}

// Directory and page are joined as they stand, so the setting has to end with a separator:
// "/help/" and "index.htm" give "/help/index.htm".
void help_page(std::string_view page) { gui::WHelpFile(editor().settings.help_directory + std::string(page)); }

// The menu commands; false for the commands that end the program.
bool menu_command(int id) {
    switch (id) {
        case 40006: New_Job(); break;
        case 40007: Open_Pcr_Dialog(); break;
        case 40041: Close_Job(); break;
        case 40008: Save_Pcr(); break;
        case 40009: Save_Pcr_As(); break;
        case 40036: Reload_Pcr_File(); break;
        case 40022: Print_Files(); break;
        case 40012:
        case 40005: return false;
        case 40037: Edit_Unsaved_Pcr(); break;
        case 40038:
        case 40040: under_construction(); break;
        case 40039: Start_Program({"gsymmodes"}, false); break;
        case 40102: Start_Program({"mapforge"}, false); break;
        case 40013:
            Run_Refinement_From_Editor();
            // A run can leave new output files beside the control file, so the viewer items are
            // matched against the disk again.
            Set_Editor_Menu_States();
            break;
        case 40015:
            // The check runs even when the selector was cancelled; it then only refreshes the
            // states for the job that is already there.
            if (Select_Cif_Input()) Dialog_Simple_Template("cif");
            check_new_job();
            break;
        case 40017:
            if (Select_Shelx_Input()) Dialog_Simple_Template("shelx");
            check_new_job();
            break;
        case 40018:
            Dialog_Simple_Template("");
            check_new_job();
            break;
        case 40045: Dialog_Irf_Template(); break;
        case 40020: help_page("index.htm"); break;
        case 40021: show_about(); break;
        default:
            // Numbers that match no viewer, such as those of the user tools, do nothing here; the
            // message loop passes the same number on to Run_User_Tools.
            for (const Viewer& v : Viewers)
                if (v.item == id) View_File_In_Editor(v.extension);
            break;
    }
    select_main_dialog();
    return true;
}

void button_pressed(int id) {
    if (id == 9) {
        help_page("dialog_main.htm");
        return;
    }
    if (id == 1030) {
        Dialog_Refinement();
    } else if (id == 1457) {
        Dialog_Constraints();
    } else if (id == 1006) {
        Dialog_Restraints();
    } else if (id == 1008) {
        Dialog_Output_Options();
    } else if (id == 1002) {
        Dialog_General_Info();
    } else if (id == 1004) {
        Dialog_Patterns();
        // Patterns and Phases are the dialogs that can change the two counts in the status bar, so
        // only these two branches refresh it.
        Show_Job_Summary();
    } else if (id == 1005) {
        Dialog_Phases();
        Show_Job_Summary();
    }
    select_main_dialog();
}

}  // namespace

void Show_Job_Summary() {
    if (!window_up()) return;
    const Editor& ed = editor();
    const std::string code = Job_Code();
    gui::WindowOutStatusBar(1, code.empty() ? std::string(" ") : code);
    char text[40];
    // The job pointer is never null, but its counts are shown only while a job is open; otherwise
    // both parts read 0.
    const int npatt = ed.job_open ? ed.job->state.kept.header.NPATT : 0;
    const int nph = ed.job_open ? ed.job->state.r.run.Nph : 0;
    std::snprintf(text, sizeof text, "Profiles: %2d", npatt);
    gui::WindowOutStatusBar(2, text);
    std::snprintf(text, sizeof text, "Phases: %2d", nph);
    gui::WindowOutStatusBar(3, text);
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // tm_mon counts from 0 and tm_year from 1900, so 5 March 2026 is held as 5, 2 and 126 and
    // shown as " 5/ 3/2026", padded with blanks. Date and time are those of the last refresh, as
    // no timer drives this routine.
    std::snprintf(text, sizeof text, "%2d/%2d/%4d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    gui::WindowOutStatusBar(4, text);
    std::snprintf(text, sizeof text, "%2d:%2d:%2d", t.tm_hour, t.tm_min, t.tm_sec);
    gui::WindowOutStatusBar(5, text);
}

void Set_File_Menu_States(bool enable) {
    if (!window_up()) return;
    const auto state = enable ? gui::Item_State::Enabled : gui::Item_State::Disabled;
    // New and Open are left out because they need no job. The .PCR and .OUT viewer items (40023
    // and 40025) are also set by Set_Editor_Menu_States, so for these two the later call decides.
    for (int id : {40041, 40008, 40009, 40036, 40022, 40023, 40025, 40013})
        gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Enabled, state);
}

void Set_Main_Buttons_State(bool enable) {
    if (!window_up()) return;
    gui::WDialogSelect(Main_Dialog);
    for (const Main_Button& b : Buttons)
        gui::WDialogFieldState(b.id, enable ? gui::Field_State::Enabled : gui::Field_State::Disabled);
}

void Set_Editor_Menu_States() {
    if (!window_up()) return;
    const char sep = editor().settings.separator;
    const std::string code = Job_Code();
    // Splits the code after its last separator: "x/my.job" gives the directory "x/" and the base
    // "my.job". A code without a separator is all base, with an empty directory.
    const std::size_t s = code.find_last_of(sep);
    const std::string dir = s == std::string::npos ? std::string() : code.substr(0, s + 1);
    const std::string base = s == std::string::npos ? code : code.substr(s + 1);
    for (const Viewer& v : Viewers) {
        // The star stands between the base and the dot, so "x/job" is looked up as "job*.out" in
        // "x/" and a file "job1.out" also enables the item.
        const int count = gui::IOsDirInfo(dir, base + "*." + v.extension);
        gui::WMenuSetState(v.item, gui::Menu_State_Kind::Item_Enabled,
                           count > 0 ? gui::Item_State::Enabled : gui::Item_State::Disabled);
    }
}

void Draw_Main_Picture() {
    if (!window_up()) return;
    const std::string code = Job_Code();
    std::string picture;
    if (!code.empty()) {
        // A .png is preferred when both files exist.
        if (core::file_exists(code + ".png")) picture = code + ".png";
        else if (core::file_exists(code + ".bmp")) picture = code + ".bmp";
    }
    gui::WDialogSelect(Main_Dialog);
    // With no picture file the field keeps what it shows; going back to the starting picture is
    // left to Show_Default_Picture.
    if (picture.empty()) return;
    // A file that is no image the layer reads leaves the field as it was; the
    // box naming it is shown once for that file, not on every expose.
    static std::string refused;
    std::string why;
    if (gui::WDialogPutImageFile(Picture_Field, picture, &why)) {
        // A successful draw forgets the refused name, so if the same file fails again later the
        // box is shown again.
        refused.clear();
    } else if (picture != refused) {
        refused = picture;
        gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, why, "Error Message");
    }
}

void Show_Default_Picture() {
    if (!window_up()) return;
    gui::WDialogSelect(Main_Dialog);
    gui::WDialogPutImage(Picture_Field, 0);
}

// Settings are read before the window is opened because the tools menu and the viewer items depend
// on them. After start-up everything happens in the message loop, which is left only through
// Confirm_Discard_Edits.
int Ctlcraft_Main(std::span<const std::string> args) {
    gui::Gui_Start();
    // The engine keeps the data-file names of a job as its control file
    // gives them, for every job of the run (a new one included).
    engine::editor_read_state().Editor_Read = true;
    // The control file named on the command line, directory and all.
    const std::string code = args.empty() ? std::string() : Code_From_Argument(args[0]);
    Read_Ctlcraft_Settings();
    open_main_window();
    Build_User_Tools_Menu();
    Set_File_Menu_States(false);
    Set_Main_Buttons_State(false);
    Set_Editor_Menu_States();
    if (!code.empty()) {
        // The code is set first because Load_Pcr_Job reads the file of the current code. If the
        // load fails it is emptied again, so the editor does not go on naming a file it holds no
        // job from.
        Set_Job_Code(code);
        if (!Load_Pcr_Job()) Set_Job_Code("");
        Show_Job_Summary();
    }
    select_main_dialog();
    for (;;) {
        const gui::Message m = gui::Get_Message();
        bool go_on = true;
        switch (m.kind) {
            case gui::Message_Kind::Push_Button:
                // Only buttons of the main dialog are dispatched here, since another dialog may
                // use the same numbers for its own fields.
                if (m.window == Main_Dialog) button_pressed(m.value1);
                break;
            case gui::Message_Kind::Menu:
                go_on = menu_command(m.value1);
                // Called for every menu command that does not end the program; it starts a tool
                // only where the number matches one.
                if (go_on) Run_User_Tools(m.value1);
                break;
            case gui::Message_Kind::Expose:
            case gui::Message_Kind::Resize:
                Show_Job_Summary();
                Draw_Main_Picture();
                select_main_dialog();
                break;
            case gui::Message_Kind::Close_Request:
                // A close request from any window other than the root window or the main dialog is
                // ignored.
                if (m.window == gui::Root_Window || m.window == Main_Dialog) go_on = false;
                break;
            default: break;
        }
        // Leaving asks about edits not saved; Cancel keeps the editor open.
        if (!go_on && Confirm_Discard_Edits("leaving Ctlcraft")) break;
        // The control file is compared after each handled message, so a change made by another
        // program is noticed at the next event in the editor.
        Check_Pcr_Modified();
    }
    // Written while the window is still open, because a failure is reported in an error box. The
    // result is not used: the editor ends either way.
    Write_Ctlcraft_Settings();
    gui::WDialogUnload();
    gui::WindowClose();
    gui::Gui_End();
    window_up() = false;
    return 0;
}

}  // namespace kestrel::ctlcraft
