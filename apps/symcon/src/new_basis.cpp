// SPDX-License-Identifier: GPL-3.0-or-later
// A space group in a new basis and origin: the user types the basis-change
// matrix P (its columns the new basis vectors in the old basis, one row a
// line) and the new origin, and the complete report of the transformed group
// is shown. The transformation is the library's.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/core/math3d.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/symmetry/group_report.hpp"
#include "kestrel/symmetry/identify_group.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/setting_change.hpp"
#include "kestrel/symmetry/space_group_data.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "symcon_options.hpp"

namespace kestrel::symcon {

namespace {

constexpr int answer_width = 80;

void draw_new_basis(Symcon_Screen& screen) {
    screen.Clear();
    screen.Lines({" ", "                   GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ",
                  "     Space Group in a new base and origin", "   ==========================================",
                  " ", " "});
}

// At most three numbers of one typed line; missing ones stay zero. A word
// that is not a plain decimal number (a fraction, a letter, "+1", a D
// exponent) and a fourth number make the line wrong: false, after the
// library's message and the line, so that no transformation is made from a
// matrix the user did not type.
bool read_three(Symcon_Screen& screen, std::array<float, 3>& values) {
    const std::string line = screen.Read_Field(answer_width);
    std::array<float, 3> reals{};
    std::array<int, 3> integers{};
    int count = 0;
    if (!core::GETNUM(line, reals, integers, count)) {
        screen.Line(" => " + std::string(Trim_Right(core::Text_Error_Message())) + ": " +
                    std::string(Trim_Right(line)));
        return false;
    }
    values = reals;
    return true;
}

// The copied group carries no asymmetric unit (its bounds are all 0, a
// point). When its operators are exactly those of a setting of the table,
// that setting's unit is the group's: true with it set; false otherwise.
bool table_asymmetric_unit(symmetry::Space_Group_Data& group) {
    const std::optional<int> row = symmetry::find_spgr_row_by_operators(group);
    if (!row) return false;
    const symmetry::Spgr_Table_Row& r = symmetry::spgr_rows[*row - 1];
    for (int i = 0; i < 3; ++i) {
        group.Asym_Unit(i, 0) = static_cast<float>(r.Asu_Bounds[i]) / 24.0f;
        group.Asym_Unit(i, 1) = static_cast<float>(r.Asu_Bounds[i + 3]) / 24.0f;
    }
    return true;
}

// The report's three lines of bounds become one line saying there is none.
void replace_asymmetric_unit_lines(std::vector<std::string>& records) {
    static constexpr std::string_view label = " =>         Asymmetric unit: ";
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].rfind(label, 0) != 0) continue;
        records[i] = std::string(label) + "not available in a transformed setting";
        const std::size_t end = std::min(records.size(), i + 3);
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(i + 1),
                      records.begin() + static_cast<std::ptrdiff_t>(end));
        return;
    }
}

}  // namespace

void Symcon_New_Basis(Symcon_Screen& screen, Symcon_State&) {
    for (;;) {
        symmetry::Space_Group_Data group;
        if (!screen.Ask_Space_Group([&] { draw_new_basis(screen); }, group, Space_Group_Prompt, answer_width))
            return;
        screen.Line(" ");
        screen.Line(" Write the P Matrix (3x3)");
        core::Mat3<float> p{};
        bool typed = true;
        for (int i = 0; i < 3 && typed; ++i) {
            std::array<float, 3> row{};
            typed = read_three(screen, row);
            for (int j = 0; j < 3; ++j) p(i, j) = row[static_cast<std::size_t>(j)];
        }
        core::Vec3<float> origin{};
        if (typed) {
            screen.Line(" ");
            screen.Line(" Write the new Origin");
            std::array<float, 3> o{};
            typed = read_three(screen, o);
            for (int j = 0; j < 3; ++j) origin[static_cast<std::size_t>(j)] = o[static_cast<std::size_t>(j)];
        }
        if (typed) {
            symmetry::Space_Group_Dyn transformed;
            symmetry::Space_Group_Data report_group;
            symmetry::Setting_Change_NonConv(p, origin, group, transformed, "IT");
            // A singular matrix, or a setting whose rotations are not
            // integral, gives the library's message instead of a report of
            // an empty group.
            if (!symmetry::Symmetry_Error()) symmetry::Copy_SpgN_To_Spg(transformed, report_group);
            if (symmetry::Symmetry_Error()) {
                screen.Line(Trim_Right(symmetry::Symmetry_Error_Message()));
            } else {
                const bool asu = table_asymmetric_unit(report_group);
                std::vector<std::string> records;
                symmetry::SpaceGroup_Report_Records(report_group, true, records);
                if (!asu) replace_asymmetric_unit_lines(records);
                screen.Lines(records);
            }
        }
        screen.Free_Line(" ");
        screen.Wait();
    }
}

}  // namespace kestrel::symcon
