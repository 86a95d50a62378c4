// SPDX-License-Identifier: GPL-3.0-or-later
// A new job built only through the editor's dialogs, for the simulated
// neutron pattern of silicon in the engine's fixtures
// (engine/tests/data/refine/silicon.dat, made by
// tools/engine/refine_sim/refine_sim.py, its truth in silicon_truth.txt):
// saved by the editor, it reads back with the values entered, and the
// refinement program kesref accepts it, refines the scale started off the
// truth with the background, and recovers the simulation's scale.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/dialog_entries.hpp"
#include "kestrel/engine/control_writer/editor_job.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "parameters/atom_table.hpp"
#include "shell/editor.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
namespace test = kestrel::ctlcraft::test;
namespace fs = std::filesystem;

// The simulation's truth (silicon_truth.txt and the simulator's table):
// "F d -3 m" (the engine's name of the simulator's setting, as the
// fixture's own silicon.pcr gives it) with Si at 1/8 1/8 1/8, B 0.5; a 5.431;
// pseudo-Voigt with Eta0 0.3 and X 0.002; U V W 0.04 -0.05 0.04; zero
// -0.02; lambda 1.5; scale 5; window 8 FWHM.
constexpr double Truth_Scale = 5.0;
// The scale the job starts from, off the truth by 10 %.
constexpr double Start_Scale = 4.5;
// Si's occupancy as the engine takes it: the site's multiplicity over the
// group's general one, 8 / 192.
constexpr double Si_Occupancy = 8.0 / 192.0;

// The simulated background is the Chebyshev series B0..B3 = 120 -15 6 -2 in
// z = (2theta - 79) / 59 (the range's middle and half width). With
// T2 = 2z^2 - 1 and T3 = 4z^3 - 3z it is 114 - 9 z + 12 z^2 - 8 z^3. The
// engine's polynomial takes powers of u = 2theta / Bkpos - 1; with the
// origin Bkpos at 79, z = u * 79 / 59, so the coefficient of u^j is that of
// z^j times (79 / 59)^j:
//   /usr/bin/python3 -c "r=79/59; print(114, -9*r, 12*r*r, -8*r**3)"
//   114 -12.050847457627118 21.514507325481183 -19.20504043743518
constexpr double Bkpos = 79.0;
constexpr double Background[4] = {114.0, -12.0508475, 21.5145073, -19.2050404};

std::string number(double v) {
    std::ostringstream o;
    o.precision(9);
    o << v;
    return o.str();
}

// The script of the dialogs, in the order the test opens them.
std::string dialogs_script() {
    std::string s;
    // Patterns: Add, then the data file (X,Y,SIGMA format, neutron constant
    // wavelength, lambda 1.5 alone, the range and window, pseudo-Voigt) and
    // the background kind (6-coefficient polynomial, its origin).
    s += "button 1138\nbutton 1022\nset 1099 silicon.dat\nradio 1152\n"
         "tab 1441 303\nradio 1154\nset 1159 1.5\nset 1160 1.5\nset 1161 0\n"
         "tab 1441 109\nset 1165 20\nset 1166 138\nset 1167 0.05\nset 1168 8\nchoose 1107 7\nbutton 1\n";
    s += "button 1133\nradio 1171\nset 1180 " + number(Bkpos) + "\nbutton 1\nbutton 1\n";
    // Phases: Add, the name and the space group, and the cell the phase is
    // asked for (it contributes to the one pattern). The phase's peak shape
    // is left to the pattern's.
    s += "button 1138\nset 1239 silicon\nbutton 1232\nset 1233 F d -3 m\nbutton 1\nbutton 1\n"
         "set 1601 5.431\nset 1602 5.431\nset 1603 5.431\nbutton 1\n";
    // Refinement: a few cycles; pattern 1's background (the first four
    // coefficients refined) and zero shift; phase 1's atom and profile.
    s += "set 1045 6\n";
    s += "button 1125\n";
    for (int j = 0; j < 4; ++j) {
        s += "cell 1042 1 " + std::to_string(2 * j + 1) + " " + number(Background[j]) + "\n";
        s += "cell 1042 1 " + std::to_string(2 * j + 2) + " 1\n";
    }
    s += "button 1\n";
    s += "button 1127\ncell 1415 1 1 -0.02\nbutton 1\n";
    s += "button 1034\nset 1356 1\nfield 1356 174\ncell 1353 1 1 Si\ncell 1353 1 2 SI\n"
         "cell 1353 1 3 0.125\ncell 1353 1 5 0.125\ncell 1353 1 7 0.125\ncell 1353 1 9 0.5\n"
         "cell 1353 1 11 " + number(Si_Occupancy) + "\nbutton 1\n";
    s += "button 1271\ncell 1266 1 1 " + number(Start_Scale) + "\ncell 1266 1 2 1\n";
    for (int k = 0; k < 3; ++k) s += "cell 1378 1 " + std::to_string(2 * k + 1) + " 5.431\n";
    for (int k = 3; k < 6; ++k) s += "cell 1378 1 " + std::to_string(2 * k + 1) + " 90\n";
    s += "cell 143 1381 1 1 0.04\ncell 143 1381 1 3 -0.05\ncell 143 1381 1 5 0.04\n"
         "cell 143 1380 1 1 0.3\ncell 143 1380 1 3 0.002\nbutton 1\n";
    s += "button 1\n";
    return s;
}

class NewJob : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_.path());
        fs::copy_file(fs::path(KESTREL_REFINE_FIXTURES) / "silicon.dat", dir_.path() / "silicon.dat");
    }
    void TearDown() override {
        if (started_) gui::Gui_End();
        std::error_code ec;
        fs::current_path(old_, ec);
    }
    static std::vector<std::string> boxes() { return ::kestrel::ctlcraft::test::Recorded_Box_Texts(); }
    // Builds the job through the dialogs and saves it as sinew.pcr.
    void build() {
        gui::Gui_Start_Headless(dialogs_script());
        started_ = true;
        // An earlier test's job in the same process is not to be saved.
        editor().Job_Edited = false;
        New_Job();
        Dialog_Patterns();
        Dialog_Phases();
        Dialog_Refinement();
        const std::vector<std::string> b = boxes();
        EXPECT_TRUE(b.empty()) << b.front();
        ASSERT_TRUE(Write_Job_File((dir_.path() / "sinew").string()));
    }
    kestrel::testing::Scratch_Dir dir_{"new_job_refinement"};
    fs::path old_;
    bool started_ = false;
};

// The saved job, read by the engine's reader, holds what was typed: the
// pattern's data format, radiation, range and shape, the background and
// zero shift; the phase, its atom and profile; the codes of the five
// refined parameters and no other.
TEST_F(NewJob, BuiltByTheDialogsReadsBack) {
    ASSERT_NO_FATAL_FAILURE(build());
    engine::Engine_Job back;
    ASSERT_TRUE(engine::Read_Editor_Job(back, dir_.file("sinew.pcr"))) << test::read_all(dir_.file("sinew.pcr"));
    engine::Engine_State& st = back.state;
    EXPECT_EQ(st.kept.header.NPATT, 1);
    EXPECT_EQ(st.r.run.Nph, 1);
    EXPECT_EQ(st.r.run.Cry, 0);
    EXPECT_EQ(st.r.run.NCY, 6);
    const engine::Pattern_Control& p = st.r.pattern[0];
    EXPECT_EQ(p.Ins, 10);
    EXPECT_EQ(p.Job, 1);
    EXPECT_EQ(p.Uni, 0);
    EXPECT_EQ(p.Npr, 5);
    EXPECT_FLOAT_EQ(p.Lambda1, 1.5f);
    EXPECT_FLOAT_EQ(p.Lambda2, 1.5f);
    EXPECT_FLOAT_EQ(p.Lambda_Weight[1], 0.0f);
    EXPECT_FLOAT_EQ(p.Thmin, 20.0f);
    EXPECT_FLOAT_EQ(p.Thmax, 138.0f);
    EXPECT_FLOAT_EQ(p.Step, 0.05f);
    EXPECT_FLOAT_EQ(p.Wdt, 8.0f);
    EXPECT_EQ(p.Nba, 0);
    EXPECT_FLOAT_EQ(p.Bkpos, static_cast<float>(Bkpos));
    const engine::Pattern_Params& g = st.r.pattern_params[0];
    EXPECT_FLOAT_EQ(g.Glb_Value[0], -0.02f);  // the zero shift, fixed
    EXPECT_EQ(g.Glb_Code[0], 0.0f);
    // Background coefficients in slots 14 to 19: the first four as typed (the
    // file keeps three decimals) and refined, the last two zero and fixed.
    for (int j = 0; j < 6; ++j) {
        SCOPED_TRACE("background coefficient " + std::to_string(j + 1));
        const std::size_t k = static_cast<std::size_t>(13 + j);
        EXPECT_NEAR(g.Glb_Value[k], j < 4 ? Background[j] : 0.0, 5e-4);
        EXPECT_EQ(g.Glb_Code[k] != 0.0f, j < 4);
    }

    const engine::Phase_Control& ph = st.r.phase[0];
    EXPECT_EQ(ph.Phase_Name, "silicon");
    EXPECT_EQ(ph.Space_Group_Symbol.substr(0, 8), "F d -3 m");
    EXPECT_EQ(ph.Jbt, 0);
    ASSERT_EQ(ph.Nat, 1);
    // F d -3 m: 48 point operations, 4 centring translations.
    EXPECT_EQ(st.kept.structure[0].Group.General_Multiplicity, 192);
    const engine::Atom_Entry& si = Phase_Atom(st, 1, 1);
    EXPECT_EQ(si.Atom, "Si");
    EXPECT_EQ(si.Typ, "SI");
    const double atom[] = {0.125, 0.125, 0.125, 0.5, Si_Occupancy};
    for (std::size_t k = 0; k < 5; ++k) {
        // The file's atom line keeps five decimals.
        EXPECT_NEAR(si.Atom_Value[k], atom[k], 5e-6) << k;
        EXPECT_EQ(si.Atom_Code[k], 0.0f) << k;
    }

    const engine::Phase_Pattern& q = st.r.phase_pattern[0][0];
    EXPECT_EQ(q.Contribution, 1);
    EXPECT_EQ(q.Npr, 5);
    const double cell[] = {5.431, 5.431, 5.431, 90.0, 90.0, 90.0};
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(q.Cell_Parameters[k], cell[k], 1e-6) << k;
    const auto& v = st.r.phase_params[0].get().Par_Value[0];
    const auto& c = st.r.phase_params[0].get().Par_Code[0];
    // Slots: 1 scale, 3 4 5 U V W, 15 X, 17 Shape1; 6 to 11 the cell's codes.
    struct Slot {
        int slot;
        double value;
        bool refined;
    };
    const Slot slots[] = {{1, Start_Scale, true}, {3, 0.04, false}, {4, -0.05, false}, {5, 0.04, false},
                          {15, 0.002, false},     {17, 0.3, false}};
    for (const Slot& e : slots) {
        SCOPED_TRACE("phase slot " + std::to_string(e.slot));
        const std::size_t k = static_cast<std::size_t>(e.slot - 1);
        EXPECT_NEAR(v[k], e.value, 1e-6);
        EXPECT_EQ(c[k] != 0.0f, e.refined);
    }
    for (std::size_t k = 5; k < 11; ++k) EXPECT_EQ(c[k], 0.0f) << "cell code " << k - 5;
}

// kesref refines the saved job (its single pattern's data file named on the
// command line, as a user runs it) and rewrites the control file, as a new
// job asks: the refined scale is the simulation's.
TEST_F(NewJob, RefinedByKesrefToTheTruth) {
    ASSERT_NO_FATAL_FAILURE(build());
    gui::Gui_End();
    started_ = false;
    const std::string cmd =
        "cd '" + dir_.path().string() + "' && '" KESREF_EXE "' sinew silicon < /dev/null > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    const std::string screen = test::read_all(dir_.file("screen.txt"));
    ASSERT_EQ(WEXITSTATUS(raw), 0) << screen;

    engine::Engine_Job back;
    ASSERT_TRUE(engine::Read_Editor_Job(back, dir_.file("sinew.pcr"))) << test::read_all(dir_.file("sinew.pcr"));
    const double scale = back.state.r.phase_params[0].get().Par_Value[0][0];
    // With the shape, widths, cell, atom and zero at the truth, the scale's
    // precision is set by the Poisson noise of the counts: its standard
    // deviation is 1 / sqrt(sum (dy/ds / sigma)^2) = s / sqrt(sum (y_B / sigma)^2),
    // y_B the Bragg counts (observed less the true background):
    //   /usr/bin/python3 -c "import numpy as np; from numpy.polynomial import chebyshev as C;
    //     x,y,s=np.loadtxt('engine/tests/data/refine/silicon.dat',skiprows=6).T;
    //     b=np.clip(y-C.chebval((x-79)/59,[120,-15,6,-2]),0,None); print(5/np.sqrt(np.sum((b/s)**2)))"
    //   0.0101
    // 0.05 (1 %) is five of those, room for the background's correlation
    // with the scale; the start 4.5 lies 50 of them away.
    EXPECT_NEAR(scale, Truth_Scale, 0.05) << screen;

    // The chi-square of all points in the summary: the sigmas are the
    // Poisson deviations of the noise-free counts, so for the true model it
    // is 1 within sqrt(2 / N) = 0.03 (N = 2361 points); the bounds allow the
    // small differences between the simulator's and the engine's profile
    // sums.
    const std::string sum = test::read_all(dir_.file("sinew.sum"));
    const std::size_t at = sum.find("Chi2:");
    ASSERT_NE(at, std::string::npos) << sum;
    const double chi2 = std::strtod(sum.c_str() + at + 5, nullptr);
    EXPECT_TRUE(std::isfinite(chi2));
    EXPECT_GT(chi2, 0.85);
    EXPECT_LT(chi2, 1.25);
}

}  // namespace
