// SPDX-License-Identifier: GPL-3.0-or-later
// Observed-pattern layouts of other programs and makers, chosen for Ins 13 by
// the data file's extension: the Philips_Xcelerator csv file (key lines, then
// "[Scan points]") and the PANalytical JCP file (key lines and an
// "## XYDATA= X++<Y..Y>" block of one abscissa and five intensities a line).
#include <algorithm>
#include <array>
#include <cmath>

#include "kestrel/core/format.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "pattern_scan.hpp"

namespace kestrel::engine::pattern_detail {

namespace {

// The first free-format value of the columns from (1-based) to the line's end.
template <class T>
bool value_from(std::string_view line, std::size_t from, T& value) {
    // Rejects a line that ends before the value's column; from - 1 is then a valid offset for
    // substr.
    if (from < 1 || from > line.size()) return false;
    // The caller's value changes only after a successful read, so an unreadable key line leaves
    // the earlier setting in force.
    T v{};
    const core::Fmt_Target t[] = {&v};
    if (core::list_read(line.substr(from - 1), t) != 0) return false;
    value = v;
    return true;
}

bool starts(std::string_view line, std::string_view key) { return line.substr(0, key.size()) == key; }

// Used when the file ends before the marker that closes the key lines. The message is queued first
// because fail does not return.
[[noreturn]] void end_of_file(Data_Reader& r, const char* kind) {
    r.pending_messages.push_back(std::string(" Error reading a profile ") + kind +
                                 "-DATA file: end of file!");
    r.fail(" Program interrupted", " => End of file" + r.where());
}

// Call it once the intensities are final: the variances take their size from s.y. An intensity of
// 40 gets variance 40, while 0 or a negative one gets 1.
void floor_variances(Scan& s) {
    s.var.resize(s.y.size());
    for (std::size_t i = 0; i < s.y.size(); ++i) s.var[i] = s.y[i] > 1.0e-5f ? s.y[i] : 1.0f;
}

// Reads key lines up to the marker, then one abscissa and one intensity a line. The announced
// count is an upper bound: the data also stop at the end of the file or at the first line that
// does not read, and the points read so far are kept.
void read_csv(Data_Reader& r) {
    Scan& s = r.s;
    r.list("");
    r.list(" => Reading a profile DATA file in format: Philips_Xcelerator (csv)");
    // Zero here because each point brings its own abscissa, stored in s.txv.
    s.constant_step = 0;
    int npts = 0;
    for (;;) {
        if (r.cur.next() != 0) end_of_file(r, "CSV");
        const std::string line = trimmed_right(r.cur.record());
        if (starts(line, "[Scan points]")) break;
        float v = 0.0f;
        if (starts(line, "Title 1")) {
            r.list(" -> Title of data file: " + line.substr(std::min<std::size_t>(7, line.size())));
        } else if (starts(line, "K-Alpha1 wavelength")) {
            // The value columns in this layout leave one column after the key for the separator:
            // the key has 19 characters, the separator is column 20 and the value starts at 21.
            if (value_from(line, 21, v)) r.list(" -> K-Alpha1 wavelength: " + core::fmt_fixed(v, 10, 5));
        } else if (starts(line, "K-Alpha2 wavelength")) {
            if (value_from(line, 21, v)) r.list(" -> K-Alpha2 wavelength: " + core::fmt_fixed(v, 10, 5));
        } else if (starts(line, "Ratio K-Alpha2/K-Alpha1")) {
            if (value_from(line, 25, v)) r.list(" -> Ratio K-Alpha2/K-Alpha1: " + core::fmt_fixed(v, 10, 5));
        } else if (starts(line, "Data angle range")) {
            float a = 0.0f, b = 0.0f;
            const core::Fmt_Target t[] = {&a, &b};
            // The length test keeps the offset 17 inside the line. Both angles must read before
            // either is stored, so the range is never half replaced.
            if (line.size() >= 18 && core::list_read(std::string_view(line).substr(17), t) == 0) {
                s.thmin = a;
                s.thmax = b;
                r.list(" -> Data angle range: " + core::fmt_fixed(a, 10, 5) + core::fmt_fixed(b, 10, 5));
            }
        } else if (starts(line, "Scan step size")) {
            if (value_from(line, 16, s.step)) r.list(" -> Scan step size: " + core::fmt_fixed(s.step, 10, 6));
        } else if (starts(line, "No. of points")) {
            if (value_from(line, 15, npts)) r.list(" -> No. of points: " + core::fmt_int(npts, 5));
        }
    }
    // npts starts at zero, so a file without a readable count line arrives here with 0.
    r.require_count(npts, "the file announces no point");
    r.point_limit(npts);
    // Steps over the line that follows the marker; the points start on the one after it.
    if (r.cur.next() != 0) r.read_error("No point line after [Scan points]");
    for (int i = 0; i < npts; ++i) {
        if (r.cur.next() != 0) break;
        const std::string_view line(r.cur.record());
        float x = 0.0f, y = 0.0f;
        // With a comma, each side is read as a separate value; without one, both values come from
        // a single free-format read.
        const std::size_t c = line.find(',');
        bool ok;
        if (c == std::string_view::npos) {
            const core::Fmt_Target t[] = {&x, &y};
            ok = core::list_read(line, t) == 0;
        } else {
            const core::Fmt_Target tx[] = {&x};
            const core::Fmt_Target ty[] = {&y};
            ok = core::list_read(line.substr(0, c), tx) == 0 && core::list_read(line.substr(c + 1), ty) == 0;
        }
        if (!ok) break;
        // Must run before the push, while back() is still the previous abscissa. The first point
        // has no predecessor and skips the call.
        if (!s.txv.empty()) r.continue_abscissae(x, s.txv.back());
        s.txv.push_back(x);
        s.y.push_back(y);
    }
    if (s.txv.empty()) r.read_error("No readable point line after [Scan points]");
    // The count is what was read, not what was announced: 1000 announced and 640 readable lines
    // give 640.
    s.npts = static_cast<int>(s.txv.size());
    floor_variances(s);
}

// Key lines and the data block are handled in one loop that only "## END=" closes; reaching the
// end of the file first is a failure. Unlike the csv reader, an unreadable data line is refused
// instead of ending the data.
void read_jcp(Data_Reader& r) {
    Scan& s = r.s;
    r.list("");
    r.list(" => Reading a profile DATA file in format: PANalytical-JCP");
    s.constant_step = 0;
    int npts = 0;
    bool block = false;
    // A data line has fixed columns: 9 for the abscissa, one skipped, then five intensities of 11
    // each, 65 in all.
    const core::Format f("(F9.3,1X,5F11.3)");
    for (;;) {
        if (r.cur.next() != 0) end_of_file(r, "JCP");
        const std::string line = trimmed_right(r.cur.record());
        float v = 0.0f;
        if (starts(line, "## END=")) break;
        if (starts(line, "## TITLE=")) {
            r.list(" -> Title: " + line.substr(std::min<std::size_t>(9, line.size())));
        } else if (starts(line, "##$WAVELENGTH ALPHA1=")) {
            // Here the value starts right after the key's equals sign: the key has 21 characters,
            // so the value is read from column 22.
            if (value_from(line, 22, v)) r.list(" -> K-Alpha1 wavelength: " + core::fmt_fixed(v, 10, 5));
        } else if (starts(line, "##$WAVELENGTH ALPHA2=")) {
            if (value_from(line, 22, v)) r.list(" -> K-Alpha2 wavelength: " + core::fmt_fixed(v, 10, 5));
        } else if (starts(line, "##$INTENSITY RATIO ALPHA2/ALPHA1=")) {
            if (value_from(line, 34, v)) r.list(" -> Ratio K-Alpha2/K-Alpha1: " + core::fmt_fixed(v, 10, 5));
        } else if (starts(line, "## FIRSTX=")) {
            if (value_from(line, 11, s.thmin)) r.list(" -> Initial angle: " + core::fmt_fixed(s.thmin, 10, 5));
        } else if (starts(line, "## LASTX= ")) {
            if (value_from(line, 11, s.thmax)) r.list(" -> Final   angle: " + core::fmt_fixed(s.thmax, 10, 5));
        } else if (starts(line, "## DELTAX=")) {
            if (value_from(line, 11, s.step)) r.list(" -> Scan step size: " + core::fmt_fixed(s.step, 10, 6));
        } else if (starts(line, "## NPOINTS=")) {
            if (value_from(line, 12, npts)) r.list(" -> No. of points: " + core::fmt_int(npts, 5));
        } else if (starts(line, "## XYDATA= X++<Y..Y>")) {
            // The count must be known before the block: it says where the block ends.
            r.require_count(npts, "no NPOINTS line before the data block");
            r.point_limit(npts);
            // Emptied so that a further data block replaces the points of an earlier one instead
            // of adding to them.
            s.txv.clear();
            s.y.clear();
            for (int k = 1;; ++k) {
                r.next_text("the data block");
                float x = 0.0f;
                std::array<float, 5> y{};
                const core::Fmt_Target t[] = {&x, &y[0], &y[1], &y[2], &y[3], &y[4]};
                if (core::format_read(r.text, f, t) != 0) r.read_error("Unreadable line of the data block");
                for (int m = 0; m < 5; ++m) {
                    // The line gives only its first abscissa; the other four are built from
                    // s.step, so the DELTAX line has to come before the block. With x = 10 and a
                    // step of 0.02, the points lie at 10, 10.02, 10.04, 10.06 and 10.08.
                    s.txv.push_back(x + static_cast<float>(m) * s.step);
                    s.y.push_back(y[static_cast<std::size_t>(m)]);
                }
                if (5 * k + 1 > npts) {
                    const std::size_t kept = static_cast<std::size_t>(5 * (k - 1) + 1);
                    s.txv.resize(kept);
                    s.y.resize(kept);
                    break;
                }
            }
            block = true;
        }
    }
    // A file may reach its end marker with key lines alone; the flag tells that case from a block
    // that was read.
    if (!block) r.read_error("No data block before ## END=");
    s.npts = static_cast<int>(s.txv.size());
    floor_variances(s);
}

}  // namespace

// Picks the reader from the extension stored for pattern r.n, which counts from 1. The first match
// hands over the same Data_Reader and returns when that reader does.
void read_panalytical(Data_Reader& r) {
    std::string ext = trimmed_right(engine_session().files.Data_Extensions[static_cast<std::size_t>(r.n - 1)]);
    std::string ext6 = ext;
    // Only the listed copy is padded to six columns; ext stays trimmed, because the comparisons
    // below need the exact text.
    ext6.resize(std::max<std::size_t>(6, ext6.size()), ' ');
    r.list("      Data from PANalytical formats");
    r.list("      Extension:  " + ext6);
    auto one_of = [&](std::initializer_list<const char*> list) {
        // Whole strings are compared, case included, so only the spellings listed are accepted:
        // ".csV" matches none and ends in the refusal below.
        return std::any_of(list.begin(), list.end(), [&](const char* e) { return ext == e; });
    };
    if (one_of({".csv", ".CSV", ".Csv", ".CSv"})) return read_csv(r);
    if (one_of({".jcp", ".JCP", ".Jcp", ".JCp"})) return read_jcp(r);
    if (one_of({".udf", ".UDF", ".Udf", ".UDf"})) return read_udf(r);
    if (one_of({".XRDML", ".xrdml", ".Xrdml", ".XRdml", ".XRDml", ".XRDMl", ".xrdML"})) return read_xrdml(r);
    // Without a reader nothing would be read: refused rather than leaving the
    // pattern as it was.
    r.read_error("No reader for the extension \"" + ext + "\"");
}

}  // namespace kestrel::engine::pattern_detail
