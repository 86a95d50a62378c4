// SPDX-License-Identifier: GPL-3.0-or-later
// The general information and simulated-annealing options dialogs. The
// states that follow other fields (the options button by the radio group,
// the swap spinner by its box, the coefficient grid by its count) are
// brought up to date after every message, so that the dialog answers the
// same whether the toolkit reports a change or not.
#include "dialogs/general_dialog.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "dialogs/dialog_entries.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

namespace {

using gui::Field_Kind;
using gui::Field_State;

// Runs two nested dialogs that edit the open job in place. Each has an Open step that fills the
// fields from the job, a Run loop that serves messages, and a store step that OK calls to write
// the fields back. Open must come before Run, because it loads the dialog and notes the values as
// shown; the store step compares with these to tell an edit from an untouched field. Cancel and a
// close request leave the loop without storing. A store that changes something sets the editor's
// Job_Edited and does not clear it otherwise.
constexpr const char* Format_Real = "(F8.3)";
constexpr const char* Accept_Percentage = "Percentage of accepted configurations for convergence:";
constexpr const char* Accept_Step = "Lowest admissible average step for convergence:";
// The count field's yellow (the kit's colour value 65535).
constexpr gui::Colour Yellow{255, 255, 0};

// Gives the live state of the open job, not a copy, so assignments through it change the job at
// once. A job must be open, since the pointer is dereferenced unchecked; Dialog_General_Info tests
// it first.
engine::Engine_State& job() { return editor().job->state; }

// Drops leading blanks; a text of blanks alone gives an empty string, as find_first_not_of then
// finds nothing.
std::string left_adjusted(std::string_view t) {
    const std::size_t b = t.find_first_not_of(' ');
    return b == std::string_view::npos ? std::string() : std::string(t.substr(b));
}
std::string right_trimmed(std::string t) {
    // For a text of blanks alone find_last_not_of returns npos, and npos + 1 wraps to 0, so the
    // whole text is erased. For "ab  " it returns 1 and the erase starts at 2.
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
}

void info_box(std::string_view text) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Information, 1, text, "Information");
}
// Used where input cannot be taken: a coefficient count above the job's table, or a real field
// that does not read as a number.
void error_box(std::string_view text) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, text, "Error Message");
}

// Builds an integer field with its range. The range belongs to the field alone: the coefficient
// count may go to 50 here, while the job's own table sets a further limit through switch_capacity.
gui::Dialog_Field spinner(int id, const char* label, long minimum, long maximum) {
    gui::Dialog_Field f{id, Field_Kind::Integer, label};
    f.minimum = minimum;
    f.maximum = maximum;
    return f;
}

// Describes both dialogs to the toolkit. The order of the radio buttons and of the list items is
// part of the logic: the store and follow routines work with their 1-based positions, so moving an
// entry means changing the switches there too.
void register_tables() {
    using gui::Dialog_Field;
    gui::Register_Dialog(
        {General_Dialog,
         "General Information",
         {{1020, Field_Kind::Group_Box, "Title"},
          {General_Title, Field_Kind::String, ""},
          {1021, Field_Kind::Group_Box, "Type of Job"},
          {General_Powder, Field_Kind::Radio_Button, "Refinement/Calculation of a Powder Diffraction Profile", 1},
          {General_Single_Crystal, Field_Kind::Radio_Button,
           "Refinement on Single Crystal Data / Integrated Intensity Data", 1},
          {General_Annealing, Field_Kind::Radio_Button, "Simulated Annealing Optimization (Integrated Intensities)",
           1},
          {General_Sa_Options, Field_Kind::Push_Button, "S.A. Options", 0, General_Annealing},
          {General_Optimize, Field_Kind::Check_Box,
           "Optimize calculations according to the particular options used in this Job"},
          {1, Field_Kind::Push_Button, "OK"},
          {2, Field_Kind::Push_Button, "Cancel"},
          {9, Field_Kind::Push_Button, "Help"}}});

    Dialog_Field algorithm{Simann_Algorithm, Field_Kind::Drop_List, "Algorithm:"};
    // Positions 1, 2 and 3 stand for NAlgor 2, 0 and 1, so the list position is not the stored
    // value. Open_Simann_Options and store_simann hold the two directions of this mapping and must
    // agree.
    algorithm.items = {"Conventional Algorithm with Fixed Steps",
                       "Corana Algorithm using the whole interval as initial step (Adaptative Steps)",
                       "Corana Algorithm using the interval given by the user as initial step (Adaptative Steps)"};
    Dialog_Field initial{Simann_Initial, Field_Kind::Drop_List, "Initial Configuration:"};
    // Position 1 is InitConf 1 and position 2 is InitConf 0.
    initial.items = {"Initial configuration is given by user", "Random configuration"};
    Dialog_Field grid{Simann_Grid, Field_Kind::Grid, ""};
    // The grid starts with its one column; coefficient_rows sets the number of rows later from the
    // count field.
    grid.columns = {{"Switch", gui::Cell_Kind::Check_Box, 40}};
    gui::Register_Dialog(
        {Simann_Dialog,
         "Simulated Annealing Options",
         {{1210, Field_Kind::Group_Box, "General Conditions for Simulated Annealing"},
          algorithm,
          initial,
          {Simann_T_ini, Field_Kind::Real, "Starting Temperature:"},
          {Simann_Cooling, Field_Kind::Real, "Cooling rate:"},
          spinner(Simann_NumTemps, "Max. number of tested Temperatures:", 0, 10000),
          {Simann_Accept_Label, Field_Kind::Label, Accept_Percentage},
          {Simann_Accept, Field_Kind::Real, ""},
          spinner(Simann_NCyclM,
                  "Number of Montecarlo cycles per Temperature: (>10-20 times the number of free parameters)", 0,
                  10000),
          spinner(Simann_NumThCyc, "Number of Montecarlo cycles excluded from average calculations:", 0, 1000),
          spinner(Simann_Nsolu, "Number of select best solutions (lower R-factor):", 1, 1000),
          spinner(Simann_Num_Ref, "Number of reflections to be used in the current run:", 0, 10000),
          spinner(Simann_Seed, "Seed for Random number Generator (Optional):", 0, 1000000),
          {Simann_Scale, Field_Kind::Check_Box, "Scale factor calculated automatically"},
          {Simann_Swap, Field_Kind::Check_Box, "Allow interchange of atoms in S.A. Algorithm each"},
          spinner(Simann_Swap_Cycles, "Montecarlo cycles", 0, 10000),
          {1211, Field_Kind::Group_Box, "Magnetic Structures"},
          spinner(Simann_Real_Imag, "Number of coefficients to be switched between real or pure imaginary:", 0, 50),
          {1212, Field_Kind::Label, "(Useful only when basis functions of Irreducible representations are used)"},
          grid,
          {1, Field_Kind::Push_Button, "OK"},
          {2, Field_Kind::Push_Button, "Cancel"},
          {9, Field_Kind::Push_Button, "Help"}}});
}

// ---- General information ---------------------------------------------------------

int general_button_at_opening = 0;

// Enables the options button while the third radio button, annealing, is chosen. The group is read
// through its first button, General_Powder, and answers with the position of the chosen one.
void follow_general() {
    gui::WDialogSelect(General_Dialog);
    gui::WDialogFieldState(General_Sa_Options,
                           gui::WDialogGetRadioButton(General_Powder) == 3 ? Field_State::Enabled : Field_State::Disabled);
}

// Writes the title, the job kind and the optimize flag into the job, and marks it edited when one
// of them differs. It has no refusal of its own, so OK closes the dialog.
bool store_general() {
    engine::Engine_State& s = job();
    gui::WDialogSelect(General_Dialog);
    const std::string text = right_trimmed(gui::WDialogGetString(General_Title));
    // The whole text is kept (the record holds a line of 150 characters).
    std::string title = s.kept.header.Single_Pattern_Layout ? "COMM " + text : text;
    // The cut comes after the prefix is added, so in the single-pattern layout the five characters
    // of "COMM " count towards Title_Length.
    if (title.size() > Title_Length) title.resize(Title_Length);
    int cry = s.r.run.Cry;
    // A kind the buttons do not offer (Cry 4, the single-crystal
    // calculation) stays unless another button is chosen; Cry 2 is told at
    // the opening and leaves as the button shown.
    const int button = gui::WDialogGetRadioButton(General_Powder);
    const bool offered = cry >= 0 && cry <= 3;
    // With Cry 4 and the button untouched, both tests fail and 4 is kept. With Cry 4 and a newly
    // chosen third button, the second test holds and Cry becomes 3.
    if (offered || button != general_button_at_opening) {
        switch (button) {
            case 1: cry = 0; break;
            case 2: cry = 1; break;
            case 3: cry = 3; break;
            default: break;
        }
    }
    const int opt = gui::WDialogGetCheckBox(General_Optimize) ? 1 : 0;
    // Must be worked out before the assignments below, which overwrite the old values. Trailing
    // blanks are trimmed on both sides so that padding in the stored title does not count as an
    // edit.
    const bool changed = right_trimmed(s.kept.header.Title) != right_trimmed(title) || s.r.run.Cry != cry ||
                         (s.kept.header.Opt != 0) != (opt != 0);
    s.kept.header.Title = title;
    s.r.run.Cry = cry;
    s.kept.header.Opt = opt;
    if (changed) editor().Job_Edited = true;
    return true;
}

// ---- Annealing options -------------------------------------------------------------

struct Simann_Open {
    // The seed as the job held it; store_simann writes the seed back when the field differs from
    // this.
    int seed_at_opening = 0;
    int count_shown = 0;       // the coefficient count the grid shows
    bool grid_live = false;    // the grid was enabled by a change of the count
    // The reals as filled, so that an untouched field keeps the job's digits.
    std::optional<double> t_ini, cooling, accept;
};

// The one record shared by the open, follow and store steps of the annealing dialog.
// Open_Simann_Options resets it, so nothing carries over from an earlier opening.
Simann_Open& simann() {
    static Simann_Open d;
    return d;
}

// The number of switch flags the job's table can hold, taken from the table itself so that the
// checks follow its size.
int switch_capacity() { return static_cast<int>(job().r.anneal.Real_Imag_Switch.size()); }

// Sets the grid to n rows and fills their ticks from the job's flags, then notes n as the count
// shown. Anything ticked but not yet stored is replaced, so it should run when the count changes
// and not after each message.
void coefficient_rows(int n) {
    const engine::Anneal_Counters& a = job().r.anneal;
    gui::WDialogSelect(Simann_Dialog);
    gui::WGridRows(Simann_Grid, n);
    for (int r = 1; r <= n; ++r) {
        gui::WGridLabelRow(Simann_Grid, r, "Coefficient #" + std::to_string(r));
        // Rows count from 1 and the table from 0, so row 3 reads flag 2. The capacity test comes
        // first to keep the index inside the table; a row beyond it is shown unticked.
        const bool on = r <= switch_capacity() && a.Real_Imag_Switch[static_cast<std::size_t>(r - 1)] != 0;
        gui::WGridPutCellCheckBox(Simann_Grid, 1, r, on);
    }
    simann().count_shown = n;
}

void capacity_box() {
    error_box("At most " + std::to_string(switch_capacity()) +
              " coefficients can be switched between real and pure imaginary in this job");
}

// Brings the swap spinner, the label of the acceptance field and the grid into line with the
// fields they depend on. It may run any number of times: with the count unchanged it stops before
// touching the grid.
void follow_simann() {
    Simann_Open& d = simann();
    gui::WDialogSelect(Simann_Dialog);
    gui::WDialogFieldState(Simann_Swap_Cycles,
                           gui::WDialogGetCheckBox(Simann_Swap) ? Field_State::Enabled : Field_State::Disabled);
    // Position 1, the conventional algorithm, measures convergence by a percentage of accepted
    // configurations; the two Corana entries use the average step, so the same field changes its
    // meaning with the algorithm.
    gui::WDialogPutString(Simann_Accept_Label,
                          gui::WDialogGetOption(Simann_Algorithm) == 1 ? Accept_Percentage : Accept_Step);
    const int n = static_cast<int>(gui::WDialogGetInteger(Simann_Real_Imag));
    // Leaving here keeps the ticks the user has set, which coefficient_rows would otherwise refill
    // from the job.
    if (n == d.count_shown) return;
    if (n > switch_capacity()) {
        // The job keeps no more flags than its table: the count goes back.
        capacity_box();
        gui::WDialogSelect(Simann_Dialog);
        // Putting the old count back also makes the next pass find the count unchanged, so the box
        // is not shown again.
        gui::WDialogPutInteger(Simann_Real_Imag, d.count_shown);
        return;
    }
    if (n > 0) {
        coefficient_rows(n);
        gui::WGridState(Simann_Grid, gui::Cell_State::Enabled);
        d.grid_live = true;
    } else {
        d.count_shown = 0;
        gui::WGridState(Simann_Grid, gui::Cell_State::Disabled);
        d.grid_live = false;
    }
}

// A real field: false when it does not read as a number.
bool read_real(int field, const std::optional<double>& shown, float& target) {
    // Reads off an error left by an earlier call, so that the test after WDialogGetReal speaks of
    // this field alone.
    gui::WInfoError();
    const double v = gui::WDialogGetReal(field);
    if (gui::WInfoError() != gui::Error_None) return false;
    // The field shows three decimals, so an untouched value must not be written back. A cooling
    // rate of 0.12345 is shown as 0.123; reading 0.123 again equals the value noted at opening,
    // and the job keeps 0.12345.
    if (!(shown && *shown == v)) target = static_cast<float>(v);
    return true;
}

// Gathers the fields into copies of the two annealing records and assigns them to the job at the
// end. A refusal on the way returns false with the job untouched, and the dialog stays open.
bool store_simann() {
    Simann_Open& d = simann();
    engine::Engine_State& s = job();
    gui::WDialogSelect(Simann_Dialog);
    const int count = static_cast<int>(gui::WDialogGetInteger(Simann_Real_Imag));
    // follow_simann objects to a count when it changes; a count already above the table at opening
    // is noted there as shown and gets past it, so it is caught here.
    if (count > switch_capacity()) {
        capacity_box();
        return false;
    }
    engine::Anneal_Settings a = s.kept.anneal;
    engine::Anneal_Counters c = s.r.anneal;
    gui::WDialogSelect(Simann_Dialog);
    // The tests stop at the first field that does not read. Fields before it may already be in the
    // copy, which is then dropped.
    if (!read_real(Simann_T_ini, d.t_ini, a.T_ini) || !read_real(Simann_Cooling, d.cooling, a.Anneal) ||
        !read_real(Simann_Accept, d.accept, a.Accept)) {
        error_box("Some fields are undefined");
        return false;
    }
    // The reverse of the choice made at opening: positions 1, 2 and 3 give NAlgor 2, 0 and 1.
    // Another answer leaves the job's value.
    switch (gui::WDialogGetOption(Simann_Algorithm)) {
        case 1: a.NAlgor = 2; break;
        case 2: a.NAlgor = 0; break;
        case 3: a.NAlgor = 1; break;
        default: break;
    }
    switch (gui::WDialogGetOption(Simann_Initial)) {
        case 1: a.InitConf = 1; break;
        case 2: a.InitConf = 0; break;
        default: break;
    }
    // Zero cycles mean no interchange: the opening ticks the box for a non-zero ISwap, so a ticked
    // box with 0 cycles is stored just like an unticked one.
    c.ISwap = gui::WDialogGetCheckBox(Simann_Swap) ? static_cast<int>(gui::WDialogGetInteger(Simann_Swap_Cycles)) : 0;
    c.Num_Ref = static_cast<int>(gui::WDialogGetInteger(Simann_Num_Ref));
    c.Nscalef = gui::WDialogGetCheckBox(Simann_Scale) ? 1 : 0;
    c.Nsolu = static_cast<int>(gui::WDialogGetInteger(Simann_Nsolu));
    a.NumTemps = static_cast<int>(gui::WDialogGetInteger(Simann_NumTemps));
    c.NCyclM = static_cast<int>(gui::WDialogGetInteger(Simann_NCyclM));
    a.NumThCyc = static_cast<int>(gui::WDialogGetInteger(Simann_NumThCyc));
    const int seed = static_cast<int>(gui::WDialogGetInteger(Simann_Seed));
    if (seed != d.seed_at_opening) a.Seed_Random = seed;
    if (count > 0) {
        c.Var_Real_Imag = count;
        // The grid shows the count's rows once the count was changed; rows
        // it does not show keep their flags.
        for (int r = 1; r <= count && r <= gui::Grid_Row_Count(Simann_Grid); ++r)
            c.Real_Imag_Switch[static_cast<std::size_t>(r - 1)] = gui::WGridGetCellCheckBox(Simann_Grid, 1, r) ? 1 : 0;
    }
    // The comparison has to come before the two assignments, after which the copies and the job
    // would always be equal.
    if (!(a == s.kept.anneal) || !(c == s.r.anneal)) editor().Job_Edited = true;
    s.kept.anneal = a;
    s.r.anneal = c;
    return true;
}

// Reads a real back after it was put, so the noted value has gone through the same formatting and
// parsing as the one read_real gets later, and an exact comparison works.
double shown_real(int field) { return gui::WDialogGetReal(field); }

}  // namespace

void Register_General_Dialogs() { register_tables(); }

// Loads and fills the general dialog and shows it without serving it; Run_General_Info must follow
// to handle its messages and unload it.
void Open_General_Info() {
    Register_General_Dialogs();
    const engine::Engine_State& s = job();
    gui::WDialogLoad(General_Dialog);
    gui::WDialogFieldState(General_Sa_Options, Field_State::Disabled);
    std::string title = left_adjusted(s.kept.header.Title);
    // Takes the "COMM" keyword and the blanks after it off, so "COMM Test run" is edited as "Test
    // run". store_general puts the keyword back for the single-pattern layout.
    if (title.compare(0, 4, "COMM") == 0) title = left_adjusted(std::string_view(title).substr(4));
    gui::WDialogPutString(General_Title, right_trimmed(title));
    // Cry 0, 1 and 3 choose the first, second and third button. Other kinds choose none, and
    // store_general decides what becomes of them.
    switch (s.r.run.Cry) {
        case 0: gui::WDialogPutRadioButton(General_Powder); break;
        case 1: gui::WDialogPutRadioButton(General_Single_Crystal); break;
        case 3:
            gui::WDialogFieldState(General_Sa_Options, Field_State::Enabled);
            gui::WDialogPutRadioButton(General_Annealing);
            break;
        case 2: info_box("Option not available in Ctlcraft"); break;
        default: break;
    }
    gui::WDialogSelect(General_Dialog);
    // Read back from the dialog and not derived from Cry, because a kind without a button still
    // leaves the group in some state, and a later choice is recognised by comparing with that
    // state.
    general_button_at_opening = gui::WDialogGetRadioButton(General_Powder);
    if (s.kept.header.Opt != 0) gui::WDialogPutCheckBox(General_Optimize, true);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
}

// Serves the dialog until OK, Cancel or a close request, then unloads it. The dialog is selected
// again on each pass because the field calls act on the selected dialog, and the annealing dialog
// or a box may have come between.
void Run_General_Info() {
    for (;;) {
        gui::WDialogSelect(General_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == General_Dialog) break;
        if (m.kind == gui::Message_Kind::Push_Button && m.window == General_Dialog) {
            if (m.value1 == 2) break;
            if (m.value1 == 1) {
                if (store_general()) break;
            } else if (m.value1 == General_Sa_Options) {
                // Runs the annealing dialog to its end inside this loop. Its OK writes straight
                // into the job, so a later Cancel here does not take those settings back.
                Dialog_Simann_Options();
            } else if (m.value1 == 9) {
                gui::WHelpFile(editor().settings.help_directory + "dialog_general.htm");
            }
        }
        follow_general();
    }
    gui::WDialogSelect(General_Dialog);
    gui::WDialogUnload();
}

// Fills the annealing dialog from the job and notes what the fields show. Each noted real is read
// after its field was put, and the shared record is reset before anything is noted.
void Open_Simann_Options() {
    Register_General_Dialogs();
    const engine::Engine_State& s = job();
    const engine::Anneal_Settings& a = s.kept.anneal;
    const engine::Anneal_Counters& c = s.r.anneal;
    Simann_Open& d = simann();
    d = Simann_Open{};
    gui::WDialogLoad(Simann_Dialog);
    // Wide enough for the algorithm names, tall enough for every row.
    gui::WDialogSize(1000, 820);
    gui::WDialogColour(Simann_Real_Imag, Yellow);
    gui::WDialogFieldState(Simann_Swap_Cycles, Field_State::Disabled);
    gui::WGridState(Simann_Grid, gui::Cell_State::Disabled);
    // The label is set together with the position, so the dialog is consistent before the first
    // message brings follow_simann in.
    if (a.NAlgor == 0 || a.NAlgor == 1) {
        gui::WDialogPutOption(Simann_Algorithm, a.NAlgor == 0 ? 2 : 3);
        gui::WDialogPutString(Simann_Accept_Label, Accept_Step);
    } else if (a.NAlgor == 2) {
        gui::WDialogPutOption(Simann_Algorithm, 1);
    }
    if (a.InitConf == 0) gui::WDialogPutOption(Simann_Initial, 2);
    if (a.InitConf == 1) gui::WDialogPutOption(Simann_Initial, 1);
    if (c.ISwap != 0) {
        gui::WDialogPutCheckBox(Simann_Swap, true);
        gui::WDialogFieldState(Simann_Swap_Cycles, Field_State::Enabled);
        gui::WDialogPutInteger(Simann_Swap_Cycles, c.ISwap);
    }
    gui::WDialogPutInteger(Simann_Nsolu, c.Nsolu);
    gui::WDialogPutInteger(Simann_Num_Ref, c.Num_Ref);
    gui::WDialogPutInteger(Simann_NumTemps, a.NumTemps);
    gui::WDialogPutInteger(Simann_NCyclM, c.NCyclM);
    gui::WDialogPutInteger(Simann_NumThCyc, a.NumThCyc);
    if (c.Nscalef != 0) gui::WDialogPutCheckBox(Simann_Scale, true);
    gui::WDialogPutReal(Simann_T_ini, a.T_ini, Format_Real);
    gui::WDialogPutReal(Simann_Cooling, a.Anneal, Format_Real);
    gui::WDialogPutReal(Simann_Accept, a.Accept, Format_Real);
    d.t_ini = shown_real(Simann_T_ini);
    d.cooling = shown_real(Simann_Cooling);
    d.accept = shown_real(Simann_Accept);
    if (a.Seed_Random >= 1) gui::WDialogPutInteger(Simann_Seed, a.Seed_Random);
    d.seed_at_opening = a.Seed_Random;
    if (c.Var_Real_Imag != 0) {
        // The count as the job holds it, its rows within the job's table.
        gui::WDialogPutInteger(Simann_Real_Imag, c.Var_Real_Imag);
        // The rows are held within the table even when the job's count is larger, so no row stands
        // for a flag that does not exist.
        coefficient_rows(std::clamp(c.Var_Real_Imag, 0, switch_capacity()));
        // Replaces the row count that coefficient_rows noted by the count in the field. With a
        // table of 20 flags and a count of 30, 20 rows are shown but 30 is noted, so follow_simann
        // sees no change at the first message.
        d.count_shown = static_cast<int>(gui::WDialogGetInteger(Simann_Real_Imag));
    }
    gui::WDialogSelect(Simann_Dialog);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
}

// Serves the annealing dialog in the same way as the general one; a refused store keeps the loop
// going with the fields as they are.
void Run_Simann_Options() {
    for (;;) {
        gui::WDialogSelect(Simann_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Simann_Dialog) break;
        if (m.kind == gui::Message_Kind::Push_Button && m.window == Simann_Dialog) {
            if (m.value1 == 2) break;
            if (m.value1 == 1) {
                // Brings the grid's rows into line with the count before store_simann reads the
                // ticks from them.
                follow_simann();
                if (store_simann()) break;
            } else if (m.value1 == 9) {
                gui::WHelpFile(editor().settings.help_directory + "dialog_simann.htm");
            }
        }
        follow_simann();
    }
    gui::WDialogSelect(Simann_Dialog);
    gui::WDialogUnload();
    // Makes the general dialog current again for the loop that opened this one.
    gui::WDialogSelect(General_Dialog);
}

// Opens and serves the annealing dialog in one call. It needs an open job, which the entry of the
// general dialog has already tested.
void Dialog_Simann_Options() {
    Open_Simann_Options();
    Run_Simann_Options();
}

void Dialog_General_Info() {
    // Without a job there is nothing to fill the fields from, and job() would dereference an empty
    // pointer.
    if (!editor().job) return;
    Open_General_Info();
    Run_General_Info();
}

}  // namespace kestrel::ctlcraft
