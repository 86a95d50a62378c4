// SPDX-License-Identifier: GPL-3.0-or-later
// The simple-calculation template. The states that follow other fields
// (the resolution-file name by its radio group, the operators by the
// magnetic box and their count) are brought up to date after every
// message. OK checks what it needs before it stores anything, so an OK
// refused (no resolution file, one that cannot be read) leaves the job as
// it was and the dialog open.
#include "shell/simple_template.hpp"

#include <array>
#include <cstdio>
#include <fstream>
#include <utility>

#include "dialogs/dialog_entries.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/patterns/resolution.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "parameters/atom_table.hpp"
#include "shell/editor.hpp"
#include "shell/structure_import.hpp"

namespace kestrel::ctlcraft {

namespace {

using gui::Field_Kind;
using gui::Field_State;

constexpr gui::Colour Yellow{255, 255, 0};
// The profile values a resolution file supplies (1-based slots): U, V, W;
// Asy1, X, Y; the Lorentzian strain, GauSiz, Asy2 to Asy4; U2 to Etar0;
// alph0t to beta1t.
constexpr std::pair<int, int> Irf_Slots[] = {{3, 5}, {14, 16}, {33, 37}, {43, 49}, {60, 63}};

std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }

void error_box(const std::string& text) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, text, "Error Message");
}

// The structure counts as imported: OK keeps the job instead of starting
// an empty one.
bool& imported() {
    // The flag outlives the dialog, because a function's static keeps its value between calls.
    // Open_Simple_Template therefore resets it each time it starts the dialog, before it decides
    // whether the present job counts as imported.
    static bool b = false;
    return b;
}

// The two pages are registered as dialogs of their own and joined to the main one through the
// pages of the tab field. Code that reads or writes a page's field has to select that page first,
// and then select Template_Dialog again for the fields outside the tabs.
void register_tables() {
    using gui::Dialog_Field;
    using gui::Grid_Column;
    Dialog_Field cell{Template_Cell_Grid, Field_Kind::Grid, ""};
    for (const char* h : {"a", "b", "c"}) cell.columns.push_back({h, gui::Cell_Kind::Real, 90, false, "(F11.6)"});
    for (const char* h : {"alpha", "beta", "gamma"})
        cell.columns.push_back({h, gui::Cell_Kind::Real, 90, false, "(F11.3)"});
    Dialog_Field count{Template_Operator_Count, Field_Kind::Integer, "Number of total Operators:"};
    count.minimum = 0;
    count.maximum = 300;
    Dialog_Field ops{Template_Operators, Field_Kind::Grid, ""};
    ops.columns = {{"Operator", gui::Cell_Kind::Text, 200}, {"Magnetic part", gui::Cell_Kind::Text, 200},
                   {"Time reversal", gui::Cell_Kind::Text, 90}};
    gui::Register_Dialog({Template_Page_Cell,
                          "Cell Parameters/ SpaceGroup",
                          {cell,
                           {Template_Group, Field_Kind::String, "Space Group:"},
                           {Template_Magnetic, Field_Kind::Check_Box, "Magnetic Phase"},
                           count,
                           ops}});
    Dialog_Field atoms{Template_Atoms, Field_Kind::Grid, ""};
    atoms.columns = {{"Label", gui::Cell_Kind::Text, 70}, {"Type", gui::Cell_Kind::Text, 60}};
    for (const char* h : {"x", "y", "z", "Biso", "Occ"})
        atoms.columns.push_back({h, gui::Cell_Kind::Real, 80, false, "(F10.5)"});
    Dialog_Field moments{Template_Moments, Field_Kind::Grid, ""};
    moments.columns = {{"Mx", gui::Cell_Kind::Real, 80}, {"My", gui::Cell_Kind::Real, 80},
                       {"Mz", gui::Cell_Kind::Real, 80}};
    gui::Register_Dialog({Template_Page_Atoms, "Atoms Information", {atoms, moments}});
    Dialog_Field tabs{Template_Tabs, Field_Kind::Tab, ""};
    tabs.pages = {Template_Page_Cell, Template_Page_Atoms};
    // The number after a radio button's text is its group: 1 for the radiation, 2 for the source
    // of the resolution. The group is read through its first button and answers with a position
    // counted from 1, so IRF File reads as 2 and T.O.F. as 3.
    gui::Register_Dialog({Template_Dialog,
                          "Simple Calculation Template",
                          {{1460, Field_Kind::Group_Box, "Type"},
                           {Template_Xray, Field_Kind::Radio_Button, "Xray", 1},
                           {Template_Neutron, Field_Kind::Radio_Button, "Neutron", 1},
                           {Template_Tof, Field_Kind::Radio_Button, "T.O.F.", 1},
                           {1461, Field_Kind::Group_Box, "Instrumental Resolution File"},
                           {Template_Default, Field_Kind::Radio_Button, "Default values", 2},
                           {Template_Irf, Field_Kind::Radio_Button, "IRF File", 2},
                           {Template_Irf_File, Field_Kind::String, ""},
                           {Template_Browse, Field_Kind::Push_Button, "Browse", 0, Template_Irf_File},
                           {1462, Field_Kind::Group_Box, "Import Files"},
                           {1463, Field_Kind::Label, "Structure from a file:"},
                           {Template_Ascii, Field_Kind::Push_Button, "Ascii", 0, 1463},
                           {Template_Cif, Field_Kind::Push_Button, "Cif", 0, 1463},
                           {Template_Shelx, Field_Kind::Push_Button, "Shelx", 0, 1463},
                           {1464, Field_Kind::Group_Box, "Structure of phase 1"},
                           tabs,
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"},
                           {9, Field_Kind::Push_Button, "Help"}}});
}

// Works out the enabled states from what the fields hold now and remembers nothing between calls,
// so it can run after a message of whatever kind. It passes through both pages and ends with the
// main dialog selected.
void follow() {
    gui::WDialogSelect(Template_Dialog);
    const bool irf = gui::WDialogGetRadioButton(Template_Default) == 2;
    gui::WDialogFieldState(Template_Irf_File, irf ? Field_State::Enabled : Field_State::Disabled);
    gui::WDialogFieldState(Template_Browse, irf ? Field_State::Enabled : Field_State::Disabled);
    gui::WDialogSelect(Template_Page_Cell);
    const bool magnetic = gui::WDialogGetCheckBox(Template_Magnetic);
    gui::WDialogFieldState(Template_Operator_Count, magnetic ? Field_State::Enabled : Field_State::Disabled);
    const long n = gui::WDialogGetInteger(Template_Operator_Count);
    if (magnetic && n > 0) {
        // The grid has no more than 100 rows: a count of 40 gives 40 rows, a count of 250 gives
        // 100.
        gui::WGridRows(Template_Operators, static_cast<int>(std::min<long>(n, 100)));
        gui::WGridState(Template_Operators, gui::Cell_State::Enabled);
    } else {
        gui::WGridState(Template_Operators, gui::Cell_State::Disabled);
    }
    gui::WDialogSelect(Template_Page_Atoms);
    gui::WGridState(Template_Moments, magnetic ? gui::Cell_State::Enabled : gui::Cell_State::Disabled);
    gui::WDialogSelect(Template_Dialog);
}

// A cancelled selection leaves chosen empty, and that empty text is still written to the field, so
// a name put there earlier is cleared.
void browse() {
    const std::string name =
        gui::WSelectFile("Name of Intrumental Resolution File|*.irf|", gui::Select_Open, "IRF Files", "");
    std::string chosen = gui::Last_Selector_Ok() == 1 ? trimmed(name) : std::string();
    // A name without a dot gets the extension: inst becomes inst.irf, while inst.dat stays as it
    // is.
    if (!chosen.empty() && chosen.find('.') == std::string::npos) chosen += ".irf";
    gui::WDialogSelect(Template_Dialog);
    gui::WDialogPutString(Template_Irf_File, chosen);
}

// The import routines run their own file selection and, on success, replace the editor's job at
// once. Cancelling the template afterwards does not bring the former job back.
void import_from(int button) {
    bool done = false;
    if (button == Template_Cif) done = Select_Cif_Input();
    else if (button == Template_Shelx) done = Select_Shelx_Input();
    else done = Select_Gni_Input();
    // What the job holds now, imported or not.
    Show_Template_Structure();
    // Set on success but not cleared on failure: when a second import fails after a good first
    // one, the structure of the first still counts.
    if (done) imported() = true;
}

// OK: false (the dialog stays open) when the resolution file is missing or
// cannot be read.
bool store() {
    // The work goes in a fixed order: check the fields, build the new job aside, read the
    // resolution file into it, and hand it to the editor last. Each refusal returns before the
    // hand-over, so ed.job is still the one the dialog started from or last imported.
    Editor& ed = editor();
    gui::WDialogSelect(Template_Dialog);
    const int radiation = gui::WDialogGetRadioButton(Template_Xray);
    const bool irf = gui::WDialogGetRadioButton(Template_Default) == 2;
    const std::string name = trimmed(gui::WDialogGetString(Template_Irf_File));
    // Stays 0 with default values, and also when the chosen file gives no IRESO value. In that
    // second case the file's name is still recorded, but the file is not read into the job.
    int ireso = 0;
    if (irf) {
        if (name.empty()) {
            error_box("Instrumental Resolution File is neccesary...");
            return false;
        }
        if (!core::file_exists(name)) {
            error_box("The instrumental resolution file " + name + " does not exist.");
            return false;
        }
        const std::optional<int> value = Irf_Ireso_Value(name);
        if (!value) {
            error_box("The IRESO value on line 1 of the instrumental resolution file " + name + " does not read.");
            return false;
        }
        ireso = *value;
    }
    // A reference into the job the editor owns, not a copy. It must not be used once ed.job has
    // been given the new job further down.
    const engine::Engine_State& held = ed.job->state;
    std::unique_ptr<engine::Engine_Job> job;
    // The present job is kept only when it was imported, is open and has at least one pattern and
    // one phase, because the code below writes to pattern 0 and phase 0 without further tests.
    // Otherwise a new job starts, and the user is asked first, since edits in the old one would be
    // lost.
    if (!imported() || !ed.job_open || held.kept.header.NPATT < 1 || held.r.run.Nph < 1) {
        if (!Confirm_Discard_Edits("starting the template job")) return false;
        job = New_One_Phase_Job();
    } else {
        // A copy, so that a resolution file refused leaves the job whole.
        job = std::make_unique<engine::Engine_Job>(*ed.job);
    }
    auto& files = engine::engine_session().files;
    // The file names belong to the session, not to the job, so working on a job built aside does
    // not protect them. The old name is kept here to be put back by hand if the resolution file is
    // refused.
    const std::string saved_irf = files.Resolution_Files[0];
    engine::Engine_State& s = job->state;
    engine::Pattern_Control& p = s.r.pattern[0];
    p.Ls2 = 4;
    // Maps the button's position to the pattern's Job: X-ray (1) gives 2, Neutron (2) gives 3,
    // T.O.F. (3) gives -3 and also sets Uni.
    switch (radiation) {
        case 1: p.Job = 2; break;
        case 2: p.Job = 3; break;
        case 3:
            p.Job = -3;
            p.Uni = 1;
            break;
        default: break;
    }
    p.Prf = 3;
    if (irf) {
        // The reader below is given the job and pattern number 1 but no file name, so the name has
        // to be in the session before the call.
        files.Resolution_Files[0] = name;
        p.Res = ireso;
        if (ireso != 0) {
            auto& ses = engine::engine_session();
            // Cleared first, so that the flag tested after the read speaks for this file and not
            // for an earlier error.
            ses.error.clear();
            const int chosen_job = p.Job, chosen_uni = p.Uni;
            engine::Read_Irf_File(*job, 1);
            // The file's own radiation line (JOBT) would make the pattern one
            // with observed data; the template's pattern stays simulated with
            // the radiation chosen.
            p.Job = chosen_job;
            p.Uni = chosen_uni;
            if (ses.error.Engine_Error_Flag) {
                // The message is copied before the error is cleared, as it is still needed for the
                // box. The job built aside is dropped on return.
                const std::string why = trimmed(ses.error.Engine_Error_Message);
                ses.error.clear();
                files.Resolution_Files[0] = saved_irf;
                error_box("The resolution file " + name + " cannot be read:\n" + why);
                return false;
            }
            auto& block = s.r.phase_params[0].ref().Par_Value[0];
            // Both ends of a slot range are included and count from 1, hence the k - 1: the range
            // 3 to 5 clears elements 2, 3 and 4. The phase's own values in these places are set to
            // zero because the resolution file supplies them.
            for (auto [a, b] : Irf_Slots)
                for (int k = a; k <= b; ++k) block[static_cast<std::size_t>(k - 1)] = 0.0f;
            // Values of IRESO other than 5 and 6 leave the phase's Npr as it was.
            if (ireso == 5) s.r.phase_pattern[0][0].Npr = 9;
            if (ireso == 6) s.r.phase_pattern[0][0].Npr = 10;
        }
    }
    // The same test that chose between a new job and a copy. It has to come before the move below,
    // which destroys the job that held refers to.
    const bool fresh = !imported() || !ed.job_open || held.kept.header.NPATT < 1 || held.r.run.Nph < 1;
    ed.job = std::move(job);
    // A new job must not inherit the former one's code, data file name, file stamp or list of
    // unread lines. An imported job skips this and keeps the code its import gave it.
    if (fresh) {
        Set_Job_Code("");
        files.Data_Codes[0].clear();
        ed.loaded_code.clear();
        ed.Confirm_Overwrite_Code.clear();
        ed.Pcr_File_Stamp = {};
        ed.Pcr_Read_Failed = false;
        ed.Job_Saved = false;
        ed.Lines_Not_Read.clear();
    }
    ed.job_open = true;
    ed.New_Job_Flag = true;
    ed.Job_Edited = true;
    return true;
}

}  // namespace

void Register_Template_Dialog() { register_tables(); }

// For a first line "Res IRESO 4" the text from the key on is "IRESO 4"; cutting its first word
// leaves "4", one number, so the result is 4. With two numbers after the key the result is 0. The
// caller tells 0 (no value) from an empty result (a value that does not read) and refuses only the
// second.
std::optional<int> Irf_Ireso_Value(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return 0;
    // Only the first 150 characters count; a key that starts beyond them is not found.
    if (line.size() > 150) line.resize(150);
    // The search runs on a lower-case copy, so IRESO and ireso both match, and the position found
    // is then used on the line as written.
    const std::size_t at = core::Lower_Case(line).find("ireso");
    if (at == std::string::npos) return 0;
    std::string rest = line.substr(at);
    core::Cut_First_Word(rest);
    std::array<float, 10> v{};
    std::array<int, 10> iv{};
    int count = 0;
    // A value written that does not read is refused, never taken as no
    // IRESO value.
    if (!core::GETNUM(rest, v, iv, count)) return std::nullopt;
    return count == 1 ? iv[0] : 0;
}

// The editor must hold a job object even when no job is open, because the state is taken from it
// before job_open is tested. Without an open job that has a phase and a pattern, the pages show
// zeros, no group symbol and no atoms.
void Show_Template_Structure() {
    const engine::Engine_State& s = editor().job->state;
    const bool has_phase = editor().job_open && s.r.run.Nph >= 1 && s.kept.header.NPATT >= 1;
    gui::WDialogSelect(Template_Page_Cell);
    gui::WGridRows(Template_Cell_Grid, 1);
    const auto& c = s.r.phase_pattern[0][0].Cell_Parameters;
    // Elements 0 to 5 go to columns 1 to 6 of the single row: the three lengths with six decimals,
    // then the three angles with three.
    for (int k = 0; k < 6; ++k)
        gui::WGridPutCellReal(Template_Cell_Grid, k + 1, 1, has_phase ? c[static_cast<std::size_t>(k)] : 0.0,
                              k < 3 ? "(F11.6)" : "(F11.3)");
    gui::WDialogPutString(Template_Group, has_phase ? trimmed(s.r.phase[0].Space_Group_Symbol) : std::string());
    gui::WDialogFieldState(Template_Operator_Count, Field_State::Disabled);
    gui::WGridState(Template_Operators, gui::Cell_State::Disabled);
    gui::WDialogSelect(Template_Page_Atoms);
    const int nat = has_phase ? s.r.phase[0].Nat : 0;
    gui::WGridRows(Template_Atoms, nat);
    // The same state as s but not const, for the call of Phase_Atom in the loop.
    engine::Engine_State& w = editor().job->state;
    for (int i = 1; i <= nat; ++i) {
        const engine::Atom_Entry& a = Phase_Atom(w, 1, i);
        gui::WGridLabelRow(Template_Atoms, i, "Atom #" + std::to_string(i));
        gui::WGridPutCellString(Template_Atoms, 1, i, trimmed(a.Atom));
        gui::WGridPutCellString(Template_Atoms, 2, i, trimmed(a.Typ));
        // Elements 0 to 4 are x, y, z, Biso and Occ, the order in which the imports store them,
        // and go to columns 3 to 7 after label and type.
        for (int k = 0; k < 5; ++k)
            gui::WGridPutCellReal(Template_Atoms, k + 3, i, a.Atom_Value[static_cast<std::size_t>(k)], "(F10.5)");
    }
    // Greyed whatever the magnetic box says; inside the message loop follow runs next and sets the
    // state by the box.
    gui::WGridState(Template_Moments, gui::Cell_State::Disabled);
    gui::WDialogSelect(Template_Dialog);
}

void Open_Simple_Template(std::string_view kind) {
    register_tables();
    gui::WDialogLoad(Template_Dialog);
    // Wide enough for the cell and atom grids, tall enough for both groups.
    gui::WDialogSize(1000, 900);
    gui::WDialogPutRadioButton(Template_Xray);
    gui::WDialogPutRadioButton(Template_Default);
    gui::WDialogFieldState(Template_Irf_File, Field_State::Disabled);
    gui::WDialogFieldState(Template_Browse, Field_State::Disabled);
    gui::WDialogSelect(Template_Page_Cell);
    gui::WDialogColour(Template_Operator_Count, Yellow);
    gui::WDialogFieldState(Template_Operator_Count, Field_State::Disabled);
    gui::WGridState(Template_Operators, gui::Cell_State::Disabled);
    imported() = false;
    // With another kind the job counts as not imported, so OK starts an empty one unless a
    // structure is imported from inside the dialog.
    if (kind == "cif" || kind == "shelx") {
        Show_Template_Structure();
        imported() = true;
    }
    gui::WDialogSelect(Template_Dialog);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    // Field changes have to arrive as messages, or follow would not run when a radio button or the
    // magnetic box changes. Run_Simple_Template switches them off again when it ends.
    gui::WMessageEnable(gui::Message_Kind::Field_Changed, true);
}

// Needs the dialog loaded by Open_Simple_Template. Closing the window acts as Cancel: both leave
// the loop without calling store.
void Run_Simple_Template() {
    for (;;) {
        gui::WDialogSelect(Template_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Template_Dialog) break;
        if (m.kind == gui::Message_Kind::Push_Button && m.window == Template_Dialog) {
            if (m.value1 == 2) break;
            if (m.value1 == 1) {
                // A refused OK does not leave the loop: the fields are brought up to date and the
                // next message is awaited.
                if (store()) break;
            } else if (m.value1 == Template_Browse) {
                browse();
            } else if (m.value1 == Template_Cif || m.value1 == Template_Shelx || m.value1 == Template_Ascii) {
                import_from(m.value1);
            } else if (m.value1 == 9) {
                gui::WHelpFile(editor().settings.help_directory + "dialog_template.htm");
            }
        }
        follow();
    }
    gui::WMessageEnable(gui::Message_Kind::Field_Changed, false);
    // The unload names no dialog and acts on the selected one, so the main dialog is selected
    // first.
    gui::WDialogSelect(Template_Dialog);
    gui::WDialogUnload();
}

void Dialog_Simple_Template(std::string_view kind) {
    Open_Simple_Template(kind);
    Run_Simple_Template();
    // Shown after Cancel too, since an import made inside the dialog may already have replaced the
    // job.
    Show_Job_Summary();
}

}  // namespace kestrel::ctlcraft
