// SPDX-License-Identifier: GPL-3.0-or-later
// The searches behind the plane and zone options of the geometry menu, apart
// from their screens: the planes that meet a plane along a zone axis, the
// pairs of planes of a zone and their special angles, and the indexing of
// the edges of a crystal face (a trapezoid, or a polygon of N edges) from
// the angles between its edges. List positions are 0-based; angle numbers
// are 1-based as the user counts the edges.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "plane_vectors.hpp"

namespace kestrel::symcon {

// ---------------------------------------------------------------------------
// Planes at a zone axis

// The search box (Nh + 1)(2 Nk + 1)(2 Nl + 1) is refused beyond this many
// index triplets: a tiny d_min would otherwise make the search endless.
inline constexpr double Zone_Search_Limit = 1.0e8;

// The index bounds nint(edge / d_min + 1) and the number of triplets in the
// box. A d_min that is not a positive number runs no search (bounds -1, no
// triplet); bounds beyond any integer give an infinite count.
struct Zone_Search_Box {
    int nh = -1, nk = -1, nl = -1;
    double triplets = 0.0;
};
Zone_Search_Box Zone_Search_Bounds(const crystal::Crystal_Cell& cell, float d_min);

struct Zone_Plane_Hit {
    Vec3<int> hkl{};
    float angle = 0.0f;  // 180 minus the angle between the normals, degrees
};

// The primitive planes (hkl) of the box, h from 0 up, k and l from their
// bound down, whose integer cross product with plane is parallel or
// anti-parallel to zone, and whose angle with plane lies in [ang1, ang2].
// The zone must not be the zero vector. Only planes of the zone can qualify
// (p x q parallel to z implies q . z = 0), so only they are visited: the
// result and its order are those of the whole box.
void Planes_At_Zone_Axis(const Vec3<int>& plane, const Vec3<int>& zone, float ang1, float ang2,
                         const Zone_Search_Box& box, const crystal::Crystal_Cell& cell,
                         std::vector<Zone_Plane_Hit>& hits);

// ---------------------------------------------------------------------------
// Pairs of vectors of one plane

// The plane options refuse a list box beyond this many candidates: their
// pair tables grow with its square.
inline constexpr double Plane_Option_Box_Limit = 20000.0;

// One pair of vectors of the list: positions i < j, their angle and the
// number of the observed angle it matched.
struct Edge_Pair {
    int i = 0, j = 0;
    float angle = 0.0f;
    int number = 0;
};

// The pairs examined by the pair tables: i from 0 to n - 3 and j from i + 1
// to n - 1 (the last two vectors of the list, opposites of the first two,
// are never paired with each other). f(i, j) for each, in that order.
void For_Each_List_Pair(const Plane_Vector_List& list, const std::function<void(int, int)>& f);

// ---------------------------------------------------------------------------
// Zone-axis planes and special angles

struct Special_Match {
    float face = 0.0f;  // the pair's face angle, 180 minus the normal angle
    int i = 0, j = 0;   // list positions
    int k = 0;          // 1-based number of the special angle
};

// Every pair of the list with its normal angle (pair(i, j, normal angle)),
// and the matches of its face angle with the special angles within tol
// (strictly), each pair once per special angle it matches.
void Zone_Pair_Angles(const Plane_Vector_List& list, const std::vector<float>& specials, float tol,
                      const std::function<void(int, int, float)>& pair,
                      std::vector<Special_Match>& matches);

// ---------------------------------------------------------------------------
// Trapezoid edge indexing

// The closing is refused when the entries of angle 1 times those of angle 3
// exceed this number of combinations.
inline constexpr double Trapezoid_Closing_Limit = 1.0e8;

// The pairs whose angle matches one of the four observed angles within tol
// (strictly), each with the lowest angle number it matches.
void Trapezoid_Pair_Table(const Plane_Vector_List& list, const std::array<float, 4>& angles,
                          float tol, std::vector<Edge_Pair>& table);

// A solution: the four edge pairs e1-e2 (angle 1), the pair of angle 2,
// e3-e4 (angle 3), the pair of angle 4, as list positions, with their angles.
struct Trapezoid_Solution {
    int number = 0;  // in the order found, from 1
    float r = 0.0f;  // R-factor in %
    std::array<std::array<int, 2>, 4> pairs{};
    std::array<float, 4> angles{};
};

struct Trapezoid_Result {
    // Every solution that became the best when found, in order; the last is
    // the best solution.
    std::vector<Trapezoid_Solution> improving;
    int found = 0;       // solutions counted
    int equivalent = 0;  // later solutions within 0.001 of the best's R
};

// Combines each entry of angle 1 (outer, table order) with each entry of
// angle 3 (inner) into four edges that also give angles 2 and 4.
void Trapezoid_Closing(const Plane_Vector_List& list, const std::vector<Edge_Pair>& table,
                       const std::array<float, 4>& angles, float tol, Trapezoid_Result& result);

// ---------------------------------------------------------------------------
// Polygon edge indexing

// The pairs whose angle or its supplement matches one of the N observed
// angles within tol (strictly), each with the lowest angle number it matches.
void Polygon_Pair_Table(const Plane_Vector_List& list, const std::vector<float>& angles, float tol,
                        std::vector<Edge_Pair>& table);

// The chains of N table entries that go round the face, each the table
// positions of its entries in chain order. A chain starts from an entry P
// (table order) of angle number m, first leaving from P's second vector and
// then from its first; each next entry holds the end vector of the chain so
// far, matches the next angle number (after N comes 1) by its angle or its
// supplement, and brings a vector not yet in the chain; the N-th brings the
// vector of P that the chain left from. Entries are tried in table order
// with back-tracking. A chain that assigns the same entries to the same angle
// numbers as one found before (the same solution started from another
// entry) is not listed again. The search stops after max_chains chains or
// max_steps entries tried; false then.
bool Polygon_Chains(const Plane_Vector_List& list, const std::vector<Edge_Pair>& table,
                    const std::vector<float>& angles, float tol,
                    std::vector<std::vector<int>>& chains, int max_chains = 10000,
                    long long max_steps = 20000000);

}  // namespace kestrel::symcon
