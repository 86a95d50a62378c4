// SPDX-License-Identifier: GPL-3.0-or-later
// Atom parameter shifts and their listings: coordinates, isotropic
// displacement and occupancy (with the orientation angles of rigid-body
// atoms), the displacement-wave sets, the anisotropic betas and the
// internal coordinates of rigid bodies. Every slot moves by the shift rule
// (Shift_Value); the listings go to the listing (7), the summary (8) and the
// parameter file (2).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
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
using cycle_lines::truncated;

constexpr double Degrees = 57.29577951308232;          // per radian
constexpr double Degrees_Sigma_Sum = 57295.77951308232;  // per radian, times 1000 for the summary's integers
// A set is seven consecutive slots: three real components, three imaginary ones and a phase, the
// order in which Atom_Wave_Shifts lists them.
constexpr int Wave_Slots = 7;
// Counted from 1, like the other slot numbers here. Set w starts at 19 + 7(w - 1), so set 2 takes
// slots 26 to 32 and set 6 slots 54 to 60.
constexpr int First_Wave_Slot = 19;
// Displacement-wave sets that the 64 slots of an atom hold (slots 19 to 60).
constexpr int Max_Wave_Sets = (NAT_P - First_Wave_Slot + 1) / Wave_Slots;

// Only a flag of exactly 1 counts. The pattern count is clamped to the size of the flag table
// because begin() + n must not pass its end; a count of zero or less gives false.
bool any_pattern_used(const Engine_Job& job) {
    const auto& flags = job.state.kept.header.Pattern_Flag;
    const int n = std::clamp(job.Pattern_Count(), 0, static_cast<int>(flags.size()));
    return std::any_of(flags.begin(), flags.begin() + n, [](int f) { return f == 1; });
}

// n is 1-based and is not checked: 0 would wrap round to a huge index, so callers must pass an
// existing phase.
const Phase_Control& phase_of(const Engine_Job& job, int n) {
    return job.state.r.phase[static_cast<std::size_t>(n - 1)];
}

// False for a Jbt of 2 or 3 with either sign. The two header functions use this test, while
// Atom_Basic_Shifts prints its summary rows on classes.Structural; the two conditions have to
// agree for titles and rows to appear together.
bool structural(const Phase_Control& pc) {
    const int t = std::abs(pc.Jbt);
    return t != 2 && t != 3;
}

// The shift limit of the slots of an atom that the form-factor family
// shares with the betas (rigid bodies: with slots 13 to 15 of the internal
// coordinates): that family refuses a larger shift, and since the slots move
// here, the refusal is made here (its warnings come from that family, which
// tests the same shift again). 0 (no limit) for an atom that family leaves.
float shared_slot_limit(const Engine_Job& job, int n, const Atom_Entry& a) {
    // Only levels 3 and 4 bring in the limit. The second test compares Jbt with 4 itself, not its
    // magnitude, and lets atoms with N_t below 4 move without limit.
    const int level = job.state.r.codes.phase[static_cast<std::size_t>(n - 1)].Phase_Atom_Level;
    if (level != 3 && level != 4) return 0.0f;
    if (phase_of(job, n).Jbt == 4 && a.N_t < 4) return 0.0f;
    return Form_Factor_Shift_Limit;
}

// The atoms of phase n: entries offset+1 .. offset+Nat, kept inside the table.
struct Atom_Range {
    // Zero-based and half-open: last is one past the final atom, and first == last means that
    // there are none.
    std::size_t first = 0, last = 0;
};
// Turns an offset and the phase's Nat into indices that are valid for the atom table. With 12
// atoms in the table, an offset of 10 and a Nat of 5 give 10 to 12, so two atoms are treated; an
// offset beyond the table gives an empty range. Negative numbers are raised to 0 before the cast,
// since a cast would turn them into huge unsigned values.
Atom_Range atoms_of(const Engine_Job& job, int n, int offset) {
    const std::size_t size = job.state.r.atoms.size();
    const std::size_t first = std::min(static_cast<std::size_t>(std::max(offset, 0)), size);
    const std::size_t last =
        std::min(first + static_cast<std::size_t>(std::max(phase_of(job, n).Nat, 0)), size);
    return {first, last};
}

// Cuts or pads the name to exactly six characters. The formats print it with a plain A, which
// takes the width of the text, so a shorter label would move every column after it.
std::string label_of(const Atom_Entry& a) {
    std::string s = a.Atom.substr(0, std::min<std::size_t>(a.Atom.size(), 6));
    s.resize(6, ' ');
    return s;
}

// Moves slot s (1-based) of the atom by the rule with the family's factor,
// leaving its listed shift and standard deviation in the call's work slots;
// capped families list a standard deviation of 1 or more as 0.999999 (the
// recorded one keeps its value).
// refuse_above > 0 refuses a larger shift (the value stays, listed and
// recorded with shift and standard deviation 0).
void move_slot(Engine_Job& job, Cycle_Call& call, Atom_Entry& a, int s, Relaxation_Family family, bool capped,
               float refuse_above = 0.0f) {
    // Slots are numbered from 1 in the callers and the listings, but the arrays start at 0.
    const std::size_t i = static_cast<std::size_t>(s - 1);
    const Shift_Record r =
        Shift_Value(job, call, a.Atom_Value[i], a.Atom_Number[i], a.Atom_Code[i], family, refuse_above);
    // An Atom_Number of 0 lists zero for both shift and standard deviation, whatever the record
    // holds. Both work slots are written on each call, so nothing from the previous atom remains
    // in slot s.
    call.Slot_Shift[i] = a.Atom_Number[i] == 0 ? 0.0f : r.Shift;
    float sigma = a.Atom_Number[i] == 0 ? 0.0f : r.Sigma;
    // The cap keeps the three-digit fields of the summary filled correctly: 0.999999 times 1000 is
    // cut to 999, whereas 1.0 would give 1000 and overflow I3.
    if (capped && sigma >= 1.0f) sigma = 0.999999f;
    call.Slot_Sigma[i] = sigma;
}

// Reads one atom by 1-based slot number: values from the atom itself, shifts and deviations from
// the work slots of the call. It holds references, and the work slots are reused for the next
// atom, so it must be read after this atom's slots have moved and before the next atom's do.
// Results are double, so the listing factors are applied in double precision.
struct Slot_View {
    const Atom_Entry& a;
    const Cycle_Call& call;
    double value(int s) const { return a.Atom_Value[static_cast<std::size_t>(s - 1)]; }
    double shift(int s) const { return call.Slot_Shift[static_cast<std::size_t>(s - 1)]; }
    double sigma(int s) const { return call.Slot_Sigma[static_cast<std::size_t>(s - 1)]; }
};

// The listing factor of slot s of the basic table: x, y, z by the layer
// factors 1 to 3, B and occupancy by factor 4.
double basic_factor(const Cycle_Call& call, int s) {
    // Slots 4 and 5 share the fourth factor, which Phase_Layer_Factors leaves at 1.
    return s <= 3 ? call.Layer_Factor[static_cast<std::size_t>(s - 1)] : call.Layer_Factor[3];
}

// The Thet/Phi lines of a rigid-body atom (slots 7 and 8).
void orientation_listing(const Slot_View& v, int deg) {
    Line l;
    // The angles are stored in radians. A deg of 1 or more prints them in degrees with three
    // decimals, otherwise they stay in radians with five.
    const double f = deg >= 1 ? Degrees : 1.0;
    for (int s : {7, 8}) l.triple(v.value(s), v.shift(s), v.sigma(s), f);
    l.to(Listing_Unit, deg >= 1 ? "(1X,8X,2(3F8.3,1X))" : "(1X,8X,2(3F8.5,1X))");
}
// The deviation in brackets is an integer in units of the last printed decimal, so its multiplier
// must follow the format. In degrees a deviation of 0.0002 rad becomes 0.0002 * 57295.78 = 11.46,
// printed as 11, which means 0.011 degrees. In radians, with five decimals, the multiplier is
// 100000.
void orientation_summary(const Slot_View& v, int deg) {
    Line l;
    l.text("        ");
    for (int s : {7, 8}) {
        if (deg >= 1)
            l.real(v.value(s) * Degrees).text("(").integer(truncated(v.sigma(s) * Degrees_Sigma_Sum)).text(") ");
        else
            l.real(v.value(s)).text("(").integer(truncated(v.sigma(s) * 100000.0)).text(") ");
    }
    l.to(Summary_Unit, deg >= 1 ? "(A,2(F8.3,A,I4,A))" : "(A,2(F8.5,A,I4,A))");
}

// The flag used governs the titles alone; the slots move and the rows are printed without it.
void anisotropic_betas(Engine_Job& job, Cycle_Call& call, int n, Atom_Range range, bool used) {
    if (used) {
        if (call.list_out)
            Line()
                .text(" Atom         B11      DB11      SB11       B22      DB22")
                .text("      SB22       B33      DB33      SB33")
                .text("              B12      DB12      ")
                .text("SB12       B13      DB13      SB13       B23      DB23      SB23")
                .to(Listing_Unit, "(/,2A,/,2A)");
        if (call.list_sum)
            Line()
                .text(" =>   Anisotropic Betas*1E04")
                .text(" Name        B11     B22     B33     B12     B13     B23  ")
                .text("            sB11    sB22    sB33    sB12    sB13    sB23  ")
                .to(Summary_Unit, "(/,A,/,/,A,/,A,/)");
    }
    for (std::size_t i = range.first; i < range.last; ++i) {
        Atom_Entry& a = job.state.r.atoms[i];
        const float limit = shared_slot_limit(job, n, a);
        // The deviations are not capped here, because the betas are listed with real-number fields
        // rather than bracketed integers.
        for (int s = 13; s <= 18; ++s) move_slot(job, call, a, s, Relaxation_Family::Anisotropic, false, limit);
        const Slot_View v{a, call};
        if (call.list_out) {
            Line l;
            l.text(label_of(a));
            for (int s = 13; s <= 18; ++s) l.triple(v.value(s), v.shift(s), v.sigma(s));
            // Six triples make 18 numbers, nine to a line; the 7X of the second line stands for
            // the leading blank and the six-character label.
            l.to(Listing_Unit, "(1X,A,9F10.6,/,7X,9F10.6)");
        }
        if (call.list_sum) {
            Line l;
            l.text(label_of(a));
            // Values come first and deviations on the next line, both times 10^4: a beta of 0.0123
            // is printed as 123.0.
            for (int s = 13; s <= 18; ++s) l.real(v.value(s) * 10000.0);
            for (int s = 13; s <= 18; ++s) l.real(v.sigma(s) * 10000.0);
            l.to(Summary_Unit, "(1X,A,1X,6F8.1,/,8X,6F8.1)");
            // The eigen-analysis expects the order 11, 22, 33, 12, 13, 23, which is the order of
            // slots 13 to 18, and values times 10^4. They are read after the move, so the
            // ellipsoid belongs to the new parameters.
            std::array<float, 6> betas{};
            for (int s = 13; s <= 18; ++s)
                betas[static_cast<std::size_t>(s - 13)] = a.Atom_Value[static_cast<std::size_t>(s - 1)] * 10000.0f;
            Adp_Eigen_Analysis(job, n, betas);
        }
    }
}

// The degree factors of the internal coordinates (slots 9, 10, 11) of a
// rigid-body atom by its KIND, when its angles are in degrees; false when
// the KIND has no listing.
bool internal_degree_factors(int kind, std::array<double, 3>& f) {
    // Set before the switch, so the factors are defined even when the result is false. KIND 0 and
    // 3 convert slots 10 and 11 to degrees, KIND 2 slot 10 alone and KIND 1 none; slot 9 is never
    // converted.
    f = {1.0, 1.0, 1.0};
    switch (kind) {
    case 0:
    case 3: f = {1.0, Degrees, Degrees}; return true;
    case 1: return true;
    case 2: f = {1.0, Degrees, 1.0}; return true;
    default: return false;
    }
}

void rigid_internal_coordinates(Engine_Job& job, Cycle_Call& call, int n, Atom_Range range, bool used) {
    if (used) {
        if (call.list_out)
            Line()
                .text(" Atom        r9       dr9       sr9")
                .text("     the10      dt10      st10     phi11      dP11      sP11")
                .text("           Xo12      dX12      sX12      Yo13      dY13      sY13")
                .text("      Zo14      dZ14      sZ14")
                .text("          Chi15      dC15      sC15")
                .to(Listing_Unit, "(/,2A,/,2A,/,A,/)");
        if (call.list_sum)
            Line()
                .text(" =>  Rigid Body parameters (internal coordinates, Xo,Yo,Zo and CHI_RGB):")
                .text(" Name     r9     the10     phi11      Xo12      Yo13      Zo14     Chi15")
                .text("         sr9      sr10      sp11      sX12      sY13      sZ14      sC15")
                .to(Summary_Unit, "(/,A,/,/,A,/,A,/)");
    }
    for (std::size_t i = range.first; i < range.last; ++i) {
        Atom_Entry& a = job.state.r.atoms[i];
        const float limit = shared_slot_limit(job, n, a);
        // Slots 9 to 12 get a limit of 0, which means no limit; only 13 to 15 are shared with the
        // form-factor family.
        for (int s = 9; s <= 15; ++s)
            move_slot(job, call, a, s, Relaxation_Family::Anisotropic, false, s >= 13 ? limit : 0.0f);
        const Slot_View v{a, call};
        const int deg = a.Vek, kind = a.Mag;  // the reader keeps DEG in Vek and KIND in Mag
        // Xo, Yo, Zo (slots 12 to 14) by the layer factors 1 to 3.
        auto lf = [&](int s) { return static_cast<double>(call.Layer_Factor[static_cast<std::size_t>(s - 12)]); };
        // Without degrees the KIND does not matter: no angle is converted and one set of formats
        // serves all atoms.
        if (deg < 1) {
            if (call.list_out) {
                Line l;
                l.text(label_of(a));
                for (int s = 9; s <= 15; ++s) l.triple(v.value(s), v.shift(s), v.sigma(s));
                l.to(Listing_Unit, "(1X,A,9F10.6,/,7X,9F10.6,/,7X,9F10.6,/,7X,9F10.6)");
            }
            if (call.list_sum) {
                Line l;
                l.text(label_of(a));
                for (int s = 9; s <= 11; ++s) l.real(v.value(s));
                // Only the three origin slots take layer factors, 12 to 14 mapping to factors 1 to
                // 3. Slot 15 is an angle, so it is written separately.
                for (int s = 12; s <= 14; ++s) l.real(v.value(s) * lf(s));
                l.real(v.value(15));
                for (int s = 9; s <= 11; ++s) l.real(v.sigma(s));
                for (int s = 12; s <= 14; ++s) l.real(v.sigma(s) * lf(s));
                l.real(v.sigma(15));
                l.to(Summary_Unit, "(1X,A,6(1X,F9.5),/,7X,8(1X,F9.5))");
            }
            continue;
        }
        std::array<double, 3> f{};
        // The slots have already moved at this point: an atom of another KIND is refined like the
        // rest and only its rows are left out.
        if (!internal_degree_factors(kind, f)) continue;
        if (call.list_out) {
            Line l;
            l.text(label_of(a));
            for (int s = 9; s <= 11; ++s) l.triple(v.value(s), v.shift(s), v.sigma(s), f[static_cast<std::size_t>(s - 9)]);
            for (int s = 12; s <= 14; ++s) l.triple(v.value(s), v.shift(s), v.sigma(s), lf(s));
            l.triple(v.value(15), v.shift(15), v.sigma(15), Degrees);
            // The decimals follow the units: slot 9 with six, slots 10 and 11 with three, the
            // origin with six, Chi in degrees with three and then its deviation in the same group.
            // The field groups must change together with the order of the triples above.
            l.to(Listing_Unit, "(1X,A,3F10.6,6F10.3,/,7X,9F10.6,/,7X,3F10.3,6F10.6,/,7X,9F10.6)");
        }
        if (call.list_sum) {
            Line l;
            l.text(label_of(a));
            // Here each value is followed directly by its deviation, unlike the radian rows, which
            // give all values first. The format depends on this pairing: two fields with five
            // decimals for slot 9, then four with three decimals for the two angles.
            for (int s = 9; s <= 11; ++s) {
                const double fs = f[static_cast<std::size_t>(s - 9)];
                l.real(v.value(s) * fs).real(v.sigma(s) * fs);
            }
            for (int s = 12; s <= 14; ++s) l.real(v.value(s) * lf(s)).real(v.sigma(s) * lf(s));
            l.real(v.value(15) * Degrees).real(v.sigma(15) * Degrees);
            l.to(Summary_Unit, "(1X,A,2(1X,F9.5),4(1X,F9.3),/,7X,6(1X,F9.5),2(1X,F9.3))");
        }
    }
}

}  // namespace

// Must run for a phase before its atoms are listed. All factors go back to 1 first, so that the
// axis of an earlier phase does not carry over; then only the layer axis gets its cell length.
// With axis 3 and a length of 12.5, a z of 0.2 is listed as 2.5, while the stored coordinate stays
// 0.2.
void Phase_Layer_Factors(Engine_Job& job, Cycle_Call& call, int n) {
    call.Layer_Factor = {1.0f, 1.0f, 1.0f, 1.0f};
    const int axis = phase_of(job, n).Layer_Axis;
    if (axis >= 1 && axis <= 3) {
        const auto& cell = job.state.kept.structure[static_cast<std::size_t>(n - 1)].Cell;
        call.Layer_Factor[static_cast<std::size_t>(axis - 1)] = cell.Lengths[static_cast<std::size_t>(axis - 1)];
    }
}

// Titles for the rows that Atom_Basic_Shifts writes to the listing. The rigid-body form has a
// second title line for slots 7 and 8, matching the extra line under each such atom.
void Atom_New_Parameter_Header(const Engine_Job& job, const Cycle_Call& call, int n) {
    const Phase_Control& pc = phase_of(job, n);
    if (!call.list_out || !structural(pc)) return;
    if (std::abs(pc.Jbt) == 4) {
        Line()
            .text(" => New parameters, shifts, and standard deviations")
            .text(" Atom        x1     dx1     sx1       y2     dy2     sy2       ")
            .text("z3     dz3     sz3       b4     db4     sb4     o5     do5     so5")
            .text("          Thet7     dP7     sT7     Phi8     dP8     sP8")
            .to(Listing_Unit, "(A,/,/,2A,/,3A,/)");
    } else {
        Line()
            .text(" => New parameters, shifts, and standard deviations")
            .text(" Atom        x       dx      sx       y       dy      sy       ")
            .text("z       dz      sz       B       dB      sB")
            .text("      occ.    docc.   socc.")
            .to(Listing_Unit, "(A,/,/,3A,/)");
    }
}

// The summary counterpart, switched by list_sum instead of list_out; its last column is the
// multiplicity that ends each atom row.
void Atom_Table_Header(const Engine_Job& job, const Cycle_Call& call, int n) {
    const Phase_Control& pc = phase_of(job, n);
    if (!call.list_sum || !structural(pc)) return;
    if (std::abs(pc.Jbt) == 4) {
        put_text(Summary_Unit, "(/,A,/)", "   ==> ATOM PARAMETERS (Rigid Body description) :");
        put_text(Summary_Unit, "(A)", "  Name      x1      sx1     y2    sy2      z3    sz3     b4  sb4    o5   so5   Mult");
        put_text(Summary_Unit, "(A)", "            Thet7   sT7    Phi8   sP8");
    } else {
        put_text(Summary_Unit, "(/,A,/)", " ==> ATOM PARAMETERS:");
        put_text(Summary_Unit, "(A)", "  Name      x     sx       y     sy       z      sz      B   sB   occ. socc.  Mult");
    }
}

// Moves slots 1 to 5, or 1 to 8, of each atom of the phase. The wave sets start at slot 19, and
// Atom_Anisotropic_Shifts takes 9 to 15 or 13 to 18, so the three functions share no slot and one
// pass through them shifts none twice.
void Atom_Basic_Shifts(Engine_Job& job, Cycle_Call& call, int n, const Phase_Classes& classes) {
    const Phase_Control& pc = phase_of(job, n);
    const bool used = any_pattern_used(job);
    const bool rigid = std::abs(pc.Jbt) == 4;
    // Slots 6 to 8 move only for a nuclear phase with a pattern in use. Slot 6 moves with them but
    // appears in no row here.
    const int s_max = classes.Nuclear && used ? 8 : 5;
    const bool rpa = call.list_sum && classes.Structural && job.state.r.run.Rpa > 0;
    const Atom_Range range = atoms_of(job, n, classes.Atom_Offset);
    for (std::size_t i = range.first; i < range.last; ++i) {
        Atom_Entry& a = job.state.r.atoms[i];
        for (int s = 1; s <= s_max; ++s) move_slot(job, call, a, s, Relaxation_Family::Atoms, true);
        const Slot_View v{a, call};
        // The parameter file gets the values as stored, without layer factors. The SIGM line takes
        // the deviations from the work slots, so they carry the cap of 0.999999.
        if (rpa) {
            Line atom;
            atom.text("ATOM ").text(label_of(a));
            for (int s = 1; s <= 5; ++s) atom.real(v.value(s));
            atom.integer(a.In).integer(a.Fin).integer(a.Spc);
            atom.to(Parameter_Unit, "(A,A,5F10.5,2I3,I5)");
            Line sigm;
            sigm.text("SIGM     ");
            for (int s = 1; s <= 5; ++s) sigm.real(v.sigma(s));
            sigm.to(Parameter_Unit, "(A,5F10.5)");
        }
        if (call.list_out) {
            Line l;
            l.text(label_of(a));
            for (int s = 1; s <= 5; ++s) l.triple(v.value(s), v.shift(s), v.sigma(s), basic_factor(call, s));
            l.to(Listing_Unit, "(1X,A,2X,5(3F8.5,1X))");
            if (rigid && used) orientation_listing(v, a.Vek);
        }
        if (call.list_sum && classes.Structural) {
            Line l;
            l.text(label_of(a));
            for (int s = 1; s <= 3; ++s) {
                const double f = basic_factor(call, s);
                // Five decimals, hence 100000: a deviation of 0.000125 gives 12.5 and is printed
                // as 12, cut and not rounded. The layer factor multiplies value and deviation
                // alike, so the bracket still refers to the last digit shown.
                l.real(v.value(s) * f).integer(truncated(v.sigma(s) * 100000.0 * f));
            }
            for (int s = 4; s <= 5; ++s) {
                const double f = basic_factor(call, s);
                // Three decimals, hence 1000: a deviation of 0.0256 is printed as 25.
                l.real(v.value(s) * f).integer(truncated(v.sigma(s) * 1000.0 * f));
            }
            l.integer(a.Mult);
            l.to(Summary_Unit, "(1X,A,1X,3(F8.5,'(',I4,') '),2(F6.3,'(',I3,') '),I4)");
            if (rigid) orientation_summary(v, a.Vek);
        }
    }
}

// Moves the wave sets of each atom, then writes two rows per set: the real components, and the
// imaginary ones with the phase. The values are listed without layer factors.
void Atom_Wave_Shifts(Engine_Job& job, Cycle_Call& call, int n, const Phase_Classes& classes) {
    if (call.list_out)
        Line()
            .text(" => Atomic Displacement parameters, shifts, and standard deviations")
            .text(" Atom      Dx     dDx    sDx     Dy     dDy    sDy     Dz     dDz    sDz         DPhas  dDPhas sDPhas")
            .to(Listing_Unit, "(/,/,A,/,/,A)");
    if (call.list_sum)
        Line()
            .text(" ==> Atomic Displacement parameters:")
            .text("  Name     Dx    sDx    Dy    sDy    Dz    sDz    sD     DPhas   sDPhas")
            .to(Summary_Unit, "(/,A,/,/,A,/)");
    const Atom_Range range = atoms_of(job, n, classes.Atom_Offset);
    for (std::size_t i = range.first; i < range.last; ++i) {
        Atom_Entry& a = job.state.r.atoms[i];
        // The reader holds the count at 6; a larger one would reach past the
        // atom's 64 slots, so only the sets the slots hold are treated.
        const int sets = std::clamp(a.Nki, 0, Max_Wave_Sets);
        for (int w = 1; w <= sets; ++w)
            for (int j = 0; j < Wave_Slots; ++j)
                move_slot(job, call, a, First_Wave_Slot + Wave_Slots * (w - 1) + j, Relaxation_Family::Atoms, true);
        if (sets == 0)  // set 1 is listed all the same, with its values only
            for (int j = 0; j < Wave_Slots; ++j) {
                // The work slots still hold the shifts of the previous atom; without this reset
                // they would be printed beside the unmoved values of this one.
                call.Slot_Shift[static_cast<std::size_t>(First_Wave_Slot - 1 + j)] = 0.0f;
                call.Slot_Sigma[static_cast<std::size_t>(First_Wave_Slot - 1 + j)] = 0.0f;
            }
        const Slot_View v{a, call};
        // Runs at least once, so an atom without sets still gets its two rows.
        for (int w = 1; w <= std::max(sets, 1); ++w) {
            const int s0 = First_Wave_Slot + Wave_Slots * (w - 1);
            if (call.list_out) {
                Line real, imag;
                if (w == 1)
                    real.text(label_of(a));
                else
                    real.text("         ");
                // The first three slots of the set are the real components; the next loop takes
                // the other four, so the row below has one triple more.
                for (int s = s0; s < s0 + 3; ++s) real.triple(v.value(s), v.shift(s), v.sigma(s));
                real.to(Listing_Unit, w == 1 ? "(1X,A,2X,3(3F8.5,1X))" : "(A,3(3F8.5,1X))");
                imag.text(w == 1 ? "    " : "         ");
                for (int s = s0 + 3; s < s0 + 7; ++s) imag.triple(v.value(s), v.shift(s), v.sigma(s));
                imag.text("  <-- imaginary component+phase");
                imag.to(Listing_Unit, w == 1 ? "(1X,A,2X,4(3F8.5,1X),A)" : "(A,4(3F8.5,1X),A)");
            }
            if (call.list_sum) {
                Line real, imag;
                // The summary repeats the label for every set, while the listing gives it only at
                // the first.
                real.text(label_of(a));
                for (int s = s0; s < s0 + 3; ++s)
                    real.real(v.value(s)).integer(truncated(v.sigma(s) * 100000.0));
                real.to(Summary_Unit, "(1X,A,2X,3(F8.5,'(',I4,') '))");
                imag.text(w == 1 ? "      " : "    ");
                for (int s = s0 + 3; s < s0 + 7; ++s)
                    imag.real(v.value(s)).integer(truncated(v.sigma(s) * 100000.0));
                imag.text(" <-- imaginary components");
                imag.to(Summary_Unit, "(1X,A,2X,4(F8.5,'(',I4,') '),A)");
            }
        }
    }
}

// Slots 13 to 15 hold betas in an ordinary phase but Yo, Zo and Chi in a rigid-body one. Exactly
// one of the two functions may therefore run for a phase; running both would shift these slots
// twice and list them under the wrong titles.
void Atom_Anisotropic_Shifts(Engine_Job& job, Cycle_Call& call, int n, const Phase_Classes& classes) {
    const Atom_Range range = atoms_of(job, n, classes.Atom_Offset);
    const bool used = any_pattern_used(job);
    if (std::abs(phase_of(job, n).Jbt) == 4)
        rigid_internal_coordinates(job, call, n, range, used);
    else
        anisotropic_betas(job, call, n, range, used);
}

}  // namespace kestrel::engine
