// SPDX-License-Identifier: GPL-3.0-or-later
// The geometry, scattering-set and excluded-region dialogs of a pattern.
// The scattering sets are held as the engine's reader and writer hold them:
// up to 16 sets per pattern, each with Df', Df'' and kind, nine coefficients
// for an analytical set, or a table of pairs (at most 59, the reader's end
// marker -100 being the writer's, not a stored pair) when the pattern's
// count is negative. A negative count makes every coefficient set of the
// pattern a table, so coefficient rows and tables cannot be mixed.
#include "dialogs/pattern_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dialogs/pattern_dialog_support.hpp"
#include "dialogs/patterns_dialog.hpp"
#include "kestrel/engine/patterns/resolution.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"

namespace kestrel::ctlcraft {

namespace {

using gui::Cell_Kind;
using gui::Cell_State;
using gui::Dialog_Field;
using gui::Field_Kind;
using gui::Field_State;
using namespace pattern_dialogs;

// The label and id are enough for most buttons. Only Browse passes beside, giving the id of the
// file name field it belongs to.
Dialog_Field button(int id, const char* text, int beside = 0) {
    Dialog_Field f{id, Field_Kind::Push_Button, text};
    f.beside = beside;
    return f;
}
// Buttons of a page that share a group number form one choice. The choice is read back as a
// position counted from 1 within the group, so the order in which radios are added to a page is
// part of its meaning.
Dialog_Field radio(int id, const char* text, int group) {
    Dialog_Field f{id, Field_Kind::Radio_Button, text};
    f.group = group;
    return f;
}
Dialog_Field integer(int id, const char* text, long lo, long hi) {
    Dialog_Field f{id, Field_Kind::Integer, text};
    f.minimum = lo;
    f.maximum = hi;
    return f;
}
// Acts on whichever dialog or page is selected at the moment, so a caller has to select the page
// that owns the field first.
void set_state(int field, bool on) { gui::WDialogFieldState(field, on ? Field_State::Enabled : Field_State::Disabled); }

// ---- Tables --------------------------------------------------------------------

constexpr int Geometry_Ilo[] = {0, 1, -1, 2, 3};
// Entry i belongs to Geometry_Ilo[i], and the list reports its choice counted from 1: choosing the
// third item gives index 2 and so Ilo -1, the fifth gives index 4 and Ilo 3. Both arrays must be
// reordered together.
constexpr const char* Geometry_Items[] = {"Bragg-Brentano or Debye-Scherrer  Geometry", "Flat Plate PSD Geometry",
                                          "Lorent Polarization NOT perfomed", "Transmission Geometry (Stoe Geometry)",
                                          "Special Polarization Correction (Synchrotron)"};
// The resolution-function buttons in group order and their Res.
struct Res_Row {
    // The value stored is looked up rather than computed from the position, since the Res values
    // do not run in button order.
    int button, res;
    const char* text;
};
// The radio position minus 1 indexes this array when OK is pressed: position 6 gives Res -1 and
// position 7 gives Res 5. A new row must therefore be put where its button appears in the group.
constexpr Res_Row Res_Buttons[] = {
    {Irf_None, 0, "None"},
    {1295, 1, "Resolution function 1"},
    {20001, 2, "Resolution function 2"},
    {1296, 3, "Resolution function 3"},
    {20002, 4, "Resolution function 4"},
    {1297, -1, "Resolution function -1"},
    {Irf_Tof, 5, "T.O.F. p-Voigt * B-to-b exponentials (or * Ikeda-Carpenter)"},
    {Irf_Tof_D, 6, "As above, but TOF versus d-Spacing (J. Reziro)"},
};
// The index is the Cor value itself, 0 to 2. Opening the dialog goes from value to button id here;
// OK goes back by taking 1 from the radio position.
constexpr int Cor_Buttons[] = {1291, 1292, 1293};
// Indexed by Nor, 0 to 3, in the same way, and in the order the buttons are added to group 2 of
// the corrections page.
constexpr int Nor_Buttons[] = {1110, 1187, 1188, 1189};
constexpr const char* Absorption_Items[] = {"None", "Flat plate perpendicular to the incident beam",
                                            "Cylindrical sample (Hewat)", "Exponential correction",
                                            "Cylindrical  sample (Lobanov)"};
// This text and the next one share a single label: the polarisation text is shown for the fifth
// geometry (Ilo 3), the mosaic text otherwise.
constexpr const char* Mosaic_Text = "Fraction of mosaic-crystal(transmission):";
constexpr const char* Polarisation_Text = "Polarisation factor (Synchroton):";

// The profile slots a resolution file gives (reset when a new job takes one).
constexpr std::pair<int, int> Irf_Slots[] = {{3, 5}, {14, 16}, {33, 37}, {43, 49}, {60, 63}};

// These counts must agree with the headings in register_tables: a name, Df', Df'' and nine
// coefficients make 12, and a name, Df', Df'' and one pair make 5. The code that clears and reads
// rows relies on them.
constexpr int Scattering_Columns = 12, Table_Columns = 5;
constexpr int Max_Table_Rows = 600;

// Describes the dialogs to the GUI layer as data; nothing is shown here. The Open functions later
// load them by id, and the same ids are used to fill and read the fields.
void register_tables() {
    Dialog_Field list{Geometry_List, Field_Kind::Drop_List, "Geometry:"};
    list.items.assign(std::begin(Geometry_Items), std::end(Geometry_Items));
    Dialog_Field tabs{Geometry_Tabs, Field_Kind::Tab, ""};
    tabs.pages = {Geometry_Page_Irf, Geometry_Page_Corrections};
    gui::Register_Dialog({Geometry_Dialog, "Pattern Diffraction Geometry",
                          {list, tabs, button(1, "OK"), button(2, "Cancel"), button(9, "Help")}});
    std::vector<Dialog_Field> irf;
    irf.push_back({1190, Field_Kind::Group_Box, "Instrumental resolution function"});
    // Adding the radios straight from Res_Buttons keeps the group order and the array order the
    // same, which the lookup on OK depends on.
    for (const Res_Row& r : Res_Buttons) irf.push_back(radio(r.button, r.text, 1));
    irf.push_back({Irf_File, Field_Kind::String, "Resolution file:"});
    irf.push_back(button(Irf_Browse, "Browse...", Irf_File));
    gui::Register_Dialog({Geometry_Page_Irf, "IRF", irf});
    std::vector<Dialog_Field> cor;
    cor.push_back({1290, Field_Kind::Group_Box, "Intensity correction"});
    cor.push_back(radio(1291, "None", 1));
    cor.push_back(radio(1292, "Linear Interpolation", 1));
    cor.push_back(radio(1293, "Empirical Function", 1));
    cor.push_back({1111, Field_Kind::Group_Box, "Preferred orientation function"});
    cor.push_back(radio(1110, "Rietveld-Toraya (Exponential Function)", 2));
    cor.push_back(radio(1187, "Modified March's Function", 2));
    cor.push_back(radio(1188, "March-Dollase Multiaxial Function", 2));
    cor.push_back(radio(1189, "March-Dollase Numeric Multiaxial Function", 2));
    cor.push_back({Geometry_Sent0, Field_Kind::Real, "Illuminated area (Sent0):"});
    // The label is a field of its own, and the value field after it has no text, so that the
    // wording can be changed while the dialog is open.
    cor.push_back({Geometry_Label_Rpolarz, Field_Kind::Label, Mosaic_Text});
    cor.push_back({Geometry_Rpolarz, Field_Kind::Real, ""});
    cor.push_back({Geometry_Cthm, Field_Kind::Real, "Monochromator polarisation (Cthm):"});
    cor.push_back({Geometry_muR, Field_Kind::Real, "Absorption (muR):"});
    cor.push_back({Geometry_AsyLim, Field_Kind::Real, "Asymmetry limit (AsyLim):"});
    Dialog_Field abs{Geometry_Absorption, Field_Kind::Drop_List, "T.O.F. absorption correction:"};
    abs.items.assign(std::begin(Absorption_Items), std::end(Absorption_Items));
    cor.push_back(abs);
    gui::Register_Dialog({Geometry_Page_Corrections, "Corrections", cor});

    // Scattering sets.
    Dialog_Field analytical{Scattering_Grid, Field_Kind::Grid, ""};
    // Column 1 is the only text column. filled_cells counts on this: it reads the name from column
    // 1 and numbers from column 2 onwards.
    analytical.columns.push_back({"Name", Cell_Kind::Text, 40});
    for (const char* h : {"Df'", "Df''", "a1", "b1", "a2", "b2", "a3", "b3", "a4", "b4", "c"})
        analytical.columns.push_back({h, Cell_Kind::Real, 60, false, "(F12.5)"});
    Dialog_Field table{Scattering_Table_Grid, Field_Kind::Grid, ""};
    table.columns.push_back({"Name", Cell_Kind::Text, 40});
    for (const char* h : {"Df'", "Df''", "sin(theta)/lambda", "Form factor"})
        table.columns.push_back({h, Cell_Kind::Real, 80, false, "(F12.5)"});
    // This field only displays the number of sets found on opening; Open_Scattering_Sets disables
    // it. The two row counts below are the ones the user edits.
    Dialog_Field total = integer(Scattering_Total, "Total Number of Scattering Sets", 0, 1000);
    gui::Register_Dialog({Scattering_Dialog, "User given Scattering Sets",
                          {total,
                           {Scattering_Analytical, Field_Kind::Check_Box,
                            "Analytical Function / Df',Df'' + internal exponential expansion coefficients"},
                           integer(Scattering_Rows, "Number of sets:", 0, 60), analytical,
                           {Scattering_Tabulated, Field_Kind::Check_Box, "Tabulated Form Factors"},
                           integer(Scattering_Table_Rows, "Number of table rows:", 0, Max_Table_Rows), table,
                           button(1, "OK"), button(2, "Cancel"), button(9, "Help")}});

    // The low limits are column 1 and the high limits column 2, the order in which store_regions
    // and Open_Excluded_Regions address them.
    Dialog_Field regions{Excluded_Grid, Field_Kind::Grid, ""};
    regions.columns = {{"Low limit", Cell_Kind::Real, 80, false, "(F12.2)"},
                       {"High limit", Cell_Kind::Real, 80, false, "(F12.2)"}};
    gui::Register_Dialog({Excluded_Dialog, "Pattern_Exclude Regions",
                          {integer(Excluded_Count, "Number of excluded Regions:", 0, 25), regions, button(1, "OK"),
                           button(2, "Cancel"), button(9, "Help")}});
}

// Keeps the descriptions from being registered again on each opening.
// Register_Pattern_Geometry_Dialogs clears it to force a new registration.
bool registered = false;
void ensure_registered() {
    if (!registered) register_tables();
    registered = true;
}

// Strips spaces and tabs from both ends and leaves inner ones alone. A text of blanks only becomes
// empty, which is why callers can test for a missing name with empty().
std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    std::size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
}

// ---- Geometry ----------------------------------------------------------------------

int geometry_pattern = 0;
// The radio position for which the file fields were last set. Positions count from 1, so -1
// matches none of them and makes the first follow_res after opening set the fields.
int res_shown = -1;

// What the dialog may change in the job, as it stood when the dialog
// opened: a refused OK and Cancel put it back, so that the job keeps
// nothing of the dialog but a whole OK (the geometry list's choice, the
// resolution function and its file, and what a resolution file that failed
// to read left in the pattern).
struct Geometry_Before {
    // A full copy of the pattern's control values, so that restoring needs no list of the fields
    // the dialog touches.
    engine::Pattern_Control control;
    engine::Pattern_Kept kept;
    std::string file;
    // Unlike the other members this is taken from the job as a whole, not from an entry of the
    // pattern, because reading a resolution file may change it.
    engine::Irf_Data irf;
    // The job's edited flag is kept too, since choosing a geometry can set it before OK is
    // pressed.
    bool edited = false;
};
Geometry_Before geometry_before;

// Must run before anything in the dialog can write to the job. Patterns are numbered from 1, the
// vectors from 0, so pattern 3 is kept from entry 2.
void remember_geometry(int p) {
    const std::size_t k = static_cast<std::size_t>(p - 1);
    geometry_before = {pattern(p), editor().job->state.kept.pattern[k], files().Resolution_Files[k], job().r.irf,
                       editor().Job_Edited};
}

// Used for Cancel, for closing the window and for a refused OK. After a refused OK the dialog
// stays open with its fields as typed, while the job is back at its opening state; the next OK
// writes the choices again from the fields.
void restore_geometry() {
    const int p = geometry_pattern;
    if (!valid_pattern(p)) return;
    const std::size_t k = static_cast<std::size_t>(p - 1);
    // This assigns into the job's own object, so a reference to the pattern held by the caller, as
    // in store_geometry, sees the restored values as well.
    pattern(p) = geometry_before.control;
    editor().job->state.kept.pattern[k] = geometry_before.kept;
    files().Resolution_Files[k] = geometry_before.file;
    job().r.irf = geometry_before.irf;
    editor().Job_Edited = geometry_before.edited;
}

// Enables the file name and Browse only when a resolution function other than None is chosen:
// position 1 is None and disables them, position 3 enables them. The IRF page is left selected, so
// the caller has to select its own page again.
void follow_res() {
    gui::WDialogSelect(Geometry_Page_Irf);
    const int chosen = gui::WDialogGetRadioButton(Irf_None);
    if (chosen == res_shown) return;
    res_shown = chosen;
    set_state(Irf_File, chosen > 1);
    set_state(Irf_Browse, chosen > 1);
}

// Writes the list's choice into the job at once, before OK; restore_geometry takes it back if the
// dialog is cancelled. Nothing happens while Cry is not 0.
void geometry_changed() {
    if (job().r.run.Cry != 0) return;
    gui::WDialogSelect(Geometry_Dialog);
    const int item = gui::WDialogGetOption(Geometry_List);
    // The choice indexes a five-entry array, so a position outside 1 to 5, such as no choice, must
    // stop here.
    if (item < 1 || item > 5) return;
    engine::Pattern_Control& pc = pattern(geometry_pattern);
    // Choosing the geometry already in force must not mark the job as edited.
    if (pc.Ilo != Geometry_Ilo[item - 1]) {
        pc.Ilo = Geometry_Ilo[item - 1];
        editor().Job_Edited = true;
    }
    gui::WDialogSelect(Geometry_Page_Corrections);
    gui::WDialogPutString(Geometry_Label_Rpolarz, item == 5 ? Polarisation_Text : Mosaic_Text);
}

// Only fills in the file name field. The job gets the name when store_geometry accepts OK; the
// remembered directory is changed straight away and is not undone by Cancel.
void browse_irf() {
    Editor& ed = editor();
    std::string start = trim(ed.settings.last_directory);
    // last_directory is kept without its closing separator, so one is added here; an empty
    // directory stays empty rather than becoming a bare separator.
    if (!start.empty()) start += ed.settings.separator;
    std::string name =
        gui::WSelectFile("Instrumental Resolution File|*.irf|", gui::Select_Open, "Kestrel Input Files", start);
    if (name.empty()) return;
    const std::size_t sep = name.find_last_of(ed.settings.separator);
    if (sep != std::string::npos) ed.settings.last_directory = name.substr(0, sep);
    // Looks for a dot only after the last separator, so a dot in a directory name is not taken for
    // an extension: /data.v2/inst becomes /data.v2/inst.irf, while /data.v2/inst.dat is left as it
    // is.
    if (name.find('.', sep == std::string::npos ? 0 : sep + 1) == std::string::npos) name += ".irf";
    gui::WDialogSelect(Geometry_Page_Irf);
    gui::WDialogPutString(Irf_File, name);
}

// OK's steps; false when the dialog stays open.
bool store_geometry() {
    const int p = geometry_pattern;
    engine::Pattern_Control& pc = pattern(p);
    // These copies are compared with the job at the end, so that an OK which changes nothing does
    // not mark the job as edited by itself.
    const engine::Pattern_Control before = pc;
    const std::string file_before = files().Resolution_Files[static_cast<std::size_t>(p - 1)];
    auto finish = [&](bool r) {
        if (!(pc == before) || files().Resolution_Files[static_cast<std::size_t>(p - 1)] != file_before)
            editor().Job_Edited = true;
        return r;
    };
    gui::WDialogSelect(Geometry_Dialog);
    const int item = gui::WDialogGetOption(Geometry_List);
    // Repeats what geometry_changed does on a list message. It is needed after a refused OK, when
    // the job's Ilo has been put back but the list still shows the new choice.
    if (item >= 1 && item <= 5) pc.Ilo = Geometry_Ilo[item - 1];
    gui::WDialogSelect(Geometry_Page_Irf);
    const int res = gui::WDialogGetRadioButton(Irf_None);
    if (res >= 1 && res <= static_cast<int>(std::size(Res_Buttons))) pc.Res = Res_Buttons[res - 1].res;
    // With Res 0 no file is needed and the block is skipped; a file name already held for the
    // pattern stays there.
    if (pc.Res != 0) {
        const std::string name = trim(gui::WDialogGetString(Irf_File));
        if (name.empty()) {
            // Some values have already been written to the pattern by now, so a refusal has to put
            // the job back, not just return.
            restore_geometry();
            error_message("Filename for IRF is neccessary");
            return false;
        }
        files().Resolution_Files[static_cast<std::size_t>(p - 1)] = name;
        // For a new job the file is read at once, so that its contents are in the job; otherwise
        // OK only stores the name.
        if (editor().New_Job_Flag) {
            auto& ses = engine::engine_session();
            // The session's error state is shared, so it is cleared first; the flag tested after
            // the read then belongs to this file.
            ses.error.clear();
            engine::Read_Irf_File(*editor().job, p);
            if (ses.error.Engine_Error_Flag) {
                // The text must be copied before the clear on the next line, which would take it
                // away.
                std::string why = trim(ses.error.Engine_Error_Message);
                ses.error.clear();
                restore_geometry();
                error_message("The resolution file " + name + " cannot be read:\n" + why);
                return false;
            }
            auto& block = job().r.phase_params[static_cast<std::size_t>(p - 1)].ref();
            // The slot numbers count from 1 and include both ends, so the pair 3, 5 clears indices
            // 2, 3 and 4. This is done for each phase of the pattern's block, and only after the
            // file has been read without error.
            for (auto& phase : block.Par_Value)
                for (auto [a, b] : Irf_Slots)
                    for (int s = a; s <= b; ++s) phase[static_cast<std::size_t>(s - 1)] = 0.0f;
            editor().Job_Edited = true;
        }
    }
    gui::WDialogSelect(Geometry_Page_Corrections);
    const int cor = gui::WDialogGetRadioButton(Cor_None);
    // The position counts from 1 and Cor from 0, so the second button stores 1. A position outside
    // the group leaves the old value standing; Nor below is handled alike.
    if (cor >= 1 && cor <= 3) pc.Cor = cor - 1;
    const int nor = gui::WDialogGetRadioButton(Nor_First);
    if (nor >= 1 && nor <= 4) pc.Nor = nor - 1;
    // The field is filled only when Uni is 0. Reading it in other cases would replace the stored
    // Sent0 with whatever an unfilled field gives.
    if (pc.Uni == 0) pc.Sent0 = static_cast<float>(gui::WDialogGetReal(Geometry_Sent0));
    // With Cry not 0 these fields were disabled and never filled on opening, so the stored values
    // must be left alone.
    if (job().r.run.Cry == 0) {
        // Opening fills and enables this field only for Ilo 2 or 3; when it is disabled, the
        // pattern keeps its Rpolarz.
        if (gui::Dialog_Field_State(Geometry_Rpolarz) == Field_State::Enabled)
            pc.Rpolarz = static_cast<float>(gui::WDialogGetReal(Geometry_Rpolarz));
        pc.Cthm = static_cast<float>(gui::WDialogGetReal(Geometry_Cthm));
        pc.muR = static_cast<float>(gui::WDialogGetReal(Geometry_muR));
        pc.AsyLim = static_cast<float>(gui::WDialogGetReal(Geometry_AsyLim));
    }
    if (pc.Uni != 0) {
        const int a = gui::WDialogGetOption(Geometry_Absorption);
        if (a >= 1 && a <= 4) pc.Iabscor = a - 1;
    }
    return finish(true);
}

}  // namespace

// Takes the smaller of the dialog's own maximum and the size the engine gives, so that the count
// stays within both.
int Excluded_Region_Limit() { return std::min(25, engine::IEXCL); }
int Scattering_Set_Limit() { return engine::N_SPE; }
// The reader ends a table at 59 pairs.
int Scattering_Table_Limit() { return std::min(59, engine::N_FORM - 1); }

// Clears the flag first, so the dialogs are described anew even if an earlier opening has already
// done so.
void Register_Pattern_Geometry_Dialogs() {
    registered = false;
    ensure_registered();
}

// Loads, fills and shows the dialog but handles no messages; Run_Pattern_Geometry must follow. For
// an invalid pattern number it returns false before anything is loaded or changed.
bool Open_Pattern_Geometry(int p) {
    if (!valid_pattern(p)) return false;
    ensure_registered();
    geometry_pattern = p;
    res_shown = -1;
    // Taken before the dialog can write anything, so that Cancel returns to exactly this state.
    remember_geometry(p);
    const engine::Pattern_Control& pc = pattern(p);
    const bool cry = job().r.run.Cry != 0;
    gui::WDialogLoad(Geometry_Dialog);
    gui::WDialogTitle(pattern_title("Pattern Diffraction Geometry Information: ", p));
    gui::WDialogSize(720, 640);
    if (pc.Ins == 10) gui::WDialogPutOption(Geometry_List, 5);
    for (int i = 0; i < 5; ++i)
        if (pc.Ilo == Geometry_Ilo[i]) gui::WDialogPutOption(Geometry_List, i + 1);

    gui::WDialogSelect(Geometry_Page_Irf);
    // The reverse of the lookup on OK: the button is found by its Res value. A Res not in the
    // array selects no button here.
    for (const Res_Row& r : Res_Buttons)
        if (r.res == pc.Res) gui::WDialogPutRadioButton(r.button);
    if (pc.Res != 0) gui::WDialogPutString(Irf_File, trim(files().Resolution_Files[static_cast<std::size_t>(p - 1)]));
    follow_res();
    gui::WDialogSelect(Geometry_Page_Irf);
    // The two T.O.F. functions are not offered when Uni is 0. Otherwise Npr 9 leaves only the
    // first of them, Npr 10 only the second, and other values of Npr leave both.
    if (pc.Uni == 0) {
        set_state(Irf_Tof, false);
        set_state(Irf_Tof_D, false);
    } else {
        if (pattern(p).Npr == 9) set_state(Irf_Tof_D, false);
        if (pattern(p).Npr == 10) set_state(Irf_Tof, false);
    }

    gui::WDialogSelect(Geometry_Page_Corrections);
    // The range test guards the array index; a value outside it selects no button rather than
    // reading past the array.
    if (pc.Cor >= 0 && pc.Cor <= 2) gui::WDialogPutRadioButton(Cor_Buttons[pc.Cor]);
    if (pc.Nor >= 0 && pc.Nor <= 3) gui::WDialogPutRadioButton(Nor_Buttons[pc.Nor]);
    gui::WDialogRangeReal(Geometry_Sent0, 0.0, 360.0);
    if (pc.Uni == 0) gui::WDialogPutReal(Geometry_Sent0, pc.Sent0, "(F8.3)");
    else set_state(Geometry_Sent0, false);
    if (cry) {
        for (int f : {Geometry_Rpolarz, Geometry_Cthm, Geometry_muR, Geometry_AsyLim}) set_state(f, false);
    } else {
        // Rpolarz is shown only for the transmission (2) and synchrotron (3) geometries. The
        // disabled state set otherwise is also what tells store_geometry not to read the field.
        if (pc.Ilo == 2 || pc.Ilo == 3) gui::WDialogPutReal(Geometry_Rpolarz, pc.Rpolarz, "(F9.4)");
        else set_state(Geometry_Rpolarz, false);
        if (pc.Ilo == 3) gui::WDialogPutString(Geometry_Label_Rpolarz, Polarisation_Text);
        gui::WDialogPutReal(Geometry_Cthm, pc.Cthm, "(F8.4)");
        gui::WDialogPutReal(Geometry_muR, pc.muR, "(F8.4)");
        gui::WDialogRangeReal(Geometry_AsyLim, 0.0, 360.0);
        gui::WDialogPutReal(Geometry_AsyLim, pc.AsyLim, "(F8.2)");
    }
    if (pc.Uni != 0) {
        if (pc.Iabscor >= 0 && pc.Iabscor <= 3) gui::WDialogPutOption(Geometry_Absorption, pc.Iabscor + 1);
    } else {
        set_state(Geometry_Absorption, false);
    }
    gui::WDialogSelect(Geometry_Dialog);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    return true;
}

// Handles messages until the dialog ends. Cancel and closing the window restore the job first,
// because the list or an earlier step may already have written to it; OK ends the loop only when
// store_geometry accepts.
void Run_Pattern_Geometry() {
    for (;;) {
        // Selected again on each turn because the handlers below leave one of the tab pages
        // selected.
        gui::WDialogSelect(Geometry_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Geometry_Dialog) {
            restore_geometry();
            break;
        }
        if (m.kind == gui::Message_Kind::Push_Button && m.window == Geometry_Dialog) {
            if (m.value1 == 2) {
                restore_geometry();
                break;
            }
            if (m.value1 == 1 && store_geometry()) break;
            if (m.value1 == Irf_Browse) browse_irf();
            if (m.value1 == 9) help_page("dialog_patgeometry.htm");
        } else if (m.kind == gui::Message_Kind::Field_Changed && m.window == Geometry_Dialog &&
                   m.value1 == Geometry_List) {
            geometry_changed();
        }
        // Runs after each message that does not end the loop, so a change of radio button is
        // noticed by comparing positions, without a message case of its own.
        follow_res();
    }
    // Unloading acts on the selected dialog, and a tab page may still be selected after OK. The
    // patterns dialog is selected afterwards so that its caller finds it current.
    gui::WDialogSelect(Geometry_Dialog);
    gui::WDialogUnload();
    gui::WDialogSelect(Patterns_Dialog);
}

void Dialog_Pattern_Geometry(int p) {
    if (Open_Pattern_Geometry(p)) Run_Pattern_Geometry();
}

// ---- Scattering sets -------------------------------------------------------------------

namespace {

int scattering_pattern = 0;
// The row counts the grids have now, as against the counts typed in the fields; a difference
// between the two is what triggers a resize.
int rows_shown = 0, table_rows_shown = 0;

// For such a pattern a set of kind 0 is just a name and one scattering length. The sign of Job
// plays no part: -3 counts like 3.
bool neutron_cw(const engine::Pattern_Control& pc) { return std::abs(pc.Job) == 1 || std::abs(pc.Job) == 3; }

void clear_row(int grid, int row, int columns) {
    for (int c = 1; c <= columns; ++c) gui::WGridClearCell(grid, c, row);
}

// Resizes a grid to n rows; new rows start empty (no number in their cells).
void resize(int grid, int columns, int n, int& shown) {
    gui::WGridRows(grid, n);
    // Going from 5 rows to 3 clears nothing, but shown drops to 3, so going back to 5 clears rows
    // 4 and 5 and old values do not come back.
    for (int r = shown + 1; r <= n; ++r) clear_row(grid, r, columns);
    shown = n;
}

// The grids follow their boxes and counts.
void follow_scattering() {
    gui::WDialogSelect(Scattering_Dialog);
    const bool a = gui::WDialogGetCheckBox(Scattering_Analytical), t = gui::WDialogGetCheckBox(Scattering_Tabulated);
    set_state(Scattering_Rows, a);
    set_state(Scattering_Table_Rows, t);
    const int n = static_cast<int>(gui::WDialogGetInteger(Scattering_Rows));
    const int m = static_cast<int>(gui::WDialogGetInteger(Scattering_Table_Rows));
    // The field itself accepts up to 60, so the engine's limit is checked here. Too large a count
    // is replaced by the number of rows already shown, and the grid and its contents are not
    // touched.
    if (n > Scattering_Set_Limit()) {
        error_message("A pattern holds at most " + std::to_string(Scattering_Set_Limit()) + " scattering sets.");
        gui::WDialogPutInteger(Scattering_Rows, rows_shown);
    } else if (n != rows_shown) {
        resize(Scattering_Grid, Scattering_Columns, n, rows_shown);
    }
    if (m != table_rows_shown) resize(Scattering_Table_Grid, Table_Columns, m, table_rows_shown);
    // A grid can be edited only if its box is ticked and it has at least one row. Clearing the box
    // keeps the rows, so ticking it again brings them back as they were.
    gui::WGridState(Scattering_Grid, a && rows_shown > 0 ? Cell_State::Enabled : Cell_State::Disabled);
    gui::WGridState(Scattering_Table_Grid, t && table_rows_shown > 0 ? Cell_State::Enabled : Cell_State::Disabled);
}

// The leading cells of a row that hold something: a name, then numbers.
int filled_cells(int grid, int row, int columns, std::vector<double>& values, std::string& name) {
    name = trim(gui::WGridGetCellString(grid, 1, row));
    values.clear();
    if (name.empty()) return 0;
    int n = 1;
    // Stops at the first cell without a number, so values after a gap are not counted. A name with
    // Df' alone gives 2, with Df'' 3, with seven coefficients more 10, and with all nine 12. A row
    // without a name gives 0.
    for (int c = 2; c <= columns; ++c) {
        double v = 0.0;
        if (!gui::WGridGetCellReal(grid, c, row, v)) break;
        values.push_back(v);
        ++n;
    }
    return n;
}

// One set as read from either grid, held here until all checks have passed. The kind stays 0 for a
// tabulated set, and table is used only by such a set.
struct Set_Row {
    std::string name;
    float df1 = 0.0f, df2 = 0.0f;
    int kind = 0;
    std::array<float, 9> coefficients{};
    bool has_coefficients = false;
    std::vector<std::pair<float, float>> table;
    bool tabulated = false;
};

// OK; false when the dialog stays open.
bool store_scattering() {
    const int p = scattering_pattern;
    engine::Pattern_Control& pc = pattern(p);
    gui::WDialogSelect(Scattering_Dialog);
    // Sets are gathered here and the pattern is written only after the last check, so a refused OK
    // has nothing to undo. Sets from the rows come first, then the tabulated ones, and they are
    // stored in that order.
    std::vector<Set_Row> sets;
    const bool use_rows = gui::WDialogGetCheckBox(Scattering_Analytical);
    const bool use_table = gui::WDialogGetCheckBox(Scattering_Tabulated);
    std::vector<double> v;
    std::string name;
    for (int r = 1; use_rows && r <= rows_shown; ++r) {
        const int n = filled_cells(Scattering_Grid, r, Scattering_Columns, v, name);
        Set_Row s;
        s.name = name.substr(0, 4);
        // A scattering length alone is a neutron pattern's: an X-ray set of
        // kind 0 is read with its coefficients.
        if (n == 2 && neutron_cw(pc)) {
            s.df1 = static_cast<float>(v[0]);
            s.kind = 0;
        } else if (n == 3 || n == 10 || n == 12) {
            s.df1 = static_cast<float>(v[0]);
            s.df2 = static_cast<float>(v[1]);
            // The number of filled cells decides the kind: 3 (no coefficients) is kind 2, 10
            // (seven coefficients) is kind 1, and 12 (nine) is kind 0.
            s.kind = n == 3 ? 2 : n == 10 ? 1 : 0;
            // The first two values are Df' and Df'', so coefficient j comes from v[j + 2]. With 10
            // filled cells v has nine values and j runs from 0 to 6; the last two coefficients
            // stay 0.
            for (int j = 0; j + 2 < static_cast<int>(v.size()) && j < 9; ++j)
                s.coefficients[static_cast<std::size_t>(j)] = static_cast<float>(v[static_cast<std::size_t>(j + 2)]);
            s.has_coefficients = n >= 10;
        } else {
            error_message("Format is incompatible");
            continue;
        }
        sets.push_back(s);
    }
    bool empty_table = false;
    for (int r = 1; use_table && r <= table_rows_shown; ++r) {
        const std::string row_name = trim(gui::WGridGetCellString(Scattering_Table_Grid, 1, r));
        // A name starts a new set; the rows without a name that follow add pairs to it. The named
        // row may carry the first pair itself.
        if (!row_name.empty()) {
            Set_Row s;
            s.name = row_name.substr(0, 4);
            s.tabulated = true;
            // Df' and Df'' start at 0 because the results of the two reads are not checked.
            double a = 0.0, b = 0.0;
            gui::WGridGetCellReal(Scattering_Table_Grid, 2, r, a);
            gui::WGridGetCellReal(Scattering_Table_Grid, 3, r, b);
            s.df1 = static_cast<float>(a);
            s.df2 = static_cast<float>(b);
            sets.push_back(s);
        } else if (sets.empty() || !sets.back().tabulated) {
            continue;  // rows before the first named row belong to no set
        }
        double x = 0.0, y = 0.0;
        // Both cells must hold a number for the row to give a pair; a row with only one of them
        // adds nothing.
        if (gui::WGridGetCellReal(Scattering_Table_Grid, 4, r, x) && gui::WGridGetCellReal(Scattering_Table_Grid, 5, r, y))
            sets.back().table.emplace_back(static_cast<float>(x), static_cast<float>(y));
    }
    bool any_table = false, any_coefficients = false;
    for (const Set_Row& s : sets) {
        any_table = any_table || s.tabulated;
        // Df', Df'' sets of kind 2 have no coefficients, so they may stand beside tables. Only
        // sets with coefficients to be read from the file bar a table.
        any_coefficients = any_coefficients || (s.has_coefficients && !(s.kind == 0 && neutron_cw(pc)));
        if (s.tabulated && s.table.empty()) empty_table = true;
    }
    if (empty_table) {
        error_message("Input values are incorrect");
        return false;
    }
    if (static_cast<int>(sets.size()) > Scattering_Set_Limit()) {
        error_message("A pattern holds at most " + std::to_string(Scattering_Set_Limit()) + " scattering sets.");
        return false;
    }
    for (const Set_Row& s : sets)
        if (static_cast<int>(s.table.size()) > Scattering_Table_Limit()) {
            error_message("A tabulated set holds at most " + std::to_string(Scattering_Table_Limit()) +
                          " pairs; set " + s.name + " has " + std::to_string(s.table.size()) + ".");
            return false;
        }
    if (any_table && any_coefficients) {
        error_message("Coefficient sets and tabulated sets cannot be given together for one pattern: "
                      "the control file holds either kind.");
        return false;
    }
    // The reader takes coefficient lines until one has a third coefficient:
    // a set whose third coefficient is 0 would swallow the lines after it.
    for (const Set_Row& s : sets)
        if (s.has_coefficients && std::fabs(s.coefficients[2]) <= 1.0e-6f) {
            error_message("The third coefficient of set " + s.name +
                          " is 0: the control file cannot hold such a set.");
            return false;
        }
    if (any_table && neutron_cw(pc)) {
        error_message("Tabulated form factors are not read for a neutron pattern.");
        return false;
    }
    // Copied only now, after all checks, to find out below whether the writes change anything.
    const engine::Pattern_Control before = pc;
    for (std::size_t e = 0; e < sets.size(); ++e) {
        const Set_Row& s = sets[e];
        // Set e goes to entry e of each array. Entries from the new count onwards keep their old
        // contents, which the count then leaves out of use.
        pc.Sfac_Name[e] = s.name;
        pc.Sfac_Value1[e] = s.df1;
        pc.Sfac_Value2[e] = s.df2;
        pc.Sfac_Type[e] = s.kind;
        pc.Sfac_Point_Count[e] = 0;
        if (s.tabulated) {
            pc.Sfac_Point_Count[e] = static_cast<int>(s.table.size());
            for (std::size_t j = 0; j < s.table.size(); ++j) {
                // The tables are indexed by point first and by set second; Df', Df'' and the name
                // are indexed by set alone.
                pc.Sfac_Table_X[j][e] = s.table[j].first;
                pc.Sfac_Table_Y[j][e] = s.table[j].second;
            }
        } else {
            // Coefficients share the storage of the tables' second column, which is why the point
            // count is set to 0 for such a set. All nine are written, so none remain from an
            // earlier set.
            for (std::size_t j = 0; j < 9; ++j) pc.Sfac_Table_Y[j][e] = s.coefficients[j];
        }
    }
    const int stored = static_cast<int>(sets.size());
    // The sign says whether tables are present, while Nsc_Count holds the plain number: two sets
    // of kind 2 and one table give Nsc -3 and Nsc_Count 3.
    pc.Nsc = any_table ? -stored : stored;
    pc.Nsc_Count = stored;
    if (!(pc == before)) editor().Job_Edited = true;
    return true;
}

}  // namespace

// Splits the pattern's sets between the two grids, sets the counts to match and shows the dialog.
// The grids hold copies; the pattern itself is not changed until OK.
bool Open_Scattering_Sets(int p) {
    if (!valid_pattern(p)) return false;
    ensure_registered();
    scattering_pattern = p;
    const engine::Pattern_Control& pc = pattern(p);
    gui::WDialogLoad(Scattering_Dialog);
    gui::WDialogTitle(pattern_title("User given Scattering Sets: ", p));
    gui::WDialogSize(1000, 640);
    gui::WDialogColour(Scattering_Rows, Count_Colour);
    gui::WDialogColour(Scattering_Table_Rows, Count_Colour);
    // Nsc is negative when tables are present, so its size is taken, and it is capped so that the
    // loops stay within the engine's arrays.
    const int total = std::min(std::abs(pc.Nsc), Scattering_Set_Limit());
    gui::WDialogPutInteger(Scattering_Total, total);
    gui::WDialogFieldState(Scattering_Total, Field_State::Disabled);
    // First the rows, then the tables' rows.
    std::vector<int> row_sets, table_sets;
    int table_rows = 0;
    for (int e = 0; e < total; ++e) {
        const int kind = pc.Sfac_Type[static_cast<std::size_t>(e)];
        // Even under a negative count, a set of kind 2 and a neutron set of kind 0 have no table,
        // so they are shown as rows of the first grid.
        const bool table = pc.Nsc < 0 && kind != 2 && !(kind == 0 && neutron_cw(pc));
        if (table) {
            table_sets.push_back(e);
            // A set without points still needs a row for its name: point counts of 3, 0 and 2 take
            // 3 + 1 + 2 = 6 rows.
            table_rows += std::max(1, pc.Sfac_Point_Count[static_cast<std::size_t>(e)]);
        } else {
            row_sets.push_back(e);
        }
    }
    // The counts may still hold the values of an earlier opening. Starting from 0 makes resize
    // clear each row before it is filled.
    rows_shown = table_rows_shown = 0;
    resize(Scattering_Grid, Scattering_Columns, static_cast<int>(row_sets.size()), rows_shown);
    resize(Scattering_Table_Grid, Table_Columns, table_rows, table_rows_shown);
    const char* f = "(F12.5)";
    int r = 0;
    for (int e : row_sets) {
        const std::size_t k = static_cast<std::size_t>(e);
        ++r;
        gui::WGridPutCellString(Scattering_Grid, 1, r, trim(pc.Sfac_Name[k]));
        gui::WGridPutCellReal(Scattering_Grid, 2, r, pc.Sfac_Value1[k], f);
        const int kind = pc.Sfac_Type[k];
        // Only the name and Df' are shown, so the row has two filled cells and OK reads it back as
        // the same kind.
        if (kind == 0 && neutron_cw(pc)) continue;
        gui::WGridPutCellReal(Scattering_Grid, 3, r, pc.Sfac_Value2[k], f);
        // The number of cells filled matches what store_scattering expects: kind 1 fills 3 + 7 =
        // 10 cells, kind 2 fills 3, and others 3 + 9 = 12.
        const int coefficients = kind == 1 ? 7 : kind == 2 ? 0 : 9;
        for (int j = 0; j < coefficients; ++j)
            gui::WGridPutCellReal(Scattering_Grid, 4 + j, r, pc.Sfac_Table_Y[static_cast<std::size_t>(j)][k], f);
    }
    r = 0;
    for (int e : table_sets) {
        const std::size_t k = static_cast<std::size_t>(e);
        ++r;
        gui::WGridPutCellString(Scattering_Table_Grid, 1, r, trim(pc.Sfac_Name[k]));
        gui::WGridPutCellReal(Scattering_Table_Grid, 2, r, pc.Sfac_Value1[k], f);
        gui::WGridPutCellReal(Scattering_Table_Grid, 3, r, pc.Sfac_Value2[k], f);
        const int n = pc.Sfac_Point_Count[k];
        for (int j = 0; j < n; ++j) {
            // The first pair stands on the row with the set's name and the others below it, in
            // rows whose name stays empty.
            gui::WGridPutCellReal(Scattering_Table_Grid, 4, r + j, pc.Sfac_Table_X[static_cast<std::size_t>(j)][k], f);
            gui::WGridPutCellReal(Scattering_Table_Grid, 5, r + j, pc.Sfac_Table_Y[static_cast<std::size_t>(j)][k], f);
        }
        // Moves to the set's last row, and the step at the top of the loop goes on from there: a
        // set of 3 points starting at row 1 ends at row 3, so the next starts at row 4.
        r += std::max(1, n) - 1;
    }
    // The boxes and counts must be set before follow_scattering, which reads them to enable the
    // grids and would otherwise resize the grids just filled.
    gui::WDialogPutCheckBox(Scattering_Analytical, !row_sets.empty());
    gui::WDialogPutCheckBox(Scattering_Tabulated, !table_sets.empty());
    gui::WDialogPutInteger(Scattering_Rows, rows_shown);
    gui::WDialogPutInteger(Scattering_Table_Rows, table_rows_shown);
    follow_scattering();
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    return true;
}

// Cancel and closing the window simply leave the loop, since nothing reaches the pattern before
// store_scattering accepts.
void Run_Scattering_Sets() {
    for (;;) {
        gui::WDialogSelect(Scattering_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Scattering_Dialog) break;
        // Runs before the buttons are handled, so that a count typed just before OK has already
        // resized the grid that store_scattering reads.
        follow_scattering();
        if (m.kind == gui::Message_Kind::Push_Button && m.window == Scattering_Dialog) {
            if (m.value1 == 2) break;
            if (m.value1 == 1 && store_scattering()) break;
            if (m.value1 == 9) help_page("dialog_patscatterform.htm");
        }
    }
    gui::WDialogSelect(Scattering_Dialog);
    gui::WDialogUnload();
    gui::WDialogSelect(Patterns_Dialog);
}

void Dialog_Scattering_Sets(int p) {
    if (Open_Scattering_Sets(p)) Run_Scattering_Sets();
}

// ---- Excluded regions ---------------------------------------------------------------

namespace {

int excluded_pattern = 0;
// The rows the grid has now; follow_regions compares the typed count with it.
int regions_shown = 0;

// Sets the grid to n rows, clearing only those that are new, so regions already typed survive a
// larger count. With n 0 the grid is disabled.
void label_regions(int n) {
    gui::WDialogSelect(Excluded_Dialog);
    gui::WGridRows(Excluded_Grid, n);
    for (int r = regions_shown + 1; r <= n; ++r) clear_row(Excluded_Grid, r, 2);
    for (int r = 1; r <= n; ++r) gui::WGridLabelRow(Excluded_Grid, r, "Region " + std::to_string(r));
    gui::WGridState(Excluded_Grid, n > 0 ? Cell_State::Enabled : Cell_State::Disabled);
    regions_shown = n;
}

void follow_regions() {
    gui::WDialogSelect(Excluded_Dialog);
    const int n = static_cast<int>(gui::WDialogGetInteger(Excluded_Count));
    if (n != regions_shown) label_regions(n);
}

bool store_regions() {
    engine::Pattern_Control& pc = pattern(excluded_pattern);
    gui::WDialogSelect(Excluded_Dialog);
    // Clamped so that the loops below stay within the engine's arrays, whatever the count field
    // gives.
    const int n = std::clamp(static_cast<int>(gui::WDialogGetInteger(Excluded_Count)), 0, Excluded_Region_Limit());
    // Brings the grid to the typed count before its cells are read; new rows are empty and so fail
    // the check below.
    follow_regions();
    // The count is stored with the regions once every cell reads: a count
    // stored alone would give the job regions nobody typed.
    std::vector<double> low(static_cast<std::size_t>(n)), high(static_cast<std::size_t>(n));
    bool ok = true;
    // The read stands before the && so that it is done for each row, even after one has failed. A
    // count of 0 skips both loops and is accepted, which removes all regions.
    for (int r = 1; r <= n; ++r) ok = gui::WGridGetCellReal(Excluded_Grid, 1, r, low[static_cast<std::size_t>(r - 1)]) && ok;
    for (int r = 1; r <= n; ++r) ok = gui::WGridGetCellReal(Excluded_Grid, 2, r, high[static_cast<std::size_t>(r - 1)]) && ok;
    if (!ok) {
        error_message("Cells are undefined. Please check it!");
        return false;
    }
    if (pc.Nex != n) editor().Job_Edited = true;
    pc.Nex = n;
    for (std::size_t r = 0; r < static_cast<std::size_t>(n); ++r) {
        // Compared as float, the type stored: a typed 0.1 as double differs from the stored float
        // 0.1 and would mark an unchanged job as edited.
        if (pc.Excl_Low[r] != static_cast<float>(low[r]) || pc.Excl_High[r] != static_cast<float>(high[r]))
            editor().Job_Edited = true;
        pc.Excl_Low[r] = static_cast<float>(low[r]);
        pc.Excl_High[r] = static_cast<float>(high[r]);
    }
    return true;
}

}  // namespace

// Fills the grid with the pattern's regions and shows it; Run_Excluded_Regions then handles the
// messages. An invalid pattern number returns false with nothing loaded.
bool Open_Excluded_Regions(int p) {
    if (!valid_pattern(p)) return false;
    ensure_registered();
    excluded_pattern = p;
    const engine::Pattern_Control& pc = pattern(p);
    gui::WDialogLoad(Excluded_Dialog);
    gui::WDialogTitle(pattern_title("Exclude Regions: ", p));
    gui::WDialogSize(420, 520);
    gui::WDialogColour(Excluded_Count, Count_Colour);
    // The stored count is brought into range as well: a negative Nex shows no regions, and one
    // above the limit shows only the first ones.
    const int n = std::clamp(pc.Nex, 0, Excluded_Region_Limit());
    gui::WDialogPutInteger(Excluded_Count, n);
    // Set to 0 so that label_regions clears all n rows of the newly loaded grid. It must run
    // before the cells are filled, or it would wipe them.
    regions_shown = 0;
    label_regions(n);
    for (int r = 1; r <= n; ++r) {
        gui::WGridPutCellReal(Excluded_Grid, 1, r, pc.Excl_Low[static_cast<std::size_t>(r - 1)], "(F12.2)");
        gui::WGridPutCellReal(Excluded_Grid, 2, r, pc.Excl_High[static_cast<std::size_t>(r - 1)], "(F12.2)");
    }
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    return true;
}

void Run_Excluded_Regions() {
    for (;;) {
        gui::WDialogSelect(Excluded_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Excluded_Dialog) break;
        // Lets the grid follow the count before a button is acted on. Leaving by Cancel or by
        // closing needs no restore, because only store_regions writes to the pattern.
        follow_regions();
        if (m.kind == gui::Message_Kind::Push_Button && m.window == Excluded_Dialog) {
            if (m.value1 == 2) break;
            if (m.value1 == 1 && store_regions()) break;
            if (m.value1 == 9) help_page("dialog_patexcludereg.htm");
        }
    }
    gui::WDialogSelect(Excluded_Dialog);
    gui::WDialogUnload();
    gui::WDialogSelect(Patterns_Dialog);
}

void Dialog_Excluded_Regions(int p) {
    if (Open_Excluded_Regions(p)) Run_Excluded_Regions();
}

}  // namespace kestrel::ctlcraft
