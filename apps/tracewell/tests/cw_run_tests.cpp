// SPDX-License-Identifier: GPL-3.0-or-later
// The constant-wavelength fit run: a synthetic Cu K-alpha1/K-alpha2 pattern
// of 20 peaks (variance = counts) fitted from perturbed starts agrees within
// one standard deviation with scipy.optimize.least_squares(method="lm") on a
// numpy copy of the model; the listing's head as the formats write it; the
// resolution list appended and read back; the .pik; the refusals that leave
// the profile, the limits and the files as they were; zero variances.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/irf_file.hpp"
#include "files/startup.hpp"
#include "files/store.hpp"
#include "headless_boxes.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "peakfit/cw_model.hpp"
#include "peakfit/cw_run.hpp"
#include "peakfit/pik_file.hpp"
#include "plot/calc_marks.hpp"
#include "plot/plot_state.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;
const std::string Data = std::string(TRACEWELL_DATA) + "/peakfit/";

struct Ref {
    float start;
    double fitted, sigma;
};

// /usr/bin/python3 tools/apps/tracewell_cwfit_reference.py fit
// chi2 = 1.042651
// {start, fitted, sigma} per free parameter: U, V, W, Eta0, X, b1, b2, (pos, int) x 20
const Ref refs[] = {
    {0.006f, 0.00087405662, 0.002507}, {-0.001f, -0.00016776591, 0.002393}, {0.002f, 0.0027958408, 0.0005545},
    {0.5f, 0.46871727, 0.1261}, {0.0f, 0.0014342962, 0.002572}, {45.0f, 48.937618, 0.3465}, {45.0f, 38.818309, 0.3227},
    {21.31f, 21.299924, 0.002593}, {14.4f, 13.227452, 0.8925}, {24.71f, 24.700561, 0.001553}, {36.0f, 28.750249, 1.205},
    {27.11f, 27.100184, 0.002018}, {21.6f, 18.786879, 1.008}, {29.91f, 29.901566, 0.001076}, {54.0f, 45.866006, 1.446},
    {32.41f, 32.398668, 0.003235}, {10.8f, 8.8598287, 0.7897}, {35.61f, 35.59826, 0.001526}, {30.0f, 25.732003, 1.117},
    {38.21f, 38.201123, 0.0008768}, {72.0f, 58.129356, 1.576}, {40.91f, 40.897618, 0.00203}, {18.0f, 14.841139, 0.9247},
    {43.51f, 43.501009, 0.001164}, {42.0f, 33.517665, 1.252}, {46.01f, 45.998931, 0.001673}, {24.0f, 19.111469, 1.014},
    {48.81f, 48.797262, 0.002467}, {13.2f, 11.93111, 0.8666}, {51.71f, 51.700888, 0.001011}, {48.0f, 41.70794, 1.375},
    {54.31f, 54.29956, 0.001872}, {19.2f, 16.525821, 0.9654}, {57.21f, 57.199911, 0.001345}, {33.6f, 26.938845, 1.16},
    {60.11f, 60.098909, 0.002867}, {9.6f, 9.2639698, 0.8159}, {63.41f, 63.401099, 0.001188}, {39.6f, 32.258055, 1.272},
    {66.61f, 66.60478, 0.002152}, {16.8f, 13.46349, 0.9255}, {69.81f, 69.796896, 0.001528}, {26.4f, 22.849168, 1.129},
    {73.11f, 73.102534, 0.002821}, {12.0f, 10.556246, 0.8651}, {76.91f, 76.902441, 0.001882}, {22.8f, 17.654749, 1.061},
};

// The model slots (0-based) of the free parameters above.
std::vector<int> free_slots() {
    std::vector<int> s = {3, 4, 5, 7, 8, 9, 10};
    for (int j = 0; j < 20; ++j) s.insert(s.end(), {11 + 4 * j, 12 + 4 * j});
    return s;
}

void load_fixture() {
    Profile_Store& s = Store();
    s.Profile_Count = 1;
    auto& p = s.Pattern(1);
    std::ifstream in(Data + "cu_20peaks.xy");
    p.x.clear(), p.y.clear(), p.sigma.clear();
    for (std::string l; std::getline(in, l);) {
        if (l.empty() || l[0] == '#') continue;
        std::istringstream ss(l);
        float a, b, c;
        ss >> a >> b >> c;
        p.x.push_back(a), p.y.push_back(b), p.sigma.push_back(c);
    }
    p.npts = static_cast<int>(p.x.size());
    p.sigma_allocated = p.sigma_ready = p.sigma_is_variance = true;
    p.x_allocated = p.y_allocated = p.y_ready = true;
    p.y_calc.clear();
    p.calc_allocated = p.calc_ready = false;
    p.title = "Synthetic Cu doublet";
    p.scat_var = "2theta";
    s.Record(1).File_Name = "cu20.dat";
}

// The fit state the dialog would build from the starts above.
void set_fit_state() {
    Profile_Store& s = Store();
    Clear_Fit_Peaks();
    s.Fit.Line_X1 = 19.985f;
    s.Fit.Line_X2 = 79.985f;
    s.Fit_Peak_Count = 20;
    s.Radiation = {1.540560f, 1.544390f, 0.5f};
    Cw_Model().lambda_ratio = 1.544390f / 1.540560f;
    auto& run = s.Fit_Run;
    run.Jobt = 1;
    run.Nbac = 2;
    run.Conditions = optim::Fit_Conditions{};
    run.Conditions.max_cycles = 300;
    run.Conditions.corr_threshold = 70;
    Calculation_Marks& m = Calc_Marks();
    m.Background_Count = 2;
    m.Background_Points[0] = {19.985f, 45.0f};
    m.Background_Points[1] = {79.985f, 45.0f};
    auto& v = run.Vector;
    v = optim::Fit_Parameter_Vector{};
    v.count = 91;
    v.values[0] = 0.5f;  // R fixed; no asymmetry; Z fixed at 0
    const auto slots = free_slots();
    for (std::size_t k = 0; k < slots.size(); ++k) {
        v.values[static_cast<std::size_t>(slots[k])] = refs[k].start;
        v.codes[static_cast<std::size_t>(slots[k])] = 1;
    }
    Cw_Run() = Cw_Run_State{};
}

class Cw_Run_Test : public ::testing::Test {
  protected:
    kestrel::testing::Scratch_Dir scratch{"tracewell_cwrun"};
    fs::path old = fs::current_path();
    void SetUp() override {
        gui::Gui_Start_Headless("");
        fs::current_path(scratch.path());
        load_fixture();
        set_fit_state();
    }
    void TearDown() override { fs::current_path(old); }
    static std::vector<std::string> lines(const std::string& f) {
        std::ifstream in(f);
        std::vector<std::string> v;
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
};

TEST_F(Cw_Run_Test, TwentyPeaksAgreeWithScipy) {
    Cw_Run().irf_output = true;
    int ierr = 0;
    Run_Fit_CW("cu20.dat", Store().Pattern(1), ierr);
    ASSERT_EQ(ierr, 0);
    const auto& v = Store().Fit_Run.Vector;
    const auto slots = free_slots();
    for (std::size_t k = 0; k < slots.size(); ++k)
        EXPECT_NEAR(v.values[static_cast<std::size_t>(slots[k])], refs[k].fitted, refs[k].sigma) << "free " << k + 1;
    // The sigmas are those of the same curvature: within a tenth. U, V and
    // W are left out: their correlations are 0.84 to 0.96 and the condition
    // number of numpy's J^T J is 5.9e8, beyond single precision's 1/eps of
    // 8.4e6, so the single-precision inverse keeps no digit of their sigmas.
    for (std::size_t k = 3; k < slots.size(); ++k)
        EXPECT_NEAR(v.sigmas[static_cast<std::size_t>(slots[k])], refs[k].sigma, 0.1 * refs[k].sigma) << "free " << k + 1;
    EXPECT_NEAR(Cw_Run().fit_chi2, 1.042651, 2e-3);

    // The fitted curve is in profile 1 inside the range, with the ticks.
    const auto& p = Store().Pattern(1);
    ASSERT_EQ(p.y_calc.size(), p.x.size());
    EXPECT_TRUE(p.calc_allocated);
    EXPECT_EQ(Store().Record(1).N_Reflections, 20);
    EXPECT_EQ(Store().Record(1).Label[19], "Peak #  20");
    EXPECT_NEAR(Store().Record(1).Position[3], refs[13].fitted, refs[13].sigma);
    EXPECT_EQ(Plot().NPhasesTicks, 1);
    EXPECT_TRUE(Store().Prf_Loaded);

    // The listing's head, as its formats write these values: (a,1x,f12.6)
    // of the single-precision 19.985 (19.98500061...) -> one blank and
    // "   19.985001".
    const auto out = lines("cu20_pf.out");
    ASSERT_GT(out.size(), 40u);
    EXPECT_EQ(out[3], "     --- PROGRAM: Kurvant (Embedded in Tracewell-2006 ---");
    EXPECT_EQ(out[8], " => TITLE: Synthetic Cu doublet");
    EXPECT_EQ(out[11], " => 2Theta(init)    :    19.985001");
    EXPECT_EQ(out[12], " => 2Theta(fin )    :    79.985001");
    EXPECT_EQ(out[13], " => Number of peaks :    20");  // (a,1x,i5)
    EXPECT_EQ(out[14], " => Number of background points :     2");
    EXPECT_EQ(out[16], " => Wave (A)               :      1.540560      1.544390");
    // (a,f14.6,i3): R 0.5 fixed.
    EXPECT_EQ(out[19], " => Kalph2/Kalph1 ratio    :      0.500000  0");
    bool total = false, final_chi2 = false;
    for (const auto& l : out) {
        total = total || l == " => Total number of refined parameters:   47";
        final_chi2 = final_chi2 || l.rfind(" => Final   Chi2:", 0) == 0;
    }
    EXPECT_TRUE(total);
    EXPECT_TRUE(final_chi2);

    // The .pik of the result: 19.985 * 10 and 79.985 * 10 truncated.
    ASSERT_TRUE(fs::exists("cu20-0199-0799.pik"));
    int e = 0;
    Read_Pik_File("cu20-0199-0799.pik", e);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(Store().Fit_Peak_Count, 20);

    // The resolution list, created with its two header lines, then one
    // line per peak; a second run appends 20 lines without a header.
    auto irf = lines("cu20_pf.irf");
    ASSERT_EQ(irf.size(), 22u);
    // The .pik read back holds Jobt 0 (the writer's column); the dialog sets
    // it from the wavelengths before a run, as here.
    Store().Fit_Run.Jobt = 1;
    Run_Fit_CW("cu20.dat", Store().Pattern(1), ierr);
    irf = lines("cu20_pf.irf");
    EXPECT_EQ(irf.size(), 42u);
    int irf_err = -1;
    Read_Irf_Peakfit("cu20_pf.irf", irf_err);
    EXPECT_EQ(irf_err, 0);
    // The count line "    20    <<<< Include ..." is the one number of its line.
    EXPECT_EQ(Peakfit_Resolution().Single_Integer, 20);
    EXPECT_EQ(Peakfit_Resolution().Title.rfind("! Resolution function (IRESO=8)", 0), 0u);
}

// Nothing to refine, or fewer points than refined parameters: the
// optimiser's refusal is shown, ierr is set, and the profile, the limits,
// the fit state and the files stay as they were.
TEST_F(Cw_Run_Test, RefusalChangesNothing) {
    const struct {
        const char* what;
        std::function<void()> set;
    } cases[] = {
        {"no free parameter", [] {
             auto& v = Store().Fit_Run.Vector;
             for (int k = 0; k < v.count; ++k) v.codes[static_cast<std::size_t>(k)] = 0;
         }},
        {"fewer points than free parameters", [] {
             Store().Fit.Line_X1 = 30.0f;
             Store().Fit.Line_X2 = 30.5f;  // 16 points for 47 parameters
         }},
    };
    for (const auto& c : cases) {
        gui::Gui_Start_Headless("");
        set_fit_state();
        c.set();
        Cw_Run().irf_output = true;
        Plot().TickSpan = 123.0f;
        const float low = Store().Fit.Line_X1, bg0 = Calc_Marks().Background_Points[0].x;
        const auto before = Store().Fit_Run.Vector.values;
        int ierr = 0;
        Run_Fit_CW("cu20.dat", Store().Pattern(1), ierr);
        EXPECT_EQ(ierr, 1) << c.what;
        EXPECT_EQ(headless_test::Box_Lines().size(), 1u) << c.what;
        EXPECT_TRUE(Store().Pattern(1).y_calc.empty()) << c.what;
        EXPECT_EQ(Plot().TickSpan, 123.0f) << c.what;
        EXPECT_EQ(Store().Fit.Line_X1, low) << c.what;
        EXPECT_EQ(Calc_Marks().Background_Points[0].x, bg0) << c.what;
        EXPECT_EQ(Store().Fit_Run.Vector.values, before) << c.what;
        EXPECT_TRUE(fs::is_empty(fs::current_path())) << c.what;
    }
}

// A listing that cannot be written (a directory of its name) stops the run
// before anything changes.
TEST_F(Cw_Run_Test, UnwritableListingStopsTheRun) {
    fs::create_directory("cu20_pf.out");
    int ierr = 0;
    Run_Fit_CW("cu20.dat", Store().Pattern(1), ierr);
    EXPECT_EQ(ierr, 1);
    const auto boxes = headless_test::Box_Lines();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("the listing cu20_pf.out cannot be written"), std::string::npos) << boxes[0];
    EXPECT_TRUE(Store().Pattern(1).y_calc.empty());
    EXPECT_FALSE(fs::exists("cu20-0199-0799.pik"));
}

// A resolution list that cannot be written is reported by name; the fit
// and its other files go on.
TEST_F(Cw_Run_Test, UnwritableResolutionListIsReported) {
    fs::create_directory("cu20_pf.irf");
    Cw_Run().irf_output = true;
    int ierr = 0;
    Run_Fit_CW("cu20.dat", Store().Pattern(1), ierr);
    EXPECT_EQ(ierr, 0);
    bool named = false;
    for (const auto& b : headless_test::Box_Lines())
        named = named || b.find("The resolution list cu20_pf.irf cannot be written") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_TRUE(fs::exists("cu20_pf.out"));
    EXPECT_TRUE(fs::exists("cu20-0199-0799.pik"));
}

TEST_F(Cw_Run_Test, ZeroVarianceTakesSigmaOne) {
    auto& p = Store().Pattern(1);
    p.sigma[100] = 0.0f;
    p.sigma[200] = 0.0f;
    int ierr = 0;
    Run_Fit_CW("cu20.dat", p, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(Cw_Run().zero_variance_points, 2);
    EXPECT_FLOAT_EQ(Cw_Run().sigma[100], 1.0f);
    bool noted = false;
    for (const auto& l : lines("cu20_pf.out"))
        noted = noted || l == " => Note:     2 points with variance 0 were given sigma = 1";
    EXPECT_TRUE(noted);
    for (float y : p.y_calc) ASSERT_TRUE(std::isfinite(y));
}

// The closing message's lines end as the system's do: CR LF on Windows, LF
// on Linux.
TEST_F(Cw_Run_Test, ClosingMessageEndsItsLinesAsTheSystemDoes) {
    const std::string saved = Configuration().Op_System;
    // The record is JSON: the line ends show as the escapes \r and \n.
    for (const auto& [os, end] :
         {std::pair{"WIND", "\\r\\n => Final   Chi2:"}, std::pair{"LINU", "\\n => Final   Chi2:"}}) {
        Configuration().Op_System = os;
        gui::Gui_Start_Headless("");
        load_fixture();
        set_fit_state();
        int ierr = 0;
        Run_Fit_CW("cu20.dat", Store().Pattern(1), ierr);
        ASSERT_EQ(ierr, 0);
        bool found = false, crlf = false;
        for (const auto& l : gui::Headless_Record()) {
            if (l.find("WMessageBox") == std::string::npos) continue;
            found = found || l.find(end) != std::string::npos;
            crlf = crlf || l.find("\\r\\n => Final   Chi2:") != std::string::npos;
        }
        EXPECT_TRUE(found) << os;
        EXPECT_EQ(crlf, std::string(os) == "WIND") << os;
    }
    Configuration().Op_System = saved;
}

TEST_F(Cw_Run_Test, IndividualPeakCurvesAreFreshProfiles) {
    // Slot 2 holds a profile file's record before the fit.
    Store().Record(2).Kind = "PRF";
    Store().Record(2).N_Reflections = 7;
    // Five peaks in use (the others out of the fit) and their curves.
    for (int j = 5; j < 20; ++j) Store().Fit_Peaks[static_cast<std::size_t>(j)].Use = 0;
    auto& v = Store().Fit_Run.Vector;
    v.count = 9 + 2 + 20;
    Cw_Run().plot_individual_peaks = true;
    int ierr = 0;
    Run_Fit_CW("cu20.dat", Store().Pattern(1), ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(Store().Profile_Count, 6);
    EXPECT_EQ(Store().Record(2).Kind, "");
    EXPECT_EQ(Store().Record(2).N_Reflections, 0);
    EXPECT_EQ(Store().Record(2).File_Name, "Peak_number:  1");
    EXPECT_TRUE(fs::exists("kurvant_obscalc.xyy"));
    // The pik lists the five peaks in use.
    int e = 0;
    Read_Pik_File("cu20-0199-0799.pik", e);
    EXPECT_EQ(Store().Fit_Peak_Count, 5);
}

}  // namespace
}  // namespace kestrel::tracewell
