// SPDX-License-Identifier: GPL-3.0-or-later
// The STRUCTURAL section of the structure input file: the layer cell with its
// refinement codes (global slots 11 to 14), the Laue symmetry and its
// tolerance, the number of layer types, the lateral layer widths (slots 15
// and 16), and what only the result files use: the average group and cell of
// the Bragg positions, the layer list of a computed average cell and the
// scene commands. The group is built by lib/symmetry, the cell by
// lib/crystal.
#include <algorithm>
#include <iterator>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine.hpp"
#include "input_syntax.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/list_values.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "result_files.hpp"
#include "section_readers.hpp"

namespace kestrel::stackfit {

namespace {

struct Laue_Word {
    std::string_view word;
    int index;
};
// The Laue symmetry words of SYMM and their numbers; -1 asks the engine to
// find the symmetry itself.
constexpr Laue_Word Laue_Words[] = {{"-1", 1},  {"2/M(1)", 2}, {"2/M(2)", 3}, {"MMM", 4},
                                    {"-3", 5},  {"-3M", 6},    {"4/M", 7},    {"4/MMM", 8},
                                    {"6/M", 9}, {"6/MMM", 10}, {"AXIAL", 11}, {"UNKNOWN", -1}};

constexpr std::size_t Space_Group_Symbol_Length = 20;
constexpr std::size_t Scene_Command_Text = 125;
constexpr int Average_Cell_Layers = Average_Cell_List - 1;  // the last entry repeats the first

std::span<float> slots(std::array<float, Global_Slots>& table, int first, int count) {
    return std::span<float>(table).subspan(static_cast<std::size_t>(first - 1),
                                           static_cast<std::size_t>(count));
}

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

bool is_blank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string_view left_adjusted(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

std::string_view trimmed(std::string_view s) {
    const auto last = s.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

std::string padded(std::string_view s, std::size_t length) {
    std::string out(s.substr(0, length));
    out.resize(length, ' ');
    return out;
}

// The stored line left-adjusted, with its case, from the character after a
// keyword of `skip` characters on, left-adjusted again.
std::string_view text_after_keyword(int line, std::size_t skip) {
    const std::string_view raw = left_adjusted(Input_Line(line));
    return raw.size() > skip ? left_adjusted(raw.substr(skip)) : std::string_view();
}

}  // namespace

namespace {

// Why the distances of a QSC_CMD CONN command do not read ("" when they do,
// or when the command is none): the words after CONN's two elements, up to
// a "!" comment, must be finite reals.
std::string conn_fault(std::string_view text) {
    const std::string head(text.substr(0, std::min<std::size_t>(text.size(), 80)));
    const std::size_t p = core::Upper_Case(head).find("CONN");
    if (p == std::string::npos) return {};
    std::string rest = head.substr(p + 4);
    rest = rest.substr(0, rest.find('!'));
    std::size_t at = 0;
    int word = 0;
    while ((at = rest.find_first_not_of(" \t", at)) != std::string::npos) {
        const std::size_t end = std::min(rest.find_first_of(" \t", at), rest.size());
        const std::string w = rest.substr(at, end - at);
        at = end;
        if (++word <= 2) continue;  // the two elements
        float v = 0;  // a distance beyond a 32-bit real does not read either
        const core::Fmt_Target t[] = {&v};
        if (core::list_read(w, t) != 0 || !std::isfinite(v) || w.find_first_of(",/*") != std::string::npos)
            return "ERROR reading the CONN distances of QSC_CMD: \"" + w + "\" does not read";
    }
    return {};
}

}  // namespace

void Read_Structural(bool& ok) {
    ok = true;
    Stack_Input& in = stack_input();
    Refinement_Tables& tab = refinement_tables();
    Input_Reader& rd = input_reader();

    // What this section keeps for the result files starts afresh.
    rd.scene_cmd_count = 0;
    rd.scene_seq = false;
    rd.aver_spg_given = false;
    rd.aver_cell_given = false;
    rd.calc_avcell = false;
    in.finite_width = false;

    bool have_cell = false, have_symmetry = false, have_types = false, have_width = false;
    bool aver_cell_bad = false;
    const auto fail = [&ok](std::string_view message) {
        Set_Read_Error(message);
        ok = false;
    };
    // A failure of one line names it.
    const auto fail_at = [&fail](int line, std::string_view message) {
        fail(message);
        Note_Failed_Line(line);
    };

    const Section_Range range = Section_Lines(Sec_Structural);
    for (int n = range.first; n <= range.last; ++n) {
        if (Is_Skipped_Line(Input_Line(n))) continue;
        const Instruction ins = Split_Instruction(n);
        const std::string& key = ins.keyword;
        const std::string& args = ins.arguments;

        if (key == "SPGR") {
            // The symbol as written; a "!" ends it. It must fit the record's
            // 20 characters: a longer symbol cut there could name another
            // group, so it is refused rather than cut (text after the symbol,
            // beyond a blank, is passed over as elsewhere).
            std::string_view text = text_after_keyword(n, 4);
            if (const auto bang = text.find('!'); bang != std::string_view::npos)
                text = text.substr(0, bang);
            text = trimmed(text);
            if (text.size() > Space_Group_Symbol_Length &&
                text[Space_Group_Symbol_Length - 1] != ' ' &&
                text[Space_Group_Symbol_Length] != ' ')
                return fail_at(n, "Error in space group symbol: it is longer than 20 characters");
            const std::string_view symbol =
                trimmed(text.substr(0, std::min(text.size(), Space_Group_Symbol_Length)));
            rd.aver_spg_symbol = padded(symbol, Space_Group_Symbol_Length);
            symmetry::Set_SpaceGroup(symbol, rd.aver_spg);
            if (symmetry::Symmetry_Error())
                return fail_at(n, "Error in space group symbol: " + std::string(symbol));
            rd.aver_spg_given = true;

        } else if (key == "AVERCELL") {
            std::array<float, 6> p{};
            if (!Read_Reals(args, p)) return fail_at(n, "ERROR reading average cell parameters");
            rd.aver_cell_parameters = p;
            rd.aver_cell_given = true;
            crystal::Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, rd.aver_cell);
            aver_cell_bad = crystal::Cell_Error();

        } else if (key == "QSC_CMD") {
            if (rd.scene_cmd_count >= Scene_Command_Lines)
                return fail_at(n, "ERROR: too many QSC_CMD lines, at most 40 are allowed");
            ++rd.scene_cmd_count;
            if (contains(args, "SEQ")) rd.scene_seq = true;
            const std::string_view text = text_after_keyword(n, 7);
            // A CONN command is copied into the scene file as the bond line
            // "E1 E2 dmin dmax": a distance written that does not read would
            // be copied as written, so it is refused here with its line.
            if (const std::string why = conn_fault(text); !why.empty()) return fail_at(n, why);
            rd.scene_cmd[rd.scene_cmd_count - 1] = padded(
                text.substr(0, std::min(text.size(), Scene_Command_Text)), Scene_Command_Length);
            // A layer sequence that does not read would give no scene at the
            // end of the run: it stops the run here, with its line.
            std::vector<int> types;
            if (Read_Scene_Sequence(rd.scene_cmd[rd.scene_cmd_count - 1], Scene_Sequence_Room(), types) ==
                Scene_Sequence::Unread)
                return fail_at(n, "ERROR reading the sequence of layers of QSC_CMD SEQ");

        } else if (key == "CALCAVERCELL") {
            console_line(" => An average cell will be calculated at the end of the refinement.");
            int count = 0;
            if (!Read_Integers(args, std::span<int>(&count, 1)))
                return fail_at(n,
                    "ERROR reading the number of transition vectors for calculating the average "
                    "cell");
            if (count < 1 || count > Average_Cell_Layers)
                return fail_at(n,
                    "ERROR: the number of transition vectors for calculating the average cell must "
                    "lie between 1 and 31");
            rd.avcell_count = count;
            // The list is on the next line that does not begin with "!".
            int list_line = n + 1;
            while (list_line <= rd.line_count &&
                   left_adjusted(Input_Line(list_line)).starts_with('!'))
                ++list_line;
            if (list_line > rd.line_count ||
                !Read_Integers(
                    Input_Line(list_line),
                    std::span<int>(rd.avcell_list).first(static_cast<std::size_t>(count))))
                return fail_at(std::min(list_line, rd.line_count),
                    "ERROR reading the transition vectors for calculating the average cell");
            rd.avcell_list[static_cast<std::size_t>(count)] = rd.avcell_list[0];
            n = list_line;  // the lines taken are consumed
            rd.calc_avcell = true;

        } else if (key == "CELL") {
            float v[4];
            if (!Read_Reals(args, std::span<float>(v, 4)))
                return fail_at(n, "ERROR reading cell parameters");
            if (core::list_holds_more(args, 4)) Note_Extra_Values(ins, 4);
            in.cell_a = v[0];
            in.cell_b = v[1];
            in.cell_c = v[2];
            in.cell_gamma =
                static_cast<float>(static_cast<double>(v[3]) * (std::numbers::pi / 180.0));
            std::copy(v, v + 4, slots(tab.global_value, 11, 4).begin());  // gamma in degrees
            if (!Read_Code_Line(n, slots(tab.global_code, 11, 4)))
                return fail_at(n + 1, "ERROR reading the refinement codes of the cell parameters");
            ++n;
            have_cell = true;

        } else if (key == "SYMM") {
            if (is_blank(args)) return fail_at(n, "ERROR reading the SYMM instruction");
            // The word ends at a blank or at a comma (free format).
            const auto blank = args.find_first_of(" ,");
            const std::string_view word = std::string_view(args).substr(0, blank);
            const std::string_view rest = blank == std::string::npos
                                              ? std::string_view()
                                              : std::string_view(args).substr(blank);
            in.laue_symbol = padded(word, Input_Line_Length);
            float percent = 1;
            if (!Read_Reals(rest, std::span<float>(&percent, 1))) percent = 1;
            in.sym_tolerance = percent / 100.0f;
            // A word outside the table would leave the Laue number of an
            // earlier line (or of none) under the symbol written, which the
            // listing then shows: it is refused with its line.
            const auto laue = std::find_if(std::begin(Laue_Words), std::end(Laue_Words),
                                           [&word](const Laue_Word& w) { return w.word == word; });
            if (laue == std::end(Laue_Words)) {
                std::string words;
                for (const Laue_Word& w : Laue_Words) words += " " + std::string(w.word);
                return fail_at(n, "ERROR: " + std::string(word) + " is no SYMM word:" + words);
            }
            in.laue_index = laue->index;
            have_symmetry = true;

        } else if (key == "NLAYERS") {
            int types = 0;
            if (!Read_Integers(args, std::span<int>(&types, 1)))
                return fail_at(n, "ERROR reading number of layer types");
            if (types == 0) return fail_at(n, "ERROR reading number of layer types. It can not be zero.");
            if (types < 1 || types > Input_Layer_Types)
                return fail_at(n, "ERROR reading number of layer types: it must lie between 1 and 20");
            in.n_types = types;
            have_types = true;

        } else if (key == "LWIDTH") {
            if (contains(args, "INFINITE")) {
                in.finite_width = false;  // a later LWIDTH line replaces an earlier one
            } else {
                if (is_blank(args))
                    return fail_at(n,
                        "ERROR: No parameter in the Layer width instruction: this must be given!");
                // Read into the fields themselves: a single width leaves the
                // other as it was, and a zero there is reported as such.
                float d[2] = {in.diameter_a, in.diameter_b};
                const bool read = Read_Reals(args, std::span<float>(d, 2));
                in.diameter_a = d[0];
                in.diameter_b = d[1];
                tab.global_value[14] = d[0];
                tab.global_value[15] = d[1];
                in.finite_width = true;
                if (d[0] == 0 || d[1] == 0)
                    return fail_at(n,
                        "ERROR reading layer width parameters: width along a or b cannot be zero");
                if (!read) return fail_at(n, "ERROR reading layer width parameters");
                if (!Read_Code_Line(n, slots(tab.global_code, 15, 2)))
                    return fail_at(n + 1, "ERROR reading the refinement codes of layer width parameters");
                ++n;
            }
            have_width = true;

        } else {
            Note_Unknown_Keyword(ins);
        }
    }
    if (!(have_cell && have_symmetry && have_types && have_width))
        return fail(
            "ERROR: cell parameters, Laue symmetry, number of layer types, or layers width "
            "missing!");

    // The average cell sums the stacking vectors between the listed layer
    // types, so each must be a declared layer type.
    if (rd.calc_avcell)
        for (int k = 0; k < rd.avcell_count; ++k)
            if (rd.avcell_list[static_cast<std::size_t>(k)] < 1 ||
                rd.avcell_list[static_cast<std::size_t>(k)] > in.n_types)
                return fail(
                    "ERROR: a layer in the list for calculating the average cell is not one of "
                    "the " +
                    std::to_string(in.n_types) + " layer types");

    // The Bragg positions of the profile file are computed in the given
    // average cell unless one is computed from the layer list: parameters
    // that span no cell are refused then.
    if (rd.aver_cell_given && aver_cell_bad && !rd.calc_avcell)
        return fail("ERROR in average cell parameters: Bad cell parameters");
}

}  // namespace kestrel::stackfit
