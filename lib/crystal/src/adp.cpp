// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/adp.hpp"

#include "kestrel/core/maths.hpp"

namespace kestrel::crystal {

namespace {

// Two pi squared and eight pi squared in single precision. Since beta = 2 pi^2 U a*_i a*_j and B =
// 8 pi^2 U, beta is also B a*_i a*_j / 4, which is where the 4 in the B conversions comes from.
constexpr float two_pi2 = 19.739208f;
constexpr float eight_pi2 = 78.95683f;
// Index pairs of the tensor components.
constexpr int pair_i[6] = {0, 1, 2, 0, 0, 1};
// Read with pair_i, component 3 is (0,1), 4 is (0,2) and 5 is (1,2), the order 12, 13, 23.
constexpr int pair_j[6] = {0, 1, 2, 1, 2, 2};

// a*_i a*_j, with the diagonal taken from GR as the conversions define it.
float recip_product(const Crystal_Cell& cell, int k) {
    if (k < 3) return cell.GR(k, k);
    return cell.Recip_Lengths[pair_i[k]] * cell.Recip_Lengths[pair_j[k]];
}

}  // namespace

Tensor6 Convert_B_Betas(const Tensor6& b, const Crystal_Cell& cell) {
    Tensor6 r;
    for (int k = 0; k < 6; ++k) r[k] = b[k] * recip_product(cell, k) / 4.0f;
    return r;
}

// Divides by the reciprocal products, so the cell needs nonzero reciprocal lengths; nothing here
// checks that.
Tensor6 Convert_Betas_B(const Tensor6& beta, const Crystal_Cell& cell) {
    Tensor6 r;
    for (int k = 0; k < 6; ++k) r[k] = 4.0f * beta[k] / recip_product(cell, k);
    return r;
}

Tensor6 Convert_U_Betas(const Tensor6& u, const Crystal_Cell& cell) {
    Tensor6 r;
    for (int k = 0; k < 6; ++k) r[k] = two_pi2 * u[k] * recip_product(cell, k);
    return r;
}

Tensor6 Convert_Betas_U(const Tensor6& beta, const Crystal_Cell& cell) {
    Tensor6 r;
    for (int k = 0; k < 6; ++k) r[k] = beta[k] / (two_pi2 * recip_product(cell, k));
    return r;
}

Tensor6 Convert_B_U(const Tensor6& b) {
    Tensor6 r;
    for (int k = 0; k < 6; ++k) r[k] = b[k] / eight_pi2;
    return r;
}

Tensor6 Convert_U_B(const Tensor6& u) {
    Tensor6 r;
    for (int k = 0; k < 6; ++k) r[k] = eight_pi2 * u[k];
    return r;
}

// The dot product of rows i and j of Orth_Cr_cel includes the angle between the reciprocal axes,
// so an oblique cell gets nonzero off-diagonal betas. With a = 10 in an orthogonal cell and biso =
// 2, beta_11 = 0.5 * 0.01 = 0.005.
Tensor6 Betas_From_Biso(float biso, const Crystal_Cell& cell) {
    const float q = biso / 4.0f;
    const Mat3<float>& o = cell.Orth_Cr_cel;
    Tensor6 r;
    for (int k = 0; k < 6; ++k) {
        float s = 0.0f;
        for (int m = 0; m < 3; ++m) s += o(pair_i[k], m) * o(pair_j[k], m);
        r[k] = q * s;
    }
    return r;
}

float Equivalent_Isotropic_U(const Crystal_Cell& cell, const Tensor6& u) {
    const Vec3<float>& l = cell.Lengths;
    const Vec3<float>& rl = cell.Recip_Lengths;
    const float ca = core::Cosd_sp(cell.Angles[0]);
    const float cb = core::Cosd_sp(cell.Angles[1]);
    const float cg = core::Cosd_sp(cell.Angles[2]);
    // Off-diagonal terms count twice because the tensor stores each pair once. In an orthogonal
    // cell the cosines vanish and l * rl is 1, so 0.01, 0.02, 0.03 on the diagonal give 0.02.
    const float sum = u[0] * l[0] * l[0] * rl[0] * rl[0] + u[1] * l[1] * l[1] * rl[1] * rl[1] +
                      u[2] * l[2] * l[2] * rl[2] * rl[2] +
                      2.0f * u[3] * l[0] * l[1] * rl[0] * rl[1] * cg +
                      2.0f * u[4] * l[0] * l[2] * rl[0] * rl[2] * cb +
                      2.0f * u[5] * l[1] * l[2] * rl[1] * rl[2] * ca;
    return sum * 0.33333334f;
}

}  // namespace kestrel::crystal
