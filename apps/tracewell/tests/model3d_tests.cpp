// SPDX-License-Identifier: GPL-3.0-or-later
// The OpenGL 3-D model without its window: start positions, the scene of a
// small grid (its vertices, facets, materials, rods and labels, on the
// headless record of a draw), the input rules, the smoothing and the
// ".w3d" file.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gl.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "plot/model3d.hpp"

namespace kestrel::tracewell {
namespace {

// An 11 x np grid with v(i, j) = (i - 1) + 10 (j - 1): v_min 0, v_max 10 + 10 (np - 1).
Intensity_Grid Ramp_Grid(int np) {
    Intensity_Grid g;
    g.NGridX = 11;
    g.NGridY = np;
    for (int i = 1; i <= 11; ++i) g.GridX.push_back(10.0f + 2.0f * static_cast<float>(i - 1));  // 10 .. 30
    for (int j = 1; j <= np; ++j) g.GridY.push_back(static_cast<float>(j));
    for (int j = 1; j <= np; ++j)
        for (int i = 1; i <= 11; ++i) g.GridZ.push_back(static_cast<float>((i - 1) + 10 * (j - 1)));
    g.GridYLegend = "Pattern";
    g.Allocated = true;
    return g;
}

TEST(Model3D_State, StartPositionsOfObserverAndLight) {
    // Observer: d 20, E 22.5, R -45: (20 cos E sin R, 20 sin E, 20 cos E cos R)
    // = (20 * 0.923880 * -0.707107, 20 * 0.382683, 20 * 0.923880 * 0.707107).
    // Light: d 12, E 45, R 0: (0, 12 * 0.707107, 12 * 0.707107).
    const Model3D_State s = Model3D_Start_State();
    EXPECT_NEAR(s.observer.x, -13.0656, 1e-4);
    EXPECT_NEAR(s.observer.y, 7.6537, 1e-4);
    EXPECT_NEAR(s.observer.z, 13.0656, 1e-4);
    EXPECT_NEAR(s.light.x, 0, 1e-12);
    EXPECT_NEAR(s.light.y, 8.4853, 1e-4);
    EXPECT_NEAR(s.light.z, 8.4853, 1e-4);
    EXPECT_EQ(s.render, 4);
    EXPECT_EQ(s.animation_step, 4);
}

TEST(Model3D_Scene, SurfaceVerticesAndFacetsOfTheGrid) {
    Model3D_State s = Model3D_Start_State();
    ASSERT_TRUE(Model3D_Set_Scale(s, 2.0, 1.0, 0.5));
    const Model3D_Scene sc = Build_Model3D_Scene(Ramp_Grid(5), s, Model3D_Colours{}, "2Theta", 5);
    ASSERT_EQ(sc.vertices.size(), 55u);
    // Capacities: 3 N = 165 < N + 320 = 375 vertices; 9 N = 495 > 40 + 304 facets.
    EXPECT_EQ(sc.max_vertices, 375);
    EXPECT_EQ(sc.max_facets, 495);
    struct Case { int i, j; double x, y, z; };
    // s_x 2, s_y 1, s_z 0.5, n_x 11, n_p 5, v_max 50:
    // x = -3 + (i - 1) * 6 / 10; z = -0.5 + (j - 1) * 1 / 4; y = v * 2.5 / 50 - 2.5 / 3.
    const Case cases[] = {
        {1, 1, -3.0, -2.5 / 3, -0.5},
        {11, 1, 3.0, 10 * 0.05 - 2.5 / 3, -0.5},
        {6, 3, 0.0, 25 * 0.05 - 2.5 / 3, 0.0},
        {11, 5, 3.0, 2.5 - 2.5 / 3, 0.5},
    };
    for (const auto& c : cases) {
        const auto& v = sc.vertices[static_cast<std::size_t>((c.j - 1) * 11 + c.i - 1)];
        EXPECT_NEAR(v.x, c.x, 1e-12) << c.i << "," << c.j;
        EXPECT_NEAR(v.y, c.y, 1e-6) << c.i << "," << c.j;
        EXPECT_NEAR(v.z, c.z, 1e-12) << c.i << "," << c.j;
    }
    ASSERT_EQ(sc.facets.size(), 40u);  // 10 x 4
    // Facet (i 3, j 2): k = 11 + 3 = 14: 14, 15, 26, 25.
    EXPECT_EQ(sc.facets[10 + 2], (std::vector<int>{14, 15, 26, 25}));
}

TEST(Model3D_Scene, MaterialsAndLabels) {
    Model3D_Colours colours;
    const Model3D_Scene five = Build_Model3D_Scene(Ramp_Grid(5), Model3D_Start_State(), colours, "2Theta", 5);
    const gui::Colour expected[] = {{160, 50, 192}, {30, 212, 192}, {192, 0, 0}, {0, 192, 0}, {0, 0, 192}, {0, 0, 0}};
    ASSERT_EQ(five.materials.size(), 6u);
    for (int m = 0; m < 6; ++m) {
        EXPECT_EQ(five.materials[static_cast<std::size_t>(m)].first, m + 1);
        EXPECT_EQ(five.materials[static_cast<std::size_t>(m)].second.diffuse, expected[m]) << m + 1;
    }
    // Abscissa 10 .. 30: quarters 10, 15, 20, 25, 30 (F20.1, left-adjusted), then the legend;
    // five patterns: p(1), p(5/4 = 1), p(5/2 = 2), p(15/4 = 3), p(5), then the legend.
    std::vector<std::string> texts;
    for (const auto& l : five.labels) texts.push_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"10.0", "15.0", "20.0", "25.0", "30.0", "2Theta", "1.0", "1.0", "2.0",
                                               "3.0", "5.0", "Pattern"}));
    // Four patterns loaded: only the two end labels on the pattern rod.
    const Model3D_Scene four = Build_Model3D_Scene(Ramp_Grid(4), Model3D_Start_State(), colours, "2Theta", 4);
    ASSERT_EQ(four.labels.size(), 9u);
    EXPECT_EQ(four.labels[6].text, "1.0");
    EXPECT_EQ(four.labels[7].text, "4.0");
    EXPECT_EQ(Model3D_Label_Text(-1234.56), "-1234.6");
}

TEST(Model3D_Scene, RodProfilePoints) {
    // L = 2: half 1, quarter 0.5; rings 0.025 wide 0.005 at -1, -0.5, 0, 0.5, 1.
    const std::vector<std::pair<double, double>> expected = {
        {0, -1},       {0.025, -1},     {0.025, -0.995}, {0.005, -0.995}, {0.005, -0.5},   {0.025, -0.5},  {0.025, -0.495},
        {0.005, -0.495}, {0.005, -0.0025}, {0.025, -0.0025}, {0.025, 0.0025}, {0.005, 0.0025}, {0.005, 0.5},   {0.025, 0.5},
        {0.025, 0.495}, {0.005, 0.495},  {0.005, 1},      {0.025, 1},      {0.025, 0.995},  {0, 0.995}};
    const auto got = Model3D_Rod_Profile(2);
    ASSERT_EQ(got.size(), 20u);
    for (std::size_t k = 0; k < 20; ++k) {
        EXPECT_NEAR(got[k].first, expected[k].first, 1e-12) << k;
        EXPECT_NEAR(got[k].second, expected[k].second, 1e-12) << k;
    }
}

// The number after "key": in a record line.
double Record_Number(const std::string& line, const std::string& key) {
    const auto at = line.find("\"" + key + "\":");
    if (at == std::string::npos) return NAN;
    return std::stod(line.substr(at + key.size() + 3));
}
std::vector<double> Record_Point(const std::string& line, const std::string& key) {
    const auto at = line.find("\"" + key + "\":[");
    if (at == std::string::npos) return {};
    std::stringstream in(line.substr(at + key.size() + 4));
    std::vector<double> p(3);
    char comma;
    in >> p[0] >> comma >> p[1] >> comma >> p[2];
    return p;
}

TEST(Model3D_Scene, HeadlessDrawRecordsTheSceneAndTheRodsLieOnTheirAxes) {
    gui::Gui_Start_Headless("");
    gui::WindowOpen("main", 800, 600);
    const int window = gui::WindowOpenChild("Model 3D", 800, 600);
    ASSERT_GT(gui::Gl_Open(window), 0);
    const Model3D_State s = Model3D_Start_State();
    Load_Model3D_Scene(Build_Model3D_Scene(Ramp_Grid(5), s, Model3D_Colours{}, "2Theta", 5), Model3D_Colours{});
    Redraw_Model3D(s, Model3D_Colours{});
    std::string draw;
    for (const auto& line : gui::Headless_Record())
        if (line.find("\"call\":\"Gl_Draw\"") != std::string::npos) draw = line;
    ASSERT_FALSE(draw.empty());
    // 55 surface vertices + 2 rods of 20 x 8; 40 surface facets + 2 x 19 x 8.
    EXPECT_EQ(Record_Number(draw, "vertices"), 55 + 320);
    EXPECT_EQ(Record_Number(draw, "facets"), 40 + 304);
    EXPECT_EQ(Record_Number(draw, "quads"), 40 + 304);
    EXPECT_EQ(Record_Number(draw, "solids"), 2);
    EXPECT_EQ(Record_Number(draw, "texts"), 12);
    EXPECT_EQ(Record_Number(draw, "render"), 4);
    EXPECT_NE(draw.find("{\"n\":1,\"diffuse\":[160,50,192]}"), std::string::npos);
    EXPECT_NE(draw.find("{\"n\":6,\"diffuse\":[0,0,0]}"), std::string::npos);
    const auto observer = Record_Point(draw, "observer"), light = Record_Point(draw, "light");
    ASSERT_EQ(observer.size(), 3u);
    EXPECT_NEAR(observer[0], -13.0656, 1e-3);
    EXPECT_NEAR(observer[1], 7.6537, 1e-3);
    EXPECT_NEAR(observer[2], 13.0656, 1e-3);
    ASSERT_EQ(light.size(), 3u);
    EXPECT_NEAR(light[1], 8.4853, 1e-3);
    EXPECT_EQ(Record_Point(draw, "look_at"), (std::vector<double>{0, 0, 0}));

    // The rods, scales 1: the abscissa rod runs along x at y = -2.5/3, z = 1.1
    // (position t of the profile at x = t, radius r about that line); the
    // pattern rod along z at x = -1.65, y = -2.5/3 (at z = t).
    const gui::Gl_Scene& scene = gui::Gl_Scene_Of(gui::Gl_Current());
    const auto abscissa = Model3D_Rod_Profile(3), pattern = Model3D_Rod_Profile(2);
    const double base = -2.5 / 3;
    for (std::size_t p = 0; p < 20; ++p)
        for (std::size_t k = 0; k < 8; ++k) {
            const auto& a = scene.vertices[55 + p * 8 + k];
            EXPECT_NEAR(a.x, abscissa[p].second, 1e-9);
            EXPECT_NEAR(std::hypot(a.y - base, a.z - 1.1), abscissa[p].first, 1e-9);
            const auto& b = scene.vertices[55 + 160 + p * 8 + k];
            EXPECT_NEAR(b.z, pattern[p].second, 1e-9);
            EXPECT_NEAR(std::hypot(b.x + 1.65, b.y - base), pattern[p].first, 1e-9);
        }
    for (const auto& t : scene.texts) EXPECT_EQ(t.material, 6);
    gui::Gui_End();
}

TEST(Model3D_Input, DragWheelTickAndScale) {
    Model3D_State s = Model3D_Start_State();
    EXPECT_FALSE(Model3D_Drag(s, 10, 10, 800, 600));  // not dragging
    // Across the whole width, right to left: +180 degrees; -45 + 180 = 135.
    Model3D_Press(s, 800, 300);
    EXPECT_TRUE(Model3D_Drag(s, 0, 300, 800, 600));
    EXPECT_DOUBLE_EQ(s.observer_rotation, 135);
    // Another half width: 135 + 90 = 225, brought back to -135.
    EXPECT_TRUE(Model3D_Drag(s, -400, 300, 800, 600));
    EXPECT_DOUBLE_EQ(s.observer_rotation, -135);
    // Up by the whole height: 22.5 + 180 -> 89.9; down twice: -89.9.
    EXPECT_TRUE(Model3D_Drag(s, -400, -300, 800, 600));
    EXPECT_DOUBLE_EQ(s.observer_elevation, 89.9);
    EXPECT_TRUE(Model3D_Drag(s, -400, 900, 800, 600));
    EXPECT_DOUBLE_EQ(s.observer_elevation, -89.9);
    EXPECT_NEAR(s.observer.y, 20 * std::sin(-89.9 * M_PI / 180), 1e-9);
    Model3D_Release(s);
    EXPECT_FALSE(Model3D_Drag(s, 0, 0, 800, 600));

    struct Wheel { double from; bool away; double to; };
    for (const auto& w : {Wheel{20, true, 21}, Wheel{30, true, 30}, Wheel{3, false, 2}, Wheel{2, false, 2}}) {
        s.observer_distance = w.from;
        Model3D_Wheel(s, w.away);
        EXPECT_DOUBLE_EQ(s.observer_distance, w.to) << w.from;
    }

    struct Tick { double from; int step; double to; };
    for (const auto& t : {Tick{-45, 4, -41}, Tick{178, 4, -176}, Tick{180, 5, -175}, Tick{-178, -4, 176}}) {
        s.observer_rotation = t.from;
        s.animation_step = t.step;
        Model3D_Tick(s);
        EXPECT_DOUBLE_EQ(s.observer_rotation, t.to) << t.from;
    }

    // A direction before a speed does not last; each speed is positive.
    Model3D_Set_Clockwise(s, false);
    EXPECT_EQ(s.animation_step, -4);
    Model3D_Set_Speed(s, 2);
    EXPECT_EQ(s.animation_step, 2);
    Model3D_Set_Clockwise(s, false);
    EXPECT_EQ(s.animation_step, -2);
    Model3D_Set_Clockwise(s, true);
    EXPECT_EQ(s.animation_step, 2);

    struct Scale { double x, y, z; bool taken; };
    for (const auto& c : {Scale{0.2, 5.0, 1.0, true}, Scale{0.19, 1, 1, false}, Scale{1, 5.01, 1, false},
                          Scale{1, 1, 0.0, false}, Scale{5.0, 0.2, 5.0, true}}) {
        Model3D_State t = Model3D_Start_State();
        t.scale_x = 3;
        EXPECT_EQ(Model3D_Set_Scale(t, c.x, c.y, c.z), c.taken) << c.x << " " << c.y << " " << c.z;
        EXPECT_DOUBLE_EQ(t.scale_x, c.taken ? c.x : 3);
        EXPECT_DOUBLE_EQ(t.scale_y, c.taken ? c.y : 1);
        EXPECT_DOUBLE_EQ(t.scale_z, c.taken ? c.z : 1);
    }
}

TEST(Model3D_Input, ThirtyMillisecondTicksTurnTheObserver) {
    gui::Gui_Start_Headless("timer\ntimer\ntimer\n");
    gui::WindowOpen("main", 800, 600);
    ASSERT_GT(gui::Gl_Open(gui::WindowOpenChild("Model 3D", 800, 600)), 0);
    Model3D_State s = Model3D_Start_State();
    gui::Start_Timer(1, 30);
    for (int ticks = 0; ticks < 3;) {
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Timer && m.value1 == 1) {
            ++ticks;
            Model3D_Tick(s);
            Redraw_Model3D(s, Model3D_Colours{});
        }
    }
    gui::Stop_Timer(1);
    // -45 + 3 * 4 = -33: (20 cos 22.5 sin -33, 20 sin 22.5, 20 cos 22.5 cos -33)
    // python3 -c "import math;E=math.radians(22.5);R=math.radians(-33);print(20*math.cos(E)*math.sin(R),20*math.cos(E)*math.cos(R))"
    std::string draw;
    for (const auto& line : gui::Headless_Record())
        if (line.find("\"call\":\"Gl_Draw\"") != std::string::npos) draw = line;
    const auto observer = Record_Point(draw, "observer");
    ASSERT_EQ(observer.size(), 3u);
    EXPECT_NEAR(observer[0], -10.063617, 1e-4);
    EXPECT_NEAR(observer[2], 15.496611, 1e-4);
    gui::Gui_End();
}

TEST(Model3D_Filter, FiveCoefficientsAlongRowsThenColumns) {
    // A spike of 35 at (6, 3) of an 11 x 5 grid. Rows: the quadratic 5-point
    // weights (-3, 12, 17, 12, -3) / 35 spread it over i = 4..8 of row 3.
    // Columns: with 5 rows only row 3 is smoothed (weight 17/35 on itself);
    // rows 1, 2, 4, 5 stay.
    Intensity_Grid g = Ramp_Grid(5);
    std::fill(g.GridZ.begin(), g.GridZ.end(), 0.0f);
    g.GridZ[5 + 11 * 2] = 35;
    LowPass_Filter_Model3D(g);
    const double w[] = {-3, 12, 17, 12, -3};
    for (int i = 1; i <= 11; ++i) {
        const double row = (i >= 4 && i <= 8) ? w[i - 4] : 0.0;
        EXPECT_NEAR(g.Z(i, 3), row * 17 / 35, 1e-5) << i;
        EXPECT_EQ(g.Z(i, 2), 0.0f);
    }
}

TEST(Model3D_W3d, NamesTakeTheExtension) {
    struct Case { const char* in; const char* out; };
    for (const auto& c : {Case{"model.dat", "model.w3d"}, Case{"a.b.c", "a.b.w3d"}, Case{"model", "model.w3d"},
                          Case{"/tmp/x.", "/tmp/x.w3d"}, Case{"/data/run.1/model", "/data/run.1/model.w3d"}})
        EXPECT_EQ(Model3D_W3d_Name(c.in), c.out) << c.in;
}

TEST(Model3D_W3d, WritesTheDocumentedLayout) {
    gui::Gl_Scene scene;
    scene.vertices = {{0, 0, 0}, {1.5, 0, -0.25}, {0, 2, 0}};
    scene.materials = {{1, gui::Gl_Material{{40, 12, 48}, {160, 50, 192}, {64, 64, 64}, 32}}};
    scene.facets = {{{1, 2, 3}, 1}};
    scene.texts = {{"2Theta", {0, -0.5, 1.1}, {0.08, 0.15, 0.1}, 1}};
    scene.solids = 0;
    const std::string expected =
        "W3D model 1\n"
        "vertices 3\n"
        "0.000000 0.000000 0.000000\n"
        "1.500000 0.000000 -0.250000\n"
        "0.000000 2.000000 0.000000\n"
        "materials 1\n"
        "1 40 12 48 160 50 192 64 64 64 32.0\n"
        "facets 1\n"
        "1 3 1 2 3\n"
        "texts 1\n"
        "1 0.000000 -0.500000 1.100000 0.080000 0.150000 0.100000 2Theta\n"
        "solids 0\n"
        "end\n";
    EXPECT_EQ(Model3D_W3d_Text(scene), expected);

    kestrel::testing::Scratch_Dir dir("model3d");
    const std::string path = (dir.path() / "m.w3d").string();
    std::string error;
    ASSERT_TRUE(Save_Model3D_W3d(path, scene, error)) << error;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), expected);
    // A directory in the file's place: refused, naming it.
    std::filesystem::create_directory(dir.path() / "d.w3d");
    EXPECT_FALSE(Save_Model3D_W3d((dir.path() / "d.w3d").string(), scene, error));
    EXPECT_NE(error.find("d.w3d"), std::string::npos);
}

// A binary PPM's pixel (x from the left, y from the top).
gui::Colour Ppm_Pixel(const std::string& ppm, int x, int y) {
    // Header: "P6", width, height, maximum, blank separated, '#' comments to the line's end.
    std::size_t pos = 0;
    auto token = [&] {
        for (;;) {
            while (pos < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
            if (pos < ppm.size() && ppm[pos] == '#') {
                while (pos < ppm.size() && ppm[pos] != '\n') ++pos;
                continue;
            }
            break;
        }
        const std::size_t start = pos;
        while (pos < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
        return ppm.substr(start, pos - start);
    };
    token();
    const int w = std::stoi(token());
    token();
    token();
    const std::size_t at = pos + 1 + 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x));
    return {static_cast<std::uint8_t>(ppm[at]), static_cast<std::uint8_t>(ppm[at + 1]),
            static_cast<std::uint8_t>(ppm[at + 2])};
}

TEST(Model3D_Print, PostScriptRenderedByGhostscript) {
    if (std::system("gs --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ghostscript (gs) is not installed";
    // One square of material 1 from (-1, -1, 0) to (1, 1, 0) seen from
    // (0, 0, 5), light at (0, 0, 10). It spans 0.5 +- 0.5 / (5 tan 22.5)
    // = 0.5 +- 0.2414 of the page's height. Shade at its first corner
    // (-1, -1, 0): 0.25 + 0.75 * 10 / sqrt(1 + 1 + 100) = 0.99265, so
    // (160, 50, 192) prints as (159, 50, 191); the background stays grey.
    gui::Gl_Scene scene;
    scene.vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    scene.facets = {{{1, 2, 3, 4}, 1}};
    scene.materials = {{1, gui::Gl_Material{{40, 12, 48}, {160, 50, 192}, {64, 64, 64}, 32}}};
    scene.light.position = {0, 0, 10};
    scene.observer.position = {0, 0, 5};
    kestrel::testing::Scratch_Dir dir("model3d_print");
    const std::string ps = (dir.path() / "filename.ps").string(), ppm = (dir.path() / "page.ppm").string();
    std::string error;
    gui::Gui_Start_Headless("");
    ASSERT_TRUE(Print_Model3D_PostScript(ps, scene, 800, 600, error)) << error;
    gui::Gui_End();
    {
        // The version stamp: the program's name and version as one text.
        std::ifstream text(ps);
        std::stringstream all;
        all << text.rdbuf();
        EXPECT_NE(all.str().find("(Tracewell-2006 Version: 0.50)"), std::string::npos);
    }
    const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -g800x600 -sOutputFile=" +
                                ppm + " " + ps + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(ppm, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const gui::Colour centre = Ppm_Pixel(bytes.str(), 400, 300), corner = Ppm_Pixel(bytes.str(), 20, 20);
    EXPECT_NEAR(centre.red, 159, 2);
    EXPECT_NEAR(centre.green, 50, 2);
    EXPECT_NEAR(centre.blue, 191, 2);
    EXPECT_EQ(corner, (gui::Colour{192, 192, 192}));
    // Across, the square spans 0.5 +- 0.2414 / (800 / 600) = 0.319 .. 0.681 of
    // the width: a probe at 150 / 800 = 0.19 is background.
    EXPECT_EQ(Ppm_Pixel(bytes.str(), 150, 300), (gui::Colour{192, 192, 192}));
    // The stamp is blue, right-aligned at 0.99 of the width on a baseline at
    // 0.02 of the height: blue pixels in the page's lower right corner
    // (x 600 .. 792, rows 570 .. 599 from the top), none in the lower left.
    auto blue_in = [&](int x0, int x1) {
        int n = 0;
        for (int y = 570; y < 600; ++y)
            for (int x = x0; x < x1; ++x) n += Ppm_Pixel(bytes.str(), x, y) == gui::Colour{0, 0, 255};
        return n;
    };
    EXPECT_GT(blue_in(600, 792), 20);
    EXPECT_EQ(blue_in(0, 200), 0);
}

TEST(Model3D_Print, UnwritableFileOrNoPrinterIsReported) {
    gui::Gl_Scene scene;
    scene.vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}};
    scene.facets = {{{1, 2, 3}, 1}};
    gui::Gui_Start_Headless("");
    std::string error;
    const std::string path = "/nonexistent-dir/model.ps";
    EXPECT_FALSE(Print_Model3D_PostScript(path, scene, 800, 600, error));
    EXPECT_EQ(error.rfind("Cannot write the print file " + path, 0), 0u) << error;
    EXPECT_FALSE(std::filesystem::exists(path));
    // The headless backend prints nothing: the print says so, never success.
    EXPECT_FALSE(Print_Model3D(gui::Hardcopy_Format::Printer, "", scene, 800, 600, error));
    EXPECT_EQ(error.rfind("The model was not printed: ", 0), 0u) << error;
    gui::Gui_End();
}

TEST(Model3D_Scene, AxisArrowOfTwelveStepsPerSolid) {
    gui::Gui_Start_Headless("");
    gui::WindowOpen("main", 800, 600);
    const int window = gui::WindowOpenChild("Model 3D", 800, 600);
    ASSERT_GT(gui::Gl_Open(window), 0);
    gui::Gl_New_Scene();
    gui::Gl_Reset_Transform();
    Model3D_Axis_Arrow();
    const gui::Gl_Scene& scene = gui::Gl_Scene_Of(gui::Gl_Current());
    // Shaft: 4 profile points x 12 steps = 48 vertices, 3 x 12 facets; head:
    // 3 x 12 = 36 vertices, 2 x 12 facets.
    EXPECT_EQ(scene.solids, 2);
    EXPECT_EQ(scene.vertices.size(), 84u);
    EXPECT_EQ(scene.facets.size(), 60u);
    // Every vertex lies at its profile point's height and radius about the
    // y axis: the head's rim at 0.04, its tip on the axis at 0.5.
    double widest = 0, highest = 0;
    for (const auto& v : scene.vertices) {
        widest = std::max(widest, std::hypot(v.x, v.z));
        highest = std::max(highest, v.y);
    }
    EXPECT_NEAR(widest, 0.04, 1e-12);
    EXPECT_NEAR(highest, 0.5, 1e-12);
    for (std::size_t k = 0; k < 12; ++k) {
        const auto& rim = scene.vertices[48 + 12 + k];  // head point 2: (0.04, 0.3)
        EXPECT_NEAR(std::hypot(rim.x, rim.z), 0.04, 1e-12);
        EXPECT_NEAR(rim.y, 0.3, 1e-12);
    }
    gui::Gui_End();
}

}  // namespace
}  // namespace kestrel::tracewell
