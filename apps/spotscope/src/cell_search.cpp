// SPDX-License-Identifier: GPL-3.0-or-later
// The unit-cell search: the spot vectors and their differences, grouped into
// families of parallel vectors, triples of the shortest family means tried
// as reciprocal bases, every candidate Niggli-reduced and brought to its
// conventional cell, the cells ranked by how well they index the families,
// the best installed and the planes indexed.
#include "cell_search.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "input.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/crystal/niggli.hpp"
#include "kestrel/crystal/twofold.hpp"
#include "kestrel/instrument/ub_matrix.hpp"

namespace kestrel::spotscope {

namespace {

using core::fmt_fixed;
using core::fmt_int;

constexpr float Min_Length = 0.008f;        // shortest spot vector kept, and the family length window
constexpr float Parallel_Angle = 5.0f;      // degrees
constexpr float Antiparallel_Angle = 175.0f;
constexpr float Min_Volume = 40.0f;         // cubic angstroms
constexpr float Max_Volume = 8000.0f;
constexpr float Volume_Percent = 5.0f;      // one candidate per volume within 5 percent
constexpr float Max_R = 0.2f;
constexpr std::size_t Max_Candidates = 50;
constexpr float Twofold_Tolerance = 5.0f;   // degrees
constexpr float Conventional_Tolerance = 0.4f;
constexpr const char* Triclinic_Text = "Triclinic cell (Niggli Cell)";

struct Search_Module {
    std::vector<Cell_Candidate> candidates;  // the triple search's list
    std::vector<Cell_Candidate> kept;        // ranked, of the last run that kept any
    std::vector<Vec3<int>> spot_indices;
    std::array<Vec3<int>, Max_ED_Planes> zone_axes{};
};

Search_Module& module() {
    static Search_Module m;
    return m;
}

// One vector of the list: Cartesian components and length.
struct Spot_Vector {
    float x, y, z, length;
};

long nint(double x) { return std::lround(x); }  // halves away from zero

Mat3<float> columns(const Vec3<float>& a, const Vec3<float>& b, const Vec3<float>& c) {
    Mat3<float> m;
    for (int i = 0; i < 3; ++i) {
        m(i, 0) = a[static_cast<std::size_t>(i)];
        m(i, 1) = b[static_cast<std::size_t>(i)];
        m(i, 2) = c[static_cast<std::size_t>(i)];
    }
    return m;
}

// Sum over the family means and their three numbers of |x - nint(x)|, over
// the number of means: how far the matrix leaves them from integral indices.
float index_residual(const Mat3<float>& q, const std::vector<Vec3<float>>& means) {
    double sum = 0.0;
    for (const Vec3<float>& f : means) {
        const Vec3<float> x = core::matrix_vector(q, f);
        for (float xi : x) sum += std::fabs(static_cast<double>(xi) - static_cast<double>(nint(xi)));
    }
    return static_cast<float>(sum / static_cast<double>(means.size()));
}

// Groups the sorted vectors into families of parallel and antiparallel ones:
// mark[l] = +(b+1) or -(b+1) for a vector l in the family started by vector
// b (0-based positions), a vector joining the first family it fits. Returns
// the starts in order. Every later vector within 5 degrees of a start (or of
// its opposite) lies in a neighbouring cell of a grid of unit directions of
// cell size 0.1 (the chord of 5 degrees is 0.087), so only those cells are
// searched; the outcome is that of testing every later vector in turn.
std::vector<int> group_families(const std::vector<Spot_Vector>& v, std::vector<int>& mark) {
    constexpr int G = 20;
    constexpr float h = 2.0f / G;
    auto cell_of = [](float u) {
        const int c = static_cast<int>(std::floor((u + 1.0f) / h));
        return std::clamp(c, 0, G - 1);
    };
    const int m = static_cast<int>(v.size());
    std::vector<std::vector<int>> grid(static_cast<std::size_t>(G * G * G));
    for (int l = 0; l < m; ++l) {
        const Spot_Vector& s = v[static_cast<std::size_t>(l)];
        const int c = (cell_of(s.x / s.length) * G + cell_of(s.y / s.length)) * G + cell_of(s.z / s.length);
        grid[static_cast<std::size_t>(c)].push_back(l);
    }
    std::vector<int> starts;
    for (int b = 0; b + 1 < m; ++b) {
        int& mb = mark[static_cast<std::size_t>(b)];
        if (mb == 0) mb = b + 1;
        if (mb != b + 1) continue;
        starts.push_back(b);
        const Spot_Vector& sb = v[static_cast<std::size_t>(b)];
        for (float sign : {1.0f, -1.0f}) {
            const int cx = cell_of(sign * sb.x / sb.length);
            const int cy = cell_of(sign * sb.y / sb.length);
            const int cz = cell_of(sign * sb.z / sb.length);
            for (int ix = std::max(cx - 1, 0); ix <= std::min(cx + 1, G - 1); ++ix)
                for (int iy = std::max(cy - 1, 0); iy <= std::min(cy + 1, G - 1); ++iy)
                    for (int iz = std::max(cz - 1, 0); iz <= std::min(cz + 1, G - 1); ++iz) {
                        std::vector<int>& list = grid[static_cast<std::size_t>((ix * G + iy) * G + iz)];
                        std::size_t keep = 0;
                        for (int l : list) {
                            int& ml = mark[static_cast<std::size_t>(l)];
                            if (ml != 0) continue;  // dropped from the cell's list
                            const Spot_Vector& sl = v[static_cast<std::size_t>(l)];
                            float c = (sb.x * sl.x + sb.y * sl.y + sb.z * sl.z) / sb.length / sl.length;
                            c = std::clamp(c, -1.0f, 1.0f);
                            const float angle = std::acos(c) * 57.29577951308232f;
                            if (angle < Parallel_Angle)
                                ml = b + 1;
                            else if (angle > Antiparallel_Angle)
                                ml = -(b + 1);
                            else
                                list[keep++] = l;
                        }
                        list.resize(keep);
                    }
        }
        // b itself may still stand in its own cell's list: it is marked now.
    }
    return starts;
}

std::string trim_right(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// The conventional cell of a Niggli cell: the cell, the integer matrix from
// the Niggli basis (identity for a triclinic lattice), the text and success.
bool conventional_of(const crystal::Crystal_Cell& niggli, float twofold_tolerance, float length_tolerance,
                     crystal::Crystal_Cell& conventional, Mat3<int>& t, std::string& text) {
    crystal::Twofold_Axes axes;
    crystal::Find_Twofold_Axes(niggli, twofold_tolerance, axes);
    if (axes.Axis_Count == 0) {
        conventional = niggli;
        t = Mat3<int>::identity();
        text = Triclinic_Text;
        return true;
    }
    bool ok = false;
    text = std::string(80, ' ');
    crystal::Find_Conventional_Cell(axes, conventional, t, text, ok, length_tolerance);
    text = trim_right(text);
    return ok;
}

// Step 8 for one candidate: the kept entry, or nothing when the candidate is
// dropped.
std::optional<Cell_Candidate> reduce_candidate(const Cell_Candidate& c, const std::vector<Vec3<float>>& means) {
    const Mat3<float> a = columns(means[static_cast<std::size_t>(c.families[0] - 1)],
                                  means[static_cast<std::size_t>(c.families[1] - 1)],
                                  means[static_cast<std::size_t>(c.families[2] - 1)]);
    std::array<float, 6> params = c.cell;
    crystal::Crystal_Cell niggli;
    Mat3<float> n = Mat3<float>::identity();
    crystal::Clear_Cell_Error();
    crystal::Niggli_Cell_Params(params, nullptr, &niggli, &n);
    std::string line = "Niggli Cell: ";
    for (float p : params) line += fmt_fixed(p, 10, 4);
    Console_Line(line);
    if (crystal::Cell_Error()) return std::nullopt;
    crystal::Crystal_Cell conventional;
    Mat3<int> t = Mat3<int>::identity();
    std::string text;
    if (!conventional_of(niggli, Twofold_Tolerance, Conventional_Tolerance, conventional, t, text))
        return std::nullopt;
    const Mat3<float> p = core::matrix_product(core::as_real(t), n);
    const Mat3<float> q = core::matrix_product(p, core::Invert_Matrix_3x3(a));
    const float r2 = index_residual(q, means);
    if (!(r2 <= Max_R)) return std::nullopt;
    Cell_Candidate k;
    for (int i = 0; i < 3; ++i) {
        k.cell[static_cast<std::size_t>(i)] = conventional.Lengths[static_cast<std::size_t>(i)];
        k.cell[static_cast<std::size_t>(i + 3)] = conventional.Angles[static_cast<std::size_t>(i)];
    }
    k.r_factor = r2;
    k.index_matrix = q;
    k.cell_type = text;
    k.niggli = params;
    k.families = c.families;
    return k;
}

void search(bool& found) {
    Viewed_Crystal& crystal = The_Crystal();
    ED_Plane_Set& planes = The_Planes();
    const Spot_Table& spots = The_Spots();
    Search_Module& mod = module();

    // Step 1: the length limit.
    const int plane_count = std::clamp(planes.count, 0, Max_ED_Planes);
    float limit = 0.0f;
    if (crystal.planes_present && plane_count >= 1)
        limit = planes.planes[static_cast<std::size_t>(std::min(plane_count, 10) - 1)].u2;
    else
        limit = crystal.d_min > 0.0f ? 1.0f / crystal.d_min : 0.0f;
    if (!std::isfinite(limit) || limit < Min_Length) {
        Console_Line(" => No spot vector can pass the length limit: the cell search is not done");
        return;
    }

    // Step 2: the rows the search may read, never past any of the lists.
    const std::size_t rows = std::min({static_cast<std::size_t>(std::max(spots.count, 0)), spots.vectors.size(),
                                       spots.visible.size()});
    std::vector<Vec3<float>> selected;
    for (std::size_t n = 0; n < rows; ++n)
        if (spots.visible[n]) selected.push_back(spots.vectors[n]);
    auto passes = [limit](float len) { return len >= Min_Length && len <= limit; };
    auto length_of = [](float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); };

    // Step 3, counted first in 64 bits so that a list too large for memory is
    // refused before it is allocated; so many spots that even the counting
    // would take minutes are refused at once.
    const std::size_t ns = selected.size();
    const std::int64_t pairs = static_cast<std::int64_t>(ns) * (static_cast<std::int64_t>(ns) - 1) / 2;
    if (pairs > Max_Search_Pairs) {
        Console_Line(" => Too many selected spots: " + std::to_string(ns) + " (" + std::to_string(pairs) +
                     " pairs, at most " + std::to_string(Max_Search_Pairs) + "); the cell search is not done");
        return;
    }
    std::int64_t total = 0;
    for (std::size_t n = 0; n < ns; ++n)
        if (passes(length_of(selected[n][0], selected[n][1], selected[n][2]))) ++total;
    for (std::size_t n = 0; n < ns; ++n)
        for (std::size_t m = n + 1; m < ns; ++m)
            if (passes(length_of(selected[n][0] - selected[m][0], selected[n][1] - selected[m][1],
                                 selected[n][2] - selected[m][2])))
                ++total;
    if (total > Max_Search_Vectors) {
        Console_Line(" => Too many spot + inter-spot vectors: " + std::to_string(total) + " (at most " +
                     std::to_string(Max_Search_Vectors) + "); the cell search is not done");
        return;
    }
    const int count = static_cast<int>(total);

    std::vector<Spot_Vector> sorted;
    std::vector<int> mark;
    {
        std::vector<Spot_Vector> list;
        list.reserve(static_cast<std::size_t>(count));
        for (std::size_t n = 0; n < ns; ++n) {
            const Vec3<float>& s = selected[n];
            const float len = length_of(s[0], s[1], s[2]);
            if (passes(len)) list.push_back({s[0], s[1], s[2], len});
        }
        for (std::size_t n = 0; n < ns; ++n)
            for (std::size_t m = n + 1; m < ns; ++m) {
                const float x = selected[n][0] - selected[m][0];
                const float y = selected[n][1] - selected[m][1];
                const float z = selected[n][2] - selected[m][2];
                const float len = length_of(x, y, z);
                if (passes(len)) list.push_back({x, y, z, len});
            }
        // Step 4: ordering by length.
        std::vector<float> lengths(list.size());
        for (std::size_t l = 0; l < list.size(); ++l) lengths[l] = list[l].length;
        std::vector<int> order(list.size());
        core::SORT(lengths, static_cast<int>(list.size()), order);
        if (core::Math_Error_Flag()) {  // the index sort gave up: any consistent order does
            for (std::size_t l = 0; l < order.size(); ++l) order[l] = static_cast<int>(l);
            std::stable_sort(order.begin(), order.end(), [&](int p, int q) {
                return lengths[static_cast<std::size_t>(p)] < lengths[static_cast<std::size_t>(q)];
            });
        }
        sorted.resize(list.size());
        for (std::size_t l = 0; l < list.size(); ++l) sorted[l] = list[static_cast<std::size_t>(order[l])];
        mark.assign(list.size(), 0);
    }
    Console_Line(" => Number of spot + inter-spot vectors: " + fmt_int(count, 6));

    // Step 5: families.
    const std::vector<int> starts = group_families(sorted, mark);
    const int families = static_cast<int>(starts.size());
    Console_Line(" => There are " + fmt_int(families, 6) + " non-parallel vectors");

    // Step 6: family means, summed in one walk over the list (in list order
    // within each family).
    std::vector<int> family_of(sorted.size(), -1);
    for (int r = 0; r < families; ++r) family_of[static_cast<std::size_t>(starts[static_cast<std::size_t>(r)])] = r;
    std::vector<std::array<double, 4>> sums(static_cast<std::size_t>(families), {0, 0, 0, 0});
    std::vector<int> members(static_cast<std::size_t>(families), 0);
    for (std::size_t l = 0; l < sorted.size(); ++l) {
        const int ml = mark[l];
        if (ml == 0) continue;
        const std::size_t b = static_cast<std::size_t>(std::abs(ml) - 1);
        const int r = family_of[b];
        if (r < 0) continue;
        if (!(std::fabs(sorted[l].length - sorted[b].length) < Min_Length)) continue;
        const double sign = ml > 0 ? 1.0 : -1.0;
        auto& s = sums[static_cast<std::size_t>(r)];
        s[0] += sign * sorted[l].x;
        s[1] += sign * sorted[l].y;
        s[2] += sign * sorted[l].z;
        s[3] += sorted[l].length;
        ++members[static_cast<std::size_t>(r)];
    }
    std::vector<Vec3<float>> means(static_cast<std::size_t>(families));
    for (int r = 0; r < families; ++r) {
        const auto& s = sums[static_cast<std::size_t>(r)];
        const double c = members[static_cast<std::size_t>(r)];
        Vec3<float>& f = means[static_cast<std::size_t>(r)];
        for (int i = 0; i < 3; ++i) f[static_cast<std::size_t>(i)] = static_cast<float>(s[static_cast<std::size_t>(i)] / c);
        std::string line = fmt_int(r + 1, 6) + fmt_int(members[static_cast<std::size_t>(r)], 6) +
                           fmt_fixed(s[3] / c, 10, 4) + ": [";
        for (float x : f) line += fmt_fixed(x, 10, 4);
        Console_Line(line + "]");
    }
    sorted.clear();
    sorted.shrink_to_fit();
    mark.clear();
    mark.shrink_to_fit();

    // Step 7: triples of family means as reciprocal bases.
    mod.candidates.clear();
    bool full = false;
    for (int i = 1; i <= 4 && !full; ++i)
        for (int j = i + 1; j <= i + 5 && !full; ++j)
            for (int k = j + 1; k <= families && !full; ++k) {
                const Mat3<float> a = columns(means[static_cast<std::size_t>(i - 1)],
                                              means[static_cast<std::size_t>(j - 1)],
                                              means[static_cast<std::size_t>(k - 1)]);
                const float volume = 1.0f / std::fabs(core::Determinant_Real_3x3(a));
                if (!(volume <= Max_Volume && volume >= Min_Volume)) continue;
                bool seen = false;
                for (const Cell_Candidate& c : mod.candidates)
                    if (100.0f * std::fabs(volume - c.volume) / c.volume < Volume_Percent) {
                        seen = true;
                        break;
                    }
                if (seen) continue;
                std::array<float, 6> params{};
                instrument::Cell_From_UB(a, std::nullopt, &params);
                const float r1 = index_residual(core::Invert_Matrix_3x3(a), means);
                if (!(r1 <= Max_R)) continue;
                Cell_Candidate c;
                c.cell = params;
                c.volume = volume;
                c.families = {i, j, k};
                mod.candidates.push_back(c);
                full = mod.candidates.size() >= Max_Candidates;
            }
    Console_Line(" => A total of " + fmt_int(static_cast<long long>(mod.candidates.size()), 4) +
                 " different cells has been found");
    if (mod.candidates.empty()) {
        if (families < 3)
            Console_Line(" => Fewer than three non-parallel vectors: no cell can be built from them (more planes are needed)");
        else
            Console_Line(" => No three non-parallel vectors build a cell that indexes the others (all in one plane?)");
        return;
    }

    // Step 8: reduction and conventional cells.
    std::vector<Cell_Candidate> kept;
    for (const Cell_Candidate& c : mod.candidates)
        if (std::optional<Cell_Candidate> k = reduce_candidate(c, means)) kept.push_back(std::move(*k));
    if (kept.empty()) {
        Console_Line(" => No candidate cell indexes the vectors as a conventional cell");
        return;
    }

    // Step 9: ranking.
    std::vector<float> r2(kept.size());
    for (std::size_t q = 0; q < kept.size(); ++q) r2[q] = kept[q].r_factor;
    std::vector<int> order(kept.size());
    core::SORT(r2, static_cast<int>(kept.size()), order);
    std::vector<Cell_Candidate> ranked;
    for (int q : order) ranked.push_back(kept[static_cast<std::size_t>(q)]);
    Console_Line(" => Printing the list of distinct cells");
    for (std::size_t q = 0; q < ranked.size(); ++q) {
        const Cell_Candidate& c = ranked[q];
        std::string line = " -> Cell #" + fmt_int(static_cast<long long>(q + 1), 4) + ": ";
        for (int i = 0; i < 3; ++i) line += fmt_fixed(c.cell[static_cast<std::size_t>(i)], 8, 3);
        for (int i = 3; i < 6; ++i) line += fmt_fixed(c.cell[static_cast<std::size_t>(i)], 8, 2);
        line += "  RFactor: " + fmt_fixed(c.r_factor, 8, 4) + "  Cell-Type: " + c.cell_type;
        Console_Line(line);
    }

    // Step 10: the best cell and the indices of every row.
    const Cell_Candidate& best = ranked.front();
    crystal::Crystal_Cell installed;
    crystal::Build_Crystal_Cell({best.cell[0], best.cell[1], best.cell[2]}, {best.cell[3], best.cell[4], best.cell[5]},
                                installed);
    if (crystal::Cell_Error()) {
        Console_Line(" => The best cell cannot be installed:" + crystal::Cell_Error_Message());
        return;
    }
    std::vector<Vec3<int>> indices(rows);
    for (std::size_t n = 0; n < rows; ++n) {
        const Vec3<float> x = core::matrix_vector(best.index_matrix, spots.vectors[n]);
        // A row that is no vector (not finite) or far off the lattice gets 0.
        for (std::size_t i = 0; i < 3; ++i)
            indices[n][i] = std::isfinite(x[i]) && std::fabs(x[i]) < 1e6f ? static_cast<int>(nint(x[i])) : 0;
    }
    crystal.cells[0] = installed;
    crystal.cell_count = std::max(crystal.cell_count, 1);
    mod.kept = std::move(ranked);
    mod.spot_indices = std::move(indices);

    // Step 11: the planes that exist and whose basis points are rows of the table.
    if (crystal.planes_present) {
        const int n_rows = static_cast<int>(rows);
        for (int p = 1; p <= plane_count; ++p) {
            ED_Plane& plane = planes.planes[static_cast<std::size_t>(p - 1)];
            if (plane.row_10 < 1 || plane.row_01 < 1 || plane.row_10 > n_rows || plane.row_01 > n_rows) continue;
            if (!spots.visible[static_cast<std::size_t>(plane.row_01 - 1)]) continue;
            plane.hkl[0] = mod.spot_indices[static_cast<std::size_t>(plane.row_10 - 1)];
            plane.hkl[1] = mod.spot_indices[static_cast<std::size_t>(plane.row_01 - 1)];
            const Vec3<int> cross = core::Cross_Product_Int(plane.hkl[0], plane.hkl[1]);
            Vec3<int> zone{};
            core::Reduce_Common_Factors(cross, zone);
            mod.zone_axes[static_cast<std::size_t>(p - 1)] = zone;
            std::string line = "  Reciprocal plane #" + fmt_int(p, 3) + "  basis indices: (";
            for (int h : plane.hkl[0]) line += fmt_int(h, 5);
            line += ")  (";
            for (int h : plane.hkl[1]) line += fmt_int(h, 5);
            line += ")    uvw =[";
            for (int h : zone) line += fmt_int(h, 5);
            Console_Line(line + "]");
        }
    }
    found = true;
}

}  // namespace

void Find_Cells_From_Planes(bool& found) {
    found = false;
    try {
        search(found);
    } catch (const std::bad_alloc&) {
        found = false;
        Console_Line(" => Not enough memory for the cell search (spot + inter-spot vectors); no cell determined");
    }
    module().candidates.shrink_to_fit();
}

const std::vector<Cell_Candidate>& Ranked_Cells() { return module().kept; }
const std::vector<Vec3<int>>& Spot_Indices() { return module().spot_indices; }
const std::array<Vec3<int>, Max_ED_Planes>& Plane_Zone_Axes() { return module().zone_axes; }

void Cell_From_Three_Reciprocal_Vectors(const Vec3<float>& m, float gamma, float r, float s,
                                        const Vec3<float>& h1, const Vec3<float>& h2,
                                        const Vec3<float>& h3, crystal::Crystal_Cell& cell,
                                        Mat3<float>& transformation, std::string& cell_type,
                                        bool& ok) {
    ok = false;
    const float cr = core::Cosd_sp(r), cs = core::Cosd_sp(s);
    const Vec3<float> w1{m[0], 0.0f, 0.0f};
    const Vec3<float> w2{m[1] * core::Cosd_sp(gamma), m[1] * core::Sind_sp(gamma), 0.0f};
    const Vec3<float> w3{m[2] * cr, m[2] * cs, m[2] * std::sqrt(std::max(0.0f, 1.0f - cr * cr - cs * cs))};
    const Mat3<float> b =
        core::matrix_product(columns(w1, w2, w3), core::Invert_Matrix_3x3(columns(h1, h2, h3)));
    std::array<float, 6> params{};
    instrument::Cell_From_UB(b, std::nullopt, &params);
    crystal::Crystal_Cell niggli;
    Mat3<float> n = Mat3<float>::identity();
    crystal::Clear_Cell_Error();
    crystal::Niggli_Cell_Params(params, nullptr, &niggli, &n);
    if (crystal::Cell_Error()) {
        cell_type = trim_right(crystal::Cell_Error_Message());
        return;
    }
    Mat3<int> t = Mat3<int>::identity();
    ok = conventional_of(niggli, 3.0f, 0.3f, cell, t, cell_type);
    transformation = core::matrix_product(core::as_real(t), n);
}

}  // namespace kestrel::spotscope
