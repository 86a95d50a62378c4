// SPDX-License-Identifier: GPL-3.0-or-later
// The plot mode's resources: its two tool bars with their tips, the empty
// menu bar it shows in place of the main menu, and the dialogs of the
// section commands (layer sums, levels with their colours and line types,
// the plane of three points, the map limits). Also the palette by number
// and the line types of the stored level styles.
#include "plot.hpp"

#include "settings.hpp"

#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/menu.hpp"

#include <array>
#include <string>
#include <vector>

namespace kestrel::mapforge {

namespace {

using gui::Dialog_Field;
using gui::Field_Kind;
using gui::Tool_Bar_Button;

// The menu bar of the plot mode: no entries (the plot bars carry every command).
constexpr int Plot_Empty_Menu = 30199;

// A button with its short text and its tip.
Tool_Bar_Button button(int id, const char* label, const char* tip, bool toggle = false) {
    Tool_Bar_Button b{id, label, tip};
    b.toggle = toggle;
    return b;
}

// The label is taken as a std::string by value, so that captions put together at run time fit as
// well as literals.
Dialog_Field real(int id, std::string label) { return Dialog_Field{id, Field_Kind::Real, label}; }
Dialog_Field push(int id, std::string label) { return Dialog_Field{id, Field_Kind::Push_Button, label}; }
// The group number ties buttons together. WDialogGetRadioButton, asked with the first button of a
// group, answers with the chosen position counted from 1, so the order in which a group is
// registered is part of its meaning.
Dialog_Field radio(int id, const char* label, int group) {
    Dialog_Field f{id, Field_Kind::Radio_Button, label};
    f.group = group;
    return f;
}
// lo and hi are the ends of the range the field is registered with; the commands that read such a
// field check or clamp the number again before they use it as an index or a count.
Dialog_Field integer(int id, const char* label, long lo, long hi) {
    Dialog_Field f{id, Field_Kind::Integer, label};
    f.minimum = lo;
    f.maximum = hi;
    return f;
}

void register_dialogs() {
    // The three sum buttons must stay in this order: Add_Layers_Command reads position 2 as the
    // positive sum, 3 as the negative one and anything else as the sum of all.
    gui::Register_Dialog({108, "Adding Layers",
                          {real(1115, "From:"), real(1173, "To:"), radio(1098, "Sum All", 1),
                           radio(1099, "Sum Positive", 1), radio(1100, "Sum Negative", 1), push(1, "OK"),
                           push(2, "Cancel")}});
    // Position 2 of the group 1179, 1180 means sigma units to Levels_Command. The increment 1183
    // is filled from the range and the count, and is not read back on OK.
    gui::Register_Dialog({114, "Level Density",
                          {integer(1088, "N\xc2\xba Levels", 1, 20), radio(1179, "Density Values", 1),
                           radio(1180, "Sigma Values", 1), real(1089, "Minimum:"), real(1090, "Maximum:"),
                           real(1183, "Increment:"), push(1243, "Colours"), push(1244, "Style"), push(1, "OK"),
                           push(2, "Cancel")}});
    // The positions 1, 2 and 3 of these buttons are stored directly as Level_Colour_Set, so a new
    // set can only go at the end.
    std::vector<Dialog_Field> colours{radio(1198, "Use Set #1", 1), radio(1221, "Use Set #2", 1),
                                      radio(1242, "Use Set User", 1)};
    // The swatches of the twenty levels: pressing one (with the user set
    // chosen) opens the colour picker for its level.
    for (int k = 1; k <= 20; ++k) {
        // Level k gets the identifier 1221 + k: 1222 for level 1 and 1241 for level 20.
        // level_colours turns it back into an index by subtracting 1222. The next number, 1242, is
        // already the user set's radio button, so this run cannot grow past twenty.
        colours.push_back(push(1222 + k - 1, "Level " + std::to_string(k)));
    }
    colours.push_back(push(1, "OK"));
    colours.push_back(push(2, "Cancel"));
    gui::Register_Dialog({112, "Levels Colours", colours});
    // The positions 1 to 4 of the line buttons are the style codes that level_types stores and
    // Line_Style_Of decodes. OK takes one level and leaves the dialog open for another; Finish
    // (1254) takes it and closes.
    gui::Register_Dialog({117, "Levels Type",
                          {integer(1246, "Level", 1, 20), integer(1245, "Width", 1, 5), radio(1247, "Solid", 1),
                           radio(1248, "Dots", 1), radio(1249, "Dashes", 1), radio(1250, "Dot/Dash", 1),
                           push(1, "OK"), push(1254, "Finish"), push(2, "Cancel")}});
    // The points are text fields because each holds three numbers; Define_Plane_Command parses
    // them and refuses a text with fewer or more.
    gui::Register_Dialog({101, "Plane defined by 3 points",
                          {Dialog_Field{1095, Field_Kind::String, "P1:"}, Dialog_Field{1096, Field_Kind::String, "P2:"},
                           Dialog_Field{1097, Field_Kind::String, "P3:"}, real(1059, "Visualization radius:"),
                           push(1, "OK"), push(2, "Cancel")}});
    // The identifiers run 1071 to 1073 for the minima and 1074 to 1076 for the maxima, while the
    // fields are listed in pairs. Map_Limits_Command keeps its own list in the paired order.
    gui::Register_Dialog({110, "Limits of Revavuz Map",
                          {real(1071, "x Minimum"), real(1074, "x Maximum"), real(1072, "y Minimum"),
                           real(1075, "y Maximum"), real(1073, "z Minimum"), real(1076, "z Maximum"), push(1, "OK"),
                           push(2, "Cancel")}});
}

}  // namespace

void Register_Plot_Resources() {
    namespace c = plot_cmd;
    // The buttons made with a final true are toggles, which can show a checked state; the others
    // only send their command.
    gui::Register_Tool_Bar({Plot_Tool_Bar_1,
                            {button(c::Contour_2D, "2D", "Contour 2D", true),
                             button(c::Fill_Contour_2D, "Filled", "Fill Contour 2D", true),
                             button(c::Contour_3D, "3D", "Contour 3D", true), button(c::Isosurface, "Iso", "Isosurface", true),
                             Tool_Bar_Button::Separator(), button(c::Next_Axis, "Axis", "X, Y, Z Perspective"),
                             button(c::Layer_Up, "Layer +", "Actual Layer +1"), button(c::Layer_Down, "Layer -", "Actual Layer -1"),
                             button(c::Add_Layers, "Add", "Adding layers to one"), button(c::Animation, "Animate", "Simulation Show"),
                             Tool_Bar_Button::Separator(), button(c::Pointer, "Pointer", "Active the Pointer", true),
                             button(c::Atoms, "Atoms", "Active the Atoms Representation", true), Tool_Bar_Button::Separator(),
                             button(c::Print, "Print", "Print the actual view"),
                             button(c::Metafile, "WMF", "Create a Windows Metafile of the actual vision"),
                             button(c::PostScript, "PS", "Create a Postscript File of the actual vision"),
                             button(c::Ascii, "Text", "Create an ASCII File of the actual vision"),
                             Tool_Bar_Button::Separator(), button(c::Reset_Graphics, "Reset", "Initialize all graphics parameters"),
                             Tool_Bar_Button::Separator(), button(c::Exit, "Exit", "Exit on Graphics part")}});
    gui::Register_Tool_Bar({Plot_Tool_Bar_2,
                            {button(c::Limits, "Limits", "Limits of the Revavuz Map"), button(c::Plane, "Plane", "Defining a Plane"),
                             button(c::Levels, "Levels", "Defining Levels on Maps"),
                             button(c::Perspective, "View", "Defining Perspective of Graphics"), Tool_Bar_Button::Separator(),
                             button(c::Legend, "Legend", "On/OFF Legends", true), Tool_Bar_Button::Separator(),
                             button(c::Background, "Back", "Background colours"), button(c::Foreground, "Fore", "Foreground Colours")}});
    gui::Register_Menu({Plot_Empty_Menu, {}});
    register_dialogs();
}

// The numbers with a meaning of their own are tested before the fixed palette, because they lie
// inside its range: 197 to 216, for example, would otherwise come out as shades of the seventh hue
// (197 / 32 = 6).
int Palette_Colour(int number) {
    const Mapforge_Settings& s = The_Mapforge_Settings();
    if (number == 0) return s.Background_Colour;
    if (number == 120) return s.Foreground_Colour;
    // Level colours count from 1: number 197 asks for level 1 and 216 for level 20.
    if (number >= 197 && number <= 216) return Pack_Rgb(Level_Palette_Colour(number - 196));
    switch (number) {
        case 16: return Pack_Rgb({255, 255, 0});   // atoms in the section
        case 128: return Pack_Rgb({0, 200, 255});  // below it
        case 192: return Pack_Rgb({255, 0, 255});  // above it
        case 60: return Pack_Rgb({255, 128, 0});   // the 3-D view's vertical axis
        default: break;
    }
    // The fixed palette: eight hues of 32 shades, from dark (shade 0)
    // through the pure hue (shade 16) towards white (shade 31).
    static constexpr std::array<std::array<int, 3>, 8> hues{{{255, 0, 0},
                                                              {255, 128, 0},
                                                              {255, 255, 0},
                                                              {0, 200, 0},
                                                              {0, 255, 255},
                                                              {0, 0, 255},
                                                              {255, 0, 255},
                                                              {255, 255, 255}}};
    // Clamping keeps the hue index within 0 to 7: 300 is taken as 255, which gives hue 7 and shade
    // 31, and a negative number as 0.
    const int n = number < 0 ? 0 : number > 255 ? 255 : number;
    const auto& h = hues[static_cast<std::size_t>(n / 32)];
    const int shade = n % 32;
    std::array<int, 3> c{};
    for (int i = 0; i < 3; ++i) {
        // Integer arithmetic throughout. Up to shade 16 the factor runs from 4/16 to 16/16, so a
        // component of 255 is 63 at shade 0, 159 at shade 8 and 255 at shade 16. Above that the
        // gap to 255 is closed in twentieths: a component of 0 reaches 255 * 15 / 20 = 191 at
        // shade 31, so the lightest shade still keeps its hue.
        if (shade <= 16)
            c[static_cast<std::size_t>(i)] = h[static_cast<std::size_t>(i)] * (4 + 12 * shade / 16) / 16;
        else
            c[static_cast<std::size_t>(i)] =
                h[static_cast<std::size_t>(i)] + (255 - h[static_cast<std::size_t>(i)]) * (shade - 16) / 20;
    }
    // Each component stays within 0 to 255, so the three bytes do not run into one another and
    // Palette_Rgb can take them apart again.
    return c[0] + 256 * c[1] + 65536 * c[2];
}

// Undoes the packing byte by byte, red lowest. Settings colours pass through here too; bits above
// the third byte are dropped.
gui::Colour Palette_Rgb(int number) {
    const int p = Palette_Colour(number);
    return gui::Colour{static_cast<std::uint8_t>(p & 255), static_cast<std::uint8_t>((p >> 8) & 255),
                       static_cast<std::uint8_t>((p >> 16) & 255)};
}

void Use_Palette_Colour(int number) {
    const gui::Colour c = Palette_Rgb(number);
    gui::IGrColourN(c.red, c.green, c.blue);
}

// The codes 2 to 4 are the radio positions of the Levels Type dialog. Unknown codes fall back to
// solid, so a style never leaves a level undrawn.
int Line_Style_Of(int code) {
    switch (code) {
        case 2: return gui::Gr_Dotted;
        case 3: return gui::Gr_Dashed;
        case 4: return gui::Gr_Dot_Dash;
        default: return gui::Gr_Solid_Line;  // 0 the start value, 1 "Solid"
    }
}

}  // namespace kestrel::mapforge
