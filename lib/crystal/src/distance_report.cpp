// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/distance_report.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/sym_op.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace kestrel::crystal {

namespace {

// Translations farther than this many cells from the central atom are never
// searched: it bounds the work for degenerate cells and absurd cut-offs.
constexpr int max_half_range = 1024;

// One value serves two measures: a sum of fractional differences in the duplicate test and a
// Cartesian length in the distance tests.
constexpr float same_place = 0.001f;  // duplicate test and shortest distance

// The integer in [0, max_half_range] nearest to x (halves away from zero),
// or rounded up; 0 for NaN.
int bounded_count(double x, bool round_up) {
    if (std::isnan(x)) return 0;
    // The clamp comes before the conversion, so an infinite or huge x ends at a limit rather than
    // outside the range of int.
    x = std::clamp(x, 0.0, static_cast<double>(max_half_range));
    return static_cast<int>(round_up ? std::ceil(x) : std::round(x));
}

// The whole-cell shift that brings y next to x0 on one axis (0 for
// coordinates that are not finite or absurdly far apart).
long shift_towards(float x0, float y) {
    // x0 = 0.9 and y = -2.2 differ by 3.1, giving a shift of 3.
    const double s = std::round(static_cast<double>(x0) - static_cast<double>(y));
    if (!std::isfinite(s) || std::fabs(s) > 1.0e7) return 0;
    return static_cast<long>(s);
}

// A fractional difference times the plane spacing is never more than the true distance, so an
// image can be rejected on one axis without losing a neighbour. NaN compares false and is not
// rejected here.
bool beyond_plane(float x, float x0, float spacing, float d_max) {
    return std::fabs(x - x0) * spacing > d_max;
}

// Translations T (absolute, whole cells) on one axis that can pass the plane
// test for some centring vector: [lo, hi], within half_range of the shift.
void axis_window(float x0, float y, float spacing, float d_max, long shift, int half_range,
                 const std::vector<Vec3<float>>& centrings, int m, long& lo, long& hi) {
    // Starts from the widest window allowed and only narrows it, so the early returns below still
    // leave usable limits.
    lo = shift - half_range;
    hi = shift + half_range;
    // |y + T + c - x0| <= d_max / spacing; one cell of slack for rounding.
    const double reach = static_cast<double>(d_max) / static_cast<double>(spacing);
    if (!std::isfinite(reach)) return;
    double cmin = 0.0, cmax = 0.0;
    // Extremes over the centring vectors, since one window has to serve them all.
    for (std::size_t v = 0; v < centrings.size(); ++v) {
        const double c = centrings[v][static_cast<std::size_t>(m)];
        if (v == 0 || c < cmin) cmin = c;
        if (v == 0 || c > cmax) cmax = c;
    }
    const double centre = static_cast<double>(x0) - static_cast<double>(y);
    // With x0 = 0.1, y = 0.3, a reach of 0.7 and no centring, centre is -0.2, a is -1.9 and b is
    // 1.5, which allows translations -2 to 2 where half_range does not cut them.
    const double a = centre - cmax - reach - 1.0, b = centre - cmin + reach + 1.0;
    if (!std::isfinite(a) || !std::isfinite(b)) return;
    lo = std::max(lo, static_cast<long>(std::floor(std::max(a, -1.0e9))));
    hi = std::min(hi, static_cast<long>(std::ceil(std::min(b, 1.0e9))));
}

float cartesian_length(const Mat3<float>& cart, const Vec3<float>& dx) {
    const Vec3<float> v = core::matrix_vector(cart, dx);
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// |cart (b - a)| in double precision.
double cartesian_distance_dp(const Mat3<float>& cart, const Vec3<float>& a, const Vec3<float>& b) {
    double s = 0.0;
    for (int r = 0; r < 3; ++r) {
        double v = 0.0;
        // Both operands are double before the subtraction, so nearly equal coordinates lose no
        // further digits; the angles rest on these lengths.
        for (int c = 0; c < 3; ++c) v += static_cast<double>(cart(r, c)) * (static_cast<double>(b[c]) - a[c]);
        s += v * v;
    }
    return std::sqrt(s);
}

}  // namespace

// Gathers what does not depend on the central atom, so one plan serves the searches about all
// atoms of a listing.
Image_Search_Plan Make_Image_Search_Plan(float d_max, const Crystal_Cell& cell,
                                         const symmetry::Space_Group_Data& group,
                                         const Image_Search_Settings& settings) {
    Image_Search_Plan plan;
    plan.d_max = d_max;
    plan.cart = cell.Cr_Orth_cel;
    // 0 means no limit on the accepted positions, and a negative setting is turned into that.
    plan.found_capacity = std::max(settings.found_capacity, 0);
    for (int m = 0; m < 3; ++m) {
        plan.plane_spacing[m] = 1.0f / cell.Recip_Lengths[m];
        // The stated box, widened to the reach of the plane test
        // (|dx| <= d_max a*) from an image shifted next to the central atom
        // (|dx| <= 1/2) plus a centring vector (< 1).
        const float nominal = d_max / cell.Lengths[m] + settings.range_margin;
        const double reach = static_cast<double>(d_max) * cell.Recip_Lengths[m] + 1.5;
        // The larger of the two counts is used. For a right-angled cell with edge 5 and d_max 4,
        // reach is 0.8 + 1.5 = 2.3, rounded up to 3.
        plan.half_range[m] = std::max(bounded_count(nominal, false), bounded_count(reach, true));
    }
    plan.with_operators = settings.with_operators;
    const int ops = std::clamp(settings.op_count, 0, static_cast<int>(group.Operators.size()));
    if (plan.with_operators) plan.operators.assign(group.Operators.begin(), group.Operators.begin() + ops);
    if (settings.centrings) {
        const int nc = std::clamp(group.Centring_Count, 0, static_cast<int>(group.Centring_Vectors.size()));
        plan.centrings.assign(group.Centring_Vectors.begin(), group.Centring_Vectors.begin() + nc);
    } else {
        // A single zero vector keeps the centring loops running once; with an empty list
        // Search_Images would offer nothing.
        plan.centrings.assign(1, Vec3<float>{});
    }
    return plan;
}

// For each other atom, operator and translation the image is tested against the planes, then
// against places already accepted, then by distance, and only then shown to visit. found is
// working space of the caller; it is cleared for each other atom, so afterwards it holds only the
// last one's positions.
Image_Search_End Search_Images(const Image_Search_Plan& plan, const Vec3<float>& x0,
                               std::span<const Vec3<float>> others, const Image_Visitor& visit,
                               std::vector<Vec3<float>>& found) {
    const std::size_t nv = plan.centrings.size();
    const std::size_t capacity =
        plan.found_capacity > 0 ? static_cast<std::size_t>(plan.found_capacity) : std::size_t(-1);
    // Without operators, one pass uses the coordinates as given, and op_number is 0.
    const int op_total = plan.with_operators ? static_cast<int>(plan.operators.size()) : 1;
    const float d_max = plan.d_max;
    const Vec3<float>& sp = plan.plane_spacing;
    // Per centring vector: passes the plane test on axes a and b.
    std::vector<char> pass_a(nv), pass_ab(nv);
    Image_Candidate cand;
    for (std::size_t j = 0; j < others.size(); ++j) {
        found.clear();
        // Starting with x0 makes the repeat test drop the central atom itself, and takes up one
        // place in the capacity.
        found.push_back(x0);
        cand.other = static_cast<int>(j);
        for (int k = 0; k < op_total; ++k) {
            const Vec3<float> y = plan.with_operators ? symmetry::Apply_Sym_Op(plan.operators[k], others[j]) : others[j];
            cand.op_number = plan.with_operators ? k + 1 : 0;
            // An image that is not finite has no distance within the cut-off.
            if (!std::isfinite(y[0] + y[1] + y[2] + x0[0] + x0[1] + x0[2])) continue;
            std::array<long, 3> lo{}, hi{};
            for (int m = 0; m < 3; ++m)
                axis_window(x0[m], y[m], sp[m], d_max, shift_towards(x0[m], y[m]), plan.half_range[m],
                            plan.centrings, m, lo[m], hi[m]);
            for (long ta = lo[0]; ta <= hi[0]; ++ta) {
                bool any = false;
                for (std::size_t v = 0; v < nv; ++v) {
                    // The translation and centring component are added first, in the same order as
                    // for u and x below, so the plane test rounds as the final position does.
                    const float x = y[0] + (static_cast<float>(ta) + plan.centrings[v][0]);
                    pass_a[v] = !beyond_plane(x, x0[0], sp[0], d_max);
                    any = any || pass_a[v];
                }
                // A translation is skipped only when it fails for all centring vectors; the
                // innermost loop then tests pass_ab for each one.
                if (!any) continue;
                for (long tb = lo[1]; tb <= hi[1]; ++tb) {
                    any = false;
                    for (std::size_t v = 0; v < nv; ++v) {
                        const float x = y[1] + (static_cast<float>(tb) + plan.centrings[v][1]);
                        pass_ab[v] = pass_a[v] && !beyond_plane(x, x0[1], sp[1], d_max);
                        any = any || pass_ab[v];
                    }
                    if (!any) continue;
                    for (long tc = lo[2]; tc <= hi[2]; ++tc) {
                        for (std::size_t v = 0; v < nv; ++v) {
                            if (!pass_ab[v]) continue;
                            const Vec3<float>& c = plan.centrings[v];
                            const Vec3<float> u{static_cast<float>(ta) + c[0], static_cast<float>(tb) + c[1],
                                                static_cast<float>(tc) + c[2]};
                            const Vec3<float> x{y[0] + u[0], y[1] + u[1], y[2] + u[2]};
                            if (beyond_plane(x[2], x0[2], sp[2], d_max)) continue;
                            // Operators that leave an atom in place give the same position again;
                            // the first accepted one is kept.
                            bool repeated = false;
                            for (const Vec3<float>& f : found)
                                if (std::fabs(x[0] - f[0]) + std::fabs(x[1] - f[1]) + std::fabs(x[2] - f[2]) <=
                                    same_place) {
                                    repeated = true;
                                    break;
                                }
                            if (repeated) continue;
                            const float d = cartesian_length(plan.cart, {x[0] - x0[0], x[1] - x0[1], x[2] - x0[2]});
                            // Written as a negated range so that a NaN distance is dropped as
                            // well.
                            if (!(d >= same_place && d <= d_max)) continue;
                            // x0 takes one of the places: a capacity of 5 allows 4 accepted images
                            // of one other atom, and the search ends when a fifth is due.
                            if (found.size() >= capacity) return Image_Search_End::Found_Full;
                            cand.translation = u;
                            cand.position = x;
                            cand.distance = d;
                            // Only an accepted position joins found. A skipped one does not, so
                            // visit can be shown it again through another operator.
                            switch (visit(cand)) {
                                case Image_Verdict::Accept: found.push_back(x); break;
                                case Image_Verdict::Skip: break;
                                case Image_Verdict::Stop: return Image_Search_End::Stopped;
                            }
                        }
                    }
                }
            }
        }
    }
    return Image_Search_End::Complete;
}

// r1 and r2 run from the central atom to two neighbours and r3 joins these, so r1 and r2 must not
// be 0. The cosine rule gives the angles at the centre and at the second neighbour, and the third
// is what remains to 180. For 3, 4, 5 the result is 90, 36.87 and 53.13 degrees.
std::array<float, 3> Neighbour_Angles(double r1, double r2, double r3) {
    const double at_c = core::Acosd_dp((r1 / r2 + r2 / r1 - r3 * r3 / r1 / r2) * 0.5);
    // Two neighbours at one place would divide by zero, so 90 is put in and the last angle takes
    // the rest.
    const double at_k = r3 < same_place ? 90.0 : core::Acosd_dp((r3 / r2 + r2 / r3 - r1 * r1 / r3 / r2) * 0.5);
    return {static_cast<float>(at_c), static_cast<float>(at_k), static_cast<float>(180.0 - at_c - at_k)};
}

namespace {

constexpr std::string_view long_rule = "    -------------------------------------------------------------------";
constexpr std::string_view short_rule = "   -------------------------------------------------------";
constexpr int operator_lines = 12;
constexpr std::size_t operator_line_length = 80;

std::string short_label(const Atom_Record& atom) { return core::fixed(atom.Label, 5); }

void put_coords(std::string& line, const Vec3<float>& x) {
    for (float v : x) core::put_fixed(line, v, 8, 4);
}

std::string operator_text(const symmetry::Space_Group_Data& group, int number) {
    const std::size_t k = static_cast<std::size_t>(number - 1);
    return k < group.Operator_Texts.size() ? std::string(core::trim_right(group.Operator_Texts[k])) : std::string();
}

// Places text at column start (0-based) of line, blank-padding before it.
void place(std::string& line, std::size_t start, std::string_view text) {
    // Lengthens the line when needed and overwrites what already stands in the span.
    if (line.size() < start + text.size()) line.resize(start + text.size(), ' ');
    line.replace(start, text.size(), text);
}

struct Listing : core::Listing_Records {
    // The calls to put for a neighbour line must follow the order and types of these items.
    core::Format row{"(a,3I4,a,a,a,a,a,f9.4,a,3F8.4,a,t85,a)"};
    core::Format angles;

    explicit Listing(std::vector<std::string>* records) : Listing_Records(records) {
        if (!out) return;
        // Four lines for each pair of neighbours: three with three labels and an angle, then one
        // with two labels and their coordinates. The calls to put have to supply the values in
        // that order.
        std::string text = "(\"    (\",a,\")-(\",a,\")-(\",a,\"):\",f8.3/";
        for (int k = 0; k < 2; ++k) text += "\"    (\",a,\")-(\",a,\")-(\",a,\"):\",f8.3/";
        text += "\"         (\",a,\") :\",3f8.4,\"  (\",a,\") :\",3f8.4)";
        angles = core::Format(core::fixed(text, 160));
    }
};

void distance_angle_listing(float d_max, float d_angle, const Crystal_Cell& cell,
                            const symmetry::Space_Group_Data& group, const Atom_List& atoms,
                            std::vector<std::string>* records) {
    // The error state is cleared first because it is read right after the allocation to learn
    // whether the tables fit.
    Clear_Geometry_Error();
    int max_nb = 0;
    Alloc_Coordination_Arrays(atoms, group.General_Multiplicity, d_max, max_nb);
    if (Geometry_Error()) return;  // tables too large for the limit: left empty
    Coordination_Data& t = Coordination_Tables();
    Listing listing(records);
    const bool printing = records != nullptr;

    // Operators 1..p: the inversion partners follow the first
    // Reduced_Op_Count ones in every centric group, centre at the origin (2)
    // or away from it (0).
    const int reduced = std::max(group.Reduced_Op_Count, 0);
    const bool centric = group.Centre_Kind == 0 || group.Centre_Kind == 2;
    // A centric group with 4 reduced operators gives p = 8, and the listing shows operators 5 to
    // 8. The product is formed in long long and held to the operators present.
    const int p = static_cast<int>(std::min<long long>(centric ? 2LL * reduced : reduced,
                                                       static_cast<long long>(group.Operators.size())));
    if (centric && printing) {
        listing.blank();
        listing.text(" => Symmetry operators combined with inversion centre:");
        symmetry_operator_lines(group, reduced + 1, p, *records);
    }

    Image_Search_Settings settings;
    settings.op_count = p;
    // One more than the neighbour limit, since the search counts the central atom as a place.
    settings.found_capacity = max_nb + 1;
    const Image_Search_Plan plan = Make_Image_Search_Plan(d_max, cell, group, settings);

    const int n = std::clamp(std::min<long long>(atoms.Num_Atoms, static_cast<long long>(atoms.Atoms.size())), 0LL,
                             static_cast<long long>(std::max(t.Atom_Count, 0)));
    std::vector<Vec3<float>> coords(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) coords[i] = atoms.Atoms[i].Coords;
    std::vector<Vec3<float>> found;
    found.reserve(static_cast<std::size_t>(std::min(max_nb, 4096)) + 1);
    // Grown as neighbours are accepted (at most Max_Neighbours of them): the
    // capacity may be large for a long cut-off however few are found.
    std::vector<Vec3<float>> neighbour_positions;
    std::string translation(40, ' ');

    for (int i = 0; i < n; ++i) {
        const Vec3<float>& x0 = coords[i];
        const std::string label = short_label(atoms.Atoms[i]);
        if (printing) {
            listing.blank(2);
            listing.text(long_rule);
            std::string line = "    Distances less than";
            core::put_fixed(line, d_max, 8, 4);
            line += "  to atom: ";
            line += label;
            put_coords(line, x0);
            listing.text(line);
            listing.text(long_rule);
            listing.blank(4);
            listing.text(" Orig. extr. p.equiv.           Distance      x_ext   y_ext   z_ext  (tx,ty,tz)     Sym. op.");
            listing.blank(2);
        }
        // Stays 0 until the search has finished, so an early return leaves this atom with no
        // neighbours on record instead of part of a list.
        t.Neighbour_Count[i] = 0;
        neighbour_positions.clear();
        int c = 0;
        bool overflow = false;
        // Called for each new image within d_max. It stores the image under slot(c, i) and keeps
        // its position at the same index c, which the angle section relies on to match the two.
        const auto visit = [&](const Image_Candidate& im) {
            if (c >= max_nb) {
                overflow = true;
                return Image_Verdict::Stop;
            }
            const std::size_t s = t.slot(c, i);
            t.Neighbour_Dist[s] = im.distance;
            t.Neighbour_Atom[s] = im.other + 1;
            t.Neighbour_Op[s] = im.op_number;
            t.Neighbour_Shift[s] = im.translation;
            neighbour_positions.push_back(im.position);
            ++c;
            if (printing) {
                core::Vector_To_Fraction_Text(im.translation, translation);
                listing.put(" ");
                listing.put(static_cast<long long>(i + 1));
                listing.put(static_cast<long long>(im.other + 1));
                listing.put(static_cast<long long>(im.op_number));
                listing.put("  (");
                listing.put(std::string_view(label));
                listing.put(")-(");
                const std::string other = short_label(atoms.Atoms[im.other]);
                listing.put(std::string_view(other));
                listing.put("):");
                listing.put(im.distance);
                listing.put("   ");
                listing.put(im.position);
                const std::string tail = "  " + std::string(core::trim_right(translation));
                listing.put(std::string_view(tail));
                const std::string op = operator_text(group, im.op_number);
                listing.put(std::string_view(op));
                listing.write(listing.row);
            }
            // Accept makes the search remember the position, so other operators leading there are
            // not listed again.
            return Image_Verdict::Accept;
        };
        const Image_Search_End end = Search_Images(plan, x0, coords, visit, found);
        // Stops the whole listing: atoms after this one keep the count of 0 set by the allocation,
        // and the lines already made stay in records.
        if (overflow || end != Image_Search_End::Complete) {
            Set_Geometry_Error(" => Too many distances around atom: " + label);
            return;
        }
        t.Neighbour_Count[i] = c;

        if (!(d_angle > 0.001f) || !printing) continue;  // the angles are only listed
        listing.blank(2);
        listing.text(short_rule);
        std::string head = "   -  Angles around atom: " + label;
        put_coords(head, x0);
        listing.text(head);
        listing.text(short_rule);
        listing.blank();
        const auto within = [&](float r) { return r >= 0.001f && r <= d_angle; };
        // Each pair is taken once, with k after j, and both distances must be within d_angle: 4
        // such neighbours give 6 blocks.
        for (int j = 0; j < c; ++j) {
            const float r1 = t.Neighbour_Dist[t.slot(j, i)];
            if (!within(r1)) continue;
            const std::string lj = short_label(atoms.Atoms[t.Neighbour_Atom[t.slot(j, i)] - 1]);
            const Vec3<float>& pj = neighbour_positions[static_cast<std::size_t>(j)];
            for (int k = j + 1; k < c; ++k) {
                const float r2 = t.Neighbour_Dist[t.slot(k, i)];
                if (!within(r2)) continue;
                const std::string lk = short_label(atoms.Atoms[t.Neighbour_Atom[t.slot(k, i)] - 1]);
                const Vec3<float>& pk = neighbour_positions[static_cast<std::size_t>(k)];
                // Worked out from the positions in double; the single-precision r1 and r2 from the
                // table are only tested and printed.
                const double r3 = cartesian_distance_dp(plan.cart, pj, pk);
                const std::array<float, 3> a = Neighbour_Angles(cartesian_distance_dp(plan.cart, x0, pj),
                                                                cartesian_distance_dp(plan.cart, x0, pk), r3);
                listing.blank();
                std::string line = "     Atm-1   Atm-2   Atm-3            d12 =";
                core::put_fixed(line, r1, 8, 4);
                line += "  d23 =";
                core::put_fixed(line, r2, 8, 4);
                line += "   d13 =";
                core::put_fixed(line, r3, 8, 4);
                listing.text(line);
                // In each trio the middle label is the vertex: a[0] at the central atom, a[1] at
                // neighbour k, a[2] at neighbour j.
                const std::string_view sj(lj), sc(label), sk(lk);
                for (std::string_view s : {sj, sc, sk}) listing.put(s);
                listing.put(a[0]);
                for (std::string_view s : {sc, sk, sj}) listing.put(s);
                listing.put(a[1]);
                for (std::string_view s : {sc, sj, sk}) listing.put(s);
                listing.put(a[2]);
                listing.put(sj);
                listing.put(pj);
                listing.put(sk);
                listing.put(pk);
                listing.write(listing.angles);
            }
        }
    }
}

}  // namespace

// The operators combined with the inversion, two to a line: odd numbers from
// column 1, even ones from column 36 (or after one blank column following an
// odd entry longer than its 34 columns),
// then the next line. Lines 1 to one more than the count of even entries,
// at most 12; an entry that would need a 13th line sets the geometry error.
void symmetry_operator_lines(const symmetry::Space_Group_Data& group, int first, int last,
                             std::vector<std::string>& out) {
    std::array<std::string, operator_lines> lines;
    lines.fill(std::string(operator_line_length, ' '));
    // current is the line being filled; used is one more than the lines completed, held at 12, so
    // a blank line follows when a short range ends on an even number: 5 to 8 fill two lines and
    // put out three.
    int current = 0, used = 1;
    std::size_t odd_end = 0;
    for (int m = first; m <= last; ++m) {
        // The 12 lines filled so far are still put out after the error is set.
        if (current >= operator_lines) {
            Set_Geometry_Error(" => Too many symmetry operators to list: " + std::to_string(last - first + 1) +
                               " (room for 24)");
            break;
        }
        std::string entry = " => SYMM(" + core::fmt_int(m, 2) + "): " + operator_text(group, m);
        // The column goes by the number itself and not by its place in the range, so a range
        // starting at 4 leaves the left half of the first line blank.
        if (m % 2 != 0) {
            place(lines[current], 0, entry);
            odd_end = entry.size();
        } else {
            // An odd entry of 40 characters puts its even partner at column index 41; one of 34 or
            // fewer leaves it at 35.
            place(lines[current], std::max<std::size_t>(35, odd_end > 34 ? odd_end + 1 : 0), entry);
            odd_end = 0;
            ++current;
            used = std::min(current + 1, operator_lines);
        }
    }
    for (int l = 0; l < used; ++l) out.push_back(lines[l]);
}

void Distance_Angle_Records(float d_max, float d_angle, const Crystal_Cell& cell,
                            const symmetry::Space_Group_Data& group, const Atom_List& atoms,
                            std::vector<std::string>& records) {
    records.clear();
    distance_angle_listing(d_max, d_angle, cell, group, atoms, &records);
}

void Distance_Angle_Report(float d_max, float d_angle, const Crystal_Cell& cell,
                           const symmetry::Space_Group_Data& group, const Atom_List& atoms,
                           std::optional<int> unit) {
    // Without a positive unit the coordination tables are still filled, but no text is made.
    if (!unit || *unit <= 0) {
        distance_angle_listing(d_max, d_angle, cell, group, atoms, nullptr);
        return;
    }
    std::vector<std::string> records;
    // Lines are collected first and written afterwards, so a listing cut short by an error is
    // written up to that point.
    distance_angle_listing(d_max, d_angle, cell, group, atoms, &records);
    for (const std::string& r : records)
        if (core::unit_write_record(*unit, r) != 0) return;
}

}  // namespace kestrel::crystal
