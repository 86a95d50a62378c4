// SPDX-License-Identifier: GPL-3.0-or-later
// Laue (white-beam) intensities: the raw intensity files of a Laue pattern
// (Uni 10) read into the reflection arrays, the unique reflections of each
// Laue phase with every observed spot mapped onto one of them and the
// histogram of the observed wavelengths, the wavelength-dependent factors of
// one spot (incident spectrum, detector efficiency, extinction, geometric
// factor), the calculated intensities of a cycle with their terms of the
// normal equations, and the agreement output of a phase.
//
// Storage: as for the other integrated-intensity data, the spots of a
// pattern lie from slot MaxREFLX downwards in reading order. Per slot: the
// packed h k l (IREFS, no wavelength component), the propagation-vector
// number (IHKL), I (FOBS), sigma (SIGM), the third real (HALFG), d (HALFL),
// the fifth real (ALFI), the obliquity angle in degrees (BETI), the eighth
// and ninth reals (SL_I, DL_I), REFS(3) = 4 (d / lambda)^2, REFS(4) =
// sin(theta)/lambda, REFS(5) = lambda, the file number (IWW), ICOD (1 used,
// -1 absent but kept for the magnetic part, 0 not used), the phase (Code_ph)
// and the entry of its unique reflection (KR, 0 = none).
// Depends on the engine's job, arrays and the integrated-intensity cycle.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

struct Engine_Job;
struct Normal_Equations;
struct Intensity_Kernels;
struct Intensity_Agreement;
struct Strf_Call;
struct Strf_Scratch;

// One unique reflection of a Laue phase.
struct Laue_Unique_Entry {
    std::array<int, 3> H{};
    int Vector = 0;      // propagation-vector number (always 0 in these lists)
    float S = 0.0f;      // sin(theta)/lambda
    bool Used = false;   // some observed spot maps onto it
    float F2 = 0.0f;     // calculated F^2 of the cycle
    bool operator==(const Laue_Unique_Entry&) const = default;
};

// The factors of one calculated spot, for the correction file.
struct Laue_Factor {
    std::array<int, 3> H{};
    float Lambda = 0.0f, Flux = 1.0f, Absorption = 1.0f, Efficiency = 1.0f, Extinction = 1.0f;
    bool operator==(const Laue_Factor&) const = default;
};

// One data line of a Laue intensity file, free format: h k l [vector] I
// sigma r3 d r5 obliquity lambda r8 r9 [phase].
struct Laue_Line {
    std::array<int, 3> H{};
    int Vector = 0;
    float I = 0.0f, Sigma = 0.0f, R3 = 0.0f, D = 0.0f, R5 = 0.0f, Obliquity = 0.0f, Lambda = 0.0f,
          R8 = 0.0f, R9 = 0.0f;
    int Phase = 1;  // only with the phase column
    bool operator==(const Laue_Line&) const = default;
};
// A spot of a pattern's files with where it came from.
struct Laue_Pending_Spot {
    Laue_Line Line;
    int File = 0, Line_Number = 0;
    bool operator==(const Laue_Pending_Spot&) const = default;
};

// What the Laue routines keep for a job (rebuilt by the set-up of every job).
struct Laue_Records {
    // The pattern's intensity files have been read in this job ([pattern - 1]).
    std::array<bool, NPATT> Laue_Read_Flag{};
    // The spots of each pattern's files, and which of them a phase has taken
    // ([pattern - 1]); each phase registers the spots of its own.
    std::array<std::vector<Laue_Pending_Spot>, NPATT> Pending_Spots{};
    std::array<std::vector<std::uint8_t>, NPATT> Pending_Taken{};
    // Per phase ([phase - 1]): contributes to some Laue pattern; its unique list.
    std::array<bool, NPHT> Laue_Phase_Flag{};
    int Laue_Phase_Total = 0;
    std::array<std::vector<Laue_Unique_Entry>, NPHT> Laue_Unique_List{};
    // The wavelength histogram of the pattern processed last.
    std::array<int, 100> Lambda_Histogram{};
    // The factors of the spots calculated in the last cycle, one block per
    // phase ([phase - 1]; entry c of a block is the c-th calculated spot).
    std::array<std::vector<Laue_Factor>, NPHT> Laue_Factors{};
    bool operator==(const Laue_Records&) const = default;
};

int Laue_Unique_Count(const Engine_Job& job, int phase);

// ---- Reading --------------------------------------------------------------------

enum class Laue_Line_Kind { Data, Comment, End, Undecodable };
// Decodes one line (after the title). A line beginning with "!" or "#" is a
// comment; h = k = l = 0 (and vector 0) ends the data; a line with too few
// values or a non-number is undecodable. Values after the last one are
// ignored. The phase column is a real truncated to an integer.
Laue_Line_Kind Decode_Laue_Line(std::string_view text, bool vectors, bool multiphase, Laue_Line& out);

// Read_Laue_Intensities: the intensity files of pattern n at the first call
// for the pattern in a job (every spot registered for its own phase: for
// phase p the spots whose phase column names p, all of them without the
// column), the share of phase p otherwise; the statistics of (p, n) and the
// listing. A missing or unreadable file, indices the packed code cannot hold
// and too many or no reflections stop the run with a message naming the
// file and line.
void Read_Laue_Intensities(Engine_Job& job, int pattern, int phase);

// ---- The unique reflections and the wavelength histogram ------------------------

// The bound of the count of unique reflections the estimate can give.
inline constexpr double Saturated_Estimate = 2.0e9;

// The estimate of unique reflections per Laue phase (estimate, from
// SinTheta/L(max) smax and min smin and the largest cell volume vmax) as
// the size check takes it: infinite when its count overflows or reaches
// the bound of Saturated_Estimate.
double Laue_Size_Estimate(int estimate, float smax, float vmax, float smin);

// Stops the job (naming SinTheta/L(max) and the cell with their control-file
// lines) when the estimate of the unique reflections per Laue phase exceeds
// what a list can hold (the larger of MaxREFLX and 4 194 304 entries) or is
// not finite, or the lists of every Laue phase would take more memory than
// the process can have.
void Check_Laue_List_Size(const Engine_Job& job, double estimate, float smax, float vmax);
// Set_Wavelength_Histogram: the unique lists of the Laue phases, then
// Write_Wavelength_Histogram for every pattern.
void Set_Wavelength_Histogram(Engine_Job& job);
// Assigns the spots of pattern n to the unique lists (KR), counts their
// wavelengths and writes "exp_wavelength_histogram.dat".
void Write_Wavelength_Histogram(Engine_Job& job, int pattern);
// The 100 bins of the wavelengths lambda over [lmin, lmax] (grid G(i) =
// lmin + (i - 1)(lmax - lmin)/99; bin 1 takes lambda <= G(2), bin 100
// lambda >= G(100)).
std::array<int, 100> Lambda_Histogram_Of(std::span<const float> lambda, float lmin, float lmax);

// ---- Incident spectrum and corrections ------------------------------------------

// T_1..T_n(x), the Chebyshev polynomials of the first kind by their
// recurrence (defined for every x, also |x| > 1).
void Chebyshev_T(double x, std::span<double> t);
// The Chebyshev variable of lambda: 2 (lambda - centre) / width.
float Chebyshev_Variable(float lambda, float lmin, float lmax);
// S = sum c_i (T_i(x) - T_i(x0)) and t_i = T_i(x) - T_i(x0), with x and x0
// the variables of lambda and of Lambda_norm of pattern n; n <= 0 gives 0.
void Chebyshev_Flux_Deriv(const Engine_Job& job, int pattern, float lambda, std::span<const float> c, float& S,
                          std::span<float> t);
// flux = exp(-S); derivative i = -t_i flux when given.
void Chebyshev_Flux(const Engine_Job& job, int pattern, float lambda, std::span<const float> c, float& flux,
                    std::span<float> deriv = {});
// The tabulated spectrum: flux and the parameter numbers of the two
// bracketing points with their weights 1 - t and t; ok false (flux 1)
// outside the table.
void Incident_Spectrum_Interpolate(const Engine_Job& job, int pattern, float lambda, float& flux, int& code1,
                                   float& w1, int& code2, float& w2, bool& ok);

// Laue_Spectrum_Corrections of slot j (1-based) of phase p in pattern n:
// CORR(j) = G y F_lambda F_e, the relative derivatives d ln f / dp of the
// refined spectrum, efficiency and extinction parameters assigned into
// deriv (element q - 1), and the factors into entry idx (1-based) of the
// phase's Laue_Factors block.
void Laue_Spectrum_Corrections(Engine_Job& job, int pattern, int j, int phase, const std::array<float, 3>& H,
                               float s, float lambda, float F2, int idx, std::span<float> deriv);

// ---- The cycle ------------------------------------------------------------------

// Laue_Reflection_F2: the calculated F^2 of call (its reflection index a
// spot slot), the dispatch of Calc_Intensity_Kernel with the propagation
// vector call.Vector (0 = fundamental; the magnetic kernels take it as
// theirs), the nuclear part of a fundamental of a Jbt +-10 phase always
// calculated, no flipping ratios, and 0 for Jbt +-15. Adds the derivatives
// into deriv and keeps the magnetic part in BK of the slot.
float Laue_Reflection_F2(Engine_Job& job, const Intensity_Kernels& kernels, const Strf_Call& call,
                         Strf_Scratch& scratch, std::span<float> deriv);

// Calc_Laue_Intensities: FF and CORR of every spot of Laue pattern n, the
// observations added into ne; the structure factor of each used unique
// reflection is calculated once, at the first spot that maps onto it, and
// its A, B, phase and magnetic part copied to the other spots of the entry.
void Calc_Laue_Intensities(Engine_Job& job, int pattern, Normal_Equations& ne, const Intensity_Kernels& kernels);

// Calc_Laue_Intensities_Domains: the domain variant (some phase of the job
// has domains), spot by spot as single-crystal data with domains: FF of
// Laue_Reflection_F2 at the spot's slot and vector, the overall scale times
// the fraction of the domain |ICOD| (the last fraction 1 minus the others),
// the extinction at the phase's wavelength (the spot's with Jtyp -1, or
// when the phase gives none), no spectrum factors and no lambda/2
// harmonic; an excluded spot (ICOD 0) gets FF 0, CORR 1 and takes no part.
// The observations are added into ne.
void Calc_Laue_Intensities_Domains(Engine_Job& job, int pattern, Normal_Equations& ne,
                                   const Intensity_Kernels& kernels);

// The job's routine for a Laue pattern in a cycle: the calculation above
// (its domain variant when some phase has domains), then the agreement
// (mode 2) of every phase that takes part.
void Laue_Intensity_Cycle(Engine_Job& job, int pattern, Normal_Equations& ne, int cycle);

// Laue_Scale_Ratio: for every phase of Laue pattern n that takes part, the
// summed measured over the summed calculated intensities (g FF CORR, FF of
// Laue_Reflection_F2 at each spot, the extinction at the spot's wavelength;
// group members summed into the spot that carries their intensity) into
// ratios[p - 1], 0 without a calculated sum. FF and CORR are left at the
// spots. No routine of the engine calls it.
void Laue_Scale_Ratio(Engine_Job& job, int pattern, std::span<float> ratios);
// The same with the kernels given.
void Laue_Scale_Ratio(Engine_Job& job, int pattern, std::span<float> ratios, const Intensity_Kernels& kernels);

// ---- Agreement output -----------------------------------------------------------

// Laue_Agreement_Output for phase p of Laue pattern n: mode 2 computes RF2,
// RF2w, RF and Chi2(Intens) and stores them; mode 1 also writes the Laue
// listing, the bad-reflection file, the Revavuz lines, the profile-file list
// and "correction_file.inf".
Intensity_Agreement Laue_Agreement_Output(Engine_Job& job, int pattern, int phase, int mode, int cycle);

}  // namespace kestrel::engine
