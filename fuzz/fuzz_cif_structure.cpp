// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the CIF readers. Input: a text (at most 64 KiB) read as
// lines by Read_Structure_Cif for phases 1, 2 and 21, by Read_Cif_Atoms over
// a range reaching past the lines, and by every item reader. Each structure
// read must end with a message on failure and, on success, with a cell of
// positive volume, a group that built (closed, its counts consistent) and
// finite, consistent atoms of multiplicity at least 1.
#include "group_checks.hpp"
#include "harness.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/cif_items.hpp"
#include "kestrel/formats/cif_structure.hpp"
#include "kestrel/formats/formats_state.hpp"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

namespace crystal = kestrel::crystal;
namespace formats = kestrel::formats;
namespace fuzz = kestrel::fuzz;

// One NaN or infinity in the occupancy, the isotropic term, the three coordinates or the six
// anisotropic terms is enough to reject the atom; the sigmas of the thermal terms count as much as
// the values.
bool finite_atom(const crystal::Atom_Record& a) {
    if (!std::isfinite(a.Occ) || !std::isfinite(a.Biso) || !std::isfinite(a.Biso_Sigma))
        return false;
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(a.Coords[k])) return false;
    for (int k = 0; k < 6; ++k)
        if (!std::isfinite(a.Aniso[k]) || !std::isfinite(a.Aniso_Sigma[k])) return false;
    return true;
}

// Cell, group and atom list are built anew on each call, so a phase is judged on what its own read
// filled in and not on leftovers of the phase before.
void read_structure(const std::vector<std::string>& lines, int phase) {
    crystal::Crystal_Cell cell;
    kestrel::symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
    formats::Read_Structure_Cif(lines, static_cast<int>(lines.size()), cell, group, atoms,
                                std::nullopt, phase);
    // The error flag decides which rules apply: a failed read owes only a non-blank message, and
    // the return keeps its half-filled results out of the checks below.
    if (formats::Format_Error_Flag()) {
        if (kestrel::core::is_blank(formats::Format_Error_Message()))
            fuzz::invariant_violated("Read_Structure_Cif", "failure without a message");
        return;
    }
    if (atoms.Num_Atoms != static_cast<int>(atoms.Atoms.size()))
        fuzz::invariant_violated("Read_Structure_Cif", "atom count differs from the atoms held");
    // Written as a negated comparison so that a NaN volume fails too; infinity passes the first
    // test and is caught by the second.
    if (!(cell.Cell_Volume > 0.0f) || !std::isfinite(cell.Cell_Volume))
        fuzz::invariant_violated("Read_Structure_Cif", "success with a cell of no positive volume");
    // The full group check runs only when there is at least one operator to check.
    if (group.General_Multiplicity < 1)
        fuzz::invariant_violated("Read_Structure_Cif", "success with a group of no operators");
    else
        fuzz::check_built_group(group, "Read_Structure_Cif");
    for (const auto& a : atoms.Atoms) {
        if (!finite_atom(a)) fuzz::invariant_violated("Read_Structure_Cif", "non-finite atom value");
        if (a.Mult < 1) fuzz::invariant_violated("Read_Structure_Cif", "atom of multiplicity 0");
    }
}

void read_items(const std::vector<std::string>& lines) {
    // With 3 lines, last is 8: each reader has to stop at the end of the vector by itself.
    const int last = static_cast<int>(lines.size()) + 5;
    int first = 0;
    std::array<float, 6> cell{};
    std::array<float, 6> sig{};
    formats::Read_Cif_Cell(lines, first, last, cell, &sig);
    float w = 0;
    // Set back to 0 before each reader, so that every search starts at the top whatever the
    // previous call did to the variable.
    first = 0;
    formats::Read_Cif_Wavelength(lines, first, last, w);
    int z = 0;
    first = 0;
    formats::Read_Cif_Z(lines, first, last, z);
    // One 80-character buffer serves the four text readers in turn, so the later ones start from
    // what the earlier ones left in it.
    std::string text(80, ' ');
    first = 0;
    formats::Read_Cif_Chemical_Name(lines, first, last, text);
    first = 0;
    formats::Read_Cif_Title(lines, first, last, text);
    first = 0;
    formats::Read_Cif_HM(lines, first, last, text);
    first = 0;
    formats::Read_Cif_Hall(lines, first, last, text);
    std::vector<std::string> ops(192, std::string(60, ' '));
    int n = 0;
    first = 0;
    formats::Read_Cif_Symmetry(lines, first, last, n, ops);
    // A full table, n = 192, is still valid.
    if (n < 0 || n > 192) fuzz::invariant_violated("Read_Cif_Symmetry", "count outside the table");
    std::vector<std::string> symbols(10, std::string(2, ' '));
    std::vector<float> counts(10);
    first = 0;
    // n still holds the operator count: after 12 operators, a reader that left n untouched would
    // fail the 0 to 10 check.
    formats::Read_Cif_Formula_Sum(lines, first, last, n, symbols, std::span<float>(counts));
    if (n < 0 || n > 10) fuzz::invariant_violated("Read_Cif_Formula_Sum", "count outside the table");

    crystal::Atom_List atoms;
    first = 0;
    formats::Read_Cif_Atoms(lines, first, last, n, atoms);
    // A text without atoms passes when all three counts are 0.
    if (n != atoms.Num_Atoms || n != static_cast<int>(atoms.Atoms.size()))
        fuzz::invariant_violated("Read_Cif_Atoms", "atom count differs from the atoms held");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    // CIF lines reach 2048 characters; the reader takes them whole.
    const std::vector<std::string> lines = fuzz::split_lines(text, 65536, 2048);
    for (const int phase : {1, 2, 21}) read_structure(lines, phase);
    read_items(lines);
    return 0;
}
