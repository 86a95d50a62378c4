// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the structure writers (gni and the CIF report). Input: a
// text (at most 64 KiB) read as gni lines (at most 4096 characters each) by
// Read_Structure_Gni; a structure read without error is written as gni lines
// and read back, and composed as a CIF report in modes 0, 1 and 2. The
// re-read must fail only with a message and keep the group's order; every
// atom row of the CIF holds its eight values unless the row was reported cut.
#include "harness.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/cif_report.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/gni_structure.hpp"
#include "kestrel/formats/gni_write.hpp"

#include <string>
#include <vector>

namespace {

namespace core = kestrel::core;
namespace crystal = kestrel::crystal;
namespace formats = kestrel::formats;
namespace fuzz = kestrel::fuzz;

void check_cif(const std::vector<std::string>& lines, int atoms) {
    if (fuzz::invariant_mode() == fuzz::Invariant_Mode::off || formats::Format_Error_Flag()) return;
    std::size_t k = 0;
    while (k < lines.size() && lines[k] != "    _atom_site_type_symbol") ++k;
    for (int i = 0; i < atoms; ++i) {
        if (++k >= lines.size()) {
            fuzz::invariant_violated("Cif_Template_Lines", "fewer atom rows than atoms");
            return;
        }
        // Blank-separated: the writer passes a label's other characters
        // (control characters included) through as they were read.
        int words = 0;
        const std::string& row = lines[k];
        for (std::size_t p = 0; p < row.size();) {
            const std::size_t b = row.find_first_not_of(' ', p);
            if (b == std::string::npos) break;
            ++words;
            p = row.find(' ', b);
            if (p == std::string::npos) break;
        }
        if (words != 8) fuzz::invariant_violated("Cif_Template_Lines", "an atom row without eight values");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    const std::vector<std::string> lines = fuzz::split_lines(text, 65536, 4096);
    crystal::Crystal_Cell cell;
    kestrel::symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
    formats::Read_Structure_Gni(lines, static_cast<int>(lines.size()), cell, group, atoms);
    if (formats::Format_Error_Flag()) return 0;

    std::vector<std::string> gni;
    formats::Gni_Header_Lines(cell, group, "fuzz", gni);
    formats::Gni_Atom_Table_Lines(std::span<const crystal::Atom_Record>(atoms.Atoms.data(),
                                                                        static_cast<std::size_t>(atoms.Num_Atoms)),
                                  &cell, gni);
    for (std::string& l : gni) l = core::fixed(l, 256);
    crystal::Crystal_Cell cell2;
    kestrel::symmetry::Space_Group_Data group2;
    crystal::Atom_List atoms2;
    formats::Read_Structure_Gni(gni, static_cast<int>(gni.size()), cell2, group2, atoms2);
    if (fuzz::invariant_mode() != fuzz::Invariant_Mode::off) {
        if (formats::Format_Error_Flag() && core::is_blank(formats::Format_Error_Message()))
            fuzz::invariant_violated("Write_GNI", "a re-read failure without a message");
        if (!formats::Format_Error_Flag() && group2.General_Multiplicity != group.General_Multiplicity)
            fuzz::invariant_violated("Write_GNI", "the group read back has another order");
    }

    for (int mode : {0, 1, 2}) {
        formats::Clear_Format_Error();
        std::vector<std::string> cif;
        formats::Cif_Template_Lines(mode, "fuzz", cell, group, atoms, cif);
        check_cif(cif, atoms.Num_Atoms);
    }
    return 0;
}
