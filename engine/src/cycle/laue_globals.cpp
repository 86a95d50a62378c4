// SPDX-License-Identifier: GPL-3.0-or-later
// The global coefficients of a Laue pattern in the cycle results: the
// incident spectrum (Chebyshev coefficients or a histogram of fluxes), the
// absorption correction and the detector efficiency, held in the pattern's
// global slots and moved with them (Pattern_Global_Shifts); listed here in
// the listing (7), the spectrum also in the summary (8).
//
// Slots: 1-12 detector efficiency (two rows of six); 13-16 exponential
// absorption A, B, C, D, 17-28 and 29-40 its Chebyshev coefficients of the
// horizontal and vertical variables (two rows of six each), or 13-18 the
// pseudo-spherical absorption; 41-100 the spectrum's Chebyshev coefficients,
// or 41..40+N the fluxes of an N-point histogram whose wavelengths are the
// pattern's point table.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "cycle_lines.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/cycle/cycle_families.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"

namespace kestrel::engine {
namespace {

using cycle_lines::Line;
using cycle_lines::put_text;

// The histogram fluxes fill slots 41..300.
constexpr int First_Spectrum_Slot = 41, Max_Histogram_Points = NGL - First_Spectrum_Slot + 1;

struct Laue_Slots {
    const Pattern_Params& g;
    const std::array<float, NGL>& shift_;
    const std::array<float, NGL>& sigma_;
    double value(int s) const { return g.Glb_Value[static_cast<std::size_t>(s - 1)]; }
    double shift(int s) const { return shift_[static_cast<std::size_t>(s - 1)]; }
    double sigma(int s) const { return sigma_[static_cast<std::size_t>(s - 1)]; }
};

// " Values: ", " Shifts: ", " Sigmas: " of slots first..first+5; the first
// of the three after an empty line when `spaced`.
void row_of_six(const Laue_Slots& v, int first, bool spaced) {
    Line values, shifts, sigmas;
    values.text(" Values: ");
    shifts.text(" Shifts: ");
    sigmas.text(" Sigmas: ");
    for (int s = first; s < first + 6; ++s) {
        values.real(v.value(s));
        shifts.real(v.shift(s));
        sigmas.real(v.sigma(s));
    }
    values.to(Listing_Unit, spaced ? "(/,A,6F12.5)" : "(A,6F12.5)");
    shifts.to(Listing_Unit, "(A,6F12.5)");
    sigmas.to(Listing_Unit, "(A,6F12.5)");
}

void incident_spectrum(const Laue_Slots& v, const Cycle_Call& call, const Pattern_Control& p, int model) {
    if (model == 1) {
        const char* title = " => Chebychev coefficients for modelling the incident spectrum (up to 60 values) ";
        put_text(Listing_Unit, "(A)", title);
        Line rows;
        for (int s = 41; s <= 100; ++s) rows.triple(v.value(s), v.shift(s), v.sigma(s));
        rows.to(Listing_Unit, "(1X,3F12.5,/)");
        if (call.list_sum) {
            put_text(Summary_Unit, "(A)", title);
            Line pairs;
            for (int s = 41; s <= 100; ++s) pairs.real(v.value(s)).real(v.sigma(s));
            pairs.to(Summary_Unit, "(1X,2F12.5,/)");
        }
        return;
    }
    if (model == 2) return;  // the spectrum is read from its file and not refined
    const char* title = " =>  Histogram coefficients for interpolating the incident spectrum ";
    put_text(Listing_Unit, "(A)", title);
    put_text(Listing_Unit, "(A)", "    Wavelength       Flux          Shift          Sigma ");
    // The points the slots and the wavelength table hold.
    const int points = std::min({model, Max_Histogram_Points, static_cast<int>(p.Bkg_Position.size())});
    for (int i = 1; i <= points; ++i) {
        const int s = First_Spectrum_Slot - 1 + i;
        Line()
            .real(p.Bkg_Position[static_cast<std::size_t>(i - 1)])
            .real(v.value(s))
            .real(v.shift(s))
            .real(v.sigma(s))
            .to(Listing_Unit, "(4F15.5)");
    }
    if (call.list_sum) {
        put_text(Summary_Unit, "(A)", title);
        if (points > 0) {
            Line rows;
            for (int i = 1; i <= points; ++i) {
                const int s = First_Spectrum_Slot - 1 + i;
                rows.real(p.Bkg_Position[static_cast<std::size_t>(i - 1)]).real(v.value(s)).real(v.sigma(s));
            }
            rows.to(Summary_Unit, "(3F15.5,/)");
        }
    }
}

void absorption(const Laue_Slots& v, int model) {
    if (model == 1) {
        put_text(Listing_Unit, "(A)", " => Coefficients for modelling the absorption correction");
        put_text(Listing_Unit, "(A)", " ->  A, B, C, D coefficients (exponential) ");
        Line abcd;
        for (int s = 13; s <= 16; ++s) abcd.real(v.value(s));
        abcd.to(Listing_Unit, "(4F12.5)");
        put_text(Listing_Unit, "(A)", " -> Absorption Chebychev coefficients for horizontal variable ");
        row_of_six(v, 17, true);
        row_of_six(v, 23, true);
        put_text(Listing_Unit, "(A)", " -> Absorption Chebychev coefficients for vertical variable ");
        row_of_six(v, 29, true);
        row_of_six(v, 35, true);
        put_text(Listing_Unit, "(A)", " ");
    } else if (model == 2) {
        put_text(Listing_Unit, "(A)", " ");
        put_text(Listing_Unit, "(A)", " -> Absorption Coefficients for pseudo-spherical correction ");
        row_of_six(v, 13, false);
    }
}

void detector_efficiency(const Laue_Slots& v, const Pattern_Control& p) {
    put_text(Listing_Unit, "(A)", " ");
    put_text(Listing_Unit, "(A)", " -> Detector Efficiency correction coefficients ");
    if (p.Job == 0 || p.Job == 2)
        put_text(Listing_Unit, "(A)", "    The First coefficient is the synchrotron polarisation: rho ");
    row_of_six(v, 1, true);
    row_of_six(v, 7, true);
}

}  // namespace

void Laue_Global_Shifts(Engine_Job& job, Cycle_Call& call, int k, const std::array<float, NGL>& shift,
                        const std::array<float, NGL>& sigma) {
    if (k < 1 || k > NPATT) return;
    const std::size_t t = static_cast<std::size_t>(k - 1);
    const Pattern_Control& p = job.state.r.pattern[t];
    const Pattern_Kept& kept = job.state.kept.pattern[t];
    const Laue_Slots v{job.state.r.pattern_params[t], shift, sigma};
    const bool none = kept.Inc_Spect == 0 && kept.Abs_Model == 0 && kept.Det_Eff == 0;
    for (const int unit : {Listing_Unit, Summary_Unit}) {
        if (!(unit == Listing_Unit ? call.list_out : call.list_sum)) continue;
        if (none)
            put_text(unit, "(A)",
                     " => Information about Monochromatic multiphasic single crystals: NO GLOBAL PARAMETERS");
        else
            put_text(unit, "(A,/)", " => Global parameters of Laue pattern");
    }
    if (!call.list_out || none) return;
    incident_spectrum(v, call, p, kept.Inc_Spect);
    absorption(v, kept.Abs_Model);
    if (kept.Det_Eff == 1) detector_efficiency(v, p);
}

void Laue_Global_Shifts(Engine_Job& job, Cycle_Call& call, int k) {
    // The shifts and standard deviations the shift rule gives the slots in
    // this cycle (the slots themselves are moved with the pattern's others).
    std::array<float, NGL> shift{}, sigma{};
    if (k >= 1 && k <= NPATT) {
        const Pattern_Params& g = job.state.r.pattern_params[static_cast<std::size_t>(k - 1)];
        const float r = Relaxation_Factor(job, Relaxation_Family::Global);
        for (std::size_t i = 0; i < static_cast<std::size_t>(NGL); ++i) {
            const int q = g.Glb_Number[i];
            if (q < 1) continue;
            const float m = g.Glb_Code[i];
            shift[i] = m * r * Shift_Of(job, q);
            sigma[i] = std::fabs(m) * std::sqrt(std::fabs(Covariance_Of(job, q, q)));
        }
    }
    Laue_Global_Shifts(job, call, k, shift, sigma);
}

}  // namespace kestrel::engine
