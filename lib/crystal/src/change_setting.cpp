// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/change_setting.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_utils.hpp"  // Find_Free_Unit
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/crystal/point_list.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/setting_change.hpp"  // Basis_Change_Matrix

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace kestrel::crystal {

namespace {

using core::reduce_to_cell;

// Two points of a site are one when their components differ by less than
// this in all (after reduction, without wrapping 0 and 1).
constexpr float same_point = 0.002f;
// Suffixes for the second and later orbits found in one site; the index is taken modulo 26, so it
// cannot run past z.
constexpr std::string_view orbit_letters = "abcdefghijklmnopqrstuvwxyz";
constexpr int base_label_length = 12;
// A basis matrix counts as integral when every element lies this close to
// an integer.
constexpr float integral_tolerance = 1.0e-4f;
// Beyond this element size the translation box exceeds its bound anyway.
constexpr float element_bound = 1.0e7f;

std::string too_large(std::string_view what) {
    return " New cell too large in Change_Setting_SG: more than " + std::string(what);
}

std::string site_text(std::size_t s, const std::string& base) {
    std::string text = " Site " + std::to_string(s + 1);
    const std::string_view label = core::trim_right(base);
    if (!label.empty()) text += " (" + std::string(label) + ")";
    return text;
}

// The points kept for one site, indexed by bins of 1/400 of the cell on each
// axis: a point within same_point of another lies in the same or a
// neighbouring bin. Points with a component that is not finite equal no point
// and are not indexed.
class Site_Points {
  public:
    // Must be called before each new site: the stored numbers point into a work list whose entries
    // the next site overwrites.
    void clear() { index_.clear(); }

    bool holds(const std::vector<Vec3<float>>& coords, const Vec3<float>& y) const {
        if (!finite(y)) return false;
        const int b0 = bin(y[0]), b1 = bin(y[1]), b2 = bin(y[2]);
        // A bin is 0.0025 wide and same_point is 0.002, so one bin to either side on each axis is
        // enough: 0.0049 is in bin 1 and 0.0051 in bin 2, yet the two are compared.
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                for (int k = -1; k <= 1; ++k) {
                    const auto found = index_.find(key(b0 + i, b1 + j, b2 + k));
                    if (found == index_.end()) continue;
                    for (std::uint32_t q : found->second) {
                        const Vec3<float>& p = coords[q];
                        if (std::fabs(y[0] - p[0]) + std::fabs(y[1] - p[1]) + std::fabs(y[2] - p[2]) <
                            same_point)
                            return true;
                    }
                }
        return false;
    }

    void add(std::size_t q, const Vec3<float>& y) {
        if (finite(y))
            index_[key(bin(y[0]), bin(y[1]), bin(y[2]))].push_back(static_cast<std::uint32_t>(q));
    }

  private:
    // 1/bins has to stay above same_point, or holds would need to look further than the adjoining
    // bins.
    static constexpr int bins = 400;
    static bool finite(const Vec3<float>& y) {
        return std::isfinite(y[0]) && std::isfinite(y[1]) && std::isfinite(y[2]);
    }
    // Reduced components lie in (-1, 1).
    static int bin(float c) {
        // floor keeps the bins equally wide across zero: -0.001 gives bin -1, where truncation
        // would put it in bin 0 with the positive values. The clamp bounds the index that key
        // packs.
        return std::clamp(static_cast<int>(std::floor(c * static_cast<float>(bins))), -bins, bins);
    }
    // Bins, with the neighbour step, run from -401 to 401; adding 800 gives 399 to 1201, positive
    // and below 4096, so three fit side by side in base 4096 and different triples never share a
    // key.
    static std::uint64_t key(int i, int j, int k) {
        const auto u = [](int b) { return static_cast<std::uint64_t>(b + 2 * bins); };
        return (u(i) * 4096u + u(j)) * 4096u + u(k);
    }
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> index_;
};

// The debug line of one point.
std::string debug_line(int n, const std::string& base, const Vec3<float>& x, const Vec3<float>& y) {
    std::string line = core::fmt_int(n, 4);
    line += "  Atom: ";
    line += base;
    line += " at (";
    for (float c : x) core::put_fixed(line, c, 8, 4);
    line += ") trasform to (";
    for (float c : y) core::put_fixed(line, c, 8, 4);
    line += ")";
    return line;
}

Vec3<float> new_point(const Mat3<float>& q, const Vec3<float>& d) {
    return core::matrix_vector(q, d);
}

// Old-lattice translations the new cell needs. T as the setting rule gives it
// (empty for |det P| <= 1.0001); for an integral P further translations, from
// the box of the new cell's corners, complete it when it misses one of the
// |det P| classes of old-lattice translations modulo the new lattice (two
// translations are of one class when P^-1 of their difference is integral).
// Returns an error text, empty on success; m_max positions per site must not
// need more than Max_Setting_Trials trials.
std::string setting_translations(const Mat3<float>& P, float abs_det, int m_max,
                                 std::vector<Vec3<float>>& T) {
    T.clear();
    // Written as a negated comparison so that a determinant that is NaN also leaves with no
    // translations.
    if (!(abs_det > 1.0001f)) return {};
    std::array<long long, 3> N{};
    long long count = 1;
    for (int k = 0; k < 3; ++k) {
        float largest = 0.0f;
        for (int i = 0; i < 3; ++i) largest = std::max(largest, std::fabs(P(i, k)));
        if (largest > element_bound) return too_large(std::to_string(Max_Transform_Translations) +
                                                      " translations of the old lattice");
        // One less than the column's largest element, but never below 1: an element of 3 gives
        // steps 0, 1, 2, while a column of the unit matrix still gives 0 and 1. For P = diag(2, 1,
        // 1) that makes 2 x 2 x 2 = 8 combinations, 7 without zero.
        N[static_cast<std::size_t>(k)] = std::max(static_cast<long long>(std::round(largest)) - 1, 1LL);
        count *= N[static_cast<std::size_t>(k)] + 1;
        if (count - 1 > Max_Transform_Translations)
            return too_large(std::to_string(Max_Transform_Translations) +
                             " translations of the old lattice");
    }
    if (static_cast<long long>(m_max) * (count - 1) > Max_Setting_Trials)
        return too_large(std::to_string(Max_Setting_Trials) + " trial positions per site");
    T.reserve(static_cast<std::size_t>(count - 1));
    // The third axis runs fastest. This order decides which of several equal points is met first
    // and so which coordinates are kept. Zero is left out because the first pass over the
    // positions already covers it.
    for (long long t1 = 0; t1 <= N[0]; ++t1)
        for (long long t2 = 0; t2 <= N[1]; ++t2)
            for (long long t3 = 0; t3 <= N[2]; ++t3)
                if (t1 != 0 || t2 != 0 || t3 != 0)
                    T.push_back({static_cast<float>(t1), static_cast<float>(t2), static_cast<float>(t3)});

    std::array<std::array<long long, 3>, 3> Pi{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const float r = std::round(P(i, j));
            // With a fractional element the class count below does not apply, so the box
            // translations stand as they are; the empty text means success.
            if (std::fabs(P(i, j) - r) > integral_tolerance) return {};
            Pi[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = static_cast<long long>(r);
        }
    // P^-1 t = adj(P) t / det: the class of t is adj(P) t modulo |det|.
    const auto at = [&Pi](int i, int j) {
        return Pi[static_cast<std::size_t>((i + 3) % 3)][static_cast<std::size_t>((j + 3) % 3)];
    };
    std::array<std::array<long long, 3>, 3> adj{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            adj[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                at(j + 1, i + 1) * at(j + 2, i + 2) - at(j + 1, i + 2) * at(j + 2, i + 1);
    long long det = 0;
    for (int j = 0; j < 3; ++j) det += Pi[0][static_cast<std::size_t>(j)] * adj[static_cast<std::size_t>(j)][0];
    const long long D = det < 0 ? -det : det;
    if (D < 2) return {};
    // % keeps the sign of its left operand, so D is added before the second %: with D = 5, -1
    // becomes 4. Both factors in class_of are then in [0, D).
    for (auto& row : adj)
        for (long long& v : row) v = ((v % D) + D) % D;
    // The three residues are packed as digits in base D, giving one number per class. For P =
    // diag(2, 1, 1), D is 2 and the adjugate modulo 2 is diag(1, 0, 0): t = (1, 0, 0) gives key 4,
    // while (0, 1, 0) gives 0, the class of the zero translation.
    const auto class_of = [&adj, D](long long t1, long long t2, long long t3) {
        const long long t[3] = {((t1 % D) + D) % D, ((t2 % D) + D) % D, ((t3 % D) + D) % D};
        long long key = 0;
        for (std::size_t i = 0; i < 3; ++i)
            key = key * D + (adj[i][0] * t[0] + adj[i][1] * t[1] + adj[i][2] * t[2]) % D;
        return key;
    };
    std::unordered_set<long long> classes{class_of(0, 0, 0)};
    for (const Vec3<float>& t : T)
        classes.insert(class_of(static_cast<long long>(t[0]), static_cast<long long>(t[1]),
                                static_cast<long long>(t[2])));
    // For P with rows (2, -1, 0), (1, 2, 0), (0, 0, 1), D is 5, and the 7 box translations
    // together with zero reach only 4 classes, so the search below goes on.
    if (static_cast<long long>(classes.size()) >= D) return {};

    // Every class has a member P u, u in [0, 1)^3, inside this box.
    std::array<long long, 3> lo{}, hi{};
    long long box = 1;
    for (std::size_t i = 0; i < 3; ++i) {
        const long long p0 = Pi[i][0], p1 = Pi[i][1], p2 = Pi[i][2];
        // Corners of the new cell other than the origin: on axis i these are the sums of one, two
        // or three elements of row i. The rows (2, -1, 0), (1, 2, 0), (0, 0, 1) give the ranges -1
        // to 2, 0 to 3 and 0 to 1, a box of 32.
        const long long sums[7] = {p0, p1, p2, p0 + p1, p0 + p2, p1 + p2, p0 + p1 + p2};
        lo[i] = std::min(0LL, *std::min_element(sums, sums + 7));
        hi[i] = std::max(1LL, *std::max_element(sums, sums + 7));
        box *= hi[i] - lo[i] + 1;
        if (box > Max_Transform_Translations)
            return too_large(std::to_string(Max_Transform_Translations) +
                             " translations of the old lattice");
    }
    for (long long t1 = lo[0]; t1 <= hi[0]; ++t1)
        for (long long t2 = lo[1]; t2 <= hi[1]; ++t2)
            for (long long t3 = lo[2]; t3 <= hi[2]; ++t3) {
                if (static_cast<long long>(classes.size()) >= D) return {};
                // insert reports whether the class is new, so each missing class adds one
                // translation; in the example above (-1, 1, 0) is the one taken.
                if (classes.insert(class_of(t1, t2, t3)).second)
                    T.push_back({static_cast<float>(t1), static_cast<float>(t2), static_cast<float>(t3)});
            }
    return {};
}

// The whole routine; records (when given) receives the debug listing. False,
// with the geometry error set, on failure.
bool change_setting(const symmetry::Space_Group_Data& group, const Atom_Equiv_List& sites,
                    const Mat3<float>& M, const Vec3<float>& origin, Atom_List& atoms_out,
                    std::optional<std::string_view> convention, std::vector<std::string>* records) {
    // Emptied before the checks, so each return of false leaves the caller an atom count of 0.
    Free_Atom_List(atoms_out);
    atoms_out.Num_Atoms = 0;

    const Mat3<float> P = symmetry::Basis_Change_Matrix(M, convention);
    const bool finite =
        std::all_of(P.e.begin(), P.e.end(), [](float v) { return std::isfinite(v); }) &&
        std::all_of(origin.begin(), origin.end(), [](float v) { return std::isfinite(v); });
    if (!finite) {
        Set_Geometry_Error(" The matrix or the origin is not finite: Change_Setting_SG");
        return false;
    }
    Mat3<float> Q{};
    int singular = 0;
    core::Invert_Matrix_Checked(P, Q, singular);
    if (singular != 0) {
        Set_Geometry_Error("Inversion Matrix Failed on: Change_Setting_SG");
        return false;
    }

    const auto write = [records](std::string line) {
        if (records) records->push_back(std::move(line));
    };
    // The heading is written only once the matrix has been inverted. Failures above it leave
    // records empty, and Change_Setting_SG takes that as having no listing to write.
    write("  Debugging SIMILAR calculations  ");
    write("  ============================== ");
    write("");
    const auto fail = [](const std::string& message) {
        Set_Geometry_Error(message);
        return false;
    };

    int m_max = 0;
    for (const Atom_Equiv& site : sites.Atoms) m_max = std::max(m_max, site.Mult);
    const float abs_det = std::fabs(core::Determinant_Real_3x3(P));

    const int gm = group.General_Multiplicity;
    // gm later sizes the orbit buffer and divides the occupancy, so it must be at least 1.
    if (gm < 1) return fail(" The new space group has no operators: Change_Setting_SG");
    if (static_cast<std::size_t>(gm) > group.Operators.size())
        return fail(" Operator count exceeds the operators of the new group: Change_Setting_SG");
    if (sites.Num_Atoms > static_cast<int>(std::min<std::size_t>(sites.Atoms.size(), 1u << 30)))
        return fail(" Site count exceeds the sites given: Change_Setting_SG");
    const std::size_t S = static_cast<std::size_t>(std::max(sites.Num_Atoms, 0));

    // Room for twice the m_max * |det P| points expected, worked out in double so that large
    // values cannot overflow an int: 8 positions and |det P| = 2 give 32.
    const double c_real = 2.0 * static_cast<double>(m_max) * static_cast<double>(abs_det);
    if (c_real >= static_cast<double>(Max_Setting_Points) + 1.0)
        return fail(too_large(std::to_string(Max_Setting_Points) + " points per site"));
    const int C = static_cast<int>(c_real);
    const std::string no_room = " Error allocating PL for " + core::fmt_int(C, 8) + " values";
    // C can truncate to 0 for a much smaller cell: one position with |det P| = 0.25 gives 0.5, and
    // the routine stops here.
    if (S < 1 || C < 1) return fail(no_room);
    // From here |det P| <= Max_Setting_Points / 2.
    std::vector<Vec3<float>> T;
    if (std::string e = setting_translations(P, abs_det, m_max, T); !e.empty()) return fail(e);

    // Each site uses the work list from its first entry; it must hold a
    // site's whole orbit (the first pass) and C points (the second).
    int orbit_max = 0;
    // Needed because a smaller cell makes C less than the orbit: 8 positions with |det P| = 0.25
    // give C = 4, but the first pass stores all 8.
    for (std::size_t s = 0; s < S; ++s)
        orbit_max = std::max(orbit_max, static_cast<int>(std::min<std::size_t>(
                                            static_cast<std::size_t>(std::max(sites.Atoms[s].Mult, 0)),
                                            sites.Atoms[s].Positions.size())));
    Labelled_Points work;
    int status = 1;
    Allocate_Point_List(std::max(C, orbit_max), work, status);
    if (status != 0) return fail(no_room);
    const std::size_t capacity = work.Point_Coords.size();

    struct New_Atom {
        std::string label;
        Vec3<float> coords;
    };
    // Gathered first because the number of atoms, and so the size of the output list, is known
    // only after the last site.
    std::vector<New_Atom> made;
    Site_Points kept;
    for (std::size_t s = 0; s < S; ++s) {
        const Atom_Equiv& site = sites.Atoms[s];
        std::string base = site.Labels.empty() ? std::string() : site.Labels[0];
        // Keeps the text before the first underscore, at most 20 characters; without one, find
        // returns npos and 20 applies. "Fe1_2" becomes "Fe1".
        base = base.substr(0, std::min(base.find('_'), std::size_t{20}));
        base.resize(base_label_length, ' ');
        const int m = site.Mult;
        if (m < 1) return fail(site_text(s, base) + " has no positions: Change_Setting_SG");
        if (static_cast<std::size_t>(m) > site.Positions.size())
            return fail(site_text(s, base) +
                        " has fewer positions than its Mult: Change_Setting_SG");
        if (static_cast<std::size_t>(m) > capacity)
            return fail(site_text(s, base) + " has more positions than the work list holds (" +
                        std::to_string(capacity) + "): Change_Setting_SG");

        std::vector<Vec3<float>>& coords = work.Point_Coords;
        kept.clear();
        std::size_t n = 0;
        // The first pass stores each position without a duplicate test, so n ends equal to m. The
        // listing shows the point before reduction to the cell, the list holds the reduced one.
        for (int j = 0; j < m; ++j) {
            const Vec3<float>& x = site.Positions[static_cast<std::size_t>(j)];
            const Vec3<float> p =
                new_point(Q, {x[0] - origin[0], x[1] - origin[1], x[2] - origin[2]});
            write(debug_line(static_cast<int>(n + 1), base, x, p));
            coords[n] = reduce_to_cell(p);
            kept.add(n, coords[n]);
            ++n;
        }
        if (abs_det > 1.0f && !T.empty()) {
            // The second pass moves each old position by each translation and keeps those that are
            // new in the cell. It starts with n = m, which is below C because |det P| exceeds 1
            // here.
            for (int j = 0; j < m; ++j) {
                const Vec3<float>& x = site.Positions[static_cast<std::size_t>(j)];
                for (const Vec3<float>& t : T) {
                    const Vec3<float> y = reduce_to_cell(new_point(
                        Q, {x[0] + t[0] - origin[0], x[1] + t[1] - origin[1], x[2] + t[2] - origin[2]}));
                    if (kept.holds(coords, y)) continue;
                    // C is the limit and not the capacity, which may be larger because of
                    // orbit_max.
                    if (n >= static_cast<std::size_t>(C))
                        return fail(site_text(s, base) + " gives more than " + std::to_string(C) +
                                    " points in the new cell: Change_Setting_SG");
                    coords[n] = y;
                    kept.add(n, y);
                    ++n;
                    write(debug_line(static_cast<int>(n), base, x, y));
                }
            }
        }

        // Entries past n still belong to earlier sites, so the count has to be set before the
        // orbits are marked.
        work.Point_Count = static_cast<int>(n);
        Set_Point_Orbits(group, work);
        made.push_back({base, coords[0]});
        const std::string stem(core::trim_right(base));
        // A mark higher than those before it opens a new orbit, and its first point becomes an
        // atom. Marks 1, 1, 2, 1, 3 for "Fe1" give Fe1, then Fe1a from the third point and Fe1b
        // from the fifth.
        int highest = work.Point_Marks[0];
        std::size_t further = 0;
        for (std::size_t i = 1; i < n; ++i) {
            if (work.Point_Marks[i] <= highest) continue;
            highest = work.Point_Marks[i];
            made.push_back({stem + orbit_letters[further++ % orbit_letters.size()], coords[i]});
        }
    }

    bool failed = false;
    Allocate_Atom_List(static_cast<int>(made.size()), atoms_out, &failed);
    if (failed) {
        write("  Error on Allocate_Atom_List for " + core::fmt_int(static_cast<long long>(made.size()), 4) +
              " atoms");
        atoms_out.Num_Atoms = 0;
        return fail(" Error on Allocate_Atom_List for " + std::to_string(made.size()) +
                    " atoms: Change_Setting_SG");
    }
    std::vector<Vec3<float>> orbit(static_cast<std::size_t>(gm));
    for (std::size_t i = 0; i < made.size(); ++i) {
        Atom_Record& atom = atoms_out.Atoms[i];
        atom.Label = made[i].label;
        atom.Label.resize(20, ' ');
        atom.Coords = made[i].coords;
        int images = 0;
        // The multiplicity is counted afresh with the new group's operators; 4 images with gm = 8
        // give an occupancy of 0.5.
        symmetry::Orbit_With_Ops(atom.Coords, group, images, orbit);
        atom.Mult = images;
        atom.Occ = static_cast<float>(images) / static_cast<float>(gm);
    }
    return true;
}

}  // namespace

// The result of change_setting is not returned: a caller sees failure by the geometry error and
// the empty list, while records keeps the lines written up to that point.
void Change_Setting_SG_Records(const symmetry::Space_Group_Data& new_group,
                               const Atom_Equiv_List& sites, const Mat3<float>& M,
                               const Vec3<float>& origin, Atom_List& atoms_out,
                               std::vector<std::string>& records,
                               std::optional<std::string_view> convention) {
    records.clear();
    change_setting(new_group, sites, M, origin, atoms_out, convention, &records);
}

void Change_Setting_SG(const symmetry::Space_Group_Data& new_group, const Atom_Equiv_List& sites,
                       const Mat3<float>& M, const Vec3<float>& origin, Atom_List& atoms_out,
                       std::optional<std::string_view> convention, std::optional<bool> debug) {
    // The presence of debug selects the listing; its value is not read.
    if (!debug) {
        change_setting(new_group, sites, M, origin, atoms_out, convention, nullptr);
        return;
    }
    std::vector<std::string> records;
    const bool ok = change_setting(new_group, sites, M, origin, atoms_out, convention, &records);
    if (records.empty()) return;  // no listing opened

    // Written whole through the unit table: an old listing is replaced only
    // when the new one is complete.
    std::string problem;
    int unit = -1;
    core::Find_Free_Unit(unit);
    if (unit < 0) {
        problem = " No free unit for the debug listing " + std::string(Setting_Debug_File);
    } else if (core::unit_open(unit, Setting_Debug_File, core::Open_Status::Replace,
                               core::Open_Action::Write, &problem) == 0) {
        // Turns false at the first failed record, and unit_close is told so. A close error is
        // reported only when the records went through, so the first message is kept.
        bool written = true;
        for (const std::string& r : records)
            if (core::unit_write_record(unit, r) != 0) {
                written = false;
                problem = core::unit_last_error();
                break;
            }
        if (core::unit_close(unit, written) != 0 && written) problem = core::unit_last_error();
    }
    if (problem.empty()) return;
    Free_Atom_List(atoms_out);
    atoms_out.Num_Atoms = 0;
    // A failure of the transformation itself keeps its own message.
    if (ok) Set_Geometry_Error(" Debug listing of Change_Setting_SG: " + problem);
}

}  // namespace kestrel::crystal
