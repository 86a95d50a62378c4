// SPDX-License-Identifier: GPL-3.0-or-later
// The direct cell and its standard deviations from the reciprocal quadratic
// form of a phase and the covariances of its six coefficients.
#include "kestrel/engine/cycle/cell_sigma.hpp"

#include <cmath>

#include "kestrel/engine/job/job.hpp"

namespace kestrel::engine {

Cycle_Solution Job_Solution(const Engine_Job& job) {
    return {[&job](int p, int q) { return Covariance_Of(job, p, q); },
            [&job](int p) { return Shift_Of(job, p); }};
}

double Propagated_Sigma(const Cell_Matrix& V, const Cell_Six& g, double scale) {
    double s = 0.0;
    for (int i = 0; i < 6; ++i) {
        s += V[i][i] * g[i] * g[i];
        for (int j = i + 1; j < 6; ++j) s += 2.0 * V[i][j] * g[i] * g[j];
    }
    return std::sqrt(std::fmax(0.0, s) * scale);
}

namespace {

// Degrees per radian with pi as the cell routine has always taken it.
constexpr double Deg = 180.0 / 3.1415927;

// The gradient of a quotient N/Q from the gradients of N and Q.
Cell_Six quotient_gradient(double N, const Cell_Six& dN, double Q, const Cell_Six& dQ) {
    Cell_Six g{};
    for (int i = 0; i < 6; ++i) g[i] = dN[i] / Q - N * dQ[i] / (Q * Q);
    return g;
}

}  // namespace

bool Cell_Sigmas_From_Covariance(Cell_Matrix& V, Cell_Six& x, double scale) {
    const double A = x[0], B = x[1], C = x[2], D = x[3], E = x[4], F = x[5];
    // Delta4 is four times the determinant of the form's matrix; its
    // gradient holds the cofactors Na, Nb, Nc and the angle numerators S.
    const double Na = 4 * B * C - D * D, Nb = 4 * A * C - E * E, Nc = 4 * A * B - F * F;
    const double Sa = E * F - 2 * A * D, Sb = D * F - 2 * B * E, Sg = D * E - 2 * C * F;
    const double Q = 4 * A * B * C + D * E * F - A * D * D - B * E * E - C * F * F;
    const Cell_Six dQ{Na, Nb, Nc, Sa, Sb, Sg};
    const Cell_Six dNa{0, 4 * C, 4 * B, -2 * D, 0, 0};
    const Cell_Six dNb{4 * C, 0, 4 * A, 0, -2 * E, 0};
    const Cell_Six dNc{4 * B, 4 * A, 0, 0, 0, -2 * F};
    const Cell_Six dSa{-2 * D, 0, 0, -2 * A, F, E};
    const Cell_Six dSb{0, -2 * E, 0, F, -2 * B, D};
    const Cell_Six dSg{0, 0, -2 * F, E, D, -2 * C};

    Cell_Six cell{}, sigma{};
    auto fail = [&] {
        x.fill(0.0);
        for (int i = 0; i < 6; ++i) V[i][i] = 0.0;
        return false;
    };
    // A zero determinant or cofactor gives no cell (0/0 in every quantity).
    if (Q == 0.0 || Na == 0.0 || Nb == 0.0 || Nc == 0.0 || !std::isfinite(Q)) return fail();

    // Lengths: a^2 = |Na / Delta4| and the like.
    const double N[3] = {Na, Nb, Nc};
    const Cell_Six* dN[3] = {&dNa, &dNb, &dNc};
    for (int i = 0; i < 3; ++i) {
        const double sq = std::fabs(N[i] / Q);
        cell[i] = std::sqrt(sq);
        sigma[i] = Propagated_Sigma(V, quotient_gradient(N[i], *dN[i], Q, dQ), scale) / (2.0 * cell[i]);
    }
    // Angles: cos = S / sqrt(P), P the product of the two cofactors of the
    // other axes. The sigma comes from the gradient of cos itself,
    // sigma(angle) = sigma(cos) / sin(angle): the gradient of cos^2 vanishes
    // at a right angle, where cos does not (a refined D or F still moves a
    // 90 degree angle), and every refined coefficient that moves an angle
    // enters its sigma, whether or not the angle's own D, E or F is refined.
    struct Angle_Terms {
        double S;
        const Cell_Six& dS;
        double P1, P2;
        const Cell_Six &dP1, &dP2;
    };
    const Angle_Terms t[3] = {{Sa, dSa, Nc, Nb, dNc, dNb}, {Sb, dSb, Nc, Na, dNc, dNa}, {Sg, dSg, Nb, Na, dNb, dNa}};
    for (int i = 0; i < 3; ++i) {
        const Angle_Terms& a = t[i];
        const double P = a.P1 * a.P2;
        const double cos2 = a.S * a.S / P;
        if (std::fabs(cos2) <= 1.0e-10) {
            cell[3 + i] = 90.0;
        } else {
            double angle = Deg * std::atan(std::sqrt(std::fabs(1.0 - cos2) / cos2));
            if (a.S < 0.0) angle = 180.0 - angle;
            cell[3 + i] = angle;
        }
        // d(S / sqrt|P|) = dS / r - S dP / (2 P r), r = sqrt|P|, dP = dP1 P2 + P1 dP2.
        const double r = std::sqrt(std::fabs(P));
        Cell_Six g{};
        for (int k = 0; k < 6; ++k) {
            const double dP = a.dP1[k] * a.P2 + a.P1 * a.dP2[k];
            g[k] = a.dS[k] / r - a.S * dP / (2.0 * P * r);
        }
        const double sine = std::sqrt(std::fabs(1.0 - cos2));
        sigma[3 + i] = sine == 0.0 ? 0.0 : Propagated_Sigma(V, g, scale) / sine * Deg;
    }
    if (std::fabs(cell[0] - cell[1]) < 1.0e-9) sigma[0] = sigma[1];
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(cell[i]) || !std::isfinite(sigma[i])) return fail();
    x = cell;
    for (int i = 0; i < 6; ++i) V[i][i] = sigma[i];
    return true;
}

bool Cell_Sigmas_From_Metric(const Engine_Job& job, int pattern, Cell_Matrix& V, Cell_Six& cell, int phase,
                             const Cycle_Solution& solution) {
    const Phase_Params_Block& b = job.state.r.phase_params[static_cast<std::size_t>(pattern - 1)].get();
    const auto ph = static_cast<std::size_t>(phase - 1);
    int p[6];
    double mu[6];
    for (int i = 0; i < 6; ++i) {
        const auto s = static_cast<std::size_t>(5 + i);  // slots 6 to 11
        cell[i] = b.Par_Value[ph][s];
        p[i] = b.Par_Number[ph][s];
        mu[i] = b.Par_Code[ph][s];
    }
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            V[i][j] = p[i] > 0 && p[j] > 0 ? mu[i] * mu[j] * solution.Covariance(p[i], p[j]) : 0.0;
    return Cell_Sigmas_From_Covariance(V, cell, 1.0);
}

bool Cell_Sigmas_From_Metric(const Engine_Job& job, int pattern, Cell_Matrix& V, Cell_Six& cell, int phase) {
    return Cell_Sigmas_From_Metric(job, pattern, V, cell, phase, Job_Solution(job));
}

}  // namespace kestrel::engine
