// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/engine/services/job_files.hpp"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/held_outputs.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

using core::Open_Action;
using core::Open_Status;

constexpr std::size_t Specific_Message_Length = 132;

std::string trimmed(std::string_view s) { return std::string(core::trim_right(s)); }

std::string unit_field(int unit) { return core::fmt_int(unit, 2); }

// A specific message is built in a line of 132 characters: a longer text is
// cut there rather than overflowing it.
void set_specific(std::string text) {
    if (text.size() > Specific_Message_Length) text.resize(Specific_Message_Length);
    engine_session().error.set(text);
}

// One open attempt: records the name and unit first, as the messages use them.
bool try_open(int unit, const std::string& name, Open_Status status, Open_Action action) {
    Job_Files& f = engine_session().files;
    f.Current_File_Name = name;
    f.Current_Unit = unit;
    if (core::unit_is_open(unit)) core::unit_close(unit);
    return core::unit_open(unit, name, status, action) == 0;
}

// "replace" for a file written anew; an existing file of the job is kept and
// appended to ("old", "append"), a missing one created.
bool open_append_or_replace(int unit, const std::string& name) {
    if (core::file_exists(name)) return try_open(unit, name, Open_Status::Old, Open_Action::Append);
    return try_open(unit, name, Open_Status::Replace, Open_Action::Write);
}

// A file the job extends (the parameter file, opened at the set-up; the
// extracted intensities, at the end): a byte copy of its earlier records is
// kept aside for the run, so that a job that stops puts it back as it was.
bool open_extended(int unit, const std::string& name) {
    Keep_Copy_Aside_For_The_Run(name);
    return open_append_or_replace(unit, name);
}

std::string pattern_suffix(bool on, int pattern) {
    if (!on) return {};
    if (pattern <= 0) return "_";
    return "_" + std::to_string(pattern);
}

}  // namespace

void Engine_Error::set(std::string_view text) {
    Engine_Error_Flag = true;
    Engine_Error_Message = trimmed(text.substr(0, message_length));
}

// The system's reason of the last failed open ("Permission denied", "the
// file does not exist"): the text after the quoted name of the unit layer's
// message; empty when it has none.
namespace {
std::string Open_Failure_Reason() {
    const std::string& text = core::unit_last_error();
    const std::size_t at = text.rfind("\": ");
    return at == std::string::npos ? std::string() : trimmed(text.substr(at + 3));
}
}  // namespace

void Open_Error_Message(int unit) {
    Engine_Session& s = engine_session();
    const std::string why = Open_Failure_Reason();
    std::string line = " => Error opening file: " + trimmed(s.files.Current_File_Name) + " Unit:" +
                       unit_field(unit) + (why.empty() ? std::string() : " (" + why + ")");
    s.error.set(line);
}

std::vector<std::string> Keep_Failed_Job_Outputs() {
    std::vector<std::string> kept;
    const std::string C = trimmed(engine_session().files.Control_Code);
    const std::pair<int, const char*> job_listing[] = {{Listing_Unit, "_failed.out"}, {Summary_Unit, "_failed.sum"}};
    for (const auto& [unit, suffix] : job_listing) {
        const std::string temp = core::unit_temp_name(unit);
        if (temp.empty()) continue;
        // The records so far are in the temporary: a copy of it replaces the
        // other name only once complete (a failed copy leaves an earlier
        // one as it was), then the temporary goes without replacing the old
        // file.
        core::unit_flush(unit);
        const std::string name = C + suffix;
        bool copied = false;
        if (std::ifstream in(temp, std::ios::binary); in) {
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            core::Replacement_File out;
            copied = !in.bad() && out.open(name);
            if (copied) {
                out.write(bytes);
                copied = out.commit();
            }
        }
        core::unit_close(unit, false);
        if (copied) kept.push_back(name);
    }
    // The unit of the screen's messages (a series' log) is the program's,
    // not the job's: it goes on.
    const int messages = engine_session().Message_Unit;
    for (int unit = 1; unit <= core::Max_Unit_Number; ++unit)
        if (unit != messages && !core::unit_temp_name(unit).empty()) core::unit_close(unit, false);
    // The files of its end the job had written, and those it wrote during
    // its run for a viewer, give way to the earlier ones.
    Drop_Job_Outputs();
    return kept;
}

void Commit_Job_Outputs() {
    const int messages = engine_session().Message_Unit;
    for (int unit = 1; unit <= core::Max_Unit_Number; ++unit)
        if (unit != messages && !core::unit_temp_name(unit).empty()) core::unit_close(unit);
    for (const std::string& m : Put_Job_Outputs_In_Place()) Write_Message(m);
}

void Report_Failed_Job_Outputs(const std::vector<std::string>& kept) {
    const std::string C = trimmed(engine_session().files.Control_Code);
    Write_Message(" => The job stopped: the files of an earlier run (" + C + ".out, " + C +
                  ".sum, ...) are left as they were");
    if (!kept.empty()) {
        std::string names;
        for (const std::string& k : kept) names += (names.empty() ? "" : ", ") + k;
        Write_Message(" => Listing of the stopped job: " + names);
    }
}

std::vector<std::string> Reflection_List_Names(Job_File_Form form, std::string_view control_code,
                                               std::string_view data_code, std::string_view data_extension,
                                               bool data_first, int phase, std::string_view suffix) {
    const std::string C(control_code), D(data_code), P = std::to_string(phase), S(suffix);
    std::vector<std::string> names = {data_first ? D + std::string(data_extension) : C + P + S + ".hkl",
                                      D + S + ".int", "hkl" + P + S + ".hkl"};
    if (form == Job_File_Form::Windowed) names.push_back(C + P + S + ".int");
    return names;
}

std::string Reflection_List_Suffix(int pattern_count, int pattern) { return pattern_suffix(pattern_count > 1, pattern); }

void Open_Job_File_As(Job_File_Form form, int nopf, int pattern, int phase) {
    Engine_Session& s = engine_session();
    Job_Files& f = s.files;
    if (nopf == 1000) {
        f.Pattern_Suffix_On = true;
        return;
    }
    f.Pattern_Suffix = pattern_suffix(f.Pattern_Suffix_On, pattern);
    const int slot = pattern - 1;  // 0-based pattern slot
    const bool has_pattern = slot >= 0 && slot < NPATT;
    const std::string C = trimmed(f.Control_Code);
    const std::string D = has_pattern ? trimmed(f.Data_Codes[slot]) : std::string();
    const std::string S = f.Pattern_Suffix;
    const std::string P = std::to_string(phase);

    // The codes whose single name fails with the general message.
    auto single = [&](int unit, const std::string& name, Open_Status st, Open_Action ac) {
        if (!try_open(unit, name, st, ac)) Open_Error_Message(unit);
    };
    // An output written anew appears under its name only when it is
    // complete: the records go to a temporary beside it, renamed at the close.
    auto replace = [&](int unit, const std::string& name) {
        f.Current_File_Name = name;
        f.Current_Unit = unit;
        if (core::unit_is_open(unit)) core::unit_close(unit);
        if (core::unit_open_staged(unit, Held_Output_Name(name)) != 0) Open_Error_Message(unit);
    };
    // Alternatives tried while the open fails; the last failure gives the
    // general message for the unit.
    auto first_that_opens = [&](int unit, std::initializer_list<std::string> names,
                                Open_Status st, Open_Action ac) {
        for (const std::string& n : names)
            if (try_open(unit, n, st, ac)) return;
        Open_Error_Message(unit);
    };

    switch (nopf) {
    case -1: single(Control_Unit, C + ".new", Open_Status::Old, Open_Action::Read_Write); return;
    case 1: single(Control_Unit, C + ".pcr", Open_Status::Old, Open_Action::Read_Write); return;
    case 2:
        // The listing and the summary are written through the whole job to
        // temporaries beside them, renamed over the old files when the job
        // closes them: a job stopped on its input removes them instead
        // (End_Engine_Program), and one stopped at once by a signal leaves
        // them behind, so the previous run's files stay as they were.
        replace(Listing_Unit, C + ".out");
        if (s.error.Engine_Error_Flag) return;
        replace(Summary_Unit, C + ".sum");
        return;
    case 3: replace(Symmetry_Unit, C + ".sym"); return;
    case 4:
        if (!open_extended(Parameter_Unit, C + ".rpa")) Open_Error_Message(Parameter_Unit);
        return;
    case 5: {
        // Each extension is stored before its name is tried, so the entry ends
        // with the one the file opened under (".xrdml" after a complete failure).
        std::string* ext = has_pattern ? &f.Data_Extensions[slot] : nullptr;
        std::string given = ext ? trimmed(*ext) : std::string();
        std::vector<std::string> tries;
        if (given.empty()) tries.push_back(".dat");
        else tries.push_back(given);
        for (const char* e : {".uxd", ".acq", ".csv", ".udf", ".jcp", ".xrdml"})
            if (e != tries.front()) tries.push_back(e);
        std::string why;  // the reason the first name, the one asked for, did not open
        for (const std::string& e : tries) {
            if (ext) *ext = e;
            if (try_open(Data_Unit, D + e, Open_Status::Old, Open_Action::Read)) {
                core::unit_rewind(Data_Unit);
                return;
            }
            if (&e == &tries.front()) why = Open_Failure_Reason();
        }
        // The whole name is kept (not cut to a line of 132 characters): it
        // is what the user looks for.
        std::string others;
        for (std::size_t k = 1; k < tries.size(); ++k) others += " " + tries[k];
        s.error.set(" ==> Error opening the data file " + D + tries.front() + (why.empty() ? "" : ": " + why) +
                    " (tried also" + others + ")");
        return;
    }
    case 6: {
        f.Alternate_Reflection_Name = 0;
        const bool data_first = has_pattern && f.Reflection_Data_Switch[slot];
        const std::vector<std::string> names = Reflection_List_Names(
            form, C, D, has_pattern ? trimmed(f.Data_Extensions[slot]) : std::string(), data_first, phase, S);
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (k > 0) f.Alternate_Reflection_Name = 1;
            if (try_open(Reflection_Unit, names[k], Open_Status::Old, Open_Action::Read_Write)) return;
        }
        std::string list = form == Job_File_Form::Windowed
                               ? C + P + ".hkl," + "hkl" + P + ".hkl," + D + S + ".int"
                               : C + P + S + ".hkl," + "hkl" + P + S + ".hkl," + D + S + ".int";
        if (form == Job_File_Form::Console) f.Current_File_Name = list;
        set_specific(" => Error opening a (hkl)-file: " + list + " Unit:" + unit_field(Reflection_Unit));
        return;
    }
    case 7: single(Fourier_Unit, C + S + ".fou", Open_Status::Replace, Open_Action::Read_Write); return;
    case 8: replace(Hkl_Out_Unit, C + S + ".hkl"); return;
    case 9:
        if (!open_extended(Sav_Unit, C + ".sav")) Open_Error_Message(Sav_Unit);
        return;
    case 10:
        replace(Hkl_Phase_Unit, f.Alternate_Reflection_Name == 1 ? "hkl_out" + P + S + ".hkl"
                                                                : C + P + S + ".hkl");
        return;
    case 11:
        replace(Profile_Unit, phase <= -2 ? C + S + std::to_string(-phase) + ".prf" : C + S + ".prf");
        return;
    case 12: {
        // Each name is asked for first; one that exists but does not open
        // ends the tries.
        const std::string a = C + S + ".bac", b = D + ".bac";
        for (const std::string& n : {a, b}) {
            if (!core::file_exists(n)) continue;
            if (try_open(Background_Unit, n, Open_Status::Old, Open_Action::Read)) return;
            break;
        }
        set_specific(" => Error opening a BAC-file: " + C + S + ".bac   - or - " + D + ".bac");
        return;
    }
    case -12:
        if (try_open(Background_Unit, C + S + ".bac", Open_Status::Unknown, Open_Action::Read_Write)) return;
        if (try_open(Background_Unit, D + ".bac", Open_Status::Unknown, Open_Action::Read_Write)) return;
        set_specific(" => Error opening a BAC-file: " + D + ".bac");
        return;
    case 13: {
        const std::string name = has_pattern ? trimmed(f.Resolution_Files[slot]) : std::string();
        if (!try_open(Resolution_Unit, name, Open_Status::Old, Open_Action::Read))
            s.error.set("Error opening Instrumental Resolution File: " + name);
        return;
    }
    // A simulated pattern per file: in a job of several patterns each
    // carries its suffix, so that the second never replaces the first.
    case 14: replace(Sim_Unit, C + S + ".sim"); return;
    case 15: replace(Sch_Unit, C + P + ".sch"); return;
    case 16: replace(New_Unit, C + ".new"); return;
    case 17: replace(Ins_Unit, pattern == 0 ? C + ".ins" : C + S + ".inp"); return;
    case 18: replace(Atm_Unit, C + P + ".atm"); return;
    case 19: replace(Sub_Unit, C + P + S + ".sub"); return;
    case 20: first_that_opens(Shp_Unit, {C + ".shp", "global.shp"}, Open_Status::Old, Open_Action::Read); return;
    case 21:
        first_that_opens(Cor_Unit, {C + S + ".cor", "cor" + S + ".cor"}, Open_Status::Old, Open_Action::Read);
        return;
    case 22: replace(Cltr_Unit, pattern <= 1 ? C + P + "_cltr.int" : C + P + S + "_cltr.int"); return;
    case 24: replace(Mic_Unit, C + P + S + ".mic"); return;
    case 25: replace(Spf_Unit, C + ".spf"); return;
    case 26: replace(Edma_Unit, "edma.input"); return;
    default: s.error.set(" => Illegal option nopf:" + std::to_string(nopf)); return;
    }
}

bool Cut_Temperature_Option(std::string& line, Job_Files& f) {
    for (std::size_t t = line.find("-temp"); t != std::string::npos; t = line.find("-temp", t + 1)) {
        if (t > 0 && line[t - 1] != ' ') continue;
        std::string rest = line.substr(t + 5);
        rest.erase(0, std::min(rest.find_first_not_of(' '), rest.size()));
        std::size_t end;
        if (!rest.empty() && rest[0] == '"' && rest.find('"', 1) != std::string::npos) {
            end = rest.find('"', 1) + 1;
            f.Temperature_File = rest.substr(1, end - 2);
        } else {
            end = std::min(rest.find(' '), rest.size());
            f.Temperature_File = rest.substr(0, end);
        }
        f.Temperature_Given = true;
        line = std::string(core::trim(line.substr(0, t) + " " + rest.substr(end)));
        return true;
    }
    return false;
}

}  // namespace kestrel::engine
