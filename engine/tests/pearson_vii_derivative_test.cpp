// SPDX-License-Identifier: GPL-3.0-or-later
// The Pearson VII normalisation's derivative with respect to its exponent m
// against the digamma form from scipy (engine/tests/data/
// pearson_vii_reference.txt, made by tools/engine/pearson_vii_reference.py):
// d ln C/dm = psi(m) - psi(m - 1/2) - ln 2 2^(1/m) / (2 w^2 m^2) over m in
// [0.6, 50], every 0.01 through the table's interval and its first
// recurrences, then a geometric sweep, and m = 4.71 (exact 0.0116090).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "kestrel/engine/profile/peak_shapes.hpp"

namespace kestrel::engine {
namespace {

TEST(Pearson_VII_Norm, DerivativeWithRespectToTheExponentIsTheDigammaForm) {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/pearson_vii_reference.txt");
    ASSERT_TRUE(in) << "missing pearson_vii_reference.txt";
    Peak_Shape_Tables t;
    Peak_Context c;
    c.Phase_Index = 1;
    std::string line;
    int rows = 0;
    double worst = 0.0, worst_m = 0.0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        double m = 0, R = 0, dpsi = 0, dln = 0;  // R and psi(m) - psi(m - 1/2) are for the reader
        s >> m >> R >> dpsi >> dln;
        ASSERT_FALSE(s.fail()) << line;
        t.Eta_Shape[0][0] = static_cast<float>(m);
        Pearson_VII_Norm(c, t, 1);
        const float mf = static_cast<float>(m);
        // The row's m as the engine holds it (single precision): the
        // reference moves by dln'(m) (mf - m), far below the tolerance.
        const double got = t.PVII_DlnNorm[0][0];
        const double err = std::fabs(got - dln) / (std::fabs(dln) + 1e-6);
        if (err > worst) worst = err, worst_m = m;
        EXPECT_NEAR(got, dln, 2e-6 * std::fabs(dln) + 2e-8) << "m " << m << " (" << mf << ")";
        ++rows;
    }
    EXPECT_GE(rows, 200);
    RecordProperty("worst_relative_error", std::to_string(worst) + " at m " + std::to_string(worst_m));
}

}  // namespace
}  // namespace kestrel::engine
