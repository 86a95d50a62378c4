// SPDX-License-Identifier: GPL-3.0-or-later
// CIF structure reader: data blocks, atom-site and anisotropic loops, group
// from symbol, Hall symbol or operators, completion of the atoms.
#include "kestrel/formats/cif_structure.hpp"
#include "cif_common.hpp"
#include "species_symbol.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/crystal/adp.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/formats/cif_items.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kestrel::formats {

using core::adjustl;
using core::is_blank;
using core::trim_right;
using namespace cif_detail;

namespace {

constexpr float eight_pi2 = 78.95683f;
// The words of one loop row. CIF lines reach 2048 characters: a row of a wide
// loop keeps every column the reader takes.
constexpr int word_table_size = 128;
constexpr int word_length = 40;
// A row gathered over several lines is kept to this length.
constexpr std::size_t row_text_length = 4096;
constexpr int max_operators = 192;
constexpr int operator_length = 60;

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The row of an atom loop being gathered over one or more lines.
struct Row_Reader {
    std::array<std::string, word_table_size> words;
    int count = 0;
    std::string text;
    // For each line taken: the words of the row once it was added, and its
    // index, so that a word's line can be named.
    std::vector<std::pair<int, int>> line_ends;

    Row_Reader() {
        for (auto& w : words) w.assign(word_length, ' ');
    }
    // The word of 1-based column position, "?" beyond the words found.
    std::string word(int position) const {
        if (position < 1 || position > count) return "?";
        return std::string(core::trim(words[static_cast<std::size_t>(position - 1)]));
    }
    // The 1-based number of the line that holds the word of that position.
    int line_of(int position) const {
        for (const auto& [words_so_far, index] : line_ends)
            if (words_so_far >= position) return index + 1;
        return line_ends.empty() ? 0 : line_ends.back().second + 1;
    }
};

enum class Row_Step { next_line, complete, end, unbalanced };

// Adds line to the row; "complete" when the row holds at least needed words.
Row_Step add_line(Row_Reader& row, std::string_view raw_line, int index, int needed) {
    const std::string line = adjustl(raw_line);
    // A new tag, loop or block ends the rows even after a short row, whose
    // words would otherwise run into the next loop's header.
    if (line[0] == '_' || starts_with(line, "loop_") || starts_with(line, "data_") ||
        starts_with(line, "save_") || starts_with(line, "global_"))
        return Row_Step::end;
    // A blank line is white space between values, as in any CIF: ending the
    // rows there would drop the atoms after it without a word.
    if (is_blank(line)) return Row_Step::next_line;
    std::string t = std::string(trim_right(row.text));
    t = adjustl(t.empty() ? line : t + " " + line);
    if (t.size() > row_text_length) t.resize(row_text_length);
    row.text = t;
    if (row.text[0] == '#' || row.text[0] == '?') {
        row.text.clear();
        row.line_ends.clear();
        return Row_Step::next_line;
    }
    core::Split_Words_Quoted(row.text, row.words, row.count);
    // A double quote without its pair would hold every later line in this
    // row: the row cannot be read.
    if (core::Text_Error_Flag() && core::Text_Error_Message().starts_with("Non balanced")) {
        row.line_ends.emplace_back(0, index);
        return Row_Step::unbalanced;
    }
    row.count = std::clamp(row.count, 0, word_table_size);
    row.line_ends.emplace_back(row.count, index);
    return row.count < needed ? Row_Step::next_line : Row_Step::complete;
}

// A CIF value: a number, the unknown "?" or inapplicable ".", or a word that
// is no number (a number beyond the range of a real included).
enum class Value_State { number, unknown, unreadable };

struct Value_Sigma {
    float value = 0.0f;
    float sigma = 0.0f;
    Value_State state = Value_State::number;
};

Value_Sigma read_value(std::string_view word) {
    if (word == "?" || word == ".") return {0.0f, 0.0f, Value_State::unknown};
    float v[1] = {};
    float s[1] = {};
    int n = 0;
    if (!core::Read_Values_With_Sigma(word, v, s, n) || n != 1 || !std::isfinite(v[0]) || !std::isfinite(s[0]))
        return {0.0f, 0.0f, Value_State::unreadable};
    return {v[0], s[0]};
}

// Where a value of a loop row stands: the atom, the row (from 1) and the line.
std::string row_place(std::string_view label, int row, int line) {
    return "atom " + std::string(core::trim(label)).substr(0, 20) + " (row " + std::to_string(row) +
           ", line " + std::to_string(line) + ")";
}

// The message for a row that cannot be read: a quote without its pair, or a
// row that the end of the loop cuts short (its atom would be lost).
std::string refused_row(std::string_view loop, const Row_Reader& row, int number, Row_Step step,
                        int needed) {
    const int line = row.line_ends.empty() ? 0 : row.line_ends.front().second + 1;
    const std::string where =
        std::string(loop) + " row " + std::to_string(number) + " (line " + std::to_string(line) + ")";
    if (step == Row_Step::unbalanced) return where + " has a quote without its pair";
    return where + " ends after " + std::to_string(row.count) + " of the " + std::to_string(needed) +
           " values its columns need";
}

// The message for a value that cannot be used: "?" or "." where the value is
// needed, or a word that is no number.
std::string refused_value(std::string_view tag, std::string_view word, Value_State state,
                          const std::string& place) {
    const std::string w(word.substr(0, 20));
    if (state == Value_State::unknown)
        return "The " + std::string(tag) + " value '" + w + "' (unknown) of " + place +
               " gives no position";
    return "The " + std::string(tag) + " value '" + w + "' of " + place + " is not a number";
}

// The header of the loop that holds the column tag `column` (a line that,
// left-justified, begins with it, compared exactly): it begins at the first
// line of the run of lines beginning with one of header_prefixes that holds
// that line. Column positions are assigned by exact-case prefixes; returns the
// first row's index (> last when the header runs to the end), or -1 without
// such a loop. A loop is thus found by its columns wherever it stands.
template <std::size_t N>
int read_header(std::span<const std::string> lines, int first, int last, std::string_view column,
                std::initializer_list<std::string_view> header_prefixes,
                const std::array<std::string_view, N>& tags,
                std::initializer_list<std::string_view> unread, std::array<int, N>& columns) {
    columns.fill(0);
    const int end = std::min(last, static_cast<int>(lines.size()) - 1);
    auto line_of = [&](int i) { return adjustl(lines[static_cast<std::size_t>(i)]); };
    auto in_header = [&](const std::string& line) {
        return std::any_of(header_prefixes.begin(), header_prefixes.end(),
                           [&](std::string_view p) { return starts_with(line, p); });
    };
    int at = -1;
    for (int i = std::max(first, 0); i <= end && at < 0; ++i)
        if (starts_with(line_of(i), column)) at = i;
    if (at < 0) return -1;
    int begin = at;
    while (begin > std::max(first, 0) && in_header(line_of(begin - 1))) --begin;
    int position = 0;
    for (int i = begin; i <= end; ++i) {
        const std::string line = line_of(i);
        ++position;
        bool matched = false;
        for (std::size_t k = 0; k < N && !matched; ++k)
            if (starts_with(line, tags[k])) {
                columns[k] = position;
                matched = true;
            }
        for (const auto u : unread)
            if (!matched && starts_with(line, u)) matched = true;
        if (!matched) return i;
    }
    return end + 1;
}

}  // namespace

void Read_Cif_Atoms(std::span<const std::string> lines, int& first, int last, int& count,
                    crystal::Atom_List& atoms) {
    count = 0;
    crystal::Free_Atom_List(atoms);
    atoms.Num_Atoms = 0;
    // The working list grows with the rows found, not with the block's lines.
    std::vector<crystal::Atom_Record> work;

    enum { label, type, fx, fy, fz, occ, uiso, biso };
    // A loop that gives B in place of U still gives each atom its
    // displacement: without it every atom would come back with Biso 0.
    static constexpr std::array<std::string_view, 8> site_tags = {
        "_atom_site_label",  "_atom_site_type_symbol", "_atom_site_fract_x",
        "_atom_site_fract_y", "_atom_site_fract_z",    "_atom_site_occupancy",
        "_atom_site_U_iso_or_equiv", "_atom_site_B_iso_or_equiv"};
    std::array<int, 8> col{};
    const int end = std::min(last, static_cast<int>(lines.size()) - 1);
    const int block_first = first;
    const int row0 = read_header(lines, first, last, "_atom_site_fract_x",
                                 {"_atom_site_", "_oxford_atom_site_"}, site_tags,
                                 {"_atom_site_", "_oxford_atom_site_"}, col);
    if (row0 < 0 || col[fx] == 0 || col[fy] == 0 || col[fz] == 0) {
        Set_Format_Error(" Error reading atoms");
        return;
    }
    // A row is complete when it reaches the last column taken: a shorter
    // row continues on the next line.
    const int needed = *std::max_element(col.begin(), col.end());

    Row_Reader row;
    int i = row0;
    int rows = 0;
    for (; i <= end; ++i) {
        const Row_Step step = add_line(row, lines[static_cast<std::size_t>(i)], i, needed);
        if (step == Row_Step::unbalanced) {
            Set_Format_Error(refused_row("Atom-site", row, rows + 1, step, needed));
            return;
        }
        if (step == Row_Step::end) break;
        if (step == Row_Step::next_line) continue;
        ++rows;
        crystal::Atom_Record a;
        crystal::Reset_Atom_Record(a);
        if (col[label]) core::assign_fixed(a.Label, row.word(col[label]));
        if (col[type]) {
            const std::string w = row.word(col[type]);
            core::assign_fixed(a.Scatt_Symbol, w);
            a.Chem_Symbol = detail::species_symbol(w);
        } else {
            a.Chem_Symbol = detail::species_symbol(core::trim(a.Label));
            core::assign_fixed(a.Scatt_Symbol, a.Chem_Symbol);
        }
        // A coordinate must be a number; an occupancy or a displacement left
        // unknown takes what a gni atom line without it takes (a full site,
        // Biso 0), with a note; any other word is refused.
        auto value_of = [&](int which, bool needed_value) -> std::optional<Value_Sigma> {
            const std::string w = row.word(col[which]);
            const Value_Sigma v = read_value(w);
            if (v.state == Value_State::number) return v;
            const std::string place = row_place(a.Label, rows, row.line_of(col[which]));
            if (v.state == Value_State::unknown && !needed_value) {
                Add_Format_Note("The " + std::string(site_tags[which]) + " value '" + w + "' of " +
                                place + (which == occ ? ": the site is taken as fully occupied"
                                                      : ": Uiso 0 is taken"));
                // Kept unknown, so that the caller leaves its default.
                return Value_Sigma{0.0f, 0.0f, Value_State::unknown};
            }
            Set_Format_Error(refused_value(site_tags[which], w, v.state, place));
            return std::nullopt;
        };
        for (int k = 0; k < 3; ++k) {
            const std::optional<Value_Sigma> v = value_of(fx + k, true);
            if (!v) return;
            a.Coords[k] = v->value;
            a.Coords_Sigma[k] = v->sigma;
        }
        a.Occ = 1.0f;
        a.Occ_Sigma = 0.0f;
        if (col[occ]) {
            const std::optional<Value_Sigma> v = value_of(occ, false);
            if (!v) return;
            if (v->state == Value_State::number) {
                a.Occ = v->value;
                a.Occ_Sigma = v->sigma;
            }
        }
        if (col[uiso]) {
            const std::optional<Value_Sigma> v = value_of(uiso, false);
            if (!v) return;
            a.Uequiv = v->value;
            a.Biso = eight_pi2 * v->value;
            a.Biso_Sigma = eight_pi2 * v->sigma;
        } else if (col[biso]) {
            const std::optional<Value_Sigma> v = value_of(biso, false);
            if (!v) return;
            a.Uequiv = v->value / eight_pi2;
            a.Biso = v->value;
            a.Biso_Sigma = v->sigma;
        }
        a.Aniso_Kind = "u_ij";
        work.push_back(std::move(a));
        row = Row_Reader();
    }
    if (row.count > 0 && !row.line_ends.empty()) {
        Set_Format_Error(refused_row("Atom-site", row, rows + 1, Row_Step::end, needed));
        return;
    }
    first = i;

    enum { alabel, u11, u22, u33, u12, u13, u23 };
    static constexpr std::array<std::string_view, 7> aniso_tags = {
        "_atom_site_aniso_label", "_atom_site_aniso_U_11", "_atom_site_aniso_U_22",
        "_atom_site_aniso_U_33",  "_atom_site_aniso_U_12", "_atom_site_aniso_U_13",
        "_atom_site_aniso_U_23"};
    std::array<int, 7> acol{};
    // The anisotropic loop may stand before the atom-site loop too.
    const int arow0 = read_header(lines, block_first, last, "_atom_site_aniso_U_11",
                                  {"_atom_site_aniso"}, aniso_tags, {"_atom_site_aniso"}, acol);
    if (arow0 >= 0 && std::all_of(acol.begin(), acol.end(), [](int c) { return c > 0; })) {
        // Labels are matched whole (Fe10 is not Fe100); the first atom of a
        // label repeated takes its row.
        const std::size_t label_width = crystal::Atom_Record{}.Label.size();
        std::unordered_map<std::string, std::size_t> first_by_key;
        for (std::size_t k = 0; k < work.size(); ++k)
            first_by_key.emplace(std::string(core::trim(work[k].Label)), k);
        Row_Reader arow;
        const int aneeded = *std::max_element(acol.begin(), acol.end());
        int arows = 0;
        for (int j = arow0; j <= end; ++j) {
            const Row_Step step = add_line(arow, lines[static_cast<std::size_t>(j)], j, aneeded);
            if (step == Row_Step::unbalanced) {
                Set_Format_Error(refused_row("Anisotropic", arow, arows + 1, step, aneeded));
                return;
            }
            if (step == Row_Step::end) break;
            if (step == Row_Step::next_line) continue;
            ++arows;
            std::string key = arow.word(acol[alabel]);
            // The record holds labels of Label's width: compare as stored.
            if (key.size() > label_width) key.resize(label_width);
            const auto hit = first_by_key.find(std::string(core::trim(key)));
            if (hit != first_by_key.end()) {
                auto& a = work[hit->second];
                // An unknown tensor component leaves the atom isotropic, as a
                // gni atom without its anisotropic line; a word that is no
                // number is refused.
                std::array<Value_Sigma, 6> u{};
                bool unknown = false;
                for (int k = 0; k < 6; ++k) {
                    const std::string w = arow.word(acol[u11 + k]);
                    u[static_cast<std::size_t>(k)] = read_value(w);
                    const Value_State state = u[static_cast<std::size_t>(k)].state;
                    const std::string place = row_place(a.Label, arows, arow.line_of(acol[u11 + k]));
                    if (state == Value_State::unreadable) {
                        Set_Format_Error(refused_value(aniso_tags[static_cast<std::size_t>(u11 + k)], w,
                                                       state, place));
                        return;
                    }
                    if (state == Value_State::unknown && !unknown) {
                        unknown = true;
                        Add_Format_Note("The " + std::string(aniso_tags[static_cast<std::size_t>(u11 + k)]) +
                                        " value '" + w + "' of " + place +
                                        ": the atom is kept isotropic");
                    }
                }
                if (!unknown) {
                    for (std::size_t k = 0; k < 6; ++k) {
                        a.Aniso[k] = u[k].value;
                        a.Aniso_Sigma[k] = u[k].sigma;
                    }
                    a.Thermal_Kind = "aniso";
                    a.Biso = 0.0f;
                    a.Biso_Sigma = 0.0f;
                }
                first = j;
            }
            arow = Row_Reader();
        }
        if (arow.count > 0 && !arow.line_ends.empty()) {
            Set_Format_Error(refused_row("Anisotropic", arow, arows + 1, Row_Step::end, aneeded));
            return;
        }
    }

    count = static_cast<int>(work.size());
    if (count > 0) {
        atoms.Atoms = std::move(work);
        atoms.Num_Atoms = count;
    }
}

void Read_Structure_Cif(std::span<const std::string> lines, int line_count,
                        crystal::Crystal_Cell& cell, symmetry::Space_Group_Data& group,
                        crystal::Atom_List& atoms, std::optional<std::string_view> frame,
                        std::optional<int> phase) {
    Clear_Format_Error();
    Clear_Format_Notes();
    crystal::Free_Atom_List(atoms);
    atoms.Num_Atoms = 0;
    group = symmetry::Space_Group_Data{};
    const int n_lines = std::clamp(line_count, 0, static_cast<int>(lines.size()));
    lines = lines.first(static_cast<std::size_t>(n_lines));
    const int last_index = n_lines - 1;

    // Block k (0-based) runs from table[k] to table[k + 1], both included.
    std::array<int, Max_Cif_Phases + 1> table;
    table.fill(last_index);
    table[0] = 0;
    auto opens_block = [&](int i) {
        return starts_with(core::Lower_Case(adjustl(lines[static_cast<std::size_t>(i)])), "data_");
    };
    int first_block = -1;
    for (int i = 0; i < n_lines && first_block < 0; ++i)
        if (opens_block(i) &&
            !starts_with(core::Lower_Case(adjustl(lines[static_cast<std::size_t>(i)])), "data_global"))
            first_block = i;
    if (first_block >= 0) {
        int blocks = 0;
        for (int i = first_block; i < n_lines; ++i) {
            if (!opens_block(i)) continue;
            if (blocks == Max_Cif_Phases) {
                Set_Format_Error(" => Too many phases in this file ");
                return;
            }
            table[static_cast<std::size_t>(blocks++)] = i;
        }
    }
    const int n = phase.value_or(1);
    int block_first = last_index;
    int block_last = last_index;
    if (n >= 1 && n <= Max_Cif_Phases) {
        block_first = table[static_cast<std::size_t>(n - 1)];
        block_last = table[static_cast<std::size_t>(n)];
    }

    int first = block_first;
    // Every cell item must be there and readable: a default cell of 1 A and
    // 90 degrees is no cell of the structure.
    const std::array<Cif_Cell_Item, 6> items = find_cif_cell_items(lines, block_first, block_last);
    std::array<float, 6> p{};
    std::array<float, 6> s{};
    for (std::size_t k = 0; k < 6; ++k) {
        const Cif_Cell_Item& item = items[k];
        const std::string tag(cif_cell_tags[k]);
        const std::string where = " (line " + std::to_string(item.line + 1) + ")";
        switch (item.state) {
            case Cif_Cell_Item::State::missing:
                Set_Format_Error("No " + tag + " item in the data block");
                return;
            case Cif_Cell_Item::State::unreadable:
                Set_Format_Error("The " + tag + " value '" + item.text + "' is not a number" + where);
                return;
            case Cif_Cell_Item::State::found: break;
        }
        if (k < 3 && !(item.value > 0.0f)) {
            Set_Format_Error("The " + tag + " value " + item.text + " is not a positive length" + where);
            return;
        }
        if (k >= 3 && !(item.value > 0.0f && item.value < 180.0f)) {
            Set_Format_Error("The " + tag + " value " + item.text +
                             " is not an angle between 0 and 180 degrees" + where);
            return;
        }
        p[k] = item.value;
        s[k] = item.sigma;
    }
    crystal::Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, cell,
                                frame.value_or("A"), core::Vec3<float>{s[0], s[1], s[2]},
                                core::Vec3<float>{s[3], s[4], s[5]});
    // Angles each below 180 degrees may still span no volume (alpha > beta + gamma).
    if (crystal::Cell_Error() || !(cell.Cell_Volume > 0.0f) || !std::isfinite(cell.Cell_Volume)) {
        Set_Format_Error("The cell angles " + items[3].text + ", " + items[4].text + ", " +
                         items[5].text + " (_cell_angle_alpha, _beta, _gamma) span no volume");
        return;
    }

    first = block_first;
    int count = 0;
    Read_Cif_Atoms(lines, first, block_last, count, atoms);
    if (Format_Error_Flag()) return;

    // Preference: H-M symbol, Hall symbol, operators. A source the builder
    // rejects passes to the next one; when none builds a group, the first
    // source refused is the error: a read never ends with a group that has
    // no operators.
    std::string refused;
    auto tag_line = [&](std::initializer_list<std::string_view> tags, std::string& tag) {
        for (const std::string_view t : tags)
            if (const int at = find_tag(lines, block_first, block_last, t); at >= 0) {
                tag = std::string(t);
                return " (line " + std::to_string(at + 1) + ")";
            }
        return std::string();
    };
    auto note_refusal = [&](const std::string& what) {
        if (!refused.empty()) return;
        std::string why(core::trim(symmetry::Symmetry_Error_Message()));
        if (why.empty()) why = "no operators";
        refused = what + " gives no space group: " + why;
    };
    auto build = [&](std::string_view symbol, std::initializer_list<std::string_view> tags) {
        group = symmetry::Space_Group_Data{};
        symmetry::Set_SpaceGroup(symbol, group);
        if (!symmetry::Symmetry_Error() && group.General_Multiplicity > 0) return true;
        std::string tag;
        const std::string where = tag_line(tags, tag);
        note_refusal("The symbol '" + std::string(core::trim(symbol)) + "' of " + tag + where);
        return false;
    };
    std::string hm(20, ' ');
    first = block_first;
    Read_Cif_HM(lines, first, block_last, hm);
    bool built = false;
    if (!is_blank(hm)) built = build(hm, {cif_tag_hm_old, cif_tag_hm_new});
    std::string hall(20, ' ');
    if (!built) {
        first = block_first;
        Read_Cif_Hall(lines, first, block_last, hall);
        if (!is_blank(hall)) built = build(hall, {cif_tag_hall_old, cif_tag_hall_new});
    }
    if (!built) {
        std::vector<std::string> ops(max_operators, std::string(operator_length, ' '));
        int n_ops = 0;
        first = block_first;
        Read_Cif_Symmetry(lines, first, block_last, n_ops, ops);
        if (n_ops == 0 && is_blank(hm) && is_blank(hall)) {
            group = symmetry::Space_Group_Data{};
            Set_Format_Error(" => No Space Group/No Symmetry information in this file ");
            return;
        }
        if (n_ops > 0) {
            group = symmetry::Space_Group_Data{};
            symmetry::Set_SpaceGroup("  ", group, std::span<const std::string>(ops), n_ops, "GEN");
            built = !symmetry::Symmetry_Error() && group.General_Multiplicity > 0;
            if (!built) {
                std::string tag;
                const std::string where = tag_line({cif_tag_symop_old, cif_tag_symop_new}, tag);
                note_refusal("The operator list of " + tag + where);
            }
        }
    }
    if (!built) {
        group = symmetry::Space_Group_Data{};
        Set_Format_Error(refused);
        return;
    }

    const int general = group.General_Multiplicity;
    for (auto& a : atoms.Atoms) {
        a.Mult = symmetry::Position_Orbit(a.Coords, group);
        if (general > 0) {
            const float occ = static_cast<float>(a.Mult) * a.Occ / static_cast<float>(general);
            a.Occ = occ < 0.00001f ? static_cast<float>(a.Mult) / static_cast<float>(general) : occ;
        }
        if (a.Thermal_Kind == "aniso") {
            // Each standard uncertainty goes to the scale of its value: the
            // conversion scales each coefficient by 2 pi^2 a*_i a*_j.
            a.Aniso = crystal::Convert_U_Betas(a.Aniso, cell);
            a.Aniso_Sigma = crystal::Convert_U_Betas(a.Aniso_Sigma, cell);
            a.Aniso_Kind = "beta";
        } else {
            a.Biso = eight_pi2 * a.Uequiv;
        }
        // Numbers near the range of reals can overflow on conversion: such an
        // atom is refused rather than handed on with infinite values.
        const auto finite = [](const auto& values) {
            return std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); });
        };
        const float scalars[] = {a.Occ, a.Biso, a.Biso_Sigma, a.Uequiv};
        if (!finite(a.Coords) || !finite(a.Aniso) || !finite(a.Aniso_Sigma) || !finite(scalars)) {
            Set_Format_Error("The values of atom " + std::string(core::trim(a.Label)) +
                             " are not finite once converted");
            return;
        }
    }
}

}  // namespace kestrel::formats
