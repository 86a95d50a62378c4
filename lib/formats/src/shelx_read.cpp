// SPDX-License-Identifier: GPL-3.0-or-later
// SHELX instruction and result files: instruction readers, atoms, structure.
#include "kestrel/formats/shelx_read.hpp"
#include "species_symbol.hpp"
#include "structure_checks.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/crystal/adp.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrel::formats {
namespace {

using core::is_blank;
using core::trim;
using core::Find_Key_Value_List;
using core::Split_Words_Quoted;

constexpr float eight_pi2 = 78.95683f;
constexpr std::size_t atom_line_width = 80;
constexpr int atom_word_room = 15;
// A continued atom line never needs more than one continuation; the cap keeps
// a file of lines all ending in "=" from being joined into one text.
constexpr std::size_t max_joined_length = 4 * atom_line_width;

struct Numbers {
    std::array<float, Shx_Max_Line_Numbers> values{};
    std::array<int, Shx_Max_Line_Numbers> ints{};
    int count = 0;
    bool read = true;  // false when a word after the keyword does not read
    std::string text;  // the text after the keyword
};

// The instruction a line begins with: its first word upper-cased, before a
// "_" suffix (SAME_RES); blank for a blank line.
std::string instruction_of(std::string_view line) {
    const std::size_t from = line.find_first_not_of(" \t");
    if (from == std::string_view::npos) return {};
    const std::string_view text = line.substr(from);
    const std::string_view word = text.substr(0, std::min(text.find_first_of(" \t"), text.size()));
    return core::Upper_Case(word.substr(0, std::min(word.find('_'), word.size())));
}

// The lines from first to last whose first word is the instruction key, and
// blanks for every other line (the indices kept): a SHELX instruction is
// always a line's first word, so the word "Cellulose" of a TITL line or
// "symmetry" of a REM line is no CELL or SYMM instruction.
std::vector<std::string> instruction_lines(std::span<const std::string> lines, int first, int last,
                                           std::string_view key) {
    std::vector<std::string> out(lines.size());
    const std::string name = core::Upper_Case(trim(key));
    const int end = std::min(last, static_cast<int>(lines.size()) - 1);
    for (int i = std::max(first, 0); i <= end; ++i)
        if (instruction_of(lines[static_cast<std::size_t>(i)]) == name)
            out[static_cast<std::size_t>(i)] = lines[static_cast<std::size_t>(i)];
    return out;
}

// Find_Key_Values over lines with the line found reported: position moves to
// the hit unless the numbers could not be read, as Find_Key_Values does; hit
// is the line of the keyword (-1 when none; a keyword with nothing after it
// on the position's own line is not reported, and such a line holds no atom).
int search_numbers(std::span<const std::string> lines, int& position, int last,
                   std::string_view key, Numbers& n, int room) {
    int p = position;
    std::string text(core::file_line_length, ' ');
    const std::vector<std::string> keyed = instruction_lines(lines, position, last, key);
    n.read = Find_Key_Value_List(keyed, p, last, key, text, core::VecView<float>(n.values.data(), room),
                                 core::VecView<int>(n.ints.data(), room), &n.count);
    n.text = std::string(trim(text));
    const bool found = p != position || !is_blank(text);
    if (found && n.read) position = p;
    return found ? p : -1;
}

int search_text(std::span<const std::string> lines, int& position, int last,
                std::string_view key, std::string& text) {
    int p = position;
    text.assign(core::file_line_length, ' ');
    core::Find_Key_Text(instruction_lines(lines, position, last, key), p, last, key, text);
    const bool found = p != position || !is_blank(text);
    position = p;
    return found ? p : -1;
}

// The first message of a read is the one kept.
void set_error_once(std::string& first, const std::string& message) {
    if (!first.empty()) return;
    first = message;
    Set_Format_Error(message);
}

// The words of an SFAC text into symbols (each keeping its length); false when
// there were more than symbols can hold.
bool split_symbols(std::string_view text, std::span<std::string> symbols, int& count) {
    std::vector<std::string> words(symbols.size(), std::string(30, ' '));
    Split_Words_Quoted(text, words, count);
    const bool overflow = core::Text_Error_Flag() && count >= static_cast<int>(symbols.size());
    for (int i = 0; i < count; ++i) core::assign_fixed(symbols[static_cast<std::size_t>(i)], words[static_cast<std::size_t>(i)]);
    return !overflow;
}

int search_symm(std::span<const std::string> lines, int& position, int last, int& count,
                std::span<std::string> texts, std::string& raised, int* first_hit = nullptr) {
    count = 0;
    int furthest = -1;
    if (first_hit) *first_hit = -1;
    std::string text;
    for (;;) {
        int p = position;
        const int hit = search_text(lines, p, last, "SYMM", text);
        if (hit < 0 || is_blank(text)) break;
        if (first_hit && *first_hit < 0) *first_hit = hit;
        if (count >= static_cast<int>(texts.size())) {
            set_error_once(raised, " More than " + std::to_string(texts.size()) +
                                       " SYMM lines from line " + std::to_string(hit + 1));
            furthest = hit;
            position = hit + 1;
            continue;  // passed over, so the atoms start after the last one
        }
        core::assign_fixed(texts[static_cast<std::size_t>(count)], trim(text));
        ++count;
        furthest = hit;
        position = hit + 1;
    }
    return furthest;
}

bool is_number(std::string_view word, float& value) {
    float v[2];
    int iv[2];
    int n = 0;
    const bool ok = core::GETNUM(word, v, iv, n) && n == 1;
    value = v[0];
    return ok;
}

// The first word of text that does not read as a finite number; "" when
// every word reads.
std::string unread_word(std::string_view text) {
    std::size_t p = 0;
    while ((p = text.find_first_not_of(' ', p)) != std::string_view::npos) {
        const std::size_t e = std::min(text.find(' ', p), text.size());
        const std::string_view w = text.substr(p, e - p);
        float x = 0.0f;
        if (!is_number(w, x) || !std::isfinite(x)) return std::string(w);
        p = e;
    }
    return {};
}

// Why a SYMM operator does not read, "" when it does: three comma-separated
// parts, each a sum of signed terms that are X, Y or Z or a constant (a
// decimal or a fraction such as 1/2). A mistyped translation ("1/2x",
// "0.5.0") would otherwise be read as some other operator.
std::string symm_fault(std::string_view op) {
    std::string t;
    for (char c : op)
        if (c != ' ') t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int parts = 0;
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
        return i > from;
    };
    for (;;) {
        ++parts;
        bool first = true;
        for (;;) {
            if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
            else if (!first) break;
            if (i < t.size() && (t[i] == 'X' || t[i] == 'Y' || t[i] == 'Z')) {
                ++i;
            } else {
                const bool whole = digits();
                bool fraction = false;
                if (i < t.size() && t[i] == '.') {
                    ++i;
                    fraction = digits();
                }
                if (!whole && !fraction) return "a term of part " + std::to_string(parts) + " does not read";
                if (i < t.size() && t[i] == '/') {
                    ++i;
                    if (!digits()) return "a fraction of part " + std::to_string(parts) + " does not read";
                }
            }
            first = false;
            if (i >= t.size() || t[i] == ',') break;
            if (t[i] != '+' && t[i] != '-')
                return "\"" + t.substr(i, 1) + "\" in part " + std::to_string(parts) + " does not read";
        }
        if (i >= t.size()) break;
        ++i;  // the comma
    }
    if (parts != 3) return std::to_string(parts) + " parts where an operator has 3";
    return {};
}

// The instruction names of SHELXL (and of SHELXS, whose files the reader
// also meets), those the reader interprets and those it passes over: a line
// whose first word is one of them (before a "_" suffix, as in SAME_RES) is
// never an atom, whatever numbers follow it (HFIX 43 C1 C2, MPLA 5 C1 ...).
bool is_instruction(std::string_view word) {
    static constexpr std::string_view names[] = {
        "ABIN", "ACTA", "AFIX", "ANIS", "ANSC", "ANSR", "BASF", "BEDE", "BIND", "BLOC", "BOND",
        "BUMP", "CELL", "CGLS", "CHIV", "CONF", "CONN", "DAMP", "DANG", "DEFS", "DELU", "DFIX",
        "DISP", "DSUL", "EADP", "EGEN", "END",  "EQIV", "ESEL", "EXTI", "EXYZ", "FEND", "FLAT",
        "FMAP", "FRAG", "FREE", "FVAR", "GRID", "HFIX", "HKLF", "HOPE", "HTAB", "INIT", "ISOR",
        "L.S.", "LATT", "LAUE", "LIST", "LONE", "MERG", "MOLE", "MORE", "MOVE", "MPLA", "NCSY",
        "NEUT", "OMIT", "PART", "PATT", "PHAN", "PLAN", "PRIG", "PSEE", "REM",  "RESI", "RIGU",
        "RTAB", "SADI", "SAME", "SFAC", "SHEL", "SIMU", "SIZE", "SPEC", "STIR", "SUMP", "SWAT",
        "SYMM", "TEMP", "TEXP", "TIME", "TITL", "TREF", "TWIN", "TWST", "UNIT", "VECT", "WGHT",
        "WIGL", "WPDB", "XNPD", "ZERR"};
    const std::string name = core::Upper_Case(word.substr(0, word.find('_')));
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

std::string head(const std::string& line, std::size_t width) {
    return line.substr(0, std::min(line.size(), width));
}

// SHELX's defaults of an atom line that stops before them: the site
// occupation factor 11 (occupancy 1, fixed) and U 0.05.
constexpr float shelx_default_sof = 11.0f;
constexpr float shelx_default_u = 0.05f;

// The free-variable decoding of a SHELX occupancy.
float decode_occupancy(float occ, int fvar_count, std::span<const float> fv) {
    const float a = std::fabs(occ);
    if (!(a > 10.0f)) return occ;
    if (occ > 10.0f && occ < 20.0f) return occ - 10.0f;
    const int top = std::min({fvar_count, Shx_Max_Free_Variables, static_cast<int>(fv.size())});
    for (int k = 2; k <= top; ++k) {
        if (a > 10.0f * k && a < 10.0f * (k + 1)) {
            const float d = a - 10.0f * k;
            const float f = fv[static_cast<std::size_t>(k - 1)];
            return occ > 0.0f ? d * f : d * (1.0f - f);
        }
    }
    return occ;
}

}  // namespace

std::string Shx_Reading_Line(std::string_view line) {
    std::string s(line);
    std::replace(s.begin(), s.end(), '\t', ' ');
    const std::size_t bang = s.find('!');
    if (bang != std::string::npos) std::fill(s.begin() + static_cast<std::ptrdiff_t>(bang), s.end(), ' ');
    return s;
}

std::vector<std::string> Shx_Reading_Lines(std::span<const std::string> lines) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string& l : lines) out.push_back(Shx_Reading_Line(l));
    return out;
}

void Read_Shx_Title(std::span<const std::string> lines, int& position, int last,
                    std::string& title) {
    std::string text;
    search_text(lines, position, last, "TITL", text);
    core::assign_fixed(title, trim(text));
}

void Read_Shx_Cell(std::span<const std::string> lines, int& position, int last,
                   std::array<float, 6>& cell, std::array<float, 6>* sigmas, float* wavelength,
                   int* z) {
    cell.fill(0.0f);
    if (sigmas) sigmas->fill(0.0f);
    if (wavelength) *wavelength = 0.0f;
    if (z) *z = 0;
    Numbers n;
    search_numbers(lines, position, last, "CELL", n, 10);
    if (n.count == 7) {
        if (wavelength) *wavelength = n.values[0];
        std::copy(n.values.begin() + 1, n.values.begin() + 7, cell.begin());
    }
    search_numbers(lines, position, last, "ZERR", n, 10);
    if (n.count == 7) {
        if (z) *z = n.ints[0];
        if (sigmas) std::copy(n.values.begin() + 1, n.values.begin() + 7, sigmas->begin());
    }
}

void Read_Shx_Latt(std::span<const std::string> lines, int& position, int last, int& latt) {
    latt = 1;
    Numbers n;
    search_numbers(lines, position, last, "LATT", n, 2);
    if (n.count == 1) latt = n.ints[0];
}

void Read_Shx_Symm(std::span<const std::string> lines, int& position, int last, int& count,
                   std::span<std::string> operators) {
    for (auto& s : operators) core::assign_fixed(s, "");
    std::string raised;
    search_symm(lines, position, last, count, operators, raised);
}

void Read_Shx_Content(std::span<const std::string> lines, int& position, int last, int& count,
                      std::span<std::string> symbols, std::optional<std::span<float>> units) {
    count = 0;
    for (auto& s : symbols) core::assign_fixed(s, "");
    if (units) std::fill(units->begin(), units->end(), 0.0f);
    std::string text;
    const int hit = search_text(lines, position, last, "SFAC", text);
    if (hit >= 0 && !is_blank(text) && !split_symbols(text, symbols, count))
        Set_Format_Error(" More than " + std::to_string(symbols.size()) +
                         " symbols on the SFAC line " + std::to_string(hit + 1));
    if (!units) return;
    Numbers n;
    search_numbers(lines, position, last, "UNIT", n, Shx_Max_Line_Numbers);
    const int m = std::min<int>(n.count, static_cast<int>(units->size()));
    for (int i = 0; i < m; ++i) (*units)[static_cast<std::size_t>(i)] = n.values[static_cast<std::size_t>(i)];
}

void Read_Shx_Fvar(std::span<const std::string> lines, int& position, int last, int& count,
                   std::span<float> free_variables) {
    count = 1;
    std::fill(free_variables.begin(), free_variables.end(), 1.0f);
    Numbers n;
    search_numbers(lines, position, last, "FVAR", n, Shx_Max_Line_Numbers);
    if (n.count < 1) return;
    count = n.count;
    for (std::size_t i = 0; i < free_variables.size(); ++i)
        free_variables[i] = static_cast<int>(i) < n.count && i < n.values.size() ? n.values[i] : 0.0f;
}

namespace {

// The first blank-separated word of a text (blank for a blank one).
std::string first_word(std::string text) {
    std::string word(atom_line_width, ' ');
    core::Cut_First_Word(text, nullptr, &word);
    return word;
}

}  // namespace

namespace {

// Read_Shx_Atoms; taken, when given, is set for every line read as an atom
// or refused as one (a continued line with its continuation).
void read_atoms(std::span<const std::string> lines, int first, int last, int fvar_count,
                std::span<const float> free_variables, std::span<const std::string> symbols,
                const crystal::Crystal_Cell& cell, crystal::Atom_List& atoms, std::vector<bool>* taken) {
    crystal::Allocate_Atom_List(0, atoms);
    const int end = std::min(last, static_cast<int>(lines.size()) - 1);
    std::vector<crystal::Atom_Record> found;
    std::vector<std::string> words(atom_word_room, std::string(30, ' '));
    std::string raised;
    int n_symbols = 0;
    while (n_symbols < static_cast<int>(symbols.size()) &&
           !is_blank(symbols[static_cast<std::size_t>(n_symbols)]))
        ++n_symbols;
    bool after_end = false;  // SHELX reads nothing after END
    for (int i = std::max(first, 0); i <= end; ++i) {
        const int line_number = i + 1;
        const int line_index = i;
        const auto take = [&] {
            if (taken)
                for (int k = line_index; k <= i; ++k) (*taken)[static_cast<std::size_t>(k)] = true;
        };
        std::string text = head(Shx_Reading_Line(lines[static_cast<std::size_t>(i)]), atom_line_width);
        if (is_blank(text)) continue;
        // A trailing "=" continues the instruction on the next line. An atom
        // line is continued only by a line of numbers (its last U_ij): a
        // blank or comment line, or a line that is an atom of its own, does
        // not continue it, and the "=" left at its end refuses it below
        // (joined, it would give a wrong atom or lose the next one).
        const bool atom_text = !is_instruction(trim(first_word(text)));
        while (i < end && text.size() < max_joined_length) {
            const std::size_t t = core::len_trim(text);
            if (t == 0 || text[t - 1] != '=') break;
            const std::string next = head(Shx_Reading_Line(lines[static_cast<std::size_t>(i + 1)]), atom_line_width);
            float x = 0.0f;
            if (atom_text && !is_number(trim(first_word(next)), x)) break;
            ++i;
            text.resize(t - 1);
            text += ' ';
            text += next;
        }
        int n_words = 0;
        Split_Words_Quoted(text, words, n_words);
        if (core::Text_Error_Flag()) continue;  // over 15 words or an open quote
        const std::string_view name = trim(words[0]);
        if (core::Upper_Case(name) == "END") after_end = true;
        if (n_words < 2 || is_instruction(name)) continue;
        // An atom line: name, SFAC number, x y z, and occupancy, U (a peak
        // height after it in result files, not kept) or the six U_ij of a
        // continued line.
        int needed = 0;
        switch (n_words) {
            case 5: needed = 5; break;
            case 6: needed = 6; break;
            case 7:
            case 8: needed = 7; break;
            case 12: needed = 12; break;
            default: break;
        }
        // A line whose second word is an SFAC number is an atom: a word of
        // it that does not read refuses it (a typing fault would otherwise
        // drop the atom without a word).
        float second = 0.0f;
        const bool sfac_word = is_number(trim(words[1]), second) && std::isfinite(second);
        // A line of five words or more that is no instruction is an atom:
        // its SFAC number must read (a mistyped one would drop the atom).
        if (!after_end && n_words >= 5 && (!sfac_word || second != std::floor(second))) {
            take();
            set_error_once(raised, " Atom " + std::string(name) + " on line " + std::to_string(line_number) +
                                       ": the SFAC number \"" + std::string(trim(words[1])) +
                                       "\" does not read as a whole number");
            continue;
        }
        if (sfac_word && n_words >= 5) {
            std::string why;
            for (int w = 2; w < n_words && why.empty(); ++w) {
                const std::string_view word = trim(words[static_cast<std::size_t>(w)]);
                float x = 0.0f;
                if (word == "=" && w + 1 == n_words)
                    why = "the line ends in \"=\" but no line continues it";
                else if (!is_number(word, x) || !std::isfinite(x))
                    why = "the value \"" + std::string(word) + "\" does not read";
            }
            if (why.empty() && needed == 0)
                why = std::to_string(n_words) + " words, where an atom takes 5 to 8, or 12 with its continued line";
            if (!why.empty()) {
                take();
                set_error_once(raised, " Atom " + std::string(name) + " on line " +
                                           std::to_string(line_number) + ": " + why);
                continue;
            }
        }
        if (needed == 0) continue;
        std::array<float, 12> v{};
        bool numbers = true;
        for (int w = 1; w < needed && numbers; ++w)
            numbers = is_number(trim(words[static_cast<std::size_t>(w)]), v[static_cast<std::size_t>(w)]);
        if (!numbers) continue;
        const float sfac_value = v[1];
        const int sfac = std::isfinite(sfac_value) && std::fabs(sfac_value) < 1e9f
                             ? static_cast<int>(sfac_value)
                             : 0;
        const bool sfac_ok = sfac >= 1 && sfac <= static_cast<int>(symbols.size()) &&
                             !is_blank(symbols[static_cast<std::size_t>(sfac - 1)]);
        take();
        if (!sfac_ok) {
            int count = 0;
            while (count < static_cast<int>(symbols.size()) && !is_blank(symbols[static_cast<std::size_t>(count)])) ++count;
            set_error_once(raised, " Atom " + std::string(name) + " on line " +
                                       std::to_string(line_number) + ": SFAC number " +
                                       std::to_string(sfac) + " is not in 1 to " +
                                       std::to_string(count));
            continue;
        }
        crystal::Atom_Record a;
        core::assign_fixed(a.Label, name.substr(0, 4));
        a.Chem_Symbol = detail::type_symbol(trim(symbols[static_cast<std::size_t>(sfac - 1)]));
        // The species the scattering tables are looked up by, as the CIF
        // reader gives an atom without a type symbol: the element of SFAC.
        core::assign_fixed(a.Scatt_Symbol, a.Chem_Symbol);
        a.Aniso_Kind = "u_ij";
        a.Coords = {v[2], v[3], v[4]};
        // A line without the occupation factor or U takes SHELX's defaults,
        // said in the notes: zeros would make the atom vanish.
        a.Occ = needed >= 6 ? v[5] : shelx_default_sof;
        if (needed == 7) a.Uequiv = v[6];
        if (needed == 5 || needed == 6) {
            a.Uequiv = shelx_default_u;
            Add_Format_Note("Atom " + std::string(name) + " on line " + std::to_string(line_number) + ": " +
                            (needed == 5 ? "no occupation factor and no U given: SHELX's 11.0 (occupancy 1) and "
                                           "U 0.05 taken"
                                         : "no U given: SHELX's U 0.05 taken"));
        }
        if (needed == 12) {
            a.Thermal_Kind = "aniso";
            // The file's order U11 U22 U33 U23 U13 U12 into 11 22 33 12 13 23.
            a.Aniso = {v[6], v[7], v[8], v[11], v[10], v[9]};
        }
        found.push_back(std::move(a));
    }

    for (std::size_t k = 0; k < found.size(); ++k) {
        crystal::Atom_Record& a = found[k];
        for (float& x : a.Coords)
            if (x >= 10.0f) x -= 10.0f;
        a.Occ = decode_occupancy(a.Occ, fvar_count, free_variables);
        if (a.Thermal_Kind == "aniso") {
            a.Uequiv = crystal::Equivalent_Isotropic_U(cell, a.Aniso);
            a.Biso = eight_pi2 * a.Uequiv;
        } else if (a.Uequiv < 0.0f) {
            const float r = -a.Uequiv;
            if (r >= 0.5f && r <= 5.0f) {
                for (std::size_t j = k; j-- > 0;) {
                    if (trim(found[j].Chem_Symbol) == "H") continue;
                    a.Uequiv = r * found[j].Uequiv;
                    a.Biso = eight_pi2 * a.Uequiv;
                    break;
                }
            }
        }
    }
    atoms.Num_Atoms = static_cast<int>(found.size());
    atoms.Atoms = std::move(found);
}

// A line that begins with a word that is no SHELX instruction and that the
// atom reader did not take (taken) is named in a note, as a mistyped
// instruction ("SQMM" for SYMM) would otherwise be passed over without a
// word and what it holds lost. A line continuing one that ends in "=", a
// comment and what follows END are not looked at.
void note_lines_passed_over(std::span<const std::string> lines, int last, const std::vector<bool>& taken) {
    bool continued = false;
    for (int i = 0; i <= last; ++i) {
        const std::string& text = lines[static_cast<std::size_t>(i)];
        const std::size_t t = core::len_trim(text);
        if (t == 0) continue;  // blank or a comment (cut by the reading)
        const bool continuation = continued;
        continued = text[t - 1] == '=';
        if (continuation || taken[static_cast<std::size_t>(i)]) continue;
        const std::string name = instruction_of(text);
        if (name == "END") return;
        if (is_instruction(name)) continue;
        std::string word(trim(text));
        word = word.substr(0, std::min(word.find(' '), word.size()));
        Add_Format_Note("Line " + std::to_string(i + 1) + ": \"" + word +
                        "\" is no SHELX instruction and the line is no atom: it is passed over");
    }
}

}  // namespace

void Read_Shx_Atoms(std::span<const std::string> lines, int first, int last, int fvar_count,
                    std::span<const float> free_variables, std::span<const std::string> symbols,
                    const crystal::Crystal_Cell& cell, crystal::Atom_List& atoms) {
    read_atoms(lines, first, last, fvar_count, free_variables, symbols, cell, atoms, nullptr);
}

void Read_Structure_Shx(std::span<const std::string> file_lines, int line_count,
                        crystal::Crystal_Cell& cell, symmetry::Space_Group_Data& group,
                        crystal::Atom_List& atoms, std::optional<std::string_view> frame) {
    group = symmetry::Space_Group_Data{};
    crystal::Allocate_Atom_List(0, atoms);
    Clear_Format_Notes();
    const int last = std::min(line_count, static_cast<int>(file_lines.size())) - 1;
    // Comments cut and tabs made blanks, as SHELX reads its lines.
    const std::vector<std::string> reading = Shx_Reading_Lines(file_lines.first(static_cast<std::size_t>(last + 1)));
    const std::span<const std::string> lines(reading);
    // An instruction found whose numbers do not read is refused with its line:
    // its default (P -1 for LATT, 1 for every free variable) would stand for
    // what the file says.
    const auto unread = [&](const char* key, int hit, const Numbers& n) {
        bool finite = true;
        for (int k = 0; k < n.count; ++k) finite = finite && std::isfinite(n.values[static_cast<std::size_t>(k)]);
        if (hit < 0 || (n.read && finite)) return false;
        Set_Format_Error(" The " + std::string(key) + " instruction on line " + std::to_string(hit + 1) +
                         ": the value \"" + unread_word(n.text) + "\" does not read");
        return true;
    };
    int position = 0;
    int furthest = -1;  // the last line an instruction was read from
    auto note = [&](int hit) { furthest = std::max(furthest, hit); };
    std::string raised;

    Numbers n;
    std::array<float, 6> params{};
    std::array<float, 6> sigmas{};
    const int cell_line = search_numbers(lines, position, last, "CELL", n, 10);
    note(cell_line);
    bool cell_finite = n.read;
    for (int k = 0; k < n.count; ++k) cell_finite = cell_finite && std::isfinite(n.values[static_cast<std::size_t>(k)]);
    // A word that does not read is no cell either (refused below with the line).
    const bool cell_read = n.count == 7 && cell_finite;
    if (cell_read) std::copy(n.values.begin() + 1, n.values.begin() + 7, params.begin());
    const int zerr_line = search_numbers(lines, position, last, "ZERR", n, 10);
    note(zerr_line);
    if (unread("ZERR", zerr_line, n)) return;
    if (n.count == 7) std::copy(n.values.begin() + 1, n.values.begin() + 7, sigmas.begin());
    crystal::Build_Crystal_Cell({params[0], params[1], params[2]}, {params[3], params[4], params[5]},
                                cell, frame.value_or("A"),
                                core::Vec3<float>{sigmas[0], sigmas[1], sigmas[2]},
                                core::Vec3<float>{sigmas[3], sigmas[4], sigmas[5]});
    // Without a cell there is no structure: a zero cell, or the caller's,
    // must not pass for one.
    if (cell_line < 0) {
        Set_Format_Error(" No CELL instruction (CELL lambda a b c alpha beta gamma) was found");
        return;
    }
    const std::string at_cell = " (CELL, line " + std::to_string(cell_line + 1) + ")";
    if (!cell_read) {
        Set_Format_Error(" The CELL instruction does not hold the wavelength and six cell parameters" +
                         at_cell);
        return;
    }
    if (crystal::Cell_Error()) {
        Set_Format_Error(" Bad cell parameters: the lengths must be positive and the angles span a cell" +
                         at_cell);
        return;
    }

    int latt = 1;
    const int latt_line = search_numbers(lines, position, last, "LATT", n, 2);
    note(latt_line);
    if (unread("LATT", latt_line, n)) return;
    if (latt_line >= 0 && n.count >= 1) {
        latt = n.ints[0];
        if (n.count != 1 || n.values[0] != static_cast<float>(latt) || latt == 0 || latt < -7 || latt > 7) {
            Set_Format_Error(" The LATT instruction on line " + std::to_string(latt_line + 1) + ": \"" + n.text +
                             "\" is no lattice code (one whole number, 1 to 7 or -1 to -7)");
            return;
        }
    }

    std::vector<std::string> generators(Shx_Max_Generators, std::string(60, ' '));
    int n_gen = 0;
    int first_symm = -1;
    const int last_symm = search_symm(lines, position, last, n_gen,
                                      std::span<std::string>(generators.data(), Shx_Max_Symm),
                                      raised, &first_symm);
    note(last_symm);
    for (int k = 0; k < n_gen; ++k) {
        const std::string op(trim(generators[static_cast<std::size_t>(k)]));
        if (const std::string why = symm_fault(op); !why.empty()) {
            // The line of the k-th SYMM text: the k-th SYMM line from the first.
            int line = first_symm, seen = 0;
            for (int i = std::max(first_symm, 0); i <= last_symm; ++i) {
                if (instruction_of(lines[static_cast<std::size_t>(i)]) != "SYMM") continue;
                if (seen++ == k) {
                    line = i;
                    break;
                }
            }
            Set_Format_Error(" The SYMM instruction on line " + std::to_string(line + 1) + ": the operator \"" + op +
                             "\" does not read (" + why + ")");
            return;
        }
    }
    auto add = [&](const char* g) { core::assign_fixed(generators[static_cast<std::size_t>(n_gen++)], g); };
    if (latt > 0) add("-X,-Y,-Z");
    switch (latt < 0 ? -static_cast<long>(latt) : latt) {
        case 2: add("X+1/2,Y+1/2,Z+1/2"); break;
        case 3: add("X+2/3,Y+1/3,Z+1/3"); add("X+1/3,Y+2/3,Z+2/3"); break;
        case 4: add("X,Y+1/2,Z+1/2"); add("X+1/2,Y,Z+1/2"); add("X+1/2,Y+1/2,Z"); break;
        case 5: add("X,Y+1/2,Z+1/2"); break;
        case 6: add("X+1/2,Y,Z+1/2"); break;
        case 7: add("X+1/2,Y+1/2,Z"); break;
        default: break;
    }
    symmetry::Set_SpaceGroup(" ", group, std::span<const std::string>(generators), n_gen, "GEN");
    if (const std::string reason = detail::group_failure(group); !reason.empty()) {
        const std::string from =
            first_symm < 0 ? std::string("LATT ")
                           : "the SYMM lines " + std::to_string(first_symm + 1) + " to " +
                                 std::to_string(last_symm + 1) + " and LATT ";
        Set_Format_Error(" No space group from " + from + std::to_string(latt) + ": " + reason);
        group = symmetry::Space_Group_Data{};
        return;
    }

    std::vector<std::string> symbols(Shx_Max_Symbols, std::string(2, ' '));
    std::string text;
    const int sfac_line = search_text(lines, position, last, "SFAC", text);
    note(sfac_line);
    int n_sym = 0;
    if (sfac_line >= 0 && !is_blank(text) && !split_symbols(text, symbols, n_sym))
        set_error_once(raised, " More than " + std::to_string(Shx_Max_Symbols) +
                                   " symbols on the SFAC line " + std::to_string(sfac_line + 1));

    std::array<float, Shx_Max_Free_Variables> fv;
    fv.fill(1.0f);
    int fvar_count = 1;
    const int fvar_line = search_numbers(lines, position, last, "FVAR", n, Shx_Max_Line_Numbers);
    note(fvar_line);
    if (unread("FVAR", fvar_line, n)) return;
    if (n.count >= 1) {
        fvar_count = n.count;
        for (int i = 0; i < Shx_Max_Free_Variables; ++i)
            fv[static_cast<std::size_t>(i)] = i < n.count ? n.values[static_cast<std::size_t>(i)] : 0.0f;
    }

    // The atoms follow the last instruction read, never the instruction line itself.
    std::vector<bool> taken(lines.size(), false);
    read_atoms(lines, furthest + 1, last, fvar_count, fv, symbols, cell, atoms, &taken);
    if (!raised.empty()) Set_Format_Error(raised);  // the SFAC or SYMM message stands
    note_lines_passed_over(lines, last, taken);

    for (crystal::Atom_Record& a : atoms.Atoms) {
        a.Mult = symmetry::Position_Orbit(a.Coords, group);
        if (a.Thermal_Kind == "aniso") {
            a.Uequiv = crystal::Equivalent_Isotropic_U(cell, a.Aniso);
            // The betas carry the whole displacement; an isotropic B beside
            // them would be applied a second time by the structure factors.
            a.Biso = 0.0f;
            if (a.Aniso_Kind == "u_ij") a.Aniso = crystal::Convert_U_Betas(a.Aniso, cell);
            else if (a.Aniso_Kind == "b_ij") a.Aniso = crystal::Convert_B_Betas(a.Aniso, cell);
            a.Aniso_Kind = "beta";
        } else {
            a.Biso = eight_pi2 * a.Uequiv;
        }
    }
}

}  // namespace kestrel::formats
