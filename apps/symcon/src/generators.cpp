// SPDX-License-Identifier: GPL-3.0-or-later
#include "generators.hpp"

#include <array>
#include <cmath>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"

namespace kestrel::symcon {

// Cuts generator text into fixed-length strings, resolves an answer to one row of the settings
// table, and lays out single output lines. The two splitters share the same scan for semicolons
// and differ in text length and in how they treat a blank tail. The table search tries a number
// first, then the HM symbol, then the Hall symbol, and returns the symbol text with its matching
// option. It may load the symmetry library's shared table and it clears the core text error.
std::vector<std::string> Split_Table_Generators(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (static_cast<int>(out.size()) < Max_Generators) {
        const std::size_t semi = text.find(';', start);
        if (semi == std::string_view::npos) {
            // After a closing semicolon start equals text.size(), which substr accepts, so the
            // tail becomes a blank entry; an empty text gives one too.
            out.push_back(core::fixed(text.substr(start), Generator_Text_Length));
            break;
        }
        out.push_back(core::fixed(text.substr(start, semi - start), Generator_Text_Length));
        start = semi + 1;
    }
    return out;
}

std::vector<std::string> Split_Generator_Line(std::string_view line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (static_cast<int>(out.size()) < Max_Generators) {
        const std::size_t semi = line.find(';', start);
        if (semi == std::string_view::npos) {
            const std::string_view rest = line.substr(start);
            // Only the tail is tested for blanks: "x;;y" still keeps a blank second entry.
            if (!core::is_blank(rest)) out.push_back(core::fixed(rest, Line_Generator_Length));
            break;
        }
        out.push_back(core::fixed(line.substr(start, semi - start), Line_Generator_Length));
        start = semi + 1;
    }
    return out;
}

std::optional<Table_Group_Choice> Find_Table_Group(std::string_view answer) {
    const auto& table = symmetry::spgr_tables_state().Spgr_Table;
    if (table.size() != static_cast<std::size_t>(symmetry::spgr_table_rows)) symmetry::Init_Spgr_Table();
    const std::string text = core::adjustl(answer);
    const auto row_at = [&](int row) -> const symmetry::Spgr_Table_Row& {
        return table[static_cast<std::size_t>(row - 1)];
    };

    std::array<float, 10> values{};
    std::array<int, 10> integers{};
    int count = 0;
    const bool one_number = core::GETNUM(text, values, integers, count) && count == 1;
    // A symbol is a valid answer too, so a failed number reading must not leave its error set for
    // later readers.
    core::Clear_Text_Error();
    if (one_number) {
        // The integer part of the number read (1.4e1 is 14), not that of the
        // digits before its exponent.
        const double number = std::trunc(static_cast<double>(values[0]));
        // The negated test also refuses a NaN. 0.9 truncates to 0 and fails, 230.7 passes as 230;
        // a refused number is not tried as a symbol.
        if (!(number >= 1.0 && number <= 230.0)) return std::nullopt;
        const std::optional<int> row = symmetry::find_spgr_row_by_number(static_cast<int>(number));
        if (!row) return std::nullopt;
        return Table_Group_Choice{core::fixed(row_at(*row).hm_symbol(), 20), "HMS"};
    }

    const std::string upper = core::Upper_Case(core::fixed(text, 12));
    for (int row = 1; row <= static_cast<int>(table.size()); ++row) {
        const symmetry::Spgr_Table_Row& r = row_at(row);
        // The table's HM symbol is compared as stored, whereas the Hall search below converts both
        // sides to upper case.
        if (r.hm_symbol() != upper) continue;
        if (r.hm_symbol().find(':') != std::string_view::npos)
            return Table_Group_Choice{core::fixed(r.hall_symbol(), 20), "HAL"};
        return Table_Group_Choice{core::fixed(r.hm_symbol(), 20), "HMS"};
    }
    const std::string hall = core::Upper_Case(core::fixed(text, 16));
    for (int row = 1; row <= static_cast<int>(table.size()); ++row) {
        const symmetry::Spgr_Table_Row& r = row_at(row);
        if (core::Upper_Case(r.hall_symbol()) == hall)
            return Table_Group_Choice{core::fixed(r.hall_symbol(), 20), "HAL"};
    }
    return std::nullopt;
}

std::string Symm_Op_Line(int number, std::string_view text, std::string_view symbol) {
    std::string line = "SymmOp";
    core::put_int(line, number, 4);
    line += ":  ";
    line += core::fixed(text, 50);
    // 6 + 4 + 3 + 50 characters make 63; cutting to 61 drops the last two so that "Symbol: "
    // starts in column 62.
    line.resize(61);
    line += "Symbol: ";
    line += core::trim_right(symbol);
    return line;
}

std::string Generator_Line(int number, std::string_view text) {
    std::string line = "  => Generator #";
    core::put_int(line, number, 3);
    line += ": ";
    line += text;
    return line;
}

}  // namespace kestrel::symcon
