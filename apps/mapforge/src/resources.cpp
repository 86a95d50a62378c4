// SPDX-License-Identifier: GPL-3.0-or-later
// Mapforge's menu, tool bar, tips, dialogs and enable matrix.
#include "resources.hpp"

#include <utility>

#include "kestrel/gui/dlg.hpp"

namespace kestrel::mapforge {

namespace {

using gui::Menu_Item;

// A plain command: the empty list of children is what sets it apart from a popup.
Menu_Item item(int id, const char* text) { return Menu_Item{id, text, {}, false}; }
// The children are taken by value and moved into the item, so nested popups are built without a
// second copy of their lists.
Menu_Item popup(int id, const char* text, std::vector<Menu_Item> children) {
    return Menu_Item{id, text, std::move(children), false};
}
Menu_Item bar() { return Menu_Item::Separator(); }

// The short text each tool-bar button shows (the tip says more).
constexpr std::pair<int, std::string_view> button_labels[] = {
    {40025, "Input"}, {40026, "Open"}, {40027, "Save"}, {40005, "Run"},
    {40008, "Output"}, {40022, "Plot"}, {40029, "Help"}, {40024, "Exit"},
};

// A linear search is enough for eight entries. The view returned points at string literals, so it
// stays valid for the whole run.
std::string_view button_label(int id) {
    for (const auto& [i, t] : button_labels)
        if (i == id) return t;
    // An unknown identifier gives an empty text instead of an error; a button added to the bar
    // without an entry here would show no caption.
    return {};
}

// The identifiers are those of button_labels. The two tables are searched separately, so a new
// button needs an entry in each.
constexpr std::pair<int, std::string_view> tips[] = {
    {40025, "Interactive Input Data"},
    {40026, "Open an Input Data File"},
    {40027, "Save the Current Data in a File"},
    {40005, "Revavuz Calculations"},
    {40008, "View the Revavuz Calculations Output"},
    {40022, "Plot the Revavuz Maps"},
    {40029, "Help File"},
    {40024, "Exit of the Graphic Part"},
};

// The place is x, y, width and height in dialog units, counted within the unit_width and
// unit_height of the dialog that holds the field.
gui::Dialog_Field placed(int id, gui::Field_Kind kind, const char* label, gui::Dialog_Units place) {
    gui::Dialog_Field f{id, kind, label};
    f.place = place;
    return f;
}

void register_dialogs() {
    using gui::Field_Kind;
    // The fields are laid out by hand for the 336 x 192 units set below: the group box ends at 10
    // + 316 = 326 and the OK button at 170 + 14 = 184. Anything moved or enlarged must stay inside
    // these sizes. The labels 1033 and 1058 are registered with an empty text.
    gui::Dialog_Resource about{About_Dialog,
                               "Mapforge Program",
                               {placed(1057, Field_Kind::Label, "Mapforge Program", {20, 12, 140, 14}),
                                placed(1033, Field_Kind::Label, "", {170, 12, 60, 14}),
                                placed(1058, Field_Kind::Label, "", {20, 32, 140, 12}),
                                placed(1034, Field_Kind::Group_Box, "Authors", {10, 50, 316, 110}),
                                placed(1059, Field_Kind::Label, "The Kestrel developers", {20, 66, 290, 10}),
                                placed(1060, Field_Kind::Label, "Kestrel Suite for crystallographic analysis",
                                       {20, 80, 290, 10}),
                                placed(1, Field_Kind::Push_Button, "OK", {142, 170, 50, 14})}};
    about.unit_width = 336;
    about.unit_height = 192;
    gui::Register_Dialog(about);

    // This box has a label and no button, so nothing in it lets the user answer it. Its size is
    // the label's place plus a margin of 4 units on each side: 4 + 126 + 4 = 134 and 4 + 12 + 4 =
    // 20.
    gui::Dialog_Resource running{Running_Dialog,
                                 "",
                                 {placed(1113, Field_Kind::Label, "Revavuz Program is running...", {4, 4, 126, 12})}};
    running.unit_width = 134;
    running.unit_height = 20;
    gui::Register_Dialog(running);
}

}  // namespace

// Menu entries and tool-bar buttons for the same command share one identifier, and the enable
// matrix names items by it. Plot and Quit stand on the bar as plain items, without a popup. Quit
// (40024) also has a tool-bar button, while Exit in the File popup has its own identifier, 40007.
gui::Menu_Resource Mapforge_Menu() {
    return {Main_Menu,
            {popup(40001, "&File",
                   {item(40025, "&New"), item(40026, "&Open"), bar(), item(40027, "&Save"), bar(),
                    item(40028, "Print &File"), bar(), item(40007, "E&xit")}),
             popup(40011, "&Edit",
                   {item(40010, "&Title"), item(40017, "Data Files"), bar(), item(40013, "&Cell Parameters"),
                    item(40014, "&Space Group"), bar(), item(40009, "&Atoms"), item(40019, "&List Informations"),
                    bar(), item(40015, "&Revavuz Procedure"), item(40012, "&Reflections"), bar(),
                    item(40020, "Scan &Peaks")}),
             popup(40021, "&Calculations", {item(40005, "Revavuz Program"), bar(), item(40008, "Output Revavuz")}),
             item(40022, "&Plot"),
             popup(40023, "&Help", {item(40029, "H&elp"), item(40016, "&About...")}),
             item(40024, "&Quit")}};
}

// Captions and tips are looked up by identifier while the bar is built, so the list below alone
// decides which buttons appear and in what order.
gui::Tool_Bar_Resource Mapforge_Tool_Bar() {
    gui::Tool_Bar_Resource r{Main_Tool_Bar, {}};
    // A 0 stands for a separator, which works because no command has the identifier 0. The list
    // gives eight buttons and four separators.
    for (int b : {40025, 40026, 40027, 0, 40005, 40008, 0, 40022, 0, 40029, 0, 40024}) {
        if (b == 0) {
            r.buttons.push_back(gui::Tool_Bar_Button::Separator());
            continue;
        }
        r.buttons.push_back(gui::Tool_Bar_Button{b, std::string(button_label(b)), std::string(Tool_Tip(b))});
    }
    return r;
}

// Searched like button_label, with the same empty answer for an identifier that has no tip.
std::string_view Tool_Tip(int id) {
    for (const auto& [i, t] : tips)
        if (i == id) return t;
    return {};
}

void Register_Mapforge_Resources() {
    gui::Register_Menu(Mapforge_Menu());
    gui::Register_Tool_Bar(Mapforge_Tool_Bar());
    register_dialogs();
}

// The table is built once, on the first call, and handed out by reference; callers may keep that
// reference. Each row is one effect of one event, so an event that touches five items has five
// rows.
const std::vector<Enable_Rule>& Enable_Matrix() {
    using E = Menu_Event;
    constexpr Rule On = Rule::Enable, Grey = Rule::Disable;
    // Items an event leaves as they were are not listed. Plot (40022) is
    // enabled only by a map that has been read whole: a new or reset input,
    // or a map program run whose map is still to be read, greys it.
    // "Output Revavuz" (40008) is usable once an input names the listing.
    // The map program (40005) runs an input file: a map read (by Open or
    // at the start, and after the plot's Exit) leaves it grey until an
    // input is loaded.
    static const std::vector<Enable_Rule> m = {
        {E::Start, 40011, Grey},           {E::Start, 40021, Grey},           {E::Start, 40005, Grey},
        {E::Start, 40022, Grey},           {E::Start, 40027, Grey},           {E::Start, 40008, Grey},
        {E::Start, 40028, On},
        {E::New_Completed, 40011, On},     {E::New_Completed, 40021, On},     {E::New_Completed, 40005, On},
        {E::New_Completed, 40022, Grey},   {E::Map_Reset, 40022, Grey},
        {E::Input_Read, 40011, On},        {E::Input_Read, 40021, On},        {E::Input_Read, 40005, On},
        {E::Input_Read, 40022, Grey},      {E::Input_Read, 40008, On},
        {E::Map_Read, 40011, On},          {E::Map_Read, 40021, On},          {E::Map_Read, 40005, Grey},
        {E::Map_Read, 40022, On},
        {E::Title_Changed, 40005, On},     {E::Title_Changed, 40027, On},     {E::Title_Changed, 40028, On},
        {E::Page_Changed, 40005, On},      {E::Page_Changed, 40022, Grey},    {E::Page_Changed, 40027, On},
        {E::Page_Changed, 40028, On},
        {E::Calculation_Started, 40022, Grey}, {E::Calculation_Started, 40008, On},
        {E::Map_Loaded_Input, 40011, On},  {E::Map_Loaded_Input, 40021, On},  {E::Map_Loaded_Input, 40005, Grey},
        {E::Map_Loaded_Input, 40022, On},  {E::Map_Loaded_Input, 40027, On},  {E::Map_Loaded_Input, 40028, On},
        {E::Map_Loaded_Input, 40008, On},
        {E::Map_Loaded_Map, 40011, On},    {E::Map_Loaded_Map, 40021, On},    {E::Map_Loaded_Map, 40005, Grey},
        {E::Map_Loaded_Map, 40022, On},    {E::Map_Loaded_Map, 40027, On},    {E::Map_Loaded_Map, 40028, On},
    };
    return m;
}

// Walks the whole table and carries out the rows of this event in table order. Items without a row
// keep their state, so the menu depends on the sequence of events: after Map_Read the map program
// is grey, and a later Input_Read enables it again while greying Plot.
void Apply_Menu_Event(Menu_Event event) {
    for (const Enable_Rule& r : Enable_Matrix()) {
        // A Keep row would have the same effect as no row, since neither reaches the menu call.
        if (r.event != event || r.rule == Rule::Keep) continue;
        gui::WMenuSetState(r.item, gui::Menu_State_Kind::Item_Enabled,
                           r.rule == Rule::Enable ? gui::Item_State::Enabled : gui::Item_State::Disabled);
    }
}

}  // namespace kestrel::mapforge
