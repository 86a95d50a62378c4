// SPDX-License-Identifier: GPL-3.0-or-later
// The refinable-parameter list and the restraint lists: their sizing, reset
// and the removal of a parameter.
#include <algorithm>
#include <cctype>
#include <string>

#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_words.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {

namespace {

// Owns the one Refcode_Module of the process and manages the room in its lists.
// Reset_Refcode_Arrays gives the parameter arrays their size, Delete_RefParam closes the gap a
// removed parameter leaves, and RefParam_Room tells how many entries fit. The restraint lists are
// sized by a counting pass over the code lines, which makes room for records but leaves the counts
// in use at 0. Failures are recorded in the module's error state, not thrown or returned.
constexpr int Restraint_Words = 40;
constexpr std::size_t Restraint_Word_Length = 15;

enum class Restraint_Kind { Angle, Distance, Torsion };

// The restraints a line of the kind holds, from the number of its words
// after the keyword: AFIX an angle, an optional sigma and triples of atoms;
// DFIX a distance, an optional sigma and pairs; TFIX an angle, an optional
// sigma and quadruples. 0 for a line of another kind.
int restraints_of_line(const std::string& stored, Restraint_Kind kind) {
    std::string line(core::trim(stored));
    if (line.size() > 132) line.resize(132);
    std::string key = line.substr(0, std::min<std::size_t>(4, line.size()));
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const char* keyword = kind == Restraint_Kind::Angle ? "AFIX" : kind == Restraint_Kind::Distance ? "DFIX" : "TFIX";
    if (key != keyword) return -1;
    core::Cut_First_Word(line);
    std::array<std::string, Restraint_Words> words;
    words.fill(std::string(Restraint_Word_Length, ' '));
    int n = 0;
    core::Split_Words_Quoted(line, words, n);
    // With at most 40 words, one line makes room for no more than 13 angles, 19 distances or 10
    // torsions.
    n = std::clamp(n, 0, Restraint_Words);
    switch (kind) {
    // Integer division absorbs the target and the optional sigma: two triples make 7 or 8 words,
    // and both give 2.
    case Restraint_Kind::Angle: return n / 3;
    // Pairs need the parity: 5 words are a target and two pairs (5 / 2 = 2), 6 words add a sigma
    // (6 / 2 - 1 = 2). The max turns the -1 of an empty line into 0.
    case Restraint_Kind::Distance: return std::max(0, n % 2 == 1 ? n / 2 : n / 2 - 1);
    case Restraint_Kind::Torsion: return n / 4;
    }
    return 0;
}

// Sizes and counts are cleared together, since a count must not exceed the records its vector
// holds.
void clear_restraints(Refcode_Module& m) {
    m.Distance_Restraints.clear();
    m.Angle_Restraints.clear();
    m.Torsion_Restraints.clear();
    m.Distance_Restraint_Count = m.Angle_Restraint_Count = m.Torsion_Restraint_Count = 0;
}

}  // namespace

// The instance is built at the first call and every caller gets the same object, so a change made
// through one reference is seen through all.
Refcode_Module& refcode_module() noexcept {
    static Refcode_Module module;
    return module;
}

void Clear_Refcode_Error() { refcode_module().error.clear(); }

void Reset_Refcode_Arrays(int n) {
    RefParam_List& p = refcode_module().params;
    // Assigning a fresh list also zeroes the count and RefParam_Max, which is all that n <= 0
    // needs.
    p = RefParam_List{};
    if (n <= 0) return;
    const auto size = static_cast<std::size_t>(n);
    p.Param_Value.assign(size, 0.0f);
    p.Param_Name.assign(size, std::string(Param_Name_Length, ' '));
    p.Param_Bounds.assign(size, {0.0f, 0.0f, 0.0f});
    p.Param_Condition.assign(size, 0);
    p.Param_Owner.assign(size, 0);
    p.Param_Shift.assign(size, 0.0f);
    p.Param_Sigma.assign(size, 0.0f);
    p.RefParam_Max = n;
}

void Delete_RefParam(int n) {
    Refcode_Module& m = refcode_module();
    RefParam_List& p = m.params;
    const int c = p.RefParam_Count;
    // An empty list refuses every n. The test against RefParam_Max keeps c - 1 inside arrays sized
    // by Reset_Refcode_Arrays.
    if (n < 1 || n > c || c > p.RefParam_Max) {
        m.error.set(" => Delete_RefParam: no refinable parameter number " + std::to_string(n) + " (the list holds " +
                    std::to_string(c) + ")");
        return;
    }
    // Runs upwards so that each entry is copied before it is overwritten. With c = 4 and n = 2,
    // entries 3 and 4 move to 2 and 3, then place 4 is cleared; with n = c nothing moves.
    for (int j = n; j <= c - 1; ++j) {
        p.Param_Value[j - 1] = p.Param_Value[j];
        p.Param_Name[j - 1] = p.Param_Name[j];
        p.Param_Bounds[j - 1] = p.Param_Bounds[j];
        p.Param_Condition[j - 1] = p.Param_Condition[j];
        p.Param_Owner[j - 1] = p.Param_Owner[j];
    }
    p.Param_Value[c - 1] = 0.0f;
    p.Param_Name[c - 1] = std::string(Param_Name_Length, ' ');
    p.Param_Bounds[c - 1] = {0.0f, 0.0f, 0.0f};
    p.Param_Condition[c - 1] = 0;
    p.Param_Owner[c - 1] = 0;
    p.RefParam_Count = c - 1;
}

void Size_Restraint_Lists_Multi(std::span<const core::File_Line_List> lists, std::span<int> dfix_lines,
                                std::span<int> afix_lines, std::span<int> tfix_lines) {
    Refcode_Module& m = refcode_module();
    clear_restraints(m);
    // The numbers are only incremented below, so they must start at 0. The whole span is zeroed,
    // also any part beyond the lists looked at.
    std::fill(dfix_lines.begin(), dfix_lines.end(), 0);
    std::fill(afix_lines.begin(), afix_lines.end(), 0);
    std::fill(tfix_lines.begin(), tfix_lines.end(), 0);
    // The shortest span sets how many lists are read, so no per-list number is written out of
    // range.
    const std::size_t count = std::min({lists.size(), dfix_lines.size(), afix_lines.size(), tfix_lines.size()});
    auto total = [&](Restraint_Kind kind, std::span<int> per_list) {
        int sum = 0;
        for (std::size_t l = 0; l < count; ++l) {
            const core::File_Line_List& list = lists[l];
            const int lines = std::min<int>(list.Line_Count, static_cast<int>(list.Lines.size()));
            for (int k = 0; k < lines; ++k) {
                const int n = restraints_of_line(list.Lines[static_cast<std::size_t>(k)], kind);
                // -1 marks a line of another kind. A line of this kind without a complete group
                // gives 0: it is counted in per_list but adds no room.
                if (n < 0) continue;
                sum += n;
                ++per_list[l];
            }
        }
        return sum;
    };
    // Each kind takes its own pass over all lists. The records are default ones and the counts
    // stay 0 until restraints are read.
    m.Angle_Restraints.assign(static_cast<std::size_t>(total(Restraint_Kind::Angle, afix_lines)), {});
    m.Distance_Restraints.assign(static_cast<std::size_t>(total(Restraint_Kind::Distance, dfix_lines)), {});
    m.Torsion_Restraints.assign(static_cast<std::size_t>(total(Restraint_Kind::Torsion, tfix_lines)), {});
}

// Treats the one list as a span of length 1; the numbers of lines are dropped.
void Size_Restraint_Lists(const core::File_Line_List& lines) {
    int d = 0, a = 0, t = 0;
    Size_Restraint_Lists_Multi(std::span<const core::File_Line_List>(&lines, 1), std::span<int>(&d, 1),
                               std::span<int>(&a, 1), std::span<int>(&t, 1));
}

int RefParam_Room() noexcept {
    const RefParam_List& p = refcode_module().params;
    const std::size_t held = std::min({p.Param_Value.size(), p.Param_Name.size(), p.Param_Bounds.size(),
                                       p.Param_Condition.size(), p.Param_Owner.size(), p.Param_Shift.size(),
                                       p.Param_Sigma.size()});
    // A negative RefParam_Max is raised to 0 before the cast, which would otherwise turn it into a
    // huge size and let the arrays' room win.
    return static_cast<int>(std::min(static_cast<std::size_t>(std::max(p.RefParam_Max, 0)), held));
}

// Only records the error; the caller itself must leave the list and the slot's code as they were.
void Refuse_Full_RefParam_List(std::string_view name) {
    refcode_module().error.set("No room for the refinable parameter " + std::string(core::trim(name)) +
                               ": the list holds at most " + std::to_string(RefParam_Room()) + " parameters");
}

}  // namespace kestrel::coolsearch
