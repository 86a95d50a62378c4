// SPDX-License-Identifier: GPL-3.0-or-later
// The binary grid file writer: header and values gathered in chunks and
// written through a replacement file.
#include "kestrel/core/grid_file.hpp"

#include "kestrel/core/binary_io.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/replacement_file.hpp"

#include <algorithm>
#include <bit>
#include <limits>

namespace kestrel::core {

// Checks a grid's extents against a size limit and the values held, then writes a fixed header
// followed by the values, first index of the span first. The float and double entry points share
// one template, which runs the check before it opens the file, so a refused grid creates no
// output. The check clamps the caller's extents in place, and the header records the clamped ones.
// Writers return an error message, or an empty string on success.
std::optional<std::int64_t> grid_point_count(std::size_t held, int& n1, int& n2, int& n3,
                                             std::int64_t max_points, const std::string& name,
                                             std::string& error) {
    // Built before the clamping, so a message shows the extents as passed, such as -2 x 4 x 4.
    const std::string extents = std::to_string(n1) + " x " + std::to_string(n2) + " x " +
                                std::to_string(n3);
    n1 = std::max(n1, 0);
    n2 = std::max(n2, 0);
    n3 = std::max(n3, 0);
    const std::int64_t n12 = std::int64_t(n1) * n2;
    // Dividing the limit keeps n12 * n3 from overflowing, and n3 > 0 guards the division. With a
    // limit of 2147483647, 2048 x 1024 x 1024 gives 2097152 > 2097151 and is refused.
    if (n3 > 0 && n12 > max_points / n3) {
        error = "The grid of " + extents + " points is too large for the file: " + name;
        return std::nullopt;
    }
    const std::int64_t n = n12 * n3;
    // A zero extent gives n = 0 and passes even with no values; surplus values are accepted.
    if (static_cast<std::uint64_t>(n) > held) {
        error = "The grid of " + extents + " points holds only " + std::to_string(held) +
                " values: " + name + " not written";
        return std::nullopt;
    }
    return n;
}

namespace {

// The bytes gathered before each write to the file.
constexpr std::size_t Chunk_Bytes = std::size_t(1) << 16;

void put_value(std::string& buf, float v) { put_le_f32(buf, v); }
void put_value(std::string& buf, double v) {
    // The low word goes first: 1.0 is written as 0x00000000, then 0x3FF00000.
    const auto u = std::bit_cast<std::uint64_t>(v);
    put_le_u32(buf, static_cast<std::uint32_t>(u));
    put_le_u32(buf, static_cast<std::uint32_t>(u >> 32));
}

template <class T>
std::string write_grid(std::span<const T> grid, int n1, int n2, int n3,
                       const std::array<float, 3>& lengths, const std::array<float, 3>& angles,
                       std::string_view title, std::string_view stem, std::string_view mode) {
    const std::string_view m = trim_right(mode);
    const bool pgrid = m == "P" || m == "p";
    std::string name(trim_right(stem));
    name += pgrid ? ".pgrid" : ".ggrid";
    std::string error;
    // The 32-bit limit makes the narrowing of the count in the header lossless.
    const auto n = grid_point_count(grid.size(), n1, n2, n3,
                                    std::numeric_limits<std::int32_t>::max(), name, error);
    if (!n) return error;
    Replacement_File file;
    if (!file.open(name)) return "Error opening the file: " + file.name();

    std::string buf;
    buf.reserve(Chunk_Bytes + 16);
    put_le_i32(buf, std::array<int, 4>{3, 0, 0, 0});
    put_fixed_text(buf, title, 79);
    buf.push_back('\n');
    put_le_i32(buf, std::array<int, 8>{pgrid ? 1 : 0, 0, 1, 3, n1, n2, n3, static_cast<int>(*n)});
    put_le_f32(buf, lengths);
    put_le_f32(buf, angles);
    for (std::int64_t p = 0; p < *n; ++p) {
        put_value(buf, grid[static_cast<std::size_t>(p)]);
        // The loop relies on write() leaving buf empty; otherwise earlier values would be
        // repeated.
        if (buf.size() >= Chunk_Bytes) file.write(buf);
    }
    file.write(buf);
    // Results of write() are not examined above, so commit() is where a failed write gets
    // reported.
    if (!file.commit()) return "Error writing the file: " + file.name();
    return {};
}

}  // namespace

std::string write_grid_binary_file(std::span<const float> grid, int n1, int n2, int n3,
                                   const std::array<float, 3>& lengths,
                                   const std::array<float, 3>& angles, std::string_view title,
                                   std::string_view stem, std::string_view mode) {
    return write_grid(grid, n1, n2, n3, lengths, angles, title, stem, mode);
}

// Values take eight bytes each here, while lengths and angles stay single precision.
std::string write_grid_binary_file(std::span<const double> grid, int n1, int n2, int n3,
                                   const std::array<float, 3>& lengths,
                                   const std::array<float, 3>& angles, std::string_view title,
                                   std::string_view stem, std::string_view mode) {
    return write_grid(grid, n1, n2, n3, lengths, angles, title, stem, mode);
}

}  // namespace kestrel::core
