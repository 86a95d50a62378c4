// SPDX-License-Identifier: GPL-3.0-or-later
// Moment lengths, crystal-axis components of spherical moments and the
// perpendicularity constraints, with their standard deviations.
#include "kestrel/engine/cycle/magnetic_moments.hpp"

#include <cmath>

namespace kestrel::engine {
namespace {

// Turns moment components or spherical angles into lengths and crystal-axis components, and solves
// the perpendicularity condition for a missing component or angle. The first two functions carry
// the parameter covariance through their derivatives to a standard deviation; the last two set a
// scalar product to zero. Angles enter and leave in degrees, and cases without a regular answer
// are flagged in the returned value.
constexpr double Pi = 3.14159265358979323846;
constexpr double Per_Degree = Pi / 180.0;

}  // namespace

// Each component is divided by its cell length before the matrix is applied, so M stays in moment
// units. The vector g is half the gradient of M squared, hence sigma(M) = sqrt(g C g) / M. With
// right angles, m = (3, 4, 0) and variances of 0.01, M = 5, var = 0.25 and Sigma = 0.5 / 5 = 0.1.
Moment_Length Cartesian_Moment_Length(const crystal::Crystal_Cell& cell, const Axis_Cosines& cos,
                                      const std::array<double, 3>& m, const Moment_Covariance& c) {
    Moment_Length out;
    double len2 = 0.0;
    for (int i = 0; i < 3; ++i) {
        double x = 0.0;
        for (int j = 0; j < 3; ++j) {
            const double l = cell.Lengths[static_cast<std::size_t>(j)];
            if (l != 0.0) x += cell.Cr_Orth_cel(i, j) * m[static_cast<std::size_t>(j)] / l;
        }
        len2 += x * x;
    }
    out.M = std::sqrt(len2);
    const std::array<double, 3> g{m[0] + cos.cg * m[1] + cos.cb * m[2], cos.cg * m[0] + m[1] + cos.ca * m[2],
                                  cos.cb * m[0] + cos.ca * m[1] + m[2]};
    double var = 0.0;
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) var += g[i] * g[j] * c[i][j];
    if (var < 0.0) {
        out.Variance_Negative = true;
        var = -var;
    }
    // A moment of no length has no direction along which to propagate.
    if (!(out.M >= 1.0e-12)) {
        // The negated comparison brings a NaN length here as well.
        out.M = 0.0;
        out.Zero_Length = true;
        return out;
    }
    out.Sigma = std::sqrt(var) / out.M;
    return out;
}

Crystal_Axis_Moment Spherical_To_Crystal_Axes(const crystal::Crystal_Cell& cell, double mom, double phi_deg,
                                              double theta_deg, const Moment_Covariance& c) {
    const double p = phi_deg * Per_Degree, t = theta_deg * Per_Degree;
    const double sp = std::sin(p), cp = std::cos(p), st = std::sin(t), ct = std::cos(t);
    // The Cartesian unit vector and its derivatives per degree.
    const std::array<double, 3> u{st * cp, st * sp, ct};
    // The covariance of the angles is in degrees, so the derivatives carry Pi / 180.
    const std::array<double, 3> du_phi{-st * sp * Per_Degree, st * cp * Per_Degree, 0.0};
    const std::array<double, 3> du_theta{ct * cp * Per_Degree, ct * sp * Per_Degree, -st * Per_Degree};
    auto to_axes = [&](const std::array<double, 3>& v, int r) {
        double x = 0.0;
        for (int j = 0; j < 3; ++j) x += cell.Orth_Cr_cel(r, j) * v[static_cast<std::size_t>(j)];
        return cell.Lengths[static_cast<std::size_t>(r)] * x;
    };
    Crystal_Axis_Moment out;
    for (int r = 0; r < 3; ++r) {
        const auto R = static_cast<std::size_t>(r);
        // d X / d Mom is X / Mom, taken directly (defined at Mom = 0 as well).
        const std::array<double, 3> J{to_axes(u, r), mom * to_axes(du_phi, r), mom * to_axes(du_theta, r)};
        out.X[R] = mom * J[0];
        double var = 0.0;
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j) var += J[i] * J[j] * c[i][j];
        out.Sigma[R] = std::sqrt(std::fabs(var));
    }
    return out;
}

Perpendicular_Value Perpendicular_Iz(const std::array<double, 3>& r, double ix, double iy, const Axis_Cosines& cos) {
    const double den = r[2] + r[0] * cos.cb + r[1] * cos.ca;
    const double num = ix * r[0] + iy * r[1] + cos.cg * (ix * r[1] + iy * r[0]) + r[2] * (ix * cos.cb + iy * cos.ca);
    // R . I does not depend on Iz when the denominator vanishes.
    if (!(std::fabs(den) > 1.0e-12 * (std::fabs(r[0]) + std::fabs(r[1]) + std::fabs(r[2])) && std::fabs(den) > 0.0))
        return {0.0, false};
    const double iz = -num / den;
    if (!std::isfinite(iz)) return {0.0, false};
    return {iz, true};
}

// Solves cos(Iphi - phi) = -cot(theta) cot(itheta). Angles of 60 and 60 give x = -1/3 and Iphi =
// phi + 109.47; angles of 20 and 30 give x near -4.8, clamped to -1, so Iphi = phi + 180.
Perpendicular_Angle Perpendicular_Iphi(double phi_deg, double theta_deg, double itheta_deg) {
    const double t = theta_deg * Per_Degree, it = itheta_deg * Per_Degree;
    double x = -(std::cos(t) / std::sin(t)) * (std::cos(it) / std::sin(it));
    Perpendicular_Angle out;
    if (std::isnan(x)) x = 0.0;
    if (x > 1.0) {
        x = 1.0;
        out.Clamped = true;
    } else if (x < -1.0) {
        x = -1.0;
        out.Clamped = true;
    }
    out.Iphi = phi_deg + std::acos(x) / Per_Degree;
    return out;
}

}  // namespace kestrel::engine
