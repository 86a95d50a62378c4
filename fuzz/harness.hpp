// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the fuzz targets: splitting an input into capped lines and
// words, and the switches read from the environment. Depends on nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size, std::size_t cap) {
    return {reinterpret_cast<const char*>(data), size < cap ? size : cap};
}

// Cuts the first line (without its '\n') off text.
inline std::string_view take_line(std::string_view& text) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    return line;
}

// At most max_lines lines, each cut to max_length characters.
inline std::vector<std::string> split_lines(std::string_view text, std::size_t max_lines,
                                            std::size_t max_length) {
    std::vector<std::string> lines;
    while (!text.empty() && lines.size() < max_lines) {
        std::string_view line = take_line(text);
        lines.emplace_back(line.substr(0, max_length));
    }
    return lines;
}

// Blank-separated words, at most max_words.
inline std::vector<std::string_view> split_words(std::string_view text, std::size_t max_words) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size() && words.size() < max_words) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\n') ++j;
        if (j > i) words.push_back(text.substr(i, j - i));
        i = j;
    }
    return words;
}

// KESTREL_FUZZ_INVARIANTS: unset or empty, invariants are not checked;
// "report", a violation is printed to standard error; "abort", it aborts.
enum class Invariant_Mode { off, report, abort };

inline Invariant_Mode invariant_mode() {
    static const Invariant_Mode mode = [] {
        const char* v = std::getenv("KESTREL_FUZZ_INVARIANTS");
        if (v == nullptr || *v == '\0') return Invariant_Mode::off;
        return std::string_view(v) == "abort" ? Invariant_Mode::abort : Invariant_Mode::report;
    }();
    return mode;
}

void invariant_violated(std::string_view what, std::string_view detail);

}  // namespace kestrel::fuzz
