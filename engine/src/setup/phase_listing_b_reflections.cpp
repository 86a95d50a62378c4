// SPDX-License-Identifier: GPL-3.0-or-later
// The reflection step of the run set-up for one phase in one pattern: the
// generation range trimmed against the excluded regions, the anomalous
// column of X-ray intensity data, the source of the reflections and the
// printed reflection list.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kestrel/engine/reflections/generate_reflections.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/setup/phase_listing_b.hpp"

namespace kestrel::engine {

using core::Format;

// Settles where the reflections of a phase in a pattern come from, has them generated or read, and
// lists them. Prepare_Phase_Reflections asks Choose_Reflection_Source for the source and calls the
// generator or the matching reader. Write_Reflection_List finds the slots of the phase from the
// reflection counts, so those must be in place first; it also multiplies the stored intensity
// factor by the multiplicity and so must run only once per phase. Two helpers that need no job
// trim the generation range to the excluded regions and pick the anomalous column from the
// wavelength.
void Trim_Generation_Range(const Pattern_Control& pc, float& lo, float& hi, float& tmin, float& tmax) noexcept {
    lo = pc.Thmin;
    hi = pc.Thmax;
    // The 1 % test below is measured against the upper limit as given, not the trimmed one.
    const float untrimmed_hi = hi;
    const int nex = std::clamp(pc.Nex, 0, IEXCL);
    if (nex > 0) {
        const std::size_t last = static_cast<std::size_t>(nex - 1);
        // Only the first region can move the lower end and only the last the upper end, which
        // relies on regions in ascending order. A range of 5 to 120 with regions 0 to 10 and 110
        // to 130 becomes 10 to 110.
        if (pc.Excl_Low[0] <= lo && lo < pc.Excl_High[0]) lo = pc.Excl_High[0];
        if (pc.Excl_Low[last] < hi && hi <= pc.Excl_High[last]) hi = pc.Excl_Low[last];
    }
    // A range narrower than 1 % of the upper limit counts as not given. With a limit of 120, tmin
    // = tmax = 0 is below 1.2 and takes the whole trimmed range, whereas 20 to 50 is kept.
    if (tmax - tmin < 0.01f * untrimmed_hi) {
        tmin = lo;
        tmax = hi;
    }
    if (tmin <= 0.0f || lo > tmin) tmin = lo;
    if (tmax <= 0.0f || hi < tmax) tmax = hi;
}

// The wavelength decides only if the job word is 0, 2 or 4 in size and Irf is 4 or -4; otherwise
// the caller's default comes back.
int Anomalous_Column(int job_word, int irf, float lambda, int default_column) noexcept {
    const int j = std::abs(job_word);
    if (!((j == 0 || j == 2 || j == 4) && std::abs(irf) == 4)) return default_column;
    // The K-alpha1 wavelengths of Cr, Fe, Cu and Mo bound the columns.
    const float x = lambda + 0.1f;
    if (x > 2.28962f) return 1;
    if (x > 1.93597f) return 2;
    if (x > 1.54051f) return 3;
    if (x > 0.70926f) return 4;
    return 5;
}

// Cry 4 overrides Irf. The sign of Irf matters only for 1: -1 generates, 1 reads a file. An Irf
// such as 5 returns false and leaves source untouched, so the caller must test the result.
bool Choose_Reflection_Source(const Engine_Job& job, int pattern, int phase, Reflection_Source& source) noexcept {
    const Engine_State& s = job.state;
    const int irf = s.r.phase_pattern[static_cast<std::size_t>(pattern - 1)][static_cast<std::size_t>(phase - 1)].Irf;
    if (s.r.run.Cry == 4) {
        source = Reflection_Source::Dmin_Generation;
    } else if (irf == 0 || irf == -1) {
        source = Reflection_Source::Generation;
    } else if (std::abs(irf) == 2 || std::abs(irf) == 3 || irf == 1) {
        source = Reflection_Source::Reflection_File;
    } else if (std::abs(irf) == 4) {
        source = s.r.pattern[static_cast<std::size_t>(pattern - 1)].Uni == 10 ? Reflection_Source::Laue_Intensities
                                                                              : Reflection_Source::Intensity_File;
    } else {
        return false;
    }
    return true;
}

// The flag marked holds back only generation and the reading of a reflection file; the other three
// sources run whatever its value.
void Prepare_Phase_Reflections(Engine_Job& job, int pattern, int phase, bool marked,
                               const Reflection_Readers& readers) {
    Reflection_Source source{};
    if (!Choose_Reflection_Source(job, pattern, phase, source)) {
        Stop_Warning_Box(" Illegal IRF value ", 1);
        return;
    }
    auto call = [&](const std::function<void(Engine_Job&, int, int)>& f) {
        // A reader that was not supplied is skipped, since calling an empty std::function throws.
        if (f) f(job, pattern, phase);
    };
    switch (source) {
        case Reflection_Source::Dmin_Generation: call(readers.Generate_Dmin); break;
        case Reflection_Source::Generation:
            if (!marked) break;
            Write_Message_Value(" => Generating reflections for pattern: ", pattern, 0.0f, 1);
            Write_Message_Value("                          Phase number: ", phase, 0.0f, 1);
            Generate_Reflections(job, pattern, job.dims.MaxREFLX, phase);
            break;
        case Reflection_Source::Reflection_File:
            if (!marked) break;
            Write_Message_Value(" => Reading reflections for pattern: ", pattern, 0.0f, 1);
            Write_Message_Value("                       Phase number: ", phase, 0.0f, 1);
            call(readers.Read_File);
            break;
        case Reflection_Source::Laue_Intensities: call(readers.Read_Laue); break;
        case Reflection_Source::Intensity_File: call(readers.Read_Intensities); break;
    }
}

// Prints the phase's reflections if Ls1 is 1 and applies the multiplicity whether they are printed
// or not. The product comes after the printing, so the listed L-factor does not yet contain it.
void Write_Reflection_List(Engine_Job& job, int pattern, int phase, core::Listing_Records& listing) {
    Engine_State& s = job.state;
    Dynamic_Arrays& a = job.arrays;
    const std::size_t t = static_cast<std::size_t>(pattern - 1);
    const std::size_t n = static_cast<std::size_t>(phase - 1);
    const auto& counts = s.r.reflections.Phase_Reflection_Count[t];
    // Integrated intensities lie at the top of the arrays and are listed
    // with the agreement factors, not in this list of the powder slots.
    if (std::abs(s.r.phase_pattern[t][static_cast<std::size_t>(phase - 1)].Irf) == 4 || s.r.run.Cry == 4) return;
    int start = 0;
    // The phases of a pattern lie one after another. With counts of 120 and 80 for the first two,
    // phase 3 starts at slot 200 and is printed from number 201.
    for (std::size_t q = 0; q < n; ++q) start += std::max(0, counts[q]);
    int count = std::max(0, counts[n]);
    // Stay inside the pattern's arrays whatever the counts say.
    if (!a.IREFS.allocated || !a.REFS.allocated || !a.MLT.allocated ||
        static_cast<std::int64_t>(t) >= a.IREFS.columns())
        return;
    const int extent = static_cast<int>(a.IREFS.extent[0]);
    // start is limited first, so that extent - start below cannot be negative.
    start = std::min(start, extent);
    count = std::min(count, extent - start);

    if (s.r.pattern[t].Ls1 == 1) {
        const bool profile7 = s.r.phase_pattern[t][n].Npr == 7;
        const bool with_vectors = s.r.phase[n].Nvk != 0;
        std::string_view header;
        // The layout depends on the phase, so the format is built at each call. Its fields must
        // match the put calls in the loop, which branch on the same two flags.
        const char* line = nullptr;
        if (profile7 && with_vectors) {
            header = "1No.  Code    H   K   L  IVK    Mult     Hw     2theta/TOF       L-factor       HwL       HwG     ETA ";
            line = "(1X,2I4,3X,3I4,I5,I6,2F12.3,F14.4,3F8.3)";
        } else if (profile7) {
            header = "1No.  Code    H   K   L   Mult      Hw    2theta/TOF       L-factor       HWL       HWG     ETA ";
            line = "(1X,2I4,3X,3I4,I6,2F12.3,F14.4,3F8.3)";
        } else if (with_vectors) {
            header = "(1No.  Code    H   K   L  IVK    Mult      Hw      2theta/TOF       L-factor    d-spacing      TOF_alpha      TOF_Beta";
            line = "(1X,2I4,3X,3I4,I6,I5,2F12.3,4F14.4)";
        } else {
            header = "1No.  Code    H   K   L   Mult       Hw     2theta/TOF       L-factor    d-spacing      TOF_alpha      TOF_Beta";
            line = "(1X,2I4,3X,3I4,I6,2F12.3,4F14.4)";
        }
        static const Format header_format("(A,/)");
        const Format line_format(line);
        const int p0 = static_cast<int>(t);
        for (int slot = start; slot < start + count; ++slot) {
            const int number = slot + 1;
            // The heading comes at numbers 1, 61, 121 and so on, counted through the pattern and
            // not from the start of the phase.
            if ((number - 1) % 60 == 0) {
                listing.put(header);
                listing.write(header_format);
            }
            const Reflection_Code c = Decode_Reflection_Code(Reflection_At(a.IREFS, slot, p0));
            listing.put(static_cast<long long>(number));
            listing.put(static_cast<long long>(c.wavelength));
            listing.put(static_cast<long long>(c.h));
            listing.put(static_cast<long long>(c.k));
            listing.put(static_cast<long long>(c.l));
            if (with_vectors) listing.put(static_cast<long long>(a.IHKL.allocated ? Reflection_At(a.IHKL, slot, p0) : 0));
            listing.put(static_cast<long long>(Reflection_At(a.MLT, slot, p0)));
            listing.put(REFS_at(a.REFS, slot, Refs_Fwhm, p0));
            listing.put(REFS_at(a.REFS, slot, Refs_Position, p0));
            listing.put(REFS_at(a.REFS, slot, Refs_Intensity, p0));
            if (profile7) {
                auto value = [&](const Engine_Array<float>& arr) {
                    return arr.allocated ? Reflection_At(arr, slot, p0) : 0.0f;
                };
                listing.put(value(a.HALFL));
                listing.put(value(a.HALFG));
                listing.put(value(a.GAM));
            } else {
                // A reflection of a 2theta pattern holds sin^2(theta) in its
                // d slot until the cycles put d there: the list shows d,
                // lambda / (2 sin(theta)) of the reflection's wavelength.
                float d = REFS_at(a.REFS, slot, Refs_D, p0);
                // With lambda = 1.54 and a stored sin^2(theta) of 0.25, d is 1.54 / (2 * 0.5) =
                // 1.54. A slot or wavelength of zero or less prints 0 and avoids the division.
                // Only the local copy changes; the array keeps its value.
                if (s.r.pattern[t].Uni == 0) {
                    const float lambda = c.wavelength == 2 ? s.r.pattern[t].Lambda2 : s.r.pattern[t].Lambda1;
                    d = d > 0.0f && lambda > 0.0f ? lambda / (2.0f * std::sqrt(d)) : 0.0f;
                }
                listing.put(d);
                listing.put(REFS_at(a.REFS, slot, Refs_Alpha, p0));
                listing.put(REFS_at(a.REFS, slot, Refs_Beta, p0));
            }
            listing.write(line_format);
        }
    }
    // The Lorentz factor carries the multiplicity from here on.
    for (int slot = start; slot < start + count; ++slot)
        REFS_at(a.REFS, slot, Refs_Intensity, static_cast<int>(t)) *=
            static_cast<float>(Reflection_At(a.MLT, slot, static_cast<int>(t)));
}

}  // namespace kestrel::engine
