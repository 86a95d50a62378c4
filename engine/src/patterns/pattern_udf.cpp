// SPDX-License-Identifier: GPL-3.0-or-later
// Observed-pattern layout of PANalytical UDF files (Ins 13, extension .udf):
// heading lines of a keyword and comma-separated values, then a "RawScan"
// block of counts, eight fields of 8 columns a record.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kestrel/core/format.hpp"
#include "pattern_scan.hpp"

namespace kestrel::engine::pattern_detail {

namespace {

// A line shorter than the key gives a shorter substring, so it compares unequal and needs no
// length test.
bool starts(std::string_view line, std::string_view key) { return line.substr(0, key.size()) == key; }

// Columns from (1-based) to two before the last non-blank one.
std::string_view value_text(std::string_view line, std::size_t from) {
    const std::size_t lt = line.size();  // the line is trimmed: lt is its last column
    // The test comes first because the length below is unsigned and would wrap; past it at least
    // one column is left. With 20 columns and from = 14, columns 14 to 18 are returned.
    if (lt < 2 || from > lt - 2) return {};
    return line.substr(from - 1, lt - 2 - (from - 1));
}

template <class T>
bool number(std::string_view text, T& value) {
    // Reads into a local, so text that does not read leaves the caller's value as it was. The
    // range and step below rely on this to keep the job's settings.
    T v{};
    const core::Fmt_Target t[] = {&v};
    if (core::list_read(text, t) != 0) return false;
    value = v;
    return true;
}

}  // namespace

void read_udf(Data_Reader& r) {
    Scan& s = r.s;
    r.list("");
    r.list(" => Reading a profile DATA file in format: PANalytical-UDF");
    s.constant_step = 1;
    s.thmin = r.pc.Thmin;
    s.step = r.pc.Step;
    s.thmax = r.pc.Thmax;
    // The job's count stands unless a ScanStepSize line replaces it.
    long long npts = r.pc.NPTS;
    for (;;) {
        if (r.cur.next() != 0) {
            r.pending_messages.push_back(" Error reading a profile UDF-DATA file: end of file!");
            r.fail(" Program interrupted", " => End of file" + r.where());
        }
        const std::string line = trimmed_right(r.cur.record());
        if (starts(line, "RawScan")) break;
        // Wavelengths and their ratio pass through v to the listing only; the scan does not keep
        // them.
        float v = 0.0f;
        if (starts(line, "SampleIdent,")) {
            r.list(" -> Sample Identification: " + (line.size() > 12 ? line.substr(12) : std::string()));
        } else if (starts(line, "LabdaAlpha1,")) {
            if (number(value_text(line, 23), v)) r.list(" -> K-Alpha1 wavelength: " + core::fmt_fixed(v, 10, 5));
        } else if (starts(line, "LabdaAlpha2,")) {
            if (number(value_text(line, 23), v)) r.list(" -> K-Alpha2 wavelength: " + core::fmt_fixed(v, 10, 5));
        } else if (starts(line, "RatioAlpha21,")) {
            if (number(value_text(line, 14), v)) r.list(" -> Ratio K-Alpha2/K-Alpha1: " + core::fmt_fixed(v, 10, 5));
        } else if (starts(line, "DataAngleRange,")) {
            const std::string_view t = value_text(line, 16);
            const std::size_t c = t.find(',');
            number(t.substr(0, c), s.thmin);
            if (c != std::string_view::npos) number(t.substr(c + 1), s.thmax);
            r.list(" -> Data angle range: " + core::fmt_fixed(s.thmin, 10, 5) + core::fmt_fixed(s.thmax, 10, 5));
        } else if (starts(line, "ScanStepSize,")) {
            number(value_text(line, 14), s.step);
            if (s.step == 0.0f || !std::isfinite(s.step)) r.read_error("Zero or invalid scan step size");
            // Uses the range known at this point, so a DataAngleRange line must come earlier to
            // count. The extra 0.2 keeps a quotient rounded slightly low from losing a point: 10
            // to 20 by 0.02 gives about 501.2, cut to 501.
            const float c = (s.thmax - s.thmin) / s.step + 1.2f;
            // Tested before the cast, since converting a NaN, an infinity or a too large float to
            // an integer is undefined.
            if (!std::isfinite(c) || c >= 2147483647.0f) r.point_limit(std::numeric_limits<long long>::max());
            npts = c < 0.0f ? 0 : static_cast<long long>(c);
            r.list(" -> Scan step size: " + core::fmt_fixed(s.step, 10, 6));
            r.list(" -> No. of points: " + core::fmt_int(npts, 5));
        }
    }
    // The limit is checked on the long long, before the count is narrowed to int.
    r.point_limit(npts);
    r.require_count(npts, "no point count before RawScan");
    r.sized(static_cast<int>(npts));
    const std::size_t n = static_cast<std::size_t>(npts);
    // A count record that cannot be read is refused: its points would have no value.
    for (std::size_t k = 0; k < n; k += 8) {
        // The last record may be short: 20 points are read as 8, 8 and 4, and the format is built
        // for that many fields.
        const std::size_t m = std::min<std::size_t>(8, n - k);
        const core::Format f("(" + std::to_string(m) + "(f8.0,tr1))");
        std::vector<core::Fmt_Target> t;
        // The targets point straight into s.y, which must therefore not be resized until the
        // record is read.
        for (std::size_t j = 0; j < m; ++j) t.push_back(&s.y[k + j]);
        r.next_text("the count records");
        if (core::format_read(r.text, f, t) != 0) r.read_error("Unreadable count record");
    }
    // Counts of 1.0e-5 or less get variance 1, so no variance is zero: 250 gives 250, 0 gives 1.
    for (std::size_t i = 0; i < n; ++i) s.var[i] = s.y[i] > 1.0e-5f ? s.y[i] : 1.0f;
    r.constant_abscissae();
}

}  // namespace kestrel::engine::pattern_detail
