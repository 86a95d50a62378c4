// SPDX-License-Identifier: GPL-3.0-or-later
// The detector-frame viewer's navigation, tool bar, pointer and 3-D surface
// on the headless backend: the viewer's window is opened as its driver opens
// it (side dialog 165 beside the frame pane, tool bar 30107, four status
// parts) and the records of Loaded_Numors() are filled directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <algorithm>
#include <string>
#include <vector>

#include "frames/frame_axes.hpp"
#include "frames/frame_display.hpp"
#include "frames/frame_mode.hpp"
#include "frames/frame_state.hpp"
#include "frames/recspace.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gl.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/instrument/area_detector.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/numor_records.hpp"
#include "plot/preferences.hpp"

namespace kestrel::tracewell {
namespace {

namespace ki = kestrel::instrument;

constexpr int N = 32;  // the S5 detector: 32 x 32 pixels

ki::Numor_Sxtal_Record numor_with(int number, int frames, const std::string& scan = "omega") {
    ki::Numor_Sxtal_Record r;
    ki::Init_SXTAL_Numor(r, 7, N * N, frames);
    r.Numor = number;
    r.N_Frames = frames;
    r.N_Pixels = N * N;
    r.Scan_Type = scan;
    r.Scan_Type.resize(8, ' ');
    r.Wavelength = 1.5f;
    return r;
}

class FramePointer : public ::testing::Test {
protected:
    void start(const std::string& script = "") {
        gui::Gui_Start_Headless(script);
        Set_Default_Preferences();
        Detector_Mode() = Detector_Mode_State{};
        Loaded_Numors() = Loaded_Numor_List{};
        User_UB() = User_UB_Matrix{};
        Frame_Map() = Plot2D_Map{};
        Cut_Data() = Cut_Profile_Data{};
        RecSpace() = RecSpace_Volume{};
        Register_Frame_Mode_Resources();
        auto& st = Detector_Mode();
        Open_Frame_Mode_Window();
        gui::Child_Attach_Tool_Bar(st.mode_window, Frame_Tool_Bar);
        st.instrument_name = "S5";
        st.instrument_name.resize(12, ' ');
        st.horizontal_pixels = st.vertical_pixels = N;
        st.pixels_per_frame = N * N;
        st.plot_limits = {1, N, 1, N};
        started = true;
    }
    void TearDown() override {
        if (started) gui::Gui_End();
    }
    void load(std::vector<ki::Numor_Sxtal_Record> records, int first, int last) {
        auto& l = Loaded_Numors();
        l.count = static_cast<int>(records.size());
        l.records = std::move(records);
        l.first = first, l.last = last;
    }
    // Shows the numor (as a read does): current, its frames, the fields.
    void show(int numor) {
        auto& l = Loaded_Numors();
        l.current_numor = numor;
        Find_Loaded_Numor(numor, l.current_index);
        Show_Numor_Info();
        Redraw_2D_Views();
    }
    static std::string part(int k) { return gui::Child_Status_Bar_Text(Detector_Mode().mode_window, k); }
    static bool enabled(int field) {
        gui::WDialogSelect(Frame_Panel_Dialog);
        return gui::Dialog_Field_State(field) == gui::Field_State::Enabled;
    }
    static long frame_field() {
        gui::WDialogSelect(Frame_Panel_Dialog);
        return gui::WDialogGetInteger(f165::Display_Frame);
    }
    static bool recorded(std::string_view text) {
        for (const auto& line : gui::Headless_Record())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // Graphics units of the frame pane for a point in plot units (the
    // presentation area and units of the attribute set the pane shows).
    static void pointer(int kind, int button, double x, double y, int window = 0) {
        const auto& st = Detector_Mode();
        const Plot2D_Attrib& a = Plot2D_Attrib_Set(st.display_kind == 1 ? 2 : 1);
        const double gx = a[10] + (x - a[14]) / (a[15] - a[14]) * (a[11] - a[10]);
        const double gy = a[12] + (y - a[16]) / (a[17] - a[16]) * (a[13] - a[12]);
        Pointer_2D_Handler(kind, window ? window : st.frame_pane, button, gx, gy);
    }
    static void press(double x, double y, int button = 1) {
        pointer(static_cast<int>(gui::Message_Kind::Mouse_Down), button, x, y);
    }
    static void release(double x, double y) { pointer(static_cast<int>(gui::Message_Kind::Mouse_Up), 1, x, y); }
    static void move(double x, double y) { pointer(static_cast<int>(gui::Message_Kind::Mouse_Move), 0, x, y); }
    bool started = false;
};

// ---- Frames -----------------------------------------------------------------

TEST_F(FramePointer, FrameButtonsStayInRangeAndSwitchTheirNeighbours) {
    start();
    struct Case {
        const char* name;
        int frames, from, button, to;
        bool first, previous, next, last;  // 2022, 2016, 2018, 2020 enabled after
    };
    using namespace f165;
    const Case cases[] = {
        {"< at frame 1", 5, 1, Previous_Frame, 1, false, false, true, true},
        {"> at the last", 5, 5, Next_Frame, 5, true, true, false, false},
        {"> in the middle", 5, 2, Next_Frame, 3, true, true, true, true},
        {"<<", 5, 4, First_Frame, 1, false, false, true, true},
        {">>", 5, 2, Last_Frame, 5, true, true, false, false},
        // One frame: it is frame 1, so "<<" and "<" are off and ">" keeps it.
        {"> with one frame", 1, 1, Next_Frame, 1, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load({numor_with(100, c.frames)}, 100, 100);
        show(100);
        auto& st = Detector_Mode();
        st.current_frame = c.from;
        Frame_Navigation_Button(c.button);
        EXPECT_EQ(st.current_frame, c.to);
        EXPECT_EQ(frame_field(), c.to);
        EXPECT_EQ(enabled(First_Frame), c.first);
        EXPECT_EQ(enabled(Previous_Frame), c.previous);
        EXPECT_EQ(enabled(Next_Frame), c.next);
        EXPECT_EQ(enabled(Last_Frame), c.last);
    }
}

TEST_F(FramePointer, MaximumButtonTakesTheEarlierFrameOfATie) {
    start();
    // 9 at frame 3 pixel 1, at frame 2 pixels 5 and 7: frame 2 pixel 5 is
    // the first of the equal largest in frame-then-pixel order.
    auto r = numor_with(100, 4);
    (*r.Counts)(0, 2) = 9;
    (*r.Counts)(4, 1) = 9;
    (*r.Counts)(6, 1) = 9;
    load({r}, 100, 100);
    show(100);
    Frame_Navigation_Button(f165::Maximum_Frame);
    EXPECT_EQ(Detector_Mode().current_frame, 2);
    EXPECT_EQ(Loaded_Numors().maximum_pixel, 5);
}

TEST_F(FramePointer, MaximumButtonInReciprocalSpaceTakesTheSliceOfTheFirstLargestCell) {
    start();
    // Cells (h, k, l) of a 2 x 2 x 3 volume; 7 at (2, 1, 2) and at
    // (1, 2, 3). With H innermost and L outermost, (2, 1, 2) comes first:
    // slice 2 along L, 1 along K, 2 along H.
    RecSpace_Volume& v = RecSpace();
    v.n = {2, 2, 3};
    v.intensity.assign(12, 1.0f);
    auto cell = [&](int h, int k, int l) -> float& { return v.intensity[(h - 1) + 2 * ((k - 1) + 2 * (l - 1))]; };
    cell(2, 1, 2) = 7;
    cell(1, 2, 3) = 7;
    v.q = {std::vector<float>{0, 1}, std::vector<float>{0, 1}, std::vector<float>{0, 1, 2}};
    auto& st = Detector_Mode();
    st.reciprocal_space = true;
    for (auto [axis, slice] : {std::pair{View_Axis::L, 2}, std::pair{View_Axis::K, 1}, std::pair{View_Axis::H, 2}}) {
        st.view_axis = axis;
        st.frames_count = RecSpace_Divisions(v, axis);
        st.current_frame = 1;
        Frame_Navigation_Button(f165::Maximum_Frame);
        EXPECT_EQ(st.current_frame, slice);
    }
}

TEST_F(FramePointer, FrameButtonsWithoutANumorUseNoRecord) {
    start();
    load({numor_with(100, 3)}, 100, 101);
    Loaded_Numors().current_index = 0;  // numor 101 was not read
    auto& st = Detector_Mode();
    st.frames_count = 3;
    st.current_frame = 2;
    Frame_Navigation_Button(f165::Maximum_Frame);
    EXPECT_EQ(st.current_frame, 2);
    Frame_Navigation_Button(f165::Next_Frame);
    EXPECT_EQ(st.current_frame, 3);
    Toolbar_2D_Handler(t30107::Contour);
    EXPECT_EQ(st.display_kind, 0);
}

// ---- Numors -----------------------------------------------------------------

TEST_F(FramePointer, NextAndPreviousSkipUpToTenNumorsNotRead) {
    start();
    struct Case {
        const char* name;
        std::vector<int> read;
        int from, button, to;
        bool error;
    };
    using namespace f165;
    const Case cases[] = {
        // From 100 the first step reaches 101; ten further steps reach 111.
        {"next reaches the eleventh", {100, 111}, 100, Next_Numor, 111, false},
        {"next past the eleventh", {100, 112}, 100, Next_Numor, 100, true},
        {"previous reaches the eleventh", {109, 120}, 120, Previous_Numor, 109, false},
        {"previous past the eleventh", {100, 108, 120}, 120, Previous_Numor, 100, true},
        {"next stops at the last", {100, 120}, 120, Next_Numor, 120, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ki::Numor_Sxtal_Record> records;
        for (int n : c.read) records.push_back(numor_with(n, 2));
        load(records, 100, 120);
        show(c.from);
        const std::size_t before = gui::Headless_Record().size();
        Frame_Navigation_Button(c.button);
        const auto& l = Loaded_Numors();
        EXPECT_EQ(l.current_numor, c.to);
        ASSERT_NE(l.current_index, 0);
        EXPECT_EQ(l.records[static_cast<std::size_t>(l.current_index - 1)].Numor, c.to);
        bool error = false;
        for (std::size_t k = before; k < gui::Headless_Record().size(); ++k)
            error |= gui::Headless_Record()[k].find(
                         "Searched Numor is not loaded in the list, change the range and re-start reading!") !=
                     std::string::npos;
        EXPECT_EQ(error, c.error);
        gui::WDialogSelect(Frame_Panel_Dialog);
        EXPECT_EQ(gui::WDialogGetInteger(Display_Numor), c.to);
    }
}

TEST_F(FramePointer, NumorButtonsSwitchTheirNeighboursAndShowTheStrongestFrame) {
    start();
    auto a = numor_with(100, 3), b = numor_with(101, 3), c = numor_with(102, 3);
    (*c.Counts)(17, 2) = 50;  // numor 102's strongest pixel is in frame 3
    load({a, b, c}, 100, 102);
    show(100);
    using namespace f165;
    Frame_Navigation_Button(Last_Numor);
    EXPECT_EQ(Loaded_Numors().current_numor, 102);
    EXPECT_EQ(Detector_Mode().current_frame, 3);
    EXPECT_FALSE(enabled(Next_Numor));
    EXPECT_FALSE(enabled(Last_Numor));
    EXPECT_TRUE(enabled(First_Numor));
    EXPECT_TRUE(enabled(Previous_Numor));
    Frame_Navigation_Button(Previous_Numor);  // 101 = last - 1: all four on
    EXPECT_EQ(Loaded_Numors().current_numor, 101);
    for (int id : {First_Numor, Previous_Numor, Next_Numor, Last_Numor}) EXPECT_TRUE(enabled(id)) << id;
    Frame_Navigation_Button(First_Numor);
    EXPECT_EQ(Loaded_Numors().current_numor, 100);
    EXPECT_FALSE(enabled(First_Numor));
    EXPECT_FALSE(enabled(Previous_Numor));
    EXPECT_TRUE(enabled(Next_Numor));
}

TEST_F(FramePointer, FirstNumorNotReadKeepsTheNumorShown) {
    start();
    load({numor_with(101, 2), numor_with(102, 2)}, 100, 102);
    show(102);
    Frame_Navigation_Button(f165::First_Numor);
    EXPECT_TRUE(recorded("Searched Numor is not loaded in the list"));
    EXPECT_EQ(Loaded_Numors().current_numor, 102);
    EXPECT_EQ(Loaded_Numors().current_index, 2);
}

// ---- Information fields -------------------------------------------------------

TEST_F(FramePointer, FrameAnglesFollowTheScanType) {
    start();
    // Record angles phi, chi, omega, gamma = 10, 20, 30, 40; frame 2 has the
    // values 4..7 = 1, 2, 3, 4.
    struct Case {
        const char* scan;
        std::array<float, 4> angles;
    };
    const Case cases[] = {
        {"omega", {10, 20, 1, 40}},   // omega from value 4
        {"phi", {1, 20, 30, 40}},     // phi from value 4
        {"q-scan", {4, 3, 2, 1}},     // gamma, omega, chi, phi = values 4, 5, 6, 7
        {"2theta", {10, 20, 30, 40}}, // unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scan);
        auto r = numor_with(100, 3, c.scan);
        r.Angles = {10, 20, 30, 40, 0};
        for (int k = 4; k <= 7; ++k) (*r.Per_Frame_Values)(k - 1, 1) = static_cast<float>(k - 3);
        EXPECT_EQ(Frame_Angles(r, 2), c.angles);
        // Frame 1 has values 0: omega and phi scans show 0 there.
        if (std::string(c.scan) == "omega") EXPECT_EQ(Frame_Angles(r, 1)[2], 0.0f);
    }
    // Field 1589 prints angles(4) .. angles(1) as F12.4.
    auto r = numor_with(100, 3, "q-scan");
    for (int k = 4; k <= 7; ++k) (*r.Per_Frame_Values)(k - 1, 1) = static_cast<float>(k - 3);
    load({r}, 100, 100);
    show(100);
    Detector_Mode().current_frame = 2;
    Show_Frame_Angles();
    gui::WDialogSelect(Frame_Panel_Dialog);
    EXPECT_EQ(gui::WDialogGetString(f165::Angles), "      1.0000      2.0000      3.0000      4.0000");
}

TEST_F(FramePointer, ReflectionTexts) {
    start();
    auto q = numor_with(1, 1, "q-scan");
    q.Hkl_Min = {1, 0, 0};
    q.Hkl_Max = {2, 0, 0};
    EXPECT_EQ(Frame_Reflection_Text(q), " => Q-scan: (  1.0  0.0  0.0) --> (  2.0  0.0  0.0)");
    auto w = numor_with(1, 1, "omega");
    w.Hkl_Min = {1.9f, -0.1f, 3.0f};
    EXPECT_EQ(Frame_Reflection_Text(w), " ===> hkl: (   2   0   3)");
    w.Hkl_Min = {-1.5f, 2.5f, -0.4f};  // halves away from zero
    EXPECT_EQ(Frame_Reflection_Text(w), " ===> hkl: (  -2   3   0)");
}

TEST_F(FramePointer, DetectorOfTheReadOut) {
    struct Case {
        const char* name;
        int n_h, n_v;
        Frame_Detector_Setting d;
    };
    const Case cases[] = {
        {"S5new", 128, 128, {488, 1, 1, 128, 128, 2}},
        {"S5NEW", 128, 128, {488, 1, 1, 128, 128, 2}},
        {"S8N", 640, 256, {760, 2.5f, 1.56f, 640, 256, 3}},
        {"s8n", 640, 256, {760, 2.5f, 1.56f, 640, 256, 3}},
        {"S5", 32, 32, {488, 2, 2, 32, 32, 2}},
        {"S7W", 32, 32, {488, 2, 2, 32, 32, 2}},
        {"K8H", 3200, 128, {488, 2, 2, 32, 32, 2}},
        // The list item "S5new" names the instrument S5 on a 128 x 128 grid.
        {"S5          ", 128, 128, {488, 1, 1, 128, 128, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = Frame_Detector_For(c.name, c.n_h, c.n_v);
        EXPECT_EQ(d.distance, c.d.distance);
        EXPECT_EQ(d.pixel_width, c.d.pixel_width);
        EXPECT_EQ(d.pixel_height, c.d.pixel_height);
        EXPECT_EQ(d.n_horizontal, c.d.n_horizontal);
        EXPECT_EQ(d.n_vertical, c.d.n_vertical);
        EXPECT_EQ(d.type, c.d.type);
    }
}

// ---- Pointer read-out -----------------------------------------------------------

TEST_F(FramePointer, ReadOutOfPositionIntensityAndHkl) {
    start();
    auto r = numor_with(100, 2);
    // Cell (10, 21) is pixel (21 - 1) * 32 + 10 = 650 (from 1) of the frame.
    (*r.Counts)(649, 0) = 1234.5f;
    // UB = 0.5 I: h, k, l are twice the scattering vector.
    for (int i = 0; i < 3; ++i) r.UB[i][i] = 0.5f;
    load({r}, 100, 100);
    auto& st = Detector_Mode();
    st.instrument_known = true;
    show(100);
    st.current_frame = 1;
    Redraw_2D_Views();
    // (10.25, 20.5): the cell of the nearest whole numbers, 20.5 rounding
    // away from zero to row 21.
    move(10.25, 20.5);
    EXPECT_EQ(part(3), " X=    10.2500");
    EXPECT_EQ(part(4), " Y=    20.5000");
    EXPECT_EQ(part(2), " Int=    1234.50");
    // The scattering vector of that pixel (row 20, column 9 from 0) on the
    // S5 detector (488 mm, 2 x 2 mm pixels, 32 x 32, type 2) at the
    // wavelength 1.5, from the library; the inverse of 0.5 I doubles it.
    ki::Vec3<float> z{};
    int code = 0;
    ki::Z1_From_Pixel(20, 9, 1, r, z, code);
    ASSERT_EQ(code, 0);
    ASSERT_GT(std::hypot(z[0], z[1], z[2]), 0.01);
    char expected[128];
    std::snprintf(expected, sizeof expected, " Last (h,k,l)-real :%10.3f%10.3f%10.3f", 2.0 * z[0], 2.0 * z[1],
                  2.0 * z[2]);
    EXPECT_EQ(part(1), expected);

    // Outside the plot every part is blanked.
    move(40, 20);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(part(k), "") << k;
}

TEST_F(FramePointer, SingularUbIsReportedAndBlanksTheHklReadOut) {
    start();
    auto good = numor_with(100, 1), bad = numor_with(101, 1);
    for (int i = 0; i < 3; ++i) good.UB[i][i] = 0.5f;
    bad.UB = {{{1, 2, 3}, {2, 4, 6}, {0, 0, 1}}};  // rows 1 and 2 dependent
    load({good, bad}, 100, 101);
    auto& st = Detector_Mode();
    st.instrument_known = true;
    show(100);
    move(5, 5);
    EXPECT_NE(part(1), "");
    EXPECT_TRUE(st.ub_usable);
    Frame_Navigation_Button(f165::Next_Numor);
    EXPECT_TRUE(recorded("Singular UB or Setting Matrix (numor 101): no h, k, l read-out"));
    EXPECT_FALSE(st.ub_usable);
    move(5, 5);
    EXPECT_EQ(part(1), "");
    EXPECT_NE(part(2), "");
}

TEST_F(FramePointer, UnknownInstrumentLeavesTheHklPartAlone) {
    start();
    load({numor_with(100, 1)}, 100, 100);
    show(100);
    gui::Child_Out_Status_Bar(Detector_Mode().mode_window, 1, "untouched");
    move(5, 5);
    EXPECT_EQ(part(1), "untouched");
    EXPECT_EQ(part(2), " Int=       0.00");
}

TEST_F(FramePointer, OmegaScanReadOut) {
    start();
    load({numor_with(100, 6)}, 100, 100);
    show(100);
    Toolbar_2D_Handler(t30107::Omega_Scan);
    ASSERT_EQ(Detector_Mode().display_kind, 1);
    // The scan's limits: frames 1 .. 6 and its intensity range (all 0: -1 .. 1).
    move(3.4, 0.5);
    EXPECT_EQ(part(1), " Numor=      100");
    EXPECT_EQ(part(2), " Frame=    3");
    EXPECT_EQ(part(3), " Int=       0.50");
}

TEST_F(FramePointer, ReadOutCellIsKeptInsideTheMap) {
    start();
    auto r = numor_with(100, 1);
    (*r.Counts)(N * N - 1, 0) = 77;  // cell (32, 32)
    (*r.Counts)(0, 0) = 11;          // cell (1, 1)
    load({r}, 100, 100);
    auto& st = Detector_Mode();
    st.plot_limits = {0, 40, 0, 40};  // limits beyond the 32 x 32 map
    show(100);
    move(39, 39);
    EXPECT_EQ(part(2), " Int=      77.00");
    move(0.2, 0.3);
    EXPECT_EQ(part(2), " Int=      11.00");
}

TEST_F(FramePointer, ReadOutInReciprocalSpaceBisectsTheAxes) {
    start();
    auto& st = Detector_Mode();
    st.reciprocal_space = true;
    st.instrument_known = true;
    // A 3 x 3 map on the axes x = 0, 0.5, 1 and y = -1, 0, 1; cell (c, r)
    // holds 10 c + r. The slice axis of each view holds 2, 2.5, 3 and the
    // slice shown is 2, so the third index is 2.5.
    Plot2D_Map& m = Frame_Map();
    m.columns = m.rows = 3;
    m.n_cells = 9;
    m.cells.resize(9);
    for (int c = 1; c <= 3; ++c)
        for (int r = 1; r <= 3; ++r) m.at(c, r) = static_cast<float>(10 * c + r);
    m.x_axis = {0, 0.5f, 1};
    m.y_axis = {-1, 0, 1};
    RecSpace().q = {std::vector<float>{2, 2.5f, 3}, std::vector<float>{2, 2.5f, 3}, std::vector<float>{2, 2.5f, 3}};
    st.current_frame = 2;
    Reset_Plot2D_Attrib(1);
    std::array<std::optional<float>, 20> units{};
    units[14] = -1, units[15] = -1, units[16] = 2, units[17] = 2;  // x min, y min, x max, y max
    Set_Plot2D_Attrib(1, units);
    st.plot_limits = {-1, 2, -1, 2};
    struct Case {
        View_Axis axis;
        const char* hkl;
    };
    const Case cases[] = {
        {View_Axis::L, " Last (h,k,l)-real :     0.600     0.200     2.500"},
        {View_Axis::K, " Last (h,k,l)-real :     0.600     2.500     0.200"},
        {View_Axis::H, " Last (h,k,l)-real :     2.500     0.600     0.200"},
    };
    for (const Case& c : cases) {
        st.view_axis = c.axis;
        // 0.6 lies in (0.5, 1] and 0.2 in (0, 1]: column 2, row 2 by the
        // bisection's interval rule.
        move(0.6, 0.2);
        EXPECT_EQ(part(1), c.hkl);
        EXPECT_EQ(part(2), " Int=      22.00");
    }
    move(1.7, -0.9);  // beyond the last x value: the last column; row 1
    EXPECT_EQ(part(2), " Int=      31.00");
}

// ---- Zoom and selections -------------------------------------------------------

TEST_F(FramePointer, ZoomClickKeepsTheLimitsAndTheRightButtonRestoresTheMap) {
    start();
    load({numor_with(100, 1)}, 100, 100);
    show(100);
    auto& st = Detector_Mode();
    press(5, 5);
    EXPECT_TRUE(st.band_active);
    EXPECT_TRUE(gui::Message_Enabled(gui::Message_Kind::Mouse_Up));
    release(5.015, 20);  // 0.015 wide: a click
    EXPECT_FALSE(st.band_active);
    EXPECT_FALSE(gui::Message_Enabled(gui::Message_Kind::Mouse_Up));
    EXPECT_EQ(st.plot_limits, (std::array<float, 4>{1, N, 1, N}));
    press(12, 20);
    release(5, 5);  // dragged up-left: the smaller and larger of each pair
    const std::array<float, 4> zoom{5, 12, 5, 20};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(st.plot_limits[k], zoom[k], 1e-3) << k;
        EXPECT_NEAR(st.selected_rectangle[k], zoom[k], 1e-3) << k;
    }
    press(7, 7, 3);
    EXPECT_EQ(st.plot_limits, (std::array<float, 4>{1, N, 1, N}));
}

TEST_F(FramePointer, LineDrawnInCrossSectionModeGivesFiftyEquallySpacedPoints) {
    start();
    load({numor_with(100, 1)}, 100, 100);
    show(100);
    Toolbar_2D_Handler(t30107::Cross_Section);
    press(2, 3);
    release(11.8, 12.8);
    // Points k = 0 .. 49 at (2, 3) + k/49 (9.8, 9.8) = (2 + 0.2k, 3 + 0.2k).
    const auto& p = Cut_Data().points;
    for (int k = 0; k < Cut_Point_Count; ++k) {
        EXPECT_NEAR(p[k][0], 2 + 0.2 * k, 2e-3) << k;
        EXPECT_NEAR(p[k][1], 3 + 0.2 * k, 2e-3) << k;
    }
    const auto& st = Detector_Mode();
    EXPECT_GT(st.cross_section_window, 0);
    ASSERT_GT(Frame_Cross_Section_Pane(), 0);
    // The cross section was drawn in its pane.
    bool titled = false;
    for (const auto& g : gui::Gr_Display_List(gui::Gr_Select_Pane, Frame_Cross_Section_Pane()))
        titled |= g.text == "Cross Section";
    EXPECT_TRUE(titled);
    // The right button in the cross-section window closes it.
    Pointer_2D_Handler(static_cast<int>(gui::Message_Kind::Mouse_Down), Frame_Cross_Section_Pane(), 3, 0.5, 0.5);
    EXPECT_EQ(st.cross_section_window, -1);
    EXPECT_EQ(Frame_Cross_Section_Pane(), 0);
}

TEST_F(FramePointer, ToolBarMarksFollowTheKinds) {
    start();
    using namespace t30107;
    struct Step {
        int command;
        int display, extra, band, scale;
        std::vector<int> checked;  // of the nine buttons, the ones marked
    };
    const Step steps[] = {
        {Cross_Section, 0, 1, 1, 0, {Cross_Section, Line}},
        {Plot_3D, 0, 2, 0, 0, {Plot_3D, Rectangle}},
        {Cross_Section, 0, 1, 1, 0, {Cross_Section, Line}},
        {Cross_Section, 0, 0, 0, 0, {Rectangle}},
        {Logarithmic, 0, 0, 0, 1, {Rectangle, Logarithmic}},
        {Root_Square, 0, 0, 0, 2, {Rectangle, Root_Square}},
        {Plot_3D, 0, 2, 0, 2, {Plot_3D, Rectangle, Root_Square}},
        {Omega_Scan, 1, 0, 0, 2, {Omega_Scan, Rectangle, Root_Square}},
        // With the omega scan the window buttons do nothing.
        {Cross_Section, 1, 0, 0, 2, {Omega_Scan, Rectangle, Root_Square}},
        {Plot_3D, 1, 0, 0, 2, {Omega_Scan, Rectangle, Root_Square}},
        {Line, 1, 0, 0, 2, {Omega_Scan, Rectangle, Root_Square}},
        {Linear, 1, 0, 0, 0, {Omega_Scan, Rectangle, Linear}},
        {Contour, 0, 0, 0, 0, {Contour, Rectangle, Linear}},
    };
    const int all[] = {Contour, Omega_Scan, Cross_Section, Plot_3D, Linear, Root_Square, Logarithmic, Rectangle, Line};
    const auto& st = Detector_Mode();
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        Toolbar_2D_Handler(s.command);
        EXPECT_EQ(st.display_kind, s.display);
        EXPECT_EQ(st.extra_window_kind, s.extra);
        EXPECT_EQ(st.band_shape, s.band);
        EXPECT_EQ(st.Intensity_Scale, s.scale);
        for (int id : all)
            EXPECT_EQ(gui::Menu_Item_Checked(id), std::find(s.checked.begin(), s.checked.end(), id) != s.checked.end())
                << id;
        // The omega scan switches the frame fields off, the contour map
        // the frame number and "^" on again.
        if (s.command == Omega_Scan || s.command == Contour) {
            EXPECT_EQ(enabled(f165::Display_Frame), s.command == Contour);
            EXPECT_EQ(enabled(f165::Maximum_Frame), s.command == Contour);
        }
    }
}

// ---- 3-D surface ------------------------------------------------------------------

// The Gl_Draw lines of the record.
std::vector<std::string> gl_draws() {
    std::vector<std::string> out;
    for (const auto& line : gui::Headless_Record())
        if (line.find("\"call\":\"Gl_Draw\"") != std::string::npos) out.push_back(line);
    return out;
}

std::string field_of(const std::string& line, const std::string& key) {
    const auto at = line.find("\"" + key + "\":");
    if (at == std::string::npos) return {};
    const auto from = at + key.size() + 3;
    const auto to = line[from] == '[' ? line.find(']', from) + 1 : line.find_first_of(",}", from);
    return line.substr(from, to - from);
}

std::array<double, 3> observer_of(const std::string& line) {
    std::array<double, 3> p{};
    std::sscanf(field_of(line, "observer").c_str(), "[%lf,%lf,%lf]", &p[0], &p[1], &p[2]);
    return p;
}

void expect_at(const std::array<double, 3>& p, const std::array<double, 3>& q) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], q[k], 1e-9) << k;
}

// A 32 x 32 map of 1 with the largest value 2 at one cell.
void map_with_largest_two() {
    Plot2D_Map& m = Frame_Map();
    m.columns = m.rows = N;
    m.n_cells = N * N;
    m.cells.assign(N * N, 1.0f);
    m.x_axis.clear(), m.y_axis.clear();
    for (int k = 1; k <= N; ++k) m.x_axis.push_back(float(k)), m.y_axis.push_back(float(k));
    m.at(3, 30) = 2.0f;  // outside the rectangle: the eye takes the whole map's
}

// The 3-D window as the pointer opens it; the mode window is child 1, so
// the 3-D window is child 2 (the scripts name it).
void open_3d() {
    auto& st = Detector_Mode();
    gui::Child_Window_Options o;
    o.width = Frame_Extra_Window_Width;
    o.height = Frame_Extra_Window_Height;
    st.window_3d = gui::WindowOpenChild(o);
    st.gl_3d = gui::Gl_Open(st.window_3d);
}

TEST_F(FramePointer, SurfaceOfARectangleAndTheWheelLimits) {
    std::string script;
    script += "press 2 4 0.5 0.5\npress 2 4 0.5 0.5\n";
    for (int k = 0; k < 99; ++k) script += "press 2 5 0.5 0.5\n";
    script += "close 2\n";
    start(script);
    ASSERT_EQ(Detector_Mode().mode_window, 1);
    map_with_largest_two();
    open_3d();
    ASSERT_EQ(Detector_Mode().window_3d, 2);
    Detector_Mode().selected_rectangle = {10.4f, 13.5f, 20.6f, 30.0f};
    Draw_Frame_Surface_3D();

    // Columns 10 .. 14 (13.5 rounds up) and rows 21 .. 30: 5 x 10 vertices,
    // 4 x 9 four-sided facets of material 1 in blue.
    const auto draws = gl_draws();
    ASSERT_EQ(draws.size(), 102u);
    EXPECT_EQ(field_of(draws[0], "vertices"), "50");
    EXPECT_EQ(field_of(draws[0], "facets"), "36");
    EXPECT_EQ(field_of(draws[0], "quads"), "36");
    EXPECT_NE(draws[0].find("{\"n\":1,\"diffuse\":[0,0,255]}"), std::string::npos);
    // Looking at the centre (11.95, 25.3, 0) from 3 x 2 = 6 along z.
    EXPECT_EQ(field_of(draws[0], "look_at"), "[11.95,25.3,0]");
    expect_at(observer_of(draws[0]), {0, 0, 6});
    // Forward: 6 - 5 would be 1, the nearest is 10; again it stays 10.
    expect_at(observer_of(draws[1]), {0, 0, 10});
    expect_at(observer_of(draws[2]), {0, 0, 10});
    // Backward from 10 in steps of 5: 98 steps reach 500, the 99th stays.
    expect_at(observer_of(draws[3]), {0, 0, 15});
    expect_at(observer_of(draws[100]), {0, 0, 500});
    expect_at(observer_of(draws[101]), {0, 0, 500});
    // The close request closed the window.
    EXPECT_EQ(Detector_Mode().window_3d, -1);
    EXPECT_EQ(Detector_Mode().gl_3d, 0);
}

TEST_F(FramePointer, SurfaceDragTurnsTheEyeAboutY) {
    // A quarter of the width to the right: (start - current) x 180 / width
    // degrees per pixel = -0.25 x 180 = -45 degrees about y. The eye is
    // D times the third column of Ry(-45): D (sin -45, 0, cos -45) with D 6.
    start("press 2 1 0.5 0.5\nmove 2 0.75 0.5\nrelease 2 1 0.75 0.5\nmove 2 0.9 0.5\nclose 2\n");
    const bool up_before = gui::Message_Enabled(gui::Message_Kind::Mouse_Up);
    map_with_largest_two();
    open_3d();
    Detector_Mode().selected_rectangle = {1, 10, 1, 10};
    Draw_Frame_Surface_3D();
    const auto draws = gl_draws();
    ASSERT_EQ(draws.size(), 2u);  // the move after the release does not turn
    const auto p = observer_of(draws[1]);
    const double s = 6 * std::sqrt(0.5);
    EXPECT_NEAR(p[0], -s, 1e-4);
    EXPECT_NEAR(p[1], 0, 1e-4);
    EXPECT_NEAR(p[2], s, 1e-4);
    // Leaving the loop puts the button-up messages back as they were.
    EXPECT_EQ(gui::Message_Enabled(gui::Message_Kind::Mouse_Up), up_before);
}

TEST_F(FramePointer, SurfaceOfANarrowRectangleIsRefused) {
    start();
    map_with_largest_two();
    open_3d();
    Detector_Mode().selected_rectangle = {10, 12, 20, 30};  // span 2 columns
    Draw_Frame_Surface_3D();
    EXPECT_TRUE(recorded("You need to increase the zone to PLOT"));
    EXPECT_TRUE(gl_draws().empty());
    EXPECT_GT(Detector_Mode().window_3d, 0);  // open and empty
    EXPECT_TRUE(gui::Gl_Scene_Of(Detector_Mode().gl_3d).vertices.empty());
    // The right button on it closes it.
    Pointer_2D_Handler(static_cast<int>(gui::Message_Kind::Mouse_Down), Detector_Mode().window_3d, 3, 0.5, 0.5);
    EXPECT_EQ(Detector_Mode().window_3d, -1);
}

TEST_F(FramePointer, RectangleDrawnIn3DModeOpensTheSurface) {
    start("close 2\n");
    auto r = numor_with(100, 1);
    load({r}, 100, 100);
    show(100);
    Toolbar_2D_Handler(t30107::Plot_3D);
    press(10.4, 20.6);
    release(13.5, 30.0);
    const auto draws = gl_draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(field_of(draws[0], "vertices"), "50");
    EXPECT_EQ(field_of(draws[0], "facets"), "36");
    EXPECT_EQ(Detector_Mode().window_3d, -1);
    // The map was not zoomed.
    EXPECT_EQ(Detector_Mode().plot_limits, (std::array<float, 4>{1, N, 1, N}));
}

}  // namespace
}  // namespace kestrel::tracewell
