// SPDX-License-Identifier: GPL-3.0-or-later
// The program shell: start-up, the root window with its menu, tool bar and
// status bar, the message loop with its command table, the help and about
// commands, the welcome text, the menu states kept across the plot window,
// and the exit sequence.
#include <ctime>
#include <string>

#include "binary_map.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "map_data.hpp"
#include "map_input.hpp"
#include "plot.hpp"
#include "resources.hpp"
#include "section_view.hpp"
#include "settings.hpp"
#include "shell.hpp"
#include "state.hpp"

namespace kestrel::mapforge {

namespace {

constexpr std::array<int, 5> Kept_Items = {40011, 40022, 40027, 40028, 40005};

void select_root() {
    gui::Select_Window(gui::Root_Window);
    const int canvas = gui::Window_Canvas(gui::Root_Window);
    if (canvas != 0) gui::IGrSelect(gui::Gr_Select_Pane, canvas);
}

bool unix_kind() { return The_Mapforge_State().OS_Kind == "UNIX"; }

void plot_and_welcome() {
    Plot_Map_Window();
    if (unix_kind()) Draw_Welcome_Text();
}

}  // namespace

std::string Status_Date_Text(int day, int month, int year) {
    return "Date: " + core::fmt_int(day, 2) + "-" + core::fmt_int(month, 2) + "-" + core::fmt_int(year, 4);
}

void Init_Mapforge_Defaults() {
    Mapforge_State& st = The_Mapforge_State();
    for (std::string* name : {&st.Work_Directory, &st.Job_Code, &st.Input_File, &st.Output_File,
                              &st.Binary_Map_File, &st.Ascii_Map_File})
        name->clear();
    Map_Input& in = The_Map_Input();
    in.Atom_File.clear();
    in.Reflection_File.clear();
    Section_View& v = The_Section_View();
    v.PostScript_File.clear();
    v.Metafile_File.clear();
    st.OS_Kind = gui::Os_System_Word() == "WIND" ? "WIND" : "UNIX";
    st.Dir_Separator = gui::Path_Separator();
    st.Error_Flag = false;
    st.Cancelled = false;
    st.Input_Modified = false;
    st.Settings_Changed = false;
    st.Calculated = false;
    st.Loaded_Kind = Loaded_Input;

    Map_Data& m = The_Map_Data();
    m.Title = core::fixed(Mapforge_Start_Title, 80);
    in.F000 = 0.0f;
    in.Scale = 1.0f;
    m.Grid_Size = {};
    m.Box_Limits = {};
    m.Box_Step = {};
    in.List_Mode = 0;
    in.List_Distances = {};
    in.Columns = {};
    in.Peak_Count = 0;
}

void Install_Map_Load_Hooks() {
    Map_Load_Hooks& h = The_Map_Load_Hooks();
    h.Run_Map_Calculation = [] { Run_Map_Calculation(); };
    h.Reset_Section_View = [] { Reset_Section_View(); };
    h.Map_Loaded = [] {
        Apply_Menu_Event(The_Mapforge_State().Loaded_Kind == Loaded_Input ? Menu_Event::Map_Loaded_Input
                                                                           : Menu_Event::Map_Loaded_Map);
    };
}

void Open_Mapforge_Window() {
    gui::Gui_Start();
    Register_Mapforge_Resources();
    Install_Map_Load_Hooks();
    gui::Window_Options o;
    o.title = "Mapforge Program";
    o.flags = 39;
    o.width = static_cast<int>(0.8 * gui::Display_Width());
    o.height = static_cast<int>(0.8 * gui::Display_Height());
    o.menu = Main_Menu;
    o.tool_bar = Main_Tool_Bar;
    gui::WindowOpen(o);
    select_root();
    gui::WindowStatusBarParts(3, {5000, 3000, -1});
    Apply_Menu_Event(Menu_Event::Start);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    gui::WindowOutStatusBar(3, Status_Date_Text(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900));

    // The levels' colours (palette 197 to 216 from set 1) and start styles,
    // then the settings file, which may change them and sets the suite
    // directory.
    Reset_Mapforge_Settings();
    Read_Mapforge_Settings("KESTREL");
    Reset_Section_View();
}

void Set_Map_Viewport() {
    gui::IGrArea(0.0, 0.0, 1.0, 1.0);
    gui::IGrUnits(0.0, 0.0, 1.0, 1.0);
    gui::IGrAreaClear();
}

void Draw_Welcome_Text() {
    select_root();
    Set_Map_Viewport();
    gui::WGrTextFont(gui::Gr_Font_Times, 3, 0.04, 0.1);
    gui::IGrColour("Blue");
    gui::Gr_Text(0.5, 0.6, std::string("Mapforge Program ") + Mapforge_Version, 'C');
    gui::WGrTextFont(gui::Gr_Font_Times, 2, 0.018, 0.05);
    gui::Gr_Text(0.5, 0.5, "A graphical tool for Revavuz Maps", 'C');
    gui::Gr_Text(0.5, 0.45, "(X-ray & Neutron Data)", 'C');
    gui::WGrTextFont(gui::Gr_Font_Courier, 0, 0.013333, 0.04);
    gui::IGrColour("Black");
}

void Show_Mapforge_About() {
    gui::WDialogLoad(About_Dialog);
    gui::WDialogPutString(1058, Mapforge_Version_Date);
    gui::WDialogPutString(1033, Mapforge_Version);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modal);
    gui::WDialogSelect(About_Dialog);
    if (gui::Current_Dialog() == About_Dialog) gui::WDialogUnload();
}

void Show_Mapforge_Help() {
    const Mapforge_State& st = The_Mapforge_State();
    const std::string suite(core::trim(st.Suite_Directory));
    if (suite.empty()) return;
    const std::string sep(1, st.Dir_Separator);
    if (st.OS_Kind == "WIND") {
        gui::WHelpFile(suite + sep + "Help" + sep + "mapsynth.chm");
        return;
    }
    const std::string path = suite + sep + "Html" + sep + "mapsynth.html";
    const std::string browser(core::trim(The_Mapforge_Settings().Browser));
    if (browser.empty()) {
        gui::WHelpFile(path);
        return;
    }
    // The browser of the settings shows the HTML help (started, not waited for).
    if (gui::IOsCommand({browser, path}, gui::Os_Hide) < 0)
        formats::Error_Message(gui::Os_Error().message);
}

void Save_Menu_States() {
    Mapforge_State& st = The_Mapforge_State();
    for (std::size_t i = 0; i < Kept_Items.size(); ++i)
        st.Saved_Menu_States[i] = gui::Menu_Item_Enabled(Kept_Items[i]) ? 1 : 0;
}

void Restore_Menu_States() {
    const Mapforge_State& st = The_Mapforge_State();
    for (std::size_t i = 0; i < Kept_Items.size(); ++i)
        gui::WMenuSetState(Kept_Items[i], gui::Menu_State_Kind::Item_Enabled,
                           st.Saved_Menu_States[i] != 0 ? gui::Item_State::Enabled : gui::Item_State::Disabled);
}

void Exit_Mapforge() {
    Mapforge_State& st = The_Mapforge_State();
    if (st.Input_Modified) {
        formats::Yes_No_Question_Box("Do you want to save the last modifications?");
        if (gui::Last_Box_Button() == 1) Write_Map_Input();
    }
    if (st.Settings_Changed) {
        formats::Yes_No_Question_Box("Do you want to save the present settings?");
        if (gui::Last_Box_Button() == 1) Write_Mapforge_Settings("MAPFORGE");
    }
    Read_Last_Directory("w");
    gui::WindowClose();
}

bool Mapforge_Command(int id) {
    Mapforge_State& st = The_Mapforge_State();
    switch (id) {
        case cmd::New: New_Map_Input(); break;
        case cmd::Open:
            Open_Map_File();
            if (!st.Error_Flag && st.Loaded_Kind > 0) plot_and_welcome();
            break;
        case cmd::Save: Write_Map_Input(); break;
        case cmd::Print: Print_Map_Files(); break;
        case cmd::Exit:
        case cmd::Quit: Exit_Mapforge(); return true;
        case cmd::Edit_Title: Edit_Map_Input_Page(-1); break;
        case cmd::Edit_Data_Files: Edit_Map_Input_Page(102); break;
        case cmd::Edit_Cell: Edit_Map_Input_Page(103); break;
        case cmd::Edit_Space_Group: Edit_Map_Input_Page(104); break;
        case cmd::Edit_Atoms: Edit_Map_Input_Page(118); break;
        case cmd::Edit_List: Edit_Map_Input_Page(105); break;
        case cmd::Edit_Procedure: Edit_Map_Input_Page(106); break;
        case cmd::Edit_Reflections: Edit_Map_Input_Page(115); break;
        case cmd::Edit_Peaks: Edit_Map_Input_Page(109); break;
        case cmd::Run:
            Run_Map_Calculation();
            if (st.Calculated) {
                Read_Map_Binary(false);
                if (!st.Error_Flag) plot_and_welcome();
            }
            break;
        case cmd::Output: View_Map_Output(); break;
        case cmd::Plot: plot_and_welcome(); break;
        case cmd::Help: Show_Mapforge_Help(); break;
        case cmd::About: Show_Mapforge_About(); break;
        default: break;  // 40006, 40011, 40018, 40021, 40023 and unknown ids
    }
    return false;
}

bool Mapforge_Message(const gui::Message& m) {
    Mapforge_State& st = The_Mapforge_State();
    switch (m.kind) {
        case gui::Message_Kind::Menu: return Mapforge_Command(m.value1);
        case gui::Message_Kind::Push_Button:
            if (m.value1 == 9) Show_Mapforge_Help();
            break;
        case gui::Message_Kind::Expose: Draw_Welcome_Text(); break;
        case gui::Message_Kind::Resize:
            select_root();
            Set_Map_Viewport();
            Draw_Welcome_Text();
            break;
        case gui::Message_Kind::Close_Request:
            if (m.window == gui::Root_Window) {
                Exit_Mapforge();
                return true;
            }
            if (m.window > 0) {
                const auto& info = formats::Windowed_Messages();
                if (info.Info_Window_Open && m.window == info.Info_Window_Handle) {
                    formats::Close_Info_Window();
                    break;
                }
                // The child that asked is closed (the listing viewer, or any
                // other), and the viewer is forgotten only when it was that one.
                gui::WindowCloseChild(m.window);
                if (m.window == st.View_Window) st.View_Window = -1;
            }
            break;
        default: break;
    }
    return false;
}

int Mapforge_Main(int argc, char** argv) {
    Init_Mapforge_Defaults();
    Open_Mapforge_Window();
    Mapforge_State& st = The_Mapforge_State();
    // The whole argument is taken: a long path is not cut.
    if (argc >= 2 && argv[1] != nullptr) st.Job_Code = argv[1];
    if (!core::is_blank(st.Job_Code)) {
        Load_Map_Input_By_Type();
        // A MAP text map is converted first, as Open does: the binary map
        // reader takes the binary map it becomes.
        if (!st.Error_Flag && st.Loaded_Kind == Loaded_Map_Text) Convert_Map_Text();
        // The input found, before the map program's run on it.
        std::string input;
        if (!st.Error_Flag && st.Loaded_Kind == Loaded_Input)
            input = std::string(core::trim_right(st.Work_Directory)) + st.Dir_Separator +
                    std::string(core::trim_right(st.Input_File));
        // The file named, before the map's header names its run's files.
        const std::string loaded = Loaded_File_Name();
        if (!st.Error_Flag) {
            const std::string named = st.Loaded_Kind == Loaded_Binary ? st.Binary_Map_File : std::string();
            Read_Map_Binary(true);
            // The header's name is that of the run that wrote the map; the
            // map is the file named here.
            if (!named.empty()) st.Binary_Map_File = named;
        }
        if (!st.Error_Flag) {
            // Back in the main window after the plot's Exit, the file loaded
            // shows in the status bar, as after File > Open.
            Show_Loaded_File(loaded);
            Plot_Map_Window();
        } else if (!input.empty()) {
            // The run of the input failed (the map program missing, or no
            // map from it): the input stays loaded as File > Open loads
            // it, so that the user can mend it and run it again.
            st.Error_Flag = false;
            Open_Named_File(input);
        }
        if (unix_kind()) Draw_Welcome_Text();
    } else {
        Read_Last_Directory("r");
        Draw_Welcome_Text();
    }
    for (;;) {
        if (Mapforge_Message(gui::Get_Message())) break;
    }
    gui::Gui_End();
    return 0;
}

}  // namespace kestrel::mapforge
