// SPDX-License-Identifier: GPL-3.0-or-later
// Integrated-intensity data in the least-squares cycle: the calculated value
// of one reflection (structure factor, magnetic part, chirality and domain
// mixing), its extinction factor, the per-cycle calculation of every
// observation of a pattern with its terms of the normal equations, and the
// agreement factors of a phase.
//
// Storage: the reflections of a pattern's integrated-intensity phases lie
// from slot MaxREFLX downwards, phase after phase, each phase in file order
// with its first reflection in the phase's highest slot; the slots just below
// all phases hold the lambda/2 harmonics. The intensity-file reader fills the
// reflection arrays (IREFS, IHKL, ICOD, IWW, FOBS, SIGM, REFS), the
// reflection counts and the per-(pattern, phase) Intensity_Phase_Data below.
// Depends on the engine's job, arrays and the structure-factor kernels.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

struct Engine_Job;
struct Normal_Equations;
struct Strf_Call;
struct Strf_Scratch;
struct Magnetic_Options;

// The counts and sums of the observations the intensity-file reader accepts
// for one phase in one pattern; the agreement factors rebuild the three
// SumF2w sums with their own weights. For flipping ratios SumF2 is the sum
// of |1 - ratio|, SumR the sum of the ratios and SumR2w that of (ratio/sigma)^2.
struct Intensity_Sums {
    int Nobserv = 0;
    float SumF = 0.0f, SumF2 = 0.0f, SumF2w = 0.0f, Mean_Variance = 0.0f;
    float SumF_Fund = 0.0f, SumF2_Fund = 0.0f, SumF2w_Fund = 0.0f;
    float SumF_Sat = 0.0f, SumF2_Sat = 0.0f, SumF2w_Sat = 0.0f;
    float SumR = 0.0f, SumR2w = 0.0f;
    bool operator==(const Intensity_Sums&) const = default;
};

// Extinction models of a phase's data.
enum Extinction_Model : int {
    Ext_None = 0,
    Ext_Shelx_Isotropic = 1,
    Ext_Becker_Coppens_Gaussian = 2,
    Ext_Becker_Coppens_Lorentzian = 3,
    Ext_Shelx_Anisotropic = 4,
};

// What the intensity-file reader gives for a phase in a pattern, and what the
// agreement factors leave there. The data kind (iPow: 0 single-crystal F^2,
// 1 powder or twinned F^2, +-2 intensities of powder peak clusters) is the
// phase pattern's Intensity_Data_Kind; RF2 goes to its R_Bragg.
struct Intensity_Phase_Data {
    float Lambda = 0.0f;
    int Itypdata = 0;  // 2: flipping ratios
    int Ext = Ext_None;
    Intensity_Sums Sums;
    float Chi2_Intens = 0.0f;  // the reduced chi-square left by the agreement factors
    int Phase_Param_Count = 0;  // the refined parameters of the phase
    bool operator==(const Intensity_Phase_Data&) const = default;
};

struct Intensity_Records {
    // [pattern - 1][phase - 1]
    std::vector<std::array<Intensity_Phase_Data, NPHT>> Data =
        std::vector<std::array<Intensity_Phase_Data, NPHT>>(NPATT);
    // The last extinction warning; once raised the flag stays up for the job.
    std::string Ext_Warning_Line;
    bool Ext_Warning_Pending = false;
    // The largest |delta/sigma| of the last mode-0 agreement call.
    float Max_Dev_Ratio = 0.0f;
    bool operator==(const Intensity_Records&) const = default;
};

// The table Scale_Factor_Slot: the phase-parameter slot (1-based) of scale
// factor n = 0..24 (0 maps like 1; slot 35, the lambda/2 fraction, is skipped).
int Scale_Factor_Slot(int n) noexcept;

// ---- Extinction ------------------------------------------------------------------

// The pure part of the extinction correction of one reflection. e is the
// multiplicity factor, F the calculated F^2, s = (sin(theta)/lambda)^2, par
// the values of slots 13..18, refs the reflection's REFS values 1..3 (R1, A,
// B of Becker-Coppens; R1 is the whole correction of powder clusters).
struct Extinction_Result {
    float Corr = 1.0f;
    // dy/dp F / y for slots 13..18 (y the extinction factor without e); only
    // the model's own slots are meaningful. Multiplied by the scale and by
    // Corr the callers get d(Corr F)/dp.
    std::array<float, 6> Deriv{};
    bool Has_Deriv = false;
    bool Warning = false;     // |sin theta| > 1 under models 1 and 4
    bool Reset_Isotropic = false;  // model 1 with x < 0: slot 13 becomes 1e-5
};
Extinction_Result Extinction_Factor(int model, int jtyp, int ipow, float e, float F, const std::array<float, 3>& hkl,
                                    float s, float lambda, const std::array<float, 6>& par,
                                    const std::array<float, 3>& refs);

// Extinction_Correction of reflection slot r (1-based) of phase p in pattern
// n: CORR(r, n) and, for every refined extinction slot of the model, DERIV of
// its parameter number (assigned); deriv is DERIV (element q - 1). Model 1
// with a negative parameter stores 1e-5 back; the warning path stores the
// warning line and raises the flag.
void Extinction_Correction(Engine_Job& job, int pattern, int r, int phase, const std::array<float, 3>& hkl,
                           float s, float lambda, std::span<float> deriv);

// ---- The calculated value of one reflection ---------------------------------------

// The kernels the intensity calculation calls. The magnetic kernels take the
// optional arguments (chirality sign, domain matrix, translation, mode) as
// Magnetic_Options. A kernel that is not given gives 0.
struct Intensity_Kernels {
    using Kernel = std::function<float(Engine_Job&, const Strf_Call&, Strf_Scratch&, std::span<float>)>;
    using Magnetic_Kernel =
        std::function<float(Engine_Job&, const Strf_Call&, const Magnetic_Options&, Strf_Scratch&, std::span<float>)>;
    Kernel Jbt0, Jbt5, Jbt6, Jbt15, Rigid_Body, Multipole;
    Magnetic_Kernel Mag_Symop, Mag_Basis, Mag_Helix;
    // The magnetic phases are prepared once per cycle for the engine's own
    // magnetic kernels.
    bool Prepare_Magnetic = false;
};
// The engine's kernels (the multipole flipping-ratio and rigid-body kernels
// are those the engine has; absent ones give 0).
Intensity_Kernels Standard_Intensity_Kernels();

// Calc_Intensity_Kernel: the calculated value of reflection slot call.Reflection
// of the phase before scale and extinction (F^2, or the flipping ratio),
// dispatched on Jbt; adds its derivatives into deriv and stores the magnetic
// part in BK(MaxPOINT - MaxREFLX + r, pattern). A Jbt without a calculation
// gives 0.
float Calc_Intensity_Kernel(Engine_Job& job, const Intensity_Kernels& kernels, const Strf_Call& call,
                            Strf_Scratch& scratch, std::span<float> deriv);

// The kernel value of each magnetic domain and of its chirality partner
// (populations not applied), for the magnetic-domain listing.
struct Magnetic_Domain_Values {
    std::vector<float> K, K_Chiral;
};
// The magnetic value M of the reflection of call: the phase's magnetic
// kernel (helix, basis functions or symmetry operators), mixed by the
// chirality fraction (slot 39) or summed over the phase's magnetic domains
// with their populations (both partners with chirality domains), with its
// derivatives added into deriv; terms, when given, receives the domains'
// kernel values (empty without a domain set). BK is not written.
float Magnetic_Intensity_Value(Engine_Job& job, const Intensity_Kernels& kernels, const Strf_Call& call,
                               Strf_Scratch& scratch, std::span<float> deriv, Magnetic_Domain_Values* terms = nullptr);
// The magnetic part M of slot r (1-based) of pattern n into
// BK(MaxPOINT - MaxREFLX + r, n); nothing when BK does not reach the row.
void Store_Magnetic_Part(Engine_Job& job, int pattern, int r, float M);

// ---- The cycle ----------------------------------------------------------------------

// Calc_Integrated_Intensities (and its domain variant, chosen per phase by
// N_Domains): FF and CORR of every reflection of pattern n (1-based), and
// the weighted observations added into the normal equations ne.
void Calc_Integrated_Intensities(Engine_Job& job, int pattern, Normal_Equations& ne,
                                 const Intensity_Kernels& kernels);

// The job's routine for an integrated-intensity pattern in a cycle: the
// calculation above with the engine's kernels, then the agreement factors
// (mode 2) of every phase that takes part.
void Integrated_Intensity_Cycle(Engine_Job& job, int pattern, Normal_Equations& ne, int cycle);

// The weighted sum of the phases' reduced chi-squares of pattern n:
// W_PAT(n) Chi2_Intens(p, n) over the phases with |Irf| = 4.
double Integrated_Intensity_Chi2(const Engine_Job& job, int pattern);

// ---- Agreement factors ------------------------------------------------------------

struct Intensity_Agreement {
    float RF2 = 0.0f, RF2w = 0.0f, RF = 0.0f, Chi2 = 0.0f;
    float RFlip = 0.0f, RFlipW = 0.0f;
    float RF2_Fund = 0.0f, RF2w_Fund = 0.0f, RF_Fund = 0.0f;
    float RF2_Sat = 0.0f, RF2w_Sat = 0.0f, RF_Sat = 0.0f;
    int Observations = 0;
};

// Write_Intensity_Agreement for phase p of pattern n: mode 2 computes, mode
// 0 also reports on the screen and listing, mode 1 writes the factor blocks
// on listing and summary. Stores R_Bragg and Chi2_Intens of (p, n) and
// returns the factors.
Intensity_Agreement Write_Intensity_Agreement(Engine_Job& job, int pattern, int phase, int mode, int cycle);

// ---- Calculated intensity file ---------------------------------------------------

// The file of the calculated intensities of phase p in pattern n (a
// simulation run): the job's code + ".int", with the phase number after the
// code when the job has several phases. Replaced when complete.
std::string Int_File_Name(const Engine_Job& job, int phase);
void Write_Int_File(Engine_Job& job, int phase, int pattern);

}  // namespace kestrel::engine
