// SPDX-License-Identifier: GPL-3.0-or-later
// Little-endian packing of the binary structure stream's items, byte by byte
// whatever the machine's order: 32-bit integers and reals, fixed-length
// texts, and the bytes left in a stream, so readers can check a count read
// from a file before allocating for it. Depends on fixed_text.
#pragma once

#include "kestrel/core/fixed_text.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace kestrel::core {

inline void put_le_u32(std::string& buf, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) buf.push_back(static_cast<char>((v >> (8 * k)) & 0xffu));
}
inline void put_le_i32(std::string& buf, int v) { put_le_u32(buf, static_cast<std::uint32_t>(v)); }
inline void put_le_f32(std::string& buf, float v) { put_le_u32(buf, std::bit_cast<std::uint32_t>(v)); }
template <std::size_t N>
void put_le_f32(std::string& buf, const std::array<float, N>& v) {
    for (float x : v) put_le_f32(buf, x);
}
template <std::size_t N>
void put_le_i32(std::string& buf, const std::array<int, N>& v) {
    for (int x : v) put_le_i32(buf, x);
}
// The text blank-padded or cut to n characters.
inline void put_fixed_text(std::string& buf, std::string_view s, std::size_t n) { buf += fixed(s, n); }

inline std::uint32_t get_le_u32(const unsigned char* p) noexcept {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline float get_le_f32(const unsigned char* p) noexcept { return std::bit_cast<float>(get_le_u32(p)); }
inline int get_le_i32(const unsigned char* p) noexcept { return static_cast<int>(get_le_u32(p)); }

// Bytes from the read position to the end, or -1 when the stream cannot
// tell (it cannot seek). The position is left where it was.
inline long long stream_bytes_left(std::istream& in) {
    const std::streampos here = in.tellg();
    if (here == std::streampos(-1)) return -1;
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.clear();
    in.seekg(here);
    if (end == std::streampos(-1) || end < here || !in) {
        in.clear();
        return -1;
    }
    return static_cast<long long>(end - here);
}

}  // namespace kestrel::core
