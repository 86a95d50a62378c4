// SPDX-License-Identifier: GPL-3.0-or-later
// The geometry of rigid-body groups against independent references
// (tests/data/rigid/rigid_reference.txt from tools/engine/rigid_reference.py):
// rotations and their derivatives against scipy, the TLS tensor against
// mmtbx, the TL diagonalisation against numpy; the TLS exponent derivatives
// against central differences with the trace of S held; labels, masses and
// the ORT file name by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine_checks.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "rigid_fixture.hpp"

namespace kestrel::engine {
namespace {

using rigid_fixture::reference;

TEST(Rigid_Geometry, RotationAndItsDerivativesEqualScipy) {
    ASSERT_FALSE(reference().rotations.empty());
    for (const auto& c : reference().rotations) {
        SCOPED_TRACE(c.theta);
        Rigid_Group g;
        Set_Group_Matrices(g, float(c.theta), float(c.phi), float(c.chi));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(g.Rotation[i][j], c.R[3 * i + j], 2e-6);
                EXPECT_NEAR(g.dR_dTheta[i][j], c.dT[3 * i + j], 2e-6);
                EXPECT_NEAR(g.dR_dPhi[i][j], c.dP[3 * i + j], 2e-6);
                EXPECT_NEAR(g.dR_dChi[i][j], c.dC[3 * i + j], 2e-6);
                // The rotation is the frame times Rz(chi).
                float fc = 0;
                for (int k = 0; k < 3; ++k) fc += g.Frame[i][k] * g.Chi_Matrix[k][j];
                EXPECT_NEAR(fc, c.R[3 * i + j], 2e-6);
            }
    }
}

// Group_Position_Derivatives against central differences of the placement
// X = Rz(phi) Ry(theta) (r sin ta cos(pa + chi), r sin ta sin(pa + chi), r cos ta).
TEST(Rigid_Geometry, PositionDerivativesEqualCentralDifferences) {
    const double q0[6] = {0.7, -0.4, 1.3, 1.8, 0.9, -2.1};
    auto X = [](const double* q) {
        Rigid_Group g;
        Set_Group_Matrices(g, float(q[0]), float(q[1]), 0.0f);
        const double u[3] = {q[3] * std::sin(q[4]) * std::cos(q[5] + q[2]), q[3] * std::sin(q[4]) * std::sin(q[5] + q[2]),
                             q[3] * std::cos(q[4])};
        std::array<double, 3> x{};
        for (int i = 0; i < 3; ++i) x[i] = g.Frame[i][0] * u[0] + g.Frame[i][1] * u[1] + g.Frame[i][2] * u[2];
        return x;
    };
    std::array<std::array<float, 3>, 6> D{};
    Group_Position_Derivatives(float(q0[0]), float(q0[1]), float(q0[2]), float(q0[3]), float(q0[4]), float(q0[5]), D);
    for (int p = 0; p < 6; ++p) {
        double a[6], b[6];
        std::copy(q0, q0 + 6, a);
        std::copy(q0, q0 + 6, b);
        a[p] += 1e-3;
        b[p] -= 1e-3;
        const auto xa = X(a), xb = X(b);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(D[p][k], (xa[k] - xb[k]) / 2e-3, 1e-4) << p << " " << k;
    }
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(D[2][k], D[5][k]);  // chi acts as the azimuth
}

TEST(Rigid_Geometry, TlsTensorEqualsMmtbx) {
    const auto& ref = reference();
    ASSERT_FALSE(ref.tls.empty());
    Rigid_Group g;
    for (int k = 0; k < 6; ++k) g.T[k] = float(ref.tls_values[k]);
    for (int k = 0; k < 6; ++k) g.L[k] = float(ref.tls_values[6 + k]);
    for (int k = 0; k < 9; ++k) g.S[k] = float(ref.tls_values[12 + k]);
    for (const auto& c : ref.tls) {
        // Positions from the TLS origin: site minus origin (an atom at the
        // origin has no libration term).
        const Rigid_Vec3 r{float(c.site[0] - c.origin[0]), float(c.site[1] - c.origin[1]), float(c.site[2] - c.origin[2])};
        const Rigid_Mat3 U = Tls_U_Tensor(g, r);
        const double want[3][3] = {{c.u[0], c.u[3], c.u[4]}, {c.u[3], c.u[1], c.u[5]}, {c.u[4], c.u[5], c.u[2]}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(U[i][j], want[i][j], 2e-7) << i << j;
    }
}

// -q = -2 pi^2 w^T U w with w = P^T h: its derivatives by the 21 values,
// S22 being -(S11 + S33). A monoclinic cell in the z // c frame makes P
// full (not upper triangular).
TEST(Rigid_Geometry, TlsExponentDerivativesHoldTheTraceOfS) {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({5.0f, 6.0f, 7.0f}, {90.0f, 110.0f, 90.0f}, cell);
    Rigid_Mat3 P{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) P[i][j] = cell.Orth_Cr_cel(i, j);
    const std::array<float, 3> h{2.0f, -3.0f, 1.0f};
    const Rigid_Vec3 r{1.1f, -0.7f, 2.3f};
    const auto& tv = reference().tls_values;
    auto minus_q = [&](std::array<double, 21> v) {
        v[13] = -(v[12] + v[14]);
        Rigid_Group g;
        for (int k = 0; k < 6; ++k) g.T[k] = float(v[k]);
        for (int k = 0; k < 6; ++k) g.L[k] = float(v[6 + k]);
        for (int k = 0; k < 9; ++k) g.S[k] = float(v[12 + k]);
        const Rigid_Mat3 U = Tls_U_Tensor(g, r);
        double w[3], q = 0;
        for (int i = 0; i < 3; ++i) w[i] = P[0][i] * h[0] + P[1][i] * h[1] + P[2][i] * h[2];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) q += w[i] * U[i][j] * w[j];
        return -19.739208802178716 * q;
    };
    std::array<double, 21> v0{};
    std::copy(tv.begin(), tv.end(), v0.begin());
    const auto e = Tls_Exponent_Derivatives(h, P, r);
    for (int k = 0; k < 21; ++k) {
        auto a = v0, b = v0;
        a[k] += 1e-3;
        b[k] -= 1e-3;
        const double fd = (minus_q(a) - minus_q(b)) / 2e-3;
        EXPECT_NEAR(e[k], fd, 2e-4 * std::max(1.0, std::abs(fd))) << "value " << k + 1;
    }
    EXPECT_EQ(e[13], 0.0f);  // S22 is the dependent element
}

TEST(Rigid_Geometry, LabelSplit) {
    struct Case {
        const char* label;
        const char* prefix;
        int number;
    } cases[] = {{"Fe12", "Fe", 12}, {"O1", "O ", 1}, {"C12", "C ", 12}, {"Ow", "Ow", 0}, {"H", "H ", 0},
                 {"Ow3   ", "Ow", 3}, {"5", "  ", 5}, {"Cab2", "Ca", 2}};
    for (const Case& c : cases) {
        std::string p;
        int n = -1;
        Split_Label_Number(c.label, 6, p, n);
        EXPECT_EQ(p, c.prefix) << c.label;
        EXPECT_EQ(n, c.number) << c.label;
    }
}

TEST(Rigid_Geometry, MassTable) {
    std::string s = "fe";
    float m = -1.0f;
    int missing = -1;
    Mass_Table_Lookup(s, m, missing);
    EXPECT_EQ(s, "FE");
    EXPECT_FLOAT_EQ(m, 55.85f);
    EXPECT_EQ(missing, 0);
    s = "He";
    m = 7.0f;
    Mass_Table_Lookup(s, m, missing);
    EXPECT_EQ(missing, 1);
    EXPECT_FLOAT_EQ(m, 7.0f);
    s = "C ";
    Mass_Table_Lookup(s, m, missing);
    EXPECT_FLOAT_EQ(m, 12.01f);
}

// Phases 10 and above keep their whole number (a one-digit field gave
// no name for them).
TEST(Rigid_Geometry, OrtFileNameCarriesTheWholePhaseNumber) {
    EXPECT_EQ(Ort_File_Name("runs/mol  ", 3), "runs/mol3.ort");
    EXPECT_EQ(Ort_File_Name("runs/mol", 12), "runs/mol12.ort");
    EXPECT_EQ(Ort_File_Name("runs/mol", 16), "runs/mol16.ort");
}

// 100 T and (180/pi)^2 L against numpy.linalg.eigh: the same values as a
// set, unit vectors that are eigenvectors up to sign.
TEST(Rigid_Geometry, TlDiagonalisationEqualsNumpy) {
    test::Scratch_Dir dir;
    test::Message_Capture capture;
    for (int u : {Listing_Unit, Summary_Unit})
        core::unit_open(u, "unit" + std::to_string(u) + ".txt", core::Open_Status::Unknown, core::Open_Action::Write);
    const auto& e = reference().eigen_tl;
    std::array<float, 6> T{}, L{};
    for (int k = 0; k < 6; ++k) T[k] = float(e[k]), L[k] = float(e[6 + k]);
    TL_Tensor_Report("C ", T, L, 3, Listing_Unit, Summary_Unit, 4, 4);
    core::unit_close(Listing_Unit);
    core::unit_close(Summary_Unit);
    std::vector<std::string> l7, l8;
    {
        std::istringstream a(dir.read("unit7.txt")), b(dir.read("unit8.txt"));
        for (std::string s; std::getline(a, s);) l7.push_back(s);
        for (std::string s; std::getline(b, s);) l8.push_back(s);
    }
    ASSERT_EQ(l7.size(), 10u);
    EXPECT_EQ(l7[0], " => Diagonalization of T-tensor(100xAngstroms**2) of RBG no. 3(C )");
    EXPECT_EQ(l7[1], "    Eigen Value ---->    Eigen vector(Orth. syst.)");
    EXPECT_EQ(l7[5], " => Diagonalization of L-tensor(degrees**2) of RBG no. 3(C )");
    // Summary: heading between empty lines, both blocks, a closing blank line.
    ASSERT_EQ(l8.size(), 14u);
    EXPECT_EQ(l8[1], " => TL-tensors of RBG defined for the refined phase(s) below:");
    EXPECT_EQ(l8[13], " ");
    for (int block = 0; block < 2; ++block) {
        const auto& want = block == 0 ? reference().eigen_t : reference().eigen_l;
        std::vector<double> got_values;
        for (int i = 0; i < 3; ++i) {
            std::istringstream s(l7[2 + 5 * block + i]);
            double v, x[3];
            std::string dash;
            s >> v >> dash >> x[0] >> x[1] >> x[2];
            got_values.push_back(v);
            // The vector belongs to one numpy eigenvector (up to sign).
            double best = 0;
            for (int k = 0; k < 3; ++k) {
                const double d = x[0] * want[3 + 3 * k] + x[1] * want[4 + 3 * k] + x[2] * want[5 + 3 * k];
                if (std::abs(want[k] - v) < 2e-4) best = std::max(best, std::abs(d));
            }
            EXPECT_NEAR(best, 1.0, 2e-4) << block << " " << i;
        }
        std::sort(got_values.begin(), got_values.end());
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got_values[k], want[k], 1e-4) << block;
    }
}

}  // namespace
}  // namespace kestrel::engine

namespace kestrel::engine {
namespace {

// One Z-matrix atom placed from a, b, c and read back: the distance, bond
// angle and torsion given, the distance |pos - a| and the bond angle by
// the dot product written out here.
TEST(Rigid_Geometry, ZmatrixAtomRoundTrip) {
    const std::array<float, 3> a{0.3f, -0.2f, 0.1f}, b{1.7f, 0.1f, -0.3f}, c{2.2f, 1.5f, 0.4f};
    const float cases[][3] = {{1.39f, 120.0f, 60.0f}, {0.96f, 104.5f, -75.0f}, {1.5f, 109.47f, 179.0f},
                              {1.2f, 95.0f, -10.0f}};
    for (const auto& z : cases) {
        std::array<float, 3> pos{}, back{};
        Zmatrix_Atom_to_Cartesian({z[0], z[1], z[2]}, pos, a, b, c);
        double d = 0, dot = 0, nb = 0;
        for (int k = 0; k < 3; ++k) {
            d += (pos[k] - a[k]) * (pos[k] - a[k]);
            dot += (pos[k] - a[k]) * (b[k] - a[k]);
            nb += (b[k] - a[k]) * (b[k] - a[k]);
        }
        EXPECT_NEAR(std::sqrt(d), z[0], 1e-5);
        EXPECT_NEAR(std::acos(dot / std::sqrt(d) / std::sqrt(nb)) * 57.29577951308232, z[1], 1e-3);
        Cartesian_Atom_to_Zmatrix(back, pos, a, b, c);
        EXPECT_NEAR(back[0], z[0], 1e-5);
        EXPECT_NEAR(back[1], z[1], 1e-3);
        EXPECT_NEAR(back[2], z[2], 2e-3) << "torsion " << z[2];
    }
}

}  // namespace
}  // namespace kestrel::engine
