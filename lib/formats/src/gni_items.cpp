// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/gni_items.hpp"
#include "species_symbol.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/formats/formats_state.hpp"

#include <algorithm>
#include <cmath>

namespace kestrel::formats {

namespace {

using core::adjustl;
using core::fixed;
using core::is_blank;
using core::trim;

// Reads keyword lines and ATOM lines out of a 1-based, inclusive range of text lines. The keyword
// readers locate their line with find_key_line, turn its text into numbers through
// read_plain_numbers or read_sigma_values, and let the count of numbers decide what is accepted.
// Atoms take another path: read_atom_lines walks the range, Read_Atom_Line parses one line into a
// work record, and a callback stores it in the caller's list, which must be sized beforehand
// because it is filled but not grown. Failures go into the shared format error, so a caller has to
// test the flag before another reader clears it.
constexpr float default_wavelength = 1.54056f;

// The text of the keyword's line after the keyword's word, and the line.
struct Key_Line {
    int line = 0;  // 1-based; 0 when no line of the range holds the key
    std::string text;
};

// The key must be given in lower case, since the fallback below searches a lower-cased copy of the
// line for it.
Key_Line find_key_line(std::span<const std::string> lines, int first_line, int last_line,
                       std::string_view key, std::optional<char> comment = std::nullopt) {
    Key_Line hit;
    const int held = static_cast<int>(lines.size());
    // The 1-based range is clamped to the lines held and made 0-based. With 12 lines held, a range
    // of 0 to 50 becomes indices 0 to 11; an empty span gives end = -1 and returns the empty hit.
    const int start = std::max(first_line, 1) - 1;
    const int end = std::min(last_line, held) - 1;
    if (start > end) return hit;
    // The text buffer is as wide as the longest line in the range, so whatever follows the key on
    // any of these lines fits into it.
    std::size_t longest = 0;
    for (int i = start; i <= end; ++i)
        longest = std::max(longest, lines[static_cast<std::size_t>(i)].size());
    int index = start;
    std::string text(longest, ' ');
    core::Find_Key_Text(lines, index, end, key, text, comment);
    // Success is inferred from what the search changed: an index that moved or a text that is no
    // longer blank. Neither happens when the key stands bare on the first line, hence the second
    // look below.
    bool found = index != start || !is_blank(text);
    if (!found) {
        // A key with nothing after it on the range's first line moves nothing.
        const std::string line = adjustl(lines[static_cast<std::size_t>(start)]);
        found = !is_blank(line) && line[0] != '!' && !(comment && line[0] == *comment) &&
                core::Lower_Case(line).find(key) != std::string::npos;
    }
    if (!found) return hit;
    hit.line = index + 1;
    hit.text = std::string(core::trim_right(text));
    return hit;
}

// Where a range reader failed, for its message.
std::string where(const Key_Line& hit, std::string_view keyword, int first_line, int last_line,
                  std::size_t held) {
    // A line that was found but did not read is named by its number; otherwise the message gives
    // the range that was searched.
    if (hit.line > 0) return at_line(hit.line);
    return missing_line(keyword, first_line, last_line, held);
}

// Looks for a digit ahead of any exponent letter: "1.5E3" and ".5" pass, while "E5", "." and an
// empty text do not.
bool has_mantissa_digit(std::string_view s) {
    for (char c : s) {
        if (c == 'E' || c == 'e') return false;
        if (core::is_digit(c)) return true;
    }
    return false;
}

// Splits at blanks only, so a tab stays inside its word. The words are views into s and must not
// outlive the text it refers to.
std::vector<std::string_view> blank_words(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ') ++i;
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

// The charge written into a five-character species word: Fe3+, O2-, Fe+3,
// Cl-1. One digit only; anything unreadable gives 0.
float charge_from_species(const std::string& species) {
    // A plus sign is looked for first and a minus only when there is none. The species must hold
    // at least four characters, because digit_at reads up to position 4 without a bounds check of
    // its own.
    int sign = 1;
    std::size_t p = species.find('+');
    if (p == std::string::npos) {
        p = species.find('-');
        sign = -1;
    }
    if (p == std::string::npos) return 0.0f;
    // The digit at 1-based position k: a blank reads as 0, a non-digit fails.
    auto digit_at = [&](std::size_t k) -> std::optional<int> {
        const char c = species[k - 1];
        if (c == ' ') return 0;
        if (core::is_digit(c)) return c - '0';
        return std::nullopt;
    };
    std::optional<int> digit;
    // The case is the 1-based position of the sign. Fe3+ has it at 4 and takes the 3 before it;
    // O2- has it at 3 and takes the 2, giving -2. Fe+3 also has it at 3, but position 2 is the
    // letter e, so the digit after the sign is used. A sign at position 1 or 5 gives 0.
    switch (p + 1) {
        case 2: digit = digit_at(3); break;
        case 3:
            digit = digit_at(2);
            if (!digit) digit = digit_at(4);
            break;
        case 4: digit = digit_at(3); break;
        default: digit = 0; break;
    }
    return static_cast<float>(sign * digit.value_or(0));
}

// The four letters may be in either case but must start in the first column; an indented line is
// not taken as an atom.
bool begins_with_atom(const std::string& line) {
    return line.size() >= 4 && core::Upper_Case(std::string_view(line).substr(0, 4)) == "ATOM";
}

}  // namespace

std::string at_line(int line_number) { return " (line " + std::to_string(line_number) + ")"; }

std::string missing_line(std::string_view keyword, int first_line, int last_line,
                         std::size_t held) {
    const long long first = std::max(first_line, 1);
    const long long last = std::min<long long>(last_line, static_cast<long long>(held));
    if (first > last) return " (no " + std::string(keyword) + " line: the range holds no lines)";
    return " (no " + std::string(keyword) + " line in lines " + std::to_string(first) + " to " +
           std::to_string(last) + ")";
}

void append_to_format_error(std::string_view where) {
    // Without an error there is nothing to locate, and setting a message here would raise one.
    if (!Format_Error_Flag()) return;
    Set_Format_Error(Format_Error_Message() + std::string(where));
}

Counted_Numbers read_plain_numbers(std::string_view text, std::span<float> values) {
    std::fill(values.begin(), values.end(), 0.0f);
    // The work arrays get one place per blank-separated word, not per wanted value, so surplus
    // numbers are counted too. At least one place is kept for an empty text.
    const std::size_t words = std::max<std::size_t>(blank_words(text).size(), 1);
    std::vector<float> all(words, 0.0f);
    std::vector<int> integer_parts(words, 0);
    int n = 0;
    const bool read = core::GETNUM(text, all, integer_parts, n);
    Counted_Numbers r{n, read};
    for (int k = 0; k < n; ++k) {
        // A number that is not finite ends the list as an unreadable word would: if the third one
        // is infinite, the count becomes 2 and complete becomes false.
        if (!std::isfinite(all[static_cast<std::size_t>(k)])) {
            r = {k, false};
            break;
        }
    }
    // The returned count may exceed what was copied. A cell line with seven numbers reports 7
    // while six are stored, which lets callers testing for exactly 6 refuse it. Places beyond the
    // count stay 0.
    const std::size_t kept = std::min(values.size(), static_cast<std::size_t>(r.count));
    std::copy_n(all.begin(), kept, values.begin());
    return r;
}

Counted_Numbers read_sigma_values(std::string_view text, std::span<float> values,
                                  std::span<float> sigmas) {
    std::fill(values.begin(), values.end(), 0.0f);
    std::fill(sigmas.begin(), sigmas.end(), 0.0f);
    const std::vector<std::string_view> words = blank_words(text);
    const std::size_t room = std::max<std::size_t>(words.size(), 1);
    std::vector<float> all(room, 0.0f), all_sigmas(room, 0.0f);
    int n = 0;
    const bool read = core::Read_Values_With_Sigma(text, all, all_sigmas, n);
    Counted_Numbers r{n, read};
    for (int k = 0; k < n; ++k) {
        // Value k is checked against word k, which relies on the core reader producing one value
        // per blank-separated word.
        const std::string_view w = words[static_cast<std::size_t>(k)];
        const std::size_t open = w.find('(');
        // Both the value and, when a parenthesis opens, the sigma need a digit of their own.
        // "5.431(2)" passes with "5.431" and "2)"; "5.431(" fails because nothing follows the
        // parenthesis. The count then stops before that word, so later values are not used either.
        const bool readable =
            has_mantissa_digit(w.substr(0, open)) &&
            (open == std::string_view::npos || has_mantissa_digit(w.substr(open + 1))) &&
            std::isfinite(all[static_cast<std::size_t>(k)]) &&
            std::isfinite(all_sigmas[static_cast<std::size_t>(k)]);
        if (!readable) {
            r = {k, false};
            break;
        }
    }
    // One common limit for both outputs keeps each value paired with its sigma even if the two
    // spans differ in size.
    const std::size_t kept =
        std::min({values.size(), sigmas.size(), static_cast<std::size_t>(r.count)});
    std::copy_n(all.begin(), kept, values.begin());
    std::copy_n(all_sigmas.begin(), kept, sigmas.begin());
    return r;
}

void Allocate_Light_Atom_List(int atoms, int values_per_atom, Light_Atom_List& list) {
    // A negative number of atoms is treated as none; cast directly to an unsigned size it would
    // become a huge allocation.
    const std::size_t n = static_cast<std::size_t>(std::max(atoms, 0));
    list.Count = 0;
    list.Labels.assign(n, std::string(12, ' '));
    list.Tags.assign(n, 0);
    // Atoms are columns and their values rows. Read_Gni_Atoms_Short takes its capacity from these
    // sizes, while Count starts at 0 and tells how many places are filled.
    list.Values = core::Matrix<float>(std::max(values_per_atom, 0), static_cast<std::ptrdiff_t>(n));
}

void Read_Cell_Keyword(std::string& line, std::array<float, 6>& cell_parameters) {
    Clear_Format_Error();
    std::string word(4, ' ');
    // The keyword is cut out of the caller's line, so what remains is numbers only and the line is
    // changed even when the reading fails.
    core::Cut_First_Word(line, nullptr, &word);
    if (core::Upper_Case(word) != "CELL") {
        Set_Format_Error(" Error reading the CELL keyword");
        return;
    }
    // The numbers go into a local array first; the caller's parameters stay as they were unless
    // exactly six are read.
    std::array<float, 6> v{};
    if (read_plain_numbers(line, v).count != 6) {
        Set_Format_Error(" Error reading the Cell Parameters");
        return;
    }
    cell_parameters = v;
}

void Read_Gni_Cell(std::span<const std::string> lines, int first_line, int last_line,
                   std::array<float, 6>& cell_parameters) {
    Clear_Format_Error();
    const Key_Line hit = find_key_line(lines, first_line, last_line, "cell");
    std::array<float, 6> v{};
    // A missing line and a wrong count share one message, and where() adds which of the two it
    // was. The caller's cell is left untouched in both cases.
    if (hit.line == 0 || read_plain_numbers(hit.text, v).count != 6) {
        Set_Format_Error(" Bad Cell Parameters..." +
                         where(hit, "CELL", first_line, last_line, lines.size()));
        return;
    }
    cell_parameters = v;
}

void Read_Gni_Crystal_Cell(std::span<const std::string> lines, int first_line, int last_line,
                           crystal::Crystal_Cell& cell, std::optional<std::string_view> frame) {
    Clear_Format_Error();
    const Key_Line hit = find_key_line(lines, first_line, last_line, "cell");
    std::array<float, 6> v{}, s{};
    if (hit.line == 0 || read_sigma_values(hit.text, v, s).count != 6) {
        Set_Format_Error(" Bad Cell Parameters..." +
                         where(hit, "CELL", first_line, last_line, lines.size()));
        return;
    }
    // Built aside and assigned at the end, so six readable numbers that make no valid cell do not
    // overwrite the caller's one.
    crystal::Crystal_Cell built;
    crystal::Build_Crystal_Cell({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, built,
                                frame ? *frame : std::string_view("A"),
                                core::Vec3<float>{s[0], s[1], s[2]},
                                core::Vec3<float>{s[3], s[4], s[5]});
    if (crystal::Cell_Error()) {
        // Parameters that span no cell would give non-finite metrics.
        Set_Format_Error(" Bad Cell Parameters... (line " + std::to_string(hit.line) + ":" +
                         std::string(core::trim_right(crystal::Cell_Error_Message())) + ")");
        return;
    }
    cell = built;
}

void Read_Gni_Cell_Sigma(std::span<const std::string> lines, int first_line, int last_line,
                         crystal::Crystal_Cell& cell) {
    // The same reading with the frame fixed to "A", which is also the default when no frame is
    // given.
    Read_Gni_Crystal_Cell(lines, first_line, last_line, cell, std::string_view("A"));
}

void Read_Gni_Wavelength(std::span<const std::string> lines, int first_line, int last_line,
                         float& lambda1, float& lambda2, float& ratio) {
    Clear_Format_Error();
    // The defaults are set before the search, so a missing line or one without a readable number
    // is not an error: both wavelengths are then equal and the ratio is 0.
    lambda1 = default_wavelength;
    lambda2 = default_wavelength;
    ratio = 0.0f;
    const Key_Line hit = find_key_line(lines, first_line, last_line, "wave");
    if (hit.line == 0) return;
    std::array<float, 3> v{};
    const int n = read_plain_numbers(hit.text, v).count;
    // One number serves for both wavelengths with ratio 0. Two numbers imply a ratio of 0.5, and a
    // third replaces that; anything after it is ignored.
    if (n == 1) {
        lambda1 = lambda2 = v[0];
    } else if (n == 2) {
        lambda1 = v[0];
        lambda2 = v[1];
        ratio = 0.5f;
    } else if (n >= 3) {
        lambda1 = v[0];
        lambda2 = v[1];
        ratio = v[2];
    }
}

void Read_Gni_Sintl_Range(std::span<const std::string> lines, int first_line, int last_line,
                          float& stl_min, float& stl_max) {
    Clear_Format_Error();
    // The range 0 to 1 holds when the line is missing or has no readable number; no error is set
    // for either.
    stl_min = 0.0f;
    stl_max = 1.0f;
    const Key_Line hit = find_key_line(lines, first_line, last_line, "rngsl");
    if (hit.line == 0) return;
    std::array<float, 2> v{};
    const int n = read_plain_numbers(hit.text, v).count;
    // A single number is the upper limit: "rngsl 0.6" gives 0 to 0.6.
    if (n == 1) {
        stl_max = v[0];
    } else if (n >= 2) {
        stl_min = v[0];
        stl_max = v[1];
    }
}

void Read_Gni_Space_Group(std::span<const std::string> lines, int first_line, int last_line,
                          std::string& symbol, bool subgroup, int* found_line) {
    Clear_Format_Error();
    // The incoming length of symbol fixes the width of the result, 20 if it is empty. It has to be
    // taken before symbol is overwritten.
    const std::size_t length = symbol.empty() ? 20 : symbol.size();
    Key_Line hit = find_key_line(lines, first_line, last_line, subgroup ? "subg" : "spgr");
    std::string text = fixed(hit.text, length);
    // "spaceg" is tried when the first key is missing or has nothing after it. The hit moves only
    // if that line exists, so a failure can still point at the bare first key.
    if (is_blank(text)) {
        const Key_Line other = find_key_line(lines, first_line, last_line, "spaceg");
        text = fixed(other.text, length);
        if (other.line > 0) hit = other;
    }
    // The symbol is written on failure too, as blanks, and found_line, which may be null, then
    // receives 0.
    symbol = text;
    if (found_line) *found_line = is_blank(text) ? 0 : hit.line;
    if (is_blank(text)) {
        Set_Format_Error(" Problems reading the Space Group symbol/number" +
                         where(hit, subgroup ? "SUBG or SPACEG" : "SPGR or SPACEG", first_line,
                               last_line, lines.size()));
    }
}

void Read_Gni_Transformation(std::span<const std::string> lines, int first_line, int last_line,
                             core::Mat3<float>& matrix, core::Vec3<float>& origin) {
    Clear_Format_Error();
    const Key_Line hit = find_key_line(lines, first_line, last_line, "trans", '#');
    std::array<float, 12> v{};
    const Counted_Numbers n = read_plain_numbers(hit.text, v);
    // Twelve numbers are the matrix row by row and then the origin: element (1, 2) is v[5], and
    // v[9] to v[11] are the origin. Any other count, or an incomplete reading, falls through to
    // the symbolic form.
    if (n.count == 12 && n.complete) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) matrix(i, j) = v[static_cast<std::size_t>(3 * i + j)];
        origin = {v[9], v[10], v[11]};
        return;
    }
    const std::string text = fixed(core::Lower_Case(hit.text), 80);
    if (is_blank(text)) {
        Set_Format_Error(" Bad matrix/origin setting..." +
                         where(hit, "TRANS", first_line, last_line, lines.size()));
        return;
    }
    // Parsed into locals so that a string that fails halfway leaves the caller's matrix and origin
    // unchanged.
    core::Mat3<float> m{};
    core::Vec3<float> o{};
    core::Read_Setting_Transformation(text, m.view(), o);
    if (core::Text_Error_Flag()) {
        Set_Format_Error(" Bad matrix/origin setting in string: " + std::string(trim(text)) +
                         " -> " + std::string(trim(core::Text_Error_Message())) +
                         at_line(hit.line));
        return;
    }
    matrix = m;
    origin = o;
}

void Read_Atom_Line(std::string& line, crystal::Atom_Record& atom) {
    Clear_Format_Error();
    // The record is reset first because optional values missing from the line are not assigned
    // below and keep what the reset gave them.
    crystal::Reset_Atom_Record(atom);
    // The text after "#" is taken before any word is cut, while the line is still whole.
    if (const std::size_t hash = line.find('#'); hash != std::string::npos)
        atom.Info = fixed(std::string_view(line).substr(hash + 1), 40);

    std::string word(4, ' ');
    core::Cut_First_Word(line, nullptr, &word);
    if (core::Upper_Case(word) != "ATOM") {
        Set_Format_Error(" Error reading the ATOM keyword");
        return;
    }
    // Each cut shortens the caller's line, so keyword, label and species must be taken in this
    // order before the numbers are read.
    std::string label(5, ' ');
    core::Cut_First_Word(line, nullptr, &label);
    atom.Label = fixed(label, 20);
    // Five characters are kept here because charge_from_species needs the sign and digit; the
    // scattering symbol keeps only the first four.
    std::string species(5, ' ');
    core::Cut_First_Word(line, nullptr, &species);
    atom.Chem_Symbol = detail::species_symbol(species);
    atom.Scatt_Symbol = fixed(species, 4);

    // The numeric text is "atm " and the rest of the line, cut to 132; the
    // information after "#" (or a remark after "!") holds no values.
    std::string numbers = fixed(core::trim_right(line), 128);
    if (const std::size_t end = numbers.find_first_of("#!"); end != std::string::npos)
        numbers.erase(end);
    std::array<float, 10> v{}, s{};
    const int n = read_sigma_values(numbers, v, s).count;
    if (n == 0) {
        Set_Format_Error("Error reading parameters of atom:" + atom.Label);
        return;
    }
    // Besides refusing incomplete coordinates, this guarantees n >= 3 for the subtraction of 3
    // further down, which is unsigned.
    if (n < 3) {
        Set_Format_Error("Error reading Coordinates of atom:" + atom.Label);
        return;
    }
    // A value left out takes its default; a value written that does not read
    // (a word, NaN, a number beyond the range of reals) would leave the
    // default in its place without a word, so the line is refused.
    const std::vector<std::string_view> written = blank_words(numbers);
    // Fewer values than words means word n, counted from 0, did not read. For "0 0 0 abc" n is 3,
    // so k is 0 and the message names Biso; from n = 7 on it says "value 8" and so forth.
    if (static_cast<std::size_t>(n) < written.size()) {
        static constexpr std::array<const char*, 4> names = {"Biso", "occupancy",
                                                             "magnetic moment", "charge"};
        const std::size_t k = static_cast<std::size_t>(n) - 3;
        const std::string what =
            k < names.size() ? names[k] : "value " + std::to_string(n + 1);
        Set_Format_Error("Error reading the " + what + " '" +
                         std::string(written[static_cast<std::size_t>(n)].substr(0, 20)) +
                         "' of atom:" + std::string(core::trim_right(atom.Label)));
        return;
    }
    atom.Coords = {v[0], v[1], v[2]};
    atom.Coords_Sigma = {s[0], s[1], s[2]};
    // Optional values are positional: an occupancy can be given only after a Biso, and a charge
    // only after a magnetic moment.
    if (n >= 4) {
        atom.Biso = v[3];
        atom.Biso_Sigma = s[3];
    }
    if (n >= 5) {
        atom.Occ = v[4];
        atom.Occ_Sigma = s[4];
    }
    if (n >= 6) atom.Mag_Moment = v[5];
    if (n >= 7) atom.Charge = v[6];
    // A charge written as 0 counts as not given, so the species decides: Fe3+ with 0 still becomes
    // 3.
    if (std::fabs(atom.Charge) < 1.0e-5f) atom.Charge = charge_from_species(species);
}

void Read_Uval_Line(std::string_view line, crystal::Atom_Record& atom, std::string_view kind) {
    Clear_Format_Error();
    // The kind is stored before the values are read, so it is set even if they fail; Thermal_Kind
    // changes only on success.
    atom.Aniso_Kind = fixed(kind, 4);
    std::string rest(line);
    core::Cut_First_Word(rest);
    // The first word is replaced by a five-character prefix and the text is fitted to the original
    // line's length. The size test below keeps substr from starting past the end of a very short
    // text, which would throw.
    const std::string text = fixed("Uval " + rest, line.size());
    std::array<float, 6> v{}, s{};
    const int n = text.size() > 5 ? read_sigma_values(std::string_view(text).substr(5), v, s).count
                                  : 0;
    // Exactly six values are required; a seventh makes the count 7 and the line is refused.
    if (n != 6) {
        Set_Format_Error("  Error reading the anisotropic thermal parameters of atom:" +
                         atom.Label);
        return;
    }
    atom.Aniso = v;
    atom.Aniso_Sigma = s;
    atom.Thermal_Kind = "aniso";
}

namespace {

// Reads the ATOM lines among lines first_line..last_line (from 1) into at
// most room atoms: a line that does not read stops the reading with its
// message and its number (a structure without that atom would be another
// structure), and so does one more than room. take(k, count, work) keeps the
// atom read from line k as atom count (from 0) and says whether it did, or
// sets the error; returns the number kept.
template <class Take>
int read_atom_lines(std::span<const std::string> lines, int first_line, int last_line, int room,
                    Take&& take) {
    const int held = static_cast<int>(lines.size());
    int count = 0;
    for (int k = std::max(first_line, 1); k <= std::min(last_line, held); ++k) {
        const std::string& raw = lines[static_cast<std::size_t>(k - 1)];
        if (!begins_with_atom(raw)) continue;
        // Tested only when another ATOM line turns up, so a list filled exactly to its room is no
        // error.
        if (count >= room) {
            Set_Format_Error("More ATOM lines than the " + std::to_string(room) +
                             " atoms allocated" + at_line(k));
            break;
        }
        crystal::Atom_Record work;
        // A copy is needed because Read_Atom_Line cuts words off the line it is given.
        std::string text = adjustl(raw);
        Read_Atom_Line(text, work);
        if (Format_Error_Flag()) {
            append_to_format_error(at_line(k));
            break;
        }
        // The count grows only after a successful take, so atoms kept so far stay contiguous from
        // 0 and an atom whose callback failed is not counted.
        if (take(k, count, work)) ++count;
        if (Format_Error_Flag()) break;
    }
    return count;
}

}  // namespace

void Read_Gni_Atoms(std::span<const std::string> lines, int first_line, int last_line,
                    crystal::Atom_List& list) {
    const int held = static_cast<int>(lines.size());
    // The size of Atoms is the capacity; Num_Atoms is set to the number kept, also when an error
    // stopped the reading.
    const int room = static_cast<int>(list.Atoms.size());
    list.Num_Atoms = read_atom_lines(
        lines, first_line, last_line, room, [&](int k, int count, crystal::Atom_Record& work) {
            // Since k is 1-based, index k is the line after the atom. The limit is the lines held,
            // not last_line, so an atom on the last line of the range still gets its anisotropic
            // values.
            if (k < held) {
                const std::string next = adjustl(lines[static_cast<std::size_t>(k)]);
                const std::string key = core::Upper_Case(fixed(next, 4));
                const char* kind = key == "U_IJ"   ? "u_ij"
                                   : key == "B_IJ" ? "b_ij"
                                   : key == "BETA" ? "beta"
                                                   : nullptr;
                if (kind != nullptr) {
                    Read_Uval_Line(next, work, kind);
                    if (Format_Error_Flag()) {
                        append_to_format_error(at_line(k + 1));
                        // The atom is dropped altogether rather than stored without its
                        // anisotropic values, and the error set here ends the loop.
                        return false;
                    }
                }
            }
            list.Atoms[static_cast<std::size_t>(count)] = std::move(work);
            return true;
        });
}

void Read_Gni_Atoms_Short(std::span<const std::string> lines, int first_line, int last_line,
                          Light_Atom_List& list) {
    // The smallest of the three containers sets the room, so no index runs past any of them if
    // they were sized differently.
    const int room = static_cast<int>(std::min(
        {list.Labels.size(), list.Tags.size(), static_cast<std::size_t>(list.Values.cols())}));
    list.Count = read_atom_lines(
        lines, first_line, last_line, room, [&](int, int count, const crystal::Atom_Record& work) {
            const std::size_t a = static_cast<std::size_t>(count);
            list.Labels[a] = fixed(work.Label, 12);
            list.Tags[a] = 0;
            // Rows 0 to 2 take the coordinates and 3 to 5 their sigmas. A matrix with three rows
            // keeps just the coordinates, and rows beyond the sixth are set to 0.
            const std::array<float, 6> column = {work.Coords[0],       work.Coords[1],
                                                 work.Coords[2],       work.Coords_Sigma[0],
                                                 work.Coords_Sigma[1], work.Coords_Sigma[2]};
            for (std::ptrdiff_t r = 0; r < list.Values.rows(); ++r)
                list.Values(r, count) = r < 6 ? column[static_cast<std::size_t>(r)] : 0.0f;
            return true;
        });
}

}  // namespace kestrel::formats
