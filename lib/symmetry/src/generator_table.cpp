// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/symmetry/generator_table.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"

#include <climits>

namespace kestrel::symmetry {
namespace {

// Turns a space-group number or symbol into the generator part of its table row. The text is first
// tried as an integer, and only when none can be read is it compared with the row symbols. The
// table lives in the shared state and is filled on the first lookup; results go to the caller's
// output, failures to the shared error.
constexpr std::string_view lookup_error = " Error in the symbol or number of the space group";

std::string_view generator_part(const std::string& row) noexcept {
    // A row that ends before the offset gives an empty part, since substr() would throw there.
    std::string_view r(row);
    return r.size() > generator_part_offset ? r.substr(generator_part_offset, generator_part_length)
                                            : std::string_view{};
}

}  // namespace

void Init_Generator_Table() {
    auto& table = spgr_tables_state().Generator_Table;
    table.resize(generator_table_rows_count);
    for (std::size_t i = 0; i < generator_table_rows_count; ++i)
        table[i].assign(generator_table_rows[i].text, generator_row_length);
}

// The number may be followed by anything once a blank, comma or slash ends it: "12/3" reads as 12,
// while "12a" reads as nothing.
std::optional<int> read_free_integer(std::string_view text) noexcept {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos == text.size()) return std::nullopt;  // empty or blank: nothing read
    bool negative = false;
    if (text[pos] == '+' || text[pos] == '-') {
        negative = text[pos] == '-';
        ++pos;
    }
    std::size_t digits = pos;
    long long value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        // One step beyond INT_MAX is let through so that -2147483648 can be read; the check after
        // the sign is applied rejects the positive value.
        if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;  // out of range
        ++pos;
    }
    if (pos == digits) return std::nullopt;  // empty item, or a sign alone
    if (pos < text.size() && text[pos] != ' ' && text[pos] != ',' && text[pos] != '/')
        return std::nullopt;  // a letter, a point, an exponent...
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<int> find_generator_symbol(std::span<const std::string> table,
                                         std::string_view text) noexcept {
    // An empty text equals every symbol over its zero characters: row 1.
    for (std::size_t n = 0; n < table.size(); ++n) {
        // Only the characters of the text are compared, without regard to case, so a shortened
        // symbol matches the first row that begins with it. Past the symbol's end the text must be
        // blank.
        std::string_view symbol = std::string_view(table[n]).substr(0, generator_symbol_length);
        bool equal = true;
        for (std::size_t i = 0; i < text.size() && equal; ++i) {
            char c = i < symbol.size() ? core::upper_char(symbol[i]) : ' ';
            equal = c == core::upper_char(text[i]);
        }
        if (equal) return static_cast<int>(n + 1);
    }
    return std::nullopt;
}

void Generators_From_Table(std::string_view text, std::string& output) {
    auto& state = spgr_tables_state();
    state.error.flag = false;  // the message keeps its text
    if (!state.Generator_Table_Loaded) {
        Init_Generator_Table();
        state.Generator_Table_Loaded = true;
    }
    const auto& table = state.Generator_Table;

    if (std::optional<int> n = read_free_integer(text)) {
        if (*n >= 1 && *n <= static_cast<int>(table.size())) {
            core::assign_fixed(output, generator_part(table[*n - 1]));
            return;
        }
        // A number out of range still writes row 1 along with the error, whereas an unknown symbol
        // leaves the output as it was.
        if (!table.empty()) core::assign_fixed(output, generator_part(table[0]));
        state.error.set(lookup_error);
        return;
    }
    // An empty text reads no number and equals row 1 over its zero
    // characters: the identity of P 1, with no error.
    if (std::optional<int> row = find_generator_symbol(table, text)) {
        core::assign_fixed(output, generator_part(table[*row - 1]));
        return;
    }
    state.error.set(lookup_error);
}

}  // namespace kestrel::symmetry
