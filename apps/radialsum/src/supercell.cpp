// SPDX-License-Identifier: GPL-3.0-or-later
// The atoms of a phase's super-cell from its asymmetric unit and group.
#include <array>
#include <cstdio>
#include <string>

#include "job_reader.hpp"
#include "pdf_calc.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/symmetry/orbits.hpp"

namespace kestrel::radialsum {

namespace {

// Expands the asymmetric unit in two stages. First the symmetry images of each atom within one
// cell are collected as temporary records, with the tensor rotated by the image's operator and the
// occupancy turned into that of a single site. Then, once the size has passed the atom limit and
// the memory check, the records are repeated over the na x nb x nc cells with coordinates as
// fractions of the super-cell. The occupancies must arrive scaled as Mult/M for a full site, and
// the matching tolerance is changed for the first stage only.
struct Cell_Atom {
    std::string label;  // 12 characters
    int parent = 0;     // 1-based
    int op = 0;         // 1-based
    // Points into the input list, which must not change while these records are in use.
    const crystal::Atom_Record* source = nullptr;
    core::Vec3<float> x{};
    crystal::Tensor6 u{};
    float occ = 0.0f;
};

// U' = R U R^T with U the symmetric matrix of (11, 22, 33, 12, 13, 23).
crystal::Tensor6 rotate_u(const crystal::Tensor6& v, const core::Mat3<int>& r) {
    const float u[3][3] = {{v[0], v[3], v[4]}, {v[3], v[1], v[5]}, {v[4], v[5], v[2]}};
    float t[3][3]{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0.0f;
            // A quarter turn about z, with rows (0,-1,0), (1,0,0), (0,0,1), takes (1, 2, 3, 0.5,
            // 0, 0) to (2, 1, 3, -0.5, 0, 0).
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) s += static_cast<float>(r(i, k)) * u[k][l] * static_cast<float>(r(j, l));
            t[i][j] = s;
        }
    // U is symmetric and so is the result, so six of the nine elements carry all of it.
    return {t[0][0], t[1][1], t[2][2], t[0][1], t[0][2], t[1][2]};
}

// Two digits with leading zeros, "**" from 100 on (as I2.2 writes it).
std::string two_digits(int n) {
    if (n < 0 || n > 99) return "**";
    char b[3];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

}  // namespace

// A false return leaves S empty and gives the reason in message, when there is one to fill.
bool Build_Supercell_Atoms(const crystal::Atom_List& A, const symmetry::Space_Group_Data& G,
                           const PDF_Phase& P, crystal::Atom_List& S, std::string* message,
                           long long max_atoms) {
    // S is emptied before A is read, so the two must be different lists.
    S = crystal::Atom_List{};
    const int M = G.General_Multiplicity;
    std::vector<Cell_Atom> cell_atoms;
    std::array<core::Vec3<float>, symmetry::Max_Group_Operators> orbit{};
    std::array<int, symmetry::Max_Group_Operators> ops{};
    const int n_atoms = std::min<int>(A.Num_Atoms, static_cast<int>(A.Atoms.size()));
    // Images are told apart with the tolerance the multiplicities were
    // counted with, so that a site written with four decimals (0.3333) gives
    // as many images as its multiplicity says.
    const float saved_epsilon = core::Math_Epsilon();
    core::Set_Math_Epsilon(0.001f);
    for (int a = 0; a < n_atoms; ++a) {
        const crystal::Atom_Record& atom = A.Atoms[static_cast<std::size_t>(a)];
        // Undoes the Mult/M weight, since each image becomes its own record: 4/192 with Mult 4 and
        // M 192 gives 1, and half that occupancy gives 0.5.
        const float factor = atom.Occ / (static_cast<float>(atom.Mult) / static_cast<float>(M));
        int n = 0;
        // orbit and ops run in parallel: entry t holds an image and the 1-based number of the
        // operator that made it.
        symmetry::Orbit_With_Ops(atom.Coords, G, n, orbit, ops, false, true);
        // Eight characters plus "_" and three digits fill the 12 of the cell label.
        const std::string base(core::trim_right(atom.Label).substr(0, 8));
        for (int t = 0; t < n; ++t) {
            Cell_Atom c;
            char num[16];
            std::snprintf(num, sizeof num, "%03d", t + 1);
            c.label = core::fixed(base + "_" + num, 12);
            c.parent = a + 1;
            c.op = ops[static_cast<std::size_t>(t)];
            c.source = &atom;
            c.x = orbit[static_cast<std::size_t>(t)];
            const int op_index = c.op - 1;
            // An operator number outside the group's list leaves the tensor unrotated.
            c.u = (op_index >= 0 && op_index < static_cast<int>(G.Operators.size()))
                      ? rotate_u(atom.Aniso, G.Operators[static_cast<std::size_t>(op_index)].Rotation_Part)
                      : atom.Aniso;
            c.occ = factor;
            cell_atoms.push_back(std::move(c));
        }
    }
    // Restored ahead of the returns below, so that each of them leaves the shared tolerance as it
    // was found.
    core::Set_Math_Epsilon(saved_epsilon);

    const int na = P.supcel[0], nb = P.supcel[1], nc = P.supcel[2];
    // A side below 1 is no error here: the result is true with an empty list.
    if (na < 1 || nb < 1 || nc < 1) return true;
    // The first factor is 64 bits wide, so the product is too. The limit is tested before the
    // total is narrowed to int for the allocation, which relies on max_atoms fitting an int.
    const long long total = static_cast<long long>(cell_atoms.size()) * na * nb * nc;
    if (total > max_atoms) {
        if (message)
            *message = "The super-cell " + std::to_string(na) + " x " + std::to_string(nb) + " x " +
                       std::to_string(nc) + " would hold " + std::to_string(total) +
                       " atoms, more than the " + std::to_string(max_atoms) + " that can be built";
        return false;
    }
    // Each atom record with its label (20 characters, beyond the string's
    // own room) and other texts.
    const double bytes = static_cast<double>(total) * (sizeof(crystal::Atom_Record) + 64.0);
    if (const double available = Available_Memory_Bytes(); bytes > available) {
        if (message)
            *message = "The super-cell " + std::to_string(na) + " x " + std::to_string(nb) + " x " +
                       std::to_string(nc) + " of " + std::to_string(total) + " atoms needs about " +
                       Memory_Text(bytes) + ", " + Memory_Text(bytes - available) + " more than the " +
                       Memory_Text(available) + " available";
        return false;
    }
    bool failed = false;
    crystal::Allocate_Atom_List(static_cast<int>(total), S, &failed);
    if (failed) {
        if (message) *message = "Not enough memory for the " + std::to_string(total) + " atoms of the super-cell";
        S = crystal::Atom_List{};
        return false;
    }
    std::size_t s = 0;
    // The atoms of one cell stay together and the c offset runs fastest over the cells: with 8
    // atoms in a 2 x 1 x 1 super-cell, records 0 to 7 are the first cell and 8 to 15 the second.
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j)
            for (int l = 0; l < nc; ++l)
                for (const Cell_Atom& c : cell_atoms) {
                    crystal::Atom_Record& out = S.Atoms[s++];
                    // Image 3 of "Na1" in cell (1, 0, 0) is "Na1_003_010000". Offsets from 100 on
                    // all read "**", so labels can then repeat; the index slots below still name
                    // the parent and operator.
                    out.Label = core::fixed(std::string(core::trim_right(c.label)) + "_" + two_digits(i) +
                                                two_digits(j) + two_digits(l),
                                            20);
                    out.Chem_Symbol = c.source->Chem_Symbol;
                    out.Scatt_Symbol = c.source->Scatt_Symbol;
                    // An x of 0.25 in the second of two cells becomes (1 + 0.25) / 2 = 0.625.
                    out.Coords = {(static_cast<float>(i) + c.x[0]) / static_cast<float>(na),
                                  (static_cast<float>(j) + c.x[1]) / static_cast<float>(nb),
                                  (static_cast<float>(l) + c.x[2]) / static_cast<float>(nc)};
                    out.Biso = c.source->Biso;
                    // Unlike the coordinates, the tensor is not rescaled to the super-cell.
                    out.Aniso = c.u;
                    out.Aniso_Kind = c.source->Aniso_Kind;
                    out.Thermal_Kind = c.source->Thermal_Kind;
                    out.Occ = c.occ;
                    // Each record is one site, with its symmetry already applied.
                    out.Mult = 1;
                    out.Indices[Supercell_Parent_Slot] = c.parent;
                    out.Indices[Supercell_Operator_Slot] = c.op;
                }
    S.Num_Atoms = static_cast<int>(s);
    return true;
}

}  // namespace kestrel::radialsum
