// SPDX-License-Identifier: GPL-3.0-or-later
// The mouse of both views through the headless backend, on a main window
// of 1024 x 1024 pixels: the node under the pointer, the selection and the
// spot window in the plane view; rotations, translation and zoom of the
// lattice view, checked against rotations worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/win.hpp"
#include "mouse.hpp"
#include "shell.hpp"
#include "spot_window.hpp"
#include "state.hpp"

using namespace kestrel;
using namespace kestrel::spotscope;

namespace {

constexpr int Size = 1024;

void expect_vec(const Vec3<float>& got, const Vec3<float>& want, const char* what) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(got[k], want[k], 1e-5) << what << " component " << k;
    }
}

class Mouse : public ::testing::Test {
protected:
    void SetUp() override {
        gui::Gui_Start_Headless("");
        gui::WindowOpen("Spotscope", Size, Size);
        pane = gui::Window_Canvas(gui::Root_Window);
        gui::WindowStatusBarParts(6, {1000, 2000, 1000, 2000, 1000, -1});
        gui::WMessageEnable(gui::Message_Kind::Mouse_Up, false);
        The_View() = View_State{};
        The_Crystal() = Viewed_Crystal{};
        The_Spots() = Spot_Table{};
        The_Nodes() = Plane_Nodes{};
        The_Cell_Axes() = Cell_Axes{};
        The_Measured().clear();
        Reset_Mouse_State();
    }
    void TearDown() override {
        The_View() = View_State{};
        The_Spots() = Spot_Table{};
        The_Nodes() = Plane_Nodes{};
        gui::Gui_End();
    }
    // A message of the main pane at a fraction of its size.
    gui::Message at(gui::Message_Kind kind, double x, double y, int button = 0, int state = 0) const {
        gui::Message m;
        m.kind = kind;
        m.window = pane;
        m.value1 = button;
        m.value2 = state;
        m.x = x;
        m.y = y;
        return m;
    }
    int pane = 0;
};

// ---- Plane view ---------------------------------------------------------------

// The c* view at layer l = 1, scale 128 and limits symmetric about 0, so a
// pointer at fraction f of the 1024 pixels is at plot unit 1024 f - 512.
// Nodes: (2, -1, 0) at (0.5, -0.25) 1/A, i.e. plot (64, -32); (1, 0, 0) at
// (69/128, -0.25), plot (69, -32), 5 units to its right.
class Plane_Mouse : public Mouse {
protected:
    void SetUp() override {
        Mouse::SetUp();
        View_State& v = The_View();
        v.show_2d = true;
        v.view_direction = 3;
        v.layer = {0, 0, 1};
        v.scale = 128;
        v.plot_limits = {-4, 4, -4, 4};
        Plane_Nodes& n = The_Nodes();
        n.list.Num_Refs = 2;
        n.list.Refs.resize(2);
        n.list.Refs[0].H = {2, -1, 0};
        n.list.Refs[1].H = {1, 0, 0};
        n.coordinates = {{0.5f, -0.25f, 0.0f}, {69.0f / 128, -0.25f, 0.0f}};
    }
    // The fraction of the window at plot unit u.
    static double f(double u) { return (u + 512) / Size; }
};

TEST_F(Plane_Mouse, PointerNamesTheFirstNodeWithinFiveUnitsBothWays) {
    struct Case {
        double gx, gy;
        Vec3<int> pointed;  // expected afterwards (moves run in order)
    } const cases[] = {
        {64, -32, {2, -1, 1}},  // on the first node; l replaced by the layer
        {69, -37, {2, -1, 1}},  // 5 from both (edge included): the first listed wins
        {70, -32, {1, 0, 1}},   // 6 from the first, 1 from the second
        {64, -38, {1, 0, 1}},   // 6 below both: nothing found, the last one kept
        {59, -27, {2, -1, 1}},  // the other corner of the first's square
    };
    for (const Case& c : cases) {
        Handle_Mouse_Move(at(gui::Message_Kind::Mouse_Move, f(c.gx), f(c.gy)));
        EXPECT_EQ(The_Mouse().pointed, c.pointed) << c.gx << "," << c.gy;
    }
    // A user plane (direction 4) shows the indices as stored.
    The_View().view_direction = 4;
    Handle_Mouse_Move(at(gui::Message_Kind::Mouse_Move, f(64), f(-32)));
    EXPECT_EQ(The_Mouse().pointed, (Vec3<int>{2, -1, 0}));
}

// The status bar shows the pointed node through the shell's
// Show_Hkl_Status (part 6: the three indices left-adjusted, two blanks
// between); checked when the program's status routine is linked in.
TEST_F(Plane_Mouse, StatusBarFollowsThePointedNode) {
    Show_Hkl_Status(7, 7, 7);
    const bool shell_writes = gui::Status_Bar_Text(6).find('7') != std::string::npos;
    gui::WindowOutStatusBar(6, "");
    Handle_Mouse_Move(at(gui::Message_Kind::Mouse_Move, f(64), f(-32)));
    EXPECT_EQ(The_Mouse().pointed, (Vec3<int>{2, -1, 1}));
    if (shell_writes) {
        EXPECT_EQ(std::string(kestrel::core::trim(gui::Status_Bar_Text(6))), "2  -1  1");
    }
    // Away from every node the status keeps its text.
    const std::string kept = gui::Status_Bar_Text(6);
    Handle_Mouse_Move(at(gui::Message_Kind::Mouse_Move, f(200), f(200)));
    EXPECT_EQ(gui::Status_Bar_Text(6), kept);
    EXPECT_EQ(The_Mouse().pointed, (Vec3<int>{2, -1, 1}));
}

TEST_F(Plane_Mouse, LeftClickSelectsRightClickOpensTheSpotWindow) {
    Handle_Mouse_Press(at(gui::Message_Kind::Mouse_Down, f(65), f(-31), 1));
    EXPECT_EQ(The_Mouse().selected, (Vec3<int>{2, -1, 1}));
    EXPECT_FALSE(The_Mouse().button_held);  // no drag in the plane itself
    EXPECT_FALSE(gui::Message_Enabled(gui::Message_Kind::Mouse_Up));
    Handle_Mouse_Press(at(gui::Message_Kind::Mouse_Down, 0.9, 0.9, 3));
    ASSERT_GT(The_View().spot_window, 0);
    EXPECT_EQ(The_Spot_Window().title, "HKL 2  -1  1");
    // A middle click does nothing; a left click away from every node selects
    // (0, 0, 0), which a right click then opens.
    Handle_Mouse_Press(at(gui::Message_Kind::Mouse_Down, f(64), f(-32), 2));
    EXPECT_EQ(The_Mouse().selected, (Vec3<int>{2, -1, 1}));
    Handle_Mouse_Press(at(gui::Message_Kind::Mouse_Down, 0.9, 0.9, 1));
    EXPECT_EQ(The_Mouse().selected, (Vec3<int>{0, 0, 0}));
    Handle_Mouse_Press(at(gui::Message_Kind::Mouse_Down, 0.9, 0.9, 3));
    EXPECT_EQ(The_Spot_Window().title, "HKL 0  0  0");
}

// A drag in the spot window turns its surface by 2 degrees a move: the
// azimuth keeps the sign of its remainder by 360, the elevation stays in
// 0..45; the redraw is for the pointed node.
TEST_F(Plane_Mouse, DragInTheSpotWindowTurnsItsSurface) {
    Handle_Mouse_Move(at(gui::Message_Kind::Mouse_Move, f(70), f(-32)));  // points at (1, 0, 1)
    Handle_Mouse_Press(at(gui::Message_Kind::Mouse_Down, f(64), f(-32), 1));
    Handle_Mouse_Press(at(gui::Message_Kind::Mouse_Down, 0.9, 0.9, 3));  // opens it for (2, -1, 1)
    const int spot = Spot_Window_Pane();
    ASSERT_NE(spot, 0);
    gui::Message m = at(gui::Message_Kind::Mouse_Down, 0.5, 0.5, 1);
    m.window = spot;
    Handle_Mouse_Press(m);
    EXPECT_TRUE(The_Mouse().button_held);
    EXPECT_TRUE(gui::Message_Enabled(gui::Message_Kind::Mouse_Up));
    EXPECT_EQ(The_Mouse().selected, (Vec3<int>{2, -1, 1}));  // the spot window's pointer names no node

    struct Step {
        double x, y;  // the pointer in the spot window, after a move to (0.55, 0.55)
        float azimuth0, elevation0;
        float azimuth, elevation;
    } const steps[] = {
        {0.6, 0.6, 0, 22.5f, 2, 24.5f},     // right and up
        {0.5, 0.5, 0, 22.5f, -2, 20.5f},    // left and down: -2 stays -2
        {0.55, 0.55, 360, 44, 358, 42},     // no step counts as left and down
        {0.6, 0.6, 360, 44, 2, 45},         // 362 becomes 2; 46 is held at 45
        {0.5, 0.5, -360, 1, -2, 0},         // -362 becomes -2; -1 is held at 0
    };
    for (const Step& s : steps) {
        m = at(gui::Message_Kind::Mouse_Move, 0.55, 0.55);
        m.window = spot;
        Handle_Mouse_Move(m);  // the start of this step
        The_View().spot_azimuth = s.azimuth0;
        The_View().spot_elevation = s.elevation0;
        m.x = s.x;
        m.y = s.y;
        Handle_Mouse_Move(m);
        EXPECT_FLOAT_EQ(The_View().spot_azimuth, s.azimuth) << s.x << " from " << s.azimuth0;
        EXPECT_FLOAT_EQ(The_View().spot_elevation, s.elevation) << s.y << " from " << s.elevation0;
        // Redrawn as a surface for the pointed node, in the same window.
        EXPECT_EQ(The_Spot_Window().kind, 1);
        EXPECT_EQ(The_Spot_Window().hkl, (Vec3<int>{1, 0, 1}));
        EXPECT_EQ(Spot_Window_Pane(), spot);
    }
    m = at(gui::Message_Kind::Mouse_Up, 0.5, 0.5, 1);
    m.window = spot;
    Handle_Mouse_Release(m);
    EXPECT_FALSE(The_Mouse().button_held);
    EXPECT_FALSE(gui::Message_Enabled(gui::Message_Kind::Mouse_Up));
    // Without the button the spot window's angles stay.
    const float azimuth = The_View().spot_azimuth;
    m = at(gui::Message_Kind::Mouse_Move, 0.9, 0.9);
    m.window = spot;
    Handle_Mouse_Move(m);
    EXPECT_EQ(The_View().spot_azimuth, azimuth);
}

TEST_F(Mouse, NoViewNoAction) {
    The_Spots().rows = {{1, 0, 0, 5, 1}};
    The_Spots().count = 1;
    The_View().mouse_tool = {true, false, false, false};
    The_View().show_observed = true;
    Handle_Mouse_Press(at(gui::Message_Kind::Mouse_Down, 0.25, 0.5, 1));
    Handle_Mouse_Move(at(gui::Message_Kind::Mouse_Move, 0.75, 0.5));
    Handle_Mouse_Press(at(gui::Message_Kind::Mouse_Down, 0.25, 0.5, 3));
    EXPECT_FALSE(The_Mouse().button_held);
    EXPECT_EQ(The_View().spot_window, -1);
    EXPECT_EQ(The_Spots().rows[0][0], 1.0f);
}

// ---- Lattice view -------------------------------------------------------------

// Two points on x and y and one cell whose base frame and drawn frame are
// the unit axes. A horizontal move of half the width is 180 * 512 / 1024 =
// 90 degrees, as is a vertical one of half the height.
class Lattice_Mouse : public Mouse {
protected:
    void SetUp() override {
        Mouse::SetUp();
        View_State& v = The_View();
        v.show_3d = true;
        v.show_observed = true;
        v.scale = 128;
        v.plot_limits = {-4, 4, -4, 4};
        The_Spots().rows = {{1, 0, 0, 50, 1}, {0, 1, 0, 60, 1}};
        The_Spots().count = 2;
        The_Crystal().cell_count = 1;
        const Cell_Frame unit{Vec3<float>{0, 0, 0}, Vec3<float>{1, 0, 0}, Vec3<float>{0, 1, 0}, Vec3<float>{0, 0, 1}};
        The_Cell_Axes().axes[0] = unit;
        v.cell_frames[0] = unit;
    }
    void drag(double x0, double y0, double x1, double y1, int button = 1, int state = 0) {
        Handle_Mouse_Press(at(gui::Message_Kind::Mouse_Down, x0, y0, button));
        Handle_Mouse_Move(at(gui::Message_Kind::Mouse_Move, x1, y1, 0, state));
        Handle_Mouse_Release(at(gui::Message_Kind::Mouse_Up, x1, y1, button));
    }
    static Vec3<float> spot(int i) {
        const auto& r = The_Spots().rows[static_cast<std::size_t>(i)];
        return {r[0], r[1], r[2]};
    }
};

// Right-handed rotations by +90 degrees: about y, x goes to -z; about x, y
// goes to +z; about z, x goes to +y. The pointer's y is measured down the
// window, so a move from fraction 0.75 to 0.25 of the height is +512 pixels.
TEST_F(Lattice_Mouse, QuarterTurnsMoveTheAxesWhereTheRotationsSay) {
    struct Case {
        int tool;
        double x0, y0, x1, y1;
        Vec3<float> first, second;  // images of (1, 0, 0) and (0, 1, 0)
    } const cases[] = {
        {0, 0.25, 0.5, 0.75, 0.5, {0, 0, -1}, {0, 1, 0}},   // right: about y
        {0, 0.5, 0.75, 0.5, 0.25, {1, 0, 0}, {0, 0, 1}},    // down: about x
        {0, 0.25, 0.75, 0.75, 0.25, {0, 1, 0}, {0, 0, 1}},  // both: about y, then about x
        {1, 0.25, 0.5, 0.75, 0.5, {0, 1, 0}, {-1, 0, 0}},   // right: about z
        {1, 0.5, 0.75, 0.5, 0.25, {1, 0, 0}, {0, 1, 0}},    // vertical moves do not turn about z
    };
    for (const Case& c : cases) {
        SetUp();
        The_View().mouse_tool = {c.tool == 0, c.tool == 1, false, false};
        drag(c.x0, c.y0, c.x1, c.y1);
        expect_vec(spot(0), c.first, "spot 1");
        expect_vec(spot(1), c.second, "spot 2");
        // A plain left drag turns the cell's base and drawn frames alike.
        expect_vec(The_Cell_Axes().axes[0][1], c.first, "base a*");
        expect_vec(The_View().cell_frames[0][2], c.second, "drawn b*");
        EXPECT_EQ(The_Spots().rows[0][3], 50.0f);  // the value is not turned
        TearDown();
    }
    SetUp();
}

// Two moves of 45 degrees in one drag make the quarter turn: each move acts
// on the step since the one before.
TEST_F(Lattice_Mouse, EachMoveTurnsByTheStepSinceThePreviousOne) {
    The_View().mouse_tool = {false, true, false, false};
    Handle_Mouse_Press(at(gui::Message_Kind::Mouse_Down, 0.25, 0.5, 1));
    Handle_Mouse_Move(at(gui::Message_Kind::Mouse_Move, 0.5, 0.5));
    expect_vec(spot(0), {std::sqrt(0.5f), std::sqrt(0.5f), 0}, "after 45");
    Handle_Mouse_Move(at(gui::Message_Kind::Mouse_Move, 0.75, 0.5));
    expect_vec(spot(0), {0, 1, 0}, "after 90");
    Handle_Mouse_Release(at(gui::Message_Kind::Mouse_Up, 0.75, 0.5, 1));
    // Released: a move turns nothing.
    Handle_Mouse_Move(at(gui::Message_Kind::Mouse_Move, 0.25, 0.5));
    expect_vec(spot(0), {0, 1, 0}, "after release");
}

// The key-and-button state chooses what turns: Ctrl the drawn axes against a
// fixed lattice, Shift the lattice and base frames under fixed drawn axes,
// the right button nothing; a cell that does not move with the mouse stays.
TEST_F(Lattice_Mouse, KeyAndButtonStateChoosesWhatTurns) {
    struct Case {
        int button, state;
        bool spots, base, drawn;
    } const cases[] = {
        {1, 0, true, true, true},     // left alone (4, from the held button)
        {1, 4, true, true, true},
        {1, 5, false, false, true},   // Ctrl
        {1, 6, true, true, false},    // Shift
        {3, 0, false, false, false},  // right button (16)
        {1, 7, false, false, false},  // Ctrl and Shift
    };
    const Vec3<float> x{1, 0, 0}, turned{0, 1, 0};
    for (const Case& c : cases) {
        SetUp();
        The_View().mouse_tool = {false, true, false, false};
        drag(0.25, 0.5, 0.75, 0.5, c.button, c.state);
        expect_vec(spot(0), c.spots ? turned : x, "spot");
        expect_vec(The_Cell_Axes().axes[0][1], c.base ? turned : x, "base");
        expect_vec(The_View().cell_frames[0][1], c.drawn ? turned : x, "drawn");
        TearDown();
    }
    SetUp();
    Cell_Moves_With_Mouse()[0] = false;
    The_View().mouse_tool = {false, true, false, false};
    drag(0.25, 0.5, 0.75, 0.5);
    expect_vec(spot(0), turned, "spot of a fixed cell's lattice");
    expect_vec(The_Cell_Axes().axes[0][1], x, "fixed base");
    expect_vec(The_View().cell_frames[0][1], x, "fixed drawn");
}

// Observed reflections off: nothing turns or zooms; translation still works,
// by the pointer's step in plot units over the scale (128 pixels: 1/A).
TEST_F(Lattice_Mouse, TranslationNeedsNoObservedReflections) {
    The_View().show_observed = false;
    for (int tool : {0, 1, 3}) {
        The_View().mouse_tool = {tool == 0, tool == 1, false, tool == 3};
        drag(0.25, 0.25, 0.75, 0.75);
        expect_vec(spot(0), {1, 0, 0}, "spot");
        EXPECT_EQ(The_View().zoom_factor, 1.0f);
    }
    The_View().mouse_tool = {false, false, true, false};
    drag(0.5, 0.5, 0.625, 0.375, 3);  // the right button translates too
    EXPECT_FLOAT_EQ(The_View().pan[0], 1.0f);
    EXPECT_FLOAT_EQ(The_View().pan[1], -1.0f);
    expect_vec(spot(0), {1, 0, 0}, "spot after translation");
}

// Down shrinks by 0.9 a move, up enlarges by 1.1, sideways leaves it: on
// x, y, z and value of the points, every drawn frame and zoom_factor; the
// base frames keep their size.
TEST_F(Lattice_Mouse, ZoomScalesPointsDrawnFramesAndTheFactor) {
    The_View().mouse_tool = {false, false, false, true};
    The_View().cell_frames[2][3] = {0, 0, 2};  // a frame beyond the cell count scales too
    struct Step {
        double y0, y1, factor;
    } const steps[] = {{0.5, 0.4, 0.9}, {0.5, 0.6, 1.1}, {0.5, 0.5, 1.0}, {0.6, 0.2, 0.9}};
    double product = 1;
    for (const Step& s : steps) {
        drag(0.3, s.y0, 0.7, s.y1);
        product *= s.factor;
        EXPECT_NEAR(The_View().zoom_factor, product, 1e-6);
        EXPECT_NEAR(The_Spots().rows[0][0], product, 1e-6);
        EXPECT_NEAR(The_Spots().rows[1][3], 60 * product, 1e-4);
        EXPECT_NEAR(The_View().cell_frames[0][1][0], product, 1e-6);
        EXPECT_NEAR(The_View().cell_frames[2][3][2], 2 * product, 1e-6);
        EXPECT_EQ(The_Cell_Axes().axes[0][1][0], 1.0f);
        EXPECT_EQ(The_Spots().rows[0][4], 1.0f);  // the spacing is not scaled
    }
}

// Release messages are on only between a press that starts a drag and its
// release; the middle button starts none.
TEST_F(Lattice_Mouse, ReleaseMessagesOnlyDuringADrag) {
    EXPECT_FALSE(gui::Message_Enabled(gui::Message_Kind::Mouse_Up));
    Handle_Mouse_Press(at(gui::Message_Kind::Mouse_Down, 0.5, 0.5, 2));
    EXPECT_FALSE(gui::Message_Enabled(gui::Message_Kind::Mouse_Up));
    EXPECT_FALSE(The_Mouse().button_held);
    for (int button : {1, 3}) {
        Handle_Mouse_Press(at(gui::Message_Kind::Mouse_Down, 0.5, 0.5, button));
        EXPECT_TRUE(gui::Message_Enabled(gui::Message_Kind::Mouse_Up));
        EXPECT_TRUE(The_Mouse().button_held);
        Handle_Mouse_Release(at(gui::Message_Kind::Mouse_Up, 0.5, 0.5, button));
        EXPECT_FALSE(gui::Message_Enabled(gui::Message_Kind::Mouse_Up));
        EXPECT_FALSE(The_Mouse().button_held);
    }
}

}  // namespace
