// SPDX-License-Identifier: GPL-3.0-or-later
// The line conventions of the control-file reader, shared by its parts:
// lines read directly with their count, lines given back, signature lines
// through the line reader, and the reader's own errors (status 100).
#pragma once

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/symmetry/sym_op.hpp"

namespace kestrel::engine::pcr_lines {

using core::Fmt_Target;

inline std::string trimmed(std::string_view s) { return std::string(core::trim_right(s)); }

// The text without its leading blanks (its trailing blanks kept).
inline std::string left_adjusted(std::string_view s) {
    const std::string_view t = core::trim(s);
    return t.empty() ? std::string() : std::string(s.substr(static_cast<std::size_t>(t.data() - s.data())));
}

inline std::string lower(std::string_view s) { return core::Lower_Case(s); }

// The message line naming a line of the control file (the current one by
// default).
inline std::string at_line(int line) { return core::Please_Check_Line(line); }
inline std::string at_line() { return at_line(core::line_reader_state().Line_Counter); }

// The magnitude of a whole number read from the file, in 64 bits: a bound
// is checked on it before the 32-bit value is negated or taken whole
// (-2147483648 has no 32-bit magnitude).
inline long long magnitude(int v) { return v < 0 ? -static_cast<long long>(v) : v; }

inline std::string i3(int v) { return core::fmt_int(v, 3); }
inline std::string i4(int v) { return core::fmt_int(v, 4); }

// One list-directed read of the targets from a text; true when all are filled.
inline bool list_read(std::string_view text, std::initializer_list<Fmt_Target> targets) {
    return core::list_read(text, std::span<const Fmt_Target>(targets.begin(), targets.size())) == 0;
}

template <class T>
bool list_read_array(std::string_view text, T* values, int n) {
    std::vector<Fmt_Target> targets;
    targets.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) targets.push_back(&values[i]);
    return core::list_read(text, targets) == 0;
}

// The reading of one control file on unit 1: direct lines with their count,
// signature lines through the line reader, and the reader's own errors.
class Pcr_Lines {
public:
    explicit Pcr_Lines(int echo) : echo_(echo) {}

    // A line read whole (cut to 512 characters); false at the end of the file.
    bool direct(std::string& line) {
        if (core::unit_read_line(Pcr_Unit, line) != 0) {
            at_end_ = true;
            return false;
        }
        if (line.size() > Pcr_Line_Length) line.resize(Pcr_Line_Length);
        ++count_;
        return true;
    }
    // Positions the file back by one line, which is then uncounted.
    void give_back() {
        if (core::unit_backspace(Pcr_Unit) == 0 && !at_end_) --count_;
        at_end_ = false;
    }
    // Lines read directly since the last call; added to the line reader.
    void flush() {
        core::Advance_Line_Counter(count_);
        count_ = 0;
    }
    int pending() const { return count_; }
    // The last line a signature read took (the whole line, as read).
    const std::string& last() const { return last_; }
    // The status of the last signature line's read of its fields (0 when
    // they read; fmt_status_overflow for a value beyond its target's range).
    int last_read_status() const { return read_status_; }
    void echo(std::string_view line) const {
        if (echo_ > 0) core::unit_write_record(echo_, trimmed(line));
    }

    // A signature line: comment and blank lines skipped and counted, the
    // fields checked by the line reader, then read with the format it built.
    bool signature(std::string_view tmpl, std::initializer_list<Fmt_Target> targets) {
        return signature(tmpl, std::span<const Fmt_Target>(targets.begin(), targets.size()));
    }
    bool signature(std::string_view tmpl, std::span<const Fmt_Target> targets) {
        flush();
        std::string line(Pcr_Line_Length, ' ');
        return decode(Pcr_Unit, line, tmpl, targets);
    }
    // The last line decoded again against another signature (no line is
    // read; the line counter keeps the line's own number).
    bool again(std::string_view tmpl, std::initializer_list<Fmt_Target> targets) {
        core::line_reader_state().Status = 0;
        std::string line = last_;
        core::Advance_Line_Counter(-1);  // the decoder counts every call
        return decode(0, line, tmpl, std::span<const Fmt_Target>(targets.begin(), targets.size()));
    }

private:
    bool decode(int unit, std::string& line, std::string_view tmpl, std::span<const Fmt_Target> targets) {
        std::string format(Pcr_Line_Length, ' ');
        core::FindFMT(unit, line, tmpl, format, echo_ > 0 && unit > 0 ? std::optional<int>(echo_) : std::nullopt);
        core::Line_Reader_State& st = core::line_reader_state();
        last_ = line;
        if (st.Status == End_Of_File_Status && unit > 0) {
            // The file ended before this line: which line was read last and
            // what was to follow it.
            append_message(" => The control file ends after its line " +
                           std::to_string(std::max(0, st.Line_Counter - 1)) + ", where a line of " +
                           expected_fields(tmpl) + " was expected");
        }
        if (st.Status != 0) return false;
        core::Format f(trimmed(format));
        // Word fields keep their declared length while read; trimmed after.
        std::vector<std::string*> words;
        std::size_t k = 0;
        for (const Fmt_Target& t : targets) {
            if (auto* s = std::get_if<std::string*>(&t)) {
                const char c = k < tmpl.size() ? tmpl[k] : '1';
                const int w = c >= '1' && c <= '9' ? c - '0' : c >= 'a' && c <= 'e' ? 10 + (c - 'a') : 14;
                (*s)->assign(static_cast<std::size_t>(w), ' ');
                words.push_back(*s);
            }
            ++k;
        }
        const int rc = core::format_read(line, f, targets);
        read_status_ = rc;
        if (rc > 0) {
            fail({" => Error reading the fields of line " + std::to_string(st.Line_Counter) + " of the control file"});
            return false;
        }
        // No whole number of the control file means -2147483648, the one
        // 32-bit value without a negative: refused here, the counts, codes
        // and switches read later may be negated or taken as magnitudes.
        for (const Fmt_Target& t : targets)
            if (auto* i = std::get_if<int*>(&t); i && **i == std::numeric_limits<int>::min()) {
                fail({" => The value " + std::to_string(**i) + " on line " + std::to_string(st.Line_Counter) +
                          " of the control file is beyond the range of its field (-2147483647 to 2147483647)",
                      at_line(st.Line_Counter)});
                return false;
            }
        for (std::string* w : words) *w = trimmed(left_adjusted(*w));
        auto& lines = engine_session().Control_Field_Lines;
        for (const Fmt_Target& t : targets)
            if (auto* f = std::get_if<float*>(&t)) lines[*f] = st.Line_Counter;
        return true;
    }

    static constexpr int End_Of_File_Status = -1;  // the line reader's status at the end of the file

    static void append_message(const std::string& text) {
        core::Line_Reader_State& st = core::line_reader_state();
        if (st.Message_Count >= core::Line_Reader_State::max_messages) return;
        st.Message_Lines[static_cast<std::size_t>(st.Message_Count++)] =
            text.substr(0, core::Line_Reader_State::message_length);
    }

public:
    // The fields of a signature in words, each kind counted in the order of
    // its first field: "6 real numbers", "8 real numbers and 1 integer",
    // "1 text, 1 integer and 2 real numbers".
    static std::string expected_fields(std::string_view tmpl) {
        struct Kind { std::string one, many; int count = 0; };
        std::vector<Kind> kinds;
        auto add = [&](const std::string& one, const std::string& many) {
            for (Kind& k : kinds)
                if (k.one == one) return void(++k.count);
            kinds.push_back({one, many, 1});
        };
        for (char c : tmpl) {
            if (c == 'i') add("integer", "integers");
            else if (c == 'f') add("real number", "real numbers");
            else if (c != ' ') add("text", "texts");
        }
        std::string words;
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            if (k > 0) words += k + 1 == kinds.size() ? " and " : ", ";
            words += std::to_string(kinds[k].count) + " " + (kinds[k].count == 1 ? kinds[k].one : kinds[k].many);
        }
        return words.empty() ? std::string("fields") : words;
    }

    // The reader's own error: status 100 and its message lines.
    static void fail(std::initializer_list<std::string> lines) {
        core::Line_Reader_State& st = core::line_reader_state();
        st.Status = 100;
        st.Message_Count = 0;
        for (const std::string& l : lines) {
            if (st.Message_Count >= core::Line_Reader_State::max_messages) break;
            std::string m = l.substr(0, core::Line_Reader_State::message_length);
            st.Message_Lines[static_cast<std::size_t>(st.Message_Count++)] = m;
        }
        for (int i = st.Message_Count; i < core::Line_Reader_State::max_messages; ++i)
            st.Message_Lines[static_cast<std::size_t>(i)].clear();
    }

private:
    int echo_ = 0;
    int count_ = 0;
    int read_status_ = 0;
    bool at_end_ = false;
    std::string last_;
};



// An operator text in u, v, w followed by a comma and a real (MAGDOM and
// "MSYM u,v,w,0.0" lines): the rotation, and the value (0 when it does not read).
inline void read_moment_op_and_value(std::string_view text, core::Mat3<int>& r, float& value) {
    value = 0.0f;
    const std::size_t comma = text.rfind(',');
    if (comma != std::string_view::npos) {
        float v = 0.0f;
        if (list_read(text.substr(comma + 1), {&v})) value = v;
    }
    int tr = 0;
    symmetry::Read_Moment_Op_Text(left_adjusted(lower(std::string(text))), r, tr);
}

}  // namespace kestrel::engine::pcr_lines
