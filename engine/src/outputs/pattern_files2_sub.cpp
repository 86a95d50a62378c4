// SPDX-License-Identifier: GPL-3.0-or-later
// The phase contribution files (".sub"): the calculated profile of one phase
// of a pattern at every point, recalculated from the final reflection arrays
// with the peak shapes of the cycles, with the background added (Ipr 3 or
// more) or alone (Ipr 2). The plotter reads them. The background is BK,
// which holds the background of every point when the files are written.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../setup/setup_output.hpp"
#include "kestrel/core/format.hpp"
#include "pattern_files2_shapes.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"
#include "kestrel/engine/profile/profile_derivs.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {

namespace {

using setup_out::padded;
using setup_out::put;
using setup_out::records;

// Sums the peaks of one phase at the points of one pattern and writes the resulting curve as text.
// The header record goes out first, then the curve is built in memory, and last it is written in a
// layout chosen by the step and the abscissa unit. A point finds its candidate peaks through the
// packed reflection window in KR, takes their positions, widths and intensities from REFS, and
// passes a Peak_Context to the shared shape functions. Sub_Unit has to stay open from
// Open_Job_File until the closing call.
constexpr float Rad = 57.29578f;

std::size_t ix(int i) { return static_cast<std::size_t>(i); }

}  // namespace

// Both n and ph count from 1; a number outside the dimensioned range returns before any file is
// touched.
void Write_Sub_File(Engine_Job& job, int n, int ph) {
    Engine_State& st = job.state;
    const Dynamic_Arrays& a = job.arrays;
    if (n < 1 || n > NPATT || ph < 1 || ph > NPHT) return;
    const int n0 = n - 1, f0 = ph - 1;
    const Pattern_Control& pc = st.r.pattern[ix(n0)];
    Engine_Session& ses = engine_session();
    // Clearing the error first makes the flag tested after Open_Job_File speak for this open and
    // not for an earlier failure.
    ses.error.clear();
    Open_Job_File(19, n, ph);
    if (ses.error.Engine_Error_Flag || !core::unit_is_open(Sub_Unit)) {
        // The other files of the job are still written.
        Stop_Warning_Box(ses.error.Engine_Error_Message, 0);
        return;
    }
    const float zero = Pattern_Param(st, n0, pattern_slot::Zero);
    const std::string name = padded(st.r.phase[ix(f0)].Phase_Name, 30);
    const bool constant = pc.Constant_Step != 0;
    // With a constant step the records carry no abscissa, so the header gives start, step and end,
    // both limits with the pattern zero taken off.
    if (constant)
        put(Sub_Unit, records("(F10.4,F10.6,F10.4,A,I3,1X,A)", pc.Thmin - zero, pc.Step, pc.Thmax - zero,
                              "   ! Phase No: ", ph, name));
    else
        put(Sub_Unit, records("(A,I3,1X,A)", "! Phase No: ", ph, name));
    Write_Message_Value(" Contribution to Yi for phase: ", ph, 0.0f, 1);

    // If an array or the pattern's column is absent, the point count becomes 0: the file then
    // holds its header and no points, and the column pointers below stay null without being read.
    const bool have = a.TXV.allocated && a.KR.allocated && a.BK.allocated && a.REFS.allocated && a.IREFS.allocated &&
                      n <= a.TXV.columns();
    const int npts = have ? static_cast<int>(std::clamp<std::int64_t>(
                                pc.NPTS, 0, std::min({a.TXV.column_size(), a.KR.column_size(), a.BK.column_size()})))
                          : 0;
    // KR packs two reflection numbers in base maxr, so the base is kept at 1 or more to avoid a
    // division by zero.
    const int maxr = std::max(job.dims.MaxREFLX, 1);
    const int nrefs = have ? static_cast<int>(a.IREFS.extent[0]) : 0;
    const Phase_Pattern& pp = st.r.phase_pattern[ix(n0)][ix(f0)];
    const int npr = pp.Npr;
    auto par = [&](int slot) { return Phase_Param(st, n0, f0, slot); };
    using namespace phase_slot;
    const bool displacement = pc.Job == 1 || pc.Job == 3 || pc.Ilo == 3 || pc.Ilo == -2;
    const float sycos = Pattern_Param(st, n0, pattern_slot::SyCos), sysin = Pattern_Param(st, n0, pattern_slot::SySin);
    const float dtt2 = Pattern_Param(st, n0, pattern_slot::Dtt2);
    const float zero_i = st.r.irf.pattern[ix(n0)].Zero_i;
    auto& shapes = st.r.reflections.Shapes;
    const float wdt2 = pc.Wdt * pc.Wdt;

    std::vector<float> value(ix(npts), 0.0f);
    const float* txv = npts ? a.TXV.column(n0) : nullptr;
    const std::int64_t* kr = npts ? a.KR.column(n0) : nullptr;
    const float* bk = npts ? a.BK.column(n0) : nullptr;
    Peak_Context pk;
    for (int i = 1; i <= npts; ++i) {
        const float x = txv[i - 1];
        pk.Point_Pos = x;
        const std::int64_t packed = kr[i - 1];
        // The packed value is first + maxr * last. With maxr 1000, 12005 gives first 5 and last
        // 12. A zero in either place means no reflection reaches the point.
        const int first = static_cast<int>(packed % maxr), last = static_cast<int>((packed / maxr) % maxr);
        double C = 0.0;
        if (packed != maxr && first != 0 && last != 0 && last >= first) {
            for (int k = first; k <= std::min(last, nrefs); ++k) {
                const int s0 = k - 1;
                const Reflection_Code code = Decode_Reflection_Code(Reflection_At(a.IREFS, s0, n0));
                pk.Phase_Index = code.phase;
                // The window can mix reflections of several phases, so those of the others are
                // passed over here.
                if (code.phase != ph) continue;
                const float P = REFS_at(a.REFS, s0, Refs_Position, n0), H = REFS_at(a.REFS, s0, Refs_Fwhm, n0);
                pk.Fwhm = H;
                const float theta = P / Rad / 2.0f;
                bool asym = P <= pc.AsyLim;
                pattern_files2::Set_Up_Peak_Shape(job, n0, f0, npr, s0, pk);
                float s = 0.0f;
                if (pc.Uni == 0) {
                    const float c = displacement ? std::cos(2.0f * theta) : std::cos(theta);
                    s = par(Zero_ph) + (sycos + par(SyCos_ph)) * c + (sysin + par(SySin_ph)) * std::sin(2.0f * theta);
                } else if (pc.Uni == 1) {
                    pk.Tof_Dspacing = REFS_at(a.REFS, s0, Refs_D, n0);
                    asym = false;
                    const float d = pk.Tof_Dspacing;
                    // T adds the pattern zero to every shift, so -zero cancels it and a crossover
                    // peak stays exactly at P.
                    s = npr == Npr_Tof_Crossover ? -zero : dtt2 * d * d + zero_i;
                } else if (pc.Uni == 2) {
                    const float d = REFS_at(a.REFS, s0, Refs_D, n0);
                    pk.Tof_Dspacing = d != 0.0f ? 1.0f / d : 0.0f;
                    s = d != 0.0f ? dtt2 / (d * d) : 0.0f;
                }
                pk.Asym_Flag = asym;
                const float T = zero + P + s;
                pk.Peak_Pos = T;
                pk.Delta = x - T;
                // Shape 11 has a separate width above its centre, used where Delta is positive.
                // The negated test below also drops a width that is not a number.
                const float width = npr == 11 && pk.Delta > 0.0f ? pk.Fwhm_Right : H;
                if (!(width > 0.0f)) continue;
                const float X2 = pk.Delta * pk.Delta / (width * width);
                // Distances are compared as squares in units of the width: Delta 0.3 with width
                // 0.1 gives X2 = 9, which is kept when Wdt is 4 (limit 16) and cut when Wdt is 2
                // (limit 4).
                if (X2 > wdt2) continue;
                float A = 1.0f;
                if (asym && H > 0.0f) {
                    float Fa = 0.0f, Fb = 0.0f;
                    Berar_Baldinozzi_Asym(pk.Delta / H, Fa, Fb);
                    // tan(2 theta) has its pole at P = 90, where a huge divisor makes the Asy3 and
                    // Asy4 terms vanish instead of blowing up.
                    const float t2 = std::abs(P - 90.0f) < 1.0e-5f ? 1.0e37f : std::tan(2.0f * theta);
                    A = 1.0f - (par(Asy1) * Fa + par(Asy2) * Fb) / std::tan(theta) - (par(Asy3) * Fa + par(Asy4) * Fb) / t2;
                    // A strong correction could turn the factor negative far from the centre; the
                    // small floor keeps the peak's contribution from changing sign.
                    if (A <= 0.0f) A = 1.0e-4f;
                }
                const float omega = Profile_Function(pk, shapes, st, n, npr, X2, T);
                // The sum runs in double because many small tails are added. An unallocated FF or
                // CORR counts as 0, not 1, and so removes the peak.
                C += static_cast<double>(par(Scale)) * REFS_at(a.REFS, s0, Refs_Intensity, n0) *
                     (a.FF.allocated ? Reflection_At(a.FF, s0, n0) : 0.0f) *
                     (a.CORR.allocated ? Reflection_At(a.CORR, s0, n0) : 0.0f) * omega * A;
            }
        }
        value[ix(i - 1)] = static_cast<float>(pc.Ipr == 2 ? C : C + bk[i - 1]);
    }

    if (constant) {
        // Rounded halves away from zero; ten to a line.
        std::vector<core::Fmt_Value> v;
        // Far beyond the field either way: the field's overflow marks.
        for (float y : value)
            v.push_back(static_cast<long long>(std::llround(std::isfinite(y) ? std::clamp(y, -1.0e15f, 1.0e15f) : 1.0e15f)));
        if (!v.empty()) {
            std::vector<std::string> out;
            core::format_write(core::Format("(10I8)"), v, out);
            put(Sub_Unit, out);
        }
    } else if (pc.Uni == 0) {
        // The abscissa is written with the pattern's zero and shifts removed, evaluated at the
        // observed angle. The phase's own shifts, which went into T, are not taken off.
        for (int i = 1; i <= npts; ++i) {
            const float t = txv[i - 1];
            const float c = displacement ? std::cos(t / Rad) : std::cos(t / Rad / 2.0f);
            put(Sub_Unit, records("(F14.6,F14.4)", t - (zero + sycos * c + sysin * std::sin(t / Rad)), value[ix(i - 1)]));
        }
    } else if (pc.Uni == 1) {
        for (int i = 1; i <= npts; ++i) put(Sub_Unit, records("(F14.6,F14.4)", txv[i - 1] - zero, value[ix(i - 1)]));
    }
    // The result of the close is tested because a write error may show up only there; it is
    // reported and the job goes on.
    if (core::unit_close(Sub_Unit) != 0)
        Write_Message(" => Error writing the phase contribution file: " + core::unit_last_error());
}

}  // namespace kestrel::engine
