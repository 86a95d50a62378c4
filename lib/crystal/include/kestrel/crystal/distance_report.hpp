// SPDX-License-Identifier: GPL-3.0-or-later
// Distance and angle tables with symmetry codes: every image of every atom
// within a cut-off of each atom of a list, with its operator, translation and
// coordinates, and the angles between those neighbours; the image search that
// the distance listings share. Fills the coordination tables. Depends on the
// cell, atom, coordination and space-group records and on the format layer.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/coordination.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrel::crystal {

// ---------------------------------------------------------------------------
// The image search of the distance listings

// What a listing applies to the other atoms of a search.
struct Image_Search_Settings {
    // Operators 1..op_count of the group (at most as many as it holds);
    // with_operators false takes the coordinates as stored instead.
    bool with_operators = true;
    int op_count = 0;
    // Add each centring vector of the group to each whole-cell translation
    // (the centring vector runs fastest).
    bool centrings = true;
    // Half-range of the whole-cell translations on axis m: the nearest integer
    // to d_max / Lengths[m] + range_margin. The search widens it where the
    // cell's obliquity needs more (see Search_Images).
    float range_margin = 2.5f;
    // Positions kept per (central atom, other atom) pair, the central atom's
    // own position included; 0 leaves the list unbounded.
    int found_capacity = 0;
};

// Settings worked out once per listing.
struct Image_Search_Plan {
    float d_max = 0.0f;
    Mat3<float> cart{};                  // Cr_Orth_cel
    Vec3<float> plane_spacing{};         // 1 / Recip_Lengths
    std::array<int, 3> half_range{};     // translations searched around the central atom
    bool with_operators = true;
    std::vector<symmetry::Sym_Op> operators;
    std::vector<Vec3<float>> centrings;       // the zero vector alone without centrings
    int found_capacity = 0;
};

Image_Search_Plan Make_Image_Search_Plan(float d_max, const Crystal_Cell& cell,
                                         const symmetry::Space_Group_Data& group,
                                         const Image_Search_Settings& settings);

// An image within the cut-off, offered to the listing.
struct Image_Candidate {
    int other = 0;        // 0-based index of the atom imaged
    int op_number = 0;    // 1-based operator number; 0 without operators
    Vec3<float> translation{};  // whole-cell translation plus centring vector
    Vec3<float> position{};     // operator image + translation (fractional)
    float distance = 0.0f;      // angstroms from the central atom
};

enum class Image_Verdict { Accept, Skip, Stop };
enum class Image_Search_End { Complete, Stopped, Found_Full };

using Image_Visitor = std::function<Image_Verdict(const Image_Candidate&)>;

// For each other atom j in turn (the central atom itself included, so that its
// own translates are found): for each operator, each whole-cell translation
// (a outermost, c innermost) and each centring vector, the image is passed
// over when on some axis its coordinate difference to x0 times the plane
// spacing exceeds d_max, when it lies within 0.001 (summed absolute
// fractional differences) of a position already found for this j (the list
// starts with x0), or unless 0.001 <= distance <= d_max; the first
// combination reaching a place wins. The others are offered to the visitor:
// Accept keeps the position for the duplicate test, Skip drops it, Stop ends
// the search. The translations are counted from the whole-cell shift that
// brings each operator image next to x0 and reach as far as the plane test
// can pass (at most 1024 cells), so no neighbour is lost to coordinates
// outside the cell or to an oblique cell; the images and their order are those of a fixed box about the
// origin wherever that box holds them. Found_Full: a position could not be
// kept within found_capacity; nothing was offered for it.
Image_Search_End Search_Images(const Image_Search_Plan& plan, const Vec3<float>& x0,
                               std::span<const Vec3<float>> others, const Image_Visitor& visit,
                               std::vector<Vec3<float>>& found);

// Angles of the triangle central atom c, neighbours j and k from the distances
// r1 = c-j, r2 = c-k and r3 = j-k, in degrees: {at c, at k, at j}, by the
// cosine rule, the one at j being 180 minus the other two. Evaluated in
// double precision: near 0 and 180 degrees the arc cosine magnifies the
// rounding of single-precision distances to a few hundredths of a degree.
// Two neighbours on one place (r3 below 0.001) give 90 at k, the limit of a
// vanishing base.
std::array<float, 3> Neighbour_Angles(double r1, double r2, double r3);

// The operators first..last (1-based numbers) of the group as listing lines,
// appended to out: " => SYMM(nn): text", two to a line, odd numbers from
// column 1, even ones from column 36 (or one blank column after a longer odd
// entry); lines 1 to one more than the count of even entries, at most 12. An
// entry that would need a 13th line sets the geometry error.
void symmetry_operator_lines(const symmetry::Space_Group_Data& group, int first, int last,
                             std::vector<std::string>& out);

// ---------------------------------------------------------------------------
// The listing

// Searches every atom of the list as central atom with the group's operators
// 1..p (p = Reduced_Op_Count for an acentric group, 2 Reduced_Op_Count for a
// centric one, whether or not its centre is at the origin), whole-cell
// translations and centring vectors, and fills Coordination_Tables:
// Neighbour_Count, Neighbour_Atom, Neighbour_Op (the operator that made the
// image), Neighbour_Dist and Neighbour_Shift (whole-cell translation plus
// centring vector); Neighbour_Dist_Sigma stays 0. Angles between neighbours
// within d_angle are listed when d_angle > 0.001. Clears the geometry error;
// more than Max_Neighbours neighbours around one atom sets
// " => Too many distances around atom: " with the atom's 5-character label
// and stops (earlier atoms complete, that atom's count 0). The operators
// combined with the inversion are listed two to a line in at most 12 lines;
// more than 24 set the geometry error (the search goes on). The listing as
// records (records is replaced, also after an error: what was produced).
void Distance_Angle_Records(float d_max, float d_angle, const Crystal_Cell& cell,
                            const symmetry::Space_Group_Data& group, const Atom_List& atoms,
                            std::vector<std::string>& records);

// The same, the listing written to unit when it is given and positive (the
// tables are filled all the same).
void Distance_Angle_Report(float d_max, float d_angle, const Crystal_Cell& cell,
                           const symmetry::Space_Group_Data& group, const Atom_List& atoms,
                           std::optional<int> unit = std::nullopt);

}  // namespace kestrel::crystal
