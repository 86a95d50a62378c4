// SPDX-License-Identifier: GPL-3.0-or-later
// What the plot tests share: a headless main window whose menu holds every
// command the plot modes and the x-space touch, a drawing pane for the main
// window, the preferences the graph reads at their factory values, and the
// plot state and the store emptied before each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/store.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/calc_marks.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"

namespace kestrel::tracewell::test {

// Every command id of the availability matrix, of the calculation submenus
// and of the x-space menu, typed from the menu tables.
inline const std::vector<int>& plot_command_ids() {
    static const std::vector<int> ids = {
        40014, 40016, 40015, 40157, 40009, 40122, 40044, 40021, 40141, 40149, 40124, 40115, 40105, 40113,
        40026, 40102, 40027, 40028, 40031, 40125, 40022, 40023, 40025, 40037, 40110, 40151, 40034, 40158,
        40042, 40043, 40017, 40089, 40081, 40087, 40088, 40100, 40101, 40123, 40162, 40163, 40020, 40154,
        40095, 40099, 40150, 40225, 40224, 40194, 40146, 40096, 40097, 40092, 40180, 40147, 40093, 40094,
        40138, 40139, 40159, 40148, 40144, 40145, 40002};
    return ids;
}

// The factory values of the drawing preferences the graph and its tests
// read (line styles, 2-D graph, profile-file display).
inline void set_graph_defaults() {
    auto& p = Preferences();
    p = Plotter_Preferences{};
    constexpr std::int32_t colours[6] = {255, 16711680, 65535, 65280, 16711935, 16776960};
    for (int i = 0; i < 12; ++i) {
        auto& s = p.Multi_Line_Styles[static_cast<std::size_t>(i)];
        s.Line_Colour = s.Marker_Colour = colours[i % 6];
        s.Line_Type = 0;
        s.Line_Pitch = 1;
        s.Marker_Type = 2;
        s.Marker_Size = 5;
        s.Match_Colour = 1;
    }
    p.Graph2D_Title_Single = " ";
    p.Graph2D_Title_Multi = "Plot multi file";
    p.Graph2D_Background = 150 + 256 * 200 + 65536 * 150;
    p.Graph2D_Foreground = 235 + 256 * 235 + 65536 * 235;
    p.Title_Position = 3;
    p.XLegend_Position = 3;
    p.YLegend_Position = 7;
    p.Title_Colour = 128 + 65536 * 64;
    p.XLegend_Colour = p.YLegend_Colour = 256 * 64 + 65536 * 128;
    p.Title_Font = p.XLegend_Font = p.YLegend_Font = 1;
    p.Title_Style = p.XLegend_Style = p.YLegend_Style = 1;
    p.Title_Size = 20;
    p.XLegend_Size = p.YLegend_Size = 15;
    p.XScale_Colour = p.YScale_Colour = 0;
    p.XScale_Font = p.YScale_Font = p.XScale_Style = p.YScale_Style = 1;
    p.XScale_Size = p.YScale_Size = 12;
    p.Legend_Position = 3;
    p.Legend_Font = p.Legend_Style = 1;
    p.Legend_Size = 10;
    p.Ycalc_Colour = 0;               // black
    p.Ydif_Colour = 65536 * 255;      // RGB(0,0,255)
    p.Refl_Colour = 256 * 128;        // RGB(0,128,0)
    p.Ycalc_Line_Type = p.Ydif_Line_Type = 0;
    p.Ycalc_Pitch = p.Ydif_Pitch = p.Refl_Pitch = 1;
    p.Ycalc_Marker = p.Ydif_Marker = 2;
    p.Ycalc_Marker_Size = p.Ydif_Marker_Size = 5;
    p.Show_Excluded = true;
    p.Excluded_Colour = 192 + 256 * 192 + 65536 * 192;
    p.Excluded_Match = true;
    p.Excluded_Out_Of_Limits = false;
    p.Hide_Negative = true;
}

struct Plot_Window_Test : ::testing::Test {
    Plot_Window_Test() {
        gui::Gui_Start_Headless("");
        std::vector<gui::Menu_Item> items;
        for (int id : plot_command_ids()) items.push_back({id, "command " + std::to_string(id)});
        gui::Register_Menu({30001, {{40001, "&Plot", items}}});
        gui::Window_Options o;
        o.title = "Tracewell";
        o.menu = 30001;
        o.width = 800;
        o.height = 500;
        gui::WindowOpen(o);
        gui::WindowStatusBarParts(5, {2000, 2000, 2000, 2000, -1});
        Plot() = Plot_State{};
        Store() = Profile_Store{};
        Calc_Marks() = Calculation_Marks{};
        Mode_Window() = Mode_Window_State{};
        set_graph_defaults();
    }
    ~Plot_Window_Test() override {
        Plot().PlotBitmap = 0;
        Plot().Main_Pane = 0;
        gui::Gui_End();
    }
    // Gives the main window a drawing pane (the lower pane of a split).
    int open_pane() {
        Plot().Main_Pane = gui::WindowSplit().lower;
        return Plot().Main_Pane;
    }
};

}  // namespace kestrel::tracewell::test
