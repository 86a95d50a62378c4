// SPDX-License-Identifier: GPL-3.0-or-later
// Niggli reduction by the steps of Krivy and Gruber (1976) with the tolerance
// eps = 1e-4 (A B C)^(1/6), on the form (A, B, C, xi = 2D, eta = 2E,
// zeta = 2F) in double precision.
#include "kestrel/crystal/niggli.hpp"

#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/cell_transform.hpp"

#include <cmath>
#include <utility>

namespace kestrel::crystal {

namespace {

const char* const bad_cell = " Bad cell parameters ";
const char* const pass_limit_message =
    " The limit of iterations in Niggli_Cell_NiggliMat has been reached!";
const char* const no_transformation_message =
    " No integer matrix with elements -2..2 maps the input cell onto the reduced cell";
constexpr int pass_limit = 100;
constexpr float match_tolerance = 0.3f;

struct Form {
    double A, B, C, xi, eta, zeta;
};

Form form_of_metric(const Mat3<float>& g) noexcept {
    return {g(0, 0), g(1, 1), g(2, 2), 2.0 * g(1, 2), 2.0 * g(0, 2), 2.0 * g(0, 1)};
}

// The steps of one reduction; false when the pass limit stopped it.
bool reduce(Form& f, double eps) noexcept {
    double &A = f.A, &B = f.B, &C = f.C, &xi = f.xi, &eta = f.eta, &zeta = f.zeta;
    const auto within = [eps](double x, double y) { return x <= y + eps && y <= x + eps; };
    const auto sign = [eps](double x) { return x < -eps ? -1.0 : 1.0; };
    const auto factor = [eps](double x) { return std::fabs(x) < eps ? 0 : x < -eps ? -1 : 1; };
    for (int pass = 1;; ++pass) {
        if (pass > pass_limit) return false;
        if (A > B + eps || (within(A, B) && std::fabs(xi) > std::fabs(eta) + eps)) {
            std::swap(A, B);
            std::swap(xi, eta);
        }
        if (B > C + eps || (within(B, C) && std::fabs(eta) > std::fabs(zeta) + eps)) {
            std::swap(B, C);
            std::swap(eta, zeta);
            continue;
        }
        const double to_sign = factor(xi) * factor(eta) * factor(zeta) > 0 ? 1.0 : -1.0;
        xi = to_sign * std::fabs(xi);
        eta = to_sign * std::fabs(eta);
        zeta = to_sign * std::fabs(zeta);
        if (std::fabs(xi) > B + eps || (within(xi, B) && 2 * eta < zeta - eps) ||
            (within(xi, -B) && zeta < -eps)) {
            const double s = sign(xi);
            C = B + C - s * xi;
            eta = eta - s * zeta;
            xi = xi - 2 * s * B;
            continue;
        }
        if (std::fabs(eta) > A + eps || (within(eta, A) && 2 * xi < zeta - eps) ||
            (within(eta, -A) && zeta < -eps)) {
            const double s = sign(eta);
            C = A + C - s * eta;
            xi = xi - s * zeta;
            eta = eta - 2 * s * A;
            continue;
        }
        if (std::fabs(zeta) > A + eps || (within(zeta, A) && 2 * xi < eta - eps) ||
            (within(zeta, -A) && eta < -eps)) {
            const double s = sign(zeta);
            B = A + B - s * zeta;
            xi = xi - s * eta;
            zeta = zeta - 2 * s * A;
            continue;
        }
        const double S = xi + eta + zeta + A + B;
        if (S < -eps || (std::fabs(S) < eps && 2 * (A + eta) + zeta > eps)) {
            C = A + B + C + xi + eta + zeta;
            eta = 2 * A + eta + zeta;
            xi = 2 * B + xi + zeta;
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

std::array<float, 6> build_from(const Form& f, Crystal_Cell& cell) {
    const std::array<float, 6> p = parameters_of(f);
    Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, cell);
    return p;
}

enum class Outcome { reduced, failed, no_transformation };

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

    Crystal_Cell input;
    if (transformation) {
        build_from(f, input);
        if (Cell_Error()) return Outcome::failed;
    }
    if (!reduce(f, eps)) {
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

    const std::array<float, 6> target{cell.Lengths[0], cell.Lengths[1], cell.Lengths[2],
                                      cell.Angles[0],  cell.Angles[1],  cell.Angles[2]};
    const std::optional<Mat3<int>> m = find_transformation_to(input.GD, target, match_tolerance);
    if (m) {
        *transformation = core::as_real(*m);
        return Outcome::reduced;
    }
    *transformation = Mat3<float>::identity();
    Set_Cell_Error(no_transformation_message);
    return Outcome::no_transformation;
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
