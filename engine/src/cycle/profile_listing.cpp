// SPDX-License-Identifier: GPL-3.0-or-later
// The listing blocks of a phase in a pattern after its shifts: the
// profile-parameter block (constant wavelength or time of flight, with or
// without strain) with the split pseudo-Voigt and time-of-flight gamma
// blocks, and the scale-factor, domain-fraction, extinction, Lambda/2,
// second-wavelength and further-shape blocks.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "../setup/setup_output.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/cycle/profile_steps.hpp"
#include "kestrel/engine/job/job.hpp"

namespace kestrel::engine {

namespace {

// Slots, patterns and phases count from 1. An argument of 0 would wrap to a huge index, so callers
// must pass at least 1.
std::size_t ix(int k) { return static_cast<std::size_t>(k - 1); }

// Holds references only, so it must not outlive the job or the call. Prof_Shift and Prof_Sigma
// must already have been sized by Profile_Slot_Shifts. The values are read as the range checks
// left them: a parameter reset to 0.0001 is listed with that value beside the shift first
// computed.
struct Listed_Slots {
    const Engine_Job& job;
    const Profile_Call& pc;
    float value(int s) const {
        return job.state.r.phase_params[ix(pc.Pattern)].get().Par_Value[ix(pc.Phase)][ix(s)];
    }
    // Value, shift and standard deviation of each slot.
    void add(std::vector<core::Fmt_Value>& v, std::initializer_list<int> slots) const {
        for (int s : slots) {
            v.emplace_back(static_cast<double>(value(s)));
            v.emplace_back(static_cast<double>(pc.Prof_Shift[ix(s)]));
            v.emplace_back(static_cast<double>(pc.Prof_Sigma[ix(s)]));
        }
    }
    // A row of the integrated-intensity blocks: a 5-blank text and the triple.
    void add_row(std::vector<core::Fmt_Value>& v, int s) const {
        // The text feeds the A of each (A,3F16.6,/) row; without it the numbers would fall out of
        // step with the format.
        v.emplace_back(std::string_view("     "));
        add(v, {s});
    }
};

// Writes whatever the listing flag says; Profile_Shifts tests list_out before calling the two
// listings.
void write(std::string_view format, const std::vector<core::Fmt_Value>& v) {
    std::vector<std::string> lines;
    core::format_write(core::Format(format), v, lines);
    setup_out::put(Listing_Unit, lines);
}

// The pieces of the profile-parameter block, joined in order.
constexpr std::string_view Cw_First_Strain =
    "(/' => Overall scale factor: ',3F16.9/' => Eta(p-Voigt) or m(Pearson VII): ',3F10.6/";
// Differs from the strain variant only in the second row, F12.6 in place of F10.6.
constexpr std::string_view Cw_First_No_Strain =
    "(/' => Overall scale factor: ',3F16.9/' => Eta(p-Voigt) or m(Pearson VII): ',3F12.6/";
// The pieces must consume the triples in the order Profile_Parameter_Listing adds them. The repeat
// counts are the slot counts: three halfwidths, six cell parameters, four asymmetry slots and so
// on. The last piece closes the parenthesis opened by the first.
constexpr std::string_view Cw_Pieces[] = {
    "' => Overall tem. factor: ',3f12.6/",
    "' => Halfwidth parameters: ',/,3(5X,3F12.6,/),",
    "' => Cell parameters: ',/,6(4x,3F12.6,/),",
    "' => Preferred orientation: ',/,2(5X,3F12.6,/),",
    "' => Asymmetry parameters: ',/,4(5X,3F12.6,/),",
    "' => X and Y parameters: ',/,2(5X,3F12.6,/),",
    "' => Strain parameters: ',/,3(5x,3F12.6,/),",
    "' => Size   parameters (G,L): ',2(/5x,3F12.6) )",
};
constexpr std::string_view Tof_First =
    "(/' => Overall scale factor: ',3F16.9/' => T.O.F. extinct. parameter : ',3F12.6/";
// Same number of triples per piece as Cw_Pieces, so one value list serves both; only the titles
// change.
constexpr std::string_view Tof_Pieces[] = {
    "' => Overall tem. factor: ',3f12.6/",
    "' => T.O.F. FWHM: sig2,sig1,sig0: ',/,3(5X,3F12.6,/),",
    "' => Cell parameters: ',/,6(4x,3F12.6,/),",
    "' => Preferred orientation: ',/,2(5X,3F12.6,/),",
    "' => T.O.F. shape a0,b0,a1,b1/kappa: ',/,4(5X,3F12.6,/),",
    "' => Xtof and Ytof parameters: ',/,2(5X,3F12.6,/),",
    "' => Strain parameters s2,s1,s0: ',/,3(5X,3F12.6,/),",
    "' => Size   parameters z1,z0: ',2(/5X,3F12.6) )",
};
// Applies to both arrays, counted from 0, so the strain piece must hold the same position in each.
constexpr std::size_t Strain_Piece = 6;  // index of the strain piece after the first

constexpr std::string_view Split_Pv_Format = "(' => SPLIT PV PARAMS. (UR,VR,WR,ET0R,XR): ',5(/5X,3F12.6))";
constexpr std::string_view Tof_Gamma_Format =
    "(/' => T.O.F. FWHM: GAM2,GAM1,GAM0: ',/,3(5X,3F12.6,/),' => STRAIN PARAMETER  LSTR : ',/,(5X,3F12.6,/) )";

// The k-th slot (from 1) of the scale-factor or domain-fraction sequence of
// an integrated-intensity phase: 1 to 5, 12, 20 to 34, 36 to 38.
constexpr int Scale_Slot[24] = {1,  2,  3,  4,  5,  12, 20, 21, 22, 23, 24, 25,
                                26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38};

}  // namespace

// Builds a format from pieces, then a flat value list to match: 25 triples with the strain piece,
// 22 without. The strain layout belongs to Str equal to 0, and an integrated-intensity phase with
// that setting gets no block here.
void Profile_Parameter_Listing(const Engine_Job& job, Profile_Call& pc) {
    const Pattern_Control& pat = job.state.r.pattern[ix(pc.Pattern)];
    const Phase_Pattern& pp = job.state.r.phase_pattern[ix(pc.Pattern)][ix(pc.Phase)];
    const bool strain_layout = job.state.r.phase[ix(pc.Phase)].Str == 0;
    const bool integrated = std::abs(pp.Irf) == 4;
    if (strain_layout && integrated) return;
    const bool tof = pat.Uni == 1;

    pc.Prof_Format.assign(tof ? Tof_First : (strain_layout ? Cw_First_Strain : Cw_First_No_Strain));
    // Both arrays have eight entries and so the same type. With unequal lengths the choice would
    // decay to a pointer and std::size would not compile.
    const auto& pieces = tof ? Tof_Pieces : Cw_Pieces;
    for (std::size_t i = 0; i < std::size(pieces); ++i)
        if (strain_layout || i != Strain_Piece) pc.Prof_Format.append(pieces[i]);

    const Listed_Slots ls{job, pc};
    std::vector<core::Fmt_Value> v;
    ls.add(v, {1, 17, 2, 3, 4, 5});
    // The cell rows take value and sigma from the work arrays, which Rebuild_Phase_Cell has
    // handled by now, but the shift from the slots: j = 0 reads index 5, which is slot 6, and j =
    // 5 reads slot 11.
    for (int j = 0; j < 6; ++j) {
        v.emplace_back(static_cast<double>(pc.Cell_Work[static_cast<std::size_t>(j)]));
        v.emplace_back(static_cast<double>(pc.Prof_Shift[static_cast<std::size_t>(5 + j)]));
        v.emplace_back(static_cast<double>(pc.Cell_Sigma[static_cast<std::size_t>(j)]));
    }
    // Format order, not slot order: 12 and 13 are the orientation rows, 14 and 35 to 37 the
    // asymmetry rows, 15 and 16 the X and Y rows.
    ls.add(v, {12, 13, 14, 35, 36, 37, 15, 16});
    // Must follow the same condition as the skipped piece above, or the size values would print
    // under the strain title.
    if (strain_layout) ls.add(v, {18, 19, 20});
    ls.add(v, {34, 51});
    write(pc.Prof_Format, v);

    if (!strain_layout) return;
    if (pp.Npr == 11) {
        v.clear();
        ls.add(v, {46, 47, 48, 49, 50});
        write(Split_Pv_Format, v);
    }
    // Independent of the test on Npr, and slots 46 to 49 are read by both blocks.
    if (tof) {
        v.clear();
        ls.add(v, {46, 47, 48, 49});
        write(Tof_Gamma_Format, v);
    }
}

// Profile phases get only the optional second-wavelength and shape rows, then return.
// Integrated-intensity phases reuse the slots as scale factors or domain fractions, followed by
// extinction and Lambda/2.
void Scale_And_Shape_Listing(const Engine_Job& job, Profile_Call& pc) {
    const Pattern_Control& pat = job.state.r.pattern[ix(pc.Pattern)];
    const Phase_Pattern& pp = job.state.r.phase_pattern[ix(pc.Pattern)][ix(pc.Phase)];
    const Listed_Slots ls{job, pc};
    std::vector<core::Fmt_Value> v;

    if (std::abs(pp.Irf) != 4) {
        if (pat.Ratio_Negative == 1) {
            v = {std::string_view(" => U,V,W for Lambda(2): ")};
            ls.add(v, {43, 44, 45});
            write("(A,3(/,5X,3F8.5))", v);
        }
        if (pp.Npr == 4 || pp.Npr >= 7) {
            // Uni is tested first, so a time-of-flight phase with Npr 7 is titled as absorption.
            v = {std::string_view(pat.Uni == 1   ? " => Absorption parameters: "
                                  : pp.Npr == 7 ? " => Further shape parameters (S_L and D_L): "
                                                : " => Further shape parameters : ")};
            ls.add(v, {41, 42});
            write("(A,2(/,5X,3F10.6))", v);
        }
        return;
    }

    // One block of rows: its title and the slots of positions first..last
    // (from 1) of the scale-factor sequence.
    auto block = [&](std::string_view format, std::string_view title, int first, int last) {
        v = {title};
        // Position and slot part after 5: position 6 is slot 12 and position 7 is slot 20.
        for (int k = first; k <= last; ++k) ls.add_row(v, Scale_Slot[k - 1]);
        write(format, v);
    };

    const int domains = job.state.r.phase[ix(pc.Phase)].N_Domains;
    if (domains != 0) {
        // The fractions live in the sequence after the scale factor; the
        // work arrays hold 24, so a count beyond them is taken as 24.
        const int nd = std::clamp(std::abs(domains), 1, 24);
        pc.Domain_Fraction.fill(0.0f);
        pc.Domain_Sigma.fill(0.0f);
        // Fraction f sits one position after the scale factor, so fraction 1 is slot 2 and
        // fraction 5 is slot 12.
        for (int f = 1; f <= 23; ++f) {
            pc.Domain_Fraction[ix(f)] = ls.value(Scale_Slot[f]);
            pc.Domain_Sigma[ix(f)] = pc.Prof_Sigma[ix(Scale_Slot[f])];
        }
        float sum = 0.0f, var = 0.0f;
        for (int f = 1; f < nd; ++f) {
            sum += pc.Domain_Fraction[ix(f)];
            var += pc.Domain_Sigma[ix(f)] * pc.Domain_Sigma[ix(f)];
        }
        // The last fraction is derived and replaces what the loop stored there. For three domains
        // with 0.5 and 0.3 it is 0.2, and sigmas of 0.03 and 0.04 give 0.05. A single domain gets
        // 1 with sigma 0.
        pc.Domain_Fraction[ix(nd)] = 1.0f - sum;
        pc.Domain_Sigma[ix(nd)] = std::sqrt(var);

        v = {std::string_view(" => Scale factor : ")};
        ls.add(v, {1});
        write("(/,A,3F16.6,/)", v);
        block("(/,A,/,5(A,3F16.6,/))", " => Domain Fractions ( 1: 5): ", 2, 6);
        // The limit is 7, not 6: with six domains the sixth fraction is the derived one, printed
        // by the closing line. The later limits, 13 and 19, follow the same rule.
        if (nd >= 7) block("(/,A,/,6(A,3F16.6,/))", " => Domain Fractions ( 6:11): ", 7, 12);
        if (nd >= 13) block("(/,A,/,6(A,3F16.6,/))", " => Domain Fractions (12:17): ", 13, 18);
        if (nd >= 19) block("(/,A,/,6(A,3F16.6,/))", " => Domain Fractions (18:23): ", 19, 24);
        v = {std::string_view(" => Domain Fraction  ( "), static_cast<long long>(nd), std::string_view("): "),
             static_cast<double>(pc.Domain_Fraction[ix(nd)]), static_cast<double>(pc.Domain_Sigma[ix(nd)])};
        write("(A,I2,A,2F16.6,/)", v);
    } else {
        const int nsf = job.state.r.profile_pattern[ix(pc.Pattern)][ix(pc.Phase)].Num_ScaleFact;
        // The first six are listed whatever the count; further blocks appear once their first
        // member exists, such as the second from seven scale factors on.
        block("(/,A,/,6(A,3F16.6,/))", " => Scale factors ( 1: 6): ", 1, 6);
        if (nsf >= 7) block("(/,A,/,6(A,3F16.6,/))", " => Scale factors ( 7:12): ", 7, 12);
        if (nsf >= 13) block("(/,A,/,6(A,3F16.6,/))", " => Scale factors (13:18): ", 13, 18);
        if (nsf >= 19) block("(/,A,/,6(A,3F16.6,/))", " => Scale factors (19:24): ", 19, 24);
    }

    // Slots 13 to 19 are the ones the scale-factor sequence jumps over between 12 and 20, seven
    // rows to match the format.
    v = {std::string_view(" => Extinction Parameters: ")};
    for (int s = 13; s <= 19; ++s) ls.add_row(v, s);
    write("(/,A,/,7(A,3F16.6,/))", v);

    // Slot 35 is the other gap in that sequence, between 34 and 36, so it is never listed as a
    // scale factor.
    if (pat.Uni != 10) {
        setup_out::listing_f("(/,A)", " => Lambda/2 param: ");
        v = {std::string_view("      ")};
        ls.add(v, {35});
        write("(A,3F16.6)", v);
    }
}

}  // namespace kestrel::engine
