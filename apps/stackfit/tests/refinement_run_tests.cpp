// SPDX-License-Identifier: GPL-3.0-or-later
// Refinements as a user runs them, in a scratch directory: a pattern
// simulated from a known model (seeded Poisson counts) is refined from
// perturbed start values; the refined values come back to the truth within
// three standard deviations, every kind of refinable value moves toward
// its true value when refined alone, the profile file's calculated column
// is the pattern of the refined model read back from the new input file,
// and runs that cannot refine end abnormally without result files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver.hpp"
#include "engine.hpp"
#include "kestrel/instrument/pattern_import.hpp"
#include "refinable.hpp"
#include "section_readers.hpp"
#include "spectrum_cost.hpp"
#include "stack_input.hpp"
#include "run_directory.hpp"
#include "stackfit_main.hpp"

namespace kestrel::stackfit {
namespace {

namespace fs = std::filesystem;

// The cobalt model of the bundled example with every value a field: a
// layer of Co at the origin and O above it (so that positions and
// occupancies show), two layer types of the same layer, finite widths, a
// finite recursive crystal and a Fats-Waller term on every transition.
const char* Model_Template = R"(TITLE
 {title}
INSTRUMENTAL
RADIATION X-RAY
WAVELENGTH 1.5406
ABERRATIONS {zero} 0 0
{zero_c} 0 0
PSEUDO-VOIGT {U} -0.005 0.005 0.0 5000 5000 TRIM
{U_c} 0 0 0 0 0
STRUCTURAL
CELL {a} {a} {c} 120
{a_c} {a_c} {c_c} 0
SYMM UNKNOWN
NLAYERS 2
LWIDTH {d} {d}
{d_c} {d_c}
LAYER 1
LSYM NONE
ATOM Co 1 0 0 0 {B} 1.0
0 0 0 {B_c} 0
ATOM O 2 1/3 2/3 {z} 0.5 {occ}
0 0 {z_c} 0 {occ_c}
LAYER 2 = 1
STACKING
RECURSIVE
{num}
{num_c}
TRANSITIONS
LT {p} 1/3 2/3 {t}
{p_c} 0 0 {t_c}
FW {fw} 0 0 0 0 0
{fw_c} 0 0 0 0 0
LT {q} 2/3 1/3 {t}
{q_c} 0 0 {t_c}
FW {fw} 0 0 0 0 0
{fw_c} 0 0 0 0 0
LT {q} 1/3 2/3 {t}
{q_c} 0 0 {t_c}
FW {fw} 0 0 0 0 0
{fw_c} 0 0 0 0 0
LT {p} 2/3 1/3 {t}
{p_c} 0 0 {t_c}
FW {fw} 0 0 0 0 0
{fw_c} 0 0 0 0 0
CALCULATION
{calculation}
REPLACE_FILES
{experimental})";

using Fields = std::map<std::string, std::string>;

Fields truth_fields() {
    return {{"title", "truth"}, {"zero", "0"},  {"U", "0.01"},  {"a", "2.507"}, {"c", "2.0345"},
            {"d", "300"},       {"B", "0.4"},   {"z", "0.5"},   {"occ", "0.5"}, {"num", "60"},
            {"p", "0.1"},       {"q", "0.9"},   {"t", "1"},     {"fw", "0.02"}};
}

std::string fill(Fields fields) {
    for (const char* code : {"zero_c", "U_c", "a_c", "c_c", "d_c", "B_c", "z_c", "occ_c", "num_c", "p_c",
                             "q_c", "t_c", "fw_c"})
        fields.try_emplace(code, "0");
    std::string text = Model_Template;
    for (const auto& [key, value] : fields) {
        const std::string token = "{" + key + "}";
        for (auto at = text.find(token); at != std::string::npos; at = text.find(token))
            text.replace(at, token.size(), value);
    }
    return text;
}

class Refinement_Runs : public testing::Run_In_Scratch_Directory {
protected:
    Refinement_Runs() : Run_In_Scratch_Directory("stackfit_refine_", "8611") {}
    int run(const std::string& name) { return Run_In_Scratch_Directory::run({name}); }
    // The truth simulated into truth.dat (20 to 60 degrees, 801 points),
    // its abscissas moved by zero (the true zero shift).
    void simulate_truth(const Fields& truth, const std::string& zero_shift = "0") {
        Fields f = truth;
        f["calculation"] = "SIMULATION\nPOWDER 20 60 0.05 BCKG_LEVEL 50 SCALEF 20";
        f["experimental"] = "";
        write("truth.skf", fill(f));
        ASSERT_EQ(run("truth.skf"), 0);
        std::string data = text_of("truth.dat");
        const auto first = data.find('\n') + 1;
        const auto second = data.find('\n', first);
        const float z = std::stof(zero_shift);
        char range[64];
        std::snprintf(range, sizeof range, "%12.4f%12.4f%12.4f", 20.0f + z, 0.05f, 60.0f + z);
        data.replace(first, second - first, range);
        write("observed.dat", data);
    }
    static std::string refinement_sections(const std::string& scale, const std::string& scale_code,
                                           const std::string& background, const std::string& background_code) {
        return "EXPERIMENTAL\nFILE observed.dat " + scale + " " + scale_code +
               "\nFFORMAT FREE\nBGRCHEB 1\n" + background + "\n" + background_code + "\n";
    }
    static std::string lma(int maxfun = 300) {
        return "LMA\nCORRMAX 50\nMAXFUN " + std::to_string(maxfun) + "\nTOL 0.00001\nNPRINT 0\nPOWDER 20 60 0.05";
    }
};

// Fault probability, layer spacing, Biso, scale and zero shift refined
// together from start values off by 30 %, 0.2 %, 40 %, 7 % and 0.05
// degrees: each ends within three of its standard deviations of the value
// the pattern was simulated with.
TEST_F(Refinement_Runs, FiveParametersReturnToTheTruth) {
    Fields truth = truth_fields();
    truth["d"] = "300";
    simulate_truth(truth, "0.05");
    Fields start = truth;
    start["title"] = "five parameters";
    start["p"] = "0.13";
    start["q"] = "0.87";
    start["p_c"] = "11";
    start["q_c"] = "-11";
    start["c"] = "2.038";
    start["c_c"] = "21";
    start["B"] = "0.56";
    start["B_c"] = "31";
    start["zero"] = "0.0";
    start["zero_c"] = "51";
    start["calculation"] = lma();
    start["experimental"] = refinement_sections("18.6", "41", "50", "0");
    write("five.skf", fill(start));
    ASSERT_EQ(run("five.skf"), 0) << console.back();
    const optim::Fit_Parameter_Vector& v = run_settings().fit_parameters;
    ASSERT_EQ(v.count, 5);
    const double expected[5] = {0.1, 2.0345, 0.4, 20, 0.05};
    for (int p = 0; p < 5; ++p) {
        SCOPED_TRACE(v.names[p]);
        EXPECT_GT(v.sigmas[p], 0.0f);
        EXPECT_LE(std::abs(v.values[p] - expected[p]), 3 * v.sigmas[p]) << v.values[p] << " +- " << v.sigmas[p];
    }
    for (const char* file : {"five.out", "five.prf", "five_new.skf"}) EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(printed_starting(" => Stackfit ended normally"));
    std::string final_line;
    for (const auto& l : console)
        if (l.rfind(" => Final parameters:", 0) == 0) final_line = l;
    const float listed_R = std::stof(final_line.substr(final_line.find("R-Factor =") + 10));
    const float listed_chi2 = std::stof(final_line.substr(final_line.find("Chi2 =") + 6));

    // The profile file: its columns after the column titles, 2theta, Yobs,
    // Ycal, the difference and the background (scale 1: the largest value is
    // below 10^6).
    std::ifstream prf("five.prf");
    std::string line;
    while (std::getline(prf, line) && line.rfind(" 2Theta", 0) != 0) {}
    std::vector<std::array<double, 5>> rows;
    while (std::getline(prf, line) && rows.size() < 801) {
        std::array<double, 5> r{};
        std::istringstream fields(line);
        std::string field;
        for (double& v : r) {
            std::getline(fields, field, '\t');
            v = std::stod(field);
        }
        rows.push_back(r);
    }
    ASSERT_EQ(rows.size(), 801u);

    // The model read back from the refined input, set up afresh, gives the
    // calculated column: the file holds the final parameters, not the fit's
    // last trial.
    Reset_Stack_Model();
    Reset_Input_State();
    refinement_list() = Refinement_List{};
    stack_model().console_capture = &console;
    bool ok = true;
    Read_Input_File("five_new.skf", ok);
    ASSERT_TRUE(ok) << input_reader().read_error_message;
    Model_To_Engine(stack_input());
    Stack_Model& m = stack_model();
    // The refined input keeps the range the fit calculated: 20 to 60
    // degrees in 0.05 steps.
    EXPECT_NE(text_of("five_new.skf").find("\n Powder     20.00000    60.00000    0.050000\n"), std::string::npos);
    EXPECT_EQ(m.spectrum_points, 801);
    EXPECT_NEAR(m.th2_min * m.rad_to_deg, 20.0, 1e-9);
    m.scattering_file_name = (dir / "data.sfc").string();
    ASSERT_TRUE(Read_Scattering_Factors());
    ASSERT_TRUE(Set_Up_Engine());
    Coordinates_To_Phases();
    instrument::Diffraction_Pattern& pattern = run_settings().pattern;
    instrument::Import_Pattern_File("observed.dat", pattern, std::string_view("FREE"));
    ASSERT_EQ(pattern.npts, 801);
    Set_Refine_Flags();
    Reset_Spectrum_Cost(5);
    Recompute_Pattern(ok);
    ASSERT_TRUE(ok) << console.back();
    std::vector<float> fvec(801);
    float chi2 = 0, R = 0;
    Spectrum_Residuals(pattern, fvec, chi2, R);
    double worst = 0, sw = 0, sd = 0, sy = 0;
    for (int i = 0; i < 801; ++i) {
        EXPECT_NEAR(rows[i][0], pattern.x[i], 1e-4);
        EXPECT_EQ(rows[i][1], pattern.y[i]);
        worst = std::max(worst, std::abs(rows[i][2] - pattern.y_calc[i]) / (1 + std::abs(rows[i][2])));
        // Chi-square and R from the file's columns and the counts' variances.
        const double d = rows[i][1] - rows[i][2];
        if (rows[i][1] > 0) {
            sw += d * d / rows[i][1];
            sd += std::abs(d);
            sy += rows[i][1];
        }
    }
    EXPECT_LT(worst, 1e-3);  // the file's 3 or 4 decimals and the refined input's digits
    EXPECT_NEAR(sw / (801 - 5), listed_chi2, 2e-3 * listed_chi2);
    EXPECT_NEAR(100 * sd / sy, listed_R, 2e-3 * listed_R);
}

// Each kind of refinable value refined alone from a wrong start on the
// same simulated pattern: it moves at least half way back to its true
// value. The occupancy, the Fats-Waller terms and the layer widths change
// only the raw spectrum, which is recomputed for them as for the others.
TEST_F(Refinement_Runs, EveryKindOfValueMovesTowardItsTruth) {
    Fields truth = truth_fields();
    simulate_truth(truth);
    struct Kind {
        const char* name;       // the fit's name of the parameter
        const char* field;      // the value started wrong
        const char* start;
        double truth;
        std::vector<std::pair<const char*, const char*>> codes;
    };
    const Kind kinds[] = {
        {"tz0202", "t", "1.004", 1.0, {{"t_c", "11"}}},
        {"alpha0202", "p", "0.14", 0.1, {{"q", "0.86"}, {"p_c", "11"}, {"q_c", "-11"}}},
        {"num_layers", "num", "30", 60, {{"num_c", "11"}}},
        {"Biso0101", "B", "0.8", 0.4, {{"B_c", "11"}}},
        {"pos_z0201", "z", "0.45", 0.5, {{"z_c", "11"}}},
        {"cell_b", "a", "2.505", 2.507, {{"a_c", "11"}}},
        {"Occ0201", "occ", "0.7", 0.5, {{"occ_c", "11"}}},
        {"FW_110202", "fw", "0.06", 0.02, {{"fw_c", "11"}}},
        {"diameter_b", "d", "200", 300, {{"d_c", "11"}}},
        {"U", "U", "0.02", 0.01, {{"U_c", "11"}}},
        {"zero_shift", "zero", "0.03", 0.0, {{"zero_c", "11"}}},
        {"ChebCoeff_01", nullptr, "40", 50, {}},
        {"Scale_Factor", nullptr, "17", 20, {}},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        Fields f = truth;
        f["title"] = k.name;
        if (k.field) f[k.field] = k.start;
        for (const auto& [field, value] : k.codes) f[field] = value;
        const bool background = std::string(k.name) == "ChebCoeff_01";
        const bool scale = std::string(k.name) == "Scale_Factor";
        f["calculation"] = lma(25);
        f["experimental"] = refinement_sections(scale ? k.start : "20", scale ? "11" : "0",
                                                background ? k.start : "50", background ? "11" : "0");
        write("kind.skf", fill(f));
        const int status = run("kind.skf");
        EXPECT_EQ(status, 0) << console[console.size() > 3 ? console.size() - 4 : 0] << "\n" << console.back();
        const optim::Fit_Parameter_Vector& v = run_settings().fit_parameters;
        if (status != 0 || v.count != 1) {
            ADD_FAILURE() << "no refinement of one parameter";
            continue;
        }
        EXPECT_EQ(std::string(v.names[0]).substr(0, std::strlen(k.name)), k.name);
        const double start = std::stod(k.start);
        std::printf("refined alone: %-14s start %10.5f  refined %10.5f +- %8.5f  truth %10.5f\n", k.name, start,
                    v.values[0], v.sigmas[0], k.truth);
        EXPECT_LT(std::abs(v.values[0] - k.truth), 0.5 * std::abs(start - k.truth))
            << "start " << start << ", refined " << v.values[0] << ", truth " << k.truth;
    }
}

// Refinements that cannot be made end abnormally with a message naming
// the cause, and leave the results of an earlier run as they were.
TEST_F(Refinement_Runs, RunsThatCannotRefineEndAbnormally) {
    simulate_truth(truth_fields());
    write("short.dat", " ! short\n 20.0 0.05 60.0\n 1 2 3\n");
    write("background_points.dat", "! no points here\n");
    auto on_file = [](const std::string& name) {
        std::string sections = refinement_sections("20", "11", "50", "0");
        return sections.replace(sections.find("observed.dat"), 12, name);
    };
    struct Case {
        const char* what;
        std::string calculation, experimental, message;
    };
    const Case cases[] = {
        {"missing pattern", lma(), on_file("missing.dat"),
         " => ERROR reading the pattern file missing.dat"},
        {"short pattern", lma(), on_file("short.dat"),
         " => ERROR reading the pattern file short.dat"},
        // Without aberrations the calculated points must be the observed ones.
        {"other grid", "LMA\nCORRMAX 50\nMAXFUN 30\nTOL 0.00001\nNPRINT 0\nPOWDER 21 61 0.05",
         refinement_sections("20", "11", "50", "0"), " => ERROR: observed point 1 lies at 2theta"},
        {"background file", lma(),
         "EXPERIMENTAL\nFILE observed.dat 20 11\nFFORMAT FREE\nBGRINTER background_points.dat\n",
         " => ERROR reading the background file background_points.dat"},
        {"background pattern", lma(),
         "EXPERIMENTAL\nFILE observed.dat 20 11\nFFORMAT FREE\nBGRNUM 1\nBGRPATT nothing.dat 1.0 0\n",
         " => ERROR :  The background pattern file nothing.dat cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fields f = truth_fields();
        f["calculation"] = c.calculation;
        f["experimental"] = c.experimental;
        write("bad.skf", fill(f));
        write("bad.prf", "old profile\n");
        write("bad_new.skf", "old refined input\n");
        EXPECT_EQ(run("bad.skf"), 1);
        EXPECT_TRUE(printed_starting(c.message)) << console[console.size() > 3 ? console.size() - 3 : 0];
        EXPECT_TRUE(printed(" => Stackfit was terminated abnormally!"));
        EXPECT_EQ(text_of("bad.prf"), "old profile\n");
        EXPECT_EQ(text_of("bad_new.skf"), "old refined input\n");
    }
}

}  // namespace
}  // namespace kestrel::stackfit
