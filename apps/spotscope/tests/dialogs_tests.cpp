// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialogs as a user works them: each routine is called with a
// headless script queued (fields typed, boxes ticked, cells entered, the
// colour chooser answered, OK or Cancel pressed), then the records and the
// error boxes of the record are checked. The modeless dialogs' changes go
// through Dialog_Field_Changed as the program's loop hands them on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dialogs.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/win.hpp"
#include "mouse.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "state.hpp"

namespace ss = kestrel::spotscope;
namespace gui = kestrel::gui;
namespace cr = kestrel::crystal;

namespace {

// A fresh headless layer with the dialogs registered, and fresh records:
// a cubic crystal (a = 4) in P m -3 m with d_min 1 and limits of +-1.
struct Session {
    explicit Session(const std::string& script) {
        gui::Gui_Start_Headless(script, "", true);
        gui::WindowOpen("dialogs test", 800, 600);
        ss::The_Crystal() = ss::Viewed_Crystal{};
        ss::The_View() = ss::View_State{};
        ss::The_Planes() = ss::ED_Plane_Set{};
        ss::Cell_Moves_With_Mouse() = {true, true, true};
        auto& c = ss::The_Crystal();
        cr::Build_Crystal_Cell({4, 4, 4}, {90, 90, 90}, c.cells[0]);
        c.cell_count = 1;
        kestrel::symmetry::Set_SpaceGroup("P m -3 m", c.space_group);
        ss::Load_Spotscope_Dialogs();
    }
    ~Session() { gui::Gui_End(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

// The texts of the error boxes shown so far.
std::vector<std::string> error_boxes() {
    std::vector<std::string> out;
    const std::string tag = "\"text\":\"";
    for (const auto& line : gui::Headless_Record()) {
        if (line.find("\"call\":\"WMessageBox\"") == std::string::npos ||
            line.find("\"title\":\"Error Message\"") == std::string::npos)
            continue;
        const auto p = line.find(tag) + tag.size();
        out.push_back(line.substr(p, line.find('"', p) - p));
    }
    return out;
}

// The program's loop in small: every action the script still holds, field
// changes handed to the dialogs' handler.
void pump() {
    while (const auto m = gui::Peek_Message())
        if (m->kind == gui::Message_Kind::Field_Changed) ss::Dialog_Field_Changed(*m);
}

}  // namespace

// Dialog 111: fewer than six numbers are refused with the box and cell 1
// stays; six rebuild it (volume of 6 7 8 90 100 90: abc sin(beta) = 336 x
// 0.984808 = 330.895); parameters spanning no volume (10 10 170 degrees:
// 1 - 3 cos^2(10) - 2 cos^3(10) < 0) show the library's refusal and leave
// the saved cell; Cancel changes nothing.
TEST(SpotscopeUnitCellDialog, FirstCellReadRefusedOrRebuilt) {
    struct Case {
        const char* script;
        bool cancelled;
        std::vector<std::string> boxes;
        float a, beta, volume;
    };
    const Case cases[] = {
        {"set 1042 \"5 5 5 90 90\"\nbutton 1 111\n", false,
         {"6 real numbers should be given for the cell parameters"}, 4, 90, 64},
        {"set 1042 \"6 7 8 90 100 90\"\nbutton 1\n", false, {}, 6, 100, 330.895f},
        {"set 1042 \"5 5 5 10 10 170\"\nbutton 1\n", false, {" Bad cell parameters "}, 4, 90, 64},
        {"set 1042 \"6 7 8 90 100 90\"\nbutton 2\n", true, {}, 4, 90, 64},
        {"set 1042\nbutton 1\n", false, {}, 4, 90, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Session s(c.script);
        bool cancelled = false;
        ss::Dialog_Unit_Cell(cancelled);
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_EQ(error_boxes(), c.boxes);
        const auto& cell = ss::The_Crystal().cells[0];
        EXPECT_NEAR(cell.Lengths[0], c.a, 1e-5);
        EXPECT_NEAR(cell.Angles[1], c.beta, 1e-4);
        EXPECT_NEAR(cell.Cell_Volume, c.volume, 2e-3);
        EXPECT_EQ(ss::The_Crystal().cell_count, 1);
    }
}

// The filling (3F11.5, 3F10.3) and the further cells: with box 1044
// cleared only the first field counts and the count stays; with it ticked
// a second and a third cell are added; a third without a second is not
// taken (the count would show a cell never given); three cells read back
// unchanged stay as they were.
TEST(SpotscopeUnitCellDialog, FurtherCellsFollowTheBox) {
    {
        Session s("set 1043 \"3 3 3 90 90 90\"\nbutton 1\n");
        bool cancelled = true;
        ss::Dialog_Unit_Cell(cancelled);
        EXPECT_EQ(ss::The_Crystal().cell_count, 1);
        // The field as filled: "    4.00000" three times, "    90.000" three times.
        bool seen = false;
        for (const auto& l : gui::Headless_Record())
            seen |= l.find("\"field\":1042,\"text\":\"    4.00000    4.00000    4.00000    90.000    90.000    90.000\"") !=
                    std::string::npos;
        EXPECT_TRUE(seen);
    }
    {
        Session s("set 1043 \"3 3 3 90 90 90\"\nset 1045 \"2 2 2 90 90 120\"\ncheck 1044 1\nbutton 1\n");
        bool cancelled = true;
        ss::Dialog_Unit_Cell(cancelled);
        const auto& c = ss::The_Crystal();
        EXPECT_EQ(c.cell_count, 3);
        EXPECT_NEAR(c.cells[1].Lengths[0], 3.0f, 1e-6);
        EXPECT_NEAR(c.cells[2].Angles[2], 120.0f, 1e-4);
    }
    {
        Session s("set 1045 \"2 2 2 90 90 120\"\ncheck 1044 1\nbutton 1\n");
        bool cancelled = true;
        ss::Dialog_Unit_Cell(cancelled);
        EXPECT_EQ(ss::The_Crystal().cell_count, 1);
    }
    {
        Session s("check 1044 1\nbutton 1\n");
        auto& c = ss::The_Crystal();
        cr::Build_Crystal_Cell({5.1f, 6.2f, 7.3f}, {80.5f, 85.25f, 95.125f}, c.cells[1]);
        cr::Build_Crystal_Cell({9.5f, 9.5f, 12.25f}, {90, 90, 120}, c.cells[2]);
        c.cell_count = 3;
        const auto before = c.cells;
        bool cancelled = true;
        ss::Dialog_Unit_Cell(cancelled);
        EXPECT_EQ(c.cell_count, 3);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(c.cells[i].Lengths[k], before[i].Lengths[k], 1e-5);
                EXPECT_NEAR(c.cells[i].Angles[k], before[i].Angles[k], 1e-3);
            }
    }
}

// Dialog 105 with Basis_From_Direction: the two plane vectors h of a zone
// [uvw] satisfy h . uvw = 0 (the reciprocal plane perpendicular to a direct
// direction) and are not parallel; for the cubic cell and [001] the
// shortest ones are the unit vectors along a* and b* (|h| = 1 in indices).
// Cancel, an empty text or fewer than three numbers give -1; the zero
// direction has no plane (1) and the view keeps its direction. A direction
// typed that does not read, and one without a plane, are said in a box.
TEST(SpotscopeZoneAxisDialog, BasisPerpendicularToTheZone) {
    struct Case {
        const char* script;
        std::array<float, 6> cell;
        int result;
        const char* box;  // the text of the box shown ("": none)
    };
    const Case cases[] = {
        {"set 1034 \"0 0 1\"\nbutton 1\n", {4, 4, 4, 90, 90, 90}, 0, ""},
        {"set 1034 \"1 1 0\"\nbutton 1\n", {5, 6, 7, 70, 80, 60}, 0, ""},
        {"set 1034 \"1 -2 3\"\nbutton 1\n", {5, 6, 7, 100, 95, 80}, 0, ""},
        {"set 1034 \"0 0 1\"\nbutton 2\n", {4, 4, 4, 90, 90, 90}, -1, ""},
        {"set 1034 \"1 2\"\nbutton 1\n", {4, 4, 4, 90, 90, 90}, -1,
         "The direction [uvw] \\\"1 2\\\" is not three numbers u v w: the view is kept"},
        {"set 1034 \"1 1 x\"\nbutton 1\n", {4, 4, 4, 90, 90, 90}, -1,
         "The direction [uvw] \\\"1 1 x\\\" is not three numbers u v w: the view is kept"},
        {"button 1\n", {4, 4, 4, 90, 90, 90}, -1, ""},
        {"set 1034 \"0 0 0\"\nbutton 1\n", {4, 4, 4, 90, 90, 90}, 1,
         "No lattice plane is perpendicular to the direction [0 0 0]: the view is kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Session s(c.script);
        auto& crystal = ss::The_Crystal();
        cr::Build_Crystal_Cell({c.cell[0], c.cell[1], c.cell[2]}, {c.cell[3], c.cell[4], c.cell[5]}, crystal.cells[0]);
        ss::The_View().view_direction = 3;
        EXPECT_EQ(ss::Dialog_Zone_Axis(), c.result);
        std::vector<std::string> boxes;
        for (const auto& line : gui::Headless_Record())
            if (line.find("\"call\":\"WMessageBox\"") != std::string::npos) boxes.push_back(line);
        if (*c.box == '\0') {
            EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(c.box), std::string::npos) << boxes[0];
        }
        const auto& v = ss::The_View();
        if (c.result != 0) {
            EXPECT_EQ(v.view_direction, 3);
            continue;
        }
        EXPECT_EQ(v.view_direction, 4);
        const auto& z = v.zone_axis;
        for (const auto& h : v.user_axes) {
            EXPECT_EQ(h[0] * z[0] + h[1] * z[1] + h[2] * z[2], 0);
        }
        const auto& h1 = v.user_axes[0];
        const auto& h2 = v.user_axes[1];
        const int cross[3] = {h1[1] * h2[2] - h1[2] * h2[1], h1[2] * h2[0] - h1[0] * h2[2], h1[0] * h2[1] - h1[1] * h2[0]};
        EXPECT_TRUE(cross[0] != 0 || cross[1] != 0 || cross[2] != 0);
        if (c.cell[0] == 4) {
            EXPECT_EQ(std::abs(h1[0]) + std::abs(h1[1]) + std::abs(h1[2]), 1);
            EXPECT_EQ(std::abs(h2[0]) + std::abs(h2[1]) + std::abs(h2[2]), 1);
        }
    }
}

// Dialog 109: a symbol or a number builds the group (P 21/c is number 14);
// an unknown symbol shows the library's message and the saved group stays
// (P m -3 m, number 221); Cancel or a blank text change nothing.
TEST(SpotscopeSpaceGroupDialog, SymbolTakenOrSavedGroupRestored) {
    struct Case {
        const char* script;
        bool cancelled;
        int number;
        bool box;
    };
    const Case cases[] = {
        {"set 1039 \"P 21/c\"\nbutton 1\n", false, 14, false},
        {"set 1039 \"62\"\nbutton 1\n", false, 62, false},
        {"set 1039 \"Q 7 z\"\nbutton 1\n", false, 221, true},
        {"set 1039 \"P 21/c\"\nbutton 2\n", true, 221, false},
        {"set 1039\nbutton 1\n", false, 221, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Session s(c.script);
        bool cancelled = !c.cancelled;
        ss::Dialog_Space_Group(cancelled);
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_EQ(ss::The_Crystal().space_group.Group_Number, c.number);
        EXPECT_EQ(ss::The_Crystal().space_group.Operators.size(), c.number == 221 ? 48u : c.number == 14 ? 4u : 8u);
        EXPECT_EQ(error_boxes().size(), c.box ? 1u : 0u);
    }
}

// Dialog 110: a smaller d_min resets the limits to -+1/d_min, a larger one
// leaves them; a d_min of 0, below 0, beyond single precision (1e39) or so
// small that 1/d_min overflows it (1e-44) is refused with a message and the
// old value kept (it divides every reciprocal length), the other fields
// still taken; a wavelength of 0 likewise; Cancel changes nothing.
TEST(SpotscopeResolutionDialog, LimitsResetOnlyWhenDMinFalls) {
    struct Case {
        const char* script;
        float d_min, d_max, lambda, limit;
        const char* box;
    };
    const Case cases[] = {
        {"set 1040 0.5\nset 1065 40\nset 1041 0.7107\nbutton 1\n", 0.5f, 40, 0.7107f, 2.0f, nullptr},
        {"set 1040 2\nbutton 1\n", 2.0f, 50, 1.54056f, 0.3f, nullptr},
        {"set 1040 0\nset 1041 1.2\nbutton 1\n", 1.0f, 50, 1.2f, 0.3f, "d_min must be a positive number"},
        {"set 1040 -1\nbutton 1\n", 1.0f, 50, 1.54056f, 0.3f, "d_min must be a positive number"},
        {"set 1040 1e39\nbutton 1\n", 1.0f, 50, 1.54056f, 0.3f, "d_min must be a positive number"},
        {"set 1040 1e-44\nbutton 1\n", 1.0f, 50, 1.54056f, 0.3f, "d_min must be a positive number"},
        {"set 1041 0\nbutton 1\n", 1.0f, 50, 1.54056f, 0.3f, "wavelength must be a positive number"},
        {"set 1040 0.5\nbutton 2\n", 1.0f, 50, 1.54056f, 0.3f, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Session s(c.script);
        auto& crystal = ss::The_Crystal();
        crystal.limits = {-0.3f, -0.3f, -0.3f, 0.3f, 0.3f, 0.3f};
        bool cancelled = false;
        ss::Dialog_Resolution_Wavelength(cancelled);
        EXPECT_FLOAT_EQ(crystal.d_min, c.d_min);
        EXPECT_FLOAT_EQ(crystal.d_max, c.d_max);
        EXPECT_FLOAT_EQ(crystal.wavelength, c.lambda);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(crystal.limits[i], -c.limit);
            EXPECT_FLOAT_EQ(crystal.limits[i + 3], c.limit);
        }
        const auto boxes = error_boxes();
        ASSERT_EQ(boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_NE(boxes[0].find(c.box), std::string::npos) << boxes[0];
        }
    }
}

// Dialog 116: the six cells read back, the default box giving -+1/d_min
// (d_min 0.8: 1.25), an unreadable cell keeping its limit, Cancel nothing.
TEST(SpotscopeLimitsDialog, CellsOrDefaults) {
    struct Case {
        const char* script;
        std::array<float, 6> limits;
        bool cancelled;
    };
    const Case cases[] = {
        {"cell 1063 1 1 -0.5\ncell 1063 3 2 0.75\nbutton 1\n", {-0.5f, -1, -1, 1, 1, 0.75f}, false},
        {"cell 1063 2 1 abc\nbutton 1\n", {-1, -1, -1, 1, 1, 1}, false},
        {"cell 1063 1 1 -0.5\ncheck 1064 1\nbutton 1\n", {-1.25f, -1.25f, -1.25f, 1.25f, 1.25f, 1.25f}, false},
        {"cell 1063 1 1 -0.5\nbutton 2\n", {-1, -1, -1, 1, 1, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Session s(c.script);
        auto& crystal = ss::The_Crystal();
        crystal.d_min = 0.8f;
        bool cancelled = !c.cancelled;
        ss::Dialog_XYZ_Limits(cancelled);
        EXPECT_EQ(cancelled, c.cancelled);
        for (int i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(crystal.limits[i], c.limits[i]) << i;
        }
    }
}

// Dialog 103: rows 2 and 4 of the first block and row 1 of the second
// checked give three circles in the order 2, 4, 6 with their slot colours;
// a checked row whose d is empty (slot 5) is dropped; a colour chosen for
// an unchecked row (slot 3) paints its swatch but adds no circle, one
// chosen for slot 2 goes with that circle (1, 2, 3 is 1 + 256 x 2 + 65536
// x 3). d_min 0 is refused (message, old value kept) while the circles are
// still taken. Cancel changes nothing; a stored circle is shown checked and
// comes back unchanged through OK.
TEST(SpotscopeResolutionCirclesDialog, TableRebuiltInSlotOrder) {
    const std::string work =
        "cell 1009 2 2 1\ncell 1009 2 3 2.5\n"
        "cell 1009 4 2 1\ncell 1009 4 3 1.25\n"
        "cell 1009 1 7 1\ncell 1009 1 8 0.9\n"
        "cell 1009 5 2 1\n"
        "cell 1009 3 5 1\nenter 1009 3 5\ncolour 10 20 30\n"
        "cell 1009 2 5 1\nenter 1009 2 5\ncolour 1 2 3\n";
    struct Case {
        std::string script;
        int stored;
        float d_min;
        int count;
        std::size_t boxes;
    };
    const Case cases[] = {
        {work + "set 1005 0.75\nbutton 1\n", 0, 0.75f, 3, 0},
        {work + "set 1005 0\nbutton 1\n", 0, 1.0f, 3, 1},
        {work + "set 1005 0.5\nbutton 2\n", 0, 1.0f, 0, 0},
        {"button 1\n", 1, 1.0f, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Session s(c.script);
        auto& v = ss::The_View();
        for (int i = 0; i < 10; ++i) v.resolution_circles[i] = {1000 + i, -1.0f};
        if (c.stored) v.resolution_circles[0] = {77, 3.0f};
        v.resolution_circle_count = c.stored;
        ss::Dialog_Resolution_Circles();
        EXPECT_FLOAT_EQ(ss::The_Crystal().d_min, c.d_min);
        EXPECT_EQ(error_boxes().size(), c.boxes);
        // The ticked circle 5 without its d is named when OK takes the table.
        std::size_t named = 0;
        for (const auto& line : gui::Headless_Record())
            named += line.find("The resolution circle 5 is ticked without a d-spacing that reads: not drawn") !=
                     std::string::npos;
        EXPECT_EQ(named, c.count == 3 ? 1u : 0u);
        ASSERT_EQ(v.resolution_circle_count, c.count);
        if (c.stored) {
            EXPECT_FLOAT_EQ(v.resolution_circles[0].d, 3.0f);
            EXPECT_EQ(v.resolution_circles[0].colour, 77);
            continue;
        }
        if (c.count == 0) continue;
        EXPECT_FLOAT_EQ(v.resolution_circles[0].d, 2.5f);
        EXPECT_EQ(v.resolution_circles[0].colour, 1 + 256 * 2 + 65536 * 3);
        EXPECT_FLOAT_EQ(v.resolution_circles[1].d, 1.25f);
        EXPECT_EQ(v.resolution_circles[1].colour, 1003);
        EXPECT_FLOAT_EQ(v.resolution_circles[2].d, 0.9f);
        EXPECT_EQ(v.resolution_circles[2].colour, 1005);
        // The swatch of slot 3 (row 3, column 4) painted (10, 20, 30).
        bool painted = false;
        for (const auto& l : gui::Headless_Record())
            painted |= l.find("\"call\":\"WGridColourCell\"") != std::string::npos &&
                       l.find("\"column\":4,\"row\":3") != std::string::npos &&
                       l.find("[10,20,30]") != std::string::npos;
        EXPECT_TRUE(painted);
        // The numbers of the slots written with two digits: "01" in row 1,
        // column 1 and "10" in row 5, column 6.
        int numbers = 0;
        for (const auto& l : gui::Headless_Record())
            numbers += l.find("\"column\":1,\"row\":1,\"text\":\"01\"") != std::string::npos ||
                       l.find("\"column\":6,\"row\":5,\"text\":\"10\"") != std::string::npos;
        EXPECT_EQ(numbers, 2);
    }
}

// Dialog 106 (modeless): a tick in the first grid draws cell 2's grid, one
// in the second stops cell 1 moving; the ranges take numbers from -25 to
// 25 and skip others.
TEST(SpotscopeReciprocalCellsDialog, ChangesReachTheFlagsAndRanges) {
    Session s(
        "cell 1035 1 2 1\nenter 1035 1 2\n"
        "cell 1036 1 1 0\nenter 1036 1 1\n"
        "cell 1046 1 1 -3\ncell 1046 2 1 4\ncell 1046 3 2 30\ncell 1046 4 3 x\nenter 1046 1 1\n");
    auto& c = ss::The_Crystal();
    cr::Build_Crystal_Cell({5, 5, 5}, {90, 90, 90}, c.cells[1]);
    c.cell_count = 2;
    auto& v = ss::The_View();
    v.cell_grid_range[1][0] = {-1, 1};
    v.cell_grid_range[0][1] = {-2, 2};
    ss::Dialog_Reciprocal_Cells();
    pump();
    EXPECT_FALSE(v.cell_grid_shown[0]);
    EXPECT_TRUE(v.cell_grid_shown[1]);
    EXPECT_FALSE(ss::Cell_Moves_With_Mouse()[0]);
    EXPECT_TRUE(ss::Cell_Moves_With_Mouse()[1]);
    EXPECT_EQ(v.cell_grid_range[0][0], (std::array<int, 2>{-3, 4}));
    EXPECT_EQ(v.cell_grid_range[0][1], (std::array<int, 2>{-2, 2}));  // 30 is out of range
    EXPECT_EQ(v.cell_grid_range[1][0], (std::array<int, 2>{-1, 1}));  // "x" does not read
    gui::WDialogSelect(106);
    EXPECT_EQ(gui::Grid_Cell_State(1035, 3, 1), gui::Cell_State::Disabled);
}

// Dialog 112 (modeless): "UnCheck all except plane #" with 3 leaves plane
// 3 alone active, "Check All" all of them again and clears the other box;
// an angle typed into column 4 of a checked row becomes its reference
// angle, one that does not read leaves it.
TEST(SpotscopePlaneAnglesDialog, SwitchesAndAngles) {
    Session s(
        "set 1049 3\ncheck 1048 1\nchange 1048 1048\n"
        "cell 1043 2 4 45\nenter 1043 2 4\n"
        "check 1047 1\nchange 1047 1047\n"
        "cell 1043 1 4 abc\nenter 1043 1 4\n");
    auto& p = ss::The_Planes();
    p.count = 4;
    for (int i = 0; i < 4; ++i) {
        p.planes[i].u1 = 0.5f;
        p.planes[i].u2 = 0.6f;
        p.planes[i].angle = 90.0f;
        p.planes[i].reference_angle = 10.0f * i;
        p.titles[i] = "plane " + std::to_string(i + 1);
    }
    ss::Dialog_ED_Plane_Angles();
    gui::WDialogSelect(112);
    EXPECT_EQ(gui::WGridGetCellString(1043, 2, 1), "  0.5000  0.6000   90.00");
    // Step by step: the first change leaves plane 3 alone.
    const auto step = [] {
        const auto m = gui::Peek_Message();
        ASSERT_TRUE(m.has_value());
        ss::Dialog_Field_Changed(*m);
    };
    step();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.planes[i].use, i == 2) << i;
    }
    step();  // the angle of row 2, unchecked: not taken
    EXPECT_FLOAT_EQ(p.planes[1].reference_angle, 10.0f);
    step();
    gui::WDialogSelect(112);
    EXPECT_FALSE(gui::WDialogGetCheckBox(1048));
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(p.planes[i].use) << i;
    }
    EXPECT_FLOAT_EQ(p.planes[1].reference_angle, 45.0f);
    step();
    EXPECT_FLOAT_EQ(p.planes[0].reference_angle, 0.0f);
}

// The plot area cleared: the whole window as the area with units 0 to 1,
// whatever the units were, and one clear of it in the record.
TEST(SpotscopePlotArea, ClearedWithUnitSquare) {
    Session s("");
    gui::IGrSelect(gui::Gr_Select_Pane, gui::Window_Canvas(gui::Root_Window));
    gui::IGrArea(0.2, 0.2, 0.6, 0.7);
    gui::IGrUnits(-400, -300, 400, 300);
    ss::Clear_Plot_Area();
    double x1, y1, x2, y2;
    gui::Gr_Current_Units(x1, y1, x2, y2);
    EXPECT_EQ((std::array<double, 4>{x1, y1, x2, y2}), (std::array<double, 4>{0, 0, 1, 1}));
    gui::Gr_Current_Area(x1, y1, x2, y2);
    EXPECT_EQ((std::array<double, 4>{x1, y1, x2, y2}), (std::array<double, 4>{0, 0, 1, 1}));
    int clears = 0;
    for (const auto& l : gui::Headless_Record()) clears += l.find("\"kind\":\"clear\"") != std::string::npos;
    EXPECT_EQ(clears, 1);
}

// A field change for a modeless dialog that is no longer loaded, or for a
// dialog the handler does not serve, changes nothing.
TEST(SpotscopeReciprocalCellsDialog, ChangesOfClosedDialogsIgnored) {
    Session s("");
    ss::Dialog_Reciprocal_Cells();
    gui::WDialogSelect(106);
    gui::WGridPutCellCheckBox(1035, 1, 1, true);
    gui::WDialogUnload();
    gui::Message m;
    m.kind = gui::Message_Kind::Field_Changed;
    m.window = 106;
    m.value1 = m.value2 = 1035;
    ss::Dialog_Field_Changed(m);
    m.window = 111;
    ss::Dialog_Field_Changed(m);
    EXPECT_FALSE(ss::The_View().cell_grid_shown[0]);
}
