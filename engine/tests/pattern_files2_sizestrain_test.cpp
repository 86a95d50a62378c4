// SPDX-License-Identifier: GPL-3.0-or-later
// The size and strain files of a phase and their diagram.
// - The diagram of a monoclinic solid (b unique, y // b): a table made by
//   hand from r(u) = u.A.u with an x-z cross term, which the 2-fold axis
//   along y and the inversion keep but the mirror z -> -z does not. The grid
//   of the ".bin" stream is symmetric under the Laue group 2/m, and its
//   points lie inside exactly when r <= r(u) away from the surface.
// - An isotropic Lorentzian size Y on a cubic cell: every direction has the
//   Scherrer size 360 lambda / (pi^2 Y) with zero deviation (Y not refined),
//   reciprocal components h = a u, and the three diagram files exist.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/microstructure.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::engine {
namespace {

using namespace test;
constexpr int N = Diagram_Points;
constexpr double Pi = 3.14159265358979;

std::string slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The grid at the end of the stream: i outer, then j, then the 61 values of m.
std::vector<float> bin_grid(const std::string& bytes) {
    const std::size_t n = static_cast<std::size_t>(N) * N * N;
    EXPECT_GE(bytes.size(), 4 * n);
    std::vector<float> g(n);
    const char* p = bytes.data() + bytes.size() - 4 * n;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            for (int m = 0; m < N; ++m, p += 4) {
                std::uint32_t u = static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 16 |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(p[3])) << 24;
                float v;
                std::memcpy(&v, &u, 4);
                g[static_cast<std::size_t>(i + N * (j + N * m))] = v;
            }
    return g;
}

TEST(SizeStrainDiagram, MonoclinicSolidKeepsTheLaueGroup) {
    Scratch_Dir dir;
    Message_Capture capture;
    auto job = small_job(1);
    symmetry::Set_SpaceGroup("P 1 2/m 1", job->state.kept.structure[0].Group);
    // r(u) = u.A.u: A symmetric, A_xy = A_yz = 0 (2-fold along y), A_xz large.
    const double A[3][3] = {{0.55, 0.0, 0.35}, {0.0, 0.75, 0.0}, {0.35, 0.0, 0.45}};
    auto r_of = [&](double x, double y, double z) {
        const double u[3] = {x, y, z};
        double s = 0;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) s += u[a] * A[a][b] * u[b];
        return s;
    };
    std::vector<float> table(static_cast<std::size_t>(Diagram_Theta * Diagram_Phi));
    for (int t = 0; t < Diagram_Theta; ++t)
        for (int p = 0; p < Diagram_Phi; ++p) {
            const double th = t * Pi / 180, ph = p * Pi / 180;
            table[static_cast<std::size_t>(t * Diagram_Phi + p)] =
                static_cast<float>(r_of(std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)));
        }
    const std::vector<float> g = Write_Size_Strain_Diagram(*job, 1, table, "mono_strain_1", "strain");
    const std::string bytes = slurp("mono_strain_1.bin");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.substr(0, 21), " Micro-Strain Diagram");
    EXPECT_EQ(bytes.substr(80, 5), "04.06");
    const std::vector<float> b = bin_grid(bytes);
    EXPECT_EQ(b, g);

    auto at = [&](int i, int j, int m) { return b[static_cast<std::size_t>(i + N * (j + N * m))]; };
    int inversion = 0, twofold = 0, mirror_y = 0, mirror_z = 0, wrong = 0, inside = 0;
    for (int m = 0; m < N; ++m)
        for (int j = 0; j < N; ++j)
            for (int i = 0; i < N; ++i) {
                const float v = at(i, j, m);
                inside += v == 20.0f;
                inversion += v != at(N - 1 - i, N - 1 - j, N - 1 - m);
                twofold += v != at(N - 1 - i, j, N - 1 - m);
                mirror_y += v != at(i, N - 1 - j, m);
                mirror_z += v != at(i, j, N - 1 - m);
                // Against the surface itself, away from it (the table holds
                // integer degrees).
                const double x = -1 + i / 30.0, y = -1 + j / 30.0, z = -1 + m / 30.0;
                const double r = std::sqrt(x * x + y * y + z * z);
                if (r < 1e-9) continue;
                const double surface = r_of(x / r, y / r, z / r);
                if (std::abs(r - surface) > 0.03) wrong += (v == 20.0f) != (r <= surface);
            }
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(wrong, 0);
    // Rounding to whole degrees may split a few points on the surface.
    EXPECT_LE(inversion, 20);
    EXPECT_LE(twofold, 20);
    EXPECT_LE(mirror_y, 20);
    // The solid is no mirror image of itself through z = 0.
    EXPECT_GT(mirror_z, 1000);
}

TEST(SizeStrainFiles, IsotropicSizeIsTheScherrerSizeEverywhere) {
    Scratch_Dir dir;
    Message_Capture capture;
    engine_session().files.Control_Code = "job";
    auto job = small_job(1);
    auto& st = job->state;
    st.r.run.Nph = 1;
    st.r.pattern[0].Lambda1 = 1.5406f;
    st.r.phase_pattern[0][0].Cell_Parameters = {5, 5, 5, 90, 90, 90};
    crystal::Build_Crystal_Cell({5, 5, 5}, {90, 90, 90}, st.kept.structure[0].Cell);
    symmetry::Set_SpaceGroup("P m -3 m", st.kept.structure[0].Group);
    st.r.phase_params[0].ref().Par_Value[0][phase_slot::Y - 1] = 0.1f;
    std::vector<float> table;
    Write_Size_File(*job, 1, 1, &table);
    std::istringstream in(slurp("job_size_1.siz"));
    std::vector<std::string> l;
    for (std::string s; std::getline(in, s);) l.push_back(s);
    // 2 title lines, blank, cell (2), size parameters (2 + 1 + 9), blank,
    // matrix (1 + 3), blank, heading (2), the table.
    const std::size_t head = 2 + 1 + 2 + 1 + 2 + 1 + 9 + 1 + 4 + 1 + 2;
    ASSERT_EQ(l.size(), head + 91u * 361u);
    EXPECT_EQ(l[0], "  FILE containing size/correlation length (Angstroms) along any direction in space");
    EXPECT_EQ(l[7], "        Isotropic Lorentzian size parameter:   0.100000   +/-  0.000000");
    EXPECT_EQ(l[18], "");
    EXPECT_EQ(l[19], "    Matrix converting Cartesian to Reciprocal components : ");
    EXPECT_EQ(l[20], std::string(11, ' ') + "5.000000      0.000000      0.000000");  // a I for a cube
    const double scherrer = 360 * 1.5406 / (Pi * Pi * 0.1);
    for (std::size_t r = head; r < l.size(); r += 97) {
        double th, ph, size, sigma, h, k, ll;
        ASSERT_EQ(std::sscanf(l[r].c_str(), "%lf %lf %lf %lf %lf %lf %lf", &th, &ph, &size, &sigma, &h, &k, &ll), 7)
            << l[r];
        EXPECT_NEAR(size, scherrer, 0.02) << l[r];
        EXPECT_EQ(sigma, 0.0);
        const double t = th * Pi / 180, p = ph * Pi / 180;
        EXPECT_NEAR(h, 5 * std::sin(t) * std::cos(p), 6e-4) << l[r];
        EXPECT_NEAR(k, 5 * std::sin(t) * std::sin(p), 6e-4) << l[r];
        EXPECT_NEAR(ll, 5 * std::cos(t), 6e-4) << l[r];
    }
    // Normalised by 1.05 times the largest value.
    for (float v : table) ASSERT_NEAR(v, 1 / 1.05, 1e-5);
    for (const char* f : {"job_size_1.bin", "job_size_1.vts", "job_size_1.ggrid"})
        EXPECT_FALSE(slurp(f).empty()) << f;
}

}  // namespace
}  // namespace kestrel::engine
