// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/seq_reader.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <span>

#include "files/generic_data.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_words.hpp"

namespace kestrel::tracewell {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The blank-separated words of a line (a quoted text one word), each cut
// to 50 characters; count receives how many (up to 8 are kept, so that a
// line of more than four words is told from one of four).
std::array<std::string, 8> words_of(const std::string& line, int& count) {
    std::array<std::string, 8> w;
    for (auto& s : w) s.assign(50, ' ');
    core::Split_Words_Quoted(line, w, count);
    for (auto& s : w) s = std::string(core::trim(s));
    return w;
}

// A word's number; 0 and ok false for a word that is no finite number (a
// missing word, a field of asterisks, NaN).
double real_of(const std::string& word, bool& ok) {
    ok = false;
    if (word.empty()) return 0.0;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    ok = end && *end == '\0' && std::isfinite(v);
    return ok ? v : 0.0;
}

// The 0-based line of quantity p in block k (1-based both).
int quantity_line(const Sequence_Data& s, int k, int p) {
    const int first = s.Block_First[static_cast<std::size_t>(k - 1)] - 1;
    return p <= 5 ? first + p + 3 : first + 3 * s.Phase_Count + p;
}

}  // namespace

Sequence_Data& Sequence() {
    static Sequence_Data s;
    return s;
}

void Release_Sequence_Data() { Sequence() = Sequence_Data{}; }

std::string Read_Seq_Lines(std::vector<std::string> lines) {
    Generic_Graph_Data& g = Generic_Graph();
    Sequence_Data& s = Sequence();
    if (lines.empty()) return Gdf_No_Lines;
    for (std::string& l : lines) l.resize(Generic_Line_Length, ' ');
    g.File_Lines = lines;
    s.Loaded = false;
    const int n = static_cast<int>(lines.size());

    s.Block_First.clear();
    for (int i = 0; i < n; ++i) {
        const std::string t(core::adjustl(lines[static_cast<std::size_t>(i)]));
        if (lower(t.substr(0, std::min<std::size_t>(7, t.size()))) == "new_ref") s.Block_First.push_back(i + 1);
    }
    s.Block_Count = static_cast<int>(s.Block_First.size());
    if (s.Block_Count == 0) return Seq_No_Blocks;
    s.Block_End.assign(s.Block_First.begin() + 1, s.Block_First.end());
    s.Block_End.push_back(n);

    const int f1 = s.Block_First[0] - 1, e1 = s.Block_End[0] - 1;  // 0-based
    if (core::trim(g.Title).empty()) {
        std::string title(Generic_Line_Length, ' ');
        int f = f1;
        core::Find_Key_Text(lines, f, e1, "NEW_REFINEMENT", title);
        g.Title = std::string(core::trim(title));
    }
    float v = 0;
    if (Key_Value(lines, f1, e1, "NUMPAR", v) != 1) return Seq_Bad_Parameter_Count;
    const int numpar = static_cast<int>(v);
    // A negative count would offer fewer names than the quantities read.
    if (numpar < 0) return Seq_Bad_Parameter_Count;
    if (Key_Value(lines, f1, e1, "N_PATT", v) != 1) return Seq_Bad_Pattern_Count;
    if (Key_Value(lines, f1, e1, "NPHASE", v) != 1) return Seq_Bad_Phase_Count;
    // A negative count would read the phase offsets before the block.
    if (static_cast<int>(v) < 0) return Seq_Bad_Phase_Count;
    s.Phase_Count = static_cast<int>(v);

    // GLOBAL_CHI_2 gives the line after which the phases stand.
    // (Found as a text: its number, written with an exponent sign, is not
    // read here.)
    int g_line = f1;
    {
        std::string text(Generic_Line_Length, ' ');
        core::Find_Key_Text(lines, g_line, e1, "GLOBAL_CHI_2", text);
    }
    // The lines the layout reads must lie in the file (a count beyond it
    // names lines that are not there).
    if (g_line + 3 >= n) return Seq_Bad_Phase_Lines;
    if (static_cast<long long>(g_line) + 3LL * s.Phase_Count + numpar >= n) return Seq_Bad_Parameter_Lines;

    s.Quantity_Names.assign(static_cast<std::size_t>(numpar + 5), std::string());
    s.Quantity_Names[0] = "Temperature";
    s.Quantity_Names[1] = "Global Chi**2";
    s.Quantity_Count = 2;
    for (int i = 1; i <= 3; ++i) {
        int count = 0;
        const auto w = words_of(lines[static_cast<std::size_t>(g_line + i)], count);
        if (count != 4) return Seq_Bad_Phase_Lines;
        const std::size_t colon = w[1].find(':');
        s.Quantity_Names[static_cast<std::size_t>(s.Quantity_Count++)] = w[1].substr(0, colon);
    }
    for (int i = 1; i <= numpar; ++i) {
        int count = 0;
        const auto w = words_of(lines[static_cast<std::size_t>(g_line + 3 * s.Phase_Count + i)], count);
        if (count != 4) return Seq_Bad_Parameter_Lines;
        s.Quantity_Names[static_cast<std::size_t>(s.Quantity_Count++)] = w[1];
    }
    // Every block must hold the lines of the first block's layout before
    // the next block begins (or the file ends): a block cut short would
    // have its values read from the next block or past the end.
    for (int k = 1; k <= s.Block_Count; ++k) {
        const int last_needed = std::max(quantity_line(s, k, 5), quantity_line(s, k, s.Quantity_Count));
        const int end = k < s.Block_Count ? s.Block_First[static_cast<std::size_t>(k)] - 1 : n;  // 0-based bound
        if (last_needed >= end) return Seq_Bad_Parameter_Lines;
    }
    const auto q = static_cast<std::size_t>(s.Quantity_Count);
    s.X_Choice.assign(q, 0);
    s.Y_Choice.assign(q, 0);
    s.Error_Bar_Choice.assign(q, 0);
    s.Marker_Choice.assign(q, 0);
    s.Legend_Choice.assign(q, 0);
    s.X_Choice[0] = 1;
    s.Loaded = true;
    return {};
}

void Sequence_Value(int k, int p, double& value, double& sigma, std::string* unreadable) {
    const Sequence_Data& s = Sequence();
    const auto& lines = Generic_Graph().File_Lines;
    value = sigma = 0.0;
    const int li = quantity_line(s, k, p);
    if (li < 0 || li >= static_cast<int>(lines.size())) return;
    int count = 0;
    const auto w = words_of(lines[static_cast<std::size_t>(li)], count);
    bool ok = true, sigma_ok = true;
    const std::string& word = p == 2 ? w[1] : w[2];
    value = real_of(word, ok);
    if (p >= 3) sigma = real_of(w[3], sigma_ok);
    if (unreadable && unreadable->empty() && (!ok || !sigma_ok))
        *unreadable = "line " + std::to_string(li + 1) + " (block " + std::to_string(k) + "), \"" +
                      (ok ? w[3] : word) + "\"";
}

std::string Fill_Sequence_Plot(const std::string& plot_type) {
    Generic_Graph_Data& g = Generic_Graph();
    const Sequence_Data& s = Sequence();
    g.Plot_Type = plot_type;
    int abscissa = 0;
    for (int p = 1; p <= s.Quantity_Count && abscissa == 0; ++p)
        if (s.X_Choice[static_cast<std::size_t>(p - 1)] > 0) abscissa = p;
    int sets = 0;
    for (int p = 1; p <= s.Quantity_Count; ++p) sets += s.Y_Choice[static_cast<std::size_t>(p - 1)] > 0;
    sets = std::min(sets, Generic_Max_Sets);
    g.Number_Of_Sets = sets;
    g.Points.fill(s.Block_Count);
    Resize_Generic_Arrays(s.Block_Count, sets);
    // Values that do not read are drawn at 0 and counted, the first named.
    int unreadable = 0;
    std::string first;
    auto read_value = [&](int k, int p, double& value, double& sigma) {
        std::string where;
        Sequence_Value(k, p, value, sigma, &where);
        if (where.empty()) return;
        if (unreadable++ == 0) first = where;
    };
    if (sets >= 1)
        for (int k = 1; k <= s.Block_Count; ++k) {
            double value = k, sigma = 0;
            if (abscissa > 0) read_value(k, abscissa, value, sigma);
            for (int j = 1; j <= sets; ++j) g.x(k, j) = value;
        }
    g.Legend.fill(false);
    g.Error_Bar.fill(false);
    g.Marker.fill(false);
    // An earlier ".gdf" may have set scatter options: the sequence's sets
    // are polylines.
    g.Scatter.fill(false);
    int j = 0;
    for (int p = 1; p <= s.Quantity_Count && j < sets; ++p) {
        const auto pp = static_cast<std::size_t>(p - 1);
        if (s.Y_Choice[pp] == 0) continue;
        ++j;
        const auto jj = static_cast<std::size_t>(j - 1);
        g.Legend[jj] = s.Legend_Choice[pp] == 1;
        g.Marker[jj] = s.Marker_Choice[pp] == 1;
        g.Error_Bar[jj] = s.Error_Bar_Choice[pp] == 1;
        std::string label(core::trim(s.Quantity_Names[pp]));
        if (label.size() > Generic_Label_Length) label.resize(Generic_Label_Length);
        g.Labels[jj] = label;
        for (int k = 1; k <= s.Block_Count; ++k) read_value(k, p, g.y(k, j), g.e(k, j));
    }
    g.Drawable = g.Consistent();
    if (unreadable == 0) return {};
    return std::to_string(unreadable) + (unreadable == 1 ? " value" : " values") +
           " of the sequence file could not be read and " + (unreadable == 1 ? "is" : "are") +
           " drawn at 0; the first at " + first;
}

}  // namespace kestrel::tracewell
