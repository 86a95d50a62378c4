// SPDX-License-Identifier: GPL-3.0-or-later
// Restraints in the normal equations: the soft distance, angle and moment
// constraints of every phase and the general linear restraints, each added to
// the cycle's normal matrix and vector as a weighted observation (weight
// chi2 / sigma^2), with the calculated values and per-phase statistics kept
// for the cycle reports.
//
// Where a restraint's derivative does not exist (a zero distance, an angle
// of 0 or 180 degrees, a zero moment) its deviation still counts in the
// statistics but it adds nothing to the matrix and vector; a restraint with
// sigma 0 (infinite weight) or an arm of zero length is not applied at all.
// Both cases are reported on the screen instead of putting NaN or infinity
// into the normal equations.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/cycle/restraints.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"

namespace kestrel::engine {

namespace {

using Vec = std::array<double, 3>;
using Rot = std::array<std::array<int, 3>, 3>;

// The cell of a phase as lengths and the cosines of its angles (Cosd_sp).
struct Metric {
    // Lengths and cosines are kept apart: E scales a fractional difference y by the lengths and G
    // then needs the cosines alone, so the squared length of y is E(y) . G(E(y)). With cell 4 4 6
    // 90 90 120 and y = (0.5, 0.5, 0), E = (2, 2, 0), G(E) = (1, 1, 0) and the squared length is
    // 4.
    Vec len{}, cs{};  // cs: cos(alpha), cos(beta), cos(gamma)
    explicit Metric(const std::array<float, 6>& cell) {
        for (int i = 0; i < 3; ++i) {
            len[i] = cell[i];
            cs[i] = core::Cosd_sp(cell[i + 3]);
        }
    }
    // Takes cosines, not angles; moment_restraints passes lengths of 1 here so that moment
    // components keep their own unit.
    Metric(double a, double b, double c, double ca, double cb, double cg) : len{a, b, c}, cs{ca, cb, cg} {}
    // E of a fractional difference y.
    Vec E(const Vec& y) const { return {y[0] * len[0], y[1] * len[1], y[2] * len[2]}; }
    // The metric image G(E) and the partial image pG(E).
    Vec G(const Vec& e) const {
        return {e[0] + e[1] * cs[2] + e[2] * cs[1], e[1] + e[0] * cs[2] + e[2] * cs[0],
                e[2] + e[1] * cs[0] + e[0] * cs[1]};
    }
    Vec pG(const Vec& e) const { return {e[0] + e[1] * cs[2], e[1] + e[2] * cs[0], e[2] + e[0] * cs[1]}; }
    // Component i times the cell length i.
    Vec scaled(const Vec& v) const { return {v[0] * len[0], v[1] * len[1], v[2] * len[2]}; }
};

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The symmetry image R x + t, with r[i] as row i. t must point at three floats; the angle code
// passes the second half of a six-element array for its third atom.
Vec apply(const Rot& r, const std::array<float, 3>& x, const float* t) {
    Vec y{};
    for (int i = 0; i < 3; ++i) y[i] = r[i][0] * double(x[0]) + r[i][1] * double(x[1]) + r[i][2] * double(x[2]) + t[i];
    return y;
}
// R^T v.
Vec apply_transposed(const Rot& r, const Vec& v) {
    Vec y{};
    for (int j = 0; j < 3; ++j) y[j] = r[0][j] * v[0] + r[1][j] * v[1] + r[2][j] * v[2];
    return y;
}
Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec neg(const Vec& a) { return {-a[0], -a[1], -a[2]}; }
Vec to_vec(const std::array<float, 3>& x) { return {x[0], x[1], x[2]}; }

// Atom numbers count from 1 over all phases and are not checked here, so callers test them with
// atom_ok first. Value slots 0 to 2 are used as the fractional coordinates.
std::array<float, 3> position(const Engine_Job& job, int atom) {
    const auto& v = job.state.r.atoms[static_cast<std::size_t>(atom - 1)].Atom_Value;
    return {v[0], v[1], v[2]};
}

// Reads the cell stored under the first pattern, whichever patterns the phase contributes to.
// phase counts from 1 and must be in range.
const std::array<float, 6>& phase_cell(const Engine_Job& job, int phase) {
    return job.state.r.phase_pattern[0][static_cast<std::size_t>(phase - 1)].Cell_Parameters;
}

// The screen warning of restraint k: text, k (I3) and the rest of the line.
void warn(std::string_view head, int k, std::string_view tail) {
    Write_Message(std::string(head) + core::fmt_int(k, 3) + std::string(tail));
}

// Adds the weighted terms of one block of refined parameters to the normal
// equations: VX(p_m) += w r h_m, RJAC(p_m, p_l) += w h_m h_l over every pair
// of the block (the upper triangle of the full symmetric sum: a pair with
// p_m > p_l is met again as (l, m)). Parameters outside 1..Npar add nothing.
template <std::size_t N>
void add_block(Normal_Equations& ne, const std::array<int, N>& p, const std::array<double, N>& h, double w,
               double r) {
    const int n = ne.Npar;
    auto usable = [&](int q) {
        // Testing the diagonal element (q, q) covers the pairs too: with p_m <= p_l, element (p_m,
        // p_l) lies no further into RJAC than (p_l, p_l).
        return q >= 1 && q <= n && static_cast<std::size_t>(q) <= ne.VX.size() &&
               static_cast<std::size_t>(q - 1) * n + static_cast<std::size_t>(q - 1) < ne.RJAC.size();
    };
    for (std::size_t m = 0; m < N; ++m) {
        if (!usable(p[m])) continue;
        ne.VX[static_cast<std::size_t>(p[m] - 1)] += w * r * h[m];
        for (std::size_t l = 0; l < N; ++l) {
            // The test skips smaller numbers but keeps equal ones, so two slots tied to one
            // parameter combine correctly. With p = {3, 3, 5}, h = {1, 2, 4} and w = 1, element
            // (3, 3) receives 1 + 2 + 2 + 4 = 9 = (1 + 2)^2 and (3, 5) receives 4 + 8 = 12.
            if (!usable(p[l]) || p[l] < p[m]) continue;
            ne.RJAC[static_cast<std::size_t>(p[m] - 1) * n + static_cast<std::size_t>(p[l] - 1)] += w * h[m] * h[l];
        }
    }
}

// The parameters and multiplied gradient of three slots of an atom: h_m =
// mu_m g_m / scale.
void atom_block(const Engine_Job& job, int atom, int first_slot, const Vec& g, double scale,
                std::array<int, 3>& p, std::array<double, 3>& h) {
    const Atom_Entry& a = job.state.r.atoms[static_cast<std::size_t>(atom - 1)];
    for (int m = 0; m < 3; ++m) {
        const std::size_t s = static_cast<std::size_t>(first_slot + m);
        p[static_cast<std::size_t>(m)] = a.Atom_Number[s];
        // Atom_Code multiplies the gradient because the shift of the coordinate is that multiple
        // of the parameter's shift. scale is what remains to be divided out of g: the distance or
        // the moment, or 1 when g is already complete.
        h[static_cast<std::size_t>(m)] = double(a.Atom_Code[s]) * g[static_cast<std::size_t>(m)] / scale;
    }
}

bool atom_ok(const Engine_Job& job, int atom) {
    return atom >= 1 && static_cast<std::size_t>(atom) <= job.state.r.atoms.size();
}

// Running sums of one kind of restraint of a phase.
struct Sums {
    int n = 0;
    double wr2 = 0.0, r2 = 0.0;
    // Called for a restraint as soon as its deviation is known, before the test for a derivative,
    // so N also counts restraints that leave the matrix unchanged.
    void add(double w, double r) {
        ++n;
        wr2 += w * r * r;
        r2 += r * r;
    }
    void store(Phase_Restraint_Values& v, Restraint_Kind kind) const {
        v.N[kind] = n;
        // Q is the mean weighted square and RMS the unweighted root mean square. Deviations 0.02
        // and -0.01 with w = 100 give Q = 0.05 / 2 = 0.025 and RMS = sqrt(0.0005 / 2), about
        // 0.016. With no restraint applied zeros are written, which also clears the values of the
        // previous cycle.
        v.Q[kind] = n > 0 ? static_cast<float>(wr2 / n) : 0.0f;
        v.RMS[kind] = n > 0 ? static_cast<float>(std::sqrt(r2 / n)) : 0.0f;
    }
};

void distance_restraints(Engine_Job& job, Normal_Equations& ne, double c, int phase, int count,
                         Phase_Restraint_Values& out) {
    const Soft_Constraints& soft = job.state.r.atom_tables.Soft[static_cast<std::size_t>(phase - 1)];
    // Sized and cleared on every call; a restraint skipped below leaves 0 in its place, so the
    // index stays the constraint number minus 1. count must not exceed the constraints stored,
    // which Distance_Angle_Restraints ensures.
    out.Dcalc.assign(static_cast<std::size_t>(count), 0.0f);
    Sums sums;
    for (int k = 1; k <= count; ++k) {
        const Distance_Constraint& dc = soft.Distances[static_cast<std::size_t>(k - 1)];
        if (!atom_ok(job, dc.Atom1) || !atom_ok(job, dc.Atom2)) {
            warn(" => Warning distance constraint: ", k, " not applied!");
            continue;
        }
        const Distance_Geometry g =
            Restraint_Distance(position(job, dc.Atom1), position(job, dc.Atom2), dc.Symmetry_Operator,
                               dc.Translation, phase_cell(job, phase));
        if (!g.valid) {
            warn(" => Warning distance constraint: ", k, " not applied! (no such symmetry operator)");
            continue;
        }
        // Zero is caught by the first half; NaN compares unequal to zero and passes it, so the
        // second half is needed for NaN and infinity. A negative sigma is accepted, as it enters
        // squared.
        if (!(dc.Sigma != 0.0f) || !std::isfinite(dc.Sigma)) {
            warn(" => Warning distance constraint: ", k, " not applied! (sigma = 0)");
            continue;
        }
        // r is observed minus calculated, the sign the vector terms of add_block expect. Sigma is
        // squared in double, where even the smallest float does not underflow to 0. With c = 2 and
        // sigma 0.02, w = 2 / 0.0004 = 5000.
        const double d = g.d, r = double(dc.Distance) - d, w = c / (double(dc.Sigma) * dc.Sigma);
        sums.add(w, r);
        out.Dcalc[static_cast<std::size_t>(k - 1)] = static_cast<float>(d);
        // Must stand before atom_block, which divides by d.
        if (!(d > 0.0)) {
            warn(" => Warning distance constraint: ", k, " of zero length: no derivatives!");
            continue;
        }
        std::array<int, 3> p{};
        std::array<double, 3> h{};
        atom_block(job, dc.Atom1, 0, g.g1, d, p, h);
        add_block(ne, p, h, w, r);
        // p and h are overwritten for the second atom. g2 already refers to the stored position of
        // that atom, not to its symmetry image, so both atoms are handled alike.
        atom_block(job, dc.Atom2, 0, g.g2, d, p, h);
        add_block(ne, p, h, w, r);
    }
    sums.store(out, Distance_Kind);
}

void angle_restraints(Engine_Job& job, Normal_Equations& ne, double c, int phase, int count,
                      Phase_Restraint_Values& out) {
    const Soft_Constraints& soft = job.state.r.atom_tables.Soft[static_cast<std::size_t>(phase - 1)];
    out.Ang_calc.assign(static_cast<std::size_t>(count), 0.0f);
    Sums sums;
    for (int k = 1; k <= count; ++k) {
        const Angle_Constraint& ac = soft.Angles[static_cast<std::size_t>(k - 1)];
        if (!atom_ok(job, ac.Atoms[0]) || !atom_ok(job, ac.Atoms[1]) || !atom_ok(job, ac.Atoms[2])) {
            warn(" => Warning angle constraint: ", k, " not applied!");
            continue;
        }
        // Atoms[1] is the vertex. The two operators and the two translations belong to Atoms[1]
        // and Atoms[2]; Atoms[0] is used as stored.
        const Angle_Geometry g = Restraint_Angle(position(job, ac.Atoms[0]), position(job, ac.Atoms[1]),
                                                 position(job, ac.Atoms[2]), ac.Symmetry_Operators,
                                                 ac.Translations, phase_cell(job, phase));
        if (!g.valid) {
            warn(" => Warning angle constraint: ", k, " not applied! (no such operator or an arm of zero length)");
            continue;
        }
        if (!(ac.Sigma != 0.0f) || !std::isfinite(ac.Sigma)) {
            warn(" => Warning angle constraint: ", k, " not applied! (sigma = 0)");
            continue;
        }
        const double r = double(ac.Angle) - g.angle, w = c / (double(ac.Sigma) * ac.Sigma);
        sums.add(w, r);
        out.Ang_calc[static_cast<std::size_t>(k - 1)] = static_cast<float>(g.angle);
        // valid and derivatives are separate flags: a straight angle has a value to report and
        // count, but no gradient to add.
        if (!g.derivatives) {
            warn(" => Warning angle constraint: ", k, " at 0 or 180 degrees: no derivatives!");
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            std::array<int, 3> p{};
            std::array<double, 3> h{};
            // Scale 1: unlike the distance gradients, these need no further division.
            atom_block(job, ac.Atoms[static_cast<std::size_t>(i)], 0, g.g[static_cast<std::size_t>(i)], 1.0, p, h);
            add_block(ne, p, h, w, r);
        }
    }
    sums.store(out, Angle_Kind);
}

void moment_restraints(Engine_Job& job, Normal_Equations& ne, double c, int phase, int count,
                       Phase_Restraint_Values& out) {
    const Engine_State& st = job.state;
    const Soft_Constraints& soft = st.r.atom_tables.Soft[static_cast<std::size_t>(phase - 1)];
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(phase - 1)];
    int offset = 0;
    // Atoms of all phases share one list, so the atoms of the earlier phases are skipped. With Nat
    // = 4 and 3 in phases 1 and 2, phase 3 has offset 7 and its first atom is number 8. Negative
    // counts are taken as 0.
    for (int q = 0; q + 1 < phase; ++q) offset += std::max(0, st.r.phase[static_cast<std::size_t>(q)].Nat);
    // Limits the count to the atoms left in the list after the offset; this is why the loop below
    // needs no atom_ok.
    const int nat = std::clamp(pc.Nat, 0, std::max(0, static_cast<int>(st.r.atoms.size()) - offset));
    const std::array<float, 6>& cell = phase_cell(job, phase);
    // Unit lengths with the true angles: the moment components run along the cell axes, so the
    // angles affect the size of the moment but the axis lengths do not.
    const Metric unit(1.0, 1.0, 1.0, core::Cosd_sp(cell[3]), core::Cosd_sp(cell[4]), core::Cosd_sp(cell[5]));
    // For these values of Jbt slots 5 to 7 are treated as three components along the axes;
    // otherwise slot 5 is taken as the moment itself.
    const bool components = pc.Jbt == 1 || pc.Jbt == 10 || pc.Jbt == 15;
    Sums sums;
    for (int i = 1; i <= nat; ++i) {
        const int atom = offset + i;
        const Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(atom - 1)];
        if (a.N_t == 0 || a.N_t == 2) continue;
        // Type and identifier are compared on two characters, padded with a blank: "Fe3" becomes
        // "Fe", and "V" becomes "V " and does not match "V3". One constraint applies to every
        // matching atom, so N counts pairs of atom and constraint and may exceed count.
        std::string typ = a.Typ.substr(0, std::min<std::size_t>(2, a.Typ.size()));
        typ.resize(2, ' ');
        for (int k = 1; k <= count; ++k) {
            const Moment_Constraint& mc = soft.Moments[static_cast<std::size_t>(k - 1)];
            std::string code = mc.Identifier.substr(0, std::min<std::size_t>(2, mc.Identifier.size()));
            code.resize(2, ' ');
            if (code != typ) continue;
            // Inside the atom loop, so the message appears once for each matching atom.
            if (!(mc.Sigma != 0.0f) || !std::isfinite(mc.Sigma)) {
                warn(" => Warning moment constraint: ", k, " not applied! (sigma = 0)");
                continue;
            }
            const double w = c / (double(mc.Sigma) * mc.Sigma);
            if (components) {
                const Vec m{a.Atom_Value[5], a.Atom_Value[6], a.Atom_Value[7]};
                // G(m) serves twice: m . G(m) is the squared moment and G(m) / mm its gradient.
                // With gamma = 120 and m = (1, 1, 0), G(m) = (0.5, 0.5, 0), the moment is 1 and
                // the gradient (0.5, 0.5, 0).
                const Vec gm = unit.G(m);
                const double mm = std::sqrt(std::max(0.0, dot(m, gm)));
                const double r = double(mc.Moment) - mm;
                sums.add(w, r);
                if (!(mm > 0.0)) {
                    warn(" => Warning moment constraint: ", k, " on a zero moment: no derivatives!");
                    continue;
                }
                std::array<int, 3> p{};
                std::array<double, 3> h{};
                atom_block(job, atom, 5, gm, mm, p, h);
                add_block(ne, p, h, w, r);
            } else {
                const double r = double(mc.Moment) - a.Atom_Value[5];
                sums.add(w, r);
                // The moment is itself the parameter slot, so its derivative is just the
                // multiplier, and a zero moment needs no special case here.
                add_block(ne, std::array<int, 1>{a.Atom_Number[5]}, std::array<double, 1>{a.Atom_Code[5]}, w, r);
            }
        }
    }
    sums.store(out, Moment_Kind);
}

}  // namespace

// Turns a symmetry number into a signed rotation matrix. A negative number means the same rotation
// times -1. On false, rot is left as it was.
bool Restraint_Rotation(int itnum, Rot& rot) {
    const int k = std::abs(itnum);
    int sign = itnum < 0 ? -1 : 1;
    int n = k;
    // Number 37 gives n = 25 with sign -1, the same matrix as -25. The shift is for positive
    // numbers alone: -37 keeps n = 37 and is refused below, as are 0 and 49.
    if (k >= 37 && k <= 48 && itnum > 0) {
        n = k - 12;  // the improper hexagonal operations 13..24 of the set-up listing
        sign = -1;
    }
    if (n < 1 || n > 36) return false;
    const core::Mat3<int>& r = symmetry::Standard_Rotations[static_cast<std::size_t>(n - 1)];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rot[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = sign * r(i, j);
    return true;
}

// Distance from x1 to the image of x2, with its gradients. An unknown operator returns the default
// result, which the callers recognise by valid.
Distance_Geometry Restraint_Distance(const std::array<float, 3>& x1, const std::array<float, 3>& x2, int itnum,
                                     const std::array<float, 3>& t, const std::array<float, 6>& cell) {
    Distance_Geometry out;
    Rot r{};
    if (!Restraint_Rotation(itnum, r)) return out;
    const Metric g(cell);
    const Vec e = g.E(sub(to_vec(x1), apply(r, x2, t.data())));
    const Vec ge = g.G(e);
    // Rounding may leave the quadratic form just below zero for nearly coincident points; the
    // limit keeps the square root real.
    out.d = std::sqrt(std::max(0.0, dot(e, ge)));
    // g1 is d times the derivative, left undivided so that it stays finite at d = 0. With a = 4
    // and a difference of 0.5 along a, e = 2, d = 2 and g1 = 8; the caller's division gives 8 / 2
    // = 4, the length a.
    out.g1 = g.scaled(ge);
    out.g2 = neg(apply_transposed(r, out.g1));
    out.valid = true;
    return out;
}

// Takes phase and constraint number, both from 1, and positions supplied by the caller, so the
// constraint can be evaluated at coordinates other than those stored in the job. Numbers out of
// range return the default result.
Distance_Geometry Restraint_Distance(const Engine_Job& job, const std::array<float, 3>& x1,
                                     const std::array<float, 3>& x2, int phase, int k) {
    if (phase < 1 || phase > NPHT) return {};
    const auto& list = job.state.r.atom_tables.Soft[static_cast<std::size_t>(phase - 1)].Distances;
    if (k < 1 || static_cast<std::size_t>(k) > list.size()) return {};
    const Distance_Constraint& dc = list[static_cast<std::size_t>(k - 1)];
    return Restraint_Distance(x1, x2, dc.Symmetry_Operator, dc.Translation, phase_cell(job, phase));
}

Angle_Geometry Restraint_Angle(const std::array<float, 3>& x1, const std::array<float, 3>& x2,
                               const std::array<float, 3>& x3, const std::array<int, 2>& itnum,
                               const std::array<float, 6>& t, const std::array<float, 6>& cell) {
    Angle_Geometry out;
    Rot r2{}, r3{};
    if (!Restraint_Rotation(itnum[0], r2) || !Restraint_Rotation(itnum[1], r3)) return out;
    const Metric g(cell);
    // t holds both translations: elements 0 to 2 for atom 2 and 3 to 5 for atom 3.
    const Vec x2p = apply(r2, x2, t.data()), x3p = apply(r3, x3, t.data() + 3);
    const Vec u = g.E(sub(to_vec(x1), x2p)), v = g.E(sub(x3p, x2p));
    const Vec gu = g.G(u), gv = g.G(v);
    const double uu = dot(u, gu), vv = dot(v, gv);
    // Written as a negated comparison so that NaN is refused as well as zero.
    if (!(uu > 0.0) || !(vv > 0.0)) return out;  // an arm of zero length: no angle
    const double P = static_cast<float>(1.0 / (std::sqrt(uu) * std::sqrt(vv)));
    const double cs = dot(u, gv) * P;
    out.cosine = cs;
    out.angle = core::Acosd_sp(static_cast<float>(cs));
    // Set before the test for a derivative, so that an angle of 0 or 180 degrees still reaches the
    // statistics.
    out.valid = true;
    const double s2 = 1.0 - cs * cs;
    // P was rounded to single precision, so cs can come out slightly beyond 1 or -1. s2 is then
    // negative, and this test also keeps it from the square root below.
    if (!(s2 > 0.0)) return out;  // 0 or 180 degrees: the derivative of acos is infinite
    const double f = -1.0 / std::sqrt(s2), qu = -cs / (2.0 * uu), qv = -cs / (2.0 * vv);
    const Vec pgu = g.pG(u), pgv = g.pG(v);
    Vec hu{}, hv{};
    for (int i = 0; i < 3; ++i) {
        hu[i] = f * (P * pgv[i] + qu * gu[i]);
        hv[i] = f * (P * pgu[i] + qv * gv[i]);
    }
    const Vec su = g.scaled(hu), sv = g.scaled(hv);
    // The signs s2, s3 of the symmetry numbers are part of the rotations.
    out.g[0] = su;
    out.g[2] = apply_transposed(r3, sv);
    // Both arms start at the image of atom 2, so it receives minus the sum of the two arm
    // gradients, taken back through its own rotation.
    out.g[1] = neg(apply_transposed(r2, {su[0] + sv[0], su[1] + sv[1], su[2] + sv[2]}));
    out.derivatives = true;
    return out;
}

Angle_Geometry Restraint_Angle(const Engine_Job& job, const std::array<float, 3>& x1, const std::array<float, 3>& x2,
                               const std::array<float, 3>& x3, int phase, int k) {
    if (phase < 1 || phase > NPHT) return {};
    const auto& list = job.state.r.atom_tables.Soft[static_cast<std::size_t>(phase - 1)].Angles;
    if (k < 1 || static_cast<std::size_t>(k) > list.size()) return {};
    const Angle_Constraint& ac = list[static_cast<std::size_t>(k - 1)];
    return Restraint_Angle(x1, x2, x3, ac.Symmetry_Operators, ac.Translations, phase_cell(job, phase));
}

// Adds to whatever ne already holds, so it must run once per set of normal equations; a second
// call would count the restraints twice. The statistics, in contrast, are replaced. Phases beyond
// Nph keep their earlier statistics.
void Distance_Angle_Restraints(Engine_Job& job, Normal_Equations& ne, float chi2_r) {
    Engine_State& st = job.state;
    const double c = chi2_r;
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    for (int ph = 1; ph <= nph; ++ph) {
        const std::size_t i = static_cast<std::size_t>(ph - 1);
        const Soft_Constraints& soft = st.r.atom_tables.Soft[i];
        Phase_Restraint_Values& out = st.r.cycle.Restraints.Phase[i];
        // The counts of the control file, never beyond the constraints read.
        const int dis = std::clamp(st.r.phase[i].Dis, 0, static_cast<int>(soft.Distances.size()));
        // The angle count is read from kept, the distance and moment counts from r.
        const int ang = std::clamp(st.kept.phase[i].Ang, 0, static_cast<int>(soft.Angles.size()));
        const int mom = std::clamp(st.r.phase[i].Mom_Restraints, 0, static_cast<int>(soft.Moments.size()));
        distance_restraints(job, ne, c, ph, dis, out);
        angle_restraints(job, ne, c, ph, ang, out);
        moment_restraints(job, ne, c, ph, mom, out);
    }
}

// The combination is linear, so the derivative for a parameter is its coefficient and the
// coefficients go to add_block as they are. Like the soft constraints it adds to ne, while Vcal
// and the sum are replaced.
void Linear_Restraints(Engine_Job& job, Normal_Equations& ne, float chi2_r) {
    Engine_State& st = job.state;
    const auto& list = st.kept.restraints;
    const int nli = std::clamp(st.r.run.NLI, 0, static_cast<int>(list.size()));
    Restraint_Results& out = st.r.cycle.Restraints;
    out.Vcal.assign(static_cast<std::size_t>(nli), 0.0f);
    double sum = 0.0;
    const auto& valx = job.arrays.VALX.data;
    for (int t = 1; t <= nli; ++t) {
        const Linear_Restraint& lr = list[static_cast<std::size_t>(t - 1)];
        // Ten is the size of p and a below; a larger count would write past them.
        const int terms = std::clamp(lr.Restraint_Terms, 0, 10);
        // The value of the combination: a term whose parameter is not refined
        // has no value and adds nothing.
        double vcal = 0.0;
        std::array<int, 10> p{};
        std::array<double, 10> a{};
        for (int j = 0; j < terms; ++j) {
            const int q = lr.Restraint_Param[static_cast<std::size_t>(j)];
            const double coeff = lr.Restraint_Coeff[static_cast<std::size_t>(j)];
            // VALX is indexed by the parameter number itself, whereas add_block subtracts 1 for VX
            // and RJAC.
            if (q >= 1 && q <= ne.Npar && static_cast<std::size_t>(q) < valx.size())
                vcal += coeff * valx[static_cast<std::size_t>(q)];
            p[static_cast<std::size_t>(j)] = q;
            a[static_cast<std::size_t>(j)] = coeff;
        }
        // Stored before the sigma test, so a restraint that is not applied still shows its
        // calculated value in the report.
        out.Vcal[static_cast<std::size_t>(t - 1)] = static_cast<float>(vcal);
        if (!(lr.Restraint_Sigma != 0.0f) || !std::isfinite(lr.Restraint_Sigma)) {
            warn(" => Warning linear restraint: ", t, " not applied! (sigma = 0)");
            continue;
        }
        // Uses vcal rounded to float, the same number that is stored for the report. For P3 + P5 =
        // 1 with values 0.4 and 0.7, vcal = 1.1 and r = -0.1; with chi2 2 and sigma 0.01, w =
        // 20000, so VX(3) and VX(5) change by -2000 and the sum grows by 200.
        const double r = double(lr.Restraint_Value) - static_cast<float>(vcal);
        const double w = double(chi2_r) / (double(lr.Restraint_Sigma) * lr.Restraint_Sigma);
        // Terms beyond the count carry parameter 0 and add nothing.
        add_block(ne, p, a, w, r);
        // w already contains chi2, so the stored sum does too; the report divides by chi2 to
        // recover the plain weighted sum.
        sum += w * r * r;
    }
    out.Linear_Restraints_Sum = static_cast<float>(sum);
}

}  // namespace kestrel::engine
