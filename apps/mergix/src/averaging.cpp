// SPDX-License-Identifier: GPL-3.0-or-later
#include "averaging.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/reflection_ops.hpp"

namespace kestrel::mergix {

namespace {

using core::put_fixed;
using core::put_int;
using core::put_text;

// The library's tolerance of real-index comparisons.
constexpr float index_tolerance = Equivalence_Test::tolerance;
// The candidate window on the sort key and the SXD wavelength window.
constexpr float key_window = 0.2f;
constexpr float wavelength_window = 0.1f;

constexpr std::string_view dubious_text[2] = {"                      ", " <- Dubious reflection"};

// Nearest integer, halves away from zero. A value without one (NaN, or too
// large for the field) gives a number no field holds, so it shows as
// asterisks instead of an arbitrary digit string.
long long nint_field(float x) {
    if (!std::isfinite(x) || std::fabs(x) > 1.0e15f) return std::numeric_limits<long long>::max();
    return static_cast<long long>(std::round(x));
}
int nint_index(float x) {
    if (std::isnan(x)) return 0;
    const double r = std::round(static_cast<double>(x));
    return static_cast<int>(std::clamp(r, -2147483647.0, 2147483647.0));
}
Vec3<float> rounded(const Vec3<float>& h) { return {std::round(h[0]), std::round(h[1]), std::round(h[2])}; }

// The arm of the star that h belongs to (1-based, 0 for k = 0) and the
// nearest integers to h - k(arm).
struct Arm_Class {
    int iv = 0;
    std::array<int, 3> hr{};
};
Arm_Class classify(const Vec3<float>& h, const crystal::Kvector_Group& kgroup, float eps) {
    Arm_Class c;
    c.hr = {nint_index(h[0]), nint_index(h[1]), nint_index(h[2])};
    const int arms = std::clamp(kgroup.Arm_Count, 0, crystal::Max_Star_Arms);
    for (int j = 0; j < arms; ++j) {
        const Vec3<float>& k = kgroup.Arms[static_cast<std::size_t>(j)];
        const Vec3<float> v{h[0] - k[0], h[1] - k[1], h[2] - k[2]};
        if (core::all_integral_within(v.data(), 3, eps)) {
            c.iv = j + 1;
            c.hr = {nint_index(v[0]), nint_index(v[1]), nint_index(v[2])};
            break;
        }
    }
    return c;
}

// The weights of a group's members (store positions, ascending). A sigma of
// 0 would give an infinite weight: it is replaced by the smallest non-zero
// sigma of the group, so that member counts as the most precise one but not
// infinitely; when every sigma of the group is 0 all members weigh alike.
// The replaced sigmas also enter sigma_p, sigma_a and the statistics.
struct Group_Weights {
    std::vector<double> w;       // normalised, one per member
    std::vector<double> sigma;   // the sigmas used
    bool zero_replaced = false;  // some sigma of 0 took floor
    bool all_zero = false;
    double floor = 0.0;
};
void weigh(const std::vector<Stored_Reflection>& store, const std::vector<int>& members, Group_Weights& g) {
    g.w.clear();
    g.sigma.clear();
    g.zero_replaced = false;
    g.all_zero = false;
    g.floor = 0.0;
    bool any_zero = false;
    for (const int p : members) {
        const double s = std::fabs(static_cast<double>(store[static_cast<std::size_t>(p)].sigma));
        if (s == 0.0)
            any_zero = true;
        else if (std::isfinite(s) && (g.floor == 0.0 || s < g.floor))
            g.floor = s;
    }
    g.all_zero = any_zero && g.floor == 0.0;
    g.zero_replaced = any_zero && !g.all_zero;
    double total = 0.0;
    for (const int p : members) {
        double s = static_cast<double>(store[static_cast<std::size_t>(p)].sigma);
        if (s == 0.0) s = g.floor;
        g.sigma.push_back(s);
        const double w = g.all_zero ? 1.0 : 1.0 / (s * s);
        g.w.push_back(w);
        total += w;
    }
    for (double& w : g.w) w /= total;
}

// Listing lines of the walk.
void member_line_plain(std::string& out, int position, const Vec3<float>& h, const Stored_Reflection& r) {
    out.clear();
    put_int(out, position + 1, 8);
    for (int i = 0; i < 3; ++i) put_int(out, nint_field(h[static_cast<std::size_t>(i)]), 4);
    put_text(out, std::string(18, ' '));
    put_fixed(out, r.intensity, 12, 3);
    put_fixed(out, r.sigma, 12, 3);
    put_int(out, r.numor, 12);
    put_fixed(out, r.key(), 10, 4);
}
void member_line_kvec(std::string& out, int position, const Stored_Reflection& r, const Arm_Class& c) {
    out.clear();
    put_int(out, position + 1, 8);
    for (int i = 0; i < 3; ++i) put_fixed(out, r.h[static_cast<std::size_t>(i)], 8, 4);
    put_text(out, std::string(18, ' '));
    put_fixed(out, r.intensity, 12, 3);
    put_fixed(out, r.sigma, 12, 3);
    put_text(out, "   ");
    for (int i = 0; i < 3; ++i) put_int(out, c.hr[static_cast<std::size_t>(i)], 4);
    put_int(out, c.iv, 5);
    put_int(out, r.numor, 12);
    put_fixed(out, r.key(), 10, 4);
}

// The reflections indexed by their indices: each stored h falls into the cell
// floor(4 h + 1/2) per component (integers and the usual fractions of
// propagation vectors lie well inside their cells), and the cells are sorted
// with the positions ascending inside each. A group's candidates are then the
// positions in the cells that the tolerance box round each image of the
// opening's indices touches: every reflection the equivalence test can accept
// and next to nothing else. Indices too large for the cells (no real file
// holds them) are kept in a list of their own that every group scans.
class Index_Of_Indices {
public:
    explicit Index_Of_Indices(const std::vector<Stored_Reflection>& store) {
        entries_.reserve(store.size());
        for (std::size_t p = 0; p < store.size(); ++p) {
            Entry e;
            e.position = static_cast<int>(p);
            if (cells_of(store[p].h, e.cell))
                entries_.push_back(e);
            else
                large_.push_back(static_cast<int>(p));
        }
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.cell != b.cell ? a.cell < b.cell : a.position < b.position;
        });
    }

    // The positions after e within the key window whose indices may lie
    // within the tolerance of one of the images, ascending, each once.
    void candidates(const std::vector<Stored_Reflection>& store, int e, const std::vector<Vec3<float>>& images,
                    std::vector<int>& out) const {
        out.clear();
        const float key = store[static_cast<std::size_t>(e)].key();
        auto in_window = [&](int l) { return !(std::fabs(key - store[static_cast<std::size_t>(l)].key()) > key_window); };
        for (auto it = std::upper_bound(large_.begin(), large_.end(), e); it != large_.end() && in_window(*it); ++it)
            out.push_back(*it);
        for (const Vec3<float>& g : images) {
            std::array<long long, 3> lo{}, hi{};
            bool usable = true;
            for (std::size_t j = 0; j < 3 && usable; ++j) {
                const double x = g[j];
                if (!(std::fabs(x) < Largest_Index + 1.0)) {
                    usable = false;  // its matches, if any, are in the large list
                    break;
                }
                // The test's float rounding of the image and of the difference
                // widens its tolerance by a few units in the last place.
                const double slack = 1.25 * index_tolerance + 5.0e-7 * std::fabs(x);
                lo[j] = cell(x - slack);
                hi[j] = cell(x + slack);
            }
            if (!usable) continue;
            for (long long a = lo[0]; a <= hi[0]; ++a)
                for (long long b = lo[1]; b <= hi[1]; ++b)
                    for (long long c = lo[2]; c <= hi[2]; ++c) scan({a, b, c}, e, in_window, out);
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

private:
    static constexpr double Largest_Index = 1.0e5;
    struct Entry {
        std::array<long long, 3> cell{};
        int position = 0;
    };
    static long long cell(double x) { return static_cast<long long>(std::floor(4.0 * x + 0.5)); }
    static bool cells_of(const Vec3<float>& h, std::array<long long, 3>& c) {
        for (std::size_t j = 0; j < 3; ++j) {
            if (!(std::fabs(double(h[j])) < Largest_Index)) return false;
            c[j] = cell(h[j]);
        }
        return true;
    }
    template <class Window>
    void scan(const std::array<long long, 3>& c, int e, const Window& in_window, std::vector<int>& out) const {
        Entry probe;
        probe.cell = c;
        probe.position = e;
        // The first entry of the cell after position e.
        auto it = std::upper_bound(entries_.begin(), entries_.end(), probe, [](const Entry& a, const Entry& b) {
            return a.cell != b.cell ? a.cell < b.cell : a.position < b.position;
        });
        for (; it != entries_.end() && it->cell == c && in_window(it->position); ++it) out.push_back(it->position);
    }

    std::vector<Entry> entries_;
    std::vector<int> large_;
};

}  // namespace

int Progress_Period(int n) { return std::max(100, n / 60); }

// ---------------------------------------------------------------------------
// Equivalence test

Equivalence_Test Equivalence_Test::of_group(const symmetry::Space_Group_Data& g, bool friedel) {
    Equivalence_Test t;
    // The operator count of Reflections_Equivalent_Real: the reduced
    // operators, doubled for a centrosymmetric group (centre kind 0 or 2).
    const bool centric = g.Centre_Kind == 0 || g.Centre_Kind == 2;
    const int n = std::clamp(std::max(1, centric ? 2 : 1) * g.Reduced_Op_Count, 0,
                             static_cast<int>(g.Operators.size()));
    for (int i = 0; i < n; ++i) {
        const auto& m = g.Operators[static_cast<std::size_t>(i)].Rotation_Part;
        std::array<float, 9> r{};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) r[static_cast<std::size_t>(3 * a + b)] = static_cast<float>(m(a, b));
        t.rotations_.push_back(r);
    }
    t.minus_ = friedel;
    t.finish();
    return t;
}

Equivalence_Test Equivalence_Test::of_kvector_group(const crystal::Kvector_Group& kg, bool friedel) {
    Equivalence_Test t;
    const symmetry::Space_Group_Data& g = kg.Space_Group;
    const int n = std::clamp(kg.Gk_Count, 0, crystal::Max_Gk_Ops);
    for (int i = 0; i < n; ++i) {
        const int number = kg.Gk_Ops[static_cast<std::size_t>(i)];  // 1-based
        if (number < 1 || number > static_cast<int>(g.Operators.size())) continue;
        const auto& m = g.Operators[static_cast<std::size_t>(number - 1)].Rotation_Part;
        std::array<float, 9> r{};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) r[static_cast<std::size_t>(3 * a + b)] = static_cast<float>(m(a, b));
        t.rotations_.push_back(r);
    }
    // In a centrosymmetric parent the inverted operators are in G_k already.
    t.minus_ = friedel && g.Centre_Kind == 1 && kg.Minus_K_Equivalent;
    t.finish();
    return t;
}

void Equivalence_Test::finish() {
    // G = sum of R R' (row action h -> h R): R G R' = G for every R of the
    // set when the set is closed under products, which makes Q(h R) = Q(h).
    form_.fill(0.0);
    entry_max_ = 0.0;
    for (const auto& r : rotations_) {
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                double s = 0.0;
                for (int c = 0; c < 3; ++c)
                    s += double(r[static_cast<std::size_t>(3 * a + c)]) * double(r[static_cast<std::size_t>(3 * b + c)]);
                form_[static_cast<std::size_t>(3 * a + b)] += s;
            }
        for (const float e : r) entry_max_ = std::max(entry_max_, double(std::fabs(e)));
    }
    prefilter_ = !rotations_.empty();
    for (const auto& r : rotations_) {
        // R G R', exact in doubles for integral entries.
        for (int a = 0; a < 3 && prefilter_; ++a)
            for (int b = 0; b < 3 && prefilter_; ++b) {
                double s = 0.0;
                for (int c = 0; c < 3; ++c)
                    for (int d = 0; d < 3; ++d)
                        s += double(r[static_cast<std::size_t>(3 * a + c)]) * form_[static_cast<std::size_t>(3 * c + d)] *
                             double(r[static_cast<std::size_t>(3 * b + d)]);
                if (s != form_[static_cast<std::size_t>(3 * a + b)]) prefilter_ = false;
            }
        for (const float e : r)
            if (e != std::round(e)) prefilter_ = false;
    }
    row_sum_ = 0.0;
    abs_sum_ = 0.0;
    for (int a = 0; a < 3; ++a) {
        double row = 0.0;
        for (int b = 0; b < 3; ++b) row += std::fabs(form_[static_cast<std::size_t>(3 * a + b)]);
        row_sum_ = std::max(row_sum_, row);
        abs_sum_ += row;
    }
}

void Equivalence_Test::images(const Vec3<float>& h, std::vector<Vec3<float>>& out) const {
    out.clear();
    for (const auto& m : rotations_) {
        const Vec3<float> r{h[0] * m[0] + h[1] * m[3] + h[2] * m[6], h[0] * m[1] + h[1] * m[4] + h[2] * m[7],
                            h[0] * m[2] + h[1] * m[5] + h[2] * m[8]};
        out.push_back(r);
        if (minus_) out.push_back({-r[0], -r[1], -r[2]});
    }
}

bool Equivalence_Test::equivalent(const Vec3<float>& h, const Vec3<float>& k) const noexcept {
    for (const auto& m : rotations_) {
        // The library's rotate: component j is h0 R(0, j) + h1 R(1, j) + h2 R(2, j),
        // in this order, in single precision.
        const float r0 = h[0] * m[0] + h[1] * m[3] + h[2] * m[6];
        const float r1 = h[0] * m[1] + h[1] * m[4] + h[2] * m[7];
        const float r2 = h[0] * m[2] + h[1] * m[5] + h[2] * m[8];
        if (std::fabs(r0 - k[0]) <= index_tolerance && std::fabs(r1 - k[1]) <= index_tolerance &&
            std::fabs(r2 - k[2]) <= index_tolerance)
            return true;
        if (minus_ && std::fabs(r0 + k[0]) <= index_tolerance && std::fabs(r1 + k[1]) <= index_tolerance &&
            std::fabs(r2 + k[2]) <= index_tolerance)
            return true;
    }
    return false;
}

double Equivalence_Test::invariant(const Vec3<float>& h) const noexcept {
    const double x = h[0], y = h[1], z = h[2];
    const auto& g = form_;
    return x * x * g[0] + y * y * g[4] + z * z * g[8] + 2.0 * (x * y * g[1] + x * z * g[2] + y * z * g[5]);
}

double Equivalence_Test::norm1(const Vec3<float>& h) noexcept {
    return std::fabs(double(h[0])) + std::fabs(double(h[1])) + std::fabs(double(h[2]));
}

bool Equivalence_Test::may_be_equivalent(double qa, double na, double qb, double nb) const noexcept {
    if (!prefilter_) return true;
    // When the operator loop accepts, k = +-h R + delta with |delta_j| <= d:
    // the 0.0002 of the comparison (its own rounding included) plus the
    // single-precision rounding of h R (two additions, at most 2^-23 of
    // sum |h_i R(i, j)| each). Then |Q(k) - Q(h)| = |+-2 (h R) G delta' +
    // delta G delta'| <= 2 d row_sum (|k|_1 + 3 d) + d^2 abs_sum, with h R
    // bounded through k. The last term covers the rounding of Q in doubles.
    const double d = 2.0001e-4 + 2.4e-7 * entry_max_ * (na + nb);
    const double bound = 2.0 * d * row_sum_ * (nb + 3.0 * d) + d * d * abs_sum_ +
                         1.0e-13 * abs_sum_ * (1.0 + std::fabs(qa) + std::fabs(qb));
    return !(std::fabs(qb - qa) > bound);  // a NaN goes on to the operator loop
}

// ---------------------------------------------------------------------------
// The walk

void Average_Equivalents(Mergix_Run& run) {
    const int n = run.n();
    const auto& store = run.store;
    const bool kvec = run.propagation_mode();
    const bool sxd = run.settings.hkl_kind == 7;
    const bool friedel = run.settings.friedel;
    const double warn = run.settings.warn;
    const float eps = core::Math_Epsilon();
    const int period = Progress_Period(n);

    run.marks.assign(static_cast<std::size_t>(n), -1);
    run.merged.clear();
    run.merged.reserve(static_cast<std::size_t>(n));
    run.sigma_sum = 0.0;
    run.stats = Merge_Stats{};
    int absences = 0;

    const Equivalence_Test group_test = Equivalence_Test::of_group(run.group, friedel);
    const Equivalence_Test kgroup_test =
        kvec ? Equivalence_Test::of_kvector_group(run.kgroup, friedel) : Equivalence_Test{};

    // Per position, fixed for the walk: the arm class (propagation-vector
    // mode) and the invariant of the test that applies to the position's
    // class, so the window loop does no classification and no allocation.
    std::vector<Arm_Class> classes(kvec ? static_cast<std::size_t>(n) : 0);
    std::vector<double> q(static_cast<std::size_t>(n)), norm(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        const Vec3<float>& h = store[ui].h;
        if (kvec) classes[ui] = classify(h, run.kgroup, eps);
        const Equivalence_Test& t = (kvec && classes[ui].iv > 0) ? kgroup_test : group_test;
        q[ui] = t.invariant(h);
        norm[ui] = Equivalence_Test::norm1(h);
    }

    const Index_Of_Indices index(store);
    std::vector<Vec3<float>> images;
    std::vector<int> candidates;
    run.candidate_comparisons = 0;

    std::vector<int> members;
    members.reserve(256);
    Group_Weights weights;
    weights.w.reserve(256);
    weights.sigma.reserve(256);
    std::string line;
    line.reserve(160);
    run.listing.reserve(run.listing.size() + 3 * static_cast<std::size_t>(n));

    for (int e = 0; e < n; ++e) {
        const auto ue = static_cast<std::size_t>(e);
        if ((e + 1) % period == 0) {
            line = "=> Reflection:";
            put_int(line, e + 1, 10);
            run.say(line);
        }
        if (run.marks[ue] >= 0) continue;
        const Stored_Reflection& opening = store[ue];

        Vec3<float> h = opening.h;
        Arm_Class cls;
        if (kvec) {
            cls = classes[ue];
        } else {
            h = rounded(h);
            if (crystal::Reflection_Absent_Real(h, run.group)) {
                ++absences;
                line.clear();
                for (int i = 0; i < 3; ++i) put_int(line, nint_field(h[static_cast<std::size_t>(i)]), 4);
                put_fixed(line, opening.intensity, 12, 3);
                put_fixed(line, opening.sigma, 12, 3);
                for (const float a : opening.angles) put_fixed(line, a, 8, 2);
                put_int(line, opening.numor, 12);
                // A value its column cannot hold shows as asterisks, which
                // no reader of the reject file takes for a number: the run
                // stops before any file is written, as for the merged file.
                bool fits = core::fits_field(static_cast<double>(opening.intensity), core::Number_Field::F(12, 3)) &&
                            core::fits_field(static_cast<double>(opening.sigma), core::Number_Field::F(12, 3)) &&
                            core::fits_field(static_cast<long long>(opening.numor), core::Number_Field::I(12));
                for (int i = 0; i < 3; ++i)
                    fits = fits && core::fits_field(nint_field(h[static_cast<std::size_t>(i)]), core::Number_Field::I(4));
                for (const float a : opening.angles)
                    fits = fits && core::fits_field(static_cast<double>(a), core::Number_Field::F(8, 2));
                if (!fits) {
                    std::string hkl;
                    for (int i = 0; i < 3; ++i)
                        hkl += (i ? " " : "") + std::to_string(nint_index(h[static_cast<std::size_t>(i)]));
                    const std::string message = " => A value of the absent reflection " + hkl +
                                                " cannot be written in its column of the reject file: its record "
                                                "would read \"" + line + "\"";
                    run.say(message);
                    throw Mergix_Stop(message);
                }
                run.rejected_file.push_back(line);
                continue;
            }
        }

        Merge_Entry entry;
        entry.neqv = 1;
        entry.first = entry.last = e;
        if (kvec) {
            entry.hr = cls.hr;
            entry.iv = cls.iv;
        }
        run.marks[ue] = e;
        members.clear();
        members.push_back(e);
        if (kvec)
            member_line_kvec(line, e, opening, cls);
        else
            member_line_plain(line, e, h, opening);
        run.listing.push_back(line);

        const Equivalence_Test& test = (kvec && cls.iv > 0) ? kgroup_test : group_test;
        const double qa = test.invariant(h);
        const double na = Equivalence_Test::norm1(h);
        // The later positions within the key window that may be equivalent,
        // ascending (the store is ordered by key, so the window is the run of
        // positions up to the first one beyond it).
        test.images(h, images);
        index.candidates(store, e, images, candidates);
        for (const int l : candidates) {
            const auto ul = static_cast<std::size_t>(l);
            const Stored_Reflection& cand = store[ul];
            ++run.candidate_comparisons;
            if (sxd && std::fabs(opening.wavelength - cand.wavelength) > wavelength_window) continue;
            if (kvec && classes[ul].iv != cls.iv) continue;
            if (!test.may_be_equivalent(qa, na, q[ul], norm[ul])) continue;
            if (!test.equivalent(h, cand.h)) continue;
            // A member, also when an earlier group had taken it.
            run.marks[ul] = e;
            ++entry.neqv;
            entry.last = l;
            members.push_back(l);
            if (kvec)
                member_line_kvec(line, l, cand, classes[ul]);
            else
                member_line_plain(line, l, rounded(cand.h), cand);
            run.listing.push_back(line);
        }

        // Mean, dubious marker and sigma over the members in ascending position.
        weigh(store, members, weights);
        const double q_count = static_cast<double>(entry.neqv);
        double mean = 0.0;
        for (std::size_t i = 0; i < members.size(); ++i)
            mean += weights.w[i] * store[static_cast<std::size_t>(members[i])].intensity;
        // With a mean of 0 or below the deviation relative to the mean has no
        // meaning: a member then makes the group dubious when it deviates from
        // the mean by more than the threshold times the largest |intensity|
        // of the group (any non-zero member when the mean is exactly 0).
        const bool mean_not_positive = !(mean > 0.0);
        double largest = 0.0;
        if (mean_not_positive)
            for (const int p : members)
                largest = std::max(largest, std::fabs(double(store[static_cast<std::size_t>(p)].intensity)));
        double spread = 0.0, sum_s2 = 0.0, sum_s = 0.0;
        for (std::size_t i = 0; i < members.size(); ++i) {
            const double intensity = store[static_cast<std::size_t>(members[i])].intensity;
            const double dev = std::fabs(mean - intensity);
            if (mean_not_positive) {
                if (dev > warn * largest) entry.dubious = 1;
            } else if (dev / mean > warn) {
                entry.dubious = 1;
            }
            spread += weights.w[i] * (mean - intensity) * (mean - intensity);
            const double s = weights.all_zero ? 0.0 : weights.sigma[i];
            sum_s2 += s * s;
            sum_s += s;
        }
        const double sigma_w = std::sqrt(spread);
        const double sigma_p = std::sqrt(sum_s2) / q_count;
        const double sigma_a = sum_s / q_count;
        const double sigma = run.settings.statistical_sigmas ? sigma_p : std::max(sigma_a, sigma_w);
        entry.mean = static_cast<float>(mean);
        entry.sigma = static_cast<float>(sigma);
        run.sigma_sum += entry.sigma;

        line.clear();
        if (kvec) {
            put_text(line, "   =>");
            for (const float x : h) put_fixed(line, x, 8, 4);
            put_int(line, entry.neqv, 7);
            put_int(line, entry.first + 1, 7);
            put_int(line, entry.last + 1, 7);
        } else {
            put_text(line, "   =>   ");
            for (const float x : h) put_int(line, nint_field(x), 4);
            put_int(line, entry.neqv, 4);
            put_int(line, entry.first + 1, 7);
            put_int(line, entry.last + 1, 7);
        }
        put_fixed(line, entry.mean, 12, 3);
        put_fixed(line, entry.sigma, 12, 3);
        put_text(line, dubious_text[entry.dubious]);
        run.listing.push_back(line);
        if (weights.zero_replaced) {
            line = "   => A sigma of 0 is replaced by the smallest non-zero sigma of the group:";
            put_fixed(line, weights.floor, 12, 3);
            run.listing.push_back(line);
        }
        if (weights.all_zero && entry.neqv > 1)
            run.listing.emplace_back("   => All sigmas of the group are 0: its mean is the plain mean of the members");
        if (mean_not_positive && entry.neqv > 1)
            run.listing.emplace_back(
                "   => Mean <= 0: dubious when a member deviates from it by more than WARN times the largest |intensity|");
        run.listing.emplace_back();
        run.merged.push_back(entry);
    }
    run.stats.absences = absences;
}

// ---------------------------------------------------------------------------
// Statistics

void Merge_Statistics(Mergix_Run& run) {
    const int m = static_cast<int>(run.merged.size());
    double a = 0.0, b = 0.0, c = 0.0, e = 0.0;
    int count = 0;
    // The members of every group, ascending: the positions by their mark
    // (one pass, so the cost does not grow with the span of a group).
    const int n = run.n();
    std::vector<int> start(static_cast<std::size_t>(n) + 1, 0), by_mark(static_cast<std::size_t>(n));
    for (int p = 0; p < n; ++p)
        if (const int g = run.marks[static_cast<std::size_t>(p)]; g >= 0 && g < n) ++start[static_cast<std::size_t>(g) + 1];
    for (int g = 0; g < n; ++g) start[static_cast<std::size_t>(g) + 1] += start[static_cast<std::size_t>(g)];
    {
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (int p = 0; p < n; ++p)
            if (const int g = run.marks[static_cast<std::size_t>(p)]; g >= 0 && g < n)
                by_mark[static_cast<std::size_t>(fill[static_cast<std::size_t>(g)]++)] = p;
    }
    std::vector<int> members;
    Group_Weights weights;
    for (const Merge_Entry& r : run.merged) {
        if (r.neqv < 2 || r.first < 0 || r.first >= n) continue;
        const auto g = static_cast<std::size_t>(r.first);
        members.assign(by_mark.begin() + start[g], by_mark.begin() + start[g + 1]);
        if (members.empty()) continue;
        weigh(run.store, members, weights);
        for (std::size_t i = 0; i < members.size(); ++i) {
            const double intensity = run.store[static_cast<std::size_t>(members[i])].intensity;
            const double d = double(r.mean) - intensity;
            a += std::fabs(d);
            b += intensity;
            // 1 / (s^2 W_r) is the member's normalised weight.
            c += d * d * weights.w[i];
            e += intensity * intensity * weights.w[i];
            ++count;
        }
    }
    Merge_Stats& s = run.stats;
    s.reflections_read = run.n();
    s.independent = m;
    s.with_equivalents = count;
    s.r_internal = 100.0 * a / std::max(b, 1.0);
    s.r_weighted = 100.0 * std::sqrt(c / std::max(e, 1.0));
    // No independent reflection left (every reflection an absence): the two
    // averages are 0 instead of a division by zero; the block says so.
    s.average_intensity = m > 0 ? b / m : 0.0;
    s.average_sigma = m > 0 ? run.sigma_sum / m : 0.0;
}


void Print_Merge_Statistics(Mergix_Run& run) {
    const Merge_Stats& s = run.stats;
    std::vector<std::string> lines;
    auto count_line = [&](std::string_view text, long long v) {
        std::string l(text);
        put_int(l, v, 10);
        lines.push_back(std::move(l));
    };
    auto real_line = [&](std::string_view text, double v) {
        std::string l(text);
        put_fixed(l, v, 10, 2);
        lines.push_back(std::move(l));
    };
    lines.emplace_back();
    count_line(" => Number of reflections read               : ", s.reflections_read);
    count_line(" => Number of valid independent   reflections: ", s.independent);
    count_line(" => Number of obs. with equival.  reflections: ", s.with_equivalents);
    count_line(" => Number of rejected (absences) reflections: ", s.absences);
    real_line(" => R-internal for equivalent reflections (%): ", s.r_internal);
    real_line(" => R-weighted for equivalent reflections (%): ", s.r_weighted);
    real_line(" => Average Intensity of reflections         : ", s.average_intensity);
    real_line(" => Average sigma for equivalent reflections : ", s.average_sigma);
    if (s.independent == 0) lines.emplace_back(" => No independent reflection left: the two averages are set to 0");
    for (const std::string& l : lines) run.listing.push_back(l);
    for (const std::string& l : lines) run.say(l);
}

}  // namespace kestrel::mergix
