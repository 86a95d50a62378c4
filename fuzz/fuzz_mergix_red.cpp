// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the data-reduction control file (code.red). Input: the bytes
// of a control file (at most 64 KiB), read by both of its readers:
// - mergix's Read_Control_File over the lines in memory (line 1 taken as the
//   title first, as the program does). A stop must carry its lines, the last
//   naming the file and the line; a read that goes through must leave at most
//   24 domains, a twin law only when its block was read, finite values and a
//   cell with a volume when a cell was given.
// - gmergix's reader, over the same lines in memory and through a file
//   (which must agree field for field, unless the file reader refuses with
//   mergix's reader's message); a failure must say why; the lines it writes
//   back must read again without a crash.
#include "harness.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mergix_control.hpp"

namespace {

namespace fuzz = kestrel::fuzz;
namespace mx = kestrel::mergix;

bool finite_all(const float* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

void check_twin(const mx::Twin_Law& t, std::string_view who) {
    if (t.domain_count < 0 || t.domain_count > mx::Max_Twin_Domains)
        fuzz::invariant_violated(who, "a domain count outside 0..24");
    if (t.name.size() > 80 || t.space_group.size() > 40 || t.diffractometer.size() > 20)
        fuzz::invariant_violated(who, "a twin text beyond its width");
}

void check_mergix(const std::vector<std::string>& lines) {
    mx::Mergix_Settings s;
    std::vector<std::string> rest;
    if (!lines.empty()) rest.assign(lines.begin() + 1, lines.end());
    std::size_t next = 0;
    std::vector<std::string> console;
    const auto stop = mx::Read_Control_File(mx::Memory_Lines(rest, next), "x.red", s,
                                            [&](std::string_view l) { console.emplace_back(l); });
    if (stop) {
        if (stop->lines.empty() || stop->message.empty())
            fuzz::invariant_violated("mergix_red", "a stop without its lines");
        else if (stop->lines.back().find("file x.red, line ") == std::string::npos)
            fuzz::invariant_violated("mergix_red", "a stop that names no file and line");
        return;
    }
    check_twin(s.twin, "mergix_red");
    // A block not read leaves the law asked for (the merge stage stops where
    // it would apply it), with its error on the console.
    if (s.twin_given && !s.twin.block_read &&
        std::none_of(console.begin(), console.end(),
                     [](const std::string& l) { return l.rfind(" => Message Error: ", 0) == 0; }))
        fuzz::invariant_violated("mergix_red", "a twin block not read without its error");
    if (!finite_all(s.kvec.data(), 3) || !finite_all(s.transformation.e.data(), 9) || !std::isfinite(s.scale) ||
        !std::isfinite(s.epsilon) || !std::isfinite(s.wavelength) || !std::isfinite(s.warn))
        fuzz::invariant_violated("mergix_red", "a setting that is not finite");
    if (s.cell_given && !(std::isfinite(s.cell.Cell_Volume) && s.cell.Cell_Volume > 0.0f))
        fuzz::invariant_violated("mergix_red", "a cell given without a volume");
    if (s.space_group.size() > 20) fuzz::invariant_violated("mergix_red", "a symbol beyond 20 characters");
}

void check_gmergix(const std::vector<std::string>& lines, std::string_view text) {
    mx::Control_File_Settings s;
    std::string error;
    std::size_t next = 0;
    const bool ok = mx::Read_Mergix_Lines(mx::Memory_Lines(lines, next), s, error);
    if (!ok && error.empty()) fuzz::invariant_violated("mergix_red", "a gmergix read failed without a message");
    check_twin(s.twin, "mergix_red gmergix");
    if (ok && s.twin_given && (s.twin.type < 0 || s.twin.type > 3))
        fuzz::invariant_violated("mergix_red", "gmergix kept a twin type outside 1..3");

    // The file reader must see the same lines.
    const std::string path = fuzz::private_directory("mergix_red") + "/x.red";
    if (fuzz::write_file(path, text)) {
        mx::Control_File_Settings f;
        std::string file_error;
        const bool file_ok = mx::Read_Mergix_Input(path, f, file_error);
        // The file reader also refuses what mergix's reader refuses, with
        // that reader's message naming the file and the line.
        const bool refused_as_mergix = ok && !file_ok && file_error.find("file " + path + ", line ") != std::string::npos;
        if (!refused_as_mergix && (file_ok != ok || file_error != error || !(f == s)))
            fuzz::invariant_violated("mergix_red", "the file and the lines in memory read differently");
    }

    // What gmergix would save reads again.
    const std::vector<std::string> saved = mx::Mergix_Input_Lines(s);
    mx::Control_File_Settings again;
    std::size_t again_next = 0;
    (void)mx::Read_Mergix_Lines(mx::Memory_Lines(saved, again_next), again, error);
    check_twin(again.twin, "mergix_red gmergix");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    // Lines as the stream reader splits them; each reader cuts at 132.
    const std::vector<std::string> lines = fuzz::split_lines(text, 1u << 16, 1u << 16);
    check_mergix(lines);
    check_gmergix(lines, text);
    return 0;
}
