// SPDX-License-Identifier: GPL-3.0-or-later
// The console program on the simulated time-of-flight pattern of
// engine/tests/data/refine (tools/engine/refine_sim/refine_sim.py --tof:
// back-to-back exponentials convolved with a Gaussian through scipy
// exponnorm, seeded Poisson noise): every refined value of the summary
// within 3 of its sigmas of the truth, and within 0.1 sigma of scipy's
// least-squares solution of the simulator's own model (its sigmas within
// 5 %).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console_fixture.hpp"

namespace kestrel::console::test {
namespace {

struct Reference {
    double truth = 0, scipy = 0, sigma = 0;
};

// The reference file's parameters by name: scipy's value and sigma, the truth.
std::map<std::string, Reference> read_reference(const std::string& file) {
    std::map<std::string, Reference> r;
    const Lines lines = read_lines(file);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::istringstream is(lines[i]);
        std::string word;
        int n = 0;
        if (!(is >> word >> n) || word != "parameters") continue;
        for (int k = 1; k <= n && i + k < lines.size(); ++k) {
            std::istringstream q(lines[i + k]);
            int num = 0;
            std::string name;
            Reference x;
            q >> num >> name >> x.scipy >> x.sigma >> x.truth;
            r[name] = x;
        }
    }
    return r;
}

// The value and sigma on the line after the first line holding key, skip
// lines further on (the summary's blocks list one value and sigma a line).
bool value_after(const Lines& sum, const std::string& key, int skip, double& v, double& s) {
    for (std::size_t i = 0; i < sum.size(); ++i) {
        const std::size_t at = sum[i].find(key);
        if (at == std::string::npos) continue;
        std::string text = skip == 0 ? sum[i].substr(at + key.size()) : (i + skip < sum.size() ? sum[i + skip] : "");
        std::istringstream is(text);
        return static_cast<bool>(is >> v >> s);
    }
    return false;
}

// kesref on the fixture name (its control file as si.pcr, its pattern as
// si_data.dat, and the resolution file it names, when it has one).
void refines_back_to_its_truth(const std::string& name, const char* irf) {
    kestrel::testing::Scratch_Dir dir("kesref_tof");
    const fs::path fixtures(KESTREL_REFINE_FIXTURES);
    fs::copy_file(fixtures / (name + ".pcr"), dir.path() / "si.pcr");
    fs::copy_file(fixtures / (name + ".dat"), dir.path() / "si_data.dat");
    if (irf) fs::copy_file(fixtures / irf, dir.path() / irf);
    write_file(dir.file("kestrel.dim"), "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    write_file(dir.file("stdin.txt"), "");
    const std::string cmd = "cd '" + dir.path().string() + "' && '" KESREF_EXE "' si si_data < stdin.txt > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    const Lines sum = read_lines(dir.file("si.sum"));
    ASSERT_FALSE(sum.empty());
    const auto ref = read_reference((fixtures / (name + "_reference.txt")).string());
    ASSERT_EQ(ref.size(), 11u);

    struct Where {
        const char* name;
        const char* key;
        int skip;
    };
    const Where where[] = {{"Zero", " => Zero-point:", 0},
                           {"Scale", " => Overall scale factor :", 0},
                           {"a", " => Cell parameters      :", 1},
                           {"Sig-1", " => T.O.F. FWHM sig-2,1,0:", 1},
                           {"beta0", " => T.O.F.   a0,b0,a1,b1 :", 1},
                           {"alph1", " => T.O.F.   a0,b0,a1,b1 :", 2},
                           {"B0", " => Chebychev Polynomials Background Parameters ==>", 1},
                           {"B1", " => Chebychev Polynomials Background Parameters ==>", 2},
                           {"B2", " => Chebychev Polynomials Background Parameters ==>", 3},
                           {"B3", " => Chebychev Polynomials Background Parameters ==>", 4}};
    for (const auto& w : where) {
        double v = 0, s = 0;
        ASSERT_TRUE(value_after(sum, w.key, w.skip, v, s)) << w.name;
        const Reference& r = ref.at(w.name);
        EXPECT_GT(s, 0.0) << w.name;
        EXPECT_LE(std::abs(v - r.truth), 3.0 * s) << w.name << " " << v << " +- " << s;
        // The summary rounds: four or five decimals.
        EXPECT_LE(std::abs(v - r.scipy), 0.1 * r.sigma + 1e-4 * std::abs(r.scipy)) << w.name << " scipy " << r.scipy;
        EXPECT_NEAR(s, r.sigma, 0.05 * r.sigma + 1e-4 * std::abs(r.sigma)) << w.name;
    }
    // The atom's B: "0.546( 48)" on the atom's line.
    for (const std::string& l : sum) {
        if (l.rfind(" Si ", 0) != 0) continue;
        const std::size_t b = l.find(")  ", l.find(")", l.find(")") + 1) + 1);
        ASSERT_NE(b, std::string::npos) << l;
        const double v = std::stod(l.substr(b + 3));
        const Reference& r = ref.at("Si.B");
        EXPECT_LE(std::abs(v - r.truth), 3.0 * r.sigma) << l;
        EXPECT_LE(std::abs(v - r.scipy), 0.1 * r.sigma + 1e-3) << l;
    }
}

TEST(Kesref_Tof, SimulatedTimeOfFlightPatternRefinesBackToItsTruth) { refines_back_to_its_truth("silicon_tof", nullptr); }

// The same bank with its calibration split: the resolution file holds the
// base of Dtt1 and Dtt2 and the bank angle, the control file the shifts and
// a bank angle the resolution file's replaces.
TEST(Kesref_Tof, CalibrationSharedWithTheResolutionFileRefinesBackToItsTruth) {
    refines_back_to_its_truth("silicon_tof_irf", "silicon_tof_irf.irf");
}

}  // namespace
}  // namespace kestrel::console::test
