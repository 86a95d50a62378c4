// SPDX-License-Identifier: GPL-3.0-or-later
// Readers of an observed G(r): a file with a header ended by "start data",
// and a plain column file. Both read every data line of the file; the
// arrays grow with the points instead of being sized from a line count.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <limits>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/core/units.hpp"
#include "pdf_fitting.hpp"

namespace kestrel::radialsum {
namespace {

constexpr std::size_t Observed_Line_Length = 132;

// Reads the first `count` numbers of a data line in free form; false when the
// line holds fewer numbers or a value that is not finite.
bool read_numbers(const std::string& line, std::span<float* const> values) {
    std::vector<core::Fmt_Target> targets(values.begin(), values.end());
    if (core::list_read(line, targets) != 0) return false;
    return core::targets_finite(targets);
}

// The data end at a line that does not hold the numbers of the layout:
// the console says where and how many points were read before it.
void report_end(const std::string& name, int line_number, int numbers, std::size_t points) {
    fit_detail::console_line(" => The data of '" + name + "' end at line " + std::to_string(line_number) +
                             ", which does not hold " + std::to_string(numbers) + " numbers: " +
                             std::to_string(points) + " points read");
}

// Opens name on a free unit for reading; -1 with a console message when the
// file cannot be opened.
int open_observed(const std::string& name) {
    int unit = -1;
    core::Find_Free_Unit(unit);
    if (unit < 0) {
        fit_detail::console_line(" => No free unit to read the observed PDF file '" + name + "'");
        return -1;
    }
    std::string message;
    if (core::unit_open(unit, name, core::Open_Status::Old, core::Open_Action::Read, &message) != 0) {
        fit_detail::console_line(" => The observed PDF file '" + name + "' cannot be read: " + message);
        return -1;
    }
    return unit;
}

}  // namespace

void Read_Observed_Pdf(PDF_Pattern& pattern, float r_from, float r_to, bool& ok) {
    ok = false;
    const std::string name(core::trim_right(pattern.pdf_file));
    const int unit = open_observed(name);
    if (unit < 0) return;

    // The header: up to the first line holding "start data".
    std::string line(Observed_Line_Length, ' ');
    bool found = false;
    bool four_columns = false;
    int line_number = 0;
    while (core::unit_read_record(unit, line) == 0) {
        ++line_number;
        if (line.find("start data") != std::string::npos) {
            found = true;
            four_columns = line.find("#### start data", 1) != std::string::npos;
            break;
        }
    }
    if (!found) {
        fit_detail::console_line("");
        fit_detail::console_line("    Warning: There is no end in the header!!!");
        fit_detail::console_line("    Will try to read 2 colomns format from file beginning!!!");
        fit_detail::console_line("");
        core::unit_rewind(unit);
        line_number = 0;
    }

    // Every data line, in file order: the points below r_from are read but
    // not kept, the first point past r_to ends the data.
    std::vector<float> r_slot, g_slot, s_slot;
    std::size_t first_kept = 0;
    bool past_range = false;
    while (core::unit_read_record(unit, line) == 0) {
        ++line_number;
        if (line[0] == '#') continue;
        float r = 0.0f, g = 0.0f, unused = 0.0f, sigma = 0.0f;
        const std::array<float*, 4> targets{&r, &g, &unused, &sigma};
        if (!read_numbers(line, std::span<float* const>(targets.data(), four_columns ? 4 : 2))) {
            report_end(name, line_number, four_columns ? 4 : 2, r_slot.size());
            break;
        }
        r_slot.push_back(r);
        g_slot.push_back(g);
        s_slot.push_back(sigma);
        if (r_from > r) first_kept = r_slot.size();
        if (r > r_to) {
            past_range = true;
            break;
        }
    }
    core::unit_close(unit);
    const std::size_t last = r_slot.size() - (past_range ? 1 : 0);  // one past the last kept

    // Without standard deviations: 5 % of the height above a floor just under
    // the smallest G read.
    if (!four_columns && !g_slot.empty()) {
        float gmin = g_slot[0], gmax = g_slot[0];
        for (float g : g_slot) {
            gmin = std::min(gmin, g);
            gmax = std::max(gmax, g);
        }
        const float v = gmin - (gmax - gmin) * 0.01f;
        for (std::size_t k = 0; k < g_slot.size(); ++k) s_slot[k] = (g_slot[k] - v) * 0.05f;
    }

    if (last <= first_kept) {
        fit_detail::console_line(" => No point of the observed PDF file '" + name + "' lies between r = " +
                                 std::string(core::trim(core::fmt_fixed(r_from, 12, 4))) + " and " +
                                 std::string(core::trim(core::fmt_fixed(r_to, 12, 4))));
        return;
    }
    const int n = static_cast<int>(last - first_kept);
    Allocate_PDF_Pattern(pattern, n);
    float sum = 0.0f;
    for (int k = 0; k < n; ++k) {
        const std::size_t s = first_kept + static_cast<std::size_t>(k);
        pattern.x[k] = r_slot[s];
        pattern.yobs[k] = g_slot[s];
        pattern.sigma[k] = s_slot[s];
        sum += std::fabs(g_slot[s]);
    }
    pattern.ymin = *std::min_element(pattern.yobs.begin(), pattern.yobs.end());
    pattern.ymax = *std::max_element(pattern.yobs.begin(), pattern.yobs.end());
    pattern.rmin = pattern.x.front();
    pattern.rmax = pattern.x.back();
    // One point has no step; 0 says so.
    pattern.step = n > 1 ? (pattern.rmax - pattern.rmin) / static_cast<float>(n - 1) : 0.0f;
    pattern.sum_yobs = sum;
    ok = true;
}

void Read_Pdf_Columns(PDF_Pattern& pattern, bool& ok) {
    ok = false;
    const std::string name(core::trim_right(pattern.pdf_file));
    int lines = 0;
    core::Count_File_Lines(name, lines);
    fit_detail::console_line(" => Numer of lines read in the file '" + name + "' :" + core::fmt_int(lines, 6));
    if (lines < 1) {
        fit_detail::console_line(" => The PDF file '" + name + "' is missing or empty");
        return;
    }
    const int unit = open_observed(name);
    if (unit < 0) return;
    Allocate_PDF_Pattern(pattern, lines);

    // Comment lines, then the first data line: three numbers or two.
    std::string line(Observed_Line_Length, ' ');
    int read_count = 0;
    bool data_found = false;
    while (core::unit_read_record(unit, line) == 0) {
        ++read_count;
        if (line[0] != '!' && line[0] != '#') {
            data_found = true;
            break;
        }
    }
    bool three = false;
    if (data_found) {
        const std::array<float*, 3> targets{&pattern.x[0], &pattern.yobs[0], &pattern.sigma[0]};
        three = read_numbers(line, targets);
    }
    if (!data_found || lines - read_count < 30) {
        fit_detail::console_line(" => The PDF file '" + name + "' holds fewer than 30 lines after line " +
                                 std::to_string(read_count));
        core::unit_close(unit);
        return;
    }

    // The data up to the end of the file or the first line without the
    // numbers of the layout; never more points than the file has lines.
    int p = 0;
    const std::size_t capacity = static_cast<std::size_t>(lines);
    int line_number = read_count;
    if (three) {
        p = 1;
        while (static_cast<std::size_t>(p) < capacity && core::unit_read_record(unit, line) == 0) {
            ++line_number;
            const std::array<float*, 3> targets{&pattern.x[p], &pattern.yobs[p], &pattern.sigma[p]};
            if (!read_numbers(line, targets)) {
                report_end(name, line_number, 3, static_cast<std::size_t>(p));
                break;
            }
            ++p;
        }
    } else {
        core::unit_backspace(unit);
        --line_number;
        while (static_cast<std::size_t>(p) < capacity && core::unit_read_record(unit, line) == 0) {
            ++line_number;
            const std::array<float*, 2> targets{&pattern.x[p], &pattern.yobs[p]};
            if (!read_numbers(line, targets)) {
                report_end(name, line_number, 2, static_cast<std::size_t>(p));
                break;
            }
            ++p;
        }
    }
    core::unit_close(unit);

    pattern.npts = p;
    pattern.ymin = std::numeric_limits<float>::max();
    pattern.ymax = -std::numeric_limits<float>::max();
    float sum = 0.0f;
    for (int k = 0; k < p; ++k) {
        pattern.ymin = std::min(pattern.ymin, pattern.yobs[k]);
        pattern.ymax = std::max(pattern.ymax, pattern.yobs[k]);
        sum += std::fabs(pattern.yobs[k]);
    }
    if (!three) {
        const float v = pattern.ymin - (pattern.ymax - pattern.ymin) * 0.01f;
        for (int k = 0; k < p; ++k) pattern.sigma[k] = std::sqrt(pattern.yobs[k] - v);
    }
    pattern.sum_yobs = sum;
    // A file from which no point could be read is no success.
    if (p < 1) {
        fit_detail::console_line(" => No data point could be read from the PDF file '" + name + "'");
        return;
    }
    ok = true;
}

}  // namespace kestrel::radialsum
