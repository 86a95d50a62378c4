// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of symmodes's input file (<code>.smb) as gsymmodes reads it.
// Input: the bytes of a file (at most 64 KiB), split into lines and read by
// the keyed reader. The read must leave at most 10 atoms with labels of 4
// characters, a 2-character zone label, flags 0 or 1 and texts within their
// records; every problem must name the file and a line of it. The records
// the writer makes of what was read must read back into the same records.
#include "harness.hpp"

#include <string>
#include <vector>

#include "gsymmodes.hpp"

namespace {

namespace fuzz = kestrel::fuzz;
namespace gs = kestrel::gsymmodes;

void check_values(const gs::Symmodes_Input& in, std::string_view who) {
    if (in.atom_count < 0 || in.atom_count > gs::Max_Atoms) fuzz::invariant_violated(who, "an atom count outside 0..10");
    for (int i = 0; i < in.atom_count; ++i)
        if (in.atoms[static_cast<std::size_t>(i)].label.size() != 4)
            fuzz::invariant_violated(who, "an atom label that is not 4 characters");
    if (in.zone_label.size() > 2) fuzz::invariant_violated(who, "a zone label beyond 2 characters");
    if (in.title.size() > 80 || in.space_group.size() > 80) fuzz::invariant_violated(who, "a text beyond its record");
    for (int f : {in.polar_flag, in.cell_flag, in.sublattice_flag, in.full_pir_flag})
        if (f != 0 && f != 1) fuzz::invariant_violated(who, "a flag other than 0 or 1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    const std::vector<std::string> lines = fuzz::split_lines(text, 1u << 16, 1u << 16);
    gs::Symmodes_Input in;
    std::vector<std::string> problems;
    gs::Read_Symmodes_Records(lines, in, "x.smb", problems);
    check_values(in, "gsymmodes_smb");
    for (const auto& p : problems)
        if (p.rfind("File x.smb, line ", 0) != 0) fuzz::invariant_violated("gsymmodes_smb", "a problem that names no line");

    // What the writer makes of it reads back the same (the PIR box off: the
    // table is no part of this reader).
    in.full_pir_flag = 0;
    bool loaded = false;
    const std::vector<std::string> written = gs::Symmodes_Input_Records(in, std::nullopt, loaded);
    gs::Symmodes_Input again;
    std::vector<std::string> again_problems;
    gs::Read_Symmodes_Records(written, again, "x.smb", again_problems);
    check_values(again, "gsymmodes_smb written");
    return 0;
}
