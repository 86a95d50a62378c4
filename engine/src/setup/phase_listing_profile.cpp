// SPDX-License-Identifier: GPL-3.0-or-later
// The per-pattern blocks of a phase in the run listing: its profile
// parameters (with the repairs of starting values), the size and strain
// models, the scale block of integrated-intensity phases, the fixed-scale
// rule, the multiple-cell matrix, and the peak-shift and cell-constraint
// lines with the cell matrices kept for the job.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/constraints/codes.hpp"
#include "kestrel/engine/patterns/pattern_data.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/setup/phase_listing.hpp"
#include "phase_listing_write.hpp"

namespace kestrel::engine {

namespace {

using namespace phase_listing;

// Writes the blocks of one phase in one pattern to the run listing, and on the way settles some of
// the values later steps read. Write_Phase_Profile leads: it refreshes the cell volume, applies
// the fixed-scale rule, then takes either the scale block or the full profile block, and both
// branches end in profile_tail for the codewords and the size and strain models. Shift,
// cell-constraint and multiple-cell output are separate entry points. The functions share the
// job's state, where parameter values and codewords are reached by phase, pattern and slot number,
// and phases and patterns are counted from 1.
constexpr int L = Listing_Unit;

// Turns a number counted from 1 into a container index, so 1 gives 0. The argument must be at
// least 1: a 0 would wrap round to a huge unsigned index.
std::size_t ix(int k) { return static_cast<std::size_t>(k - 1); }

// The table is indexed by pattern first and phase second, the reverse of the argument order here.
const Phase_Pattern& phase_pattern(const Engine_State& st, int p, int t) {
    return st.r.phase_pattern[ix(t)][ix(p)];
}

// Values of consecutive slots, or of a list of slots.
void add_slots(std::vector<core::Fmt_Value>& v, const Engine_State& st, int p, int t,
               std::initializer_list<int> slots) {
    // Values are appended in the order of the list, so that order must match the descriptors of
    // the format they are written with.
    for (int s : slots) v.push_back(R(slot_value(st, p, t, s)));
}

// The text takes the format's first descriptor, an A, and the slots take the numeric ones after
// it, so the repeat count in the format should equal the number of slots.
void write_with(std::string_view format, std::string_view text, const Engine_State& st, int p, int t,
                std::initializer_list<int> slots) {
    std::vector<core::Fmt_Value> v{T(text)};
    add_slots(v, st, p, t, slots);
    put(L, format, v);
}

}  // namespace

// Tells a caller whether an unusual starting value is to be left as it is. True means keep it;
// false leaves the caller free to repair it. Write_Phase_Profile asks this before it replaces a
// negative X or Y.
bool Kept_Within_Box_Limits(const Engine_Job& job, int p, int t, int s) {
    const Engine_State& st = job.state;
    const Run_Control& run = st.r.run;
    // The number of the refined parameter that drives this slot; numbers below 1 mean that none
    // does.
    const int n = st.r.phase_params[ix(t)].get().Par_Number[ix(p)][ix(s)];
    // With Nre at zero, or a number outside 1 to Refined_Parameter_Count, there are no limits to
    // hold the value against, and the answer is false.
    if (run.Nre == 0 || n < 1 || n > run.Refined_Parameter_Count) return false;
    const Dynamic_Arrays& a = job.arrays;
    // The size is compared before the element is read, so a short array is never indexed past its
    // end. Too short an array and a zero entry both count as keep.
    if (static_cast<std::size_t>(n) > a.NUMPAR.data.size() || a.NUMPAR.data[ix(n)] == 0) return true;
    if (static_cast<std::size_t>(n) > a.VLIM1.data.size() || static_cast<std::size_t>(n) > a.VLIM2.data.size())
        return true;
    const float v = slot_value(st, p, t, s);
    // Both limits are inclusive: with limits 0 and 1 a value of exactly 0 is kept, while -0.01 is
    // not.
    return v >= a.VLIM1.data[ix(n)] && v <= a.VLIM2.data[ix(n)];
}

// ---- Peak-shift model texts -------------------------------------------------

void Write_Shift_Model_Text(int ModS) {
    // The branches below collect the text first, so that the known models share one writing loop,
    // while an unknown number leaves early with its own message.
    std::vector<const char*> lines;
    if (ModS == 1 || ModS == -1) {
        lines = {" => Uniaxial shifts along a direction [S1,S2,S3] ",
                 "     Shift of Bragg reflections of the form: ",
                 "             Shv = Shift1 * cos(Phi)    (Ishif= 1)",
                 "          or Shv = Shift1 * sin(Phi)    (Ishif=-1)",
                 "     Where Phi is the angle: between [hkl] and [S1,S2,S3]"};
    } else if (ModS == 2) {
        // Only +2 belongs here; -2 falls to the next branch, where a negative number is also the
        // count of hkl conditions.
        lines = {" =>  Shift of Bragg reflections of the form (Ishif= 2): ",
                 "        Shv = coeff(hkl) * Shift1 * tan(theta)  ",
                 "     Where coeff(hkl) is a user-given coefficient for each",
                 "     reflection read in CODFILn.hkl"};
    } else if (ModS >= -10 && ModS <= -2) {
        // Covers -10 to -2, the same numbers for which Write_Shift_And_Cell_Constraints lists one
        // condition per unit.
        lines = {" =>  Shifts of Bragg reflections according to the expressions: ",
                 "        Shv =  Shift(i) * 2.0*d^2*tan(theta)*1.E-02   (TwoTheta space)",
                 "        Shv = -Shift(i) * d^3* Dtt1         *1.E-02   (T.O.F.   space)",
                 "        Shv =  Shift(i) * 0.5* Dtt1/d       *1.E-02   (Energy   space)",
                 "     Shift(i) is the refined parameter for reflections with hkl satisfying the ",
                 "     conditions given below, of the form: n1.H+n2.K+n3.L = n4. n + n5",
                 "     The presence of this type of shifts is typical of stacking and twin faults "};
    } else if ((ModS >= 101 && ModS <= 114) || ModS == -102) {
        // The quadratic and quartic form serves 101 to 114 and the single negative number -102,
        // which is why -102 is also exempted from the condition limit in the caller.
        lines = {" =>  Shifts of Bragg reflections according to the expressions: ",
                 "        Shv =  Shift * 2.0*d^2*tan(theta)*1.E-02   (TwoTheta space)",
                 "        Shv = -Shift * d^3* Dtt1         *1.E-02   (T.O.F.   space)",
                 "        Shv =  Shift * 0.5* Dtt1/d       *1.E-02   (Energy   space)",
                 "     Shift is calculated according to a general expression of the form:",
                 "     Shift = SUM(H+K+L=2){ D2_HKL h^H k^K l^L } + SUM(H+K+L=4){ D4_HKL h^H k^K l^L}",
                 "     The refined parameters are the coefficients of the quadratic, D2_HKL,",
                 "     and quartic, D4_HKL, forms. A maximum of 21 (6+15) parameters are refinable "};
    } else {
        // Reached by 0 and by any number between or beyond the ranges above, such as 3 or -11.
        put(L, "(A,I3)", {T(" ==> Sorry, no shift model available! "), I(ModS)});
        return;
    }
    // One write with a line end after every line: a blank line closes the block.
    for (const char* l : lines) line(L, l);
    line(L, "");
}

// ---- Peak shifts and cell constraints --------------------------------------

void Write_Shift_And_Cell_Constraints(Engine_Job& job, int p, int t, bool first_pattern) {
    Engine_State& st = job.state;
    const Phase_Control& pc = st.r.phase[ix(p)];
    Phase_Profile& prof = st.r.profile[ix(p)];
    const int mods = pc.ModS;
    // Without a shift model the whole shift part is skipped, but the cell constraints and the
    // stored matrices below are still produced.
    if (mods != 0) {
        put(L, "(/,A,I2,A,/)", {T(" => The "), I(mods), T("th model for hkl-dependent Shift is used")});
        Write_Shift_Model_Text(mods);
        write_with("(/,A,3F10.5)", " => Shift parameters: ", st, p, t, {slot::Shift1, slot::Shift2, slot::Shift3});
        put(L, "(A,3F10.5,/)",
            {T("              Codes : "), R(slot_code(st, p, t, slot::Shift1)), R(slot_code(st, p, t, slot::Shift2)),
             R(slot_code(st, p, t, slot::Shift3))});
        // The axis enters only the cosine and sine models, 1 and -1, so it is listed for these
        // alone.
        if (std::abs(mods) == 1) {
            const Profile_Direction& a = prof.Shift_Axis_Vector;
            put(L, "(A,3F8.4,/)", {T(" => Shift-cos(1) or Shift-sin(-1) axis: "), R(a[0]), R(a[1]), R(a[2])});
        }
        // For these models the negated number is the count of conditions: ModS = -3 lists
        // conditions 1 to 3. The lower bound keeps the loop inside the Shift_Conditions table.
        if (mods >= -Max_Shift_Conditions && mods <= -2) {
            line(L, " => Shift conditions and shift parameters");
            // The count is kept in the phase, not the pattern, so it is restarted here; otherwise
            // a call for another pattern would add the same conditions again.
            prof.Zero_Condition_Count = 0;
            for (int k = 1; k <= -mods; ++k) {
                const auto& n = prof.Shift_Conditions[ix(k)];
                // Counts the conditions whose H, K and L coefficients are all zero, whatever n[3]
                // and n[4] hold.
                if (n[0] == 0 && n[1] == 0 && n[2] == 0) ++prof.Zero_Condition_Count;
                // Shift_Param is the slot just before the first shift parameter, since k starts at
                // 1: condition 2 takes its value and its code from Shift_Param + 2.
                put(L, "((3X,5(I3,A),A,F12.5,A,F10.3))",
                    {I(n[0]), T("H + "), I(n[1]), T("K + "), I(n[2]), T("L = "), I(n[3]), T("n +/- "), I(n[4]),
                     T(" ; "), T("   Shift-param:"), R(slot_value(st, p, t, slot::Shift_Param + k)), T("  Code: "),
                     R(slot_code(st, p, t, slot::Shift_Param + k))});
            }
        } else if (mods < -Max_Shift_Conditions && mods != -102) {
            // The phase holds ten shift conditions: a selective model with
            // more is refused rather than read past the table.
            put(L, "(A,I4,A)", {T(" => Shift conditions: ModS ="), I(mods), T(" asks for more than 10: refused")});
            Write_Message(" Too many shift conditions! ");
        }
    }
    const symmetry::Space_Group_Data& g = st.kept.structure[ix(p)].Group;
    put(L, "(/,A,A)", {T(" => Cell constraints according to Laue symmetry: "), T(g.Laue_Class)});
    const crystal::Crystal_Cell& cell = st.kept.structure[ix(p)].Cell;
    // The cell metric and the local axes belong to the phase as a whole, so they are written with
    // its first pattern only. Write_Local_Axes also stores the rotation matrices in the
    // form-factor records, so this call does more than print.
    if (first_pattern) {
        crystal::Print_Crystal_Cell(cell, L);
        Write_Local_Axes(job, p);
    }
    // The copies are made on each call, not just for the first pattern, so they follow the cell
    // held in the kept structure at that moment.
    Phase_Cell_Matrices& m = st.r.cell_matrices[ix(p)];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            m.Cr_Orth[i][j] = cell.Cr_Orth_cel(i, j);
            m.Orth_Cr[i][j] = cell.Orth_Cr_cel(i, j);
            // The indices are swapped to store the transpose: element [0][2] comes from (2,0) of
            // Orth_Cr_cel.
            m.Orth_Cr_T[i][j] = cell.Orth_Cr_cel(j, i);
        }
}

// ---- Scale, domains, extinction and the multiple cell ---------------------

void Apply_Fixed_Scale_Rule(Engine_Job& job, int p, int t) {
    Engine_State& st = job.state;
    // Only the codeword is cleared; the scale value itself stays as it was.
    if (Profile_Matching_Fixes_Scale(job, p, t)) {
        Write_Message_Value(" Scale factor fixed for phase:", p, 0.0f, 1);
        slot_code_ref(st, p, t, slot::Scale) = 0.0f;
    }
}

// Lists what an integrated-intensity phase has in place of a profile: domain fractions or scale
// factors, then extinction, cell and Lambda/2 parameters. Several of these are held in slots that
// other phases use for profile parameters.
void Write_Scale_Block(Engine_Job& job, int p, int t) {
    const Engine_State& st = job.state;
    // N domains have N - 1 listed fractions, and zero selects the plain scale factors instead.
    const int N = st.r.phase[ix(p)].N_Domains;
    // Fraction k is stored one scale-factor slot further on, so fraction 1 is read from
    // scale_factor(2).
    auto fraction = [&](int k) { return slot_value(st, p, t, slot::scale_factor(k + 1)); };
    // Builds one listing line from fractions from to to, both included. The format must allow for
    // at least that many numbers.
    auto fraction_line = [&](const char* format, const char* text, int from, int to) {
        std::vector<core::Fmt_Value> v{T(text)};
        for (int k = from; k <= to; ++k) v.push_back(R(fraction(k)));
        put(L, format, v);
    };
    if (N != 0) {
        line(L, "");
        line(L, " ==> Scale and Domain Fractions:");
        put(L, "(/,A,F8.3)", {T(" => Scale factor : "), R(slot_value(st, p, t, slot::Scale))});
        // Up to six domains need at most five fractions, which fit on one line.
        if (N <= 6) {
            fraction_line("(/,A,5F8.3)", " => Domain Fractions ( 1: 5): ", 1, N - 1);
        } else if (N <= 24) {
            // Above six domains the fractions run six to a line and the last line stops at N - 1.
            // With N = 15 the lines hold 1 to 6, 7 to 12, and 13 to 14.
            fraction_line("(/,A,6F8.3)", " => Domain Fractions ( 1: 6): ", 1, 6);
            fraction_line("(A,6F8.3)", "                     ( 7:12): ", 7, std::min(12, N - 1));
            if (N >= 13) fraction_line("(A,6F8.3)", "                     (13:18): ", 13, std::min(18, N - 1));
            if (N >= 19) fraction_line("(A,6F8.3)", "                     (19:24): ", 19, N - 1);
        }
    } else {
        // Counts the scale factors of this phase in this pattern; it decides how many lines
        // follow, not how many numbers stand on a line.
        const int nsf = st.r.profile_pattern[ix(t)][ix(p)].Num_ScaleFact;
        auto scales = [&](const char* text, int from) {
            std::vector<core::Fmt_Value> v{T(text)};
            // Six slots are written each time, even if fewer are in use: with 8 scale factors the
            // second line still shows 7 to 12.
            for (int k = from; k < from + 6; ++k) v.push_back(R(slot_value(st, p, t, slot::scale_factor(k))));
            put(L, "(/,A,6G14.6)", v);
        };
        scales(" => Scale factors ( 1: 6) : ", 1);
        if (nsf >= 7) scales(" => Scale factors ( 7:12) :", 7);
        if (nsf >= 13) scales(" => Scale factors (13:18) :", 13);
        if (nsf >= 19) scales(" => Scale factors (19:24) :", 19);
    }
    const auto& c = phase_pattern(st, p, t).Cell_Parameters;
    // One write takes three texts and fourteen numbers, seven extinction values, six cell
    // parameters and one Lambda/2 value, in exactly the order of the format at the end.
    std::vector<core::Fmt_Value> v{T(" => Extinction  parameters: ")};
    // The extinction parameters of these phases live in the preferred-orientation, asymmetry, X,
    // Y, shape and strain slots, so changing the use of those slots changes this list too.
    add_slots(v, st, p, t, {slot::Pref2, slot::Asy1, slot::X, slot::Y, slot::Shape1, slot::Str1, slot::Str2});
    v.push_back(T(" => Direct cell parameters: "));
    for (float x : c) v.push_back(R(x));
    v.push_back(T(" => Lambda/2    parameters: "));
    v.push_back(R(slot_value(st, p, t, slot::Asy2)));
    put(L, "(/,A,7F14.4,/,A,6F14.4,/,A,F14.4,/)", v);
}

void Write_Multiple_Cell_Matrix(const Engine_Job& job, int p) {
    const Engine_State& st = job.state;
    const int jdi = st.r.phase[ix(p)].Jdi;
    line(L, " => Transformation Matrix for Multiple Cell coordinate calculations: ");
    // The sign of Jdi picks the convention that is stated; the matrix below is printed as stored
    // in either case, and other values of Jdi print no convention line.
    if (jdi == 2)
        line(L, "    International Tables convention :   (a',b',c') = (a, b, c) . M ");
    else if (jdi == -2)
        line(L, "    Transpose of International Tables convention :   (a',b',c')t = M . (a, b, c)t  ");
    const Phase_Kept& k = st.kept.phase[ix(p)];
    // Each line holds one row of the matrix followed by the origin component of the same row.
    for (int i = 0; i < 3; ++i)
        put(L, "(3F6.1,F8.5)",
            {R(k.Cell_Transform_Matrix[static_cast<std::size_t>(i)][0]),
             R(k.Cell_Transform_Matrix[static_cast<std::size_t>(i)][1]),
             R(k.Cell_Transform_Matrix[static_cast<std::size_t>(i)][2]),
             R(k.Cell_Transform_Origin[static_cast<std::size_t>(i)])});
}

// ---- Size and strain models -------------------------------------------------

namespace {

// One anisotropic size model: its heading, its column labels and how many coefficients each group
// has. The labels are plain text, so their number must be kept equal to n and n2 by hand.
struct Harmonic_Table {
    // Compared with the absolute value of Size_Model, so a model and its negative share one row.
    int model;
    const char* second;
    const char* columns;
    const char* columns_more;  // continues the column line, or null
    int n;
    const char* group2;  // the second column line, or null
    // The second group continues the numbering of the first, so its coefficients are n + 1 to n +
    // n2.
    int n2;
};

// A new model needs only a new row here, unless its first heading differs: harmonic_table picks
// the cubic wording by testing for model 17.
const Harmonic_Table harmonic_tables[] = {
    {15, "    broadening for a monoclinic lattice (b-unique)",
     "    Y00        Y22+        Y22-       Y20         Y44+      Y44-", nullptr, 6, "    Y42+       Y42-        Y40", 3},
    {16, "    broadening for a trigonal lattice (hexagonal setting)",
     "    Y00        Y20         Y40        Y43-        Y60       Y63", "       Y66+", 7, nullptr, 0},
    {17, "    broadening for a cubic lattice", "    K00        K41         K61        K62         K81 ", nullptr, 5,
     nullptr, 0},
    {18, "    broadening for an orthorhombic lattice ",
     "    Y00        Y20         Y22+       Y40         Y42+      Y44+", nullptr, 6, nullptr, 0},
    {19, "    broadening for a hexagonal lattice ",
     "    Y00        Y20         Y40        Y60         Y66+      Y66-", nullptr, 6, nullptr, 0},
    {20, "    broadening for a trigonal lattice (hexagonal setting)",
     "    Y00        Y20         Y40        Y43+        Y43- ", nullptr, 5, nullptr, 0},
    {21, "    broadening for a tetragonal lattice ",
     "    Y00        Y20         Y40        Y44+        Y44-      Y60", nullptr, 6, "    Y64+       Y64-", 2},
    {22, "    broadening for a triclinic lattice ",
     "    Y00        Y20         Y21+       Y21-        Y22+      Y22-", nullptr, 6, nullptr, 0},
};

// Writes the headings, then for each group a line of coefficients with a line of their codes
// beneath, in columns of equal width so that each code stands under its value.
void harmonic_table(const Engine_State& st, int p, int t, const Harmonic_Table& h) {
    line(L, h.model == 17 ? " => Coefficients of Cubic Harmonics for anisotropic size "
                          : " => Coefficients of Spherical Harmonics for anisotropic size ");
    line(L, h.second);
    line(L, h.columns_more ? std::string(h.columns) + h.columns_more : std::string(h.columns));
    auto values = [&](int from, int n) {
        std::vector<core::Fmt_Value> v, c;
        for (int i = from; i < from + n; ++i) {
            v.push_back(R(slot_value(st, p, t, slot::size(i))));
            c.push_back(R(slot_code(st, p, t, slot::size(i))));
        }
        // The repeat count is put into the format at run time, so a group of 7 is written with
        // (7F11.6) on a single line.
        put(L, "(" + std::to_string(n) + "F11.6)", v);
        put(L, "(" + std::to_string(n) + "F11.4)", c);
    };
    values(1, h.n);
    if (h.group2) {
        line(L, h.group2);
        // For model 15, with n = 6 and n2 = 3, this writes size parameters 7 to 9.
        values(h.n + 1, h.n2);
    }
}

}  // namespace

// Lists the size model and then the strain model, each only if its number is not zero. Str narrows
// this: above 1 nothing is written, at 1 the size model alone, and at 0 both.
void Write_Size_Strain_Models(Engine_Job& job, int p, int t) {
    const Engine_State& st = job.state;
    const Phase_Control& pc = st.r.phase[ix(p)];
    const Phase_Profile& prof = st.r.profile[ix(p)];
    if (pc.Str > 1) return;
    const int s = pc.Size_Model;
    if (s != 0) {
        put(L, "(A,I2,A,/)", {T(" => The "), I(s), T("th model for size is used")});
        Write_Size_Harmonics_Text(s);
        if (std::abs(s) == 1) {
            const Profile_Direction& a = prof.Platelet_Vector;
            put(L, "(A,3F8.4,/)", {T(" => Platelet(1) or Needle(-1) axis: "), R(a[0]), R(a[1]), R(a[2])});
        } else if (s >= -Max_Size_Conditions && s <= -2) {
            line(L, " => Size-Broadening hkl-conditions and corresponding size parameter (p=1000/D): ");
            for (int i = 1; i <= -s; ++i) {
                const auto& n = prof.Selective_Size_Terms[ix(i)];
                const auto& h = prof.Selective_Size_Hkl[ix(i)];
                put(L, "((3X,5(F6.2,A),A,F12.5,A,F10.3,A,3I3))",
                    {R(n[0]), T(" H + "), R(n[1]), T(" K + "), R(n[2]), T(" L = "), R(n[3]), T(" n +/- "), R(n[4]),
                     T(" ; "), T("   Size-param:"), R(slot_value(st, p, t, slot::size(i))), T("  Code: "),
                     R(slot_code(st, p, t, slot::size(i))), T("  Additional condition:"), I(h[0]), I(h[1]),
                     I(h[2])});
            }
        } else {
            // At most one row matches; a model without a row gets the general text above and no
            // coefficient table.
            for (const Harmonic_Table& h : harmonic_tables)
                if (h.model == std::abs(s)) harmonic_table(st, p, t, h);
        }
    }
    const int m = pc.Strain_Model;
    // A stricter test than the one for size: strain models are listed for Str = 0 only.
    if (pc.Str == 0 && m != 0) {
        put(L, "(A,I2,A,/)", {T(" => The "), I(m), T("th model for strain is used")});
        Write_Strain_Model_Text(m);
        // Model 7 is the one strain model here that has an axis to list.
        if (m == 7) {
            const Profile_Direction& a = prof.Axial_Strain_Vector;
            put(L, "(A,3F8.4,/)", {T(" => Microstrain axis: "), R(a[0]), R(a[1]), R(a[2])});
        }
    }
}

// ---- The profile block -------------------------------------------------------

namespace {
// The end of every profile block: the codewords, then the size and strain models.
void profile_tail(Engine_Job& job, int p, int t) {
    Write_Profile_Codewords(job, p, t);
    if (job.state.r.phase[ix(p)].Str <= 1) Write_Size_Strain_Models(job, p, t);
}
}  // namespace

// Prepares and lists one phase in one pattern. The order matters: the derived values, the scale
// rule and the Pref1 shift come before the values are written, and the codewords come last. The
// state is changed on the way, so this cannot be treated as output only.
void Write_Phase_Profile(Engine_Job& job, int p, int t) {
    Engine_State& st = job.state;
    Phase_Pattern& pp = st.r.phase_pattern[ix(t)][ix(p)];
    // A phase that does not contribute to the pattern is left untouched: neither its cell volume
    // nor its scale code is updated.
    if (pp.Contribution == 0) return;
    const Phase_Control& pc = st.r.phase[ix(p)];
    const Pattern_Control& pat = st.r.pattern[ix(t)];
    const int cry = st.r.run.Cry;
    // Heading (the heading tests Irf 4, the body |Irf| 4).
    if (pp.Irf == 4 || cry == 4)
        put(L, "(/,A,I3)", {T(" =>-------> SCALE FACTORS, EXTINCTION AND CELL PARAMETERS FOR PATTERN:"), I(t)});
    else
        put(L, "(/,A,I3)", {T(" =>-------> PROFILE PARAMETERS FOR PATTERN:"), I(t)});
    // Cell volume of the current cell.
    {
        const auto& c = pp.Cell_Parameters;
        const float ca = core::Cosd_sp(c[3]), cb = core::Cosd_sp(c[4]), cg = core::Cosd_sp(c[5]);
        // The squared volume of a cell with unit edges. For angles 90, 90 and 120 the cosines are
        // 0, 0 and -0.5, so q = 1 - 0.25 = 0.75 and the volume is a b c times 0.866.
        const float q = 1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg;
        // Angles that cannot close a cell make q negative; holding it at 0 gives a zero volume
        // instead of a square root that is not a number.
        pp.Cell_Volume = c[0] * c[1] * c[2] * std::sqrt(std::fmax(q, 0.0f));
    }
    // Cylinder absorption of time-of-flight patterns, from half the bank
    // angle (the reader keeps the angle in Bank_2Theta; its global slot then
    // holds 2 sin(theta)).
    // The correction of the pattern's intensities reads the pattern's own set.
    if ((pp.Npr == 4 || pp.Npr >= 8) && pat.Uni == 1 && (pat.Iabscor == 2 || pat.Iabscor == 4)) {
        Set_Cylinder_Absorption_Coeffs(job, 0.5f * pat.Bank_2Theta);
        // The coefficients are left in the reader's single set, which the next such pattern
        // overwrites, so they are copied to this pattern straight after the call.
        st.r.reflections.Corrections[ix(t)].Cylinder_K = job.pattern_reader.Cylinder_Absorption_Coeffs;
    }
    // Done before the two branches part, so that the scale codeword is already settled when
    // profile_tail writes the codewords.
    Apply_Fixed_Scale_Rule(job, p, t);
    if (std::abs(pp.Irf) == 4 || cry == 4) {
        Write_Scale_Block(job, p, t);
        profile_tail(job, p, t);
        return;
    }
    // A refined Pref1 of exactly 1 is moved off the singular value.
    if (pat.Nor == 1 && std::fabs(slot_code(st, p, t, slot::Pref1)) >= 0.2f &&
        std::fabs(slot_value(st, p, t, slot::Pref1) - 1.0f) < 1.0e-5f)
        slot_value_ref(st, p, t, slot::Pref1) = 0.999f;
    // Main group.
    const auto& c = pp.Cell_Parameters;
    // Collects all numbers of the main group for a single write. Their order is tied to the format
    // text, so a slot added or moved here needs the same change there.
    std::vector<core::Fmt_Value> v;
    auto add = [&](std::initializer_list<int> slots) { add_slots(v, st, p, t, slots); };
    if (pat.Uni != 1) {
        // Eight slots, six cell parameters and eleven more slots give the 25 numbers this format
        // asks for.
        add({slot::Scale, slot::Shape1, slot::Bov, slot::U, slot::V, slot::W, slot::X, slot::Y});
        for (float x : c) v.push_back(R(x));
        add({slot::Pref1, slot::Pref2, slot::Asy1, slot::Asy2, slot::Asy3, slot::Asy4, slot::Str1, slot::Str2,
             slot::Str3, slot::GauSiz, slot::LorSiz});
        put(L,
            "(/,' => Overall scale factor: ',G14.6,/,' => ETA (p-Voigt) OR M (Pearson VII): ',F8.4,/,"
            "' => Overall temperature factor: ',F12.5,/,' => Halfwidth U,V,W: ',3F12.5,/,"
            "' => X and Y parameters: ',2F12.4,/,' => Direct cell parameters: ',6F9.4,/,"
            "' => Preferred orientation parameters: ',2F8.4,/,' => Asymmetry parameters     : ',4F12.5,/,"
            "' => Strain parameters        : ',3F12.5,/,' => Size   parameters        : ',2F12.5)",
            v);
    } else {
        // Time-of-flight patterns give the same slots other meanings: Shape1 is listed as
        // extinction, the right-hand halfwidth slots as Gam-2, Gam-1 and Gam-0, and the asymmetry
        // slots as alpha and beta. Fifteen slots, six cell parameters and nine slots make 30
        // numbers.
        add({slot::Scale, slot::Shape1, slot::Bov, slot::U, slot::V, slot::W, slot::X, slot::Y, slot::GauSiz,
             slot::LorSiz, slot::U_Rght, slot::V_Rght, slot::W_Rght, slot::EtaRght0, slot::X_Rght});
        for (float x : c) v.push_back(R(x));
        add({slot::Pref1, slot::Pref2, slot::Asy1, slot::Asy2, slot::Asy3, slot::Asy4, slot::Str1, slot::Str2,
             slot::Str3});
        put(L,
            "(/,' => Overall scale factor: ',G14.6,/,' => T.O.F. Extinction parameter: ',F8.4,/,"
            "' => Overall temperature factor: ',F12.5,/,"
            "' => T.O.F. Gaussian variances Sig-2, Sig-1, Sig-0: ',3F12.5,/,"
            "' => T.O.F. <Unused> Xt,Yt parameters: ',2F12.4,/,"
            "' => T.O.F. Gaussian and <unused> Size parameters Z1,Z0  : ',2F12.5,/,"
            "' => T.O.F. Lorentzian FWHM Gam-2, Gam-1, Gam-0: ',3F12.5,/,"
            "' => T.O.F. Lorentzian strain and size parameters (LStr,LSiz): ',2F12.5,/,"
            "' => Direct cell parameters: ',6F9.4,/,' => Preferred orientation parameters: ',2F8.4,/,"
            "' => T.O.F. Peak shape parameter alpha0,beta0,alpha1,beta1/kappa: ',4F12.5,/,"
            "' => Strain parameters s2,s1,s0: ',3F12.5,/)",
            v);
        if (pp.Npr == 10)
            write_with("(A,4F10.4)",
                       " => Thermal alpha0t,beta0t,alpha1t,beta1t (Ikeda-Carpenter-Robinson formulation): ", st,
                       p, t, {slot::Alph0t, slot::Beta0t, slot::Alph1t, slot::Beta1t});
    }
    // Second wavelength.
    if (pat.Ratio_Negative == 1)
        write_with("(A,3F10.5)", " => U2,V2,W2 for lambda(2) :", st, p, t, {slot::U_Lam2, slot::V_Lam2, slot::W_Lam2});
    // Peak-shape extras.
    const int npr = pp.Npr;
    if (npr == 11) {
        write_with("(A,3F10.5)", " => Split pV right halfwidth parameters Ur,Vr,Wr: ", st, p, t,
                   {slot::U_Rght, slot::V_Rght, slot::W_Rght});
        write_with("(A,2F10.5)", " => Split pV right EtaR0 and Xr parameters: ", st, p, t,
                   {slot::EtaRght0, slot::X_Rght});
        write_with("(A,2F10.5)", " => Left and right Par (FWHM ~ Par/tanT):", st, p, t, {slot::S_L, slot::D_L});
    } else if (npr == 4) {
        write_with("(A,2F10.5)", " => Further shape parameters :", st, p, t, {slot::S_L, slot::D_L});
    } else if (npr == 12 || (npr == 7 && pat.Uni == 0)) {
        // S_L and D_L serve three kinds of profile under different labels; the source and detector
        // reading given below holds for shape 12, and for shape 7 when Uni is 0.
        write_with("(A,2F10.5)", " => Further shape parameters (S_L and D_L):", st, p, t, {slot::S_L, slot::D_L});
        line(L, "    S_L is source width/detector distance");
        line(L, "    D_L is detector width/detector distance");
    }
    if (npr == 7) {
        // References into the state, so a repair below changes the starting value itself. The main
        // group has been written by now and shows the values as they were before it.
        float& x = slot_value_ref(st, p, t, slot::X);
        float& y = slot_value_ref(st, p, t, slot::Y);
        // A negative value is accepted if its box limits allow it: -0.02 stays with limits -0.1
        // and 0.1, but becomes 0.001 with limits 0 and 1.
        const bool repair_x = x < 0.0f && !Kept_Within_Box_Limits(job, p, t, slot::X);
        const bool repair_y = y < 0.0f && !Kept_Within_Box_Limits(job, p, t, slot::Y);
        if (repair_x || repair_y) {
            Write_Message(" Input X and/or Y parameters negative!");
            Write_Message("                (value fixed at 0.001)");
            // Each parameter is repaired on its own, so a valid X survives when only Y is
            // negative.
            if (repair_x) x = 0.001f;
            if (repair_y) y = 0.001f;
        }
    }
    // Multi-axial March-Dollase model.
    if (pat.Nor == 2 || pat.Nor == 3) {
        const Phase_Profile_Pattern& q = st.r.profile_pattern[ix(t)][ix(p)];
        line(L, " =>  March-Dollase multi-axial model for preferred orientation (naxes, NOrstp)");
        put(L, "(I6,I6)", {I(q.Pref_Axis_Count), I(q.N_Int_steps)});
        line(L, "!    Pref-hkl           MD-r   Code(MD-r)    Fraction  Code(Fract.)");
        // The count as given is printed above, but the loop is held to the size of the axis table.
        const int naxes = std::clamp(q.Pref_Axis_Count, 0, Max_Pref_Axes);
        for (int g = 1; g <= naxes; ++g) {
            const Profile_Direction& a = q.Pref_Directions[ix(g)];
            // Each axis owns two neighbouring slots, the March-Dollase coefficient and then the
            // fraction: axis 1 uses MD_Axis and MD_Axis + 1, axis 2 uses MD_Axis + 2 and MD_Axis +
            // 3.
            const int r = slot::MD_Axis - 2 + 2 * g, f = r + 1;
            put(L, "(3F6.2,2(F12.4,F9.3))",
                {R(a[0]), R(a[1]), R(a[2]), R(slot_value(st, p, t, r)), R(slot_code(st, p, t, r)),
                 R(slot_value(st, p, t, f)), R(slot_code(st, p, t, f))});
        }
    }
    profile_tail(job, p, t);
}

}  // namespace kestrel::engine
