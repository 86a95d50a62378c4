// SPDX-License-Identifier: GPL-3.0-or-later
// Super-cell atoms from unit-cell atoms given as per-atom arrays: the
// na x nb x nc copies, grouped by cell, with fractional coordinates of the
// super-cell and the cell indices in the labels.
#include <string>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "pdf_fitting.hpp"

namespace kestrel::radialsum {

namespace {
// The label's own part keeps at most 13 characters, so that the underscore
// and the six digits of the cell indices always fit the 20-character label
// and two cells never share a label.
constexpr std::size_t Label_Own_Length = 13;
}  // namespace

int Build_Supercell_From_Arrays(std::span<const std::string> labels, std::span<const std::string> chem_symbols,
                                std::span<const std::string> scatt_symbols,
                                std::span<const std::string> thermal_kinds, std::span<const float> occupancies,
                                std::span<const core::Vec3<float>> positions, std::span<const float> biso,
                                std::span<const crystal::Tensor6> u_values, int n, const PDF_Phase& phase,
                                crystal::Atom_List& atoms) {
    atoms = crystal::Atom_List{};
    const int na = phase.supcel[0], nb = phase.supcel[1], nc = phase.supcel[2];
    if (n < 1 || na < 1 || nb < 1 || nc < 1) {
        crystal::Allocate_Atom_List(0, atoms);
        return 0;
    }
    const auto un = static_cast<std::size_t>(n);
    if (labels.size() < un || chem_symbols.size() < un || scatt_symbols.size() < un || thermal_kinds.size() < un ||
        occupancies.size() < un || positions.size() < un || biso.size() < un || u_values.size() < un) {
        fit_detail::console_line(" => The unit-cell arrays hold fewer than " + std::to_string(n) +
                                 " atoms: no super-cell built");
        return 0;
    }
    const long long total = static_cast<long long>(n) * na * nb * nc;
    if (total > 100000000LL) {
        fit_detail::console_line(" => A super-cell of " + std::to_string(total) + " atoms is too large: no super-cell built");
        return 0;
    }
    bool failed = false;
    crystal::Allocate_Atom_List(static_cast<int>(total), atoms, &failed);
    if (failed) {
        fit_detail::console_line(" => No memory for a super-cell of " + std::to_string(total) + " atoms");
        return 0;
    }
    const float fa = 1.0f / static_cast<float>(na), fb = 1.0f / static_cast<float>(nb),
                fc = 1.0f / static_cast<float>(nc);
    std::size_t s = 0;
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j)
            for (int l = 0; l < nc; ++l)
                for (std::size_t u = 0; u < un; ++u) {
                    crystal::Atom_Record& a = atoms.Atoms[s++];
                    std::string own(core::trim_right(labels[u]));
                    if (own.size() > Label_Own_Length) own.resize(Label_Own_Length);
                    a.Label = core::fixed(own + "_" + core::fmt_int(i, 2, 2) + core::fmt_int(j, 2, 2) +
                                              core::fmt_int(l, 2, 2),
                                          20);
                    a.Chem_Symbol = core::fixed(chem_symbols[u], 2);
                    a.Scatt_Symbol = core::fixed(scatt_symbols[u], 4);
                    a.Thermal_Kind = core::fixed(thermal_kinds[u], 5);
                    a.Coords = {(static_cast<float>(i) + positions[u][0]) * fa,
                                (static_cast<float>(j) + positions[u][1]) * fb,
                                (static_cast<float>(l) + positions[u][2]) * fc};
                    a.Biso = biso[u];
                    a.Aniso = u_values[u];
                    a.Occ = occupancies[u];
                    a.Mult = 1;
                }
    atoms.Num_Atoms = static_cast<int>(s);
    return atoms.Num_Atoms;
}

}  // namespace kestrel::radialsum
