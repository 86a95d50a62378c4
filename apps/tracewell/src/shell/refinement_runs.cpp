// SPDX-License-Identifier: GPL-3.0-or-later
// The single and sequential runs of the refinement program.
#include "shell/refinement_runs.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/prf_reader.hpp"
#include "files/startup.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "plot/overlays.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_redraw.hpp"
#include "shell/axis_legends.hpp"
#include "shell/dispatch.hpp"
#include "shell/launch_commands.hpp"
#include "shell/xspace.hpp"

namespace kestrel::tracewell {

namespace fs = std::filesystem;

namespace {

// Cuts blanks at both ends; the result owns its characters, so it may outlive the view passed in.
std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }

// The data file last used by a single run (the initial name of its
// selector).
std::string& current_data_file() {
    // Being a local static, the name starts empty, carries over from one run to the next and can
    // be handed out by reference.
    static std::string name;
    return name;
}

// Cuts after the last '/' or platform separator, whichever comes later: "/data/lab6" gives "lab6".
// A name with neither comes back whole, and one that ends in a separator gives an empty string.
std::string without_directory(const std::string& name) {
    const std::size_t p = name.find_last_of(std::string("/") + gui::Path_Separator());
    return p == std::string::npos ? name : name.substr(p + 1);
}

}  // namespace

File_Stamp Stamp_Of(const std::string& name) {
    File_Stamp s;
    std::error_code ec;
    // File system errors land in ec instead of being thrown. A missing name, or one that is a
    // directory, gives the default stamp: exists false, both numbers 0.
    if (!fs::is_regular_file(name, ec)) return s;
    s.exists = true;
    s.time = static_cast<long long>(fs::last_write_time(name, ec).time_since_epoch().count());
    s.size = static_cast<long long>(fs::file_size(name, ec));
    return s;
}

// Any difference in time or size counts, not just a later time, so a file replaced by one with an
// older date is noticed too. A file absent before and present now counts as written; one that has
// gone since does not.
bool Written_Since(const std::string& name, const File_Stamp& before) {
    const File_Stamp now = Stamp_Of(name);
    if (!now.exists) return false;
    return !before.exists || now.time != before.time || now.size != before.size;
}

bool Control_File_Needs_No_Data(const std::string& control_file) {
    // A file that cannot be opened yields no lines, so both searches end at once and the answer is
    // false: the run is taken to need data.
    std::ifstream in(control_file);
    std::vector<std::string> lines;
    for (std::string l; lines.size() < 64 && std::getline(in, l);) lines.push_back(l);
    for (std::size_t i = 0; i < lines.size() && i < 4; ++i)
        if (lines[i].find("NPATT") != std::string::npos) return true;
    // At most six lines are looked at; the job-type line does not count.
    int counted = 0;
    for (std::size_t i = 0; i < lines.size() && counted < 6; ++i, ++counted) {
        if (lines[i].find("!Job") == std::string::npos) continue;
        if (i + 1 >= lines.size()) return false;
        // Just the first number after "!Job" is read. If the line does not begin with a number, or
        // the job is another one, the search goes on to a later "!Job".
        std::istringstream is(lines[++i]);
        int job = 0;
        if (is >> job && (job == 2 || job == -2 || job == 3 || job == -3)) return true;
    }
    return false;
}

std::vector<std::string> Refinement_Argv(std::string_view code, std::string_view data) {
    const Startup_Configuration& c = Configuration();
    const std::string exe = trimmed(c.Exe_Refinement);
    // The first letter of the trimmed name decides. An empty name falls on the console side, and
    // so gets "lprompt" and the console prefix flag below.
    const bool windowed = !exe.empty() && (exe[0] == 'w' || exe[0] == 'W');
    std::vector<std::string> args = {std::string(code), std::string(data)};
    if (!windowed) args.push_back("lprompt");
    return Suite_Program_Argv(exe, args, !windowed);
}

bool Load_Run_Profile(const std::string& prf_file, bool pair_distribution) {
    Profile_Store& store = Store();
    // The run's profile replaces the window's profiles only once read; the
    // loaded profiles stay until then.
    instrument::Diffraction_Pattern pattern;
    Prf_Data prf;
    // Starts as a failure, so that a reader returning without setting it is not taken for a
    // success.
    bool error = true;
    std::string message;
    Read_Prf_File(prf_file, pattern, prf, error, message);
    if (error) {
        // rfind with position 0 is a prefix test: a message beginning with "ERROR 00" is shown as
        // a missing file, any other as an unknown format. The reader's own text is not shown here.
        formats::Error_Message(message.rfind("ERROR 00", 0) == 0 ? "PRF File not found" : "Unknown PRF Format");
        return false;
    }
    // A file the profile names that could not be read is said once it is in.
    std::string note;
    // The swap also empties message, which the x-space conversion further down gets as its own
    // output.
    note.swap(message);
    // The old mode is left while the store still holds the profiles it belongs to, and single mode
    // is entered once profile 1 is in place. Changing the store first would leave the old mode
    // running on the new profile.
    Enter_None_Mode();
    store.Profile_Count = 1;
    // The locals are moved from here on, so later steps have to read the pattern and the record
    // through the store, as the legend call does with scat_var.
    store.Pattern(1) = std::move(pattern);
    store.Record(1) = std::move(prf);
    if (pair_distribution) Set_Axis_Legends(store.Pattern(1).scat_var, "PRF");
    // The profile-file tail.
    Enter_Single_Mode();
    store.Prf_Loaded = true;
    // Works on the stored profile, hence after the moves. If it fails, the window goes back to
    // none mode with Prf_Loaded false, and the note kept from the reader is not shown.
    Convert_Xspace_Profiles(store.Pattern(1), store.Record(1), error, message);
    if (error) {
        formats::Error_Message(message);
        Enter_None_Mode();
        store.Prf_Loaded = false;
        return true;
    }
    if (!note.empty()) formats::Info_Message(note);
    return true;
}

// Works in a fixed order: check the control file, settle the data name, go to the control file's
// directory, stamp the profile files, run and wait, then load the file that changed. A step that
// fails returns -1 before the next one starts, and none of them writes to the store ahead of
// Load_Run_Profile.
int Run_Refinement_Program() {
    Startup_Configuration& c = Configuration();
    std::string chosen = gui::WSelectFile("Input PCR File|*.pcr;*.new|", gui::Select_Open | gui::Select_Change_Dir,
                                          "Kestrel Program", c.Last_Control_File.substr(0, 256));
    if (gui::Last_Selector_Ok() == 0 || core::is_blank(chosen)) return -1;
    chosen = trimmed(chosen);
    if (!core::file_exists(chosen)) {
        formats::Error_Message("The control file " + chosen + " does not exist!");
        return -1;
    }
    const bool no_data = Control_File_Needs_No_Data(chosen);
    // The last dot has to start a real extension. "/data.v2/run" is refused because a separator
    // follows its last dot, and "run." because nothing follows it. The cuts at dot further down
    // rely on this.
    const std::size_t dot = chosen.rfind('.');
    if (dot == std::string::npos || dot + 1 == chosen.size() ||
        chosen.find_first_of(std::string("/") + gui::Path_Separator(), dot) != std::string::npos) {
        formats::Error_Message("The control file " + chosen + " has no extension!");
        return -1;
    }
    std::string code = chosen.substr(0, dot);
    const std::string ext = chosen.substr(dot + 1);
    // A "new" control file is first copied to the ".pcr" of the same name, "lab6.new" to
    // "lab6.pcr", because the program is given the bare code and not the file that was chosen.
    if (ext.find("new") != std::string::npos || ext.find("NEW") != std::string::npos) {
        if (!gui::IOsCopyFile(chosen, code + ".pcr")) {
            formats::Error_Message(gui::Os_Error().message);
            return -1;
        }
    }
    std::string data;
    if (!no_data) {
        // A data file named like the control file is taken without asking, ".dat" before ".int";
        // the selector opens when neither exists. In the first two cases data is the code without
        // extension, while a selected name keeps its own. If no data is needed, data stays blank.
        if (core::file_exists(code + ".dat")) {
            data = code;
            current_data_file() = code + ".dat";
        } else if (core::file_exists(code + ".int")) {
            data = code;
            current_data_file() = code + ".int";
        } else {
            data = gui::WSelectFile(
                "Input DAT INT Files|*.dat; *.xy; *.xys; *.uxd; *.int; *.acq; *.udf; *.csv; *.xrdml|",
                gui::Select_Open | gui::Select_Change_Dir, "Kestrel Program", current_data_file());
            if (gui::Last_Selector_Ok() == 0 || core::is_blank(data)) return -1;
            data = trimmed(data);
            current_data_file() = data;
        }
    }
    // The selectors made the control file's directory current: the run
    // takes bare names.
    const std::string dir = code.substr(0, code.size() - without_directory(code).size());
    if (!dir.empty() && !gui::IOsDirChange(dir)) {
        formats::Error_Message(gui::Os_Error().message);
        return -1;
    }
    code = without_directory(code);
    data = without_directory(data);
    // Set before the launch, so that the next selector offers this control file even when the run
    // fails.
    c.Last_Control_File = dir + code + ".pcr";

    const std::string prf = code + ".prf", prf_first = code + "_1.prf";
    // Both stamps are taken after the change of directory, since the names are bare, and before
    // the launch, since the result is judged against them. A "lab6.prf" left from an earlier run
    // and not touched by this one is thus not loaded as its result.
    const File_Stamp before = Stamp_Of(prf), before_first = Stamp_Of(prf_first);
    const std::vector<std::string> argv = Refinement_Argv(code, data);
    int status = 0;
    // The launch has to wait: the exit status and the comparison of stamps below mean something
    // only once the program has ended.
    if (!Start_Program(argv, gui::Os_Wait, &status)) return -1;
    if (status != 0) {
        formats::Error_Message("The run of " + argv.front() + " failed (exit status " + std::to_string(status) +
                               "): no profile file loaded");
        return -1;
    }
    std::string file;
    // The plain name is preferred when both files were written; the "_1" file is taken when the
    // plain one was not touched.
    if (Written_Since(prf, before))
        file = prf;
    else if (Written_Since(prf_first, before_first))
        file = prf_first;
    if (file.empty()) {
        formats::Error_Message("The run of " + argv.front() + " wrote no profile file " + prf +
                               " (exit status 0): nothing loaded");
        return -1;
    }
    return Load_Run_Profile(file, false) ? 0 : -1;
}

// Codes are cut at the right end only, and the numbers are padded to six columns. Codes "lab6" and
// "d", numbers 1 to 20 and just the PRF box ticked give "seq lab6 d      1     20 Y N N N N".
std::string Sequence_Argument_Text(const Sequence_Request& r) {
    std::string t = "seq";
    t += " " + std::string(core::trim_right(r.control_code));
    t += " " + std::string(core::trim_right(r.data_code));
    t += " " + core::fmt_int(r.first, 6);
    t += " " + core::fmt_int(r.last, 6);
    // The letters carry no names, so their meaning rests on this order alone; Sequence_Argv has to
    // keep the same one.
    for (const bool f : {r.save_prf, r.save_hkl, r.save_mic, r.save_dis, r.calc_files}) t += f ? " Y" : " N";
    if (!core::is_blank(r.temperature_file)) t += " -temp " + std::string(core::trim_right(r.temperature_file));
    return t;
}

// Follows Sequence_Argument_Text field for field, and a field added to one belongs in the other
// too, or the script and the direct run would ask for different things. Here the numbers have no
// padding ("1") and names are trimmed at both ends.
std::vector<std::string> Sequence_Argv(const Sequence_Request& r) {
    std::vector<std::string> v = {"seq", trimmed(r.control_code), trimmed(r.data_code), std::to_string(r.first),
                                  std::to_string(r.last)};
    for (const bool f : {r.save_prf, r.save_hkl, r.save_mic, r.save_dis, r.calc_files}) v.push_back(f ? "Y" : "N");
    if (!core::is_blank(r.temperature_file)) {
        v.push_back("-temp");
        v.push_back(trimmed(r.temperature_file));
    }
    return v;
}

// "lab6.pcr" gives "lab6_KRseq.bat" when op_system is exactly "WIND" and "lab6_KRseq.sh" for any
// other value, a blank one included. The empty name returned for a blank control file is the one
// Write_Sequence_Script refuses.
std::string Sequence_Script_Name(std::string_view control_file, std::string_view op_system) {
    std::string name = trimmed(control_file);
    if (name.empty()) return {};
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name + (op_system == "WIND" ? "_KRseq.bat" : "_KRseq.sh");
}

std::string Temperature_File_Base(std::string_view chosen) {
    const std::string name = trimmed(chosen);
    // Only a Windows directory is cut (at its last backslash). Elsewhere the
    // name keeps its directory, so that the run finds the file whatever the
    // current directory is by then (choosing the control file afterwards
    // moves it), and a backslash, which is part of a name there, is kept.
    if (gui::Path_Separator() != '\\') return name;
    // "C:\data\temps.txt" becomes "temps.txt"; a name without a backslash stays as it is.
    const std::size_t p = name.rfind('\\');
    return p == std::string::npos ? name : name.substr(p + 1);
}

bool Write_Sequence_Script(std::string_view script_name, const Sequence_Request& r, std::string& message) {
    message.clear();
    const std::string name = trimmed(script_name);
    if (name.empty()) {
        message = "No PCR file has been selected with \"Select PCR file\": the script has no name";
        return false;
    }
    int unit = 0;
    core::Find_Free_Unit(unit);
    std::string why;
    if (core::unit_open_staged(unit, name, &why) != 0) {
        // The reason given by the open call is preferred; the general text fills in when it gave
        // none.
        message = why.empty() ? "Cannot write the script " + name : why;
        return false;
    }
    // The outcome is kept instead of returned at once, because the unit has to be closed after a
    // failed write as well.
    const bool ok = core::unit_write_record(unit, "kesref " + Sequence_Argument_Text(r)) == 0;
    // unit_close stands first in the test so that it runs in both cases; with !ok in front, a
    // failed write would skip it and leave the unit open.
    if (core::unit_close(unit, ok) != 0 || !ok) {
        message = "Cannot write the script " + name;
        return false;
    }
    return true;
}

namespace {

constexpr int Seq_Dialog = 151;
// These ids tie the field list of Register_Sequence_Dialog to the reads and writes of
// Run_Temperature_Sequence.
constexpr int Seq_Code = 1326, Seq_Select_Pcr = 1400, Seq_Data = 1407, Seq_First = 1401, Seq_Last = 1402;
constexpr int Seq_Prf = 1403, Seq_Hkl = 1404, Seq_Mic = 1405, Seq_Dis = 1406, Seq_Calc = 1710;
constexpr int Seq_Temp = 1674, Seq_Select_Temp = 1711, Seq_Script = 1736;

// The script name: set only by "Select PCR file", kept for the program's life.
std::string& script_name() {
    static std::string name;
    return name;
}

// The root window or the main canvas; a canvas number of 0 or less matches nothing.
bool main_window_expose(const gui::Message& m) {
    return m.kind == gui::Message_Kind::Expose &&
           (m.window == gui::Root_Window || (Shell().Main_Canvas > 0 && m.window == Shell().Main_Canvas));
}

}  // namespace

void Register_Sequence_Dialog() {
    using gui::Field_Kind;
    // Ids 1 and 2 are what the message loop tests for OK and Cancel. Each select button carries
    // the id of the string field that the loop fills after its file selector.
    gui::Register_Dialog({Seq_Dialog,
                          "Sequential mode of Kestrel:",
                          {{Seq_Code, Field_Kind::String, "Enter PCR filename :"},
                           {Seq_Select_Pcr, Field_Kind::Push_Button, "Select PCR file", 0, Seq_Code},
                           {Seq_Data, Field_Kind::String, "Data file code [.ext] :"},
                           {Seq_First, Field_Kind::Integer, "Enter first number :"},
                           {Seq_Last, Field_Kind::Integer, "Enter last number :"},
                           {Seq_Prf, Field_Kind::Check_Box, "Save PRF files"},
                           {Seq_Hkl, Field_Kind::Check_Box, "Save HKL files"},
                           {Seq_Mic, Field_Kind::Check_Box, "Save MIC/SIZ/STR files"},
                           {Seq_Dis, Field_Kind::Check_Box, "Save DIS files"},
                           {Seq_Calc, Field_Kind::Check_Box, "Generate CALC files"},
                           {Seq_Temp, Field_Kind::String, "File with temperatures (if needed)"},
                           {Seq_Select_Temp, Field_Kind::Push_Button, "Select Temperature file", 0, Seq_Temp},
                           {Seq_Script, Field_Kind::Check_Box, "Generate Script for KR-Seq"},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"}}});
}

Sequence_Result Run_Temperature_Sequence() {
    Register_Sequence_Dialog();
    gui::WDialogLoad(Seq_Dialog);
    gui::WDialogPutInteger(Seq_First, 1);
    gui::WDialogPutInteger(Seq_Last, 2);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    Sequence_Result result;
    // The loop is left in two ways, by Cancel or by an accepted OK, and both unload the dialog
    // before returning.
    for (;;) {
        const gui::Message m = gui::Get_Message();
        // While the dialog is open this loop takes the messages of the main window too, so its
        // expose events have to be served here or the plot beneath would stay unpainted.
        if (main_window_expose(m)) {
            Refresh_Plot_Overlays();
            continue;
        }
        if (m.window != Seq_Dialog) continue;
        // The field calls name a field but no dialog, so this one has to be the selected dialog
        // before any of them.
        gui::WDialogSelect(Seq_Dialog);
        const bool cancel = m.kind == gui::Message_Kind::Close_Request ||
                            (m.kind == gui::Message_Kind::Push_Button && m.value1 == 2);
        if (cancel) {
            gui::WDialogUnload();
            result.status = -1;
            result.message = "Cancelled";
            return result;
        }
        if (m.kind != gui::Message_Kind::Push_Button) continue;
        if (m.value1 == Seq_Select_Pcr) {
            std::string name =
                gui::WSelectFile("Input PCR File (*.pcr)|*.pcr|", gui::Select_Open | gui::Select_Change_Dir,
                                 "Select PCR file");
            // Selected again after the file selector and before the test for its Cancel, so that
            // both ways on leave this dialog current.
            gui::WDialogSelect(Seq_Dialog);
            if (gui::Last_Selector_Ok() == 0 || core::is_blank(name)) continue;
            name = trimmed(name);
            // Has to come before the extension is cut, because Sequence_Script_Name cuts at a last
            // dot itself: "run.a.pcr" gives the stem "run.a", but an already cut "run.a" would
            // give "run".
            script_name() = Sequence_Script_Name(name, Configuration().Op_System);
            const std::size_t dot = name.rfind('.');
            if (dot != std::string::npos) name.resize(dot);
            gui::WDialogPutString(Seq_Code, name);
        } else if (m.value1 == Seq_Select_Temp) {
            const std::string name = gui::WSelectFile("Input temp File |*.*|",
                                                      gui::Select_Open | gui::Select_Change_Dir,
                                                      "Select Temperature file");
            gui::WDialogSelect(Seq_Dialog);
            if (gui::Last_Selector_Ok() == 0 || core::is_blank(name)) continue;
            gui::WDialogPutString(Seq_Temp, Temperature_File_Base(name));
        } else if (m.value1 == 1) {
            // Refers into result, so the request is filled in place. If the script is refused the
            // values stay there, and the next OK writes each of them anew.
            Sequence_Request& r = result.request;
            r.control_code = gui::WDialogGetString(Seq_Code);
            r.data_code = gui::WDialogGetString(Seq_Data);
            r.first = static_cast<int>(gui::WDialogGetInteger(Seq_First));
            r.last = static_cast<int>(gui::WDialogGetInteger(Seq_Last));
            r.save_prf = gui::WDialogGetCheckBox(Seq_Prf);
            r.save_hkl = gui::WDialogGetCheckBox(Seq_Hkl);
            r.save_mic = gui::WDialogGetCheckBox(Seq_Mic);
            r.save_dis = gui::WDialogGetCheckBox(Seq_Dis);
            r.calc_files = gui::WDialogGetCheckBox(Seq_Calc);
            r.temperature_file = gui::WDialogGetString(Seq_Temp);
            if (gui::WDialogGetCheckBox(Seq_Script)) {
                std::string message;
                if (!Write_Sequence_Script(script_name(), r, message)) {
                    formats::Error_Message(message);
                    gui::WDialogSelect(Seq_Dialog);
                    continue;
                }
            }
            result.text = Sequence_Argument_Text(r);
            result.status = 0;
            result.message.clear();
            gui::WDialogSelect(Seq_Dialog);
            gui::WDialogUnload();
            return result;
        }
    }
}

void Run_Sequential_Refinement() {
    const Sequence_Result r = Run_Temperature_Sequence();
    if (r.status != 0) {
        // A cancelled dialog ends quietly; any other message is shown.
        if (trimmed(r.message) != "Cancelled") formats::Error_Message(r.message);
        return;
    }
    const std::vector<std::string> argv = Suite_Program_Argv(Configuration().Exe_Refinement, Sequence_Argv(r.request));
    int status = 0;
    if (!Start_Program(argv, gui::Os_Wait, &status)) return;
    // Unlike the single run, no profile file is looked for or loaded afterwards, so the exit
    // status alone tells whether the run succeeded.
    if (status != 0)
        formats::Error_Message("The run of " + argv.front() + " failed (exit status " + std::to_string(status) + ")");
}

void Wire_Refinement_Commands(Command_Handlers& c) {
    // The handlers capture nothing, so they do not depend on anything local to this call.
    c.Set(40161, [] { Run_Sequential_Refinement(); });
    c.Set(40135, [] {
        if (Run_Refinement_Program() != 0) formats::Error_Message("Error loading PRF file ...");
        // Done after a failure too, since a load that got as far as the store may have changed the
        // mode and the profiles.
        Plot_ReMake();
    });
}

}  // namespace kestrel::tracewell
