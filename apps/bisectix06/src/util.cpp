// SPDX-License-Identifier: GPL-3.0-or-later
// bisectix06: screen and listing lines, the fatal file report, paths, item
// counts, the settings file and the search reports.
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>

#include <unistd.h>

#include "bisectix.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/outputs_in_place.hpp"
#include "kestrel/core/stop_on_signal.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/program_end.hpp"

namespace kestrel::bisectix {

using core::fmt_fixed;
using core::fmt_int;

namespace {
// Null on a thread that works on the shared state. Once set, it redirects trial_state() to the
// copy and also mutes this thread's console lines and its records on units 8 and 22.
constinit thread_local Bisectix_State* thread_state_copy = nullptr;
}  // namespace

// Built on the first call, and one object for all threads; the language makes that first
// construction thread-safe, but not later changes to the fields.
Bisectix_State& state() {
    static Bisectix_State s;
    return s;
}

// Code that may run on a copy must reach its data through here: calling state() instead would
// touch the shared object from a thread that has its own.
Bisectix_State& trial_state() {
    if (Bisectix_State* c = thread_state_copy) return *c;
    return state();
}

// The pointer is only stored, not owned, so the copy must outlive its use on this thread. Passing
// nullptr puts the thread back on the shared state and lets its output through again.
void Use_Thread_State(Bisectix_State* copy) { thread_state_copy = copy; }

// The flag is raised with the first message, so later overflows of the same object stay quiet
// while it is set.
void Candidate_Lists::warn_full() {
    if (!full_warned) {
        full_warned = true;
        Put_Message_Line(" => Warning: a line admits more than 200 indices; its list keeps the first 200");
    }
}

void Put_Message_Line(std::string_view text) {
    if (thread_state_copy) return;
    core::unit_write_record(core::Stdout_Unit, core::trim_right(text));
}

// The record has two destinations: unit 8, written only by a thread without a copy, and the
// listing text of the current state, which gets it in both cases. The lines of a thread with a
// copy are therefore found only in that copy's listing.
void lst(std::string_view record) {
    if (!thread_state_copy) core::unit_write_record(8, record);
    auto& s = trial_state().listing;
    s.append(record);
    s.push_back('\n');
}

void lst_free(std::string_view text) {
    std::string r(" ");
    r += text;
    lst(r);
}

std::string File_Error_Text(std::string_view file, int line) {
    std::string m;
    if (line != 0) {
        m = " ! ERROR READING THE ";
        m += core::trim_right(file);
        m += " FILE AT LINE ";
        m += fmt_int(line, line > 99 ? 0 : 2);
        m += "!";
    } else {
        m = " ! ERROR OPENING THE ";
        m += core::trim_right(file);
        m += " FILE !";
    }
    return m;
}

// ---- Stop by a signal ---------------------------------------------------------

namespace {

// Everything the handler uses is built before it is installed: it only
// renames, unlinks, writes and exits.
struct Stop_Texts {
    // Fixed arrays, because a signal handler must not allocate memory.
    char ucp_temp[PATH_MAX] = {};
    char ucp_stopped[PATH_MAX] = {};
    // The text names the run code three times and the stopped file once, hence room for four
    // paths.
    char kept[4 * PATH_MAX] = {};
    char lost[4 * PATH_MAX] = {};
    char later[256] = {};
    std::size_t kept_len = 0, lost_len = 0, later_len = 0;
};
Stop_Texts stop_texts;
// Of a type that a handler may read while the main flow writes it. It is 1 while the temporary
// file of unit 22 holds results worth keeping, and goes back to 0 before that file is closed or
// put in place.
volatile std::sig_atomic_t ucp_readable = 0;
volatile std::sig_atomic_t listings_written = 0;

// Cuts a text that is too long to cap - 1 characters and ends it with a null in either case; cap
// must be at least 1, or the subtraction wraps. The length handed back is the one after the cut,
// which the handler needs for write().
void copy_text(char* dst, std::size_t cap, const std::string& s, std::size_t* len = nullptr) {
    const std::size_t n = std::min(s.size(), cap - 1);
    std::memcpy(dst, s.data(), n);
    dst[n] = '\0';
    if (len) *len = n;
}

// The condensed results so far go under a name of their own, so that the
// listings of an earlier run, which agree with each other, stay as they were.
extern "C" void bisectix_on_stop_signal(int sig) {
    // The rename has to come before the temporaries are removed, or the results would be deleted
    // with them. It is tried only when the listings are not yet in place, a readable state was
    // reached and a temporary name is known; if it fails, the message says that no file was
    // written.
    bool keep = false;
    if (listings_written == 0 && ucp_readable != 0 && stop_texts.ucp_temp[0] != '\0')
        keep = ::rename(stop_texts.ucp_temp, stop_texts.ucp_stopped) == 0;
    core::remove_live_temporaries();
    const char* text = listings_written ? stop_texts.later : keep ? stop_texts.kept : stop_texts.lost;
    const std::size_t len = listings_written ? stop_texts.later_len : keep ? stop_texts.kept_len : stop_texts.lost_len;
    // write() and _exit() may be called in a handler, while stream output and exit() may not:
    // those could meet a lock or a buffer in mid-change. The status follows the shell's custom, so
    // SIGINT (2) ends with 130.
    const ssize_t w = ::write(STDERR_FILENO, text, len);
    (void)w;
    ::_exit(128 + sig);
}

// Holds back the three stop signals for the life of the object. One that arrives meanwhile stays
// pending and is delivered when the mask is restored.
struct Stop_Signals_Held {
    sigset_t old{};
    Stop_Signals_Held() {
        sigset_t s;
        sigemptyset(&s);
        sigaddset(&s, SIGINT);
        sigaddset(&s, SIGTERM);
        sigaddset(&s, SIGXCPU);
        sigprocmask(SIG_BLOCK, &s, &old);
    }
    // Puts back the saved mask instead of unblocking the three signals, so a holder inside another
    // one leaves them blocked until the outer one ends.
    ~Stop_Signals_Held() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

}  // namespace

// Takes the run code and the temporary name of unit 22 as they are now, so both must be settled
// before the call; a later change would not reach the handler. An empty temporary name makes the
// handler skip the rename.
void Install_Stop_Handlers() {
    const auto& st = state();
    const std::string stopped = Stopped_Results_Name(st.code);
    const std::string earlier = "\n => Run stopped by a signal: the files of an earlier run (" + st.code + ".ind, " +
                                st.code + ".ucp, " + st.code + ".ord, ...) are left as they were";
    copy_text(stop_texts.ucp_temp, sizeof stop_texts.ucp_temp, core::unit_temp_name(22));
    copy_text(stop_texts.ucp_stopped, sizeof stop_texts.ucp_stopped, stopped);
    copy_text(stop_texts.kept, sizeof stop_texts.kept,
              earlier + "; the solutions this run found so far are in " + stopped + "\n", &stop_texts.kept_len);
    copy_text(stop_texts.lost, sizeof stop_texts.lost, earlier + "; this run wrote no file\n",
              &stop_texts.lost_len);
    copy_text(stop_texts.later, sizeof stop_texts.later,
              "\n => Run stopped by a signal: the files in progress after the listings are not written\n",
              &stop_texts.later_len);
    // Comes last, since the handler may run from here on and reads all the texts filled above.
    core::Set_Stop_Signal_Handler(bisectix_on_stop_signal);
}

// The signals are held so that the handler cannot rename the file with half a record in it. The
// flush is needed because _exit() does not empty the program's buffers. A record with complete
// false leaves the flag as it was: once readable, the file counts as readable until it is closed
// or committed.
void Write_Condensed_Record(std::string_view record, bool complete) {
    if (thread_state_copy) return;
    Stop_Signals_Held held;
    core::unit_write_record(22, record);
    core::unit_flush(22);
    if (complete) ucp_readable = 1;
}

void Close_Condensed_Results(bool keep) {
    Stop_Signals_Held held;
    // Lowered before the close, so that the handler does not offer a file that is no longer there
    // under its temporary name.
    ucp_readable = 0;
    core::unit_close(22, keep);
}

void Commit_Listings() {
    // A stop signal that comes meanwhile is taken once the three are in place.
    std::string why;
    {
        Stop_Signals_Held held;
        const bool ordered = Reorder_Solution_Listing();
        ucp_readable = 0;
        // Unit 9 stands first so that subspan(1) can drop it when the solution listing was not
        // reordered; 22 and 8 are put in place in both cases.
        const int all[] = {9, 22, 8};
        if (core::Put_Units_In_Place(std::span<const int>(all).subspan(ordered ? 0 : 1), why)) {
            // Set while the signals are still held: a pending one then finds it and reports with
            // the text for a stop after the listings.
            listings_written = 1;
            return;
        }
    }
    // Outside the inner block, so the signals are released before the error path, which does not
    // return.
    Fatal_Stop(" => The listings cannot be put in place: " + why);
}

// Gives both the rename target and the name shown in the stop message, which keeps the two in
// agreement.
std::string Stopped_Results_Name(const std::string& code) { return code + "_stopped.ucp"; }

namespace {
// A run stopped by an error leaves no half-written listing or condensed
// results: their replacements are discarded and older files stay as they were.
[[noreturn]] void end_after_error() {
    // Both units are closed with keep false before the optional stop handler is called; if that
    // handler returns, the program ends just below.
    core::unit_close(8, false);
    Close_Condensed_Results(false);
    if (state().stop_handler) state().stop_handler();
    formats::End_Program();
}
}  // namespace

// A null content leaves out the second message line. The call does not return, so callers need no
// recovery after it.
void Report_File_Error(std::string_view file, int line, const std::string* content) {
    Put_Message_Line(File_Error_Text(file, line));
    if (content) Put_Message_Line(std::string(" => Line content: ") + std::string(core::trim_right(*content)));
    end_after_error();
}

void Fatal_Stop(std::string_view message) {
    Put_Message_Line(message);
    end_after_error();
}

// The directory keeps a closing "/" so that a file name can be appended directly:
// "data/sample.bsx" gives "sample.bsx" and "data/", while a bare name gives an empty directory.
void Split_File_Path(std::string_view path, std::string& file_part, std::string& directory) {
    const std::filesystem::path p{std::string(core::trim_right(path))};
    file_part = p.filename().string();
    directory = p.has_parent_path() ? p.parent_path().string() + "/" : std::string();
}

// Moves the leading blanks to the end, so the caller's line changes but keeps its length. The
// count starts at 1 for the item now in front and grows at each step from blank to non-blank: "
// 0.03  5.0   2" has two such steps and gives 3. A blank line also gives 1, and commas do not
// separate.
void Count_Line_Items(std::string& line, int& count) {
    const auto first = line.find_first_not_of(' ');
    line = first == std::string::npos ? std::string(line.size(), ' ')
                                      : line.substr(first) + std::string(first, ' ');
    const std::string_view t = core::trim_right(line);
    count = 1;
    for (std::size_t i = 1; i < t.size(); ++i)
        if (t[i] != ' ' && t[i - 1] == ' ') ++count;
}

// Cuts at the last dot only: "cell.old.bsx" gives "cell.old", and a name without a dot comes back
// whole.
std::string File_Code(std::string_view name) {
    const std::string_view t = core::trim_right(name);
    const auto dot = t.rfind('.');
    return std::string(dot == std::string_view::npos ? t : t.substr(0, dot));
}

// ---- Settings file ----------------------------------------------------------

namespace {

// Changes A to Z only, whatever the locale, so other bytes pass unaltered.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string left_adjust(std::string_view s) {
    const auto f = s.find_first_not_of(' ');
    return f == std::string_view::npos ? std::string() : std::string(s.substr(f));
}

// The first free-format word of a text: quotes may hold blanks, commas and "/".
std::string first_word(std::string_view s) {
    // A quoted word runs to the matching quote, or to the end of the text if there is none. An
    // unquoted one stops at a blank, comma or "/", so a path with directories must be quoted in
    // the settings file.
    std::size_t i = s.find_first_not_of(' ');
    if (i == std::string_view::npos) return {};
    if (s[i] == '\'' || s[i] == '"') {
        const char q = s[i];
        const auto e = s.find(q, i + 1);
        return std::string(s.substr(i + 1, e == std::string_view::npos ? std::string_view::npos : e - i - 1));
    }
    const auto e = s.find_first_of(" ,/", i);
    return std::string(s.substr(i, e == std::string_view::npos ? std::string_view::npos : e - i));
}

// The value after the first "=", up to the last non-blank; empty when none.
bool value_of(const std::string& line, std::string& value) {
    // The position found in the full line also holds in the trimmed view, as only the end is cut.
    // With nothing after "=", the result is false and value stays untouched, which lets callers
    // keep their default. Blanks right after "=" remain in the value.
    const auto k = line.find('=');
    const std::string_view t = core::trim_right(line);
    if (k == std::string::npos || k + 1 >= t.size()) return false;
    value = std::string(t.substr(k + 1));
    return true;
}

// Only the first letter counts, in either case; an empty value means no.
bool yes(const std::string& value) {
    const std::string w = first_word(value);
    return !w.empty() && (w[0] == 'y' || w[0] == 'Y');
}

}  // namespace

// The key may stand anywhere in the line, and the first line that holds it wins. The cursor ends
// just past that line, so another call with the same cursor goes on to the next match. The
// caller's key is turned to lower case in place, and line and original are left alone when nothing
// is found.
bool Find_Settings_Key(std::vector<std::string>& lines, std::size_t& cursor, std::string& key,
                       std::string& line, std::string* original) {
    key = lower(key);
    const std::string k(core::trim_right(key));
    while (cursor < lines.size()) {
        std::string l = left_adjust(lines[cursor++].substr(0, 256));
        if (!l.empty() && (l[0] == '!' || l[0] == '#')) continue;
        const std::string low = lower(l);
        if (low.find(k) != std::string::npos) {
            line = low;
            // Values are taken from the line as written: file names keep their capitals.
            if (original) *original = l;
            return true;
        }
    }
    return false;
}

void Read_Settings_File() {
    auto& par = state().par;
    // The working directory comes first, then the directory in KESTREL. The name settled on here
    // stays in par, and Write_Default_Settings later writes to it.
    par.settings_file_name = "bisectix04.ini";
    if (!core::file_exists(par.settings_file_name)) {
        const char* env = std::getenv("KESTREL");
        const std::string dir = env ? std::string(core::trim_right(env)) : std::string();
        if (!dir.empty() && dir.find_first_not_of(' ') != std::string::npos)
            par.settings_file_name = (std::filesystem::path(dir) / "bisectix04.ini").string();
    }
    // Without a file the PCR and CRY outputs are on; with a file they are off unless it asks for
    // them.
    if (!core::file_exists(par.settings_file_name)) {
        par.irf_file.clear();
        par.pcr_answer_stored = false;
        par.create_PCR_input_file = true;
        par.create_CRY_input_file = true;
        par.create_expo_input_file = false;
        return;
    }
    std::vector<std::string> lines;
    if (core::unit_open(30, par.settings_file_name, core::Open_Status::Old, core::Open_Action::Read) != 0) return;
    std::string rec;
    while (core::unit_read_line(30, rec) == 0) lines.push_back(rec);
    core::unit_close(30);
    // A line that holds none of the keys is passed over: a key mistyped
    // would leave its setting at the default without a word.
    static constexpr const char* Keys[] = {"create_pcr_input_file", "irf_file",     "create_cry_input_file",
                                           "create_expo_input_file", "structure", "cell_content",
                                           "space_group"};
    // Applies the same 256-character limit and the same comment marks as Find_Settings_Key, so a
    // line is judged on the text that the lookups below will see. Section heads in "[" are passed
    // without a warning.
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string l = left_adjust(lines[n].substr(0, 256));
        if (core::trim_right(l).empty() || l[0] == '!' || l[0] == '#' || l[0] == '[') continue;
        const std::string low = lower(l);
        if (std::none_of(std::begin(Keys), std::end(Keys),
                         [&](const char* k) { return low.find(k) != std::string::npos; }))
            Put_Message_Line(" => Warning: " + std::string(core::trim_right(par.settings_file_name)) + " line " +
                             std::to_string(n + 1) + ": no setting of this program; the line is passed over: " +
                             std::string(core::trim_right(l)));
    }

    // Each lookup starts again at the first line, so the order of the keys in the file does not
    // matter. The key is taken by value because the search changes it.
    auto find = [&](std::string key, std::string& original) {
        std::size_t cursor = 0;
        std::string low;
        return Find_Settings_Key(lines, cursor, key, low, &original);
    };
    std::string line, value;
    par.create_PCR_input_file = false;
    // The key alone marks the answer as stored, even with no value after "="; the setting itself
    // then stays off.
    if (find("create_PCR_input_file", line)) {
        par.pcr_answer_stored = true;
        if (value_of(line, value)) par.create_PCR_input_file = yes(value);
    }
    par.irf_file.clear();
    if (find("irf_file", line) && value_of(line, value)) {
        par.irf_file = first_word(value);
        // A name that does not lead to an existing file is dropped, so a non-empty irf_file was
        // present at this point.
        if (!core::file_exists(par.irf_file)) par.irf_file.clear();
    }
    // The order of the conditions matters: find fills line, value_of fills value from it, and yes
    // reads that value. A failure at any step gives false.
    par.create_CRY_input_file = find("create_CRY_input_file", line) && value_of(line, value) && yes(value);
    par.create_expo_input_file = find("create_expo_input_file", line) && value_of(line, value) && yes(value);
    if (par.create_expo_input_file) {
        // The structure is a single word, so "Two Words" gives "Two". Cell content and space group
        // are taken whole, since blanks and "/" belong to them, as in "P 21/C".
        par.structure = "struct";
        if (find("structure", line) && value_of(line, value) && !first_word(value).empty())
            par.structure = first_word(value);
        par.cell_content = "C 4 H 9 O 6 N 1";
        if (find("cell_content", line) && value_of(line, value)) par.cell_content = value;
        par.space_group.clear();
        if (find("space_group", line) && value_of(line, value)) par.space_group = value;
    }
}

// Builds the lines from the current settings without touching a file. An empty irf_file gets no
// line at all.
std::vector<std::string> Default_Settings_Lines() {
    const auto& par = state().par;
    auto trimmed = [](const std::string& s) { return std::string(core::trim_right(s)); };
    std::vector<std::string> l = {"! Setting file for Bisectix04 (Linux/Windows console)", " ", "[KESTREL]",
                                  par.create_PCR_input_file ? "create_PCR_input_file=y" : "create_PCR_input_file=n"};
    if (!trimmed(par.irf_file).empty()) l.push_back("irf_file=" + trimmed(par.irf_file));
    l.insert(l.end(), {" ", "[CRYSFIRE]",
                       par.create_CRY_input_file ? "create_CRY_input_file=y" : "create_CRY_input_file=n", "",
                       "[EXPO]"});
    if (par.create_expo_input_file) {
        l.push_back("create_expo_input_file=y");
        l.push_back("space_group=" + trimmed(par.space_group));
        l.push_back("structure=" + trimmed(par.structure));
        l.push_back("cell_content=" + trimmed(par.cell_content));
    } else {
        // The "!" makes these three lines examples only: Find_Settings_Key passes over them when
        // the file is read again.
        l.insert(l.end(), {"create_expo_input_file=n", "!space_group=P 21 21 21", "!structure=struct",
                           "!cell_content=C4 H9 O6 N1"});
    }
    return l;
}

// Does not return: it closes all units and ends the process, so it must be the last step of a run.
void Write_Default_Settings() {
    const auto& name = state().par.settings_file_name;
    std::string msg;
    if (core::unit_open(30, name, core::Open_Status::Replace, core::Open_Action::Write, &msg) == 0) {
        for (const auto& l : Default_Settings_Lines()) core::unit_write_record(30, l);
        core::unit_close(30);
    } else {
        // The results are complete by now: the run still ends normally.
        Put_Message_Line(" => Warning: the settings file could not be written: " + msg);
    }
    core::close_all_units();
    // An export asked for and not written fails the run, its results complete.
    std::exit(export_state().files_not_written > 0 ? formats::Fatal_Exit_Status : 0);
}

// ---- Search reports ---------------------------------------------------------

void Report_Search_Header(std::string_view name) {
    Put_Message_Line("");
    Put_Message_Line(std::string(18, ' ') + "SEARCH OF " + std::string(core::trim_right(name)) + " SOLUTION(S)");
    Put_Message_Line("");
    // The fixed words around the name take 10 + 12 = 22 characters, so the stars match the title's
    // length: a name of 5 letters gets 27.
    Put_Message_Line(std::string(18, ' ') + std::string(core::trim_right(name).size() + 22, '*'));
}

void Report_System_Title(std::string_view name) {
    Put_Message_Line(std::string(8, ' ') + std::string(core::trim_right(name)) + " SYSTEM");
    // The 7 is the length of " SYSTEM", which makes the rule as long as the title.
    Put_Message_Line(std::string(8, ' ') + std::string(core::trim_right(name).size() + 7, '-'));
}

void Report_Search_Time(float seconds, std::string_view name) {
    Put_Message_Line("");
    Put_Message_Line("  --- TIME FOR SEARCH DOWN TO " + std::string(core::trim_right(name)) + " SYMMETRY:" +
                     fmt_fixed(seconds, 10, 3) + " SEC.");
    Put_Message_Line("");
}

void Report_Volume_Domain(float lo, float hi) {
    Put_Message_Line("");
    Put_Message_Line("  VOLUME DOMAIN BEING SCANNED :");
    // 27 is the length of the heading without its colon.
    Put_Message_Line("  " + std::string(27, '='));
    Put_Message_Line("");
    Put_Message_Line(std::string(15, ' ') + "LOWER BOUND = " + fmt_fixed(lo, 10, 2) + " A**3" + std::string(5, ' ') +
                     "HIGHER BOUND = " + fmt_fixed(hi, 10, 2) + " A**3");
    Put_Message_Line("");
}

void Report_Dichotomy_Iterations(const std::array<int, 8>& it, int first, int last) {
    Put_Message_Line(std::string(16, ' ') + "ITERATION NUMBER AT EACH DICHOTOMY LEVEL:");
    std::string l;
    // Prints at most seven levels, each 8 wide. With first at 0 or 1 that limit also keeps k
    // inside the eight entries; a higher first needs last to be 7 at most. If last is below first,
    // a blank line is printed.
    for (int k = first; k <= last && k - first < 7; ++k) l += fmt_int(it[k], 8);
    Put_Message_Line(l);
}

// The same n labels both figures, and the pair after F holds the mean with four decimals and then
// ncalc. The fixed widths keep successive lines in columns as long as the values fit them.
void Report_Cell_Volume(float v, int n, float m, float f, float mean, int ncalc) {
    Put_Message_Line("  =====>  CELL VOLUME = " + fmt_fixed(v, 9, 1) + " A**3" + "   M(" + fmt_int(n, 2) +
                     ")=" + fmt_fixed(m, 6, 1) + "  F(" + fmt_int(n, 2) + ")=" + fmt_fixed(f, 6, 1) + "(" +
                     fmt_fixed(mean, 7, 4) + ";" + fmt_int(ncalc, 3) + ")");
}

}  // namespace kestrel::bisectix
