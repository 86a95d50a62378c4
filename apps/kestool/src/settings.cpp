// SPDX-License-Identifier: GPL-3.0-or-later
// The tool bar's environment, its settings file kestool.set, and the current
// file taken from the command line.
#include <string>

#include "kestool.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"

namespace kestrel::kestool {

namespace {

// Builds the paths and defaults that depend on the system, overlays them with the lines of the
// settings file, and writes the settings back as text. All of it works on the single Kestool_State
// that kestool_state() hands out. Reading runs in layers: the environment gives the file's path,
// the defaults fill the settings, and the file's lines then override them. The command line is
// taken after that, because it needs the separator and the current directory that reading has set.
// Reader and writer are tied by the first five characters of each key, so a key must change in
// both.
constexpr std::size_t settings_line_length = 250;

// Trailing blanks go first, then the separator is added only when missing: "/opt/kes" and
// "/opt/kes/" both give "/opt/kes/". An empty directory stays empty, so names appended to it
// become relative and do not land in the root directory.
std::string with_separator(std::string_view dir, char sep) {
    std::string d(core::trim_right(dir));
    if (!d.empty() && d.back() != sep) d += sep;
    return d;
}

// The text after the first '=', left-adjusted and trimmed; the whole text
// when there is none.
std::string value_of(std::string_view line) {
    const std::size_t eq = line.find('=');
    return std::string(core::trim(eq == std::string_view::npos ? line : line.substr(eq + 1)));
}

// Cuts first and trims afterwards, so a cut that falls behind a blank leaves no blank at the end.
std::string cut(std::string_view s, std::size_t n) {
    return std::string(core::trim_right(s.substr(0, std::min(n, s.size()))));
}

}  // namespace

// The state is created at the first call and lives until the program ends. kestool_Main resets it
// by assignment, so references taken earlier stay valid but see the new values.
Kestool_State& kestool_state() {
    static Kestool_State state;
    return state;
}

// Works from its arguments alone and touches neither the state nor the disk. It leaves
// own_directory untouched; Read_Toolbar_Settings fills that in afterwards. With "LINU", "/opt/kes"
// and "/home/u" the help directory is "/opt/kes/Html/" and the settings file
// "/home/u/.kss/kestool.set".
Toolbar_Environment Derive_Environment(std::string_view system_word, std::string_view kestrel_dir,
                                       std::string_view home) {
    Toolbar_Environment env;
    env.system_word = std::string(system_word);
    const bool windows = system_word == "WIND";
    env.separator = windows ? '\\' : '/';
    const char sep = env.separator;
    env.suite_directory = with_separator(kestrel_dir, sep);
    const std::string& s = env.suite_directory;
    env.help_directory = s + (windows ? "Help" : "Html") + sep;
    env.documents_directory = s + "Docs" + sep;
    env.dimension_file = s + "kestrel.dim";
    if (windows) {
        // On Windows the settings belong to the suite directory and are shared by its users;
        // elsewhere each home directory has its own.
        env.settings_file = s + "kestool.set";
        env.terminal_command = "cmd.exe";
        env.file_manager_command = "explorer.exe";
    } else {
        env.settings_file = std::string(core::trim_right(home)) + sep + ".kss" + sep + "kestool.set";
        if (system_word == "LINU") {
            env.terminal_command = std::string(Linux_Terminal);
            env.file_manager_command = std::string(Linux_File_Manager);
        }
    }
    return env;
}

// Sets only what differs between systems; the other members keep the initial values of
// Toolbar_Settings. The last branch serves every system word other than WIND and LINU.
Toolbar_Settings Default_Settings(std::string_view system_word) {
    Toolbar_Settings s;
    if (system_word == "WIND") {
        s.browser = "C:\\Program Files (x86)\\Mozilla Firefox\\firefox.exe";
        s.prefix = "cmd /t:0e /c";
    } else if (system_word == "LINU") {
        // The desktop's opener starts the user's own browser.
        s.browser = "xdg-open";
        s.prefix = std::string(Linux_Console_Prefix);
    } else {
        s.editor = "open";
        s.browser = "open";
        s.prefix = "xterm -e";
    }
    return s;
}

// Changes only the settings that a line names, so s must already hold the defaults. Keys are
// compared by their first five characters and with their case: "r_w2006" is recognised as "r_w20".
// Lines with an unknown key are skipped, and of two lines with the same single-valued key the
// later one wins.
void Apply_Settings_Lines(const std::vector<std::string>& lines, char separator, Toolbar_Settings& s) {
    for (const std::string& raw : lines) {
        std::string line = cut(raw, settings_line_length);
        // A file written on Windows keeps its carriage returns.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        const std::string_view text = core::trim(line);
        // Skips the blank lines and the comment lines that Settings_File_Lines puts around its
        // entries.
        if (text.empty() || text[0] == '!') continue;
        const std::string_view key = text.substr(0, std::min<std::size_t>(5, text.size()));
        const std::string value = value_of(text);
        // The after-run flag of Mapsynth is written "r_revavuz"; older files
        // hold "r_fou".
        if (key == "r_fou" || key == "r_rev") {
            // The run flags count by presence: a line can switch one on, but none can switch it
            // off, whatever follows the key.
            s.run_mapsynth = true;
        } else if (key == "r_w20") {
            s.run_tracewell2006 = true;
        } else if (key == "r_win") {
            s.run_tracewell = true;
        } else if (key == "r_qsc") {
            s.run_latticeview = true;
        } else if (key == "r_ves") {
            s.run_vesta = true;
        } else if (key == "r_kes") {
            // The name matters as well as the flag: Run_Refinement takes a program whose name does
            // not begin with w for a console program and starts it behind the prefix.
            s.refinement_program = "kesref";
            s.console_refinement = true;
        } else if (key == "Prefi") {
            // An empty prefix, behaviour or browser keeps the default, whereas an empty editor,
            // VESTA or viewer entry is taken over as empty.
            if (!value.empty()) s.prefix = value;
        } else if (key == "Behav") {
            if (!value.empty()) s.behaviour = cut(value, 10);
        } else if (key == "Edito") {
            s.editor = value;
        } else if (key == "VESTA") {
            s.vesta_program = value;
        } else if (key == "Brows") {
            if (!value.empty()) s.browser = value;
        } else if (key == "PDFVi") {
            s.pdf_viewer = value;
        } else if (key == "PSVie") {
            s.ps_viewer = value;
        } else if (key == "LastD") {
            s.last_directory = value.empty() ? value : with_separator(value, separator);
        } else if (key == "Tools") {
            const std::size_t eq = text.find('=');
            // A fourth tool, or a line without '=', is dropped before the count is raised, so
            // tool_count stays a valid bound for the three slots.
            if (s.tool_count >= 3 || eq == std::string_view::npos) continue;
            External_Tool& t = s.tools[static_cast<std::size_t>(s.tool_count++)];
            // The line holds two '=': the first ends the key, the second belongs to the label's
            // mark. "Tools Defined = gedit Text= Edit" leaves " gedit Text= Edit", which gives the
            // command "gedit" and the label "Edit".
            const std::string_view rest = text.substr(eq + 1);
            const std::size_t mark = rest.find("Text=");
            if (mark != std::string_view::npos) {
                t.command = cut(core::trim(rest.substr(0, mark)), External_Tool::command_length);
                // The 5 is the length of "Text=".
                t.label = cut(core::trim(rest.substr(mark + 5)), External_Tool::label_length);
            } else {
                // Without a mark the whole value serves as both command and label.
                t.command = cut(value, External_Tool::command_length);
                t.label = cut(value, External_Tool::label_length);
            }
        }
    }
}

// Produces lines that Apply_Settings_Lines reads back. A flag that is off is left out, since the
// reader has no way to clear one. Only console_refinement is written for the refinement program;
// its name is set again from the "r_kes" key on reading.
std::vector<std::string> Settings_File_Lines(const Toolbar_Settings& s) {
    std::vector<std::string> out;
    // Each entry is a comment, the key with its value, and a blank line. An empty value is still
    // written, so the user finds the key in the file to fill in.
    const auto entry = [&](const char* comment, const char* key, std::string_view value) {
        out.emplace_back(comment);
        out.push_back(std::string("  ") + key + " = " + std::string(core::trim_right(value)));
        out.emplace_back(" ");
    };
    out.emplace_back("! Behaviour of programs after running Kestrel from the Toolbar");
    if (s.run_mapsynth) out.emplace_back("r_revavuz     !Run Revavuz after Kestrel");
    if (s.run_latticeview) out.emplace_back("r_qsc         !Run Latticeview after Kestrel");
    if (s.run_tracewell) out.emplace_back("r_win         !Run Tracewell after Kestrel");
    if (s.run_tracewell2006) out.emplace_back("r_w2006       !Run Tracewell -2006 after Kestrel");
    if (s.run_vesta) out.emplace_back("r_vesta       !Run VESTA after Kestrel");
    if (s.console_refinement) out.emplace_back("r_kesref        !Run kesref (Kestrel console) instead of wkesref");
    out.emplace_back(" ");
    entry("! External ASCII Editor for the Toolbar", "Editor", s.editor);
    entry("! Executable VESTA program", "VESTA", s.vesta_program);
    entry("! Browser program version", "Browser", s.browser);
    entry("! PDF Viewer program", "PDFViewer", s.pdf_viewer);
    entry("! PS Viewer program version", "PSViewer", s.ps_viewer);
    entry("! Behaviour of the toolbar (Always on Top - onTop, or Expose)", "Behaviour", s.behaviour);
    entry("! Prefix for launching console programs", "Prefix", s.prefix);
    if (s.tool_count > 0) {
        out.emplace_back("! External Programs");
        for (int i = 0; i < s.tool_count && i < 3; ++i) {
            const External_Tool& t = s.tools[static_cast<std::size_t>(i)];
            out.push_back("  Tools Defined = " + std::string(core::trim_right(t.command)) + " Text= " +
                          std::string(core::trim_right(t.label)));
        }
        out.emplace_back(" ");
    }
    entry("! Last Working Directory", "LastDirectory", s.last_directory);
    return out;
}

namespace {

// The lines of the settings file; none when it does not exist or cannot be
// opened.
std::vector<std::string> settings_file_lines(const std::string& path) {
    // A missing or unreadable file gives the same empty result, and the caller then simply runs on
    // the defaults.
    std::vector<std::string> lines;
    if (!core::file_exists(path)) return lines;
    int unit = -1;
    core::Find_Free_Unit(unit);
    if (unit < 0 || core::unit_open(unit, path, core::Open_Status::Old, core::Open_Action::Read) != 0) return lines;
    std::string line(settings_line_length, ' ');
    while (core::unit_read_record(unit, line) == 0) lines.push_back(line);
    core::unit_close(unit);
    return lines;
}

}  // namespace

void Hand_Pdf_Viewer_To_Layer() {
    const auto& st = kestool_state();
    if (st.env.system_word == "WIND") return;
    gui::Set_Help_Viewer(gui::Help_Viewer_Pdf, st.settings.pdf_viewer);
}

// The order matters: the environment supplies the path and separator for the file, and the
// defaults must be in place before its lines are applied.
void Read_Toolbar_Settings() {
    auto& st = kestool_state();
    const std::string system = gui::Os_System_Word();
    st.env = Derive_Environment(system, gui::IOsVariable("KESTREL"), gui::IOsVariable("HOME"));
    // Must follow the assignment of st.env, which would wipe it. The lookup goes through /proc, so
    // Windows is left out.
    if (system != "WIND") st.env.own_directory = Executable_Directory();
    st.settings = Default_Settings(system);
    Apply_Settings_Lines(settings_file_lines(st.env.settings_file), st.env.separator, st.settings);
    if (!st.settings.last_directory.empty()) {
        st.file.working_directory = st.settings.last_directory;
        // Take_Command_Line_File clears the stored working directory, but then asks for the
        // process's current one, so the change made here is what carries the last directory over.
        gui::IOsDirChange(st.settings.last_directory);
    }
    // The help files' viewer: a PDF viewer of the settings opens the manuals.
    if (!core::is_blank(st.settings.pdf_viewer)) Hand_Pdf_Viewer_To_Layer();
}

bool Write_Text_File(std::string_view path, const std::vector<std::string>& lines, bool trim) {
    int unit = -1;
    core::Find_Free_Unit(unit);
    if (unit < 0) return false;
    // A replacement: written beside the file and renamed over it at the close.
    if (core::unit_open(unit, path, core::Open_Status::Replace, core::Open_Action::Write) != 0) return false;
    bool ok = true;
    // The write stands before "&& ok", so each line is still attempted after a failure, while one
    // failure is enough to keep ok false.
    for (const std::string& l : lines) ok = core::unit_write_record(unit, trim ? core::trim_right(l) : std::string_view(l)) == 0 && ok;
    if (!ok) {
        core::unit_close(unit, false);
        return false;
    }
    // The result of the close counts too, because the new file takes its place only there.
    return core::unit_close(unit) == 0;
}

void Write_Toolbar_Settings(std::string_view caller_tag) {
    auto& st = kestool_state();
    if (st.env.system_word != "WIND") {
        const std::string& f = st.env.settings_file;
        const std::size_t sep = f.rfind(st.env.separator);
        // Makes the directory that holds the file, such as "/home/u/.kss". With sep at 0 the file
        // would lie in the root directory and the name to make would be empty.
        if (sep != std::string::npos && sep > 0) gui::IOsDirMake(f.substr(0, sep));
    }
    // Stores the directory the process is in at this moment, replacing the one read at start-up.
    st.settings.last_directory = std::string(core::trim(gui::IOsDirName()));
    if (!Write_Text_File(st.env.settings_file, Settings_File_Lines(st.settings), false)) {
        formats::Error_Message(" The settings file " + st.env.settings_file +
                               " cannot be written; the previous one is kept");
        return;
    }
    // Success is reported only to a caller whose tag begins with "dialog_box"; the save at program
    // end passes an empty tag and stays silent. A failure is reported in both cases.
    if (caller_tag.size() >= 10 && caller_tag.substr(0, 10) == "dialog_box")
        formats::Info_Message(" Preferences have been saved in " + st.env.settings_file + " setting file");
}

// The type is cut to five characters and excludes the dot. "a.b.pcr" gives "a.b" and "pcr" at the
// last dot, but "a" and "b.pcr" at the first. A name ending in a dot gives an empty type.
// file_name must not view the string passed as code, which is overwritten before the type is read.
void Split_Code_Type(std::string_view file_name, bool at_last_dot, std::string& code, std::string& type) {
    const std::string_view name = core::trim_right(file_name);
    const std::size_t dot = at_last_dot ? name.rfind('.') : name.find('.');
    if (dot == std::string_view::npos) {
        code = std::string(name);
        type.clear();
        return;
    }
    code = std::string(name.substr(0, dot));
    type = std::string(name.substr(dot + 1, 5));
}

void Take_Command_Line_File(const std::vector<std::string>& args) {
    auto& st = kestool_state();
    Current_Code_File& f = st.file;
    f = Current_Code_File{};
    std::string taken;
    // With no argument, or with more than two, no file is taken; with two, the second is ignored.
    if (args.size() == 1 || args.size() == 2) taken = args[0].substr(0, std::min<std::size_t>(1024, args[0].size()));
    taken = std::string(core::trim(taken));
    if (!taken.empty()) {
        const std::size_t p = taken.rfind(st.env.separator);
        if (p != std::string::npos) {
            // The directory keeps its trailing separator: "/data/a.b.pcr" splits into "/data/" and
            // "a.b.pcr".
            f.working_directory = taken.substr(0, p + 1);
            f.file_name = taken.substr(p + 1);
        } else {
            f.file_name = taken;
        }
    }
    if (f.working_directory.empty())
        f.working_directory = with_separator(gui::IOsDirName(), st.env.separator);
    else
        gui::IOsDirChange(f.working_directory);
    // The code is the name up to its last dot, so that the programs started
    // on code + extension find this file (a.b.pcr: a.b, not a).
    if (!f.file_name.empty()) Split_Code_Type(f.file_name, true, f.code, f.type);
}

// Names of up to 75 characters pass unchanged. Longer ones become 5 + 3 + 67 = 75 characters, so
// of a name of 100 the 28 after the first five are replaced by dots. The end is favoured because
// it tells directories apart.
std::string Shortened_Directory(std::string_view directory) {
    const std::string_view d = core::trim_right(directory);
    if (d.size() < 76) return std::string(d);
    return std::string(d.substr(0, 5)) + "..." + std::string(d.substr(d.size() - 67));
}

}  // namespace kestrel::kestool
