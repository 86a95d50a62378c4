// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up of a time-of-flight or energy-dispersive pattern for one
// evaluation (the kind of every refined parameter, the effective instrument
// values) and the walk over its points: the peak parameters of every
// reflection a point reaches, each point's intensity and derivative vector,
// the weights and the normal equations summed in point order.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/profile/tof_eds_profile.hpp"
#include "kestrel/engine/patterns/resolution.hpp"
#include "kestrel/engine/job/state.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"
#include "kestrel/engine/structure_factors/modes.hpp"
#include "kestrel/engine/structure_factors/modulated.hpp"

namespace kestrel::engine {
namespace {

// Marks a parameter that no row has named yet. It must not survive into the walk, because the
// profile uses the kind as an index into its factor array and 255 would lie outside it; finish
// replaces it.
constexpr std::uint8_t Unset = 0xff;

// Gives q the kind k unless an earlier row named it (first match).
void set_kind(std::vector<std::uint8_t>& kind, int q, Dispersive_Kind k) {
    // Parameter numbers count from 1, and 0 or a number beyond the refined count names nothing and
    // is passed over. Number 3, for example, writes kind[2], and a second call with 3 changes
    // nothing, so the order of the calls below is the order of precedence.
    if (q >= 1 && q <= static_cast<int>(kind.size()) && kind[static_cast<std::size_t>(q - 1)] == Unset)
        kind[static_cast<std::size_t>(q - 1)] = static_cast<std::uint8_t>(k);
}

// Gives each parameter left unnamed the intensity kind, whose factor in the profile is 1: its row
// entry is then multiplied by the peak value alone. It has to run after the first-match rows,
// since set_kind accepts nothing once Unset is gone.
void finish(std::vector<std::uint8_t>& kind) {
    for (auto& k : kind)
        if (k == Unset) k = DK_Intensity;
}

// Time of flight: the first row that names a parameter gives its kind.
void tof_kinds(const Engine_State& st, const Dispersive_Pattern_Setup& s, int p0, std::vector<std::uint8_t>& kind,
               std::vector<std::uint8_t>& sigma_row) {
    const CW_Pattern_Setup& b = s.Base;
    const CW_Phase_Setup& ph = b.Phases[static_cast<std::size_t>(p0)];
    kind.assign(static_cast<std::size_t>(b.Npar), Unset);
    auto num = [&](int slot) { return ph.Par_Number[slot - 1]; };
    const auto& gn = b.Params->Glb_Number;
    auto gq = [&](int g) { return gn[static_cast<std::size_t>(g - 1)]; };
    // These three rows must be first and alone at this stage, because the copy below records
    // exactly the parameters they named.
    for (int j = 3; j <= 5; ++j) set_kind(kind, num(j), DK_Sigma);
    sigma_row.assign(kind.size(), 0);
    // The flag lets the profile tell a width parameter of slots 3 to 5 from one that gets the same
    // kind later, such as slot 34. For a flagged parameter the profile keeps the sigma factor even
    // on a special reflection; for others the reflection's own kind may replace it.
    for (std::size_t q = 0; q < kind.size(); ++q) sigma_row[q] = kind[q] == DK_Sigma ? 1 : 0;
    // The special reflections' own parameters (row 2) are given per
    // reflection by the profile.
    for (int j = 0; j < 15; ++j) set_kind(kind, num(phase_slot::Strain_First + j), DK_Strain);
    set_kind(kind, num(34), DK_Sigma);
    for (int j = 46; j <= 49; ++j) set_kind(kind, num(j), DK_Gamma);
    set_kind(kind, num(phase_slot::Strain_Xi), DK_Xi);
    for (int j = 0; j < 9; ++j) set_kind(kind, num(phase_slot::Size_First + j), DK_Gamma);
    for (int g = pattern_slot::Zero; g <= pattern_slot::Dtt2; ++g) set_kind(kind, gq(g), DK_Position);
    for (int j = 38; j <= 40; ++j) set_kind(kind, num(j), DK_Position);
    set_kind(kind, num(14), DK_Alpha);
    set_kind(kind, num(35), DK_Beta);
    set_kind(kind, num(36), DK_Alpha);
    // Slot 37 changes its meaning with the profile code: for Npr_Tof_Full the profile passes it to
    // the shape as kappa, while in the other codes it is a coefficient of the decay constant.
    set_kind(kind, num(37), ph.Npr == Npr_Tof_Full ? DK_Kappa : DK_Beta);
    if (ph.Npr == Npr_Tof_Crossover) {
        set_kind(kind, num(60), DK_Alpha);
        set_kind(kind, num(61), DK_Beta);
        set_kind(kind, num(62), DK_Alpha);
        set_kind(kind, num(63), DK_Beta);
        for (int g = pattern_slot::Zerot; g <= pattern_slot::Dtt2t; ++g) set_kind(kind, gq(g), DK_Position);
        // The crossover moves the position and both exponential constants.
        set_kind(kind, gq(pattern_slot::X_Cross), DK_Ne);
        set_kind(kind, gq(pattern_slot::Width), DK_Ne);
    }
    // The metric coefficients change 1/d^2, hence d and the position. What they do to the widths
    // through d is not followed.
    for (int j = 0; j < 6; ++j) set_kind(kind, num(phase_slot::Metric_A + j), DK_Position);
    // Here a vector component that shares its number with an earlier row keeps that row's kind;
    // eds_kinds instead overwrites it.
    for (const auto& v : st.r.vectors[static_cast<std::size_t>(p0)].Number)
        for (int q : v) set_kind(kind, q, DK_Position);
    if (ph.ModS != 0)
        for (int j = 64; j <= 84; ++j) set_kind(kind, num(j), DK_Position);
    finish(kind);
}

// Energy dispersive: the position and width rows, then the overriding rows.
void eds_kinds(const Engine_State& st, const Dispersive_Pattern_Setup& s, int p0, std::vector<std::uint8_t>& kind) {
    const CW_Pattern_Setup& b = s.Base;
    const CW_Phase_Setup& ph = b.Phases[static_cast<std::size_t>(p0)];
    kind.assign(static_cast<std::size_t>(b.Npar), Unset);
    auto num = [&](int slot) { return ph.Par_Number[slot - 1]; };
    const auto& gn = b.Params->Glb_Number;
    // With this profile code strain feeds both the Gaussian and the Lorentzian width, so it needs
    // a factor of its own; otherwise it is treated as a plain Gaussian width term.
    const bool tch = ph.Npr == Npr_TCH_PVoigt;
    for (int j = 0; j < 6; ++j) set_kind(kind, num(phase_slot::Metric_A + j), DK_Position);
    for (int g = pattern_slot::Zero; g <= pattern_slot::StE2; ++g) set_kind(kind, gn[static_cast<std::size_t>(g - 1)], DK_Position);
    for (int j = 38; j <= 40; ++j) set_kind(kind, num(j), DK_Position);
    for (int j = 95; j <= 97; ++j) set_kind(kind, num(j), DK_Position);
    for (int j = 43; j <= 45; ++j) set_kind(kind, num(j), DK_Sigma);
    set_kind(kind, num(phase_slot::GauSiz), DK_Sigma);
    for (int j = 3; j <= 5; ++j) set_kind(kind, num(j), DK_Sigma);
    for (int j = 0; j < 15; ++j) set_kind(kind, num(phase_slot::Strain_First + j), tch ? DK_Strain : DK_Sigma);
    // The shift coefficients move the energy like Shift1-Shift3.
    if (ph.ModS != 0)
        for (int j = 64; j <= 84; ++j) set_kind(kind, num(j), DK_Position);
    if (tch) {
        set_kind(kind, num(phase_slot::Strain_Xi), DK_Xi);
        set_kind(kind, num(phase_slot::X), DK_X);
        set_kind(kind, num(phase_slot::Y), DK_Gamma);
        for (int j = 0; j < 9; ++j) set_kind(kind, num(phase_slot::Size_First + j), DK_Size);
    }
    // From here on no entry is Unset, so the rows below write directly instead of through
    // set_kind, which would refuse them. They repeat its range test because 0 still means not
    // refined.
    finish(kind);
    // Overriding: the propagation-vector components, then the mixing of the
    // pseudo-Voigt.
    for (const auto& v : st.r.vectors[static_cast<std::size_t>(p0)].Number)
        for (int q : v)
            if (q >= 1 && q <= b.Npar) kind[static_cast<std::size_t>(q - 1)] = DK_Position;
    if (ph.Npr == Npr_PVoigt)
        for (int q : {num(phase_slot::Shape1), num(phase_slot::X)})
            if (q >= 1 && q <= b.Npar) kind[static_cast<std::size_t>(q - 1)] = DK_Eta;
}

}  // namespace

// Builds the constant-wavelength set-up first and adds the dispersive values and the kind tables
// to it. The result is read-only input of Evaluate_Dispersive_Pattern and of the peak and profile
// routines.
Dispersive_Pattern_Setup Prepare_Dispersive_Pattern(const Engine_Job& job, int pattern,
                                                    const Structure_Factor_Kernels& kernels) {
    const auto& st = job.state;
    Dispersive_Pattern_Setup s;
    // Must come before the kind tables, which read Npar, the parameter numbers and the phases from
    // this base.
    s.Base = Prepare_CW_Pattern(job, pattern, kernels);
    const int n0 = pattern - 1;
    const auto& pc = st.r.pattern[static_cast<std::size_t>(n0)];
    const auto& glb = st.r.pattern_params[static_cast<std::size_t>(n0)].Glb_Value;
    const auto& irf = st.r.irf.pattern[static_cast<std::size_t>(n0)];
    s.Uni = pc.Uni;
    auto g = [&](int slot) { return glb[static_cast<std::size_t>(slot - 1)]; };
    s.Zero = g(pattern_slot::Zero);
    s.Dtt1 = pc.Dtt1_Total;
    s.Dtt2 = pc.Dtt2_Total;
    if (pc.Uni == 1) {
        // Zero_i stays apart from Zero and is added when a point is evaluated, whereas the thermal
        // zero, the crossover and its width are merged with their instrumental parts here and must
        // not get them again.
        s.Zero_i = irf.Zero_i;
        s.Zerot = g(pattern_slot::Zerot) + irf.Zerot_i;
        s.Dtt1t = pc.Dtt1t_Total;
        s.Dtt2t = pc.Dtt2t_Total;
        s.X_Cross = g(pattern_slot::X_Cross) + irf.xcross_i;
        s.Width = g(pattern_slot::Width) + irf.wcross_i;
        s.Bank = g(pattern_slot::Bank_2Theta);
        auto& in = s.Instrumental;
        // The index is the phase slot less one, so in[2] belongs to slot 3 and in[59] to slot 60.
        // The peak routines add these to the refined value of the same slot.
        in[2] = irf.Sig2_i, in[3] = irf.Sig1_i, in[4] = irf.Sig0_i;
        in[13] = irf.Alpha0_i, in[34] = irf.Beta0_i, in[35] = irf.Alpha1_i, in[36] = irf.Beta1_i;
        in[45] = irf.Gamma2_i, in[46] = irf.Gamma1_i, in[47] = irf.Gamma0_i;
        in[59] = irf.Alpha0t_i, in[60] = irf.Beta0t_i, in[61] = irf.Alpha1t_i, in[62] = irf.Beta1t_i;
    }
    for (int p0 = 0; p0 < std::min(st.r.run.Nph, NPHT); ++p0) {
        auto& kind = s.Kind[static_cast<std::size_t>(p0)];
        auto& sig = s.Sigma_Row[static_cast<std::size_t>(p0)];
        if (pc.Uni == 1) {
            tof_kinds(st, s, p0, kind, sig);
        } else {
            eds_kinds(st, s, p0, kind);
            // Keeps the table as long as the kind table, with no parameter flagged.
            sig.assign(kind.size(), 0);
        }
    }
    return s;
}

// Works in four stages that depend on each other: decode the reflection run of each point, prepare
// the kernels, compute the peak parameters and derivative row of reflections 1 to kmax, then walk
// the points. The point stage only reads what the third stage stored, so the two cannot be
// interleaved.
void Evaluate_Dispersive_Pattern(Engine_Job& job, const Dispersive_Pattern_Setup& dsetup,
                                 const CW_Evaluation_Options& options, CW_Evaluation& out) {
    const CW_Pattern_Setup& setup = dsetup.Base;
    auto& a = job.arrays;
    const int n0 = setup.Pattern - 1;
    // Without an allocated abscissa array the count is 0, and all loops over points and
    // reflections then do nothing.
    const int npts = std::max(0, std::min<int>(setup.Points, a.TXV.allocated ? static_cast<int>(a.TXV.extent[0]) : 0));
    const int npar = setup.Npar;
    const int maxr = setup.MaxREFLX;
    const bool tof = dsetup.Uni == 1;
    out.Threads_Used = 1;
    out.YC.assign(static_cast<std::size_t>(npts), 0.0f);
    out.Weight.assign(static_cast<std::size_t>(npts), 0.0f);
    out.Negative_G = out.Negative_L = 0;
    out.Points_Counted = out.Points_With_Reflections = 0;
    const bool normal = options.Normal_Equations && setup.Derivatives;
    out.Normal.reset(normal ? npar : 0);

    // The points' runs and the reflections the walk reaches.
    std::vector<Point_Run> runs(static_cast<std::size_t>(npts));
    std::vector<std::uint8_t> excluded(static_cast<std::size_t>(npts), 0);
    int kmax = 0;
    const int nslots = a.IREFS.allocated ? static_cast<int>(a.IREFS.extent[0]) : 0;
    for (int i = 0; i < npts; ++i) {
        const std::int64_t kr = Reflection_At(a.KR, i, n0);
        // An excluded point is not decoded or counted, and its output intensity and weight stay 0.
        if (Is_Excluded_Point(kr, maxr)) {
            excluded[static_cast<std::size_t>(i)] = 1;
            continue;
        }
        Point_Run r = Decode_Point_Run(kr, maxr);
        // The run is cut to the allocated reflection slots, so a stale or oversized upper bound
        // cannot index past them.
        r.last = std::min(r.last, nslots);
        runs[static_cast<std::size_t>(i)] = r;
        ++out.Points_Counted;
        if (Point_Has_Reflections(r)) {
            ++out.Points_With_Reflections;
            // The highest reflection reached fixes how many rows are made; a reflection below it
            // gets a row even if no point's run includes it.
            kmax = std::max(kmax, r.last);
        }
    }
    CW_Reflection_Rows& rows = out.Rows;
    rows.First = 0;
    rows.Count = kmax;
    rows.Npar = npar;
    // One block of npar values per reflection, reflection k starting at (k - 1) * npar. With npar
    // = 10, reflection 3 owns elements 20 to 29.
    rows.Dersto.assign(static_cast<std::size_t>(kmax) * static_cast<std::size_t>(npar), 0.0f);
    rows.Tann.assign(static_cast<std::size_t>(kmax), 0.0f);
    rows.Tann2.assign(static_cast<std::size_t>(kmax), 0.0f);
    rows.Hss.assign(static_cast<std::size_t>(kmax), 0.0f);
    rows.Computed.assign(static_cast<std::size_t>(kmax), 0);
    rows.Terms.clear();
    rows.Messages.clear();

    // The kernels' per-cycle preparations.
    int offset = 0;
    for (int p = 1; p <= std::min(job.state.r.run.Nph, NPHT); ++p) {
        const auto& phc = job.state.r.phase[static_cast<std::size_t>(p - 1)];
        const int nat = phc.Nat;
        if (setup.Phases[static_cast<std::size_t>(p - 1)].Present) {
            if (Magnetic_Kernel_For(job.state, p) != Magnetic_Kernel_Kind::None)
                Prepare_Magnetic_Phase(job, setup.Pattern, p, phc.Cen, phc.Nsym);
            const int jbt = std::abs(phc.Jbt);
            if (jbt == 6) Prepare_Mode_Positions(job, job.mode_positions, p, nat, offset);
            if (jbt == 15) Prepare_Modulated_Phase(job, job.modulated_cycle, p, nat, offset);
        }
        // The offset advances for absent phases as well, since it counts the atoms of all earlier
        // phases. With 4 and 6 atoms in the first two, the third starts at 10 whether or not they
        // contribute here.
        offset += nat;
    }

    CW_Thread_Context ctx = Make_CW_Thread_Context(job, setup);
    std::string lines;
    for (int k = 1; k <= kmax; ++k) {
        std::string line;
        int ierG = 0, ierL = 0;
        if (tof)
            Peak_Params_TOF(job, dsetup, ctx, rows, k, ierG, ierL, line);
        else
            Peak_Params_EDS(job, dsetup, ctx, rows, k, ierG, ierL, line);
        // One reflection with a negative width is enough to set the flag for the whole pattern;
        // later reflections do not clear it.
        if (ierG != 0) out.Negative_G = -1;
        if (ierL != 0) out.Negative_L = -1;
        if (line.empty()) continue;
        std::size_t b = 0;
        // A reflection may report both widths, joined by a line break. For "A\nB" the first pass
        // stores A and moves b to 2, the second finds no break, stores B and ends.
        while (b <= line.size()) {
            const std::size_t e = line.find('\n', b);
            rows.Messages.push_back(line.substr(b, e == std::string::npos ? std::string::npos : e - b));
            if (e == std::string::npos) break;
            b = e + 1;
        }
    }
    for (const auto& m : rows.Messages) core::unit_write_record(Listing_Unit, m);

    // At least 1, so the buffer is not empty when nothing is refined; the spans made from it still
    // have npar elements.
    const std::size_t rowlen = static_cast<std::size_t>(std::max(npar, 1));
    std::vector<float> J(rowlen, 0.0f);
    if (options.Keep_Point_Derivatives) out.Point_Derivs.assign(static_cast<std::size_t>(npts) * rowlen, 0.0f);
    const bool background_points = setup.Background.Refined;
    const Background_Points bpts = Background_Points_Of(job, setup.Pattern, setup.Control->Constant_Step != 0);
    for (int i = 0; i < npts; ++i) {
        if (excluded[static_cast<std::size_t>(i)]) continue;
        const Point_Run r = runs[static_cast<std::size_t>(i)];
        const bool with = Point_Has_Reflections(r);
        // Outside the peaks the profile is 0, so such a point is visited only for its background
        // derivatives. When skipped, it keeps zero intensity and weight and adds nothing to Chi2.
        if (!with && !background_points) continue;
        const float x = Reflection_At(a.TXV, i, n0);
        std::span<float> d(J.data(), static_cast<std::size_t>(npar));
        // The empty span is how the profile routine learns that no derivatives are wanted.
        const std::span<float> dd = setup.Derivatives ? d : std::span<float>();
        const float yc = tof ? Calc_Profile_TOF(job, dsetup, ctx, rows, i + 1, x, with ? r.first : 0, with ? r.last : 0, dd)
                             : Calc_Profile_EDS(job, dsetup, ctx, rows, i + 1, x, with ? r.first : 0, with ? r.last : 0, dd);
        out.YC[static_cast<std::size_t>(i)] = yc;
        Reflection_At(a.YC, i, n0) = yc;
        if (options.Keep_Point_Derivatives && setup.Derivatives)
            std::copy_n(J.data(), npar, out.Point_Derivs.data() + static_cast<std::size_t>(i) * rowlen);
        if (std::abs(setup.Control->Job) > 1) continue;
        const float bk = Point_Background(bpts, i + 1);
        const float w = CW_Point_Weight(job, setup, i + 1, yc, bk, setup.Control->Cnorm);
        out.Weight[static_cast<std::size_t>(i)] = w;
        if (!normal) continue;
        // The profile value does not contain the background, so both are taken from the observed
        // intensity.
        const double res = static_cast<double>(Reflection_At(a.Y, i, n0) - yc - bk);
        const double gw = static_cast<double>(w) * static_cast<double>(setup.W_PAT);
        out.Normal.Chi2 += gw * res * res;
        for (int p = 0; p < npar; ++p) {
            // Testing the weighted derivative lets a parameter that does not act at this point
            // skip its whole matrix row.
            const double g = J[static_cast<std::size_t>(p)] * gw;
            if (g == 0.0) continue;
            out.Normal.VX[static_cast<std::size_t>(p)] += res * g;
            double* rj = out.Normal.RJAC.data() + static_cast<std::size_t>(p) * npar;
            // Only the upper triangle is summed: with npar = 3 and p = 1 the elements (1,1) and
            // (1,2) change, and (1,0) stays 0. A reader of RJAC has to take the lower half by
            // symmetry.
            for (int q = p; q < npar; ++q) rj[q] += g * static_cast<double>(J[static_cast<std::size_t>(q)]);
        }
    }
}

}  // namespace kestrel::engine
