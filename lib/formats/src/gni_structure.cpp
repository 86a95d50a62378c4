// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/gni_structure.hpp"
#include "structure_checks.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/crystal/adp.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/gni_items.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrel::formats {

namespace {

constexpr std::string_view group_problem = " Problems reading the Space Group symbol/number";
// Operator text beyond this width is cut off before the group is built.
constexpr std::size_t operator_text_length = 40;

// The line as the structure reader classifies it: cut to 132, left-adjusted.
std::string classified(const std::string& line) {
    // Case is kept here, so keywords are compared through begins_lower.
    return core::adjustl(core::fixed(line, Gni_Line_Length));
}

// Only the text is lowered, so the key must be given in lower case. It is a prefix test: "atom"
// also accepts a line that starts with "ATOMS".
bool begins_lower(const std::string& text, std::string_view key) {
    return text.size() >= key.size() && core::Lower_Case(text.substr(0, key.size())) == key;
}

// Builds the group; the failure's message, or empty when the group is usable.
std::string build_group(std::string_view symbol, symmetry::Space_Group_Data& group,
                        const std::vector<std::string>* operators, std::string_view mode,
                        std::string_view where) {
    // A null operators pointer selects the symbol; otherwise the symbol is passed blank and the
    // group comes from the operator texts, read according to mode.
    if (operators == nullptr) {
        symmetry::Set_SpaceGroup(symbol, group);
    } else {
        symmetry::Set_SpaceGroup(" ", group, std::span<const std::string>(*operators),
                                 static_cast<int>(operators->size()), mode);
    }
    const std::string reason = detail::group_failure(group);
    if (reason.empty()) return {};
    return std::string(group_problem) + " (" + std::string(where) + " -> " + reason + ")";
}

}  // namespace

// Finds the lines of one phase from the phase_ heads. With 40 lines and heads at 3 and 20 the
// table starts 3, 20, 40: phase 1 is 3..20 and phase 2 is 20..40, so a range includes the head
// line of the phase after it. Without heads, phase 1 is the whole text. A phase number within the
// limit but beyond the heads still returns true, with a range such as 40..40. On false, first_line
// and last_line are not touched.
bool Gni_Phase_Range(std::span<const std::string> lines, int line_count, int phase,
                     Phase_Block_Table& table, int& first_line, int& last_line) {
    const int n = std::clamp(line_count, 0, static_cast<int>(lines.size()));
    // Filling with n gives the last phase found its end line without a special case.
    table.fill(n);
    // This start holds only when there is no head, since the first one found overwrites it.
    table[0] = 1;
    int found = 0;
    for (int k = 1; k <= n; ++k) {
        if (!begins_lower(classified(lines[static_cast<std::size_t>(k - 1)]), "phase_")) continue;
        // The test comes before the store, so the table is never written past its limit.
        if (found == Max_Phase_Lines) {
            Set_Format_Error(" Too many phase_ lines: more than " + std::to_string(Max_Phase_Lines) +
                             at_line(k));
            return false;
        }
        table[static_cast<std::size_t>(found++)] = k;
    }
    if (phase < 1 || phase > Max_Gni_Phase) {
        Set_Format_Error(" Bad phase number: " + std::to_string(phase) + " (phases 1 to " +
                         std::to_string(Max_Gni_Phase) + " can be read)");
        return false;
    }
    first_line = table[static_cast<std::size_t>(phase - 1)];
    last_line = table[static_cast<std::size_t>(phase)];
    return true;
}

// Reads one phase in a fixed order: cell, space group, then atoms, because the final loop needs
// the group for multiplicities and the cell for converting displacement tensors. Any earlier
// format error is cleared first, and atoms and group are emptied, so an early return leaves no
// data from a previous read in them.
void Read_Structure_Gni(std::span<const std::string> lines, int line_count,
                        crystal::Crystal_Cell& cell, symmetry::Space_Group_Data& group,
                        crystal::Atom_List& atoms, std::optional<std::string_view> frame,
                        std::optional<int> phase, Job_Description* job) {
    Clear_Format_Error();
    if (job) Reset_Job_Description(*job);
    atoms = crystal::Atom_List{};
    group = symmetry::Space_Group_Data{};
    const int n = std::clamp(line_count, 0, static_cast<int>(lines.size()));
    const std::span<const std::string> held = lines.first(static_cast<std::size_t>(n));

    Phase_Block_Table table{};
    int first = 0, last = 0;
    if (!Gni_Phase_Range(held, n, phase.value_or(1), table, first, last)) return;
    if (job) Read_Job_Info(held, first, last, *job);

    Read_Gni_Crystal_Cell(held, first, last, cell, frame ? *frame : std::string_view("A"));
    if (Format_Error_Flag()) return;

    // The group: the SPGR or SPACEG text, else the GEN lines, else the SYMM lines.
    std::string symbol(20, ' ');
    int symbol_line = 0;
    Read_Gni_Space_Group(held, first, last, symbol, false, &symbol_line);
    std::string group_failure;
    // The flag was clear after the cell was read, so an error here means the symbol reader gave no
    // usable text, and the operator lines are tried instead.
    if (!Format_Error_Flag()) {
        group_failure = build_group(symbol, group, nullptr, {},
                                    "line " + std::to_string(symbol_line) + ": " +
                                        std::string(core::trim(symbol)));
    } else {
        std::vector<int> gen_lines, symm_lines;
        for (int k = first; k <= last; ++k) {
            const std::string text = classified(held[static_cast<std::size_t>(k - 1)]);
            if (begins_lower(text, "gen")) gen_lines.push_back(k);
            if (begins_lower(text, "symm")) symm_lines.push_back(k);
        }
        const bool gen = !gen_lines.empty();
        // GEN lines take precedence: when a phase has both kinds, its SYMM lines are not used.
        const std::vector<int>& used = gen ? gen_lines : symm_lines;
        // With no operators either, the symbol reader's error stands as the result.
        if (used.empty()) return;
        if (static_cast<int>(used.size()) > Max_Gni_Operator_Lines) {
            // The index is 0-based, so used[Max_Gni_Operator_Lines] is the first line over the
            // limit, and that is the line named.
            Set_Format_Error(std::string(" Too many ") + (gen ? "GEN" : "SYMM") +
                             " lines: more than " + std::to_string(Max_Gni_Operator_Lines) +
                             at_line(used[Max_Gni_Operator_Lines]));
            return;
        }
        // The operator follows the keyword: from the fifth (GEN) or sixth
        // (SYMM) character of the left-adjusted line.
        const std::size_t skip = gen ? 4 : 5;
        std::vector<std::string> texts;
        for (int k : used) {
            const std::string text = classified(held[static_cast<std::size_t>(k - 1)]);
            // The second adjustl removes blanks left after the keyword, so the width counts from
            // the operator: "SYMM  x,y,z" gives "x,y,z".
            texts.push_back(core::fixed(core::adjustl(std::string_view(text).substr(skip)),
                                        operator_text_length));
        }
        group_failure = build_group(" ", group, &texts, gen ? "gen" : "fix",
                                    std::string(gen ? "GEN" : "SYMM") + " lines from line " +
                                        std::to_string(used.front()));
    }
    // Set now so that the failure is reported even if the phase has no atom lines and the function
    // returns early.
    if (!group_failure.empty()) Set_Format_Error(group_failure);

    // The atom lines are counted first because the list is allocated to that size before it is
    // filled.
    int atom_lines = 0;
    for (int k = first; k <= last; ++k)
        if (begins_lower(classified(held[static_cast<std::size_t>(k - 1)]), "atom")) ++atom_lines;
    if (atom_lines == 0) return;
    bool failed = false;
    crystal::Allocate_Atom_List(atom_lines, atoms, &failed);
    if (failed) {
        Set_Format_Error(" Not enough memory for the " + std::to_string(atom_lines) + " atoms" +
                         at_line(first));
        return;
    }
    Read_Gni_Atoms(held, first, last, atoms);

    // A group that could not be built has no general multiplicity to divide
    // by: the atoms stay as read and the group's failure is the result.
    if (!group_failure.empty()) {
        // Set again after the atoms are read, so that the group's failure is the final message
        // whatever the atom reader reported.
        Set_Format_Error(group_failure);
        return;
    }
    if (Format_Error_Flag() || atoms.Num_Atoms == 0) return;
    // Held as a float so that the division below is not an integer one, which would give 0 for
    // special positions.
    const float general = static_cast<float>(group.General_Multiplicity);
    for (int i = 0; i < atoms.Num_Atoms; ++i) {
        crystal::Atom_Record& a = atoms.Atoms[static_cast<std::size_t>(i)];
        a.Mult = symmetry::Position_Orbit(a.Coords, group);
        // An occupancy under the threshold, zero included, becomes that of a fully occupied site:
        // multiplicity 4 in a group of 8 gives 0.5. Mult must be set first.
        if (a.Occ < 1.0e-5f) a.Occ = static_cast<float>(a.Mult) / general;
        if (a.Thermal_Kind == "aniso") {
            // The standard uncertainties go to the scale of their values.
            if (a.Aniso_Kind == "u_ij") {
                a.Aniso = crystal::Convert_U_Betas(a.Aniso, cell);
                a.Aniso_Sigma = crystal::Convert_U_Betas(a.Aniso_Sigma, cell);
            }
            // Aniso_Kind still has its original value here, so a tensor converted from u_ij is not
            // converted a second time. The label changes only after both tests.
            if (a.Aniso_Kind == "b_ij") {
                a.Aniso = crystal::Convert_B_Betas(a.Aniso, cell);
                a.Aniso_Sigma = crystal::Convert_B_Betas(a.Aniso_Sigma, cell);
            }
            a.Aniso_Kind = "beta";
        }
    }
}

}  // namespace kestrel::formats
