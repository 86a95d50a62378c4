// SPDX-License-Identifier: GPL-3.0-or-later
// Niggli reduction by the steps of Krivy and Gruber (1976) with the tolerance
// eps = 1e-4 (A B C)^(1/6), on the form (A, B, C, xi = 2D, eta = 2E,
// zeta = 2F) in double precision.
#include "kestrel/crystal/niggli.hpp"

#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/cell_transform.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace kestrel::crystal {

namespace {

const char* const bad_cell = " Bad cell parameters ";
const char* const pass_limit_message =
    " The limit of iterations in Niggli_Cell_NiggliMat has been reached!";
constexpr int pass_limit = 100;

struct Form {
    double A, B, C, xi, eta, zeta;
};

Form form_of_metric(const Mat3<float>& g) noexcept {
    return {g(0, 0), g(1, 1), g(2, 2), 2.0 * g(1, 2), 2.0 * g(0, 2), 2.0 * g(0, 1)};
}

// The product of the integer matrices of a reduction's steps: rows are the
// current axes as combinations of the input axes, so the current metric is
// M G M^T; each step's matrix has determinant +1.
struct Steps {
    std::array<std::array<int, 3>, 3> m{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // Row i and row j exchanged and all three rows negated (A with B, or B
    // with C, and their angles, keeping every scalar product).
    void swap_negated(int i, int j) noexcept {
        std::swap(m[static_cast<std::size_t>(i)], m[static_cast<std::size_t>(j)]);
        for (auto& row : m)
            for (int& x : row) x = -x;
    }
    // Row i becomes row i + k row j.
    void add(int i, int k, int j) noexcept {
        for (std::size_t c = 0; c < 3; ++c)
            m[static_cast<std::size_t>(i)][c] += k * m[static_cast<std::size_t>(j)][c];
    }
    // Row i negated, for each i with flip[i] set.
    void negate(const std::array<bool, 3>& flip) noexcept {
        for (std::size_t i = 0; i < 3; ++i)
            if (flip[i])
                for (int& x : m[i]) x = -x;
    }
};

// The axes to negate so that xi, eta and zeta take the signs the reduction
// gives them (to_sign times each magnitude), with an even number of axes
// negated (determinant +1). Negating axis i changes the sign of the two
// products that hold it: eta and zeta for a, xi and zeta for b, xi and eta
// for c. A product within eps of 0 may take either sign. The reduction's
// sign rule always leaves such a choice.
std::array<bool, 3> axes_to_negate(double xi, double eta, double zeta, double to_sign, double eps) noexcept {
    const double products[3] = {xi, eta, zeta};  // held by (b, c), (a, c), (a, b)
    for (int mask = 0; mask < 8; ++mask) {
        const std::array<bool, 3> flip{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0};
        if (flip[0] + flip[1] + flip[2] == 1 || flip[0] + flip[1] + flip[2] == 3) continue;
        bool fits = true;
        for (int p = 0; p < 3 && fits; ++p) {
            if (std::fabs(products[p]) < eps) continue;
            // product p is held by the two axes other than p
            const bool changed = flip[static_cast<std::size_t>((p + 1) % 3)] != flip[static_cast<std::size_t>((p + 2) % 3)];
            const double sign = (products[p] < 0) != changed ? -1.0 : 1.0;
            fits = sign == to_sign;
        }
        if (fits) return flip;
    }
    return {false, false, false};
}

// The steps of one reduction; false when the pass limit stopped it. When
// steps is given, it receives the product of the steps' matrices.
bool reduce(Form& f, double eps, Steps* steps = nullptr) noexcept {
    double &A = f.A, &B = f.B, &C = f.C, &xi = f.xi, &eta = f.eta, &zeta = f.zeta;
    const auto within = [eps](double x, double y) { return x <= y + eps && y <= x + eps; };
    const auto sign = [eps](double x) { return x < -eps ? -1.0 : 1.0; };
    const auto factor = [eps](double x) { return std::fabs(x) < eps ? 0 : x < -eps ? -1 : 1; };
    for (int pass = 1;; ++pass) {
        if (pass > pass_limit) return false;
        if (A > B + eps || (within(A, B) && std::fabs(xi) > std::fabs(eta) + eps)) {
            std::swap(A, B);
            std::swap(xi, eta);
            if (steps) steps->swap_negated(0, 1);
        }
        if (B > C + eps || (within(B, C) && std::fabs(eta) > std::fabs(zeta) + eps)) {
            std::swap(B, C);
            std::swap(eta, zeta);
            if (steps) steps->swap_negated(1, 2);
            continue;
        }
        const double to_sign = factor(xi) * factor(eta) * factor(zeta) > 0 ? 1.0 : -1.0;
        if (steps) steps->negate(axes_to_negate(xi, eta, zeta, to_sign, eps));
        xi = to_sign * std::fabs(xi);
        eta = to_sign * std::fabs(eta);
        zeta = to_sign * std::fabs(zeta);
        if (std::fabs(xi) > B + eps || (within(xi, B) && 2 * eta < zeta - eps) ||
            (within(xi, -B) && zeta < -eps)) {
            const double s = sign(xi);
            C = B + C - s * xi;
            eta = eta - s * zeta;
            xi = xi - 2 * s * B;
            if (steps) steps->add(2, -int(s), 1);
            continue;
        }
        if (std::fabs(eta) > A + eps || (within(eta, A) && 2 * xi < zeta - eps) ||
            (within(eta, -A) && zeta < -eps)) {
            const double s = sign(eta);
            C = A + C - s * eta;
            xi = xi - s * zeta;
            eta = eta - 2 * s * A;
            if (steps) steps->add(2, -int(s), 0);
            continue;
        }
        if (std::fabs(zeta) > A + eps || (within(zeta, A) && 2 * xi < eta - eps) ||
            (within(zeta, -A) && eta < -eps)) {
            const double s = sign(zeta);
            B = A + B - s * zeta;
            xi = xi - s * eta;
            zeta = zeta - 2 * s * A;
            if (steps) steps->add(1, -int(s), 0);
            continue;
        }
        const double S = xi + eta + zeta + A + B;
        if (S < -eps || (std::fabs(S) < eps && 2 * (A + eta) + zeta > eps)) {
            C = A + B + C + xi + eta + zeta;
            eta = 2 * A + eta + zeta;
            xi = 2 * B + xi + zeta;
            if (steps) {
                steps->add(2, 1, 0);
                steps->add(2, 1, 1);
            }
            continue;
        }
        return true;
    }
}

// (a, b, c, alpha, beta, gamma) of the form.
std::array<float, 6> parameters_of(const Form& f) noexcept {
    const double a = std::sqrt(f.A), b = std::sqrt(f.B), c = std::sqrt(f.C);
    return {float(a),
            float(b),
            float(c),
            float(core::Acosd_dp(f.xi / (2 * b * c))),
            float(core::Acosd_dp(f.eta / (2 * a * c))),
            float(core::Acosd_dp(f.zeta / (2 * a * b)))};
}

// Whether Build_Crystal_Cell surely builds the cell of the reduced form f
// from its parameters p: positive finite lengths and a volume far from 0
// (at least 1e-3 of abc, so the single-precision metric of the record stays
// positive definite). Then the record need not be built only to learn that.
bool surely_builds(const Form& f, const std::array<float, 6>& p) noexcept {
    for (float x : p)
        if (!std::isfinite(x)) return false;
    if (!(p[0] > 0.0f && p[1] > 0.0f && p[2] > 0.0f)) return false;
    const double D = 0.5 * f.xi, E = 0.5 * f.eta, F = 0.5 * f.zeta;
    const double abc2 = f.A * f.B * f.C;
    const double det = abc2 + 2.0 * D * E * F - f.A * D * D - f.B * E * E - f.C * F * F;
    return det > 1.0e-6 * abc2 && det > 1.0e-30;
}

std::array<float, 6> build_from(const Form& f, Crystal_Cell& cell) {
    const std::array<float, 6> p = parameters_of(f);
    Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, cell);
    return p;
}

// The metric of a form, G(i, j) = a_i . a_j.
Mat3<double> metric_of(const Form& f) noexcept {
    Mat3<double> g;
    g(0, 0) = f.A;
    g(1, 1) = f.B;
    g(2, 2) = f.C;
    g(1, 2) = g(2, 1) = 0.5 * f.xi;
    g(0, 2) = g(2, 0) = 0.5 * f.eta;
    g(0, 1) = g(1, 0) = 0.5 * f.zeta;
    return g;
}

// A row of the transformation: the integer combination m of the input axes
// and G m, for the scalar products with the other rows.
struct Row {
    int m[3];
    double gm[3];
};

// The rows with elements -2..2 whose squared length is within eps of
// target, in the order of the search (m0 outermost, each from -2 to 2).
int rows_of_length(const Mat3<double>& g, double target, double eps, Row* out) noexcept {
    int n = 0;
    for (int m0 = -2; m0 <= 2; ++m0)
        for (int m1 = -2; m1 <= 2; ++m1)
            for (int m2 = -2; m2 <= 2; ++m2) {
                const double gm[3] = {g(0, 0) * m0 + g(0, 1) * m1 + g(0, 2) * m2,
                                      g(1, 0) * m0 + g(1, 1) * m1 + g(1, 2) * m2,
                                      g(2, 0) * m0 + g(2, 1) * m1 + g(2, 2) * m2};
                const double q = m0 * gm[0] + m1 * gm[1] + m2 * gm[2];
                if (!(std::fabs(q - target) <= eps)) continue;
                out[n++] = {{m0, m1, m2}, {gm[0], gm[1], gm[2]}};
            }
    return n;
}

double product(const Row& r, const Row& s) noexcept {
    return r.m[0] * s.gm[0] + r.m[1] * s.gm[1] + r.m[2] * s.gm[2];
}

// The transformation onto the reduced form: of the integer matrices M with
// elements -2..2 and determinant +1 whose metric M G M^T equals the reduced
// metric within eps in every element, the first in the order M(0,0)
// outermost, M(1,0), M(2,0), M(0,1), ... M(2,2) innermost. The reduced form
// differs from a transformed metric by no more than eps: its steps are exact
// integer combinations, except that a scalar product within eps of 0 may
// take either sign. Comparing the parameters instead (a sum of their
// deviations below 0.3) accepts, for two nearly equal axes or an angle near
// 90 degrees, a matrix that swaps the axes or flips the angle.
std::optional<Mat3<int>> transformation_onto(const Form& input, const Form& reduced,
                                             double eps) noexcept {
    const Mat3<double> g = metric_of(input);
    const Mat3<double> t = metric_of(reduced);
    Row rows[3][125];
    int count[3];
    for (int i = 0; i < 3; ++i) count[i] = rows_of_length(g, t(i, i), eps, rows[i]);
    std::array<int, 9> best{};
    bool found = false;
    for (int i1 = 0; i1 < count[0]; ++i1) {
        const Row& r1 = rows[0][i1];
        for (int i2 = 0; i2 < count[1]; ++i2) {
            const Row& r2 = rows[1][i2];
            if (!(std::fabs(product(r1, r2) - t(0, 1)) <= eps)) continue;
            const int cross[3] = {r1.m[1] * r2.m[2] - r1.m[2] * r2.m[1],
                                  r1.m[2] * r2.m[0] - r1.m[0] * r2.m[2],
                                  r1.m[0] * r2.m[1] - r1.m[1] * r2.m[0]};
            for (int i3 = 0; i3 < count[2]; ++i3) {
                const Row& r3 = rows[2][i3];
                if (cross[0] * r3.m[0] + cross[1] * r3.m[1] + cross[2] * r3.m[2] != 1) continue;
                if (!(std::fabs(product(r1, r3) - t(0, 2)) <= eps) ||
                    !(std::fabs(product(r2, r3) - t(1, 2)) <= eps))
                    continue;
                const std::array<int, 9> key{r1.m[0], r2.m[0], r3.m[0], r1.m[1], r2.m[1],
                                             r3.m[1], r1.m[2], r2.m[2], r3.m[2]};
                if (!found || key < best) {
                    best = key;
                    found = true;
                }
            }
        }
    }
    if (!found) return std::nullopt;
    Mat3<int> m;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) m(i, j) = best[static_cast<std::size_t>(3 * j + i)];
    return m;
}

enum class Outcome { reduced, failed };

// The core on a form. The reduced cell is built (into reduced, or a work
// record) when it or the transformation is asked for, and params receives
// the parameters it was built from. On failure the error is
// set and no output is filled; the form holds the last pass's values after the
// pass limit and is unchanged otherwise.
Outcome reduce_form(Form& f, Niggli_Values* values, Crystal_Cell* reduced,
                    Mat3<float>* transformation, std::array<float, 6>* params = nullptr) {
    // Not a lattice: NaNs would pass every test of the steps unchanged, and
    // eps would be NaN or 0.
    const double all[6] = {f.A, f.B, f.C, f.xi, f.eta, f.zeta};
    bool valid = f.A > 0 && f.B > 0 && f.C > 0;
    for (double x : all) valid = valid && std::isfinite(x);
    if (!valid) {
        Set_Cell_Error(bad_cell);
        return Outcome::failed;
    }
    const double eps = 1.0e-4 * std::pow(f.A * f.B * f.C, 1.0 / 6.0);

    // The input cell is built (and must build) when the transformation is
    // asked for; the search works on the input form itself.
    const Form given = f;
    if (transformation) {
        Crystal_Cell input;
        build_from(f, input);
        if (Cell_Error()) return Outcome::failed;
    }
    Steps steps;
    if (!reduce(f, eps, transformation ? &steps : nullptr)) {
        Set_Cell_Error(pass_limit_message);
        return Outcome::failed;
    }
    if (values)
        *values = {float(f.A / f.C), float(f.B / f.C), float(f.xi / f.C), float(f.eta / f.C),
                   float(f.zeta / f.C)};
    if (!reduced && !transformation) return Outcome::reduced;
    Crystal_Cell work;
    Crystal_Cell& cell = reduced ? *reduced : work;
    const std::array<float, 6> p = build_from(f, cell);
    if (Cell_Error()) return Outcome::failed;
    if (params) *params = p;
    if (!transformation) return Outcome::reduced;

    // Without a matrix within -2..2 the product of the reduction's own steps
    // is returned: it maps the input metric onto the reduced one by
    // construction (determinant +1), and the error state stays clear.
    if (const std::optional<Mat3<int>> m = transformation_onto(given, f, eps)) {
        *transformation = core::as_real(*m);
    } else {
        Mat3<int> product;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                product(i, j) = steps.m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
        *transformation = core::as_real(product);
    }
    return Outcome::reduced;
}

void store(const std::array<float, 6>& p, float& a, float& b, float& c, float& alpha, float& beta,
           float& gamma) noexcept {
    a = p[0];
    b = p[1];
    c = p[2];
    alpha = p[3];
    beta = p[4];
    gamma = p[5];
}

}  // namespace

void Niggli_Cell_NiggliMat(Niggli_Matrix& matrix, Niggli_Values* values, Crystal_Cell* reduced,
                           Mat3<float>* transformation) {
    Form f{matrix(0, 0),       matrix(0, 1),       matrix(0, 2),
           2.0 * matrix(1, 0), 2.0 * matrix(1, 1), 2.0 * matrix(1, 2)};
    // Written back also after the pass limit; a refused form is unchanged
    // (float to double and back is exact).
    reduce_form(f, values, reduced, transformation);
    matrix(0, 0) = float(f.A);
    matrix(1, 0) = float(0.5 * f.xi);
    matrix(0, 1) = float(f.B);
    matrix(1, 1) = float(0.5 * f.eta);
    matrix(0, 2) = float(f.C);
    matrix(1, 2) = float(0.5 * f.zeta);
}

void Niggli_Cell_Params(std::array<float, 6>& params, Niggli_Values* values, Crystal_Cell* reduced,
                        Mat3<float>* transformation) {
    const double a = params[0], b = params[1], c = params[2];
    Form f{a * a,
           b * b,
           c * c,
           2.0 * b * c * core::Cosd_dp(params[3]),
           2.0 * a * c * core::Cosd_dp(params[4]),
           2.0 * a * b * core::Cosd_dp(params[5])};
    if (!reduced && !transformation) {
        // The parameters alone: the reduced cell's record is built only when
        // it might fail to build (which is then an error, as always).
        if (reduce_form(f, values, nullptr, nullptr) == Outcome::failed) return;
        const std::array<float, 6> p = parameters_of(f);
        if (surely_builds(f, p)) {
            Clear_Cell_Error();  // as the build of the record does
        } else {
            Crystal_Cell cell;
            Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, cell);
            if (Cell_Error()) return;
        }
        params = p;
        return;
    }
    Crystal_Cell cell;
    std::array<float, 6> p;
    if (reduce_form(f, values, &cell, transformation, &p) == Outcome::failed) return;
    if (reduced) *reduced = cell;
    params = p;
}

void Niggli_Cell_Angles(float& a, float& b, float& c, float& alpha, float& beta, float& gamma,
                        Niggli_Values* values, Crystal_Cell* reduced, Mat3<float>* transformation) {
    Clear_Cell_Error();
    if (alpha + beta < gamma + 1.0f || alpha + gamma < beta + 1.0f || beta + gamma < alpha + 1.0f) {
        Set_Cell_Error(" The provided angles cannot set a unit cell!");
        return;
    }
    Crystal_Cell given;
    Build_Crystal_Cell({a, b, c}, {alpha, beta, gamma}, given);
    if (Cell_Error()) return;
    Form f = form_of_metric(given.GD);
    Crystal_Cell cell;
    std::array<float, 6> p;
    if (reduce_form(f, values, &cell, transformation, &p) == Outcome::failed) return;
    if (reduced)
        *reduced = cell;
    else
        store(p, a, b, c, alpha, beta, gamma);
}

void Niggli_Cell_Record(Crystal_Cell& cell, Niggli_Values* values, Crystal_Cell* reduced,
                        Mat3<float>* transformation) {
    Clear_Cell_Error();
    Form f = form_of_metric(cell.GD);
    Crystal_Cell out;
    if (reduce_form(f, values, &out, transformation) == Outcome::failed) return;
    (reduced ? *reduced : cell) = out;
}

void Niggli_Cell_Vectors(const Vec3<float>& p, const Vec3<float>& q, const Vec3<float>& r,
                         Niggli_Values* values, Crystal_Cell* reduced,
                         Mat3<float>* transformation) {
    if (!(std::fabs(core::Determinant_Vectors(p, q, r)) >= 1.0e-4f)) {
        Set_Cell_Error(" The three input vectors are nor linearly independent!");
        return;
    }
    const auto dot = [](const Vec3<float>& u, const Vec3<float>& v) {
        return double(u[0]) * v[0] + double(u[1]) * v[1] + double(u[2]) * v[2];
    };
    Form f{dot(p, p), dot(q, q), dot(r, r), 2 * dot(q, r), 2 * dot(p, r), 2 * dot(p, q)};
    Crystal_Cell cell;
    if (reduce_form(f, values, reduced ? &cell : nullptr, transformation) == Outcome::failed)
        return;
    if (reduced) *reduced = cell;
}

}  // namespace kestrel::crystal
