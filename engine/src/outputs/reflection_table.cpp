// SPDX-License-Identifier: GPL-3.0-or-later
// The reflection table of the listing: a banner for every phase of every
// pattern and, as the pattern's Ioc asks, one row per reflection with its
// indices, position, calculated and extracted intensities and the widths of
// the phase's profile function. The columns follow the profile function
// (the Voigt-like group 7, 9, 10, 13; the split pseudo-Voigt 11; the
// others), the propagation vectors, the nuclear-plus-magnetic kind and,
// for the Voigt-like group, the abscissa kind.
#include <cmath>
#include <string>

#include "../setup/setup_output.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/reflection_pass.hpp"
#include "kestrel/engine/reflections/records.hpp"

namespace kestrel::engine {
namespace {

using namespace setup_out;

// The three row layouts of the table. One value, taken from columns_of, drives two switches in
// Write_Reflection_Row, the heading's and the row's, so a column added, removed or moved under one
// must be changed in the other too, or titles and numbers no longer line up.
enum class Columns { Voigt, Split, Other };

// Each function number not named here falls through to Other, so a new profile function gets the
// Hw and ETA/M columns until it is given a case of its own.
Columns columns_of(int npr) {
    if (npr == Npr_TCH_PVoigt || npr == 9 || npr == Npr_Tof_Crossover || npr == Npr_Tof_Full) return Columns::Voigt;
    if (npr == Npr_Split_PVoigt) return Columns::Split;
    return Columns::Other;
}

}  // namespace

// Final_Reflection_Pass calls this before it decides whether the phase gets a pass, so a phase
// whose agreement comes from the integrated intensities still shows its banner, with no rows
// below. The phase number k is 1-based and indexes the phase array unchecked here; that caller has
// already held it to 1..NPHT.
void Write_Reflection_Banner(Engine_Job& job, int n, int k) {
    const std::string dashes = " " + std::string(110, '-');
    listing("");
    listing(dashes);
    const std::string& name = job.state.r.phase[static_cast<std::size_t>(k - 1)].Phase_Name;
    listing_f("(2(A,I3),A,A30)", " Pattern#", n, " Phase No: ", k, " Phase name: ", padded(name, 30));
    listing(dashes);
}

// Prints one row from two sources: indices, intensities and sigma come from r, while widths,
// position, d and CORR are read again from the job's arrays at the reflection's slot. So r must be
// filled by phase_pass first and its Slot must still point at the same reflection. The position
// printed is the stored one, not r.Position, which may include the resolution file's zero.
void Write_Reflection_Row(Engine_Job& job, int n, int k, const Final_Reflection& r, int number) {
    const Engine_State& st = job.state;
    const auto& a = job.arrays;
    // Pattern, phase and Slot are all 1-based, the arrays 0-based: Slot 1 reads element 0.
    const int n0 = n - 1, f0 = k - 1, s0 = r.Slot - 1;
    const Pattern_Control& pc = st.r.pattern[static_cast<std::size_t>(n0)];
    const Phase_Control& phc = st.r.phase[static_cast<std::size_t>(f0)];
    const int npr = st.r.phase_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(f0)].Npr;
    const bool vectors = phc.Nvk != 0;
    const bool nuc_mag = std::abs(phc.Jbt) == 10;
    const Columns kind = columns_of(npr);
    auto par = [&](int slot) { return Phase_Param(st, n0, f0, slot); };
    // An array that was not allocated prints as 0 in its column, so the row keeps its layout.
    auto at = [&](const Engine_Array<float>& arr) { return arr.allocated ? Reflection_At(arr, s0, n0) : 0.0f; };
    const float hw = REFS_at(a.REFS, s0, Refs_Fwhm, n0), x0 = REFS_at(a.REFS, s0, Refs_Position, n0);
    const float d = REFS_at(a.REFS, s0, Refs_D, n0);
    const float corr = at(a.CORR), ff = at(a.FF), halfl = at(a.HALFL);

    // The heading is repeated before rows 1, 61, 121 and so on: for number 61, 60 % 60 is 0. This
    // relies on numbers that start at 1 in each phase and rise by one per call. phase_pass raises
    // the number only for reflections it is about to list, so skipped ones cannot swallow a
    // heading.
    if ((number - 1) % 60 == 0) {
        switch (kind) {
        case Columns::Voigt:
            // Propagation vectors are tested before the nuclear-plus-magnetic kind, here and in
            // the rows below. A phase with both gets the vector columns and no Imag.
            if (vectors)
                listing_f("(/,'   No.  Code     H   K   L  IVK  Mult    Hw    2theta/TOF','      Icalc       Iobs      "
                          "Sigma     HwG       HwL       ETA  ','     H1        H2        H3        d-hkl     CORR',/)");
            else if (nuc_mag)
                listing_f("(/,'   No.  Code     H   K   L  Mult     Hw     2theta/TOF','      Icalc       Imag       "
                          "Iobs      Sigma     HwG       HwL     ',' ETA        d-hkl    CORR',/)");
            else if (pc.Uni != 1)
                listing_f("(/,A,A,/)", "   No.  Code     H   K   L  Mult     Hw         2theta",
                          "      Icalc       Iobs      Sigma      HwG     HwL       ETA       d-hkl        CORR");
            else
                listing_f("(/,A,A,/)", "   No.  Code     H   K   L  Mult     Hw     2theta/TOF",
                          "      Icalc       Iobs      Sigma    HwG     HwL     ETA     d-hkl  TOF_alpha  TOF_beta     CORR");
            break;
        case Columns::Split:
            if (vectors)
                listing_f("(/,'   No.  Code     H   K   L  IVK  Mult    Hw    2theta/TOF','      Icalc       Iobs      "
                          "Sigma    HwL     HwR     ETAL','     ETAR     H1      H2      H3      d-hkl     CORR',/)");
            else if (nuc_mag)
                listing_f("(/,'   No.  Code     H   K   L  Mult    Hw    2theta/TOF','      Icalc       Imag       Iobs "
                          "     Sigma    HwL     HwR     ','ETAL     ETAR      d-hkl     CORR',/)");
            else
                listing_f("(/,'   No.  Code     H   K   L  Mult    Hw    2theta/TOF','      Icalc       Iobs      Sigma "
                          "   HwL     HwR     ETAL','    ETAR       d-hkl     CORR',/)");
            break;
        case Columns::Other:
            if (vectors)
                listing_f("(/,'   No.  Code     H   K   L  IVK  Mult      Hw      ETA/M    ','2theta/TOF     Icalc       "
                          "Iobs      Sigma      H1     H2    H3      d-hkl     CORR',/)");
            else if (nuc_mag)
                listing_f("(/,'   No.  Code     H   K   L  Mult      Hw      ETA/M    ','2theta/TOF     Icalc       "
                          "Imag       Iobs      Sigma      d-hkl     CORR',/)");
            else
                listing_f("(/,'   No.  Code     H   K   L  Mult      Hw      ETA/M    ','2theta/TOF     Icalc       "
                          "Iobs      Sigma     StrFactor^2    d-hkl       CORR',/)");
            break;
        }
    }

    switch (kind) {
    case Columns::Voigt: {
        // The Gaussian FWHM of time of flight is kept as its variance.
        const float halfg = at(a.HALFG);
        // FWHM = sqrt(8 ln 2 * variance), with 8 ln 2 = 5.5451775: a variance of 4 gives about
        // 4.71. The absolute value keeps the root real if the variance is negative.
        const float hwg = pc.Uni == 1 ? std::sqrt(std::fabs(5.5451775f * halfg)) : halfg;
        const float eta = at(a.GAM);
        if (vectors) {
            // Both formats take the same 20 values in the same order; only field widths and
            // decimals differ. For time of flight F8.3 leaves room for widths up to 9999.999,
            // where F10.6 ends at 999.999999.
            const char* f = pc.Uni == 1
                                ? "(1X,I6,I4,3X,3I4,I5,I6,F8.3,F12.3,2F11.1,F11.3,3F8.3,3F8.4,F10.6,F14.6)"
                                : "(1X,I6,I4,3X,3I4,I5,I6,F10.6,F12.3,2F11.1,F11.3,3F10.6,3F10.4,F10.6,F14.6)";
            listing_f(f, number, r.Wave, r.H, r.K, r.L, r.Vector, r.Mult, hw, x0, r.Icalc, r.Iobs, r.Sigma_I, hwg, halfl,
                      eta, r.H1, r.H2, r.H3, d, corr);
        } else if (nuc_mag) {
            const char* f = pc.Uni == 1 ? "(1X,I6,I4,3X,3I4,I6,F10.3,F12.3,3F11.1,F11.3,3F8.3,F10.6,F14.6)"
                                        : "(1X,I6,I4,3X,3I4,I6,F10.6,F12.3,3F11.1,F11.3,4F10.6,F14.6)";
            listing_f(f, number, r.Wave, r.H, r.K, r.L, r.Mult, hw, x0, r.Icalc, r.Imag, r.Iobs, r.Sigma_I, hwg, halfl,
                      eta, d, corr);
        } else if (pc.Uni != 1) {
            // The two peak-shape columns, Refs_Alpha and Refs_Beta, appear only in the
            // time-of-flight branch after this one, not with vectors or Imag.
            listing_f("(1X,I6,I4,3X,3I4,I6,F10.6,F12.3,2F11.1,F11.3,3F10.6,F10.6,F14.6)", number, r.Wave, r.H, r.K, r.L,
                      r.Mult, hw, x0, r.Icalc, r.Iobs, r.Sigma_I, hwg, halfl, eta, d, corr);
        } else {
            // The heading's last column is CORR: the row carries it too.
            listing_f("(1X,I6,I4,3X,3I4,I6,F10.3,F12.3,2F11.1,F11.3,3F8.3,3F10.6,F14.6)", number, r.Wave, r.H, r.K, r.L,
                      r.Mult, hw, x0, r.Icalc, r.Iobs, r.Sigma_I, hwg, halfl, eta, d,
                      REFS_at(a.REFS, s0, Refs_Alpha, n0), REFS_at(a.REFS, s0, Refs_Beta, n0), corr);
        }
        break;
    }
    case Columns::Split: {
        // For the split profile the Fwhm cell holds the left width and HALFL the right one. The Hw
        // column shows their mean: 0.10 and 0.14 print as 0.12.
        const float hwl = hw, hwr = halfl, mean = 0.5f * (hw + halfl);
        // Each side's mixing parameter is linear in the position: Shape1 0.4 and X 0.002 at 50
        // give 0.5.
        const float etal = par(phase_slot::Shape1) + par(phase_slot::X) * x0;
        const float etar = par(phase_slot::Etar0) + par(phase_slot::Xr) * x0;
        if (vectors)
            listing_f("(1X,I6,I4,3X,3I4,I5,I6,F8.4,F12.3,2F11.1,F11.3,4F8.4,3F8.4,F10.6,F14.6)", number, r.Wave, r.H, r.K,
                      r.L, r.Vector, r.Mult, mean, x0, r.Icalc, r.Iobs, r.Sigma_I, hwl, hwr, etal, etar, r.H1, r.H2, r.H3,
                      d, corr);
        else if (nuc_mag)
            listing_f("(1X,I6,I4,3X,3I4,I6,F8.3,F12.3,3F11.1,F11.3,4F8.3,F10.6,F14.6)", number, r.Wave, r.H, r.K, r.L,
                      r.Mult, mean, x0, r.Icalc, r.Imag, r.Iobs, r.Sigma_I, hwl, hwr, etal, etar, d, corr);
        else
            listing_f("(1X,I6,I4,3X,3I4,I6,F8.3,F12.3,2F11.1,F11.3,4F8.3,F10.6,F14.6)", number, r.Wave, r.H, r.K, r.L,
                      r.Mult, mean, x0, r.Icalc, r.Iobs, r.Sigma_I, hwl, hwr, etal, etar, d, corr);
        break;
    }
    case Columns::Other: {
        // Functions without a position-dependent shape print Shape1 as it stands.
        float eta = par(phase_slot::Shape1);
        if (npr == Npr_PVoigt || npr == Npr_PVoigt_Axial) eta = par(phase_slot::Shape1) + par(phase_slot::X) * x0;
        // The Pearson exponent varies with 1/x0 and 1/x0^2: at x0 = 50, Shape1 1.5, X 0.1 and Y
        // 0.2 give 0.2 + 1.5 + 0.8 = 2.5. A position of 0 would divide by zero, so it keeps Shape1
        // alone.
        if (npr == Npr_Pearson_VII && x0 != 0.0f)
            eta = par(phase_slot::X) * 100.0f / x0 + par(phase_slot::Shape1) + par(phase_slot::Y) * 10000.0f / (x0 * x0);
        // Only the last of these three rows prints the FF value, under StrFactor^2; the other two
        // use that space for H1 to H3 or Imag.
        if (vectors)
            listing_f("(1X,I6,I4,3X,3I4,I5,I6,2F10.6,F12.3,2F11.1,F11.3,3F8.4,F10.6,F14.6)", number, r.Wave, r.H, r.K, r.L,
                      r.Vector, r.Mult, hw, eta, x0, r.Icalc, r.Iobs, r.Sigma_I, r.H1, r.H2, r.H3, d, corr);
        else if (nuc_mag)
            listing_f("(1X,I6,I4,3X,3I4,I6,2F10.6,F12.3,3F11.1,F11.3,F10.6,F14.6)", number, r.Wave, r.H, r.K, r.L, r.Mult,
                      hw, eta, x0, r.Icalc, r.Imag, r.Iobs, r.Sigma_I, d, corr);
        else
            listing_f("(1X,I6,I4,3X,3I4,I6,2F10.6,F12.3,2F11.1,F11.3,F16.4,F10.6,F14.6)", number, r.Wave, r.H, r.K, r.L,
                      r.Mult, hw, eta, x0, r.Icalc, r.Iobs, r.Sigma_I, ff, d, corr);
        break;
    }
    }
}

}  // namespace kestrel::engine
