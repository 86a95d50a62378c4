// SPDX-License-Identifier: GPL-3.0-or-later
// The chemical formula parser: element symbols with amounts and one level of
// bracketed groups followed by a multiplier.
#include <algorithm>
#include <cmath>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "pair_kinds.hpp"

namespace kestrel::radialsum {

namespace {

// Least width of a piece; a longer formula widens the pieces to its own length.
constexpr std::size_t Piece_Length = 40;

// Signs and exponents do not count, so an amount in a group is a run of digits and points only.
bool is_number_char(char c) noexcept {
    return Is_Digit_Char(c) || c == '.';
}

// On false, value keeps what the caller had in it.
bool read_real(std::string_view text, float& value) {
    // Read as a double first, so that the range is checked before the cast: a double beyond
    // float's range has no defined conversion.
    double v = 0.0;
    if (core::list_read(text, {{core::Fmt_Target{&v}}}) != 0 || !std::isfinite(v) ||
        !core::fits_float(v))
        return false;
    value = static_cast<float>(v);
    return true;
}

// One group: symbols and amount texts (each kept whole) of at most capacity
// species, consumed from the left of text; what did not fit stays in text.
struct Group {
    // Two characters each, a one-letter symbol padded with a blank ("O ").
    std::vector<std::string> symbols;
    // Runs parallel to symbols; "1" stands where the formula gives no amount.
    std::vector<std::string> amounts;
};

// Fe2O3 with capacity 2 gives "Fe", "O " with "2", "3" and leaves text blank; with capacity 1 it
// gives "Fe" with "2" and leaves O3 in text.
Group split_group(std::string& text, std::size_t capacity) {
    Group g;
    std::size_t pos = 0;
    const auto rest_blank = [&](std::size_t from) {
        return core::len_trim(std::string_view(text).substr(std::min(from, text.size()))) == 0;
    };
    // Something not blank at or after pos also means that text[pos] exists.
    while (!rest_blank(pos)) {
        const char c = text[pos];
        if (is_number_char(c)) {
            std::size_t end = pos;
            while (end < text.size() && is_number_char(text[end])) ++end;
            // An amount with no species before it has nowhere to go.
            if (!g.amounts.empty())
                g.amounts.back() = std::string(std::string_view(text).substr(pos, end - pos));
            pos = end;
            continue;
        }
        // Tested only when a new symbol starts, so the last species that fits still takes its
        // amount.
        if (g.symbols.size() >= capacity) break;
        std::string symbol(2, ' ');
        symbol[0] = c;
        const bool one_left = rest_blank(pos + 1);
        if (!one_left && pos + 1 < text.size() && text[pos + 1] >= 'a' && text[pos + 1] <= 'z') {
            symbol[1] = text[pos + 1];
            pos += 2;
        } else {
            pos += 1;
        }
        g.symbols.push_back(symbol);
        g.amounts.push_back(core::fixed("1", 6));
    }
    const std::string rest = text.substr(std::min(pos, text.size()));
    // Callers tell from what is left here whether the group was read whole.
    core::assign_fixed(text, rest);
    return g;
}

std::string too_long(std::size_t n) {
    // The free-format line of the text, the count and the text.
    std::string line;
    core::put_text(line, " Formula is too long! Limited to ");
    core::put_list_int(line, static_cast<long long>(n));
    core::put_text(line, " elements");
    return line;
}

}  // namespace

// Ca(OH)2 comes apart as Ca, OH and 2: the amounts are 1, 1, 1 until the 2 multiplies the last
// two, giving Ca 1, O 2, H 2.
bool Parse_Chemical_Formula(std::string_view formula, std::span<std::string> symbols,
                            std::span<float> amounts, int* species_count, int* distinct_count,
                            std::string* message) {
    const std::size_t N = std::min(symbols.size(), amounts.size());
    const auto refuse = [&](const std::string& text) {
        core::unit_write_record(core::Stdout_Unit, text);
        if (message) *message = std::string(core::trim(text));
        return false;
    };
    // Pieces as wide as the formula: a long group is never cut.
    std::vector<std::string> pieces(N, std::string(std::max(Piece_Length, formula.size()), ' '));
    int count = 0;
    Parse_Delimited_Fields(formula, "()", pieces, count);
    // There are only N pieces to index, so a higher count must stop here.
    if (static_cast<std::size_t>(count) > N) return refuse(too_long(N));

    // Collected locally: a refusal halfway leaves the caller's lists and counts untouched.
    std::vector<std::string> sym;
    std::vector<float> amt;
    // Size of the last group read, which is how many amounts at the end of amt a multiplier
    // reaches.
    std::size_t G = 0;
    for (int q = 0; q < count; ++q) {
        std::string piece = pieces[static_cast<std::size_t>(q)];
        const std::size_t L = core::len_trim(piece);
        if (q == 0 && L == 0) continue;
        if (L > 0 && is_number_char(piece[0])) {
            float factor = 1.0f;
            if (!read_real(piece, factor))
                return refuse(" Formula " + std::string(core::trim(formula)) +
                              ": the multiplier '" + std::string(core::trim_right(piece)) +
                              "' is not a number");
            for (std::size_t s = amt.size() - G; s < amt.size(); ++s) amt[s] *= factor;
            continue;
        }
        // A blank piece leaves G alone, so a multiplier after it still finds the group before.
        if (L == 0) continue;
        Group g = split_group(piece, N);
        // Species that do not fit the lists are refused rather than dropped.
        if (core::len_trim(piece) > 0 || sym.size() + g.symbols.size() > N)
            return refuse(too_long(N));
        for (std::size_t s = 0; s < g.symbols.size(); ++s) {
            float a = 0.0f;
            if (!read_real(g.amounts[s], a))
                return refuse(" Formula " + std::string(core::trim(formula)) + ": the amount '" +
                              std::string(core::trim_right(g.amounts[s])) + "' is not a number");
            sym.push_back(g.symbols[s]);
            amt.push_back(a);
        }
        G = g.symbols.size();
    }
    // The check against N above keeps s inside both spans; entries past the last species are not
    // cleared.
    for (std::size_t s = 0; s < sym.size(); ++s) {
        symbols[s] = sym[s];
        amounts[s] = amt[s];
    }
    if (species_count) *species_count = static_cast<int>(sym.size());
    if (distinct_count) {
        // Counts a symbol at its first appearance only: CH3OH has four species (C, H, O, H) but
        // three distinct ones.
        int d = 0;
        for (std::size_t s = 0; s < sym.size(); ++s)
            if (std::none_of(sym.begin(), sym.begin() + static_cast<std::ptrdiff_t>(s),
                             [&](const std::string& t) { return core::equal_padded(t, sym[s]); }))
                ++d;
        *distinct_count = d;
    }
    return true;
}

// Takes one run of species off the left of text, without brackets or multipliers; the caller finds
// the remainder in text.
void Split_Formula_Group(std::string& text, std::span<std::string> symbols,
                         std::span<float> amounts, int& species_count) {
    const std::size_t N = std::min(symbols.size(), amounts.size());
    Group g = split_group(text, N);
    species_count = 0;
    for (std::size_t s = 0; s < g.symbols.size(); ++s) {
        float a = 0.0f;
        // Unlike the full parser, this passes over a species whose amount does not read; the count
        // stays put, so the lists have no gaps.
        if (!read_real(g.amounts[s], a)) continue;
        symbols[static_cast<std::size_t>(species_count)] = g.symbols[s];
        amounts[static_cast<std::size_t>(species_count)] = a;
        ++species_count;
    }
}

}  // namespace kestrel::radialsum
