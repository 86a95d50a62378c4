// SPDX-License-Identifier: GPL-3.0-or-later
// The space-group report.
#include "kestrel/symmetry/group_report.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_elements.hpp"

#include <algorithm>
#include <string_view>

namespace kestrel::symmetry {

namespace {

// Builds the whole report as a list of text records and only then writes it, so the same text can
// go to a unit or back to a caller. The head is one labelled value per record. Centring vectors
// and, in the short form, the reduced operators are packed two to a line through a paired-line
// buffer. The full form instead gives each operator its own record with its symbol and ends with
// the Wyckoff records.
constexpr int line_buffer_count = 192;
constexpr std::size_t line_length = 100;
constexpr std::size_t half_length = 50;
constexpr std::string_view lines_exhausted = "   <= Maximum number of lines exhausted!";

// Every "=>" label is 29 characters, so the values start at column 30.
constexpr std::size_t label_length = 29;
constexpr std::string_view label_number = " =>   Number of Space group: ";
constexpr std::string_view label_hm = " =>  Hermann-Mauguin Symbol: ";
constexpr std::string_view label_hall = " =>             Hall Symbol: ";
constexpr std::string_view label_general_hall = " => Generalized Hall Symbol: ";
constexpr std::string_view label_setting = " =>    Table Setting Choice: ";
constexpr std::string_view label_setting_type = " =>            Setting Type: ";
constexpr std::string_view label_system = " =>          Crystal System: ";
constexpr std::string_view label_laue = " =>              Laue Class: ";
constexpr std::string_view label_point_group = " =>             Point Group: ";
constexpr std::string_view label_bravais = " =>         Bravais Lattice: ";
constexpr std::string_view label_lattice_symbol = " =>          Lattice Symbol: ";
constexpr std::string_view label_reduced = " =>  Reduced Number of S.O.: ";
constexpr std::string_view label_multiplicity = " =>    General multiplicity: ";
constexpr std::string_view label_centrosymmetry = " =>          Centrosymmetry: ";
constexpr std::string_view label_generators = " =>  Generators (exc. -1&L): ";
constexpr std::string_view label_asym_unit = " =>         Asymmetric unit: ";
constexpr std::string_view label_centre = " =>               Centre at: ";
// The check guards the alignment: the second and third lines of the asymmetric unit are indented
// by label_length blanks and would shift against the first if its label changed length.
static_assert(label_number.size() == label_length && label_hm.size() == label_length &&
              label_hall.size() == label_length && label_general_hall.size() == label_length &&
              label_setting.size() == label_length && label_setting_type.size() == label_length &&
              label_system.size() == label_length && label_laue.size() == label_length &&
              label_point_group.size() == label_length && label_bravais.size() == label_length &&
              label_lattice_symbol.size() == label_length && label_reduced.size() == label_length &&
              label_multiplicity.size() == label_length &&
              label_centrosymmetry.size() == label_length &&
              label_generators.size() == label_length && label_asym_unit.size() == label_length &&
              label_centre.size() == label_length);

std::string labelled(std::string_view label, std::string_view value) {
    std::string r(label);
    r += core::trim_right(value);
    return r;
}

std::string labelled_int(std::string_view label, long long value, int width) {
    std::string r(label);
    core::put_int(r, value, width);
    return r;
}

std::string vector_text(const core::Vec3<float>& v) {
    std::string text(line_length, ' ');
    core::Vector_To_Fraction_Text(v, text);
    return std::string(core::trim_right(text));
}

// Up to 192 lines of two 50-column halves: entry e (1-based) goes to line
// (e + 1) / 2, odd entries left, even entries right. An entry that would fall
// on line 192 or later is not set; line 192 then says so.
class Paired_Lines {
  public:
    // Sets entry e; false when the lines are exhausted.
    bool set(int e, std::string_view text) {
        // Integer division pairs the entries: 3 and 4 both give index 1, the second line. Entry
        // 382 gives 190 and still fits; entry 383 gives 191, the line kept for the notice.
        const int line = (e - 1) / 2;  // 0-based
        if (line >= line_buffer_count - 1) {
            // The buffer grows only as entries arrive, so it is filled up with blank lines before
            // the last one is addressed; otherwise that index would lie outside the vector.
            if (lines_.size() < static_cast<std::size_t>(line_buffer_count))
                lines_.resize(line_buffer_count, std::string(line_length, ' '));
            core::assign_fixed(lines_[line_buffer_count - 1], lines_exhausted);
            exhausted_ = true;
            return false;
        }
        if (lines_.size() <= static_cast<std::size_t>(line))
            lines_.resize(static_cast<std::size_t>(line) + 1, std::string(line_length, ' '));
        const std::size_t column = (e % 2 == 1) ? 0 : half_length;
        // The entry is brought to exactly 50 characters, so a long one is cut instead of running
        // into the other half, and the line keeps its length.
        lines_[static_cast<std::size_t>(line)].replace(column, half_length,
                                                       core::fixed(text, half_length));
        return true;
    }
    // Lines 1 .. 1 + entries / 2 (all 192 once exhausted).
    std::span<const std::string> lines(int entries) {
        // An even count gets one line more than its pairs need: 3 entries give 2 lines, 4 entries
        // give 3 with the last one blank, and 0 entries still give one blank line.
        const std::size_t count = exhausted_
                                      ? static_cast<std::size_t>(line_buffer_count)
                                      : static_cast<std::size_t>(1 + std::max(entries, 0) / 2);
        if (lines_.size() < count) lines_.resize(count, std::string(line_length, ' '));
        // The span points into lines_, so it holds only while this object lives and no later call
        // makes the vector grow.
        return std::span<const std::string>(lines_.data(), count);
    }

  private:
    std::vector<std::string> lines_;
    // Once set it stays set, so each list needs an object of its own.
    bool exhausted_ = false;
};

// Heading and list count differently. With Centring_Count 4 the heading prints 4 for the lattice
// letter Z and 3 otherwise, while the list runs over the vectors at index 1 to 3 in both cases;
// the one at index 0 is not listed.
void centring_lines(const Space_Group_Data& group, std::vector<std::string>& records) {
    const bool unconventional = core::trim_right(group.Lattice_Letter) == "Z";
    if (unconventional)
        records.push_back(
            labelled_int(" => Non-conventional Centring vectors:", group.Centring_Count, 3));
    else
        records.push_back(labelled_int(" => Centring vectors:", group.Centring_Count - 1LL, 3));
    // Entry j is centring vector j + 1 (1-based), that is Centring_Vectors[j].
    const int entries =
        std::clamp(group.Centring_Count, 0, static_cast<int>(group.Centring_Vectors.size())) - 1;
    // A count of 0 makes entries -1: the loop is skipped and one blank line follows the heading.
    Paired_Lines lines;
    int set = 0;
    for (int j = 1; j <= entries; ++j, ++set) {
        std::string entry = " => Latt(";
        core::put_int(entry, j, 2);
        entry += "): ";
        entry += vector_text(group.Centring_Vectors[static_cast<std::size_t>(j)]);
        // Leaving before set is raised does not matter, because an exhausted buffer returns all
        // its lines, the notice included, whatever count it is given.
        if (!lines.set(j, entry)) break;
    }
    for (const std::string& line : lines.lines(set)) records.push_back(line);
}

void reduced_operator_lines(const Space_Group_Data& group, std::vector<std::string>& records) {
    records.emplace_back();
    records.emplace_back(" => List of S.O. without inversion and lattice centring translations");
    // Capping by the number of texts held keeps index i - 1 inside Operator_Texts; a count of zero
    // or less lists nothing.
    const int entries =
        std::min(group.Reduced_Op_Count, static_cast<int>(group.Operator_Texts.size()));
    Paired_Lines lines;
    int set = 0;
    for (int i = 1; i <= entries; ++i, ++set) {
        std::string entry = " => SYMM(";
        core::put_int(entry, i, 2);
        entry += "): ";
        entry += core::trim_right(group.Operator_Texts[static_cast<std::size_t>(i - 1)]);
        if (!lines.set(i, entry)) break;
    }
    // Unlike the centring lines, these lose their trailing blanks, so a spare blank line becomes
    // an empty record.
    for (const std::string& line : lines.lines(set)) records.emplace_back(core::trim_right(line));
}

void full_operator_lines(const Space_Group_Data& group, std::vector<std::string>& records) {
    records.emplace_back();
    records.emplace_back(" => List of all Symmetry Operators and Symmetry Symbols");
    records.emplace_back();
    const int count =
        std::min(group.General_Multiplicity, static_cast<int>(group.Operator_Texts.size()));
    std::string symbol(line_length, ' ');
    for (int i = 1; i <= count; ++i) {
        const std::string& text = group.Operator_Texts[static_cast<std::size_t>(i - 1)];
        core::Mat3<int> rotation{};
        core::Vec3<float> translation{};
        // The symbol is worked out from the matrix and vector read back from the printed text, not
        // from separately stored operators.
        Read_Sym_Op_Text(text, 1, rotation, &translation);
        // Blanks are restored on each turn, so nothing of the previous operator's symbol can
        // remain if the call writes less or nothing.
        symbol.assign(line_length, ' ');
        Sym_Op_Symbol(rotation, translation, symbol);
        std::string line = " => SYMM(";
        core::put_int(line, i, 3);
        line += "): ";
        // The prefix takes 9 + 3 + 3 = 15 columns, which leaves 34 for the operator text before
        // the line is brought to 49 characters.
        line += core::trim_right(text);
        // "Symbol: " starts at column 50.
        line = core::fixed(line, 49);
        line += "Symbol: ";
        line += core::trim_right(symbol);
        records.push_back(std::move(line));
    }
}

}  // namespace

void SpaceGroup_Report_Records(const Space_Group_Data& group, bool full,
                               std::vector<std::string>& records) {
    // Whatever the caller's list held is dropped; the helpers below only append, so their order of
    // calls is the order of the report.
    records.clear();
    records.emplace_back();
    records.emplace_back();
    records.emplace_back("        Information on Space Group: ");
    records.emplace_back("        --------------------------- ");
    records.emplace_back();
    records.push_back(labelled_int(label_number, group.Group_Number, 3));
    records.push_back(labelled(label_hm, group.HM_Symbol));
    records.push_back(labelled(label_hall, group.Hall_Symbol));
    // A value of one character or none counts as absent, and its record is left out.
    if (core::len_trim(group.General_Hall_Symbol) >= 2)
        records.push_back(labelled(label_general_hall, group.General_Hall_Symbol));
    if (core::len_trim(group.Table_Setting) >= 2)
        records.push_back(labelled(label_setting, group.Table_Setting));
    records.push_back(labelled(label_setting_type, group.Setting_Type));
    records.push_back(labelled(label_system, group.Crystal_System));
    records.push_back(labelled(label_laue, group.Laue_Class));
    records.push_back(labelled(label_point_group, group.Point_Group));
    records.push_back(labelled(label_bravais, std::string_view(group.Lattice_Letter).substr(0, 1)));
    records.push_back(labelled(label_lattice_symbol, group.Lattice_Symbol));
    records.push_back(labelled_int(label_reduced, group.Reduced_Op_Count, 3));
    records.push_back(labelled_int(label_multiplicity, group.General_Multiplicity, 3));
    records.push_back(labelled(label_centrosymmetry, group.Centrosymmetry_Text));
    records.push_back(labelled_int(label_generators, group.Generator_Count, 3));
    static constexpr std::string_view axes[3] = {" <= x <= ", " <= y <= ", " <= z <= "};
    for (int i = 0; i < 3; ++i) {
        std::string line = i == 0 ? std::string(label_asym_unit) : std::string(label_length, ' ');
        core::put_fixed(line, group.Asym_Unit(i, 0), 6, 3);
        line += axes[i];
        core::put_fixed(line, group.Asym_Unit(i, 1), 6, 3);
        records.push_back(std::move(line));
    }
    if (group.Centre_Kind == 0)
        records.push_back(labelled(label_centre, vector_text(group.Inversion_Centre)));
    // The short report shows the centring only for the lattice letter Z, the full one for every
    // group.
    if (full || core::trim_right(group.Lattice_Letter) == "Z") centring_lines(group, records);
    if (!full) {
        reduced_operator_lines(group, records);
        return;
    }
    full_operator_lines(group, records);
    std::vector<std::string> wyckoff;
    Special_Wyckoff_Records(group.Orbit_Count, group.Orbits, group.HM_Symbol, false, wyckoff);
    records.insert(records.end(), wyckoff.begin(), wyckoff.end());
}

void Print_SpaceGroup_Report(const Space_Group_Data& group, std::optional<int> unit, bool full) {
    std::vector<std::string> records;
    SpaceGroup_Report_Records(group, full, records);
    // Without a unit the report goes to standard output. Writing stops at the first nonzero
    // status, so the records after it are not tried.
    const int u = unit.value_or(core::Stdout_Unit);
    for (const std::string& r : records)
        if (core::unit_write_record(u, r) != 0) break;
}

}  // namespace kestrel::symmetry
