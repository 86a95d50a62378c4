// SPDX-License-Identifier: GPL-3.0-or-later
// bisectix06: the run (start, files, passes, end), the input file, the search
// sequence and the cubic dichotomy search.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bisectix.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/program_end.hpp"

namespace kestrel::bisectix {

using core::fmt_fixed;
using core::fmt_int;

namespace {

// Local time of day in whole seconds. The fraction of the current second is added before rounding,
// so 12.6 seconds past midnight gives 13.
long seconds_of_day() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const double frac = std::chrono::duration<double>(now.time_since_epoch()).count();
    return std::lround(tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + (frac - std::floor(frac)));
}

// The input file held as lines; a cursor walks it as the reads do. The
// messages name file lines, leading comment lines included, counted from 1.
struct Input {
    std::vector<std::string> lines;
    std::size_t next = 0;
    bool read(std::string& rec) {
        // The end of the file leaves both the cursor and rec as they were, so next_line still
        // names the line that was expected.
        if (next >= lines.size()) return false;
        rec = lines[next++];
        return true;
    }
    // The file line of the record read last, and of the record to be read.
    int last_line() const { return static_cast<int>(next); }
    int next_line() const { return static_cast<int>(next) + 1; }
    // The pointer goes into lines, so it holds only while lines is not changed.
    const std::string* last_text() const { return next > 0 ? &lines[next - 1] : nullptr; }
};

[[noreturn]] void input_error(int line, const std::string* content = nullptr) {
    Report_File_Error(state().input_name, line, content);
}

// Whether the word reads as a finite number.
bool finite_number(const std::string& word) {
    double v = 0.0;
    const core::Fmt_Target t[] = {&v};
    // The word must convert without error and the value must be finite; a word that reads as NaN
    // or infinity fails the second test.
    return core::list_read(word, t) == 0 && std::isfinite(v);
}

// A free-format record: values separated by blanks or commas; the record
// continues on the next lines until every target is read. Returns 0, -1 at
// the end of the file before the first value, > 0 on an error. With
// every_word, a line is refused (> 0) when any of its words, the ones after
// the values wanted included, is not a finite number: "1 2 x 4.0 5." is no
// line of one position.
int read_free(Input& in, std::span<const core::Fmt_Target> targets, bool every_word = false) {
    // Counts the targets filled so far, over as many lines as the record takes. A line is split
    // into words here, and just the words still wanted are handed on, so further values on the
    // line do not disturb the reading.
    std::size_t done = 0;
    bool any = false;
    while (done < targets.size()) {
        std::string rec;
        // Running out of lines after the record has begun is an error, while running out at its
        // start is the normal end that the loop over the data lines waits for.
        if (!in.read(rec)) return any ? 1 : -1;
        any = true;
        // Count the values the line holds, then read as many as are wanted.
        std::vector<std::string> words;
        std::size_t i = 0;
        bool slash = false;
        // A run of separators counts as one, so "1,,2" holds two words and no empty value between
        // them.
        while (i < rec.size()) {
            while (i < rec.size() && (rec[i] == ' ' || rec[i] == ',' || rec[i] == '\t')) ++i;
            if (i >= rec.size()) break;
            // A slash ends the record. The values before it are still read, the targets after them
            // keep what they held, and the text behind it is not looked at.
            if (rec[i] == '/') { slash = true; break; }
            std::size_t j = i;
            while (j < rec.size() && rec[j] != ' ' && rec[j] != ',' && rec[j] != '\t' && rec[j] != '/') ++j;
            words.push_back(rec.substr(i, j - i));
            i = j;
        }
        // This comes before the values are taken, so a bad word refuses the line even when enough
        // good words stand in front of it.
        if (every_word && !std::all_of(words.begin(), words.end(), finite_number)) return 1;
        std::string text;
        std::size_t take = 0;
        for (const auto& w : words) {
            // Three targets left and five words on the line take three words; the other two are
            // dropped with the line.
            if (done + take >= targets.size()) break;
            text += w;
            text += ' ';
            ++take;
        }
        if (take > 0) {
            const int st = core::list_read(text, targets.subspan(done, take));
            if (st > 0) return st;
            done += take;
        }
        if (slash) return 0;
    }
    return 0;
}

// A header record read in free format; an error names the file line where the
// read failed and shows its text, or the line expected at the end of the file.
void header_record(Input& in, std::span<const core::Fmt_Target> targets) {
    // Taken before the read, because at the end of the file there is no line read to name. An
    // error inside the record names the line where the reading stopped instead.
    const int first = in.next_line();
    const int stv = read_free(in, targets);
    if (stv < 0) input_error(first);
    if (stv > 0) input_error(in.last_line(), in.last_text());
}

}  // namespace

// ---- Input file -------------------------------------------------------------

namespace {

// Fills d, two-theta, Q and their errors from the position of each line. It works by index, so it
// must run after the lines are sorted and the equal ones removed. ITYPE must be valid by then,
// since the default branch takes whatever is not 1, 2 or 3 as Q.
void derive_lines() {
    auto& o = state().obs;
    const auto& par = state().par;
    const float hl = o.half_lambda;
    for (int i = 1; i <= o.N_all; ++i) {
        const float x = o.pos[i], e = o.err[i];
        float d = 0, dd = 0;
        switch (par.ITYPE) {
        case 1:
            // Bragg's law with half the wavelength, d = (lambda / 2) / sin(theta). The error
            // follows from its derivative, d * cot(theta) * error, with the error turned into
            // radians. For ITYPE 2 both the angle and its error are halved first.
            d = hl / std::sin(x * Rad);
            dd = d * Rad * e / std::tan(x * Rad);
            break;
        case 2:
            d = hl / std::sin(x * Rad / 2.0f);
            dd = d * Rad * (e / 2.0f) / std::tan(x * Rad / 2.0f);
            break;
        case 3:
            d = x;
            dd = e;
            break;
        default:
            d = 1.0f / std::sqrt(x);
            // From d = Q^(-1/2). Q = 0.04 with an error of 0.0004 gives d = 5 and dd = 5 * 0.0004
            // / 0.08 = 0.025.
            dd = d * e / (2.0f * x);
            break;
        }
        o.d[i] = d;
        o.tth[i] = Two_Theta_Of_Position(x);
        o.dd[i] = dd;
        // A position given as Q is used as it stands, which spares it the rounding of the way
        // through d and back.
        o.Qf[i] = par.ITYPE == 4 ? x : 1.0f / (d * d);
        o.dQf[i] = par.ITYPE == 4 ? e : 2.0f * dd / (d * d * d);
    }
}

}  // namespace

// Two-theta in degrees for a position of the current ITYPE. When the wavelength is longer than 2d
// the arcsine has no value and the result is NaN, which Read_Input_File looks for when it checks
// the derived lines.
float Two_Theta_Of_Position(float x) {
    const float lam = state().obs.lambda;
    switch (state().par.ITYPE) {
    case 1: return 2.0f * x;
    case 2: return x;
    case 3: return 2.0f * std::asin(lam / (2.0f * x)) * Deg;
    default: return 2.0f * std::asin(lam / (2.0f * (1.0f / std::sqrt(x)))) * Deg;
    }
}

// Reads the input from unit 7, which must be open, and leaves the parameters, the sorted lines and
// their derived values in the shared state. The whole file is taken into memory first, because
// some header lines are optional and the cursor has to step back when they are absent. Errors in
// the input end the run from here.
void Read_Input_File() {
    auto& st = state();
    auto& o = st.obs;
    auto& par = st.par;
    Input in;
    {
        std::string rec;
        while (core::unit_read_line(7, rec) == 0) in.lines.push_back(rec);
        core::unit_close(7);
    }
    std::string rec;
    // Comment lines, then one discarded line.
    do {
        if (!in.read(rec)) input_error(in.next_line());
    } while (!rec.empty() && rec[0] == '#');
    // Instrument line.
    if (!in.read(rec)) input_error(in.next_line());
    if (rec.rfind("! INSTRM:", 0) == 0) {
        const auto colon = rec.find(':');
        std::string field(core::trim_right(std::string_view(rec).substr(colon + 1)));
        field = field.substr(0, 3);
        long long v = 0;
        // The field is at most three characters wide, which is why the accepted range is -99 to
        // 999.
        if (core::fmt_detail::read_int(field, -99, 999, v) != 0) input_error(in.last_line(), &rec);
        par.INSTRM = static_cast<int>(v);
    } else {
        // Negative, so end_of_run writes no export files.
        par.INSTRM = -99;
        // None of the lines read so far then counts as used. The first line of the file is tried
        // as the wavelength line below and, failing that, becomes the title.
        in.next = 0;  // the file is read again from its first line
    }
    core::unit_write_record(22, "   . INSTRM:" + fmt_int(par.INSTRM, 3));
    // Wavelength line.
    bool wave_line = false;
    if (!in.read(rec)) input_error(in.next_line());
    if (rec.rfind("! WAVE:", 0) == 0) {
        Input w;
        // The rest of the line becomes an input of its own with one line. A missing value
        // therefore is an error here and is not sought on the next line of the file.
        w.lines = {rec.substr(rec.find(':') + 1)};
        const core::Fmt_Target t[] = {&par.lambda1, &par.lambda2, &par.ratio};
        if (read_free(w, t) != 0) input_error(in.last_line(), &rec);
        wave_line = true;
        core::unit_write_record(22, "   . WAVE:  " + (" " + fmt_fixed(par.lambda1, 8, 5)) +
                                        (" " + fmt_fixed(par.lambda2, 8, 5)) + (" " + fmt_fixed(par.ratio, 8, 5)));
    } else {
        // The line read was no wavelength line, so it is given back to be read as the title.
        --in.next;
    }
    // Title.
    if (!in.read(rec)) input_error(in.next_line());
    st.title = rec.substr(0, std::min<std::size_t>(rec.size(), 64));
    // Always 64 characters: with the two bars and blanks around it the title fills the 68 columns
    // of the frame in write_input_echo.
    st.title.resize(64, ' ');
    // Counts, limits, wavelength and density.
    int N = 0;
    {
        const core::Fmt_Target t[] = {&N, &par.ITYPE, &par.JC, &par.JT, &par.JH, &par.JO, &par.JM, &par.JTR};
        header_record(in, t);
        // Kept for the messages about ITYPE and about too few lines, which are raised after
        // further lines have been read.
        par.counts_line = in.last_line();
    }
    if (N > Max_Given_Lines) {
        Put_Message_Line(" Only the first 50 lines will be considered !");
        N = Max_Given_Lines;
    }
    {
        const core::Fmt_Target t[] = {&par.AMAX, &par.BMAX, &par.CMAX, &par.VOLMIN, &par.VOLMAX, &par.BEMIN, &par.BEMAX};
        header_record(in, t);
        // A NaN would get through the defaults below, since it does not compare as small, and then
        // through the volume and edge tests of the search.
        for (float v : {par.AMAX, par.BMAX, par.CMAX, par.VOLMIN, par.VOLMAX, par.BEMIN, par.BEMAX})
            if (!std::isfinite(v)) input_error(in.last_line(), in.last_text());
    }
    {
        const core::Fmt_Target t[] = {&par.WAVE, &par.POIMOL, &par.DENS, &par.DELDEN};
        header_record(in, t);
        for (float v : {par.WAVE, par.POIMOL, par.DENS, par.DELDEN})
            if (!std::isfinite(v)) input_error(in.last_line(), in.last_text());
    }
    // The value is used later as an index into a table of four headings and in switches whose
    // default branch stands for 4.
    if (par.ITYPE < 1 || par.ITYPE > 4)
        Fatal_Stop(" ! ITYPE must be 1 (theta), 2 (2theta), 3 (d) or 4 (Q): " + std::to_string(par.ITYPE) +
                   " read at line " + std::to_string(par.counts_line) + " of " +
                   std::string(core::trim_right(st.input_name)));
    // Wavelength line made from WAVE.
    auto dflt = [](float& v, float d) {
        // Zero and negative values count as not given. VOLMIN has no default, so it stays as read
        // and may be zero.
        if (v <= 0.00001f) v = d;
    };
    dflt(par.WAVE, 1.540598f);
    if (!wave_line) {
        // The d-spacings are calculated from WAVE in either case; a separate wavelength line sets
        // lambda1, lambda2 and ratio only.
        par.lambda1 = par.lambda2 = par.WAVE;
        par.ratio = 1.0f;
        core::unit_write_record(22, "   . WAVE:  " + (" " + fmt_fixed(par.lambda1, 8, 5)) +
                                        (" " + fmt_fixed(par.lambda2, 8, 5)) + (" " + fmt_fixed(par.ratio, 8, 5)));
    }
    // Heading of the condensed results.
    core::unit_write_record(22, "    a(A)    b(A)    c(A)    alfa    beta    gama   symmetry   Volume(A3)  zero_shift "
                                "      M(N)       F(N)       N     IMP");
    Write_Condensed_Record(rep(125, '-'), true);
    // Defaults.
    dflt(par.BEMIN, 90.0f);
    dflt(par.BEMAX, 125.0f);
    dflt(par.AMAX, 25.0f);
    dflt(par.BMAX, 25.0f);
    dflt(par.CMAX, 25.0f);
    dflt(par.VOLMAX, 2500.0f);
    // The search line: EPS, FOM, N_IMP, the zero-point search and refinement.
    if (!in.read(rec)) input_error(in.next_line());
    const std::string rec8 = rec;
    {
        // A remark after an exclamation mark is cut off, so its words are not counted as values.
        // With no mark the whole line is kept.
        std::string text = rec.substr(0, rec.find('!'));
        int items = 0;
        Count_Line_Items(text, items);
        if (core::trim_right(text).empty()) items = 0;
        // A data line read here most often means that a line of the header
        // before it is missing (the wavelength and density line).
        if (items < 2) {
            Put_Message_Line(" ERROR IN READING !");
            Put_Message_Line(File_Error_Text(st.input_name, in.last_line()));
            Put_Message_Line(" => Line content: " + std::string(core::trim_right(rec8)));
            Fatal_Stop(" => EPS and FOM, at least two values, are read from this line: is a header line missing?");
        }
        // The number of values decides what they mean. Two are EPS and FOM, and a third is ISUP.
        // Five add N_IMP and the two zero-point values, six add ISUP to these, and seven put
        // OPTION before ISUP. Four, or more than seven, fit none of these forms.
        if (items == 4 || items >= 8) input_error(in.last_line(), &rec8);
        std::vector<core::Fmt_Target> t = {&par.EPS, &par.FOM};
        if (items == 3) t.push_back(&par.ISUP);
        if (items >= 5) {
            t.push_back(&par.N_IMP);
            t.push_back(&par.ZERO_search);
            t.push_back(&par.ZERO_refinement);
        }
        if (items == 6) t.push_back(&par.ISUP);
        if (items == 7) {
            t.push_back(&par.OPTION);
            t.push_back(&par.ISUP);
        }
        if (core::list_read(text, t) != 0) input_error(in.last_line(), &rec8);
        par.N_IMP_line = in.last_line();
        // NaN would give NaN errors for every line and no solution.
        for (float v : {par.EPS, par.FOM, par.ZERO_search})
            if (!std::isfinite(v)) input_error(in.last_line(), &rec8);
        // The searches compare OPTION with both 0 and 1, so other values are brought to 1.
        if (par.OPTION != 0) par.OPTION = 1;
    }
    // FOM default; the zero-point mode.
    dflt(par.FOM, 10.0f);
    // ISUP is the number of extra columns on a data line, and the data loop has room for two.
    if (par.ISUP < 0 || par.ISUP > 2)
        Fatal_Stop(" ! ISUP must be 0, 1 or 2: " + std::to_string(par.ISUP) + " read at line " +
                   std::to_string(in.last_line()) + " of " + std::string(core::trim_right(st.input_name)));
    {
        const float z = par.ZERO_search;
        // A value clearly between 0 and 1 is a shift in degrees of two-theta, while one close to
        // 0, 1 or -1 is a mode. So 0.03 becomes mode 2 with shift1 = 0.03, 1.0 becomes mode 1, and
        // 0.7 is refused as too big a shift.
        if (std::fabs(z) > 0.000005f && std::fabs(z) < 0.99999f) {
            if (std::fabs(z) > 0.5f) Fatal_Stop("  Error in reading : too big value for zero ! ");
            par.zero_mode = 2;
            par.shift1 = z;
        } else {
            if (std::fabs(z) > 1.00001f) Fatal_Stop("  Error in reading : too big value for zero ! ");
            par.zero_mode = static_cast<int>(std::lround(z));
        }
    }
    // Data lines.
    o.lambda = par.WAVE;
    o.half_lambda = par.WAVE / 2.0f;
    // EPS = 1 is a switch and no tolerance: the error then stands on the data line after the
    // position.
    const bool own_errors = std::fabs(par.EPS - 1.0f) <= 0.00001f;
    // The default of 0.03 degrees belongs to the wavelength 1.540598 and scales with it, so half
    // that wavelength gives 0.015.
    if (!own_errors) dflt(par.EPS, par.WAVE * 0.03f / 1.540598f);
    int n_read = 0;
    bool too_many = false;
    for (;;) {
        // Noted before the read, so that a line which continues on the next one is named by its
        // first.
        const int line = in.next_line();
        float x = 0, e = 0, v2 = 0, v3 = 0;
        std::vector<core::Fmt_Target> t = {&x};
        if (own_errors) t.push_back(&e);
        if (par.ISUP >= 1) t.push_back(&v2);
        if (par.ISUP == 2) t.push_back(&v3);
        const int stv = read_free(in, t, true);
        if (stv < 0) break;
        if (stv > 0) input_error(in.last_line(), in.last_text());
        // Lines beyond the limit are still read and checked for their form, but not stored. The
        // message about them comes once, after the loop.
        if (n_read == Max_Lines) {
            too_many = true;
            continue;
        }
        ++n_read;
        o.raw[n_read] = x;
        // raw, value2 and value3 keep the order of the file, with n_raw entries. The sort below
        // moves pos, err and file_line only, so an index into one set does not fit the other.
        o.value2[n_read] = v2;
        o.value3[n_read] = v3;
        o.pos[n_read] = x;
        o.err[n_read] = e;
        o.file_line[n_read] = line;
    }
    if (too_many) Put_Message_Line(" Only the first 150 data lines are read !");
    o.N_all = o.n_raw = n_read;
    const float lam = par.WAVE;
    if (own_errors) {
        // err_max is the largest line error in degrees of two-theta, plus 0.015. Errors given on a
        // d or Q scale are converted with the derivative of two-theta with respect to d or Q.
        o.err_max = 0;
        for (int i = 1; i <= n_read; ++i) {
            const float x = o.pos[i], e = o.err[i];
            float e2 = 0;
            switch (par.ITYPE) {
            case 1: e2 = 2.0f * e; break;
            case 2: e2 = e; break;
            case 3: e2 = 2.0f * e * lam / (x * std::sqrt(4.0f * x * x - lam * lam)) * Deg; break;
            default: e2 = Deg * lam * e / std::sqrt(x * (4.0f - lam * lam * x)); break;
            }
            // fmax passes over a NaN, so a line the wavelength cannot reach does not spoil the
            // maximum; such a line is refused further down.
            o.err_max = std::fmax(o.err_max, e2 + 0.015f);
        }
    } else {
        o.err_max = par.EPS + 0.015f;
        // The reverse conversion: one tolerance in two-theta becomes an error on the scale of the
        // positions. For d = 3, a wavelength of 1.5 and EPS = 0.03 the error is about 0.0030 A.
        for (int i = 1; i <= n_read; ++i) {
            const float x = o.pos[i];
            switch (par.ITYPE) {
            case 1: o.err[i] = par.EPS / 2.0f; break;
            case 2: o.err[i] = par.EPS; break;
            case 3: o.err[i] = (x / lam) * (par.EPS / 2.0f) * Rad * std::sqrt(4.0f * x * x - lam * lam); break;
            default: o.err[i] = (2.0f / lam) * (par.EPS / 2.0f) * Rad * std::sqrt(x * (4.0f - lam * lam * x)); break;
            }
        }
    }
    // Order, equal positions kept once.
    const bool decreasing = par.ITYPE == 3;
    auto before = [&](int i, int j) { return decreasing ? o.pos[i] > o.pos[j] : o.pos[i] < o.pos[j]; };
    bool ordered = true;
    for (int i = 1; i < o.N_all; ++i)
        if (!before(i, i + 1)) ordered = false;
    if (!ordered) {
        for (int i = 1; i <= o.N_all - 1; ++i)
            for (int j = i + 1; j <= o.N_all; ++j) {
                // A line equal to line i is overwritten by the last line and the list gets
                // shorter. The line brought in may be equal too, hence the loop. For 10, 12, 10
                // the third entry is dropped and 10, 12 remain.
                while (j <= o.N_all && o.pos[j] == o.pos[i]) {
                    o.pos[j] = o.pos[o.N_all];
                    o.err[j] = o.err[o.N_all];
                    o.file_line[j] = o.file_line[o.N_all];
                    --o.N_all;
                }
                if (j <= o.N_all && before(j, i)) {
                    std::swap(o.pos[i], o.pos[j]);
                    std::swap(o.err[i], o.err[j]);
                    std::swap(o.file_line[i], o.file_line[j]);
                }
            }
    }
    // n is the number of lines to be indexed and stays fixed from here. N starts equal to it and
    // shrinks when harmonic_check sets lines aside. N_all counts all the lines kept, those beyond
    // n included.
    o.n = o.N = std::min(N, o.N_all);
    // A count below the lines read is the user's count: its line is named.
    if (o.n < Min_Lines)
        Fatal_Stop(" ! At least 5 lines are needed for indexing: " + std::to_string(o.n) + " given in " +
                   std::string(core::trim_right(st.input_name)) +
                   (N < o.N_all ? ", line " + std::to_string(par.counts_line) : std::string()));
    // Positions the wavelength cannot reach, or beyond the integer range of the tests.
    derive_lines();
    for (int i = 1; i <= o.N_all; ++i) {
        // A positive d is not enough for an angle: theta = -350 has a positive sine and would give
        // a plausible d, so the position itself must be positive too.
        if (!std::isfinite(o.d[i]) || !std::isfinite(o.tth[i]) || !(o.d[i] > 0.0f) ||
            (par.ITYPE != 3 && par.ITYPE != 4 && !(o.pos[i] > 0.0f)))
        {
            Put_Message_Line(File_Error_Text(st.input_name, o.file_line[i]));
            Fatal_Stop(" => the position gives no d-spacing at this wavelength");
        }
        // Q times 10^8 has to fit in 32 bits. At d = 0.2165 it is about 2.133 * 10^9, just under
        // the limit of about 2.147 * 10^9.
        if (o.d[i] < Min_D_Spacing) {
            Put_Message_Line(File_Error_Text(st.input_name, o.file_line[i]));
            Fatal_Stop(" => d-spacing below 0.2165 A: such a line cannot be indexed");
        }
    }
}

namespace {

void write_input_echo() {
    auto& st = state();
    auto& o = st.obs;
    lst("1");
    lst(" " + sp(6) + rep(68, '-'));
    lst(" " + sp(6) + "| " + st.title + " |");
    lst(" " + sp(6) + rep(68, '-'));
    // The clock of the run starts here, after the input has been read; elapsed measures from this
    // point.
    st.start_seconds = seconds_of_day();
    lst("");
    lst(sp(36) + "INPUT DATA");
    lst(sp(36) + rep(10, '*'));
    static const char* what[] = {"THETA", "2-THETA", "D VALUES", "Q VALUES"};
    const int t = st.par.ITYPE;
    lst(sp(12) + "EXPERIMENTAL" + sp(35) + "EXPERIMENTAL");
    lst(sp(t == 1 ? 15 : 14) + what[t - 1] + sp(t == 1 ? 43 : t == 2 ? 42 : 41) + "ERROR");
    lst("");
    for (int i = 1; i <= o.n; ++i) {
        // d-spacings are printed with four decimals, the other kinds of position with three.
        if (t == 3)
            lst(sp(11) + fmt_fixed(o.pos[i], 10, 4) + sp(37) + fmt_fixed(o.err[i], 10, 4));
        else
            lst(sp(11) + fmt_fixed(o.pos[i], 10, 3) + sp(36) + fmt_fixed(o.err[i], 10, 3));
    }
    // Volume estimated from the d of the last line and the number of lines. With n = 20 and d =
    // 2.0 it is 4.8 / 0.0448, about 107 A^3. The divisor stays positive because n is held to 50 at
    // most.
    o.V_est = 0.6f * o.d[o.n] * o.d[o.n] * o.d[o.n] / (1.0f / o.n - 0.0052f);
}

// Shift of a pass and the derived values that follow it.
void apply_shift(float shift) {
    auto& o = state().obs;
    const auto& par = state().par;
    // The shift is added to the two-theta values in place, so it builds up over the calls. The
    // caller has to pass the change from the shift already applied and not the full shift of the
    // new pass.
    for (int i = 1; i <= o.N_all; ++i) {
        o.tth[i] += shift;
        const float th = o.tth[i] / 2.0f * Rad;
        o.d[i] = o.half_lambda / std::sin(th);
        // For d or Q input with one EPS for all lines the error in d is worked out again at the
        // shifted d. Otherwise dd stays as it was, and only the error in Q follows the new d.
        if (par.ITYPE >= 3 && std::fabs(par.EPS - 1.0f) > 0.00001f)
            o.dd[i] = (o.d[i] / o.lambda) * (par.EPS / 2.0f) * Rad *
                      std::sqrt(4.0f * o.d[i] * o.d[i] - o.lambda * o.lambda);
        o.Qf[i] = 1.0f / (o.d[i] * o.d[i]);
        o.dQf[i] = 2.0f * o.dd[i] / (o.d[i] * o.d[i] * o.d[i]);
    }
    o.V_est = 0.6f * o.d[o.N] * o.d[o.N] * o.d[o.N] / (1.0f / o.N - 0.0052f);
}

// Candidate zero shifts of one sign from line pairs taken as orders of one
// reflection; the table keeps its first 104 candidates.
struct Shift_Table {
    static constexpr int Capacity = 104;
    int n = 0;
    std::array<float, Capacity> z{}, th_i{}, th_j{};
    // False means that the table is full and the candidate was not stored; Detect_Zero_Shift turns
    // this into a single warning.
    bool add(float zz, float ti, float tj) {
        if (n == Capacity) return false;
        z[n] = zz; th_i[n] = ti; th_j[n] = tj;
        ++n;
        return true;
    }
};

// The largest group of a table after its refinement: its size and mean shift
// (radians of two-theta).
void Best_Shift_Group(const Shift_Table& t, float E, int& size, float& mean) {
    // Two shifts belong together when they differ by less than twice the error E, here in radians
    // like the table.
    const float win = 2.0f * E * Rad;
    std::array<bool, Shift_Table::Capacity> marked{};
    int best = 0, best_a = -1;
    // Each candidate not yet in a group opens one and takes in the later free candidates within
    // the window around it. The distance is measured from the opening candidate, so a group cannot
    // drift along a chain of close values.
    for (int a = 0; a < t.n; ++a) {
        if (marked[a]) continue;
        int count = 1;
        for (int b = a + 1; b < t.n; ++b)
            if (!marked[b] && std::fabs(t.z[a] - t.z[b]) < win) {
                ++count;
                marked[b] = true;
            }
        // The comparison is strict, so of two groups of equal size the one found first stays.
        if (count > best) {
            best = count;
            best_a = a;
        }
    }
    size = 0;
    mean = 0;
    // A single candidate is no evidence; size and mean stay 0 and the caller sees no group.
    if (best < 2) return;
    std::array<int, Shift_Table::Capacity> members{};
    members[size++] = best_a;
    for (int b = best_a + 1; b < t.n && size < best; ++b)
        if (std::fabs(t.z[best_a] - t.z[b]) < win) members[size++] = b;
    float sum = 0;
    for (int m = 0; m < size; ++m) sum += t.z[members[m]];
    mean = sum / static_cast<float>(size);
    // Members whose line pair is no integer ratio at the group's shift leave it.
    int m = size;
    // The mean is corrected as soon as a member leaves, so later members are tested against the
    // new one. With three members, a mean of 0.030 and a member of 0.036 leaving, it becomes
    // (0.090 - 0.036) / 2 = 0.027. The bound m >= 2 keeps the divisor above zero, and a group may
    // end with one member.
    for (int k = 0; k < size && m >= 2; ++k) {
        const int c = members[k];
        // The mean is in two-theta, so half of it is added to each theta.
        const float r = std::sin(t.th_j[c] + mean / 2.0f) / std::sin(t.th_i[c] + mean / 2.0f);
        if (std::fabs(r - std::round(r)) > 0.009f) {
            mean = (mean * m - t.z[c]) / static_cast<float>(m - 1);
            --m;
        }
    }
    size = m;
}

}  // namespace

// Estimates the zero shift from pairs of lines whose d-spacings are nearly in a whole ratio. Each
// pair gives the shift that makes the ratio exact, and the shifts are gathered by sign and
// grouped. The result is left in shift1, shift2, n_passes and zero_mode. It needs the d and
// two-theta values of the unshifted lines.
void Detect_Zero_Shift() {
    auto& o = state().obs;
    auto& par = state().par;
    const float E_max = o.err_max, E = E_max - 0.015f;
    Shift_Table neg, pos;
    bool full_warned = false;
    int first = 1;
    while (first <= o.N_all && !(o.tth[first] > 0.0f)) ++first;
    for (int i = first; i <= o.N_all; ++i)
        for (int j = i + 1; j <= o.N_all; ++j) {
            const float r = o.d[i] / o.d[j];
            const int n = static_cast<int>(std::lround(r));
            // A ratio that rounds to 1 means two neighbouring lines and no higher order.
            if (n <= 1) continue;
            const float ti = o.tth[i] / 2.0f * Rad, tj = o.tth[j] / 2.0f * Rad;
            const float ci = 1.0f / std::tan(ti), cj = 1.0f / std::tan(tj);
            // The allowed gap grows with the order n. Its first term lets each theta be wrong by
            // half of E_max, its second lets both thetas move together by 0.05 degrees.
            if (std::fabs(n - r) > Rad * n * ((ci + cj) * E_max / 2.0f + (ci - cj) * 0.05f)) continue;
            // Solves sin(tj + z/2) = n * sin(ti + z/2) for z, the shift in two-theta. When the
            // sines are already in the ratio n the numerator is zero, and so is z.
            const float z = 2.0f * std::atan((std::sin(tj) - n * std::sin(ti)) / (n * std::cos(ti) - std::cos(tj)));
            bool kept = true;
            // Shifts smaller than 0.0001 degrees go into neither table; such pairs need no
            // correction and support neither sign.
            if (z < -0.0001f * Rad) kept = neg.add(z, ti, tj);
            else if (z > 0.0001f * Rad) kept = pos.add(z, ti, tj);
            if (!kept && !full_warned) {
                full_warned = true;
                Put_Message_Line(" => Warning: more than 104 candidate zero shifts of one sign; the first 104 are kept");
            }
        }
    int m_neg = 0, m_pos = 0;
    float z_neg = 0, z_pos = 0;
    Best_Shift_Group(neg, E, m_neg, z_neg);
    Best_Shift_Group(pos, E, m_pos, z_pos);
    z_neg *= Deg;
    z_pos *= Deg;
    par.n_passes = 1;
    // With no group of two or more on either side the mode becomes -1, which Bisectix_Main reports
    // as an unsuccessful search while it goes on with a shift of 0.
    if (m_neg < 2 && m_pos < 2) {
        par.zero_mode = -1;
        par.shift1 = 0;
    } else if (m_neg < 2) {
        par.shift1 = z_pos;
    } else if (m_pos < 2 || m_neg > m_pos + 2) {
        par.shift1 = z_neg;
    } else if (m_pos > m_neg + 2) {
        par.shift1 = z_pos;
    } else {
        // Neither sign leads by more than two members, so both shifts are tried, the larger group
        // first and the negative one on a tie. Groups of 5 and 3 lead to two passes, groups of 6
        // and 3 to one.
        par.n_passes = 2;
        par.shift1 = m_pos > m_neg ? z_pos : z_neg;
        par.shift2 = m_pos > m_neg ? z_neg : z_pos;
    }
}

namespace {

// Takes one line out and puts it back at a later place, while those between move up by one. The
// arrays have to move together, or a line would be joined to the error of another. Q and DQ are
// not moved, because integer_forms fills them afterwards.
void move_line_to(int from, int to) {
    auto& o = state().obs;
    auto take = [&](auto& a) {
        const auto v = a[from];
        for (int i = from; i < to; ++i) a[i] = a[i + 1];
        a[to] = v;
    };
    take(o.pos); take(o.err); take(o.file_line); take(o.d); take(o.Qf); take(o.tth); take(o.dd); take(o.dQf);
}

// Harmonic check of the first two lines; false when no line is left.
bool harmonic_check() {
    auto& o = state().obs;
    for (int m = 1; m <= 2; ++m) {
        while (o.N >= 2) {
            const int n = static_cast<int>(std::lround(m * o.d[1] / o.d[2]));
            if (!(n != 1 && std::fabs(n * o.d[2] - m * o.d[1]) < m * o.dd[1] + n * o.dd[2])) break;
            move_line_to(2, o.N);
            --o.N;
            if (m == 2) o.hyp_order = 0;
        }
        if (o.N < 2) break;
    }
    return o.N >= 1 && o.N >= 2;
}

void integer_forms() {
    auto& o = state().obs;
    // Runs after harmonic_check, so that the whole-number values follow the final order of the
    // lines. The casts cut the fraction off.
    for (int i = 1; i <= o.N_all; ++i) {
        o.Q[i] = static_cast<std::int32_t>(o.Qf[i] * Q_Scale);
        o.DQ[i] = static_cast<std::int32_t>(o.dQf[i] * Q_Scale);
    }
    // Error in Q at line i for the largest error of the pattern, from the derivative of Q with
    // respect to theta.
    auto tol = [&](int i) {
        const float th = o.tth[i] / 2.0f * Rad;
        return 2.0f * o.Qf[i] * o.err_max * Rad / std::tan(th);
    };
    o.dQf_N = tol(o.N);
    o.dQf_all = tol(o.N_all);
}

// Prints one of three frames: the volume limits alone when none of the systems down to monoclinic
// is selected, the edge limits beside them when monoclinic is not, and the limits on beta as well
// when it is.
void limits_box() {
    const auto& p = state().par;
    lst("");
    lst(sp(21) + rep(42, '*'));
    // Each system switch is tested on its own: a switch is any whole number
    // the file gives, and a sum of them can overflow.
    if (p.JM == 0 && p.JC == 0 && p.JT == 0 && p.JH == 0 && p.JO == 0) {
        lst("");
        lst(sp(22) + rep(9, '-') + "---  VOLUME LIMITS  ---" + rep(8, '-'));
        lst(sp(22) + "|" + sp(3) + " VOLUME MINIMUM =" + fmt_fixed(p.VOLMIN, 8, 2) + " A**3" + sp(5) + "|");
        lst(sp(22) + "|" + sp(3) + " VOLUME MAXIMUM =" + fmt_fixed(p.VOLMAX, 8, 2) + " A**3" + sp(5) + "|");
        lst(sp(22) + rep(40, '-'));
    } else if (p.JM == 0) {
        const std::string head = sp(4) + rep(3, '-') + "----  PARAMETER LIMITS  ----" + rep(4, '-') + sp(5) +
                                 rep(5, '-') + "---  VOLUME LIMITS  ---" + rep(6, '-');
        const std::string empty_right = sp(5) + "|" + sp(32) + "|";
        lst(head);
        lst(sp(4) + "|" + sp(8) + "A MAXIMUM =" + fmt_fixed(p.AMAX, 6, 2) + " A" + sp(6) + "|" + empty_right);
        lst(sp(4) + "|" + sp(33) + "|" + sp(5) + "|" + sp(2) + "VOLUME MINIMUM =" + fmt_fixed(p.VOLMIN, 8, 2) + " A**3 |");
        lst(sp(4) + "|" + sp(8) + "B MAXIMUM =" + fmt_fixed(p.BMAX, 6, 2) + " A" + sp(6) + "|" + empty_right);
        lst(sp(4) + "|" + sp(33) + "|" + sp(5) + "|" + sp(2) + "VOLUME MAXIMUM =" + fmt_fixed(p.VOLMAX, 8, 2) + " A**3 |");
        lst(sp(4) + "|" + sp(8) + "C MAXIMUM =" + fmt_fixed(p.CMAX, 6, 2) + " A" + sp(6) + "|" + empty_right);
        lst(sp(4) + rep(35, '-') + sp(5) + rep(34, '-'));
    } else {
        const std::string empty_right = sp(5) + "|" + sp(32) + "|";
        const std::string empty_left = sp(4) + "|" + sp(33) + "|";
        lst("");
        lst(sp(4) + rep(3, '-') + "----  PARAMETER LIMITS  ----" + rep(4, '-') + sp(5) + rep(5, '-') +
            "---  VOLUME LIMITS  ---" + rep(6, '-'));
        lst(empty_left + empty_right);
        lst(sp(4) + "|" + sp(4) + "A MAXIMUM    =" + fmt_fixed(p.AMAX, 8, 2) + " A" + sp(5) + "|" + empty_right);
        lst(sp(4) + "|" + sp(4) + "B MAXIMUM    =" + fmt_fixed(p.BMAX, 8, 2) + " A" + sp(5) + "|" + sp(5) + "|" +
            sp(2) + "VOLUME MINIMUM =" + fmt_fixed(p.VOLMIN, 8, 2) + " A**3 |");
        lst(sp(4) + "|" + sp(4) + "C MAXIMUM    =" + fmt_fixed(p.CMAX, 8, 2) + " A" + sp(5) + "|" + empty_right);
        lst(sp(4) + "|" + sp(4) + "BETA MINIMUM =" + fmt_fixed(p.BEMIN, 8, 2) + " Deg." + sp(2) + "|" + sp(5) + "|" +
            sp(2) + "VOLUME MAXIMUM =" + fmt_fixed(p.VOLMAX, 8, 2) + " A**3 |");
        lst(sp(4) + "|" + sp(4) + "BETA MAXIMUM =" + fmt_fixed(p.BEMAX, 8, 2) + " Deg." + sp(2) + "|" + empty_right);
        lst(empty_left + empty_right);
        lst(sp(4) + rep(35, '-') + sp(5) + rep(34, '-'));
    }
    lst(sp(30) + "WAVELENGTH =" + fmt_fixed(p.WAVE, 9, 6) + " A");
    lst("");
    const auto& o = state().obs;
    lst(sp(2) + "LOWER FIGURE OF MERIT REQUIRED FOR PRINTED SOLUTION(S) :  M(" + fmt_int(o.n, 3) + ") = " +
        fmt_fixed(p.FOM, 5, 1));
    const std::string u = p.N_IMP < 0 ? " INPUT LINES: (-)" + fmt_int(Tolerated_Lines(p.N_IMP), 2)
                                      : " INPUT LINES:" + fmt_int(p.N_IMP, 2);
    const std::string l = sp(1) + "MAXIMUM NUMBER OF ACCEPTED UNINDEXED LINES AMONG THE FIRST " + fmt_int(o.n, 2) + u;
    lst(l);
    Put_Message_Line(l);
}

float elapsed() { return static_cast<float>(seconds_of_day() - state().start_seconds); }

// One search call of a domain, repeated over the unindexed-line counts when
// N_IMP < 0.
template <class F> void search_call(F&& search) {
    auto& par = state().par;
    // U is the number of lines without an hkl at which a box is rejected, one more than the number
    // tolerated. With N_IMP = -2 the search runs three times, with U = 1, 2 and 3, and a solution
    // does not cut the series short.
    if (par.N_IMP >= 0) {
        par.U = par.N_IMP + 1;
        search();
    } else {
        for (int k = 1; k <= -par.N_IMP + 1; ++k) {
            par.U = k;
            lst("");
            lst("");
            lst(sp(5) + " NUMBER OF UNINDEXED LINES =" + fmt_int(k - 1, 3));
            lst("");
            lst("");
            Put_Message_Line("");
            Put_Message_Line(sp(5) + " NUMBER OF UNINDEXED LINES =" + fmt_int(k - 1, 3));
            Put_Message_Line("");
            search();
        }
    }
}

void domain_heading(float lo, float hi) {
    lst("");
    lst(sp(2) + "VOLUME DOMAIN BEING SCANNED :");
    lst(sp(2) + rep(27, '='));
    lst(sp(13) + "LOWER BOUND = " + fmt_fixed(lo, 10, 2) + " A**3" + sp(5) + "HIGHER BOUND = " + fmt_fixed(hi, 10, 2) +
        " A**3");
    Report_Volume_Domain(lo, hi);
}

// The monoclinic search over growing limits on a' = a sin(beta), b and
// c' = c sin(beta): a first stage (near twice the first d-spacing with option
// 0), then extensions by 8 A up to the full limits, until a solution is found.
template <class Scan, class Call> void monoclinic_stages(Scan& scan_domains, Call& call_found, float b_min) {
    auto& st = state();
    auto& par = st.par;
    const auto& o = st.obs;
    float be_min = par.BEMIN, be_max = par.BEMAX;
    // Values above 89 are degrees and are converted, smaller ones are taken as radians. The
    // conversion works on copies, so par keeps the limits as read.
    if (be_min > 89.0f) {
        be_min *= Pi / 180.0f;
        be_max *= Pi / 180.0f;
    }
    if (!(be_min > 89.0f * Pi / 180.0f && be_max > be_min && be_max <= Pi + 1.0e-5f)) {
        const std::string m = " THE MONOCLINIC SEARCH NEEDS  90 <= BETA MINIMUM < BETA MAXIMUM <= 180 DEGREES";
        lst(m);
        Put_Message_Line(m);
        return;
    }
    // Beta starts at 90 degrees or close to it, where the sine falls as the angle grows. So s_lo
    // is the larger sine and serves the upper limits of a' and c', while s_hi is the smaller one
    // and serves the lower limits.
    const float s_lo = std::sin(be_min), s_hi = std::sin(be_max), p = par.p;
    const float a_min = b_min * s_hi;
    // c' starts on the grid of a', one whole number of steps below it.
    int k = static_cast<int>(std::lround(std::clamp((b_min - 2.5f) * s_hi / p, -1.0e6f, 1.0e6f)));
    // Rounds the step count up, so that c' starts at 2.5 * s_hi or a little below. With b_min =
    // 7.5, s_hi = 0.8 and p = 0.4, k is 10, a' starts at 6.0 and c' at 2.0.
    if (p * k < (b_min - 2.5f) * s_hi) ++k;
    const float c_min = a_min - p * k;
    const float a_full = par.AMAX * s_lo, b_full = par.BMAX, c_full = par.CMAX * s_lo;
    float a_lim = a_full, b_lim = b_full, c_lim = c_full;
    if (par.OPTION == 0) {
        const float d1 = 1.0f / std::sqrt(o.Qf[1] - o.dQf[1]);
        const float L = 2.0f * d1 + 0.5f;
        b_lim = std::fmin(L, par.BMAX);
        a_lim = std::fmin(L, par.AMAX) * s_lo;
        c_lim = std::fmin(a_lim, c_full);
    }
    // Held within a range that fits an int. A limit below the start gives zero or a negative
    // number of steps.
    auto steps = [&](float lim, float lo) { return static_cast<int>(std::clamp((lim - lo) / p, -1.0f, 1.0e7f)); };
    par.mono_first_stage = 1;
    par.mono_boxes = par.mono_trials = 0;
    par.mono_stopped = false;
    const float a_show = std::fmin(a_lim / s_lo, par.AMAX), c_show = std::fmin(c_lim / s_lo, par.CMAX);
    lst("");
    lst(sp(3) + "SEARCH OF MONOCLINIC SOLUTION(S) WITHIN THE LIMITS ON LINEAR PARAMETERS");
    lst(sp(3) + rep(71, '*'));
    lst(sp(3) + "(SLIGHT TOLERANCE ACCEPTED):" + "  AMAX=" + fmt_fixed(a_show, 7, 3) + "   BMAX=" + fmt_fixed(b_lim, 7, 3) +
        "   CMAX=" + fmt_fixed(c_show, 7, 3));
    Report_Monoclinic_Limits(a_show, b_lim, c_show);
    for (;;) {
        par.mono_a_limit = std::fmin(a_lim / s_lo, par.AMAX);
        const int n_a = steps(a_lim, a_min), n_b = steps(b_lim, 2.5f), n_c = steps(c_lim, c_min);
        if (par.mono_first_stage == 0) {
            const float a = std::fmin(a_lim / s_hi, par.AMAX), b = b_lim, c = std::fmin(c_lim / s_hi, par.CMAX);
            lst("");
            lst(sp(12) + "====> EXTENSION OF THE SEARCH OF MONOCLINIC SOLUTION(S)");
            lst(sp(20) + "WITHIN THE LIMITS ON LINEAR PARAMETERS :");
            lst(sp(14) + "A MAX =" + fmt_fixed(a, 8, 3) + sp(6) + "B MAX =" + fmt_fixed(b, 8, 3) + sp(6) + "C MAX =" +
                fmt_fixed(c, 8, 3));
            Report_Monoclinic_Extension(a, b, c);
        }
        // Carries the result out of the scan: the scan stops at the first domain that returns
        // true, so the last value written tells whether the stage found a solution.
        bool found = false;
        scan_domains([&] {
            found = call_found([&] { Search_Monoclinic(a_min, n_a, n_b, c_min, n_c, be_max, be_min, 2.5f); });
            if (!found) lst(sp(36) + "NO SOLUTION");
            return found;
        });
        // The search gave up on its own bounds. This is tested before the question of a further
        // stage, because larger limits would only add boxes.
        if (par.mono_stopped) {
            const std::string m = par.mono_trials > Max_Monoclinic_Trials
                                      ? " THE MONOCLINIC SEARCH IS STOPPED: MORE THAN " +
                                            std::to_string(Max_Monoclinic_Trials) + " TRIAL CELLS (CHECK THE LIMITS ON BETA)"
                                      : " THE MONOCLINIC SEARCH IS STOPPED: MORE THAN " +
                                            std::to_string(Max_Monoclinic_Boxes) + " BOXES (CHECK THE LIMITS ON A, B, C)";
            lst(m);
            Put_Message_Line(m);
            return;
        }
        // With option 1 the first stage already covers the full limits, so there is nothing to
        // extend.
        if (found || par.OPTION == 1) return;
        if (a_lim >= a_full && b_lim >= b_full && c_lim >= c_full) return;
        // Limits beyond any volume of the search end the extensions too: every
        // box outside this stage's limits is then larger than V_top.
        const float c_low = std::fmax(c_min, 0.0f),
                    v_new = std::min({(a_lim - p) * 2.5f * c_low, a_min * (b_lim - p) * c_low, a_min * 2.5f * (c_lim - p)});
        // V = a' * b * c' / sin(beta) is at least a' * b * c', so these products bound the volume
        // from below. One product stands for each edge that can grow, with the other two at their
        // smallest.
        if (v_new > par.V_top) return;
        // The limits just covered are left in par for the next stage. Then each grows by 8 A up to
        // its full value, and c' also stays within a'.
        par.mono_first_stage = 0;
        par.mono_prev_a = a_lim;
        par.mono_prev_b = b_lim;
        par.mono_prev_c = c_lim;
        a_lim = std::fmin(a_lim + 8.0f, a_full);
        b_lim = std::fmin(b_lim + 8.0f, b_full);
        c_lim = std::min({c_lim + 8.0f, a_lim, c_full});
    }
}

// The triclinic stage: the domains around the estimated volume first, then
// above, then below, up to the first domain with a solution.
void search_triclinic_domains() {
    auto& st = state();
    auto& par = st.par;
    auto& o = st.obs;
    // V_max drops when an earlier system finds a solution, so with option 0 the triclinic search
    // looks below that volume.
    if (par.OPTION == 0) par.V_top = std::fmin(par.V_top, par.V_max);
    lst("");
    lst(sp(18) + "SEARCH OF TRICLINIC SOLUTION(S)");
    lst(sp(18) + rep(31, '*'));
    Report_Search_Header("TRICLINIC");
    if (o.N < Min_Triclinic_Lines) {
        const std::string m = "  TRICLINIC SEARCH SKIPPED: AT LEAST " + fmt_int(Min_Triclinic_Lines, 1) +
                              " LINES ARE NEEDED," + fmt_int(o.N, 2) + " LINES TO INDEX";
        lst("");
        lst(m);
        Put_Message_Line(m);
    } else {
        // One domain; true when it found a solution. Incremental unindexed
        // counts are run inside the search, hypothesis by hypothesis.
        auto one_domain = [&](float lo, float hi) {
            // The bounds go through the shared state as well as the arguments, and the walk over Z
            // below reads V_high back as the end of the domain just searched.
            par.V_low = lo;
            par.V_high = hi;
            domain_heading(lo, hi);
            Report_System_Title("TRICLINIC");
            const float vmax0 = par.V_max;
            if (par.N_IMP >= 0) par.U = par.N_IMP + 1;
            Search_Triclinic(par.V_low, par.V_high);
            // The search returns no result; a change in V_max is the sign of a solution.
            const bool found = std::fabs(par.V_max - vmax0) > 1.0e-6f;
            if (!found) lst(sp(36) + "NO SOLUTION");
            return found;
        };
        // The first domain is 30 percent to either side of the estimate: 700 to 1300 A^3 for an
        // estimate of 1000.
        const float v_lo = 0.7f * o.V_est, v_hi = 1.3f * o.V_est;
        auto near = [](float x, float y) { return std::fabs(x - y) <= 1.0e-6f; };
        // A range cut into domains of the step; true when a domain found a
        // solution. A side range whose ends are the bounds of the estimate or
        // of the search is one domain; the whole range VOLMIN..VOLMAX, searched
        // when the estimate lies outside it, is always cut.
        auto cut_range = [&](float lo, float hi, float step, bool whole = false) {
            if (!whole && (near(lo, v_lo) || near(lo, par.VOLMIN)) && (near(hi, v_hi) || near(hi, par.V_top)))
                return one_domain(lo, hi);
            const float w = hi - lo;
            if (!(w > 0.0f)) return false;
            // A range shorter than the step becomes one domain of its own width.
            const float s = std::fmin(step, w);
            // Bounded: VOLMAX is at most a few 10^4 A^3 in any sensible input.
            const double md = std::floor(w / (s - 1.0e-8f) - 1.0f);
            if (md > 1.0e6) return false;
            int m = static_cast<int>(md);
            // Adds the domain for the remainder. From 500 to 1400 with a step of 400, m goes from
            // 1 to 2 and the domains are 500 to 900, 900 to 1300 and 1300 to 1400.
            if ((m + 1) * s + 1.0e-6f < w) ++m;
            for (int k = 0; k <= m; ++k) {
                const float a = lo + k * s;
                if (a >= hi) break;
                if (one_domain(a, std::fmin(a + s, hi))) return true;
            }
            return false;
        };
        if (par.density == 1) {
            if (1.3f * o.V_est < par.VOLMIN || 0.7f * o.V_est > par.VOLMAX) {
                cut_range(par.VOLMIN, par.VOLMAX, 400.0f, true);
            } else {
                const float lo1 = std::fmax(par.VOLMIN, v_lo), hi1 = std::fmin(par.V_top, v_hi);
                // V_top may have been lowered below the range of the estimate by an earlier
                // solution; what is left is then searched as one domain.
                if (lo1 > hi1) {
                    one_domain(par.VOLMIN, par.V_top);
                } else if (!one_domain(lo1, hi1)) {
                    bool found = false;
                    // The volumes above come first, and those below follow only when none was
                    // found. A side is left out when the first domain already reached its limit.
                    if (!(std::fabs(hi1 - par.V_top) < 1.0e-6f)) found = cut_range(hi1, par.V_top, 400.0f);
                    if (!found && !(std::fabs(lo1 - par.VOLMIN) < 1.0e-6f)) cut_range(par.VOLMIN, lo1, 200.0f);
                }
            }
        } else {
            // Volume of one formula unit at the highest and at the lowest density allowed. A
            // weight of 100 with a density of 2.0 +- 0.1 gives 79.1 and 87.4 A^3, so Z = 4 covers
            // about 316 to 350.
            const float V1 = par.POIMOL / (0.602253f * (par.DENS + par.DELDEN));
            const float V2 = par.POIMOL / (0.602253f * (par.DENS - par.DELDEN));
            // One walk over the Z = 1..50 that `takes` admits, within lo..hi;
            // first_Z and stop_Z report the Z scanned first and the Z at which
            // the walk stopped (51 when none). The previous upper end carries
            // over the Z left out.
            auto walk = [&](float lo, float hi, auto takes, int& first_Z, int& stop_Z) {
                float prev = par.VOLMIN;
                first_Z = 0;
                stop_Z = 51;
                for (int Z = 1; Z <= 50; ++Z) {
                    if (!takes(Z)) continue;
                    if (std::fabs(prev - par.V_top) < 1.0e-8f) { stop_Z = Z; break; }
                    const float s = std::fmax(prev, Z * V1);
                    // Passes over a Z whose range was already covered, lies below VOLMIN or ends
                    // below lo. Moving prev to its upper end keeps the next Z from going back over
                    // it.
                    if (s > Z * V2 || par.VOLMIN > Z * V2 || Z * V2 < lo) {
                        prev = Z * V2;
                        continue;
                    }
                    if (s >= par.V_top || s > hi) { stop_Z = Z; break; }
                    if (first_Z == 0) first_Z = Z;
                    if (one_domain(s, std::fmin(Z * V2, par.V_top))) return true;
                    prev = par.V_high;
                }
                return false;
            };
            const float lo = std::fmax(par.VOLMIN, v_lo), hi = std::fmin(par.V_top, v_hi);
            int first_Z = 0, stop_Z = 51, f2 = 0, s2 = 0;
            // When the first walk scanned Z = 5 to 8 and stopped at 9, the second one takes 1 to 4
            // and 9 to 50. It is not needed when the first walk already had the whole range.
            if (!walk(lo, hi, [](int) { return true; }, first_Z, stop_Z) && !(lo == par.VOLMIN && hi == par.V_top)) {
                // The second walk over the whole range: the Z below the first
                // one scanned and those from the one the first walk stopped at.
                walk(par.VOLMIN, par.V_top, [&](int Z) { return Z < first_Z || Z >= stop_Z; }, f2, s2);
            }
        }
    }
    lst("");
    lst(sp(2) + "END OF SEARCH FOR TRICLINIC SOLUTIONS");
    lst(sp(2) + rep(37, '-'));
}

void search_sequence() {
    auto& st = state();
    auto& par = st.par;
    auto& o = st.obs;
    // Both start again at VOLMAX in every pass, so a solution found with one zero shift does not
    // narrow the search with another. V_max follows the solutions, and V_top is the ceiling for
    // the systems still to come.
    par.V_max = par.V_top = par.VOLMAX;
    const int U0 = std::abs(par.N_IMP) + 1;
    const int Ua = std::min(U0, o.N);
    const float a_min = o.d[Ua] - o.dd[Ua];
    // The step count of an absurd edge limit stays within the integer range.
    const int n_a = static_cast<int>(std::clamp((par.AMAX - a_min) / par.p + 1.0f, -1.0f, 1.0e7f));
    // The volume domains of Z = 1..50 formula units at the given density,
    // small to large, up to the first one whose search found a solution.
    auto density_domains = [&](auto&& search_domain) {
        const float V1 = par.POIMOL / (0.602253f * (par.DENS + par.DELDEN));
        const float V2 = par.POIMOL / (0.602253f * (par.DENS - par.DELDEN));
        float prev = par.VOLMIN;
        for (int Z = 1; Z <= 50; ++Z) {
            if (std::fabs(prev - par.V_top) < 1.0e-8f) break;
            // From some Z on the ranges overlap. With 79.1 and 87.4 A^3 per unit, Z = 10 ends at
            // 874 and Z = 11 would begin at 870, so it begins at 874.
            const float s = std::fmax(prev, Z * V1);
            if (s > Z * V2 || par.VOLMIN > Z * V2) {
                prev = Z * V2;
                continue;
            }
            if (s >= par.V_top) break;
            par.V_low = std::fmax(s, par.VOLMIN);
            par.V_high = std::fmin(Z * V2, par.V_top);
            domain_heading(par.V_low, par.V_high);
            if (search_domain()) break;
            prev = par.V_high;
        }
    };
    if (par.JC != 0) {
        lst("");
        lst(sp(18) + "SEARCH OF CUBIC SOLUTION(S)");
        lst(sp(18) + rep(27, '*'));
        Report_Search_Header("CUBIC");
        // The cubic search in the current domain; true when it found a solution.
        auto cubic_domain = [&] {
            const float vmax0 = par.V_max;
            search_call([&] {
                Search_Cubic(a_min, par.AMAX, n_a);
                // The runs with more unindexed lines that may follow then look only up to the best
                // volume so far.
                if (par.V_max < par.V_high) par.V_high = par.V_max;
            });
            const bool found = std::fabs(par.V_max - vmax0) > 1.0e-12f;
            if (!found) lst(sp(36) + "NO SOLUTION");
            return found;
        };
        if (par.density == 1) {
            par.V_low = par.VOLMIN;
            par.V_high = par.V_top;
            domain_heading(par.V_low, par.V_high);
            cubic_domain();
        } else {
            density_domains(cubic_domain);
        }
        lst("");
        lst(sp(2) + "END OF SEARCH FOR CUBIC SOLUTION(S)");
        lst(sp(2) + rep(35, '-'));
        // With a given density and option 1 the ceiling stays, and the lower symmetries are
        // searched over the full volume range.
        if (par.density == 1 || par.OPTION == 0) par.V_top = std::fmin(par.V_top, par.V_max);
    }
    // Step counts of the edges that start at 2.5 A, kept within the integer range.
    auto steps_from = [&](float lo, float hi) {
        return static_cast<int>(std::clamp((hi - lo) / par.p + 1.0f, -1.0f, 1.0e7f));
    };
    const int n_a2 = steps_from(2.5f, par.AMAX), n_c = steps_from(2.5f, par.CMAX);
    // Steps of 400 A^3 and one more for the remainder: 0 to 2500 gives seven, the last from 2400
    // to 2500. When the range is a whole number of steps, the extra one ends at once because V_top
    // is reached.
    const int n_shell = static_cast<int>(std::clamp((par.VOLMAX - par.VOLMIN) / 400.0f, 0.0f, 1.0e7f)) + 1;
    const float found_eps = par.density == 2 ? 1.0e-6f : 1.0e-12f;
    // The volume domains of a system, small to large, up to the first one
    // whose search found a solution.
    auto scan_domains = [&](auto&& search_domain) {
        if (par.density == 1) {
            float lo = par.VOLMIN;
            for (int i = 1; i <= n_shell; ++i) {
                if (par.V_top <= lo) break;
                par.V_low = lo;
                par.V_high = std::fmin(lo + 400.0f, par.V_top);
                domain_heading(par.V_low, par.V_high);
                if (search_domain()) break;
                lo = par.V_high;
            }
            return;
        }
        density_domains(search_domain);
    };
    // One call of a search in the current domain; true when it found a solution.
    auto call_found = [&](auto&& search) {
        // Kept from before the call, so that a solution from any of the runs inside search_call
        // counts.
        const float vmax0 = par.V_max;
        search_call([&] {
            search();
            // With option 1 the upper bound is left alone, and larger cells in the same domain are
            // still found.
            if (par.OPTION == 0 && par.V_max < par.V_high) par.V_high = par.V_max;
        });
        return std::fabs(par.V_max - vmax0) > found_eps;
    };
    if (par.JT != 0 || par.JH != 0) {
        if (par.OPTION == 0) par.V_top = std::fmin(par.V_top, par.V_max);
        lst("");
        lst(sp(18) + "SEARCH OF TETRAGONAL AND/OR HEXAGONAL SOLUTION(S)");
        lst(sp(18) + rep(49, '*'));
        Put_Message_Line("");
        Report_Search_Header("TETRAGONAL AND/OR HEXAGONAL");
        scan_domains([&] {
            bool tetragonal = false;
            if (par.JT != 0) {
                lst(sp(8) + "TETRAGONAL SYSTEM");
                lst(sp(8) + rep(17, '-'));
                Report_System_Title("TETRAGONAL");
                tetragonal = call_found([&] { Search_Tetra_Hexa(2.5f, n_a2, n_c, -1); });
                if (!tetragonal) lst(sp(36) + "NO SOLUTION");
                // When hexagonal is selected too, it is searched in this domain even after a
                // tetragonal solution. The two results are joined at the end, so either one stops
                // the scan.
                if (tetragonal && par.JH == 0) return true;
            }
            if (par.JH != 0) {
                lst(sp(8) + "HEXAGONAL SYSTEM");
                lst(sp(8) + rep(16, '-'));
                Report_System_Title("HEXAGONAL");
                if (call_found([&] { Search_Tetra_Hexa(2.5f, n_a2, n_c, 1); })) return true;
                lst(sp(36) + "NO SOLUTION");
            }
            return tetragonal;
        });
        lst("");
        lst(sp(2) + "END OF SEARCH FOR TETRAGONAL AND/OR HEXAGONAL SOLUTION(S)");
        lst(sp(2) + rep(57, '-'));
        if (par.JO != 0) {
            lst("");
            lst(sp(2) + "--- TIME FOR SEARCH DOWN TO TETRAGONAL AND/OR HEXAGONAL SYMMETRY:" + fmt_fixed(elapsed(), 10, 3) +
                " SEC");
            lst("");
        }
    }
    // b starts below line U+1, or below line U+2 when U+1 may be the
    // second order of line U.
    const int Ub = std::min(Ua + 1, o.N);
    float b_min = o.d[Ub] - o.dd[Ub];
    if (Ua + 2 <= o.N && std::fabs(2.0f * o.d[Ua + 1] - o.d[Ua]) <= o.dd[Ua] + 2.0f * o.dd[Ua + 1])
        b_min = o.d[Ua + 2] - o.dd[Ua + 2];
    if (par.JO != 0) {
        if (par.OPTION == 0) par.V_top = std::fmin(par.V_top, par.V_max);
        const int n_b = steps_from(b_min, par.BMAX);
        lst("");
        lst(sp(18) + "SEARCH OF ORTHORHOMBIC SOLUTION(S)");
        lst(sp(18) + rep(34, '*'));
        Put_Message_Line("");
        Report_Search_Header("ORTHORHOMBIC");
        scan_domains([&] {
            if (call_found([&] { Search_Orthorhombic(a_min, b_min, 2.5f, n_a, n_b, n_c); })) return true;
            lst(sp(36) + "NO SOLUTION");
            return false;
        });
        lst("");
        lst(sp(2) + "END OF SEARCH FOR ORTHORHOMBIC SOLUTION(S)");
        lst(sp(2) + rep(42, '-'));
        if (par.JM != 0) {
            Report_Search_Time(elapsed(), "ORTHORHOMBIC");
            lst("");
            lst(sp(2) + "--- TIME FOR SEARCH DOWN TO ORTHORHOMBIC SYMMETRY:" + fmt_fixed(elapsed(), 10, 3) + " SEC");
            lst("");
        }
    }
    // Done whether or not the monoclinic system is selected, so its limits reflect the solutions
    // of the systems before it.
    if (par.OPTION == 0) par.V_top = std::fmin(par.V_top, par.V_max);
    if (par.JM != 0) {
        lst("");
        lst(sp(18) + "SEARCH OF MONOCLINIC SOLUTION(S)");
        lst(sp(18) + rep(32, '*'));
        Put_Message_Line("");
        Report_Search_Header("MONOCLINIC");
        monoclinic_stages(scan_domains, call_found, b_min);
        lst("");
        lst(sp(2) + "END OF SEARCH FOR MONOCLINIC SOLUTIONS");
        lst(sp(2) + rep(38, '-'));
        if (par.JTR != 0) {
            lst("");
            lst(sp(2) + "--- TIME FOR SEARCH DOWN TO MONOCLINIC SYMMETRY:" + fmt_fixed(elapsed(), 10, 3) + " SEC");
            lst("");
            Report_Search_Time(elapsed(), "MONOCLINIC");
        }
    }
    if (par.JTR != 0) search_triclinic_domains();
}

void end_of_run() {
    auto& st = state();
    const float t = elapsed();
    lst(sp(2) + "--- T O T A L   CALCULATION TIME : " + fmt_fixed(t, 10, 3) + " SEC");
    Put_Message_Line(sp(2) + "--- T O T A L   CALCULATION TIME : " + fmt_fixed(t, 10, 3) + " SEC");
    Put_Message_Line("");
    // The two positions enclose the closing part of the listing, so they have to be taken right
    // before and right after its lines.
    st.store.P_close_start = st.listing.size();
    lst("");
    lst(sp(8) + "Bisectix04 : USEFUL REFERENCES");
    lst(sp(8) + "--------");
    lst(sp(10) + "* D. Louer and M. Louer, J. Appl. Cryst. 5 (1972) 271-275");
    lst(sp(10) + "* D. Louer and R. Vargas, J. Appl. Cryst. 15 (1982) 542-545");
    lst(sp(10) + "* A. Boultif and D. Louer, J. Appl. Cryst. 24 (1991) 987-993");
    st.store.P_close_end = st.listing.size();
    // Must come before the condensed file is opened again below, since that file appears under its
    // name only when it is complete.
    Commit_Listings();
    std::string file_part, dir;
    Split_File_Path(st.input_name, file_part, dir);
    Put_Message_Line("");
    Put_Message_Line("");
    Put_Message_Line(sp(10) + " >>>>> PLEASE READ THE Bisectix OUTPUT FILE: " +
                     file_part.substr(0, file_part.find('.')) + ".ind <<<<<");
    Put_Message_Line("");
    Put_Message_Line("");
    const std::string ucp = st.code + ".ucp";
    Put_Message_Line("");
    if (core::unit_open(22, ucp, core::Open_Status::Old, core::Open_Action::Read) != 0)
        Fatal_Stop("ERROR IN READING THE " + ucp + " FILE !");
    std::string rec;
    // Skips the lines ahead of the solutions: three from Bisectix_Main, then the INSTRM, WAVE and
    // heading records and the rule from Read_Input_File. A header line added or removed there
    // changes this count.
    for (int i = 0; i < 7; ++i)
        if (core::unit_read_line(22, rec) != 0) Fatal_Stop("ERROR IN READING THE " + ucp + " FILE !");
    int rows = 0;
    while (core::unit_read_line(22, rec) == 0) {
        // The heading is printed with the first solution, so that a run without one shows the
        // short message alone.
        if (rows == 0) {
            Put_Message_Line(rep(125, '-'));
            Put_Message_Line("");
            Put_Message_Line(sp(20) + " B I S E C T I X 0 4    S O L U T I O N (S)");
            Put_Message_Line("");
            Put_Message_Line("    a(A)    b(A)    c(A)    alfa    beta    gama   symmetry  Volume(A3)   zero_shift       "
                             "M(N)       F(N)       N     IMP");
            Put_Message_Line("");
        }
        Put_Message_Line(rec);
        ++rows;
    }
    if (rows == 0) {
        Put_Message_Line("                ! N O   S O L U T I O N !");
        Put_Message_Line("");
    } else {
        Put_Message_Line("");
        Put_Message_Line("");
        Put_Message_Line(rep(125, '-'));
        Put_Message_Line("");
    }
    core::unit_close(22);
    // Without a solution there is nothing to export or to sum up. The export files also need an
    // INSTRM value that is not negative.
    if (rows > 0) {
        if (st.par.INSTRM >= 0) Create_Export_Files(st.code);
        Write_Cell_Summaries(st.code);
    }
    Write_Default_Settings();
}

}  // namespace

// ---- Cubic search -------------------------------------------------------------

namespace {

struct Cubic_Frame {
    std::array<int, 8> IT{};
};

// For a cubic cell Q is N_hkl times one coefficient, so a single product per side replaces the sum
// over three axes.
inline bool admits(std::int64_t N_hkl, std::int64_t q_high, std::int64_t q_low, int i) {
    const auto& o = state().obs;
    return N_hkl * q_low - o.DQ[i] <= o.Q[i] && o.Q[i] <= N_hkl * q_high + o.DQ[i];
}

// Level-1 lists of a cubic box; false when the box is rejected.
bool Generate_Cubic_Lists(std::int64_t q_high, std::int64_t q_low, int level) {
    // Works like the orthorhombic lists, with one index order for each set of equivalent hkl: h >=
    // k >= l >= 0. Starting h at 1 leaves out 000. par.h5 and par.hN must fit the upper edge of
    // the box.
    auto& st = state();
    auto& o = st.obs;
    auto& L = st.lists;
    const int U = st.par.U;
    L.NU[level] = 0;
    for (int i = 1; i <= o.n; ++i) L.NC[level][i] = 0;
    const int h5 = st.par.h5, hN = st.par.hN;
    for (int h = 1; h <= h5; ++h)
        for (int k = 0; k <= h; ++k)
            for (int l = 0; l <= k; ++l) {
                const std::int64_t N_hkl = h * h + k * k + l * l;
                if (N_hkl * q_low - o.DQ[5] > o.Q[5]) break;
                if (N_hkl * q_high + o.DQ[1] < o.Q[1]) continue;
                for (int i = 1; i <= 5; ++i)
                    if (admits(N_hkl, q_high, q_low, i)) L.append(level, i, {h, k, l});
            }
    for (int i = 1; i <= 5; ++i)
        if (L.NC[level][i] == 0 && ++L.NU[level] == U) return false;
    if (o.n > 5) {
        for (int h = 1; h <= hN; ++h)
            for (int k = 0; k <= h; ++k)
                for (int l = 0; l <= k; ++l) {
                    const std::int64_t N_hkl = h * h + k * k + l * l;
                    if (N_hkl * q_low - o.DQ[o.N] > o.Q[o.N]) break;
                    if (o.n > o.N && N_hkl * q_high + o.DQ[o.n] < o.Q[o.n]) continue;
                    if (o.N >= 6 && N_hkl * q_high + o.DQ[6] >= o.Q[6])
                        for (int i = 6; i <= o.N; ++i)
                            if (admits(N_hkl, q_high, q_low, i)) L.append(level, i, {h, k, l});
                    if (o.n > o.N)
                        for (int i = o.n; i >= o.N + 1; --i)
                            if (admits(N_hkl, q_high, q_low, i)) L.append(level, i, {h, k, l});
                }
        for (int i = 6; i <= o.n; ++i)
            if (L.NC[level][i] == 0 && ++L.NU[level] == U) return false;
    }
    return true;
}

// Level k lists from level k-1; false when the half is rejected.
bool Filter_Cubic_Level(std::int64_t q_high, std::int64_t q_low, int k) {
    auto& st = state();
    return st.lists.filter_level(k, st.obs.n, st.par.U, [&](const Triple& t, int i) {
        const std::int64_t N_hkl = t.h * t.h + t.k * t.k + t.l * t.l;
        return admits(N_hkl, q_high, q_low, i);
    });
}

void cubic_descend(Cubic_Frame& f, float a_prev_level, int k) {
    auto& st = state();
    auto& par = st.par;
    // Half the width of the level before. From level 2 to level 7 an interval of p = 0.4 shrinks
    // from 0.2 to 0.00625.
    const float w = par.p / static_cast<float>(1 << (k - 1));
    for (int j = 1; j <= 2; ++j) {
        const float a_k = a_prev_level + (j - 1) * w;
        // Too close to the trial edge kept last; it would lead to nearly the same cell.
        if (std::fabs(a_k - par.trial_a) < 0.25f) continue;
        // Ends both halves, as the second one is larger; a cube that is too small skips just the
        // one half.
        if (a_k * a_k * a_k > par.V_high) return;
        const float a_hi = a_k + w;
        if (a_hi * a_hi * a_hi < par.V_low) continue;
        const auto q_high = static_cast<std::int64_t>(Q_Scale / (a_k * a_k));
        const auto q_low = static_cast<std::int64_t>(Q_Scale / (a_hi * a_hi));
        if (!Filter_Cubic_Level(q_high, q_low, k)) continue;
        ++f.IT[k];
        if (k < 7) {
            cubic_descend(f, a_k, k + 1);
        } else {
            // The middle of the last interval is tried as the edge. A merit of -1000 brings the
            // former trial edge back, so the failure does not hide the intervals around it.
            const float a_prev = par.trial_a;
            par.trial_a = a_k + w / 2.0f;
            Test_Trial_Cell(1, 1);
            if (st.sol.merit == -1000.0f) {
                par.trial_a = a_prev;
            } else {
                lst(" " + sp(35) + rep(9, '-'));
                lst("");
            }
        }
    }
}

}  // namespace

// Walks the edge in steps of p and sends each interval that passes the lists down the halving
// levels. V_low and V_high must be set by the caller. Solutions are not returned but show in the
// shared state.
void Search_Cubic(float a_min, float a_max, int n_steps) {
    auto& st = state();
    auto& par = st.par;
    auto& o = st.obs;
    Cubic_Frame f;
    st.store.T = 0;
    par.trial_a = 1000.0f;
    for (int s = 0; s < n_steps; ++s) {
        const float a0 = a_min + s * par.p, a1 = a0 + par.p;
        // An interval is dropped only when it lies wholly outside the volumes: its upper edge is
        // held against V_low, its lower edge against V_high and V_max.
        if (a0 > a_max || a1 * a1 * a1 < par.V_low || a0 * a0 * a0 > par.V_high || a0 * a0 * a0 > par.V_max) continue;
        par.h5 = static_cast<int>(a1 / o.d[5]);
        par.hN = static_cast<int>(a1 / o.d[o.N]);
        par.hall = o.n < o.N_all ? static_cast<int>(a1 / o.d[o.N_all]) : par.hN;
        const auto q_high = static_cast<std::int64_t>(Q_Scale / (a0 * a0));
        const auto q_low = static_cast<std::int64_t>(Q_Scale / (a1 * a1));
        if (!Generate_Cubic_Lists(q_high, q_low, 1)) continue;
        ++f.IT[1];
        cubic_descend(f, a0, 2);
    }
    Report_Dichotomy_Iterations(f.IT, 1, 7);
    lst(sp(16) + "ITERATION NUMBER AT EACH DICHOTOMY LEVEL :");
    std::string l = sp(12);
    for (int k = 1; k <= 7; ++k) l += fmt_int(f.IT[k], 8);
    lst(l);
}

// ---- Main -------------------------------------------------------------------

void Bisectix_Main(int argc, char** argv) {
    auto& st = state();
    auto& par = st.par;
    auto& o = st.obs;
    std::string arg;
    if (argc > 1) arg = std::string(argv[1]).substr(0, 256);
    // An argument of blanks only counts as none, and the name is then asked for.
    if (core::trim_right(arg).find_first_not_of(' ') == std::string_view::npos) arg.clear();
    Read_Settings_File();
    const std::string box = sp(7) + rep(46, '*');
    const std::string empty_box = sp(7) + "**" + sp(42) + "**";
    for (const std::string& l :
         {std::string(), box, std::string("       **    Program Bisectix06 (ver. 10 Nov. 2007)  **"),
          std::string("       **   POWDER PATTERN INDEXING WITH THE       **"),
          std::string("       **            DICHOTOMY METHOD              **"), empty_box,
          std::string("       **  after D. Louer and A. Boultif         **"),
          std::string("       **  J. Appl. Cryst. 24 (1991) 987-993     **"), empty_box, box, std::string(),
          std::string("   First author of the method:"), std::string("   Laboratoire de Chimie du Solide"),
          std::string("   Universite de Rennes"), std::string("   Rennes"), std::string("   France"), std::string(),
          std::string("   Second author of the method:"), std::string("   Departement de Physique"),
          std::string("   Universite de Constantine"), std::string("   Algerie"), std::string(),
          std::string("   Kestrel console build (bisectix06)"),
          std::string("                         November 2007               "), std::string()})
        Put_Message_Line(l);
    std::string name;
    if (!arg.empty()) {
        std::string a(core::trim_right(arg));
        // A name without quotes gets a pair, so that the next line can take one character off both
        // ends in either case.
        if (a.front() != '"' && a.back() != '"') a = '"' + a + '"';
        name = a.size() >= 2 ? a.substr(1, a.size() - 2) : std::string();
    } else {
        std::fputs(" => Please enter the name of the input file: ", stdout);
        std::fflush(stdout);
        // End of input is a blank answer.
        if (core::unit_read_line(core::Stdin_Unit, name) != 0) name.clear();
        name = name.substr(0, 256);
    }
    st.input_name = std::string(core::trim_right(name));
    st.code = File_Code(st.input_name);
    if (core::trim_right(st.input_name).empty() ||
        core::unit_open(7, st.input_name, core::Open_Status::Old, core::Open_Action::Read) != 0)
        Report_File_Error(st.input_name, 0);
    std::string msg;
    // Both appear under their names only when complete.
    if (core::unit_open_staged(8, st.code + ".ind", &msg) != 0)
        Fatal_Stop(" ! ERROR OPENING THE " + st.code + ".ind FILE ! " + msg);
    if (core::unit_open_staged(22, st.code + ".ucp", &msg) != 0)
        Fatal_Stop(" ! ERROR OPENING THE " + st.code + ".ucp FILE ! " + msg);
    Install_Stop_Handlers();
    core::unit_write_record(22, " Bisectix CONDENSED RESULTS: ");
    core::unit_write_record(22, "   . input  file: " + st.input_name);
    core::unit_write_record(22, "   . output file: " + st.code + ".ind");
    Put_Message_Line("");
    Put_Message_Line(" . input file        : " + st.input_name);
    Put_Message_Line(" . output file       : " + st.code + ".ind");
    Put_Message_Line("");
    Put_Message_Line(rep(80, '-'));
    Put_Message_Line("");
    Put_Message_Line("");
    st.store.S = 0;
    st.store.unrefined_first = false;
    par.final_box = true;
    Read_Input_File();
    st.store.F_count = 0;
    write_input_echo();
    // The volume domains follow the density only when weight, density and its error are all given;
    // with one of them zero the product is zero and density stays 1.
    par.density = par.POIMOL * par.DENS * par.DELDEN > 0.0001f ? 2 : 1;
    // The limits as read, put back at the start of each pass. The order here has to match the
    // indices used there.
    const float limits[] = {par.AMAX, par.BMAX, par.CMAX, par.VOLMIN, par.VOLMAX, par.BEMIN, par.BEMAX, par.p};
    par.n_passes = 1;
    if (std::abs(par.zero_mode) == 1) Detect_Zero_Shift();
    const int n_passes = par.n_passes;
    float applied = 0;  // the shift the lines carry
    for (int pass = 1; pass <= n_passes; ++pass) {
        par.AMAX = limits[0]; par.BMAX = limits[1]; par.CMAX = limits[2]; par.VOLMIN = limits[3];
        par.VOLMAX = limits[4]; par.BEMIN = limits[5]; par.BEMAX = limits[6]; par.p = limits[7];
        par.final_box = true;
        const float shift = par.zero_mode == -1 || par.zero_mode == 0 ? 0.0f : pass == 1 ? par.shift1 : par.shift2;
        o.shift = shift;
        // The lines still carry the shift of the pass before, so only the difference is added.
        // After a shift of 0.05, a second one of -0.03 needs -0.08.
        if (shift != 0.0f) apply_shift(shift - applied);
        applied = shift;
        // Fewer than two independent lines are left, so this pass has nothing to search; another
        // shift may still do better.
        if (!harmonic_check()) {
            lst_free("EXPERIMENTAL ERROR TOO LARGE !");
            Put_Message_Line(" EXPERIMENTAL ERROR TOO LARGE !");
            continue;
        }
        if (pass == 1) limits_box();
        // After the shift and the harmonic check, because both change the values or the order that
        // the whole numbers are made from.
        integer_forms();
        if (par.density == 2)
            lst(sp(2) + "MOLECULAR WEIGHT =" + fmt_fixed(par.POIMOL, 9, 4) + sp(2) + "MEASURED DENSITY =" +
                fmt_fixed(par.DENS, 8, 4) + " +- " + fmt_fixed(par.DELDEN, 7, 4) + " G CM(-3)");
        if (pass == 1) {
            lst("");
            lst(sp(12) + rep(60, '*'));
            lst(sp(12) + "**" + sp(56) + "**");
            lst(sp(12) + "**  ATTENTION  : VOS DONNEES SONT-ELLES IRREPROCHABLES ?  **");
            lst(sp(12) + "**  WARNING    : ARE YOUR DATA IRREPROACHABLE ?           **");
            lst(sp(12) + "**" + sp(56) + "**");
            lst(sp(12) + rep(60, '*'));
        }
        lst("");
        lst("");
        lst(par.OPTION == 0 ? sp(2) + "SELECTED OPTION  =====>  Bisectix04"
                            : sp(2) + "  SELECTED OPTION  =====>  Bisectix06 WITH EXTENDED (EXHAUSTIVE) SEARCH");
        lst("");
        lst("");
        if (par.zero_mode == -1) {
            lst("");
            lst("");
            lst("");
            lst(sp(10) + "THE SEARCH OF A ZERO-POINT SHIFT IS UNSUCCESSFUL. ");
            lst("");
        } else if (shift != 0.0f) {
            lst("");
            lst(sp(6) + rep(71, '='));
            lst(">>>>  SEARCH OF SOLUTIONS WITH A ZERO ERROR ON INPUT DATA =" + fmt_fixed(shift, 6, 3) + " Deg. 2Theta");
            lst("");
            lst(">>>>    " + sp(24) + "Search No. " + fmt_int(pass, 1) + " (" + fmt_int(pass, 1) + "/" +
                fmt_int(n_passes, 1) + ")");
            lst(sp(6) + rep(71, '='));
        }
        // In 64 bits: the magnitude of the most negative int and the
        // largest int plus one are no ints.
        const long long U = Tolerated_Lines(par.N_IMP) + 1;
        // With 20 lines, N_IMP = 19 gives U = 20 and is refused, while 18 goes on.
        if (o.n <= U) {
            const std::string where = " => N_IMP = " + std::to_string(par.N_IMP) + " read at line " +
                                      std::to_string(par.N_IMP_line) + " of " +
                                      std::string(core::trim_right(st.input_name));
            lst_free("The number of tolerated lines is equal or greater than");
            lst_free("the number of input lines !!");
            lst(where);
            // The closing part is left empty by giving it equal start and end positions, and the
            // listings are written out before the program ends.
            st.store.P_header = st.listing.size();
            st.store.P_close_start = st.store.P_close_end = st.listing.size();
            Commit_Listings();
            // Nothing can be searched: the listing keeps the message, the
            // screen gets it too, and the run fails.
            Put_Message_Line(" The number of tolerated lines is equal or greater than");
            Put_Message_Line(" the number of input lines !!");
            Put_Message_Line(where);
            formats::End_Program();
        }
        st.store.P_header = st.listing.size();
        search_sequence();
    }
    end_of_run();
}

}  // namespace kestrel::bisectix
