// SPDX-License-Identifier: GPL-3.0-or-later
// The form-factor table and kernels of the annealing search against cctbx's
// direct sums (the structures of cctbx_direct.txt: X-ray Gaussians with f'
// and f'', neutron lengths, centred and centric groups), the exact form of
// single-crystal data, and the table's size limit.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include "anneal_fixture.hpp"
#include "cctbx_structure_fixture.hpp"
#include "kestrel/engine/job/profile_tables.hpp"

namespace kestrel::engine {
namespace {

using namespace sf_fixture;

// The cells of the fixture's structures, by name.
std::map<std::string, std::array<float, 6>> cells() {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/structure_factors/cctbx_direct.txt");
    std::map<std::string, std::array<float, 6>> out;
    std::string word, name;
    while (in >> word) {
        if (word == "structure") in >> name;
        if (word == "cell") {
            std::array<float, 6> c{};
            for (float& v : c) in >> v;
            out[name] = c;
        }
    }
    return out;
}

// The sum of the moduli of the terms of F: occupancy, temperature factor
// and |f + i f''| of every atom, times the operators and centrings.
double term_scale(const Ref_Structure& s, const Ref_Refl& r) {
    double sum = 0;
    for (const Ref_Atom& a : s.atoms) {
        double f = a.coeff[8] + a.fp;
        for (int k = 0; k < 4; ++k) f += a.coeff[2 * k] * std::exp(-a.coeff[2 * k + 1] * r.s2);
        sum += a.occ * std::exp(-a.biso * r.s2) * std::hypot(f, a.fdp);
    }
    return sum * double(s.rot.size()) * s.amp;
}

template <class T>
void make(Engine_Array<T>& a, int rows, int cols = 1) {
    a.data.assign(static_cast<std::size_t>(rows) * cols, T{});
    a.extent = {rows, cols, 1};
    a.rank = 2;
    a.allocated = true;
}

TEST(Anneal_Kernels, IndependentAtomsEqualCctbx) {
    const auto cell = cells();
    int checked = 0;
    for (const Ref_Structure& s : reference()) {
        SCOPED_TRACE(s.name);
        auto job = job_of(s);
        const int nref = static_cast<int>(s.refl.size());
        const int nat = static_cast<int>(s.atoms.size()), nsym = static_cast<int>(s.rot.size());
        job->dims.MaxPOINT = nat * nref;
        job->dims.MaxREFLX = nref;
        auto& a = job->arrays;
        make(a.IREFS, nref);
        make(a.IHKL, nref);
        make(a.CORR, nref);
        make(a.FF, nref);
        make(a.REFS, nref, 6);
        // Row r holds reflection nref - r + 1: the table runs from the last row down.
        for (int i = 0; i < nref; ++i) {
            const auto& h = s.refl[i].h;
            a.IREFS.data[nref - 1 - i] = *Encode_Reflection_Code(h[0], h[1], h[2], 0, 1);
        }
        std::array<float, 6> m{};
        ASSERT_TRUE(Reciprocal_Metric_Coefficients(cell.at(s.name), m));
        std::array<std::array<float, 3>, 3> g{};
        g[0][0] = m[0], g[1][1] = m[1], g[2][2] = m[2], g[1][2] = m[3], g[0][2] = m[4], g[0][1] = m[5];
        ASSERT_TRUE(Anneal_Form_Factors(*job, 1, 1, 0, nref, 1, g));
        for (int single = 0; single < 2; ++single) {
            job->state.r.phase_pattern[0][0].Irf = single ? 4 : 0;
            for (int i = 0; i < nref; ++i) {
                const Ref_Refl& r = s.refl[i];
                const int row = nref - i;
                float v = -1;
                Sfac_Anneal_Atoms(*job, 1, nref, row, 1, nsym, nat, 0, s.icent, hvec(r), float(r.s2), v);
                const double want = single ? r.f2_plus : r.f2_mean;
                // Relative 2e-5, plus the rounding of single-precision terms
                // (1e-6 of the sum of their moduli) for weak reflections.
                const double scale = term_scale(s, r), df = 1e-6 * scale;
                EXPECT_LE(std::abs(v - want), 2e-5 * want + 2 * std::sqrt(want) * df + df * df)
                    << r.h[0] << " " << r.h[1] << " " << r.h[2] << " got " << v << " want " << want;
                // ASFA + i BSFA: F(h) of the reduced list.
                const double tol = 2e-5 * std::sqrt(r.f2_plus) + 1e-6 * scale;
                EXPECT_LE(std::abs(a.ASFA.data[row - 1] * s.amp - r.re), tol);
                EXPECT_LE(std::abs(a.BSFA.data[row - 1] * s.amp - r.im), tol);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 500);
}

// Two atoms in P1, one with f = 3 and f'' = 4, one with f = 5: the exact
// |F(h)|^2 of single-crystal data differs from the Friedel mean
// (|F(h)|^2 + |F(-h)|^2)/2 that the other data take, both by hand.
TEST(Anneal_Kernels, ExactFormForSingleCrystalData) {
    auto job = anneal_test::anneal_job(2, 4, 100);
    auto& st = job->state;
    st.r.phase[0].Nat = 2;
    anneal_test::constant_species(*job, 1, 3.0f);
    anneal_test::constant_species(*job, 2, 5.0f);
    st.r.species[0].Slot[0].Dfpp = 4.0f;
    for (int i = 1; i <= 2; ++i) {
        anneal_test::set_atom_slot(*job, i, 5, 1.0f);
        Set_Species_Index(st.r.atoms[i - 1], 1, 0, i);
    }
    anneal_test::set_atom_slot(*job, 1, 1, 0.1f);
    anneal_test::set_atom_slot(*job, 2, 1, 0.35f);
    anneal_test::reflection(*job, 2, 1, 0, 0, 0.1f, 1.0f);
    std::array<std::array<float, 3>, 3> g{};
    g[0][0] = 0.04f;
    ASSERT_TRUE(Anneal_Form_Factors(*job, 1, 1, 0, 2, 2, g));
    // F(h) = (3 + 4i) e^{2 pi i 0.1} + 5 e^{2 pi i 0.35}; F(-h) likewise with -h.
    const double p1 = 2 * M_PI * 0.1, p2 = 2 * M_PI * 0.35;
    auto f2 = [&](double sg) {
        const double re = 3 * std::cos(sg * p1) - 4 * std::sin(sg * p1) + 5 * std::cos(sg * p2);
        const double im = 3 * std::sin(sg * p1) + 4 * std::cos(sg * p1) + 5 * std::sin(sg * p2);
        return re * re + im * im;
    };
    float v = 0;
    Sfac_Anneal_Atoms(*job, 1, 2, 2, 1, 1, 2, 0, 1, {1, 0, 0}, 0.01f, v);
    EXPECT_NEAR(v, 0.5 * (f2(1) + f2(-1)), 1e-4);
    st.r.phase_pattern[0][0].Irf = 4;
    Sfac_Anneal_Atoms(*job, 1, 2, 2, 1, 1, 2, 0, 1, {1, 0, 0}, 0.01f, v);
    EXPECT_NEAR(v, f2(1), 1e-4);
    EXPECT_GT(std::abs(f2(1) - f2(-1)), 1.0);
    // Powder clusters keep the Friedel mean.
    st.r.phase_pattern[0][0].Intensity_Data_Kind = 2;
    Sfac_Anneal_Atoms(*job, 1, 2, 2, 1, 1, 2, 0, 1, {1, 0, 0}, 0.01f, v);
    EXPECT_NEAR(v, 0.5 * (f2(1) + f2(-1)), 1e-4);
    // Occupancy 0 and species 0 contribute nothing; a centric phase sums
    // cosines only and its BSFA is the anomalous part alone.
    st.r.phase_pattern[0][0].Irf = 0;
    anneal_test::atom_value(*job, 2, 5) = 0.0f;
    st.r.phase[0].Cen = 2;
    Sfac_Anneal_Atoms(*job, 1, 2, 2, 1, 1, 2, 0, 2, {1, 0, 0}, 0.01f, v);
    EXPECT_NEAR(v, 25.0 * std::cos(p1) * std::cos(p1), 1e-4);
    EXPECT_NEAR(job->arrays.BSFA.data[1], 4 * std::cos(p1), 1e-5);
    Set_Species_Index(st.r.atoms[0], 1, 0, 0);
    ASSERT_TRUE(Anneal_Form_Factors(*job, 1, 1, 0, 2, 2, g));
    Sfac_Anneal_Atoms(*job, 1, 2, 2, 1, 1, 2, 0, 2, {1, 0, 0}, 0.01f, v);
    EXPECT_EQ(v, 0.0f);
}

TEST(Anneal_Kernels, FormTableSizeLimit) {
    test::Stop_Capture capture;
    auto job = anneal_test::anneal_job(6, 4, 12);
    job->state.r.phase[0].Nat = 3;
    std::array<std::array<float, 3>, 3> g{};
    for (int r = 1; r <= 5; ++r) anneal_test::reflection(*job, r, 1, 0, 0, 0.1f, 1.0f);
    // 3 atoms x 4 reflections = MaxPOINT fits; 3 x 5 does not.
    EXPECT_TRUE(Anneal_Form_Factors(*job, 1, 1, 0, 4, 1, g));
    EXPECT_EQ(job->state.r.anneal_search.Form_Table.size(), 12u);
    EXPECT_THROW(Anneal_Form_Factors(*job, 1, 1, 0, 5, 1, g), test::Stopped);
    ASSERT_GE(capture.lines.size(), 2u);
    EXPECT_NE(capture.lines[0].find("W A R N I N G: Number of atoms x Reflections too big!: NATM x NREF =      15"),
              std::string::npos);
    EXPECT_NE(capture.lines[1].find("To overcome this problem increase MaxPOINT above NATM x NREF in kestrel.dim"),
              std::string::npos);
}

}  // namespace
}  // namespace kestrel::engine

namespace kestrel::engine {
namespace {

// Two atoms in P1, f = 3 at the origin and f = 5 at x0 = (0.2, 0, 0), the
// second displaced by two entries of mode 1 (coefficients 0.5 and 0.25,
// vector (0.1, 0, 0)) at amplitude 0.8: x = 0.2 + 0.8 (0.05 + 0.025) = 0.26.
// |F(h00)|^2 = 9 + 25 + 30 cos(2 pi h x); the positions follow the amplitude
// once the ready flag is cleared.
TEST(Anneal_Kernels, ModeDisplacedAtoms) {
    auto job = anneal_test::anneal_job(2, 4, 100);
    auto& st = job->state;
    st.r.phase[0].Nat = 2;
    st.r.phase[0].Jbt = 6;
    for (int i = 1; i <= 2; ++i) {
        anneal_test::constant_species(*job, i, i == 1 ? 3.0f : 5.0f);
        anneal_test::set_atom_slot(*job, i, 5, 1.0f);
        Set_Species_Index(st.r.atoms[i - 1], 1, 0, i);
    }
    st.r.atoms[0].Atom = "A1";
    st.r.atoms[1].Atom = "B1";
    anneal_test::set_atom_slot(*job, 2, 1, 0.2f);
    Phase_Modes& pm = st.r.atom_tables.Modes[0];
    pm.Vector_Mode_Count = 2;
    pm.Amplitude_Count = 1;
    pm.Vector_Modes = {{1, "B1", "GM1+", 0.5f, {0.1f, 0.0f, 0.0f}}, {1, "B1", "GM1+", 0.25f, {0.1f, 0.0f, 0.0f}}};
    anneal_test::set_phase_slot(*job, 98, 0.8f);
    anneal_test::reflection(*job, 2, 1, 0, 0, 0.1f, 1.0f);
    std::array<std::array<float, 3>, 3> g{};
    ASSERT_TRUE(Anneal_Form_Factors(*job, 1, 1, 0, 2, 2, g));
    for (const float amp : {0.8f, -0.4f}) {
        anneal_test::phase_value(*job, 98) = amp;
        job->mode_positions.Ready[0] = false;
        const double x = 0.2 + amp * 0.075;
        for (int h = 1; h <= 3; ++h) {
            float v = 0;
            Sfac_Modes_Simple(*job, 1, 2, 2, 1, 1, 2, 0, 1, {float(h), 0, 0}, 0.0f, v);
            EXPECT_NEAR(v, 34.0 + 30.0 * std::cos(2 * M_PI * h * x), 1e-4) << amp << " " << h;
        }
    }
    // The model's own coordinate stays where it is.
    EXPECT_FLOAT_EQ(anneal_test::atom_value(*job, 2, 1), 0.2f);
}

}  // namespace
}  // namespace kestrel::engine
