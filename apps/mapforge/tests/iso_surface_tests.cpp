// SPDX-License-Identifier: GPL-3.0-or-later
// The iso-surface view and its commands: the surface against a brute force
// over the grid edges (tools/apps/mapforge_iso.py), the vertex groups and
// their drawing, the depth ramp, the links file with its frame and its
// damaged entries, the drag, the level change, the limits and the reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include <unistd.h>

#include "iso_surface.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/instrument/map_stats.hpp"
#include "kestrel/testing/headless_run.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "map_test_support.hpp"
#include "plot.hpp"
#include "settings.hpp"

namespace {

namespace mf = kestrel::mapforge;
namespace gui = kestrel::gui;
using mapforge_test::data_file;
using Edge = std::array<int, 3>;

struct Iso_Oracle {
    double mean = 0, sigma = 0, level = 0;
    std::set<Edge> edges;
};

// The fixture map of the oracle script: cell, grid and density, with the
// library's statistics.
void load_iso_map() {
    std::ifstream in(data_file("iso_map.txt"));
    float a = 0, b = 0, c = 0;
    mf::Map_Data& m = mf::The_Map_Data();
    in >> a >> b >> c >> m.Grid_Size[0] >> m.Grid_Size[1] >> m.Grid_Size[2];
    kestrel::crystal::Build_Crystal_Cell({a, b, c}, {90, 90, 90}, m.Cell);
    m.Density.clear();
    for (float v; in >> v;) m.Density.push_back(v);
    ASSERT_EQ(m.Density.size(), static_cast<std::size_t>(m.Grid_Size[0] * m.Grid_Size[1] * m.Grid_Size[2]));
    kestrel::instrument::Map_Statistics({m.Density.data(), m.Grid_Size[0], m.Grid_Size[1], m.Grid_Size[2]},
                                        m.Density_Max, m.Density_Min, m.Density_Mean, m.Density_Sigma);
}

Iso_Oracle read_oracle() {
    Iso_Oracle o;
    std::ifstream in(data_file("iso_oracle.txt"));
    for (std::string key; in >> key;) {
        if (key == "mean") in >> o.mean;
        else if (key == "sigma") in >> o.sigma;
        else if (key == "level") in >> o.level;
        else if (key == "edge") {
            Edge e{};
            in >> e[0] >> e[1] >> e[2];
            o.edges.insert(e);
        }
    }
    return o;
}

// The fractional position of a vertex of the unturned view (the fixture's
// cell is orthogonal: Cartesian = (a x, b y, c z)).
std::array<double, 3> fractional_of(const mf::Iso_Vertex& p) {
    const auto& v = mf::The_Section_View();
    const auto& len = mf::The_Map_Data().Cell.Lengths;
    return {(p.x + v.Link_Centre[0]) / len[0], (p.y + v.Link_Centre[1]) / len[1], (p.z + v.Link_Centre[2]) / len[2]};
}

int vertices_of_code(int code) {
    static const std::map<int, int> sizes{{1, 3}, {2, 4}, {3, 7}, {4, 10}, {5, 4}, {6, 7}};
    const auto it = sizes.find(code);
    return it == sizes.end() ? 1 : it->second;
}

std::vector<gui::Gr_Primitive> picture() {
    return gui::Gr_Display_List(gui::Gr_Select_Bitmap, mf::The_Section_View().Picture_Bitmap);
}

// The primitives drawn after the clear and the background rectangle.
std::vector<gui::Gr_Primitive> drawn() {
    std::vector<gui::Gr_Primitive> out;
    bool background = false;
    for (const auto& p : picture()) {
        if (!background) {
            background = p.kind == gui::Gr_Kind::Rectangle;
            continue;
        }
        out.push_back(p);
    }
    return out;
}

std::size_t record_count(const std::string& text) {
    std::size_t n = 0;
    for (const auto& line : gui::Headless_Record())
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

class Iso_Test : public mapforge_test::Map_Test {
  protected:
    void SetUp() override {
        Map_Test::SetUp();
        mf::The_Mapforge_Settings() = mf::Mapforge_Settings{};
        mf::The_Mapforge_Settings().Foreground_Colour = 0xFFFFFF;
    }
    void start(const std::string& script) {
        reset(script);
        mf::The_Mapforge_Settings().Foreground_Colour = 0xFFFFFF;
        load_iso_map();
        // No links file for the fixture map.
        mf::The_Mapforge_State().Job_Code = std::string(MAPFORGE_SCRATCH) + "/no_links";
    }
};

TEST_F(Iso_Test, SurfaceVerticesAreMidpointsOfEveryStraddlingEdge) {
    start("");
    const Iso_Oracle o = read_oracle();
    const mf::Map_Data& m = mf::The_Map_Data();
    // The library's statistics against numpy in double precision.
    EXPECT_NEAR(m.Density_Mean, o.mean, 1e-6 * std::max(1.0, std::fabs(o.mean)));
    EXPECT_NEAR(m.Density_Sigma, o.sigma, 1e-6 * o.sigma);
    EXPECT_FLOAT_EQ(mf::Iso_Surface_Level(), static_cast<float>(o.level));

    mf::Isosurface_Command();
    const mf::Section_View& v = mf::The_Section_View();
    ASSERT_EQ(v.Plot_Kind, mf::Plot_Isosurface);
    ASSERT_GT(v.Iso_Vertex_Count, 0);
    ASSERT_EQ(v.Iso_Vertices.size(), static_cast<std::size_t>(v.Iso_Vertex_Count));

    const std::array<int, 3> n = m.Grid_Size;
    std::set<Edge> seen;
    std::vector<std::array<double, 3>> half_steps;
    for (const auto& p : v.Iso_Vertices) {
        const auto f = fractional_of(p);
        std::array<double, 3> h{};
        Edge e{};
        int odd = 0;
        for (int a = 0; a < 3; ++a) {
            h[a] = 2.0 * f[a] * n[a];
            const long r = std::lround(h[a]);
            ASSERT_NEAR(h[a], static_cast<double>(r), 1e-3) << "a vertex off the half-step lattice";
            e[a] = static_cast<int>(((r % (2 * n[a])) + 2 * n[a]) % (2 * n[a]));
            odd += e[a] % 2;
        }
        half_steps.push_back(h);
        ASSERT_EQ(odd, 1) << "a vertex that is no edge midpoint";
        EXPECT_TRUE(o.edges.count(e)) << "vertex on an edge that does not straddle the level: " << e[0] << " "
                                      << e[1] << " " << e[2];
        seen.insert(e);
    }
    // Every straddling edge of the periodic grid carries a vertex.
    EXPECT_EQ(seen, o.edges);

    // The groups: the walk by group code tiles the list exactly, every
    // vertex of a group carries its code, and a group's vertices lie in one
    // grid cube (within one step, two half-steps, on each axis).
    std::map<int, int> groups;
    std::size_t g = 0;
    while (g < v.Iso_Vertices.size()) {
        const int code = static_cast<int>(std::lround(v.Iso_Vertices[g].code));
        const int size = vertices_of_code(code);
        ASSERT_GE(code, 1) << "vertex " << g;
        ASSERT_LE(code, 6) << "vertex " << g;
        ASSERT_LE(g + size, v.Iso_Vertices.size());
        for (int a = 0; a < 3; ++a) {
            double lo = 1e9, hi = -1e9;
            for (int q = 0; q < size; ++q) {
                EXPECT_EQ(std::lround(v.Iso_Vertices[g + q].code), code);
                lo = std::min(lo, half_steps[g + q][a]);
                hi = std::max(hi, half_steps[g + q][a]);
            }
            EXPECT_LE(hi - lo, 2.0 + 1e-3) << "group at vertex " << g << " spans more than one cube";
        }
        ++groups[code];
        g += static_cast<std::size_t>(size);
    }
    EXPECT_EQ(g, v.Iso_Vertices.size());

    // Centred on the mean of the vertices, framed by their extremes widened
    // by 20 % of the width on each side.
    double sx = 0, sy = 0, sz = 0, x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const auto& p : v.Iso_Vertices) {
        sx += p.x, sy += p.y, sz += p.z;
        x0 = std::min<double>(x0, p.x), x1 = std::max<double>(x1, p.x);
        y0 = std::min<double>(y0, p.y), y1 = std::max<double>(y1, p.y);
    }
    const double count = static_cast<double>(v.Iso_Vertices.size());
    EXPECT_NEAR(sx / count, 0.0, 1e-4);
    EXPECT_NEAR(sy / count, 0.0, 1e-4);
    EXPECT_NEAR(sz / count, 0.0, 1e-4);
    EXPECT_NEAR(v.Cartesian_Box[0], x0 - 0.2 * (x1 - x0), 1e-4);
    EXPECT_NEAR(v.Cartesian_Box[2], x1 + 0.2 * (x1 - x0), 1e-4);
    EXPECT_NEAR(v.Cartesian_Box[3], y0 - 0.2 * (y1 - y0), 1e-4);
    EXPECT_NEAR(v.Cartesian_Box[5], y1 + 0.2 * (y1 - y0), 1e-4);
}

TEST_F(Iso_Test, EnteringTheKindTwiceBuildsOnceAndSetsTheCommandStates) {
    start("");
    mf::Isosurface_Command();
    EXPECT_EQ(record_count("\"kind\":\"enabled\",\"value\":\"disabled\""), 11u);
    EXPECT_EQ(record_count("{\"call\":\"WMenuSetState\",\"item\":40076,\"kind\":\"checked\",\"value\":\"checked\"}"), 1u);
    EXPECT_TRUE(gui::Message_Enabled(gui::Message_Kind::Mouse_Move));
    EXPECT_TRUE(gui::Message_Enabled(gui::Message_Kind::Mouse_Up));
    const std::size_t lines = gui::Headless_Record().size();
    mf::Isosurface_Command();
    EXPECT_EQ(gui::Headless_Record().size(), lines);
}

TEST_F(Iso_Test, DepthRampRunsFrom95AtTheFarEndTo83AtTheNear) {
    // index = trunc(min(95 - 12 t, 95)) with t = (v - vmin) / (vmax - vmin).
    struct Case {
        float v, lo, hi;
        int index;
    } cases[] = {
        {-2.0f, -2.0f, 6.0f, 95},  // t = 0
        {6.0f, -2.0f, 6.0f, 83},   // t = 1
        {2.0f, -2.0f, 6.0f, 89},   // t = 1/2
        {0.0f, -2.0f, 6.0f, 92},   // t = 1/4: 95 - 3
        {4.0f, -2.0f, 6.0f, 86},   // t = 3/4: 95 - 9
        {0.5f, -2.0f, 6.0f, 91},   // t = 5/16: 95 - 3.75 = 91.25
        {10.0f, -2.0f, 6.0f, 77},  // t = 3/2 above the top: 95 - 18
        {-10.0f, -2.0f, 6.0f, 95}, // below the bottom: capped
        {3.0f, 3.0f, 3.0f, 89},    // no depth range: the middle of the ramp
    };
    for (const auto& c : cases)
        EXPECT_EQ(mf::Depth_Colour_Index(c.v, c.lo, c.hi), c.index) << c.v << " in " << c.lo << ".." << c.hi;
    // Every value of the range gets one of the 13 numbers.
    for (int i = 0; i <= 1000; ++i) {
        const int k = mf::Depth_Colour_Index(0.37f + i * 0.0123f, 0.37f, 0.37f + 1000 * 0.0123f);
        EXPECT_GE(k, 83);
        EXPECT_LE(k, 95);
    }
}

TEST_F(Iso_Test, VertexGroupsDrawAsTheirCodesSay) {
    start("");
    mf::Section_View& v = mf::The_Section_View();
    v.Cartesian_Box = {-10, 0, 10, -10, 0, 10};
    // Groups of codes 1..6, then a lone vertex of code 0 and one of code 7,
    // then a group of code 2 whose last vertex is past the count.
    const int codes[] = {1, 2, 3, 4, 5, 6, 0, 7};
    // The depth of each group's first vertex (0 the lowest, 12 the highest
    // in the list): 95, 83, 89, 92, 86 and 95 by the ramp's rule.
    const float first_z[] = {0, 12, 6, 3, 9, 0, 5, 5};
    const int expected_colour[] = {95, 83, 89, 92, 86, 95};
    v.Iso_Vertices.clear();
    for (int g = 0; g < 8; ++g) {
        const int size = vertices_of_code(codes[g]);
        for (int q = 0; q < size; ++q)
            v.Iso_Vertices.push_back({static_cast<float>(g), static_cast<float>(q), q == 0 ? first_z[g] : 1.0f,
                                      static_cast<float>(codes[g])});
    }
    for (int q = 0; q < 3; ++q) v.Iso_Vertices.push_back({9, static_cast<float>(q), 1, 2});
    v.Iso_Vertex_Count = static_cast<int>(v.Iso_Vertices.size());
    ASSERT_EQ(v.Iso_Vertex_Count, 3 + 4 + 7 + 10 + 4 + 7 + 1 + 1 + 3);
    mf::Draw_Iso_Surface_View();

    // (kind, points, group) in the order drawn; a line from the drawing
    // position (the last vertex of the last polygon) to the next vertex.
    struct Expect {
        gui::Gr_Kind kind;
        int points;
        int group;
        int first_vertex;  // within the group
    } expect[] = {
        {gui::Gr_Kind::Polygon, 3, 0, 0},
        {gui::Gr_Kind::Polygon, 4, 1, 0},
        {gui::Gr_Kind::Polygon, 3, 2, 0}, {gui::Gr_Kind::Polygon, 4, 2, 3},
        {gui::Gr_Kind::Polygon, 3, 3, 0}, {gui::Gr_Kind::Polygon, 3, 3, 3}, {gui::Gr_Kind::Polygon, 4, 3, 6},
        {gui::Gr_Kind::Polygon, 3, 4, 0}, {gui::Gr_Kind::Line, 2, 4, 2},
        {gui::Gr_Kind::Polygon, 3, 5, 0}, {gui::Gr_Kind::Polygon, 3, 5, 3}, {gui::Gr_Kind::Line, 2, 5, 5},
    };
    const auto prims = drawn();
    ASSERT_EQ(prims.size(), std::size(expect));
    for (std::size_t i = 0; i < prims.size(); ++i) {
        const auto& p = prims[i];
        const auto& e = expect[i];
        EXPECT_EQ(p.kind, e.kind) << "primitive " << i;
        ASSERT_EQ(p.ux.size(), static_cast<std::size_t>(e.points)) << "primitive " << i;
        EXPECT_DOUBLE_EQ(p.ux[0], e.group) << "primitive " << i;
        EXPECT_DOUBLE_EQ(p.uy[0], e.first_vertex) << "primitive " << i;
        if (e.kind == gui::Gr_Kind::Line) {
            EXPECT_DOUBLE_EQ(p.uy[1], e.first_vertex + 1);
        }
        EXPECT_EQ(p.colour, mf::Palette_Rgb(expected_colour[e.group])) << "primitive " << i;
    }
    // The picture is put on the pane and the foreground selected again.
    EXPECT_EQ(gui::Gr_Current_Colour(), mf::Palette_Rgb(120));
    EXPECT_EQ(record_count("\"kind\":\"bitmap\""), 1u);
}

// The links fixture: cell 10 x 8 x 6 (orthogonal), P -1 (operator 2 is
// -x, -y, -z), atoms 1 (0.1, 0.2, 0.3), 2 (0.25, 0.25, 0.5), 3 (0.5, 0, 0.1).
void links_map() {
    mf::Map_Data& m = mf::The_Map_Data();
    kestrel::crystal::Build_Crystal_Cell({10, 8, 6}, {90, 90, 90}, m.Cell);
    kestrel::symmetry::Set_SpaceGroup("P -1", m.Space_Group);
    m.Atoms.Num_Atoms = 3;
    m.Atoms.Atoms.assign(3, {});
    m.Atoms.Atoms[0].Coords = {0.1f, 0.2f, 0.3f};
    m.Atoms.Atoms[1].Coords = {0.25f, 0.25f, 0.5f};
    m.Atoms.Atoms[2].Coords = {0.5f, 0.0f, 0.1f};
}

TEST_F(Iso_Test, LinksFileIsReadCentredAndFramed) {
    links_map();
    const auto& ops = mf::The_Map_Data().Space_Group.Operators;
    ASSERT_EQ(ops.size(), 2u);
    ASSERT_EQ(ops[1].Rotation_Part(0, 0), -1);
    mf::The_Mapforge_State().Job_Code = data_file("iso_links");
    mf::Read_Links_File();
    const mf::Section_View& v = mf::The_Section_View();
    ASSERT_TRUE(v.Links_Loaded);
    EXPECT_TRUE(boxes().empty());
    // Five lines: N = 4; the second comment line leaves entry 4 empty.
    ASSERT_EQ(v.Link_Count, 4);
    ASSERT_EQ(v.Links.size(), 4u);
    EXPECT_EQ(v.Links[0].atom, 1);
    EXPECT_EQ(v.Links[0].count, 2);
    EXPECT_EQ(v.Links[0].links[0], 2);
    EXPECT_EQ(v.Links[0].links[1], 3);
    EXPECT_EQ(v.Links[1].atom, 2);
    EXPECT_EQ(v.Links[2].atom, 3);
    EXPECT_EQ(v.Links[3].atom, 0);
    EXPECT_EQ(v.Links[3].count, 0);
    // Fractional: entry 2 is atom 2 under -x, -y, -z.
    const float frac[4][3] = {{0.1f, 0.2f, 0.3f}, {-0.25f, -0.25f, -0.5f}, {0.5f, 0, 0.1f}, {0, 0, 0}};
    // Cartesian (10 x, 8 y, 6 z): (1, 1.6, 1.8), (-2.5, -2, -3), (5, 0, 0.6),
    // (0, 0, 0); their mean (0.875, -0.1, -0.15) is taken off.
    const float cart[4][3] = {{0.125f, 1.7f, 1.95f}, {-3.375f, -1.9f, -2.85f}, {4.125f, 0.1f, 0.75f},
                              {-0.875f, 0.1f, 0.15f}};
    for (int k = 0; k < 4; ++k)
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(v.Link_Fractional[k][a], frac[k][a], 1e-6) << k << " " << a;
            EXPECT_NEAR(v.Link_Cartesian[k][a], cart[k][a], 1e-5) << k << " " << a;
        }
    EXPECT_NEAR(v.Link_Centre[0], 0.875f, 1e-6);
    EXPECT_NEAR(v.Link_Centre[1], -0.1f, 1e-6);
    EXPECT_NEAR(v.Link_Centre[2], -0.15f, 1e-6);
    // x from -3.375 to 4.125 (width 7.5) widened by 1.5; y from -1.9 to 1.7
    // (width 3.6) widened by 0.72.
    EXPECT_NEAR(v.Cartesian_Box[0], -4.875f, 1e-5);
    EXPECT_NEAR(v.Cartesian_Box[2], 5.625f, 1e-5);
    EXPECT_NEAR(v.Cartesian_Box[3], -2.62f, 1e-5);
    EXPECT_NEAR(v.Cartesian_Box[5], 2.42f, 1e-5);

    // Drawn in the order of depth (2, 4, 3, 1), each link from its lower
    // end: 2 -> 1 and 3 -> 1; 1's own links to 2 and 3 go upwards from the
    // deeper end and are not drawn again.
    mf::Draw_Iso_Surface_View();
    const auto prims = drawn();
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(prims[0].kind, gui::Gr_Kind::Line);
    EXPECT_NEAR(prims[0].ux[0], -3.375, 1e-5);
    EXPECT_NEAR(prims[0].ux[1], 0.125, 1e-5);
    EXPECT_NEAR(prims[1].ux[0], 4.125, 1e-5);
    EXPECT_NEAR(prims[1].ux[1], 0.125, 1e-5);
    EXPECT_EQ(prims[0].colour, mf::Palette_Rgb(120));
}

TEST_F(Iso_Test, DamagedLinksFileIgnoresOutOfRangeNumbersAndSaysWhere) {
    links_map();
    mf::The_Map_Data().Density = {1.0f, 2.0f};
    const std::string path = std::string(MAPFORGE_SCRATCH) + "/damaged";
    std::filesystem::create_directories(MAPFORGE_SCRATCH);
    mapforge_test::spit(path + ".enl",
                        "! damaged links\n"
                        "1 1 2 2 9\n"                          // line 2: link to entry 9 of 6
                        "9 1 1 1\n"                            // line 3: atom 9 of 3
                        "2 5 1 1\n"                            // line 4: operator 5 of 2
                        "3 1 12 1 2 1 2 1 2 1 2 1 2 1 2\n"     // line 5: 12 links
                        "x y z\n"                              // line 6: no numbers
                        "2 1 3 1\n"                            // line 7: 3 links announced, 1 given
                        "3 2 0\n");                            // line 8: a good entry
    mf::The_Mapforge_State().Job_Code = path;
    mf::Read_Links_File();
    const mf::Section_View& v = mf::The_Section_View();
    ASSERT_TRUE(v.Links_Loaded);
    ASSERT_EQ(v.Link_Count, 7);
    // The good part of entry 1 stays; entries 2, 3 and 5 are left empty.
    EXPECT_EQ(v.Links[0].atom, 1);
    EXPECT_EQ(v.Links[0].count, 1);
    EXPECT_EQ(v.Links[0].links[0], 2);
    for (int e : {1, 2, 4}) {
        EXPECT_EQ(v.Links[e].atom, 0) << e;
        EXPECT_EQ(v.Links[e].count, 0) << e;
    }
    EXPECT_EQ(v.Links[3].count, 10);
    EXPECT_EQ(v.Links[5].count, 1);
    const auto& notes = mf::Links_File_Notes();
    const std::string file = path + ".enl";
    const std::vector<std::pair<int, std::string>> expected{
        {3, "atom number 9"}, {4, "operator number 5"}, {5, "more than 10 links"},
        {6, "is not a list of numbers"}, {7, "3 links announced, 1 given"}, {2, "link to entry 9 outside 1..7"}};
    ASSERT_EQ(notes.size(), expected.size());
    for (const auto& [line, what] : expected) {
        const std::string head = "Links file " + file + ", line " + std::to_string(line) + ": ";
        EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const std::string& n) {
            return n.rfind(head, 0) == 0 && n.find(what) != std::string::npos;
        })) << head << what;
    }
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(file), std::string::npos);
    EXPECT_EQ(shown[0].find("(and"), std::string::npos);
    // The loaded map is untouched and the picture draws.
    EXPECT_EQ(mf::The_Map_Data().Density, (std::vector<float>{1.0f, 2.0f}));
    mf::Draw_Iso_Surface_View();

    // A missing or one-line file changes nothing and says nothing.
    const auto before = v.Link_Cartesian;
    mf::The_Mapforge_State().Job_Code = path + "_missing";
    mf::Read_Links_File();
    mapforge_test::spit(path + "_one.enl", "! only a title\n");
    mf::The_Mapforge_State().Job_Code = path + "_one";
    mf::Read_Links_File();
    EXPECT_EQ(v.Link_Cartesian, before);
    EXPECT_EQ(boxes().size(), 1u);

    // Without a title line the last entry line is one more than N allows.
    mapforge_test::spit(path + "_untitled.enl", "1 1 1 2\n2 1 1 1\n");
    mf::The_Mapforge_State().Job_Code = path + "_untitled";
    mf::Read_Links_File();
    ASSERT_EQ(v.Link_Count, 1);
    EXPECT_EQ(v.Links[0].count, 0);  // its link to entry 2 names no entry
    ASSERT_EQ(mf::Links_File_Notes().size(), 2u);
    EXPECT_NE(mf::Links_File_Notes()[0].find("line 2: more entry lines"), std::string::npos);
    EXPECT_NE(mf::Links_File_Notes()[1].find("line 1: link to entry 2 outside 1..1"), std::string::npos);
}

// The drag: a move of (dx, dy) in fractions of the picture turns by
// 45 dx and 45 dy degrees. Hand-computed images of (1, 0, 0) and (0, 0, 1)
// under the passive turns (x, c y + s z, -s y + c z) about x,
// (c x - s z, y, s x + c z) about y and (c x + s y, -s x + c y, z) about z.
TEST_F(Iso_Test, DragTurnsVerticesLinksAndTheRotationByTheRule) {
    struct Case {
        const char* what;
        int button;
        float dx, dy;
        std::array<float, 3> x_image, z_image;
    } cases[] = {
        // about y by +90: (1,0,0) -> (0,0,1), (0,0,1) -> (-1,0,0)
        {"button 1 across two frames", 1, 2.0f, 0.0f, {0, 0, 1}, {-1, 0, 0}},
        // about x by -90 (c 0, s -1): (x, -z, y)
        {"button 1 up two frames", 1, 0.0f, 2.0f, {1, 0, 0}, {0, -1, 0}},
        // about z by -90: (-y, x, z)
        {"button 3 across two frames", 3, 2.0f, 0.0f, {0, 1, 0}, {0, 0, 1}},
        // about y by +45: (c, 0, s), (-s, 0, c)
        {"button 1 across the frame", 1, 1.0f, 0.0f, {0.70710678f, 0, 0.70710678f}, {-0.70710678f, 0, 0.70710678f}},
        // about z by -45 then nothing for dy = 0: (c, -s, 0) with s = -sin 45
        {"button 3 across the frame", 3, 1.0f, 0.0f, {0.70710678f, 0.70710678f, 0}, {0, 0, 1}},
        {"no button", 0, 1.0f, 1.0f, {1, 0, 0}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        start("");
        mf::Section_View& v = mf::The_Section_View();
        v.Plot_Kind = mf::Plot_Isosurface;
        v.Cartesian_Box = {-5, 0, 5, -5, 0, 5};
        v.Iso_Vertices = {{1, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}};
        v.Iso_Vertex_Count = 3;
        v.Links_Loaded = true;
        v.Links.assign(2, {});
        v.Link_Fractional.assign(2, {});
        v.Link_Cartesian = {{1, 0, 0}, {0, 0, 1}};
        v.Mouse_Button = c.button;
        v.Mouse_Position = {0.25f, 0.25f};
        const std::size_t puts = record_count("\"kind\":\"bitmap\"");
        mf::Iso_Pointer_Move_At(0.25f + c.dx, 0.25f + c.dy);
        EXPECT_FLOAT_EQ(v.Mouse_Position[0], 0.25f + c.dx) << c.what;
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(v.Iso_Vertices[0].x * (a == 0) + v.Iso_Vertices[0].y * (a == 1) + v.Iso_Vertices[0].z * (a == 2),
                        c.x_image[a], 1e-5) << c.what;
            EXPECT_NEAR(v.Link_Cartesian[0][a], c.x_image[a], 1e-5) << c.what;
            EXPECT_NEAR(v.Link_Cartesian[1][a], c.z_image[a], 1e-5) << c.what;
        }
        EXPECT_NEAR(v.Iso_Vertices[1].x, c.z_image[0], 1e-5) << c.what;
        EXPECT_NEAR(v.Iso_Vertices[1].z, c.z_image[2], 1e-5) << c.what;
        // The accumulated rotation takes a fresh vector where the turn took
        // the vertices.
        v.Iso_Vertices = {{1, 0, 0, 1}, {0, 0, 1, 1}};
        v.Iso_Vertex_Count = 2;
        v.Links_Loaded = false;
        mf::Apply_Iso_Rotation();
        EXPECT_NEAR(v.Iso_Vertices[0].x, c.x_image[0], 1e-5) << c.what;
        EXPECT_NEAR(v.Iso_Vertices[0].y, c.x_image[1], 1e-5) << c.what;
        EXPECT_NEAR(v.Iso_Vertices[0].z, c.x_image[2], 1e-5) << c.what;
        EXPECT_NEAR(v.Iso_Vertices[1].x, c.z_image[0], 1e-5) << c.what;
        EXPECT_NEAR(v.Iso_Vertices[1].y, c.z_image[1], 1e-5) << c.what;
        EXPECT_NEAR(v.Iso_Vertices[1].z, c.z_image[2], 1e-5) << c.what;
        EXPECT_EQ(record_count("\"kind\":\"bitmap\"") - puts, c.button == 0 ? 0u : 1u) << c.what;
    }
}

TEST_F(Iso_Test, RightButtonUpAndDownZoomsAndLevelMovesDoNot) {
    struct Case {
        float dy;
        float factor;
    } cases[] = {{0.1f, 1.05f}, {-0.1f, 0.95f}, {0.0f, 1.0f}};
    for (const auto& c : cases) {
        start("");
        mf::Section_View& v = mf::The_Section_View();
        v.Cartesian_Box = {-5, 0, 5, -5, 0, 5};
        v.Iso_Vertices = {{2, -1, 4, 1}};
        v.Iso_Vertex_Count = 1;
        v.Mouse_Button = 3;
        v.Mouse_Position = {0.5f, 0.5f};
        mf::Iso_Pointer_Move_At(0.5f, 0.5f + c.dy);
        EXPECT_FLOAT_EQ(v.Iso_Vertices[0].x, 2 * c.factor) << c.dy;
        EXPECT_FLOAT_EQ(v.Iso_Vertices[0].y, -1 * c.factor) << c.dy;
        EXPECT_FLOAT_EQ(v.Iso_Vertices[0].z, 4 * c.factor) << c.dy;
        EXPECT_EQ(v.Cartesian_Box[0], -5.0f);  // the frame stays: the picture zooms
    }
}

TEST_F(Iso_Test, LevelChangeRebuildsWithTheTurnAndAnEqualLevelDoesNothing) {
    // 2.0, then back to 1.5, then 1.50004 (equal within 1e-4), then Cancel.
    start("set 1256 2.0\nbutton 1\nset 1256 1.5\nbutton 1\nset 1256 1.50004\nbutton 1\nset 1256 3\nbutton 2\n");
    mf::Isosurface_Command();
    mf::Section_View& v = mf::The_Section_View();
    const int first_count = v.Iso_Vertex_Count;
    v.Mouse_Button = 1;
    v.Mouse_Position = {0.5f, 0.5f};
    mf::Iso_Pointer_Move_At(0.8f, 0.6f);
    mf::Iso_Pointer_Move_At(0.7f, 0.9f);
    const auto turned = v.Iso_Vertices;
    const auto frame = v.Cartesian_Box;

    mf::Iso_Levels_Command();
    EXPECT_FLOAT_EQ(v.Iso_Sigma_Level, 2.0f);
    EXPECT_NE(v.Iso_Vertex_Count, first_count);
    // The dialog showed the level as F4.1.
    EXPECT_EQ(record_count("\"field\":1256,\"value\":1.5,\"text\":\"1.5\""), 1u);

    mf::Iso_Levels_Command();
    ASSERT_EQ(v.Iso_Vertex_Count, first_count);
    // The rebuilt surface is turned as the dragged one was.
    for (std::size_t i = 0; i < turned.size(); ++i) {
        EXPECT_NEAR(v.Iso_Vertices[i].x, turned[i].x, 1e-4) << i;
        EXPECT_NEAR(v.Iso_Vertices[i].y, turned[i].y, 1e-4) << i;
        EXPECT_NEAR(v.Iso_Vertices[i].z, turned[i].z, 1e-4) << i;
    }
    // The frame is taken before the turn: that of the unturned surface.
    EXPECT_EQ(v.Cartesian_Box, frame);

    const std::size_t puts = record_count("\"kind\":\"bitmap\"");
    mf::Iso_Levels_Command();  // 1.50004
    mf::Iso_Levels_Command();  // Cancel
    EXPECT_FLOAT_EQ(v.Iso_Sigma_Level, 1.5f);
    EXPECT_EQ(record_count("\"kind\":\"bitmap\""), puts);
}

TEST_F(Iso_Test, LimitsBuildTheBoxAroundTheCentreAndResetRestoresTheCell) {
    // Range 3.0 around x/a 0.5 in a cell of a = 7: x within 0.5 -+ 1.5 / 7.
    start("set 1261 0.5\nset 1262 0.5\nset 1263 0.5\nset 1260 3.0\nbutton 1\n");
    mf::Isosurface_Command();
    mf::Section_View& v = mf::The_Section_View();
    const int whole = v.Iso_Vertex_Count;
    mf::Iso_Limits_Command();
    EXPECT_EQ(record_count("\"field\":1261,\"value\":0,\"text\":\"0.0000\""), 1u);
    EXPECT_EQ(record_count("\"field\":1260,\"value\":3,\"text\":\"3.00\""), 1u);
    EXPECT_TRUE(v.Iso_Frame_Fixed);
    ASSERT_GT(v.Iso_Vertex_Count, 0);
    EXPECT_LT(v.Iso_Vertex_Count, whole);
    const auto& m = mf::The_Map_Data();
    // Without links the centre is the mean of the vertices built.
    double sx = 0;
    for (const auto& p : v.Iso_Vertices) sx += p.x;
    EXPECT_NEAR(sx / v.Iso_Vertex_Count, 0.0, 1e-4);
    // The library rounds the box's ends to the nearest grid planes and
    // takes cubes from two planes below the lower one to one plane above
    // the upper one.
    float x0 = 1e9f, x1 = -1e9f;
    for (const auto& p : v.Iso_Vertices) {
        const auto f = fractional_of(p);
        for (int a = 0; a < 3; ++a) {
            const double h = 1.5 / m.Cell.Lengths[a], n = m.Grid_Size[a];
            EXPECT_GE(f[a], (std::lround((0.5 - h) * n) - 2) / n - 1e-5) << a;
            EXPECT_LE(f[a], (std::lround((0.5 + h) * n) + 1) / n + 1e-5) << a;
        }
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    }
    // The frame is not widened.
    EXPECT_FLOAT_EQ(v.Cartesian_Box[0], x0);
    EXPECT_FLOAT_EQ(v.Cartesian_Box[2], x1);

    mf::Iso_Reset_Graphics();
    EXPECT_FALSE(v.Iso_Frame_Fixed);
    EXPECT_EQ(v.Iso_Vertex_Count, whole);
}

TEST_F(Iso_Test, WithLinksTheSurfaceKeepsTheLinksCentreAndFrame) {
    // The fixture map's density in the links' cell (10 x 8 x 6) and group.
    start("button 1\n");
    links_map();
    mf::The_Mapforge_State().Job_Code = data_file("iso_links");
    mf::Isosurface_Command();
    mf::Section_View& v = mf::The_Section_View();
    ASSERT_TRUE(v.Links_Loaded);
    ASSERT_GT(v.Iso_Vertex_Count, 0);
    // The centre and the frame are the links' (hand values of the links test).
    EXPECT_NEAR(v.Link_Centre[0], 0.875f, 1e-6);
    EXPECT_NEAR(v.Cartesian_Box[0], -4.875f, 1e-5);
    EXPECT_NEAR(v.Cartesian_Box[5], 2.42f, 1e-5);
    // The vertices are taken off the links' centre: (10 f1, 8 f2, 6 f3)
    // less it puts every vertex back on the half-step lattice.
    const auto& n = mf::The_Map_Data().Grid_Size;
    for (const auto& p : v.Iso_Vertices) {
        const auto f = fractional_of(p);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(2 * f[a] * n[a], std::round(2 * f[a] * n[a]), 1e-3);
        }
    }

    // The limits (centre 0 0 0 as the dialog opens, OK): the box becomes
    // the links' fractional extremes, x -0.25..0.5, y -0.25..0.2,
    // z -0.5..0.3, the centre the origin, the links their plain Cartesian
    // positions and the frame their extremes, not widened: x -2.5..5,
    // y -2..1.6.
    mf::Iso_Limits_Command();
    EXPECT_EQ(v.Link_Centre, (std::array<float, 3>{0, 0, 0}));
    EXPECT_NEAR(v.Link_Cartesian[1][0], -2.5f, 1e-5);
    EXPECT_NEAR(v.Link_Cartesian[0][2], 1.8f, 1e-5);
    EXPECT_NEAR(v.Cartesian_Box[0], -2.5f, 1e-5);
    EXPECT_NEAR(v.Cartesian_Box[2], 5.0f, 1e-5);
    EXPECT_NEAR(v.Cartesian_Box[3], -2.0f, 1e-5);
    EXPECT_NEAR(v.Cartesian_Box[5], 1.6f, 1e-5);
    for (const auto& p : v.Iso_Vertices) {
        EXPECT_GE(p.x / 10.0, (std::lround(-0.25 * n[0]) - 2.0) / n[0] - 1e-5);
        EXPECT_LE(p.x / 10.0, (std::lround(0.5 * n[0]) + 1.0) / n[0] + 1e-5);
        EXPECT_GE(p.z / 6.0, (std::lround(-0.5 * n[2]) - 2.0) / n[2] - 1e-5);
        EXPECT_LE(p.z / 6.0, (std::lround(0.3 * n[2]) + 1.0) / n[2] + 1e-5);
    }
}

TEST_F(Iso_Test, LevelBeyondTheDensityGivesAnEmptyPicture) {
    start("");
    mf::The_Section_View().Iso_Sigma_Level = 100.0f;
    mf::Isosurface_Command();
    const mf::Section_View& v = mf::The_Section_View();
    EXPECT_EQ(v.Iso_Vertex_Count, 0);
    EXPECT_TRUE(drawn().empty());
    // The frame of no vertices is still a usable one.
    EXPECT_LT(v.Cartesian_Box[0], v.Cartesian_Box[2]);
    EXPECT_LT(v.Cartesian_Box[3], v.Cartesian_Box[5]);
}

}  // namespace

#ifdef MAPFORGE_EXE
// The real program under the headless backend: the binary map with its
// links file beside it, named at the start (the plot mode opens), the Isosurface kind, a drag with
// button 1, the level dialog, and the way out.
TEST(Iso_Program, BuildDragAndLevelChangeInTheProgram) {
    namespace fs = std::filesystem;
    const fs::path root = fs::weakly_canonical(fs::path(MAPFORGE_SCRATCH) / ("iso_program_" + std::to_string(::getpid())));
    fs::remove_all(root);
    const fs::path home = root / "home", data = root / "data";
    fs::create_directories(home);
    fs::create_directories(data);
    fs::copy_file(data_file("numpy_map.bin"), data / "numpy_map.bin");
    // Two entries (the map's two atoms) linked to each other.
    std::ofstream(data / "numpy_map.enl") << "! links\n1 1 1 2\n2 1 1 1\n";
    // A map named at the start opens the plot mode at once.
    const std::vector<std::string> script{"tool 40076",
                                          "press 102 1 0.5 0.5",
                                          "move 102 0.7 0.5",
                                          "release 102 1 0.7 0.5",
                                          "tool 40047",
                                          "set 1256 0.5",
                                          "button 1",
                                          "tool 40033",
                                          "close 0",
                                          "close 0"};
    const auto run = kestrel::testing::Run_Headless(MAPFORGE_EXE, root, data, {"HOME=" + home.string(), "PATH=/usr/bin:/bin"},
                                                    {"numpy_map.bin"}, script, true);
    ASSERT_EQ(run.status, 0) << run.errors;
    auto count = [&](const std::string& text) {
        return std::count_if(run.record.begin(), run.record.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_EQ(count("\"title\":\"Error Message\""), 0);
    EXPECT_EQ(count("{\"call\":\"WMenuSetState\",\"item\":40076,\"kind\":\"checked\",\"value\":\"checked\"}"), 1);
    EXPECT_EQ(count("{\"call\":\"WMenuSetState\",\"item\":40038,\"kind\":\"enabled\",\"value\":\"disabled\"}"), 1);
    EXPECT_EQ(count("{\"call\":\"WDialogLoad\",\"dialog\":120}"), 1);
    // The surface drawn at the start, after the drag and after the level
    // change: depth-coloured polygons, and the one link line each time.
    EXPECT_GE(count("\"kind\":\"polygon\""), 3);
    EXPECT_GE(count("\"bitmap\":1,\"kind\":\"line\""), 3);
    if (!::testing::Test::HasFailure()) fs::remove_all(root);
}
#endif
