// SPDX-License-Identifier: GPL-3.0-or-later
// The agreement of one phase of a Laue pattern: RF2, RF2w, RF and the
// reduced chi-square of the observed against the calculated intensities
// (with their fundamental and satellite parts), stored for the cycle; at the
// end of the run also the Laue reflection listing, the bad-reflection file,
// the Revavuz reflection lines, the reflection list of the profile file, the
// merging of equivalent reflections and the file of the Laue correction
// factors of every calculated spot.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "../setup/setup_output.hpp"
#include "intensity_common.hpp"
#include "kestrel/engine/control_file/data_file_names.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/intensities/laue.hpp"
#include "kestrel/engine/intensities/merging.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {

using namespace intensity_detail;
using setup_out::put;
using setup_out::records;

namespace {

// Compares the observed and calculated intensities of one phase and turns the differences into
// agreement factors. Laue_Agreement_Output walks the phase's slots from the highest down, adding
// calculated intensities into G until a slot with a non-negative FOBS closes the group, and then
// adds the deviation to sums for all, fundamental and satellite reflections. The resulting
// chi-square is kept in the phase data, where the weights of the next call read it. Mode 1 also
// buffers the closed spots during the walk, because sorting and the bad-reflection limit need the
// complete set before anything is written.
constexpr int Bad_Reflection_Unit = 77;

// The slashes split this format into five lines, so records() returns a block; its arguments must
// come in the order phase, RF2, RF2w, RF, chi-square.
constexpr const char* Factors_F2 =
    "(' => Phase:',i3/' =>    RF2 -factor : ',g10.3/' =>    RF2w-factor : ',g10.3/ ' =>    RF  -factor : ',"
    "g10.3/' =>    Chi2(Intens): ',g10.3)";

using Sums3 = Deviation_Sums;

// The additional-information text of a slot, trailing blanks removed.
std::string extra_info(const Engine_Job& job, int r, int n) {
    // Slots and patterns are 1-based here; one outside the array gives an empty text, so callers
    // need no check of their own.
    const auto& e = job.arrays.extraSXinfo;
    if (!e.allocated || r < 1 || r > e.extent[0] || n < 1 || n > e.columns()) return {};
    const auto& field = Reflection_At(e, r - 1, n - 1).Field;
    std::string text(60, ' ');
    std::memcpy(text.data(), field.data(), 60);
    // NUL bytes become blanks first, otherwise padding made of NULs would survive the trim.
    for (char& ch : text)
        if (ch == '\0') ch = ' ';
    return std::string(core::trim_right(text));
}

struct Profile_Entry {
    float s = 0.0f, F = 0.0f, G = 0.0f, sigma = 0.0f, dev = 0.0f;
    int h = 0, k = 0, l = 0, v = 0;
    std::string text;
};

// Holds the values needed by all five line formats; write_revavuz picks the subset that belongs to
// the format number.
struct Revavuz_Entry {
    int h = 0, k = 0, l = 0;
    float A = 0.0f, B = 0.0f, s = 0.0f, Fc = 0.0f, Fo = 0.0f, phase = 0.0f, sigma = 0.0f;
};

// Expects the absolute value of Fou; a number outside 1 to 5 writes nothing.
void write_revavuz(int fou, const Revavuz_Entry& e) {
    switch (fou) {
    case 1: put(Fourier_Unit, records("(3I5,4F10.4)", e.h, e.k, e.l, e.Fc, e.phase, e.Fo, e.sigma)); break;
    case 2: put(Fourier_Unit, records("(3I4,2F8.2)", e.h, e.k, e.l, e.Fo, e.sigma)); break;
    case 3: put(Fourier_Unit, records("(3I4,3F10.4,F8.5)", e.h, e.k, e.l, e.A, e.B, e.Fo, e.s)); break;
    case 4: put(Fourier_Unit, records("(3I4,3F12.4)", e.h, e.k, e.l, e.Fo, e.Fc, e.phase)); break;
    case 5: put(Fourier_Unit, records("(3I4,5F14.6)", e.h, e.k, e.l, e.Fc, e.phase, e.Fo, e.sigma, e.s)); break;
    default: break;
    }
}

// "correction_file.inf": the factors of the phase's calculated spots in
// increasing wavelength, replaced when complete and closed.
void write_correction_file(const std::vector<Laue_Factor>& factors) {
    int unit = 0;
    core::Find_Free_Unit(unit);
    if (unit < 1) return;
    std::string message;
    // Beside the control file, as the job's other outputs.
    const std::string name = Beside_Control_File("correction_file.inf", core::trim(engine_session().files.Control_Code));
    if (core::unit_open(unit, name, core::Open_Status::Replace, core::Open_Action::Write, &message) != 0) {
        Write_Message(" => The Laue correction file cannot be written: " + message);
        return;
    }
    put(unit, "   h   k   l      Lambda        Flux   Absorption   Efficiency   Extinction");
    // Sorts indices instead of the factors, because a position in the block is the spot index
    // under which Laue_Spectrum_Corrections stores its entry. The stable sort leaves spots of
    // equal wavelength in that index order.
    std::vector<std::size_t> order(factors.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return factors[x].Lambda < factors[y].Lambda; });
    for (const std::size_t i : order) {
        const Laue_Factor& f = factors[i];
        put(unit, records("(3I4,5F12.5)", f.H[0], f.H[1], f.H[2], f.Lambda, f.Flux, f.Absorption, f.Efficiency,
                          f.Extinction));
    }
    core::unit_close(unit);
}

}  // namespace

// Returns the factors in both modes and also stores R_Bragg and Chi2_Intens. It changes job arrays
// on the way: FOBS when Cry is 4, and Y, YC and TXV when plotting.
Intensity_Agreement Laue_Agreement_Output(Engine_Job& job, int n, int p, int mode, int cycle) {
    auto& st = job.state;
    auto& a = job.arrays;
    auto& data = data_of(job, n, p);
    auto& pp = st.r.phase_pattern[ix(n - 1)][ix(p - 1)];
    const auto& pc = st.r.phase[ix(p - 1)];
    auto& pat = st.r.pattern[ix(n - 1)];
    const int cry = st.r.run.Cry;
    const bool full = mode == 1;
    const int fou = std::abs(pat.Fou);
    const std::array<float, 6> wg = weight_scheme_of(job, n);

    // 1. Domain fractions: scale factor d + 1 for d < N, the rest for N.
    const int ND = std::min(pc.N_Domains, 24);
    // Index 0 stays unused, so a domain number is its own index. Entries beyond ND stay 0.
    std::array<float, 25> fraction{};
    const float S1 = par(job, n, p, 1);
    if (ND > 0) {
        float sum = 0.0f;
        // Slot d + 1 holds the fraction of domain d, as the overall scale S1 takes the first. With
        // ND = 3 and fractions 0.2 and 0.3 the third becomes 0.5; with ND = 1 the loop is skipped
        // and the only fraction is 1.
        for (int d = 1; d < ND; ++d) sum += fraction[ix(d)] = par(job, n, p, Scale_Factor_Slot(d + 1));
        fraction[ix(ND)] = 1.0f - sum;
    }
    // Gives the scale for a domain or scale code of either sign, clamped to 1..24. With domains,
    // S1 = 2 and fraction 0.5 give 1.0, and a code above ND gives 0; without domains the code
    // selects a scale factor slot directly.
    auto scale = [&](int c) {
        const int m = std::clamp(std::abs(c), 1, 24);
        return ND > 0 ? S1 * fraction[ix(m)] : par(job, n, p, Scale_Factor_Slot(m));
    };

    // 2. Headers.
    const std::string code(core::trim_right(engine_session().files.Control_Code));
    bool profile = false;
    if (full) {
        if (pat.Prf != 0) {
            Engine_Error& e = engine_session().error;
            // Clears any earlier error, so that the flag tested after the open belongs to this
            // file.
            e.clear();
            Open_Job_File(11, n, -p);
            if (e.Engine_Error_Flag) Stop_Warning_Box(e.Engine_Error_Message, 1);
            // The later profile steps depend on this flag, so a failed open drops the profile list
            // but not the other outputs.
            profile = core::unit_is_open(Profile_Unit);
            if (profile) {
                put(Profile_Unit, setup_out::listed_title(st.kept.header.Title));
                put(Profile_Unit, std::string(" Sinthet/lamb       Gobs        Gcal      Sigma     DIF/Sigma  h   k   l   iv") +
                                      "        Additional information            ");
            }
        }
        if (fou >= 1 && fou <= 2 && core::unit_is_open(Fourier_Unit))
            put(Fourier_Unit, records("(a,i3,1x,a)", " Phase no.: ", p, setup_out::padded(pc.Phase_Name, 30)));
        put(Listing_Unit, " => Ical= scale*Corr*F2=scale*Lp*Flux*Abs*Eff*Ext*F2");
        put(Listing_Unit, std::string("   h   k   l ivk   cod      Iobs         Ical       Ical(mag)") +
                              "     Dif/sig  Flux.Ext.Abs.Eff    Sinthet/lamb     Lambda ");
    }

    // 3.
    const Slot_Range range = slots_of(job, n, p);
    // These sums live in the phase data and outlast the call, so they must restart from zero here.
    data.Sums.SumF2w = data.Sums.SumF2w_Fund = data.Sums.SumF2w_Sat = 0.0f;
    Sums3 all, fund, sat;
    double G = 0.0;
    int group_start = 0, points = 0, observations = 0;
    const bool plot = pat.Ls2 == 4 && pat.Ipr >= 0;
    std::vector<Profile_Entry> prof;
    struct Closing {
        int h, k, l, v, c;
        float F, ical, dev;
        bool observation;
    };
    // Kept until the walk ends, since the largest deviation of the phase is unknown before then.
    std::vector<Closing> closing;
    // The descending order matters: group members lie in higher slots than the spot carrying their
    // measured intensity. For example, slots 12 and 11 with FOBS -1 and calculated 30 and 20, then
    // slot 10 with FOBS 105 and calculated 50, give G = 100 and a difference of 5 at slot 10.
    for (int r = range.top; r >= range.bottom; --r) {
        // 4.1-4.3.
        const Reflection_Code code_r = Decode_Reflection_Code(at(a.IREFS, r, n));
        const int v = at(a.IHKL, r, n);
        const int c = at(a.ICOD, r, n);
        float ical = 0.0f, ical_mag = 0.0f;
        // An excluded slot keeps a calculated intensity of 0 and so adds nothing to its group.
        if (c != 0) {
            const float g = scale(c);
            ical = g * at(a.FF, r, n) * at(a.CORR, r, n);
            ical_mag = g * magnetic_part_of(job, n, r) * at(a.CORR, r, n);
            // This must come before the sign test on FOBS: a calculated value that is not negative
            // then closes its own slot with a difference of 0.
            if (cry == 4) at(a.FOBS, r, n) = ical;
        }
        G += ical;
        const float corr = at(a.CORR, r, n);
        const float s = refs(a.REFS, 4, r, n), lambda = refs(a.REFS, 5, r, n);
        // 4.4. A group member.
        if (at(a.FOBS, r, n) < 0.0f) {
            // Remembers the highest slot of the group, from which the Revavuz entries start.
            if (group_start == 0) group_start = r;
            if (full)
                put(Listing_Unit, records("(4I4,I6,13X,F13.4,F14.4,14X,F12.5,A,2F14.5,A)", code_r.h, code_r.k,
                                          code_r.l, v, c, ical, ical_mag, corr, c == 0 ? " Excl" : "     ", s,
                                          lambda, "  " + extra_info(job, r, n)));
            continue;
        }
        // 4.5. r closes an observation.
        const float F = at(a.FOBS, r, n);
        const float sigma = at(a.SIGM, r, n);
        double delta = 0.0, V = 1.0e20, Q = 1.0;
        // With Rmub = 3 and sigma = 10, an F of 30 counts and 29 does not. A rejected spot still
        // ends its group but enters none of the sums.
        const bool observation = F >= pp.Rmub * sigma && c != 0;
        if (observation) {
            ++observations;
            delta = F - G;
            // Tests the room and the plot arrays before storing; points past MaxPOINT are left out
            // of the plot while their spots still count in the factors.
            if (plot && points < job.dims.MaxPOINT && a.Y.allocated && n <= a.Y.columns()) {
                Reflection_At(a.Y, points, n - 1) = F;
                Reflection_At(a.YC, points, n - 1) = static_cast<float>(G);
                Reflection_At(a.TXV, points, n - 1) = s;
                ++points;
            }
            // The absolute value lets a negative G, possible with a negative scale, pass the
            // square root. F = 100 and G = 81 give dF = 1 and dF2 = 19.
            const double dF = std::abs(std::sqrt(std::max(0.0f, F)) - std::sqrt(std::abs(G)));
            const double dF2 = std::abs(delta);
            Sums3& part = v == 0 ? fund : sat;
            all.dF += dF;
            all.dF2 += dF2;
            part.dF += dF;
            part.dF2 += dF2;
            {
                // Chi2_Intens still has the value of the preceding call here, because it is
                // replaced only after the walk.
                const auto w8 = observation_weight<double>(pat.Iwg, F, G, sigma, s, wg, data.Sums.Mean_Variance,
                                                           pp.Rmuc, data.Chi2_Intens, 0.04);
                V = w8.V;
                Q = w8.Q;
            }
            // With a difference of 19, V = 25 and Q = 1 this is 361 / 25 = 14.44, and y below is
            // 10000 / 25 = 400. The listed deviation is the signed root of the same term, 3.8.
            const double wd2 = delta * delta * Q / V;
            all.wd2 += wd2;
            part.wd2 += wd2;
            const double y = static_cast<double>(F) * F * Q / V;
            data.Sums.SumF2w += static_cast<float>(y);
            (v == 0 ? data.Sums.SumF2w_Fund : data.Sums.SumF2w_Sat) += static_cast<float>(y);
        }
        // 4.6.
        const float dev = observation ? static_cast<float>(delta * std::sqrt(Q / V)) : 0.0f;
        // 4.7 and 5.
        if (full) {
            const char* marker = observation ? "     " : " Excl";
            if (profile && observation)
                prof.push_back({s, F, static_cast<float>(G), sigma, dev, code_r.h, code_r.k, code_r.l, v,
                                ("  " + extra_info(job, r, n)).substr(0, 60)});
            put(Listing_Unit, records("(4I4,I6,2F13.4,2F14.4,F12.5,A,2F14.5)", code_r.h, code_r.k, code_r.l, v, c, F,
                                      ical, ical_mag, dev, corr, marker, s, lambda));
            // Rejected spots are stored too, with a deviation of 0.
            closing.push_back({code_r.h, code_r.k, code_r.l, v, c, F, ical, dev, observation});
            // 6. The Revavuz entries of the group, from its first slot down to r.
            if (fou != 0 && cry != 0 && core::unit_is_open(Fourier_Unit)) {
                // Shares the observed intensity among the members in proportion to their
                // calculated parts. F = 144 and G = 100 give t = 1.2, so a member with a
                // calculated amplitude of 5 gets 6 as observed. Without a positive G, observed
                // equals calculated.
                const float t = G > 0.0 ? static_cast<float>(std::sqrt(F / G)) : 1.0f;
                std::vector<Revavuz_Entry> entries;  // sized by the group
                // A group_start of 0 means a spot without members, and the loop then covers r
                // alone.
                for (int j = group_start != 0 ? group_start : r; j >= r; --j) {
                    const int cj = at(a.ICOD, j, n);
                    if (cj == 0) continue;
                    const Reflection_Code hj = Decode_Reflection_Code(at(a.IREFS, j, n));
                    Revavuz_Entry e;
                    e.h = hj.h;
                    e.k = hj.k;
                    e.l = hj.l;
                    e.A = at(a.ASFA, j, n);
                    e.B = at(a.BSFA, j, n);
                    e.s = refs(a.REFS, 4, j, n);
                    const float ff = std::sqrt(std::max(0.0f, at(a.FF, j, n)));
                    e.Fc = ff;
                    e.Fo = t * ff;
                    // Converts radians to degrees.
                    e.phase = at(a.FHASEN, j, n) * 57.29578f;
                    // sigma(|F|) = sigma(F^2) / (2 |F|) on the scale of
                    // |F|calc: the relative sigma of the observation times
                    // |F|obs = t |F|calc. A closing intensity of 0 gives no
                    // sigma term.
                    const float term = F > 0.0f ? (sigma / (2.0f * F)) * t * ff : 0.0f;
                    // The floor of 0.1 % of Fo keeps sigma above zero for a non-zero amplitude.
                    // With F = 144, sigma = 12, t = 1.2 and ff = 5 the term is 0.25, well above
                    // the floor of 0.006.
                    e.sigma = std::max(0.001f * e.Fo, term);
                    entries.push_back(e);
                }
                for (const Revavuz_Entry& e : entries) write_revavuz(fou, e);
            }
        }
        // Runs for rejected spots as well; otherwise their calculated sum would leak into the next
        // group.
        G = 0.0;
        group_start = 0;
    }

    // 5.3. The bad-reflection file: the closing spots beyond 0.60 of the
    // largest |delta/sigma| of the phase's observations.
    if (full && cry != 4) {
        std::string message;
        // Frees the fixed unit number in case it is still connected.
        core::unit_close(Bad_Reflection_Unit);
        if (core::unit_open(Bad_Reflection_Unit, code + "_bad_refl.hkl", core::Open_Status::Replace,
                            core::Open_Action::Write, &message) == 0) {
            put(Bad_Reflection_Unit, "  LIST OF REFLECTIONS WITH DELTA/SIGMA > 0.60*max(DELTA/SIGMA)");
            put(Bad_Reflection_Unit, "  ------------------------------------------------------------");
            put(Bad_Reflection_Unit, "  => PCR-file:" + code + ".pcr");
            put(Bad_Reflection_Unit, "  => Ical= scale*Corr*F2=scale*Lp*Flux*Abs*Eff*Ext*F2");
            put(Bad_Reflection_Unit, "   h   k   l ivk   cod       Iobs          Ical       Dif/sig   ");
            // For deviations 5, -3.2 and 2.9 the limit is 3.0, so the first two are listed. The
            // comparison is strict, so nothing is listed when all deviations are 0.
            float M = 0.0f;
            for (const Closing& x : closing)
                if (x.observation) M = std::max(M, std::abs(x.dev));
            for (const Closing& x : closing)
                if (std::abs(x.dev) > 0.60f * M)
                    put(Bad_Reflection_Unit, records("(4I4,I6,2F13.4,F14.4)", x.h, x.k, x.l, x.v, x.c, x.F, x.ical, x.dev));
            core::unit_close(Bad_Reflection_Unit);
        } else {
            Write_Message(" => The bad-reflection file cannot be written: " + message);
        }
    }

    // 7.1. The profile list in increasing sin(theta)/lambda.
    if (profile) {
        // Spots of equal s keep the order of the walk, highest slot first.
        std::stable_sort(prof.begin(), prof.end(), [](const Profile_Entry& x, const Profile_Entry& y) { return x.s < y.s; });
        for (const Profile_Entry& e : prof)
            put(Profile_Unit, records("(F12.5,4F12.2,3I4,I5,A)", e.s, e.F, e.G, e.sigma, e.dev, e.h, e.k, e.l, e.v,
                                      std::string(core::trim_right(e.text))));
        core::unit_close(Profile_Unit);
    }
    // 7.2.
    if (plot && n == st.r.run.Pattern_To_Plot) {
        // The plot reads NPTS, so the count must be set before Update_Plot.
        pat.NPTS = points;
        int cy = cycle;
        Update_Plot(cy);
    }
    // 7.3. The Revavuz lines of |Fou| 5 merged after the last phase.
    if (full && pat.Fou == 5 && cry != 0 && p == st.r.run.Nph && core::unit_is_open(Fourier_Unit)) {
        core::unit_flush(Fourier_Unit);
        Merge_Equivalents(job, Fourier_Unit, 1);
        core::unit_close(Fourier_Unit);
    }
    // The merged reflections of a magnetic phase that asks for them.
    const int jbt = std::abs(pc.Jbt);
    if (full && (jbt == 1 || jbt == 5) && st.kept.phase[ix(p - 1)].Mag_Merge != 0) Merge_Equivalents_Out(job, n, p);

    // 8. Factors.
    const auto& S = data.Sums;
    Intensity_Agreement f;
    f.Observations = observations;
    Fill_Agreement_Factors(f, S, all, fund, sat, data.Phase_Param_Count, pc.Nvk != 0);
    pp.R_Bragg = f.RF2;
    // Stored in both modes, since the weights of the next call use it.
    data.Chi2_Intens = f.Chi2;
    if (!full) return f;

    // 9. The factor block. It stands for the pattern's reliability block: a
    // Laue pattern gets no profile block, although the cycle's reports would
    // list one for every pattern, because the profile statistics are never
    // formed for integrated intensities.
    const std::string dashes = "     -----------------------------------------------------";
    const std::string title = "     R-Factors and Chi2 for Integrated Intensity Pattern #" + records("(i3)", n).front();
    for (int unit : {Listing_Unit, Summary_Unit}) {
        put(unit, std::string(" "));
        put(unit, dashes);
        put(unit, title);
        put(unit, dashes);
    }
    const auto block = records(Factors_F2, p, f.RF2, f.RF2w, f.RF, f.Chi2);
    put(Summary_Unit, block);
    put(Listing_Unit, block);
    if (pc.Nvk != 0) {
        // Fundamental and satellite factors are listed only for a phase with propagation vectors.
        std::vector<std::string> fl, sl;
        fl.push_back(records("(a,g10.3)", " =>    RF2 - fundamental reflections: ", f.RF2_Fund).front());
        fl.push_back(records("(a,g10.3)", " =>    RF  - fundamental reflections: ", f.RF_Fund).front());
        fl.push_back(records("(a,g10.3)", " =>    RF2w- fundamental reflections: ", f.RF2w_Fund).front());
        sl.push_back(records("(a,g10.3)", " =>    RF2 - satellite   reflections: ", f.RF2_Sat).front());
        sl.push_back(records("(a,g10.3)", " =>    RF  - satellite   reflections: ", f.RF_Sat).front());
        sl.push_back(records("(a,g10.3)", " =>    RF2w- satellite   reflections: ", f.RF2w_Sat).front());
        put(Summary_Unit, fl);
        put(Listing_Unit, fl);
        put(Summary_Unit, sl);
        put(Listing_Unit, sl);
    }
    // 10.
    write_correction_file(st.r.laue.Laue_Factors[ix(p - 1)]);
    return f;
}

// The final outputs' call: phase k of Laue pattern n in mode flag.
void Laue_Agreement_Output(Engine_Job& job, int n, int k, int& flag) { Laue_Agreement_Output(job, n, k, flag, 1); }

}  // namespace kestrel::engine
