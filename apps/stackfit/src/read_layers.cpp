// SPDX-License-Identifier: GPL-3.0-or-later
// The LAYER blocks of the structure input file: per layer either its own
// symmetry and atoms (a new distinct layer type) or "LAYER i = j", the
// statement that it repeats an earlier layer. Fills the layer part of the
// input record, the atom refinement table and the engine's layer count and
// equivalence arrays. Every count is held within the record's extents: a
// block, an atom or a layer beyond them is refused with a message.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine.hpp"
#include "input_syntax.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_words.hpp"
#include "section_readers.hpp"

namespace kestrel::stackfit {

namespace {

constexpr int Atom_Line_Words = 30;
constexpr int Atom_Word_Length = 20;

std::string trimmed_right(std::string_view s) {
    return std::string(core::trim_right(s));
}

// The text module's message, trailing blanks removed, on a console line.
void report_text_error() {
    console_line(trimmed_right(core::Text_Error_Message()));
}

std::string decimal(long long v) {
    return std::to_string(v);
}

// "LAYER i = j": i, the separating word and j in free format.
bool read_equivalence(std::string_view rest, int& i, int& j) {
    std::string word(Atom_Word_Length, ' ');
    const core::Fmt_Target targets[] = {&i, &word, &j};
    return core::list_read(rest, targets) == 0;
}

}  // namespace

void Read_Layers(bool& ok) {
    Stack_Input& in = stack_input();
    Refinement_Tables& tab = refinement_tables();
    Stack_Model& engine = stack_model();

    // The equivalence arrays hold one entry per declared layer type; the
    // record's layer tables hold Input_Layer_Types, so the layer count is
    // bounded by both.
    const int n_types = std::max(in.n_types, 0);
    const int layer_limit = std::min(n_types, Input_Layer_Types);
    in.layer_is_new.assign(static_cast<std::size_t>(n_types), false);
    in.layer_equal_to.assign(static_cast<std::size_t>(n_types), 0);
    engine.layer_is_new.assign(static_cast<std::size_t>(n_types), false);
    engine.layer_equal_to.assign(static_cast<std::size_t>(n_types), 0);

    ok = true;
    int k = 0;  // LAYER lines so far (1-based number of the current layer)
    int t = 0;  // distinct layer types so far (1-based number of the current one)
    bool lsym_seen = false, atom_seen = false;
    std::array<int, Input_Layer_Types> atoms_of{};

    auto fail = [&ok](std::string_view message) {
        Set_Read_Error(message);
        ok = false;
    };

    const Section_Range range = Section_Lines(Sec_Layer);
    for (int n = range.first; n <= range.last; ++n) {
        if (Is_Skipped_Line(Input_Line(n))) continue;
        const Instruction ins = Split_Instruction(n);

        if (ins.keyword == "LAYER") {
            if (k >= layer_limit) {
                fail("ERROR: more LAYER blocks than the " + decimal(layer_limit) +
                     " layer types declared by NLAYERS");
                return;
            }
            ++k;
            const auto slot = static_cast<std::size_t>(k - 1);
            if (ins.arguments.find('=') != std::string::npos) {
                int i = 0, j = 0;
                in.layer_is_new[slot] = false;
                if (!read_equivalence(ins.arguments, i, j)) {
                    fail("ERROR reading layer equivalencies");
                    return;
                }
                in.layer_equal_to[slot] = j;
                // Only a layer read before this one can be repeated: its
                // distinct type is known. The check is on the layer's own
                // number k, whatever number the line writes.
                if (j >= k || j < 1) {
                    std::string line = " Layer";
                    core::put_list_int(line, k);
                    line += "  cannot be equal to layer";
                    core::put_list_int(line, j);
                    line += " .";
                    console_line(line);
                    Note_Failed_Line(n);
                    ok = false;
                    return;
                }
                in.layer_actual[slot] = in.layer_actual[static_cast<std::size_t>(j - 1)];
            } else {
                // The layer's number is not used, but a word in its place
                // is a line mistyped: it is refused as a coordinate is.
                const std::string first = ins.arguments.substr(0, ins.arguments.find(' '));
                int number = 0;
                if (!first.empty() && !Read_Integers(first, {&number, 1})) {
                    fail("ERROR reading the layer number: " + first + " is no integer");
                    Note_Failed_Line(n);
                    return;
                }
                ++t;
                in.layer_actual[slot] = t;
                in.layer_is_new[slot] = true;
            }
            in.n_actual = t;
            engine.num_layer_types = k;
            continue;
        }

        if ((ins.keyword == "LSYM" || ins.keyword == "ATOM") && t == 0) {
            fail("ERROR: " + ins.keyword + " line before the first LAYER line");
            return;
        }
        const auto type = static_cast<std::size_t>(t - 1);

        if (ins.keyword == "LSYM") {
            if (ins.arguments.starts_with("CENTROSYMMETRIC")) {
                in.layer_symmetry[type] = 1;
            } else if (ins.arguments.starts_with("NONE")) {
                in.layer_symmetry[type] = 0;
            } else {
                fail("ERROR: error reading layer symmetry");
                return;
            }
            lsym_seen = true;
            continue;
        }

        if (ins.keyword == "ATOM") {
            const int a = atoms_of[type] + 1;  // 1-based atom number in the type
            if (a > Input_Layer_Atoms) {
                fail("ERROR: more than " + decimal(Input_Layer_Atoms) + " atoms in layer " +
                     decimal(t));
                return;
            }
            const auto atom = static_cast<std::size_t>(a - 1);
            std::vector<std::string> words(Atom_Line_Words, std::string(Atom_Word_Length, ' '));
            int count = 0;
            core::Split_Words_Quoted(ins.arguments, words, count);
            if (count < 7) {
                std::string line =
                    " => ERROR reading atomic parameters. Parameter missing in atom ";
                line += trimmed_right(words[1]);
                line += " from layer ";
                line += core::fmt_int(t, 3);
                console_line(line);
                Note_Failed_Line(n);
                ok = false;
                return;
            }
            // A splitter error (unbalanced quotes, too many words) is the
            // text module's error before the coordinates are read.
            if (core::Text_Error_Flag()) {
                report_text_error();
                Note_Failed_Line(n);
                ok = false;
                return;
            }
            auto& pos = in.atom_pos[type][atom];
            auto& value = tab.atom_value[type][atom];
            for (int c = 0; c < 3; ++c) {
                Read_Fraction(words[static_cast<std::size_t>(2 + c)],
                              pos[static_cast<std::size_t>(c)]);
                value[static_cast<std::size_t>(c)] = pos[static_cast<std::size_t>(c)];
                if (core::Text_Error_Flag()) {
                    report_text_error();
                    Note_Failed_Line(n);
                    ok = false;
                    return;
                }
            }
            in.atom_name[type][atom] = words[0].substr(0, 4);
            // A word for the atom number is refused as the coordinates are,
            // not left at the number the atom had before.
            int number = 0;
            if (!Read_Integers(words[1], {&number, 1})) {
                fail("ERROR reading atomic parameters. The atom number " + trimmed_right(words[1]) +
                     " is no integer");
                Note_Failed_Line(n);
                return;
            }
            in.atom_number[type][atom] = number;
            float biso = 0;
            const bool biso_read = Read_Reals(words[5], {&biso, 1});
            if (biso_read) {
                in.atom_biso[type][atom] = biso;
                value[3] = biso;
            }
            // An unreadable occupancy is reported as an unreadable
            // coordinate is, instead of leaving the atom with the
            // occupancy it had before.
            Read_Fraction(words[6], in.atom_occ[type][atom]);
            if (core::Text_Error_Flag()) {
                report_text_error();
                Note_Failed_Line(n);
                ok = false;
                return;
            }
            value[4] = in.atom_occ[type][atom];
            if (in.atom_occ[type][atom] < 0.0f || in.atom_occ[type][atom] > 1.0f) {
                fail("ERROR reading atomic parameters. Occupation must be between 0 and 1");
                return;
            }
            if (!biso_read) {
                fail("ERROR reading atomic parameters");
                return;
            }
            if (!Read_Code_Line(n, tab.atom_code[type][atom])) {
                fail("ERROR reading atomic parameters refinement codes");
                return;
            }
            ++n;  // the codes line is consumed
            // The real top and bottom of the layer: the overlap check of
            // neighbouring layers compares them.
            in.layer_high_z[type] = std::max(in.layer_high_z[type], pos[2]);
            in.layer_low_z[type] = std::min(in.layer_low_z[type], pos[2]);
            atoms_of[type] = a;
            in.atom_count[type] = a;
            in.n_actual = t;
            atom_seen = true;
            continue;
        }
        Note_Unknown_Keyword(ins);
    }

    if (n_types != k) {
        fail("ERROR with the number of layer types.");
        return;
    }
    for (int u = 0; u < in.n_actual; ++u) {
        if (in.layer_symmetry[static_cast<std::size_t>(u)] != 1) continue;
        float& high = in.layer_high_z[static_cast<std::size_t>(u)];
        float& low = in.layer_low_z[static_cast<std::size_t>(u)];
        if (-low > high)
            high = -low;
        else if (-low < high)
            low = -high;
    }
    in.max_atoms = *std::max_element(in.atom_count.begin(), in.atom_count.end());
    if (!lsym_seen || !atom_seen) {
        fail("ERROR: layer symmetry or layer atomic parameters missing!");
        return;
    }
}

}  // namespace kestrel::stackfit
