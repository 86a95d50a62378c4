// SPDX-License-Identifier: GPL-3.0-or-later
// Filling and release of the Wyckoff table, its look-up by symbol, and the exact reading
// and writing of coordinate triples over 1/24.
#include "kestrel/symmetry/wyckoff_table.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"

#include <algorithm>  // for std::sort, std::lower_bound
#include <cstdint>
#include <cstring>  // for std::memcpy
#include <numeric>  // for std::gcd
#include <type_traits>
#include <utility>  // for std::pair

namespace kestrel::symmetry {

// Joins three constant row arrays into one shared table, finds rows by symbol, and converts
// coordinate triples between text and integers. Init_Wyckoff_Table copies the arrays into the
// shared state, and wyckoff_constant_row reads the same rows without that copy. Look-ups pad the
// symbol to a fixed-length key, then use either a sorted index of the constant rows or a scan of
// the table given. Reading and writing of triples stay in whole 24ths, so no rounding enters. The
// row type must be trivially copyable because rows are moved with memcpy.
static_assert(std::is_trivially_copyable_v<Wyckoff_Table_Row>);
static_assert(std::is_standard_layout_v<Wyckoff_Table_Row>);

namespace {

constexpr int denominator = 24;
constexpr int max_coefficient = 1000;
// Tested after each digit, so the 64-bit products with 24 cannot overflow.
constexpr std::int64_t max_number = 1000000;

// The remainder takes the sign of v, so negative values are shifted up into 0..23: -6 gives 18,
// and -24 gives 0.
int reduce_24(std::int64_t v) noexcept {
    std::int64_t r = v % denominator;
    if (r < 0) r += denominator;
    return static_cast<int>(r);
}

bool is_variable(char c) noexcept {
    return c == 'x' || c == 'y' || c == 'z' || c == 'X' || c == 'Y' || c == 'Z';
}

// Everything that is not x or y falls to index 2, so callers must test is_variable first.
int variable_index(char c) noexcept {
    switch (c) {
        case 'x': case 'X': return 0;
        case 'y': case 'Y': return 1;
        default: return 2;
    }
}

// Reads one component (no blanks, no commas) into coefficients and a constant over 24.
bool read_component(std::string_view s, std::array<int, 3>& coef, int& constant_24) noexcept {
    if (s.empty()) return false;
    std::array<std::int64_t, 3> c{};
    std::int64_t k = 0;
    std::size_t i = 0;
    bool first = true;
    while (i < s.size()) {
        int sign = 1;
        if (s[i] == '+' || s[i] == '-') {
            sign = s[i] == '-' ? -1 : 1;
            ++i;
        } else if (!first) {
            return false;  // terms after the first need a sign
        }
        first = false;
        if (i == s.size()) return false;
        // -1 marks that no digits were read, which separates "x" (coefficient 1) from "0x"
        // (coefficient 0).
        std::int64_t num = -1;
        if (s[i] >= '0' && s[i] <= '9') {
            num = 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                num = num * 10 + (s[i] - '0');
                if (num > max_number) return false;
                ++i;
            }
        }
        if (i < s.size() && is_variable(s[i])) {
            const std::int64_t m = num < 0 ? 1 : num;
            std::int64_t& cv = c[static_cast<std::size_t>(variable_index(s[i]))];
            // Repeated variables add up: "x-y+x" gives coefficients 2, -1, 0. The bound is tested
            // after each term, so the later narrowing to int is exact.
            cv += sign * m;
            if (cv > max_coefficient || cv < -max_coefficient) return false;
            ++i;
            continue;
        }
        // Reached with neither digits nor a variable, as in "x+-y" or a stray letter.
        if (num < 0) return false;
        std::int64_t den = 1;
        if (i < s.size() && s[i] == '/') {
            ++i;
            if (i == s.size() || s[i] < '0' || s[i] > '9') return false;
            den = 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                den = den * 10 + (s[i] - '0');
                if (den > max_number) return false;
                ++i;
            }
            if (den == 0) return false;
        }
        // 3/8 passes as 72 / 8 = 9, while 1/5 fails because 24 % 5 is 4. The test must come before
        // the division below, which would otherwise truncate silently.
        if ((num * denominator) % den != 0) return false;  // not a multiple of 1/24
        k += sign * (num * denominator / den);
        if (k > max_number * denominator || k < -max_number * denominator) return false;
    }
    // The outputs are written only once the whole component has been read, so a failure leaves
    // them as they were. The constant is not reduced to the cell here: "x+3/2" gives 36.
    for (std::size_t j = 0; j < 3; ++j) coef[j] = static_cast<int>(c[j]);
    constant_24 = static_cast<int>(k);
    return true;
}

// Appends one component with its constant reduced to the cell: coefficients 1, -1, 0 and constant
// -6 give "x-y+3/4".
void write_component(std::string& out, const std::array<int, 3>& coef, int constant_24) {
    bool any = false;
    for (int j = 0; j < 3; ++j) {
        const int c = coef[static_cast<std::size_t>(j)];
        if (c == 0) continue;
        if (c < 0) out += '-';
        else if (any) out += '+';
        const int m = c < 0 ? -c : c;
        if (m != 1) out += std::to_string(m);
        out += "xyz"[j];
        any = true;
    }
    const int k = reduce_24(constant_24);
    if (k == 0) {
        // A component with no variable and no constant still needs a character, since
        // read_component refuses an empty one.
        if (!any) out += '0';
        return;
    }
    if (any) out += '+';
    // Lowest terms: for k = 18 the divisor is 6, which gives 3/4.
    const int g = std::gcd(k, denominator);
    out += std::to_string(k / g);
    out += '/';
    out += std::to_string(denominator / g);
}

}  // namespace

// Row numbers start at 1, and those out of range are clamped to the first or last row, so the
// reference returned refers to a real row.
const Wyckoff_Table_Row& wyckoff_constant_row(int row_number) noexcept {
    if (row_number < 1) row_number = 1;
    if (row_number > wyckoff_table_size) row_number = wyckoff_table_size;
    if (row_number <= wyckoff_rows_first_size) return wyckoff_rows_first[row_number - 1];
    row_number -= wyckoff_rows_first_size;
    if (row_number <= wyckoff_rows_second_size) return wyckoff_rows_second[row_number - 1];
    return wyckoff_rows_third[row_number - wyckoff_rows_second_size - 1];
}

void Init_Wyckoff_Table() {
    // The storage is kept when it already holds 273 rows.
    spgr_tables_state().Wyckoff_Table.fill(static_cast<std::size_t>(wyckoff_table_size), [](Wyckoff_Table_Row* out) {
        // The order first, second, third must match wyckoff_constant_row, since the index hands
        // out row numbers that callers apply to this table.
        std::memcpy(out, wyckoff_rows_first, sizeof wyckoff_rows_first);
        out += wyckoff_rows_first_size;
        std::memcpy(out, wyckoff_rows_second, sizeof wyckoff_rows_second);
        out += wyckoff_rows_second_size;
        std::memcpy(out, wyckoff_rows_third, sizeof wyckoff_rows_third);
    });
}

void Free_Wyckoff_Table() { spgr_tables_state().Wyckoff_Table.release(); }

// Shorter symbols are padded with blanks and longer ones cut. Case and leading blanks are kept, so
// they count in the comparison.
std::array<char, wyckoff_symbol_length> wyckoff_key(std::string_view symbol) noexcept {
    std::array<char, wyckoff_symbol_length> key;
    key.fill(' ');
    for (std::size_t i = 0; i < key.size() && i < symbol.size(); ++i) key[i] = symbol[i];
    return key;
}

std::optional<int> find_wyckoff_row(std::span<const Wyckoff_Table_Row> table,
                                    std::string_view symbol) noexcept {
    // Without this test a blank symbol would match a row whose Symbol is blank.
    if (core::is_blank(symbol)) return std::nullopt;
    const auto key = wyckoff_key(symbol);
    // The first eight characters as one word pick the candidates without a
    // call per row.
    static_assert(wyckoff_symbol_length >= 8);
    std::uint64_t head;
    // memcpy reads the bytes without alignment or aliasing trouble. The words are compared only
    // for equality, so byte order does not matter.
    std::memcpy(&head, key.data(), 8);
    for (std::size_t n = 0; n < table.size(); ++n) {
        std::uint64_t row_head;
        std::memcpy(&row_head, table[n].Symbol, 8);
        if (row_head == head && std::memcmp(table[n].Symbol, key.data(), key.size()) == 0)
            return static_cast<int>(n) + 1;
    }
    return std::nullopt;
}

namespace {

using Wyckoff_Key = std::array<char, wyckoff_symbol_length>;

// The symbols of the constant image sorted, the first row first among equal ones.
struct Wyckoff_Index {
    std::array<std::pair<Wyckoff_Key, int>, wyckoff_table_size> entries;
    Wyckoff_Index() noexcept {
        for (int row = 1; row <= wyckoff_table_size; ++row) {
            auto& e = entries[static_cast<std::size_t>(row - 1)];
            std::memcpy(e.first.data(), wyckoff_constant_row(row).Symbol, wyckoff_symbol_length);
            e.second = row;
        }
        // Pairs sort by key, then by row number, so equal symbols keep their lowest row in front,
        // the one a scan from the top would find.
        std::sort(entries.begin(), entries.end());
    }
    std::optional<int> find(const Wyckoff_Key& key) const noexcept {
        const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                         [](const auto& e, const Wyckoff_Key& k) { return e.first < k; });
        // lower_bound stops at the first key not less than the one sought, which may be a
        // different symbol, hence the equality test.
        if (it == entries.end() || it->first != key) return std::nullopt;
        return it->second;
    }
};

}  // namespace

std::optional<int> find_wyckoff_row(std::string_view symbol) noexcept {
    // The index of the constant image answers for a table that holds what
    // Init_Wyckoff_Table wrote (no row handed out for writing since its
    // storage was allocated); any other table is scanned.
    const auto& rows = std::as_const(spgr_tables_state()).Wyckoff_Table;
    const std::span<const Wyckoff_Table_Row> table(rows);
    if (table.size() != static_cast<std::size_t>(wyckoff_table_size) || rows.handed_out_for_writing())
        return find_wyckoff_row(table, symbol);
    if (core::is_blank(symbol)) return std::nullopt;
    // Built on the first call that gets here, and shared by later calls; the language makes this
    // initialisation thread-safe.
    static const Wyckoff_Index index;
    return index.find(wyckoff_key(symbol));
}

std::optional<Coordinate_Triple> read_coordinate_triple(std::string_view text) noexcept {
    Coordinate_Triple t;
    char buf[64];
    std::size_t comp = 0;
    std::size_t len = 0;
    // Reads the buffered component into the next slot. A fourth component is refused here, and an
    // empty one by read_component.
    auto flush = [&]() noexcept {
        if (comp >= 3) return false;
        const bool ok = read_component(std::string_view(buf, len), t.Coefficient[comp],
                                       t.Constant_24[comp]);
        ++comp;
        len = 0;
        return ok;
    };
    for (const char ch : text) {
        // Blanks are dropped wherever they stand, even inside a number: "1 2" reads as 12.
        if (ch == ' ') continue;
        if (ch == ',') {
            if (!flush()) return std::nullopt;
            continue;
        }
        if (len == sizeof buf) return std::nullopt;  // no component of a triple is this long
        buf[len++] = ch;
    }
    // The last component has no comma after it, so it is read here. "x,y" fails with comp at 2,
    // and "x,y,z," fails because the flush finds three already read.
    if (!flush() || comp != 3) return std::nullopt;
    return t;
}

// Constants 0, 12 and 18 with the coefficients of x, -y and z give "x,-y+1/2,z+3/4". Reading a
// text and writing it back therefore brings its constants into the cell.
std::string write_coordinate_triple(const Coordinate_Triple& triple) {
    std::string out;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) out += ',';
        write_component(out, triple.Coefficient[i], triple.Constant_24[i]);
    }
    return out;
}

}  // namespace kestrel::symmetry
