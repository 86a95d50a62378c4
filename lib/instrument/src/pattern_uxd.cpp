// SPDX-License-Identifier: GPL-3.0-or-later
// The Socabim UXD layout: "_KEY=value" header lines, then a data section of
// counts or counts per second, with or without a 2theta column.
#include "kestrel/instrument/pattern_layouts3.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/core/units.hpp"
#include "pattern_reading.hpp"

#include <array>
#include <cmath>
#include <vector>

namespace kestrel::instrument {

namespace {

constexpr std::size_t line_length = 132;
constexpr const char* mode_error = " Error on Socabim UXD Intensity file, check your mode parameter!";
constexpr const char* count_error = " Error in Intensity file, Number of points negative or zero!";
constexpr const char* instr_error = " Error on Socabim UXD Intensity file, check your instr parameter!";

bool starts(std::string_view line, std::string_view key) { return line.compare(0, key.size(), key) == 0; }

bool blank(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

// The number after the first "=" of a header line; false when the line has
// no "=", its value is blank or not a number (the line is then passed over).
bool header_value(std::string_view line, float& value) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view text = core::trim_right(line.substr(eq + 1));
    if (blank(text)) return false;
    float v = 0.0f;
    if (!detail::list_real(text, v)) return false;
    value = v;
    return true;
}

// Whether the line's keyword, the word before "=" or a blank, is one whose
// value the layout reads as a number.
bool numeric_keyword(std::string_view line) {
    const std::string_view key = line.substr(0, std::min(line.find_first_of(" ="), line.size()));
    for (std::string_view k : {"_2THETA", "_START", "_STEPSIZE", "_STEPTIME", "_STEPCOUNT", "_WL1", "_WL2", "_WLRATIO"})
        if (key == k) return true;
    return false;
}

// Whether the text after the line's first "=" is blank (or there is no "=").
bool value_blank(std::string_view line) {
    const std::size_t eq = line.find('=');
    return eq == std::string_view::npos || blank(line.substr(eq + 1));
}

// Words are counted up to 31: a line of more blank-separated numbers gives
// 31 of them.
int words_of(std::string_view line, std::array<std::string, 31>& words) {
    int n = 0;
    core::Split_Words_Quoted(line, words, n);
    return n;
}

}  // namespace

void Import_Uxd_Layout(int unit, Diffraction_Pattern& p) {
    Clear_Pattern_Error();
    p.sample_temperature = p.setpoint_temperature = p.reserved_factor = p.monitor = 0.0f;

    std::string line(line_length, ' ');
    int file_line = 0;
    float step_time = 1.0f;  // counts per second without "_STEPTIME": one second a step
    bool counts = false, two_counts = false, two_cps = false;

    for (;;) {
        if (detail::next_line(unit, line, file_line) != 0) {
            detail::fail(unit, file_line, mode_error);
            return;
        }
        if (blank(line)) continue;
        if (starts(line, "_COUNTS")) { counts = true; break; }
        if (starts(line, "_CPS")) break;
        if (starts(line, "_2THETACOUNTS")) { two_counts = true; break; }
        if (starts(line, "_2THETACPS")) { two_cps = true; break; }
        float v = 0.0f;
        if (!header_value(line, v)) {
            // A value of a keyword the layout reads that is written and does
            // not read (0.O2) is refused with its line: passed over, the
            // step, start or wavelength would stay 0 without a word.
            if (numeric_keyword(line) && !value_blank(line)) {
                detail::fail(unit, file_line, instr_error);
                return;
            }
            continue;
        }
        if (starts(line, "_2THETA") || starts(line, "_START")) p.xmin = v;
        else if (starts(line, "_STEPSIZE")) p.step = v;
        else if (starts(line, "_STEPTIME")) step_time = v;
        else if (starts(line, "_STEPCOUNT")) {
            int n = 0;
            const core::Fmt_Target t = &n;
            const std::size_t eq = line.find('=');
            if (core::list_read(core::trim_right(std::string_view(line).substr(eq + 1)), std::span(&t, 1)) == 0)
                p.npts = n;
        }
        else if (starts(line, "_WL1")) p.wavelengths[0] = v;
        else if (starts(line, "_WL2")) p.wavelengths[1] = v;
        else if (starts(line, "_WLRATIO")) p.wavelengths[2] = v;
    }
    const bool flagged = counts || two_counts || two_cps;
    const bool two_column = two_counts || two_cps;

    if (line.find('=') != std::string::npos && detail::next_line(unit, line, file_line) != 0) {
        detail::fail(unit, file_line, mode_error);
        return;
    }
    // The header's count only sizes the first allocation; without one the
    // step must be usable. The arrays grow with the data, so neither a count
    // that the data exceed nor a start beyond 160 degrees limits them.
    if (p.npts <= 0 && !(p.step > 1.0E-6f)) {
        detail::fail(unit, file_line, count_error);
        return;
    }
    while (blank(line)) {
        if (detail::next_line(unit, line, file_line) != 0) {
            detail::fail(unit, file_line, instr_error);
            return;
        }
    }
    auto next_nonblank = [&]() {
        do {
            if (detail::next_line(unit, line, file_line) != 0) {
                detail::fail(unit, file_line, instr_error);
                return false;
            }
        } while (blank(line));
        return true;
    };
    if (flagged && line.find('=') != std::string::npos && !next_nonblank()) return;
    if (!next_nonblank()) return;

    char sep = 0;
    for (char c : {'\t', ';', ','})
        if (line.find(c) != std::string::npos) { sep = c; break; }
    std::array<std::string, 31> words;
    words.fill(std::string(20, ' '));
    long long nsep = 0;
    if (sep != 0) {
        for (char c : line) nsep += c == sep;
    } else if (words_of(line, words) == 0) {
        detail::fail(unit, file_line, instr_error);
        return;
    }

    std::vector<float> y;
    std::vector<float> values;
    std::vector<core::Fmt_Target> targets;
    bool first = true;  // the first data line is already in the buffer
    for (;;) {
        if (!first && detail::next_line(unit, line, file_line) != 0) break;
        first = false;
        if (blank(line)) continue;
        if (sep == 0) {
            int n = words_of(line, words);
            if (n == 0) {
                detail::fail(unit, file_line, instr_error);
                return;
            }
            if (two_column) --n;
            values.assign(static_cast<std::size_t>(n) + (two_column ? 1 : 0), 0.0f);
            targets.clear();
            for (float& v : values) targets.emplace_back(&v);
            if (core::list_read(line, targets) != 0) break;
            y.insert(y.end(), values.begin() + (two_column ? 1 : 0), values.end());
            continue;
        }
        std::string_view rest = line;
        bool failed = false;
        if (two_column) {
            const std::size_t at = rest.find(sep);
            float two_theta = 0.0f;
            if (at == std::string_view::npos || !detail::list_real(rest.substr(0, at), two_theta)) break;
            rest.remove_prefix(at + 1);
        }
        for (long long k = 0; k < nsep; ++k) {
            const std::size_t at = rest.find(sep);
            if (at == std::string_view::npos) break;
            float v = 0.0f;
            if (!detail::list_real(rest.substr(0, at), v)) { failed = true; break; }
            y.push_back(v);
            rest.remove_prefix(at + 1);
        }
        if (failed) break;
        float v = 0.0f;
        if (!detail::list_real(rest, v)) break;
        y.push_back(v);
    }

    const int e = static_cast<int>(y.size());
    // A data section whose first line is no number holds no point.
    if (e == 0) {
        p.npts = 0;
        detail::fail(unit, file_line, count_error);
        return;
    }
    Allocate_Pattern(p, e);
    p.npts = e;
    p.xmax = p.xmin + static_cast<float>(e - 1) * p.step;
    const bool per_second = !counts && !two_counts;
    for (std::size_t i = 0; i < y.size(); ++i) {
        p.y[i] = y[i];
        p.sigma[i] = per_second ? std::fabs(y[i]) / step_time : y[i];
        p.x[i] = p.xmin + static_cast<float>(i) * p.step;
    }
    detail::set_y_range(p);
}

}  // namespace kestrel::instrument
