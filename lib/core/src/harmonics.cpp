// SPDX-License-Identifier: GPL-3.0-or-later
// Legendre functions, real spherical and cubic harmonics, density-normalised
// harmonics and the cubic point groups' allowed harmonics.
#include "kestrel/core/harmonics.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"

#include <array>
#include <cmath>
#include <string>

namespace kestrel::core {

Harmonics_State& harmonics_state() noexcept {
    static Harmonics_State state;
    return state;
}

namespace {

constexpr double deg_to_rad = Deg_To_Rad;
constexpr double two_pi = 6.283185307179586;
constexpr double four_pi = 12.566370614359172;
// 1/sqrt(4 pi): y(0, 0, p) as the vector form returns it.
constexpr float y00 = 0.28209478f;

// P_l^m(x) by the standard recurrence; counters are wide so that no degree
// overflows, and a value gone to 0 or non-finite stops the climb (it stays so).
template <class T>
T legendre_plm(int l, int m, T x) noexcept {
    if (m < 0 || l < m || !(std::fabs(x) <= T(1))) return T(0);
    T pmm = T(1);
    if (m > 0) {
        const T somx2 = std::sqrt((T(1) - x) * (T(1) + x));
        T f = T(1);
        for (long long i = 1; i <= m; ++i) {
            pmm = -pmm * somx2 * f;
            f += T(2);
            if (pmm == T(0) || !std::isfinite(pmm)) break;
        }
    }
    if (l == m) return pmm;
    T pmmp1 = x * (T(2) * T(m) + T(1)) * pmm;
    T pll = pmmp1;
    for (long long k = static_cast<long long>(m) + 2; k <= l; ++k) {
        pll = (x * T(2 * k - 1) * pmmp1 - T(k + m - 1) * pmm) / T(k - m);
        pmm = pmmp1;
        pmmp1 = pll;
        if (!std::isfinite(pll)) break;
    }
    return pll;
}

// (2l+1) (l-m)!/(l+m)!, built by dividing 2l+1 by l-m+1, ..., l+m, in
// double: in single precision it underflows to 0 from l + m of about 36 on,
// which would null y(20, 20).
constexpr double factorial_ratio(int l, int m) noexcept {
    double ratio = 2.0 * l + 1.0;
    for (long long k = static_cast<long long>(l) - m + 1; k <= static_cast<long long>(l) + m; ++k) {
        ratio /= static_cast<double>(k);
        if (ratio == 0.0) break;
    }
    return ratio;
}

// The ratios of the degrees the cubic harmonics use, ready at compile time:
// the division loop would otherwise dominate a call.
constexpr int tabulated_degree = 20;
constexpr auto factorial_ratios = [] {
    std::array<double, (tabulated_degree + 1) * (tabulated_degree + 1)> t{};
    for (int l = 0; l <= tabulated_degree; ++l)
        for (int m = 0; m <= l; ++m) t[l * (tabulated_degree + 1) + m] = factorial_ratio(l, m);
    return t;
}();

// N(l, m), 0 <= m <= l.
double harmonic_norm(int l, int m) noexcept {
    if (m == 0) return std::sqrt((2.0 * l + 1.0) / four_pi);
    const double ratio = l <= tabulated_degree ? factorial_ratios[l * (tabulated_degree + 1) + m]
                                               : factorial_ratio(l, m);
    return std::sqrt(ratio / two_pi);
}

// A direction as the vector form uses it: cos(theta) and phi in radians.
struct Direction {
    bool valid = false;
    float c = 0;
    double phi = 0;
};

Direction direction_of(const std::array<float, 3>& u) noexcept {
    // |u|^2 in double so that components beyond 1e19 do not overflow it.
    const double r2 = static_cast<double>(u[0]) * u[0] + static_cast<double>(u[1]) * u[1] +
                      static_cast<double>(u[2]) * u[2];
    std::array<float, 3> v = u;
    if (std::fabs(r2 - 1.0) > 2.0e-5) {
        if (!(r2 > 1.0e-5)) return {};
        const double r = std::sqrt(r2);
        for (float& e : v) e = static_cast<float>(e / r);
    }
    Direction d;
    d.valid = true;
    // A vector accepted as unit may reach just beyond the pole: keep cos(theta)
    // in [-1, 1], else P_l^m would read it as out of range and give 0.
    d.c = v[2] > 1.0f ? 1.0f : (v[2] < -1.0f ? -1.0f : v[2]);
    if (std::fabs(1.0f - d.c) < 1.0e-5f || std::fabs(d.c + 1.0f) < 1.0e-5f)
        d.phi = 0.0;
    else
        d.phi = std::atan2(static_cast<double>(v[1]), static_cast<double>(v[0]));
    return d;
}

// y(l, m, p) at a valid direction, 0 <= m <= l.
float harmonic_at(int l, int m, int p, const Direction& d) noexcept {
    const double mphi = m * d.phi;
    const double angular = p > 0 ? std::cos(mphi) : std::sin(mphi);
    const float plm = legendre_plm<float>(l, m, d.c);
    return static_cast<float>(harmonic_norm(l, m) * plm * angular);
}

// K(l, j) as the sum of its terms at a direction; y(0, 0) as the vector form
// gives it whatever the vector.
float cubic_at(const Cubic_Harmonic_Row& row, const Direction& d) noexcept {
    float sum = 0.0f;
    for (int t = 0; t < row.n_terms; ++t) {
        const Cubic_Harmonic_Term& term = row.terms[t];
        float y;
        if (row.l == 0 && term.m == 0)
            y = y00;
        else
            y = d.valid ? harmonic_at(row.l, term.m, term.p, d) : 0.0f;
        sum += term.c * y;
    }
    return sum;
}

}  // namespace

float Legendre_Plm(int l, int m, float x) noexcept { return legendre_plm<float>(l, m, x); }

float Spherical_Harmonic_Angles(int l, int m, int p, float theta, float phi) noexcept {
    if (m < 0 || m > l) return 0.0f;
    const float x = static_cast<float>(std::cos(theta * deg_to_rad));
    // m phi formed in single precision, then taken to radians.
    const float mphi = static_cast<float>(m) * phi;
    const double angular = p > 0 ? std::cos(mphi * deg_to_rad) : std::sin(mphi * deg_to_rad);
    const float plm = legendre_plm<float>(l, m, x);
    return static_cast<float>(harmonic_norm(l, m) * plm * angular);
}

float Spherical_Harmonic_Vector(int l, int m, int p, const std::array<float, 3>& u) noexcept {
    if (l == 0 && m == 0) return y00;
    if (m < 0 || m > l) return 0.0f;
    const Direction d = direction_of(u);
    return d.valid ? harmonic_at(l, m, p, d) : 0.0f;
}

// Coefficients of the cubic harmonics: each row's squares sum to 1 (to the
// seven or eight digits given), so K(l, j) is normalised like its y terms.
const Cubic_Harmonic_Row cubic_harmonic_rows[cubic_harmonic_row_count] = {
    /*  0 */ {0, 0, 1, {{0, 1, 1.0f}}},
    /*  1 */ {3, 0, 1, {{2, -1, 1.0f}}},
    /*  2 */ {4, 0, 2, {{0, 1, 0.7637626f}, {4, 1, 0.6454972f}}},
    /*  3 */ {6, 1, 2, {{0, 1, 0.35355338f}, {4, 1, -0.9354144f}}},
    /*  4 */ {6, 2, 2, {{2, 1, 0.8291562f}, {6, 1, -0.559017f}}},
    /*  5 */ {7, 0, 2, {{2, -1, 0.7359801f}, {6, -1, 0.6770032f}}},
    /*  6 */ {8, 0, 3, {{0, 1, 0.7180703f}, {4, 1, 0.3818813f}, {8, 1, 0.5818433f}}},
    /*  7 */ {9, 1, 2, {{2, -1, 0.4330127f}, {6, -1, -0.9013878f}}},
    /*  8 */ {9, 2, 2, {{4, -1, 0.8416254f}, {8, -1, -0.5400617f}}},
    /*  9 */ {10, 1, 3, {{0, 1, 0.41142535f}, {4, 1, -0.586302f}, {8, 1, -0.6978389f}}},
    /* 10 */ {10, 2, 3, {{2, 1, 0.8020157f}, {6, 1, 0.15728822f}, {10, 1, -0.5762215f}}},
    /* 11 */ {12, 1, 4,
              {{0, 1, 0.69550264f}, {4, 1, 0.31412554f}, {8, 1, 0.34844953f},
               {12, 1, 0.54422796f}}},
    /* 12 */ {12, 2, 3, {{4, 1, 0.5589794f}, {8, 1, -0.8062675f}, {12, 1, 0.193584f}}},
    /* 13 */ {14, 0, 4,
              {{0, 1, 0.44009644f}, {4, 1, -0.45768183f}, {8, 1, -0.4911323f},
               {12, 1, -0.59634846f}}},
    /* 14 */ {16, 1, 5,
              {{0, 1, 0.6813617f}, {4, 1, 0.275868f}, {8, 1, 0.29048988f},
               {12, 1, 0.32756975f}, {16, 1, 0.5176454f}}},
    /* 15 */ {16, 2, 4,
              {{4, 1, 0.6370482f}, {8, 1, -0.32999033f}, {12, 1, -0.64798075f},
               {16, 1, 0.25572816f}}},
    /* 16 */ {18, 1, 5,
              {{0, 1, 0.45791513f}, {4, 1, -0.38645598f}, {8, 1, -0.40209463f},
               {12, 1, -0.43746594f}, {16, 1, -0.5365715f}}},
    /* 17 */ {18, 2, 4,
              {{4, 1, 0.1487275f}, {8, 1, -0.63774604f}, {12, 1, 0.72334164f},
               {16, 1, -0.21894515f}}},
    /* 18 */ {20, 1, 6,
              {{0, 1, 0.671415f}, {4, 1, 0.2498262f}, {8, 1, 0.25782847f},
               {12, 1, 0.27469334f}, {16, 1, 0.31248918f}, {20, 1, 0.49719957f}}},
    /* 19 */ {20, 2, 5,
              {{4, 1, 0.6629954f}, {8, 1, -0.11295259f}, {12, 1, -0.4273844f},
               {16, 1, -0.5281043f}, {20, 1, 0.29347435f}}},
};

const Cubic_Harmonic_Row* find_cubic_harmonic(int l, int j) noexcept {
    const int which = j == 1 ? 1 : 2;
    for (const Cubic_Harmonic_Row& row : cubic_harmonic_rows)
        if (row.l == l && (row.j == 0 || row.j == which)) return &row;
    return nullptr;
}

float Cubic_Harmonic_Unit_Vec(int l, int j, const std::array<float, 3>& u) noexcept {
    const Cubic_Harmonic_Row* row = find_cubic_harmonic(l, j);
    if (row == nullptr) return 0.0f;
    return cubic_at(*row, direction_of(u));
}

float Cubic_Harmonic_Angles(int l, int j, float theta, float phi) noexcept {
    if (l > 10) return 0.0f;
    const Cubic_Harmonic_Row* row = find_cubic_harmonic(l, j);
    if (row == nullptr) return 0.0f;
    float sum = 0.0f;
    for (int t = 0; t < row->n_terms; ++t) {
        const Cubic_Harmonic_Term& term = row->terms[t];
        sum += term.c * Spherical_Harmonic_Angles(l, term.m, term.p, theta, phi);
    }
    return sum;
}

float Spherical_Harmonic_Density(int l, int m, int p, const std::array<float, 3>& u) noexcept {
    if (l > 10 || m > 10 || m > l || m < 0) return 0.0f;
    const double d = density_normalisation_table[p > 0 ? 0 : 1][m][l];
    return static_cast<float>(d * Spherical_Harmonic_Vector(l, m, p, u));
}

// ---------------------------------------------------------------------------
// Cubic point groups

namespace {

struct Cubic_Group {
    const char* symbol;
    const char* title;
    const char* count_line;
    int count;
    int pairs[11][2];
};

constexpr Cubic_Group cubic_groups[] = {
    {"23", " => Allowed cubic harmonics for point group < T, 23 >", " => Eleven coefficients", 11,
     {{0, 1}, {3, 1}, {4, 1}, {6, 1}, {6, 2}, {7, 1}, {8, 1}, {9, 1}, {9, 2}, {10, 1}, {10, 2}}},
    {"m3", " => Allowed cubic harmonics for point group < Th, m3 >", " => Seven coefficients", 7,
     {{0, 1}, {4, 1}, {6, 1}, {6, 2}, {8, 1}, {10, 1}, {10, 2}}},
    {"432", " => Allowed cubic harmonics for point group < O, 432 >", " => Six coefficients", 6,
     {{0, 1}, {4, 1}, {6, 1}, {8, 1}, {9, 2}, {10, 1}}},
    {"-43m", " => Allowed cubic harmonics for point group < Td, -43m >", " => Eight coefficients",
     8, {{0, 1}, {3, 1}, {4, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}}},
    {"m3m", " => Allowed cubic harmonics for point group < Oh, m3m >", " => Five coefficients", 5,
     {{0, 1}, {4, 1}, {6, 1}, {8, 1}, {10, 1}}},
};

}  // namespace

void pikout_lj_cubic(std::string_view group, MatView<int> lj, int& count, std::optional<int> unit) {
    Clear_Harmonics_Error();
    const Cubic_Group* found = nullptr;
    for (const Cubic_Group& g : cubic_groups)
        if (equal_padded(group, g.symbol)) found = &g;
    if (found == nullptr) {
        harmonics_state().error.set(" Wrong cubic point group passed to subroutine: pikout_lj_cubic ");
        return;
    }
    const std::ptrdiff_t room = lj.rows() >= 2 ? lj.cols() : 0;
    const int stored = room < found->count ? static_cast<int>(room) : found->count;
    for (int k = 0; k < stored; ++k) {
        lj(0, k) = found->pairs[k][0];
        lj(1, k) = found->pairs[k][1];
    }
    count = stored;
    if (stored < found->count)
        harmonics_state().error.set(" Dimension of LJ exceeded in pikout_lj_cubic ");

    if (unit && *unit >= 1) {
        unit_write_record(*unit, found->title);
        unit_write_record(*unit, found->count_line);
        std::string line;
        for (int k = 0; k < found->count; ++k) {
            line += "  (";
            put_int(line, found->pairs[k][0], 3);
            put_int(line, found->pairs[k][1], 3);
            line += ')';
        }
        unit_write_record(*unit, line);
    }
}

}  // namespace kestrel::core
