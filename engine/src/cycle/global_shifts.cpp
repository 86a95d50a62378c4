// SPDX-License-Identifier: GPL-3.0-or-later
// The global and background parameters of a pattern in the cycle results:
// all 300 slots moved by the shift rule, the wavelength and intensity ratio
// taken over, the microabsorption checks, the calibration constants the
// profile uses, the background checks, and their lines in the listing (7),
// the summary (8) and the parameter file (2).
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "cycle_lines.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/cycle/cycle_families.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/services.hpp"

namespace kestrel::engine {
namespace {

using cycle_lines::Line;
using cycle_lines::put_text;

// The pattern's slots with the shifts and standard deviations listed for
// them in this cycle (slot s at [s - 1]).
struct Global_Slots {
    Pattern_Params& g;
    std::array<float, NGL> Glb_Shift{}, Glb_Sigma{};
    float& value(int s) { return g.Glb_Value[static_cast<std::size_t>(s - 1)]; }
    float& multiplier(int s) { return g.Glb_Code[static_cast<std::size_t>(s - 1)]; }
    bool refined(int s) const { return g.Glb_Number[static_cast<std::size_t>(s - 1)] != 0; }
    float shift(int s) const { return Glb_Shift[static_cast<std::size_t>(s - 1)]; }
    float& sigma(int s) { return Glb_Sigma[static_cast<std::size_t>(s - 1)]; }
    // Value, shift and standard deviation of slots first..last to l.
    void triples(Line& l, int first, int last) {
        for (int s = first; s <= last; ++s) l.real(value(s)).real(shift(s)).real(sigma(s));
    }
    void pairs(Line& l, int first, int last) {
        for (int s = first; s <= last; ++s) l.real(value(s)).real(sigma(s));
    }
    void values(Line& l, int first, int last) {
        for (int s = first; s <= last; ++s) l.real(value(s));
    }
    void sigmas(Line& l, int first, int last) {
        for (int s = first; s <= last; ++s) l.real(sigma(s));
    }
};

// A group of slots listed with value, shift and standard deviation (listing)
// or value and standard deviation (summary), one slot a line.
void listing_rows(Global_Slots& gs, std::string_view head, int first, int last, std::string_view format) {
    Line l;
    if (!head.empty()) l.text(std::string(head));
    gs.triples(l, first, last);
    l.to(Listing_Unit, format);
}
void summary_rows(Global_Slots& gs, std::string_view head, int first, int last, std::string_view format) {
    Line l;
    if (!head.empty()) l.text(std::string(head));
    gs.pairs(l, first, last);
    l.to(Summary_Unit, format);
}
// "BACK " (or another label) with the values of the slots, then "SIGM "
// with their standard deviations.
void parameter_pair(Global_Slots& gs, std::string_view label, int first, int last) {
    Line v, s;
    v.text(std::string(label));
    gs.values(v, first, last);
    v.to(Parameter_Unit, "(A,6G12.4)");
    s.text("SIGM ");
    gs.sigmas(s, first, last);
    s.to(Parameter_Unit, "(A,6G12.4)");
}

// Microabsorption: P0 above 1, then the first negative of P0, Cp, Tau, go
// back by their listed shift with their multipliers halved.
void microabsorption_checks(Global_Slots& gs) {
    auto set_back = [&](int s) {
        gs.value(s) -= gs.shift(s);
        gs.multiplier(s) *= 0.5f;
    };
    if (gs.value(10) > 1.0f) {
        set_back(10);
        Write_Message(" Warning! Microabsorption parameter P0 > 1, fixed to previous value !");
        Line()
            .text(" ----> Warning! Microabsorption parameter P0 >1 !")
            .text("       Program is fixing P0 to previous value (s.d. unreliable)")
            .to(Listing_Unit, "(/,A,/,A)");
    }
    for (int s = 10; s <= 12; ++s) {
        if (gs.value(s) >= 0.0f) continue;
        set_back(s);
        Write_Message(" Warning! Some microabsorption parameter < 0");
        Write_Message(" Program is fixing such parameters to previous values! ");
        Line()
            .text(" ----> Warning! Some microabsorption parameter is negative!")
            .text("    Program is fixing such parameters to previous values (s.d. unreliables)")
            .to(Listing_Unit, "(/,A,/,A)");
        break;
    }
}

// The background kinds by the magnitude of Nba and the sign given. Nba -3
// is the 12-coefficient polynomial, which reads no background file, though
// one list of the background-file kinds names -3 among them: a file read
// there would give a second background to a job that has one.
enum class Background_Kind { None, Polynomial6, Polynomial_Debye, File, Polynomial12, Cosine, Chebyshev };
Background_Kind background_kind(const Pattern_Control& p) {
    const bool negative = p.Nba_Sign == -1;
    switch (p.Nba) {
    case 0: return Background_Kind::Polynomial6;
    case 1: return negative ? Background_Kind::Polynomial_Debye : Background_Kind::File;
    case 3: return negative ? Background_Kind::Polynomial12 : Background_Kind::None;
    case 4: return negative ? Background_Kind::Cosine : Background_Kind::None;
    case 5: return negative ? Background_Kind::Chebyshev : Background_Kind::None;
    default: return Background_Kind::None;
    }
}

// Background points with refined heights: the positive counts of 2 and more
// (and 6 and more given negative) that the background interpolates. The
// reader raises Bkg_Refined also for a background without points (VARY
// backgd with Nba 0, a polynomial); read alone, the flag would make that
// polynomial an interpolation between points that do not exist. The flag
// therefore counts only with points, here as in the calculation, and a
// polynomial background gets no "linear interpolation" header.
bool background_by_points(const Pattern_Control& p) {
    return p.Bkg_Refined != 0 && p.Nba >= 2 && (p.Nba_Sign != -1 || p.Nba >= 6);
}

// Slots of the background heights (14 up) and of the user-given profiles
// (291 up) stay inside their ranges of the 300 slots.
constexpr int Last_Height_Slot = 290, First_Profile_Slot = 291, Max_Profiles = 10;

void user_profiles(Global_Slots& gs, const Cycle_Call& call, int nprof) {
    const int last = First_Profile_Slot - 1 + nprof;
    const char* head = " => Additional background coefficients (linear combination of user-given profiles)";
    if (call.list_out) listing_rows(gs, head, First_Profile_Slot, last, "(A,/,1(5X,3F15.6))");
    if (call.list_sum) summary_rows(gs, head, First_Profile_Slot, last, "(A,/,1(29X,2F15.6))");
}

// Polynomial, cosine and Chebyshev coefficients: groups of six slots from
// slot 14; the parameter file takes the first two groups.
void coefficient_groups(Global_Slots& gs, const Cycle_Call& call, bool rpa, std::string_view head7,
                        std::string_view head8, int groups) {
    if (call.list_out) {
        listing_rows(gs, head7, 14, 19, "(A,/,1(5X,3G12.5))");
        for (int g = 1; g < groups; ++g) listing_rows(gs, {}, 14 + 6 * g, 19 + 6 * g, "(5X,3G12.5)");
    }
    if (call.list_sum) {
        summary_rows(gs, head8, 14, 19, "(A,/,1(29X,2G12.5))");
        for (int g = 1; g < groups; ++g) summary_rows(gs, {}, 14 + 6 * g, 19 + 6 * g, "(29X,2G12.5)");
        put_text(Summary_Unit, "(A)", " ");
    }
    if (rpa)
        for (int g = 0; g < std::min(groups, 2); ++g) parameter_pair(gs, "BACK ", 14 + 6 * g, 19 + 6 * g);
}

void debye_terms(Global_Slots& gs, const Cycle_Call& call, bool rpa) {
    const char* head = " => Background Debye-Parameters ==>";
    if (call.list_out) {
        Line l;
        l.text(head).text("     Bc       DBc       SBc           d       Dd        Sd");
        for (int i = 1; i <= 6; ++i) {
            gs.triples(l, 25 + i, 25 + i);
            gs.triples(l, 31 + i, 31 + i);
        }
        l.to(Listing_Unit, "(/,A,/,/,A,/,/,1(3F10.4,2X,3F10.4))");
    }
    if (call.list_sum) {
        Line l;
        l.text(head).text("      Bc        SBc            d       Sd");
        for (int i = 1; i <= 6; ++i) {
            gs.pairs(l, 25 + i, 25 + i);
            gs.pairs(l, 31 + i, 31 + i);
        }
        l.to(Summary_Unit, "(/,A,/,/,A,/,/,1(2F10.4,2X,2F10.4))");
        put_text(Summary_Unit, "(A)", " ");
    }
    if (rpa) {
        parameter_pair(gs, "BACQ ", 26, 31);
        parameter_pair(gs, "BACD ", 32, 37);
    }
}

void transforming_coefficients(Global_Slots& gs, const Cycle_Call& call, bool rpa) {
    // An abscissa stretch beyond 0.1 or shift beyond 3 goes back to 0, its
    // listed standard deviation flagging it.
    if (gs.refined(16) && std::fabs(gs.value(16)) > 0.1f) {
        gs.value(16) = 0.0f;
        gs.sigma(16) = 0.9999f;
    }
    if (gs.refined(17) && std::fabs(gs.value(17)) > 3.0f) {
        gs.value(17) = 0.0f;
        gs.sigma(17) = 0.9999f;
    }
    if (call.list_out) listing_rows(gs, " => Background transforming coefficients ==>", 14, 17, "(/,A,/,1(10X,3F16.6))");
    if (call.list_sum) {
        Line l;
        l.text(" => Background transforming coefficients  ==>")
            .text("         a/Sa          b/Sb          c/Sc          d/Sd ");
        gs.values(l, 14, 17);
        gs.sigmas(l, 14, 17);
        l.to(Summary_Unit, "(/,A,/,/,A,/,/,4(F14.5),/,4(F14.5))");
        put_text(Summary_Unit, "(A)", " ");
    }
    if (rpa) parameter_pair(gs, "BACT ", 14, 17);
}

void background(Global_Slots& gs, const Pattern_Control& p, const Cycle_Call& call, bool rpa) {
    if (background_by_points(p)) {
        const int last = std::min(13 + p.Nba, Last_Height_Slot);
        const char* head = " => Background Parameters (linear interpolation)  ==>";
        if (call.list_out) {
            Line l;
            l.text(head);
            gs.triples(l, 14, last);
            l.to(Listing_Unit, "(A,/,1(5X,3G15.6))");
        }
        if (call.list_sum) {
            Line l;
            l.text(head);
            gs.pairs(l, 14, last);
            l.to(Summary_Unit, "(A,/,1(29X,2G15.6))");
        }
    }
    const bool profiles = p.MORE == 2 || p.MORE == 3;
    const int nprof = std::clamp(p.N_Back_Profiles, 0, Max_Profiles);
    const Background_Kind kind = background_kind(p);
    switch (kind) {
    case Background_Kind::Polynomial6:
    case Background_Kind::Polynomial_Debye:
        coefficient_groups(gs, call, rpa, " => Background Polynomial Parameters ==>",
                           " => Background Polynomial Parameters ==>", 1);
        if (kind == Background_Kind::Polynomial_Debye) debye_terms(gs, call, rpa);
        break;
    case Background_Kind::Polynomial12:
        coefficient_groups(gs, call, rpa, " => Background Polynomial Parameters ==>",
                           " => Background Polynomial Parameters ==>", 2);
        break;
    case Background_Kind::File:
        if (profiles) user_profiles(gs, call, nprof);
        transforming_coefficients(gs, call, rpa);
        break;
    case Background_Kind::Cosine:
        coefficient_groups(gs, call, rpa, " =>  Cosine Revavuz Background Parameters ==>",
                           " => Cosine Revavuz Background Parameters ==>", 3);
        break;
    case Background_Kind::Chebyshev:
        coefficient_groups(gs, call, rpa, " =>  Chebychev Polynomials Background Parameters ==>",
                           " => Chebychev Polynomials Background Parameters ==>", 4);
        break;
    case Background_Kind::None: break;
    }
    if (profiles && kind != Background_Kind::File) user_profiles(gs, call, nprof);
}

// One calibration slot: listing with value, shift, sigma; summary with
// value, sigma.
void calibration_line(Global_Slots& gs, const Cycle_Call& call, int s, std::string_view label,
                      std::string_view format7, std::string_view format8) {
    if (call.list_out) {
        Line l;
        l.text(std::string(label));
        gs.triples(l, s, s);
        l.to(Listing_Unit, format7);
    }
    if (call.list_sum) {
        Line l;
        l.text(std::string(label));
        gs.pairs(l, s, s);
        l.to(Summary_Unit, format8);
    }
}

void calibration(Engine_Job& job, Global_Slots& gs, Pattern_Control& p, const Cycle_Call& call, int k) {
    const Irf_Pattern_Data& irf = job.state.r.irf.pattern[static_cast<std::size_t>(k - 1)];
    if (p.Uni == 1) {
        calibration_line(gs, call, 2, " => T.O.F.- dtt1 (    TOFo=dtt1*dsp    ):", "(/,A,3F10.2)", "(/,A,2F10.2)");
        calibration_line(gs, call, 3, " => T.O.F.- dtt2 (TOF=TOFo+dtt2*dsp*dsp):", "(A,3F10.2)", "(A,2F10.2)");
        p.Dtt1_Total = gs.value(2) + irf.Dtt1_i;
        p.Dtt2_Total = gs.value(3) + irf.Dtt2_i;
        if (p.Npr == 10) {
            static constexpr const char* labels[] = {
                " => T.O.F.- Zero-Thermal component      :", " => T.O.F.- dtt1t(    TOFo=dtt1t*dsp   ):",
                " => T.O.F.- dtt2t(TOF= TOFo - dtt2t/dsp):", " => T.O.F.- X-cross-over (in 1/dsp)     :",
                " => T.O.F.- Width of cross-over in  dsp :"};
            for (int s = 4; s <= 8; ++s) calibration_line(gs, call, s, labels[s - 4], "(A,3F10.4)", "(A,2F10.4)");
            p.Dtt1t_Total = gs.value(5) + irf.Dtt1t_i;
            p.Dtt2t_Total = gs.value(6) + irf.Dtt2t_i;
        }
    } else if (p.Uni == 2) {
        calibration_line(gs, call, 2, " => Energy-StE1 (       Eo=StE1*s       ):", "(/,A,3F12.5)", "(/,A,2F12.5)");
        calibration_line(gs, call, 3, " => Energy-StE2 (E(Kev)=Eo(Kev)+StE2*s^2):", "(A,3F12.5)", "(A,2F12.5)");
        p.Dtt1_Total = gs.value(2) + irf.Dtt1_i;
        p.Dtt2_Total = gs.value(3) + irf.Dtt2_i;
    } else {
        // The reader marks the patterns whose shift goes with cos(2theta)
        // (Job 1 or 3, Ilo 3 or -2).
        calibration_line(gs, call, 2,
                         p.Neutron_Like != 0 ? " => Cos(2theta)-shift parameter : "
                                             : " => Cos( theta)-shift parameter : ",
                         "(/,A,3F8.4)", "(A,2F8.4)");
        calibration_line(gs, call, 3, " => Sin(2theta)-shift parameter : ", "(A,3F8.4)", "(A,2F8.4)");
    }
}

}  // namespace

void Pattern_Global_Shifts(Engine_Job& job, Cycle_Call& call, int k) {
    const std::size_t t = static_cast<std::size_t>(k - 1);
    Pattern_Control& p = job.state.r.pattern[t];
    Global_Slots gs{job.state.r.pattern_params[t]};
    for (int s = 1; s <= NGL; ++s) {
        if (!gs.refined(s)) continue;
        const std::size_t i = static_cast<std::size_t>(s - 1);
        const Shift_Record r = Shift_Value(job, call, gs.g.Glb_Value[i], gs.g.Glb_Number[i], gs.g.Glb_Code[i],
                                           Relaxation_Family::Global);
        gs.Glb_Shift[i] = r.Shift;
        gs.Glb_Sigma[i] = r.Sigma;
    }
    for (const int unit : {Listing_Unit, Summary_Unit})
        if (unit == Listing_Unit ? call.list_out : call.list_sum)
            Line().text(" ==> GLOBAL PARAMETERS FOR PATTERN#").integer(k).to(unit, "(/,A,I3,/)");
    // A Laue pattern's spectrum, absorption and detector coefficients are
    // moved and listed by their own section; nothing else of this one applies.
    if (p.Uni == 10) {
        Laue_Global_Shifts(job, call, k, gs.Glb_Shift, gs.Glb_Sigma);
        return;
    }

    // The refined wavelength is taken over with the doublet's ratio kept:
    // the second wavelength follows the first in proportion, instead of
    // collapsing onto it.
    if (gs.refined(9) && gs.value(9) > 0.0f) {
        const float old1 = p.Lambda1;
        p.Lambda2 = old1 > 0.0f ? p.Lambda2 * (gs.value(9) / old1) : gs.value(9);
        p.Lambda1 = gs.value(9);
    }
    if (gs.refined(13) && gs.value(13) > 0.0f) p.Lambda_Weight[1] = gs.value(13);

    if (call.list_out) {
        listing_rows(gs, " => Zero-point: ", 1, 1, "(/,A,3F10.4)");
        if (gs.refined(9)) listing_rows(gs, " => Refined wavelength: ", 9, 9, "(A,3F10.6)");
        if (gs.refined(13)) listing_rows(gs, " => Refined ratio(Lamba2/Lambda1): ", 13, 13, "(A,3F10.6)");
    }
    const bool micro = p.MORE == 1 || p.MORE == 3;
    if (micro) {
        microabsorption_checks(gs);
        if (call.list_out) {
            Line l;
            l.text(" => Microabsorption parameters ==> ");
            gs.triples(l, 10, 12);
            l.to(Listing_Unit, "(/,A,/,3(1X,3F12.5,/))");
        }
    }
    const bool rpa = call.list_sum && job.state.r.run.Rpa > 0;
    if (call.list_sum) {
        summary_rows(gs, " => Zero-point: ", 1, 1, "(/,A,2F10.4)");
        if (gs.refined(9)) summary_rows(gs, " => Refined wavelength: ", 9, 9, "(A,2F10.6)");
        if (gs.refined(13)) summary_rows(gs, " => Refined ratio(Lamba2/Lambda1): ", 13, 13, "(A,2F10.6)");
        if (micro) summary_rows(gs, " => Microabsorption parameters ==> ", 10, 12, "(/,A,/,3(29X,2F12.5,/))");
        if (rpa) {
            Line zero;
            zero.text("ZERO ");
            gs.pairs(zero, 1, 1);
            zero.to(Parameter_Unit, "(A,2F10.5)");
            if (gs.refined(9)) {
                Line lamb;
                lamb.text("LAMB ");
                gs.pairs(lamb, 9, 9);
                lamb.to(Parameter_Unit, "(A,2F10.5)");
            }
            if (micro) {
                Line micr;
                micr.text("MICR ");
                gs.pairs(micr, 10, 12);
                micr.to(Parameter_Unit, "(A,6F10.5)");
            }
        }
    }
    background(gs, p, call, rpa);
    calibration(job, gs, p, call, k);
}

}  // namespace kestrel::engine
