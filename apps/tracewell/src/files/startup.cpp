// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/startup.hpp"

#include <cstdio>
#include <cstdlib>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/os.hpp"
#include "plot/preferences.hpp"

namespace kestrel::tracewell {

// The outside programs and the suite's program names, per system.
const std::array<System_Programs_Row, 3> System_Programs = {{
    {"LINU",
     '/',
     "gedit",
     "gnome-open",
     "firefox",
     "acroread",
     "",
     "",
     "gzip",
     "xterm",
     "xterm -e",
     {"wkesref", "ctlcraft", "latticeview", "glinkmeter", "gsymmodes", "mapforge", "bisectix06",
      "propseek", "treor90", "Rawpull", "rad15", "radialsum"}},
    {"MACO",
     '/',
     "bbedit",
     "open .",
     "open -a firefox",
     "open -a acroread",
     "",
     "",
     "",
     "xterm",
     "xterm -e",
     {"wkesref", "ctlcraft", "latticeview", "glinkmeter", "gsymmodes", "mapforge", "bisectix06",
      "propseek", "treor90", "Rawpull", "rad15", "radialsum"}},
    {"WIND",
     '\\',
     "notepad.exe",
     "explorer.exe",
     "C:\\Program Files\\Internet Explorer\\iexplore.exe",
     "",
     "",
     "",
     "7zFM",
     "cmd.exe",
     "cmd /t:0e /c",
     {"wkesref.exe", "ctlcraft.exe", "latticeview.exe", "glinkmeter.exe", "gsymmodes.exe",
      "mapforge.exe", "wbisectix06.exe", "propseek.exe", "wtreor90.exe", "Rawpull", "wito15.exe",
      "Radialsum"}},
}};

namespace {

// Longest line taken from tracewell.dir and kestrel.dir; it equals the 512 characters given for
// the directory fields of the configuration.
constexpr std::size_t directory_line_length = 512;
// Record length for kestool.set, and also the limit to which the second line of kestrel.dir is
// cut.
constexpr std::size_t settings_line_length = 132;

// A fault of the program: its text in a box, then the end with a failure
// status and the open units closed.
[[noreturn]] void fault_stop(std::string_view text) {
    // Control never comes back from here, so init_configure can use the settings name right after
    // testing for it.
    formats::Error_Message(text);
    core::close_all_units();
    std::fflush(nullptr);
    std::exit(1);
}

// Returns a copy, so the result outlives the text it was cut from and may be assigned back to that
// same string.
std::string trimmed(std::string_view s) {
    return std::string(core::trim(s));
}

// Drops trailing blanks first, since a separator followed by blanks would otherwise be missed. One
// separator at most is taken off: "/opt/suite/ " becomes "/opt/suite", while "/opt/suite//" keeps
// one. An empty text stays empty.
void remove_trailing_separator(std::string& dir, char sep) {
    dir = std::string(core::trim_right(dir));
    if (!dir.empty() && dir.back() == sep) dir.pop_back();
}

// Opens an existing file for reading on a free unit; -1 when it cannot.
int open_for_reading(const std::string& path) {
    // A unit returned from here is open, and the caller has to close it; both readers below do so
    // after their loop.
    int unit = -1;
    core::Find_Free_Unit(unit);
    if (unit < 0) return -1;
    if (core::unit_open(unit, path, core::Open_Status::Old, core::Open_Action::Read) != 0)
        return -1;
    return unit;
}

// kestool.set: the value of its last-directory line, when it has one.
// kestool writes its key lines indented ("  LastDirectory = /data/run/"), so
// a line is judged by its text after the leading blanks; empty lines and
// comments ("!") are passed over, and the key is compared in upper case.
std::optional<std::string> last_directory_of(const std::string& path) {
    // An empty optional means the file could not be opened or has no such line; an empty string
    // means the line is there but without a value. The caller changes directory for neither.
    const int unit = open_for_reading(path);
    if (unit < 0) return std::nullopt;
    std::optional<std::string> found;
    std::string line(settings_line_length, ' ');
    // The first matching line ends the search, even when its value is empty; a failed read or the
    // end of the file ends it too.
    while (!found && core::unit_read_record(unit, line) == 0) {
        // A file written on Windows keeps its carriage returns.
        for (char& c : line)
            if (c == '\r') c = ' ';
        // This view points into the line buffer, which the next read overwrites, so the value is
        // copied out before the loop goes round.
        const std::string_view text = core::trim(line);
        if (text.empty() || text[0] == '!') continue;
        // Five characters decide: "LastDirectory = /data/run/" gives "LASTD" and passes. The
        // length is capped at that of the text, so a shorter line simply fails to match.
        if (core::Upper_Case(text.substr(0, std::min<std::size_t>(5, text.size()))) != "LASTD")
            continue;
        const std::size_t eq = text.find('=');
        // Everything after the first "=" is the value, so a path that itself holds "=" stays
        // whole. Without any "=" the value is empty.
        found = eq == std::string_view::npos ? std::string() : trimmed(text.substr(eq + 1));
    }
    core::unit_close(unit);
    return found;
}

// The first lines of a small text file (n of them at most, each cut to its
// length); fewer when the file ends or cannot be read.
std::vector<std::string> first_lines(const std::string& path, int n, std::size_t length) {
    // A file that cannot be opened gives the same empty list as a file without lines, so callers
    // test for empty before taking an element.
    std::vector<std::string> out;
    const int unit = open_for_reading(path);
    if (unit < 0) return out;
    for (int i = 0; i < n; ++i) {
        std::string line(length, ' ');
        if (core::unit_read_record(unit, line) != 0) break;
        for (char& c : line)
            if (c == '\r') c = ' ';
        // Blank lines are kept as empty strings, so element i is line i + 1 of the file. Leading
        // blanks stay too; callers trim them where they matter.
        out.push_back(std::string(core::trim_right(line)));
    }
    core::unit_close(unit);
    return out;
}

}  // namespace

// Built on the first call and the same object ever after, so references held by different
// functions all see each other's changes.
Startup_Configuration& Configuration() {
    static Startup_Configuration configuration;
    return configuration;
}

bool Configure_For_System(std::string_view op_system) {
    // The word must match a row exactly, in upper case and without blanks. Nothing is assigned
    // before a match, which is what leaves the configuration untouched for an unknown word.
    for (const System_Programs_Row& row : System_Programs) {
        if (op_system != row.Op_System) continue;
        Startup_Configuration& c = Configuration();
        c.Op_System = row.Op_System;
        c.Path_Separator = row.Path_Separator;
        c.Line_End = "\r\n";
        c.Text_Editor = row.Text_Editor;
        c.File_Explorer = row.File_Explorer;
        c.Web_Browser = row.Web_Browser;
        c.Pdf_Reader = row.Pdf_Reader;
        c.Cif_Viewer = row.Cif_Viewer;
        c.Ps_Viewer = row.Ps_Viewer;
        c.Compression_Program = row.Compression_Program;
        c.Terminal_Program = row.Terminal_Program;
        c.Console_Prefix = row.Console_Prefix;
        // The order here must follow the Programs column of the table: entry 0, "wkesref" on
        // Linux, goes to Exe_Refinement and entry 11 to Exe_Pdf_Program. The loop below runs over
        // the column's length, so a program added there needs its pointer here as well.
        std::string* programs[] = {&c.Exe_Refinement,   &c.Exe_Editor,  &c.Exe_Viewer,
                                   &c.Exe_Bond_Program, &c.Exe_Irreps,  &c.Exe_Revavuz,
                                   &c.Exe_Indexing,     &c.Exe_Kvector, &c.Exe_Treor,
                                   &c.Exe_Raw_Data,     &c.Exe_Ito,     &c.Exe_Pdf_Program};
        for (std::size_t i = 0; i < row.Programs.size(); ++i) *programs[i] = row.Programs[i];
        return true;
    }
    return false;
}

// Characters missing after the point become blanks inside the name: "V2.5" gives "pwick25 .set".
// The last point counts, so "1.2.34" gives "pwick234.set".
std::optional<std::string> Settings_File_Name_For(std::string_view version_text) {
    const std::string_view v = core::trim_right(version_text);
    const std::size_t dot = v.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    // The character before the point and the two after it, blank when the
    // text has none there.
    const auto at = [&](std::size_t i) { return i < v.size() ? v[i] : ' '; };
    std::string name = "pwick";
    name += dot > 0 ? v[dot - 1] : ' ';
    name += at(dot + 1);
    name += at(dot + 2);
    return name + ".set";
}

void init_configure() {
    Startup_Configuration& c = Configuration();
    c.Program_Name = "Tracewell-2006";
    c.Version_Text = "Version: 0.50";
    c.Version_Date = "June 2013";
    c.Description_1 = "a Powder Diffraction graphic tool";
    c.Description_2 = "for Windows, Linux and MacOS";
    c.About_Texts = {"Tracewell-2006", "The pattern plotter of the Kestrel Suite",
                     "Free software under the GNU General Public License, version 3 or later",
                     "https://kestrel.invalid"};
    Plotter_Preferences& p = Preferences();
    p.Main_Width = Default_Window_Width;
    p.Main_Height = Default_Window_Height;
    p.Title_Back_Colour = Rgb(130, 200, 130);
    p.Title_Text_Colour = Rgb(0, 0, 255);
    p.Main_Flag = true;

    // Has to come before Read_Directory_Files, which builds its paths with the separator and
    // chooses the settings directory by the system word set here.
    if (!Configure_For_System(gui::Os_System_Word())) fault_stop("Fault: Unknown Operating System ");
    // Taken now because Read_Directory_Files may change the current directory afterwards.
    c.Initial_Directory = gui::IOsDirName();

    // Depends on the version text set above; a new version text must keep a point or the program
    // stops at start.
    const std::optional<std::string> name = Settings_File_Name_For(c.Version_Text);
    if (!name) fault_stop("Fault: /pwk_initialize/init_configure/03 bad setfilename");
    c.Settings_File_Name = *name;
    c.Recent_List_File_Name = "tracewell.mlf";
    c.Recent_Files.fill("-");
}

void Read_Directory_Files() {
    Startup_Configuration& c = Configuration();
    const char sep = c.Path_Separator;
    // A suite directory already set is kept while it exists; otherwise the environment decides,
    // and a value naming no existing directory is dropped.
    if (!core::directory_exists(c.Suite_Directory)) {
        c.Suite_Directory = gui::IOsVariable("KESTREL");
        if (!core::directory_exists(c.Suite_Directory)) c.Suite_Directory.clear();
    }
    c.Suite_Directory = trimmed(c.Suite_Directory);

    if (c.Op_System == "WIND") {
        c.Settings_Directory = c.Suite_Directory;
    } else {
        c.Settings_Directory =
            std::string(core::trim_right(gui::IOsVariable("HOME"))) + sep + ".kss";
        // Done before the return for a missing suite directory, so outside Windows
        // Write_Directory_File has a settings directory even then.
        if (!core::directory_exists(c.Settings_Directory)) gui::IOsDirMake(c.Settings_Directory);
    }
    // Cleared ahead of the returns below, so nothing from an earlier call survives when a file is
    // missing.
    c.Last_Control_File.clear();
    c.Control_File_Buffer.clear();
    c.Start_Directory.clear();
    if (c.Suite_Directory.empty()) return;

    // Both are stripped because on Windows the settings directory was copied from the suite
    // directory with any separator still on it; the paths below add their own.
    remove_trailing_separator(c.Suite_Directory, sep);
    remove_trailing_separator(c.Settings_Directory, sep);
    const std::string dir = c.Settings_Directory + sep;

    const std::string kestool_file = dir + "kestool.set";
    // The existence of kestool.set decides, not its content: when it is there without a last
    // directory, tracewell.dir is not consulted and the current directory stays.
    if (core::file_exists(kestool_file)) {
        if (const std::optional<std::string> last = last_directory_of(kestool_file)) {
            c.Start_Directory = *last;
            if (!c.Start_Directory.empty()) gui::IOsDirChange(c.Start_Directory);
        }
    } else if (core::file_exists(dir + "tracewell.dir")) {
        const std::vector<std::string> lines =
            first_lines(dir + "tracewell.dir", 1, directory_line_length);
        if (!lines.empty()) {
            c.Start_Directory = trimmed(lines[0]);
            if (!c.Start_Directory.empty()) gui::IOsDirChange(c.Start_Directory);
        }
    }

    const std::string kestrel_file = dir + "kestrel.dir";
    if (!core::file_exists(kestrel_file)) return;
    const std::vector<std::string> lines = first_lines(kestrel_file, 2, directory_line_length);
    if (lines.empty()) return;
    c.Last_Control_File = lines[0];
    const std::string second =
        lines.size() > 1
            ? trimmed(lines[1].substr(0, std::min(lines[1].size(), settings_line_length)))
            : std::string();
    // An empty second line means no control file. One holding a separator is taken as a full path.
    // A bare name is joined to the first line as it stands, so that line must end in a separator:
    // "/data/run/" and "a.pcr" give "/data/run/a.pcr".
    if (second.empty())
        c.Last_Control_File.clear();
    else if (second.find(sep) != std::string::npos)
        c.Last_Control_File = second;
    else
        c.Last_Control_File = trimmed(lines[0]) + second;
}

bool Write_Directory_File() {
    Startup_Configuration& c = Configuration();
    // Updated in memory before anything is written, so it holds the current directory even when
    // the file cannot be written.
    c.Start_Directory = trimmed(gui::IOsDirName());
    // Returns false in each case, so a failing step can report and leave in one statement.
    const auto report = [](const std::string& text) {
        std::fprintf(stderr, "tracewell: %s\n", text.c_str());
        std::fflush(stderr);
        return false;
    };
    // Empty when Read_Directory_Files has not run, or on Windows when no suite directory was
    // found.
    const std::string dir(core::trim_right(c.Settings_Directory));
    if (dir.empty())
        return report("no settings directory: the working directory is not remembered");
    // The outcome is not tested here; if the directory still does not exist, opening the file in
    // it fails and is reported below.
    if (!core::directory_exists(dir)) gui::IOsDirMake(dir);
    const std::string path = dir + c.Path_Separator + "tracewell.dir";
    int unit = -1;
    core::Find_Free_Unit(unit);
    std::string message;
    // A replacement: written beside the old file, renamed over it at the close.
    if (unit < 0 || core::unit_open(unit, path, core::Open_Status::Replace,
                                    core::Open_Action::Write, &message) != 0)
        return report("cannot write " + path + (message.empty() ? std::string() : ": " + message));
    if (core::unit_write_record(unit, c.Start_Directory) != 0) {
        core::unit_close(unit, false);
        return report("cannot write " + path + ": " + core::unit_last_error());
    }
    // The close counts as a step of the write: the new file takes the old one's place only here,
    // so a record written without error is not yet a success.
    if (core::unit_close(unit) != 0)
        return report("cannot write " + path + ": " + core::unit_last_error());
    return true;
}

}  // namespace kestrel::tracewell
