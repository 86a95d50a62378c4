// SPDX-License-Identifier: GPL-3.0-or-later
// The refinement-code lines of a magnetic structure: fix and vary lines cut
// into option groups (rxyz, ixyz, mxyz for the moments of the magnetic
// atoms, magd for the domain populations, code names otherwise) and equal
// lines of atoms or of populations; and the fix and vary of the domain
// populations.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "code_names.hpp"
#include "code_words.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "magnetic_slots.hpp"
#include "code_line_text.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {

namespace {

constexpr std::string_view Fix_Key = "fix";
constexpr std::string_view Vary_Key = "var";
constexpr std::size_t Split_Copy_Length = 150;
constexpr std::size_t Key_Word_Length = 10;
constexpr std::size_t Pop_Label_Length = 10;

// The module's error for a domain record of more domains than it holds.
bool domain_count_held(const crystal::Magnetic_Domain& domains) {
    if (domains.Num_Domains <= crystal::Max_Magnetic_Domains) return true;
    refcode_module().error.set("Number of magnetic domains out of range (0 to 24): " +
                               std::to_string(domains.Num_Domains));
    return false;
}

int domains_of(const crystal::Magnetic_Domain& d) { return std::clamp(d.Num_Domains, 0, crystal::Max_Magnetic_Domains); }
int populations_of(const crystal::Magnetic_Domain& d) { return d.Chirality ? 2 : 1; }

// The label of a population as compared and named: its first 10 characters.
std::string_view pop_label(const crystal::Magnetic_Domain& d, int c, int domain) {
    const std::string& l = d.Pop_Label[static_cast<std::size_t>(c)][static_cast<std::size_t>(domain)];
    return std::string_view(l).substr(0, std::min(l.size(), Pop_Label_Length));
}

}  // namespace

int Mag_Option_Kind_Of_Group(std::string_view group) {
    static constexpr std::array<std::string_view, 4> words{"rxyz", "ixyz", "mxyz", "magd"};
    const std::string_view g = group.substr(std::min(group.size(), group.find_first_not_of(' ')));
    // A first word holding "_" is a code name (as the splitter reads it),
    // never an option word: "Rxyz_Fe1" must not select every atom.
    const std::string_view first_word = g.substr(0, g.find(' '));
    if (first_word.find('_') != std::string_view::npos) return Mag_Option_None;
    const std::string key = Lower_Key(g);
    for (std::size_t i = 0; i < words.size(); ++i)
        if (key == words[i]) return static_cast<int>(i) + 1;
    return Mag_Option_None;
}

void Split_Mag_Code_Options(std::string_view text, int& count, std::span<std::string> groups) {
    count = 0;
    for (std::string& g : groups) g.assign(g.size(), ' ');

    std::string copy = core::fixed(text, Split_Copy_Length);
    for (char& c : copy) c = core::upper_char(c);
    // 0-based starts of the keys found, at their first occurrence; one whose
    // word there holds "_" is part of a code name and starts no group.
    std::vector<std::size_t> starts;
    for (std::string_view key : Mag_Option_Key_Table) {
        const std::string upper_key = Upper_Trimmed(key);
        const std::size_t p = copy.find(upper_key);
        if (p == std::string::npos) continue;
        std::string_view word = std::string_view(copy).substr(p, Key_Word_Length);
        word = word.substr(0, word.find(' '));
        if (word.find('_') != std::string_view::npos) continue;
        starts.push_back(p);
    }
    std::sort(starts.begin(), starts.end());

    std::vector<std::pair<std::size_t, std::size_t>> pieces;  // [from, to) of the text
    if (starts.empty()) {
        const std::size_t first = text.find_first_not_of(' ');
        pieces.emplace_back(first == std::string_view::npos ? text.size() : first, text.size());
    } else {
        // Text before the first key is a group of its own, unless it is
        // blank (a blank group would read as "every atom, no option").
        if (core::len_trim(text.substr(0, std::min(starts.front(), text.size()))) > 0)
            pieces.emplace_back(0, starts.front());
        for (std::size_t k = 0; k < starts.size(); ++k)
            pieces.emplace_back(starts[k], k + 1 < starts.size() ? starts[k + 1] : text.size());
    }

    const std::size_t stored = std::min(pieces.size(), groups.size());
    for (std::size_t k = 0; k < stored; ++k) {
        const auto [from, to] = pieces[k];
        const std::size_t begin = std::min(from, text.size());
        const std::string_view piece = text.substr(begin, to > begin ? to - begin : 0);
        groups[k] = core::fixed(core::adjustl(piece), groups[k].size());
    }
    count = static_cast<int>(stored);
    if (pieces.size() > groups.size())
        refcode_module().error.set("More than " + std::to_string(groups.size()) +
                                   " option groups in: " + std::string(core::trim(text)));
}

void Fix_Vary_Domain_Pop(int kind, std::string_view directive, int domain, int population, float low,
                         float high, float step, int condition, crystal::Magnetic_Domain& domains) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    if (domain < 1) {
        m.error.set("Number of domains no defined");
        return;
    }
    if (!domain_count_held(domains)) return;
    // A domain or population beyond those of the record has nothing to change.
    if (domain > domains_of(domains)) {
        m.error.set("Number of domains no defined");
        return;
    }
    if (population < 1 || population > populations_of(domains)) {
        m.error.set("Number of population no defined");
        return;
    }
    const auto c = static_cast<std::size_t>(population - 1);
    const auto d = static_cast<std::size_t>(domain - 1);
    int& code = domains.Pop_Code[c][d];
    const bool fix = core::equal_padded(directive, Fix_Key);
    if (!fix && !core::equal_padded(directive, Vary_Key)) return;
    if (kind == Mag_Option_Rxyz || kind < 0) return;
    if (kind != Mag_Option_Magd) {
        m.error.set("Option not defined");
        return;
    }
    if (fix) {
        if (code != 0) Delete_Domain_Code(code, domains);
        return;
    }
    if (code != 0) return;
    RefParam_List& p = m.params;
    const std::string name = core::fixed(core::trim_right(pop_label(domains, population - 1, domain - 1)),
                                         Param_Name_Length);
    if (p.RefParam_Count >= RefParam_Room()) {
        Refuse_Full_RefParam_List(name);
        return;
    }
    const int n = ++p.RefParam_Count;
    code = n;
    domains.Pop_Mult[c][d] = 1.0f;
    const auto k = static_cast<std::size_t>(n - 1);
    p.Param_Value[k] = domains.Pop[c][d];
    p.Param_Name[k] = name;
    p.Param_Bounds[k] = {low, high, step};
    p.Param_Condition[k] = condition;
    p.Param_Owner[k] = 0;
}

void Read_Domain_Fix_Vary(int kind, std::string_view directive, std::string_view text,
                          crystal::Magnetic_Domain& domains) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    if (!domain_count_held(domains)) return;
    const int nd = domains_of(domains);
    const int nc = populations_of(domains);
    // The first failure ends the walk and stays reported: a later
    // population's success must not clear the refusal of an earlier one
    // (a full list); the other failures are alike for every population.
    if (core::len_trim(text) == 0) {
        for (int d = 1; d <= nd; ++d)
            for (int c = 1; c <= nc; ++c) {
                Fix_Vary_Domain_Pop(kind, directive, d, c, 0.0f, 0.0f, 0.0f, 0, domains);
                if (Refcode_Error()) return;
            }
        return;
    }
    std::vector<std::string> words;
    if (!Split_Code_Words(text, words)) return;
    for (int d = 1; d <= nd; ++d)
        for (int c = 1; c <= nc; ++c)
            for (const std::string& w : words) {
                if (Upper_Trimmed(pop_label(domains, c - 1, d - 1)) != Upper_Trimmed(w)) continue;
                Fix_Vary_Domain_Pop(kind, directive, d, c, 0.0f, 1.0f, 0.01f, 1, domains);
                if (Refcode_Error()) return;
            }
}

void Read_Mag_Refcode_Lines(const core::File_Line_List& lines, int first, int last,
                            crystal::Magnetic_Atom_List& atoms, crystal::Magnetic_Domain& domains) {
    Refcode_Module& m = refcode_module();
    m.error.clear();
    if (last < first) return;
    // The atoms and the domains hold numbers of the one list: a removal
    // from either renumbers both.
    const Code_Holders_Scope holders(atoms, domains);

    // A failing equal line does not end the reading, and its failure stays
    // reported at the end even when later fix and vary groups (which clear
    // the error state as they start) succeed; a later failure replaces it.
    bool line_failed = false;
    std::string line_failure;

    // The option kind of the last group of the latest fix or vary line:
    // before any, an equal line ties magnetic-atom parameters.
    int last_kind = Mag_Option_None;
    const auto [from, to] = Code_Line_Range(lines, first, last);
    std::array<std::string, Max_Option_Groups> groups;
    for (int n = from; n <= to; ++n) {
        std::string line;
        if (!Code_Line_Text(lines.Lines[static_cast<std::size_t>(n - 1)], line)) continue;
        const std::string key = Lower_Key(line);
        const bool fix = key == "fix " || key == "fixe";
        if (fix || key == "vary") {
            const std::string_view directive = fix ? Fix_Key : Vary_Key;
            core::Cut_First_Word(line);
            groups.fill(std::string(Code_Line_Length, ' '));
            int count = 0;
            Split_Mag_Code_Options(line, count, groups);
            if (m.error.flag) return;
            for (int g = 0; g < count; ++g) {
                std::string& group = groups[static_cast<std::size_t>(g)];
                const int kind = Mag_Option_Kind_Of_Group(group);
                last_kind = kind;
                if (kind == Mag_Option_Magd) {
                    // The option word stays at the head of the group.
                    Read_Domain_Fix_Vary(kind, directive, group, domains);
                } else {
                    if (kind != Mag_Option_None) core::Cut_First_Word(group);
                    Read_Mag_Fix_Vary(kind, directive, group, atoms);
                }
                if (m.error.flag) return;
            }
        } else if (key == "equa") {
            core::Cut_First_Word(line);
            if (last_kind == Mag_Option_Magd) {
                m.error.clear();
                if (domain_count_held(domains)) Read_Domain_Equal(line, domains);
            } else {
                Read_Mag_Equal(line, atoms);
            }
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
