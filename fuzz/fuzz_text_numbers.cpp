// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the number readers: the whole input (at most 1024
// characters) goes through each of them, and the values read through the
// value-with-uncertainty writer.
#include "harness.hpp"
#include "kestrel/core/text_numbers.hpp"

#include <array>
#include <string>

// Runs the readers one after another on the same text and compares none of their results, so a run
// shows only whether they get through the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace core = kestrel::core;
    const std::string_view text = kestrel::fuzz::as_text(data, size, 1024);

    // A separate copy, so cutting the word cannot change the text that the later readers get.
    std::string line(text), word(10, ' ');
    int rest_length = 0, word_length = 0;
    core::Cut_First_Word(line, &rest_length, &word, &word_length);

    // Zeroed because the writer loop below reads all eight slots, whatever count says.
    std::array<float, 8> values{}, sigmas{};
    std::array<int, 8> integer_parts{};
    int count = 0;
    (void)core::GETNUM(text, values, integer_parts, count);
    (void)core::Read_Values_With_Sigma(text, values, sigmas, count);
    std::string value_text(20, ' ');
    for (std::size_t i = 0; i < values.size(); ++i) core::Value_Sigma_Text(values[i], sigmas[i], value_text);

    float fraction = 0;
    core::Read_Fraction_Value(text, fraction);

    std::array<float, 3> coefficients{};
    core::Read_Linear_Expression(text, coefficients, {'x', 'y', 'z'});
    // The coefficients are not cleared between the two calls, so this one starts from what the x,
    // y, z reading left.
    core::Read_Linear_Expression(text, coefficients, {'a', 'b', 'c'});

    float matrix[3][3] = {};
    core::Read_Linear_Triplet(text, matrix, {'x', 'y', 'z'});
    std::array<float, 3> origin{};
    core::Read_Setting_Transformation(text, matrix, origin);
    // Likewise starts from the matrix and origin of the call above.
    core::Read_Setting_Transformation(text, matrix, origin, std::array<char, 4>{'x', 'y', 'z', '|'});
    return 0;
}
