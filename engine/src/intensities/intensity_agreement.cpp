// SPDX-License-Identifier: GPL-3.0-or-later
// The agreement factors of one phase of integrated-intensity data: RF2,
// RF2w, RF and the reduced chi-square (fundamental and satellite parts for
// phases with propagation vectors; the flipping-ratio factors), stored for
// the cycle and reported on the screen, the listing and the summary.
#include <cmath>
#include <optional>

#include "../setup/setup_output.hpp"
#include "intensity_common.hpp"
#include "intensity_listings.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/intensities/merging.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/services/services.hpp"

namespace kestrel::engine {

using namespace intensity_detail;
using setup_out::put;
using setup_out::records;

namespace {

// Takes the phase number, RF2, RF2w, RF and Chi2 in this order; the arguments of records below
// must match it.
constexpr const char* Factors_F2 =
    "(' => Phase:',i3/' =>    RF2 -factor : ',g10.3/' =>    RF2w-factor : ',g10.3/ ' =>    RF  -factor : ',"
    "g10.3/' =>    Chi2(Intens): ',g10.3)";
constexpr const char* Factors_Powder =
    "(' => Phase:',i3/' =>    RF2 -factor : ',g10.3/' =>    RF2w-factor : ',g10.3/ ' =>    Chi2(Intens): ',"
    "g10.3)";
// Takes the phase number, RFlip, RFlipW, RF2, RF2w and Chi2. For flipping ratios RF2 and RF2w are
// printed as the R(1-Flip) factors. The string is built once, at the first call.
const std::string& factors_flip() {
    static const std::string f =
        std::string("(' => Phase:',i3/' =>    RFlip-factor      = 100 x      Sum{ |Flipobs-Flipcalc|}   /Sum{ "
                    "|Flipobs|}        = ',g11.4/' =>    RFlipW-factor     = 100 x "
                    "SQRT(Sum{w|Flipobs-Flipcalc|^2} /Sum{w|Flipobs|^2})     = ',g11.4/") +
        "' =>    R(1-Flip)-factor  = 100 x      Sum{ |Flipobs-Flipcalc|}   /Sum{ |1.0-Flipobs|}    = ',g11.4/" +
        "' =>    R(1-Flip)W-factor = 100 x SQRT(Sum{w|Flipobs-Flipcalc|^2} /Sum{w|1.0-Flipobs|^2}) = ',g11.4/" +
        "' =>    Chi2(I+/I-)       =           (Sum{w|Flipobs-Flipcalc|^2})/(N-P)                  = ',g11.4)";
    return f;
}


using Sums3 = Deviation_Sums;

}  // namespace

// Walks the phase's slots, sums the calculated values of each group, compares them with the
// observation that closes it, and turns the deviation sums into factors. Mode 0 reports a cycle,
// mode 1 adds the reflection listings and the full block, and mode 2 returns the factors without
// printing them. In each mode the weighted sums, R_Bragg and Chi2_Intens of the phase are
// replaced.
Intensity_Agreement Write_Intensity_Agreement(Engine_Job& job, int n, int p, int mode, int cycle) {
    auto& st = job.state;
    auto& a = job.arrays;
    auto& data = data_of(job, n, p);
    auto& pp = st.r.phase_pattern[ix(n - 1)][ix(p - 1)];
    const auto& pc = st.r.phase[ix(p - 1)];
    auto& pat = st.r.pattern[ix(n - 1)];
    const bool flip = data.Itypdata == 2;
    const int ipow = pp.Intensity_Data_Kind;
    const std::array<float, 6> wg = weight_scheme_of(job, n);

    // Domain fractions: scale factor d + 1 for d < N, the rest for N.
    const int ND = std::min(pc.N_Domains, 24);
    std::array<float, 25> fraction{};
    float S1 = par(job, n, p, 1);
    // With three domains, scale factors 2 and 3 at 0.3 and 0.5 give fractions 0.3, 0.5 and 0.2. A
    // single domain skips the loop and gets 1.
    if (ND > 0) {
        float sum = 0.0f;
        for (int d = 1; d < ND; ++d) sum += fraction[ix(d)] = par(job, n, p, Scale_Factor_Slot(d + 1));
        fraction[ix(ND)] = 1.0f - sum;
    }

    const Slot_Range range = slots_of(job, n, p);
    const int T = total_count(job, n);
    // These three sums depend on the weights and are rebuilt here. The unweighted sums and Nobserv
    // in the same record are used as they stand.
    data.Sums.SumF2w = data.Sums.SumF2w_Fund = data.Sums.SumF2w_Sat = 0.0f;
    // Mode 0 restarts the largest deviation and collects it in the loop; mode 1 keeps the stored
    // value and hands it to the listings through M.
    if (mode == 0) st.r.intensities.Max_Dev_Ratio = 0.0f;
    const float M = st.r.intensities.Max_Dev_Ratio;
    const float f2 = par(job, n, p, 35);
    // A half-wavelength factor counts as present when it is refined, even if its current value is
    // 0, or when it exceeds 1e-4.
    const bool half = par_number(job, n, p, 35) > 0 || f2 > 1.0e-4f;

    Sums3 all, fund, sat;
    double G = 0.0;
    int k2 = 0, points = 0;
    int observations = 0;
    int first = 0;  // the group's first slot
    const bool plot = pat.Ls2 == 4 && pat.Ipr >= 0;
    // A flipping ratio has no scale: its scale factor enters through the
    // magnetic structure factor inside the ratio, and the cycle fits the
    // ratio as calculated. Multiplying it by the scale once more here would
    // report factors of another quantity than the one refined.
    auto scale_of_slot = [&](int j) {
        if (flip) return 1.0f;
        const int c = at(a.ICOD, j, n);
        // The sign of the code is ignored. With the fractions 0.3, 0.5 and 0.2, code -2 gives S1 *
        // 0.5. The clamp keeps the index inside the table.
        return ND > 0 ? S1 * fraction[ix(std::clamp(std::abs(c), 1, 24))] : par(job, n, p, Scale_Factor_Slot(std::abs(c)));
    };
    // Mode 1: the reflection listings of the phase.
    std::optional<Intensity_Listings> out;
    if (mode == 1) out.emplace(job, n, p, M, scale_of_slot);
    // Downward is the order of reading, which puts group members before the reflection that closes
    // their group.
    for (int r = range.top; r >= range.bottom; --r) {
        const int v = at(a.IHKL, r, n);
        const int c = at(a.ICOD, r, n);
        float g = scale_of_slot(r);
        double Gr = 0.0, L = 0.0, Mr = 0.0;
        bool excluded = true;
        // A reflection with code 0 has a calculated value only when a half-wavelength contribution
        // is in play; its scale then comes from the half-wavelength code.
        if (!(c == 0 && !half)) {
            const int iww = iww_of(job, r, n);
            if (c == 0) g = par(job, n, p, Scale_Factor_Slot(std::abs(iww)));
            if (half && iww != 0) {
                ++k2;
                // Half-wavelength records lie below the slots of all phases and are matched by
                // counting, so k2 must advance once for each nonzero code in loop order. With
                // MaxREFLX = 1000 and T = 300 the phases fill 701 to 1000, and the first two
                // records are 699 and 698.
                const int r2 = job.dims.MaxREFLX - T - k2;
                if (r2 >= 1) L = static_cast<double>(g) * f2 * at(a.CORR, r2, n) * at(a.FF, r2, n);
            }
            Gr = static_cast<double>(g) * at(a.CORR, r, n) * at(a.FF, r, n) + L;
            Mr = static_cast<double>(g) * magnetic_part_of(job, n, r) * at(a.CORR, r, n);
            // Must precede the reading of F below: a simulation then compares the calculated value
            // with itself, and Write_Int_File later takes its intensities from FOBS.
            if (st.r.run.Cry == 4) at(a.FOBS, r, n) = static_cast<float>(Gr);
            excluded = false;
        }
        G += Gr;
        const float F = at(a.FOBS, r, n);
        Listed_Reflection x;
        if (out) {
            const Reflection_Code code = Decode_Reflection_Code(at(a.IREFS, r, n));
            x.r = r;
            x.h = code.h, x.k = code.k, x.l = code.l, x.v = v, x.c = c;
            x.g = g;
            x.Gr = static_cast<float>(Gr), x.Mr = static_cast<float>(Mr), x.L = static_cast<float>(L);
            x.F = F;
            x.sigma = at(a.SIGM, r, n);
        }
        // Laue data (whose iPow is 0) carry harmonic groups the same way:
        // the members precede the spot that carries their measured sum.
        if (F < 0.0f && (std::abs(ipow) >= 1 || pat.Uni == 10)) {
            // A group member: G carries over to the reflection that closes the group.
            if (first == 0) first = r;
            if (out) {
                x.observation = !excluded;
                out->member(x);
            }
            continue;
        }
        const float sigma = at(a.SIGM, r, n);
        double delta = F - G;
        double V = 1.0e20, Q = 1.0;
        // Too weak or excluded: with Rmub = 3 and sigma = 2, an F below 6 is left out of the sums.
        // For a group, the closing reflection alone decides.
        const bool observed = !(F < pp.Rmub * sigma || c == 0);
        if (!observed) {
            delta = 0.0;
        } else {
            ++observations;
            // The plot arrays are filled from index 0 and stop at MaxPOINT; the factors still
            // count the observations beyond it.
            if (plot && points < job.dims.MaxPOINT) {
                Reflection_At(a.Y, points, n - 1) = F;
                Reflection_At(a.YC, points, n - 1) = static_cast<float>(G);
                Reflection_At(a.TXV, points, n - 1) = refs(a.REFS, 4, r, n);
                ++points;
            }
            // A negative F is taken as 0 and G by its magnitude, so both square roots are defined.
            const double dF = std::abs(std::sqrt(std::max(0.0f, F)) - std::sqrt(std::abs(G)));
            const double dF2 = std::abs(delta);
            Sums3& part = v == 0 ? fund : sat;
            all.dF += dF;
            all.dF2 += dF2;
            part.dF += dF;
            part.dF2 += dF2;
            {
                // Chi2_Intens is still the value from before this call, as it is replaced only
                // after the loop; every observation is therefore scaled alike.
                const auto w8 = observation_weight<double>(pat.Iwg, F, G, sigma, refs(a.REFS, 4, r, n), wg, data.Sums.Mean_Variance,
                                                           pp.Rmuc, data.Chi2_Intens, 0.04);
                V = w8.V;
                Q = w8.Q;
            }
            const double wd2 = delta * delta * Q / V;
            all.wd2 += wd2;
            part.wd2 += wd2;
            // Flipping ratios are measured by their distance from 1: F = 1.2 adds 0.04 before
            // weighting, not 1.44.
            const double y = flip ? (F - 1.0) * (F - 1.0) : static_cast<double>(F) * F;
            data.Sums.SumF2w += static_cast<float>(y * Q / V);
            (v == 0 ? data.Sums.SumF2w_Fund : data.Sums.SumF2w_Sat) += static_cast<float>(y * Q / V);
        }
        // The deviation in units of its weighted standard error. An unobserved line gives 0, since
        // its delta was cleared.
        const float dev = static_cast<float>(delta * std::sqrt(Q / V));
        if (mode == 0 && std::abs(dev) > st.r.intensities.Max_Dev_Ratio) st.r.intensities.Max_Dev_Ratio = std::abs(dev);
        if (out) {
            x.G = static_cast<float>(G);
            x.dev = dev;
            x.observation = observed;
            x.first = first;
            out->closing(x);
        }
        // Reached for unobserved closing lines too, so a rejected group leaves nothing in the next
        // one.
        G = 0.0;
        first = 0;
    }
    if (plot && n == st.r.run.Pattern_To_Plot) {
        pat.NPTS = points;
        int cy = cycle;
        Update_Plot(cy);
    }
    if (out) out->finish();

    const auto& S = data.Sums;
    Intensity_Agreement f;
    f.Observations = observations;
    // Chi2 divides by the observations less the parameters, at least 1: 100 and 12 give 88, while
    // 10 and 12 give 1.
    Fill_Agreement_Factors(f, S, all, fund, sat, data.Phase_Param_Count, pc.Nvk != 0);
    if (flip) {
        // The floor of 1 on the denominators avoids a division by zero when the sums are empty.
        f.RFlip = static_cast<float>(100.0 * all.dF2 / std::max(1.0f, S.SumR));
        f.RFlipW = static_cast<float>(100.0 * std::sqrt(all.wd2 / std::max(1.0f, S.SumR2w)));
    }
    pp.R_Bragg = f.RF2;
    // Stored for the weights of later calls, which multiply the variance by it when Rmuc asks for
    // that.
    data.Chi2_Intens = f.Chi2;

    // A simulation run writes the calculated intensities of the phase.
    if (st.r.run.Cry == 4) Write_Int_File(job, p, n);
    // Comes after the stores and the simulation file, so a silent call still updates the job.
    if (mode == 2) return f;
    std::vector<std::string> block;
    // The data kind is tested before the flipping ratio: with |ipow| of 2 or more the block has no
    // RF, whatever Itypdata says.
    if (std::abs(ipow) >= 2) block = records(Factors_Powder, p, f.RF2, f.RF2w, f.Chi2);
    else if (flip) block = records(factors_flip(), p, f.RFlip, f.RFlipW, f.RF2, f.RF2w, f.Chi2);
    else block = records(Factors_F2, p, f.RF2, f.RF2w, f.RF, f.Chi2);
    if (mode == 0) {
        Write_Message_Value(" => Phase:", p, 0.0f, 1);
        if (flip) {
            Write_Message_Value(" =>    R(Flip)   -factor : ", 0, f.RFlip, 2);
            Write_Message_Value(" =>    R(Flip)W  -factor : ", 0, f.RFlipW, 2);
            Write_Message_Value(" =>    R(1-Flip) -factor : ", 0, f.RF2, 2);
            Write_Message_Value(" =>    R(1-Flip)W-factor : ", 0, f.RF2w, 2);
            Write_Message_Value(" =>    Chi2(I+/I-)       : ", 0, f.Chi2, 2);
        } else {
            Write_Message_Value(" =>    RF2 -factor : ", 0, f.RF2, 2);
            Write_Message_Value(" =>    RF2w-factor : ", 0, f.RF2w, 2);
            if (std::abs(ipow) < 2) Write_Message_Value(" =>    RF  -factor : ", 0, f.RF, 2);
            Write_Message_Value(" =>    Chi2(Intens): ", 0, f.Chi2, 2);
        }
        put(Listing_Unit, block);
        // The satellite lines go to the screen only; the listing gets the common block in this
        // mode.
        if (!flip && std::abs(ipow) < 2 && pc.Nvk != 0) {
            Write_Message_Value(" => RF2-satellites : ", 0, f.RF2_Sat, 2);
            Write_Message_Value(" => RF -satellites : ", 0, f.RF_Sat, 2);
        }
        return f;
    }
    // Mode 1: the block header on the listing and the summary, then the factors.
    const std::string dashes = "     -----------------------------------------------------";
    const std::string title =
        "     R-Factors and Chi2 for Integrated Intensity Pattern #" + records("(i3)", n).front();
    for (int unit : {Listing_Unit, Summary_Unit}) {
        put(unit, std::string(" "));
        put(unit, dashes);
        put(unit, title);
        put(unit, dashes);
    }
    put(Summary_Unit, block);
    put(Listing_Unit, block);
    // A part whose sum of F is not above 1 was skipped by Fill_Agreement_Factors, so its three
    // lines show the values the result started with.
    if (!flip && std::abs(ipow) < 2 && pc.Nvk != 0) {
        const auto fund_lines = [&] {
            std::vector<std::string> l;
            l.push_back(records("(a,g10.3)", " =>    RF2 - fundamental reflections: ", f.RF2_Fund).front());
            l.push_back(records("(a,g10.3)", " =>    RF  - fundamental reflections: ", f.RF_Fund).front());
            l.push_back(records("(a,g10.3)", " =>    RF2w- fundamental reflections: ", f.RF2w_Fund).front());
            return l;
        }();
        const auto sat_lines = [&] {
            std::vector<std::string> l;
            l.push_back(records("(a,g10.3)", " =>    RF2 - satellite   reflections: ", f.RF2_Sat).front());
            l.push_back(records("(a,g10.3)", " =>    RF  - satellite   reflections: ", f.RF_Sat).front());
            l.push_back(records("(a,g10.3)", " =>    RF2w- satellite   reflections: ", f.RF2w_Sat).front());
            return l;
        }();
        put(Summary_Unit, fund_lines);
        put(Listing_Unit, fund_lines);
        put(Summary_Unit, sat_lines);
        put(Listing_Unit, sat_lines);
    }
    return f;
}

// The final outputs' call: the factors of phase k of pattern n in mode flag.
void Write_Intensity_Agreement(Engine_Job& job, int n, int k, int& flag) {
    // The fifth argument selects the overload above. It gets flag by value, so the caller's
    // variable is unchanged, the cycle is fixed at 1, and the factors returned are dropped.
    Write_Intensity_Agreement(job, n, k, flag, 1);
}

}  // namespace kestrel::engine
