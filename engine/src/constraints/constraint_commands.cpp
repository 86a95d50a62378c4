// SPDX-License-Identifier: GPL-3.0-or-later
// The constraint commands of a phase: DLIM on the name line or a command
// line, the VARY and FIX words of the name line, and the command lines DLIM,
// VARY, FIX_, SAME and FIX. Keywords and sub-words are matched exactly (case
// included) by plain substring search.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/constraints/symmetry_constraints.hpp"
#include "../control_file/pcr_lines.hpp"

namespace kestrel::engine {
namespace {

using namespace pcr_lines;
constexpr std::size_t npos = std::string::npos;

std::string_view tail(std::string_view s, std::size_t from) { return from < s.size() ? s.substr(from) : std::string_view{}; }

// The refusal of a command line of a phase: status 100 with the reason and the line.
void refuse(const std::string& what, int phase, std::string_view line) {
    Pcr_Lines::fail({" " + what + ". Phase: " + i3(phase), " Line: " + trimmed(line)});
}

// The multiplier after the sub-word found at position at of line: a real read
// list-directed from the text that begins two characters after the sub-word,
// 1.0 when nothing there reads (no multiplier written, as in "VARY xyz b").
// Where the sub-word stands as a word of its own and the next word begins as a
// number (a digit, a sign or a point), that word is the user's multiplier: one
// that does not read as a finite real ("0.5x", "1e50") is refused rather than
// taken as 1.0.
bool multiplier_after(std::string_view line, std::size_t at, std::string_view word, float& multiplier, int phase) {
    const std::size_t end = at + word.size();
    float v = 0.0f;
    const bool read = list_read(tail(line, end + 1), {&v});
    const bool alone = (at == 0 || line[at - 1] == ' ') && end < line.size() && line[end] == ' ';
    const std::string_view next = core::trim(tail(line, end));
    const bool written = alone && !next.empty() && (std::isdigit(static_cast<unsigned char>(next[0])) ||
                                                    next[0] == '+' || next[0] == '-' || next[0] == '.');
    if ((written && !read) || (read && !std::isfinite(v))) {
        const std::string number(next.substr(0, std::min(next.find(' '), next.size())));
        refuse("The multiplier \"" + number + "\" after \"" + std::string(word) + "\" does not read as a number", phase,
               line);
        return false;
    }
    multiplier = read ? v : 1.0f;
    return true;
}

// The label after a sub-word at position at: at most 6 characters, up to
// its first blank.
std::string label_after(std::string_view line, std::size_t at) {
    std::string_view t = tail(line, at);
    t = t.substr(0, std::min<std::size_t>(t.size(), 6));
    const std::size_t b = t.find(' ');
    return std::string(b == npos ? t : t.substr(0, b));
}

// Every occurrence of a sub-word appends the label that follows it; each
// search starts at the label that follows the previous occurrence.
bool collect_labels(std::string_view line, std::string_view word, std::vector<std::string>& list, int phase) {
    for (std::size_t from = 0;;) {
        const std::size_t at = line.find(word, from);
        if (at == npos) return true;
        from = at + word.size();
        if (static_cast<int>(list.size()) >= Max_Command_Labels) {
            refuse("More than " + std::to_string(Max_Command_Labels) + " labels after \"" + trimmed(left_adjusted(word)) +
                       "\"",
                   phase, line);
            return false;
        }
        list.push_back(label_after(line, from));
    }
}

struct Label_Lists {
    std::vector<std::string>*xyz, *x, *y, *z, *b;
};

bool collect_all_labels(std::string_view line, const Label_Lists& l, int phase) {
    return collect_labels(line, "xyz_", *l.xyz, phase) && collect_labels(line, "x_", *l.x, phase) &&
           collect_labels(line, "y_", *l.y, phase) && collect_labels(line, " z_", *l.z, phase) &&
           collect_labels(line, "b_", *l.b, phase);
}

// The words of a text into a list of fixed-length words; more than the
// capacity is refused.
bool split_words(std::string_view text, std::size_t length, int capacity, std::vector<std::string>& out,
                 std::string_view keyword, int phase, std::string_view line) {
    std::vector<std::string> words(static_cast<std::size_t>(capacity) + 1, std::string(length, ' '));
    int count = 0;
    core::Split_Words_Quoted(text, words, count);
    if (count > capacity) {  // the one slot beyond the capacity was filled
        refuse("More than " + std::to_string(capacity) + " words on a " + std::string(keyword) + " line", phase, line);
        return false;
    }
    out.clear();
    for (int i = 0; i < count; ++i) out.push_back(trimmed(words[static_cast<std::size_t>(i)]));
    return true;
}

}  // namespace

bool Apply_Dlim(Engine_Job& job, int phase, std::string_view text, bool name_line) {
    std::size_t at = name_line ? text.find("DLIM") : (text.substr(0, 4) == "DLIM" ? 0 : npos);
    const int npatt = std::clamp(job.Pattern_Count(), 0, NPATT);
    while (at != npos) {
        int n_pat = 0;
        float dlim = 0.0f;
        const bool ok = list_read(tail(text, at + 5), {&n_pat, &dlim});
        Write_Message(" Values of n_pat and dlim: " + i3(n_pat) + core::fmt_fixed(dlim, 8, 3));
        if (!ok) {
            Write_Message(" => W A R N I N G: Dlim not applied!");
        } else if (n_pat < 1 || n_pat > npatt) {
            refuse("DLIM names pattern" + i4(n_pat) + ": it must be 1 to" + i4(npatt), phase, text);
            return false;
        } else {
            job.state.r.phase_pattern[static_cast<std::size_t>(n_pat - 1)][static_cast<std::size_t>(phase - 1)].Dlim = dlim;
        }
        at = at + 5 < text.size() ? text.find("DLIM", at + 5) : npos;
    }
    return true;
}

bool Read_Name_Line_Commands(std::string_view line, Constraint_Commands& cc, int phase) {
    const std::size_t v = line.find("VARY"), f = line.find("FIX");
    if (v != npos) {
        std::string_view part;
        if (f == npos) part = line.substr(v);
        else if (f >= v) part = line.substr(v, f - v + 1);  // up to and including the F of FIX
        if (const std::size_t x = part.find("xyz"); x != npos) {
            cc.Vary_Xyz = true;
            if (!multiplier_after(line, v + x, "xyz", cc.Xyz_Multiplier, phase)) return false;
        }
        if (const std::size_t b = part.find('b'); b != npos) {
            cc.Vary_B = true;
            if (!multiplier_after(line, v + b, "b", cc.B_Multiplier, phase)) return false;
        }
        if (part.find("cell") != npos) cc.Vary_Cell = true;
    }
    if (f != npos) {
        const std::string_view part = line.substr(f);
        if (part.find("xyz") != npos) cc.Fix_Xyz = true;
        if (part.find('b') != npos) cc.Fix_B = true;
        if (part.find("cell") != npos) cc.Fix_Cell = true;
    }
    return true;
}

bool Read_Phase_Command_Lines(Engine_Job& job, int phase, Constraint_Commands& cc) {
    Phase_Control& pc = job.state.r.phase[static_cast<std::size_t>(phase - 1)];
    const int count = std::clamp(pc.Command_Count, 0, static_cast<int>(pc.Command_Lines.size()));
    for (int c = 0; c < count; ++c) {
        std::string& stored = pc.Command_Lines[static_cast<std::size_t>(c)];
        const std::string line = left_adjusted(stored);
        const std::string_view key = std::string_view(line).substr(0, std::min<std::size_t>(4, line.size()));
        if (key == "DLIM") {
            if (!Apply_Dlim(job, phase, line, false)) return false;
        } else if (key == "VARY" || (key == "FIX " && line.size() >= 4)) {
            const bool vary = key == "VARY";
            if (const std::size_t x = line.find("xyz"); x != npos && (x + 3 >= line.size() || line[x + 3] != '_')) {
                if (vary) {
                    cc.Vary_Xyz = true;
                    if (!multiplier_after(line, x, "xyz", cc.Xyz_Multiplier, phase)) return false;
                } else {
                    cc.Fix_Xyz = true;
                }
            }
            if (const std::size_t b = line.find('b'); b != npos && (b + 1 >= line.size() || line[b + 1] != '_')) {
                if (vary) {
                    cc.Vary_B = true;
                    if (!multiplier_after(line, b, "b", cc.B_Multiplier, phase)) return false;
                } else {
                    cc.Fix_B = true;
                }
            }
            if (line.find("cell") != npos) (vary ? cc.Vary_Cell : cc.Fix_Cell) = true;
            const Label_Lists lists = vary ? Label_Lists{&cc.Vary_Xyz_Labels, &cc.Vary_X_Labels, &cc.Vary_Y_Labels,
                                                         &cc.Vary_Z_Labels, &cc.Vary_B_Labels}
                                           : Label_Lists{&cc.Fix_Xyz_Labels, &cc.Fix_X_Labels, &cc.Fix_Y_Labels,
                                                         &cc.Fix_Z_Labels, &cc.Fix_B_Labels};
            if (!collect_all_labels(line, lists, phase)) return false;
        } else if (key == "FIX_") {
            if (!split_words(tail(line, 7), 4, Max_Fix_Species, cc.Fix_Species, "FIX_", phase, line)) return false;
        } else if (key == "SAME") {
            if (!split_words(tail(line, 9), 12, Max_Same_Words, cc.Same_Words, "SAME", phase, line)) return false;
            // The stored line loses its minus signs: the pairs are read once.
            const std::size_t last = stored.find_last_not_of(' ');
            if (last != npos) std::replace(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(last) + 1, '-', ' ');
            const int pairs = static_cast<int>(cc.Same_Words.size()) / 2;
            int& lcode = job.state.r.codes.Maximum_Lcode;
            cc.Same_Numbers.clear();
            for (int i = 1; i <= pairs; ++i) cc.Same_Numbers.push_back(lcode + i);
            lcode += pairs;
        }
    }
    return true;
}

}  // namespace kestrel::engine
