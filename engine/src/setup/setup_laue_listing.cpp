// SPDX-License-Identifier: GPL-3.0-or-later
// The listing of a Laue pattern: its intensity files, the range of
// sin(theta)/lambda, the model of the incident spectrum (with the fixed
// histogram read from its file), the absorption model and the detector
// efficiency, with their coefficients and codes.
#include <algorithm>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/setup/laue_listing.hpp"
#include "setup_output.hpp"

namespace kestrel::engine {

using namespace setup_out;

namespace {

// Lists the set-up of one Laue pattern and, on the way, completes part of its state.
// Write_Laue_Pattern_Listing goes through the intensity files, the incident spectrum, the
// absorption and the detector efficiency, choosing what to print by Inc_Spect, Abs_Model and
// Det_Eff; a coefficient in Glb_Value has its code at the same index of Glb_Code. With a fixed
// histogram it also calls read_histogram and stores the fluxes in BK and the wavelengths in
// laue_histogram, and both histogram kinds set the wavelength limits. Leaving the call out would
// therefore lose data as well as text.
constexpr int Histogram_Unit = 12;

// Six values (or codes) from element first of a parameter table.
template <class A>
void row6(std::string_view format, const A& a, std::size_t first) {
    // No bound is checked: the table must reach at least to first + 5.
    listing_f(format, a[first], a[first + 1], a[first + 2], a[first + 3], a[first + 4], a[first + 5]);
}

// The points of a fixed histogram: wavelength and flux of every line that is
// no title ("TIT"), column ("XY") or comment ("!") line. A line whose
// wavelength and flux do not read is left out with a listing line naming it
// (a point without a wavelength would break the order of the histogram).
bool read_histogram(const std::string& name, int p, std::vector<float>& lambda, std::vector<float>& flux) {
    // False means that the file did not open; lines left out later still give true, even if no
    // point remains.
    if (core::unit_open(Histogram_Unit, name, core::Open_Status::Old, core::Open_Action::Read) != 0) {
        Write_Message(" => Error opening the F(L) histogram file: " + name);
        Stop_Warning_Box(" The F(L) histogram file: " + name + " cannot be opened! -> Pattern#" + core::fmt_int(p, 3), 1);
        return false;
    }
    std::string line;
    int number = 0;
    while (core::unit_read_line(Histogram_Unit, line) == 0) {
        // Skipped lines are counted too, so the number in the message is the line's place in the
        // file.
        ++number;
        // Text beyond column 256 is not read.
        if (line.size() > 256) line.resize(256);
        const std::string_view s = core::trim(line);
        // The marks are matched in capitals, and the comparison is made on the trimmed text, so a
        // mark may be indented.
        if (s.substr(0, 1) == "!" || s.substr(0, 2) == "XY" || s.substr(0, 3) == "TIT") continue;
        float l = 0.0f, f = 0.0f;
        const core::Fmt_Target t[] = {&l, &f};
        if (core::list_read(s, t) != 0 || !core::targets_finite(t)) {
            listing(" => Line " + std::to_string(number) + " of the histogram file " + name +
                    " gives no wavelength and flux: left out");
            continue;
        }
        // Both values are stored together or not at all, so lambda[i] and flux[i] belong to the
        // same point. They stay in file order; nothing is sorted here.
        lambda.push_back(l);
        flux.push_back(f);
    }
    core::unit_close(Histogram_Unit);
    return true;
}

}  // namespace

// p counts from 1, and a value outside 1 to NPATT returns without writing anything.
void Write_Laue_Pattern_Listing(Engine_Job& job, int p) {
    if (p < 1 || p > NPATT) return;
    Engine_State& st = job.state;
    const Pattern_Control& c = st.r.pattern[static_cast<std::size_t>(p - 1)];
    // Not const, unlike c and g: the histogram branches write the wavelength limits into it.
    Pattern_Kept& k = st.kept.pattern[static_cast<std::size_t>(p - 1)];
    const Pattern_Params& g = st.r.pattern_params[static_cast<std::size_t>(p - 1)];
    const auto& v = g.Glb_Value;
    const auto& w = g.Glb_Code;

    // 1, 2.
    const int nf = static_cast<int>(k.Intensity_Files.size());
    listing_f("(/,A,I4)", " => Number of Integrated intensity files to be read: ", nf);
    for (int f = 1; f <= nf; ++f)
        listing_f("(A,I4,A)", "      -> File #", f,
                  ":" + std::string(core::trim(k.Intensity_Files[static_cast<std::size_t>(f - 1)])));
    listing_f("(/,A,2F9.5,A)", " => Calculated intensities to be generated in the sinTheta/Lambda range: ", c.Thmin,
              c.Thmax, " reciprocal angstroms");
    listing_f("(A,F9.5,A)", " => The width for indexing is Delta(sinTheta/Lambda): ", k.SinTL_Step,
              " reciprocal angstroms");

    // The incident spectrum.
    const int s = k.Inc_Spect;
    // Values 0, 1 and 2 of s name a model, while from 3 on s is itself the number of histogram
    // points.
    if (s == 0) {
        listing_f("(/,A)", " => Incident spectrum assumed to be constant and equal to 1.0 for all wavelegths");
    } else if (s == 1) {
        listing_f("(/,A)", " => Modelling of incident spectrum with exponential of Chebychev polynomials");
        listing("           Lambda_min          Lambda_max         Lambda_norm  (in angstroms)");
        listing_f("(3F20.5)", k.Lambda_min, k.Lambda_max, k.Lambda_norm);
        listing(" -> Chebychev coefficients and refinement codes:  ");
        // Ten rows of six cover elements 40 to 99, each row of coefficients followed by its row of
        // codes.
        for (std::size_t r = 0; r < 10; ++r) {
            row6("(6F12.5)", v, 40 + 6 * r);
            row6("(6F12.2)", w, 40 + 6 * r);
        }
    } else if (s == 2) {
        std::vector<float> lambda, flux;
        const std::string name(core::trim(k.Histogram_File));
        // Returning here leaves out the absorption and efficiency parts too, and the limits and
        // the stored histogram keep their earlier values.
        if (!read_histogram(name, p, lambda, flux)) return;
        // The fluxes go into the pattern's background column, as many as it holds.
        auto& bk = job.arrays.BK;
        if (bk.allocated && p <= bk.columns()) {
            // A histogram of 3000 points with a column of 2000 puts its first 2000 fluxes in BK,
            // while laue_histogram still receives all 3000 wavelengths.
            const std::size_t n = std::min<std::size_t>(flux.size(), static_cast<std::size_t>(bk.column_size()));
            std::copy_n(flux.begin(), n, bk.column(p - 1));
        }
        // The count and both limits must be taken before lambda is moved into the state below.
        const int nh = static_cast<int>(lambda.size());
        // The limits are the first and last points of the file, so they are the least and greatest
        // wavelengths if the file is in rising order. An empty histogram gives zeros.
        k.Lambda_min = nh > 0 ? lambda.front() : 0.0f;
        k.Lambda_max = nh > 0 ? lambda.back() : 0.0f;
        // The middle of the range: limits of 0.8 and 3.2 give 2.0.
        k.Lambda_norm = 0.5f * (k.Lambda_min + k.Lambda_max);
        st.r.setup.laue_histogram[static_cast<std::size_t>(p - 1)] = std::move(lambda);
        listing_f("(/,A)", " => Modelling of incident spectrum with FIXED Histogram");
        listing("    The histogram is stored in file: " + name);
        listing_f("(A,I5,2(A,F10.5),A)", "    It contains ", nh, " points between Lambda_min =", k.Lambda_min,
                  " and lambda_max =", k.Lambda_max, " angstroms");
    } else if (s >= 3) {
        listing_f("(/,A)", "=> Histogram coefficients for interpolating the incident spectrum ");
        listing("    Wavelength       Flux             Code ");
        // The count is cut to the size of the position table. The wavelengths come from
        // Bkg_Position and the fluxes from element 40 on, the place where model 1 keeps its
        // polynomial coefficients.
        const int n = std::min(s, N_BACKGROUND_POSITIONS);
        for (int d = 0; d < n; ++d)
            listing_f("(2F15.5,F15.2)", c.Bkg_Position[static_cast<std::size_t>(d)],
                      v[static_cast<std::size_t>(40 + d)], w[static_cast<std::size_t>(40 + d)]);
        if (n > 0) {
            // As with the file, the ends of the list become the limits, here after the cut to n
            // points.
            k.Lambda_min = c.Bkg_Position[0];
            k.Lambda_max = c.Bkg_Position[static_cast<std::size_t>(n - 1)];
            k.Lambda_norm = 0.5f * (k.Lambda_min + k.Lambda_max);
        }
    }

    // Absorption.
    if (k.Abs_Model == 0) {
        listing_f("(/,A)", " => No absorption correction (Transmission factor A=1)");
    } else if (k.Abs_Model == 1) {
        listing("!");
        listing(" => Coefficients for modelling the absorption correction");
        listing(" -> A, B, C, D coefficients (exponential) and codes");
        // This model fills elements 12 to 39 without a gap: four exponential coefficients at 12 to
        // 15, twelve horizontal ones at 16 to 27 and twelve vertical ones at 28 to 39. The
        // spectrum starts right after, at 40.
        listing_f("(4F12.5)", v[12], v[13], v[14], v[15]);
        listing_f("(4F12.2)", w[12], w[13], w[14], w[15]);
        listing(" -> Absorption Chebychev coefficients for horizontal variable ");
        for (std::size_t r : {16u, 22u}) {
            row6("(6F12.5)", v, r);
            row6("(6F12.2)", w, r);
        }
        listing(" -> Absorption Chebychev coefficients for vertical variable ");
        for (std::size_t r : {28u, 34u}) {
            row6("(6F12.5)", v, r);
            row6("(6F12.2)", w, r);
        }
        listing(" ");
    } else if (k.Abs_Model == 2) {
        listing_f("(/,A)", " =>  Absorption Coefficients for pseudo-spherical correction ");
        // The six coefficients share elements 12 to 17 with the first ones of model 1, so what
        // those elements mean depends on Abs_Model.
        row6("(6F12.5)", v, 12);
        row6("(6F12.2)", w, 12);
    }

    // Detector efficiency.
    if (k.Det_Eff == 0) {
        listing_f("(/,A)", " => No Efficiency correction (just use 1/cos(Nu))");
    } else if (k.Det_Eff == 1) {
        listing_f("(/,A)", " => Detector Efficiency correction coefficients and codes");
        // The note refers to element 0, the first number of the row that follows.
        if (c.Job == 0 || c.Job == 2) listing(" -> The First coefficient is the synchrotron polarisation: rho ");
        // Twelve coefficients in elements 0 to 11, just below those of the absorption.
        row6("(6F12.5)", v, 0);
        row6("(6F12.2)", w, 0);
        row6("(6F12.5)", v, 6);
        row6("(6F12.2)", w, 6);
    }
}

}  // namespace kestrel::engine
