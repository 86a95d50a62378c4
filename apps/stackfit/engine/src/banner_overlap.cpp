// SPDX-License-Identifier: GPL-3.0-or-later
// The program's banner (console and listing) and the check of atoms that
// come too close, within a fundamental layer (with the inverted images of a
// centrosymmetric layer) and between neighbouring layers.
#include <algorithm>  // for std::clamp
#include <array>
#include <cmath>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "engine.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::stackfit {

namespace {

// Both Show_Banner overloads send the same list of fixed-width lines, so the console and the
// listing carry identical text. Check_Overlap works in two stages on the shared model from
// stack_model(): pairs of atoms inside each unique layer, then the gap between layer types joined
// by an enabled transition. It only reads the model, and its findings leave as console messages,
// with no status for the caller. Too many warnings in the first stage end the check before the
// second begins.
constexpr std::size_t Banner_Width = 55;

// Half the spare width goes to the left, rounded down, and the final resize fills the right or
// cuts text longer than the width. A 29-character title leaves 26 spare, so 13 blanks come first.
std::string centred(std::string_view text) {
    const std::size_t pad = text.size() < Banner_Width ? Banner_Width - text.size() : 0;
    std::string s(pad / 2, ' ');
    s += text;
    s.resize(Banner_Width, ' ');
    return s;
}

std::string indented(std::string_view text, std::size_t blanks) {
    std::string s(blanks, ' ');
    s += text;
    s.resize(Banner_Width, ' ');
    return s;
}

// The rule is one blank plus 54 underscores, which matches Banner_Width; the two closing entries
// are truly empty, not padded.
std::vector<std::string> banner_lines() {
    const std::string rule = " " + std::string(54, '_');
    const std::string empty(Banner_Width, ' ');
    return {
        rule,
        empty,
        centred("_______ Stackfit 2015 _______"),
        rule,
        rule,
        empty,
        centred("A computer program based on Layerwave for"),
        centred("refining faulted layered structures"),
        empty,
        indented("Authors of Layerwave:", 5),
        indented("Kestrel developers (layer wavefunction code)", 7),
        empty,
        indented("Authors of Stackfit:", 5),
        indented("Kestrel developers (stacking-fault engine)", 7),
        indented("Kestrel developers (input reader and driver)", 7),
        indented("Kestrel developers (refinement of the model)", 7),
        indented("Kestrel developers (Kestrel suite, GPL-3.0+)", 7),
        empty,
        indented("[version: Oct. 2015]", 19),
        rule,
        "",
        "",
    };
}

// A format may yield several records; they are joined by newlines with none at the end, and no
// records give an empty string.
std::string format_line(std::string_view format, std::initializer_list<core::Fmt_Value> values) {
    const core::Format f(format);
    std::vector<std::string> records;
    core::format_write(f, std::span<const core::Fmt_Value>(values.begin(), values.size()), records);
    std::string line;
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (r > 0) line += '\n';
        line += records[r];
    }
    return line;
}

// Exactly four characters come back, cut or blank-padded, so the warning columns line up.
std::string label4(const std::string& label) {
    std::string s = label.substr(0, 4);
    s.resize(4, ' ');
    return s;
}

}  // namespace

void Show_Banner() {
    for (const std::string& l : banner_lines()) console_line(l);
}

void Show_Banner(int unit) {
    for (const std::string& l : banner_lines()) core::unit_write_record(unit, l);
}

void Check_Overlap() {
    Stack_Model& m = stack_model();
    constexpr double Too_Close = 0.1;      // Angstrom
    constexpr int Report_Limit = 100;
    console_line(" => Checking for conflicts in atomic positions . . .");

    int errors = 0;
    std::array<Vector3, 2 * Max_Layer_Atoms> pos{};
    // The counts are clamped to the array capacities, since they serve directly as loop bounds.
    const int n_unique = std::clamp(m.n_unique, 0, Max_Unique_Layers);
    for (int u = 0; u < n_unique; ++u) {
        const int n = std::clamp(m.layer_atom_count[u], 0, Max_Layer_Atoms);
        if (n == 0) continue;
        const bool centro = m.layer_symmetry[u] == 1;
        for (int a = 0; a < n; ++a) {
            const Vector3& r = m.atom_xyz[u][a];
            pos[a] = {Fold_Unit(r[0]), Fold_Unit(r[1]), r[2]};
            // Images fill slots n to 2n-1, behind the atoms themselves. Slots left over from an
            // earlier, larger layer are not read, because the pair loops stop at L.
            if (centro) pos[n + a] = {Fold_Unit(-r[0]), Fold_Unit(-r[1]), -r[2]};
        }
        const int L = centro ? 2 * n : n;
        for (int l = 0; l < n; ++l) {
            // Starting at l + 1 still pairs an atom with its own image, at slot n + l.
            for (int e = l + 1; e < L; ++e) {
                // Each axis is tested alone, in Angstrom: a difference of 0.02 on an edge of 4
                // gives 0.08 and counts as close.
                if (std::fabs(pos[l][0] - pos[e][0]) * m.cell_a > Too_Close) continue;
                if (std::fabs(pos[l][1] - pos[e][1]) * m.cell_b > Too_Close) continue;
                if (std::fabs(pos[l][2] - pos[e][2]) * m.cell_c > Too_Close) continue;
                const bool image = e >= n;
                // Maps an image back to its atom: with n = 3, slot 4 is the image of atom 1.
                const int K = image ? e - n : e;
                const double occupancy = m.atom_occupancy[u][l] + m.atom_occupancy[u][K];
                // Atoms may share a site up to full occupancy: 0.5 + 0.5 passes, 0.6 + 0.5 is
                // reported. The small margin absorbs rounding.
                if (occupancy - 1.0 <= 1e-4) continue;
                console_line(format_line("(1x,'WARNING: ',2(2a,' (number ',i3,')'))",
                                         {"Atom ", label4(m.atom_label[u][K]),
                                          static_cast<long long>(m.atom_number[u][K]), " and atom ",
                                          label4(m.atom_label[u][l]), static_cast<long long>(m.atom_number[u][l])}));
                console_line(format_line("(10x,a,1x,i2)", {image ? "(inverted) are too close in layer"
                                                                 : "are too close in layer",
                                                           static_cast<long long>(u + 1)}));
                console_line(format_line("(1x,a,g12.5)", {"Their combined occupancy is ", occupancy}));
                // The count runs over all layers, so the 101st warning is still printed before the
                // check stops.
                if (++errors > Report_Limit) {
                    console_line(format_line("(1x,a,i5)", {" => WARNING: Number of errors exceeds ",
                                                           static_cast<long long>(Report_Limit)}));
                    return;
                }
            }
        }
    }

    // Atoms reaching into the next layer are an overlap too: the closing line
    // that says none was found is kept for a check with no warning at all.
    bool layers_overlap = false;
    const int n_types = std::clamp(m.num_layer_types, 0, Max_Layer_Types);
    for (int i = 0; i < n_types; ++i) {
        for (int j = 0; j < n_types; ++j) {
            if (j == i || !m.transition_on[j][i]) continue;
            // unique_of_layer counts from 1; an entry of 0 becomes -1 and is skipped below.
            const int ui = m.unique_of_layer[i] - 1;
            const int uj = m.unique_of_layer[j] - 1;
            if (ui < 0 || ui >= Max_Unique_Layers || uj < 0 || uj >= Max_Unique_Layers) continue;
            // The gap from the top of layer i to the bottom of layer j after the stacking shift;
            // negative means they interpenetrate. With shift 0.2, top 0.15, bottom -0.1 and cell_c
            // 10 it is -0.5, which is reported, while -0.05 would be tolerated.
            const double reach = (m.R_ij[j][i][2] - m.layer_top_z[ui] + m.layer_bottom_z[uj]) * m.cell_c;
            if (reach > -Too_Close) continue;
            layers_overlap = true;
            console_line(format_line("(1x,'WARNING: ',2(a,i3))", {"Atoms from layer", static_cast<long long>(j + 1),
                                                                      " extend into layer",
                                                                      static_cast<long long>(i + 1)}));
        }
    }
    if (errors == 0 && !layers_overlap) console_line(" => No overlap of atoms has been detected");
}

}  // namespace kestrel::stackfit
