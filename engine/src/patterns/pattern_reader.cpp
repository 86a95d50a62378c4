// SPDX-License-Identifier: GPL-3.0-or-later
// The observed-pattern reader: the frame (opening or continued use of the
// data file on unit 4, dispatch by Ins, the point limit, the processing after
// every layout) and the step-scan layouts. The record reading (fixed columns,
// free format over records) is lib/instrument's; the rules of the engine
// (point limits against MaxPOINT, floors of the variances, data reduction by
// Ste, the extra abscissa) are here. A layout reads into a scan of its own;
// the pattern's arrays and values are written only when the whole read
// succeeded, so a failure leaves nothing half-read.
#include "kestrel/engine/patterns/pattern_data.hpp"
#include "kestrel/engine/profile/corrections.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>

#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/instrument/pattern_layouts2.hpp"
#include "pattern_scan.hpp"

namespace kestrel::engine {

using instrument::detail::Fixed_Field;

namespace pattern_detail {

// Fills one pattern's column from the data file in a fixed order: open or continue the unit, build
// a Data_Reader, run the layout that Ins selects, commit the scan, then close the unit or leave it
// open. A failure in a layout or in the commit travels as a thrown Read_Stop, caught in
// Read_Pattern_Data_Checked, so the layouts need no error returns. Pattern_Reader_State carries
// the open unit, the line count and the bank number from one call to the next. Patterns that share
// a file therefore have to be read in ascending order, each starting where the one before it
// stopped.
std::string trimmed_right(std::string_view s) {
    std::size_t e = s.size();
    while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return std::string(s.substr(0, e));
}

// The length stays the same: "  ab" becomes "ab  ". A text of blanks comes back unchanged and an
// empty one stays empty, so a caller that looks at the first character needs a text that is not
// empty.
std::string left_adjusted(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    std::string r(s.substr(b));
    r.append(b, ' ');
    return r;
}

// The scan starts with the pattern's present temperature and run number and with the bank left by
// the previous read. A layout that sets none of them therefore commits the old values again. The
// line base is taken here, so Line_Count must already be right for the file position.
Data_Reader::Data_Reader(Engine_Job& j, int pattern)
    : job(j), n(pattern), pc(j.state.r.pattern[static_cast<std::size_t>(pattern - 1)]),
      rs(j.pattern_reader), cur(Data_Unit, 132), line_base(j.pattern_reader.Line_Count) {
    const Job_Files& f = engine_session().files;
    file = trimmed_right(f.Data_Codes[static_cast<std::size_t>(pattern - 1)]) +
           trimmed_right(f.Data_Extensions[static_cast<std::size_t>(pattern - 1)]);
    s.tsample = pc.Tsample;
    s.numor = pc.Numor;
    s.bank = rs.Bank_Number;
}

int Data_Reader::line() const { return line_base + cur.line() + extra_lines; }

// Queued messages go out ahead of the detail, and an empty detail adds no line. Control never
// returns to the caller, so checks written as a plain if need no else.
void Data_Reader::fail(std::string stop, std::string detail) {
    Read_Stop r;
    r.stop = std::move(stop);
    r.messages = std::move(pending_messages);
    if (!detail.empty()) r.messages.push_back(std::move(detail));
    throw r;
}

std::string Data_Reader::where() const {
    return " in file " + file + " at line " + std::to_string(line());
}

void Data_Reader::read_error(std::string_view what) {
    fail(std::string(Read_Error_Text), " => " + std::string(what) + where());
}

// Each read_error throws, so the three lines act as one chain: end of file, then a number out of
// range, then anything else.
void Data_Reader::status_error(int rc, std::string_view what) {
    if (rc == core::Iostat_End) read_error("End of file while reading " + std::string(what));
    if (rc == core::fmt_status_overflow) read_error(too_large(what));
    read_error("Unreadable " + std::string(what));
}

std::string too_large(std::string_view what) {
    return "Number too large (beyond a 32-bit real or integer) in " + std::string(what);
}

void Data_Reader::list(std::string_view text) {
    if (core::unit_is_open(Listing_Unit)) core::unit_write_record(Listing_Unit, trimmed_right(text));
}

void Data_Reader::summary(std::string_view text) {
    if (core::unit_is_open(Summary_Unit)) core::unit_write_record(Summary_Unit, trimmed_right(text));
}

// Exactly MaxPOINT points pass. The listing gets the message as two lines, while the failure
// carries it as one line cut to 80 characters. A count above 99999 does not fit the five columns
// and is shown as asterisks.
void Data_Reader::point_limit(long long npts) {
    const int maxp = job.dims.MaxPOINT;
    if (npts <= maxp) return;
    const std::string count = npts > 99999 ? "*****" : core::fmt_int(npts, 5);
    list(" => Program can handle" + core::fmt_int(maxp, 5) + " points, ");
    list(std::string(22, ' ') + count + " points were input");
    std::string screen = " => Program can handle" + core::fmt_int(maxp, 5) + " points, " + count +
                         " points were input";
    if (screen.size() > 80) screen.resize(80);
    pending_messages.push_back(screen);
    fail(" Too many points ", " => Too many points" + where());
}

void Data_Reader::require_count(long long npts, std::string_view what) {
    if (npts < 1) read_error("No point to read (" + std::string(what) + ")");
}

int Data_Reader::range_count(float thmin, float step, float thmax, float add) {
    if (!(std::isfinite(thmin) && std::isfinite(step) && std::isfinite(thmax)) || step == 0.0f)
        read_error("Zero or invalid step of the range line");
    const float c = (thmax - thmin) / step + add;
    if (!std::isfinite(c)) read_error("Zero or invalid step of the range line");
    // This has to come before the cast, because converting a float beyond the int range is
    // undefined. The largest long long exceeds any MaxPOINT, so point_limit throws here.
    if (c >= 2147483647.0f) point_limit(std::numeric_limits<long long>::max());
    if (c < 1.0f) read_error("No point in the range of the range line");
    const int npts = static_cast<int>(c);
    point_limit(npts);
    return npts;
}

// The result refers to the reader's own text member, which the next call overwrites. A caller that
// needs the record later must copy it.
std::string& Data_Reader::next_text(std::string_view what) {
    const int rc = cur.next();
    if (rc != 0) status_error(rc, what);
    text = cur.record();
    return text;
}

// The integers string has one character per value, and an 'i' marks a value that must fit 32 bits.
// That check is what lets callers cast those values to int.
std::vector<double> Data_Reader::free_values(std::size_t count, std::string_view what,
                                             std::string_view integers) {
    std::vector<double> v;
    const int rc = instrument::detail::read_free(cur, count, v, integers);
    if (rc != 0) status_error(rc, what);
    // Integers are 32-bit: a larger one is no valid value.
    for (std::size_t k = 0; k < integers.size() && k < v.size(); ++k)
        if (integers[k] == 'i' && std::fabs(v[k]) > 2147483647.0)
            read_error("Integer out of range in " + std::string(what));
    return v;
}

// The values come back as one flat list in field order, so for a two-field group entry k sits at
// 2k and 2k + 1.
std::vector<float> Data_Reader::fixed_values(const std::vector<Fixed_Field>& group, int per_record,
                                             std::size_t count, std::string_view what) {
    std::vector<float> v;
    const int rc = instrument::detail::read_fixed(cur, group, per_record, count, v);
    if (rc != 0) status_error(rc, what);
    return v;
}

// The numbers are checked for infinity and NaN only after the conversion has reported no error, so
// layouts can use them in arithmetic without testing them again.
void Data_Reader::format_record(std::string_view format, std::span<const core::Fmt_Target> targets,
                                std::string_view what) {
    next_text(what);
    const core::Format f(format);
    const int rc = core::format_read(text, f, targets);
    if (rc > 0) status_error(rc, what);
    if (!core::targets_finite(targets)) read_error("Infinite or NaN value in " + std::string(what));
}

// A line without the keyword leaves the temperature the scan started with. Reading begins after
// the five letters, so "TSAMP 300" gives 300.
void Data_Reader::tsamp_rule(std::string_view line) {
    const std::size_t k = line.find("TSAMP");
    if (k == std::string_view::npos) return;
    float t = 0.0f;
    const core::Fmt_Target target = &t;
    if (core::list_read(line.substr(k + 5), std::span(&target, 1)) != 0) t = 0.0f;
    s.tsample = t;
}

// The line is composed from the scan as it stands now, so a layout must set run, bank and
// temperature before calling this.
void Data_Reader::datt() {
    if (job.state.r.run.Rpa <= 0) return;
    rpa_lines.push_back("DATT " + core::fmt_int(s.numor, 8) + core::fmt_int(s.bank, 4) +
                        core::fmt_fixed(s.tsample, 12, 2));
}

// Each abscissa is computed from its index instead of by adding steps, so rounding errors do not
// build up along the scan. The count, start and step must be set first.
void Data_Reader::constant_abscissae() {
    s.txv.resize(static_cast<std::size_t>(s.npts));
    for (int i = 0; i < s.npts; ++i) s.txv[static_cast<std::size_t>(i)] = s.thmin + static_cast<float>(i) * s.step;
}

// An equal abscissa is refused as well as a smaller one, and so is a NaN, since it compares as not
// greater. to_chars writes no terminator, which is why the strings are built from begin and end
// pointers.
void Data_Reader::continue_abscissae(float x, float previous, int file_line) {
    if (x > previous) return;
    char a[32], b[32];
    const auto ea = std::to_chars(a, a + sizeof a, x).ptr;
    const auto eb = std::to_chars(b, b + sizeof b, previous).ptr;
    const std::string what = "Abscissa " + std::string(a, ea) + " does not continue the list (previous point at " +
                             std::string(b, eb) + ")";
    if (file_line <= 0) read_error(what);
    fail(std::string(Read_Error_Text), " => " + what + " in file " + file + " at line " + std::to_string(file_line));
}

// Any earlier contents of the four columns are wiped, so this belongs before the first value is
// stored.
void Data_Reader::sized(int npts) {
    s.npts = npts;
    s.y.assign(static_cast<std::size_t>(npts), 0.0f);
    s.var.assign(static_cast<std::size_t>(npts), 0.0f);
    s.iww.assign(static_cast<std::size_t>(npts), 1);
    s.txv.assign(static_cast<std::size_t>(npts), 0.0f);
}

}  // namespace pattern_detail

namespace {

using namespace pattern_detail;

// Data reduction, the largest intensity, the extra abscissa and the commit
// of a scan into pattern n's columns.
void commit(Data_Reader& r) {
    Engine_Job& job = r.job;
    Scan& s = r.s;
    // Layouts that give no counter numbers leave IWW at 1 (before the
    // data reduction picks from the columns).
    {
        const std::size_t read = static_cast<std::size_t>(s.npts);
        s.iww.resize(read, 1);
        // Bringing the columns to npts entries makes the indexing below valid for a layout that
        // filled only some of them.
        s.y.resize(read);
        s.var.resize(read);
        s.txv.resize(read);
    }
    // Whatever the layout, the points stored are finite 32-bit reals: a
    // value that overflowed (a variance from a huge deviation, a scale of
    // the heading) is refused rather than refined.
    for (std::size_t i = 0; i < static_cast<std::size_t>(s.npts); ++i)
        if (!std::isfinite(s.y[i]) || !std::isfinite(s.var[i]) || !std::isfinite(s.txv[i]))
            r.fail(std::string(Read_Error_Text), " => Intensity, variance or abscissa beyond a 32-bit real at point " +
                                                     std::to_string(i + 1) + " of file " + r.file);
    // Reduction keeps every Ste-th point from the first. With 10 points, Ste = 3, start 10 and
    // step 0.05, points 0, 3 and 6 are kept, the step becomes 0.15 and the end 10.30. Point 9 is
    // dropped because only complete groups count.
    const int ste = r.pc.Ste;
    if (ste > 1) {
        const int kept = s.npts / ste;
        if (kept < 1)
            r.fail(" Data-reduction factor Ste exceeds the number of points ",
                   " => Ste = " + std::to_string(ste) + " with " + std::to_string(s.npts) +
                       " points read from file " + r.file);
        for (int i = 1; i < kept; ++i) {
            // The copy can run in place because the source index lies beyond the target for every
            // i from 1, so no point is overwritten before it is read.
            const std::size_t to = static_cast<std::size_t>(i), from = static_cast<std::size_t>(i * ste);
            s.y[to] = s.y[from];
            s.var[to] = s.var[from];
            s.iww[to] = s.iww[from];
            s.txv[to] = s.txv[from];
        }
        s.npts = kept;
        s.step = s.step * static_cast<float>(ste);
        s.thmax = s.thmin + static_cast<float>(kept - 1) * s.step;
    }
    const std::size_t np = static_cast<std::size_t>(s.npts);
    const std::int64_t col = r.n - 1;
    auto& a = job.arrays;
    float* Y = a.Y.column(col);
    float* VAR = a.VAR.column(col);
    // TXV also receives the extra abscissa after the last point, so its column needs one element
    // more than the number of points, even at the point limit.
    float* TXV = a.TXV.column(col);
    float* YC = a.YC.column(col);
    float* BK = a.BK.column(col);
    int* IWW = a.IWW.column(col);
    const std::size_t maxp = static_cast<std::size_t>(job.dims.MaxPOINT);
    // IWW and YC are reset over the whole MaxPOINT length, so nothing from an earlier, longer read
    // of this column stays behind the new points.
    std::fill(IWW, IWW + maxp, 1);
    std::fill(YC, YC + maxp, 0.0f);
    if (s.clear_bk) std::fill(BK, BK + np, 0.0f);
    if (s.var_column_one) std::fill(VAR + np, VAR + maxp, 1.0f);
    // Starting from the lowest finite float gives the true maximum even when every intensity is
    // negative.
    float ymax = -std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < np; ++i) {
        Y[i] = s.y[i];
        VAR[i] = s.var[i];
        IWW[i] = s.iww[i];
        TXV[i] = s.txv[i];
        ymax = std::max(ymax, s.y[i]);
    }
    // With a single point there is no earlier abscissa: one step beyond it.
    TXV[np] = np >= 2 ? 2.0f * TXV[np - 1] - TXV[np - 2] : TXV[0] + s.step;
    Pattern_Control& pc = r.pc;
    pc.NPTS = s.npts;
    pc.Thmin = s.thmin;
    pc.Step = s.step;
    pc.Thmax = s.thmax;
    pc.Constant_Step = s.constant_step;
    pc.Cnorm = s.cnorm;
    pc.Yobs_Max = ymax;
    pc.Numor = s.numor;
    pc.Tsample = s.tsample;
    // The bank goes into the shared reader state, from which the next pattern's scan starts.
    r.rs.Bank_Number = s.bank;
    // Queued lines are written last, after everything that can refuse the scan, so a failed read
    // puts none into the parameter file.
    if (core::unit_is_open(Parameter_Unit))
        for (const std::string& l : r.rpa_lines) core::unit_write_record(Parameter_Unit, l);
}

// Unit 4 after a pattern: kept open when pattern n + 1 names the same file.
void close_or_keep(Data_Reader& r) {
    Engine_Job& job = r.job;
    const int N = job.Pattern_Count();
    Pattern_Reader_State& rs = job.pattern_reader;
    bool keep = false;
    if (N > 1 && r.n < N) {
        const Job_Files& f = engine_session().files;
        const std::size_t a = static_cast<std::size_t>(r.n - 1), b = static_cast<std::size_t>(r.n);
        // Code and extension are joined after trimming, so trailing blanks in the fixed-width
        // names do not make one file look like two.
        keep = trimmed_right(f.Data_Codes[a]) + trimmed_right(f.Data_Extensions[a]) ==
               trimmed_right(f.Data_Codes[b]) + trimmed_right(f.Data_Extensions[b]);
    }
    if (keep) {
        rs.Keep_Data_Unit = true;
        // The total includes the lines of earlier patterns, so error messages of the next pattern
        // still give the line within the file.
        rs.Line_Count = r.line();
    } else {
        core::unit_close(Data_Unit);
        rs.Keep_Data_Unit = false;
        rs.Line_Count = 0;
    }
}

void dispatch(Data_Reader& r) {
    const int ins = r.pc.Ins;
    switch (ins) {
    case 0: read_free_range(r); return;
    case 1: read_counter_pairs(r); return;
    case 2: read_fixed_400(r); return;
    case 3: read_parameter_header(r); return;
    case 5: read_monitor_scan(r); return;
    case 6: read_counter_lines(r); return;
    case 7: read_xy_triples(r); return;
    case 8: read_sigma_blocks(r); return;
    case 10: read_xysigma(r); return;
    case 9: read_uxd(r); return;
    case 12: read_gsas(r); return;
    case 13: read_panalytical(r); return;
    default: break;
    }
    // The sign matters for 4, where the negative value selects a different layout. For 11 and 14
    // both signs go to the same reader.
    if (ins == 4) return read_sigma_records(r);
    if (ins == -4) return read_multi_set(r);
    if (ins == 11 || ins == -11) return read_variable_time(r);
    if (ins == 14 || ins == -14) return read_isis_banks(r);
    r.fail(" Invalid INSTR parameter ", "");
}

}  // namespace

// Returns false with the stop text and messages filled in, leaving it to the caller how to stop.
// The failure is cleared first, so one object can serve several calls.
bool Read_Pattern_Data_Checked(Engine_Job& job, int n, Pattern_Read_Failure& failure) {
    failure = {};
    Pattern_Reader_State& rs = job.pattern_reader;
    // These tests must precede the Data_Reader, whose constructor indexes the pattern tables with
    // n - 1.
    if (n < 1 || n > job.Pattern_Count() || n > NPATT || !job.arrays.TXV.allocated ||
        job.arrays.TXV.columns() < n || job.arrays.Y.columns() < n) {
        failure.stop_text = " Invalid INSTR parameter ";
        failure.messages.push_back(" => No point arrays for pattern " + std::to_string(n));
        return false;
    }
    // The flag alone is not enough: if the unit has been closed since the last pattern, the file
    // is opened again and the line count restarts at zero.
    const bool open_now = !rs.Keep_Data_Unit || !core::unit_is_open(Data_Unit);
    if (open_now) {
        rs.Keep_Data_Unit = false;
        rs.Line_Count = 0;
        core::Init_Line_Reader();
        Engine_Session& es = engine_session();
        // The old error is cleared so that the flag tested after the opening can only come from
        // this opening.
        es.error.clear();
        Open_Job_File(5, n, 1);
        if (es.error.Engine_Error_Flag) {
            failure.stop_text = es.error.Engine_Error_Message;
            return false;
        }
    }
    Data_Reader r(job, n);
    r.opened_now = open_now;
    try {
        r.list("");
        r.list(" => Reading Intensity data  =>>");
        r.list("");
        dispatch(r);
        r.finish_cursor();
        commit(r);
    } catch (Read_Stop& stop) {
        // After a failure the file position is somewhere inside the data, so the unit is closed
        // and the next pattern starts from a fresh opening, even when it names the same file.
        core::unit_close(Data_Unit);
        rs.Keep_Data_Unit = false;
        rs.Line_Count = 0;
        failure.stop_text = std::move(stop.stop);
        failure.messages = std::move(stop.messages);
        return false;
    }
    close_or_keep(r);
    return true;
}

// The messages are written before the stop box, so they are out before the stop is raised.
void Read_Pattern_Data(Engine_Job& job, int n) {
    Pattern_Read_Failure failure;
    if (Read_Pattern_Data_Checked(job, n, failure)) return;
    for (const std::string& m : failure.messages) Write_Message(m);
    Stop_Warning_Box(failure.stop_text, 1);
}

// Counts the changes from blank to non-blank, starting at one for the first word: " 10  0.05 20"
// gives 3. Only blanks separate words, and an empty or blank text also gives 1.
int Count_Words(std::string_view text) {
    const std::string t = left_adjusted(text);
    std::size_t L = t.size();
    while (L > 0 && t[L - 1] == ' ') --L;
    int count = 1;
    for (std::size_t i = 1; i < L; ++i)
        if (t[i] != ' ' && t[i - 1] == ' ') ++count;
    return count;
}

void Set_Cylinder_Absorption_Coeffs(Engine_Job& job, float a) {
    // One formula for the coefficients: the corrections' own.
    job.pattern_reader.Cylinder_Absorption_Coeffs = Set_Cylinder_Absorption_Coeffs(a);
}

}  // namespace kestrel::engine
