// SPDX-License-Identifier: GPL-3.0-or-later
// What the layer's tests share: the record lines of one call, the tool bar
// program's menu bar and tool bar as a small resource pair (a popup inside a
// popup, a tool button sharing its id with a menu item), and the options of
// its root window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"

namespace kestrel::gui::test {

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
