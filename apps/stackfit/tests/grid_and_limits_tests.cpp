// SPDX-License-Identifier: GPL-3.0-or-later
// The powder pattern on its grid and the limits of a run, as a user meets
// them: unfaulted fcc lines centred where Bragg's law puts them at three
// steps, chi-square smooth in the layer spacing, the pseudo-Voigt of the
// bundled example equal to its full sum over every pair of points, the
// bundled refinement converging for ten noise draws, inputs refused with
// the line that holds them, and an interrupted run leaving no temporary.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver.hpp"
#include "engine.hpp"
#include "run_directory.hpp"
#include "scratch_name.hpp"
#include "section_readers.hpp"
#include "stack_input.hpp"
#include "stackfit_main.hpp"

extern char** environ;

namespace kestrel::stackfit {
namespace {

namespace fs = std::filesystem;

const fs::path Examples = fs::path(STACKFIT_SOURCE_DIR) / "examples" / "stackfit";
const fs::path Data_File = fs::path(STACKFIT_SOURCE_DIR) / "apps" / "stackfit" / "engine" / "data" / "data.sfc";

std::string text_of(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The 1-based number of the line of text that starts with `start` (the
// n-th such line).
int line_number(const std::string& text, const std::string& start, int nth = 1) {
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.rfind(start, 0) == 0 && --nth == 0) return number;
    }
    return -1;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A model read and set up as the program does, its powder pattern
// computed; false (with a test failure) when any step fails.
class Engine_On_Text : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / testing::scratch_name("stackfit_grid_");
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        stack_model().console_capture = nullptr;
        fs::remove_all(dir);
    }
    bool pattern_of(const std::string& text) {
        Reset_Stack_Model();
        Reset_Input_State();
        refinement_list() = Refinement_List{};
        console.clear();
        stack_model().console_capture = &console;
        const fs::path model = dir / "model.skf";
        std::ofstream(model) << text;
        bool ok = true;
        Read_Input_File(model.string(), ok);
        EXPECT_TRUE(ok) << input_reader().read_error_message;
        if (!ok) return false;
        Model_To_Engine(stack_input());
        Stack_Model& m = stack_model();
        m.scattering_file_name = Data_File.string();
        if (!Read_Scattering_Factors() || !Set_Up_Engine()) return false;
        Coordinates_To_Phases();
        GOSPEC("", "", ok);
        EXPECT_TRUE(ok);
        return ok;
    }
    fs::path dir;
    std::vector<std::string> console;
};

// One layer type stacked by (2/3, 1/3, 1): ABC stacking, fcc with the cubic
// edge a sqrt 2 = 3.5355339 A for a = 2.5 A and the layer spacing
// a / sqrt 2 x 2 / sqrt 3 = 2.0412415 A (the (111) spacing).
const char* Fcc_Model = R"(TITLE
 fcc from close-packed layers
INSTRUMENTAL
RADIATION X-RAY
WAVELENGTH 1.5406
PSEUDO-VOIGT 0.0 0.0 0.004 0.0 5000 5000
0 0 0 0 0 0
STRUCTURAL
CELL 2.5 2.5 2.0412415 120
0 0 0 0
SYMM UNKNOWN
NLAYERS 1
LWIDTH INFINITE
LAYER 1
LSYM NONE
ATOM Cu 1 0 0 0 0.5 1.0
0 0 0 0 0
STACKING
RECURSIVE
INFINITE
TRANSITIONS
LT 1 2/3 1/3 1
0 0 0 0
CALCULATION
SIMULATION
POWDER 40 100 STEP BCKG_LEVEL 0 SCALEF 1
REPLACE_FILES
)";

// The centroid of each broadened line over +-0.15 degrees of its Bragg
// angle (cubic a = 3.5355339 A, lambda 1.5406 A: hkl all odd or all even)
// lies within 0.3 step of it, and within 0.1 step on average.
TEST_F(Engine_On_Text, FccLineCentroidsAtTheirBraggAngles) {
    const double a = 2.5 * std::sqrt(2.0), lambda = 1.5406;
    const int hkl[][3] = {{1, 1, 1}, {2, 0, 0}, {2, 2, 0}, {3, 1, 1}, {2, 2, 2}};
    for (double step : {0.01, 0.02, 0.05}) {
        SCOPED_TRACE("step " + std::to_string(step));
        std::ostringstream s;
        s << step;
        ASSERT_TRUE(pattern_of(replaced(Fcc_Model, "STEP", s.str())));
        const Stack_Model& m = stack_model();
        double sum_offset = 0;
        for (const auto& r : hkl) {
            const double d = a / std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
            const double bragg = 2.0 * std::asin(lambda / (2.0 * d)) * 180.0 / M_PI;
            double w = 0, wx = 0;
            for (int p = 1; p <= m.spectrum_points; ++p) {
                const double x = 40.0 + (p - 1) * step;
                if (std::fabs(x - bragg) > 0.15 + 1e-9) continue;
                w += m.broadened_spectrum[p - 1];
                wx += x * m.broadened_spectrum[p - 1];
            }
            ASSERT_GT(w, 0.0) << r[0] << r[1] << r[2];
            const double offset = (wx / w - bragg) / step;
            EXPECT_LE(std::fabs(offset), 0.3) << r[0] << r[1] << r[2] << " at " << bragg;
            sum_offset += offset;
        }
        EXPECT_LE(std::fabs(sum_offset / 5.0), 0.1);
    }
}

// Chi-square against the pattern of the true spacing, for spacings 1e-3 to
// 2e-3 A above it in steps of 1e-4 A: it rises at every step by amounts
// of one size (a chi-square that steps would stay flat between jumps).
TEST_F(Engine_On_Text, ChiSquareSmoothInTheLayerSpacing) {
    std::string model = replaced(Fcc_Model, "STEP", "0.05");
    model = replaced(model, "POWDER 40 100", "POWDER 40 55");
    ASSERT_TRUE(pattern_of(model));
    const Stack_Model& m0 = stack_model();
    const std::vector<double> observed(m0.broadened_spectrum.begin(), m0.broadened_spectrum.begin() + m0.spectrum_points);
    std::vector<double> chi2;
    for (int i = 0; i <= 10; ++i) {
        std::ostringstream c;
        c.precision(8);
        c << 2.0412415 + 1e-3 + 1e-4 * i;
        ASSERT_TRUE(pattern_of(replaced(model, "2.0412415", c.str())));
        const Stack_Model& m = stack_model();
        ASSERT_EQ(static_cast<std::size_t>(m.spectrum_points), observed.size());
        double sum = 0;
        for (std::size_t p = 0; p < observed.size(); ++p) {
            const double d = 1000.0 * (m.broadened_spectrum[p] - observed[p]);
            sum += d * d / (1000.0 * observed[p] + 50.0);  // counts on a background of 50
        }
        chi2.push_back(sum);
    }
    double smallest = 1e300, largest = 0;
    for (std::size_t i = 1; i < chi2.size(); ++i) {
        const double rise = chi2[i] - chi2[i - 1];
        EXPECT_GT(rise, 0.0) << i;
        smallest = std::min(smallest, rise);
        largest = std::max(largest, rise);
    }
    EXPECT_LT(largest, 3.0 * smallest);
}

// The pseudo-Voigt of the bundled example against its sum over every pair
// of points, as a plain loop in the same single-precision arithmetic:
// within 1e-6 relative at every point, at the example's step, at a step
// fine enough (8501 points) that the tails go by their series, and at a
// synchrotron step over a short range (11201 points) where the lines are
// summed by transforms in blocks; each with one wavelength and with a
// second one (half the intensity, 1.5444 A), which lies 0.03 to 0.25
// degrees higher.
struct Pseudo_Voigt_Case {
    const char* powder;
    const char* wavelength;
    int compared;  // points with a positive sum, at least
};

void PrintTo(const Pseudo_Voigt_Case& c, std::ostream* os) { *os << c.powder << ", " << c.wavelength; }

class Pseudo_Voigt_Sum : public Engine_On_Text, public ::testing::WithParamInterface<Pseudo_Voigt_Case> {};

TEST_P(Pseudo_Voigt_Sum, EqualsTheFullSumOnTheExample) {
    const Pseudo_Voigt_Case& c = GetParam();
    std::string text = replaced(text_of(Examples / "cobalt_faults.skf"), "POWDER 5 90 0.02", c.powder);
    ASSERT_TRUE(pattern_of(replaced(text, "WAVELENGTH 1.5406", c.wavelength)));
    const Stack_Model& m = stack_model();
    const int n = m.spectrum_points;
    const float Delta = static_cast<float>(2.0 * m.d_theta * m.rad_to_deg);
    const float KD = static_cast<float>(m.pi * m.broad_Dg * m.broad_Dg);
    const float KG = static_cast<float>(2.7725887298583984 * m.lambda * m.lambda * m.rad_to_deg * m.rad_to_deg);
    const float KL = static_cast<float>(m.rad_to_deg * 2.0 * m.lambda / m.pi);
    const float theta0 = static_cast<float>(0.5 * m.th2_min);
    // The second line: 2 |lambda2 - lambda| tan(theta) / lambda radians of
    // 2-theta higher, ratio times the intensity.
    const float S = static_cast<float>(static_cast<double>(static_cast<float>(std::abs(m.lambda2 - m.lambda))) * 2.0 *
                                       m.rad_to_deg);
    // The example starts at 5 degrees or above: no trim near the origin.
    ASSERT_GT(m.th2_min, 0.0);
    const int i0 = 1;
    std::vector<double> full(static_cast<std::size_t>(n), 0.0);
    for (int i = i0; i <= n; ++i) {
        const double theta = i * m.d_theta + theta0;
        const float t = static_cast<float>(std::tan(theta)), c = static_cast<float>(std::cos(theta));
        const float gl = t * m.broad_x + KL / (c * m.broad_Dl);
        const float gg = std::sqrt(static_cast<float>((m.broad_u * t + m.broad_v) * t + KG / (KD * c * c) + m.broad_w));
        const Tch_Result tch = TCH_Width_Eta(gg, gl);
        const float r = 1.0f / tch.Gamma;
        const float AL = (static_cast<float>(2.0 / m.pi) * tch.eta) * Delta * r;
        const float AG = std::sqrt(2.7725887298583984f / static_cast<float>(m.pi)) * (1.0f - tch.eta) * Delta * r;
        const float k = (Delta * r) * (Delta * r);
        const float s = static_cast<float>(m.spectrum[i - 1]);
        const float delta = static_cast<float>(static_cast<double>(S * t) / m.lambda);
        for (int j = i0; j <= n; ++j) {
            const float mf = static_cast<float>(j - i);
            const float P = AG * std::exp(-2.7725887298583984f * k * mf * mf) + AL / (1.0f + 4.0f * k * mf * mf);
            full[j - 1] += static_cast<double>(P * s);
            if (m.lambda2 == 0) continue;
            const float y = (mf * Delta - delta) * r;
            const float P2 = AG * std::exp(-2.7725887298583984f * y * y) + AL / (1.0f + 4.0f * y * y);
            full[j - 1] += static_cast<double>(P2 * s) * m.ratio;
        }
    }
    int compared = 0;
    for (int j = i0; j <= n; ++j) {
        EXPECT_NEAR(m.broadened_spectrum[j - 1], full[j - 1], 1e-6 * std::fabs(full[j - 1])) << "point " << j;
        compared += full[j - 1] > 0;
    }
    EXPECT_GT(compared, c.compared);
}

INSTANTIATE_TEST_SUITE_P(Steps, Pseudo_Voigt_Sum,
                         ::testing::Values(Pseudo_Voigt_Case{"POWDER 5 90 0.02", "WAVELENGTH 1.5406", 4000},
                                           Pseudo_Voigt_Case{"POWDER 5 90 0.01", "WAVELENGTH 1.5406", 8000},
                                           Pseudo_Voigt_Case{"POWDER 5 90 0.02", "WAVELENGTH 1.5406 1.5444 0.5", 4000},
                                           Pseudo_Voigt_Case{"POWDER 5 90 0.01", "WAVELENGTH 1.5406 1.5444 0.5", 8000},
                                           Pseudo_Voigt_Case{"POWDER 40 47 0.000625", "WAVELENGTH 1.5406", 11000},
                                           Pseudo_Voigt_Case{"POWDER 40 47 0.000625", "WAVELENGTH 1.5406 1.5444 0.5",
                                                             11000}));

// ---- Runs of the program --------------------------------------------------------------

class Limits_Runs : public testing::Run_In_Scratch_Directory {
protected:
    Limits_Runs() : Run_In_Scratch_Directory("stackfit_limits_", "7") {}
    std::string joined() const {
        std::string t;
        for (const auto& l : console) t += l + "\n";
        return t;
    }
};

// Inputs that cannot make a physical model or a run of sensible length are
// refused before any calculation: the message names the value and the
// line, the status is 1 and no result file is written.
TEST_F(Limits_Runs, RefusedInputs) {
    const std::string example = text_of(Examples / "cobalt_faults.skf");
    const int first_lt = line_number(example, "LT 0.1 1/3 2/3 1");
    const int second_lt = line_number(example, "LT 0.9 2/3 1/3 1");
    struct Case {
        std::string from, to, message;
    };
    const std::vector<Case> cases = {
        {"LT 0.1 1/3 2/3 1\n0 0 0 0\nLT 0.9 2/3 1/3 1", "LT -0.1 1/3 2/3 1\n0 0 0 0\nLT 1.1 2/3 1/3 1",
         "ERROR: the probability -0.1 of the transition from layer 1 to layer 1 (line " + std::to_string(first_lt) +
             ") lies outside [0, 1]"},
        {"LT 0.1 1/3 2/3 1\n0 0 0 0\nLT 0.9 2/3 1/3 1", "LT 0 1/3 2/3 1\n0 0 0 0\nLT 1.0000001 2/3 1/3 1",
         "ERROR: the probability 1.0000001 of the transition from layer 1 to layer 2 (line " +
             std::to_string(second_lt) + ") lies outside [0, 1]"},
        {"LT 0.9 2/3 1/3 1", "LT 0.9 2/3 1/3 4294967296",
         "ERROR: the stacking vector 2/3 1/3 4294967296 of the transition from layer 1 to layer 2 (line " +
             std::to_string(second_lt) + ") puts the next layer more than 1000 Angstrom higher (z x c)"},
        {"LT 0.9 2/3 1/3 1", "LT 0.9 2/3 1/3 -1",
         "ERROR: the stacking vector 2/3 1/3 -1 of the transition from layer 1 to layer 2 (line " +
             std::to_string(second_lt) + ") points downward (negative z)"},
        {"CELL 2.507 2.507 2.0345 120", "CELL 25070 2.507 2.0345 120",
         " => ERROR: The powder pattern would take about   0.61E+09 integration steps along the rods (in-plane "
         "cell a = 25070.0, b = 2.50700 Angstrom; 2theta 5.000 to 90.000 in steps of 0.02000),"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        fs::remove_all("run.dat");
        write(dir / "run.skf", replaced(example, c.from, c.to));
        EXPECT_EQ(run({"run.skf"}), 1);
        EXPECT_NE(joined().find(c.message), std::string::npos) << joined();
        EXPECT_EQ(joined().find("GET_SYM"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir / "run.dat"));
    }
}

// A structure input file that fails to read, by a failure told on the
// screen only: the file and the line are named, nothing says the file was
// read in, and no listing (numbered or not) is left.
TEST_F(Limits_Runs, FailedReadsNameTheLineAndLeaveNoListing) {
    const std::string example = text_of(Examples / "cobalt_faults.skf");
    const int first_lt = line_number(example, "LT 0.1 1/3 2/3 1");
    const int second_lt = line_number(example, "LT 0.9 2/3 1/3 1");
    struct Case {
        std::string from, to;
        int line;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"LT 0.9 2/3 1/3 1", "LT 0.9 2/3 1/3 l", second_lt, " => ERROR reading transition vectors coordinates"},
        // The row of layer 1 sums to 0.1 + 0.8: named by its first LT line.
        {"LT 0.9 2/3 1/3 1", "LT 0.8 2/3 1/3 1", first_lt, " => The sum is    0.90000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        write(dir / "run.skf", replaced(example, c.from, c.to));
        EXPECT_EQ(run({"run.skf"}), 1);
        EXPECT_TRUE(printed(c.shown)) << joined();
        EXPECT_TRUE(printed(" => ERROR in run.skf, line " + std::to_string(c.line) +
                            ": the structure input file cannot be read"))
            << joined();
        EXPECT_FALSE(printed(" => Structure input file read in")) << joined();
        EXPECT_FALSE(printed(" => ")) << "no bare line: " << joined();
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_NE(entry.path().extension(), ".out") << entry.path();
    }
}

// A run that stops after the read: its listing ends with the message that
// stopped it (here the pattern file's, naming the file), not only with the
// abnormal end.
TEST_F(Limits_Runs, ListingOfAStoppedRunHoldsItsReason) {
    fs::copy_file(Examples / "cobalt_refine.skf", dir / "cobalt_refine.skf");
    EXPECT_EQ(run({"cobalt_refine.skf"}), 1);
    const std::string reason = " => ERROR reading the pattern file cobalt_faults.dat: The file cobalt_faults.dat doesn't exist";
    EXPECT_TRUE(printed(reason)) << joined();
    const std::string listing = text_of(dir / "cobalt_refine.out");
    const std::size_t at = listing.find("\n" + reason + "\n");
    ASSERT_NE(at, std::string::npos) << listing;
    EXPECT_GT(listing.find("\n => Stackfit was terminated abnormally!\n"), at) << listing;
}

// A refinement mode that does not exist ends abnormally and names LMA.
TEST_F(Limits_Runs, LocalOptimizerIsRefused) {
    std::string refine = text_of(Examples / "cobalt_refine.skf");
    refine = replaced(refine, "LMA\nCORRMAX 50\nMAXFUN 400\nTOL 0.00001\nNPRINT 0\n",
                      "LOCAL_OPTIMIZER SIMPLEX\nMXFUN 100\nEPS 0.01\nIOUT 1\nACC 0.001\n");
    fs::copy_file(Examples / "cobalt_faults.skf", dir / "cobalt_faults.skf");
    ASSERT_EQ(run({"cobalt_faults.skf"}), 0);
    write(dir / "cobalt_refine.skf", refine);
    EXPECT_EQ(run({"cobalt_refine.skf"}), 1);
    EXPECT_TRUE(printed(" => ERROR: LOCAL_OPTIMIZER SIMPLEX is not available: the refinement method that exists is "
                        "LMA (Levenberg-Marquardt);"))
        << joined();
    EXPECT_TRUE(printed(" => Stackfit was terminated abnormally!"));
    EXPECT_FALSE(fs::exists(dir / "cobalt_refine.prf"));
    EXPECT_FALSE(fs::exists(dir / "cobalt_refine_new.skf"));
}

// A missing input leaves no listing; a failed run never replaces the
// listing of an earlier complete one.
TEST_F(Limits_Runs, FailedRunsLeaveEarlierListings) {
    EXPECT_EQ(run({"nosuch.skf"}), 1);
    EXPECT_FALSE(fs::exists(dir / "nosuch1.out"));
    EXPECT_FALSE(fs::exists(dir / "nosuch.out"));

    fs::copy_file(Examples / "cobalt_faults.skf", dir / "cobalt_faults.skf");
    ASSERT_EQ(run({"cobalt_faults.skf"}), 0);
    const std::string good = text_of(dir / "cobalt_faults.out");
    fs::remove(dir / "data.sfc");  // the scattering factors cannot be read
    write(dir / "data.sfc", "not a scattering-factor file\n");
    EXPECT_EQ(run({"cobalt_faults.skf"}), 1);
    EXPECT_EQ(text_of(dir / "cobalt_faults.out"), good);
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().rfind(".kestrel-", 0), std::string::npos) << entry.path();
}

// The bundled pair as a user runs it: the simulation with a seed, then the
// refinement from the perturbed start, which reaches R below 10 % and a
// chi-square near 1 for every seed.
class Bundled_Refinement : public Limits_Runs, public ::testing::WithParamInterface<int> {};

TEST_P(Bundled_Refinement, ReachesThePattern) {
    ::setenv("STACKFIT_SEED", std::to_string(GetParam()).c_str(), 1);
    fs::copy_file(Examples / "cobalt_faults.skf", dir / "cobalt_faults.skf");
    fs::copy_file(Examples / "cobalt_refine.skf", dir / "cobalt_refine.skf");
    ASSERT_EQ(run({"cobalt_faults.skf"}), 0);
    ASSERT_EQ(run({"cobalt_refine.skf"}), 0);
    std::string final_line;
    for (const auto& l : console)
        if (l.rfind(" => Final parameters:", 0) == 0) final_line = l;
    ASSERT_FALSE(final_line.empty()) << joined();
    const float R = std::stof(final_line.substr(final_line.find("R-Factor =") + 10));
    const float chi2 = std::stof(final_line.substr(final_line.find("Chi2 =") + 6));
    EXPECT_LT(R, 10.0f) << final_line;
    EXPECT_LT(chi2, 1.5f) << final_line;
    EXPECT_FALSE(printed_starting(" => WARNING: The fit did NOT converge"));
}

INSTANTIATE_TEST_SUITE_P(Seeds, Bundled_Refinement, ::testing::Range(1, 11));

// A rerun whose QSC_CMD SEQ line does not read (a type "2x"): the run stops
// with status 1 naming the file and the line, and the scene and listing of
// the earlier run stay as they were.
TEST_F(Limits_Runs, AnUnreadableSequenceStopsTheRunAndLeavesTheEarlierScene) {
    ::setenv("STACKFIT_SEED", "3", 1);
    fs::copy_file(Examples / "cobalt_faults.skf", dir / "cobalt_faults.skf");
    fs::copy_file(Examples / "cobalt_refine.skf", dir / "cobalt_refine.skf");
    ASSERT_EQ(run({"cobalt_faults.skf"}), 0) << joined();
    ASSERT_EQ(run({"cobalt_refine.skf"}), 0) << joined();
    const std::string scene = text_of(dir / "cobalt_refine.qsc");
    ASSERT_GT(scene.size(), 200u);
    std::string refine = text_of(Examples / "cobalt_refine.skf");
    const std::string seq = "QSC_CMD SEQ 8 1 2 1 2 1 2 1 2\n";
    ASSERT_NE(refine.find(seq), std::string::npos);
    refine.replace(refine.find(seq), seq.size(), "QSC_CMD SEQ 8 1 2 1 2 1 2 1 2x\n");
    write(dir / "cobalt_refine.skf", refine);
    const std::string listing = text_of(dir / "cobalt_refine.out");
    // The run stops before it refines, naming the file and the line (the
    // SEQ line is line 25 of the example).
    EXPECT_EQ(run({"cobalt_refine.skf"}), 1) << joined();
    EXPECT_TRUE(printed(" => ERROR in cobalt_refine.skf, line 25: ERROR reading the sequence of layers of QSC_CMD SEQ"))
        << joined();
    EXPECT_FALSE(printed(" => Stackfit ended normally....")) << joined();
    EXPECT_EQ(text_of(dir / "cobalt_refine.qsc"), scene);
    EXPECT_EQ(text_of(dir / "cobalt_refine.out"), listing);
}

// A refinement run from another folder: the observed pattern its input
// names is found beside the input (it is not in the current directory).
TEST_F(Limits_Runs, ObservedPatternBesideTheInputFromAnotherFolder) {
    fs::create_directories(dir / "job");
    fs::copy_file(Examples / "cobalt_faults.skf", dir / "job" / "cobalt_faults.skf");
    fs::copy_file(Examples / "cobalt_refine.skf", dir / "job" / "cobalt_refine.skf");
    ASSERT_EQ(run({"job/cobalt_faults.skf"}), 0) << joined();
    ASSERT_TRUE(fs::exists(dir / "job" / "cobalt_faults.dat"));
    ASSERT_FALSE(fs::exists(dir / "cobalt_faults.dat"));
    ASSERT_EQ(run({"job/cobalt_refine.skf"}), 0) << joined();
    EXPECT_TRUE(printed_starting(" => Final parameters:")) << joined();
}

// The refined input accepted as a user continues a refinement: the model
// it replaces is kept beside it under a name no result takes, byte for
// byte, and the screen and the listing say which file went where; every
// other file of the folder stays as it was or is a result of the run.
TEST_F(Limits_Runs, AcceptedRefinedInputKeepsTheReplacedModel) {
    fs::copy_file(Examples / "cobalt_faults.skf", dir / "cobalt_faults.skf");
    fs::copy_file(Examples / "cobalt_refine.skf", dir / "cobalt_refine.skf");
    ASSERT_EQ(run({"cobalt_faults.skf"}), 0);
    ASSERT_EQ(run({"cobalt_refine.skf"}), 0) << joined();
    const std::string model = text_of(Examples / "cobalt_refine.skf");
    const std::string refined = text_of(dir / "cobalt_refine_new.skf");
    ASSERT_NE(refined, model);
    const std::string faults_dat = text_of(dir / "cobalt_faults.dat");
    ASSERT_EQ(run({"cobalt_refine_new.skf"}), 0) << joined();
    EXPECT_EQ(text_of(dir / "cobalt_refine.skf.bak"), model);
    EXPECT_EQ(text_of(dir / "cobalt_refine.skf"), refined);
    EXPECT_EQ(text_of(dir / "cobalt_faults.dat"), faults_dat);
    EXPECT_EQ(text_of(dir / "cobalt_faults.skf"), text_of(Examples / "cobalt_faults.skf"));
    const std::string note = " => cobalt_refine.skf replaced by cobalt_refine_new.skf; the file it replaced is kept as "
                             "cobalt_refine.skf.bak";
    EXPECT_TRUE(printed(note)) << joined();
    EXPECT_NE(text_of(dir / "cobalt_refine.out").find("\n" + note + "\n"), std::string::npos);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"cobalt_faults.dat", "cobalt_faults.out", "cobalt_faults.skf",
                                               "cobalt_refine.out", "cobalt_refine.prf", "cobalt_refine.qsc",
                                               "cobalt_refine.skf", "cobalt_refine.skf.bak", "cobalt_refine_new.skf",
                                               "cobalt_refine_skf.cif", "cobalt_refine_skf.vesta", "data.sfc"}));
}

// A stop signal in the middle of a refinement of the real program (sent to
// its own process): the replacement files in progress go, the screen names
// the signal, the status is that of the signal.
TEST_F(Limits_Runs, InterruptedRefinementLeavesNoTemporary) {
    fs::copy_file(Examples / "cobalt_faults.skf", dir / "cobalt_faults.skf");
    fs::copy_file(Examples / "cobalt_refine.skf", dir / "cobalt_refine.skf");
    ASSERT_EQ(run({"cobalt_faults.skf"}), 0);
    const struct {
        int signal;
        const char* said;
    } stops[] = {
        {SIGINT, "SIGINT"},
        {SIGTERM, "SIGTERM"},
        {SIGXCPU, "SIGXCPU (the CPU time limit)"},
    };
    for (const auto& stop_case : stops) {
        SCOPED_TRACE(stop_case.said);
        const std::string exe = STACKFIT_EXECUTABLE;
        std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>("cobalt_refine.skf"), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "screen.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        auto temporaries = [&] {
            int count = 0;
            for (const auto& entry : fs::directory_iterator(dir))
                count += entry.path().filename().string().rfind(".kestrel-", 0) == 0;
            return count;
        };
        // The listing's replacement exists once the refinement has started.
        for (int i = 0; i < 600 && temporaries() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_GT(temporaries(), 0);
        // What the refinement prints reaches the file as it is printed (a
        // user's "| tee log" sees it): its first iteration, before the signal.
        const std::string iteration = " => Iteration    0 ";
        for (int i = 0; i < 1200 && text_of(dir / "screen.txt").find(iteration) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(pid, stop_case.signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + stop_case.signal);
        EXPECT_EQ(temporaries(), 0);
        EXPECT_FALSE(fs::exists(dir / "cobalt_refine.out"));
        // Kept: the banner, the echo of the input and the iteration, every
        // line whole, then the stop on a line of its own.
        const std::string screen = text_of(dir / "screen.txt");
        const std::size_t stop = screen.find("\n => Stackfit stopped by " + std::string(stop_case.said) +
                                             ": the files of the run are not written\n");
        ASSERT_NE(stop, std::string::npos) << screen;
        const std::string before = screen.substr(0, stop + 1);
        EXPECT_NE(before.find("_______ Stackfit 2015 _______"), std::string::npos) << before;
        EXPECT_NE(before.find("\n => Structure input file read in\n"), std::string::npos) << before;
        EXPECT_NE(before.find("\n" + iteration), std::string::npos) << before;
    }
}

}  // namespace
}  // namespace kestrel::stackfit
