// SPDX-License-Identifier: GPL-3.0-or-later
// The 3-D model as a user runs it: the headless program loads six profiles
// of the temperature series, opens "OpenGL 3D model", turns it by a drag,
// moves in with the wheel, animates for three 30 ms ticks, changes the
// render method, saves a ".w3d" file and leaves back to the main window.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/startup.hpp"
#include "program_run.hpp"
#include "shell/model3d_window.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

class Model3D_Program : public Program_Test {
  protected:
    std::vector<std::string> load(int n) {
        const fs::path series = fs::path(TRACEWELL_DATA) / "series";
        std::string names;
        for (int i = n; i >= 1; --i) {
            char name[32];
            std::snprintf(name, sizeof name, "series_%03dK.xy", 10 + 15 * (i - 1));
            fs::copy_file(series / name, work / name, fs::copy_options::overwrite_existing);
            names += std::string(" ") + name;
        }
        return {"menu 40014", "files " + work.string() + names};
    }
    static std::vector<std::string> draws(const Program_Run& r) {
        std::vector<std::string> v;
        for (const auto& l : r.record)
            if (l.find("\"call\":\"Gl_Draw\"") != std::string::npos) v.push_back(l);
        return v;
    }
    static std::vector<double> point(const std::string& line, const std::string& key) {
        const auto at = line.find("\"" + key + "\":[");
        if (at == std::string::npos) return {};
        std::stringstream in(line.substr(at + key.size() + 4));
        std::vector<double> p(3);
        char comma;
        in >> p[0] >> comma >> p[1] >> comma >> p[2];
        return p;
    }
};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Model3D_Program, OpenTurnAnimateSaveAndLeave) {
    const std::string w3d = (work / "surface.dat").string();
    const auto r = Program_Test::run(
        {}, load(6) + std::vector<std::string>{"menu 40022", "expose 1",
                                               // a drag over half the width: -45 + 90 = 45
                                               "press 1 1 0.75 0.5", "move 1 0.25 0.5", "release 1 1 0.25 0.5",
                                               "press 1 5 0.5 0.5",  // wheel in: distance 19
                                               "menu 40040 1", "timer", "timer", "timer", "menu 40059 1",
                                               "menu 40050 1",
                                               // 5.01 refuses all three; then 0.2, 1, 5.0 are taken
                                               "menu 40062 1", "set 1308 0.5", "set 1309 5.01", "button 1",
                                               "menu 40062 1", "set 1308 0.2", "set 1310 5.0", "button 1",
                                               "menu 40063 1", "colour 10 20 30",
                                               // the light panel: elevation 30, rotation 90
                                               "menu 40046 1", "track 1258 30", "track 1259 90", "button 1257",
                                               "menu 40223 1", "file " + w3d,
                                               "menu 40039 1", "file " + (work / "model.ps").string(),
                                               "menu 40041 1", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto d = draws(r);
    ASSERT_GE(d.size(), 7u);
    // The first draw: the observer at its start place, the two rods, Gouraud shading.
    const auto first = point(d.front(), "observer");
    ASSERT_EQ(first.size(), 3u);
    EXPECT_NEAR(first[0], -13.0656, 1e-3);
    EXPECT_NEAR(first[2], 13.0656, 1e-3);
    EXPECT_NE(d.front().find("\"solids\":2"), std::string::npos);
    EXPECT_NE(d.front().find("\"render\":4"), std::string::npos);
    // After the drag (45), the wheel (19) and three ticks of 5: rotation 60,
    // elevation 22.5: (19 cos 22.5 sin 60, 19 sin 22.5, 19 cos 22.5 cos 60)
    // = (15.2022, 7.2710, 8.7770).
    // python3 -c "import math;E=math.radians(22.5);R=math.radians(60);print(19*math.cos(E)*math.sin(R),19*math.sin(E),19*math.cos(E)*math.cos(R))"
    const auto last = point(d.back(), "observer");
    ASSERT_EQ(last.size(), 3u);
    EXPECT_NEAR(last[0], 15.2022, 1e-3);
    EXPECT_NEAR(last[1], 7.2710, 1e-3);
    EXPECT_NEAR(last[2], 8.7770, 1e-3);
    EXPECT_NE(d.back().find("\"render\":0"), std::string::npos);
    // The file takes the extension w3d and starts with the layout's header.
    std::ifstream in(work / "surface.w3d");
    ASSERT_TRUE(in.good());
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header, "W3D model 1");
    // Vertex 1 with s_x 0.2 and s_z 5: x = -1.5 * 0.2, z = -5 (its height
    // follows the smoothed data).
    std::string count, first_vertex;
    std::getline(in, count);
    std::getline(in, first_vertex);
    EXPECT_EQ(first_vertex.rfind("-0.300000 ", 0), 0u) << first_vertex;
    EXPECT_EQ(first_vertex.substr(first_vertex.size() - 10), " -5.000000") << first_vertex;
    EXPECT_NE(d.back().find("{\"n\":1,\"diffuse\":[10,20,30]}"), std::string::npos);
    // Light at d 12, E 30, R 90: (12 cos 30, 12 sin 30, 0) = (10.3923, 6, 0).
    const auto light = point(d.back(), "light");
    ASSERT_EQ(light.size(), 3u);
    EXPECT_NEAR(light[0], 10.3923, 1e-3);
    EXPECT_NEAR(light[1], 6.0, 1e-9);
    EXPECT_NEAR(light[2], 0.0, 1e-9);
    std::size_t refusals = 0;
    for (const auto& l : r.record) refusals += l.find("Invalid value. Try again.") != std::string::npos;
    EXPECT_EQ(refusals, 1u);
    EXPECT_EQ(r.modes().back(), "multi");
    // The print: a PostScript page.
    std::ifstream ps(work / "model.ps");
    std::string magic;
    std::getline(ps, magic);
    EXPECT_EQ(magic.rfind("%!PS", 0), 0u) << magic;
}

TEST(Model3D_Leave, WebSiteIsAnArgumentVector) {
    // The browser setting's words, then the address as one more argument,
    // never one command line.
    auto& c = Configuration();
    const std::string kept = c.Web_Browser;
    c.Web_Browser = "firefox --new-window";
    EXPECT_EQ(Model3D_Web_Argv(), (std::vector<std::string>{"firefox", "--new-window", "https://kestrel.invalid"}));
    c.Web_Browser = kept;
}

TEST(Model3D_Leave, UnknownPlotModeIsAFaultWithFailureStatus) {
    EXPECT_EXIT(Model3D_Restore_Mode("single"), ::testing::ExitedWithCode(1), "Fault: /pwk_3dmodel/Model3D_Main/019");
}

}  // namespace
}  // namespace kestrel::tracewell
