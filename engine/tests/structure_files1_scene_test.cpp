// SPDX-License-Identifier: GPL-3.0-or-later
// The magnetic block of scene files and the moments of its SKP lines, every
// line written by hand from the layouts: a magnetic phase of its own (two
// propagation vectors, the operator lines twice for a centric phase, two
// table atoms on one site), a phase with nuclear and magnetic structure whose
// operators come from its group and their time reversal, a block appended to
// another phase's file, and a table of the moment forms.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_outputs.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

Atom_Entry& magnetic_atom(Engine_Job& job, int index, const char* label, int mag, int vek, std::array<float, 3> x,
                          std::array<float, 6> moment, float magph, const char* comment, int n_t = 1) {
    Atom_Entry& a = job.state.r.atoms[static_cast<std::size_t>(index)];
    a.Atom = label;
    a.Typ = "MFE3";
    a.Mag = mag;
    a.Vek = vek;
    a.N_t = n_t;
    for (std::size_t i = 0; i < 3; ++i) a.Atom_Value[i] = x[i];
    for (std::size_t i = 0; i < 6; ++i) a.Atom_Value[5 + i] = moment[i];
    a.Atom_Value[11] = magph;
    a.Atom_Comment = comment;
    return a;
}

void cell_and_group(Engine_Job& job, int k, float a, const char* symbol) {
    auto& st = job.state;
    st.r.phase_pattern[0][static_cast<std::size_t>(k - 1)].Cell_Parameters = {a, a, a, 90.0f, 90.0f, 90.0f};
    crystal::Build_Crystal_Cell({a, a, a}, {90.0f, 90.0f, 90.0f}, st.kept.structure[static_cast<std::size_t>(k - 1)].Cell,
                                "A");
    symmetry::Set_SpaceGroup(symbol, st.kept.structure[static_cast<std::size_t>(k - 1)].Group);
    st.r.phase[static_cast<std::size_t>(k - 1)].Space_Group_Symbol = symbol;
}

// A magnetic phase in P 1 with two vectors and the operator lines of a
// centric phase.
void magnetic_phase(Engine_Job& job) {
    auto& r = job.state.r;
    Phase_Control& pc = r.phase[0];
    pc.Phase_Name = "Fe magnetic";
    pc.Nat = 2;
    pc.Jbt = 1;
    pc.Isy = -1;
    pc.Cen = 2;
    pc.Sym_Lines = {"SYMM -x,y+1/2,-z", "MSYM -u,v,-w,0.0"};
    pc.Sym_Line_Count = 2;
    pc.Nvk = 2;
    pc.Nvk_Sign_Marker = "N";
    r.vectors[0].Value = {{0.5f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f}};
    cell_and_group(job, 1, 5.0f, "P 1");
    magnetic_atom(job, 0, "Fe1", 1, 1, {0.1f, 0.2f, 0.3f}, {1, 2, 3, 0.5f, 0, 0}, 0.25f,
                  "# COLOR GREEN       BOND Fe Fe 0 3");
    magnetic_atom(job, 1, "Fe2", 1, 2, {0.1f, 0.2f, 0.3f}, {-1, 0, 0, 0, 0, 0}, 0.0f, "");
}

Lines scene(Engine_Job& job, int k, int first_atom, int host) {
    EXPECT_EQ(core::unit_open(131, "job.qsc", core::Open_Status::Replace, core::Open_Action::Write), 0);
    Write_Qsc_Scene(job, k, first_atom, 131, host);
    EXPECT_EQ(core::unit_close(131), 0);
    Lines l;
    std::ifstream in("job.qsc");
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
}

// "SKP" and nine blanks, vector and set (i3), R and I (3f9.5 each after two
// blanks), the phase (f9.5), two blanks and the attributes.
const std::string skp = "SKP         ";

TEST(SceneMagneticBlock, MagneticPhaseOfItsOwn) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    magnetic_phase(job);
    const Lines l = scene(job, 1, 0, -1);
    // The header part (5 lines: no view, no background), then the block.
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(l[2], "SPACEG P 1                 ");
    const Lines want = {
        " ",
        "{",
        "LATTICE P",
        "K     0.50000   0.00000   0.00000",
        "K     0.00000   0.50000   0.00000",
        "SYMM -x,y+1/2,-z",
        "MSYM -u,v,-w,0.0",
        // Cen 2: again, each SYMM followed by the inversion at the origin.
        "SYMM x,-y+1/2,z",
        "MSYM -u,v,-w,0.0",
        // One MATOM line for the two table atoms on one site, then one SKP
        // line each; Fe1's GREEN (followed by blanks once BOND is cut off)
        // becomes its fractions.
        "MATOM Fe1     Fe      0.10000  0.20000  0.30000  SCALE 1.0 GROUP ",
        skp + "  1  1  1.00000  2.00000  3.00000    0.50000  0.00000  0.00000    0.25000   COLOR  0.00 1.00 0.00 1.00",
        skp + "  2  1 -1.00000  0.00000  0.00000    0.00000  0.00000  0.00000    0.00000  ",
        "}",
    };
    expect_lines(Lines(l.begin() + 5, l.end()), want);
}

TEST(SceneMagneticBlock, AppendedBlockAndDoubledVectors) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    magnetic_phase(job);
    auto& pc = job.state.r.phase[0];
    // Two vectors given with their opposites: four kept, two K lines.
    pc.Nvk = 4;
    pc.Nvk_Sign_Marker = "Y";
    job.state.r.vectors[0].Value.push_back({-0.5f, 0.0f, 0.0f});
    job.state.r.vectors[0].Value.push_back({0.0f, -0.5f, 0.0f});
    pc.Cen = 1;
    job.state.r.atoms[1].Atom_Comment = "#RADIUS 1 POLY Fe";
    job.state.r.atoms[1].Atom_Value[0] = 0.6f;
    const Lines l = scene(job, 1, 0, 2);
    // No header: the block alone; POLY ends the attributes of an appended
    // block.
    const Lines want = {
        " ",
        "{",
        "LATTICE P",
        "K     0.50000   0.00000   0.00000",
        "K     0.00000   0.50000   0.00000",
        "SYMM -x,y+1/2,-z",
        "MSYM -u,v,-w,0.0",
        "MATOM Fe1     Fe      0.10000  0.20000  0.30000  SCALE 1.0 GROUP ",
        skp + "  1  1  1.00000  2.00000  3.00000    0.50000  0.00000  0.00000    0.25000   COLOR  0.00 1.00 0.00 1.00",
        "MATOM Fe2     Fe      0.60000  0.20000  0.30000  SCALE 1.0 GROUP ",
        skp + "  2  1 -1.00000  0.00000  0.00000    0.00000  0.00000  0.00000    0.00000  RADIUS 1",
        "}",
    };
    expect_lines(l, want);
}

TEST(SceneMagneticBlock, NuclearAndMagneticPhaseTakesItsGroupsOperators) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    auto& r = job.state.r;
    Phase_Control& pc = r.phase[0];
    pc.Phase_Name = "FeO";
    pc.Nat = 2;
    pc.Jbt = 10;
    pc.Isy = 0;
    cell_and_group(job, 1, 4.0f, "P 1 2/m 1");
    pc.Cen = 2;
    // Time reversal: +1 for the identity, -1 for the two-fold, +1 for the
    // centre.
    r.symmetry[0].Time_Reversal[0] = 1;
    r.symmetry[0].Time_Reversal[1] = -1;
    r.symmetry[0].Time_Reversal[2] = 1;
    magnetic_atom(job, 0, "O1", 0, 0, {0.5f, 0.5f, 0.5f}, {}, 0.0f, "", 0).Typ = "O";
    magnetic_atom(job, 1, "Fe1", 1, 0, {0.0f, 0.0f, 0.0f}, {0, 3, 0, 0, 0, 0}, 0.0f, "", 3);
    const Lines l = scene(job, 1, 0, -10);
    auto op = [](const char* t) { return "SYMM " + std::string(t) + std::string(50 - std::string(t).size(), ' '); };
    // The block after the ATOM lines; only the atom with a magnetic form
    // factor (N_type 3) is a magnetic atom. The moment operator is the
    // rotation times the time reversal, an improper rotation times -1 once
    // more: the two-fold with -1 gives u,-v,w; the centre with +1 u,v,w;
    // the mirror (centre times two-fold) -1 and improper: u,-v,w.
    const Lines want = {
        " ",
        "{",
        "LATTICE P",
        "K     0.00000   0.00000   0.00000",
        op("x,y,z"),
        "MSYM u,v,w,0.0",
        op("-x,y,-z"),
        "MSYM u,-v,w,0.0",
        op("-x,-y,-z"),
        "MSYM u,v,w,0.0",
        op("x,-y,z"),
        "MSYM u,-v,w,0.0",
        "MATOM Fe1     Fe      0.00000  0.00000  0.00000  SCALE 1.0 GROUP ",
        skp + "  1  1  0.00000  3.00000  0.00000    0.00000  0.00000  0.00000    0.00000  ",
        "}",
    };
    ASSERT_GE(l.size(), want.size());
    expect_lines(Lines(l.end() - static_cast<std::ptrdiff_t>(want.size()), l.end()), want);
}

struct Form_Case {
    const char* name;
    std::function<void(Engine_Job&)> change;
    std::vector<std::string> skp_lines;  // the block's SKP lines, in order
};

// Each case changes the phase of its own (host -1) of MagneticPhaseOfItsOwn
// with only Fe1 (cell 5 A cubic).
const Form_Case form_cases[] = {
    // Spherical (Jbt -1): Rm 2, Rphi 0, Rtheta 90 lies along a; Im 1 with
    // Itheta 0 along c. Components along the axes in the moment's units.
    {"Spherical", [](Engine_Job& j) {
         j.state.r.phase[0].Jbt = -1;
         auto& v = j.state.r.atoms[0].Atom_Value;
         v[5] = 2, v[6] = 0, v[7] = 90, v[8] = 1, v[9] = 0, v[10] = 0;
     },
     {skp + "  1  1  2.00000  0.00000  0.00000    0.00000  0.00000  1.00000    0.25000   COLOR  0.00 1.00 0.00 1.00"}},
    // Helix with Chi = Phi = Theta = 0: R = Mr (1, 0, 0), I = Mi (0, 1, 0).
    {"Helix", [](Engine_Job& j) {
         j.state.r.phase[0].Hel = 2;
         auto& v = j.state.r.atoms[0].Atom_Value;
         v[5] = 1.5f, v[6] = 2, v[7] = 0, v[8] = 0, v[9] = 0;
     },
     {skp + "  1  1  1.50000  0.00000  0.00000    0.00000  2.00000  0.00000    0.25000   COLOR  0.00 1.00 0.00 1.00"}},
    // Helix turned by Chi = 90 about the axis z: u = (0, 1, 0), v = (-1, 0, 0).
    {"Helix_chi_90", [](Engine_Job& j) {
         j.state.r.phase[0].Hel = 2;
         auto& v = j.state.r.atoms[0].Atom_Value;
         v[5] = 1.5f, v[6] = 2, v[7] = 90, v[8] = 0, v[9] = 0;
     },
     {skp + "  1  1  0.00000  1.50000  0.00000   -2.00000  0.00000  0.00000    0.25000   COLOR  0.00 1.00 0.00 1.00"}},
    // Cone (Jbt 5), Mom 2, cone angle 90, axis along c (Phi = Theta = 0),
    // Irf 0: the zero vector first, the ferromagnetic part F = 0 on SKP 1,
    // R = 2 e1 = (2, 0, 0), I = 2 e2 = (0, 2, 0) on SKP 2; phase k.x + Phase
    // + MagPh = 0.5 * 0.1 + 0.1 + 0.25 = 0.4.
    {"Cone", [](Engine_Job& j) {
         j.state.r.phase[0].Jbt = 5;
         j.state.r.phase[0].Nat = 1;
         auto& v = j.state.r.atoms[0].Atom_Value;
         v[5] = 2, v[6] = 90, v[7] = 0.1f, v[8] = 0, v[9] = 0;
     },
     {skp + "  1  1  0.00000  0.00000  0.00000    0.00000  0.00000  0.00000    0.00000   COLOR  0.00 1.00 0.00 1.00",
      skp + "  2  1  2.00000  0.00000  0.00000    0.00000  2.00000  0.00000    0.40000"}},
    // Cone angle 0: only the ferromagnetic part along the axis, 2 c / c.
    {"Cone_angle_0", [](Engine_Job& j) {
         j.state.r.phase[0].Jbt = 5;
         j.state.r.phase[0].Nat = 1;
         auto& v = j.state.r.atoms[0].Atom_Value;
         v[5] = 2, v[6] = 0, v[7] = 0, v[8] = 0, v[9] = 0;
     },
     {skp + "  1  1  0.00000  0.00000  2.00000    0.00000  0.00000  0.00000    0.00000   COLOR  0.00 1.00 0.00 1.00",
      skp + "  2  1  0.00000  0.00000  0.00000    0.00000  0.00000  0.00000    0.30000"}},
    // Basis functions in P -1 (two operators): C1 = 2 real with BR = (1, 0, 0),
    // C2 = 3 imaginary with BR = (0, 1, 0), BI = (0, 0, 1) for operator 1:
    // Re = 2 (1,0,0) - 3 (0,0,1), Im = 3 (0,1,0); operator 2 has no basis
    // vectors, so its copy carries no moment. Set 1 in place of Mag.
    {"Basis_functions", [](Engine_Job& j) {
         auto& st = j.state;
         cell_and_group(j, 1, 5.0f, "P -1");
         Phase_Control& pc = st.r.phase[0];
         pc.Isy = -2;
         pc.Nsym = 2;
         pc.N_Bas = 2;
         pc.MagMat = 1;
         pc.Nat = 1;
         auto& ps = st.r.symmetry[0];
         ps.Basis_Imag_Flags[1] = 1;
         ps.Basis_Real.assign(Phase_Symmetry::basis_size, 0.0f);
         ps.Basis_Imag.assign(Phase_Symmetry::basis_size, 0.0f);
         ps.Basis_Real[Phase_Symmetry::basis_index(0, 0, 0, 0)] = 1;
         ps.Basis_Real[Phase_Symmetry::basis_index(1, 1, 0, 0)] = 1;
         ps.Basis_Imag[Phase_Symmetry::basis_index(2, 1, 0, 0)] = 1;
         auto& v = st.r.atoms[0].Atom_Value;
         v[5] = 2, v[6] = 3;
         st.r.atoms[0].Mag = 1;
     },
     {skp + "  1  1  2.00000  0.00000 -3.00000    0.00000  3.00000  0.00000    0.25000   COLOR  0.00 1.00 0.00 1.00",
      skp + "  1  1  0.00000  0.00000  0.00000    0.00000  0.00000  0.00000    0.25000   COLOR  0.00 1.00 0.00 1.00"}},
};

class SceneMomentForm : public ::testing::TestWithParam<Form_Case> {};

TEST_P(SceneMomentForm, SkpLines) {
    const Form_Case& c = GetParam();
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    magnetic_phase(job);
    job.state.r.phase[0].Nat = 1;
    job.state.r.phase[0].Sym_Line_Count = 0;
    c.change(job);
    // A component that is zero by the geometry comes out of the single-
    // precision trigonometry and the cell matrices as +-1e-8: its sign is
    // not part of the moment, so "-0.00000" reads as " 0.00000" here.
    Lines got;
    for (std::string s : scene(job, 1, 0, -1)) {
        if (s.rfind("SKP", 0) != 0) continue;
        for (std::size_t p; (p = s.find("-0.00000")) != std::string::npos;) s.replace(p, 8, " 0.00000");
        got.push_back(s);
    }
    expect_lines(got, Lines(c.skp_lines.begin(), c.skp_lines.end()));
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneMomentForm, ::testing::ValuesIn(form_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SceneMagneticBlock, BasisCopiesAndEnvelope) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    magnetic_phase(job);
    form_cases[5].change(job);
    job.state.r.atoms[0].Atom_Comment = "# ENVELOP Fe1 1.0";
    Lines matom;
    for (const std::string& s : scene(job, 1, 0, -1))
        if (s.rfind("MATOM", 0) == 0) matom.push_back(s);
    // Copies under x,y,z and -x,-y,-z, labelled _1 and _2 in 10 columns, not
    // brought back into the cell; the envelope text ends them.
    expect_lines(matom, {"MATOM Fe1_1       Fe      0.10000  0.20000  0.30000  SCALE 1.0 GROUP ENVELOP Fe1 1.0",
                         "MATOM Fe1_2       Fe     -0.10000 -0.20000 -0.30000  SCALE 1.0 GROUP ENVELOP Fe1 1.0"});
}

}  // namespace
}  // namespace kestrel::engine
