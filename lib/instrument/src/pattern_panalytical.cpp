// SPDX-License-Identifier: GPL-3.0-or-later
// The PANalytical text layouts: CSV ("[Scan points]" and one line per point),
// UDF (eight intensities a line in fixed columns) and JCAMP-DX (".JCP").
#include "kestrel/instrument/pattern_layouts3.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "pattern_reading.hpp"

#include <cmath>
#include <vector>

namespace kestrel::instrument {

namespace {

// Three importers turn a text profile, read record by record from an open unit, into a
// Diffraction_Pattern. Each one calls start, matches header lines by their leading keyword,
// collects the points in local vectors and hands them to store, which sizes the pattern's arrays
// and fills them. The header values go straight into the pattern as they are read, so a failed
// import can leave some of them changed. Failures go through detail::fail with the current file
// line and end the import; the functions themselves return nothing, so a caller learns of a
// failure from the module error.
constexpr const char* csv_error = " Error reading a profile CSV-DATA file: end of file";
constexpr const char* udf_error = " Error reading a profile UDF-DATA file: end of file";
constexpr const char* jcp_error = " Error reading a profile JCP-DATA file: end of file";
constexpr const char* jcp_value_error = " Error reading a profile XRDML-DATA file: end of file";
constexpr const char* jcp_alpha1_error = " Error reading a profile  file: end of file";

// compare clamps the compared range to the line, so a line shorter than key is simply unequal and
// nothing throws.
bool starts(std::string_view line, std::string_view key) { return line.compare(0, key.size(), key) == 0; }

// Columns first..last (1-based, inclusive) of line; empty when none.
std::string_view cols(std::string_view line, std::size_t first, std::size_t last) {
    // Rejecting first beyond the line matters because substr throws for a start past the end. last
    // is clamped instead, so cols(line, 8, 180) on a shorter line gives what is there.
    if (first < 1 || last < first || first > line.size()) return {};
    return line.substr(first - 1, std::min(last, line.size()) - first + 1);
}

// Reads the targets free-form from text; on failure every target is zeroed.
template <typename... T>
bool values(std::string_view text, T&... targets) {
    // The targets are passed as pointers and filled in order from one text, so their types decide
    // how each item is read: npts as an integer, the others as reals.
    const core::Fmt_Target t[] = {&targets...};
    if (core::list_read(text, t) == 0) return true;
    ((targets = 0), ...);
    return false;
}

// Only the error state, the step flag and the four fields below are reset. Count, step, range ends
// and wavelengths keep what the record held until a header line replaces them.
void start(Diffraction_Pattern& p, bool constant_step) {
    Clear_Pattern_Error();
    p.constant_step = constant_step;
    p.sample_temperature = p.setpoint_temperature = p.reserved_factor = p.monitor = 0.0f;
}

// Moves the points read into the pattern's arrays, variance |y|.
void store(Diffraction_Pattern& p, const std::vector<float>& x, const std::vector<float>& y) {
    const int n = static_cast<int>(y.size());
    // Allocate_Pattern sets the module error for a count below 1, so it is called only when there
    // are points. It replaces every array, hence the copying comes after it.
    if (n > 0) Allocate_Pattern(p, n);
    p.npts = n;
    for (std::size_t i = 0; i < y.size(); ++i) {
        p.x[i] = x[i];
        p.y[i] = y[i];
        p.sigma[i] = std::fabs(y[i]);
    }
    // Needs npts and y in place, since it scans the first npts intensities.
    detail::set_y_range(p);
}

}  // namespace

void Import_Csv_Layout(int unit, Diffraction_Pattern& p) {
    start(p, false);
    std::string line(180, ' ');
    int file_line = 0;
    // file_line is captured by reference, so the message carries the line reached when fail is
    // called, not the line at this point.
    auto fail = [&] { detail::fail(unit, file_line, csv_error); };
    for (;;) {
        if (detail::next_line(unit, line, file_line) != 0) return fail();
        const std::size_t n = core::len_trim(line);
        bool ok = true;
        // In the numeric branches the value starts two columns after the keyword's length, which
        // skips one separator: "Scan step size" has 14 characters, so its number is read from
        // column 16 on.
        if (starts(line, "Title 1")) core::assign_fixed(p.title, cols(line, 8, 180));
        else if (starts(line, "K-Alpha1 wavelength")) ok = values(cols(line, 21, n), p.wavelengths[0]);
        else if (starts(line, "K-Alpha2 wavelength")) ok = values(cols(line, 21, n), p.wavelengths[1]);
        else if (starts(line, "Ratio K-Alpha2/K-Alpha1")) ok = values(cols(line, 25, n), p.wavelengths[2]);
        else if (starts(line, "Data angle range")) ok = values(cols(line, 18, n), p.xmin, p.xmax);
        else if (starts(line, "Scan step size")) ok = values(cols(line, 16, n), p.step);
        else if (starts(line, "No. of points")) ok = values(cols(line, 15, n), p.npts);
        else if (starts(line, "[Scan points]")) break;
        if (!ok) return fail();
    }
    // The record after "[Scan points]" is read and passed over; the first point is expected on the
    // one after it.
    if (detail::next_line(unit, line, file_line) != 0) return fail();
    if (p.npts <= 0) {
        detail::fail(unit, file_line, " Error in (Csv)Intensity file, Number of points negative or zero!");
        return;
    }
    // Points are gathered before the arrays are sized, so that a count the
    // file does not hold allocates nothing; an early end of file ends the data.
    std::vector<float> x, y;
    for (int i = 0; i < p.npts; ++i) {
        if (detail::next_line(unit, line, file_line) != 0) break;
        float a = 0.0f, b = 0.0f;
        const std::size_t comma = line.find(',');
        // With a comma the line is split at the first one: "12.5,300" gives x 12.5 and y 300. An x
        // that does not read becomes 0 and the point is kept, while a y that does not read ends
        // the data. Without a comma both numbers must read from the whole line.
        if (comma != std::string::npos) {
            if (!detail::list_real(std::string_view(line).substr(0, comma), a)) a = 0.0f;
            if (!detail::list_real(std::string_view(line).substr(comma + 1), b)) break;
        } else if (!values(line, a, b)) {
            break;
        }
        x.push_back(a);
        y.push_back(b);
    }
    // The data end at the first line that is no point: with none read the
    // file holds no pattern.
    if (y.empty()) {
        p.npts = 0;
        detail::fail(unit, file_line, " Error in (Csv)Intensity file, Number of points negative or zero!");
        return;
    }
    // store resets npts to the points actually held: a header count of 500 followed by 480 point
    // lines gives 480. xmin and xmax stay as the header gave them.
    store(p, x, y);
}

void Import_Udf_Layout(int unit, Diffraction_Pattern& p) {
    start(p, true);
    std::string line(132, ' ');
    int file_line = 0;
    auto fail = [&] { detail::fail(unit, file_line, udf_error); };
    bool first = true;
    for (;;) {
        if (detail::next_line(unit, line, file_line) != 0) return fail();
        // The first record becomes the title but is still tested against the keywords below.
        if (first) core::assign_fixed(p.title, line);
        first = false;
        const std::size_t n = core::len_trim(line);
        // The last two non-blank characters of a header line are cut off before its value is read.
        // For a line of fewer than two characters end is 0, and cols then returns an empty text.
        const std::size_t end = n >= 2 ? n - 2 : 0;
        bool ok = true;
        if (starts(line, "LabdaAlpha1,")) ok = values(cols(line, 23, end), p.wavelengths[0]);
        else if (starts(line, "LabdaAlpha2,")) ok = values(cols(line, 23, end), p.wavelengths[1]);
        else if (starts(line, "RatioAlpha21,")) ok = values(cols(line, 14, end), p.wavelengths[2]);
        else if (starts(line, "DataAngleRange,")) {
            const std::string_view v = cols(line, 16, end);
            const std::size_t comma = v.find(',');
            ok = comma != std::string_view::npos && values(v.substr(0, comma), p.xmin) &&
                 values(v.substr(comma + 1), p.xmax);
            if (!ok) p.xmin = p.xmax = 0.0f;
        } else if (starts(line, "ScanStepSize,")) {
            ok = values(cols(line, 14, end), p.step);
            // A zero step or a range of no representable count is refused.
            const float q = (p.xmax - p.xmin) / p.step + 1.2f;
            // The upper bound lies below the largest 32-bit int, so the conversion that follows is
            // defined.
            if (!ok || !std::isfinite(q) || q < 1.0f || q > 2.0e9f) return fail();
            p.npts = static_cast<int>(q);
        } else if (starts(line, "RawScan")) break;
        if (!ok) return fail();
    }
    if (p.npts <= 0) return fail();
    std::vector<float> x, y;
    while (static_cast<int>(y.size()) < p.npts) {
        if (detail::next_line(unit, line, file_line) != 0) return fail();
        // The second condition stops inside a record once the count is reached: with 251 points
        // the 32nd record supplies only three values.
        for (std::size_t k = 0; k < 8 && static_cast<int>(y.size()) < p.npts; ++k) {
            float v = 0.0f;
            // Fields are 8 characters wide and start every 9 columns, so the values stand in
            // columns 1-8, 10-17 and so on up to 64-71, and the column between two fields is not
            // looked at.
            if (core::fmt_detail::read_real(std::string_view(line).substr(9 * k, 8), 0, 0, v) != 0) return fail();
            // y.size() is the index of this point only until y grows, so x must be pushed first.
            // Multiplying the index by the step avoids the rounding error that repeated addition
            // would build up.
            x.push_back(p.xmin + static_cast<float>(y.size()) * p.step);
            y.push_back(v);
        }
    }
    const float xmax = p.xmax;
    store(p, x, y);
    p.xmax = xmax;
}

void Import_Jcamp_Layout(int unit, Diffraction_Pattern& p) {
    start(p, false);
    std::string line(132, ' ');
    int file_line = 0;
    bool first = true, have_step = false, have_last = false;
    // Declared outside the loop because the data block is handled as one more header keyword, and
    // header lines may still follow it before "## END=".
    std::vector<float> x, y;
    for (;;) {
        if (detail::next_line(unit, line, file_line) != 0) {
            detail::fail(unit, file_line, jcp_error);
            return;
        }
        if (first) core::assign_fixed(p.title, line);
        first = false;
        const std::size_t n = core::len_trim(line);
        // Each branch only records its message here; the single exit at the bottom of the loop
        // reports it with the line reached.
        const char* failure = nullptr;
        if (starts(line, "## END=")) break;
        if (starts(line, "##$WAVELENGTH ALPHA1=")) {
            if (!values(cols(line, 22, n), p.wavelengths[0])) failure = jcp_alpha1_error;
        } else if (starts(line, "##$WAVELENGTH ALPHA2=")) {
            if (!values(cols(line, 22, n), p.wavelengths[1])) failure = jcp_value_error;
        } else if (starts(line, "##$INTENSITY RATIO ALPHA2/ALPHA1=")) {
            if (!values(cols(line, 34, n), p.wavelengths[2])) failure = jcp_value_error;
        } else if (starts(line, "## FIRSTX=")) {
            if (!values(cols(line, 11, n), p.xmin)) failure = jcp_value_error;
        } else if (starts(line, "## LASTX= ")) {
            if (!values(cols(line, 11, n), p.xmax)) failure = jcp_value_error;
            have_last = failure == nullptr;
        } else if (starts(line, "## DELTAX=")) {
            if (!values(cols(line, 11, n), p.step)) failure = jcp_value_error;
            have_step = failure == nullptr;
        } else if (starts(line, "## NPOINTS=")) {
            if (!values(cols(line, 12, n), p.npts) || p.npts <= 0) failure = jcp_value_error;
        } else if (starts(line, "## XYDATA= X++<Y..Y>")) {
            // The block needs its count and its step first.
            if (p.npts <= 0 || !have_step) failure = jcp_value_error;
            // A second data block replaces the first instead of adding to it.
            x.clear();
            y.clear();
            // One record holds up to five points, so 12 points take three records with 5, 5 and 2
            // values.
            for (int j = 0; failure == nullptr && j < p.npts; j += 5) {
                float x0 = 0.0f;
                if (detail::next_line(unit, line, file_line) != 0 ||
                    core::fmt_detail::read_real(std::string_view(line).substr(0, 9), 3, 0, x0) != 0) {
                    failure = jcp_value_error;
                    break;
                }
                for (int k = 0; k < 5 && j + k < p.npts; ++k) {
                    float v = 0.0f;
                    // Intensity fields are 11 characters wide from column 11 on: 11-21, 22-32, up
                    // to 55-65. Column 10, after the x field, is skipped.
                    if (core::fmt_detail::read_real(std::string_view(line).substr(10 + 11 * k, 11), 3, 0, v) != 0) {
                        failure = jcp_value_error;
                        // This leaves only the inner loop; the outer one stops because its
                        // condition tests failure.
                        break;
                    }
                    // x restarts from the value printed on each record: 10.0 with a step of 0.02
                    // gives 10.00, 10.02, 10.04, 10.06 and 10.08.
                    x.push_back(x0 + static_cast<float>(k) * p.step);
                    y.push_back(v);
                }
            }
        }
        if (failure != nullptr) {
            detail::fail(unit, file_line, failure);
            return;
        }
    }
    // "## END=" without a data block before it.
    if (y.empty()) {
        // Clears a count taken from "## NPOINTS=", so that the record does not claim points it has
        // no data for.
        p.npts = 0;
        detail::fail(unit, file_line, " Error reading a profile JCP-DATA file: no data block before ## END=");
        return;
    }
    // Without a "## LASTX= " line the range ends at the last point, not at
    // whatever the record held before.
    const float xmax = have_last ? p.xmax : x.back();
    store(p, x, y);
    p.xmax = xmax;
}

}  // namespace kestrel::instrument
