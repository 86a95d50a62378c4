// SPDX-License-Identifier: GPL-3.0-or-later
// Closure of a space group from its generators, in exact twelfths.
#include "kestrel/symmetry/closure.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/point_groups.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "symmetry_caches.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

namespace kestrel::symmetry {

using core::Mat3;
using core::Vec3;

namespace {

constexpr int mod12(long long x) noexcept { return static_cast<int>(((x % 12) + 12) % 12); }

const Mat3<int> identity3 = Mat3<int>::identity();

using core::negated;
const Mat3<int> minus_identity3 = negated(Mat3<int>::identity());

bool is_zero(const Mat3<int>& m) noexcept { return m == Mat3<int>{}; }

bool rotation_in_range(const Mat3<int>& m) noexcept {
    return std::all_of(m.e.begin(), m.e.end(), [](int v) {
        return v >= -Max_Closure_Rotation_Element && v <= Max_Closure_Rotation_Element;
    });
}

Vec3<int> column4(const Seitz_12& s) noexcept { return {s(0, 3), s(1, 3), s(2, 3)}; }

// Reduction of a translation in twelfths by the lattice. The power form
// returns whether the power is to be dropped.
constexpr bool reduce_by_lattice(Vec3<int>& t, int lattice, std::span<const int> maxima,
                       bool power_form) noexcept {
    bool applied = false;
    switch (lattice) {
        case 2:
            if (t[1] >= 6 && t[2] >= 6) {
                t[1] %= 6, t[2] %= 6, applied = true;
                return power_form && applied && t[1] == 0 && t[2] == 0;
            }
            return false;
        case 3:
            if (t[0] >= 6 && t[2] >= 6) {
                t[0] %= 6, t[2] %= 6;
                return power_form && t[0] == 0 && t[2] == 0;
            }
            return false;
        case 4:
            if (t[0] >= 6 && t[1] >= 6) {
                t[0] %= 6, t[1] %= 6;
                return power_form && t[0] == 0 && t[1] == 0;
            }
            return false;
        case 5:
            if (t[0] >= 6 && t[1] >= 6 && t[2] >= 6) {
                t[0] %= 6, t[1] %= 6, t[2] %= 6;
                applied = true;
            }
            break;
        case 6:
            if (t[0] >= 8 && t[1] >= 4 && t[2] >= 4) {
                t[0] %= 8, t[1] %= 4, t[2] %= 4;
                applied = true;
            } else if (t[0] >= 4 && t[0] < 8 && t[1] >= 8 && t[2] >= 8) {
                t[0] %= 4, t[1] %= 8, t[2] %= 8;
                applied = true;
            }
            break;
        case 7:
            if (t[1] >= 6 && t[2] >= 6) {
                t[1] %= 6, t[2] %= 6;
                applied = true;
            } else if (t[1] >= 6 && t[2] < 6 && t[0] >= 6) {
                t[0] %= 6, t[1] %= 6;
                applied = true;
            } else if (t[1] < 6 && t[0] >= 6 && t[2] >= 6) {
                t[0] %= 6, t[2] %= 6;
                applied = true;
            }
            break;
        case 8: {
            const Vec3<int> before = t;
            for (const int m : maxima) {
                if (m <= 0) continue;  // no usable maximum: left out
                const Vec3<int>& c = power_form ? t : before;
                if (c[0] >= m && c[1] >= m && c[2] >= m) {
                    t[0] %= m, t[1] %= m, t[2] %= m;
                    if (power_form && t[0] == 0 && t[1] == 0 && t[2] == 0) return true;
                }
            }
            return false;
        }
        default: return false;
    }
    return power_form && applied && t[0] == 0 && t[1] == 0 && t[2] == 0;
}

constexpr bool lattice_equivalent(const Vec3<int>& x, int lattice, std::span<const int> maxima) noexcept {
    const auto pair = [](int a, int b) { return (a == 0 && b == 0) || (a == 6 && b == 6); };
    switch (lattice) {
        case 2: return pair(x[1], x[2]);
        case 3: return pair(x[0], x[2]);
        case 4: return pair(x[0], x[1]);
        case 5: return x == Vec3<int>{0, 0, 0} || x == Vec3<int>{6, 6, 6};
        case 6:
            return x == Vec3<int>{0, 0, 0} || x == Vec3<int>{8, 4, 4} || x == Vec3<int>{4, 8, 8};
        case 7: return pair(x[0], x[1]) || pair(x[0], x[2]) || pair(x[1], x[2]);
        case 8:
            if (x == Vec3<int>{0, 0, 0}) return true;
            for (const int m : maxima)
                if (m > 0 && x == Vec3<int>{m, m, m}) return true;
            return false;
        default: return false;
    }
}

// The rotation of a table entry folded into one word (7 low bits of each
// element) for a quick first comparison; equal keys are then compared in full.
std::uint64_t rotation_key(const Seitz_12& s) noexcept {
    std::uint64_t k = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) k = (k << 7) | (static_cast<std::uint64_t>(s(i, j)) & 0x7fu);
    return k;
}

bool same_rotation(const Seitz_12& a, const Seitz_12& b) noexcept {
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            if (a(i, j) != b(i, j)) return false;
    return true;
}

// The entries of a completion table chained by rotation key, so that an
// entry of a given rotation is found without a scan of the table.
struct Rotation_Index {
    static constexpr int buckets = 64;
    std::array<std::int8_t, buckets> head;
    std::array<std::int8_t, Closure_Table_Capacity> next{};
    std::array<std::uint64_t, Closure_Table_Capacity> keys{};
    Rotation_Index() noexcept { head.fill(-1); }
    static int bucket(std::uint64_t key) noexcept { return static_cast<int>((key * 0x9E3779B97F4A7C15ull) >> 58); }
    void add(int k, std::uint64_t key) noexcept {
        const int b = bucket(key);
        keys[static_cast<std::size_t>(k)] = key;
        next[static_cast<std::size_t>(k)] = head[static_cast<std::size_t>(b)];
        head[static_cast<std::size_t>(b)] = static_cast<std::int8_t>(k);
    }
};

// Whether p equals an entry of the table: only entries of its rotation key
// can.
bool held_exactly(const std::array<Seitz_12, Closure_Table_Capacity>& table, const Rotation_Index& index,
                  const Seitz_12& p) noexcept {
    const std::uint64_t rp = rotation_key(p);
    for (int k = index.head[static_cast<std::size_t>(Rotation_Index::bucket(rp))]; k >= 0;
         k = index.next[static_cast<std::size_t>(k)])
        if (index.keys[static_cast<std::size_t>(k)] == rp && table[static_cast<std::size_t>(k)] == p) return true;
    return false;
}

// Whether p equals an entry of the table, or has its rotation and a
// translation that differs from (or adds up with) the entry's by a vector
// that passes the lattice's equivalence test.
bool held_modulo_lattice(const std::array<Seitz_12, Closure_Table_Capacity>& table, const Rotation_Index& index,
                         const Seitz_12& p, int lattice_index, std::span<const int> maxima) noexcept {
    const std::uint64_t rp = rotation_key(p);
    for (int k = index.head[static_cast<std::size_t>(Rotation_Index::bucket(rp))]; k >= 0;
         k = index.next[static_cast<std::size_t>(k)]) {
        if (index.keys[static_cast<std::size_t>(k)] != rp) continue;
        const Seitz_12& q = table[static_cast<std::size_t>(k)];
        if (!same_rotation(p, q)) continue;
        if (p(0, 3) == q(0, 3) && p(1, 3) == q(1, 3) && p(2, 3) == q(2, 3)) return true;
        Vec3<int> s, d;
        for (int c = 0; c < 3; ++c) {
            const int a = p(c, 3), b = q(c, 3);
            if (static_cast<unsigned>(a) < 12u && static_cast<unsigned>(b) < 12u) {
                // Both in the cell (the table's case): no division.
                s[static_cast<std::size_t>(c)] = a + b >= 12 ? a + b - 12 : a + b;
                d[static_cast<std::size_t>(c)] = a - b < 0 ? a - b + 12 : a - b;
            } else {
                s[static_cast<std::size_t>(c)] = (a + b) % 12;
                d[static_cast<std::size_t>(c)] = mod12(a - b);
            }
        }
        if (lattice_equivalent(s, lattice_index, maxima) || lattice_equivalent(d, lattice_index, maxima))
            return true;
    }
    return false;
}

// a x b with column 4 brought into 0..11; false when a rotation element leaves
// the working range (the operands are within it, so nothing overflows).
inline bool product(const Seitz_12& a, const Seitz_12& b, Seitz_12& out) noexcept {
    // Elements within the working range and translations in 0..11 keep every
    // sum far inside int.
    Seitz_12 p;
    unsigned out_of_range = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const int s = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
            out_of_range |= static_cast<unsigned>(s + Max_Closure_Rotation_Element) >
                            2u * static_cast<unsigned>(Max_Closure_Rotation_Element);
            p(i, j) = s;
        }
    for (int i = 0; i < 3; ++i) {
        const int t = (a(i, 0) * b(0, 3) + a(i, 1) * b(1, 3) + a(i, 2) * b(2, 3) + a(i, 3)) % 12;
        p(i, 3) = t < 0 ? t + 12 : t;
    }
    p(3, 3) = 1;
    out = p;
    return out_of_range == 0;
}

}  // namespace

int twelfths_of(float t) noexcept {
    double x = 12.0 * static_cast<double>(t);
    if (std::isnan(x)) return 0;
    if (!(std::fabs(x) <= 1.0e6)) x = std::isinf(x) ? 0.0 : std::fmod(x, 12.0);
    return static_cast<int>(std::lround(x));
}

int twelfths_in_cell(float t) noexcept { return mod12(twelfths_of(t)); }

Seitz_12 make_seitz(const Mat3<int>& rotation, const Vec3<int>& twelfths) noexcept {
    Seitz_12 s;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) s(i, j) = rotation(i, j);
        s(i, 3) = twelfths[static_cast<std::size_t>(i)];
    }
    s(3, 3) = 1;
    return s;
}

Mat3<int> seitz_rotation(const Seitz_12& s) noexcept {
    Mat3<int> r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r(i, j) = s(i, j);
    return r;
}

// ---- Exact operators in 24ths -------------------------------------------------

namespace {

constexpr int mod24(long long x) noexcept { return static_cast<int>(((x % 24) + 24) % 24); }

// 5 bits per rotation element (-16..15) and per translation component.
bool key_of(const Op_24& op, std::uint64_t& key) noexcept {
    std::uint64_t k = 0;
    for (int v : op.r.e) {
        if (v < -16 || v > 15) return false;
        k = (k << 5) | static_cast<std::uint64_t>(v + 16);
    }
    for (int v : op.t) k = (k << 5) | static_cast<std::uint64_t>(v);
    key = k;
    return true;
}

// An open-addressing set of keys, sized for n keys (load at most 1/2),
// over storage of its own. Only the slots in use are cleared.
class Key_Set {
public:
    explicit Key_Set(std::size_t n) noexcept {
        size_ = 64;
        while (size_ < 2 * n && size_ < capacity) size_ *= 2;
        std::fill(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(size_), empty);
    }
    // False when the key was there already.
    bool insert(std::uint64_t key) noexcept {
        std::size_t i = slot(key);
        while (slots_[i] != empty) {
            if (slots_[i] == key) return false;
            i = (i + 1) & (size_ - 1);
        }
        slots_[i] = key;
        return true;
    }
    bool contains(std::uint64_t key) const noexcept {
        std::size_t i = slot(key);
        while (slots_[i] != empty) {
            if (slots_[i] == key) return true;
            i = (i + 1) & (size_ - 1);
        }
        return false;
    }

private:
    static constexpr std::size_t capacity = 1024;
    static constexpr std::uint64_t empty = ~std::uint64_t{0};
    std::size_t slot(std::uint64_t key) const noexcept {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & (size_ - 1);
    }
    std::size_t size_ = 64;
    std::array<std::uint64_t, capacity> slots_;
};
static_assert(2 * Max_Exact_Group_Order < 1024);

}  // namespace

bool translation_in_24ths(const Vec3<float>& t, Vec3<int>& k) noexcept {
    for (std::size_t i = 0; i < 3; ++i) {
        const double x = 24.0 * static_cast<double>(t[i]);
        if (!(std::fabs(x) < 1.0e6)) return false;
        const double n = std::nearbyint(x);
        if (std::fabs(x - n) > 24.0 * 0.0002) return false;
        k[i] = mod24(static_cast<long long>(n));
    }
    return true;
}

Op_24 compose_24(const Op_24& a, const Op_24& b) noexcept {
    Op_24 c;
    for (int i = 0; i < 3; ++i) {
        long long t = a.t[static_cast<std::size_t>(i)];
        for (int j = 0; j < 3; ++j) {
            int s = 0;
            for (int k = 0; k < 3; ++k) s += a.r(i, k) * b.r(k, j);
            c.r(i, j) = s;
            t += static_cast<long long>(a.r(i, j)) * b.t[static_cast<std::size_t>(j)];
        }
        c.t[static_cast<std::size_t>(i)] = mod24(t);
    }
    return c;
}

Group_24_Outcome generate_group_24(std::span<const Op_24> generators, std::size_t max_order,
                                   std::vector<Op_24>& group) {
    group.clear();
    max_order = std::min(max_order, static_cast<std::size_t>(Max_Exact_Group_Order));
    Key_Set seen(max_order);
    std::uint64_t key = 0;
    const Op_24 unit{Mat3<int>::identity(), {0, 0, 0}};
    key_of(unit, key);
    seen.insert(key);
    group.push_back(unit);
    for (const Op_24& g : generators) {
        if (!key_of(g, key)) return Group_24_Outcome::not_finite;
        if (!seen.insert(key)) continue;
        if (group.size() == max_order) return Group_24_Outcome::too_large;
        group.push_back(g);
    }
    // Every element times every generator: the set is then closed under
    // right multiplication by the generators, hence a group.
    for (std::size_t i = 0; i < group.size(); ++i)
        for (const Op_24& g : generators) {
            const Op_24 p = compose_24(group[i], g);
            if (!key_of(p, key)) return Group_24_Outcome::not_finite;
            if (!seen.insert(key)) continue;
            if (group.size() == max_order) return Group_24_Outcome::too_large;
            group.push_back(p);
        }
    return Group_24_Outcome::complete;
}

bool is_closed_operator_list(std::span<const Sym_Op> ops, int reduced, int generator_entries,
                             std::span<const Vec3<float>> centrings, bool centric) noexcept {
    // S = L x {1, -1} x Q is closed when L is, when the rotations map L onto
    // itself and when q x lies in S for every reduced q and every x of a
    // generating set (the inversion among them): then S x is in S for every
    // generator x, so S holds the group they span, which holds S.
    const std::size_t total = ops.size();
    if (total == 0 || total > static_cast<std::size_t>(Max_Exact_Group_Order) || reduced < 1 ||
        static_cast<std::size_t>(reduced) > total || (centric && static_cast<std::size_t>(reduced) >= total))
        return false;
    // Working storage of the check (the module runs in one thread).
    static std::array<Op_24, Max_Exact_Group_Order> exact;
    Key_Set set(total);
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < total; ++i) {
        exact[i].r = ops[i].Rotation_Part;
        if (!translation_in_24ths(ops[i].Translation_Part, exact[i].t) || !key_of(exact[i], key) ||
            !set.insert(key))
            return false;
    }
    const auto held = [&](const Op_24& op) { return key_of(op, key) && set.contains(key); };
    const Op_24 unit{Mat3<int>::identity(), {0, 0, 0}};
    if (!held(unit)) return false;
    static std::array<Op_24, Max_Lattice_Translations> lattice;
    const std::size_t m = std::min(centrings.size(), lattice.size());
    for (std::size_t l = 0; l < m; ++l) {
        lattice[l].r = Mat3<int>::identity();
        if (!translation_in_24ths(centrings[l], lattice[l].t)) return false;
    }
    for (std::size_t a = 1; a < m; ++a)
        for (std::size_t b = a; b < m; ++b)
            if (!held(compose_24(lattice[a], lattice[b]))) return false;
    const auto q_count = static_cast<std::size_t>(reduced);
    for (std::size_t q = 1; q < q_count; ++q)
        for (std::size_t l = 1; l < m; ++l) {
            Op_24 image{Mat3<int>::identity(), {}};
            for (int i = 0; i < 3; ++i) {
                long long s = 0;
                for (int j = 0; j < 3; ++j) s += static_cast<long long>(exact[q].r(i, j)) * lattice[l].t[static_cast<std::size_t>(j)];
                image.t[static_cast<std::size_t>(i)] = mod24(s);
            }
            if (!held(image)) return false;
        }
    // Without the identity first the reduced operators need not be products
    // of the first ones: all of them generate.
    std::size_t x_count = exact[0] == unit ? static_cast<std::size_t>(std::clamp(generator_entries, 1, reduced))
                                           : q_count;
    std::array<const Op_24*, 26> x_list{};
    std::size_t xs = 0;
    for (std::size_t x = 0; x < x_count && xs < x_list.size() - 1; ++x) x_list[xs++] = &exact[x];
    if (x_count > x_list.size() - 1) {
        for (std::size_t q = 0; q < q_count; ++q)
            for (std::size_t x = 0; x < q_count; ++x)
                if (!held(compose_24(exact[q], exact[x]))) return false;
        xs = 0;
    }
    if (centric) x_list[xs++] = &exact[q_count];
    for (std::size_t q = 0; q < q_count; ++q)
        for (std::size_t x = 0; x < xs; ++x)
            if (!held(compose_24(exact[q], *x_list[x]))) return false;
    return true;
}

std::string fixed_list_fault(std::span<const Sym_Op> ops, std::span<const Vec3<float>> centrings) {
    if (ops.size() > static_cast<std::size_t>(Max_Exact_Group_Order)) return "more operators than a group holds";
    std::vector<Op_24> lattice;
    for (const Vec3<float>& c : centrings) {
        Op_24 l{Mat3<int>::identity(), {}};
        if (!translation_in_24ths(c, l.t)) return "a centring off the 24ths";
        lattice.push_back(l);
    }
    std::uint64_t key = 0;
    Key_Set given(ops.size());
    std::vector<Op_24> list(ops.size());
    bool unit = false;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        list[i].r = ops[i].Rotation_Part;
        if (!translation_in_24ths(ops[i].Translation_Part, list[i].t)) return "a translation off the 24ths";
        if (!key_of(list[i], key)) return "a rotation element out of range";
        if (!given.insert(key)) return "an operator given twice";
        unit = unit || (list[i].r == Mat3<int>::identity() && list[i].t == Vec3<int>{0, 0, 0});
    }
    if (!unit) return "no identity";
    // G: the list with the centrings added, at most a group's size. It is
    // closed when G x lies in G for every x of the list and every centring,
    // which together generate it.
    Key_Set whole(static_cast<std::size_t>(Max_Exact_Group_Order));
    std::vector<Op_24> group;
    const auto add = [&](const Op_24& op) {
        if (!key_of(op, key)) return false;
        if (whole.insert(key)) group.push_back(op);
        return group.size() <= static_cast<std::size_t>(Max_Exact_Group_Order);
    };
    for (const Op_24& op : list) {
        if (!add(op)) return "more operators than a group holds";
        for (const Op_24& l : lattice)
            if (!add(compose_24(l, op))) return "more operators than a group holds";
    }
    const auto held = [&](const Op_24& op) { return key_of(op, key) && whole.contains(key); };
    for (const Op_24& g : group) {
        for (const Op_24& x : list)
            if (!held(compose_24(g, x))) return "not closed under multiplication";
        for (const Op_24& l : lattice)
            if (!held(compose_24(g, l))) return "not closed under multiplication";
    }
    return "";
}

namespace {

// The completion for any input: Seitz_12 arithmetic throughout.
Closure_Outcome complete_closure_general(std::array<Seitz_12, Closure_Table_Capacity>& table, int& n,
                                         int lattice_index, std::span<const int> maxima) noexcept {
    Rotation_Index index;
    for (int k = 0; k < n; ++k) index.add(k, rotation_key(table[static_cast<std::size_t>(k)]));
    const auto append = [&](const Seitz_12& p) {
        index.add(n, rotation_key(p));
        table[static_cast<std::size_t>(n++)] = p;
    };
    const int generators = n - 1;
    // Powers of each generator in increasing exponent.
    for (int e = 1; e <= generators; ++e) {
        const Seitz_12 g = table[static_cast<std::size_t>(e)];
        int m = Rotation_Order(seitz_rotation(g));
        m = m == -3 ? 6 : m == -1 ? 2 : std::abs(m);
        Seitz_12 p = make_seitz(identity3, {0, 0, 0});
        for (int rep = 1; rep < m; ++rep) {
            if (!product(p, g, p)) return Closure_Outcome::not_finite;
            if (held_exactly(table, index, p)) continue;
            Vec3<int> t = column4(p);
            if (reduce_by_lattice(t, lattice_index, maxima, true)) continue;
            for (int i = 0; i < 3; ++i) p(i, 3) = t[static_cast<std::size_t>(i)];
            // A power that differs from an entry by a centring is that entry
            // again: keeping it would list one coset twice (the powers of 4z
            // and -4z of I 41/a meet as -x+1/2,-y,z+1/2 and -x,-y+1/2,z).
            if (held_modulo_lattice(table, index, p, lattice_index, maxima)) continue;
            if (n + 1 > Closure_Table_Capacity) {
                n = n + 1;
                return Closure_Outcome::overflow_powers;
            }
            append(p);
        }
    }
    // Products until a pass adds nothing; T(i) x T(j) with i <= j. A pair of
    // entries that were both there at the start of the previous pass gave
    // its product then, and it is held: only pairs with a newer entry are
    // formed, in the order of the full pass.
    int done = 0;
    bool added = true;
    while (added) {
        added = false;
        const int size = n;
        for (int i = 0; i < size; ++i)
            for (int j = std::max(i, done); j < size; ++j) {
                Seitz_12 p;
                if (!product(table[static_cast<std::size_t>(i)], table[static_cast<std::size_t>(j)], p))
                    return Closure_Outcome::not_finite;
                Vec3<int> t = column4(p);
                reduce_by_lattice(t, lattice_index, maxima, false);
                for (int k = 0; k < 3; ++k) p(k, 3) = t[static_cast<std::size_t>(k)];
                if (held_modulo_lattice(table, index, p, lattice_index, maxima)) continue;
                if (n + 1 > Closure_Table_Capacity) {
                    n = n + 1;
                    return Closure_Outcome::overflow_products;
                }
                append(p);
                added = true;
            }
        done = size;
    }
    return Closure_Outcome::complete;
}

// ---- The completion on packed operators ----------------------------------------
//
// Translations in 0..11 are also held as one class 144 t0 + 12 t1 + t2, so
// that the lattice's reduction and equivalence test are table look-ups.

constexpr int cell_classes = 12 * 12 * 12;
constexpr std::uint16_t drop_bit = 1u << 11;

// Per lattice 1..7: each class reduced as reduce_by_lattice leaves it (the
// power form's drop in drop_bit), and the classes lattice_equivalent
// accepts, one bit each.
struct Lattice_Tables {
    std::array<std::array<std::uint16_t, cell_classes>, 8> reduced{};
    std::array<std::array<std::uint64_t, cell_classes / 64>, 8> equivalent{};
};

constexpr Lattice_Tables make_lattice_tables() noexcept {
    Lattice_Tables tables;
    for (int lattice = 1; lattice <= 7; ++lattice)
        for (int x = 0; x < cell_classes; ++x) {
            Vec3<int> t{x / 144, x / 12 % 12, x % 12};
            const auto l = static_cast<std::size_t>(lattice);
            const auto u = static_cast<std::size_t>(x);
            if (lattice_equivalent(t, lattice, {})) tables.equivalent[l][u / 64] |= std::uint64_t{1} << (u % 64);
            const bool drop = reduce_by_lattice(t, lattice, {}, true);
            tables.reduced[l][u] =
                static_cast<std::uint16_t>((t[0] * 144 + t[1] * 12 + t[2]) | (drop ? drop_bit : 0u));
        }
    return tables;
}
constexpr Lattice_Tables lattice_tables = make_lattice_tables();

// A table entry with each row of [R | t] in one word, four 16-bit digits
// (r_i0, r_i1, r_i2, t_i) of the balanced representation modulo 2^64: a row
// of a product is then a sum of three multiples of the other operand's rows.
// Exact while every digit of every sum stays within 16 bits: elements within
// -64..63 (checked on every product) and translations within 0..11 keep the
// sums below 2^14. The elements one by one, the translation by component
// and as its class, and the rotation's hash are kept beside.
// Left uninitialised (no zeroing per product): every field is written
// before it is read.
struct Packed_Op {
    std::array<std::uint64_t, 3> row;
    std::array<int, 9> r;
    std::array<int, 3> c;
    int t;
    std::uint64_t key;
};

constexpr int Packed_Element_Bound = 64;
constexpr std::uint64_t rotation_digits = 0x0000FFFFFFFFFFFFull;
constexpr std::uint64_t element_bias = 0x0000004000400040ull;   // 64 in each rotation digit
constexpr std::uint64_t element_excess = 0x0000FF80FF80FF80ull;  // a biased digit outside 0..127

// The digits r_i0 + r_i1 2^16 + r_i2 2^32 as a signed number.
constexpr std::int64_t rotation_part(std::uint64_t w) noexcept {
    return static_cast<std::int64_t>(w << 16) >> 16;
}
constexpr std::uint64_t word_of(std::int64_t rotation, int t) noexcept {
    return static_cast<std::uint64_t>(rotation) + (static_cast<std::uint64_t>(t) << 48);
}

std::uint64_t rotation_hash(const std::array<std::uint64_t, 3>& row) noexcept {
    return ((row[0] & rotation_digits) * 0x9E3779B97F4A7C15ull) ^ ((row[1] & rotation_digits) * 0xC2B2AE3D27D4EB4Full) ^
           (row[2] & rotation_digits);
}

void set_class(Packed_Op& p, int t) noexcept {
    p.t = t;
    p.c = {t / 144, t / 12 % 12, t % 12};
    for (std::size_t i = 0; i < 3; ++i) p.row[i] = word_of(rotation_part(p.row[i]), p.c[i]);
}

// The elements from the words (a product's only carry them there).
void unpack_elements(Packed_Op& p) noexcept {
    for (std::size_t i = 0; i < 3; ++i) {
        std::int64_t v = rotation_part(p.row[i]);
        for (std::size_t j = 0; j < 3; ++j) {
            const auto d = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(v) & 0xFFFFu));
            p.r[3 * i + j] = d;
            v = (v - d) / 65536;
        }
    }
}

Packed_Op packed(const Seitz_12& s) noexcept {
    Packed_Op p;
    for (int i = 0; i < 3; ++i) {
        std::int64_t v = 0;
        for (int j = 2; j >= 0; --j) {
            p.r[static_cast<std::size_t>(3 * i + j)] = s(i, j);
            v = v * 65536 + s(i, j);
        }
        p.c[static_cast<std::size_t>(i)] = s(i, 3);
        p.row[static_cast<std::size_t>(i)] = word_of(v, s(i, 3));
    }
    p.t = p.c[0] * 144 + p.c[1] * 12 + p.c[2];
    p.key = rotation_hash(p.row);
    return p;
}

Seitz_12 unpacked(const Packed_Op& p) noexcept {
    Seitz_12 s;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) s(i, j) = p.r[static_cast<std::size_t>(3 * i + j)];
        s(i, 3) = p.c[static_cast<std::size_t>(i)];
    }
    s(3, 3) = 1;
    return s;
}

enum class Packed_Step { ok, beyond_bound };

// a b as product() forms it, translation in 0..11; beyond_bound when an
// element leaves -64..63 (the general completion then takes over). The
// elements of the result are not unpacked.
inline Packed_Step packed_product(const Packed_Op& a, const Packed_Op& b, Packed_Op& p) noexcept {
    std::uint64_t excess = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint64_t w = static_cast<std::uint64_t>(a.r[3 * i]) * b.row[0] +
                                static_cast<std::uint64_t>(a.r[3 * i + 1]) * b.row[1] +
                                static_cast<std::uint64_t>(a.r[3 * i + 2]) * b.row[2] +
                                (static_cast<std::uint64_t>(a.c[i]) << 48);
        excess |= (w + element_bias) & element_excess;
        const std::int64_t rotation = rotation_part(w);
        const int raw = static_cast<int>(static_cast<std::int64_t>(w - static_cast<std::uint64_t>(rotation)) >> 48);
        // |raw| <= 3 * 64 * 11 + 11: made positive by a multiple of 12.
        p.c[i] = static_cast<int>(static_cast<unsigned>(raw + 12 * 177) % 12u);
        p.row[i] = word_of(rotation, p.c[i]);
    }
    p.t = p.c[0] * 144 + p.c[1] * 12 + p.c[2];
    p.key = rotation_hash(p.row);
    return excess == 0 ? Packed_Step::ok : Packed_Step::beyond_bound;
}

bool same_rotation(const Packed_Op& p, const Packed_Op& q) noexcept {
    return ((p.row[0] ^ q.row[0]) & rotation_digits) == 0 && ((p.row[1] ^ q.row[1]) & rotation_digits) == 0 &&
           ((p.row[2] ^ q.row[2]) & rotation_digits) == 0;
}

struct Packed_Table {
    std::array<Packed_Op, Closure_Table_Capacity> ops;
    Rotation_Index index;
};

bool packed_held_exactly(const Packed_Table& table, const Packed_Op& p) noexcept {
    const Rotation_Index& index = table.index;
    for (int k = index.head[static_cast<std::size_t>(Rotation_Index::bucket(p.key))]; k >= 0;
         k = index.next[static_cast<std::size_t>(k)]) {
        const Packed_Op& q = table.ops[static_cast<std::size_t>(k)];
        if (q.key == p.key && q.t == p.t && same_rotation(p, q)) return true;
    }
    return false;
}

// held_modulo_lattice on classes: equal, or the sum or the difference of the
// translations among the lattice's equivalent classes.
bool packed_held_modulo_lattice(const Packed_Table& table, const Packed_Op& p,
                                const std::array<std::uint64_t, cell_classes / 64>& equivalent) noexcept {
    const Rotation_Index& index = table.index;
    for (int k = index.head[static_cast<std::size_t>(Rotation_Index::bucket(p.key))]; k >= 0;
         k = index.next[static_cast<std::size_t>(k)]) {
        const Packed_Op& q = table.ops[static_cast<std::size_t>(k)];
        if (q.key != p.key || !same_rotation(p, q)) continue;
        if (q.t == p.t) return true;
        int s = 0, d = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const int a = p.c[c], b = q.c[c];
            s = 12 * s + (a + b >= 12 ? a + b - 12 : a + b);
            d = 12 * d + (a - b < 0 ? a - b + 12 : a - b);
        }
        const auto bit = [&](int x) {
            const auto u = static_cast<std::size_t>(x);
            return (equivalent[u / 64] >> (u % 64)) & 1u;
        };
        if (bit(s) || bit(d)) return true;
    }
    return false;
}

// How the packed completion ended: as the general one, or handed back
// (table entries [0, n) as on entry) when an element left -64..63.
enum class Packed_Outcome { done, beyond_bound };

// complete_closure_general for lattices other than Z and entries in the cell
// with elements within -64..63 and the fourth row (0, 0, 0, 1): the same
// steps in the same order.
Packed_Outcome complete_closure_packed(std::array<Seitz_12, Closure_Table_Capacity>& table, int& n,
                                       int lattice_index, Closure_Outcome& outcome) noexcept {
    const auto lattice = static_cast<std::size_t>(lattice_index >= 1 && lattice_index <= 7 ? lattice_index : 1);
    const std::array<std::uint16_t, cell_classes>& reduced = lattice_tables.reduced[lattice];
    const std::array<std::uint64_t, cell_classes / 64>& equivalent = lattice_tables.equivalent[lattice];
    const int given = n;
    Packed_Table packed_table;
    for (int k = 0; k < n; ++k) {
        const auto u = static_cast<std::size_t>(k);
        packed_table.ops[u] = packed(table[u]);
        packed_table.index.add(k, packed_table.ops[u].key);
    }
    const auto append = [&](Packed_Op& p) {
        const auto u = static_cast<std::size_t>(n);
        unpack_elements(p);
        packed_table.ops[u] = p;
        packed_table.index.add(n, p.key);
        table[u] = unpacked(p);
        ++n;
    };
    const auto hand_back = [&]() {
        n = given;
        return Packed_Outcome::beyond_bound;
    };
    outcome = Closure_Outcome::complete;
    const Packed_Op unit = packed(make_seitz(identity3, {0, 0, 0}));
    const int generators = n - 1;
    for (int e = 1; e <= generators; ++e) {
        const Packed_Op g = packed_table.ops[static_cast<std::size_t>(e)];
        int m = Rotation_Order(seitz_rotation(table[static_cast<std::size_t>(e)]));
        m = m == -3 ? 6 : m == -1 ? 2 : std::abs(m);
        Packed_Op p = unit;
        for (int rep = 1; rep < m; ++rep) {
            Packed_Op q;
            if (packed_product(p, g, q) != Packed_Step::ok) return hand_back();
            unpack_elements(q);
            p = q;
            if (packed_held_exactly(packed_table, p)) continue;
            const std::uint16_t r = reduced[static_cast<std::size_t>(p.t)];
            if ((r & drop_bit) != 0) continue;
            if (r != p.t) set_class(p, r);
            if (packed_held_modulo_lattice(packed_table, p, equivalent)) continue;
            if (n + 1 > Closure_Table_Capacity) {
                n = n + 1;
                outcome = Closure_Outcome::overflow_powers;
                return Packed_Outcome::done;
            }
            append(p);
        }
    }
    int done = 0;
    bool added = true;
    while (added) {
        added = false;
        const int size = n;
        for (int i = 0; i < size; ++i) {
            const Packed_Op& a = packed_table.ops[static_cast<std::size_t>(i)];
            for (int j = std::max(i, done); j < size; ++j) {
                Packed_Op p;
                if (packed_product(a, packed_table.ops[static_cast<std::size_t>(j)], p) != Packed_Step::ok)
                    return hand_back();
                const int r = reduced[static_cast<std::size_t>(p.t)] & (drop_bit - 1);
                if (r != p.t) set_class(p, r);
                if (packed_held_modulo_lattice(packed_table, p, equivalent)) continue;
                if (n + 1 > Closure_Table_Capacity) {
                    n = n + 1;
                    outcome = Closure_Outcome::overflow_products;
                    return Packed_Outcome::done;
                }
                append(p);
                added = true;
            }
        }
        done = size;
    }
    return Packed_Outcome::done;
}

}  // namespace

Closure_Outcome complete_closure_table(std::array<Seitz_12, Closure_Table_Capacity>& table, int& n,
                                       int lattice_index, std::span<const int> maxima) noexcept {
    bool packable = n >= 0 && n <= Closure_Table_Capacity && lattice_index != 8;
    for (int k = 0; k < n && packable; ++k) {
        const Seitz_12& s = table[static_cast<std::size_t>(k)];
        for (int i = 0; i < 3; ++i) {
            packable = packable && s(i, 3) >= 0 && s(i, 3) < 12 && s(3, i) == 0;
            for (int j = 0; j < 3; ++j)
                packable = packable && s(i, j) >= -Packed_Element_Bound && s(i, j) < Packed_Element_Bound;
        }
        packable = packable && s(3, 3) == 1;
    }
    // A completion of the same entries with the same lattice (Z, which
    // depends on the maxima, aside) is taken from the memo.
    const bool kept = lattice_index >= 1 && lattice_index <= 7 && n >= 1 && n <= Closure_Table_Capacity;
    const auto given = static_cast<std::size_t>(kept ? n : 0);
    Closure_Memos& memos = symmetry_caches().closures;
    std::uint64_t hash = 0;
    std::array<Seitz_12, Closure_Table_Capacity> handed_in;
    if (kept) {
        const std::span<const Seitz_12> in(table.data(), given);
        hash = Closure_Memos::hash_of(in, lattice_index);
        if (const Closure_Memos::Entry* e = memos.find(in, lattice_index, hash)) {
            std::copy(e->entries.begin() + e->given, e->entries.end(), table.begin());
            n = e->completed;
            return Closure_Outcome::complete;
        }
        std::copy(in.begin(), in.end(), handed_in.begin());
    }
    Closure_Outcome outcome = Closure_Outcome::complete;
    if (!(packable && complete_closure_packed(table, n, lattice_index, outcome) == Packed_Outcome::done))
        outcome = complete_closure_general(table, n, lattice_index, maxima);
    if (kept && outcome == Closure_Outcome::complete) {
        try {
            memos.add(std::span<const Seitz_12>(handed_in.data(), given),
                      std::span<const Seitz_12>(table.data(), static_cast<std::size_t>(n)), lattice_index, hash);
        } catch (...) {
            memos.clear();  // no room: the completion stands, unkept
        }
    }
    return outcome;
}

namespace {

// The closure in twelfths, steps 0 to 9: exact for generators whose
// translations are whole twelfths and whose centrings are among them.
void closure_in_twelfths(int& crystal_system_code, int& centre_kind, int& lattice_index,
                         int& op_count, std::span<Mat3<int>> rotations,
                         std::span<Vec3<float>> translations, std::string& lattice_symbol,
                         Vec3<float>& inversion_centre, int& generator_count,
                         std::string& lattice_letter, int* centring_vector_count,
                         std::vector<Vec3<float>>* centring_vector_list) {
    // Step 0, entry.
    if (centring_vector_list) centring_vector_list->clear();
    crystal_system_code = 0;
    centre_kind = 1;
    lattice_index = 0;
    inversion_centre = Vec3<float>{};
    core::assign_fixed(lattice_symbol, "");
    core::assign_fixed(lattice_letter, "");
    Lattice_State& lat = lattice_state();
    lat.Lattice_Translation_Count = 0;
    lat.Lattice_Translations.fill(Vec3<float>{});

    const std::size_t capacity = std::min(rotations.size(), translations.size());
    if (op_count > 0 && static_cast<std::size_t>(op_count) > capacity) {
        Set_Symmetry_Error(" Too many generators for the closure table");
        return;
    }
    int g = std::max(op_count, 0);
    const auto at = [](auto span, int i) -> auto& { return span[static_cast<std::size_t>(i)]; };
    const auto remove = [&](int i) {
        at(rotations, i) = Mat3<int>{};
        at(translations, i) = Vec3<float>{};
    };
    const auto twelfths = [](const Vec3<float>& t) {
        return Vec3<int>{twelfths_of(t[0]), twelfths_of(t[1]), twelfths_of(t[2])};
    };
    for (int i = 0; i < g; ++i)
        if (!rotation_in_range(at(rotations, i))) {
            Set_Symmetry_Error(" Generators do not form a finite group");
            return;
        }

    // Step 1, pairs with the same or the opposite rotation. The pair implies
    // (R_i, t_i)(R_j, t_j)^-1: (I, t_i - t_j) or (-I, t_i + t_j).
    const auto plain = [&](const Mat3<int>& r) {
        return is_zero(r) || r == identity3 || r == minus_identity3;
    };
    for (int i = 0; i < g; ++i) {
        if (plain(at(rotations, i))) continue;
        for (int j = i + 1; j < g; ++j) {
            const Mat3<int>& ri = at(rotations, i);
            const Mat3<int>& rj = at(rotations, j);
            if (plain(rj)) continue;
            const Vec3<int> a = twelfths(at(translations, i));
            const Vec3<int> b = twelfths(at(translations, j));
            Vec3<int> d, s;
            for (std::size_t c = 0; c < 3; ++c) {
                d[c] = mod12(static_cast<long long>(a[c]) - b[c]);
                s[c] = mod12(static_cast<long long>(a[c]) + b[c]);
            }
            const auto as_real = [](const Vec3<int>& u) {
                return Vec3<float>{static_cast<float>(u[0]) / 12.0f, static_cast<float>(u[1]) / 12.0f,
                                   static_cast<float>(u[2]) / 12.0f};
            };
            if (ri == rj) {
                if (d == Vec3<int>{0, 0, 0}) {
                    remove(j);
                } else {
                    at(rotations, j) = identity3;
                    at(translations, j) = as_real(d);
                }
            } else if (ri == negated(rj)) {
                at(rotations, j) = minus_identity3;
                at(translations, j) = as_real(s);
            }
        }
    }

    // Step 2, pure translations; brought into 0..11 twelfths first, so that
    // x-1/2,y-1/2,z is the C centring.
    std::array<Vec3<float>, Max_Found_Centrings> found{};
    int nc = 0;
    bool fa = false, fb = false, fc = false, fi = false, fr = false, fz = false;
    for (int i = 0; i < g; ++i) {
        if (at(rotations, i) != identity3) continue;
        const Vec3<float> t = at(translations, i);
        const Vec3<int> v{twelfths_in_cell(t[0]), twelfths_in_cell(t[1]), twelfths_in_cell(t[2])};
        remove(i);
        if (v == Vec3<int>{0, 0, 0}) continue;
        if (nc == Max_Found_Centrings) {
            Set_Symmetry_Error(" Too many pure translations among the generators");
            return;
        }
        const std::size_t hit = static_cast<std::size_t>(
            std::find(Centring_Patterns.begin(), Centring_Patterns.end(), v) - Centring_Patterns.begin());
        switch (hit) {
            case 0: fa = true; break;
            case 1: fb = true; break;
            case 2: fc = true; break;
            case 3: fi = true; break;
            case 4:
            case 5: fr = true; break;
            default: fz = true; break;
        }
        Vec3<float>& w = found[static_cast<std::size_t>(nc++)];
        for (std::size_t c = 0; c < 3; ++c) {
            // The vector in the cell; a component that rounds to a whole
            // cell is 0.
            const float r = t[c] - std::floor(t[c]);
            w[c] = (std::isfinite(r) && twelfths_of(r) != 12) ? r : 0.0f;
        }
    }

    // Step 3, lattice decision.
    bool ff = (fa ? 1 : 0) + (fb ? 1 : 0) + (fc ? 1 : 0) >= 2;
    if (ff) fa = fb = fc = fi = false;
    bool fp = !ff;
    if (fr && (fa || fb || fc || fi || ff)) fz = true;
    if (fz) fp = fa = fb = fc = fi = fr = ff = false;
    std::vector<int> maxima;
    const auto conventional = [&](const char* letter, int index, int first, int count) {
        core::assign_fixed(lattice_letter, letter);
        lattice_index = index;
        nc = count;
        for (int k = 0; k < count; ++k)
            found[static_cast<std::size_t>(k)] = Standard_Centring_Vectors[static_cast<std::size_t>(first + k)];
    };
    if (fp) conventional("P", 1, 0, 0);
    if (fa) conventional("A", 2, 0, 1);
    if (fb) conventional("B", 3, 1, 1);
    if (fc) conventional("C", 4, 2, 1);
    if (fi) conventional("I", 5, 3, 1);
    if (fr) conventional("R", 6, 4, 2);
    if (ff) conventional("F", 7, 6, 3);
    if (fz) {
        lattice_index = 8;
        Lattice_Type_Of_Group(nc, found, lattice_letter);
        for (int k = 0; k < nc; ++k) {
            const Vec3<float>& v = found[static_cast<std::size_t>(k)];
            maxima.push_back(std::max({twelfths_of(v[0]), twelfths_of(v[1]), twelfths_of(v[2])}));
        }
    }
    if (centring_vector_count && centring_vector_list) {
        *centring_vector_count = nc;
        centring_vector_list->assign(found.begin(), found.begin() + nc);
    }
    if (core::trim_right(lattice_letter).empty()) {
        Set_Symmetry_Error(" Lattice Type couldn't be determined");
        return;
    }
    Lattice_Centring_From_Symbol(lattice_letter, nc,
                                 std::span<const Vec3<float>>(found.data(), static_cast<std::size_t>(nc)));

    // Step 4, the inversion, its translation taken in the cell: -x,-y+1,-z
    // is the inversion at the origin.
    for (int i = 0; i < g; ++i) {
        if (at(rotations, i) != minus_identity3) continue;
        const Vec3<float> t = at(translations, i);
        const Vec3<int> v{twelfths_in_cell(t[0]), twelfths_in_cell(t[1]), twelfths_in_cell(t[2])};
        if (v == Vec3<int>{0, 0, 0}) {
            centre_kind = 2;
        } else if (centre_kind != 2) {
            centre_kind = 0;
            inversion_centre = {static_cast<float>(v[0]) / 24.0f, static_cast<float>(v[1]) / 24.0f,
                                static_cast<float>(v[2]) / 24.0f};
        }
        remove(i);
    }

    // Step 5, compaction (order kept, freed columns zeroed).
    int kept = 0;
    for (int i = 0; i < g; ++i) {
        if (is_zero(at(rotations, i))) continue;
        if (kept != i) {
            at(rotations, kept) = at(rotations, i);
            at(translations, kept) = at(translations, i);
        }
        ++kept;
    }
    for (int i = kept; i < g; ++i) remove(i);
    g = kept;

    // Step 6, the table.
    generator_count = g;
    if (g > Max_Closure_Generators) {
        Set_Symmetry_Error(" Too many generators for the closure table");
        return;
    }
    std::array<Seitz_12, Closure_Table_Capacity> table{};
    table[0] = make_seitz(identity3, {0, 0, 0});
    for (int k = 0; k < g; ++k) {
        const Vec3<float>& t = at(translations, k);
        table[static_cast<std::size_t>(k + 1)] = make_seitz(
            at(rotations, k), {twelfths_in_cell(t[0]), twelfths_in_cell(t[1]), twelfths_in_cell(t[2])});
    }
    int n = g + 1;

    // Steps 7 and 8, powers and products.
    switch (complete_closure_table(table, n, lattice_index, maxima)) {
        case Closure_Outcome::complete: break;
        case Closure_Outcome::overflow_powers:
            Set_Symmetry_Error(" Dimension of Table exceeded (I)");
            return;
        case Closure_Outcome::overflow_products:
            Set_Symmetry_Error(" Dimension of Table exceeded (II): " + core::fmt_int(n, 5));
            return;
        case Closure_Outcome::not_finite:
            Set_Symmetry_Error(" Generators do not form a finite group");
            return;
    }
    if (static_cast<std::size_t>(n) > capacity) {
        Set_Symmetry_Error(" Dimension of the operator arrays exceeded");
        return;
    }

    // Step 9, results: one of each pair differing by the inversion first.
    std::array<int, Closure_Table_Capacity> order{};
    int r = 0;
    int k0 = -1;
    std::array<bool, Closure_Table_Capacity> joined{};
    for (int k = 0; k < n; ++k) {
        const Mat3<int> rk = seitz_rotation(table[static_cast<std::size_t>(k)]);
        if (k0 < 0 && rk == minus_identity3) k0 = k;
    }
    if (k0 >= 0) {
        for (int k = 0; k < n; ++k) {
            const Mat3<int> minus = negated(seitz_rotation(table[static_cast<std::size_t>(k)]));
            bool partner = false;
            for (int q = 0; q < k && !partner; ++q)
                partner = joined[static_cast<std::size_t>(q)] &&
                          seitz_rotation(table[static_cast<std::size_t>(q)]) == minus;
            joined[static_cast<std::size_t>(k)] = !partner;
            if (!partner) order[static_cast<std::size_t>(r++)] = k;
        }
        int rest = r;
        for (int k = 0; k < n; ++k)
            if (!joined[static_cast<std::size_t>(k)]) order[static_cast<std::size_t>(rest++)] = k;
        if (centre_kind == 1) {
            const Vec3<int> t = column4(table[static_cast<std::size_t>(k0)]);
            if (t == Vec3<int>{0, 0, 0}) {
                centre_kind = 2;
            } else {
                centre_kind = 0;
                for (std::size_t c = 0; c < 3; ++c)
                    inversion_centre[c] = static_cast<float>(t[c]) / 24.0f;
            }
        }
    } else {
        for (int k = 0; k < n; ++k) order[static_cast<std::size_t>(k)] = k;
        r = n;
    }
    for (int k = 0; k < n; ++k) {
        const Seitz_12& s = table[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])];
        at(rotations, k) = seitz_rotation(s);
        at(translations, k) = {static_cast<float>(s(0, 3)) / 12.0f, static_cast<float>(s(1, 3)) / 12.0f,
                               static_cast<float>(s(2, 3)) / 12.0f};
    }
    op_count = r;
    std::string family(1, ' ');
    Crystal_System_From_Rotations(rotations.first(static_cast<std::size_t>(r)), crystal_system_code,
                                  family);
    const char lattice_char =
        lattice_index >= 1 && lattice_index <= 8
            ? Lattice_Bravais_Letters[static_cast<std::size_t>(lattice_index - 1)]
            : 'Z';
    core::assign_fixed(lattice_symbol, family + lattice_char);
}

}  // namespace

namespace {

Vec3<float> real_24ths(const Vec3<int>& t) noexcept {
    return {static_cast<float>(t[0]) / 24.0f, static_cast<float>(t[1]) / 24.0f, static_cast<float>(t[2]) / 24.0f};
}

// Whether the reduced operators with the current lattice and the centre
// give exactly the group: same order and every element in it.
bool expands_to(const std::vector<Op_24>& group, std::span<const Mat3<int>> rotations,
                std::span<const Vec3<float>> translations, int reduced, int centre_kind,
                const Vec3<float>& centre) {
    const Lattice_State& lat = lattice_state();
    const int m = lat.Lattice_Translation_Count;
    const bool centric = centre_kind == 0 || centre_kind == 2;
    if (reduced < 1 || m < 1 || static_cast<std::size_t>(reduced) * static_cast<std::size_t>(m) * (centric ? 2u : 1u) != group.size())
        return false;
    // The lattice is every pure translation of the group, not a part of it.
    const auto pure = std::count_if(group.begin(), group.end(),
                                    [](const Op_24& op) { return op.r == Mat3<int>::identity(); });
    if (pure != m) return false;
    std::vector<Op_24> expanded;
    Vec3<int> twice{};
    if (centre_kind == 0 && !translation_in_24ths({2.0f * centre[0], 2.0f * centre[1], 2.0f * centre[2]}, twice))
        return false;
    for (int i = 0; i < reduced; ++i) {
        Op_24 op{rotations[static_cast<std::size_t>(i)], {}};
        if (!translation_in_24ths(translations[static_cast<std::size_t>(i)], op.t)) return false;
        expanded.push_back(op);
        if (centric) expanded.push_back(compose_24(Op_24{negated(Mat3<int>::identity()), twice}, op));
    }
    const std::size_t block = expanded.size();
    for (int l = 1; l < m; ++l) {
        Op_24 shift{Mat3<int>::identity(), {}};
        if (!translation_in_24ths(lat.Lattice_Translations[static_cast<std::size_t>(l)], shift.t)) return false;
        for (std::size_t i = 0; i < block; ++i) expanded.push_back(compose_24(shift, expanded[i]));
    }
    std::vector<Op_24> a = group, b = expanded;
    const auto less = [](const Op_24& x, const Op_24& y) {
        return std::tie(x.r.e, x.t) < std::tie(y.r.e, y.t);
    };
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    return a == b;
}

// The letter of a set of lattice translations in 24ths (the null one
// included): a conventional letter when the set is exactly its centrings.
char letter_of_translations(const std::vector<Vec3<int>>& l) {
    std::vector<Vec3<int>> s = l;
    std::sort(s.begin(), s.end());
    const auto is = [&](std::vector<Vec3<int>> want) {
        std::sort(want.begin(), want.end());
        return s == want;
    };
    const Vec3<int> o{0, 0, 0};
    if (is({o})) return 'P';
    if (is({o, {0, 12, 12}})) return 'A';
    if (is({o, {12, 0, 12}})) return 'B';
    if (is({o, {12, 12, 0}})) return 'C';
    if (is({o, {12, 12, 12}})) return 'I';
    if (is({o, {16, 8, 8}, {8, 16, 16}})) return 'R';
    if (is({o, {0, 12, 12}, {12, 0, 12}, {12, 12, 0}})) return 'F';
    return 'Z';
}

// The reduced operators straight from the whole group: its pure
// translations are the lattice, an inversion the centre, and the first
// element met of each rotation (and of its negative when centric) the
// representative of its coset.
void closure_from_group(const std::vector<Op_24>& group, int& crystal_system_code, int& centre_kind,
                        int& lattice_index, int& op_count, std::span<Mat3<int>> rotations,
                        std::span<Vec3<float>> translations, std::string& lattice_symbol,
                        Vec3<float>& inversion_centre, int& generator_count, std::string& lattice_letter,
                        int* centring_vector_count, std::vector<Vec3<float>>* centring_vector_list) {
    const Mat3<int> unit = Mat3<int>::identity();
    const Mat3<int> minus = negated(unit);
    std::vector<Vec3<int>> lattice;
    bool origin_centre = false;
    const Op_24* first_inversion = nullptr;
    for (const Op_24& op : group) {
        if (op.r == unit) lattice.push_back(op.t);
        if (op.r == minus) {
            if (op.t == Vec3<int>{0, 0, 0}) origin_centre = true;
            if (!first_inversion) first_inversion = &op;
        }
    }
    if (lattice.size() > static_cast<std::size_t>(Max_Lattice_Translations)) {
        Set_Symmetry_Error(" Too many lattice translations among the generators' products");
        return;
    }
    const char letter = letter_of_translations(lattice);
    std::vector<Vec3<float>> vectors;
    for (std::size_t l = 1; l < lattice.size(); ++l) vectors.push_back(real_24ths(lattice[l]));
    core::assign_fixed(lattice_letter, std::string(1, letter));
    lattice_index = static_cast<int>(std::string_view(Lattice_Bravais_Letters).find(letter)) + 1;
    const int nc = static_cast<int>(vectors.size());
    Lattice_Centring_From_Symbol(lattice_letter, nc, vectors);
    if (centring_vector_count && centring_vector_list) {
        const Lattice_State& lat = lattice_state();
        *centring_vector_count = lat.Lattice_Translation_Count - 1;
        centring_vector_list->assign(lat.Lattice_Translations.begin() + 1,
                                     lat.Lattice_Translations.begin() + lat.Lattice_Translation_Count);
    }
    centre_kind = 1;
    inversion_centre = Vec3<float>{};
    if (origin_centre) {
        centre_kind = 2;
    } else if (first_inversion) {
        centre_kind = 0;
        const Vec3<int>& t = first_inversion->t;
        inversion_centre = {static_cast<float>(t[0]) / 48.0f, static_cast<float>(t[1]) / 48.0f,
                            static_cast<float>(t[2]) / 48.0f};
    }
    const bool centric = centre_kind != 1;
    std::vector<Mat3<int>> taken;
    int r = 0;
    for (const Op_24& op : group) {
        const Mat3<int> neg = negated(op.r);
        if (std::find(taken.begin(), taken.end(), op.r) != taken.end()) continue;
        if (centric && std::find(taken.begin(), taken.end(), neg) != taken.end()) continue;
        taken.push_back(op.r);
        if (static_cast<std::size_t>(r) >= std::min(rotations.size(), translations.size())) {
            Set_Symmetry_Error(" Dimension of the operator arrays exceeded");
            return;
        }
        rotations[static_cast<std::size_t>(r)] = op.r;
        translations[static_cast<std::size_t>(r)] = real_24ths(op.t);
        ++r;
    }
    op_count = r;
    std::string family(1, ' ');
    Crystal_System_From_Rotations(rotations.first(static_cast<std::size_t>(r)), crystal_system_code, family);
    core::assign_fixed(lattice_symbol, family + letter);
    (void)generator_count;
}

}  // namespace

void Complete_Group_Closure(int& crystal_system_code, int& centre_kind, int& lattice_index,
                            int& op_count, std::span<Mat3<int>> rotations,
                            std::span<Vec3<float>> translations, std::string& lattice_symbol,
                            Vec3<float>& inversion_centre, int& generator_count,
                            std::string& lattice_letter, int* centring_vector_count,
                            std::vector<Vec3<float>>* centring_vector_list) {
    const auto run_twelfths = [&]() {
        closure_in_twelfths(crystal_system_code, centre_kind, lattice_index, op_count, rotations, translations,
                            lattice_symbol, inversion_centre, generator_count, lattice_letter,
                            centring_vector_count, centring_vector_list);
    };
    const std::size_t capacity = std::min(rotations.size(), translations.size());
    if (op_count <= 0 || static_cast<std::size_t>(op_count) > capacity) return run_twelfths();

    // The generators exactly, in 24ths; a translation off that grid is
    // refused, not rounded.
    const int g = op_count;
    for (int i = 0; i < g; ++i)
        if (!rotation_in_range(rotations[static_cast<std::size_t>(i)])) {
            Set_Symmetry_Error(" Generators do not form a finite group");
            return;
        }
    std::vector<Op_24> generators(static_cast<std::size_t>(g));
    bool twelfths = true;
    for (int i = 0; i < g; ++i) {
        Op_24& op = generators[static_cast<std::size_t>(i)];
        op.r = rotations[static_cast<std::size_t>(i)];
        if (!translation_in_24ths(translations[static_cast<std::size_t>(i)], op.t)) {
            std::string text(50, ' ');
            Int_Sym_Op_To_Text(op.r, translations[static_cast<std::size_t>(i)], text);
            Set_Symmetry_Error(" Translation not a multiple of 1/24 in generator " + std::to_string(i + 1) +
                               ": " + std::string(core::trim_right(text)));
            return;
        }
        for (int v : op.t) twelfths = twelfths && v % 2 == 0;
    }
    std::vector<Op_24> group;
    switch (generate_group_24(generators, Max_Exact_Group_Order, group)) {
        case Group_24_Outcome::complete: break;
        case Group_24_Outcome::too_large:
            Set_Symmetry_Error(" The generators give more than 384 operators");
            return;
        case Group_24_Outcome::not_finite:
            Set_Symmetry_Error(" Generators do not form a finite group");
            return;
    }

    // Twelfths: the table's own procedure, kept when it gives the whole
    // group; a centring that only products of the generators give is then
    // handed to it among the generators and the closure run again.
    if (twelfths) {
        const std::vector<Mat3<int>> saved_r(rotations.begin(), rotations.begin() + g);
        const std::vector<Vec3<float>> saved_t(translations.begin(), translations.begin() + g);
        const bool had_error = Symmetry_Error();
        const std::string had_message = Symmetry_Error_Message();
        const auto restore = [&](int count) {
            std::copy(saved_r.begin(), saved_r.end(), rotations.begin());
            std::copy(saved_t.begin(), saved_t.end(), translations.begin());
            if (had_error)
                Set_Symmetry_Error(had_message);
            else
                Clear_Symmetry_Error();
            op_count = count;
        };
        run_twelfths();
        if (!Symmetry_Error() &&
            expands_to(group, rotations, translations, op_count, centre_kind, inversion_centre))
            return;
        int count = g;
        restore(count);
        for (const Op_24& op : group) {
            if (op.r != Mat3<int>::identity() || op.t == Vec3<int>{0, 0, 0}) continue;
            if (static_cast<std::size_t>(count) >= capacity) break;
            rotations[static_cast<std::size_t>(count)] = op.r;
            translations[static_cast<std::size_t>(count)] = real_24ths(op.t);
            ++count;
        }
        op_count = count;
        if (count > g) {
            run_twelfths();
            if (!Symmetry_Error() &&
                expands_to(group, rotations, translations, op_count, centre_kind, inversion_centre)) {
                // The centrings are the group's, not the caller's generators.
                generator_count = std::max(generator_count, 0);
                return;
            }
        }
        restore(g);
    }

    // Otherwise the reduced operators straight from the group.
    if (centring_vector_list) centring_vector_list->clear();
    crystal_system_code = 0;
    core::assign_fixed(lattice_symbol, "");
    core::assign_fixed(lattice_letter, "");
    int kept = 0;
    for (const Op_24& op : generators)
        if (op.r != Mat3<int>::identity() && op.r != negated(Mat3<int>::identity())) ++kept;
    generator_count = kept;
    closure_from_group(group, crystal_system_code, centre_kind, lattice_index, op_count, rotations, translations,
                       lattice_symbol, inversion_centre, generator_count, lattice_letter, centring_vector_count,
                       centring_vector_list);
}

}  // namespace kestrel::symmetry
