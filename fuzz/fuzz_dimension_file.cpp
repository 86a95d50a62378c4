// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the refinement program's dimension file kestrel.dim, as
// kestool reads and rewrites it. Input: the bytes of the file (at most
// 64 KiB), written to kestrel.dim in the process's private directory and
// read by Read_Dimension_File; the lines with the values written into them
// are written back (Write_Text_File) and read again: the four limits must
// read back as they were, and no line may be lost.
#include "harness.hpp"

#include <string>

#include "kestool.hpp"

namespace {

namespace kt = kestrel::kestool;
namespace fuzz = kestrel::fuzz;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string path = fuzz::private_directory("dimension_file") + "/kestrel.dim";
    if (!fuzz::write_file(path, text)) return 0;
    const kt::Dimension_File d = kt::Read_Dimension_File(path);
    if (d.lines.size() < 4) fuzz::invariant_violated("dimension_file", "fewer than four lines held");
    const std::vector<std::string> lines = kt::Dimension_File_Lines(d);
    if (lines.size() != d.lines.size()) fuzz::invariant_violated("dimension_file", "the rewrite changed the line count");
    if (!kt::Write_Text_File(path, lines)) return 0;
    const kt::Dimension_File again = kt::Read_Dimension_File(path);
    if (again.lines.size() != lines.size()) fuzz::invariant_violated("dimension_file", "lines lost by the rewrite");
    if (again.values != d.values) fuzz::invariant_violated("dimension_file", "a limit that does not read back");
    return 0;
}
