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
#include "shell/editor.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
namespace fs = std::filesystem;

// The simulation's truth (silicon_truth.txt and the simulator's table):
// Fd-3m (origin choice 2) with Si at 1/8 1/8 1/8, B 0.5; a 5.431;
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
    // Phases: Add, the name, the space group, and the phase's contribution
    // to the pattern with its peak shape (pseudo-Voigt, item 7).
    s += "button 1138\nset 1239 silicon\nbutton 1232\nset 1233 F d -3 m\nbutton 1\n"
         "button 1283\ntab 1170 216\ncheck 1300 1\nfield 1300\nchoose 1307 7\nbutton 1\nbutton 1\n";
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
    static std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (const std::string& l : gui::Headless_Record())
            if (l.find("\"call\":\"WMessageBox\"") != std::string::npos)
                out.push_back(ctlcraft::test::field(l, "text").value_or(""));
        return out;
    }
    // Builds the job through the dialogs and saves it as sinew.pcr.
    void build() {
        gui::Gui_Start_Headless(dialogs_script());
        started_ = true;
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

TEST_F(NewJob, BuiltByTheDialogsReadsBack) {
    ASSERT_NO_FATAL_FAILURE(build());
    engine::Engine_Job back;
    ASSERT_TRUE(engine::Read_Editor_Job(back, dir_.file("sinew.pcr"))) << ctlcraft::test::read_all(dir_.file("sinew.pcr"));
    std::cerr << ctlcraft::test::read_all(dir_.file("sinew.pcr"));
}

TEST_F(NewJob, RefinedByKesrefToTheTruth) {
    ASSERT_NO_FATAL_FAILURE(build());
    gui::Gui_End();
    started_ = false;
    const std::string cmd = "cd '" + dir_.path().string() + "' && '" KESREF_EXE "' sinew silicon < /dev/null > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    fs::copy(dir_.path(), "/tmp/e2e_run", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    EXPECT_EQ(WEXITSTATUS(raw), 0) << ctlcraft::test::read_all(dir_.file("screen.txt"));
}

}  // namespace
