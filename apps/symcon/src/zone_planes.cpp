// SPDX-License-Identifier: GPL-3.0-or-later
// The planes that meet a plane along a zone axis, and the pairs of planes of
// a zone with their special angles.
#include <cmath>
#include <cstdint>
#include <limits>

#include "kestrel/core/maths.hpp"
#include "plane_search.hpp"

namespace kestrel::symcon {

Zone_Search_Box Zone_Search_Bounds(const crystal::Crystal_Cell& cell, float d_min) {
    Zone_Search_Box box;
    if (!(d_min > 0.0f) || !std::isfinite(d_min)) return box;
    std::array<double, 3> n{};
    for (int i = 0; i < 3; ++i) {
        const float x = cell.Lengths[i] / d_min + 1.0f;
        n[i] = std::isfinite(x) ? std::round(static_cast<double>(x))
                                : std::numeric_limits<double>::infinity();
    }
    box.triplets = (n[0] + 1.0) * (2.0 * n[1] + 1.0) * (2.0 * n[2] + 1.0);
    // Bounds that could not be searched are not handed out.
    if (!(box.triplets <= Zone_Search_Limit)) return box;
    box.nh = static_cast<int>(n[0]);
    box.nk = static_cast<int>(n[1]);
    box.nl = static_cast<int>(n[2]);
    return box;
}

void Planes_At_Zone_Axis(const Vec3<int>& plane, const Vec3<int>& zone, float ang1, float ang2,
                         const Zone_Search_Box& box, const crystal::Crystal_Cell& cell,
                         std::vector<Zone_Plane_Hit>& hits) {
    hits.clear();
    if (box.nh < 0 || box.nk < 0 || box.nl < 0) return;
    using I = std::int64_t;
    const I u = zone[0], v = zone[1], w = zone[2];
    if (u == 0 && v == 0 && w == 0) return;
    // p x q parallel to z needs p . z = 0 (and q . z = 0): a plane out of the
    // zone meets no plane along it.
    if (plane[0] * u + plane[1] * v + plane[2] * w != 0) return;

    const Vec3<float> rp = crystal::Vector_To_Cartesian(
        "R", {float(plane[0]), float(plane[1]), float(plane[2])}, cell);
    const float lp = std::sqrt(rp[0] * rp[0] + rp[1] * rp[1] + rp[2] * rp[2]);

    const auto visit = [&](int h, int k, int l) {
        if (h == 0 && k == 0 && l == 0) return;
        // With p and q both in the zone of z, p x q is parallel or
        // anti-parallel to z unless it vanishes (q parallel to p). The cheap
        // test comes first; the filters commute.
        const I c0 = I(plane[1]) * l - I(plane[2]) * k;
        const I c1 = I(plane[2]) * h - I(plane[0]) * l;
        const I c2 = I(plane[0]) * k - I(plane[1]) * h;
        if (c0 == 0 && c1 == 0 && c2 == 0) return;
        const Vec3<int> q{h, k, l};
        if (!core::Is_Coprime_Vector(q)) return;
        const Vec3<float> rq =
            crystal::Vector_To_Cartesian("R", {float(h), float(k), float(l)}, cell);
        const float lq = std::sqrt(rq[0] * rq[0] + rq[1] * rq[1] + rq[2] * rq[2]);
        float c = (rp[0] * rq[0] + rp[1] * rq[1] + rp[2] * rq[2]) / (lp * lq);
        c = std::max(-1.0f, std::min(1.0f, c));
        const float angle = 180.0f - core::Acosd_sp(c);
        if (ang1 <= angle && angle <= ang2) hits.push_back({q, angle});
    };

    // The box is walked in its order (h up, k down, l down), visiting only
    // the triplets with h u + k v + l w = 0: the component of the zone that
    // is not zero fixes the last free index.
    for (int h = 0; h <= box.nh; ++h) {
        if (w != 0) {
            for (int k = box.nk; k >= -box.nk; --k) {
                const I num = -(I(h) * u + I(k) * v);
                if (num % w != 0) continue;
                const I l = num / w;
                if (l < -box.nl || l > box.nl) continue;
                visit(h, k, static_cast<int>(l));
            }
        } else if (v != 0) {
            const I num = -(I(h) * u);
            if (num % v != 0) continue;
            const I k = num / v;
            if (k < -box.nk || k > box.nk) continue;
            for (int l = box.nl; l >= -box.nl; --l) visit(h, static_cast<int>(k), l);
        } else {
            if (h != 0) break;  // h u = 0 with u not 0
            for (int k = box.nk; k >= -box.nk; --k)
                for (int l = box.nl; l >= -box.nl; --l) visit(h, k, l);
        }
    }
}

void For_Each_List_Pair(const Plane_Vector_List& list, const std::function<void(int, int)>& f) {
    const int n = list.n();
    for (int i = 0; i <= n - 3; ++i)
        for (int j = i + 1; j < n; ++j) f(i, j);
}

void Zone_Pair_Angles(const Plane_Vector_List& list, const std::vector<float>& specials, float tol,
                      const std::function<void(int, int, float)>& pair,
                      std::vector<Special_Match>& matches) {
    matches.clear();
    For_Each_List_Pair(list, [&](int i, int j) {
        const Plane_Vector& p = list.vectors[static_cast<std::size_t>(i)];
        const Plane_Vector& q = list.vectors[static_cast<std::size_t>(j)];
        const float a = Cartesian_Angle(p.cartesian, p.length, q.cartesian, q.length);
        if (pair) pair(i, j, a);
        const float f = 180.0f - a;
        for (std::size_t k = 0; k < specials.size(); ++k)
            if (std::fabs(f - specials[k]) < tol)
                matches.push_back({f, i, j, static_cast<int>(k) + 1});
    });
}

}  // namespace kestrel::symcon
