// SPDX-License-Identifier: GPL-3.0-or-later
// The reports of the rigid-body refinement set-up on the listing: the phase
// header, a standard group's block and atom lines, a satellite's reference
// line and distances, a free atom's Uij conversion, a TLS group's tensors.
// The numbers are the fixture structures' own inputs or simple functions of
// them written out by hand below.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "engine_checks.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "rigid_fixture.hpp"

namespace kestrel::engine {
namespace {

using test::Lines;

struct Listing {
    test::Scratch_Dir dir;
    test::Stop_Capture capture;
    Listing() {
        for (int u : {Listing_Unit, Summary_Unit})
            core::unit_open(u, "unit" + std::to_string(u) + ".txt", core::Open_Status::Unknown, core::Open_Action::Write);
    }
    Lines lines(int unit) {
        core::unit_close(unit);
        std::istringstream in(dir.read("unit" + std::to_string(unit) + ".txt"));
        Lines v;
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
};

bool has(const Lines& l, const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); }

TEST(Rigid_Reports, StandardAndSatelliteGroups) {
    Listing out;
    rigid_fixture::Structure s = rigid_fixture::structure("C2c_satellite");
    s.rows[0].cols[5] = -1.0;   // reports of group 1
    s.rows[3].cols[5] = -2.01;  // and of its satellite
    auto job = rigid_fixture::job_of(s);
    Rigid_Body_TLS(*job, 1, 1, static_cast<int>(s.rows.size()), 0);
    const Lines l = out.lines(Listing_Unit);
    EXPECT_TRUE(has(l, " ==========> Phase  1"));
    EXPECT_TRUE(has(l, " ==> Standard option : rigid-body group C  Nr  1"));
    EXPECT_TRUE(has(l, " Nr   X     Y     Z     Biso      D     Alpha     Rz"));
    // The orientation line: origin (0.12, 0.21, 0.09), theta 0.6, phi 0.9, chi 0.35.
    EXPECT_TRUE(has(l, " C  : 0.120 0.210 0.090    Theta : 0.600  Phi : 0.900  Chi : 0.350")) << [&] {
        std::string t;
        for (const auto& x : l) t += x + "\n";
        return t;
    }();
    // The satellite hangs on atom 2 (C2) of group 1, without atom B.
    EXPECT_TRUE(has(l, " ==> Satellite group N  Nr  2  -> reference atoms : (C2    ,C2    ) of group Nr  1"));
    // Its first atom sits at r = 1.1 from A: D(1-2) 1.100.
    bool distance = false;
    for (const auto& x : l) distance = distance || (x.find(" D( 1- 2) : 1.100") != std::string::npos);
    EXPECT_TRUE(distance);
    // The first atom of group 1 at the origin: r = theta = phi = 0 (KIND 1, (0, 0, 0)).
    EXPECT_TRUE(has(l, "  1 0.120 0.210 0.090   1.000   0.000   0.000   0.000"));
}

TEST(Rigid_Reports, FreeAtomUijConversionAndTlsBlock) {
    Listing out;
    rigid_fixture::Structure p1 = rigid_fixture::structure("P1_group");
    auto job = rigid_fixture::job_of(p1);
    Rigid_Body_TLS(*job, 1, 1, static_cast<int>(p1.rows.size()), 0);
    rigid_fixture::Structure t = rigid_fixture::structure("P-1_tls");
    t.rows[0].cols[5] = -5.01;
    auto tls = rigid_fixture::job_of(t);
    tls->state.r.cycle.Current_Cycle = 3;
    tls->state.r.run.NCY = 3;
    Rigid_Body_TLS(*tls, 1, 1, static_cast<int>(t.rows.size()), 0);
    const Lines l = out.lines(Listing_Unit), s = out.lines(Summary_Unit);
    // Column 8 of Fe is negative: its conversion and betas.
    EXPECT_TRUE(has(l, "==> Converting Uij factors into Betaij factors"));
    bool betas = false;
    for (const auto& x : l) betas = betas || x.rfind(" Betaij:    0.01037   0.00941", 0) == 0;
    EXPECT_TRUE(betas);
    // The TLS block: T11 0.0120, 100 T and (180/pi)^2 L diagonalised; the
    // last cycle copies them to the summary.
    bool t_line = false;
    for (const auto& x : l) t_line = t_line || x.rfind(" T= |       0.0150 0.0030 | L= |", 0) == 0;
    EXPECT_TRUE(t_line);
    EXPECT_TRUE(has(s, " => TL-tensors of RBG defined for the refined phase(s) below:"));
    EXPECT_TRUE(has(l, " => Diagonalization of L-tensor(degrees**2) of RBG no. 1(C )"));
}

// The ORT file of the phase, named by the control code and the phase
// number, once per job: per free atom its position and betas, per TLS atom
// its position and the betas of its TLS tensor; group atoms of other
// groups get no records.
TEST(Rigid_Reports, OrtFileOfThePhase) {
    Listing out;
    engine_session().files.Control_Code = (out.dir.path() / "job").string();
    rigid_fixture::Structure s = rigid_fixture::structure("P1_group");
    auto job = rigid_fixture::job_of(s);
    Rigid_Body_TLS(*job, 1, 1, static_cast<int>(s.rows.size()), 0);
    std::istringstream in(out.dir.read("job1.ort"));
    Lines l;
    for (std::string x; std::getline(in, x);) l.push_back(x);
    ASSERT_EQ(l.size(), 4u);  // the two free atoms
    // (A,A2,I2,3F8.5) and (A,A2,I2,1X,6F8.5); the Fe betas from cctbx's U*.
    EXPECT_EQ(l[0], "ATOM      Fe 5 0.61000 0.12000 0.83000");
    EXPECT_EQ(l[1].substr(0, 30), "BETA      Fe 5  0.01037 0.0094");
    EXPECT_EQ(l[2], "ATOM      S  6 0.05000 0.71000 0.28000");
    EXPECT_TRUE(job->state.r.rigid.Ort_File_Done);
    // Written once per job: a second set-up leaves it.
    out.dir.write("job1.ort", "kept\n");
    Rigid_Body_TLS(*job, 1, 1, static_cast<int>(s.rows.size()), 0);
    EXPECT_EQ(out.dir.read("job1.ort"), "kept\n");
}

}  // namespace
}  // namespace kestrel::engine
