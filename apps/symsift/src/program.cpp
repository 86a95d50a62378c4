// SPDX-License-Identifier: GPL-3.0-or-later
// Symsift's window: the start-up from the optional input file, dialog 102
// (its resource, its filling from the settings, Browse, Run, Exit, help and
// the data-kind list) and the message loop. A run's lines go to the
// information window; its boxes leave the dialog as it was.
#include "symsift_program.hpp"

#include "symsift.hpp"

#include <kestrel/core/fixed_text.hpp>
#include <kestrel/core/format.hpp>
#include <kestrel/core/text_numbers.hpp>
#include <kestrel/core/text_utils.hpp>
#include <kestrel/formats/messages.hpp>
#include <kestrel/gui/core.hpp>
#include <kestrel/gui/dlg.hpp>
#include <kestrel/gui/os.hpp>
#include <kestrel/gui/sys.hpp>
#include <kestrel/gui/win.hpp>
#include <kestrel/symmetry/setting_table.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace kestrel::symsift {

namespace {

using gui::Dialog_Field;
using gui::Field_Kind;
using gui::Field_State;

// State shared by the start-up, the dialog and the help command. The settings are filled from the
// input file, shown in the dialog, and read back from its fields at each run, so between runs the
// fields may be ahead of them.
struct Program_State {
    Symsift_Settings settings;
    std::string os_word;
    char separator = '/';
    std::string suite_directory;
    std::string input_path;
    bool error = false;
};

// One object for the whole process, built on first use. References to it stay valid, because
// Symsift_Main resets it by assignment and not by replacing it.
Program_State& program() {
    static Program_State p;
    return p;
}

// The position of a letter plus one is its entry in the system list: T stands at index 2 and is
// entry 3, Tetragonal, while R is entry 4, the trigonal one. Reordering either breaks
// fill_dialog() and run().
constexpr const char* System_Letters = "MOTRHC";

Dialog_Field field(int id, Field_Kind kind, const char* label, gui::Dialog_Units place) {
    Dialog_Field f{id, kind, label};
    f.place = place;
    return f;
}

// Describes the dialog to the window layer. It has to run before WDialogLoad asks for Main_Dialog.
void register_dialog() {
    // The drop lists' resource heights (52 and 48) are those of the opened
    // list; closed they take one line, as the edit fields beside them.
    Dialog_Field systems = field(Field_System, Field_Kind::Drop_List, "", {208, 78, 136, 14});
    // The order follows System_Letters. The seventh, blank entry lets the user leave the system
    // open; run() turns it into a blank letter.
    systems.items = {"Monoclinic", "Orthorhombic", "Tetragonal", "Trigonal/Rombohedral", "Hexagonal", "Cubic", " "};
    Dialog_Field kinds = field(Field_Data_Kind, Field_Kind::Drop_List, "", {68, 139, 138, 14});
    // The first three entries are layouts 0 to 2 and the fourth is powder data. select_kind(),
    // fill_dialog(), browse() and run() all rely on these positions.
    kinds.items = {"Single Crystal (Shelx Format)", "Single Crystal (Free Format)", "Single Crystal (CIF format)",
                   "Integrated Intensities (Powder data)"};
    gui::Dialog_Resource d{
        Main_Dialog,
        "Symsift Program",
        {field(1007, Field_Kind::Group_Box, "General Information", {8, 8, 444, 91}),
         field(1016, Field_Kind::Label, "CodeFile:", {35, 22, 32, 10}),
         field(Field_Code, Field_Kind::String, "", {68, 20, 88, 14}),
         field(1017, Field_Kind::Label, "Title:", {48, 40, 18, 10}),
         field(Field_Title, Field_Kind::String, "", {68, 39, 374, 14}),
         field(1019, Field_Kind::Label, "Cell Parameters:", {13, 60, 54, 10}),
         field(Field_Cell, Field_Kind::String, "", {68, 58, 374, 14}),
         field(1021, Field_Kind::Label, "Lambda:", {36, 80, 30, 10}),
         field(Field_Wavelength, Field_Kind::Real, "", {68, 78, 46, 14}),
         field(1004, Field_Kind::Label, "Crystallographic System:", {128, 80, 78, 10}),
         systems,
         field(Field_Centred, Field_Kind::Check_Box, "Check centred lattices", {357, 77, 88, 14}),
         field(1001, Field_Kind::Group_Box, "Reflection File", {8, 106, 444, 54}),
         field(1025, Field_Kind::Label, "File:", {51, 121, 14, 10}),
         field(Field_File, Field_Kind::String, "", {68, 119, 322, 14}),
         field(Button_Browse, Field_Kind::Push_Button, "Browse...", {400, 119, 40, 14}),
         field(1023, Field_Kind::Label, "Format:", {40, 140, 26, 10}),
         kinds,
         field(1014, Field_Kind::Group_Box, "Setting Parameters", {8, 167, 444, 52}),
         field(1013, Field_Kind::Label, "Intensity observed Def. (% Max. Intensity):", {16, 184, 136, 10}),
         field(Field_Threshold, Field_Kind::Real, "", {152, 182, 40, 14}),
         field(Label_Sigmas, Field_Kind::Label, "Intensities > n * Sigma (Intensities) :", {285, 184, 113, 10}),
         field(Field_Sigmas, Field_Kind::Real, "", {400, 182, 40, 14}),
         field(Label_Angle, Field_Kind::Label, "Max. Scattering Variable:", {68, 202, 82, 10}),
         field(Field_Angle, Field_Kind::Real, "", {152, 200, 40, 14}),
         field(Label_Fwhms, Field_Kind::Label, "Min. FWHM distance between 2 adjacent reflections:", {228, 203, 170, 10}),
         field(Field_Fwhms, Field_Kind::Real, "", {400, 200, 40, 14}),
         field(Button_Run, Field_Kind::Push_Button, "Run", {460, 20, 40, 14}),
         field(Button_Exit, Field_Kind::Push_Button, "Exit", {460, 48, 40, 14}),
         // The dialog's help command, which the window layer takes as a
         // button of its own below Exit.
         field(Button_Help, Field_Kind::Push_Button, "Help", {460, 76, 40, 14})}};
    // The size leaves a margin around the fields: the buttons end at 460 + 40 = 500 of 512 across,
    // and the lowest group box at 167 + 52 = 219 of 230 down.
    d.unit_width = 512;
    d.unit_height = 230;
    d.report_focus_changes = true;
    gui::Register_Dialog(d);
}

// The sigma limit belongs to single-crystal data, the angle and FWHM limits to powder data, so
// exactly one set is enabled at a time. Field numbers alone are passed, so callers select
// Main_Dialog first.
void powder_fields(bool powder) {
    const Field_State on = Field_State::Enabled, off = Field_State::Disabled;
    gui::WDialogFieldState(Label_Sigmas, powder ? off : on);
    gui::WDialogFieldState(Field_Sigmas, powder ? off : on);
    for (int f : {Label_Angle, Field_Angle, Label_Fwhms, Field_Fwhms}) gui::WDialogFieldState(f, powder ? on : off);
}

// Follows a change in the format list. Entry 2, for example, gives layout 1 and enables the sigma
// field. Powder leaves the layout number as it was, and an entry outside 1 to 4 changes nothing.
void select_kind(int entry) {
    auto& s = program().settings;
    if (entry >= 1 && entry <= 3) {
        s.layout = entry - 1;
        s.powder = false;
        powder_fields(false);
    } else if (entry == 4) {
        s.powder = true;
        powder_fields(true);
    }
}

std::string cell_text(const float c[6]) {
    // A cell counts as unset when no length exceeds 0.1, and the field is then left empty instead
    // of showing zeros. Written as a negation, the test also treats three not-a-number lengths as
    // unset.
    if (!(c[0] > 0.1f || c[1] > 0.1f || c[2] > 0.1f)) return {};
    std::string t;
    // Lengths get four decimals and angles three, each in a width of eight: 5.431 becomes "
    // 5.4310" and 90 becomes "  90.000".
    for (int i = 0; i < 3; ++i) t += core::fmt_fixed(c[i], 8, 4);
    for (int i = 3; i < 6; ++i) t += core::fmt_fixed(c[i], 8, 3);
    return t;
}

// Copies the settings into the dialog. Values that count as unset are skipped, so the defaults put
// there by Symsift_Dialog() stay visible.
void fill_dialog() {
    auto& s = program().settings;
    gui::WDialogSelect(Main_Dialog);
    gui::WDialogPutString(Field_Code, s.code);
    gui::WDialogPutString(Field_Title, s.title);
    gui::WDialogPutString(Field_Cell, cell_text(s.cell));
    // A wavelength of 0.05 or less is taken as not given.
    if (s.wavelength > 0.05f) gui::WDialogPutReal(Field_Wavelength, s.wavelength, "(f12.4)");
    // strchr also finds the terminating null, so a null letter has to be ruled out separately. A
    // blank is not in the list and leaves the selection unchanged.
    if (const char* p = std::strchr(System_Letters, s.crystal_system); p && s.crystal_system)
        gui::WDialogPutOption(Field_System, static_cast<int>(p - System_Letters) + 1);
    // Both cases are accepted because the answer is brought to upper case only when an input file
    // has been read.
    gui::WDialogPutCheckBox(Field_Centred, s.centred_answer == 'y' || s.centred_answer == 'Y');
    gui::WDialogPutString(Field_File, s.reflection_file);
    // A valid layout takes precedence over the powder flag and clears it. The powder branch below
    // is therefore reached only when the layout lies outside 0 to 2.
    if (s.layout >= 0 && s.layout <= 2) {
        gui::WDialogPutOption(Field_Data_Kind, s.layout + 1);
        s.powder = false;
        powder_fields(false);
        gui::WDialogPutReal(Field_Sigmas, s.number_of_sigmas, "(f4.2)");
    }
    if (s.powder) {
        gui::WDialogPutOption(Field_Data_Kind, 4);
        powder_fields(true);
        gui::WDialogPutReal(Field_Angle, s.maximum_angle);
        gui::WDialogPutReal(Field_Fwhms, s.number_of_fwhms);
    }
    gui::WDialogPutReal(Field_Threshold, s.threshold, "(f8.2)");
}

// Lets the user pick a reflection file and fills the dialog from its head. Fields for which the
// head gives nothing keep what the user had typed.
void browse() {
    auto& s = program().settings;
    const std::string chosen = gui::WSelectFile("Reflections File|*.hkl;*.cif|", gui::Select_Open | gui::Select_Change_Dir,
                                                "Load Reflections File");
    // A cancelled selection returns before any setting or field is touched.
    if (gui::Last_Selector_Ok() == 0 || core::trim(chosen).empty()) return;
    gui::WDialogSelect(Main_Dialog);
    // The field shows the full path while the setting takes the bare name. run() reads the field
    // again, so it is the full path that a run finally uses.
    gui::WDialogPutString(Field_File, chosen);
    const std::string base = After_Last_Separator(std::string(core::trim(chosen)));
    s.reflection_file = base;
    const std::string lower = core::Lower_Case(base);
    // Must be settled before the head is read, because Read_Reflection_File_Head chooses its
    // branch by this flag. The extension is compared in lower case, so ".CIF" counts too.
    s.cif = lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".cif") == 0;
    // A code the user has already entered is respected. Otherwise it is the lower-case name up to
    // the first dot: "Quartz.v2.hkl" gives "quartz".
    if (core::trim(gui::WDialogGetString(Field_Code)).empty()) {
        const auto dot = lower.find('.');
        s.code = dot == std::string::npos ? std::string() : lower.substr(0, dot);
        gui::WDialogPutString(Field_Code, s.code);
    }
    // The full path is passed, not the bare name, so the file is found wherever it was chosen. The
    // call also sets s.powder.
    const File_Head head = Read_Reflection_File_Head(std::string(core::trim(chosen)), s);
    gui::WDialogSelect(Main_Dialog);
    switch (head.kind) {
        case Data_Kind::cif: gui::WDialogPutOption(Field_Data_Kind, 3); break;
        case Data_Kind::powder:
            gui::WDialogPutOption(Field_Data_Kind, 4);
            powder_fields(true);
            gui::WDialogPutReal(Field_Angle, s.maximum_angle);
            gui::WDialogPutReal(Field_Fwhms, s.number_of_fwhms);
            gui::WDialogPutReal(Field_Threshold, s.threshold, "(f8.2)");
            break;
        case Data_Kind::single_crystal:
            // The head does not tell Shelx from free format, so the first entry is proposed and
            // the user may change it. Only the list is set here; run() takes the layout from it.
            gui::WDialogPutOption(Field_Data_Kind, 1);
            powder_fields(false);
            gui::WDialogPutReal(Field_Sigmas, s.number_of_sigmas, "(f4.2)");
            gui::WDialogPutReal(Field_Threshold, s.threshold, "(f8.2)");
            break;
    }
    // The decimals match those of the head's own wavelength text: five for CIF, four otherwise.
    if (head.wavelength) gui::WDialogPutReal(Field_Wavelength, *head.wavelength, head.kind == Data_Kind::cif ? "(f12.5)" : "(f12.4)");
    if (!head.cell_text.empty()) gui::WDialogPutString(Field_Cell, head.cell_text);
    if (head.system_entry) gui::WDialogPutOption(Field_System, *head.system_entry);
}

// Maps the box kind carried by a result to the message routine that shows it. The answer to the
// stop box is not used, so callers decide from the result itself whether to go on.
void show_box(Sift_Box box, const std::string& text) {
    switch (box) {
        case Sift_Box::error: formats::Error_Message(text); break;
        case Sift_Box::warning: formats::Warning_Message(text); break;
        case Sift_Box::stop: formats::Yes_No_Stop_Box(text); break;
        case Sift_Box::none: break;
    }
}

// Reads every field back into the settings, checks them and runs the space-group test. A rejected
// input returns to the message loop with the dialog still open, so the user can correct it and
// press Run again.
void run() {
    auto& p = program();
    auto& s = p.settings;
    p.error = false;
    (void)gui::WInfoError();
    gui::WDialogSelect(Main_Dialog);
    s.code = std::string(core::trim(gui::WDialogGetString(Field_Code))).substr(0, 40);
    s.title = gui::WDialogGetString(Field_Title).substr(0, 80);
    const std::string cell = gui::WDialogGetString(Field_Cell);
    // Room for seven numbers, although a cell has six: a seventh is then counted and the line
    // refused, instead of being silently cut off.
    std::array<float, 7> values{};
    std::array<int, 7> integer_parts{};
    int count = 0;
    // The check comes before the other fields are read, so after a bad cell only the code and the
    // title have been updated.
    if (!core::GETNUM(cell, values, integer_parts, count) || count != 6) {
        formats::Error_Message("Bad Cell Parameters!");
        p.error = true;
        return;
    }
    std::copy(values.begin(), values.begin() + 6, s.cell);
    s.wavelength = static_cast<float>(gui::WDialogGetReal(Field_Wavelength));
    const bool centred = gui::WDialogGetCheckBox(Field_Centred);
    s.centred_answer = centred ? 'Y' : 'N';
    s.test_centred = centred;
    const int system = gui::WDialogGetOption(Field_System);
    // Entry 4 gives R. The blank entry, or no selection, gives a blank letter.
    s.crystal_system = system >= 1 && system <= 6 ? System_Letters[system - 1] : ' ';
    s.reflection_file = std::string(core::trim(gui::WDialogGetString(Field_File))).substr(0, 256);
    s.threshold = static_cast<float>(gui::WDialogGetReal(Field_Threshold));
    const int kind = gui::WDialogGetOption(Field_Data_Kind);
    // Only the fields that are enabled for the chosen kind are read; the limits of the other kind
    // keep their earlier values in the settings.
    if (kind >= 1 && kind <= 3) {
        s.layout = kind - 1;
        s.powder = false;
        s.number_of_sigmas = static_cast<float>(gui::WDialogGetReal(Field_Sigmas));
    } else if (kind == 4) {
        s.powder = true;
        s.maximum_angle = static_cast<float>(gui::WDialogGetReal(Field_Angle));
        s.number_of_fwhms = static_cast<float>(gui::WDialogGetReal(Field_Fwhms));
    }
    // Tested after the last field has been read, so one message covers trouble in any of the
    // numeric fields as well as a missing file name.
    if (gui::WInfoError() != 0 || s.reflection_file.empty()) {
        formats::Warning_Message("Please, Check your Input Information. Try again!");
        p.error = true;
        return;
    }
    // The cursor is set back before any line or box is shown, so the user never answers a message
    // under the busy cursor.
    gui::Busy_Cursor(true);
    const Sift_Outcome out = Check_Space_Groups(s);
    gui::Busy_Cursor(false);
    // Only the first line carries the number 1; the others are written without one.
    for (std::size_t i = 0; i < out.info.size(); ++i)
        formats::Write_Info_Line(out.info[i], i == 0 ? std::optional<int>(1) : std::nullopt);
    // The run's box may already hold the report error as its text. The comparison that follows
    // keeps the same message from appearing twice.
    show_box(out.box, out.box_text);
    // A report that could not be written is told after the run's own box.
    if (!out.report_error.empty() && out.box_text != out.report_error) formats::Error_Message(out.report_error);
}

// Does nothing when the suite directory is blank, since no path can be built then.
void open_help() {
    const auto& p = program();
    const std::string k(core::trim_right(p.suite_directory));
    if (k.empty()) return;
    const std::string sep(1, p.separator);
    // Windows gets the compiled help, every other system the HTML page: with "/opt/suite" the path
    // is "/opt/suite/Html/symsift.html".
    gui::WHelpFile(p.os_word == "WIND" ? k + sep + "Help" + sep + "symsift.chm" : k + sep + "Html" + sep + "symsift.html");
}

}  // namespace

// Hands out the live object, not a copy: changes made through the reference are seen by the dialog
// code.
Symsift_Settings& symsift_settings() { return program().settings; }

// Reads the input file if one was named, sets up the dialog and serves its messages until the user
// leaves. Returns 1 if the input file was refused and 0 when the dialog is left.
int Symsift_Dialog() {
    auto& p = program();
    if (!core::trim(p.input_path).empty()) {
        const Input_Result r = Read_Symsift_Input(p.input_path, p.settings);
        show_box(r.box, r.box_text);
        // A refused file ends the program before any dialog exists. A mere warning has been shown
        // by now and the start-up continues.
        if (!r.ok) return 1;
    }
    register_dialog();
    gui::WDialogLoad(Main_Dialog);
    // These defaults come first because fill_dialog() writes over them only where the settings
    // hold a usable value. Put after it, they would wipe out what the input file gave.
    gui::WDialogPutCheckBox(Field_Centred, true);
    gui::WDialogPutOption(Field_System, 1);
    gui::WDialogPutOption(Field_Data_Kind, 1);
    // The texts the resource gives the real fields before any value.
    gui::WDialogPutReal(Field_Wavelength, 0.0, "(f6.4)");
    gui::WDialogPutReal(Field_Angle, 0.0, "(f6.4)");
    gui::WDialogPutReal(Field_Fwhms, 0.0, "(f6.4)");
    gui::WDialogPutReal(Field_Threshold, 0.0, "(f4.2)");
    gui::WDialogPutReal(Field_Sigmas, 3.0, "(f4.2)");
    // The lower limit of zero keeps negative thresholds and sigma counts out of the fields; the
    // upper one is close to the largest float, into which run() converts them.
    gui::WDialogRangeReal(Field_Threshold, 0.0, 0.34028e39);
    gui::WDialogRangeReal(Field_Sigmas, 0.0, 0.34028e39);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    fill_dialog();
    // Switched on only once the fields have been filled, just before the loop that handles these
    // messages.
    gui::WMessageEnable(gui::Message_Kind::Field_Changed, true);
    for (;;) {
        const gui::Message m = gui::Get_Message();
        switch (m.kind) {
            case gui::Message_Kind::Push_Button:
                if (m.value1 == Button_Browse) browse();
                else if (m.value1 == Button_Run) run();
                else if (m.value1 == Button_Help) open_help();
                else if (m.value1 == Button_Exit) {
                    // The closing lines are written only if an information window is already open,
                    // so leaving without a run adds no output.
                    if (formats::Windowed_Messages().Info_Window_Open) {
                        formats::Write_Info_Line("   ");
                        formats::Write_Info_Line(" Program finished OK!");
                        formats::Write_Info_Line("   ");
                    }
                    gui::WDialogUnload();
                    return 0;
                }
                break;
            case gui::Message_Kind::Field_Changed:
                // The format list is the only field acted on at once, because it decides which
                // other fields are enabled. The rest are read when Run is pressed.
                if (m.value1 == Field_Data_Kind) {
                    gui::WDialogSelect(Main_Dialog);
                    select_kind(gui::WDialogGetOption(Field_Data_Kind));
                }
                break;
            case gui::Message_Kind::Close_Request: return 0;
            default: break;
        }
    }
}

// Opens the window layer, prepares the state and the symmetry table, works out the input file from
// the first argument and runs the dialog. Further arguments are ignored, and the returned status
// becomes that of the program.
int Symsift_Main(const std::vector<std::string>& args) {
    auto& p = program();
    // Starts from fresh settings even if the function is called more than once in a process.
    p = Program_State{};
    gui::Window_Options options;
    options.flags = gui::Window_Hide_Root;
    gui::WindowOpen(options);
    // Everything that is not Windows is treated alike; open_help() depends on there being just
    // these two words.
    p.os_word = gui::Os_System_Word() == "WIND" ? "WIND" : "UNIX";
    p.separator = gui::Path_Separator();
    const std::string k = gui::IOsVariable("KESTREL");
    p.suite_directory = k.substr(0, std::min<std::size_t>(k.size(), 150));
    // The table is set up before the dialog can look up a space group and released only after the
    // dialog has ended.
    symmetry::Init_Spgr_Table();
    if (!args.empty()) {
        p.input_path = std::string(core::trim(args[0]));
        const auto sep = p.input_path.find_last_of(p.separator);
        if (sep != std::string::npos) {
            // Moves into the input file's directory, so that the bare file names kept from it are
            // looked up there. The separator stays on the path, so "/quartz" changes to "/" and
            // not to an empty name.
            if (!gui::IOsDirChange(p.input_path.substr(0, sep + 1))) {
                formats::Error_Message("Error opening the file: " + p.input_path);
                gui::WindowClose();
                gui::Gui_End();
                return 1;
            }
            // For "work/quartz" the directory is now "work/" and the name left is "quartz", which
            // gives the code "quartz" and the file "quartz.gni".
            p.input_path = p.input_path.substr(sep + 1);
        }
        const auto dot = p.input_path.find('.');
        // Any dot counts as an extension, so "quartz.inp" is opened as it stands. The code ends at
        // the first dot and, in both branches, at 40 characters.
        if (dot == std::string::npos) {
            p.settings.code = p.input_path.substr(0, 40);
            p.input_path += ".gni";
        } else {
            p.settings.code = p.input_path.substr(0, std::min<std::size_t>(dot, 40));
        }
    }
    // The status is kept so that the table and the window are released on both outcomes of the
    // dialog before it is returned.
    const int status = Symsift_Dialog();
    symmetry::Free_Spgr_Table();
    gui::WindowClose();
    gui::Gui_End();
    return status;
}

}  // namespace kestrel::symsift
