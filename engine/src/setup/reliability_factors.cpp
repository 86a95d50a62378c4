// SPDX-License-Identifier: GPL-3.0-or-later
// Reliability factors of a pattern: sums over the non-excluded points and
// over those with Bragg contributions, the derived R factors and statistics,
// Scor, and the report.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/setup/reliability.hpp"
#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine {
namespace {

// Turns the observed, calculated and background counts of a pattern into agreement statistics held
// in the job state. Correlated_Residuals_Scor makes the sums and the R factors,
// Pattern_Agreement_Stats derives the expected values and chi-square from them, and
// Write_Reliability_Factors adds the background-corrected versions and prints the report, so a
// call relies on the results of the one before it. Set A covers the non-excluded points and set B
// those with Bragg contributions. Both live in the pattern's Agreement record, which carries the
// results from one function to the next. Pattern numbers are 1-based.
Pattern_Agreement& agreement(Engine_Job& job, int t) {
    return job.state.r.setup.pattern[static_cast<std::size_t>(t - 1)].Agreement;
}

// A ratio whose denominator is zero (no points, no intensity) is 0.
float ratio(double num, double den) { return den != 0.0 ? static_cast<float>(num / den) : 0.0f; }

// The points excluded by the pattern's regions: each region's two indices
// looked up once, then one pass over the points.
std::vector<std::uint8_t> excluded_points(const Engine_Job& job, int t, int npts) {
    // The result holds one byte per point, indexed from 0, while the region limits il and ih below
    // are 1-based point numbers.
    const auto& pc = job.state.r.pattern[static_cast<std::size_t>(t - 1)];
    std::vector<std::uint8_t> out(static_cast<std::size_t>(npts), 0);
    const float* x = job.arrays.TXV.column(t - 1);
    // An empty pattern has no first abscissa to read, so 0 stands in; the marking loop then runs
    // over no points.
    const float x1 = npts > 0 ? x[0] : 0.0f;
    const float step = pc.Step;
    // The region count is capped at IEXCL, so a larger count in the pattern control never indexes
    // past that many limits.
    for (int j = 0; j < std::min(pc.Nex, IEXCL); ++j) {
        const float xl = pc.Excl_Low[static_cast<std::size_t>(j)], xh = pc.Excl_High[static_cast<std::size_t>(j)];
        int il, ih;
        // With a constant step the point number follows by arithmetic; a zero step would divide by
        // zero and takes the search instead.
        if (pc.Constant_Step == 1 && step != 0.0f) {
            // Adding 1.5 rounds to the nearest point and moves to 1-based numbers. With x1 = 10,
            // step = 0.5 and xl = 12 the quotient is 4, the sum 5.5 and the cast gives 5, the
            // point at 10 + 4*0.5 = 12.
            il = static_cast<int>((xl - x1) / step + 1.5f);
            ih = static_cast<int>((xh - x1) / step + 1.5f);
        } else {
            const core::VecView<const float> v(x, npts);
            il = core::Bisect_Locate_R(v, npts, xl) + 1;
            ih = core::Bisect_Locate_R(v, npts, xh) + 1;
        }
        // Both ends are included. A region reaching outside the pattern is clipped to points 1 to
        // npts, and one wholly outside marks nothing. Overlapping regions only set the same bytes
        // again.
        for (int i = std::max(il, 1); i <= std::min(ih, npts); ++i) out[static_cast<std::size_t>(i - 1)] = 1;
    }
    return out;
}

// Decides whether a point stays out of set B: both 0 and the reflection limit stand for a point
// with no Bragg contribution.
bool without_bragg(std::int64_t kr, int max_reflx) { return kr == 0 || kr == max_reflx; }

// The deviance term yo ln(yo/yc) - (yo - yc) of one point. Near a good fit
// both products are about yc u, u = (yo - yc)/yc, and the term is about
// yc u^2/2, so the logarithm form cancels most of its digits; there the
// series yc [(1 + u) ln(1 + u) - u] = yc sum_{k>=2} (-1)^k u^k/(k(k-1)) is
// used: for |u| <= 1/8 the terms to u^9 leave a relative error below 2e-8,
// better than the single-precision logarithm, at no logarithm's cost.
constexpr double Deviance_Series_Limit = 0.125;

double deviance_series(double yc, double u) {
    // Each coefficient is (-1)^k/(k(k-1)) for k from 2 to 9; the factor u^2 common to the terms is
    // taken out and multiplied back in the return.
    constexpr double c2 = 1.0 / 2, c3 = -1.0 / 6, c4 = 1.0 / 12, c5 = -1.0 / 20, c6 = 1.0 / 30, c7 = -1.0 / 42,
                     c8 = 1.0 / 56, c9 = -1.0 / 72;
    const double u2 = u * u, u4 = u2 * u2;
    // The terms are grouped in pairs on powers of u^2, so that many of the products do not wait
    // for one another as they would in a plain Horner chain.
    const double p = (c2 + c3 * u) + u2 * (c4 + c5 * u) + u4 * ((c6 + c7 * u) + u2 * (c8 + c9 * u));
    return yc * u2 * p;
}

// The single-precision factors of a block of points: the square root of the
// weight and the reciprocal of the calculated count. Selects around
// unconditional arithmetic (the loop vectorises): a zero or negative
// variance weighs 0, a zero calculated count has no reciprocal.
void block_factors(const float* __restrict var, const float* __restrict ycalc, const double* __restrict yb,
                   float* __restrict sw, float* __restrict rc, int n) {
    for (int j = 0; j < n; ++j) {
        const float v = var[j];
        const float yc = static_cast<float>(yb[j] + static_cast<double>(ycalc[j]));
        // The substitute 1 keeps the square root and the division defined for every point; the
        // select on sw below then discards the result where the variance is not positive.
        const float s = 1.0f / std::sqrt(v > 0.0f ? v : 1.0f);
        const float r = 1.0f / (yc != 0.0f ? yc : 1.0f);
        sw[j] = v > 0.0f ? s : 0.0f;
        rc[j] = yc != 0.0f ? r : 0.0f;
    }
}

// A NaN can serve as the mark because the sums test for it with isnan before using a term; it must
// never be added to a sum directly.
constexpr double Needs_Logarithm = std::numeric_limits<double>::quiet_NaN();

// The deviance terms of a block: the series where it holds, 0 where a count
// is zero, a NaN mark where the logarithm is needed.
void block_deviance(const float* __restrict y, const float* __restrict ycalc, const double* __restrict yb,
                    const float* __restrict rc, double* __restrict m, int n) {
    // Works on whole blocks without branches, so the series is computed even for points that end
    // up with 0 or the mark. It needs rc from block_factors, which has to run first on the same
    // block.
    for (int j = 0; j < n; ++j) {
        const double yo = y[j];
        const double yc = yb[j] + static_cast<double>(ycalc[j]);
        const double u = (yo - yc) * static_cast<double>(rc[j]);
        // The single & evaluates both comparisons and avoids a short-circuit branch in the loop. A
        // count within 1e-10 of zero gives no deviance term, which also keeps zero out of the
        // logarithm's quotient.
        const bool counts = (std::abs(yc) > 1e-10) & (std::abs(yo) > 1e-10);
        const bool series = std::abs(u) <= Deviance_Series_Limit;
        const double t = deviance_series(yc, u);
        m[j] = counts ? (series ? t : Needs_Logarithm) : 0.0;
    }
}

// Handles the points block_deviance marked, in single precision. The absolute value of the
// quotient keeps the logarithm defined when the two counts have opposite signs. For yo = 150 and
// yc = 100 the term is 150 ln(1.5) - 50, about 10.82.
double deviance_logarithm(double yo, double yc) {
    const float yof = static_cast<float>(yo), ycf = static_cast<float>(yc);
    return static_cast<double>(yof * std::log(std::abs(yof / ycf)) - (yof - ycf));
}

// Derives the factors that need only the sums; Nu and the values built on it wait for
// Pattern_Agreement_Stats. With S1 = 50 and S2 = 1000, Rp is 5 percent.
void finish_set(Agreement_Set& s) {
    s.Deviance = static_cast<float>(2.0 * s.Deviance_Sum);
    s.DW = ratio(s.DW_Numerator, s.S5);
    s.Rp = 100.0f * ratio(s.S1, s.S2);
    // Set B's sums come from subtraction, so rounding can leave a tiny negative quotient; the
    // clamp at 0 keeps the square root from giving NaN.
    s.Rwp = s.S4 != 0.0 ? static_cast<float>(100.0 * std::sqrt(std::max(0.0, s.S5 / s.S4))) : 0.0f;
    s.Rp_Conv = 100.0f * ratio(s.S1, s.S6);
    s.Rwp_Conv = s.S7 != 0.0 ? static_cast<float>(100.0 * std::sqrt(std::max(0.0, s.S5 / s.S7))) : 0.0f;
}

std::string G(double v, int w, int d) { return core::fmt_general(v, w, d); }
std::string Fx(double v, int w, int d) { return core::fmt_fixed(v, w, d); }
std::string I(long long v, int w) { return core::fmt_int(v, w); }

void line(int unit, const std::string& s) { core::unit_write_record(unit, s); }

}  // namespace

// Makes one pass over the points for the sums of sets A and B, and on the last cycle a second pass
// for Scor. The pattern's stored sets are replaced on each call, while Scor changes only when the
// second pass runs. The caller supplies the point counts n_a and n_b.
void Correlated_Residuals_Scor(Engine_Job& job, int t, int cycle, int final_pass, int n_a, int n_b) {
    auto& ag = agreement(job, t);
    const auto& pc = job.state.r.pattern[static_cast<std::size_t>(t - 1)];
    const auto& a = job.arrays;
    const int npts = pc.NPTS;
    const int maxr = job.dims.MaxREFLX;
    // C gathers the points without Bragg contributions. Set B is later obtained as A minus C, so a
    // point with Bragg contributions is added once rather than twice.
    Agreement_Set A, C;
    double dwB = 0.0;
    const std::vector<std::uint8_t> excl = excluded_points(job, t, npts);
    const Background_Points bpts = Background_Points_Of(job, t, pc.Constant_Step != 0);
    const bool file_background = pc.Nba == 1 && pc.Nba_Sign == 1;
    const float* bk = a.BK.column(t - 1);
    bool have_prev = false, have_prevB = false;
    double r_prev = 0.0, rB_prev = 0.0;
    const float* y = a.Y.column(t - 1);
    const float* v = a.VAR.column(t - 1);
    const float* ycalc = a.YC.column(t - 1);
    const std::int64_t* kr = a.KR.column(t - 1);
    // The points in blocks: the background and the single-precision factors
    // of a block first, in a loop without branches the compiler vectorises
    // (square roots and divisions are the costly part of the pass), then
    // the sums in double, point by point in order.
    constexpr int Block = 512;
    // Scratch space for one block: background, deviance terms, square roots of the weights and
    // reciprocals. The last block may fill only the first n entries, so later loops must stop at
    // n.
    std::array<double, Block> ybs, ms;
    std::array<float, Block> sws, rcs;
    for (int first = 0; first < npts; first += Block) {
        const int n = std::min(Block, npts - first);
        // The choice of background source is made once per block, outside the inner loops.
        // Point_Background takes a 1-based point number, hence the + 1, whereas the BK column is
        // indexed from 0.
        if (file_background)
            for (int j = 0; j < n; ++j) ybs[j] = Point_Background(bpts, first + j + 1);
        else
            for (int j = 0; j < n; ++j) ybs[j] = bk[first + j];
        block_factors(v + first, ycalc + first, ybs.data(), sws.data(), rcs.data(), n);
        block_deviance(y + first, ycalc + first, ybs.data(), rcs.data(), ms.data(), n);
        for (int j = 0; j < n; ++j) {
            const std::size_t p = static_cast<std::size_t>(first + j);
            // Excluded points are dropped here and not in the block functions, which stay free of
            // branches. Skipping leaves r_prev alone, so the next difference joins the two kept
            // points on either side of the gap.
            if (excl[p]) continue;
            const double yo = y[p];
            const double yb = ybs[j];
            const double yc = yb + static_cast<double>(ycalc[p]);
            const double yn = yo - yb;
            const double d = yo - yc;
            const double s_w = sws[j];
            const double w = s_w * s_w;
            // The weighted residual (yo - yc)/sigma; its square is the point's share of S5. For yo
            // = 110, yc = 100 and a variance of 25 it is 2 and adds 4.
            const double r = d * s_w;
            // The first kept point has no predecessor, so N points give N - 1 differences.
            if (have_prev) A.DW_Numerator += (r - r_prev) * (r - r_prev);
            r_prev = r;
            have_prev = true;
            const double rc = rcs[j];
            // Only marked points pay for the logarithm; the others take the value ready from the
            // block.
            const double m = std::isnan(ms[j]) ? deviance_logarithm(yo, yc) : ms[j];
            // One function fills A and C with the same expressions, which the later subtraction
            // needs: a sum treated differently in one of them would spoil set B.
            auto add = [&](Agreement_Set& s) {
                s.S1 += std::abs(d);
                s.S5 += r * r;
                s.Deviance_Sum += m;
                s.Reciprocal_Sum += rc;
                s.S2 += yo;
                s.S4 += yo * yo * w;
                s.S3 += yc;
                s.S6 += yn;
                s.S7 += yn * yn * w;
                ++s.N;
            };
            add(A);
            if (without_bragg(kr[p], maxr)) {
                add(C);
            } else {
                // Set B's Durbin-Watson numerator: successive differences of
                // the weighted residuals over the points with Bragg
                // contributions.
                if (have_prevB) dwB += (r - rB_prev) * (r - rB_prev);
                rB_prev = r;
                have_prevB = true;
            }
        }
    }
    // B's sums are the differences A - C. The Durbin-Watson numerator is the exception: it links
    // neighbouring points and cannot be split by subtraction, so it was gathered separately in
    // dwB.
    Agreement_Set B;
    B.S1 = A.S1 - C.S1;
    B.S2 = A.S2 - C.S2;
    B.S3 = A.S3 - C.S3;
    B.S4 = A.S4 - C.S4;
    B.S5 = A.S5 - C.S5;
    B.S6 = A.S6 - C.S6;
    B.S7 = A.S7 - C.S7;
    B.Deviance_Sum = A.Deviance_Sum - C.Deviance_Sum;
    B.Reciprocal_Sum = A.Reciprocal_Sum - C.Reciprocal_Sum;
    B.DW_Numerator = dwB;
    finish_set(A);
    finish_set(B);
    // R6 is a sixth of the reciprocal sum; Pattern_Agreement_Stats adds it to Nu as the divisor of
    // Dev_Star.
    A.R6 = static_cast<float>(A.Reciprocal_Sum / 6.0);
    B.R6 = static_cast<float>(A.Reciprocal_Sum / 6.0 - C.Reciprocal_Sum / 6.0);
    // The counts of the caller replace those tallied in add, and the later statistics and the
    // report use them.
    A.N = n_a;
    B.N = n_b;
    // The derived values of the earlier call stay until the statistics are renewed.
    A.Nu = ag.A.Nu, A.Rexp = ag.A.Rexp, A.Chi2 = ag.A.Chi2, A.Dev_Star = ag.A.Dev_Star, A.Q = ag.A.Q,
    A.N_Sigma = ag.A.N_Sigma, A.Rexp_Conv = ag.A.Rexp_Conv, A.Chi2_Conv = ag.A.Chi2_Conv;
    B.Nu = ag.B.Nu, B.Rexp = ag.B.Rexp, B.Chi2 = ag.B.Chi2, B.Dev_Star = ag.B.Dev_Star, B.Q = ag.B.Q,
    B.N_Sigma = ag.B.N_Sigma, B.Rexp_Conv = ag.B.Rexp_Conv, B.Chi2_Conv = ag.B.Chi2_Conv;
    // The copies above must come before these assignments, which overwrite the values they read.
    ag.A = A;
    ag.B = B;

    // Ordinary cycles end here with the new sums stored and Scor as it was; only the last cycle or
    // the final-pass code goes on.
    if (!(cycle == job.state.r.run.NCY || final_pass == 123)) return;
    // Scor over the points with Bragg contributions, from the second point.
    double E = 0.0, H = 0.0, dp = 0.0, vp = 1.0;
    // E collects the closed contributions and H the open one of the present run of residuals of
    // equal sign; J tells whether such a run is under way. dp and vp are the residual and variance
    // of the previous point used.
    bool J = false;
    for (int i = 2; i <= npts; ++i) {
        if (excl[static_cast<std::size_t>(i - 1)]) continue;
        if (without_bragg(Reflection_At(a.KR, i - 1, t - 1), maxr)) continue;
        const double yo = Reflection_At(a.Y, i - 1, t - 1);
        const double var = Reflection_At(a.VAR, i - 1, t - 1);
        const double yc = Point_Background(bpts, i) + Reflection_At(a.YC, i - 1, t - 1);
        const double d = yo - yc;
        // A positive product means that the residual keeps the sign of the previous one. The first
        // point used meets dp = 0 and so takes the other branch.
        if (dp * d > 0.0) {
            if (!J) {
                // The start of a run closes the single contribution held in H, so that the run's
                // own sum begins at 0.
                E += H * H;
                H = 0.0;
                J = true;
            }
            const double aa = vp > 0.0 ? dp * dp / vp : 0.0;
            // g lies between 0 and 1 and grows with the size of the two residuals; it shares the
            // previous point between H, summed before squaring, and E, added as a square. With
            // unit variances, dp = 2 and d = 3, g is about 9.04/11.04 = 0.819, so H gains 1.64 and
            // E gains 1.32.
            double g = std::sqrt(6.2831855 * ((var > 0.0 ? d * d / var : 0.0) + aa));
            g = g / (2.0 + g);
            H += std::sqrt(aa) * g;
            E += aa * (1.0 - g * g);
        } else {
            // A change of sign, or a zero residual, closes the run: its sum is squared into E and
            // H restarts with the previous point's weighted residual alone.
            E += H * H;
            H = vp > 0.0 ? std::abs(dp) / std::sqrt(vp) : 0.0;
            J = false;
        }
        dp = d;
        vp = var;
    }
    // H is still open when the loop ends, so its square is added here. Without a positive residual
    // sum in set B, Scor is 0.
    ag.Scor = B.S5 > 0.0 ? static_cast<float>(std::sqrt((E + H * H) / B.S5)) : 0.0f;
    line(Summary_Unit, " => Scor:" + Fx(ag.Scor, 7, 4));
    line(Listing_Unit, "");
    line(Listing_Unit, "");
    line(Listing_Unit, "   Standard deviations have to be multiplied by:" + Fx(ag.Scor, 7, 4));
    line(Listing_Unit, "   (correlated residuals) See references:");
    line(Listing_Unit, "  - J.F.Berar & P.Lelann, J. Appl. Cryst. 24, 1-5 (1991)");
    line(Listing_Unit, "  - J.F.Berar, Acc. in Powder Diff. II,NIST Sp.Pub. 846, 63(1992)");
    line(Listing_Unit, "");
}

// Needs S4, Rwp, R6, Deviance and N from Correlated_Residuals_Scor, and fills the fields the
// report reads.
void Pattern_Agreement_Stats(Engine_Job& job, int t) {
    auto& ag = agreement(job, t);
    const int P = job.state.r.run.Refined_Parameter_Count;
    const int npatt = std::max(1, job.Pattern_Count());
    // The refined parameters are shared equally among the patterns by integer division: 25
    // parameters over 2 patterns count as 12 for each.
    const int Pp = P / npatt;
    for (Agreement_Set* s : {&ag.A, &ag.B}) {
        const int N = s->N;
        // The absolute value keeps the square roots below defined when there are more parameters
        // than points.
        s->Nu = static_cast<float>(std::abs(N - Pp));
        s->Rexp = s->S4 > 0.0 ? static_cast<float>(100.0 * std::sqrt(s->Nu / s->S4)) : 0.0f;
        // The squared ratio amounts to S5/Nu. With S5 = 1200, S4 = 1000000 and Nu = 1000, Rwp is
        // 3.464, Rexp 3.162 and Chi2 1.2.
        s->Chi2 = s->Rexp != 0.0f ? (s->Rwp / s->Rexp) * (s->Rwp / s->Rexp) : 0.0f;
        s->Dev_Star = (s->R6 + s->Nu) != 0.0f ? s->Deviance / (s->R6 + s->Nu) : 0.0f;
        // The report prints Q as the expected Durbin-Watson value. For N = 1000 and Nu = 988 it is
        // 2*(999/988 - 3.0902/sqrt(1002)), about 1.827.
        s->Q = s->Nu != 0.0f && N + 2 > 0
                   ? 2.0f * (static_cast<float>(N - 1) / s->Nu - 3.0902f / std::sqrt(static_cast<float>(N + 2)))
                   : 0.0f;
        // Distance of Chi2 from 1 in units of sqrt(2/Nu): Chi2 = 1.2 with Nu = 1000 gives
        // 0.2*sqrt(500), about 4.47.
        s->N_Sigma = (s->Chi2 - 1.0f) * std::sqrt(s->Nu / 2.0f);
    }
}

// Bit 0 of each flag switches its output unit on, while the messages for set A go out whatever the
// flags are. Call it after Pattern_Agreement_Stats, whose Nu it uses.
void Write_Reliability_Factors(Engine_Job& job, int t, int listing_flag, int summary_flag, int cycle,
                               const std::string& kind, float condition) {
    auto& ag = agreement(job, t);
    const bool L = (listing_flag & 1) != 0, S = (summary_flag & 1) != 0;
    const auto& run = job.state.r.run;
    const int Pp = run.Refined_Parameter_Count / std::max(1, job.Pattern_Count());
    for (Agreement_Set* s : {&ag.A, &ag.B}) {
        // The background-corrected expected factor and chi-square are computed and stored here,
        // before any printing, because the blocks below read them. They use S7, the weighted sum
        // of squared net counts, in place of S4.
        s->Rexp_Conv = s->S7 > 0.0 ? static_cast<float>(100.0 * std::sqrt(s->Nu / s->S7)) : 0.0f;
        s->Chi2_Conv = s->Rexp_Conv != 0.0f ? (s->Rwp_Conv / s->Rexp_Conv) * (s->Rwp_Conv / s->Rexp_Conv) : 0.0f;
    }
    auto rline = [](const Agreement_Set& s, int tt) {
        return " => R-Factors: " + G(s.Rp, 10, 3) + G(s.Rwp, 10, 3) + " Chi2:" + G(s.Chi2, 10, 3) + " DW-Stat.:" +
               Fx(s.DW, 8, 4) + "   Patt#:" + I(tt, 3);
    };
    auto eline = [](const Agreement_Set& s) {
        return " => Expected :          " + G(s.Rexp, 10, 3) + std::string(26, ' ') + Fx(s.Q, 8, 4);
    };
    auto block_2_5 = [&](const Agreement_Set& s) {
        line(Listing_Unit, rline(s, t));
        line(Listing_Unit, eline(s));
        line(Listing_Unit, " => Deviance :" + G(s.Deviance, 10, 3) + "     Dev*: " + G(s.Dev_Star, 11, 4));
        // This index divides the residual by the number of points and not by Nu, so it is not the
        // square root of the printed Chi2.
        const double gof = s.N > 0 ? std::sqrt(std::max(0.0, s.S5 / s.N)) : 0.0;
        line(Listing_Unit, " => GoF-index:" + G(gof, 9, 2) + "     Sqrt(Residual/N)");
    };
    auto block_9_10 = [&](const Agreement_Set& s) {
        line(Listing_Unit, "");
        line(Listing_Unit, " =>    SumYdif       SumYobs      SumYcal      SumwYobsSQ     Residual    Condition");
        line(Listing_Unit, " " + G(s.S1, 14, 4) + G(s.S2, 14, 4) + G(s.S3, 14, 4) + G(s.S4, 14, 4) + G(s.S5, 14, 4) +
                               G(condition, 14, 4));
        line(Listing_Unit, "");
        line(Listing_Unit, "");
        line(Listing_Unit, " => Conventional Rietveld Rp,Rwp,Re and Chi2: " + G(s.Rp_Conv, 10, 3) + G(s.Rwp_Conv, 10, 3) +
                               G(s.Rexp_Conv, 10, 3) + G(s.Chi2_Conv, 11, 4));
        line(Listing_Unit, " => (Values obtained using Ynet, but true sigma(y))");
        line(Listing_Unit, " =>  SumYnet, Sum(w Ynet**2): " + G(s.S6, 14, 4) + G(s.S7, 14, 4));
        line(Listing_Unit, "");
    };
    auto summary_13_15 = [&](const Agreement_Set& s) {
        line(Summary_Unit, " =>  R-factors (not corrected for background) for Pattern:" + I(t, 3));
        line(Summary_Unit, " => Rp:" + G(s.Rp, 10, 3) + " Rwp:" + G(s.Rwp, 10, 3) + " Rexp:" + Fx(s.Rexp, 8, 2) +
                               " Chi2:" + G(s.Chi2, 10, 3) + "  " + kind + " refinement");
        line(Summary_Unit, " => Conventional Rietveld R-factors for Pattern:" + I(t, 3));
        line(Summary_Unit, " => Rp:" + G(s.Rp_Conv, 10, 3) + " Rwp:" + G(s.Rwp_Conv, 10, 3) + " Rexp:" +
                               Fx(s.Rexp_Conv, 8, 2) + " Chi2:" + G(s.Chi2_Conv, 10, 3));
        line(Summary_Unit, " => Deviance: " + G(s.Deviance, 10, 3) + "     Dev*  : " + G(s.Dev_Star, 11, 4));
        line(Summary_Unit, " => DW-Stat.: " + Fx(s.DW, 9, 4) + "     DW-exp: " + Fx(s.Q, 10, 4));
    };
    // Writes three tagged records for the parameter file; the caller passes the tags that tell set
    // A from set B.
    auto param_lines = [&](const Agreement_Set& s, const char* r, const char* c, const char* d) {
        line(Parameter_Unit, std::string(r) + G(s.Rp, 11, 4) + G(s.Rwp, 11, 4) + G(s.Rexp, 11, 4) + G(s.Chi2, 11, 4));
        line(Parameter_Unit, std::string(c) + G(s.Rp_Conv, 11, 4) + G(s.Rwp_Conv, 11, 4) + G(s.Rexp_Conv, 11, 4) +
                                 G(s.Chi2_Conv, 11, 4) + I(s.N - Pp, 8));
        line(Parameter_Unit, std::string(d) + G(s.Deviance, 11, 4) + G(s.Dev_Star, 11, 4) + G(s.DW, 11, 4) + G(s.Q, 11, 4));
    };
    const Agreement_Set& A = ag.A;
    const Agreement_Set& B = ag.B;
    const std::string titleA = " ==> RELIABILITY FACTORS WITH ALL NON-EXCLUDED POINTS FOR PATTERN:" + I(t, 3);
    const std::string titleB = " ==> RELIABILITY FACTORS FOR POINTS WITH BRAGG CONTRIBUTIONS FOR PATTERN:" + I(t, 3);
    if (L) {
        line(Listing_Unit, "");
        line(Listing_Unit, titleA);
        line(Listing_Unit, "");
        block_2_5(A);
    }
    Write_Message(rline(A, t));
    Write_Message(eline(A));
    if (S) {
        line(Summary_Unit, "");
        line(Summary_Unit, titleA);
        line(Summary_Unit, "");
        line(Summary_Unit, "  => Cycle:" + I(cycle, 3) + " => MaxCycle:" + I(run.NCY, 3));
    }
    // This difference keeps its sign, unlike Nu, so a negative number here shows more parameters
    // than points.
    const std::string npc_a = " => N-P+C: " + I(A.N - Pp, 5);
    if (L) line(Listing_Unit, npc_a);
    if (S) line(Summary_Unit, npc_a);
    if (L) block_9_10(A);
    Write_Message_Value(" Conventional Rietveld R-factors for Pattern:", t, 0.0f, 1);
    Write_Message(" => Rp:" + G(A.Rp_Conv, 10, 3) + " Rwp:" + G(A.Rwp_Conv, 10, 3) + " Rexp:" + Fx(A.Rexp_Conv, 8, 2) +
                  "                        Chi2:" + G(A.Chi2_Conv, 10, 3));
    if (S) {
        summary_13_15(A);
        if (run.Rpa > 0) param_lines(A, "RFAR ", "RFAC ", "DEVA ");
        // This line goes to both the listing and the summary under the summary flag alone.
        const std::string ns = " => N-sigma of the GoF: " + Fx(A.N_Sigma, 8, 3);
        line(Listing_Unit, ns);
        line(Summary_Unit, ns);
    }
    if (L) {
        line(Listing_Unit, "");
        line(Listing_Unit, titleB);
        line(Listing_Unit, "");
        block_2_5(B);
    }
    if (S) {
        line(Summary_Unit, "");
        line(Summary_Unit, titleB);
        line(Summary_Unit, "");
    }
    // Set B repeats the sequence of set A, without the messages and the cycle line.
    const std::string npc_b = " => N-P+C: " + I(B.N - Pp, 5);
    if (L) line(Listing_Unit, npc_b);
    if (S) line(Summary_Unit, npc_b);
    if (L) block_9_10(B);
    if (S) {
        summary_13_15(B);
        if (run.Rpa > 0) param_lines(B, "RFBR ", "RFBC ", "DEVB ");
        const std::string ns = " => N-sigma of the GoF: " + Fx(B.N_Sigma, 12, 3);
        line(Listing_Unit, ns);
        line(Summary_Unit, ns);
    }
}

}  // namespace kestrel::engine
