// SPDX-License-Identifier: GPL-3.0-or-later
// The structure CIF of a phase refined in symmetry-mode amplitudes: the
// deviations of the atoms' coordinates come from the amplitudes' deviations
// through the polarisation vectors. The simulated perovskite job of
// tests/data/refine/batio3_modes, with one more vector (mode 1 on O1 along
// (1, 0, 0.5)) and chosen amplitude deviations, against numpy's
// propagation J C J^T of the same (diagonal) covariance
// (tools/engine/mode_cif_reference.py, tests/data/mode_cif/reference.txt).
// Before, the coordinates had no deviation: they have no parameter numbers
// of their own.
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
#include "refine_fixture.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/structure_files2.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

// The value and deviation of a value-with-sigma text: "0.5158(43)" is
// 0.5158 with 0.0043; the deviation's unit in the last place.
struct Read_Value {
    double value = 0, sigma = 0, unit = 0;
};
Read_Value read_value(const std::string& t) {
    Read_Value r;
    const std::size_t open = t.find('(');
    const std::string v = t.substr(0, open);
    r.value = std::stod(v);
    const std::size_t point = v.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(v.size() - point - 1);
    r.unit = std::pow(10.0, -decimals);
    if (open != std::string::npos) r.sigma = std::stod(t.substr(open + 1, t.find(')') - open - 1)) * r.unit;
    return r;
}

TEST(ModeCif, CoordinateDeviationsFromTheAmplitudes) {
    std::ifstream in(std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / "mode_cif" / "reference.txt");
    std::map<std::string, std::array<double, 3>> want;
    double s1 = 0, s2 = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream w(line);
        std::string key;
        w >> key;
        if (key == "amplitude_sigmas") w >> s1 >> s2;
        else if (key != "extra_vector") w >> want[key][0] >> want[key][1] >> want[key][2];
    }
    ASSERT_EQ(want.size(), 4u);

    Scratch_Dir dir;
    Stop_Capture cap;
    auto job = run_refine_job(dir, "batio3_modes.pcr", "batio3_modes.dat");
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    auto& st = job->state;
    const auto& numbers = st.r.phase_params[0].get().Par_Number[0];
    const int q1 = numbers[97], q2 = numbers[98];
    ASSERT_GT(q1, 0);
    ASSERT_GT(q2, 0);
    job->arrays.SVALX.data[static_cast<std::size_t>(q1)] = static_cast<float>(s1);
    job->arrays.SVALX.data[static_cast<std::size_t>(q2)] = static_cast<float>(s2);
    Phase_Modes& pm = st.r.atom_tables.Modes[0];
    Vector_Mode extra;
    extra.Mode_Number = 1;
    extra.Atom = "O1";
    extra.Irrep = "GM4-";
    extra.Vector = {1.0f, 0.0f, 0.5f};
    extra.Coeff = 0.05f;
    pm.Vector_Modes.resize(static_cast<std::size_t>(pm.Vector_Mode_Count));
    pm.Vector_Modes.push_back(extra);
    ++pm.Vector_Mode_Count;

    const std::vector<std::string> cif = Structure_Cif_Lines(*job, 1);
    int rows = 0;
    for (const std::string& l : cif) {
        std::istringstream w(l);
        std::string label;
        w >> label;
        if (!want.count(label) || l.rfind(" " + label, 0) != 0) continue;
        std::string xyz[3];
        w >> xyz[0] >> xyz[1] >> xyz[2];
        ++rows;
        for (int k = 0; k < 3; ++k) {
            const Read_Value r = read_value(xyz[k]);
            const double s = want[label][static_cast<std::size_t>(k)];
            // The deviation as written: to half a unit of its last digit.
            EXPECT_NEAR(r.sigma, s, 0.5 * r.unit + 1e-12) << label << " " << "xyz"[k] << ": " << xyz[k];
            if (s > 0) EXPECT_GT(r.sigma, 0.0) << l;
        }
    }
    EXPECT_EQ(rows, 4);
}

}  // namespace
}  // namespace kestrel::engine
