// SPDX-License-Identifier: GPL-3.0-or-later
// Control-file phase blocks and the phase lists of CIF and control files.
#include "kestrel/formats/pcr_phase.hpp"
#include "species_symbol.hpp"
#include "structure_checks.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#include <algorithm>
#include <vector>

namespace kestrel::formats {
namespace {

using core::is_blank;
using core::trim;

// Both readers of control files give this message when phase_count comes back zero or negative.
const char* const no_phase_message =
    " No Phase information was found in this PCR file. Please, check it! ";
// Covers an announced count that the block openings cannot meet and, in Read_Structure_Pcr, a
// phase number outside 1 to the count.
const char* const locating_message = " Locating Phases failed in this PCR. Please, check it!";

// Also the mark of an overlong line: numbers that did not read but filled all 30 places are
// accepted by the atom reader, while a smaller count means a bad word.
constexpr int number_room = 30;

// values and ints run in parallel: place k holds the k-th number of the line in both. Places past
// count stay zero, which lets a short betas line stand for zeros.
struct Numbers {
    std::array<float, number_room> values{};
    std::array<int, number_room> ints{};
    int count = 0;
    bool read = false;  // no word failed (a longer line: its first 30 numbers, not read)
};

// GETNUM into 30 places: a longer line gives its first 30 numbers.
Numbers numbers_of(std::string_view text) {
    Numbers n;
    n.read = core::GETNUM(text, n.values, n.ints, n.count);
    return n;
}

// The lines as the control-file rules see them: line i (0-based)
// left-adjusted and cut to width; a line past the end is blank.
class Pcr_Lines {
public:
    // Holds a view of the caller's lines, not a copy, so they must outlive this object. A count
    // below zero or beyond the lines given is clamped.
    Pcr_Lines(std::span<const std::string> lines, int count, std::size_t width)
        : lines_(lines.first(static_cast<std::size_t>(
              std::clamp(count, 0, static_cast<int>(lines.size()))))),
          width_(width) {}
    int size() const noexcept { return static_cast<int>(lines_.size()); }
    std::string_view whole(int i) const noexcept {
        // The range test lets callers pass i + 1, i + 2 or the -1 of a failed search without
        // checking; each reads as an empty line.
        return i >= 0 && i < size() ? std::string_view(lines_[static_cast<std::size_t>(i)])
                                    : std::string_view();
    }
    std::string adjusted(int i) const {
        std::string_view s = whole(i);
        // Blanks go before the cut, so indentation does not use up the width. A tab is not
        // stripped here and would keep a "!" from being seen as first.
        const std::size_t b = s.find_first_not_of(' ');
        if (b == std::string_view::npos) return {};
        s.remove_prefix(b);
        return std::string(s.substr(0, std::min(s.size(), width_)));
    }
    bool comment(int i) const {
        const std::string a = adjusted(i);
        return !a.empty() && a[0] == '!';
    }
    bool blank(int i) const { return is_blank(adjusted(i)); }
    bool data(int i) const { return !comment(i) && !blank(i); }

private:
    std::span<const std::string> lines_;
    std::size_t width_;
};

// The text before the first "#" unless it stands first.
std::string before_hash(std::string text) {
    const std::size_t h = text.find('#');
    // "90 90 #Box" becomes "90 90 ", so the words of a trailing remark do not count as unreadable
    // numbers.
    if (h != std::string::npos && h > 0) text.resize(h);
    return text;
}

// The number of phases: 0 when none is announced.
int phase_count(const Pcr_Lines& l) {
    // A data line holding "NPATT " marks the layout where the count stands under a "!Nph" heading;
    // otherwise it is taken from a line of general numbers.
    bool several = false;
    for (int i = 0; i < l.size() && !several; ++i)
        several = l.data(i) && l.adjusted(i).find("NPATT ") != std::string::npos;
    if (!several) {
        // Starts at the second line, so numbers in the file's first line are not taken for the
        // count.
        for (int i = 1; i < l.size(); ++i) {
            if (!l.data(i)) continue;
            const Numbers n = numbers_of(l.adjusted(i));
            // The first data line with four or more numbers decides, and its third is the count:
            // "0 7 2 0" gives 2.
            if (n.count >= 4) return n.ints[2];
        }
        return 0;
    }
    for (int i = 0; i < l.size(); ++i) {
        if (l.adjusted(i).rfind("!Nph", 0) != 0) continue;
        // The numbers are taken from the line directly below the heading, whatever it is; on the
        // last line of the file that is a blank one.
        const Numbers n = numbers_of(l.adjusted(i + 1));
        if (n.count >= 2) return n.ints[0];
        ++i;  // the scan goes on from that next line
    }
    return 0;
}

// The 0-based opening lines of the first `wanted` phase blocks.
std::vector<int> phase_openings(const Pcr_Lines& l, int wanted) {
    std::vector<int> open;
    // Two states alternate: looking for a "Data for PHASE" line, then for the first line after it
    // that is no comment. With the marker at index 40 and a "!" line at 41, the opening is 42.
    bool looking = true;
    for (int i = 0; i < l.size() && static_cast<int>(open.size()) < wanted; ++i) {
        if (looking) {
            // The raw line is searched, so the marker is found inside a comment line too.
            if (l.whole(i).find("Data for PHASE") != std::string_view::npos) looking = false;
        } else if (!l.comment(i)) {
            open.push_back(i);
            looking = true;
        }
    }
    return open;
}

// An end of 0 also serves List_Phases_Cif as the sign of a range not yet closed.
void clear_lists(int& count, std::span<std::string> names, std::span<std::array<int, 2>> ranges) {
    count = 0;
    for (auto& n : names) core::assign_fixed(n, "");
    for (auto& r : ranges) r = {0, 0};
}

// The smaller of the two spans, so an index below it is valid in both.
std::size_t room_of(std::span<std::string> names, std::span<std::array<int, 2>> ranges) {
    return std::min(names.size(), ranges.size());
}

// The file's lines at width; false (message set) when it has none.
bool load_lines(std::string_view file_name, std::size_t width, std::vector<std::string>& lines) {
    const std::string name(trim(file_name));
    int n = 0;
    core::Count_File_Lines(name, n);
    if (n <= 0) {
        Set_Format_Error("No lines were readen for " + name + " !!");
        return false;
    }
    // The strings are sized before the read because the call below is given the vector and n but
    // no width.
    lines.assign(static_cast<std::size_t>(n), std::string(width, ' '));
    core::Read_File_Lines(name, n, lines);
    return true;
}

void too_many(std::string_view file_name, std::size_t room) {
    Set_Format_Error("The file " + std::string(trim(file_name)) + " holds more than " +
                     std::to_string(room) + " phases");
}

}  // namespace

// Finds the block of the wanted phase, then scans it from its start for the cell, the group, Nat
// and the atom heading in turn, so cell and group may stand in either order. Atoms come last
// because their multiplicities need the group. Failures are reported through Set_Format_Error and
// an early return.
void Read_Structure_Pcr(std::span<const std::string> lines, int line_count,
                        crystal::Crystal_Cell& cell, symmetry::Space_Group_Data& group,
                        crystal::Atom_List& atoms, std::optional<std::string_view> frame,
                        std::optional<int> phase_number) {
    // Group and atoms are emptied before the first check, so an early return leaves nothing from a
    // previous read. The cell is not reset and keeps the caller's values until one is built.
    group = symmetry::Space_Group_Data{};
    crystal::Allocate_Atom_List(0, atoms);
    const Pcr_Lines l(lines, line_count, 132);

    const int nph = phase_count(l);
    if (nph <= 0) {
        Set_Format_Error(no_phase_message);
        return;
    }
    const int phase = phase_number.value_or(1);
    // Must precede the indexing of open by phase - 1 below.
    if (nph > Pcr_Max_Phases || phase < 1 || phase > nph) {
        Set_Format_Error(locating_message);
        return;
    }
    // All announced openings are asked for, even when phase 1 is wanted: a file that announces
    // three phases and holds two is refused as a whole.
    const std::vector<int> open = phase_openings(l, nph);
    if (static_cast<int>(open.size()) < nph) {
        Set_Format_Error(locating_message);
        return;
    }
    const int first = open[static_cast<std::size_t>(phase - 1)];
    const int last = phase < nph ? open[static_cast<std::size_t>(phase)] : l.size() - 1;

    // The next data line of the range after line i (-1: none, read as blank).
    auto next_data = [&](int i) {
        for (int j = i + 1; j <= last; ++j)
            if (l.data(j)) return j;
        // The line accessors turn -1 into an empty line, so a missing cell line fails the
        // six-number test instead of needing a check of its own.
        return -1;
    };

    // Line numbers of the file (1-based) in the messages.
    auto line_of = [](int i) { return " (line " + std::to_string(i + 1) + ")"; };
    auto phase_lines = [&] {
        return " (phase " + std::to_string(phase) + ", lines " + std::to_string(first + 1) + " to " +
               std::to_string(last + 1) + ")";
    };

    // A phase without its cell, group or atoms is no structure: the caller's
    // cell, an empty group or blank atoms must not pass for one.
    bool cell_found = false;
    for (int i = first; i <= last; ++i) {
        // Comment lines are searched as well, since the heading that names the angles may be one;
        // the numbers come from the next data line.
        const std::string_view w = l.whole(i);
        if (w.find("alpha") == std::string_view::npos || w.find("gamma") == std::string_view::npos)
            continue;
        const int cell_line = next_data(i);
        const Numbers n = numbers_of(before_hash(l.adjusted(cell_line)));
        // Exactly six are required: "5.4 5.4 5.4 90 90 90 #Box" passes once the remark is cut, a
        // seventh number does not.
        if (!n.read || n.count != 6) {
            Set_Format_Error(" => Problems reading Cell Parameters on PCR file ");
            return;
        }
        crystal::Build_Crystal_Cell({n.values[0], n.values[1], n.values[2]},
                                    {n.values[3], n.values[4], n.values[5]}, cell, frame);
        if (crystal::Cell_Error()) {
            Set_Format_Error(" => Bad Cell Parameters on PCR file: the lengths must be positive and "
                             "the angles span a cell" + line_of(cell_line));
            return;
        }
        cell_found = true;
        break;
    }

    bool group_found = false;
    for (int i = first; i <= last; ++i) {
        // Unlike the cell heading, the symbol must stand on a data line, so a commented-out symbol
        // is passed over.
        if (!l.data(i)) continue;
        const std::string_view w = l.whole(i);
        const std::size_t at = w.find("<--Space");
        if (at == std::string_view::npos) continue;
        // "P 63/m m c  <--Space group symbol" gives "P 63/m m c".
        std::string symbol(trim(w.substr(0, at)));
        if (symbol.size() > 20) symbol.resize(20);
        if (symbol.empty()) {
            Set_Format_Error(" => Problems reading Space group on PCR file ");
            return;
        }
        symmetry::Set_SpaceGroup(symbol, group);
        if (const std::string reason = detail::group_failure(group); !reason.empty()) {
            Set_Format_Error(" => Problems reading Space group on PCR file: " + symbol + " -> " +
                             reason + line_of(i));
            group = symmetry::Space_Group_Data{};
            return;
        }
        group_found = true;
        break;
    }
    // Tested after the group scan, so a group that does not read is reported ahead of a missing
    // cell.
    if (!cell_found) {
        Set_Format_Error(" => No Cell Parameters (a line naming alpha and gamma, then a b c alpha "
                         "beta gamma) on PCR file" + phase_lines());
        // The scan above may have filled the group; without a cell it must not be handed back.
        group = symmetry::Space_Group_Data{};
        return;
    }
    if (!group_found) {
        Set_Format_Error(" => No Space group (a symbol before <--Space) on PCR file" + phase_lines());
        return;
    }

    int nat = 0;
    int nat_line = -1;
    for (int i = first; i <= last; ++i) {
        if (l.adjusted(i).rfind("!Nat", 0) != 0) continue;
        nat_line = next_data(i);
        // Five characters of the left-adjusted line are enough for Nat and keep later columns from
        // failing the read: "3   0   0 1.0" is cut to "3   0" and gives 3.
        const std::string head = l.adjusted(nat_line).substr(0, 5);
        const Numbers n = numbers_of(head);
        if (!n.read) {
            Set_Format_Error(" => Problems reading Nat on PCR file" + line_of(nat_line));
            return;
        }
        if (n.count >= 1) nat = n.ints[0];
        break;
    }
    // A phase without atoms is no error: cell and group are returned with an empty list.
    if (nat <= 0) return;
    // Fewer atom lines than Nat announces would leave blank atoms at the
    // origin in the list.
    auto too_few = [&](int found) {
        crystal::Allocate_Atom_List(0, atoms);
        Set_Format_Error(" => Only " + std::to_string(found) + " of the " + std::to_string(nat) +
                         " atoms of Nat were found on PCR file" + line_of(nat_line));
    };
    // All nat records exist from here on, and the loop returns once k reaches nat, so indexing by
    // k stays in range.
    crystal::Allocate_Atom_List(nat, atoms);

    int header = -1;
    for (int i = first; i <= last && header < 0; ++i) {
        const std::string_view w = l.whole(i);
        if (w.find("!Atom") != std::string_view::npos && w.find("Typ") != std::string_view::npos)
            header = i;
    }
    // A heading on the last line of the range has no room for atoms after it and counts as none
    // found.
    if (header < 0 || header == last) {
        too_few(0);
        return;
    }

    int k = 0;
    // Set after an atom line to pass over the codes line that follows it.
    bool skip = false;
    for (int i = header + 1; i <= last; ++i) {
        if (!l.data(i)) continue;
        if (skip) {
            skip = false;
            continue;
        }
        std::string text = before_hash(l.adjusted(i));
        std::string label(20, ' ');
        std::string type(20, ' ');
        // Each call takes its word off the front of text, so label and type must be cut in this
        // order before the rest is read as numbers.
        core::Cut_First_Word(text, nullptr, &label);
        core::Cut_First_Word(text, nullptr, &type);
        const Numbers n = numbers_of(text);
        // Set before the tests below, so a line they pass over still takes the next data line with
        // it.
        skip = true;
        // An atom line whose numbers do not read is no line to pass over: the
        // atom would go missing, or take zeros after the word.
        if (!n.read && n.count < number_room) {
            crystal::Allocate_Atom_List(0, atoms);
            Set_Format_Error(" => Problems reading the atom " + std::string(trim(label)) + " on PCR file" +
                             line_of(i));
            return;
        }
        // This also steps over the betas of an anisotropic atom. "12 10 8 0 0 3" loses two words
        // as label and type, leaving four numbers, too few for x y z, B and occupancy; skip,
        // already set, then drops the codes line of the betas.
        if (n.count < 5) continue;
        crystal::Atom_Record& a = atoms.Atoms[static_cast<std::size_t>(k)];
        a.Label = label;
        a.Chem_Symbol = detail::type_symbol(trim(type));
        a.Coords = {n.values[0], n.values[1], n.values[2]};
        a.Biso = n.values[3];
        a.Occ = n.values[4];
        a.Mult = symmetry::Position_Orbit(a.Coords, group);
        a.Aniso_Kind = "beta";
        // The eighth number after the type selects betas: in "0.1 0.2 0.3 0.5 1 0 0 2 0" it is 2.
        // The count is tested first because shorter lines are accepted as isotropic.
        if (n.count >= 8 && n.ints[7] == 2) {
            a.Thermal_Kind = "aniso";
            // The betas line, after the codes line; past the end it is blank.
            // Past the end of the lines the betas line is blank (zeros); one
            // written that does not read is refused with its line.
            const Numbers b = numbers_of(before_hash(std::string(l.whole(i + 2))));
            if (!b.read) {
                crystal::Allocate_Atom_List(0, atoms);
                Set_Format_Error(" => Problems reading the betas of atom " + std::string(trim(label)) +
                                 " on PCR file" + line_of(i + 2));
                return;
            }
            // Taken in the file's order; a line with fewer than six numbers leaves zeros in the
            // rest.
            for (std::size_t j = 0; j < 6; ++j) a.Aniso[j] = b.values[j];
        } else {
            a.Thermal_Kind = "isotr";
        }
        // Success ends here, so the lines of the phase after its last atom are not examined as
        // atoms.
        if (++k == nat) return;
    }
    too_few(k);
}

void List_Phases_In_File(std::string_view file_name, int& count, std::span<std::string> names,
                         std::span<std::array<int, 2>> ranges) {
    Clear_Format_Error();
    clear_lists(count, names, ranges);
    // Trailing blanks of a fixed-length name must not end up in the extension.
    const std::string_view name = core::trim_right(file_name);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        Set_Format_Error("No extension was found in the name of the file!");
        return;
    }
    // Three characters after the last dot are compared, in upper case: "a.b.cif" and "x.Cif" both
    // give CIF.
    const std::string ext = core::Upper_Case(name.substr(dot + 1, 3));
    if (ext == "CIF") List_Phases_Cif(file_name, count, names, ranges);
    else if (ext == "PCR") List_Phases_Pcr(file_name, count, names, ranges);
    else Set_Format_Error("Extension for this file not valid!");
}

// Each "data_" line other than data_global opens a phase, and ranges are 1-based with both ends
// included. In a file of 100 lines with such lines at indices 4 and 60 the ranges are 5 to 60 and
// 61 to 100. A file with none gives a count of 0 and no error.
void List_Phases_Cif(std::string_view file_name, int& count, std::span<std::string> names,
                     std::span<std::array<int, 2>> ranges) {
    Clear_Format_Error();
    clear_lists(count, names, ranges);
    std::vector<std::string> lines;
    if (!load_lines(file_name, 150, lines)) return;
    const std::size_t room = room_of(names, ranges);
    const int n = static_cast<int>(lines.size());
    for (int i = 0; i < n; ++i) {
        const std::string_view a = trim(lines[static_cast<std::size_t>(i)]);
        // A data_global line neither opens nor closes a phase, so when it comes after one its
        // lines count as part of that phase.
        if (a.empty() || a[0] == '#' || a.find("data_global") != std::string_view::npos) continue;
        if (a.rfind("data_", 0) != 0) continue;
        // Checked before count grows, so the phases already listed stay valid when the error is
        // set.
        if (static_cast<std::size_t>(count) == room) {
            if (room > 0) ranges[room - 1][1] = i;  // the last phase held ends here
            too_many(file_name, room);
            return;
        }
        const std::size_t k = static_cast<std::size_t>(count++);
        ranges[k][0] = i + 1;
        core::assign_fixed(names[k], trim(a.substr(5)));
        // The 0-based index of this line equals the 1-based number of the line before it, which is
        // where the previous phase ends.
        if (k > 0) ranges[k - 1][1] = i;
    }
    // The last phase has no successor to close it and runs to the end of the file.
    if (count > 0 && ranges[static_cast<std::size_t>(count - 1)][1] == 0)
        ranges[static_cast<std::size_t>(count - 1)][1] = n;
}

void List_Phases_Pcr(std::string_view file_name, int& count, std::span<std::string> names,
                     std::span<std::array<int, 2>> ranges) {
    Clear_Format_Error();
    clear_lists(count, names, ranges);
    std::vector<std::string> lines;
    if (!load_lines(file_name, 80, lines)) return;
    const int n = static_cast<int>(lines.size());
    const std::size_t room = room_of(names, ranges);
    // Starting from the whole file gives the last phase its end at n without a further step.
    // Places beyond count keep this range.
    for (std::size_t k = 0; k < room; ++k) ranges[k] = {1, n};
    const Pcr_Lines l(lines, n, 80);
    count = phase_count(l);
    if (count <= 0) {
        count = 0;
        Set_Format_Error(no_phase_message);
        return;
    }
    bool overflow = false;
    // count is cut to the room before any index is derived from it; the message waits until the
    // lists are filled.
    if (static_cast<std::size_t>(count) > room) {
        count = static_cast<int>(room);
        overflow = true;
    }
    // One opening more when the room is short, to end the last phase held.
    std::vector<int> open = phase_openings(l, count + (overflow ? 1 : 0));
    // -1 when the extra opening was asked for but not found; the last phase held then keeps its
    // end at n.
    const int next_opening = overflow && static_cast<int>(open.size()) > count ? open.back() : -1;
    // Taken off so that open holds just the phases to be listed and the loops below stay within
    // the room.
    if (next_opening >= 0) open.pop_back();
    for (std::size_t k = 0; k < open.size(); ++k) {
        ranges[k][0] = open[k] + 1;
        // The opening line itself is the phase's name, left-adjusted and cut to 80 characters.
        core::assign_fixed(names[k], trim(l.adjusted(open[k])));
    }
    // The names and first lines found so far stay in the lists, and count stays at the number
    // asked for, so the error must be checked before the ranges are used.
    if (static_cast<int>(open.size()) < count) {
        Set_Format_Error(locating_message);
        return;
    }
    // With openings at indices 10 and 50 of 90 lines the ranges become 11 to 50 and 51 to 90.
    for (std::size_t k = 0; k + 1 < open.size(); ++k) ranges[k][1] = open[k + 1];
    // The test for an empty list covers a room of 0, where the one opening found was just removed.
    if (next_opening >= 0 && !open.empty()) ranges[open.size() - 1][1] = next_opening;
    if (overflow) too_many(file_name, room);
}

}  // namespace kestrel::formats
