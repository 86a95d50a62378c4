// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed program's main routine: the suite and working directories,
// the directory and dimension files, the main window split into the message
// pane and the plot pane, the command line, and the message loop with the
// menu commands, the mouse zoom, redraws and resizes.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/data_file_names.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "windowed_program.hpp"

namespace kestrel::windowed {

namespace {

std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }
std::string rtrim(std::string_view s) { return std::string(core::trim_right(s)); }

bool exists(const std::string& path) { return !path.empty() && core::file_exists(path); }

std::string with_separator(std::string s, char sep) {
    s = rtrim(s);
    if (!s.empty() && s.back() != sep) s += sep;
    return s;
}

// The text between the first and the last double quote, when it has one.
std::string unquoted(const std::string& word) {
    const std::size_t a = word.find('"');
    if (a == std::string::npos) return word;
    const std::size_t b = word.rfind('"');
    return b > a ? word.substr(a + 1, b - a - 1) : std::string();
}

// The directory file's two lines, written when it is connected, through a
// temporary renamed over it: a program stopped meanwhile leaves the two
// lines of the last Run or Exit.
void write_dir_file(Front_End& fe) {
    if (!fe.Dir_File_Open) return;
    std::string message;
    core::Write_Records_Staged(fe.Dir_File,
                               {rtrim(fe.Work_Dir), rtrim(engine::engine_session().files.Control_Code)}, message);
}

// The window-size factor of the dimension file's first "shorten" line.
double size_factor(const std::string& dim_file) {
    std::ifstream in(dim_file);
    std::string line;
    while (in && std::getline(in, line)) {
        if (line.find("shorten") == std::string::npos) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) return 0.7;
        float v = 0.0f;
        const core::Fmt_Target t[] = {&v};
        if (core::list_read(std::string_view(line).substr(eq + 1), t) != 0) return 0.7;
        // A factor that gives no window (or more than the screen) is no size.
        return v > 0.0f && v <= 1.0f ? v : 0.7;
    }
    return 0.7;
}

void set_mode(int sequential) {
    engine::engine_session().files.Sequential_Mode = sequential;
    gui::WMenuSetState(Cmd_Normal, gui::Menu_State_Kind::Item_Checked,
                       sequential ? gui::Item_State::Unchecked : gui::Item_State::Checked);
    gui::WMenuSetState(Cmd_Sequential, gui::Menu_State_Kind::Item_Checked,
                       sequential ? gui::Item_State::Checked : gui::Item_State::Unchecked);
}

// Data-file names tried after a control-file code, in order.
constexpr const char* data_extensions[] = {".dat", ".uxd", ".int", "1.int", ".udf", ".csv", ".xrdml", ".xys"};

}  // namespace

namespace detail {
// The name of a file of the control file's directory as the job keeps it
// (and the rewritten control file names it): without the directory, which
// is the job's current directory, so that a copied project reads its own
// files.
std::string in_control_directory(const std::string& code) {
    const std::size_t s = code.find_last_of('/');
    return s == std::string::npos ? code : code.substr(s + 1);
}

// A path of the file system as the job holds it: from the control file's
// directory control_dir (which is the job's current directory), the path
// itself when no relative one exists.
std::string from_control_directory(const std::string& path, const std::string& control_dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = fs::absolute(fs::path(control_dir.empty() ? std::string(".") : control_dir), ec).lexically_normal();
    const fs::path relative = fs::absolute(fs::path(path), ec).lexically_normal().lexically_relative(dir);
    return relative.empty() ? path : relative.string();
}

// The first data file of the code among the usual names: sets pattern 1's
// code and extension; false when none exists.
bool find_data_file(const std::string& code) {
    auto& f = engine::engine_session().files;
    for (const char* e : data_extensions) {
        if (exists(code + e)) {
            f.Data_Codes[0] = in_control_directory(code);
            f.Data_Extensions[0] = std::string(e) == "1.int" ? ".int" : e;
            return true;
        }
    }
    return false;
}

// The data-file selector: pattern 1's code and extension from the choice;
// false when cancelled (both blanked). The code is kept relative to the
// control file's directory, which stays the current directory of the job.
bool select_data_file(Front_End& fe) {
    namespace fs = std::filesystem;
    auto& f = engine::engine_session().files;
    std::error_code ec;
    const fs::path control_dir = fs::absolute(fs::path(rtrim(f.Control_Code)), ec).parent_path().lexically_normal();
    const std::string chosen =
        gui::WSelectFile("Data files|*.dat; *.xys; *.uxd; *.int; *.acq; *.udf; *.csv; *.xrdml|",
                         gui::Select_Open | gui::Select_Change_Dir, "Select data file", f.Data_Codes[0]);
    if (gui::Last_Selector_Ok() != 1 || chosen.empty()) {
        f.Data_Codes[0].clear();
        f.Data_Extensions[0].clear();
        return false;
    }
    const std::size_t s = chosen.find_last_of(fe.Path_Separator);
    fe.Work_Dir = s == std::string::npos ? std::string() : chosen.substr(0, s + 1);
    std::string name = s == std::string::npos ? chosen : chosen.substr(s + 1);
    if (const std::size_t d = name.rfind('.'); d != std::string::npos) {
        f.Data_Extensions[0] = name.substr(d, 6);
        name.resize(d);
    }
    const std::string path = fe.Work_Dir.empty() ? name : fe.Work_Dir + name;
    f.Data_Codes[0] = from_control_directory(path, control_dir.string());
    // The selector made the data file's directory current; the job's names
    // are read from the control file's.
    if (!control_dir.empty()) gui::IOsDirChange(control_dir.string());
    return true;
}
}  // namespace detail

void Register_Resources() {
    static bool done = false;
    if (done) return;
    done = true;
    // Each command with the status-bar line shown while it is highlighted.
    gui::Register_Menu({Main_Menu,
                        {{.id = Cmd_Load, .text = "Load", .status = "Load PCR File"},
                         {.id = Cmd_Edit, .text = "Edit PCR"},
                         {.id = Popup_Mode,
                          .text = "Mode",
                          .children = {{.id = Cmd_Sequential, .text = "Sequential"},
                                       {.id = Cmd_Normal, .text = "Normal", .status = "Normal Operation"}}},
                         {.id = Cmd_Run, .text = "Run", .status = "Execute Kestrel Program"},
                         {.id = Cmd_Exit, .text = "Exit", .status = "Quit of the Program"}}});
    using gui::Field_Kind;
    gui::Register_Dialog({Sequential_Dialog,
                          "Kestrel Sequential Options",
                          {{1010, Field_Kind::Group_Box, "Starting PCR File"},
                           {1007, Field_Kind::String, ""},
                           {1002, Field_Kind::Push_Button, "Browse", 0, 1007},
                           {1006, Field_Kind::Group_Box, "Data File Code"},
                           {1009, Field_Kind::String, ""},
                           {1008, Field_Kind::Label, "Extension:"},
                           {1011, Field_Kind::String, ""},
                           {1012, Field_Kind::Label, "First:"},
                           {1014, Field_Kind::Integer, "0"},
                           {1013, Field_Kind::Label, "Last:"},
                           {1015, Field_Kind::Integer, "0"},
                           {1016, Field_Kind::Group_Box, "Options"},
                           {1017, Field_Kind::Check_Box, "Save PRF files"},
                           {1018, Field_Kind::Check_Box, "Save HKL files of each phase"},
                           {1019, Field_Kind::Check_Box, "Save MIC/STR/SIZ files of each phase"},
                           {1020, Field_Kind::Check_Box, "Save DIS files of each phase"},
                           {1001, Field_Kind::Check_Box, "Save CALC files"},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"}}});
}

void Handle_Command_Line(std::span<const std::string> args) {
    Front_End& fe = front_end();
    auto& f = engine::engine_session().files;
    const std::string first = args[0];
    std::string prefix = first.substr(0, 3);
    for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (prefix == "cyc" || prefix == "seq") {
        std::string cmd;
        for (std::size_t i = 1; i < args.size(); ++i) cmd = rtrim(cmd) + " " + rtrim(args[i]);
        fe.Seq_Command = trimmed(cmd);
        set_mode(1);
        if (fe.Seq_Command.find("multi_pattern") != std::string::npos) f.Multi_Pattern_Sequence = true;
        Sequential_Run(fe.Seq_Command);
        fe.Pcr_Loaded = true;
        return;
    }
    // A control file: relative names are taken from the working directory,
    // absolute ones as given.
    const std::string name = unquoted(first);
    const std::string started_in = fe.Work_Dir;
    const std::string path = !name.empty() && name[0] == fe.Path_Separator ? name : rtrim(fe.Work_Dir) + rtrim(name);
    const std::size_t s = path.find_last_of(fe.Path_Separator);
    fe.Work_Dir = s == std::string::npos ? std::string() : path.substr(0, s + 1);
    std::string code = s == std::string::npos ? path : path.substr(s + 1);
    if (!fe.Work_Dir.empty()) gui::IOsDirChange(fe.Work_Dir);
    if (const std::size_t d = code.rfind('.'); d != std::string::npos) {
        const std::string e = code.substr(d + 1, 3);
        if (e == "pcr" || e == "PCR" || e == "Pcr" || e == "PCr") code.resize(d);
    }
    f.Control_Code = fe.Work_Dir + code;
    f.Multi_Pattern_Sequence = false;
    const std::string pcr = rtrim(f.Control_Code) + ".pcr";
    std::ifstream in(pcr);
    if (!in) {
        engine::Error_Message_Box("! Error opening the " + pcr + " file !");
    } else {
        std::string line;
        for (int i = 0; i < 10 && std::getline(in, line); ++i) {
            if (line.find("NPATT") != std::string::npos) {
                f.Multi_Pattern_Sequence = true;
                break;
            }
            if (line.find("!Job") != std::string::npos) {
                std::string next;
                int job = 0;
                const core::Fmt_Target t[] = {&job};
                if (std::getline(in, next) && core::list_read(next, t) == 0 && (std::abs(job) == 2 || std::abs(job) == 3)) {
                    f.Data_Codes[0] = detail::in_control_directory(f.Control_Code);
                    f.Multi_Pattern_Sequence = true;
                    break;
                }
                ++i;
            }
        }
    }
    f.Data_File_Given = false;
    if (!f.Multi_Pattern_Sequence) {
        const std::string w = args.size() > 1 ? trimmed(unquoted(args[1])) : std::string();
        if (!w.empty()) {
            // The data file named on the command line is the one the job
            // reads, as kesref reads it: an absolute name as given, a
            // relative one from the directory the program was started in,
            // held from the control file's directory, which is now the
            // current one. The job's own search
            // of the usual extensions opens it, or stops with a box naming
            // it: no other file stands in for it.
            const bool absolute = w[0] == fe.Path_Separator;
            std::string dc = absolute ? w : detail::from_control_directory(rtrim(started_in) + w, fe.Work_Dir), de;
            if (const std::size_t d = engine::Data_Extension_Dot(dc); d != std::string::npos) {
                de = dc.substr(d, 6);
                dc.resize(d);
            }
            f.Data_Codes[0] = dc;
            f.Data_Extensions[0] = de;
            f.Data_File_Given = true;
        } else if (!detail::find_data_file(rtrim(f.Control_Code))) {
            detail::select_data_file(fe);
        }
    }
    set_mode(0);
    Run_Job_Command();
    fe.Pcr_Loaded = true;
}

namespace {

// Starts the control-file editor beside the program: an argument vector, so
// that no character of the name is read by a command processor; a missing
// editor is reported by name.
void start_editor() {
    const std::string pcr = rtrim(engine::engine_session().files.Control_Code) + ".pcr";
    if (gui::IOsCommand({"ctlcraft", pcr}, 0) < 0)
        engine::Error_Message_Box("The control-file editor ctlcraft cannot be started: " +
                                  std::string(gui::Os_Error().message));
}

void full_view(Front_End& fe) {
    Plot_Limits(fe.plot);
    Set_Plot_Area(fe.plot);
    Plot_Pattern(fe.plot);
}

void rubber_band(double x1, double y1, double x2, double y2) {
    gui::Gr_Fill_Style(gui::Gr_Outline);
    gui::IGrRectangle(x1, y1, x2, y2);
}

void zoom_message(Front_End& fe, const gui::Message& m) {
    const int pane = fe.plot.Plot_Pane;
    switch (m.kind) {
        case gui::Message_Kind::Mouse_Down:
            gui::IGrSelect(gui::Gr_Select_Pane, pane);
            if (m.value1 == 1) {
                gui::IGrColour("Red");
                fe.drag_x = fe.corner_x = m.x;
                fe.drag_y = fe.corner_y = m.y;
                gui::Gr_Draw_Mode(gui::Gr_Mode::Xor);
                rubber_band(fe.drag_x, fe.drag_y, fe.corner_x, fe.corner_y);
                fe.dragging = true;
            } else if (m.value1 == 3 && fe.plot.has_data) {
                full_view(fe);
            }
            break;
        case gui::Message_Kind::Mouse_Move:
            if (!fe.dragging) break;
            gui::IGrSelect(gui::Gr_Select_Pane, pane);
            rubber_band(fe.drag_x, fe.drag_y, fe.corner_x, fe.corner_y);
            rubber_band(fe.drag_x, fe.drag_y, m.x, m.y);
            fe.corner_x = m.x;
            fe.corner_y = m.y;
            break;
        case gui::Message_Kind::Mouse_Up: {
            if (m.value1 != 1 || !fe.dragging) break;
            gui::IGrSelect(gui::Gr_Select_Pane, pane);
            rubber_band(fe.drag_x, fe.drag_y, fe.corner_x, fe.corner_y);
            gui::Gr_Draw_Mode(gui::Gr_Mode::Normal);
            rubber_band(fe.drag_x, fe.drag_y, m.x, m.y);
            fe.dragging = false;
            if ((std::abs(m.x - fe.drag_x) > 0.001 || std::abs(m.y - fe.drag_y) > 0.001) && fe.plot.has_data) {
                double x1, y1, x2, y2;
                gui::Pg_From_Graphics(fe.drag_x, fe.drag_y, x1, y1);
                gui::Pg_From_Graphics(m.x, m.y, x2, y2);
                Plot_Range& r = fe.plot.range;
                r.X_Min = static_cast<float>(std::min(x1, x2));
                r.X_Max = static_cast<float>(std::max(x1, x2));
                r.Y_Min = static_cast<float>(std::min(y1, y2));
                r.Y_Max = static_cast<float>(std::max(y1, y2));
                r.Y_Margin = 0.08f * (r.Y_Max - r.Y_Min);
                Set_Plot_Area(fe.plot);
                Plot_Pattern(fe.plot);
            }
            break;
        }
        default: break;
    }
}

}  // namespace

void Message_Loop() {
    Front_End& fe = front_end();
    auto& f = engine::engine_session().files;
    for (;;) {
        const gui::Message m = gui::Get_Message();
        const bool plot_open = fe.plot.Plot_Pane > 0 && fe.Pcr_Loaded;
        switch (m.kind) {
            case gui::Message_Kind::Menu:
                switch (m.value1) {
                    case Cmd_Load:
                        if (f.Sequential_Mode == 1) {
                            fe.Seq_Command.clear();
                            Sequential_Run(fe.Seq_Command);
                            fe.Pcr_Loaded = true;
                        } else {
                            bool cancelled = false;
                            Load_Pcr_Command(cancelled);
                            if (!cancelled) {
                                Run_Job_Command();
                                fe.Pcr_Loaded = true;
                            }
                        }
                        break;
                    case Cmd_Run:
                        write_dir_file(fe);
                        Run_Job_Command();
                        break;
                    case Cmd_Exit: return;
                    case Cmd_Sequential: set_mode(1); break;
                    case Cmd_Normal: set_mode(0); break;
                    case Cmd_Edit:
                        if (fe.Pcr_Loaded) start_editor();
                        break;
                    default: break;
                }
                break;
            case gui::Message_Kind::Close_Request:
                if (m.window == gui::Root_Window) return;
                break;
            case gui::Message_Kind::Mouse_Down:
            case gui::Message_Kind::Mouse_Move:
            case gui::Message_Kind::Mouse_Up:
                if (plot_open) zoom_message(fe, m);
                break;
            case gui::Message_Kind::Expose:
                if (plot_open && fe.plot.Plot_Bitmap) {
                    gui::IGrSelect(gui::Gr_Select_Pane, fe.plot.Plot_Pane);
                    gui::WBitmapPut(fe.plot.Plot_Bitmap);
                }
                break;
            case gui::Message_Kind::Resize:
                if (plot_open && fe.plot.has_data) {
                    Set_Plot_Area(fe.plot);
                    Plot_Pattern(fe.plot);
                }
                break;
            default: break;
        }
    }
}

void Program_Start(std::span<const std::string> args) {
    Front_End& fe = front_end();
    auto& ses = engine::engine_session();
    auto& f = ses.files;
    // Messages to the pane; the system; the suite directory and its files.
    ses.Message_Unit = 6;
    fe.Seq_Command.clear();
    for (auto& e : f.Data_Extensions) e.clear();
    fe.Size_Factor = 0.7;
    fe.OS_Word = "UNIX";
#if defined(__linux__)
    fe.System_Tag = "LIN";
#else
    fe.System_Tag = "MAC";
#endif
    ses.System_Name = fe.System_Tag;
    fe.Path_Separator = gui::Path_Separator();
    fe.Suite_Dir = trimmed(gui::IOsVariable("HOME"));
    if (!fe.Suite_Dir.empty()) fe.Suite_Dir = with_separator(fe.Suite_Dir, fe.Path_Separator);
    fe.Dir_File = trimmed(fe.Suite_Dir + ".kestrel_dir");
    fe.Dim_File = fe.Suite_Dir + "kestrel.dim";
    // The window-size factor.
    if (exists(fe.Dim_File)) fe.Size_Factor = size_factor(fe.Dim_File);
    // The working directory.
    if (args.empty()) {
        fe.Work_Dir.clear();
        if (exists(fe.Dir_File)) {
            std::ifstream in(fe.Dir_File);
            fe.Dir_File_Open = static_cast<bool>(in);
            std::string line;
            if (in && std::getline(in, line)) {
                fe.Work_Dir = trimmed(line);
                if (!fe.Work_Dir.empty()) fe.Work_Dir = with_separator(fe.Work_Dir, fe.Path_Separator);
            }
        } else {
            std::ofstream out(fe.Dir_File);
            fe.Dir_File_Open = static_cast<bool>(out);
        }
    } else {
        // The file is written at Run and at Exit only: emptied here, it
        // would be lost to the next start when this one is killed.
        fe.Work_Dir = with_separator(gui::IOsDirName(), fe.Path_Separator);
        fe.Dir_File_Open = !fe.Dir_File.empty();
    }
    if (!fe.Work_Dir.empty()) gui::IOsDirChange(fe.Work_Dir);
    // The main window, its panes and the message editor.
    Register_Resources();
    gui::Gui_Start();
    gui::Window_Options o;
    o.title = "Kestrel Program";
    o.width = static_cast<int>(std::lround(gui::Display_Width() * fe.Size_Factor));
    o.height = static_cast<int>(std::lround(gui::Display_Height() * fe.Size_Factor));
    o.menu = Main_Menu;
    gui::WindowOpen(o);
    set_mode(0);
    const gui::Pane_Pair panes = gui::WindowSplit(gui::Root_Window);
    fe.Text_Pane = gui::Root_Window;
    fe.plot.Plot_Pane = panes.lower;
    gui::Select_Window(gui::Root_Window);
    gui::WEditFile("", gui::Edit_Options::Edit_Viewer);
    ses.Main_Text_Area = gui::Root_Window;
    // No data file is taken before a job names one.
    f.Data_Codes[0].clear();
    f.Data_Extensions[0].clear();
}

void Program_End() {
    write_dir_file(front_end());
    gui::Gui_End();
}

int WMain_Program(std::span<const std::string> args) {
    Program_Start(args);
    if (!args.empty()) Handle_Command_Line(args);
    Message_Loop();
    Program_End();
    return 0;
}

}  // namespace kestrel::windowed
