// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the vendor pattern layouts that the importer chooses by the
// file's extension under the format name "PANALYTICAL". Input: the first
// byte picks the extension (0 ".csv", 1 ".udf", 2 ".jcp", 3 ".xrdml", 4
// ".CSV" in capitals, 5 ".Xrdml"); the rest, at most 256 KiB, is the file,
// written into a directory of the process. Invariant (pattern_checks): a
// failure leaves a message; a success at least one point in arrays of npts
// elements, finite values and xmin <= xmax.
#include "harness.hpp"
#include "pattern_checks.hpp"
#include "kestrel/instrument/pattern_import.hpp"

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrel::instrument;
    if (size == 0) return 0;
    static const char* const extensions[] = {".csv", ".udf", ".jcp", ".xrdml", ".CSV", ".Xrdml"};
    const char* const extension = extensions[data[0] % 6];
    const std::string_view body = kestrel::fuzz::as_text(data + 1, size - 1, 262144);
    const std::string path = kestrel::fuzz::private_directory("pattern_vendor") + "/scan" + extension;
    if (!kestrel::fuzz::write_file(path, body)) return 0;
    Diffraction_Pattern p;
    Import_Pattern_File(path, p, "PANALYTICAL");
    kestrel::fuzz::check_pattern(p, "pattern_vendor");
    std::remove(path.c_str());
    return 0;
}
