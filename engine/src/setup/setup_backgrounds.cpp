// SPDX-License-Identifier: GPL-3.0-or-later
// The background every profile pattern starts its first cycle from, and the
// files the set-up reads for it: the background file, the additional
// background profiles, and the analytic correction of the observed points.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/setup/setup_listing.hpp"
#include "setup_output.hpp"

namespace kestrel::engine {
namespace {

using namespace setup_out;

// Each profile pattern (Int zero) gets its column of BK filled here. Prepare_Initial_Backgrounds
// first has the additional profiles read into the shared ADDBKG table, then picks one source from
// Nba and its sign: a polynomial, a file, Background_Value, a spline or straight lines between
// points. The profiles, scaled by their coefficients, are added on top, so the reading has to come
// before the sum. point_count bounds the loops over the points by what the arrays hold.
// Apply_Intensity_Correction stands apart: it rescales the observed points and their variances in
// Y and VAR, and touches no background.
constexpr int Additional_Background_Unit = 99;

// k counts from 1: P(g, 1) is Glb_Value[13]. The spline takes the height of its knot k from here.
float& P(Pattern_Params& g, int k) { return g.Glb_Value[static_cast<std::size_t>(12 + k)]; }

// The points of pattern p (1-based) that its columns of TXV and BK hold.
int point_count(const Engine_Job& job, int p) {
    const auto& txv = job.arrays.TXV;
    const auto& bk = job.arrays.BK;
    // Zero stands for a missing array or column as well as for an empty pattern, so callers can
    // skip on it before they ask for a column pointer.
    if (!txv.allocated || !bk.allocated || p > txv.columns() || p > bk.columns()) return 0;
    const Pattern_Control& c = job.state.r.pattern[static_cast<std::size_t>(p - 1)];
    // NPTS is cut to the shorter of the two columns: 5000 points with columns of 4000 give 4000,
    // and a negative NPTS gives 0.
    return static_cast<int>(std::clamp<std::int64_t>(c.NPTS, 0, std::min(txv.column_size(), bk.column_size())));
}

// Nba holds the size and Nba_Sign the sign, so the same Nba can mean two things: 3 with a negative
// sign is a polynomial, while 3 with a positive one is three points to interpolate. Nba 0 is a
// polynomial under either sign.
bool polynomial_kind(const Pattern_Control& c) { return c.Nba == 0 || (c.Nba_Sign < 0 && (c.Nba == 1 || c.Nba == 3)); }
// The file kinds are +1 and -2; -1 belongs to the polynomials.
bool file_kind(const Pattern_Control& c) { return c.Nba_Sign < 0 ? c.Nba == 2 : c.Nba == 1; }

// A code given for the profile wins over the pattern's data code. Without one, data code "abc" and
// profile 2 give "abc_2.bac"; p and j both count from 1.
std::string profile_file_name(const Pattern_Control& c, int p, int j) {
    const std::string_view stem = core::trim(c.Back_Profile_Codes[static_cast<std::size_t>(j - 1)]);
    if (!stem.empty()) return std::string(stem) + ".bac";
    // The profile number in full: profile 10 has a name of its own.
    return std::string(core::trim_right(engine_session().files.Data_Codes[static_cast<std::size_t>(p - 1)])) + "_" +
           std::to_string(j) + ".bac";
}

// Fills the slots (i, j - 1, p - 1) of ADDBKG, which must be allocated and zeroed before: a point
// that is not read keeps that zero and so adds nothing to the background.
void read_profile(Engine_Job& job, int p, int j, const std::string& name) {
    Pattern_Control& c = job.state.r.pattern[static_cast<std::size_t>(p - 1)];
    Additional_Backgrounds& a = job.state.r.setup.additional;
    if (core::unit_open(Additional_Background_Unit, name, core::Open_Status::Old, core::Open_Action::Read) != 0) {
        Write_Message(" Error opening the file: " + name);
        Stop_Warning_Box(" Error opening additional background file: " + name, 1);
        return;
    }
    // Points is the first dimension of the table, so the limit keeps the writes inside the
    // profile's own slots.
    const int n = std::min(c.NPTS, a.Points);
    std::string record;
    if (c.Ins == 10) {
        for (int h = 0; h < 6; ++h) core::unit_read_line(Additional_Background_Unit, record);
        for (int i = 0; i < n; ++i) {
            float x = 0.0f, y = 0.0f;
            const core::Fmt_Target t[] = {&x, &y};
            // A line that does not read, or gives an infinity or a NaN, is no point.
            if (core::unit_read_line(Additional_Background_Unit, record) != 0 || core::list_read(record, t) != 0 ||
                !core::targets_finite(t)) {
                Write_Message(records("(A,I6)", " Read background has been nullified at point: ", i + 1).front());
                continue;
            }
            // x has to be readable and finite for the line to count, but it is not compared with
            // the pattern's own positions.
            a.at(i, j - 1, p - 1) = y;
        }
    } else {
        int line = 0;
        std::vector<core::Fmt_Target> t;
        // The targets point straight into ADDBKG, so a failed read may already have stored part of
        // the profile; the error branch has to zero the slots again.
        for (int i = 0; i < n; ++i) t.emplace_back(&a.at(i, j - 1, p - 1));
        // One heading line is dropped, then the values run on over as many lines as n needs,
        // without an x.
        if (core::unit_read_line(Additional_Background_Unit, record) != 0 ||
            list_read_records(Additional_Background_Unit, t, line) != 0 || !core::targets_finite(t)) {
            core::unit_close(Additional_Background_Unit);
            // No part of an unreadable profile enters the background.
            for (int i = 0; i < n; ++i) a.at(i, j - 1, p - 1) = 0.0f;
            Write_Message(" Error reading background profile in the file: " + name);
            Stop_Warning_Box(" Error reading background profile in the file: " + name, 1);
            return;
        }
    }
    core::unit_close(Additional_Background_Unit);
}

}  // namespace

// Reads the file into the pattern's BK column in one of two layouts: bare values for a constant
// step, or x and y pairs, one to a line. The first layout stores nothing unless the whole read
// succeeds; the second stores point by point and keeps what it has when it stops early.
void Read_Background_File(Engine_Job& job, int p) {
    const Pattern_Control& c = job.state.r.pattern[static_cast<std::size_t>(p - 1)];
    // The open reports failure through the session's error, so an older error must be cleared
    // first or it would be taken for this one.
    engine_session().error.clear();
    Open_Job_File(12, p, 0);
    if (engine_session().error.Engine_Error_Flag) {
        Stop_Warning_Box(engine_session().error.Engine_Error_Message, 1);
        return;
    }
    const int n = point_count(job, p);
    // bg is null when BK has no column for the pattern, and point_count is then zero too, so
    // neither the copy nor the loop below writes through it.
    float* bg = job.arrays.BK.allocated && p <= job.arrays.BK.columns() ? job.arrays.BK.column(p - 1) : nullptr;
    // The name is taken while the unit is open, because messages written after the close still
    // need it.
    const std::string name(core::trim(core::unit_file_name(Background_Unit)));
    std::string record;
    if (core::unit_read_line(Background_Unit, record) != 0) {
        core::unit_close(Background_Unit);
        Stop_Warning_Box(" End of file *.BAC ", 1);
        return;
    }
    int line = 1;
    if (c.Constant_Step != 0) {
        // Read into scratch: a value that does not read (a word, an
        // infinity, a NaN) stops the run with its line, and the pattern's
        // background is left as it was.
        std::vector<float> values(static_cast<std::size_t>(n), 0.0f);
        std::vector<core::Fmt_Target> t;
        for (float& v : values) t.emplace_back(&v);
        // A negative status is the end of the file and a positive one a record that does not read.
        // A slash in the file ends the read with status 0, and the values after it are then copied
        // as zero.
        const int io = list_read_records(Background_Unit, t, line);
        core::unit_close(Background_Unit);
        if (io < 0) {
            Stop_Warning_Box(" End of file *.BAC ", 1);
            return;
        }
        if (io > 0 || !core::targets_finite(t)) {
            Stop_Warning_Box(" Error reading the background file " + name + " at line " + std::to_string(line) +
                                 ": a value is not a finite number ",
                             1);
            return;
        }
        std::copy(values.begin(), values.end(), bg);
        return;
    }
    // One point per line; a file longer than the pattern fills only its
    // points. A line that does not give two finite numbers ends the
    // reading, as the end of the file does: the points after it keep their
    // values, and the screen says so.
    int k = 0;
    std::string stop;
    // k counts stored points and line counts records. They drift apart at each comment line
    // starting with "!", which uses up no point.
    while (k < n) {
        if (core::unit_read_line(Background_Unit, record) != 0) {
            stop = "the file ends";
            break;
        }
        ++line;
        const std::string_view text = core::trim(record);
        if (!text.empty() && text.front() == '!') continue;
        float x = 0.0f, y = 0.0f;
        const core::Fmt_Target t[] = {&x, &y};
        if (core::list_read(text, t) != 0 || !core::targets_finite(t)) {
            stop = "line " + std::to_string(line) + " does not give two finite numbers";
            break;
        }
        // The y goes to the next point in order; x is checked but not used to place it.
        bg[k++] = y;
    }
    if (k < n)
        Write_Message(" => Background file " + name + ": " + stop + " after " + std::to_string(k) + " of " +
                      std::to_string(n) + " points; the others keep their values");
    core::unit_close(Background_Unit);
}

// Draws a spline through the knots in Bkg_Position and their heights. Points before the first knot
// take its height, and a range that ends beyond the last knot gets an extra knot at Thmax with the
// last height.
void Spline_Background(Engine_Job& job, int p) {
    const Pattern_Control& c = job.state.r.pattern[static_cast<std::size_t>(p - 1)];
    Pattern_Params& g = job.state.r.pattern_params[static_cast<std::size_t>(p - 1)];
    int n = std::clamp(c.Nba, 0, IBACP);
    const int npts = point_count(job, p);
    // With fewer than three knots, or no points, the background is left as it was.
    if (n < 3 || npts < 1) return;
    const float* x = job.arrays.TXV.column(p - 1);
    float* bg = job.arrays.BK.column(p - 1);
    // The knots on a copy: the end point appended for the range must not
    // change the stored points (nor the parameters after the heights).
    std::vector<float> bx(c.Bkg_Position.begin(), c.Bkg_Position.begin() + n), by(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) by[static_cast<std::size_t>(k)] = P(g, k + 1);
    // b is the first point, counted from 1, that the spline sets.
    int b = 1;
    if (c.Thmin < bx[0]) {
        // The added 1.5 rounds to the nearest point and counts from 1: Thmin 10, Step 0.5 and a
        // first knot at 12 give 4 + 1.5 = 5.5, cut to 5, and point 5 lies at 12. The clamp comes
        // before the conversion, so a tiny step cannot overflow the int.
        if (c.Constant_Step != 0 && c.Step != 0.0f)
            b = static_cast<int>(std::clamp((bx[0] - c.Thmin) / c.Step + 1.5f, 1.0f, static_cast<float>(npts)));
        else
            b = std::clamp(core::Bisect_Locate_R(core::VecView<const float>(x, npts), npts, bx[0]) + 2, 1, npts);
        // The fill includes point b itself, which the spline loop, starting at index b - 1, writes
        // again.
        std::fill(bg, bg + b, by[0]);
    }
    if (c.Thmax > bx.back()) {
        bx.push_back(c.Thmax);
        by.push_back(by.back());
        ++n;
    }
    // Sized, like the views below, after the extra knot: n may have grown, and push_back can move
    // the storage that a view points to.
    std::vector<float> y2(static_cast<std::size_t>(n));
    const core::VecView<const float> vx(bx.data(), n), vy(by.data(), n), v2(y2.data(), n);
    core::Spline_Coefficients_Slopes(vx, vy, n, 9.9e32f, 9.9e32f, core::VecView<float>(y2.data(), n));
    // The coefficients are worked out once for the whole set of knots; each point is then
    // evaluated from them.
    for (int i = b - 1; i < npts; ++i) core::Spline_Interpolate(vx, vy, v2, n, x[i], bg[i]);
}

// Reads the profiles of the patterns with Int zero and MORE 2 or 3 and lists their names,
// coefficients and codes. Nothing is added to BK here.
void Read_Additional_Backgrounds(Engine_Job& job) {
    Engine_State& st = job.state;
    const int npatt = job.Pattern_Count();
    Additional_Backgrounds& a = st.r.setup.additional;
    for (int p = 1; p <= npatt; ++p) {
        const Pattern_Control& c = st.r.pattern[static_cast<std::size_t>(p - 1)];
        if (c.Int != 0 || (c.MORE != 2 && c.MORE != 3)) continue;
        // The table is made once, at the first pattern that needs it; making it again would wipe
        // the profiles already read. Its sizes are the maxima over the patterns: two patterns of
        // 3000 and 5000 points with 2 and 1 profiles give 5000 x 2 x 2 = 20000 floats.
        if (a.ADDBKG.empty()) {
            for (int q = 0; q < npatt; ++q) {
                a.Points = std::max(a.Points, st.r.pattern[static_cast<std::size_t>(q)].NPTS);
                a.Profiles = std::max(a.Profiles, std::clamp(st.r.pattern[static_cast<std::size_t>(q)].N_Back_Profiles, 0, 10));
            }
            a.Patterns = npatt;
            a.ADDBKG.assign(static_cast<std::size_t>(a.Points) * static_cast<std::size_t>(a.Profiles) *
                                static_cast<std::size_t>(a.Patterns),
                            0.0f);
            a.In_Background.assign(static_cast<std::size_t>(a.Profiles) * static_cast<std::size_t>(a.Patterns), 0.0f);
            job.Allocated_Memory += static_cast<std::int64_t>(a.ADDBKG.size() * sizeof(float));
        }
        const int nprof = std::clamp(c.N_Back_Profiles, 0, a.Profiles);
        std::vector<std::string> names;
        for (int j = 1; j <= nprof; ++j) {
            names.push_back(profile_file_name(c, p, j));
            read_profile(job, p, j, names.back());
        }
        const Pattern_Params& g = st.r.pattern_params[static_cast<std::size_t>(p - 1)];
        listing_f("(/,A,I2)", " => Additional background profiles read : ", nprof);
        listing("    Coefficients of the linear combination and codes : ");
        std::vector<core::Fmt_Value> v, k;
        for (int j = 1; j <= nprof; ++j) {
            // Profile j has its coefficient in Glb_Value[289 + j] and its code at the same place
            // in Glb_Code, so profile 1 is at 290. Prepare_Initial_Backgrounds reads the same
            // places.
            v.emplace_back(static_cast<double>(g.Glb_Value[static_cast<std::size_t>(289 + j)]));
            k.emplace_back(static_cast<double>(g.Glb_Code[static_cast<std::size_t>(289 + j)]));
        }
        std::vector<std::string> r;
        if (nprof > 0) {
            core::format_write(core::Format("(10F12.4)"), v, r);
            put(Listing_Unit, r);
            core::format_write(core::Format("(10F12.4,/)"), k, r);
            put(Listing_Unit, r);
        }
        for (int j = 1; j <= nprof; ++j)
            listing_f("(A,I1,A)", "    Background profile #", j, " read from file: " + names[static_cast<std::size_t>(j - 1)]);
        listing(" ");
    }
}

void Prepare_Initial_Backgrounds(Engine_Job& job) {
    Engine_State& st = job.state;
    // Has to run before the loop, which takes Profiles, Points and the profile values from the
    // table.
    Read_Additional_Backgrounds(job);
    for (int p = 1; p <= job.Pattern_Count(); ++p) {
        const Pattern_Control& c = st.r.pattern[static_cast<std::size_t>(p - 1)];
        if (c.Int != 0) continue;
        const int n = point_count(job, p);
        if (n < 1) continue;
        const float* x = job.arrays.TXV.column(p - 1);
        float* bg = job.arrays.BK.column(p - 1);
        // Nba with its sign put back: Nba 4 and a negative sign give -4.
        const int kind = c.Nba * (c.Nba_Sign < 0 ? -1 : 1);
        // The order of the tests matters. Kinds -3, -1 and 0 leave here and +1 and -2 at the next
        // test, so the later tests on kind meet -4, -5, -6 and below, or 2 and above.
        if (polynomial_kind(c)) {
            for (int i = 0; i < n; ++i) bg[i] = Initial_Polynomial_Background(job, p, x[i]);
        } else if (file_kind(c)) {
            Read_Background_File(job, p);
        } else if (kind == -4 || kind == -5) {
            const Pattern_Params& g = st.r.pattern_params[static_cast<std::size_t>(p - 1)];
            for (int i = 0; i < n; ++i) bg[i] = Background_Value(c, g, x[i]);
        } else if (kind <= -6) {
            Spline_Background(job, p);
        } else if (kind >= 2) {
            // Background points read with their heights: the linear
            // interpolation that the cycles recalculate when a height is
            // refined, and keep as it is when none is. A point at the end
            // of the range, which the interpolation leaves, has the last
            // height.
            const Pattern_Params& g = st.r.pattern_params[static_cast<std::size_t>(p - 1)];
            // With five points the fill takes Glb_Value[17], the fifth height. It must come before
            // the interpolation, which overwrites the points it covers.
            std::fill(bg, bg + n, g.Glb_Value[static_cast<std::size_t>(12 + std::min(c.Nba, N_BACKGROUND_POSITIONS - 1))]);
            Interpolate_Background_Points(c, g, std::span<const float>(x, static_cast<std::size_t>(n)),
                                          std::span<float>(bg, static_cast<std::size_t>(n)), n);
        }
        // The same test on MORE as in the reading. The profiles are added to whatever the chosen
        // kind left in BK, so this has to stay after that choice.
        if (c.MORE == 2 || c.MORE == 3) {
            Additional_Backgrounds& a = st.r.setup.additional;
            const Pattern_Params& g = st.r.pattern_params[static_cast<std::size_t>(p - 1)];
            const int nprof = std::clamp(c.N_Back_Profiles, 0, a.Profiles);
            const int m = std::min(n, a.Points);
            for (int i = 0; i < m; ++i)
                for (int j = 1; j <= nprof; ++j) bg[i] += g.Glb_Value[static_cast<std::size_t>(289 + j)] * a.at(i, j - 1, p - 1);
            // Notes the coefficient with which each profile now sits in the background. The index
            // runs over profiles first: with Profiles 3, profile 1 of pattern 2 is at 3.
            if (p <= a.Patterns)
                for (int j = 1; j <= nprof; ++j)
                    a.In_Background[static_cast<std::size_t>(p - 1) * static_cast<std::size_t>(a.Profiles) +
                                    static_cast<std::size_t>(j - 1)] = g.Glb_Value[static_cast<std::size_t>(289 + j)];
        }
    }
}

// Divides each observed point by a correction e computed at its position. Y and VAR are changed in
// place, so a second call would divide again.
void Apply_Intensity_Correction(Engine_Job& job, int p) {
    const Pattern_Control& c = job.state.r.pattern[static_cast<std::size_t>(p - 1)];
    const Intensity_Correction& t = c.Correction;
    if (c.Cor != 2 || t.Mode[0] != 2) return;
    auto& Y = job.arrays.Y;
    auto& V = job.arrays.VAR;
    auto& X = job.arrays.TXV;
    if (!Y.allocated || !V.allocated || !X.allocated || p > Y.columns() || p > V.columns() || p > X.columns()) return;
    const int n = std::clamp(t.Term_Count, 0, NPRC);
    const int npts = static_cast<int>(std::clamp<std::int64_t>(
        c.NPTS, 0, std::min({Y.column_size(), V.column_size(), X.column_size()})));
    // Coefficients c(k) and their deviations s(k), k from 0.
    auto cf = [&](int k) { return k < n ? t.Y[static_cast<std::size_t>(k)] : 0.0f; };
    // A term past Term_Count reads as zero, so the fixed indices below may go beyond the given
    // terms: with two terms c(2) is 0 and the exponential in h becomes 1.
    auto sd = [&](int k) { return k < n ? t.X[static_cast<std::size_t>(k)] : 0.0f; };
    float* yv = Y.column(p - 1);
    float* vv = V.column(p - 1);
    const float* xv = X.column(p - 1);
    for (int i = 0; i < npts; ++i) {
        // The old count and variance are copied first, because the variance line still needs y
        // after yv[i] is replaced.
        const float x = xv[i], y = yv[i], v = vv[i];
        float e = 0.0f, f = 0.0f;
        // A polynomial in x, its power carried along in xk: coefficients 2 and 0.5 at x = 4 give e
        // = 2 + 2 = 4, and a count of 100 becomes 25.
        if (t.Mode[1] == 1) {
            float xk = 1.0f;
            for (int k = 0; k < n; ++k, xk *= x) {
                e += cf(k) * xk;
                f += sd(k) * sd(k) * xk * xk;
            }
        } else if (t.Mode[1] == 2) {
            // Here e is c(0) + c(1) h, with h = exp(-c(2)/x²)/x⁵.
            const float h = std::exp(-cf(2) / (x * x)) / (x * x * x * x * x);
            e = cf(0) + cf(1) * h;
            f = sd(0) * sd(0) + h * h * (sd(1) * sd(1) - (cf(1) * sd(2)) * (cf(1) * sd(2)) / (x * x));
            if (n >= 4) {
                // Further terms come in pairs, a height and the rate of its exponential in x²:
                // five terms give (5 - 2) / 2 = 1 pair, c(3) and c(4).
                for (int q = 0; q < (n - 2) / 2; ++q) {
                    const float gq = std::exp(-cf(4 + 2 * q) * x * x);
                    e += cf(3 + 2 * q) * gq;
                    f += gq * gq * (sd(3 + 2 * q) * sd(3 + 2 * q) - (cf(3 + 2 * q) * x) * (cf(3 + 2 * q) * x));
                }
            }
        } else {
            // The mode is the same for the whole pattern, so another value leaves at the first
            // point, before anything is changed.
            return;
        }
        // A zero correction leaves the point as it was; a zero count takes no
        // variance from the correction's uncertainty rather than an infinite one.
        if (e == 0.0f) continue;
        yv[i] = y / e;
        vv[i] = v / (e * e) + (y != 0.0f ? f / y : 0.0f);
    }
}

}  // namespace kestrel::engine
