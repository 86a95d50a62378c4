// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/fixed_text.hpp"

namespace kestrel::core {

// Handles text as blank-padded fields in which only the space character is padding, not tabs or
// nulls. The trimming functions return views into the caller's characters, which must outlive
// them, and the blank test and the comparison rest on the same trailing trim.
std::size_t len_trim(std::string_view s) noexcept {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return n;
}

std::string_view trim_right(std::string_view s) noexcept { return s.substr(0, len_trim(s)); }

std::string_view trim(std::string_view s) noexcept {
    s = trim_right(s);
    std::size_t k = 0;
    while (k < s.size() && s[k] == ' ') ++k;
    return s.substr(k);
}

bool is_blank(std::string_view s) noexcept { return len_trim(s) == 0; }

std::string blanks(std::size_t n) { return std::string(n, ' '); }

std::string fixed(std::string_view s, std::size_t n) {
    std::string r(n, ' ');
    r.replace(0, s.size() < n ? s.size() : n, s.substr(0, n));
    return r;
}

void assign_fixed(std::string& dst, std::string_view src) {
    const std::size_t n = dst.size();
    const std::size_t k = src.size() < n ? src.size() : n;
    // src may alias dst: copy through a temporary.
    std::string tmp(src.substr(0, k));
    // The length of dst stays n: blanks go in first, so a src shorter than dst leaves a padded
    // tail.
    dst.assign(n, ' ');
    dst.replace(0, k, tmp);
}

std::string adjustl(std::string_view s) {
    std::size_t k = 0;
    while (k < s.size() && s[k] == ' ') ++k;
    std::string r(s.substr(k));
    // The k leading blanks return at the end, which keeps the length.
    r.append(k, ' ');
    return r;
}

std::string without_blanks(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s)
        if (c != ' ') r.push_back(c);
    return r;
}

// Trailing blanks are ignored, leading ones still count.
bool equal_padded(std::string_view a, std::string_view b) noexcept {
    return trim_right(a) == trim_right(b);
}

}  // namespace kestrel::core
