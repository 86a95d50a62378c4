// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/point_list.hpp"

#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/orbits.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string_view>
#include <unordered_map>

namespace kestrel::crystal {

namespace {

using core::reduce_to_cell;

// A negative count becomes zero; cast directly, -1 would turn into a huge size and defeat the
// bounds checks that use this.
std::size_t count_of(int n) {
    return static_cast<std::size_t>(std::max(n, 0));
}

// Whether the group's operator count fits the operators it holds.
bool operators_fit(const symmetry::Space_Group_Data& group) {
    return count_of(group.General_Multiplicity) <= group.Operators.size();
}

// The source label without trailing blanks (within its 12 characters), "_"
// and the number; the source part gives way so that the number stays whole.
std::string image_label(const std::string& source, std::size_t number) {
    std::string_view base(source);
    base = base.substr(0, std::min(base.size(), Point_Label_Length));
    // A blank or empty source gives npos, and the label then starts with the underscore.
    const std::size_t end = base.find_last_not_of(' ');
    base = end == std::string_view::npos ? std::string_view() : base.substr(0, end + 1);
    std::string suffix(1, '_');
    suffix += std::to_string(number);
    // With 12 characters, source ABCDEFGHIJKL and number 123 leave room for 8, giving
    // ABCDEFGH_123; Fe1 and 7 give Fe1_7 padded with blanks.
    const std::size_t room = Point_Label_Length - std::min(suffix.size(), Point_Label_Length);
    std::string label(base.substr(0, std::min(base.size(), room)));
    label += suffix;
    label.resize(Point_Label_Length, ' ');
    return label;
}

// Allocates v with n default entries unless it holds entries already; false
// when it cannot be created.
template <class T>
bool allocate_if_empty(std::vector<T>& v, std::size_t n) {
    // Existing entries are kept whatever their number, so a list is given a new size by freeing it
    // first.
    if (!v.empty()) return true;
    try {
        v.resize(n);
    } catch (const std::bad_alloc&) {
        v = std::vector<T>();
        return false;
    } catch (const std::length_error&) {
        v = std::vector<T>();
        return false;
    }
    return true;
}

// The images kept so far, indexed by bins of the cell so that a new image is
// compared only with those that can equal it: two images are equal when every
// component of their difference is within eps of an integer, so with bins at
// least 2 eps wide equal images lie in the same or neighbouring bins (the
// cell wraps round). Images with a NaN component equal anything along that
// axis and are compared always; a NaN image, or an eps of 1/6 and more,
// is compared with every image.
class Image_Set {
  public:
    // An eps below 1/6 gives at least 3 bins, so the bins before and after a given one are
    // distinct; with fewer, the index would exclude nothing. An eps of 0.125 gives 4 bins of width
    // 0.25. The cap of 1024 also covers eps = 0 without dividing by it.
    explicit Image_Set(float eps) : eps_(eps) {
        if (eps < 1.0f / 6.0f) bins_ = 0.5f / 1024.0f < eps ? static_cast<int>(0.5f / eps) : 1024;
    }

    const std::vector<Vec3<float>>& images() const { return images_; }

    // Tells whether an equal image is already kept. The NaN images are tried first because no bin
    // leads to them, then the 27 bins around y, of which the unoccupied ones have no entry in the
    // index.
    bool holds(const Vec3<float>& y) const {
        if (bins_ == 0 || has_nan(y)) {
            for (const Vec3<float>& q : images_)
                if (same(q, y)) return true;
            return false;
        }
        for (std::uint32_t m : wild_)
            if (same(images_[m], y)) return true;
        const int b0 = bin(y[0]), b1 = bin(y[1]), b2 = bin(y[2]);
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                for (int k = -1; k <= 1; ++k) {
                    const auto found = index_.find(key(b0 + i, b1 + j, b2 + k));
                    if (found == index_.end()) continue;
                    for (std::uint32_t m : found->second)
                        if (same(images_[m], y)) return true;
                }
        return false;
    }

    // Does not look for duplicates itself, so holds must be asked first. The bins store positions
    // in images_ rather than pointers, which stay valid when that vector grows.
    void add(const Vec3<float>& y) {
        const auto m = static_cast<std::uint32_t>(images_.size());
        images_.push_back(y);
        if (bins_ == 0) return;
        // A NaN must not reach bin, where its conversion to int would be undefined.
        if (has_nan(y))
            wild_.push_back(m);
        else
            index_[key(bin(y[0]), bin(y[1]), bin(y[2]))].push_back(m);
    }

  private:
    static bool has_nan(const Vec3<float>& y) {
        return std::isnan(y[0]) || std::isnan(y[1]) || std::isnan(y[2]);
    }
    bool same(const Vec3<float>& q, const Vec3<float>& y) const {
        const float d[3] = {q[0] - y[0], q[1] - y[1], q[2] - y[2]};
        // Differences near 1 count as well as those near 0, so 0.99999 and 0 are the same place
        // for an eps of 0.001.
        return core::all_integral_within(d, 3, eps_);
    }
    // Reduced components lie in (-1, 1).
    int bin(float c) const {
        // A component of -0.25 is the same place as 0.75 and must share its bin. A tiny negative
        // one such as -1e-9 rounds to exactly 1 after the addition, which the clamp puts in the
        // last bin, a neighbour of bin 0 by wrapping.
        const float u = c < 0.0f ? c + 1.0f : c;
        return std::clamp(static_cast<int>(u * static_cast<float>(bins_)), 0, bins_ - 1);
    }
    std::uint64_t key(int i, int j, int k) const {
        // Adding bins_ first keeps the remainder non-negative: with 4 bins, -1 becomes 3 and 4
        // becomes 0.
        const auto wrap = [this](int b) { return static_cast<std::uint64_t>((b + bins_) % bins_); };
        return (wrap(i) * static_cast<std::uint64_t>(bins_) + wrap(j)) *
                   static_cast<std::uint64_t>(bins_) +
               wrap(k);
    }

    float eps_;
    int bins_ = 0;  // per axis; 0: no index
    std::vector<Vec3<float>> images_;
    // Positions in images_ of the images with a NaN component.
    std::vector<std::uint32_t> wild_;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> index_;
};

}  // namespace

// Row j of M holds new axis j in old coordinates, and origin is in old coordinates too. Each point
// is shifted by a box of old-lattice translations, carried into the new cell and kept if it is not
// there yet. points_out must already have its labels and coordinates sized; its marks are not
// touched.
void Transform_Point_List(const Mat3<float>& M, const Vec3<float>& origin,
                          const Labelled_Points& points_in, Labelled_Points& points_out,
                          int& fail) {
    fail = 0;
    Mat3<float> Minv{};
    int ifail = 0;
    core::Invert_Matrix_Checked(M, Minv, ifail);
    if (ifail != 0) {
        fail = Transform_Singular_Matrix;
        return;
    }

    const std::size_t n_in = count_of(points_in.Point_Count);
    if (n_in > std::min(points_in.Point_Labels.size(), points_in.Point_Coords.size())) {
        fail = Transform_Capacity_Exceeded;
        Set_Geometry_Error(
            " Point count exceeds the arrays of the input list in Transform_Point_List");
        return;
    }

    // Old-lattice translations to try: the box around the old coordinates of
    // the new cell's corners, at least 0..1 on every axis.
    std::array<long long, 3> lo{}, hi{};
    long long translations = 1;
    for (int i = 0; i < 3; ++i) {
        // Column i of M holds the old coordinate i of the three new axes. With the starting zero
        // for the origin corner, the seven sums cover the eight corners of the new cell.
        const float m0 = M(0, i), m1 = M(1, i), m2 = M(2, i);
        const float sums[7] = {m0, m1, m2, m0 + m1, m0 + m2, m1 + m2, m0 + m1 + m2};
        float smallest = 0.0f, largest = 1.0f;
        bool finite = true;
        for (float s : sums) {
            // Tracked apart because std::min and std::max, called in this order, pass over a NaN
            // sum and would hide it.
            finite = finite && std::isfinite(s);
            smallest = std::min(smallest, s);
            largest = std::max(largest, s);
        }
        // Beyond this the translation count below exceeds its bound anyway.
        constexpr float extent_bound = 1.0e7f;
        // The test has to come before the conversion to long long, which is undefined for a NaN or
        // an out-of-range value. Raising the count past the maximum leads to the error exit below.
        if (!finite || smallest < -extent_bound || largest > extent_bound) {
            translations = Max_Transform_Translations + 1;
            break;
        }
        // For a cell doubled along the first axis the ranges are 0..2, 0..1 and 0..1, so 12
        // translations are tried per point and the repeats are dropped later.
        lo[static_cast<std::size_t>(i)] = static_cast<long long>(std::round(smallest));
        hi[static_cast<std::size_t>(i)] = static_cast<long long>(std::round(largest));
        translations *= hi[static_cast<std::size_t>(i)] - lo[static_cast<std::size_t>(i)] + 1;
        // Leaving at once keeps the product from growing towards overflow on the next axis.
        if (translations > Max_Transform_Translations) break;
    }
    if (translations > Max_Transform_Translations) {
        fail = Transform_Capacity_Exceeded;
        Set_Geometry_Error(" New cell too large in Transform_Point_List: more than " +
                           std::to_string(Max_Transform_Translations) +
                           " translations to try per point");
        return;
    }

    const std::size_t capacity =
        std::min(points_out.Point_Labels.size(), points_out.Point_Coords.size());
    const float eps = core::Math_Epsilon();
    // Built aside: points_out changes only on success (and may be points_in).
    Image_Set found(eps);
    // source[k] is the input point that produced image k; it grows in step with the images.
    std::vector<std::size_t> source;
    for (std::size_t p = 0; p < n_in; ++p) {
        const Vec3<float>& x = points_in.Point_Coords[p];
        for (long long t1 = lo[0]; t1 <= hi[0]; ++t1)
            for (long long t2 = lo[1]; t2 <= hi[1]; ++t2)
                for (long long t3 = lo[2]; t3 <= hi[2]; ++t3) {
                    const float d[3] = {x[0] + static_cast<float>(t1) - origin[0],
                                        x[1] + static_cast<float>(t2) - origin[1],
                                        x[2] + static_cast<float>(t3) - origin[2]};
                    Vec3<float> y{};
                    // Minv is applied transposed because the new axes are the rows of M. With the
                    // first axis doubled, an old coordinate of 0.5 gives 0.25, and its translation
                    // by 1 gives 0.75.
                    for (int i = 0; i < 3; ++i)
                        y[static_cast<std::size_t>(i)] = reduce_to_cell(
                            Minv(0, i) * d[0] + Minv(1, i) * d[1] + Minv(2, i) * d[2]);
                    // This also drops an image that coincides with one from an earlier input
                    // point, whose label then stands. As it precedes the capacity test, a repeat
                    // does not fail on a full list.
                    if (found.holds(y)) continue;
                    if (found.images().size() == capacity) {
                        fail = Transform_Capacity_Exceeded;
                        Set_Geometry_Error(" Dimension of the output point list (" +
                                           std::to_string(capacity) +
                                           " points) exceeded in Transform_Point_List");
                        return;
                    }
                    found.add(y);
                    source.push_back(p);
                }
    }

    const std::vector<Vec3<float>>& coords = found.images();
    // All labels are made before the first write: if points_out is points_in, writing as they are
    // made would overwrite source labels still to be read.
    std::vector<std::string> labels(coords.size());
    for (std::size_t k = 0; k < coords.size(); ++k)
        labels[k] = image_label(points_in.Point_Labels[source[k]], k + 1);
    for (std::size_t k = 0; k < coords.size(); ++k) {
        points_out.Point_Coords[k] = coords[k];
        points_out.Point_Labels[k] = std::move(labels[k]);
    }
    points_out.Point_Count = static_cast<int>(coords.size());
}

// Arrays that already hold entries keep their size but are reset to blanks and zeros like new
// ones. A count below 1 reports status 1 and leaves the list untouched.
void Allocate_Point_List(int n, Labelled_Points& points, int& status) {
    if (n <= 0) {
        status = 1;
        return;
    }
    // A failure stays reported when a later array is allocated.
    status = 0;
    const std::size_t size = count_of(n);
    if (!allocate_if_empty(points.Point_Labels, size)) status = 1;
    if (!allocate_if_empty(points.Point_Marks, size)) status = 1;
    if (!allocate_if_empty(points.Point_Coords, size)) status = 1;
    for (std::string& label : points.Point_Labels) label.assign(Point_Label_Length, ' ');
    std::fill(points.Point_Marks.begin(), points.Point_Marks.end(), 0);
    std::fill(points.Point_Coords.begin(), points.Point_Coords.end(), Vec3<float>{});
    // The entries are only storage so far; the count of points in use starts at zero.
    points.Point_Count = 0;
}

// Assigning new vectors gives the memory back, where clear would keep the capacity.
void Free_Point_List(Labelled_Points& points) {
    points.Point_Labels = std::vector<std::string>();
    points.Point_Marks = std::vector<int>();
    points.Point_Coords = std::vector<Vec3<float>>();
}

// Numbers the orbits from 1 in the order of their first points and writes the number to each
// member's mark. If the second of three points is unrelated and the third is an image of the
// first, the marks are 1, 2, 1. A failed check returns before any mark changes.
void Set_Point_Orbits(const symmetry::Space_Group_Data& group, Labelled_Points& points) {
    const std::size_t n = count_of(points.Point_Count);
    if (n > std::min(points.Point_Marks.size(), points.Point_Coords.size())) {
        Set_Geometry_Error(" Point count exceeds the arrays of the point list in Set_Point_Orbits");
        return;
    }
    if (!operators_fit(group)) {
        Set_Geometry_Error(
            " Operator count exceeds the operators of the group in Set_Point_Orbits");
        return;
    }
    std::vector<int>& mark = points.Point_Marks;
    // Zero means not yet assigned, and the loops below rely on it; marks beyond the point count
    // are cleared too.
    std::fill(mark.begin(), mark.end(), 0);
    const float eps = core::Math_Epsilon();
    const auto lattice = symmetry::lattice_test_vectors(group.Lattice_Letter);
    const std::size_t n_ops = count_of(group.General_Multiplicity);
    int orbit = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // A marked point belongs to an earlier orbit, whose first point has already been sent
        // through all the operators.
        if (mark[i] != 0) continue;
        // The point marks itself, so it gets a number even when the group has no operators.
        mark[i] = ++orbit;
        const Vec3<float> x = points.Point_Coords[i];
        for (std::size_t j = 0; j < n_ops; ++j) {
            const Vec3<float> y = reduce_to_cell(symmetry::Apply_Sym_Op(group.Operators[j], x));
            for (std::size_t k = 0; k < n; ++k) {
                if (mark[k] != 0) continue;
                const Vec3<float>& q = points.Point_Coords[k];
                // The points need to agree only up to a translation of the lattice, within eps, so
                // centred positions fall into one orbit.
                if (symmetry::lattice_translation_within({q[0] - y[0], q[1] - y[1], q[2] - y[2]},
                                                         lattice, eps))
                    mark[k] = orbit;
            }
        }
    }
}

// The merged list holds the atoms confirmed by a peak first, then the other atoms, then a new atom
// for each peak that confirms none. On failure merged is left empty, also when it is the same list
// as atoms.
void Merge_Peaks_Into_Atoms(const Crystal_Cell& cell, const Atom_List& atoms, int n_peaks,
                            std::span<const std::array<float, 4>> peaks,
                            const symmetry::Space_Group_Data& group, Atom_List& merged) {
    // A count below 1 means no atoms (or peaks): every peak becomes a new atom.
    const std::size_t n = count_of(atoms.Num_Atoms);
    const std::size_t np = count_of(n_peaks);
    const char* fault = nullptr;
    if (n > atoms.Atoms.size())
        fault = " Atom count exceeds the atoms of the list in Merge_Peaks_Into_Atoms";
    else if (np > peaks.size())
        fault = " Peak count exceeds the peaks given in Merge_Peaks_Into_Atoms";
    else if (!operators_fit(group))
        fault = " Operator count exceeds the operators of the group in Merge_Peaks_Into_Atoms";
    if (fault != nullptr) {
        Free_Atom_List(merged);
        merged.Num_Atoms = 0;
        Set_Atom_Error(fault);
        return;
    }

    // match[d]: the number (from 1) of the last peak that confirms atom d.
    std::vector<int> match(n, 0);
    const std::size_t n_ops = count_of(group.General_Multiplicity);
    const Mat3<float>& to_cartesian = cell.Cr_Orth_cel;
    for (std::size_t d = 0; d < n; ++d) {
        const Vec3<float> a = reduce_to_cell(atoms.Atoms[d].Coords);
        for (std::size_t b = 0; b < np; ++b) {
            const Vec3<float> x{peaks[b][0], peaks[b][1], peaks[b][2]};
            for (std::size_t i = 0; i < n_ops; ++i) {
                const Vec3<float> y = reduce_to_cell(symmetry::Apply_Sym_Op(group.Operators[i], x));
                const Vec3<float> v{y[0] - a[0], y[1] - a[1], y[2] - a[2]};
                float length2 = 0.0f;
                for (int r = 0; r < 3; ++r) {
                    // Distances are meaningful only in Cartesian axes, so the fractional
                    // difference is converted before it is squared.
                    const float c = to_cartesian(r, 0) * v[0] + to_cartesian(r, 1) * v[1] +
                                    to_cartesian(r, 2) * v[2];
                    length2 += c * c;
                }
                if (std::sqrt(length2) <= Peak_Match_Distance) {
                    // Stored from 1 so that 0 can mean no peak. The break ends only the operator
                    // loop, so a later peak that also fits replaces this one.
                    match[d] = static_cast<int>(b + 1);
                    break;
                }
            }
        }
    }
    // Derived from the final matches, not during the search. If peaks 2 and 5 both fit one atom,
    // match holds 5, and peak 2 becomes a new atom unless it is the last match of another.
    std::vector<bool> confirms(np, false);
    for (int b : match)
        if (b != 0) confirms[static_cast<std::size_t>(b - 1)] = true;
    // With 3 atoms and 5 peaks of which 2 confirm atoms, the list needs 3 + 3 = 6 entries.
    const std::size_t total =
        n + static_cast<std::size_t>(std::count(confirms.begin(), confirms.end(), false));

    // Built aside: atoms and merged may be one list.
    Atom_List result;
    bool failed = false;
    // Checked before the cast, since the allocation takes an int count.
    if (total > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        failed = true;
    } else {
        Allocate_Atom_List(static_cast<int>(total), result, &failed);
    }
    if (failed) {
        Free_Atom_List(merged);
        merged.Num_Atoms = 0;
        return;
    }
    std::size_t k = 0;
    for (std::size_t d = 0; d < n; ++d)
        if (match[d] != 0) {
            result.Atoms[k] = atoms.Atoms[d];
            // The copy's chemical symbol gives way to the number of the confirming peak; the input
            // atom keeps its own unless merged is the same list.
            result.Atoms[k].Chem_Symbol = core::fmt_int(match[d], 2);
            ++k;
        }
    // A second pass, so that both groups keep the order they had in the input.
    for (std::size_t d = 0; d < n; ++d)
        if (match[d] == 0) result.Atoms[k++] = atoms.Atoms[d];
    for (std::size_t b = 0; b < np; ++b) {
        if (confirms[b]) continue;
        Atom_Record& atom = result.Atoms[k++];
        // k has already been advanced, so the number is the new atom's position counted from 1:
        // after 4 atoms the first new peak is Pk_5.
        std::string number = core::fmt_int(static_cast<long long>(k), 4);
        number.erase(0, number.find_first_not_of(' '));
        atom.Label = "Pk_" + number;
        atom.Label.resize(20, ' ');
        atom.Chem_Symbol = "**";
        atom.Coords = {peaks[b][0], peaks[b][1], peaks[b][2]};
        atom.Occ = peaks[b][3];
        atom.Active = true;
        // Needs the coordinates set just above, from which the multiplicity is worked out under
        // the group.
        atom.Mult = symmetry::Position_Orbit(atom.Coords, group);
    }
    merged = std::move(result);
}

}  // namespace kestrel::crystal
