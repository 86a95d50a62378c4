// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file "ctlcraft.set" (external editor, refinement program,
// browser, last directory, user tools), the "User Defined" menu, the
// viewers of the job's files, printing, and the programs the editor
// starts: argument vectors through the GUI layer (never a shell line), the
// refinement run in the control file's directory.
#include <string>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/hardcopy.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "shell/editor.hpp"

#include <fstream>

namespace kestrel::ctlcraft {

namespace {

std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }
std::string left(std::string_view s) {
    const std::size_t p = s.find_first_not_of(' ');
    return p == std::string_view::npos ? std::string() : std::string(s.substr(p));
}
std::string cut(std::string s, std::size_t n) {
    if (s.size() > n) s.resize(n);
    return s;
}

void error_box(const std::string& text) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, text, "Error Message");
}

std::string settings_file_name(const Editor_Settings& s) {
    if (s.os_kind == "WIND") {
        const std::string suite = trimmed(s.suite_directory);
        return suite.empty() ? std::string("ctlcraft.set") : suite + s.separator + "ctlcraft.set";
    }
    // Without HOME there is no place for the file: it is neither read nor written.
    const std::string home = trimmed(gui::IOsVariable("HOME"));
    return home.empty() ? std::string() : home + s.separator + ".kss" + s.separator + "ctlcraft.set";
}

// The directory of a code (up to its last separator, the separator kept)
// and the name after it.
std::string directory_part(const std::string& name, char sep) {
    const std::size_t s = name.find_last_of(sep);
    return s == std::string::npos ? std::string() : name.substr(0, s + 1);
}
std::string name_part(const std::string& name, char sep) {
    const std::size_t s = name.find_last_of(sep);
    return s == std::string::npos ? name : name.substr(s + 1);
}

// The first file of the job's directory that matches code "*." ext, with
// its directory; empty when none does.
std::vector<std::string> job_files(std::string_view extension) {
    const char sep = editor().settings.separator;
    const std::string code = Job_Code();
    const std::string dir = directory_part(code, sep);
    std::vector<std::string> names =
        gui::IOsDirEntries(dir, name_part(code, sep) + "*." + std::string(extension));
    for (auto& n : names) n = dir + n;
    return names;
}

// Shows a file in the built-in editor window until the user closes it, or
// in the external editor (waited for).
void show_file(const std::string& file) {
    const Editor_Settings& s = editor().settings;
    if (core::is_blank(s.editor)) {
        const int child = gui::WindowOpenChild("External Ctlcraft Text Editor");
        gui::WEditFile(file);
        for (;;) {
            const gui::Message m = gui::Get_Message();
            if (m.kind == gui::Message_Kind::Close_Request && m.window == child) break;
        }
        gui::WindowCloseChild(child);
        return;
    }
    std::vector<std::string> argv = gui::Command_Words(s.editor);
    argv.push_back(file);
    Start_Program(argv, true);
}

}  // namespace

void Parse_Settings_Lines(const std::vector<std::string>& lines, Editor_Settings& s) {
    for (const std::string& raw : lines) {
        if (!raw.empty() && raw[0] == '!') continue;
        // The line whole: a long path (a directory, an editor's command)
        // comes back as it was written.
        const std::string line = left(raw);
        if (line.empty()) continue;
        const std::string key = line.substr(0, 5);
        const std::size_t eq = line.find('=');
        const std::string value = eq == std::string::npos ? line : trimmed(line.substr(eq + 1));
        if (key == "Edito") s.editor = value;
        else if (key == "Kestr") s.refinement_program = value;
        else if (key == "Brows") s.browser = value;
        else if (key == "LastD") s.last_directory = value;
        else if (key == "Tools") {
            if (static_cast<int>(s.tools.size()) >= Max_User_Tools) return;  // the rest is ignored
            if (eq == std::string::npos) continue;
            User_Tool t;
            const std::size_t text = line.find("Text=", eq + 1);
            if (text != std::string::npos) {
                t.command_line = trimmed(line.substr(eq + 1, text - eq - 1));
                t.text = cut(trimmed(line.substr(text + 5)), 20);
            } else {
                t.command_line = value;
                t.text = cut(value, 20);
            }
            const int k = static_cast<int>(s.tools.size()) + 1;
            t.command = k == 1 ? 40043 : 40143 + k;
            s.tools.push_back(t);
        }
    }
}

std::vector<std::string> Settings_File_Lines(const Editor_Settings& s) {
    std::vector<std::string> l = {"! External ASCII Editor for Ctlcraft",
                                  "  Editor = " + trimmed(s.editor),
                                  " ",
                                  "! Executable Kestrel program",
                                  "  Kestrel = " + trimmed(s.refinement_program),
                                  " "};
    if (s.os_kind != "WIND") {
        l.push_back("! Browser for Linux version");
        l.push_back("  Browser = " + trimmed(s.browser));
        l.push_back(" ");
    }
    l.push_back("! Last Directory Worked");
    l.push_back("  LastDirectory = " + trimmed(s.last_directory));
    l.push_back(" ");
    l.push_back("! External Programs");
    for (const User_Tool& t : s.tools)
        l.push_back("  Tools Defined = " + trimmed(t.command_line) + " Text= " + trimmed(t.text));
    l.push_back(" ");
    return l;
}

void Read_Ctlcraft_Settings() {
    Editor_Settings& s = editor().settings;
    s = Editor_Settings{};
    s.suite_directory = gui::IOsVariable("KESTREL");
    s.os_kind = gui::Os_System_Word() == "WIND" ? "WIND" : "UNIX";
    s.separator = gui::Path_Separator();
    s.settings_file = settings_file_name(s);
    if (!s.settings_file.empty() && core::file_exists(s.settings_file)) {
        std::ifstream in(s.settings_file, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
        Parse_Settings_Lines(lines, s);
    } else {
        s.refinement_program = s.os_kind == "WIND" ? "wkesref" : "kesref";
    }
    s.help_directory = trimmed(s.suite_directory) + s.separator + "ctlcraft_htman" + s.separator;
}

bool Write_Ctlcraft_Settings() {
    Editor_Settings& s = editor().settings;
    s.settings_file = settings_file_name(s);
    if (s.settings_file.empty()) return false;
    if (s.os_kind != "WIND") {
        const std::string dir = directory_part(s.settings_file, s.separator);
        if (!dir.empty()) gui::IOsDirMake(dir);
    }
    if (core::is_blank(s.refinement_program)) s.refinement_program = "wkesref";
    s.last_directory = gui::IOsDirName();
    std::string text;
    for (const std::string& l : Settings_File_Lines(s)) text += l + "\n";
    core::Replacement_File out;
    const bool written = out.open(s.settings_file) && (out.write(text), out.commit());
    if (!written) {
        // The system's reason (the directory when it refused), said once.
        error_box("The settings file " + s.settings_file + " cannot be written (" + out.error() + ")" +
                  (core::file_exists(s.settings_file) ? "; the previous one is kept." : "."));
        return false;
    }
    return true;
}

void Build_User_Tools_Menu() {
    const auto& tools = editor().settings.tools;
    if (tools.empty()) {
        gui::WMenuSetState(40042, gui::Menu_State_Kind::Item_Enabled, gui::Item_State::Disabled);
        return;
    }
    gui::WMenuSetString(40043, tools[0].text);
    int anchor = 40043;
    for (std::size_t k = 1; k < tools.size(); ++k) {
        gui::WMenuItemInsert(anchor, tools[k].command, tools[k].text);
        anchor = tools[k].command;
    }
}

void Run_User_Tools(int command) {
    for (const User_Tool& t : editor().settings.tools) {
        if (t.command != command) continue;
        const std::vector<std::string> argv = gui::Command_Words(t.command_line);
        if (argv.empty()) continue;
        Start_Program(argv, false);
    }
}

bool Start_Program(const std::vector<std::string>& argv, bool wait, const std::string& directory) {
    if (argv.empty()) return false;
    std::string saved;
    if (!directory.empty()) {
        saved = gui::IOsDirName();
        if (!gui::IOsDirChange(directory)) {
            error_box("The program " + argv[0] + " cannot be started in " + directory + ": " +
                      gui::Os_Error().message);
            return false;
        }
    }
    const int rc = gui::IOsCommand(argv, wait ? gui::Os_Wait : 0);
    const std::string why = rc < 0 && gui::Os_Error().flag ? gui::Os_Error().message : std::string();
    if (!saved.empty()) gui::IOsDirChange(saved);
    if (rc < 0) {
        error_box("The program " + argv[0] + " cannot be started: " + why);
        return false;
    }
    return true;
}

void View_File_In_Editor(std::string_view extension) {
    const std::vector<std::string> files = job_files(extension);
    show_file(files.empty() ? std::string() : files.front());
}

void Print_Files() {
    const std::string name = gui::WSelectFile("Kestrel Files|*.pcr;*.out|", gui::Select_Open, "Print Kestrel Files");
    if (gui::Last_Selector_Ok() != 1 || core::is_blank(name)) return;
    if (!gui::IGrHardCopyTextFile(trimmed(name)))
        error_box("The file " + trimmed(name) + " cannot be printed: " + gui::Gr_Error());
}

Run_Command Refinement_Command(const std::string& program, const std::string& code, const std::string& data) {
    const char sep = editor().settings.separator;
    Run_Command r;
    r.argv = gui::Command_Words(program);
    r.directory = directory_part(code, sep);
    r.argv.push_back(name_part(code, sep));
    if (!data.empty()) {
        // A data file beside the control file is named alone; one elsewhere keeps its path.
        const std::string d = directory_part(data, sep);
        r.argv.push_back(d.empty() || d == r.directory ? name_part(data, sep) : data);
    }
    return r;
}

void Run_Refinement_From_Editor() {
    Editor& ed = editor();
    std::string code = Job_Code();
    if (code.empty()) {
        const std::string name = gui::WSelectFile("Kestrel Input File|*.pcr|", gui::Select_Open, "Kestrel Files (PCR)");
        if (gui::Last_Selector_Ok() != 1 || core::is_blank(name)) return;
        code = Code_From_Argument(name);
    }
    // The run reads the file: the job is written first when it was not
    // saved or was changed since, and a failed write stops the run. A job
    // read without some of its lines is written only when the user says so,
    // and runs only then.
    const Incomplete_Job_Answer incomplete = Ask_Before_Writing_Incomplete_Job("running it");
    if (incomplete == Incomplete_Job_Answer::Saved) code = Job_Code();
    else if (incomplete != Incomplete_Job_Answer::Not_Asked) return;
    else if (Job_Needs_Write()) {
        if (!Save_Pcr()) return;
        code = Job_Code();
    }
    std::string data;
    const auto& job = *ed.job;
    if (job.state.kept.header.Single_Pattern_Layout && !core::file_exists(code + ".dat") &&
        !core::file_exists(code + ".int") && !core::file_exists(code + ".csv") &&
        std::abs(job.state.r.pattern[0].Job) <= 1) {
        const std::string chosen =
            gui::WSelectFile("Kestrel Data File|*.dat;*.int;*.csv|", gui::Select_Open, "Kestrel Files (DAT, INT, etc)");
        if (gui::Last_Selector_Ok() == 1 && !core::is_blank(chosen)) {
            data = trimmed(chosen);
            const std::size_t dot = data.rfind('.');
            const std::size_t slash = data.find_last_of(ed.settings.separator);
            if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) data.resize(dot);
        }
    }
    const Run_Command run = Refinement_Command(ed.settings.refinement_program, code, data);
    if (run.argv.size() < 2) {
        error_box("No refinement program is set in the settings file " + ed.settings.settings_file);
        return;
    }
    if (!Start_Program(run.argv, true, run.directory)) return;
    gui::WMessageBox(gui::Box_Buttons::Yes_No, gui::Box_Icon::Question, 1, "Re-load PCR File?", "");
    if (gui::Last_Box_Button() == 1) {
        // The file the run read: the job's, or the one chosen for the run.
        const std::string previous = Job_Code();
        Set_Job_Code(code);
        if (!Load_Pcr_Job()) Set_Job_Code(previous);
    }
    if (code != Job_Code()) return;
    // The question was asked: the run's change is not asked about again.
    if (ed.Pcr_File_Stamp[0] > 0) ed.Pcr_File_Stamp = Stamp_Of(code + ".pcr");
}

}  // namespace kestrel::ctlcraft
