// SPDX-License-Identifier: GPL-3.0-or-later
// Spotscope's menu, tool bars, tips, status-bar parts and enable matrix.
#include "resources.hpp"

#include <utility>

#include "kestrel/gui/win.hpp"

namespace kestrel::spotscope {

namespace {

using gui::Menu_Item;
using gui::Tool_Bar_Button;

// The menu's shortcut keys: Ctrl+O opens a file, F1 asks for help.
constexpr std::pair<int, std::string_view> accelerators[] = {
    {40007, "Ctrl+O"},
    {40006, "F1"},
};

// The scan stops at the first match, so a command listed twice would use its earlier entry. An id
// with no entry gives an empty view, and the views point into string literals, so they stay valid
// for the whole run.
std::string_view accelerator_of(int id) {
    for (const auto& [i, k] : accelerators)
        if (i == id) return k;
    return {};
}

// A command with its shortcut key and its status text, when it has them.
Menu_Item item(int id, const char* text) {
    Menu_Item m{id, text, {}, false};
    // The lookups return views, and a string is not built from a view implicitly, hence the
    // explicit conversion. A command without an entry ends up with an empty string here, as most
    // of the menu does.
    m.accelerator = std::string(accelerator_of(id));
    m.status = std::string(Menu_Status_Text(id));
    return m;
}
// Unlike item, this does no table lookup: a shortcut or status text listed for a popup's id would
// not show up.
Menu_Item popup(int id, const char* text, std::vector<Menu_Item> children) {
    return Menu_Item{id, text, std::move(children), false};
}
Menu_Item bar() { return Menu_Item::Separator(); }

// Identifier and tip of every tool-bar button.
constexpr std::pair<int, std::string_view> tips[] = {
    {40007, "Open Data File"},
    {40010, "Close Data File"},
    {40101, "View in b*"},
    {40102, "View in c*"},
    {40103, "View on User choice"},
    {40104, "Up direction"},
    {40105, "Observed reflections"},
    {40106, "Show the Systematic abscenses"},
    {40107, "Print Plot"},
    {40108, "Help"},
    {40109, "Plot reciprocal cell"},
    {40110, "Down direction"},
    {40111, "Active the resolution circles"},
    {40112, "3D Visualization"},
    {40113, "Exit of the Spotscope Program"},
    {40114, "View in a*"},
    {40115, "Edit input file"},
    {40116, "Rotation on Z axis"},
    {40117, "2D Visualization"},
    {40118, "Rotation on X or Y axis"},
    {40119, "Zoom"},
    {40120, "Traslation"},
    {40122, "Locate new center"},
};

// The short text each tool-bar button shows (the tip says more).
constexpr std::pair<int, std::string_view> button_labels[] = {
    {40007, "Open"},      {40010, "Close"},     {40101, "b*"},       {40102, "c*"},        {40103, "Direction"},
    {40104, "Up"},        {40105, "Observed"},  {40106, "Absences"}, {40107, "Print"},     {40108, "Help"},
    {40109, "Cell"},      {40110, "Down"},      {40111, "Circles"},  {40112, "3D"},        {40113, "Exit"},
    {40114, "a*"},        {40115, "Edit"},      {40116, "Turn Z"},   {40117, "2D"},        {40118, "Turn XY"},
    {40119, "Zoom"},      {40120, "Shift"},     {40122, "Centre"},
};

// A command put on a bar without an entry in button_labels still gets its button, but with empty
// text.
std::string_view button_label(int id) {
    for (const auto& [i, t] : button_labels)
        if (i == id) return t;
    return {};
}

// Menu entries take their text from here and tool-bar buttons from tips. 40113 and 40107 stand in
// both tables, so a change of wording has to be made in each.
constexpr std::pair<int, std::string_view> status_texts[] = {
    {40113, "Exit of the Spotscope Program"},
    {40008, "Export current plot to PostScript File"},
    {40009, "Export current Plot to EMF file"},
    {40107, "Print current plot"},
    {40012, "Set resolution circles"},
};

// The buttons of each bar in order; 0 is a separator.
const std::vector<int>& bar_buttons(int id) {
    // The lists are static because the function returns a reference, which must outlive the call.
    // 0 can mark a separator because no command has that id.
    static const std::vector<int> main = {40007, 40010, 0, 40115, 0, 40107, 0, 40117, 40112, 0, 40108, 0, 40113};
    static const std::vector<int> plane = {40114, 40101, 40102, 0, 40103, 0, 40104, 40110, 0,
                                           40111, 0,     40105, 40106, 0, 40109};
    // 40105 and 40109 are on the plane bar too. Label and tip are looked up by id, so both bars
    // show the same text for them.
    static const std::vector<int> lattice = {40105, 40109, 0, 40118, 40116, 0, 40120, 40122, 0, 40119};
    // Gives the default case something lasting to refer to: an unknown bar id yields a bar with no
    // buttons.
    static const std::vector<int> none;
    switch (id) {
        case Main_Tool_Bar: return main;
        case Plane_Tool_Bar: return plane;
        case Lattice_Tool_Bar: return lattice;
        default: return none;
    }
}

}  // namespace

// The tree is built afresh on each call, and the nesting of the braces is the nesting of the menu.
// Help is 40006 here but 40108 on the main tool bar, so F1 is tied to the menu's id only.
gui::Menu_Resource Spotscope_Menu() {
    return {Main_Menu,
            {popup(40001, "File",
                   {item(40007, "Open"), item(40115, "Edit input GNI file"),
                    item(40018, "Open a file in editor"), item(40010, "Close"), bar(), item(40107, "Print"),
                    popup(40011, "Export Plot",
                          {item(40008, "PostScript File"), item(40009, "Enhanced Windows Metafile")}),
                    bar(), item(40113, "Exit")}),
             popup(40002, "View",
                   {popup(40015, "Direction", {item(40114, "a*"), item(40101, "b*"), item(40102, "c*")}), bar(),
                    popup(40016, "Intensities",
                          {item(40013, "I_Obs"), item(40014, "I_Calc"), item(40017, "( I_Obs - I_Calc)")}),
                    bar(), item(40022, "List Reflections")}),
             popup(40003, "Settings",
                   {item(40012, "Resolucion circles"), item(40019, "Change Unit Cells"),
                    item(40024, "Dynamic Change of Unit Cell"), item(40020, "Change Space Group"),
                    item(40021, "Change d_min"), item(40025, "Setting Limits in XYZ"),
                    item(40023, "Change ED-planes angles")}),
             popup(40026, "Calculations", {item(40027, "Determine Unit Cell")}),
             popup(40004, "Help", {item(40005, "About Spotscope"), item(40006, "Spotscope Help")})}};
}

// Turns a bar's id list into buttons in the same order. The lattice bar's ten entries, for
// example, become seven buttons and three separators.
gui::Tool_Bar_Resource Spotscope_Tool_Bar(int id) {
    gui::Tool_Bar_Resource r{id, {}};
    for (int b : bar_buttons(id)) {
        // Tested before the lookups, which would find nothing for 0 and produce a blank button
        // instead of a gap.
        if (b == 0) {
            r.buttons.push_back(Tool_Bar_Button::Separator());
            continue;
        }
        Tool_Bar_Button button{b, std::string(button_label(b)), std::string(Tool_Tip(b))};
        r.buttons.push_back(button);
    }
    return r;
}

std::string_view Tool_Tip(int id) {
    for (const auto& [i, t] : tips)
        if (i == id) return t;
    return {};
}

std::string_view Menu_Status_Text(int id) {
    for (const auto& [i, t] : status_texts)
        if (i == id) return t;
    return {};
}

// A further bar needs its id in this loop as well as a case in bar_buttons; with only the case it
// would never be registered here.
void Register_Spotscope_Resources() {
    gui::Register_Menu(Spotscope_Menu());
    for (int id : {Main_Tool_Bar, Plane_Tool_Bar, Lattice_Tool_Bar}) gui::Register_Tool_Bar(Spotscope_Tool_Bar(id));
}

// Three pairs of a label part (style 0) and an empty part (style 1), then a closing part of width
// -1. Set_Status_Bar_Parts relies on this order, so a part inserted in between shifts the labels.
const std::array<Status_Part, 7>& Status_Parts() {
    static const std::array<Status_Part, 7> parts = {{{900, 0, "Cell Parameters:"},
                                                      {5000, 1, ""},
                                                      {720, 0, "Space group:"},
                                                      {850, 1, ""},
                                                      {290, 0, "HKL:"},
                                                      {600, 1, ""},
                                                      {-1, 0, ""}}};
    return parts;
}

// widths and styles are filled in step, so entry i of both describes the same part and one count
// serves for the two.
void Set_Status_Bar_Parts() {
    std::vector<int> widths, styles;
    for (const auto& p : Status_Parts()) {
        widths.push_back(p.width);
        styles.push_back(p.style);
    }
    gui::WindowStatusBarParts(static_cast<int>(widths.size()), widths, styles);
    // Status-bar parts count from 1 and the array from 0: part 1 takes entry 0, "Cell
    // Parameters:", part 3 entry 2 and part 5 entry 4. The even parts are left alone.
    for (int part : {1, 3, 5}) gui::WindowOutStatusBar(part, Status_Parts()[static_cast<std::size_t>(part - 1)].label);
}

// One row a command, one column a shell mode. Keep leaves the item as the previous mode left it:
// 40023, once disabled by opening a plane, is not touched again by the other three columns.
const std::vector<Enable_Rule>& Enable_Matrix() {
    constexpr Rule K = Rule::Keep, E = Rule::Enable, D = Rule::Disable;
    // The lattice view reached by Open enables "Change ED-planes angles"
    // only when planes were read: the command does that itself.
    static const std::vector<Enable_Rule> m = {
        //  command  start plane lattice close
        {40010, D, E, E, D},
        {40107, D, E, E, D},
        {40117, D, E, D, D},
        {40112, D, E, E, D},
        {40023, K, D, K, K},
    };
    return m;
}

// Any mode other than the three named takes the close column. Lattice_Open, for example, enables
// 40010, 40107 and 40112, disables 40117 and passes over 40023.
void Apply_Enable_Matrix(Shell_Mode mode) {
    for (const auto& r : Enable_Matrix()) {
        const Rule rule = mode == Shell_Mode::Start        ? r.start
                          : mode == Shell_Mode::Plane_Open ? r.plane_open
                          : mode == Shell_Mode::Lattice_Open ? r.lattice_open
                                                             : r.close;
        // Must come before the call, which turns every rule but Enable into Disabled; without this
        // line Keep would disable the item.
        if (rule == Rule::Keep) continue;
        gui::WMenuSetState(r.command, gui::Menu_State_Kind::Item_Enabled,
                           rule == Rule::Enable ? gui::Item_State::Enabled : gui::Item_State::Disabled);
    }
}

}  // namespace kestrel::spotscope
