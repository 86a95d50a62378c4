// SPDX-License-Identifier: GPL-3.0-or-later
// The stacking matrix of a reciprocal point: each transition's probability
// (times alpha_scale), the phase of its stacking vector and the damping of
// its stacking-uncertainty tensor. The (h, k) part is prepared once per rod;
// the l part is completed at every l.
#include <cmath>

#include "engine.hpp"

namespace kestrel::stackfit {

namespace {
// exp(-(C11 a*^2 h^2 + C22 b*^2 k^2 + 2 C12 a* b* h k) / 4), the in-plane
// damping of a tensor.
double in_plane_damping(const Stack_Model& m, double c11, double c22, double c12, int h, int k) {
    return std::exp(-(0.25 * (c11 * m.a0 * h * h + c22 * m.b0 * k * k) + 0.5 * c12 * m.root_ab * h * k));
}
}  // namespace

void Prepare_Stacking_Matrix(int h, int k) {
    Stack_Model& m = stack_model();
    const int n = m.num_layer_types;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (!m.transition_on[j][i]) {
                m.stack_mat_hk[i][j] = 0.0;
                continue;
            }
            const Vector3& r = m.R_ij[j][i];
            const double theta = m.two_pi * (h * r[0] + k * r[1]);
            m.hk_phase[j][i] = Complex(std::cos(theta), std::sin(theta));
            const double p = m.alpha_scale[j][i] * m.alpha_ij[j][i];
            if (m.same_fw || m.fw_zero[j][i])
                m.stack_mat_hk[i][j] = p * m.hk_phase[j][i];
            else
                m.stack_mat_hk[i][j] =
                    p * m.hk_phase[j][i] * in_plane_damping(m, m.FW_11[j][i], m.FW_22[j][i], m.FW_12[j][i], h, k);
        }
    if (m.same_fw)
        m.fw_hk = m.no_fw ? 1.0 : in_plane_damping(m, m.fw_shared[0], m.fw_shared[1], m.fw_shared[3], h, k);
}

void Stacking_Matrix(int h, int k, double l) {
    Stack_Model& m = stack_model();
    const int n = m.num_layer_types;
    double shared = 1.0;
    const bool shared_damping = m.same_fw && !m.no_fw;
    if (shared_damping) {
        const auto& c = m.fw_shared;  // 11, 22, 33, 12, 23, 31
        shared = m.fw_hk * std::exp(-l * (0.5 * (c[5] * m.root_ca * h + c[4] * m.root_bc * k) + 0.25 * c[2] * m.c0 * l));
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (!m.transition_on[j][i]) {
                m.stack_mat[i][j] = 0.0;
                continue;
            }
            const double phi = m.two_pi * l * m.R_ij[j][i][2];
            Complex v = m.stack_mat_hk[i][j] * Complex(std::cos(phi), std::sin(phi));
            if (!m.same_fw) {
                if (!m.fw_zero[j][i])
                    v *= std::exp(-l * (0.25 * m.FW_33[j][i] * m.c0 * l +
                                        0.5 * (m.FW_23[j][i] * m.root_bc * k + m.FW_31[j][i] * m.root_ca * h)));
            } else if (shared_damping) {
                v = shared * v;
            }
            m.stack_mat[i][j] = v;
        }
}

}  // namespace kestrel::stackfit
