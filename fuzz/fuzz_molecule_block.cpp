// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the molecule block readers. Input: a text (at most 64 KiB)
// read as lines by Read_Molecule_Lines, block after block as the structure
// reader walks a phase, then once more over a range past the lines from a
// line number below 1; and the same bytes as a file, read block after block
// by read_molecule. Every call must end with a message on failure and with a
// consistent molecule on success.
#include "harness.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/molecule_reader.hpp"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace crystal = kestrel::crystal;
namespace fuzz = kestrel::fuzz;

constexpr int fuzz_unit = 21;
constexpr int max_blocks = 64;

// What every call must leave.
void check_outcome(const crystal::Molecule& mol, std::string_view reader) {
    if (crystal::Molecule_Error()) {
        if (kestrel::core::is_blank(crystal::Molecule_Error_Text()))
            fuzz::invariant_violated(reader, "failure without a message");
        return;
    }
    if (mol.N_Atoms < 1 || !crystal::Molecule_Arrays_Consistent(mol))
        fuzz::invariant_violated(reader, "success without consistent atoms");
    if (mol.Coordinates_Type != "C" && mol.Coordinates_Type != "F" &&
        mol.Coordinates_Type != "S" && mol.Coordinates_Type != "Z")
        fuzz::invariant_violated(reader, "success with an unknown coordinate letter");
    if (mol.Placed != mol.Matrix_Set)
        fuzz::invariant_violated(reader, "position read without its matrix");
}

void read_lines(const std::vector<std::string>& lines, int first, int last) {
    const int held = static_cast<int>(lines.size());
    const int end = last < held ? last : held;
    int index = first;
    for (int block = 0; block < max_blocks; ++block) {
        const int given = index;
        crystal::Molecule mol;
        crystal::Read_Molecule_Lines(lines, index, last, mol);
        check_outcome(mol, "Read_Molecule_Lines");
        const int start = given < 1 ? 1 : given;
        if (crystal::Molecule_Error()) {
            if (index < start || (index > end + 1 && index != given))
                fuzz::invariant_violated("Read_Molecule_Lines", "index outside the range on failure");
            return;
        }
        // A block takes its instruction line and at least one atom line.
        if (index < start + 1 || index > end)
            fuzz::invariant_violated("Read_Molecule_Lines", "index outside the range on success");
        if (index <= given) return;  // cannot happen after the check above
    }
}

void read_file(std::string_view text) {
    const std::string path = "/tmp/kestrel_fuzz_molecule_block_" + std::to_string(::getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    if (kestrel::core::unit_open(fuzz_unit, path, kestrel::core::Open_Status::Old,
                                 kestrel::core::Open_Action::Read) == 0) {
        for (int block = 0; block < max_blocks; ++block) {
            crystal::Molecule mol;
            crystal::read_molecule(fuzz_unit, mol);
            check_outcome(mol, "read_molecule");
            if (crystal::Molecule_Error()) break;
        }
        kestrel::core::unit_close(fuzz_unit);
    }
    std::remove(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    const std::vector<std::string> lines = fuzz::split_lines(text, 65536, 65536);
    const int n = static_cast<int>(lines.size());
    read_lines(lines, 1, n);
    read_lines(lines, -3, n + 1000);
    read_file(text);
    return 0;
}
