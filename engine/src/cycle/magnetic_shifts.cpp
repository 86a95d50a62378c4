// SPDX-License-Identifier: GPL-3.0-or-later
// The magnetic parameters of a phase in the cycle results: the domain
// populations (moved, normalised to a sum of 1 and listed), the positions
// taken over from a parent phase refined by symmetry-mode amplitudes, and the
// magnetic slots 6..15 of every atom with a moment in the five descriptions
// (Cartesian components, spherical modulus and angles, helix, coefficients of
// basis functions, user-defined parameters): moved by the shift rule, kept in
// their ranges, the imaginary part kept perpendicular to the real part where
// asked, the derived moments with their standard deviations, and the blocks
// of the listing (7), the summary (8) and the parameter file (2); then the
// report of the moment restraints.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "cycle_lines.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/cycle/cycle_families.hpp"
#include "kestrel/engine/cycle/magnetic_moments.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/structure_factors/modes.hpp"

namespace kestrel::engine {
namespace {

using cycle_lines::Line;
using cycle_lines::put_text;
using cycle_lines::truncated;

// Moves the magnetic parameters of one phase and writes them out in a single pass over its atoms.
// A shared work record carries the job, the call, the cell and the chosen description from step to
// step. Domain populations and block headers come first; then each atom with a moment is moved,
// constrained and printed before the next one starts, because its shifts and sigmas sit in work
// slots of the call that the next atom overwrites. One description selects the header, the last
// slot moved and the row writer. The restraint report closes the phase.
constexpr double Pi = 3.14159265358979323846;
// Phase names are padded to this width before they are searched, so that a key ending in a blank
// is also found at the very end of a shorter name.
constexpr int Phase_Name_Width = 164;

// The description is fixed once per phase and gives the slots their meaning: slot 7 is a component
// in one, an angle or a coefficient in another. A new value needs a header, a row writer and a
// last slot.
enum class Description { Cartesian, Spherical, Helix, Basis, User };

// The rows of the phase's atoms. The block header follows the same choice,
// so that a header always names the columns of the rows under it.
Description description_of(const Phase_Control& pc, bool spherical) {
    // The order of the tests decides when several conditions hold. A phase with Jbt = 1, Isy = -2
    // and Hel = 2 is a helix, not a set of basis functions, and the spherical flag counts only
    // when none of the earlier tests matched.
    if (std::abs(pc.Jbt) == 5) return Description::User;
    if (pc.Hel == 2) return Description::Helix;
    if (std::abs(pc.Jbt) == 1 && pc.Isy == -2) return Description::Basis;
    return spherical ? Description::Spherical : Description::Cartesian;
}

// Slots 13 to 15 are moved only for these two descriptions; for the others they are neither
// shifted nor printed.
int last_slot_of(Description d) { return d == Description::User || d == Description::Basis ? 15 : 12; }

// The rows are written in fixed columns, so the label is cut or padded to exactly 6 characters.
std::string label_of(const Atom_Entry& a) {
    std::string s = a.Atom.substr(0, std::min<std::size_t>(a.Atom.size(), 6));
    s.resize(6, ' ');
    return s;
}

// Labels compare as 6-character texts, trailing blanks insignificant.
bool same_label(const std::string& x, const std::string& y) {
    // "Fe1" and "Fe1   " compare equal, "Fe" and "Fe1" do not. For an all-blank text
    // find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole text is erased and two
    // blank labels match.
    auto cut = [](const std::string& s) {
        std::string t = s.substr(0, std::min<std::size_t>(s.size(), 6));
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
    };
    return cut(x) == cut(y);
}

// The unpadded form, for use inside the sentence of a warning.
std::string trimmed_label(const Atom_Entry& a) {
    std::string s = label_of(a);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Half a unit is added away from zero before the cut, so 2.5 is passed on as 3.0 and -2.5 as -3.0.
long long nearest(double x) { return truncated(x < 0.0 ? x - 0.5 : x + 0.5); }

// Slots are numbered from 1 and the array from 0. The result is a reference into the atom, so
// assigning to it changes the stored parameter in single precision.
float& slot(Atom_Entry& a, int s) { return a.Atom_Value[static_cast<std::size_t>(s - 1)]; }

// The work of one call: the job, the call, the phase and what the atoms share.
struct Magnetic_Work {
    // The job, the call and the phase control are references and must outlive this record. A
    // function that takes a const Magnetic_Work can therefore still write to the call, as
    // spherical_rows does with the sigma slots.
    Engine_Job& job;
    Cycle_Call& call;
    // The phase number counts from 1; table lookups subtract 1.
    int n = 1;
    const Phase_Control& pc;
    bool spherical = false;
    Description d = Description::Cartesian;
    int last = 12;
    crystal::Crystal_Cell cell;
    Axis_Cosines cos;
    bool imaginary_kind = false;  // some atom of the phase has an imaginary moment part

    // Only the references and the phase number are bound here. The description, the last slot, the
    // cell, its cosines and the imaginary flag keep their defaults until Magnetic_Shifts fills
    // them, which it must do before the headers and the atom loop.
    Magnetic_Work(Engine_Job& j, Cycle_Call& c, int phase, const Phase_Control& control)
        : job(j), call(c), n(phase), pc(control) {}

    // All three accessors take slot numbers from 1. The value comes from the atom given, but shift
    // and sigma come from the call and belong to whichever atom went through move_slots last, so
    // they must be read before the next atom is moved.
    double v(const Atom_Entry& a, int s) const { return a.Atom_Value[static_cast<std::size_t>(s - 1)]; }
    double shift(int s) const { return call.Slot_Shift[static_cast<std::size_t>(s - 1)]; }
    double sigma(int s) const { return call.Slot_Sigma[static_cast<std::size_t>(s - 1)]; }
};

// A warning of the cycle: on the screen and, whatever the listing flag, in the listing.
void warn(const std::string& text) {
    Write_Message(text);
    setup_out::put(Listing_Unit, text);
}

// The cosines of the cell angles of the phase in the first used pattern it
// contributes to; without such a pattern, those of the phase's cell record.
Axis_Cosines cell_cosines(const Engine_Job& job, int n, const crystal::Crystal_Cell& cell) {
    const auto& st = job.state;
    // The angles of the cell record are the fallback; the loop replaces them at the first pattern
    // that is used and has a contribution from this phase, and later patterns are not looked at.
    std::array<double, 3> angles{cell.Angles[0], cell.Angles[1], cell.Angles[2]};
    for (int k = 1; k <= job.Pattern_Count() && k <= NPATT; ++k) {
        const auto& pp = st.r.phase_pattern[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(n - 1)];
        if (!job.Pattern_Used(k) || pp.Contribution == 0) continue;
        angles = {pp.Cell_Parameters[3], pp.Cell_Parameters[4], pp.Cell_Parameters[5]};
        break;
    }
    // The cosine is rounded to single precision, which also removes the last-digit noise of the
    // double result: 120 degrees gives -0.5 instead of -0.4999999999999998.
    auto c = [](double deg) { return static_cast<double>(static_cast<float>(std::cos(deg * Pi / 180.0))); };
    return {c(angles[0]), c(angles[1]), c(angles[2])};
}

// ---- Domain populations ------------------------------------------------------

void domain_populations(Magnetic_Work& w, Magnetic_Domain_Record& set) {
    // The stored count is limited to the size of the table, and a negative one becomes 0, so the
    // loops below cannot index outside the record.
    const int count = std::clamp(set.Domain_Count, 0, static_cast<int>(set.Domain.size()));
    // Shifts and sigmas are kept aside because the rows are printed only after the normalisation,
    // when all the populations are final.
    std::vector<std::array<float, 2>> shift(static_cast<std::size_t>(count)), sigma(static_cast<std::size_t>(count));
    for (int k = 1; k <= count; ++k)
        for (int j = 1; j <= 2; ++j) {
            Domain_Population& pop = set.Domain[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(j - 1)];
            // The parameter number is stored as a floating-point value and has to be an integer
            // before it can select a parameter.
            const int p = static_cast<int>(std::trunc(pop.Number));
            const Shift_Record r = Shift_Value(w.job, w.call, pop.Value, p, pop.Code, Relaxation_Family::Profile);
            shift[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(j - 1)] = r.Shift;
            sigma[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(j - 1)] = r.Sigma;
        }
    // The populations sum to 1: the last one takes what the others leave.
    if (count >= 1) {
        double sum = 0.0;
        for (int k = 1; k <= count; ++k) sum += set.Domain[static_cast<std::size_t>(k - 1)][0].Value;
        // With chirality domains both kinds share the total, and the last entry of the second kind
        // absorbs the rest: first kinds 0.3 and 0.3 with a second kind of 0.2 leave 0.2. Without
        // them the last entry of the first kind does so: 0.5, 0.3 and 0.4 add up to 1.2, taking
        // off the 0.4 leaves 0.8, and the last becomes 0.2. A single domain without chirality thus
        // always gets 1.
        if (set.Chirality_Domains) {
            for (int k = 1; k < count; ++k) sum += set.Domain[static_cast<std::size_t>(k - 1)][1].Value;
            set.Domain[static_cast<std::size_t>(count - 1)][1].Value = static_cast<float>(1.0 - sum);
        } else {
            sum -= set.Domain[static_cast<std::size_t>(count - 1)][0].Value;
            set.Domain[static_cast<std::size_t>(count - 1)][0].Value = static_cast<float>(1.0 - sum);
        }
    }
    if (w.call.list_out) put_text(Listing_Unit, "(/,/,A,/)", " ==>  MAGNETIC DOMAIN POPULATIONS (value, shift, sigma): ");
    if (w.call.list_sum) put_text(Summary_Unit, "(/,/,A,/)", " ==>  MAGNETIC DOMAIN POPULATIONS (value, sigma): ");
    const char* names[2] = {"      Domain #", " Chir-Domain #"};
    // The second entry of a domain is passed to the shift rule in either case, but it is listed
    // only when chirality domains are in use.
    const int kinds = set.Chirality_Domains ? 2 : 1;
    for (int unit : {Listing_Unit, Summary_Unit}) {
        // The listing has a shift column that the summary lacks, so the number of reals put on the
        // line must change together with the format, 3F12.5 against 2F12.5.
        const bool out = unit == Listing_Unit;
        if (!(out ? w.call.list_out : w.call.list_sum)) continue;
        for (int k = 1; k <= count; ++k)
            for (int j = 1; j <= kinds; ++j) {
                const auto K = static_cast<std::size_t>(k - 1), J = static_cast<std::size_t>(j - 1);
                Line l;
                l.text(names[J]).integer(k).text(" Pop:").real(set.Domain[K][J].Value);
                if (out) l.real(shift[K][J]);
                l.real(sigma[K][J]);
                l.to(unit, out ? "(A,I2,A,3F12.5)" : "(A,I2,A,2F12.5)");
            }
        put_text(unit, "(A)", " ");
    }
}

// ---- Block headers --------------------------------------------------------------

void block_headers(const Magnetic_Work& w) {
    const bool out = w.call.list_out, sum = w.call.list_sum;
    const char* moment = " => Magnetic moment parameters, shifts, and standard deviations";
    // The column titles follow the slot order of the matching row writer further down; a change in
    // the order of one needs the same change in the other.
    switch (w.d) {
    case Description::Cartesian:
        if (out)
            Line()
                .text(moment)
                .text(" Atom        Mx     dMx    sMx     My     dMy    sMy     Mz     dMz    sMz      M         sM"
                      "   MPhas dMPhas sMPhas")
                .to(Listing_Unit, "(2(/,/,A))");
        if (sum)
            Line()
                .text(" ==> MAGNETIC MOMENT PARAMETERS:")
                .text("  Name     Mx   sMx    My    sMy    Mz    sMz       M    sM     MPhas   sMPhas")
                .to(Summary_Unit, "(/,A,/,/,A,/)");
        break;
    case Description::Spherical:
        if (out)
            Line()
                .text(moment)
                .text(" Atom         Mom     dMo     sMo      Ph      dPh     sPh     Tet      dTe     sTe   MPhas"
                      " dMPhas sMPhas ")
                .to(Listing_Unit, "(/,/,A,/,/,A)");
        if (out && sum)
            Line()
                .text(" ==> MAGNETIC MOMENT PARAMETERS:")
                .text("  Name        Mom     sMo     Phi     sPhi     Tet     sTet     MPhas   sMPhas")
                .text("          Mx      sMx      My      sMy      Mz      sMz")
                .to(Summary_Unit, "(/,A,/,/,A,/,A,/)");
        break;
    case Description::Helix:
        if (out)
            Line()
                .text(moment)
                .text("  Atom     Mr       dMr       sMr        Mi       dMi       sMi       Chi      dChi      sChi")
                .text("          Phi      dPhi      sPhi      Theta     dThet    sTheta      Phas    dPhas     sPhas")
                .to(Listing_Unit, "(/,/,A,/,A,/,A)");
        if (out && sum)
            Line()
                .text(" => Magnetic moment parameters and standard deviations")
                .text("   Atom       Mr        Mi       Chi       Phi     Theta      Phas")
                .text("             sMr       sMi      sChi      sPhi    sTheta     sPhas")
                .to(Summary_Unit, "(/,/,A,/,A,/,A)");
        break;
    case Description::Basis:
        if (out)
            Line()
                .text(" =>   Coefficients of basis vectors, shifts, and standard deviations:")
                .text(" Atom        C1       dC1       sC1       C2       dC2       sC2        C3       dC3       sC3")
                .text("             C4       dC4       sC4       C5       dC5       sC5        C6       dC6       sC6")
                .text("             C7       dC7       sC7       C8       dC8       sC8        C9       dC9       sC9")
                .text("          MPhas     dMPhas   sMPhas")
                .to(Listing_Unit, "(/,5(A,/))");
        if (sum) {
            put_text(Summary_Unit, "(/,/,A,/)", " ==>  COEFFICIENTS OF BASIS VECTORS: ");
            put_text(Summary_Unit, "(A)", "  =>  Real(0)-Imaginary(1) indicators of basis functions coefficients");
            // Nine indicators a line; an index above 9 takes two digits.
            const auto& flags = w.job.state.r.symmetry[static_cast<std::size_t>(w.n - 1)].Basis_Imag_Flags;
            // N_Bas is limited to the number of stored flags, since it is used to index them.
            const int nbas = std::clamp(w.pc.N_Bas, 0, static_cast<int>(flags.size()));
            for (int first = 1; first <= nbas; first += 9) {
                Line l;
                for (int i = first; i <= std::min(nbas, first + 8); ++i)
                    l.text("  C").integer(i).text(":").integer(flags[static_cast<std::size_t>(i - 1)]).text("  ");
                // The first line holds the indices 1 to 9 and uses I1; every later line starts at
                // 10 or above and uses I2. With 12 functions the lines cover 1 to 9 and 10 to 12.
                l.to(Summary_Unit, first + 8 <= 9 ? "(6X,9(A,I1,A,I1,A))" : "(6X,9(A,I2,A,I1,A))");
            }
            put_text(Summary_Unit, "(A)", " ");
        }
        break;
    case Description::User:
        if (out)
            Line()
                .text(" =>   User-defined Magnetic Parameters :")
                .text(" Atom          P6       dP6       sp6        P7       dP7       sp7        P8       dP8       sp8")
                .text("               P9       dP9       sp9       P10      dP10      sP10       P11      dP11      sP11")
                .text("              P12      dP12      sP12       P13      dP13      sP13       P14      dP14      sP14")
                .text("              P15      dP15      sP15")
                .to(Listing_Unit, "(/,5(A,/))");
        if (sum)
            Line()
                .text(" ==>  User-defined Magnetic Parameters")
                .text(" Name       P6       P7        P8        P9       P10       P11")
                .text("           sP6      sP7       sP8       sP9      sP10      sP11")
                .text("           P12      P13       P14       P15                    ")
                .text("          sP12     sP13      sP14      sP15     ")
                .to(Summary_Unit, "(/,A,/,/,4(A,/))");
        break;
    }
}

// ---- The parent phase refined by symmetry-mode amplitudes ------------------------

struct Parent_Positions {
    // XYZ and Label run in parallel: both have one entry per atom of the parent phase, in the
    // order of its atoms.
    std::vector<std::array<float, 3>> XYZ;
    std::vector<std::string> Label;
};

// The first earlier phase i of job type 6 whose name holds "magph" directly
// followed by i (and a blank when i <= 9); its displaced positions.
bool parent_positions(const Engine_Job& job, int n, Parent_Positions& parent) {
    const auto& st = job.state;
    // The first phase has no earlier one to take positions from, and without symmetry modes in use
    // there are no displaced positions.
    if (n <= 1 || !st.r.atom_tables.Symmetry_Modes_In_Use) return false;
    int offset = 0;
    for (int i = 1; i < n; ++i) {
        const Phase_Control& pi = st.r.phase[static_cast<std::size_t>(i - 1)];
        const int this_offset = offset;
        // The offset must advance before any continue, because atoms of all phases lie one after
        // another in a single table. With 4 and 3 atoms in phases 1 and 2, phase 3 starts at index
        // 7.
        offset += std::max(pi.Nat, 0);
        if (std::abs(pi.Jbt) != 6) continue;
        std::string key = "magph" + std::to_string(i);
        // Padding to 7 characters turns "magph3" into "magph3 ", which does not match a name that
        // holds "magph31". A two-digit number fills the 7 characters by itself.
        key.resize(7, ' ');
        std::string name = pi.Phase_Name;
        name.resize(Phase_Name_Width, ' ');
        if (name.find(key) == std::string::npos) continue;
        // The atom count is cut to what remains of the table after the offset, so the copy loop
        // stays inside it even when Nat claims more.
        const int nat = std::clamp(pi.Nat, 0, std::max(0, static_cast<int>(st.r.atoms.size()) - this_offset));
        Mode_Position_Cache cache;
        Prepare_Mode_Positions(job, cache, i, nat, this_offset);
        parent.XYZ.resize(static_cast<std::size_t>(nat));
        parent.Label.resize(static_cast<std::size_t>(nat));
        for (int j = 0; j < nat; ++j) {
            const auto g = static_cast<std::size_t>(this_offset + j), J = static_cast<std::size_t>(j);
            // An atom that the position cache does not reach keeps the coordinates stored in the
            // atom table.
            for (std::size_t c = 0; c < 3; ++c)
                parent.XYZ[J][c] = g < cache.Position.size() ? static_cast<float>(cache.Position[g][c])
                                                             : st.r.atoms[g].Atom_Value[c];
            parent.Label[J] = st.r.atoms[g].Atom;
        }
        return true;
    }
    return false;
}

// ---- One atom --------------------------------------------------------------------

// The vector flag: the atom's propagation vector is equivalent to its negative.
bool vector_flag(const Magnetic_Work& w, const Atom_Entry& a) {
    const int v = a.Vek;
    if (v == 0) return false;
    int k = v;
    // A negative Vek means the opposite of a vector, and its entry is found by position. With the
    // marker "Y" the opposites fill the second half of the list: Nvk = 4 and Vek = -1 give entry
    // 3. Otherwise it is the entry after the vector itself, here 2.
    if (v < 0) k = w.pc.Nvk_Sign_Marker == "Y" ? -v + w.pc.Nvk / 2 : -v + 1;
    const auto& eq = w.job.state.r.vectors[static_cast<std::size_t>(w.n - 1)].Minus_K_Equivalent;
    // An entry outside the table counts as not equivalent. A true result makes Magnetic_Shifts
    // leave out the imaginary rows of the atom.
    return k >= 1 && k <= static_cast<int>(eq.size()) && eq[static_cast<std::size_t>(k - 1)] == 1;
}

// MOD(x, 360): the remainder with the sign of x.
float mod360(float x) { return std::fmod(x, 360.0f); }

// Called after each slot that has been moved, with s as that slot. Most rules act on slot s alone,
// but the lower limits on the moduli are applied whichever slot has just moved.
void range_checks(const Magnetic_Work& w, Atom_Entry& a, int s) {
    if (w.pc.Hel == 2) {
        // Both moduli of a helix are kept away from zero. The replacement is always positive, so
        // -0.00005 becomes +0.0001. Larger negative values are left as they are.
        for (int t : {6, 7})
            if (std::fabs(slot(a, t)) < 0.0001f) slot(a, t) = 0.0001f;
        if (s >= 8 && s <= 10) slot(a, s) = mod360(slot(a, s));
        // Leaving here means that slot 12 of a helix is not reduced to its fraction.
        return;
    }
    if (w.spherical && (s == 7 || s == 8 || s == 10 || s == 11 || s >= 13)) slot(a, s) = mod360(slot(a, s));
    if (w.pc.Jbt < 0) {
        // The modulus is held at 0.001 or more in size, because at 0 the derivatives with respect
        // to the angles vanish, as the factor mom in Spherical_To_Crystal_Axes shows. This branch
        // goes on to the reduction of slot 12.
        if (std::fabs(slot(a, 6)) < 0.001f) slot(a, 6) = 0.001f;
    } else if (w.pc.Jbt == 5) {
        // Here slot 12 is treated as an angle like its neighbours, and the return below keeps it
        // from being cut to a fraction afterwards.
        if (s == 7 || s >= 9) slot(a, s) = mod360(slot(a, s));
        return;
    }
    // Whole turns are dropped and the sign is kept: 1.25 becomes 0.25 and -1.25 becomes -0.25.
    if (s == 12) slot(a, 12) = slot(a, 12) - std::trunc(slot(a, 12));
}

// Goes through the slots in ascending order and leaves the shift and sigma of each in the call,
// where the row writers pick them up. It has to run before constraints, which derives some slots
// from the moved ones.
void move_slots(Magnetic_Work& w, Atom_Entry& a) {
    for (int s = 6; s <= w.last; ++s) {
        const auto i = static_cast<std::size_t>(s - 1);
        const int p = a.Atom_Number[i];
        const float m = a.Atom_Code[i];
        if (p < 1) {
            // A slot without a parameter gets explicit zeros; otherwise the row would show the
            // values left by the previous atom.
            w.call.Slot_Shift[i] = w.call.Slot_Sigma[i] = 0.0f;
            continue;
        }
        // The code m scales the parameter to the slot, so it scales the sigma by its size: m =
        // -0.5 and a variance of 0.04 give 0.5 * 0.2 = 0.1. The shift below keeps the sign of m.
        const float sigma = std::fabs(m) * std::sqrt(std::fabs(Covariance_Of(w.job, p, p)));
        const float shift = Relaxation_Factor(w.job, Relaxation_Family::Atoms) * Shift_Of(w.job, p) * m;
        w.call.Slot_Sigma[i] = sigma;
        w.call.Slot_Shift[i] = shift;
        const Run_Control& run = w.job.state.r.run;
        // Apply_Shift is used only when limits exist and the parameter number is within the
        // refined count; in the other cases the shift is simply added.
        if (run.Nre != 0 && p <= run.Refined_Parameter_Count)
            Apply_Shift(w.job, a.Atom_Value[i], shift, m, p, w.call.out_of_limits);
        else
            a.Atom_Value[i] += shift;
        // The range check comes before the recording, so the value that is recorded is the one the
        // atom ends up with after its move.
        range_checks(w, a, s);
        Record_Parameter(w.job, w.call, p, m, a.Atom_Value[i], sigma, shift);
    }
}

// The covariance of three slots: m_i m_j RJAC(p_i, p_j), 0 where a slot is fixed.
Moment_Covariance covariance_of(const Engine_Job& job, const Atom_Entry& a, std::array<int, 3> slots) {
    // Starts from zeros, so a fixed slot leaves its whole row and column at 0 and adds nothing to
    // a derived sigma. Two slots tied to one parameter with codes 1 and -1 and a variance of 0.01
    // get diagonal terms of 0.01 and a cross term of -0.01, so their correlation is carried along.
    Moment_Covariance c{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            const auto si = static_cast<std::size_t>(slots[i] - 1), sj = static_cast<std::size_t>(slots[j] - 1);
            const int pi = a.Atom_Number[si], pj = a.Atom_Number[sj];
            if (pi < 1 || pj < 1) continue;
            c[i][j] = static_cast<double>(a.Atom_Code[si]) * a.Atom_Code[sj] * Covariance_Of(job, pi, pj);
        }
    return c;
}

void constraints(const Magnetic_Work& w, Atom_Entry& a) {
    const Phase_Control& pc = w.pc;
    // Only phases with Hel = 1 ask for the perpendicular imaginary part, and Isy = -2 is excluded
    // because its slots hold coefficients of basis functions rather than vector components.
    if (pc.Hel != 1 || pc.Isy == -2) return;
    // Atom_Number counts from 0, so index 7 is slot 8, the third real component. Iz is replaced
    // only when that component is tied to a parameter; the other five components are taken as they
    // stand after the move.
    if (pc.Jbt == 1 && a.Atom_Number[7] != 0) {
        const Perpendicular_Value iz =
            Perpendicular_Iz({slot(a, 6), slot(a, 7), slot(a, 8)}, slot(a, 9), slot(a, 10), w.cos);
        if (iz.Defined)
            slot(a, 11) = static_cast<float>(iz.Value);
        else
            warn(" Warning! No Iz makes the imaginary moment of atom " + trimmed_label(a) +
                 " perpendicular to its real part: Iz kept");
    } else if (pc.Jbt == -1 && a.Atom_Number[6] != 0) {
        // In the spherical case the test above concerns slot 7, the azimuth of the real part. Both
        // polar angles are read before slot 11 may be overwritten.
        const float theta = slot(a, 8), itheta = slot(a, 11);
        // For polar angles more than 90 degrees apart the imaginary part is put in the same
        // azimuth, exactly 90 degrees further in theta: 20 and 120 become 20 and 110. In the other
        // case theta is kept and the azimuth is solved for.
        if (std::fabs(theta - itheta) > 90.0f) {
            slot(a, 10) = slot(a, 7);
            slot(a, 11) = theta + 90.0f;
        } else {
            const Perpendicular_Angle ip = Perpendicular_Iphi(slot(a, 7), theta, itheta);
            slot(a, 10) = static_cast<float>(ip.Iphi);
            if (ip.Clamped)
                warn(" Warning! No Iphi makes the imaginary moment of atom " + trimmed_label(a) +
                     " perpendicular to its real part: the nearest direction is taken");
        }
    }
}

// Takes three consecutive slots starting at first, 6 for the real part and 9 for the imaginary
// one. The messages are tied to the real part, so an imaginary part of zero length passes without
// one.
Moment_Length cartesian_length(const Magnetic_Work& w, const Atom_Entry& a, int first, bool real_part) {
    const Moment_Length m = Cartesian_Moment_Length(w.cell, w.cos, {w.v(a, first), w.v(a, first + 1), w.v(a, first + 2)},
                                                    covariance_of(w.job, a, {first, first + 1, first + 2}));
    if (real_part) {
        if (m.Variance_Negative) Write_Message(" Something is going wrong in magnetic moment!");
        if (m.Zero_Length)
            warn(" Warning! Zero magnetic moment of atom " + trimmed_label(a) + ": M and its sigma are listed as 0");
    }
    return m;
}

void cartesian_rows(const Magnetic_Work& w, const Atom_Entry& a, bool imag) {
    const Moment_Length mr = cartesian_length(w, a, 6, true);
    // A sigma above 0.9 is shown as 0.9999, because the summary prints it as an integer in units
    // of 0.0001 in four columns: 9999 still fits, 10000 would not.
    const double sM = std::fabs(mr.Sigma) > 0.9 ? 0.9999 : mr.Sigma;
    Moment_Length mi;
    if (imag) mi = cartesian_length(w, a, 9, false);
    const bool sum = w.call.list_sum, rpa = sum && w.job.state.r.run.Rpa > 0;
    const std::string label = label_of(a);
    if (sum) {
        Line l;
        l.text(label);
        // The sigma is printed in parentheses in units of the last digit of the value. For a
        // component with three decimals, 0.0125 times 1000 is 12.5 and appears as 12; M and the
        // phase have four decimals and use the factor 10000.
        for (int s = 6; s <= 8; ++s) l.real(w.v(a, s)).integer(truncated(1000.0 * w.sigma(s)));
        l.real(mr.M).integer(truncated(10000.0 * sM)).real(w.v(a, 12)).integer(truncated(10000.0 * w.sigma(12)));
        l.to(Summary_Unit, "(1X,A,1X,3(F7.3,'(',I3,')',1X),2X,2(F7.4,'(',I4,')',3X))");
    }
    // The parameter file is written only if the summary is written too. Each line of values is
    // followed by a SIGM line with the sigmas in the same column order.
    if (rpa) {
        Line l;
        l.text("MOMR ").text(label).real(w.v(a, 6)).real(w.v(a, 7)).real(w.v(a, 8)).real(mr.M).real(w.v(a, 12));
        l.to(Parameter_Unit, "(A,A,5F10.5)");
        Line s;
        s.text("SIGM     ").real(w.sigma(6)).real(w.sigma(7)).real(w.sigma(8)).real(sM).real(w.sigma(12));
        s.to(Parameter_Unit, "(A,5F10.5)");
    }
    if (w.call.list_out) {
        Line l;
        l.text(label);
        for (int s = 6; s <= 8; ++s) l.triple(w.v(a, s), w.shift(s), w.sigma(s));
        l.real(mr.M).real(sM).triple(w.v(a, 12), w.shift(12), w.sigma(12));
        l.to(Listing_Unit, "(1X,A,2X,3(3F7.3,1X),2(F8.4,1X),3F7.4)");
    }
    // From here on only the imaginary part is written, so mi is not read when it has not been
    // computed.
    if (!imag) return;
    if (sum) {
        Line l;
        for (int s = 9; s <= 11; ++s) l.real(w.v(a, s)).integer(truncated(1000.0 * w.sigma(s)));
        l.real(mi.M).integer(truncated(10000.0 * mi.Sigma)).text("-> Imag. components");
        l.to(Summary_Unit, "(6X,3(F7.3,'(',I3,')',1X),2X,F7.4,'(',I4,')',A)");
    }
    if (rpa) {
        Line l;
        // The MOMI line has one number fewer than MOMR, because the phase in slot 12 is common to
        // both parts and was written there.
        l.text("MOMI ").text(label).real(w.v(a, 9)).real(w.v(a, 10)).real(w.v(a, 11)).real(mi.M);
        l.to(Parameter_Unit, "(A,A,4F10.5)");
        Line s;
        s.text("SIGM     ").real(w.sigma(9)).real(w.sigma(10)).real(w.sigma(11)).real(mi.Sigma);
        s.to(Parameter_Unit, "(A,4F10.5)");
    }
    if (w.call.list_out) {
        Line l;
        for (int s = 9; s <= 11; ++s) l.triple(w.v(a, s), w.shift(s), w.sigma(s));
        l.real(mi.M).real(mi.Sigma).triple(w.v(a, 12), w.shift(12), w.sigma(12)).text("-> Imaginary components");
        l.to(Listing_Unit, "(9X,3(3F7.3,1X),2(F8.4,1X),3F7.4,A)");
    }
}

void spherical_rows(const Magnetic_Work& w, Atom_Entry& a, bool imag) {
    const std::string label = label_of(a);
    const bool sum = w.call.list_sum, rpa = sum && w.job.state.r.run.Rpa > 0;
    // The crystal-axis components exist only in the summary; their sigmas
    // take Mag_Sigma 1..3 (the call's work slots 1..3).
    auto axes = [&](int first) {
        // Expects the modulus, phi and theta in three consecutive slots, starting at 6 or 9. The
        // full covariance of the three goes in, so correlations between modulus and angles reach
        // the component sigmas.
        const Crystal_Axis_Moment x = Spherical_To_Crystal_Axes(w.cell, w.v(a, first), w.v(a, first + 1),
                                                                w.v(a, first + 2),
                                                                covariance_of(w.job, a, {first, first + 1, first + 2}));
        // Work slots 1 to 3 do not overlap the slots 6 and up that the rows still have to print.
        // The second call, for the imaginary part, replaces the values of the first.
        for (std::size_t r = 0; r < 3; ++r) w.call.Slot_Sigma[r] = static_cast<float>(x.Sigma[r]);
        return x;
    };
    if (w.call.list_out) {
        Line l;
        l.text(label);
        for (int s = 6; s <= 8; ++s) l.triple(w.v(a, s), w.shift(s), w.sigma(s));
        l.triple(w.v(a, 12), w.shift(12), w.sigma(12));
        l.to(Listing_Unit, "(1X,A,2X,3(3F8.3,1X),3F7.4)");
    }
    if (sum) {
        Line l;
        l.text(label);
        for (int s = 6; s <= 8; ++s) l.real(w.v(a, s)).real(w.sigma(s));
        l.real(w.v(a, 12)).integer(truncated(10000.0 * w.sigma(12)));
        l.to(Summary_Unit, "(1X,A,1X,3(F8.3,'(',F6.3,')',1X),2X,F7.4,'(',I4,')')");
    }
    if (rpa) {
        Line l;
        l.text("SPHR ").text(label).real(w.v(a, 6)).real(w.v(a, 7)).real(w.v(a, 8)).real(w.v(a, 12));
        l.to(Parameter_Unit, "(A,A,4F10.5)");
        Line s;
        s.text("SIGM     ").real(w.sigma(6)).real(w.sigma(7)).real(w.sigma(8)).real(w.sigma(12));
        s.to(Parameter_Unit, "(A,4F10.5)");
    }
    // The summary puts the crystal-axis components directly under the spherical values they come
    // from, and the imaginary part below repeats that pair of lines.
    if (sum) {
        const Crystal_Axis_Moment x = axes(6);
        Line l;
        l.text("    ");
        for (std::size_t r = 0; r < 3; ++r) l.real(x.X[r]).real(x.Sigma[r]);
        l.to(Summary_Unit, "(1X,A,1X,3(F8.3,'(',F6.3,')',1X))");
    }
    if (!imag) return;
    if (w.call.list_out) {
        Line l;
        for (int s = 9; s <= 11; ++s) l.triple(w.v(a, s), w.shift(s), w.sigma(s));
        l.text("-> Imaginary components");
        l.to(Listing_Unit, "(9X,3(3F8.3,1X),A)");
    }
    if (sum) {
        Line l;
        for (int s = 9; s <= 11; ++s) l.real(w.v(a, s)).real(w.sigma(s));
        l.to(Summary_Unit, "(8X,3(F8.3,'(',F6.3,')',1X),'-> Imag. components')");
    }
    if (rpa) {
        Line l;
        l.text("SPHI ").text(label).real(w.v(a, 9)).real(w.v(a, 10)).real(w.v(a, 11));
        l.to(Parameter_Unit, "(A,A,3F10.5)");
        Line s;
        s.text("SIGM     ").real(w.sigma(9)).real(w.sigma(10)).real(w.sigma(11));
        s.to(Parameter_Unit, "(A,3F10.5)");
    }
    if (sum) {
        const Crystal_Axis_Moment x = axes(9);
        Line l;
        for (std::size_t r = 0; r < 3; ++r) l.real(x.X[r]).real(x.Sigma[r]);
        l.to(Summary_Unit, "(6X,3(F8.3,'(',F6.3,')',1X),'-> Imag. components',/)");
    }
}

void helix_rows(const Magnetic_Work& w, const Atom_Entry& a) {
    // Slot 11 is passed over and slot 12, the phase, closes the row, which gives the six columns
    // of the header. Six triples make 18 numbers, so the listing uses two lines of nine.
    constexpr int slots[] = {6, 7, 8, 9, 10, 12};
    if (w.call.list_out) {
        Line l;
        l.text(label_of(a));
        for (int s : slots) l.triple(w.v(a, s), w.shift(s), w.sigma(s));
        l.to(Listing_Unit, "(1X,A,9F10.6,/,9X,9F10.6,/,9X,9F10.6,/,9X,9F10.6)");
    }
    if (w.call.list_sum) {
        Line l;
        l.text(label_of(a));
        // All values come first and all sigmas after them, since the format puts six numbers on
        // each of its two lines.
        for (int s : slots) l.real(w.v(a, s));
        for (int s : slots) l.real(w.sigma(s));
        l.to(Summary_Unit, "(1X,A,6(1X,F9.4),/,9X,6(1X,F9.4))");
    }
}

void basis_rows(const Magnetic_Work& w, const Atom_Entry& a) {
    // Slot 12 holds the phase, so the coefficients step over it: C6 is slot 11 and C7 is slot 13.
    // The phase is added as the last item of the row.
    constexpr int coefficients[] = {6, 7, 8, 9, 10, 11, 13, 14, 15};
    if (w.call.list_out) {
        Line l;
        l.text(label_of(a));
        for (int s : coefficients) l.triple(w.v(a, s), w.shift(s), w.sigma(s));
        l.triple(w.v(a, 12), w.shift(12), w.sigma(12));
        l.to(Listing_Unit, "(3X,A,9F10.6,/,9X,9F10.6,/,9X,9F10.6,/,9X,9F10.6)");
    }
    if (w.call.list_sum) {
        Line l;
        l.text(label_of(a));
        int i = 0;
        // The sigmas are rounded here, not cut as in the Cartesian rows: 0.00127 gives 12.7 and is
        // printed as 13.
        for (int s : coefficients)
            l.text("C").integer(++i).text("=").real(w.v(a, s)).text("(").integer(nearest(10000.0 * w.sigma(s))).text(")");
        l.text("Phase/2pi=").real(w.v(a, 12)).text("(").integer(nearest(10000.0 * w.sigma(12))).text(")");
        l.to(Summary_Unit, "(3X,A,3(1X,A,I1,A,F9.4,A,I4,A),/,9X,3(1X,A,I1,A,F9.4,A,I4,A),/,9X,3(1X,A,I1,A,F9.4,A,I4,"
                           "A),/,10X,A,F9.4,A,I4,A)");
    }
}

void user_rows(const Magnetic_Work& w, const Atom_Entry& a) {
    if (w.call.list_out) {
        Line l;
        l.text(label_of(a));
        // Ten triples make 30 numbers, printed as three lines of nine and a last line of three for
        // slot 15.
        for (int s = 6; s <= 15; ++s) l.triple(w.v(a, s), w.shift(s), w.sigma(s));
        l.to(Listing_Unit, "(1X,A,9F10.6,/,9X,9F10.6,/,9X,9F10.6,/,9X,9F10.6)");
    }
    if (w.call.list_sum) {
        Line l;
        l.text(label_of(a));
        // The order is six values, their six sigmas, four values and their four sigmas, one group
        // per line, as in the four column lines of the header.
        for (int s = 6; s <= 11; ++s) l.real(w.v(a, s));
        for (int s = 6; s <= 11; ++s) l.real(w.sigma(s));
        for (int s = 12; s <= 15; ++s) l.real(w.v(a, s));
        for (int s = 12; s <= 15; ++s) l.real(w.sigma(s));
        l.to(Summary_Unit, "(1X,A,6(1X,F9.4),/,9X,6(1X,F9.4),/,9X,4(1X,F9.4),/,9X,4(1X,F9.4))");
    }
}

// ---- The moment restraints --------------------------------------------------------

void moment_restraint_report(const Magnetic_Work& w) {
    const auto& st = w.job.state;
    const Phase_Restraint_Values& r = st.r.cycle.Restraints.Phase[static_cast<std::size_t>(w.n - 1)];
    const int count = r.N[Moment_Kind];
    const double q = r.Q[Moment_Kind];
    const double chi2 = st.r.cycle.Chi2, s2 = st.r.cycle.S2;
    // The weighted sum is scaled by the number of restraints and by Chi2 so that it can be set
    // against S2. With 4 restraints, Chi2 = 2 and q = 0.5, sm is 4, and for S2 = 100 the ratio is
    // 0.04.
    const double sm = count * chi2 * q;
    // A cycle without residuals (S2 = 0) has no ratio to show.
    const double ratio = s2 != 0.0 ? sm / s2 : 0.0;
    for (int unit : {Listing_Unit, Summary_Unit}) {
        if (!(unit == Listing_Unit ? w.call.list_out : w.call.list_sum)) continue;
        Line l;
        l.text(" => Restraints(mag):")
            .text("         Sum{W(Mobs-Mcal)**2}/")
            .integer(count)
            .text(" =")
            .real(q)
            .text(" SM/S2 =")
            .real(ratio)
            .text("    SM=Chi2*Sum{W(Mobs-Mcal)**2} =")
            .real(sm)
            .text("    S2=     Sum{w(yobs-ycal)**2} =")
            .real(s2);
        l.to(unit, "(/,A,/,A,I2,A,G12.3,4X,A,F12.5,/,A,G12.3,/,A,G12.3)");
        Line m;
        m.text("   Rms=Sqrt{Sum[Mobs-Mcal]**2/").integer(count).text("}=").real(r.RMS[Moment_Kind]);
        m.to(unit, "(A,I2,A,F10.4)");
    }
}

}  // namespace

void Magnetic_Shifts(Engine_Job& job, Cycle_Call& call, int n, const Phase_Classes& classes) {
    auto& st = job.state;
    // Phases count from 1; a number outside the table leaves the job and the call untouched.
    if (n < 1 || n > NPHT) return;
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(n - 1)];
    Magnetic_Work w(job, call, n, pc);
    // These three assignments build on each other: the spherical flag is an input of the
    // description, and the description sets the last slot.
    w.spherical = classes.Spherical;
    w.d = description_of(pc, w.spherical);
    w.last = last_slot_of(w.d);
    // The cell of the phase.
    w.cell = st.kept.structure[static_cast<std::size_t>(n - 1)].Cell;
    // The cell must be in place by now, since its angles are the fallback for the cosines.
    w.cos = cell_cosines(job, n, w.cell);
    // This holds for the whole phase; whether an individual atom gets imaginary rows also depends
    // on its propagation vector, tested in the loop.
    w.imaginary_kind = st.r.codes.phase[static_cast<std::size_t>(n - 1)].Phase_Atom_Level == 2;
    // The domain populations.
    const int set = st.kept.phase[static_cast<std::size_t>(n - 1)].Domain_Record_Index;
    // The record index counts from 1, and an index outside the table means that the phase has no
    // domain populations to move or print.
    if (set >= 1 && static_cast<std::size_t>(set) <= st.kept.domain_records.size())
        domain_populations(w, st.kept.domain_records[static_cast<std::size_t>(set - 1)]);
    // The block header.
    block_headers(w);
    // A parent phase refined by symmetry-mode amplitudes.
    Parent_Positions parent;
    // The parent is looked up once, ahead of the loop, as its positions serve all atoms of this
    // phase.
    const bool has_parent = parent_positions(job, n, parent);
    // The atoms.
    const std::size_t size = st.r.atoms.size();
    // Both ends are limited to the table: an offset of 7 with 4 atoms in a table of 10 covers the
    // indices 7 to 9, and a negative offset or count is taken as 0.
    const std::size_t first = std::min(static_cast<std::size_t>(std::max(classes.Atom_Offset, 0)), size);
    const std::size_t end = std::min(first + static_cast<std::size_t>(std::max(pc.Nat, 0)), size);
    for (std::size_t i = first; i < end; ++i) {
        Atom_Entry& a = st.r.atoms[i];
        // Atoms of these two kinds are passed over entirely: their slots are not moved, they take
        // no position from the parent, and no row is written for them.
        if (a.N_t == 0 || a.N_t == 2) continue;
        // The coordinates are matched by label, not by position in the list, and the first match
        // wins. An atom whose label the parent lacks keeps its own position. Only values 1 to 3
        // are replaced, so the magnetic slots are unaffected.
        if (has_parent)
            for (std::size_t j = 0; j < parent.Label.size(); ++j)
                if (same_label(parent.Label[j], a.Atom)) {
                    for (std::size_t c = 0; c < 3; ++c) a.Atom_Value[c] = parent.XYZ[j][c];
                    break;
                }
        move_slots(w, a);
        // Runs between the move and the rows: it needs the shifted values, and the rows must show
        // the derived component. The other descriptions have no vector components in these slots
        // to be made perpendicular.
        if (w.d == Description::Cartesian || w.d == Description::Spherical) constraints(w, a);
        // An atom whose vector is equivalent to its negative gets no imaginary rows, even in a
        // phase where other atoms have them.
        const bool imag = w.imaginary_kind && !vector_flag(w, a);
        switch (w.d) {
        case Description::Cartesian: cartesian_rows(w, a, imag); break;
        case Description::Spherical: spherical_rows(w, a, imag); break;
        case Description::Helix: helix_rows(w, a); break;
        case Description::Basis: basis_rows(w, a); break;
        case Description::User: user_rows(w, a); break;
        }
    }
    // The moment restraints.
    if (pc.Mom_Restraints != 0) moment_restraint_report(w);
}

}  // namespace kestrel::engine
