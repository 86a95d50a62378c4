// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the engine's message lines, shared by the console and the
// windowed forms of the services: a line of text with the form's prefix,
// and a line of text and value. Depends on lib/core's format layer.
#pragma once

#include <string>
#include <string_view>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"

namespace kestrel::engine {

inline std::string Trimmed_Text(std::string_view s) { return std::string(core::trim_right(s)); }

inline bool Begins_With_Equals(std::string_view t) {
    return (!t.empty() && t[0] == '=') || (t.size() > 1 && t[1] == '=');
}

// Write_Message's line: two blanks for a blank text, a text with "=" in its
// first or second column as it is, any other after the prefix.
inline std::string Message_Line(std::string_view text, std::string_view prefix) {
    const std::string t = Trimmed_Text(text);
    if (t.empty()) return "  ";
    if (Begins_With_Equals(t)) return t;
    return std::string(prefix) + t;
}

// Write_Message_Value's line: " =>" (three blanks before a text beginning
// with "="), the text, and by the mode the integer (I8), the real, or both
// joined by "and "; the real as G12.4 (window) or F16.4 (console).
inline std::string Value_Line(std::string_view text, int ival, float rval, int mode, bool general_real) {
    const std::string t = Trimmed_Text(text);
    std::string line = Begins_With_Equals(t) ? "   " : " =>";
    line += t;
    if (mode == 1 || mode == 3) line += core::fmt_int(ival, 8);
    if (mode == 3) line += "and ";
    if (mode == 2 || mode == 3) line += general_real ? core::fmt_general(rval, 12, 4) : core::fmt_fixed(rval, 16, 4);
    return line;
}

}  // namespace kestrel::engine
