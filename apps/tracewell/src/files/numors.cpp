// SPDX-License-Identifier: GPL-3.0-or-later
// Numor commands of the plotter. Compressed numors are expanded on a copy in a
// private directory (the data directory is only read), by an argument vector
// that the gui layer starts without a shell.
#include "files/numors.hpp"

#include <stdlib.h>  // mkdtemp

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <optional>
#include <vector>

#include "files/recent.hpp"
#include "files/startup.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/instrument/data_dirs.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/numor_print.hpp"
#include "kestrel/instrument/numor_records.hpp"
#include "kestrel/instrument/numor_sum.hpp"
#include "kestrel/instrument/powder_numor.hpp"
#include "kestrel/instrument/sxtal_numor.hpp"
#include "plot/plot_state.hpp"
#include "shell/axis_legends.hpp"
#include "shell/xspace.hpp"

namespace kestrel::tracewell {

namespace fs = std::filesystem;

namespace {

// Shared by Expand_Compressed_Numor, which names its directories with it, and
// Remove_Expanded_Numor, which deletes a directory only when its name starts with it. The two must
// go on using the same text, or expanded copies would stay on disk.
constexpr std::string_view private_prefix = "tracewell-numor-";

char separator() { return Configuration().Path_Separator; }

// dir + separator + name, without doubling a separator that ends dir.
std::string join_path(std::string_view dir, std::string_view name, char sep) {
    // Both parts are trimmed. A blank dir gives the bare name, that is a path relative to the
    // current directory; "/d" and "/d/" both give "/d/012345" for the name 012345.
    std::string p(core::trim(dir));
    if (!p.empty() && p.back() != sep) p.push_back(sep);
    return p + std::string(core::trim(name));
}

// The test finds an upper-case ".Z" anywhere in the name, not just at its end, which is the same
// rule as in without_z: a name accepted here is one that without_z will shorten.
bool is_compressed_name(std::string_view name) {
    return name.rfind(".Z") != std::string_view::npos;
}

// The name without everything from its last ".Z" on.
std::string without_z(std::string_view name) {
    const std::size_t z = name.rfind(".Z");
    return std::string(z == std::string_view::npos ? name : name.substr(0, z));
}

std::string base_name(std::string_view path, char sep) {
    const std::size_t s = path.find_last_of(sep);
    return std::string(s == std::string_view::npos ? path : path.substr(s + 1));
}

std::string upper_trimmed(std::string_view s) {
    return std::string(core::trim(core::Upper_Case(s)));
}

}  // namespace

namespace {

// Empties the store before a command that replaces every profile; with no
// profile left the window has no x-space, so the new profiles set it.
void replace_all_profiles() {
    Reset_Profiles();
    Plot().XSpace = "----";
}

// What the loading loops do next depends on this value: after Added or Dropped they go on with the
// next numor, Full ends the loop but still runs finish_numor_load, and Library_Error leaves the
// command at once without it.
enum class Add_Outcome { Added, Dropped, Full, Library_Error };

// Reads one numor into the slot after the last counted profile and raises Profile_Count only when
// all has succeeded, so a dropped numor leaves its slot to the next one. path is the file that is
// read, perhaps a temporary copy; file_name is the name the profile keeps. The caller owns record
// and reuses it from numor to numor.
Add_Outcome add_numor(const std::string& path, std::string_view instrument_name,
                      instrument::Numor_Powder_Record& record, const std::string& file_name) {
    instrument::Read_Powder_Numor(path, instrument_name, record);
    // The library holds its error as a state that outlasts the call. It is cleared once shown,
    // because the tests after later library calls would otherwise find it again and blame the
    // wrong numor.
    if (instrument::Numor_Error()) {
        formats::Error_Message(instrument::Numor_Error_Message());
        instrument::Clear_Numor_Error();
        return Add_Outcome::Library_Error;
    }
    Profile_Store& store = Store();
    // The count is tested after the read, so the message appears when one numor too many could be
    // read; a command that loads exactly Max_Profiles numors ends without it.
    if (store.Profile_Count >= Max_Profiles) {
        formats::Info_Message("The maximum number of profiles has been attained!");
        return Add_Outcome::Full;
    }
    const int n = store.Profile_Count + 1;
    auto& pattern = store.Pattern(n);
    // A sum over one record turns the numor into a pattern; the single active flag includes it in
    // the sum.
    const std::array<bool, 1> active{true};
    instrument::Sum_Powder_Numors(std::span<const instrument::Numor_Powder_Record>(&record, 1), 1, active,
                                  pattern);
    std::string failure;
    // The order of these tests matters: npts < 1 has to be caught before the last test, which
    // indexes x[npts - 1]. That last test also refuses a pattern of one point, as x[0] >= x[0]
    // holds.
    if (instrument::Numor_Error()) {
        failure = "ERROR in file: " + path + "\r" + instrument::Numor_Error_Message();
        instrument::Clear_Numor_Error();
    } else if (pattern.xmin >= pattern.xmax) {
        failure = "ERROR Opening file: " + path + "\rxmin value >= xmax value";
    } else if (pattern.npts < 1) {
        failure = "ERROR in file: " + path + "\rnpts<1";
    } else if (pattern.x.front() >= pattern.x[static_cast<std::size_t>(pattern.npts - 1)]) {
        failure = "ERROR Opening file: " + path + "\rx(1)>=x(npts)";
    }
    if (!failure.empty()) {
        formats::Error_Message(failure);
        // The profile record has not been touched yet, so clearing the pattern is enough to leave
        // the slot empty.
        Clear_Pattern(pattern);
        return Add_Outcome::Dropped;
    }
    // The point arrays hold exactly the points read.
    const auto np = static_cast<std::size_t>(pattern.npts);
    // Arrays that are empty stay empty rather than being filled with zeros; the others are brought
    // to npts, so a y array of 1000 values with 800 points read ends with 800.
    for (auto* v : {&pattern.x, &pattern.y, &pattern.sigma, &pattern.y_calc, &pattern.background})
        if (!v->empty() && v->size() != np) v->resize(np);

    Prf_Data& prf = store.Record(n);
    Allocate_Empty_Reflections(prf);
    // The name is cut to the length the record allows, and the recent-file list below receives the
    // cut form, not the full one.
    prf.File_Name = file_name.substr(0, Prf_File_Name_Length);
    // Save_Buffer_File selects the profiles it lists by this kind, so loaded numors are among
    // them.
    prf.Kind = "DATA";
    prf.Format_Name = std::string(core::trim_right(record.Instrument));

    bool err = false;
    std::string message;
    Convert_Xspace_Profiles(pattern, prf, err, message);
    // By now both the pattern and the record of slot n are filled, so both are cleared, unlike in
    // the earlier exit.
    if (err) {
        formats::Error_Message(message);
        Clear_Pattern(pattern);
        Clear_Prf_Data(prf);
        return Add_Outcome::Dropped;
    }
    // From here on the slot counts as a profile; each exit above leaves the count as it was.
    store.Profile_Count = n;
    // The recent-file list names the numor as its profile does.
    Add_Recent_File(prf.File_Name);
    Update_Recent_Files();
    return Add_Outcome::Added;
}

// Closes a load after its loop, also when the store became full. The pattern in the last used slot
// is handed to the library with a mode chosen by the count: 20 profiles give "RIETV", 21 give
// "DATA". Slots are numbered from 1, so an empty store has no pattern to hand over.
void finish_numor_load() {
    Profile_Store& store = Store();
    if (store.Profile_Count > 0)
        instrument::Free_Pattern_Arrays(store.Pattern(store.Profile_Count),
                                        store.Profile_Count <= 20 ? "RIETV" : "DATA");
    store.Multi_On_Load = true;
}

// One path to read, expanded first when compressed. False when the numor is
// skipped (the reason shown).
bool path_to_read(const std::string& path, std::string& read_path, std::string& expanded) {
    expanded.clear();
    read_path = path;
    // The base name is tested, not the whole path, so a ".Z" in a directory's name does not make a
    // plain numor look compressed. With expanded left empty, the later Remove_Expanded_Numor does
    // nothing.
    if (!is_compressed_name(base_name(path, separator()))) return true;
    std::string message;
    if (!Expand_Compressed_Numor(path, expanded, message)) {
        formats::Error_Message(message);
        return false;
    }
    read_path = expanded;
    return true;
}

// The selector's text: a directory and the names chosen in it.
struct Selection {
    // For a single path this is the part before the last separator, without that separator;
    // join_path puts it back.
    std::string directory;
    std::string path_part;  // the text up to the first NUL: where the instrument is looked for
    std::vector<std::string> names;
};

// Accepts both forms of the selector's text. "/data/K5M", NUL, "012345", NUL, "012346", NUL gives
// that directory and two names; "/data/K5M/012345" gives the same directory and one name, with the
// whole path kept in path_part.
Selection split_selection(std::string_view text, char sep) {
    Selection s;
    std::string t(text);
    // One closing NUL is taken off first. Left in place, it would make a single full path look
    // like a directory followed by an empty list of names.
    if (!t.empty() && t.back() == '\0') t.pop_back();
    const std::size_t nul = t.find('\0');
    s.path_part = t.substr(0, nul);
    if (nul != std::string::npos) {
        s.directory = t.substr(0, nul);
        std::size_t pos = nul + 1;
        // pos may equal the size after a NUL that ends the text; the piece found is then empty and
        // is skipped, as are empty pieces between two adjacent NULs.
        while (pos <= t.size()) {
            std::size_t end = t.find('\0', pos);
            if (end == std::string::npos) end = t.size();
            if (end > pos) s.names.push_back(t.substr(pos, end - pos));
            pos = end + 1;
        }
    } else {
        const std::size_t last = t.find_last_of(sep);
        s.directory = last == std::string::npos ? std::string() : t.substr(0, last);
        s.names.push_back(last == std::string::npos ? t : t.substr(last + 1));
    }
    return s;
}

// Records the current directory the first time a command needs it and keeps that value afterwards.
// The commands call it before their selectors open. The closing separator is part of the stored
// text, because View_Numor_Selection appends its file name directly.
void note_working_directory() {
    std::string& w = Numor_Working_Directory();
    if (!w.empty()) return;
    w = gui::IOsDirName();
    if (w.empty() || w.back() != separator()) w.push_back(separator());
}

// The instrument of a selection: from its path, else asked; blank to stop.
std::string selection_instrument(const Selection& s) {
    // For a list this looks in the directory, for a single file in its full path. The dialog is
    // opened only if the path names no instrument, and a cancelled dialog leaves the name blank,
    // which the callers take as the end of the command.
    std::string name = Instrument_From_Path(s.path_part, separator());
    if (core::is_blank(name)) Select_Instrument_Dialog(name);
    if (name.size() > 4) name.resize(4);
    return name;
}

// --- dialog resources -------------------------------------------------------

struct Instrument_Group {
    const char* entry;
    std::array<const char*, 2> types;
    // names[t] belongs to types[t]. A list longer than Instrument_Name_Buttons would lose its
    // tail, since fill_names writes no more entries than there are buttons.
    std::vector<const char*> names[2];
};

// The instruments the lists offer; the numor readers read the powder ones
// (and S5, S8N for headers).
const std::array<Instrument_Group, 4>& instrument_groups() {
    static const std::array<Instrument_Group, 4> groups{{
        {"Diffraction (DIF)",
         {"Powder Diffractometers", "Single-crystal Diffractometers"},
         {{"K7R", "K5M", "K8H", "L6", "K4T", "TORVI"},
          {"HALVERN", "P2", "S5", "S7W", "S2Q", "S8N", "S6K", "LaueQuickScan", "TARMENO"}}},
        {"Large Scale Structures (LSS)",
         {"Large-scale structure Diffractometers", "Reflectometers"},
         {{"S3V", "S4M", "S9A", "S1X"}, {"R2D", "R5F", "R7C"}}},
        {"Time of Flight (TOF / HR)",
         {"Time of Flight Spectrometers", "High-resolution Spectometers"},
         {{"T4B", "T6H", "T8X", "T10", "T11"}, {"H1B", "H2S", "H3R", "H5V", "H7W"}}},
        {"Triple Axis (TAS)", {"Three-axis Spectrometers", ""}, {{"A1", "A2", "A3", "A4", "A5", "A6"}, {}}},
    }};
    return groups;
}

// Register_Numor_Dialogs makes one button from each entry, in this order, with a loop bound of 6;
// Numor_Range_Dialog takes the chosen name back from the button's text.
constexpr std::array<const char*, 6> range_instruments{"K5M", "K4T", "K8H", "L6", "K7R", "TORVI"};

// The first button keeps the list's own id and the others get their position as an added last
// digit: for 1664 the ids are 1664, 16642, 16643 and so on. The scheme holds for k up to 9.
int list_button(int first_id, int k) { return k == 1 ? first_id : first_id * 10 + k; }

// Which button of a list (1-based) carries id, 0 for none.
int button_entry(int first_id, int count, int id) {
    // Works backwards from list_button by trying each position, so the id rule stays in one place.
    for (int k = 1; k <= count; ++k)
        if (list_button(first_id, k) == id) return k;
    return 0;
}

// The position is 1-based within the radio group of first_id; callers treat 0 as nothing chosen.
int selected_entry(int first_id) { return gui::WDialogGetRadioButton(first_id); }

// group and type count from 1. The dialog has a fixed number of name buttons, so those beyond the
// list are emptied and hidden: group 3, type 1 has five names, which leaves the buttons from the
// sixth on hidden.
void fill_names(int group, int type) {
    const auto& names = instrument_groups()[static_cast<std::size_t>(group - 1)].names[type - 1];
    for (int k = 1; k <= Instrument_Name_Buttons; ++k) {
        const int id = Instrument_Name_Button(k);
        if (k <= static_cast<int>(names.size())) {
            gui::WDialogPutString(id, names[static_cast<std::size_t>(k - 1)]);
            gui::WDialogFieldState(id, gui::Field_State::Enabled);
        } else {
            gui::WDialogPutString(id, "");
            gui::WDialogFieldState(id, gui::Field_State::Hidden);
        }
    }
    // The earlier choice may sit on a button that has just been hidden, so the choice goes back to
    // the first, which has a name in each list shown.
    gui::WDialogPutRadioButton(Instrument_Name_Button(1));
}

// Choosing a group resets the two lists below it: the first type is selected and its names are
// filled in, so the three lists agree with one another.
void fill_types(int group) {
    const auto& g = instrument_groups()[static_cast<std::size_t>(group - 1)];
    for (int k = 1; k <= 2; ++k) gui::WDialogPutString(Instrument_Type_Button(k), g.types[static_cast<std::size_t>(k - 1)]);
    gui::WDialogPutRadioButton(Instrument_Type_Button(1));
    fill_names(group, 1);
}

// Reads a directory entry's name (cut to 10 characters) as a numor: its
// first 6 characters read free format, their first word all digits.
std::optional<int> numor_of_name(std::string_view name) {
    // "012345.Z" gives 12345, "0123456" also gives 12345 since the seventh character is not read,
    // and "readme" gives no value. Six digits at most reach the sum below, so v cannot pass
    // 999999.
    std::string_view w = core::trim(name.substr(0, std::min<std::size_t>(name.size(), 6)));
    const std::size_t end = w.find_first_of(" ,");
    if (end != std::string_view::npos) w = w.substr(0, end);
    if (w.empty()) return std::nullopt;
    int v = 0;
    for (char c : w) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

int Instrument_Group_Button(int k) { return list_button(Instrument_Group_Field, k); }
int Instrument_Type_Button(int k) { return list_button(Instrument_Type_Field, k); }
int Instrument_Name_Button(int k) { return list_button(Instrument_Name_Field, k); }
// 1664 is the first button's id, so the six buttons carry 1664 and 16642 to 16646.
int Range_Instrument_Button(int k) { return list_button(1664, k); }

// Builds the field tables of both dialogs; each dialog function calls it before loading its
// dialog. The order of radio buttons within a group is part of the contract, because the dialogs
// read a choice back as a position.
void Register_Numor_Dialogs() {
    using gui::Dialog_Field;
    using gui::Field_Kind;
    std::vector<Dialog_Field> f180;
    f180.push_back({1645, Field_Kind::Label, "Instrument Group:"});
    for (int k = 1; k <= 4; ++k)
        f180.push_back({Instrument_Group_Button(k), Field_Kind::Radio_Button,
                        instrument_groups()[static_cast<std::size_t>(k - 1)].entry, 1});
    f180.push_back({1646, Field_Kind::Label, "Instrument Type:"});
    // Types and names are registered without text; fill_types and fill_names write it when the
    // dialog opens and whenever the group changes.
    for (int k = 1; k <= 2; ++k) f180.push_back({Instrument_Type_Button(k), Field_Kind::Radio_Button, "", 2});
    f180.push_back({1647, Field_Kind::Label, "Instrument Name:"});
    for (int k = 1; k <= Instrument_Name_Buttons; ++k)
        f180.push_back({Instrument_Name_Button(k), Field_Kind::Radio_Button, "", 3});
    f180.push_back({1, Field_Kind::Push_Button, "OK"});
    f180.push_back({2, Field_Kind::Push_Button, "Cancel"});
    gui::Register_Dialog({Instrument_Dialog, "NFX Instrument", f180});

    std::vector<Dialog_Field> f;
    f.push_back({1665, Field_Kind::Label, "Instrument Name:"});
    for (int k = 1; k <= 6; ++k)
        f.push_back({Range_Instrument_Button(k), Field_Kind::Radio_Button, range_instruments[static_cast<std::size_t>(k - 1)], 1});
    f.push_back({1659, Field_Kind::String, "Data Directory"});
    f.push_back({1660, Field_Kind::Push_Button, ".Browse...", 0, 1659});
    f.push_back({1661, Field_Kind::Integer, "Initial Numor"});
    f.push_back({1662, Field_Kind::Integer, "Final Numor"});
    // Numor_Range_Dialog reads this pair by position: 1 is un-compressed, 2 is compressed.
    // Swapping the two lines would reverse the meaning.
    f.push_back({1663, Field_Kind::Radio_Button, "Un-Compressed", 2});
    f.push_back({1021, Field_Kind::Radio_Button, "Compressed", 2});
    f.push_back({1001, Field_Kind::Group_Box, "Items for running Rawpull for powder instruments"});
    f.push_back({1680, Field_Kind::Check_Box, "Save only the Rawpull file"});
    f.push_back({1667, Field_Kind::Check_Box, "Save file to run Rawpull       File Name:"});
    f.push_back({1670, Field_Kind::String, ""});
    f.push_back({1679, Field_Kind::String, "Directory for saving input file for Rawpull and data files"});
    f.push_back({1678, Field_Kind::Push_Button, ".Browse..", 0, 1679});
    f.push_back({1668, Field_Kind::Real, "Monitor for normalization in Rawpull"});
    f.push_back({1666, Field_Kind::Label, "Format of the data files"});
    f.push_back({1669, Field_Kind::Radio_Button, "X,Y, Sigma", 3});
    f.push_back({1023, Field_Kind::Radio_Button, "Inst=5 Format", 3});
    f.push_back({1675, Field_Kind::Check_Box, "Prepend a CodeFile to names     Codefile:"});
    f.push_back({1676, Field_Kind::String, ""});
    f.push_back({1677, Field_Kind::Check_Box, "Append the Temperature (in 0.01K) to the name of the files"});
    // The order of these four buttons is mirrored by the modes table in Numor_Range_Dialog; moving
    // or adding one requires the same change there.
    f.push_back({1673, Field_Kind::Radio_Button, "Save each Numor independently", 4});
    f.push_back({1682, Field_Kind::Radio_Button, "Add blocks of N Numors", 4});
    f.push_back({1684, Field_Kind::Radio_Button, "Adds Numors with temperatures within a range of +/- dT", 4});
    f.push_back({1683, Field_Kind::Radio_Button, "Add Numors into a single file", 4});
    f.push_back({1671, Field_Kind::Integer, "Number of numors in each block to be added:"});
    f.push_back({1672, Field_Kind::Real, "Temperature interval to add numors (in K)"});
    f.push_back({1, Field_Kind::Push_Button, "OK"});
    f.push_back({2, Field_Kind::Push_Button, "Cancel"});
    gui::Register_Dialog({Numor_Range_Dialog_Id, "NFX 2-axes Diffractometer and Numors", f});
}

// One string for the whole run, empty until note_working_directory has filled it. Callers receive
// a reference, so writing to it changes the value for later commands.
std::string& Numor_Working_Directory() {
    static std::string dir;
    return dir;
}

// Finds the first component that marks a data directory and returns the one after it, cut to four
// characters. "/data/K5M/012345" splits into data, K5M and 012345 and gives "K5M"; "/home/241/K7R"
// gives "K7R" through the three-digit rule.
std::string Instrument_From_Path(std::string_view path, char sep) {
    std::array<int, 30> pos{};
    int count = 0;
    core::Separator_Positions_Quoted(path, sep, core::VecView<int>(pos.data(), 30), count);
    // The text library's error state is dropped so that later text calls do not meet it; the split
    // goes on with the positions that were found, and a path without any gives one component.
    core::Clear_Text_Error();
    // The components between separators (and after the last one), in order.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (int i = 0; i <= count; ++i) {
        const std::size_t end = i < count ? static_cast<std::size_t>(pos[static_cast<std::size_t>(i)]) : path.size();
        // Empty pieces, from a leading or a doubled separator, are left out, so the component
        // after a marker is a real one.
        if (end > start) parts.emplace_back(core::trim(path.substr(start, end - start)));
        start = end + 1;
        if (start > path.size()) break;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Comparing six characters makes "data-1" and "data-12" both match, while "database" gives
        // "databa" and does not.
        const std::string head = parts[i].substr(0, 6);
        bool match = head == "data" || head == "data-1";
        // The head has three characters only when the whole component has three, so "2415" is no
        // match. Three digits cannot overflow std::stoi, and "000" is refused by the test for at
        // least 1.
        if (!match && head.size() == 3 &&
            std::all_of(head.begin(), head.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            match = std::stoi(head) >= 1;
        if (!match) continue;
        // The first marker decides. If nothing follows it the result is blank, even though no
        // later component was tried, and the caller then asks the user.
        if (i + 1 >= parts.size()) return {};
        return parts[i + 1].substr(0, 4);
    }
    return {};
}

// The number is written with six digits, so numor 1234 is looked for as "001234", or as "001234.Z"
// when compressed.
std::string Numor_File_Name(int numor, bool compressed) {
    return core::fmt_int(numor, 6, 6) + (compressed ? ".Z" : "");
}

// Builds the line piece by piece; options that do not apply are left out. Instrument K5M with
// numors 1234 to 1240, monitor 10000 and the X,Y,Sigma format begins with -ins K5M and goes on
// with -dir, -num, -nor 10000.00 and -fmt 1.
std::string Rawpull_Command_Line(const Rawpull_Options& o) {
    auto add = [](std::string& line, std::string_view part) {
        // The line loses its trailing blanks before each addition, since the left-adjusted numbers
        // are padded on the right. Each part therefore has to bring its own leading blank.
        line = std::string(core::trim_right(line)) + std::string(part);
    };
    std::string line = "-ins " + std::string(core::trim(o.Instrument));
    add(line, " -dir \"" + std::string(core::trim(o.Data_Directory)) + "\"");
    // Two fields of width 8 keep the numbers apart as long as the last numor has fewer than eight
    // digits.
    add(line, " -num " + core::adjustl(core::fmt_int(o.First, 8) + core::fmt_int(o.Last, 8)));
    // A monitor of 99 or less writes no normalization at all; the dialog's preset of 10000 does.
    if (o.Monitor > 99.0) add(line, " -nor " + core::adjustl(core::fmt_fixed(o.Monitor, 12, 2)));
    add(line, o.Xy_Sigma_Format ? " -fmt 1" : " -fmt 2");
    if (o.Use_Code) add(line, " -cod \"" + std::string(core::trim(o.Code)) + "\"");
    if (o.Temperature_Label) add(line, " -lab T");
    // Mode 2 adds blocks of numors, mode 4 groups by temperature, and mode 3 adds everything with
    // a bare -add. Mode 1 matches none of the three tests, so each numor is kept by itself.
    if (o.Adding_Mode == 2) add(line, " -add N " + core::adjustl(core::fmt_int(o.Block_Size, 4)));
    if (o.Adding_Mode == 4) add(line, " -add T " + core::adjustl(core::fmt_fixed(o.Temperature_Interval, 8, 3)));
    if (o.Adding_Mode == 3) add(line, " -add ");
    return std::string(core::trim_right(line));
}

// Writes the command line as a one-line file and sets message in either case: the caller shows it
// as information on true and as an error on false. With a blank directory the file goes to the
// current directory.
bool Write_Rawpull_Input(std::string_view directory, std::string_view file_name, std::string_view command_line,
                         char sep, std::string& message) {
    const std::string name(core::trim(file_name));
    const std::string path = core::is_blank(directory) ? name : join_path(directory, name, sep);
    core::Replacement_File out;
    std::string bytes = std::string(core::trim_right(command_line)) + "\n";
    if (!out.open(path)) {
        message = "The Rawpull input file " + path + " cannot be written";
        return false;
    }
    out.write(bytes);
    if (!out.commit()) {
        message = "The Rawpull input file " + path + " cannot be written";
        return false;
    }
    const std::string cr = "\r";
    if (core::is_blank(directory))
        message = "Input File for Rawpull: " + name + " has been created " + cr + "The written command line is: " +
                  cr + std::string(core::trim_right(command_line));
    else
        message = "Input File for Rawpull: " + name + " has been created " + cr +
                  "The directory to store data files is: " + cr + std::string(core::trim(directory)) + cr +
                  "The written command line is: " + cr + std::string(core::trim_right(command_line));
    return true;
}

// On true, expanded is a file alone in a new temporary directory, and the caller must pass it to
// Remove_Expanded_Numor after reading. On false, expanded is empty, message holds the reason, and
// a directory already made has been removed.
bool Expand_Compressed_Numor(std::string_view path, std::string& expanded, std::string& message) {
    expanded.clear();
    const char sep = separator();
    // The library's temporary directory, else the system's (TMPDIR): a blank
    // or missing one would skip every compressed numor.
    std::string temp(core::trim(instrument::instrument_state().dirs.Temp_Dir));
    std::error_code ec;
    if (temp.empty() || !fs::is_directory(temp, ec)) temp = fs::temp_directory_path(ec).string();
    if (core::is_blank(temp)) {
        message = "No temporary directory was found in your system";
        return false;
    }
    std::string templ = join_path(temp, std::string(private_prefix) + "XXXXXX", sep);
    // mkdtemp replaces the six X characters in the text it is given, so it needs a writable buffer
    // ending in NUL, not the string's constant text.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
        message = "No temporary directory was found in your system";
        return false;
    }
    const std::string dir(buf.data());
    const std::string name = base_name(path, sep);
    const std::string copy = join_path(dir, name, sep);
    // Every exit after the directory exists and before success goes through here, so no failed
    // expansion leaves files behind. It returns false to let the callers write a single return
    // statement.
    auto fail = [&](std::string why) {
        fs::remove_all(dir, ec);
        message = std::move(why);
        return false;
    };
    if (!gui::IOsCopyFile(path, copy))
        return fail("Cannot copy " + std::string(path) + " to " + copy + ": " + gui::Os_Error().message);

    std::vector<std::string> argv = gui::Command_Words(Configuration().Compression_Program);
    if (argv.empty()) argv.emplace_back("gzip");
    // Only a gzip given without arguments, with or without a path, gets the options to expand. A
    // setting such as "gzip -dk" has two words and is run as it stands, as is any other program.
    if (argv.size() == 1 && base_name(argv[0], '/') == "gzip") {
        argv.emplace_back("-d");
        argv.emplace_back("-f");
    }
    argv.push_back(copy);
    // The program runs in the private directory: a program that writes its
    // output into the current directory puts it beside the copy.
    const std::string saved = gui::IOsDirName();
    gui::IOsDirChange(dir);
    const int status = gui::IOsCommand(argv, gui::Os_Wait);
    // The system's message is taken before the directory is changed back, because that call may
    // replace it.
    const std::string launch_error = status < 0 ? gui::Os_Error().message : std::string();
    // The change back comes before the status tests, so the program's current directory is
    // restored on failure too, and before fail removes the directory it was in.
    gui::IOsDirChange(saved);
    if (status < 0) return fail("Cannot start the decompression program " + argv[0] + ": " + launch_error);
    if (status != 0)
        return fail("Expansion of " + std::string(path) + " failed: " + argv[0] + " exited with status " +
                    std::to_string(status));
    // An exit status of 0 is not enough: the result must exist under the name without ".Z", so
    // 012345.Z has to give 012345 in the private directory.
    const std::string out = join_path(dir, without_z(name), sep);
    if (!fs::is_regular_file(out, ec))
        return fail("Expansion of " + std::string(path) + " gave no file " + without_z(name));
    // A program that keeps its input leaves the copy; it goes now.
    if (out != copy) fs::remove(copy, ec);
    expanded = out;
    return true;
}

// Deletes the whole directory around the file, not just the file. An empty name, as for a numor
// read in place, does nothing, and the prefix test keeps a path in an ordinary data directory from
// being deleted. Errors of the removal are ignored.
void Remove_Expanded_Numor(const std::string& expanded) {
    if (expanded.empty()) return;
    const fs::path dir = fs::path(expanded).parent_path();
    if (dir.filename().string().rfind(private_prefix, 0) != 0) return;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Replaces all profiles with the numors first to last, both included. The store is emptied before
// the first read, so a failure does not bring the old profiles back. A compressed numor that
// cannot be expanded is skipped, whereas a library error in reading ends the command and keeps
// those loaded before it.
void Load_Numor_Range(std::string_view instrument_name, std::string_view data_directory, int first, int last,
                      bool compressed) {
    replace_all_profiles();
    instrument::Numor_Powder_Record record;
    for (int n = first; n <= last; ++n) {
        const std::string path = join_path(data_directory, Numor_File_Name(n, compressed), separator());
        std::string read_path, expanded;
        if (!path_to_read(path, read_path, expanded)) continue;
        // The expanded copy goes with the command: the profile names the file
        // as it stands in the data directory.
        const Add_Outcome r = add_numor(read_path, instrument_name, record, compressed ? without_z(path) : path);
        // Done before the outcome is examined, so the return and the break below leave no
        // temporary directory.
        Remove_Expanded_Numor(expanded);
        if (r == Add_Outcome::Library_Error) return;
        if (r == Add_Outcome::Full) break;
    }
    finish_numor_load();
}

void Open_Numor_Selection(std::string_view selection) {
    const Selection s = split_selection(selection, separator());
    const std::string name = selection_instrument(s);
    // The store is emptied only after an instrument is known; cancelling the instrument dialog
    // leaves the loaded profiles as they were.
    if (core::is_blank(name)) return;
    replace_all_profiles();
    instrument::Numor_Powder_Record record;
    for (const std::string& file : s.names) {
        const std::string path = join_path(s.directory, file, separator());
        std::string read_path, expanded;
        if (!path_to_read(path, read_path, expanded)) continue;
        // The profile gets the name as chosen in the selector, without directory and ".Z", whereas
        // Load_Numor_Range gives it the path in the data directory.
        const Add_Outcome r = add_numor(read_path, name, record, without_z(file));
        Remove_Expanded_Numor(expanded);
        if (r == Add_Outcome::Library_Error) return;
        if (r == Add_Outcome::Full) break;
    }
    finish_numor_load();
}

// Gathers the headers of all chosen numors in one text, writes it to a temporary file and shows it
// in a viewer window until the user closes it. The profile store is not touched.
void View_Numor_Selection(std::string_view selection) {
    const Selection s = split_selection(selection, separator());
    const std::string name = selection_instrument(s);
    if (core::is_blank(name)) return;
    note_working_directory();
    const std::string header_file = Numor_Working_Directory() + "headerinfo.tmp";

    std::string text;
    std::vector<std::string> lines;
    // The comparisons below are with upper-case names, so an instrument taken from a lower-case
    // directory such as "k5m" is recognised as well.
    const std::string key = upper_trimmed(name);
    for (const std::string& file : s.names) {
        const bool powder = key == "K5M" || key == "K4T" || key == "L6" || key == "K7R" || key == "K8H";
        const bool sxtal = key == "S5" || key == "S8N";
        if (!powder && !sxtal) {
            formats::Info_Message("Impossible to read Numor of Instrument " + std::string(core::trim(name)));
            break;
        }
        const std::string path = join_path(s.directory, file, separator());
        std::string read_path, expanded;
        if (!path_to_read(path, read_path, expanded)) continue;
        if (powder) {
            instrument::Numor_Powder_Record record;
            instrument::Read_Powder_Numor(read_path, key, record);
            if (!instrument::Numor_Error()) instrument::Header_Powder_Numor_Records(record, lines);
        } else {
            instrument::Numor_Sxtal_Record record;
            instrument::Read_SXTAL_Numor(read_path, key, record);
            if (!instrument::Numor_Error()) instrument::Header_SXTAL_Numor_Records(record, lines);
        }
        Remove_Expanded_Numor(expanded);
        // One test serves both steps: after a failed read the header call is skipped and the error
        // is still set. An error here ends the command without showing the headers gathered so
        // far.
        if (instrument::Numor_Error()) {
            formats::Error_Message(instrument::Numor_Error_Message());
            instrument::Clear_Numor_Error();
            return;
        }
        for (const std::string& l : lines) text += std::string(core::trim_right(l)) + "\n";
    }

    core::Replacement_File out;
    if (!out.open(header_file)) {
        formats::Error_Message("The header file " + header_file + " cannot be written");
        return;
    }
    out.write(text);
    if (!out.commit()) {
        formats::Error_Message("The header file " + header_file + " cannot be written");
        return;
    }
    const int viewer = gui::WindowOpenChild("Internal Viewer Window");
    gui::WEditFile(header_file, gui::Edit_Options::Edit_Viewer);
    // The viewer holds the program until the user closes it.
    for (;;) {
        // Messages other than the viewer's close request are taken from the queue and dropped, so
        // the rest of the program does not react meanwhile.
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == viewer) break;
    }
    gui::WindowCloseChild(viewer);
    // The file is deleted after the window that shows it has been closed.
    gui::IOsDeleteFile(header_file);
}

// Returns the chosen name, or a blank one on Cancel or when the window is closed. The lists depend
// on each other from top to bottom: a new group refills types and names, a new type refills the
// names alone.
void Select_Instrument_Dialog(std::string& name) {
    name.clear();
    Register_Numor_Dialogs();
    gui::WDialogLoad(Instrument_Dialog);
    gui::WDialogPutRadioButton(Instrument_Group_Button(1));
    fill_types(1);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    for (;;) {
        const gui::Message m = gui::Get_Message();
        if (m.window != Instrument_Dialog) continue;
        if (m.kind == gui::Message_Kind::Close_Request) break;
        if (m.kind == gui::Message_Kind::Push_Button) {
            if (m.value1 == 1) {
                const int k = selected_entry(Instrument_Name_Button(1));
                if (k > 0) name = std::string(core::trim_right(gui::WDialogGetString(Instrument_Name_Button(k))));
            }
            if (m.value1 == 1 || m.value1 == 2) break;
            continue;
        }
        if (m.kind != gui::Message_Kind::Field_Changed) continue;
        // The change counts only for the field that has the focus.
        if (m.value2 != 0 && m.value2 != m.value1) continue;
        const int group = selected_entry(Instrument_Group_Button(1));
        if (button_entry(Instrument_Group_Field, 4, m.value1) > 0) {
            if (group > 0) fill_types(group);
        } else if (button_entry(Instrument_Type_Field, 2, m.value1) > 0) {
            const int type = selected_entry(Instrument_Type_Button(1));
            // The index is held at 1 or more so that the reference is valid even with no group
            // chosen; the test below then keeps it from being used.
            const auto& g = instrument_groups()[static_cast<std::size_t>(std::max(group, 1) - 1)];
            // A blank type (the three-axis group's second) leaves the names.
            if (group > 0 && type > 0 && *g.types[static_cast<std::size_t>(type - 1)] != '\0') fill_names(group, type);
        }
    }
    gui::WDialogUnload();
}

// Returns the user's choices through its arguments and, if asked, writes the Rawpull input file
// before closing. Cancel and closing the window leave the instrument name blank, which is how
// Load_Powder_Numors recognises them. The initial first and last form an empty range.
void Numor_Range_Dialog(std::string& instrument_name, std::string& data_directory, int& first, int& last,
                        bool& compressed, bool& save_only) {
    instrument_name.clear();
    data_directory.clear();
    first = instrument::Max_Numor;
    last = 0;
    compressed = save_only = false;
    std::string rawpull_directory;
    Register_Numor_Dialogs();
    gui::WDialogLoad(Numor_Range_Dialog_Id);
    gui::WDialogPutString(1670, "rawpull.inp");
    gui::WDialogPutReal(1668, 10000.0, "(F14.2)");
    gui::WDialogPutReal(1672, 0.5, "(F8.3)");
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    // Starting from opposite ends lets the first numor found set both limits: files 012351 and
    // 012340 give 12351 to 12351, then 12340 to 12351.
    int low = instrument::Max_Numor, high = 0;
    for (;;) {
        const gui::Message m = gui::Get_Message();
        if (m.window != Numor_Range_Dialog_Id) continue;
        if (m.kind == gui::Message_Kind::Close_Request) break;
        if (m.kind != gui::Message_Kind::Push_Button) continue;
        if (m.value1 == 2) break;
        if (m.value1 == 1660) {
            const std::string dir =
                gui::WSelectDir(gui::Select_Change_Dir, "Select Data Directory", gui::WDialogGetString(1659));
            if (gui::Last_Selector_Ok() == 0 || dir.empty()) continue;
            gui::WDialogPutString(1659, dir);
            std::error_code ec;
            int entries = 0;
            // The error code keeps an unreadable directory from throwing; the scan then ends with
            // what it has. It also stops after 90000 entries, so the limits in a larger directory
            // may be incomplete.
            for (fs::directory_iterator it(dir, ec), end; !ec && it != end && entries < 90000; it.increment(ec), ++entries) {
                const std::string n = it->path().filename().string();
                if (const auto v = numor_of_name(n)) {
                    low = std::min(low, *v);
                    high = std::max(high, *v);
                }
            }
            // If no numor has been found, the fields show Max_Numor and 0, which the OK branch
            // refuses as an empty range.
            gui::WDialogPutInteger(1661, low);
            gui::WDialogPutInteger(1662, high);
            continue;
        }
        if (m.value1 == 1678) {
            const std::string dir = gui::WSelectDir(gui::Select_Change_Dir,
                                                    "Select Directory to store dat files and Rawpull input file",
                                                    gui::WDialogGetString(1679));
            if (gui::Last_Selector_Ok() == 0 || dir.empty()) continue;
            gui::WDialogPutString(1679, dir);
            rawpull_directory = dir;
            continue;
        }
        if (m.value1 != 1) continue;
        const int k = selected_entry(Range_Instrument_Button(1));
        instrument_name = k > 0 ? gui::WDialogGetString(Range_Instrument_Button(k)) : std::string();
        if (instrument_name.size() > 4) instrument_name.resize(4);
        data_directory = std::string(core::trim(gui::WDialogGetString(1659)));
        first = static_cast<int>(gui::WDialogGetInteger(1661));
        last = static_cast<int>(gui::WDialogGetInteger(1662));
        // Equal numbers give 0 and are accepted as a range of one numor.
        if (last - first < 0) {
            formats::Info_Message("No Numors for allocating are present!!!");
            break;
        }
        compressed = gui::WDialogGetRadioButton(1663) == 2;
        // This must come before the test of 1667: saving only the Rawpull file implies writing it,
        // so that box is ticked here for the next test to find.
        if (gui::WDialogGetCheckBox(1680)) {
            save_only = true;
            gui::WDialogPutCheckBox(1667, true);
        }
        if (gui::WDialogGetCheckBox(1667)) {
            Rawpull_Options o;
            o.Instrument = instrument_name;
            o.Data_Directory = data_directory;
            o.First = first;
            o.Last = last;
            o.Monitor = gui::WDialogGetReal(1668);
            o.Xy_Sigma_Format = gui::WDialogGetRadioButton(1669) == 1;
            o.Use_Code = gui::WDialogGetCheckBox(1675);
            o.Code = gui::WDialogGetString(1676);
            o.Temperature_Label = gui::WDialogGetCheckBox(1677);
            // Positions of the adding group in table order: 1673, 1682, 1684, 1683.
            static constexpr int modes[] = {1, 1, 2, 4, 3};
            // Indexed by position, with entry 0 covering no choice. The third button, 1684, gives
            // mode 4 and the fourth, 1683, gives mode 3, because the buttons are not in the order
            // of the mode numbers.
            o.Adding_Mode = modes[gui::WDialogGetRadioButton(1673)];
            o.Block_Size = static_cast<int>(gui::WDialogGetInteger(1671));
            o.Temperature_Interval = gui::WDialogGetReal(1672);
            std::string message;
            if (Write_Rawpull_Input(rawpull_directory, gui::WDialogGetString(1670), Rawpull_Command_Line(o),
                                    separator(), message))
                formats::Info_Message(message);
            else
                formats::Error_Message(message);
        }
        break;
    }
    gui::WDialogUnload();
}

void Load_Powder_Numors() {
    note_working_directory();
    instrument::Set_Default_Data_Dir();
    std::string name, dir;
    int first = 0, last = 0;
    bool compressed = false, save_only = false;
    Numor_Range_Dialog(name, dir, first, last, compressed, save_only);
    // With save_only the Rawpull file has already been written by the dialog, so nothing is loaded
    // and the present profiles stay.
    if (core::is_blank(name) || save_only) return;
    Load_Numor_Range(name, dir, first, last, compressed);
}

void Open_Numor_Files() {
    note_working_directory();
    instrument::Set_Default_Data_Dir();
    const std::string chosen = gui::WSelectFile("Numor Data File |*.*;*.Z|", gui::Select_Open, "Select Numors to open");
    // Leaving the selector without a choice ends the command before the store is emptied.
    if (gui::Last_Selector_Ok() == 0 || chosen.empty()) return;
    Open_Numor_Selection(chosen);
}

void View_Numor_Header() {
    note_working_directory();
    instrument::Set_Default_Data_Dir();
    const std::string chosen = gui::WSelectFile("Numor Data File |*.*;*.Z|", gui::Select_Open, "Select Numors to open");
    if (gui::Last_Selector_Ok() == 0 || chosen.empty()) return;
    View_Numor_Selection(chosen);
}

}  // namespace kestrel::tracewell
