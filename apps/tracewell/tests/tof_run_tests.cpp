// SPDX-License-Identifier: GPL-3.0-or-later
// The time-of-flight fit run: a synthetic pattern of three peaks on a
// background line (Poisson counts, variance = counts), fitted from perturbed
// starts, against scipy.optimize.least_squares(method="lm") on a numpy copy
// of the model (tools/apps/tracewell_tof_reference.py, fixture
// tests/data/tof_fit/synthetic.dat and fit.txt); the peaks not in use; the
// optimiser's refusal that changes nothing; points without variance or at
// t <= 0.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/store.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/gui/headless.hpp"
#include "peakfit/tof_model.hpp"
#include "peakfit/tof_run.hpp"
#include "plot/calc_marks.hpp"
#include "plot/plot_state.hpp"
#include "plot_test_support.hpp"
#include "scratch_env.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;
using testing::lines_of;
using testing::read_file;
using testing::write_file;

struct Reference {
    double chi2 = 0;
    std::map<int, std::array<double, 4>> rows;  // 1-based index: start, true, fitted, sigma
};

Reference reference() {
    std::ifstream in(fs::path(TRACEWELL_DATA) / "tof_fit" / "fit.txt");
    Reference r;
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("# points", 0) == 0) {
            std::istringstream s(l);
            std::string w;
            while (s >> w)
                if (w == "chi2") s >> r.chi2;
            continue;
        }
        if (l.empty() || l[0] == '#') continue;
        std::istringstream s(l);
        int k = 0;
        std::array<double, 4> v{};
        s >> k >> v[0] >> v[1] >> v[2] >> v[3];
        r.rows[k] = v;
    }
    return r;
}

// The script's starting vector (SYN_START) and codes (SYN_CODES).
const std::vector<float> start = {0.25f, 0.08f, 0.0f, 5.0f, 0.0f, 0.0f, 15.0f, 30.0f, 15.0f,
                                  9503.0f, 15000.0f, 0, 0, 0, 0, 9946.0f, 15000.0f, 0, 0, 0, 0,
                                  10403.0f, 25000.0f, 0, 0, 0, 0};
const std::vector<int> codes = {1, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};

struct TofRun : test::Plot_Window_Test {
    kestrel::testing::Scratch_Dir scratch{"tracewell_tofrun"};
    fs::path old_dir = fs::current_path();
    TofRun() {
        fs::current_path(scratch.path());
        Configuration() = Startup_Configuration{};
        Configuration().Op_System = "LINU";
        Store().Fit_Run = Fit_Run_State{};
        Best_Chi2_Tof() = 1e30f;
    }
    ~TofRun() override { fs::current_path(old_dir); }

    // synthetic.dat as the first profile: x, counts, variance.
    void load_synthetic() {
        std::ifstream in(fs::path(TRACEWELL_DATA) / "tof_fit" / "synthetic.dat");
        auto& p = Store().Pattern(1);
        std::vector<float> x, y, var;
        for (float a, b, c; in >> a >> b >> c;) {
            x.push_back(a);
            y.push_back(b);
            var.push_back(c);
        }
        instrument::Allocate_Pattern(p, static_cast<int>(x.size()));
        p.x = x;
        p.y = y;
        p.sigma = var;
        p.sigma_is_variance = true;
        p.calc_allocated = false;
        p.y_calc.clear();
        p.xmin = x.front();
        p.xmax = x.back();
        p.scat_var = "TOF";
        p.title = "Synthetic TOF pattern";
        Store().Profile_Count = 1;
        Allocate_Empty_Reflections(Store().Record(1));
        Store().Record(1).File_Name = "synth.dat";
    }

    // The fit state the dialog leaves: range 9000..11000, three background
    // points, four fit peaks of which the second is not in use, and the
    // vector of the three used ones.
    void prepare_fit() {
        Profile_Store& s = Store();
        s.Fit.Line_X1 = 9000.0f;
        s.Fit.Line_X2 = 11000.0f;
        s.Fit.Line_1_Set = s.Fit.Line_2_Set = true;
        s.Fit.Dtt = 5000.0f;
        s.Fit_Peak_Count = 4;
        s.Fit_Peaks[0].Position = 9503.0f;
        s.Fit_Peaks[1].Position = 9700.0f;
        s.Fit_Peaks[1].Intensity = 777.0f;
        s.Fit_Peaks[1].Use = 0;
        s.Fit_Peaks[2].Position = 9946.0f;
        s.Fit_Peaks[3].Position = 10403.0f;
        auto& m = Calc_Marks();
        m.Background_Count = 3;
        m.Background_Points[0] = {9000.0f, 15.0f};
        m.Background_Points[1] = {10000.0f, 30.0f};
        m.Background_Points[2] = {11000.0f, 15.0f};
        Fit_Run_State& r = s.Fit_Run;
        r.Nbac = 3;
        r.Conditions.max_cycles = 200;
        r.Conditions.corr_threshold = 70;
        r.Vector.count = static_cast<int>(start.size());
        for (std::size_t k = 0; k < start.size(); ++k) {
            r.Vector.values[k] = start[k];
            r.Vector.codes[k] = static_cast<std::int16_t>(codes[k]);
        }
    }
};

TEST_F(TofRun, SyntheticFitAgreesWithScipyWithinOneSigma) {
    load_synthetic();
    prepare_fit();
    int error = -1;
    Run_Fit_Tof("synth.dat", Store().Pattern(1), error);
    ASSERT_EQ(error, Tof_Run_Ok);
    const Reference ref = reference();
    ASSERT_EQ(ref.rows.size(), 12u);
    const auto& v = Store().Fit_Run.Vector;
    EXPECT_EQ(v.count, 27);
    for (const auto& [k, row] : ref.rows) {
        const double fitted = v.values[static_cast<std::size_t>(k - 1)];
        const double sigma = v.sigmas[static_cast<std::size_t>(k - 1)];
        EXPECT_NEAR(fitted, row[2], row[3]) << "parameter " << k;
        // The standard deviations are those of the same curvature matrix.
        EXPECT_NEAR(sigma, row[3], 0.1 * row[3]) << "parameter " << k;
    }
    EXPECT_TRUE(Store().Fit_Run.Conditions.converged);
    EXPECT_EQ(Store().Fit_Run.Conditions.corr_threshold, 70);

    // The calculated profile inside the range, the observed one at and
    // beyond the limits (9000 and 11000 are not fitted).
    const auto& p = Store().Pattern(1);
    ASSERT_TRUE(p.calc_allocated);
    for (std::size_t i = 0; i < p.x.size(); ++i) {
        if (p.x[i] <= 9000.0f || p.x[i] >= 11000.0f) {
            EXPECT_EQ(p.y_calc[i], p.y[i]) << p.x[i];
        }
    }
    // At the middle peak's top the fit is near the counts.
    // Ticks: three peaks, labelled, at the fitted positions.
    const Prf_Data& rec = Store().Record(1);
    ASSERT_EQ(rec.N_Reflections, 3);
    EXPECT_EQ(rec.Label[2], "Peak #   3");
    EXPECT_FLOAT_EQ(rec.Position[1], v.values[15]);
    EXPECT_TRUE(Store().Prf_Loaded);
    EXPECT_EQ(Store().Prf_Profile_Index, 1);

    // The fit state: the peaks in use take the fitted blocks, the one not in
    // use keeps its values.
    EXPECT_FLOAT_EQ(Store().Fit_Peaks[2].Position, v.values[15]);
    EXPECT_FLOAT_EQ(Store().Fit_Peaks[3].Intensity, v.values[22]);
    EXPECT_FLOAT_EQ(Store().Fit_Peaks[1].Position, 9700.0f);
    EXPECT_FLOAT_EQ(Store().Fit_Peaks[1].Intensity, 777.0f);
    EXPECT_FLOAT_EQ(Calc_Marks().Background_Points[1].y, v.values[7]);
    EXPECT_FLOAT_EQ(Store().Fit.Line_Y2, v.values[8]);
    EXPECT_TRUE(Store().Fit_Run.intensities_fitted);
    // The final report scales the intensities to a largest of 10000: the
    // third peak's (about 30000) gives s = 10000 / I3 in F12.7.
    const std::string scale = "  Scale factor applied to all integrated intensities:" +
                              core::fmt_fixed(10000.0f / v.values[22], 12, 7);
    bool reported = false;
    for (const auto& l : gui::Headless_Record())
        if (l.find(scale) != std::string::npos) reported = true;
    EXPECT_TRUE(reported) << scale;

    // The listing and the .pik file: three peak lines, Npeak 3.
    const auto listing = lines_of(read_file(scratch.path() / "synth_pf.out"));
    EXPECT_NE(std::find(listing.begin(), listing.end(), " => Number of peaks :     3"), listing.end());
    // The head: the program's name, its credit line, its version.
    ASSERT_GE(listing.size(), 6u);
    EXPECT_EQ(listing[2], "                  --- PROGRAM: Pulsmatch ---");
    EXPECT_EQ(listing[3], "            (Kestrel suite developers)");
    EXPECT_EQ(listing[4], "                 (version 4.0 June - 2015) ");
    EXPECT_EQ(listing[5], "            ------------------------------------ ");
    const auto pik = lines_of(read_file(scratch.path() / "synth.pik"));
    ASSERT_GE(pik.size(), 3u);
    EXPECT_EQ(pik[0], "Synthetic TOF pattern");
    EXPECT_EQ(pik[2].substr(30, 12), "     3     3");
    EXPECT_EQ(pik.size(), 2u + 1 + 1 + 1 + 6 + 2 + 3 + 2 + 3 + 1);
}

TEST_F(TofRun, RefusalOfTheOptimiserChangesNothing) {
    load_synthetic();
    prepare_fit();
    // A range of 4 points (9002..9008) for 12 free parameters.
    Store().Fit.Line_X2 = 9010.0f;
    Calc_Marks().Background_Points[0].x = 9001.0f;
    Calc_Marks().Background_Points[2].x = 9009.0f;
    write_file(scratch.path() / "synth_pf.out", "old listing\n");
    const Plot_State plot_before = Plot();
    const auto vector_before = Store().Fit_Run.Vector.values;
    int error = 0;
    Run_Fit_Tof("synth.dat", Store().Pattern(1), error);
    EXPECT_EQ(error, Tof_Run_Refused);
    EXPECT_EQ(read_file(scratch.path() / "synth_pf.out"), "old listing\n");
    EXPECT_FALSE(fs::exists(scratch.path() / "synth.pik"));
    EXPECT_FALSE(Store().Pattern(1).calc_allocated);
    EXPECT_FALSE(Store().Prf_Loaded);
    EXPECT_EQ(Plot().DataYmin, plot_before.DataYmin);
    EXPECT_EQ(Plot().TickSpan, plot_before.TickSpan);
    EXPECT_EQ(Store().Fit_Run.Vector.values, vector_before);
    EXPECT_FALSE(Store().Fit.Fit_Done);
    EXPECT_EQ(Calc_Marks().Background_Points[0].x, 9001.0f);
    EXPECT_EQ(Calc_Marks().Background_Points[2].x, 9009.0f);
    EXPECT_FALSE(Store().Fit_Run.intensities_fitted);
    // Only the temporary of the listing was made, and it is gone.
    int files = 0;
    for (const auto& e : fs::directory_iterator(scratch.path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
    bool shown = false;
    for (const auto& l : gui::Headless_Record())
        if (l.find("WMessageBox") != std::string::npos && l.find("TOF fit not done") != std::string::npos &&
            l.find("Improper input") != std::string::npos)
            shown = true;
    EXPECT_TRUE(shown);
}

TEST_F(TofRun, PointsWithoutVarianceAndAtNonPositiveTimes) {
    // One peak at 100 over a flat background of 50, from -20 to 180 in steps
    // of 2; every fifth point has variance 0.
    auto& p = Store().Pattern(1);
    const int n = 101;
    instrument::Allocate_Pattern(p, n);
    for (int i = 0; i < n; ++i) {
        const float x = -20.0f + 2.0f * static_cast<float>(i);
        p.x[static_cast<std::size_t>(i)] = x;
        const float y = 50.0f + 500.0f * std::exp(-0.5f * (x - 100.0f) * (x - 100.0f) / 25.0f);
        p.y[static_cast<std::size_t>(i)] = y;
        p.sigma[static_cast<std::size_t>(i)] = i % 5 == 0 ? 0.0f : y;
    }
    p.sigma_is_variance = true;
    p.title = "Edge points";
    Store().Profile_Count = 1;
    Store().Record(1).File_Name = "edge.dat";
    Profile_Store& s = Store();
    s.Fit.Line_X1 = -21.0f;
    s.Fit.Line_X2 = 181.0f;
    s.Fit.Dtt = 5000.0f;
    s.Fit_Peak_Count = 1;
    s.Fit_Peaks[0].Position = 100.0f;
    auto& m = Calc_Marks();
    m.Background_Count = 2;
    m.Background_Points[0] = {-21.0f, 50.0f};
    m.Background_Points[1] = {181.0f, 50.0f};
    Fit_Run_State& r = s.Fit_Run;
    r.Nbac = 2;
    r.Conditions.max_cycles = 100;
    r.Vector.count = Tof_Parameter_Count(2, 1);
    // alpha, beta, Sig-2, Sig-1, Sig-0 (variance 25), eta; backgrounds; the
    // peak: position and intensity refined.
    const std::vector<float> v = {1.0f, 1.0f, 0, 0, 25.0f, 0, 45.0f, 45.0f, 101.0f, 5000.0f, 0, 0, 0, 0};
    const std::vector<int> c = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0};
    for (std::size_t k = 0; k < v.size(); ++k) {
        r.Vector.values[k] = v[k];
        r.Vector.codes[k] = static_cast<std::int16_t>(c[k]);
    }
    int error = -1;
    Run_Fit_Tof("edge.dat", p, error);
    ASSERT_EQ(error, Tof_Run_Ok);
    const std::string listing = read_file(scratch.path() / "edge_pf.out");
    // Points -20..0 (i = 0..10, 11 points) are left out; of the others
    // (i = 11..100, x = 2..180), those with i % 5 == 0 have variance 0:
    // i = 15, 20, ..., 100, 18 points.
    EXPECT_NE(listing.find(" => Note:     18 points without a positive variance are weighted with sigma = 1"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find(" => Note:     11 points at TOF <= 0 are left out of the fit"), std::string::npos);
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(p.y_calc[static_cast<std::size_t>(i)], p.y[static_cast<std::size_t>(i)]);
    for (int k = 0; k < r.Vector.count; ++k) EXPECT_TRUE(std::isfinite(r.Vector.values[static_cast<std::size_t>(k)]));
    EXPECT_NEAR(r.Vector.values[8], 100.0f, 0.5f);
}

TEST_F(TofRun, ListingThatCannotBeWrittenStopsTheRun) {
    load_synthetic();
    prepare_fit();
    int error = 0;
    Run_Fit_Tof("no_such_dir/synth.dat", Store().Pattern(1), error);
    EXPECT_EQ(error, Tof_Run_File_Error);
    EXPECT_FALSE(Store().Pattern(1).calc_allocated);
    EXPECT_FALSE(Store().Fit.Fit_Done);
    bool shown = false;
    for (const auto& l : gui::Headless_Record())
        if (l.find("WMessageBox") != std::string::npos && l.find("no_such_dir/synth_pf.out") != std::string::npos)
            shown = true;
    EXPECT_TRUE(shown);
}

TEST_F(TofRun, UnconvergedFitAsksAndGoesOnWithTheValuesOnNo) {
    // Two evaluations cannot converge from the perturbed start: the question
    // comes (chi2 differs from 1e8), "No" keeps the values and the reports,
    // curve and files follow.
    gui::Gui_End();
    gui::Gui_Start_Headless("box 2\n");
    gui::Window_Options o;
    o.title = "Tracewell";
    o.width = 800;
    o.height = 500;
    gui::WindowOpen(o);
    load_synthetic();
    prepare_fit();
    Store().Fit_Run.Conditions.max_cycles = 2;
    int error = -1;
    Run_Fit_Tof("synth.dat", Store().Pattern(1), error);
    EXPECT_EQ(error, Tof_Run_Ok);
    EXPECT_FALSE(Store().Fit_Run.Conditions.converged);
    bool asked = false;
    for (const auto& l : gui::Headless_Record())
        if (l.find("Convergence not reached!. Do you want continue?") != std::string::npos) asked = true;
    EXPECT_TRUE(asked);
    EXPECT_TRUE(fs::exists(scratch.path() / "synth.pik"));
    EXPECT_TRUE(Store().Pattern(1).calc_allocated);
}

}  // namespace
}  // namespace kestrel::tracewell
