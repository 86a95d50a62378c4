// SPDX-License-Identifier: GPL-3.0-or-later
// Launching of programs: argument vectors (never a shell command line), the
// launch table, the refinement run and its after-run programs, the viewer
// starters and the browser.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>  // for read_symlink
#include <string>

#include "kestool.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"

namespace kestrel::kestool {

namespace {

// The executables of the suite that the tool bar starts; a missing one is
// reported as not existing yet rather than as not installed.
constexpr std::array<std::string_view, 14> suite_programs = {
    "wkesref", "kesref",    "ctlcraft", "tracewell", "latticeview", "mapforge",   "gmergix",
    "symsift", "gsymmodes", "symcon",   "propseek",  "stackfit",    "coolsearch", "bisectix06"};

std::string base_name(std::string_view path) {
    const std::size_t p = path.find_last_of("/\\");
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string program_missing_text(std::string_view name) {
    const std::string base = base_name(name);
    if (std::find(suite_programs.begin(), suite_programs.end(), base) != suite_programs.end())
        return "Sorry, the program " + base +
               " does not exist yet in this Kestrel Suite (it was found neither in the suite directory nor on PATH)!";
    return "Sorry, the program " + std::string(name) + " was found neither in the suite directory nor on PATH!";
}

int os_flags(int flags) {
    int f = 0;
    if (flags & 1) f |= gui::Os_Hide;
    if (flags & 2) f |= gui::Os_Wait;
    return f;
}

std::string code() { return std::string(core::trim(kestool_state().file.code)); }

void refresh_after(int command_id) {
    static constexpr std::array<int, 11> refreshed = {40006, 40053, 40067, 40069, 40101, 40102,
                                                      40104, 40109, 40110, 40118, 40120};
    if (std::find(refreshed.begin(), refreshed.end(), command_id) != refreshed.end()) Fill_File_Type_List();
}

// A viewer starter: the program on the first candidate that exists; with none,
// from the menu, the program alone (after an error text when given).
void run_viewer(std::string_view program, const std::vector<std::string_view>& suffixes, bool from_menu,
                std::string_view error_text = {}) {
    const std::string c = code();
    const std::string file = c.empty() ? std::string() : First_Existing(c, suffixes);
    if (!file.empty()) {
        Launch_Program(program, Launch_No_Wait, {file}, false);
        return;
    }
    if (!from_menu) return;
    if (!error_text.empty()) formats::Error_Message(error_text);
    Launch_Program(program, Launch_No_Wait, {}, false);
}

}  // namespace

std::vector<std::string> Launch_Argv(std::string_view program, const std::vector<std::string>& args,
                                     bool console) {
    const std::string prog(core::trim(program));
    if (prog.empty()) return {};
    std::vector<std::string> argv;
    const auto& st = kestool_state();
    if (console) {
        argv = gui::Command_Words(st.settings.prefix);
        argv.push_back(std::string(core::trim(st.env.suite_directory)) + prog);
    } else if (prog.find('"') != std::string::npos) {
        argv = gui::Command_Words(prog);
    } else {
        argv.push_back(prog);
    }
    for (const std::string& a : args) {
        const std::string_view t = core::trim(a);
        if (!t.empty()) argv.emplace_back(t);
    }
    return argv;
}

namespace {

// The word that names a program in the argument vector: a name found in
// kestool's own directory or only in the suite directory by its full path
// (the system would not find it there), one found on PATH as it stands.
// Empty when it is found nowhere.
std::string launch_word(const std::string& word) {
    const std::string found = Find_Program(word);
    if (found.empty() || word.find('/') != std::string::npos) return found;
    const std::string own(core::trim(kestool_state().env.own_directory));
    if (!own.empty() && found == own + word) return found;
    return gui::Find_On_Path(word).empty() ? found : word;
}

}  // namespace

std::string Executable_Directory() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty() || !exe.has_parent_path()) return {};
    std::string dir = exe.parent_path().string();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string Find_Program(std::string_view name) {
    // The programs built with kestool stand beside it: they come first, so
    // that the suite runs without KESTREL and without being on PATH.
    return gui::Find_Suite_Program(name, kestool_state().env.own_directory,
                                   kestool_state().env.suite_directory);
}

bool Start_Command(const std::vector<std::string>& argv_in, int flags, std::size_t program_word) {
    if (argv_in.empty()) return false;
    std::vector<std::string> argv = argv_in;
    // The first word is started; a console program is one of the terminal's
    // arguments and is looked for as well.
    std::vector<std::size_t> checked = {0};
    if (program_word > 0 && program_word < argv.size()) checked.push_back(program_word);
    for (const std::size_t k : checked) {
        const std::string word = launch_word(argv[k]);
        if (word.empty()) {
            formats::Error_Message(program_missing_text(argv[k]));
            return false;
        }
        argv[k] = word;
    }
    const int rc = gui::IOsCommand(argv, os_flags(flags));
    if (rc == -1 && gui::Os_Error().flag) {
        formats::Error_Message(" " + gui::Os_Error().message);
        return false;
    }
    return true;
}

bool Launch_Program(std::string_view program, int flags, const std::vector<std::string>& args, bool console) {
    const std::vector<std::string> argv = Launch_Argv(program, args, console);
    if (argv.empty()) return false;
    if (!console) return Start_Command(argv, flags);
    // No prefix: the program itself; else the word after the prefix's words.
    return Start_Command(argv, flags, gui::Command_Words(kestool_state().settings.prefix).size());
}

bool File_Exists(std::string_view name) { return core::file_exists(name); }

std::string First_Existing(std::string_view c, const std::vector<std::string_view>& suffixes) {
    for (std::string_view s : suffixes) {
        std::string name = std::string(c) + std::string(s);
        if (File_Exists(name)) return name;
    }
    return {};
}

bool Control_File_Needs_No_Data(std::string_view pcr_file) {
    int unit = -1;
    core::Find_Free_Unit(unit);
    if (unit < 0 || core::unit_open(unit, pcr_file, core::Open_Status::Old, core::Open_Action::Read) != 0)
        return false;
    bool decided = false;
    for (int counted = 0; counted < 5 && !decided;) {
        std::string line(20, ' ');
        if (core::unit_read_record(unit, line) != 0) break;
        ++counted;
        if (line.find("NPATT") != std::string::npos) {
            decided = true;
        } else if (line.find("!Job") != std::string::npos) {
            std::string value(256, ' ');
            if (core::unit_read_record(unit, value) != 0) break;
            int job = 0;
            const core::Fmt_Target t[] = {&job};
            if (core::list_read(value, t) == 0 && std::abs(job) > 1) decided = true;
        }
    }
    core::unit_close(unit);
    return decided;
}

void Run_Vesta_On_Code(bool from_menu) {
    run_viewer(kestool_state().settings.vesta_program, {".vesta", ".cif", ".pgrid"}, from_menu);
}

void Run_Tracewell_On_Code(bool from_menu) {
    run_viewer("tracewell", {".prf", "_1.prf", ".dat"}, from_menu, "Sorry, good file for Tracewell not found!");
}

void Run_Tracewell2006_On_Code(bool from_menu) {
    run_viewer("tracewell-2006", {".prf", "_1.prf", ".dat", ".xys", ".xy", "1.prf"}, from_menu,
               "Sorry, good file for Tracewell-2006 not found!");
}

void Run_Latticeview_On_Code(bool from_menu) { run_viewer("latticeview", {".qsc", "1.qsc", ".gni"}, from_menu); }

void Run_Mapforge_On_Code(bool from_menu) { run_viewer("mapforge", {".inp", ".bin"}, from_menu); }

void Run_Mapsynth_On_Code() {
    const std::string c = code();
    if (c.empty()) return;
    if (File_Exists(c + ".inp")) {
        Launch_Program("mapsynth", Launch_Hidden_Wait, {c + ".inp"}, false);
        return;
    }
    for (int n = 1; n <= 9; ++n) {
        const std::string name = c + "_" + std::to_string(n) + ".inp";
        if (!File_Exists(name)) break;
        Launch_Program("mapsynth", Launch_Hidden_Wait, {name}, false);
    }
}

void Open_In_Browser(std::string_view address) {
    const std::string browser(core::trim(kestool_state().settings.browser));
    if (browser.empty() || core::is_blank(address)) return;
    std::vector<std::string> argv = gui::Command_Words(browser);
    argv.emplace_back(core::trim(address));
    Start_Command(argv, Launch_No_Wait);
}

void Run_Refinement() {
    auto& st = kestool_state();
    const std::string program(core::trim(st.settings.refinement_program));
    const bool console = !program.empty() && program[0] != 'w' && program[0] != 'W';
    const std::string c = code();
    bool started = false;
    if (c.empty()) {
        Launch_Program(program, Launch_No_Wait, {}, console);
    } else if (!File_Exists(c + ".pcr")) {
        // No control file: the program starts bare, in its own form (a console
        // build needs its terminal).
        st.file.code.clear();
        Launch_Program(program, Launch_No_Wait, {}, console);
    } else {
        const bool has_data = !First_Existing(c, {".dat", ".xys", ".uxd", ".udf", ".csv", ".xrdml", ".int"}).empty();
        std::vector<std::string> args;
        if (has_data || Control_File_Needs_No_Data(c + ".pcr")) {
            args = console ? std::vector<std::string>{c, c, "lprompt"} : std::vector<std::string>{c};
        } else {
            const std::string chosen = gui::WSelectFile(
                "Data files|*.dat; *.xys; *.uxd; *.int; *.acq; *.udf; *.csv; *.xrdml|", gui::Select_Change_Dir,
                "Select data file");
            if (gui::Last_Selector_Ok() != 1 || chosen.empty()) return;
            const std::size_t p = chosen.find_last_of(st.env.separator);
            st.file.data_file = p == std::string::npos ? chosen : chosen.substr(p + 1);
            args = console ? std::vector<std::string>{c, st.file.data_file, "lprompt"}
                           : std::vector<std::string>{c, st.file.data_file};
        }
        started = Launch_Program(program, Launch_Wait, args, console);
    }
    // The after-run programs follow a run that took place.
    if (started && !code().empty()) {
        if (st.settings.run_mapsynth) Run_Mapsynth_On_Code();
        if (st.settings.run_tracewell2006) Run_Tracewell2006_On_Code(false);
        if (st.settings.run_tracewell) Run_Tracewell_On_Code(false);
        if (st.settings.run_latticeview) Run_Latticeview_On_Code(false);
        if (st.settings.run_vesta) Run_Vesta_On_Code(false);
    }
    Fill_File_Type_List();
}

bool Launch_Row(int id) {
    const auto& st = kestool_state();
    const bool windows = st.env.system_word == "WIND";
    const std::string c = code();
    const auto arg = [&](std::string_view suffix) { return c.empty() ? std::string() : First_Existing(c, {suffix}); };
    switch (id) {
        case 40006: Launch_Program("gmergix", Launch_No_Wait, {arg(".red")}, false); break;
        case 40007: Launch_Program("symsift", Launch_No_Wait, {}, false); break;
        // The suite's executables are named in lower case ("stackfit",
        // "coolsearch"): a capitalised name would not be found on a system
        // whose file names keep their case.
        case 40053: Launch_Program("stackfit", Launch_No_Wait, {arg(".skf")}, true); break;
        case 40067: Launch_Program("latbench", Launch_No_Wait, {arg(".gni")}, true); break;
        case 40069: Launch_Program("latbenchon", Launch_No_Wait, {arg(".gni")}, true); break;
        case 40101: Launch_Program("glinkmeter", Launch_No_Wait, {arg(".gni")}, false); break;
        case 40102:
            if (windows)
                Launch_Program("wbisectix06", Launch_No_Wait, {arg(".bsx")}, false);
            else
                Launch_Program("bisectix06", Launch_No_Wait, {arg(".bsx")}, true);
            break;
        case 40103: Launch_Program("ctlcraft", Launch_No_Wait, {arg(".pcr")}, false); break;
        case 40104: Run_Refinement(); return true;
        case 40105:
            if (c.empty())
                Launch_Program("mapforge", Launch_No_Wait, {}, false);
            else
                Run_Mapforge_On_Code(true);
            break;
        case 40107:
            if (c.empty())
                Launch_Program("latticeview", Launch_No_Wait, {}, false);
            else
                Run_Latticeview_On_Code(true);
            break;
        case 40108:
            // The suite's plotter runs on every system.
            if (c.empty())
                Launch_Program("tracewell", Launch_No_Wait, {}, false);
            else
                Run_Tracewell_On_Code(true);
            break;
        case 40109:
            if (windows)
                Launch_Program("wtreor90", Launch_No_Wait, {arg(".inp")}, false);
            else
                Launch_Program("treor90", Launch_No_Wait, {arg(".inp")}, true);
            break;
        case 40110: Launch_Program("gsymmodes", Launch_No_Wait, {arg(".smb")}, false); break;
        case 40111:
            if (c.empty())
                Launch_Program("tracewell-2006", Launch_No_Wait, {}, false);
            else
                Run_Tracewell2006_On_Code(true);
            break;
        // Symcon is a console program: it runs in the terminal of the console
        // prefix, as the other console programs do; started alone it would
        // have no console to ask its questions in outside Windows.
        case 40113: Launch_Program("symcon", Launch_No_Wait, {}, true); break;
        case 40115: Launch_Program("orbiscope", Launch_No_Wait, {}, false); break;
        case 40116:
            if (c.empty())
                Launch_Program(st.settings.vesta_program, Launch_No_Wait, {}, false);
            else
                Run_Vesta_On_Code(true);
            break;
        case 40117:
        case 40112:
        case 40114: {
            const int k = id == 40117 ? 0 : id == 40112 ? 1 : 2;
            if (k < st.settings.tool_count)
                Launch_Program(st.settings.tools[static_cast<std::size_t>(k)].command, Launch_No_Wait, {}, false);
            break;
        }
        case 40118: Launch_Program("propseek", Launch_No_Wait, {arg(".sat")}, true); break;
        case 40119: {
            const std::string suite(core::trim(st.env.suite_directory));
            if (!suite.empty() && File_Exists(suite + (windows ? "nctlcraft.exe" : "nctlcraft")))
                Launch_Program("nctlcraft", Launch_No_Wait, {arg(".pcr")}, false);
            else
                formats::Info_Message("Sorry, this version of Ctlcraft is not implemented yet!");
            break;
        }
        case 40120: Launch_Program("coolsearch", Launch_No_Wait, {arg(".gni")}, true); break;
        default: return false;
    }
    refresh_after(id);
    return true;
}

}  // namespace kestrel::kestool
