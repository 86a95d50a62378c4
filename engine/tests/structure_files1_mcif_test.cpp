// SPDX-License-Identifier: GPL-3.0-or-later
// The magnetic CIF file of a phase in C 1 2/m 1 with k = (1/2, 0, 1/2): its
// sites and moments against the independent reference of
// tools/engine/mcif_reference.py (numpy and cctbx, the magnetic matrices
// taken as the International Tables' rotations), and the whole file against
// the committed example that the script found valid in gemmi and strict
// iotbx (tests/data/structure_files1/mcif_verdict.txt). A six-character
// label with two-digit counters keeps its sites apart; a vector that no cell
// up to 8 makes a lattice vector writes no file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

std::string data_file(const std::string& name) {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/structure_files1/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The phase of tools/engine/mcif_reference.py.
void mcif_phase(Engine_Job& job) {
    auto& st = job.state;
    Phase_Control& pc = st.r.phase[0];
    pc.Phase_Name = "Fe test phase";
    pc.Space_Group_Symbol = "C 1 2/m 1";
    pc.Jbt = 1;
    pc.Nat = 2;
    pc.Nsym = 2;
    pc.Cen = 2;
    pc.Nvk = 1;
    pc.Nvk_Sign_Marker = "N";
    st.r.vectors[0].Value = {{0.5f, 0.0f, 0.5f}};
    crystal::Crystal_Cell& cell = st.kept.structure[0].Cell;
    crystal::Build_Crystal_Cell({5.0f, 6.0f, 7.0f}, {90.0f, 100.0f, 90.0f}, cell, "A");
    cell.Lengths_Sigma = {0.001f, 0.002f, 0.003f};
    cell.Angles_Sigma = {0.0f, 0.01f, 0.0f};
    symmetry::Set_SpaceGroup("C 1 2/m 1", st.kept.structure[0].Group);
    auto& ps = st.r.symmetry[0];
    ps.Mag_Matrix_Code[0][0] = 1;
    ps.Mag_Matrix_Code[1][0] = -5;
    ps.Mag_Matrix_Phase[1][0] = 0.25f;
    ps.Time_Reversal[0] = 1;
    ps.Time_Reversal[2] = -1;
    auto atom = [&](int i, const char* label, std::array<float, 3> x, std::array<float, 6> m, float magph) {
        Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(i)];
        a.Atom = label;
        a.Typ = "MFE3";
        a.Mag = 1;
        a.N_t = 1;
        for (std::size_t q = 0; q < 3; ++q) a.Atom_Value[q] = x[q];
        for (std::size_t q = 0; q < 6; ++q) a.Atom_Value[5 + q] = m[q];
        a.Atom_Value[11] = magph;
    };
    atom(0, "Fe1", {0, 0, 0}, {1, 0, 2, 0, 0.5f, 0}, 0.0f);
    atom(1, "Fe12ab", {0.1f, 0.15f, 0.2f}, {0, 3, 0, 1, 0, 0}, 0.1f);
}

struct Site {
    std::array<double, 3> x{}, m{};
    int seen = 0;
};

TEST(MagneticCif, SitesAndMomentsEqualTheIndependentReference) {
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "abc";
    Engine_Job job;
    mcif_phase(job);
    const auto& g = job.state.kept.structure[0].Group;
    ASSERT_EQ(g.Reduced_Op_Count, 2);
    ASSERT_EQ(g.Operator_Texts[1].substr(0, 7), "-x,y,-z");  // the reference's second operator
    Write_Mcif_File(job, 1, 0);
    const std::string text = dir.read("abc1.mcif");
    if (const char* out = std::getenv("KESTREL_MCIF_EXAMPLE_OUT")) std::ofstream(out) << text;

    std::map<std::string, Site> ref;
    std::istringstream r(data_file("mcif_reference.txt"));
    std::size_t n_ref = 0;
    for (std::string line; std::getline(r, line);) {
        std::istringstream is(line);
        std::string label;
        if (!(is >> label) || label[0] == '#') continue;
        if (label == "sites") {
            is >> n_ref;
            continue;
        }
        Site s;
        is >> s.x[0] >> s.x[1] >> s.x[2] >> s.m[0] >> s.m[1] >> s.m[2];
        ref[label] = s;
    }
    ASSERT_EQ(ref.size(), 40u);
    ASSERT_EQ(n_ref, ref.size());

    // The block is named; the loops after their tags.
    std::istringstream in(text);
    std::string line;
    int section = 0;  // 1 sites, 2 moments
    std::vector<std::string> site_labels, moment_labels;
    bool named = false;
    while (std::getline(in, line)) {
        if (line.rfind("data_", 0) == 0) named = line.size() > 5;
        if (line == "_atom_site_occupancy") section = 1;
        else if (line == "_atom_site_moment_crystalaxis_z") section = 2;
        else if (line.empty()) section = 0;
        else if (section != 0) {
            std::istringstream is(line);
            std::string label;
            std::array<double, 3> v{};
            is >> label;
            if (section == 1) {
                std::string typ;
                double occ = 0;
                is >> typ >> v[0] >> v[1] >> v[2] >> occ;
                EXPECT_EQ(typ, "MFE3");
                EXPECT_DOUBLE_EQ(occ, 1.0);
            } else {
                is >> v[0] >> v[1] >> v[2];
            }
            ASSERT_TRUE(ref.count(label)) << line;
            Site& s = ref[label];
            for (std::size_t q = 0; q < 3; ++q)
                EXPECT_NEAR(v[q], section == 1 ? s.x[q] : s.m[q], 1e-4) << line;
            (section == 1 ? site_labels : moment_labels).push_back(label);
        }
    }
    EXPECT_TRUE(named);
    EXPECT_EQ(site_labels.size(), 40u);
    EXPECT_EQ(std::set<std::string>(site_labels.begin(), site_labels.end()).size(), site_labels.size());
    EXPECT_EQ(site_labels, moment_labels);
    // The magnetic cell (2a, b, 2c) with its standard deviations.
    EXPECT_NE(text.find("_cell_length_a    10.000(2)\n"), std::string::npos);
    EXPECT_NE(text.find("_cell_length_c    14.000(6)\n"), std::string::npos);
    EXPECT_NE(text.find("Kv_1  '1/2,0,1/2'\n"), std::string::npos);

    // Line for line the example the check script validated, but its date.
    std::istringstream a(text), b(data_file("example.mcif"));
    std::string la, lb;
    int n = 0;
    while (std::getline(b, lb)) {
        ++n;
        ASSERT_TRUE(std::getline(a, la)) << "line " << n;
        if (lb.rfind("#   Date: ", 0) == 0) EXPECT_EQ(la.rfind("#   Date: ", 0), 0u);
        else EXPECT_EQ(la, lb) << "line " << n;
    }
    EXPECT_FALSE(std::getline(a, la));
    EXPECT_NE(data_file("mcif_verdict.txt").find("verdict valid"), std::string::npos);
}

TEST(MagneticCif, CellMultipliersAndIncommensurateVectors) {
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "abc";
    Engine_Job job;
    mcif_phase(job);
    auto& st = job.state;
    // Two vectors (1/2, 0, 0) and (0, 1/3, 0): the cell (2a, 3b, c).
    st.r.phase[0].Nvk = 2;
    st.r.vectors[0].Value = {{0.5f, 0.0f, 0.0f}, {0.0f, 1.0f / 3.0f, 0.0f}};
    Write_Mcif_File(job, 1, 0);
    const std::string text = dir.read("abc1.mcif");
    EXPECT_NE(text.find("_cell_length_b    18.000(6)\n"), std::string::npos);
    EXPECT_NE(text.find("Kv_2  '0,1/3,0'\n"), std::string::npos);
    // A component that no multiplier up to 8 makes integral: no file, and
    // the screen says why.
    std::filesystem::remove("abc1.mcif");
    st.r.vectors[0].Value[1] = {0.0f, 0.1f, 0.0f};
    cap.lines.clear();
    Write_Mcif_File(job, 1, 0);
    EXPECT_FALSE(std::filesystem::exists("abc1.mcif"));
    ASSERT_EQ(cap.lines.size(), 1u);
    EXPECT_NE(cap.lines[0].find("No magnetic CIF file for phase 1"), std::string::npos) << cap.lines[0];
}

TEST(MagneticCif, SphericalMomentsAlongTheCrystalAxes) {
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "abc";
    Engine_Job job;
    auto& st = job.state;
    Phase_Control& pc = st.r.phase[0];
    pc.Phase_Name = "spherical";
    pc.Space_Group_Symbol = "P 1";
    pc.Jbt = -1;
    pc.Nat = 1;
    pc.Nsym = 1;
    pc.Cen = 1;
    symmetry::Set_SpaceGroup("P 1", st.kept.structure[0].Group);
    crystal::Build_Crystal_Cell({5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f}, st.kept.structure[0].Cell, "A");
    Atom_Entry& a = st.r.atoms[0];
    a.Atom = "Mn1";
    a.Typ = "MMN2";
    // Rm 2 at azimuth 90 and polar angle 90: the Cartesian (0, 2, 0), along
    // b in a cubic cell; no magnetic matrix set.
    a.Atom_Value[5] = 2.0f, a.Atom_Value[6] = 90.0f, a.Atom_Value[7] = 90.0f;
    Write_Mcif_File(job, 1, 0);
    const std::string text = dir.read("abc1.mcif");
    std::istringstream in(text);
    std::string line, last;
    for (std::string l; std::getline(in, l);)
        if (l.rfind("Mn1_1", 0) == 0) last = l;
    std::istringstream is(last);
    std::string label;
    double m[3] = {};
    is >> label >> m[0] >> m[1] >> m[2];
    EXPECT_NEAR(m[0], 0.0, 1e-5);
    EXPECT_NEAR(m[1], 2.0, 1e-5);
    EXPECT_NEAR(m[2], 0.0, 1e-5);
    EXPECT_NE(text.find("\nGM  '0,0,0'\n"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::engine
