// SPDX-License-Identifier: GPL-3.0-or-later
// Observed-pattern layout Ins 12: one bank of a GSAS powder file. The BANK
// line gives the point count, the binning type and coefficients and the data
// type (STD counts or values, ESD values with deviations, ALT triplets of
// time of flight, intensity and deviation); consecutive patterns naming the
// file read its banks one after the other.
#include <algorithm>
#include <cmath>

#include "kestrel/core/format.hpp"
#include "pattern_scan.hpp"

namespace kestrel::engine::pattern_detail {

using instrument::detail::Fixed_Field;

namespace {

// The item is read into a local first, so a text that does not read leaves the caller's value as
// it was. read_gsas relies on this to keep its defaults and the values left by an earlier bank.
template <class T>
bool item_value(std::string_view text, T& value) {
    T v{};
    const core::Fmt_Target t[] = {&v};
    if (core::list_read(text, t) != 0) return false;
    value = v;
    return true;
}

// Cuts or blank-pads a text to eight characters, the form in which the binning type and the data
// type are held and compared, so a longer word counts by its first eight characters.
std::string padded8(std::string_view t) {
    std::string s(t.substr(0, 8));
    s.resize(8, ' ');
    return s;
}

// field8 must already be padded to eight characters; a bare "STD" would not match.
bool is(const std::string& field8, std::string_view word) { return field8 == padded8(word); }

}  // namespace

// The data type of the bank picks one of three branches, which fill intensities and variances and
// set cnorm; the time-of-flight window at the end then applies to all three. BINTYP and BCOEF live
// in the reader state and outlast the call, while the count and the data type start afresh with
// every bank.
void read_gsas(Data_Reader& r) {
    Scan& s = r.s;
    Pattern_Reader_State& rs = r.rs;
    std::string bank;
    if (!r.opened_now) {
        // A file that is already open is expected to stand just behind the data of the bank
        // before, so the next record is taken as the BANK line.
        bank = r.next_text("the BANK line");
    } else {
        r.list("");
        r.list(" => Heading of GSAS file:");
        // The search covers seven records at most and stops early at the end of the file; a BANK
        // line further down is reported as not found.
        for (int k = 0; k < 7 && bank.empty(); ++k) {
            if (r.cur.next() != 0) break;
            const std::string line = r.cur.record().substr(0, 80);
            r.list("    " + line);
            if (line.compare(0, 4, "BANK") == 0) bank = line;
        }
        if (bank.empty()) r.fail(" => Error in the input GSAS-file: BANK not found!", " => File " + r.file);
    }
    // The fixed length of 80 lets the cut at column 5 work on a short line too. The items are
    // views into this string, so it must not change while they are in use.
    bank.resize(80, ' ');
    // Items: maximal runs of non-blank characters in columns 5 to 80.
    std::vector<std::string_view> items;
    const std::string_view cols = std::string_view(bank).substr(4);
    for (std::size_t i = 0; i < cols.size() && items.size() < 38;) {
        if (cols[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < cols.size() && cols[j] != ' ') ++j;
        items.push_back(cols.substr(i, j - i));
        i = j;
    }
    r.list(" => Number of items read in BANK line: " + core::fmt_int(static_cast<long long>(items.size()), 2));
    // As an example, "BANK 1 2000 200 CONST 1000 5 0 0 ESD" gives ibank 1, nchan 2000, nrec 200,
    // BINTYP CONST, coefficients 1000, 5, 0, 0 and data type ESD. nrec is listed but steers
    // nothing in the reading.
    int ibank = 0, nchan = 0, nrec = 0;
    bool have_nchan = false;
    std::string dattyp = padded8("STD");
    if (rs.BINTYP.empty()) rs.BINTYP = padded8("");
    if (items.size() > 0) item_value(items[0], ibank);
    if (items.size() > 1) have_nchan = item_value(items[1], nchan);
    if (items.size() > 2) item_value(items[2], nrec);
    if (items.size() > 3) rs.BINTYP = padded8(items[3]);
    // A coefficient that is absent or unreadable keeps the value BCOEF already held.
    for (std::size_t k = 0; k < 4; ++k)
        if (items.size() > 4 + k) item_value(items[4 + k], rs.BCOEF[k]);
    if (items.size() > 8) dattyp = padded8(items[8]);
    r.list(" -> IBANK,NCHAN,NREC: " + core::fmt_int(ibank, 5) + core::fmt_int(nchan, 5) + core::fmt_int(nrec, 5));
    r.list(" -> BINTYP          : " + rs.BINTYP);
    std::string coeffs;
    for (float c : rs.BCOEF) coeffs += core::fmt_fixed(c, 14, 3);
    r.list(" -> COEFFS          : " + coeffs);
    r.list(" -> DATTYP          : " + dattyp);
    // The point count comes from the BANK line only.
    if (!have_nchan) r.read_error("The BANK line gives no point count (NCHAN)");
    // Both checks come before the count is used to size the arrays.
    r.require_count(nchan, "NCHAN of the BANK line is not positive");
    r.point_limit(nchan);
    const bool tof = r.pc.Job < 0;
    // Angular coefficients are in hundredths of a degree, times of flight are taken as they stand.
    // With coefficients 1000 and 5 and 2001 points, an angular scan gets thmin 10, step 0.05 and
    // thmax 110.
    const float f = tof ? 1.0f : 100.0f;
    const float* B = rs.BCOEF.data();
    const std::size_t nc = static_cast<std::size_t>(nchan);
    double sum = 0.0;
    if (is(dattyp, "STD")) {
        if (!is(rs.BINTYP, "CONST")) r.fail(" => Only BINTYP=CONST is allowed for standard data", " => File " + r.file);
        s.thmin = B[0] / f;
        s.step = B[1] / f;
        s.thmax = s.thmin + static_cast<float>(nchan - 1) * s.step;
        r.sized(nchan);
        if (tof) {
            const std::vector<float> v = r.fixed_values({{8, false, 0}}, 10, nc, "the data records");
            std::copy(v.begin(), v.end(), s.y.begin());
        } else {
            // Each group of eight columns is a two-column integer and a six-column intensity, so v
            // alternates between iww and y.
            const std::vector<float> v = r.fixed_values({{2, true, 0}, {6, false, 0}}, 10, nc, "the data records");
            for (std::size_t i = 0; i < nc; ++i) {
                s.iww[i] = static_cast<int>(v[2 * i]);
                s.y[i] = v[2 * i + 1];
            }
        }
        // Intensities of practically nothing and zero divisors both become 1, which keeps the
        // variance from being zero and the division defined. An intensity of 400 with iww 4 gets
        // variance 100.
        for (std::size_t i = 0; i < nc; ++i) {
            if (s.y[i] <= 1.0e-5f) s.y[i] = 1.0f;
            if (s.iww[i] == 0) s.iww[i] = 1;
            s.var[i] = s.y[i] / static_cast<float>(s.iww[i]);
        }
        r.constant_abscissae();
        s.cnorm = 1.0f;
    } else if (is(dattyp, "ESD")) {
        if (!is(rs.BINTYP, "CONST")) r.fail(" => Only BINTYP=CONST is allowed for ESD data", " => File " + r.file);
        s.thmin = B[0] / f;
        s.step = B[1] / f;
        s.thmax = s.thmin + static_cast<float>(nchan - 1) * s.step;
        r.sized(nchan);
        const std::vector<float> v = r.fixed_values({{8, false, 0}, {8, false, 0}}, 5, nc, "the data records");
        // An intensity of 200 with deviation 20 gets variance 400 and adds 2 to the sum, whose
        // mean becomes cnorm. The floor of 0.001 keeps a zero or negative intensity out of the
        // denominator.
        for (std::size_t i = 0; i < nc; ++i) {
            s.y[i] = v[2 * i];
            s.var[i] = v[2 * i + 1] * v[2 * i + 1];
            sum += s.var[i] / std::max(s.y[i], 0.001f);
        }
        r.constant_abscissae();
        s.cnorm = static_cast<float>(sum / nchan);
    } else if (is(dattyp, "ALT")) {
        const bool ralf = is(rs.BINTYP, "RALF");
        if (!ralf && !is(rs.BINTYP, "CONST"))
            r.fail(" => Only BINTYP=RALF or CONST is allowed for ALT data", " => File " + r.file);
        r.sized(nchan);
        const std::vector<float> v = r.fixed_values({{8, false, 0}, {7, false, 4}, {5, false, 4}}, 4, nc,
                                                    "the data records");
        // Four triplets a record, the last record just read.
        const int first_record = r.line() - static_cast<int>((nc + 3) / 4) + 1;
        for (std::size_t i = 0; i < nc; ++i) {
            // Times are stored in units of 1/32, so 160000 becomes 5000.
            s.txv[i] = v[3 * i] * 0.03125f;
            s.y[i] = v[3 * i + 1];
            // var holds the plain deviation at this point; both binning branches below square it.
            s.var[i] = v[3 * i + 2];
            // Two equal times of a RALF bank are told as the bin they leave without width.
            if (i > 0 && !(ralf && s.txv[i] == s.txv[i - 1]))
                r.continue_abscissae(s.txv[i], s.txv[i - 1], first_record + static_cast<int>(i / 4));
        }
        if (ralf) {
            r.list(" => Input Data for format RALF are internally modified");
            r.list(" => The format of the triplets TOF,Y,Sigma is read as");
            r.list("                FMT = 4(F8.0,F7.4,F5.4)");
            r.list("    The input TOF is divided by 32 and then ");
            r.list("    Intensities and Standard deviations are trasformed as:");
            r.list("          Ycorr(i)=1000*Yread(i)/(TOF(i+1)-TOF(i))");
            r.list("          Scorr(i)=1000*Sread(i)/(TOF(i+1)-TOF(i))");
            // The last point only closes the last bin.
            if (nchan < 2) r.read_error("A RALF bank of one point has no bin");
            s.constant_step = 0;
            // The width d is taken from the times already divided by 32. With d = 4, an intensity
            // of 2 becomes 500 and a deviation of 0.1 becomes 25, stored as variance 625.
            for (std::size_t i = 0; i + 1 < nc; ++i) {
                const float d = s.txv[i + 1] - s.txv[i];
                if (d == 0.0f) r.read_error("Two points at one time of flight, no RALF bin width");
                s.y[i] = 1000.0f * s.y[i] / d;
                const float sd = 1000.0f * s.var[i] / d;
                s.var[i] = sd * sd;
                sum += s.var[i] / std::max(s.y[i], 0.001f);
            }
            s.cnorm = static_cast<float>(sum / nchan);
            // The arrays keep the closing point, but npts no longer counts it, and thmax is the
            // start of the last bin.
            s.npts = nchan - 1;
            s.thmax = s.txv[nc - 2];
            s.thmin = B[0] * 0.03125f;
            s.step = B[1] * 0.03125f;
        } else {
            s.constant_step = 1;
            for (std::size_t i = 0; i < nc; ++i) {
                s.var[i] = s.var[i] * s.var[i];
                sum += s.var[i] / std::max(s.y[i], 0.001f);
            }
            s.cnorm = static_cast<float>(sum / nchan);
            s.thmin = B[0];
            s.step = B[1];
            s.thmax = s.txv[nc - 1];
        }
    } else {
        r.read_error("Unknown data type \"" + trimmed_right(dattyp) + "\" of the BANK line");
    }
    const float lo = r.pc.Range_Min, hi = r.pc.Range_Max;
    // The window acts when both limits exceed 1, so limits left at zero switch it off. Both ends
    // are inclusive, and the break at the first time above hi relies on ascending times.
    if (lo > 1.0f && hi > 1.0f) {
        // The points are moved down in place: kept never runs ahead of i, so no unread point is
        // overwritten, and the four arrays stay in step.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(s.npts); ++i) {
            if (s.txv[i] < lo) continue;
            if (s.txv[i] > hi) break;
            s.txv[kept] = s.txv[i];
            s.y[kept] = s.y[i];
            s.var[kept] = s.var[i];
            s.iww[kept] = s.iww[i];
            ++kept;
        }
        if (kept == 0) r.read_error("No point of the bank in the resolution file's time-of-flight range");
        s.npts = static_cast<int>(kept);
        // The range becomes that of the points kept, not the limits asked for: with lo = 5000 and
        // times 4990 and 5010, thmin is 5010.
        s.thmin = s.txv[0];
        s.thmax = s.txv[kept - 1];
    }
}

}  // namespace kestrel::engine::pattern_detail
