// SPDX-License-Identifier: GPL-3.0-or-later
// The constant-wavelength (2theta) pattern of a cycle: the peak parameters of
// every reflection that reaches a point (position, widths, TCH mixing,
// structure factor and corrected intensity, and the derivatives of these peak
// quantities with respect to every refined parameter), the calculated
// intensity of every point with its derivative vector, and the point's
// contribution to the normal equations.
//
// Everything a calculation changes lives in explicit records: the per-pattern
// preparation (read-only while points are evaluated), a workspace that holds
// one derivative row per reflection, and one context per thread. The points
// of a pattern are cut into fixed chunks; the normal equations are summed
// point by point in increasing order whatever the number of threads, so the
// results are bit-identical for any thread count.
//
// Single precision for the peak and profile quantities; the normal matrix,
// the right-hand side and the weighted sum of squares accumulate in double.
// Depends on the engine's job, arrays, reflection records, peak shapes,
// broadening, corrections and point background.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrel/core/math3d.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/profile/broadening.hpp"
#include "kestrel/engine/profile/corrections.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/structure_factors/crystal_kernels.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"

namespace kestrel::engine {

// ---- Structure factors ----------------------------------------------------------

// What a structure-factor kernel receives for one reflection (1-based
// pattern, reflection and phase numbers, as the kernels number them).
struct Strf_Call {
    int Pattern = 1, Reflection = 1, Phase = 1;
    int Nsym = 0, Nat = 0, Atom_Offset = 0, Icent = 1;
    core::Vec3<float> Hkl{};            // h k l plus the propagation vector of a satellite
    std::array<int, 3> Hkl_Int{};       // the integer h k l
    float S2 = 0.0f;                    // (sin theta / lambda)^2
    int Vector = 0;                     // the reflection's propagation vector (0: fundamental)
};

// The scratch of the kernels, one per thread.
struct Strf_Scratch {
    Strf_Context Crystal;
    Magnetic_Context Magnetic;
};

// A kernel: F^2 of the reflection (for the magnetic kernels its magnetic
// part); adds dF^2/d(parameter q) to deriv[q - 1] when deriv is not empty.
// Several threads call kernels at once for different reflections: a kernel
// writes only its reflection's own entries of the job (its structure-factor
// components and phase) and its scratch.
using Strf_Kernel = float (*)(Engine_Job& job, const Strf_Call& call, Strf_Scratch& scratch, std::span<float> deriv);

// The kernels by kind; a kernel that is not given leaves F^2 at 0 for the
// phases that need it (Missing_Kernel is then set on the preparation).
struct Structure_Factor_Kernels {
    Strf_Kernel Jbt0 = nullptr, Jbt5 = nullptr, Jbt6 = nullptr, Jbt15 = nullptr;
    Strf_Kernel Mag_Symop = nullptr, Mag_Basis = nullptr, Mag_Helix = nullptr;
    Strf_Kernel Rigid_Body = nullptr;
};

// ---- Preparation of a pattern ------------------------------------------------------

// The derivative kinds of the profile: through which peak quantity a refined
// parameter acts on the calculated intensity of a reflection.
enum CW_Derivative_Kind : std::uint8_t {
    CWK_Intensity = 0,  // scale, atoms, Bov, orientation and the other intensity parameters
    CWK_UVW,            // U, V, W: HG^2 (left side of the split pseudo-Voigt)
    CWK_UVW2,           // the second-wavelength U, V, W
    CWK_GauSiz,
    CWK_Strain,
    CWK_Xi,
    CWK_X,
    CWK_Y,
    CWK_Shape1,
    CWK_Size,
    CWK_Metric,    // A..F and propagation-vector components: 2theta through d
    CWK_Position,  // Zero, SyCos, SySin, wavelength, phase shifts, shift coefficients
    CWK_Slot41,    // S_L (axial), the tripled split, the split pseudo-Voigt left term
    CWK_Slot42,    // D_L, the tripled Y slope, the split pseudo-Voigt right term
    CWK_Asy1,
    CWK_Asy2,
    CWK_Asy3,
    CWK_Asy4,
    CWK_Right_UVW,  // Ur, Vr, Wr of the split pseudo-Voigt
    CWK_Etar0,
    CWK_Xr,
    CWK_E0,
    CWK_E1,
    CWK_E2,
    CWK_E3,
    CWK_E4,
    CWK_Kind_Count
};

// One phase of the pattern as the point loop reads it.
struct CW_Phase_Setup {
    bool Present = false;
    int Npr = 0, Jbt = 0, Size_Model = 0, Str = 0, ModS = 0, Ph_Shift = 0;
    int Atom_Offset = 0;  // the atoms of the phases before it
    const float* Par = nullptr;      // slot s at Par[s - 1]
    const int* Par_Number = nullptr;
    // The kind of every refined parameter for this phase, parameter q at [q - 1].
    std::vector<std::uint8_t> Kind;
    // The parameters grouped by kind: place j of a reflection's derivative
    // row holds parameter Kind_Order[j] (0-based); the places of kind k are
    // Kind_Start[k] .. Kind_Start[k + 1] - 1. Kind_Place is the inverse.
    std::vector<int> Kind_Order, Kind_Place;
    std::vector<std::uint8_t> Place_Kind;  // the kind of each place
    std::array<int, CWK_Kind_Count + 1> Kind_Start{};
    // The kinds other than the intensity that hold places, in kind order:
    // kind, first place, one past the last.
    std::vector<std::array<int, 3>> Kind_Runs;
    Microstructure_Input Micro[2];   // by wavelength component
    Correction_Input Corrections;
};

struct CW_Mode_Routines;

struct CW_Evaluation_Options {
    int Threads = 1;         // 0: the hardware's count
    int Chunk_Points = 32;   // points per chunk (a task of the pool); no result depends on it
    bool Normal_Equations = true;
    bool Keep_Point_Derivatives = false;  // keep DERIV of every point (tests, diagnostics)
    // The peak and point routines of the pattern's calculation mode; the
    // general ones when not given (calc_modes.hpp).
    const CW_Mode_Routines* Mode = nullptr;
};

// The pattern's values for one evaluation. Built after the parameters of a
// cycle are set; read-only while the reflections and points are computed.
struct CW_Pattern_Setup {
    int Pattern = 1;  // 1-based
    int Npar = 0;     // refined parameters of the job
    int Points = 0;
    int MaxREFLX = 0;
    const Pattern_Control* Control = nullptr;
    const Pattern_Params* Params = nullptr;
    std::array<CW_Phase_Setup, NPHT> Phases;
    Structure_Factor_Kernels Kernels;
    bool Displacement_Geometry = false;  // SyCos, SySin perpendicular and parallel displacements
    bool Derivatives = false;            // |Job| < 2 and Npar > 0
    float W_PAT = 1.0f;
    Background_Flags Background;
    bool Missing_Kernel = false;
};

CW_Pattern_Setup Prepare_CW_Pattern(const Engine_Job& job, int pattern, const Structure_Factor_Kernels& kernels);

// The engine's kernels: crystal phases (Jbt 0, and the nuclear part of
// Jbt +-10), symmetry-mode phases (+-6), commensurate modulated phases
// (+-15), magnetic phases by symmetry operators, basis functions and
// helices, conical phases (+-5).
Structure_Factor_Kernels Standard_Structure_Factor_Kernels();

// ---- Workspace and results ----------------------------------------------------------

// The rows of the reflections that reach a point: what the ring of
// derivative rows holds, one row per reflection slot so that reflections can
// be computed on several threads.
// What the profile reads of a reflection at every point, formed once per
// reflection: the peak position with the zero and displacement terms, the
// shape values, the Pearson VII terms and the TCH width derivatives.
// The reflection's values of the job's arrays that every point reads are
// copied here as well (each is the array's value, taken after the peak
// parameters), so that a point reads one record per reflection.
struct CW_Peak_Terms {
    float Peak_Pos = 0.0f, Eta = 0.0f, Eta_Right = 0.0f;
    float PVII_Norm = 0.0f, PVII_DlnNorm = 0.0f, PVII_A = 0.0f, PVII_MA = 0.0f, PVII_DA = 0.0f;
    float dH_dHG = 0.0f, dH_dHL = 0.0f, dEta_dHG = 0.0f, dEta_dHL = 0.0f;
    const CW_Phase_Setup* Phase = nullptr;  // nullptr: no contributing phase
    int Phase_Number = 0;                   // 1-based
    bool Special = false;                   // a special reflection (own five parameters)
    bool Asym_Flag = false;                 // AsyLim >= the position
    float Fwhm = 0.0f, Pos0 = 0.0f;         // REFS' FWHM and position
    float HG = 0.0f, HL = 0.0f;             // HALFG, HALFL
    float Intensity = 0.0f;                 // REFS' intensity factor
    float FF_Corr = 0.0f;                   // FF times CORR
    float Asym_SL = 0.0f, Asym_DL = 0.0f;   // S_L and D_L of the reflection (TCH and axial shapes)
    // The reflection's own axial-divergence set-up, made once for all
    // points (see CW_Reflection_Rows::Asym); nullptr when it has none.
    crystal::Asym_Setup_Cache* Asym = nullptr;
};

struct CW_Reflection_Rows {
    int First = 0, Count = 0;  // slots First..First + Count - 1 (0-based)
    int Npar = 0;
    std::vector<float> Dersto;  // Count x Npar, each row in its phase's kind order
    std::vector<float> Tann, Tann2, Hss;
    std::vector<std::uint8_t> Computed;
    std::vector<CW_Peak_Terms> Terms;
    // The axial-divergence set-ups of the first reflections (at most
    // Max_Asym_Setups), one per reflection, made with its terms and then
    // only read by the points of every thread; the others use the threads'
    // own caches.
    static constexpr int Max_Asym_Setups = 2048;
    std::vector<crystal::Asym_Setup_Cache> Asym;
    // The listing lines of negative widths, in reflection order.
    std::vector<std::string> Messages;
};

struct Normal_Equations {
    int Npar = 0;
    std::vector<double> RJAC;  // Npar x Npar, upper triangle (row p, column q >= p at p * Npar + q)
    std::vector<double> VX;
    double Chi2 = 0.0;         // the weighted sum of squared residuals
    void reset(int npar);
};

struct CW_Evaluation {
    CW_Reflection_Rows Rows;
    std::vector<float> YC;           // per point (point i at [i - 1])
    std::vector<float> Weight;       // the weight of each point (0 for a point not evaluated)
    std::vector<float> Point_Derivs; // Points x Npar when kept
    Normal_Equations Normal;
    int Negative_G = 0, Negative_L = 0;  // the cycle's flags (-1 when a width was fixed)
    int Fixed_G_Count = 0;               // reflections whose Gaussian FWHM was fixed at its bound
    int Points_Counted = 0, Points_With_Reflections = 0;
    int Threads_Used = 1;
    // The walk's room, kept with the evaluation so that a cycle that uses
    // the same evaluation again makes none of it anew.
    struct Walk_Room {
        std::vector<Point_Run> Runs;
        std::vector<std::uint8_t> Excluded, Used;
        std::vector<std::string> Lines;
        std::vector<int> Neg_G, Neg_L, Points;
        std::vector<float> J;
        std::vector<double> Gw, Resid;
    } Room;
};

// ---- The routines ---------------------------------------------------------------------

// Per-thread scratch of the peak-parameter and profile routines.
struct CW_Thread_Context {
    std::vector<float> Deriv;  // Npar
    Peak_Shape_Tables Shapes;  // this thread's copy of the per-(phase, pattern) shape values
    Peak_Context Peak;
    // This thread's axial-divergence set-ups, one per reflection slot modulo
    // their number: the reflections that overlap at a point keep theirs.
    std::vector<crystal::Asym_Setup_Cache> Asym_Caches;
    Background_Cursor Cursor;
    std::optional<Background_Points> Background;  // the pattern's points, made on first use
    std::vector<std::uint8_t> Kind;  // scratch kind map of a special reflection
    Strf_Scratch Strf;
    // Per phase, the point's derivative sums in the phase's kind order.
    std::vector<std::vector<float>> Phase_Sums;
};
CW_Thread_Context Make_CW_Thread_Context(const Engine_Job& job, const CW_Pattern_Setup& setup);

// The peak parameters of reflection k (1-based) of the pattern: writes the
// reflection's REFS, HALFG, HALFL, GAM, FF, CORR (and the magnetic part of
// F^2 in the top cells of BK) and its row in rows; a negative HG^2 or HL is
// fixed at 1e-10 with the listing line kept in line and the flag set.
// Reflections of different slots may be computed at once on several threads.
void Peak_Params_CW(Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx, CW_Reflection_Rows& rows,
                    int k, int& ierG, int& ierL, std::string& line);

// The per-reflection terms of the profile of reflection k (1-based), after
// its peak parameters.
void Prepare_CW_Peak_Terms(const Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx,
                           CW_Reflection_Rows& rows, int k);

// The calculated Bragg intensity at point i (1-based) of abscissa x, with the
// point's derivative vector in deriv (Npar; zeroed here), the background
// derivatives included. The reflections first..last must be computed.
float Calc_Profile_CW(const Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx,
                      const CW_Reflection_Rows& rows, int i, float x, int first, int last, std::span<float> deriv);

// The weight of point i (1-based) for the calculated intensity yc (Bragg
// part) and background b by the pattern's weighting scheme; var_factor is
// the variance factor of Iwg 1. A point without a usable variance weighs 0.
float CW_Point_Weight(const Engine_Job& job, const CW_Pattern_Setup& setup, int i, float yc, float b, float var_factor);

// The three routines the walk calls, with the signatures of the general
// ones above: a calculation mode brings its own (calc_modes.hpp).
struct CW_Mode_Routines {
    using Peak_Routine = void (*)(Engine_Job&, const CW_Pattern_Setup&, CW_Thread_Context&, CW_Reflection_Rows&, int,
                                  int&, int&, std::string&);
    using Terms_Routine = void (*)(const Engine_Job&, const CW_Pattern_Setup&, CW_Thread_Context&,
                                   CW_Reflection_Rows&, int);
    using Point_Routine = float (*)(const Engine_Job&, const CW_Pattern_Setup&, CW_Thread_Context&,
                                    const CW_Reflection_Rows&, int, float, int, int, std::span<float>);
    Peak_Routine Peak = Peak_Params_CW;
    Terms_Routine Terms = Prepare_CW_Peak_Terms;
    Point_Routine Point = Calc_Profile_CW;
};

// The cycle's walk over the points of one pattern: the peak parameters of
// every reflection a point needs (each once), then every point by the
// calling protocol, YC into the job's array and the evaluation, and the
// normal-equation terms summed in point order.
void Evaluate_CW_Pattern(Engine_Job& job, const CW_Pattern_Setup& setup, const CW_Evaluation_Options& options,
                         CW_Evaluation& out);

}  // namespace kestrel::engine
