// SPDX-License-Identifier: GPL-3.0-or-later
// tracewell as a user runs it: the executable with the headless backend, a
// script of user actions (KESTREL_GUI_SCRIPT) and the record of its calls
// (KESTREL_GUI_LOG), in a scratch directory with its own HOME and KESTREL
// and nothing else of the environment. The profile files are written by
// kesref in the same directory; the expected points are read from those
// files here, line by line, apart from the program's reader.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

class Tracewell_Program : public Program_Test {};

TEST_F(Tracewell_Program, StartsOnTheTitleScreenAndItsExitWritesTheDirectoryFile) {
    const Program_Run r = run({}, {"menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.has("\"title\":\"Tracewell-2006 Version: 0.50-2012\""));
    EXPECT_TRUE(r.has("\"call\":\"Window_Canvas\""));
    EXPECT_TRUE(r.has("\"widths\":[4500,1500,1500,1500,-1]"));
    // The title screen: its texts on the title colours, put on the window.
    std::vector<std::string> texts;
    for (const auto& d : r.last_plot())
        if (d.kind == "text") texts.push_back(d.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Tracewell-2006", "a Powder Diffraction graphic tool",
                                               "for Windows, Linux and MacOS", "Version: 0.50  June 2013"}));
    ASSERT_FALSE(r.modes().empty());
    EXPECT_EQ(r.modes().back(), "none");
    EXPECT_TRUE(r.has("\"call\":\"Load_Tool_Bar\",\"slot\":1,\"tool_bar\":30101"));
    // Without a settings file the box says the defaults are used.
    ASSERT_EQ(r.boxes().size(), 1u);
    EXPECT_EQ(r.boxes()[0].rfind("WARNING: No preferences file.", 0), 0u);
    // $HOME/.kss is made, and the exit writes the directory there.
    EXPECT_EQ(read_all(home / ".kss" / "tracewell.dir"), fs::canonical(work).string() + "\n");
    EXPECT_FALSE(fs::exists(suite / "tracewell.dir"));
}

TEST_F(Tracewell_Program, StartsInKestoolsLastDirectoryAndClosingIsTheExit) {
    // kestool's settings name the last working directory, which becomes the
    // current one; a command-line file is taken from the directory the
    // program was started in, which it then makes current again.
    const fs::path last = scratch.path() / "last";
    fs::create_directories(last);
    fs::create_directories(home / ".kss");
    std::ofstream(home / ".kss" / "kestool.set") << "  LastDirectory = " << last.string() << "\n";
    Program_Run r = run({}, {"close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(read_all(home / ".kss" / "tracewell.dir"), fs::canonical(last).string() + "\n");
    r = run({"nothing"}, {"close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.boxes().size(), 2u);
    EXPECT_EQ(r.boxes()[1], "ERROR: Unkown Data File format");
    EXPECT_EQ(read_all(home / ".kss" / "tracewell.dir"), fs::canonical(work).string() + "\n");
}

TEST_F(Tracewell_Program, AFileOfAnotherKindIsNamedInABox) {
    std::ofstream(work / "notes.txt") << "text\n";
    const Program_Run r = run({"notes.txt"}, {"menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.boxes().size(), 2u);
    EXPECT_NE(r.boxes()[1].find("notes.txt"), std::string::npos) << r.boxes()[1];
    EXPECT_NE(r.boxes()[1].find("prf"), std::string::npos) << r.boxes()[1];
    EXPECT_EQ(r.modes().back(), "none");
}

// A command whose routine comes later is greyed, so that the script's user
// cannot press it: the run ends there, naming the command.
TEST_F(Tracewell_Program, ACommandStillToComeIsGreyedAndRefused) {
    // The 3-D model (40022) has no routine yet.
    const Program_Run r = run({}, {"menu 40022", "menu 40005"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("menu command 40022 is disabled"), std::string::npos) << r.errors;
    EXPECT_TRUE(r.has("{\"call\":\"WMenuSetState\",\"item\":40022,\"kind\":\"enabled\",\"value\":\"disabled\"}"));
}

// The profile file of a refinement: the observed points in profile style 1
// (red), the calculated curve black, the difference blue below, one tick
// row, the excluded stretch in its grey, as the file's lines give them.
TEST_F(Tracewell_Program, DrawsTheProfileFileOfARefinement) {
    const Job job{"pbso4_excluded", "examples/kesref", "pbso4", 3, true, 1};
    ASSERT_TRUE(Run_Kesref_Job(work, job));
    const Prf_Lines p = read_lines(work / "job.prf");
    const std::size_t n = p.x.size();
    ASSERT_GT(n, 100u);

    const Program_Run r = run({"job.prf"}, {"menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.modes().back(), "single");
    EXPECT_TRUE(r.has("\"call\":\"Load_Tool_Bar\",\"slot\":1,\"tool_bar\":30102"));
    EXPECT_TRUE(r.has("\"call\":\"Load_Tool_Bar\",\"slot\":4,\"tool_bar\":30104"));
    const std::vector<Drawn> plot = r.last_plot();

    // The observed points outside the excluded region 40..44 degrees of the
    // control file are drawn red; inside it, grey (the zero taken off both).
    const Drawn* obs = find_set(plot, "markers", {255, 0, 0});
    ASSERT_NE(obs, nullptr);
    ASSERT_TRUE(near(obs->first[0], p.x.front()) && near(obs->first[1], p.yobs.front()))
        << obs->first[0] << " " << obs->first[1];
    EXPECT_TRUE(near(obs->last[0], p.x.back()) && near(obs->last[1], p.yobs.back()));
    const Drawn* grey = find_set(plot, "markers", {192, 192, 192});
    ASSERT_NE(grey, nullptr);
    std::size_t inside = 0;
    const double low = 40.0 - p.zero, high = 44.0 - p.zero;
    for (double x : p.x) inside += (x >= low && x <= high) ? 1 : 0;
    EXPECT_EQ(grey->points, static_cast<int>(inside));
    EXPECT_GE(grey->first[0], low - 1e-4);
    EXPECT_LE(grey->last[0], high + 1e-4);

    // The calculated curve over every point.
    const Drawn* calc = find_set(plot, "polyline", {0, 0, 0});
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->points, static_cast<int>(n));
    EXPECT_TRUE(near(calc->first[0], p.x.front()) && near(calc->first[1], p.ycal.front()));
    EXPECT_TRUE(near(calc->last[1], p.ycal.back()));

    // The difference below the data, moved down as a whole: its first and
    // last points differ as the file's differences do.
    const Drawn* dif = find_set(plot, "polyline", {0, 0, 255});
    ASSERT_NE(dif, nullptr);
    EXPECT_EQ(dif->points, static_cast<int>(n));
    EXPECT_NEAR(dif->first[1] - dif->last[1], p.diff.front() - p.diff.back(), 1e-3);
    double ymin = p.yobs.front();
    for (double y : p.yobs) ymin = std::min(ymin, y);
    EXPECT_LT(dif->first[1], ymin);

    // One tick per reflection of the file, in the reflection colour, at the
    // reflection's position.
    std::vector<double> ticks;
    for (const auto& d : plot)
        if (d.tag == "pg_line" && d.colour == std::vector<int>{0, 128, 0}) {
            EXPECT_DOUBLE_EQ(d.first[0], d.last[0]);
            ticks.push_back(d.first[0]);
        }
    ASSERT_EQ(ticks.size(), p.ticks.size());
    for (std::size_t k = 0; k < ticks.size(); ++k) EXPECT_TRUE(near(ticks[k], p.ticks[k])) << k;
}

// A file the reader refuses is reported with its name and line; the plot,
// the store and the settings stay as they were.
TEST_F(Tracewell_Program, ABadProfileFileLosesNothing) {
    const Job job{"pbso4_separate", "examples/kesref", "pbso4", 3, false, 1};
    ASSERT_TRUE(Run_Kesref_Job(work, job));
    const std::vector<std::string> good = lines_of(work / "job.prf");
    {
        std::ofstream cut(work / "cut.prf");
        for (std::size_t i = 0; i < 40; ++i) cut << good[i] << "\n";
    }
    {
        std::ofstream bin(work / "binary.prf", std::ios::binary);
        for (int i = 0; i < 4096; ++i) bin << static_cast<char>((i * 7919) % 256);
    }
    {
        // Line 2 claims more points than the file holds.
        std::ofstream big(work / "counts.prf");
        for (std::size_t i = 0; i < good.size(); ++i) {
            if (i == 1) {
                std::istringstream g(good[1]);
                std::string nph, npts, rest;
                g >> nph >> npts;
                std::getline(g, rest);
                big << nph << " " << std::stoi(npts) + 500 << rest << "\n";
            } else {
                big << good[i] << "\n";
            }
        }
    }
    // A settings file that the run must leave as it is.
    fs::create_directories(home / ".kss");
    const std::string settings = read_all(fs::path(TRACEWELL_DATA) / "default_settings.set");
    std::ofstream(home / ".kss" / "pwick050.set") << settings;

    for (const char* bad : {"cut.prf", "binary.prf", "counts.prf"}) {
        SCOPED_TRACE(bad);
        // Alone on the command line: the box, then the empty title screen.
        Program_Run r = run({bad}, {"menu 40005"});
        ASSERT_EQ(r.status, 0) << r.errors;
        ASSERT_EQ(r.boxes().size(), 1u);
        EXPECT_NE(r.boxes()[0].find(std::string("in ") + bad), std::string::npos) << r.boxes()[0];
        EXPECT_NE(r.boxes()[0].find("line"), std::string::npos) << r.boxes()[0];
        EXPECT_EQ(r.modes().back(), "none");
        EXPECT_EQ(find_set(r.last_plot(), "polyline", {0, 0, 0}), nullptr);

        // Opened over a good one: the good profile stays on the plot.
        r = run({"job.prf"}, {"menu 40016", "file " + (work / bad).string(), "menu 40005"});
        ASSERT_EQ(r.status, 0) << r.errors;
        ASSERT_EQ(r.boxes().size(), 1u);
        EXPECT_EQ(r.modes().back(), "single");
        const std::vector<Drawn> plot = r.last_plot();
        const Drawn* calc = find_set(plot, "polyline", {0, 0, 0});
        ASSERT_NE(calc, nullptr);
        EXPECT_EQ(calc->points, static_cast<int>(read_lines(work / "job.prf").x.size()));
        EXPECT_EQ(read_all(home / ".kss" / "pwick050.set"), settings);
    }
}

// A data file on the command line is drawn as its lines give it, and the
// files opened are offered again by the File menu at the next start, where
// choosing one opens it.
TEST_F(Tracewell_Program, OpensAPatternAndOffersTheLastFilesAgain) {
    fs::copy_file(fs::path(KESTREL_SOURCE_DIR) / "examples/kesref/pbso4.dat", work / "pbso4.dat");
    // A .dat file asks for its format (dialog 104): the X,Y,Sigma layout
    // (radio button 10409) of the refinement program's data file, 2theta 15 to 120.
    Program_Run r = run({"pbso4.dat"}, {"radio 10409", "button 1", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.modes().back(), "single");
    const std::vector<Drawn> plot = r.last_plot();
    const Drawn* obs = find_set(plot, "markers", {255, 0, 0});
    ASSERT_NE(obs, nullptr);
    EXPECT_EQ(obs->points, 2101);
    EXPECT_NEAR(obs->first[0], 15.0, 1e-4);
    EXPECT_NEAR(obs->last[0], 120.0, 1e-4);
    EXPECT_EQ(find_set(plot, "polyline", {0, 0, 0}), nullptr);  // no calculated curve

    const Job job{"pbso4_separate", "examples/kesref", "pbso4", 3, false, 1};
    ASSERT_TRUE(Run_Kesref_Job(work, job));
    r = run({"job.prf"}, {"menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_TRUE(fs::exists(home / ".kss" / "tracewell.mlf"));

    // The next start lists job.prf first, then pbso4.dat; choosing the
    // first entry opens the profile file.
    r = run({}, {"menu 40038", "menu 40005"});  // job.prf asks no format
    ASSERT_EQ(r.status, 0) << r.errors;
    std::vector<std::string> entries;
    for (const auto& l : r.record)
        if (l.find("\"call\":\"WMenuSetString\"") != std::string::npos) entries.push_back(l);
    ASSERT_GE(entries.size(), 2u);
    EXPECT_NE(entries[0].find("job.prf"), std::string::npos) << entries[0];
    EXPECT_NE(entries[1].find("pbso4.dat"), std::string::npos) << entries[1];
    EXPECT_EQ(r.modes().back(), "single");
    const std::vector<Drawn> reopened = r.last_plot();
    const Drawn* calc = find_set(reopened, "polyline", {0, 0, 0});
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->points, 2101);
}

}  // namespace
}  // namespace kestrel::tracewell
