// SPDX-License-Identifier: GPL-3.0-or-later
// The structure being optimised as files for 3-D viewers: the Latticeview
// scene xx.qsc, rewritten by the annealing drivers at each improvement of
// their best configuration, and the VESTA project xx.vesta, written once at
// the end, which imports xx_gen.cif and carries the box, bonds and
// polyhedra of the job's scene commands (the QSC_CMD text: commands
// separated by ";").
//
// Both files are written beside their targets and renamed over them when
// complete. Commands beyond the ones kept (10 for the scene, 30 for the
// VESTA file; as many CONN and POLY commands as there are atoms) are
// ignored.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "coolsearch.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/formats/messages.hpp"
#include "refcodes.hpp"
#include "result_file_lines.hpp"

namespace kestrel::coolsearch {

namespace {

constexpr std::size_t Command_Length = 30;
constexpr std::size_t Qsc_Command_Count = 10;
constexpr std::size_t Vesta_Command_Count = 30;
constexpr std::size_t Qsc_Text_Length = 132;
constexpr std::size_t Conn_Text_Length = 80;
const std::string Default_Bound = "    -0.1      1.1      -0.1      1.1      -0.1     1.1 ";

// The commands of a text separated by ";", each cut or blank-padded to 30
// characters, at most max of them (the later ones are dropped). A text
// without ";" is one command, a blank text one blank command.
std::vector<std::string> split_commands(std::string_view text, std::size_t max) {
    std::vector<std::string> commands;
    for (;;) {
        if (commands.size() == max) break;
        const std::size_t j = text.find(';');
        if (j == std::string_view::npos) {
            commands.push_back(core::fixed(text, Command_Length));
            break;
        }
        commands.push_back(core::fixed(text.substr(0, j), Command_Length));
        text.remove_prefix(j + 1);
    }
    return commands;
}

std::string_view tail(std::string_view s, std::size_t from) noexcept {
    return from < s.size() ? s.substr(from) : std::string_view();
}

std::size_t atoms_held(const crystal::Atom_List& atoms) noexcept {
    return std::min(static_cast<std::size_t>(std::max(atoms.Num_Atoms, 0)), atoms.Atoms.size());
}

// The scene's lines for an atom list.
std::vector<std::string> qsc_records(const crystal::Atom_List& atoms, const crystal::Crystal_Cell& cell,
                                     const symmetry::Space_Group_Data& group,
                                     const std::vector<std::string>& commands) {
    std::vector<std::string> lines;
    lines.emplace_back("TITLE  QSC-file generated with Write_QSC");
    lines.push_back("SPACEG " + std::string(core::trim_right(group.HM_Symbol)));
    std::vector<std::string> records;
    static const core::Format cell_f("(a,3f12.5,3f8.3)");
    const core::Fmt_Value cv[] = {std::string_view("CELL "), double(cell.Lengths[0]), double(cell.Lengths[1]),
                                  double(cell.Lengths[2]),   double(cell.Angles[0]),  double(cell.Angles[1]),
                                  double(cell.Angles[2])};
    core::format_write(cell_f, cv, records);
    lines.insert(lines.end(), records.begin(), records.end());
    lines.emplace_back("BOX   -0.20  1.20   -0.20  1.20    -0.20  1.20 ");
    static const core::Format atom_f("(a,a,3f12.5,4x,a)");
    const std::size_t n = atoms_held(atoms);
    for (std::size_t i = 0; i < n; ++i) {
        const crystal::Atom_Record& a = atoms.Atoms[i];
        const std::string head = "Atom " + core::fixed(a.Label, 20);
        const std::string symbol = core::fixed(a.Scatt_Symbol, 4);
        const std::string info = core::fixed(a.Info, 40);
        const core::Fmt_Value av[] = {std::string_view(head), std::string_view(symbol), double(a.Coords[0]),
                                      double(a.Coords[1]),    double(a.Coords[2]),    std::string_view(info)};
        core::format_write(atom_f, av, records);
        lines.insert(lines.end(), records.begin(), records.end());
    }
    for (const std::string& c : commands) lines.emplace_back(core::trim_right(c));
    lines.emplace_back("!");
    return lines;
}

}  // namespace

void Write_QSC(std::string_view text, const Anneal_Vector& state, float /*cost*/) {
    Driver_State& d = driver_state();
    const std::size_t p = text.find(".qsc");
    if (p == std::string_view::npos) return;  // the callers always name a .qsc file
    const std::string name(core::trim_right(core::fixed(text.substr(0, p + 4), Qsc_Text_Length)));
    const std::string command_text = core::fixed(core::adjustl(tail(text, p + 4)), Qsc_Text_Length);
    const std::vector<std::string> commands = split_commands(command_text, Qsc_Command_Count);

    // The working atoms take the values of the last cost evaluation, which
    // is the configuration handed in after an improving annealing move.
    State_To_Atom_List(d.atoms, "V");

    // After a local minimisation the last evaluation was a rejected trial
    // of the minimiser: the scene then shows the configuration handed in,
    // converted in a copy, and the working atoms and parameter values stay
    // those of the last evaluation, which the next one starts from (its
    // one-atom path relies on the structure factors, neighbours and
    // restraints of that evaluation matching the working atoms).
    RefParam_List& params = refcode_module().params;
    const std::size_t np = std::min({static_cast<std::size_t>(std::max(params.RefParam_Count, 0)),
                                     params.Param_Value.size(), state.size()});
    bool same = true;
    for (std::size_t i = 0; i < np && same; ++i) same = params.Param_Value[i] == state[i];
    std::vector<std::string> lines;
    if (same) {
        lines = qsc_records(d.atoms, d.cell, d.space_group, commands);
    } else {
        const std::vector<float> kept(params.Param_Value.begin(), params.Param_Value.end());
        const core::Module_Error_State error = refcode_module().error;
        std::copy_n(state.begin(), np, params.Param_Value.begin());
        crystal::Atom_List shown = d.atoms;
        State_To_Atom_List(shown, "V");
        params.Param_Value = kept;
        refcode_module().error = error;
        lines = qsc_records(shown, d.cell, d.space_group, commands);
    }
    // A scene that cannot be written is rewritten at the next improvement;
    // the screen says so once for each new reason, so that a run never
    // ends with a scene older than its result unseen.
    std::string message;
    if (detail::Write_Result_File(name, lines, message)) {
        d.scene_failure.clear();
    } else if (message != d.scene_failure) {
        d.scene_failure = message;
        formats::Write_Plain_Line(" => The scene file " + name + " cannot be written: " + message);
    }
}

void Save_Vesta_Scene() {
    const Driver_State& d = driver_state();
    const std::string code(core::trim_right(d.job_code));
    const std::string name = code + ".vesta";
    std::vector<std::string> lines = {"#VESTA_FORMAT_VERSION 3.1.9", " ", " ", "CRYSTAL", "TITLE"};
    const std::string title = core::fixed(d.title, 80);
    lines.push_back("  " + std::string(core::trim_right(title.substr(4))));
    // The CIF lies beside the project: it is named relative to the
    // project's own folder (its bare name), so that the project opens from
    // any folder.
    const std::size_t slash = code.find_last_of('/');
    const std::string cif = (slash == std::string::npos ? code : code.substr(slash + 1)) + "_gen.cif";
    lines.insert(lines.end(), {" ", "IMPORT_STRUCTURE", cif, " ", " ", "BOUND"});

    const std::vector<std::string> commands = split_commands(d.scene_commands, Vesta_Command_Count);
    std::vector<std::string> upper;
    upper.reserve(commands.size());
    for (const std::string& c : commands) upper.push_back(core::Upper_Case(c));

    std::string bound = Default_Bound;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::size_t p = upper[i].find("BOX");
        if (p == std::string::npos) continue;
        const std::string_view box = core::trim_right(tail(commands[i], p + 3));
        if (!box.empty()) bound = std::string(box);
        break;
    }
    lines.push_back(bound);
    lines.emplace_back("  0   0   0   0  0");
    lines.emplace_back("SBOND");

    const std::size_t room = atoms_held(d.atoms);
    std::vector<std::string> conn, poly;
    int poly_flag = 0;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (const std::size_t p = upper[i].find("CONN"); p != std::string::npos) {
            if (conn.size() < room) conn.push_back(core::fixed(core::adjustl(tail(commands[i], p + 4)), Conn_Text_Length));
        } else if (const std::size_t q = upper[i].find("POLY"); q != std::string::npos) {
            if (poly.size() < room) {
                poly.push_back(core::fixed(core::adjustl(tail(commands[i], q + 4)), 2));
                poly_flag = 1;
            }
        }
    }
    static const core::Format conn_f("(i3,a,5i3)");
    std::vector<std::string> records;
    for (std::size_t l = 0; l < conn.size(); ++l) {
        const std::string species = core::fixed(conn[l].substr(0, conn[l].find(' ')), 2);
        const long long s = std::find(poly.begin(), poly.end(), species) != poly.end() ? 1 : 0;
        const std::string text = "  " + std::string(core::trim_right(conn[l]));
        const core::Fmt_Value v[] = {static_cast<long long>(l + 1), std::string_view(text), 0LL, 1LL, s, 0LL, 1LL};
        core::format_write(conn_f, v, records);
        lines.insert(lines.end(), records.begin(), records.end());
    }
    lines.insert(lines.end(), {"  0 0 0 0", " ", "STYLE", "MODEL   2  1  0", "SURFS   0  1  1", "SECTS  96  0",
                               "POLYS  " + std::to_string(poly_flag)});

    std::string message;
    if (!detail::Write_Result_File(name, lines, message))
        formats::Write_Plain_Line(" => The VESTA file " + name + " cannot be written: " + message);
}

}  // namespace kestrel::coolsearch
