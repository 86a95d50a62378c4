// SPDX-License-Identifier: GPL-3.0-or-later
// The magnetic structure-factor file of a phase (".mstf": scattering vector,
// structure-factor vector and interaction vector of every reflection of
// pattern 1) and the phase's merged reflection list (".hkl") with its RF2.
// The structure-factor vectors are those the last calculation of the
// pattern stored for its own rows.
#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "../setup/setup_output.hpp"

namespace kestrel::engine {

namespace {

using namespace setup_out;

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The array is stored with the component running fastest, then the row, then the pattern:
// component 1 of row 2 in pattern 1 is element 1 + 3 * 1 = 4. A missing array or an index out of
// range yields zero, so the file is still written.
std::complex<float> mhv_of(const Engine_Job& job, int Pattern, int row, int c) {
    const auto& a = job.arrays.Mhv;
    if (!a.allocated || a.rank != 3 || row < 1 || row > a.extent[1] || Pattern < 1 || Pattern > a.extent[2]) return {};
    return a.data[static_cast<std::size_t>(c + 3 * ((row - 1) + a.extent[1] * (Pattern - 1)))];
}

void write_mstf(Engine_Job& job, int Pattern, int nref, int k) {
    const Engine_State& st = job.state;
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(k - 1)];
    const auto& cell = st.kept.structure[static_cast<std::size_t>(k - 1)].Cell;
    // The I2 format pads a single digit with a blank, so phase 3 first reads "_ph 3". The erase
    // below closes that gap, and also removes blanks inside the job name.
    std::string name = rtrim(engine_session().files.Control_Code) + "_ph" + records("(I2)", k)[0] + ".mstf";
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    int unit = -1;
    core::Find_Free_Unit(unit);
    std::string why;
    if (unit < 1 ||
        core::unit_open(unit, name, core::Open_Status::Replace, core::Open_Action::Write, &why) != 0) {
        // The magnetic structure factors are lost, the reflection list still follows.
        Write_Message(" => Error opening file: " + name + (why.empty() ? std::string() : " (" + why + ")"));
        return;
    }
    put(unit, "   Magnetic structure factor and Magnetic Interaction vector from Kestrel  ");
    put(unit, "   They are calculated per a volume corresponding to the conventional crystallographic cell");
    put(unit, "");
    put(unit, std::string(50, ' ') +
                  "Real-Magnetic Structure Factor      Imag-Magnetic Structure Factor       Real-Magnetic "
                  "Interaction Vector    Imag-Magnetic Interaction Vector");
    put(unit,
        "   h   k   l   n      Qx       Qy       Qz        MRx         MRy         MRz         MIx         MIy      "
        "   MIz           MpRx        MpRy        MpRz        MpIx        MpIy        MpIz        d-spacing");
    const auto& vecs = st.r.vectors[static_cast<std::size_t>(k - 1)].Value;
    for (int r = 1; r <= nref; ++r) {
        // The rows of a pattern can belong to different phases, so each is decoded and those of
        // other phases are skipped.
        const Reflection_Code rc = Decode_Reflection_Code(Reflection_At(job.arrays.IREFS, r - 1, Pattern - 1));
        if (rc.phase != k) continue;
        int nv = pc.Nvk != 0 ? Reflection_At(job.arrays.IHKL, r - 1, Pattern - 1) : 0;
        float Q[3] = {float(rc.h), float(rc.k), float(rc.l)};
        // The scattering vector is hkl plus the propagation vector numbered nv, counted from 1.
        // (1,0,0) with vector (0.5,0,0) gives Q = (1.5,0,0); nv = 0 leaves the integer indices.
        if (nv >= 1 && nv <= static_cast<int>(vecs.size()))
            for (int i = 0; i < 3; ++i) Q[i] += vecs[static_cast<std::size_t>(nv - 1)][static_cast<std::size_t>(i)];
        const float d = REFS_at(job.arrays.REFS, r - 1, 3, Pattern - 1);
        std::complex<float> M[3];
        for (int c = 0; c < 3; ++c) M[c] = mhv_of(job, Pattern, r, c);
        float u[3], sR = 0, sI = 0;
        for (int c = 0; c < 3; ++c) {
            // u is the unit vector along Q expressed on the direct cell axes, while sR and sI,
            // once multiplied by d below, are the parts of M along it. Dividing M by the axis
            // length puts it on the same axes as u.
            u[c] = d * (cell.GR(c, 0) * Q[0] + cell.GR(c, 1) * Q[1] + cell.GR(c, 2) * Q[2]);
            sR += Q[c] * M[c].real() / cell.Lengths[c];
            sI += Q[c] * M[c].imag() / cell.Lengths[c];
        }
        sR *= d;
        sI *= d;
        float P[6];
        for (int c = 0; c < 3; ++c) {
            const float a = cell.Lengths[c];
            // Removes from M its part along Q. With all axes 4, GR(0,0) = 1/16, Q = (1,0,0), d = 4
            // and M = (2,3,0), u[0] is 0.25 and sR is 2, so P[0] = 4 * (0.5 - 0.5) = 0 and P[1] =
            // 3.
            P[c] = a * (M[c].real() / a - u[c] * sR);
            P[3 + c] = a * (M[c].imag() / a - u[c] * sI);
        }
        put(unit, records("(4I4,2X,3F9.4,6F12.5,2X,6F12.5,2X,F12.5)", rc.h, rc.k, rc.l, nv, Q[0], Q[1], Q[2],
                          M[0].real(), M[1].real(), M[2].real(), M[0].imag(), M[1].imag(), M[2].imag(), P[0], P[1],
                          P[2], P[3], P[4], P[5], d));
    }
    core::unit_close(unit);
}

}  // namespace

// Writes the optional magnetic file first, then the reflection list in four passes: select, order,
// merge, print. A failure to open the magnetic file does not stop the list.
void Write_Magnetic_Strf(Engine_Job& job, int n, int nref, int k) {
    if (n < 1 || n > NPATT || k < 1 || k > NPHT || !job.arrays.IREFS.allocated) return;
    // Limits the count to the rows the array has, so a larger nref cannot run past its end.
    nref = std::clamp<int>(nref, 0, static_cast<int>(job.arrays.IREFS.extent[0]));
    const Engine_State& st = job.state;
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(k - 1)];
    if (pc.Save_Mag_Strf != 0 && n == 1) write_mstf(job, n, nref, k);
    Open_Job_File(10, n, k);
    // The open reports failure through the session's error flag, so it must be tested before
    // anything is written to the unit.
    if (engine_session().error.Engine_Error_Flag) {
        Stop_Warning_Box(engine_session().error.Engine_Error_Message, 1);
        return;
    }
    const int u = Hkl_Phase_Unit;
    const Pattern_Control& pat = st.r.pattern[static_cast<std::size_t>(n - 1)];
    auto FF = [&](int r) { return Reflection_At(job.arrays.FF, r - 1, n - 1); };
    auto POS = [&](int r) { return REFS_at(job.arrays.REFS, r - 1, 1, n - 1); };
    put(u, records("(A,I3,1X,A30)", "! Phase No: ", k, padded(pc.Phase_Name, 30)));
    // The kept reflections and their position groups.
    std::vector<int> L;
    // Reflections with a calculated value below 0.001 are dropped here and therefore reach neither
    // the list nor RF2. It also keeps the divisor of the merge test above zero.
    for (int r = 1; r <= nref; ++r)
        if (Decode_Reflection_Code(Reflection_At(job.arrays.IREFS, r - 1, n - 1)).phase == k && FF(r) >= 0.001f)
            L.push_back(r);
    for (std::size_t g = 0; g < L.size();) {
        // Members are compared with the first of the group, not with their neighbour. Positions
        // 10.0000, 10.0008 and 10.0016 give a group of two and a new one.
        std::size_t e = g + 1;
        while (e < L.size() && std::abs(POS(L[e]) - POS(L[g])) <= 0.001f) ++e;
        // Decreasing FF within the group by the exchange ordering.
        for (std::size_t i = g; i + 1 < e; ++i)
            for (std::size_t j = i + 1; j < e; ++j)
                if (FF(L[j]) > FF(L[i])) std::swap(L[i], L[j]);
        g = e;
    }
    // One printed line: r is the last row of the merged run and supplies the indices and
    // d-spacing; calc and obs are sums over the run.
    struct Row {
        int r;
        float calc, obs;
        int mult;
    };
    std::vector<Row> rows;
    float sc = 0.0f, so = 0.0f;
    int m = 1;
    for (std::size_t i = 0; i < L.size(); ++i) {
        const int r = L[i];
        const float fr = FF(r), bo = Reflection_At(job.arrays.BSFA, r - 1, n - 1);
        if (i + 1 < L.size()) {
            const int s = L[i + 1];
            // Neighbours merge if they coincide in position and differ by less than 0.1 percent of
            // their mean. Values 100 and 100.05 give about 0.05 and merge. The entry is then held
            // in the running sums and no line is made yet.
            if (POS(s) - POS(r) < 0.001f && 200.0f * std::abs(fr - FF(s)) / (FF(s) + fr) < 0.1f) {
                sc += fr;
                so += bo;
                ++m;
                continue;
            }
        }
        // The run ends here. Its multiplicity is the number of members times that of the last one:
        // three reflections of multiplicity 4 give 12. The sums and counter must be reset before
        // the next run.
        rows.push_back({r, sc + fr, so + bo, m * Reflection_At(job.arrays.MLT, r - 1, n - 1)});
        sc = so = 0.0f;
        m = 1;
    }
    const float zero = st.r.pattern_params[static_cast<std::size_t>(n - 1)].Glb_Value[0];
    auto excluded = [&](int r) {
        const float x = POS(r) + zero;
        // Positions are shifted by the pattern's zero before comparison. Both range limits count
        // as excluded, and so do the edges of each excluded region.
        if (x >= pat.Thmax || x <= pat.Thmin) return true;
        for (int j = 0; j < std::clamp(pat.Nex, 0, IEXCL); ++j)
            if (x >= pat.Excl_Low[static_cast<std::size_t>(j)] && x <= pat.Excl_High[static_cast<std::size_t>(j)])
                return true;
        return false;
    };
    float N = 0.0f, D = 0.0f;
    for (const Row& w : rows)
        if (!excluded(w.r)) {
            // Only rows outside the excluded regions enter the agreement factor, though the
            // excluded ones are still printed with a mark.
            N += w.obs;
            D += std::abs(w.calc - w.obs);
        }
    // Without observed intensity the divisor becomes 1, so an empty list gives RF2 = 0 instead of
    // a division by zero.
    if (N < 1e-20f) N = 1.0f;
    // Observed 100 and 50 against calculated 90 and 55 give D = 15 and N = 150, hence 10 percent.
    const float rf2 = 100.0f * D / N;
    put(u, records("(2I8,F8.2,A,F6.2)", static_cast<int>(rows.size()), pat.Numor, pat.Tsample,
                   " RF2 = Sum{|F2obs-F2cal|}/Sum{F2obs} = ", rf2));
    const auto& vecs = st.r.vectors[static_cast<std::size_t>(k - 1)].Value;
    // Bounds the loop and the lookups below to the vectors actually held.
    const int nvk = std::clamp(pc.Nvk, 0, static_cast<int>(vecs.size()));
    if (pc.Nvk == 0) {
        put(u, "   h   k   k  Mult       F2(obs)      F2(calc)     d-spacing");
    } else {
        put(u, records("(A,I3)", " Number of propagation vectors:", pc.Nvk));
        put(u, "          Kx        Ky        Kz ");
        for (int v = 1; v <= nvk; ++v) {
            const auto& kv = vecs[static_cast<std::size_t>(v - 1)];
            put(u, records("(I3,2X,3F10.5)", v, kv[0], kv[1], kv[2]));
        }
        put(u, "   h   k   l   n  Mult      F2(obs)       F2(calc)      Qx     Qy      Qz     d-spacing");
    }
    for (const Row& w : rows) {
        const Reflection_Code rc = Decode_Reflection_Code(Reflection_At(job.arrays.IREFS, w.r - 1, n - 1));
        const float d = REFS_at(job.arrays.REFS, w.r - 1, 3, n - 1);
        // The blank string has the same 17 characters as the mark, so all lines keep one width.
        const std::string mark = excluded(w.r) ? "Excluded from RF2" : std::string(17, ' ');
        if (pc.Nvk == 0) {
            put(u, records("(3I4,I5,2F14.3,F12.5,3X,A)", rc.h, rc.k, rc.l, w.mult, w.obs, w.calc, d, mark));
        } else {
            const int nv = Reflection_At(job.arrays.IHKL, w.r - 1, n - 1);
            float Q[3] = {float(rc.h), float(rc.k), float(rc.l)};
            if (nv >= 1 && nv <= nvk)
                for (int i = 0; i < 3; ++i) Q[i] += vecs[static_cast<std::size_t>(nv - 1)][static_cast<std::size_t>(i)];
            put(u, records("(4I4,I5,2F14.3,2X,3F8.4,F12.5,3X,A)", rc.h, rc.k, rc.l, nv, w.mult, w.obs, w.calc, Q[0],
                           Q[1], Q[2], d, mark));
        }
    }
    core::unit_close(u);
}

// Runs the single-phase writer over the phases of the run, limited to NPHT.
void Write_Magnetic_Strf(Engine_Job& job, int n, int nref) {
    const Engine_State& st = job.state;
    for (int k = 1; k <= std::clamp(st.r.run.Nph, 0, NPHT); ++k) {
        const int irf = st.r.phase_pattern[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(k - 1)].Irf;
        // A phase is written if Isy is set and its Irf in this pattern is 0 or negative, except
        // -4: Irf = -1 passes, 1 and -4 do not.
        if (st.r.phase[static_cast<std::size_t>(k - 1)].Isy != 0 && irf < 1 && irf != -4)
            Write_Magnetic_Strf(job, n, nref, k);
    }
}

}  // namespace kestrel::engine
