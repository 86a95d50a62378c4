// SPDX-License-Identifier: GPL-3.0-or-later
// The headless backend: a script of user actions and answers in, a record of
// JSON lines out.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/gl_lists.hpp"
#include "kestrel/gui/headless.hpp"

namespace kestrel::gui {

namespace {

// One script line after parsing. Which members hold something depends on the verb: parse_event
// fills them when the backend is built, and they are read when the line's turn comes, by deliver
// for user actions or by show_box, select, select_colour and printer_options for answers.
struct Script_Event {
    int line = 0;  // 1-based line of the script
    std::string verb;
    Message message;       // for the message verbs
    int answer = 0;        // box
    bool cancel = false;   // file, dir
    // Also carries the text of cell, the key text of key (Ctrl+O) and the key word of step
    // (pageup), so its meaning follows from the verb and not from the member alone.
    std::string path;      // file, dir; the text of set
    bool default_window = false;  // button without a dialog: the current one at its turn
    bool on = false;       // check
    int column = 0, row = 0;         // cell
    // cell with five numbers first: the same line read as DIALOG GRID ROW
    // COL TEXT (taken when DIALOG is loaded and GRID is a grid of it).
    bool named_dialog = false;
    // Dialog, grid field, row and column, in that order. They hold the second reading of a cell
    // line and count only while named_dialog is true; deliver picks between the two readings,
    // because only then is it known which dialogs are loaded.
    int named[4] = {};
    std::string named_text;
    // A colour line reuses this list for its three components, kept as decimal text that
    // parse_event has already checked to lie in 0 to 255.
    std::vector<std::string> names;  // files: the directory, then the names
};

// The text of a set line typed into a text box: the two characters \n are a
// line break (CR LF, the kit's multi-line edit's line end) and \\ is one
// backslash; a backslash before anything else stays as it is.
std::string box_text(std::string_view s) {
    // Scans once from left to right, so a pair that has been consumed is not looked at again. The
    // four characters a\nb become a, CR, LF, b, while \\n gives one backslash followed by a plain
    // n, because the second backslash is skipped together with the first. A lone backslash at the
    // very end fails the length test and is copied.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += "\r\n";
            ++i;
        } else if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Script words are separated by blanks and tabs.
std::string_view trim_ws(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    // The result is a view into the caller's characters and lives no longer than they do. Text
    // made only of blanks comes back as an empty view.
    return s;
}

// Tells lines a message loop may take from lines that answer a box, a selector, a colour picker or
// the printer options. It is written as an exclusion, so entry verbs count as message verbs too,
// and a new kind of answer line has to be added here or a loop would consume it.
bool is_message_verb(const std::string& v) {
    return v != "box" && v != "file" && v != "files" && v != "dir" && v != "colour" && v != "printer";
}

// Entries into the current dialog: they change the model and queue nothing
// (a choice in a drop list then queues its Field_Changed message).
bool is_entry_verb(const std::string& v) {
    // A verb listed here goes through the first half of deliver and is let through by
    // wait_for_dialog. A new entry verb needs three things together: its place in this list, a
    // branch in parse_event and a branch in deliver.
    return v == "set" || v == "check" || v == "radio" || v == "cell" || v == "choose" || v == "tree" ||
           v == "track" || v == "tab" || v == "enter" || v == "treecheck" || v == "expand" || v == "change" ||
           v == "step";
}

// The words of a line, a word in double quotes keeping its blanks (and
// possibly empty); false for an unclosed quote.
bool quoted_words(std::string_view s, std::vector<std::string>& out) {
    // Splits the line files "my dir" a.txt into files, my dir and a.txt. The verb itself is the
    // first word of the result, and the caller removes it.
    out.clear();
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        // Trailing blanks bring the scan to the end here. Without this test s[i] would be read one
        // past the view.
        if (i == s.size()) break;
        if (s[i] == '"') {
            const std::size_t close = s.find('"', i + 1);
            // The words found before the open quote stay in out, so the result is meaningful only
            // when the function returns true.
            if (close == std::string_view::npos) return false;
            out.emplace_back(s.substr(i + 1, close - i - 1));
            i = close + 1;
            // A quoted word ends at its closing quote even when no blank follows: "a"b gives the
            // two words a and b. A quote in the middle of a bare word is an ordinary character,
            // since only the first character of a word is tested.
            continue;
        }
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
        out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return true;
}

// The text after the first count words of a line, in double quotes when it
// is quoted (set, cell).
std::string rest_after(std::string_view text, const std::vector<std::string>& w, std::size_t count) {
    // Walks over the words by their lengths instead of joining them again, which keeps the blanks
    // inside the remaining text as they were typed. For set 12 a  b with count 2 it drops set and
    // 12 and returns a  b with both blanks. The words must come from words_of on the same text, or
    // the lengths would not line up.
    std::string_view rest = trim_ws(text);
    for (std::size_t k = 0; k < count; ++k) {
        rest.remove_prefix(w[k].size());
        rest = trim_ws(rest);
    }
    // Only the outermost pair of quotes goes, which lets a text keep leading and trailing blanks
    // or be empty. The size test stops a text that is a single quote character from counting as
    // both its opening and its closing quote.
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
    return std::string(rest);
}

// The switch has no default label, so a compiler can warn when an enumerator lacks its case. The
// return after it serves a value that matches none of the cases. The other name functions below
// are built the same way.
const char* state_name(Item_State v) {
    switch (v) {
        case Item_State::Disabled: return "disabled";
        case Item_State::Enabled: return "enabled";
        case Item_State::Unchecked: return "unchecked";
        case Item_State::Checked: return "checked";
    }
    return "disabled";
}

// The words here go into the state member of a WDialogFieldState line. Hidden exists for fields
// only, which is why cells and menu items have tables of their own.
const char* field_state_name(Field_State v) {
    switch (v) {
        case Field_State::Disabled: return "disabled";
        case Field_State::Enabled: return "enabled";
        case Field_State::Hidden: return "hidden";
    }
    return "disabled";
}

// Serves both the state of a single cell (WGridStateCell) and the state of a whole grid
// (WGridState), so the two lines use the same words.
const char* cell_state_name(Cell_State v) {
    switch (v) {
        case Cell_State::Disabled: return "disabled";
        case Cell_State::Enabled: return "enabled";
        case Cell_State::Read_Only: return "read_only";
    }
    return "disabled";
}

const char* mode_name(Dialog_Mode m) {
    switch (m) {
        case Dialog_Mode::Modal: return "modal";
        case Dialog_Mode::Modeless: return "modeless";
        case Dialog_Mode::Semi_Modeless: return "semi_modeless";
    }
    return "modal";
}

// The returned name becomes the call member of the line written by field_called. An operation
// without a case would be recorded with an empty name, so a new Field_Call needs an entry here
// and, if it carries values, a case in field_called.
const char* call_name(Field_Call c) {
    switch (c) {
        case Field_Call::Put_String: return "WDialogPutString";
        case Field_Call::Get_String: return "WDialogGetString";
        case Field_Call::Put_Integer: return "WDialogPutInteger";
        case Field_Call::Get_Integer: return "WDialogGetInteger";
        case Field_Call::Put_Real: return "WDialogPutReal";
        case Field_Call::Get_Real: return "WDialogGetReal";
        case Field_Call::Put_Check_Box: return "WDialogPutCheckBox";
        case Field_Call::Get_Check_Box: return "WDialogGetCheckBox";
        case Field_Call::Put_Radio_Button: return "WDialogPutRadioButton";
        case Field_Call::Get_Radio_Button: return "WDialogGetRadioButton";
        case Field_Call::Field_State: return "WDialogFieldState";
        case Field_Call::Put_Menu: return "WDialogPutMenu";
        case Field_Call::Put_Option: return "WDialogPutOption";
        case Field_Call::Get_Option: return "WDialogGetOption";
        case Field_Call::Range_Progress_Bar: return "WDialogRangeProgressBar";
        case Field_Call::Put_Progress_Bar: return "WDialogPutProgressBar";
        case Field_Call::Range_Track_Bar: return "WDialogRangeTrackBar";
        case Field_Call::Range_Integer: return "WDialogRangeInteger";
        case Field_Call::Put_Track_Bar: return "WDialogPutTrackBar";
        case Field_Call::Get_Track_Bar: return "WDialogGetTrackBar";
        case Field_Call::Range_Real: return "WDialogRangeReal";
        case Field_Call::Spinner_Step: return "WDialogSpinnerStep";
        case Field_Call::Clear_Field: return "WDialogClearField";
        case Field_Call::Get_Menu: return "WDialogGetMenu";
    }
    return "";
}

// Two enumerators can share one name: Get_Integer and Read_Integer both give WGridGetCellInteger,
// and Get_Real and Read_Real both give WGridGetCellReal. In the record they differ by the readable
// member, which the Read_ forms write each time and the Get_ forms only when it is false.
const char* grid_call_name(Grid_Call c) {
    switch (c) {
        case Grid_Call::Rows: return "WGridRows";
        case Grid_Call::Put_String: return "WGridPutCellString";
        case Grid_Call::Get_String: return "WGridGetCellString";
        case Grid_Call::Put_Integer: return "WGridPutCellInteger";
        case Grid_Call::Get_Integer: return "WGridGetCellInteger";
        case Grid_Call::Put_Real: return "WGridPutCellReal";
        case Grid_Call::Get_Real: return "WGridGetCellReal";
        case Grid_Call::Put_Check_Box: return "WGridPutCellCheckBox";
        case Grid_Call::Get_Check_Box: return "WGridGetCellCheckBox";
        case Grid_Call::Put_Column_Real: return "WGridPutColumnReal";
        case Grid_Call::State_Cell: return "WGridStateCell";
        case Grid_Call::Read_Integer: return "WGridGetCellInteger";
        case Grid_Call::Read_Real: return "WGridGetCellReal";
        case Grid_Call::Columns: return "WGridColumns";
        case Grid_Call::Label_Row: return "WGridLabelRow";
        case Grid_Call::Label_Column: return "WGridLabelColumn";
        case Grid_Call::Put_Menu: return "WGridPutMenu";
        case Grid_Call::Put_Option: return "WGridPutCellOption";
        case Grid_Call::Get_Menu: return "WGridGetCellMenu";
        case Grid_Call::Colour_Cell: return "WGridColourCell";
        case Grid_Call::State: return "WGridState";
        case Grid_Call::Clear_Cell: return "WGridClearCell";
        case Grid_Call::Delete_Rows: return "WGridDeleteRows";
    }
    return "";
}

// Builds a JSON array without blanks: 10, 20 becomes [10,20], and an empty vector becomes [].
std::string int_list(const std::vector<int>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) s += ',';
        s += std::to_string(v[i]);
    }
    return s + "]";
}

// Splits on blanks and tabs only and gives quotes no meaning, unlike quoted_words. That is enough
// for the numeric arguments; a text that may hold blanks is cut from the line again by rest_after.
std::vector<std::string> words_of(std::string_view s) {
    std::vector<std::string> w;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
        // Trailing blanks leave j equal to i, and the test keeps an empty word from being added
        // for them.
        if (j > i) w.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return w;
}

// True only when the whole word is one number of type T that fits it. With an int, 12 passes,
// while 12a, +12, the empty word and a value beyond the range of int fail.
template <class T>
bool number(const std::string& s, T& v) {
    // from_chars stores the digits it could read even when more characters follow, so for 12a the
    // variable becomes 12 although the function returns false. Callers must go by the result and
    // not by the variable.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

// Where a script verb produces a message kind directly, the record uses that verb's word, such as
// press for Mouse_Down and button for Push_Button. This lets a Get_Message line be matched by eye
// with the script line that caused it.
const char* kind_name(Message_Kind k) {
    switch (k) {
        case Message_Kind::None: return "none";
        case Message_Kind::Key: return "key";
        case Message_Kind::Menu: return "menu";
        case Message_Kind::Push_Button: return "button";
        case Message_Kind::Mouse_Down: return "press";
        case Message_Kind::Mouse_Up: return "release";
        case Message_Kind::Mouse_Move: return "move";
        case Message_Kind::Expose: return "expose";
        case Message_Kind::Resize: return "resize";
        case Message_Kind::Close_Request: return "close";
        case Message_Kind::Field_Changed: return "field";
        case Message_Kind::Timer: return "timer";
    }
    return "none";
}

const char* cursor_name(Cursor_Shape c) {
    switch (c) {
        case Cursor_Shape::Arrow: return "arrow";
        case Cursor_Shape::Cross_Hair: return "cross_hair";
        case Cursor_Shape::Wait: return "wait";
        case Cursor_Shape::I_Beam: return "i_beam";
        case Cursor_Shape::Size_All: return "size_all";
        case Cursor_Shape::Size_Horizontal: return "size_horizontal";
        case Cursor_Shape::Size_Vertical: return "size_vertical";
        case Cursor_Shape::Pointing_Hand: return "pointing_hand";
        case Cursor_Shape::Open_Hand: return "open_hand";
        case Cursor_Shape::Closed_Hand: return "closed_hand";
    }
    return "arrow";
}

const char* icon_name(Box_Icon i) {
    switch (i) {
        case Box_Icon::Information: return "information";
        case Box_Icon::Exclamation: return "exclamation";
        case Box_Icon::Question: return "question";
        case Box_Icon::Stop: return "stop";
    }
    return "information";
}

// std::to_string prints each component as a number, so a component held in one byte comes out as
// digits and not as a character.
std::string rgb_list(Colour c) {
    return "[" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "]";
}

// Six significant digits keep the record short and steady against noise in the last places:
// 0.1234567 becomes 0.123457 and 1234567 becomes 1.23457e+06. The longest such text, with sign and
// a three-digit exponent, fits easily in 32 characters.
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// Parses one script line; an error text when it is not a valid event.
std::string parse_event(std::string_view text, Script_Event& e) {
    // The text must hold at least one word, because w[0] is read without a test. The constructor
    // ensures this by skipping blank lines before it calls here.
    const auto w = words_of(text);
    e.verb = w[0];
    // "slide" is another name of the track-bar line.
    if (e.verb == "slide") e.verb = "track";
    const std::size_t n = w.size();
    // Word 0 is the verb, so arguments count from 1. A missing word makes the helper return false
    // rather than read past the list, which is why an optional argument is tested only together
    // with the word count that includes it.
    auto int_at = [&](std::size_t i, int& v) { return i < n && number(w[i], v); };
    auto real_at = [&](std::size_t i, double& v) { return i < n && number(w[i], v); };
    // The optional key-and-button state of a pointer line (value2): absent
    // is 0, else a sum of the Pointer_ bits.
    auto keys_at = [&](std::size_t i) {
        // An absent state is accepted and leaves value2 as it is. The upper bound rejects any
        // number with a bit beyond the known ones, such as 32 where the highest sum is 31.
        if (i >= n) return true;
        int v = -1;
        if (!number(w[i], v) || v < 0 || v > Pointer_State_Bits) return false;
        e.message.value2 = v;
        return true;
    };
    Message& m = e.message;
    if (e.verb == "box") {
        if (n != 2 || !number(w[1], e.answer) || e.answer < 1) return "\"box\" takes one button number from 1";
    } else if (e.verb == "file" || e.verb == "dir") {
        // The path is cut from the raw text and not from the words, so a path with blanks in it
        // needs no quotes. Quotes that are typed stay part of the path.
        std::string_view rest = trim_ws(text);
        rest.remove_prefix(e.verb.size());
        rest = trim_ws(rest);
        if (rest.empty()) return "\"" + e.verb + "\" takes a path or cancel";
        // Only the exact text cancel after the verb cancels the selector. The text is stored in
        // path as well, so select must look at cancel first.
        e.cancel = rest == "cancel";
        e.path = std::string(rest);
    } else if (e.verb == "menu" || e.verb == "field") {
        m.kind = e.verb == "menu" ? Message_Kind::Menu : Message_Kind::Field_Changed;
        if (n < 2 || n > 3 || !int_at(1, m.value1) || (n == 3 && !int_at(2, m.window)))
            return "\"" + e.verb + "\" takes an id and an optional window";
    } else if (e.verb == "button") {
        m.kind = Message_Kind::Push_Button;
        if (n < 2 || n > 3 || !int_at(1, m.value1) || (n == 3 && !int_at(2, m.window)))
            return "\"button\" takes an id and an optional dialog";
        // The dialog is looked up only when the line is delivered. At parse time no dialog has
        // been loaded for it yet, and which one is current depends on the lines before.
        e.default_window = n == 2;
    } else if (e.verb == "key") {
        // key KEY: the user presses a shortcut key of the root menu
        // ("Ctrl+O", "F1"), a Menu message of the command carrying it.
        m.kind = Message_Kind::Menu;
        if (n != 2) return "\"key\" takes one key text such as Ctrl+O or F1";
        // Only the text is kept. deliver turns it into a command number, since the accelerators
        // belong to the root menu loaded at that moment.
        e.path = w[1];
    } else if (e.verb == "tool") {
        m.kind = Message_Kind::Menu;
        if (n < 2 || n > 3 || !int_at(1, m.value1) || (n == 3 && !int_at(2, m.window)))
            return "\"tool\" takes a button id and an optional window";
    } else if (e.verb == "files") {
        // Three words are the least: the verb, the directory and one name. The check comes before
        // the verb is erased, and afterwards names[0] is the directory and the chosen names start
        // at index 1.
        if (!quoted_words(text, e.names) || e.names.size() < 3)
            return "\"files\" takes a directory and one or more names (a word with blanks in double quotes)";
        e.names.erase(e.names.begin());
        // Starts at 1 to leave out the directory, which may hold separators. A name with a
        // separator is turned down so that directory and name can be joined in select without
        // leading elsewhere.
        for (std::size_t k = 1; k < e.names.size(); ++k)
            if (e.names[k].empty() || e.names[k].find(Path_Separator()) != std::string::npos)
                return "\"files\" takes names within the directory, not " + Json_String(e.names[k]);
    } else if (e.verb == "set") {
        if (n < 2 || !int_at(1, m.value1)) return "\"set\" takes a field id and a text";
        // A missing text is allowed and gives an empty path, so the line set 12 clears field 12.
        e.path = rest_after(text, w, 2);
    } else if (e.verb == "step") {
        // step FIELD KEY: an arrow key (up, down) or a page key (pageup,
        // pagedown) in an Integer field or a Real field with steps.
        if (n != 3 || !int_at(1, m.value1) || (w[2] != "up" && w[2] != "down" && w[2] != "pageup" && w[2] != "pagedown"))
            return "\"step\" takes a field id and up, down, pageup or pagedown";
        e.path = w[2];
    } else if (e.verb == "cell") {
        if (n < 4 || !int_at(1, m.value1) || !int_at(2, e.row) || !int_at(3, e.column))
            return "\"cell\" takes a field id, a row, a column and a text";
        e.path = rest_after(text, w, 4);
        // A separate array keeps this second reading from disturbing value1, row and column, which
        // the first reading has just filled.
        int v[4] = {};
        // For cell 3 2 1 42 both readings hold: field 3, row 2, column 1 with the text 42, or
        // dialog 3, grid 2, row 1, column 42 with an empty text. Both are stored, and deliver
        // takes the second only when dialog 3 is loaded and its field 2 is a grid.
        e.named_dialog = n >= 5 && int_at(1, v[0]) && int_at(2, v[1]) && int_at(3, v[2]) && int_at(4, v[3]);
        if (e.named_dialog) {
            std::copy(v, v + 4, e.named);
            e.named_text = rest_after(text, w, 5);
        }
    } else if (e.verb == "enter") {
        if (n != 4 || !int_at(1, m.value1) || !int_at(2, e.row) || !int_at(3, e.column))
            return "\"enter\" takes a field id, a row and a column";
    } else if (e.verb == "treecheck" || e.verb == "expand") {
        int v = -1;
        if (n != 4 || !int_at(1, m.value1) || !int_at(2, m.value2) || !int_at(3, v) || (v != 0 && v != 1))
            return "\"" + e.verb + "\" takes a field id, an item id and 0 or 1";
        e.on = v == 1;
    } else if (e.verb == "change") {
        // change LEFT ENTERED [DIALOG]: the focus moved from field LEFT to
        // field ENTERED (0: to no field of the dialog).
        m.kind = Message_Kind::Field_Changed;
        // Zero as the field entered is valid and means that the focus went to no field of the
        // dialog; only negative numbers are refused.
        if (n < 3 || n > 4 || !int_at(1, m.value1) || !int_at(2, m.value2) || m.value2 < 0 ||
            (n == 4 && !int_at(3, m.window)))
            return "\"change\" takes the field left, the field entered (0: none) and an optional dialog";
        e.default_window = n == 3;
    } else if (e.verb == "choose") {
        if (n != 3 || !int_at(1, m.value1) || !int_at(2, m.value2)) return "\"choose\" takes a field id and an item number";
    } else if (e.verb == "check") {
        int v = -1;
        if (n != 3 || !int_at(1, m.value1) || !int_at(2, v) || (v != 0 && v != 1))
            return "\"check\" takes a field id and 0 or 1";
        e.on = v == 1;
    } else if (e.verb == "radio") {
        if (n != 2 || !int_at(1, m.value1)) return "\"radio\" takes a field id";
    } else if (e.verb == "tree") {
        if (n != 3 || !int_at(1, m.value1) || !int_at(2, m.value2) || m.value2 < 0)
            return "\"tree\" takes a field id and an item id (0: none)";
    } else if (e.verb == "track") {
        if (n != 3 || !int_at(1, m.value1) || !int_at(2, m.value2))
            return "\"track\" takes a field id and a position";
    } else if (e.verb == "timer") {
        m.kind = Message_Kind::Timer;
        if (n != 1) return "\"timer\" takes nothing";
    } else if (e.verb == "tab") {
        if (n != 3 || !int_at(1, m.value1) || !int_at(2, m.value2)) return "\"tab\" takes a field id and a page dialog id";
    } else if (e.verb == "colour") {
        // colour R G B, or colour cancel: the answer of the next colour picker.
        e.cancel = n == 2 && w[1] == "cancel";
        // The -1 entries lie outside 0 to 255, so a component that was not read cannot pass the
        // range check below.
        int c[3] = {-1, -1, -1};
        if (!e.cancel && (n != 4 || !int_at(1, c[0]) || !int_at(2, c[1]) || !int_at(3, c[2])))
            return "\"colour\" takes red, green and blue (0 to 255) or cancel";
        // Nothing is added to names on a cancel line, so select_colour has to test cancel before
        // it reads the components.
        for (int k = 0; k < 3 && !e.cancel; ++k) {
            if (c[k] < 0 || c[k] > 255) return "\"colour\" takes red, green and blue (0 to 255) or cancel";
            e.names.push_back(std::to_string(c[k]));
        }
    } else if (e.verb == "printer") {
        // printer ok, or printer cancel: the answer of the next printer-options dialog.
        if (n != 2 || (w[1] != "ok" && w[1] != "cancel")) return "\"printer\" takes ok or cancel";
        e.cancel = w[1] == "cancel";
    } else if (e.verb == "close" || e.verb == "expose" || e.verb == "resize") {
        m.kind = e.verb == "close" ? Message_Kind::Close_Request
                 : e.verb == "expose" ? Message_Kind::Expose : Message_Kind::Resize;
        if (n != 2 || !int_at(1, m.window)) return "\"" + e.verb + "\" takes a window";
    } else if (e.verb == "press" || e.verb == "release") {
        m.kind = e.verb == "press" ? Message_Kind::Mouse_Down : Message_Kind::Mouse_Up;
        // The window comes first, then the button in value1 and the position as real numbers in x
        // and y. Since keys_at accepts a missing word, a five-word line is complete and a sixth
        // word must be a valid state.
        if (n < 5 || n > 6 || !int_at(1, m.window) || !int_at(2, m.value1) || !real_at(3, m.x) || !real_at(4, m.y) ||
            !keys_at(5))
            return "\"" + e.verb + "\" takes a window, a button, two coordinates and optional keys (0 to 31)";
    } else if (e.verb == "move") {
        m.kind = Message_Kind::Mouse_Move;
        if (n < 4 || n > 5 || !int_at(1, m.window) || !real_at(2, m.x) || !real_at(3, m.y) || !keys_at(4))
            return "\"move\" takes a window, two coordinates and optional keys (0 to 31)";
    } else if (e.verb == "glpress" || e.verb == "glrelease") {
        m.kind = e.verb == "glpress" ? Message_Kind::Mouse_Down : Message_Kind::Mouse_Up;
        // Pointer lines on a drawing area give whole pixels, and x and y stay unset here.
        // deliver_area works them out later from the size the area has at that moment.
        if (n < 6 || n > 7 || !int_at(1, m.window) || !int_at(2, m.field) || !int_at(3, m.value1) ||
            !int_at(4, m.pixel_x) || !int_at(5, m.pixel_y) || !keys_at(6))
            return "\"" + e.verb +
                   "\" takes a dialog, a drawing area, a button, a pixel's x and y and optional keys (0 to 31)";
    } else if (e.verb == "glmove") {
        m.kind = Message_Kind::Mouse_Move;
        if (n < 5 || n > 6 || !int_at(1, m.window) || !int_at(2, m.field) || !int_at(3, m.pixel_x) ||
            !int_at(4, m.pixel_y) || !keys_at(5))
            return "\"glmove\" takes a dialog, a drawing area, a pixel's x and y and optional keys (0 to 31)";
    } else if (e.verb == "glresize") {
        m.kind = Message_Kind::Resize;
        // A width and height from 1 are required, which keeps a later pointer line from dividing
        // by a size of zero set by the script.
        if (n != 5 || !int_at(1, m.window) || !int_at(2, m.field) || !int_at(3, m.value1) || !int_at(4, m.value2) ||
            m.value1 < 1 || m.value2 < 1)
            return "\"glresize\" takes a dialog, a drawing area and a width and height from 1";
    } else {
        return "unknown event \"" + e.verb + "\"";
    }
    // An empty text means that the event is valid. The constructor tests for exactly that.
    return {};
}

// Plays the user's part from a queue of script lines. Calls from the layer are written to the
// record as they come in; the calls that need an answer take lines from the front of the queue.
// Nothing is skipped: a line that does not fit what the program is waiting for ends the run
// through fail_wait, so script and program have to stay in step.
class Headless_Backend final : public Backend {
public:
    // Parses the whole script before anything else, so a mistake in its last line is reported
    // before the program has done anything. The log is opened after that, and since opening it for
    // writing empties the file, a script with a mistake leaves an earlier log as it was.
    Headless_Backend(std::string_view script, std::string_view log_path, bool keep)
        : keep_(keep) {
        int line_no = 0;
        std::size_t pos = 0;
        // The end of the text counts as the end of a line. For a text of size 3 with its line
        // break at index 1, the lines start at 0 and 2, then pos becomes 4 and the loop ends. The
        // last line is therefore read whether or not a line break follows it.
        while (pos <= script.size()) {
            std::size_t end = script.find('\n', pos);
            if (end == std::string_view::npos) end = script.size();
            std::string_view line = script.substr(pos, end - pos);
            pos = end + 1;
            // Counts blank lines and comments too, so the number in an error or a mismatch is the
            // one an editor shows.
            ++line_no;
            // Removes the carriage return of a script saved with CR LF line ends. trim_ws strips
            // only blanks and tabs, so the last word would otherwise keep it and fail to parse.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            std::string_view t = trim_ws(line);
            if (t.empty() || t[0] == '#') continue;
            Script_Event e;
            e.line = line_no;
            const std::string error = parse_event(t, e);
            if (!error.empty())
                Gui_Fail("headless script line " + std::to_string(line_no) + ": " + error);
            events_.push_back(std::move(e));
        }
        if (!log_path.empty()) {
            const std::string p(log_path);
            // An empty log_path leaves log_ null, and record then writes to no file. A path that
            // cannot be opened is an error rather than a silent run without a log.
            log_ = std::fopen(p.c_str(), "w");
            if (!log_) Gui_Fail("cannot write the headless record \"" + p + "\" (KESTREL_GUI_LOG)");
        }
        record("{\"call\":\"start\",\"backend\":\"headless\"}");
    }
    ~Headless_Backend() override {
        if (log_) std::fclose(log_);
        // Clears the pointer only if it still names this object. When a newer backend has taken
        // its place, destroying the older one must not take the record away from Headless_Record.
        if (record_owner() == this) record_owner() = nullptr;
    }

    // Returns a reference to the one shared pointer, so the same function both reads it and sets
    // it. make_headless_backend stores the backend it builds there, and the destructor clears it.
    static const Headless_Backend*& record_owner() {
        static const Headless_Backend* owner = nullptr;
        return owner;
    }
    // Hands out the live vector: it grows with each call recorded and is gone with the backend. It
    // stays empty when the backend was built without keeping the record.
    const std::vector<std::string>& lines() const { return lines_; }

    std::string_view name() const override { return "headless"; }
    void display_size(int& width, int& height) override {
        // The same 1280 by 1024 stands in for a window's size wherever sizes_ has no usable value.
        width = 1280;
        height = 1024;
    }

    void window_opened(const Window_Model& w) override {
        std::string line = "{\"call\":\"" + std::string(w.id == Root_Window ? "WindowOpen" : "WindowOpenChild") +
                           "\",\"window\":" + std::to_string(w.id) + ",\"title\":" + Json_String(w.title) +
                           ",\"width\":" + std::to_string(w.width) + ",\"height\":" + std::to_string(w.height);
        if (w.has_options)
            line += ",\"flags\":" + std::to_string(w.flags) + ",\"x\":" + std::to_string(w.x) + ",\"y\":" +
                    std::to_string(w.y) + ",\"menu\":" + std::to_string(w.menu) +
                    ",\"tool_bar\":" + std::to_string(w.tool_bar);
        if (w.child_options)
            line += ",\"x\":" + std::to_string(w.x) + ",\"y\":" + std::to_string(w.y) + ",\"tool_bar\":" +
                    std::to_string(w.child_tool_bar) + ",\"status_bar\":" + (w.child_status_bar ? "true" : "false") +
                    (w.child_menu != 0 ? ",\"menu\":" + std::to_string(w.child_menu) : std::string());
        record(line + "}");
        // A width or height of zero or less is replaced on its own, so a window opened as 800 by 0
        // is kept as 800 by 1024. The line above records the numbers as they were given.
        // pane_opened, canvas_opened and dialog_split_opened read the stored pair.
        sizes_[w.id] = {w.width > 0 ? w.width : 1280, w.height > 0 ? w.height : 1024};
    }
    void window_titled(int window, const Window_Model* w, std::string_view title) override {
        // A null model stands for a call that had no target. It is still recorded, marked as
        // ignored, so the record shows what the program asked for as well as what took effect.
        // Many methods below follow the same rule.
        record("{\"call\":\"WindowTitle\",\"window\":" + std::to_string(window) + ",\"title\":" + Json_String(title) +
               (w ? "}" : ",\"ignored\":true}"));
    }
    void window_closed(const Window_Model& w) override {
        record("{\"call\":\"" + std::string(w.id == Root_Window ? "WindowClose" : "WindowCloseChild") +
               "\",\"window\":" + std::to_string(w.id) + "}");
    }
    void window_selected(int id) override {
        record("{\"call\":\"Select_Window\",\"window\":" + std::to_string(id) + "}");
    }
    void editor_opened(const Window_Model& w) override {
        record("{\"call\":\"WEditFile\",\"window\":" + std::to_string(w.id) + ",\"file\":" +
               Json_String(w.edit_file) + ",\"options\":" + std::to_string(static_cast<int>(w.edit_options)) +
               ",\"length\":" + std::to_string(w.text.size()) + "}");
    }
    void editor_inserted(const Window_Model& w, std::size_t offset, std::string_view text) override {
        // The offset counts from 0 and the recorded position from 1, so an insertion at the very
        // start is written as position 1.
        record("{\"call\":\"WEditPutTextPart\",\"window\":" + std::to_string(w.id) +
               ",\"position\":" + std::to_string(offset + 1) + ",\"text\":" + Json_String(text) + "}");
    }

    int show_box(const Box_Request& box) override {
        const int count = Box_Button_Count(box.buttons);
        std::string line = "{\"call\":\"WMessageBox\",\"title\":" + Json_String(box.title) +
                           ",\"text\":" + Json_String(box.text) + ",\"buttons\":\"" +
                           (box.buttons == Box_Buttons::Yes_No          ? "yes_no"
                            : box.buttons == Box_Buttons::Ok_Cancel     ? "ok_cancel"
                            : box.buttons == Box_Buttons::Yes_No_Cancel ? "yes_no_cancel"
                                                                        : "ok") +
                           "\",\"icon\":\"" + icon_name(box.icon) +
                           "\",\"default\":" + std::to_string(box.default_button);
        // Text for a person, used only in the failure messages; the record line is built
        // separately in line, which stays open without its closing brace until the answer is
        // known.
        const std::string what = "a message box (title " + Json_String(box.title) + ", text " +
                                 Json_String(box.text) + ")";
        // A box with one button has one answer: it takes no script line.
        int pressed = 1;
        if (count > 1) {
            // The emptiness test must come first, both here and in the message, because front and
            // mismatch need a line in the queue.
            if (events_.empty() || events_.front().verb != "box")
                fail_wait(line, what, events_.empty() ? "it has ended" : mismatch());
            const Script_Event e = take();
            // parse_event has already refused numbers below 1, so only the upper end depends on
            // the box. A line box 3 fails on a box with two buttons.
            if (e.answer > count)
                fail_wait(line, what, "its line " + std::to_string(e.line) + " presses button " +
                                          std::to_string(e.answer) + " of " + std::to_string(count));
            pressed = e.answer;
        }
        record(line + ",\"pressed\":" + std::to_string(pressed) + "}");
        return pressed;
    }

    Selector_Answer select(const Selector_Request& r) override {
        const bool dir = r.kind == Selector_Kind::Directory;
        const char* verb = dir ? "dir" : "file";
        std::string line = "{\"call\":\"" + std::string(dir ? "WSelectDir" : "WSelectFile") +
                           "\",\"title\":" + Json_String(r.title);
        if (!dir) line += ",\"filter\":" + Json_String(r.filter) + ",\"flags\":" + std::to_string(r.flags);
        line += ",\"start\":" + Json_String(r.start);
        const std::string what = std::string(dir ? "a directory" : "a file") + " selector (title " +
                                 Json_String(r.title) + ")";
        // A file selector accepts a file line or a files line, a directory selector only a dir
        // line. The verb is checked before take, so a line that does not fit is still at the front
        // when mismatch describes it.
        const bool fits = !events_.empty() &&
                          (events_.front().verb == verb || (!dir && events_.front().verb == "files"));
        if (!fits) fail_wait(line, what, events_.empty() ? "it has ended" : mismatch());
        // Several names are accepted only when the request allows multiple choice and is not for
        // saving. names holds the directory as well, so a size above 2 means two or more chosen
        // files.
        const bool several_allowed = (r.flags & Select_Multiple) && !(r.flags & Select_Save);
        if (!dir && events_.front().verb == "files" && events_.front().names.size() > 2 && !several_allowed)
            fail_wait(line, what, "its line " + std::to_string(events_.front().line) +
                                      " chooses several files, and the selector takes one");
        const Script_Event e = take();
        Selector_Answer a;
        a.ok = !e.cancel;
        // Several files are returned as a directory with a list of names, and path stays empty.
        // One name from a files line takes the other way below and is returned as a single path,
        // just as from a file line.
        if (e.verb == "files" && e.names.size() > 2) {
            a.directory = e.names.front();
            a.names.assign(e.names.begin() + 1, e.names.end());
            std::string names;
            for (const auto& nm : a.names) names += (names.empty() ? "" : ",") + Json_String(nm);
            record(line + ",\"ok\":true,\"directory\":" + Json_String(a.directory) + ",\"names\":[" + names + "]}");
            return a;
        }
        if (e.verb == "files") {
            a.path = e.names[0];
            // Adds a separator only when the directory does not end in one, and adds none to an
            // empty directory, where it would turn a relative name into an absolute one.
            if (!a.path.empty() && a.path.back() != Path_Separator()) a.path += Path_Separator();
            a.path += e.names[1];
        } else if (a.ok) {
            a.path = e.path;
        }
        record(line + ",\"ok\":" + (a.ok ? "true" : "false") + ",\"path\":" + Json_String(a.path) + "}");
        return a;
    }

    void busy(bool on) override {
        record(std::string("{\"call\":\"Busy_Cursor\",\"on\":") + (on ? "true" : "false") + "}");
    }

    void wait_for_messages() override {
        for (;;) {
            // An answer line at the front is a failure here: no box or selector is open that could
            // take it, and passing over it would put the script out of step with the program.
            if (events_.empty() || !is_message_verb(events_.front().verb))
                fail_wait("{\"call\":\"Get_Message\"", "a user action (Get_Message)",
                          events_.empty() ? "it has ended" : mismatch());
            // Goes on until a line has queued a message. Entry lines change the model and return
            // false, as do pointer actions of a kind that is switched off and choices that change
            // nothing, so one wait may use up several lines.
            if (deliver(take())) return;
        }
    }
    // Unlike wait_for_messages, this neither fails on an empty script nor on an answer line; it
    // just returns. It too stops after the first line that queues something, so a polling program
    // gets the user's actions one by one.
    void poll_messages() override {
        while (!events_.empty() && is_message_verb(events_.front().verb))
            if (deliver(take())) return;
    }

    // The menu's shortcut keys and status texts follow its id, each list
    // only when some command carries one.
    void root_menu_loaded(const Menu_Resource& menu) override {
        std::string keys, tips;
        // A lambda cannot name itself, so it receives itself as the first argument. The return
        // type has to be written out because the body calls the lambda again before a type could
        // be deduced.
        auto walk = [&](auto&& self, const std::vector<Menu_Item>& items) -> void {
            for (const auto& item : items) {
                if (item.separator) continue;
                // A JSON object left open on purpose: both lists below start from it and add their
                // own member and the closing brace.
                const std::string id = "{\"item\":" + std::to_string(item.id);
                if (!item.accelerator.empty())
                    keys += (keys.empty() ? "" : ",") + id + ",\"key\":" + Json_String(item.accelerator) + "}";
                if (!item.status.empty())
                    tips += (tips.empty() ? "" : ",") + id + ",\"text\":" + Json_String(item.status) + "}";
                // Children follow their parent, so the lists run in the order of the menu from top
                // to bottom. A submenu's own shortcut or status text, if it has one, comes before
                // those of its items.
                self(self, item.children);
            }
        };
        walk(walk, menu.items);
        std::string line = "{\"call\":\"Load_Root_Menu\",\"menu\":" + std::to_string(menu.id);
        if (!keys.empty()) line += ",\"accelerators\":[" + keys + "]";
        if (!tips.empty()) line += ",\"status\":[" + tips + "]";
        record(line + "}");
    }
    void root_bars_changed(const Root_Bars_Change& c) override {
        std::string line = std::string("{\"call\":\"") + (c.restore ? "Restore_Root_Bars" : "Swap_Root_Bars") +
                           "\",\"menu\":" + std::to_string(c.menu) + ",\"tool_bars\":[";
        for (std::size_t k = 0; k < c.tool_bars.size(); ++k)
            line += (k ? "," : "") + std::to_string(c.tool_bars[k]);
        line += "],\"depth\":" + std::to_string(c.depth);
        record(line + (c.applied ? "}" : ",\"ignored\":true}"));
    }
    void tool_bar_loaded(int slot, const Tool_Bar_Resource* bar, bool by_window_open) override {
        if (by_window_open) return;  // the WindowOpen line names it
        record("{\"call\":\"Load_Tool_Bar\",\"slot\":" + std::to_string(slot) +
               ",\"tool_bar\":" + std::to_string(bar ? bar->id : 0) + "}");
    }
    void message_enabled(Message_Kind kind, bool on) override {
        std::string line = "{\"call\":\"WMessageEnable\",\"kind\":\"" + std::string(kind_name(kind)) +
                           "\",\"on\":" + (on ? "true" : "false");
        // Only the three pointer kinds can be switched in this backend, and deliver and
        // deliver_area ask Message_Enabled about just these. Other kinds are recorded as ignored.
        const bool pointer = kind == Message_Kind::Mouse_Move || kind == Message_Kind::Mouse_Down ||
                             kind == Message_Kind::Mouse_Up;
        record(line + (pointer ? "}" : ",\"ignored\":true}"));
    }
    void cursor_shape_set(Cursor_Shape shape) override {
        record("{\"call\":\"WCursorShape\",\"shape\":\"" + std::string(cursor_name(shape)) + "\"}");
    }
    void menu_state_set(int item, Menu_State_Kind kind, Item_State value) override {
        record("{\"call\":\"WMenuSetState\",\"item\":" + std::to_string(item) + ",\"kind\":\"" +
               (kind == Menu_State_Kind::Item_Checked ? "checked" : "enabled") + "\",\"value\":\"" +
               state_name(value) + "\"}");
    }
    void menu_string_set(int item, std::string_view text) override {
        record("{\"call\":\"WMenuSetString\",\"item\":" + std::to_string(item) + ",\"text\":" + Json_String(text) +
               "}");
    }
    void menu_item_inserted(int anchor, int item, std::string_view text, bool applied) override {
        record("{\"call\":\"WMenuItemInsert\",\"anchor\":" + std::to_string(anchor) + ",\"item\":" +
               std::to_string(item) + ",\"text\":" + Json_String(text) + (applied ? "}" : ",\"ignored\":true}"));
    }
    bool text_file_printed(std::string_view file, const std::vector<std::string>& lines, std::string_view output,
                           std::string&) override {
        // Records how many lines would be printed, not the lines themselves. No output is
        // produced, and the result true reports the print as done, so the error text is left
        // untouched.
        record("{\"call\":\"IGrHardCopyTextFile\",\"file\":" + Json_String(file) + ",\"output\":" +
               Json_String(output) + ",\"lines\":" + std::to_string(lines.size()) + "}");
        return true;
    }
    void child_tool_bar_attached(int window, int tool_bar, const Window_Model* w) override {
        record("{\"call\":\"Child_Attach_Tool_Bar\",\"window\":" + std::to_string(window) + ",\"tool_bar\":" +
               std::to_string(tool_bar) + (w ? "}" : ",\"ignored\":true}"));
    }
    void status_bar_laid_out(const Window_Model& w) override {
        // The root window's bar and a child window's bar are different calls in the record. The
        // child's parts are written without styles but with the window's number.
        if (w.id != Root_Window) {
            child_status_laid_out(w);
            return;
        }
        std::vector<int> widths, styles;
        for (const auto& p : w.status) {
            widths.push_back(p.width);
            styles.push_back(p.style);
        }
        record("{\"call\":\"WindowStatusBarParts\",\"count\":" + std::to_string(w.status.size()) +
               ",\"widths\":" + int_list(widths) + ",\"styles\":" + int_list(styles) + "}");
    }
    // A child window's status bar, in pixels.
    void child_status_laid_out(const Window_Model& w) {
        std::vector<int> widths;
        for (const auto& p : w.status) widths.push_back(p.width);
        std::string line = "{\"call\":\"Child_Status_Bar_Parts\",\"window\":" + std::to_string(w.id) +
                           ",\"count\":" + std::to_string(w.status.size()) + ",\"widths\":" + int_list(widths);
        record(line + (w.child_status_bar ? "}" : ",\"ignored\":true}"));
    }
    void status_bar_written(const Window_Model& w, int part, std::string_view text) override {
        if (w.id != Root_Window) {
            record("{\"call\":\"Child_Out_Status_Bar\",\"window\":" + std::to_string(w.id) + ",\"part\":" +
                   std::to_string(part) + ",\"text\":" + Json_String(text) + "}");
            return;
        }
        record("{\"call\":\"WindowOutStatusBar\",\"part\":" + std::to_string(part) + ",\"text\":" +
               Json_String(text) + "}");
    }

    void dialog_loaded(const Dialog_Model& d) override {
        // A tab page names the dialog that holds it.
        record("{\"call\":\"WDialogLoad\",\"dialog\":" + std::to_string(d.id) +
               (d.parent != 0 ? ",\"page_of\":" + std::to_string(d.parent) : std::string()) + "}");
    }
    void dialog_shown(const Dialog_Model& d) override {
        record("{\"call\":\"WDialogShow\",\"dialog\":" + std::to_string(d.id) + ",\"x\":" + std::to_string(d.x) +
               ",\"y\":" + std::to_string(d.y) + ",\"focus\":" + std::to_string(d.focus) + ",\"mode\":\"" +
               mode_name(d.mode) + "\"}");
    }
    void dialog_selected(const Dialog_Model& d) override {
        record("{\"call\":\"WDialogSelect\",\"dialog\":" + std::to_string(d.id) + "}");
    }
    void field_called(const Dialog_Model& d, int field_id, const Field_Model* f, Field_Call call) override {
        std::string line = "{\"call\":\"" + std::string(call_name(call)) + "\",\"dialog\":" + std::to_string(d.id) +
                           ",\"field\":" + std::to_string(field_id);
        // Without a field there are no values to show, so the line ends here. The cases below can
        // all use f without testing it again.
        if (!f) {
            record(line + ",\"ignored\":true}");
            return;
        }
        switch (call) {
            case Field_Call::Put_String:
            case Field_Call::Get_String: line += ",\"text\":" + Json_String(f->text); break;
            case Field_Call::Put_Integer:
            case Field_Call::Get_Integer: line += ",\"value\":" + std::to_string(f->integer); break;
            case Field_Call::Put_Real:
            case Field_Call::Get_Real: line += ",\"value\":" + num(f->real) + ",\"text\":" + Json_String(f->text); break;
            case Field_Call::Put_Check_Box:
            case Field_Call::Get_Check_Box: line += std::string(",\"checked\":") + (f->on ? "true" : "false"); break;
            case Field_Call::Put_Radio_Button: break;
            case Field_Call::Get_Radio_Button: {
                // Positions count from 1 among the radio buttons of the same group, in the order
                // of the dialog's fields. With three buttons and the second one on, the result is
                // 2; 0 means that none is on.
                int position = 0, on = 0;
                for (const auto& g : d.fields)
                    if (g.kind == Field_Kind::Radio_Button && g.group == f->group) {
                        ++position;
                        if (g.on) on = position;
                    }
                line += ",\"position\":" + std::to_string(on);
                break;
            }
            case Field_Call::Field_State: line += std::string(",\"state\":\"") + field_state_name(f->state) + "\""; break;
            case Field_Call::Put_Menu: {
                std::string items;
                for (const auto& it : f->items) items += (items.empty() ? "" : ",") + Json_String(it);
                // The chosen option is written along with the new items, so the line also shows
                // which choice the list holds after it was filled.
                line += ",\"items\":[" + items + "],\"option\":" + std::to_string(f->option);
                break;
            }
            case Field_Call::Put_Option:
            case Field_Call::Get_Option: line += ",\"option\":" + std::to_string(f->option); break;
            case Field_Call::Range_Progress_Bar:
                line += ",\"min\":" + std::to_string(f->progress_min) + ",\"max\":" + std::to_string(f->progress_max);
                break;
            case Field_Call::Put_Progress_Bar: line += ",\"value\":" + std::to_string(f->integer); break;
            case Field_Call::Range_Integer:
                line += ",\"min\":" + std::to_string(f->integer_min) + ",\"max\":" + std::to_string(f->integer_max) +
                        ",\"value\":" + std::to_string(f->integer);
                break;
            case Field_Call::Range_Track_Bar:
                line += ",\"min\":" + std::to_string(f->track_min) + ",\"max\":" + std::to_string(f->track_max);
                break;
            case Field_Call::Put_Track_Bar:
            case Field_Call::Get_Track_Bar: line += ",\"position\":" + std::to_string(f->integer); break;
            case Field_Call::Range_Real:
                line += ",\"min\":" + num(f->real_min) + ",\"max\":" + num(f->real_max) + ",\"value\":" + num(f->real) +
                        ",\"text\":" + Json_String(f->text);
                break;
            case Field_Call::Spinner_Step:
                // Real and integer fields keep their steps in different members, and the kind of
                // the field decides which pair is written.
                if (f->kind == Field_Kind::Real)
                    line += ",\"small\":" + num(f->real_small_step) + ",\"large\":" + num(f->real_large_step);
                else
                    line += ",\"small\":" + std::to_string(f->small_step) + ",\"large\":" + std::to_string(f->large_step);
                break;
            case Field_Call::Clear_Field: break;
            case Field_Call::Get_Menu: {
                // Options count from 1 and the vector from 0, so option 2 reads items[1]. Option 0
                // or a number beyond the list gives an empty text instead of an access outside the
                // vector.
                const bool chosen = f->option >= 1 && f->option <= static_cast<int>(f->items.size());
                line += ",\"option\":" + std::to_string(f->option) + ",\"text\":" +
                        Json_String(chosen ? f->items[static_cast<std::size_t>(f->option - 1)] : std::string());
                break;
            }
        }
        record(line + "}");
    }
    void grid_called(const Dialog_Model& d, int field_id, const Field_Model* f, Grid_Call call, int column,
                     int row) override {
        std::string line = "{\"call\":\"" + std::string(grid_call_name(call)) + "\",\"dialog\":" +
                           std::to_string(d.id) + ",\"field\":" + std::to_string(field_id);
        // For this call the row argument carries the new number of rows. It is handled first
        // because the line has neither a column nor a cell.
        if (call == Grid_Call::Rows) {
            record(line + ",\"rows\":" + std::to_string(row) + (f ? "}" : ",\"ignored\":true}"));
            return;
        }
        // The calls on the whole grid, a row or a column.
        const char* const ignored = ",\"ignored\":true}";
        switch (call) {
            case Grid_Call::Columns: {
                line += ",\"columns\":" + std::to_string(column);
                if (f) {
                    std::string headers;
                    for (const auto& c : f->columns) headers += (headers.empty() ? "" : ",") + Json_String(c.header);
                    line += ",\"headers\":[" + headers + "]";
                }
                record(line + (f ? "}" : ignored));
                return;
            }
            case Grid_Call::Label_Row:
                line += ",\"row\":" + std::to_string(row);
                // Rows are numbered from 1. The index is not checked here, so a non-null f must
                // come only with a row that has a label; the same holds for the column in
                // Label_Column and Put_Menu.
                if (f) line += ",\"text\":" + Json_String(f->row_labels[static_cast<std::size_t>(row - 1)]);
                record(line + (f ? "}" : ignored));
                return;
            case Grid_Call::Label_Column:
                line += ",\"column\":" + std::to_string(column);
                if (f) line += ",\"text\":" + Json_String(f->columns[static_cast<std::size_t>(column - 1)].header);
                record(line + (f ? "}" : ignored));
                return;
            case Grid_Call::Put_Menu: {
                line += ",\"column\":" + std::to_string(column);
                if (f) {
                    std::string items;
                    for (const auto& it : f->columns[static_cast<std::size_t>(column - 1)].items)
                        items += (items.empty() ? "" : ",") + Json_String(it);
                    line += ",\"items\":[" + items + "]";
                }
                record(line + (f ? "}" : ignored));
                return;
            }
            case Grid_Call::State:
                if (f) line += std::string(",\"state\":\"") + cell_state_name(f->grid_state) + "\"";
                record(line + (f ? "}" : ignored));
                return;
            case Grid_Call::Delete_Rows:
                // The column argument carries the number of rows to delete here. The rows member
                // then gives what the grid holds, as read from the model at the time of the call.
                line += ",\"row\":" + std::to_string(row) + ",\"count\":" + std::to_string(column);
                if (f) line += ",\"rows\":" + std::to_string(f->rows);
                record(line + (f ? "}" : ignored));
                return;
            default: break;
        }
        line += ",\"column\":" + std::to_string(column);
        // Handled apart from the cell calls because it concerns a whole column and has no row to
        // record. Row 1 speaks for the others, and a null cell from a grid without rows simply
        // leaves out value and text.
        if (call == Grid_Call::Put_Column_Real) {
            if (!f) {
                record(line + ",\"ignored\":true}");
                return;
            }
            line += ",\"rows\":" + std::to_string(f->rows);
            // Every row holds the same value and text; a grid without rows holds none.
            if (const Cell_Model* c = f->cell(column, 1))
                line += ",\"value\":" + num(c->real) + ",\"text\":" + Json_String(c->text);
            record(line + "}");
            return;
        }
        line += ",\"row\":" + std::to_string(row);
        // A missing field and a position outside the grid end the same way: no cell, and the line
        // is marked as ignored. The second switch can therefore rely on c.
        const Cell_Model* c = f ? f->cell(column, row) : nullptr;
        if (!c) {
            record(line + ",\"ignored\":true}");
            return;
        }
        switch (call) {
            case Grid_Call::Put_String:
            case Grid_Call::Get_String: line += ",\"text\":" + Json_String(c->text); break;
            case Grid_Call::Put_Integer:
            case Grid_Call::Get_Integer:
                line += ",\"value\":" + std::to_string(c->integer);
                // The text is added only when it could not be read as a number, since then the
                // value alone would not show what the cell contains.
                if (!c->readable) line += ",\"text\":" + Json_String(c->text) + ",\"readable\":false";
                break;
            case Grid_Call::Put_Real:
            case Grid_Call::Get_Real:
                line += ",\"value\":" + num(c->real) + ",\"text\":" + Json_String(c->text);
                if (!c->readable) line += ",\"readable\":false";
                break;
            // The readers say whether the cell read as a number.
            case Grid_Call::Read_Integer:
                // An unreadable cell is reported as 0 together with its text, so the stored
                // number, which may stem from earlier content, does not appear as if it had just
                // been read.
                line += ",\"value\":" + std::to_string(c->readable ? c->integer : 0) +
                        ",\"text\":" + Json_String(c->text) + ",\"readable\":" + (c->readable ? "true" : "false");
                break;
            case Grid_Call::Read_Real:
                line += ",\"value\":" + num(c->readable ? c->real : 0.0) + ",\"text\":" + Json_String(c->text) +
                        ",\"readable\":" + (c->readable ? "true" : "false");
                break;
            case Grid_Call::Put_Check_Box:
            case Grid_Call::Get_Check_Box: line += std::string(",\"checked\":") + (c->on ? "true" : "false"); break;
            case Grid_Call::State_Cell: line += std::string(",\"state\":\"") + cell_state_name(c->state) + "\""; break;
            case Grid_Call::Put_Option:
            case Grid_Call::Get_Menu:
                line += ",\"option\":" + std::to_string(c->integer) + ",\"text\":" + Json_String(c->text);
                break;
            case Grid_Call::Colour_Cell:
                // The two colours are optional and independent of each other. A cell without
                // either gives a line with neither member.
                if (c->text_colour) line += ",\"colour\":" + rgb_list(*c->text_colour);
                if (c->background) line += ",\"background\":" + rgb_list(*c->background);
                break;
            default: break;
        }
        record(line + "}");
    }
    void tree_called(const Dialog_Model& d, int field_id, const Field_Model* f, Tree_Call call, int item,
                     int relative, Tree_Relation relation) override {
        // Indexed by the numeric value of Tree_Call, so the order must follow the enumeration's
        // declaration. An enumerator added in the middle would shift the names after it without
        // any error from the compiler.
        static const char* const names[] = {"WTreeClear",       "WTreeInsertItem",          "WTreeSelect",
                                            "WTreeGetSelected", "WDialogSetTreeViewString", "WDialogSetTreeViewState",
                                            "WDialogGetTreeViewState"};
        std::string line = "{\"call\":\"" + std::string(names[static_cast<int>(call)]) + "\",\"dialog\":" +
                           std::to_string(d.id) + ",\"field\":" + std::to_string(field_id);
        if (call == Tree_Call::Insert) {
            line += ",\"relative\":" + std::to_string(relative) + ",\"relation\":\"" +
                    (relation == Tree_Relation::Child ? "child" : "sibling") + "\",\"id\":" + std::to_string(item);
            // The item is looked up by its id to record the text the model now holds. If the tree
            // has no such item, the line goes without a text.
            if (f) {
                for (const auto& t : f->tree)
                    if (t.id == item) line += ",\"text\":" + Json_String(t.text);
            }
        } else if (call != Tree_Call::Clear) {
            line += ",\"id\":" + std::to_string(item);
            const Tree_Item* t = nullptr;
            if (f)
                for (const auto& x : f->tree)
                    if (x.id == item) t = &x;
            if (t && call == Tree_Call::Set_String) line += ",\"text\":" + Json_String(t->text);
            if (t && (call == Tree_Call::Set_State || call == Tree_Call::Get_State)) {
                line += std::string(",\"expanded\":") + (t->expanded ? "true" : "false");
                if (t->checkable) line += std::string(",\"checked\":") + (t->checked ? "true" : "false");
            }
        }
        record(line + (f ? "}" : ",\"ignored\":true}"));
    }
    void tab_called(const Dialog_Model& d, int field_id, const Field_Model* f, Tab_Call call, int page) override {
        // Indexed by the value of Tab_Call, under the same rule as the names in tree_called.
        static const char* const names[] = {"WDialogSetTab", "WDialogGetTab", "WDialogTabState"};
        std::string line = "{\"call\":\"" + std::string(names[static_cast<int>(call)]) + "\",\"dialog\":" +
                           std::to_string(d.id) + ",\"field\":" + std::to_string(field_id) + ",\"page\":" +
                           std::to_string(page);
        if (f && call == Tab_Call::Tab_State) {
            // pages and page_enabled run in parallel: entry i of one belongs to entry i of the
            // other. A page that is not on the tab field adds no state.
            for (std::size_t i = 0; i < f->pages.size(); ++i)
                if (f->pages[i] == page)
                    line += std::string(",\"state\":\"") + (f->page_enabled[i] ? "enabled" : "disabled") + "\"";
        }
        record(line + (f ? "}" : ",\"ignored\":true}"));
    }
    // A picture put: the bitmap as called, the picture's size and the count
    // of primitives copied (0 x 0 and none when the put emptied the field).
    void picture_put(const Dialog_Model& d, int field_id, const Field_Model* f, int bitmap) override {
        std::string line = "{\"call\":\"WDialogPutImage\",\"dialog\":" + std::to_string(d.id) + ",\"field\":" +
                           std::to_string(field_id) + ",\"bitmap\":" + std::to_string(bitmap);
        if (!f) {
            record(line + ",\"ignored\":true}");
            return;
        }
        record(line + ",\"width\":" + std::to_string(f->picture_width) + ",\"height\":" +
               std::to_string(f->picture_height) + ",\"primitives\":" + std::to_string(f->picture.size()) + "}");
    }
    // Draws no pixels: reads only the size from a PNG's IHDR chunk or a
    // BMP's information header.
    bool image_file_read(const std::string& path, int& width, int& height, std::vector<std::uint32_t>&,
                         std::string& why) override {
        // 26 bytes reach the end of both sizes: a PNG has its width at byte 16 and its height at
        // 20, ending at 24, and a BMP has them at 18 and 22, ending at 26.
        unsigned char h[26] = {};
        std::ifstream in(path, std::ios::binary);
        in.read(reinterpret_cast<char*>(h), sizeof h);
        // A file that cannot be opened or is too short gives a small count, 0 in the first case.
        // Both branches below then fail their length test, the sizes stay 0 and the file is
        // refused.
        const std::streamsize got = in.gcount();
        // PNG stores numbers with the highest byte first, BMP with the lowest first. The bytes 0 0
        // 1 0 are 256 read this way, while le reads 256 from 0 1 0 0. The bytes are widened to
        // unsigned before shifting, so the top byte cannot run into a sign bit.
        const auto be = [&](int i) {
            return (std::uint32_t{h[i]} << 24) | (std::uint32_t{h[i + 1]} << 16) | (std::uint32_t{h[i + 2]} << 8) |
                   std::uint32_t{h[i + 3]};
        };
        const auto le = [&](int i) {
            return static_cast<std::int32_t>(std::uint32_t{h[i]} | (std::uint32_t{h[i + 1]} << 8) |
                                             (std::uint32_t{h[i + 2]} << 16) | (std::uint32_t{h[i + 3]} << 24));
        };
        static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        long long w = 0, ht = 0;
        if (got >= 24 && std::equal(png, png + 8, h) && std::equal(h + 12, h + 16, "IHDR")) {
            w = be(16);
            ht = be(20);
        } else if (got >= 26 && h[0] == 'B' && h[1] == 'M') {
            w = le(18);
            ht = le(22);
            // A BMP may store a negative height, which means that its rows run from top to bottom;
            // the size is the absolute value. The variable is a long long, so even the most
            // negative 32-bit number can be negated.
            if (ht < 0) ht = -ht;
        }
        // The sizes a picture field can show (and Qt can hold).
        if (w < 1 || ht < 1 || w > 32767 || ht > 32767) {
            why = "it is no PNG or BMP image";
            return false;
        }
        width = static_cast<int>(w);
        height = static_cast<int>(ht);
        return true;
    }
    void dialog_titled(const Dialog_Model& d) override {
        record("{\"call\":\"WDialogTitle\",\"dialog\":" + std::to_string(d.id) + ",\"title\":" + Json_String(d.caption) +
               "}");
    }
    void dialog_sized(const Dialog_Model& d) override {
        record("{\"call\":\"WDialogSize\",\"dialog\":" + std::to_string(d.id) + ",\"width\":" +
               std::to_string(d.width) + ",\"height\":" + std::to_string(d.height) + "}");
    }
    void info_called(Info_Call call, const Grid_Cell_Move& move, int error) override {
        // The call decides which argument counts: error for WInfoError, move for WInfoGridCell.
        // The other one is not looked at.
        if (call == Info_Call::Error) {
            record("{\"call\":\"WInfoError\",\"error\":" + std::to_string(error) + "}");
            return;
        }
        record("{\"call\":\"WInfoGridCell\",\"left\":[" + std::to_string(move.column_left) + "," +
               std::to_string(move.row_left) + "],\"entered\":[" + std::to_string(move.column_entered) + "," +
               std::to_string(move.row_entered) + "]}");
    }
    void field_coloured(const Dialog_Model& d, int field_id, const Field_Model* f, Colour c) override {
        record("{\"call\":\"WDialogColour\",\"dialog\":" + std::to_string(d.id) + ",\"field\":" +
               std::to_string(field_id) + ",\"colour\":[" + std::to_string(c.red) + "," + std::to_string(c.green) +
               "," + std::to_string(c.blue) + "]" + (f ? "}" : ",\"ignored\":true}"));
    }
    // The colour picker takes the next script line, which must be a colour line.
    std::optional<Colour> select_colour(Colour start, std::string_view title) override {
        const auto rgb = [](Colour c) {
            return "[" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "]";
        };
        const std::string line =
            "{\"call\":\"WSelectColour\",\"title\":" + Json_String(title) + ",\"start\":" + rgb(start);
        const std::string what = "a colour picker (title " + Json_String(title) + ")";
        // The same pattern as in show_box: check the front line, fail with the open record line if
        // it does not fit, and only then take it.
        if (events_.empty() || events_.front().verb != "colour")
            fail_wait(line, what, events_.empty() ? "it has ended" : mismatch());
        const Script_Event e = take();
        if (e.cancel) {
            record(line + ",\"ok\":false}");
            return std::nullopt;
        }
        Colour c;
        // stoi cannot fail here and the cast loses nothing, because parse_event let only numbers
        // from 0 to 255 into names. The cancel case, where names is empty, has returned above.
        c.red = static_cast<std::uint8_t>(std::stoi(e.names[0]));
        c.green = static_cast<std::uint8_t>(std::stoi(e.names[1]));
        c.blue = static_cast<std::uint8_t>(std::stoi(e.names[2]));
        record(line + ",\"ok\":true,\"colour\":" + rgb(c) + "}");
        return c;
    }
    // The printer-options dialog takes the next script line, which must be a printer line.
    bool printer_options(bool text) override {
        const std::string line = std::string("{\"call\":\"") +
                                 (text ? "WHardcopyOptionsText" : "WHardcopyOptions") + "\"";
        if (events_.empty() || events_.front().verb != "printer")
            fail_wait(line, "a printer-options dialog", events_.empty() ? "it has ended" : mismatch());
        const Script_Event e = take();
        record(line + (e.cancel ? ",\"ok\":false}" : ",\"ok\":true}"));
        return !e.cancel;
    }
    void wait_for_dialog(const Dialog_Model& d) override {
        const std::string what = "modal dialog " + std::to_string(d.id) + " (" + Json_String(d.caption) + ")";
        // The record line for a wait that fails. It has the same call name as the line from
        // dialog_shown, but fail_wait closes it with pending, which tells the two apart.
        const std::string pending = "{\"call\":\"WDialogShow\",\"dialog\":" + std::to_string(d.id);
        for (;;) {
            if (events_.empty()) fail_wait(pending, what, "it has ended");
            // A reference into the queue, valid only until take removes the line. That is why the
            // tests stand before the deliver call and the reference is bound anew in each round.
            const Script_Event& next = events_.front();
            // Three kinds of line can reach a modal dialog: entries, a button of this dialog or
            // without a dialog, and closing this dialog. Others, such as a menu choice, a timer or
            // a press in a window, fail below, as the user could not get at them either.
            const bool fits = is_entry_verb(next.verb) ||
                              (next.verb == "button" && (next.default_window || next.message.window == d.id)) ||
                              (next.verb == "close" && next.message.window == d.id);
            // A cell line naming another dialog than this one (or one of its
            // pages) is an entry the modal dialog keeps from the user.
            if (next.verb == "cell" && next.named_dialog && next.named[0] != d.id) {
                const Field_Model* g = Loaded_Field(next.named[0], next.named[1]);
                const Dialog_Model* named = Loaded_Dialog(next.named[0]);
                // Fails only if the second reading of the cell line really names a grid in a
                // loaded dialog that is not a page of this one. Otherwise the line passes, and
                // deliver falls back to reading it as an entry into the current dialog.
                if (g && g->kind == Field_Kind::Grid && named && named->parent != d.id)
                    fail_wait(pending, what, mismatch() + " into dialog " + std::to_string(next.named[0]));
            }
            // So is a focus move in another dialog than this one.
            if (next.verb == "change" && !next.default_window && next.message.window != d.id) {
                const Dialog_Model* named = Loaded_Dialog(next.message.window);
                if (!named || named->parent != d.id)
                    fail_wait(pending, what, mismatch() + " in dialog " + std::to_string(next.message.window));
            }
            if (!fits) fail_wait(pending, what, mismatch());
            // Returns after the first line that queued a message. That need not be the button that
            // ends the dialog: a step or a choice queues a Field_Changed as well, and this method
            // does not decide whether the dialog is finished.
            if (deliver(take())) return;
        }
    }
    void dialog_closed(const Dialog_Model& d, int button) override {
        record("{\"call\":\"Dialog_Closed\",\"dialog\":" + std::to_string(d.id) + ",\"button\":" +
               std::to_string(button) + "}");
    }
    void dialog_unloaded(const Dialog_Model& d) override {
        record("{\"call\":\"WDialogUnload\",\"dialog\":" + std::to_string(d.id) + "}");
    }
    void dialog_hidden(const Dialog_Model& d) override {
        record("{\"call\":\"WDialogHide\",\"dialog\":" + std::to_string(d.id) + "}");
    }
    void help_file(std::string_view path) override {
        record("{\"call\":\"WHelpFile\",\"file\":" + Json_String(path) + "}");
    }
    void message_taken(const Message& m) override {
        std::string line = "{\"call\":\"Get_Message\",\"kind\":\"" + std::string(kind_name(m.kind)) +
                           "\",\"window\":" + std::to_string(m.window) + ",\"value1\":" + std::to_string(m.value1) +
                           ",\"value2\":" + std::to_string(m.value2);
        if (m.kind == Message_Kind::Mouse_Down || m.kind == Message_Kind::Mouse_Up ||
            m.kind == Message_Kind::Mouse_Move)
            line += ",\"x\":" + num(m.x) + ",\"y\":" + num(m.y);
        // A drawing area's pointer message or resize: the area and the pixel.
        if (m.field != 0) {
            // The field number comes from the script's gl lines or from the view's own resize. A
            // resize has no pointer position, so the pixel is left out for it.
            line += ",\"field\":" + std::to_string(m.field);
            if (m.kind != Message_Kind::Resize)
                line += ",\"pixel\":[" + std::to_string(m.pixel_x) + "," + std::to_string(m.pixel_y) + "]";
        }
        // A grid's move: the cell left and the cell entered (column, row).
        if (m.cell_left_column || m.cell_left_row || m.cell_entered_column || m.cell_entered_row)
            line += ",\"cell_left\":[" + std::to_string(m.cell_left_column) + "," + std::to_string(m.cell_left_row) +
                    "],\"cell_entered\":[" + std::to_string(m.cell_entered_column) + "," +
                    std::to_string(m.cell_entered_row) + "]";
        record(line + "}");
    }
    // No real time passes and script lines are taken only when a loop asks:
    // nothing arrives during a wait, and nothing is recorded for it.
    void pump_paint_only() override {}

    // Graphics: a pane takes the window's width and half its height; each
    // primitive is one line with its point count and its first and last
    // points in user units (the display list holds them all).
    void pane_opened(Gr_Surface& pane) override {
        auto it = sizes_.find(pane.window);
        // The number of a window that was not recorded by window_opened gives the default size.
        // The sizes are those at opening; a resize line in the script does not change them.
        const auto [w, h] = it == sizes_.end() ? std::pair{1280, 1024} : it->second;
        // The size is written into the surface itself, so the layer works with the numbers that
        // this backend chose. A window of 1280 by 1024 gives a pane of 1280 by 512, and the lower
        // limit of 1 keeps the height above zero for a window one pixel high.
        pane.width = w;
        pane.height = std::max(1, h / 2);
        record("{\"call\":\"WindowSplit\",\"window\":" + std::to_string(pane.window) + ",\"pane\":" +
               std::to_string(pane.id) + ",\"width\":" + std::to_string(pane.width) + ",\"height\":" +
               std::to_string(pane.height) + "}");
    }
    // A canvas takes the window's size as opened.
    void canvas_opened(Gr_Surface& pane) override {
        auto it = sizes_.find(pane.window);
        const auto [w, h] = it == sizes_.end() ? std::pair{1280, 1024} : it->second;
        pane.width = w;
        pane.height = h;
        record("{\"call\":\"Window_Canvas\",\"window\":" + std::to_string(pane.window) + ",\"pane\":" +
               std::to_string(pane.id) + ",\"width\":" + std::to_string(pane.width) + ",\"height\":" +
               std::to_string(pane.height) + "}");
    }
    // A window split for a dialog: the panel takes Panel_Width pixels of the
    // window's width as opened, the drawing pane the rest and the height.
    static constexpr int Panel_Width = 320;
    void dialog_split_opened(Gr_Surface& pane, const Dialog_Model& d) override {
        auto it = sizes_.find(pane.window);
        const auto [w, h] = it == sizes_.end() ? std::pair{1280, 1024} : it->second;
        // A window 1280 wide leaves 960 for the drawing. One that is 320 wide or less leaves 1 and
        // not zero or a negative width.
        pane.width = std::max(1, w - Panel_Width);
        pane.height = h;
        record("{\"call\":\"Window_Split_Dialog\",\"window\":" + std::to_string(pane.window) + ",\"dialog\":" +
               std::to_string(d.id) + ",\"panel\":" + std::to_string(d.panel) + ",\"pane\":" +
               std::to_string(pane.id) + ",\"width\":" + std::to_string(pane.width) + ",\"height\":" +
               std::to_string(pane.height) + "}");
    }
    void dialog_client_set(int window, int dialog, const Dialog_Model* d) override {
        record("{\"call\":\"Window_Dialog_Client\",\"window\":" + std::to_string(window) + ",\"dialog\":" +
               std::to_string(dialog) + (d ? "}" : ",\"ignored\":true}"));
    }
    void bitmap_created(const Gr_Surface& b) override {
        record("{\"call\":\"WBitmapCreate\",\"bitmap\":" + std::to_string(b.id) + ",\"width\":" +
               std::to_string(b.width) + ",\"height\":" + std::to_string(b.height) + "}");
    }
    void bitmap_destroyed(const Gr_Surface& b) override {
        record("{\"call\":\"WBitmapDestroy\",\"bitmap\":" + std::to_string(b.id) + "}");
    }
    void primitive_drawn(const Gr_Surface& s, const Gr_Primitive& p) override {
        // Kept nowhere (no record, no log): the line is not formatted at all,
        // which is most of the time of a large picture.
        if (!keep_ && !log_) return;
        std::string line = "{\"call\":\"Gr\",\"" + std::string(s.kind == Gr_Select_Pane       ? "pane"
                                                         : s.kind == Gr_Select_Hardcopy ? "hardcopy"
                                                                                        : "bitmap") +
                           "\":" + std::to_string(s.id) + ",\"kind\":\"" + Gr_Kind_Name(p.kind) + "\"";
        if (!p.tag.empty()) line += ",\"tag\":" + Json_String(p.tag);
        // A bitmap primitive is described by its number alone, so it ends here, before the colour,
        // line and point members.
        if (p.kind == Gr_Kind::Bitmap) {
            record(line + ",\"bitmap\":" + std::to_string(p.bitmap) + "}");
            return;
        }
        line += ",\"colour\":[" + std::to_string(p.colour.red) + "," + std::to_string(p.colour.green) + "," +
                std::to_string(p.colour.blue) + "]";
        // From here on a member is written only when it differs from the ordinary case, which
        // keeps the many lines of a drawing short. A missing line_width therefore means 1.
        if (p.mode == Gr_Mode::Xor) line += ",\"mode\":\"xor\"";
        if (p.fill == Gr_Solid) line += ",\"fill\":\"solid\"";
        if (p.line_width != 1) line += ",\"line_width\":" + std::to_string(p.line_width);
        if (p.line_type != Gr_Solid_Line && p.kind != Gr_Kind::Text && p.kind != Gr_Kind::Markers)
            line += ",\"line_type\":" + std::to_string(p.line_type);
        if (p.kind == Gr_Kind::Markers) line += ",\"symbol\":" + std::to_string(p.symbol);
        if (p.kind == Gr_Kind::Segments && p.marker_size > 0) line += ",\"cap\":" + std::to_string(p.marker_size);
        if (p.kind == Gr_Kind::Image && p.cells && !p.cells->empty()) {
            // The size, the four corner cells and the sum of all cells: a
            // check of the whole picture without writing every cell.
            const auto& c = *p.cells;
            const std::size_t w = static_cast<std::size_t>(p.image_width), h = static_cast<std::size_t>(p.image_height);
            unsigned long long sum = 0;
            for (std::uint32_t v : c) sum += v;
            // The cells lie row by row, so with w = 4 and h = 3 the corners are at 0, 3, 8 and 11.
            // This needs width times height cells in the vector; the test above rules out only an
            // empty one. The sum is kept in 64 bits or more because many 32-bit cells would exceed
            // 32 bits.
            line += ",\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) + ",\"corners\":[" +
                    std::to_string(c[0]) + "," + std::to_string(c[w - 1]) + "," + std::to_string(c[(h - 1) * w]) +
                    "," + std::to_string(c[h * w - 1]) + "],\"sum\":" + std::to_string(sum);
        }
        if (p.kind == Gr_Kind::Text) {
            line += ",\"text\":" + Json_String(p.text);
            if (p.font != 0 || p.font_style != 0)
                line += ",\"font\":" + std::to_string(p.font) + ",\"style\":" + std::to_string(p.font_style);
            if (p.angle != 0) line += ",\"angle\":" + num(p.angle);
            if (p.stacked) line += ",\"stacked\":true";
            if (p.justify != 'L') line += std::string(",\"justify\":\"") + p.justify + "\"";
        }
        line += ",\"points\":" + std::to_string(p.ux.size());
        // ux and uy run in parallel, one entry per point. A single point is written as first only,
        // and a primitive without points has neither member.
        if (!p.ux.empty()) {
            line += ",\"first\":[" + num(p.ux.front()) + "," + num(p.uy.front()) + "]";
            if (p.ux.size() > 1) line += ",\"last\":[" + num(p.ux.back()) + "," + num(p.uy.back()) + "]";
        }
        record(line + "}");
    }

    // 3-D views: opened, closed, drawn (the scene's counts and the view's
    // parameters, never each vertex), saves refused (no pixels).
    void gl_opened(int gl, int window, int& width, int& height) override {
        // The size goes back to the layer through the references, and the line below repeats it as
        // fixed text. The two must be changed together.
        width = 640;
        height = 480;
        record("{\"call\":\"Gl_Open\",\"gl\":" + std::to_string(gl) + ",\"window\":" + std::to_string(window) +
               ",\"width\":640,\"height\":480}");
    }
    void gl_closed(int gl) override { record("{\"call\":\"Gl_Close\",\"gl\":" + std::to_string(gl) + "}"); }
    void gl_drawn(int gl, const Gl_Scene& s) override {
        auto point = [&](const Gl_Point& p) { return "[" + num(p.x) + "," + num(p.y) + "," + num(p.z) + "]"; };
        auto colour = [](Colour c) {
            return "[" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "]";
        };
        std::size_t triangles = 0, quads = 0;
        // A facet with three vertices counts as a triangle and one with any other number as a
        // quad, so the two counts add up to the number of facets.
        for (const auto& f : s.facets) (f.vertices.size() == 3 ? triangles : quads) += 1;
        std::string materials;
        for (const auto& [n, m] : s.materials)
            materials += (materials.empty() ? "" : ",") + std::string("{\"n\":") + std::to_string(n) +
                         ",\"diffuse\":" + colour(m.diffuse) + "}";
        record("{\"call\":\"Gl_Draw\",\"gl\":" + std::to_string(gl) + ",\"vertices\":" +
               std::to_string(s.vertices.size()) + ",\"facets\":" + std::to_string(s.facets.size()) +
               ",\"triangles\":" + std::to_string(triangles) + ",\"quads\":" + std::to_string(quads) +
               ",\"solids\":" + std::to_string(s.solids) + ",\"texts\":" + std::to_string(s.texts.size()) +
               ",\"max_vertices\":" + std::to_string(s.max_vertices) + ",\"max_facets\":" +
               std::to_string(s.max_facets) + ",\"materials\":[" + materials + "],\"light\":" +
               point(s.light.position) + ",\"observer\":" + point(s.observer.position) + ",\"look_at\":" +
               point(s.observer.look_at) + ",\"fov\":" + num(s.observer.field_of_view) + ",\"rotation\":" +
               point(s.rotation) + ",\"scale\":" + point(s.scale) + ",\"render\":" +
               std::to_string(static_cast<int>(s.render)) + ",\"background\":" + colour(s.background) +
               ",\"edges\":" + colour(s.edges) + "}");
    }
    // Drawing areas of dialogs and frames of object lists: the area's size
    // as loaded; a frame's settings and counts (the model holds its
    // commands: Gl_Last_Frame), with the lists it calls directly.
    void gl_field_opened(int gl, int dialog, int field, int& width, int& height) override {
        record("{\"call\":\"Gl_Open_Field\",\"gl\":" + std::to_string(gl) + ",\"dialog\":" +
               std::to_string(dialog) + ",\"field\":" + std::to_string(field) + ",\"width\":" +
               std::to_string(width) + ",\"height\":" + std::to_string(height) + "}");
    }
    void gl_frame_ended(int gl, const Gl_Frame& f) override {
        std::string calls;
        // Collects the calls found directly in the frame. A list that calls further lists is not
        // followed; those appear in the line of gl_list_compiled for that list.
        for (const auto& c : f.commands)
            if (const auto* l = std::get_if<gl_cmd::Call_List>(&c))
                calls += (calls.empty() ? "" : ",") + std::to_string(l->name);
        auto rgba = [](const Gl_Rgba& c) {
            return "[" + num(c.r) + "," + num(c.g) + "," + num(c.b) + "," + num(c.a) + "]";
        };
        record("{\"call\":\"Gl_End_Frame\",\"gl\":" + std::to_string(gl) + ",\"frame\":" +
               std::to_string(Gl_Frame_Count(gl)) + ",\"viewport\":[" + std::to_string(f.viewport_x) + "," +
               std::to_string(f.viewport_y) + "," + std::to_string(f.viewport_width) + "," +
               std::to_string(f.viewport_height) + "],\"ortho\":[" + num(f.left) + "," + num(f.right) + "," +
               num(f.bottom) + "," + num(f.top) + "," + num(f.near_plane) + "," + num(f.far_plane) +
               "],\"background\":" + rgba(f.background) + ",\"commands\":" + std::to_string(f.commands.size()) +
               ",\"calls\":[" + calls + "]}");
    }
    // A list compiled: its generation and what it draws directly (nested
    // lists by their names).
    void gl_list_compiled(int name) override {
        const auto& cmds = Gl_List_Commands(name);
        std::size_t spheres = 0, cylinders = 0, disks = 0, segments = 0, triangles = 0, texts = 0;
        std::string calls;
        for (const auto& c : cmds) {
            if (std::holds_alternative<gl_cmd::Sphere>(c)) ++spheres;
            else if (std::holds_alternative<gl_cmd::Cylinder>(c)) ++cylinders;
            else if (std::holds_alternative<gl_cmd::Disk>(c)) ++disks;
            else if (const auto* l = std::get_if<gl_cmd::Lines>(&c)) segments += l->ends.size() / 2;
            else if (const auto* t = std::get_if<gl_cmd::Triangles>(&c)) triangles += t->corners.size() / 3;
            else if (std::holds_alternative<gl_cmd::Text>(c)) ++texts;
            else if (const auto* k = std::get_if<gl_cmd::Call_List>(&c))
                calls += (calls.empty() ? "" : ",") + std::to_string(k->name);
        }
        record("{\"call\":\"Gl_End_List\",\"list\":" + std::to_string(name) + ",\"generation\":" +
               std::to_string(Gl_List_Generation(name)) + ",\"commands\":" + std::to_string(cmds.size()) +
               ",\"spheres\":" + std::to_string(spheres) + ",\"cylinders\":" + std::to_string(cylinders) +
               ",\"disks\":" + std::to_string(disks) + ",\"segments\":" + std::to_string(segments) +
               ",\"triangles\":" + std::to_string(triangles) + ",\"texts\":" + std::to_string(texts) +
               ",\"calls\":[" + calls + "]}");
    }
    void gl_list_deleted(int name) override {
        record("{\"call\":\"Gl_Delete_List\",\"list\":" + std::to_string(name) + "}");
    }
    bool gl_frame_saved(int gl, std::string_view path, std::string& why) override {
        // The reason goes back to the caller through why. The record notes the attempt with
        // written false, and no file is created at the path.
        why = "this backend draws no pixels";
        record("{\"call\":\"Gl_Save_Frame\",\"gl\":" + std::to_string(gl) + ",\"path\":" + Json_String(path) +
               ",\"written\":false}");
        return false;
    }
    bool gl_saved(int gl, std::string_view path, std::string& why) override {
        why = "this backend draws no pixels";
        record("{\"call\":\"Gl_Save\",\"gl\":" + std::to_string(gl) + ",\"path\":" + Json_String(path) +
               ",\"written\":false}");
        return false;
    }

    // Hard copies: the layer writes PostScript and DXF; the formats that
    // need pixels (or a printer) are refused here, and every page closed is
    // recorded with its outcome.
    void hardcopy_closed(const Gr_Surface& page, Hardcopy_Format format, std::string_view path, bool written,
                         std::string_view why) override {
        // Indexed by the value of Hardcopy_Format, so the order has to match that enumeration. The
        // outcome arrives in written and why; this method only puts it on record.
        static const char* const formats[] = {"ps", "svg", "png", "bmp", "dxf", "printer", "cgm", "pcx"};
        std::string line = "{\"call\":\"Hardcopy\",\"page\":" + std::to_string(page.id) + ",\"format\":\"" +
                           formats[static_cast<int>(format)] + "\",\"path\":" + Json_String(path) +
                           ",\"written\":" + (written ? "true" : "false");
        if (!written) line += ",\"why\":" + Json_String(why);
        record(line + "}");
    }

private:
    // Acts on a user-action line: an entry changes the current dialog's
    // model (false: nothing queued); a message is checked against what the
    // user can press and queued (true).
    bool deliver(Script_Event e) {
        const std::string where = "headless script line " + std::to_string(e.line) + ": ";
        if (is_entry_verb(e.verb)) {
            // The target is the dialog that is current at this moment, unless the line names one
            // itself. The value 0 means that there is none and is reported as an error below.
            int dialog = Current_Dialog();
            // cell DIALOG GRID ROW COL TEXT: a grid of a loaded dialog named
            // by its id (programs' dialog ids and field ids do not meet).
            if (e.verb == "cell" && e.named_dialog) {
                const Field_Model* g = Loaded_Field(e.named[0], e.named[1]);
                // Only a loaded grid makes the second reading valid. For cell 3 2 1 42 the entry
                // then goes to row 1, column 42 of grid 2 in dialog 3 with an empty text; in any
                // other case the first reading stands as parsed.
                if (g && g->kind == Field_Kind::Grid) {
                    dialog = e.named[0];
                    e.message.value1 = e.named[1];
                    e.row = e.named[2];
                    e.column = e.named[3];
                    e.path = e.named_text;
                }
            }
            if (e.verb == "change" && !e.default_window) dialog = e.message.window;
            const int field = e.message.value1;
            // Each User_ function below returns an empty text when the action was possible and
            // otherwise the reason why not. The reason ends up in the one Gui_Fail after the
            // branches, so a refused entry stops the run and leaves no record line of its own.
            std::string why;
            std::string line = "{\"call\":\"" + e.verb + "\",\"dialog\":" + std::to_string(dialog) +
                               (e.verb == "change" ? ",\"left\":" : ",\"field\":") + std::to_string(field);
            if (dialog == 0) {
                why = "no dialog is loaded";
            } else if (e.verb == "change") {
                // A dialog that does not report focus moves queues nothing.
                int window = dialog;
                bool report = false;
                why = User_Moves_Focus(dialog, field, e.message.value2, window, report);
                line += ",\"entered\":" + std::to_string(e.message.value2);
                if (why.empty() && !report) line += ",\"queued\":false";
                if (why.empty() && report) {
                    // The entry is recorded before its message is posted, so in the record the
                    // user's action stands ahead of whatever the program does about it. The other
                    // branches that queue a message keep the same order.
                    record(line + "}");
                    Post_Message({Message_Kind::Field_Changed, window, field, e.message.value2, 0.0, 0.0});
                    return true;
                }
            } else if (e.verb == "set") {
                // Into a text box, \n in the line is a line break (CR LF) and \\ a backslash.
                const Field_Model* target = Loaded_Field(dialog, field);
                // Only a text box can hold several lines, so the backslash pairs are translated
                // for it alone. In other fields they stay as typed, which matters for paths with
                // backslashes. The translated text is also what the record shows.
                if (target && target->kind == Field_Kind::Text_Box) e.path = box_text(e.path);
                why = User_Types(dialog, field, e.path);
                line += ",\"text\":" + Json_String(e.path);
            } else if (e.verb == "check") {
                why = User_Checks(dialog, field, e.on);
                line += std::string(",\"checked\":") + (e.on ? "true" : "false");
            } else if (e.verb == "cell") {
                why = User_Edits_Cell(dialog, field, e.column, e.row, e.path);
                line += ",\"row\":" + std::to_string(e.row) + ",\"column\":" + std::to_string(e.column) +
                        ",\"text\":" + Json_String(e.path);
                const Field_Model* g = Loaded_Field(dialog, field);
                // Looks at the cell again after the edit. The entry is accepted even if its text
                // is no number in a numeric cell, and the record then says so.
                const Cell_Model* c = why.empty() && g ? g->cell(e.column, e.row) : nullptr;
                if (c && !c->readable) line += ",\"readable\":false";
            } else if (e.verb == "tree") {
                why = User_Selects_Item(dialog, field, e.message.value2);
                line += ",\"id\":" + std::to_string(e.message.value2);
            } else if (e.verb == "step") {
                bool changed = false;
                // The key word is split into a direction and a size: up gives 1 without page,
                // pagedown gives -1 with page. parse_event has admitted just the four words, so
                // whatever is not an upward key is a downward one.
                const bool page = e.path == "pageup" || e.path == "pagedown";
                const int count = e.path == "up" || e.path == "pageup" ? 1 : -1;
                why = User_Steps(dialog, field, count, page, changed);
                line += ",\"key\":" + Json_String(e.path);
                const Field_Model* f = why.empty() ? Loaded_Field(dialog, field) : nullptr;
                if (f) line += ",\"text\":" + Json_String(f->text);
                // A step that leaves the value where it was, for instance at the end of the range,
                // sends no message. The line notes this, and the wait goes on with the next script
                // line.
                if (f && !changed) line += ",\"queued\":false";
                if (f && changed) {
                    record(line + "}");
                    // As the spin box reports a step that moved it; a page's
                    // fields report through the dialog that holds the page.
                    const Dialog_Model* owner = Loaded_Dialog(dialog);
                    // If dialog 30 is a page held by dialog 10, a step in one of its fields is
                    // reported for window 10. A dialog without a parent reports under its own
                    // number.
                    const int window = owner && owner->parent != 0 ? owner->parent : dialog;
                    Post_Message({Message_Kind::Field_Changed, window, field, field, 0.0, 0.0});
                    return true;
                }
            } else if (e.verb == "track") {
                bool changed = false;
                why = User_Moves_Track_Bar(dialog, field, e.message.value2, changed);
                line += ",\"position\":" + std::to_string(e.message.value2);
                if (why.empty() && !changed) line += ",\"queued\":false";
                if (why.empty() && changed) {
                    record(line + "}");
                    // The model holds the position before its message is queued.
                    Post_Message({Message_Kind::Field_Changed, dialog, field, field, 0.0, 0.0});
                    return true;
                }
            } else if (e.verb == "enter") {
                Grid_Cell_Move move;
                why = User_Enters_Cell(dialog, field, e.column, e.row, move);
                line += ",\"row\":" + std::to_string(e.row) + ",\"column\":" + std::to_string(e.column);
                const Field_Model* g = why.empty() ? Loaded_Field(dialog, field) : nullptr;
                // The move itself has been made in the model by then; report_changes only decides
                // whether the program hears of it.
                if (g && !g->report_changes) line += ",\"queued\":false";
                if (g && g->report_changes) {
                    record(line + "}");
                    // The messages of a page's fields carry the dialog that holds it.
                    const Dialog_Model* owner = Loaded_Dialog(dialog);
                    const int window = owner && owner->parent != 0 ? owner->parent : dialog;
                    Message m{Message_Kind::Field_Changed, window, field, field, 0.0, 0.0};
                    // The cells are added after construction, and message_taken writes them when
                    // at least one of the four numbers is not zero.
                    m.cell_left_column = move.column_left;
                    m.cell_left_row = move.row_left;
                    m.cell_entered_column = move.column_entered;
                    m.cell_entered_row = move.row_entered;
                    Post_Message(m);
                    return true;
                }
            } else if (e.verb == "treecheck") {
                why = User_Checks_Tree_Item(dialog, field, e.message.value2, e.on);
                line += ",\"id\":" + std::to_string(e.message.value2) + ",\"checked\":" + (e.on ? "true" : "false");
            } else if (e.verb == "expand") {
                why = User_Expands_Tree_Item(dialog, field, e.message.value2, e.on);
                line += ",\"id\":" + std::to_string(e.message.value2) + ",\"expanded\":" + (e.on ? "true" : "false");
            } else if (e.verb == "tab") {
                why = User_Shows_Tab(dialog, field, e.message.value2);
                line += ",\"page\":" + std::to_string(e.message.value2);
            } else if (e.verb == "choose") {
                bool changed = false;
                why = User_Chooses(dialog, field, e.message.value2, changed);
                line += ",\"option\":" + std::to_string(e.message.value2);
                if (why.empty() && !changed) line += ",\"queued\":false";
                if (why.empty() && changed) {
                    record(line + "}");
                    // The model holds the choice before its message is queued.
                    Post_Message({Message_Kind::Field_Changed, dialog, field, field, 0.0, 0.0});
                    return true;
                }
            } else {
                // Of the entry verbs only radio is left here. An entry verb added to is_entry_verb
                // without a branch of its own would end up here and be treated as a press on a
                // radio button.
                why = User_Presses_Radio(dialog, field);
            }
            if (!why.empty()) Gui_Fail(where + "\"" + e.verb + "\": " + why);
            record(line + "}");
            return false;
        }
        if (e.verb == "timer") return deliver_timer(where);
        // rfind with position 0 tests whether the verb begins with gl. New verbs with that
        // beginning would go to deliver_area as well.
        if (e.verb.rfind("gl", 0) == 0) return deliver_area(e, where);
        Message m = e.message;
        // A pointer action of a kind the program has switched off reaches
        // no loop: the line is taken and noted, and the wait goes on.
        if ((m.kind == Message_Kind::Mouse_Down || m.kind == Message_Kind::Mouse_Up ||
             m.kind == Message_Kind::Mouse_Move) &&
            !Message_Enabled(m.kind)) {
            // Records the action under its script verb and not as a Get_Message, because no
            // message is made of it. The button and the keys are added only where they say
            // something.
            std::string line = "{\"call\":\"" + e.verb + "\",\"window\":" + std::to_string(m.window);
            if (m.kind != Message_Kind::Mouse_Move) line += ",\"button\":" + std::to_string(m.value1);
            if (m.value2 != 0) line += ",\"keys\":" + std::to_string(m.value2);
            record(line + ",\"x\":" + num(m.x) + ",\"y\":" + num(m.y) + ",\"queued\":false}");
            return false;
        }
        std::string why;
        if (e.verb == "key") {
            m.value1 = Accelerator_Command(e.path);
            // A command number of 0 means that no item has this shortcut. It is checked apart from
            // the refusal below, which is about a command that exists but cannot be chosen now.
            if (m.value1 == 0)
                Gui_Fail(where + "\"key\": no command of the root menu has the accelerator " + Json_String(e.path));
            why = Refused_Menu_Command(m.value1, false);
            if (!why.empty()) Gui_Fail(where + "\"key\" " + e.path + ": " + why);
            record("{\"call\":\"key\",\"key\":" + Json_String(e.path) + ",\"item\":" + std::to_string(m.value1) +
                   "}");
            // For a key the message carries the number of the command, so the program receives the
            // same kind of Menu message as from the menu line itself.
            Post_Message(m);
            return true;
        }
        // The bar or menu that is asked depends on the window: a child's own tool bar, a child's
        // own menu if it has one, otherwise the root menu. A command that the user could not
        // choose there ends the run. Verbs without a branch, such as field, close or press, leave
        // why empty and are posted unchecked.
        if (e.verb == "tool" && m.window != Root_Window) {
            why = Refused_Child_Tool_Command(m.window, m.value1);
        } else if (e.verb == "menu" && m.window != Root_Window && Child_Menu(m.window) != 0) {
            why = Refused_Child_Menu_Command(m.window, m.value1);
        } else if (e.verb == "menu" || e.verb == "tool") {
            why = Refused_Menu_Command(m.value1, e.verb == "tool");
        } else if (e.verb == "button") {
            // Now the lines before have had their effect, so the current dialog is the one a user
            // would see at this point of the script.
            if (e.default_window) m.window = Current_Dialog();
            why = Refused_Push_Button(m.window, m.value1);
        }
        if (!why.empty()) Gui_Fail(where + "\"" + e.verb + "\": " + why);
        Post_Message(m);
        return true;
    }
    // A pointer action or a resize on a dialog's drawing area.
    bool deliver_area(const Script_Event& e, const std::string& where) {
        Message m = e.message;
        const Field_Model* f = Loaded_Field(m.window, m.field);
        if (!f || f->kind != Field_Kind::Gl_Area)
            Gui_Fail(where + "\"" + e.verb + "\": field " + std::to_string(m.field) + " of dialog " +
                     std::to_string(m.window) + " is no drawing area of a loaded dialog");
        // A drawing area may exist without an open view, and the result is then 0. The size comes
        // from the view when there is one and otherwise from the area as loaded.
        const int view = Gl_View_Of_Field(m.window, m.field);
        const int width = view ? Gl_Width(view) : f->area_width, height = view ? Gl_Height(view) : f->area_height;
        std::string line = "{\"call\":\"" + e.verb + "\",\"dialog\":" + std::to_string(m.window) +
                           ",\"field\":" + std::to_string(m.field);
        if (m.kind == Message_Kind::Resize) {
            line += ",\"width\":" + std::to_string(m.value1) + ",\"height\":" + std::to_string(m.value2);
            // A resize to the size the area already has is no change and queues nothing, just as
            // with the choices and track bars in deliver.
            if (width == m.value1 && height == m.value2) {
                record(line + ",\"queued\":false}");
                return false;
            }
            record(line + "}");
            if (view) Gl_Area_Resized(view, m.value1, m.value2);  // queues the Resize
            else Post_Message(m);
            return true;
        }
        // Turns the pixel into fractions of the area. Pixels count downwards from the top and y
        // counts upwards, hence the subtraction: pixel 160, 120 in an area of 640 by 480 gives x =
        // 0.25 and y = 0.75. A size of zero gives 0 instead of a division.
        m.x = width > 0 ? static_cast<double>(m.pixel_x) / width : 0.0;
        m.y = height > 0 ? 1.0 - static_cast<double>(m.pixel_y) / height : 0.0;
        if (!Message_Enabled(m.kind)) {
            if (m.kind != Message_Kind::Mouse_Move) line += ",\"button\":" + std::to_string(m.value1);
            if (m.value2 != 0) line += ",\"keys\":" + std::to_string(m.value2);
            record(line + ",\"pixel\":[" + std::to_string(m.pixel_x) + "," + std::to_string(m.pixel_y) +
                   "],\"queued\":false}");
            return false;
        }
        Post_Message(m);
        return true;
    }
    // ---- timers: virtual time ----
    // The clock starts at 0 and moves only on a `timer` line, to the end of
    // the period of the running timer that ends first (the lowest number on
    // a tie), whose next period then begins.
    void timer_set(int timer, int interval_ms, bool start, bool applied) override {
        std::string line = std::string("{\"call\":\"") + (start ? "Start_Timer" : "Stop_Timer") +
                           "\",\"timer\":" + std::to_string(timer);
        if (start) line += ",\"interval\":" + std::to_string(interval_ms);
        // Starting a timer that already runs replaces its entry, so its period begins again from
        // the present virtual time. At time 500 an interval of 200 is due at 700. Calls marked as
        // not applied leave the clock's table alone.
        if (applied && start) timer_next_[timer] = {clock_ms_ + interval_ms, interval_ms};
        if (applied && !start) timer_next_.erase(timer);
        record(line + (applied ? "}" : ",\"ignored\":true}"));
    }
    bool deliver_timer(const std::string& where) {
        if (timer_next_.empty()) Gui_Fail(where + "\"timer\": no timer is running");
        // With timer 1 every 300 ms and timer 2 every 200 ms, both started at 0, the lines give
        // timer 2 at 200, timer 1 at 300 and timer 2 at 400. At 600 both are due and timer 1 comes
        // first: the map is ordered by number and the comparison is strict, so a tie keeps the
        // lower one. The next line gives timer 2, still at 600.
        auto first = timer_next_.begin();
        for (auto it = timer_next_.begin(); it != timer_next_.end(); ++it)
            if (it->second.first < first->second.first) first = it;
        const int timer = first->first;
        clock_ms_ = first->second.first;
        // The next period is counted from the planned end of this one and booked before
        // Timer_Expired runs. The iterator is not used after that call, so the table may change
        // during it.
        first->second.first += first->second.second;
        const bool queued = Timer_Expired(timer);
        record("{\"call\":\"timer\",\"timer\":" + std::to_string(timer) + ",\"time\":" + std::to_string(clock_ms_) +
               (queued ? "}" : ",\"queued\":false}"));
        // False sends the waiting loop on to the next script line, while the clock has moved all
        // the same.
        return queued;
    }

    // Removes the front line for good, so each line is used once. The queue must not be empty;
    // callers test this first, and references to the front end here.
    Script_Event take() {
        Script_Event e = std::move(events_.front());
        events_.pop_front();
        return e;
    }
    // Describes the line at the front without taking it. It needs a line in the queue, which is
    // why callers choose "it has ended" themselves when there is none.
    std::string mismatch() const {
        return "its next line " + std::to_string(events_.front().line) + " is \"" + events_.front().verb + "\"";
    }
    [[noreturn]] void fail_wait(const std::string& partial_line, const std::string& what, const std::string& why) {
        // Expects a JSON object that is still open and closes it with pending, so the record ends
        // with the call that got no answer. The line must be written before Gui_Fail, since
        // nothing after that call is reached.
        record(partial_line + ",\"pending\":true}");
        Gui_Fail("headless script cannot answer " + what + ": " + why);
    }
    void record(const std::string& line) {
        // The single way into the record. The kept lines and the log file are independent of each
        // other: either, both or neither may be in use. Lines are passed without their line break,
        // which is added for the file only.
        if (keep_) lines_.push_back(line);
        if (log_) {
            std::fputs(line.c_str(), log_);
            std::fputc('\n', log_);
            std::fflush(log_);  // the record survives a failing program
        }
    }

    std::map<int, std::pair<int, int>> sizes_;  // window sizes as opened
    long long clock_ms_ = 0;                                  // virtual time of the timers
    std::map<int, std::pair<long long, int>> timer_next_;     // running: end of the period, interval
    // Script lines still to come, in script order. They are all put in by the constructor and
    // leave only through take.
    std::deque<Script_Event> events_;
    // Owned by this object and closed in the destructor; null when no log was asked for.
    std::FILE* log_ = nullptr;
    bool keep_ = true;
    // Filled only while keep_ is true, and read from outside through Headless_Record.
    std::vector<std::string> lines_;
};

}  // namespace

// Builds the backend and makes it the one that Headless_Record reads. A second call moves that
// role to the newer backend, even while the older one is still in use.
std::unique_ptr<Backend> make_headless_backend(std::string_view script, std::string_view log_path,
                                               bool keep_record) {
    auto b = std::make_unique<Headless_Backend>(script, log_path, keep_record);
    Headless_Backend::record_owner() = b.get();
    return b;
}

// Returns a reference to the record of the latest backend, which goes on growing and ends with
// that backend. A caller that wants to compare or keep lines beyond its life has to copy them.
// Without a backend the result is an empty list and not an error.
const std::vector<std::string>& Headless_Record() {
    static const std::vector<std::string> none;
    const auto* owner = Headless_Backend::record_owner();
    return owner ? owner->lines() : none;
}

}  // namespace kestrel::gui
