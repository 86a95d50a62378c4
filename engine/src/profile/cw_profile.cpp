// SPDX-License-Identifier: GPL-3.0-or-later
// The constant-wavelength profile at one point (the Bragg intensity of every
// reflection that reaches it and its derivative vector), the weight of a
// point, and the walk over the points of a pattern with the normal
// equations. Each parameter's derivative at a point is the reflection's row
// entry (I times the derivative of the peak quantity it moves) times the
// point's intensity factor K and the exact logarithmic derivative of the
// peak (profile times asymmetry factor) with respect to that quantity.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "kestrel/core/units.hpp"
#include "kestrel/crystal/peak_fcj.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/rigid/rigid_body.hpp"
#include "kestrel/engine/profile/profile_derivs.hpp"
#include "kestrel/engine/profile/normal_matrix.hpp"
#include "kestrel/engine/services/thread_pool.hpp"
#include "cw_rows.hpp"
#include "kestrel/engine/job/state.hpp"
#include "kestrel/engine/structure_factors/modes.hpp"
#include "kestrel/engine/structure_factors/modulated.hpp"

namespace kestrel::engine {
namespace {

// Degrees per radian. Peak positions are in degrees, and dividing by this gives the radians that
// std::cos and std::sin take.
constexpr float Deg = 57.2958f;

// The threads' contexts, kept from one evaluation to the next so that their
// buffers are not made again: an evaluation takes a set and gives it back
// at its end (an evaluation on another thread at the same time takes a set
// of its own). Each evaluation starts them from the job as a new context
// starts: only the scratch of the structure-factor kernels keeps its room.
class Kept_Contexts {
public:
    // Only taking the set out of the store needs the lock. Once moved out, the set belongs to this
    // evaluation, so the restarts and any new contexts run unlocked. A kept set may be larger than
    // n: the contexts past n stay stale, and are restarted when a later evaluation asks for that
    // many.
    Kept_Contexts(const Engine_Job& job, const CW_Pattern_Setup& setup, int n) {
        {
            std::lock_guard<std::mutex> l(store().m);
            if (!store().sets.empty()) {
                set_ = std::move(store().sets.back());
                store().sets.pop_back();
            }
        }
        for (std::size_t w = 0; w < set_.size() && static_cast<int>(w) < n; ++w) restart(set_[w], job, setup);
        while (static_cast<int>(set_.size()) < n) set_.push_back(Make_CW_Thread_Context(job, setup));
    }
    // The whole set goes back, with any contexts beyond this evaluation's worker count, so a set
    // keeps the largest size it has reached. No task may still hold a reference into it here.
    ~Kept_Contexts() {
        std::lock_guard<std::mutex> l(store().m);
        store().sets.push_back(std::move(set_));
    }
    Kept_Contexts(const Kept_Contexts&) = delete;
    Kept_Contexts& operator=(const Kept_Contexts&) = delete;
    // The index is the pool's worker id, from 0 to n - 1. Each worker writes to its own context,
    // which is why the contexts need no locking while the tasks run.
    CW_Thread_Context& operator[](int worker) { return set_[static_cast<std::size_t>(worker)]; }

private:
    struct Store {
        std::mutex m;
        std::vector<std::vector<CW_Thread_Context>> sets;
    };
    // One store serves the whole process. The function-local static is built once even when two
    // threads arrive together, and the object is not deleted.
    static Store& store() {
        static Store* s = new Store;  // outlives every evaluation, also at exit
        return *s;
    }
    // What Make_CW_Thread_Context makes, in the room the context has.
    static void restart(CW_Thread_Context& c, const Engine_Job& job, const CW_Pattern_Setup& setup) {
        // At least one element, so the buffers are not empty when nothing is refined.
        const std::size_t n = static_cast<std::size_t>(std::max(setup.Npar, 1));
        c.Deriv.assign(n, 0.0f);
        // A private copy of the job's shape tables: the peak code writes eta and the Pearson VII
        // values of the current reflection into it, which threads could not do in one shared
        // table.
        c.Shapes = job.state.r.reflections.Shapes;
        c.Peak = Peak_Context{};
        // A set-up is used only when its key matches (the library sets it up
        // again otherwise): marking it empty is enough.
        c.Asym_Caches.resize(32);
        for (auto& a : c.Asym_Caches) a.filled = false;
        c.Cursor = Background_Cursor{};
        // Calc_Profile_CW builds the background points when it finds none here. Dropping them
        // makes the next evaluation read its own pattern and the current parameter values instead
        // of those of the last one.
        c.Background.reset();
        c.Kind.clear();
        c.Phase_Sums.resize(NPHT);
        for (auto& v : c.Phase_Sums) v.assign(n, 0.0f);
    }
    std::vector<CW_Thread_Context> set_;
};

// q is a one-based parameter number; 0 (not refined) and numbers past the table are ignored. An
// entry is changed only while it still has the default kind, so the first caller wins: if U and U2
// both carry number 7, parameter 7 stays CWK_UVW.
void set_kind(std::vector<std::uint8_t>& kind, int q, CW_Derivative_Kind k) {
    if (q >= 1 && q <= static_cast<int>(kind.size()) && kind[static_cast<std::size_t>(q - 1)] == CWK_Intensity)
        kind[static_cast<std::size_t>(q - 1)] = static_cast<std::uint8_t>(k);
}

// The kinds of a phase's parameters: the first slot (in the order below)
// that carries a parameter number gives its kind; numbers no slot names act
// on the intensity.
std::vector<std::uint8_t> phase_kinds(const Engine_State& st, const CW_Pattern_Setup& s, int p0) {
    std::vector<std::uint8_t> kind(static_cast<std::size_t>(s.Npar), CWK_Intensity);
    const CW_Phase_Setup& ph = s.Phases[static_cast<std::size_t>(p0)];
    // Slot names count from 1 while the array counts from 0.
    auto num = [&](int slot) { return ph.Par_Number[slot - 1]; };
    using namespace phase_slot;
    // The order of the calls from here on is part of the result, since set_kind keeps the first
    // kind given. Moving a line changes the factor used for a parameter number that two slots
    // share.
    for (int j = 0; j < 3; ++j) set_kind(kind, num(U + j), CWK_UVW);
    for (int j = 0; j < 3; ++j) set_kind(kind, num(U2 + j), CWK_UVW2);
    set_kind(kind, num(GauSiz), CWK_GauSiz);
    for (int j = 0; j < 15; ++j) set_kind(kind, num(Strain_First + j), CWK_Strain);
    set_kind(kind, num(Strain_Xi), CWK_Xi);
    set_kind(kind, num(X), CWK_X);
    set_kind(kind, num(Y), CWK_Y);
    set_kind(kind, num(Shape1), CWK_Shape1);
    for (int j = 0; j < 9; ++j) set_kind(kind, num(Size_First + j), CWK_Size);
    for (int j = 0; j < 6; ++j) set_kind(kind, num(Metric_A + j), CWK_Metric);
    const auto& vec = st.r.vectors[static_cast<std::size_t>(p0)];
    // The numbers of the phase's vectors take the metric kind, so their derivatives use half the
    // slope used for a plain position shift.
    for (const auto& v : vec.Number)
        for (int q : v) set_kind(kind, q, CWK_Metric);
    // These numbers belong to the pattern, not to a phase. They are entered in every phase's table
    // because a zero shift moves the peaks of each phase, and the point's derivative gathers a
    // share from each.
    const auto& gn = s.Params->Glb_Number;
    set_kind(kind, gn[pattern_slot::Zero - 1], CWK_Position);
    set_kind(kind, gn[pattern_slot::SyCos - 1], CWK_Position);
    set_kind(kind, gn[pattern_slot::SySin - 1], CWK_Position);
    set_kind(kind, gn[pattern_slot::Lambda - 1], CWK_Position);
    if (ph.Ph_Shift != 0) {
        set_kind(kind, num(Zero_ph), CWK_Position);
        set_kind(kind, num(SyCos_ph), CWK_Position);
        set_kind(kind, num(SySin_ph), CWK_Position);
    }
    if (ph.ModS != 0) {
        for (int j = 0; j < 3; ++j) set_kind(kind, num(Shift1 + j), CWK_Position);
        for (int j = 0; j < 21; ++j) set_kind(kind, num(Shift2_First + j), CWK_Position);
    }
    // Kinds named by slot, because the meaning of these two slots depends on the profile: axial
    // divergence for Npr 7 and 12, the split and a component weight for Npr 4, and width terms on
    // either side of 90 degrees for Npr 11.
    set_kind(kind, num(S_L), CWK_Slot41);
    set_kind(kind, num(D_L), CWK_Slot42);
    set_kind(kind, num(Asy1), CWK_Asy1);
    set_kind(kind, num(Asy2), CWK_Asy2);
    set_kind(kind, num(Asy3), CWK_Asy3);
    set_kind(kind, num(Asy4), CWK_Asy4);
    for (int j = 0; j < 3; ++j) set_kind(kind, num(Ur + j), CWK_Right_UVW);
    set_kind(kind, num(Etar0), CWK_Etar0);
    set_kind(kind, num(Xr), CWK_Xr);
    return kind;
}

// Returns true when the phase needs a kernel that the caller did not supply. For example, Jbt 10
// with MagMat 0 asks for Jbt0 alone, while MagMat above 0 also asks for the magnetic kernel that
// Hel and Isy select. A Jbt outside the cases reports nothing missing.
bool needs_kernel(const Structure_Factor_Kernels& k, const Phase_Control& ph) {
    const int j = ph.Jbt;
    // The helix is tested first, so Hel 2 wins even when Isy is -2.
    auto mag = [&]() { return ph.Hel == 2 ? k.Mag_Helix : (ph.Isy == -2 ? k.Mag_Basis : k.Mag_Symop); };
    switch (j) {
        case 0: return !k.Jbt0;
        case 4: return !k.Rigid_Body;
        case 15: case -15: return !k.Jbt15 || (ph.MagMat > 0 && !k.Mag_Symop);
        case 10: case -10: return !k.Jbt0 || (ph.MagMat > 0 && !mag());
        case 1: case -1: return !mag();
        case 6: case -6: return !k.Jbt6;
        case 5: case -5: return !k.Jbt5;
        default: return false;
    }
}

}  // namespace

// The matrix is stored in full, npar by npar, not as a triangle. With npar 0 both arrays become
// empty, which is how an evaluation without normal equations leaves them.
void Normal_Equations::reset(int npar) {
    Npar = npar;
    RJAC.assign(static_cast<std::size_t>(npar) * static_cast<std::size_t>(npar), 0.0);
    VX.assign(static_cast<std::size_t>(npar), 0.0);
    Chi2 = 0.0;
}

// Gathers once what all points and reflections read. The result holds pointers into the job's
// state (control, parameters, parameter numbers), so the job must outlive it and those tables must
// not be reallocated while it is in use. The pattern number counts from 1.
CW_Pattern_Setup Prepare_CW_Pattern(const Engine_Job& job, int pattern, const Structure_Factor_Kernels& kernels) {
    const auto& st = job.state;
    const int n0 = pattern - 1;
    CW_Pattern_Setup s;
    s.Pattern = pattern;
    s.Npar = std::max(0, st.r.run.Refined_Parameter_Count);
    s.Control = &st.r.pattern[static_cast<std::size_t>(n0)];
    s.Params = &st.r.pattern_params[static_cast<std::size_t>(n0)];
    s.Points = s.Control->NPTS;
    s.MaxREFLX = job.dims.MaxREFLX;
    s.Kernels = kernels;
    const auto& pc = *s.Control;
    s.Displacement_Geometry = pc.Job == 1 || pc.Job == 3 || pc.Ilo == 3 || pc.Ilo == -2;
    // Derivatives are made only for Job -1, 0 and 1, and only when something is refined; this
    // switch also decides whether normal equations can be formed.
    s.Derivatives = std::abs(pc.Job) < 2 && s.Npar > 0;
    s.W_PAT = st.kept.header.Single_Pattern_Layout ? 1.0f : st.kept.header.W_PAT[static_cast<std::size_t>(n0)];
    // With several patterns, a weight of 0 is read as 1, so it does not switch the pattern off.
    if (!st.kept.header.Single_Pattern_Layout && s.W_PAT == 0.0f) s.W_PAT = 1.0f;
    s.Background = Background_Kind_Flags(pc);
    const auto& block = st.r.phase_params[static_cast<std::size_t>(n0)].get();
    for (int p0 = 0; p0 < std::min(st.r.run.Nph, NPHT); ++p0) {
        CW_Phase_Setup& ph = s.Phases[static_cast<std::size_t>(p0)];
        const auto& pp = st.r.phase_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(p0)];
        const auto& phc = st.r.phase[static_cast<std::size_t>(p0)];
        // A phase that does not contribute still has the rest of its set-up filled in; this flag
        // decides whether its kernel is needed and prepared.
        ph.Present = pp.Contribution != 0;
        ph.Npr = pp.Npr;
        ph.Jbt = phc.Jbt;
        ph.Size_Model = phc.Size_Model;
        ph.Str = phc.Str;
        ph.ModS = phc.ModS;
        ph.Ph_Shift = pp.Ph_Shift;
        // Sums the atoms of the phases before this one, present or not. With 4, 7 and 3 atoms the
        // third phase adds 4 + 7 = 11.
        for (int q = 0; q < p0; ++q) ph.Atom_Offset += st.r.phase[static_cast<std::size_t>(q)].Nat;
        ph.Par = block.Par_Value[static_cast<std::size_t>(p0)].data();
        ph.Par_Number = block.Par_Number[static_cast<std::size_t>(p0)].data();
        ph.Micro[0] = Microstructure_Input_Of(job, n0, p0, 1);
        ph.Micro[1] = Microstructure_Input_Of(job, n0, p0, 2);
        ph.Corrections = Correction_Input_Of(job, n0, p0);
        if (ph.Present && needs_kernel(kernels, phc)) s.Missing_Kernel = true;
    }
    // phase_kinds reads the parameter numbers, Ph_Shift and ModS of the phase from s, so the loop
    // above must have filled them.
    for (int p0 = 0; p0 < std::min(st.r.run.Nph, NPHT); ++p0) {
        CW_Phase_Setup& ph = s.Phases[static_cast<std::size_t>(p0)];
        ph.Kind = phase_kinds(st, s, p0);
        ph.Kind_Start.fill(0);
        // A counting sort of the parameters by kind. Counts go one place up, so that the running
        // sum turns them into start places. Kinds 0, 2, 0, 1 give starts 0, 2, 3, 4, a Kind_Order
        // of 0, 2, 3, 1 and a Kind_Place of 0, 3, 1, 2.
        for (std::uint8_t k : ph.Kind) ++ph.Kind_Start[static_cast<std::size_t>(k) + 1];
        for (int k = 0; k < CWK_Kind_Count; ++k)
            ph.Kind_Start[static_cast<std::size_t>(k) + 1] += ph.Kind_Start[static_cast<std::size_t>(k)];
        ph.Kind_Order.assign(ph.Kind.size(), 0);
        ph.Kind_Place.assign(ph.Kind.size(), 0);
        ph.Place_Kind.assign(ph.Kind.size(), 0);
        // A copy to count up from, because Kind_Start itself must keep the start of each kind for
        // the runs below and for the points.
        std::array<int, CWK_Kind_Count + 1> next = ph.Kind_Start;
        // Going through q in rising order keeps parameters of one kind in number order. Kind_Order
        // (place to parameter) and Kind_Place (parameter to place) are inverse to each other.
        for (int q = 0; q < static_cast<int>(ph.Kind.size()); ++q) {
            const int j = next[ph.Kind[static_cast<std::size_t>(q)]]++;
            ph.Kind_Order[static_cast<std::size_t>(j)] = q;
            ph.Kind_Place[static_cast<std::size_t>(q)] = j;
            ph.Place_Kind[static_cast<std::size_t>(j)] = ph.Kind[static_cast<std::size_t>(q)];
        }
        ph.Kind_Runs.clear();
        // Each run is kind, first place and one past the last place; kinds without parameters are
        // left out. Intensity has no run, as the points handle it from place 0 on. That works
        // because CWK_Intensity is the lowest kind.
        for (int k = CWK_Intensity + 1; k < CWK_Kind_Count; ++k)
            if (ph.Kind_Start[static_cast<std::size_t>(k)] < ph.Kind_Start[static_cast<std::size_t>(k) + 1])
                ph.Kind_Runs.push_back({k, ph.Kind_Start[static_cast<std::size_t>(k)], ph.Kind_Start[static_cast<std::size_t>(k) + 1]});
    }
    return s;
}

// Kept_Contexts::restart has to bring a used context to this same state, so a change to what is
// set here needs the same change there.
CW_Thread_Context Make_CW_Thread_Context(const Engine_Job& job, const CW_Pattern_Setup& setup) {
    CW_Thread_Context c;
    c.Deriv.assign(static_cast<std::size_t>(std::max(setup.Npar, 1)), 0.0f);
    c.Shapes = job.state.r.reflections.Shapes;
    c.Asym_Caches.resize(32);
    c.Phase_Sums.assign(NPHT, std::vector<float>(static_cast<std::size_t>(std::max(setup.Npar, 1)), 0.0f));
    return c;
}

// Returns one over the variance chosen by Iwg, for point i counted from 1. yc is the calculated
// intensity without background, b the background. An Iwg outside the cases uses the observed
// variance.
float CW_Point_Weight(const Engine_Job& job, const CW_Pattern_Setup& setup, int i, float yc, float b, float var_factor) {
    const auto& a = job.arrays;
    const int n0 = setup.Pattern - 1, i0 = i - 1;
    const float var = Reflection_At(a.VAR, i0, n0);
    const float y = Reflection_At(a.Y, i0, n0);
    float den = var;
    switch (setup.Control->Iwg) {
        case 1: {
            // IWW divides the calculated intensity, and 1 stands in when the table is not
            // allocated. With yc + b = 200, IWW 2 and factor 1 the variance is 100 and the weight
            // 0.01. An entry of 0 gives weight 0 instead of a division by zero.
            const int iww = a.IWW.allocated ? Reflection_At(a.IWW, i0, n0) : 1;
            den = iww != 0 ? std::abs((yc + b) / static_cast<float>(iww)) * var_factor : 0.0f;
            break;
        }
        case 2: {
            // Two thirds calculated and one third observed, times 0.2. With yc + b = 100 and y =
            // 130 the mean is 110, s is 22, and the variance becomes 484 + var.
            const float s = 0.2f * (2.0f * (yc + b) + y) / 3.0f;
            den = s * s + var;
            break;
        }
        case 3: {
            // The scheme's constants c2..c7 of the pattern's weighting record.
            const auto& v = a.WGHT.allocated && n0 < a.WGHT.size() ? a.WGHT.data[static_cast<std::size_t>(n0)].Values
                                                                    : Weight_Scheme_Record{}.Values;
            // The constant numbered n is at index n - 2; c4 and c6 do not enter here.
            const float c2 = v[0], c3 = v[1], c5 = v[3], c7 = v[5];
            // c7 is the observed share of the mixture. With c7 = 0.25, y = 100 and yc + b = 120,
            // ym is 25 + 90 = 115.
            const float ym = y * c7 + (yc + b) * (1.0f - c7);
            const float f = c2 * ym;
            den = f * f + var + ym * c3 + c5;
            break;
        }
        default: break;
    }
    // A point without a usable variance carries no weight.
    return den > 0.0f && std::isfinite(den) ? 1.0f / den : 0.0f;
}

// Works out everything about reflection k (counted from 1) that does not depend on the point, so
// that Calc_Profile_CW only reads it. Evaluate_CW_Pattern calls it after the Peak routine has run
// for the same reflection and before any point is computed.
void Prepare_CW_Peak_Terms(const Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx,
                           CW_Reflection_Rows& rows, int k) {
    const auto& a = job.arrays;
    const int n0 = setup.Pattern - 1, slot = k - 1, ri = slot - rows.First;
    CW_Peak_Terms& pt = rows.Terms[static_cast<std::size_t>(ri)];
    // Cleared first, so that a reflection without a phase keeps a null Phase, by which the points
    // skip it.
    pt = CW_Peak_Terms{};
    Reflection_Code code;
    const CW_Phase_Setup* phase_setup = row_phase(setup, a, slot, n0, code);
    if (!phase_setup) return;
    const CW_Phase_Setup& ph = *phase_setup;
    const int p = code.phase;
    const float* P = ph.Par;
    auto par = [P](int s) { return P[s - 1]; };
    using namespace phase_slot;
    const int npr = ph.Npr;
    const float H = REFS_at(a.REFS, slot, Refs_Fwhm, n0);
    const float pos0 = REFS_at(a.REFS, slot, Refs_Position, n0);
    pt.Phase = phase_setup;
    pt.Phase_Number = p;
    // Only the lowest bit of SPEC_REF counts; it marks a reflection with five parameters of its
    // own.
    pt.Special = a.SPEC_REF.allocated && (Reflection_At(a.SPEC_REF, slot, n0) & 1) != 0;
    // The asymmetry correction applies to reflections at or below AsyLim, judged by the position
    // before the zero and displacement shifts.
    pt.Asym_Flag = setup.Control->AsyLim >= pos0;
    pt.Fwhm = H;
    pt.Pos0 = pos0;
    pt.HG = Reflection_At(a.HALFG, slot, n0);
    pt.HL = Reflection_At(a.HALFL, slot, n0);
    pt.Intensity = REFS_at(a.REFS, slot, Refs_Intensity, n0);
    pt.FF_Corr = Reflection_At(a.FF, slot, n0) * Reflection_At(a.CORR, slot, n0);
    // Here the two slots are corrections added to the reflection's own S_L and D_L. Other profiles
    // give the slots another use, so the fields stay at their defaults for them.
    if (npr == 7 || npr == 12) {
        pt.Asym_SL = Reflection_At(a.SL_I, slot, n0) + par(S_L);
        pt.Asym_DL = Reflection_At(a.DL_I, slot, n0) + par(D_L);
    }
    const auto& glb = setup.Params->Glb_Value;
    const float zero = glb[pattern_slot::Zero - 1], sycos = glb[pattern_slot::SyCos - 1],
                sysin = glb[pattern_slot::SySin - 1];
    float c, s;
    // The geometries differ only in the cosine. At pos0 = 60 it is cos 60 = 0.5 with displacement
    // geometry and cos 30 = 0.866 otherwise; the sine is sin 60 in both.
    if (setup.Displacement_Geometry) {
        c = std::cos(pos0 / Deg);
        s = std::sin(pos0 / Deg);
    } else {
        c = std::cos(pos0 / 2.0f / Deg);
        s = std::sin(pos0 / Deg);
    }
    // The pattern's shifts and the phase's own shifts add up. Every later distance is measured
    // from this position, while pos0 stays the unshifted one.
    pt.Peak_Pos = zero + pos0 + par(Zero_ph) + (sysin + par(SySin_ph)) * s + (sycos + par(SyCos_ph)) * c;
    // The terms of this sum must agree with the eta factors for X, Shape1 and Xi in
    // Calc_Profile_CW, which hold the plain slope with respect to eta.
    if (npr == 5 || npr == 11 || npr == 12) pt.Eta = par(X) * pos0 + par(Shape1) + par(Strain_Xi) * H;
    if (npr == 11) pt.Eta_Right = par(Xr) * pos0 + par(Etar0);
    if (npr == 4) pt.Eta = par(Shape1);
    if (npr == 7) {
        pt.Eta = Reflection_At(a.GAM, slot, n0);
        // The slopes of the combined width and of eta with respect to the Gaussian and Lorentzian
        // widths; the points chain them with the peak's own slopes.
        TCH_Derivatives(Reflection_At(a.HALFG, slot, n0), Reflection_At(a.HALFL, slot, n0), H, pt.dH_dHG, pt.dH_dHL,
                        pt.dEta_dHG, pt.dEta_dHL);
    }
    if (npr == 6) {
        const std::size_t kp = static_cast<std::size_t>(n0), pp = static_cast<std::size_t>(p - 1);
        // Shape1 1.5, X 0.1 and Y 0.02 at pos0 = 50 give 1.5 + 0.2 + 0.08 = 1.78. The expression
        // divides by pos0, so it needs a position other than zero.
        pt.Eta = par(Shape1) + par(X) * 100.0f / pos0 + par(Y) * 10000.0f / (pos0 * pos0);
        // The norm routine is handed no eta or phase directly: it works through the context. Both
        // must be stored before the call, and the results are then copied out, because the next
        // reflection of the phase overwrites the same table entries.
        ctx.Shapes.Eta_Shape[kp][pp] = pt.Eta;
        ctx.Peak.Phase_Index = p;
        Pearson_VII_Norm(ctx.Peak, ctx.Shapes, setup.Pattern);
        pt.PVII_Norm = ctx.Shapes.PVII_Norm[kp][pp];
        pt.PVII_DlnNorm = ctx.Shapes.PVII_DlnNorm[kp][pp];
        pt.PVII_A = ctx.Shapes.PVII_A[kp][pp];
        pt.PVII_MA = ctx.Shapes.PVII_MA[kp][pp];
        pt.PVII_DA = ctx.Shapes.PVII_DA[kp][pp];
    }
    // The reflection's axial-divergence set-up, made here once: the points
    // of every thread then only read it. The points call the peak with the
    // same position, S_L and D_L (the set-up's key, matched exactly), so
    // that the library never sets it up again there; a key that does not
    // match itself (not a number) leaves the points on their threads' caches.
    if ((npr == 7 || npr == 12) && pt.Asym_Flag && ri < static_cast<int>(rows.Asym.size())) {
        // Reflections beyond the room of rows.Asym do not get here and use the threads' caches.
        // pt.Asym will point into this vector, so it must not be resized between here and the last
        // point.
        crystal::Asym_Setup_Cache& c = rows.Asym[static_cast<std::size_t>(ri)];
        c.filled = false;
        float d0 = 0.0f, d1 = 0.0f, d2 = 0.0f, d3 = 0.0f, d4 = 0.0f, v = 0.0f;
        // Called with the point at the peak position just to have the set-up made; the values and
        // derivatives it returns are dropped.
        crystal::PseudoVoigt_Asym_Derivs(pt.Eta, H, pt.Asym_SL, pt.Asym_DL, pt.Peak_Pos, pt.Peak_Pos, d0, d1, d2, d3,
                                         d4, v, true, false, c);
        const bool converted = pt.Asym_DL < 1.0e-6f;
        // The set-up is shared only if its stored key equals what the points will pass. NaN
        // compares unequal to itself, so such a reflection keeps a null pt.Asym.
        if (c.filled && c.last_converted == converted && c.last_two_theta0 == pt.Peak_Pos &&
            c.last_asym1 == pt.Asym_SL && c.last_asym2 == pt.Asym_DL)
            pt.Asym = &c;
    }
}

// Returns the Bragg intensity at point i (counted from 1) without background, and fills the first
// Npar entries of deriv. It sums over reflections first to last, gathering derivatives per phase
// in kind order, and puts them into parameter order at the end. first = 0 means no reflection
// reaches the point, yet the background derivatives are still made. An empty deriv asks for the
// intensity alone.
float Calc_Profile_CW(const Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx,
                      const CW_Reflection_Rows& rows, int i, float x, int first, int last, std::span<float> deriv) {
    const auto& a = job.arrays;
    const auto& st = job.state;
    const int n0 = setup.Pattern - 1, npar = setup.Npar;
    const bool derivs = setup.Derivatives && !deriv.empty();
    // The caller reuses its rows without clearing them, so old values must go here.
    if (derivs) std::fill(deriv.begin(), deriv.begin() + npar, 0.0f);
    Peak_Context& pk = ctx.Peak;
    pk.Point_Pos = x;
    float S = 0.0f;
    const auto& pc = *setup.Control;
    const float wdt2 = pc.Wdt * pc.Wdt;
    // One factor per kind for the current reflection: the logarithmic slope of the peak with
    // respect to the quantity that kind moves.
    std::array<float, CWK_Kind_Count> f{};
    // One bit per phase whose sums have been cleared at this point, so phase indices must stay
    // below 32.
    std::uint32_t used_phases = 0;

    if (first != 0 && last >= first) {
        for (int k = first; k <= last; ++k) {
            const int slot = k - 1, ri = slot - rows.First;
            // The reflection's values, read once per reflection by its terms.
            const CW_Peak_Terms& pt = rows.Terms[static_cast<std::size_t>(ri)];
            if (!pt.Phase) continue;
            const CW_Phase_Setup& ph = *pt.Phase;
            const int npr = ph.Npr;
            const float H = pt.Fwhm;
            const float delta = x - pt.Peak_Pos;
            // A quick test on the wider side before any shape work.
            {
                // For Npr 11 the right side has its own width, held in HL. With Wdt 8 and a width
                // of 0.1 the peak reaches 0.8 degrees from its centre.
                const float hw = npr == 11 && delta > 0.0f ? pt.HL : H;
                const float q2 = delta * delta / (hw * hw);
                // Written as a negated test so that NaN, from a zero width at zero distance, is
                // rejected too.
                if (!(q2 <= wdt2)) continue;
            }
            const int p = pt.Phase_Number;
            const float* P = ph.Par;
            auto par = [P](int s) { return P[s - 1]; };
            pk.Phase_Index = p;
            // The shared set-up is read by all threads and fits one peak position only, so it is
            // not used while Asym_Pair_Flag is set. Otherwise the slot picks one of this thread's
            // caches by remainder: with 32 caches, slots 5 and 37 share one.
            if (pt.Asym && !pk.Asym_Pair_Flag) pk.Asym_Cache = pt.Asym;
            else if (!ctx.Asym_Caches.empty())
                pk.Asym_Cache = &ctx.Asym_Caches[static_cast<std::size_t>(slot) % ctx.Asym_Caches.size()];
            const bool special = pt.Special;
            const std::size_t kp = static_cast<std::size_t>(n0), pp = static_cast<std::size_t>(p - 1);
            // A reference into the thread's table, so the assignment below also puts the value
            // where the shape functions look for it.
            float& eta = ctx.Shapes.Eta_Shape[kp][pp];
            using namespace phase_slot;
            pk.Peak_Pos = pt.Peak_Pos;
            pk.Delta = delta;
            eta = pt.Eta;
            if (npr == 11) ctx.Shapes.Eta_Right[kp][pp] = pt.Eta_Right;
            if (npr == 6) {
                // Puts back what the terms stored for this reflection. The table has one entry per
                // phase and pattern, so it may still hold another reflection's values.
                ctx.Shapes.PVII_Norm[kp][pp] = pt.PVII_Norm;
                ctx.Shapes.PVII_DlnNorm[kp][pp] = pt.PVII_DlnNorm;
                ctx.Shapes.PVII_A[kp][pp] = pt.PVII_A;
                ctx.Shapes.PVII_MA[kp][pp] = pt.PVII_MA;
                ctx.Shapes.PVII_DA[kp][pp] = pt.PVII_DA;
            }
            const float t = rows.Tann[static_cast<std::size_t>(ri)];
            const float t2 = rows.Tann2[static_cast<std::size_t>(ri)];
            pk.Asym_Flag = pt.Asym_Flag;
            pk.Fwhm = H;
            float Hs = H;  // the width of the side the point lies on
            float Ns = 0.0f, etaL = 0.0f, etaR = 0.0f, HR = 0.0f;
            if (npr == 7 || npr == 12) {
                pk.Asym_SL = pt.Asym_SL;
                pk.Asym_DL = pt.Asym_DL;
            }
            if (npr == 11) {
                HR = pt.HL;
                pk.Fwhm_Right = HR;
                etaL = eta;
                etaR = ctx.Shapes.Eta_Right[kp][pp];
                // The area of the split peak at unit height, one half from each side. At eta 0 a
                // side adds 0.532 times its width (a Gaussian half), at eta 1 it adds 0.785, which
                // is pi/4 (a Lorentzian half).
                Ns = 0.25f * ((1.0126586f * etaL + 2.128934f) * H + (1.0126586f * etaR + 2.128934f) * HR);
                if (pk.Delta > 0.0f) Hs = HR;
            }
            const float H2 = Hs * Hs;
            // The squared distance in widths of the side the point lies on; Profile_Function takes
            // this value.
            const float x2 = pk.Delta * pk.Delta / H2;
            if (!(x2 <= wdt2)) continue;  // beyond the range, or no width
            if (npr == 4) {
                // Here S_L is scaled by the tangent and turned from radians into degrees to give
                // the split, and D_L adds a tangent term to the weight Y. The factors for Slot41
                // and Slot42 repeat these scalings.
                pk.Tri_Split = par(S_L) * 57.29578f * t;
                pk.Tri_X = par(X);
                pk.Tri_Y = par(D_L) * t + par(Y);
                eta = par(Shape1);
            }
            // The asymmetry factor and its slope with respect to z.
            float A = 0.0f, Ap = 0.0f, Fa = 0.0f, Fb = 0.0f, av = 1.0f;
            bool clamped = false;
            // Uses the left width H on both sides, also for Npr 11. That is why the asymmetry's
            // width slope is later added to the left width alone.
            const float z = pk.Delta / H;
            if (pk.Asym_Flag) {
                const float e = std::exp(-z * z);
                // Both functions are odd in z. At z = 0.5, e and Fa are 0.7788 and Fb is (1 - 3)
                // times that, -1.5576. With a positive tangent, a positive Asy1 lowers the peak
                // above its centre and raises it below.
                Fa = 2.0f * z * e;
                Fb = (4.0f * z * z - 3.0f) * Fa;
                A = (par(Asy1) * Fa + par(Asy2) * Fb) / t + (par(Asy3) * Fa + par(Asy4) * Fb) / t2;
                av = 1.0f - A;
                // The factor is held at a small positive value so that the intensity cannot turn
                // negative and the divisions by av stay finite. While it is held it no longer
                // depends on any parameter, so its slopes are set to zero.
                if (av <= 0.0f) {
                    av = 1.0e-4f;
                    clamped = true;
                } else {
                    // The derivatives of Fa and Fb in z; the second follows by the product rule,
                    // with 8z from 4z squared.
                    const float dFa = 2.0f * e * (1.0f - 2.0f * z * z);
                    const float dFb = dFa * (4.0f * z * z - 3.0f) + 8.0f * z * Fa;
                    Ap = (par(Asy1) * dFa + par(Asy2) * dFb) / t + (par(Asy3) * dFa + par(Asy4) * dFb) / t2;
                }
            }
            // Besides the value, this call leaves the slopes in pk that are read below. All fields
            // of pk and the shape table must be set before it.
            const float omega = Profile_Function(pk, ctx.Shapes, st, setup.Pattern, npr, x2, pk.Peak_Pos);
            // The structure-factor part FF_Corr is left out of K, because the derivative rows
            // bring their own intensity factor.
            const float K = omega * pt.Intensity * av * par(Scale);
            S += pt.FF_Corr * K;
            if (!derivs) continue;

            // Logarithmic derivatives of the asymmetry factor.
            const float dla_pos = clamped ? 0.0f : Ap / (av * H);        // d ln a / d(peak position)
            const float dla_H = clamped ? 0.0f : Ap * z / (av * H);      // d ln a / dH (H of the asymmetry)
            // Kinds that the current profile does not set keep 0, so their parameters get no
            // derivative from this reflection.
            f.fill(0.0f);
            f[CWK_Intensity] = 1.0f;
            if (pk.Asym_Flag && !clamped) {
                // Asy1 and Asy3 share a factor, as do Asy2 and Asy4. The division by t or t2 that
                // tells them apart is not in it.
                f[CWK_Asy1] = Fa / av;
                f[CWK_Asy3] = Fa / av;
                f[CWK_Asy2] = Fb / av;
                f[CWK_Asy4] = Fb / av;
            }
            if (npr == 7 || npr == 12) {
                // The slopes are divided by omega. Where the profile has all but vanished they
                // stay 0, and only the intensity and Asy factors remain.
                if (omega > 1.0e-10f) {
                    const float pd = pk.dF_dPos / omega + dla_pos;
                    f[CWK_Metric] = 0.5f * pd;
                    f[CWK_Position] = pd;
                    f[CWK_E2] = pd;
                    if (pk.Asym_Flag) {
                        f[CWK_Slot41] = pk.dF_dSL / omega;
                        f[CWK_Slot42] = pk.dF_dDL / omega;
                    }
                    if (npr == 7) {
                        const float HG = pt.HG;
                        // A chain in two steps: HG and HL change H and eta, and these change the
                        // peak. The profile and the asymmetry factor both depend on H, so dlH
                        // holds both.
                        const float dH_dHG = pt.dH_dHG, dH_dHL = pt.dH_dHL, de_dHG = pt.dEta_dHG, de_dHL = pt.dEta_dHL;
                        const float dlH = pk.dF_dFwhm / omega + dla_H;  // d ln(peak) / dH
                        const float deta = pk.dF_dEta / omega;
                        // A width fixed at its bound has no slope in U, V, W (and 1/HG there would be 1e10).
                        const float o = Gaussian_Width_Has_Slope(HG) ? (deta * de_dHG + dlH * dH_dHG) / HG : 0.0f;
                        const float lv = deta * de_dHL + dlH * dH_dHL;
                        const float hss = rows.Hss[static_cast<std::size_t>(ri)];
                        // The strain width can be zero, and then this share is dropped instead of
                        // dividing by it.
                        const float lS = hss > 0.0f ? lv / hss : 0.0f;
                        const float xi = par(Strain_Xi);
                        // o already contains 1/HG, so half of it is the slope with respect to HG
                        // squared, the quantity that U, V and W move linearly.
                        f[CWK_UVW] = f[CWK_UVW2] = f[CWK_GauSiz] = f[CWK_E0] = f[CWK_E3] = 0.5f * o;
                        // Strain is shared between the two widths by xi: at xi = 1 only the
                        // Lorentzian term is left, at xi = 0 only the Gaussian one.
                        f[CWK_Strain] = xi * lS + o * t * (1.0f - xi) * (1.0f - xi);
                        f[CWK_Xi] = (xi - 1.0f) * hss * o * t + lv;
                        f[CWK_X] = lv * t;
                        f[CWK_Y] = lv;
                        // Without a size model, and with Str below 2, the size parameters have no
                        // effect on the width, so their factor is 0.
                        f[CWK_Size] = (ph.Size_Model != 0 || ph.Str >= 2) ? lv : 0.0f;
                        f[CWK_E1] = f[CWK_E4] = lv;
                    } else {
                        // Dividing the slope in H by 2H turns it into the slope in H squared.
                        const float wd = (pk.dF_dFwhm / omega + dla_H) / (2.0f * H);
                        const float deta = pk.dF_dEta / omega;
                        f[CWK_UVW] = f[CWK_UVW2] = f[CWK_GauSiz] = f[CWK_Strain] = f[CWK_E0] = f[CWK_E3] = wd;
                        f[CWK_Xi] = deta;  // eta = X pos + Shape1 + xi H; the row holds I H
                        f[CWK_X] = deta;
                        f[CWK_Shape1] = deta;
                    }
                }
            } else {
                const float D = pk.Dlog_Dx;
                // Dlog_Dx enters as minus the logarithmic slope in x2, so the signs here are
                // positive for a point above the peak: moving the peak up towards it raises the
                // profile.
                float pd = 2.0f * D * pk.Delta / H2 + dla_pos;
                float tri_w = 0.0f;
                if (npr == 4 && omega != 0.0f) {
                    // The three pseudo-Voigts sit at different reduced
                    // distances s + d, s, s - d: the slope of each enters
                    // with its own distance.
                    const float sd = pk.Delta / H, dd = pk.Tri_Split / H;
                    const float Aa = sd + dd, Bb = sd - dd;
                    // The outer components weigh Tri_X and Tri_Y and the middle one the rest, so
                    // the three weights add up to 1.
                    const float wA = pk.Tri_X, wB = pk.Tri_Y, w0 = 1.0f - pk.Tri_X - pk.Tri_Y;
                    const float SA = PVoigt_Slope(eta, Aa * Aa), S0 = PVoigt_Slope(eta, sd * sd),
                                SB = PVoigt_Slope(eta, Bb * Bb);
                    // Profile_Function returns the profile divided by the width; multiplying by H
                    // gives back the plain weighted sum that the slopes belong to.
                    const float F = omega * H;
                    pd = 2.0f * (wA * Aa * SA + w0 * sd * S0 + wB * Bb * SB) / (H * F) + dla_pos;
                    // The split is held fixed while H changes. The last term, -1/H, comes from the
                    // normalisation.
                    const float dlH = 2.0f * (wA * SA * Aa * Aa + w0 * S0 * sd * sd + wB * SB * Bb * Bb) / (H * F) - 1.0f / H;
                    tri_w = dlH / (2.0f * H);
                }
                f[CWK_Metric] = 0.5f * pd;
                f[CWK_Position] = pd;
                f[CWK_E2] = pd;
                const float asym_w = dla_H / (2.0f * H);  // d ln a / d(H^2) of the left width
                if (npr == 11) {
                    // Both widths and both etas enter the normalisation N_s.
                    const bool right = pk.Delta > 0.0f;
                    const float cL = 0.25f * (1.0126586f * etaL + 2.128934f);
                    const float cR = 0.25f * (1.0126586f * etaR + 2.128934f);
                    const float Hl2 = H * H, Hr2 = HR * HR;
                    float wL, wR;
                    if (!right) {
                        // A point on one side feels its own width through the shape and the
                        // normalisation, and the other width through the normalisation only. With
                        // equal sides H cL / Ns is 0.5, so wL + wR becomes (2 D x2 - 1) / (2 H^2),
                        // the formula of the symmetric peak.
                        wL = (2.0f * D * x2 - H * cL / Ns) / (2.0f * Hl2);
                        wR = HR > 0.0f ? -cR / (Ns * 2.0f * HR) : 0.0f;
                    } else {
                        wL = -cL / (Ns * 2.0f * H);
                        wR = (2.0f * D * x2 - HR * cR / Ns) / (2.0f * Hr2);
                    }
                    wL += asym_w;
                    const float e = right ? etaR : etaL;
                    const float F = omega * Ns;
                    const float dside = F != 0.0f ? PVoigt_Unnorm_Eta_Deriv(x2) / F : 0.0f;
                    (void)e;
                    // The constant is a quarter of 1.0126586, the slope of Ns in eta per unit of
                    // width. The eta of the far side therefore still has a slope, through the
                    // normalisation.
                    const float eL = (right ? 0.0f : dside) - 0.2531646f * H / Ns;
                    const float eR = (right ? dside : 0.0f) - 0.2531646f * HR / Ns;
                    f[CWK_UVW] = f[CWK_UVW2] = f[CWK_E0] = f[CWK_E3] = wL;
                    f[CWK_Right_UVW] = wR;
                    // These broaden the left and the right width together, so both slopes add up.
                    f[CWK_GauSiz] = f[CWK_Strain] = wL + wR;
                    // For Npr 11 the first slot acts on the left width of peaks up to 90 degrees,
                    // the second on the right width of peaks above it.
                    f[CWK_Slot41] = pk.Peak_Pos <= 90.0f ? wL : 0.0f;
                    f[CWK_Slot42] = pk.Peak_Pos > 90.0f ? wR : 0.0f;
                    f[CWK_Shape1] = f[CWK_X] = f[CWK_Xi] = eL;
                    f[CWK_Etar0] = f[CWK_Xr] = eR;
                } else {
                    // At the peak centre x2 is 0 and the slope is -1 / (2 H^2), for H = 0.1 a
                    // value of -50: a wider peak of the same area is lower.
                    const float wd = (npr == 4 ? tri_w : (2.0f * D * x2 - 1.0f) / (2.0f * H2)) + asym_w;
                    f[CWK_UVW] = f[CWK_UVW2] = f[CWK_GauSiz] = f[CWK_Strain] = f[CWK_E0] = f[CWK_E3] = wd;
                    if (npr == 5 && omega != 0.0f) {
                        const float de = PVoigt_Eta_Deriv(x2) / (H * omega);
                        f[CWK_Shape1] = f[CWK_X] = f[CWK_Xi] = de;
                    } else if (npr == 6) {
                        const float Am = ctx.Shapes.PVII_A[kp][pp];
                        const float u = 1.0f + Am * x2;
                        // The slope of the logarithm with respect to the exponent: normalisation,
                        // power and the change of A with the exponent. At x2 = 0 the last two
                        // vanish and only the normalisation is left.
                        const float dm = ctx.Shapes.PVII_DlnNorm[kp][pp] - std::log(u) +
                                         ctx.Shapes.PVII_DA[kp][pp] * x2 / u;
                        f[CWK_Shape1] = f[CWK_X] = f[CWK_Y] = dm;
                    } else if (npr == 4 && omega != 0.0f) {
                        const float hw = H * omega;
                        float v1 = 0.0f, v2 = 0.0f, v3 = 0.0f, v4 = 0.0f;
                        // The four calls give the slopes with respect to eta, the two outer
                        // weights and the split, in that order, as the assignments below use them.
                        Tripled_PVoigt_Derivs(pk, ctx.Shapes, setup.Pattern, 1, v1);
                        Tripled_PVoigt_Derivs(pk, ctx.Shapes, setup.Pattern, 2, v2);
                        Tripled_PVoigt_Derivs(pk, ctx.Shapes, setup.Pattern, 3, v3);
                        Tripled_PVoigt_Derivs(pk, ctx.Shapes, setup.Pattern, 4, v4);
                        f[CWK_Shape1] = v1 / hw;
                        f[CWK_X] = v2 / hw;
                        f[CWK_Y] = v3 / hw;
                        // Follows from how Tri_Split and Tri_Y were built above: the split carries
                        // 57.29578 t per unit of S_L, and the weight carries t per unit of D_L.
                        f[CWK_Slot41] = v4 / hw * 57.29578f * t;
                        f[CWK_Slot42] = v3 / hw * t;
                    }
                }
            }

            // The row is laid out by place (kind order), not by parameter number, so it has to be
            // read with the same phase's Kind_Place or runs.
            const float* row = rows.Dersto.data() + static_cast<std::size_t>(ri) * npar;
            const std::uint8_t* kind = ph.Kind.data();
            if (special) {
                // The reflection's own five parameters.
                ctx.Kind.assign(ph.Kind.begin(), ph.Kind.end());
                // icod is the one-based first slot of five consecutive ones: 21 means slots 21 to
                // 25, at indices 20 to 24. The test keeps the last of them inside the table.
                const int icod = Reflection_At(a.ICOD, slot, n0);
                if (icod >= 1 && icod + 4 <= MPAR)
                    for (int e = 0; e < 5; ++e) {
                        const int q = ph.Par_Number[icod - 1 + e];
                        // Slots that carry no refined parameter are passed over.
                        if (q >= 1 && q <= npar)
                            ctx.Kind[static_cast<std::size_t>(q - 1)] = static_cast<std::uint8_t>(CWK_E0 + e);
                    }
                kind = ctx.Kind.data();
            }
            // Into the phase's sums, kind by kind over contiguous places.
            std::vector<float>& acc = ctx.Phase_Sums[pp];
            // The sums are cleared when a phase first appears at this point, so phases that do not
            // reach it cost nothing.
            if (!(used_phases & (1u << pp))) {
                std::fill(acc.begin(), acc.begin() + npar, 0.0f);
                used_phases |= 1u << pp;
            }
            float* av_ = acc.data();
            if (special) {
                // The runs no longer hold, because the five parameters have changed kind. This
                // loop goes by parameter and looks up the place, which keeps the sums in the same
                // order as the fast path.
                const int* place = ph.Kind_Place.data();
                for (int q = 0; q < npar; ++q) {
                    const int jq = place[q];
                    av_[jq] += row[jq] * K * f[kind[q]];
                }
            } else {
                // The intensity parameters (factor 1) first, in one run;
                // then the others with the factor of their kind.
                const int j1 = ph.Kind_Start[CWK_Intensity + 1];
                for (int jq = 0; jq < j1; ++jq) av_[jq] += row[jq] * K;
                for (const std::array<int, 3>& run : ph.Kind_Runs) {
                    const float fk = f[static_cast<std::size_t>(run[0])];
                    for (int jq = run[1]; jq < run[2]; ++jq) av_[jq] += row[jq] * K * fk;
                }
            }
        }
    }
    // The phases' sums into the point's vector, phase by phase.
    if (derivs)
        for (int p0 = 0; p0 < NPHT; ++p0) {
            // Sums of phases not met at this point still hold another point's values and must be
            // skipped.
            if (!(used_phases & (1u << p0))) continue;
            const CW_Phase_Setup& ph = setup.Phases[static_cast<std::size_t>(p0)];
            const float* acc = ctx.Phase_Sums[static_cast<std::size_t>(p0)].data();
            const int* order = ph.Kind_Order.data();
            float* dv = deriv.data();
            // Back from place to parameter number. Each phase has its own order, and a parameter
            // shared by several phases collects a share from each, hence the addition.
            for (int jq = 0; jq < npar; ++jq) dv[order[jq]] += acc[jq];
        }
    if (derivs) {
        // Built at the first point a thread computes and kept for the rest of the evaluation; the
        // cursor is carried on from point to point alongside it.
        if (!ctx.Background) ctx.Background.emplace(Background_Points_Of(job, setup.Pattern, pc.Constant_Step != 0));
        Background_Derivatives(*ctx.Background, setup.Background, ctx.Cursor, i,
                               deriv.subspan(0, static_cast<std::size_t>(npar)));
    }
    return S;
}

// One full pass over a pattern: unpack the reflection range of each point, prepare the kernels,
// compute the peaks on the pool, then the points block by block, adding each block to the normal
// equations. The steps depend on each other in that order. It writes the calculated intensities
// into the job as well as into out.
void Evaluate_CW_Pattern(Engine_Job& job, const CW_Pattern_Setup& setup, const CW_Evaluation_Options& options,
                         CW_Evaluation& out) {
    auto& a = job.arrays;
    const int n0 = setup.Pattern - 1;
    // The walk is limited to the length of the position table, and is empty when that is not
    // allocated.
    const int npts = std::max(0, std::min<int>(setup.Points, a.TXV.allocated ? static_cast<int>(a.TXV.extent[0]) : 0));
    const int npar = setup.Npar;
    const int maxr = setup.MaxREFLX;
    const int threads = options.Threads;
    out.YC.assign(static_cast<std::size_t>(npts), 0.0f);
    out.Weight.assign(static_cast<std::size_t>(npts), 0.0f);
    out.Negative_G = out.Negative_L = 0;
    out.Fixed_G_Count = 0;
    out.Points_Counted = out.Points_With_Reflections = 0;
    const bool normal = options.Normal_Equations && setup.Derivatives;
    out.Normal.reset(normal ? npar : 0);

    // The reflections the walk computes: next = 1 ... the largest last.
    CW_Evaluation::Walk_Room& room = out.Room;
    std::vector<Point_Run>& runs = room.Runs;
    std::vector<std::uint8_t>& excluded = room.Excluded;
    runs.assign(static_cast<std::size_t>(npts), Point_Run{});
    excluded.assign(static_cast<std::size_t>(npts), 0);
    int kmax = 0;
    for (int i = 0; i < npts; ++i) {
        const std::int64_t kr = Reflection_At(a.KR, i, n0);
        // Excluded points keep zero intensity and weight in out, and the job's YC is not touched
        // for them.
        if (Is_Excluded_Point(kr, maxr)) {
            excluded[static_cast<std::size_t>(i)] = 1;
            continue;
        }
        const Point_Run r = Decode_Point_Run(kr, maxr);
        runs[static_cast<std::size_t>(i)] = r;
        ++out.Points_Counted;
        if (Point_Has_Reflections(r)) {
            ++out.Points_With_Reflections;
            kmax = std::max(kmax, r.last);
        }
    }
    // The rows cover reflections 1 to kmax without gaps, so the zero-based slot is also the row
    // index while First is 0.
    CW_Reflection_Rows& rows = out.Rows;
    rows.First = 0;
    rows.Count = kmax;
    rows.Npar = npar;
    rows.Dersto.assign(static_cast<std::size_t>(kmax) * static_cast<std::size_t>(npar), 0.0f);
    rows.Tann.assign(static_cast<std::size_t>(kmax), 0.0f);
    rows.Tann2.assign(static_cast<std::size_t>(kmax), 0.0f);
    rows.Hss.assign(static_cast<std::size_t>(kmax), 0.0f);
    rows.Computed.assign(static_cast<std::size_t>(kmax), 0);
    rows.Terms.assign(static_cast<std::size_t>(kmax), CW_Peak_Terms{});
    // Room for the reflections' own axial-divergence set-ups (each is made
    // anew by its reflection's terms).
    if (rows.Asym.size() < static_cast<std::size_t>(std::min(kmax, CW_Reflection_Rows::Max_Asym_Setups)))
        rows.Asym.resize(static_cast<std::size_t>(std::min(kmax, CW_Reflection_Rows::Max_Asym_Setups)));
    rows.Messages.clear();

    // The kernels' per-cycle preparations (magnetic moments, mode positions,
    // modulated supercells), before any thread runs.
    int offset = 0;
    // Runs on one thread, because these calls write to the job that the workers read later.
    for (int p = 1; p <= std::min(job.state.r.run.Nph, NPHT); ++p) {
        const auto& phc = job.state.r.phase[static_cast<std::size_t>(p - 1)];
        const int nat = phc.Nat;
        if (setup.Phases[static_cast<std::size_t>(p - 1)].Present) {
            if (Magnetic_Kernel_For(job.state, p) != Magnetic_Kernel_Kind::None)
                Prepare_Magnetic_Phase(job, setup.Pattern, p, phc.Cen, phc.Nsym);
            const int jbt = std::abs(phc.Jbt);
            if (jbt == 6) Prepare_Mode_Positions(job, job.mode_positions, p, nat, offset);
            if (jbt == 15) Prepare_Modulated_Phase(job, job.modulated_cycle, p, nat, offset);
            if (jbt == 4) Prepare_Rigid_Body_Phase(job, setup.Pattern, p, true);
        }
        // Counted for absent phases too, so that the offset still points at the next phase's first
        // atom.
        offset += nat;
    }

    const CW_Mode_Routines general;
    const CW_Mode_Routines& mode = options.Mode ? *options.Mode : general;

    // Peak parameters, in fixed chunks of reflections; points in fixed
    // chunks of Chunk_Points, blocks of at least 4,096 points (and 16
    // chunks) or as many as hold about a million derivatives (the
    // pattern's points at once for small jobs). The pool takes no more
    // threads than a call has chunks. Neither size changes a result: every
    // point and every reflection is computed alone, and the sums run in
    // point order.
    constexpr int Reflection_Chunk = 16;
    // A chunk size of zero or less would break the divisions below.
    const int chunk = std::max(1, options.Chunk_Points);
    // With 100 parameters and chunks of 64, a million derivatives fit 10485 points, rounded up to
    // 164 chunks or 10496 points. A pattern of 5000 points needs only 79 chunks, so the block is
    // 5056 points. The size is thus a whole number of chunks.
    const int block_points = [&] {
        constexpr std::size_t Block_Derivatives = std::size_t{1} << 20;
        const std::size_t c = static_cast<std::size_t>(chunk);
        const std::size_t by_room = Block_Derivatives / static_cast<std::size_t>(std::max(npar, 1));
        const std::size_t want = std::max({by_room, std::size_t{4096}, 16 * c});
        const std::size_t chunks = (want + c - 1) / c;
        const std::size_t need = (static_cast<std::size_t>(std::max(npts, 1)) + static_cast<std::size_t>(chunk) - 1) /
                                 static_cast<std::size_t>(chunk);
        return static_cast<int>(std::min(chunks, std::max<std::size_t>(need, 1)) * c);
    }();
    const int rchunks = (kmax + Reflection_Chunk - 1) / Reflection_Chunk;
    // The first block is the largest, so its chunk count bounds that of the later ones, and the
    // contexts made below are enough for all the pool calls.
    const int pchunks = (std::min(npts, block_points) + chunk - 1) / chunk;
    const int workers = Pool_Threads_For(std::max(rchunks, pchunks), threads);
    out.Threads_Used = workers;
    Kept_Contexts ctx(job, setup, workers);

    std::vector<std::string>& lines = room.Lines;
    lines.resize(static_cast<std::size_t>(kmax));
    // Cleared one by one so that the strings keep their memory between evaluations.
    for (std::string& l : lines) l.clear();
    std::vector<int>& negG = room.Neg_G;
    std::vector<int>& negL = room.Neg_L;
    negG.assign(static_cast<std::size_t>(kmax), 0);
    negL.assign(static_cast<std::size_t>(kmax), 0);
    // Each reflection writes to its own entries of rows, negG, negL and lines, so the tasks share
    // nothing they write. Within a chunk the terms follow after all the peaks.
    Run_Pool_Tasks(rchunks, threads, [&](int c, int id) {
        for (int k = c * Reflection_Chunk + 1; k <= std::min(kmax, (c + 1) * Reflection_Chunk); ++k)
            mode.Peak(job, setup, ctx[id], rows, k, negG[static_cast<std::size_t>(k - 1)],
                           negL[static_cast<std::size_t>(k - 1)], lines[static_cast<std::size_t>(k - 1)]);
        for (int k = c * Reflection_Chunk + 1; k <= std::min(kmax, (c + 1) * Reflection_Chunk); ++k)
            mode.Terms(job, setup, ctx[id], rows, k);
    });
    // Collected on one thread in reflection order, so flags and messages come out the same however
    // the chunks were spread.
    for (int k = 0; k < kmax; ++k) {
        if (negG[static_cast<std::size_t>(k)] != 0) out.Negative_G = -1, ++out.Fixed_G_Count;
        if (negL[static_cast<std::size_t>(k)] != 0) out.Negative_L = -1;
        if (!lines[static_cast<std::size_t>(k)].empty()) {
            std::size_t b = 0;
            const std::string& L = lines[static_cast<std::size_t>(k)];
            // Splits the text at line ends into one record each. A text ending in a newline gives
            // an empty last record.
            while (b <= L.size()) {
                const std::size_t e = L.find('\n', b);
                rows.Messages.push_back(L.substr(b, e == std::string::npos ? std::string::npos : e - b));
                if (e == std::string::npos) break;
                b = e + 1;
            }
        }
    }
    for (const auto& m : rows.Messages) core::unit_write_record(Listing_Unit, m);

    // Points: in blocks; inside a block the points are computed in fixed
    // chunks on the threads, then the block's terms are added to the normal
    // equations in a fixed order.
    // Every used point's row of J is written whole before it is read, so
    // the kept room is not cleared.
    const std::size_t rowlen = static_cast<std::size_t>(std::max(npar, 1));
    std::vector<float>& J = room.J;
    std::vector<double>& gw = room.Gw;
    std::vector<double>& resid = room.Resid;
    std::vector<std::uint8_t>& used = room.Used;
    std::vector<int>& pts = room.Points;
    // The room only grows. It is sized by the block, not the pattern, and each block overwrites
    // the one before.
    if (J.size() < static_cast<std::size_t>(block_points) * rowlen) J.resize(static_cast<std::size_t>(block_points) * rowlen);
    if (gw.size() < static_cast<std::size_t>(block_points)) gw.resize(static_cast<std::size_t>(block_points));
    if (resid.size() < static_cast<std::size_t>(block_points)) resid.resize(static_cast<std::size_t>(block_points));
    if (used.size() < static_cast<std::size_t>(block_points)) used.resize(static_cast<std::size_t>(block_points));
    pts.clear();
    pts.reserve(static_cast<std::size_t>(block_points));
    // Cleared because points that are excluded or not used are not copied and must read as zero.
    if (options.Keep_Point_Derivatives) out.Point_Derivs.assign(static_cast<std::size_t>(npts) * rowlen, 0.0f);
    // A point no reflection reaches matters to the fit only when the background is refined.
    // Otherwise it is skipped and adds nothing to Chi2.
    const bool background_points = setup.Background.Refined;
    // Iwg 1 makes each variance from the calculated intensity, scaled like
    // the observed variances of the pattern (the reader's Cnorm).
    const float var_factor = setup.Control->Cnorm;
    const Background_Points bpts = Background_Points_Of(job, setup.Pattern, setup.Control->Constant_Step != 0);

    // Works directly on the memory of RJAC, so that vector must not be resized before finish. It
    // gets size 0 when no normal equations are wanted.
    Normal_Matrix_Accumulator normal_matrix(normal ? npar : 0, out.Normal.RJAC.data(), threads);
    for (int b0 = 0; b0 < npts; b0 += block_points) {
        const int b1 = std::min(npts, b0 + block_points);
        const int nchunks = (b1 - b0 + chunk - 1) / chunk;
        Run_Pool_Tasks(nchunks, threads, [&](int c, int id) {
            CW_Thread_Context& cx = ctx[id];
            for (int i = b0 + c * chunk; i < std::min(b1, b0 + (c + 1) * chunk); ++i) {
                const std::size_t li = static_cast<std::size_t>(i - b0);
                // Set to 0 before any of the exits below, since the flag still holds the value of
                // the previous block.
                used[li] = 0;
                if (excluded[static_cast<std::size_t>(i)]) continue;
                const Point_Run r = runs[static_cast<std::size_t>(i)];
                const bool with = Point_Has_Reflections(r);
                if (!with && !background_points) continue;
                // Each point has its own row in J, so the threads write to separate stretches of
                // it.
                std::span<float> d(J.data() + li * rowlen, static_cast<std::size_t>(npar));
                const float x = Reflection_At(a.TXV, i, n0);
                const float yc = mode.Point(job, setup, cx, rows, i + 1, x, with ? r.first : 0,
                                                 with ? r.last : 0, setup.Derivatives ? d : std::span<float>());
                out.YC[static_cast<std::size_t>(i)] = yc;
                // With such a Job only the calculated intensity is wanted: weight and residual are
                // left out, and the point stays unused.
                if (std::abs(setup.Control->Job) > 1) continue;
                const float bk = Point_Background(bpts, i + 1);
                const float w = CW_Point_Weight(job, setup, i + 1, yc, bk, var_factor);
                out.Weight[static_cast<std::size_t>(i)] = w;
                // Observed minus calculated minus background, formed in single precision and then
                // widened for the sums.
                resid[li] = static_cast<double>(Reflection_At(a.Y, i, n0) - yc - bk);
                gw[li] = static_cast<double>(w) * static_cast<double>(setup.W_PAT);
                used[li] = 1;
            }
        });
        // The job's calculated intensities.
        for (int i = b0; i < b1; ++i)
            if (!excluded[static_cast<std::size_t>(i)]) Reflection_At(a.YC, i, n0) = out.YC[static_cast<std::size_t>(i)];
        // Has to happen before the next block overwrites J.
        if (options.Keep_Point_Derivatives && setup.Derivatives)
            for (int i = b0; i < b1; ++i)
                if (used[static_cast<std::size_t>(i - b0)])
                    std::copy_n(J.data() + static_cast<std::size_t>(i - b0) * rowlen, npar,
                                out.Point_Derivs.data() + static_cast<std::size_t>(i) * rowlen);
        if (!normal) continue;
        // Chi-square and the right-hand side in point order.
        for (int i = b0; i < b1; ++i) {
            // Each used point adds w r^2 to Chi2 and w r d to the right-hand side. With w = 0.01,
            // r = 20 and d = 3 that is 4 and 0.6. One thread sums in point order, so rounding does
            // not depend on the thread count.
            const std::size_t li = static_cast<std::size_t>(i - b0);
            if (!used[li]) continue;
            out.Normal.Chi2 += gw[li] * resid[li] * resid[li];
            const float* d = J.data() + li * rowlen;
            for (int p = 0; p < npar; ++p) out.Normal.VX[static_cast<std::size_t>(p)] += resid[li] * (d[p] * gw[li]);
        }
        // The normal matrix: the block's used points handed on in order.
        pts.clear();
        // Indices count from the start of the block, like the rows of J and the entries of gw.
        for (int i = b0; i < b1; ++i)
            if (used[static_cast<std::size_t>(i - b0)]) pts.push_back(i - b0);
        normal_matrix.add(J.data(), rowlen, pts, gw.data());
    }
    // Called once after the last block, also when there were no points.
    normal_matrix.finish();
    // The shape values stay in the threads' contexts: the job's tables are
    // left as they were, whatever the number of threads.
}

}  // namespace kestrel::engine
