// SPDX-License-Identifier: GPL-3.0-or-later
// The microstructure file of a phase in a pattern: its header, one row per
// reflection with the observed and instrumental widths, the sample's
// integral breadths, the apparent size (Scherrer: 1/beta of the size part)
// and the maximum strain (beta d / 2 of the strain part), and the averages
// over the reflections with the spread that measures the anisotropy. The
// controller opens and closes the file (unit 29, through the replacement
// write of the job's files).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "../setup/setup_output.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_controller.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/outputs/microstructure.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"
#include "kestrel/engine/profile/broadening.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {

namespace {

using setup_out::padded;
using setup_out::put;
using setup_out::records;

constexpr float Pi = 3.14159265f;
constexpr float Sqrt_Pi_Ln2 = 2.1289341f;  // sqrt(pi / ln 2)

std::size_t ix(int i) { return static_cast<std::size_t>(i); }

// Integral breadth of a pseudo-Voigt of full width w and mixing e.
float breadth(float w, float e) { return 0.5f * w / (e / Pi + (1.0f - e) / Sqrt_Pi_Ln2); }

// The pseudo-Voigt of Gaussian and Lorentzian widths hg, hl; none (0, 0)
// when both vanish.
void tch(float hg, float hl, float& H, float& eta) {
    // Zero width is the mark for "no broadening" that the callers test with h > 0. The absolute
    // values keep a negative width from cancelling a positive one and passing for none.
    if (std::abs(hg) + std::abs(hl) < 1.0e-6f) {
        H = eta = 0.0f;
        return;
    }
    TCH_pVoigt(hg, hl, H, eta);
}

// Tested before writing only: Write_Mic_Reflections still fills the sums and its returned row when
// the file is closed.
bool mic_open() { return core::unit_is_open(Mic_Unit); }

// The null entries at indices 2, 3 and 4 are places for lines built at run time by
// Write_Mic_Header. A line inserted before them must shift the indices tested there.
const char* const Cw_Header[] = {
    "!  MICRO-STRUCTURAL ANALYSIS FROM KESTREL (still under development!)",
    "!  ==================================================================",
    nullptr,  // pattern and phase
    nullptr,  // code
    nullptr,  // date
    "!  Micro-structural analysis based in the parameters used in the input control file PCR",
    "!  The values are given for each individual reflection in order to take into account eventual anisotropic "
    "broadening",
    "!  In some cases the comment \"<- Resolution limited\" appears, this means that the reflection is not broadened",
    "!  In such a case the items are: s, HGo, HGi, HLo, HLi, HG^2, HL, h, k, l, ivk",
    "!  If negative values for HG^2 or HL are calculated, the resolution may be wrong",
    "!   ",
    "!  A summary of Micro-structural model is given at the end of the file.",
    "!  FWHM (HG, HL, ...) are given in the same unit as that of the scattering variable",
    "!  Integral breadths (Beta) are given in reciprocal lattice units (1/angstroms) x 1000",
    "!  Apparent sizes are given in the same units as lambda (angstroms) (Scherrer Formula)",
    "!  Strains are given in %% (x 10000) (Strain= e = 1/2 * beta * d)",
    "!  The strain here correspond to 1/4 of the apparent strain defined by Stokes and Wilson",
    "!  It is the so-called Maximum (upper limit) strain, related by a constant factor to the ",
    "!  root-mean-square-strain (RMSS). In case of Gaussian distribution; e(RMS)=SQRT(2/pi) e ",
    "!",
    "!  An apparent size equal to 99999 means no size broadening",
    "!  The following items are output:",
    "!     s=1/d : reciprocal distance,   HGo, HGi: observed and instrumental Gaussian FWHM    ",
    "!                                    HLo, HLi: observed and instrumental Lorentzian FWHM    ",
    "!     betaG, betaL, beta: Gaussian, Lorentzian and total Sample Integral Breadth   ",
    "!      ",
    "!     \"beta\" is calculated using the De Keijser formula (J. Appl. Cryst. 15, 308-314 (1982))  ",
    "!     For internal calculations we use beta_TCH  (see below)  ",
    "!      ",
    "!     betaVo, HpVo,  eta: Integral Breadth, FWHM and eta values of the total observed pseudo-Voigt profile ",
    "!      ",
    "!     The apparent sizes/strains are calculated for each reflection using the formula:  ",
    "!      ",
    "!      App-size (Angstroms) =  1/(Beta-size)",
    "!      Max-strain (%%) =  1/2 (Beta-strain) * d(hkl) = 1/4 eta(app-strain Stokes-Wilson)",
    "!      ",
    "!      (Beta-size) is obtained from the size parameters contributing to the FWHM:",
    "!              FWHM^2 (G-size) = Hgz^2 = IG/cos^2(theta)",
    "!              FWHM   (L-size) = Hlz   = ( Y + F(Sz))/cos(theta) ",
    "!     (Beta-strain) is obtained from the strain parameters contributing to the FWHM: ",
    "!              FWHM^2 (G-strain) = Hgs^2 =   = (U+[(1-z)DST]^2) tan^2(theta) ",
    "!              FWHM   (L-strain) = Hls   = (X+ z DST) tan(theta) ",
    "!      ",
    "!       In both cases (H,eta) are calculated from TCH formula and then Beta-pV is calculated",
    "!                beta-pV= 0.5*H/( eta/pi+(1.0-eta)/sqrt(pi/Ln2))",
    "!      ",
    "!      The standard deviations appearing in the global average apparent size and strain is",
    "!      calculated using the different reciprocal lattice directions. ",
    "!      It is a measure of the degree of anisotropy, not of the estimated error!",
    "!      ",
    "!    s=1/d     HGo       HGi       HLo       HLi       betaG     betaL      beta    betaVo  App-size Max-strain"
    "    h     k     l     twtet/TOF       HpVo     eta     Icalc     Iobs   Beta_TCH",
};

}  // namespace

// Starts a new table for pattern n and phase k, both counted from 1. It must run before the
// reflections of that pair, whose sums would otherwise be added to those of the pair before.
void Write_Mic_Header(Engine_Job& job, int n, int k) {
    Final_Output_Records& rec = job.state.r.final_outputs;
    // The reset stands before the test for an open file because the sums are gathered without a
    // file as well.
    rec.Mic = Mic_Sums{};
    if (!mic_open()) return;
    const Pattern_Control& pc = job.state.r.pattern[ix(n - 1)];
    const Engine_Session& ses = engine_session();
    if (pc.Uni == 0) {
        // Guards the index tests in the loop: a line added to or taken from the header stops the
        // build until the positions are looked at again.
        static_assert(std::size(Cw_Header) == 51);
        for (std::size_t i = 0; i < std::size(Cw_Header); ++i) {
            if (i == 2)
                put(Mic_Unit, records("(A,I3,A,I3,1X,A30)", "!  Pattern No:", n, " Phase No: ", k,
                                      padded(job.state.r.phase[ix(k - 1)].Phase_Name, 30)));
            else if (i == 3)
                put(Mic_Unit, "!  Code of PCR-file: " + padded(ses.files.Control_Code, 512));
            else if (i == 4)
                put(Mic_Unit, "!  Date and Time   : " + padded(ses.timing.Date_Time_Line, 70));
            else
                put(Mic_Unit, Cw_Header[i]);
        }
    } else if (pc.Uni == 1) {
        put(Mic_Unit, "!   Microstructural analysis not available at present for T.O.F.");
    }
}

// Takes one reflection from stored widths to a table row: the instrumental part is removed from
// the observed widths, while size and strain come from the refined parameters. n and r count from
// 1; icalc and iobs are only printed. Size and strain reach Write_Mic_Summary through the shared
// sums, the row goes back to the caller.
Mic_Row Write_Mic_Reflections(Engine_Job& job, int n, int r, float icalc, float iobs) {
    Engine_State& st = job.state;
    const Dynamic_Arrays& a = job.arrays;
    Mic_Sums& sums = st.r.final_outputs.Mic;
    Mic_Row row;
    const int n0 = n - 1, s0 = r - 1;
    const Pattern_Control& pc = st.r.pattern[ix(n0)];
    const Reflection_Code c = Decode_Reflection_Code(Reflection_At(a.IREFS, s0, n0));
    // The decoded phase is forced into 1..NPHT, so f0 is a valid index whatever the code holds.
    const int f0 = std::clamp(c.phase, 1, NPHT) - 1;
    const Phase_Control& phc = st.r.phase[ix(f0)];
    const int ivk = a.IHKL.allocated ? Reflection_At(a.IHKL, s0, n0) : 0;
    // Kept as floats because a propagation vector can make the indices fractional.
    core::Vec3<float> hkl{static_cast<float>(c.h), static_cast<float>(c.k), static_cast<float>(c.l)};
    const auto& vectors = st.r.vectors[ix(f0)].Value;
    // ivk counts from 1 and is checked against the stored vectors before use. Reflection 1 0 0
    // with vector (0, 0, 0.5) becomes 1 0 0.5.
    const bool satellite = phc.Nvk != 0 && ivk > 0 && ivk <= static_cast<int>(vectors.size());
    if (satellite)
        for (int j = 0; j < 3; ++j) hkl[ix(j)] += vectors[ix(ivk - 1)][ix(j)];

    const float T = REFS_at(a.REFS, s0, Refs_Position, n0);
    const float H = REFS_at(a.REFS, s0, Refs_Fwhm, n0);
    const float d = REFS_at(a.REFS, s0, Refs_D, n0);
    const float eta = Reflection_At(a.GAM, s0, n0);
    const float s = d != 0.0f ? 1.0f / d : 0.0f, s2 = s * s;
    // Still in the unit of H; the factor f below turns it into reciprocal angstroms.
    const float beta_vo0 = breadth(H, eta);

    // Observed and instrumental widths.
    float HGo = Reflection_At(a.HALFG, s0, n0), HLo = Reflection_At(a.HALFL, s0, n0), HGi = 0.0f, HLi = 0.0f;
    // For constant wavelength HALFG and HALFL are used as widths directly, while GGI holds a
    // square and needs the root. The max keeps a negative value from giving NaN.
    if (pc.Uni == 0) {
        HGi = std::sqrt(std::max(Reflection_At(a.GGI, s0, n0), 0.0f));
        HLi = Reflection_At(a.CCI, s0, n0);
    } else if (pc.Uni == 1) {
        const Irf_Pattern_Data& irf = st.r.irf.pattern[ix(n0)];
        // Here HALFG is a variance, and 2.35482 turns a standard deviation into a full width at
        // half maximum: a stored 4 gives 2.35482 * 2 = 4.71.
        HGo = 2.35482f * std::sqrt(std::max(Reflection_At(a.HALFG, s0, n0), 0.0f));
        // The instrumental variance is a polynomial in d squared, while the Lorentzian width below
        // is one in d.
        HGi = 2.35482f * std::sqrt(std::max(irf.Sig0_i + irf.Sig1_i * d * d + irf.Sig2_i * d * d * d * d, 0.0f));
        HLi = irf.Gamma0_i + irf.Gamma1_i * d + irf.Gamma2_i * d * d;
    }
    // The sample's part; negative widths mean the resolution limits it.
    const float HG2 = HGo * HGo - HGi * HGi, HL = HLo - HLi;
    // Gaussian widths subtract as squares, Lorentzian ones directly: HGo = 0.10 and HGi = 0.06
    // leave HG2 = 0.0064, a sample width of 0.08. One negative part is enough to stop here, while
    // exact zeros go on.
    if (HG2 < 0.0f || HL < 0.0f) {
        // The counters are not raised on this path, so such a reflection stays out of both
        // averages.
        row.Resolution_Limited = row.No_Size = row.No_Strain = true;
        if (mic_open())
            put(Mic_Unit, records("(7F8.4,3I6,I6,A)", s, HGo, HGi, HLo, HLi, HG2, HL, c.h, c.k, c.l, ivk,
                                  " <- Resolution limited"));
        return row;
    }
    if (pc.Uni != 0) {
        // Counted, with nothing to add: no size or strain model here.
        ++sums.N_Size;
        ++sums.N_Strain;
        return row;
    }
    float Hs = 0.0f, etas = 0.0f;
    // The sample's two parts are joined into one pseudo-Voigt, whose breadth becomes the last
    // column, Beta_TCH. It rests on the measured difference and not on the size and strain
    // parameters.
    tch(std::sqrt(std::abs(HG2)), HL, Hs, etas);
    const float beta_tch0 = breadth(Hs, etas);

    // Strain and size terms, and the reflection's own broadening.
    const Microstructure_Input micro = Microstructure_Input_Of(job, n0, f0, 1);
    Micro_Reflection mr;
    mr.Number = r;
    mr.Satellite = ivk;
    mr.Fhasen = a.FHASEN.allocated ? Reflection_At(a.FHASEN, s0, n0) : 0.0f;
    const auto& gr = st.kept.structure[ix(f0)].Cell.GR;
    // STRAIN gives a squared width, so its root is taken where a width is needed; the size term is
    // used as a width directly.
    const float dst2 = STRAIN(micro, mr, hkl, s2, gr);
    const float fsz = Size_Broadening(micro, mr, hkl, s2, gr);
    auto par = [&](int slot) { return Phase_Param(st, n0, f0, slot); };
    float dhg2 = 0.0f, dhl = 0.0f;
    // The lowest bit of SPEC_REF marks a reflection with shifts of its own, found from the slot in
    // ICOD: icod = 20 reads slots 23 and 24. The range test covers the higher slot, so both reads
    // stay within MPAR. The Gaussian shift joins the strain part below, the Lorentzian one the
    // size part.
    if (a.SPEC_REF.allocated && (Reflection_At(a.SPEC_REF, s0, n0) & 1) != 0) {
        const int icod = Reflection_At(a.ICOD, s0, n0);
        if (icod >= 1 && icod + 4 <= MPAR) {
            dhg2 = par(icod + 3);
            dhl = par(icod + 4);
        }
    }

    // Constant wavelength.
    const float theta = T / 2.0f * Pi / 180.0f;
    const float tn = std::tan(theta), cs = std::cos(theta);
    // z divides the strain between the two shapes. With z = 0.3 and dst2 = 0.04, whose root is
    // 0.2, the Lorentzian share is 0.06 and the Gaussian one 0.7 * 0.2 = 0.14.
    const float z = par(phase_slot::Strain_Xi);
    // The sum under the root can turn negative when refined parameters do; the absolute value
    // keeps the width a real number.
    const float hgs = tn * std::sqrt(std::abs(dhg2 + par(phase_slot::U) + (1.0f - z) * (1.0f - z) * dst2));
    const float hls = tn * (z * std::sqrt(std::abs(dst2)) + par(phase_slot::X));
    // Size broadening grows as 1 / cos(theta) and strain broadening as tan(theta), which is why
    // the two sets of widths are built apart.
    const float hgz = std::sqrt(std::abs(par(phase_slot::GauSiz))) / cs;
    const float hlz = (dhl + fsz + par(phase_slot::Y)) / cs;
    float h_strain = 0.0f, e_strain = 0.0f, h_size = 0.0f, e_size = 0.0f;
    // Strain and size each get a profile of their own, so each breadth can be read without the
    // other.
    tch(hgs, hls, h_strain, e_strain);
    tch(hgz, hlz, h_size, e_size);
    const float lambda = pc.Lambda1;
    // From 1/d = 2 sin(theta)/lambda, a width in degrees 2 theta times (pi/180) cos(theta)/lambda
    // is a width in 1/d. For 0.1 degrees, theta = 30 degrees and lambda = 1.5 that is about
    // 0.00101.
    const float f = (Pi / 180.0f) * cs / lambda;
    const float betaG = std::sqrt(std::abs(std::pow(0.018578455f * HGo, 2.0f) - std::pow(0.018578455f * HGi, 2.0f))) *
                        cs / lambda;
    const float betaL = 0.027415568f * HL * cs / lambda;
    const float betaVo = f * beta_vo0, betaTCH = f * beta_tch0;
    float beta = betaL;
    // kk divides by betaG, so a vanishing Gaussian part keeps beta = betaL. At the other end,
    // betaL = 0 gives kk = 0, a divisor of 0.5 * sqrt(4) = 1 and so beta = betaG.
    if (betaG > 1.0e-8f) {
        const float kk = std::abs(betaL / (std::sqrt(Pi) * betaG));
        beta = betaG / ((-std::sqrt(Pi) / 2.0f - 0.234f * std::exp(-2.176f * kk)) * kk +
                        0.5f * std::sqrt(Pi * kk * kk + 4.0f));
    }
    const float b_size = h_size > 0.0f ? f * breadth(h_size, e_size) : 0.0f;
    // The negated test also catches NaN. Breadths under 1.0e-5 would mean sizes above 100000, so
    // they are given the 99999 that the header explains as no size broadening, and they are not
    // averaged.
    if (!(b_size >= 1.0e-5f)) {
        row.App_Size = 99999.0f;
        row.No_Size = true;
    } else {
        // A size breadth of 0.002 gives an apparent size of 500 angstroms.
        row.App_Size = 1.0f / b_size;
        sums.Size += row.App_Size;
        // The cast makes the product double; squares of large sizes would lose digits in float,
        // and the summary subtracts nearly equal numbers.
        sums.Size2 += static_cast<double>(row.App_Size) * row.App_Size;
        ++sums.N_Size;
    }
    const float b_strain = h_strain > 0.0f ? f * breadth(h_strain, e_strain) : 0.0f;
    if (!(b_strain >= 1.0e-5f)) {
        row.Max_Strain = 0.0f;
        row.No_Strain = true;
    } else {
        // Half of breadth times d, scaled by 10000 as the header states: a breadth of 0.001 with d
        // = 2 gives 10.
        row.Max_Strain = 0.5f * b_strain * d * 1.0e4f;
        sums.Strain += row.Max_Strain;
        sums.Strain2 += static_cast<double>(row.Max_Strain) * row.Max_Strain;
        ++sums.N_Strain;
    }
    // Sums and row are complete at this point, so a closed file costs only the printed line.
    if (!mic_open()) return row;
    // Satellites print their indices as F6.2 and other reflections as I6; the equal field widths
    // keep the columns in line. Breadths are multiplied by 1000 to agree with the header.
    if (satellite)
        put(Mic_Unit, records("(9F10.4,F10.2,F10.4,3F6.2,2X,3F8.4,2F10.2,F10.4)", s, HGo, HGi, HLo, HLi,
                              1000.0f * betaG, 1000.0f * betaL, 1000.0f * beta, 1000.0f * betaVo, row.App_Size,
                              row.Max_Strain, hkl[0], hkl[1], hkl[2], T, H, eta, icalc, iobs, 1000.0f * betaTCH));
    else
        put(Mic_Unit, records("(9F10.4,F10.2,F10.4,3I6,2X,3F8.4,2F10.2,F10.4)", s, HGo, HGi, HLo, HLi,
                              1000.0f * betaG, 1000.0f * betaL, 1000.0f * beta, 1000.0f * betaVo, row.App_Size,
                              row.Max_Strain, c.h, c.k, c.l, T, H, eta, icalc, iobs, 1000.0f * betaTCH));
    return row;
}

// Averages what the reflections added since the last Write_Mic_Header, so it has to come after
// them and while the file is still open.
void Write_Mic_Summary(Engine_Job& job, int n, int k) {
    if (!mic_open()) return;
    const Mic_Sums& m = job.state.r.final_outputs.Mic;
    // Only profile type 7 gets the averages; for other types the table ends without a summary.
    if (job.state.r.phase_pattern[ix(n - 1)][ix(k - 1)].Npr != 7) return;
    auto reasons = [](const char* what) {
        put(Mic_Unit, "  Possible reasons: (1) The broadening of reflections is resolution limited");
        put(Mic_Unit, std::string("                    (2) No ") + what + " parameter has been refined");
        put(Mic_Unit, "                    (3) The resolution function is not properly given");
    };
    // The count is also the divisor, so a phase without any counted reflection gets the list of
    // reasons instead.
    if (m.N_Size >= 1) {
        // The spread is the root of the mean square less the squared mean: sizes 100 and 300 give
        // a mean of 200 and sqrt(50000 - 40000) = 100. With equal sizes rounding can leave a tiny
        // negative difference, hence the absolute value.
        const double mean = m.Size / m.N_Size, dev = std::sqrt(std::abs(m.Size2 / m.N_Size - mean * mean));
        put(Mic_Unit, "");
        put(Mic_Unit, records("(A,F9.2,A,F9.2,A)", "  Average apparent size   and standard deviation (anisotropy): ",
                              mean, " (", dev, ")"));
    } else {
        put(Mic_Unit, "");
        put(Mic_Unit, "  Average apparent size cannot be calculated (no size broadening)! ");
        reasons("size");
    }
    // Strain has its own count, since a reflection may show size broadening without strain, or the
    // reverse.
    if (m.N_Strain >= 1) {
        const double mean = m.Strain / m.N_Strain, dev = std::sqrt(std::abs(m.Strain2 / m.N_Strain - mean * mean));
        put(Mic_Unit, records("(A,F9.4,A,F9.4,A)", "  Average maximum strain and standard deviation (anisotropy): ",
                              mean, " (", dev, ")"));
    } else {
        put(Mic_Unit, "");
        put(Mic_Unit, "  Average apparent strain cannot be calculated! ");
        reasons("strain");
    }
}

}  // namespace kestrel::engine
