// SPDX-License-Identifier: GPL-3.0-or-later
// The tool bar's commands: the table of ids with their texts, the help and
// document files, and the dispatch of a chosen menu item or button.
#include <string>

#include "kestool.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "status_bar.hpp"

namespace kestrel::kestool {

// Help and document files: the base directory, the name (a '/' stands for the
// separator), whether ".chm" (Windows) or ".html" follows, and whether the
// editor opens it rather than the viewer.
const std::vector<Help_File_Row> help_file_rows = {
    {40074, Help_File_Row::Help, "symmodes", true, false},
    {40046, Help_File_Row::Help, "linkmeter", true, false},
    {40047, Help_File_Row::Help, "mergix", true, false},
    {40083, Help_File_Row::Help, "symsift", true, false},
    {40086, Help_File_Row::Help, "bisectix06", true, false},
    {40092, Help_File_Row::Help, "ctlcraft", true, false},
    {40062, Help_File_Row::Help, "mapsynth", true, false},
    {40090, Help_File_Row::Help, "latticeview", true, false},
    {40077, Help_File_Row::Docs, "symmodes.pdf", false, false},
    {40080, Help_File_Row::Docs, "linkmeter.pdf", false, false},
    {40075, Help_File_Row::Docs, "mergix.pdf", false, false},
    {40084, Help_File_Row::Docs, "symsift.pdf", false, false},
    {40087, Help_File_Row::Docs, "bisectix06.pdf", false, false},
    {40093, Help_File_Row::Docs, "ctlcraft.pdf", false, false},
    {40064, Help_File_Row::Docs, "Stackfit_Manual.pdf", false, false},
    {40089, Help_File_Row::Docs, "mapsynth.pdf", false, false},
    {40098, Help_File_Row::Docs, "Kestrel_Manual.pdf", false, false},
    {40049, Help_File_Row::Docs, "Flipping_Ratios_in_Kestrel.pdf", false, false},
    {40099, Help_File_Row::Docs, "TOF_Kestrel.pdf", false, false},
    {40121, Help_File_Row::Docs, "Coolsearch.pdf", false, false},
    {40091, Help_File_Row::Docs, "latticeview.pdf", false, false},
    {40095, Help_File_Row::Docs, "tracewell.pdf", false, false},
    {40079, Help_File_Row::Docs, "symmodes.inf", false, true},
    {40081, Help_File_Row::Docs, "linkmeter.inf", false, true},
    {40082, Help_File_Row::Docs, "mergix.inf", false, true},
    {40085, Help_File_Row::Docs, "symsift.inf", false, true},
    {40088, Help_File_Row::Docs, "bisectix06.inf", false, true},
    {40054, Help_File_Row::Docs, "rad15.inf", false, true},
    {40094, Help_File_Row::Docs, "Propseek.inf", false, true},
    {40058, Help_File_Row::Docs, "Spotscope.inf", false, true},
    {40015, Help_File_Row::Docs, "tilegrow.inf", false, true},
    {40073, Help_File_Row::Docs, "treor90.inf", false, true},
    {40096, Help_File_Row::Docs, "tracewell.inf", false, true},
    {40061, Help_File_Row::Docs, "kesref.inf", false, true},
    {40097, Help_File_Row::Docs, "tracewell.new", false, true},
    {40100, Help_File_Row::Suite_Html, "LATBENCh/LATBENCH_news.txt", false, true},
    {40072, Help_File_Row::Suite_Html, "LATBENCh/latbench.html", false, false},
    {40050, Help_File_Row::Help_Parent, "ctlcraft_htman/index.htm", false, false},
    {40060, Help_File_Row::Docs, "Kestrel_News.htm", false, false},
    {40068, Help_File_Row::Docs, "tracewell_news.htm", false, false},
};

// Every command with its menu text ("" for a tool button only) and tool tip.
const std::vector<Command_Row> command_rows = {
    {40003, "Editor", "Run Editor"},
    {40005, "", "Search Input Files"},
    {40006, "Mergix", "Run Mergix"},
    {40007, "Symsift", "Run Symsift"},
    {40008, "Bisectix", ""},
    {40009, "&Exit", ""},
    {40010, "Settings", ""},
    {40011, "Open a terminal", ""},
    {40013, "Check for Updates", "Connect to the Kestrel Web"},
    {40014, "About", ""},
    {40015, "Tilegrow", ""},
    {40016, "Kestrel News (Web)", ""},
    {40043, "Select Working Directory...", ""},
    {40053, "Stackfit", "Run Stackfit"},
    {40055, "Remove current selected file from TB", ""},
    {40067, "LATBENCh", ""},
    {40069, "Latbenchon", ""},
    {40070, "Run a Script", ""},
    {40071, "KR Dimensions", ""},
    {40101, "Linkmeter", "Run Linkmeter"},
    {40102, "", "Run Bisectix"},
    {40103, "Ctlcraft", "Run Ctlcraft"},
    {40104, "Kestrel", "Run Kestrel"},
    {40105, "Mapforge", "Run Mapforge"},
    {40106, "LATBENCh (HTML, Web)", ""},
    {40107, "Latticeview", "Run Latticeview"},
    {40108, "Tracewell", "Run  Tracewell"},
    {40109, "Treor-90", "Run TREOR-90"},
    {40110, "Symmodes", "Run Symmodes"},
    {40111, "", "Run Tracewell-2006"},
    {40112, "", ""},
    {40113, "Symcon", "Run Crystallographic Calculator"},
    {40114, "", ""},
    {40115, "Open Orbiscope", ""},
    {40116, "", "Run VESTA"},
    {40117, "", ""},
    {40118, "Propseek", "Run  propseek"},
    {40119, "", "Ctlcraft 2.0"},
    {40120, "Coolsearch", "Run Coolsearch"},
    {40121, "Coolsearch", ""},
    {40122, "Explorer/File Manager", ""},
};

// Builds the full path for a help or document command by searching help_file_rows in order; the
// first row with the id decides. An id without a row gives an empty string and leaves *with_editor
// untouched, so a caller must set its flag beforehand. with_editor may be null when only the path
// is wanted. Whether the file exists is not checked here.
std::string Help_File_Path(int command_id, bool* with_editor) {
    const auto& env = kestool_state().env;
    for (const Help_File_Row& r : help_file_rows) {
        if (r.command_id != command_id) continue;
        std::string name = r.name;
        // Works on a local copy, as the table is constant and keeps its names with '/'. With a
        // backslash as separator, "LATBENCh/latbench.html" becomes "LATBENCh\latbench.html".
        for (char& c : name)
            if (c == '/') c = env.separator;
        std::string path;
        switch (r.base) {
            case Help_File_Row::Help: path = env.help_directory; break;
            case Help_File_Row::Docs: path = env.documents_directory; break;
            case Help_File_Row::Suite_Html:
                // Blanks around the suite directory are trimmed, since trailing ones would
                // otherwise land in the middle of the path. No separator is put before "Html", so
                // the directory has to end in one: "/opt/kes/" gives "/opt/kes/Html/".
                path = std::string(core::trim(env.suite_directory)) + "Html" + env.separator;
                break;
            case Help_File_Row::Help_Parent: {
                // The help directory without its last level.
                const std::string& h = env.help_directory;
                // The search starts at the last character but one, to step over a closing
                // separator. For "/opt/kes/Help/" (14 characters) it starts at index 12 and finds
                // index 8, and the first 9 characters, "/opt/kes/", remain. The size test keeps
                // the unsigned subtraction from wrapping on a shorter string. Where no separator
                // is found the base is empty and the name stands alone.
                const std::size_t p = h.size() >= 2 ? h.rfind(env.separator, h.size() - 2) : std::string::npos;
                path = p == std::string::npos ? std::string() : h.substr(0, p + 1);
                break;
            }
        }
        path += name;
        // Only rows that hold a bare name get an extension: "symmodes" becomes "symmodes.chm"
        // under "WIND" and "symmodes.html" elsewhere. The other rows already carry theirs.
        if (r.chm_or_html) path += env.system_word == "WIND" ? ".chm" : ".html";
        if (with_editor) *with_editor = r.editor;
        return path;
    }
    return {};
}

namespace {

// Asks for a directory, starting from the present one, and changes the shared state in place
// through the reference f. A new choice has to be stored before the file list, the status text and
// the settings are renewed, because they follow from it.
void select_working_directory() {
    auto& st = kestool_state();
    Current_Code_File& f = st.file;
    const std::string chosen = gui::WSelectDir(gui::Select_Change_Dir, "Select Working Directory", f.working_directory);
    const bool ok = gui::Last_Selector_Ok() == 1 && !chosen.empty();
    if (ok) f.working_directory = chosen;
    // Done after a cancelled selection too, so a directory that is not empty ends in exactly the
    // separator that paths are built with. The test for empty comes first because back() on an
    // empty string is undefined.
    if (!f.working_directory.empty() && f.working_directory.back() != st.env.separator)
        f.working_directory += st.env.separator;
    if (!ok) return;
    Fill_File_Type_List();
    Show_Status(2, Shortened_Directory(f.working_directory));
    Write_Toolbar_Settings("");
}

}  // namespace

// Resolves an id in a fixed order: file types, then help and document files, then the commands
// below, and last the program launcher. An id found in an earlier stage never reaches a later one,
// so a new id must not already be used in either table.
void Toolbar_Command(int id) {
    auto& st = kestool_state();
    if (const File_Type_Row* row = find_file_type(id)) {
        Select_File_Of_Type(row->filter);
        return;
    }
    bool with_editor = false;
    const std::string help = Help_File_Path(id, &with_editor);
    // An empty path means that the id is no help command. A row's path cannot be empty, since its
    // file name is always appended.
    if (!help.empty()) {
        if (with_editor)
            Toolbar_Editor(help);
        else
            gui::WHelpFile(help);
        return;
    }
    switch (id) {
        case 40003: Toolbar_Editor(st.file.file_name); return;
        case 40005:
            Select_Suite_Files();
            Write_Toolbar_Settings("");
            return;
        // The Programs menu's Bisectix starts the indexing program as its
        // tool button does.
        case 40008: Launch_Row(40102); return;
        // Only raises the flag in the shared state; nothing is closed or saved at this point.
        case 40009: st.exit_flag = true; return;
        case 40010: Dialog_Toolbar_Settings(); return;
        case 40011: Start_Command(gui::Command_Words(st.env.terminal_command), Launch_No_Wait); return;
        case 40013: Open_In_Browser(Download_Page); return;
        case 40014: Toolbar_About(); return;
        case 40016: Open_In_Browser(News_Page); return;
        case 40043: select_working_directory(); return;
        case 40055:
            // The current file is cleared before the list is filled, so that the list is built
            // from the state without it.
            Clear_Current_File();
            Fill_File_Type_List();
            return;
        case 40070: Dialog_Run_Script(); return;
        case 40071: Dialog_Dimensions(); return;
        case 40106: Open_In_Browser(Calculator_Page); return;
        case 40122: {
            std::vector<std::string> argv = gui::Command_Words(st.env.file_manager_command);
            // Without this return an empty command would leave the working directory as the first
            // word, and it would be started as the program.
            if (argv.empty()) return;
            // Added as one word after the splitting, so a directory with blanks in its name stays
            // a single argument.
            argv.emplace_back(core::trim(st.file.working_directory));
            Start_Command(argv, Launch_No_Wait);
            return;
        }
        // Every id not handled above ends here, such as 40104 from the command table, so a program
        // needs no case of its own. An id that no table knows is passed on as well.
        default: Launch_Row(id); return;
    }
}

}  // namespace kestrel::kestool
