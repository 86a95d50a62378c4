// SPDX-License-Identifier: GPL-3.0-or-later
// Push buttons of the frame viewer's side dialog 165 that load: the
// instrument file, the data directory, the numor search, the read of a
// range of numors behind the progress dialog 166, and the UB dialog 181;
// and the dispatch of the other buttons.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "files/startup.hpp"
#include "frames/frame_mode.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/instrument/data_dirs.hpp"
#include "kestrel/instrument/instrument_file.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/numor_records.hpp"
#include "kestrel/instrument/sxtal_numor.hpp"

namespace kestrel::tracewell {

namespace {

// The longest text the UB dialog takes.
constexpr std::size_t UB_Text_Length = 256;

std::string trimmed(std::string_view s) { return std::string(core::trim_right(s)); }

void set_field(int id, bool on) {
    gui::WDialogFieldState(id, on ? gui::Field_State::Enabled : gui::Field_State::Disabled);
}

std::string data_directory() { return trimmed(instrument::instrument_state().dirs.Instrument_Dir); }

// Set_Numor_Fields_State switches the fields of dialog 165.
void install_field_setter() {
    Set_Field_State_Setter([](int id, bool on) {
        gui::WDialogSelect(Frame_Panel_Dialog);
        set_field(id, on);
    });
}

// Shows the instrument module's error (when set) as an error message and
// clears it; true when there was one.
bool report_module_error() {
    if (!instrument::Numor_Error()) return false;
    formats::Error_Message(trimmed(instrument::Numor_Error_Message()));
    instrument::Clear_Numor_Error();
    return true;
}

void instrument_file_button() {
    Detector_Mode_State& m = Detector_Mode();
    const std::string name =
        gui::WSelectFile("all files|*.*|", gui::Select_Open, "Open instrument file", trimmed(m.instrument_file));
    if (gui::Last_Selector_Ok() == 0 || core::is_blank(name)) return;
    // The reader does not clear the error pair itself: an old error must
    // not read as this file's.
    instrument::Clear_Numor_Error();
    instrument::Read_Current_Instrm(name);
    if (instrument::Numor_Error()) {
        formats::Error_Message(instrument::Numor_Error_Message().substr(0, 150));
        instrument::Clear_Numor_Error();
        return;
    }
    m.instrument_file = name;
    gui::WDialogSelect(Frame_Panel_Dialog);
    gui::WDialogPutString(f165::Instrument_File, name);
}

void data_directory_button() {
    const std::string start = trimmed(gui::WDialogGetString(f165::Data_Dir));
    const std::string chosen = gui::WSelectDir("Select Data Directory", start);
    // A cancelled selector changes nothing.
    if (gui::Last_Selector_Ok() == 0 || core::is_blank(chosen)) return;
    instrument::Set_Instrument_Dir(trimmed(chosen));
    report_module_error();
    gui::WDialogSelect(Frame_Panel_Dialog);
    gui::WDialogPutString(f165::Data_Dir, data_directory());
    Scan_Numor_Directory(false);
}

void search_button() {
    Detector_Mode_State& m = Detector_Mode();
    const int numor = static_cast<int>(gui::WDialogGetInteger(f165::Search_Numor));
    const int year_item = gui::WDialogGetOption(f165::Year);
    const std::vector<std::string> years = gui::Dialog_Menu_Items(f165::Year);
    const std::string year_text =
        year_item >= 1 && year_item <= static_cast<int>(years.size()) ? years[static_cast<std::size_t>(year_item - 1)] : "";
    const int year = Search_Year(year_item, year_text);
    const int cycle = Search_Cycle(gui::WDialogGetOption(f165::Cycle));
    if ((year == -1) != (cycle == -1)) {
        formats::Info_Message("Please, Select a Year and the Reactor cycle on the respective list!!");
        return;
    }
    instrument::Set_Default_Data_Dir();
    const std::string instrument_name = trimmed(m.instrument_name);
    std::string path, found;
    gui::Busy_Cursor(true);
    if (year == -1)
        instrument::Get_Numor_Path(numor, instrument_name, path, std::nullopt, std::nullopt, &found);
    else
        instrument::Get_Numor_Path(numor, instrument_name, path, year, cycle, &found);
    gui::Busy_Cursor(false);
    gui::WDialogSelect(Frame_Panel_Dialog);
    if (core::is_blank(path)) {
        // Why the library gave up (a numor number out of its range, a
        // compressed numor the archiver could not expand), then the search's
        // own message.
        report_module_error();
        formats::Error_Message("Given Numor not found! Please check it!");
        gui::WDialogSelect(Frame_Panel_Dialog);
        gui::WDialogPutInteger(f165::Search_Numor, 1);
        gui::WDialogPutOption(f165::Year, 1);
        gui::WDialogPutOption(f165::Cycle, 8);
        return;
    }
    if (trimmed(found) != trimmed(path)) {
        // Found compressed and expanded into a private temporary file: its
        // directory is no data directory, and the viewer reads only plain
        // numors of one.
        instrument::Clear_Numor_Error();
        formats::Info_Message(" Numor file is compressed. Please uncompress the numor before to use this routine");
        return;
    }
    m.searched_numor_path = path;
    instrument::Set_Instrument_Dir(Path_Directory(trimmed(path), gui::Path_Separator()));
    report_module_error();
    gui::WDialogSelect(Frame_Panel_Dialog);
    gui::WDialogPutString(f165::Data_Dir, data_directory());
    gui::Busy_Cursor(true);
    Scan_Numor_Directory(true);
    gui::Busy_Cursor(false);
    gui::WDialogSelect(Frame_Panel_Dialog);
    gui::WDialogPutInteger(f165::Read_From, numor);
    gui::WDialogPutInteger(f165::Read_To, numor);
}

void mark_tool_bar() {
    using namespace t30107;
    for (int id : {Contour, Linear, Rectangle})
        gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Checked, gui::Item_State::Checked);
    for (int id : {Omega_Scan, Cross_Section, Plot_3D, Logarithmic, Root_Square, Line})
        gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Checked, gui::Item_State::Unchecked);
}

void read_button() {
    Detector_Mode_State& m = Detector_Mode();
    Loaded_Numor_List& list = Loaded_Numors();
    gui::Busy_Cursor(true);
    const long long first = gui::WDialogGetInteger(f165::Read_From);
    const long long last = gui::WDialogGetInteger(f165::Read_To);
    const long long range = last - first + 1;
    if (range < 1) {
        gui::Busy_Cursor(false);
        formats::Info_Message("No Numors for allocating are present!!!");
        return;
    }
    if (m.pixels_per_frame < 1) {
        gui::Busy_Cursor(false);
        formats::Info_Message("Pixels by Frame is zero!!!");
        return;
    }
    // The records are sized by the entries that name numors of the range,
    // never by the range alone (1 .. 2147483647 is a valid range): at most
    // one record per numor of the range.
    bool capped = false;
    const int range_capacity = static_cast<int>(std::min<long long>(range, std::numeric_limits<int>::max()));
    const std::vector<int> entries =
        Numor_Read_Entries(Dir_Listing(), static_cast<int>(first), static_cast<int>(last), range_capacity, capped);
    const int capacity = static_cast<int>(entries.size());
    const std::string instrument_name = trimmed(m.instrument_name);
    // The powder instrument K8H: its powder list is reset as well; the
    // single-crystal list is reset for every instrument, so that no record
    // of an earlier read stays behind a read the reader refuses.
    if (instrument_name == "K8H")
        instrument::Init_Powder_Numor_List(capacity, std::nullopt, std::nullopt, std::nullopt, Frame_Powder_Numors());
    instrument::Init_SXTAL_Numor_List(capacity, std::nullopt, std::nullopt, std::nullopt, list.records);
    list.first = static_cast<int>(first);
    list.last = static_cast<int>(last);
    list.count = capacity;

    gui::WDialogLoad(Frame_Progress_Dialog);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modeless);
    gui::WDialogRangeProgressBar(Frame_Progress_Bar, 1, std::max(capacity, 1));

    const std::string dir = data_directory();
    int k = 0;
    bool failed = false;
    for (int e : entries) {
        ++k;
        const std::string path = dir + trimmed(Dir_Listing().names[static_cast<std::size_t>(e)]);
        instrument::Read_SXTAL_Numor(path, instrument_name, list.records[static_cast<std::size_t>(k - 1)]);
        gui::WDialogSelect(Frame_Progress_Dialog);
        gui::WDialogPutProgressBar(Frame_Progress_Bar, k);
        if (instrument::Numor_Error()) {
            failed = true;
            formats::Info_Message(trimmed(instrument::Numor_Error_Message()));
            instrument::Clear_Numor_Error();
            break;
        }
    }
    if (!failed) m.numors_read = true;

    gui::WDialogSelect(Frame_Progress_Dialog);
    gui::WDialogUnload();
    gui::WDialogSelect(Frame_Panel_Dialog);
    // The records kept are those read whole; the one that failed is dropped.
    const int read = failed ? k - 1 : k;
    list.records.resize(static_cast<std::size_t>(read));
    list.count = read;
    list.current_numor = read > 0 ? list.records.front().Numor : 0;
    gui::WDialogRangeInteger(f165::Display_Numor, first, last);
    Dir_Listing() = Numor_Dir_Listing{};
    gui::Busy_Cursor(false);

    install_field_setter();
    if (failed) {
        // The numor shown was released with the earlier records: the fields
        // of a shown numor wait for the next read, as after a range change.
        list.current_index = 0;
        gui::WDialogColour(f165::Read_Indicator, gui::Colour{255, 0, 0});
        Set_Numor_Fields_State(false);
        return;
    }
    if (capped)
        formats::Info_Message(" More files of the directory name numors " + std::to_string(first) + " to " +
                              std::to_string(last) + " than the range holds: the first " +
                              std::to_string(read) + " were read");

    gui::WDialogSelect(Frame_Panel_Dialog);
    gui::WDialogColour(f165::Read_Indicator, gui::Colour{0, 255, 0});
    Set_Numor_Fields_State(true);
    gui::WDialogSelect(Frame_Panel_Dialog);
    Find_Loaded_Numor(list.current_numor, list.current_index);
    if (list.current_index == 0) return;

    gui::Child_Attach_Tool_Bar(m.mode_window, Frame_Tool_Bar);
    Find_Numor_Maximum();
    m.current_frame = list.maximum_frame;

    gui::WDialogSelect(Frame_Panel_Dialog);
    gui::WDialogPutInteger(f165::Display_Numor, list.current_numor);
    set_field(f165::First_Numor, false);
    set_field(f165::Previous_Numor, false);
    gui::WDialogRangeInteger(f165::Display_Frame, m.frame_field_min, m.frame_field_max);
    gui::WDialogPutInteger(f165::Display_Frame, m.current_frame);
    set_field(f165::First_Frame, false);
    set_field(f165::Previous_Frame, false);
    for (int id : {f165::Space, f165::Projection, f165::Read_UB}) set_field(id, true);
    mark_tool_bar();
    Show_Numor_Info();
    Redraw_2D_Views();
}

// Reads three reals, free format, from the text: blanks, commas, tabs and
// line-break characters separate them; what follows the third is not read.
// False when fewer than three values stand there or one of them is not a
// finite number.
bool read_three(std::string_view text, std::array<float, 3>& v) {
    auto separator = [](char c) { return c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t at = 0;
    for (int n = 0; n < 3; ++n) {
        while (at < text.size() && separator(text[at])) ++at;
        if (at >= text.size()) return false;
        std::size_t end = at;
        while (end < text.size() && !separator(text[end])) ++end;
        std::string word(text.substr(at, end - at));
        // The exponent letters of the run time's real input.
        for (char& c : word)
            if (c == 'd' || c == 'D') c = 'e';
        char* stop = nullptr;
        const double x = std::strtod(word.c_str(), &stop);
        if (stop != word.c_str() + word.size() || !std::isfinite(x) || std::abs(x) > 3.4e38) return false;
        v[static_cast<std::size_t>(n)] = static_cast<float>(x);
        at = end;
    }
    return true;
}

}  // namespace

std::vector<instrument::Numor_Powder_Record>& Frame_Powder_Numors() noexcept {
    static std::vector<instrument::Numor_Powder_Record> list;
    return list;
}

std::vector<int> Numor_Read_Entries(const Numor_Dir_Listing& listing, int first, int last, int capacity,
                                    bool& capped) {
    capped = false;
    std::vector<int> out;
    const std::size_t n = std::min(listing.names.size(), listing.numbers.size());
    for (std::size_t e = 0; e < n; ++e) {
        const int number = listing.numbers[e];
        if (number < 1 || number < first || number > last) continue;
        if (static_cast<int>(out.size()) >= capacity) {
            capped = true;
            break;
        }
        out.push_back(static_cast<int>(e));
    }
    return out;
}

int Search_Year(int item, std::string_view item_text) {
    if (item <= 1 || item_text.size() < 4) return -1;
    const char a = item_text[2], b = item_text[3];
    if (!core::is_digit(a) || !core::is_digit(b)) return -1;
    return (a - '0') * 10 + (b - '0');
}

int Search_Cycle(int item) { return item >= 1 && item <= 7 ? item : -1; }

std::string Path_Directory(std::string_view path, char separator) {
    const std::size_t at = path.rfind(separator);
    return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

void Dialog2D_PushButton(int button) {
    gui::WDialogSelect(Frame_Panel_Dialog);
    install_field_setter();
    switch (button) {
        case f165::Instrument_File_Button: instrument_file_button(); break;
        case f165::Data_Dir_Button: data_directory_button(); break;
        case f165::Search: search_button(); break;
        case f165::Read: read_button(); break;
        case f165::Read_UB: Read_UB_Matrix_Dialog(); break;
        case f165::Preferences:
        case f165::Accept_View:
        case f165::Projection: Frame_Navigation_Button(button); break;
        default:
            if (button >= 2016 && button <= 2024) Frame_Navigation_Button(button);
            break;
    }
}

std::string UB_Matrix_Text(const core::Mat3<float>& ub, std::string_view separator) {
    std::string text;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) text += separator;
        for (int j = 0; j < 3; ++j) text += core::fmt_fixed(ub(i, j), 10, 6);
    }
    return text;
}

bool Parse_UB_Matrix_Text(std::string_view text, std::string_view separator, core::Mat3<float>& ub) {
    text = text.substr(0, std::min(text.size(), UB_Text_Length));
    // Positions counted from 1, 0 when the text holds no separator: row 1
    // stands before the first separator, row 2 between the first and the
    // last, row 3 after the last.
    const std::size_t first = separator.empty() ? std::string_view::npos : text.find(separator);
    const std::size_t last = separator.empty() ? std::string_view::npos : text.rfind(separator);
    const std::size_t b = first == std::string_view::npos ? 0 : first + 1;
    const std::size_t d = last == std::string_view::npos ? 0 : last + 1;
    auto part = [&](std::size_t from, std::size_t to) {  // characters from .. to, from 1
        if (from < 1 || to < from || from > text.size()) return std::string_view{};
        return text.substr(from - 1, std::min(to, text.size()) - from + 1);
    };
    const std::string_view rows[3] = {b >= 2 ? part(1, b - 1) : std::string_view{},
                                      d >= 2 ? part(b + 1, d - 1) : std::string_view{},
                                      part(d + 1, text.size())};
    bool all = true;
    for (int i = 0; i < 3; ++i) {
        std::array<float, 3> v{};
        if (!read_three(rows[i], v)) {
            all = false;
            continue;
        }
        for (int j = 0; j < 3; ++j) ub(i, j) = v[static_cast<std::size_t>(j)];
    }
    return all;
}

void Read_UB_Matrix_Dialog() {
    const std::string separator = core::trim(Configuration().Op_System) == "WIND" ? "\r\n" : "\n";
    const Detector_Mode_State& m = Detector_Mode();
    std::string text;
    if (User_UB().given) {
        text = UB_Matrix_Text(User_UB().ub, separator);
    } else if (const instrument::Numor_Sxtal_Record* r = Current_Numor_Record(); m.numors_read && r) {
        core::Mat3<float> ub{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) ub(i, j) = r->UB[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
        text = UB_Matrix_Text(ub, separator);
    }
    gui::WDialogLoad(Frame_UB_Dialog);
    gui::WDialogPutString(Frame_UB_Text, text.substr(0, std::min(text.size(), UB_Text_Length)));
    // Modal: the dialog keeps control until "OK" or "Cancel".
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modal);
    gui::WDialogSelect(Frame_UB_Dialog);
    if (gui::Dialog_Exit_Button() == 1) {
        const std::string typed = gui::WDialogGetString(Frame_UB_Text);
        // The matrix is taken only when all three rows read: rows of a text
        // refused with the message never mix into the matrix in use.
        core::Mat3<float> ub = User_UB().ub;
        if (Parse_UB_Matrix_Text(typed, separator, ub)) {
            User_UB().ub = ub;
            User_UB().given = true;
        } else {
            formats::Info_Message(" Error reading the UB-Matrix");
        }
    }
    gui::WDialogSelect(Frame_UB_Dialog);
    gui::WDialogUnload();
    gui::WDialogSelect(Frame_Panel_Dialog);
}

}  // namespace kestrel::tracewell
