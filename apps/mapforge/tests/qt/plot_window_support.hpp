// SPDX-License-Identifier: GPL-3.0-or-later
// The window the Qt tests of the plot mode draw in: stand-ins for the
// shell's main menu and tool bar (the same ids), the plot resources, an
// 800 x 600 main window, fresh records with a known background, and a map
// of 8 x 8 x 8 points on a cubic cell of 5 angstroms filled by a formula.
#pragma once

#include <QApplication>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"
#include "map_data.hpp"
#include "plot.hpp"
#include "resources.hpp"
#include "section_view.hpp"
#include "settings.hpp"
#include "state.hpp"

namespace kestrel::mapforge::qt_test {

// The background of the tests' settings, (20, 40, 60), packed and as QRgb.
inline constexpr int Background = 20 + 256 * 40 + 65536 * 60;
inline constexpr QRgb Background_Rgb = (20u << 16) | (40u << 8) | 60u;

// Opens the plot's window and resets the records; the plot pane's id.
inline int Open_Plot_Window() {
    gui::Gui_Start();
    gui::Register_Menu({Main_Menu, {gui::Menu_Item{40022, "&Plot"}, gui::Menu_Item{40024, "&Quit"}}});
    gui::Register_Tool_Bar({Main_Tool_Bar, {{40022, "", "Plot"}}});
    Register_Plot_Resources();
    gui::Window_Options o;
    o.title = "Mapforge Program";
    o.width = 800;
    o.height = 600;
    o.menu = Main_Menu;
    o.tool_bar = Main_Tool_Bar;
    gui::WindowOpen(o);
    const int pane = Plot_Pane();
    QApplication::processEvents();
    The_Mapforge_State() = Mapforge_State{};
    The_Map_Data() = Map_Data{};
    The_Section_View() = Section_View{};
    The_Mapforge_Settings() = Mapforge_Settings{};
    The_Mapforge_Settings().Background_Colour = Background;
    The_Mapforge_Settings().Foreground_Colour = 255 + 256 * 255 + 65536 * 255;
    return pane;
}

// The map: density f(i, j, k) at grid point (i, j, k), the box the whole cell.
template <class F> void Fill_Test_Map(F f) {
    Map_Data& m = The_Map_Data();
    crystal::Build_Crystal_Cell({5, 5, 5}, {90, 90, 90}, m.Cell);
    m.Grid_Size = {8, 8, 8};
    Allocate_Map_Arrays();
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) m.Density[m.density_index(i, j, k)] = float(f(i, j, k));
    m.Box_Limits = {0, 1, 0, 1, 0, 1};
    m.Box_Step = {0.125f, 0.125f, 0.125f};
    Fill_Map_Box();
}

}  // namespace kestrel::mapforge::qt_test
