// SPDX-License-Identifier: GPL-3.0-or-later
// The plot mode of the main window: the swap of the main menu and tool bar
// for the two plot bars, the plot loop, the kinds, the section axis and
// layers, the animation, the pointer, atoms and legend switches, the
// colours, printing and the exports (PostScript, SVG in place of the
// Windows metafile, the section text), and the way back to the main menu.
#include "plot.hpp"

#include "ascii_map.hpp"
#include "contour.hpp"
#include "iso_surface.hpp"
#include "map_data.hpp"
#include "resources.hpp"
#include "section_view.hpp"
#include "settings.hpp"
#include "shell.hpp"
#include "state.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/hardcopy.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"

#include <algorithm>
#include <cmath>

namespace kestrel::mapforge {

namespace {

namespace c = plot_cmd;

constexpr int Plot_Empty_Menu = 30199;

// Every command of the two plot bars, in the order of their buttons.
constexpr std::array<int, 24> Plot_Commands{
    c::Contour_2D, c::Fill_Contour_2D, c::Contour_3D, c::Isosurface, c::Next_Axis, c::Layer_Up,
    c::Layer_Down, c::Add_Layers,      c::Animation,  c::Pointer,    c::Atoms,     c::Print,
    c::Metafile,   c::PostScript,      c::Ascii,      c::Reset_Graphics, c::Exit, c::Limits,
    c::Plane,      c::Levels,          c::Perspective, c::Legend,    c::Background, c::Foreground};

// The order matters: a kind number minus one is the index here. switch_kind marks the entry where
// k + 1 equals the kind, so kind 2 marks Kind_Commands[1], the filled contour command, and
// Enter_Plot_Mode indexes in the same way.
constexpr std::array<int, 4> Kind_Commands{c::Contour_2D, c::Fill_Contour_2D, c::Contour_3D, c::Isosurface};

// The commands the Isosurface kind disables (and the kind switches enable
// again, but for the plane command and the pointer).
constexpr std::array<int, 11> Iso_Disabled{c::Next_Axis, c::Layer_Up, c::Layer_Down, c::Add_Layers,
                                           c::Animation, c::Pointer,  c::Atoms,      c::Ascii,
                                           c::Legend,    c::Plane,    c::Foreground};
// The pointer command is left out because switch_kind sets it by itself, according to the kind
// being entered.
constexpr std::array<int, 9> Iso_Reenabled{c::Next_Axis, c::Layer_Up, c::Layer_Down, c::Add_Layers, c::Animation,
                                           c::Atoms,     c::Ascii,    c::Legend,     c::Foreground};

// The picture size is that of the window's picture. take_picture sets it, and Write_Plot_Hardcopy
// leaves it alone while it swaps in a bitmap of another size, so it can be compared with a
// requested size at any time.
struct Plot_Run {
    gui::Message message{};
    int picture_width = 0, picture_height = 0;
};
Plot_Run& run() {
    static Plot_Run r;
    return r;
}

void enable(int id, bool on) {
    gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Enabled, on ? gui::Item_State::Enabled : gui::Item_State::Disabled);
}
void check(int id, bool on) {
    gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Checked, on ? gui::Item_State::Checked : gui::Item_State::Unchecked);
}
void pointer_messages(bool on) {
    // A press whose release came while releases were switched off is over:
    // the views turn only while a button is held.
    if (on && !gui::Message_Enabled(gui::Message_Kind::Mouse_Up)) The_Section_View().Mouse_Button = 0;
    // The test above has to come before this call, because it asks whether releases were switched
    // off until now. Once they are enabled here, a button left over from that time could no longer
    // be told from one really held.
    gui::WMessageEnable(gui::Message_Kind::Mouse_Up, on);
    gui::WMessageEnable(gui::Message_Kind::Mouse_Move, on);
}

// The root window's bars for the plot mode: no menu bar, the two plot
// tool bars; leaving restores the main menu and tool bar with their states.
void show_plot_bars() { gui::Swap_Root_Bars(0, {Plot_Tool_Bar_1, Plot_Tool_Bar_2}); }
void show_main_bars() {
    // Without a swap there is nothing to restore, so the call does nothing when the main bars are
    // already shown.
    if (gui::Root_Bars_Swapped()) gui::Restore_Root_Bars();
}

// The window title, kept for the tests of the plot mode as well.
std::string& window_title() {
    static std::string t;
    return t;
}
void set_window_title(std::string text) {
    gui::WindowTitle(gui::Root_Window, text);
    // The text is moved away only after the window has been given it; the other order would pass
    // on an emptied string.
    window_title() = std::move(text);
}

// The grid axis (0-based) the layers of the section axis step.
int layer_axis() { return Layer_Axis(The_Section_View().Section_Axis); }

void fill_background() {
    Use_Palette_Colour(0);
    gui::Gr_Fill_Style(gui::Gr_Solid);
    gui::IGrRectangle(0.0, 0.0, 1.0, 1.0);
    // The solid style would otherwise stay in force for the shapes drawn next. The current colour
    // is not put back, so a caller has to choose its own before drawing.
    gui::Gr_Fill_Style(gui::Gr_Outline);
}

// A new off-screen picture of the pane's size, cleared to the background.
void take_picture() {
    const int pane = Plot_Pane();
    Section_View& v = The_Section_View();
    Plot_Run& r = run();
    // A pane without width or height still gets a picture of one pixel, so the bitmap and the
    // later divisions by these sizes never meet a zero. A picture already held is not freed here:
    // callers drop it first or have checked that the handle is 0.
    r.picture_width = std::max(1, gui::Pane_Width(pane));
    r.picture_height = std::max(1, gui::Pane_Height(pane));
    v.Picture_Bitmap = gui::WBitmapCreate(r.picture_width, r.picture_height);
    gui::IGrSelect(gui::Gr_Select_Bitmap, v.Picture_Bitmap);
    fill_background();
    gui::IGrSelect(gui::Gr_Select_Pane, pane);
}

// Handle 0 stands for "no picture". Resetting it makes a second call harmless and tells
// draw_into_picture to create a new picture at the next drawing.
void drop_picture() {
    Section_View& v = The_Section_View();
    if (v.Picture_Bitmap != 0) gui::WBitmapDestroy(v.Picture_Bitmap);
    v.Picture_Bitmap = 0;
}

// The view is drawn into the picture, cleared first to the background
// colour, and the picture put on the pane.
template <class Draw> void draw_into_picture(Draw draw) {
    const Section_View& v = The_Section_View();
    // The picture is made on demand. v is a reference, so the handle that take_picture stores is
    // the one selected on the next line; that selection is needed because take_picture ends with
    // the pane selected.
    if (v.Picture_Bitmap == 0) take_picture();
    gui::IGrSelect(gui::Gr_Select_Bitmap, v.Picture_Bitmap);
    gui::IGrAreaClear();
    fill_background();
    draw();
    // The pane must be the drawing target again before the put, as the picture itself is still
    // selected after draw().
    gui::IGrSelect(gui::Gr_Select_Pane, Plot_Pane());
    gui::WBitmapPut(v.Picture_Bitmap);
}

void draw_section() { Draw_Section(); }

// The old picture has the old pane size, so it is dropped and made anew instead of being reused.
// The viewport is set before the view is drawn. Expose messages take the same path as resizes.
void redraw_after_resize() {
    drop_picture();
    Set_Map_Viewport();
    take_picture();
    Draw_Current_View();
}

// Serves the three contour kinds; the isosurface is entered through Isosurface_Command. The steps
// undo what the old kind changed, then set up the new one. Choosing the current kind again returns
// at once, without a redraw.
void switch_kind(int kind) {
    Section_View& v = The_Section_View();
    if (v.Plot_Kind == kind) return;
    if (v.Plot_Kind == Plot_Isosurface) {
        Set_Map_Viewport();
        for (int id : Iso_Reenabled) enable(id, true);
        v.Iso_Frame_Fixed = false;
    }
    // Back to a 2-D kind: the drag messages end, unless the pointer (still
    // checked) reads the density.
    if ((kind == Plot_Contour_2D || kind == Plot_Fill_Contour_2D) &&
        (v.Plot_Kind == Plot_Contour_3D || v.Plot_Kind == Plot_Isosurface))
        pointer_messages(v.Pointer_Active);
    // The kind is stored only now because the tests above need the old one to know what has to be
    // undone.
    v.Plot_Kind = kind;
    for (int k = 0; k < 4; ++k) check(Kind_Commands[static_cast<std::size_t>(k)], k + 1 == kind);
    if (kind == Plot_Contour_3D) {
        enable(c::Pointer, false);
        // The 3-D view is turned by dragging, so move and release messages are needed here even
        // though the pointer command is disabled.
        pointer_messages(true);
    } else {
        enable(c::Pointer, true);
    }
    draw_section();
}

// Stepping gives up a sum of added layers and goes back to a single one. In plane mode the offset
// moves by 0.1 without a limit; otherwise the layer of the section axis moves by one within its
// range.
void step_layer(bool up) {
    Section_View& v = The_Section_View();
    v.Added_Layers = false;
    v.Layer_Range_Count = 1;
    if (v.Plane_Mode) {
        v.Plane_Offset += up ? 0.1f : -0.1f;
    } else {
        const int d = layer_axis();
        // Layers count from 1 to the grid size plus one. With a grid size of 40 the range is 1 to
        // 41, and a step up from 41 stays at 41.
        const int top = The_Map_Data().Grid_Size[static_cast<std::size_t>(d)] + 1;
        int& layer = v.Layer[static_cast<std::size_t>(d)];
        layer = up ? std::min(layer + 1, top) : std::max(layer - 1, 1);
    }
    draw_section();
}

void next_axis() {
    Section_View& v = The_Section_View();
    // The axis runs 1, 2, 3 and back to 1, since 3 % 3 + 1 is 1. The layer of each axis has its
    // own place in Layer, which is not touched here, so coming back to an axis shows the layer it
    // was left at.
    v.Section_Axis = v.Section_Axis % 3 + 1;
    v.Added_Layers = false;
    v.Plane_Mode = false;
    v.Layer_Range_Count = 1;
    v.Sum_All = true;
    v.Sum_Positive = false;
    v.Sum_Negative = false;
    draw_section();
}

// Draws the whole run before it returns; the loops read no messages themselves. The legend is
// switched off together with its menu mark and stays off afterwards.
void animation() {
    Section_View& v = The_Section_View();
    v.Added_Layers = false;
    v.Layer_Range_Count = 1;
    v.Show_Legend = false;
    check(c::Legend, false);
    if (v.Plane_Mode) {
        const float p0 = v.Plane_Offset;
        for (int i = -10; i <= 10; ++i) {
            // Each offset is worked out from the starting one, so rounding errors do not add up
            // over the 21 pictures, which run from p0 - 1.0 to p0 + 1.0.
            v.Plane_Offset = p0 + 0.1f * static_cast<float>(i);
            draw_section();
        }
        v.Plane_Offset = p0;
        return;
    }
    const int d = layer_axis();
    const int top = The_Map_Data().Grid_Size[static_cast<std::size_t>(d)] + 1;
    for (int layer = 1; layer <= top; ++layer) {
        v.Layer[static_cast<std::size_t>(d)] = layer;
        draw_section();
    }
}

void toggle_pointer() {
    Section_View& v = The_Section_View();
    const bool on = !v.Pointer_Active;
    // The 3-D contour command is disabled while the pointer or the atoms are on, so each switch
    // touches it only when the other is off. With both on, switching the pointer off leaves the
    // command disabled, and switching the atoms off then enables it. toggle_atoms keeps the same
    // rule.
    if (!v.Show_Atoms) enable(c::Contour_3D, !on);
    check(c::Pointer, on);
    pointer_messages(on);
    gui::WCursorShape(on ? gui::Cursor_Shape::Cross_Hair : gui::Cursor_Shape::Arrow);
    v.Pointer_Active = on;
}

void toggle_atoms() {
    Section_View& v = The_Section_View();
    if (!v.Show_Atoms) {
        if (!v.Pointer_Active) enable(c::Contour_3D, false);
        gui::WMessageBox(gui::Box_Buttons::Yes_No, gui::Box_Icon::Question, 2, "Do you want plot also Peaks? ",
                         "Showing Peaks");
        // The question comes each time the atoms are switched on, and its answer replaces the
        // earlier choice. It has to be settled before the redraw at the end.
        v.Show_Peaks = gui::Last_Box_Button() == 1;
        check(c::Atoms, true);
        v.Show_Atoms = true;
    } else {
        if (!v.Pointer_Active) enable(c::Contour_3D, true);
        check(c::Atoms, false);
        v.Show_Atoms = false;
    }
    draw_section();
}

void toggle_legend() {
    Section_View& v = The_Section_View();
    v.Show_Legend = !v.Show_Legend;
    check(c::Legend, v.Show_Legend);
    draw_section();
}

void choose_colour(bool background) {
    Mapforge_Settings& s = The_Mapforge_Settings();
    // A reference into the settings, so the assignment below changes the chosen colour in place.
    // Red is in the lowest byte, green in the next and blue in the third.
    int& packed = background ? s.Background_Colour : s.Foreground_Colour;
    const gui::Colour start{static_cast<std::uint8_t>(packed & 255), static_cast<std::uint8_t>((packed >> 8) & 255),
                            static_cast<std::uint8_t>((packed >> 16) & 255)};
    const auto chosen = gui::WSelectColour(start);
    if (!chosen) return;
    // The reverse of the unpacking above: red 255, green 128, blue 0 gives 255 + 32768 = 33023. A
    // cancelled selector has returned before this, leaving the colour and Settings_Changed as they
    // were.
    packed = chosen->red + 256 * chosen->green + 65536 * chosen->blue;
    The_Mapforge_State().Settings_Changed = true;
    Draw_Current_View();
}

void report_hardcopy_failure(const std::string& message) { formats::Error_Message(message); }

void print_view() {
    const Plot_Page_Sizes& p = The_Plot_Page_Sizes();
    const Plot_Run& r = run();
    const auto size = Print_Picture_Size(p.printer_width, p.printer_height, r.picture_width, r.picture_height);
    std::string message;
    // The empty path goes with the printer format and also selects the "was not printed" wording
    // of the failure message.
    if (!Write_Plot_Hardcopy(static_cast<int>(gui::Hardcopy_Format::Printer), "", size[0], size[1], message))
        report_hardcopy_failure(message);
}

void export_view(bool postscript) {
    const Plot_Page_Sizes& p = The_Plot_Page_Sizes();
    const Plot_Run& r = run();
    // A side that is not set takes the window picture's side. With neither set, the fitted size
    // equals the window's and Write_Plot_Hardcopy needs no second bitmap.
    const int a = p.export_width > 0 ? p.export_width : r.picture_width;
    const int b = p.export_height > 0 ? p.export_height : r.picture_height;
    const auto size = Hardcopy_Picture_Size(a, b, r.picture_width, r.picture_height);
    const std::string ext = postscript ? ".ps" : ".svg";
    const std::string chosen =
        gui::WSelectFile(postscript ? "Revavuz Graphic File|*.ps|" : "Revavuz Graphic File|*.svg|", gui::Select_Save,
                         "Graphics File", Default_Export_Name(ext));
    if (gui::Last_Selector_Ok() == 0 || core::is_blank(chosen)) return;
    const std::string path = Forced_Extension(chosen, ext);
    Section_View& v = The_Section_View();
    (postscript ? v.PostScript_File : v.Metafile_File) = path;
    std::string message;
    const auto format = postscript ? gui::Hardcopy_Format::PostScript : gui::Hardcopy_Format::Svg;
    if (!Write_Plot_Hardcopy(static_cast<int>(format), path, size[0], size[1], message))
        report_hardcopy_failure(message);
}

void export_text() {
    const std::string chosen = gui::WSelectFile("Revavuz Graphic File|*.asc|", gui::Select_Save, "Graphics File",
                                                Default_Export_Name(".asc"));
    if (gui::Last_Selector_Ok() == 0 || core::is_blank(chosen)) return;
    Mapforge_State& st = The_Mapforge_State();
    // Write_Section_Ascii takes no arguments, so the file name is put in the program state first.
    // The error flag is cleared so that an earlier failure is not carried into this export.
    st.Ascii_Map_File = Forced_Extension(chosen, ".asc");
    st.Error_Flag = false;
    Write_Section_Ascii();
}

}  // namespace

const gui::Message& Plot_Message() { return run().message; }
// Plot_Map_Window stores each message before acting on it, which lets handlers called without
// arguments, such as Pointer_Move_Handler, look it up through Plot_Message.
void Set_Plot_Message(const gui::Message& message) { run().message = message; }

int Plot_Pane() { return gui::Window_Canvas(gui::Root_Window); }

void Draw_Section() { draw_into_picture([] { Draw_Contour_Map(); }); }

// Redraws whichever kind is shown. Draw_Section draws the contour map without looking at the kind,
// so code that can run during the isosurface kind has to come through here.
void Draw_Current_View() {
    if (The_Section_View().Plot_Kind == Plot_Isosurface)
        draw_into_picture([] { Draw_Iso_Surface_View(); });
    else
        draw_section();
}

Plot_Page_Sizes& The_Plot_Page_Sizes() {
    static Plot_Page_Sizes sizes;
    return sizes;
}

// Fits the picture into the page with its proportions kept, enlarging it if there is room. A page
// of 1600 by 1600 and a picture of 800 by 600 give factors 2 and 2.67; the smaller one wins and
// the result is 1600 by 1200. An empty picture gives 0 by 0, which Write_Plot_Hardcopy treats as
// "keep the window size".
std::array<int, 2> Hardcopy_Picture_Size(double page_w, double page_h, int W, int H) {
    if (W < 1 || H < 1) return {0, 0};
    const double r = std::min(page_w / W, page_h / H);
    // std::lround rounds halves away from zero.
    return {static_cast<int>(std::lround(r * W)), static_cast<int>(std::lround(r * H))};
}

// The picture is fitted into a square on the page's shorter side, so the result is the same for an
// upright and a turned page. A page of 2100 by 2970 and a picture of 1000 by 500 give 2100 by
// 1050.
std::array<int, 2> Print_Picture_Size(double page_w, double page_h, int W, int H) {
    const double s = std::min(page_w, page_h);
    return Hardcopy_Picture_Size(s, s, W, H);
}

// The packed number is compared as a whole, so blue, in the highest byte, weighs most. The grey
// 60, 60, 60 is 0x3C3C3C and counts as dark; 61, 61, 61 is 0x3D3D3D and does not.
bool Dark_Background(int packed) { return packed <= 0x3D3D3C; }

std::string Default_Export_Name(std::string_view extension) {
    const std::string_view code = core::trim_right(The_Mapforge_State().Job_Code);
    return std::string(core::is_blank(code) ? std::string_view("mapforge") : code) + std::string(extension);
}

std::string Forced_Extension(std::string_view chosen, std::string_view extension) {
    std::string name(core::trim_right(chosen));
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    // A dot counts as the start of an extension only after the last slash. "map.old.svg" with
    // ".ps" becomes "map.old.ps", while "run.1/map" keeps its directory name and becomes
    // "run.1/map.ps".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
    return name + std::string(extension);
}

bool Write_Plot_Hardcopy(int format, const std::string& path, int width, int height, std::string& message) {
    Section_View& v = The_Section_View();
    Plot_Run& r = run();
    if (v.Picture_Bitmap == 0) take_picture();
    // The drawing code always draws into Picture_Bitmap, so a hard copy of another size puts its
    // own bitmap there for a while. The window's handle is kept here and has to be put back before
    // returning, or it would be lost.
    const int kept = v.Picture_Bitmap;
    const bool resized = width >= 1 && height >= 1 && (width != r.picture_width || height != r.picture_height);
    // The hard copy is the view drawn again at the picture size, into a
    // picture of that size when it differs from the window's.
    if (resized) v.Picture_Bitmap = gui::WBitmapCreate(width, height);
    Draw_Current_View();
    const int page = gui::Hardcopy_Open(gui::Gr_Select_Bitmap, v.Picture_Bitmap);
    // Becomes true only when Hardcopy_Close succeeds. A failed open leaves it false, and message
    // is set only on failure.
    bool ok = false;
    if (page == 0)
        message = "The plot cannot be written: " + gui::Gr_Error();
    else if (!(ok = gui::Hardcopy_Close(page, static_cast<gui::Hardcopy_Format>(format), path)))
        message = (path.empty() ? std::string("The plot was not printed: ")
                                : "The plot was not written to " + path + ": ") +
                  gui::Gr_Error();
    if (resized) {
        gui::WBitmapDestroy(v.Picture_Bitmap);
        v.Picture_Bitmap = kept;
        // Drawing at the other size also put that picture on the pane, so the window's view is
        // drawn again once its own bitmap is back.
        Draw_Current_View();
    }
    return ok;
}

void Enter_Plot_Mode() {
    Register_Plot_Resources();
    gui::Select_Window(gui::Root_Window);
    // The states are saved while the main bars are still in place. Leave_Plot_Mode goes the
    // opposite way: it brings the bars back first and then their states.
    Save_Menu_States();
    show_plot_bars();
    set_window_title("Mapforge Program: " + The_Map_Data().Title);
    Section_View& v = The_Section_View();
    // The bars' states are rebuilt: all commands enabled but 40006, and
    // the marks of the current kind and of the switches that stay on.
    for (int id : Plot_Commands) {
        enable(id, true);
        check(id, false);
    }
    enable(c::Perspective, false);
    if (v.Plot_Kind >= 1 && v.Plot_Kind <= 4) check(Kind_Commands[static_cast<std::size_t>(v.Plot_Kind - 1)], true);
    check(c::Pointer, v.Pointer_Active);
    check(c::Atoms, v.Show_Atoms);
    check(c::Legend, v.Show_Legend);
    // The same exclusions as in the switches, applied after the loop above has enabled everything:
    // pointer or atoms against the 3-D contours, and the isosurface against its own list.
    if (v.Pointer_Active || v.Show_Atoms) enable(c::Contour_3D, false);
    if (v.Plot_Kind == Plot_Contour_3D) enable(c::Pointer, false);
    if (v.Plot_Kind == Plot_Isosurface)
        for (int id : Iso_Disabled) enable(id, false);
    pointer_messages(v.Pointer_Active || v.Plot_Kind == Plot_Contour_3D || v.Plot_Kind == Plot_Isosurface);
    gui::WCursorShape(v.Pointer_Active ? gui::Cursor_Shape::Cross_Hair : gui::Cursor_Shape::Arrow);
    // The colours of the settings (read from the file or chosen in an
    // earlier visit) are kept; only colours that would draw nothing (the
    // start values, both black) give way to black and white.
    Mapforge_Settings& s = The_Mapforge_Settings();
    if (s.Background_Colour == s.Foreground_Colour) {
        s.Background_Colour = 0;
        s.Foreground_Colour = 255 + 256 * 255 + 65536 * 255;
    }
    // A picture may be left from before, and take_picture would overwrite its handle without
    // freeing it.
    drop_picture();
    gui::IGrSelect(gui::Gr_Select_Pane, Plot_Pane());
    fill_background();
    take_picture();
    Draw_Current_View();
}

void Leave_Plot_Mode() {
    Free_Cell_Atoms();
    drop_picture();
    gui::WCursorShape(gui::Cursor_Shape::Arrow);
    show_main_bars();
    Restore_Menu_States();
    // Plot mode may have switched move and release messages off, so they are switched on again for
    // the main window whatever the pointer's state was.
    pointer_messages(true);
    set_window_title("Mapforge Program");
    gui::WindowOutStatusBar(1, std::string(14, ' '));
    gui::IGrSelect(gui::Gr_Select_Pane, Plot_Pane());
    gui::IGrAreaClear();
    fill_background();
}

const std::string& Plot_Window_Title() { return window_title(); }

// The result tells the loop whether to stay in plot mode: only the exit command gives false, and
// an unknown number is ignored with true. The isosurface has its own command function and does not
// pass through switch_kind.
bool Plot_Command(int id) {
    switch (id) {
        case c::Contour_2D: switch_kind(Plot_Contour_2D); break;
        case c::Fill_Contour_2D: switch_kind(Plot_Fill_Contour_2D); break;
        case c::Contour_3D: switch_kind(Plot_Contour_3D); break;
        case c::Isosurface: Isosurface_Command(); break;
        case c::Next_Axis: next_axis(); break;
        case c::Layer_Up: step_layer(true); break;
        case c::Layer_Down: step_layer(false); break;
        case c::Add_Layers: Add_Layers_Command(); break;
        case c::Animation: animation(); break;
        case c::Pointer: toggle_pointer(); break;
        case c::Atoms: toggle_atoms(); break;
        case c::Print: print_view(); break;
        case c::Metafile: export_view(false); break;
        case c::PostScript: export_view(true); break;
        case c::Ascii: export_text(); break;
        case c::Reset_Graphics: Reset_Graphics_Command(); break;
        case c::Exit: return false;
        case c::Limits: Map_Limits_Command(); break;
        case c::Plane: Define_Plane_Command(); break;
        case c::Levels: Levels_Command(); break;
        case c::Legend: toggle_legend(); break;
        case c::Background: choose_colour(true); break;
        case c::Foreground: choose_colour(false); break;
        default: break;  // 40006 and any other number
    }
    return true;
}

// Runs its own message loop until the exit command or a close request for the main window. Both
// end the loop instead of returning from within it, so Leave_Plot_Mode is reached either way.
void Plot_Map_Window() {
    Enter_Plot_Mode();
    Section_View& v = The_Section_View();
    Mapforge_State& st = The_Mapforge_State();
    for (bool inside = true; inside;) {
        const gui::Message m = gui::Get_Message();
        Set_Plot_Message(m);
        switch (m.kind) {
            case gui::Message_Kind::Menu: inside = Plot_Command(m.value1); break;
            case gui::Message_Kind::Mouse_Down:
                // The button and position stay stored until the release arrives, so that moves in
                // between can be taken as a drag.
                v.Mouse_Button = m.value1;
                v.Mouse_Position = {static_cast<float>(m.x), static_cast<float>(m.y)};
                break;
            case gui::Message_Kind::Mouse_Up: v.Mouse_Button = 0; break;
            case gui::Message_Kind::Mouse_Move: Pointer_Move_Handler(); break;
            case gui::Message_Kind::Expose:
            case gui::Message_Kind::Resize: redraw_after_resize(); break;
            case gui::Message_Kind::Close_Request:
                if (m.window == gui::Root_Window) {
                    inside = false;
                } else {
                    // A close request from any other window is taken as meant for the view window.
                    // It is closed if one is open, and -1 then marks that there is none, so a
                    // repeated request closes nothing.
                    if (st.View_Window > 0) gui::WindowCloseChild(st.View_Window);
                    st.View_Window = -1;
                }
                break;
            default: break;
        }
    }
    Leave_Plot_Mode();
}

}  // namespace kestrel::mapforge
