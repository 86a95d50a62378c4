// SPDX-License-Identifier: GPL-3.0-or-later
// Generation of a phase's reflection list for a pattern from the phase's
// symmetry and the pattern's range: the symmetry used, the limits in
// sin(theta)/lambda, the walk of the unique reflections with their
// satellites, the entries (through the entry set-up), the count and the
// ordering by position.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/reflection_list.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"
#include "kestrel/engine/reflections/generate_reflections.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/reflections/sort_reflections.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::engine {
namespace {

// Pi in single precision. A 2theta in degrees times Pi / 360 gives theta in radians, because the
// halving and the degree conversion are one step; the limits below rely on that form.
constexpr float Pi = 3.14159265f;

void listing(const std::string& line) {
    core::unit_write_record(Listing_Unit, line);
}

// The cast to unsigned char matters: std::toupper is undefined for the negative values that a
// signed char can hold.
std::string upper(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// Pads with blanks up to n characters, and also cuts a longer string to n, so the result has
// exactly n characters.
std::string blank_filled(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// The spaced Laue-class symbol that a magnetic phase generates with.
std::string spaced_laue(const std::string& laue5) {
    // The class may come padded with blanks on either side; both ends are stripped so that the
    // exact comparisons below can match.
    std::string l = laue5;
    while (!l.empty() && l.back() == ' ') l.pop_back();
    while (!l.empty() && l.front() == ' ') l.erase(l.begin());
    // The leading blank of each result separates it from the lattice letter that the caller puts
    // in front: "C" and "2/m" give "C 2/m".
    if (l == "-1") return " -1";
    if (l == "2/m") return " 2/m";
    if (l == "mmm") return " m m m";
    if (l == "4/m") return " 4/m";
    if (l == "4/mmm") return " 4/m m m";
    if (l == "-3") return " -3";
    if (l == "-3m") return " -3 m";
    if (l == "6/m") return " 6/m";
    if (l == "6/mmm") return " 6/m m m";
    if (l == "m-3") return " m -3";
    if (l == "m-3m") return " m - 3 m";
    // A class that matches none of the symbols is generated with inversion alone, the lowest Laue
    // symmetry.
    return " -1";
}

// Ends the job when the reflection arrays are full. The message and the stop box are given in both
// cases; listing_line adds the same notice to the listing.
[[noreturn]] void too_many(int max_reflx, bool listing_line) {
    if (listing_line) listing(" " + core::fmt_int(max_reflx, 4) + "  Too many reflections");
    Write_Message_Value(" Too many reflections", max_reflx, 0.0f, 1);
    Stop_Warning_Box(" Too many reflections ", 1);
    std::abort();  // not reached: the stop box ends the program
}

// Gives the average spacing of the pattern's stored abscissae, so that an uneven step is
// represented by its mean: points at 10.0, 10.1 and 10.3 give 0.3 / 2 = 0.15. At least two points
// are needed to divide by npts - 1, and npts must fit the array; otherwise the nominal pc.Step is
// returned.
float mean_step(const Engine_Job& job, int n0) {
    const auto& pc = job.state.r.pattern[static_cast<std::size_t>(n0)];
    const auto& txv = job.arrays.TXV;
    const int npts = pc.NPTS;
    if (txv.allocated && npts >= 2 && npts <= txv.extent[0])
        return (Reflection_At(txv, npts - 1, n0) - Reflection_At(txv, 0, n0)) /
               static_cast<float>(npts - 1);
    return pc.Step;
}

}  // namespace

// Turns the pattern's range into limits in s = sin(theta)/lambda, in d and in the pattern's own
// abscissa, for pattern n and phase c, both counted from 1. Since s = 1/(2d), each 0.5f / x below
// converts one into the other: d = 2 gives s = 0.25. The meaning of Thmin and Thmax depends on
// Uni, hence one case for each kind of abscissa. Defined is set last in each case and tells the
// caller that the limits can be used.
Generation_Limits Reflection_Generation_Limits(const Engine_Job& job, int n, int c) {
    const auto& st = job.state;
    const int n0 = n - 1, c0 = c - 1;
    const auto& pc = st.r.pattern[static_cast<std::size_t>(n0)];
    const auto& ph = st.r.phase[static_cast<std::size_t>(c0)];
    const auto& pp = st.r.phase_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(c0)];
    const auto& irf = st.r.irf.pattern[static_cast<std::size_t>(n0)];
    const float V = st.kept.structure[static_cast<std::size_t>(c0)].Cell.Cell_Volume;
    const float step = mean_step(job, n0);
    const float dlim = pp.Dlim;
    const bool vectors = ph.Nvk > 0;
    Generation_Limits g;
    switch (pc.Uni) {
        case 0: {
            const float l1 = pc.Lambda1, l2 = pc.Lambda2;
            // The floor of 0.001 keeps s above zero when the pattern starts at or near zero angle,
            // so that Dmax, computed from it below, stays finite.
            g.Smin = std::max(std::sin(pc.Thmin * Pi / 360.0f) / l1, 0.001f);
            // The width at the upper limit, from tan and cos of theta there.
            const float theta_m = pc.Thmax * Pi / 360.0f;
            const float t = std::tan(theta_m), cs = std::cos(theta_m);
            const float U = Phase_Param(st, n0, c0, phase_slot::U),
                        Vv = Phase_Param(st, n0, c0, phase_slot::V),
                        W = Phase_Param(st, n0, c0, phase_slot::W);
            const float H2 =
                (U * t + Vv) * t + W + Phase_Param(st, n0, c0, phase_slot::GauSiz) / (cs * cs);
            // The width polynomial can go negative at high angle for some U, V, W; the tiny
            // fallback width avoids the square root of a negative number.
            float H = H2 >= 1.0e-20f ? std::sqrt(H2) : 1.0e-10f;
            if (pp.Npr == Npr_TCH_PVoigt) {
                // For this profile H is so far just the Gaussian width. The Lorentzian width HL is
                // formed from X and Y, and TCH_pVoigt combines the two into the total width Ht
                // that the margin below needs.
                const float HL = Phase_Param(st, n0, c0, phase_slot::X) * t +
                                 Phase_Param(st, n0, c0, phase_slot::Y) / cs;
                float eta = 0.0f, Ht = 0.0f;
                TCH_pVoigt(H, HL, Ht, eta);
                H = Ht;
            }
            // Margin in degrees of 2theta beyond Thmax, so that peaks centred just outside still
            // contribute their tails. With H = 0.1 and Wdt = 10 it is 2 degrees, or 6 with
            // propagation vectors; it is then halved below 0.5 A, tripled above 2.5 A, and dropped
            // when Jbt is 2 or -2.
            float E = H * pc.Wdt * (vectors ? 6.0f : 2.0f);
            if (l1 < 0.5f) E *= 0.5f;
            if (l1 > 2.5f) E *= 3.0f;
            if (std::abs(ph.Jbt) == 2) E = 0.0f;
            // E is in 2theta, so Pi / 360 turns it into a theta increment. The cap of 1.5620697
            // radians is 89.5 degrees, the same bound as the 179 degrees of 2theta put on Xmax.
            g.Smax = std::sin(std::min(theta_m + E * Pi / 360.0f, 1.5620697f)) / l1;
            g.Xmin = pc.Thmin;
            g.Xmax = std::min(pc.Thmax + E, 179.0f);
            // A second wavelength widens the range in s: the longer one reaches Thmin at a smaller
            // s, the shorter one reaches Thmax at a larger s. With l1 = 1.5 and l2 = 0.75, Smax
            // doubles. The test l2 > 0 in the next line keeps an absent second wavelength from
            // being a divisor.
            if (l2 > l1) g.Smin *= l1 / l2;
            if (l2 > 0.0f && l1 > l2) g.Smax *= l1 / l2;
            if (dlim > 0.001f) g.Smax = std::min(g.Smax, 0.5f / dlim);
            // The d limits are taken from s last, after the wavelength ratio and the user's limit
            // have had their effect.
            g.Dmin = 0.5f / g.Smax;
            g.Dmax = 0.5f / g.Smin;
            g.D0 = 0.8772982f * V * step / (l1 * l1 * l1);
            g.Defined = true;
            break;
        }
        case 1: {
            const float dtt1 = Pattern_Param(st, n0, pattern_slot::Dtt1) + irf.Dtt1_i;
            const float dtt1t = Pattern_Param(st, n0, pattern_slot::Dtt1t) + irf.Dtt1t_i;
            // When the first excluded region covers the start of the pattern, the usable data
            // begin at its upper edge: a start at 1000 with an exclusion from 500 to 2000 gives
            // tlow = 2000.
            float tlow = pc.Thmin;
            if (pc.Nex > 0 && pc.Excl_Low[0] <= pc.Thmin && pc.Thmin < pc.Excl_High[0])
                tlow = pc.Excl_High[0];
            g.Dmax = pc.Thmax / (pc.Npr == 10 ? dtt1t : dtt1);
            const float dl = tlow / dtt1;
            // The lower d limit is moved below the first usable d by a margin that grows with d:
            // 0.55 becomes 0.47 and 1.0 becomes 0.85. The floor of 0.1 then bounds Smax at 5.
            float dmin = dl < 0.5f   ? dl - 0.05f
                         : dl < 0.6f ? dl - 0.08f
                         : dl < 0.7f ? dl - 0.1f
                                     : dl - 0.15f;
            dmin = std::max(dmin, 0.1f);
            if (dlim > 0.001f) dmin = std::max(dmin, dlim);
            g.Dmin = dmin;
            g.Smin = 0.0f;  // generation starts at s = 0; the window limits the positions
            g.Smax = 0.5f / g.Dmin;
            g.Xmin = dtt1 * g.Dmin;
            g.Xmax = pc.Thmax;
            g.D0 = 4.0f * Pi * step * V / dtt1;
            g.Defined = true;
            break;
        }
        case 2: {
            const float ste1 = Pattern_Param(st, n0, pattern_slot::StE1) + irf.Dtt1_i;
            // Energy falls as d grows, so the top of the pattern sets the smallest d. If the last
            // excluded region covers that top, its lower edge replaces it for Dmin, while Xmax
            // stays at Thmax. Capping nex at IEXCL bounds the index into the exclusions.
            float etop = pc.Thmax;
            const int nex = std::min(pc.Nex, IEXCL);
            if (nex > 0 && pc.Excl_Low[nex - 1] < pc.Thmax && pc.Thmax < pc.Excl_High[nex - 1])
                etop = pc.Excl_Low[nex - 1];
            g.Dmin = ste1 / etop;
            g.Dmax = ste1 / pc.Thmin;
            g.Smin = 0.5f / g.Dmax;
            g.Smax = 0.5f / g.Dmin;
            if (dlim > 0.001f) {
                g.Smax = std::min(g.Smax, 0.5f / dlim);
                g.Dmin = 0.5f / g.Smax;
            }
            g.Xmin = pc.Thmin;
            g.Xmax = pc.Thmax;
            g.D0 = 4.0f * Pi * step * V / ste1;
            g.Defined = true;
            break;
        }
        case 3:
        case 4: {
            // The abscissa is proportional to s here: with Uni 3 it is 4 pi s, so it is divided by
            // 4 pi; with Uni 4 it is 2s, that is 1/d, so it is halved.
            const float f = pc.Uni == 3 ? 1.0f / (4.0f * Pi) : 0.5f;
            g.Smin = pc.Thmin * f;
            g.Smax = pc.Thmax * f;
            if (dlim > 0.001f) g.Smax = std::min(g.Smax, 0.5f / dlim);
            g.Xmin = pc.Thmin;
            g.Xmax = pc.Thmax;
            g.Dmin = 0.5f / g.Smax;
            // These patterns may start at zero; Dmax is then given as 0 instead of dividing by
            // zero.
            g.Dmax = g.Smin > 0.0f ? 0.5f / g.Smin : 0.0f;
            g.Defined = true;
            break;
        }
        default:
            break;
    }
    return g;
}

// Works in a fixed order: choose the symmetry, get the limits, list the unique reflections, then
// pass each of them, with its satellites, through Add_Reflection_Entries. Entries go to the
// pattern's arrays from R0 on, behind those of the earlier phases, and the phase's count is stored
// before Sort_Reflections is called. max_reflx bounds the generated list and the arrays alike.
void Generate_Reflections(Engine_Job& job, int n, int max_reflx, int c) {
    auto& st = job.state;
    const int n0 = n - 1, c0 = c - 1;
    auto& ph = st.r.phase[static_cast<std::size_t>(c0)];
    const auto& pc = st.r.pattern[static_cast<std::size_t>(n0)];
    const auto& pp = st.r.phase_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(c0)];
    const auto& structure = st.kept.structure[static_cast<std::size_t>(c0)];
    const auto& kvec = st.r.vectors[static_cast<std::size_t>(c0)].Value;

    // Offsets.
    const int R0 = Phase_Block_Offset(st.r.reflections, n0, c0);
    const int nvk = ph.Nvk > 0 ? static_cast<int>(kvec.size()) : 0;
    const bool vectors = nvk > 0;
    const bool k_flag = ph.Nvk_Sign_Marker == "Y";
    // Duplicate tolerance and count factor.
    const bool eff = k_flag && ph.Eff_Moment != 0.0f;
    // With an effective moment and the sign marker "Y", the duplicate tolerance is ten times
    // tighter and the number of vectors enters each candidate as a factor.
    const float t_dup = eff ? 1.0e-5f : 1.0e-4f;
    const float m_eff = eff ? static_cast<float>(nvk) : 1.0f;

    // The symmetry used for generation.
    symmetry::Space_Group_Data group;
    const auto laue_line = [&](const symmetry::Space_Group_Data& g) {
        listing("");
        listing(" => Laue symmetry " + blank_filled(g.Laue_Class, 5) +
                " will be used to generate HKL for pattern# " + core::fmt_int(n, 3));
    };
    const int jbt = std::abs(ph.Jbt);
    if (ph.Isy != 0) {
        if (jbt == 1 || jbt == 5 || jbt == 10) {
            const std::string head = upper(ph.Space_Group_Symbol.substr(0, 3));
            for (const char* lat : {"P 1", "A 1", "B 1", "C 1", "I 1", "F 1", "R 1"})
                if (head == lat) {
                    // A triclinic symbol without inversion is replaced by its centred form, "P 1"
                    // becoming "P -1", so that h and -h are generated as one reflection. The
                    // phase's own symbol is changed, not a copy, and the letter keeps the case it
                    // was given in.
                    ph.Space_Group_Symbol =
                        blank_filled(std::string(1, ph.Space_Group_Symbol[0]) + " -1", 20);
                    break;
                }
        }
        symmetry::Set_SpaceGroup(ph.Space_Group_Symbol, group);
        laue_line(group);
    } else if (ph.Time_Reversal_Given == 1 && (jbt == 10 || jbt == 15)) {
        // Padding the lattice letter to one character gives substr something to take even when the
        // letter is empty.
        symmetry::Set_SpaceGroup(blank_filled(structure.Group.Lattice_Letter, 1).substr(0, 1) +
                                     spaced_laue(structure.Group.Laue_Class),
                                 group);
        laue_line(group);
        listing(" => Only Lattice reflection conditions are considered (magnetic phase)");
    } else {
        group = structure.Group;
        laue_line(group);
    }

    // Limits.
    const Generation_Limits lim = Reflection_Generation_Limits(job, n, c);
    int generated = 0;
    std::vector<crystal::Hkl_Record> list;
    if (lim.Defined) {
        // Generation.
        list.resize(static_cast<std::size_t>(std::max(max_reflx, 0)));
        crystal::Generate_Reflections_Asu(structure.Cell, group, true, lim.Smin, lim.Smax,
                                          generated, list);
        // The count bounds the walk over the list, so it is held within the list's size whatever
        // the generator reports.
        generated = std::clamp(generated, 0, static_cast<int>(list.size()));
    }
    listing(
        " => Reflections generated between S(1/d)min:" + core::fmt_fixed(2.0f * lim.Smin, 8, 4) +
        " A-1 and S(1/d)max:" + core::fmt_fixed(2.0f * lim.Smax, 8, 4) + " A-1");
    listing(" =>                                    dmax:" + core::fmt_fixed(lim.Dmax, 8, 4) +
            " A   and      dmin:" + core::fmt_fixed(lim.Dmin, 8, 4) + " A");
    listing(" => The number of reflections generated is: " + core::fmt_int(generated, 6));
    listing(" => The max. scatt. variable (gen.ref.) is: " + core::fmt_fixed(lim.Xmax, 14, 4));

    // Notices.
    if (ph.Isy != 0) {
        if (pp.Irf == 0) {
            listing(" => A new file with relevant HKLs for the present model will be written");
            listing("    because isym/=0");
            listing("");
        } else if (pp.Irf < 0) {
            listing(" => (hkl) progenitors generated from space group symbol");
            listing("     a file with hkl-satellites relevant to the present model");
            listing("     will be written");
            listing("");
        }
    }

    // The user's lower d limit on the window.
    float xmin = lim.Xmin, xmax = lim.Xmax;
    const float dlim = pp.Dlim;
    if (dlim > 0.001f) {
        listing(" => Generation of reflections limited by user to d > dmin: " +
                core::fmt_fixed(dlim, 14, 6) + " Angstroms");
        if (pc.Uni == 0) {
            // Bragg's law at the user's limit: a wavelength of 1.54 and d = 1.0 give sin(theta) =
            // 0.77 and 2theta near 100.7 degrees. The cap at 1 covers limits below half the
            // wavelength, where the arcsine has no value.
            const float arg = std::min(pc.Lambda1 / (2.0f * dlim), 1.0f);
            xmax = std::min(xmax, 2.0f * std::asin(arg) * 180.0f / Pi);
            listing("                                         2Theta(max) = " +
                    core::fmt_fixed(xmax, 14, 6) + " degrees ");
        } else if (pc.Uni == 1) {
            const float dtt1 = Pattern_Param(st, n0, pattern_slot::Dtt1) +
                               st.r.irf.pattern[static_cast<std::size_t>(n0)].Dtt1_i;
            // Time of flight grows with d, so the limit raises the lower end; energy falls with d,
            // so in the next branch it lowers the upper end.
            xmin = std::max(xmin, dtt1 * dlim);
            listing("                                         T.O.F.(min) = " +
                    core::fmt_fixed(xmin, 14, 6) + " micro-seconds ");
        } else if (pc.Uni == 2) {
            const float ste1 = Pattern_Param(st, n0, pattern_slot::StE1) +
                               st.r.irf.pattern[static_cast<std::size_t>(n0)].Dtt1_i;
            xmax = std::min(xmax, ste1 / dlim);
            listing("                                         Energy(max) = " +
                    core::fmt_fixed(xmax, 14, 6) + " KeV ");
        }
    }

    // The walk.
    Reflection_Entry_Setup setup = Prepare_Reflection_Entries(job, n, c);
    int last = R0;  // entries of the pattern stored so far
    std::vector<core::Vec3<float>> satellites;
    const int axis = ph.Layer_Axis, order = ph.Layer_Order;
    // Phases above 8 reuse the field values from 1 on and are told apart by the negative sign of
    // the whole code: phase 9 has field 1 and a negative code.
    const int p_field = c <= 8 ? c : c - 8;

    // Stores one candidate and keeps what belongs to it in step: the vector number of each new
    // entry and, with vectors, its indices for the duplicate test. One candidate may add several
    // entries, hence the range from before to last. On a refusal last is put back, so no
    // half-stored candidate remains.
    const auto add = [&](const Reflection_Candidate& cand) {
        const int before = last;
        if (Add_Reflection_Entries(job, setup, cand, last) < 0) {
            // An entry that cannot be stored: the list stops growing here.
            last = before;
            return false;
        }
        for (int i = before; i < last; ++i) Reflection_At(job.arrays.IHKL, i, n0) = cand.Vector;
        if (vectors && last > before) {
            if (static_cast<int>(satellites.size()) >= max_reflx) too_many(max_reflx, false);
            satellites.push_back(cand.Hr);
        }
        return true;
    };

    if (vectors && lim.Defined) {
        // The satellites of the origin: the vectors themselves.
        for (int j = 1; j <= nvk; ++j) {
            const auto& k = kvec[static_cast<std::size_t>(j - 1)];
            // A zero vector would put a satellite on the origin itself, so it is passed over.
            if (std::fabs(k[0]) + std::fabs(k[1]) + std::fabs(k[2]) < 1.0e-5f) continue;
            Reflection_Candidate cand;
            cand.Hr = {k[0], k[1], k[2]};
            cand.Vector = j;
            // Without the sign marker, k and -k are represented by one entry of multiplicity 2.
            cand.Mult = k_flag ? 1 : 2;
            cand.S = crystal::Reflection_Sintl_Real(cand.Hr, structure.Cell);
            cand.Xmin = xmin;
            cand.Xmax = xmax;
            cand.D0 = lim.D0;
            cand.Q = m_eff;
            cand.Keep_Out_Of_Range = true;
            const int before = last;
            if (!add(cand)) continue;
            for (int i = before; i < last; ++i) {
                const int w =
                    Decode_Reflection_Code(Reflection_At(job.arrays.IREFS, i, n0)).wavelength;
                // The code is rebuilt for indices 0 0 0, each stored with an offset of 128,
                // keeping the wavelength found in the entry. Phase 1 with wavelength 1 gives
                // 16777216 + 134217728 + 8388608 + 32768 + 128 = 159416448.
                const int code = (w << 24) + (p_field << 27) + 128 * 65536 + 128 * 256 + 128;
                Reflection_At(job.arrays.IREFS, i, n0) = c <= 8 ? code : -code;
                Reflection_At(job.arrays.MLT, i, n0) = k_flag ? 1 : 2;
            }
        }
    }

    const auto matches = [&](const core::Vec3<float>& h) {
        for (const auto& s : satellites)
            if (std::fabs(s[0] - h[0]) <= t_dup && std::fabs(s[1] - h[1]) <= t_dup &&
                std::fabs(s[2] - h[2]) <= t_dup)
                return true;
        return false;
    };

    for (int e = 0; e < generated; ++e) {
        const auto& rec = list[static_cast<std::size_t>(e)];
        const int h = rec.H[0], k = rec.H[1], l = rec.H[2];
        // With vectors the walk also visits -h, -k, -l, so there an index of -128 must be refused
        // as well: its negative, 128, does not fit.
        if (std::abs(h) > 128 || std::abs(k) > 128 || std::abs(l) > 128) continue;
        // The packed code holds -128..127: 128 would carry into the next field.
        if (h > Reflection_Index_Max || k > Reflection_Index_Max || l > Reflection_Index_Max ||
            (vectors && (-h > Reflection_Index_Max || -k > Reflection_Index_Max ||
                         -l > Reflection_Index_Max))) {
            listing(" => Reflection (" + std::to_string(h) + "," + std::to_string(k) + "," +
                    std::to_string(l) + ") skipped: indices outside -128..127 cannot be stored");
            continue;
        }
        float layer = 1.0f;
        if (axis >= 1 && axis <= 3 && order > 0) {
            const int hv[3] = {h, k, l};
            const int ax = axis - 1;
            // The layer rule concerns reflections along the chosen axis, those whose other two
            // indices are zero. With axis 3 and order 2, (0,0,1) is dropped and (0,0,2) is kept
            // with a factor of 2.
            if (hv[(ax + 1) % 3] == 0 && hv[(ax + 2) % 3] == 0) {
                if (hv[ax] % order != 0) continue;
                layer = static_cast<float>(order);
            }
        }
        // The second pass adds the vectors to -h, which gives the satellites h - k up to an
        // overall sign. It starts at j = 1 because the main reflection was already taken in the
        // first pass.
        for (int pass = 0; pass < (vectors ? 2 : 1); ++pass) {
            const int sign = pass == 0 ? 1 : -1;
            for (int j = pass == 0 ? 0 : 1; j <= nvk; ++j) {
                if (j == 0 && pp.Irf == -1) continue;
                core::Vec3<float> hr = {static_cast<float>(sign * h), static_cast<float>(sign * k),
                                        static_cast<float>(sign * l)};
                if (j >= 1) {
                    const auto& kv = kvec[static_cast<std::size_t>(j - 1)];
                    for (int q = 0; q < 3; ++q)
                        hr[static_cast<std::size_t>(q)] += kv[static_cast<std::size_t>(q)];
                }
                if (vectors && !satellites.empty()) {
                    const core::Vec3<float> neg = {-hr[0], -hr[1], -hr[2]};
                    // Drops a satellite already stored under its own or its opposite indices. For
                    // h = (1,0,0) and k = (0.5,0,0) the second pass reaches (-0.5,0,0), the
                    // opposite of the origin's satellite, and skips it. With the effective moment,
                    // only the opposite is compared.
                    if (eff ? matches(neg) : (matches(hr) || matches(neg))) continue;
                }
                const float s = crystal::Reflection_Sintl_Real(hr, structure.Cell);
                // The limits are tested again because a vector shifts s away from that of the
                // generated reflection.
                if (s > lim.Smax || s < lim.Smin) continue;
                // Requires at least two free places before a candidate is handed on.
                if (last > max_reflx - 2) too_many(max_reflx, true);
                Reflection_Candidate cand;
                cand.H = {sign * h, sign * k, sign * l};
                cand.Hr = hr;
                cand.Vector = j;
                cand.Mult = rec.Mult;
                cand.S = s;
                cand.Xmin = xmin;
                cand.Xmax = xmax;
                cand.D0 = lim.D0;
                cand.Q = m_eff * layer;
                cand.Keep_Out_Of_Range = vectors;
                add(cand);
            }
        }
    }

    // Count and order.
    st.r.reflections
        .Phase_Reflection_Count[static_cast<std::size_t>(n0)][static_cast<std::size_t>(c0)] =
        last - R0;
    if (dlim > 0.001f)
        listing(" => The effective number of generated reflections is: " + core::fmt_int(last, 8));
    Sort_Reflections(job, n, max_reflx, c);
}

}  // namespace kestrel::engine
