// SPDX-License-Identifier: GPL-3.0-or-later
// A reader of plain numeric text tables: it classes every line as empty,
// header (a comment character or a letter first) or data, counts the fields
// of the first data line and reads the data lines into a matrix, reporting
// what it found and what went wrong on the console.
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "pair_kinds.hpp"
#include "pdf_fitting.hpp"

namespace kestrel::radialsum {
namespace {

constexpr std::size_t Table_Line_Length = 100;
constexpr int Table_Line_Warning = 10000;

bool is_letter(char c) { return Is_Letter_Char(c); }

// Every blank, tab and control character removed.
std::string drop_whitespace(std::string_view s) {
    std::string t(s);
    Drop_Whitespace(t);
    return std::string(core::trim_right(t));
}

// Leading blanks gone, runs of blanks and tabs one blank, other control
// characters dropped; the result without trailing blanks.
std::string squeeze_blanks(std::string_view s) {
    std::string t(s);
    Squeeze_Blanks(t);
    return std::string(core::trim_right(t));
}

// A warning as the reader writes it: an empty line, the text from column 3,
// an empty line.
void warn(std::string_view text) {
    fit_detail::console_line("");
    fit_detail::console_line("  " + std::string(text));
    fit_detail::console_line("");
}

void warn_read_error(int status, const std::string& line) {
    warn("Warning: there is something wrong during reading of the file !!!");
    warn("ios = " + core::fmt_int(status, 3));
    warn("junk line: " + line);
}

// 1-based position of the first separator in the trimmed line, 0 when none.
std::size_t separator_position(const std::string& line, char sep) {
    const std::size_t p = line.find(sep);
    return p == std::string::npos ? 0 : p + 1;
}

}  // namespace

void Read_Numeric_Table(std::string_view file_name, core::Matrix<float>& table,
                        std::optional<std::string_view> separator, std::optional<std::string_view> extra_comment,
                        std::array<int, 2>& dims, bool* ok) {
    table = core::Matrix<float>{};
    dims = {0, 0};
    if (ok) *ok = false;
    std::string comments = "_;!#";
    // An empty extra text would add a blank, which makes every empty line a
    // header line as well: counted twice, it would cost a data row.
    if (extra_comment && !extra_comment->empty() && (*extra_comment)[0] != ' ') comments += (*extra_comment)[0];
    const char sep = (separator && !separator->empty()) ? (*separator)[0] : ' ';
    const std::string name(core::trim_right(file_name));

    int unit = -1;
    core::Find_Free_Unit(unit);
    std::string message;
    if (unit < 0 || core::unit_open(unit, name, core::Open_Status::Old, core::Open_Action::Read, &message) != 0) {
        warn("Error: the file '" + name + "' cannot be read" + (message.empty() ? "" : ": " + message));
        return;
    }

    // Counting pass: L lines, E empty, H header, B empty before the data and
    // A empty after the first data line.
    const auto is_header = [&](const std::string& stripped) {
        const char first = stripped.empty() ? ' ' : stripped[0];
        return comments.find(first) != std::string::npos || is_letter(first);
    };
    int total = 0, empty = 0, header = 0, before = 0, after = 0;
    std::string line(Table_Line_Length, ' ');
    for (;;) {
        const int status = core::unit_read_record(unit, line);
        if (status == core::Iostat_End) break;
        if (status > 0) {
            warn_read_error(status, line);
            break;  // a failed read does not move on; going round would not end
        }
        const std::string stripped = drop_whitespace(line);
        ++total;
        if (stripped.empty()) ++empty;
        if (is_header(stripped)) ++header;
        if (stripped.empty()) {
            if (total == empty + header)
                ++before;
            else if (empty + header < total)
                ++after;
        }
        if (total > Table_Line_Warning)
            warn("Warning: the file seems to have over " + core::fmt_int(Table_Line_Warning, 5) + " lines !!!");
    }
    int data_lines = total - header - (after + before);
    if (total != empty + header + data_lines) warn("Warning: mismatch with the number of lines !!!");
    if (data_lines < 0) data_lines = 0;

    // The data lines in file order, wherever header or empty lines stand.
    const auto next_data_line = [&](std::string& squeezed) {
        for (;;) {
            const int status = core::unit_read_record(unit, line);
            if (status == core::Iostat_End) return false;
            if (status > 0) {
                warn_read_error(status, line);
                return false;
            }
            const std::string stripped = drop_whitespace(line);
            if (stripped.empty() || is_header(stripped)) continue;
            squeezed = squeeze_blanks(line);
            return true;
        }
    };

    // Fields of the first data line: separators before its last character.
    int fields = 0;
    std::string squeezed;
    core::unit_rewind(unit);
    if (data_lines > 0 && next_data_line(squeezed)) {
        int count = 0;
        std::string rest = squeezed;
        for (;;) {
            const std::size_t p = separator_position(rest, sep);
            const std::size_t t = core::len_trim(rest);
            if (!(p > 0 && p < t)) break;
            ++count;
            rest = squeeze_blanks(rest.substr(p));
        }
        fields = count + 1;
    }
    if (data_lines < 1) fields = 0;
    dims = {data_lines, fields};
    table = core::Matrix<float>(data_lines, fields);

    // Reading pass; a field that does not read stays 0 and is reported.
    core::unit_rewind(unit);
    bool complete = data_lines >= 1;
    bool every_field = true;
    int rows_read = 0;
    for (int d = 0; d < data_lines; ++d) {
        if (!next_data_line(squeezed)) {
            complete = false;
            break;
        }
        ++rows_read;
        std::string rest = squeezed;
        for (int f = 0; f < fields; ++f) {
            const std::size_t p = separator_position(rest, sep);
            const std::size_t t = core::len_trim(rest);
            const std::string field = (p > 0) ? rest.substr(0, p - 1) : rest;
            float value = 0.0f;
            const core::Fmt_Target target = &value;
            if (core::list_read(field, std::span<const core::Fmt_Target>(&target, 1)) == 0 &&
                core::fits_float(value)) {
                table(d, f) = value;
            } else {
                every_field = false;
                warn("Warning: field " + std::to_string(f + 1) + " of data line " + std::to_string(d + 1) +
                     " of '" + name + "' is not a number: " + squeezed);
            }
            if (p > 0 && p < t) rest = squeeze_blanks(rest.substr(p));
            else rest.clear();
        }
    }
    core::unit_close(unit);
    if (complete && rows_read == data_lines) {
        fit_detail::console_line(" => Finished reading the file '" + name + "'");
        if (ok) *ok = every_field;
    } else {
        warn("Warning: didn''t read everything!!!");
    }
}

}  // namespace kestrel::radialsum
