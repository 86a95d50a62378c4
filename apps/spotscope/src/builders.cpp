// SPDX-License-Identifier: GPL-3.0-or-later
// The builders of the display tables: the view-frame matrix of a reciprocal
// plane, the lattice nodes of a plane or of the resolution sphere, the spots
// of the electron-diffraction planes and of the diffractometer angle rows,
// the crystal reflections of the 3-D view and the cell axes.
//
// Every builder sizes its tables once from an upper estimate, fills fresh
// tables and installs them only when it has finished, so a refused estimate
// or a failed allocation leaves what was shown before.
#include "builders.hpp"

#include <algorithm>
#include <cmath>
#include <new>  // for std::bad_alloc

#include "input.hpp"  // Console_Line
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/geometry.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/instrument/diffr_geometry.hpp"

namespace kestrel::spotscope {

namespace {

using core::matrix_product;
using core::matrix_vector;
using core::transposed;

constexpr const char* Estimate_Zero = "Number of estimated reflections was zero!";
// Beyond this many entries a table would take gigabytes and the picture
// could not be drawn anyway; the user is asked for a coarser resolution.
constexpr double Max_Estimated_Entries = 2.0e7;
constexpr const char* Estimate_Large =
    "Number of estimated reflections is too large! Increase d_min.";
constexpr const char* Wavelength_Refused =
    "The wavelength must be positive to compute the scattering vectors!";
// Nodes on the resolution sphere are kept whatever the last bit of the
// single-precision metric says (a = 5, d_min = 1 keeps 5 0 0).
constexpr double Resolution_Slack = 1.0e-6;

// Sums x·G·y in double although the inputs are float, so lengths and cosines that are nearly
// degenerate lose less to rounding. With g = 0.04 on the diagonal, (1,0,0) with itself gives 0.04,
// which gr_length turns into 0.2.
double gr_dot(const Vec3<float>& x, const Vec3<float>& y, const Mat3<float>& g) {
    double s = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s += static_cast<double>(x[static_cast<std::size_t>(i)]) * g(i, j) *
                 y[static_cast<std::size_t>(j)];
    return s;
}

// |x| in the metric, 0 for a vector of no length (or a metric that gives none).
double gr_length(const Vec3<float>& x, const Mat3<float>& g) {
    // A metric that is not positive definite can make q negative, and bad input can make it NaN or
    // infinite. All of these come back as length 0, which node_range then reports as a zero
    // estimate instead of passing NaN on.
    const double q = gr_dot(x, x, g);
    return q > 0.0 && std::isfinite(q) ? std::sqrt(q) : 0.0;
}

// The zero lengths from gr_length arrive here as divisors, so they are answered with 0 before the
// division. The clamp removes the rounding excess of nearly parallel vectors; without it 1 - c12 *
// c12 in frame_of could turn negative under the square root.
double cosine(double dot, double l1, double l2) {
    if (!(l1 > 0.0) || !(l2 > 0.0) || !std::isfinite(dot)) return 0.0;
    return std::clamp(dot / (l1 * l2), -1.0, 1.0);
}

// What frame_of derives from two plane vectors: m takes index coordinates to the view frame,
// images are the view positions of h1 and h2, and l1 and l2 are their metric lengths. The builders
// take their node ranges from the lengths and the spot size from l1.
struct Frame {
    Mat3<float> m{};
    std::array<Vec3<float>, 2> images{};
    double l1 = 0.0, l2 = 0.0;
};

// The frame matrix without its effect on the view.
Frame frame_of(const Vec3<float>& h1, const Vec3<float>& h2, const crystal::Crystal_Cell& cell) {
    // The frame puts h1 along x, h2 in the xy plane with y not negative, and h3 on the positive z
    // side. The images of the three vectors are worked out from lengths and cosines in the metric,
    // and m is then solved so that it sends each vector to its image.
    const Mat3<float>& g = cell.GR;
    Frame f;
    f.l1 = gr_length(h1, g);
    f.l2 = gr_length(h2, g);
    const double c12 = cosine(gr_dot(h1, h2, g), f.l1, f.l2);
    const double s12 = std::sqrt(1.0 - std::min(1.0, c12 * c12));

    // The sign of t decides the handedness. A candidate with a negative determinant is reversed,
    // so h1, h2, h3 are right-handed and may have a positive z image; left unreversed, the map
    // would be a mirror. For h1 = (1,0,0) and h2 = (0,0,1), the candidate (0,1,0) has determinant
    // -1 and becomes (0,-1,0) with t = 1. Any accepted candidate gives the same map apart from
    // rounding.
    Vec3<float> h3{};
    float t = 0.0f;
    // None qualifying leaves the last candidate with its t.
    for (const Vec3<int>& c : Third_Axis_Candidates()) {
        h3 = {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
        t = core::Determinant_Vectors(h1, h2, h3);
        if (t > 0.1f) break;
        if (-t > 0.1f) {
            h3 = {-h3[0], -h3[1], -h3[2]};
            t = -t;
            break;
        }
    }

    const double l3 = gr_length(h3, g);
    const double c13 = cosine(gr_dot(h1, h3, g), f.l1, l3);
    const double c23 = cosine(gr_dot(h2, h3, g), f.l2, l3);
    Mat3<double> gd;
    for (std::size_t k = 0; k < 9; ++k) gd.e[k] = g.e[k];
    // |t| * sqrt(det G) is the volume spanned by the three vectors; divided by the three lengths
    // and s12 it is the sine of the angle between h3 and the plane. The determinant is held at
    // zero or above because rounding in a nearly flat metric could make it slightly negative.
    // Parallel h1 and h2, or a vector of no length, make the denominator zero, and the height is
    // then 0.
    const double det_g = std::max(0.0, core::math3d_detail::det3(gd));
    const double denominator = s12 * f.l1 * f.l2 * l3;
    const double height = denominator > 0.0 ? std::fabs(t) * std::sqrt(det_g) / denominator : 0.0;
    // The in-plane height of h3 follows from its cosine with h2; it is
    // negative when h3 leans away from h2, which a square root cannot give.
    const double lean = s12 > 0.0 ? l3 * (c23 - c12 * c13) / s12 : 0.0;

    Mat3<double> images;  // columns: the images of h1, h2, h3
    images(0, 0) = f.l1;
    images(0, 1) = f.l2 * c12;
    images(1, 1) = f.l2 * s12;
    images(0, 2) = l3 * c13;
    images(1, 2) = lean;
    images(2, 2) = l3 * height;
    Mat3<double> basis;  // columns: h1, h2, h3
    for (int i = 0; i < 3; ++i) {
        const auto r = static_cast<std::size_t>(i);
        basis(i, 0) = h1[r];
        basis(i, 1) = h2[r];
        basis(i, 2) = h3[r];
    }
    // From m * basis = images follows m = images * basis^-1. For G = 0.04 on the diagonal with h1
    // = (1,0,0) and h2 = (0,1,0), the third vector is (0,0,1), basis is the identity, the height
    // is 0.008 / 0.008 = 1, and m is 0.2 on the diagonal. The work stays in double until this last
    // narrowing to float.
    const Mat3<double> m = matrix_product(images, core::Invert_Matrix_3x3_dp(basis));
    for (std::size_t k = 0; k < 9; ++k) f.m.e[k] = static_cast<float>(m.e[k]);
    f.images[0] = {static_cast<float>(f.l1), 0.0f, 0.0f};
    f.images[1] = {static_cast<float>(f.l2 * c12), static_cast<float>(f.l2 * s12), 0.0f};
    return f;
}

// Outcome of a size estimate. Both zero and large stop a builder before it allocates, and refuse
// picks its message by which of the two it gets.
enum class Estimate { ok, zero, large };

// Nodes per direction, nearest(1 / (d_min length)), in double: a zero
// length, a d_min of zero or below, or anything not finite gives no count.
Estimate node_range(double d_min, double length, long long& m) {
    // The negated comparisons also catch NaN, which a plain <= 0 test would let through. The size
    // test comes before llround, so the rounded value fits a long long. With d_min = 1 and length
    // 0.2, r is 5 and m becomes 5. On any refusal m keeps the value the caller gave it.
    if (!(d_min > 0.0) || !(length > 0.0)) return Estimate::zero;
    const double r = 1.0 / (d_min * length);
    if (!std::isfinite(r)) return Estimate::zero;
    if (r > Max_Estimated_Entries) return Estimate::large;
    m = std::llround(r);
    return Estimate::ok;
}

// Shared exit of the builders for a bad estimate or a failed allocation: it reports the message
// and marks the crystal as failed. It must run before any table is installed, because it undoes
// nothing.
void refuse(Estimate e) {
    formats::Error_Message(e == Estimate::large ? Estimate_Large : Estimate_Zero);
    The_Crystal().read_failed = true;
}

Vec3<float> scaled_sum(float u, const Vec3<float>& a, float v, const Vec3<float>& b) {
    return {u * a[0] + v * b[0], u * a[1] + v * b[1], u * a[2] + v * b[2]};
}

// Plane nodes are float combinations u * h1 + v * h2, so 2.9999998 has to become 3; a plain cast
// to int would cut it to 2.
Vec3<int> nearest(const Vec3<float>& p) {
    return {static_cast<int>(std::lround(p[0])), static_cast<int>(std::lround(p[1])),
            static_cast<int>(std::lround(p[2]))};
}

float length_of(const Vec3<float>& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Inside the limits x_min, y_min, z_min, x_max, y_max, z_max.
bool within_limits(const Vec3<float>& p, const std::array<float, 6>& lim) {
    // Points lying exactly on a limit count as inside, since every comparison is strict.
    return !(p[0] < lim[0] || p[1] < lim[1] || lim[3] < p[0] || lim[4] < p[1] || p[2] < lim[2] ||
             p[2] > lim[5]);
}

// Turns the coordinates in the first three columns and leaves the value and the spacing behind
// them alone. The vectors and the visible flags are not touched either: callers fill them from the
// unturned positions, so this call has to come after that.
void rotate_rows(Spot_Table& spots, int n, const std::optional<Mat3<float>>& rotation) {
    if (!rotation) return;
    for (int i = 0; i < n; ++i) {
        auto& row = spots.rows[static_cast<std::size_t>(i)];
        const Vec3<float> p = matrix_vector(*rotation, Vec3<float>{row[0], row[1], row[2]});
        row[0] = p[0];
        row[1] = p[1];
        row[2] = p[2];
    }
}

// All columns get the same length, so one index serves rows, visible and vectors. The count is
// left for the caller to set once it knows how many rows it filled, which may be fewer than n.
Spot_Table empty_table(std::size_t n) {
    Spot_Table t;
    t.rows.assign(n, {});
    t.visible.assign(n, false);
    t.vectors.assign(n, {});
    return t;
}

}  // namespace

// The order matters to frame_of, which takes the first vector whose determinant with h1 and h2
// exceeds 0.1 in size. The determinants with the three unit vectors are the components of h1 x h2,
// so for integer vectors that are not parallel one of the first three already serves.
const std::array<Vec3<int>, 16>& Third_Axis_Candidates() {
    static const std::array<Vec3<int>, 16> candidates{{{1, 0, 0},
                                                       {0, 1, 0},
                                                       {0, 0, 1},
                                                       {1, 1, 0},
                                                       {1, 0, 1},
                                                       {0, 1, 1},
                                                       {-1, 1, 0},
                                                       {-1, 0, 1},
                                                       {0, -1, 1},
                                                       {1, 1, 1},
                                                       {-1, 1, 1},
                                                       {1, -1, 1},
                                                       {1, 1, -1},
                                                       {-1, -1, 1},
                                                       {-1, 1, -1},
                                                       {1, -1, -1}}};
    return candidates;
}

float Metric_Length(const Vec3<float>& x, const crystal::Crystal_Cell& cell) {
    return core::Metric_Length(x, cell.GR.view());
}

float Metric_Dot(const Vec3<float>& x, const Vec3<float>& y, const crystal::Crystal_Cell& cell) {
    return core::Metric_Dot(x, y, cell.GR.view());
}

// Besides returning the matrix this sets the spot size of the view to 0.7 times the length of h1.
// The builders that can still fail call frame_of instead, so that a refusal leaves the spot size
// as it was.
Mat3<float> Plane_Frame_Matrix(const Vec3<float>& h1, const Vec3<float>& h2,
                               const crystal::Crystal_Cell& cell) {
    const Frame f = frame_of(h1, h2, cell);
    The_View().spot_size = static_cast<float>(0.7 * f.l1);
    return f.m;
}

// Lists the nodes u * h1 + v * h2 of a reciprocal plane of the first cell that lie within 1 /
// d_min, with their indices and view positions. The nodes, the plane matrix and the spot size are
// replaced together at the end, after the last step that can be refused.
void Build_Plane_Reflections(const Vec3<float>& h1, const Vec3<float>& h2, float d_min) {
    const crystal::Crystal_Cell& cell = The_Crystal().cells[0];
    const Frame f = frame_of(h1, h2, cell);
    long long m1 = 0, m2 = 0;
    Estimate e = node_range(d_min, f.l1, m1);
    if (e == Estimate::ok) e = node_range(d_min, f.l2, m2);
    // 2m + 3 is the number of integers from -(m + 1) to m + 1, the span of the loops below, one
    // step wider than the rounded count on both sides. With m1 = m2 = 5 the estimate is 13 * 13 =
    // 169. It is formed in double and compared with the limit before the cast to int, which
    // therefore cannot overflow.
    const double estimate =
        (2.0 * static_cast<double>(m2) + 3.0) * (2.0 * static_cast<double>(m1) + 3.0);
    if (e == Estimate::ok && estimate > Max_Estimated_Entries) e = Estimate::large;
    if (e != Estimate::ok) return refuse(e);

    const auto n = static_cast<int>(estimate);
    const double q_max = (1.0 + Resolution_Slack) / d_min;
    Plane_Nodes fresh;
    try {
        crystal::Allocate_Reflection_List(fresh.list, n);
        fresh.coordinates.assign(static_cast<std::size_t>(n), {});
        int filled = 0;
        for (long long u = -(m1 + 1); u <= m1 + 1; ++u)
            for (long long v = -(m2 + 1); v <= m2 + 1 && filled < n; ++v) {
                if (u == 0 && v == 0) continue;
                const Vec3<float> p =
                    scaled_sum(static_cast<float>(u), h1, static_cast<float>(v), h2);
                const double q = gr_length(p, cell.GR);
                if (!(q > 0.0) || q > q_max) continue;  // no length, or beyond the resolution
                crystal::Reflection& r = fresh.list.Refs[static_cast<std::size_t>(filled)];
                r.H = nearest(p);
                // S holds the spacing 1 / q here, while Build_Lattice_3D stores q itself in the
                // same field. A node of length 0.2 gets S = 5 in this list and 0.2 in that one, so
                // code reading the nodes has to know which builder filled them.
                r.S = static_cast<float>(1.0 / q);
                fresh.coordinates[static_cast<std::size_t>(filled)] = matrix_vector(f.m, p);
                ++filled;
            }
        // The list was allocated for the estimate; cutting both tables to the nodes kept makes
        // their sizes agree with Num_Refs and drops the unused tail entries.
        fresh.list.Num_Refs = filled;
        fresh.list.Refs.resize(static_cast<std::size_t>(filled));
        fresh.coordinates.resize(static_cast<std::size_t>(filled));
    } catch (const std::bad_alloc&) {
        return refuse(Estimate::large);
    }
    The_Nodes() = std::move(fresh);
    Builder_Results& results = The_Builder_Results();
    results.plane_matrix = f.m;
    results.plane_images = f.images;
    The_View().spot_size = static_cast<float>(0.7 * f.l1);
}

// Builds two tables in one pass: the lattice nodes inside the resolution sphere and, when the
// crystal has reflections, a spot for each of them. Both use the frame with (1,0,0) along x and
// (0,1,0) in the xy plane. The rotation is applied to the spot rows but not to the node
// coordinates.
void Build_Lattice_3D(const std::optional<Mat3<float>>& rotation) {
    Viewed_Crystal& crystal = The_Crystal();
    const crystal::Crystal_Cell& cell = crystal.cells[0];
    const Frame f = frame_of({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, cell);
    const double d_min = crystal.d_min;
    std::array<long long, 3> m{};
    Estimate e = Estimate::ok;
    for (int i = 0; i < 3 && e == Estimate::ok; ++i) {
        Vec3<float> axis{};
        axis[static_cast<std::size_t>(i)] = 1.0f;
        e = node_range(d_min, gr_length(axis, cell.GR), m[static_cast<std::size_t>(i)]);
    }
    // The product over three directions grows fast: m = 5 in each gives 13 * 13 * 13 = 2197
    // entries. If a direction was refused, the rest of m is still zero and the product means
    // nothing, which is why e is tested along with it.
    double estimate = 1.0;
    for (long long k : m) estimate *= 2.0 * static_cast<double>(k) + 3.0;
    if (e == Estimate::ok && estimate > Max_Estimated_Entries) e = Estimate::large;
    if (e != Estimate::ok) return refuse(e);

    const auto n = static_cast<int>(estimate);
    const double q_max = (1.0 + Resolution_Slack) / d_min;
    // The smaller of the stated count and the real size is used, so a count that disagrees with
    // the list cannot index past its end, and a negative count is taken as none.
    const int n_reflections = std::max(
        0,
        std::min(crystal.reflections.Num_Refs, static_cast<int>(crystal.reflections.Refs.size())));
    Plane_Nodes fresh;
    Spot_Table spots;
    try {
        crystal::Allocate_Reflection_List(fresh.list, n);
        fresh.coordinates.assign(static_cast<std::size_t>(n), {});
        int filled = 0;
        for (long long h = -(m[0] + 1); h <= m[0] + 1; ++h)
            for (long long k = -(m[1] + 1); k <= m[1] + 1; ++k)
                for (long long l = -(m[2] + 1); l <= m[2] + 1 && filled < n; ++l) {
                    if (h == 0 && k == 0 && l == 0) continue;
                    const Vec3<float> p{static_cast<float>(h), static_cast<float>(k),
                                        static_cast<float>(l)};
                    const double q = gr_length(p, cell.GR);
                    if (!(q > 0.0) || q > q_max) continue;
                    crystal::Reflection& r = fresh.list.Refs[static_cast<std::size_t>(filled)];
                    r.H = {static_cast<int>(h), static_cast<int>(k), static_cast<int>(l)};
                    r.S = static_cast<float>(q);
                    fresh.coordinates[static_cast<std::size_t>(filled)] = matrix_vector(f.m, p);
                    ++filled;
                }
        fresh.list.Num_Refs = filled;
        fresh.list.Refs.resize(static_cast<std::size_t>(filled));
        fresh.coordinates.resize(static_cast<std::size_t>(filled));

        if (n_reflections > 0) {
            const int mode = The_View().intensity_mode;
            spots = empty_table(static_cast<std::size_t>(n_reflections));
            for (int j = 0; j < n_reflections; ++j) {
                const auto jj = static_cast<std::size_t>(j);
                const crystal::Reflection& r = crystal.reflections.Refs[jj];
                const Vec3<float> p = matrix_vector(
                    f.m, Vec3<float>{static_cast<float>(r.H[0]), static_cast<float>(r.H[1]),
                                     static_cast<float>(r.H[2])});
                // The intensity mode is read once before the loop, so all spots show the same
                // quantity. Any mode other than 1 or 2 falls back to Fobs.
                const float value = mode == 1 ? r.Fc : mode == 2 ? r.Aux2 : r.Fobs;
                spots.rows[jj] = {p[0], p[1], p[2], value, r.S > 0.0f ? 1.0f / r.S : 0.0f};
                spots.visible[jj] = true;
                spots.vectors[jj] = p;
            }
            rotate_rows(spots, n_reflections, rotation);
            spots.count = n_reflections;
        }
    } catch (const std::bad_alloc&) {
        return refuse(Estimate::large);
    }
    The_Nodes() = std::move(fresh);
    // Without reflections the spot table is left as it was and not replaced by an empty one; the
    // nodes are replaced in both cases.
    if (n_reflections > 0) The_Spots() = std::move(spots);
    The_Builder_Results().lattice_matrix = f.m;
    The_View().spot_size = static_cast<float>(0.7 * f.l1);
}

// Lays out the spots of each plane in use from its two lengths and the angle between them, turns
// the plane about x by its reference angle, and puts all planes into one spot table. It also
// writes back into each plane the rows of its two basis spots.
void Build_ED_Plane_Spots(std::array<ED_Plane, Max_ED_Planes>& planes, int count, float d_min,
                          const std::optional<Mat3<float>>& rotation) {
    Viewed_Crystal& crystal = The_Crystal();
    count = std::clamp(count, 0, Max_ED_Planes);
    struct Range {
        long long m1 = 0, m2 = 0;
    };
    std::array<Range, Max_ED_Planes> ranges{};
    double estimate = 0.0;
    // d_min is tested here as well as in node_range because with no plane in use node_range is
    // never called, and r_max below still divides by d_min. With a valid d_min and no plane in use
    // the estimate is 0 and an empty table is installed.
    Estimate e = !(d_min > 0.0f) ? Estimate::zero : Estimate::ok;
    for (int t = 0; t < count && e == Estimate::ok; ++t) {
        const ED_Plane& plane = planes[static_cast<std::size_t>(t)];
        if (!plane.use) continue;
        Range& r = ranges[static_cast<std::size_t>(t)];
        e = node_range(d_min, plane.u1, r.m1);
        if (e == Estimate::ok) e = node_range(d_min, plane.u2, r.m2);
        estimate +=
            (2.0 * static_cast<double>(r.m1) + 3.0) * (2.0 * static_cast<double>(r.m2) + 3.0);
    }
    if (e == Estimate::ok && estimate > Max_Estimated_Entries) e = Estimate::large;
    if (e != Estimate::ok) return refuse(e);

    const auto n = static_cast<int>(estimate);
    const double r_max = (1.0 + Resolution_Slack) / d_min;
    const double r2_max = r_max * r_max;
    std::array<std::array<int, 2>, Max_ED_Planes>
        basis_rows{};  // rows of nodes (1,0) and (0,1), 1-based
    Spot_Table spots;
    int filled = 0;
    try {
        spots = empty_table(static_cast<std::size_t>(n));
        for (int t = 0; t < count && filled < n; ++t) {
            const ED_Plane& plane = planes[static_cast<std::size_t>(t)];
            if (!plane.use) continue;
            const Range& range = ranges[static_cast<std::size_t>(t)];
            const Vec3<float> a{plane.u1, 0.0f, 0.0f};
            const Vec3<float> b{plane.u2 * core::Cosd_sp(plane.angle),
                                plane.u2 * core::Sind_sp(plane.angle), 0.0f};
            const Mat3<float> turn = crystal::Rotation_Matrix_X(plane.reference_angle, "D");
            // Every spot of a plane carries the same value, which tells the planes apart: 10 for
            // the first plane, 20 for the second. The number follows the plane's position in the
            // array, so skipped planes leave gaps.
            const float value = 10.0f * static_cast<float>(t + 1);
            for (long long u = -range.m1; u <= range.m1 && filled < n; ++u)
                for (long long v = -range.m2; v <= range.m2 && filled < n; ++v) {
                    if (u == 0 && v == 0) continue;
                    const Vec3<float> p =
                        scaled_sum(static_cast<float>(u), a, static_cast<float>(v), b);
                    const double p2 =
                        static_cast<double>(p[0]) * p[0] + static_cast<double>(p[1]) * p[1];
                    if (!(p2 > 0.0) || p2 > r2_max)
                        continue;  // a degenerate plane's origin, or too far
                    const Vec3<float> x = matrix_vector(turn, p);
                    const auto row = static_cast<std::size_t>(filled);
                    spots.rows[row] = {x[0], x[1], x[2], value,
                                       static_cast<float>(1.0 / std::sqrt(p2))};
                    // Visibility is judged on the position before the optional rotation, which is
                    // applied after all planes are filled. Turning the view therefore does not
                    // change which spots pass the limits.
                    spots.visible[row] = within_limits(x, crystal.limits);
                    spots.vectors[row] = x;
                    ++filled;
                    // Taken after the increment, so the row is 1-based and 0 can mean that the
                    // node was not kept. For u1 = u2 = 1 at 90 degrees and d_min = 1, the nodes
                    // kept are (-1,0), (0,-1), (0,1), (1,0) in that order, giving row_01 = 3 and
                    // row_10 = 4.
                    if (u == 1 && v == 0) basis_rows[static_cast<std::size_t>(t)][0] = filled;
                    if (u == 0 && v == 1) basis_rows[static_cast<std::size_t>(t)][1] = filled;
                }
        }
        rotate_rows(spots, filled, rotation);
        spots.count = filled;
    } catch (const std::bad_alloc&) {
        return refuse(Estimate::large);
    }
    The_Spots() = std::move(spots);
    // Runs over the whole array and not just the first count planes, so rows left from an earlier
    // build are reset to 0 for planes that are unused or past the count.
    for (std::size_t t = 0; t < planes.size(); ++t) {
        planes[t].row_10 = basis_rows[t][0];
        planes[t].row_01 = basis_rows[t][1];
    }
    // The shell enables the intensity commands from this count; the
    // crystal's own reflection list keeps its entries and its count.
    crystal.enabling_count = n;
    Console_Line(" => D_min=" + core::fmt_fixed(d_min, 8, 3) +
                 "   N_refobs=" + core::fmt_int(filled, 6));
}

// Turns each row of diffractometer angles into a scattering vector, stores it in the row, and
// makes one spot per row. The geometry code chooses how the vector is found; spots and rows keep
// the same order and number.
void Build_Angle_Spots(const std::optional<Mat3<float>>& rotation) {
    Viewed_Crystal& crystal = The_Crystal();
    std::vector<Angle_Row>& angle_rows = The_Angle_Rows();
    const float lambda = crystal.wavelength;
    // The wavelength is a divisor in scattering, so it must be positive and finite, but this is
    // asked only when there are rows to compute. An empty list passes and installs an empty spot
    // table.
    if (!angle_rows.empty() && !(lambda > 0.0f && std::isfinite(lambda))) {
        formats::Error_Message(Wavelength_Refused);
        crystal.read_failed = true;
        return;
    }
    const float distance = crystal.detector_distance;
    const Vec3<float> e{0.0f, 1.0f, 0.0f};
    // z = (f - e) / lambda, f a unit vector; a direction of no length gives z = 0.
    auto scattering = [&](const Vec3<float>& f) -> Vec3<float> {
        return {(f[0] - e[0]) / lambda, (f[1] - e[1]) / lambda, (f[2] - e[2]) / lambda};
    };
    // The sample rotation is Z(omega) * Y(chi) * Z(phi). A rotation matrix has its transpose as
    // inverse, so this takes a laboratory vector back to the frame of the sample at zero angles
    // without changing its length.
    auto sample_back = [](const Angle_Row& a, const Vec3<float>& z_lab) {
        const Mat3<float> sample =
            matrix_product(matrix_product(crystal::Rotation_Matrix_Z(a.omega, "D"),
                                          crystal::Rotation_Matrix_Y(a.chi, "D")),
                           crystal::Rotation_Matrix_Z(a.phi, "D"));
        return matrix_vector(transposed(sample), z_lab);
    };
    // The detector stands at its distance along y, the direction of e, with the pixel offsets
    // along x and z. On false, f is not written and the caller leaves z at zero; without the
    // length test the division would give NaN.
    auto detector_direction = [&](const Angle_Row& a, const Mat3<float>& turn, Vec3<float>& f) {
        const Vec3<float> pixel{a.detector_x, distance, a.detector_y};
        const float n = length_of(pixel);
        if (!(n > 0.0f) || !std::isfinite(n)) return false;
        f = matrix_vector(turn, Vec3<float>{pixel[0] / n, pixel[1] / n, pixel[2] / n});
        return true;
    };

    for (Angle_Row& a : angle_rows) {
        Vec3<float> z{};
        Vec3<float> f{};
        switch (crystal.geometry_code) {
            case Geometry_Bisecting:
                // The detector arm is taken to stand at twice omega. For omega = 15 and lambda =
                // 1, f is e turned by 30 degrees and |f - e| = 2 sin 15 = 0.518, so the spot gets
                // a spacing of about 1.93.
                f = matrix_vector(crystal::Rotation_Matrix_Z(2.0f * a.omega, "D"), e);
                z = sample_back(a, scattering(f));
                break;
            case Geometry_4C_Point:
                instrument::Z1_From_Gamma_Omega_Chi_Phi(lambda, a.gamma, a.omega, a.chi, a.phi, z);
                break;
            case Geometry_4C_Area:
                if (detector_direction(a, crystal::Rotation_Matrix_Z(a.gamma, "D"), f))
                    z = sample_back(a, scattering(f));
                break;
            case Geometry_NB_Point:
                instrument::Z3_From_Gamma_Omega_Nu(lambda, a.gamma, a.omega, a.nu, z);
                break;
            case Geometry_NB_Area:
            case Geometry_ED_Planes:
                if (detector_direction(a,
                                       matrix_product(crystal::Rotation_Matrix_Z(a.gamma, "D"),
                                                      crystal::Rotation_Matrix_Z(a.nu, "D")),
                                       f))
                    z = scattering(f);
                break;
            default:  // no geometry: no vector
                break;
        }
        // Written for every row, also when no vector was found, so a zero replaces any vector left
        // from an earlier geometry.
        a.z = z;
    }

    const std::size_t n = angle_rows.size();
    Spot_Table spots;
    try {
        spots = empty_table(n);
    } catch (const std::bad_alloc&) {
        return refuse(Estimate::large);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3<float>& z = angle_rows[i].z;
        const float length = length_of(z);
        // All measured spots get the same value of 100. A zero vector gets spacing 0 and not
        // infinity, and it still takes its row, which keeps spot i matched to angle row i.
        spots.rows[i] = {z[0], z[1], z[2], 100.0f, length > 0.0f ? 1.0f / length : 0.0f};
        spots.visible[i] = within_limits(z, crystal.limits);
        spots.vectors[i] = z;
    }
    rotate_rows(spots, static_cast<int>(n), rotation);
    spots.count = static_cast<int>(n);
    The_Spots() = std::move(spots);
    crystal.enabling_count = static_cast<int>(n);
}

// Makes the axis frames of the loaded cells and resets the view to the first cell's orientation
// and unit zoom. With no cells it returns before changing anything.
void Build_Cell_Axes(const std::optional<Mat3<float>>& rotation) {
    const Viewed_Crystal& crystal = The_Crystal();
    const int cells = std::clamp(crystal.cell_count, 0, Max_Cells);
    if (cells == 0) return;
    Cell_Axes& axes = The_Cell_Axes();
    Builder_Results& results = The_Builder_Results();
    // The loop covers all slots so that frames of cells no longer loaded are cleared.
    // Plane_Frame_Matrix sets the spot size on each call, so the last loaded cell decides it.
    for (int i = 0; i < Max_Cells; ++i) {
        Cell_Frame& frame = axes.axes[static_cast<std::size_t>(i)];
        frame = {};
        if (i >= cells) continue;
        const Mat3<float> m = Plane_Frame_Matrix({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f},
                                                 crystal.cells[static_cast<std::size_t>(i)]);
        // Column j of m is the view position of the j-th unit index vector. The columns fill
        // entries 1 to 3, and entry 0 stays at the zero set above as the common origin.
        for (int j = 0; j < 3; ++j)
            frame[static_cast<std::size_t>(j + 1)] = {m(0, j), m(1, j), m(2, j)};
        if (i == 0) {
            results.base_frame = m;
            // A cell that spans no volume has no inverse; the view then keeps
            // an identity rather than folding every point onto the origin.
            Mat3<float> inverse = core::Invert_Matrix_3x3(m);
            if (inverse == Mat3<float>{}) inverse = Mat3<float>::identity();
            results.view_matrix = inverse;
            The_View().orientation = inverse;
        }
    }
    if (rotation)
        for (Cell_Frame& frame : axes.axes)
            for (Vec3<float>& p : frame) p = core::matrix_vector(*rotation, p);
    // Both copies are taken after the rotation, so the turned axes and the frames in the view
    // start out equal.
    axes.turned = axes.axes;
    The_View().cell_frames = axes.axes;
    The_View().zoom_factor = 1.0f;
}

// Finds the smallest and largest h, k and l of the reflection list and picks the starting layer
// for each index. The first reflection seeds the range, since starting from 0 would wrongly
// include 0 when all indices are, say, 2 to 6. An empty list leaves 0 to 0.
void Set_Layer_Bounds() {
    const crystal::Reflection_List& list = The_Crystal().reflections;
    const int n = std::max(0, std::min(list.Num_Refs, static_cast<int>(list.Refs.size())));
    View_State& view = The_View();
    std::array<std::array<int, 2>, 3> range{};
    for (int j = 0; j < n; ++j) {
        const crystal::Hkl& h = list.Refs[static_cast<std::size_t>(j)].H;
        for (std::size_t d = 0; d < 3; ++d) {
            if (j == 0 || h[d] < range[d][0]) range[d][0] = h[d];
            if (j == 0 || h[d] > range[d][1]) range[d][1] = h[d];
        }
    }
    view.layer_range = range;
    // The starting layer is the lowest one, but not below 0: a range of -3 to 3 starts at 0 and a
    // range of 2 to 6 starts at 2.
    for (std::size_t d = 0; d < 3; ++d) view.layer[d] = std::max(0, range[d][0]);
}

// One object shared by the whole program, constructed on first use. Each builder writes its own
// members: the plane matrix and images, the lattice matrix, or the base frame and view matrix.
// Results of one builder therefore stay valid when another runs.
Builder_Results& The_Builder_Results() {
    static Builder_Results results;
    return results;
}

}  // namespace kestrel::spotscope
