// SPDX-License-Identifier: GPL-3.0-or-later
// Filling, release and look-ups of the setting table.
#include "kestrel/symmetry/setting_table.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"

#include <algorithm>  // for std::sort, std::lower_bound
#include <array>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>  // for std::as_const
#include <vector>

namespace kestrel::symmetry {

static_assert(std::is_trivially_copyable_v<Spgr_Table_Row> &&
                  std::is_standard_layout_v<Spgr_Table_Row>,
              "the fill must be a plain copy of the constant image");

void Init_Spgr_Table() {
    // The storage is kept when it already holds 612 rows.
    spgr_tables_state().Spgr_Table.fill(static_cast<std::size_t>(spgr_table_rows), [](Spgr_Table_Row* out) {
        std::copy(std::begin(spgr_rows), std::end(spgr_rows), out);
    });
}

void Free_Spgr_Table() { spgr_tables_state().Spgr_Table.release(); }

namespace {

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
            a = core::upper_char(a);
            b = core::upper_char(b);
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

std::span<const Spgr_Table_Row> state_rows() noexcept { return std::as_const(spgr_tables_state()).Spgr_Table; }

// The index of the constant image: the folded symbols sorted, the first row
// first among equal keys, and the first row of each number.
using Key = std::array<char, 16>;

struct Key_Row {
    Key key;
    int row;  // 1-based
};

// The first width characters of text, blank-padded and upper-cased.
Key folded_key(std::string_view text, std::size_t width) noexcept {
    Key k;
    k.fill(' ');
    for (std::size_t i = 0; i < width; ++i) k[i] = core::upper_char(padded_at(text, i));
    return k;
}

std::string_view without_leading_blanks(std::string_view s) noexcept {
    const auto first = s.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
}

constexpr std::size_t hm_width = sizeof(Spgr_Table_Row::HM_Symbol);
constexpr std::size_t hall_width = sizeof(Spgr_Table_Row::Hall_Symbol);
static_assert(hm_width <= std::tuple_size_v<Key> && hall_width <= std::tuple_size_v<Key>);

struct Image_Index {
    using Keys = std::array<Key_Row, spgr_table_rows>;
    Keys by_symbol, by_hall;
    std::array<int, 231> by_number{};  // 0: no row

    Image_Index() noexcept {
        // Last row first, so that each number keeps its first row.
        for (int row = spgr_table_rows; row >= 1; --row) {
            const Spgr_Table_Row& r = spgr_rows[row - 1];
            const auto i = static_cast<std::size_t>(row - 1);
            by_symbol[i] = {folded_key(r.hm_symbol(), hm_width), row};
            by_hall[i] = {folded_key(r.hall_symbol(), hall_width), row};
            if (r.Number >= 0 && r.Number < static_cast<int>(by_number.size()))
                by_number[static_cast<std::size_t>(r.Number)] = row;
        }
        const auto order = [](const Key_Row& a, const Key_Row& b) {
            return a.key < b.key || (a.key == b.key && a.row < b.row);
        };
        std::sort(by_symbol.begin(), by_symbol.end(), order);
        std::sort(by_hall.begin(), by_hall.end(), order);
    }

    static std::optional<int> find(const Keys& keys, const Key& key) noexcept {
        const auto it = std::lower_bound(keys.begin(), keys.end(), key,
                                         [](const Key_Row& e, const Key& k) { return e.key < k; });
        if (it == keys.end() || it->key != key) return std::nullopt;
        return it->row;
    }
};

const Image_Index& image_index() {
    static const Image_Index index;
    return index;
}

// Whether the state table holds what Init_Spgr_Table wrote, the constant
// image, for which the image's index answers: filled and no row handed out
// for writing since its storage was allocated. Any other table is scanned.
bool state_indexed() noexcept {
    const auto& table = std::as_const(spgr_tables_state()).Spgr_Table;
    return table.size() == static_cast<std::size_t>(spgr_table_rows) && !table.handed_out_for_writing();
}

}  // namespace

std::optional<int> find_spgr_row_by_number(std::span<const Spgr_Table_Row> rows,
                                           int number) noexcept {
    return first_row(rows, [number](const Spgr_Table_Row& r) { return r.Number == number; });
}

std::optional<int> find_spgr_row_by_symbol(std::span<const Spgr_Table_Row> rows,
                                           std::string_view symbol) noexcept {
    symbol = without_leading_blanks(symbol);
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
    if (!state_indexed() || number < 0 || number > 230) return find_spgr_row_by_number(state_rows(), number);
    const int row = image_index().by_number[static_cast<std::size_t>(number)];
    return row == 0 ? std::nullopt : std::optional<int>(row);
}
std::optional<int> find_spgr_row_by_symbol(std::string_view symbol) noexcept {
    if (!state_indexed()) return find_spgr_row_by_symbol(state_rows(), symbol);
    return Image_Index::find(image_index().by_symbol, folded_key(without_leading_blanks(symbol), hm_width));
}
std::optional<int> find_spgr_row_by_hall(std::string_view hall) noexcept {
    if (!state_indexed()) return find_spgr_row_by_hall(state_rows(), hall);
    return Image_Index::find(image_index().by_hall, folded_key(hall, hall_width));
}
std::optional<int> find_spgr_row_by_hall_exact(std::string_view hall) noexcept {
    return find_spgr_row_by_hall_exact(state_rows(), hall);
}

}  // namespace kestrel::symmetry
