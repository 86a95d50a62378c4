// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of instrumental resolution files: the section of one pattern,
// of the kind its Res and Uni choose (the angle or energy table, the table
// with asymmetry, time of flight, constant wavelength and energy dispersive).
#include "kestrel/engine/patterns/resolution.hpp"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {

int Count_Line_Items(std::string_view text, char sep) {
    // Trimming first means that blanks at either end add no items. After that each separator
    // followed by something else opens a new item, so a run of separators counts once: "1  2 3"
    // has two such places and gives 3. The D2TOF branch uses this count to choose between its two
    // forms.
    const std::string_view t = core::trim(text);
    if (t.empty()) return 0;
    int n = 1;
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i] == sep && t[i + 1] != sep) ++n;
    return n;
}

namespace {

using core::Fmt_Target;

// A case-sensitive prefix test. substr cuts the key length down to what the text holds, so a line
// shorter than the key compares unequal. Because only the beginning is compared, a key that is the
// beginning of another key must be tested after the longer one.
bool starts(std::string_view s, std::string_view key) { return s.substr(0, key.size()) == key; }

// The guard is needed because substr throws when the position lies beyond the end: a bare "PROF"
// has 4 characters and the time-of-flight branch asks for what follows the fifth. Such a line
// gives an empty text here.
std::string_view after(std::string_view s, std::size_t n) { return n < s.size() ? s.substr(n) : std::string_view(); }

// A value beyond a 32-bit real (refused by the format layer) or written as
// Inf or NaN cannot be read: its keyword line is ignored like any other.
bool read_values(std::string_view text, std::initializer_list<Fmt_Target> targets) {
    // The span looks into the initializer list's own array, which lives only for the duration of
    // the call, so it must not be kept. A read that fails part way may already have stored some
    // values. That is why the keyword branches read into locals and copy them to the pattern only
    // after success. The locals start at 0 because a "/" may end the list early and leave the
    // remaining targets as they were.
    const std::span<const Fmt_Target> t(targets.begin(), targets.size());
    return core::list_read(text, t) == 0 && core::targets_finite(t);
}

// The reading of one pattern's section from unit 13.
class Irf_Reader {
public:
    // k counts patterns from 1 and slot_ from 0. No range test is made here: Read_Irf_File has
    // checked k against NPATT before it builds the reader. The reader holds references, so what it
    // reads goes straight into the job's state.
    Irf_Reader(Engine_Job& job, int k)
        : job_(job),
          slot_(k - 1),
          irf_(job.state.r.irf),
          d_(irf_.pattern[static_cast<std::size_t>(slot_)]),
          p_(job.state.r.pattern[static_cast<std::size_t>(slot_)]),
          name_(core::trim_right(engine_session().files.Resolution_Files[static_cast<std::size_t>(slot_)])) {}

    // A line as it comes (cut to 132 characters); false at the end of the file.
    bool raw(std::string& line) {
        // The blanks give the record read its full buffer length, and the previous line's text
        // goes away with them. The line count grows only after a successful read, so at the end of
        // the file where() still names the last line that was read.
        line.assign(Irf_Line_Length, ' ');
        if (core::unit_read_record(Resolution_Unit, line) != 0) return false;
        ++irf_.Lines_Read;
        line.resize(core::trim_right(line).size());
        return true;
    }

    // The next line where a keyword may stand: left-adjusted, with comment
    // and blank lines passed over.
    bool keyword_line(std::string& line) {
        for (;;) {
            if (!raw(line)) return false;
            // trim returns a view into line itself, so a separate string is built before line is
            // replaced.
            line = std::string(core::trim(line));
            if (line.empty() || line[0] == '!' || line[0] == '#') continue;
            return true;
        }
    }

    // Values that run over as many lines as they need (a free-format read).
    bool free_values(std::span<const Fmt_Target> targets) {
        // The targets are filled in order, whatever the line breaks. For two rows of three numbers
        // there are six targets: a first line of four numbers leaves done at 4, and the next line
        // is offered only the last two. With no targets the loop does not run and no line is
        // consumed, so a table of 0 rows succeeds at once.
        std::size_t done = 0;
        std::string line;
        while (done < targets.size()) {
            if (!raw(line)) return false;
            std::size_t got = 0;
            // A positive code is a value that does not read and refuses the whole run. A negative
            // code means that the line ran out first, and the loop goes on with the next line.
            // Only the values obtained from this line are tested for being finite, with got held
            // within the targets that were left.
            const int rc = core::list_read(line, targets.subspan(done), got);
            if (rc > 0 || !core::targets_finite(targets.subspan(done, std::min(got, targets.size() - done))))
                return false;
            done += got;
            if (rc == 0) return true;  // filled, or ended by "/"
        }
        return true;
    }

    std::string where() const {
        // Lines_Read is kept in the shared resolution data and not in the reader, so the numbering
        // carries on when the next pattern continues in the same open file.
        return " => Resolution file " + name_ + ", line " + std::to_string(irf_.Lines_Read) + ": ";
    }
    // A line that is passed over: a screen line naming it.
    void ignored(std::string_view what) const { Write_Message(where() + std::string(what)); }
    // A section that cannot be used: the engine's error, naming the line.
    void fail(std::string_view what) const { engine_session().error.set(where() + std::string(what)); }

    // One table serves all the lists of a pattern. They share X and Count and each fills its own
    // columns, so a list read later in the section sets X and Count again.
    Irf_Table_Data& table() { return d_.Irf_Table.ref(); }

    // A row count: false (with the error set) when outside 0..400.
    bool count_fits(int n) const {
        // This must come before any row is addressed, as the callers index the table's columns up
        // to n - 1. Zero rows are accepted.
        if (n >= 0 && n <= Irf_Max_Rows) return true;
        fail("a table of " + std::to_string(n) + " rows is refused (at most " + std::to_string(Irf_Max_Rows) +
             " rows)");
        return false;
    }

    bool table_section(bool with_asymmetry);
    bool tof_section();
    bool cw_section();
    bool line_by_line_list(std::string_view line, bool with_shift);
    bool free_list(std::string_view line, std::size_t from, int kind);

    Engine_Job& job_;
    // Members are initialised in the order of their declaration, not in that of the constructor's
    // list: slot_ and irf_ must stay ahead of d_, and slot_ ahead of p_, since those are built
    // from them.
    int slot_;
    Irf_Data& irf_;
    Irf_Pattern_Data& d_;
    Pattern_Control& p_;
    std::string name_;
};

// WAVE: Lambda1 Lambda2 Ratio, the weight of Lambda1 set to 1.
void read_wave(Irf_Reader& in, std::string_view line) {
    float l1 = 0, l2 = 0, ratio = 0;
    // Nothing is stored until all three values have read, so a bad line leaves the wavelengths and
    // the flag untouched. The flag later becomes Irf_Gives_Lambda, which tells the control-file
    // reader that the wavelengths come from here.
    if (!read_values(after(line, 4), {&l1, &l2, &ratio})) return in.ignored("the values of WAVE do not read; line ignored");
    in.p_.Lambda1 = l1;
    in.p_.Lambda2 = l2;
    in.p_.Lambda_Weight = {1.0f, ratio};
    in.d_.Irf_Has_Wave = true;
}

void read_s2enrg(Irf_Reader& in, std::string_view line) {
    float a = 0, b = 0, c = 0;
    if (!read_values(after(line, 6), {&a, &b, &c})) return in.ignored("the values of S2ENRG do not read; line ignored");
    in.d_.Dtt1_i = a;
    in.d_.Dtt2_i = b;
    in.d_.Zero_i = c;
}

// Kinds A (Res 4) and B (Res 8): keyword lines, the row count, the rows.
bool Irf_Reader::table_section(bool with_asymmetry) {
    std::string line;
    for (;;) {
        // Unlike the time-of-flight section, reaching the end of the file here is an error,
        // because the row count is required.
        if (!keyword_line(line)) {
            fail("the file ends before the number of rows of its table");
            return false;
        }
        // The first line that is not one of the accepted keywords ends the loop and is taken as
        // the row count. An unknown keyword therefore refuses the section, and so does S2ENRG in a
        // Res 8 file, where it is not accepted.
        if (starts(line, "WAVE")) read_wave(*this, line);
        else if (!with_asymmetry && starts(line, "S2ENRG")) read_s2enrg(*this, line);
        else break;
    }
    int n = 0;
    if (!read_values(line, {&n})) {
        fail("the number of rows of the table does not read");
        return false;
    }
    if (!count_fits(n)) return false;
    Irf_Table_Data& t = table();
    t.Count = n;
    // The addresses of all the cells are collected row by row, then filled by one free-format
    // read, so a row may be spread over several lines. Two rows make 6 targets for Res 4 and 10
    // for Res 8, where S_L and D_L follow the three common columns.
    std::vector<Fmt_Target> targets;
    targets.reserve(static_cast<std::size_t>(n) * 5);
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        targets.insert(targets.end(), {&t.X[i], &t.Gauss[i], &t.Lorentz[i]});
        if (with_asymmetry) targets.insert(targets.end(), {&t.S_L[i], &t.D_L[i]});
    }
    if (!free_values(targets)) {
        fail("the rows of the table do not read (" + std::to_string(n) + " rows of " +
             std::to_string(with_asymmetry ? 5 : 3) + " numbers expected)");
        return false;
    }
    return true;
}

// LIST_SIG_GAM_ALF_BET and its _SHIFT form: one row per line; a row that
// does not read ends the run.
bool Irf_Reader::line_by_line_list(std::string_view line, bool with_shift) {
    int n = 0;
    // The number skipped is the length of the keyword, 26 characters with _SHIFT and 20 without.
    // If the count does not read, true is returned so that the section goes on, and the rows that
    // follow are then met as ordinary lines by the caller's loop.
    if (!read_values(after(line, with_shift ? 26 : 20), {&n})) {
        ignored("the row count of the list does not read; line ignored");
        return true;
    }
    if (!count_fits(n)) return false;
    const Run_Header& h = job_.state.kept.header;
    // An echo unit of 0 stands for no echo. The keyword line and each row accepted are then copied
    // to that unit, the rows with their number in front.
    const int echo = h.Print_Pcr && h.Echo_Unit > 0 ? h.Echo_Unit : 0;
    if (echo > 0) core::unit_write_record(echo, core::trim_right(line));
    Irf_Table_Data& t = table();
    t.Count = n;
    std::string row;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        // Rows are taken with raw, not keyword_line, so a comment or blank line among them is not
        // passed over but counts as a row.
        bool ok = raw(row);
        // Kept apart because ok is reused for the result of reading the numbers; the message has
        // to tell a file that ended from a row that does not read.
        const bool at_end = !ok;
        if (ok) {
            // Cleared before the read, so that the form without shifts leaves no value of an
            // earlier list in this row, nor does a row ended early by "/".
            t.Shift[i] = 0.0f;
            ok = with_shift ? read_values(row, {&t.X[i], &t.Gauss[i], &t.Lorentz[i], &t.Alpha[i], &t.Beta[i], &t.Shift[i]})
                            : read_values(row, {&t.X[i], &t.Gauss[i], &t.Lorentz[i], &t.Alpha[i], &t.Beta[i]});
        }
        if (!ok) {
            const std::string text =
                with_shift ? " => Error reading the LOOKUP table with items: d-spacing, sigma^2, gamma, alpha, beta & Shift"
                           : " => Error reading the LOOKUP table with items: d-spacing, sigma^2, gamma, alpha & beta";
            const std::string at = where() + (at_end ? "the file ends before " : "") + "row " +
                                   std::to_string(i + 1) + " of " + std::to_string(n) + " of the table";
            core::unit_write_record(Listing_Unit, text);
            core::unit_write_record(Listing_Unit, at);
            Write_Message(at);
            Stop_Warning_Box(text, 1);
            return false;  // reached only where the stop does not end the program
        }
        if (echo > 0) core::unit_write_record(echo, core::fmt_int(static_cast<long long>(i) + 1, 8) + "  " + row);
    }
    // The flags are raised only after the last row, so a list that stops half way is not announced
    // as usable even though Count and some rows have been stored.
    d_.Irf_Has_Sigma_Gamma_Table = d_.Irf_Has_Alpha_Beta_Table = true;
    if (with_shift) d_.Irf_Has_Shift_Table = true;
    return true;
}

// LISTALFBET (columns alpha, beta), LIST_SHIFT (shift), LISTSIGGAM (sigma^2,
// gamma): one free-format read of the rows; the flag when all read, the
// section refused when they do not.
bool Irf_Reader::free_list(std::string_view line, std::size_t from, int kind) {
    int n = 0;
    // As in the line-by-line lists, an unreadable count only drops the keyword line, while a count
    // out of range or rows that do not read refuse the section.
    if (!read_values(after(line, from), {&n})) {
        ignored("the row count of the list does not read; line ignored");
        return true;
    }
    if (!count_fits(n)) return false;
    Irf_Table_Data& t = table();
    t.Count = n;
    std::vector<Fmt_Target> targets;
    targets.reserve(static_cast<std::size_t>(n) * 3);
    // X leads each row and kind selects what follows it: 0 for alpha and beta, 1 for the shift
    // alone, any other value for sigma^2 and gamma. With kind 1 and 3 rows the read expects 6
    // numbers, with the other kinds 9.
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        targets.push_back(&t.X[i]);
        if (kind == 0) targets.insert(targets.end(), {&t.Alpha[i], &t.Beta[i]});
        else if (kind == 1) targets.push_back(&t.Shift[i]);
        else targets.insert(targets.end(), {&t.Gauss[i], &t.Lorentz[i]});
    }
    // A list that does not read in full is refused, as a short table is:
    // the pattern would otherwise be refined without the list its file gives.
    if (!free_values(targets)) {
        fail("the rows of the list do not read in full (" + std::to_string(n) + " rows of " +
             std::to_string(kind == 1 ? 2 : 3) + " numbers expected)");
        return false;
    }
    if (kind == 0) d_.Irf_Has_Alpha_Beta_Table = true;
    else if (kind == 1) d_.Irf_Has_Shift_Table = true;
    else d_.Irf_Has_Sigma_Gamma_Table = true;
    return true;
}

// Kind C: time of flight, up to a line beginning "END" or the end of the file.
bool Irf_Reader::tof_section() {
    std::string line;
    // The end of the file closes the section as well as END does, and both give success. END
    // itself is consumed, so a following pattern that shares the file starts on the line after it.
    while (keyword_line(line)) {
        if (starts(line, "END")) break;
        const int res = p_.Res;
        auto not_read = [&](std::string_view key) { ignored("the values of " + std::string(key) + " do not read; line ignored"); };
        if (starts(line, "JOBT")) {
            std::string w(6, ' ');
            if (!read_values(after(line, 4), {&w})) {
                not_read("JOBT");
                continue;
            }
            // The tests run in sequence and later ones override earlier ones. "tofc" also begins
            // with "tof", so Job becomes -1 and then -3. Lower-case "tof" sets -1 in every case,
            // whereas upper-case "TOF" leaves a Job that is already -3 as it is.
            if (starts(w, "tof")) p_.Job = -1;
            if (starts(w, "TOF") && p_.Job != -3) p_.Job = -1;
            if (starts(w, "tofc") || starts(w, "TOFC")) p_.Job = -3;
        } else if (starts(line, "NPROF") || starts(line, "PROF")) {
            int npr = 0;
            if (read_values(after(line, 5), {&npr})) p_.Npr = npr;
            else not_read(starts(line, "NPROF") ? "NPROF" : "PROF");
        } else if (starts(line, "ZD2TOF")) {
            // The zero comes first on this line, while D2TOF has it last. With Res 6 only two
            // values are read, so b stays 0 and Dtt2_i is set to 0.
            float z = 0, a = 0, b = 0;
            if (res == 5) {
                if (!read_values(after(line, 6), {&z, &a, &b})) {
                    not_read("ZD2TOF");
                    continue;
                }
            } else if (res == 6) {
                if (!read_values(after(line, 6), {&z, &a})) {
                    not_read("ZD2TOF");
                    continue;
                }
            } else {
                ignored("ZD2TOF is used only with Res 5 or 6; line ignored");
                continue;
            }
            d_.Zero_i = z;
            d_.Dtt1_i = a;
            d_.Dtt2_i = b;
        } else if (starts(line, "D2TOF")) {
            // For Res 6 the keyword alone selects profile 10 and no number on the line is read.
            if (res == 6) {
                p_.Npr = 10;
            } else if (res == 5) {
                float a = 0, b = 0, z = 0;
                const std::string_view rest = after(line, 5);
                // The zero is optional, so the items are counted first. "D2TOF 5000 -1.2 3.4" has
                // three and sets Zero_i to 3.4; with two items, or more than three, only the first
                // two are read and Zero_i keeps its value.
                const bool three = Count_Line_Items(rest) == 3;
                if (three ? !read_values(rest, {&a, &b, &z}) : !read_values(rest, {&a, &b})) {
                    not_read("D2TOF");
                    continue;
                }
                d_.Dtt1_i = a;
                d_.Dtt2_i = b;
                if (three) d_.Zero_i = z;
            } else {
                ignored("D2TOF is used only with Res 5 or 6; line ignored");
            }
        } else if (starts(line, "TOFRG")) {
            float a = 0, s = 0, b = 0;
            if (!read_values(after(line, 5), {&a, &s, &b})) {
                not_read("TOFRG");
                continue;
            }
            p_.Thmin = a;
            p_.Step = s;
            p_.Thmax = b;
            // The abscissa limits follow the range as well, since the reading of pattern data
            // tests its points against Range_Min and Range_Max.
            p_.Range_Min = a;
            p_.Range_Max = b;
            d_.Irf_Has_Range = true;
        } else if (starts(line, "D2TOT")) {
            float v[4] = {};
            if (!read_values(after(line, 5), {&v[0], &v[1], &v[2], &v[3]})) {
                not_read("D2TOT");
                continue;
            }
            d_.Dtt1t_i = v[0];
            d_.Dtt2t_i = v[1];
            d_.xcross_i = v[2];
            d_.wcross_i = v[3];
        } else if (starts(line, "ZD2TOT")) {
            float v[5] = {};
            if (!read_values(after(line, 6), {&v[0], &v[1], &v[2], &v[3], &v[4]})) {
                not_read("ZD2TOT");
                continue;
            }
            d_.Zerot_i = v[0];
            d_.Dtt1t_i = v[1];
            d_.Dtt2t_i = v[2];
            d_.xcross_i = v[3];
            d_.wcross_i = v[4];
        } else if (starts(line, "TWOTH")) {
            float v = 0;
            if (read_values(after(line, 5), {&v})) d_.TwoThetaBank = v;
            else not_read("TWOTH");
        } else if (starts(line, "SIGMA")) {
            float v[3] = {};
            if (!read_values(after(line, 5), {&v[0], &v[1], &v[2]})) {
                not_read("SIGMA");
                continue;
            }
            // The coefficients stand on the line from the highest index down to 0, here and for
            // GAMMA.
            d_.Sig2_i = v[0];
            d_.Sig1_i = v[1];
            d_.Sig0_i = v[2];
        } else if (starts(line, "GAMMA")) {
            float v[3] = {};
            if (!read_values(after(line, 5), {&v[0], &v[1], &v[2]})) {
                not_read("GAMMA");
                continue;
            }
            d_.Gamma2_i = v[0];
            d_.Gamma1_i = v[1];
            d_.Gamma0_i = v[2];
        } else if (starts(line, "ALFBE") || starts(line, "ALFBT")) {
            // Both keywords have the same layout, with alpha and beta alternating: index 0 of
            // each, then index 1 of each. Only the set of fields that receives them differs.
            const bool thermal = starts(line, "ALFBT");
            float v[4] = {};
            if (!read_values(after(line, 5), {&v[0], &v[1], &v[2], &v[3]})) {
                not_read(thermal ? "ALFBT" : "ALFBE");
                continue;
            }
            if (thermal) {
                d_.Alpha0t_i = v[0];
                d_.Beta0t_i = v[1];
                d_.Alpha1t_i = v[2];
                d_.Beta1t_i = v[3];
            } else {
                d_.Alpha0_i = v[0];
                d_.Beta0_i = v[1];
                d_.Alpha1_i = v[2];
                d_.Beta1_i = v[3];
            }
        } else if (starts(line, "LIST_SIG_GAM_ALF_BET_SHIFT")) {
            // This longer keyword has to be tested before the shorter one, which is its beginning.
            // In the other order the text after 20 characters would be "_SHIFT" and the count,
            // which does not read as a number, and the list would be dropped.
            if (!line_by_line_list(line, true)) return false;
        } else if (starts(line, "LIST_SIG_GAM_ALF_BET")) {
            if (!line_by_line_list(line, false)) return false;
        } else if (starts(line, "LISTALFBET")) {
            if (!free_list(line, 10, 0)) return false;
        } else if (starts(line, "LIST_SHIFT")) {
            if (!free_list(line, 10, 1)) return false;
        } else if (starts(line, "LISTSIGGAM")) {
            if (!free_list(line, 10, 2)) return false;
        }
        // Any other line is passed over.
    }
    return true;
}

// Kind D: constant wavelength and energy dispersive, up to the resolution line.
bool Irf_Reader::cw_section() {
    std::string line;
    for (;;) {
        if (!keyword_line(line)) {
            fail("the file ends before its resolution parameters (U V W X Y Z)");
            return false;
        }
        auto not_read = [&](std::string_view key) { ignored("the values of " + std::string(key) + " do not read; line ignored"); };
        if (starts(line, "JOBT")) {
            std::string w(6, ' ');
            if (!read_values(after(line, 4), {&w})) {
                not_read("JOBT");
                continue;
            }
            // The order matters as for time of flight: "xrc" passes the "xr" test first, giving 0,
            // and then ends at 2. The upper-case short words respect a more specific Job already
            // set: "NEUT" leaves 3 and "XR" leaves 2, while "neut" and "xr" replace them.
            if (starts(w, "neuc") || starts(w, "NEUC")) p_.Job = 3;
            if (starts(w, "neut")) p_.Job = 1;
            if (starts(w, "NEUT") && p_.Job != 3) p_.Job = 1;
            if (starts(w, "xr")) p_.Job = 0;
            if (starts(w, "XR") && p_.Job != 2) p_.Job = 0;
            if (starts(w, "xrc") || starts(w, "XRC")) p_.Job = 2;
        } else if (starts(line, "WAVE")) {
            read_wave(*this, line);
        } else if (starts(line, "THRG") || starts(line, "ENRG")) {
            float a = 0, s = 0, b = 0;
            if (!read_values(after(line, 4), {&a, &s, &b})) {
                // The message takes the keyword from the line itself, as THRG and ENRG share this
                // branch.
                not_read(line.substr(0, 4));
                continue;
            }
            p_.Thmin = a;
            p_.Step = s;
            p_.Thmax = b;
            d_.Irf_Has_Range = true;
        } else if (starts(line, "S2ENRG")) {
            read_s2enrg(*this, line);
        } else if (starts(line, "TWOTH")) {
            float v = 0;
            if (read_values(after(line, 5), {&v})) d_.TwoThetaBank = v;
            else not_read("TWOTH");
        } else if (starts(line, "CTHM")) {
            float v = 0;
            if (!read_values(after(line, 4), {&v})) {
                not_read("CTHM");
                continue;
            }
            p_.Cthm = v;
            d_.Irf_Has_Cthm = true;
        } else if (starts(line, "RKK")) {
            float v = 0;
            if (!read_values(after(line, 3), {&v})) {
                not_read("RKK");
                continue;
            }
            p_.Rpolarz = v;
            d_.Irf_Has_Polarisation = true;
        } else if (starts(line, "GEOM")) {
            std::string w(6, ' ');
            if (!read_values(after(line, 4), {&w})) {
                not_read("GEOM");
                continue;
            }
            d_.Irf_Has_Geometry = true;
            // The number after the word, found on the line in lower case first.
            auto number_after = [&](std::string_view low, std::string_view up, float& value) {
                // The whole line is searched, and the two spellings have equal length, so
                // low.size() serves for both. In "GEOM SYNC 0.95" the word is found at position 5
                // and the number is read from position 9. The target is written only on success,
                // so otherwise the pattern keeps the value it had.
                std::size_t at = line.find(low);
                if (at == std::string::npos) at = line.find(up);
                float v = 0;
                if (at == std::string::npos || !read_values(after(line, at + low.size()), {&v})) {
                    ignored("the number after " + std::string(up) + " does not read; it is not used");
                    return false;
                }
                value = v;
                return true;
            };
            if (starts(w, "brag") || starts(w, "BRAG")) {
                p_.Ilo = 0;
            } else if (starts(w, "deby") || starts(w, "DEBY")) {
                p_.Ilo = -2;
            } else if (starts(w, "sync") || starts(w, "SYNC")) {
                p_.Ilo = 3;
                // The geometry code stays set even if the number is absent; only the polarisation
                // flag depends on it, so the control file's value is not displaced by one that was
                // never read.
                if (number_after("sync", "SYNC", p_.Rpolarz)) d_.Irf_Has_Polarisation = true;
            } else if (starts(w, "psd") || starts(w, "PSD")) {
                p_.Ilo = 1;
                number_after("psd", "PSD", p_.PSD);
            } else if (starts(w, "trmb") || starts(w, "TRMB")) {
                p_.Ilo = 2;
            } else if (starts(w, "trmf") || starts(w, "TRMF")) {
                p_.Ilo = 4;
                number_after("trmf", "TRMF", p_.PSD);
            }
        } else if (starts(line, "PROF")) {
            int npr = 0;
            float v[3] = {};
            if (!read_values(after(line, 4), {&npr, &v[0], &v[1], &v[2]})) {
                not_read("PROF");
                continue;
            }
            p_.Npr = npr;
            if (npr != 7) {
                // The starting shape values go to every phase of this pattern. With "PROF 5 0.3
                // 0.01 0.02" each phase gets 0.3 in parameter 16, 0.01 in 14 and 0.02 in 15. For
                // profile 7 the three numbers must still read but are not used.
                auto& block = job_.state.r.phase_params[static_cast<std::size_t>(slot_)].ref();
                for (auto& phase : block.Par_Value) {
                    phase[16] = v[0];  // Shape1
                    phase[14] = v[1];  // X
                    phase[15] = v[2];  // Y
                }
            }
        } else if (starts(line, "ASYM")) {
            float sl = 0, dl = 0;
            if (!read_values(after(line, 4), {&sl, &dl})) {
                not_read("ASYM");
                continue;
            }
            // A single pair of asymmetry values is stored as a table of one row, in the same
            // columns that the Res 8 table fills.
            Irf_Table_Data& t = table();
            t.S_L[0] = sl;
            t.D_L[0] = dl;
            t.Count = 1;
            d_.Irf_Has_Asymmetry = true;
        } else {
            // No keyword marks this line: whatever matches none of the tests above is taken as the
            // six parameters and ends the section. A misspelt keyword therefore refuses the file
            // here instead of being passed over.
            auto& u = d_.UVWXYZ;
            std::array<float, 6> v{};
            if (!read_values(line, {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]})) {
                fail("the resolution parameters U V W X Y Z do not read");
                return false;
            }
            u[0] = v;
            std::string second;
            std::array<float, 6> v2{};
            // The second set is optional and must stand on the very next line, because raw does
            // not skip comments. If six numbers do not read there, the first set is used for both.
            // Reading into v2 first keeps a partly read line out of UVWXYZ.
            if (raw(second) && read_values(second, {&v2[0], &v2[1], &v2[2], &v2[3], &v2[4], &v2[5]})) u[1] = v2;
            else u[1] = u[0];
            return true;
        }
    }
}

}  // namespace

void Read_Irf_File(Engine_Job& job, int k) {
    Engine_Session& s = engine_session();
    Irf_Data& irf = job.state.r.irf;
    if (k < 1 || k > NPATT) {
        s.error.set("The external instrumental function can be given only for " + core::fmt_int(NPATT, 3) +
                    " patterns!");
        return;
    }
    auto close_file = [&] {
        core::unit_close(Resolution_Unit);
        irf.Keep_Open = false;
    };
    // Patterns that share a file are read one after another from the same open unit. When the
    // previous call left it open, reading resumes where that section ended: the title is not read
    // again and the line count goes on. This relies on calls in increasing order of k.
    if (!irf.Keep_Open || !core::unit_is_open(Resolution_Unit)) {
        irf.Keep_Open = false;
        Open_Job_File(13, k, 0);
        if (s.error.Engine_Error_Flag) return;
        irf.Lines_Read = 0;
        std::string title(Irf_Line_Length, ' ');
        if (core::unit_read_record(Resolution_Unit, title) == 0) ++irf.Lines_Read;
        else title.clear();
        irf.Title = std::string(core::trim_right(title));
    }
    Irf_Reader in(job, k);
    Irf_Pattern_Data& d = in.d_;
    // Cleared before the section is read, so a keyword that was present at an earlier reading but
    // is absent now does not still count as given.
    d.Irf_Has_Wave = d.Irf_Has_Polarisation = d.Irf_Has_Range = d.Irf_Has_Cthm = d.Irf_Has_Geometry =
        d.Irf_Has_Asymmetry = d.Irf_Has_Sigma_Gamma_Table = d.Irf_Has_Alpha_Beta_Table = d.Irf_Has_Shift_Table =
            false;
    Pattern_Control& p = in.p_;
    bool ok = false;
    // Res 4 and 8 choose a table whatever Uni is; Uni is looked at only for the other values of
    // Res.
    if (p.Res == 4) ok = in.table_section(false);
    else if (p.Res == 8) ok = in.table_section(true);
    else if (p.Uni == 1) ok = in.tof_section();
    else ok = in.cw_section();
    if (!ok) {
        close_file();
        return;
    }
    // The test avoids touching the table of a pattern whose section filled none. Ordered tells
    // whether X never decreases over the rows in use; equal neighbours still count as ordered, and
    // so do 0 or 1 rows.
    if (d.Irf_Table.materialised()) {
        Irf_Table_Data& t = d.Irf_Table.ref();
        const int rows = std::min(t.Count, Irf_Max_Rows);
        t.Ordered = std::is_sorted(t.X.begin(), t.X.begin() + rows);
    }
    // As k counts from 1, index k is the next pattern and k - 1 this one. In the condition below,
    // the tests of k against n and NPATT must stay ahead of the look-ups, because they keep index
    // k inside the arrays for the last pattern.
    const int n = job.Pattern_Count();
    const auto& names = s.files.Resolution_Files;
    // The next pattern names a file only when its Res is not 0 (a name kept
    // from an earlier job does not count).
    if (n <= 1 || k >= n || k >= NPATT || job.state.r.pattern[static_cast<std::size_t>(k)].Res == 0 ||
        core::trim_right(names[static_cast<std::size_t>(k - 1)]) != core::trim_right(names[static_cast<std::size_t>(k)]))
        close_file();
    else
        irf.Keep_Open = true;
    // These are the codes that JOBT gives for neut, neuc, tof and tofc. Cthm is zeroed after the
    // section has been read, so it also overrides a CTHM line.
    if (std::abs(p.Job) == 1 || std::abs(p.Job) == 3) p.Cthm = 0.0f;
    // What the control-file reader's instrument line gives way to.
    Pattern_Kept& kept = job.state.kept.pattern[static_cast<std::size_t>(k - 1)];
    // Reached only after a section that read in full; an earlier return leaves the kept flags as
    // they were.
    kept.Irf_Gives_Lambda = d.Irf_Has_Wave;
    kept.Irf_Gives_Cthm = d.Irf_Has_Cthm;
    kept.Irf_Gives_Rpolarz = d.Irf_Has_Polarisation;
}

}  // namespace kestrel::engine
