// SPDX-License-Identifier: GPL-3.0-or-later
// The multi-bank entry and the ISIS time-of-flight bank layout.
#include "kestrel/instrument/pattern_import.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "pattern_reading.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kestrel::instrument {

namespace {

constexpr const char* data_error = " Error reading an ISIS profile DATA file";

// The test is case-sensitive and looks at the first four columns, so an indented BANK counts as an
// ordinary line.
bool bank_line(std::string_view line) { return line.compare(0, 4, "BANK") == 0; }

}  // namespace

// Reads the file twice: the first pass counts lines so that the arrays can be allocated, the
// second fills them. On entry n_patterns is the number of patterns offered; it becomes the number
// of banks once that number has been accepted, and keeps its input value on the earlier failures.
void Import_Isis_Layout(int unit, std::span<Diffraction_Pattern> patterns, int& n_patterns) {
    Clear_Pattern_Error();
    float fac_y = 1000.0f;
    bool ralf = false;

    // Counting pass: the lines after each BANK line up to the next one.
    std::string head(120, ' ');
    std::vector<int> counts;
    while (core::unit_read_record(unit, head) == 0) {
        if (bank_line(head)) {
            counts.push_back(0);
        } else if (!counts.empty()) {
            // Comment lines, blank lines and end markers are counted too, so a count is an upper
            // bound on the points of its bank. The arrays are cut to the real number after
            // reading.
            ++counts.back();
        }
    }
    core::unit_rewind(unit);

    // The smaller of the caller's number and the span size is taken in long long, so that a large
    // span size cannot wrap in an int; a negative n_patterns becomes 0.
    const long long offered = std::min<long long>(n_patterns, static_cast<long long>(patterns.size()));
    const int available = static_cast<int>(std::max<long long>(offered, 0));
    for (Diffraction_Pattern& p : patterns) {
        p.constant_step = false;
        p.sample_temperature = p.setpoint_temperature = p.reserved_factor = p.monitor = 0.0f;
    }
    const int banks = static_cast<int>(counts.size());
    // This must precede the allocation loop, which indexes patterns by bank number.
    if (available < 1 || available < banks) {
        detail::fail(unit, 0, " Error in Intensity file, wrong number of patterns !");
        return;
    }
    if (banks == 0) {
        detail::fail(unit, 0, " Error reading an ISIS profile DATA file: no BANK line");
        return;
    }
    n_patterns = banks;
    for (int k = 0; k < banks; ++k) {
        Allocate_Pattern(patterns[static_cast<std::size_t>(k)], counts[static_cast<std::size_t>(k)]);
        if (Pattern_Error()) {
            detail::fail(unit, 0, std::string(Pattern_Error_Message()));
            return;
        }
    }

    // Header pass, up to and including the first BANK line.
    int file_line = 0;
    for (;;) {
        if (detail::next_line(unit, head, file_line) != 0) {
            detail::fail(unit, file_line, data_error);
            return;
        }
        // The first line is the title but still goes through the tests below, so it may also carry
        // fac_y or be the BANK line.
        if (file_line == 1) core::assign_fixed(patterns[0].title, head);
        // The value starts after the five characters of the keyword. A later fac_y in the header
        // replaces an earlier one, and 1000 stays if there is none.
        const std::size_t at = head.find("fac_y");
        if (at != std::string::npos && !detail::list_real(detail::columns_from(head, at + 5), fac_y)) {
            detail::fail(unit, file_line, " Error reading the fac_y value of an ISIS profile DATA file");
            return;
        }
        if (bank_line(head)) {
            // The first BANK line decides this for the whole file; later BANK lines are not
            // searched for RALF.
            ralf = head.find("RALF") != std::string::npos;
            break;
        }
    }

    std::string line(132, ' ');
    for (int k = 0; k < banks; ++k) {
        Diffraction_Pattern& p = patterns[static_cast<std::size_t>(k)];
        const int c = counts[static_cast<std::size_t>(k)];
        if (k > 0) p.title = patterns[0].title;
        p.step = 0.0f;
        int i = 0, m = 0;
        float var_sum = 0.0f;
        // An end marker or a RALF blank line ends the bank early: its other
        // lines up to the next BANK line are passed over, so that they are not
        // taken into the next bank.
        bool ended_early = false;
        // One read more than the count consumes the next BANK line, leaving the unit at the first
        // data line of the next bank. With c = 3, r = 0 to 2 reads the bank's lines and r = 3
        // reads BANK, or meets the end of the file.
        for (int r = 0; r <= c; ++r) {
            if (detail::next_line(unit, line, file_line) != 0) break;
            if (line[0] == '!' || line[0] == '#') continue;
            if (bank_line(line)) break;
            if (ralf && core::is_blank(line)) {
                ended_early = true;
                break;
            }
            const std::size_t j = static_cast<std::size_t>(i);
            if (j >= p.x.size()) break;
            const core::Fmt_Target t[3] = {&p.x[j], &p.y[j], &p.sigma[j]};
            if (core::list_read(line, t) != 0) {
                detail::fail(unit, file_line, data_error);
                return;
            }
            // A line of near zeros, such as "0 0 0", is the end marker. It has already been read
            // into slot j, so the slot is cleared and i is not advanced.
            if (std::fabs(p.x[j]) < 0.1f && p.y[j] < 0.1f && p.sigma[j] < 0.1f) {
                p.x[j] = p.y[j] = p.sigma[j] = 0.0f;
                ended_early = true;
                break;
            }
            ++i;
            p.y[j] *= fac_y;
            // From here sigma holds a variance: 0.5 with fac_y = 1000 gives 500 squared, 250000.
            // The sum takes v before tiny values are replaced by fac_y, so that a bank without
            // usable sigmas can be recognised below.
            const float v = (p.sigma[j] * fac_y) * (p.sigma[j] * fac_y);
            var_sum += v;
            p.sigma[j] = v >= 0.1f ? v : fac_y;
            // i is already advanced, so this starts with the second point and m counts the
            // intervals.
            if (i > 1) {
                ++m;
                p.step += p.x[j] - p.x[j - 1];
            }
        }
        if (ended_early && k + 1 < banks) {
            // The loop consumes the BANK line as well, so the next bank starts at the same place
            // as after a normal end.
            while (detail::next_line(unit, line, file_line) == 0 && !bank_line(line)) {
            }
        }

        if (ralf) {
            // Intensities become values per unit of x, and variances are divided by the width
            // squared. For x = 100, 110, 130 the widths are 10 and 20; the third point has no
            // right edge and is dropped, hence npts = m.
            for (std::size_t v = 0; v < static_cast<std::size_t>(m); ++v) {
                const float d = p.x[v + 1] - p.x[v];
                p.y[v] /= d;
                p.sigma[v] = p.sigma[v] / d / d;
            }
            p.npts = m;
            // The sum over m bin widths divided by m - 1, as the layout has it.
            p.step = m > 1 ? p.step / static_cast<float>(m - 1) : 0.0f;
        } else {
            p.npts = i;
            p.step = m > 0 ? p.step / static_cast<float>(m) : 0.0f;
        }
        const std::size_t n = static_cast<std::size_t>(p.npts);
        for (auto* a : {&p.x, &p.y, &p.sigma, &p.y_calc, &p.background}) a->resize(n);
        p.point_status.resize(n);
        p.merge_count.resize(n);
        // A bank that ends before its first point (a RALF blank line, an end
        // marker, only comments), or a RALF bank of one point, which has no
        // bin width, holds nothing to plot or fit.
        if (n == 0) {
            detail::fail(unit, file_line, " Error reading an ISIS profile DATA file: BANK " + std::to_string(k + 1) +
                                              " without points");
            return;
        }
        // The test for n == 0 must come first, because n is unsigned and n - 1 would wrap.
        p.xmin = p.x[0];
        p.xmax = p.x[n - 1];
        // Without usable sigmas the intensity serves as its own variance, as in counting
        // statistics. It is taken after scaling and any division by bin width.
        if (var_sum < 0.1f) {
            for (std::size_t j = 0; j < n; ++j) p.sigma[j] = std::fabs(p.y[j]);
        }
        detail::set_y_range(p);
    }
}

void Import_Xysigma_Layout(std::string_view path, std::span<Diffraction_Pattern> patterns, int& n_patterns,
                           std::optional<std::string_view> mode) {
    Clear_Pattern_Error();
    const std::string name(core::trim_right(path));
    const int unit = detail::open_pattern_file(name, " Error opening the file ");
    if (unit < 0) return;
    for (Diffraction_Pattern& p : patterns) detail::set_file_location(p, name);
    if (mode) {
        // Case and trailing blanks do not matter in the comparison, while the format label below
        // keeps the caller's spelling.
        const std::string key(core::trim_right(core::Upper_Case(*mode)));
        if (key == "ISIS") {
            Import_Isis_Layout(unit, patterns, n_patterns);
            // After a failure n_patterns may still be the caller's number and exceed the span, so
            // the error test must stop the loop before an element is indexed.
            for (int k = 0; k < n_patterns && !Pattern_Error(); ++k)
                detail::check_read_pattern(unit, patterns[static_cast<std::size_t>(k)]);
            for (Diffraction_Pattern& p : patterns) {
                core::assign_fixed(p.radiation_kind, "neutrons_tof");
                core::assign_fixed(p.scat_var, "TOF");
                core::assign_fixed(p.x_axis_label, "TOF (micro-seconds)");
                core::assign_fixed(p.y_axis_label, "Intensity (arb. units)");
                core::assign_fixed(p.format_label, " 14  - " + std::string(*mode));
            }
        } else if (key != "XYSIGMA" && key != "GSAS") {
            detail::fail(unit, 0, "Invalid Mode");
        }
    }
    if (core::unit_close(unit) != 0) detail::fail_file(name, " Problems closing data file");
}

}  // namespace kestrel::instrument
