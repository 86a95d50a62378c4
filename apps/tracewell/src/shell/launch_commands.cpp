// SPDX-License-Identifier: GPL-3.0-or-later
// Launch rows of the Ext. Applications and Help menus and of the tool bar:
// argument vectors through IOsCommand, programs found as kestool finds them.
#include "shell/launch_commands.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "files/startup.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/preferences.hpp"
#include "shell/dispatch.hpp"
#include "shell/pdf_job.hpp"
#include "shell/refinement_runs.hpp"

namespace kestrel::tracewell {

namespace {

std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }

std::string with_separator(std::string dir) {
    if (!dir.empty() && dir.back() != '/' && dir.back() != gui::Path_Separator()) dir += gui::Path_Separator();
    return dir;
}

struct Selector_Row {
    int id;
    std::string_view filter, title;
};

constexpr std::array<Selector_Row, 6> selector_rows = {{
    {40188, "Select Bisectix06 file (*.bsx)|*.bsx;*.bsx04;*.bsx06|", "Run Bisectix06 program"},
    {40192, "Select RAD15 file (*.ito)|*.ito|", "Run RAD15 program"},
    {40178, "Select Propseek file (*.sat)|*.sat;*.gni|", "Run Propseek program"},
    {40193, "Select TREOR90 file (*.inp)|*.inp|", "Run TREOR90 program"},
    {40197, "Select Rawpull file (*.inp)|*.inp|", "Run Rawpull program"},
    {40207, "Select a GNI file (*.gni)|*.gni|", "Run Radialsum program"},
}};

}  // namespace

std::string Suite_Program_Word(std::string_view program_setting) {
    const std::string name = trimmed(program_setting);
    if (name.empty()) return {};
    const std::string suite = trimmed(Configuration().Suite_Directory);
    const std::string found =
        gui::Find_Suite_Program(name, gui::Executable_Directory(), suite.empty() ? suite : with_separator(suite));
    return found.empty() ? name : found;
}

std::vector<std::string> Suite_Program_Argv(std::string_view program_setting, const std::vector<std::string>& args,
                                            bool console) {
    const std::string word = Suite_Program_Word(program_setting);
    if (word.empty()) return {};
    std::vector<std::string> argv;
    if (console) argv = gui::Command_Words(Configuration().Console_Prefix);
    argv.push_back(word);
    for (const std::string& a : args)
        if (!core::is_blank(a)) argv.push_back(trimmed(a));
    return argv;
}

std::vector<std::string> Tool_Argv(std::string_view tool_setting, const std::vector<std::string>& args) {
    std::vector<std::string> argv = gui::Command_Words(tool_setting);
    for (const std::string& a : args)
        if (!core::is_blank(a)) argv.push_back(trimmed(a));
    return argv;
}

bool Start_Program(const std::vector<std::string>& argv, int flags, int* status) {
    if (argv.empty()) {
        formats::Error_Message("No program is set for this command!");
        return false;
    }
    const int rc = gui::IOsCommand(argv, flags);
    if (rc == -1 && gui::Os_Error().flag) {
        formats::Error_Message(gui::Os_Error().message);
        return false;
    }
    if (status) *status = rc;
    return true;
}

std::string Documentation_Path(std::string_view file) {
    std::string dir = trimmed(Configuration().Suite_Directory);
    // Without a suite directory the documents are looked for beside the
    // program's own directory rather than under the root.
    if (dir.empty()) dir = gui::Executable_Directory() + "..";
    return with_separator(dir) + "docs" + gui::Path_Separator() + std::string(file);
}

std::string Companion_File(std::string_view suffix) {
    const std::string control = trimmed(Configuration().Last_Control_File);
    if (control.empty()) return {};
    const std::size_t dot = control.rfind('.');
    if (dot == std::string::npos) return {};
    const std::string name = control.substr(0, dot) + std::string(suffix);
    return core::file_exists(name) ? name : std::string();
}

std::vector<std::string> Launch_Row_Argv(int id, std::string_view chosen_file) {
    const Startup_Configuration& c = Configuration();
    const std::string file(chosen_file);
    switch (id) {
        case 40128: return Tool_Argv(c.Terminal_Program, {});
        case 40132: return Tool_Argv(c.File_Explorer, {});
        case 40107: return Tool_Argv(c.Text_Editor, {});
        case 40104: return Tool_Argv(c.Text_Editor, {c.Last_Control_File});
        case 40117: return Suite_Program_Argv(c.Exe_Editor, {c.Last_Control_File});
        case 40129: return Suite_Program_Argv(c.Exe_Bond_Program, {Companion_File(".gni")});
        case 40142: return Suite_Program_Argv(c.Exe_Irreps, {});
        case 40134: return Suite_Program_Argv(c.Exe_Revavuz, {Companion_File(".inp")});
        case 40108: return Suite_Program_Argv(c.Exe_Viewer, {Companion_File("1.qsc")});
        case 40188: return Suite_Program_Argv(c.Exe_Indexing, {file});
        case 40192: return Suite_Program_Argv(c.Exe_Ito, {"ito_inp.dat"});
        case 40178: return Suite_Program_Argv(c.Exe_Kvector, {file}, true);
        case 40193: return Suite_Program_Argv(c.Exe_Treor, {file});
        case 40197: return Suite_Program_Argv(c.Exe_Raw_Data, {"-fil", file}, true);
        case 40082: return Tool_Argv(c.Text_Editor, {Documentation_Path("kestrel.ins")});
        case 40085: return Tool_Argv(c.Pdf_Reader, {Documentation_Path("Kestrel_Manual.pdf")});
        case 40084: return Tool_Argv(c.Web_Browser, {Documentation_Path("kr_frame.htm")});
        case 40086: return Tool_Argv(c.Pdf_Reader, {Documentation_Path("Manual_Latticeview.pdf")});
        case 40076: return Tool_Argv(c.Text_Editor, {Documentation_Path("tracewell-2006_news.txt")});
        case 40121: return Tool_Argv(c.Text_Editor, {Documentation_Path("kesref.inf")});
        case 40156: return Tool_Argv(c.Web_Browser, {Documentation_Path("Kestrel_News.htm")});
        case 40130: return Tool_Argv(c.Web_Browser, {std::string(Web_Home_Page)});
        case 40080:
        case 40079: return Tool_Argv(c.Web_Browser, {std::string(Web_Download_Page)});
        default: return {};
    }
}

Launch_Selector Launch_Row_Selector(int id) {
    for (const Selector_Row& r : selector_rows)
        if (r.id == id) return {r.filter, r.title};
    return {};
}

const std::vector<int>& Launch_Row_Ids() {
    static const std::vector<int> ids = {40128, 40132, 40107, 40117, 40129, 40142, 40134, 40108, 40188, 40192,
                                         40178, 40193, 40197, 40104, 40082, 40085, 40084, 40086, 40076, 40121,
                                         40156, 40130, 40080, 40079};
    return ids;
}

Peak_Program Peak_Program_For(std::string_view format_word, std::string_view peak_file) {
    const Startup_Configuration& c = Configuration();
    const std::string file = trimmed(peak_file);
    if (format_word == "BisectixFormat")
        return {"Do you want to run Bisectix06?", "Running Bisectix06", Suite_Program_Argv(c.Exe_Indexing, {file}),
                gui::Os_Wait};
    if (format_word == "ItoFormat")
        return {"Do you want to run RAD15?", "Running RAD15", Suite_Program_Argv(c.Exe_Ito, {"ito_inp.dat"}),
                gui::Os_Wait};
    if (format_word == "TreorFormat")
        return {"Do you want to run TREOR90?", "Running TREOR90", Suite_Program_Argv(c.Exe_Treor, {file}),
                gui::Os_Wait};
    if (format_word == "propseekFormat")
        return {"Do you want to run Propseek?", "Running Propseek", Suite_Program_Argv(c.Exe_Kvector, {file}, true),
                0};
    return {};
}

void Run_Peak_Program(std::string_view format_word, std::string_view peak_file) {
    const Peak_Program p = Peak_Program_For(format_word, peak_file);
    if (p.argv.empty()) return;
    formats::Yes_No_Question_Box(p.question, p.title);
    if (gui::Last_Box_Button() != 1) return;
    if (format_word == "ItoFormat" && !gui::IOsCopyFile(trimmed(peak_file), "ito_inp.dat")) {
        formats::Error_Message(gui::Os_Error().message);
        return;
    }
    int status = 0;
    if (Start_Program(p.argv, p.flags, &status) && (p.flags & gui::Os_Wait) && status != 0)
        formats::Error_Message("The run of " + p.argv.front() + " ended with exit status " + std::to_string(status));
}

void Edit_Text_File(std::string_view file) {
    const std::string name = trimmed(file);
    if (!Preferences().Use_Internal_Editor) {
        Start_Program(Tool_Argv(Configuration().Text_Editor, name.empty() ? std::vector<std::string>{}
                                                                           : std::vector<std::string>{name}),
                      0);
        return;
    }
    Shell_State& s = Shell();
    // One editor window: an open one is reused rather than left behind
    // without its handler.
    if (s.Viewer_Window != gui::Root_Window && gui::Window_Is_Open(s.Viewer_Window))
        gui::Select_Window(s.Viewer_Window);
    else
        s.Viewer_Window = gui::WindowOpenChild("Tracewell text editor", 600, 400);
    gui::WEditFile(name, gui::Edit_Options::Edit_Plain);
}

namespace {

// A row with a file selector: a cancelled selector ends the command.
void run_row(int id) {
    // The two editor rows follow the internal-editor preference.
    if (id == 40107) return Edit_Text_File("");
    if (id == 40104) return Edit_Text_File(Configuration().Last_Control_File);
    std::string file;
    const Launch_Selector sel = Launch_Row_Selector(id);
    if (!sel.filter.empty()) {
        file = gui::WSelectFile(sel.filter, gui::Select_Open | gui::Select_Change_Dir, sel.title);
        if (gui::Last_Selector_Ok() == 0 || core::is_blank(file)) return;
        file = trimmed(file);
    }
    // ITO reads its input under one fixed name in the current directory.
    if (id == 40192 && !gui::IOsCopyFile(file, "ito_inp.dat")) {
        formats::Error_Message(gui::Os_Error().message);
        return;
    }
    Start_Program(Launch_Row_Argv(id, file), 0);
}

}  // namespace

// The program's icon (image 2001): a diffraction profile, one strong and
// two weak peaks over a flat background, drawn on a bitmap of icon size.
// The caller destroys the bitmap.
int Draw_Program_Icon() {
    const int bitmap = gui::WBitmapCreate(Program_Icon_Size, Program_Icon_Size);
    gui::IGrSelect(gui::Gr_Select_Bitmap, bitmap);
    gui::IGrArea(0, 0, 1, 1);
    gui::IGrUnits(0, 0, 1, 1);
    gui::Gr_Fill_Style(gui::Gr_Solid);
    gui::IGrColourN(255, 255, 255);
    gui::IGrRectangle(0, 0, 1, 1);
    gui::Gr_Fill_Style(gui::Gr_Outline);
    gui::IGrColourN(0, 0, 0);
    gui::IGrRectangle(0, 0, 1, 1);
    std::vector<double> x, y;
    for (int k = 0; k <= 40; ++k) {
        const double t = k / 40.0;
        const auto peak = [t](double at, double height) {
            return height * std::exp(-0.5 * (t - at) * (t - at) / (0.03 * 0.03));
        };
        x.push_back(0.05 + 0.9 * t);
        y.push_back(0.12 + peak(0.3, 0.75) + peak(0.6, 0.3) + peak(0.8, 0.2));
    }
    gui::IGrColourN(200, 0, 0);
    gui::Gr_Polyline(x, y);
    return bitmap;
}

// The About dialog: the program's icon, name, the version and date texts
// (both 30 characters, untrimmed) and the credits.
void Show_About_Dialog() {
    using gui::Field_Kind;
    constexpr int About_Dialog = 103, About_Name = 1230, About_Version = 1231, About_Icon = 1288;
    const Startup_Configuration& c = Configuration();
    gui::Dialog_Field icon{About_Icon, Field_Kind::Picture, ""};
    icon.width = Program_Icon_Size;
    icon.height = Program_Icon_Size;
    gui::Dialog_Resource r{About_Dialog,
                           "About...",
                           {icon,
                            {About_Name, Field_Kind::Label, ""},
                            {About_Version, Field_Kind::Label, ""},
                            {1290, Field_Kind::Group_Box, "Authors:"}}};
    int id = 1291;
    for (const std::string& t : c.About_Texts)
        if (!t.empty()) r.fields.push_back({id++, Field_Kind::Label, t});
    r.fields.push_back({1, Field_Kind::Push_Button, "OK"});
    gui::Register_Dialog(r);
    gui::WDialogLoad(About_Dialog);
    auto field30 = [](std::string t) {
        t.resize(30, ' ');
        return t;
    };
    gui::WDialogPutString(About_Name, trimmed(field30(c.Program_Name)));
    gui::WDialogPutString(About_Version, field30(c.Version_Text) + field30(c.Version_Date));
    const int picture = Draw_Program_Icon();
    gui::WDialogSelect(About_Dialog);
    gui::WDialogPutImage(About_Icon, picture);
    gui::WBitmapDestroy(picture);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modal);
    gui::WDialogSelect(About_Dialog);
    gui::WDialogUnload();
}

void Wire_Launch_Commands(Command_Handlers& c) {
    for (const int id : Launch_Row_Ids()) c.Set(id, [id] { run_row(id); });
    c.Set(40018, [] { Show_About_Dialog(); });
    Wire_Refinement_Commands(c);
    Wire_Pdf_Job_Commands(c);
}

}  // namespace kestrel::tracewell
