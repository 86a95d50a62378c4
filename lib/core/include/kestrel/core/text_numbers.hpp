// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers from text: blank-separated numbers, values with standard
// uncertainties, fractions, linear expressions and setting transformations, and
// a value with its uncertainty as text. Depends on fixed_text, views, format,
// text_state and text_utils.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "kestrel/core/views.hpp"

namespace kestrel::core {

// Removes the first blank-delimited word from line (its size is its declared
// length). The line is left-adjusted before and after. rest_length receives
// the trimmed length of what is left; word (kept at its own declared length,
// a longer word is cut) and word_length (the word's uncut trimmed length)
// receive the word. A blank line leaves them 0 and blank.
void Cut_First_Word(std::string& line, int* rest_length = nullptr, std::string* word = nullptr,
                    int* word_length = nullptr);

// Reads the blank-separated numbers of line: one real and one truncated
// integer part per word (1.5E2 gives 150 and 1). Clears the text error first.
// Words may hold digits, '.', '-' and E or e only. Integer parts beyond the
// 32-bit range saturate at +-2147483647. At most min(values.size(),
// integer_parts.size()) numbers are stored; one more sets the error
// "Dimension of the values array exceeded in GETNUM" with count at capacity.
// Returns false when the error is set: a word that does not read is never
// passed over as the end of the numbers, so the caller must look.
[[nodiscard]] bool GETNUM(std::string_view line, VecView<float> values, VecView<int> integer_parts, int& count);

// Reads values written as 1.234(5): the uncertainty applies to the last
// decimals of the number. A plain number gets uncertainty 0. Clears the text
// error first. At most min(values.size(), sigmas.size()) values are stored;
// one more sets "Dimension of the values array exceeded in
// Read_Values_With_Sigma" with count at capacity. Returns false when the error
// is set.
[[nodiscard]] bool Read_Values_With_Sigma(std::string_view text, VecView<float> values, VecView<float> sigmas,
                            int& count);

// A signed number or fraction: blank gives 1, "+" 1, "-" -1, "3/4" 0.75.
// Does not clear the text error; an unreadable part sets it.
void Read_Fraction_Value(std::string_view text, float& value);

// The coefficients of a linear expression of at most three terms in the three
// symbol letters (exact case): "x-y/2" with x, y, z gives (1, -0.5, 0).
// Constant terms are dropped. Does not clear the text error. A symbol used
// twice, or more than three terms, sets the error " The provided symbol is
// illegal: " and the trimmed expression.
void Read_Linear_Expression(std::string_view expression, std::array<float, 3>& coefficients,
                            const std::array<char, 3>& symbols);

// Three comma-separated expressions: row i of matrix (at least 3 x 3) holds
// the coefficients of the i-th one ("2a+b,c,-b"); entries outside the
// matrix's extents are skipped. Clears the text error.
void Read_Linear_Triplet(std::string_view text, MatView<float> matrix,
                         const std::array<char, 3>& symbols);

// A change of setting such as "a-b,a+b,c;1/2,0,0": matrix rows and origin
// shift. codes, when given, holds the three symbols and the separator (the
// default is a, b, c and ';'). Clears the text error; matrix and origin are
// zeroed on entry.
void Read_Setting_Transformation(std::string_view text, MatView<float> matrix,
                                 std::array<float, 3>& origin,
                                 std::optional<std::array<char, 4>> codes = std::nullopt);

// The value with its uncertainty, such as " 1.235(2)", into text (its size is
// its declared length; a longer result is cut). A leading blank unless the
// result begins with '-'. The uncertainty's sign is ignored; a negligible
// (below 1e-7) or non-finite uncertainty, or a non-finite value, gives the
// value alone. Never reports.
void Value_Sigma_Text(float value, float sigma, std::string& text);

}  // namespace kestrel::core
