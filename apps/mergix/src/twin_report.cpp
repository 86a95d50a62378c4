// SPDX-License-Identifier: GPL-3.0-or-later
// The twin-law report and the final domain matrices. A law whose matrices
// cannot be formed (type 3 without a cell or with a degenerate set of axis
// directions, type 2 with a singular first matrix) is refused here: its
// zero matrices would make every domain "contribute" with indices 0 0 0.
#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/math3d.hpp"
#include "listing_head.hpp"

namespace kestrel::mergix {

namespace {

using core::Invert_Matrix_3x3;
using core::matrix_product;
using core::put_fixed;
using core::transposed;

// Report_Twin_Law echoes the law that was read into a list of text lines, then turns the input
// matrices into the ones that act on (hkl) and stores them with their inverses back in the same
// Twin_Law. Input is printed before final_matrices runs, because that step overwrites
// domain_matrices in place. A failing step hands back a reason string, and refuse sends it to both
// console and report. The Boolean result tells the caller whether the law can be used. Type 4
// skips the final matrices and keeps its rotation matrices.
const std::string nine_blanks(9, ' ');
const std::string nineteen_blanks(19, ' ');

// Explanation of each type: its lines and the width every line is padded
// to (the last line of type 3 is one wider; type 4 ends with ten blanks).
struct Type_Text {
    // Counts the nine leading blanks as well: 70 leaves 61 columns for the text of type 1.
    int width;
    std::vector<std::string_view> lines;
};

// Does no range check, so the type must already be 1 to 4; type 1 is entry 0. The table is built
// on the first call and lives until the program ends, so the returned reference and the views of
// string literals in it stay valid.
const Type_Text& type_text(int type) {
    static const std::vector<Type_Text> texts = {
        {70,
         {"The domains contributing to an observation have indices",
          "obtained from the input (h,k,l) by multiplying the vector",
          "(hkl) by the matrix P, so (hkl)n = P (hkl) {n=1, ndomains}",
          "The domains contributing to each observation are those that",
          "give integer indices (hkl)n after applying the matrix P.",
          "The new indices are (hkl)n."}},
        {71,
         {"The input indices are given w.r.t. the super-lattice. It is",
          "supposed that a sub-lattice exist and the orientation of the",
          "superlattice could have different orientational domains.",
          "Each domain is entered as a matrix relating the superlattice",
          "direct cell to the parent sub-lattice."}},
        {75,
         {"The input indices correspond to the first domain. The orientation",
          "of the first domain with respect to a cartesian frame is given",
          "by the user as well as for the other domains.",
          "Each domain is given by the orientation in the Cartesian frame",
          "of each cell parameter a, b, c. Only the direction is needed."}},
        {81,
         {"The input indices correspond to the first domain. The orientation",
          "of the n-domain (n/=1) is obtained by a rotation matrix for which",
          "only the direction in the Busing-Levy cartesian frame attached to the",
          "crystal and the value of the angle are given. The program calculates",
          "the Cartesian vectors  z1(n)= U R(n) B h for h indices corresponding to",
          "all equivalent reflections plus those that have a close value of",
          "d-spacing. If |z1(n)-z1(1)| < delta the corresponding indices may",
          "contribute to the total intensity."}},
    };
    return texts[static_cast<std::size_t>(type - 1)];
}

void write_type_text(int type, std::vector<std::string>& out) {
    const Type_Text& t = type_text(type);
    for (std::size_t i = 0; i < t.lines.size(); ++i) {
        const bool last = i + 1 == t.lines.size();
        const std::size_t width = static_cast<std::size_t>(t.width + (type == 3 && last ? 1 : 0));
        std::string line = nine_blanks + std::string(t.lines[i]);
        // Taking the larger of the two sizes means resize can only pad: a text longer than its
        // width is kept whole.
        line.resize(std::max(width, line.size()), ' ');
        out.push_back(line);
    }
    if (type == 4) out.emplace_back(10, ' ');
}

std::string label_int(std::string_view label, int value) {
    std::string line(label);
    core::put_int(line, value, 3);
    return line;
}

// The three rows of m, each after 19 blanks (3F10.5).
void write_rows(const Mat3<float>& m, std::vector<std::string>& out) {
    for (int i = 0; i < 3; ++i) {
        std::string line = nineteen_blanks;
        for (int j = 0; j < 3; ++j) put_fixed(line, m(i, j), 10, 5);
        out.push_back(line);
    }
}

// The limit is the smallest normal float, so only a zero or denormal determinant counts as
// singular, not a merely small one. The negated comparison also reports a NaN determinant as
// singular, which a plain "<=" would let through.
bool is_singular(const Mat3<float>& m) {
    const float det = core::Determinant_Real_3x3(m);
    return !(std::fabs(det) > 1.17549435e-38f);
}

// Refuses the law: the reason on the console (the library's message form)
// and in the report, where it stands in place of the final matrices.
bool refuse(std::string_view reason, std::vector<std::string>& out, std::ostream& console) {
    console << " => Message Error: " << core::trim_right(reason) << '\n';
    out.emplace_back(reason);
    out.emplace_back(
        " => The twin law cannot be applied: no twin records can be written from it.");
    return false;
}

// A(n): row j is the direction of axis j of P(n) scaled to the cell length.
// Refused when a direction has no length or the three lie in one plane
// (the volume of their unit vectors is below 1e-5).
bool axis_matrix(const Mat3<float>& p, const Vec3<float>& lengths, int domain_1based,
                 Mat3<float>& a, std::string& reason) {
    Mat3<float> unit;
    for (int j = 0; j < 3; ++j) {
        const float len = std::sqrt(p(j, 0) * p(j, 0) + p(j, 1) * p(j, 1) + p(j, 2) * p(j, 2));
        // The negated test catches a NaN length, and isfinite a sum of squares that overflowed;
        // either would spoil the division below.
        if (!(len > 0.0f) || !std::isfinite(len)) {
            reason = " => Error: for TWIN_typ=3, axis " + std::string(1, "abc"[j]) + " of domain " +
                     std::to_string(domain_1based) + " has a direction of zero length!";
            return false;
        }
        for (int k = 0; k < 3; ++k) {
            unit(j, k) = p(j, k) / len;
            a(j, k) = unit(j, k) * lengths[static_cast<std::size_t>(j)];
        }
    }
    // Testing the unit vectors instead of a makes the limit independent of the cell size.
    // Directions (1 0 0), (0 1 0) and (1 1 0) give volume 0 and are refused; the negation refuses
    // NaN too.
    if (!(std::fabs(core::Determinant_Real_3x3(unit)) >= 1.0e-5f)) {
        reason = " => Error: for TWIN_typ=3, the axis directions of domain " +
                 std::to_string(domain_1based) + " lie in one plane!";
        return false;
    }
    return true;
}

// The final direct matrices D(n) of types 1 to 3 and their inverses; false
// with the reason when the law gives none.
bool final_matrices(Twin_Law& twin, int count, const crystal::Crystal_Cell* cell,
                    std::string& reason) {
    // Results are gathered in a copy, so a law refused halfway, say at domain 3, keeps its input
    // matrices unchanged.
    std::array<Mat3<float>, Max_Twin_Domains> d = twin.domain_matrices;
    switch (twin.type) {
        case 1:
            break;
        case 2: {
            // This is a reference into twin, valid as the first input matrix only because the loop
            // writes to d.
            const Mat3<float>& p1 = twin.domain_matrices[0];
            if (is_singular(p1)) {
                reason = " => Error: for TWIN_typ=2, the matrix of domain 1 is singular!";
                return false;
            }
            const Mat3<float> p1_inverse = Invert_Matrix_3x3(p1);
            // D(n) = P(n) P(1)^-1, so domain 1 becomes the identity within rounding. With P(1) = 2
            // I, each P(n) is halved.
            for (int n = 0; n < count; ++n)
                d[n] = matrix_product(twin.domain_matrices[n], p1_inverse);
            break;
        }
        case 3: {
            if (!cell) {
                reason = " => Error: fow TWIN_typ=3, cell must be given!";
                return false;
            }
            // D(n) = G (A(n)^-1)^T A(1)^T G*, the last factor formed once.
            Mat3<float> factor;
            for (int n = 0; n < count; ++n) {
                Mat3<float> a;
                if (!axis_matrix(twin.domain_matrices[n], cell->Lengths, n + 1, a, reason))
                    return false;
                // Domain 1 has to come first: its A(1) gives the factor that every domain, itself
                // included, is multiplied by. For n = 0 the two A terms cancel, which leaves G G*.
                if (n == 0) factor = matrix_product(transposed(a), cell->GR);
                d[n] = matrix_product(matrix_product(cell->GD, transposed(Invert_Matrix_3x3(a))),
                                      factor);
            }
            break;
        }
        // Returns without a reason; Report_Twin_Law does not get here, since it rejects types
        // outside 1 to 4 and returns early for type 4.
        default:
            return false;
    }
    for (int n = 0; n < count; ++n) {
        twin.domain_matrices[n] = d[n];
        twin.inverse_matrices[n] = Invert_Matrix_3x3(d[n]);
    }
    return true;
}

}  // namespace

// Meant to run once per law read: domain_matrices and, with a transformation, ub are replaced by
// their results, so a second call would take those as input and apply the transformation again. A
// null cell is refused only for type 3. A false result can still leave lines in out.
bool Report_Twin_Law(Twin_Law& twin, const crystal::Crystal_Cell* cell,
                     std::vector<std::string>& out, std::ostream& console) {
    if (!twin.block_read) return false;
    // Must come before write_type_text, which indexes its table by type. The message goes to the
    // console alone, and out stays empty of this law.
    if (twin.type < 1 || twin.type > 4) {
        console << " => Message Error:  => Error: TWIN_typ must be 1, 2, 3 or 4\n";
        return false;
    }
    // Bounds every loop over the domain arrays below; a count of zero or less simply prints no
    // matrices.
    const int count = std::clamp(twin.domain_count, 0, Max_Twin_Domains);

    out.emplace_back();
    out.emplace_back("    INFORMATION GIVEN IN THE TWIN-LAW COMMANDS");
    out.emplace_back("    ------------------------------------------");
    out.emplace_back();
    out.push_back(" => Name of the twin-law: " + std::string(core::trim_right(twin.name)));
    std::string line = " => Type of the twin-law:  TWIN_typ=";
    core::put_int(line, twin.type, 1);
    line += ' ';
    out.push_back(line);
    write_type_text(twin.type, out);

    // This changes a setting held by the math library, not by this law, so it remains in force
    // after the return. The value is written again as a literal for the report line, and the two
    // must be kept equal.
    core::Set_Math3d_Epsilon(0.001f);
    line = " => Epsilon for real/integer comparisons set to: ";
    put_fixed(line, 0.001f, 6, 3);
    out.push_back(line);
    out.push_back(label_int(" => Number of matrices describing the twin-law: ", twin.domain_count));

    if (twin.type == 4) {
        // Starts at the second domain, because the first is the reference that the input indices
        // belong to and has no axis or angle to show.
        for (int n = 1; n < count; ++n) {
            out.emplace_back();
            out.push_back(label_int(" => Input axis and angle for domain Number: ", n + 1));
            line = "            [uvw]=[";
            for (float u : twin.rotation_axes[n]) put_fixed(line, u, 10, 5);
            line += "]   ang=";
            put_fixed(line, twin.rotation_angles[n], 10, 5);
            out.push_back(line);
            out.emplace_back("    Rotation matrix: ");
            write_rows(twin.rotation_matrices[n], out);
        }
    } else {
        for (int n = 0; n < count; ++n) {
            out.push_back(label_int(" => Input matrix for domain Number: ", n + 1));
            write_rows(twin.domain_matrices[n], out);
        }
    }

    if (twin.ub_given) {
        out.emplace_back();
        out.emplace_back();
        out.emplace_back(" => Input UB-Matrix:   ");
        write_rows(twin.ub, out);
        if (twin.transformation_given) {
            out.emplace_back(" => Transformation Matrix:   ");
            write_rows(twin.transformation, out);
            // The transformation multiplies from the right, and the product replaces ub before the
            // inverse is taken, so inverse_ub belongs to the transformed matrix.
            twin.ub = matrix_product(twin.ub, twin.transformation);
            out.emplace_back(" => Transformed UB-Matrix:   ");
            write_rows(twin.ub, out);
        }
        twin.inverse_ub = Invert_Matrix_3x3(twin.ub);
        out.emplace_back(" => Inverse of UB-Matrix:   ");
        write_rows(twin.inverse_ub, out);
    }

    if (twin.type == 4) return true;  // the rotation matrices stand as read

    std::string reason;
    // Any UB output and update above has already been done by now, so a refused law still has its
    // transformed ub and inverse_ub.
    if (!final_matrices(twin, count, cell, reason)) return refuse(reason, out, console);

    out.emplace_back(" => Final direct and inverse matrices acting on (hkl): ");
    for (int n = 0; n < count; ++n) {
        out.push_back(label_int(" => Matrices for domain Number: ", n + 1));
        for (int i = 0; i < 3; ++i) {
            // Each line holds row i of the direct matrix, five blanks, then row i of the inverse:
            // 9 + 30 + 5 + 30 = 74 columns when the values fit their fields.
            line = nine_blanks;
            for (int j = 0; j < 3; ++j) put_fixed(line, twin.domain_matrices[n](i, j), 10, 5);
            line += "     ";
            for (int j = 0; j < 3; ++j) put_fixed(line, twin.inverse_matrices[n](i, j), 10, 5);
            out.push_back(line);
        }
    }
    return true;
}

}  // namespace kestrel::mergix
