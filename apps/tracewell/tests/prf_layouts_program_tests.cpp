// SPDX-License-Identifier: GPL-3.0-or-later
// tracewell as a user runs it on a pair-distribution profile: the executable
// with the headless backend (KESTREL_GUI_SCRIPT in, KESTREL_GUI_LOG out) in a
// scratch directory, the file and its pairs files given on the command line,
// the drawing checked against the fixture's own numbers
// (tools/apps/tracewell_layout_fixtures.py).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/testing/scratch_dir.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string field(const std::string& line, const std::string& name) {
    const std::regex text("\"" + name + "\":\"((?:[^\"\\\\]|\\\\.)*)\"");
    const std::regex list("\"" + name + "\":\\[([^\\]]*)\\]");
    const std::regex number("\"" + name + "\":(-?[0-9.eE+-]+)");
    std::smatch m;
    if (std::regex_search(line, m, text) || std::regex_search(line, m, list) ||
        std::regex_search(line, m, number))
        return m[1].str();
    return "";
}

std::vector<double> numbers(const std::string& list) {
    std::vector<double> v;
    std::stringstream ss(list);
    for (std::string item; std::getline(ss, item, ',');) v.push_back(std::stod(item));
    return v;
}

TEST(PrfLayoutsProgram, DrawsAPairDistributionProfileWithItsDistances) {
    kestrel::testing::Scratch_Dir scratch("tracewell_pdf_program");
    const fs::path home = scratch.path() / "home", suite = scratch.path() / "suite",
                   work = scratch.path() / "work";
    for (const fs::path& d : {home, suite, work}) fs::create_directories(d);
    const fs::path data = fs::path(TRACEWELL_DATA) / "prf_layouts";
    for (const char* f : {"pdf.prf", "pdf_a.pairs", "pdf_b.pairs"})
        fs::copy_file(data / f, work / f);
    const fs::path script = scratch.path() / "script.txt", log = scratch.path() / "record.txt",
                   err = scratch.path() / "stderr.txt";
    std::ofstream(script) << "menu 40005\n";
    const std::string cmd = "cd '" + work.string() + "' && env -i HOME='" + home.string() +
                            "' KESTREL='" + suite.string() +
                            "' PATH=/usr/bin:/bin KESTREL_GUI=headless KESTREL_GUI_SCRIPT='" +
                            script.string() + "' KESTREL_GUI_LOG='" + log.string() + "' '" +
                            TRACEWELL_EXE + "' pdf.prf 2> '" + err.string() + "' < /dev/null";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << read_all(err);
    std::vector<std::string> record;
    {
        std::stringstream ss(read_all(log));
        for (std::string l; std::getline(ss, l);) record.push_back(l);
    }
    // Only the start-up's note on the missing settings file: the profile
    // was read.
    int boxes = 0;
    for (const auto& l : record)
        if (l.find("\"call\":\"WMessageBox\"") != std::string::npos) {
            ++boxes;
            EXPECT_EQ(field(l, "text").rfind("WARNING: No preferences file.", 0), 0u) << l;
        }
    EXPECT_EQ(boxes, 1);

    // The primitives of the last bitmap put on the window.
    std::string bitmap;
    for (const auto& l : record)
        if (l.find("\"kind\":\"bitmap\"") != std::string::npos) bitmap = field(l, "bitmap");
    ASSERT_FALSE(bitmap.empty());
    const std::string mark = "\"call\":\"Gr\",\"bitmap\":" + bitmap + ",";
    int calc_points = 0;
    std::vector<double> calc_first;
    std::vector<double> ticks;
    for (const auto& l : record) {
        if (l.find(mark) == std::string::npos) continue;
        const std::string tag = field(l, "tag"), kind = field(l, "kind");
        if (tag == "pg_data" && kind == "polyline" && field(l, "colour") == "0,0,0") {
            calc_points = static_cast<int>(std::stod(field(l, "points")));
            calc_first = numbers(field(l, "first"));
        }
        if (tag == "pg_line") {
            const auto a = numbers(field(l, "first")), b = numbers(field(l, "last"));
            if (a.size() == 2 && b.size() == 2 && a[0] == b[0] && a[1] != b[1])
                ticks.push_back(a[0]);
        }
    }
    // 150 points from r = 0.5; the first calculated value 0.759077 of the
    // file's line 8, kept a thousand times larger.
    EXPECT_EQ(calc_points, 150);
    ASSERT_EQ(calc_first.size(), 2u);
    EXPECT_NEAR(calc_first[0], 0.5, 1e-5);
    EXPECT_NEAR(calc_first[1], 759.077, 1e-3);
    // One tick per distance of the two pairs files (1.61, 2.63; 2.82, 3.99,
    // 4.88, 5.64), in file order.
    std::vector<double> want = {1.61, 2.63, 2.82, 3.99, 4.88, 5.64};
    std::vector<double> got;
    for (double t : ticks)
        for (double w : want)
            if (std::abs(t - w) < 1e-4) got.push_back(t);
    EXPECT_EQ(got.size(), want.size()) << ticks.size() << " vertical lines";
}

}  // namespace
}  // namespace kestrel::tracewell
