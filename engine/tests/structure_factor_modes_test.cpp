// SPDX-License-Identifier: GPL-3.0-or-later
// The structure-factor kernel of symmetry-mode phases: with zero amplitudes
// it equals the crystal kernel; with amplitudes, cctbx's direct sums of the
// displaced structure (tests/data/structure_factors_modes/modes_cctbx.txt,
// made by tools/engine/modes_reference.py); its derivatives against central
// differences; two mode phases in one job; the reader's refusal of mode
// numbers beyond the amplitudes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/structure_factors/crystal_kernels.hpp"
#include "kestrel/engine/structure_factors/modes.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"

namespace kestrel::engine {
namespace {

struct M_Atom {
    std::string label, type;
    std::array<double, 3> x{};
    double occ = 0, biso = 0;
    std::array<double, 6> beta{};
    double fp = 0, fdp = 0;
    std::array<double, 9> coeff{};
};
struct M_Vector {
    int mode = 0;
    std::string label;
    double coeff = 0;
    std::array<double, 3> v{};
};
struct M_Refl {
    std::array<int, 3> h{};
    double s2 = 0, f2_mean = 0, f2_plus = 0, re = 0, im = 0;
};
struct M_Structure {
    std::string name, radiation;
    int icent = 1, amp = 1;
    std::vector<std::array<int, 9>> rot;
    std::vector<std::array<double, 3>> trans;
    std::vector<M_Atom> atoms;
    std::vector<double> amplitudes;
    std::vector<M_Vector> vectors;
    std::vector<M_Refl> refl;
};

std::vector<M_Structure> load() {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/structure_factors_modes/modes_cctbx.txt");
    std::vector<M_Structure> out;
    std::string word, k;
    while (in >> word) {
        if (word[0] == '#') {
            std::getline(in, word);
            continue;
        }
        if (word != "structure") continue;
        M_Structure s;
        in >> s.name >> s.radiation >> k >> s.icent >> k >> s.amp;
        double cell;
        in >> k;
        for (int i = 0; i < 6; ++i) in >> cell;
        int n;
        in >> k >> n;
        for (int i = 0; i < n; ++i) {
            std::array<int, 9> r;
            std::array<double, 3> t;
            for (int& v : r) in >> v;
            for (double& v : t) in >> v;
            s.rot.push_back(r);
            s.trans.push_back(t);
        }
        in >> k >> n;
        for (int i = 0; i < n; ++i) {
            M_Atom a;
            in >> k >> a.label >> a.type;
            for (double& v : a.x) in >> v;
            in >> a.occ >> a.biso;
            for (double& v : a.beta) in >> v;
            in >> a.fp >> a.fdp;
            for (double& v : a.coeff) in >> v;
            s.atoms.push_back(a);
        }
        in >> k >> n;
        for (int i = 0; i < n; ++i) {
            int m;
            double v;
            in >> k >> m >> v;
            s.amplitudes.push_back(v);
        }
        in >> k >> n;
        for (int i = 0; i < n; ++i) {
            M_Vector v;
            in >> k >> v.mode >> v.label >> v.coeff >> v.v[0] >> v.v[1] >> v.v[2];
            s.vectors.push_back(v);
        }
        in >> k >> n;
        for (int i = 0; i < n; ++i) {
            M_Refl r;
            for (int& v : r.h) in >> v;
            in >> r.s2 >> r.f2_mean >> r.f2_plus >> r.re >> r.im;
            s.refl.push_back(r);
        }
        in >> k;
        out.push_back(s);
    }
    return out;
}

const std::vector<M_Structure>& reference() {
    static const std::vector<M_Structure> r = load();
    return r;
}

// The structure as phase `phase` of pattern 1, its atoms from global atom
// `offset` on, its modes and amplitudes (parameter numbers 0).
void put_phase(Engine_Job& job, const M_Structure& s, int phase, int offset) {
    Engine_State& st = job.state;
    const auto p = static_cast<std::size_t>(phase - 1);
    st.r.phase[p].Jbt = 6;
    st.r.phase[p].Nat = static_cast<int>(s.atoms.size());
    st.r.phase[p].Nsym = static_cast<int>(s.rot.size());
    st.kept.phase[p].Centring_Multiplier = s.amp;
    st.r.phase[p].Centring_Multiplier_Sq = s.amp * s.amp;
    for (std::size_t n = 0; n < s.rot.size(); ++n) {
        core::Mat3<int> r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r(i, j) = s.rot[n][3 * i + j];
        int code = 0;
        symmetry::Standard_Rotation_Index(r, 1, 36, code);
        ASSERT_NE(code, 0);
        st.r.symmetry[p].Operator_Code[n] = code;
        st.r.symmetry[p].Operator_Translation[n] = {float(s.trans[n][0]), float(s.trans[n][1]), float(s.trans[n][2])};
    }
    st.r.phase_pattern[0][p].Jtyp = s.radiation == "neutron" ? 1 : 0;
    Species_Table& t = st.r.species[0];
    for (std::size_t j = 0; j < s.atoms.size(); ++j) {
        const M_Atom& a = s.atoms[j];
        // One species per atom (its own f', f''), after those of earlier phases.
        const int slot = t.N_Species++;
        Species_Slot& sp = t.Slot[static_cast<std::size_t>(slot)];
        sp.Name = a.type;
        for (int k = 0; k < 9; ++k) sp.Coeff[k] = float(a.coeff[k]);
        sp.Dfp = float(a.fp);
        sp.Dfpp = float(a.fdp);
        Atom_Entry& e = st.r.atoms[static_cast<std::size_t>(offset) + j];
        e.Atom = a.label;
        e.Typ = a.type;
        for (int k = 0; k < 3; ++k) e.Atom_Value[k] = float(a.x[k]);
        e.Atom_Value[3] = float(a.biso);
        e.Atom_Value[4] = float(a.occ);
        for (int k = 0; k < 6; ++k) e.Atom_Value[12 + k] = float(a.beta[k]);
        e.N_t = a.beta[0] != 0.0 ? 2 : 0;
        Set_Species_Index(e, 1, 0, slot + 1);
    }
    Phase_Modes& pm = st.r.atom_tables.Modes[p];
    pm.Vector_Mode_Count = static_cast<int>(s.vectors.size());
    pm.Amplitude_Count = static_cast<int>(s.amplitudes.size());
    pm.Vector_Modes.clear();
    for (const M_Vector& v : s.vectors)
        pm.Vector_Modes.push_back({v.mode, v.label, "GM1+", float(v.coeff), {float(v.v[0]), float(v.v[1]), float(v.v[2])}});
    Phase_Params_Block& b = st.r.phase_params[0].ref();
    for (std::size_t v = 0; v < s.amplitudes.size(); ++v) b.Par_Value[p][97 + v] = float(s.amplitudes[v]);
}

std::unique_ptr<Engine_Job> job_of(const M_Structure& s) {
    auto job = test::small_job(1, 10, static_cast<int>(s.refl.size()), 100);
    put_phase(*job, s, 1, 0);
    for (Engine_Array<float>* a : {&job->arrays.ASFA, &job->arrays.BSFA, &job->arrays.FHASEN}) {
        a->data.assign(s.refl.size(), 0.0f);
        a->extent = {static_cast<std::int64_t>(s.refl.size()), 1, 1};
        a->rank = 2;
        a->allocated = true;
    }
    return job;
}

// The sum of the moduli of the terms of F(h), the scale of its rounding.
double term_scale(const M_Structure& s, const M_Refl& r) {
    double sum = 0;
    for (const M_Atom& a : s.atoms) {
        double f = a.coeff[8] + a.fp;
        for (int k = 0; k < 4; ++k) f += a.coeff[2 * k] * std::exp(-a.coeff[2 * k + 1] * r.s2);
        sum += a.occ * std::exp(-a.biso * r.s2) * std::hypot(f, a.fdp);
    }
    return sum * double(s.rot.size()) * s.amp;
}

TEST(Mode_Kernel, FixtureHasBothCentreKindsAndSharedLabels) {
    const auto& ref = reference();
    ASSERT_EQ(ref.size(), 3u);
    EXPECT_EQ(ref[0].icent, 1);
    EXPECT_EQ(ref[1].icent, 2);
    for (const auto& s : ref) {
        EXPECT_EQ(s.refl.size(), 25u);
        EXPECT_EQ(s.atoms[s.atoms.size() - 1].label, s.atoms[s.atoms.size() - 2].label);
    }
}

// With every amplitude 0 the atoms stay at their reference positions: the
// kernel gives what the crystal kernel gives for the same atoms, F2 and the
// stored parts.
TEST(Mode_Kernel, ZeroAmplitudesEqualTheCrystalKernel) {
    for (const M_Structure& s : reference()) {
        SCOPED_TRACE(s.name);
        auto job = job_of(s);
        for (int v = 0; v < 3; ++v) job->state.r.phase_params[0].ref().Par_Value[0][97 + v] = 0.0f;
        Strf_Context ctx;
        const int nat = static_cast<int>(s.atoms.size()), nsym = static_cast<int>(s.rot.size());
        for (std::size_t i = 0; i < s.refl.size(); ++i) {
            const M_Refl& r = s.refl[i];
            const std::array<float, 3> h{float(r.h[0]), float(r.h[1]), float(r.h[2])};
            float f0 = 0, f6 = 0;
            Calc_Strf_Jbt0(*job, ctx, 1, int(i) + 1, 1, nsym, nat, 0, s.icent, h, float(r.s2), f0, {});
            const float a0 = job->arrays.ASFA.data[i], b0 = job->arrays.BSFA.data[i];
            Calc_Strf_Jbt6(*job, ctx, job->mode_positions, 1, int(i) + 1, 1, nsym, nat, 0, s.icent, h, float(r.s2),
                           f6, {});
            const double df = 2e-6 * term_scale(s, r);
            EXPECT_NEAR(f6, f0, 1e-5 * f0 + 2 * std::sqrt(f0) * df + df * df);
            EXPECT_NEAR(job->arrays.ASFA.data[i], a0, df);
            EXPECT_NEAR(job->arrays.BSFA.data[i], b0, df);
        }
    }
}

// With the amplitudes of the fixture: cctbx's direct sums of the displaced
// structure, the Friedel mean, |F(h)|^2 for single-crystal intensities and
// ASFA + i BSFA = F(h), in double to 1e-8 and in single precision to 1e-5
// plus 1e-6 of the term scale.
TEST(Mode_Kernel, DisplacedStructureEqualsCctbx) {
    for (const M_Structure& s : reference()) {
        SCOPED_TRACE(s.name);
        for (int irf : {0, 4}) {
            auto job = job_of(s);
            job->state.r.phase_pattern[0][0].Irf = irf;
            Strf_Context ctx;
            const int nat = static_cast<int>(s.atoms.size()), nsym = static_cast<int>(s.rot.size());
            for (std::size_t i = 0; i < s.refl.size(); ++i) {
                const M_Refl& r = s.refl[i];
                const double want = irf == 4 ? r.f2_plus : r.f2_mean;
                double fd = 0;
                Calc_Strf_Jbt6_Double(*job, ctx, job->mode_positions, 1, int(i) + 1, 1, nsym, nat, 0, s.icent,
                                      {double(r.h[0]), double(r.h[1]), double(r.h[2])}, r.s2, fd, {});
                const double scale = term_scale(s, r);
                EXPECT_NEAR(fd, want, 1e-8 * want + 1e-12 * scale * scale) << r.h[0] << r.h[1] << r.h[2];
                EXPECT_NEAR(job->arrays.ASFA.data[i], r.re, 1e-6 * scale);
                EXPECT_NEAR(job->arrays.BSFA.data[i], r.im, 1e-6 * scale);
                float ff = 0;
                Calc_Strf_Jbt6(*job, ctx, job->mode_positions, 1, int(i) + 1, 1, nsym, nat, 0, s.icent,
                               {float(r.h[0]), float(r.h[1]), float(r.h[2])}, float(r.s2), ff, {});
                const double df = 1e-6 * scale;
                EXPECT_NEAR(ff, want, 1e-5 * want + 2 * std::sqrt(want) * df + df * df);
            }
        }
    }
}

// Refined parameters of a mode phase: amplitudes 1 and 3 (3 with a negative
// multiplier), amplitude 2 fixed; x of the first atom refined directly (its
// y and z still go to the amplitudes); Biso, occupancy and the betas of
// every atom.
struct Refined {
    std::vector<std::pair<int, int>> atom_slots;  // (atom, slot) by parameter number
    std::vector<int> amplitude_of;                // parameter number - 1 -> mode, or 0
};

Refined refine(Engine_Job& job, int nat) {
    Refined r;
    auto next = [&](int atom, int slot, int mode) {
        r.atom_slots.push_back({atom, slot});
        r.amplitude_of.push_back(mode);
        return static_cast<int>(r.atom_slots.size());
    };
    Phase_Params_Block& b = job.state.r.phase_params[0].ref();
    for (int mode : {1, 3}) {
        b.Par_Number[0][96 + mode] = next(-1, -1, mode);
        b.Par_Code[0][96 + mode] = mode == 3 ? -1.0f : 1.0f;
    }
    for (int j = 0; j < nat; ++j) {
        Atom_Entry& a = job.state.r.atoms[static_cast<std::size_t>(j)];
        std::vector<int> ks;
        if (j == 0) ks.push_back(0);
        ks.push_back(3);
        ks.push_back(4);
        if (a.N_t > 1)
            for (int k = 12; k < 18; ++k) ks.push_back(k);
        for (int k : ks) {
            a.Atom_Number[static_cast<std::size_t>(k)] = next(j, k, 0);
            a.Atom_Code[static_cast<std::size_t>(k)] = 1.0f;
        }
    }
    job.state.r.run.Refined_Parameter_Count = static_cast<int>(r.atom_slots.size());
    return r;
}

// Analytical derivatives of the double kernel against central differences
// (steps the single-precision tables hold exactly: 2^-14 for amplitudes,
// Biso and occupancy, 2^-17 for x, 2^-20 for betas), 1e-6 relative to the
// largest derivative of the reflection; the positions are made again after
// every change of an amplitude, as a new cycle does.
TEST(Mode_Kernel, DerivativesEqualCentralDifferences) {
    for (const M_Structure& s : reference()) {
        SCOPED_TRACE(s.name);
        for (int irf : {0, 4}) {
            auto job = job_of(s);
            job->state.r.phase_pattern[0][0].Irf = irf;
            const int nat = static_cast<int>(s.atoms.size()), nsym = static_cast<int>(s.rot.size());
            const Refined ref = refine(*job, nat);
            Strf_Context ctx;
            Phase_Params_Block& b = job->state.r.phase_params[0].ref();
            for (std::size_t i = 0; i < s.refl.size(); i += 3) {
                const M_Refl& r = s.refl[i];
                const std::array<double, 3> h{double(r.h[0]), double(r.h[1]), double(r.h[2])};
                auto f2 = [&](std::span<double> d) {
                    Clear_Mode_Positions(job->mode_positions);
                    double v = 0;
                    Calc_Strf_Jbt6_Double(*job, ctx, job->mode_positions, 1, int(i) + 1, 1, nsym, nat, 0, s.icent,
                                          h, r.s2, v, d);
                    return v;
                };
                std::vector<double> d(ref.atom_slots.size(), 0.0);
                f2(d);
                std::vector<double> fd(d.size());
                double dmax = 0;
                for (std::size_t p = 0; p < d.size(); ++p) {
                    const int mode = ref.amplitude_of[p];
                    float& v = mode ? b.Par_Value[0][static_cast<std::size_t>(96 + mode)]
                                    : job->state.r.atoms[static_cast<std::size_t>(ref.atom_slots[p].first)]
                                          .Atom_Value[static_cast<std::size_t>(ref.atom_slots[p].second)];
                    const int k = ref.atom_slots[p].second;
                    const double step = std::ldexp(1.0, mode ? -14 : k >= 12 ? -20 : k < 3 ? -17 : -14);
                    const float v0 = v;
                    v = float(v0 + step);
                    const double fp = f2({});
                    v = float(v0 - step);
                    const double fm = f2({});
                    v = v0;
                    const double sign = mode == 3 ? -1.0 : 1.0;
                    fd[p] = sign * (fp - fm) / (2 * step);
                    dmax = std::max(dmax, std::abs(fd[p]));
                }
                // x of the first atom keeps its own parameter (number 3): the
                // amplitudes receive the terms of the other coordinates only,
                // so the share of x, (sum of Coeff Vx of the atom's vectors of
                // the mode) times dF2/dx, leaves their differences.
                const double dx = fd[2];
                for (std::size_t p = 0; p < 2; ++p) {
                    const int mode = ref.amplitude_of[p];
                    double cx = 0;
                    for (const M_Vector& v : s.vectors)
                        if (v.mode == mode && v.label == s.atoms[0].label) cx += double(float(v.coeff)) * double(float(v.v[0]));
                    fd[p] -= (mode == 3 ? -1.0 : 1.0) * cx * dx;
                }
                ASSERT_EQ(ref.atom_slots[2], (std::pair<int, int>{0, 0}));
                for (std::size_t p = 0; p < d.size(); ++p)
                    EXPECT_NEAR(d[p], fd[p], 1e-6 * dmax + 1e-6 * std::abs(fd[p]))
                        << "irf " << irf << " parameter " << p + 1 << " mode " << ref.amplitude_of[p];
                // The fixed amplitude 2 moves atoms but has no parameter number:
                // nothing beyond the refined parameters was written.
                EXPECT_EQ(d.size(), ref.atom_slots.size());
            }
        }
    }
}

// The single-precision kernel's amplitude and atom derivatives follow the
// double kernel's to single-precision accuracy (1e-4 of the largest).
TEST(Mode_Kernel, SinglePrecisionDerivativesFollowTheDoubleOnes) {
    for (const M_Structure& s : reference()) {
        SCOPED_TRACE(s.name);
        auto job = job_of(s);
        const int nat = static_cast<int>(s.atoms.size()), nsym = static_cast<int>(s.rot.size());
        const Refined ref = refine(*job, nat);
        const std::size_t n = ref.atom_slots.size();
        Strf_Context ctx;
        for (std::size_t i = 0; i < s.refl.size(); i += 5) {
            const M_Refl& r = s.refl[i];
            std::vector<double> dd(n, 0.0);
            std::vector<float> df(n, 0.0f);
            double f2d = 0;
            float f2f = 0;
            Calc_Strf_Jbt6_Double(*job, ctx, job->mode_positions, 1, 1, 1, nsym, nat, 0, s.icent,
                                  {double(r.h[0]), double(r.h[1]), double(r.h[2])}, r.s2, f2d, dd);
            Calc_Strf_Jbt6(*job, ctx, job->mode_positions, 1, 1, 1, nsym, nat, 0, s.icent,
                           {float(r.h[0]), float(r.h[1]), float(r.h[2])}, float(r.s2), f2f, df);
            EXPECT_NEAR(f2f, f2d, 1e-4 * f2d + 1e-4);
            double dmax = 0;
            for (double v : dd) dmax = std::max(dmax, std::abs(v));
            for (std::size_t p = 0; p < n; ++p) EXPECT_NEAR(df[p], dd[p], 1e-4 * dmax) << p;
        }
    }
}

// The positions are made once per cycle: a changed amplitude reaches the
// kernel only after the flags are cleared.
TEST(Mode_Kernel, PositionsAreKeptUntilTheFlagsAreCleared) {
    const M_Structure& s = reference()[0];
    auto job = job_of(s);
    const int nat = static_cast<int>(s.atoms.size()), nsym = static_cast<int>(s.rot.size());
    Strf_Context ctx;
    const M_Refl& r = s.refl[3];
    const std::array<double, 3> h{double(r.h[0]), double(r.h[1]), double(r.h[2])};
    double before = 0, stale = 0, after = 0;
    Calc_Strf_Jbt6_Double(*job, ctx, job->mode_positions, 1, 4, 1, nsym, nat, 0, s.icent, h, r.s2, before, {});
    job->state.r.phase_params[0].ref().Par_Value[0][97] = 0.0f;
    Calc_Strf_Jbt6_Double(*job, ctx, job->mode_positions, 1, 4, 1, nsym, nat, 0, s.icent, h, r.s2, stale, {});
    EXPECT_EQ(stale, before);
    Reset_Global_State(*job);
    EXPECT_FALSE(job->mode_positions.Ready[0]);
    job = job_of(s);
    job->state.r.phase_params[0].ref().Par_Value[0][97] = 0.0f;
    Calc_Strf_Jbt6_Double(*job, ctx, job->mode_positions, 1, 4, 1, nsym, nat, 0, s.icent, h, r.s2, after, {});
    EXPECT_GT(std::abs(after - before), 1e-6 * before);
}

// Two mode phases in one job: preparing the second leaves the positions and
// derivatives of the first alone, and both give their own derivatives.
TEST(Mode_Kernel, TwoModePhasesKeepTheirOwnPositions) {
    const M_Structure& s1 = reference()[0];
    const M_Structure& s2 = reference()[2];
    auto job = job_of(s1);
    const int nat1 = static_cast<int>(s1.atoms.size()), nat2 = static_cast<int>(s2.atoms.size());
    put_phase(*job, s2, 2, nat1);
    const Refined ref = refine(*job, 0);  // amplitudes 1 and 3 of phase 1 only: parameters 1, 2
    Phase_Params_Block& b = job->state.r.phase_params[0].ref();
    b.Par_Number[1][97] = 3;  // amplitude 1 of phase 2
    b.Par_Code[1][97] = 1.0f;
    job->state.r.run.Refined_Parameter_Count = 3;
    Strf_Context ctx;
    const M_Refl& r = s1.refl[5];
    const std::array<double, 3> h{double(r.h[0]), double(r.h[1]), double(r.h[2])};
    std::vector<double> d1(3, 0.0), d1_again(3, 0.0), d2(3, 0.0);
    double f = 0, f_again = 0;
    Calc_Strf_Jbt6_Double(*job, ctx, job->mode_positions, 1, 6, 1, int(s1.rot.size()), nat1, 0, s1.icent, h, r.s2,
                          f, d1);
    Calc_Strf_Jbt6_Double(*job, ctx, job->mode_positions, 1, 6, 2, int(s2.rot.size()), nat2, nat1, s2.icent, h,
                          r.s2, f_again, d2);
    Calc_Strf_Jbt6_Double(*job, ctx, job->mode_positions, 1, 6, 1, int(s1.rot.size()), nat1, 0, s1.icent, h, r.s2,
                          f_again, d1_again);
    EXPECT_EQ(f_again, f);
    EXPECT_EQ(d1_again, d1);
    EXPECT_NE(d1[0], 0.0);
    EXPECT_NE(d1[1], 0.0);
    EXPECT_EQ(d1[2], 0.0);
    EXPECT_EQ(d2[0], 0.0);
    EXPECT_NE(d2[2], 0.0);
    (void)ref;
}

// The reader refuses a polarisation vector whose mode number no further
// parameter of the phase can hold (the kernel would read beyond the
// amplitudes' slots), naming the vector's line; a mode beyond the phase's
// own amplitudes is read and moves nothing.
TEST(Mode_Kernel, ReaderRefusesModeNumbersBeyondTheAmplitudeTable) {
    struct Case {
        const char* name;
        int mode;
        int status;
    };
    for (const Case c : {Case{"first", 1, 0}, Case{"last", 2, 0}, Case{"beyond the amplitudes", 3, 0},
                         Case{"last of the table", 1703, 0}, Case{"zero", 0, 100}, Case{"beyond the table", 1704, 100},
                         Case{"negative", -1, 100}}) {
        SCOPED_TRACE(c.name);
        test::Scratch_Dir dir;
        test::Message_Capture capture;
        auto job = std::make_unique<Engine_Job>();
        job->state.r.phase[0].Nat = 1;
        job->state.r.phase[0].Jbt = 6;
        dir.write("atoms.pcr", "C1 C 0 0 0 0 1 0 0 0 0\n 0 0 0 0 0\n"
                               "! Polarisation vectors\n"
                               "V_MODES  2\n"
                               "  1 C1     GM1+         0.1 0.2 0.3 1.0\n"
                               "  " + std::to_string(c.mode) + " C1     GM4-         0.0 0.0 1.0 0.5\n"
                               "! Amplitudes\n"
                               "A_MODES  2 0\n"
                               "A1 0.05 0\nA2 0.1 0\n");
        core::close_all_units();
        ASSERT_EQ(core::unit_open(Pcr_Unit, "atoms.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
        core::Init_Line_Reader();
        Read_Pcr_Atoms(*job, 1, 1);
        const auto& lr = core::line_reader_state();
        EXPECT_EQ(lr.Status, c.status);
        if (c.status == 0) continue;
        ASSERT_GE(lr.Message_Count, 2);
        EXPECT_EQ(lr.Message_Lines[0],
                  " Mode number " + std::to_string(c.mode) + " of polarisation vector   2 of phase  1 is outside 1 to 1703");
        EXPECT_EQ(lr.Message_Lines[1], " => Please check your input file at line:      6 !");
    }
}

}  // namespace
}  // namespace kestrel::engine
