// SPDX-License-Identifier: GPL-3.0-or-later
// Filling, release and look-ups of the setting table.
#include "kestrel/symmetry/setting_table.hpp"

#include "kestrel/symmetry/spgr_tables.hpp"

#include <cstddef>
#include <iterator>
#include <type_traits>

namespace kestrel::symmetry {

static_assert(std::is_trivially_copyable_v<Spgr_Table_Row> &&
                  std::is_standard_layout_v<Spgr_Table_Row>,
              "the fill must be a plain copy of the constant image");

void Init_Spgr_Table() {
    auto& table = spgr_tables_state().Spgr_Table;
    // assign keeps the storage when it already holds 612 rows
    table.assign(std::begin(spgr_rows), std::end(spgr_rows));
}

void Free_Spgr_Table() {
    auto& table = spgr_tables_state().Spgr_Table;
    std::vector<Spgr_Table_Row>().swap(table);
}

namespace {

constexpr char upper(char c) noexcept { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// The character at i of a text blank-padded to any length.
constexpr char padded_at(std::string_view s, std::size_t i) noexcept {
    return i < s.size() ? s[i] : ' ';
}

// Compares the first width characters of text (blank-padded) with a stored field.
bool equal_field(std::string_view text, std::string_view field, bool fold_case) noexcept {
    for (std::size_t i = 0; i < field.size(); ++i) {
        char a = padded_at(text, i);
        char b = field[i];
        if (fold_case) {
            a = upper(a);
            b = upper(b);
        }
        if (a != b) return false;
    }
    return true;
}

template <class Equal>
std::optional<int> first_row(std::span<const Spgr_Table_Row> rows, Equal equal) noexcept {
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (equal(rows[k])) return static_cast<int>(k) + 1;
    return std::nullopt;
}

std::span<const Spgr_Table_Row> state_rows() noexcept { return spgr_tables_state().Spgr_Table; }

}  // namespace

std::optional<int> find_spgr_row_by_number(std::span<const Spgr_Table_Row> rows,
                                           int number) noexcept {
    return first_row(rows, [number](const Spgr_Table_Row& r) { return r.Number == number; });
}

std::optional<int> find_spgr_row_by_symbol(std::span<const Spgr_Table_Row> rows,
                                           std::string_view symbol) noexcept {
    const auto first = symbol.find_first_not_of(' ');
    symbol = first == std::string_view::npos ? std::string_view{} : symbol.substr(first);
    // stored symbols are upper case, so folding both sides is the reader's upper-casing
    return first_row(rows, [symbol](const Spgr_Table_Row& r) {
        return equal_field(symbol, r.hm_symbol(), true);
    });
}

std::optional<int> find_spgr_row_by_hall(std::span<const Spgr_Table_Row> rows,
                                         std::string_view hall) noexcept {
    return first_row(rows, [hall](const Spgr_Table_Row& r) {
        return equal_field(hall, r.hall_symbol(), true);
    });
}

std::optional<int> find_spgr_row_by_hall_exact(std::span<const Spgr_Table_Row> rows,
                                               std::string_view hall) noexcept {
    return first_row(rows, [hall](const Spgr_Table_Row& r) {
        return equal_field(hall, r.hall_symbol(), false);
    });
}

std::optional<int> find_spgr_row_by_number(int number) noexcept {
    return find_spgr_row_by_number(state_rows(), number);
}
std::optional<int> find_spgr_row_by_symbol(std::string_view symbol) noexcept {
    return find_spgr_row_by_symbol(state_rows(), symbol);
}
std::optional<int> find_spgr_row_by_hall(std::string_view hall) noexcept {
    return find_spgr_row_by_hall(state_rows(), hall);
}
std::optional<int> find_spgr_row_by_hall_exact(std::string_view hall) noexcept {
    return find_spgr_row_by_hall_exact(state_rows(), hall);
}

}  // namespace kestrel::symmetry
