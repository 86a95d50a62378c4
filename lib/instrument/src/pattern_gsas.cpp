// SPDX-License-Identifier: GPL-3.0-or-later
// The GSAS raw-file layout: one bank of STD, ESD or ALT data, constant
// wavelength (abscissa in centidegrees) or time of flight.
#include "kestrel/instrument/pattern_layouts2.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "pattern_reading.hpp"

#include <algorithm>
#include <cmath>

namespace kestrel::instrument {

namespace {

constexpr const char* instr_error = " Error in Intensity file, check your instr parameter!";

// The blank-separated words of columns 5-80 of a BANK line.
std::vector<std::string> bank_words(const std::string& line) {
    // Runs of blanks yield no empty word, and a blank rest gives an empty vector. With BANK itself
    // cut off, "BANK 1 3000 300 CONST 1000 5 0 0 ESD" becomes nine words: words[0] is the bank
    // number, words[3] the binning type and words[8] the data type.
    std::vector<std::string> words;
    const std::string_view rest = detail::columns_from(std::string_view(line).substr(0, 80), 4);
    std::size_t pos = 0;
    while (pos < rest.size()) {
        while (pos < rest.size() && rest[pos] == ' ') ++pos;
        if (pos == rest.size()) break;
        const std::size_t end = rest.find(' ', pos);
        // The last word may end without a blank; it then runs to the end of the text.
        const std::size_t stop = end == std::string_view::npos ? rest.size() : end;
        words.emplace_back(rest.substr(pos, stop - pos));
        pos = stop;
    }
    return words;
}

bool word_int(const std::string& w, long long& v) {
    const core::Fmt_Target t = &v;
    return core::list_read(w, std::span(&t, 1)) == 0;
}

bool word_real(const std::string& w, float& v) { return detail::list_real(w, v); }

// Case and position matter: the letters must fill columns 1-4, so an indented or lower-case line
// is not taken for a bank.
bool is_bank(const std::string& line) { return line.compare(0, 4, "BANK") == 0; }

}  // namespace

// Works forward through the unit: title, search for the wanted BANK line, its parameters, then the
// data block in the form that line names. Passing tof_bank at all selects time of flight, whatever
// number it carries. The STD, ESD and ALT branches leave variances in sigma, not deviations.
void Import_Gsas_Layout(int unit, Diffraction_Pattern& p, std::optional<std::string_view> tof_bank) {
    Clear_Pattern_Error();
    p.sample_temperature = p.setpoint_temperature = p.reserved_factor = p.monitor = 0.0f;
    // Bank 1 is the default: "TOF3" selects bank 3, while "TOF " trims to three characters and
    // leaves 1, as does a suffix that is no integer.
    long long wanted = 1;
    if (tof_bank && core::len_trim(*tof_bank) > 3) {
        long long b = 0;
        if (word_int(std::string(core::trim_right(tof_bank->substr(3))), b)) wanted = b;
    }
    const float divisor = tof_bank ? 1.0f : 100.0f;

    detail::Record_Cursor in(unit, 80);
    bool found = false;
    // The BANK line must be among the first seven records. The title is taken before the test, so
    // a file that opens with its BANK line gets that line as title.
    for (int n = 0; n < 7 && !found; ++n) {
        // An end of file before the BANK line is the missing BANK line.
        if (in.next() != 0) break;
        if (n == 0) core::assign_fixed(p.title, in.record());
        found = is_bank(in.record());
    }
    if (!found) return detail::fail(unit, in.line(), " => Error in the input GSAS-file: BANK not found!");

    std::vector<std::string> words;
    // Enters with a BANK record current, and after a mismatch the inner loop leaves the next one
    // current. The search does not go back, and words keeps the matching line for the parsing
    // below.
    for (;;) {
        words = bank_words(in.record());
        long long bank = 0;
        if (!words.empty() && word_int(words[0], bank) && bank == wanted) break;
        bool next_bank = false;
        while (!next_bank && in.next() == 0) next_bank = is_bank(in.record());
        if (!next_bank)
            return detail::fail(unit, in.line(),
                                " Error in Intensity file, BANK number: " + core::fmt_int(wanted, 2) + " not found!");
    }

    long long nchan = 0, nrec = 0;
    // Words missing from the line keep their defaults: no data type means STD, but no binning type
    // leaves blanks, which the CONST test refuses.
    std::string bintyp(8, ' '), data_type = core::fixed("STD", 8);
    float bcoef[4] = {};
    bool ok = true;
    if (words.size() > 1) ok = ok && word_int(words[1], nchan);
    if (words.size() > 2) ok = ok && word_int(words[2], nrec);
    if (words.size() > 3) bintyp = core::fixed(words[3], 8);
    for (std::size_t k = 0; k < 4; ++k)
        if (words.size() > 4 + k) ok = ok && word_real(words[4 + k], bcoef[k]);
    if (words.size() > 8) data_type = core::fixed(words[8], 8);
    // A count beyond what any bank holds is refused before sizing.
    if (!ok || nchan <= 0 || nchan > detail::max_layout_points) return detail::fail(unit, in.line(), instr_error);
    p.npts = static_cast<int>(nchan);
    Allocate_Pattern(p);
    const std::size_t n = static_cast<std::size_t>(p.npts);

    // A short or interrupted data block keeps the allocated values of the
    // points not reached (the fields read before the stop are kept); the
    // record that stopped the read is given back.
    std::vector<float> v;
    // v receives the fields flat, in group order. The result counts complete points, since the
    // integer division drops a partial one: 7 values of a two-field group give 3.
    auto read_block = [&](const std::vector<detail::Fixed_Field>& group, int per_record) {
        if (detail::read_fixed(in, group, per_record, n, v) != 0) in.back();
        return v.size() / group.size();
    };
    const bool std_type = core::equal_padded(data_type, "STD");
    const bool esd_type = core::equal_padded(data_type, "ESD");
    const bool alt_type = core::equal_padded(data_type, "ALT");
    if (std_type || esd_type) {
        if (!core::equal_padded(bintyp, "CONST"))
            return detail::fail(unit, in.line(), " => Only BINTYP=CONST is allowed for ESD data");
        p.constant_step = true;
        // With the divisor of 100, coefficients 1000 and 5 give a start of 10.0 and a step of
        // 0.05; 3000 points then end at 159.95.
        p.xmin = bcoef[0] / divisor;
        p.step = bcoef[1] / divisor;
        p.xmax = p.xmin + p.step * static_cast<float>(p.npts - 1);
        if (esd_type) {
            // Intensity and standard deviation alternate, five points a record.
            read_block({{8, false, 0}, {8, false, 0}}, 5);
            // Even positions are intensities, odd ones deviations: v[5] goes to sigma[2].
            for (std::size_t k = 0; k < v.size(); ++k) (k % 2 == 0 ? p.y : p.sigma)[k / 2] = v[k];
            for (std::size_t i = 0; i < n; ++i) {
                p.sigma[i] *= p.sigma[i];
                p.x[i] = p.xmin + static_cast<float>(i) * p.step;
            }
        } else {
            std::vector<float> counters(n, 0.0f);
            if (tof_bank) {
                const std::size_t got = read_block({{8, false, 0}}, 10);
                for (std::size_t i = 0; i < got; ++i) p.y[i] = v[i];
                std::fill(counters.begin(), counters.end(), 1.0f);
            } else {
                // Ten pairs of a 2-column counter and a 6-column intensity fill the 80 columns of
                // a record.
                const std::size_t got = read_block({{2, true, 0}, {6, false, 0}}, 10);
                for (std::size_t i = 0; i < got; ++i) {
                    counters[i] = v[2 * i];
                    p.y[i] = v[2 * i + 1];
                }
                // A pair cut inside its counts field keeps the counter read.
                if (v.size() % 2 == 1) counters[got] = v.back();
            }
            for (std::size_t i = 0; i < n; ++i) {
                p.x[i] = p.xmin + static_cast<float>(i) * p.step;
                // An intensity of 900 with counter 3 gets the variance 300. A zero counter, as for
                // points not reached, becomes 1, which also prevents a division by zero.
                const float c = counters[i] < 1.0f ? 1.0f : counters[i];
                p.sigma[i] = std::fabs(p.y[i]) / c;
            }
        }
    } else if (alt_type) {
        const bool ralf = core::equal_padded(bintyp, "RALF");
        if (!ralf && !core::equal_padded(bintyp, "CONST"))
            return detail::fail(unit, in.line(), " =>  Only BINTYP=RALF or CONST is allowed for ALT data");
        p.constant_step = !ralf;
        read_block({{8, false, 0}, {7, false, 0}, {5, false, 0}}, 4);
        std::vector<float>* const columns[3] = {&p.x, &p.y, &p.sigma};
        // k % 3 picks x, y or sigma and k / 3 the point, so v[7] lands in y[2].
        for (std::size_t k = 0; k < v.size(); ++k) (*columns[k % 3])[k / 3] = v[k];
        // Positions come in units of 1/32: 64000 becomes 2000. This must precede the RALF loop,
        // whose bin widths are differences of the scaled x.
        for (std::size_t i = 0; i < n; ++i) p.x[i] /= 32.0f;
        // A RALF bank of one channel has no bin width, hence no point.
        if (ralf && n < 2) {
            p.npts = 0;
            detail::shrink_arrays(p);
            return detail::fail(unit, in.line(), " Error in Intensity file, a RALF bank of one channel holds no point");
        }
        if (ralf) {
            // Counts are divided by the bin width, times 1000: 50 over a width of 5 gives 10000.
            // Sigma is scaled before squaring, because the factor enters the variance squared: 2
            // gives 400, then 160000. The last channel has no following x and so no width.
            for (std::size_t i = 0; i + 1 < n; ++i) {
                const float d = p.x[i + 1] - p.x[i];
                p.y[i] = p.y[i] * 1000.0f / d;
                const float s = p.sigma[i] * 1000.0f / d;
                p.sigma[i] = s * s;
            }
            p.npts -= 1;
            detail::shrink_arrays(p);
            p.xmin = bcoef[0] / 32.0f;
            p.step = bcoef[1] / 32.0f;
        } else {
            for (std::size_t i = 0; i < n; ++i) p.sigma[i] *= p.sigma[i];
            p.xmin = bcoef[0];
            p.step = bcoef[1];
        }
        // Read after the RALF branch has lowered npts, so this is the last point kept.
        p.xmax = p.x[static_cast<std::size_t>(p.npts - 1)];
    }
    // Must come last: taken earlier, the range would miss the RALF scaling of y.
    detail::set_y_range(p);
}

}  // namespace kestrel::instrument
