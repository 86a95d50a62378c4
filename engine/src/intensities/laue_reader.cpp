// SPDX-License-Identifier: GPL-3.0-or-later
// The raw intensity files of a Laue pattern: read once per job at the first
// Laue phase of the pattern, every spot stored in the reflection arrays from
// slot MaxREFLX downwards with its wavelength and geometric values, each
// registered for its own phase (the phase column of a multiphase pattern;
// without it every spot belongs to the first phase that reads the files),
// the absent and out-of-range spots marked, the observation statistics of
// the phase and the listing of the data and of the weighting scheme.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../setup/setup_output.hpp"
#include "intensity_common.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/engine/intensities/intensity_run.hpp"
#include "kestrel/engine/intensities/laue.hpp"
#include "kestrel/engine/services/services.hpp"

namespace kestrel::engine {

using namespace intensity_detail;
using setup_out::listing;
using setup_out::listing_f;
using setup_out::records;

namespace {

constexpr std::size_t Laue_Line_Length = 200;

[[noreturn]] void stop(const std::string& text) {
    Stop_Warning_Box(text, 1);
    std::abort();  // not reached: the stop box ends the program
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) s.pop_back();
    return s;
}

// One spot read from a file, with where it came from.
struct Spot {
    Laue_Line line;
    int file = 0;          // 1-based, in the order of the pattern's files
    int line_number = 0;   // in its file
};

// Reads every data line of the pattern's files, each up to its end line or
// its end. A file that cannot be opened or has no title line stops the run;
// a line that does not decode, a value given as Inf or NaN, indices the
// packed code cannot hold and a phase column outside 1..16 stop it naming
// the file and line.
std::vector<Spot> read_files(const Engine_Job& job, int n, bool vectors, bool multiphase) {
    const auto& files = job.state.kept.pattern[ix(n - 1)].Intensity_Files;
    const int sets = std::min<int>(job.state.kept.pattern[ix(n - 1)].Laue_Sets, static_cast<int>(files.size()));
    std::vector<Spot> spots;
    for (int i = 1; i <= sets; ++i) {
        const std::string name = trimmed(files[ix(i - 1)]);
        std::string message;
        core::unit_close(Reflection_Unit);
        if (core::unit_open(Reflection_Unit, name, core::Open_Status::Old, core::Open_Action::Read, &message) != 0)
            stop(" => The Laue intensity file " + name + " cannot be opened: " + message);
        std::string line;
        if (core::unit_read_line(Reflection_Unit, line) != 0) {
            core::unit_close(Reflection_Unit);
            stop(" => The Laue intensity file " + name + " has no title line (line 1)");
        }
        Write_Message(" => Reading Laue intensities from file " + name);
        int number = 1;
        while (core::unit_read_line(Reflection_Unit, line) == 0) {
            ++number;
            if (line.size() > Laue_Line_Length) line.resize(Laue_Line_Length);
            Spot s;
            const Laue_Line_Kind kind = Decode_Laue_Line(line, vectors, multiphase, s.line);
            if (kind == Laue_Line_Kind::Comment) continue;
            if (kind == Laue_Line_Kind::End) break;
            const std::string where = " in the Laue intensity file " + name + ", line " + std::to_string(number);
            // A blank line is passed over; a line that does not decode (a
            // word, NaN as an index, too few values) is a fault of the file:
            // the data end only at the end line or the end of the file.
            if (kind == Laue_Line_Kind::Undecodable) {
                if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
                stop(" => A value that does not read, or fewer values than a line holds" + where);
            }
            // "Inf" and "NaN" read as numbers; an intensity, sigma or
            // geometric value given so is a fault of the file (the sigma
            // floor below and the wavelength and d limits let it through).
            const Laue_Line& v = s.line;
            for (float x : {v.I, v.Sigma, v.R3, v.D, v.R5, v.Obliquity, v.Lambda, v.R8, v.R9})
                if (!std::isfinite(x)) stop(" => Infinite or NaN value" + where);
            for (int h : s.line.H)
                if (h < Reflection_Index_Min || h > Reflection_Index_Max)
                    stop(" => Reflection indices outside -128..127" + where);
            if (multiphase && (s.line.Phase < 1 || s.line.Phase > NPHT))
                stop(" => Phase number " + std::to_string(s.line.Phase) + " outside 1..16" + where);
            if (vectors && (s.line.Vector < 0 || s.line.Vector > N_EQ))
                stop(" => Propagation vector number " + std::to_string(s.line.Vector) + " out of range" + where);
            s.file = i;
            s.line_number = number;
            spots.push_back(s);
        }
        core::unit_close(Reflection_Unit);
    }
    return spots;
}

}  // namespace

Laue_Line_Kind Decode_Laue_Line(std::string_view text, bool vectors, bool multiphase, Laue_Line& out) {
    if (!text.empty() && (text[0] == '!' || text[0] == '#')) return Laue_Line_Kind::Comment;
    Laue_Line l;
    float phase = 1.0f;
    std::vector<core::Fmt_Target> t = {&l.H[0], &l.H[1], &l.H[2]};
    if (vectors) t.emplace_back(&l.Vector);
    for (float* f : {&l.I, &l.Sigma, &l.R3, &l.D, &l.R5, &l.Obliquity, &l.Lambda, &l.R8, &l.R9}) t.emplace_back(f);
    if (multiphase) t.emplace_back(&phase);
    if (core::list_read(text, t) != 0) {
        // The end line needs no more than its zero indices ("0 0 0").
        int h[4] = {1, 1, 1, 0};
        std::vector<core::Fmt_Target> idx = {&h[0], &h[1], &h[2]};
        if (vectors) idx.emplace_back(&h[3]);
        if (core::list_read(text, idx) == 0 && h[0] == 0 && h[1] == 0 && h[2] == 0 && h[3] == 0)
            return Laue_Line_Kind::End;
        return Laue_Line_Kind::Undecodable;
    }
    if (l.H[0] == 0 && l.H[1] == 0 && l.H[2] == 0 && l.Vector == 0) return Laue_Line_Kind::End;
    if (multiphase) {
        if (!std::isfinite(phase) || std::fabs(phase) > 1.0e6f) return Laue_Line_Kind::Undecodable;
        l.Phase = static_cast<int>(phase);  // truncated
    }
    out = l;
    return Laue_Line_Kind::Data;
}

void Read_Laue_Intensities(Engine_Job& job, int n, int p) {
    auto& st = job.state;
    auto& a = job.arrays;
    if (n < 1 || n > NPATT || p < 1 || p > NPHT) return;
    if (!a.IREFS.allocated || !a.REFS.allocated || n > a.IREFS.columns()) return;
    const int max_reflx = job.dims.MaxREFLX, max_point = job.dims.MaxPOINT;
    auto& laue = st.r.laue;
    const auto& ph = st.r.phase[ix(p - 1)];
    auto& pp = st.r.phase_pattern[ix(n - 1)][ix(p - 1)];
    const auto& pc = st.r.pattern[ix(n - 1)];
    const auto& kept = st.kept.pattern[ix(n - 1)];
    const auto& group = st.kept.structure[ix(p - 1)].Group;
    const bool vectors = ph.Nvk != 0;
    const bool multiphase = pc.Multiphase != 0;

    // 1. The slots of the phases before; the statistics restart.
    int B = 0, S = 0;
    for (int q = 1; q < p; ++q) {
        if (takes_part(job, n, q)) B += phase_count(job, n, q);
        else S += phase_count(job, n, q);  // a generated list of the pattern
    }
    Intensity_Phase_Data& data = data_of(job, n, p);
    data.Sums = Intensity_Sums{};
    data.Itypdata = 0;
    // The phase's extinction model (the control file's Ext-Model) and its
    // refined parameters (the P of the chi-square's N - P), as the
    // integrated-intensity reader keeps them for its data.
    const int model = st.r.profile[ix(p - 1)].Ext_Model;
    data.Ext = model >= 0 && model <= 4 ? model : Ext_None;
    data.Phase_Param_Count = Count_Phase_Parameters(job, p);

    // 2.
    listing("");
    listing(" => Reading Laue (or monochromatic) raw intensity data:");
    if (pp.Dlim > 0.001f)
        listing_f("(a,f7.4,a)", " => Only reflections with d > dmin: ", pp.Dlim, " Angstroms are considered");

    // 3. The files are read at the first Laue phase of the pattern; each
    // later phase takes the spots its phase column names.
    auto& pending = laue.Pending_Spots[ix(n - 1)];
    if (!laue.Laue_Read_Flag[ix(n - 1)] && kept.Laue_Sets >= 1) {
        pending.clear();
        for (const Spot& s : read_files(job, n, vectors, multiphase)) {
            Laue_Pending_Spot q;
            q.Line = s.line;
            q.File = s.file;
            q.Line_Number = s.line_number;
            pending.push_back(q);
        }
        laue.Laue_Read_Flag[ix(n - 1)] = true;
        laue.Pending_Taken[ix(n - 1)].assign(pending.size(), 0);
    }
    auto& taken = laue.Pending_Taken[ix(n - 1)];
    const bool nuclear_like = ph.Jbt == 0 || ph.Jbt == 4 || ph.Jbt == 10;
    const bool magnetic_kept = ph.Time_Reversal_Given == 1 || ph.MagMat != 0;
    auto& sums = data.Sums;
    int count = B;
    float sum_sigma2 = 0.0f;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const Laue_Pending_Spot& q = pending[i];
        const Laue_Line& l = q.Line;
        if (taken[i] != 0) continue;
        if (multiphase && l.Phase != p) continue;
        if (l.D < pp.Dlim) continue;
        taken[i] = 1;
        // The slots end where the generated lists of the phases (or the
        // first slot) begin: stop there rather than overwrite.
        ++count;
        if (count + S > max_reflx) {
            listing_f("(a,i4)", " -> Too many reflections!!! More than :", max_reflx);
            Write_Message_Value(" Too many reflections, more than :", max_reflx, 0.0f, 1);
            stop(" Too many reflections ");
        }
        const int j = max_reflx - count + 1;
        const int code = *Encode_Reflection_Code(l.H[0], l.H[1], l.H[2], 0, p);
        at(a.IREFS, j, n) = code;
        at(a.FOBS, j, n) = l.I;
        const float sigma = l.Sigma < 1.0e-8f ? 2.0f : l.Sigma;
        at(a.SIGM, j, n) = sigma;
        at(a.IHKL, j, n) = vectors ? l.Vector : 0;
        at(a.Code_ph, j, n) = static_cast<std::int8_t>(multiphase ? l.Phase : p);
        // Absence, then the wavelength range.
        int icod = 1;
        if (nuclear_like && crystal::Reflection_Absent({l.H[0], l.H[1], l.H[2]}, group)) {
            if (magnetic_kept) {
                icod = -1;
            } else {
                icod = 0;
                listing_f("(a,3i4,a,2(f12.2,a),i2,a)", " -> Reflection: (", l.H[0], l.H[1], l.H[2],
                          ") with intensity:", l.I, "(", sigma, ")  of set ", q.File, " is forbidden (excluded)");
            }
        }
        if (l.Lambda < kept.Lambda_min || l.Lambda > kept.Lambda_max) {
            icod = 0;
            listing_f("(a,3i4,a,2(f12.2,a),i2,a,/,a,f8.5)", " -> Reflection: (", l.H[0], l.H[1], l.H[2],
                      ") with intensity:", l.I, "(", sigma, ")  of set ", q.File, " is excluded",
                      "    because it is outside then considered wavelength range. Observed Lambda =", l.Lambda);
        }
        at(a.ICOD, j, n) = icod;
        at(a.IWW, j, n) = q.File;
        refs(a.REFS, 4, j, n) = l.D > 0.0f ? 0.5f / l.D : 0.0f;
        at(a.HALFG, j, n) = l.R3;
        at(a.HALFL, j, n) = l.D;
        at(a.ALFI, j, n) = l.R5;
        at(a.BETI, j, n) = l.Obliquity;
        refs(a.REFS, 5, j, n) = l.Lambda;
        at(a.SL_I, j, n) = l.R8;
        at(a.DL_I, j, n) = l.R9;
        refs(a.REFS, 3, j, n) = l.Lambda != 0.0f ? 4.0f * (l.D / l.Lambda) * (l.D / l.Lambda) : 0.0f;
        if (l.I >= pp.Rmub * sigma && icod != 0) {
            const float w = (l.I / sigma) * (l.I / sigma);
            ++sums.Nobserv;
            sums.SumF2 += l.I;
            sums.SumF2w += w;
            sum_sigma2 += sigma * sigma;
            if (at(a.IHKL, j, n) == 0) {
                sums.SumF2_Fund += l.I;
                sums.SumF2w_Fund += w;
            } else {
                sums.SumF2_Sat += l.I;
                sums.SumF2w_Sat += w;
            }
        }
    }

    // 4. Capacity.
    const int N = count;
    if (N + S > max_reflx || S + max_point + N - max_reflx < pc.NPTS) {
        listing_f("(a,i4)", " -> Too many reflections!!! More than :", max_reflx);
        Write_Message_Value(" Too many reflections, more than :", max_reflx, 0.0f, 1);
        stop(" Too many reflections ");
    }
    if (N <= 0) {
        Write_Message(" No reflection read: Probably the format given in the INT file is wrong");
        stop(" Zero reflections!! ");
    }
    // 5.
    st.r.reflections.Phase_Reflection_Count[ix(n - 1)][ix(p - 1)] = N - B;

    // 6. SumF over the phase's slots, from the highest down.
    const Slot_Range range = slots_of(job, n, p);
    for (int j = range.top; j >= range.bottom; --j) {
        const float I = at(a.FOBS, j, n);
        if (I >= pp.Rmub * at(a.SIGM, j, n) && at(a.ICOD, j, n) != 0 && I >= 0.0f) {
            const float f = std::sqrt(I);
            sums.SumF += f;
            (at(a.IHKL, j, n) == 0 ? sums.SumF_Fund : sums.SumF_Sat) += f;
        }
    }
    // 7. Without a counted observation the mean variance stays 0.
    if (sums.Nobserv > 0) {
        sums.Mean_Variance = sum_sigma2 / static_cast<float>(sums.Nobserv);
        if (pc.Iwg == 1 && sums.Mean_Variance > 0.0f) {
            sums.SumF2w /= sums.Mean_Variance;
            if (vectors) {
                sums.SumF2w_Fund /= sums.Mean_Variance;
                sums.SumF2w_Sat /= sums.Mean_Variance;
            }
        }
    }
    // 8.
    listing_f("(a,f4.1,a)", " -> Reflections included only when F2>", pp.Rmub, "* sF2");
    listing_f("(a,i6,a,i10)", " -> Nobserv (I>n*sigma): ", sums.Nobserv, " -> Total Number of reflections: ",
              phase_count(job, n, p));
    listing_f("(3(a,f12.1))", " -> SumF:", sums.SumF, " SumF2:", sums.SumF2, " SumF2w:", sums.SumF2w);
    listing_f("(/,a)", " => Weighting Scheme:");
    if (pc.Iwg == 1) {
        listing(" => Normalized Unit(equal) weight for all reflections: w=1.0/MeanVariance");
        listing_f("(3(a,f12.1),/)", "    Mean Variance for unit Weighting:", sums.Mean_Variance);
    } else if (pc.Iwg == 2) {
        listing_f("(a,/)", " => Modified weight: w(H)=1.0/(Variance(GobsH)+0.01*GcalH)");
    } else {
        listing_f("(a,/)", " => Conventional weight: w(H)=1.0/Variance(GobsH)");
    }
}

}  // namespace kestrel::engine
