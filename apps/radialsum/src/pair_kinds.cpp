// SPDX-License-Identifier: GPL-3.0-or-later
#include "pair_kinds.hpp"
#include "pdf_outputs.hpp"
#include "pdf_calc.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/tables/element_lookup.hpp"

namespace kestrel::radialsum {

// Set_Pdf_Radiation refills this one object, and Calc_Pair_Distribution and Pair_Kind_Columns_Of
// read it afterwards. A refill replaces the vectors, so a reference to a table or an element must
// not be kept across it.
Pair_Kind_Tables& pair_kind_tables() noexcept {
    static Pair_Kind_Tables tables;
    return tables;
}

// The weight is cleared before any test, so each false return leaves 0. Set_Pdf_Radiation relies
// on this: it warns about the atom and carries on with that 0.
bool Atom_Scattering_Weight(int radiation, std::string_view chem_symbol, float& weight) {
    weight = 0.0f;
    if (radiation != 0 && radiation != 1) return false;
    std::string symbol(2, ' ');
    int z = 0;
    tables::Element_Symbol_Of(core::fixed(chem_symbol, 2), symbol, &z);
    if (z <= 0) return false;
    // The scattering length is looked up by the symbol the element table returned, not by the
    // caller's spelling.
    weight = radiation == 0 ? static_cast<float>(z) : tables::Element_Scattering_Length(symbol);
    return true;
}

// The count is formed in double because n (n + 1) would overflow an int from 46,341 atoms on. With
// a limit of 16383 kinds, 180 atoms (16,290 kinds) pass and 181 (16,471) do not.
bool Pair_Codes_Hold(int n, int n_super) noexcept {
    const double kinds = static_cast<double>(n) * (static_cast<double>(n) + 1.0) / 2.0;
    return n <= Pair_Code_Atom_Limit && n_super <= Pair_Code_Atom_Limit && kinds <= Pair_Code_Count_Limit;
}

namespace {

// The element of an atom for its species class: the normalised symbol, or
// the symbol as written when the element table does not know it.
std::string species_key(std::string_view chem_symbol) {
    std::string symbol(2, ' ');
    int z = 0;
    tables::Element_Symbol_Of(core::fixed(chem_symbol, 2), symbol, &z);
    // Unknown symbols keep their own spelling, so two different ones stay two classes although
    // both weigh 0.
    return std::string(core::trim_right(z > 0 ? std::string_view(symbol) : core::trim(chem_symbol)));
}

}  // namespace

// Works in two stages: the memory for all tables is estimated first, then each table gets its atom
// weights, classes, numbered kinds and finally normalised amplitudes. The mean scattering powers
// in b_mean must be set beforehand.
bool Set_Pdf_Radiation(std::string& message, Pair_Kind_Choice choice) {
    message.clear();
    const PDF_Job& job = pdf_job();
    Pair_Kind_Tables& all = pair_kind_tables();
    // The old tables go before any check, so a false return never leaves those of an earlier job
    // in place.
    all = Pair_Kind_Tables{};
    // Each count is the smaller of the declared number and the records present, which keeps the
    // indexing below inside the job's vectors.
    const int np = std::min(job.Num_Patterns, static_cast<int>(job.Patterns.size()));
    const int nf = std::min({job.Num_Phases, static_cast<int>(job.Phases.size()),
                             static_cast<int>(job.Phase_Atoms.size())});
    all.Num_Patterns = std::max(np, 0);
    all.Num_Phases = std::max(nf, 0);
    const auto atom_count = [&](int f) {
        const crystal::Atom_List& atoms = job.Phase_Atoms[static_cast<std::size_t>(f - 1)];
        return std::max(0, std::min(atoms.Num_Atoms, static_cast<int>(atoms.Atoms.size())));
    };
    // Asked once for the estimate and again for the build; both must get the same answer, or the
    // memory checked is not the memory taken.
    const auto by_species = [&](int f) {
        if (choice != Pair_Kind_Choice::automatic) return choice == Pair_Kind_Choice::species_pairs;
        int n_super = 0;
        // A phase without a super-cell list counts as 0 super-cell atoms, so its own atoms alone
        // decide.
        if (static_cast<std::size_t>(f - 1) < job.Supercell_Atoms.size()) {
            const crystal::Atom_List& s = job.Supercell_Atoms[static_cast<std::size_t>(f - 1)];
            n_super = std::max(0, std::min(s.Num_Atoms, static_cast<int>(s.Atoms.size())));
        }
        return !Pair_Codes_Hold(atom_count(f), n_super);
    };
    // Kinds of atom pairs need n^2 / 2 labels, weights and tensors per
    // pattern; kinds of species pairs a class per atom. What they need is
    // checked before any is taken.
    {
        double bytes = 0.0;
        int worst = 0;
        for (int f = 1; f <= nf; ++f) {
            const double n = atom_count(f);
            // One term for each per-kind array of Pair_Kind_Table; a new array there needs its
            // term here.
            const double per_kind = sizeof(std::string) + 32.0 + sizeof(float) + sizeof(crystal::Tensor6) +
                                    sizeof(std::array<float, 2>);
            // The 7021 kinds are 118 * 119 / 2, every unordered pair of 118 elements, an upper
            // estimate that does not grow with the atoms.
            if (by_species(f)) {
                // At most 118 elements: a few kinds; the classes and the
                // symbols of the atoms.
                bytes += np * (n * (sizeof(int) + sizeof(std::string) + 32.0) + 7021.0 * per_kind);
                continue;
            }
            const double kinds = n * (n + 1.0) / 2.0;
            if (n > worst) worst = static_cast<int>(n);
            // The n * n integers are kind_of, stored as a full square: 1000 atoms take 500,500
            // kinds and 1,000,000 integers per pattern.
            bytes += np * (kinds * per_kind + n * n * sizeof(int));
            if (kinds > 2.0e9) {
                message = "Phase " + std::to_string(f) + " has " + std::to_string(static_cast<long>(n)) +
                          " atoms: their pair kinds are more than the kind numbers hold";
                return false;
            }
        }
        const double available = Available_Memory_Bytes();
        if (bytes > available) {
            const double n = worst;
            char count[32];
            std::snprintf(count, sizeof count, "%.0f", n * (n + 1.0) / 2.0);
            message = "The pair kinds of the job (" + std::string(count) + " kinds of the " +
                      std::to_string(worst) + " atoms of its largest phase, for " + std::to_string(np) +
                      (np == 1 ? " pattern" : " patterns") + ") need about " + Memory_Text(bytes) + ", " +
                      Memory_Text(bytes - available) + " more than the " + Memory_Text(available) +
                      " available";
            return false;
        }
    }
    // Sized once for all patterns and phases, so the reference tab below stays valid while its
    // table is filled.
    all.tables.assign(static_cast<std::size_t>(all.Num_Patterns * all.Num_Phases),
                      Pair_Kind_Table{});
    for (int p = 1; p <= np; ++p) {
        const int radiation = job.Patterns[static_cast<std::size_t>(p - 1)].radiation;
        // Tested before the atoms, since Atom_Scattering_Weight also returns false for a bad
        // radiation code and every atom would then be reported as an unknown element.
        if (radiation != 0 && radiation != 1) {
            message = "Don't understand the radiation type";
            return false;
        }
        for (int f = 1; f <= nf; ++f) {
            const PDF_Phase& phase = job.Phases[static_cast<std::size_t>(f - 1)];
            const crystal::Atom_List& atoms = job.Phase_Atoms[static_cast<std::size_t>(f - 1)];
            const int n = atom_count(f);
            Pair_Kind_Table& tab = all.table(p, f);
            std::vector<float> w(static_cast<std::size_t>(n), 0.0f);
            for (int i = 0; i < n; ++i) {
                const crystal::Atom_Record& a = atoms.Atoms[static_cast<std::size_t>(i)];
                if (!Atom_Scattering_Weight(radiation, a.Chem_Symbol,
                                            w[static_cast<std::size_t>(i)]))
                    core::unit_write_record(core::Stdout_Unit,
                                            " => Warning! Atom " +
                                                std::string(core::trim_right(a.Label)) + " (" +
                                                std::string(core::trim_right(a.Chem_Symbol)) +
                                                "): element not in the table, scattering weight 0");
            }
            // The classes whose pairs are the kinds: the atoms themselves, or
            // their species in the order of their first atoms. names[c] and
            // weights[c] belong to class c + 1.
            std::vector<std::string> names;
            std::vector<float> weights;
            if (by_species(f)) {
                // A filled class_of is what makes By_Species() true; the other branch leaves it
                // empty.
                tab.class_of.assign(static_cast<std::size_t>(n), 0);
                for (int i = 0; i < n; ++i) {
                    const std::string key = species_key(atoms.Atoms[static_cast<std::size_t>(i)].Chem_Symbol);
                    // When the key is new, index equals the old size of names, so index + 1 is the
                    // number of the class just added. Atoms Fe, O, O, Fe get classes 1, 2, 2, 1.
                    const auto index = std::find(names.begin(), names.end(), key) - names.begin();
                    if (index == static_cast<std::ptrdiff_t>(names.size())) {
                        names.push_back(key);
                        weights.push_back(w[static_cast<std::size_t>(i)]);
                    }
                    tab.class_of[static_cast<std::size_t>(i)] = static_cast<int>(index) + 1;
                }
            } else {
                // No search for equal names here: two atoms with the same label remain two
                // classes.
                for (int i = 0; i < n; ++i)
                    names.emplace_back(core::trim_right(atoms.Atoms[static_cast<std::size_t>(i)].Label));
                weights = w;
            }
            const int classes = static_cast<int>(names.size());
            // Every unordered pair of classes is a kind; the table is sized by
            // the classes it holds, whatever n_pair_kinds says.
            const int K = classes * (classes + 1) / 2;
            tab.b_pair.assign(static_cast<std::size_t>(K), {0.0f, 0.0f});
            tab.u_pair.assign(static_cast<std::size_t>(K), crystal::Tensor6{});
            tab.amp.assign(static_cast<std::size_t>(K), 0.0f);
            tab.label.assign(static_cast<std::size_t>(K), std::string(20, ' '));
            tab.kind_of = core::Matrix<int>(classes, classes, 0);
            int k = 0;
            for (int i = 0; i < classes; ++i)
                for (int j = 0; j < classes; ++j) {
                    // The mirrored entry was set when the pair was first met. Three classes are
                    // numbered 11, 12, 13, 22, 23, 33 as kinds 1 to 6.
                    if (tab.kind_of(i, j) >= 1) continue;
                    ++k;
                    tab.kind_of(i, j) = k;
                    tab.kind_of(j, i) = k;
                    const auto kk = static_cast<std::size_t>(k - 1);
                    tab.label[kk] = core::fixed(names[static_cast<std::size_t>(i)] + "-" +
                                                    names[static_cast<std::size_t>(j)],
                                                20);
                    // The raw weights stay here, while amp is normalised below. For X-rays, Fe-O
                    // holds 26 and 8 and its amp starts at 208.
                    tab.b_pair[kk] = {weights[static_cast<std::size_t>(i)], weights[static_cast<std::size_t>(j)]};
                    tab.amp[kk] = weights[static_cast<std::size_t>(i)] * weights[static_cast<std::size_t>(j)];
                }
            // An empty phase keeps its empty table and skips the test of the mean, so it does not
            // fail the job.
            if (n == 0) continue;
            // A missing entry becomes NaN, which the finite test below turns into the same refusal
            // as a zero mean.
            const float b = (static_cast<std::size_t>(p) <= phase.b_mean.size())
                                ? phase.b_mean[static_cast<std::size_t>(p - 1)]
                                : std::nanf("");
            // The amplitudes are divided by <b>^2: a phase whose species
            // scatter nothing on average has no G(r) to normalise.
            if (!std::isfinite(b) || b == 0.0f) {
                message = "The mean scattering power of phase " + std::to_string(f) +
                          " for pattern " + std::to_string(p) +
                          " is zero or not set: check the elements of its formula";
                return false;
            }
            // Dividing twice avoids forming b * b, which could underflow or overflow for an
            // extreme mean. With a mean of 15.2, the 208 of Fe-O becomes about 0.90.
            for (float& a : tab.amp) a = a / b / b;
        }
    }
    return true;
}

// The columns the pairs listing prints of table (p, f); none for a table
// that does not exist.
Pair_Kind_Columns Pair_Kind_Columns_Of(int p, int f) {
    Pair_Kind_Columns c;
    const Pair_Kind_Tables& t = pair_kind_tables();
    if (p < 1 || f < 1 || p > t.Num_Patterns || f > t.Num_Phases) return c;
    const std::size_t k = static_cast<std::size_t>((p - 1) + t.Num_Patterns * (f - 1));
    // The pattern and phase counts are set before the memory check, so after a refusal there they
    // can be positive while tables is empty; this test covers that state.
    if (k >= t.tables.size()) return c;
    const Pair_Kind_Table& table = t.tables[k];
    c.label = table.label;
    c.b_pair = table.b_pair;
    c.amp = table.amp;
    return c;
}

}  // namespace kestrel::radialsum
