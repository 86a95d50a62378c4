// SPDX-License-Identifier: GPL-3.0-or-later
// What the layer's tests share: the record lines of one call, the tool bar
// program's menu bar and tool bar as a small resource pair (a popup inside a
// popup, a tool button sharing its id with a menu item), the options of its
// root window, a dialog of rows, and a scratch directory of one test's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>  // for mkdtemp

#include <filesystem>
#include <string>
#include <system_error>
#include <string_view>
#include <vector>

#include "kestrel/gui/dlg.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"

namespace kestrel::gui::test {

// A scratch directory of one test's own (shared with the other test trees).
using kestrel::testing::Scratch_Dir;

// The record lines whose call is the given one.
inline std::vector<std::string> calls(std::string_view call) {
    std::vector<std::string> out;
    const std::string key = "{\"call\":\"" + std::string(call) + "\"";
    for (const auto& l : Headless_Record())
        if (l.rfind(key, 0) == 0) out.push_back(l);
    return out;
}

inline void register_menus() {
    Register_Menu({30001,
                   {{40001, "&File", {{40043, "Select Working Directory..."}, Menu_Item::Separator(), {40009, "&Exit"}}},
                    {40002,
                     "Programs",
                     {{40003, "Editor"},
                      {40044, "External Programs", {{40117, "one"}, {40112, "two"}}}}},
                    {40010, "Settings"}}});
    Register_Tool_Bar({30101,
                       {{40005, "Search", "Search Input Files"},
                        Tool_Bar_Button::Separator(),
                        {40003, "Edit", "Run Editor"},
                        {40117, "Ext 1", ""}}});
}

// The plotter's bars in short: two top bars that share commands (40014,
// 40019) and a second bar; 40095 and 40138 are toggle buttons, 40095 also a
// menu item. A menu with the toggles' items and a command of no bar.
inline void register_plotter_bars() {
    Register_Menu({30001,
                   {{40001, "&File", {{40014, "Open Pattern file (*.dat)"}, {40019, "Reset"}, {40005, "E&xit"}}},
                    {40090, "Profile fitting", {{40095, "Enable"}, {40099, "Disabled"}}},
                    {40111, "View target at centre"}}});
    Register_Tool_Bar({30101,
                       {{40014, "", "Open Pattern file"}, Tool_Bar_Button::Separator(), {40019, "", "Reset"}}});
    Register_Tool_Bar({30102,
                       {{40014, "", "Open Pattern file"},
                        Tool_Bar_Button::Separator(),
                        {40095, "", "Enable profile fitting", false, true},
                        {40099, "", "Disable profile fitting"},
                        {40138, "", "Enable background points", false, true},
                        Tool_Bar_Button::Separator(),
                        {40019, "", "Reset"}}});
    Register_Tool_Bar({30104,
                       {{40133, "", "All left"}, {40106, "", "Left"}, Tool_Bar_Button::Separator(),
                        {40113, "", "End the shift"}, {40105, "", "Shift all profiles graphically"}}});
}

inline Window_Options plotter_options() {
    Window_Options o;
    o.title = "Tracewell-2006 Version: 0.50-2012";
    o.width = 800;
    o.height = 500;
    o.menu = 30001;
    o.tool_bar = 30101;
    return o;
}

// A dialog whose push buttons belong to fields (beside) or to none, and the
// row each field lands on, counted by hand: one row per field that is not a
// push button, in table order (the group box's title included); a button on
// its field's row when that field exists and is neither a push button nor a
// group box; the others on the last row, below every field.
struct Row_Case {
    int field;
    int row;
    int owner;  // the field whose row a push button shares, 0 for the bottom row or a field
};

inline void register_row_dialog() {
    Register_Dialog({120,
                     "Rows",
                     {{1100, Field_Kind::Group_Box, "Programs"},
                      {1101, Field_Kind::String, "Editor:"},
                      {1201, Field_Kind::Push_Button, "Browse", 0, 1101},
                      {1102, Field_Kind::Integer, "Count:"},
                      {1103, Field_Kind::Check_Box, "On top"},
                      {1202, Field_Kind::Push_Button, "Pick", 0, 1102},  // after its field's row
                      {1203, Field_Kind::Push_Button, "Clear", 0, 1101},  // a second button on a row
                      {1104, Field_Kind::Real, "Size:"},
                      {1105, Field_Kind::String, "Other:", 0, 1101},  // not a button: its own row
                      {1204, Field_Kind::Push_Button, "Lost", 0, 999},  // no such field
                      {1205, Field_Kind::Push_Button, "Odd", 0, 1100},  // a group box
                      {1206, Field_Kind::Push_Button, "Chain", 0, 1201},  // a push button
                      {1, Field_Kind::Push_Button, "OK"},
                      {2, Field_Kind::Push_Button, "Cancel"}}});
}

inline const std::vector<Row_Case>& row_cases() {
    static const std::vector<Row_Case> cases = {
        {1100, 1, 0}, {1101, 2, 0},    {1201, 2, 1101}, {1102, 3, 0}, {1103, 4, 0}, {1202, 3, 1102},
        {1203, 2, 1101}, {1104, 5, 0}, {1105, 6, 0},    {1204, 7, 0}, {1205, 7, 0}, {1206, 7, 0},
        {1, 7, 0},    {2, 7, 0},
    };
    return cases;
}

// The record from the first line of the call on.
inline std::vector<std::string> record_lines_from(std::string_view call) {
    const auto& r = Headless_Record();
    const std::string key = "{\"call\":\"" + std::string(call) + "\"";
    for (std::size_t i = 0; i < r.size(); ++i)
        if (r[i].rfind(key, 0) == 0) return {r.begin() + static_cast<long>(i), r.end()};
    return {};
}

// The plotter's wavelength grid (one row per loaded profile: the file name,
// Lambda 1 editable, Lambda 2 read-only, both shown as F10.4) with its
// "Set wavelength" field and "Set all" button.
inline void register_wavelength_dialog() {
    Register_Dialog({129,
                     "Convert Xspace",
                     {{1305, Field_Kind::Grid, "", 0, 0,
                       {{"Filename", Cell_Kind::Text, 100, true},
                        {"Lambda 1", Cell_Kind::Real, 40, false, "(F10.4)"},
                        {"Lambda 2", Cell_Kind::Real, 40, true, "(F10.4)"}}},
                      {1008, Field_Kind::Label, "Set wavelength"},
                      {1327, Field_Kind::Real, ""},
                      {1328, Field_Kind::Push_Button, "Set all", 0, 1327},
                      {1, Field_Kind::Push_Button, "OK"},
                      {2, Field_Kind::Push_Button, "Cancel"}}});
    // A grid of the other cell kinds: a number, a tick and a text per row.
    Register_Dialog({140,
                     "Profiles",
                     {{1410, Field_Kind::Grid, "Loaded profiles", 0, 0,
                       {{"Number", Cell_Kind::Integer, 30},
                        {"Shown", Cell_Kind::Check_Box, 20},
                        {"Name", Cell_Kind::Text, 100}}},
                      {1, Field_Kind::Push_Button, "OK"}}});
}

// Two drop lists (one with items in the resource, one without) and a text.
inline void register_list_dialog() {
    Register_Dialog({141,
                     "Lists",
                     {{1400, Field_Kind::Drop_List, "X space:", 0, 0, {}, {"2theta", "TOF", "d-space"}},
                      {1401, Field_Kind::Drop_List, "Format:"},
                      {1402, Field_Kind::String, "Title:"},
                      {1, Field_Kind::Push_Button, "OK"}}});
}

inline Window_Options root_options() {
    Window_Options o;
    o.title = "Kestrel Suite ToolBar";
    o.flags = 103 + Window_Stay_On_Top;
    o.x = 10;
    o.y = 10;
    o.width = 1024;
    o.height = 1;
    o.menu = 30001;
    o.tool_bar = 30101;
    return o;
}

}  // namespace kestrel::gui::test
