// SPDX-License-Identifier: GPL-3.0-or-later
// Stackfit's run as a user runs it, in a scratch directory: the bundled
// example simulated into its ".dat" file (Poisson counts about the engine's
// broadened pattern), the names of the run's files, and the ends of runs
// that cannot go on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine.hpp"
#include "kestrel/instrument/pattern_import.hpp"
#include "stack_input.hpp"
#include "run_directory.hpp"
#include "stackfit_main.hpp"

namespace kestrel::stackfit {
namespace {

namespace fs = std::filesystem;

const fs::path Example = fs::path(STACKFIT_SOURCE_DIR) / "examples" / "stackfit" / "cobalt_faults.skf";
const fs::path Data_File = fs::path(STACKFIT_SOURCE_DIR) / "apps" / "stackfit" / "engine" / "data" / "data.sfc";

class Simulation_Tests : public testing::Run_In_Scratch_Directory {
protected:
    Simulation_Tests() : Run_In_Scratch_Directory("stackfit_run_", "84185") {}
};

// The example: 5 to 90 degrees in steps of 0.02 gives 4251 points; every
// count is a Poisson deviate about mu = background + scale x the broadened
// pattern, so sum (v - mu)^2 / mu / N lies within 1 +- 3 sqrt(2 / N).
TEST_F(Simulation_Tests, ExampleGivesPoissonCountsAboutTheBroadenedPattern) {
    fs::copy_file(Example, dir / "cobalt_faults.skf");
    ASSERT_EQ(run({"cobalt_faults.skf"}), 0);
    EXPECT_TRUE(printed(" => Stackfit ended normally...."));
    EXPECT_TRUE(printed(" => Diffraction point symmetry is 6/MMM       "));
    const Stack_Model& m = stack_model();
    ASSERT_EQ(m.spectrum_points, 4251);
    std::ifstream in(dir / "cobalt_faults.dat");
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, " ! cobalt_faults.dat");
    EXPECT_EQ(second, "      5.0000      0.0200     90.0000");
    std::vector<double> counts;
    double v;
    while (in >> v) counts.push_back(v);
    ASSERT_EQ(counts.size(), 4251u);
    const double scale = 20, background = 50;
    double chi = 0, peak = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const double mu = background + scale * m.broadened_spectrum[i];
        ASSERT_GT(mu, 0.0);
        EXPECT_EQ(counts[i], std::floor(counts[i]));
        chi += (counts[i] - mu) * (counts[i] - mu) / mu;
        peak = std::max(peak, mu);
    }
    const double n = static_cast<double>(counts.size());
    EXPECT_NEAR(chi / n, 1.0, 3 * std::sqrt(2 / n));
    EXPECT_GT(peak, 100 * background);  // the lines stand far above the background
    EXPECT_TRUE(fs::exists(dir / "cobalt_faults.out"));
}

// The simulated pattern as the pattern readers read it (the file a
// refinement takes as its observed pattern): 20 to 80 degrees in 0.04
// steps is 1501 points, counts of 10^8 and more keep a blank before them,
// and means beyond the range of whole counts (10^9 and more) are drawn from
// the normal limit instead of being cut at 2^31.
TEST_F(Simulation_Tests, SimulatedPatternReadsBackAsAnObservedPattern) {
    std::string model = text_of(Example);
    const std::string powder = "POWDER 5 90 0.02 BCKG_LEVEL 50 SCALEF 20\n";
    const auto at = model.find(powder);
    ASSERT_NE(at, std::string::npos);
    model.replace(at, powder.size(), "POWDER 20 80 0.04 BCKG_LEVEL 500000 SCALEF 3000000\n");
    write(dir / "strong.skf", model);
    ASSERT_EQ(run({"strong.skf"}), 0);
    instrument::Diffraction_Pattern p;
    instrument::Import_Pattern_File("strong.dat", p, std::string_view("FREE"));
    ASSERT_FALSE(instrument::Pattern_Error()) << instrument::Pattern_Error_Message();
    ASSERT_EQ(p.npts, 1501);
    EXPECT_FLOAT_EQ(p.x[1500], 80.0f);
    const Stack_Model& m = stack_model();
    double largest = 0;
    for (int i = 0; i < p.npts; ++i) {
        const double mu = 500000 + 3000000 * m.broadened_spectrum[i];
        EXPECT_NEAR(p.y[i], mu, 6 * std::sqrt(mu) + 1e-6 * mu + 1) << i;
        largest = std::max<double>(largest, p.y[i]);
    }
    EXPECT_GT(largest, 3e9);
}

// A streak of the example along the rod (1, 0), l from 0 to 2 in steps of
// 0.01: 201 intervals of ln(I) + 20 of the broadened streak, eight to a
// line, after the name, h and k and the line l0, dl, l1.
TEST_F(Simulation_Tests, StreakRunWritesTheLogarithmOfTheBroadenedStreak) {
    std::string model = text_of(Example);
    const std::string powder = "POWDER 5 90 0.02 BCKG_LEVEL 50 SCALEF 20\n";
    const auto at = model.find(powder);
    ASSERT_NE(at, std::string::npos);
    model.replace(at, powder.size(), "STREAK 1 1 0 0 2 0.01\n");
    write(dir / "streak.skf", model);
    ASSERT_EQ(run({"streak.skf"}), 0);
    EXPECT_TRUE(printed(" => Calculating intensity along a streak"));
    const Stack_Model& m = stack_model();
    ASSERT_EQ(m.spectrum_points, 201);  // nint((2 - 0) / 0.01 + 1)
    std::ifstream in(dir / "streak.dat");
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first.substr(0, 14), " ! streak.dat ");
    EXPECT_NE(first.find("h ="), std::string::npos);
    EXPECT_EQ(second, "  0    0.0100  2");
    std::vector<double> values;
    double v;
    while (in >> v) values.push_back(v);
    ASSERT_EQ(values.size(), 201u);
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], std::log(static_cast<float>(m.broadened_spectrum[i])) + 20.0, 6e-6) << i;
}

// Without REPLACE_FILES the listing takes the first free counter and the
// pattern shares it; the stem ends at the file name's last extension, a dot
// in a directory is no stem end; "_new" only as the stem's suffix marks the
// refined input, whose contents replace the model's file.
TEST_F(Simulation_Tests, NamesOfTheRunsFiles) {
    std::string model = text_of(Example);
    const std::string replace_line = "REPLACE_FILES\n";
    const auto at = model.find(replace_line);
    ASSERT_NE(at, std::string::npos);
    std::string counted = model;
    counted.erase(at, replace_line.size());

    write(dir / "run.v2" / "m.skf", counted);
    write(dir / "run.v2" / "m1.out", "earlier\n");
    write(dir / "run.v2" / "m2.out", "earlier\n");
    ASSERT_EQ(run({"run.v2/m.skf"}), 0);
    EXPECT_TRUE(fs::exists(dir / "run.v2" / "m3.out"));
    EXPECT_TRUE(fs::exists(dir / "run.v2" / "m3.dat"));
    EXPECT_EQ(text_of(dir / "run.v2" / "m1.out"), "earlier\n");

    write(dir / "c.old.skf", model);
    ASSERT_EQ(run({"./c.old.skf"}), 0);
    EXPECT_TRUE(fs::exists(dir / "c.old.out"));
    EXPECT_TRUE(fs::exists(dir / "c.old.dat"));

    // The refined input: a_new.skf replaces a.skf, which is kept as
    // a.skf.bak (the screen and the listing say so); the run's files are
    // a's. A model that already holds the refined input is not replaced,
    // and the kept file stays the one replaced last.
    write(dir / "a.skf", "old model\n");
    write(dir / "a_new.skf", model);
    ASSERT_EQ(run({"a_new.skf"}), 0);
    EXPECT_EQ(text_of(dir / "a.skf"), model);
    EXPECT_EQ(text_of(dir / "a.skf.bak"), "old model\n");
    const std::string replaced = " => a.skf replaced by a_new.skf; the file it replaced is kept as a.skf.bak";
    EXPECT_TRUE(printed(replaced));
    EXPECT_NE(text_of(dir / "a.out").find("\n" + replaced + "\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "a.dat"));
    ASSERT_EQ(run({"a_new.skf"}), 0);
    EXPECT_TRUE(printed(" => a.skf already holds a_new.skf: it is not replaced"));
    EXPECT_EQ(text_of(dir / "a.skf"), model);
    EXPECT_EQ(text_of(dir / "a.skf.bak"), "old model\n");
    // Without a model of that name nothing is kept.
    write(dir / "n_new.skf", model);
    ASSERT_EQ(run({"n_new.skf"}), 0);
    EXPECT_TRUE(printed(" => n.skf written from n_new.skf"));
    EXPECT_EQ(text_of(dir / "n.skf"), model);
    EXPECT_FALSE(fs::exists(dir / "n.skf.bak"));
    // "_new" inside a directory or a stem is no such mark.
    write(dir / "x_new" / "b_newer.skf", model);
    ASSERT_EQ(run({"x_new/b_newer.skf"}), 0);
    EXPECT_TRUE(fs::exists(dir / "x_new" / "b_newer.dat"));
    EXPECT_FALSE(fs::exists(dir / "x.skf"));
    EXPECT_FALSE(fs::exists(dir / "b.skf"));
}

// Lines the readers pass over say so with their line: a keyword no section
// knows, in each section, and a CELL line of more values than it takes (a
// repeat count r*c counting r values). The run goes on and its pattern is
// that of the example.
TEST_F(Simulation_Tests, LinesPassedOverAreNamed) {
    fs::copy_file(Example, dir / "cobalt_faults.skf");
    ASSERT_EQ(run({"cobalt_faults.skf"}), 0);
    const std::string plain = text_of(dir / "cobalt_faults.dat");
    std::vector<std::string> lines;
    {
        std::istringstream in(text_of(Example));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    // (the line the new one follows, the new line, the warning's start)
    const struct {
        const char* after;
        const char* line;
        const char* warning;
    } inserted[] = {
        {"WAVELENGTH 1.5406", "WAVELENTH 1.5406", " => WARNING! Unknown keyword: WAVELENTH"},
        {"SYMM UNKNOWN", "SYMMETRY -3M", " => WARNING! Unknown keyword: SYMMETRY"},
        {"LSYM NONE", "LSYMM NONE", " => WARNING! Unknown keyword: LSYMM"},
        {"INFINITE", "INFINTE", " => WARNING! Unknown keyword: INFINTE"},
        {"TRANSITIONS", "FWW 0 0 0 0 0 0", " => WARNING! Unknown keyword: FWW"},
        {"REPLACE_FILES", "REPLACE_FILE", " => WARNING! Unknown keyword: REPLACE_FILE"},
    };
    for (const auto& c : inserted) {
        const auto at = std::find(lines.begin(), lines.end(), c.after);
        ASSERT_NE(at, lines.end()) << c.after;
        lines.insert(at + 1, c.line);
    }
    const auto cell = std::find(lines.begin(), lines.end(), "CELL 2.507 2.507 2.0345 120");
    ASSERT_NE(cell, lines.end());
    *cell = "CELL 2*2.507 2.0345 120 7";
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    write(dir / "cobalt_faults.skf", text);
    ASSERT_EQ(run({"cobalt_faults.skf"}), 0);
    auto line_of = [&](const std::string& l) {
        return std::to_string(std::find(lines.begin(), lines.end(), l) - lines.begin() + 1);
    };
    for (const auto& c : inserted)
        EXPECT_TRUE(printed(std::string(c.warning) + " (line " + line_of(c.line) + "): the line is passed over"))
            << c.line;
    EXPECT_TRUE(printed(" => WARNING! The CELL line (line " + line_of("CELL 2*2.507 2.0345 120 7") +
                        ") holds more than the 4 values it takes: the rest is passed over"));
    EXPECT_EQ(text_of(dir / "cobalt_faults.dat"), plain);
}

// A line of the example whose number does not read stops the run with the
// file and the line, status 1, and the earlier results as they were: a word
// as a LAYER or ATOM number (before, the atom kept number 0 and the run
// ended normally), BCKG_LEVEL and SCALEF values (the line was not named),
// and a QSC_CMD layer sequence (before, the run ended normally without a
// scene).
TEST_F(Simulation_Tests, UnreadableNumbersStopTheRunNamingTheirLine) {
    fs::copy_file(Example, dir / "cobalt_faults.skf");
    ASSERT_EQ(run({"cobalt_faults.skf"}), 0);
    const std::string dat = text_of(dir / "cobalt_faults.dat");
    const std::string out = text_of(dir / "cobalt_faults.out");
    const std::string example = text_of(Example);
    // (the example's line, its spoiled text, the line number, the message)
    const struct {
        const char* line;
        const char* spoiled;
        int number;
        const char* message;
    } cases[] = {
        // The example's lines 25, 28 and 47 (counted in the file).
        {"LAYER 1\n", "LAYER abc\n", 25, "ERROR reading the layer number: ABC is no integer"},
        {"ATOM Co 1 0 0 0 0.4 1.0\n", "ATOM Co abc 0 0 0 0.4 1.0\n", 28,
         "ERROR reading atomic parameters. The atom number ABC is no integer"},
        {"POWDER 5 90 0.02 BCKG_LEVEL 50 SCALEF 20\n", "POWDER 5 90 0.02 BCKG_LEVEL 5x SCALEF 20\n", 47,
         "ERROR reading the BCKG_LEVEL value of POWDER"},
        {"POWDER 5 90 0.02 BCKG_LEVEL 50 SCALEF 20\n", "POWDER 5 90 0.02 BCKG_LEVEL 50 SCALEF 2O\n", 47,
         "ERROR reading the SCALEF value of POWDER"},
        // A line inserted after SYMM UNKNOWN, line 22.
        {"SYMM UNKNOWN\n", "SYMM UNKNOWN\nQSC_CMD SEQ 8 1 2 1 2 1 2 1 2x\n", 23,
         "ERROR reading the sequence of layers of QSC_CMD SEQ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spoiled);
        std::string text = example;
        const auto at = text.find(c.line);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string(c.line).size(), c.spoiled);
        write(dir / "cobalt_faults.skf", text);
        EXPECT_EQ(run({"cobalt_faults.skf"}), 1);
        EXPECT_TRUE(printed(" => ERROR in cobalt_faults.skf, line " + std::to_string(c.number) + ": " + c.message));
        EXPECT_FALSE(printed(" => Stackfit ended normally...."));
        EXPECT_EQ(text_of(dir / "cobalt_faults.dat"), dat);
        EXPECT_EQ(text_of(dir / "cobalt_faults.out"), out);
    }
}

// Runs that cannot go on end abnormally with a failure status and leave the
// earlier results as they were.
TEST_F(Simulation_Tests, AbnormalEnds) {
    // No scattering-factor file where KESTREL points.
    fs::copy_file(Example, dir / "cobalt_faults.skf");
    write(dir / "cobalt_faults.dat", "earlier\n");
    fs::remove(dir / "data.sfc");
    EXPECT_EQ(run({"cobalt_faults.skf"}), 1);
    EXPECT_TRUE(printed(" => ERROR: The scattering factor file '" + (dir / "data.sfc").string() + "' does not exist."));
    EXPECT_EQ(text_of(dir / "cobalt_faults.dat"), "earlier\n");
    fs::copy_file(Data_File, dir / "data.sfc");
    // A trailing separator on KESTREL names the same file.
    ::setenv("KESTREL", (dir.string() + "/").c_str(), 1);
    EXPECT_EQ(run({"cobalt_faults.skf"}), 0);
    // An input error: its message, no end message, status 1.
    write(dir / "bad.skf", "TITLE\n bad\nINSTRUMENTAL\nSTRUCTURAL\n");
    EXPECT_EQ(run({"bad.skf"}), 1);
    EXPECT_FALSE(printed(" => Stackfit ended normally...."));
    // A cell value that does not read: the file and its line are named, and
    // the results of the earlier run stay as they were.
    const std::string dat = text_of(dir / "cobalt_faults.dat");
    const std::string out = text_of(dir / "cobalt_faults.out");
    std::string typo = text_of(Example);
    const std::string cell = "\nCELL 2.507 2.507 2.0345 120\n";
    ASSERT_NE(typo.find(cell), std::string::npos);
    typo.replace(typo.find(cell), cell.size(), "\nCELL 2.507 2.507 2.O345 120\n");
    write(dir / "cobalt_faults.skf", typo);
    EXPECT_EQ(run({"cobalt_faults.skf"}), 1);
    // The CELL line is line 19 of the example.
    EXPECT_TRUE(printed(" => ERROR in cobalt_faults.skf, line 19: ERROR reading cell parameters"));
    EXPECT_EQ(text_of(dir / "cobalt_faults.dat"), dat);
    EXPECT_EQ(text_of(dir / "cobalt_faults.out"), out);
    // A missing input file.
    EXPECT_EQ(run({"missing.skf"}), 1);
    EXPECT_TRUE(printed(" => ERROR in missing.skf: ERROR :  The file missing.skf doesn't exist"));
}

}  // namespace
}  // namespace kestrel::stackfit
