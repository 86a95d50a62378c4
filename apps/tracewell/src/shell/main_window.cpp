// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/main_window.hpp"

#include <cstdlib>
#include <string>

#include "detect/detect_dialogs.hpp"
#include "files/loaders.hpp"
#include "frames/frame_mode.hpp"
#include "files/numors.hpp"
#include "files/open_prf.hpp"
#include "files/raw_two_axis.hpp"
#include "files/recent.hpp"
#include "files/settings.hpp"
#include "files/startup.hpp"
#include "files/store.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/overlays.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/graph2d.hpp"
#include "plot/main_surface.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "peakfit/fit_commands.hpp"
#include "pointer/calc_edit.hpp"
#include "pointer/pointer_wiring.hpp"
#include "profile_ops/profile_ops_commands.hpp"
#include "shell/command_line.hpp"
#include "shell/dispatch.hpp"
#include "shell/model3d_window.hpp"
#include "shell/export_commands.hpp"
#include "shell/generic_window.hpp"
#include "shell/hklgen_window.hpp"
#include "shell/launch_commands.hpp"
#include "shell/list_dialogs.hpp"
#include "shell/play_dialog.hpp"
#include "shell/preferences_dialog.hpp"
#include "shell/quick_view.hpp"
#include "shell/resources.hpp"
#include "shell/series_commands.hpp"
#include "shell/view_commands.hpp"
#include "shell/wavelength_dialogs.hpp"
#include "shell/xspace.hpp"

namespace kestrel::tracewell {

namespace {

// The one table of handlers, built on the first call and alive until the process ends. Captureless
// lambdas, such as the command gate and the root window's handler in Tracewell_Main, reach it by
// calling this function, so they need no reference to a local.
Main_Window_Routines& routines() {
    static Main_Window_Routines r;
    return r;
}

// The commands whose routines exist. Every other command of the table stays
// disabled in the menu and the tool bars (Disable_Unwired_Commands).
void wire_commands(Command_Handlers& c) {
    c.Set(40016, [] {
        const std::string name =
            gui::WSelectFile("Input PRF File (*.prf)|*.prf;*.kvt|", gui::Select_Open | gui::Select_Change_Dir,
                             "Select PRF files to open");
        // A cancelled selector or an empty name opens nothing, but the plot is remade on both
        // paths.
        if (gui::Last_Selector_Ok() != 0 && !name.empty()) Open_Prf_File(name);
        Plot_ReMake();
    });
    c.Set(40019, [] {
        // The store is emptied before the mode changes and the title is drawn, the same order as
        // in step 13 of the start-up.
        Reset_Profiles();
        Enter_None_Mode();
        Draw_Title_Screen();
    });
    c.Set(40005, [] { Exit_Path(); });
    Wire_Quick_View_Commands(c);
    Wire_Preferences_Commands(c);
    Wire_Export_Commands(c);
    Wire_Detect_Commands(c);
    Wire_Calculation_Editing(c);
    Wire_Launch_Commands(c);
    Wire_Peak_Fit_Commands(c);
    Wire_Profile_Ops_Commands(c);
    c.Set(Graphics_2D_Command, [] { Tracewell_2D_Command(); });
    // Observed patterns, buffer files and the last five files.
    c.Set(40014, [] {
        Load_Data_Files("");
        Plot_ReMake();
    });
    c.Set(40015, [] {
        Load_Buffer_File("");
        Plot_ReMake();
    });
    c.Set(40009, [] { Save_Buffer_File(); });
    // The position in this array is the index into Recent_Files: 40038 opens entry 0, 40067 entry
    // 1 and 40070 entry 4. The ids have a gap after the first, so the index can't be had by
    // subtraction.
    constexpr int recent_items[5] = {40038, 40067, 40068, 40069, 40070};
    for (int k = 0; k < 5; ++k)
        c.Set(recent_items[k], [k] {
            // The entry is looked up when the command runs, not when it is wired, so the menu item
            // follows later changes of the list. The local copy keeps the name intact while the
            // file is being opened.
            const std::string name = Configuration().Recent_Files[static_cast<std::size_t>(k)];
            Open_File_By_Extension(name);
            Plot_ReMake();
        });
    // Numors of the institute's instruments and raw two-axis files.
    c.Set(40212, [] {
        Open_Numor_Files();
        Plot_ReMake();
    });
    c.Set(40211, [] {
        Load_Powder_Numors();
        Plot_ReMake();
    });
    c.Set(40210, [] { View_Numor_Header(); });
    c.Set(40157, [] {
        const std::string name = gui::WSelectFile("Input RawData File (*.h9z,*.m4w,*.h9zo)|*.h9z;*.m4w|",
                                                  gui::Select_Open | gui::Select_Change_Dir,
                                                  "Select RawData file to open");
        if (gui::Last_Selector_Ok() != 0 && !name.empty()) Open_Raw_TwoAxis(name);
        Plot_ReMake();
    });
    // What is shown: the window moves, Focus, the centre target, Graph 2D
    // and Copy profile.
    for (int id : {40133, 40106, 40109, 40116, 40118, 40119, 40136, 40137})
        c.Set(id, [id] { Window_Move_Command(id); });
    c.Set(40021, [] { Focus_Command(); });
    c.Set(40111, [] { Target_At_Centre_Command(); });
    c.Set(40027, [] {
        // The mode is entered first and the window limits are read after it, so the 2D graph gets
        // the limits as they stand in multi mode.
        Enter_Multi_Mode();
        const Plot_State& p = Plot();
        plot_graph2d(Store().Profile_Count, p.WinXmin, p.WinXmax, p.WinYmin, p.WinYmax);
    });
    c.Set(40102, [] {
        std::string message;
        if (!Copy_First_Profile(message)) formats::Error_Message(message);
        Plot_ReMake();
    });
    // The "X space" menu.
    c.Set(40042, [] { Xspace_Command("2theta"); });
    c.Set(40043, [] { Xspace_Command("TOF"); });
    c.Set(40017, [] { Xspace_Command("d-space"); });
    c.Set(40089, [] { Xspace_Command("q-space"); });
    c.Set(40081, [] { Xspace_Command("s-space"); });
    // The grids of the profiles' wavelengths and dtt1/dtt2; the plot is
    // remade afterwards (a later conversion uses the values taken over).
    if (Grid_Dialogs_Available()) {
        // Without the grid dialogs these two ids get no handler at all, which leaves them to
        // Disable_Unwired_Commands like other commands without a routine. The test is made once,
        // at wiring time.
        c.Set(40087, [] {
            Change_Wavelength_Command();
            Plot_ReMake();
        });
        c.Set(40088, [] {
            Change_Dtt_Command();
            Plot_ReMake();
        });
    }
}

// The text comes first and the title second. The function is also handed to the start-file
// routines as their Info_Box, so its parameters have to keep fitting that slot.
void info_box(const std::string& text, const std::string& title) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Information, 1, text, title);
}

// Needs the resources registered beforehand, since the options name the menu and the tool bar by
// id. The canvas can be asked for only once WindowOpen has made the root window; the plot and the
// shell then hold the same canvas number.
void open_main_window(int width, int height) {
    const Startup_Configuration& cfg = Configuration();
    gui::Window_Options options;
    options.title = Main_Window_Title(cfg.Program_Name, cfg.Version_Text);
    options.width = width;
    options.height = height;
    options.menu = Main_Menu_Id;
    options.tool_bar = Tool_Bar_None_Mode;
    gui::WindowOpen(options);
    // The whole client area is the plot's drawing pane.
    Plot().Main_Pane = gui::Window_Canvas(gui::Root_Window);
    Shell().Main_Canvas = Plot().Main_Pane;
    gui::WindowStatusBarParts(static_cast<int>(Main_Status_Bar_Widths.size()), Main_Status_Bar_Widths, {});
}

}  // namespace

void Exit_Path() {
    // The directory file goes to the settings directory, where the next
    // start reads it; a failed write is reported there and the exit goes on.
    Write_Directory_File();
    // Both files are written while the toolkit is still up. After Gui_End the process ends through
    // std::exit, so control never goes back to the message loop or handler that called this.
    Write_Recent_Files();
    gui::WindowClose();
    gui::Gui_End();
    std::exit(0);
}

void Tracewell_Main(const std::vector<std::string>& args) {
    // 1. The command-line file.
    const std::string command_line_file = args.empty() ? std::string() : Command_Line_File_Name(args[0]);
    // 2-3. The toolkit starts with its first call; the configuration.
    init_configure();
    // The size is settled in three steps: the defaults, then the command line, then the settings
    // file. A settings file that reads without failure has the last word, so a width given on the
    // command line stands only when there is no such file or its reading failed.
    int width = Default_Window_Width, height = Default_Window_Height;
    Read_Window_Size(args, width, height);
    // 5-6. The start directory, then the directory files.
    const std::string start_directory = gui::IOsDirName();
    Read_Directory_Files();
    Set_Default_Preferences();
    // 7-8. The settings file.
    const std::string settings_path = Find_Settings_File_At_Start();
    bool failed = false;
    std::string message;
    if (!settings_path.empty()) {
        Read_Plotter_Settings(settings_path, failed, message);
        if (failed) {
            // A read that failed part of the way may already have changed some preferences, so the
            // whole set goes back to the defaults; the width and height found so far stay.
            Set_Default_Preferences();
        } else {
            width = Preferences().Main_Width;
            height = Preferences().Main_Height;
        }
    } else {
        Set_Default_Preferences();
    }
    // 10-11. The main window.
    Register_Main_Window_Resources();
    open_main_window(width, height);
    // 11. The last five files in the File menu.
    Read_Recent_Files();
    Update_Recent_Files();
    Main_Window_Routines& r = routines();
    // All wiring has to come before Disable_Unwired_Commands, which judges the menu by what the
    // table holds at that moment. A Wire call moved below it would add handlers whose menu items
    // have already been disabled.
    wire_commands(r.commands);
    Wire_Profile_List_Commands(r.commands);
    Wire_Play_Commands(r.commands);
    Wire_Pointer_Routines(r);
    Wire_Series_Views(r.commands, r.pointer);
    Wire_Generic_Window_Commands(r.commands);
    Wire_Model3D_Commands(r.commands);
    Wire_Trial_Cell_Commands(r.commands);
    Disable_Unwired_Commands(r.commands);
    Command_Gate() = [](int id) { return Command_Available(routines().commands, id); };
    r.Refresh_Plot_Overlays = [] { Refresh_Plot_Overlays(); };
    r.Plot_Profiles = [] { Plot_Profiles(); };
    r.Exit_Path = [] { Exit_Path(); };
    // 12. The settings box.
    const Settings_Box box = Settings_File_Box(!settings_path.empty(), failed, message);
    if (box.shown) info_box(box.text, box.title);
    // 13. The title screen and the empty store.
    Draw_Title_Screen();
    Reset_Profiles();
    Enter_None_Mode();
    Draw_Title_Screen();
    // 14. The command-line file.
    if (!command_line_file.empty()) {
        // Deciding and doing are separate: the route yields an action from the name, the start
        // directory and the separator, and Run_Start_File_Action carries it out through the
        // routines filled in below.
        const Start_File_Action action =
            Route_Command_Line_File(command_line_file, start_directory, Configuration().Path_Separator);
        Start_File_Routines s;
        s.Change_Directory = [](const std::string& d) { gui::IOsDirChange(d); };
        s.Open_Prf_File = [](const std::string& p) { Open_Prf_File(p); };
        s.Plot_ReMake = [] { Plot_ReMake(); };
        s.Load_Data_Files = [](const std::string& p) { Load_Data_Files(p); };
        s.Info_Box = info_box;
        Run_Start_File_Action(action, s);
    }
    // 15. The loop.
    Window_Handlers h;
    // The current message and both modes are fetched anew at each call, so a command that changes
    // the mode takes effect from the next message on.
    h.ihand_winroot = [] {
        Main_Window_Message(Shell().Current_Message, routines(), Plot().PlotMode, Plot().MoveMode);
    };
    h.ihand_winqvprf = [] { ihand_winqvprf(); };
    h.Ihand_Viewer_Window = [] { Ihand_Viewer_Window(); };
    h.Ihand_Dialog_128 = [] { Ihand_Dialog_128(); };
    h.Ihand_HKLGen_Dialog = [] { Ihand_HKLGen_Dialog(); };
    Message_Loop(h);
}

}  // namespace kestrel::tracewell
