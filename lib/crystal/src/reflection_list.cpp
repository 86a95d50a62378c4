// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/reflection_list.hpp"

#include "kestrel/core/maths.hpp"

#include <algorithm>
#include <cmath>

namespace kestrel::crystal {

namespace {

using symmetry::Space_Group_Data;

bool centric(const Space_Group_Data& g) noexcept { return g.Centre_Kind == 0 || g.Centre_Kind == 2; }

int index_max(float length, float s_max) {
    const float x = 2.0f * length * s_max + 1.0f;
    if (!(x < 1.0e6f)) return x >= 1.0e6f ? 1000000 : 0;  // beyond any list a program can hold
    return static_cast<int>(std::lround(x));
}

std::array<int, 3> index_maxima(const Crystal_Cell& cell, float s_max) {
    return {index_max(cell.Lengths[0], s_max), index_max(cell.Lengths[1], s_max),
            index_max(cell.Lengths[2], s_max)};
}

// Whether the lower limit of h, k, l is minus its maximum (else 0).
using Lower = std::array<bool, 3>;

Lower lower_limits(const Space_Group_Data& g, bool strip_blanks) {
    const int n = g.Group_Number;
    if (n == 1 || n == 2) return {true, true, false};
    if (n >= 3 && n <= 15) {
        std::string_view t = std::string_view(g.Table_Setting).substr(0, 2);
        if (strip_blanks)
            while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        char c = t.empty() ? ' ' : t[0];
        if (c == '-') c = t.size() > 1 ? t[1] : ' ';
        if (c == 'a') return {false, true, false};
        return {true, false, false};
    }
    if (n >= 143 && n <= 148) return {false, true, false};
    switch (n) {
        case 149: case 151: case 153: case 157: case 159: case 162: case 163: return {false, false, true};
        default: break;
    }
    if (n >= 16 && n <= 230) return {false, false, false};
    return {true, true, false};
}

struct Scan {
    std::array<int, 3> lo{}, hi{};
};

Scan unique_scan(const Crystal_Cell& cell, const Space_Group_Data& g, float s_max, bool asu_variant,
                 bool both_mates) {
    Scan s;
    s.hi = index_maxima(cell, s_max);
    Lower lower = lower_limits(g, asu_variant);
    // Rhombohedral-axes settings have their accepted members anywhere, and a
    // list that keeps Friedel mates apart needs the other half too.
    if (on_rhombohedral_axes(g) || both_mates) lower = {true, true, true};
    for (int i = 0; i < 3; ++i) s.lo[i] = lower[i] ? -s.hi[i] : 0;
    return s;
}

bool numbered(const Space_Group_Data& g) noexcept { return g.Group_Number >= 1 && g.Group_Number <= 230; }

// The member of H's set of equivalents that stands for the set in the list
// of a group without a table number, whose operators need not lie in the
// orientation the Laue-class rules assume: the one member the rule accepts
// when it accepts exactly one, else the largest member. The set holds the
// Friedel mates when doubled; otherwise a member whose mate the rule
// accepts is accepted too (mates listed apart).
Hkl set_representative(const Hkl& H, const Space_Group_Data& g, const Asu_Rule& rule, bool doubled,
                       std::vector<Hkl>& orbit) {
    int n = 0;
    Equivalent_Reflections(H, g, doubled, n, orbit);
    Hkl accepted{}, largest = H;
    int count = 0;
    for (const Hkl& m : orbit) {
        largest = std::max(largest, m);
        const Hkl K = apply_asu_rule(rule, m);
        if (K == Hkl{}) continue;
        if (K == m || (!doubled && K == Hkl{-m[0], -m[1], -m[2]})) {
            accepted = m;
            ++count;
        }
    }
    return count == 1 ? accepted : largest;
}

// The unique scan into a work list (at most capacity entries). asu_variant:
// mates always skipped, stop at once at the capacity.
std::vector<Hkl_Record> unique_list(const Crystal_Cell& cell, const Space_Group_Data& g, bool friedel,
                                    float s_min, float s_max, std::size_t capacity, bool asu_variant,
                                    bool& cut) {
    std::vector<Hkl_Record> out;
    cut = false;
    // Without Friedel pairs, the mate of an acentric group's reflection is
    // another reflection: listed apart (as scanned).
    const bool keep_mates = !asu_variant && !friedel && !centric(g);
    Scan scan = unique_scan(cell, g, s_max, asu_variant, keep_mates);
    const Asu_Rule rule = asu_rule_of(g);
    const Reflection_Absence_Test absence(g);
    if (!numbered(g)) {
        // No table setting: the rules' lower limits and accepted members are
        // those of the standard orientations, which such a group need not
        // have. The whole box is scanned and each set of equivalents is
        // listed once, by its representative.
        for (int i = 0; i < 3; ++i) scan.lo[i] = -scan.hi[i];
        const bool doubled = !keep_mates;
        std::vector<Hkl> orbit;
        for (int h = scan.lo[0]; h <= scan.hi[0]; ++h)
            for (int k = scan.lo[1]; k <= scan.hi[1]; ++k)
                for (int l = scan.lo[2]; l <= scan.hi[2]; ++l) {
                    const Hkl H{h, k, l};
                    if (h == 0 && k == 0 && l == 0) continue;
                    const float s = Reflection_Sintl(H, cell);
                    if (s > s_max || s < s_min) continue;
                    if (set_representative(H, g, rule, doubled, orbit) != H) continue;
                    if (absence.absent(H)) continue;
                    if (out.size() >= capacity) {
                        cut = true;
                        return out;
                    }
                    out.push_back({H, Reflection_Multiplicity(H, g, friedel), s});
                }
        return out;
    }
    for (int h = scan.lo[0]; h <= scan.hi[0]; ++h)
        for (int k = scan.lo[1]; k <= scan.hi[1]; ++k)
            for (int l = scan.lo[2]; l <= scan.hi[2]; ++l) {
                const Hkl H{h, k, l};
                if (h == 0 && k == 0 && l == 0) continue;
                const float s = Reflection_Sintl(H, cell);
                if (s > s_max || s < s_min) continue;
                Hkl K = apply_asu_rule(rule, H);
                if (K == Hkl{}) continue;
                if (K == Hkl{-h, -k, -l}) {
                    // The mate is listed apart only when it is another set:
                    // a mate equivalent by a rotation is listed as K already.
                    if (!keep_mates || Reflections_Equivalent(H, K, g, false)) continue;
                    K = H;
                }
                if (absence.absent(H)) continue;
                if (out.size() >= capacity) {
                    cut = true;
                    return out;
                }
                out.push_back({K, Reflection_Multiplicity(K, g, friedel), s});
            }
    return out;
}

std::pair<float, float> s_limits(float v1, float v2, std::string_view mode) {
    if (!mode.empty() && (mode[0] == 'r' || mode[0] == 'R'))
        return {1.0f / (2.0f * std::max(v1, v2)), 1.0f / (2.0f * std::min(v1, v2))};
    return {std::min(v1, v2), std::max(v1, v2)};
}

// The list in increasing S by the library's index sort.
void order_by_s(std::vector<Hkl_Record>& list) {
    const int n = static_cast<int>(list.size());
    if (n < 2) return;
    std::vector<float> s(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) s[i] = list[i].S;
    std::vector<int> index(list.size());
    core::SORT(s, n, index);
    std::vector<Hkl_Record> sorted;
    sorted.reserve(list.size());
    for (int i : index) sorted.push_back(list[static_cast<std::size_t>(i)]);
    list = std::move(sorted);
}

std::vector<Hkl_Record> unique_ordered(const Crystal_Cell& cell, const Space_Group_Data& g, bool friedel,
                                       float v1, float v2, std::string_view mode, std::size_t capacity,
                                       std::optional<bool> no_order) {
    const auto [s_min, s_max] = s_limits(v1, v2, mode);
    bool cut = false;
    std::vector<Hkl_Record> list = unique_list(cell, g, friedel, s_min, s_max, capacity, false, cut);
    if (!no_order.value_or(false)) order_by_s(list);
    return list;
}

// The box scan: order[0] fastest, order[2] slowest (1 h, 2 k, 3 l).
template <class Sink>
void box_scan(const Crystal_Cell& cell, const Space_Group_Data& g, float smin, float smax,
              std::optional<std::array<int, 3>> order, std::optional<std::array<int, 6>> limits, Sink&& sink) {
    const std::array<int, 3> m = index_maxima(cell, smax);
    std::array<int, 6> lim = limits.value_or(std::array<int, 6>{-m[0], -m[1], -m[2], m[0], m[1], m[2]});
    std::array<int, 3> o = order.value_or(std::array<int, 3>{3, 2, 1});
    // An order that is not a permutation of 1, 2, 3 falls back to the default.
    std::array<int, 3> check = o;
    std::sort(check.begin(), check.end());
    if (check != std::array<int, 3>{1, 2, 3}) o = {3, 2, 1};
    const int slow = o[2] - 1, mid = o[1] - 1, fast = o[0] - 1;
    const Reflection_Absence_Test absence(g);
    Hkl H;
    for (int a = lim[slow]; a <= lim[slow + 3]; ++a) {
        H[slow] = a;
        for (int b = lim[mid]; b <= lim[mid + 3]; ++b) {
            H[mid] = b;
            for (int c = lim[fast]; c <= lim[fast + 3]; ++c) {
                H[fast] = c;
                if (H == Hkl{}) continue;
                const float s = Reflection_Sintl(H, cell);
                if (s > smax || s < smin) continue;
                if (absence.absent(H)) continue;
                if (!sink(Hkl_Record{H, Reflection_Multiplicity(H, g, false), s})) return;
            }
        }
    }
}

}  // namespace

void Allocate_Reflection_List(Reflection_List& list, std::optional<int> n) {
    list.Refs = std::vector<Reflection>();
    list.Num_Refs = n.value_or(0);
    if (n && *n > 0) list.Refs.resize(static_cast<std::size_t>(*n));
}

void Generate_Unique_Reflections(const Crystal_Cell& cell, const Space_Group_Data& group, bool friedel,
                                 float value1, float value2, std::string_view mode, int& n,
                                 std::span<Hkl_Record> refs, std::optional<bool> no_order) {
    const std::vector<Hkl_Record> list =
        unique_ordered(cell, group, friedel, value1, value2, mode, refs.size(), no_order);
    std::copy(list.begin(), list.end(), refs.begin());
    n = static_cast<int>(list.size());
}

void Generate_Reflections_Refl(const Crystal_Cell& cell, const Space_Group_Data& group, bool friedel,
                               float value1, float value2, std::string_view mode, int& n,
                               std::span<Reflection> refs, std::optional<bool> no_order) {
    const std::vector<Hkl_Record> list =
        unique_ordered(cell, group, friedel, value1, value2, mode, refs.size(), no_order);
    for (std::size_t i = 0; i < list.size(); ++i) {
        refs[i].H = list[i].H;
        refs[i].Mult = list[i].Mult;
        refs[i].S = list[i].S;
    }
    n = static_cast<int>(list.size());
}

void Generate_Reflection_List(const Crystal_Cell& cell, const Space_Group_Data& group, bool friedel,
                              float value1, float value2, std::string_view mode, int max_ref,
                              Reflection_List& list, std::optional<bool> no_order) {
    Allocate_Reflection_List(list);
    const std::vector<Hkl_Record> work = unique_ordered(
        cell, group, friedel, value1, value2, mode, static_cast<std::size_t>(std::max(max_ref, 0)), no_order);
    list.Refs.resize(work.size());
    for (std::size_t i = 0; i < work.size(); ++i) {
        list.Refs[i].H = work[i].H;
        list.Refs[i].Mult = work[i].Mult;
        list.Refs[i].S = work[i].S;
    }
    list.Num_Refs = static_cast<int>(work.size());
}

void Generate_Reflections_Asu(const Crystal_Cell& cell, const Space_Group_Data& group, bool friedel,
                              float value1, float value2, int& n, std::span<Hkl_Record> refs) {
    bool cut = false;
    const std::vector<Hkl_Record> list = unique_list(cell, group, friedel, std::min(value1, value2),
                                                     std::max(value1, value2), refs.size(), true, cut);
    std::copy(list.begin(), list.end(), refs.begin());
    n = static_cast<int>(list.size());
}

void Generate_Reflections_Box(const Crystal_Cell& cell, const Space_Group_Data& group, float smin, float smax,
                              int& n, Reflection_List& list, std::optional<std::array<int, 3>> order,
                              std::optional<std::array<int, 6>> limits) {
    Allocate_Reflection_List(list);
    const std::array<int, 3> m = index_maxima(cell, smax);
    const long long b = (2LL * m[0] + 1) * (2LL * m[1] + 1) * (2LL * m[2] + 1);
    const std::size_t capacity = b > 0 ? static_cast<std::size_t>(b) : 0;
    std::vector<Hkl_Record> work;
    box_scan(cell, group, smin, smax, order, limits, [&](const Hkl_Record& r) {
        if (work.size() >= capacity) return false;
        work.push_back(r);
        return true;
    });
    list.Refs.resize(work.size());
    for (std::size_t i = 0; i < work.size(); ++i) {
        list.Refs[i].H = work[i].H;
        list.Refs[i].Mult = work[i].Mult;
        list.Refs[i].S = work[i].S;
    }
    list.Num_Refs = n = static_cast<int>(work.size());
}

void Generate_Reflections_Box_Hkl(const Crystal_Cell& cell, const Space_Group_Data& group, float smin,
                                  float smax, int& n, std::span<Hkl_Record> refs,
                                  std::optional<std::array<int, 3>> order,
                                  std::optional<std::array<int, 6>> limits) {
    std::size_t count = 0;
    box_scan(cell, group, smin, smax, order, limits, [&](const Hkl_Record& r) {
        if (count >= refs.size()) return false;
        refs[count++] = r;
        return true;
    });
    n = static_cast<int>(count);
}

}  // namespace kestrel::crystal
