// SPDX-License-Identifier: GPL-3.0-or-later
// The text of a code line as every reader of the module takes it: without
// its leading blanks, cut to 132 characters, without its "!" comment; its
// keyword's first characters in lower case; the range of lines a list holds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_words.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {

// False for a line to skip (blank, or a comment from its first character);
// otherwise line receives the code text, blank-padded to 132 characters.
inline bool Code_Line_Text(std::string_view stored, std::string& line) {
    const std::size_t first = stored.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    std::string_view t = stored.substr(first, Code_Line_Length);
    if (t.front() == '!') return false;
    t = t.substr(0, t.find('!'));
    line = core::fixed(t, Code_Line_Length);
    return true;
}

// The first n characters in lower case, blank-padded.
inline std::string Lower_Key(std::string_view line, std::size_t n = 4) {
    std::string key = core::fixed(line.substr(0, std::min(n, line.size())), n);
    for (char& c : key) c = core::lower_char(c);
    return key;
}

// The lines first..last (1-based, inclusive) within those the list holds.
inline std::pair<int, int> Code_Line_Range(const core::File_Line_List& lines, int first, int last) {
    const int held = std::min(lines.Line_Count, static_cast<int>(lines.Lines.size()));
    return {std::max(first, 1), std::min(last, held)};
}

}  // namespace kestrel::coolsearch
