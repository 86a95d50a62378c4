// SPDX-License-Identifier: GPL-3.0-or-later
// Flipping ratios of polarised-neutron data: the nuclear structure factor
// F_N and the magnetic one F_M of the phase (carried by atoms with a
// magnetic form-factor model), the six scale factors, the extinction models
// and the derivatives of R = I+/I-. The magnetic structure factor of the
// spin density map is the same sum without scale, extinction or nuclear part.
//
// Orientation: the orbital of the atom's image by operator k, x -> R x + t,
// is the atom's orbital turned by R_cart = Cr_Orth R Orth_Cr; its form
// factor at u is the atom's at R_cart^T u, which the atom's local frame then
// expresses (its local axes are the columns of the record's rotation).
#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/structure_factors/form_factors.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kernel_common.hpp"

namespace kestrel::engine {

namespace {

using cf = std::complex<float>;

// The test compares whole tags, so callers cut the atom type to four characters first. MPOL is not
// in the list because its form factor needs no direction and takes another branch in phase_sums.
bool multipole_type(const std::string& t) {
    return t == "DIPO" || t == "QUAD" || t == "HXAP" || t == "OCTU" || t == "DISP" || t == "MULT";
}

// Per atom: the magnetic operator sum, the weighted amplitude and (when
// derivatives are formed) dF_M/dc of the atom's form-factor parameters.
struct Magnetic_Sum {
    // Both sums are unscaled: Calc_Flipping_Ratio multiplies FM by the scale factor, and
    // Spin_Density_Strf by the centring and ICENT factor.
    cf FN{0, 0}, FM{0, 0};
    // Indexed by the atom's position within the phase, from 0. It stays empty unless derivatives
    // are asked for, and only entries from 18 up are filled.
    std::vector<std::array<cf, NAT_P>> dFM;  // per atom of the phase
};

// The direction in the atom's local frame of the image by operator rot.
std::array<float, 3> local_direction(const Engine_Job& job, int Phase, const Atom_Entry& at, const core::Mat3<int>& rot,
                                     const core::Vec3<float>& u) {
    const auto& cell = job.state.kept.structure[static_cast<std::size_t>(Phase - 1)].Cell;
    // R_cart = Cr_Orth R Orth_Cr; w = R_cart^T u.
    double Rc[3][3];
    // Built in double from the integer operator and the two cell matrices, so rounding stays small
    // before the result is narrowed to float.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) s += double(cell.Cr_Orth_cel(i, k)) * rot(k, l) * double(cell.Orth_Cr_cel(l, j));
            Rc[i][j] = s;
        }
    double w[3];
    // The first index of Rc is the one summed, which applies the transpose. Using Rc[j][i] here
    // would turn the direction the wrong way for operators that are not their own inverse.
    for (int j = 0; j < 3; ++j) w[j] = Rc[0][j] * u[0] + Rc[1][j] * u[1] + Rc[2][j] * u[2];
    std::array<float, 3> v{0.0f, 0.0f, 0.0f};
    const auto& t = job.state.r.atom_tables.Magnetic_FF;
    // Spc counts records from 1. An atom whose Spc points at no record keeps the crystal's
    // Cartesian direction, as if its local axes were the Cartesian ones.
    if (at.Spc >= 1 && at.Spc <= std::min(t.Count, N_MAGNETIC_FF)) {
        // Component i is the dot product of column i of the record's rotation with w, hence the
        // row index running inside the sum.
        const auto& L = t.Records[static_cast<std::size_t>(at.Spc - 1)].Rotation;
        for (int i = 0; i < 3; ++i)
            v[static_cast<std::size_t>(i)] = static_cast<float>(L[0][static_cast<std::size_t>(i)] * w[0] +
                                                                L[1][static_cast<std::size_t>(i)] * w[1] +
                                                                L[2][static_cast<std::size_t>(i)] * w[2]);
    } else {
        for (int i = 0; i < 3; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(w[i]);
    }
    return v;
}

// The nuclear and magnetic sums of the phase at h. spin: the spin density's
// variant (no nuclear part, no derivatives, Magnetic_Form_Factor always).
Magnetic_Sum phase_sums(Engine_Job& job, const Flipping_Data& fd, int Pattern, int Phase, int NSYM, int Nat,
                        int Atom_Offset, int ICENT, const std::array<float, 3>& h, float S2, bool derivs, bool spin) {
    Magnetic_Sum out;
    Engine_State& st = job.state;
    const Phase_Symmetry& ps = st.r.symmetry[static_cast<std::size_t>(Phase - 1)];
    const auto& cell = st.kept.structure[static_cast<std::size_t>(Phase - 1)].Cell;
    const core::Vec3<float> u = crystal::Reflection_Cartesian_Unit(core::Vec3<float>{h[0], h[1], h[2]}, cell);
    const Species_Table& table = st.r.species[static_cast<std::size_t>(Pattern - 1)];
    // Value-initialised entries matter: parameters below 18 are never written later and must read
    // as zero.
    if (derivs) out.dFM.assign(static_cast<std::size_t>(Nat), {});
    const int nsym = std::clamp(NSYM, 0, N_EQ);
    for (int j = 0; j < Nat; ++j) {
        const int a = Atom_Offset + j + 1;
        const Atom_Entry& at = st.r.atoms[static_cast<std::size_t>(a - 1)];
        const std::string typ = at.Typ.substr(0, std::min<std::size_t>(4, at.Typ.size()));
        const bool multipole = multipole_type(typ);
        const auto x = at.Atom_Value;  // a copy: the form factors write back reduced phases
        // Site weight times the isotropic thermal factor. With x[4] = 0.5, x[3] = 1 and S2 = 0.25
        // the weight is 0.5 * exp(-0.25), about 0.389. It is common to all images, so it is
        // applied once, after the operator loop.
        const float w = x[4] * std::exp(-x[3] * S2);
        // The sign selects the treatment: a positive index gives a nuclear contribution only,
        // while zero or a negative one opens the form-factor branches below.
        const int n = Species_Index(at, Pattern, 0);
        // The slot comes from the magnitude, held within the table: n = -3 reads slot 3, n = 0
        // reads slot 1.
        const int sn = std::clamp(std::abs(n), 1, N_SPE);
        const cf b(table.Slot[static_cast<std::size_t>(sn - 1)].Dfp, table.Slot[static_cast<std::size_t>(sn - 1)].Dfpp);
        // Left at zero for a positive species index, which is what keeps such atoms out of FM.
        cf g0(0, 0);
        bool unit_m = false;
        Atom_Derivs dg_re{}, dg_im{};
        // This form factor depends on S2 and not on the direction, so it is evaluated once per
        // atom and carried by g0. The flag unit_m then makes each operator add its plain phase
        // term to Phi.
        if (n <= 0 && typ == "MPOL") {
            const int kmag = -Species_Index(at, Pattern, 1);
            float fr = 0, fi = 0;
            if (spin) {
                fr = Mpol_Form_Factor_Value(st, Pattern, kmag, a, S2);
            } else {
                Mpol_Form_Factor(st, Pattern, kmag, a, S2, fr, fi, derivs ? &dg_re : nullptr, derivs ? &dg_im : nullptr);
                // A part of the form factor that is practically zero gets no slope, and the real
                // and imaginary parts are judged separately. The direction-dependent branch below
                // applies the same threshold.
                if (std::abs(fr) <= 1e-6f) dg_re.fill(0.0f);
                if (std::abs(fi) <= 1e-6f) dg_im.fill(0.0f);
            }
            g0 = cf(fr, fi);
            unit_m = true;
        } else if (n <= 0) {
            // Here the form factor enters per operator through m, so g0 is only a neutral
            // multiplier. If the type is not a multipole one, m stays 0 and so does the atom's
            // magnetic part.
            g0 = cf(1, 0);
        }
        // Psi gathers the nuclear sum over operators and Phi the magnetic one. They are kept apart
        // because b multiplies the first and g0 the second.
        cf Psi(0, 0), Phi(0, 0);
        std::array<cf, NAT_P> dPhi{};
        for (int k = 0; k < nsym; ++k) {
            core::Mat3<int> rot;
            // An operator code that cannot be turned into a matrix is skipped, and contributes to
            // neither sum.
            if (!strf_shared::rotation_of(ps.Operator_Code[static_cast<std::size_t>(k)], rot)) continue;
            const auto& tr = ps.Operator_Translation[static_cast<std::size_t>(k)];
            const std::array<float, 3> hr = strf_shared::row_times(h, rot);
            // Uses h.(R x + t) = (h R).x + h.t, in cycles. For h = (1,0,0), an operator -x + 1/2
            // and x = 0.1, hr is (-1,0,0) and frac is -0.1 + 0.5 = 0.4.
            const double frac = double(hr[0]) * x[0] + double(hr[1]) * x[1] + double(hr[2]) * x[2] +
                                double(h[0]) * tr[0] + double(h[1]) * tr[1] + double(h[2]) * tr[2];
            const double phi = 6.283185307179586 * strf_shared::reduced_cycles(frac);
            const std::array<float, 6> beta{x[12], x[13], x[14], x[15], x[16], x[17]};
            // The anisotropic factor takes the rotated indices hr, so it differs between images
            // and has to stay inside the loop, unlike the isotropic one in w.
            const float T = strf_shared::aniso_weight(beta, hr);
            // With an inversion centre the sine terms of paired atoms cancel, so only the cosine
            // is kept. The matching factor ICENT is not applied here but by the callers.
            const cf e(static_cast<float>(std::cos(phi)), ICENT == 1 ? static_cast<float>(std::sin(phi)) : 0.0f);
            // The nuclear sum is skipped when the amplitudes come from the file, because
            // Calc_Flipping_Ratio then replaces FN by the stored values. The spin density needs no
            // nuclear part.
            if (!spin && !(fd.Nuclear_Strf_From_File != 0)) {
                cf FO(1, 0);
                // A negative index also gives the nuclear term a form factor, taken at the rotated
                // indices. Other atoms keep FO = 1.
                if (n < 0) {
                    float fr = 1, fi = 0;
                    Object_Form_Factor(job, Pattern, Phase, n, a, S2, hr, fr, fi, nullptr, nullptr);
                    FO = cf(fr, fi);
                }
                Psi += FO * T * e;
            }
            cf m(unit_m ? 1.0f : 0.0f, 0.0f);
            if (n < 0 && multipole) {
                // Each image has its own orientation, so the direction, and with it the form
                // factor, must be recomputed for every operator.
                const std::array<float, 3> v = local_direction(job, Phase, at, rot, u);
                float fr = 0, fi = 0;
                Atom_Derivs dre{}, dim{};
                if (derivs && !spin) Orbital_Form_Factor(job, Pattern, a, S2, v, fr, fi, &dre, &dim);
                else Magnetic_Form_Factor(job, Pattern, a, S2, v, fr, fi);
                m = cf(fr, fi);
                if (derivs && !spin)
                    for (int c = 18; c < NAT_P; ++c) {
                        const float dr = std::abs(fr) > 1e-6f ? dre[static_cast<std::size_t>(c)] : 0.0f;
                        const float di = std::abs(fi) > 1e-6f ? dim[static_cast<std::size_t>(c)] : 0.0f;
                        dPhi[static_cast<std::size_t>(c)] += cf(dr, di) * T * e;
                    }
            }
            Phi += m * T * e;
        }
        // For MPOL atoms this holds the whole form factor, for the multipole types just the weight
        // w.
        const cf gj = g0 * w;
        out.FN += b * w * Psi;
        out.FM += gj * Phi;
        // Product rule on w * g0 * Phi. The first term serves MPOL atoms, whose dPhi is zero; the
        // second serves the multipole types, whose dg_re and dg_im are zero. An atom therefore
        // gets at most one of them.
        if (derivs)
            for (int c = 18; c < NAT_P; ++c)
                out.dFM[static_cast<std::size_t>(j)][static_cast<std::size_t>(c)] =
                    w * cf(dg_re[static_cast<std::size_t>(c)], dg_im[static_cast<std::size_t>(c)]) * Phi +
                    gj * dPhi[static_cast<std::size_t>(c)];
    }
    return out;
}

// Takes a 0-based slot and a 1-based pattern. The null result for an unallocated array or an
// out-of-range slot lets callers skip a store, or use a default, without testing the array
// themselves.
float* at_row(Engine_Array<float>& arr, std::int64_t slot, int Pattern) {
    if (!arr.allocated || slot < 0 || slot >= arr.extent[0] || Pattern > arr.columns()) return nullptr;
    return &Reflection_At(arr, static_cast<int>(slot), Pattern - 1);
}

// Extinction factors of the three channels and their derivatives.
struct Extinction {
    // The value 1 means no extinction, so a default-constructed object leaves the intensities
    // unchanged.
    float yp = 1, ym = 1, y0 = 1;
    // The first three hold slopes by the six extinction parameters. dYF holds pairs by AM and BM:
    // entries 0 and 1 for yp, 2 and 3 for ym, 4 and 5 for y0.
    std::array<float, 6> dYp{}, dYm{}, dY0{}, dYF{};
};

// Expects AM and BM already multiplied by the scale factor, since extinction depends on the true
// intensity. The caller combines the three factors according to the beam polarisation.
Extinction flipping_ratio_extinction(Engine_Job& job, const Flipping_Data& fd, int Pattern, int Reflection_Row,
                                     int Phase, const std::array<float, 3>& h, float S2, float AN, float BN, float AM,
                                     float BM) {
    Extinction e;
    const Engine_State& st = job.state;
    const auto& pp = st.r.phase_pattern[static_cast<std::size_t>(Pattern - 1)][static_cast<std::size_t>(Phase - 1)];
    // At h = 0 sin2t would be zero and the models would divide by it. The sum is rounded, so (0,
    // 0, 0.4) also counts as zero and returns unit factors with zero slopes.
    if (std::lround(std::abs(h[0]) + std::abs(h[1]) + std::abs(h[2])) == 0 || std::abs(pp.Intensity_Data_Kind) > 1)
        return e;
    const float lam = fd.Wavelength;
    const float s2l = S2 * lam * lam;
    // s2l is the squared sine of the Bragg angle, so this is 2 sin cos. For S2 = 0.25 and a
    // wavelength of 1, s2l = 0.25 and sin2t = 2 * sqrt(0.1875) = 0.866, the sine of 60 degrees.
    const float sin2t = 2.0f * std::sqrt(s2l * (1.0f - s2l));
    float* g = at_row(job.arrays.GAM, Reflection_Row - 1, Pattern);
    const float q2 = g ? *g : 0.0f;
    const float N2 = AN * AN + BN * BN, M2 = AM * AM + BM * BM, X = AN * AM + BN * BM;
    // Squared amplitudes of the plus, minus and mixed channels. With AN = 3, AM = 1, BN = BM = 0
    // and q2 = 1 they are 9 + 7 = 16, 9 - 5 = 4 and 0, that is (3+1)^2, (3-1)^2 and no mixing.
    const float F2[3] = {N2 + q2 * (M2 + 2 * X), N2 + q2 * (M2 - 2 * X), q2 * (1 - q2) * M2};
    // Slopes of the three F2 by AM, and in the next array by BM. N2 is constant here because the
    // nuclear amplitudes are not refined through this path.
    const float dFA[3] = {2 * q2 * (AM + AN), 2 * q2 * (AM - AN), 2 * q2 * (1 - q2) * AM};
    const float dFB[3] = {2 * q2 * (BM + BN), 2 * q2 * (BM - BN), 2 * q2 * (1 - q2) * BM};
    const int model = st.r.profile[static_cast<std::size_t>(Phase - 1)].Ext_Model;
    const Phase_Params_Block* pb = &st.r.phase_params[static_cast<std::size_t>(Pattern - 1)].get();
    std::array<float, 6> ext{};
    std::array<int, 6> num{};
    if (pb)
        for (int i = 0; i < 6; ++i) {
            // The six extinction parameters occupy slots 12 to 17 of the phase's block, directly
            // after the sixth scale factor in slot 11.
            ext[static_cast<std::size_t>(i)] = pb->Par_Value[static_cast<std::size_t>(Phase - 1)][static_cast<std::size_t>(12 + i)];
            num[static_cast<std::size_t>(i)] = pb->Par_Number[static_cast<std::size_t>(Phase - 1)][static_cast<std::size_t>(12 + i)];
        }
    float y[3] = {1, 1, 1};
    std::array<float, 6>* dY[3] = {&e.dYp, &e.dYm, &e.dY0};
    const float lam3 = lam * lam * lam;
    for (int c = 0; c < 3; ++c) {
        if (model == 1) {
            // Model 1 uses one parameter: y = 1/sqrt(1 + xx). With xx = 3, y is 0.5, and the slope
            // by the parameter is -0.5 * (xx / ext[0]) * 0.125.
            const float xx = ext[0] * 0.001f * lam3 * F2[c] / sin2t;
            y[c] = 1.0f / std::sqrt(1.0f + xx);
            (*dY[c])[0] = -0.5f * (0.001f * lam3 * F2[c] / sin2t) * y[c] * y[c] * y[c];
            // For a vanishing intensity the dependence of y on the amplitudes is dropped, and dYF
            // keeps its zeros.
            if (std::abs(F2[c]) > 0.001f) {
                const float dy = -0.5f * ext[0] * 0.001f * lam3 / sin2t * y[c] * y[c] * y[c];
                e.dYF[static_cast<std::size_t>(2 * c)] = dy * dFA[c];
                e.dYF[static_cast<std::size_t>(2 * c + 1)] = dy * dFB[c];
            }
        } else if (model == 2 || model == 3) {
            const float* refs = job.arrays.REFS.allocated ? &REFS_at(job.arrays.REFS, Reflection_Row - 1, 0, Pattern - 1) : nullptr;
            const std::array<float, 4> C{refs ? refs[0] : 0.0f, lam / sin2t,
                                         refs ? REFS_at(job.arrays.REFS, Reflection_Row - 1, 1, Pattern - 1) : 0.0f,
                                         refs ? REFS_at(job.arrays.REFS, Reflection_Row - 1, 2, Pattern - 1) : 0.0f};
            // The two slopes are requested only if at least one of the two parameters is refined;
            // otherwise the zeros in da and db are stored.
            const bool want = num[0] != 0 || num[1] != 0;
            float da = 0, db = 0;
            y[c] = Becker_Coppens_Extinction(F2[c], C, ext[0], ext[1], model == 2 ? 1 : 2, want ? &da : nullptr,
                                             want ? &db : nullptr);
            (*dY[c])[0] = da;
            (*dY[c])[1] = db;
        } else if (model == 4) {
            // Model 4 replaces the single parameter by a quadratic form in the indices, ordered
            // hh, kk, ll, hk, hl, kl. For (1,0,2) m is {1,0,4,0,2,0}, so Qa = ext[0] + 4 ext[2] +
            // 2 ext[4].
            const float hh = h[0], kk = h[1], ll = h[2];
            const float m[6] = {hh * hh, kk * kk, ll * ll, hh * kk, hh * ll, kk * ll};
            float Qa = 0;
            for (int i = 0; i < 6; ++i) Qa += ext[static_cast<std::size_t>(i)] * m[i];
            const float s2t = std::sin(2.0f * std::asin(lam * std::sqrt(S2)));
            const float k0 = 0.001f * lam3 / (4.0f * S2 * s2t);
            y[c] = 1.0f / std::sqrt(1.0f + Qa * F2[c] * k0);
            // Qa is linear in each parameter, so the slopes differ only by the factor m[i]; a term
            // whose index product is zero gets none.
            for (int i = 0; i < 6; ++i) (*dY[c])[static_cast<std::size_t>(i)] = -0.5f * y[c] * y[c] * y[c] * F2[c] * k0 * m[i];
            if (F2[c] >= 1e-5f) {
                const float dy = -0.5f * Qa * k0 * y[c] * y[c] * y[c];
                e.dYF[static_cast<std::size_t>(2 * c)] = dy * dFA[c];
                e.dYF[static_cast<std::size_t>(2 * c + 1)] = dy * dFB[c];
            }
        }
    }
    e.yp = y[0];
    e.ym = y[1];
    e.y0 = y[2];
    return e;
}

}  // namespace

// Mosaic chooses how eta reduces x: 1 takes the square-root form, 2 the form 1/(1 + f/g). Either
// slope pointer may be null, and a slope is written only where its pointer is given.
float Becker_Coppens_Extinction(float F2, const std::array<float, 4>& C, float Pa, float Pb, int Mosaic,
                                float* dy_dPa, float* dy_dPb) {
    // Cleared before any early return, so a caller never reads an unset slope.
    if (dy_dPa) *dy_dPa = 0.0f;
    if (dy_dPb) *dy_dPb = 0.0f;
    if (Mosaic != 1 && Mosaic != 2) return 1.0f;
    // Without extinction parameters x = 0 and y = 1: at Pa = 0 the slope by
    // Pa is its limit -c0 F2 / c1 (eta -> 1 while Pb is not 0, and 0 when Pb
    // is: eta = 0 for every Pa); at Pb = 0 eta = 0 and both slopes are 0.
    if (Pa == 0.0f || Pb == 0.0f) {
        if (Pa == 0.0f && Pb != 0.0f && dy_dPa && C[1] != 0.0f) *dy_dPa = -C[0] * F2 / C[1];
        return 1.0f;
    }
    const float f = 1.5f * Pa / C[1], g = 1.5f * Pb;
    // Trace for Mosaic 2 with C = {1, 1, 2, 1}, F2 = 1 and Pa = Pb = 2: f = g = 3, eta = 0.5, x =
    // 1, t = 2, and y = 1/sqrt(1 + 2 + 1) = 0.5.
    const float eta = Mosaic == 1 ? 1.0f / std::sqrt(1.0f + f * f / (2.0f * Pb * Pb)) : 1.0f / (1.0f + f / g);
    const float x = (C[0] * F2 / 1.5f) * f * eta;
    const float t = 1.0f + C[3] * x;
    const float y = 1.0f / std::sqrt(1.0f + 2.0f * x + C[2] * x * x / t);
    if (dy_dPa || dy_dPb) {
        // This is dy/dx, with t differentiated as well. In the trace above it is -0.125 * (1 +
        // 0.75) = -0.219.
        const float u = -y * y * y * (1.0f + C[2] * x * (1.0f - 0.5f * C[3] * x / t) / t);
        // f * eta * w is the relative loss of eta per relative gain in f, whichever form is used.
        // This lets the two slope formulas below serve both; in the trace it is 0.5.
        const float w = Mosaic == 1 ? f * eta / (2.0f * Pb * Pb) : 1.0f / g;
        if (dy_dPa) *dy_dPa = u * x * (1.0f - f * eta * w) / Pa;
        if (dy_dPb) *dy_dPb = u * 1.5f * w * x * eta * f / g;
    }
    return y;
}

// Besides returning R = I+/I-, it stores the reflection's amplitudes in the job arrays and adds to
// deriv. The order matters: sums, scale, extinction, then the chain rule back to the parameters.
float Calc_Flipping_Ratio(Engine_Job& job, const Flipping_Data& fd, int Pattern, int Reflection_Row, int Phase,
                          int NSYM, int Nat, int Atom_Offset, int ICENT, const std::array<float, 3>& Hvec, float S2,
                          std::span<float> deriv) {
    // A rejected call gives the neutral ratio 1 and leaves deriv and the stored amplitudes
    // untouched.
    if (!strf_shared::valid_call(job, Pattern, Phase, Nat, Atom_Offset)) return 1.0f;
    Engine_State& st = job.state;
    const bool derivs = st.r.run.Refined_Parameter_Count != 0 && std::abs(st.r.run.Cry) < 2 && !deriv.empty();
    const Magnetic_Sum ms = phase_sums(job, fd, Pattern, Phase, NSYM, Nat, Atom_Offset, ICENT, Hvec, S2, derivs, false);
    float AN = ms.FN.real(), BN = ms.FN.imag();
    if (fd.Nuclear_Strf_From_File != 0 && job.arrays.REFS.allocated) {
        // Slots 4 and 5 of the reflection's record hold the real and imaginary nuclear parts,
        // which replace the zero sum left by phase_sums.
        AN = REFS_at(job.arrays.REFS, Reflection_Row - 1, 4, Pattern - 1);
        BN = REFS_at(job.arrays.REFS, Reflection_Row - 1, 5, Pattern - 1);
    }
    // The scale factor of the reflection's code: Sc1..Sc5 in slots 1..5, Sc6 in 12.
    int code = 0;
    if (job.arrays.ICOD.allocated && Reflection_Row >= 1 && Reflection_Row <= job.arrays.ICOD.extent[0] &&
        Pattern <= job.arrays.ICOD.columns())
        code = std::abs(Reflection_At(job.arrays.ICOD, Reflection_Row - 1, Pattern - 1));
    const Phase_Params_Block* pb = &st.r.phase_params[static_cast<std::size_t>(Pattern - 1)].get();
    float S = 0.0f, S_code = 0.0f;
    int S_num = 0;
    if (code >= 1 && code <= 6) {
        // Codes 1 to 5 map to slots 0 to 4 and code 6 to slot 11, so code 3 reads slot 2. The sign
        // of the stored code has already been dropped.
        const int slot = code <= 5 ? code - 1 : 11;
        if (pb) {
            S = pb->Par_Value[static_cast<std::size_t>(Phase - 1)][static_cast<std::size_t>(slot)];
            S_num = pb->Par_Number[static_cast<std::size_t>(Phase - 1)][static_cast<std::size_t>(slot)];
            S_code = pb->Par_Code[static_cast<std::size_t>(Phase - 1)][static_cast<std::size_t>(slot)];
        }
    } else {
        // Met at every reflection of the phase: reported once in the run.
        bool& shown = job.form_reports.Bad_Scale_Shown[static_cast<std::size_t>(Phase - 1)];
        // S stays 0 on this path, so the magnetic part vanishes and the calculation goes on. The
        // flag is kept per phase.
        if (!shown) {
            shown = true;
            Error_Message_Box("  Warning!!, Integer identifying scale factor larger than 6. A zero is assumed.", "Error Message");
        }
    }
    const float AM = S * ms.FM.real(), BM = S * ms.FM.imag();
    const float M2 = AM * AM + BM * BM;
    const float ic = static_cast<float>(ICENT);
    // The stored amplitudes carry ICENT, which restores the images left out of a centrosymmetric
    // sum. The local AN, BN, AM and BM used for the ratio do not.
    if (float* p = at_row(job.arrays.GGI, Reflection_Row - 1, Pattern)) *p = ic * AN;
    if (float* p = at_row(job.arrays.CCI, Reflection_Row - 1, Pattern)) *p = ic * BN;
    if (float* p = at_row(job.arrays.ASFA, Reflection_Row - 1, Pattern)) *p = ic * AM;
    if (float* p = at_row(job.arrays.BSFA, Reflection_Row - 1, Pattern)) *p = ic * BM;
    // Reflections use the last MaxREFLX rows of BK. With MaxPOINT = 1000 and MaxREFLX = 200, row 1
    // goes to slot 800 and row 200 to slot 999.
    if (float* p = at_row(job.arrays.BK, job.dims.MaxPOINT - job.dims.MaxREFLX + Reflection_Row - 1, Pattern)) *p = M2;
    if (st.r.pattern[static_cast<std::size_t>(Pattern - 1)].Fou != 0)
        if (float* p = at_row(job.arrays.FHASEN, Reflection_Row - 1, Pattern)) {
            float ph = 0.0f;
            if (ICENT != 1) {
                // In the centrosymmetric case the amplitude is real, so its sign alone fixes the
                // phase at 0 or pi.
                ph = AM < 0.0f ? 3.1415927f : 0.0f;
            } else {
                // The arcsine covers half a turn and the sign of AM picks the other half. For AM =
                // BM = -1 it gives -0.785, then 3.927, which is 225 degrees. The clamp keeps
                // rounding from pushing the argument beyond 1.
                float s = M2 < 1e-5f ? 0.0f : BM / std::sqrt(M2);
                s = std::clamp(s, -1.0f, 1.0f);
                ph = std::asin(s);
                if (AM < 0.0f) ph = 3.1415927f - ph;
                if (ph < 0.0f) ph += 6.2831855f;
            }
            *p = ph;
        }
    float* gp = at_row(job.arrays.GAM, Reflection_Row - 1, Pattern);
    const float q2 = gp ? *gp : 0.0f;
    const float Pp = fd.Polarisation_Plus, Pm = fd.Polarisation_Minus;
    const float N2 = AN * AN + BN * BN, X = AN * AM + BN * BM;
    const int model = st.r.profile[static_cast<std::size_t>(Phase - 1)].Ext_Model;
    float Ip, Im;
    float dIpA, dIpB, dImA, dImB;
    Extinction ex;
    float dIp_y[3] = {0, 0, 0}, dIm_y[3] = {0, 0, 0};
    if (model == 0) {
        // With both polarisations and q2 equal to 1, AN = 3 and AM = 1, Ip is 9 + 1 + 6 = 16 and
        // Im is 9 + 1 - 6 = 4, so R = 4.
        Ip = N2 + q2 * M2 + 2 * Pp * q2 * X;
        Im = N2 + q2 * M2 - 2 * Pm * q2 * X;
        dIpA = 2 * q2 * (AM + Pp * AN);
        dIpB = 2 * q2 * (BM + Pp * BN);
        dImA = 2 * q2 * (AM - Pm * AN);
        dImB = 2 * q2 * (BM - Pm * BN);
    } else {
        ex = flipping_ratio_extinction(job, fd, Pattern, Reflection_Row, Phase, Hvec, S2, AN, BN, AM, BM);
        // With all y equal to 1 the coefficients become c1 = c3 = 1, c2 = Pp and c4 = -Pm. Then
        // base + o = N2 + q2 * M2, and both intensities reduce to those of the branch without
        // extinction.
        const float c1 = 0.5f * (ex.yp * (1 + Pp) + ex.ym * (1 - Pp)), c2 = 0.5f * (ex.yp * (1 + Pp) - ex.ym * (1 - Pp));
        const float c3 = 0.5f * (ex.yp * (1 - Pm) + ex.ym * (1 + Pm)), c4 = 0.5f * (ex.yp * (1 - Pm) - ex.ym * (1 + Pm));
        const float base = N2 + q2 * q2 * M2, mix = 2 * q2 * X, o = q2 * (1 - q2) * M2;
        Ip = base * c1 + mix * c2 + ex.y0 * o;
        Im = base * c3 + mix * c4 + ex.y0 * o;
        // These four slopes hold the y factors fixed. The change of y with AM and BM is added
        // later through dYF.
        dIpA = 2 * q2 * q2 * AM * c1 + 2 * q2 * AN * c2 + 2 * ex.y0 * q2 * (1 - q2) * AM;
        dIpB = 2 * q2 * q2 * BM * c1 + 2 * q2 * BN * c2 + 2 * ex.y0 * q2 * (1 - q2) * BM;
        dImA = 2 * q2 * q2 * AM * c3 + 2 * q2 * AN * c4 + 2 * ex.y0 * q2 * (1 - q2) * AM;
        dImB = 2 * q2 * q2 * BM * c3 + 2 * q2 * BN * c4 + 2 * ex.y0 * q2 * (1 - q2) * BM;
        // Ip and Im are linear in yp, ym and y0, so these are simply the coefficients of each
        // factor.
        dIp_y[0] = 0.5f * (1 + Pp) * (base + mix);
        dIp_y[1] = 0.5f * (1 - Pp) * (base - mix);
        dIp_y[2] = o;
        dIm_y[0] = 0.5f * (1 - Pm) * (base + mix);
        dIm_y[1] = 0.5f * (1 + Pm) * (base - mix);
        dIm_y[2] = o;
    }
    const float R = Ip / Im;
    if (!derivs) return R;
    // Quotient rule for Ip / Im, written with R so that Ip is not needed again.
    auto dR = [&](float dp, float dm) { return (dp - R * dm) / Im; };
    const float dRy[3] = {dR(dIp_y[0], dIm_y[0]), dR(dIp_y[1], dIm_y[1]), dR(dIp_y[2], dIm_y[2])};
    float dRA = dR(dIpA, dImA), dRB = dR(dIpB, dImB);
    if (model != 0) {
        dRA += dRy[0] * ex.dYF[0] + dRy[1] * ex.dYF[2] + dRy[2] * ex.dYF[4];
        dRB += dRy[0] * ex.dYF[1] + dRy[1] * ex.dYF[3] + dRy[2] * ex.dYF[5];
    }
    // AM and BM are proportional to S, so their slopes by S are AM / S and BM / S. The lower bound
    // on S keeps that division away from zero.
    if (S_num != 0 && S > 1e-4f) strf_shared::add_numbered(deriv, S_num, S_code, (AM * dRA + BM * dRB) / S);
    if (model != 0 && pb)
        for (int i = 0; i < 6; ++i) {
            const int num = pb->Par_Number[static_cast<std::size_t>(Phase - 1)][static_cast<std::size_t>(12 + i)];
            const float code_i = pb->Par_Code[static_cast<std::size_t>(Phase - 1)][static_cast<std::size_t>(12 + i)];
            if (num != 0)
                strf_shared::add_numbered(deriv, num, code_i,
                                          dRy[0] * ex.dYp[static_cast<std::size_t>(i)] +
                                              dRy[1] * ex.dYm[static_cast<std::size_t>(i)] +
                                              dRy[2] * ex.dY0[static_cast<std::size_t>(i)]);
        }
    for (int j = 0; j < Nat; ++j) {
        const Atom_Entry& at = st.r.atoms[static_cast<std::size_t>(Atom_Offset + j)];
        // Atoms with N_t below 4 have no form-factor parameters to refine here and are passed
        // over; j still matches their entry in dFM.
        if (at.N_t < 4) continue;
        for (int c = 18; c < NAT_P; ++c) {
            const cf d = ms.dFM[static_cast<std::size_t>(j)][static_cast<std::size_t>(c)];
            // dFM was formed without the scale factor, so S is applied here, and the real and
            // imaginary changes are chained through dRA and dRB.
            strf_shared::add_deriv<float>(deriv, at, c, S * (dRA * d.real() + dRB * d.imag()));
        }
    }
    return R;
}

std::array<float, 2> Spin_Density_Strf(Engine_Job& job, int Pattern, int Phase, int NSYM, int Nat, int Atom_Offset,
                                       int ICENT, const std::array<float, 3>& Hvec, float S2) {
    if (!strf_shared::valid_call(job, Pattern, Phase, Nat, Atom_Offset)) return {0.0f, 0.0f};
    const Magnetic_Sum ms =
        phase_sums(job, Flipping_Data{}, Pattern, Phase, NSYM, Nat, Atom_Offset, ICENT, Hvec, S2, false, true);
    const auto& g = job.state.kept.structure[static_cast<std::size_t>(Phase - 1)].Group;
    // The sum ran over the listed operators only, so lattice centring and the inversion are
    // multiplied in here. Two centring points and ICENT = 2 give 4; a centring count of 0 is taken
    // as 1.
    const float f = static_cast<float>(std::max(1, g.Centring_Count) * ICENT);
    return {f * ms.FM.real(), f * ms.FM.imag()};
}

}  // namespace kestrel::engine
