// SPDX-License-Identifier: GPL-3.0-or-later
// The indexing of the edges of a crystal face: the pairs of lattice
// directions of the face whose angles match the observed angles between
// edges, and their combination into a trapezoid (four edges, ranked by an
// R-factor) or into chains round a polygon of N edges.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "plane_search.hpp"

namespace kestrel::symcon {

namespace {

float list_angle(const Plane_Vector_List& list, int x, int y) {
    const Plane_Vector& p = list.vectors[static_cast<std::size_t>(x)];
    const Plane_Vector& q = list.vectors[static_cast<std::size_t>(y)];
    return Cartesian_Angle(p.cartesian, p.length, q.cartesian, q.length);
}

}  // namespace

// A pair enters the table once, with the first angle number it matches. The
// list holds no vector twice and every entry has i < j, so no earlier entry
// can hold the same two vectors: the scan of the table for them that a pair
// would need ends at the first angle it matches.
void Trapezoid_Pair_Table(const Plane_Vector_List& list, const std::array<float, 4>& angles,
                          float tol, std::vector<Edge_Pair>& table) {
    table.clear();
    For_Each_List_Pair(list, [&](int i, int j) {
        const float a = list_angle(list, i, j);
        for (int J = 0; J < 4; ++J)
            if (std::fabs(a - angles[static_cast<std::size_t>(J)]) < tol) {
                table.push_back({i, j, a, J + 1});
                return;
            }
    });
}

void Trapezoid_Closing(const Plane_Vector_List& list, const std::vector<Edge_Pair>& table,
                       const std::array<float, 4>& angles, float tol, Trapezoid_Result& result) {
    result = {};
    const float ang1 = angles[0], ang2 = angles[1], ang3 = angles[2], ang4 = angles[3];
    float best = 999999.0f;
    // a34 is computed once for every entry of angle 3. The angles of e1 and
    // e2 with the vectors of the list are taken from rows filled once per
    // entry of angle 1 when that is cheaper; a row holds the same call, with
    // its arguments in the same order, so the values do not depend on it.
    struct Third {
        int e3, e4;
        float a34;
    };
    std::vector<Third> thirds;
    for (const Edge_Pair& e : table)
        if (e.number == 3) thirds.push_back({e.i, e.j, list_angle(list, e.i, e.j)});
    const std::size_t n = list.vectors.size();
    std::vector<float> from1(n), from2(n), to1(n), to2(n);
    for (const Edge_Pair& P : table) {
        if (P.number != 1) continue;
        const int e1 = P.i, e2 = P.j;
        const float a12 = list_angle(list, e1, e2);
        if (thirds.empty()) continue;
        // The rows pay when there are more entries of angle 3 than vectors;
        // otherwise each angle is computed where it is needed.
        const bool rows = thirds.size() >= n;
        if (rows)
            for (std::size_t x = 0; x < n; ++x) {
                from1[x] = list_angle(list, e1, int(x));
                from2[x] = list_angle(list, e2, int(x));
                to1[x] = list_angle(list, int(x), e1);
                to2[x] = list_angle(list, int(x), e2);
            }
        const auto to = [&](const std::vector<float>& row, int x, int e) {
            return rows ? row[std::size_t(x)] : list_angle(list, x, e);
        };
        for (const Third& Q : thirds) {
            const int e3 = Q.e3, e4 = Q.e4;
            const float a13 = rows ? from1[std::size_t(e3)] : list_angle(list, e1, e3);
            const float a23 = rows ? from2[std::size_t(e3)] : list_angle(list, e2, e3);
            const bool A = std::fabs(a13 - ang2) < tol, B = std::fabs(a13 - ang4) < tol;
            const bool C = std::fabs(a23 - ang2) < tol, D = std::fabs(a23 - ang4) < tol;
            if (!(A || B || C || D)) continue;
            const float a34 = Q.a34;
            // The first test that holds decides which edges make the second
            // and fourth angles; the other of the two is then checked.
            std::array<int, 2> p2{}, p4{};
            float s2 = 0.0f, s4 = 0.0f;
            bool closes = false;
            if (A) {
                p2 = {e1, e3}, s2 = a13;
                p4 = {e2, e4}, s4 = to(to2, e4, e2);
                closes = std::fabs(s4 - ang4) < tol;
            } else if (B) {
                p2 = {e2, e4}, s2 = to(to2, e4, e2);
                p4 = {e1, e3}, s4 = a13;
                closes = std::fabs(s2 - ang2) < tol;
            } else if (C) {
                p2 = {e2, e3}, s2 = a23;
                p4 = {e1, e4}, s4 = to(to1, e4, e1);
                closes = std::fabs(s4 - ang4) < tol;
            } else {
                p2 = {e1, e4}, s2 = to(to1, e4, e1);
                p4 = {e2, e3}, s4 = a23;
                closes = std::fabs(s2 - ang2) < tol;
            }
            if (!closes) continue;
            ++result.found;
            const float R = (std::fabs(a12 - ang1) + std::fabs(a34 - ang3) + std::fabs(s2 - ang2) +
                             std::fabs(s4 - ang4)) *
                            100.0f / 360.0f;
            if (R < best - 0.001f) {
                best = R;
                result.equivalent = 0;
                Trapezoid_Solution s;
                s.number = result.found;
                s.r = R;
                s.pairs = {std::array<int, 2>{e1, e2}, p2, std::array<int, 2>{e3, e4}, p4};
                s.angles = {a12, s2, a34, s4};
                result.improving.push_back(s);
            } else if (std::fabs(R - best) < 0.001f) {
                ++result.equivalent;
            }
        }
    }
}

void Polygon_Pair_Table(const Plane_Vector_List& list, const std::vector<float>& angles, float tol,
                        std::vector<Edge_Pair>& table) {
    table.clear();
    For_Each_List_Pair(list, [&](int i, int j) {
        const float a = list_angle(list, i, j);
        for (std::size_t m = 0; m < angles.size(); ++m)
            if (std::fabs(a - angles[m]) < tol || std::fabs(180.0f - a - angles[m]) < tol) {
                table.push_back({i, j, a, static_cast<int>(m) + 1});
                return;
            }
    });
}

bool Polygon_Chains(const Plane_Vector_List& list, const std::vector<Edge_Pair>& table,
                    const std::vector<float>& angles, float tol,
                    std::vector<std::vector<int>>& chains, int max_chains, long long max_steps) {
    chains.clear();
    const int N = static_cast<int>(angles.size());
    if (N < 3 || table.empty()) return true;
    // The entries that hold each vector, in table order.
    std::vector<std::vector<int>> holding(static_cast<std::size_t>(list.n()));
    for (std::size_t e = 0; e < table.size(); ++e) {
        holding[static_cast<std::size_t>(table[e].i)].push_back(static_cast<int>(e));
        holding[static_cast<std::size_t>(table[e].j)].push_back(static_cast<int>(e));
    }
    const auto matches = [&](const Edge_Pair& e, int t) {
        const float s = angles[static_cast<std::size_t>(t)];
        return std::fabs(e.angle - s) < tol || std::fabs(180.0f - e.angle - s) < tol;
    };
    std::vector<char> used(static_cast<std::size_t>(list.n()), 0);
    std::vector<int> chain;
    std::set<std::vector<std::pair<int, int>>> known;
    long long steps = 0;
    bool stopped = false;
    int first = 0, close = 0;

    const auto record = [&] {
        std::vector<std::pair<int, int>> key;
        for (int d = 0; d < N; ++d)
            key.emplace_back(chain[static_cast<std::size_t>(d)], (first + d) % N);
        std::sort(key.begin(), key.end());
        if (!known.insert(key).second) return;
        chains.push_back(chain);
        if (static_cast<int>(chains.size()) >= max_chains) stopped = true;
    };
    // depth entries are in the chain, which ends on vector end.
    const std::function<void(int, int)> extend = [&](int end, int depth) {
        const int t = (first + depth) % N;
        for (const int e : holding[static_cast<std::size_t>(end)]) {
            if (stopped) return;
            if (++steps > max_steps) {
                stopped = true;
                return;
            }
            const Edge_Pair& E = table[static_cast<std::size_t>(e)];
            const int other = E.i == end ? E.j : E.i;
            if (!matches(E, t)) continue;
            if (depth == N - 1) {
                if (other != close) continue;
                chain.push_back(e);
                record();
                chain.pop_back();
            } else {
                if (used[static_cast<std::size_t>(other)]) continue;
                used[static_cast<std::size_t>(other)] = 1;
                chain.push_back(e);
                extend(other, depth + 1);
                chain.pop_back();
                used[static_cast<std::size_t>(other)] = 0;
            }
        }
    };
    for (std::size_t p = 0; p < table.size() && !stopped; ++p) {
        const Edge_Pair& P = table[p];
        first = P.number - 1;
        for (int side = 0; side < 2 && !stopped; ++side) {
            const int end = side == 0 ? P.j : P.i;
            close = side == 0 ? P.i : P.j;
            used[static_cast<std::size_t>(P.i)] = used[static_cast<std::size_t>(P.j)] = 1;
            chain.assign(1, static_cast<int>(p));
            extend(end, 1);
            used[static_cast<std::size_t>(P.i)] = used[static_cast<std::size_t>(P.j)] = 0;
        }
    }
    return !stopped;
}

}  // namespace kestrel::symcon
