// SPDX-License-Identifier: GPL-3.0-or-later
// The refinement-code lines of a job: each line is recognised by its first
// four letters and handed to the routine that applies it (fix and vary
// groups, equal relations, distance, angle and torsion restraints), for an
// atom list or for a molecular crystal; and the cutting of a fix or vary
// line into its option groups.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "code_names.hpp"
#include "code_words.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "code_line_text.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {

namespace {

constexpr std::size_t Split_Copy_Length = 150;

bool is_fix_key(const std::string& key) { return key == "fix " || key == "fixe"; }
bool is_vary_key(const std::string& key) { return key == "vary"; }

// Cuts a fix or vary text into its option groups, each of 132 characters,
// and removes the option word of every group that has one. False when the
// text holds more groups than a line may (the module's error is set).
bool option_groups(const std::string& rest, std::array<std::string, Max_Option_Groups>& groups,
                   std::array<int, Max_Option_Groups>& kinds, int& count) {
    // The error state is clear here: the readers set aside the failures of
    // earlier equal and restraint lines.
    groups.fill(std::string(Code_Line_Length, ' '));
    Split_Code_Options(rest, count, groups);
    if (Refcode_Error()) return false;
    for (int g = 0; g < count; ++g) {
        const auto k = static_cast<std::size_t>(g);
        kinds[k] = Option_Kind_Of_Group(groups[k]);
        if (kinds[k] != Option_None) core::Cut_First_Word(groups[k]);
    }
    return true;
}

}  // namespace

int Option_Kind_Of_Group(std::string_view group) {
    static constexpr std::array<std::string_view, 8> words{"xyz ", "occ ", "biso", "bani",
                                                           "all ", "cent", "orie", "ther"};
    const std::string key = Lower_Key(group);
    for (std::size_t i = 0; i < words.size(); ++i)
        if (key == words[i]) return static_cast<int>(i) + 1;
    return Option_None;
}

int Read_Molecule_Selector(std::string& text) {
    std::string word(Code_Line_Length, ' ');
    core::Cut_First_Word(text, nullptr, &word);
    const std::string w(core::trim_right(word));
    if (Upper_Trimmed(w.substr(0, std::min<std::size_t>(3, w.size()))) != "MOL") return -1;
    float value = 0.0f;
    int number = 0;
    return Single_Code_Number(w.substr(3), value, &number) ? number : 0;
}

void Split_Code_Options(std::string_view text, int& count, std::span<std::string> groups) {
    count = 0;
    for (std::string& g : groups) g.assign(g.size(), ' ');

    std::string copy = core::fixed(text, Split_Copy_Length);
    for (char& c : copy) c = core::upper_char(c);
    // 0-based starts of the keys found (a key found twice starts one group,
    // at its first place), in the order they stand.
    std::vector<std::size_t> starts;
    for (std::string_view key : Option_Key_Table) {
        const std::size_t p = copy.find(key);
        if (p != std::string::npos) starts.push_back(p);
    }
    std::sort(starts.begin(), starts.end());

    // The pieces of text [from, to) that make the groups.
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    if (starts.empty()) {
        const std::size_t first = text.find_first_not_of(' ');
        pieces.emplace_back(first == std::string_view::npos ? text.size() : first, text.size());
    } else {
        if (starts.front() > 0) pieces.emplace_back(0, starts.front());
        for (std::size_t k = 0; k < starts.size(); ++k)
            pieces.emplace_back(starts[k], k + 1 < starts.size() ? starts[k + 1] : text.size());
    }

    const std::size_t stored = std::min(pieces.size(), groups.size());
    for (std::size_t k = 0; k < stored; ++k) {
        const auto [from, to] = pieces[k];
        const std::string_view piece = text.substr(std::min(from, text.size()), to > from ? to - from : 0);
        groups[k] = core::fixed(core::adjustl(piece), groups[k].size());
    }
    count = static_cast<int>(stored);
    if (pieces.size() > groups.size())
        refcode_module().error.set("More than " + std::to_string(groups.size()) +
                                   " option groups in: " + std::string(core::trim(text)));
}

void Read_Refcode_Lines(const core::File_Line_List& lines, int first, int last, crystal::Atom_List& atoms,
                        const symmetry::Space_Group_Data& group) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    m.Error_Line = 0;
    if (last < first) return;

    // A failing equal or restraint line does not end the reading, and its
    // failure stays reported at the end even when later fix and vary
    // groups (which clear the error state as they start) succeed; a later
    // failure replaces it.
    bool line_failed = false;
    std::string line_failure;
    int failure_line = 0;
    int n = 0;
    const auto keep_failure = [&] {
        if (!m.error.flag) return;
        line_failed = true;
        line_failure = m.error.message;
        failure_line = n;
        m.error.clear();
    };

    const auto [from, to] = Code_Line_Range(lines, first, last);
    std::array<std::string, Max_Option_Groups> groups;
    std::array<int, Max_Option_Groups> kinds{};
    for (n = from; n <= to; ++n) {
        std::string line;
        if (!Code_Line_Text(lines.Lines[static_cast<std::size_t>(n - 1)], line)) continue;
        const std::string key = Lower_Key(line);
        if (is_fix_key(key) || is_vary_key(key)) {
            // Every group goes to the atom routine, the molecular kinds
            // (cent, orie, ther) included, which refuses them with its
            // message; a failing group ends the reading.
            const std::string_view directive = is_fix_key(key) ? "fix" : "var";
            core::Cut_First_Word(line);
            int count = 0;
            m.Error_Line = n;
            if (!option_groups(line, groups, kinds, count)) return;
            for (int g = 0; g < count; ++g) {
                const auto k = static_cast<std::size_t>(g);
                Read_Atom_Fix_Vary(kinds[k], directive, groups[k], atoms, group);
                if (m.error.flag) return;
            }
            m.Error_Line = 0;
        } else if (key == "equa") {
            core::Cut_First_Word(line);
            Read_Atom_Equal(line, atoms);
            keep_failure();
        } else if (key == "afix" || key == "dfix" || key == "tfix") {
            core::Cut_First_Word(line);
            if (key == "afix") {
                Read_Afix_Line(line, atoms, &group);
            } else if (key == "dfix") {
                Read_Dfix_Line(line, atoms, &group);
            } else {
                Read_Tfix_Line(line, atoms, &group);
            }
            keep_failure();
        }
        // "aequ", "dequ", "flat", "tequ" and every other line: nothing.
    }
    if (line_failed) {
        m.error.set(line_failure);
        m.Error_Line = failure_line;
    }
}

void Read_Refcode_Lines_Molcrys(const core::File_Line_List& lines, int first, int last,
                                crystal::Molecular_Crystal& crystal) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    if (last < first) return;

    bool line_failed = false;
    std::string line_failure;
    const auto [from, to] = Code_Line_Range(lines, first, last);
    std::array<std::string, Max_Option_Groups> groups;
    std::array<int, Max_Option_Groups> kinds{};
    for (int n = from; n <= to; ++n) {
        std::string line;
        if (!Code_Line_Text(lines.Lines[static_cast<std::size_t>(n - 1)], line)) continue;
        const std::string key = Lower_Key(line);
        if (is_fix_key(key) || is_vary_key(key)) {
            const std::string_view directive = is_fix_key(key) ? "fix" : "var";
            core::Cut_First_Word(line);
            const int selector = Read_Molecule_Selector(line);
            int count = 0;
            if (!option_groups(line, groups, kinds, count)) return;
            for (int g = 0; g < count; ++g) {
                const auto k = static_cast<std::size_t>(g);
                Read_Molcrys_Fix_Vary(kinds[k], directive, groups[k], crystal, selector);
                if (m.error.flag) return;
            }
        } else if (key == "equa") {
            core::Cut_First_Word(line);
            Read_Molcrys_Equal_Line(line, crystal);
            if (m.error.flag) {
                line_failed = true;
                line_failure = m.error.message;
                m.error.clear();
            }
        }
    }
    if (line_failed) m.error.set(line_failure);
}

}  // namespace kestrel::coolsearch
