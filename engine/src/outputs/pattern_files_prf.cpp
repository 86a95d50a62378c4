// SPDX-License-Identifier: GPL-3.0-or-later
// Two more forms of a pattern's profile file on unit 17: the fixed layout
// (the range and step in the header, the observed and calculated profiles as
// blocks of numbers, then the packed reflection codes, their positions, the
// excluded regions and the propagation vectors; readers know it by the
// "3111" that opens its second line), and the IGOR text file (data waves and
// the commands that draw them).
#include <algorithm>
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

// Line 1 of every profile file: the title, the cell and group of phase 1,
// and the temperature of pattern n (each pattern may have its own).
std::string profile_title_line(const Engine_Job& job, int n) {
    // The cell comes from the first phase_pattern entry whatever n is; only the temperature
    // follows n. Padding the group symbol to 20 characters keeps the TEMP label in the same column
    // for shorter symbols.
    const Engine_State& st = job.state;
    const Phase_Control& ph1 = st.r.phase[0];
    const auto& cell = st.r.phase_pattern[0][0].Cell_Parameters;
    const std::string spgr =
        "   SPGR: " + setup_out::padded(ph1.Space_Group_Symbol, 20) + "   TEMP:  ";
    const auto cell_text =
        records("(a,3f10.5,3f10.4,a,f8.2)", "  CELL: ", cell[0], cell[1], cell[2], cell[3], cell[4],
                cell[5], spgr, st.r.pattern[static_cast<std::size_t>(n - 1)].Tsample);
    return title_text(job) + "  " + std::string(core::trim_right(cell_text.at(0)));
}

// The phase of a reflection slot (0-based) of pattern n.
int phase_of(const Engine_Job& job, int slot, int n) {
    // Slots count from 0 but patterns from 1, hence n - 1 alone. The phase number is unpacked from
    // the reflection code and counts from 1, as the comparison in Write_Igor_File expects.
    return Decode_Reflection_Code(Reflection_At(job.arrays.IREFS, slot, n - 1)).phase;
}

}  // namespace

// Writes to a profile unit that must already be open, returns silently if it is not, and leaves it
// open. The blocks carry few labels, so their order and formats are the layout itself. A nonzero
// nk adds the propagation vectors and the IHKL block at the end.
void Write_Prf_Fixed_Format(Engine_Job& job, int n, int nk, int nref, float z0, float ymax) {
    constexpr int unit = Profile_Unit;
    if (!core::unit_is_open(unit)) return;
    const Engine_State& st = job.state;
    const Pattern_Control& pc = st.r.pattern[ix(n - 1)];
    const auto& a = job.arrays;
    const int pn = n - 1;
    // The clamp keeps the phase loops below inside the phase arrays.
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    const int m = point_count(job, n);
    const int nr = reflection_count(job, nref);

    // The intensity decimals by the maximum itself. Counts that do not fit
    // even F7.0 (a calculated pattern of arbitrary scale reaches 10^7 and
    // more) are written divided by the smallest power of ten that brings
    // every observed and calculated value into its field, and the second
    // line names the divisor after the zero shift: its readers know the
    // layout by the line's first four characters and pass over the rest.
    int dec = ymax < 1.0e2f   ? 4
              : ymax < 1.0e3f ? 3
              : ymax < 1.0e4f ? 2
              : ymax < 1.0e5f ? 1
                              : 0;
    // Tests the values themselves because ymax does not tell about signs: with a maximum of 5000
    // two decimals are chosen, but -1234.5 would need eight columns as -1234.50. The check then
    // fails and the decimals are dropped.
    const auto every_value_fits = [&](double divisor, int decimals) {
        const core::Number_Field field = core::Number_Field::F(7, decimals);
        for (const auto* col : {&a.Y, &a.YC})
            for (float y : column(*col, n, m))
                if (!core::fits_field(static_cast<double>(y) / divisor, field)) return false;
        return true;
    };
    double divisor = 1.0;
    std::string divisor_note;
    if (!every_value_fits(1.0, dec)) {
        // Decimals go first and scaling follows only if that is not enough, so -1234.5 is written
        // without decimals and with a divisor of 1.
        dec = 0;
        // 10^38 covers every finite float; a value that fits no power (not
        // finite) is left to the checked write, which stops on it by name.
        int k = 0;
        // F7.0 leaves six digits before the point. A largest value of 12345678 fails at divisors 1
        // and 10 and fits at 100 as 123457, so k ends at 2 and the note reads "intensities / 100".
        while (k < 38 && !every_value_fits(divisor, 0)) {
            divisor *= 10.0;
            ++k;
        }
        // Going back to 1 leaves the values unscaled and the note empty, so the later write meets
        // the value that does not fit as it is.
        if (!every_value_fits(divisor, 0)) {
            divisor = 1.0;
            k = 0;
        }
        if (k > 0) divisor_note = "  intensities / 1" + std::string(static_cast<std::size_t>(k), '0');
    }

    put(unit, profile_title_line(job, n));
    setup_out::put_checked(unit, {"the zero shift"}, "the second line", "(a,f9.4,a)", "3111   1.0000", z0,
                           std::string_view(divisor_note));
    setup_out::put_checked(unit, {"Thmax", "Thmin", "Step", "the column count", "the abscissa kind"},
                           "the range line", "(2f8.3,f8.5,2i8)", pc.Thmax, pc.Thmin, pc.Step, 8, pc.Uni);
    const bool cw = pc.Uni == 0;
    // For Uni 0 the shift is the Zero parameter alone; the other kinds add Zero_i. This sum is
    // separate from z0, which goes on the second line.
    const float zero =
        Pattern_Param(st, pn, pattern_slot::Zero) + (cw ? 0.0f : st.r.irf.pattern[ix(pn)].Zero_i);
    // The last two columns hold SyCos and SySin for Uni 0 but Dtt1 and Dtt2 otherwise. Only the
    // abscissa kind on the range line before tells a reader which pair it has.
    setup_out::put_checked(unit, {"the phase count", "the point count", "Lambda1", "Lambda2", "the zero shift",
                                  cw ? "SyCos" : "Dtt1", cw ? "SySin" : "Dtt2"},
                           "the global line", "(i3,i7,5f10.5)", nph, pc.NPTS, pc.Lambda1, pc.Lambda2, zero,
                           Pattern_Param(st, pn, cw ? pattern_slot::SyCos : pattern_slot::Dtt1),
                           Pattern_Param(st, pn, cw ? pattern_slot::SySin : pattern_slot::Dtt2));
    const auto& counts = st.r.reflections.Phase_Reflection_Count[ix(pn)];
    // Writes the reflection counts of phases from..to, then the vector counts of the same phases.
    auto count_line = [&](int from, int to) {
        std::vector<core::Fmt_Value> v;
        for (int p = from; p <= to; ++p) v.push_back(static_cast<long long>(counts[ix(p - 1)]));
        for (int p = from; p <= to; ++p)
            v.push_back(static_cast<long long>(st.r.phase[ix(p - 1)].Nvk));
        write_list_checked(unit, "(16i5)", v, "a reflection or vector count", "the count line");
    };
    // Eight phases fill the sixteen fields of a line exactly. With ten, a single list would break
    // after six of the vector counts; splitting gives one line for phases 1 to 8 and another with
    // two reflection counts and two vector counts.
    if (nph <= 8) {
        count_line(1, nph);
    } else {
        count_line(1, 8);
        count_line(9, nph);
    }
    const std::string intensity = "(8(f7." + std::to_string(dec) + ",1x))";
    std::vector<core::Fmt_Value> v;
    // The whole observed block comes before the calculated one, and both share one divisor and one
    // format, so their difference stays true to scale.
    for (const auto* col : {&a.Y, &a.YC}) {
        v.clear();
        for (float y : column(*col, n, m)) v.push_back(static_cast<double>(y) / divisor);
        const bool obs = col == &a.Y;
        write_list_checked(unit, intensity, v, obs ? "Yobs" : "Ycal",
                           obs ? "the observed intensities" : "the calculated intensities");
    }
    v.clear();
    for (int r = 0; r < nr; ++r) v.push_back(static_cast<long long>(Reflection_At(a.IREFS, r, pn)));
    write_list(unit, "(8i10)", v);
    v.clear();
    // Positions run over the same nr slots in the same order as the codes above; that order is all
    // that links a position to its reflection.
    for (int r = 0; r < nr; ++r)
        v.push_back(static_cast<double>(REFS_at(a.REFS, r, Refs_Position, pn)));
    write_list_checked(unit, "(10f8.3)", v, "the reflection position", "the reflection positions");
    put(unit, records("(i8)", pc.Nex));
    // The clamp holds the loop within the stored limits and turns a negative count into zero
    // regions.
    const int nex = std::clamp(pc.Nex, 0, static_cast<int>(pc.Excl_Low.size()));
    if (nex > 0) {
        v.clear();
        for (int j = 0; j < nex; ++j) {
            v.push_back(static_cast<double>(pc.Excl_Low[ix(j)]));
            v.push_back(static_cast<double>(pc.Excl_High[ix(j)]));
        }
        write_list_checked(unit, "(2f8.2)", v, "an excluded-region limit", "the excluded regions");
    }
    if (nk != 0) {
        for (int p = 1; p <= nph; ++p) {
            const auto& pv = st.r.vectors[ix(p - 1)].Value;
            // Nvk is bounded by the storage of the phase, so a larger count cannot read past it.
            const int count = std::min(st.r.phase[ix(p - 1)].Nvk, static_cast<int>(pv.size()));
            for (int l = 0; l < count; ++l)
                setup_out::put_checked(unit, {"kx", "ky", "kz"}, "a propagation vector", "(3f10.5)", pv[ix(l)][0],
                                       pv[ix(l)][1], pv[ix(l)][2]);
        }
        v.clear();
        // If IHKL was not allocated the list stays empty; the extent check covers an array with
        // fewer slots than nr.
        if (a.IHKL.allocated)
            for (int r = 0; r < nr && r < a.IHKL.extent[0]; ++r)
                v.push_back(static_cast<long long>(Reflection_At(a.IHKL, r, pn)));
        write_list(unit, "(24i3)", v);
    }
}

// Defines the data waves first and then the "X" command lines, since the commands refer to the
// waves by name. It needs the profile unit open and closes it at the end, so nothing more can be
// written to that file afterwards.
void Write_Igor_File(Engine_Job& job, int n, int nref) {
    constexpr int unit = Profile_Unit;
    if (!core::unit_is_open(unit)) return;
    const Engine_State& st = job.state;
    const Pattern_Control& pc = st.r.pattern[ix(n - 1)];
    const auto& a = job.arrays;
    const int pn = n - 1;
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    const int m = point_count(job, n);
    const int nr = reflection_count(job, nref);
    const auto x = column(a.TXV, n, m), y = column(a.Y, n, m), yc = column(a.YC, n, m);
    // The size of Job decides whether there are observed data, its sign the abscissa: 1 gives
    // observed data against TwoTheta, -1 against TOF, and 2 a calculated pattern only.
    const bool observed = std::abs(pc.Job) <= 1;
    const bool tof = pc.Job < 0;
    const std::string xw = tof ? "TOF" : "TwoTheta";

    std::string date, time;
    Date_Time_Strings(date, time);
    // Padding to full length keeps the substr calls below from throwing on short strings. A time
    // of 143052.123 becomes 14:30:52.1.
    date.resize(8, ' ');
    time.resize(10, ' ');
    const std::string date_text =
        date.substr(6, 2) + "/" + date.substr(4, 2) + "/" + date.substr(0, 4);
    const std::string time_text =
        time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 4);

    // The scale of the ticks and the offset of the difference curve from
    // the points inside the range.
    float hmax = 0.0f, gmax = -99999.0f;
    for (int i = 0; i < m; ++i) {
        // Written as a negated test so that a NaN abscissa is skipped too.
        if (!(pc.Thmin <= x[ix(i)] && x[ix(i)] <= pc.Thmax)) continue;
        hmax = std::max(hmax, yc[ix(i)]);
        if (observed) {
            hmax = std::max(hmax, y[ix(i)]);
            gmax = std::max(gmax, y[ix(i)] - yc[ix(i)]);
        }
    }
    // U is the tick height, a thirtieth of the highest intensity, and Q the gap between tick rows.
    // A maximum of 3000 gives U = 100 and Q = 25. The bounds keep the cast within int.
    const int U = std::isfinite(hmax) ? static_cast<int>(std::min(hmax / 30.0f, 2.0e9f)) : 0;
    const int Q = U / 4;
    // E is the foot of the lowest tick row. With two phases, U = 100 and Q = 25 it is -225: the
    // second row starts at -125 and reaches down 100.
    const float E = -(static_cast<float>(nph) * U + static_cast<float>(nph - 1) * Q);
    // Puts the highest point of the difference curve one gap below the ticks: in the same case a
    // largest difference of 400 gives -650, so that point is drawn at -250.
    const float Fsum = -(gmax + static_cast<float>(nph) * static_cast<float>(U + Q));
    const long long F = std::isfinite(Fsum) ? static_cast<long long>(Fsum) : 0;

    put(unit, "IGOR");
    if (observed) {
        put(unit, tof ? "WAVES     TOF,       Iobs,   Icalc,  Diff"
                      : "WAVES     TwoTheta,       Iobs,   Icalc,  Diff");
        put(unit, "BEGIN");
        for (int i = 0; i < m; ++i)
            put(unit,
                records("(f12.3,3f12.2)", x[ix(i)], y[ix(i)], yc[ix(i)], y[ix(i)] - yc[ix(i)]));
    } else {
        put(unit, tof ? "WAVES     TOF,       Icalc" : "WAVES     TwoTheta,       Icalc");
        put(unit, "BEGIN");
        for (int i = 0; i < m; ++i) put(unit, records("(f12.3,f12.2)", x[ix(i)], yc[ix(i)]));
    }
    put(unit, "END");
    // Phase numbers and region numbers are written in full: a one-digit
    // field would turn 10 and above into "*" and give phases one name.
    const float zero = Pattern_Param(st, pn, pattern_slot::Zero);
    // Every slot is tested for each phase, so the reflections need not be grouped by phase. A
    // phase with none still gets its pair of waves, because the Append commands below name them
    // for every phase. Adding zero puts the ticks on the scale of the plotted abscissa.
    for (int p = 1; p <= nph; ++p) {
        const std::string ps = std::to_string(p);
        put(unit, "WAVES     Phase" + ps + ", tik" + ps);
        put(unit, "BEGIN");
        for (int r = 0; r < nr; ++r)
            if (phase_of(job, r, n) == p)
                put(unit,
                    records("(f12.3,1x,i10)", REFS_at(a.REFS, r, Refs_Position, pn) + zero, -U));
        put(unit, "END");
    }
    const int nex = std::clamp(pc.Nex, 0, static_cast<int>(pc.Excl_Low.size()));
    for (int j = 1; j <= nex; ++j) {
        const std::string js = std::to_string(j);
        // The region is cut to the plotted range and stored as two points at depth E.
        const float lo = std::max(pc.Thmin, pc.Excl_Low[ix(j - 1)]),
                    hi = std::min(pc.Thmax, pc.Excl_High[ix(j - 1)]);
        put(unit, "WAVES Excrg" + js + ", excl" + js);
        put(unit, "BEGIN");
        put(unit, records("(f12.2,1x,i10)", lo, static_cast<long long>(E)));
        put(unit, records("(f12.2,1x,i10)", hi, static_cast<long long>(E)));
        put(unit, "END");
    }
    put(unit, "X Silent 1");
    put(unit, "X DefaultFont Times");
    if (observed) {
        put(unit, "X Display Iobs, Icalc, Diff vs " + xw);
        put(unit, "X Modify mode(Iobs)=2, rgb(Iobs)=(0,0,0), rgb(Diff)=(3800,44400,4000)");
        put(unit, records("(a,f8.2,a,f8.2)", "X SetAxis bottom ", pc.Thmin, ", ", pc.Thmax));
        put(unit, "X Modify lsize(Iobs)=2");
        // The offset moves the curve on the graph only; the Diff wave keeps its true values.
        put(unit, records("(a,i7,a)", "X Modify offset(Diff)={0,", F, "}"));
    } else {
        put(unit, "X Display Icalc vs " + xw);
    }
    put(unit, "X Modify wbRGB=(48483,64909,65535), gbRGB=(64612,65535,49415)");
    put(unit, "X Modify mirror(left)=2, mirror(bottom)=2");
    put(unit, "X Modify gfSize=12");
    for (int j = 1; j <= nex; ++j) {
        const std::string js = std::to_string(j);
        put(unit, "X Append excl" + js + " vs Excrg" + js);
        // Mode 7 fills between the trace and zero, so the region is shaded over the height of the
        // tick rows, from E up to the axis.
        put(unit, "X Modify mode(excl" + js + ")=7, hbFill(excl" + js + ")=4");
        put(unit, "X Modify rgb(excl" + js + ")=(6421,62320,64794)");
    }
    for (int p = 1; p <= nph; ++p) {
        const std::string ps = std::to_string(p);
        put(unit, "X Append tik" + ps + " vs Phase" + ps);
        // Mode 1 draws a stick from zero to each value, which turns the stored -U into a tick.
        put(unit, "X Modify mode(tik" + ps + ")=1");
    }
    // Phase 1 stays at zero and each later phase moves down by one tick and one gap: with U = 100
    // and Q = 25, phase 3 is offset by -250.
    for (int p = 2; p <= nph; ++p)
        put(unit, records("(a,i6,a)", "X Modify offset(tik" + std::to_string(p) + ")={0,",
                          -static_cast<long long>(p - 1) * (U + Q), "}"));
    std::string names;
    for (int p = 1; p <= nph; ++p) {
        std::string name(core::trim_right(st.r.phase[ix(p - 1)].Phase_Name));
        // Names are cut to 30 characters each and 240 in total to bound the legend. The separator
        // is written as a backslash and an r, which Igor itself turns into a line break.
        if (name.size() > 30) name.resize(30);
        if (p > 1) names += "\\r";
        names += name;
    }
    if (names.size() > 240) names.resize(240);
    const std::string code = code_of_job();
    std::string legend = "X TextBox /F=2/S=3/A=RT \"";
    // Only the observed case has a fit to report, so Chi2 appears there alone. A calculated
    // pattern is marked as randomized when Dum is nonzero.
    if (observed) {
        legend += "Files: " + code + "\\rDate of fit: \\Z09 " + date_text + "/ " + time_text +
                  "\\Z12\\r" + names + "\\rChi2 = " +
                  records("(f7.2)", st.r.setup.pattern[ix(pn)].Agreement.A.Chi2).at(0) + "\"";
    } else if (st.r.run.Dum != 0) {
        legend += "File:" + code + "\\rPattern calculation: \\Z09 " + date_text + "/ " + time_text +
                  "\\Z12\\rRandomized with Poisson noise\\r" + names + "\"";
    } else {
        legend += "File:" + code + "   \\rPattern calculation: \\Z09 " + date_text + "/ " +
                  time_text + "\\Z12\\r" + names + "\"";
    }
    put(unit, legend);
    put(unit, "X Label left \"\\Z14Intensity\"");
    // Igor reads exactly two digits after \Z as the font size, so \Z142-Theta means size 14
    // followed by the text 2-Theta.
    put(unit, tof ? "X Label bottom \"\\Z14 TOF(in micro-seconds)\""
                  : "X Label bottom \"\\Z142-Theta (in degrees)\"");
    put(unit, "X TileWindows/O=1/C");
    put(unit, "X ShowInfo");
    put(unit, "X | Title of data set: " + title_text(job));
    put(unit, "X | Date of run: " + date_text + " / " + time_text);
    put(unit, "X Beep");
    put(unit, "X Beep");
    core::unit_close(unit);
}

}  // namespace kestrel::engine
