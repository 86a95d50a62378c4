// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the fuzz targets: splitting an input into capped lines and
// words, a private directory for the files a reader takes, and the switches
// read from the environment. Depends on nothing (POSIX for the directory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>  // for getpid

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

// A directory of this process's own, /tmp/kestrel_fuzz_<target>_<pid>, made
// empty at the first call and removed at the normal end of the process. The
// readers of the programs take fixed file names (a settings file in a
// directory named by the environment, a file beside the input), so that each
// target writes its input there.
inline const std::string& private_directory(std::string_view target) {
    static const std::string dir = [target] {
        namespace fs = std::filesystem;
        const fs::path d = fs::temp_directory_path() /
                           ("kestrel_fuzz_" + std::string(target) + "_" + std::to_string(::getpid()));
        std::error_code ec;
        fs::remove_all(d, ec);
        fs::create_directories(d, ec);
        static const fs::path removed_at_exit = d;
        std::atexit([] {
            std::error_code e;
            fs::remove_all(removed_at_exit, e);
        });
        return d.string();
    }();
    return dir;
}

// Writes text as the whole file; false when it cannot be written.
inline bool write_file(const std::string& path, std::string_view text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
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
