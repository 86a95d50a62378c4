// SPDX-License-Identifier: GPL-3.0-or-later
// The special Wyckoff orbits of a group being built: the Wyckoff table's
// representatives expanded under the group's operators.
#include "wyckoff_orbits.hpp"

#include "symmetry_caches.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "kestrel/symmetry/wyckoff_table.hpp"

#include <algorithm>
#include <array>
#include <bit>      // for std::bit_cast
#include <cmath>
#include <cstdint>
#include <cstdlib>  // for std::abs
#include <span>
#include <string>
#include <string_view>
#include <utility>  // for std::as_const
#include <vector>

namespace kestrel::symmetry {

namespace {

using core::Mat3;
using core::Vec3;

// Two images of a Wyckoff representative are the same position when their
// rotations are equal and their translations agree modulo 1, directly or
// after a centring vector is added to the new one (within 0.0002 per
// component). Translations that are multiples of 1/24 (those of every group
// the tables name) are compared exactly, through the representative of their
// class modulo the centrings; others by the tolerance.
struct Orbit_Point {
    Mat3<int> m;
    Vec3<float> v;
    int key = -1;  // the class of v in 24ths modulo the centrings; -1 when v is off the 24ths
};

constexpr float off_24ths = 24.0f * 0.0002f;

// v in 24ths, each component in 0..23; false when a component is off the 24ths.
bool in_24ths(const Vec3<float>& v, std::array<int, 3>& k) noexcept {
    for (std::size_t i = 0; i < 3; ++i) {
        const float x = 24.0f * v[i];
        if (!(std::fabs(x) < 1.0e6f)) return false;
        const float n = std::nearbyint(x);
        if (std::fabs(x - n) > off_24ths) return false;
        // A component reduced to the cell gives 0..24: no division then.
        int c = static_cast<int>(n);
        if (c >= 24) c -= 24;
        if (c < 0 || c >= 24) c = ((c % 24) + 24) % 24;
        k[i] = c;
    }
    return true;
}

struct Orbit_Lattice {
    std::span<const Vec3<float>> vectors;       // vector 0 the null one
    std::array<std::array<int, 3>, Max_Lattice_Translations> vectors_24{};  // the vectors in 24ths
    bool exact = true;
};

int class_key(const std::array<int, 3>& k, const Orbit_Lattice& lattice) noexcept {
    int best = k[0] * 576 + k[1] * 24 + k[2];
    for (std::size_t l = 1; l < lattice.vectors.size(); ++l) {
        const auto& c = lattice.vectors_24[l];
        // Both terms are in 0..23.
        const auto wrap = [](int x) { return x >= 24 ? x - 24 : x; };
        const int key = wrap(k[0] + c[0]) * 576 + wrap(k[1] + c[1]) * 24 + wrap(k[2] + c[2]);
        best = std::min(best, key);
    }
    return best;
}

bool near_integer(float d) noexcept { return std::fabs(d - std::nearbyint(d)) <= 0.0002f; }

bool same_position(const Orbit_Point& p, const Orbit_Point& h, const Orbit_Lattice& lattice) noexcept {
    if (p.key >= 0 && h.key >= 0) return p.key == h.key && p.m == h.m;
    const Vec3<float> d{p.v[0] - h.v[0], p.v[1] - h.v[1], p.v[2] - h.v[2]};
    bool same = near_integer(d[0]) && near_integer(d[1]) && near_integer(d[2]);
    for (std::size_t l = 1; l < lattice.vectors.size() && !same; ++l) {
        const Vec3<float>& c = lattice.vectors[l];
        same = near_integer(d[0] + c[0]) && near_integer(d[1] + c[1]) && near_integer(d[2] + c[2]);
    }
    return same && p.m == h.m;
}

Orbit_Point orbit_point(const Mat3<int>& m, const Vec3<float>& v, const Orbit_Lattice& lattice) noexcept {
    Orbit_Point p{m, core::reduce_to_cell(v)};
    std::array<int, 3> k{};
    if (lattice.exact && in_24ths(p.v, k)) p.key = class_key(k, lattice);
    return p;
}

// R m with the wrapping products of matrix_product; the zero columns of m
// (coordinates that are no parameter of the position) stay zero unworked.
Mat3<int> rotated(const Mat3<int>& r, const Mat3<int>& m, const std::array<bool, 3>& columns) noexcept {
    namespace md = core::math3d_detail;
    Mat3<int> c;
    for (int j = 0; j < 3; ++j) {
        if (!columns[static_cast<std::size_t>(j)]) continue;
        for (int i = 0; i < 3; ++i) {
            int s = 0;
            for (int k = 0; k < 3; ++k) s = md::add(s, md::mul(r(i, k), m(k, j)));
            c(i, j) = s;
        }
    }
    return c;
}

// Blanks the positions from Position_Count on when the orbit is done, and
// sets its mark. Those from before on are blank already when the build
// before filled the orbit.
struct Blank_Tail {
    Wyckoff_Orbit& orbit;
    std::int8_t before;
    std::int8_t& mark;
    ~Blank_Tail() {
        const int first = std::clamp(orbit.Position_Count, 0, Max_Orbit_Positions);
        const int end = before >= 0 ? std::max(first, static_cast<int>(before)) : Max_Orbit_Positions;
        fill_position_texts(std::span<std::string>(orbit.Positions)
                                .subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(end - first)),
                            ' ');
        mark = static_cast<std::int8_t>(first);
    }
};

// A vector whose components lie within 0.0001 of 24ths (in 24ths): images
// under operators with such translations and small rotations land within
// 0.0048 of the exact 24ths, so their classes can be worked in integers.
bool tight_24ths(const Vec3<float>& v, std::array<int, 3>& k) noexcept {
    for (std::size_t i = 0; i < 3; ++i) {
        const float x = 24.0f * v[i];
        if (!(std::fabs(x) < 96.0f)) return false;
        const float n = std::nearbyint(x);
        if (std::fabs(x - n) > 1.0e-4f) return false;
        k[i] = ((static_cast<int>(n) % 24) + 24) % 24;
    }
    return true;
}

// The representative operators of a group in integers, worked out once for
// all its orbits: translations in 24ths and whether every operator allows
// the integer classes (translations on the 24ths, rotation elements within 2).
struct Orbit_Operators {
    std::array<std::array<int, 3>, Max_Group_Operators> t_24{};
    bool exact = false;
};

// Six bits of each coefficient side by side and the class above them, mixed
// by one product: equal points hash alike, and the comparison is exact.
std::size_t point_hash(const Mat3<int>& m, int key) noexcept {
    std::uint64_t x = static_cast<std::uint64_t>(static_cast<std::uint32_t>(key)) << 50;
    for (std::size_t i = 0; i < 9; ++i) x ^= static_cast<std::uint64_t>(m.e[i] & 63) << (6 * i);
    return static_cast<std::size_t>((x * 0x9E3779B97F4A7C15ull) >> 57);
}

// An open-addressing set of the held points of one orbit (their indices),
// emptied by a new stamp in place of a clear.
struct Held_Set {
    static constexpr std::size_t slots = 128;  // 2 to the 7 (the hash's bits), above 2 x 48
    std::array<std::uint32_t, slots> stamp{};
    std::array<int, slots> index{};
    std::uint32_t current = 0;
    void clear() noexcept {
        if (++current == 0) {
            stamp.fill(0);
            current = 1;
        }
    }
};

void fill_orbit(const Space_Group_Data& g, const Orbit_Lattice& lattice, const Orbit_Operators& ops,
                std::string_view text, Position_Text_Writer write, bool last_read, Wyckoff_Orbit& orbit,
                std::int8_t before, std::int8_t& mark) {
    orbit.Position_Count = 0;
    orbit.Multiplicity = 0;
    // Positions past the count are blank; those below it are written here.
    const Blank_Tail blank_tail{orbit, before, mark};
    if (core::is_blank(text)) return;
    orbit.Position_Count = 1;
    if (orbit.Positions[0].size() != 40) orbit.Positions[0].resize(40);
    core::assign_fixed(orbit.Positions[0], core::trim(text));
    static std::array<Orbit_Point, Max_Orbit_Positions> held;
    Mat3<int> m;
    Vec3<float> v{};
    // A coordinate triplet has determinant 0: the reader's error flag is
    // dropped, its message stays. Each read clears the message of the one
    // before, so only the last read of the table row writes it.
    Read_Sym_Op_Text(text, 1, m, &v, last_read);
    symmetry_state().error.flag = false;
    held[0] = orbit_point(m, v, lattice);
    std::array<bool, 3> columns{};
    for (int j = 0; j < 3; ++j) columns[static_cast<std::size_t>(j)] = m(0, j) != 0 || m(1, j) != 0 || m(2, j) != 0;
    const int representatives = g.General_Multiplicity / std::max(g.Centring_Count, 1);
    std::array<int, 3> k0{};
    if (ops.exact && lattice.exact && held[0].key >= 0 && tight_24ths(held[0].v, k0) && std::fabs(v[0]) <= 4.0f &&
        std::fabs(v[1]) <= 4.0f && std::fabs(v[2]) <= 4.0f) {
        // Every image has its class in 24ths: the class is worked in
        // integers, the held points found by hashing, and the constants in
        // reals only for the new positions.
        static Held_Set set;
        set.clear();
        const auto find_or_add = [&](const Mat3<int>& pm, int key, int candidate) -> bool {
            std::size_t i = point_hash(pm, key);
            for (; set.stamp[i] == set.current; i = (i + 1) & (Held_Set::slots - 1)) {
                const Orbit_Point& h = held[static_cast<std::size_t>(set.index[i])];
                if (h.key == key && h.m == pm) return true;
            }
            if (candidate >= 0) {
                set.stamp[i] = set.current;
                set.index[i] = candidate;
            }
            return false;
        };
        find_or_add(held[0].m, held[0].key, 0);
        for (int j = 1; j < representatives; ++j) {
            const Sym_Op& op = g.Operators[static_cast<std::size_t>(j)];
            const auto& t = ops.t_24[static_cast<std::size_t>(j)];
            std::array<int, 3> k;
            for (int i = 0; i < 3; ++i) {
                int s = t[static_cast<std::size_t>(i)];
                for (int c = 0; c < 3; ++c) s += op.Rotation_Part(i, c) * k0[static_cast<std::size_t>(c)];
                s %= 24;
                k[static_cast<std::size_t>(i)] = s < 0 ? s + 24 : s;
            }
            const Mat3<int> pm = rotated(op.Rotation_Part, m, columns);
            const int key = class_key(k, lattice);
            const bool room = orbit.Position_Count < Max_Orbit_Positions;
            if (find_or_add(pm, key, room ? orbit.Position_Count : -1)) continue;
            if (!room) {
                Set_Symmetry_Error(" More than 48 positions in the Wyckoff orbit " + std::string(core::trim(text)));
                break;
            }
            Orbit_Point& p = held[static_cast<std::size_t>(orbit.Position_Count)];
            p.m = pm;
            p.v = core::reduce_to_cell(Apply_Sym_Op(op, v));
            p.key = key;
            orbit.Positions[static_cast<std::size_t>(orbit.Position_Count++)] = write(p.m, p.v);
        }
        orbit.Multiplicity = g.Centring_Count * orbit.Position_Count;
        return;
    }
    for (int j = 1; j < representatives; ++j) {
        const Sym_Op& op = g.Operators[static_cast<std::size_t>(j)];
        const Orbit_Point p = orbit_point(rotated(op.Rotation_Part, m, columns), Apply_Sym_Op(op, v), lattice);
        bool found = false;
        for (int h = 0; h < orbit.Position_Count && !found; ++h)
            found = same_position(p, held[static_cast<std::size_t>(h)], lattice);
        if (found) continue;
        if (orbit.Position_Count == Max_Orbit_Positions) {
            Set_Symmetry_Error(" More than 48 positions in the Wyckoff orbit " + std::string(core::trim(text)));
            break;
        }
        held[static_cast<std::size_t>(orbit.Position_Count)] = p;
        orbit.Positions[static_cast<std::size_t>(orbit.Position_Count++)] = write(p.m, p.v);
    }
    orbit.Multiplicity = g.Centring_Count * orbit.Position_Count;
}

}  // namespace

namespace {

std::span<const Sym_Op> representative_operators(const Space_Group_Data& g) noexcept {
    const int representatives = g.General_Multiplicity / std::max(g.Centring_Count, 1);
    const auto n = static_cast<std::size_t>(std::clamp(representatives, 0, static_cast<int>(g.Operators.size())));
    return {g.Operators.data(), n};
}

template <class T>
bool same_bytes(std::span<const T> a, const std::vector<T>& b) noexcept {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

bool memo_matches(const Orbit_Memo& memo, const Space_Group_Data& g, const Wyckoff_Table_Row& w,
                  Position_Text_Writer write, std::uint32_t epsilon_bits) noexcept {
    return memo.valid && memo.write == write && memo.epsilon_bits == epsilon_bits &&
           memo.centring_count == g.Centring_Count && memo.general_multiplicity == g.General_Multiplicity &&
           memo.row_orbit_count == w.Orbit_Count &&
           std::memcmp(memo.row_texts.data(), w.Orbit_Texts, memo.row_texts.size()) == 0 &&
           same_bytes(std::span<const Vec3<float>>(g.Centring_Vectors), memo.centrings) &&
           same_bytes(representative_operators(g), memo.operators);
}

// The orbits of the memo written into the record, as the fill wrote them.
void orbits_from_memo(const Orbit_Memo& memo, Space_Group_Data& g,
                      const std::array<std::int8_t, Max_Wyckoff_Orbits>& previous) {
    g.Orbit_Count = memo.orbit_count;
    const char* text = memo.positions.data();
    for (int k = 0; k < memo.orbit_count; ++k) {
        Wyckoff_Orbit& orbit = g.Orbits[static_cast<std::size_t>(k)];
        const int count = memo.counts[static_cast<std::size_t>(k)];
        for (int i = 0; i < count; ++i, text += 40) {
            std::string& p = orbit.Positions[static_cast<std::size_t>(i)];
            if (p.size() == 40)
                std::memcpy(p.data(), text, 40);
            else
                p.assign(text, 40);
        }
        orbit.Position_Count = count;
        orbit.Multiplicity = memo.multiplicities[static_cast<std::size_t>(k)];
        const Blank_Tail blank_tail{orbit, previous[static_cast<std::size_t>(k)],
                                    g.orbit_fill.state[static_cast<std::size_t>(k)]};
    }
    if (memo.read) {
        symmetry_state().error.flag = memo.error_flag;
        symmetry_state().error.message = memo.error_message;
    }
}

void memo_from_orbits(Orbit_Memo& memo, const Space_Group_Data& g, const Wyckoff_Table_Row& w,
                      Position_Text_Writer write, std::uint32_t epsilon_bits, bool read) {
    Orbit_Memos& memos = symmetry_caches().orbit_memos;
    const std::size_t before = memo.positions.capacity() + memo.operators.capacity() * sizeof(Sym_Op);
    memo.valid = true;
    memo.row_orbit_count = w.Orbit_Count;
    std::memcpy(memo.row_texts.data(), w.Orbit_Texts, memo.row_texts.size());
    const std::span<const Sym_Op> ops = representative_operators(g);
    memo.operators.assign(ops.begin(), ops.end());
    memo.centrings.assign(g.Centring_Vectors.begin(), g.Centring_Vectors.end());
    memo.centring_count = g.Centring_Count;
    memo.general_multiplicity = g.General_Multiplicity;
    memo.write = write;
    memo.epsilon_bits = epsilon_bits;
    memo.orbit_count = g.Orbit_Count;
    memo.positions.clear();
    for (int k = 0; k < g.Orbit_Count; ++k) {
        const Wyckoff_Orbit& orbit = g.Orbits[static_cast<std::size_t>(k)];
        memo.counts[static_cast<std::size_t>(k)] = orbit.Position_Count;
        memo.multiplicities[static_cast<std::size_t>(k)] = orbit.Multiplicity;
        for (int i = 0; i < orbit.Position_Count; ++i) {
            const std::string& p = orbit.Positions[static_cast<std::size_t>(i)];
            // The memo holds positions of 40 characters only.
            if (p.size() != 40) memo.valid = false;
            memo.positions += p;
        }
    }
    memo.read = read;
    memo.error_flag = symmetry_state().error.flag;
    memo.error_message = symmetry_state().error.message;
    const std::size_t after = memo.positions.capacity() + memo.operators.capacity() * sizeof(Sym_Op);
    memos.bytes += after - std::min(after, before);
}

// "L 1 X 1" (a monoclinic symbol of unique axis b) gives "L X"; any other
// symbol gives an empty text.
std::string short_monoclinic_b(std::string_view hm) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < hm.size()) {
        while (i < hm.size() && hm[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < hm.size() && hm[i] != ' ') ++i;
        if (i > start) words.push_back(hm.substr(start, i - start));
    }
    if (words.size() != 4 || words[1] != "1" || words[3] != "1" || words[2] == "1") return {};
    return std::string(words[0]) + " " + std::string(words[2]);
}

}  // namespace

void clear_wyckoff_orbit_memos() noexcept { symmetry_caches().orbit_memos.clear(); }

void fill_wyckoff_orbits(Space_Group_Data& g, Position_Text_Writer write,
                         const std::array<std::int8_t, Max_Wyckoff_Orbits>& previous) {
    std::optional<int> row = find_wyckoff_row(std::string_view(g.HM_Symbol).substr(0, 12));
    // The table names its monoclinic rows by the short symbols of the unique
    // axis b ("P 21/C", positions such as 0,y,0); the full symbol of that
    // setting ("P 1 21/c 1", as a group built by number or Hall symbol is
    // named) is the same row. Other axis choices have no row.
    if (!row) {
        const std::string short_b = short_monoclinic_b(g.HM_Symbol);
        if (!short_b.empty()) row = find_wyckoff_row(short_b);
    }
    if (!row) return;
    const Wyckoff_Table_Row& w = std::as_const(spgr_tables_state()).Wyckoff_Table[static_cast<std::size_t>(*row - 1)];
    Orbit_Memos& memos = symmetry_caches().orbit_memos;
    Orbit_Memo* memo = *row >= 1 && *row <= wyckoff_table_size ? &memos.rows[static_cast<std::size_t>(*row - 1)] : nullptr;
    const std::uint32_t epsilon_bits = std::bit_cast<std::uint32_t>(core::Math_Epsilon());
    if (memo && memo_matches(*memo, g, w, write, epsilon_bits)) {
        orbits_from_memo(*memo, g, previous);
        return;
    }
    static Orbit_Lattice lattice;
    lattice.vectors = std::span<const Vec3<float>>(
        g.Centring_Vectors.data(),
        static_cast<std::size_t>(std::clamp(g.Centring_Count, 0, static_cast<int>(g.Centring_Vectors.size()))));
    lattice.exact = lattice.vectors.size() <= lattice.vectors_24.size();
    for (std::size_t l = 0; l < lattice.vectors.size() && lattice.exact; ++l)
        lattice.exact = in_24ths(lattice.vectors[l], lattice.vectors_24[l]);
    static Orbit_Operators ops;
    const int representatives = g.General_Multiplicity / std::max(g.Centring_Count, 1);
    ops.exact = representatives >= 0 && representatives <= Max_Group_Operators &&
                static_cast<std::size_t>(representatives) <= g.Operators.size();
    for (int j = 1; j < representatives && ops.exact; ++j) {
        const Sym_Op& op = g.Operators[static_cast<std::size_t>(j)];
        for (std::size_t e = 0; e < 9; ++e) ops.exact = ops.exact && std::abs(op.Rotation_Part.e[e]) <= 2;
        ops.exact = ops.exact && tight_24ths(op.Translation_Part, ops.t_24[static_cast<std::size_t>(j)]);
    }
    g.Orbit_Count = std::clamp(w.Orbit_Count, 0, Max_Wyckoff_Orbits);
    const auto text = [&w](int k) { return std::string_view(w.Orbit_Texts[k], wyckoff_text_length); };
    int last_read = g.Orbit_Count - 1;
    while (last_read >= 0 && core::is_blank(text(last_read))) --last_read;
    for (int k = 0; k < g.Orbit_Count; ++k)
        fill_orbit(g, lattice, ops, text(k), write, k == last_read, g.Orbits[static_cast<std::size_t>(k)],
                   previous[static_cast<std::size_t>(k)], g.orbit_fill.state[static_cast<std::size_t>(k)]);
    if (!memo) return;
    if (memos.bytes > Orbit_Memos::max_bytes) memos.clear();
    memo_from_orbits(*memo, g, w, write, epsilon_bits, last_read >= 0);
}

}  // namespace kestrel::symmetry
