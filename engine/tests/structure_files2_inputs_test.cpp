// SPDX-License-Identifier: GPL-3.0-or-later
// The files a refined job leaves for other programs besides its CIF and
// SHELX files: the VESTA project, the Revavuz-map template and the
// charge-flipping and density-analysis inputs of the simulated PbSO4-like
// refinement (tests/data/refine/pbso4), against layouts worked out by hand
// from the structure (P n m a, Pb and S and O1, O2 on the mirror at y 1/4,
// O3 general: 4 Pb, 4 S and 16 O per cell), and the moment, operator and
// text routines on values computed by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "refine_fixture.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/outputs/moment_routines.hpp"
#include "kestrel/engine/outputs/structure_files2.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

struct Refined {
    Scratch_Dir dir;
    Stop_Capture cap;
    std::unique_ptr<Engine_Job> job;
    Refined() {
        engine_session().files.Control_Code = "job";
        engine_session().files.Data_Codes[0] = "data";
        dir.write("job.pcr", refine_fixture("pbso4.pcr"));
        dir.write("data.dat", refine_fixture("pbso4.dat"));
        dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
        job = std::make_unique<Engine_Job>();
        job->Calculation_Threads = 2;
        Run_Pcr_Job(*job, 0);
    }
};

bool has(const std::vector<std::string>& lines, const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
}

TEST(StructureInputs, VestaFileTakesBoxBondsAndPolyhedraFromComments) {
    Refined r;
    Engine_State& st = r.job->state;
    auto lines = Vesta_File_Lines(*r.job);
    ASSERT_GE(lines.size(), 20u);
    // The title from its fifth character, whatever the first four hold.
    EXPECT_EQ(lines[5], "  4-like Pnma, simulated neutron pattern");
    EXPECT_EQ(lines[8], "job.cif");
    EXPECT_EQ(lines[11], "+1.000000E+000 job.pgrid");
    EXPECT_EQ(lines[14], "    -0.1      1.1      -0.1      1.1      -0.1     1.1 ");
    EXPECT_EQ(lines[16], "SBOND");
    EXPECT_EQ(lines[17], "  0 0 0 0");
    EXPECT_EQ(lines.back(), "POLYS  0");
    st.r.phase[0].Cell_Comment = "# box -0.2 1.2 -0.2 1.2 -0.2 1.2";
    st.r.atoms[0].Atom_Comment = "# CONN Fe O 0.0 2.3";
    for (const char* poly : {"# POLY Fe", "# POLY fe"}) {
        st.r.atoms[1].Atom_Comment = poly;
        lines = Vesta_File_Lines(*r.job);
        // The box: everything after the keyword, to the comment's 80th character.
        EXPECT_EQ(lines[14], " -0.2 1.2 -0.2 1.2 -0.2 1.2" + std::string(48, ' '));
        const std::string p = std::string(poly) == "# POLY Fe" ? "1" : "0";
        EXPECT_EQ(lines[17], "  1  Fe  O   0.0 2.3  0  1  " + p + "  0  1");
        EXPECT_EQ(lines[18], "  0 0 0 0");
        EXPECT_EQ(lines.back(), "POLYS  1");  // a POLY comment was met
    }
    // Several patterns: the plotted pattern's number names both files.
    st.kept.header.NPATT = 3;
    st.r.run.Pattern_To_Plot = 12;
    lines = Vesta_File_Lines(*r.job);
    EXPECT_EQ(lines[8], "job_12.cif");
    EXPECT_EQ(lines[11], "+1.000000E+000 job_12.pgrid");
    st.kept.header.NPATT = 1;
}

TEST(StructureInputs, MapTemplateNamesTheReflectionFileAndNormalisesOccupancies) {
    Refined r;
    Engine_State& st = r.job->state;
    st.r.pattern[0].Fou = 3;
    auto lines = Mapsynth_Template_Lines(*r.job, 1);
    EXPECT_EQ(lines[2], "Titl  PbSO4-like Pnma, simulated neutron pattern");
    EXPECT_EQ(lines[3], "");
    EXPECT_TRUE(has(lines, "Spgr P n m a             "));
    EXPECT_TRUE(has(lines, "Revavuz Fobs "));
    EXPECT_TRUE(has(lines, "File  fou job.fou"));
    EXPECT_TRUE(has(lines, "Form    h k l   A  B  fo "));
    EXPECT_TRUE(has(lines, "Scan   5"));
    EXPECT_EQ(lines.back(), "End ");
    // Every site of the phase is full: 0.5 on the mirror (m/M = 4/8), 1.0
    // on the general position.
    int atoms = 0;
    for (const auto& l : lines)
        if (l.rfind("Atom  ", 0) == 0) {
            ++atoms;
            EXPECT_EQ(l.substr(l.size() - 10), "   1.00000") << l;
        }
    EXPECT_EQ(atoms, 5);
    st.r.pattern[0].Fou = -5;
    lines = Mapsynth_Template_Lines(*r.job, 1);
    EXPECT_TRUE(has(lines, "Revavuz Diff "));
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Form", 0) == 0; }));
    // A first site without occupancy: the values unnormalised, all finite.
    st.r.atoms[0].Atom_Value[4] = 0.0f;
    lines = Mapsynth_Template_Lines(*r.job, 1);
    for (const auto& l : lines)
        if (l.rfind("Atom  ", 0) == 0) EXPECT_EQ(l.find('*'), std::string::npos) << l;
    // The writer: the code's ".inp", complete under its name.
    Write_Mapsynth_Template(*r.job, 1);
    EXPECT_FALSE(r.dir.read("job.inp").empty());
}

TEST(StructureInputs, ChargeFlippingInputsCarryOperatorsAndCellContent) {
    Refined r;
    Engine_State& st = r.job->state;
    auto spf = Superflip_Input_Lines(*r.job, 1);
    EXPECT_EQ(spf[2], "title PbSO4-like Pnma, simulated neutron pattern");
    EXPECT_TRUE(has(spf, "# Space group  P n m a"));
    // Cen 2 x 1 lattice point x 4 operators x Occ: 4 Pb, 4 S, 8 + 8 O.
    EXPECT_TRUE(has(spf, "composition   Pb4  S4  O16"));
    EXPECT_TRUE(has(spf, "fbegin  job.fou"));
    const auto sym = std::find(spf.begin(), spf.end(), "symmetry");
    ASSERT_NE(sym, spf.end());
    EXPECT_EQ(*(sym + 1), "x  y  z" + std::string(41, ' '));
    EXPECT_EQ(*(sym + 9), "endsymmetry");
    EXPECT_EQ(spf.back(), "endf");
    auto edma = Edma_Input_Lines(*r.job, 1);
    EXPECT_EQ(edma[9], "composition   Pb4  S4  O16");
    EXPECT_EQ(edma.back(), "endsymmetry");
    // A refined Pb occupancy: the count of each species is the nearest whole
    // number of 2 x 4 x Occ atoms in the cell.
    const struct {
        float occ;
        const char* line;
    } counts[] = {
        {0.4999f, "composition   Pb4  S4  O16"},  // 3.9992
        {0.5624f, "composition   Pb4  S4  O16"},  // 4.4992
        {0.5626f, "composition   Pb5  S4  O16"},  // 4.5008
        {0.0624f, "composition   Pb0  S4  O16"},  // 0.4992
        {0.0626f, "composition   Pb1  S4  O16"},  // 0.5008
    };
    const float pb_occ = st.r.atoms[0].Atom_Value[4];
    for (const auto& c : counts) {
        st.r.atoms[0].Atom_Value[4] = c.occ;
        EXPECT_TRUE(has(Superflip_Input_Lines(*r.job, 1), c.line)) << c.occ;
        EXPECT_EQ(Edma_Input_Lines(*r.job, 1)[9], c.line) << c.occ;
    }
    st.r.atoms[0].Atom_Value[4] = pb_occ;
    st.r.phase[0].Nat = 0;
    EXPECT_TRUE(has(Superflip_Input_Lines(*r.job, 1), "#composition C62 H46 N14 (cell content !)"));
    Write_Superflip_Input(*r.job, 1);
    Write_Edma_Input(*r.job, 1);
    EXPECT_FALSE(r.dir.read("job.spf").empty());
    EXPECT_FALSE(r.dir.read("edma.input").empty());
}

core::Mat3<float> diagonal(float a, float b, float c) {
    core::Mat3<float> m{};
    m(0, 0) = a;
    m(1, 1) = b;
    m(2, 2) = c;
    return m;
}

TEST(MomentRoutines, SphericalMomentsOperatorsAndTexts) {
    core::Vec3<float> out{};
    // The identity frame gives the Cartesian moment: m 2 along (90, 30),
    // sin(90) (cos 30, sin 30) = (0.866025, 0.5); theta 0 is along z.
    Spherical_Moment_Components(2.0f, 30.0f, 90.0f, diagonal(1, 1, 1), {1, 1, 1}, out);
    EXPECT_NEAR(out[0], 1.7320508f, 1e-6);
    EXPECT_NEAR(out[1], 1.0f, 1e-6);
    EXPECT_NEAR(out[2], 0.0f, 1e-6);
    Spherical_Moment_Components(3.0f, 77.0f, 0.0f, diagonal(0.5f, 1, 1), {2, 1, 4}, out);
    EXPECT_NEAR(out[2], 12.0f, 1e-5);
    EXPECT_NEAR(out[0], 0.0f, 1e-6);
    // Oblique frame at gamma 120: (cos 90 - cot 120 sin 90, 1 / sin 120, 0)
    // = (1/sqrt 3, 2/sqrt 3, 0).
    Spherical_Moment_Oblique(1.0f, 90.0f, 90.0f, 120.0f, out);
    EXPECT_NEAR(out[0], 1.0f / std::sqrt(3.0f), 1e-6);
    EXPECT_NEAR(out[1], 2.0f / std::sqrt(3.0f), 1e-6);
    EXPECT_NEAR(out[2], 0.0f, 1e-6);
    // R v + n t, in place: a two-fold axis along z.
    core::Vec3<float> v{0.1f, 0.2f, 0.3f};
    Apply_Sym_Op_Factor(diagonal(-1, -1, 1), v, v, {0.5f, 0.0f, 0.25f}, 2);
    EXPECT_NEAR(v[0], 0.9f, 1e-6);
    EXPECT_NEAR(v[1], -0.2f, 1e-6);
    EXPECT_NEAR(v[2], 0.8f, 1e-6);
    Apply_Sym_Op_Factor(diagonal(1, 1, 1), {1, 2, 3}, out, {5, 5, 5}, 0);
    EXPECT_EQ(out, (core::Vec3<float>{1, 2, 3}));
    // (v - o) as a row times M, M the quarter turn about z taking x to y:
    // (1, 0, 0) M is M's first row (0, -1, 0), the inverse turn of v - o.
    core::Mat3<float> rz{};
    rz(0, 1) = -1;
    rz(1, 0) = 1;
    rz(2, 2) = 1;
    core::Vec3<float> w{1.5f, 0.5f, 0.5f};
    Transform_Origin_Shift(rz, {0.5f, 0.5f, 0.5f}, w);
    EXPECT_NEAR(w[0], 0.0f, 1e-6);
    EXPECT_NEAR(w[1], -1.0f, 1e-6);
    EXPECT_NEAR(w[2], 0.0f, 1e-6);
    core::Vec3<float> z{0.3f, 0.3f, 0.3f};
    Transform_Origin_Shift(rz, {0.3f, 0.3f, 0.3f}, z);
    EXPECT_EQ(z, (core::Vec3<float>{0, 0, 0}));

    struct Text_Case {
        core::Mat3<int> R;
        int p;
        std::size_t length;
        std::string text;
    };
    core::Mat3<int> mz{}, id{}, c4{};
    mz(0, 0) = 1, mz(1, 1) = 1, mz(2, 2) = -1;
    id(0, 0) = 1, id(1, 1) = 1, id(2, 2) = 1;
    c4(0, 1) = -1, c4(1, 0) = 1, c4(2, 2) = 1;  // x,y,z -> -y,x,z
    for (const Text_Case& c : {Text_Case{mz, 1, 20, "-u,-v,w"}, Text_Case{id, -1, 20, "-u,-v,-w"},
                               Text_Case{c4, 1, 20, "-v,u,w"}, Text_Case{c4, 1, 4, "-v,u"}}) {
        std::string t(c.length, ' ');
        Msym_Uvw_Text(c.R, c.p, t);
        EXPECT_EQ(std::string(core::trim_right(t)), c.text);
        EXPECT_EQ(t.size(), c.length);
    }
    struct Replace_Case {
        std::string text, find, repl, want;
    };
    for (const Replace_Case& c : {Replace_Case{"ab ab     ", "ab", "xyz", "xyz xyz   "},
                                  Replace_Case{"ab ab", "ab", "xyz", "xyz a"},
                                  Replace_Case{"no match  ", "ab", "xyz", "no match  "}}) {
        std::string t = c.text;
        Replace_All_Substrings(t, c.find, c.repl);
        EXPECT_EQ(t, c.want) << c.text;
    }
}

}  // namespace
}  // namespace kestrel::engine
