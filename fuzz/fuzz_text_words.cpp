// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the word readers and the keyword search. Input: lines (at
// most 32 of at most 132 characters); line 1 is the key, searched for in the
// others; the whole input (at most 1024 characters) is also split into words
// and separator positions, and its first two words are a search text and its
// replacement.
#include "harness.hpp"
#include "kestrel/core/text_words.hpp"

#include <array>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace core = kestrel::core;
    const std::string_view text = kestrel::fuzz::as_text(data, size, 1024);

    std::array<std::string, 8> words;
    for (std::string& w : words) w.assign(12, ' ');
    int count = 0;
    core::Split_Words_Quoted(text, words, count);

    std::array<int, 8> positions{};
    core::Separator_Positions_Quoted(text, ',', positions, count);
    core::Separator_Positions_Quoted(text, ' ', positions, count);

    const std::vector<std::string_view> first_words = kestrel::fuzz::split_words(text, 2);
    const std::string_view search = first_words.empty() ? std::string_view{} : first_words[0];
    const std::string_view replacement = first_words.size() < 2 ? std::string_view{} : first_words[1];
    core::Substring_Positions(text, search, positions, count);
    std::string replaced(text), warning(40, ' ');
    core::Replace_Substring(replaced, search, replacement, warning);
    core::Lower_Case_In_Place(replaced);

    const std::vector<std::string> lines = kestrel::fuzz::split_lines(text, 32, 132);
    if (lines.empty()) return 0;
    int columns = 0;
    core::NumCol_from_NumFmt(lines[0], columns);
    const std::string_view key = lines[0];
    const int last = static_cast<int>(lines.size());  // one past the list: cut by the routines
    std::string found(80, ' ');
    std::array<float, 8> values{}, sigmas{};
    std::array<int, 8> integer_parts{};
    int first = 1;
    core::Find_Key_Text(lines, first, last, key, found);
    first = 1;
    core::Find_Key_Text(lines, first, last, key, found, '#');
    first = 1;
    (void)core::Find_Key_Value_List(lines, first, last, key, found, core::VecView<float>(values),
                              core::VecView<int>(integer_parts), &count);
    first = 1;
    (void)core::Find_Key_Values(lines, first, last, key, values, integer_parts, count, std::nullopt, &found);
    first = 1;
    (void)core::Find_Key_Values_Std(lines, first, last, key, values, sigmas, count, '!');
    return 0;
}
