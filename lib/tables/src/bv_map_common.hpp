// SPDX-License-Identifier: GPL-3.0-or-later
// What the two bond-valence maps share: the test ion, its environment in the
// cell, the translation box, the text map file's common lines and the file
// writers. Internal to lib/tables.
#pragma once

#include "kestrel/tables/bv_maps.hpp"

#include "kestrel/crystal/atoms.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::tables::bv_map {

// The test ion: the last atom of config of the test species decides.
struct Test_Ion {
    int species = 0;       // species number, from 1
    float sign = 1.0f;     // -1 for a negative charge, +1 otherwise
    float radius = 0.0f;   // Eff_Radius of the species
    float charge = 0.0f;   // the atom's charge
    float valence = 0.0f;  // the magnitude read from the species text
    std::string text;      // Species text as stored
    std::string key;       // upper-cased first four characters of test_species
};

// A prepared map: the ion, the environment (every atom of the cell but the
// test species) and the translation box.
struct Setup {
    int atom_count = 0;     // atoms of config used
    int species_count = 0;  // species of config usable (Species and Eff_Radius hold them)
    Test_Ion ion;
    crystal::Atom_List environment;     // expanded to the cell, reduced to [0, 1)
    crystal::Vec3<float> half_width{};  // cutoff |a*|, |b*|, |c*|
    int nx = 0, ny = 0, nz = 0;
    float cutoff = 0.0f;
};

// Steps shared by both maps, in their order: nothing to map (false, no
// error), the test ion, the environment's species, then the checks of the
// grid, the cut-off, the cell and the atoms. false with BVS_Error set when
// refused.
bool prepare(const Atom_Config_List& config, const symmetry::Space_Group_Data& group,
             const crystal::Crystal_Cell& cell, int nx, int ny, int nz,
             std::string_view test_species, float cutoff, Setup& setup);

// Fractional half-widths of the translation box above which a map is
// refused (the bounds must stay integers).
inline constexpr float Max_Half_Width = 1.0e6f;

// The translations of one ion's images that can lie within d_max of a point:
// those whose offset from the point along each axis, in fractions of the
// cell, is within the half-width h = d_max |a*| (the spacing of the (100)
// planes is 1/|a*|, so an image farther along a is farther than d_max). A
// margin of 1e-4 keeps every image on the sphere; the distance decides.
struct Box {
    int ulo = 0, uhi = -1, vlo = 0, vhi = -1, wlo = 0, whi = -1;
};
// floor and ceiling of a float within the int range, without a library call.
inline int floor_int(float x) noexcept {
    const int t = static_cast<int>(x);
    return t - (static_cast<float>(t) > x);
}
inline int ceil_int(float x) noexcept {
    const int t = static_cast<int>(x);
    return t + (static_cast<float>(t) < x);
}
inline void axis_bounds(float offset, float h, int& lo, int& hi) noexcept {
    lo = ceil_int(-h - offset - 1.0e-4f);
    hi = floor_int(h - offset + 1.0e-4f);
}

// The boxes of a set of ions over the grid, found axis by axis: the ions
// with translations along c for the current plane of points, of those the
// ions with translations along b for the current row, then per point the
// translations along a. Ions keep their list order. Storage is sized once.
class Box_Filter {
  public:
    Box_Filter(const std::vector<float>& fx, const std::vector<float>& fy,
               const std::vector<float>& fz, const crystal::Vec3<float>& h)
        : fx_(fx), fy_(fy), fz_(fz), h_(h), plane_(fx.size()), row_(fx.size()) {}

    void plane(float pz) noexcept {
        plane_count_ = 0;
        for (std::size_t n = 0; n < fz_.size(); ++n) {
            Entry& e = plane_[plane_count_];
            axis_bounds(fz_[n] - pz, h_[2], e.box.wlo, e.box.whi);
            e.ion = n;
            plane_count_ += e.box.wlo <= e.box.whi;
        }
    }
    void row(float py) noexcept {
        row_count_ = 0;
        for (std::size_t m = 0; m < plane_count_; ++m) {
            Entry& e = row_[row_count_];
            e = plane_[m];
            axis_bounds(fy_[e.ion] - py, h_[1], e.box.vlo, e.box.vhi);
            row_count_ += e.box.vlo <= e.box.vhi;
        }
    }
    std::size_t row_count() const noexcept { return row_count_; }
    // Ion m of the row and its box at px; false when the box is empty.
    bool box(std::size_t m, float px, std::size_t& ion, Box& box) const noexcept {
        const Entry& e = row_[m];
        ion = e.ion;
        box = e.box;
        axis_bounds(fx_[e.ion] - px, h_[0], box.ulo, box.uhi);
        return box.ulo <= box.uhi;
    }

  private:
    struct Entry {
        std::size_t ion = 0;
        Box box;
    };
    const std::vector<float>& fx_;
    const std::vector<float>& fy_;
    const std::vector<float>& fz_;
    crystal::Vec3<float> h_;
    std::vector<Entry> plane_, row_;
    std::size_t plane_count_ = 0, row_count_ = 0;
};

// The cell's lattice vectors in Cartesian coordinates (columns of Cr_Orth_cel).
struct Lattice {
    float ax, ay, az, bx, by, bz, cx, cy, cz;
};
Lattice lattice_of(const crystal::Crystal_Cell& cell) noexcept;

// Calls term(d) for every image r0 + u a + v b + w c of the box (w
// outermost, u innermost) whose distance d, raised to 0.0001 angstrom, is
// at most dmax. r0 is the ion's Cartesian position less the point's.
template <class Term>
inline void for_each_image(float rx0, float ry0, float rz0, const Lattice& l, const Box& box,
                           float dmax, Term&& term) {
    const float dmax2 = dmax * dmax;
    for (int w = box.wlo; w <= box.whi; ++w) {
        const float fw = static_cast<float>(w);
        for (int v = box.vlo; v <= box.vhi; ++v) {
            const float fv = static_cast<float>(v);
            const float sx = rx0 + fv * l.bx + fw * l.cx;
            const float sy = ry0 + fv * l.by + fw * l.cy;
            const float sz = rz0 + fv * l.bz + fw * l.cz;
            for (int u = box.ulo; u <= box.uhi; ++u) {
                const float fu = static_cast<float>(u);
                const float rx = sx + fu * l.ax, ry = sy + fu * l.ay, rz = sz + fu * l.az;
                const float d2 = rx * rx + ry * ry + rz * rz;
                if (d2 > dmax2) continue;
                const float d = std::max(std::sqrt(d2), 0.0001f);
                if (d > dmax) continue;
                term(d);
            }
        }
    }
}

// Cartesian coordinates of a fractional point.
inline void to_cartesian(const crystal::Crystal_Cell& cell, float fx, float fy, float fz, float& x,
                         float& y, float& z) noexcept {
    const auto& m = cell.Cr_Orth_cel;
    x = m(0, 0) * fx + m(0, 1) * fy + m(0, 2) * fz;
    y = m(1, 0) * fx + m(1, 1) * fy + m(1, 2) * fz;
    z = m(2, 0) * fx + m(2, 1) * fy + m(2, 2) * fz;
}

// Offset of point (i, j, k), from 0, in a grid: i fastest.
inline std::size_t grid_offset(int i, int j, int k, int nx, int ny) noexcept {
    return static_cast<std::size_t>(i) +
           static_cast<std::size_t>(nx) *
               (static_cast<std::size_t>(j) +
                static_cast<std::size_t>(ny) * static_cast<std::size_t>(k));
}

// Fractional coordinate of grid index i (from 0) of n.
inline float grid_coordinate(int i, int n) noexcept {
    return static_cast<float>(i) / static_cast<float>(n);
}

// Positions of the ions a map sums over, fractional (for the boxes) and
// Cartesian, as flat arrays.
struct Ion_Positions {
    std::vector<float> fx, fy, fz, x, y, z;
    void add(const crystal::Atom_Record& a, float cx, float cy, float cz) {
        fx.push_back(a.Coords[0]);
        fy.push_back(a.Coords[1]);
        fz.push_back(a.Coords[2]);
        x.push_back(cx);
        y.push_back(cy);
        z.push_back(cz);
    }
};

// Walks the grid (k outermost, i innermost), keeping the boxes of both ion
// sets on the current plane and row, and calls
// point(i, j, k, px, py, pz, Px, Py, Pz) with the point's fractional and
// Cartesian coordinates.
template <class Point>
void for_each_point(const crystal::Crystal_Cell& cell, int nx, int ny, int nz, Box_Filter& first,
                    Box_Filter& second, Point&& point) {
    for (int k = 0; k < nz; ++k) {
        const float pz = grid_coordinate(k, nz);
        first.plane(pz);
        second.plane(pz);
        for (int j = 0; j < ny; ++j) {
            const float py = grid_coordinate(j, ny);
            first.row(py);
            second.row(py);
            for (int i = 0; i < nx; ++i) {
                const float px = grid_coordinate(i, nx);
                float Px, Py, Pz;
                to_cartesian(cell, px, py, pz, Px, Py, Pz);
                point(i, j, k, px, py, pz, Px, Py, Pz);
            }
        }
    }
}

// The cell volume factor sqrt(|1 - cos^2 al - cos^2 be - cos^2 ga + 2 cos al cos be cos ga|)
// times (a/nx)(b/ny)(c/nz): the volume of one grid cell.
float grid_cell_volume(const crystal::Crystal_Cell& cell, int nx, int ny, int nz);

// Text fields: Fw.d, or w asterisks for a value that is not finite (no file
// ever holds NaN or Infinity).
void put_real(std::string& out, double x, int w, int d);
// The value clamped into the finite single-precision range (NaN counts as
// the largest positive value).
float finite_or_clamped(float x) noexcept;

// Lines 3 to 5 of both map files: CELL, SPGR and the cut-off.
void put_cell_group_cutoff(std::vector<std::string>& lines, const crystal::Crystal_Cell& cell,
                           const symmetry::Space_Group_Data& group, float cutoff);
// The cation and anion radius line of a pair block.
std::string radius_line(const Atom_Config_List& config, int c, int a);
// The reference text of a pair, trailing blanks removed.
std::string_view reference_text(int c, int a);
// Calls pair(c, a) for every cation species c and anion species a of config
// within the first species_count, cations outermost.
template <class Pair>
void for_each_pair(const Atom_Config_List& config, int species_count, Pair&& pair) {
    const int n_cat = std::min(config.Cation_Count, species_count);
    const int n_all = std::min(config.Cation_Count + config.Anion_Count, species_count);
    for (int c = 1; c <= n_cat; ++c)
        for (int a = config.Cation_Count + 1; a <= n_all; ++a) pair(c, a);
}
// The head of a pair line: both type numbers and species texts (A4).
std::string pair_head(const Atom_Config_List& config, int c, int a);
// The two lines on the volume open to the ion and its fraction of the cell.
void put_volume_lines(std::vector<std::string>& lines, float volume,
                      const crystal::Crystal_Cell& cell);
// The grid comment and the "GRID" line.
void put_grid_head(std::vector<std::string>& lines, int nx, int ny, int nz);
// "DENSITY_MAP" and the values, ten G14.5 to a line.
void put_density_map(std::vector<std::string>& lines, std::span<const float> grid);

// Writes the text map file beside its target and renames it over; an empty
// string, or the cause naming the file.
std::string write_map_text(const std::string& name, const std::vector<std::string>& lines);
// The binary grid file stem + ".pgrid" (Write_Grid_Binary, mode "P"); an
// empty string, or the cause naming the file.
std::string write_map_grid(std::span<const float> grid, int nx, int ny, int nz,
                           const crystal::Crystal_Cell& cell, std::string_view title,
                           std::string_view stem);
// Sets BVS_Error for a file failure unless this call already reported one.
void report_file_failure(const std::string& cause, bool& reported);

}  // namespace kestrel::tables::bv_map
