// SPDX-License-Identifier: GPL-3.0-or-later
// CIF item readers: tag searches over a range of lines, quote and next-line
// rules, the Hermann-Mauguin suffix rewrite, operators and the formula sum.
#include "kestrel/formats/cif_items.hpp"
#include "cif_common.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kestrel::formats {

using core::adjustl;
using core::is_blank;
using core::trim;
using core::trim_right;

namespace cif_detail {

// One pass that remembers the open quote character, 0 outside a quoted word. In "'C6 #H6' # note"
// the first "#" follows a blank but lies inside the quotes and is kept; the second ends the
// result. A quote that never closes keeps the whole line. The result is a view into the argument
// and must not outlive it.
std::string_view without_comment(std::string_view line) {
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const bool word_start = i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t';
        if (quote != 0) {
            // A quote closes its word only when a blank or the end follows it.
            if (c == quote && (i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t'))
                quote = 0;
        } else if (word_start && (c == '\'' || c == '"')) {
            quote = c;
        } else if (word_start && c == '#') {
            return line.substr(0, i);
        }
    }
    return line;
}

std::size_t tag_position(std::string_view line, std::string_view key) {
    // An empty key would be found at position 0 of a line, so it is refused first.
    if (key.empty()) return std::string_view::npos;
    const std::string text = core::Lower_Case(without_comment(line));
    const std::string k = core::Lower_Case(key);
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // A hit inside a longer name is passed over and the search goes on one character later. For
    // "_cell_length_a" in "_cell_length_a_x _cell_length_a 5" the hit at 0 is followed by "_" and
    // rejected; the one at 17 is accepted. tag_value applies this offset to its own, unlowered
    // line.
    for (std::size_t at = text.find(k); at != std::string::npos; at = text.find(k, at + 1)) {
        const std::size_t after = at + k.size();
        if ((at == 0 || blank(text[at - 1])) && (after == text.size() || blank(text[after])))
            return at;
    }
    return std::string_view::npos;
}

bool tag_found(std::span<const std::string> lines, int index, int last, std::string_view key) {
    // The sign is tested before the cast, as a negative index would become a huge unsigned one.
    if (index < 0 || index > last || index >= static_cast<int>(lines.size())) return false;
    const std::string line = adjustl(lines[static_cast<std::size_t>(index)]);
    if (is_blank(line) || line[0] == '!') return false;
    return tag_position(line, key) != std::string_view::npos;
}

int find_tag(std::span<const std::string> lines, int first, int last, std::string_view key) {
    // With no lines the end is -1 and the loop does not run; a last beyond the lines is brought
    // back to the final one.
    const int end = std::min(last, static_cast<int>(lines.size()) - 1);
    for (int i = std::max(first, 0); i <= end; ++i)
        if (tag_found(lines, i, last, key)) return i;
    return -1;
}

std::string line_at(std::span<const std::string> lines, int index, int last) {
    const int held = static_cast<int>(lines.size());
    if (index < 0 || index >= held || index > last) return {};
    return std::string(trim_right(adjustl(lines[static_cast<std::size_t>(index)])));
}

Tag_Value tag_value(std::span<const std::string> lines, int& first, int last,
                    std::string_view key, bool next_line) {
    Tag_Value v;
    const int at = find_tag(lines, first, last, key);
    if (at < 0) return v;
    v.found = true;
    // Moves first only on success, so a caller can try another tag from the same place after a
    // failure. The line stays that of the tag even when the text comes from the line below.
    v.line = first = at;
    const std::string line = adjustl(lines[static_cast<std::size_t>(at)]);
    const std::string_view text = without_comment(line);
    v.text = std::string(trim(text.substr(tag_position(line, key) + key.size())));
    // The next line is taken as it stands, with any comment and without a check that it is not
    // another item; callers that need the check, such as find_cif_cell_items, pass false and look
    // for themselves.
    if (next_line && v.text.empty()) v.text = line_at(lines, first + 1, last);
    return v;
}

void store_text(std::string& dst, std::string_view src) {
    // An empty dst has no declared length and takes the size of the text. Otherwise the existing
    // size is the field width, so storing "" leaves blanks in a sized string and does not shorten
    // it.
    if (dst.empty())
        dst.assign(trim_right(src));
    else
        core::assign_fixed(dst, src);
}

}  // namespace cif_detail

using namespace cif_detail;

std::optional<std::string> Cif_Quoted_Text(std::string_view value) {
    // Takes what lies between the first and last mark of one kind, trying single quotes first. A
    // lone mark gives a equal to b and is passed over, so "O5'" in double quotes yields O5' from
    // the second turn. Two adjacent marks give an empty text, not nullopt.
    for (const char q : {'\'', '"'}) {
        const auto a = value.find(q);
        const auto b = value.rfind(q);
        if (a != std::string_view::npos && a < b) return std::string(value.substr(a + 1, b - a - 1));
    }
    return std::nullopt;
}

// Decides by the last two characters, compared in upper case, while the part kept retains its own
// case. "F d -3 m Z" loses its last letter and becomes "F d -3 m"; "F d -3 m Z1" becomes "F d -3 m
// :1"; "R 3 R" becomes "R 3 :R". In "P 21" the 1 follows a 2, so the symbol is returned unchanged.
std::string Rewrite_Cif_HM_Suffix(std::string_view symbol) {
    std::string s(trim_right(symbol));
    if (s.size() < 2) return s;
    const char l = static_cast<char>(std::toupper(static_cast<unsigned char>(s.back())));
    const char p = static_cast<char>(std::toupper(static_cast<unsigned char>(s[s.size() - 2])));
    // A suffix already in the builder's notation (":R", ":1", ":H") stays.
    if (p == ':') return s;
    const std::string cut1 = s.substr(0, s.size() - 1);
    const std::string cut2 = s.substr(0, s.size() - 2);
    const auto bare = [](const std::string& t) { return std::string(trim_right(t)); };
    switch (l) {
    case '1':
        return (p == 'Z' || p == 'S') ? cut2 + ":1" : s;
    case 'S':
    case 'Z':
        if (p == 'H') return bare(cut2);
        if (p == 'R') return cut2 + ":R";
        return bare(cut1);
    case 'R':
        if (p == 'H') return bare(cut2);
        return cut1 + ":R";
    default:
        return s;
    }
}

std::array<Cif_Cell_Item, 6> find_cif_cell_items(std::span<const std::string> lines, int first,
                                                 int last) {
    std::array<Cif_Cell_Item, 6> items;
    for (std::size_t k = 0; k < 6; ++k) {
        Cif_Cell_Item& item = items[k];
        // Each tag is searched from the same first through a copy, so the six items may stand in
        // any order in the file.
        int from = first;
        Tag_Value v = tag_value(lines, from, last, cif_cell_tags[k], false);
        if (!v.found) continue;
        item.line = v.line;
        if (v.text.empty()) {
            // A CIF value may stand on the line after its tag, unless that
            // line opens another item, loop or block.
            const std::string next = line_at(lines, v.line + 1, last);
            const std::string lower = core::Lower_Case(next);
            if (!next.empty() && next[0] != '_' && !lower.starts_with("loop_") &&
                !lower.starts_with("data_"))
                v.text = std::string(trim(without_comment(next)));
        }
        item.text = v.text;
        // Set before the checks: leaving the loop early from here on means the tag exists but its
        // value does not serve, which differs from an absent tag. "5.43 (1)" ends here because it
        // is two words.
        item.state = Cif_Cell_Item::State::unreadable;
        // Exactly one word, read as a number with its uncertainty.
        if (v.text.empty() || v.text.find_first_of(" \t") != std::string::npos) continue;
        float values[2] = {};
        float sigmas[2] = {};
        int n = 0;
        const bool read = core::Read_Values_With_Sigma(v.text, values, sigmas, n);
        if (!read || n != 1 || !std::isfinite(values[0]) || !std::isfinite(sigmas[0])) continue;
        item.state = Cif_Cell_Item::State::found;
        item.value = values[0];
        item.sigma = sigmas[0];
    }
    return items;
}

// Begins with a cell of unit edges and right angles and replaces only the items that could be
// read; the others keep their default and a sigma of 0. To tell a default from a value, use
// find_cif_cell_items and its states. first ends at the line of the last readable item in tag
// order, and does not move when there is none.
void Read_Cif_Cell(std::span<const std::string> lines, int& first, int last,
                   std::array<float, 6>& cell, std::array<float, 6>* sigmas) {
    cell = {1.0f, 1.0f, 1.0f, 90.0f, 90.0f, 90.0f};
    std::array<float, 6> sig{};
    const std::array<Cif_Cell_Item, 6> items = find_cif_cell_items(lines, first, last);
    for (std::size_t k = 0; k < 6; ++k) {
        if (items[k].state != Cif_Cell_Item::State::found) continue;
        cell[k] = items[k].value;
        sig[k] = items[k].sigma;
        first = items[k].line;
    }
    if (sigmas) *sigmas = sig;
}

namespace {

// A plain number after the tag, when there is exactly one.
std::optional<float> one_plain_number(std::span<const std::string> lines, int& first, int last,
                                      std::string_view key, int* integer_part = nullptr) {
    const Tag_Value v = tag_value(lines, first, last, key, false);
    if (!v.found) return std::nullopt;
    float values[2] = {};
    int parts[2] = {};
    int n = 0;
    // No number, or more than one, counts as no value, and the caller's default stands; first has
    // by then moved to the tag's line all the same.
    if (!core::GETNUM(v.text, values, parts, n) || n != 1) return std::nullopt;
    if (integer_part) *integer_part = parts[0];
    return values[0];
}

}  // namespace

void Read_Cif_Wavelength(std::span<const std::string> lines, int& first, int last,
                         float& wavelength) {
    // Set before the search, so an absent tag or a value that is not a single number leaves this
    // wavelength.
    wavelength = 0.71073f;
    if (const auto v = one_plain_number(lines, first, last, "_diffrn_radiation_wavelength"))
        wavelength = *v;
}

void Read_Cif_Z(std::span<const std::string> lines, int& first, int last, int& z) {
    z = 0;
    int part = 0;
    // Takes the integer that GETNUM reports beside the float, so no rounding is needed here.
    if (one_plain_number(lines, first, last, "_cell_formula_units_Z", &part)) z = part;
}

void Read_Cif_Chemical_Name(std::span<const std::string> lines, int& first, int last,
                            std::string& name) {
    Tag_Value v = tag_value(lines, first, last, "_chemical_name_common", false);
    // The systematic name is tried when the common one is absent or has nothing on its tag line.
    // Quotes are removed if present; unlike a symbol in quoted_symbol, unquoted text is also
    // accepted.
    if (v.text.empty()) v = tag_value(lines, first, last, "_chemical_name_systematic", false);
    std::string out;
    if (!v.text.empty() && v.text != "; ?" && v.text != "#")
        out = Cif_Quoted_Text(v.text).value_or(v.text);
    store_text(name, out);
}

void Read_Cif_Title(std::span<const std::string> lines, int& first, int last, std::string& title) {
    const Tag_Value v = tag_value(lines, first, last, "_publ_section_title", true);
    std::string out;
    if (v.found && v.text != "; ?" && v.text != "#") {
        std::string value = v.text;
        // ";" opening a text field, "?" or nothing: the title is two lines on.
        if (value.size() <= 3) value = line_at(lines, v.line + 2, last);
        out = Cif_Quoted_Text(value).value_or(value);
    }
    store_text(title, out);
}

namespace {

std::string quoted_symbol(std::string_view value) {
    // Only quoted text counts as a symbol; an unquoted value gives an empty string.
    if (value.empty() || value == "?" || value == "#") return {};
    return std::string(trim(Cif_Quoted_Text(value).value_or(std::string())));
}

}  // namespace

void Read_Cif_HM(std::span<const std::string> lines, int& first, int last, std::string& symbol) {
    const int start = first;
    Tag_Value old_tag = tag_value(lines, first, last, cif_tag_hm_old, false);
    std::string value = old_tag.text;
    if (value.empty()) {
        // The second tag may stand above the first, so its search starts again from the original
        // place. The order of preference is: old tag's line, new tag's line, line below the new
        // tag, and line below the old tag only when the new one is absent.
        first = start;
        const Tag_Value new_tag = tag_value(lines, first, last, cif_tag_hm_new, false);
        value = new_tag.text;
        if (value.empty()) {
            if (new_tag.found)
                value = line_at(lines, new_tag.line + 1, last);
            else if (old_tag.found) {
                first = old_tag.line;
                value = line_at(lines, old_tag.line + 1, last);
            }
        }
    }
    std::string s = quoted_symbol(value);
    s = std::string(trim(s)).size() >= 2 ? Rewrite_Cif_HM_Suffix(s) : s;
    store_text(symbol, s);
}

void Read_Cif_Hall(std::span<const std::string> lines, int& first, int last, std::string& symbol) {
    // Unlike Read_Cif_HM, the line below the old tag is tried before the new tag is looked for.
    const Tag_Value old_tag = tag_value(lines, first, last, cif_tag_hall_old, true);
    std::string value = old_tag.text;
    if (value.empty()) {
        if (old_tag.found) first = old_tag.line;
        value = tag_value(lines, first, last, cif_tag_hall_new, true).text;
    }
    store_text(symbol, quoted_symbol(value));
}

void Read_Cif_Symmetry(std::span<const std::string> lines, int& first, int last, int& count,
                       std::span<std::string> operators) {
    count = 0;
    for (auto& op : operators) store_text(op, "");
    const int start = first;
    Tag_Value tag = tag_value(lines, first, last, cif_tag_symop_old, false);
    // A tag heading a loop has no text on its line, so the new tag is then tried as well and wins
    // if present; otherwise the old one is kept. The separate start leaves first at the old tag
    // when the second search fails.
    if (!tag.found || tag.text.empty()) {
        int from = start;
        const Tag_Value second = tag_value(lines, from, last, cif_tag_symop_new, false);
        if (second.found) {
            tag = second;
            first = from;
        }
    }
    if (!tag.found) return;
    // Accepts only the quoted part, so "1 'x, y, z'" gives x, y, z and an unquoted loop name is
    // skipped. Operators beyond the size of the span are dropped and count stops at that size.
    auto take = [&](std::string_view value) {
        if (value.empty() || value[0] == '#' || value[0] == '?') return;
        const auto op = Cif_Quoted_Text(value);
        if (!op || count >= static_cast<int>(operators.size())) return;
        store_text(operators[static_cast<std::size_t>(count)], *op);
        ++count;
    };
    take(tag.text);
    const int end = std::min(last, static_cast<int>(lines.size()) - 1);
    for (int i = tag.line + 1; i <= end; ++i) {
        const std::string line = line_at(lines, i, last);
        // A blank line ends the list and first moves past it. If the range ends without one, first
        // remains at the tag.
        if (line.empty()) {
            first = i + 1;
            return;
        }
        take(line);
    }
}

void Read_Cif_Formula_Sum(std::span<const std::string> lines, int& first, int last, int& count,
                          std::span<std::string> symbols, std::optional<std::span<float>> counts) {
    count = 0;
    for (auto& s : symbols) store_text(s, "");
    if (counts)
        for (float& c : *counts) c = 0.0f;
    const Tag_Value v = tag_value(lines, first, last, "_chemical_formula_sum", true);
    if (!v.found || v.text.empty() || v.text[0] == '?') return;
    // The formula must be in single quotes; without a pair of them count stays 0 and the outputs
    // stay cleared.
    const auto a = v.text.find('\'');
    const auto b = v.text.rfind('\'');
    if (a == std::string::npos || a >= b) return;
    constexpr int table_size = 15;
    std::array<std::string, table_size> words;
    // Ten blanks give each word its field width; the padding is trimmed again when the word is
    // used.
    for (auto& w : words) w.assign(10, ' ');
    int n = 0;
    core::Split_Words_Quoted(std::string_view(v.text).substr(a + 1, b - a - 1), words, n);
    // Keeps the index within the word table and then within the caller's symbols; elements beyond
    // either are left out.
    n = std::clamp(n, 0, table_size);
    n = std::min(n, static_cast<int>(symbols.size()));
    auto as_count = [](std::string_view t) -> std::optional<float> {
        if (t.empty()) return std::nullopt;
        const char c = t[0];
        // The first character is tested so that the rest of a two-letter symbol, such as "a2" from
        // Ca2, is not offered as a number.
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-'))
            return std::nullopt;
        float values[2] = {};
        int parts[2] = {};
        int k = 0;
        if (!core::GETNUM(t, values, parts, k) || k != 1) return std::nullopt;
        return values[0];
    };
    for (int i = 0; i < n; ++i) {
        const std::string w(trim_right(words[static_cast<std::size_t>(i)]));
        std::string symbol = w.substr(0, 2);
        float number = 1.0f;
        if (w.size() == 1) {
            symbol = w;
        } else if (w.size() == 2) {
            if (const auto c = as_count(w.substr(1))) {
                symbol = w.substr(0, 1);
                number = *c;
            }
        } else if (w.size() >= 3) {
            // A one-letter symbol is tried first, then a two-letter one: "C12" gives C and 12,
            // while "Ca2" fails with "a2" and succeeds with "2", giving Ca and 2. "Cl" and "O"
            // have no number and count as 1.
            if (const auto c = as_count(w.substr(1))) {
                symbol = w.substr(0, 1);
                number = *c;
            } else if (const auto c2 = as_count(w.substr(2))) {
                number = *c2;
            }
        }
        store_text(symbols[static_cast<std::size_t>(i)], symbol);
        // counts may be absent or shorter than symbols; numbers without a place are dropped while
        // the symbol is still stored.
        if (counts && i < static_cast<int>(counts->size())) (*counts)[static_cast<std::size_t>(i)] = number;
    }
    count = n;
}

}  // namespace kestrel::formats
