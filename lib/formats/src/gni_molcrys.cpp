// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/gni_molcrys.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/crystal/geometry.hpp"
#include "kestrel/crystal/molecule_reader.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/gni_items.hpp"
#include "kestrel/formats/gni_structure.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kestrel::formats {

namespace {

// The line as the reader classifies it: cut to 132, left-adjusted, upper case.
std::string classified(const std::string& line) {
    // The cut comes before the shift, so leading blanks use up part of the 132 characters: a
    // keyword that starts after 130 blanks keeps only its first two letters and matches nothing.
    return core::Upper_Case(core::adjustl(core::fixed(line, Gni_Line_Length)));
}

// substr clamps the count to the text's length, so a line shorter than the key compares unequal
// instead of reading past its end. The key must be upper case to match a classified line.
bool begins(const std::string& text, std::string_view key) {
    return std::string_view(text).substr(0, key.size()) == key;
}

// The first line from..last (1-based) that opens a block, or 0.
int next_block_line(std::span<const std::string> lines, int from, int last) {
    // An empty range (from past last) falls straight through to 0. Nothing is clamped here, so the
    // caller must keep from at 1 or more and last within lines.
    for (int k = from; k <= last; ++k)
        if (begins(classified(lines[static_cast<std::size_t>(k - 1)]), "MOLE")) return k;
    return 0;
}

// An empty span counts as finite.
bool finite_all(std::span<const float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

template <class M>
bool finite_matrix(const M& m) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(m(i, j))) return false;
    return true;
}

// Coords_Codes is indexed by the size of Coords, so it must hold at least as many entries. The ok
// in the loop condition stops the scan at the first atom that fails.
bool finite_molecule(const crystal::Molecule& mol) {
    bool ok = finite_all(mol.Centre) && finite_all(mol.Centre_Codes) && finite_all(mol.Angles) &&
              finite_all(mol.Angles_Codes) && finite_all(mol.T_Tensor) && finite_all(mol.T_Codes) &&
              finite_all(mol.L_Tensor) && finite_all(mol.L_Codes) && finite_matrix(mol.S_Tensor) &&
              finite_matrix(mol.S_Codes) && finite_matrix(mol.Rot_Matrix) && finite_all(mol.Biso) &&
              finite_all(mol.Biso_Codes) && finite_all(mol.Occ) && finite_all(mol.Occ_Codes);
    for (std::size_t i = 0; ok && i < mol.Coords.size(); ++i)
        ok = finite_all(mol.Coords[i]) && finite_all(mol.Coords_Codes[i]);
    return ok;
}

// Places mol by the XYZ_FRAME line k; the reason when the line is skipped.
std::string apply_frame(const std::string& line, int k, const crystal::Crystal_Cell& cell,
                        crystal::Molecule& mol) {
    const std::string text = core::adjustl(core::fixed(line, Gni_Line_Length));
    std::array<float, 9> v{};
    // Dropping nine characters removes the keyword itself. The caller has already matched
    // XYZ_FRAME on the same adjusted line, so the text is long enough for substr.
    if (read_plain_numbers(std::string_view(text).substr(9), v).count < 9)
        return " XYZ_FRAME line skipped: it needs nine numbers, the points A, B and O" +
               at_line(k);
    const core::Vec3<float> a{v[0], v[1], v[2]}, b{v[3], v[4], v[5]}, o{v[6], v[7], v[8]};

    // The frame routine reports through the geometry error, which the caller
    // of this reader does not own: it is put back as it was.
    auto& geometry = crystal::crystal_state().geometry_error;
    const core::Module_Error_State saved = geometry;
    // Without this clear, a geometry error left by an earlier call would be read below as a
    // failure of this frame.
    geometry.clear();
    float phi = 0.0f, theta = 0.0f, chi = 0.0f;
    crystal::Frame_Angles_From_Points(a, b, o, cell.Cr_Orth_cel, phi, theta, chi, nullptr, "D");
    // The flag has to be taken before the saved state goes back, because the restore overwrites
    // it.
    const bool failed = geometry.flag;
    geometry = saved;
    if (failed || !std::isfinite(phi) || !std::isfinite(theta) || !std::isfinite(chi))
        return " XYZ_FRAME line skipped: the points A, B and O are coincident or collinear and"
               " span no frame" + at_line(k);

    // The frame's angles are polar (Rz Ry Rz); Euler angles of the same
    // rotation differ by 90 degrees in the first and third angle.
    core::Vec3<float> angles{phi, theta, chi};
    // For Euler angles the polar result 30, 40, 50 becomes -60, 40, 140. Other angle types keep
    // the three values as computed.
    if (mol.Angles_Type == "E") angles = {phi - 90.0f, theta, chi + 90.0f};
    core::Mat3<float> rotation{};
    crystal::Set_Euler_Matrix(mol.Angles_Type, angles[0], angles[1], angles[2], rotation);
    // The molecule is changed only from here on, after every check has passed, so a skipped line
    // leaves the centre and angles that the block gave. Angles and Rot_Matrix are set from the
    // same three values and must stay in step.
    mol.Centre = o;
    mol.Angles = angles;
    mol.Rot_Matrix = rotation;
    mol.Matrix_Set = true;
    mol.Placed = true;
    return {};
}

}  // namespace

// Reads the molecules of one phase into crystal.Mols, pairing each block with the frame line that
// follows it. crystal.Cell must be filled beforehand, since the frame is worked out with its
// orthogonalisation matrix. Mols and N_Mol are replaced together, and only when the phase holds a
// block; the early returns leave them as they were.
void Read_Molcrys_Gni(std::span<const std::string> lines, int line_count,
                      crystal::Molecular_Crystal& crystal, std::optional<int> phase) {
    const core::Module_Error_State entry = formats_state().format_error;
    const int n = std::clamp(line_count, 0, static_cast<int>(lines.size()));
    const std::span<const std::string> held = lines.first(static_cast<std::size_t>(n));

    // The first failure of this call; an error of the caller's stands.
    bool failed = false;
    // Later failures do not replace the first message, and failed is set even when the caller's
    // own error keeps the message from being stored.
    auto fail = [&](const std::string& message) {
        if (!failed && !entry.flag) Set_Format_Error(message);
        failed = true;
    };

    Phase_Block_Table table{};
    int first = 0, last = 0;
    if (!Gni_Phase_Range(held, n, phase.value_or(1), table, first, last)) {
        if (entry.flag) formats_state().format_error = entry;
        return;
    }
    // A phase past the lines held (phase 4 of nothing) is the range 0..0.
    first = std::max(first, 1);
    last = std::min(last, n);
    int block = next_block_line(held, first, last);
    // With no lines held the range is 1..0, which also ends here.
    if (block == 0) return;

    std::vector<crystal::Molecule> mols;
    while (block != 0) {
        crystal::Molecule mol;
        int line = block;
        // line goes in as the block's head and comes back as the last line read, or the line at
        // fault on an error.
        crystal::Read_Molecule_Lines(held, line, last, mol);
        if (crystal::Molecule_Error()) {
            const std::string reason(core::trim_right(crystal::Molecule_Error_Text()));
            fail(reason + (line <= last ? at_line(line)
                                        : " (block of line " + std::to_string(block) +
                                              ": the phase ends at line " + std::to_string(last) + ")"));
            // The faulty molecule is dropped, but those already in mols are still stored after the
            // loop.
            break;
        }
        if (!finite_molecule(mol)) {
            fail(" A number of the molecule block is not finite" + at_line(block));
            break;
        }
        // The frame line, if any, before the next block.
        int next = line + 1;
        block = 0;
        for (int k = next; k <= last; ++k) {
            const std::string text = classified(held[static_cast<std::size_t>(k - 1)]);
            if (begins(text, "XYZ_FRAME")) {
                const std::string skipped = apply_frame(held[static_cast<std::size_t>(k - 1)], k,
                                                        crystal.Cell, mol);
                // A bad frame line is reported without ending the read: the molecule is kept with
                // the placement its block gave.
                if (!skipped.empty()) fail(skipped);
                // The scan stops at the first frame line, so a second one before the next block is
                // ignored.
                next = k + 1;
                break;
            }
            if (begins(text, "MOLE")) {
                block = k;
                break;
            }
            next = k + 1;
        }
        mols.push_back(std::move(mol));
        // After a frame line the next head is still unknown and is searched for here. If the scan
        // ran to the end, next is last + 1 and the search gives 0, which ends the loop.
        if (block == 0) block = next_block_line(held, next, last);
    }
    crystal.Mols = std::move(mols);
    crystal.N_Mol = static_cast<int>(crystal.Mols.size());
    if (entry.flag) formats_state().format_error = entry;
}

}  // namespace kestrel::formats
