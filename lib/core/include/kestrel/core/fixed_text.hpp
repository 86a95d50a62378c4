// SPDX-License-Identifier: GPL-3.0-or-later
// Blank-padded fixed-length texts: the text model of every record and file
// format of the suite. A text's declared length is its std::string size; its
// trimmed length is the position of its last non-blank. Depends on nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel::core {

// Number of characters up to and including the last blank-free one; 0 for a
// blank text. Only ' ' counts as a blank.
std::size_t len_trim(std::string_view s) noexcept;

// The text without its trailing blanks.
std::string_view trim_right(std::string_view s) noexcept;

// The text without leading and trailing blanks.
std::string_view trim(std::string_view s) noexcept;

// True when the text holds blanks only (or nothing).
bool is_blank(std::string_view s) noexcept;

// n blanks.
std::string blanks(std::size_t n);

// The text cut or blank-padded to n characters (Fortran assignment).
std::string fixed(std::string_view s, std::size_t n);

// Assigns src to dst keeping dst's declared length: cut or blank-padded.
void assign_fixed(std::string& dst, std::string_view src);

// The same length with the leading blanks moved to the end.
std::string adjustl(std::string_view s);

// The text with every blank removed (the rest in order, no padding).
std::string without_blanks(std::string_view s);

// Blank-padded comparison: texts differing only in trailing blanks are equal.
bool equal_padded(std::string_view a, std::string_view b) noexcept;

// The character tests of the text readers: ASCII only, whatever the locale.
constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr char upper_char(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lower_char(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace kestrel::core
