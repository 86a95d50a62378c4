// SPDX-License-Identifier: GPL-3.0-or-later
// The 3-D model as a user runs it: the headless program loads six profiles
// of the temperature series, opens "OpenGL 3D model", turns it by a drag,
// moves in with the wheel, animates for three 30 ms ticks, changes the
// render method, saves a ".w3d" file and leaves back to the main window;
// the view panel's picture (drawn and put into its picture field), "Info
// model" and "About...".
#include <gtest/gtest.h>

#include <algorithm>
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
    // The light panel's picture goes into its field 1045 at the start and
    // after each of the two moves, at 300 x 100.
    long light_puts = 0;
    for (const auto& l : r.record)
        if (l.find("{\"call\":\"WDialogPutImage\",\"dialog\":130,\"field\":1045,") == 0 &&
            l.find("\"width\":300,\"height\":100,") != std::string::npos)
            ++light_puts;
    EXPECT_EQ(light_puts, 3);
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

// The integer after "key": in a record line (-1 when absent).
long Record_Value(const std::string& line, const std::string& key) {
    const auto at = line.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::stol(line.substr(at + key.size() + 3));
}

TEST_F(Model3D_Program, PanelPicturesInfoAndAboutDialogs) {
    const auto r = Program_Test::run(
        {}, load(4) + std::vector<std::string>{"menu 40022", "expose 1",
                                               // the view panel: rotation 90 by its track bar
                                               "menu 40047 1", "track 1265 90", "button 1257",
                                               "menu 40078 1", "button 1", "menu 40066 1", "button 1",
                                               "menu 40041 1", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    auto has = [&](const std::string& piece) {
        for (const auto& l : r.record)
            if (l.find(piece) != std::string::npos) return true;
        return false;
    };
    // The panel's picture: a 300 x 100 bitmap, the observer's disc of
    // radius 5 in the top view at (75 + 40 sin R, 50 - 40 cos R): at the
    // start R = -45, (46.7157, 21.7157); after the move R = 90, (115, 50).
    EXPECT_TRUE(has("{\"call\":\"WBitmapCreate\",\"bitmap\":")) << "no bitmap";
    EXPECT_TRUE(has("\"width\":300,\"height\":100}"));
    EXPECT_TRUE(has("\"kind\":\"ellipse\",\"colour\":[255,50,50],\"fill\":\"solid\",\"points\":2,"
                    "\"first\":[41.7157,16.7157],\"last\":[51.7157,26.7157]}"));
    EXPECT_TRUE(has("\"kind\":\"ellipse\",\"colour\":[255,50,50],\"fill\":\"solid\",\"points\":2,"
                    "\"first\":[110,45],\"last\":[120,55]}"));
    EXPECT_TRUE(has(" Rotation :    90.00"));
    // The picture is put into the panel's picture field 1311 once at the
    // start and once after the move, each time at the bitmap's 300 x 100
    // and as one drawing: the clear, the background, the two frames, the
    // cross's two lines, the circle, four labels, the half circle, the two
    // boxes filled and outlined (4) and the two discs filled and outlined
    // (4): 1 + 1 + 2 + 2 + 1 + 4 + 1 + 4 + 4 = 20 primitives.
    long panel_bitmap = -1;
    std::vector<std::string> puts;
    for (const auto& l : r.record) {
        if (l.find("{\"call\":\"WBitmapCreate\",") == 0 && l.find("\"width\":300,\"height\":100}") != std::string::npos)
            panel_bitmap = Record_Value(l, "bitmap");
        if (l.find("{\"call\":\"WDialogPutImage\",\"dialog\":123,") == 0) puts.push_back(l);
    }
    ASSERT_GT(panel_bitmap, 0);
    ASSERT_EQ(puts.size(), 2u);
    for (const auto& l : puts)
        EXPECT_EQ(l, "{\"call\":\"WDialogPutImage\",\"dialog\":123,\"field\":1311,\"bitmap\":" +
                         std::to_string(panel_bitmap) + ",\"width\":300,\"height\":100,\"primitives\":20}");
    // "Info model": dialog 132. With n_x abscissae and 4 patterns the scene
    // has N = 4 n_x surface vertices and the two rods' 2 x 160, the
    // surface's 3 (n_x - 1) facets and the rods' 2 x 152; room for
    // max(3 N, N + 320) vertices and max(9 N, facets) facets.
    long vertices = -1, facets = -1, max_vertices = -1, max_facets = -1;
    bool info_shown = false, about_shown = false;
    std::string name, version;
    for (const auto& l : r.record) {
        if (l.find("\"call\":\"WDialogShow\",\"dialog\":132,") != std::string::npos)
            info_shown = l.find("\"mode\":\"modal\"") != std::string::npos;
        if (l.find("\"call\":\"WDialogShow\",\"dialog\":103,") != std::string::npos)
            about_shown = l.find("\"mode\":\"modal\"") != std::string::npos;
        if (l.find("\"call\":\"WDialogPutInteger\",\"dialog\":132,") != std::string::npos) {
            const long field = Record_Value(l, "field"), value = Record_Value(l, "value");
            if (field == 1246) vertices = value;
            if (field == 1261) facets = value;
            if (field == 1312) max_vertices = value;
            if (field == 1313) max_facets = value;
        }
        if (l.find("\"call\":\"WDialogPutString\",\"dialog\":103,\"field\":1230") != std::string::npos) name = l;
        if (l.find("\"call\":\"WDialogPutString\",\"dialog\":103,\"field\":1231") != std::string::npos)
            version = l;
    }
    EXPECT_TRUE(info_shown);
    const long n = vertices - 320;
    ASSERT_GT(n, 0);
    ASSERT_EQ(n % 4, 0) << vertices;
    const long nx = n / 4;
    EXPECT_GE(nx, 10);
    EXPECT_EQ(facets, 3 * (nx - 1) + 304);
    EXPECT_EQ(max_vertices, std::max(3 * n, n + 320));
    EXPECT_EQ(max_facets, std::max(9 * n, facets));
    // "About...": dialog 103, the program's name, then its version and date
    // as two 30-character fields.
    EXPECT_TRUE(about_shown);
    EXPECT_NE(name.find("\"text\":\"Tracewell-2006\""), std::string::npos) << name;
    const std::string expected = std::string("Version: 0.50") + std::string(17, ' ') + "June 2013" + std::string(21, ' ');
    EXPECT_NE(version.find("\"text\":\"" + expected + "\""), std::string::npos) << version;
    EXPECT_FALSE(has("\"title\":\"Info model\"")) << "a message box instead of the dialog";
    // and the program's icon in its picture 1288.
    EXPECT_TRUE(has("{\"call\":\"WDialogPutImage\",\"dialog\":103,\"field\":1288,"));
}

// The model shows the contour's profile range: after a band over patterns
// 2 to 5 of six (graphics y 0.3 to 0.7 of the area 0.15 to 0.85: patterns
// 1 + 5 (0.15 / 0.7) = 2.07 and 1 + 5 (0.55 / 0.7) = 4.93), its surface has
// four rows. With nx x ny grid points the model holds nx ny + 320 vertices
// and (nx - 1)(ny - 1) + 304 facets (the two rods), so that
// nx + ny = V - F + 1 and nx ny = V - 320 give ny.
TEST_F(Model3D_Program, ModelTakesTheProfileRangeOfTheContour) {
    const auto r = Program_Test::run(
        {}, load(6) + std::vector<std::string>{"menu 40031", "press 102 1 0.3 0.3", "release 102 1 0.5 0.7",
                                               "menu 40022", "expose 1", "menu 40078 1", "button 1",
                                               "menu 40041 1", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    long vertices = -1, facets = -1;
    for (const auto& l : r.record)
        if (l.find("\"call\":\"WDialogPutInteger\",\"dialog\":132,") != std::string::npos) {
            if (Record_Value(l, "field") == 1246) vertices = Record_Value(l, "value");
            if (Record_Value(l, "field") == 1261) facets = Record_Value(l, "value");
        }
    ASSERT_GT(vertices, 320);
    const long sum = (vertices - 320) - (facets - 304) + 1, product = vertices - 320;
    const long root = std::lround(std::sqrt(static_cast<double>(sum * sum - 4 * product)));
    ASSERT_EQ(root * root, sum * sum - 4 * product) << vertices << " " << facets;
    const long ny = (sum - root) / 2;  // the smaller: the rows (the band spans more than four points)
    EXPECT_EQ(ny, 4) << vertices << " " << facets;
}

// A drag turns the model only while the button is held, even when the main
// window had switched button-up messages off (its contour band does): after
// the release a move leaves the observer where the drag put it, at rotation
// -45 + 90 = 45: (20 cos 22.5 sin 45, 20 sin 22.5, 20 cos 22.5 cos 45).
TEST_F(Model3D_Program, DragEndsAtTheReleaseAfterTheMainWindowsBand) {
    const auto r = Program_Test::run(
        {}, load(6) + std::vector<std::string>{"menu 40031", "press 102 1 0.3 0.3", "release 102 1 0.5 0.7",
                                               "menu 40022", "expose 1", "press 1 1 0.75 0.5", "move 1 0.25 0.5",
                                               "release 1 1 0.25 0.5", "move 1 0.75 0.5", "menu 40041 1",
                                               "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto d = draws(r);
    ASSERT_GE(d.size(), 2u);
    const auto last = point(d.back(), "observer");
    ASSERT_EQ(last.size(), 3u);
    EXPECT_NEAR(last[0], 13.0656, 1e-3);
    EXPECT_NEAR(last[1], 7.6537, 1e-3);
    EXPECT_NEAR(last[2], 13.0656, 1e-3);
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
