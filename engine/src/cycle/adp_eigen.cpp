// SPDX-License-Identifier: GPL-3.0-or-later
// Eigen-analysis of anisotropic displacements: on the summarised cycle each
// atom listed with betas is followed in the listing (7) by the principal
// mean-square displacements of its ellipsoid with their directions in the
// orthonormal frame, the equivalent isotropic U and B and, for a positive
// definite tensor, the r.m.s. displacements with the angles of the principal
// axes to the cell axes. Single precision, as the betas are kept.
#include <array>
#include <cmath>

#include "cycle_lines.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/engine/cycle/cycle_families.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"

namespace kestrel::engine {

using cycle_lines::Line;
using cycle_lines::put_text;

void Adp_Eigen_Analysis(Engine_Job& job, int n, const std::array<float, 6>& betas_e4) {
    if (n < 1 || n > NPHT) return;
    const crystal::Crystal_Cell& cell = job.state.kept.structure[static_cast<std::size_t>(n - 1)].Cell;
    const core::Mat3<float>& M = cell.Cr_Orth_cel;
    // B = betas / (2 pi^2), still times 10^4.
    constexpr double pi = 3.141592653589793;
    std::array<float, 6> b{};
    for (std::size_t i = 0; i < 6; ++i) b[i] = static_cast<float>(betas_e4[i] * 0.5 / pi / pi);
    core::Mat3<float> B;
    B(0, 0) = b[0];
    B(1, 1) = b[1];
    B(2, 2) = b[2];
    B(0, 1) = B(1, 0) = b[3];
    B(0, 2) = B(2, 0) = b[4];
    B(1, 2) = B(2, 1) = b[5];
    // U = M B M^T, the tensor in the orthonormal frame.
    core::Mat3<float> MB, U;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 3; ++k) s += M(i, k) * B(k, j);
            MB(i, j) = s;
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 3; ++k) s += MB(i, k) * M(j, k);
            U(i, j) = s;
        }
    core::Vec3<float> L{};
    core::Mat3<float> E;
    core::Matrix_Diag_Eigen(U, L, E);  // in the order it returns them, not sorted
    for (float& l : L) l *= 0.0001f;

    put_text(Listing_Unit, "(/,A)", "    U-Eigen Value (A**2) ----      Eigen vector(Orth. syst.)");
    for (int k = 0; k < 3; ++k)
        Line()
            .real(L[static_cast<std::size_t>(k)])
            .text("          ----")
            .real(E(0, k))
            .real(E(1, k))
            .real(E(2, k))
            .to(Listing_Unit, "(5X,F10.5,A,3(1X,F10.5))");
    std::array<float, 3> rms{};
    bool positive = true;
    for (std::size_t k = 0; k < 3; ++k) {
        if (L[k] >= 0.0f) {
            rms[k] = std::sqrt(L[k]);
        } else {
            positive = false;
            put_text(Listing_Unit, "(/,A)", "   -> Matrix U non-positive definite! ");
        }
    }
    const float ueq = (L[0] + L[1] + L[2]) / 3.0f;
    const float beq = 8.0f * 9.869604f * ueq;
    Line().text("    Isotropic temperature factor Uequiv(A**2): ").real(ueq).to(Listing_Unit, "(/,A,F8.4)");
    Line().text("    Isotropic temperature factor Bequiv(A**2): ").real(beq).to(Listing_Unit, "(A,F8.4,/)");
    if (!positive) return;
    put_text(Listing_Unit, "(A)", "     R.M.S. in ANGSTROMS ------       Angles with A, B, C");
    for (int k = 0; k < 3; ++k) {
        Line l;
        l.real(rms[static_cast<std::size_t>(k)]).text("          ----");
        for (int j = 0; j < 3; ++j) {
            // The cosine between principal axis k and cell axis j; a cell
            // length that is not positive gives no direction (cosine 0)
            // instead of 0/0.
            const float length = cell.Lengths[static_cast<std::size_t>(j)];
            float c = 0.0f;
            if (length > 0.0f)
                for (int i = 0; i < 3; ++i) c += E(i, k) * (M(i, j) / length);
            if (std::fabs(c) > 1.0f) c = std::copysign(1.0f, c);
            l.real(core::Acosd_sp(c));
        }
        l.to(Listing_Unit, "(5X,F10.5,A,3(1X,F10.3))");
    }
    put_text(Listing_Unit, "(A)", " ");
}

}  // namespace kestrel::engine
