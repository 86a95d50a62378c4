// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the free-format line reader: FindFMT on a handed-in line,
// then the same line walked field by field with the step operations.
// Input: line 1 the template (at most 256 characters), line 2 the data line
// (at most 512), line 3, when present, the declared length of the format
// text (0..512; 64 otherwise).
#include "harness.hpp"
#include "kestrel/core/line_reader.hpp"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace core = kestrel::core;
    std::string_view input = kestrel::fuzz::as_text(data, size, 2048);
    const std::string template_text(kestrel::fuzz::take_line(input).substr(0, 256));
    const std::string data_line(kestrel::fuzz::take_line(input).substr(0, 512));
    std::size_t format_length = 64;
    if (!input.empty()) {
        const std::string n(kestrel::fuzz::take_line(input).substr(0, 8));
        const long v = std::strtol(n.c_str(), nullptr, 10);
        format_length = v < 0 ? 0 : v > 512 ? 512 : static_cast<std::size_t>(v);
    }

    core::Init_Line_Reader();
    std::string line = data_line, format(format_length, ' ');
    core::FindFMT(0, line, template_text, format);
    core::Line_Reader_State& state = core::line_reader_state();
    if (state.Status != 0) core::FindFMT_Report(line, static_cast<int>(line.size() / 2));

    // The same walk by single steps; each step consumes at least one template
    // letter, so the loop ends after the template.
    state.Status = 0;
    line = data_line;
    std::string steps_format(format_length, ' ');
    const int template_length = static_cast<int>(template_text.size());
    const int line_length = static_cast<int>(line.size());
    int template_position = 0, position = 0, format_position = 0;
    for (int step = 0; step <= template_length; ++step) {
        int code = 0;
        core::Next_Template_Code(code, template_text, template_position, template_length);
        if (state.Status != 0 || code == 0) break;
        int width = 0, skipped = 0;
        if (code >= core::Word_Field_Code_Base) {
            core::Scan_Word_Field(code, line, line_length, position, skipped);
            if (state.Status == 0) core::Template_Format_Item(code, skipped, format_position, steps_format);
        } else {
            core::Scan_Number_Field(code, line, line_length, position, width);
            if (state.Status == 0) core::Template_Format_Item(code, width, format_position, steps_format);
        }
        if (state.Status != 0) break;
    }
    return 0;
}
