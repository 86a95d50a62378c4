// SPDX-License-Identifier: GPL-3.0-or-later
// Subgroups from the lattice and at most two operators of a group.
#include "kestrel/symmetry/subgroups.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/identify_group.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace kestrel::symmetry {

namespace {

// Generator texts are held in 30 characters.
constexpr std::size_t generator_length = 30;

const std::string& text_at(const Space_Group_Data& g, int position) {
    static const std::string blank(50, ' ');
    if (position < 0 || static_cast<std::size_t>(position) >= g.Operator_Texts.size()) return blank;
    return g.Operator_Texts[static_cast<std::size_t>(position)];
}

class Subgroup_Search {
public:
    Subgroup_Search(const Space_Group_Data& group, std::span<Space_Group_Data> subgroups)
        : group_(group), subgroups_(subgroups) {}

    int kept() const noexcept { return kept_; }
    bool full() const noexcept { return static_cast<std::size_t>(kept_) >= subgroups_.size(); }

    // Builds the group of the generators into the next free element; a new
    // group is named and kept, and for a centric group the same generators
    // with the inversion are tried next. False when the list was full.
    bool trial(std::vector<std::string> generators) {
        if (full()) return false;
        if (!build(generators)) return true;
        if (group_.Centre_Kind == 1) return true;
        generators.push_back(core::fixed(text_at(group_, group_.Reduced_Op_Count), generator_length));
        if (full()) return false;
        build(generators);
        return true;
    }

private:
    // True when the group built is new (and then kept).
    bool build(const std::vector<std::string>& generators) {
        Space_Group_Data& next = subgroups_[static_cast<std::size_t>(kept_)];
        Set_SpaceGroup(" ", next, std::span<const std::string>(generators), static_cast<int>(generators.size()),
                       "gen");
        if (Symmetry_Error()) return false;
        for (int s = 0; s < kept_; ++s)
            if (Equal_Space_Groups(subgroups_[static_cast<std::size_t>(s)], next)) return false;
        Identify_Group_By_Hall_Symbol(next);
        ++kept_;
        return true;
    }

    const Space_Group_Data& group_;
    std::span<Space_Group_Data> subgroups_;
    int kept_ = 0;
};

}  // namespace

void Subgroups_From_Generator_Pairs(const Space_Group_Data& group, std::span<Space_Group_Data> subgroups,
                                    int& count, std::optional<core::MatView<bool>> membership) {
    for (Space_Group_Data& s : subgroups) s = Space_Group_Data{};
    count = 0;

    // Operators without centring translations: the reduced set, and for a
    // centric group its inversion half. The counts are taken no further than
    // the texts the record holds (m centring blocks of p texts), so a record
    // with counts beyond its arrays costs no more trials than a complete one.
    const int held = static_cast<int>(
        std::min(group.Operator_Texts.size(),
                 static_cast<std::size_t>(std::max(group.General_Multiplicity, 0))));
    const int per_coset = group.Centre_Kind == 1 ? 1 : 2;
    const int blocks = std::clamp(group.Centring_Count, 1, std::max(held, 1));
    const int p = per_coset * std::clamp(group.Reduced_Op_Count, 0, held / (blocks * per_coset));
    const int centrings = p == 0 ? 1 : blocks;
    std::vector<std::string> lattice;
    for (int i = 2; i <= centrings; ++i)
        lattice.push_back(core::fixed(text_at(group, p * (i - 1)), generator_length));

    Subgroup_Search search(group, subgroups);
    auto with = [&](std::initializer_list<int> positions) {
        std::vector<std::string> g = lattice;
        for (int position : positions) g.push_back(core::fixed(text_at(group, position), generator_length));
        return g;
    };
    bool room = search.trial(lattice);
    for (int i = 1; room && i < p; ++i) room = search.trial(with({i}));
    for (int i = 1; room && i < p - 1; ++i)
        for (int j = i + 1; room && j < p; ++j) room = search.trial(with({i, j}));
    count = search.kept();
    if (!room || !membership) return;

    core::MatView<bool> table = *membership;
    for (std::ptrdiff_t i = 0; i < table.rows(); ++i)
        for (std::ptrdiff_t j = 0; j < table.cols(); ++j) table(i, j) = false;
    for (int s = 0; s < count && s < table.cols(); ++s) {
        const Space_Group_Data& sub = subgroups[static_cast<std::size_t>(s)];
        int q = 0;
        for (int j = 0; j < group.General_Multiplicity && j < table.rows(); ++j) {
            const std::string& want = text_at(group, j);
            for (int r = q; r < sub.General_Multiplicity; ++r) {
                if (core::equal_padded(text_at(sub, r), want)) {
                    table(j, s) = true;
                    q = r + 1;
                    break;
                }
            }
        }
    }
}

}  // namespace kestrel::symmetry
