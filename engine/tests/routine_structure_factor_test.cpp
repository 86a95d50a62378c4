// SPDX-License-Identifier: GPL-3.0-or-later
// The structure factor of the routine calculation modes against cctbx's
// direct sums (the fixture of the crystal kernels, made by
// tools/engine/structure_factor_reference.py: the Friedel mean of anomalous
// pairs and |F(h)|^2), its stored parts, and its derivatives against
// central differences.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "cctbx_structure_fixture.hpp"
#include "engine_fixture.hpp"
#include "kestrel/engine/profile/routine_mode.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"

namespace kestrel::engine {
namespace {

using namespace sf_fixture;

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


// F2 of every structure and reflection: the Friedel mean for a profile
// phase, |F(h)|^2 for single-crystal intensities (Irf 4, data kind 0), and
// F(h) in ASFA + i BSFA. The double kernel agrees to the fixture's digits;
// the single-precision one to 1e-5 relative plus 1e-6 of the term scale.
TEST(Routine_Structure_Factor, EqualsCctbxDirectSums) {
    for (const Ref_Structure& s : reference()) {
        SCOPED_TRACE(s.name);
        auto job = job_of(s);
        const int nat = static_cast<int>(s.atoms.size()), nsym = static_cast<int>(s.rot.size());
        for (int single = 0; single < 2; ++single) {
            job->state.r.phase_pattern[0][0].Irf = single ? 4 : 0;
            for (std::size_t i = 0; i < s.refl.size(); ++i) {
                const Ref_Refl& r = s.refl[i];
                const double want = single ? r.f2_plus : r.f2_mean;
                const double scale = term_scale(s, r);
                double d2 = -1;
                const std::array<double, 3> h{double(r.h[0]), double(r.h[1]), double(r.h[2])};
                Calc_Strf_Routine_Double(*job, 1, int(i) + 1, 1, nsym, nat, 0, s.icent, h, r.s2, d2, {});
                EXPECT_LE(std::abs(d2 - want), f2_tolerance(want, 1e-8, 1e-10, scale))
                    << "double " << r.h[0] << " " << r.h[1] << " " << r.h[2] << " got " << d2 << " want " << want;
                float f2 = -1;
                Calc_Strf_Routine(*job, 1, int(i) + 1, 1, nsym, nat, 0, s.icent,
                                  {float(r.h[0]), float(r.h[1]), float(r.h[2])}, float(r.s2), f2, {});
                EXPECT_LE(std::abs(f2 - want), f2_tolerance(want, 1e-5, 1e-6, scale))
                    << r.h[0] << " " << r.h[1] << " " << r.h[2] << " got " << f2 << " want " << want;
                if (single) continue;
                const double tol = 1e-5 * std::sqrt(r.f2_plus) + 1e-6 * scale;
                EXPECT_LE(std::abs(job->arrays.ASFA.data[i] - r.re), tol) << r.h[0] << r.h[1] << r.h[2];
                EXPECT_LE(std::abs(job->arrays.BSFA.data[i] - r.im), tol) << r.h[0] << r.h[1] << r.h[2];
            }
        }
    }
}

// Irf 3: the stored structure factor is added to the computed one and kept.
// With the atoms' occupancies at 0 the sum is the stored part alone:
// F2 = M2 ((A/M)^2 + (B/M)^2) = A^2 + B^2 for the Friedel mean.
TEST(Routine_Structure_Factor, StoredPartIsAddedForIrf3) {
    const Ref_Structure& s = structure("P212121");
    auto job = job_of(s);
    for (auto& a : job->state.r.atoms) a.Atom_Value[4] = 0.0f;
    job->state.r.phase_pattern[0][0].Irf = 3;
    job->arrays.ASFA.data[0] = 3.0f;
    job->arrays.BSFA.data[0] = 4.0f;
    float f2 = 0;
    Calc_Strf_Routine(*job, 1, 1, 1, static_cast<int>(s.rot.size()), static_cast<int>(s.atoms.size()), 0, s.icent,
                      {float(s.refl[0].h[0]), float(s.refl[0].h[1]), float(s.refl[0].h[2])}, float(s.refl[0].s2),
                      f2, {});
    EXPECT_NEAR(f2, 25.0f, 1e-4f);
    EXPECT_FLOAT_EQ(job->arrays.ASFA.data[0], 3.0f);
    EXPECT_FLOAT_EQ(job->arrays.BSFA.data[0], 4.0f);
}

// Analytical derivatives of the double kernel against central differences
// (steps the single-precision atom table holds exactly), for the Friedel
// mean and the single-crystal |F(h)|^2 with its Friedel difference; a
// negative multiplier flips its derivative.
TEST(Routine_Structure_Factor, DerivativesEqualCentralDifferences) {
    for (const char* name : {"P21c", "Pnnn1", "P-1", "P21n", "R-3mH", "P212121"})
        for (int irf : {0, 4}) {
            const Ref_Structure& s = structure(name);
            auto job = job_of(s);
            const int nat = static_cast<int>(s.atoms.size()), nsym = static_cast<int>(s.rot.size());
            job->state.r.phase_pattern[0][0].Irf = irf;
            job->state.r.atoms[nat - 1].Atom_Value[4] = 0.0f;  // a zero-occupancy atom
            const auto slots = refine_all(*job, nat);
            for (std::size_t i = 0; i < s.refl.size(); i += 5) {
                const Ref_Refl& r = s.refl[i];
                const std::array<double, 3> h{double(r.h[0]), double(r.h[1]), double(r.h[2])};
                std::vector<double> d(slots.size(), 0.0);
                double f2 = 0;
                Calc_Strf_Routine_Double(*job, 1, int(i) + 1, 1, nsym, nat, 0, s.icent, h, r.s2, f2, d);
                double dmax = 0;
                std::vector<double> fd(slots.size());
                for (std::size_t p = 0; p < slots.size(); ++p) {
                    float& v = job->state.r.atoms[slots[p].first].Atom_Value[slots[p].second];
                    const float v0 = v;
                    const int k = slots[p].second;
                    const double step = std::ldexp(1.0, k >= 12 ? -20 : k < 3 ? -17 : -14);
                    double fp = 0, fm = 0;
                    v = float(v0 + step);
                    Calc_Strf_Routine_Double(*job, 1, int(i) + 1, 1, nsym, nat, 0, s.icent, h, r.s2, fp, {});
                    v = float(v0 - step);
                    Calc_Strf_Routine_Double(*job, 1, int(i) + 1, 1, nsym, nat, 0, s.icent, h, r.s2, fm, {});
                    v = v0;
                    const double sign =
                        job->state.r.atoms[slots[p].first].Atom_Code[slots[p].second] < 0 ? -1.0 : 1.0;
                    fd[p] = sign * (fp - fm) / (2 * step);
                    dmax = std::max(dmax, std::abs(fd[p]));
                }
                const double floor = 1e-10 * std::pow(term_scale(s, r), 2);
                for (std::size_t p = 0; p < slots.size(); ++p)
                    EXPECT_LE(std::abs(d[p] - fd[p]), 1e-5 * std::max(std::abs(fd[p]), 1e-3 * dmax) + floor)
                        << name << " irf " << irf << " hkl " << r.h[0] << " " << r.h[1] << " " << r.h[2]
                        << " atom " << slots[p].first << " slot " << slots[p].second + 1;
            }
        }
}

// |Cry| 2 asks for no atomic derivatives.
TEST(Routine_Structure_Factor, NoDerivativesForCry2) {
    const Ref_Structure& s = structure("P21c");
    auto job = job_of(s);
    refine_all(*job, static_cast<int>(s.atoms.size()));
    job->state.r.run.Cry = 2;
    std::vector<float> d(200, 0.0f);
    float f2 = 0;
    Calc_Strf_Routine(*job, 1, 1, 1, static_cast<int>(s.rot.size()), static_cast<int>(s.atoms.size()), 0, s.icent,
                      {float(s.refl[0].h[0]), float(s.refl[0].h[1]), float(s.refl[0].h[2])}, float(s.refl[0].s2),
                      f2, d);
    for (float v : d) EXPECT_EQ(v, 0.0f);
    EXPECT_GT(f2, 0.0f);
}

}  // namespace
}  // namespace kestrel::engine
