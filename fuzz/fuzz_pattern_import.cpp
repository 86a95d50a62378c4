// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the pattern importer. Input: the first byte picks the route
// (0 the header-and-intensities layout without a format name, 1 "XYSIGMA" on
// a .xy file, 2 "XYSIGMA" on a .gr file (pair distribution), 3 the ISIS banks
// into four records, 4 "XYSIGMA" with a header buffer and standard deviations,
// 5 a format name read from the first line); the rest, at most 64 KiB, is the
// file, written to a scratch file of the process. Invariant (pattern_checks):
// a failure leaves a message; a success at least one point in arrays of npts
// elements, finite values and xmin <= xmax.
#include "harness.hpp"
#include "pattern_checks.hpp"
#include "kestrel/instrument/pattern_import.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string scratch_path(const char* extension) {
    return "/tmp/kestrel_fuzz_pattern_" + std::to_string(::getpid()) + extension;
}

void check(const kestrel::instrument::Diffraction_Pattern& p) {
    kestrel::fuzz::check_pattern(p, "pattern_import");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrel::instrument;
    if (size == 0) return 0;
    const int route = data[0] % 6;
    std::string_view body = kestrel::fuzz::as_text(data + 1, size - 1, 65536);
    std::string format = "XYSIGMA";
    if (route == 5) format = std::string(kestrel::fuzz::take_line(body).substr(0, 40));

    const std::string path = scratch_path(route == 2 ? ".gr" : ".xy");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
    }
    if (route == 3) {
        std::vector<Diffraction_Pattern> banks(4);
        int n = 4;
        Import_Xysigma_Layout(path, banks, n, "ISIS");
        if (!Pattern_Error())
            for (int k = 0; k < n; ++k) check(banks[static_cast<std::size_t>(k)]);
    } else {
        Diffraction_Pattern p;
        std::string header(256, ' ');
        if (route == 0)
            Import_Pattern_File(path, p);
        else if (route == 4)
            Import_Pattern_File(path, p, format, &header, true);
        else
            Import_Pattern_File(path, p, format);
        // "PANALYTICAL" on this .xy file selects no reader: refused like any
        // read without a point (its layouts have a target of their own).
        check(p);
    }
    std::remove(path.c_str());
    return 0;
}
