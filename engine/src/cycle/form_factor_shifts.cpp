// SPDX-License-Identifier: GPL-3.0-or-later
// Form-factor parameter shifts and their listings: slots 13 to 64 of the
// atoms whose scattering is described by refinable form-factor parameters
// (the anisotropic betas, f1 to f14, the multipole parameters and the
// further slots), moved with the anisotropic relaxation factor, a single
// shift above 10 in absolute value refused, listed in the listing (7) and
// the summary (8), with the magnetic moment the magnetic form-factor kinds
// derive from their parameters.
//
// Slots 13 to 18 (13 to 15 in rigid-body phases) are also the slots of the
// anisotropic betas (rigid-body internal coordinates), which the atom
// family moves earlier in the same call: whenever this family runs, that one
// has run for every atom of the phase. So each of those slots moves there,
// once, and there a shift this family refuses is refused too (the value
// stays); here its shift and standard deviation are only computed, tested
// (with the warnings) and listed, never applied a second time.
#include <algorithm>
#include <cmath>
#include <cstdlib>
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

constexpr int First_Slot = 13, Last_Slot = 64;
// A shift larger than this (in absolute value) is refused.
constexpr float Crazy_Shift = Form_Factor_Shift_Limit;

std::string label_of(const Atom_Entry& a) {
    std::string s = a.Atom.substr(0, std::min<std::size_t>(a.Atom.size(), 6));
    s.resize(6, ' ');
    return s;
}

std::string kind_of(const Atom_Entry& a) { return a.Typ.substr(0, std::min<std::size_t>(a.Typ.size(), 4)); }

void headers(const Cycle_Call& call) {
    if (call.list_out) {
        Line().text("=>").text("Form-Factor Parameters and ADPs:").to(Listing_Unit, "(/,1X,A,/)");
        put_text(Listing_Unit, "(/,1X,A)",
                 "Atom      f1,3..     df1,3..     sf1,3..      f2,4..     df2,4..     sf2,4..");
        put_text(Listing_Unit, "(/,1X,A,/)",
                 "Atom      beta11    dbeta11    sbeta11   .... beta23    dbeta23      sbeta23");
    }
    if (call.list_sum) {
        Line().text("=>").text("Form-Factor Parameters and ADPs:").to(Summary_Unit, "(/,1X,A,A,/)");
        static constexpr const char* columns[] = {
            "Atom        f1        f2        f3        f4        f5        f6        f7",
            "           sf1       sf2       sf3       sf4       sf5       sf6       sf7",
            "            f8        f9       f10       f11       f12       f13       f14",
            "           sf8       sf9      sf10      sf11      sf12      sf13      sf14",
            "         bet11     bet22     bet33     bet12     bet13     bet23",
            "        sbet11    sbet22    sbet33    sbet12    sbet13    sbet23",
        };
        for (const char* c : columns) put_text(Summary_Unit, "(A)", c);
    }
}

void crazy_variation_warning() {
    Write_Message(" Warning! A form-factor parameter is undergoing a crazy variation!");
    Write_Message(" Program is fixing such parameter to its previous value! ");
    Line()
        .text(" ----> Warning! Some form-factor parameter is undergoing a crazy variation!")
        .text("       Program is fixing such parameter to its previous value (s.d. unreliable)")
        .to(Listing_Unit, "(/,A,/,A)");
}

// Slot s of the atom: its shift R_an m VX(p) and standard deviation
// |m sqrt|RJAC(p,p)||, zero for a fixed slot or a refused shift; the value
// moves (and is recorded) only beyond last_moved, the slots the atom family
// has already moved in this call.
void form_factor_slot(Engine_Job& job, Cycle_Call& call, Atom_Entry& a, int s, int last_moved) {
    const std::size_t i = static_cast<std::size_t>(s - 1);
    const int p = a.Atom_Number[i];
    const float m = a.Atom_Code[i];
    float shift = 0.0f, sigma = 0.0f;
    if (p >= 1) {
        sigma = std::fabs(m * std::sqrt(std::fabs(Covariance_Of(job, p, p))));
        shift = Relaxation_Factor(job, Relaxation_Family::Anisotropic) * m * Shift_Of(job, p);
        if (std::fabs(shift) > Crazy_Shift) {
            shift = 0.0f;
            sigma = 0.0f;
            crazy_variation_warning();
        }
    }
    call.Slot_Shift[i] = shift;
    call.Slot_Sigma[i] = sigma;
    if (p < 1 || s <= last_moved) return;
    const Run_Control& run = job.state.r.run;
    float& value = a.Atom_Value[i];
    if (run.Nre != 0 && p <= run.Refined_Parameter_Count)
        Apply_Shift(job, value, shift, m, p, call.out_of_limits);
    else
        value += shift;
    Record_Parameter(job, call, p, m, value, sigma, shift);
}

struct Slots {
    const Atom_Entry& a;
    const Cycle_Call& call;
    double value(int s) const { return a.Atom_Value[static_cast<std::size_t>(s - 1)]; }
    double shift(int s) const { return call.Slot_Shift[static_cast<std::size_t>(s - 1)]; }
    double sigma(int s) const { return call.Slot_Sigma[static_cast<std::size_t>(s - 1)]; }
    void triples(Line& l, int first, int last) const {
        for (int s = first; s <= last; ++s) l.triple(value(s), shift(s), sigma(s));
    }
    void values(Line& l, int first, int last) const {
        for (int s = first; s <= last; ++s) l.real(value(s));
    }
    void sigmas(Line& l, int first, int last) const {
        for (int s = first; s <= last; ++s) l.real(sigma(s));
    }
};

void multipole_listing(const Slots& v, const Cycle_Call& call) {
    if (call.list_out) {
        Line l;
        v.triples(l, 33, 50);
        l.to(Listing_Unit, "(9(5X,6F12.6,/))");
    }
    if (call.list_sum) {
        Line l;
        v.values(l, 33, 39);
        v.sigmas(l, 33, 39);
        v.values(l, 40, 46);
        v.sigmas(l, 40, 46);
        v.values(l, 47, 50);
        v.sigmas(l, 47, 50);
        l.to(Summary_Unit, "(4(5X,7(1X,F9.5),/),2(5X,4(1X,F9.5),/))");
    }
}

}  // namespace

void Form_Factor_Shifts(Engine_Job& job, Cycle_Call& call, int n, const Phase_Classes& classes) {
    Engine_State& st = job.state;
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(n - 1)];
    const bool rigid = std::abs(pc.Jbt) == 4;
    // The slots the atom family moved (betas, or the rigid body's internal
    // coordinates up to slot 15).
    const int last_moved = rigid ? 15 : 18;
    headers(call);
    const std::size_t size = st.r.atoms.size();
    const std::size_t first = std::min(static_cast<std::size_t>(std::max(classes.Atom_Offset, 0)), size);
    const std::size_t last = std::min(first + static_cast<std::size_t>(std::max(pc.Nat, 0)), size);
    for (std::size_t ia = first; ia < last; ++ia) {
        Atom_Entry& a = st.r.atoms[ia];
        if (pc.Jbt == 4 && a.N_t < 4) continue;
        for (int s = First_Slot; s <= Last_Slot; ++s) form_factor_slot(job, call, a, s, last_moved);
        const Slots v{a, call};
        const std::string label = label_of(a);
        if (call.list_out) {
            Line l;
            l.text(label);
            v.triples(l, 13, 32);
            l.to(Listing_Unit, "(1X,A,6F12.6,/,6(7X,6F12.6,/))");
        }
        if (call.list_sum) {
            Line l;
            l.text(label);
            v.values(l, 19, 25);
            v.sigmas(l, 19, 25);
            v.values(l, 26, 32);
            v.sigmas(l, 26, 32);
            l.to(Summary_Unit, "(1X,A,7(1X,F9.5),/,3(7X,7(1X,F9.5),/))");
        }
        const std::string kind = kind_of(a);
        bool moment_given = false;
        double moment = 0.0, moment_sigma = 0.0;
        if (kind == "DIPO" || kind == "DISP" || kind == "QUAD" || kind == "HXAP") {
            moment_given = true;
            moment = v.value(19);
            moment_sigma = v.sigma(19);
        } else if (kind == "MULT") {
            moment_given = true;
            moment = v.value(19) + v.value(21);
            moment_sigma = v.sigma(19) + v.sigma(21);
            multipole_listing(v, call);
        }
        if (a.N_t == 5) {
            if (call.list_out) {
                Line l;
                l.text(label);
                v.triples(l, 13, 18);
                l.to(Listing_Unit, "(1X,A,6F12.6,/,6(7X,6F12.6,/))");
            }
            if (call.list_sum) {
                Line l;
                l.text(label);
                v.values(l, 13, 18);
                v.sigmas(l, 13, 18);
                l.to(Summary_Unit, "(1X,A,6(1X,F9.5),/,3(5X,6(1X,F9.5),/))");
            }
        }
        if (moment_given)
            for (const int unit : {Listing_Unit, Summary_Unit})
                if (unit == Listing_Unit ? call.list_out : call.list_sum)
                    Line()
                        .text("Magnetic Moment: ")
                        .real(moment)
                        .text(" (+/- ")
                        .real(moment_sigma)
                        .text(") Bohr magnetons")
                        .to(unit, "(8X,A,F10.4,A,F10.4,A,/)");
    }
}

}  // namespace kestrel::engine
