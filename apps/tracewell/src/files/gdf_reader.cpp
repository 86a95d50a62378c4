// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/gdf_reader.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "files/generic_data.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/formats/messages.hpp"

namespace kestrel::tracewell {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The text after the keyword's word on the first line (0-based first..last)
// that holds it; empty when none does.
std::string key_text(const std::vector<std::string>& lines, int first, int last, const char* key, int* at = nullptr) {
    std::string text(Generic_Line_Length, ' ');
    int f = first;
    core::Find_Key_Text(lines, f, last, key, text);
    if (at) *at = f;
    return std::string(core::trim(text));
}

// An option word of a block line: its first seven characters, lower-cased
// and without trailing blanks.
std::string option_word(const std::string& line) {
    return std::string(core::trim_right(lower(line.substr(0, std::min<std::size_t>(7, line.size())))));
}

bool full_number(const std::string& word, double& v) {
    if (word.empty()) return false;
    char* end = nullptr;
    v = std::strtod(word.c_str(), &end);
    return end && *end == '\0' && std::isfinite(v);
}

// The n-th (0-based) blank-separated word of a line; empty past its end.
std::string_view word_at(std::string_view line, int n) {
    std::size_t pos = 0;
    for (int k = 0;; ++k) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
        const std::size_t start = pos;
        while (pos < line.size() && line[pos] != ' ') ++pos;
        if (start == pos) return {};
        if (k == n) return line.substr(start, pos - start);
    }
}

// A word written as a number: a digit first, or a sign or point before a
// digit or point. Such a word that does not read ("5.4x", "1.2.3") is a
// number that does not read; any other word after the numbers is a note.
bool written_as_number(std::string_view w) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (w.empty()) return false;
    if (digit(w[0])) return true;
    return (w[0] == '-' || w[0] == '+' || w[0] == '.') && w.size() > 1 && (digit(w[1]) || w[1] == '.');
}

// A count read as a real, as an integer: its integer part, the reals
// beyond the 32-bit range (2147483647 reads as 2147483648.0) held at its
// ends, so that the checks of the count see the value written.
int count_of(float value) {
    const double v = std::trunc(static_cast<double>(value));
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

bool Read_Generic_Lines(const std::string& file_name, std::vector<std::string>& lines) {
    lines.clear();
    std::ifstream in(file_name, std::ios::binary);
    if (!in) return false;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.size() > Generic_Line_Length) l.resize(Generic_Line_Length);
        lines.push_back(l);
    }
    return !lines.empty();
}

std::string Read_Gdf_Lines(std::vector<std::string> lines) {
    Generic_Graph_Data& g = Generic_Graph();
    g.Drawable = false;
    if (lines.empty()) return Gdf_No_Lines;
    for (std::string& l : lines) l.resize(Generic_Line_Length, ' ');
    g.File_Lines = lines;
    const int n = static_cast<int>(lines.size());
    const int last = n - 1;

    g.Title = key_text(lines, 0, last, "TITLE");
    float value = 0;
    if (Key_Value(lines, 0, last, "N_PLOTS", value) != 1) return Gdf_Bad_Plot_Count;
    // The count becomes the number of sets at once (it stays after a later
    // failure, which the redraw then refuses); a count beyond the 40 sets
    // the description holds can never match the blocks, and is refused as
    // that.
    const int n_plots = count_of(value);
    g.Number_Of_Sets = std::clamp(n_plots, 0, Generic_Max_Sets);
    if (n_plots < 1) return Gdf_Zero_Plots;
    g.X_Legend = key_text(lines, 0, last, "LEGEND_X");
    g.Y_Legend = key_text(lines, 0, last, "LEGEND_Y");
    std::string type = key_text(lines, 0, last, "PLOT_TYPE");
    if (!type.empty()) {
        type = lower(type.substr(0, std::min<std::size_t>(7, type.size())));
        g.Plot_Type = std::string(core::trim_right(type.substr(0, std::min<std::size_t>(5, type.size()))));
    }

    // The block table: "{/" opens, "/}" closes the block opened last. A
    // 41st block, or more blocks than N_PLOTS, cannot be the file's sets.
    // A "/}" before any "{/" closes nothing and is ignored.
    g.Block_First.fill(0);
    g.Block_Last.fill(0);
    int opened = 0;
    for (int i = 0; i < n; ++i) {
        const std::string& l = lines[static_cast<std::size_t>(i)];
        if (l.compare(0, 2, "{/") == 0) {
            if (++opened > Generic_Max_Sets) return Gdf_Incompatible_Blocks;
            g.Block_First[static_cast<std::size_t>(opened - 1)] = i + 1;
        } else if (l.compare(0, 2, "/}") == 0 && opened > 0) {
            g.Block_Last[static_cast<std::size_t>(opened - 1)] = i + 1;
        }
    }
    int complete = 0;
    for (int k = 0; k < Generic_Max_Sets; ++k) {
        const int f = g.Block_First[static_cast<std::size_t>(k)], l = g.Block_Last[static_cast<std::size_t>(k)];
        if (f == 0 && l == 0) break;
        if (f > 0 && f < l) ++complete;
    }
    if (complete != n_plots || opened != n_plots) return Gdf_Incompatible_Blocks;

    // The rows: the largest N_POINTS of the blocks. Data lines that would
    // run past the end of the file cannot be read.
    int rows = 0;
    for (int k = 1; k <= n_plots; ++k) {
        const int f = g.Block_First[static_cast<std::size_t>(k - 1)], l = g.Block_Last[static_cast<std::size_t>(k - 1)];
        int at = 0;
        if (Key_Value(lines, f - 1, l - 1, "N_POINTS", value, &at) == 1) {
            const int p = count_of(value);
            if (p > n) return Gdf_Bad_Data;
            rows = std::max(rows, p);
        }
    }
    if (rows <= 0) return Gdf_No_Points;
    Resize_Generic_Arrays(rows, n_plots);
    g.Legend.fill(false);
    g.Error_Bar.fill(false);
    g.Marker.fill(false);
    g.Scatter.fill(false);
    g.Points.fill(0);

    const bool pie = g.Plot_Type == "piech";
    // A data line that does not read, named by its line of the file.
    auto bad_data = [](int index) { return std::string(Gdf_Bad_Data) + " (line " + std::to_string(index + 1) + ")"; };
    for (int k = 1; k <= n_plots; ++k) {
        const auto kk = static_cast<std::size_t>(k - 1);
        const int f = g.Block_First[kk], l = g.Block_Last[kk];  // 1-based
        // The label: the text after the "{/" that opens the block's first
        // line, written after a blank or straight after it ("{/Sample1").
        std::string label(core::trim(std::string_view(lines[static_cast<std::size_t>(f - 1)]).substr(2)));
        if (label.size() > Generic_Label_Length) label.resize(Generic_Label_Length);
        if (!pie) g.Labels[kk] = label;
        // N_POINTS between the block's first and last lines.
        int at = f;  // 0-based: the line after the first
        if (Key_Value(lines, f, l - 2, "N_POINTS", value, &at) != 1) return Gdf_Bad_Point_Count;
        const int points = count_of(value);
        // A negative count is no count; a pie holds at most 40 sector labels.
        if (points < 0 || (pie && points > Generic_Max_Sets)) return Gdf_Bad_Point_Count;
        g.Points[kk] = points;
        for (int i = 1; i <= points; ++i) {
            const int li = at + i;  // 0-based data line
            if (li >= n) return std::string(Gdf_Bad_Data);  // past the end of the file
            const std::string& line = lines[static_cast<std::size_t>(li)];
            if (!pie) {
                float v[10] = {};
                int ints[10] = {};
                int count = 0;
                // The numbers run up to the first word that is no number; the
                // words from there on are a note ("10.0 5.4312 run-a"). A word
                // among x, y and its error that is written as a number and
                // does not read is bad data, not a point of fewer values;
                // so is a value beyond the range of a real.
                const std::string text(core::trim(line));
                const bool read = core::GETNUM(text, v, ints, count);
                const bool capacity = !read && count == 10;
                if (count < 1 || (!read && !capacity && count < 3 && written_as_number(word_at(text, count))))
                    return bad_data(li);
                for (int c = 0; c < std::min(count, 3); ++c)
                    if (!std::isfinite(v[c])) return bad_data(li);
                g.x(i, k) = v[0];
                if (count >= 2) g.y(i, k) = v[1];
                if (count >= 3) g.e(i, k) = v[2];
            } else {
                std::istringstream words(line);
                std::string a, b, c;
                words >> a >> b >> c;
                double xv = 0, yv = 0;
                if (!full_number(a, xv) || !full_number(b, yv)) return bad_data(li);
                g.x(i, k) = xv;
                g.y(i, k) = yv;
                if (c.size() > Generic_Label_Length) c.resize(Generic_Label_Length);
                g.Labels[static_cast<std::size_t>(i - 1)] = c;
            }
        }
        for (int i = f; i <= l - 2; ++i) {
            const std::string w = option_word(lines[static_cast<std::size_t>(i)]);
            if (w == "marker") g.Marker[kk] = true;
            else if (w == "scatter") g.Marker[kk] = g.Scatter[kk] = true;
            else if (w == "errbar") g.Error_Bar[kk] = true;
            else if (w == "legend") g.Legend[kk] = true;
        }
    }
    g.Number_Of_Sets = n_plots;
    g.Drawable = g.Consistent();
    return {};
}

void Read_Gdf_File(const std::string& file_name, int& status) {
    std::vector<std::string> lines;
    Generic_Graph().Drawable = false;
    const std::string message = Read_Generic_Lines(file_name, lines) ? Read_Gdf_Lines(lines) : Gdf_No_Lines;
    if (message.empty()) {
        status = 0;
        return;
    }
    // A message that names a line names the file too.
    std::string text = message;
    if (const std::size_t at = text.rfind(')'); text.find(" (line ") != std::string::npos && at != std::string::npos)
        text.insert(at, " of " + file_name);
    formats::Error_Message(text);
    status = 1;
}

}  // namespace kestrel::tracewell
