// SPDX-License-Identifier: GPL-3.0-or-later
// bisectix06: direct <-> reciprocal conversion in working-cell order, the cell
// volume and the reduced cell of monoclinic and triclinic solutions.
#include <cmath>

#include "bisectix.hpp"

namespace kestrel::bisectix {

namespace {

// Converts cells between direct and reciprocal parameters, computes their volumes and reduces a
// cell to its three shortest independent lattice vectors. The cell arrays are packed by system, so
// c of a tetragonal or hexagonal cell sits at index 1 and beta of a monoclinic one at index 3.
// Angles come in and go out in degrees and are radians just inside the formulas. The arccosine
// helper serves both conversion and reduction: a cosine within 1.0e-4 of 1 or -1 gives exactly 0
// or 180 degrees, so rounding past 1 cannot yield a NaN.
float acos_clamped(float c) {
    if (c <= -1.0f + 1.0e-4f) return Pi;
    if (c >= 1.0f - 1.0e-4f) return 0.0f;
    return std::acos(c);
}
}  // namespace

// The arrays in and out must be distinct, since later formulas still read in after the first
// results are stored. After false, out may hold the input or a partial result.
bool Convert_Cell(int system, int p, const std::array<float, 6>& in, std::array<float, 6>& out) {
    out = in;
    if (p == 4) {
        if (!(in[3] > 0.0f && in[3] < 180.0f)) return false;
    } else if (p == 6) {
        float al = in[3], be = in[4], ga = in[5];
        // Reversing one edge turns two angles into their supplements and leaves the lattice
        // unchanged, so alpha and beta can be brought to 90 or less before the test. For 100, 110,
        // 120 this gives 80, 70, 120.
        if (al > 90.0f) { al = 180.0f - al; ga = 180.0f - ga; }
        if (be > 90.0f) { be = 180.0f - be; ga = 180.0f - ga; }
        // Three angles close into a solid corner only if gamma lies strictly between the
        // difference and the sum of the other two: 10 < 120 < 150 passes, while 30, 40, 100 fails
        // because 100 exceeds 70.
        if (!(std::fabs(al - be) < ga && ga < al + be)) return false;
        for (int i = 3; i < 6; ++i)
            if (in[i] < 0.0f || in[i] > 180.0f) return false;
    }
    // Only the lengths that the system uses are tested, for example two when p is 2; the negated
    // comparison also rejects a NaN.
    for (int i = 0; i < 3 && i < p; ++i)
        if (!(in[i] > 0.0f) || !std::isfinite(in[i])) return false;
    switch (system) {
    case 1: out[0] = 1.0f / in[0]; break;
    case 2: out[0] = 1.0f / in[0]; out[1] = 1.0f / in[1]; break;
    // In the hexagonal cell a* = 2 / (a sqrt(3)): a = 4 and c = 5 give 0.2887 and 0.2.
    case 3: out[0] = 2.0f / (in[0] * 1.7320508f); out[1] = 1.0f / in[1]; break;
    case 4: out[0] = 1.0f / in[0]; out[1] = 1.0f / in[1]; out[2] = 1.0f / in[2]; break;
    case 5: {
        const float s = std::sin(in[3] * Rad);
        out[0] = 1.0f / (in[0] * s);
        out[1] = 1.0f / in[1];
        out[2] = 1.0f / (in[2] * s);
        out[3] = 180.0f - in[3];
        break;
    }
    default: {
        const float ca = std::cos(in[3] * Rad), cb = std::cos(in[4] * Rad), cg = std::cos(in[5] * Rad);
        const float sa = std::sin(in[3] * Rad), sb = std::sin(in[4] * Rad), sg = std::sin(in[5] * Rad);
        // This is the squared volume of the cell with unit edges; rounding can bring it to zero
        // for a nearly flat cell, which would make V zero and the divisions below meaningless.
        const float g = 1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg;
        if (!(g > 0.0f)) return false;
        const float V = in[0] * in[1] * in[2] * std::sqrt(g);
        out[0] = in[1] * in[2] * sa / V;
        out[1] = in[0] * in[2] * sb / V;
        out[2] = in[0] * in[1] * sg / V;
        out[3] = acos_clamped((cb * cg - ca) / (sb * sg)) * Deg;
        out[4] = acos_clamped((ca * cg - cb) / (sa * sg)) * Deg;
        out[5] = acos_clamped((ca * cb - cg) / (sa * sb)) * Deg;
        break;
    }
    }
    // Since out starts as a copy of in, entries beyond those the system uses must be finite too.
    for (float v : out)
        if (!std::isfinite(v)) return false;
    return true;
}

// Makes no validity test: angles that form no cell give the square root of a negative number, a
// NaN, in the triclinic case.
float Cell_Volume(int system, const std::array<float, 6>& x) {
    switch (system) {
    case 1: return x[0] * x[0] * x[0];
    case 2: return x[0] * x[0] * x[1];
    case 3: return 0.8660254f * x[0] * x[0] * x[1];
    case 4: return x[0] * x[1] * x[2];
    case 5: return x[0] * x[1] * x[2] * std::sin(x[3] * Rad);
    default: {
        const float ca = std::cos(x[3] * Rad), cb = std::cos(x[4] * Rad), cg = std::cos(x[5] * Rad);
        return x[0] * x[1] * x[2] * std::sqrt(1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg);
    }
    }
}

// Finds the three shortest independent vectors by enumeration, then orders them by the symmetry
// their lengths and angles show. The input parameters are references and may come back with two
// edges and two angles exchanged.
void Compute_Reduced_Cell(float& a, float& b, float& c, float& al, float& be, float& ga, float& ra, float& rb,
                          float& rc, float& ral, float& rbe, float& rga, float& rv) {
    constexpr float Ang = 0.15f, Len = 0.03f;
    auto right = [](float x) { return std::fabs(x - 90.0f) < Ang; };
    auto near120 = [](float x) { return std::fabs(x - 120.0f) < Ang; };
    auto eq = [](float x, float y) { return std::fabs(x - y) < Len; };
    // Setting: the single non-right angle between the first two edges.
    if (right(al) && right(ga) && !right(be)) {
        // Exchanging b and c also exchanges beta and gamma but keeps alpha: 5, 6, 7 with beta 100
        // becomes 5, 7, 6 with gamma 100.
        std::swap(b, c);
        std::swap(be, ga);
    } else if (right(be) && right(ga) && !right(al)) {
        std::swap(a, c);
        std::swap(al, ga);
    }
    const float A = a, B = b, C = c;
    const float ca = std::cos(al * Rad), cb = std::cos(be * Rad), cg = std::cos(ga * Rad);
    // Lattice vectors up to the longest edge P. An index of a vector v is
    // v.a*_i, so |n_i| <= P |a*_i| bounds every layer exactly.
    const float P = std::fmax(A, std::fmax(B, C));
    // The metric tensor is kept in double precision because its determinant is a difference of
    // large, nearly equal products.
    const double g11 = double(A) * A, g22 = double(B) * B, g33 = double(C) * C;
    const double g12 = double(A) * B * cg, g13 = double(A) * C * cb, g23 = double(B) * C * ca;
    const double det = g11 * (g22 * g33 - g23 * g23) - g12 * (g12 * g33 - g23 * g13) + g13 * (g12 * g23 - g22 * g13);
    const double r11 = (g22 * g33 - g23 * g23) / det, r22 = (g11 * g33 - g13 * g13) / det,
                 r33 = (g11 * g22 - g12 * g12) / det;
    // Truncation plus one keeps the bound from falling short: for right-angled edges 4, 5, 10, P
    // is 10 and m1 is int(2.5) + 1 = 3.
    const int m1 = static_cast<int>(P * std::sqrt(r11)) + 1, m2 = static_cast<int>(P * std::sqrt(r22)) + 1,
              m3 = static_cast<int>(P * std::sqrt(r33)) + 1;
    auto len2 = [&](int n1, int n2, int n3) {
        return float(n1) * n1 * A * A + float(n2) * n2 * B * B + float(n3) * n3 * C * C +
               2.0f * n1 * n2 * A * B * cg + 2.0f * n1 * n3 * A * C * cb + 2.0f * n2 * n3 * B * C * ca;
    };
    using V3 = std::array<int, 3>;
    auto cross = [](const V3& u, const V3& v) {
        return V3{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    };
    auto shortest = [&](auto accept, V3& best) {
        // Starting one unit beyond the longest edge guarantees a hit, because the cell's own edges
        // are among the vectors tried.
        float bl = (P + 1.0f) * (P + 1.0f);
        // A vector and its opposite have the same length, so negative n3 need not be visited.
        for (int n3 = 0; n3 <= m3; ++n3)
            for (int n1 = -m1; n1 <= m1; ++n1)
                for (int n2 = -m2; n2 <= m2; ++n2) {
                    if (n1 == 0 && n2 == 0 && n3 == 0) continue;
                    const V3 v{n1, n2, n3};
                    if (!accept(v)) continue;
                    const float l = len2(n1, n2, n3);
                    if (l < bl) {
                        bl = l;
                        best = v;
                    }
                }
        return std::sqrt(bl);
    };
    V3 v1{1, 0, 0}, v2{0, 1, 0}, v3{0, 0, 1};
    const float X = shortest([](const V3&) { return true; }, v1);
    // The cross product with v1 vanishes for multiples of v1, so v1 must be settled before this
    // search.
    const float H = shortest([&](const V3& v) {
        const V3 x = cross(v1, v);
        return x[0] != 0 || x[1] != 0 || x[2] != 0;
    }, v2);
    const V3 n12 = cross(v1, v2);
    // A zero triple product means the vector lies in the plane of v1 and v2 and could not complete
    // a cell.
    const float Qv = shortest([&](const V3& v) { return n12[0] * v[0] + n12[1] * v[1] + n12[2] * v[2] != 0; }, v3);
    auto dot = [&](const V3& u, const V3& v) {
        return float(u[0]) * v[0] * A * A + float(u[1]) * v[1] * B * B + float(u[2]) * v[2] * C * C +
               (float(u[0]) * v[1] + float(u[1]) * v[0]) * A * B * cg +
               (float(u[0]) * v[2] + float(u[2]) * v[0]) * A * C * cb +
               (float(u[1]) * v[2] + float(u[2]) * v[1]) * B * C * ca;
    };
    float g1 = acos_clamped(dot(v1, v2) / (X * H)) * Deg;
    float a1 = acos_clamped(dot(v2, v3) / (H * Qv)) * Deg;
    float b1 = acos_clamped(dot(v1, v3) / (X * Qv)) * Deg;
    auto obtuse = [](float x) { return x < 90.0f ? 180.0f - x : x; };
    if (eq(X, H) && right(a1) && right(b1) && right(g1)) {
        ra = X; rb = H; rc = Qv; ral = a1; rbe = b1; rga = g1;
    } else if (eq(H, Qv) && right(a1) && right(b1) && right(g1)) {
        // The two equal edges go first and the different one last: 3, 5, 5 becomes 5, 5, 3.
        ra = Qv; rb = H; rc = X; ral = a1; rbe = b1; rga = g1;
    } else if (eq(X, H) && right(a1) && right(b1) && near120(g1)) {
        ra = X; rb = H; rc = Qv; ral = a1; rbe = b1; rga = g1;
    } else if (eq(X, Qv) && right(a1) && right(g1) && near120(b1)) {
        ra = X; rb = H; rc = Qv; ral = a1; rbe = b1; rga = g1;
    } else if (eq(H, Qv) && right(b1) && right(g1) && near120(a1)) {
        // The angles move with their edges: beta lies between Qv and H, hence a1.
        ra = Qv; rb = X; rc = H; ral = g1; rbe = a1; rga = b1;
    } else {
        if (a1 != 90.0f && b1 != 90.0f && g1 != 90.0f) {
            const int acute = (a1 < 90.0f) + (b1 < 90.0f) + (g1 < 90.0f);
            if (acute == 1 || acute == 2) {
                const float pr = std::cos(a1 * Rad) * std::cos(b1 * Rad) * std::cos(g1 * Rad);
                // Reversing an edge changes two cosines at once, so the sign of their product is
                // fixed and decides between all acute and all obtuse. For 80, 100, 95 it is
                // positive and the result is 80, 80, 85.
                const bool want_acute = pr > 0.0f;
                auto fix = [&](float& x) {
                    if ((x < 90.0f) != want_acute) x = 180.0f - x;
                };
                fix(a1);
                fix(b1);
                fix(g1);
            }
        }
        if (right(a1) && right(g1) && !right(b1)) {
            // With two right angles the odd one is made beta, taken as obtuse, so 80 becomes 100.
            ra = X; rb = H; rc = Qv; ral = a1; rbe = obtuse(b1); rga = g1;
        } else if (right(b1) && right(g1) && !right(a1)) {
            ra = H; rb = X; rc = Qv; ral = b1; rbe = obtuse(a1); rga = g1;
        } else if (right(a1) && right(b1) && !right(g1)) {
            ra = X; rb = Qv; rc = H; ral = a1; rbe = obtuse(g1); rga = b1;
        } else {
            ra = X; rb = H; rc = Qv; ral = a1; rbe = b1; rga = g1;
        }
    }
    const float cA = std::cos(ral * Rad), cB = std::cos(rbe * Rad), cG = std::cos(rga * Rad);
    rv = ra * rb * rc * std::sqrt(1.0f - cA * cA - cB * cB - cG * cG + 2.0f * cA * cB * cG);
}

}  // namespace kestrel::bisectix
