// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the structure dispatcher and the gni molecular-crystal
// reader. Input: one byte b that chooses the mode word (b % 6: "gni", "GNI",
// "cif", "pcr", "shx", none) and the phase ((b / 6) % 4 + 1, with b's top bit
// phase 0); then a text (at most 64 KiB) read as lines (at most 4096
// characters each). The lines go in a line list (cut to 256 characters) to
// Read_Structure_File and Read_Structure_Lines, and whole to Read_Molcrys_Gni
// after the structure. Every call must end with a message on failure, leave
// counts that match their arrays and no non-finite number in a molecule, and
// never lose a text past column 132 without saying so; a structure read that
// succeeds must give a cell, a group and atoms placed in it.
#include "harness.hpp"
#include "structure_checks.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/gni_molcrys.hpp"
#include "kestrel/formats/gni_structure.hpp"
#include "kestrel/formats/structure_file.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace crystal = kestrel::crystal;
namespace formats = kestrel::formats;
namespace fuzz = kestrel::fuzz;

bool finite_molecule(const crystal::Molecule& m) {
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        ok = ok && std::isfinite(m.Centre[i]) && std::isfinite(m.Angles[i]);
        for (int j = 0; j < 3; ++j) ok = ok && std::isfinite(m.Rot_Matrix(i, j));
    }
    for (const auto& x : m.Coords)
        for (float v : x) ok = ok && std::isfinite(v);
    for (float v : m.Biso) ok = ok && std::isfinite(v);
    for (float v : m.Occ) ok = ok && std::isfinite(v);
    return ok;
}

// structure: whether the call read the crystal's cell and group (the
// molecule reader alone reads neither).
void check_crystal(const char* reader, const crystal::Molecular_Crystal& c, bool structure) {
    if (fuzz::invariant_mode() == fuzz::Invariant_Mode::off) return;
    if (structure) {
        crystal::Atom_List free_atoms;
        free_atoms.Atoms = c.Atoms;
        free_atoms.Num_Atoms = static_cast<int>(c.Atoms.size());
        fuzz::check_structure_read(reader, formats::Format_Error_Flag(), c.Cell, c.SpG, free_atoms);
    }
    if (formats::Format_Error_Flag() && kestrel::core::is_blank(formats::Format_Error_Message()))
        fuzz::invariant_violated(reader, "failure without a message");
    if (c.N_Mol != static_cast<int>(c.Mols.size()) || c.N_Free != static_cast<int>(c.Atoms.size()))
        fuzz::invariant_violated(reader, "counts that do not match the arrays");
    for (const crystal::Molecule& m : c.Mols) {
        if (!finite_molecule(m)) fuzz::invariant_violated(reader, "non-finite molecule value");
        if (!crystal::Molecule_Arrays_Consistent(m))
            fuzz::invariant_violated(reader, "molecule arrays that do not hold its atoms");
    }
    if (formats::Format_Error_Flag() && c.N_Free != 0)
        fuzz::invariant_violated(reader, "free atoms kept after an error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr std::array<const char*, 5> modes{"gni", "GNI", "cif", "pcr", "shx"};
    const std::optional<std::string_view> mode =
        data[0] % 6 < 5 ? std::optional<std::string_view>(modes[data[0] % 6]) : std::nullopt;
    const int phase = (data[0] & 0x80) ? 0 : (data[0] / 6) % 4 + 1;
    const std::string_view text = fuzz::as_text(data + 1, size - 1, 65536);
    const std::vector<std::string> raw = fuzz::split_lines(text, 65536, 4096);

    kestrel::core::File_Line_List list;
    list.Line_Count = static_cast<int>(raw.size());
    for (const std::string& l : raw) list.Lines.push_back(kestrel::core::fixed(l, 256));

    crystal::Crystal_Cell cell;
    kestrel::symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
    formats::Job_Description job;
    formats::Read_Structure_File("fuzz.input", cell, group, atoms, mode, phase, &job, &list);
    fuzz::check_structure_read("Read_Structure_File", formats::Format_Error_Flag(), cell, group, atoms);
    if (fuzz::invariant_mode() != fuzz::Invariant_Mode::off) {
        if (formats::Format_Error_Flag() && kestrel::core::is_blank(formats::Format_Error_Message()))
            fuzz::invariant_violated("Read_Structure_File", "failure without a message");
        if (atoms.Num_Atoms < 0 || atoms.Num_Atoms > static_cast<int>(atoms.Atoms.size()))
            fuzz::invariant_violated("Read_Structure_File", "atom count beyond the list");
        // A refused long line is reported; otherwise a text past column 132
        // is a comment (checked here for gni: "!" or "#" before the cut).
        if (!formats::Format_Error_Flag() && formats::Structure_Format_Of_Mode(mode) == formats::Structure_Format::Gni)
            for (const std::string& l : list.Lines)
                if (!kestrel::core::is_blank(std::string_view(l).substr(132)) &&
                    std::string_view(l).substr(0, 132).find_first_of("!#") == std::string_view::npos)
                    fuzz::invariant_violated("Read_Structure_File", "text past column 132 lost silently");
    }

    crystal::Molecular_Crystal c;
    formats::Read_Structure_Lines("fuzz.input", c, mode, phase, nullptr, &list, "C");
    check_crystal("Read_Structure_Lines", c, true);

    // The molecules of the raw lines after their structure, as the
    // dispatcher reads them but without the cut.
    crystal::Molecular_Crystal whole;
    crystal::Atom_List free_atoms;
    const int n = static_cast<int>(raw.size());
    formats::Read_Structure_Gni(raw, n, whole.Cell, whole.SpG, free_atoms, std::nullopt, phase);
    formats::Read_Molcrys_Gni(raw, n, whole, phase);
    check_crystal("Read_Molcrys_Gni", whole, false);
    // A count above the lines held.
    formats::Read_Molcrys_Gni(raw, n + 5, whole, phase);
    check_crystal("Read_Molcrys_Gni", whole, false);
    return 0;
}
