// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/export_commands.hpp"

#include "files/exports.hpp"
#include "files/startup.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/sys.hpp"
#include "plot/overlays.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "shell/dispatch.hpp"

namespace kestrel::tracewell {

namespace {

// The output file of the PostScript print, proposed afresh at every print.
std::string& print_file_name() {
    // Static, so the reference handed out stays valid for the whole run. Print_Picture overwrites
    // the string before using it, so a name chosen at one print is not carried into the next.
    static std::string name;
    return name;
}

// The order of the six radio buttons is a contract: the choice read from the group is the button's
// place in this table, and Graphic_Choice_Format switches on that number. The BMP, PCX or PNG
// button is third, so it arrives there as 3; moving a button means moving its case too.
void register_format_dialog() {
    using gui::Field_Kind;
    constexpr int g = Graphic_Format_Group;
    gui::Register_Dialog({Graphic_Format_Dialog,
                          "Select Graphic Format File",
                          {{1019, Field_Kind::Group_Box, "Format to export"},
                           {g, Field_Kind::Radio_Button, "PostScript (PS)", g},
                           {1021, Field_Kind::Radio_Button, "Scalable Vector Graphics (SVG)", g},
                           {1022, Field_Kind::Radio_Button, "BMP, PCX or PNG", g},
                           {1023, Field_Kind::Radio_Button, "Autocad (DXF)", g},
                           {Graphic_Format_Cgm, Field_Kind::Radio_Button, "Computer Graphics Metafile (CGM)", g},
                           {Graphic_Format_Metafile, Field_Kind::Radio_Button, "Windows Metafile (XMF, EMF)", g},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"}}});
}

// The name without its directory is blank: nothing was typed.
bool blank_name(const std::string& path) {
    // Both separators are looked for, and only what follows the last one counts: "plots/" leaves
    // an empty base and "plots/ " a single blank, so both are blank names.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view base = slash == std::string::npos ? std::string_view(path)
                                                             : std::string_view(path).substr(slash + 1);
    return core::trim(base).empty();
}

// The extension in lower case with its dot, or empty. "Plot.PNG" gives ".png"; "run.2/plot" gives
// nothing, because its last dot stands before the last separator and so belongs to a directory.
std::string extension_of(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string e = name.substr(dot);
    // Only A to Z are changed, whatever the locale; other bytes, such as those of UTF-8 text, pass
    // through as they are.
    for (char& ch : e) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    return e;
}

}  // namespace

// The name is both input and output: it changes only when it had no extension, and the caller must
// write to the changed name. The message is set only when nothing is returned.
std::optional<gui::Hardcopy_Format> Graphic_Choice_Format(int choice, std::string& name, std::string& message) {
    using gui::Hardcopy_Format;
    const std::string ext = extension_of(name);
    // An extension the user typed is kept even when it does not match the format: "plot.txt" with
    // choice 1 becomes a PostScript file called plot.txt.
    auto with = [&](Hardcopy_Format f) {
        if (ext.empty()) name += gui::Hardcopy_Extension(f);
        return f;
    };
    switch (choice) {
        case 1: return with(Hardcopy_Format::PostScript);
        case 2: return with(Hardcopy_Format::Svg);
        case 3:
            // The extension is already in lower case here, so "A.BMP" selects BMP too. A name
            // without one falls through to PNG and then gets the PNG extension.
            return with(ext == ".bmp" ? Hardcopy_Format::Bmp
                        : ext == ".pcx" ? Hardcopy_Format::Pcx
                                        : Hardcopy_Format::Png);
        case 4: return with(Hardcopy_Format::Dxf);
        case 5: return with(Hardcopy_Format::Cgm);
        default: message = "This graphics format is not written"; return std::nullopt;
    }
}

// On failure the message holds the reason and the result is false; on success the message is left
// untouched. Nothing is shown to the user here, which is left to the callers.
bool Write_Bitmap_Hardcopy(int bitmap, bool stamp, gui::Hardcopy_Format format, const std::string& path,
                           std::string& message) {
    if (bitmap == 0) {
        message = "There is no plot to write";
        return false;
    }
    // A page of 0 means that the device did not open; any other value is the handle that
    // Hardcopy_Close needs.
    const int page = gui::Hardcopy_Open(gui::Gr_Select_Bitmap, bitmap);
    if (page == 0) {
        message = gui::Gr_Error();
        return false;
    }
    // The marks of the calculation modes belong to the plot the window
    // shows, though they are drawn on the window only (they change with the
    // pointer): the main plot's copy gets them as vector marks. Rubber bands
    // and highlights stay out.
    if (bitmap == Plot().PlotBitmap && core::trim(Plot().PlotMode) == "calculation") Draw_Calculation_Marks_Here();
    // The stamp has to be drawn while the page is open, between Hardcopy_Open and Hardcopy_Close,
    // to become part of the copy.
    if (stamp) Draw_Version_Stamp();
    if (gui::Hardcopy_Close(page, format, path)) return true;
    message = "The graphics file was not written: " + gui::Gr_Error();
    return false;
}

bool Write_Plot_Hardcopy(gui::Hardcopy_Format format, const std::string& path, std::string& message) {
    // Nothing is redrawn here, so a caller that wants the present state calls Plot_Profiles first,
    // as Export_Plot_File does.
    return Write_Bitmap_Hardcopy(Plot().PlotBitmap, true, format, path, message);
}

void Export_Plot_File() {
    register_format_dialog();
    gui::WDialogLoad(Graphic_Format_Dialog);
    // Off Windows there is no Windows metafile.
    if (core::trim(Configuration().Op_System) != "WIND")
        gui::WDialogFieldState(Graphic_Format_Metafile, gui::Field_State::Disabled);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modal);
    // The radio button is read before the dialog is unloaded. Leaving by anything but OK gives 0,
    // which the range check below turns into a silent return.
    const int choice = gui::Dialog_Exit_Button() == 1 ? gui::WDialogGetRadioButton(Graphic_Format_Group) : 0;
    gui::WDialogUnload();
    // Choice 6, the Windows metafile, passes this check on purpose of the range alone and is
    // answered with a message by Graphic_Choice_Format.
    if (choice < 1 || choice > 6) return;
    std::string name = gui::WSelectFile("Saving Graphics", gui::Select_Save, "Exporting Graphics", "filename");
    if (gui::Last_Selector_Ok() == 0) return;
    if (blank_name(name)) {
        formats::Error_Message("Incorrect Filename ");
        return;
    }
    std::string message;
    // Settled before the redraw, so a refused format costs no drawing. The name may come back with
    // an extension added.
    const auto format = Graphic_Choice_Format(choice, name, message);
    if (!format) {
        formats::Error_Message(message);
        return;
    }
    // Brings PlotBitmap up to date, since the hard copy is made from that bitmap.
    Plot_Profiles();
    if (!Write_Plot_Hardcopy(*format, name, message)) formats::Error_Message(message);
}

void Print_Picture(const std::function<int()>& redraw, bool stamp) {
    std::string& file = print_file_name();
    file = "filename.ps";
    const std::string os = Configuration().Op_System;
    gui::Hardcopy_Format format = gui::Hardcopy_Format::Printer;
    // Stays empty on Windows, where the page goes to the printer and no file is named.
    std::string target;
    if (os == "LINU" || os == "MACO") {
        // The PostScript file, its name proposed as "filename.ps".
        format = gui::Hardcopy_Format::PostScript;
        file = gui::WSelectFile("PostScript File (*.ps)|*.ps|", gui::Select_Save, "Print", file);
        if (gui::Last_Selector_Ok() == 0) return;
        if (blank_name(file)) {
            formats::Error_Message("Incorrect Filename");
            return;
        }
        target = file;
    } else if (os != "WIND") {
        formats::Error_Message("Error detecting the Operating System");
        return;
    }
    // The picture is drawn only after the target is settled, so a cancelled selection leaves
    // everything as it was. A bitmap of 0 is reported as no plot to write.
    const int bitmap = redraw();
    std::string message;
    if (!Write_Bitmap_Hardcopy(bitmap, stamp, format, target, message)) formats::Error_Message(message);
}

void Print_Plot() {
    Print_Picture(
        [] {
            Plot_Profiles();
            // Read after the redraw, so that the id is the one the redraw left behind.
            return Plot().PlotBitmap;
        },
        true);
}

// Each id needs an entry in the command table, because Set wires nothing for an id without one.
void Wire_Export_Commands(Command_Handlers& c) {
    c.Set(40208, [] { Export_Free_Dat(); });
    c.Set(40209, [] { Export_Xys(); });
    c.Set(40044, [] { Export_Plot_File(); });
    c.Set(40122, [] { Print_Plot(); });
}

}  // namespace kestrel::tracewell
