// SPDX-License-Identifier: GPL-3.0-or-later
// The k search: parent reflections of the centred lattice, the special pass
// over 90 table vectors, the grid pass over the k box, and the final report.
#include <algorithm>
#include <cfloat>  // for FLT_EPSILON
#include <cmath>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/crystal/cell.hpp"
#include "propseek.hpp"
#include "report.hpp"

namespace kestrel::propseek {

// Finds the vector k for which every measured D* has some |H - k|, or |H - n k| with a harmonic,
// within its error. Index_Limits must run first, since it sets the metric and the index ranges
// that the parent list is built from. Each trial k then goes through magnitudes, match, r_factor
// and update_best, in that order, because each step reads what the one before left in S_ and m_.
// The next trial overwrites those buffers, so update_best copies them to the snapshot whenever a
// vector takes the top place. final_report works from that snapshot and the list of best vectors
// in the shared state.
const std::array<std::array<float, 3>, 90> Special_Kvector_Table = {{
    {0, 0, 0},        {0.5, 0, 0},      {0, 0.5, 0},      {0, 0, 0.5},       {0.5, 0.5, 0},         // 1-5
    {0.5, 0, 0.5},    {0, 0.5, 0.5},    {0.5, 0.5, 0.5},  {0.25, 0, 0},      {0, 0.25, 0},          // 6-10
    {0, 0, 0.25},     {0.25, 0.25, 0},  {0.25, 0, 0.25},  {0, 0.25, 0.25},   {0.25, 0.25, 0.25},    // 11-15
    {0.5, 0.25, 0.25}, {0.25, 0.5, 0.25}, {0.25, 0.25, 0.5}, {0.5, 0.5, 0.25}, {0.25, 0.5, 0.5},    // 16-20
    {0.5, 0.25, 0.5}, {0.5, 0, 0.25},   {0, 0.5, 0.25},   {0.5, 0.25, 0},    {0, 0.25, 0.5},        // 21-25
    {0.25, 0, 0.5},   {0.25, 0.5, 0},   {1.5, 0, 0},      {0, 1.5, 0},       {0, 0, 1.5},           // 26-30
    {1, 0, 0},        {0, 1, 0},        {0, 0, 1},        {0.33333f, 0, 0},  {0, 0.33333f, 0},      // 31-35
    {0, 0, 0.33333f}, {0.33333f, 0.33333f, 0}, {0.33333f, 0, 0.33333f}, {0, 0.33333f, 0.33333f},     // 36-39
    {0.33333f, 0.33333f, 0.33333f},                                                                  // 40
    {0.33333f, 0.66667f, 0}, {0.66667f, 0.33333f, 0}, {0.66667f, 0.66667f, 0},                       // 41-43
    {0.66667f, 0, 0.66667f}, {0, 0.66667f, 0.66667f},                                                // 44-45
    {0.66667f, 0.33333f, 0.66667f}, {0.66667f, 0.66667f, 0.33333f}, {0.33333f, 0.66667f, 0.66667f},  // 46-48
    {0.125, 0, 0},    {0, 0.125, 0},                                                                 // 49-50
    {0, 0, 0.125},    {0.125, 0.125, 0}, {0.125, 0, 0.125}, {0, 0.125, 0.125}, {0.125, 0.125, 0.125}, // 51-55
    {0.125, 0.25, 0}, {0.125, 0, 0.25}, {0, 0.125, 0.25}, {0.25, 0.125, 0},  {0.25, 0, 0.125},      // 56-60
    {0, 0.25, 0.125}, {0.25, 0.25, 0.125}, {0.25, 0.125, 0.25}, {0.125, 0.25, 0.25}, {0.125, 0.25, 0.125}, // 61-65
    {0.125, 0.125, 0.25}, {0, 0.5, 0.125}, {0.5, 0, 0.125}, {0.5, 0.125, 0}, {0, 0.125, 0.5},        // 66-70
    {0.125, 0, 0.5},  {0.125, 0.5, 0},  {0.125, 0.5, 0.5}, {0.5, 0.125, 0.5}, {0.5, 0.5, 0.125},     // 71-75
    {0.5, 0.125, 0.125}, {0.125, 0.5, 0.125}, {0.125, 0.125, 0.5}, {0.33333f, 0.5, 0}, {0.33333f, 0, 0.5}, // 76-80
    {0, 0.33333f, 0.5}, {0.5, 0.33333f, 0}, {0.5, 0, 0.33333f}, {0, 0.5, 0.33333f}, {0.5, 0.33333f, 0.5}, // 81-85
    {0.5, 0.5, 0.33333f}, {0.33333f, 0.5, 0.5}, {0.33333f, 0.5, 0.33333f}, {0.33333f, 0.33333f, 0.5},  // 86-89
    {0.5, 0.33333f, 0.33333f},                                                                       // 90
}};

namespace {

using core::fmt_fixed;
using core::fmt_int;

// The three fields are joined without a separator, so the width w must leave room for the gap
// between numbers.
std::string k_text(const std::array<float, 3>& k, int w, int d) {
    return fmt_fixed(k[0], w, d) + fmt_fixed(k[1], w, d) + fmt_fixed(k[2], w, d);
}

// Reflection conditions of the centring. The tests compare the remainder with zero only, so
// negative indices work although % may then return a negative value: for code 2, (1, 0, 1) gives
// -1 + 0 + 1 = 0 and passes, while (1, 0, 0) gives -1 and fails. Code 1 and unlisted codes let
// every reflection through.
bool lattice_allows(int code, int h, int k, int l) {
    switch (code) {
    case 2: return (-h + k + l) % 3 == 0;
    case 3: return (h + k) % 2 == 0 && (k + l) % 2 == 0;
    case 4: return (h + k + l) % 2 == 0;
    case 5: return (h + k) % 2 == 0;
    case 6: return (k + l) % 2 == 0;
    case 7: return (h + l) % 2 == 0;
    default: return true;
    }
}

// For lattice code 1 a table vector with a component above one half is left out, such as (0.66667,
// 0.33333, 0) or (1, 0, 0); 0.51 rather than 0.5 leaves a margin around the halves. Index_Limits
// asks the same question, so a change here also moves the index limits, and the two uses must stay
// in step.
bool special_tried(int lattice, const std::array<float, 3>& k) {
    return lattice != 1 || (k[0] <= 0.51f && k[1] <= 0.51f && k[2] <= 0.51f);
}

// The hot loops: parents as separate coordinate arrays so that the
// magnitudes and the first-satellite test vectorise.
class Search {
public:
    // Binds references only, so the state must outlive the object; the work arrays stay empty
    // until run knows the number of parents and satellites.
    explicit Search(Propseek_State& st) : st_(st), s_(st.settings), sat_(st.satellites) {}
    void run();

private:
    Propseek_State& st_;
    const Kvector_Search_Settings& s_;
    const Satellite_List& sat_;
    // Entry j of these three arrays is st_.parents[j], and the report relies on that numbering to
    // get back from a candidate to its integer indices.
    std::vector<float> h_, k_, l_;  // parents, float
    // Holds two blocks of c_ values: |H - k| in the first and, when a harmonic is set, |H - n k|
    // in the second. A candidate number j is an index into this array.
    std::vector<float> S_;          // candidate magnitudes
    // Complete only after match has returned true; a failed match leaves a mixture of new and
    // older entries.
    Satellite_Matches m_;
    // Number of parents, and so also the offset of the harmonic block in S_.
    int c_ = 0;

    // Set in run from the number of satellites, before the first comparison of R values.
    float r_tie_ = 0.0f;            // R values closer than this are equal

    void magnitudes(const std::array<float, 3>& k, float factor, int offset);
    bool match(int m);
    float r_factor() const;
    // R comparisons that take R values within their rounding for equal, so
    // that the passes' tie rules decide between them, not rounding noise.
    bool r_below(float a, float b) const { return a < b - r_tie_; }
    bool r_at_most(float a, float b) const { return a <= b + r_tie_; }
    void update_best(float R, const std::array<float, 3>& k, bool inclusive, int m, int origin);
    void final_report();
};

// Whether a candidate is a vector the best list already holds. The special
// table gives thirds as 0.33333 and 0.66667, so a grid point within half a
// unit of their last decimal is the same vector; two grid points, or two
// table vectors, are the same only when equal.
bool same_vector(const Kvector_Solution& listed, const std::array<float, 3>& k, int origin) {
    // An unused slot has k = (0, 0, 0) and would otherwise be taken for the zero vector of the
    // table.
    if (listed.origin == Origin_Empty) return false;
    // A grid point at 1/3 differs from the table's 0.33333 by about 3.3e-6, which is inside 5e-6,
    // so the two count as one vector.
    const float tolerance = listed.origin != origin ? 5.0e-6f : 0.0f;
    for (int a = 0; a < 3; ++a)
        if (!(std::fabs(listed.k[a] - k[a]) <= tolerance)) return false;
    return true;
}

// The two hot loops, built for AVX2 as well (chosen at run time); neither
// build contracts to fused multiply-adds, so both give the same values.
__attribute__((target_clones("avx2", "default"))) void candidate_magnitudes(
    const float* __restrict h, const float* __restrict k, const float* __restrict l, int c,
    const std::array<float, 9>& p, float* __restrict S) {
    // The cross terms g12, g13 and g23 arrive already doubled, so the sum below is the full
    // quadratic form without further factors.
    const float g11 = p[0], g22 = p[1], g33 = p[2], g12 = p[3], g13 = p[4], g23 = p[5];
    const float kx = p[6], ky = p[7], kz = p[8];
    for (int j = 0; j < c; ++j) {
        const float x = h[j] - kx, y = k[j] - ky, z = l[j] - kz;
        const float q = g11 * x * x + g22 * y * y + g33 * z * z + g12 * x * y + g13 * x * z + g23 * y * z;
        // Rounding can bring q slightly below zero when H and k nearly coincide, and the root
        // would then be NaN; the clamp gives 0 instead.
        S[j] = std::sqrt(std::max(q, 0.0f));
    }
}

// Tells whether one of the first m magnitudes lies within E of D, a difference equal to E
// included. The results are collected with a bitwise or and no early exit, since a branch out of
// the loop would hinder vectorisation.
__attribute__((target_clones("avx2", "default"))) bool any_within(const float* __restrict S, int m, float D,
                                                                   float E) {
    int any = 0;
    for (int j = 0; j < m; ++j) any |= E >= std::fabs(S[j] - D);
    return any != 0;
}

// Fills one block of S_ with |H - factor k| for all parents. The offset is 0 for k itself and c_
// for the harmonic; S_ must already have room for offset + c_ values.
void Search::magnitudes(const std::array<float, 3>& kv, float factor, int offset) {
    const auto& g = st_.g;
    const std::array<float, 9> p{g[0], g[1], g[2], 2 * g[3], 2 * g[4], 2 * g[5],
                                 factor * kv[0], factor * kv[1], factor * kv[2]};
    candidate_magnitudes(h_.data(), k_.data(), l_.data(), c_, p, S_.data() + offset);
}

// Succeeds only if every satellite has at least one candidate among the first m magnitudes, and
// records their numbers in m_. It gives up at the first satellite without one, so the cost of a
// poor k is mostly that of a single scan.
bool Search::match(int m) {
    const float* S = S_.data();
    for (int i = 0; i < sat_.N; ++i) {
        const float D = sat_.Dstar[i], E = sat_.E[i];
        // A branch-free scan first: most candidates fail at the first satellite.
        if (!any_within(S, m, D, E)) return false;
        int count = 0;
        auto& list = m_.list[i];
        for (int j = 0; j < m; ++j)
            if (E >= std::fabs(S[j] - D)) {
                // The list of a satellite is a fixed array, so recording ends when it is full; the
                // entries kept are those with the lowest candidate numbers.
                if (count == Max_Matches) break;
                list[count++] = j;
            }
        m_.count[i] = count;
    }
    return true;
}

// The candidate of satellite i nearest to it among those recorded (the first
// on equal distance).
int closest(const Satellite_Matches& m, const std::vector<float>& S, float D, int i) {
    // Needs at least one recorded candidate, which a successful match guarantees.
    int best = m.list[i][0];
    for (int q = 1; q < m.count[i]; ++q) {
        const int j = m.list[i][q];
        if (std::fabs(D - S[j]) < std::fabs(D - S[best])) best = j;
    }
    return best;
}

// Sums the relative misfit of each satellite to its nearest candidate, in percent. It is a sum and
// not a mean: misfits of 1 % and 0.5 % on two satellites give R = 1.5, so values for different
// numbers of satellites do not compare directly. Call it only after match has returned true for
// the same S_.
float Search::r_factor() const {
    float R = 0.0f;
    for (int i = 0; i < sat_.N; ++i) {
        const float D = sat_.Dstar[i];
        R += std::fabs(D - S_[closest(m_, S_, D, i)]) / D;
    }
    return 100.0f * R;
}

// Puts an accepted vector in the list, which stays sorted by R to within r_tie_ and keeps its
// length. The flag inclusive decides a tie with the leader: the grid pass lets the newcomer take
// the top, the special pass leaves the earlier vector there. The argument m says how much of S_ is
// in use and so how much goes into the snapshot.
void Search::update_best(float R, const std::array<float, 3>& k, bool inclusive, int m, int origin) {
    auto& best = st_.best;
    const int slots = static_cast<int>(best.size());
    const int nsol = s_.nsol;
    // The slot the candidate goes to: the top (strictly better than the best
    // in the special pass, at least as good in the grid pass), else before
    // the first listed solution it beats, else none.
    const bool top = inclusive ? r_at_most(R, st_.best_R) : r_below(R, st_.best_R);
    int at = top ? 0 : -1;
    // The search starts at slot 1 because slot 0 is decided by the top test alone; this keeps
    // best[0], best_R and the snapshot on the same vector.
    for (int q = 1; q < nsol && at < 0; ++q)
        if (r_below(R, best[q].R)) at = q;
    // One entry per vector: a vector found by both passes (or twice) keeps
    // the better of its two places.
    for (int q = 0; q < slots; ++q)
        if (same_vector(best[q], k, origin)) {
            // The listed copy already stands ahead of the place the new one would get, or the new
            // one gets none, so the list stays as it is.
            if (at < 0 || at > q) return;
            // Here at <= q, so removing entry q does not move the insertion point. The empty slot
            // added at the end restores the length that the shift below counts on. With at = 1 and
            // q = 3, old entries 1 and 2 end up in slots 2 and 3.
            best.erase(best.begin() + q);
            best.push_back(Kvector_Solution{});
            break;
        }
    if (at < 0) return;
    // Shifts from the end downwards so that no entry is overwritten before it has been copied; the
    // last one drops out.
    for (int q = slots - 1; q > at; --q) best[q] = best[q - 1];
    best[at] = {k, R, origin};
    if (top) {
        st_.best_R = R;
        // Both buffers are reused by the next trial vector, so the report could not list the
        // indexing of the winner without these copies.
        st_.snapshot.S.assign(S_.begin(), S_.begin() + m);
        st_.snapshot.matches = m_;
    }
}

void Search::run() {
    auto& st = st_;
    const auto& s = s_;
    // Fills st.g and the three limits, which the parent loops and every call of magnitudes depend
    // on.
    Index_Limits(st);
    listing(st, "");
    listing(st, " => Calculated H,K,L(MAX) =" + fmt_int(st.H_max, 3) + fmt_int(st.K_max, 3) + fmt_int(st.L_max, 3));

    // Parents; with a harmonic both |H - k| and |H - n k| share the capacity.
    const int capacity = s.harmonic != 0 ? Max_Candidates / 2 : Max_Candidates;
    st.parents.clear();
    st.parents_truncated = false;
    for (int h = -st.H_max; h <= st.H_max && !st.parents_truncated; ++h)
        for (int k = -st.K_max; k <= st.K_max && !st.parents_truncated; ++k)
            for (int l = -st.L_max; l <= st.L_max; ++l) {
                if (!lattice_allows(s.lattice, h, k, l)) continue;
                // Tested before the insertion, so the flag is set only when a further allowed
                // parent exists; a list that ends exactly at the capacity is not reported as cut.
                if (static_cast<int>(st.parents.size()) == capacity) {
                    st.parents_truncated = true;
                    // Leaves only the l loop; the flag in the conditions of the h and k loops ends
                    // those.
                    break;
                }
                // The origin (0, 0, 0) is a parent too, and its satellite has the magnitude |k|.
                st.parents.push_back({h, k, l});
            }
    c_ = static_cast<int>(st.parents.size());
    listing(st, " => Total number of generated parent reflections: " + fmt_int(c_, 8));
    if (st.parents_truncated) {
        const std::string w1 = " => Warning! The parent reflections stop at the limit of " + std::to_string(capacity) +
                               " (from h = " + std::to_string(-st.H_max) + " up to h = " +
                               std::to_string(st.parents.back()[0]) + ")";
        const std::string w2 = "    satellites of parents beyond it find no candidate: reduce the cell or the D* range";
        for (auto* out : {&screen, &listing}) {
            out(st, w1);
            out(st, w2);
        }
    }
    h_.resize(c_);
    k_.resize(c_);
    l_.resize(c_);
    // The conversion to float is exact: Index_Limits caps the indices at 1e6, well below 2^24.
    for (int j = 0; j < c_; ++j) {
        h_[j] = static_cast<float>(st.parents[j][0]);
        k_[j] = static_cast<float>(st.parents[j][1]);
        l_[j] = static_cast<float>(st.parents[j][2]);
    }
    // Sized for both blocks even without a harmonic; match then gets c_ as its limit and never
    // reads the second one.
    S_.assign(2 * static_cast<std::size_t>(c_), 0.0f);
    m_.count.assign(sat_.N, 0);
    m_.list.assign(sat_.N, {});

    // At least one slot, because update_best and final_report use best[0] whatever nsol is.
    st.best.assign(std::max(s.nsol, 1), Kvector_Solution{});
    // R = 100 sum |D* - S| / D* over the N satellites. Each term carries up to
    // about 4 units of single-precision rounding (S from a sum of six products
    // and a root, the difference and the quotient rounded), so two R values
    // of one true value differ by up to 100 N 8 FLT_EPSILON (1e-3 for ten
    // satellites; equivalent vectors of a hexagonal cell differ by 3e-6 N).
    r_tie_ = 100.0f * static_cast<float>(sat_.N) * 8.0f * FLT_EPSILON;
    st.best_R = Empty_Slot_R;
    st.evaluated = st.accepted = st.visited = 0;
    st.best_special = 0;
    st.best_special_R = 0.0f;
    st.snapshot = {};

    std::array<int, 3> neff{};
    // An axis of practically no width gets 0 divisions and so a single point at its start;
    // otherwise the same k would be tried again and again.
    for (int a = 0; a < 3; ++a) neff[a] = s.k_range[2 * a + 1] - s.k_range[2 * a] < 1e-6f ? 0 : s.ndiv[a];
    // The cast on the first factor makes the whole product 64-bit. Three axes of 200 divisions
    // give 201 * 201 * 201 = 8120601 points, as both ends of each range are included.
    const long long T = static_cast<long long>(neff[0] + 1) * (neff[1] + 1) * (neff[2] + 1);

    screen(st, " => Testing 90 internal k-vectors");
    for (int t = 0; t < 90; ++t) {
        const auto& kv = Special_Kvector_Table[t];
        if (!special_tried(s.lattice, kv)) continue;
        // The special pass compares with |H - k| alone; the harmonic block takes no part, so m is
        // c_ here.
        magnitudes(kv, 1.0f, 0);
        if (!match(c_)) continue;
        // Counts vectors that index all satellites, whatever their R; accepted counts those that
        // also pass R_acc.
        ++st.evaluated;
        const float R = r_factor();
        screen(st, "     Solution:" + fmt_int(st.evaluated, 8) + " k =(" + k_text(kv, 7, 4) + ")  R-F: " +
                       fmt_fixed(R, 8, 4));
        if (R > s.R_acc) continue;
        listing(st, "     Solution: " + fmt_int(st.evaluated, 8) + "   k =(" + k_text(kv, 7, 4) +
                        ")    R-Factor: " + fmt_fixed(R, 8, 4));
        ++st.accepted;
        // On a tie this names the later table vector, whereas the call below leaves the earlier
        // one at the top of the list.
        if (r_at_most(R, st.best_R)) {
            // Stored as a 1-based number so that 0 can mean none; the report subtracts 1 again.
            st.best_special = t + 1;
            st.best_special_R = R;
        }
        update_best(R, kv, false, c_, Origin_Special);
    }

    if (st.evaluated > 0) {
        screen(st, " => Special k-vector solutions found! ");
        listing(st, " => Special k-vector solutions found! ");
        // With special vectors alone requested the run ends here, and the grid is never visited.
        if (s.commensurate) {
            final_report();
            return;
        }
        listing(st, "    Try these solutions before others with better R-factors!");
        screen(st, "    Try these solutions before others with better R-factors!");
    } else if (s.commensurate) {
        for (auto* out : {&screen, &listing}) {
            out(st, " => No solutions found! for commensurate special k-vectors");
            out(st, "    Remove the keyword K_COMMENSURATE in the input file and give k_range & k_ndiv!");
        }
        return;
    }

    screen(st, " => End special k-vectors test ... continuing with general k-vectors");
    const std::string total = " =>  Total number of points in the grid :" + fmt_int(T, 12);
    screen(st, total);
    listing(st, "");
    listing(st, total);
    listing(st, "");
    static constexpr const char* axis_word[] = {"I from", "J from", "K from"};
    static constexpr const char* axis_range[] = {"  for (Kxmin, Kxmax) = (", "  for (Kymin, Kymax) = (",
                                                 "  for (Kzmin, Kzmax) = ("};
    for (int a = 0; a < 3; ++a)
        listing(st, std::string(5, ' ') + axis_word[a] + fmt_int(0, 5) + " to" + fmt_int(neff[a], 9) +
                        axis_range[a] + fmt_fixed(s.k_range[2 * a], 8, 4) + fmt_fixed(s.k_range[2 * a + 1], 8, 4) +
                        ")");
    listing(st, "");

    std::array<float, 3> width{}, start{};
    for (int a = 0; a < 3; ++a) {
        start[a] = s.k_range[2 * a];
        width[a] = s.k_range[2 * a + 1] - s.k_range[2 * a];
    }
    auto coord = [&](int a, int i) {
        // Point 0 returns the start directly, which also avoids a division by ndiv on an axis
        // without width. For a range of 0 to 1 in 200 divisions, point 100 is 0 + 100 * 1 / 200 =
        // 0.5.
        return i == 0 ? start[a] : start[a] + static_cast<float>(i) * width[a] / static_cast<float>(s.ndiv[a]);
    };
    // With a harmonic a satellite may be explained by either block, so match scans both.
    const int m = s.harmonic != 0 ? 2 * c_ : c_;
    // Matches since the last progress line, used by the short output only.
    int shorts = 0;
    for (int ix = 0; ix <= neff[0]; ++ix)
        for (int iy = 0; iy <= neff[1]; ++iy)
            for (int iz = 0; iz <= neff[2]; ++iz) {
                const std::array<float, 3> kv{coord(0, ix), coord(1, iy), coord(2, iz)};
                ++st.visited;
                magnitudes(kv, 1.0f, 0);
                // Must follow the same kv as the call above, or the two blocks would describe
                // different vectors.
                if (s.harmonic != 0) magnitudes(kv, static_cast<float>(s.harmonic), c_);
                if (!match(m)) continue;
                ++st.evaluated;
                ++shorts;
                const float R = r_factor();
                // Called before update_best, so the R-best it prints does not yet take this vector
                // into account.
                auto progress = [&] {
                    screen(st, fmt_fixed(100.0 * static_cast<double>(st.visited) / static_cast<double>(T), 7, 2) +
                                   "%  S:" + fmt_int(st.evaluated, 8) + " k =(" + k_text(kv, 7, 4) + ")  R-F: " +
                                   fmt_fixed(R, 8, 4) + "   R-best:" + fmt_fixed(st.best_R, 8, 4));
                };
                auto solution = [&] {
                    listing(st, "  Solution: " + fmt_int(st.evaluated, 8) + "   k =(" + k_text(kv, 7, 4) +
                                    ")    R-Factor: " + fmt_fixed(R, 8, 4));
                };
                // The three output modes differ only in what they print: each of them drops a
                // vector with R above R_acc before it reaches the counting and update_best below.
                if (s.long_output) {
                    progress();
                    if (R > s.R_acc) continue;
                    solution();
                } else if (s.short_output) {
                    // The short output thins the lines out: every 100th match gives a screen line,
                    // accepted or not, and the match just before it gives a listing line if
                    // accepted. So matches 99 and 199 may appear in the listing, 100 and 200 on
                    // the screen.
                    if (shorts == 100) {
                        progress();
                        shorts = 0;
                        if (R > s.R_acc) continue;
                    } else {
                        if (R > s.R_acc) continue;
                        if (shorts == 99) solution();
                    }
                } else if (R > s.R_acc) {
                    continue;
                }
                ++st.accepted;
                update_best(R, kv, true, m, Origin_Grid);
            }
    final_report();
}

// Writes the outcome of whichever passes ran, from st_.best and the snapshot rather than from S_
// and m_, which hold the last trial and not the best one.
void Search::final_report() {
    auto& st = st_;
    const auto& s = s_;
    auto both = [&](std::string_view line) {
        screen(st, line);
        listing(st, line);
    };
    // The count covers both passes, so an accepted special vector is enough for a full report even
    // if the grid gave nothing.
    if (st.accepted == 0) {
        both(" => No solution found within the given tolerance: Error <" + fmt_fixed(s.tolerance, 12, 4));
        return;
    }
    both("");
    both(" => List of the best " + fmt_int(s.nsol, 2) + " solutions for " + fmt_int(sat_.N, 2) + " satellites");
    both("");
    both("       Kx          Ky          Kz         R-factor ");
    for (int q = 0; q < s.nsol; ++q) {
        // Unused slots carry R = 30 and end the table here; a listed vector with R above 29 ends
        // it as well.
        if (st.best[q].R > 29.0f) break;
        both(k_text(st.best[q].k, 12, 6) + fmt_fixed(st.best[q].R, 14, 6));
    }
    // Shown even when a grid vector has the lower R, so that a simple commensurate solution is not
    // overlooked.
    if (st.best_special > 0) {
        both("");
        both(" => A probable solution is the special kvector ks =(" +
             k_text(Special_Kvector_Table[st.best_special - 1], 8, 4) + ")");
        both(" => The corresponding R-factor is: " + fmt_fixed(st.best_special_R, 12, 4));
        both("");
    }
    const auto& k1 = st.best[0].k;
    listing(st, "");
    listing(st, " => List of satellites (hkl)+(Kx,Ky,Kz) for the best solution:");
    listing(st, "");
    listing(st, "           Kx=" + fmt_fixed(k1[0], 7, 4) + "    Ky=" + fmt_fixed(k1[1], 7, 4) + "    Kz=" +
                    fmt_fixed(k1[2], 7, 4));
    listing(st, "");
    if (s.cw) {
        listing(st, "     H  K  L   n     D*(cal)     D*(obs)    2Th(cal)    2Th(obs)  2Th(obs-cal) ");
        listing(st, "     ------------------------------------------------------------------------- ");
    } else {
        listing(st, "     H  K  L   n      D*(cal)     D*(obs)     TOF(cal)      TOF(obs)  TOF(obs-cal) ");
        listing(st, "     ----------------------------------------------------------------------------- ");
    }
    const auto& snap = st.snapshot;
    // Possible although vectors were accepted: if R_acc is 40 and the only solution has R = 35, it
    // does not beat the 30 of the empty slots, so neither the list nor the snapshot receives it.
    if (snap.S.empty()) {
        listing(st, "     (no solution reached the list of the best: no satellite is indexed)");
    } else {
        for (int i = 0; i < sat_.N; ++i) {
            const float D = sat_.Dstar[i];
            // The row shows the candidate nearest to the satellite, the one
            // its R term was taken from, rather than the last one recorded
            // (which may lie up to the tolerance away and print a parent
            // that does not explain the satellite best).
            const int j = closest(snap.matches, snap.S, D, i);
            // Candidate numbers from c_ upwards belong to the harmonic block. With 1000 parents, j
            // = 1234 is parent 234 with order n, and j = 234 is the same parent with order 1.
            const bool harmonic = j >= c_;
            const auto& H = st.parents[harmonic ? j - c_ : j];
            const int order = harmonic ? s.harmonic : 1;
            const float S = snap.S[j];
            std::string row = "   " + fmt_int(H[0], 3) + fmt_int(H[1], 3) + fmt_int(H[2], 3) + fmt_int(order, 4);
            if (s.cw) {
                // Bragg's law with S = 1/d: 2theta = 2 asin(S lambda / 2), the factor being 360/pi
                // to get degrees. S = 0.5 and lambda = 2 give asin(0.5) = 30 degrees, so 2theta =
                // 60.
                const float tth = 114.59156f * std::asin(S * s.lambda / 2.0f);
                for (float v : {S, D, tth, sat_.P[i], sat_.P[i] - tth}) row += "    " + fmt_fixed(v, 8, 4);
            } else {
                // Time of flight is taken as proportional to d = 1/S with the factor dtt1: 5000
                // and S = 0.5 give 10000.
                const float tof = s.dtt1 / S;
                row += "    " + fmt_fixed(S, 8, 4) + "    " + fmt_fixed(D, 8, 4);
                for (float v : {tof, sat_.P[i], sat_.P[i] - tof}) row += "  " + fmt_fixed(v, 12, 3);
            }
            listing(st, row);
        }
    }
    listing(st, "");
    listing(st, " =>  Best R-factor:" + fmt_fixed(st.best_R, 8, 4) + " %  for propagation vector: ");
    listing(st, "                                   k  = (" + k_text(k1, 8, 4) + ") ");
    if (s.harmonic != 0) {
        const float n = static_cast<float>(s.harmonic);
        // The components are printed as n times k without reduction to one cell, so they may
        // exceed 1.
        listing(st, "     and its harmonic of order " + fmt_int(s.harmonic, 2) + ", kn = (" +
                        k_text({n * k1[0], n * k1[1], n * k1[2]}, 8, 4) + ") ");
    }
}

}  // namespace

void Index_Limits(Propseek_State& st) {
    const auto& s = st.settings;
    const auto& sat = st.satellites;
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({s.cell[0], s.cell[1], s.cell[2]}, {s.cell[3], s.cell[4], s.cell[5]}, cell);
    const auto& G = cell.GR;
    // The order 11, 22, 33, 12, 13, 23 is what magnitudes and length expect. The cross terms are
    // stored undoubled here, and each of the two applies the factor 2 itself.
    st.g = {G(0, 0), G(1, 1), G(2, 2), G(0, 1), G(0, 2), G(1, 2)};
    auto length = [&](double x, double y, double z) {
        const auto& g = st.g;
        const double q = g[0] * x * x + g[1] * y * y + g[2] * z * z + 2 * (g[3] * x * y + g[4] * x * z + g[5] * y * z);
        return std::sqrt(std::max(q, 0.0));
    };
    double s_max = 0.0;
    // A negative error counts as zero, so it cannot pull the limit below the satellite's own D*.
    for (int i = 0; i < sat.N; ++i) s_max = std::max(s_max, double(sat.Dstar[i]) + std::max(double(sat.E[i]), 0.0));
    double k_max = 0.0;
    for (const auto& kv : Special_Kvector_Table)
        if (special_tried(s.lattice, kv)) k_max = std::max(k_max, length(kv[0], kv[1], kv[2]));
    // In a commensurate run the grid is never searched, so its box must not enlarge the parent
    // list.
    if (!s.commensurate) {
        // |k| is convex, so its largest value over the box is at a corner.
        const double n = std::max(1.0, std::fabs(static_cast<double>(s.harmonic)));
        // Bits 0, 1 and 2 of the counter choose the upper end for x, y and z: corner 5, binary
        // 101, is x max, y min, z max.
        for (int corner = 0; corner < 8; ++corner) {
            const double x = s.k_range[(corner & 1) ? 1 : 0], y = s.k_range[(corner & 2) ? 3 : 2],
                         z = s.k_range[(corner & 4) ? 5 : 4];
            k_max = std::max(k_max, n * length(x, y, z));
        }
    }
    // |h| = |H . a| <= |H| a, and |H| <= S_max + |k| for every candidate.
    auto limit = [&](float edge) {
        const double v = std::ceil((s_max + k_max) * double(edge));
        // The cast to int is undefined for NaN, infinity or a value out of range, hence the test
        // and the clamp to 1e6. For s_max + k_max = 0.8 and an edge of 11, the product 8.8 rounds
        // up to 9, and h runs from -9 to 9.
        return std::isfinite(v) ? static_cast<int>(std::clamp(v, 0.0, 1.0e6)) : 1000000;
    };
    st.H_max = limit(s.cell[0]);
    st.K_max = limit(s.cell[1]);
    st.L_max = limit(s.cell[2]);
}

// The Search object and its work arrays live for this call only; what the caller keeps is in st,
// including the parents and the snapshot.
void Search_Kvectors(Propseek_State& st) { Search(st).run(); }

}  // namespace kestrel::propseek
