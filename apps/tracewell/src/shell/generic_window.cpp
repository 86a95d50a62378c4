// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/generic_window.hpp"

#include <cctype>

#include "files/gdf_reader.hpp"
#include "files/generic_data.hpp"
#include "files/seq_reader.hpp"
#include "files/startup.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/hardcopy.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/generic_plots.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "shell/export_commands.hpp"
#include "shell/preferences_dialog.hpp"
#include "shell/seq_dialog.hpp"

namespace kestrel::tracewell {

namespace {

// The pane and the off-screen bitmap of the generic window. A canvas of 0 means that no window is
// open, and the drawing routines test for it. The bitmap is owned here: begin_drawing replaces it
// and close_window destroys it.
struct Generic_Window_State {
    int canvas = 0;
    int bitmap = 0;
};

Generic_Window_State& ws() {
    // One state for the whole program, so there can be only one generic window at a time.
    static Generic_Window_State s;
    return s;
}

// A new white bitmap of the pane's size as the drawing target, units 0..1.
void begin_drawing() {
    auto& w = ws();
    // The former bitmap goes before its successor is created, so no more than one is held however
    // often the window is redrawn.
    if (w.bitmap != 0) gui::WBitmapDestroy(w.bitmap);
    const int width = gui::Pane_Width(w.canvas), height = gui::Pane_Height(w.canvas);
    // A pane that reports no size yet gets 1000 by 600, the size the window is opened with, so the
    // bitmap never has a zero side.
    w.bitmap = gui::WBitmapCreate(width > 0 ? width : 1000, height > 0 ? height : 600);
    // From here on drawing goes to the bitmap, until put_drawing selects the pane again.
    gui::IGrSelect(gui::Gr_Select_Bitmap, w.bitmap);
    gui::IGrArea(0, 0, 1, 1);
    gui::IGrUnits(0, 0, 1, 1);
}

// Completes what begin_drawing started: the pane must be selected before the bitmap is put, as the
// bitmap is still the target. The bitmap is kept afterwards, because printing and exporting copy
// from it.
void put_drawing() {
    auto& w = ws();
    gui::IGrSelect(gui::Gr_Select_Pane, w.canvas);
    gui::WBitmapPut(w.bitmap);
}

// Draws again from the data instead of putting the old bitmap back, so that a resized pane gets a
// picture of its new size.
void redraw() {
    if (Generic_Graph().Number_Of_Sets < 1 || !Generic_Graph().Drawable) Draw_Generic_Title_Screen();
    else Draw_Generic_Plot();
}

// Reads the named file by its extension: status 0 on success.
void read_by_extension(const std::string& name, bool read_file, int& status) {
    // Only the .seq reader is given read_file; a .gdf file is read the same way on opening and on
    // reloading.
    const std::string ext = Generic_Extension(name);
    if (ext == ".gdf") {
        Read_Gdf_File(name, status);
    } else if (ext == ".seq") {
        Read_Seq_File(name, read_file, status);
    } else {
        formats::Error_Message(Generic_Incompatible_Format);
        // Any non-zero status keeps the callers from drawing a plot.
        status = 1;
    }
}

// Frees what either reader may have left, without asking which kind of file was open.
void release_file_data() {
    Generic_Graph().File_Lines.clear();
    Release_Sequence_Data();
}

// The ids are set to 0 along with the closing, so a later drawing call finds no canvas and
// returns, and the bitmap cannot be destroyed twice.
void close_window() {
    auto& w = ws();
    if (w.bitmap != 0) gui::WBitmapDestroy(w.bitmap);
    w.bitmap = 0;
    gui::WindowCloseChild(Generic_Graph().Window);
    Generic_Graph().Window = 0;
    w.canvas = 0;
}

}  // namespace

// Called when the commands are wired and again at each opening of the window. The ids 1, 2 and 3
// are those of the submenus; the other ids are the commands that Generic_Graphics_Mode switches
// on.
void Register_Generic_Resources() {
    using gui::Menu_Item;
    gui::Register_Menu({Generic_Menu_Id,
                        {{1, "File",
                          {{Generic_Open, "Open ..."},
                           Menu_Item::Separator(),
                           {Generic_Close, "Close"},
                           Menu_Item::Separator(),
                           {Generic_Print, "Print"},
                           Menu_Item::Separator(),
                           {2, "Export Graphics as...",
                            {{Generic_Export_Ps, "PostScript File (.ps)"},
                             {Generic_Export_Emf, "Enhanced Windows Metafile (.emf)"}}},
                           Menu_Item::Separator(),
                           {Generic_Exit, "Exit"}}},
                         {3, "Options", {{Generic_Preferences, "Preferences"}}}}});
    using gui::Tool_Bar_Button;
    // The buttons carry the same ids as the menu items, so both lead to the same command.
    // Generic_Reload is offered only here.
    gui::Register_Tool_Bar({Generic_Tool_Bar_Id,
                            {{Generic_Open, "", "Open a generic graphics file"},
                             {Generic_Close, "", "Close a generic graphics file"},
                             {Generic_Reload, "", "Reload Information for plots"},
                             Tool_Bar_Button::Separator(),
                             {Generic_Print, "", "Print the plot"},
                             Tool_Bar_Button::Separator(),
                             {Generic_Exit, "", "Exit from generic graphics mode"}}});
}

std::string Generic_Extension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    // At most four characters from the last dot are kept: "data.GDF" gives ".gdf", and
    // "run.sequence" gives ".seq" and so counts as a sequence file.
    std::string e = name.substr(dot, 4);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char may hold.
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

int Generic_Canvas() { return ws().canvas; }

void Draw_Generic_Title_Screen() {
    if (ws().canvas == 0) return;
    // Both axes run from 0 to 1 after this, so 0.5 in the text calls below is the middle of the
    // pane at any size.
    begin_drawing();
    gui::IGrAreaClear();
    gui::IGrColour("Blue");
    const Startup_Configuration& c = Configuration();
    gui::WGrTextFont(gui::Gr_Font_Courier, gui::Gr_Bold, 0.05, 0.07);
    gui::Gr_Text(0.5, 0.6, core::trim(c.Program_Name), 'C');
    gui::WGrTextFont(gui::Gr_Font_Courier, gui::Gr_Bold | gui::Gr_Italic, 0.02, 0.04);
    gui::Gr_Text(0.5, 0.5, "Generic Graphics Mode", 'C');
    gui::WGrTextFont(gui::Gr_Font_Courier, gui::Gr_Bold, 0.015, 0.03);
    gui::Gr_Text(0.5, 0.2, std::string(core::trim(c.Version_Text)) + "  " + std::string(core::trim(c.Version_Date)),
                 'C');
    // Leaves the plain face selected, so that the bold of the title does not stay in force.
    gui::WGrTextFont(gui::Gr_Font_Courier, 0, 0.015, 0.03);
    put_drawing();
}

void Draw_Generic_Plot() {
    const Generic_Graph_Data& g = Generic_Graph();
    // A description that no read completed (or whose arrays do not hold
    // its counts) is never drawn.
    if (ws().canvas == 0 || !g.Drawable || !g.Consistent()) return;
    // Five characters decide the type, so "scatter" is matched as "scatt". A shorter type is taken
    // whole and matches none of the names.
    const std::string type = g.Plot_Type.substr(0, 5);
    void (*plot)() = type == "polyl" || type == "scatt" ? Plot_Gen_XY
                     : type == "histo"                  ? Plot_Gen_Histogram
                     : type == "polar"                  ? Plot_Gen_Polar
                     : type == "piech"                  ? Plot_Gen_Piechart
                                                        : nullptr;
    // An unknown type returns before begin_drawing, so the picture already shown and its bitmap
    // stay as they are.
    if (!plot) return;
    begin_drawing();
    plot();
    put_drawing();
}

// Status is 0 after a successful read, 1 after a cancelled selection, and otherwise what the
// reader reports. Cancelling leaves the former file name in place.
void Open_Generic_File(int& status) {
    status = 0;
    const std::string start = gui::IOsDirName() + std::string(1, gui::Path_Separator()) + ".gdf";
    const std::string name =
        gui::WSelectFile("Generic Data Files|*.gdf;*.seq|", gui::Select_Open, "Generic Data Files", start);
    if (gui::Last_Selector_Ok() == 0 || name.empty()) {
        status = 1;
        return;
    }
    // The name is cut to 255 characters and kept, and it is this kept name that is read now and by
    // a later Generic_Reload.
    Generic_Graph().File_Name = name.substr(0, 255);
    read_by_extension(Generic_Graph().File_Name, true, status);
}

std::string Generic_Export_Name(const std::string& name, const std::string& kind) {
    // The extension is that of the file's own name: a dot in a directory
    // above it is never taken for one.
    const std::size_t slash = name.find_last_of("/\\");
    // Where the file's own name begins. In "/a.b/plot" the base is 5 and the last dot is at 2, so
    // the dot is passed over and the result is "/a.b/plot.ps"; in "plot.gdf" the dot at 4 counts,
    // and the first five characters plus "ps" give "plot.ps".
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot >= base) return name.substr(0, dot + 1) + kind;
    return name + "." + kind;
}

void Export_Generic_Graphics(const std::string& kind) {
    if (kind != "ps") return;  // PostScript is the one kind this build writes
    const std::string chosen =
        gui::WSelectFile("Graphic Plot File|*.ps; *.emf|", gui::Select_Save, "Export Graphics Files", "");
    if (gui::Last_Selector_Ok() == 0) return;
    const std::size_t slash = chosen.find_last_of("/\\");
    // A path that ends in a separator or has only blanks after it names no file and is dropped
    // without a message.
    if (core::trim(slash == std::string::npos ? chosen : chosen.substr(slash + 1)).empty()) return;
    if (!Generic_Graph().Drawable) {
        formats::Error_Message("There is no plot to write");
        return;
    }
    // Draws afresh so that the bitmap copied below holds the plot of the present data.
    Draw_Generic_Plot();
    std::string message;
    if (!Write_Bitmap_Hardcopy(ws().bitmap, false, gui::Hardcopy_Format::PostScript,
                               Generic_Export_Name(chosen, kind), message))
        formats::Error_Message(message);
}

// Runs one command of the window. A status of -1 tells the message loop that the window is gone;
// the other non-zero values come from opening or reading a file, and the loop goes on.
void Generic_Graphics_Mode(int command, int& status) {
    status = 0;
    Generic_Graph_Data& g = Generic_Graph();
    switch (command) {
        case Generic_Open:
            Open_Generic_File(status);
            if (status == 0) Draw_Generic_Plot();
            return;
        case Generic_Reload:
            // With no file name to read again, reloading becomes opening.
            if (core::trim(g.File_Name).empty()) Open_Generic_File(status);
            else read_by_extension(g.File_Name, false, status);
            if (status == 0) Draw_Generic_Plot();
            return;
        case Generic_Close: {
            release_file_data();
            // The window's id is kept in the data that is about to be reset while the window stays
            // open, so it is carried across by hand.
            const int window = g.Window;
            Initialise_Generic_Graph_Data();
            g.Window = window;
            Draw_Generic_Title_Screen();
            return;
        }
        case Generic_Exit:
            release_file_data();
            close_window();
            status = -1;
            return;
        case Generic_Print: {
            // The printer-options dialog chooses the printer; cancelling it
            // prints nothing. The plot goes to the chosen printer, without
            // the version stamp.
            if (!gui::WHardcopyOptions(2)) return;
            // The comma expression draws first and then yields the bitmap just drawn. Without a
            // drawable plot it yields 0, which Write_Bitmap_Hardcopy answers with its message.
            const int bitmap = Generic_Graph().Drawable ? (Draw_Generic_Plot(), ws().bitmap) : 0;
            std::string message;
            if (!Write_Bitmap_Hardcopy(bitmap, false, gui::Hardcopy_Format::Printer, "", message))
                formats::Error_Message(message);
            return;
        }
        case Generic_Export_Ps:
            Export_Generic_Graphics("ps");
            return;
        case Generic_Preferences:
            // The preferences the plots read; the window is its own drawing
            // target again and shows the plot in them.
            Preferences_Dialog();
            redraw();
            return;
        default:
            // The Enhanced Windows Metafile is not written by this build (its
            // item stays greyed); any other command does nothing here.
            return;
    }
}

// Opens the window and stays in its own message loop until the window is closed. Without a value
// the title screen is shown, with true a file is asked for first, and with false nothing is drawn
// until an expose or resize message arrives.
void Generic_Graphics_Window(std::optional<bool> ask_for_file) {
    Register_Generic_Resources();
    gui::Child_Window_Options o;
    o.title = Generic_Window_Title;
    o.x = 0;
    o.y = 0;
    o.width = 1000;
    o.height = 600;
    o.menu = Generic_Menu_Id;
    o.tool_bar = Generic_Tool_Bar_Id;
    Generic_Graph_Data& g = Generic_Graph();
    // The reset has to come before the window is opened, as the new window's id is stored in the
    // same data.
    Initialise_Generic_Graph_Data();
    g.Window = gui::WindowOpenChild(o);
    // Must be known before the first drawing, because both drawing routines return at once while
    // the canvas is 0.
    ws().canvas = gui::Window_Canvas(g.Window);
    // No Enhanced Windows Metafile is written by this build.
    gui::WMenuSetState(Generic_Export_Emf, gui::Menu_State_Kind::Item_Enabled, gui::Item_State::Disabled);
    if (!ask_for_file) {
        Draw_Generic_Title_Screen();
    } else if (*ask_for_file) {
        int status = 0;
        Open_Generic_File(status);
        if (status == 0) Draw_Generic_Plot();
        else Draw_Generic_Title_Screen();
    }
    // Messages are taken here and not by Message_Loop while the window is open, so the main
    // window's handlers wait until this function returns.
    for (;;) {
        const gui::Message m = gui::Get_Message();
        // Expose and resize may name the window or its drawing pane, and either one calls for a
        // redraw.
        const bool ours = m.window == g.Window || m.window == ws().canvas;
        switch (m.kind) {
            case gui::Message_Kind::Menu: {
                int status = 0;
                Generic_Graphics_Mode(m.value1, status);
                // Generic_Exit has already released the data and closed the window, so nothing is
                // left to do.
                if (status == -1) return;
                break;
            }
            case gui::Message_Kind::Expose:
            case gui::Message_Kind::Resize:
                if (ours) redraw();
                break;
            case gui::Message_Kind::Close_Request:
                // The same clean-up as Generic_Exit, reached through the window frame instead of a
                // command.
                if (m.window == g.Window) {
                    release_file_data();
                    close_window();
                    return;
                }
                break;
            default: break;
        }
    }
}

void Wire_Generic_Window_Commands(Command_Handlers& commands) {
    Register_Generic_Resources();
    // Runs once the window's loop has returned. The lambda captures nothing and is copied into
    // both routines, so they stay valid after this function ends.
    auto after = [] {
        // The main window draws again: a redraw in the profile modes, a
        // repaint of the series views.
        gui::Select_Window(gui::Root_Window);
        const std::string mode(core::trim(Plot().PlotMode));
        if (mode == "none" || mode == "single" || mode == "multi") Plot_ReMake();
        else Plot_Profiles();
    };
    // Opens on the title screen, while 40155 below asks for a file at once.
    commands.Set(40179, [after] {
        Generic_Graphics_Window();
        after();
    });
    commands.Set(40155, [after] {
        Generic_Graphics_Window(true);
        after();
    });
}

}  // namespace kestrel::tracewell
