// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's texts and resources: the status-bar texts of a cell, a space
// group and a reflection, the texts of the plane-angles grid, and the menu,
// tool bars, tips, status parts and enable matrix against the program's
// documented tables (transcribed here from the documentation, not from the
// code).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "resources.hpp"
#include "shell.hpp"

namespace kestrel::spotscope {
namespace {

TEST(SpotscopeShellTexts, CellStatusText) {
    struct Case {
        Vec3<float> lengths, angles;
        std::string want;
    };
    // F12.4 three times, F8.2 three times, trailing blanks cut: 5.64 is
    // "5.6400" right-justified in 12 columns, 90 is "90.00" in 8.
    const std::vector<Case> cases = {
        {{5.64f, 5.64f, 5.64f}, {90, 90, 90}, "      5.6400      5.6400      5.6400   90.00   90.00   90.00"},
        {{5.1f, 6.22f, 17.333f}, {70.5f, 80.25f, 60}, "      5.1000      6.2200     17.3330   70.50   80.25   60.00"},
        {{123.45f, 5, 5}, {90, 120, 90}, "    123.4500      5.0000      5.0000   90.00  120.00   90.00"},
    };
    for (const auto& c : cases) {
        crystal::Crystal_Cell cell;
        crystal::Build_Crystal_Cell(c.lengths, c.angles, cell);
        EXPECT_EQ(Cell_Status_Text(cell), c.want);
    }
}

TEST(SpotscopeShellTexts, SpaceGroupStatusText) {
    symmetry::Space_Group_Data g;
    symmetry::Set_SpaceGroup("F m -3 m", g);
    EXPECT_EQ(Space_Group_Status_Text(g), "F m -3 m");
    // Without a Hermann-Mauguin symbol the Hall symbol stands, left-adjusted.
    g.HM_Symbol = std::string(20, ' ');
    g.Hall_Symbol = "  -F 4 2 3       ";
    EXPECT_EQ(Space_Group_Status_Text(g), "-F 4 2 3");
    EXPECT_EQ(Space_Group_Status_Text(symmetry::Space_Group_Data{}), "Unknown");
}

TEST(SpotscopeShellTexts, HklStatusText) {
    // Each index as I5, left-adjusted and cut, joined by two blanks.
    EXPECT_EQ(Hkl_Status_Text(1, -2, 10), "1  -2  10");
    EXPECT_EQ(Hkl_Status_Text(0, 0, 0), "0  0  0");
    EXPECT_EQ(Hkl_Status_Text(99999, -9999, 0), "99999  -9999  0");
    EXPECT_EQ(Hkl_Status_Text(-123, 45, -6), "-123  45  -6");
}

TEST(SpotscopeShellTexts, PlaneGridTexts) {
    // Each index in 4 columns, nothing else between.
    EXPECT_EQ(Plane_Basis_Text({1, 0, 0}, {0, 1, -1}), "(   1   0   0)  (   0   1  -1)");
    EXPECT_EQ(Plane_Basis_Text({-12, 3, 100}, {0, 0, 0}), "( -12   3 100)  (   0   0   0)");
    // (1 0 0) x (0 1 -1) = (0 1 1); (2 0 0) x (0 2 0) = (0 0 4), the axis [0 0 1].
    EXPECT_EQ(Zone_Axis_Text({0, 1, 1}), "[   0   1   1]");
    EXPECT_EQ(Zone_Axis_Text({0, 0, 4}), "[   0   0   1]");
    EXPECT_EQ(Zone_Axis_Text({-2, 4, 6}), "[  -1   2   3]");
    EXPECT_EQ(Zone_Axis_Text({0, 0, 0}), "[   0   0   0]");
}

// ---------------------------------------------------------------- resources

struct Flat_Item {
    int parent;
    std::string text, accelerator, status;
};

void flatten(const std::vector<gui::Menu_Item>& items, int parent, std::map<int, Flat_Item>& out,
             std::vector<std::string>& order) {
    for (const auto& i : items) {
        if (i.separator) {
            order.push_back("-");
            continue;
        }
        out[i.id] = {parent, i.text, i.accelerator, i.status};
        order.push_back(std::to_string(i.id));
        if (!i.children.empty()) flatten(i.children, i.id, out, order);
    }
}

TEST(SpotscopeResources, MenuItemsPopupsAndSeparators) {
    // id, popup holding it, text.
    const std::vector<std::tuple<int, int, std::string>> want = {
        {40001, 0, "File"},           {40002, 0, "View"},
        {40003, 0, "Settings"},       {40026, 0, "Calculations"},
        {40004, 0, "Help"},           {40007, 40001, "Open"},
        {40115, 40001, "Edit input GNI file"}, {40018, 40001, "Open a file in editor"},
        {40010, 40001, "Close"},      {40107, 40001, "Print"},
        {40011, 40001, "Export Plot"}, {40008, 40011, "PostScript File"},
        {40009, 40011, "Enhanced Windows Metafile"}, {40113, 40001, "Exit"},
        {40015, 40002, "Direction"},  {40114, 40015, "a*"},
        {40101, 40015, "b*"},         {40102, 40015, "c*"},
        {40016, 40002, "Intensities"}, {40013, 40016, "I_Obs"},
        {40014, 40016, "I_Calc"},     {40017, 40016, "( I_Obs - I_Calc)"},
        {40022, 40002, "List Reflections"}, {40012, 40003, "Resolucion circles"},
        {40019, 40003, "Change Unit Cells"}, {40024, 40003, "Dynamic Change of Unit Cell"},
        {40020, 40003, "Change Space Group"}, {40021, 40003, "Change d_min"},
        {40025, 40003, "Setting Limits in XYZ"}, {40023, 40003, "Change ED-planes angles"},
        {40027, 40026, "Determine Unit Cell"}, {40005, 40004, "About Spotscope"},
        {40006, 40004, "Spotscope Help"},
    };
    const auto menu = Spotscope_Menu();
    EXPECT_EQ(menu.id, 30001);
    std::map<int, Flat_Item> got;
    std::vector<std::string> order;
    flatten(menu.items, 0, got, order);
    EXPECT_EQ(got.size(), want.size());
    for (const auto& [id, parent, text] : want) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(got.count(id));
        EXPECT_EQ(got[id].parent, parent);
        EXPECT_EQ(got[id].text, text);
    }
    // The separators: after Close, after the Export popup, after the
    // Direction popup and after the Intensities popup.
    auto after = [&](const std::string& id) {
        for (std::size_t i = 0; i + 1 < order.size(); ++i)
            if (order[i] == id) return order[i + 1];
        return std::string();
    };
    EXPECT_EQ(after("40010"), "-");
    EXPECT_EQ(after("40009"), "-");  // the last entry of the Export popup
    EXPECT_EQ(after("40102"), "-");  // the last of Direction
    EXPECT_EQ(after("40017"), "-");  // the last of Intensities
    EXPECT_EQ(std::count(order.begin(), order.end(), "-"), 4);
    // The items carrying a status text or a shortcut key; every other has
    // neither.
    const std::map<int, std::string> status = {
        {40113, "Exit of the Spotscope Program"},
        {40008, "Export current plot to PostScript File"},
        {40009, "Export current Plot to EMF file"},
        {40107, "Print current plot"},
        {40012, "Set resolution circles"},
    };
    const std::map<int, std::string> keys = {{40007, "Ctrl+O"}, {40006, "F1"}};
    for (const auto& [id, flat] : got) {
        SCOPED_TRACE(id);
        EXPECT_EQ(flat.status, status.count(id) ? status.at(id) : "");
        EXPECT_EQ(flat.accelerator, keys.count(id) ? keys.at(id) : "");
    }
}

TEST(SpotscopeResources, ToolBarsAndTips) {
    // The buttons in order, ";" a separator.
    const std::map<int, std::string> want = {
        {30101, "40007, 40010; 40115; 40107; 40117, 40112; 40108; 40113"},
        {30102, "40114, 40101, 40102; 40103; 40104, 40110; 40111; 40105, 40106; 40109"},
        {30103, "40105, 40109; 40118, 40116; 40120, 40122; 40119"},
    };
    const std::map<int, std::string> tips = {
        {40007, "Open Data File"}, {40010, "Close Data File"}, {40101, "View in b*"}, {40102, "View in c*"},
        {40103, "View on User choice"}, {40104, "Up direction"}, {40105, "Observed reflections"},
        {40106, "Show the Systematic abscenses"}, {40107, "Print Plot"}, {40108, "Help"},
        {40109, "Plot reciprocal cell"}, {40110, "Down direction"}, {40111, "Active the resolution circles"},
        {40112, "3D Visualization"}, {40113, "Exit of the Spotscope Program"}, {40114, "View in a*"},
        {40115, "Edit input file"}, {40116, "Rotation on Z axis"}, {40117, "2D Visualization"},
        {40118, "Rotation on X or Y axis"}, {40119, "Zoom"}, {40120, "Traslation"}, {40122, "Locate new center"},
    };
    for (const auto& [id, text] : want) {
        SCOPED_TRACE(id);
        const auto bar = Spotscope_Tool_Bar(id);
        EXPECT_EQ(bar.id, id);
        std::string got;
        bool pending_separator = false;
        for (const auto& b : bar.buttons) {
            if (b.separator) {
                pending_separator = true;
                continue;
            }
            if (!got.empty()) got += pending_separator ? "; " : ", ";
            pending_separator = false;
            got += std::to_string(b.id);
            ASSERT_TRUE(tips.count(b.id));
            EXPECT_EQ(b.tooltip, tips.at(b.id));
            // A text the button shows, so that the buttons can be told apart.
            EXPECT_FALSE(b.label.empty()) << b.id;
        }
        EXPECT_EQ(got, text);
        EXPECT_FALSE(bar.buttons.front().separator);
        EXPECT_FALSE(bar.buttons.back().separator);
    }
    for (const auto& [id, tip] : tips) {
        EXPECT_EQ(Tool_Tip(id), tip);
    }
    EXPECT_EQ(Tool_Tip(40121), "");
}

TEST(SpotscopeResources, StatusParts) {
    const std::vector<std::tuple<int, int, std::string>> want = {
        {900, 0, "Cell Parameters:"}, {5000, 1, ""}, {720, 0, "Space group:"}, {850, 1, ""},
        {290, 0, "HKL:"},             {600, 1, ""},  {-1, 0, ""}};
    const auto& parts = Status_Parts();
    ASSERT_EQ(parts.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(parts[i].width, std::get<0>(want[i])) << i;
        EXPECT_EQ(parts[i].style, std::get<1>(want[i])) << i;
        EXPECT_EQ(parts[i].label, std::get<2>(want[i])) << i;
    }
}

TEST(SpotscopeResources, EnableMatrix) {
    // At the start of the loop: Close, Print, 2D and 3D disabled. Open to the
    // plane view: those four enabled, Change ED-planes angles disabled. Open
    // to the lattice view: Close, Print, 3D enabled, 2D disabled (the angles
    // command follows the planes). Close: Close, Print, 2D, 3D disabled.
    using R = Rule;
    const std::map<int, std::array<R, 4>> want = {
        {40010, {R::Disable, R::Enable, R::Enable, R::Disable}},
        {40107, {R::Disable, R::Enable, R::Enable, R::Disable}},
        {40117, {R::Disable, R::Enable, R::Disable, R::Disable}},
        {40112, {R::Disable, R::Enable, R::Enable, R::Disable}},
        {40023, {R::Keep, R::Disable, R::Keep, R::Keep}},
    };
    const auto& m = Enable_Matrix();
    EXPECT_EQ(m.size(), want.size());
    for (const auto& r : m) {
        SCOPED_TRACE(r.command);
        ASSERT_TRUE(want.count(r.command));
        const auto& w = want.at(r.command);
        EXPECT_EQ(r.start, w[0]);
        EXPECT_EQ(r.plane_open, w[1]);
        EXPECT_EQ(r.lattice_open, w[2]);
        EXPECT_EQ(r.close, w[3]);
    }
}

}  // namespace
}  // namespace kestrel::spotscope
