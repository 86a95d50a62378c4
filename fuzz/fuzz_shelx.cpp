// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the SHELX and control-file structure readers. Input: a text
// (at most 64 KiB) held as lines of 256 characters, read by Read_Structure_Shx
// and by Read_Structure_Pcr for phases 1, 2 and 21, and what the SHELX reader
// found written back as an instruction template. Every call must leave a
// counted atom list that matches its array, and a message with every error;
// a call that succeeds must give a cell, a group and atoms placed in it.
#include "harness.hpp"
#include "structure_checks.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/pcr_phase.hpp"
#include "kestrel/formats/shelx_read.hpp"
#include "kestrel/formats/shelx_template.hpp"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace formats = kestrel::formats;
namespace fuzz = kestrel::fuzz;

void check_outcome(const kestrel::crystal::Atom_List& atoms, std::string_view reader) {
    if (atoms.Num_Atoms < 0 || static_cast<std::size_t>(atoms.Num_Atoms) != atoms.Atoms.size())
        fuzz::invariant_violated(reader, "atom count differs from the atoms held");
    if (formats::Format_Error_Flag() && kestrel::core::is_blank(formats::Format_Error_Message()))
        fuzz::invariant_violated(reader, "failure without a message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    std::vector<std::string> lines = fuzz::split_lines(text, 65536, kestrel::core::file_line_length);
    for (auto& l : lines) l.resize(kestrel::core::file_line_length, ' ');
    const int n = static_cast<int>(lines.size());

    kestrel::crystal::Crystal_Cell cell;
    kestrel::symmetry::Space_Group_Data group;
    kestrel::crystal::Atom_List atoms;
    formats::Clear_Format_Error();
    formats::Read_Structure_Shx(lines, n, cell, group, atoms);
    check_outcome(atoms, "Read_Structure_Shx");
    fuzz::check_structure_read("Read_Structure_Shx", formats::Format_Error_Flag(), cell, group, atoms);
    if (!formats::Format_Error_Flag()) {
        const std::string path = "/tmp/kestrel_fuzz_shelx_" + std::to_string(::getpid()) + ".ins";
        formats::Write_Shx_Template(path, 2, "fuzz", 0.71073f, 1, cell, group, atoms);
        std::remove(path.c_str());
    }

    for (int phase : {1, 2, 21}) {
        kestrel::crystal::Crystal_Cell pcell;
        kestrel::symmetry::Space_Group_Data pgroup;
        kestrel::crystal::Atom_List patoms;
        formats::Clear_Format_Error();
        formats::Read_Structure_Pcr(lines, n, pcell, pgroup, patoms, std::nullopt, phase);
        check_outcome(patoms, "Read_Structure_Pcr");
        fuzz::check_structure_read("Read_Structure_Pcr", formats::Format_Error_Flag(), pcell, pgroup,
                                   patoms);
    }
    return 0;
}
