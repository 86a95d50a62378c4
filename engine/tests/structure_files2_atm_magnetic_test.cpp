// SPDX-License-Identifier: GPL-3.0-or-later
// The magnetic records of the atom coordinate file.
// - Two hand cases against images expanded independently with cctbx
//   operators and numpy (tools/engine/atm_magnetic_reference.py, fixture
//   engine/tests/data/atm_magnetic/reference.txt): P 1 2/m 1 with the
//   two-fold axis and the mirror time-reversed and k = (0, 0, 1/2) (the
//   group rebuilt with the inversion: a general atom gives 4 images, one on
//   the 2/m site 1), in the four-line records; P 1 2 1 with a phase shift on
//   the two-fold axis, in the ATOM / MK_P records. Moments, positions and the
//   phases n.k + MagPh + shift of every image.
// - The header's propagation-vector lines: the switch labels and the +-k
//   halving.
// - The simulated antiferromagnetic iron job: its magnetic phase now gets a
//   file, with the refined moments of its two atoms.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/outputs/structure_files2.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"

namespace kestrel::engine {
namespace {

using namespace test;
using Lines = std::vector<std::string>;

std::vector<std::string> words(const std::string& l) {
    std::istringstream in(l);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// Image: label, position, real and imaginary moments, phase.
struct Image {
    std::string label;
    std::array<double, 10> v{};
};

std::map<std::string, std::vector<Image>> reference() {
    std::ifstream in(std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / "atm_magnetic" / "reference.txt");
    std::map<std::string, std::vector<Image>> cases;
    std::string line, current;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto w = words(line);
        if (w[0] == "case") {
            current = w[1];
            continue;
        }
        Image im;
        im.label = w[0];
        for (std::size_t i = 0; i < 10; ++i) im.v[i] = std::stod(w[i + 1]);
        cases[current].push_back(im);
    }
    return cases;
}

struct Atom_In {
    const char* label;
    std::array<float, 3> x, r, i;
    float magph;
};

// A one-phase job of Jbt 1 in the group; the magnetic rotation of each
// reduced operator is the standard rotation equal to its proper part, times
// its time reversal; shifts per operator.
std::unique_ptr<Engine_Job> magnetic_job(const char* symbol, int cen, std::vector<int> reversal,
                                         std::vector<float> shift, const std::vector<Atom_In>& atoms, int jdi) {
    auto job = small_job(1, 10, 10, 3);
    Engine_State& st = job->state;
    st.r.run.Nph = 1;
    Phase_Control& ph = st.r.phase[0];
    ph.Jbt = 1;
    ph.Jdi = jdi;
    ph.Nat = static_cast<int>(atoms.size());
    ph.Cen = cen;
    ph.Nvk = 1;
    ph.Space_Group_Symbol = symbol;
    auto& g = st.kept.structure[0].Group;
    symmetry::Set_SpaceGroup(symbol, g);
    ph.Nsym = g.Reduced_Op_Count;
    st.r.phase_pattern[0][0].Cell_Parameters = {5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f};
    st.r.vectors[0].Value = {{0.0f, 0.0f, 0.5f}};
    st.r.vectors[0].Code = {{0, 0, 0}};
    st.r.vectors[0].Number = {{0, 0, 0}};
    for (int op = 0; op < ph.Nsym; ++op) {
        const auto& R = g.Operators[static_cast<std::size_t>(op)].Rotation_Part;
        const int det = R(0, 0) * (R(1, 1) * R(2, 2) - R(1, 2) * R(2, 1)) -
                        R(0, 1) * (R(1, 0) * R(2, 2) - R(1, 2) * R(2, 0)) +
                        R(0, 2) * (R(1, 0) * R(2, 1) - R(1, 1) * R(2, 0));
        int code = 0;
        for (int c = 0; c < 24 && code == 0; ++c) {
            bool same = true;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    same = same && symmetry::Standard_Rotations[static_cast<std::size_t>(c)](i, j) == det * R(i, j);
            if (same) code = c + 1;
        }
        EXPECT_NE(code, 0) << "operator " << op + 1;
        st.r.symmetry[0].Mag_Matrix_Code[static_cast<std::size_t>(op)][0] = reversal[static_cast<std::size_t>(op)] * code;
        st.r.symmetry[0].Mag_Matrix_Phase[static_cast<std::size_t>(op)][0] = shift[static_cast<std::size_t>(op)];
    }
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        Atom_Entry& e = st.r.atoms[a];
        e.Atom = atoms[a].label;
        e.Typ = "MMN2";
        e.Mag = 1;
        e.Vek = 0;
        e.N_t = 1;
        auto& v = e.Atom_Value;
        for (std::size_t c = 0; c < 3; ++c) {
            v[c] = atoms[a].x[c];
            v[5 + c] = atoms[a].r[c];
            v[8 + c] = atoms[a].i[c];
        }
        v[3] = 0.4f;
        v[4] = 1.0f;
        v[11] = atoms[a].magph;
    }
    return job;
}

// The written image that matches reference image im by label and position.
void expect_images(const std::vector<Image>& got, const std::vector<Image>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (const Image& w : want) {
        const Image* g = nullptr;
        for (const Image& c : got)
            if (c.label == w.label && std::abs(c.v[0] - w.v[0]) < 2e-5 && std::abs(c.v[1] - w.v[1]) < 2e-5 &&
                std::abs(c.v[2] - w.v[2]) < 2e-5)
                g = &c;
        ASSERT_NE(g, nullptr) << w.label << " at " << w.v[0] << " " << w.v[1] << " " << w.v[2];
        for (std::size_t i = 3; i < 9; ++i) EXPECT_NEAR(g->v[i], w.v[i], 1e-3) << w.label << " moment " << i;
        const double dphi = g->v[9] - w.v[9];
        EXPECT_NEAR(dphi - std::round(dphi), 0.0, 2e-5) << w.label << " phase";
    }
}

TEST(AtmMagnetic, CentrosymmetricGroupRebuiltWithTheInversion) {
    const auto ref = reference();
    ASSERT_TRUE(ref.count("p2m"));
    auto job = magnetic_job("P 1 2/m 1", 2, {1, -1}, {0.0f, 0.0f},
                            {{"Mn1", {0.12f, 0.3f, -0.21f}, {1.5f, -0.7f, 2.2f}, {0.3f, 0.0f, -0.4f}, 0.1f},
                             {"Mn2", {0.0f, 0.5f, 0.0f}, {0.0f, 3.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f}},
                            1);
    const Lines l = Atm_File_Lines(*job, 1, 0);
    ASSERT_GE(l.size(), 6u);
    EXPECT_EQ(l[3], "JBTV   1");
    EXPECT_EQ(l[4], "VECK   1");
    EXPECT_EQ(l[5], "Vk_1   0.00000  0.00000  0.50000    MAG" + std::string(12, ' '));
    // Four lines an image.
    ASSERT_EQ((l.size() - 6) % 4, 0u);
    std::vector<Image> got;
    for (std::size_t i = 6; i < l.size(); i += 4) {
        const auto w1 = words(l[i]), w3 = words(l[i + 2]);
        ASSERT_EQ(w1.size(), 12u) << l[i];
        ASSERT_EQ(w3.size(), 7u) << l[i + 2];
        EXPECT_EQ(l[i + 1].substr(0, 16), std::string(16, ' '));
        Image im;
        im.label = w1[0];
        for (std::size_t c = 0; c < 3; ++c) {
            im.v[c] = std::stod(w1[4 + c]);
            im.v[3 + c] = std::stod(w1[9 + c]);
            im.v[6 + c] = std::stod(w3[c]);
        }
        im.v[9] = std::stod(w3[6]);
        got.push_back(im);
    }
    expect_images(got, ref.at("p2m"));
}

TEST(AtmMagnetic, PhaseShiftOfAnOperatorInAtomRecords) {
    const auto ref = reference();
    ASSERT_TRUE(ref.count("p2"));
    auto job = magnetic_job("P 1 2 1", 1, {1, 1}, {0.0f, 0.25f},
                            {{"Co1", {0.3f, 0.2f, 0.4f}, {1.0f, 2.0f, -0.5f}, {0.0f, 0.0f, 0.0f}, 0.1f}}, -1);
    const Lines l = Atm_File_Lines(*job, 1, 0);
    std::vector<Image> got;
    for (std::size_t i = 6; i + 1 < l.size(); i += 2) {
        const auto a = words(l[i]), m = words(l[i + 1]);
        ASSERT_EQ(a.size(), 8u) << l[i];
        ASSERT_EQ(a[0], "ATOM");
        EXPECT_EQ(a[7], "MMN2");
        ASSERT_EQ(m.size(), 9u) << l[i + 1];
        ASSERT_EQ(m[0], "MK_P");
        EXPECT_EQ(m[1], "1");
        Image im;
        im.label = a[1];
        for (std::size_t c = 0; c < 3; ++c) im.v[c] = std::stod(a[2 + c]);
        for (std::size_t c = 0; c < 6; ++c) im.v[3 + c] = std::stod(m[2 + c]);
        im.v[9] = std::stod(m[8]);
        got.push_back(im);
    }
    EXPECT_EQ(l.size(), 6u + 2 * got.size());
    expect_images(got, ref.at("p2"));
}

// +-k given (Nvk -4): two vectors listed; the labels by the two switches.
TEST(AtmMagnetic, PropagationVectorLabels) {
    auto job = magnetic_job("P 1 2 1", 1, {1, 1}, {0.0f, 0.0f}, {}, 1);
    Engine_State& st = job->state;
    st.r.phase[0].Nvk = 4;
    st.r.phase[0].Nvk_Sign_Marker = "Y";
    st.r.vectors[0].Value = {{0.5f, 0, 0}, {0, 0.5f, 0}, {-0.5f, 0, 0}, {0, -0.5f, 0}};
    st.r.atom_tables.Magnetic_Vector_Flags[0][1] = 1;
    st.r.atom_tables.Displacive_Vector_Flags[0][1] = 1;
    st.r.atom_tables.Displacive_Vector_Flags[0][2] = 1;
    const Lines l = Atm_File_Lines(*job, 1, 0);
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[4], "VECK   2");
    EXPECT_EQ(l[5], "Vk_1   0.50000  0.00000  0.00000   DEP MAG" + std::string(9, ' '));
    EXPECT_EQ(l[6], "Vk_2   0.00000  0.50000  0.00000     DEP" + std::string(11, ' '));
}

// Jbt 5 (a moment of modulus m at angle psi about an axis common to the
// phase; its first atom's Ix, Iy give phi, theta): with phi = theta = 0 in an
// orthogonal cell the axes are a, b and c, so the real part is (m sin psi,
// 0, 0), the imaginary part (0, m sin psi, 0) and, without integrated
// intensities, the part along the axis (0, 0, m cos psi): m = 2 and psi =
// 30 give 1, 1 and sqrt(3). The header lists the zero vector first; each
// image writes the axis part (vector 1, phase 0) and the rotating part
// (vector 2) with the phase Rz + n.k + MagPh - v.k (v = the image).
// Jbt -1: the moment given by modulus and angles (2, 90, 90): along b.
TEST(AtmMagnetic, ConeAndSphericalMoments) {
    auto job = magnetic_job("P 1", 1, {1}, {0.0f},
                            {{"Mn1", {0.25f, 0.5f, 0.75f}, {2.0f, 30.0f, 0.1f}, {0.0f, 0.0f, 0.0f}, 0.05f}}, -1);
    Engine_State& st = job->state;
    st.r.phase[0].Jbt = 5;
    st.r.phase_pattern[0][0].Cell_Parameters = {5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f};
    crystal::Build_Crystal_Cell({5.0f, 6.0f, 7.0f}, {90.0f, 90.0f, 90.0f}, st.kept.structure[0].Cell);
    st.r.vectors[0].Value = {{0.0f, 0.0f, 0.25f}};
    const Lines l = Atm_File_Lines(*job, 1, 0);
    ASSERT_EQ(l.size(), 6u + 1 + 3) << l.back();
    EXPECT_EQ(l[4], "VECK   2");
    EXPECT_EQ(l[5], "Vk_1   0.00000  0.00000  0.00000");
    EXPECT_EQ(l[6], "Vk_2   0.00000  0.00000  0.25000");
    EXPECT_EQ(words(l[7])[0], "ATOM");
    auto values = [&](const std::string& line) {
        std::vector<double> v;
        const auto w = words(line);
        for (std::size_t i = 2; i < w.size(); ++i) v.push_back(std::stod(w[i]));
        return v;
    };
    const std::vector<double> axis = values(l[8]), turning = values(l[9]);
    ASSERT_EQ(axis.size(), 7u);
    ASSERT_EQ(turning.size(), 7u);
    EXPECT_EQ(words(l[8])[1], "1");
    EXPECT_EQ(words(l[9])[1], "2");
    const double want_axis[7] = {0, 0, std::sqrt(3.0), 0, 0, 0, 0};
    const double want_turning[7] = {1, 0, 0, 0, 1, 0, 0.1 + 0.05 - 0.75 * 0.25};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_NEAR(axis[i], want_axis[i], 1e-3) << i;
        EXPECT_NEAR(turning[i], want_turning[i], 1e-4) << i;
    }

    st.r.phase[0].Jbt = -1;
    auto& v = st.r.atoms[0].Atom_Value;
    v[5] = 2.0f;
    v[6] = 90.0f;
    v[7] = 90.0f;
    const Lines s = Atm_File_Lines(*job, 1, 0);
    ASSERT_EQ(s.size(), 6u + 2);
    const std::vector<double> m = values(s[7]);
    ASSERT_EQ(m.size(), 7u);
    EXPECT_NEAR(m[0], 0.0, 1e-3);
    EXPECT_NEAR(m[1], 2.0, 1e-3);
    EXPECT_NEAR(m[2], 0.0, 1e-3);
}

std::string fixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / "refine" / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The simulated antiferromagnetic iron job (P 1, two atoms of opposite
// moments along a): the magnetic phase's file lists both atoms once, with
// the refined moments.
TEST(AtmMagnetic, AntiferromagneticIronJob) {
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", fixture("fe_afm.pcr"));
    dir.write("data.dat", fixture("fe_afm.dat"));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    Engine_Job job;
    job.Calculation_Threads = 2;
    job.routines.Final_Outputs = nullptr;
    Run_Pcr_Job(job, 0);
    ASSERT_EQ(job.state.r.cycle.Abort, 0);
    job.state.r.phase[1].Jdi = 1;
    const int first = job.state.r.phase[0].Nat;
    Write_Atm_File(job, 2, first);
    std::istringstream in(dir.read("job2.atm"));
    Lines l;
    for (std::string s; std::getline(in, s);) l.push_back(s);
    ASSERT_EQ(l.size(), 5u + 2 * 4) << dir.read("job2.atm");
    EXPECT_EQ(l[3], "JBTV   1");
    EXPECT_EQ(l[4], "VECK   0");
    for (int a = 0; a < 2; ++a) {
        const auto w = words(l[5 + 4 * static_cast<std::size_t>(a)]);
        ASSERT_EQ(w.size(), 12u);
        const Atom_Entry& e = job.state.r.atoms[static_cast<std::size_t>(first + a)];
        EXPECT_EQ(w[0], a == 0 ? "Fe1" : "Fe2");
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(std::stod(w[4 + c]), a == 0 ? 0.0 : 0.5, 1e-5);
            EXPECT_NEAR(std::stod(w[9 + c]), e.Atom_Value[5 + c], 1e-3);
        }
        // Antiparallel, near the simulated 2.2 Bohr magnetons.
        EXPECT_NEAR(std::stod(w[9]), a == 0 ? 2.2 : -2.2, 0.1);
    }
}

}  // namespace
}  // namespace kestrel::engine
