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
#include "shell/resources.hpp"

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



struct Plot_Window_Test : ::testing::Test {
    Plot_Window_Test() {
        gui::Gui_Start_Headless("");
        std::vector<gui::Menu_Item> items;
        for (int id : plot_command_ids()) items.push_back({id, "command " + std::to_string(id)});
        gui::Register_Menu({30001, {{40001, "&Plot", items}}});
        for (int bar : {30101, 30102, 30103, 30104}) gui::Register_Tool_Bar(Tool_Bar_Resource(bar));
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
        Preferences() = Plotter_Preferences{};
        Set_Default_Preferences();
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
