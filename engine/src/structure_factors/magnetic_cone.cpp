// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel of conical magnetic phases (Jbt 5, -5): every magnetic atom of
// the magnetic cell listed, no symmetry; a reflection without propagation
// vector sees the axial parts Mom cos(Phic), weighted by sin^2 of the angle
// between the scattering vector and the cone axis; a satellite sees the
// rotating parts Mom sin(Phic) with the atom's phase tau, weighted by
// (1 + cos^2)/4.
#include <algorithm>
#include <cmath>

#include "kestrel/engine/job/job.hpp"
#include "magnetic_common.hpp"

namespace kestrel::engine {

using namespace magnetic_detail;

// The first pass sums the cosine and sine parts A and B over the atoms; the second forms the
// derivatives, which need the finished totals. The angle to the cone axis comes from Hvec, the
// atom phases from Hkl_Int.
Magnetic_Result Calc_Strf_Jbt5(const Engine_Job& job, const Magnetic_Phase_Prep& prep,
                               const Kernel_Call& call, const core::Vec3<int>& Hkl_Int,
                               std::optional<int> Kvec_Number, std::span<float> deriv) {
    const Engine_State& st = job.state;
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(call.Phase - 1)];
    Magnetic_Result res;
    const int K = kvec_of(job, call, Kvec_Number);
    const int sigma = sigma_of(prep, K, pc.Nvk);
    // |h|^2 is 4 S2, so |h| is 2 sqrt(S2). S2 must not be zero, because dstar is a divisor below.
    const float s = std::sqrt(call.S2), dstar = 2.0f * s;
    const V3& n = prep.Cone_Axis;
    const float c = (n[0] * call.Hvec[0] + n[1] * call.Hvec[1] + n[2] * call.Hvec[2]) / dstar;
    // With c = 0.6 a reflection without propagation vector gets 0.64 and a satellite 1.36 / 4 =
    // 0.34. fabs keeps the weight from going negative when rounding takes c slightly past 1.
    const float Phi = K == 0 ? std::fabs(1.0f - c * c) : (1.0f + c * c) / 4.0f;

    struct Atom_Work {
        float w = 0.0f, w1 = 0.0f, m = 0.0f, cosw = 0.0f, sinw = 0.0f, C = 0.0f, S = 0.0f;
    };
    // The lower bound matters because nat sizes the vector: a negative count would convert to a
    // huge size.
    const int nat = std::max(0, std::min(call.Nat, NATS - call.Atom_Offset));
    std::vector<Atom_Work> work(static_cast<std::size_t>(nat));
    float A = 0.0f, B = 0.0f;
    for (int j = 0; j < nat; ++j) {
        const int a = call.Atom_Offset + j;
        const auto& xl = st.r.atoms[static_cast<std::size_t>(a)].Atom_Value;
        Atom_Work& aw = work[static_cast<std::size_t>(j)];
        const float psi = xl[6] * Deg;
        aw.m = K == 0 ? xl[5] * std::cos(psi) : xl[5] * std::sin(psi);
        const float offset = K == 0 ? 0.0f : static_cast<float>(sigma) * xl[7];
        const float om = Two_Pi * (static_cast<float>(Hkl_Int[0]) * xl[0] +
                                   static_cast<float>(Hkl_Int[1]) * xl[1] +
                                   static_cast<float>(Hkl_Int[2]) * xl[2] + offset);
        const float f = Magnetic_Atom_Form_Factor(st, call.Pattern, a + 1, call.S2);
        const double t = std::exp(-static_cast<double>(xl[3]) * call.S2);
        aw.w = static_cast<float>(Mag_Amplitude * xl[4] * f * t);
        aw.w1 = static_cast<float>(Mag_Amplitude * f * t);
        aw.cosw = std::cos(om);
        aw.sinw = std::sin(om);
        aw.C = aw.w * aw.m * aw.cosw;
        aw.S = aw.w * aw.m * aw.sinw;
        A += aw.C;
        B += aw.S;
    }
    const float AB = A * A + B * B;
    res.F2 = Phi * AB;
    if (deriv.empty() || !Magnetic_Derivatives_Wanted(st, call.Phase)) return res;

    // Derivative of the weight Phi by the cosine: c = 0.6 gives -1.2 without propagation vector
    // and 0.3 for a satellite.
    const float dPhi_dc = K == 0 ? -2.0f * c : c / 2.0f;
    for (int j = 0; j < nat; ++j) {
        const Atom_Entry& at = st.r.atoms[static_cast<std::size_t>(call.Atom_Offset + j)];
        const auto& xl = at.Atom_Value;
        const Atom_Work& aw = work[static_cast<std::size_t>(j)];
        // Slots 9 and 10 belong to the angles of the cone axis, which the whole phase shares, so
        // they are taken from the first atom alone.
        const int last = j == 0 ? 10 : 8;
        for (int p = 1; p <= last; ++p) {
            const int num = at.Atom_Number[static_cast<std::size_t>(p - 1)];
            if (num == 0) continue;
            float D = 0.0f;
            // A step in coordinate p changes A by -2 pi h S and B by 2 pi h C per unit, so the
            // derivative of A^2 + B^2 is 4 pi h (B C - A S).
            if (p <= 3) {
                D = 2.0f * Phi * Two_Pi *
                    static_cast<float>(Hkl_Int[static_cast<std::size_t>(p - 1)]) *
                    (B * aw.C - A * aw.S);
            } else if (p == 4) {
                D = -2.0f * Phi * call.S2 * (A * aw.C + B * aw.S);
            } else if (p == 5) {
                // w1 omits the factor xl[4], so no division is needed and a zero value still gives
                // a derivative.
                D = 2.0f * Phi * aw.w1 * aw.m * (A * aw.cosw + B * aw.sinw);
            } else if (p == 6) {
                // The angular part of m alone; the moment xl[5] is left out so that a zero moment
                // still has a derivative.
                const float psi = xl[6] * Deg;
                const float unit = K == 0 ? std::cos(psi) : std::sin(psi);
                D = 2.0f * Phi * aw.w * unit * (A * aw.cosw + B * aw.sinw);
            } else if (p == 7) {
                const float psi = xl[6] * Deg;
                const float dm = K == 0 ? -std::sin(psi) : std::cos(psi);
                // The sine and cosine are differentiated in radians while the parameter is in
                // degrees, hence the factor Deg.
                D = 2.0f * Phi * aw.w * xl[5] * (A * aw.cosw + B * aw.sinw) * Deg * dm;
            } else if (p == 8) {
                D = K == 0
                        ? 0.0f
                        : 2.0f * Phi * Two_Pi * static_cast<float>(sigma) * (B * aw.C - A * aw.S);
            } else {
                // The axis enters F2 through c alone, so the derivative uses the total AB and not
                // the share of this atom.
                const V3& dn = p == 9 ? prep.Cone_Axis_dPhi : prep.Cone_Axis_dTheta;
                const float dc =
                    (dn[0] * call.Hvec[0] + dn[1] * call.Hvec[1] + dn[2] * call.Hvec[2]) / dstar;
                D = dPhi_dc * dc * AB;
            }
            add_deriv(deriv, num, at.Atom_Code[static_cast<std::size_t>(p - 1)] * D);
        }
    }
    return res;
}

}  // namespace kestrel::engine
