// SPDX-License-Identifier: GPL-3.0-or-later
// The bond pair search of a bond rule: for each pair of atom objects, one of
// each set, every position of the first atom in the cell against every
// position of the second shifted by the lattice translations, kept when the
// Cartesian distance lies in the rule's range. The bonds of a pair come in
// the order position k of the first atom, translation t (a outermost, c
// innermost), position l of the second atom.
//
// Both atoms' positions are reduced into [0, 1) before the translations are
// added (except in molecule mode, where the positions are where the atoms
// are drawn): with both in the cell, a difference of positions lies in
// (-1, 1) along each axis, so the translations -1..1 reach every image whose
// separation is less than one cell along each axis. Where a distance up to
// the maximum can span more than a cell along an axis (oblique cells, or a
// maximum above a cell's spacing), the translations reach further along
// that axis; in every other case they are exactly the 27 of -1, 0, 1.
//
// The candidates are found through one grid over the images of every
// second atom's positions (those that can come within the maximum distance
// of the cell), then tested with the same arithmetic as the direct loop and
// taken in the direct loop's order, so both give the same bonds in the same
// order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "kestrel/core/fixed_text.hpp"
#include "pair_search_detail.hpp"
#include "scene.hpp"

namespace kestrel::latticeview {

namespace {

// Two atoms whose given coordinates lie this close (fractional, no
// conversion) are the same atom: each position pair is then examined once.
constexpr double Same_Atom_Distance = 0.01;
// A pair closer than this is a position with itself, never a bond.
constexpr double Zero_Distance = 0.01;

bool same_text(std::string_view a, std::string_view b, std::size_t width) {
    return core::trim_right(a.substr(0, std::min(a.size(), width))) ==
           core::trim_right(b.substr(0, std::min(b.size(), width)));
}

// The two lists are the same set of atoms when their first entries carry
// the same symbol (rules by symbol) or the same label (rules by label).
bool same_set(const std::vector<Atom_Object>& first, const std::vector<Atom_Object>& second, bool by_symbol) {
    if (first.empty() || second.empty()) return false;
    return by_symbol ? same_text(first[0].symbol, second[0].symbol, 2)
                     : same_text(first[0].label, second[0].label, 10);
}

bool same_atom(const Atom_Object& a, const Atom_Object& b) {
    const Vec3 d{a.xyz[0] - b.xyz[0], a.xyz[1] - b.xyz[1], a.xyz[2] - b.xyz[2]};
    return Vector_Length(d) <= Same_Atom_Distance;
}

double reduce_into_cell(double x) {
    const double r = x - std::floor(x);
    return r >= 1.0 ? 0.0 : r;  // a tiny negative x rounds up to 1
}

std::vector<Vec3> search_positions(const Atom_Object& atom, bool molecule) {
    std::vector<Vec3> p = atom.positions;
    if (!molecule)
        for (Vec3& v : p)
            for (double& x : v) x = reduce_into_cell(x);
    return p;
}

// The columns of the crystal-to-Cartesian matrix in use (the identity
// without a cell).
std::array<Vec3, 3> cell_columns() {
    return {Frac_To_Cart_View({1, 0, 0}), Frac_To_Cart_View({0, 1, 0}), Frac_To_Cart_View({0, 0, 1})};
}

Vec3 cross(const Vec3& u, const Vec3& v) {
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

Vec3 to_cart(const std::array<Vec3, 3>& m, const Vec3& f) {
    return {m[0][0] * f[0] + m[1][0] * f[1] + m[2][0] * f[2], m[0][1] * f[0] + m[1][1] * f[1] + m[2][1] * f[2],
            m[0][2] * f[0] + m[1][2] * f[1] + m[2][2] * f[2]};
}

// The translations in the search order: a outermost, c innermost.
std::vector<Vec3> search_translations(const std::array<int, 3>& reach) {
    std::vector<Vec3> t;
    for (int i = -reach[0]; i <= reach[0]; ++i)
        for (int j = -reach[1]; j <= reach[1]; ++j)
            for (int k = -reach[2]; k <= reach[2]; ++k)
                t.push_back({static_cast<double>(i), static_cast<double>(j), static_cast<double>(k)});
    return t;
}

// Whether the pair (a, b + t) is a bond of the range; the one test both
// walks share, so that they agree to the last bit.
bool is_bond(const Vec3& a, const Vec3& b, const Vec3& t, double dmin, double dmax) {
    const Vec3 d{a[0] - b[0] - t[0], a[1] - b[1] - t[1], a[2] - b[2] - t[2]};
    const double r = Vector_Length(Frac_To_Cart_View(d));
    return dmin <= r && r <= dmax && r > Zero_Distance;
}

void record_bond(const Vec3& a, const Vec3& b, const Vec3& t, std::vector<std::array<double, 6>>& bonds) {
    bonds.push_back({a[0], a[1], a[2], b[0] + t[0], b[1] + t[1], b[2] + t[2]});
}

// The bonds a search has stored, against its bound.
struct Bond_Budget {
    std::size_t left;
    // False, nothing recorded, when the bound is already reached.
    bool take() {
        if (left == 0) return false;
        --left;
        return true;
    }
};

// What a search needs besides the atoms.
struct Search_Frame {
    bool molecule = false;
    bool can_bond = false;  // false when no distance can satisfy the range
    std::vector<Vec3> translations;
};

Search_Frame search_frame(double dmin, double dmax) {
    Search_Frame f;
    f.molecule = The_Scene().molecule_mode;
    f.can_bond = dmax > Zero_Distance && dmin <= dmax;  // false for a NaN too
    f.translations = search_translations(detail::Translation_Reach(dmax));
    return f;
}

// The sets from index base on, once their pairs are searched: an empty set
// gets its zero bond when every set is kept, otherwise it is dropped unless
// it is the search's first.
void settle_sets(std::vector<Bond_Pair_Set>& sets, std::size_t base, bool keep_empty) {
    std::size_t out = base;
    for (std::size_t n = base; n < sets.size(); ++n) {
        Bond_Pair_Set& set = sets[n];
        if (set.bonds.empty()) {
            if (!keep_empty && n != 0) continue;
            set.bonds.push_back({0, 0, 0, 0, 0, 0});
        }
        if (out != n) sets[out] = std::move(set);
        ++out;
    }
    sets.resize(out);
}

// The walk of both searches over the pairs of atom objects; pair(i, j, a, b,
// same, bonds) fills the bonds of one pair.
template <class Pair_Walk>
detail::Bond_Search walk_pairs(const std::vector<Atom_Object>& first, const std::vector<Atom_Object>& second,
                               bool by_symbol, const std::optional<Rgba>& colour, const Search_Frame& frame,
                               bool keep_empty, Pair_Walk&& pair) {
    detail::Bond_Search result;
    const bool one_set = same_set(first, second, by_symbol);
    std::vector<std::vector<Vec3>> second_positions;
    second_positions.reserve(second.size());
    for (const Atom_Object& b : second) second_positions.push_back(search_positions(b, frame.molecule));
    for (std::size_t i = 0; i < first.size() && !result.too_many; ++i) {
        const std::vector<Vec3> a = search_positions(first[i], frame.molecule);
        const std::size_t last = one_set ? std::min(i + 1, second.size()) : second.size();
        const std::size_t base = result.sets.size();
        for (std::size_t j = 0; j < last && !result.too_many; ++j) {
            Bond_Pair_Set& set = result.sets.emplace_back();
            set.first_colour = colour ? *colour : first[i].colour;
            set.second_colour = colour ? *colour : second[j].colour;
            if (frame.can_bond)
                result.too_many = !pair(j, a, second_positions[j], same_atom(first[i], second[j]), set.bonds);
        }
        settle_sets(result.sets, base, keep_empty);
    }
    return result;
}

// A grid over the images b(l) + t of every second atom's positions, in
// cells of the maximum distance: every image within that distance of a point
// lies in the point's grid cell or one of its 26 neighbours. An image is
// named by its code (j, t, l): atom, translation, position, so that codes in
// ascending order are the direct loop's order for each atom j.
class Image_Grid {
public:
    static constexpr int Field_Bits = 21;
    static constexpr std::uint64_t Field_Mask = (std::uint64_t{1} << Field_Bits) - 1;

    // keep(f) tells whether an image at fractional f can be near a first
    // position at all.
    template <class Keep>
    Image_Grid(const std::vector<std::vector<Vec3>>& second, const std::vector<Vec3>& translations,
               const std::array<Vec3, 3>& m, double dmax, Keep&& keep)
        : size_(dmax * (1 + 1e-9) + 1e-9) {
        for (std::size_t j = 0; j < second.size(); ++j)
            for (std::size_t t = 0; t < translations.size(); ++t)
                for (std::size_t l = 0; l < second[j].size(); ++l) {
                    const Vec3& b = second[j][l];
                    const Vec3 f{b[0] + translations[t][0], b[1] + translations[t][1], b[2] + translations[t][2]};
                    if (!keep(f)) continue;
                    const auto c = cell_of(to_cart(m, f));
                    cells_[key(c[0], c[1], c[2])].push_back(code(j, t, l));
                }
    }
    static std::uint64_t code(std::size_t j, std::size_t t, std::size_t l) {
        return (static_cast<std::uint64_t>(j) << (2 * Field_Bits)) | (static_cast<std::uint64_t>(t) << Field_Bits) |
               static_cast<std::uint64_t>(l);
    }
    // The images near p, ascending, each once.
    void near(const Vec3& p, std::vector<std::uint64_t>& out) const {
        out.clear();
        const auto c = cell_of(p);
        for (long long i = -1; i <= 1; ++i)
            for (long long j = -1; j <= 1; ++j)
                for (long long k = -1; k <= 1; ++k) {
                    const auto it = cells_.find(key(c[0] + i, c[1] + j, c[2] + k));
                    if (it != cells_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
                }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

private:
    std::array<long long, 3> cell_of(const Vec3& p) const {
        std::array<long long, 3> c{};
        for (int i = 0; i < 3; ++i) {
            // Clamped so that a huge cell cannot overflow the index; points
            // beyond the clamp share cells, which only adds candidates.
            const double g = std::clamp(std::floor(p[i] / size_), -1e12, 1e12);
            c[i] = std::isfinite(g) ? static_cast<long long>(g) : 0;
        }
        return c;
    }
    static std::uint64_t key(long long i, long long j, long long k) {
        // Cells 2^21 apart share a key: more candidates, never fewer.
        return ((static_cast<std::uint64_t>(i) & Field_Mask) << (2 * Field_Bits)) |
               ((static_cast<std::uint64_t>(j) & Field_Mask) << Field_Bits) |
               (static_cast<std::uint64_t>(k) & Field_Mask);
    }
    double size_;
    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> cells_;
};

}  // namespace

std::array<int, 3> detail::Translation_Reach(double dmax, bool* cut) {
    if (cut) *cut = false;
    if (The_Scene().molecule_mode || !(dmax > 0)) return {1, 1, 1};
    const auto m = cell_columns();
    const double det = Dot_Product3(m[0], cross(m[1], m[2]));
    if (!std::isfinite(det) || det == 0) return {1, 1, 1};
    // Row i of the inverse matrix turns a Cartesian vector into its i-th
    // fractional component, so a distance r spans at most r |row i| cells.
    const std::array<Vec3, 3> rows{cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1])};
    std::array<int, 3> reach{};
    for (int i = 0; i < 3; ++i) {
        const double span = dmax * Vector_Length(rows[i]) / std::fabs(det);
        if (cut && !(span * (1 + 1e-12) <= double(detail::Max_Translation_Reach))) *cut = true;
        // Both positions in [0, 1): a difference in (-1, 1) needs translations
        // up to ceil(span) to reach every separation up to span.
        reach[i] = std::isfinite(span) ? static_cast<int>(std::clamp(std::ceil(span * (1 + 1e-12)), 1.0,
                                                                      double(detail::Max_Translation_Reach)))
                                       : detail::Max_Translation_Reach;
    }
    return reach;
}

namespace {

detail::Bond_Search direct_search(const std::vector<Atom_Object>& first, const std::vector<Atom_Object>& second,
                                  double dmin, double dmax, bool by_symbol, const std::optional<Rgba>& colour,
                                  bool keep_empty, std::size_t max_bonds) {
    const Search_Frame frame = search_frame(dmin, dmax);
    Bond_Budget budget{max_bonds};
    return walk_pairs(first, second, by_symbol, colour, frame, keep_empty,
                      [&](std::size_t, const std::vector<Vec3>& a, const std::vector<Vec3>& b, bool same,
                          std::vector<std::array<double, 6>>& bonds) {
                          for (std::size_t k = 0; k < a.size(); ++k)
                              for (const Vec3& t : frame.translations) {
                                  const std::size_t last = same ? std::min(k + 1, b.size()) : b.size();
                                  for (std::size_t l = 0; l < last; ++l)
                                      if (is_bond(a[k], b[l], t, dmin, dmax)) {
                                          if (!budget.take()) return false;
                                          record_bond(a[k], b[l], t, bonds);
                                      }
                              }
                          return true;
                      });
}

}  // namespace

std::vector<Bond_Pair_Set> detail::Find_Bond_Pairs_Direct(const std::vector<Atom_Object>& first,
                                                          const std::vector<Atom_Object>& second, double dmin,
                                                          double dmax, bool by_symbol, std::optional<Rgba> colour) {
    return direct_search(first, second, dmin, dmax, by_symbol, colour, true, Max_Rule_Bonds).sets;
}

std::vector<Bond_Pair_Set> Find_Bond_Pairs(const std::vector<Atom_Object>& first,
                                           const std::vector<Atom_Object>& second, double dmin, double dmax,
                                           bool by_symbol, std::optional<Rgba> colour) {
    return detail::Search_Bond_Pairs(first, second, dmin, dmax, by_symbol, colour, true, Max_Rule_Bonds).sets;
}

detail::Bond_Search detail::Search_Bond_Pairs(const std::vector<Atom_Object>& first,
                                              const std::vector<Atom_Object>& second, double dmin, double dmax,
                                              bool by_symbol, const std::optional<Rgba>& colour, bool keep_empty,
                                              std::size_t max_bonds) {
    const Search_Frame frame = search_frame(dmin, dmax);
    const std::size_t most_positions = [&] {
        std::size_t n = 0;
        for (const Atom_Object& a : second) n = std::max(n, a.positions.size());
        return n;
    }();
    // The codes of the grid hold atom, translation and position in 21 bits
    // each; a larger search (never met in a scene) takes the direct loop.
    const std::size_t limit = std::size_t{1} << Image_Grid::Field_Bits;
    if (!std::isfinite(dmax) || !frame.can_bond || second.size() >= limit || most_positions >= limit ||
        frame.translations.size() >= limit)
        return direct_search(first, second, dmin, dmax, by_symbol, colour, keep_empty, max_bonds);

    const auto m = cell_columns();
    std::vector<std::vector<Vec3>> b;
    b.reserve(second.size());
    for (const Atom_Object& atom : second) b.push_back(search_positions(atom, frame.molecule));
    // With the first positions in [0, 1), an image more than the maximum
    // distance's span beyond the cell along an axis is never in range.
    std::array<double, 3> margin{};
    {
        const double det = Dot_Product3(m[0], cross(m[1], m[2]));
        const std::array<Vec3, 3> rows{cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1])};
        for (int i = 0; i < 3; ++i) margin[i] = dmax * Vector_Length(rows[i]) / std::fabs(det) * (1 + 1e-9) + 1e-9;
    }
    const bool prune = !frame.molecule && std::isfinite(margin[0] + margin[1] + margin[2]);
    const Image_Grid grid(b, frame.translations, m, dmax, [&](const Vec3& f) {
        if (!prune) return true;
        for (int i = 0; i < 3; ++i)
            if (f[i] < -margin[i] || f[i] > 1 + margin[i]) return false;
        return true;
    });

    detail::Bond_Search found;
    std::vector<Bond_Pair_Set>& result = found.sets;
    Bond_Budget budget{max_bonds};
    const bool one_set = same_set(first, second, by_symbol);
    std::vector<std::uint64_t> near;
    for (std::size_t i = 0; i < first.size() && !found.too_many; ++i) {
        const std::vector<Vec3> a = search_positions(first[i], frame.molecule);
        const std::size_t last = one_set ? std::min(i + 1, second.size()) : second.size();
        const std::size_t base = result.size();
        std::vector<char> same(last);
        for (std::size_t j = 0; j < last; ++j) {
            Bond_Pair_Set& set = result.emplace_back();
            set.first_colour = colour ? *colour : first[i].colour;
            set.second_colour = colour ? *colour : second[j].colour;
            same[j] = same_atom(first[i], second[j]);
        }
        // Position k outer, then the images of each atom j in code order
        // (translation, then position): each pair's bonds in the direct
        // loop's order.
        for (std::size_t k = 0; k < a.size() && !found.too_many; ++k) {
            grid.near(to_cart(m, a[k]), near);
            for (const std::uint64_t c : near) {
                const std::size_t j = c >> (2 * Image_Grid::Field_Bits);
                if (j >= last) break;  // codes ascend with j
                const std::size_t t = (c >> Image_Grid::Field_Bits) & Image_Grid::Field_Mask;
                const std::size_t l = c & Image_Grid::Field_Mask;
                if (same[j] && l > k) continue;
                if (is_bond(a[k], b[j][l], frame.translations[t], dmin, dmax)) {
                    if (!budget.take()) {
                        found.too_many = true;
                        break;
                    }
                    record_bond(a[k], b[j][l], frame.translations[t], result[base + j].bonds);
                }
            }
        }
        settle_sets(result, base, keep_empty);
    }
    return found;
}

}  // namespace kestrel::latticeview
