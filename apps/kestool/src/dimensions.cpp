// SPDX-License-Identifier: GPL-3.0-or-later
// The refinement program's dimension file kestrel.dim: its four array limits
// and the window share, read from and written into the lines in place.
#include <cmath>
#include <string>
#include <type_traits>

#include "kestool.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::kestool {

const std::array<const char*, 5> dimension_template = {
    "MaxPOINT  = 50000     ! Maximum number of data points per pattern",
    "MaxREFLX  = 20000     ! Maximum number of reflections",
    "MaxPARAM  =   300     ! Maximum number of free parameters",
    "MaxOVERL  =  2000     ! Maximum number of reflections contributing to a point",
    "shorten   =  0.7      ! Control the size of the window corresponding to the wkesref program",
};

namespace {

constexpr std::array<long long, 4> default_values = {50000, 20000, 300, 2000};
constexpr double default_shorten = 0.7;

// The line of the window share: the first from the fifth on (among the lines
// examined) that holds "shorten"; -1 when none.
int shorten_line(const std::vector<std::string>& lines) {
    const int n = std::min<int>(static_cast<int>(lines.size()), Dimension_Lines_Examined);
    for (int i = 4; i < n; ++i)
        if (lines[static_cast<std::size_t>(i)].find("shorten") != std::string::npos) return i;
    return -1;
}

// The text of a value: one word that reads whole as one number (no second
// value after a blank, a comma or a slash). Empty: left out.
bool one_word(std::string_view text) {
    const std::string_view t = core::trim(text);
    return t.find_first_of(" \t,/") == std::string_view::npos;
}

template <class T>
bool read_value(std::string_view text, T& value) {
    T v{};
    const core::Fmt_Target t[] = {&v};
    if (!one_word(text) || core::list_read(text, t) != 0) return false;
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(v)) return false;
    }
    value = v;
    return true;
}

}  // namespace

Dimension_File Read_Dimension_File(std::string_view path) {
    Dimension_File d;
    std::vector<std::string> lines;
    int unit = -1;
    core::Find_Free_Unit(unit);
    if (unit >= 0 && core::file_exists(path) &&
        core::unit_open(unit, path, core::Open_Status::Old, core::Open_Action::Read) == 0) {
        // Every line is kept, those after the ones examined included, so that
        // a rewrite loses none.
        std::string line;
        while (core::unit_read_line(unit, line) == 0) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        core::unit_close(unit);
    }
    if (lines.size() < 4) {
        d.lines.assign(dimension_template.begin(), dimension_template.end());
        return d;
    }
    d.lines = std::move(lines);
    // The first value written that does not read is named with its line.
    auto refuse = [&](std::size_t line, std::string_view text) {
        if (!d.problem.empty()) return;
        const std::string& l = d.lines[line];
        const std::string key(core::trim(std::string_view(l).substr(0, l.find('='))));
        d.problem = "File " + std::string(path) + ", line " + std::to_string(line + 1) + ": the value \"" +
                    std::string(core::trim(text)) + "\" of " + key + " does not read as one number";
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string& l = d.lines[i];
        const std::size_t e = l.find('=');
        const std::size_t b = e == std::string::npos ? e : l.find('!', e + 1);
        d.values[i] = default_values[i];
        if (b == std::string::npos) continue;
        const std::string_view text = std::string_view(l).substr(e + 1, b - e - 1);
        if (core::trim(text).empty()) continue;
        if (!read_value(text, d.values[i])) refuse(i, text);
    }
    const int s = shorten_line(d.lines);
    if (s >= 0) {
        const std::string& l = d.lines[static_cast<std::size_t>(s)];
        const std::size_t e = l.find('=');
        if (e != std::string::npos) {
            const std::size_t b = l.find('!', e + 1);
            const std::string_view text =
                std::string_view(l).substr(e + 1, b == std::string::npos ? std::string_view::npos : b - e - 1);
            double v = 0.0;
            // The share is written in F6.3: a wider one would not read back.
            if (!core::trim(text).empty()) {
                if (read_value(text, v) && core::fits_field(v, core::Number_Field::F(6, 3)))
                    d.shorten = v;
                else
                    refuse(static_cast<std::size_t>(s), text);
            }
        }
    }
    return d;
}

std::vector<std::string> Dimension_File_Lines(const Dimension_File& d) {
    std::vector<std::string> out = d.lines;
    for (std::size_t i = 0; i < 4 && i < out.size(); ++i) {
        std::string& l = out[i];
        const std::size_t e = l.find('=');
        const std::size_t b = e == std::string::npos ? e : l.find('!', e + 1);
        if (b == std::string::npos) continue;
        // The value right-aligned in the seven columns after the "="; a value
        // of eight characters or more (10000000 and up) gets its own width
        // after one blank. A span too short for the value is widened, "!"
        // and the comment moving right behind one blank, so that the text
        // between "=" and "!" always reads back as the value.
        const std::string digits = std::to_string(d.values[i]);
        const std::size_t w = digits.size() <= 7 ? 7 : digits.size() + 1;
        const std::string value = core::fmt_int(d.values[i], static_cast<int>(w));
        if (b >= e + 2 && w <= b - e - 2) {
            // The whole span is cleared: a character left before the "!"
            // would join the value (a span of eight holds the seven
            // columns and one blank).
            for (std::size_t k = e + 1; k < b; ++k) l[k] = ' ';
            l.replace(e + 1, w, value);
        } else {
            l = l.substr(0, e + 1) + value + " " + l.substr(b);
        }
    }
    const int s = out.size() >= 5 ? shorten_line(out) : -1;
    if (s >= 0) {
        std::string& l = out[static_cast<std::size_t>(s)];
        const std::size_t e = l.find('=');
        if (e != std::string::npos) {
            if (l.size() < e + 9) l.resize(e + 9, ' ');
            l.replace(e + 2, 7, core::fmt_fixed(d.shorten, 6, 3) + " ");
        }
    }
    return out;
}

}  // namespace kestrel::kestool
