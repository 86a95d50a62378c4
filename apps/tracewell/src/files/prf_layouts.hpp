// SPDX-License-Identifier: GPL-3.0-or-later
// What the profile-file reader shares with the readers of its other layouts:
// the file's lines split once, the refusal with its file and line, and one
// reader per layout that line 2 selects (the refinement program's fixed
// columns, the list of integrated intensities, the pair-distribution profile
// with its pairs files, Kurvant's profile). Internal to files/; depends on
// files/store and lib/core.
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/store.hpp"
#include "kestrel/core/format.hpp"

namespace kestrel::tracewell::prf_detail {

// The file's lines, split once: the tables of counts are checked against
// how many there are before anything is sized by them.
struct Prf_Lines {
    std::string text;
    std::vector<std::string_view> lines;
    std::string name;       // without directory, for the messages
    std::string directory;  // where the file was read from

    bool has(int line) const noexcept {
        return line >= 1 && line <= static_cast<int>(lines.size());
    }
    // Line n (1-based), cut to the read length (256) and without a carriage
    // return that ends it (a file written on Windows).
    std::string_view at(int line, std::size_t length = 256) const noexcept {
        std::string_view s = lines[static_cast<std::size_t>(line - 1)];
        if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
        return s.substr(0, std::min(s.size(), length));
    }
    int count() const noexcept { return static_cast<int>(lines.size()); }
};

// Reads the whole file into out.text and splits it; false when it cannot be
// read.
bool Load_Lines(std::string_view file_name, Prf_Lines& out);

struct Failure {
    bool failed = false;
    std::string text;
    // On success, what the file names but could not be read (a pairs file),
    // for the user to see; empty when nothing is missing.
    std::string note;
};

// "\rin <file>, line <n>", or "\rin <file>" for line 0.
std::string Where(const std::string& name, int line);
Failure Refuse(const Prf_Lines& file, std::string_view text, int line);

// Reads a whole line with a parsed format; false on any failure or on a
// value that is not finite (the plot and the limits need finite numbers).
bool Read_Line(std::string_view line, const core::Format& f,
               std::span<const core::Fmt_Target> targets);

// One list-directed read from line on, going on to the next lines while
// values are missing, as a free-format read does; line then names the line
// after the last one read. False on a conversion error, a value that is not
// finite, or the end of the file (line then names the line that failed, one
// past the end when the file ended).
bool Read_List(const Prf_Lines& file, int& line, std::span<const core::Fmt_Target> targets);

// One record of one line read list-directed: every target from that line
// (a line short of its numbers is refused, never filled from the next line,
// which is the next record). line then names the line after it. False on a
// conversion error, a short line, a value that is not finite or the end of
// the file (line then names the line that failed).
bool Read_Record_Line(const Prf_Lines& file, int& line, std::span<const core::Fmt_Target> targets);

// The layouts after lines 1 and 2 (title, temperature, names and Kind "PRF"
// already set). Each fills pattern and prf as far as its read went.
Failure Read_Fixed_Column(const Prf_Lines& file, instrument::Diffraction_Pattern& pattern,
                          Prf_Data& prf);
Failure Read_Integrated_List(const Prf_Lines& file, instrument::Diffraction_Pattern& pattern,
                             Prf_Data& prf);
Failure Read_Pair_Distribution(const Prf_Lines& file, instrument::Diffraction_Pattern& pattern,
                               Prf_Data& prf);
Failure Read_Kurvant(const Prf_Lines& file, instrument::Diffraction_Pattern& pattern,
                     Prf_Data& prf);

}  // namespace kestrel::tracewell::prf_detail
