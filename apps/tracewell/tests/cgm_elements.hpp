// SPDX-License-Identifier: GPL-3.0-or-later
// A small reader of binary CGM (ISO 8632-3) for the tests: the element list
// (class, id, parameter bytes) with the polylines' point counts and
// coordinates and the texts, read by the standard's encoding rules (16-bit
// big-endian headers, long form for 31 bytes and more, partitions, padding
// to even lengths; integer and VDC integer precisions as the metafile sets
// them). Depends on nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::tracewell::testing {

struct Cgm_Element {
    int cls = 0, id = 0;
    std::string params;
    std::vector<long> coords;  // POLYLINE, POLYGON: x0 y0 x1 y1 ...; texts: x y
    std::string text;          // TEXT, RESTRICTED TEXT
};

inline long cgm_signed(const std::string& s, std::size_t at, int bytes) {
    long v = 0;
    for (int k = 0; k < bytes; ++k) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(k)]);
    const long sign = 1L << (8 * bytes - 1);
    return (v & sign) ? v - 2 * sign : v;
}

// Empty when the data is not a well-formed binary CGM.
inline std::vector<Cgm_Element> Read_Cgm(const std::string& data) {
    std::vector<Cgm_Element> out;
    int int_bytes = 2, vdc_bytes = 2;
    std::size_t at = 0;
    auto word = [&](std::size_t k) {
        return (static_cast<unsigned>(static_cast<unsigned char>(data[k])) << 8) |
               static_cast<unsigned char>(data[k + 1]);
    };
    while (at + 2 <= data.size()) {
        const unsigned head = word(at);
        at += 2;
        Cgm_Element e;
        e.cls = static_cast<int>(head >> 12);
        e.id = static_cast<int>((head >> 5) & 0x7F);
        std::size_t len = head & 0x1F;
        bool more = false;
        do {
            if (len == 31 || more) {
                if (at + 2 > data.size()) return {};
                const unsigned l = word(at);
                at += 2;
                more = (l & 0x8000) != 0;
                len = l & 0x7FFF;
            }
            if (at + len > data.size()) return {};
            e.params += data.substr(at, len);
            at += len + (len & 1);
            if (!more) break;
        } while (true);
        if (e.cls == 1 && e.id == 4 && e.params.size() >= static_cast<std::size_t>(int_bytes))
            int_bytes = static_cast<int>(cgm_signed(e.params, 0, int_bytes)) / 8;
        if (e.cls == 3 && e.id == 1 && e.params.size() >= static_cast<std::size_t>(int_bytes))
            vdc_bytes = static_cast<int>(cgm_signed(e.params, 0, int_bytes)) / 8;
        if (e.cls == 4 && (e.id == 1 || e.id == 7))
            for (std::size_t k = 0; k + static_cast<std::size_t>(vdc_bytes) <= e.params.size(); k += static_cast<std::size_t>(vdc_bytes))
                e.coords.push_back(cgm_signed(e.params, k, vdc_bytes));
        if (e.cls == 4 && (e.id == 4 || e.id == 5)) {
            // TEXT: point, final flag, string; RESTRICTED TEXT: the box's
            // width and height first.
            const std::size_t skip = e.id == 5 ? 2 * static_cast<std::size_t>(vdc_bytes) : 0;
            const std::size_t p = skip + 2 * static_cast<std::size_t>(vdc_bytes) + 2;
            if (p > e.params.size()) return {};
            for (std::size_t k = 0; k < 2; ++k)
                e.coords.push_back(cgm_signed(e.params, skip + k * static_cast<std::size_t>(vdc_bytes), vdc_bytes));
            if (p < e.params.size()) {
                std::size_t n = static_cast<unsigned char>(e.params[p]);
                std::size_t start = p + 1;
                if (n == 255 && p + 3 <= e.params.size()) {
                    n = word(p + 1) & 0x7FFF;
                    start = p + 3;
                }
                e.text = e.params.substr(start, n);
            }
        }
        out.push_back(std::move(e));
        if (out.back().cls == 0 && out.back().id == 2) break;  // END METAFILE
    }
    return out;
}

}  // namespace kestrel::tracewell::testing
