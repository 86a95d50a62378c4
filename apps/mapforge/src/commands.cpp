// SPDX-License-Identifier: GPL-3.0-or-later
// The job commands: the classification of a named file, New, Open, the
// Edit pages, the run of the map program, the view of its listing and the
// printing of a text file.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "ascii_map.hpp"
#include "binary_map.hpp"
#include "input_dialog.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/hardcopy.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "map_data.hpp"
#include "map_input.hpp"
#include "resources.hpp"
#include "section_view.hpp"
#include "shell.hpp"
#include "state.hpp"

namespace kestrel::mapforge {

namespace {

namespace fs = std::filesystem;

std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }

void fail(std::string_view message) {
    formats::Error_Message(message);
    The_Mapforge_State().Error_Flag = true;
}

// name up to and including its first (or last) '.' of the file part,
// followed by extension; the name and "." and extension when it has none.
std::string with_extension(std::string_view name, bool last, std::string_view extension) {
    const std::string n = trimmed(name);
    const std::size_t dot = Name_Dot(n, last);
    return dot == std::string::npos ? n + "." + std::string(extension)
                                    : n.substr(0, dot + 1) + std::string(extension);
}

void show_file_status(std::string_view name, bool cut = false) {
    std::string text = "File: " + trimmed(name);
    if (cut && text.size() > 156) text.resize(156);
    gui::WindowOutStatusBar(2, text);
}

// The modification time of a file, none when it does not exist.
std::optional<fs::file_time_type> modified(const std::string& path) {
    std::error_code ec;
    const auto t = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return t;
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// The reading steps of a binary map by Open: header, arrays, density and,
// for a map of the map program, the peaks. False (the file closed) after a
// step that failed.
bool read_binary_steps(bool peaks) {
    Mapforge_State& st = The_Mapforge_State();
    const std::string opened = trimmed(st.Binary_Map_File);
    std::ifstream in(opened, std::ios::binary);
    if (!in) {
        fail("Error opening the binary file");
        return false;
    }
    Read_Map_Header(in);
    // The header carries the names of the run that wrote the map; the map
    // is the file just opened, which may since have been renamed or moved.
    st.Binary_Map_File = opened;
    if (st.Error_Flag) return false;
    Allocate_Map_Arrays();
    if (st.Error_Flag) return false;
    Read_Map_Density(in);
    if (st.Error_Flag) return false;
    if (peaks) Read_Map_Peaks(in);
    return !st.Error_Flag;
}

void show_in_viewer(const std::string& file) {
    Mapforge_State& st = The_Mapforge_State();
    if (st.View_Window < 0 || !gui::Window_Is_Open(st.View_Window))
        st.View_Window = gui::WindowOpenChild("View of calculations");
    gui::Select_Window(st.View_Window);
    gui::WEditFile(file, gui::Edit_Options::Edit_Viewer);
    gui::Select_Window(gui::Root_Window);
}

}  // namespace

std::function<void(std::optional<int>)>& Input_Dialog_Step() {
    static std::function<void(std::optional<int>)> step = [](std::optional<int> page) { Dialog_Map_Input(page); };
    return step;
}

void Load_Map_Input_By_Type() {
    Mapforge_State& st = The_Mapforge_State();
    st.Error_Flag = false;
    std::string directory;
    const std::size_t sep = st.Job_Code.rfind(st.Dir_Separator);
    if (sep != std::string::npos) {
        // "/x.inp" lies in the root directory.
        directory = sep == 0 ? std::string(1, st.Dir_Separator) : st.Job_Code.substr(0, sep);
        st.Work_Directory = directory;
        st.Job_Code = st.Job_Code.substr(sep + 1);
    }
    const std::size_t dot = st.Job_Code.find('.');
    if (dot != std::string::npos) {
        st.Input_File = trimmed(st.Job_Code);
        st.Job_Code = st.Job_Code.substr(0, dot);
    } else {
        st.Input_File = trimmed(st.Job_Code) + ".inp";
    }
    const std::string wd = trimmed(st.Work_Directory);
    const std::string path = wd.empty() ? st.Input_File : wd + st.Dir_Separator + st.Input_File;
    if (!file_exists(path)) {
        formats::Error_Message("Input Control File Not Found");
        st.Input_File.clear();
        st.Job_Code.clear();
        st.Work_Directory = gui::IOsDirName();
        st.Error_Flag = true;
        return;
    }
    // Every later step opens the bare names (and the map program runs) in
    // the current directory: it becomes the file's own directory, so that a
    // file named with its directory is the one read.
    if (!wd.empty()) gui::IOsDirChange(wd);
    st.Work_Directory = gui::IOsDirName();
    const std::size_t first = st.Input_File.find('.');
    std::string kind = first == std::string::npos ? std::string() : st.Input_File.substr(first + 1, 3);
    for (char& c : kind) c = core::lower_char(c);
    if (kind == "inp") {
        st.Loaded_Kind = Loaded_Input;
    } else if (kind == "bin") {
        st.Loaded_Kind = Loaded_Binary;
        st.Binary_Map_File = st.Input_File;
        st.Input_File.clear();
    } else if (kind == "asc" || kind == "map") {
        st.Loaded_Kind = kind == "asc" ? Loaded_Ascii : Loaded_Map_Text;
        st.Ascii_Map_File = st.Input_File;
        st.Input_File.clear();
    } else {
        formats::Error_Message("Input file type is unknown");
        st.Input_File.clear();
        st.Error_Flag = true;
    }
}

void Convert_Map_Text() {
    Mapforge_State& st = The_Mapforge_State();
    st.Binary_Map_File = with_extension(st.Ascii_Map_File, true, "bin");
    Read_Map_Ascii();
}

void New_Map_Input() {
    Mapforge_State& st = The_Mapforge_State();
    // A new input starts from the start values, not from the atoms and
    // settings of the file read before (Cancel brings those back).
    const Map_Input kept_input = The_Map_Input();
    crystal::Atom_List kept_atoms = The_Map_Data().Atoms;
    The_Map_Input() = Map_Input{};
    The_Map_Data().Atoms = crystal::Atom_List{};
    Input_Dialog_Step()(std::nullopt);
    Draw_Welcome_Text();
    if (st.Cancelled) {
        The_Map_Input() = kept_input;
        The_Map_Data().Atoms = std::move(kept_atoms);
        return;
    }
    if (!core::is_blank(st.Work_Directory)) gui::IOsDirChange(trimmed(st.Work_Directory));
    const std::string code = trimmed(st.Job_Code);
    const std::size_t dot = code.find('.');
    st.Input_File = dot == std::string::npos ? code + ".inp" : code.substr(0, dot + 1) + "inp";
    st.Loaded_Kind = Loaded_Input;
    // A fresh input: an earlier failure must not make its save look failed.
    st.Error_Flag = false;
    Write_Map_Input();
    if (st.Error_Flag || st.Cancelled) return;
    show_file_status(st.Input_File);
    Apply_Menu_Event(Menu_Event::New_Completed);
}

void open_chosen_file(const std::string& chosen);

void Open_Map_File() {
    Mapforge_State& st = The_Mapforge_State();
    const std::string directory = core::is_blank(st.Work_Directory) ? gui::IOsDirName() : trimmed(st.Work_Directory);
    const std::string start = directory + st.Dir_Separator;
    const std::string chosen = gui::WSelectFile("Revavuz Input File|*.inp;*.bin;*.asc;*.map|",
                                                gui::Select_Open | gui::Select_Change_Dir, "Load Input File", start);
    if (gui::Last_Selector_Ok() != 1 || core::is_blank(chosen)) {
        st.Work_Directory.clear();
        st.Cancelled = true;
        Draw_Welcome_Text();
        return;
    }
    // A file that fails to load (missing, damaged, of no known kind) leaves
    // the map that was loaded, and its Plot command, as they were.
    Loaded_Map kept = Take_Loaded_Map();
    const bool plot = gui::Menu_Item_Enabled(40022);
    st.Error_Flag = false;
    open_chosen_file(chosen);
    if (st.Error_Flag) {
        Restore_Loaded_Map(std::move(kept));
        if (!core::is_blank(st.Work_Directory)) gui::IOsDirChange(trimmed(st.Work_Directory));
        gui::WMenuSetState(40022, gui::Menu_State_Kind::Item_Enabled,
                           plot ? gui::Item_State::Enabled : gui::Item_State::Disabled);
    }
}

void Open_Named_File(const std::string& path) { open_chosen_file(path); }

void open_chosen_file(const std::string& chosen) {
    Mapforge_State& st = The_Mapforge_State();
    Init_Mapforge_Defaults();
    Reset_Section_View();
    // The map in memory no longer matches the grid and title: no plot until
    // a map has been read again.
    Apply_Menu_Event(Menu_Event::Map_Reset);
    st.Job_Code = core::adjustl(chosen);
    st.Job_Code = std::string(core::trim_right(st.Job_Code));
    Load_Map_Input_By_Type();

    core::unit_close(Map_Input_Unit);
    if (!st.Error_Flag) {
        gui::IOsDirChange(trimmed(st.Work_Directory));
        switch (st.Loaded_Kind) {
            case Loaded_Input:
                if (core::unit_open(Map_Input_Unit, st.Input_File, core::Open_Status::Old, core::Open_Action::Read) !=
                    0)
                    fail("Error opening the input file");
                break;
            case Loaded_Binary: {
                std::ifstream probe(trimmed(st.Binary_Map_File), std::ios::binary);
                if (!probe) fail("Error opening the binary file");
                break;
            }
            default: {
                std::ifstream probe(trimmed(st.Ascii_Map_File));
                if (!probe) fail(st.Loaded_Kind == Loaded_Ascii ? "Error opening the ASC file" : "Error opening the MAP file");
                break;
            }
        }
    }
    Draw_Welcome_Text();
    if (st.Error_Flag || st.Cancelled) return;

    switch (st.Loaded_Kind) {
        case Loaded_Input:
            Read_Map_Input();
            core::unit_close(Map_Input_Unit);
            if (st.Error_Flag) return;
            Apply_Menu_Event(Menu_Event::Input_Read);
            break;
        case Loaded_Binary:
            if (!read_binary_steps(true)) return;
            Apply_Menu_Event(Menu_Event::Map_Read);
            break;
        default:
            if (st.Loaded_Kind == Loaded_Ascii) {
                st.Binary_Map_File = with_extension(st.Ascii_Map_File, true, "bin");
                Open_Ascii_Map();
                core::unit_close(Map_Input_Unit);
            } else {
                Convert_Map_Text();
            }
            if (st.Error_Flag) return;
            if (!read_binary_steps(false)) return;
            Apply_Menu_Event(Menu_Event::Map_Read);
            break;
    }
    Show_Loaded_File();
}

std::string Loaded_File_Name() {
    const Mapforge_State& st = The_Mapforge_State();
    switch (st.Loaded_Kind) {
        case Loaded_Input: return st.Input_File;
        case Loaded_Binary: return st.Binary_Map_File;
        default: return st.Ascii_Map_File;
    }
}

void Show_Loaded_File(const std::string& name) { show_file_status(name, true); }

int Edit_Map_Input_Page(int page) {
    Mapforge_State& st = The_Mapforge_State();
    st.Cancelled = false;
    Input_Dialog_Step()(page);
    if (st.Cancelled || !st.Input_Modified) return 0;
    Apply_Menu_Event(page == -1 ? Menu_Event::Title_Changed : Menu_Event::Page_Changed);
    return 1;
}

void Run_Map_Calculation() {
    Mapforge_State& st = The_Mapforge_State();
    st.Calculated = false;
    if (st.Cancelled || st.Error_Flag) return;
    gui::Os_Error().clear();
    const std::string input = trimmed(st.Input_File);
    // The argument vector: the program is started directly, so a long or
    // blank-holding name reaches it whole (no command text to cut or quote).
    const std::vector<std::string> argv = {"mapsynth", input};
    const std::string binary = with_extension(input, true, "bin");
    const auto before = modified(binary);

    gui::Busy_Cursor(true);
    gui::WindowOutStatusBar(1, "Revavuz Program is running...");
    gui::WDialogLoad(Running_Dialog);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modeless);
    const int status = gui::IOsCommand(argv, gui::Os_Hide | gui::Os_Wait);
    gui::WDialogSelect(Running_Dialog);
    if (gui::Current_Dialog() == Running_Dialog) gui::WDialogUnload();
    gui::WindowOutStatusBar(1, "");
    gui::Busy_Cursor(false);

    // A run counts only when the program started, ended well and left a new
    // binary map: an old map beside the input must not pass for its result.
    const auto after = modified(binary);
    const bool fresh = after.has_value() && (!before.has_value() || *after != *before);
    if (status != 0 || !fresh) {
        // The program named, and why the run did not give a map: it could
        // not start (the system's reason), it ended in error, or it ended
        // without writing a new map.
        std::string why;
        if (status < 0)
            why = gui::Os_Error().message.empty() ? "the program \"" + argv[0] + "\" could not be started"
                                                  : gui::Os_Error().message;
        else if (status != 0)
            why = "the program \"" + argv[0] + "\" ended with status " + std::to_string(status);
        else
            why = "the program \"" + argv[0] + "\" wrote no new map " + binary;
        formats::Error_Message("Error executing Revavuz Calculations: " + why);
        st.Error_Flag = true;
    } else {
        st.Calculated = true;
        Apply_Menu_Event(Menu_Event::Calculation_Started);
        st.Input_Modified = false;
        st.Cancelled = false;
    }
    show_file_status(st.Input_File);
}

void View_Map_Output() {
    Mapforge_State& st = The_Mapforge_State();
    if (st.View_Window == 0) st.View_Window = -1;
    const std::string input = trimmed(st.Input_File);
    auto output_name = [&input](std::string_view extension) {
        const std::size_t dot = input.rfind('.');
        return dot == std::string::npos ? std::string(extension) : input.substr(0, dot + 1) + std::string(extension);
    };
    st.Output_File = output_name("fout");
    if (!file_exists(st.Output_File)) st.Output_File = output_name("out");
    if (file_exists(st.Output_File)) {
        show_in_viewer(st.Output_File);
        return;
    }
    st.Output_File.clear();
    const std::string chosen = gui::WSelectFile("Revavuz Output |*.out;*.fout|", gui::Select_Open | gui::Select_Change_Dir,
                                                "Load Output Revavuz File");
    // The selector enters the chosen file's folder: the job's files are
    // named in the working directory, which is entered again.
    if (!core::is_blank(st.Work_Directory)) gui::IOsDirChange(trimmed(st.Work_Directory));
    if (gui::Last_Selector_Ok() != 1 || core::is_blank(chosen)) return;
    st.Output_File = trimmed(chosen);
    show_in_viewer(st.Output_File);
}

void Print_Map_Files() {
    const std::string chosen =
        gui::WSelectFile("Revavuz files|*.inp;*.out;*.fout|", gui::Select_Open, "Print Revavuz Files");
    if (gui::Last_Selector_Ok() != 1 || core::is_blank(chosen)) return;
    // The printer-options dialog chooses the printer; cancelling it prints nothing.
    if (!gui::WHardcopyOptionsText()) return;
    if (!gui::IGrHardCopyTextFile(trimmed(chosen)))
        formats::Error_Message("Cannot print the file " + trimmed(chosen) + ": " + gui::Gr_Error());
}

}  // namespace kestrel::mapforge
