// SPDX-License-Identifier: GPL-3.0-or-later
// bisectix06: the triclinic search. Fourteen hypotheses on the indices of the
// first two lines fix or tie coefficients of the reciprocal form; the
// dichotomy cuts the remaining six-dimensional box of A..F into level-1 boxes
// of 0.0027 A^-2, halves the survivors six times and tries the final boxes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <compare>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>

#include "bisectix.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/thread_setting.hpp"

namespace kestrel::bisectix {

namespace {

using I64 = std::int64_t;
enum Coef { A_ = 0, B_, C_, D_, E_, F_ };

constexpr float Zf = 1.9829607f;  // |cos| <= sqrt(Z)/2 = 0.70409 for every cross term
constexpr int Index_Bound = 8;
constexpr int Max_Zone_Candidates = 150;
constexpr int Max_Found_Cells = 100;
// The bound on the work of the triclinic search in each volume domain,
// unless KESTREL_TRICLINIC_BOXES sets another: the domain's passes (its
// hypotheses, and unindexed-line limits in incremental mode) share it, each
// taking what is left divided by the passes left, so that no pass can take
// the whole and what a short pass leaves goes to the later ones. The work is
// counted in steps of roughly equal cost: a level-1 box reached, a hull of
// pieces tested by the level-1 walk, a box of levels 2 to 7 whose lists are
// filtered and a level-8 sub-box filtered count 1; a level-1 box whose lists
// are made and the candidate triples of a level-1 A..D box count 32, a trial
// tested 256. Every count is made in the walk of a unit, whose boxes do not
// depend on the thread it runs on, so the search stops at the same step on
// any number of threads. The triclinic lists of the test corpus accept their
// cell with a bound of at most 1.4*10^7 (p1_zp, chalcanthite_i, kyanite_i:
// 1.4, 0.8, 0.5*10^7). The default, 5*10^7, some 20 s of CPU on one thread,
// keeps every list of the benchmark (bench/bisectix06_stage_bench: lists of
// every system whose lattice, found by a higher system, keeps the search
// walking its sub-cells) within 30 s of CPU on one thread: measured on a
// loaded machine, 0.06 to 25 s per whole run.
constexpr long long Max_Domain_Work = 50000000LL;
constexpr long long Level1_Work = 32, Trial_Work = 256;
constexpr std::size_t Min_Walk_Units = 1024;
// The C pieces of an A, B pair listed together when the units are listed.
constexpr int C_Run = 64;
// Results of units walked ahead that the search takes at once, at most.
constexpr std::size_t Max_Batch = 64;

long long domain_work_bound() {
    static const long long n = [] {
        if (const char* e = std::getenv("KESTREL_TRICLINIC_BOXES")) {
            char* end = nullptr;
            const long long v = std::strtoll(e, &end, 10);
            if (end != e && *end == '\0' && v >= 1) return v;
        }
        return Max_Domain_Work;
    }();
    return n;
}

I64 icopy(float x) { return static_cast<I64>(Q_Scale * x); }

// The smaller and larger of two finite numbers, inline (std::fmin and
// std::fmax are library calls that also order NaNs, which the bounds of
// finite boxes never hold).
template <class T>
inline T min_of(T a, T b) { return b < a ? b : a; }
template <class T>
inline T max_of(T a, T b) { return a < b ? b : a; }

struct Row {
    std::array<float, 6> lo{}, hi{};
    std::array<I64, 6> ilo{}, ihi{};
    void set(int p, float a, float b) {
        lo[p] = a;
        hi[p] = b;
        ilo[p] = icopy(a);
        ihi[p] = icopy(b);
    }
};

enum class Derived { None, D_from_B, D_from_A, D_from_AB, B_from_A };

struct Triclinic_Box {
    std::array<float, 6> lo{}, hi{};
    std::array<bool, 6> sub1{}, no_final{};
    Derived d_mode = Derived::None;
    bool e_from_BC = false;
    float cD = 0, eD = 0, cE = 0, eE = 0, cB = 0, eB = 0;
    std::array<Row, 9> row{};  // levels 1..8
};

struct Zone_Candidate {
    float D_lo, D_hi, q_end;
};

struct Found_Cell {
    std::array<float, 6> coef{}, cell{};
};

// Where a trial is in the walk of its unit: under the box-th box of level 4
// that passed in the walk (from 1), the nth trial reached under it (from 1).
// A walk reaches the same boxes and trials from the same state, and where
// a trial is does not depend on which thread walked its box.
struct Trial_Place {
    long long box = 0, n = 0;
    auto operator<=>(const Trial_Place&) const = default;
};

// A unit walked again after trials of its walk changed the state: its walk
// passes by its trials up to the last that changed it (those were made), and
// at the place of each such trial takes the cells and volume bound that
// trial left, so that it reaches the same boxes and trials as the first walk.
struct Resume_Stage {
    Trial_Place at;
    std::vector<Found_Cell> cells;
    double V_max2 = 0;
};

// A piece of the level-1 walk: the C loop's piece jc under the pieces ja, jb
// of A and B, with every box the D, E and F loops reach under it (kind 0),
// or only the D piece jd under it (kind 1), or only the E piece je under
// that (kind 2). For the listing of the units, kind -1 is the run of C pieces
// jc to jd under ja, jb.
struct Walk_Unit {
    int ja = 0, jb = 0, jc = 0, jd = 0, je = 0;
    int kind = 0;
};

// A trial that a speculative walk reached and left to the search's own
// thread (Test_Trial_Cell to be called there): the final box, the final-box
// flag, its place in the walk of its unit, from offset on in the walk's
// buffers the lists of lines 1..n at the level the trial reads, and the work
// the walk had counted when it reached it.
struct Trial_Event {
    std::array<float, 6> lo{}, hi{};
    bool final_flag = true;
    int NU = 0;
    Trial_Place place;
    std::size_t offset = 0;
    long long at = 0;
};

// What a speculative walk did that the count of its work places: a box
// passed at level what (1..8), or the final-box flag set (what -1 false, -2
// true), when the walk had counted at steps. A walk cut short by a smaller
// bound is the same walk up to its last step within that bound, so these
// give the counts and the flag of the shorter walk without walking it again.
struct Walk_Mark {
    long long at = 0;
    int what = 0;
};

struct Walk_Pipeline;
struct Walk_Worker;
struct Job_Owner;
struct Box_Job;
struct Walk_Snapshot;

// The search parameters the walk reads: its own copy, so that a walk on
// another thread never reads them while a trial changes them.
struct Walk_Par {
    int U = 1, h5 = 0, k5 = 0, l5 = 0, hN = 0, kN = 0, lN = 0;
    bool operator==(const Walk_Par&) const = default;
};

Walk_Par walk_par_of(const Search_Parameters& p) { return {p.U, p.h5, p.k5, p.l5, p.hN, p.kN, p.lN}; }

struct Triclinic_State {
    Triclinic_Box box;
    Walk_Par wp;
    std::array<float, 8> s{};
    std::array<int, 9> IT{};
    bool found = false, stopped = false;
    // The work of the current pass (hypothesis and unindexed-line limit) and
    // its share of the domain's bound (see Search_Triclinic).
    long long box_passes = 0;
    long long box_limit = domain_work_bound();
    bool replaying = false;  // trials made again from a walk ahead: counted there
    // The level-1 walk either lists its units (sink), or walks one unit only
    // (only). A speculative walk (another thread's copy of the state) keeps
    // the trials it reaches, which the search's own thread makes.
    std::vector<Walk_Unit>* sink = nullptr;
    int sink_kind = 0;  // the kind of the units listed
    bool c_broke = false;  // the C loop stopped before its last piece
    const Walk_Unit* only = nullptr;
    bool speculative = false, kept_too_many = false, ended_at_kept = false;
    // Where the walk is (see Trial_Place): the box of level 4 it is under and
    // the trials reached under it.
    Trial_Place place;
    // A speculative walk: the trials it keeps for the search's thread and
    // their lists (counts per line, then the triples), the last final-box flag
    // (-1 none), whether it must be walked for real (too many trials kept),
    // and whether it ended at the trial it kept.
    std::vector<Walk_Mark> marks;
    // The pipeline a speculative walk belongs to, the unit it walks, and the
    // count at which it next lowers its bound to what the units before it
    // leave (see ahead_bound).
    Walk_Pipeline* pipe = nullptr;
    std::size_t unit_index = 0;
    long long next_check = 0;
    // The thread's own worker, and the boxes this walk hands to other
    // threads when the search waits for its unit (see Box_Job); a walk below
    // such a box stops when the walk that made it no longer needs it, or
    // when an earlier box of that walk ended it (job_end, the first such box,
    // before job_index, its own).
    Walk_Worker* worker = nullptr;
    Job_Owner* owner = nullptr;
    const std::atomic<bool>* job_cancel = nullptr;
    const std::atomic<std::uint32_t>* job_end = nullptr;
    std::uint32_t job_index = 0;
    bool jobs_real = false;  // a box handed out was not walked: the unit is walked for real
    // The epoch of the pipeline's state it walks from, and the pipeline's
    // current epoch and end: a walk whose epoch has passed, or that the
    // search no longer needs, is abandoned (its result would be dropped).
    long epoch = 0;
    const std::atomic<long>* live_epoch = nullptr;
    const std::atomic<bool>* walk_ended = nullptr;
    bool abandoned = false;
    std::vector<Trial_Event> events;
    std::vector<std::uint8_t> event_counts;
    std::vector<std::int8_t> event_triples;  // h, k, l of each triple
    int last_flag = -1;
    // A unit walked again (see Resume_Stage): its stages (none: not walked
    // again), and the first not yet taken.
    const std::vector<Resume_Stage>* resume = nullptr;
    std::size_t resume_at = 0;
    Triclinic_Volume_Limits vol;
    std::vector<Found_Cell> cells;
    std::vector<Zone_Candidate> zone;
    bool zone_full_warned = false;
    // Level-1 triples that do not depend on F (h l = 0), per line.
    std::array<std::array<Triple, Max_Candidates>, Max_Lines + 1> kept{};
    std::array<int, Max_Lines + 1> kept_n{};
    bool kept_valid = false;
    // Every triple a level-1 list can take, for the range tests below: the
    // multipliers of the six coefficients, the cross terms split by sign so
    // that the lower and upper Q of a box are two dot products.
    struct Triple_Table {
        int H = -1, K = -1, L = -1;
        std::vector<double> m[9];  // h2 k2 l2, hk+ hk-, kl+ kl-, hl+ hl-
        std::size_t size() const { return m[0].size(); }
    } triples;
    std::vector<int> line_order;
    std::vector<int> filter_order;  // the lines in the order the deep levels filter them
    // The F pieces of the current level-1 A..E box: integer bounds, whether
    // they can pass the list tests, unindexed counts and a line's coverage.
    std::vector<double> f_lo, f_hi;
    // Per line, the triples that can index it in the current A..D hull: the
    // F-independent ones (h l = 0) first, the others from candidates_F.
    std::vector<std::vector<int>> candidates;
    std::vector<int> candidates_F;
    bool candidates_on = false;
    bool reuse_pieces_made = false;  // f_alive holds the pieces after the kept part
    std::vector<char> f_alive;
    std::vector<int> f_miss, f_cover;
    // The level-8 sub-boxes of a final box, cut coefficient by coefficient:
    // per depth, the triples of lines 1..n (line i from at[i] to at[i + 1])
    // admitted by the hull of the sub-boxes under the pieces taken so far.
    std::array<std::vector<Triple>, 6> stage_t;
    std::array<std::vector<int>, 6> stage_at;
};

Triclinic_Totals totals;

// The walks of the worker threads use states and lists of their own.
thread_local Triclinic_State* worker_state = nullptr;
thread_local Candidate_Lists* worker_lists = nullptr;

Triclinic_State& ts() {
    static Triclinic_State s;
    return worker_state ? *worker_state : s;
}

Candidate_Lists& lists() { return worker_lists ? *worker_lists : state().lists; }

struct Sides {
    I64 lo, hi;
};

inline Sides sides(const Row& r, int h, int k, int l) {
    const I64 h2 = I64(h) * h, k2 = I64(k) * k, l2 = I64(l) * l;
    const I64 hk = I64(h) * k, kl = I64(k) * l, hl = I64(h) * l;
    Sides s{r.ilo[A_] * h2 + r.ilo[B_] * k2 + r.ilo[C_] * l2, r.ihi[A_] * h2 + r.ihi[B_] * k2 + r.ihi[C_] * l2};
    auto cross = [&](int p, I64 m) {
        if (m >= 0) {
            s.lo += r.ilo[p] * m;
            s.hi += r.ihi[p] * m;
        } else {
            s.lo += r.ihi[p] * m;
            s.hi += r.ilo[p] * m;
        }
    };
    cross(D_, hk);
    cross(E_, kl);
    cross(F_, hl);
    return s;
}

inline bool admits(const Sides& s, const Observed_Lines& o, int i) {
    return s.lo - o.DQ[i] <= o.Q[i] && o.Q[i] <= s.hi + o.DQ[i];
}

// The line tests of the deep levels on one line's list: the box's integer
// bounds and the line's window in locals (the lists hold ints, which the
// compiler must otherwise assume may overwrite them), the lower Q tested
// before the upper one is made. The same test as admits(sides(...)).
struct Line_Test {
    I64 lo[6], hi[6];
    explicit Line_Test(const Row& r) {
        for (int p = 0; p < 6; ++p) {
            lo[p] = r.ilo[p];
            hi[p] = r.ihi[p];
        }
    }
    // Q(i) - DQ(i) and Q(i) + DQ(i): admitted when Q_lo <= top and Q_hi >= bottom.
    inline bool admits(const Triple& t, I64 bottom, I64 top) const {
        const I64 h2 = I64(t.h) * t.h, k2 = I64(t.k) * t.k, l2 = I64(t.l) * t.l;
        const I64 hk = I64(t.h) * t.k, kl = I64(t.k) * t.l, hl = I64(t.h) * t.l;
        const I64 q_lo = lo[A_] * h2 + lo[B_] * k2 + lo[C_] * l2 + (hk >= 0 ? lo[D_] : hi[D_]) * hk +
                         (kl >= 0 ? lo[E_] : hi[E_]) * kl + (hl >= 0 ? lo[F_] : hi[F_]) * hl;
        if (q_lo > top) return false;
        const I64 q_hi = hi[A_] * h2 + hi[B_] * k2 + hi[C_] * l2 + (hk >= 0 ? hi[D_] : lo[D_]) * hk +
                         (kl >= 0 ? hi[E_] : lo[E_]) * kl + (hl >= 0 ? hi[F_] : lo[F_]) * hl;
        return q_hi >= bottom;
    }
};

// Two successive lines left with the same single triple count as one more
// unindexed line.
bool twin_lines_pass(int k) {
    const auto& L = lists();
    const int n = state().obs.n, U = ts().wp.U;
    int extra = 0;
    for (int i = 1; i <= n - 1; ++i)
        if (L.NC[k][i] == 1 && L.NC[k][i + 1] == 1 && L.t[k][i][0] == L.t[k][i + 1][0])
            if (L.NU[k] + ++extra >= U) return false;
    return true;
}

void keep(int i, Triple x) {
    auto& t = ts();
    if (t.kept_n[i] < Max_Candidates) t.kept[i][t.kept_n[i]++] = x;
}

// Level-1 lists of the box in row 1; false when the box is rejected.
bool Generate_Triclinic_Lists(const Row& r) {
    auto& st = state();
    auto& o = st.obs;
    auto& L = lists();
    auto& T = ts();
    const auto& par = T.wp;
    const int U = par.U;
    const bool reuse = T.kept_valid;
    L.NU[1] = 0;
    for (int i = 1; i <= o.n; ++i) {
        if (reuse) {
            L.NC[1][i] = T.kept_n[i];
            std::copy_n(T.kept[i].begin(), T.kept_n[i], L.t[1][i].begin());
        } else {
            L.NC[1][i] = 0;
            T.kept_n[i] = 0;
        }
    }
    T.kept_valid = true;
    const int sum1 = reuse ? 9 : 6;
    // First pass: lines 1..5.
    for (int h = reuse ? 1 : 0; h <= par.h5; ++h)
        for (int k = (h >= 1 ? -par.k5 : 0); k <= par.k5; ++k) {
            if (h + std::abs(k) > sum1) continue;
            for (int l = (h >= 1 || k != 0) ? -par.l5 : 1; l <= par.l5; ++l) {
                if (h + std::abs(k) + std::abs(l) > sum1) continue;
                if (reuse && l == 0) continue;
                const Sides s = sides(r, h, k, l);
                if (s.lo - o.DQ[5] > o.Q[5] || s.hi + o.DQ[1] < o.Q[1]) continue;
                for (int i = 1; i <= 5; ++i)
                    if (admits(s, o, i)) {
                        L.append(1, i, {h, k, l});
                        if (h * l == 0) keep(i, {h, k, l});
                    }
            }
        }
    for (int i = 1; i <= 5; ++i)
        if (L.NC[1][i] == 0 && ++L.NU[1] >= U) return false;
    // Second pass: lines 6..N, then n down to N + 1. The lines are in order
    // of increasing Q, so a triple can only be admitted by the lines 6..N
    // whose Q lies within the largest of their DQ of its range: those are
    // found by bisection and tested in ascending order as the full scan
    // tests them (any other line fails the test).
    I64 dq_max = 0;
    bool sorted = o.N >= 6;
    for (int i = 6; i <= o.N; ++i) {
        dq_max = std::max<I64>(dq_max, o.DQ[i]);
        if (i > 6 && o.Q[i] < o.Q[i - 1]) sorted = false;
    }
    const auto* Q_first = o.Q.data() + 6;
    const auto* Q_end = o.Q.data() + (o.N >= 6 ? o.N + 1 : 6);
    for (int h = reuse ? 1 : 0; h <= par.hN; ++h)
        for (int k = (h >= 1 ? -par.kN : 0); k <= par.kN; ++k) {
            if (h + std::abs(k) > 9) continue;
            for (int l = (h >= 1 || k != 0) ? -par.lN : 1; l <= par.lN; ++l) {
                if (h + std::abs(k) + std::abs(l) > 9) continue;
                if (reuse && l == 0) continue;
                const Sides s = sides(r, h, k, l);
                if (s.lo - o.DQ[o.N] > o.Q[o.N]) continue;
                if (o.n > o.N && s.hi + o.DQ[o.n] < o.Q[o.n]) continue;
                auto add = [&](int i) {
                    if (!admits(s, o, i)) return;
                    L.append(1, i, {h, k, l});
                    if (h * l == 0) keep(i, {h, k, l});
                };
                if (s.hi + o.DQ[6] >= o.Q[6]) {
                    if (sorted) {
                        const I64 q_top = s.hi + dq_max;
                        for (auto* q = std::lower_bound(Q_first, Q_end, s.lo - dq_max); q != Q_end && *q <= q_top; ++q)
                            add(static_cast<int>(q - o.Q.data()));
                    } else {
                        for (int i = 6; i <= o.N; ++i) add(i);
                    }
                }
                for (int i = o.n; i >= o.N + 1; --i) add(i);
            }
        }
    for (int i = 6; i <= o.n; ++i)
        if (L.NC[1][i] == 0 && ++L.NU[1] >= U) return false;
    return twin_lines_pass(1);
}

// The lists of level k from those of level k - 1 (the box in row r); false
// when U lines are left without a triple or the twin-line rule rejects it.
// Whether U lines are left empty does not depend on the order the lines are
// filtered in, so the line that rejected the last box goes first: most
// halves are rejected, and usually by the same few lines.
bool Filter_Triclinic_Level(const Row& r, int k) {
    auto& st = state();
    auto& L = lists();
    const int n = st.obs.n, U = ts().wp.U;
    auto& order = ts().filter_order;
    if (static_cast<int>(order.size()) != n) {
        order.resize(n);
        for (int i = 0; i < n; ++i) order[i] = i + 1;
    }
    const auto& o = st.obs;
    const Line_Test test(r);
    L.NU[k] = L.NU[k - 1];
    for (int x = 0; x < n; ++x) {
        const int i = order[x];
        int c = 0;
        const int c_up = L.NC[k - 1][i];
        // A line already without a triple is counted in NU[k - 1].
        if (c_up != 0) {
            const Triple* from = L.t[k - 1][i].data();
            Triple* to = L.t[k][i].data();
            const I64 bottom = I64(o.Q[i]) - o.DQ[i], top = I64(o.Q[i]) + o.DQ[i];
            for (int j = 0; j < c_up; ++j)
                if (test.admits(from[j], bottom, top)) to[c++] = from[j];
        }
        L.NC[k][i] = c;
        if (c == 0 && c_up != 0 && ++L.NU[k] == U) {
            std::rotate(order.begin(), order.begin() + x, order.begin() + x + 1);
            return false;
        }
    }
    return twin_lines_pass(k);
}

bool duplicate_box(const Row& r) {
    for (const auto& c : ts().cells) {
        bool near = true;
        for (int p = 0; p < 6 && near; ++p) near = std::fabs(c.coef[p] - r.lo[p]) < 0.005f;
        if (near) return true;
    }
    return false;
}

float Safe_Arccos(float x) {
    if (std::fabs(x + 1.0f) < 1.0e-4f) return 3.1415927f;
    if (std::fabs(x - 1.0f) < 1.0e-4f) return 0.0f;
    return std::acos(x);
}

// The direct cell of the form A..F; false when the form is not positive.
bool direct_cell(const std::array<float, 6>& q, std::array<float, 6>& cell) {
    const float A = q[A_], B = q[B_], C = q[C_], D = q[D_], E = q[E_], F = q[F_];
    const float det = A * B * C + D * E * F / 4.0f - (A * E * E + B * F * F + C * D * D) / 4.0f;
    if (!(det > 0.0f) || !(A > 0.0f && B > 0.0f && C > 0.0f)) return false;
    const float Vs = std::sqrt(det);
    const float ca_s = E / (2.0f * std::sqrt(B * C)), cb_s = F / (2.0f * std::sqrt(A * C)),
                cg_s = D / (2.0f * std::sqrt(A * B));
    if (!(std::fabs(ca_s) < 1.0f && std::fabs(cb_s) < 1.0f && std::fabs(cg_s) < 1.0f)) return false;
    const float sa_s = std::sqrt(1.0f - ca_s * ca_s), sb_s = std::sqrt(1.0f - cb_s * cb_s),
                sg_s = std::sqrt(1.0f - cg_s * cg_s);
    cell[0] = std::sqrt(B * C) * sa_s / Vs;
    cell[1] = std::sqrt(A * C) * sb_s / Vs;
    cell[2] = std::sqrt(A * B) * sg_s / Vs;
    cell[3] = Safe_Arccos((cb_s * cg_s - ca_s) / (sb_s * sg_s)) * Deg;
    cell[4] = Safe_Arccos((ca_s * cg_s - cb_s) / (sa_s * sg_s)) * Deg;
    cell[5] = Safe_Arccos((ca_s * cb_s - cg_s) / (sa_s * sb_s)) * Deg;
    for (float x : cell)
        if (!std::isfinite(x)) return false;
    return true;
}

// The work of the pass, counted for the bound (the steps and their weights
// above Max_Domain_Work). count_work(T, k) counts k steps at once (k sub-boxes
// rejected together, or one step of weight k): false, and the pass stopped,
// when the bound is reached first, as it is at the same step when they are
// counted one by one (a step beyond the bound is not counted nor made).
bool lower_ahead_bound(Triclinic_State& T);

bool count_work(Triclinic_State& T, long long k = 1) {
    if (T.box_passes + k > T.box_limit) {
        T.box_passes = T.box_limit;
        T.stopped = true;
        return false;
    }
    T.box_passes += k;
    if (T.pipe && T.box_passes >= T.next_check) return lower_ahead_bound(T);
    return true;
}

// A box that passed the tests of level k.
inline void box_passed(Triclinic_State& T, int k) {
    ++T.IT[k];
    if (T.speculative) T.marks.push_back({T.box_passes, k});
}

// Trials kept per speculative walk (a few hundred bytes each): beyond, it
// is walked for real.
constexpr std::size_t Max_Kept_Trials = 200000;

void record_trial(const Row& r) {
    auto& T = ts();
    const auto& L = lists();
    const int n = state().obs.n;
    if (T.events.size() >= Max_Kept_Trials) {
        T.kept_too_many = true;
        T.stopped = true;
        return;
    }
    const bool flag = T.last_flag == 1;
    const int lvl = flag ? 7 : 8;
    T.events.push_back(
        {r.lo, r.hi, flag, L.NU[lvl], T.place, T.event_triples.size(), T.box_passes});
    for (int i = 1; i <= n; ++i) {
        const int c = L.NC[lvl][i];
        T.event_counts.push_back(static_cast<std::uint8_t>(c));
        for (int j = 0; j < c; ++j) {
            const Triple& x = L.t[lvl][i][j];
            // (The index bounds of the walk are 8.)
            for (const int v : {x.h, x.k, x.l}) T.event_triples.push_back(static_cast<std::int8_t>(v));
        }
    }
}

// A walk again (see Resume_Stage) takes the state of each stage at the end
// of the box of level 4 that holds its trial, or at the trial itself when
// it walks that box.
void take_stage(Triclinic_State& T) {
    const auto& s = (*T.resume)[T.resume_at++];
    T.cells = s.cells;
    T.vol.V_max2 = s.V_max2;
}

void stages_through_box(Triclinic_State& T) {
    while (T.resume_at < T.resume->size() && (*T.resume)[T.resume_at].at.box <= T.place.box)
        take_stage(T);
}

// Counts a trial reached by the walk: true when it is one a walk again
// passes by (at or before the place of its last stage).
bool passed_by(Triclinic_State& T) {
    ++T.place.n;
    if (!T.resume) return false;
    const auto& stages = *T.resume;
    if (T.resume_at < stages.size() && stages[T.resume_at].at == T.place) take_stage(T);
    return T.place <= stages.back().at;
}

void trial(const Row& r) {
    auto& st = trial_state();
    auto& par = st.par;
    auto& T = ts();
    std::array<float, 6> c{}, cell{};
    for (int p = 0; p < 6; ++p) c[p] = (r.lo[p] + r.hi[p]) / 2.0f;
    if (!direct_cell(c, cell)) return;
    for (const auto& f : T.cells) {
        bool same = true;
        for (int i = 0; i < 3 && same; ++i) same = std::fabs(cell[i] - f.cell[i]) < 0.1f;
        for (int i = 3; i < 6 && same; ++i)
            same = std::fabs(cell[i] - f.cell[i]) < 0.5f || std::fabs(cell[i] - (180.0f - f.cell[i])) < 0.5f;
        if (same) return;
    }
    if (!T.replaying && !count_work(T, Trial_Work)) return;
    if (!T.speculative && !T.replaying) ++totals.trials;
    if (!T.replaying && passed_by(T)) return;
    if (T.speculative) {
        // Tested here, on this thread's copy of the state as the search's
        // thread will have it at this trial (the walk's inputs, the search
        // parameters and the solution store, which only a trial that changes
        // the store changes). A rejected trial changes nothing and is not
        // made again; one whose test stops where it would change the store is
        // kept, with the lists it reads (saved before the test rewrites them),
        // for the search's thread, and ends the walk: the search's thread walks
        // the rest of the unit again on the state that trial leaves.
        const std::size_t n_events = T.events.size(), n_counts = T.event_counts.size(),
                          n_triples = T.event_triples.size();
        record_trial(r);
        if (T.kept_too_many) return;
        par.final_box = T.last_flag == 1;
        Fill_Q_Calc_Table(c, par.final_box ? 7 : 8);
        auto& tt = triclinic_trial();
        tt.direct = cell;
        tt.coef = c;
        Test_Trial_Cell(6, 6);
        if (st.trial_deferred) {
            st.trial_deferred = false;
            T.ended_at_kept = true;
            T.stopped = true;
            return;
        }
        T.events.resize(n_events);
        T.event_counts.resize(n_counts);
        T.event_triples.resize(n_triples);
        return;
    }
    // The lists of the box being tried: level 7 when its final box needed no
    // further subdivision (the trial-cell test then copies them to level 8).
    Fill_Q_Calc_Table(c, par.final_box ? 7 : 8);
    auto& tt = triclinic_trial();
    tt.direct = cell;
    tt.coef = c;
    Test_Trial_Cell(6, 6);
    T.wp = walk_par_of(par);
    if (st.sol.merit == -1000.0f) return;
    if (static_cast<int>(T.cells.size()) < Max_Found_Cells) T.cells.push_back({tt.coef, tt.direct});
    T.found = true;
    lst(" " + std::string(35, ' ') + std::string(9, '-'));
    lst("");
    if (par.OPTION == 0) T.vol.V_max2 = std::min(T.vol.V_max2, double(par.V_max) * par.V_max);
}

bool walk_cut_by_box(const Triclinic_State& T);

// A speculative walk whose result can no longer be used (a trial changed the
// state it walks from, or the search has ended) stops: true then.
inline bool walk_abandoned(Triclinic_State& T) {
    if (!T.live_epoch) return false;
    if (T.live_epoch->load(std::memory_order_relaxed) == T.epoch &&
        !T.walk_ended->load(std::memory_order_relaxed) &&
        !(T.job_cancel && T.job_cancel->load(std::memory_order_relaxed)) &&
        !(T.job_end && T.job_end->load(std::memory_order_relaxed) < T.job_index)) {
        // A box it handed out ended its walk: the rest of its own walk is
        // not used (see merge_jobs), and it stops there.
        if (T.owner && walk_cut_by_box(T)) {
            T.stopped = true;
            return true;
        }
        return false;
    }
    T.stopped = T.abandoned = true;
    return true;
}


// The level-8 sub-boxes of a final box are the combinations of the pieces of
// its cut coefficients, the last one fastest. They are filtered coefficient
// by coefficient: at each depth, the lists are those of the hull of the
// sub-boxes under the pieces taken so far (every later cut coefficient over
// the integer hull of all its pieces), filtered from the hull above. A triple
// that a line admits in a sub-box it admits in every hull holding it (the
// lower and upper Q are monotone in the integer bounds), and the filter keeps
// the order of its source, so the lists of each sub-box, its unindexed count
// and the twin-line rule are those of a filter from level 7; a hull that
// leaves U lines without a triple leaves them so in every sub-box under it,
// which are rejected together (and counted as filtered).
struct Level8 {
    Triclinic_State& T;
    Candidate_Lists& L;
    const Observed_Lines& o;
    const Row& r7;
    Row& r8;
    Row hull;
    float s7;
    int n, U, nc = 0;
    std::array<int, 6> cut{}, m{};
    std::array<long long, 7> block{};  // sub-boxes under one piece of depth d

    // Triples of line i at depth src (-1: level 7).
    const Triple* source(int src, int i, int& c) const {
        if (src < 0) {
            c = L.NC[7][i];
            return L.t[7][i].data();
        }
        const auto& at = T.stage_at[static_cast<std::size_t>(src)];
        c = at[i + 1] - at[i];
        return T.stage_t[static_cast<std::size_t>(src)].data() + at[i];
    }
    // The lists of the hull at depth d; false when U lines are left without a triple.
    bool hull_lists(int d, int src) {
        const Line_Test test(hull);
        auto& to = T.stage_t[static_cast<std::size_t>(d)];
        auto& at = T.stage_at[static_cast<std::size_t>(d)];
        to.clear();
        at.resize(static_cast<std::size_t>(n) + 2);
        int nu = L.NU[7];
        for (int i = 1; i <= n; ++i) {
            at[i] = static_cast<int>(to.size());
            int c = 0;
            const Triple* from = source(src, i, c);
            const I64 bottom = I64(o.Q[i]) - o.DQ[i], top = I64(o.Q[i]) + o.DQ[i];
            for (int j = 0; j < c; ++j)
                if (test.admits(from[j], bottom, top)) to.push_back(from[j]);
            if (L.NC[7][i] != 0 && at[i] == static_cast<int>(to.size()) && ++nu >= U) return false;
        }
        at[static_cast<std::size_t>(n) + 1] = static_cast<int>(to.size());
        return true;
    }
    // The level-8 lists of the sub-box in r8 from depth src, as
    // Filter_Triclinic_Level makes them from level 7.
    bool sub_box_lists(int src) {
        auto& order = T.filter_order;
        if (static_cast<int>(order.size()) != n) {
            order.resize(n);
            for (int i = 0; i < n; ++i) order[i] = i + 1;
        }
        const Line_Test test(r8);
        L.NU[8] = L.NU[7];
        for (int x = 0; x < n; ++x) {
            const int i = order[x];
            int c_up = 0, c = 0;
            const Triple* from = source(src, i, c_up);
            Triple* to = L.t[8][i].data();
            const I64 bottom = I64(o.Q[i]) - o.DQ[i], top = I64(o.Q[i]) + o.DQ[i];
            for (int j = 0; j < c_up; ++j)
                if (test.admits(from[j], bottom, top)) to[c++] = from[j];
            L.NC[8][i] = c;
            if (c == 0 && L.NC[7][i] != 0 && ++L.NU[8] == U) {
                std::rotate(order.begin(), order.begin() + x, order.begin() + x + 1);
                return false;
            }
        }
        return twin_lines_pass(8);
    }
    void piece(int p, int j) {
        const float lo = r7.lo[p] + j * s7;
        r8.set(p, lo, lo + s7);
        hull.ilo[p] = r8.ilo[p];
        hull.ihi[p] = r8.ihi[p];
    }
    void whole(int p) {
        hull.ilo[p] = icopy(r7.lo[p]);
        hull.ihi[p] = icopy((r7.lo[p] + m[p] * s7) + s7);
    }
    void walk(int d, int src) {
        const int p = cut[static_cast<std::size_t>(d)];
        for (int j = 0; j <= m[p]; ++j) {
            if (T.speculative && walk_abandoned(T)) return;
            piece(p, j);
            if (d == nc - 1) {
                if (!count_work(T)) return;
                if (!T.speculative) ++totals.sub_boxes;
                if (sub_box_lists(src)) {
                    box_passed(T, 8);
                    trial(r8);
                    if (T.stopped) return;
                }
            } else if (hull_lists(d, src)) {
                walk(d + 1, d);
                if (T.stopped) return;
            } else {
                if (!count_work(T, block[static_cast<std::size_t>(d) + 1])) return;
                if (!T.speculative) totals.sub_boxes += block[static_cast<std::size_t>(d) + 1];
            }
        }
        whole(p);
    }
};

void final_box(const Row& r7) {
    auto& st = state();
    auto& T = ts();
    // A speculative walk keeps the flag for the search's state.
    auto set_flag = [&](bool f) {
        if (T.speculative) {
            T.last_flag = f ? 1 : 0;
            T.marks.push_back({T.box_passes, f ? -2 : -1});
        } else {
            st.par.final_box = f;
        }
    };
    auto& B = T.box;
    const float s7 = T.s[7];
    std::array<int, 6> n{};
    bool any = false;
    for (int p = 0; p < 6; ++p) {
        const float w = r7.hi[p] - r7.lo[p];
        n[p] = w <= s7 ? 0 : static_cast<int>(std::lround(w / s7));
        any = any || n[p] != 0;
    }
    if (!any) {
        set_flag(true);
        trial(r7);
        return;
    }
    set_flag(false);
    Row& r8 = B.row[8];
    r8 = r7;
    Level8 w{T, lists(), st.obs, r7, r8, r7, s7, st.obs.n, T.wp.U};
    for (int p = 0; p < 6; ++p) {
        const float wd = r7.hi[p] - r7.lo[p];
        w.m[p] = (B.no_final[p] || wd < s7) ? 0 : n[p];
        if (w.m[p] != 0) w.cut[static_cast<std::size_t>(w.nc++)] = p;
    }
    if (w.nc == 0) {
        // One sub-box, the level-7 box itself.
        if (T.speculative && walk_abandoned(T)) return;
        if (!count_work(T)) return;
        if (!T.speculative) ++totals.sub_boxes;
        if (Filter_Triclinic_Level(r8, 8)) {
            box_passed(T, 8);
            trial(r8);
        }
        return;
    }
    w.block[static_cast<std::size_t>(w.nc)] = 1;
    for (int d = w.nc - 1; d >= 0; --d)
        w.block[static_cast<std::size_t>(d)] = w.block[static_cast<std::size_t>(d) + 1] * (w.m[w.cut[static_cast<std::size_t>(d)]] + 1);
    for (int d = 0; d < w.nc; ++d) w.whole(w.cut[static_cast<std::size_t>(d)]);
    w.walk(0, -1);  // depth 0 filters from level 7
}

// ---- Runs of level-1 boxes passed over whole ----
// The level-1 walk visits tens of millions of boxes on a line list whose
// lattice has no new triclinic cell in a volume domain; nearly all fail the
// volume test or leave a line without a triple. A run of pieces of one
// coefficient (the outer coefficients at their current pieces, the inner ones
// over every piece their loops can reach) is passed over when its hull fails
// one of these two tests. Both only weaken as the box grows: the volume
// bounds of Triclinic_Det_Bounds are the exact extremes of det over a box of
// positive forms and term-by-term bounds otherwise, each term monotone in the
// box; the lower and upper Q of a triple over a box are sums of terms monotone
// in its integer bounds. So every box inside a failing hull fails the same
// test on its own: the boxes passed over are boxes the walk would reject one
// by one, and the counts, lists and trials are those of the box-by-box walk.

void build_triples(Triclinic_State::Triple_Table& t, int H, int K, int L) {
    if (t.H == H && t.K == K && t.L == L) return;
    t.H = H;
    t.K = K;
    t.L = L;
    // Every triple of the level-1 enumerations (fresh and from the kept part,
    // both passes: index sums up to 9) within these bounds, the small ones
    // first: they are the ones that index the first lines.
    std::vector<std::array<int, 4>> list;
    for (int h = 0; h <= H; ++h)
        for (int k = (h >= 1 ? -K : 0); k <= K; ++k) {
            if (h + std::abs(k) > 9) continue;
            for (int l = (h >= 1 || k != 0) ? -L : 1; l <= L; ++l)
                if (h + std::abs(k) + std::abs(l) <= 9) list.push_back({h * h + k * k + l * l, h, k, l});
        }
    std::stable_sort(list.begin(), list.end(), [](const auto& x, const auto& y) { return x[0] < y[0]; });
    for (auto& v : t.m) v.clear();
    for (const auto& x : list) {
        const double h = x[1], k = x[2], l = x[3], hk = h * k, kl = k * l, hl = h * l;
        const double v[9] = {h * h, k * k, l * l, std::fmax(hk, 0.0), std::fmin(hk, 0.0),
                             std::fmax(kl, 0.0), std::fmin(kl, 0.0), std::fmax(hl, 0.0), std::fmin(hl, 0.0)};
        for (int i = 0; i < 9; ++i) t.m[i].push_back(v[i]);
    }
}

// The triple table in force for the line tests below (the larger of the two
// passes' index bounds serves every line).
const Triclinic_State::Triple_Table& line_triples() {
    const auto& par = ts().wp;
    auto& t = ts().triples;
    build_triples(t, std::max(par.h5, par.hN), std::max(par.k5, par.kN), std::max(par.l5, par.lN));
    return t;
}

// The lower and upper Q (scaled, exact in double) of triple j over the
// integer bounds a (lower) and b (upper) of the six coefficients.
inline void triple_Q(const Triclinic_State::Triple_Table& t, std::size_t j, const double* a, const double* b,
                     double& lo, double& hi) {
    const auto& m = t.m;
    lo = m[0][j] * a[A_] + m[1][j] * a[B_] + m[2][j] * a[C_] + m[3][j] * a[D_] + m[4][j] * b[D_] + m[5][j] * a[E_] +
         m[6][j] * b[E_] + m[7][j] * a[F_] + m[8][j] * b[F_];
    hi = m[0][j] * b[A_] + m[1][j] * b[B_] + m[2][j] * b[C_] + m[3][j] * b[D_] + m[4][j] * a[D_] + m[5][j] * b[E_] +
         m[6][j] * a[E_] + m[7][j] * b[F_] + m[8][j] * a[F_];
}

void integer_bounds(const std::array<float, 6>& lo, const std::array<float, 6>& hi, double* a, double* b) {
    for (int p = 0; p < 6; ++p) {
        a[p] = double(icopy(lo[p]));
        b[p] = double(icopy(hi[p]));
    }
}

// The lines 1..n in the order of the last ones found unindexed first (no
// count depends on the order).
std::vector<int>& line_order() {
    auto& order = ts().line_order;
    const int n = state().obs.n;
    if (static_cast<int>(order.size()) != n) {
        order.resize(n);
        for (int i = 0; i < n; ++i) order[i] = i + 1;
    }
    return order;
}

// Per line, the triples that can index it somewhere in a hull (the whole E
// and F ranges of the current level-1 A..D box): the tests of the boxes
// inside that hull need look at no other.
void build_candidates(const std::array<float, 6>& lo, const std::array<float, 6>& hi) {
    const auto& o = state().obs;
    auto& T = ts();
    const auto& t = line_triples();
    double a[6], b[6];
    integer_bounds(lo, hi, a, b);
    auto& c = T.candidates;
    if (static_cast<int>(c.size()) < o.n + 1) {
        c.resize(o.n + 1);
        T.candidates_F.resize(o.n + 1);
    }
    for (int i = 1; i <= o.n; ++i) c[i].clear();
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t j = 0; j < t.size(); ++j) {
            if ((t.m[7][j] + t.m[8][j] != 0.0) != (pass == 1)) continue;
            double ql, qh;
            triple_Q(t, j, a, b, ql, qh);
            for (int i = 1; i <= o.n; ++i)
                if (ql <= double(o.Q[i]) + o.DQ[i] && qh >= double(o.Q[i]) - o.DQ[i])
                    c[i].push_back(static_cast<int>(j));
        }
        if (pass == 0)
            for (int i = 1; i <= o.n; ++i) T.candidates_F[i] = static_cast<int>(c[i].size());
    }
}

// The number of lines, among those the level-1 lists count (1..n), that no
// triple can index anywhere in the box lo..hi, counted up to U; with
// candidates, the box lies inside the hull they were made for. The integer
// bounds are those of the line tests (icopy), and the arithmetic in double is
// exact (integers below 2^53), so a line admitting a triple in a box inside
// lo..hi admits it here.
int unindexed_lines(const std::array<float, 6>& lo, const std::array<float, 6>& hi, int U, bool candidates) {
    const auto& o = state().obs;
    auto& T = ts();
    const auto& t = line_triples();
    double a[6], b[6];
    integer_bounds(lo, hi, a, b);
    auto& order = line_order();
    int missing = 0;
    for (int x = 0; x < o.n; ++x) {
        const int i = order[x];
        const double up = double(o.Q[i]) + o.DQ[i], down = double(o.Q[i]) - o.DQ[i];
        bool any = false;
        double ql, qh;
        if (candidates) {
            for (const int j : T.candidates[i]) {
                triple_Q(t, j, a, b, ql, qh);
                if (ql <= up && qh >= down) {
                    any = true;
                    break;
                }
            }
        } else {
            for (std::size_t j = 0; j < t.size() && !any; ++j) {
                triple_Q(t, j, a, b, ql, qh);
                any = ql <= up && qh >= down;
            }
        }
        if (any) continue;
        std::rotate(order.begin(), order.begin() + x, order.begin() + x + 1);
        if (++missing >= U) break;
    }
    return missing;
}

// True when no box inside lo..hi can pass the volume test.
bool hull_volume_rejected(const std::array<float, 6>& lo, const std::array<float, 6>& hi) {
    const auto& v = ts().vol;
    // det over a box inside the hull lies within the hull's bounds but for
    // rounding, far below eps for coefficients of a few A^-2.
    constexpr double eps = 1.0e-12;
    double det_lo = 0, det_hi = 0;
    const bool positive = Triclinic_Det_Bounds(lo, hi, det_lo, det_hi);
    const double top = (positive ? det_hi : 0.0) + eps;
    // Smallest volume above V_high or above 1.02 V_max, largest below V_low.
    if (top * v.V_high2 * (1.0 + 1.0e-9) < 1.0) return true;
    if (top * 1.0404 * v.V_max2 * (1.0 + 1.0e-6) < 1.0) return true;
    return positive && (det_lo - eps) * v.V_low2 > 1.0 + 1.0e-9;
}

// True when no box inside lo..hi can pass both the volume test and the list
// tests of level 1 for the current U.
bool hull_rejected(const std::array<float, 6>& lo, const std::array<float, 6>& hi, bool candidates) {
    if (hull_volume_rejected(lo, hi)) return true;
    const int U = ts().wp.U;
    return unindexed_lines(lo, hi, U, candidates) >= U;
}

// The F pieces first.. of a level-1 A..E box (row r) in which, with the
// lists built from the kept part of the box, at most U - 1 lines can be left
// without a triple: f_alive[j] for the pieces that the F loop reaches before
// its limits stop it (the candidates being those of a hull holding these
// pieces). A line with a kept triple holds it in every piece; the others
// only take triples that depend on F (h l != 0). For each line and triple the pieces
// that admit the triple form one run, found on the integer bounds of the
// pieces (widened by 1000 units, far beyond any difference of rounding from
// the loop's own), so every piece in which the line admits a triple is
// marked. False when no piece is alive.
// The first j in a..b (b + 1 if none) with v[j] >= x (v[j] > x when
// strict), for v non-decreasing: the pieces' bounds are nearly evenly
// spaced, so a linear guess and a step or two find it.
// The guess is taken on the whole of v (first value v0, pieces per unit
// inv), so that no division is made per search; any start in a..b + 1 walks
// to the same index.
inline int first_index(const std::vector<double>& v, int a, int b, double x, bool strict, double v0, double inv) {
    auto ok = [&](int j) { return strict ? v[j] > x : v[j] >= x; };
    const double guess = std::floor((x - v0) * inv);
    int g = static_cast<int>(std::clamp(guess, double(a), double(b + 1)));
    while (g > a && ok(g - 1)) --g;
    while (g <= b && !ok(g)) ++g;
    return g;
}

// 1/x for the integers x = h l of the triples (|x| <= 81).
inline double inverse_of(double x) {
    static const auto table = [] {
        std::array<double, 163> t{};
        for (int i = -81; i <= 81; ++i) t[i + 81] = i == 0 ? 0.0 : 1.0 / i;
        return t;
    }();
    const int i = static_cast<int>(x);
    return (i >= -81 && i <= 81 && double(i) == x) ? table[i + 81] : 1.0 / x;
}

bool alive_F_pieces(const Row& r, const Triclinic_Box& B, float s1, int n_F, int first) {
    const auto& o = state().obs;
    auto& T = ts();
    const auto& t = line_triples();
    auto& flo = T.f_lo;
    auto& fhi = T.f_hi;
    flo.clear();
    fhi.clear();
    for (int j = 0; j <= n_F; ++j) {
        const float lo = B.lo[F_] + j * s1;
        const float f = lo - 1.0e-8f;
        if (lo > B.hi[F_] - 1.0e-8f || f * f > Zf * r.hi[A_] * r.hi[C_]) break;
        flo.push_back(double(icopy(lo) - 1000));
        fhi.push_back(double(icopy(lo + s1) + 1000));
    }
    const int count = static_cast<int>(flo.size());
    auto& alive = T.f_alive;
    auto& miss = T.f_miss;
    alive.assign(count, 0);
    miss.assign(count, 0);
    if (first >= count) return false;
    std::fill(alive.begin() + first, alive.end(), 1);
    int n_alive = count - first;
    // The A..E bounds, F left at 0: the F term is added piece by piece.
    double a[6], b[6];
    for (int p = 0; p < 5; ++p) {
        a[p] = double(r.ilo[p]);
        b[p] = double(r.ihi[p]);
    }
    a[F_] = b[F_] = 0.0;
    // The alive pieces lie within lo_j..hi_j; the triples are first tested on
    // the F bounds of that span.
    int lo_j = first, hi_j = count - 1;
    auto& order = line_order();
    auto& cover = T.f_cover;
    cover.assign(count + 1, 0);
    const int U = ts().wp.U;
    // The guesses of first_index on the pieces' bounds.
    const double inv_lo = count > 1 && flo[count - 1] > flo[0] ? double(count - 1) / (flo[count - 1] - flo[0]) : 0.0;
    const double inv_hi = count > 1 && fhi[count - 1] > fhi[0] ? double(count - 1) / (fhi[count - 1] - fhi[0]) : 0.0;
    for (int x = 0; x < o.n && n_alive > 0; ++x) {
        const int i = order[x];
        const double F_first_lo = flo[lo_j], F_last_hi = fhi[hi_j];
        if (T.kept_n[i] > 0) continue;
        const double up = double(o.Q[i]) + o.DQ[i], down = double(o.Q[i]) - o.DQ[i];
        // cover: the pieces in which line i admits some triple so far.
        std::fill(cover.begin() + lo_j, cover.begin() + hi_j + 2, 0);
        bool whole = false;
        const int n_j = T.candidates_on ? static_cast<int>(T.candidates[i].size()) : static_cast<int>(t.size());
        for (int jj = T.candidates_on ? T.candidates_F[i] : 0; jj < n_j; ++jj) {
            const int j = T.candidates_on ? T.candidates[i][jj] : jj;
            const double hl = t.m[7][j] + t.m[8][j];
            if (hl == 0.0) continue;  // F-independent: only the kept ones count
            double lo, hi;
            triple_Q(t, j, a, b, lo, hi);
            // Pieces with  lo + hl f- <= up  and  hi + hl f+ >= down  (hl > 0),
            // or  lo + hl f+ <= up  and  hi + hl f- >= down  (hl < 0).
            if (hl > 0.0 ? (lo + hl * F_first_lo > up || hi + hl * F_last_hi < down)
                         : (lo + hl * F_last_hi > up || hi + hl * F_first_lo < down))
                continue;
            // The F range of the triple: lo, hi, up and down are integers, the
            // quotients within far less than 1 of the exact ones, so the range
            // widened by 1 holds every F the exact range holds.
            // (The quotients are made with 1/hl, within far less than 1 too.)
            const double r_hl = inverse_of(hl);
            const double f_min = (hl > 0.0 ? (down - hi) * r_hl : (up - lo) * r_hl) - 1.0;
            const double f_max = (hl > 0.0 ? (up - lo) * r_hl : (down - hi) * r_hl) + 1.0;
            const int j0 = first_index(fhi, lo_j, hi_j, f_min, false, fhi[0], inv_hi);
            const int j1 = first_index(flo, lo_j, hi_j, f_max, true, flo[0], inv_lo) - 1;
            if (j0 > j1) continue;
            // A triple admitted over the whole span leaves every piece with
            // a triple for this line: the line changes nothing.
            if (j0 == lo_j && j1 == hi_j) {
                whole = true;
                break;
            }
            ++cover[j0];
            --cover[j1 + 1];
        }
        if (whole) continue;
        bool lost = false;
        int c = 0, new_lo = count, new_hi = -1;
        for (int j = lo_j; j <= hi_j; ++j) {
            c += cover[j];
            if (c == 0 && alive[j] && ++miss[j] >= U) {
                alive[j] = 0;
                --n_alive;
                lost = true;
            }
            if (alive[j]) {
                new_lo = std::min(new_lo, j);
                new_hi = j;
            }
        }
        if (lost) std::rotate(order.begin(), order.begin() + x, order.begin() + x + 1);
        if (n_alive == 0) break;
        lo_j = new_lo;
        hi_j = new_hi;
    }
    return n_alive > 0;
}

// The tests of a box whose row k is complete; descends when it passes.
void level_box(int k);

// A box of level k that passed, in a walk ahead, handed to another thread to
// walk below it (defined with the walk on several threads): true when taken,
// or when the walk is past its bound (then stopped). Boxes of level 4 (some
// 0.1 to 1 ms of walk each) are handed out: the walk of levels 1 to 4 is a
// small part of a unit's, and the boxes are many times longer than handing
// one out.
bool defer_box(Triclinic_State& T, int k);
constexpr int Job_Level = 4;
static_assert(Job_Level >= 2 && Job_Level < 7);

void level(int k) {
    auto& T = ts();
    auto& B = T.box;
    Row& r = B.row[k];
    const Row& up = B.row[k - 1 > 0 ? k - 1 : 1];
    const float sk = T.s[k];
    std::array<int, 6> n{};
    for (int p = 0; p < 6; ++p) n[p] = static_cast<int>((B.hi[p] - B.lo[p]) / T.s[1]);
    // Whether coefficient p is cut at this level, and its j range.
    auto cut = [&](int p) { return B.sub1[p]; };
    auto first_j = [&](int p) { return k == 1 ? (p == E_ ? -n[E_] : 0) : 0; };
    auto last_j = [&](int p) { return k == 1 ? n[p] : 1; };
    auto piece = [&](int p, int j) {
        if (k == 1) {
            const float lo = B.lo[p] + j * T.s[1];
            r.set(p, lo, lo + T.s[1]);
        } else {
            const float lo = up.lo[p] + j * sk;
            r.set(p, lo, lo + sk);
        }
    };
    auto fixed = [&](int p) {
        r.lo[p] = B.lo[p];
        r.hi[p] = B.hi[p];
        r.ilo[p] = icopy(B.lo[p]);
        r.ihi[p] = icopy(B.hi[p]);
    };
    auto mabs = [](float a, float b) { return std::fmin(std::fabs(a), std::fabs(b)); };
    // Clip-and-accept of a derived D: true when accepted.
    auto accept_D = [&](float lo, float hi, float m) {
        const float Dp = B.hi[D_];
        r.set(D_, std::fmax(lo, -Dp), std::fmin(hi, Dp));
        return m * m < Zf * r.hi[A_] * r.hi[B_];
    };
    // Level 1: the hull of the boxes under pieces ja..jb of coefficient p
    // (C..F), with the outer coefficients at their current pieces and each
    // inner one over what its loop can reach (the loop's range and its
    // limits on the cross terms), widened by far more than float rounding.
    const float s1 = T.s[1];
    std::array<float, 6> hull_lo{}, hull_hi{};
    // With pieces false, p keeps its current interval.
    auto range_hull = [&](int p, int ja, int jb, bool pieces = true) {
        auto& lo = hull_lo;
        auto& hi = hull_hi;
        lo = r.lo;
        hi = r.hi;
        if (pieces) {
            lo[p] = B.lo[p] + ja * s1;
            hi[p] = (B.lo[p] + jb * s1) + s1;
        }
        const float Ah = hi[A_], Bh = hi[B_], Ch = hi[C_];
        auto top = [&](int q) { return B.lo[q] + (n[q] + 1) * s1; };
        const bool d_looped = B.d_mode == Derived::None || B.d_mode == Derived::B_from_A;
        if (p < D_ && d_looped) {
            lo[D_] = B.lo[D_];
            hi[D_] = cut(D_) ? min_of(top(D_), min_of(B.hi[D_], std::sqrt(Zf * Ah * Bh)) + 1.0e-8f + s1) : B.hi[D_];
        }
        if (p < E_ && !B.e_from_BC) {
            if (cut(E_)) {
                lo[E_] = max_of(B.lo[E_] - n[E_] * s1, -min_of(B.hi[E_], std::sqrt(4.0f * Bh * Ch)) - s1);
                hi[E_] = min_of(top(E_), min_of(B.hi[E_], std::sqrt(Zf * Bh * Ch)) + 1.0e-8f + s1);
            } else {
                lo[E_] = B.lo[E_];
                hi[E_] = B.hi[E_];
            }
        } else if (p == C_ && B.e_from_BC) {
            // E from B and C over the run, clipped as the C loop clips it.
            lo[E_] = max_of(r.lo[B_] + lo[C_] - B.cE - B.eE, -B.hi[E_]);
            hi[E_] = min_of(r.hi[B_] + hi[C_] - B.cE + B.eE, B.hi[E_]);
        }
        if (p < F_) {
            lo[F_] = B.lo[F_];
            hi[F_] = min_of(top(F_), min_of(B.hi[F_], std::sqrt(Zf * Ah * Ch)) + 1.0e-8f + s1);
        }
        for (int q = 0; q < 6; ++q) {
            lo[q] -= 1.0e-5f + 1.0e-5f * std::fabs(lo[q]);
            hi[q] += 1.0e-5f + 1.0e-5f * std::fabs(hi[q]);
        }
    };
    // Level 1: whether piece j (which the loop of p reached) is passed over.
    // From an untested piece, runs of 1, 2, 4, ... pieces up to j_last are
    // tried while their hulls fail; skip_to is the first piece after the
    // longest failing run.
    // With volume_only, only the volume test is made on the hulls.
    auto passed_over = [&](int p, int j, int j_last, int& skip_to, bool volume_only = false) {
        if (j < skip_to) return true;
        int len = 0;
        for (int L = 1;; L *= 2) {
            // A unit's hull tests are work of the pass (those of the
            // listing walk, the same on any number of threads, are not);
            // once the bound is reached, everything is passed over.
            if (!T.sink && !count_work(T)) {
                skip_to = j_last + 1;
                return true;
            }
            const int jb = std::min(j + L - 1, j_last);
            range_hull(p, j, jb);
            if (!(volume_only ? hull_volume_rejected(hull_lo, hull_hi) : hull_rejected(hull_lo, hull_hi, p == E_)))
                break;
            len = jb - j + 1;
            if (jb == j_last) break;
        }
        if (len == 0) return false;
        skip_to = j + len;
        return true;
    };
    const int jF0 = cut(F_) ? first_j(F_) : 0, jF1 = cut(F_) ? last_j(F_) : 0;
    // Listing the units of the walk, or walking one (level 1 only): the loops
    // over A..D are the same, so a unit's pieces are reached as in the whole
    // walk; a listed unit is walked later, from its own D piece on.
    std::vector<Walk_Unit>* const sink = k == 1 ? T.sink : nullptr;
    const Walk_Unit* const only = k == 1 ? T.only : nullptr;
    const bool only_C = only && only->kind >= 0, only_D = only && only->kind >= 1,
               only_E = only && only->kind == 2;
    const int jA0 = cut(A_) ? first_j(A_) : 0, jA1 = cut(A_) ? last_j(A_) : 0;
    for (int ja = only ? only->ja : jA0; ja <= (only ? only->ja : jA1); ++ja) {
        if (cut(A_)) piece(A_, ja);
        else if (k == 1) fixed(A_);
        else { r.set(A_, up.lo[A_], up.hi[A_]); }
        if (B.d_mode == Derived::D_from_A) {
            const float lo = r.lo[A_] - B.cD - B.eD, hi = r.hi[A_] - B.cD + B.eD, m = mabs(lo, hi);
            const float Bh = B.hi[B_];
            if (m <= B.hi[D_] && m * m < Zf * r.hi[A_] * Bh) {
                r.set(D_, std::fmax(lo, -B.hi[D_]), std::fmin(hi, B.hi[D_]));
            } else if (lo >= 0.0f) {
                return;
            } else {
                continue;
            }
        }
        if (B.d_mode == Derived::B_from_A) {
            float lo = B.cB - r.hi[A_] - B.eB;
            const float hi = B.cB - r.lo[A_] + B.eB;
            if (!(lo <= B.hi[B_] && lo <= r.hi[A_])) continue;
            if (hi <= 0.0f) return;
            if (lo <= 0.0f) lo = B.lo[B_];
            const float d = B.lo[D_] - 1.0e-8f;
            if (!(d * d < Zf * r.hi[A_] * hi)) continue;
            r.set(B_, lo, hi);
        }
        const bool b_loop = B.d_mode != Derived::B_from_A;
        const int jB0 = b_loop && cut(B_) ? first_j(B_) : 0, jB1 = b_loop && cut(B_) ? last_j(B_) : 0;
        for (int jb = only ? only->jb : jB0; jb <= (only ? only->jb : jB1); ++jb) {
            if (b_loop) {
                if (cut(B_)) piece(B_, jb);
                else if (k == 1) fixed(B_);
                else r.set(B_, up.lo[B_], up.hi[B_]);
            }
            if (B.d_mode == Derived::D_from_B) {
                const float lo = r.lo[B_] - B.cD - B.eD, hi = r.hi[B_] - B.cD + B.eD, m = mabs(lo, hi);
                if (lo >= 0.0f && (m > B.hi[D_] || m * m >= Zf * r.hi[A_] * r.hi[B_])) return;
                if (!(m <= B.hi[D_] && accept_D(lo, hi, m))) continue;
            } else if (B.d_mode == Derived::D_from_AB) {
                const float hi = B.cD - r.lo[A_] - r.lo[B_] + B.eD, lo = B.cD - r.hi[A_] - r.hi[B_] - B.eD;
                const float m = mabs(lo, hi);
                if ((m <= B.hi[D_] || hi > 0.0f) && (m * m < Zf * r.hi[A_] * r.hi[B_] || hi > 0.0f)) {
                    if (!(m <= B.hi[D_] && accept_D(lo, hi, m))) continue;
                } else {
                    break;
                }
            }
            const int jC0 = cut(C_) ? first_j(C_) : 0, jC1 = cut(C_) ? last_j(C_) : 0;
            if (sink && T.sink_kind < 0) {
                // The A, B pairs, their C pieces in runs listed apart.
                for (int c = jC0; c <= jC1; c += C_Run)
                    sink->push_back({ja, jb, c, std::min(c + C_Run - 1, jC1), 0, -1});
                continue;
            }
            // (A unit walks its own C piece; a run of a pair, its pieces jc to jd.)
            const int c_first = only ? only->jc : jC0;
            int c_last = jC1;
            if (only) c_last = only_C ? only->jc : only->jd;
            int skip_C = c_first;
            for (int jc = c_first; jc <= c_last; ++jc) {
                if (cut(C_)) {
                    piece(C_, jc);
                    if (k == 1 && r.lo[C_] > B.hi[C_] + 1.0e-8f) {
                        T.c_broke = true;
                        break;
                    }
                } else if (k == 1) {
                    fixed(C_);
                } else {
                    r.set(C_, up.lo[C_], up.hi[C_]);
                }
                if (B.e_from_BC) {
                    float lo = r.lo[B_] + r.lo[C_] - B.cE - B.eE, hi = r.hi[B_] + r.hi[C_] - B.cE + B.eE;
                    float m = mabs(lo, hi);
                    bool ok = false;
                    if (m <= B.hi[E_]) {
                        lo = std::fmax(lo, -B.hi[E_]);
                        hi = std::fmin(hi, B.hi[E_]);
                        m = mabs(lo, hi);
                        const float f = lo < 0.0f ? 4.0f : Zf;
                        ok = m * m < f * r.hi[B_] * r.hi[C_];
                    }
                    if (!ok) {
                        if (k == 1 ? lo >= 0.0f : lo > 0.0f) {
                            T.c_broke = true;
                            break;
                        }
                        continue;
                    }
                    r.set(E_, lo, hi);
                }
                // The C loop's own tests run for every piece (E from B and C
                // need not stop it monotonically); only the boxes are skipped.
                // (A unit's own walk makes no such test: its pieces were
                // not passed over when the units were listed.)
                if (k == 1 && !only_C && cut(C_) && passed_over(C_, jc, c_last, skip_C)) continue;
                if (sink && T.sink_kind == 0) {
                    sink->push_back({ja, jb, jc, 0, 0, 0});
                    continue;
                }
                const bool d_loop = B.d_mode == Derived::None || B.d_mode == Derived::B_from_A;
                const int jD0 = d_loop && cut(D_) ? first_j(D_) : 0, jD1 = d_loop && cut(D_) ? last_j(D_) : 0;
                int skip_D = jD0;
                for (int jd = only_D ? only->jd : jD0; jd <= (only_D ? only->jd : jD1); ++jd) {
                    if (d_loop) {
                        if (cut(D_)) {
                            piece(D_, jd);
                            const float d = r.lo[D_] - 1.0e-8f;
                            if (k == 1 && r.lo[D_] > B.hi[D_] + 1.0e-8f) break;
                            if (d * d > Zf * r.hi[A_] * r.hi[B_]) break;
                            // The D loop stops at its first piece beyond
                            // either limit, so a skipped run may jump.
                            if (k == 1 && !only_D && passed_over(D_, jd, jD1, skip_D)) {
                                jd = skip_D - 1;
                                continue;
                            }
                        } else if (k == 1) {
                            fixed(D_);
                        } else {
                            r.set(D_, up.lo[D_], up.hi[D_]);
                        }
                    }
                    if (sink && T.sink_kind == 1) {
                        sink->push_back({ja, jb, jc, jd, 0, 1});
                        continue;
                    }
                    const bool e_loop = !B.e_from_BC;
                    if (k == 1) {
                        // The E pieces of this A..D box are tested on the
                        // triples that can index each line somewhere in it.
                        T.candidates_on = e_loop && cut(E_);
                        if (T.candidates_on) {
                            // (Work of a unit's walk, as a list made.)
                            if (!T.sink && !count_work(T, Level1_Work)) return;
                            range_hull(D_, 0, 0, false);
                            build_candidates(hull_lo, hull_hi);
                        }
                    }
                    const int jE0 = e_loop && cut(E_) ? first_j(E_) : 0, jE1 = e_loop && cut(E_) ? last_j(E_) : 0;
                    int skip_E = jE0;
                    for (int je = only_E ? only->je : jE0; je <= (only_E ? only->je : jE1); ++je) {
                        if (e_loop) {
                            if (cut(E_)) {
                                piece(E_, je);
                                const float lim = std::sqrt(Zf * r.hi[B_] * r.hi[C_]);
                                if (r.lo[E_] >= 0.0f) {
                                    if (k == 1 && r.lo[E_] > B.hi[E_] + 1.0e-8f) break;
                                    if (r.lo[E_] - 1.0e-8f > lim) break;
                                } else {
                                    const float u = std::fabs(r.hi[E_] - 1.0e-8f);
                                    if (k == 1 && u > B.hi[E_]) continue;
                                    if (u > std::sqrt(4.0f * r.hi[B_] * r.hi[C_])) continue;
                                }
                                // Negative pieces are only passed by, positive
                                // ones stop the loop at the first beyond the
                                // limits: a skipped run may jump.
                                if (k == 1 && !only_E && passed_over(E_, je, jE1, skip_E)) {
                                    je = skip_E - 1;
                                    continue;
                                }
                            } else if (k == 1) {
                                fixed(E_);
                            } else {
                                r.set(E_, up.lo[E_], up.hi[E_]);
                            }
                        }
                        if (sink) {
                            sink->push_back({ja, jb, jc, jd, je, 2});
                            continue;
                        }
                        if (k == 1) {
                            T.kept_valid = false;  // a new A..E box
                            T.reuse_pieces_made = false;
                            // No F piece can pass the list tests: none reaches them.
                        }
                        int skip_F = jF0;
                        for (int jf = jF0; jf <= jF1; ++jf) {
                            if (cut(F_)) {
                                piece(F_, jf);
                                const float f = r.lo[F_] - 1.0e-8f;
                                if (k == 1 && r.lo[F_] > B.hi[F_] - 1.0e-8f) break;
                                if (f * f > Zf * r.hi[A_] * r.hi[C_]) break;
                                // The positivity pre-test, on every piece the
                                // loop reaches: its end of the loop must not
                                // depend on which pieces the runs pass over.
                                if (k == 1) {
                                    const auto pre = Triclinic_Positivity_Pretest(r.lo, r.hi);
                                    if (pre == Positivity_Pretest::End_F_Loop) break;
                                    if (pre == Positivity_Pretest::Skip_Box) continue;
                                }
                                // Runs that fail the volume test are skipped (such
                                // boxes leave no trace); once the first box of this
                                // A..E box has reached the list test and built the
                                // kept part, so are the pieces that cannot pass
                                // with that kept part.
                                if (k == 1 && passed_over(F_, jf, jF1, skip_F, true)) {
                                    // The pieces of the run passed over are
                                    // pre-tested too: one of them may end the
                                    // loop (and any beyond the F limits ends
                                    // it anyway at the next piece reached).
                                    bool ended = false;
                                    for (int j = jf + 1; j < skip_F && !ended; ++j) {
                                        piece(F_, j);
                                        const float g = r.lo[F_] - 1.0e-8f;
                                        if (r.lo[F_] > B.hi[F_] - 1.0e-8f || g * g > Zf * r.hi[A_] * r.hi[C_]) break;
                                        ended = Triclinic_Positivity_Pretest(r.lo, r.hi) == Positivity_Pretest::End_F_Loop;
                                    }
                                    if (ended) break;
                                    jf = skip_F - 1;
                                    continue;
                                }
                                if (k == 1 && T.kept_valid) {
                                    if (!T.reuse_pieces_made) {
                                        T.reuse_pieces_made = true;
                                        alive_F_pieces(r, B, s1, n[F_], jf);
                                    }
                                    // Pieces beyond those analysed (none, the limits
                                    // being the same) go on as usual.
                                    if (jf < static_cast<int>(T.f_alive.size()) && !T.f_alive[jf]) continue;
                                }
                            } else if (k == 1) {
                                fixed(F_);
                                // (The F loop has this one pass.)
                                if (Triclinic_Positivity_Pretest(r.lo, r.hi) != Positivity_Pretest::Pass) continue;
                            } else {
                                r.set(F_, up.lo[F_], up.hi[F_]);
                            }
                            if (T.stopped) return;
                            level_box(k);
                        }
                    }
                }
            }
        }
    }
}

void level_box(int k) {
    auto& T = ts();
    const Row& r = T.box.row[k];
    if (T.stopped) return;
    if (T.speculative && walk_abandoned(T)) return;
    if (k == 1 && !count_work(T)) return;
    if (duplicate_box(r)) return;
    if (!Check_Box_Volume(r.lo, r.hi, T.vol)) return;
    if (!count_work(T, k == 1 ? Level1_Work : 1)) return;
    if (k == 1 ? !Generate_Triclinic_Lists(r) : !Filter_Triclinic_Level(r, k)) return;
    box_passed(T, k);
    if (k == Job_Level) {
        T.place = {T.place.box + 1, 0};
        if (!(T.owner && defer_box(T, k))) level(k + 1);
        if (T.resume) stages_through_box(T);
        return;
    }
    if (k < 7) {
        level(k + 1);
    } else {
        final_box(r);
    }
}

// ---- The walk on several threads ----
// The level-1 walk is cut into units (Walk_Unit). A unit's boxes, counts and
// trials depend only on the state it starts from: the box, the volume limits
// and the cells found (which a trial changes only when it accepts a cell),
// the lines and the index bounds. The search's own thread takes the units in
// order; ahead of it, other threads walk copies of the state through the
// next units and test the trials they reach on copies of the program's state
// (the lines, the search parameters and the solution store as the search's
// thread has them when the unit's walk began). Nearly every trial is
// rejected, which changes nothing that a later trial or box reads, so its
// outcome does not depend on the thread or the order it is made in: it is not
// made again. A trial whose test would change the store (a solution stored,
// or a trial taken unrefined, which keeps the trial count of the search
// raised for the trials after it) stops on the copy before it writes
// anything, and is kept (the final box and the lists the trial reads).
// Taking a unit, the search's thread makes the kept trials in order and adds
// the unit's counts; when such a trial changes the state (a cell accepted,
// the store or the volume bound changed), the unit is walked again ahead
// from its start on the state it started from, the trials made so far
// passed by and the state each left taken where it was made (Resume_Stage),
// and on the new state from that trial on, and the units after it are walked
// and their trials tested again on the new state. A walk ahead is bounded by
// the most that the work counted before its unit can leave (the work of the
// units taken, and of those walked before it so far: ahead_bound_locked),
// and marks its boxes and trials with its count, so that where the search's
// bound stops in a unit the walk ahead gives the search's walk up to there;
// a unit that the walk ahead could not keep is walked by the search's thread
// itself. So the boxes, counts, trials, solutions, listings and the bound's
// stopping point are those of one thread. The units themselves are listed
// on every thread (list_under), as the listing walk of the whole box lists
// them.

// The number of threads: KESTREL_THREADS when set (1 walks everything on
// the search's own thread), else the machine's; at most 64 (each holds
// about 4 MB of lists, and as much again once it walks boxes handed out).
int walk_threads() {
    static const int n = [] {
        if (const long v = core::Thread_Setting(); v > 0) return static_cast<int>(std::min(v, 64L));
        const unsigned h = std::thread::hardware_concurrency();
        return h == 0 ? 1 : static_cast<int>(std::min(h, 64U));
    }();
    return n;
}

// Threads that run job(worker) for worker 1..n-1 while the caller runs
// job(0), and return when all are done. They keep the stop signals (and
// SIGXCPU, a soft CPU limit reached) blocked, so that those reach the
// search's own thread.
class Walk_Pool {
public:
    explicit Walk_Pool(int n) {
        sigset_t s, old;
        sigemptyset(&s);
        sigaddset(&s, SIGINT);
        sigaddset(&s, SIGTERM);
        sigaddset(&s, SIGXCPU);
        pthread_sigmask(SIG_BLOCK, &s, &old);
        for (int w = 1; w < n; ++w) threads_.emplace_back([this, w] { serve(w); });
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    ~Walk_Pool() {
        {
            std::lock_guard<std::mutex> g(m_);
            quit_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
    }
    int size() const { return static_cast<int>(threads_.size()) + 1; }
    void run(const std::function<void(int)>& job) {
        {
            std::lock_guard<std::mutex> g(m_);
            job_ = &job;
            busy_ = static_cast<int>(threads_.size());
            ++generation_;
        }
        cv_.notify_all();
        job(0);
        std::unique_lock<std::mutex> g(m_);
        done_.wait(g, [this] { return busy_ == 0; });
        job_ = nullptr;
    }

private:
    void serve(int w) {
        long seen = 0;
        for (;;) {
            const std::function<void(int)>* job = nullptr;
            {
                std::unique_lock<std::mutex> g(m_);
                cv_.wait(g, [&] { return quit_ || generation_ != seen; });
                if (quit_) return;
                seen = generation_;
                job = job_;
            }
            (*job)(w);
            {
                std::lock_guard<std::mutex> g(m_);
                if (--busy_ == 0) done_.notify_one();
            }
        }
    }
    std::vector<std::thread> threads_;
    std::mutex m_;
    std::condition_variable cv_, done_;
    const std::function<void(int)>* job_ = nullptr;
    int busy_ = 0;
    long generation_ = 0;
    bool quit_ = false;
};

// A thread walking ahead: its walk's state, and its copy of the program's
// state, whose lists the walk uses and on which it tests its trials. The
// copies (3 MB each, mostly lists) are made by the thread itself when it
// first needs them, so that the threads make theirs at once.
struct Walk_Worker {
    Triclinic_State state;
    std::unique_ptr<Bisectix_State> copy;
    // The state and copy on which it walks below boxes handed out by another
    // walk (see Box_Job), the snapshot they were taken from, and the boxes its
    // own walk hands out.
    std::unique_ptr<Triclinic_State> job_state;
    std::unique_ptr<Bisectix_State> job_copy;
    std::shared_ptr<const Walk_Snapshot> job_snap;
    std::unique_ptr<Job_Owner> owner;
};

// The threads and their states, made when first needed (never destroyed: a
// thread walking ahead may still hold its worker when a trial ends the
// program).
Walk_Pool& walk_pool() {
    static Walk_Pool pool(walk_threads() + 1);
    return pool;
}

std::vector<Walk_Worker>& walk_workers() {
    static auto& workers =
        *new std::vector<Walk_Worker>(static_cast<std::size_t>(walk_threads() + 1));
    return workers;
}

// What a speculative walk of a unit found: its work counted and its boxes
// passed per level (for the bound), the marks that place them in its count,
// the trials it kept and its last final-box flag, whether it ended at the
// trial it kept, whether its bound stopped it (capped: its bound is at least
// what the search's bound leaves for the unit, so the search stops in it),
// and whether it must be walked for real (too many trials kept, abandoned,
// or a list overflow whose warning is still to be given).
struct Unit_Result {
    long long passes = 0;
    std::array<int, 9> IT{};
    bool real = false, ended_at_kept = false, capped = false;
    int last_flag = -1;
    std::vector<Trial_Event> events;
    std::vector<std::uint8_t> counts;
    std::vector<std::int8_t> triples;
    std::vector<Walk_Mark> marks;
};

// The state a unit's walk and its trials read, as far as a trial can change
// it: the cells found and the volume bound of the walk, its index bounds, and
// the solution store (stored solutions, the counts of solutions found and of
// the trials of the search) and volume bound of the trial-cell test.
struct Walk_Inputs {
    std::size_t cells = 0;
    double V_max2 = 0;
    Walk_Par wp;
    int S = 0, F_count = 0, trials = 0;
    float V_max = 0;
    bool operator==(const Walk_Inputs&) const = default;
};

Walk_Inputs walk_inputs() {
    const auto& T = ts();
    const auto& st = state();
    return {T.cells.size(), T.vol.V_max2, T.wp, st.store.S, st.store.F_count, st.store.T, st.par.V_max};
}

// The state the search took a unit from, for walking it again: the cells
// found and the volume bound, the pass's count and iterations, and the
// stages of the walks again so far (see Resume_Stage).
struct Unit_Start {
    std::vector<Found_Cell> cells;
    double V_max2 = 0;
    long long passes = 0;
    std::array<int, 9> IT{};
    std::vector<Resume_Stage> stages;
};

// The trials a speculative walk kept, made in order on the search's state,
// each with the lists it was reached with. When one changes the state (a
// cell accepted, the store or the volume bound changed), the unit is to be
// walked again from its start on the state it started from, its trials up
// to that one passed by and the rest on the new state: the stage is added,
// the pass's count set back to the unit's start, and true returned.
// When the search's bound stops in the unit (the walk counted more than the
// bound leaves, or was stopped by a bound at least as large), the unit's
// walk is the speculative one up to the bound: its trials and marks up to
// there are taken, and the search stops.
bool replay_unit(const Unit_Result& r, const Walk_Inputs& inputs, Unit_Start& start);

// A walk again of a unit (see Resume_Stage) from stage at on: on the state
// the unit started from, or on the one that stage at - 1 left.
void begin_again(Triclinic_State& S, const Unit_Start& a, std::size_t at) {
    S.resume = &a.stages;
    S.resume_at = at;
    S.cells = at == 0 ? a.cells : a.stages[at - 1].cells;
    S.vol.V_max2 = at == 0 ? a.V_max2 : a.stages[at - 1].V_max2;
}

// The walk again over, its state set back to the cells and volume bound given.
void end_again(Triclinic_State& S, const std::vector<Found_Cell>& cells, double V_max2) {
    S.cells = cells;
    S.vol.V_max2 = V_max2;
    S.resume = nullptr;
    S.resume_at = 0;
}

// One unit walked on the search's own state: from the state it started
// from when it is walked again, its stages taken as its walk reaches them.
void walk_unit(const Walk_Unit& u, const Unit_Start* start = nullptr) {
    auto& T = ts();
    const bool again = start && !start->stages.empty();
    if (again) begin_again(T, *start, 0);
    T.place = {};
    T.only = &u;
    level(1);
    T.only = nullptr;
    if (again) {
        // (A walk that stops before its last stage keeps that stage's state,
        // which the trials made before it left.)
        while (T.resume_at < T.resume->size()) take_stage(T);
        T.resume = nullptr;
        T.resume_at = 0;
    }
}

bool replay_unit(const Unit_Result& r, const Walk_Inputs& inputs, Unit_Start& start) {
    auto& T = ts();
    auto& st = state();
    auto& L = st.lists;
    const int n = st.obs.n;
    const long long left = T.box_limit - T.box_passes;
    const bool cut = r.capped || r.passes > left;
    std::size_t n_events = r.events.size();
    if (cut) {
        n_events = 0;
        while (n_events < r.events.size() && r.events[n_events].at <= left) ++n_events;
    }
    const bool ends_at_kept = r.ended_at_kept && n_events == r.events.size();
    for (std::size_t m = 0; m < n_events; ++m) {
        const auto& e = r.events[m];
        const int lvl = e.final_flag ? 7 : 8;
        std::size_t at = e.offset;
        for (int i = 1; i <= n; ++i) {
            const int c = r.counts[m * static_cast<std::size_t>(n) + (i - 1)];
            L.NC[lvl][i] = c;
            for (int j = 0; j < c; ++j, at += 3) L.t[lvl][i][j] = {r.triples[at], r.triples[at + 1], r.triples[at + 2]};
        }
        L.NU[lvl] = e.NU;
        st.par.final_box = e.final_flag;
        Row row;
        row.lo = e.lo;
        row.hi = e.hi;
        // (Its test is in the walk's count already.)
        T.replaying = true;
        trial(row);
        T.replaying = false;
        // (A walk that ended at its kept trial has the rest of its unit
        // walked again in any case.)
        if (walk_inputs() == inputs && !(ends_at_kept && m + 1 == n_events)) continue;
        start.stages.push_back({e.place, T.cells, T.vol.V_max2});
        T.box_passes = start.passes;
        T.IT = start.IT;
        return true;
    }
    if (cut) {
        // (The marks are in the order of the walk, their counts increasing.)
        for (const auto& k : r.marks) {
            if (k.at > left) break;
            if (k.what > 0)
                ++T.IT[k.what];
            else
                st.par.final_box = k.what == -2;
        }
        T.box_passes = T.box_limit;
        T.stopped = true;
        return false;
    }
    T.box_passes += r.passes;
    for (int k = 1; k <= 8; ++k) T.IT[k] += r.IT[k];
    if (r.last_flag >= 0) st.par.final_box = r.last_flag == 1;
    return false;
}

// What the other threads walk from: the search's state when the walk began
// or when a trial last changed it (epoch), with what the trial-cell test
// reads of the program's state.
struct Walk_Snapshot {
    Triclinic_Box box;
    std::array<float, 8> s{};
    Triclinic_Volume_Limits vol;
    std::vector<Found_Cell> cells;
    Walk_Par wp;
    Observed_Lines obs;
    Search_Parameters par;
    Solution_Store store;
    long epoch = 0;
    // The unit walked again in this epoch (none: the size's maximum), from
    // the state it started from, with its stages (see Resume_Stage).
    std::size_t again_unit = std::numeric_limits<std::size_t>::max();
    Unit_Start again;
};

// The units ahead of the one being taken, walked by the other threads: at
// most window units ahead, each result kept with the epoch it was walked in.
struct Walk_Pipeline {
    const std::vector<Walk_Unit>* units = nullptr;
    std::vector<Unit_Result> results;
    std::vector<char> ready;
    std::size_t next_take = 0, window = 0;
    // The unit being taken: set with the lock held, read without it by the
    // walks ahead (whether theirs is the one the search waits for).
    std::atomic<std::size_t> taking{0};
    // The work counted before the unit being taken, and the bound of the pass.
    long long passes_taken = 0, limit = 0;
    // The work each unit ahead has counted so far, or in all once ready,
    // with the epoch it was walked in (see ahead_bound).
    std::unique_ptr<std::atomic<std::uint64_t>[]> progress;
    std::shared_ptr<const Walk_Snapshot> snap;
    bool done = false, warn_pending = false;
    // The epoch of snap and done, read by the walks ahead without the lock.
    std::atomic<long> live_epoch{0};
    std::atomic<bool> ended{false};
    int active = 0;  // threads walking ahead
    // The walk ahead of the unit being taken that hands out boxes (see
    // Box_Job), and the threads waiting for a unit or a box (counted with
    // the lock held, read without it when a box is handed out).
    std::atomic<Job_Owner*> job_owner{nullptr};
    std::atomic<int> idle{0};
    std::mutex m;
    std::condition_variable work, arrived, left;
};

// The pipeline in use: a trial can end the program (a full solution store),
// and the threads walking ahead must leave it before the program's state is
// destroyed.
std::atomic<Walk_Pipeline*> live_pipeline{nullptr};

void leave_live_pipeline() {
    Walk_Pipeline* P = live_pipeline.load();
    if (!P) return;
    std::unique_lock<std::mutex> g(P->m);
    P->done = true;
    P->ended = true;
    P->work.notify_all();
    P->left.wait(g, [&] { return P->active == 0; });
}

// A unit's work so far in an epoch, in one word: the epoch in the top 20 bits
// and the count (at most 2^44 - 1, a lower bound beyond) below.
constexpr int Progress_Bits = 44;
std::uint64_t progress_word(long epoch, long long passes) {
    const auto c = static_cast<std::uint64_t>(std::clamp(passes, 0LL, (1LL << Progress_Bits) - 1));
    return (static_cast<std::uint64_t>(epoch) & 0xFFFFF) << Progress_Bits | c;
}

// The bound of a walk ahead of unit i in an epoch, with the pipeline's lock
// held: the pass's bound less the work counted before the unit being taken
// and the work the units between have counted so far in that epoch. A
// unit's walk counts at least what it has counted so far (the same walk from
// the same state), so this is at least what the search's bound leaves for
// unit i when the search reaches it: a walk stopped by it is the search's
// walk up to there (see replay_unit), and a walk that needs more than it is
// cut there, not walked on. Negative: the search stops before unit i. Units
// walked in an older epoch are not counted (their walks are dropped).
long long ahead_bound_locked(const Walk_Pipeline& P, std::size_t i, long epoch) {
    long long b = P.limit - P.passes_taken;
    const std::uint64_t tag = progress_word(epoch, 0);
    constexpr std::uint64_t count_mask = (std::uint64_t{1} << Progress_Bits) - 1;
    for (std::size_t t = P.taking; t < i && b >= 0; ++t) {
        const std::uint64_t w = P.progress[t].load(std::memory_order_relaxed);
        if ((w & ~count_mask) == tag) b -= static_cast<long long>(w & count_mask);
    }
    return b;
}

// Steps of a walk ahead between two lowerings of its bound.
constexpr long long Ahead_Check_Steps = 1LL << 15;

// The boxes a walk ahead handed out (see Box_Job), in its order, and what is
// known of them without the lock: the work of those walked, those not yet
// walked, and whether the walk no longer needs them. The other threads claim
// them without a lock: slot k holds the k-th box handed out, made and claimed
// count those handed out and taken, tagged in their top 32 bits with the
// walk's generation (one per unit walked), so that a claim made on an older
// walk's counts fails.
constexpr std::uint32_t Job_Slots = 1U << 16;
struct Job_Owner {
    std::shared_ptr<const Walk_Snapshot> snap;
    std::vector<std::unique_ptr<Box_Job>> jobs;
    std::unique_ptr<std::atomic<Box_Job*>[]> slot =
        std::make_unique<std::atomic<Box_Job*>[]>(Job_Slots);
    std::atomic<std::uint64_t> made{0}, claimed{0};
    std::uint64_t generation = 0;
    std::atomic<long long> done_passes{0};
    std::atomic<int> outstanding{0};
    std::atomic<bool> cancel{false};
    // The first box whose walk ended the walk (a trial kept, its bound
    // reached, or to be walked for real): none, No_Box.
    static constexpr std::uint32_t No_Box = std::numeric_limits<std::uint32_t>::max();
    std::atomic<std::uint32_t> first_end{No_Box};
    // Ready for the walk of another unit (no box of the last one unwalked).
    void start_walk(std::shared_ptr<const Walk_Snapshot> s) {
        snap = std::move(s);
        jobs.clear();
        ++generation;
        made.store(generation << 32, std::memory_order_release);
        claimed.store(generation << 32, std::memory_order_release);
        done_passes.store(0, std::memory_order_relaxed);
        outstanding.store(0, std::memory_order_relaxed);
        cancel.store(false, std::memory_order_relaxed);
        first_end.store(No_Box, std::memory_order_relaxed);
    }
    void box_ended(std::uint32_t k) {
        std::uint32_t e = first_end.load(std::memory_order_relaxed);
        while (k < e && !first_end.compare_exchange_weak(e, k, std::memory_order_relaxed)) {
        }
    }
    // A box handed out and not yet claimed, now claimed (nullptr: none).
    Box_Job* claim() {
        std::uint64_t c = claimed.load(std::memory_order_acquire);
        for (;;) {
            const std::uint64_t m = made.load(std::memory_order_acquire);
            if ((c >> 32) != (m >> 32) ||
                static_cast<std::uint32_t>(c) >= static_cast<std::uint32_t>(m))
                return nullptr;
            if (claimed.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel))
                return slot[static_cast<std::uint32_t>(c)].load(std::memory_order_acquire);
        }
    }
    bool claimable() const {
        const std::uint64_t c = claimed.load(std::memory_order_acquire),
                            m = made.load(std::memory_order_acquire);
        return (c >> 32) == (m >> 32) &&
               static_cast<std::uint32_t>(c) < static_cast<std::uint32_t>(m);
    }
};

bool walk_cut_by_box(const Triclinic_State& T) {
    return T.owner->first_end.load(std::memory_order_relaxed) != Job_Owner::No_Box;
}

// A box handed out by the walk the search waits for, now claimed (nullptr: none).
Box_Job* claim_job(Walk_Pipeline& P) {
    Job_Owner* O = P.job_owner.load(std::memory_order_acquire);
    return O ? O->claim() : nullptr;
}
bool job_claimable(const Walk_Pipeline& P) {
    const Job_Owner* O = P.job_owner.load(std::memory_order_acquire);
    return O && O->claimable();
}

void serve_jobs(Walk_Pipeline& P, Walk_Worker& W, Bisectix_State* restore);

// A walk ahead publishes its count and lowers its bound to what the units
// before it leave: false, and the walk stopped, when that is below what it
// has counted (the walk up to the bound is made: its marks and trials place
// it) or when the search stops before its unit (abandoned).
bool lower_ahead_bound(Triclinic_State& T) {
    T.next_check = T.box_passes + Ahead_Check_Steps;
    auto& P = *T.pipe;
    // (The boxes it handed out and that are walked count too.)
    const long long done = T.owner ? T.owner->done_passes.load(std::memory_order_relaxed) : 0;
    P.progress[T.unit_index].store(progress_word(T.epoch, T.box_passes + done),
                                   std::memory_order_relaxed);
    long long b = 0;
    {
        std::lock_guard<std::mutex> g(P.m);
        if (P.snap->epoch != T.epoch) {
            T.stopped = T.abandoned = true;
            return false;
        }
        b = ahead_bound_locked(P, T.unit_index, T.epoch);
    }
    if (b < 0) {
        T.stopped = T.abandoned = true;
        return false;
    }
    if (b < T.box_limit) T.box_limit = b;
    if (T.box_passes + done > T.box_limit) {
        T.box_passes = T.box_limit;
        T.stopped = true;
        return false;
    }
    // A walk of a later unit walks the boxes the search waits for first.
    if (T.worker && T.unit_index != P.taking.load(std::memory_order_relaxed))
        serve_jobs(P, *T.worker, T.worker->copy.get());
    return true;
}

std::shared_ptr<Walk_Snapshot> snapshot_of(const Triclinic_State& T, long epoch) {
    auto p = std::make_shared<Walk_Snapshot>();
    p->box = T.box;
    p->s = T.s;
    p->vol = T.vol;
    p->cells = T.cells;
    p->wp = T.wp;
    const auto& st = state();
    p->obs = st.obs;
    p->par = st.par;
    p->store = st.store;
    p->epoch = epoch;
    return p;
}

// A thread's copy of what a snapshot holds, for its walks and trials.
void take_snapshot(Triclinic_State& S, Bisectix_State& copy, const Walk_Snapshot& snap) {
    S.box = snap.box;
    S.s = snap.s;
    S.vol = snap.vol;
    S.cells = snap.cells;
    S.wp = snap.wp;
    copy.obs = snap.obs;
    copy.par = snap.par;
    copy.store = snap.store;
    S.epoch = snap.epoch;
}

// A speculative walk's counts, marks and trials cleared for the walk of
// another unit or box.
void clear_walk(Triclinic_State& S) {
    S.box_passes = 0;
    S.IT.fill(0);
    S.marks.clear();
    S.stopped = S.kept_too_many = S.ended_at_kept = S.abandoned = false;
    S.last_flag = -1;
    S.place = {};
    S.events.clear();
    S.event_counts.clear();
    S.event_triples.clear();
}

// ---- Boxes handed out ----
// Where one unit holds nearly all the work of a pass (a bounded pass often
// stops inside its first long unit), the search waits for that unit's walk
// ahead while the other threads have little to do. The walk below a box of
// level Job_Level depends only on the box's row, its lists at that level and
// the state the unit's walk started from (the box, the volume limits, the
// cells found, the index bounds, the solution store): nothing that the walk's
// other boxes change, since a trial that would change the state ends the
// walk. So the walk of the unit the search is taking hands the boxes of that
// level that pass to the other threads and walks on. Each is walked below
// on a state of its own, from the unit's snapshot, bounded by the most the
// walk's bound can leave it (the walk's bound less what the walk and the
// boxes already walked have counted), and marks its work from 0. When the
// unit's walk ends, the boxes are placed in its order (merge_jobs): their
// counts, marks and trials are moved to where the walk would have counted
// them itself, and the result is the walk's own, on any number of threads.
// A box stopped by its bound, or whose walk ends at a trial it keeps, ends
// the unit's walk there, as the walk would have been ended: the walk and the
// boxes it handed out after that one stop as soon as it ends.
struct Box_Job {
    Job_Owner* owner = nullptr;
    std::uint32_t index = 0;  // among the boxes its walk handed out
    Row row;  // a box of level Job_Level
    int NU = 0;
    std::vector<std::uint8_t> nc;  // counts of lines 1..n at its level
    std::vector<Triple> t;         // their triples, line after line
    long long limit = 0;
    // The walk's own count, marks and trials kept when it handed the box out,
    // the box's place among the walk's boxes of level 4, and in a walk again
    // the first stage the walk had not taken (see Resume_Stage).
    long long own_at = 0;
    std::size_t mark_at = 0, event_at = 0;
    long long place = 0;
    bool again = false;
    std::size_t stage_at = 0;
    // What its walk found, counted from 0.
    long long passes = 0;
    std::array<int, 9> IT{};
    std::vector<Walk_Mark> marks;
    std::vector<Trial_Event> events;
    std::vector<std::uint8_t> counts;
    std::vector<std::int8_t> triples;
    bool capped = false, ended_at_kept = false, real = false;
};

// Boxes handed out and not yet walked, per walk: beyond, the walk walks
// below its boxes itself.
int max_outstanding_jobs() {
    return 4 * walk_threads();
}

bool defer_box(Triclinic_State& T, int k) {
    auto& P = *T.pipe;
    auto& O = *T.owner;
    if (T.unit_index != P.taking.load(std::memory_order_relaxed)) return false;
    if (O.outstanding.load(std::memory_order_relaxed) >= max_outstanding_jobs()) return false;
    const std::uint64_t made = O.made.load(std::memory_order_relaxed);
    if (static_cast<std::uint32_t>(made) >= Job_Slots) return false;
    const long long left =
        T.box_limit - T.box_passes - O.done_passes.load(std::memory_order_acquire);
    if (left < 0) {
        // The work counted so far is beyond the bound: the walk is stopped
        // there (its result is cut at the bound).
        T.stopped = true;
        return true;
    }
    auto J = std::make_unique<Box_Job>();
    const auto& L = lists();
    const int n = state().obs.n;
    J->owner = &O;
    J->index = static_cast<std::uint32_t>(made);
    J->row = T.box.row[k];
    J->NU = L.NU[k];
    J->nc.resize(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        J->nc[static_cast<std::size_t>(i - 1)] = static_cast<std::uint8_t>(L.NC[k][i]);
        J->t.insert(J->t.end(), L.t[k][i].begin(), L.t[k][i].begin() + L.NC[k][i]);
    }
    J->limit = left;
    J->own_at = T.box_passes;
    J->place = T.place.box;
    J->again = T.resume != nullptr;
    J->stage_at = T.resume_at;
    J->mark_at = T.marks.size();
    J->event_at = T.events.size();
    O.slot[static_cast<std::uint32_t>(made)].store(J.get(), std::memory_order_relaxed);
    O.jobs.push_back(std::move(J));
    O.outstanding.fetch_add(1, std::memory_order_relaxed);
    if (P.job_owner.load(std::memory_order_relaxed) != &O)
        P.job_owner.store(&O, std::memory_order_release);
    O.made.store(made + 1, std::memory_order_seq_cst);
    // (A thread waiting for work is woken; one that is about to wait sees the box.)
    if (P.idle.load(std::memory_order_seq_cst) > 0) P.work.notify_one();
    return true;
}

// Walks below a box handed out, on worker W's job state; restore is the
// copy the calling thread's trials use after it.
void run_job(Walk_Pipeline& P, Walk_Worker& W, Box_Job& J, Bisectix_State* restore) {
    auto& O = *J.owner;
    if (!W.job_state) {
        W.job_state = std::make_unique<Triclinic_State>();
        W.job_copy = std::make_unique<Bisectix_State>();
    }
    auto& S = *W.job_state;
    auto& C = *W.job_copy;
    if (W.job_snap != O.snap) {
        take_snapshot(S, C, *O.snap);
        W.job_snap = O.snap;
    }
    S.speculative = true;
    S.sink = nullptr;
    S.only = nullptr;
    S.pipe = nullptr;
    S.owner = nullptr;
    S.worker = &W;
    S.live_epoch = &P.live_epoch;
    S.walk_ended = &P.ended;
    S.job_cancel = &O.cancel;
    S.job_end = &O.first_end;
    S.job_index = J.index;
    C.trial_copy = true;
    C.lists.full_warned = true;
    C.lists.overflowed = false;
    auto& L = C.lists;
    const int n = static_cast<int>(J.nc.size());
    const int k = Job_Level;
    std::size_t at = 0;
    for (int i = 1; i <= n; ++i) {
        const int c = J.nc[static_cast<std::size_t>(i - 1)];
        L.NC[k][i] = c;
        std::copy(J.t.begin() + static_cast<std::ptrdiff_t>(at),
                  J.t.begin() + static_cast<std::ptrdiff_t>(at + c), L.t[k][i].begin());
        at += static_cast<std::size_t>(c);
    }
    std::vector<Triple>().swap(J.t);
    L.NU[k] = J.NU;
    S.box.row[k] = J.row;
    clear_walk(S);
    S.place = {J.place, 0};
    // (A box of a walk again: on the state of the last stage its walk had
    // taken, with the stages after it.)
    if (J.again) begin_again(S, O.snap->again, J.stage_at);
    S.box_limit = J.limit;
    Triclinic_State* const prev_state = worker_state;
    Candidate_Lists* const prev_lists = worker_lists;
    worker_state = &S;
    worker_lists = &L;
    Use_Thread_State(&C);
    level(k + 1);
    worker_state = prev_state;
    worker_lists = prev_lists;
    Use_Thread_State(restore);
    if (J.again) end_again(S, O.snap->cells, O.snap->vol.V_max2);
    J.passes = S.box_passes;
    J.IT = S.IT;
    J.real = S.kept_too_many || S.abandoned || (P.warn_pending && C.lists.overflowed);
    J.ended_at_kept = S.ended_at_kept;
    J.capped = S.stopped && !J.ended_at_kept && !J.real;
    if (J.real || J.ended_at_kept || J.capped) O.box_ended(J.index);
    J.marks.swap(S.marks);
    J.events.swap(S.events);
    J.counts.swap(S.event_counts);
    J.triples.swap(S.event_triples);
    O.done_passes.fetch_add(J.passes, std::memory_order_relaxed);
    O.outstanding.fetch_sub(1, std::memory_order_release);
}

// Walks boxes handed out while there are some (the calling thread's own
// walk, if any, waits meanwhile).
void serve_jobs(Walk_Pipeline& P, Walk_Worker& W, Bisectix_State* restore) {
    while (Box_Job* j = claim_job(P)) run_job(P, W, *j, restore);
}

// The walk's result with the boxes it handed out put in its order (see
// Box_Job), once all are walked.
void merge_jobs(Walk_Pipeline& P, Walk_Worker& W, Triclinic_State& S) {
    auto& O = *S.owner;
    if (S.abandoned) O.cancel.store(true, std::memory_order_relaxed);
    while (O.outstanding.load(std::memory_order_acquire) > 0) {
        if (Box_Job* j = O.claim())
            run_job(P, W, *j, W.copy.get());
        else
            std::this_thread::yield();
    }
    Job_Owner* self = &O;
    P.job_owner.compare_exchange_strong(self, nullptr);
    const std::size_t n = static_cast<std::size_t>(state().obs.n);
    std::vector<Walk_Mark> marks;
    std::vector<Trial_Event> events;
    std::vector<std::uint8_t> counts;
    std::vector<std::int8_t> triples;
    // A kept trial with its counts and triples, its count moved on.
    auto add_event = [&](const Trial_Event& e, const std::uint8_t* c, const std::int8_t* x,
                         long long at) {
        Trial_Event f = e;
        f.at += at;
        f.offset = triples.size();
        events.push_back(f);
        std::size_t k = 0;
        for (std::size_t i = 0; i < n; ++i) k += c[i];
        counts.insert(counts.end(), c, c + n);
        triples.insert(triples.end(), x, x + 3 * k);
    };
    long long off = 0, total = 0;
    std::size_t mi = 0, ei = 0;
    auto own_up_to = [&](std::size_t m_end, std::size_t e_end) {
        for (; mi < m_end; ++mi) marks.push_back({S.marks[mi].at + off, S.marks[mi].what});
        for (; ei < e_end; ++ei)
            add_event(S.events[ei], S.event_counts.data() + ei * n,
                      S.event_triples.data() + S.events[ei].offset, off);
    };
    bool ended = false, capped = false, kept = false, real = false;
    std::array<int, 9> IT = S.IT;
    for (const auto& Jp : O.jobs) {
        const Box_Job& J = *Jp;
        own_up_to(J.mark_at, J.event_at);
        const long long base = J.own_at + off;
        for (const auto& k : J.marks) marks.push_back({k.at + base, k.what});
        for (std::size_t m = 0; m < J.events.size(); ++m)
            add_event(J.events[m], J.counts.data() + m * n, J.triples.data() + J.events[m].offset,
                      base);
        for (int k = 1; k <= 8; ++k) IT[k] += J.IT[k];
        off += J.passes;
        if (J.real || J.ended_at_kept || J.capped) {
            ended = true;
            total = base + J.passes;
            real = J.real;
            kept = J.ended_at_kept;
            capped = J.capped;
            break;
        }
    }
    if (!ended) {
        own_up_to(S.marks.size(), S.events.size());
        total = S.box_passes + off;
        real = S.kept_too_many || S.abandoned;
        kept = S.ended_at_kept;
        capped = S.stopped && !kept && !real;
    }
    if (!real && total > S.box_limit) {
        capped = true;
        kept = false;
    }
    S.marks.swap(marks);
    S.events.swap(events);
    S.event_counts.swap(counts);
    S.event_triples.swap(triples);
    S.IT = IT;
    for (const auto& k : S.marks)
        if (k.what < 0) S.last_flag = k.what == -2 ? 1 : 0;
    S.box_passes = capped ? S.box_limit : total;
    S.ended_at_kept = kept && !real;
    S.jobs_real = real;
    S.stopped = S.stopped || capped || kept || real;
    O.jobs.clear();
}

void speculate(Walk_Pipeline& P, Walk_Worker& W) {
    {
        std::lock_guard<std::mutex> g(P.m);
        if (P.done) return;
        ++P.active;
    }
    auto& S = W.state;
    S.speculative = true;
    S.sink = nullptr;
    if (!W.copy) W.copy = std::make_unique<Bisectix_State>();
    auto& copy = *W.copy;
    copy.trial_copy = true;
    copy.lists.full_warned = true;  // warnings are the real walk's
    worker_state = &S;
    worker_lists = &copy.lists;
    Use_Thread_State(&copy);
    S.live_epoch = &P.live_epoch;
    S.walk_ended = &P.ended;
    S.job_cancel = nullptr;
    S.pipe = &P;
    S.worker = &W;
    if (!W.owner) W.owner = std::make_unique<Job_Owner>();
    S.owner = W.owner.get();
    long have = -1;
    const auto& units = *P.units;
    for (;;) {
        std::size_t i = 0;
        std::shared_ptr<const Walk_Snapshot> snap;
        {
            // A box of the unit the search waits for comes first.
            if (Box_Job* j = claim_job(P)) {
                run_job(P, W, *j, &copy);
                continue;
            }
            std::unique_lock<std::mutex> g(P.m);
            auto can_go = [&] {
                return P.done || (P.next_take < units.size() && P.next_take < P.taking + P.window);
            };
            if (!can_go()) {
                P.idle.fetch_add(1, std::memory_order_seq_cst);
                P.work.wait(g, [&] { return can_go() || job_claimable(P); });
                P.idle.fetch_sub(1, std::memory_order_relaxed);
            }
            if (P.done) break;
            if (!can_go()) continue;  // a box to walk below
            i = P.next_take++;
            snap = P.snap;
            S.box_limit = ahead_bound_locked(P, i, snap->epoch);
            if (S.box_limit < 0) {
                // The search stops before this unit.
                P.results[i] = Unit_Result{};
                P.results[i].real = true;
                P.progress[i].store(progress_word(snap->epoch, 0), std::memory_order_relaxed);
                P.ready[i] = 1;
                if (i == P.taking) P.arrived.notify_one();
                continue;
            }
        }
        const Walk_Unit& u = units[i];
        if (snap->epoch != have) {
            take_snapshot(S, copy, *snap);
            have = snap->epoch;
        }
        if (S.owner) S.owner->start_walk(snap);
        S.jobs_real = false;
        clear_walk(S);
        S.unit_index = i;
        S.next_check = Ahead_Check_Steps;
        copy.lists.overflowed = false;
        const bool again = i == snap->again_unit;
        if (again) begin_again(S, snap->again, 0);
        S.only = &u;
        level(1);
        S.only = nullptr;
        if (again) end_again(S, snap->cells, snap->vol.V_max2);
        if (S.owner && !S.owner->jobs.empty()) merge_jobs(P, W, S);
        Unit_Result r;
        r.passes = S.box_passes;
        r.IT = S.IT;
        // (Stopped short of the end of the unit by the trials kept, or
        // abandoned: walked for real. Ended at the trial it kept: made up to
        // that trial, the rest walked again. Stopped by its bound: the
        // search's walk up to its own bound.)
        r.real = S.kept_too_many || S.abandoned || S.jobs_real ||
                 (P.warn_pending && copy.lists.overflowed);
        r.ended_at_kept = S.ended_at_kept;
        r.capped = S.stopped && !S.ended_at_kept && !r.real;
        r.marks.swap(S.marks);
        r.last_flag = S.last_flag;
        r.events.swap(S.events);
        r.counts.swap(S.event_counts);
        r.triples.swap(S.event_triples);
        bool wake = false;
        {
            std::lock_guard<std::mutex> g(P.m);
            // A result of an older epoch is dropped: the unit is taken again.
            if (P.snap->epoch == snap->epoch) {
                P.progress[i].store(progress_word(snap->epoch, r.passes),
                                    std::memory_order_relaxed);
                P.results[i] = std::move(r);
                P.ready[i] = 1;
                wake = i == P.taking;
            }
        }
        if (wake) P.arrived.notify_one();
    }
    S.pipe = nullptr;
    S.owner = nullptr;
    worker_state = nullptr;
    worker_lists = nullptr;
    Use_Thread_State(nullptr);
    std::lock_guard<std::mutex> g(P.m);
    if (--P.active == 0) P.left.notify_all();
}

constexpr std::chrono::microseconds Serial_Listing{1000};

// The units of kind `kind` under each of the units `in` (runs of C pieces
// of an A, B pair for kind 0, units of the kind before otherwise), in their
// order: the units the listing walk of the whole box lists. Whether a piece
// is listed depends only on its own tests (a run of pieces is passed over
// when its hull fails, which every piece's hull inside it then fails too), so
// the runs and units are listed apart, on every thread; a run whose C loop
// stops ends its pair. A listing reads the box, the volume limits, the lines
// and the index bounds, and counts no work.
std::vector<Walk_Unit> list_under(const std::vector<Walk_Unit>& in, int kind) {
    std::vector<std::vector<Walk_Unit>> out(in.size());
    std::vector<char> broke(in.size());
    auto list_one = [&](std::size_t i) {
        auto& T = ts();
        T.sink = &out[i];
        T.sink_kind = kind;
        T.only = &in[i];
        T.c_broke = false;
        level(1);
        broke[i] = T.c_broke;
        T.only = nullptr;
        T.sink = nullptr;
        T.sink_kind = 0;
    };
    // The runs of C pieces of the pairs are listed in a microsecond or so
    // each, and most of their listings take less than waking the threads:
    // the search's thread lists them alone until it has spent a millisecond,
    // and the threads then list the rest. (The finer units list whole C or
    // D pieces, on every thread from the start.)
    std::size_t first = 0;
    const auto start = std::chrono::steady_clock::now();
    for (; first < in.size(); ++first) {
        if (walk_threads() > 1 && in.size() >= 2 &&
            (kind != 0 || std::chrono::steady_clock::now() - start > Serial_Listing))
            break;
        list_one(first);
    }
    if (first < in.size()) {
        const auto snap = snapshot_of(ts(), 0);
        auto& workers = walk_workers();
        std::atomic<std::size_t> next{first};
        const std::function<void(int)> job = [&](int w) {
            if (w != 0) {
                auto& W = workers[static_cast<std::size_t>(w)];
                auto& S = W.state;
                if (!W.copy) W.copy = std::make_unique<Bisectix_State>();
                take_snapshot(S, *W.copy, *snap);
                S.speculative = false;
                S.live_epoch = nullptr;
                S.pipe = nullptr;
                worker_state = &S;
                worker_lists = &W.copy->lists;
                Use_Thread_State(W.copy.get());
            }
            for (std::size_t i = next.fetch_add(1); i < in.size(); i = next.fetch_add(1))
                list_one(i);
            if (w != 0) {
                worker_state = nullptr;
                worker_lists = nullptr;
                Use_Thread_State(nullptr);
            }
        };
        walk_pool().run(job);
    }
    std::vector<Walk_Unit> units;
    for (std::size_t i = 0; i < in.size(); ++i) {
        units.insert(units.end(), out[i].begin(), out[i].end());
        if (broke[i] && kind == 0)
            while (i + 1 < in.size() && in[i + 1].ja == in[i].ja && in[i + 1].jb == in[i].jb) ++i;
    }
    return units;
}

void walk_units(const std::vector<Walk_Unit>& units) {
    auto& T = ts();
    const int n_threads = walk_threads();
    if (n_threads <= 1 || units.size() < 2) {
        for (const auto& u : units) {
            if (T.stopped) return;
            walk_unit(u);
        }
        return;
    }
    // n_threads walk ahead; the search's own thread takes the units.
    auto& pool = walk_pool();
    auto& workers = walk_workers();
    static const bool at_exit = std::atexit(leave_live_pipeline) == 0;
    (void)at_exit;
    Walk_Pipeline P;
    P.units = &units;
    P.results.resize(units.size());
    P.ready.resize(units.size());
    P.progress = std::make_unique<std::atomic<std::uint64_t>[]>(units.size());
    for (std::size_t i = 0; i < units.size(); ++i)
        P.progress[i].store(0, std::memory_order_relaxed);
    P.window = 64 * static_cast<std::size_t>(n_threads);
    P.limit = T.box_limit;
    P.warn_pending = !state().lists.full_warned;
    long epoch = 0;
    P.snap = snapshot_of(T, epoch);
    auto take_units = [&] {
        Walk_Inputs inputs = walk_inputs();
        // The results taken at once: units i.. up to the first not yet walked.
        std::vector<Unit_Result> batch;
        std::size_t in_batch = 0;
        Unit_Start start;
        bool again = false;  // unit i is taken again (see Resume_Stage)
        for (std::size_t i = 0; i < units.size() && !T.stopped; i += again ? 0 : 1) {
            const Walk_Unit& u = units[i];
            if (!again) start.stages.clear();
            Unit_Result r;
            if (in_batch < batch.size()) {
                r = std::move(batch[in_batch++]);
            } else {
                std::unique_lock<std::mutex> g(P.m);
                P.taking.store(i, std::memory_order_relaxed);
                P.passes_taken = T.box_passes;
                // The window moves on: the threads waiting for it are woken
                // when it has room for some units.
                if (P.idle.load(std::memory_order_relaxed) > 0 && P.next_take < units.size() &&
                    P.next_take < P.taking + P.window)
                    P.work.notify_all();
                P.arrived.wait(g, [&] { return P.ready[i] != 0; });
                r = std::move(P.results[i]);
                // (While the search's thread takes them, the bounds of the
                // walks ahead count their work as that of units walked.)
                batch.clear();
                in_batch = 0;
                for (std::size_t j = i + 1;
                     j < units.size() && P.ready[j] != 0 && batch.size() < Max_Batch; ++j)
                    batch.push_back(std::move(P.results[j]));
            }
            // (Only a unit with trials to make can be walked again: the state
            // it starts from is kept for it.)
            if (!again && !r.real && !r.events.empty()) {
                start.cells = T.cells;
                start.V_max2 = T.vol.V_max2;
                start.passes = T.box_passes;
                start.IT = T.IT;
            }
            bool changed = false;
            again = false;
            if (!r.real) {
                again = replay_unit(r, inputs, start);
            } else {
                walk_unit(u, &start);
                changed = !(walk_inputs() == inputs);
            }
            if (!changed && !again) continue;
            // A cell accepted: the units ahead are walked again on the new
            // state, and this one too when its trial was made from its walk
            // ahead (the rest of its walk is on the new state).
            inputs = walk_inputs();
            batch.clear();
            in_batch = 0;
            const std::size_t from = again ? i : i + 1;
            auto snap = snapshot_of(T, ++epoch);
            if (again) {
                snap->again_unit = i;
                snap->again = start;
            }
            std::lock_guard<std::mutex> g(P.m);
            P.snap = std::move(snap);
            P.live_epoch = epoch;
            for (std::size_t j = from; j < units.size(); ++j) {
                P.ready[j] = 0;
                P.results[j] = Unit_Result{};
            }
            P.next_take = from;
            P.work.notify_all();
        }
        {
            std::lock_guard<std::mutex> g(P.m);
            P.done = true;
            P.ended = true;
        }
        P.work.notify_all();
    };
    const std::function<void(int)> job = [&](int w) {
        if (w == 0) take_units();
        else speculate(P, workers[static_cast<std::size_t>(w)]);
    };
    live_pipeline = &P;
    pool.run(job);
    live_pipeline = nullptr;
}

void Triclinic_Dichotomy() {
    auto& T = ts();
    auto& B = T.box;
    // An inverted interval leaves nothing to search; an absurd one (lines of
    // very small d) would overflow the loop counters.
    for (int p = 0; p < 6; ++p)
        if (!(B.hi[p] >= B.lo[p]) || (B.hi[p] - B.lo[p]) / T.s[1] > 1.0e6f) return;
    T.kept_valid = false;
    T.wp = walk_par_of(state().par);
    // The units are C pieces, whose walks (the hull tests of their D, E and
    // F runs included) spread over the threads; when they are few (a narrow
    // domain), D pieces, and when those are few, E pieces. The same on one
    // thread, so that the units, and the work their walks count for the
    // bound, do not depend on the thread count.
    std::vector<Walk_Unit> pairs;
    T.sink = &pairs;
    T.sink_kind = -1;
    level(1);
    T.sink_kind = 0;
    T.sink = nullptr;
    std::vector<Walk_Unit> units = list_under(pairs, 0);
    for (int kind = 1; kind <= 2 && units.size() < Min_Walk_Units; ++kind)
        units = list_under(units, kind);
    walk_units(units);
}

void Find_Zone_Candidates(float a, float b, float w_a, float w_b) {
    auto& st = state();
    const auto& o = st.obs;
    auto& T = ts();
    // The pair walk and the zone end take the lines the searches index (1..N),
    // which are in order of increasing Q: the lines the harmonic check set
    // aside follow line N out of that order, and a walk or a zone end among
    // them would pair lines that are not neighbours and could cut C short.
    const int n = o.N;
    auto q = [&](int i) { return o.Qf[i]; };
    auto e = [&](int i) { return o.dQf[i]; };
    auto record = [&](int i, int l, int j, int k) {
        const float Dm = (q(l) - q(i)) / (2.0f * j * k), er = (e(i) + e(l)) / 2.0f;
        const float Dlo = std::fmax(0.0f, Dm - er), Dhi = Dm + er;
        int missing = 0;
        float q_end = q(n);
        for (int t = 1; t <= n; ++t) {
            bool indexed = false;
            for (int h = 0; h <= st.par.hN && !indexed; ++h)
                for (int m = -st.par.kN; m <= st.par.kN && !indexed; ++m) {
                    if (h + std::abs(m) > 6) continue;
                    const float qc = a * h * h + b * m * m + h * m * (Dlo + Dhi) / 2.0f;
                    indexed = std::fabs(qc - q(t)) <
                              m * m * w_b / 2.0f + h * h * w_a / 2.0f + e(t) + std::abs(h * m) * (Dhi - Dlo) / 2.0f;
                }
            if (!indexed && ++missing == 2) {
                q_end = q(t);
                break;
            }
        }
        if (static_cast<int>(T.zone.size()) >= Max_Zone_Candidates) {
            if (!T.zone_full_warned) {
                T.zone_full_warned = true;
                lst(" ZONE CANDIDATES: MORE THAN " + core::fmt_int(Max_Zone_Candidates, 3) +
                    " PAIRS OF LINES; THE FURTHER ONES ARE IGNORED");
            }
            return;
        }
        T.zone.push_back({Dlo, Dhi, q_end});
        T.box.sub1[D_] = false;
    };
    for (int j = 1; j <= 4; ++j)
        for (int k = 1; k <= 4; ++k) {
            if (j + k > 6) continue;
            const float qq = a * j * j + b * k * k;
            int i = 0;
            for (int t = 1; t <= n - 1; ++t)
                if (q(t) - e(t) < qq && qq < q(t + 1) + e(t + 1)) {
                    i = t;
                    break;
                }
            if (i == 0) continue;
            int l = i + 1;
            while (i >= 1 && l <= n) {
                const float s = 2.0f * qq - q(i) - q(l);
                const bool match =
                    std::fabs(s) < k * k * w_b + j * j * w_a + e(i) + e(l) && !(i < 5 && j + k > 3);
                if (!match) {
                    if (s >= 0.0f) ++l;
                    else --i;
                } else {
                    record(i, l, j, k);
                    --i;
                }
            }
        }
}

// Hypothesis h (1..14) on the default domain of a pass.
void set_hypothesis(int hyp, float T_, float V, float R, float A_min) {
    auto& o = state().obs;
    auto& B = ts().box;
    const float q1 = o.Qf[1], e1 = o.dQf[1], q2 = o.Qf[2], e2 = o.dQf[2];
    B.lo = {A_min, A_min, A_min, 0, 0, 0};
    B.hi = {T_, T_, V, R, V, R};
    B.sub1.fill(true);
    B.no_final.fill(true);
    B.d_mode = Derived::None;
    B.e_from_BC = false;
    auto window = [&](int p, float lo, float hi) {
        B.lo[p] = lo;
        B.hi[p] = hi;
        B.sub1[p] = false;
        B.no_final[p] = false;
    };
    auto derived = [&](int p) {
        B.sub1[p] = false;
        B.no_final[p] = false;
    };
    auto& lo = B.lo;
    auto& hi = B.hi;
    const float G = 2.0f * std::fmax(T_, V);
    switch (hyp) {
    case 1: case 2: case 3: case 4: {
        const bool a2 = hyp == 3 || hyp == 4, b2 = hyp == 2 || hyp == 4;
        window(A_, a2 ? (q1 - e1) / 4.0f : q1 - e1, a2 ? (q1 + e1) / 4.0f : q1 + e1);
        window(B_, b2 ? (q2 - e2) / 4.0f : q2 - e2, b2 ? (q2 + e2) / 4.0f : q2 + e2);
        hi[D_] = std::fmin(std::sqrt(Zf * hi[A_] * hi[B_]), R);
        hi[F_] = std::fmin(std::sqrt(Zf * V * hi[A_]), R);
        hi[E_] = std::fmin(2.0f * std::sqrt(hi[B_] * V), V);
        lo[C_] = A_min;
        hi[C_] = V;
        break;
    }
    case 5:
        window(A_, q1 - e1, q1 + e1);
        derived(D_);
        B.d_mode = Derived::D_from_B;
        B.cD = q2 - q1;
        B.eD = e1 + e2;
        hi[D_] = std::fmin(std::sqrt(Zf * T_ * hi[A_]), R);
        lo[B_] = std::fmax(A_min, (q2 - q1) - hi[D_] - (e1 + e2));
        hi[B_] = T_;
        hi[E_] = std::fmin(2.0f * std::sqrt(T_ * V), V);
        hi[F_] = std::fmin(std::sqrt(Zf * V * hi[A_]), R);
        break;
    case 6: case 11:
        if (hyp == 6) window(A_, q1 - e1, q1 + e1);
        else window(A_, q1 / 4.0f - e1, q1 / 4.0f + e1);
        derived(E_);
        B.e_from_BC = true;
        B.cE = q2;
        B.eE = e2;
        lo[C_] = std::fmax(A_min, q2 - T_ - G - e2);
        lo[B_] = std::fmax(A_min, q2 - V - G - e2);
        hi[B_] = std::fmin(T_, G - lo[C_] + q2 + e2);
        hi[C_] = std::fmin(V, G - lo[B_] + q2 + e2);
        hi[D_] = std::fmin(std::sqrt(Zf * hi[A_] * hi[B_]), R);
        hi[F_] = std::fmin(std::sqrt(Zf * hi[A_] * hi[C_]), R);
        hi[E_] = std::fmin(2.0f * std::sqrt(hi[B_] * hi[C_]), V);
        break;
    case 7: case 12:
        if (hyp == 7) window(B_, q2 - e2, q2 + e2);
        else window(B_, (q2 - e2) / 4.0f, (q2 + e2) / 4.0f);
        derived(D_);
        B.d_mode = Derived::D_from_A;
        B.cD = hyp == 7 ? q1 - q2 : q1 - q2 / 4.0f;
        B.eD = hyp == 7 ? e1 + e2 : e1 + e2 / 4.0f;
        hi[D_] = std::fmin(std::sqrt(Zf * T_ * hi[B_]), R);
        lo[A_] = std::fmax(A_min, B.cD - hi[D_] - B.eD);
        if (hyp == 7) {
            hi[A_] = T_;
            hi[E_] = std::fmin(2.0f * std::sqrt(V * hi[B_]), V);
            hi[F_] = R;
        } else {
            hi[F_] = std::fmin(std::sqrt(Zf * T_ * V), R);
            hi[E_] = std::fmin(2.0f * std::sqrt(hi[B_] * V), V);
        }
        break;
    case 8: case 10:
        if (hyp == 8) window(C_, q2 - e2, q2 + e2);
        else window(C_, q2 / 4.0f - e2, q2 / 4.0f + e2);
        derived(D_);
        B.d_mode = Derived::D_from_AB;
        B.cD = q1;
        B.eD = e1;
        hi[B_] = std::fmin(T_, q1 + e1 - A_min + R);
        hi[A_] = hi[B_];
        lo[B_] = std::fmax(A_min, (q1 - e1) - 3.0f * hi[B_]);
        lo[A_] = lo[B_];
        hi[D_] = std::fmin(std::sqrt(Zf) * hi[B_], R);
        hi[F_] = std::fmin(std::sqrt(Zf * hi[B_] * hi[C_]), R);
        hi[E_] = std::fmin(2.0f * std::sqrt(hi[C_] * hi[B_]), V);
        break;
    case 9:
        window(A_, (q1 - e1) / 4.0f, (q1 + e1) / 4.0f);
        derived(D_);
        B.d_mode = Derived::D_from_B;
        B.cD = q2 - q1 / 4.0f;
        B.eD = e1 / 4.0f + e2;
        hi[D_] = std::fmin(std::sqrt(Zf * T_ * hi[A_]), R);
        lo[B_] = std::fmax(A_min, (q2 - q1 / 4.0f) - R - hi[A_] - (e1 / 4.0f + e2));
        hi[E_] = std::fmin(2.0f * std::sqrt(T_ * V), V);
        hi[F_] = std::sqrt(Zf * V * hi[A_]);
        break;
    case 13: {
        derived(D_);
        derived(E_);
        B.d_mode = Derived::D_from_AB;
        B.cD = q1;
        B.eD = e1;
        B.e_from_BC = true;
        B.cE = q2;
        B.eE = e2;
        lo[C_] = std::fmax(A_min, q2 - T_ - G - e2);
        lo[B_] = std::fmax(A_min, q2 - V - G - e2);
        hi[C_] = std::fmin(V, G - lo[B_] + q2 + e2);
        hi[A_] = std::fmin(T_, R + q1 + e1 - lo[B_]);
        hi[B_] = std::fmin(std::fmin(T_, q1 + e1 - A_min + R), G - lo[C_] + q2 + e2);
        const float M = std::fmax(hi[A_], hi[B_]);
        lo[B_] = std::fmax(lo[B_], (q1 - e1) - 2.0f * M - hi[A_]);
        lo[A_] = std::fmax(A_min, (q1 - e1) - 2.0f * M - hi[B_]);
        hi[D_] = std::fmin(std::sqrt(Zf * hi[A_] * hi[B_]), R);
        hi[F_] = std::fmin(std::sqrt(Zf * hi[A_] * hi[C_]), R);
        hi[E_] = std::fmin(2.0f * std::sqrt(hi[C_] * hi[B_]), V);
        break;
    }
    case 14: {
        window(D_, (q2 - q1) / 2.0f - (e1 + e2) / 2.0f, (q2 - q1) / 2.0f + (e1 + e2) / 2.0f);
        derived(B_);
        B.d_mode = Derived::B_from_A;
        B.cB = (q1 + q2) / 2.0f;
        B.eB = (e1 + e2) / 2.0f;
        hi[B_] = std::fmin(T_, B.cB + B.eB - A_min);
        hi[A_] = hi[B_];
        lo[B_] = std::fmax(A_min, B.cB - hi[B_] - B.eB);
        lo[A_] = lo[B_];
        hi[E_] = std::fmin(2.0f * std::sqrt(V * hi[B_]), V);
        hi[F_] = std::fmin(std::sqrt(Zf * V * hi[B_]), R);
        break;
    }
    default: break;
    }
}

void run_hypothesis(int hyp, float T_, float V, float R, float A_min) {
    auto& T = ts();
    auto& B = T.box;
    set_hypothesis(hyp, T_, V, R, A_min);
    if (hyp > 4) {
        Triclinic_Dichotomy();
        return;
    }
    const float Cp = B.hi[C_], Cm = B.lo[C_], Dp = B.hi[D_], Ep = B.hi[E_], Fp = B.hi[F_];
    const float a = (B.lo[A_] + B.hi[A_]) / 2.0f, b = (B.lo[B_] + B.hi[B_]) / 2.0f;
    Find_Zone_Candidates(a, b, B.hi[A_] - B.lo[A_], B.hi[B_] - B.lo[B_]);
    if (T.zone.empty()) {
        Triclinic_Dichotomy();
        return;
    }
    B.no_final[D_] = false;
    const auto zone = T.zone;
    for (const auto& z : zone) {
        if (T.stopped) return;
        B.lo[D_] = std::fmax(0.0f, z.D_lo);
        B.hi[D_] = std::fmin(std::fmin(z.D_hi, Dp), std::sqrt(Zf * B.hi[A_] * B.hi[B_]));
        if (B.lo[D_] > B.hi[D_] + 1.0e-6f) continue;
        B.hi[C_] = std::fmin(Cp, z.q_end);
        if (B.lo[C_] > B.hi[C_] + 1.0e-6f) continue;
        B.lo[C_] = std::fmax(std::fmax(B.lo[C_], B.lo[E_] * B.lo[E_] / (2.0f * B.hi[B_])),
                             B.lo[F_] * B.lo[F_] / (Zf * B.hi[A_]));
        B.hi[E_] = std::fmin(Ep, 2.0f * std::sqrt(B.hi[B_] * B.hi[C_]));
        B.hi[F_] = std::fmin(Fp, std::sqrt(Zf * B.hi[A_] * B.hi[C_]));
        Triclinic_Dichotomy();
    }
    if (T.found || T.stopped) return;
    B.hi[C_] = Cp;
    B.lo[C_] = Cm;
    B.hi[D_] = Dp;
    B.hi[E_] = Ep;
    B.hi[F_] = Fp;
    B.lo[D_] = 0.0f;
    T.zone.clear();
    B.sub1[D_] = true;
    B.no_final[D_] = true;
    Triclinic_Dichotomy();
}

void report_iterations() {
    const auto& T = ts();
    using core::fmt_int;
    if (state().par.final_box) {
        std::string l(12, ' ');
        for (int k = 1; k <= 7; ++k) l += fmt_int(T.IT[k], 10);
        Put_Message_Line(std::string(20, ' ') + "ITERATION NUMBER AT EACH DICHOTOMY LEVEL :");
        Put_Message_Line(l);
        lst(std::string(20, ' ') + "ITERATION NUMBER AT EACH DICHOTOMY LEVEL :");
        lst(l);
    } else {
        std::string l(1, ' ');
        for (int k = 1; k <= 8; ++k) l += fmt_int(T.IT[k], 10);
        Put_Message_Line(std::string(20, ' ') + "ITERATION NUMBER AT EACH DICHOTOMY :");
        Put_Message_Line(l);
        lst(std::string(20, ' ') + "ITERATION NUMBER AT EACH DICHOTOMY : ");
        lst(l);
        lst("");
    }
}

}  // namespace

const Triclinic_Totals& triclinic_totals() { return totals; }

// One of each per thread: the threads walking ahead test trials of their own.
Triclinic_Trial& triclinic_trial() {
    static thread_local Triclinic_Trial t;
    return t;
}

Q_Calc_Table& q_calc_table() {
    static thread_local Q_Calc_Table t;
    return t;
}

void Fill_Q_Calc_Table(const std::array<float, 6>& coef, int level) {
    const auto& st = trial_state();
    const auto& L = st.lists;
    auto& table = q_calc_table().q;
    const float A = coef[A_], B = coef[B_], C = coef[C_], D = coef[D_], E = coef[E_], F = coef[F_];
    for (int i = 1; i <= st.obs.N; ++i) {
        table[i].fill(-1.0f);
        const int n = std::min(L.NC[level][i], Q_Calc_Rows);
        for (int j = 0; j < n; ++j) {
            const float h = float(L.t[level][i][j].h), k = float(L.t[level][i][j].k), l = float(L.t[level][i][j].l);
            table[i][j] = h * h * A + k * k * B + l * l * C + h * k * D + k * l * E + h * l * F;
        }
    }
}

bool Triclinic_Det_Bounds(const std::array<float, 6>& lo, const std::array<float, 6>& hi, double& det_lo,
                          double& det_hi) {
    const double Am = lo[A_], Bm = lo[B_], Cm = lo[C_], Ap = hi[A_], Bp = hi[B_], Cp = hi[C_];
    // Smallest and largest |x| and x^2 over each cross-term interval; an
    // interval across 0 has the smallest |x| 0.
    auto min_abs = [](double a, double b) { return (a <= 0.0 && b >= 0.0) ? 0.0 : min_of(std::fabs(a), std::fabs(b)); };
    auto max_abs = [](double a, double b) { return max_of(std::fabs(a), std::fabs(b)); };
    const double Dn = min_abs(lo[D_], hi[D_]), Dx = max_abs(lo[D_], hi[D_]);
    const double En = min_abs(lo[E_], hi[E_]), Ex = max_abs(lo[E_], hi[E_]);
    const double Fn = min_abs(lo[F_], hi[F_]), Fx = max_abs(lo[F_], hi[F_]);
    auto det = [](double A, double B, double C, double D, double E, double F) {
        return A * B * C + D * E * F / 4.0 - (A * E * E + B * F * F + C * D * D) / 4.0;
    };
    if (4.0 * Am * Cm <= Fx * Fx || 4.0 * Am * Bm <= Dx * Dx || 4.0 * Bm * Cm <= Ex * Ex) {
        // The box reaches forms that are not positive: det is not monotonic in
        // A, B, C; bound each term on its own.
        det_hi = (4.0 * Ap * Bp * Cp + Dx * Ex * Fx - Am * En * En - Bm * Fn * Fn - Cm * Dn * Dn) / 4.0;
        if (det_hi <= 0.0) return false;
        det_lo = (4.0 * Am * Bm * Cm - Dx * Ex * Fx - Ap * Ex * Ex - Bp * Fx * Fx - Cp * Dx * Dx) / 4.0;
    } else {
        // det rises with A, B and C over the box and is concave in each cross
        // term: its maximum has every cross term at an end or where its partial
        // derivative vanishes, its minimum every cross term at an end.
        const double d[2] = {lo[D_], hi[D_]}, e[2] = {lo[E_], hi[E_]}, f[2] = {lo[F_], hi[F_]};
        auto inside = [](double x, double a, double b) { return a <= x && x <= b; };
        det_hi = -1.0e300;
        det_lo = 1.0e300;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                for (int k = 0; k < 2; ++k) {
                    det_hi = max_of(det_hi, det(Ap, Bp, Cp, d[i], e[j], f[k]));
                    det_lo = min_of(det_lo, det(Am, Bm, Cm, d[i], e[j], f[k]));
                }
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const double Ds = e[i] * f[j] / (2.0 * Cp), Es = d[i] * f[j] / (2.0 * Ap), Fs = d[i] * e[j] / (2.0 * Bp);
                if (inside(Ds, d[0], d[1])) det_hi = max_of(det_hi, det(Ap, Bp, Cp, Ds, e[i], f[j]));
                if (inside(Es, e[0], e[1])) det_hi = max_of(det_hi, det(Ap, Bp, Cp, d[i], Es, f[j]));
                if (inside(Fs, f[0], f[1])) det_hi = max_of(det_hi, det(Ap, Bp, Cp, d[i], e[j], Fs));
            }
        // Two cross terms stationary at once: both are 0, the third at an end.
        const bool d0 = inside(0.0, d[0], d[1]), e0 = inside(0.0, e[0], e[1]), f0 = inside(0.0, f[0], f[1]);
        for (int i = 0; i < 2; ++i) {
            if (d0 && e0) det_hi = max_of(det_hi, det(Ap, Bp, Cp, 0.0, 0.0, f[i]));
            if (d0 && f0) det_hi = max_of(det_hi, det(Ap, Bp, Cp, 0.0, e[i], 0.0));
            if (e0 && f0) det_hi = max_of(det_hi, det(Ap, Bp, Cp, d[i], 0.0, 0.0));
        }
        if (d0 && e0 && f0) det_hi = max_of(det_hi, Ap * Bp * Cp);
        if (det_hi <= 0.0) return false;
    }
    det_lo = max_of(det_lo, 1.0e-7);
    return true;
}

bool Check_Box_Volume(const std::array<float, 6>& lo, const std::array<float, 6>& hi,
                      const Triclinic_Volume_Limits& v) {
    double det_lo = 0, det_hi = 0;
    if (!Triclinic_Det_Bounds(lo, hi, det_lo, det_hi)) return false;
    const double v_min2 = 1.0 / det_hi;
    return v_min2 <= v.V_high2 && v.V_low2 <= 1.0 / det_lo && std::sqrt(v_min2) <= 1.02 * std::sqrt(v.V_max2);
}

// The level-1 positivity pre-test on E. For fixed A..D and F the metric is
// positive only for E strictly between the two roots of det = 0 in E,
// E = (D F -+ W)/(2 A) with W^2 = 16 A^2 B C - 4 A C D^2 - 4 A B F^2 + D^2 F^2;
// the box is passed over when its E range lies below the lowest lower root
// or above the highest upper root the box can give. A root bound whose
// radicand is negative bounds nothing: its test lets the box pass.
Positivity_Pretest Triclinic_Positivity_Pretest(const std::array<float, 6>& lo, const std::array<float, 6>& hi) {
    const double Al = lo[A_], Bl = lo[B_], Cl = lo[C_], Dl = lo[D_], El = lo[E_], Fl = lo[F_];
    const double Ah = hi[A_], Bh = hi[B_], Ch = hi[C_], Dh = hi[D_], Eh = hi[E_], Fh = hi[F_];
    const double Dn = min_of(std::fabs(Dl), std::fabs(Dh)), Dx = max_of(std::fabs(Dl), std::fabs(Dh));
    if (Fh * Fh >= 4.0 * Al * Cl || Dx * Dx > 4.0 * Al * Bl) {
        const double w2 = 4.0 * Al * (-Cl * Dn * Dn - Bl * Fl * Fl) + 16.0 * Ah * Ah * Bh * Ch + Fh * Fh * Dx * Dx;
        if (w2 < 0.0) return Positivity_Pretest::Pass;
        const double W = std::sqrt(w2);
        // An E range above the highest upper root ends the F loop of this
        // A..E box; one below the lowest lower root passes the box over.
        if (Dh * Fh + W - 2.0 * Al * El < 0.0) return Positivity_Pretest::End_F_Loop;
        if (2.0 * Ah * Eh - Fl * Dl + W < 0.0) return Positivity_Pretest::Skip_Box;
        return Positivity_Pretest::Pass;
    }
    auto root = [&](double F, double& W) {
        const double w2 = Ah * (16.0 * Ah * Bh * Ch - 4.0 * Ch * Dn * Dn - 4.0 * Bh * F * F) + F * F * Dx * Dx;
        W = w2 >= 0.0 ? std::sqrt(w2) : 0.0;
        return w2 >= 0.0;
    };
    double W_lo = 0.0, W_hi = 0.0;
    const bool lo_ok = root(Fl, W_lo);
    bool hi_ok = true;
    if (4.0 * Ah * Ch >= Fh * Fh) hi_ok = root(Fh, W_hi);
    if (lo_ok && 2.0 * Ah * Eh - Fl * Dl + W_lo < 1.0e-8) return Positivity_Pretest::Skip_Box;
    const double r = std::sqrt(Bh / Ch);
    if (Dl <= Fh * r && Fl * r <= Dh) {
        if ((4.0 * std::sqrt(Bh * Ch) - 2.0 * El) * Ah < 1.0e-8) return Positivity_Pretest::Skip_Box;
    } else if (lo_ok && hi_ok && max_of(W_lo + Fl * Dx, W_hi + Fh * Dx) - 2.0 * Al * El < 1.0e-8) {
        return Positivity_Pretest::Skip_Box;
    }
    return Positivity_Pretest::Pass;
}

// The CPU time of the process so far, every thread's.
double process_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1.0e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

void Search_Triclinic(float V_low, float& V_high) {
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = process_cpu_seconds();
    auto& st = state();
    auto& o = st.obs;
    auto& par = st.par;
    auto& T = ts();
    T.s[1] = 0.0027f;
    for (int k = 2; k <= 7; ++k) T.s[k] = T.s[k - 1] / 2.0f;
    par.h5 = par.k5 = par.l5 = par.hN = par.kN = par.lN = par.hall = par.kall = par.lall = Index_Bound;
    T.vol.V_high2 = double(V_high) * V_high;
    T.vol.V_low2 = double(V_low) * V_low;
    T.vol.V_max2 = double(par.V_max) * par.V_max;
    T.found = false;
    T.cells.clear();
    const float T8 = o.Qf[8] + o.dQf[8], V = 2.0f * T8, R = std::sqrt(Zf) * T8;
    const float A_min = (o.Qf[1] - o.dQf[1]) / 4.0f;
    static const int order_set[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    static const int order_clear[14] = {3, 4, 9, 11, 1, 2, 5, 6, 7, 8, 10, 12, 13, 14};
    const int* order = o.hyp_order != 0 ? order_set : order_clear;
    const int U_first = par.N_IMP < 0 ? 1 : par.U, U_last = par.N_IMP < 0 ? -par.N_IMP + 1 : par.U;
    // The domain's bound on the work is shared by its passes (hypotheses, and
    // unindexed-line limits in incremental mode): each pass gets what is left
    // divided by the passes left, so that what an early pass leaves unused
    // goes to the later ones, and none can take the whole.
    const long long bound = domain_work_bound();
    long long left = bound;
    long long passes_left = 14LL * (U_last - U_first + 1);
    std::string cut_short;
    for (int h = 0; h < 14; ++h) {
        bool stopped = false;
        for (int U = U_first; U <= U_last; ++U, --passes_left) {
            par.U = U;
            T.IT.fill(0);
            T.zone.clear();
            T.box_passes = 0;
            T.box_limit = left / passes_left;
            T.stopped = false;
            run_hypothesis(order[h], T8, V, R, A_min);
            left -= T.box_passes;
            for (int k = 1; k <= 8; ++k) totals.passed[k] += T.IT[k];
            stopped = stopped || T.stopped;
            T.stopped = false;
            if (par.OPTION == 0) V_high = std::fmin(V_high, par.V_max);
        }
        if (stopped) cut_short += core::fmt_int(order[h], 3);
        if (T.found) break;
    }
    if (!cut_short.empty()) {
        const std::string m = " TRICLINIC SEARCH STOPPED IN HYPOTHESES" + cut_short + " AT THEIR SHARES OF THE " +
                              std::to_string(bound) +
                              " BOX TESTS AND TRIALS OF THIS VOLUME DOMAIN: THE REST OF THEIR BOXES IS NOT SEARCHED";
        lst(m);
        Put_Message_Line(m);
    }
    report_iterations();
    totals.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    totals.cpu += process_cpu_seconds() - cpu0;
}

}  // namespace kestrel::bisectix
