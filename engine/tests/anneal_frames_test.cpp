// SPDX-License-Identifier: GPL-3.0-or-later
// The searches' scene and frame writers, every line written by hand from the
// layouts: the scene of a symmetry-mode phase (displaced positions, colour
// and bond lines), crystal frames (orbits, tags on the first frame of a job
// only), magnetic frames (operator list, images, moment matrices, phases,
// the inverted operators of a centric phase, the cone form) and the
// reduction into the cell.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/anneal/anneal_frames.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

void cell_and_group(Engine_Job& job, int k, std::array<float, 6> c, const char* symbol) {
    auto& st = job.state;
    const auto p = static_cast<std::size_t>(k - 1);
    st.r.phase_pattern[0][p].Cell_Parameters = c;
    crystal::Build_Crystal_Cell({c[0], c[1], c[2]}, {c[3], c[4], c[5]}, st.kept.structure[p].Cell, "A");
    symmetry::Set_SpaceGroup(symbol, st.kept.structure[p].Group);
    st.r.phase[p].Space_Group_Symbol = symbol;
}

Atom_Entry& atom(Engine_Job& job, int index, const char* label, const char* typ, std::array<float, 3> x,
                 const char* comment = "") {
    Atom_Entry& a = job.state.r.atoms[static_cast<std::size_t>(index)];
    a.Atom = label;
    a.Typ = typ;
    for (std::size_t i = 0; i < 3; ++i) a.Atom_Value[i] = x[i];
    a.Atom_Comment = comment;
    a.N_t = 1;
    return a;
}

template <class F>
Lines written(F&& write) {
    EXPECT_EQ(core::unit_open(131, "frames.txt", core::Open_Status::Replace, core::Open_Action::Write), 0);
    write(131);
    EXPECT_EQ(core::unit_close(131), 0);
    Lines l;
    std::ifstream in("frames.txt");
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
}

TEST(AnnealFrames, ReductionIntoTheCell) {
    struct Case {
        float x, reduced, shift;
    };
    // 0.999995 is 0.99999 or more: one cell down, to about -5e-6, which the
    // next pass leaves (it is below 0 only after the +1 test of that pass).
    for (const Case& c : {Case{0.999995f, 0.999995f - 1.0f, -1.0f}, Case{1.0f, 0.0f, -1.0f}, Case{-0.25f, 0.75f, 1.0f},
                          Case{0.5f, 0.5f, 0.0f}, Case{-3.25f, 0.75f, 4.0f}, Case{7.5f, 0.5f, -7.0f}}) {
        core::Vec3<float> x{c.x, 0.5f, 0.5f}, T{};
        Reduce_Frame_Position(x, T);
        EXPECT_NEAR(x[0], c.reduced, 1e-6f) << c.x;
        EXPECT_EQ(T[0], c.shift) << c.x;
        EXPECT_EQ(T[1], 0.0f);
    }
    core::Vec3<float> x{NAN, 0.25f, -0.5f}, T{};
    Reduce_Frame_Position(x, T);  // ends, the non-finite coordinate untouched
    EXPECT_TRUE(std::isnan(x[0]));
    EXPECT_EQ(T, (core::Vec3<float>{0.0f, 0.0f, 1.0f}));
}

TEST(AnnealFrames, SceneOfASymmetryModePhase) {
    Scratch_Dir dir;
    Engine_Job job;
    auto& r = job.state.r;
    Phase_Control& pc = r.phase[0];
    pc.Nat = 2;
    pc.Jbt = 6;
    cell_and_group(job, 1, {5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f}, "P 1 21/c 1");
    atom(job, 0, "Ti1", "TI", {0.1f, 0.2f, 0.3f}, "# COLOR RED");
    const std::string o1 = "# COLOR DARKGREEN BOND Ti O 1.5 2.2 CONN O Ti";
    atom(job, 1, "O1", "O", {-0.25f, 0.5f, 0.0f}, o1.c_str());
    const std::string o1_80 = o1 + std::string(80 - o1.size(), ' ');
    // Mode 1 moves Ti1 by 0.5 x amplitude 0.04 along (0.5, 0, -1):
    // x = 0.1 + 0.01, z = 0.3 - 0.02. O1 is not moved.
    Phase_Modes& pm = r.atom_tables.Modes[0];
    pm.Amplitude_Count = 1;
    pm.Vector_Mode_Count = 1;
    pm.Vector_Modes = {Vector_Mode{1, "Ti1", "GM1+", 0.5f, {0.5f, 0.0f, -1.0f}}};
    r.phase_params[0].ref().Par_Value[0][97] = 0.04f;
    const Lines l = written([&](int u) { Write_Anneal_Scene(job, 1, u); });
    expect_lines(l, {
                        "!Title: Current Structure output by Simulated Annealing",
                        "SPACEG P 1 21/c 1" + std::string(63, ' '),
                        "CELL      5.00000     6.00000     7.00000      90.000     100.000      90.000" +
                            std::string(3, ' '),
                        "box -0.29 1.29  -0.31 1.31 -0.25 1.25",
                        // The attribute text keeps what comes before the colour
                        // name, the name becomes its four values.
                        "Atom Ti1    TI   0.11000     0.20000     0.28000   COLOR  1.00 0.00 0.00 1.00",
                        "Atom O1     O   -0.25000     0.50000     0.00000   COLOR  0.00 0.39 0.00 1.00",
                        // From each keyword to the end of the 80-character comment.
                        o1_80.substr(o1.find("BOND")),
                        o1_80.substr(o1.find("CONN")),
                    });
    pc.Nat = 0;
    EXPECT_TRUE(written([&](int u) { Write_Anneal_Scene(job, 1, u); }).empty());
}

TEST(AnnealFrames, CrystalFramesTagOnlyTheFirstFrameOfAJob) {
    Scratch_Dir dir;
    Engine_Job job;
    job.state.r.phase[0].Nat = 1;
    cell_and_group(job, 1, {5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f}, "P -1");
    atom(job, 0, "C1", "C", {0.125f, 0.25f, -0.375f});
    const Lines first = written([&](int u) { Write_Anneal_Frame_Crystal(job, 1, 0, u); });
    // The orbit in the cell: the atom (z + 1), then -x reduced.
    expect_lines(first, {"   ", "    0.12500000    0.25000000    0.62500000          C     C1        ",
                         "    0.87500000    0.75000000    0.37500000          C     C1        "});
    const Lines second = written([&](int u) { Write_Anneal_Frame_Crystal(job, 1, 0, u); });
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[1], "    0.12500000    0.25000000    0.62500000" + std::string(26, ' '));
    // A new job's frames file names its atoms again.
    job.anneal_frames.clear();
    EXPECT_EQ(written([&](int u) { Write_Anneal_Frame_Crystal(job, 1, 0, u); }), first);
}

// A magnetic phase in P 1 2 1 with k = (1/2, 0, 0): operator 2 reverses the
// moment (matrix code -1) and adds a phase of 0.125 cycles.
void magnetic_phase(Engine_Job& job, int k, int atoms_before) {
    auto& r = job.state.r;
    const auto p = static_cast<std::size_t>(k - 1);
    Phase_Control& pc = r.phase[p];
    pc.Nat = 2;
    pc.Jbt = 1;
    pc.Cen = 1;
    pc.Nvk = 1;
    r.vectors[p].Value = {{0.5f, 0.0f, 0.0f}};
    cell_and_group(job, k, {5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f}, "P 1 2 1");
    r.symmetry[p].Mag_Matrix_Code[0][0] = 1;
    r.symmetry[p].Mag_Matrix_Code[1][0] = -1;
    r.symmetry[p].Mag_Matrix_Phase[1][0] = 0.125f;
    Atom_Entry& a = atom(job, atoms_before, "Fe1", "MFE3", {0.1f, 0.2f, 0.3f});
    a.Mag = 1;
    a.Vek = 1;
    a.Atom_Value[5] = 1.0f;
    a.Atom_Value[6] = 2.0f;
    a.Atom_Value[7] = 3.0f;
    a.Atom_Value[11] = 0.25f;
    Atom_Entry& b = atom(job, atoms_before + 1, "Fe1", "MFE3", {0.1f, 0.2f, 0.3f});
    b.Mag = 0;
    b.Vek = 2;  // a second wave of the same atom: moment lines only
    b.Atom_Value[8] = 0.5f;
}

TEST(AnnealFrames, MagneticFrameImagesMomentsAndPhases) {
    Scratch_Dir dir;
    Engine_Job job;
    magnetic_phase(job, 1, 0);
    const Lines l = written([&](int u) { Write_Anneal_Frame_Magnetic(job, 1, 0, u); });
    // Image 2 of (0.1, 0.2, 0.3) is (-0.1, 0.2, -0.3), reduced by T = (1, 0, 1):
    // phase k.T + MagPh + 0.125 = 0.5 + 0.25 + 0.125. The second wave takes
    // vector 2, which the phase lacks: k = 0, identity matrices.
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[0], "MULT   2  2");
    EXPECT_EQ(l[1].substr(0, 5), "SYMM ");
    EXPECT_NE(l[1].find("x,y,z"), std::string::npos);
    EXPECT_NE(l[2].find("-x,y,-z"), std::string::npos);
    const Lines body(l.begin() + 3, l.end());
    expect_lines(body, {
                           "     2",
                           "ATOM Fe1         0.10000     0.20000     0.30000     MFE3",
                           "Sk_j           1.00000     2.00000     3.00000     0.00000     0.00000     0.00000  0.25000",
                           "ATOM Fe1         0.90000     0.20000     0.70000     MFE3",
                           "Sk_j          -1.00000    -2.00000    -3.00000    -0.00000    -0.00000    -0.00000  0.87500",
                           "Sk_j           0.00000     0.00000     0.00000     0.50000     0.00000     0.00000  0.00000",
                           "Sk_j           0.00000     0.00000     0.00000     0.50000     0.00000     0.00000  0.00000",
                       });
    // Later frames of the job write no operator lines.
    const Lines again = written([&](int u) { Write_Anneal_Frame_Magnetic(job, 1, 0, u); });
    EXPECT_EQ(again, body);
}

TEST(AnnealFrames, EachMagneticPhaseKeepsItsOwnOperators) {
    Scratch_Dir dir;
    Engine_Job job;
    magnetic_phase(job, 1, 0);
    magnetic_phase(job, 2, 2);
    cell_and_group(job, 2, {5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f}, "P 1");
    const Lines one = written([&](int u) { Write_Anneal_Frame_Magnetic(job, 1, 0, u); });
    const Lines two = written([&](int u) { Write_Anneal_Frame_Magnetic(job, 2, 2, u); });
    EXPECT_EQ(two[0], "MULT   1  1");
    // Phase 1 after phase 2's set-up: still its two operators.
    const Lines back = written([&](int u) { Write_Anneal_Frame_Magnetic(job, 1, 0, u); });
    EXPECT_EQ(back, Lines(one.begin() + 3, one.end()));
    // A new job sets the operators up again.
    job.anneal_frames.clear();
    EXPECT_EQ(written([&](int u) { Write_Anneal_Frame_Magnetic(job, 1, 0, u); }), one);
}

TEST(AnnealFrames, CentricPhaseAddsTheInvertedOperators) {
    Scratch_Dir dir;
    Engine_Job job;
    magnetic_phase(job, 1, 0);
    job.state.r.phase[0].Cen = 2;
    job.state.r.phase[0].Nat = 1;
    cell_and_group(job, 1, {5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f}, "P 1");
    const Lines l = written([&](int u) { Write_Anneal_Frame_Magnetic(job, 1, 0, u); });
    // -x of (0.1, 0.2, 0.3) reduced by T = (1, 1, 1): phase 0.5 + 0.25, with
    // operator 1's matrix (code 1) and no added phase.
    expect_lines(l, {
                        "MULT   2  1",
                        l.at(1),
                        "     2",
                        "ATOM Fe1         0.10000     0.20000     0.30000     MFE3",
                        "Sk_j           1.00000     2.00000     3.00000     0.00000     0.00000     0.00000  0.25000",
                        "ATOM Fe1         0.90000     0.80000     0.70000     MFE3",
                        "Sk_j           1.00000     2.00000     3.00000     0.00000     0.00000     0.00000  0.75000",
                    });
}

TEST(AnnealFrames, ConeFrameOfJobType5) {
    Scratch_Dir dir;
    Engine_Job job;
    magnetic_phase(job, 1, 0);
    auto& r = job.state.r;
    r.phase[0].Jbt = 5;
    r.phase[0].Nat = 1;
    r.phase_pattern[0][0].Irf = 0;
    Atom_Entry& a = r.atoms[0];
    // Modulus 2, cone angle 60 degrees, phase 0.1; the axis along a (phi0 0,
    // theta0 90) in a cell with gamma 90: u = (1, 0, 0), R = (m, 180, 0) =
    // (0, 0, 2), I = (m, -90, 90) = (0, -2, 0), A = 2 cos 60 u = (1, 0, 0).
    a.Atom_Value[5] = 2.0f;
    a.Atom_Value[6] = 60.0f;
    a.Atom_Value[7] = 0.1f;
    a.Atom_Value[8] = 0.0f;
    a.Atom_Value[9] = 90.0f;
    a.Atom_Value[11] = 0.0f;
    a.Atom_Value[0] = 1.1f;  // reduced to 0.1 with T = (-1, 0, 0)
    const Lines l = written([&](int u) { Write_Anneal_Frame_Magnetic(job, 1, 0, u); });
    // One operator (Jbt 5), psi = 0.1 + k.T - k.x = 0.1 - 0.5 - 0.05.
    // The SYMM lines still name the group's two operators.
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[0], "MULT   1  2");
    EXPECT_EQ(l[3], "     1");
    EXPECT_EQ(l[4], "ATOM Fe1         0.10000     0.20000     0.30000     MFE3");
    EXPECT_EQ(l[5], "Sk_j           1.00000     0.00000     0.00000     0.00000     0.00000     0.00000  0.00000");
    // sin(0) cos(180) is a negative zero, printed with its sign.
    EXPECT_EQ(l[6], "Sk_j          -0.00000     0.00000     2.00000     0.00000    -2.00000     0.00000 -0.45000");
}

}  // namespace
}  // namespace kestrel::engine
