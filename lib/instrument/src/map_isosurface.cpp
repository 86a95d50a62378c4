// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/map_isosurface.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace kestrel::instrument {

namespace {

using core::Vec3;

// Corner offsets of corners 1..8 (index 0..7).
constexpr int corner_offset[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// Corners (0-based) of edges 1..12, the one at 0 along the edge's axis first.
constexpr int edge_corners[12][2] = {{0, 1}, {1, 2}, {3, 2}, {0, 3}, {4, 5}, {5, 6},
                                     {7, 6}, {4, 7}, {0, 4}, {1, 5}, {3, 7}, {2, 6}};
// Rows follow the order of edge_corners. The single 0.5 in each row marks the axis the edge runs
// along, and the other two entries are exactly 0 or 1. Cube_Edge_Crossing finds the coordinate to
// replace by that 0.5, so the values must stay exact.
constexpr float edge_mid[12][3] = {{0.5f, 0, 0}, {1, 0.5f, 0}, {0.5f, 1, 0}, {0, 0.5f, 0},
                                   {0.5f, 0, 1}, {1, 0.5f, 1}, {0.5f, 1, 1}, {0, 0.5f, 1},
                                   {0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.5f}, {1, 1, 0.5f}};
// Faces as corner cycles (0-based).
constexpr int face_corners[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                    {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
// Indexed by the kind in slot 1 of a table row, so index 0 is a filler. A kind 4 group, for
// example, has 10 points: a triangle and then a pentagon cut into a triangle and a quad, 3 + 3 +
// 4. A row holds its group count, its kind and then count times this many edge numbers.
constexpr int points_per_group[7] = {0, 3, 4, 7, 10, 4, 7};

std::array<Cube_Polygon_Row, 256> table{};

// 1-based edge joining two corners, 0 when they are not joined by one.
int edge_of(int a, int b) noexcept {
    // Edge numbers are 1-based so that 0 can mean "no edge", as for the two ends of a face
    // diagonal. patches_of passes neighbours on a face cycle, which do share an edge.
    for (int e = 0; e < 12; ++e)
        if ((edge_corners[e][0] == a && edge_corners[e][1] == b) || (edge_corners[e][0] == b && edge_corners[e][1] == a))
            return e + 1;
    return 0;
}

// Patches of a corner set: closed cycles through the crossed edges, each
// face joining the two crossed edges that bound one run of enclosed corners
// (diagonal enclosed corners on a face stay apart).
std::vector<std::vector<int>> patches_of(unsigned enclosed) {
    // Index 0 is spare because edges count from 1. An edge lies on two faces, and if it is crossed
    // it bounds one run on each of them, so it collects exactly two links. The links stay
    // uninitialised and are read only where degree is 2.
    int link[13][2];
    int degree[13] = {};
    for (const auto& f : face_corners)
        for (int s = 0; s < 4; ++s) {
            const int c = f[s];
            if (!((enclosed >> c) & 1u)) continue;
            const int prev = f[(s + 3) % 4];
            // Starting only behind a corner that is not enclosed records each run once. It also
            // guarantees that the walk below stops, at prev at the latest. A fully enclosed face
            // has no such start and adds no link.
            if ((enclosed >> prev) & 1u) continue;  // not the start of a run
            int t = s;
            while ((enclosed >> f[(t + 1) % 4]) & 1u) t = (t + 1) % 4;
            if (((t + 1) % 4) == s) break;  // whole face enclosed
            // With only corner 0 enclosed, the first face gives prev = 3 and t = s = 0, so edges 4
            // and 1 are linked. Two other faces link 1 with 9 and 9 with 4, which closes the
            // triangle 1, 4, 9.
            const int e1 = edge_of(prev, c), e2 = edge_of(f[t], f[(t + 1) % 4]);
            link[e1][degree[e1]++] = e2;
            link[e2][degree[e2]++] = e1;
        }
    std::vector<std::vector<int>> out;
    bool used[13] = {};
    for (int e = 1; e <= 12; ++e) {
        // Untouched edges have degree 0, and edges of an earlier cycle are marked used, so each
        // patch is collected once, starting at its lowest edge number.
        if (degree[e] != 2 || used[e]) continue;
        std::vector<int> cycle{e};
        used[e] = true;
        int prev = e, cur = link[e][0];
        while (cur != e) {
            cycle.push_back(cur);
            used[cur] = true;
            // Leave by the link that was not used to arrive; otherwise the walk would bounce
            // between two edges and not come back to e.
            const int next = link[cur][0] == prev ? link[cur][1] : link[cur][0];
            prev = cur;
            cur = next;
        }
        out.push_back(cycle);
    }
    // Triangles first.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    // mixed_row depends on the ascending order by size: it takes a triangle from the front and a
    // pentagon from the back.
    return out;
}

// Writes at pos and moves it on. Callers start at 2 because slots 0 and 1 take the count and kind,
// which are known only at the end.
void put(Cube_Polygon_Row& row, int& pos, std::initializer_list<int> edges) {
    for (int e : edges) row[static_cast<std::size_t>(pos++)] = e;
}

// Builds the row for indices below 128, in which triangles and quads may be mixed. With at most
// four corners enclosed a patch has three to six edges, and the flags below choose the kind from
// the sizes present.
Cube_Polygon_Row mixed_row(int n, const std::vector<std::vector<int>>& patches) {
    Cube_Polygon_Row row{};
    if (patches.empty()) return row;
    int pos = 2;
    bool tri = false, quad = false, five = false, six = false;
    for (const auto& p : patches) {
        if (p.size() == 3) tri = true;
        if (p.size() == 4) quad = true;
        if (p.size() == 5) five = true;
        if (p.size() == 6) six = true;
    }
    const bool hex_quads = n == 27 || n == 39 || n == 78 || n == 114;
    const bool kind6 = n == 31 || n == 55 || n == 59;
    int kind = 0, count = 0;
    // The hexagon is cut along the line from c[0] to c[3] into two quads, stored as two groups of
    // four points. It uses all four enclosed corners, so patches[0] is the only patch.
    if (six && hex_quads) {
        const auto& c = patches[0];
        put(row, pos, {c[0], c[1], c[2], c[3]});
        put(row, pos, {c[3], c[4], c[5], c[0]});
        kind = 5, count = 2;
    } else if (five) {
        const auto& c = patches.back();
        if (tri) put(row, pos, {patches[0][0], patches[0][1], patches[0][2]});
        put(row, pos, {c[0], c[1], c[2]});
        if (kind6) put(row, pos, {c[2], c[3], c[4], c[0]});
        else put(row, pos, {c[2], c[3], c[4], c[0]});
        // The pentagon, and a triangle before it if there is one, form a single group. Kinds 3 and
        // 6 both hold a triangle and a quad, 7 points; the number differs only so that the kind
        // stored with the vertices differs.
        kind = tri ? 4 : (kind6 ? 6 : 3), count = 1;
    } else if (tri && quad) {
        put(row, pos, {patches[0][0], patches[0][1], patches[0][2]});
        const auto& c = patches[1];
        put(row, pos, {c[0], c[1], c[2], c[3]});
        kind = 3, count = 1;
    } else if (quad) {
        // Two separate quads occur when two opposite cube edges are enclosed, as in row 60, so the
        // group count is the number of patches.
        for (const auto& c : patches) put(row, pos, {c[0], c[1], c[2], c[3]});
        kind = 2, count = static_cast<int>(patches.size());
    } else {
        for (const auto& c : patches) {
            if (c.size() == 3) put(row, pos, {c[0], c[1], c[2]}), ++count;
            else {
                // A hexagon not listed in hex_quads becomes four triangles: three cut off
                // alternate corners and the fourth, c[0], c[2], c[4], fills the middle.
                put(row, pos, {c[0], c[1], c[2]});
                put(row, pos, {c[2], c[3], c[4]});
                put(row, pos, {c[4], c[5], c[0]});
                put(row, pos, {c[0], c[2], c[4]});
                count += 4;
            }
        }
        kind = 1;
    }
    row[0] = count;
    row[1] = kind;
    return row;
}

// Covers the same patches with triangles only, for rows 128 to 254, so every group has kind 1 and
// three points.
Cube_Polygon_Row triangle_row(const std::vector<std::vector<int>>& patches) {
    Cube_Polygon_Row row{};
    if (patches.empty()) return row;
    int pos = 2, count = 0;
    for (const auto& c : patches) {
        if (c.size() == 6) {
            put(row, pos, {c[0], c[1], c[2]});
            put(row, pos, {c[2], c[3], c[4]});
            put(row, pos, {c[4], c[5], c[0]});
            put(row, pos, {c[0], c[2], c[4]});
            count += 4;
            continue;
        }
        // Fan around c[0]: a patch of 5 edges gives t = 1, 2, 3 and so three triangles. Hexagons
        // were handled above with a central triangle instead.
        for (std::size_t t = 1; t + 1 < c.size(); ++t) put(row, pos, {c[0], c[t], c[t + 1]}), ++count;
    }
    row[0] = count;
    row[1] = 1;
    return row;
}

// Rows whose content is fixed as written.
struct Fixed_Row {
    int n;
    Cube_Polygon_Row row;
};
// Same layout as computed rows, so the edges after the first two numbers must amount to count
// times points_per_group of the kind. Row 30 has count 1 and kind 4, hence 10 edges. Edge order is
// the order in which vertices are output.
constexpr Fixed_Row fixed_rows[] = {
    {1, {1, 1, 1, 4, 9}},
    {3, {1, 2, 2, 4, 9, 10}},
    {5, {2, 1, 1, 4, 9, 2, 3, 12}},
    {7, {1, 3, 9, 10, 12, 3, 4, 9, 12}},
    {21, {1, 3, 2, 3, 12, 1, 4, 8, 5}},
    {27, {2, 5, 2, 5, 10, 3, 8, 11, 3, 5}},
    {30, {1, 4, 5, 8, 9, 10, 11, 12, 1, 10, 11, 4}},
    {31, {1, 6, 5, 10, 8, 11, 12, 10, 8}},
    {60, {2, 2, 2, 4, 11, 12, 6, 8, 9, 10}},
    {127, {1, 1, 7, 8, 11}},
    {248, {3, 1, 3, 4, 12, 4, 9, 12, 9, 10, 12}},
    {252, {2, 1, 2, 4, 9, 2, 9, 10}},
};

bool built = false;

}  // namespace

// Each pass fills rows n and 255 - n from one set of patches, since swapping the flagged and
// unflagged corners leaves the same edges crossed. Row n may mix polygons; row 255 - n has
// triangles only.
void Init_Cube_Polygons() noexcept {
    if (built) return;  // constant once filled
    for (int n = 1; n < 128; ++n) {
        const int flagged = std::popcount(static_cast<unsigned>(n));
        // Picks the side with fewer corners as the enclosed one, so patches_of sees at most four.
        // With four on each side the flagged corners are used, except for 45 and 90. The choice
        // matters where corners meet diagonally on a face, because enclosed ones are kept apart.
        const bool flagged_side = flagged <= 3 || (flagged == 4 && n != 45 && n != 90);
        const unsigned enclosed = flagged_side ? static_cast<unsigned>(n) : (~static_cast<unsigned>(n) & 0xFFu);
        const auto patches = patches_of(enclosed);
        table[static_cast<std::size_t>(n)] = mixed_row(n, patches);
        table[static_cast<std::size_t>(255 - n)] = triangle_row(patches);
    }
    table[0] = {};
    table[255] = {};
    // Must follow the loop, which would otherwise overwrite these rows with computed ones.
    for (const auto& f : fixed_rows) table[static_cast<std::size_t>(f.n)] = f.row;
    built = true;
}

const std::array<Cube_Polygon_Row, 256>& Cube_Polygon_Table() noexcept {
    Init_Cube_Polygons();
    return table;
}

// Flags must be 0 or 1, since they are shifted and summed. The fold selects the half of the table:
// with only the first corner flagged the sum is 1, which is returned as 1, or as 254 when upper is
// set.
int Cube_Index(const std::array<int, 8>& flags, bool upper) noexcept {
    int n = 0;
    for (int c = 0; c < 8; ++c) n += flags[static_cast<std::size_t>(c)] << c;
    if (upper && n <= 127) return 255 - n;
    if (!upper && n >= 128) return 255 - n;
    return n;
}

// Reads the bits of n without undoing a fold, so an index that Cube_Index folded gives the
// complemented flags.
std::array<int, 8> Cube_Corner_Flags(int n) noexcept {
    std::array<int, 8> f{};
    for (int c = 0; c < 8; ++c) f[static_cast<std::size_t>(c)] = (n >> c) & 1;
    return f;
}

Vec3<float> Cube_Edge_Point(int edge) noexcept {
    // The origin stands for an invalid edge; no real midpoint equals it, as each has one
    // coordinate of 0.5.
    if (edge < 1 || edge > 12) return {0, 0, 0};
    const auto& m = edge_mid[edge - 1];
    return {m[0], m[1], m[2]};
}

Vec3<float> Cube_Edge_Crossing(int edge, float level, const std::array<float, 8>& c) noexcept {
    if (edge < 1 || edge > 12) return {0, 0, 0};
    Vec3<float> p = Cube_Edge_Point(edge);
    const float va = c[static_cast<std::size_t>(edge_corners[edge - 1][0])];
    const float vb = c[static_cast<std::size_t>(edge_corners[edge - 1][1])];
    // Distance from the end at 0, which is why edge_corners lists that end first. With va = 1, vb
    // = 5 and level 2 it is 0.25. Nearly equal ends give the middle and avoid a division by zero.
    // The result is not clamped, so the level should lie between the ends.
    const float t = std::fabs(vb - va) <= 1.0E-5f ? 0.5f : (level - va) / (vb - va);
    for (auto& x : p)
        if (x == 0.5f) x = t;
    return p;
}

void Calc_Iso_Surface(const Density_Grid_View& rho, std::span<const float> levels, std::string_view option,
                      std::span<int> counts, std::span<Iso_Vertex> vertices,
                      const std::optional<std::array<float, 6>>& limits,
                      const std::optional<std::array<int, 3>>& steps) {
    Init_Cube_Polygons();
    // Cleared before any return, so a rejected call reports zero vertices for every level.
    std::fill(counts.begin(), counts.end(), 0);
    const int nlev = static_cast<int>(std::min(levels.size(), counts.size()));
    if (nlev <= 0 || rho.size() == 0 || rho.data == nullptr) return;
    const int n[3] = {rho.nx, rho.ny, rho.nz};
    float r[3], e[3];
    int first[3], last[3], s[3];
    for (int a = 0; a < 3; ++a) {
        r[a] = 1.0f / static_cast<float>(n[a]);
        float lo = 0.0f, hi = 1.0f;
        if (limits) {
            lo = std::min((*limits)[2 * a], (*limits)[2 * a + 1]);
            hi = std::max((*limits)[2 * a], (*limits)[2 * a + 1]);
        }
        // 1-based first-corner indices, one cube beyond each face.
        first[a] = static_cast<int>(std::lround(lo / r[a])) - 1;
        // For 10 points and the default limits the indices run from -1 to 11, whose first corners
        // lie at fractions -0.2 and 1.0. wrap later maps them to grid points 8 and 0.
        last[a] = static_cast<int>(std::lround(hi / r[a])) + 1;
        s[a] = steps ? (*steps)[a] : 1;
        if (s[a] < 1) return;  // a zero or negative step never advances
        e[a] = static_cast<float>(s[a]) * r[a];
    }
    const std::size_t first_char = option.find_first_not_of(' ');
    // Only the first two characters after leading blanks count, in one case: "TR" or "tr" selects
    // triangles, "Tr" does not.
    const std::string_view opt = first_char == std::string_view::npos ? std::string_view{} : option.substr(first_char, 2);
    const bool triangles = opt == "TR" || opt == "tr";
    const long capacity = std::min<long>(Iso_Vertex_Capacity, static_cast<long>(vertices.size()));
    auto wrap = [](int q, int m) {
        int v = (q - 1) % m;
        return v < 0 ? v + m : v;
    };
    // Runs on across levels, so the vertices of level j start after the sum of all earlier counts.
    long stored = 0;
    for (int j = 0; j < nlev; ++j) {
        const float level = levels[static_cast<std::size_t>(j)];
        for (int L = first[0]; L <= last[0]; L += s[0]) {
            const int xi[2] = {wrap(L, n[0]), wrap(L + s[0], n[0])};
            for (int M = first[1]; M <= last[1]; M += s[1]) {
                const int yi[2] = {wrap(M, n[1]), wrap(M + s[1], n[1])};
                for (int K = first[2]; K <= last[2]; K += s[2]) {
                    const int zi[2] = {wrap(K, n[2]), wrap(K + s[2], n[2])};
                    int idx = 0;
                    for (int c = 0; c < 8; ++c) {
                        const float v = rho.at(xi[corner_offset[c][0]], yi[corner_offset[c][1]], zi[corner_offset[c][2]]);
                        // A value equal to the level counts as inside. A NaN fails the comparison
                        // and counts as outside.
                        if (v >= level) idx |= 1 << c;
                    }
                    // The same fold as in Cube_Index: 128 and above reaches the triangle-only
                    // rows, 127 and below the mixed ones.
                    if (triangles && idx <= 127) idx = 255 - idx;
                    if (!triangles && idx >= 128) idx = 255 - idx;
                    const Cube_Polygon_Row& row = table[static_cast<std::size_t>(idx)];
                    if (row[0] == 0 || row[1] < 1 || row[1] > 6) continue;
                    const int p = points_per_group[row[1]];
                    const float kind = static_cast<float>(row[1]);
                    for (int g = 0; g < row[0]; ++g) {
                        // Groups are stored whole or not at all, so the output holds no partial
                        // polygon. The break leaves only this cube; a later, smaller group may
                        // still fit.
                        if (stored + p > capacity) break;
                        for (int q = 0; q < p; ++q) {
                            // Vertices sit at edge midpoints, not at interpolated crossings. The
                            // level therefore decides only which edges are used. Positions start
                            // from the unwrapped L, M and K, so the surface continues past the
                            // cell faces.
                            const auto& m = edge_mid[row[static_cast<std::size_t>(2 + g * p + q)] - 1];
                            vertices[static_cast<std::size_t>(stored++)] = {
                                static_cast<float>(L - 1) * r[0] + m[0] * e[0],
                                static_cast<float>(M - 1) * r[1] + m[1] * e[1],
                                static_cast<float>(K - 1) * r[2] + m[2] * e[2], kind};
                            ++counts[static_cast<std::size_t>(j)];
                        }
                    }
                }
            }
        }
    }
}

}  // namespace kestrel::instrument
