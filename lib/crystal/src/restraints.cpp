// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/restraints.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/coordination.hpp"
#include "kestrel/crystal/distance_report.hpp"
#include "kestrel/crystal/geometry.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"
#include "kestrel/symmetry/symmetry_codes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace kestrel::crystal {

namespace {

// Lists the distances and angles around each atom and derives from them soft restraints and CIF
// geometry loops. Restraint_Run does the work: run searches the neighbours of one centre at a
// time, records each in the shared coordination tables and in neighbours_, then lets angle_step
// pair them into triangles. Distance and angle proposals gather in capped lists, which the closing
// methods append to the records after the last atom. Dist_Angle_Restraint_Records returns the
// texts, and Dist_Angle_Restraint_Lists writes them to units once the whole search is over.
// Problems are reported through the global geometry error. This constant turns radians into
// degrees.
constexpr double deg_per_rad = 57.29577951308232;
// Stored restraint lines are brought to this length, which lets distance_proposal compare them by
// column.
constexpr std::size_t list_line_length = 132;
constexpr float cif_angle_bound = 45.0f;  // fixed, whatever the restraint angle

constexpr std::string_view long_rule = "    -------------------------------------------------------------------";
constexpr std::string_view short_rule = "   -------------------------------------------------------";

constexpr std::string_view restraints_header[] = {
    " FILE with lines for soft distance and angle constraints (restraints).",
    " It is intended to help editing PCR files with restraints by pasting, ",
    " after correcting the values as wished, to the appropriate lines.  ",
    " Lines with repeated identical distances have been excluded because symmetry ",
    " already force a hard constraint.",
    " Accidental coincidences have also been excluded, check that in list of distances! ",
    "",
    " Warning! ",
    " Symmetry constrained angles have not been eliminated,",
    " this has to be performed by hand!",
    "",
};

constexpr std::string_view cif_rule = "#=============================================================================#";

std::string trimmed_right(std::string_view s) { return std::string(core::trim_right(s)); }

// The label's leading blanks for the 6-character short label: two for a
// one-character label, one for 2 to 5 characters, none otherwise.
std::string_view short_prefix(std::string_view label) {
    const std::size_t n = core::len_trim(label);
    if (n == 1) return "  ";
    if (n >= 2 && n <= 5) return " ";
    return "";
}

// Gives 6 characters with short labels set in from the left: "Fe1" becomes " Fe1  " and "O"
// becomes "  O   ".
std::string short_label(std::string_view label) {
    std::string s(short_prefix(label));
    s += label;
    return core::fixed(s, 6);
}

// A CIF label field: the whole label (leading blanks as the short label has
// them), blank-padded to at least width characters.
std::string cif_field(std::string_view label, std::size_t width, bool with_prefix) {
    // The label is trimmed first, so the prefix alone sets its indentation. A label longer than
    // width keeps its full text.
    std::string s(with_prefix ? short_prefix(label) : std::string_view());
    s += core::trim(label);
    if (s.size() < width) s.resize(width, ' ');
    return s;
}

std::string value_sigma(float value, float sigma) {
    std::string text(20, ' ');
    core::Value_Sigma_Text(value, sigma, text);
    return text;
}

// The value with its sigma in a 12-column CIF field: the whole text when it
// is longer, so that no digit of the value or its sigma is cut.
std::string cif_value(float value, float sigma) {
    std::string text = trimmed_right(value_sigma(value, sigma));
    if (text.size() < 12) text.resize(12, ' ');
    return text;
}

std::string sym_code(int op, const Vec3<float>& shift) {
    std::string code(8, ' ');
    symmetry::Sym_Code_Text(op, shift, code);
    return trimmed_right(code);
}

// lround has no defined result for NaN or infinity, so those count as 0.
long whole(float x) { return std::isfinite(x) ? std::lround(x) : 0; }

// The CIF site symmetry of operator op with whole-cell translation u: " " op
// in 3 columns, "_" and the digits u + 5. A translation beyond -4..4 has no
// digit; the row then carries the extended code op "_" (u1+5) "_" (u2+5)
// "_" (u3+5), which no reader takes for another site.
std::string cif_site_code(int op, const Vec3<float>& u) {
    // Operator 3 with u = (0, -1, 1) ends in "3_546". With u = (5, 0, 0) the first number needs
    // two digits, so the numbers are separated and the code ends in "3_10_5_5".
    const std::array<long, 3> t{whole(u[0]), whole(u[1]), whole(u[2])};
    const bool digits = std::all_of(t.begin(), t.end(), [](long v) { return v >= -4 && v <= 4; });
    std::string code = " " + core::fmt_int(op, 3) + "_";
    for (int m = 0; m < 3; ++m) {
        if (!digits && m > 0) code += '_';
        code += std::to_string(t[m] + 5);
    }
    return code;
}

void put_coords(std::string& line, const Vec3<float>& x, int w, int d) {
    for (float v : x) core::put_fixed(line, v, w, d);
}

void store_capped(std::vector<std::string>& list, int cap, std::string line, bool& full) {
    line = core::fixed(line, list_line_length);
    if (static_cast<int>(list.size()) < cap) {
        list.push_back(std::move(line));
    } else {
        list.back() = std::move(line);
        full = true;
    }
}

// Holds the listing's two row layouts. The put calls in run and angle_step must follow the order
// of the fields given here.
struct Listing : core::Listing_Records {
    core::Format row{"(a,3i4,a,a,a,a,a,a12,3F8.4,a,t85,a)"};
    core::Format angles;

    explicit Listing(std::vector<std::string>* records) : Listing_Records(records) {
        // Without a listing no row is written, so the longer format is not built.
        if (!out) return;
        // Three lines of three labels and an angle, then one line with the labels and positions of
        // both neighbours.
        std::string text = "(\"    (\",a,\")-(\",a,\")-(\",a,\"):\",a12/";
        for (int k = 0; k < 2; ++k) text += "\"    (\",a,\")-(\",a,\")-(\",a,\"):\",a12/";
        text += "\"         (\",a,\") :\",3f9.5,\"  (\",a,\") :\",3f9.5)";
        angles = core::Format(text);
    }
};

// One neighbour of the current central atom.
struct Neighbour {
    Vec3<float> position{};
    Vec3<float> sigma{};   // Coords_Sigma of the atom imaged
    Vec3<float> shift{};   // whole-cell translation
    Vec3<float> full{};    // translation of the operator plus shift
    // The coordination table stores the same atom 1-based, so one must be added on the way there.
    int atom = 0;          // 0-based
    int op = 0;            // 1-based
    int rotation = 0;      // standard-rotation number of the operator
};

// Carries the state of a single run. It keeps references to the caller's cell, group, atoms,
// request and records, so it must not outlive them, and the lists start empty with each object.
class Restraint_Run {
public:
    Restraint_Run(float d_angle, const Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                  const Atom_List& atoms, const Restraint_Output_Request& request, Restraint_Records& records)
        : d_angle_(d_angle), cell_(cell), group_(group), atoms_(atoms), request_(request), records_(records),
          listing_(request.listing ? &records.listing : nullptr) {}

    void run(float d_max);

private:
    void restraints_closing();
    void cif_header();
    void cif_loops();
    void distance_proposal(int i, int j, int op, const Vec3<float>& u, float d, float s);
    void angle_step(int i, const Vec3<float>& x0, const std::string& label);
    void angle_restraints(int i, const Neighbour& nj, const Neighbour& nk, const std::array<float, 3>& a,
                          const std::array<float, 3>& sa);
    void help_line(std::string_view t1, std::string_view t2, std::string_view t3, const Neighbour& n1,
                   const Neighbour& n2, float angle, float sigma);
    void store_afix(std::string line, bool compare);
    // True when the neighbour is the atom as listed: identity rotation and no total translation.
    // It needs the rotation numbers, which run fills in when restraints are requested.
    bool untransformed(const Neighbour& n) const {
        return n.rotation == identity_ && std::fabs(n.full[0]) + std::fabs(n.full[1]) + std::fabs(n.full[2]) < 0.001f;
    }
    const std::string& label_of(int atom) const { return atoms_.Atoms[static_cast<std::size_t>(atom)].Label; }

    float d_angle_;
    const Crystal_Cell& cell_;
    const symmetry::Space_Group_Data& group_;
    const Atom_List& atoms_;
    const Restraint_Output_Request& request_;
    Restraint_Records& records_;
    Listing listing_;

    // Filled once at the start of run and then used for each distance sigma.
    std::array<Mat3<float>, 6> derivatives_{};
    std::vector<int> rotation_;  // per operator
    int identity_ = 1;           // identity of the searched range of standard rotations
    float restraint_limit_ = 0.0f;
    // Rebuilt for each centre. Entry j belongs to row j of that centre in the coordination tables,
    // so both must be filled together.
    std::vector<Neighbour> neighbours_;
    std::vector<std::string> proposals_, dfix_, afix_, cif_bonds_, cif_angles_;
    bool proposals_full_ = false, afix_full_ = false, bonds_full_ = false, angles_full_ = false;
};

void Restraint_Run::run(float d_max) {
    // Clears an error from an earlier call, so that the test below sees this run's result alone.
    Clear_Geometry_Error();
    int max_nb = 0;
    Alloc_Coordination_Arrays(atoms_, group_.General_Multiplicity, d_max, max_nb);
    if (Geometry_Error()) return;  // tables too large for the limit: left empty
    // These tables are shared, not owned by this object. angle_step reads back the distances that
    // visit stores here.
    Coordination_Data& t = Coordination_Tables();
    // The derivatives in the frame of the cell's own Cr_Orth_cel, which
    // Atom_Distance_Sigma uses for the Cartesian difference.
    const char frame = cell_.Cart_Frame;
    Cart_Matrix_Derivatives(cell_, derivatives_, std::string_view(&frame, 1));
    // Restraints may use a shorter limit than the listing; without one, the search limit applies.
    restraint_limit_ = request_.restraint_distance_limit.value_or(d_max);

    const int ops = std::clamp(group_.General_Multiplicity, 0, static_cast<int>(group_.Operators.size()));
    if (request_.restraints) {
        records_.restraints.assign(std::begin(restraints_header), std::end(restraints_header));
        // The two lattice types use separate ranges of standard rotations, and the first number of
        // the range is taken as its identity.
        const int first = group_.Hexagonal ? 25 : 1, last = group_.Hexagonal ? 36 : 24;
        identity_ = first;
        // An entry starts at 0, which is neither 1 nor 25, so it cannot pass for the identity.
        rotation_.assign(static_cast<std::size_t>(ops), 0);
        for (int m = 0; m < ops; ++m) symmetry::Standard_Rotation_Index(group_.Operators[m].Rotation_Part, first, last, rotation_[m]);
    }
    if (request_.cif) cif_header();

    Image_Search_Settings settings;
    settings.op_count = ops;
    settings.centrings = false;  // the operator list holds the centred copies
    settings.found_capacity = max_nb + 1;
    const Image_Search_Plan plan = Make_Image_Search_Plan(d_max, cell_, group_, settings);

    // Limits the atoms to the stated count, the records held and the columns of the tables, so
    // that the indexing by i below stays within each of them.
    const int n = std::clamp(std::min<long long>(atoms_.Num_Atoms, static_cast<long long>(atoms_.Atoms.size())), 0LL,
                             static_cast<long long>(std::max(t.Atom_Count, 0)));
    std::vector<Vec3<float>> coords(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) coords[i] = atoms_.Atoms[i].Coords;
    std::vector<Vec3<float>> found;
    std::string translation(40, ' ');
    const bool printing = listing_.out != nullptr;

    for (int i = 0; i < n; ++i) {
        const Atom_Record& centre = atoms_.Atoms[i];
        const Vec3<float>& x0 = coords[i];
        const std::string label = short_label(centre.Label);
        if (printing) {
            listing_.blank(2);
            listing_.text(long_rule);
            std::string line = "    Distances less than";
            core::put_fixed(line, d_max, 8, 4);
            line += "  to atom: " + label;
            put_coords(line, x0, 8, 4);
            listing_.text(line);
            listing_.text(long_rule);
            listing_.blank(4);
            listing_.text(" Orig. extr. p.equiv.           Distance      x_ext   y_ext   z_ext  (tx,ty,tz)     Sym. op.");
            listing_.blank(2);
        }
        // The count is zeroed first and set after the search, so an atom whose search breaks off
        // shows no neighbours.
        t.Neighbour_Count[i] = 0;
        neighbours_.clear();
        int c = 0;
        bool overflow = false;
        // Called for each candidate image. Skip passes over it, Stop ends the search, and Accept
        // comes after the neighbour has been entered in the tables, the list and the requested
        // outputs.
        const auto visit = [&](const Image_Candidate& im) {
            const Atom_Record& other = atoms_.Atoms[static_cast<std::size_t>(im.other)];
            float d = 0.0f, s = 0.0f;
            Atom_Distance_Sigma(cell_, derivatives_, x0, im.position, centre.Coords_Sigma, other.Coords_Sigma, d, s);
            // The lower bound drops the centre itself and images lying on it. The test is negated
            // so that a NaN distance is skipped too.
            if (!(d >= 0.001f && d <= plan.d_max)) return Image_Verdict::Skip;
            // The table column is full. Stopping keeps the slot index in range, and the flag turns
            // the search into an error instead of a silently short list.
            if (c >= max_nb) {
                overflow = true;
                return Image_Verdict::Stop;
            }
            const std::size_t slot = t.slot(c, i);
            t.Neighbour_Dist[slot] = d;
            t.Neighbour_Dist_Sigma[slot] = s;
            // Stored 1-based, like the operator number next to it.
            t.Neighbour_Atom[slot] = im.other + 1;
            t.Neighbour_Op[slot] = im.op_number;
            t.Neighbour_Shift[slot] = im.translation;
            ++c;
            Neighbour nb;
            nb.position = im.position;
            nb.sigma = other.Coords_Sigma;
            nb.shift = im.translation;
            nb.atom = im.other;
            nb.op = im.op_number;
            const Vec3<float>& tr = group_.Operators[static_cast<std::size_t>(im.op_number - 1)].Translation_Part;
            // An operator translation of 0.5 with a cell shift of -1 gives -0.5, the translation
            // that the restraint lines print.
            nb.full = {tr[0] + im.translation[0], tr[1] + im.translation[1], tr[2] + im.translation[2]};
            // rotation_ is empty unless restraints are requested; the neighbour then keeps
            // rotation 0.
            if (!rotation_.empty()) nb.rotation = rotation_[static_cast<std::size_t>(im.op_number - 1)];
            neighbours_.push_back(nb);
            if (printing) {
                core::Vector_To_Fraction_Text(im.translation, translation);
                // The values follow the fields of listing_.row: text, three integers, five texts,
                // the distance, three coordinates, the translation and the operator text.
                listing_.put(" ");
                listing_.put(static_cast<long long>(i + 1));
                listing_.put(static_cast<long long>(im.other + 1));
                listing_.put(static_cast<long long>(im.op_number));
                listing_.put("  (");
                listing_.put(std::string_view(label));
                listing_.put(")-(");
                const std::string other_label = short_label(other.Label);
                listing_.put(std::string_view(other_label));
                listing_.put("):");
                const std::string ds = value_sigma(d, s);
                listing_.put(std::string_view(ds));
                listing_.put(im.position);
                const std::string tail = "  " + trimmed_right(translation);
                listing_.put(std::string_view(tail));
                const std::size_t m = static_cast<std::size_t>(im.op_number - 1);
                // The operator texts are a separate list that may be shorter than the operators; a
                // missing one prints as empty.
                const std::string op = m < group_.Operator_Texts.size() ? trimmed_right(group_.Operator_Texts[m]) : std::string();
                listing_.put(std::string_view(op));
                listing_.write(listing_.row);
            }
            // A neighbour beyond the restraint limit gets no distance proposal, but it stays in
            // the tables and still takes part in the angles.
            if (request_.restraints && d <= restraint_limit_) distance_proposal(i, im.other, im.op_number, im.translation, d, s);
            if (request_.cif) {
                // Unlike the restraint lists, a full bond loop keeps its first entries and drops
                // the later ones.
                if (static_cast<int>(cif_bonds_.size()) < Max_Cif_Bonds) {
                    cif_bonds_.push_back(cif_field(centre.Label, 4, false) + "  " + cif_field(other.Label, 4, false) +
                                         " " + cif_value(d, s) + cif_site_code(im.op_number, im.translation) + " ?");
                } else {
                    bonds_full_ = true;
                }
            }
            return Image_Verdict::Accept;
        };
        const Image_Search_End end = Search_Images(plan, x0, coords, visit, found);
        // An end other than Complete means neighbours may be missing, so the run gives up. The
        // closing sections are then not added, and stopped tells the caller that the texts are
        // partial.
        if (overflow || end != Image_Search_End::Complete) {
            Set_Geometry_Error(" => Too many distances around atom: " + label);
            records_.stopped = true;
            return;
        }
        t.Neighbour_Count[i] = c;
        // Angles need both sides within d_angle_, so a limit this small turns the step off.
        if (d_angle_ > 0.001f) angle_step(i, x0, label);
    }

    // The closing parts print totals and whole lists, so they come after the last atom.
    if (request_.restraints) restraints_closing();
    if (request_.cif) cif_loops();
    // Reports one overflow, the first in this order, even if several lists were full.
    const char* full = proposals_full_ ? " => More than 500 distance restraints: the last ones replaced line 500"
                       : afix_full_    ? " => More than 500 angle restraints: the last ones replaced line 500"
                       : bonds_full_   ? " => More than 1500 bonds: the CIF bond loop holds the first 1500"
                       : angles_full_  ? " => More than 6000 angles: the CIF angle loop holds the first 6000"
                                       : nullptr;
    // This sets the error without setting stopped: the texts run to their end and are still
    // written.
    if (full) Set_Geometry_Error(full);
}

// Builds a fixed-column line and a DFIX line for one bond unless an equal one is stored. The
// labels take columns 0 to 3 and 6 to 9, the rotation number 10 to 14, the translations 15 to 44,
// and distance and sigma start at column 50.
void Restraint_Run::distance_proposal(int i, int j, int op, const Vec3<float>& u, float d, float s) {
    std::string line;
    core::put_text(line, label_of(i), 4);
    line += "  ";
    core::put_text(line, label_of(j), 4);
    core::put_int(line, rotation_[static_cast<std::size_t>(op - 1)], 5);
    const Vec3<float>& tr = group_.Operators[static_cast<std::size_t>(op - 1)].Translation_Part;
    for (int m = 0; m < 3; ++m) core::put_fixed(line, tr[m] + u[m], 10, 5);
    line += "     ";
    core::put_fixed(line, d, 7, 4);
    core::put_fixed(line, s, 7, 4);
    line = core::fixed(line, list_line_length);
    // These views point into line, so it may be moved into the list only after the loop has
    // finished.
    const std::string_view l1 = std::string_view(line).substr(0, 4), l2 = std::string_view(line).substr(6, 4);
    const std::string_view tail = std::string_view(line).substr(50);
    for (const std::string& p : proposals_) {
        const std::string_view q(p);
        // The pair counts in either order, because a bond is met again from its other end. Fe1 to
        // O1 and O1 to Fe1 with the same printed distance and sigma are one proposal, whatever
        // their operators.
        const bool labels = (q.substr(0, 4) == l1 && q.substr(6, 4) == l2) || (q.substr(0, 4) == l2 && q.substr(6, 4) == l1);
        if (labels && q.substr(50) == tail) return;  // a repeat
    }
    std::string dfix = "DFIX ";
    core::put_fixed(dfix, d, 9, 5);
    core::put_fixed(dfix, s, 9, 5);
    dfix += "  " + trimmed_right(label_of(i)) + "  " + trimmed_right(label_of(j)) + sym_code(op, u);
    bool full = false;
    // Both lists receive a line together under the same cap, so they stay equally long and one
    // total serves for both.
    store_capped(proposals_, Max_Distance_Restraints, std::move(line), full);
    store_capped(dfix_, Max_Distance_Restraints, std::move(dfix), full);
    proposals_full_ = proposals_full_ || full;
}

// Takes each pair of neighbours j and k of centre i as a triangle and works out its three angles
// with their sigmas. It must follow the search for the same centre, whose distances and neighbours
// it reads.
void Restraint_Run::angle_step(int i, const Vec3<float>& x0, const std::string& label) {
    const Coordination_Data& t = Coordination_Tables();
    if (request_.restraints)
        records_.restraints.push_back("=> Help for possible angle restraints around atom " + core::fixed(label_of(i), 20));
    const bool printing = listing_.out != nullptr;
    if (printing) {
        listing_.blank(2);
        listing_.text(short_rule);
        std::string head = "   -  Angles around atom: " + label;
        put_coords(head, x0, 8, 4);
        listing_.text(head);
        listing_.text(short_rule);
        listing_.blank();
    }
    const auto within = [&](float r) { return r >= 0.001f && r <= d_angle_; };
    // Widened to double so that the angles come from sides computed in double precision.
    const auto dp = [](const Vec3<float>& x) { return Vec3<double>{x[0], x[1], x[2]}; };
    const int c = static_cast<int>(neighbours_.size());
    for (int j = 0; j < c; ++j) {
        const float r1 = t.Neighbour_Dist[t.slot(j, i)], s1 = t.Neighbour_Dist_Sigma[t.slot(j, i)];
        if (!within(r1)) continue;
        const Neighbour& nj = neighbours_[static_cast<std::size_t>(j)];
        // Starting at j + 1 visits each pair once and leaves out a neighbour paired with itself.
        for (int k = j + 1; k < c; ++k) {
            const float r2 = t.Neighbour_Dist[t.slot(k, i)], s2 = t.Neighbour_Dist_Sigma[t.slot(k, i)];
            if (!within(r2)) continue;
            const Neighbour& nk = neighbours_[static_cast<std::size_t>(k)];
            // Two neighbours on one place make no triangle (and no sigma).
            if (!(Distance_Metric(nk.position, nj.position, cell_) >= 0.0001f)) continue;
            float r3 = 0.0f, s3 = 0.0f;
            Atom_Distance_Sigma(cell_, derivatives_, nk.position, nj.position, nk.sigma, nj.sigma, r3, s3);
            // r3 is a divisor below, so it is tested again as computed here; the negated form also
            // rejects NaN.
            if (!(r3 >= 0.0001f)) continue;
            // The sides go in as centre to j, centre to k and j to k. The angles come back in the
            // order centre, k, j.
            const std::array<float, 3> a =
                Neighbour_Angles(Distance_Metric_dp(dp(x0), dp(nj.position), cell_),
                                 Distance_Metric_dp(dp(x0), dp(nk.position), cell_),
                                 Distance_Metric_dp(dp(nj.position), dp(nk.position), cell_));
            // Relative sigmas of the sides. The limits tested above keep all three divisors away
            // from zero.
            const double q1 = static_cast<double>(s1) / r1, q2 = static_cast<double>(s2) / r2,
                         q3 = static_cast<double>(s3) / r3;
            // Each angle combines the relative sigmas of its two adjacent sides with a term for
            // the opposite side, in degrees. With all sides 2 and all sigmas 0.002, each of the
            // three terms is 0.001, and the root of the summed squares, 0.00173, gives about 0.099
            // degrees.
            const std::array<float, 3> sa{
                static_cast<float>(deg_per_rad * std::sqrt(q1 * q1 + q2 * q2 + std::pow(static_cast<double>(r3) * s3 / (static_cast<double>(r1) * r2), 2))),
                static_cast<float>(deg_per_rad * std::sqrt(q2 * q2 + q3 * q3 + std::pow(static_cast<double>(r1) * s1 / (static_cast<double>(r2) * r3), 2))),
                static_cast<float>(deg_per_rad * std::sqrt(q3 * q3 + q1 * q1 + std::pow(static_cast<double>(r2) * s2 / (static_cast<double>(r1) * r3), 2)))};
            const std::string lj = short_label(label_of(nj.atom)), lk = short_label(label_of(nk.atom));
            if (printing) {
                listing_.blank();
                // Atom 2 is the centre here, so d12 and d23 are its distances to j and k, and d13
                // is the side between the neighbours.
                std::string line = "     Atm-1   Atm-2   Atm-3           ";
                line += core::fixed(" d12 =" + value_sigma(r1, s1), 21);
                line += core::fixed("  d23 =" + value_sigma(r2, s2), 21);
                line += core::fixed("   d13 =" + value_sigma(r3, s3), 21);
                listing_.text(line);
                const std::string ta = value_sigma(a[0], sa[0]), tk = value_sigma(a[1], sa[1]),
                                  tj = value_sigma(a[2], sa[2]);
                const std::string_view sj(lj), sc(label), sk(lk);
                // The vertex stands in the middle of each triple: j-centre-k first, then
                // centre-k-j, then centre-j-k, matching a[0], a[1] and a[2].
                for (std::string_view s : {sj, sc, sk}) listing_.put(s);
                listing_.put(std::string_view(ta));
                for (std::string_view s : {sc, sk, sj}) listing_.put(s);
                listing_.put(std::string_view(tk));
                for (std::string_view s : {sc, sj, sk}) listing_.put(s);
                listing_.put(std::string_view(tj));
                listing_.put(sj);
                listing_.put(nj.position);
                listing_.put(sk);
                listing_.put(nk.position);
                listing_.write(listing_.angles);
            }
            if (request_.restraints) angle_restraints(i, nj, nk, a, sa);
            // Of the three angles, only the one at the centre goes to the CIF; the other two have
            // a neighbour as their vertex.
            if (request_.cif && a[0] > cif_angle_bound) {
                // The site codes take the cell shift alone, not the full translation, because the
                // operator number already stands for the operator's own part.
                if (static_cast<int>(cif_angles_.size()) < Max_Cif_Angles) {
                    // Whole labels: the first characters of a longer label may name another atom.
                    cif_angles_.push_back(cif_field(label_of(nj.atom), 4, true) + " " + cif_field(label_of(i), 4, true) +
                                          " " + cif_field(label_of(nk.atom), 6, true) + cif_value(a[0], sa[0]) + " " +
                                          trimmed_right(cif_site_code(nj.op, nj.shift)) + " " +
                                          trimmed_right(cif_site_code(nk.op, nk.shift)) + " ?");
                } else {
                    angles_full_ = true;
                }
            }
        }
    }
}

// Writes one line of the help table. The rotation numbers and translations belong to the two
// neighbours, in the order n1, n2; the centre needs none because it is the atom as listed.
void Restraint_Run::help_line(std::string_view t1, std::string_view t2, std::string_view t3, const Neighbour& n1,
                              const Neighbour& n2, float angle, float sigma) {
    std::string line;
    core::put_text(line, t1, 6);
    line += ' ';
    core::put_text(line, t2, 6);
    line += ' ';
    core::put_text(line, t3, 6);
    line += ' ';
    core::put_int(line, n1.rotation, 3);
    core::put_int(line, n2.rotation, 4);
    line += ' ';
    put_coords(line, n1.full, 8, 4);
    line += ' ';
    put_coords(line, n2.full, 8, 4);
    core::put_fixed(line, angle, 7, 2);
    core::put_fixed(line, sigma, 7, 2);
    records_.restraints.push_back(std::move(line));
}

// Adds a line unless a stored one begins with the same key. The key runs through the first
// underscore, or over the whole trimmed text if there is none, so angle, sigma and the labels
// before it must agree. What follows the underscore is not compared.
void Restraint_Run::store_afix(std::string line, bool compare) {
    if (compare) {
        const std::size_t underscore = line.find('_');
        // The trimmed length is used because stored lines are padded and the new one is not yet.
        const std::size_t n = underscore == std::string::npos ? core::len_trim(line) : underscore + 1;
        const std::string_view key = std::string_view(line).substr(0, n);
        for (const std::string& a : afix_)
            if (std::string_view(a).substr(0, n) == key) return;  // a repeat
    }
    bool full = false;
    store_capped(afix_, Max_Angle_Restraints, std::move(line), full);
    afix_full_ = afix_full_ || full;
}

// Proposes up to four lines for one triangle: the angles at j and at k, and the angle at the
// centre once for each neighbour that is the atom as listed. Angles below the smallest requested
// one are passed over.
void Restraint_Run::angle_restraints(int i, const Neighbour& nj, const Neighbour& nk, const std::array<float, 3>& a,
                                     const std::array<float, 3>& sa) {
    const float smallest = request_.smallest_restraint_angle;
    const std::string& li = label_of(i);
    const std::string sj = short_label(label_of(nj.atom)), sk = short_label(label_of(nk.atom));
    const std::string tli = trimmed_right(li), tj = trimmed_right(sj), tk = trimmed_right(sk);
    const std::string cj = sym_code(nj.op, nj.shift), ck = sym_code(nk.op, nk.shift);
    // Taken before this triangle adds anything, so while the list is empty its lines go in without
    // comparison, even with one another.
    const bool compare = !afix_.empty();
    const auto afix = [&](float angle, float sigma, const std::string& text) {
        std::string line = "AFIX ";
        core::put_fixed(line, angle, 9, 3);
        core::put_fixed(line, sigma, 9, 3);
        store_afix(line + text, compare);
    };
    // a = {at the centre, at k, at j}
    if (a[2] >= smallest) {
        help_line(li, sj, sk, nj, nk, a[2], sa[2]);
        // The first atom of an AFIX line is written without a symmetry code. Here that is the
        // centre, which is untransformed, so this angle needs no further condition.
        afix(a[2], sa[2], "  " + tli + " " + tj + cj + " " + tk + ck);
    }
    if (a[1] >= smallest) {
        // The angle at k: the neighbours change places, and so do their codes.
        help_line(li, sk, sj, nk, nj, a[1], sa[1]);
        afix(a[1], sa[1], "  " + tli + " " + tk + ck + " " + tj + cj);
    }
    // With the centre as vertex, a neighbour has to come first, where the line has no room for a
    // code. It must therefore be the atom as listed.
    if (a[0] >= smallest && untransformed(nj)) {
        help_line(core::adjustl(sj), li, sk, nj, nk, a[0], sa[0]);
        afix(a[0], sa[0], " " + tj + "  " + tli + " " + tk + ck);
    }
    // Not an alternative to the case above: if both neighbours are untransformed, the angle is
    // proposed in both directions.
    if (a[0] >= smallest && untransformed(nk)) {
        help_line(core::adjustl(sk), " " + li, sj, nk, nj, a[0], sa[0]);
        afix(a[0], sa[0], " " + tk + "  " + tli + " " + tj + cj);
    }
}

// Appends the collected lists after the header and the angle help lines, which are already in the
// records. The padding that served the comparisons is trimmed off here.
void Restraint_Run::restraints_closing() {
    std::vector<std::string>& out = records_.restraints;
    const int nd = static_cast<int>(proposals_.size()), na = static_cast<int>(afix_.size());
    out.emplace_back();
    out.push_back("=> Total number of independent distances: " + core::fmt_int(nd, 5));
    out.emplace_back("   List of possible restraints: ");
    out.emplace_back();
    out.emplace_back(" At1   At2  ITnum     T1        T2        T3          DIST   SIGMA");
    for (const std::string& p : proposals_) out.push_back("  " + trimmed_right(p));
    out.emplace_back();
    out.emplace_back("   ========================================= ");
    out.emplace_back("   List of possible restraints in GNI format ");
    out.emplace_back("   ========================================= ");
    out.emplace_back();
    out.emplace_back();
    out.push_back("=> Total number of independent distance restraints: " + core::fmt_int(nd, 5));
    for (const std::string& d : dfix_) out.push_back(trimmed_right(d));
    out.emplace_back();
    out.push_back("=> Total number of possible angle restraints: " + core::fmt_int(na, 5));
    for (const std::string& a : afix_) out.push_back(trimmed_right(a));
}

// Runs before the search, so these lines are present even when the search stops early.
void Restraint_Run::cif_header() {
    std::vector<std::string>& out = records_.cif;
    out.emplace_back(" ");
    out.emplace_back(cif_rule);
    out.emplace_back("#                      UNIT CELL INFORMATION                                  #");
    out.emplace_back(cif_rule);
    out.push_back("_symmetry_cell_setting                " + trimmed_right(group_.Crystal_System));
    out.push_back("_symmetry_space_group_name_H-M       '" + trimmed_right(group_.HM_Symbol) + "'");
    out.push_back("_symmetry_space_group_name_Hall      '" + trimmed_right(group_.Hall_Symbol) + "'");
    out.emplace_back(" ");
    out.emplace_back("loop_");
    out.emplace_back("    _symmetry_equiv_pos_as_xyz   #<--must include 'x,y,z'");
    // Limited by the texts rather than the operators, since the texts are what the loop reads.
    const int ops = std::clamp(group_.General_Multiplicity, 0, static_cast<int>(group_.Operator_Texts.size()));
    for (int m = 0; m < ops; ++m) out.push_back("'" + trimmed_right(group_.Operator_Texts[m]) + "'");
    out.emplace_back(" ");
    out.emplace_back(cif_rule);
    out.emplace_back("#                       MOLECULAR GEOMETRY                                    #");
    out.emplace_back(cif_rule);
}

// Adds the bond and angle loops after the header. The data names must keep the order in which run
// and angle_step put the fields into a row, because CIF matches values to names by position.
void Restraint_Run::cif_loops() {
    std::vector<std::string>& out = records_.cif;
    // CIF does not allow a loop without values, so an empty list leaves out its names too.
    if (!cif_bonds_.empty()) {
        for (std::string_view s : {"loop_", "   _geom_bond_atom_site_label_1", "   _geom_bond_atom_site_label_2",
                                   "   _geom_bond_distance", "   _geom_bond_site_symmetry_2", "   _geom_bond_publ_flag"})
            out.emplace_back(s);
        for (const std::string& b : cif_bonds_) out.push_back(trimmed_right(b));
    }
    if (!cif_angles_.empty()) {
        out.emplace_back();
        for (std::string_view s :
             {"loop_", "   _geom_angle_atom_site_label_1", "   _geom_angle_atom_site_label_2",
              "   _geom_angle_atom_site_label_3", "   _geom_angle", "   _geom_angle_site_symmetry_1",
              "   _geom_angle_site_symmetry_3", "   _geom_angle_publ_flag"})
            out.emplace_back(s);
        for (const std::string& a : cif_angles_) out.push_back(trimmed_right(a));
    }
}

// Writes records to a unit; false (with the geometry error set, unless one
// is set already) when a write fails.
bool write_unit(int unit, const std::vector<std::string>& records) {
    for (const std::string& r : records)
        if (core::unit_write_record(unit, r) != 0) {
            // The first error is kept: an overflow message from the run is not replaced by a write
            // error that follows it.
            if (!Geometry_Error()) Set_Geometry_Error(" => " + core::unit_last_error());
            return false;
        }
    return true;
}

}  // namespace

void Dist_Angle_Restraint_Records(float d_max, float d_angle, const Crystal_Cell& cell,
                                  const symmetry::Space_Group_Data& group, const Atom_List& atoms,
                                  const Restraint_Output_Request& request, Restraint_Records& records) {
    // Clears the texts and the stopped flag left from an earlier call.
    records = Restraint_Records{};
    Restraint_Run(d_angle, cell, group, atoms, request, records).run(d_max);
}

// Turns the optional units into a request, collects all texts in memory and then writes them.
// Writing comes last so that the outcome of the search is known before a file is replaced.
void Dist_Angle_Restraint_Lists(float d_max, float d_angle, const Crystal_Cell& cell,
                                const symmetry::Space_Group_Data& group, const Atom_List& atoms,
                                std::optional<int> unit, std::optional<int> restraints_unit,
                                std::optional<int> cif_unit, std::optional<std::string_view> restraints_file,
                                std::optional<float> restraint_distance_limit,
                                std::optional<float> smallest_restraint_angle) {
    Restraint_Output_Request request;
    // The listing needs a unit of at least 1, while for restraints and CIF the presence of a unit
    // is enough.
    request.listing = unit && *unit >= 1;
    request.restraints = restraints_unit.has_value();
    request.cif = cif_unit.has_value();
    request.restraint_distance_limit = restraint_distance_limit;
    // Without a value the request keeps its own default angle.
    if (smallest_restraint_angle) request.smallest_restraint_angle = *smallest_restraint_angle;
    Restraint_Records records;
    Dist_Angle_Restraint_Records(d_max, d_angle, cell, group, atoms, request, records);
    // The listing is written even after a stopped search and then shows the atoms handled up to
    // that point.
    if (request.listing) write_unit(*unit, records.listing);
    // A search that stopped leaves the restraints file and the CIF as they
    // were rather than replacing them with a part of the texts.
    if (request.restraints && !records.restraints.empty() && !records.stopped) {
        // Reached when there is text to write. If the tables could not be set up, run returns
        // before the header, the text is empty and the file is not opened.
        const std::string_view name = restraints_file ? *restraints_file : Default_Restraints_File;
        std::string message;
        if (core::unit_open(*restraints_unit, name, core::Open_Status::Replace, core::Open_Action::Write, &message) != 0) {
            // When the file cannot be opened, its text is dropped, but the CIF below is still
            // written.
            if (!Geometry_Error()) Set_Geometry_Error(" => " + message);
        } else {
            // A failed write leaves the file it was to replace as it was.
            const bool written = write_unit(*restraints_unit, records.restraints);
            // The close is attempted whether or not the writing succeeded, and its failure is
            // reported only if no earlier error stands.
            if (core::unit_close(*restraints_unit, written) != 0 && !Geometry_Error())
                Set_Geometry_Error(" => " + core::unit_last_error());
        }
    }
    if (request.cif && !records.stopped) write_unit(*cif_unit, records.cif);
}

}  // namespace kestrel::crystal
