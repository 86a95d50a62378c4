// SPDX-License-Identifier: GPL-3.0-or-later
// The plot files of a pattern for outside plotting programs: the point and
// reflection files ".pl1" and ".pl2" in three layouts, and the Grace project
// file ".agr" (one graph with the observed and calculated profiles, the
// difference below them and a row of Bragg ticks per phase).
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/services/timing.hpp"
#include "pattern_files_common.hpp"

namespace kestrel::engine {

using namespace pattern_files;
using setup_out::put;
using setup_out::records;

namespace {

// Turns the final point and reflection arrays of a pattern into text for plotting programs.
// Write_Pl_File writes a point file and a reflection file in one of three layouts, while
// Write_Grace_File writes one project file from constant tables of settings followed by the data.
// Both cut their loops to what the arrays hold through point_count and reflection_count, and open
// their units through open_replacing, so a finished file appears at the close. The difference
// curve and the phase rows are placed by fractions of ymax, a quarter and a sixteenth, except in
// layout 4. The small helpers first settle how floats become integers without leaving the integer
// range.
constexpr int Point_Plot_Unit = 1, Reflection_Plot_Unit = 20, Grace_Unit = 98;

// Truncation toward zero of a single-precision value into an int field
// (a value beyond the range keeps its size, so the field overflows).
core::Fmt_Value truncated(float x) {
    // Converting a float outside the range of long long is undefined, so a value above 9.0e18 in
    // size, just under 2^63, or one that is not finite stays a double.
    if (!std::isfinite(x) || std::fabs(x) > 9.0e18f) return static_cast<double>(x);
    return static_cast<long long>(x);
}

// Truncates toward zero, so 3.7 gives 3 and -3.7 gives -3. The limits of 2.0e9 fit a 32-bit int,
// and a value that is not finite becomes 0. Unlike truncated, it hides an overflow from the output
// field.
int int_of(float x) {
    if (!std::isfinite(x)) return 0;
    return static_cast<int>(std::clamp(x, -2.0e9f, 2.0e9f));
}

// Nearest integer, halves away from zero.
long long nint(float x) {
    // A value that is not finite gives 0, which is below ten and so ends the spacing loops of
    // Write_Grace_File at their next test.
    return std::isfinite(x) ? std::llround(std::clamp(x, -9.0e18f, 9.0e18f)) : 0;
}

// Builds one record by appending the values in order through the list-style number writer, with no
// fixed columns; layout 4 uses it for both of its files.
std::string free_form(std::initializer_list<float> v) {
    std::string s;
    for (float x : v) core::put_list_real(s, x);
    return s;
}

}  // namespace

// The pattern number n counts from 1 and is used as an index without a check, so the caller must
// pass an existing pattern. The layout is 4, 5 or 6, and another value writes nothing. bmin and
// ymax set the offsets of layouts 5 and 6; layout 4 uses them just for the range test.
void Write_Pl_File(Engine_Job& job, int n, int layout, int nref, float bmin, float ymax) {
    if (layout < 4 || layout > 6) return;
    const Engine_State& st = job.state;
    const Pattern_Control& pc = st.r.pattern[ix(n - 1)];
    const auto& a = job.arrays;
    const int pn = n - 1;
    const std::string stem = code_of_job() + pattern_suffix(job, n);
    const std::string name1 = stem + ".pl1", name2 = stem + ".pl2";
    // Written as a negated comparison, the test also catches limits that are not numbers; neither
    // file of layout 4 is then opened, and existing ones stay as they are.
    if (layout == 4 && !(ymax - bmin > 0.0f)) return;
    // The background takes part in the count for layouts 5 and 6 alone. Layout 4 has no background
    // column, so a missing BK must not shorten its file.
    const int m = point_count(job, n, false, layout != 4);
    const int nr = reflection_count(job, nref);
    const auto x = column(a.TXV, n, m), y = column(a.Y, n, m), yc = column(a.YC, n, m);
    const auto bk = column(a.BK, n, layout != 4 ? m : 0);
    const int nex = std::clamp(pc.Nex, 0, static_cast<int>(pc.Excl_Low.size()));

    // Each file on its own: one that does not open is told, the other is
    // still written.
    if (open_replacing(Point_Plot_Unit, name1)) {
        if (layout == 4) {
            // One mark per point, set before any record is written, so overlapping regions simply
            // mark the same point twice.
            std::vector<char> gap(ix(m), 0);
            const bool constant = pc.Constant_Step != 0;
            for (int j = 0; j < nex && m > 0; ++j) {
                int i1 = 0, i2 = 0;
                if (constant) {
                    // Adding 1.5 before truncation rounds to the nearest point and makes the
                    // number 1-based. With Thmin 10, Step 0.5 and a limit of 12 the sum is 4 + 1.5
                    // = 5.5, giving point 5, which lies at 12.
                    i1 = int_of((pc.Excl_Low[ix(j)] - pc.Thmin) / pc.Step + 1.5f);
                    i2 = int_of((pc.Excl_High[ix(j)] - pc.Thmin) / pc.Step + 1.5f);
                } else {
                    // Without a constant step the point number cannot be computed, so it is
                    // searched for in the abscissa, which must ascend for the bisection to work.
                    i1 = point_at_or_below(x, pc.Excl_Low[ix(j)]);
                    i2 = point_at_or_below(x, pc.Excl_High[ix(j)]);
                }
                // Limits can lie outside the measured range; both numbers are brought into 1..m so
                // that the marking loop never writes beyond gap.
                i1 = std::clamp(i1, 1, m);
                i2 = std::clamp(i2, 1, m);
                for (int i = i1; i <= i2; ++i) gap[ix(i - 1)] = 1;
            }
            for (int i = 0; i < m; ++i) {
                // An excluded point keeps its abscissa and gets zeros, so the number of records
                // for the points does not depend on the regions.
                if (gap[ix(i)])
                    put(Point_Plot_Unit, free_form({x[ix(i)], 0.0f, 0.0f, 0.0f}));
                else
                    put(Point_Plot_Unit,
                        free_form({x[ix(i)], y[ix(i)], yc[ix(i)], y[ix(i)] - yc[ix(i)]}));
                // Region edges are matched in whole tenths of the abscissa unit, so an edge need
                // not coincide with a point: 25.37 and 25.31 both give 253.
                const int X = int_of(10.0f * x[ix(i)]);
                for (int j = 0; j < nex; ++j) {
                    // A zero record one step below the region, or one step above it in the other
                    // branch, makes the drawn curve drop at the edge. It follows the record of the
                    // point that matched.
                    if (int_of(10.0f * (pc.Excl_Low[ix(j)] - pc.Step)) == X)
                        put(Point_Plot_Unit,
                            free_form({pc.Excl_Low[ix(j)] - pc.Step, 0.0f, 0.0f, 0.0f}));
                    else if (int_of(10.0f * pc.Excl_High[ix(j)]) == X)
                        put(Point_Plot_Unit,
                            free_form({pc.Excl_High[ix(j)] + pc.Step, 0.0f, 0.0f, 0.0f}));
                }
            }
        } else if (layout == 5) {
            // Offsets are truncated once, as integers. With ymax 8000 and bmin 400, B is 2000 and
            // A is 100, so zero difference is drawn at -2000 and the background 100 lower than its
            // value.
            const int A = int_of(0.25f * bmin), B = int_of(0.25f * ymax);
            for (int i = 0; i < m; ++i) {
                // Inside an excluded region the difference is set to 0, which leaves a flat line
                // at -B there while the observed and calculated columns keep their values.
                const long long d =
                    in_excluded_region(pc, x[ix(i)]) ? 0 : int_of(y[ix(i)] - yc[ix(i)]);
                // The profiles pass through truncated, so an oversized count fills its field with
                // overflow marks; difference and background pass through int_of and are limited
                // instead.
                write_list(
                    Point_Plot_Unit, "(f14.4,4(1x,i8))",
                    {static_cast<double>(x[ix(i)]), truncated(y[ix(i)]), truncated(yc[ix(i)]),
                     d - B, static_cast<long long>(int_of(bk[ix(i)])) - A});
            }
        } else {
            // Layout 6 has the same columns and offsets as layout 5 but keeps the fractions, for
            // example B = 0.25 * 1001 = 250.25 where layout 5 uses 250.
            const float A = 0.25f * bmin, B = 0.25f * ymax;
            for (int i = 0; i < m; ++i) {
                const float d = in_excluded_region(pc, x[ix(i)]) ? 0.0f : y[ix(i)] - yc[ix(i)];
                put(Point_Plot_Unit,
                    records("(5f14.4)", x[ix(i)], y[ix(i)], yc[ix(i)], d - B, bk[ix(i)] - A));
            }
        }
        // The close is what puts the new file in place of the old one, since the records go to a
        // temporary until then.
        core::unit_close(Point_Plot_Unit);
    }
    if (open_replacing(Reflection_Plot_Unit, name2)) {
        // The row spacing is a sixteenth of ymax, held as an integer for layout 5 and as a float
        // for layout 6.
        const int C = int_of(0.0625f * ymax);
        const float c = 0.0625f * ymax;
        for (int r = 0; r < nr; ++r) {
            const float t = REFS_at(a.REFS, r, Refs_Position, pn);
            const Reflection_Code code = Decode_Reflection_Code(Reflection_At(a.IREFS, r, pn));
            const float pos = two_theta_position(job, n, t);
            if (layout == 4) {
                // The exclusion test takes the unshifted position t in tenths, with both ends
                // open: for a region from 30 to 35, t = 30.04 gives 300, which is not above 300,
                // so the tick is kept.
                const int T = int_of(10.0f * t);
                bool out = false;
                for (int j = 0; j < nex && !out; ++j)
                    out = int_of(10.0f * pc.Excl_Low[ix(j)]) < T &&
                          T < int_of(10.0f * pc.Excl_High[ix(j)]);
                // Phases are stacked downward from a fixed height: phase 1 at 9, phase 2 at 8. The
                // third column is the same for all ticks.
                if (!out)
                    put(Reflection_Plot_Unit,
                        free_form({pos, 10.0f - static_cast<float>(code.phase), 0.8f}));
                continue;
            }
            // Without an IHKL entry for the reflection the number printed after the indices is 0.
            const int vector =
                a.IHKL.allocated && r < a.IHKL.extent[0] ? Reflection_At(a.IHKL, r, pn) : 0;
            // Phase 1 lies at 0 and later phases lie lower. For ymax 1000 and phase 3, layout 5
            // gives 62 - 3 * 62 = -124, while layout 6 truncates after the product and gives 2 *
            // -62.5 = -125. The 64-bit product keeps a large C from overflowing.
            const long long row =
                layout == 5
                    ? static_cast<long long>(C) - static_cast<long long>(code.phase) * C
                    : static_cast<long long>(int_of(static_cast<float>(code.phase - 1) * (-c)));
            put(Reflection_Plot_Unit, records("(f14.4,i8,a,3i3,a,i3)", pos, row, " (", code.h,
                                              code.k, code.l, ") ", vector));
        }
        core::unit_close(Reflection_Plot_Unit);
    }
}

// ---- The Grace project file ------------------------------------------------------

namespace {

// The position in the array is the font number written in the map, and the settings below refer to
// it: "font 0" means the first entry. Reordering would change the fonts of all labels.
constexpr std::array<const char*, 14> Grace_Fonts = {
    "Times-Roman", "Times-Italic",      "Times-Bold",     "Times-BoldItalic",
    "Helvetica",   "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique",
    "Courier",     "Courier-Oblique",   "Courier-Bold",   "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats"};

// Red, green and blue run from 0 to 255; the name is written in quotes beside them in the colour
// map.
struct Grace_Colour {
    int r, g, b;
    const char* name;
};
// The position is the colour number used by the other tables, so entries must keep their places.
// Calculated profile and difference use 2 (red) and 4 (blue), and the Bragg symbols use 15, the
// last entry.
constexpr std::array<Grace_Colour, 16> Grace_Colours = {{{255, 255, 255, "white"},
                                                         {0, 0, 0, "black"},
                                                         {255, 0, 0, "red"},
                                                         {0, 255, 0, "green"},
                                                         {0, 0, 255, "blue"},
                                                         {255, 255, 0, "yellow"},
                                                         {188, 143, 143, "brown"},
                                                         {220, 220, 220, "grey"},
                                                         {148, 0, 211, "violet"},
                                                         {0, 255, 255, "cyan"},
                                                         {255, 0, 255, "magenta"},
                                                         {255, 165, 0, "orange"},
                                                         {114, 33, 188, "indigo"},
                                                         {103, 7, 72, "maroon"},
                                                         {64, 224, 208, "turquoise"},
                                                         {0, 139, 0, "green4"}}};

// The last entry is a placeholder for the time stamp text, which is known only when the file is
// written; the writer skips it and then adds that line itself.
constexpr std::array<const char*, 20> Grace_Defaults = {
    "@reference date 0",         "@date wrap off",
    "@date wrap year 1950",      "@default linewidth 1.0",
    "@default linestyle 1",      "@default color 1",
    "@default pattern 1",        "@default font 0",
    "@default char size 1.00",   "@default symbol size 1.00",
    "@default sformat \"%.8g\"", "@background color 0",
    "@page background fill on",  "@timestamp off",
    "@timestamp 0.03, 0.03",     "@timestamp color 1",
    "@timestamp rot 0",          "@timestamp font 0",
    "@timestamp char size 1.0",  nullptr};

// "@with g0" has to stay last: it selects the graph to which the indented axis, legend and set
// lines written afterwards belong.
constexpr std::array<const char*, 11> Grace_Graph = {"@g0 on",
                                                     "@g0 hidden false",
                                                     "@g0 type XY",
                                                     "@g0 stacked false",
                                                     "@g0 bar hgap 0.000000",
                                                     "@g0 fixedpoint off",
                                                     "@g0 fixedpoint type 0",
                                                     "@g0 fixedpoint xy 0.000000, 0.000000",
                                                     "@g0 fixedpoint format general general",
                                                     "@g0 fixedpoint prec 6, 6",
                                                     "@with g0"};

// The 51 lines of each axis (x, y); the label and the major spacing are
// filled in by the writer (rows 8 and 16, nullptr here).
constexpr std::array<std::array<const char*, 2>, 51> Grace_Axis = {{
    {"on", "on"},
    {"type zero false", "type zero false"},
    {"offset 0.000000 , 0.000000", "offset 0.0 , 0.0"},
    {"bar on", "bar on"},
    {"bar color 1", "bar color 1"},
    {"bar linestyle 1", "bar linestyle 1"},
    {"bar linewidth 1.0", "bar linewidth 1.0"},
    {nullptr, "label \"Intensity (a. u.)\""},
    {"label layout para", "label layout para"},
    {"label place auto", "label place auto"},
    {"label char size 1.0", "label char size 1.000000"},
    {"label font 0", "label font 0"},
    {"label color 1", "label color 1"},
    {"label place normal", "label place normal"},
    {"tick on", "tick on"},
    {nullptr, nullptr},
    {"tick minor ticks 1", "tick minor ticks 1"},
    {"tick default 6", "tick default 6"},
    {"tick place rounded true", "tick place rounded true"},
    {"tick in", "tick in"},
    {"tick major size 1.000000", "tick major size 1.00"},
    {"tick major color 1", "tick major color 1"},
    {"tick major linewidth 1.0", "tick major linewidth 1.0"},
    {"tick major linestyle 1", "tick major linestyle 1"},
    {"tick major grid off", "tick major grid off"},
    {"tick minor color 1", "tick minor color 1"},
    {"tick minor linewidth 1.0", "tick minor linewidth 1.0"},
    {"tick minor linestyle 1", "tick minor linestyle 1"},
    {"tick minor grid off", "tick minor grid off"},
    {"tick minor size 0.500", "tick minor size 0.500000"},
    {"ticklabel on", "ticklabel on"},
    {"ticklabel format general", "ticklabel format general"},
    {"ticklabel prec 5", "ticklabel prec 5"},
    {"ticklabel formula \"\"", "ticklabel formula \"\""},
    {"ticklabel append \"\"", "ticklabel append \"\""},
    {"ticklabel prepend \"\"", "ticklabel prepend \"\""},
    {"ticklabel angle 0", "ticklabel angle 0"},
    {"ticklabel skip 0", "ticklabel skip 0"},
    {"ticklabel stagger 0", "ticklabel stagger 0"},
    {"ticklabel place normal", "ticklabel place normal"},
    {"ticklabel offset auto", "ticklabel offset auto"},
    {"ticklabel offset 0.000000 , 0.010000", "ticklabel offset 0.000000 , 0.010"},
    {"ticklabel start type auto", "ticklabel start type auto"},
    {"ticklabel start 0.000000", "ticklabel start 0.000000"},
    {"ticklabel stop type auto", "ticklabel stop type auto"},
    {"ticklabel stop 0.000000", "ticklabel stop 0.000000"},
    {"ticklabel char size 1.000000", "ticklabel char size 1.000"},
    {"ticklabel font 0", "ticklabel font 0"},
    {"ticklabel color 1", "ticklabel color 1"},
    {"tick place both", "tick place both"},
    {"tick spec type none", "tick spec type none"},
}};

// These lines carry no prefix of their own; the writer puts the "@" and the indentation in front,
// as it does for the axis and set tables.
constexpr std::array<const char*, 25> Grace_Legend = {"altxaxis  off",
                                                      "altyaxis  off",
                                                      "legend on",
                                                      "legend loctype view",
                                                      "legend 0.85, 0.8",
                                                      "legend box color 1",
                                                      "legend box pattern 1",
                                                      "legend box linewidth 1.0",
                                                      "legend box linestyle 1",
                                                      "legend box fill color 0",
                                                      "legend box fill pattern 1",
                                                      "legend font 0",
                                                      "legend char size 1.000000",
                                                      "legend color 1",
                                                      "legend length 4",
                                                      "legend vgap 1",
                                                      "legend hgap 1",
                                                      "legend invert false",
                                                      "frame type 0",
                                                      "frame linestyle 1",
                                                      "frame linewidth 1.0",
                                                      "frame color 1",
                                                      "frame pattern 1",
                                                      "frame background color 0",
                                                      "frame background pattern 0"};

// The 49 attribute lines of a set; nullptr marks a value of the set table.
constexpr std::array<const char*, 49> Grace_Set_Lines = {"hidden false",
                                                         "type xy",
                                                         nullptr,
                                                         nullptr,
                                                         nullptr,
                                                         "symbol pattern 1",
                                                         nullptr,
                                                         "symbol fill pattern 0",
                                                         "symbol linewidth 1.0",
                                                         "symbol linestyle 1",
                                                         nullptr,
                                                         "symbol char font 0",
                                                         "symbol skip 0",
                                                         nullptr,
                                                         "line linestyle 1",
                                                         "line linewidth 1.0",
                                                         nullptr,
                                                         "line pattern 1",
                                                         "baseline type 0",
                                                         "baseline off",
                                                         "dropline off",
                                                         "fill type 0",
                                                         "fill rule 0",
                                                         "fill color 1",
                                                         "fill pattern 1",
                                                         "avalue off",
                                                         "avalue type 2",
                                                         "avalue char size 1.00",
                                                         "avalue font 0",
                                                         "avalue color 1",
                                                         "avalue rot 0",
                                                         "avalue format general",
                                                         "avalue prec 3",
                                                         "avalue prepend \"\"",
                                                         "avalue append \"\"",
                                                         "avalue offset 0.00 , 0.00",
                                                         "errorbar on",
                                                         "errorbar place both",
                                                         nullptr,
                                                         "errorbar pattern 1",
                                                         nullptr,
                                                         "errorbar linewidth 1.0",
                                                         "errorbar linestyle 1",
                                                         "errorbar riser linewidth 1.0",
                                                         "errorbar riser linestyle 1",
                                                         "errorbar riser clip off",
                                                         "errorbar riser clip length 0.10",
                                                         nullptr,
                                                         nullptr};

// The values per set of the lines marked above: line number (1-based) and
// the texts of s0..s3.
struct Grace_Set_Value {
    // Counts from 1, whereas the writer's loop over Grace_Set_Lines counts from 0, hence the + 1
    // in its comparison.
    int line;
    std::array<const char*, 4> text;
};
constexpr std::array<Grace_Set_Value, 11> Grace_Set_Values = {{
    {3, {"symbol 1", "symbol 0", "symbol 0", "symbol 11"}},
    {4, {"symbol size 0.250000", "symbol size 1.0000", "symbol size 1.0", "symbol size 1.000000"}},
    {5, {"symbol color 1", "symbol color 2", "symbol color 4", "symbol color 15"}},
    {7,
     {"symbol fill color 1", "symbol fill color 2", "symbol fill color 4", "symbol fill color 15"}},
    {11, {"symbol char 65", "symbol char 65", "symbol char 65", "symbol char 124"}},
    {14, {"line type 0", "line type 1", "line type 1", "line type 0"}},
    {17, {"line color 1", "line color 2", "line color 4", "line color 4"}},
    {39, {"errorbar color 1", "errorbar color 2", "errorbar color 4", "errorbar color 15"}},
    {41,
     {"errorbar size 1.000", "errorbar size 1.000", "errorbar size 1.0000", "errorbar size 1.000"}},
    {48,
     {"comment \"Cols 1:2\"", "comment \"Cols 1:3\"", "comment \"Cols 1:4\"",
      "comment \"Cols 1:2\""}},
    {49,
     {"legend  \"Yobs\"", "legend  \"Ycalc\"", "legend  \"Yobs-Ycalc\"", "legend  \"Bragg Pos.\""}},
}};

}  // namespace

// Works out the difference curve, number formats and tick spacings first, then opens the file and
// writes settings before data. n counts from 1 and must name an existing pattern, since it is used
// as an index unchecked. With no points the settings are still written and the three curves stay
// empty.
void Write_Grace_File(Engine_Job& job, int n, int nref, float ymax) {
    const Engine_State& st = job.state;
    const Pattern_Control& pc = st.r.pattern[ix(n - 1)];
    const auto& a = job.arrays;
    const int pn = n - 1;
    std::string date, time;
    Date_Time_Strings(date, time);
    const int m = point_count(job, n);
    const int nr = reflection_count(job, nref);
    const auto x = column(a.TXV, n, m), y = column(a.Y, n, m), yc = column(a.YC, n, m);
    const bool tof = pc.Uni == 1;

    // The difference curve shifted below the profiles, and its lowest value.
    std::vector<float> D(ix(m));
    // Starts at the largest float so that the first point replaces it.
    float dmin = 3.4028235e38f;
    for (int i = 0; i < m; ++i) {
        const float d = in_excluded_region(pc, x[ix(i)]) ? 0.0f : y[ix(i)] - yc[ix(i)];
        // The shift puts zero difference a quarter of ymax below the axis: with ymax 8000, a
        // difference of -300 is stored as -2300.
        D[ix(i)] = d - 0.25f * ymax;
        dmin = std::min(dmin, D[ix(i)]);
    }
    const long long C = int_of(0.0625f * ymax);
    // Number formats and the starting y spacing by the maximum.
    int decimals = 0;
    // Starting value for a maximum of a million or more, written without decimals. Smaller maxima
    // get more decimals and a finer spacing, so 25000 takes two decimals and 10000.
    long long ytick = 1000000;
    if (ymax < 1000.0f)
        decimals = 4, ytick = 100;
    else if (ymax < 10000.0f)
        decimals = 3, ytick = 1000;
    else if (ymax < 100000.0f)
        decimals = 2, ytick = 10000;
    else if (ymax < 1000000.0f)
        decimals = 1, ytick = 100000;
    // Time-of-flight abscissas are large numbers, so they give up two decimals to fit the same
    // width of 12.
    const std::string xf = tof ? "f12.3" : "f12.5";
    const std::string Fd = "(" + xf + ",f12." + std::to_string(decimals) + ")";
    const std::string Fb = "(" + xf + ",i10)";
    long long xtick = 10;
    // The doublings stop once the count of spacings falls below ten (a range
    // that is not finite or never does stops at the largest spacing).
    constexpr long long Spacing_Limit = 1LL << 40;
    // Only time-of-flight axes adapt their spacing; others keep 10. A range of 20000 gives 40
    // spacings of 500, then 20, then 10, which still counts as too many, and ends at 4000 with 5.
    if (tof && m > 0) {
        xtick = 500;
        while (xtick < Spacing_Limit &&
               nint((x[ix(m - 1)] - x[0]) / static_cast<float>(xtick)) >= 10)
            xtick *= 2;
    }
    // The range reaches down to the lowest shifted difference. With ymax 9500 and dmin -3000 the
    // start of 1000 gives 12.5, rounded to 13, so the spacing doubles to 2000 and the count
    // becomes 6.
    while (ytick < Spacing_Limit && nint((ymax - dmin) / static_cast<float>(ytick)) >= 10)
        ytick *= 2;

    const std::string name = code_of_job() + pattern_suffix(job, n) + ".agr";
    // A failed open has already been reported by open_replacing, so the writer just returns.
    if (!open_replacing(Grace_Unit, name)) return;
    auto w = [](std::string_view s) { put(Grace_Unit, s); };
    for (const char* s : {"# Grace project file", "#", "@version 50110", "@page size 792, 612",
                          "@page scroll 5%", "@page inout 5%", "@link page off"})
        w(s);
    // The running number ties the font to its place in the table; the same name serves as both the
    // Grace name and its fallback.
    for (std::size_t f = 0; f < Grace_Fonts.size(); ++f)
        w("@map font " + std::to_string(f) + " to \"" + Grace_Fonts[f] + "\", \"" + Grace_Fonts[f] +
          "\"");
    for (std::size_t c = 0; c < Grace_Colours.size(); ++c) {
        const Grace_Colour& g = Grace_Colours[c];
        w("@map color " + std::to_string(c) + " to (" + std::to_string(g.r) + ", " +
          std::to_string(g.g) + ", " + std::to_string(g.b) + "), \"" + g.name + "\"");
    }
    for (const char* s : Grace_Defaults)
        if (s != nullptr) w(s);
    const std::string stamp(core::trim_right(engine_session().timing.Date_Time_Line));
    w("@timestamp def  \"" + stamp + "\" ");
    // Five regions, r0 to r4, are declared and switched off. The empty text in the list is a mark
    // for the link line, which has a different form and must come second.
    for (int k = 0; k <= 4; ++k) {
        const std::string r = "@r" + std::to_string(k);
        for (const char* s : {" off", "", " type above", " linestyle 1", " linewidth 1.0",
                              " color 1", " line 0, 0, 0, 0"})
            w(std::string(s).empty() ? "@link r" + std::to_string(k) + " to g0" : r + s);
    }
    for (const char* s : Grace_Graph) w(s);
    // The axis runs from the first to the last point, relying on ascending abscissas; an empty
    // pattern gets 0 for both.
    const float x_first = m > 0 ? x[0] : 0.0f, x_last = m > 0 ? x[ix(m - 1)] : 0.0f;
    put(Grace_Unit, records("(a,f14.5)", "@    world xmin ", x_first));
    put(Grace_Unit, records("(a,f14.5)", "@    world xmax ", x_last));
    put(Grace_Unit, records("(a,f14.2)", "@    world ymin ", dmin));
    put(Grace_Unit, records("(a,f14.2)", "@    world ymax ", ymax));
    for (const char* s : {"stack world 0, 0, 0, 0", "znorm 1", "view xmin 0.1500",
                          "view xmax 1.1500", "view ymin 0.1500", "view ymax 0.8500"})
        w(std::string("@    ") + s);
    // The title from its fifth character when it begins with "COMM".
    std::string_view title = st.kept.header.Title;
    // The cut to 150 characters comes before "COMM" is removed, so a title with that prefix keeps
    // at most 146.
    title = title.substr(0, std::min<std::size_t>(150, title.size()));
    if (title.substr(0, 4) == "COMM") title.remove_prefix(4);
    w("@    title \" " + std::string(core::trim_right(title)) + " \" ");
    for (const char* s :
         {"title font 0", "title size 1.50000", "title color 1", "subtitle \"\"", "subtitle font 0",
          "subtitle size 1.00", "subtitle color 1", "xaxes scale Normal", "yaxes scale Normal",
          "xaxes invert off", "yaxes invert off"})
        w(std::string("@    ") + s);
    // Both axes walk the same table, picking column 0 for x and 1 for y. The null entries must be
    // caught by the two special rows before the general branch joins the text to the head.
    for (int axis = 0; axis < 2; ++axis) {
        const std::string head = axis == 0 ? "@    xaxis  " : "@    yaxis  ";
        for (std::size_t row = 0; row < Grace_Axis.size(); ++row) {
            const char* s = Grace_Axis[row][ix(axis)];
            // Rows count from 0 here, so this is the eighth line. The y label stands in the table;
            // the x label depends on the abscissa unit.
            if (row == 7 && axis == 0) {
                w(head + (pc.Uni == 0   ? "label \"2Theta (degrees)\""
                          : pc.Uni == 1 ? "label \"T.O.F.(micro-seconds)\""
                                        : "label \"Energy(KeV)\""));
            } else if (row == 15) {
                w(head + "tick major" + core::fmt_int(axis == 0 ? xtick : ytick, 8));
            } else {
                w(head + s);
            }
        }
    }
    for (const char* s : Grace_Legend) w(std::string("@    ") + s);
    // Sets 0 to 3 are observed, calculated, difference and Bragg ticks, and the data blocks below
    // follow the same numbering. A null line takes the text of this set from Grace_Set_Values.
    for (int k = 0; k < 4; ++k) {
        const std::string head = "@    s" + std::to_string(k) + " ";
        for (std::size_t l = 0; l < Grace_Set_Lines.size(); ++l) {
            const char* s = Grace_Set_Lines[l];
            if (s == nullptr)
                for (const Grace_Set_Value& v : Grace_Set_Values)
                    if (v.line == static_cast<int>(l) + 1) s = v.text[ix(k)];
            w(head + s);
        }
    }
    // The data of the sets; points and ticks in excluded regions are left
    // out.
    for (int k = 0; k < 3; ++k) {
        w("@target G0.S" + std::to_string(k));
        w("@type xy");
        for (int i = 0; i < m; ++i) {
            // Excluded points are omitted here, unlike in the layout 4 point file, where they stay
            // as zeros.
            if (in_excluded_region(pc, x[ix(i)])) continue;
            const float v = k == 0 ? y[ix(i)] : k == 1 ? yc[ix(i)] : D[ix(i)];
            put(Grace_Unit, records(Fd, x[ix(i)], v));
        }
    }
    w("@target G0.S3");
    w("@type xy");
    const float zero = Pattern_Param(st, pn, pattern_slot::Zero),
                dtt2 = Pattern_Param(st, pn, pattern_slot::Dtt2);
    const float zero_i = st.r.irf.pattern[ix(pn)].Zero_i;
    for (int r = 0; r < nr; ++r) {
        const float t = REFS_at(a.REFS, r, Refs_Position, pn), d = REFS_at(a.REFS, r, Refs_D, pn);
        float P = 0.0f;
        // The tick must sit where the peak is drawn, so the shifts are added to the stored
        // position. For time of flight with t 10000, d 2, Dtt2 1.5, Zero 3 and Zero_i 0, P is
        // 10000 + 6 + 3 = 10009; the crossover shape takes t unchanged.
        if (pc.Uni == 1)
            P = pc.Npr == Npr_Tof_Crossover ? t : t + dtt2 * d * d + (zero + zero_i);
        else if (pc.Uni == 2)
            P = t + dtt2 / (d * d) + zero;
        else
            P = two_theta_position(job, n, t);
        // The region test uses the shifted position, the one that is plotted, with both ends
        // included.
        if (in_excluded_region(pc, P)) continue;
        const int p = Decode_Reflection_Code(Reflection_At(a.IREFS, r, pn)).phase;
        // Phase 1 is at 0 and each further phase C lower. With ymax 8000, C is 500 and phase 5
        // lands at -2000, the level of zero difference.
        put(Grace_Unit, records(Fb, P, C - static_cast<long long>(p) * C));
    }
    core::unit_close(Grace_Unit);
}

}  // namespace kestrel::engine
