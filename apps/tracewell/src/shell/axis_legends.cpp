// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/axis_legends.hpp"

#include <string>

#include "kestrel/gui/menu.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_state.hpp"

namespace kestrel::tracewell {

namespace {

// Switches the plot to another x-space by looking its word up in a fixed table. Set_Axis_Legends
// writes the word and the legends into the state returned by Plot() and drives the menu in two
// passes: it first resets the items it manages, then applies what the matching row asks for. The
// reset has to come first, since it would otherwise undo the row's own check mark and enabled
// items.
constexpr Axis_Legend_Row rows[Axis_Legend_Row_Count] = {
    {"2theta", "2theta (deg)", "Intensity (arb. units)", 40042, {40087, 40017, 40089, 40081}},
    {"TOF", "TOF (\xB5sec)", "Intensity (arb. units)", 40043, {40088, 40017, 40089, 40081}},
    {"mono", "sin(theta)/lambda", "Fcalc. - Fobs.", 0, {0}},
    {"d-space", "d-spacing (\xC5)", "Intensity (arb. units)", 40017, {40017, 40089, 40081, 0}},
    {"q-space", "Q (\xC5-1)", "Intensity (arb. units)", 40089, {40017, 40089, 40081, 0}},
    {"s-space", "s (\xC5-1)", "Intensity (arb. units)", 40081, {40017, 40089, 40081, 0}},
    {"Lambda", "Lambda", "F(Lambda)", 0, {0}},
    {"Energy", "Energy", "F(Energy).", 0, {0}},
    {"Frequency", "Frequency", "F(Frequency)", 0, {0}},
    {"Temperature", "Temperature", "F(Temperature)", 0, {0}},
    {"Time", "Time", "F(time)", 0, {0}},
    {"Distance", "Distance(R) (Angstroms)", "G(R)", 0, {0}},
};

constexpr std::size_t word_length = 20, legend_length = 30;

// Cuts to width first, then drops trailing blanks. For a text of blanks only, find_last_not_of
// gives npos, npos + 1 wraps to 0, and the erase empties the string.
std::string trimmed(std::string_view text, std::size_t width) {
    std::string s(text.substr(0, width));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

void set_state(int id, gui::Menu_State_Kind kind, gui::Item_State value) { gui::WMenuSetState(id, kind, value); }

}  // namespace

const Axis_Legend_Row (&Axis_Legend_Table())[Axis_Legend_Row_Count] { return rows; }

void Set_Axis_Legends(std::string_view word, std::optional<std::string_view> mode,
                      std::optional<std::string_view> x_legend) {
    using gui::Item_State;
    using gui::Menu_State_Kind;
    auto& plot = Plot();
    const std::string w = trimmed(word, word_length);
    plot.XSpace = w;
    // These two lose only their check mark; whether they are enabled is not touched here.
    for (int id : {40042, 40043}) set_state(id, Menu_State_Kind::Item_Checked, Item_State::Unchecked);
    for (int id : {40017, 40089, 40081}) {
        set_state(id, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
        set_state(id, Menu_State_Kind::Item_Checked, Item_State::Unchecked);
    }
    for (int id : {40087, 40088}) set_state(id, Menu_State_Kind::Item_Enabled, Item_State::Disabled);

    const Axis_Legend_Row* row = nullptr;
    for (const auto& r : rows)
        if (w == r.word) {
            row = &r;
            break;
        }
    // The word is already stored and the menu reset at this point, so an unknown word leaves all
    // five x-space items unchecked.
    if (!row) return;
    plot.XLegend = row->x_legend;
    if (x_legend) plot.XLegend = trimmed(*x_legend, legend_length);
    plot.YLegend = (w == "Distance" && mode) ? "G(R) x 1000" : row->y_legend;
    // A row with 0 here, such as "mono", checks no item.
    if (row->checked != 0) set_state(row->checked, Menu_State_Kind::Item_Checked, Item_State::Checked);
    // Through the command gate: a command whose routine is still to come
    // stays greyed.
    for (int id : row->enabled)
        if (id != 0) Set_Command_Enabled(id, true);
}

}  // namespace kestrel::tracewell
