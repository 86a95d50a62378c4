// SPDX-License-Identifier: GPL-3.0-or-later
// The stacked crystal of a run as files for structure viewers: the layers of
// the sequence that the QSC_CMD lines give are stacked from the initial
// stacking vector by the model's stacking vectors into one tall P 1 cell,
// written as the Latticeview scene on the caller's unit, as a CIF file
// (lib/formats' writer, structural data only) and as a VESTA project that
// imports that CIF file and carries the CONN and POLY settings.
//
// A sequence that cannot be read, that names a layer type the model does
// not have, or a stack of no positive height leaves the scene with its four
// header lines and writes neither the CIF nor the VESTA file; the CIF and
// VESTA files are written only when the stack holds atoms. Both are written
// beside their targets and renamed over them when complete.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine.hpp"
#include "input_syntax.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/formats/cif_report.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/space_group_data.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "result_files.hpp"
#include "stack_input.hpp"

namespace kestrel::stackfit {
namespace {

constexpr int Scene_Sequence_Capacity = 1000;
// Transitions below this probability cannot follow each other in the scene
// (the single-precision value of 1e-4, as the model's probabilities are).
constexpr double Impossible_Stacking = static_cast<double>(1.0e-4f);
constexpr float Default_Stack_Vector[3] = {0.0f, 0.0f, 0.25f};
constexpr std::size_t Command_Search_Length = 16;  // where SEQ, BOX and STACK_VECT are looked for
constexpr std::size_t Vesta_Search_Length = 80;    // where the VESTA file looks for BOX, CONN, POLY
constexpr std::size_t Box_Line_Length = 132;
constexpr std::size_t Label_Slot_Length = 20;
constexpr std::size_t Label_Length = 16;
constexpr std::size_t Cif_Block_Code_Length = 75;  // the longest data-block name CIF 1.1 allows
const std::string Default_Box = "box -1.30 1.30  -1.30 1.30 -0.1 1.1";
const std::string Default_Bound = "    -0.1      1.1      -0.1      1.1      -0.1     1.1 ";

std::string upper(std::string_view s) {
    std::string t(s);
    for (char& c : t) c = core::upper_char(c);
    return t;
}

std::string lower(std::string_view s) {
    std::string t(s);
    for (char& c : t) c = core::lower_char(c);
    return t;
}

// The position of word within the first length characters of text (npos
// when it is not there).
std::size_t find_in_head(std::string_view text, std::string_view word, std::size_t length) {
    return text.substr(0, std::min(length, text.size())).find(word);
}

std::string_view tail(std::string_view text, std::size_t from) {
    return from < text.size() ? text.substr(from) : std::string_view();
}

// The end of the first word of a left-adjusted text: the position of the
// blank after it (the text's length when none follows).
std::size_t word_end(std::string_view text) {
    const std::size_t b = text.find(' ');
    return b == std::string_view::npos ? text.size() : b;
}

std::string fixed_reals(const float* values, int count) {
    std::string line;
    for (int k = 0; k < count; ++k) core::put_fixed(line, values[k], 12, 5);
    return line;
}

struct Scene_Atom {
    float position[3] = {0, 0, 0};
    std::string slot;  // label to 16 characters, symbol in 2, two blanks
};

// The CIF data-block name of a title: CIF names cannot hold blanks, so the
// scene's title joins its words with "_" after the program's name.
std::string cif_block_code(std::string_view title) {
    std::string code = "Stackfit";
    bool gap = true;
    for (char c : core::trim(title)) {
        const bool visible = c > ' ' && c < 127;
        if (!visible) {
            gap = true;
            continue;
        }
        if (gap) code += '_';
        gap = false;
        code += c;
    }
    if (code.size() > Cif_Block_Code_Length) code.resize(Cif_Block_Code_Length);
    return code;
}

// The name of a result of the scene: with REPLACE_FILES the model's base and
// the ending, otherwise the listing's numbered stem and the ending.
bool scene_output_name(std::string_view ending, std::string& name) {
    const Run_Settings& run = run_settings();
    if (!run.replace_files) {
        name = run.listing_stem + std::string(ending);
        return true;
    }
    bool ok = false;
    Make_Output_Name(run.model_name, name, ending, ok, true);
    return ok;
}

std::string fs_file_name(const std::string& name) { return std::filesystem::path(name).filename().string(); }

// The VESTA project importing the scene's CIF file (cif_name, which lies in
// the same directory): title, bound box, bonds and polyhedra of the CONN and
// POLY lines, style.
void Write_VESTA(const std::string& cif_name) {
    const Input_Reader& reader = input_reader();
    const Stack_Model& m = stack_model();
    std::string vesta_name;
    if (!scene_output_name("_skf.vesta", vesta_name)) {
        console_line(" => The VESTA file of the scene cannot be named");
        return;
    }
    int unit = -1;
    core::Find_Free_Unit(unit);
    std::string message;
    if (unit < 0 || core::unit_open_staged(unit, vesta_name, &message) != 0) {
        console_line(" => ERROR: The VESTA file " + vesta_name + " cannot be created: " +
                     (unit < 0 ? std::string("no free unit") : message));
        return;
    }
    std::vector<std::string> lines = {"#VESTA_FORMAT_VERSION 3.1.9", " ", " ", "CRYSTAL", "TITLE",
                                      "  " + std::string(core::trim_right(m.title)), " ", "IMPORT_STRUCTURE"};
    // The project and the CIF file are written side by side; the import
    // names the CIF file alone, so that it is found beside the project
    // wherever the two files are read from.
    lines.push_back(fs_file_name(cif_name));
    lines.push_back(" ");
    lines.push_back("BOUND");

    const int commands = std::clamp(reader.scene_cmd_count, 0, Scene_Command_Lines);
    std::string bound = Default_Bound;
    for (int i = 0; i < commands; ++i) {
        const std::string& cmd = reader.scene_cmd[static_cast<std::size_t>(i)];
        const std::size_t p = find_in_head(upper(cmd), "BOX", Vesta_Search_Length);
        if (p == std::string::npos) continue;
        bound = std::string(core::trim_right(tail(cmd, p + 3).substr(0, Vesta_Search_Length)));
        break;
    }
    lines.push_back(bound);
    lines.push_back("  0   0   0   0  0");
    lines.push_back("SBOND");

    // One bond line per CONN line and one element per POLY line; at most one
    // of each per command line, so the tables never outgrow the commands.
    std::vector<std::string> bonds, poly_elements;
    bool polyhedra = false;
    for (int i = 0; i < commands; ++i) {
        const std::string& cmd = reader.scene_cmd[static_cast<std::size_t>(i)];
        const std::string head = cmd.substr(0, std::min(cmd.size(), Vesta_Search_Length));
        const std::string key = upper(head);
        if (const std::size_t p = key.find("CONN"); p != std::string::npos) {
            const std::string rest = core::adjustl(tail(head, p + 4));
            const std::size_t e1_end = word_end(rest);
            const std::string e1 = core::fixed(rest.substr(0, e1_end), 2);
            const std::string rest2 = core::adjustl(tail(rest, e1_end));
            const std::size_t e2_end = word_end(rest2);
            // E2 with the blank that ends it, then the distances after it.
            const std::string e2 = core::fixed(rest2.substr(0, e2_end), e2_end + 1);
            std::string bond = e1 + "  " + e2 + "  " + std::string(tail(rest2, e2_end + 1));
            if (bond.size() > Vesta_Search_Length) bond.resize(Vesta_Search_Length);
            bonds.push_back(std::move(bond));
        } else if (const std::size_t q = key.find("POLY"); q != std::string::npos) {
            polyhedra = true;
            poly_elements.push_back(core::fixed(core::adjustl(tail(head, q + 4)), 2));
        }
    }
    for (std::size_t i = 0; i < bonds.size(); ++i) {
        const std::string first = upper(bonds[i].substr(0, word_end(bonds[i])));
        int P = 0;
        for (const std::string& e : poly_elements)
            if (upper(core::trim_right(e)) == first) P = 1;
        std::string line;
        core::put_int(line, static_cast<long long>(i + 1), 3);
        line += "  ";
        line += core::trim_right(bonds[i]);
        for (int v : {0, 1, P, 0, 1}) core::put_int(line, v, 3);
        lines.push_back(std::move(line));
    }
    for (const char* l : {"  0 0 0 0", " ", "STYLE", "MODEL   2  1  0", "SURFS   0  1  1", "SECTS  96  0"})
        lines.emplace_back(l);
    lines.push_back(std::string("POLYS  ") + (polyhedra ? "1" : "0"));

    for (const std::string& line : lines) {
        if (core::unit_write_record(unit, line) != 0) {
            const std::string cause = core::unit_last_error();
            core::unit_close(unit, false);
            console_line(" => ERROR: The VESTA file " + vesta_name + " could not be written: " + cause);
            return;
        }
    }
    if (core::unit_close(unit) != 0)
        console_line(" => ERROR: The VESTA file " + vesta_name + " could not be completed: " +
                     core::unit_last_error());
}

// The CIF file of the stacked atoms in the scene cell with the group P 1,
// then the VESTA project that imports it.
void write_cif_and_vesta(const float (&cell_parameters)[6], const crystal::Atom_List& atoms,
                         std::string_view title) {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({cell_parameters[0], cell_parameters[1], cell_parameters[2]},
                                {cell_parameters[3], cell_parameters[4], cell_parameters[5]}, cell);
    if (crystal::Cell_Error()) {
        console_line(" => The cell of the stacked layers is not valid: " +
                     std::string(core::trim(crystal::Cell_Error_Message())) + "; no CIF or VESTA file is written");
        return;
    }
    symmetry::Space_Group_Data group;
    symmetry::Set_SpaceGroup("P 1", group);
    if (symmetry::Symmetry_Error()) {
        console_line(" => " + std::string(core::trim(symmetry::Symmetry_Error_Message())));
        return;
    }
    std::string cif_name;
    if (!scene_output_name("_skf.cif", cif_name)) {
        console_line(" => The CIF file of the scene cannot be named");
        return;
    }
    formats::Write_Cif_Template(cif_name, 2, cif_block_code(title), cell, group, atoms);
    if (formats::Format_Error_Flag()) {
        console_line(" => " + std::string(core::trim(formats::Format_Error_Message())));
        return;
    }
    Write_VESTA(cif_name);
}

}  // namespace

Scene_Sequence Read_Scene_Sequence(std::string_view cmd, std::size_t room, std::vector<int>& types) {
    types.clear();
    const std::size_t p = find_in_head(upper(cmd), "SEQ", Command_Search_Length);
    if (p == std::string::npos) return Scene_Sequence::None;
    const std::string_view text = tail(cmd, p + 3);
    int count = 0;
    if (!Read_Integers(text, {&count, 1}) || count < 0) return Scene_Sequence::Unread;
    if (static_cast<std::size_t>(count) > room) return Scene_Sequence::Too_Long;
    std::vector<int> values(static_cast<std::size_t>(count) + 1, 0);
    if (!Read_Integers(text, values)) return Scene_Sequence::Unread;
    types.assign(values.begin() + 1, values.end());
    return Scene_Sequence::Read;
}

std::size_t Scene_Sequence_Room() { return Scene_Sequence_Capacity; }

bool Write_Stack_Scene(int unit) {
    const Stack_Model& m = stack_model();
    const Input_Reader& reader = input_reader();
    const auto put = [unit](std::string_view line) { core::unit_write_record(unit, line); };
    const std::string title(core::trim_right(m.title));

    // The scene cell: the layer cell, its height set by the stack below.
    const double gamma_deg = m.cell_gamma * m.rad_to_deg;

    put("! ");
    put("!File Generated by the program Stackfit");
    put("!Title: " + title);
    put("SPACEG  P 1");

    // The command pass: the layer sequence, the box and the initial stacking
    // vector of the QSC_CMD lines.
    std::vector<int> sequence;
    float r0[3] = {Default_Stack_Vector[0], Default_Stack_Vector[1], Default_Stack_Vector[2]};
    std::string box_line;
    bool custom_box = false;
    const int commands = std::clamp(reader.scene_cmd_count, 0, Scene_Command_Lines);
    const int n_types = std::clamp(m.num_layer_types, 0, Max_Layer_Types);
    // A sequence refused leaves no scene: the caller discards the unit, so
    // that an earlier scene stays as it was; the line is named.
    const auto refuse_sequence = [](std::string_view cmd, std::string_view why = {}) {
        if (!why.empty()) console_line(why);
        console_line(" => Error reading the sequence of layers! No QSC file will be generated ...");
        console_line(" => The line: QSC_CMD " + std::string(core::trim(cmd)) +
                     " (an earlier QSC file is left as it was)");
        return false;
    };
    for (int i = 0; i < commands; ++i) {
        const std::string& cmd = reader.scene_cmd[static_cast<std::size_t>(i)];
        const std::string key = upper(cmd);
        std::vector<int> types;
        const Scene_Sequence seq = Read_Scene_Sequence(cmd, Scene_Sequence_Capacity - sequence.size(), types);
        if (seq == Scene_Sequence::Unread) return refuse_sequence(cmd);
        if (seq == Scene_Sequence::Too_Long) {
            console_line(" => WARNING: the QSC sequence holds at most 1000 layers; the QSC_CMD lines from "
                         "the one beyond it on are not read");
            break;
        }
        if (seq == Scene_Sequence::Read) {
            for (const int type : types) {
                if (type < 1 || type > n_types)
                    return refuse_sequence(cmd, " => The layer type " + std::to_string(type) +
                                                    " of a SEQ line is not one of the " + std::to_string(n_types) +
                                                    " layer types of the model");
                sequence.push_back(type);
            }
        }
        if (find_in_head(key, "BOX", Command_Search_Length) != std::string::npos) {
            box_line = cmd.substr(0, std::min(cmd.size(), Box_Line_Length));
            custom_box = true;
        }
        if (const std::size_t p = find_in_head(key, "STACK_VECT", Command_Search_Length); p != std::string::npos) {
            float v[3] = {0, 0, 0};
            if (Read_Reals(tail(cmd, p + 10), v)) {
                for (int c = 0; c < 3; ++c) r0[c] = v[c];
            } else {
                for (int c = 0; c < 3; ++c) r0[c] = Default_Stack_Vector[c];
                console_line(" => Error reading the initial stacking vector for QSC...");
                console_line("    Taking the default value: [0.0, 0.0, 0.25] ");
            }
        }
    }

    // Impossible stackings: the layer after a transition of (almost) no
    // probability is dropped, and the scan starts again.
    bool modified = false;
    for (bool again = true; again;) {
        again = false;
        for (std::size_t k = 0; k + 1 < sequence.size(); ++k) {
            const int from = sequence[k], to = sequence[k + 1];
            if (m.alpha_ij[static_cast<std::size_t>(to - 1)][static_cast<std::size_t>(from - 1)] >= Impossible_Stacking)
                continue;
            const bool last = k + 2 == sequence.size();
            sequence.erase(sequence.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            modified = true;
            again = !last;
            break;
        }
    }
    const int n = static_cast<int>(sequence.size());
    if (modified) {
        console_line(" => The sequence has been modified by eliminating impossible stacking (alpha < 0.0001)! "
                     "Check your QSC_COMMAND SEQ lines!");
        std::string line = " => The final number of layers is: ";
        core::put_int(line, n, 3);
        console_line(line);
        console_line(" => The effective sequence is the following:");
        line = "    SEQ: ";
        for (int s : sequence) core::put_int(line, s, 3);
        console_line(line);
    }

    // The atoms of the stack: each layer's atoms about the running origin,
    // their inversion images too in a centrosymmetric layer.
    const auto layer_of = [&m](int type) { return m.unique_of_layer[static_cast<std::size_t>(type - 1)] - 1; };
    const auto centro_of = [&m](int layer) {
        return layer >= 0 && layer < Max_Unique_Layers && m.layer_symmetry[static_cast<std::size_t>(layer)] == 1;
    };
    const auto atoms_of = [&m](int layer) {
        return layer < 0 || layer >= Max_Unique_Layers
                   ? 0
                   : std::clamp(m.layer_atom_count[static_cast<std::size_t>(layer)], 0, Max_Layer_Atoms);
    };
    long long total = 0;
    for (int s : sequence) {
        const int layer = layer_of(s);
        total += static_cast<long long>(atoms_of(layer)) * (centro_of(layer) ? 2 : 1);
    }
    {
        std::string line = " => Number of layers and atoms for Latticeview: ";
        core::put_int(line, n, 5);
        core::put_int(line, total, 5);
        console_line(line);
    }
    crystal::Atom_List atom_list;
    bool list_failed = true;
    if (total > 0) crystal::Allocate_Atom_List(static_cast<int>(total), atom_list, &list_failed);
    const bool listed = total > 0 && !list_failed;

    const double scale = m.coordinates_in_phases ? m.two_pi : 1.0;
    std::vector<Scene_Atom> atoms;
    atoms.reserve(static_cast<std::size_t>(total));
    float origin[3] = {r0[0], r0[1], r0[2]};
    const auto move_by = [&origin](const Vector3& r) {
        for (int c = 0; c < 3; ++c) origin[c] = static_cast<float>(origin[c] + r[static_cast<std::size_t>(c)]);
    };
    for (int k = 1; k <= n; ++k) {
        const int type = sequence[static_cast<std::size_t>(k - 1)];
        if (k > 1) {
            const int prev = sequence[static_cast<std::size_t>(k - 2)];
            move_by(m.R_ij[static_cast<std::size_t>(type - 1)][static_cast<std::size_t>(prev - 1)]);
        }
        const int layer = layer_of(type);
        const int count = atoms_of(layer);
        if (count == 0) continue;
        const auto L = static_cast<std::size_t>(layer);
        const bool centro = centro_of(layer);
        for (int j = 1; j <= count; ++j) {
            const auto J = static_cast<std::size_t>(j - 1);
            std::string symbol = core::fixed(m.atom_label[L][J], 2);
            if (core::is_digit(symbol[1])) symbol[1] = ' ';
            const std::string label = core::without_blanks(symbol + std::to_string(j) + "_" + std::to_string(type) +
                                                           "_" + std::to_string(k));
            Scene_Atom a;
            a.slot = core::fixed(label, Label_Length) + symbol + "  ";
            double frac[3];
            for (int c = 0; c < 3; ++c) frac[c] = m.atom_xyz[L][J][static_cast<std::size_t>(c)] / scale;
            for (int c = 0; c < 3; ++c) a.position[c] = static_cast<float>(origin[c] + frac[c]);
            const auto add_to_list = [&] {
                if (!listed) return;
                crystal::Atom_Record& r = atom_list.Atoms[atoms.size()];
                r.Chem_Symbol = symbol;
                r.Scatt_Symbol = core::fixed(symbol, 4);
                r.Biso = static_cast<float>(m.atom_B[L][J]);
                r.Occ = static_cast<float>(m.atom_occupancy[L][J]);
            };
            add_to_list();
            atoms.push_back(a);
            if (centro) {
                Scene_Atom image;
                const std::size_t b = std::min(a.slot.find(' '), a.slot.size());
                image.slot = (a.slot.substr(0, b) + "c" + a.slot.substr(b)).substr(0, Label_Slot_Length);
                for (int c = 0; c < 3; ++c) image.position[c] = static_cast<float>(origin[c] - frac[c]);
                add_to_list();
                atoms.push_back(image);
            }
        }
    }

    // The height of the stack: the last layer's origin plus the initial
    // vector once more.
    move_by({r0[0], r0[1], r0[2]});
    const float v = origin[2];
    if (!(v > 0.0f) || !std::isfinite(v)) {
        std::string line = " => The stacked layers have no positive height (";
        core::put_fixed(line, v, 10, 5);
        console_line(line + " cells)! No QSC file will be generated ...");
        return false;
    }
    const float cell[6] = {static_cast<float>(m.cell_a), static_cast<float>(m.cell_b),
                           static_cast<float>(v * m.cell_c), 90.0f, 90.0f, static_cast<float>(gamma_deg)};
    for (Scene_Atom& a : atoms) {
        for (int c = 0; c < 2; ++c) {
            const float t = a.position[c] + 10.0f;
            a.position[c] = t - std::trunc(t);
        }
        a.position[2] /= v;
    }

    put("CELL " + fixed_reals(cell, 6));
    put(custom_box ? std::string(core::trim_right(box_line)) : Default_Box);
    for (const Scene_Atom& a : atoms) put("Atom " + a.slot + fixed_reals(a.position, 3));
    put(" ");

    if (listed) {
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            crystal::Atom_Record& r = atom_list.Atoms[i];
            for (int c = 0; c < 3; ++c) r.Coords[static_cast<std::size_t>(c)] = atoms[i].position[c];
            r.Label = core::fixed(atoms[i].slot.substr(0, atoms[i].slot.find(' ')), r.Label.size());
            r.Mult = 1;
        }
        write_cif_and_vesta(cell, atom_list, title);
    } else if (total == 0) {
        console_line(" => The stacked layers hold no atoms: no CIF or VESTA file is written");
    } else {
        console_line(" => No room for the atoms of the stacked layers: no CIF or VESTA file is written");
    }

    // Viewer commands: every line without SEQ or BOX, cut at the ";" outside
    // double quotes.
    for (int i = 0; i < commands; ++i) {
        const std::string& cmd = reader.scene_cmd[static_cast<std::size_t>(i)];
        const std::string low = lower(cmd);
        if (low.find("seq") != std::string::npos || low.find("box") != std::string::npos) continue;
        std::vector<int> positions(Scene_Command_Length + 1, 0);
        int count = 0;
        const std::string text = core::fixed(cmd, Scene_Command_Length);
        core::Separator_Positions_Quoted(text, ';', positions, count);
        if (count == 0) {
            put(core::trim_right(text));
            continue;
        }
        std::size_t from = 0;
        for (int s = 0; s < count; ++s) {
            const auto at = static_cast<std::size_t>(positions[static_cast<std::size_t>(s)]);
            put(at > from ? std::string_view(text).substr(from, at - from) : std::string_view(" "));
            from = at + 1;
        }
        put(std::string_view(text).substr(std::min(from, text.size())));
    }
    return true;
}

}  // namespace kestrel::stackfit
