// SPDX-License-Identifier: GPL-3.0-or-later
// Grid and structure export. Every file is written to a temporary beside the
// target and renamed over it once complete and closed without error.
#include "kestrel/formats/grid_export.hpp"

#include "kestrel/core/binary_io.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/grid_file.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/symmetry/sym_op.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>


namespace kestrel::formats {

Export_State& export_state() noexcept {
    static Export_State state;
    return state;
}

bool Export_Error_Flag() noexcept { return export_state().error.flag; }
const std::string& Export_Error_Message() noexcept { return export_state().error.message; }
void Clear_Export_Error() noexcept { export_state().error.clear(); }

namespace {

using core::Vec3;

void set_export_error(std::string_view text) {
    export_state().error.set(text.substr(0, Export_Message_Length));
}

// The file being written: core's replacement file, with its failures put in
// the export error pair.
class Replacement_File {
public:
    bool open(std::string name) {
        if (file_.open(std::move(name))) return true;
        set_export_error("Error opening the file: " + file_.name());
        return false;
    }
    void write(std::string& bytes) { file_.write(bytes); }
    bool commit() {
        if (file_.commit()) return true;
        set_export_error("Error writing the file: " + file_.name());
        return false;
    }

private:
    core::Replacement_File file_;
};

// The bytes gathered before each write to the file.
constexpr std::size_t Chunk_Bytes = std::size_t(1) << 16;

std::string file_name(std::string_view stem, std::string_view extension) {
    std::string name(core::trim_right(stem));
    name += extension;
    return name;
}

// The point count of the extents (core's check), with a failure put in the
// export error pair.
std::optional<std::int64_t> checked_point_count(std::size_t held, int& n1, int& n2, int& n3,
                                                std::int64_t max_points, const std::string& name) {
    std::string error;
    const auto n = core::grid_point_count(held, n1, n2, n3, max_points, name, error);
    if (!n) set_export_error(error);
    return n;
}

// Whether two reduced positions are one site. The reduction adds 10 in single
// precision, which rounds each coordinate to 9.5e-7, so images of one site
// (1/3, 2/3 in hexagonal groups) differ by up to that much per coordinate,
// and one just below a cell edge may meet another just above it: the
// coordinates are compared modulo 1 and their differences summed against
// 1e-5.
bool same_site(const Vec3<float>& p, const Vec3<float>& q) noexcept {
    float sum = 0.0f;
    for (std::size_t c = 0; c < 3; ++c) {
        const float d = std::abs(p[c] - q[c]);
        sum += std::min(d, 1.0f - d);
    }
    return sum < 1.0e-5f;
}

}  // namespace

// The file itself is core's binary grid file, which the bond-valence maps
// of lib/tables write as well.
void Write_Grid_Binary(std::span<const float> grid, int n1, int n2, int n3,
                       const crystal::Crystal_Cell& cell, std::string_view title,
                       std::string_view stem, std::string_view mode) {
    const std::string error =
        core::write_grid_binary_file(grid, n1, n2, n3, cell.Lengths, cell.Angles, title, stem, mode);
    if (!error.empty()) set_export_error(error);
}

void Write_Grid_Binary_Var2(std::span<const double> grid, int n1, int n2, int n3,
                            const crystal::Crystal_Cell& cell, std::string_view title,
                            std::string_view stem, std::string_view mode) {
    const std::string error =
        core::write_grid_binary_file(grid, n1, n2, n3, cell.Lengths, cell.Angles, title, stem, mode);
    if (!error.empty()) set_export_error(error);
}

void Write_Grid_VTK(std::span<const float> grid, int n1, int n2, int n3,
                    const crystal::Crystal_Cell& cell, float x_min, float x_max, float y_min,
                    float y_max, float z_min, float z_max, std::string_view stem) {
    const std::string name = file_name(stem, ".vts");
    // The points block's byte count 12 N + 4 is the density offset, a 32-bit
    // integer.
    const auto n = checked_point_count(grid.size(), n1, n2, n3,
                                       (std::numeric_limits<std::int32_t>::max() - 4) / 12, name);
    if (!n) return;
    Replacement_File file;
    if (!file.open(name)) return;

    const std::string extent = "0 " + std::to_string(n1 - 1) + " 0 " + std::to_string(n2 - 1) +
                               " 0 " + std::to_string(n3 - 1);
    std::string buf;
    buf.reserve(Chunk_Bytes + 16);
    buf += "<?xml version=\"1.0\"?>\n"
           "<VTKFile byte_order=\"LittleEndian\" version=\"0.1\" type=\"StructuredGrid\">\n";
    buf += "<StructuredGrid WholeExtent=\"" + extent + "\">\n";
    buf += "<Piece Extent=\"" + extent + "\">\n";
    buf += "<Points>\n"
           "<DataArray NumberOfComponents=\"3\" offset=\"0\" type=\"Float32\" Name=\"points\" "
           "format=\"appended\"/>\n"
           "</Points>\n"
           "<PointData scalars=\"density\">\n";
    buf += "<DataArray NumberOfComponents=\"1\" offset=\"" + std::to_string(12 * *n + 4) +
           "\" type=\"Float32\" Name=\"density\" format=\"appended\"/>\n";
    buf += "</PointData>\n"
           "</Piece>\n"
           "</StructuredGrid>\n"
           "<AppendedData encoding=\"raw\">\n"
           "_";

    // Steps of the box over n points, the far edge excluded; no points on an
    // axis of extent 0.
    const float dx = n1 > 0 ? (x_max - x_min) / static_cast<float>(n1) : 0.0f;
    const float dy = n2 > 0 ? (y_max - y_min) / static_cast<float>(n2) : 0.0f;
    const float dz = n3 > 0 ? (z_max - z_min) / static_cast<float>(n3) : 0.0f;
    core::put_le_i32(buf, static_cast<int>(12 * *n));
    for (int k = 0; k < n3; ++k)
        for (int j = 0; j < n2; ++j)
            for (int i = 0; i < n1; ++i) {
                const Vec3<float> f{x_min + static_cast<float>(i) * dx,
                                    y_min + static_cast<float>(j) * dy,
                                    z_min + static_cast<float>(k) * dz};
                core::put_le_f32(buf, core::matrix_vector(cell.Cr_Orth_cel, f));
                if (buf.size() >= Chunk_Bytes) file.write(buf);
            }
    core::put_le_i32(buf, static_cast<int>(4 * *n));
    for (std::int64_t p = 0; p < *n; ++p) {
        core::put_le_f32(buf, grid[static_cast<std::size_t>(p)]);
        if (buf.size() >= Chunk_Bytes) file.write(buf);
    }
    buf += "\n</AppendedData>\n</VTKFile>\n";
    file.write(buf);
    file.commit();
}

void Write_Pdb_File(const crystal::Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                    const crystal::Atom_List& atoms, std::string_view stem) {
    static const core::Format cryst1_format("(a6,3f9.3,3f7.2,a11,i4)");
    static const core::Format scale_format("(a6,4x,3f10.6,5x,f10.5)");
    static const core::Format atom_format("(a6,i5,a5,14x,3f8.3,2f6.2,10x,a2)");

    const std::string name = file_name(stem, ".pdb");
    Replacement_File file;
    if (!file.open(name)) return;

    std::vector<std::string> records;
    std::string buf;
    auto put_records = [&](const core::Format& f, std::span<const core::Fmt_Value> values) {
        core::format_write(f, values, records);
        for (const std::string& r : records) {
            buf += r;
            buf.push_back('\n');
        }
        if (buf.size() >= Chunk_Bytes) file.write(buf);
    };

    buf += "TITLE     pdb (protein data bank) file generated by LATTICA\n";
    const std::string symbol(core::trim_right(group.HM_Symbol));
    {
        const core::Fmt_Value v[] = {
            std::string_view("CRYST1"), double(cell.Lengths[0]), double(cell.Lengths[1]),
            double(cell.Lengths[2]),    double(cell.Angles[0]),  double(cell.Angles[1]),
            double(cell.Angles[2]),     std::string_view(symbol), (long long)group.General_Multiplicity};
        put_records(cryst1_format, v);
    }
    buf += "ORIGX1      1.000000  0.000000  0.000000        0.00000\n"
           "ORIGX2      0.000000  1.000000  0.000000        0.00000\n"
           "ORIGX3      0.000000  0.000000  1.000000        0.00000\n";
    static constexpr std::string_view scale_names[] = {"SCALE1", "SCALE2", "SCALE3"};
    for (int r = 0; r < 3; ++r) {
        const core::Fmt_Value v[] = {scale_names[r], double(cell.Orth_Cr_cel(r, 0)),
                                     double(cell.Orth_Cr_cel(r, 1)), double(cell.Orth_Cr_cel(r, 2)),
                                     0.0};
        put_records(scale_format, v);
    }

    // The operators applied: the stored ones, at most the general multiplicity.
    const int op_count =
        std::clamp(group.General_Multiplicity, 0, static_cast<int>(group.Operators.size()));
    const int atom_count =
        std::clamp(atoms.Num_Atoms, 0, static_cast<int>(atoms.Atoms.size()));
    // The distinct images of one atom: at most one per operator, whatever
    // multiplicity the atom record claims.
    std::vector<Vec3<float>> kept;
    kept.reserve(static_cast<std::size_t>(std::max(op_count, 1)));
    long long serial = 0;
    for (int a = 0; a < atom_count; ++a) {
        const crystal::Atom_Record& atom = atoms.Atoms[static_cast<std::size_t>(a)];
        kept.clear();
        const Vec3<float> x = core::Reduce_To_Unit_Cell(atom.Coords);
        kept.push_back(x);
        for (int k = 1; k < op_count; ++k) {
            const Vec3<float> y = core::Reduce_To_Unit_Cell(
                symmetry::Apply_Sym_Op(group.Operators[static_cast<std::size_t>(k)], x));
            const bool held = std::any_of(kept.begin(), kept.end(), [&](const Vec3<float>& p) {
                return same_site(p, y);
            });
            if (!held) kept.push_back(y);
        }
        const std::string symbol_2 = core::fixed(atom.Chem_Symbol, 2);
        const std::string_view symbol_trimmed = core::trim_right(symbol_2);
        for (const Vec3<float>& p : kept) {
            const Vec3<float> c = core::matrix_vector(cell.Cr_Orth_cel, p);
            const core::Fmt_Value v[] = {std::string_view("ATOM  "), ++serial, symbol_trimmed,
                                         double(c[0]), double(c[1]), double(c[2]), 1.0, 0.0,
                                         std::string_view(symbol_2)};
            put_records(atom_format, v);
        }
    }
    file.write(buf);
    file.commit();
}

}  // namespace kestrel::formats
