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

// Component by component: std::array's == goes through memcmp.
bool same(const Hkl& a, const Hkl& b) noexcept { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
bool is_null(const Hkl& a) noexcept { return a[0] == 0 && a[1] == 0 && a[2] == 0; }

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

// The l of the scan that can lie within s_max for the given h and k: the
// roots of the metric's quadratic in l for a limit raised by 1e-4, widened
// by two, so that rounding never drops one (a reflection on the limit, whose
// single-precision s is s_max exactly, may lie just beyond it in double);
// Reflection_Sintl decides each of them. The whole range when the quadratic
// is too flat for the margin to be safe.
std::pair<int, int> l_window(const Crystal_Cell& cell, int h, int k, float s_max, int lo, int hi) {
    const Mat3<float>& g = cell.GR;
    const double a = g(2, 2), x = h, y = k;
    const double limit = 4.0 * double(s_max) * double(s_max) * (1.0 + 1.0e-4);
    if (!(a > 1.0e-4 * limit)) return {lo, hi};
    const double b = 2.0 * (double(g(0, 2)) * x + double(g(1, 2)) * y);
    const double c = double(g(0, 0)) * x * x + double(g(1, 1)) * y * y + 2.0 * double(g(0, 1)) * x * y;
    const double disc = b * b - 4.0 * a * (c - limit);
    if (std::isnan(disc)) return {lo, hi};  // a metric that is not finite: as scanned
    if (disc < 0.0) return {lo, lo - 1};
    const double r = std::sqrt(disc);
    const double l1 = (-b - r) / (2.0 * a) - 2.0, l2 = (-b + r) / (2.0 * a) + 2.0;
    const int from = l1 <= double(lo) ? lo : static_cast<int>(std::floor(l1));
    const int to = l2 >= double(hi) ? hi : static_cast<int>(std::ceil(l2));
    return {from, to};
}

// Where a rule can accept nothing in a scan of indices that are all 0 or
// more (the scan of the orthorhombic and higher classes on their own axes):
// there the indices are their own normalised form, m-3m accepts l <= k <= h,
// m-3 l <= k and l <= h (l = k <= h or l below both), 4/mmm and 6/mmm
// k <= h. The scan skips the rest, whose members the rule would refuse.
struct Bounds {
    bool k_up_to_h = false, l_up_to_k = false, l_up_to_h = false;
};

Bounds rule_bounds(const Asu_Rule& rule, const Scan& scan) noexcept {
    Bounds b;
    if (rule.rhombohedral || scan.lo[0] != 0 || scan.lo[1] != 0 || scan.lo[2] != 0) return b;
    switch (rule.kind) {
        case Asu_Rule_Kind::M3m: b.k_up_to_h = b.l_up_to_k = true; break;
        case Asu_Rule_Kind::M3: b.l_up_to_k = b.l_up_to_h = true; break;
        case Asu_Rule_Kind::T4mmm:
        case Asu_Rule_Kind::H6mmm: b.k_up_to_h = true; break;
        default: break;
    }
    return b;
}

// Where the unique scan writes: a work list of at most capacity entries, or
// the caller's records themselves.
struct Vector_Store {
    std::vector<Hkl_Record> list;
    std::size_t capacity = 0;
    bool full() const noexcept { return list.size() >= capacity; }
    void put(const Hkl_Record& r) { list.push_back(r); }
    void reserve(std::size_t n) { list.reserve(std::min({n, capacity, std::size_t{1} << 22})); }
};
struct Span_Store {
    std::span<Hkl_Record> refs;
    std::size_t size = 0;
    bool full() const noexcept { return size >= refs.size(); }
    void put(const Hkl_Record& r) noexcept { refs[size++] = r; }
    void reserve(std::size_t) noexcept {}
};

// The unique scan into out (until it is full: cut). asu_variant: mates
// always skipped, stop at once at the capacity.
template <class Store>
void unique_list(const Crystal_Cell& cell, const Space_Group_Data& g, bool friedel, float s_min, float s_max,
                 bool asu_variant, Store& out, bool& cut) {
    cut = false;
    // Without Friedel pairs, the mate of an acentric group's reflection is
    // another reflection: listed apart (as scanned).
    const bool keep_mates = !asu_variant && !friedel && !centric(g);
    Scan scan = unique_scan(cell, g, s_max, asu_variant, keep_mates);
    const Asu_Rule rule = asu_rule_of(g);
    const Reflection_Absence_Test absence(g);
    const Reflection_Multiplicity_Test multiplicity(g, friedel);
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
                    if (out.full()) {
                        cut = true;
                        return;
                    }
                    out.put({H, multiplicity.multiplicity(H), s});
                }
        return;
    }
    {
        // Room for the list of the whole scan, at most the capacity.
        std::size_t box = 1;
        for (int i = 0; i < 3; ++i) box *= static_cast<std::size_t>(std::max(scan.hi[i] - scan.lo[i] + 1, 1));
        out.reserve(box);
    }
    const Bounds bounds = rule_bounds(rule, scan);
    for (int h = scan.lo[0]; h <= scan.hi[0]; ++h) {
        const int k_to = bounds.k_up_to_h ? std::min(scan.hi[1], h) : scan.hi[1];
        for (int k = scan.lo[1]; k <= k_to; ++k) {
            auto [l_from, l_to] = l_window(cell, h, k, s_max, scan.lo[2], scan.hi[2]);
            if (bounds.l_up_to_k) l_to = std::min(l_to, k);
            if (bounds.l_up_to_h) l_to = std::min(l_to, h);
            for (int l = l_from; l <= l_to; ++l) {
                const Hkl H{h, k, l};
                if (h == 0 && k == 0 && l == 0) continue;
                // The rule first: a few integer tests against a square root.
                Hkl K = apply_asu_rule(rule, H);
                if (is_null(K)) continue;
                const float s = Reflection_Sintl(H, cell);
                if (s > s_max || s < s_min) continue;
                if (same(K, Hkl{-h, -k, -l})) {
                    // The mate is listed apart only when it is another set:
                    // a mate equivalent by a rotation is listed as K already.
                    if (!keep_mates || Reflections_Equivalent(H, K, g, false)) continue;
                    K = H;
                }
                if (absence.absent(H)) continue;
                if (out.full()) {
                    cut = true;
                    return;
                }
                out.put({K, multiplicity.multiplicity(K), s});
            }
        }
    }
}

std::pair<float, float> s_limits(float v1, float v2, std::string_view mode) {
    if (!mode.empty() && (mode[0] == 'r' || mode[0] == 'R'))
        return {1.0f / (2.0f * std::max(v1, v2)), 1.0f / (2.0f * std::min(v1, v2))};
    return {std::min(v1, v2), std::max(v1, v2)};
}

// A unique list with the order its entries are written in: increasing S by
// the library's index sort, or the scan's order (no_order).
struct Ordered_List {
    std::vector<Hkl_Record> list;
    std::vector<int> order;  // order[i]: the entry written i-th
};

Ordered_List unique_ordered(const Crystal_Cell& cell, const Space_Group_Data& g, bool friedel, float v1,
                            float v2, std::string_view mode, std::size_t capacity, std::optional<bool> no_order) {
    const auto [s_min, s_max] = s_limits(v1, v2, mode);
    bool cut = false;
    Vector_Store store{{}, capacity};
    unique_list(cell, g, friedel, s_min, s_max, false, store, cut);
    Ordered_List r;
    r.list = std::move(store.list);
    const int n = static_cast<int>(r.list.size());
    r.order.resize(r.list.size());
    if (no_order.value_or(false) || n < 2) {
        for (int i = 0; i < n; ++i) r.order[static_cast<std::size_t>(i)] = i;
        return r;
    }
    std::vector<float> s(r.list.size());
    for (std::size_t i = 0; i < r.list.size(); ++i) s[i] = r.list[i].S;
    core::SORT(s, n, r.order);
    return r;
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
    // Written into refs as scanned, then put in order.
    const auto [s_min, s_max] = s_limits(value1, value2, mode);
    bool cut = false;
    Span_Store store{refs};
    unique_list(cell, group, friedel, s_min, s_max, false, store, cut);
    n = static_cast<int>(store.size);
    if (no_order.value_or(false) || n < 2) return;
    std::vector<float> s(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = refs[i].S;
    std::vector<int> order(static_cast<std::size_t>(n));
    core::SORT(s, n, order);
    // A gather from a copy: independent reads, unlike a permutation in place.
    const std::vector<Hkl_Record> scanned(refs.begin(), refs.begin() + n);
    for (std::size_t i = 0; i < order.size(); ++i) refs[i] = scanned[static_cast<std::size_t>(order[i])];
}

void Generate_Reflections_Refl(const Crystal_Cell& cell, const Space_Group_Data& group, bool friedel,
                               float value1, float value2, std::string_view mode, int& n,
                               std::span<Reflection> refs, std::optional<bool> no_order) {
    const Ordered_List r = unique_ordered(cell, group, friedel, value1, value2, mode, refs.size(), no_order);
    for (std::size_t i = 0; i < r.order.size(); ++i) {
        const Hkl_Record& e = r.list[static_cast<std::size_t>(r.order[i])];
        refs[i].H = e.H;
        refs[i].Mult = e.Mult;
        refs[i].S = e.S;
    }
    n = static_cast<int>(r.list.size());
}

void Generate_Reflection_List(const Crystal_Cell& cell, const Space_Group_Data& group, bool friedel,
                              float value1, float value2, std::string_view mode, int max_ref,
                              Reflection_List& list, std::optional<bool> no_order) {
    Allocate_Reflection_List(list);
    const Ordered_List r = unique_ordered(cell, group, friedel, value1, value2, mode,
                                          static_cast<std::size_t>(std::max(max_ref, 0)), no_order);
    list.Refs.resize(r.list.size());
    for (std::size_t i = 0; i < r.order.size(); ++i) {
        const Hkl_Record& e = r.list[static_cast<std::size_t>(r.order[i])];
        list.Refs[i].H = e.H;
        list.Refs[i].Mult = e.Mult;
        list.Refs[i].S = e.S;
    }
    list.Num_Refs = static_cast<int>(r.list.size());
}

void Generate_Reflections_Asu(const Crystal_Cell& cell, const Space_Group_Data& group, bool friedel,
                              float value1, float value2, int& n, std::span<Hkl_Record> refs) {
    bool cut = false;
    Span_Store store{refs};
    unique_list(cell, group, friedel, std::min(value1, value2), std::max(value1, value2), true, store, cut);
    n = static_cast<int>(store.size);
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
