// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/reflection_conditions.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/crystal/reciprocal_asu.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace kestrel::crystal {

namespace {


// Finds which reflection conditions a space group obeys and turns them, or the description of its
// reciprocal asymmetric unit, into report lines. A table row counts as found when every trial
// reflection that breaks its condition is absent in the group. The numbers of the found rows then
// select the texts, which a Section splits into centring, glide and screw parts. The Records
// functions build the lines and the Write functions send them to a unit. The condition texts live
// in shared state and must be filled before a section is put together.
void ensure_texts() {
    if (!reflection_conditions_state().Condition_Texts_Ready) Init_Reflection_Condition_Texts();
}

bool starts_with(std::string_view text, std::string_view word) {
    return text.substr(0, word.size()) == word;
}

// A prefix test, so 6/mmm passes as well as 6/m.
bool laue_6m(const symmetry::Space_Group_Data& g) { return starts_with(g.Laue_Class, "6/m"); }

bool in_scope(const Reflection_Condition_Row& row, const symmetry::Space_Group_Data& g) {
    // This veto has to come first: the family test below would let a trigonal group with an h
    // lattice through.
    if (row.Only_Laue_6m && !laue_6m(g)) return false;
    if (row.Scope & Scope_Every_Group) return true;
    // The family goes by the lattice symbol, not the crystal system, so trigonal and hexagonal
    // groups both pass when the symbol starts with a lower-case h.
    if ((row.Scope & Scope_Hexagonal_Family) && starts_with(g.Lattice_Symbol, "h")) return true;
    static constexpr std::array<std::pair<unsigned, std::string_view>, 7> systems{{
        {Scope_Triclinic, "Triclinic"},
        {Scope_Monoclinic, "Monoclinic"},
        {Scope_Orthorhombic, "Orthorhombic"},
        {Scope_Tetragonal, "Tetragonal"},
        {Scope_Trigonal, "Trigonal"},
        {Scope_Hexagonal, "Hexagonal"},
        {Scope_Cubic, "Cubic"},
    }};
    for (const auto& [bit, name] : systems)
        if ((row.Scope & bit) && starts_with(g.Crystal_System, name)) return true;
    return false;
}

// Each free letter runs from -6 to 6, so even the largest modulus in the table, 6, meets multiples
// and non-multiples.
constexpr int letter_limit = 6;
// Trial indices stay within twice the letter range (the planes carry -2h).
constexpr int index_limit = 2 * letter_limit;
// 25 values per index, -12 to 12, which makes 25 * 25 * 25 = 15625 cache entries.
constexpr int box_side = 2 * index_limit + 1;

// Absences of one group, each reflection asked once: the integral rows share
// one cube of trials and the zonal and serial trials lie inside it mostly.
class Absence_Cache {
public:
    // -1 marks a reflection not asked yet. The group is held by reference and must outlive the
    // cache.
    explicit Absence_Cache(const symmetry::Space_Group_Data& g)
        : group_(g), known_(static_cast<std::size_t>(box_side * box_side * box_side), -1) {}

    bool absent(const Hkl& h) {
        signed char& k = known_[index(h)];
        // The answer is stored through the reference k, so a later row that meets the same
        // reflection reads it back without asking the group.
        if (k < 0) k = Reflection_Absent(h, group_) ? 1 : 0;
        return k == 1;
    }

private:
    // Each index must lie within -12 to 12. (-12, -12, -12) maps to 0, (0, 0, 0) to (12 * 25 + 12)
    // * 25 + 12 = 7812 and (12, 12, 12) to 15624, the last entry.
    static std::size_t index(const Hkl& h) {
        return static_cast<std::size_t>(((h[0] + index_limit) * box_side + (h[1] + index_limit)) * box_side +
                                        (h[2] + index_limit));
    }
    const symmetry::Space_Group_Data& group_;
    std::vector<signed char> known_;
};

// Whether the trial breaks the row's condition (remainders truncate toward
// zero, so any non-zero remainder breaks it).
bool breaks(const Reflection_Condition_Row& row, const std::array<int, 3>& letters, const Hkl& h) {
    if (row.Rule == Condition_Rule::Mixed_Parity) {
        // Comparing with 0 treats 3 and -3 alike, since -3 % 2 is -1. (1, 1, 2) is mixed and
        // breaks the condition, (1, 1, 3) does not.
        const bool odd_h = h[0] % 2 != 0, odd_k = h[1] % 2 != 0, odd_l = h[2] % 2 != 0;
        return !(odd_h == odd_k && odd_k == odd_l);
    }
    // The form is taken over the letters, not the indices. On the plane (h, k, k) with form h +
    // 2k, letters h = 2, k = 1 stand for (2, 1, 1) and give 4, which satisfies 4n.
    const int x = row.Form[0] * letters[0] + row.Form[1] * letters[1] + row.Form[2] * letters[2];
    return x % row.Modulus != 0;
}

// The row holds when every trial is absent; the first present trial
// settles it, as counting them all would.
bool holds(const Reflection_Condition_Row& row, Absence_Cache& cache) {
    std::array<int, 2> range[3];
    for (int j = 0; j < 3; ++j) {
        // A letter that no index uses stays at 0, or the same reflections would be tried 13 times
        // over. (h, 0, 0) takes 13 trials this way instead of 2197.
        const bool free = row.Plane[0][j] != 0 || row.Plane[1][j] != 0 || row.Plane[2][j] != 0;
        range[j] = free ? std::array<int, 2>{-letter_limit, letter_limit} : std::array<int, 2>{0, 0};
    }
    std::array<int, 3> t{};
    for (t[0] = range[0][0]; t[0] <= range[0][1]; ++t[0])
        for (t[1] = range[1][0]; t[1] <= range[1][1]; ++t[1])
            for (t[2] = range[2][0]; t[2] <= range[2][1]; ++t[2]) {
                Hkl h{};
                // Row i of Plane builds index i. In the table each index uses at most one letter,
                // with a factor of at most 2, which keeps h inside the cache.
                for (int i = 0; i < 3; ++i)
                    h[i] = row.Plane[i][0] * t[0] + row.Plane[i][1] * t[1] + row.Plane[i][2] * t[2];
                // breaks comes first, so the group is asked only about trials that matter; 0 0 0
                // breaks no condition and is never looked up.
                if (breaks(row, t, h) && !cache.absent(h)) return false;
            }
    return true;
}

// Both row limits are included and count from 1; closing is printed when no row of the section was
// found.
struct Section {
    int first_row, last_row;
    std::string_view title;
    int dashes;
    std::string_view closing;
};
constexpr Section centring_section{1, 6, " >>> Integral reflections conditions for centred lattices:", 58,
                                   "     =====>>> no general reflection condition"};
constexpr Section glide_section{7, 39, " >>> Zonal reflections conditions for glide planes:", 51,
                                "     =====>>> no zonal reflection condition"};
// The ranges 1-6, 7-39 and 40-58 adjoin, so each row number falls into exactly one section.
constexpr Section screw_section{40, 58, " >>> Serial reflections conditions for screw axes:", 51,
                                "     =====>>> no serial reflection condition"};

// List style: one blank column, then the text.
std::string list_line(std::string_view text) { return " " + std::string(text); }

void append_section(const Section& s, const std::vector<int>& found, std::vector<std::string>& out) {
    ensure_texts();
    out.push_back(list_line(" "));
    out.push_back(list_line(s.title));
    out.push_back(list_line(std::string(static_cast<std::size_t>(s.dashes), '-')));
    out.push_back(list_line(" "));
    bool any = false;
    for (int n : found) {
        if (n < s.first_row || n > s.last_row) continue;
        std::string line = "     #";
        core::put_int(line, n, 2);
        line += ": ";
        // Row numbers start at 1 and the texts at 0: row 29 is entry 28.
        line += reflection_conditions_state().Condition_Texts[static_cast<std::size_t>(n - 1)];
        out.push_back(std::move(line));
        any = true;
    }
    if (!any) out.push_back(list_line(s.closing));
}

// Even a single section tests the whole table, because the search knows nothing of sections;
// append_section filters afterwards.
void section_records(const Section& s, const symmetry::Space_Group_Data& g, std::vector<std::string>& out) {
    out.clear();
    append_section(s, find_reflection_conditions(g), out);
}

void write_records(int unit, const std::vector<std::string>& records) {
    // Output stops at the first non-zero status, so no record follows a failed one.
    for (const std::string& r : records)
        if (core::unit_write_record(unit, r) != 0) return;
}

void write_section(const Section& s, const symmetry::Space_Group_Data& g, std::optional<int> unit) {
    if (!unit) return;  // the tests leave nothing behind
    std::vector<std::string> records;
    section_records(s, g, records);
    write_records(*unit, records);
}

// ---------------------------------------------------------------------------
// Reciprocal asymmetric unit

// The row of reciprocal_asu_rows (0-based) chosen by a table number; -1 for
// a monoclinic setting that names no unique axis.
int asu_row_of_number(int n, const symmetry::Space_Group_Data& g) {
    // The tests climb through the numbers, so an upper limit is enough for each; the caller passes
    // 1 to 230.
    if (n <= 2) return 0;
    if (n <= 15) {
        std::string_view t = std::string_view(g.Table_Setting).substr(0, 2);
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        // For "-b1" the two characters "-b" shrink to "b", which selects row 1.
        if (!t.empty() && t.front() == '-') t.remove_prefix(1);
        const char c = t.empty() ? ' ' : t.front();
        return c == 'b' ? 1 : c == 'c' ? 2 : c == 'a' ? 3 : -1;
    }
    if (n <= 74) return 4;
    if (n <= 88) return 5;
    if (n <= 142) return 6;
    if (n <= 148) return 7;
    // These numbers must be caught before the test n <= 167, which would give them row 9.
    switch (n) {
        case 149: case 151: case 153: case 157: case 159: case 162: case 163: return 8;
        default: break;
    }
    if (n <= 167) return 9;
    if (n <= 176) return 10;
    if (n <= 194) return 11;
    if (n <= 206) return 12;
    return 13;
}

// The text for a group without a table number, by its Laue class: the
// report's own symbols and the library's (which Asu_Hkl accepts as well).
const Reciprocal_Asu_Row* asu_row_of_class(std::string_view laue) {
    const std::string l = core::fixed(laue, 5);
    // The rows for unique axes c and a have a blank class. Without the blank check, a group with
    // an empty Laue class would match the first of them.
    for (const Reciprocal_Asu_Row& r : reciprocal_asu_rows)
        if (!core::is_blank(r.laue_class()) && r.laue_class() == l) return &r;
    for (const Reciprocal_Asu_Row& r : rhombohedral_asu_rows)
        if (r.laue_class() == l) return &r;
    // Spellings found in neither table are mapped to the row of their class; the indices count
    // from 0, so 9 is the row numbered 10.
    const std::string_view t = core::trim_right(l);
    if (t == "-3m1") return &reciprocal_asu_rows[9];
    if (t == "m3") return &reciprocal_asu_rows[12];
    if (t == "m3m") return &reciprocal_asu_rows[13];
    return nullptr;
}

}  // namespace

void Init_Reflection_Condition_Texts() {
    // Copies in table order, so entry i belongs to row number i + 1, and raises the flag only
    // after the last copy.
    for (std::size_t i = 0; i < std::size(reflection_condition_rows); ++i)
        reflection_conditions_state().Condition_Texts[i] = std::string(reflection_condition_rows[i].text());
    reflection_conditions_state().Condition_Texts_Ready = true;
}

std::vector<int> find_reflection_conditions(const symmetry::Space_Group_Data& group) {
    Absence_Cache cache(group);
    std::array<signed char, Condition_Row_Count> result{};  // 0 untested, 1 holds, 2 fails
    std::vector<int> found;
    for (const Reflection_Condition_Row& row : reflection_condition_rows) {
        if (!in_scope(row, group)) continue;
        // Rows with the same Test_Row share one result: row 42 tests h = 4n and row 43 takes over
        // its answer. The first of them in scope runs its own trial, so sharing rows must have
        // identical ones.
        signed char& r = result[static_cast<std::size_t>(row.Test_Row - 1)];
        if (r == 0) r = holds(row, cache) ? 1 : 2;
        // Numbers are added in table order, so found is ascending.
        if (r == 1) found.push_back(row.Number);
    }
    return found;
}

void Centring_Conditions_Records(const symmetry::Space_Group_Data& group, std::vector<std::string>& records) {
    section_records(centring_section, group, records);
}
void Glide_Conditions_Records(const symmetry::Space_Group_Data& group, std::vector<std::string>& records) {
    section_records(glide_section, group, records);
}
void Screw_Conditions_Records(const symmetry::Space_Group_Data& group, std::vector<std::string>& records) {
    section_records(screw_section, group, records);
}

void Reflection_Conditions_Records(const symmetry::Space_Group_Data& group, std::vector<std::string>& records) {
    records.clear();
    // One search serves all three sections.
    const std::vector<int> found = find_reflection_conditions(group);
    for (const Section* s : {&centring_section, &glide_section, &screw_section})
        append_section(*s, found, records);
}

void Write_Reflection_Conditions(const symmetry::Space_Group_Data& group, std::optional<int> unit) {
    // The texts are filled even without a unit; the conditions are then not tested.
    ensure_texts();
    if (!unit) return;
    std::vector<std::string> records;
    Reflection_Conditions_Records(group, records);
    write_records(*unit, records);
}

void Write_Centring_Conditions(const symmetry::Space_Group_Data& group, std::optional<int> unit) {
    write_section(centring_section, group, unit);
}
void Write_Glide_Conditions(const symmetry::Space_Group_Data& group, std::optional<int> unit) {
    write_section(glide_section, group, unit);
}
void Write_Screw_Conditions(const symmetry::Space_Group_Data& group, std::optional<int> unit) {
    write_section(screw_section, group, unit);
}

void Reflection_Conditions_Lines(const symmetry::Space_Group_Data& group, int& count,
                                 std::span<std::string> lines) {
    count = 0;
    // Blanks each line but keeps its length, so lines beyond count hold no old text.
    for (std::string& l : lines) std::fill(l.begin(), l.end(), ' ');
    std::vector<std::string> records;
    Reflection_Conditions_Records(group, records);
    for (const std::string& r : records) {
        // Tested before writing: on overflow all lines are filled and count equals their number. A
        // section yields at least five records, four of heading and one of result, so fewer than
        // 15 lines can never be enough.
        if (static_cast<std::size_t>(count) == lines.size()) {
            Set_Reflection_Error(" Reflection conditions: " + std::to_string(records.size()) +
                                 " lines, room for " + std::to_string(lines.size()) + " only");
            return;
        }
        core::assign_fixed(lines[static_cast<std::size_t>(count)], core::trim_right(r));
        ++count;
    }
}

bool Reciprocal_Asu_Records(const symmetry::Space_Group_Data& group, std::vector<std::string>& records) {
    records.clear();
    std::string& line = reflection_conditions_state().Asu_Line_Text;
    // The label takes 2 + 5 + 3 = 10 characters, so the text that follows starts at position 10
    // for every class.
    line.replace(0, 10, " [" + core::fixed(group.Laue_Class, 5) + "]  ");
    const Reciprocal_Asu_Row* row = nullptr;
    const int n = group.Group_Number;
    if (n >= 1 && n <= 230) {
        const int i = asu_row_of_number(n, group);
        if (i < 0) {
            Set_Reflection_Error(" SpaceGroup Monoclinic axis Wrong: setting choice \"" +
                                 std::string(core::trim(group.Table_Setting)) + "\" names no unique axis");
            return false;
        }
        row = &reciprocal_asu_rows[i];
        // Indices 7 and 9 are the -3 and -3m rows, the two that have a version for rhombohedral
        // axes.
        if (on_rhombohedral_axes(group) && (i == 7 || i == 9)) row = &rhombohedral_asu_rows[i == 7 ? 0 : 1];
    } else {
        row = asu_row_of_class(group.Laue_Class);
        if (!row) {
            Set_Reflection_Error(" SpaceGroup Laue Wrong");
            return false;
        }
    }
    // The whole text field is replaced, so nothing of a longer text from an earlier call remains.
    line.replace(10, Asu_Text_Length, row->text());
    records.emplace_back(" => Reciprocal Asymmetric Unit ");
    records.push_back("   " + line);
    return true;
}

void Write_Reciprocal_Asu(const symmetry::Space_Group_Data& group, std::optional<int> unit) {
    std::vector<std::string> records;
    // Without a unit the records go to standard output, whereas the condition writers then write
    // nothing.
    if (Reciprocal_Asu_Records(group, records)) write_records(unit.value_or(core::Stdout_Unit), records);
}

}  // namespace kestrel::crystal
