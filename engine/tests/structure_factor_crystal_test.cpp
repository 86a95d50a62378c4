// SPDX-License-Identifier: GPL-3.0-or-later
// The crystal structure-factor kernels against cctbx's direct sums
// (tests/data/structure_factors/cctbx_direct.txt, made by
// tools/engine/structure_factor_reference.py) and their derivatives against
// central differences.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <functional>
#include <thread>

#include "cctbx_structure_fixture.hpp"
#include "engine_fixture.hpp"
#include "kestrel/engine/structure_factors/crystal_kernels.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"
#include "kestrel/tables/element_table.hpp"
#include "kestrel/tables/xray_form.hpp"

namespace kestrel::engine {
namespace {

using namespace sf_fixture;

TEST(Crystal_Kernels, FixtureCoversTheSettingsThatMatter) {
    const auto& ref = reference();
    ASSERT_EQ(ref.size(), 20u);
    std::map<int, int> kinds;
    for (const auto& s : ref) {
        ++kinds[s.icent];
        EXPECT_FALSE(s.refl.empty()) << s.name;
    }
    EXPECT_GT(kinds[1], 5);
    EXPECT_GT(kinds[2], 5);
}

// The sum of the moduli of the terms of F(h): the scale of the rounding
// error of a single-precision sum (the betas' factors, at most 1, left out).
double term_scale(const Ref_Structure& s, const Ref_Refl& r) {
    double sum = 0;
    for (const Ref_Atom& a : s.atoms) {
        double f = a.coeff[8] + a.fp;
        for (int k = 0; k < 4; ++k) f += a.coeff[2 * k] * std::exp(-a.coeff[2 * k + 1] * r.s2);
        sum += a.occ * std::exp(-a.biso * r.s2) * std::hypot(f, a.fdp);
    }
    return sum * double(s.rot.size()) * s.amp;
}

// The tolerance on F^2: relative tol, plus what a rounding error of
// eps times the term scale in F gives.
double f2_tolerance(double f2, double tol, double eps, double scale) {
    const double df = eps * scale;
    return tol * f2 + 2 * std::sqrt(f2) * df + df * df;
}

using Kernel_F = void (*)(Engine_Job&, Strf_Context&, int, int, int, int, int, int, int, const std::array<float, 3>&,
                          float, float&, std::span<float>);
using Kernel_D = void (*)(Engine_Job&, Strf_Context&, int, int, int, int, int, int, int, const std::array<double, 3>&,
                          double, double&, std::span<double>);

// F^2 of every structure and reflection against cctbx: the Friedel mean and
// |F(h)|^2 of single-crystal intensities, with ASFA + i BSFA = F(h) (the
// crystal kernel) or the list sum times the amplitude factor (the plain
// kernel, whose F^2 is that of the list). The double kernels agree to the
// fixture's 9 digits (1e-8); the single-precision kernels to 1e-5 relative, plus 1e-6 of the
// term scale in F (the rounding of a float sum of a few hundred terms,
// which dominates only for reflections far weaker than the strongest).
void check_against_cctbx(bool plain) {
    for (const Ref_Structure& s : reference()) {
        SCOPED_TRACE(s.name);
        auto job = job_of(s);
        Strf_Context ctx;
        const double amp2 = plain ? double(s.amp) * s.amp : 1.0;
        const int nat = static_cast<int>(s.atoms.size()), nsym = static_cast<int>(s.rot.size());
        for (int single = 0; single < 2; ++single) {
            job->state.r.phase_pattern[0][0].Irf = single ? (plain ? -4 : 4) : 0;
            for (std::size_t i = 0; i < s.refl.size(); ++i) {
                const Ref_Refl& r = s.refl[i];
                const double want = single ? r.f2_plus : r.f2_mean;
                const double scale = term_scale(s, r);
                float f2 = -1;
                double d2 = -1;
                const std::array<double, 3> h{double(r.h[0]), double(r.h[1]), double(r.h[2])};
                if (plain) Calc_Strf_Plain_Double(*job, ctx, 1, int(i) + 1, 1, nsym, nat, 0, s.icent, h, r.s2, d2, {});
                else Calc_Strf_Jbt0_Double(*job, ctx, 1, int(i) + 1, 1, nsym, nat, 0, s.icent, h, r.s2, d2, {});
                EXPECT_LE(std::abs(d2 * amp2 - want), f2_tolerance(want, 1e-8, 1e-10, scale))
                    << "double " << r.h[0] << " " << r.h[1] << " " << r.h[2] << " got " << d2 * amp2 << " want " << want;
                if (plain) Calc_Strf_Plain(*job, ctx, 1, int(i) + 1, 1, nsym, nat, 0, s.icent, hvec(r), float(r.s2), f2, {});
                else Calc_Strf_Jbt0(*job, ctx, 1, int(i) + 1, 1, nsym, nat, 0, s.icent, hvec(r), float(r.s2), f2, {});
                EXPECT_LE(std::abs(f2 * amp2 - want), f2_tolerance(want, 1e-5, 1e-6, scale))
                    << r.h[0] << " " << r.h[1] << " " << r.h[2] << " got " << f2 * amp2 << " want " << want;
                if (single) continue;
                const double k = plain ? s.amp : 1.0;
                const double tol = 1e-5 * std::sqrt(r.f2_plus) + 1e-6 * scale;
                EXPECT_LE(std::abs(job->arrays.ASFA.data[i] * k - r.re), tol) << r.h[0] << r.h[1] << r.h[2];
                EXPECT_LE(std::abs(job->arrays.BSFA.data[i] * k - r.im), tol) << r.h[0] << r.h[1] << r.h[2];
            }
        }
    }
}

TEST(Crystal_Kernels, Jbt0EqualsCctbxDirectSums) { check_against_cctbx(false); }
TEST(Crystal_Kernels, PlainKernelEqualsCctbxUpToTheListFactor) { check_against_cctbx(true); }

// The element table's coherent lengths are cctbx's (Neutron News 1992).
TEST(Crystal_Kernels, BuiltInScatteringLengthsMatchCctbx) {
    int checked = 0;
    for (const Ref_Structure& s : reference()) {
        if (s.radiation != "neutron") continue;
        for (const Ref_Atom& a : s.atoms) {
            std::string two = a.type;
            for (char& c : two) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const tables::Element_Info* e = tables::find_element(two);
            ASSERT_NE(e, nullptr) << a.type;
            EXPECT_NEAR(e->Scattering_Length, a.fp, 2e-4) << a.type;
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);
}

// The built-in X-ray table is the it1992 table that cctbx uses.
TEST(Crystal_Kernels, BuiltInXrayTableMatchesIt1992) {
    for (const Ref_Structure& s : reference()) {
        if (s.radiation != "xray") continue;
        for (const Ref_Atom& a : s.atoms) {
            const tables::Xray_Form_Entry* e = tables::find_xray_form(a.type);
            ASSERT_NE(e, nullptr) << a.type;
            for (double st : {0.0, 0.3, 0.7, 1.2}) {
                double f = a.coeff[8];
                for (int k = 0; k < 4; ++k) f += a.coeff[2 * k] * std::exp(-a.coeff[2 * k + 1] * st * st);
                EXPECT_NEAR(tables::xray_form_factor(*e, st), f, 1e-4 * f) << a.type << " " << st;
            }
        }
    }
}


const Ref_Structure& structure(const std::string& name) {
    for (const auto& s : reference())
        if (s.name == name) return s;
    throw std::runtime_error("no structure " + name);
}

// Every atom slot the kernels derive refined: parameter numbers in order,
// multiplier 1 except one slot of multiplier -2 (only its sign counts).
// Returns the slots by parameter number.
std::vector<std::pair<int, int>> refine_all(Engine_Job& job, int nat) {
    std::vector<std::pair<int, int>> slots;
    for (int j = 0; j < nat; ++j) {
        Atom_Entry& a = job.state.r.atoms[j];
        std::vector<int> ks = {0, 1, 2, 3, 4};
        if (a.N_t > 1)
            for (int k = 12; k < 18; ++k) ks.push_back(k);
        if (a.N_t > 1 && Species_Index(a, 1, 0) < 0)
            for (int k = 18; k < 20; ++k) ks.push_back(k);
        for (int k : ks) {
            slots.push_back({j, k});
            a.Atom_Number[k] = static_cast<int>(slots.size());
            a.Atom_Code[k] = 1.0f;
        }
    }
    job.state.r.atoms[0].Atom_Code[1] = -2.0f;
    job.state.r.run.Refined_Parameter_Count = static_cast<int>(slots.size());
    return slots;
}

// Analytical derivatives of the double kernel against central differences
// with steps that the single-precision atom table holds exactly (2^-17 for
// positions, 2^-14 for Biso and occupancy, 2^-20 for betas); 1e-5
// relative, with a floor of 1e-10 of the squared term scale where F^2
// vanishes (systematic absences). Object slots (19 on) come from a form
// factor given in single precision: step 2^-10 and 2e-3 relative, which the
// float rounding of the form factor (1e-7 of F^2 over the step) and the
// curvature (below 5e-4 here) allow, and a wrong chain factor or sign does
// not.
void check_derivatives(const Ref_Structure& s, Kernel_D kernel, int irf,
                       const std::function<void(Engine_Job&, Strf_Context&)>& setup = {}) {
    auto job = job_of(s);
    Strf_Context ctx;
    if (setup) setup(*job, ctx);
    const int nat = static_cast<int>(s.atoms.size()), nsym = static_cast<int>(s.rot.size());
    job->state.r.atoms[nat - 1].Atom_Value[4] = 0.0f;  // a zero-occupancy atom
    job->state.r.phase_pattern[0][0].Irf = irf;
    const auto slots = refine_all(*job, nat);
    for (std::size_t i = 0; i < s.refl.size(); i += 5) {
        const Ref_Refl& r = s.refl[i];
        const std::array<double, 3> h{double(r.h[0]), double(r.h[1]), double(r.h[2])};
        std::vector<double> d(slots.size(), 0.0);
        double f2 = 0;
        kernel(*job, ctx, 1, int(i) + 1, 1, nsym, nat, 0, s.icent, h, r.s2, f2, d);
        std::vector<double> fd(slots.size());
        double dmax = 0;
        for (std::size_t p = 0; p < slots.size(); ++p) {
            float& v = job->state.r.atoms[slots[p].first].Atom_Value[slots[p].second];
            const float v0 = v;
            const int k = slots[p].second;
            const double step = std::ldexp(1.0, k >= 18 ? -10 : k >= 12 ? -20 : k < 3 ? -17 : -14);
            double fp = 0, fm = 0;
            v = float(v0 + step);
            kernel(*job, ctx, 1, int(i) + 1, 1, nsym, nat, 0, s.icent, h, r.s2, fp, {});
            v = float(v0 - step);
            kernel(*job, ctx, 1, int(i) + 1, 1, nsym, nat, 0, s.icent, h, r.s2, fm, {});
            v = v0;
            const double sign = job->state.r.atoms[slots[p].first].Atom_Code[slots[p].second] < 0 ? -1.0 : 1.0;
            fd[p] = sign * (fp - fm) / (2 * step);
            dmax = std::max(dmax, std::abs(fd[p]));
        }
        const double floor = 1e-10 * std::pow(term_scale(s, r), 2);
        for (std::size_t p = 0; p < slots.size(); ++p)
            EXPECT_LE(std::abs(d[p] - fd[p]),
                      (slots[p].second >= 18 ? 2e-3 : 1e-5) * std::max(std::abs(fd[p]), 1e-3 * dmax) + floor)
                << s.name << " irf " << irf << " hkl " << r.h[0] << " " << r.h[1] << " " << r.h[2] << " atom "
                << slots[p].first << " slot " << slots[p].second + 1 << ": " << d[p] << " vs " << fd[p];
    }
}

// Acentric X-rays with f'' and betas, centre kind 0 (the inversion off the
// origin, the full list), centric with f'', neutrons; the Friedel mean and
// the single-crystal |F(h)|^2.
TEST(Crystal_Kernels, Jbt0DerivativesEqualCentralDifferences) {
    for (const char* name : {"P21c", "Pnnn1", "P-1", "P21n", "R-3mH"})
        for (int irf : {0, 4}) check_derivatives(structure(name), Calc_Strf_Jbt0_Double, irf);
}

// The plain kernel, the interference case (|Irf| 4, single crystal)
// included, whose coordinate and occupancy terms are the exact derivatives.
TEST(Crystal_Kernels, PlainDerivativesEqualCentralDifferences) {
    for (const char* name : {"P21c", "Pnnn1", "P-1", "P21n"})
        for (int irf : {0, 4}) check_derivatives(structure(name), Calc_Strf_Plain_Double, irf);
}

// The single-precision kernels give the double kernels' derivatives.
TEST(Crystal_Kernels, SinglePrecisionDerivativesFollowTheDoubleOnes) {
    const Ref_Structure& s = structure("P21c");
    auto job = job_of(s);
    const int nat = static_cast<int>(s.atoms.size()), nsym = static_cast<int>(s.rot.size());
    const auto slots = refine_all(*job, nat);
    Strf_Context ctx;
    for (int plain = 0; plain < 2; ++plain)
        for (std::size_t i = 0; i < s.refl.size(); i += 3) {
            const Ref_Refl& r = s.refl[i];
            std::vector<float> df(slots.size(), 0.0f);
            std::vector<double> dd(slots.size(), 0.0);
            float f = 0;
            double d = 0;
            const std::array<double, 3> h{double(r.h[0]), double(r.h[1]), double(r.h[2])};
            if (plain) {
                Calc_Strf_Plain(*job, ctx, 1, 1, 1, nsym, nat, 0, s.icent, hvec(r), float(r.s2), f, df);
                Calc_Strf_Plain_Double(*job, ctx, 1, 1, 1, nsym, nat, 0, s.icent, h, r.s2, d, dd);
            } else {
                Calc_Strf_Jbt0(*job, ctx, 1, 1, 1, nsym, nat, 0, s.icent, hvec(r), float(r.s2), f, df);
                Calc_Strf_Jbt0_Double(*job, ctx, 1, 1, 1, nsym, nat, 0, s.icent, h, r.s2, d, dd);
            }
            double dmax = 0;
            for (double v : dd) dmax = std::max(dmax, std::abs(v));
            // Float rounding of sums of the term scale S: 1e-6 S^2 where F^2
            // vanishes (absences).
            const double floor = 1e-6 * std::pow(term_scale(s, r), 2);
            for (std::size_t p = 0; p < slots.size(); ++p)
                EXPECT_LE(std::abs(df[p] - dd[p]), 1e-4 * dmax + 1e-4 * std::abs(dd[p]) + floor) << plain << " " << p;
        }
}

// With derivatives off (no refined parameter, |Cry| 2, a fixed structure)
// the derivative vector is left alone.
TEST(Crystal_Kernels, DerivativesOnlyWhenTheRunAsksForThem) {
    const Ref_Structure& s = structure("P21c");
    const int nat = static_cast<int>(s.atoms.size()), nsym = static_cast<int>(s.rot.size());
    for (int c = 0; c < 3; ++c) {
        auto job = job_of(s);
        const auto slots = refine_all(*job, nat);
        if (c == 0) job->state.r.run.Refined_Parameter_Count = 0;
        if (c == 1) job->state.r.run.Cry = 2;
        if (c == 2) job->state.r.codes.phase[0].Structure_Fixed = true;
        Strf_Context ctx;
        std::vector<float> d(slots.size(), 7.0f);
        float f = 0;
        Calc_Strf_Jbt0(*job, ctx, 1, 1, 1, nsym, nat, 0, s.icent, hvec(s.refl[0]), float(s.refl[0].s2), f, d);
        for (float v : d) EXPECT_EQ(v, 7.0f) << c;
    }
}

// An atom's own operator range against the same atom summed over an
// explicit list: the crystal kernel takes the identity and In+1..Fin, the
// plain kernel the identity and In..Fin; In = 1 equals the whole list of
// Fin operators; Fin < In adds nothing; a range past the list or a
// negative In stays inside the list.
TEST(Crystal_Kernels, OwnOperatorRangesTakeTheirOperators) {
    const Ref_Structure& s = structure("Ia-3");  // 12 operators in the list
    ASSERT_GE(s.rot.size(), 8u);
    const Ref_Refl& r = s.refl[3];
    auto value = [&](bool plain, int in, int fin, std::vector<int> list) {
        Ref_Structure t = s;
        t.atoms.resize(1);
        if (!list.empty()) {
            t.rot.clear();
            t.trans.clear();
            for (int n : list) {
                t.rot.push_back(s.rot[n - 1]);
                t.trans.push_back(s.trans[n - 1]);
            }
        }
        auto job = job_of(t);
        job->state.r.atoms[0].In = in;
        job->state.r.atoms[0].Fin = fin;
        Strf_Context ctx;
        float f = 0;
        const int nsym = static_cast<int>(t.rot.size());
        if (plain) Calc_Strf_Plain(*job, ctx, 1, 1, 1, nsym, 1, 0, t.icent, hvec(r), float(r.s2), f, {});
        else Calc_Strf_Jbt0(*job, ctx, 1, 1, 1, nsym, 1, 0, t.icent, hvec(r), float(r.s2), f, {});
        return f;
    };
    EXPECT_FLOAT_EQ(value(false, 5, 8, {}), value(false, 0, 0, {1, 6, 7, 8}));
    EXPECT_FLOAT_EQ(value(true, 5, 8, {}), value(true, 0, 0, {1, 5, 6, 7, 8}));
    for (bool plain : {false, true}) {
        EXPECT_FLOAT_EQ(value(plain, 1, 6, {}), value(plain, 0, 0, {1, 2, 3, 4, 5, 6})) << plain;
        EXPECT_EQ(value(plain, 6, 5, {}), 0.0f) << plain;
        EXPECT_GT(value(plain, 0, 5, {}), 0.0f) << plain;  // Fin alone does not restrict
        // A range beyond the list or a negative In reads no operator outside it.
        EXPECT_FLOAT_EQ(value(plain, 1, 400, {}), value(plain, 0, 0, {})) << plain;
        EXPECT_FLOAT_EQ(value(plain, -2, 3, {}), value(plain, 1, 3, {})) << plain;
    }
}

// FHASEN against atan2 of cctbx's F(h), in [0, 2 pi).
TEST(Crystal_Kernels, PhaseAngleIsTheArgumentOfF) {
    for (const char* name : {"P21c", "P1", "P63mmc"}) {
        const Ref_Structure& s = structure(name);
        auto job = job_of(s);
        job->state.r.pattern[0].Fou = 1;
        Strf_Context ctx;
        const int nat = static_cast<int>(s.atoms.size()), nsym = static_cast<int>(s.rot.size());
        for (std::size_t i = 0; i < s.refl.size(); ++i) {
            const Ref_Refl& r = s.refl[i];
            if (r.f2_plus < 1.0) continue;
            float f = 0;
            Calc_Strf_Jbt0(*job, ctx, 1, int(i) + 1, 1, nsym, nat, 0, s.icent, hvec(r), float(r.s2), f, {});
            double want = std::atan2(r.im, r.re);
            if (want < 0) want += 2 * M_PI;
            const double got = job->arrays.FHASEN.data[i];
            EXPECT_GE(got, 0.0);
            EXPECT_LT(got, 2 * M_PI);
            EXPECT_LT(std::abs(std::remainder(got - want, 2 * M_PI)), 2e-3) << name << " " << i;
        }
    }
}

// Threads that compute different reflections, each with its own context
// and derivative vector, give the serial results bit for bit.
TEST(Crystal_Kernels, ThreadsGiveTheSerialResults) {
    const Ref_Structure& s = structure("P21c");
    auto job = job_of(s);
    const int nat = static_cast<int>(s.atoms.size()), nsym = static_cast<int>(s.rot.size());
    const auto slots = refine_all(*job, nat);
    const std::size_t n = s.refl.size(), np = slots.size();
    auto run = [&](std::size_t begin, std::size_t stride, std::vector<float>& f2, std::vector<float>& d) {
        Strf_Context ctx;
        for (std::size_t i = begin; i < n; i += stride) {
            std::span<float> di(d.data() + i * np, np);
            Calc_Strf_Jbt0(*job, ctx, 1, int(i) + 1, 1, nsym, nat, 0, s.icent, hvec(s.refl[i]), float(s.refl[i].s2),
                           f2[i], di);
        }
    };
    std::vector<float> f_serial(n), d_serial(n * np), f_threads(n), d_threads(n * np);
    run(0, 1, f_serial, d_serial);
    const std::vector<float> asfa = job->arrays.ASFA.data;
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < 4; ++t) pool.emplace_back(run, t, 4, std::ref(f_threads), std::ref(d_threads));
    for (auto& t : pool) t.join();
    EXPECT_EQ(f_serial, f_threads);
    EXPECT_EQ(d_serial, d_threads);
    EXPECT_EQ(asfa, job->arrays.ASFA.data);
}

// One atom at the origin of P1, unit occupancy, no displacement: F(h) is
// its scattering factor, so each case's F^2 is a hand value.
struct One_Atom_Case {
    const char* what;
    int nsc, jtyp, irf;
    float s2, expected_f2;
    float expected_asfa, expected_bsfa;
    float expected_plain = 0;  // when the plain kernel's F2 differs
};

TEST(Crystal_Kernels, ScatteringFactorPathsAndStoredParts) {
    const std::vector<One_Atom_Case> cases = {
        // Gaussian 2 exp(-10 s2) + 1, f' 0.5, f'' 1 at s2 0.25:
        // fr = 2 e^-2.5 + 1.5 = 1.664170; F2 = fr^2 + 1 = 3.769462.
        {"gaussian", 0, 0, 0, 0.25f, 3.769462f, 1.664170f, 1.0f},
        // Electrons: (Z - fx) 0.023934 / s2 with fx = 2 e^-2.5 + 1 + 0.5
        // (f' included) and Z = 6: 4.335830 * 0.023934 / 0.25 = 0.415094;
        // F2 = 0.415094^2 + 1 = 1.172303.
        {"electrons", 0, 4, 0, 0.25f, 1.172303f, 0.415094f, 1.0f},
        // Tabulated (Nsc -1): X = 2000 sqrt(0.25) = 1000 between (0, 5)
        // and (2000, 3): 4; + f' 0.5 = 4.5; F2 = 20.25 + 1 = 21.25.
        {"table", -1, 0, 0, 0.25f, 21.25f, 4.5f, 1.0f},
        // Electrons do not convert a tabulated species.
        {"table electrons", -1, 4, 0, 0.25f, 21.25f, 4.5f, 1.0f},
        // Irf 3: the stored part (3, 4) is added, the arrays kept:
        // A = 1.664170 + 3, B = 1 + 4; F2 = 4.664170^2 + 25 = 46.754482.
        // The plain kernel adds them to A and B beside A'' = 1:
        // 4.664170^2 + 4^2 + 1 = 38.754482.
        {"partial", 0, 0, 3, 0.25f, 46.754482f, 3.0f, 4.0f, 38.754482f},
    };
    for (const One_Atom_Case& c : cases) {
        Ref_Structure s;
        s.name = "one";
        s.radiation = "xray";
        s.rot = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
        s.trans = {{0, 0, 0}};
        Ref_Atom a;
        a.label = "C1";
        a.type = "C";
        a.occ = 1;
        a.fp = 0.5;
        a.fdp = 1.0;
        a.coeff = {2, 10, 0, 0, 0, 0, 0, 0, 1};
        s.atoms = {a};
        s.refl.resize(1);
        for (int plain = 0; plain < 2; ++plain) {
            auto job = job_of(s);
            Species_Slot& sp = job->state.r.species[0].Slot[0];
            sp.Coeff[10] = 6.0f;
            job->state.r.pattern[0].Nsc = c.nsc;
            if (c.nsc < 0) {
                sp.Tab_N = 2;
                sp.Tab_X[0] = 0.0f;
                sp.Tab_X[1] = 2000.0f;
                sp.Coeff[0] = 5.0f;
                sp.Coeff[1] = 3.0f;
            }
            job->state.r.phase_pattern[0][0].Jtyp = c.jtyp;
            job->state.r.phase_pattern[0][0].Irf = c.irf;
            job->arrays.ASFA.data[0] = 3.0f;
            job->arrays.BSFA.data[0] = 4.0f;
            Strf_Context ctx;
            float f2 = 0;
            if (plain) Calc_Strf_Plain(*job, ctx, 1, 1, 1, 1, 1, 0, 1, {1, 2, 3}, c.s2, f2, {});
            else Calc_Strf_Jbt0(*job, ctx, 1, 1, 1, 1, 1, 0, 1, {1, 2, 3}, c.s2, f2, {});
            const float want = plain && c.expected_plain > 0 ? c.expected_plain : c.expected_f2;
            EXPECT_NEAR(f2, want, 2e-6f * want) << c.what << " plain " << plain;
            EXPECT_NEAR(job->arrays.ASFA.data[0], c.expected_asfa, 2e-6f) << c.what << " plain " << plain;
            EXPECT_NEAR(job->arrays.BSFA.data[0], c.expected_bsfa, 2e-6f) << c.what << " plain " << plain;
        }
    }
}

// FHASEN of a vanishing or negative real structure factor: 0 for A >= 0,
// pi for A < 0 (an atom of scattering factor -1 at the origin).
TEST(Crystal_Kernels, PhaseOfRealStructureFactors) {
    Ref_Structure s;
    s.radiation = "xray";
    s.rot = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    s.trans = {{0, 0, 0}};
    Ref_Atom a;
    a.type = "H";
    a.occ = 1;
    a.coeff = {0, 0, 0, 0, 0, 0, 0, 0, -1};
    s.atoms = {a};
    s.refl.resize(1);
    for (float occ : {1.0f, 0.0f}) {
        auto job = job_of(s);
        job->state.r.run.Rpa = -1;
        job->state.r.atoms[0].Atom_Value[4] = occ;
        Strf_Context ctx;
        float f2 = 0;
        Calc_Strf_Jbt0(*job, ctx, 1, 1, 1, 1, 1, 0, 1, {1, 0, 0}, 0.1f, f2, {});
        EXPECT_FLOAT_EQ(job->arrays.FHASEN.data[0], occ > 0 ? 3.1415927f : 0.0f) << occ;
    }
}

// Object atoms: a form factor of two parameters (slots 19 and 20),
// Or = exp(-p19 |h'|^2) and Oi = p20 h'_1 (Oi = 0 for the plain kernel,
// whose anomalous part of an object is not a refined quantity), with its
// exact derivatives; the kernels chain them into F^2.
TEST(Crystal_Kernels, ObjectParameterDerivativesEqualCentralDifferences) {
    for (int plain = 0; plain < 2; ++plain) {
        auto setup = [plain](Engine_Job& job, Strf_Context& ctx) {
            for (int j : {0, 1}) {
                Atom_Entry& a = job.state.r.atoms[j];
                Set_Species_Index(a, 1, 0, -(j + 1));
                a.N_t = 2;
                a.Atom_Value[18] = 0.02f + 0.01f * j;
                a.Atom_Value[19] = 0.3f;
            }
            ctx.object_form_factor = [plain](const Engine_Job& jb, int, int, int, int atom, float,
                                             const std::array<float, 3>& h, float& Or, float& Oi,
                                             std::array<float, NAT_P>& dOr, std::array<float, NAT_P>& dOi) {
                const auto& v = jb.state.r.atoms[atom - 1].Atom_Value;
                const float q = h[0] * h[0] + h[1] * h[1] + h[2] * h[2];
                Or = std::exp(-v[18] * q);
                dOr[18] = -q * Or;
                Oi = plain ? 0.0f : v[19] * h[0];
                dOi[19] = plain ? 0.0f : h[0];
            };
        };
        for (int irf : {0, 4})
            check_derivatives(structure("P21c"), plain ? Calc_Strf_Plain_Double : Calc_Strf_Jbt0_Double, irf, setup);
    }
}

}  // namespace
}  // namespace kestrel::engine
