// SPDX-License-Identifier: GPL-3.0-or-later
// The least-squares cycles of a job: what the cycles keep for the job, the
// per-call state of the cycle results, and the routines through which the
// cycle loop, the solution and every family of shifts and listings meet.
//
// Conventions of every routine here: parameters, patterns, phases and atoms
// are numbered from 1 as in the control file; refined parameter p of the
// job's normal matrix is at row p - 1. After the solution of a cycle the
// job's RJAC array holds the scaled inverse (the variance-covariance matrix,
// first index fastest) and VX the damped shifts, both single precision, read
// through Covariance_Of and Shift_Of. The normal equations themselves are
// summed in double (Normal_Equations, upper triangle).
// Depends on the engine's job, arrays and state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/engine/cycle/restraints.hpp"
#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

struct Engine_Job;
struct Normal_Equations;

// ---- What the cycles of a job keep ------------------------------------------------

struct Cycle_Records {
    int Current_Cycle = 0;
    float Chi2 = 0.0f;                 // the cycle's global chi-square, before restraints
    float S2 = 0.0f;                   // the weighted sum of squared residuals of the cycle
    float Chi2_Reference = 1.0e8f;     // the control file's chi-square, or the first cycle's
    float Normal_Matrix_Condition = 0.0f;
    std::vector<float> Shift_Memory;   // the last accepted shift of every refined parameter
    bool Negative_FWHM_Seen = false;   // in any pattern of any cycle
    int Abort = 0;                     // 1: the cycles ended abnormally
    int Interrupted_At_Cycle = 0;      // the cycle after which a stop signal ended them; 0: none
    bool Interrupted_Mark_Written = false;  // the listing and summary say so above that cycle's results
    // The last warning composed during the job, repeated at its end.
    bool Warning_Pending = false;
    std::string Warning_Text;
    // Per pattern (pattern k at [k - 1]) and reflection, the position at which
    // the reflection's intensity factor holds its Lorentz-polarisation part.
    std::vector<std::vector<float>> Lp_Position;
    // Per pattern (pattern k at [k - 1]), counted by the point loop of a cycle.
    std::array<int, NPATT> Points_Not_Excluded{}, Points_With_Reflections{};
    // The unit text of the last per-point listing of the reflection ranges
    // (kept for an abscissa kind without a text of its own).
    std::string Order_Unit_Text = std::string(10, ' ');
    // What the restraints of the cycle left for the reports.
    Restraint_Results Restraints;
    bool operator==(const Cycle_Records&) const = default;
};

// ---- The solution of a cycle ---------------------------------------------------------

// The variance-covariance element (p, q) and the shift of parameter p after
// the solution of the cycle (0 outside the allocated arrays).
float Covariance_Of(const Engine_Job& job, int p, int q);
float Shift_Of(const Engine_Job& job, int p);

// Inverts the n x n matrix a (row-major, full, double) in place and solves
// a x = b, b becoming x: Gauss-Jordan with row equilibration and partial
// pivoting by an index list; cond = the product of the infinity norms of the
// matrix and of its inverse. n = 1: the reciprocal, cond 1; n < 1: nothing
// (cond 0). Returns false on a pivot below 1e-37 (a singular matrix), with
// a and b unspecified.
bool Invert_LSQ_Matrix(std::vector<double>& a, std::vector<double>& b, int n, float& cond);

// The print of the matrix and vector before the restraints of the linear
// restraints (Mat 3), after the distance, angle and moment restraints.
void Print_Normal_Matrix_Before_Restraints(const Engine_Job& job, const Normal_Equations& ne, int cycle);

// The solution of a cycle: the prints of Mat 2 and 3, the symmetric matrix,
// the test of the diagonal, the inversion, the scaling of the inverse by
// max(1, chi2_r) and the damping of the shifts with the job's Shift_Memory.
// Writes the job's RJAC and VX arrays and Normal_Matrix_Condition. Returns 1
// when the cycles must end abnormally (a diagonal element below 1e-30 or not
// finite), 0 otherwise; a singular pivot ends the program.
int Solve_Normal_Equations(Engine_Job& job, Normal_Equations& ne, int cycle, float chi2_r);

// ---- The per-call state of the cycle results -------------------------------------

struct Cycle_Call {
    int Cycle = 0;
    int State = 0;  // 123: the call after convergence, all shifts zero
    bool list_out = false, list_sum = false;
    int out_of_limits = 0;
    std::vector<std::uint8_t> Param_Done;  // one flag per refined parameter, p at [p - 1]
    std::array<std::string, NPATT> Method_Label{};
    // The shift and standard deviation of the slots of the atom being treated
    // (slot s at [s - 1]) and the listing factors of the phase.
    std::array<float, NAT_P> Slot_Shift{}, Slot_Sigma{};
    std::array<float, 4> Layer_Factor{1.0f, 1.0f, 1.0f, 1.0f};
};

// The classification of a phase in the cycle results.
struct Phase_Classes {
    bool Nuclear = true, Spherical = false, Structural = true, Waves = false, Magnetic_Nt3 = false;
    int Atom_Offset = 0;  // the atoms of the phases before it
};

// ---- The shift rule ---------------------------------------------------------------------

enum class Relaxation_Family { Atoms, Anisotropic, Profile, Global };
float Relaxation_Factor(const Engine_Job& job, Relaxation_Family family);

struct Shift_Record {
    float Shift = 0.0f, Sigma = 0.0f;
};

// Moves a value tied to refined parameter p (0: fixed) with multiplier m by
// m R VX(p) (through Apply_Shift when box limits are in use and p is
// refined), records VALX, SVALX, DVX of p on its first positive multiplier of
// the call, and returns the listed shift and standard deviation. With
// refuse_above > 0 a shift larger than it in absolute value is refused: the
// value moves by 0 and is recorded and listed with shift and standard
// deviation 0.
Shift_Record Shift_Value(Engine_Job& job, Cycle_Call& call, float& value, int p, float m, Relaxation_Family family,
                         float refuse_above = 0.0f);

// Records VALX(p), SVALX(p), DVX(p) when p is not yet done in this call and
// m > 0 (for families that apply their own checks between move and record).
void Record_Parameter(Engine_Job& job, Cycle_Call& call, int p, float m, float value, float sigma, float shift);

// The box-limited move of a value of parameter p.
void Apply_Shift(Engine_Job& job, float& value, float shift, float multiplier, int p, int& out_of_limits);

// The report of the parameters clamped in the cycle (listing; summary when
// list_sum).
void Check_Parameter_Limits(const Engine_Job& job, bool list_sum, int out_of_limits, int n_refined);

// ---- The cycle loop's services -------------------------------------------------------

// The reflections that reach every point of pattern p (KR), with the stops
// of a point reached by too many reflections and of a pattern without any.
void Order_Reflections(Engine_Job& job, int p, int npts);

// Zeroes the pattern's point counts and, when the cycle calculates the
// pattern's background, recalculates BK of every point.
void Cycle_Background(Engine_Job& job, int p);

// Distance, angle and moment restraints; linear restraints. Add their terms
// to the normal equations; chi2_r only weighs them.
void Distance_Angle_Restraints(Engine_Job& job, Normal_Equations& ne, float chi2_r);
void Linear_Restraints(Engine_Job& job, Normal_Equations& ne, float chi2_r);

// ---- The families of the cycle results ------------------------------------------------

// The cycle results of one cycle (state 123: after convergence).
void Cycle_Results(Engine_Job& job, int cycle, int state);

// The mark of a run cut short by a stop signal, in the listing and the
// summary, once per job: " => Run interrupted by <signal> after cycle <n>: "
// followed by what_follows (where the results of that cycle stand).
void Write_Interrupted_Mark(Engine_Job& job, std::string_view what_follows);

// Atoms of phase n: the listing factors, the table headers (listing; summary),
// slots 1 to 5 (or 8), the displacement-wave sets, the anisotropic betas or
// rigid-body internal coordinates.
void Phase_Layer_Factors(Engine_Job& job, Cycle_Call& call, int n);
void Atom_New_Parameter_Header(const Engine_Job& job, const Cycle_Call& call, int n);
void Atom_Table_Header(const Engine_Job& job, const Cycle_Call& call, int n);
void Atom_Basic_Shifts(Engine_Job& job, Cycle_Call& call, int n, const Phase_Classes& classes);
void Atom_Wave_Shifts(Engine_Job& job, Cycle_Call& call, int n, const Phase_Classes& classes);
void Atom_Anisotropic_Shifts(Engine_Job& job, Cycle_Call& call, int n, const Phase_Classes& classes);

// Phase n in pattern k: every parameter of the phase in the pattern, with its
// listings.
void Profile_Shifts(Engine_Job& job, Cycle_Call& call, int k, int n);

// The global and background parameters of pattern k with their listings
// (the reliability factors follow, written by the driver).
void Pattern_Global_Shifts(Engine_Job& job, Cycle_Call& call, int k);

// The closing of the results: the linear-restraints report, the clamped
// parameters and the user-weighted chi-square lines.
void Linear_Restraints_Report(Engine_Job& job, Cycle_Call& call);
void Cycle_Results_Closing(Engine_Job& job, Cycle_Call& call);

// The Bragg R-factors of the phases of every pattern.
void Bragg_R_Factors(Engine_Job& job, bool list_out, int cycle);

// ---- What Profile_Shifts hands its steps ------------------------------------------

struct Profile_Call {
    int Pattern = 0, Phase = 0;
    std::vector<float> Prof_Shift = std::vector<float>(MPAR), Prof_Sigma = std::vector<float>(MPAR);
    std::string Prof_Format;
    // The propagation-vector and cell steps: shift and standard deviation of
    // every vector component ([vector - 1][component]), the cell of the phase
    // in the pattern (a, b, c, alpha, beta, gamma) and its standard
    // deviations as the cell rebuilding leaves them; and the domain fractions
    // of an integrated-intensity phase with their standard deviations
    // (fraction f at [f - 1]), made by its listing and read by its summary.
    std::vector<std::array<float, 3>> Kvec_Shift, Kvec_Sigma;
    std::array<float, 6> Cell_Work{}, Cell_Sigma{};
    std::array<float, 24> Domain_Fraction{}, Domain_Sigma{};
};

// The propagation-vector components of the phase (moved in the first used
// pattern of the phase only), the cell of the phase in the pattern with its
// standard deviations, the vector lines of the listing, the cell and vector
// blocks of the summary, the profile-parameter summary.
void Propagation_Vector_Shifts(Engine_Job& job, Cycle_Call& call, Profile_Call& pc);
void Rebuild_Phase_Cell(Engine_Job& job, Cycle_Call& call, Profile_Call& pc);
void Propagation_Vector_Listing(const Engine_Job& job, const Cycle_Call& call, const Profile_Call& pc);
void Cell_And_Vector_Summary(Engine_Job& job, const Cycle_Call& call, const Profile_Call& pc);
void Profile_Parameter_Summary(Engine_Job& job, const Cycle_Call& call, Profile_Call& pc);

// ---- The job ------------------------------------------------------------------------

// The least-squares cycles of a job; abort becomes 1 on an abnormal end.
void LSQ_Cycles(Engine_Job& job, int& abort, int n_refined);

// One job from its control file to its end lines: source 1 reads the code
// with ".new", any other value with ".pcr"; plot_request 1 asks for the live
// plot.
void Run_Pcr_Job(Engine_Job& job, int source, std::optional<int> plot_request = std::nullopt);

}  // namespace kestrel::engine
