// SPDX-License-Identifier: GPL-3.0-or-later
// The patterns dialog and the data-file dialog. Patterns are added and
// deleted only through the engine's pattern services, so that the job's
// records, file names and per-pattern arrays always have the job's count;
// the dialog's pages stop at the slots the editor's engine holds.
#include "dialogs/patterns_dialog.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/background_dialogs.hpp"
#include "dialogs/dialog_entries.hpp"
#include "dialogs/pattern_dialog_support.hpp"
#include "dialogs/pattern_geometry.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/job/stores.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/tables/anomalous.hpp"

namespace kestrel::ctlcraft {

namespace {

using gui::Dialog_Field;
using gui::Field_Kind;
using gui::Field_State;
using namespace pattern_dialogs;

// The id of a label that names no pattern data; its purpose is to start a row, and the buttons for
// the sub-dialogs name it as the field they stand beside.
constexpr int Per_Pattern_Anchor = 1023;  // the row of the per-pattern buttons

// ---- Control tables ------------------------------------------------------------

Dialog_Field button(int id, const char* text, int beside = 0) {
    // The member beside names the field whose row the button shares. With the default 0 it names
    // none, as for OK, Cancel and Help.
    Dialog_Field f{id, Field_Kind::Push_Button, text};
    f.beside = beside;
    return f;
}

// Buttons with the same group number on one page form one choice, read back later through the
// first button of the group. Different groups on a page stay independent.
Dialog_Field radio(int id, const char* text, int group) {
    Dialog_Field f{id, Field_Kind::Radio_Button, text};
    f.group = group;
    return f;
}

// The data formats: Ins and the button that shows it, in the order OK
// takes the buttons.
struct Format_Row {
    // The button ids exist for the dialog alone; ins is the value that goes into the pattern's
    // record.
    int ins, button;
    const char* text;
};
// The radio buttons are pushed in this order, and a choice is read back as a 1-based position, so
// a row must keep its place in both directions. For example Ins 7 is the fifth row: opening sets
// button 1143, and on OK the group answers 5, which gives Formats[4].ins = 7.
constexpr Format_Row Formats[] = {
    {1, 1100, "K7R/K8H (Old Format)"},          {6, 1101, "K7R/K8H/H9Z/M5Y"},
    {2, 1102, "K5M (Old Format)"},              {3, 1142, "K5M/K4T"},
    {7, 1143, "L6/K4TL"},                       {8, 1144, "DMC/HRPD (P.S.I.)"},
    {0, 1145, "Free Format (2thetaI, step, 2ThetaF)"}, {5, 1146, "Two Axis Instrument, M3X"},
    {12, 1147, "GSAS Format"},                  {9, 1148, "Socabim Software"},
    {4, 1149, "Synchroton (Brookhaven)"},       {-4, 1150, "Synchroton (DBWS Software)"},
    {11, 1151, "Variable Time X-ray Data"},     {10, 1152, "X,Y,SIGMA (XYDATA)"},
    {13, 1170, "X'Celerator (PANalytical)"},    {14, 1171, "ISIS multi-bank normalized"},
};

// Pairs a value of the pattern's Job with the radio button that shows it. As with the formats, the
// position in the table is what OK uses to find the value again.
struct Radiation_Row {
    int job, button;
    const char* text;
};
// The negative Job values are the time-of-flight rows. Position 6 of the group, for example,
// stores Job -3.
constexpr Radiation_Row Radiations[] = {
    {0, 1153, "X-Ray"},
    {1, 1154, "Neutron - CW (Nuclear and Magnetic)"},
    {-1, 1155, "Neutron - T.O.F (Nuclear and Magnetic)"},
    {2, 1156, "Pattern Calculation (X-Ray)"},
    {3, 1157, "Pattern Calculation (Neutron - CW)"},
    {-3, 1158, "Pattern Calculation (Neutron - T.O.F.)"},
};

// The peak shapes in the list's order, with the Npr of each item.
struct Shape_Row {
    // Npr is not the item number: items count from 1 down the list, so Npr 7 is item 10 and Npr 0
    // is item 2.
    int npr;
    const char* text;
};
// A new row shifts the items after it. Numerical_Profile_Item must then be brought into line,
// because it names a row by position and not by Npr.
constexpr Shape_Row Shapes[] = {
    {1, "Cauchy (Lorentzian)"},
    {0, "Gaussian"},
    {2, "Modified 1 Lorentzian"},
    {3, "Modified 2 Lorentzian"},
    {8, "Numerical profile"},
    {6, "Pearson VII"},
    {5, "Pseudo-Voigt"},
    {12, "Pseudo-Voigt * Axial divergence asymmetry"},
    {11, "Split pseudo-Voigt"},
    {7, "Thompson-Cox-Hastings pseudo-Voigt * Axial divergence asymmetry"},
    {4, "Tripled pseudo-Voigt"},
    {9, "T.O.F. p-Voigt * B-t-B exponential"},
    {10, "T.O.F. p-Voigt * B-t-B exponential (tof vs d-sp J. Reziro)"},
    {13, "T.O.F. Ikeda-Carpenter * pVoigt"},
};
// The 1-based item of the row with Npr 8 in Shapes. The two .SHP buttons are enabled by comparing
// the list's choice with this number.
constexpr int Numerical_Profile_Item = 5;

// Describes the two dialogs and the three tab pages as plain field lists. Nothing of a job is read
// here; the Open_ functions fill in the values after loading.
void register_tables() {
    std::vector<Dialog_Field> f;
    f.push_back({Patterns_Label, Field_Kind::Label, "Pattern: 0/0"});
    f.push_back({Patterns_Weight, Field_Kind::Real, "Weight of the pattern:"});
    for (auto [id, text] : {std::pair{Patterns_First, "First"}, {Patterns_Previous, "Previous"}, {Patterns_Add, "Add"},
                            {Patterns_Delete, "Delete"}, {Patterns_Next, "Next"}, {Patterns_Last, "Last"}})
        f.push_back(button(id, text, Patterns_Label));
    f.push_back({Per_Pattern_Anchor, Field_Kind::Label, "Dialogs:"});
    for (auto [id, text] : {std::pair{Patterns_Data_File, "Data file/Peak shape"}, {Patterns_Geometry, "Geometry/IRF"},
                            {Patterns_Scattering, "User Scatt. Factors"}, {Patterns_Excluded, "Excluded Regions"},
                            {Patterns_Background, "Background Type"}})
        f.push_back(button(id, text, Per_Pattern_Anchor));
    f.push_back(button(1, "OK"));
    f.push_back(button(2, "Cancel"));
    f.push_back(button(9, "Help"));
    gui::Register_Dialog({Patterns_Dialog, "Patterns Information", f});

    // Dialog 300 and its pages.
    Dialog_Field tabs{Data_File_Tabs, Field_Kind::Tab, ""};
    // The pages are dialogs of their own, registered below under these ids. Code that touches a
    // field must first select the page that holds it, not dialog 300.
    tabs.pages = {Data_Page_File, Data_Page_Radiation, Data_Page_Range};
    gui::Register_Dialog({Data_File_Dialog, "Profile Data Information",
                          {tabs, button(1, "OK"), button(2, "Cancel"), button(9, "Help")}});

    std::vector<Dialog_Field> file;
    file.push_back({Data_File_Name, Field_Kind::String, "Data file:"});
    file.push_back(button(Data_Browse, "Browse...", Data_File_Name));
    file.push_back({1097, Field_Kind::Group_Box, "Format of the data file"});
    // Pushed in table order, because the position answered for the group is used as an index into
    // Formats.
    for (const Format_Row& r : Formats) file.push_back(radio(r.button, r.text, 1));
    gui::Register_Dialog({Data_Page_File, "Data File / Format", file});

    std::vector<Dialog_Field> rad;
    rad.push_back({1103, Field_Kind::Group_Box, "Radiation and mode"});
    for (const Radiation_Row& r : Radiations) rad.push_back(radio(r.button, r.text, 1));
    Dialog_Field anode{Data_Anode, Field_Kind::Drop_List, "Anode:"};
    // Item 1 is "User Defined" and the table's anodes follow from item 2, a shift that
    // choose_anode and Anode_Item_For both rely on.
    anode.items = Anode_Items();
    rad.push_back(anode);
    rad.push_back({Data_Lambda1, Field_Kind::Real, "Lambda1:"});
    rad.push_back({Data_Lambda2, Field_Kind::Real, "Lambda2:"});
    rad.push_back({Data_Ratio, Field_Kind::Real, "Ratio:"});
    gui::Register_Dialog({Data_Page_Radiation, "Refinement / Simulation", rad});

    std::vector<Dialog_Field> range;
    range.push_back({1131, Field_Kind::Group_Box, "Scattering variable"});
    range.push_back(radio(Data_Two_Theta, "2Theta", 1));
    range.push_back(radio(Data_Tof, "T.O.F. (microseconds)", 1));
    range.push_back(radio(Data_Energy, "Energy (keV)", 1));
    range.push_back({Data_Label_Min, Field_Kind::Label, "Theta_min:"});
    range.push_back({Data_Thmin, Field_Kind::Real, ""});
    range.push_back({Data_Label_Max, Field_Kind::Label, "Theta_max:"});
    range.push_back({Data_Thmax, Field_Kind::Real, ""});
    range.push_back({Data_Step, Field_Kind::Real, "Step:"});
    range.push_back({Data_Wdt, Field_Kind::Real, "Peak range (Wdt):"});
    range.push_back({Data_Psd, Field_Kind::Real, "Incident beam angle at the sample surface:"});
    Dialog_Field shape{Data_Peak_Shape, Field_Kind::Drop_List, "Peak shape:"};
    for (const Shape_Row& s : Shapes) shape.items.push_back(s.text);
    range.push_back(shape);
    // Group 2 keeps the choice of the shape file apart from the scattering variable, which is
    // group 1 on the same page.
    range.push_back(radio(Data_Shp_Code, "Codefil.SHP", 2));
    range.push_back(radio(Data_Shp_Global, "Global.SHP", 2));
    gui::Register_Dialog({Data_Page_Range, "Pattern Calculation/Peak Shape", range});
}

// ---- Engine calls -------------------------------------------------------------------

// Runs an engine service with its message lines collected (the editor has
// no text area for them); answers the lines.
std::vector<std::string> collecting_messages(const std::function<void()>& call) {
    auto& hooks = engine::engine_session().hooks;
    // The sink set below refers to the local vector, so the former sink has to be back in place
    // before this function returns; otherwise a later engine message would write to a vector that
    // is gone.
    auto saved = hooks.message_sink;
    std::vector<std::string> lines;
    hooks.message_sink = [&](std::string_view l) { lines.emplace_back(l); };
    call();
    hooks.message_sink = saved;
    return lines;
}

// ---- The patterns dialog --------------------------------------------------------

struct Patterns_State {
    // The 1-based number of the pattern shown, or 0 when the job has none. Arrays of the job are
    // indexed with current - 1, so 0 must be tested for before indexing.
    int current = 0;
};
// One state shared by the button handlers and the show and store steps. Open_Patterns resets it,
// so nothing carries over from an earlier opening.
Patterns_State& state() {
    static Patterns_State s;
    return s;
}

// A negative count in the header is taken as no patterns.
int count() { return std::max(job().kept.header.NPATT, 0); }
// The last pattern that can be reached here: the job's count, cut at the number of slots the
// engine holds. Navigation uses this, while the label shows the full count.
int pages() { return std::min(count(), Patterns_Page_Limit()); }

void set_state(int field, bool on) { gui::WDialogFieldState(field, on ? Field_State::Enabled : Field_State::Disabled); }

// A lone pattern has an editable weight only if the job is not in the single-pattern layout.
// Reading and showing both ask here, so a disabled field is never stored.
bool weight_editable() {
    const int n = count();
    return n > 1 || (n == 1 && !job().kept.header.Single_Pattern_Layout);
}

// The label, the weight and the states of the buttons for the current pattern.
void show_current() {
    gui::WDialogSelect(Patterns_Dialog);
    const int c = state().current, n = count(), shown = pages();
    gui::WDialogPutString(Patterns_Label, "Pattern: " + std::to_string(c) + "/" + std::to_string(n));
    const bool any = c > 0;
    if (any && weight_editable()) {
        gui::WDialogFieldState(Patterns_Weight, Field_State::Enabled);
        gui::WDialogPutReal(Patterns_Weight, job().kept.header.W_PAT[static_cast<std::size_t>(c - 1)], "(F6.4)");
    } else {
        // A lone pattern in the single-pattern layout has no weight to edit, so a number left from
        // an earlier display is removed.
        if (any && n == 1) gui::WDialogClearField(Patterns_Weight);
        gui::WDialogFieldState(Patterns_Weight, Field_State::Disabled);
    }
    set_state(Patterns_First, c > 1);
    set_state(Patterns_Previous, c > 1);
    // Compared with the pages and not with the count, so that moving forward stops at the last
    // slot the dialog can show.
    set_state(Patterns_Next, any && c < shown);
    set_state(Patterns_Last, any && c < shown);
    set_state(Patterns_Delete, any);
    for (int b : {Patterns_Data_File, Patterns_Geometry, Patterns_Scattering, Patterns_Excluded}) set_state(b, any);
    // The background kinds are those of powder profiles.
    set_state(Patterns_Background, any && job().r.run.Cry == 0);
}

// The weight shown goes into the current pattern (a value the field does
// not hold, disabled or unreadable, changes nothing).
void store_weight() {
    const int c = state().current;
    if (c < 1 || !weight_editable()) return;
    gui::WDialogSelect(Patterns_Dialog);
    // The result is dropped on purpose: this call takes away an error left by earlier gui calls,
    // so that the test after the read speaks of this read alone.
    gui::WInfoError();
    const double w = gui::WDialogGetReal(Patterns_Weight);
    if (gui::WInfoError() != gui::Error_None) return;
    float& stored = job().kept.header.W_PAT[static_cast<std::size_t>(c - 1)];
    // The value is narrowed before comparing. A typed 0.1 as a double differs from the stored
    // 0.1f, so comparing without the cast would mark an untouched job as edited.
    if (stored != static_cast<float>(w)) {
        stored = static_cast<float>(w);
        editor().Job_Edited = true;
    }
}

void add_pattern() {
    // Must come before the current pattern changes, since the field on screen still belongs to the
    // old one.
    store_weight();
    const int n = count();
    // Tested before the engine is called, and on the job's full count rather than on the pages,
    // because index n is written further down and has to lie inside the per-pattern arrays.
    if (n >= engine::NPATT) {
        error_message("The job has " + std::to_string(n) + " patterns, the most this editor holds (" +
                      std::to_string(engine::NPATT) + "): no pattern was added.");
        return;
    }
    bool grown = false;
    // The engine's message lines are gathered so that a refusal can tell the user its reason in
    // the error box.
    const std::vector<std::string> lines =
        collecting_messages([&] { grown = engine::Increase_Pattern_Count(*editor().job); });
    if (!grown) {
        std::string text = "No pattern was added: the job's arrays could not grow.";
        for (const std::string& l : lines) text += "\n" + l;
        error_message(text);
        return;
    }
    auto& h = job().kept.header;
    // The count rises only after the arrays have grown, so a failed growth leaves the job as it
    // was.
    h.NPATT = n + 1;
    // The new pattern has number n + 1 and therefore index n: with two patterns, the third one's
    // weight goes into W_PAT[2].
    h.W_PAT[static_cast<std::size_t>(n)] = 1.0f;
    // A pattern added is refined (the NPATT line's flag).
    h.Pattern_Flag[static_cast<std::size_t>(n)] = 1;
    editor().Job_Edited = true;
    state().current = std::min(n + 1, Patterns_Page_Limit());
    show_current();
}

void delete_pattern() {
    const int c = state().current;
    if (c < 1) return;
    store_weight();
    // The later patterns move down in every store and the arrays lose the
    // column; for the last pattern only the column goes. The arrays keep
    // one column when the only pattern goes (the engine refuses fewer).
    collecting_messages([&] { engine::Delete_Pattern(*editor().job, c); });
    // The count is lowered here, after the service has run with c still inside the old count.
    job().kept.header.NPATT = count() - 1;
    editor().Job_Edited = true;
    // The pattern that moved into the freed place is shown, or the new last one. Deleting 1 of 3
    // stays at 1, deleting 3 of 3 goes to 2, and deleting the only pattern gives 0.
    state().current = std::min(c, pages());
    show_current();
}

// The common path of First, Previous, Next and Last: the shown weight is stored first, then the
// target is brought into range.
void move_to(int c) {
    store_weight();
    // With no pages the lower bound becomes 0 as well; std::clamp needs a lower bound that is not
    // above the upper one.
    state().current = std::clamp(c, pages() > 0 ? 1 : 0, pages());
    show_current();
}

}  // namespace

int Patterns_Page_Limit() { return engine::NPATT; }

void Register_Patterns_Dialogs() { register_tables(); }

void Open_Patterns() {
    Register_Patterns_Dialogs();
    // A fresh state and then pattern 1, or 0 for a job with no patterns. show_current depends on
    // it, so it is set before the fields are filled.
    state() = Patterns_State{};
    state().current = count() > 0 ? 1 : 0;
    gui::WDialogLoad(Patterns_Dialog);
    gui::WDialogRangeReal(Patterns_Weight, 0.0, 1.0);
    show_current();
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    if (count() > Patterns_Page_Limit())
        gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Information, 1,
                         "The job has " + std::to_string(count()) + " patterns: this dialog shows the first " +
                             std::to_string(Patterns_Page_Limit()) + ". Every pattern is kept.",
                         "Patterns Information");
}

void Run_Patterns() {
    for (;;) {
        gui::WDialogSelect(Patterns_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Patterns_Dialog) break;
        if (m.kind != gui::Message_Kind::Push_Button || m.window != Patterns_Dialog) continue;
        const int c = state().current;
        // A break inside the switch leaves just the switch, so the buttons that end the dialog
        // raise this flag for the loop to see.
        bool done = false;
        switch (m.value1) {
            case Patterns_First: move_to(1); break;
            case Patterns_Previous: move_to(c - 1); break;
            case Patterns_Next: move_to(c + 1); break;
            case Patterns_Last: move_to(pages()); break;
            case Patterns_Add: add_pattern(); break;
            case Patterns_Delete: delete_pattern(); break;
            case Patterns_Data_File: Dialog_Pattern_Data_File(c); break;
            case Patterns_Geometry: Dialog_Pattern_Geometry(c); break;
            case Patterns_Scattering: Dialog_Scattering_Sets(c); break;
            case Patterns_Excluded: Dialog_Excluded_Regions(c); break;
            case Patterns_Background: Dialog_Background_Type(c); break;
            case 9: help_page("dialog_patterns.htm"); break;
            case 1:
                store_weight();
                // The single-pattern layout can describe a job of one pattern only, so it is
                // dropped when the count has become anything else, zero included.
                if (count() != 1 && job().kept.header.Single_Pattern_Layout) {
                    job().kept.header.Single_Pattern_Layout = false;
                    editor().Job_Edited = true;
                }
                done = true;
                break;
            // Cancel skips the storing of the weight on screen. Additions, deletions and weights
            // stored while moving are already in the job and stay there.
            case 2: done = true; break;
            default: break;
        }
        if (done) break;
        // A sub-dialog may have changed what the buttons depend on (Cry is not
        // theirs, but the count is read afresh).
        gui::WDialogSelect(Patterns_Dialog);
    }
    // Unloading acts on the selected dialog, so this one is selected again before it goes.
    gui::WDialogSelect(Patterns_Dialog);
    gui::WDialogUnload();
}

void Dialog_Patterns() {
    if (!editor().job) return;
    Open_Patterns();
    Run_Patterns();
}

// ---- The anode list ---------------------------------------------------------------

std::vector<std::string> Anode_Items() {
    std::vector<std::string> items = {"User Defined"};
    for (const tables::Xray_Anode_Entry& a : tables::Xray_Anode_Table) {
        // The second letter is lowered, so "CR" becomes "Cr". The cast to unsigned char is needed
        // because std::tolower is undefined for negative values other than EOF.
        std::string s{a.Symbol[0], static_cast<char>(std::tolower(static_cast<unsigned char>(a.Symbol[1])))};
        // A one-letter symbol is padded with a blank in the table; the blank is cut so that the
        // list shows the letter alone.
        if (s[1] == ' ') s.resize(1);
        items.push_back(s);
    }
    return items;
}

int Anode_Item_For(double lambda) {
    // Row k is item k + 2, as items count from 1 and "User Defined" takes the first: k = 0 gives
    // item 2. If two rows lie within the tolerance, the earlier one is answered.
    for (int k = 0; k < tables::Xray_Anode_Table_Size; ++k)
        if (std::fabs(static_cast<double>(tables::Xray_Anode_Table[k].Kalpha1) - lambda) <= 1.0e-4) return k + 2;
    return 1;
}

// ---- The data-file dialog ------------------------------------------------------------

namespace {

struct Data_File_State {
    // The 1-based pattern being edited. OK and the anode list find the record through it.
    int pattern = 0;
    std::string extension_found;  // the job's data extension at opening
    // Starts at -1, which is no variable, so the first call of follow_variable after opening does
    // its work instead of returning early.
    int uni_shown = -1;           // the scattering variable the fields follow
    // Values outside the dialog's tables are kept unless the user chooses.
    int format_opened = 0, radiation_opened = 0, shape_opened = 0;
    // False when the pattern's value has no row in the table. OK then stores a choice only if it
    // differs from what the control showed at opening, so an unlisted value survives an untouched
    // dialog.
    bool format_known = true, radiation_known = true, shape_known = true;
};
Data_File_State& data_state() {
    static Data_File_State s;
    return s;
}

// Wavelengths apply to a 2theta pattern (uni 0) of a job with Cry 0; in other cases the fields are
// disabled.
bool wavelengths_enabled(int uni) { return job().r.run.Cry == 0 && uni == 0; }

// Leaves the radiation page selected. A caller that goes on with fields of another page has to
// select that page again.
void wavelength_fields(bool on) {
    gui::WDialogSelect(Data_Page_Radiation);
    for (int f : {Data_Lambda1, Data_Lambda2, Data_Ratio, Data_Anode}) set_state(f, on);
}

void show_wavelengths(double l1, double l2, double ratio) {
    gui::WDialogSelect(Data_Page_Radiation);
    gui::WDialogPutReal(Data_Lambda1, l1, "(F9.6)");
    gui::WDialogPutReal(Data_Lambda2, l2, "(F9.6)");
    // Shown without its sign, since the field's range runs from 0 to 10.
    gui::WDialogPutReal(Data_Ratio, std::fabs(ratio), "(F8.4)");
}

// The labels, ranges and states that follow the scattering variable.
void follow_variable(int uni) {
    Data_File_State& d = data_state();
    // The loop calls this after each message, so an unchanged variable must cost nothing and must
    // not touch the states again.
    if (uni == d.uni_shown) return;
    d.uni_shown = uni;
    gui::WDialogSelect(Data_Page_Range);
    const char* labels[3][2] = {{"Theta_min:", "Theta_max:"}, {"TOF_min:", "TOF_max:"}, {"E_min:", "E_max:"}};
    gui::WDialogPutString(Data_Label_Min, labels[uni][0]);
    gui::WDialogPutString(Data_Label_Max, labels[uni][1]);
    const double top = uni == 0 ? 360.0 : 1.0e16;
    // Relies on the ids from Data_Thmin to Data_Psd (1165 to 1169) being consecutive: the two
    // limits, the step, the peak range and the beam angle get the same bounds. An id changed in
    // the header would break this loop.
    for (int f = Data_Thmin; f <= Data_Psd; ++f) gui::WDialogRangeReal(f, 0.0, top);
    set_state(Data_Psd, uni == 0);
    wavelength_fields(wavelengths_enabled(uni));
}

int chosen_variable() {
    gui::WDialogSelect(Data_Page_Range);
    // The group answers 1 to 3 and Uni runs from 0 to 2, so Energy, the third button, gives 2. The
    // clamp turns an answer of 0 into 2Theta, which keeps the result usable as an index of the
    // labels.
    return std::clamp(gui::WDialogGetRadioButton(Data_Two_Theta) - 1, 0, 2);
}

void follow_shape() {
    gui::WDialogSelect(Data_Page_Range);
    // The choice of a .SHP file has a meaning for the numerical profile alone, so both buttons
    // follow the list's item.
    const bool numerical = gui::WDialogGetOption(Data_Peak_Shape) == Numerical_Profile_Item;
    set_state(Data_Shp_Code, numerical);
    set_state(Data_Shp_Global, numerical);
}

void choose_anode() {
    gui::WDialogSelect(Data_Page_Radiation);
    const int item = gui::WDialogGetOption(Data_Anode);
    const engine::Pattern_Control& pc = pattern(data_state().pattern);
    // "User Defined" brings back the wavelengths held in the pattern's record, which stays
    // unchanged until OK.
    if (item <= 1) {
        show_wavelengths(pc.Lambda1, pc.Lambda2, pc.Lambda_Weight[1]);
    } else if (item - 2 < tables::Xray_Anode_Table_Size) {
        // The inverse of Anode_Item_For: item 2 is row 0. The table gives the two wavelengths, and
        // the ratio is set to 0.5.
        const tables::Xray_Anode_Entry& a = tables::Xray_Anode_Table[item - 2];
        show_wavelengths(a.Kalpha1, a.Kalpha2, 0.5);
    }
}

bool exists(const std::string& name) {
    std::error_code ec;
    // The overload with an error code makes a missing or unreadable path answer false instead of
    // throwing. A directory answers false too.
    return std::filesystem::is_regular_file(name, ec);
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    // A string of blanks is already empty here, so npos also covers that case and the answer is an
    // empty string.
    std::size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
}

void browse_data() {
    Editor& ed = editor();
    std::string start = trim(ed.settings.last_directory);
    if (!start.empty()) start += ed.settings.separator;
    std::string name = gui::WSelectFile("Name of Profile Data|*.dat;*.csv;*.xrdml|", gui::Select_Open,
                                        "Kestrel Input Files", start);
    if (name.empty()) return;
    const std::size_t sep = name.find_last_of(ed.settings.separator);
    // The directory is remembered without its last separator, which is why one is added above
    // before the selector opens.
    if (sep != std::string::npos) ed.settings.last_directory = name.substr(0, sep);
    const std::size_t base = sep == std::string::npos ? 0 : sep + 1;
    // The search starts after the directory part, so a dot in a directory name does not count as
    // an extension. The suffix may be empty if no data file was found at opening.
    if (name.find('.', base) == std::string::npos) name += data_state().extension_found;
    gui::WDialogSelect(Data_Page_File);
    gui::WDialogPutString(Data_File_Name, name);
}

// Reads the dialog back into pattern p in the order of its steps; false
// (nothing stored) when the range has no step: the control file's reader
// refuses a powder pattern without one.
bool store_data_file() {
    const Data_File_State& d = data_state();
    gui::WDialogSelect(Data_Page_Range);
    // Tested before anything is written, because the steps below write straight into the job and
    // have no way back.
    if (job().r.run.Cry == 0 && gui::WDialogGetReal(Data_Step) == 0.0) {
        error_message("The step of the range of pattern " + std::to_string(d.pattern) + " cannot be zero.");
        return false;
    }
    const int p = d.pattern;
    engine::Pattern_Control& pc = pattern(p);
    engine::Job_Files& jf = files();
    const std::size_t k = static_cast<std::size_t>(p - 1);
    // pc refers to the job's own record, so a copy is needed to tell afterwards whether the job
    // has changed.
    engine::Pattern_Control before = pc;
    const std::string code_before = jf.Data_Codes[k], ext_before = jf.Data_Extensions[k];

    // 1. The name: the part after the last dot of the file name (not of a
    // directory) is the extension.
    gui::WDialogSelect(Data_Page_File);
    const std::string name = trim(gui::WDialogGetString(Data_File_Name));
    const std::size_t sep = name.find_last_of(editor().settings.separator);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
        jf.Data_Codes[k] = name.substr(0, dot);
        // At most six characters, the dot included, which is just enough for ".xrdml". "run1.dat"
        // gives the code "run1" and the extension ".dat".
        jf.Data_Extensions[k] = name.substr(dot, 6);
    } else {
        jf.Data_Codes[k] = name;
    }
    // 2. The format.
    const int format = gui::WDialogGetRadioButton(Formats[0].button);
    // For an Ins outside the table, a position equal to the one at opening means that the user
    // chose nothing, and Ins is kept. The bounds also reject an answer of 0, which would index
    // before the table.
    if (format >= 1 && format <= static_cast<int>(std::size(Formats)) && (d.format_known || format != d.format_opened))
        pc.Ins = Formats[format - 1].ins;
    // 3. The radiation.
    gui::WDialogSelect(Data_Page_Radiation);
    const int rad = gui::WDialogGetRadioButton(Radiations[0].button);
    if (rad >= 1 && rad <= static_cast<int>(std::size(Radiations)) && (d.radiation_known || rad != d.radiation_opened))
        pc.Job = Radiations[rad - 1].job;
    // 4. The wavelengths of a 2theta pattern.
    if (job().r.run.Cry == 0 && pc.Uni == 0) {
        pc.Lambda1 = static_cast<float>(gui::WDialogGetReal(Data_Lambda1));
        pc.Lambda2 = static_cast<float>(gui::WDialogGetReal(Data_Lambda2));
        pc.Lambda_Weight[1] = static_cast<float>(gui::WDialogGetReal(Data_Ratio));
    }
    // 5. The scattering variable.
    const int uni = chosen_variable();
    gui::WDialogSelect(Data_Page_Range);
    pc.Uni = uni;
    if (uni == 0) pc.PSD = static_cast<float>(gui::WDialogGetReal(Data_Psd));
    // 6. The range.
    pc.Thmin = static_cast<float>(gui::WDialogGetReal(Data_Thmin));
    pc.Thmax = static_cast<float>(gui::WDialogGetReal(Data_Thmax));
    pc.Step = static_cast<float>(gui::WDialogGetReal(Data_Step));
    pc.Wdt = static_cast<float>(gui::WDialogGetReal(Data_Wdt));
    // 7. The peak shape.
    const int item = gui::WDialogGetOption(Data_Peak_Shape);
    // The same rule as for the format: an Npr with no item in the list stays unless another item
    // is chosen.
    if (item >= 1 && item <= static_cast<int>(std::size(Shapes)) && (d.shape_known || item != d.shape_opened))
        pc.Npr = Shapes[item - 1].npr;
    // Confirming an unchanged dialog does not mark the job as edited.
    if (!(pc == before) || jf.Data_Codes[k] != code_before || jf.Data_Extensions[k] != ext_before)
        editor().Job_Edited = true;
    return true;
}

}  // namespace

bool Open_Pattern_Data_File(int p) {
    if (!valid_pattern(p)) return false;
    Register_Patterns_Dialogs();
    Data_File_State& d = data_state();
    // Clears what an earlier pattern left, above all uni_shown, so the labels and ranges are set
    // afresh for this one.
    d = Data_File_State{};
    d.pattern = p;
    const engine::Pattern_Control& pc = pattern(p);
    const std::size_t k = static_cast<std::size_t>(p - 1);
    const std::string code = Job_Code();
    // The first match wins, so a job with both a .dat and a .csv file gets ".dat".
    for (const char* e : {".dat", ".csv", ".xrdml"})
        if (!code.empty() && exists(code + e)) {
            d.extension_found = e;
            break;
        }

    gui::WDialogLoad(Data_File_Dialog);
    gui::WDialogTitle(pattern_title("Profile Data Information: ", p));
    gui::WDialogSize(760, 620);

    gui::WDialogSelect(Data_Page_File);
    // In the single-pattern layout the data file is named after the job's code; otherwise the
    // pattern has its own code and extension.
    if (job().kept.header.Single_Pattern_Layout)
        gui::WDialogPutString(Data_File_Name, code + d.extension_found);
    else
        gui::WDialogPutString(Data_File_Name, trim(files().Data_Codes[k]) + trim(files().Data_Extensions[k]));
    d.format_known = false;
    for (const Format_Row& r : Formats)
        if (r.ins == pc.Ins) {
            gui::WDialogPutRadioButton(r.button);
            d.format_known = true;
        }
    // Read back after the filling, so it holds what the group really shows even if no row matched.
    // OK compares against this position.
    d.format_opened = gui::WDialogGetRadioButton(Formats[0].button);

    gui::WDialogSelect(Data_Page_Radiation);
    d.radiation_known = false;
    for (const Radiation_Row& r : Radiations)
        if (r.job == pc.Job) {
            gui::WDialogPutRadioButton(r.button);
            d.radiation_known = true;
        }
    d.radiation_opened = gui::WDialogGetRadioButton(Radiations[0].button);
    gui::WDialogRangeReal(Data_Lambda1, 0.0, 50.0);
    gui::WDialogRangeReal(Data_Lambda2, 0.0, 50.0);
    gui::WDialogRangeReal(Data_Ratio, 0.0, 10.0);
    if (wavelengths_enabled(pc.Uni)) {
        show_wavelengths(pc.Lambda1, pc.Lambda2, pc.Lambda_Weight[1]);
        // The list shows the anode whose first wavelength fits the record, or "User Defined" if
        // none does.
        gui::WDialogPutOption(Data_Anode, Anode_Item_For(pc.Lambda1));
    }

    gui::WDialogSelect(Data_Page_Range);
    const int uni = pc.Uni >= 0 && pc.Uni <= 2 ? pc.Uni : 0;
    gui::WDialogPutRadioButton(uni == 0 ? Data_Two_Theta : uni == 1 ? Data_Tof : Data_Energy);
    follow_variable(uni);
    // follow_variable ends on the radiation page, so the range page must be selected again before
    // its fields are filled.
    gui::WDialogSelect(Data_Page_Range);
    if (uni == 0) gui::WDialogPutReal(Data_Psd, pc.PSD, "(F8.3)");
    gui::WDialogPutReal(Data_Thmin, pc.Thmin, "(F11.4)");
    gui::WDialogPutReal(Data_Thmax, pc.Thmax, "(F11.4)");
    gui::WDialogPutReal(Data_Step, pc.Step, "(F11.4)");
    if (job().r.run.Cry != 0) gui::WDialogFieldState(Data_Wdt, Field_State::Disabled);
    gui::WDialogPutReal(Data_Wdt, pc.Wdt, "(F8.4)");
    d.shape_known = false;
    // The index i counts from 0 and the list's items from 1: Npr 8 is found at i = 4 and shown as
    // item 5.
    for (std::size_t i = 0; i < std::size(Shapes); ++i)
        if (Shapes[i].npr == pc.Npr) {
            gui::WDialogPutOption(Data_Peak_Shape, static_cast<int>(i) + 1);
            d.shape_known = true;
        }
    d.shape_opened = gui::WDialogGetOption(Data_Peak_Shape);
    follow_shape();
    // The shape file named after the job is preferred if it exists; otherwise the global one is
    // shown.
    if (pc.Npr == 8) gui::WDialogPutRadioButton(exists(code + ".shp") ? Data_Shp_Code : Data_Shp_Global);

    gui::WDialogSelect(Data_File_Dialog);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    return true;
}

void Run_Pattern_Data_File() {
    for (;;) {
        gui::WDialogSelect(Data_File_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Data_File_Dialog) break;
        if (m.kind == gui::Message_Kind::Push_Button && m.window == Data_File_Dialog) {
            if (m.value1 == 2) break;
            if (m.value1 == 1) {
                // A refused store keeps the dialog open with the user's entries, so the step can
                // be corrected.
                if (store_data_file()) break;
                continue;
            }
            if (m.value1 == Data_Browse) browse_data();
            if (m.value1 == 9) help_page("dialog_patdatafile.htm");
        } else if (m.kind == gui::Message_Kind::Field_Changed && m.window == Data_File_Dialog) {
            if (m.value1 == Data_Peak_Shape) follow_shape();
            if (m.value1 == Data_Anode) choose_anode();
        }
        // The radio buttons of the scattering variable send no message of
        // their own: their choice is followed after each one.
        follow_variable(chosen_variable());
    }
    gui::WDialogSelect(Data_File_Dialog);
    gui::WDialogUnload();
    // The patterns dialog is selected again because its loop goes on with its own fields after
    // this one closes.
    gui::WDialogSelect(Patterns_Dialog);
}

void Dialog_Pattern_Data_File(int p) {
    if (!Open_Pattern_Data_File(p)) return;
    Run_Pattern_Data_File();
}

}  // namespace kestrel::ctlcraft
