// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up listing of a phase's propagation vectors (with the marking of
// opposite vectors equivalent to their own) and of its soft constraints on
// distances, angles and magnetic moments.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "kestrel/crystal/kvector.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/setup/phase_listing_b.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"
#include "phase_listing_b_common.hpp"

namespace kestrel::engine {

using core::Format;
using setup_b::fixed_width;

// Turns a constraint's ITnum into its number in the cubic or hexagonal rotation table and a text
// for the listing. The accepted values are 1 to 48 and -1 to -36; for anything else it returns
// false with number 0 and 14 blanks. The number alone does not tell the table, since ITnum 1 and
// ITnum 25 both give 1; only the text separates them.
bool Constraint_Operator(int itnum, int& number, std::string& text) {
    number = 0;
    text.assign(14, ' ');
    const int a = std::abs(itnum);
    if (itnum == 0) return false;
    if (a < 25) {
        // Cubic table: 1..24 as given, -1..-24 the improper 25..48.
        number = itnum > 0 ? a : a + 24;
        const std::string_view t = symmetry::Cubic_Rotation_Texts[static_cast<std::size_t>(number - 1)];
        // The cubic text is set flush right: one of 10 characters gets 4 leading blanks, and one
        // longer than 14 is cut. Taking the smaller size first keeps the unsigned subtraction from
        // wrapping round.
        text = std::string(14 - std::min<std::size_t>(t.size(), 14), ' ') + std::string(t.substr(0, 14));
        return true;
    }
    // Hexagonal table: 25..48 give 1..24, -25..-36 the improper 13..24.
    number = itnum > 0 ? a - 24 : a - 12;
    // This must come before the table is indexed. ITnum 49 gives 25 and so does -37, the first
    // value past each end, while 48 and -36 both give 24 and pass.
    if (number < 1 || number > 24) {
        number = 0;
        return false;
    }
    text = fixed_width(symmetry::Hexagonal_Rotation_Texts[static_cast<std::size_t>(number - 1)], 14);
    return true;
}

// Besides printing, this rebuilds Vector_Used and Minus_K_Equivalent for the phase, so leaving the
// call out would change state as well as the listing. The phase number counts from 1 and must be
// valid, as it is used as an index unchecked.
void Write_Propagation_Vectors(Engine_Job& job, int phase, core::Listing_Records& listing) {
    Engine_State& s = job.state;
    const std::size_t p = static_cast<std::size_t>(phase - 1);
    const Phase_Control& pc = s.r.phase[p];
    Phase_Vectors& v = s.r.vectors[p];
    // The count is held to what both Value and Code contain, because the loops below index the two
    // together. A result of zero returns before the flags are touched, so they keep their earlier
    // contents.
    const int n = std::clamp(pc.Nvk, 0, static_cast<int>(std::min(v.Value.size(), v.Code.size())));
    if (n == 0) return;
    const std::string& letter = s.kept.structure[p].Group.Lattice_Letter;
    v.Vector_Used.assign(static_cast<std::size_t>(n), 1);
    v.Minus_K_Equivalent.assign(static_cast<std::size_t>(n), 0);
    for (int k = 0; k < n; ++k) {
        const auto& c = v.Value[static_cast<std::size_t>(k)];
        // The test is made for each vector, including those of the first half, and its result
        // depends on the lattice letter of the phase's group as well as on the three components.
        v.Minus_K_Equivalent[static_cast<std::size_t>(k)] = crystal::K_Equiv_Minus_K({c[0], c[1], c[2]}, letter) ? 1 : 0;
    }
    // The second half of an augmented list holds the opposite vectors: one
    // equivalent to its own vector adds nothing.
    if (pc.Nvk_Sign_Marker == "Y") {
        // With n = 6 the entries 3, 4 and 5 are looked at and 0, 1 and 2 stay in use, so a vector
        // equivalent to its opposite is still counted once.
        for (int k = n / 2; k < n; ++k)
            if (v.Minus_K_Equivalent[static_cast<std::size_t>(k)]) v.Vector_Used[static_cast<std::size_t>(k)] = 0;
    }
    if (pc.Nvk_Sign_Marker != "N") {
        static const Format augmented("(/,A,/)"), number("(/,A,I3,A)");
        listing.put(std::string_view(" => The list of [K] vectors has been augmented with [-K]"));
        listing.write(augmented);
        listing.put(std::string_view(" => Number of propagation vectors [K]+[-K] = "));
        // The printed count is the full length of the list, including vectors just marked as not
        // used, which is why the text after it speaks of a lower effective number.
        listing.put(static_cast<long long>(n));
        listing.put(std::string_view(" -> The effective number may be lower if some Ks are equivalent to -K"));
        listing.write(number);
    } else {
        static const Format number("(/,A,I3)");
        listing.put(std::string_view(" => Number of propagation vectors [K] = "));
        listing.put(static_cast<long long>(n));
        listing.write(number);
    }
    static const Format vector_line("(' => Vector [K]: ',I3,3F8.4,A)");
    static const Format code_line("('          Code: ',I3,3F8.2)");
    for (int k = 0; k < n; ++k) {
        listing.put(static_cast<long long>(k + 1));
        listing.put(v.Value[static_cast<std::size_t>(k)]);
        // An unused vector keeps its line and its position number; only the ending of the line
        // differs.
        listing.put(std::string_view(v.Vector_Used[static_cast<std::size_t>(k)] ? " "
                                                                                 : " -> Not used (eq. to a previous k-vector)"));
        listing.write(vector_line);
        listing.put(static_cast<long long>(k + 1));
        listing.put(v.Code[static_cast<std::size_t>(k)]);
        listing.write(code_line);
    }
}

namespace {

constexpr std::string_view see_out = "    (See output file *.OUT for symmetry details)";
constexpr std::string_view operation_columns = "    ITnum  Rotation part       Associated Translation";

// Expects t to point at three consecutive floats. The result of Constraint_Operator is not looked
// at here because operators_valid has already accepted every operator that reaches this line.
void operator_line(core::Listing_Records& listing, int itnum, const float* t) {
    static const Format f("(A,I2,A,A14,A,3F8.4,A)");
    int number = 0;
    std::string text;
    Constraint_Operator(itnum, number, text);
    listing.put(std::string_view("     ("));
    listing.put(static_cast<long long>(number));
    listing.put(std::string_view(") "));
    listing.put(std::string_view(text));
    listing.put(std::string_view(" + {"));
    for (int i = 0; i < 3; ++i) listing.put(t[i]);
    listing.put(std::string_view("}"));
    listing.write(f);
}

// The operator numbers of the phase's constraints name table entries; a
// stop naming the first that does not.
bool operators_valid(const Soft_Constraints& soft, int phase, int dis, int ang) {
    // Returns false after raising the stop, so a caller can report and leave in one statement. The
    // index passed in counts from 1, as the user numbers the constraints.
    auto refuse = [&](std::string_view kind, int i, int itnum) {
        Stop_Warning_Box(" Illegal symmetry operator number in " + std::string(kind) + " constraint #" +
                             std::to_string(i) + " of phase" + core::fmt_int(phase, 3) + ": ITnum = " +
                             std::to_string(itnum) + " (allowed: 1 to 48, -1 to -36)",
                         1);
        return false;
    };
    // Both are needed only to satisfy the call; the check uses nothing but the returned flag.
    int number = 0;
    std::string text;
    for (int i = 0; i < dis; ++i) {
        const int it = soft.Distances[static_cast<std::size_t>(i)].Symmetry_Operator;
        if (!Constraint_Operator(it, number, text)) return refuse("distance", i + 1, it);
    }
    for (int i = 0; i < ang; ++i)
        for (int it : soft.Angles[static_cast<std::size_t>(i)].Symmetry_Operators)
            if (!Constraint_Operator(it, number, text)) return refuse("angle", i + 1, it);
    return true;
}

}  // namespace

void Write_Soft_Constraints(const Engine_Job& job, int phase, core::Listing_Records& listing,
                            core::Listing_Records& summary) {
    const Engine_State& s = job.state;
    const std::size_t p = static_cast<std::size_t>(phase - 1);
    const Phase_Control& pc = s.r.phase[p];
    const Soft_Constraints& soft = s.r.atom_tables.Soft[p];
    // The distance and moment counts come from the phase control, but the angle count comes from
    // the kept phase data. Each is cut to its table's size so the loops cannot run past the end.
    const int dis = std::clamp(pc.Dis, 0, static_cast<int>(soft.Distances.size()));
    const int ang = std::clamp(s.kept.phase[p].Ang, 0, static_cast<int>(soft.Angles.size()));
    const int mom = std::clamp(pc.Mom_Restraints, 0, static_cast<int>(soft.Moments.size()));
    // The check stands before the first output, so a refused operator leaves no half-written
    // section in either place.
    if (!operators_valid(soft, phase, dis, ang)) return;

    static const Format head_listing("(/,A,I3,/)"), head_summary("(A,I3)"), two_lines("(A,/,A)");
    // The edit descriptors must follow the puts in number and order: this one takes five texts, a
    // value, a text and a value. Adding a put means changing the format too.
    static const Format distance_line("(A,A,A,A,A,F9.5,A,F9.5)");
    static const Format angle_line("(A,A,A,A,A,A,A,F9.5,A,F9.5)");
    static const Format moment_line("(A,A2,A,F8.3,A,F8.5,/)");
    // The listing gets blank lines around the heading, the summary only the plain line.
    auto heading = [&](std::string_view text) {
        listing.put(text);
        listing.put(static_cast<long long>(phase));
        listing.write(head_listing);
        summary.put(text);
        summary.put(static_cast<long long>(phase));
        summary.write(head_summary);
    };

    // The stored count decides on the heading, not the clamped one, so a nonzero count with an
    // empty table still prints the heading and the closing note.
    if (pc.Dis != 0) {
        heading(" => Constraints on distances for phase");
        for (int i = 0; i < dis; ++i) {
            const Distance_Constraint& d = soft.Distances[static_cast<std::size_t>(i)];
            const std::string l1 = fixed_width(d.Label1, 4), l2 = fixed_width(d.Label2, 4);
            // One lambda serves both outputs so their wording cannot drift apart. Only the listing
            // goes on to show the symmetry operation; the summary refers to the output file
            // instead.
            auto distance = [&](core::Listing_Records& out) {
                out.put(std::string_view("    Distance between "));
                out.put(std::string_view(l1));
                out.put(std::string_view(" and "));
                out.put(std::string_view(l2));
                out.put(std::string_view(" is "));
                out.put(d.Distance);
                out.put(std::string_view(" with standard error: "));
                out.put(d.Sigma);
                out.write(distance_line);
            };
            distance(listing);
            listing.put(std::string_view(" -> The following operation will be applied to the second atom:"));
            listing.put(operation_columns);
            listing.write(two_lines);
            operator_line(listing, d.Symmetry_Operator, d.Translation.data());
            distance(summary);
        }
        summary.text(see_out);
    }

    if (s.kept.phase[p].Ang != 0) {
        heading(" => Constraints on angles for phase");
        for (int i = 0; i < ang; ++i) {
            const Angle_Constraint& a = soft.Angles[static_cast<std::size_t>(i)];
            const std::string l1 = fixed_width(a.Labels[0], 4), l2 = fixed_width(a.Labels[1], 4),
                              l3 = fixed_width(a.Labels[2], 4);
            for (core::Listing_Records* out : {&listing, &summary}) {
                out->put(std::string_view("    Angle between atoms "));
                out->put(std::string_view(l1));
                out->put(std::string_view(", "));
                out->put(std::string_view(l2));
                out->put(std::string_view(" and "));
                out->put(std::string_view(l3));
                out->put(std::string_view(" is "));
                out->put(a.Angle);
                out->put(std::string_view(" with standard error: "));
                out->put(a.Sigma);
                out->write(angle_line);
                // The summary pass ends here, leaving the operations to the listing alone.
                if (out != &listing) continue;
                listing.put(std::string_view(
                    " -> The following operation will be applied to the second and third atoms:"));
                listing.put(operation_columns);
                listing.write(two_lines);
                operator_line(listing, a.Symmetry_Operators[0], a.Translations.data());
                // The six translations lie in one row: elements 0 to 2 belong to the second atom
                // and 3 to 5 to the third, hence the offset of 3.
                operator_line(listing, a.Symmetry_Operators[1], a.Translations.data() + 3);
            }
        }
        summary.text(see_out);
    }

    if (pc.Mom_Restraints != 0) {
        heading(" => Constraints on magnetic moments for phase");
        for (int i = 0; i < mom; ++i) {
            const Moment_Constraint& m = soft.Moments[static_cast<std::size_t>(i)];
            // A moment constraint carries no symmetry operation, so both outputs receive the same
            // line and the summary needs no closing reference.
            for (core::Listing_Records* out : {&listing, &summary}) {
                out->put(std::string_view("    Moment of "));
                out->put(std::string_view(m.Identifier));
                out->put(std::string_view(" is "));
                out->put(m.Moment);
                out->put(std::string_view(" with standard error: "));
                out->put(m.Sigma);
                out->write(moment_line);
            }
        }
    }
}

}  // namespace kestrel::engine
