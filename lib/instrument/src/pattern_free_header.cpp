// SPDX-License-Identifier: GPL-3.0-or-later
// The header-and-intensities layout: comment and title lines, a range or BANK
// line, then the intensities in free format.
#include "kestrel/instrument/pattern_import.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/core/units.hpp"
#include "pattern_reading.hpp"

#include <array>
#include <cmath>
#include <limits>

namespace kestrel::instrument {

namespace {

constexpr std::size_t line_length = 180;
constexpr const char* range_error =
    " Error in Intensity file, Problems reading 2Theta_ini, Step, 2Theta_end !";
constexpr const char* count_error = " Error in Intensity file, Number of intensities values is wrong!!";

// A count taken from the header is refused beyond this many points: the
// intensities' repeat counts (r*c) could otherwise make a short file ask for
// any amount of memory.
constexpr int max_header_points = 1 << 22;

// The 0-based column after the third word of line (words as the quoted
// splitter takes them).
std::size_t after_third_word(std::string_view line) {
    std::size_t pos = 0;
    for (int w = 0; w < 3; ++w) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
        if (pos < line.size() && line[pos] == '"') {
            const std::size_t close = line.find('"', pos + 1);
            pos = close == std::string_view::npos ? line.size() : close + 1;
        } else {
            while (pos < line.size() && line[pos] != ' ') ++pos;
        }
    }
    return pos;
}

// Intensities read list-directed over as many records as needed, as the run
// time reads them: blanks and one comma separate, ",," is a null value (0
// here), r*c repeats, "/" ends the read. Returns 0, or the status of the
// failing record (-1 when the file ends first); line counts the records.
int read_intensities(int unit, std::vector<float>& y, std::size_t wanted, int& line) {
    std::string record;
    std::string item;
    while (y.size() < wanted) {
        const int rc = core::unit_read_line(unit, record);
        if (rc != 0) return rc;
        ++line;
        const std::size_t n = record.size();
        std::size_t pos = 0;
        auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
        while (y.size() < wanted) {
            while (pos < n && space(record[pos])) ++pos;
            if (pos == n) break;
            if (record[pos] == '/') return 0;
            if (record[pos] == ',') {
                y.push_back(0.0f);
                ++pos;
                continue;
            }
            std::size_t end = pos;
            while (end < n && !space(record[end]) && record[end] != ',' && record[end] != '/') ++end;
            std::string_view token(record.data() + pos, end - pos);
            pos = end;
            std::size_t repeat = 1;
            const std::size_t star = token.find('*');
            if (star != std::string_view::npos) {
                long long r = 0;
                const core::Fmt_Target t = &r;
                if (star == 0 || core::list_read(token.substr(0, star), std::span(&t, 1)) != 0 || r <= 0)
                    return core::fmt_status_value;
                repeat = static_cast<std::size_t>(r);
                token = token.substr(star + 1);
            }
            float v = 0.0f;
            if (!token.empty()) {
                item.assign(token);
                if (!detail::list_real(item, v)) return core::fmt_status_value;
            }
            const std::size_t room = wanted - y.size();
            y.insert(y.end(), repeat < room ? repeat : room, v);
            while (pos < n && space(record[pos])) ++pos;
            if (pos < n && record[pos] == ',') ++pos;
        }
    }
    return 0;
}

}  // namespace

void Import_Free_Header_Layout(int unit, Diffraction_Pattern& p) {
    Clear_Pattern_Error();
    core::assign_fixed(p.scat_var, "2theta");
    p.sample_temperature = p.setpoint_temperature = p.reserved_factor = p.monitor = 0.0f;
    p.xmin = p.xmax = p.step = 0.0f;

    std::string line(line_length, ' ');
    int file_line = 0, counted = 0;
    bool title_set = false;
    long long npts = 0;
    for (;;) {
        if (detail::next_line(unit, line, file_line) != 0) {
            detail::fail(unit, file_line, " End of file *.dat");
            return;
        }
        if (line[0] == '!' || line[0] == '#') {
            std::size_t at = line.find("Legend_X");
            if (at != std::string::npos) core::assign_fixed(p.x_axis_label, detail::columns_from(line, at + 9));
            at = line.find("Legend_Y");
            if (at != std::string::npos) core::assign_fixed(p.y_axis_label, detail::columns_from(line, at + 9));
            at = line.find("Scattering variable:");
            if (at != std::string::npos) core::assign_fixed(p.scat_var, detail::columns_from(line, at + 20));
            at = line.find("TSAMP");
            if (at != std::string::npos && !detail::list_real(detail::columns_from(line, at + 5), p.sample_temperature))
                p.sample_temperature = 0.0f;
            at = line.find("TITLE");
            if (at != std::string::npos) {
                core::assign_fixed(p.title, core::trim_right(detail::columns_from(line, at + 6)));
                title_set = true;
            }
            continue;
        }
        if (line.compare(0, 4, "BANK") == 0) {
            int bank = 0, count = 0;
            const core::Fmt_Target ints[2] = {&bank, &count};
            const core::Fmt_Target reals[2] = {&p.xmin, &p.step};
            if (core::list_read(line.substr(4, 37), ints) != 0 || core::list_read(line.substr(46, 44), reals) != 0) {
                detail::fail(unit, file_line, range_error);
                return;
            }
            npts = count;
            p.npts = count;
            p.xmax = p.xmin + static_cast<float>(count - 1) * p.step;
            break;
        }
        std::array<std::string, 10> words;
        words.fill(std::string(20, ' '));
        int nwords = 0;
        core::Split_Words_Quoted(line, words, nwords);
        if (nwords >= 3) {
            std::string joined;
            for (int w = 0; w < 3; ++w) {
                if (w > 0) joined += ' ';
                joined += core::trim_right(words[static_cast<std::size_t>(w)]);
            }
            float values[4] = {};
            int integers[4] = {};
            int nvalues = 0;
            // Three words that all read: a line of text is no range.
            const bool read = core::GETNUM(joined, values, integers, nvalues);
            if (read && nvalues == 3) {
                p.xmin = values[0];
                p.step = values[1];
                p.xmax = values[2];
                if (!(p.step > 1.0E-6f)) {
                    detail::fail(unit, file_line, " Error in Intensity file, Step value was zero!");
                    return;
                }
                // A count beyond the int range is a range error below.
                const float q = (p.xmax - p.xmin) / p.step + 1.0f;
                npts = std::isfinite(q) && std::fabs(q) < 2.0e9f ? std::lround(q)
                                                                : std::numeric_limits<long long>::max();
                p.npts = npts > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                 : static_cast<int>(npts);
                const std::string rest(core::trim(detail::columns_from(line, after_third_word(line))));
                if (!rest.empty()) core::assign_fixed(p.title, rest);
                break;
            }
            const std::size_t at = line.find("TSAMP");
            if (at != std::string::npos &&
                !detail::list_real(detail::columns_from(line, at + 5), p.sample_temperature))
                p.sample_temperature = 0.0f;
        }
        if (!title_set) {
            core::assign_fixed(p.title, core::trim_right(line));
            title_set = true;
        }
        if (counted == 7) {
            detail::fail(unit, file_line, " Error on Intensity file, Number of Comment lines was exceeded ( > 7) !");
            return;
        }
        ++counted;
    }

    if (npts < 11 || p.xmax < p.xmin || p.step > p.xmax || npts > max_header_points) {
        detail::fail(unit, file_line, range_error);
        return;
    }
    // The intensities are read before the arrays are sized, so that a count
    // the file does not hold allocates nothing.
    std::vector<float> y;
    const int rc = read_intensities(unit, y, static_cast<std::size_t>(npts), file_line);
    if (rc != 0) {
        detail::fail(unit, file_line, count_error);
        return;
    }
    y.resize(static_cast<std::size_t>(npts), 0.0f);
    Allocate_Pattern(p, static_cast<int>(npts));
    for (std::size_t i = 0; i < y.size(); ++i) {
        p.y[i] = y[i];
        // The variance of a count is its magnitude, whatever its sign.
        p.sigma[i] = std::fabs(y[i]);
        p.x[i] = p.xmin + static_cast<float>(i) * p.step;
    }
    detail::set_y_range(p);
    if (core::equal_padded(p.scat_var, "2theta") && p.xmax > 180.0f) core::assign_fixed(p.scat_var, "TOF");
}

}  // namespace kestrel::instrument
