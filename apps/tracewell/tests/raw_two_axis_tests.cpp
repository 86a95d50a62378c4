// SPDX-License-Identifier: GPL-3.0-or-later
// Raw two-axis files: the 20-, 50- and 70-detector fixtures give one profile
// per detector with the offsets and (when asked) the efficiencies applied, as
// the numpy reference computed them; the refusals leave the store unchanged;
// the command with its efficiency dialog under a headless script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "files/raw_two_axis.hpp"
#include "files/startup.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "plot/plot_state.hpp"
#include "headless_boxes.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;
using testing::Scratch_Dir;

std::string fixture(const std::string& name) {
    return (fs::path(TRACEWELL_DATA) / "raw_two_axis" / name).string();
}

struct Point {
    double x, y_corrected, y_raw;
};

// expected.txt of tools/apps/tracewell_raw_two_axis_fixtures.py: per file,
// per detector, the points.
std::map<std::string, std::vector<std::vector<Point>>> reference() {
    std::map<std::string, std::vector<std::vector<Point>>> r;
    std::ifstream in(fixture("expected.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string file;
        int det = 0, pt = 0;
        Point p{};
        s >> file >> det >> pt >> p.x >> p.y_corrected >> p.y_raw;
        auto& d = r[file];
        if (static_cast<int>(d.size()) < det) d.resize(static_cast<std::size_t>(det));
        d[static_cast<std::size_t>(det - 1)].push_back(p);
    }
    return r;
}

void start(const std::string& script) {
    Store() = Profile_Store{};
    Plot().XSpace = "----";
    Configure_For_System("LINU");
    gui::Gui_Start_Headless(script);
}

std::vector<std::string> boxes() { return headless_test::Box_Lines(); }

TEST(RawTwoAxis, DetectorCountByName) {
    const std::pair<const char*, int> cases[] = {
        {"scan.h9zo", 20}, {"scan.m4w", 70}, {"scan.h9z", 50}, {"scan.dat", 50},
        {"/d/SCAN.M4W", 70}, {"/d/a.m4w.h9zo", 20},  // the later rule wins
        {"/d/a.h9zo.m4w", 20}, {"/x.h9z/scan", 50},
    };
    for (const auto& [name, n] : cases) EXPECT_EQ(Raw_Detector_Count(name), n) << name;
}

TEST(RawTwoAxis, OneProfilePerDetectorAsTheNumpyReference) {
    const auto ref = reference();
    // scan.h9zo 7 steps, scan.h9z 5 (its efficiencies 7 and 32 are 0 and
    // -0.5: undivided), scan.m4w 4; wavelengths from line 2 of each.
    const std::tuple<const char*, int, int, float> files[] = {
        {"scan.h9zo", 20, 7, 1.5945f}, {"scan.h9z", 50, 5, 1.5943f}, {"scan.m4w", 70, 4, 2.42f}};
    for (const bool correct : {true, false}) {
        for (const auto& [name, detectors, steps, lambda] : files) {
            start("");
            Correct_Efficiency() = correct;
            // One profile already loaded: the detectors follow it.
            Store().Profile_Count = 1;
            int count = 1;
            bool err = true;
            std::string message;
            const std::string path = fixture(name);
            Read_Raw_TwoAxis(path, Raw_Detector_Count(path), count, err, message);
            ASSERT_FALSE(err) << name << ": " << message;
            ASSERT_EQ(count, 1 + detectors);
            const auto& det = ref.at(name);
            ASSERT_EQ(static_cast<int>(det.size()), detectors);
            for (int j = 1; j <= detectors; ++j) {
                const auto& p = Store().Pattern(1 + j);
                const auto& r = det[static_cast<std::size_t>(j - 1)];
                SCOPED_TRACE(std::string(name) + " detector " + std::to_string(j) + (correct ? " corrected" : ""));
                ASSERT_EQ(p.npts, steps);
                ASSERT_EQ(static_cast<int>(r.size()), steps);
                double xmin = 1e30, xmax = -1e30, ymin = 1e30, ymax = -1e30;
                for (int i = 0; i < steps; ++i) {
                    const auto iu = static_cast<std::size_t>(i);
                    const double y = correct ? r[iu].y_corrected : r[iu].y_raw;
                    EXPECT_NEAR(p.x[iu], r[iu].x, 2e-5 * std::max(1.0, std::abs(r[iu].x)));
                    EXPECT_NEAR(p.y[iu], y, 2e-6 * y);
                    xmin = std::min(xmin, r[iu].x), xmax = std::max(xmax, r[iu].x);
                    ymin = std::min(ymin, y), ymax = std::max(ymax, y);
                }
                EXPECT_NEAR(p.xmin, xmin, 1e-3);
                EXPECT_NEAR(p.xmax, xmax, 1e-3);
                EXPECT_NEAR(p.ymin, ymin, 1e-3);
                EXPECT_NEAR(p.ymax, ymax, 1e-3);
                char title[64];
                std::snprintf(title, sizeof title, "Detector No. %6d of %s", j, name);
                EXPECT_EQ(core::trim_right(p.title), title);
                EXPECT_EQ(core::trim_right(p.scat_var), "2theta");
                EXPECT_FLOAT_EQ(p.wavelengths[0], lambda);
                EXPECT_FLOAT_EQ(p.wavelengths[1], lambda);
                EXPECT_TRUE(p.sigma.empty());
                const auto& prf = Store().Record(1 + j);
                EXPECT_EQ(prf.Kind, "RAW");
                EXPECT_EQ(prf.File_Name, name);
                EXPECT_EQ(prf.Directory, fs::path(path).parent_path().string());
            }
        }
    }
}

TEST(RawTwoAxis, RefusalsLeaveTheStoreUnchanged) {
    Scratch_Dir dir("raw_two_axis");
    std::vector<std::string> lines;
    {
        std::ifstream in(fixture("scan.h9zo"));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    auto write = [&](const std::string& name, std::vector<std::string> l) {
        std::ofstream out(dir.file(name));
        for (const auto& x : l) out << x << "\n";
        return dir.file(name);
    };
    auto head = [&](std::size_t n) { return std::vector<std::string>(lines.begin(), lines.begin() + n); };
    std::vector<std::string> short_offsets = lines;
    short_offsets[4] = "0.1 0.2 0.3";
    std::vector<std::string> short_step = lines;
    short_step[13] = "4.050 1 2 3";
    struct Case {
        std::string path;
        int before;
        const char* message;
    };
    const Case cases[] = {
        {dir.file("none.h9zo"), 0, "ERROR 00: File not found"},
        {write("empty.h9zo", {}), 0, "ERROR: Reading line #1"},
        {write("l1.h9zo", head(1)), 0, "ERROR: Reading line #2: wavelength"},
        {write("l2.h9zo", head(2)), 0, "ERROR: Reading line #4:"},  // line 3 is not checked
        {write("l7.h9zo", head(7)), 0, "ERROR: Reading line #8: omega"},
        {write("l11.h9zo", head(11)), 0, "ERROR: Reading line #12: descriptors"},
        // Fewer offsets than detectors: nothing to shift the others by.
        {write("offsets.h9zo", short_offsets), 0, "ERROR: Reading line #5: detectors shift (3 offsets for 20 detectors)"},
        // A scan step without a count for every detector (file line 14).
        {write("step.h9zo", short_step), 0, "ERROR: Reading line #14: the angle and 20 counts expected"},
        // 20 more profiles would pass the store's 2000.
        {fixture("scan.h9zo"), 1981,
         "The maximum number of profiles has been attained!\r20 profiles of scan.h9zo do not fit beside the 1981 loaded "
         "(at most 2000)"},
    };
    for (const auto& c : cases) {
        start("");
        Store().Profile_Count = c.before;
        for (int i = 1; i <= c.before + 20 && i <= Max_Profiles; ++i) Store().Record(i).File_Name = "kept";
        int count = c.before;
        bool err = false;
        std::string message;
        Read_Raw_TwoAxis(c.path, 20, count, err, message);
        EXPECT_TRUE(err) << c.path;
        EXPECT_EQ(message, c.message) << c.path;
        EXPECT_EQ(count, c.before);
        for (int i = 1; i <= c.before + 20 && i <= Max_Profiles; ++i)
            ASSERT_EQ(Store().Record(i).File_Name, "kept") << c.path << " slot " << i;
    }
    // Exactly at the limit is taken.
    start("");
    int count = 1980;
    bool err = true;
    std::string message;
    Read_Raw_TwoAxis(fixture("scan.h9zo"), 20, count, err, message);
    EXPECT_FALSE(err) << message;
    EXPECT_EQ(count, 2000);

    // Header only: one empty profile per detector, ranges from the largest
    // real down to its negative.
    start("");
    count = 0;
    Read_Raw_TwoAxis(write("head.h9zo", head(12)), 20, count, err, message);
    ASSERT_FALSE(err) << message;
    EXPECT_EQ(count, 20);
    EXPECT_EQ(Store().Pattern(20).npts, 0);
    EXPECT_EQ(Store().Pattern(20).xmin, instrument::Pattern_Huge);
    EXPECT_EQ(Store().Pattern(20).xmax, -instrument::Pattern_Huge);
    EXPECT_EQ(Store().Pattern(20).ymin, instrument::Pattern_Huge);
    EXPECT_EQ(Store().Pattern(20).ymax, -instrument::Pattern_Huge);
}

TEST(RawTwoAxis, CommandAsksForTheEfficiencyAndAppendsAfterTheLoadedProfiles) {
    const auto ref = reference();
    const auto& r = ref.at("scan.h9zo");
    // Corrected first, then the default answer (not corrected) for a second
    // file: its titles count from 1 again, after the first file's.
    start("radio 1525\nbutton 1\nbutton 1\n");
    Open_Raw_TwoAxis(fixture("scan.h9zo"));
    EXPECT_TRUE(Correct_Efficiency());
    Open_Raw_TwoAxis(fixture("scan.h9zo") + std::string(2, '\0'));  // the selector's two NULs
    EXPECT_FALSE(Correct_Efficiency());
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    ASSERT_EQ(Store().Profile_Count, 40);
    EXPECT_NEAR(Store().Pattern(1).y[0], r[0][0].y_corrected, 1e-3);
    EXPECT_NEAR(Store().Pattern(21).y[0], r[0][0].y_raw, 1e-3);
    EXPECT_EQ(core::trim_right(Store().Pattern(21).title), "Detector No.      1 of scan.h9zo");
    EXPECT_EQ(core::trim_right(Plot().XSpace), "2theta");

    // Another x-space: the profiles stay, the first failure is shown once.
    start("button 1\n");
    Plot().XSpace = "TOF";
    Open_Raw_TwoAxis(fixture("scan.h9zo"));
    EXPECT_EQ(Store().Profile_Count, 20);
    EXPECT_EQ(boxes().size(), 1u);

    // A missing file: the reader's message, no profile.
    start("button 1\n");
    Open_Raw_TwoAxis("/nonexistent/scan.m4w");
    EXPECT_EQ(Store().Profile_Count, 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("ERROR 00: File not found"), std::string::npos);

    // Several files chosen: refused before the dialog.
    start("");
    Open_Raw_TwoAxis(std::string("/d") + '\0' + "a.h9z" + '\0' + "b.h9z");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("Trying to select more than one file!"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::tracewell
