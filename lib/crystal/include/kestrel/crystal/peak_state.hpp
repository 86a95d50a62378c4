// SPDX-License-Identifier: GPL-3.0-or-later
// State of the peak-shape routines, kept in the crystal module's state: the
// time-of-flight Lorentzian-component flag, the Gauss-Legendre tables with
// their ready flag, and the set-up cache of the asymmetric pseudo-Voigt.
// Depends on nothing.
#pragma once

#include <array>

namespace kestrel::crystal {

// Quadrature orders and, for each, the index before its first positive node
// in GL_Nodes / GL_Weights (each the previous plus half the previous order).
inline constexpr std::array<int, 14> GL_Order_Count{6, 10, 20, 40, 60, 80, 100, 150, 200, 300, 400, 600, 800, 1000};
inline constexpr std::array<int, 14> GL_First_Index{0, 3, 8, 18, 38, 68, 108, 158, 233, 333, 483, 683, 983, 1383};
inline constexpr int GL_Table_Size = 1884;
// Quadrature angles of one set-up at the most.
inline constexpr int Asym_Max_Angles = GL_Order_Count.back();

// The set-up of the asymmetric pseudo-Voigt for its last reflection: the key
// it was made for and each quadrature angle with its weights.
struct Asym_Setup_Cache {
    bool filled = false;
    bool last_converted = false;  // which parameter form the key was set up in
    float last_asym2 = 0.0f, last_asym1 = 0.0f, last_two_theta0 = 0.0f;
    float two_phi_infl = 0.0f, two_phi_min = 0.0f, ApB = 0.0f, cos_two_theta0 = 0.0f;
    int order = 0, half_order = 0, first_minus_half = 0;
    float S_L = 0.0f, D_L = 0.0f, N = 0.0f, cos_two_phi_infl = 0.0f, dN_S = 0.0f, dN_D = 0.0f;
    float sum_weights = 1.0f;  // sum of w g, 1 when at most 1e-6 in magnitude
    float sum_w_S = 0.0f, sum_w_D = 0.0f;  // sums of w dg/dS and w dg/dD
    int angle_count = 0;
    std::array<float, Asym_Max_Angles> two_phi{};  // the angle
    std::array<float, Asym_Max_Angles> wg{};       // w g
    std::array<float, Asym_Max_Angles> w_S{};      // coefficient of pV in the S/L sum
    std::array<float, Asym_Max_Angles> w_D{};      // coefficient of pV in the D/L sum
};

struct Peak_Shape_State {
    // Whether the time-of-flight profiles add their Lorentzian component;
    // callers set it before each evaluation.
    bool Tof_Lorentz_Component = false;
    std::array<float, GL_Table_Size> gl_nodes{};
    std::array<float, GL_Table_Size> gl_weights{};
    bool gl_ready = false;
    Asym_Setup_Cache asym_cache;
};

}  // namespace kestrel::crystal
