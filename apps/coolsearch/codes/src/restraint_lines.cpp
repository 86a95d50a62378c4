// SPDX-License-Identifier: GPL-3.0-or-later
// The distance, angle and torsion restraint lines (dfix, afix, tfix): one
// reader for the three kinds, told apart by their constants and messages.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/symmetry/symmetry_codes.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "code_words.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {

namespace {

constexpr std::size_t Restraint_Word_Length = 30;

struct Restraint_Rules {
    const char* keyword;
    int atoms_per_group;
    int max_words;
    float default_sigma;
    float smallest_sigma;
    // Exact message heads; the AFIX atom-name message alone has a blank
    // after "in", and the TFIX first-atom message lacks "command".
    const char* first_atom_message;
    const char* names_message;
};

constexpr Restraint_Rules Dfix_Rules{
    "DFIX",
    2,
    20,
    0.02f,
    0.0001f,
    " The first atom in DFIX command must belong to the asymmetric unit: ",
    "  Some atom names in"};
constexpr Restraint_Rules Afix_Rules{
    "AFIX",
    3,
    30,
    0.2f,
    0.001f,
    " The first atom in AFIX command must belong to the asymmetric unit: ",
    "  Some atom names in "};
constexpr Restraint_Rules Tfix_Rules{"TFIX",
                                     4,
                                     30,
                                     0.5f,
                                     0.02f,
                                     " The first atom in TFIX must belong to the asymmetric unit: ",
                                     "  Some atom names in"};

// One group of a line: the atoms' 1-based numbers and the codes of the
// atoms after the first.
struct Restraint_Group {
    std::array<int, 4> atoms{};
    std::array<std::string, 3> codes;
};

// The records of one kind in the module: room, count, and how a group is
// written into a record.
template <class Record>
struct Restraint_Target {
    std::vector<Record>& records;
    int& count;
};

void fill(Distance_Restraint& r, float target, float sigma, const Restraint_Group& g) {
    r.Dobs = target;
    r.Dcalc = 0;
    r.Sigma = sigma;
    for (std::size_t k = 0; k < r.Atoms.size(); ++k) r.Atoms[k] = g.atoms[k];
    for (std::size_t k = 0; k < r.Symm_Codes.size(); ++k) r.Symm_Codes[k] = g.codes[k];
}
template <class Record>
void fill(Record& r, float target, float sigma, const Restraint_Group& g) {
    r.Ang_obs = target;
    r.Ang_calc = 0;
    r.Sigma = sigma;
    for (std::size_t k = 0; k < r.Atoms.size(); ++k) r.Atoms[k] = g.atoms[k];
    for (std::size_t k = 0; k < r.Symm_Codes.size(); ++k) r.Symm_Codes[k] = g.codes[k];
}

template <class Record>
void read_restraint_line(std::string_view line, const crystal::Atom_List& atoms,
                         const Restraint_Rules& rules, Restraint_Target<Record> target_list,
                         const char* list_name, const symmetry::Space_Group_Data* group) {
    Refcode_Module& m = refcode_module();
    const std::string text(core::trim(line));
    // A list sized without room for the kind ignores its lines.
    if (text.empty() || target_list.records.empty()) return;
    const std::string keyword = rules.keyword;

    // One element more than the line may hold, so that a longer line is
    // seen as such instead of being read as its first words.
    std::vector<std::string> words(static_cast<std::size_t>(rules.max_words) + 1,
                                   std::string(Restraint_Word_Length, ' '));
    int n = 0;
    core::Split_Words_Quoted(text, words, n);
    const bool split_failed = core::Text_Error_Flag();
    const std::string split_message = core::Text_Error_Message();
    core::Clear_Text_Error();
    if (split_failed && split_message == "Non balanced quotes!") {
        m.error.set("Non balanced quotes in " + keyword + " line: " + text);
        return;
    }
    if (split_failed || n > rules.max_words) {
        m.error.set("Too many words in " + keyword + " line (at most " +
                    std::to_string(rules.max_words) + "): " + text);
        return;
    }
    // Words past the n-th are blank: a missing atom of the last group never
    // matches.
    auto word = [&](int k) -> const std::string& {  // k is 1-based
        static const std::string blank(Restraint_Word_Length, ' ');
        return k <= n ? words[static_cast<std::size_t>(k - 1)] : blank;
    };

    float target = 0;
    if (!Single_Code_Number(word(1), target)) {
        m.error.set("Error in " + keyword + " line: " + text);
        return;
    }
    float sigma = rules.default_sigma;
    int first_atom_word = 2;
    if (float given = 0; Single_Code_Number(word(2), given)) {
        sigma = std::max(given, rules.smallest_sigma);
        first_atom_word = 3;
    }
    if (n < first_atom_word) {
        m.error.set("Illegal " + keyword + " command  " + text);
        return;
    }

    const int per_group = rules.atoms_per_group;
    const int atom_count = std::min<int>(atoms.Num_Atoms, static_cast<int>(atoms.Atoms.size()));
    std::vector<Restraint_Group> groups;
    for (int k = first_atom_word; k <= n; k += per_group) {
        if (word(k).find('_') != std::string::npos) {
            m.error.set(rules.first_atom_message + text);
            return;
        }
        Restraint_Group g;
        std::array<std::string, 4> labels;
        for (int j = 0; j < per_group; ++j) {
            const std::string& w = word(k + j);
            const std::size_t underscore = w.find('_');
            labels[static_cast<std::size_t>(j)] =
                Upper_Trimmed(std::string_view(w).substr(0, underscore));
            if (j > 0)
                g.codes[static_cast<std::size_t>(j - 1)] = core::fixed(
                    underscore == std::string::npos ? std::string_view{}
                                                    : std::string_view(w).substr(underscore),
                    Symm_Code_Length);
        }
        // With the group given, every symmetry code must name one of its
        // operators: the costs and reports index the operator list by it.
        if (group) {
            for (int j = 1; j < per_group; ++j) {
                const std::string& code = g.codes[static_cast<std::size_t>(j - 1)];
                if (core::len_trim(code) == 0) continue;
                const core::Module_Error_State saved = symmetry::symmetry_state().error;
                int op = 1;
                core::Vec3<float> shift{};
                symmetry::Sym_Code_From_Label(code, op, shift);
                const bool unreadable = symmetry::Symmetry_Error();
                symmetry::symmetry_state().error = saved;
                const int ops = static_cast<int>(group->Operators.size());
                if (unreadable || op < 1 || op > ops) {
                    m.error.set("Symmetry code " + std::string(core::trim(code)) + " names no operator of the " +
                                "group (1 to " + std::to_string(ops) + ") in " + keyword + " line: " + text);
                    return;
                }
            }
        }
        // The first atom of the list with a word's label is that word's
        // atom; a blank label (a missing word) never matches.
        int found = 0;
        for (int a = 0; a < atom_count && found < per_group; ++a) {
            const std::string label = Upper_Trimmed(atoms.Atoms[static_cast<std::size_t>(a)].Label);
            if (label.empty()) continue;
            for (int j = 0; j < per_group; ++j) {
                auto& slot = g.atoms[static_cast<std::size_t>(j)];
                if (slot == 0 && labels[static_cast<std::size_t>(j)] == label) {
                    slot = a + 1;
                    ++found;
                }
            }
        }
        if (found < per_group) {
            m.error.set(rules.names_message + text + " not found in the asymmetric unit");
            return;
        }
        groups.push_back(std::move(g));
    }

    // Lines read beyond those the lists were sized for must not write past
    // the room: the whole line is refused.
    const int room = static_cast<int>(target_list.records.size());
    const int used = std::clamp(target_list.count, 0, room);
    if (static_cast<int>(groups.size()) > room - used) {
        m.error.set("No room for the " + std::to_string(groups.size()) + " restraints of the " +
                    keyword + " line in the " + list_name + " list (" + std::to_string(used) +
                    " of " + std::to_string(room) + " in use): " + text);
        return;
    }
    for (std::size_t k = 0; k < groups.size(); ++k)
        fill(target_list.records[static_cast<std::size_t>(used) + k], target, sigma, groups[k]);
    target_list.count = used + static_cast<int>(groups.size());
}

}  // namespace

void Read_Dfix_Line(std::string_view text, const crystal::Atom_List& atoms, const symmetry::Space_Group_Data* group) {
    Refcode_Module& m = refcode_module();
    read_restraint_line(
        text, atoms, Dfix_Rules,
        Restraint_Target<Distance_Restraint>{m.Distance_Restraints, m.Distance_Restraint_Count},
        "distance", group);
}

void Read_Afix_Line(std::string_view text, const crystal::Atom_List& atoms, const symmetry::Space_Group_Data* group) {
    Refcode_Module& m = refcode_module();
    read_restraint_line(
        text, atoms, Afix_Rules,
        Restraint_Target<Angle_Restraint>{m.Angle_Restraints, m.Angle_Restraint_Count}, "angle", group);
}

void Read_Tfix_Line(std::string_view text, const crystal::Atom_List& atoms, const symmetry::Space_Group_Data* group) {
    Refcode_Module& m = refcode_module();
    read_restraint_line(
        text, atoms, Tfix_Rules,
        Restraint_Target<Torsion_Restraint>{m.Torsion_Restraints, m.Torsion_Restraint_Count},
        "torsion", group);
}

}  // namespace kestrel::coolsearch
