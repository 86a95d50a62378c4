// SPDX-License-Identifier: GPL-3.0-or-later
// The reflection contribution file (".spr") of a pattern: for the points
// nearest to the reflections of the profile-matching phase, the observed and
// calculated values, the background, the abscissa, the range of contributing
// reflections and one contribution per reflection. A later job reads it back
// (Read_Spr_File) for an annealing on integrated intensities.
//
// The name is the pattern's profile-intensity name (the control-file reader
// gives a multi-pattern job's patterns the job's code with the pattern
// suffix), so that each pattern keeps a file of its own. The file goes
// through the unit table's replacement write: an old file is replaced only
// once the new one is complete.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/engine/job/held_outputs.hpp"
#include "../setup/setup_output.hpp"
#include "kestrel/core/format.hpp"
#include "pattern_files2_shapes.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/peak_tof.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/profile/profile_derivs.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {

namespace {

using setup_out::put;
using setup_out::records;

constexpr float Rad = 57.29578f;

std::size_t ix(int i) { return static_cast<std::size_t>(i); }

bool has_extension(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    return name.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

// Position of reflection slot (0-based) of pattern p0 (0-based) corrected by
// the zero and the displacement terms of its phase (ph0, 0-based).
float corrected_position(const Engine_Job& job, int p0, int ph0, int slot) {
    const Engine_State& st = job.state;
    const Pattern_Control& pc = st.r.pattern[ix(p0)];
    const float t = REFS_at(job.arrays.REFS, slot, Refs_Position, p0);
    const float zero = Pattern_Param(st, p0, pattern_slot::Zero);
    if (pc.Uni == 0) {
        const bool displacement = pc.Job == 1 || pc.Job == 3 || pc.Ilo == 3 || pc.Ilo == -2;
        const float c = displacement ? std::cos(t / Rad) : std::cos(t / 2.0f / Rad);
        const float sycos = Pattern_Param(st, p0, pattern_slot::SyCos) + Phase_Param(st, p0, ph0, phase_slot::SyCos_ph);
        const float sysin = Pattern_Param(st, p0, pattern_slot::SySin) + Phase_Param(st, p0, ph0, phase_slot::SySin_ph);
        return t + zero + sycos * c + sysin * std::sin(t / Rad) + Phase_Param(st, p0, ph0, phase_slot::Zero_ph);
    }
    if (pc.Uni == 1) {
        if (st.r.phase_pattern[ix(p0)][ix(ph0)].Npr == Npr_Tof_Crossover) return t;
        const float d = REFS_at(job.arrays.REFS, slot, Refs_D, p0);
        return t + zero + Pattern_Param(st, p0, pattern_slot::Dtt2) * d * d;
    }
    return t + zero;
}

// The contribution of reflection slot to point i (1-based) of pattern p0,
// before the scale and the structure factor.
float contribution(Engine_Job& job, int p0, int ph0, int slot, int i) {
    Engine_State& st = job.state;
    const Dynamic_Arrays& a = job.arrays;
    const Pattern_Control& pc = st.r.pattern[ix(p0)];
    const int npr = st.r.phase_pattern[ix(p0)][ix(ph0)].Npr;
    const float x = a.TXV.data[ix(i - 1) + ix(static_cast<int>(a.TXV.extent[0])) * ix(p0)];
    Peak_Context pk;
    pk.Phase_Index = ph0 + 1;
    const float H = REFS_at(a.REFS, slot, Refs_Fwhm, p0);
    const float T = REFS_at(a.REFS, slot, Refs_Position, p0);
    const float intensity = REFS_at(a.REFS, slot, Refs_Intensity, p0) * Reflection_At(a.CORR, slot, p0);
    const float eta = Reflection_At(a.GAM, slot, p0);
    if (pc.Uni == 0) {
        using namespace phase_slot;
        const float tp = corrected_position(job, p0, ph0, slot);
        pk.Asym_Flag = T <= pc.AsyLim;
        pk.Delta = x - tp;
        pk.Fwhm = H;
        pk.Point_Pos = x;
        pk.Peak_Pos = tp;
        // The mixing by the profile code as the cycles form it (GAM holds
        // it for code 7 only).
        pattern_files2::Set_Up_Peak_Shape(job, p0, ph0, npr, slot, pk);
        if (npr == 7) {
            pk.Asym_SL = Reflection_At(a.SL_I, slot, p0) + Phase_Param(st, p0, ph0, S_L);
            pk.Asym_DL = Reflection_At(a.DL_I, slot, p0) + Phase_Param(st, p0, ph0, D_L);
        }
        if (!(H > 0.0f)) return 0.0f;
        float A = 1.0f;
        if (pk.Asym_Flag) {
            float Fa = 0.0f, Fb = 0.0f;
            Berar_Baldinozzi_Asym(pk.Delta / H, Fa, Fb);
            const float theta = T / 2.0f / Rad;
            A = 1.0f - (Phase_Param(st, p0, ph0, Asy1) * Fa + Phase_Param(st, p0, ph0, Asy2) * Fb) / std::tan(theta) -
                (Phase_Param(st, p0, ph0, Asy3) * Fa + Phase_Param(st, p0, ph0, Asy4) * Fb) / std::tan(2.0f * theta);
            if (A <= 0.0f) A = 1.0e-4f;
        }
        const float q = pk.Delta / H;
        const float omega = Profile_Function(pk, st.r.reflections.Shapes, st, p0 + 1, npr, q * q, tp);
        return omega * A * intensity;
    }
    // Time of flight: the shapes of codes 9, 10 and 13 only (no other has a
    // time-of-flight form); no asymmetry factor.
    if (npr != 9 && npr != 10 && npr != 13) return 0.0f;
    const float d = REFS_at(a.REFS, slot, Refs_D, p0);
    pk.Delta = npr == 10 ? x - T
                         : x - Pattern_Param(st, p0, pattern_slot::Zero) - st.r.irf.pattern[ix(p0)].Zero_i - T -
                               Pattern_Param(st, p0, pattern_slot::Dtt2) * d * d;
    // The Lorentzian part of the shapes by the reflection's own width, as
    // the cycles set it (the switch otherwise holds the last reflection's).
    crystal::Set_Tof_Lorentz_Component(Reflection_At(a.HALFL, slot, p0) > 0.001f);
    pk.Tof_Alpha = REFS_at(a.REFS, slot, Refs_Alpha, p0);
    pk.Tof_Beta = REFS_at(a.REFS, slot, Refs_Beta, p0);
    pk.Tof_Fwhm_G = H;
    pk.Tof_Eta = eta;
    pk.Tof_Dspacing = d;
    pk.Fwhm = H;
    pk.Point_Pos = x;
    pk.Peak_Pos = x - pk.Delta;
    // Kappa: the resolution file's value and the phase's shift of it.
    if (npr == 13) pk.Tof_Kappa = st.r.irf.pattern[ix(p0)].Beta1_i + Phase_Param(st, p0, ph0, phase_slot::Asy4);
    const float omega = Profile_Function(pk, st.r.reflections.Shapes, st, p0 + 1, npr, 0.0f, pk.Peak_Pos);
    return omega * intensity;
}

}  // namespace

void Write_Spr_File(Engine_Job& job, int n) {
    Engine_State& st = job.state;
    const Dynamic_Arrays& a = job.arrays;
    if (n < 1 || n > NPATT) return;
    const int p0 = n - 1;
    const Pattern_Control& pc = st.r.pattern[ix(p0)];
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    const int max_reflx = std::max(job.dims.MaxREFLX, 1);

    // The reflections of the pattern, all phases counted, and its points
    // (never more than the arrays hold).
    int total = 0;
    for (int k = 0; k < nph; ++k) total += st.r.reflections.Phase_Reflection_Count[ix(p0)][ix(k)];
    const bool have = a.REFS.allocated && a.IREFS.allocated && a.TXV.allocated && a.KR.allocated &&
                      a.Y.allocated && a.VAR.allocated && a.YC.allocated && n <= a.Y.columns();
    if (have) total = static_cast<int>(std::min<std::int64_t>(total, a.IREFS.extent[0]));
    else total = 0;
    int npts = have ? static_cast<int>(std::clamp<std::int64_t>(pc.NPTS, 0, std::min(a.Y.column_size(), a.KR.column_size())))
                    : 0;
    const float* txv = have ? a.TXV.data.data() + a.TXV.extent[0] * p0 : nullptr;

    // The points nearest to the kind-1 reflections of the phases refined
    // by profile matching; every such reflection gets its serial number.
    std::vector<int> serial(ix(total), 0), points;
    int selected = 0;
    for (int ph = 1; ph <= nph; ++ph) {
        if (std::abs(st.r.phase[ix(ph - 1)].Jbt) != 2) continue;
        selected = ph;
        int counter = 0;
        for (int r = 1; r <= total; ++r) {
            const Reflection_Code c = Decode_Reflection_Code(Reflection_At(a.IREFS, r - 1, p0));
            if (c.phase != ph || c.wavelength != 1) continue;
            serial[ix(r - 1)] = ++counter;
            const float tp = corrected_position(job, p0, ph - 1, r - 1);
            if (tp > pc.Thmax) continue;
            bool excluded = false;
            for (int e = 0; e < std::clamp(pc.Nex, 0, IEXCL); ++e)
                excluded = excluded || (pc.Excl_Low[ix(e)] <= tp && tp <= pc.Excl_High[ix(e)]);
            if (excluded || npts < 1) continue;
            int i = 1;
            if (pc.Constant_Step != 0 && pc.Step != 0.0f) {
                const double v = (static_cast<double>(tp) - pc.Thmin) / pc.Step + 1.5;
                i = v < 1.0 ? 1 : static_cast<int>(std::min<double>(v, npts));
            } else {
                i = core::Bisect_Locate_R(core::VecView<const float>(txv, npts), npts, tp) + 1;
            }
            i = std::clamp(i, 1, npts);
            // Added unless already listed: the search runs back from the end
            // and stops at the first smaller entry.
            bool listed = false;
            for (auto it = points.rbegin(); it != points.rend() && *it >= i; ++it)
                if (*it == i) listed = true;
            if (!listed) points.push_back(i);
        }
    }

    // The header. The last listed point is not written.
    const int npoi = std::max(static_cast<int>(points.size()) - 1, 0);
    auto kr_range = [&](int i, int& first, int& last) {
        const std::int64_t packed = a.KR.data[ix(i - 1) + ix(static_cast<int>(a.KR.extent[0])) * ix(p0)];
        first = static_cast<int>(packed % max_reflx);
        last = static_cast<int>((packed / max_reflx) % max_reflx);
    };
    int neff = 0;
    if (npoi > 0) {
        int f = 0;
        kr_range(points[ix(npoi - 1)], f, neff);
    }
    const std::string given(core::trim_right(engine_session().files.Spr_Files[ix(p0)]));
    const std::string base = given.empty() ? std::string(core::trim_right(engine_session().files.Control_Code)) : given;
    const std::string name = has_extension(base) ? base : base + ".spr";
    int unit = 0;
    core::Find_Free_Unit(unit);
    std::string why;
    if (unit <= 0 || core::unit_open_staged(unit, Held_Output_Name(name), &why) != 0) {
        // The other files of the job are still written.
        Write_Message(" => Error opening the reflection contribution file " + name + (why.empty() ? "" : ": " + why));
        return;
    }
    put(unit, "! Npoi  Neff x-unit");
    put(unit, records("(3I6)", npoi, neff, pc.Uni));
    if (pc.Uni == 0 || pc.Uni == 1) {
        put(unit, std::string("!    N   (i)  NRef1  NRef2   yobs(i)   sigma2(i)     ycal(i)    backg(i)      ") +
                      (pc.Uni == 0 ? "2theta     2theta1     2theta2" : "   TOF        TOF1        TOF2"));
        put(unit, "!            jLPC_x_Omega(i)(Nref1:Nref2)   ->       Blocks of eight contributions");
        const Background_Points bp = Background_Points_Of(job, n, pc.Constant_Step != 0);
        const float scale = selected > 0 ? Phase_Param(st, p0, selected - 1, phase_slot::Scale) : 0.0f;
        const bool one_phase_tof = pc.Uni == 1 && nph == 1;
        int nr1 = 0;
        // Contributions of one point, as many as it has (no fixed buffer).
        std::vector<float> c;
        for (int m_point = 1; m_point <= npoi; ++m_point) {
            const int i = points[ix(m_point - 1)];
            const float bkg = Point_Background(bp, i);
            const float y = a.Y.data[ix(i - 1) + ix(static_cast<int>(a.Y.extent[0])) * ix(p0)];
            const float var = a.VAR.data[ix(i - 1) + ix(static_cast<int>(a.VAR.extent[0])) * ix(p0)];
            const float yc = a.YC.data[ix(i - 1) + ix(static_cast<int>(a.YC.extent[0])) * ix(p0)];
            const float yobs = std::max(y - bkg, 0.0f);
            int first = 0, last = 0;
            kr_range(i, first, last);
            c.clear();
            float ycal = 0.0f;
            if (first >= 1) {
                for (int r = first; r <= std::min(last, total); ++r) {
                    const Reflection_Code code = Decode_Reflection_Code(Reflection_At(a.IREFS, r - 1, p0));
                    if (code.phase != selected || code.wavelength != 1) continue;
                    if (c.empty()) nr1 = serial[ix(r - 1)];
                    const float v = contribution(job, p0, selected - 1, r - 1, i);
                    c.push_back(v);
                    ycal += v * scale * Reflection_At(a.FF, r - 1, p0);
                }
            }
            const int m = static_cast<int>(c.size());
            const int nr2 = nr1 + m - 1;
            auto position = [&](int r) { return r >= 1 && r <= total ? REFS_at(a.REFS, r - 1, Refs_Position, p0) : 0.0f; };
            const float x = txv[i - 1];
            if (one_phase_tof)
                put(unit, records("(4I6,7F12.3)", m_point, i, nr1, nr2, yobs, var, yc, bkg, x, position(nr1), position(nr2)));
            else
                put(unit, records("(4I6,7F12.3)", m_point, i, nr1, nr2, ycal, var, yobs, bkg, x, position(nr1), position(nr2)));
            if (m > 0) {
                std::vector<core::Fmt_Value> v;
                for (float cv : c) v.push_back(setup_out::val(cv));
                std::vector<std::string> out;
                core::format_write(core::Format("(24X,8F12.4)"), v, out);
                put(unit, out);
            }
        }
    }
    if (core::unit_close(unit) != 0)
        Write_Message(" => Error writing the reflection contribution file " + name + ": " + core::unit_last_error());
}

}  // namespace kestrel::engine
