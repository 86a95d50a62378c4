// SPDX-License-Identifier: GPL-3.0-or-later
// The plot mode of the real program run with a headless script: a MAP text
// map of a known density, then each plot command in turn, its effect found
// in the record between its message and the next step's (the kind marks,
// the layer texts, the pointer's density, the levels drawn, the plane's
// equation, the limits, the iso-surface drag, the exports, the bars swapped
// and restored, the window title).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/testing/headless_run.hpp"

namespace {

namespace fs = std::filesystem;

// f = i (8 - i) + j (8 - j) + k (8 - k) on an 8 x 8 x 8 grid of a cubic
// cell of 8 angstroms: 0 at the origin, 48 at the centre. The value does
// not change when the indices are exchanged, so the order the file lists
// them in does not matter.
float parabolas(int i, int j, int k) { return float(i * (8 - i) + j * (8 - j) + k * (8 - k)); }

void write_map(const fs::path& p) {
    std::ofstream out(p);
    out << "MAP text map of the program tests\nSum of three parabolas\n"
        << "CELL 8.0000 8.0000 8.0000 90.0000 90.0000 90.0000\nSPGR  P 1\n\n"
        << "  GRID      8     8     8     0     7     0     7     0     7\nDENSITY_MAP\n";
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 8; ++j) {
            for (int i = 0; i < 8; ++i) out << parabolas(i, j, k) << ' ';
            out << '\n';
        }
}

std::string status(const std::string& text) {
    return "{\"call\":\"WindowOutStatusBar\",\"part\":1,\"text\":\"" + text + "\"}";
}
std::string mark(int item, bool on) {
    return "{\"call\":\"WMenuSetState\",\"item\":" + std::to_string(item) + ",\"kind\":\"checked\",\"value\":\"" +
           (on ? "checked" : "unchecked") + "\"}";
}
std::string tool_message(int item) {
    return "{\"call\":\"Get_Message\",\"kind\":\"menu\",\"window\":0,\"value1\":" + std::to_string(item) + ",";
}

class MapforgePlotProgram : public ::testing::Test {
protected:
    fs::path root;
    kestrel::testing::Headless_Run result;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::weakly_canonical(fs::path(MAPFORGE_SCRATCH) /
                                    ("program_" + std::string(info->name()) + "_" + std::to_string(::getpid())));
        fs::remove_all(root);
        fs::create_directories(root / "home");
        fs::create_directories(root / "data");
        write_map(root / "data" / "para.map");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(root);
    }
    void run(std::vector<std::string> script) {
        script.push_back("close 0");
        script.push_back("close 0");
        result = kestrel::testing::Run_Headless(MAPFORGE_EXE, root, root / "data",
                                                {"HOME=" + (root / "home").string(), "PATH=/usr/bin:/bin"},
                                                {"para.map"}, script, true);
    }
    // The first record line from `from` on that contains part (the size
    // of the record when none).
    std::size_t find(const std::string& part, std::size_t from) const {
        for (std::size_t n = from; n < result.record.size(); ++n)
            if (result.record[n].find(part) != std::string::npos) return n;
        return result.record.size();
    }
    std::size_t count(const std::string& part, std::size_t from, std::size_t to) const {
        std::size_t c = 0;
        for (std::size_t n = from; n < to && n < result.record.size(); ++n)
            c += result.record[n].find(part) != std::string::npos;
        return c;
    }
    static std::string text_of(const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(MapforgePlotProgram, EachPlotCommandLeavesItsEffect) {
    const std::string ps = (root / "data" / "view.ps").string(), asc = (root / "data" / "section.asc").string();
    struct Step {
        std::vector<std::string> lines;  // the script lines of the step
        std::string begins;              // the record line the step's effects follow
        std::vector<std::string> effects;
    };
    const std::vector<Step> steps{
        // The start with a map enters the plot mode: the plot bars, the
        // title with the map's, Contour 2D marked, the first z layer.
        {{},
         "{\"call\":\"start\"",
         {"{\"call\":\"Swap_Root_Bars\",\"menu\":0,\"tool_bars\":[30102,30103,0,0],\"depth\":1}",
          "{\"call\":\"WindowTitle\",\"window\":0,\"title\":\"Mapforge Program: Sum of three parabolas",
          mark(40072, true), status(" Layer Z:  1/  9           Z: 0.0000")}},
        {{"tool 40074"}, tool_message(40074), {mark(40072, false), mark(40074, true)}},
        {{"tool 40075"},
         tool_message(40075),
         {mark(40074, false), mark(40075, true), "{\"call\":\"WMessageEnable\",\"kind\":\"move\",\"on\":true}"}},
        {{"tool 40072"}, tool_message(40072), {mark(40072, true), mark(40075, false)}},
        // Sections across x; one layer up (x = 1/8) and back.
        {{"tool 40034"}, tool_message(40034), {status(" Layer X:  1/  9           X: 0.0000")}},
        {{"tool 40036"}, tool_message(40036), {status(" Layer X:  2/  9           X: 0.1250")}},
        {{"tool 40037"}, tool_message(40037), {status(" Layer X:  1/  9           X: 0.0000")}},
        // The pointer at the centre of the window, the centre of the plot
        // area: y = z = 1/2 on the layer x = 0, f(0, 4, 4) = 16 + 16 = 32.
        {{"tool 40030", "move 102 0.5 0.5"},
         tool_message(40030),
         {mark(40030, true), status("X:  0.000   Y:  0.500   Z:  0.500   Density:   32.000")}},
        // The animation runs through the nine layers x = 0 .. 1.
        {{"tool 40004"},
         tool_message(40004),
         {status(" Layer X:  5/  9           X: 0.5000"), status(" Layer X:  9/  9           X: 1.0000")}},
        // The section written as text (layer x = 1, the same as x = 0).
        {{"tool 40043", "file " + asc},
         tool_message(40043),
         {"{\"call\":\"WSelectFile\",\"title\":\"Graphics File\",\"filter\":\"Revavuz Graphic File|*.asc|\""}},
        // Three levels between 0 and 40: three level lines drawn.
        {{"tool 40047", "set 1088 3", "set 1089 0", "set 1090 40", "button 1"},
         tool_message(40047),
         {"{\"call\":\"WDialogGetInteger\",\"dialog\":114,\"field\":1088,\"value\":3}",
          "{\"call\":\"WDialogUnload\",\"dialog\":114}"}},
        {{"tool 40042", "file " + ps},
         tool_message(40042),
         {"{\"call\":\"Hardcopy\",\"page\":1,\"format\":\"ps\",\"path\":\"" + ps + "\",\"written\":true}"}},
        // The limits: x from 0 to 1/2 over the eight steps of the grid.
        {{"tool 40035", "set 1074 0.5", "button 1", "tool 40036"},
         tool_message(40035),
         {"{\"call\":\"WDialogGetReal\",\"dialog\":110,\"field\":1074,\"value\":0.5,",
          status(" Layer X:  1/  9           X: 0.0000"), status(" Layer X:  2/  9           X: 0.0625")}},
        // The plane through the cell's axis points (8,0,0), (0,8,0), (0,0,8)
        // angstroms: n = (-8,8,0) x (-8,0,8) = (64,64,64), d = -n . (8,0,0)
        // = -512.
        {{"tool 40038", "set 1095 1 0 0", "set 1096 0 1 0", "set 1097 0 0 1", "button 1"},
         tool_message(40038),
         {status("Plane     64.000X+     64.000Y+     64.000Z    -512.000 = 0")}},
        // The iso-surface, turned by a drag: the move redraws it.
        {{"tool 40076", "press 102 1 0.5 0.5", "move 102 0.6 0.5", "release 102 1 0.6 0.5"},
         tool_message(40076),
         {mark(40072, false), mark(40076, true), "{\"call\":\"Get_Message\",\"kind\":\"press\",\"window\":102",
          "{\"call\":\"Get_Message\",\"kind\":\"move\",\"window\":102", "{\"call\":\"Gr\",\"pane\":102,\"kind\":\"bitmap\"",
          "{\"call\":\"Get_Message\",\"kind\":\"release\",\"window\":102"}},
        {{"tool 40033"},
         tool_message(40033),
         {"{\"call\":\"Restore_Root_Bars\",\"menu\":30001,\"tool_bars\":[30101,0,0,0],\"depth\":0}",
          "{\"call\":\"WindowTitle\",\"window\":0,\"title\":\"Mapforge Program\"}"}},
    };
    std::vector<std::string> script;
    for (const Step& s : steps) script.insert(script.end(), s.lines.begin(), s.lines.end());
    run(script);
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(count("\"title\":\"Error Message\"", 0, result.record.size()), 0u);

    std::vector<std::size_t> begins;
    std::size_t at = 0;
    for (const Step& s : steps) {
        at = find(s.begins, at);
        ASSERT_LT(at, result.record.size()) << s.begins;
        begins.push_back(at);
    }
    begins.push_back(result.record.size());
    for (std::size_t n = 0; n < steps.size(); ++n) {
        SCOPED_TRACE(steps[n].begins);
        std::size_t from = begins[n];
        for (const std::string& effect : steps[n].effects) {
            from = find(effect, from);
            EXPECT_LT(from, begins[n + 1]) << effect;
            if (from >= begins[n + 1]) from = begins[n];
        }
    }
    // The levels step drew three level lines (one segments call each).
    const std::size_t levels = find(tool_message(40047), 0);
    EXPECT_EQ(count("\"tag\":\"pg_contour\"", levels, find(tool_message(40042), levels)), 3u);

    // The section text: a title, the cell, then y, z and f(0, j, k) for
    // y = j/8, z = k/8 (the layer x = 1 is x = 0 of the periodic map).
    std::istringstream in(text_of(asc));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("Sum of three parabolas", 0), 0u);
    std::getline(in, line);
    EXPECT_EQ(line.rfind("CELL      8.00000     8.00000     8.00000", 0), 0u);
    int rows = 0;
    for (double y, z, f; in >> y >> z >> f; ++rows) {
        const int j = int(std::lround(y * 8)), k = int(std::lround(z * 8));
        EXPECT_NEAR(f, parabolas(0, j % 8, k % 8), 1e-3) << y << " " << z;
    }
    EXPECT_EQ(rows, 81);

    // The PostScript picture is one Ghostscript renders (when it is there).
    ASSERT_TRUE(fs::exists(ps));
    EXPECT_EQ(text_of(ps).rfind("%!PS", 0), 0u);
    if (std::system("command -v gs > /dev/null 2>&1") == 0) {
        const fs::path png = root / "view.png";
        const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r30 -o '" + png.string() + "' '" +
                                ps + "' > /dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_GT(fs::file_size(png), 100u);
    }
}

// The section text written while a plane is shown, after the limits were
// narrowed to x 0 .. 1/2: each point's coordinates are those of its value
// (the plot's plain grid is not redrawn while the plane is shown). On the
// layer z = 0 the box has x = a/16, y = b/8 and the value is the linear
// interpolation of i (8 - i) between grid points at i = 8x, plus j (8 - j).
TEST_F(MapforgePlotProgram, SectionTextWithAPlaneShownAfterNewLimits) {
    const std::string asc = (root / "data" / "plane.asc").string();
    run({"tool 40038", "set 1095 1 0 0", "set 1096 0 1 0", "set 1097 0 0 1", "button 1", "tool 40035",
         "set 1074 0.5", "button 1", "tool 40043", "file " + asc, "tool 40033"});
    ASSERT_EQ(result.status, 0) << result.errors;
    std::istringstream in(text_of(asc));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    auto p = [](double t) {
        const int i = int(std::floor(t));
        const double a = i * (8 - i), b = (i + 1) * (7 - i);
        return a + (t - i) * (b - a);
    };
    int rows = 0;
    for (double x, y, f; in >> x >> y >> f; ++rows) {
        EXPECT_NEAR(x, (rows / 9) / 16.0, 1e-4) << rows;
        EXPECT_NEAR(y, (rows % 9) / 8.0, 1e-4) << rows;
        const int j = (rows % 9) % 8;
        EXPECT_NEAR(f, p(8 * x) + j * (8 - j), 2e-3) << x << " " << y;
    }
    EXPECT_EQ(rows, 81);
}

// The section text of each axis is the plane the status line names: on a
// 4 x 4 x 4 map of value 100 k + 10 j + i at grid point (i, j, k) the three
// layer counters are moved apart (z to 3, x to 2, y to 4), and every row of
// each file holds the value of the map's formula at its point of that plane.
TEST_F(MapforgePlotProgram, SectionTextHoldsTheLayerShownForEachAxis) {
    {
        std::ofstream out(root / "data" / "layers.map");
        out << "layers\nvalue = 100*z index + 10*y index + x index\nCELL 4.0 4.0 4.0 90 90 90\nSPGR  P 1\n"
            << "Atom C1 C 0.0 0.0 0.0 0.5 1.0\n\n  GRID      4     4     4     0     3     0     3     0     3\n"
            << "DENSITY_MAP\n";
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 4; ++i) out << 100 * k + 10 * j + i << ' ';
                out << '\n';
            }
    }
    const fs::path d = root / "data";
    std::vector<std::string> script{"tool 40036", "tool 40036", "tool 40043", "file " + (d / "z.asc").string(),
                                    "tool 40034", "tool 40036", "tool 40043", "file " + (d / "x.asc").string(),
                                    "tool 40034", "tool 40036", "tool 40036", "tool 40036",
                                    "tool 40043", "file " + (d / "y.asc").string(), "tool 40033", "close 0",
                                    "close 0"};
    result = kestrel::testing::Run_Headless(MAPFORGE_EXE, root, d, {"HOME=" + (root / "home").string(),
                                            "PATH=/usr/bin:/bin"}, {"layers.map"}, script, true);
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_LT(find(status(" Layer Z:  3/  5           Z: 0.5000"), 0), result.record.size());
    EXPECT_LT(find(status(" Layer X:  2/  5           X: 0.2500"), 0), result.record.size());
    EXPECT_LT(find(status(" Layer Y:  4/  5           Y: 0.7500"), 0), result.record.size());
    struct Case {
        const char* file;
        int axis;   // 0 x, 1 y, 2 z: the axis the layers step
        int index;  // the grid index of the layer shown
    } cases[] = {{"z.asc", 2, 2}, {"x.asc", 0, 1}, {"y.asc", 1, 3}};
    for (const Case& c : cases) {
        std::istringstream in(text_of(d / c.file));
        std::string line;
        std::getline(in, line);
        std::getline(in, line);
        // The two in-plane axes in the order the file gives them.
        const int h = (c.axis + 1) % 3, v = (c.axis + 2) % 3;
        int rows = 0;
        for (double u, w, f; in >> u >> w >> f; ++rows) {
            int ijk[3];
            ijk[c.axis] = c.index;
            ijk[h] = int(std::lround(4 * u)) % 4;
            ijk[v] = int(std::lround(4 * w)) % 4;
            EXPECT_NEAR(f, 100 * ijk[2] + 10 * ijk[1] + ijk[0], 1e-3) << c.file << " at " << u << " " << w;
        }
        EXPECT_EQ(rows, 25) << c.file;
    }
}

}  // namespace
