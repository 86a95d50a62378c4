// SPDX-License-Identifier: GPL-3.0-or-later
// Rigid-body phases against cctbx: the placed atoms (scipy rotations, cctbx
// fractionalize) and F^2 by cctbx's direct summation of the placed atoms
// (P1 with a free Uij atom, P-1 with a TLS group about its centre of mass,
// C2/c with a satellite group), from tests/data/rigid/rigid_reference.txt;
// the Uij conversion against cctbx's u_cart_as_u_star in a monoclinic cell;
// the set-up's stops; the once-per-cycle rebuild and its reset between jobs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine_checks.hpp"
#include "kestrel/engine/structure_factors/crystal_kernels.hpp"
#include "rigid_fixture.hpp"

namespace kestrel::engine {
namespace {

using rigid_fixture::job_of;
using rigid_fixture::structure;

float f2_of(Engine_Job& job, Strf_Context& ctx, const rigid_fixture::Structure& s, std::size_t k, bool simple = false) {
    const auto& r = s.refl[k];
    const std::array<float, 3> h{float(r.h[0]), float(r.h[1]), float(r.h[2])};
    float f2 = 0.0f;
    const auto& pc = job.state.r.phase[0];
    if (simple)
        Sfac_Rigid_Body_Simple(job, ctx, 1, int(k) + 1, 1, pc.Nsym, pc.Nat, 0, s.icent, h, float(r.s2), f2);
    else
        Sfac_Rigid_Body_Phase(job, ctx, 1, int(k) + 1, 1, pc.Nsym, pc.Nat, 0, s.icent, h, float(r.s2), f2, {});
    return f2;
}

void expect_placed(const Engine_Job& job, const rigid_fixture::Structure& s) {
    for (std::size_t j = 0; j < s.rows.size(); ++j)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(job.state.r.atoms[j].Atom_Value[c], s.rows[j].placed[c], 2e-6) << s.name << " " << s.rows[j].label;
}

void expect_f2(Engine_Job& job, const rigid_fixture::Structure& s, bool simple = false) {
    Strf_Context ctx;
    double fmax = 0;
    for (const auto& r : s.refl) fmax = std::max(fmax, r.f2);
    for (std::size_t k = 0; k < s.refl.size(); ++k) {
        const double want = s.refl[k].f2;
        EXPECT_NEAR(f2_of(job, ctx, s, k, simple), want, 2e-5 * fmax + 1e-4 * want)
            << s.name << " " << s.refl[k].h[0] << " " << s.refl[k].h[1] << " " << s.refl[k].h[2];
    }
}

TEST(Rigid_Structure_Factors, GroupAndFreeAtomsInP1EqualCctbx) {
    test::Stop_Capture capture;
    const auto& s = structure("P1_group");
    auto job = job_of(s);
    expect_f2(*job, s);
    expect_placed(*job, s);
    // The free atom's Uij became betas (2 pi^2 P U P^T), column 7 cleared.
    const auto& fe = job->state.r.atoms[4].Atom_Value;
    ASSERT_EQ(s.extra.at("betas").size(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(fe[12 + k], s.extra.at("betas")[k], 2e-7) << k;
    EXPECT_EQ(fe[6], 0.0f);
}

TEST(Rigid_Structure_Factors, TlsGroupAboutItsCentreOfMassInPminus1EqualsCctbx) {
    test::Stop_Capture capture;
    const auto& s = structure("P-1_tls");
    auto job = job_of(s);
    expect_f2(*job, s);
    expect_placed(*job, s);
    const Rigid_Group& g = job->state.r.rigid.Groups.at(0);
    EXPECT_EQ(g.TLS_Flag, 1);
    EXPECT_EQ(g.TLS_First_Slot, 98);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(g.Centre_Of_Mass[c], s.extra.at("com")[c], 2e-6);
    EXPECT_NEAR(g.Total_Mass, 12.01 + 16.0 + 14.01 + 16.0, 1e-4);
}

TEST(Rigid_Structure_Factors, SatelliteGroupInC2cEqualsCctbx) {
    test::Stop_Capture capture;
    const auto& s = structure("C2c_satellite");
    auto job = job_of(s);
    expect_f2(*job, s);
    expect_placed(*job, s);
    // The satellite's origin is its reference atom A.
    const Rigid_Group& sat = job->state.r.rigid.Groups.at(1);
    EXPECT_EQ(sat.Reference_Group, 1);
    EXPECT_EQ(sat.Reference_Atom_A, 2);
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(sat.Origin[c], job->state.r.atoms[1].Atom_Value[c]);
}

// The search kernel places types 1 and 2 the same way (the satellite with
// chi 0, so its structure is the refinement's only when chi is 0).
TEST(Rigid_Structure_Factors, SimpleKernelEqualsCctbxForAStandardGroup) {
    test::Stop_Capture capture;
    const auto& s = structure("P1_group");
    auto job = job_of(s);
    // Betas as the refinement set-up leaves them (the search kernel does no
    // conversion).
    auto& fe = job->state.r.atoms[4].Atom_Value;
    for (int k = 0; k < 6; ++k) fe[12 + k] = float(s.extra.at("betas")[k]);
    fe[6] = 0.0f;
    expect_f2(*job, s, true);
    expect_placed(*job, s);
}

TEST(Rigid_Structure_Factors, UijBecomeBetasAsCctbxUStar) {
    test::Stop_Capture capture;
    const auto& ref = rigid_fixture::reference();
    for (const auto& c : ref.ustar) {
        rigid_fixture::Structure s;
        s.name = "ustar";
        s.cell = ref.ustar_cell;
        s.rot = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
        s.trans = {{0, 0, 0}};
        s.scattering["Fe"] = 26.0;
        rigid_fixture::Row row;
        row.label = "Fe";
        row.type = "Fe";
        row.cols = {0.1, 0.2, 0.3, 0.0, 1.0, 0.0, 1.0};
        for (int k = 0; k < 6; ++k) row.cols[12 + k] = c.u[k];
        s.rows = {row};
        auto job = job_of(s);
        Rigid_Body_TLS(*job, 1, 1, 1, 0);
        const auto& v = job->state.r.atoms[0].Atom_Value;
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(v[12 + k], c.beta[k], 1e-8 + 1e-5 * std::abs(c.beta[k])) << k;
        // Converted once: column 7 is 0 and a second set-up leaves the betas.
        EXPECT_EQ(v[6], 0.0f);
        const auto betas = v;
        Rigid_Body_TLS(*job, 1, 1, 1, 0);
        EXPECT_EQ(job->state.r.atoms[0].Atom_Value, betas);
    }
}

// The groups are built once per cycle; a new job starts from its own.
TEST(Rigid_Structure_Factors, GroupsAreRebuiltPerCycleAndPerJob) {
    test::Stop_Capture capture;
    const auto& s = structure("P1_group");
    auto job = job_of(s);
    Strf_Context ctx;
    const float f0 = f2_of(*job, ctx, s, 0);
    // Within the cycle a changed angle is not seen ...
    job->state.r.atoms[0].Atom_Value[6] += 0.3f;
    EXPECT_EQ(f2_of(*job, ctx, s, 0), f0);
    // ... the next cycle rebuilds the group.
    job->state.r.cycle.Current_Cycle = 2;
    EXPECT_NE(f2_of(*job, ctx, s, 0), f0);
    // A second job in the same process, whose first cycle has the number
    // the last job's stamp holds, builds its own groups.
    Reset_Global_State(*job);
    const auto& t = structure("C2c_satellite");
    rigid_fixture::fill(*job, t);
    job->state.r.cycle.Current_Cycle = 2;
    expect_f2(*job, t);
    expect_placed(*job, t);
}

// A group framed by three points (P6 3): its atoms keep their positions,
// their columns 9-11 receive spherical coordinates in the frame, P6 becomes
// 1; in the next cycle the group, now standard, places them where they were.
TEST(Rigid_Structure_Factors, ThreePointGroupBecomesAStandardGroup) {
    test::Stop_Capture capture;
    rigid_fixture::Structure s = structure("C2c_satellite");
    s.rows.resize(3);
    auto job = job_of(s);
    auto& first = job->state.r.atoms[0].Atom_Value;
    first[5] = 3.0f;
    // P0 the first atom, P1 the second atom's position, P2 (the origin) a third point.
    for (int c = 0; c < 3; ++c) first[8 + c] = job->state.r.atoms[1].Atom_Value[c];
    first[11] = 0.05f;
    first[12] = 0.33f;
    first[13] = 0.02f;
    std::array<std::array<float, 3>, 3> before{};
    for (int j = 0; j < 3; ++j)
        for (int c = 0; c < 3; ++c) before[j][c] = job->state.r.atoms[j].Atom_Value[c];
    Rigid_Body_TLS(*job, 1, 1, 3, 0);
    EXPECT_EQ(first[5], 1.0f);
    for (int j = 0; j < 3; ++j) {
        const auto& a = job->state.r.atoms[j];
        EXPECT_EQ(a.Mag, 0);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(a.Atom_Value[c], before[j][c], 2e-6) << j;
            EXPECT_EQ(a.Atom_Value[8 + c], job->state.r.rigid.Atom_Spherical[j][c]);
        }
    }
    job->state.r.cycle.Current_Cycle = 2;
    Prepare_Rigid_Body_Phase(*job, 1, 1, true);
    EXPECT_EQ(job->state.r.rigid.Groups.at(0).Type, 1);
    for (int j = 0; j < 3; ++j)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(job->state.r.atoms[j].Atom_Value[c], before[j][c], 2e-6) << j;
}

struct Stop_Case {
    const char* name;
    std::function<void(Engine_State&)> edit;
    const char* screen;  // a screen line before the stop ("" none)
    const char* stop;
};

TEST(Rigid_Structure_Factors, BadGroupCodesStopWithTheirMessages) {
    const Stop_Case cases[] = {
        {"unknown type", [](Engine_State& st) { st.r.atoms[0].Atom_Value[5] = 7.0f; },
         " => Group No 1 unknown option", " abs(P6) must be equal to: 1, 2, 3, 4 OR 5"},
        {"prefix", [](Engine_State& st) { st.r.atoms[2].Atom = "N3"; },
         " =>PB : Atoms in a group must have the same label i.e \"C \"", "  Atoms in a group must have the same label"},
        {"satellite atom A outside the phase", [](Engine_State& st) { st.r.atoms[3].Atom_Value[15] = 40.0f; },
         " => The satellite group No 2 has not a reference group", " Satellite group without ref. group"},
        {"satellite atom B outside the phase", [](Engine_State& st) { st.r.atoms[3].Atom_Value[15] = 2.99f; },
         " => The satellite group No 2 has not a reference group", " Satellite group without ref. group"},
        {"refined Z-matrix distance", [](Engine_State& st) {
             st.r.atoms[0].Atom_Value[5] = 4.0f;
             st.r.atoms[1].Atom_Number[8] = 3;
         }, " Z-matrix atom C2 of phase 1: distance, bond angle and torsion cannot be refined (give them code 0)",
         " Z-matrix atom C2"},
        {"mass missing", [](Engine_State& st) {
             st.r.atoms[0].Atom_Value[5] = 1.01f;
             st.r.atoms[1].Typ = "Xe";
         }, " => Undefined atom : Xe   in centre of mass calculations", " Problem with IPG=1 option"},
    };
    for (const Stop_Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Stop_Capture capture;
        const auto& s = structure("C2c_satellite");
        auto job = job_of(s);
        c.edit(job->state);
        EXPECT_THROW(Rigid_Body_TLS(*job, 1, 1, job->state.r.phase[0].Nat, 0), test::Stopped);
        bool screen = false, stop = false;
        for (const auto& l : capture.lines) {
            if (l.find(c.screen) != std::string::npos) screen = true;
            if (l.find(c.stop) != std::string::npos) stop = true;
        }
        EXPECT_TRUE(screen) << c.screen;
        EXPECT_TRUE(stop) << c.stop;
    }
}

// TLS slots: the 81st group of a phase ends at slot 1798; an 82nd stops.
TEST(Rigid_Structure_Factors, TlsSlotsStopBeforeThePhaseParametersEnd) {
    test::Stop_Capture capture;
    rigid_fixture::Structure s = structure("P-1_tls");
    s.rows.resize(1);
    auto make = [&](int groups) {
        rigid_fixture::Structure t = s;
        t.rows.clear();
        for (int g = 0; g < groups; ++g) {
            rigid_fixture::Row r = s.rows[0];
            r.label = "C1";
            r.cols[5] = 5.0;
            t.rows.push_back(r);
        }
        t.tls.clear();
        return t;
    };
    {
        auto t = make(81);
        auto job = job_of(t);
        Rigid_Body_TLS(*job, 1, 1, 81, 0);
        EXPECT_EQ(job->state.r.rigid.Groups.back().TLS_First_Slot, 1778);
    }
    auto t = make(82);
    auto job = job_of(t);
    EXPECT_THROW(Rigid_Body_TLS(*job, 1, 1, 82, 0), test::Stopped);
    bool seen = false;
    for (const auto& l : capture.lines) seen = seen || l.find("Dimension out of range with TLS option") != std::string::npos;
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace kestrel::engine
