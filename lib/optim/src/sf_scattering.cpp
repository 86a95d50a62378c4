// SPDX-License-Identifier: GPL-3.0-or-later
// Scattering set-up of the structure-factor module: form factors, lengths,
// species coefficients and the allocation and filling of the tables.
#include "kestrel/optim/sf_scattering.hpp"

#include "kestrel/optim/sf_kernel.hpp"
#include "kestrel/optim/sf_sums.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/tables/anomalous.hpp"
#include "kestrel/tables/element_lookup.hpp"
#include "kestrel/tables/element_table.hpp"
#include "kestrel/tables/xray_form.hpp"

#include <cmath>
#include <new>  // for std::bad_alloc
#include <vector>

namespace kestrel::optim {

namespace {

using crystal::Atom_List;
using crystal::Reflection_List;

// Largest element count of one table: beyond it an allocation is refused as
// a memory failure instead of being attempted.
constexpr std::size_t max_table_elements = std::size_t{1} << 28;

// Does nothing without a unit, so callers may pass their optional straight through. The first
// nonzero status ends the writing and is not reported in the module error.
void write_records(std::optional<int> lun, const std::vector<std::string>& records) {
    if (!lun) return;
    for (const std::string& r : records)
        if (core::unit_write_record(*lun, r) != 0) return;
}

// Resizes v to n zeroed elements; false (v emptied) when memory fails.
template <class T>
bool allocate_zero(std::vector<T>& v, std::size_t n) {
    // Emptying and shrinking first asks for the old storage back before the new block is
    // requested, so a large table need not exist twice. It also leaves v empty on both failure
    // paths.
    v.clear();
    v.shrink_to_fit();
    if (n > max_table_elements) return false;
    try {
        v.assign(n, T{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Grows or shrinks v to n elements when its size differs, keeping the values
// it has; false when memory fails.
template <class T>
bool fit_size(std::vector<T>& v, std::size_t n) {
    // An equal size returns with the values untouched. Set_Xray_Form_Factors relies on this: the
    // f' that set_anomalous_terms has put in AFP must survive its own later fit_size call.
    if (v.size() == n) return true;
    if (n > max_table_elements) return false;
    try {
        // Added elements are zero. If the memory fails, a vector of floats keeps its old size and
        // values, unlike in allocate_zero, which leaves it empty.
        v.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The X-ray table entry of every atom by its scattering symbol (null when
// none), the distinct entries in order of first appearance, their first
// atoms, and the last atom without an entry (-1 when all were found).
struct Species_Search {
    std::vector<const tables::Xray_Form_Entry*> entry;  // per atom
    std::vector<const tables::Xray_Form_Entry*> distinct;
    std::vector<int> first_atom;  // 0-based, per distinct entry
    std::vector<int> species_of;  // 0-based species per atom, -1 when none
    int last_missing = -1;
};

// The result points into the X-ray form table, so that table must be loaded before the call and
// freed only after the last use of the result. Symbols that find entries P, Q, P give two distinct
// entries, first_atom {0, 1} and species_of {0, 1, 0}.
Species_Search find_species(const Atom_List& atoms) {
    const int nat = SF_Atom_Count(atoms);
    Species_Search sp;
    sp.entry.assign(static_cast<std::size_t>(nat), nullptr);
    sp.species_of.assign(static_cast<std::size_t>(nat), -1);
    for (int i = 0; i < nat; ++i) {
        const std::string key = core::Lower_Case(core::fixed(atoms.Atoms[static_cast<std::size_t>(i)].Scatt_Symbol, 4));
        const tables::Xray_Form_Entry* e = tables::find_xray_form(key);
        sp.entry[static_cast<std::size_t>(i)] = e;
        if (e == nullptr) {
            // The search goes on after a miss, so a later miss replaces this index and the message
            // names the last such atom. The species found are still collected, which lets the
            // listing be printed in spite of the error.
            sp.last_missing = i;
            continue;
        }
        // Species are compared by table entry, not by text: two spellings that lead to the same
        // entry count as one species.
        std::size_t k = 0;
        while (k < sp.distinct.size() && sp.distinct[k] != e) ++k;
        if (k == sp.distinct.size()) {
            sp.distinct.push_back(e);
            sp.first_atom.push_back(i);
        }
        sp.species_of[static_cast<std::size_t>(i)] = static_cast<int>(k);
    }
    return sp;
}

// The index must be a valid 0-based atom; callers test last_missing >= 0 first, since -1 would
// become a huge subscript.
std::string missing_species_message(const Atom_List& atoms, int i) {
    return "The Species " +
           core::Lower_Case(core::fixed(atoms.Atoms[static_cast<std::size_t>(i)].Scatt_Symbol, 4)) +
           " was not found";
}

// f', f'' of the anode column nearest to lambda for every atom whose chemical
// symbol is in the anomalous table; the others keep 0.
void set_anomalous_terms(const Atom_List& atoms, float lambda, SF_State& st) {
    const int nat = SF_Atom_Count(atoms);
    // The results of the two fits are not tested here. Instead nat_fit takes the smallest of the
    // atom count and both sizes, so a table that could not grow is filled as far as it reaches and
    // not overrun.
    fit_size(st.AFP, static_cast<std::size_t>(nat));
    fit_size(st.AFPP, static_cast<std::size_t>(nat));
    const int nat_fit = std::min<int>(nat, static_cast<int>(std::min(st.AFP.size(), st.AFPP.size())));
    tables::Load_Anomalous_Table();
    const int column = tables::anomalous_column_nearest(static_cast<double>(lambda));
    for (int i = 0; i < nat_fit; ++i) {
        const std::string sym = core::Lower_Case(core::fixed(atoms.Atoms[static_cast<std::size_t>(i)].Chem_Symbol, 2));
        // An atom without an entry is not written, so it keeps what the tables hold: the zeros of
        // a fresh allocation, or 0 for newly added elements.
        if (const tables::Anomalous_Entry* e = tables::find_anomalous(sym)) {
            st.AFP[static_cast<std::size_t>(i)] = e->Dfp[column];
            st.AFPP[static_cast<std::size_t>(i)] = e->Dfpp[column];
        }
    }
    tables::Free_Anomalous_Table();
}

float form_factor(const tables::Xray_Form_Entry& e, float s2) noexcept {
    return SF_Form_Factor_S2(e.a, e.b, e.c, s2);
}

// The order a1, b1, ... a4, b4, c follows the column heads and takes up the first nine real fields
// of either row format.
void put_coefficients(core::Listing_Records& out, const tables::Xray_Form_Entry& e) {
    for (int k = 0; k < 4; ++k) {
        out.put(e.a[k]);
        out.put(e.b[k]);
    }
    out.put(e.c);
}

// The coefficient table under its title: the species count, the column
// heads and one row per distinct species, `extra(n, atom)` putting the
// radiation's own columns after the coefficients.
template <class Extra>
void coefficient_table(core::Listing_Records& out, std::string_view title, std::string_view heads,
                       const core::Format& row, const Atom_List& atoms, const Species_Search& sp, Extra extra) {
    out.text(title);
    out.blank();
    out.put(static_cast<long long>(sp.distinct.size()));
    out.write(core::Format("('   Number of chemically different species: ',i3)"));
    out.blank();
    out.text(heads);
    for (std::size_t n = 0; n < sp.distinct.size(); ++n) {
        // The row is labelled with the chemical symbol of the first atom of the species, while the
        // coefficients come from the entry its scattering symbol found.
        const auto a = static_cast<std::size_t>(sp.first_atom[n]);
        const std::string sym = core::fixed(atoms.Atoms[a].Chem_Symbol, 2);
        out.put(std::string_view(sym));
        put_coefficients(out, *sp.distinct[n]);
        // The extra columns must be put between the coefficients and the write, because values are
        // matched to the format in the order they are put.
        extra(n, a);
        out.write(row);
    }
    out.blank(3);
}

// The X-ray coefficient table; the two lines on the missing wavelength only
// without lambda.
void xray_table(const Atom_List& atoms, const Species_Search& sp, bool with_lambda,
                const SF_State& st, std::vector<std::string>& records) {
    core::Listing_Records out(&records);
    out.blank();
    out.text("  INFORMATION FROM TABULATED X-RAY SCATTERING FACTORS");
    out.text("  ===================================================");
    out.blank();
    if (!with_lambda) {
        out.text("  Missed lambda, anomalous dipersion corrections not applied   ");
        out.text("  The default wavelength is that of Cu-Kalpha1 spectral line  ");
    }
    out.blank();
    // Eleven reals: the nine coefficients, then f' and f'' of the species' first atom.
    static const core::Format row("(5x,a2,11f9.5)");
    coefficient_table(out, "   ATOMIC SCATTERING FACTOR COEFFICIENTS: {A(i),B(i),I=1,4},C  Dfp  Dfpp ",
                      "   Atom     a1       b1       a2       b2       a3       b3       a4       b4        c      Dfp     Dfpp",
                      row, atoms, sp, [&](std::size_t, std::size_t a) {
                          // The size tests matter because the listing is also made after an error,
                          // and because Set_Xray_Form_Factors does not size AFPP when lambda is
                          // absent. A missing element prints as 0.
                          out.put(a < st.AFP.size() ? st.AFP[a] : 0.0f);
                          out.put(a < st.AFPP.size() ? st.AFPP[a] : 0.0f);
                      });
}

void electron_table_head(std::vector<std::string>& records) {
    core::Listing_Records out(&records);
    out.blank();
    out.text("  INFORMATION FROM TABULATED X-RAY SCATTERING FACTORS (For Electron Diffraction)");
    out.text("  ==============================================================================");
    out.blank();
}

void electron_table_body(const Atom_List& atoms, const Species_Search& sp,
                         std::vector<std::string>& records) {
    core::Listing_Records out(&records);
    out.blank();
    // Nine coefficients and the atomic number, which is read from the species entry, so the extra
    // function ignores the atom index.
    static const core::Format row("(5x,a2,9f9.5,i7)");
    coefficient_table(out, "   ATOMIC SCATTERING FACTOR COEFFICIENTS: {A(i),B(i),I=1,4},C  and Atomic Number ",
                      "   Atom     a1       b1       a2       b2       a3       b3       a4       b4        c       Z",
                      row, atoms, sp,
                      [&](std::size_t n, std::size_t) { out.put(static_cast<long long>(sp.distinct[n]->Z)); });
}

// AF0 shaped for the lists (Nat, Nref) when it is not; false when memory
// fails. A new shape leaves the other list tables out of step, which the
// sums and the set-up detect.
bool fit_af0(SF_State& st, int nat, int nref) {
    // The shape is compared, not just the size: 2 atoms by 6 reflections and 3 by 4 both need 12
    // elements, but their values belong to different pairs. Nat and Nref are stored before the
    // allocation, so they hold the new shape even when it fails.
    if (st.Nat != nat || st.Nref != nref) {
        st.Nat = nat;
        st.Nref = nref;
        return allocate_zero(st.AF0, static_cast<std::size_t>(nat) * static_cast<std::size_t>(nref));
    }
    // With the shape unchanged the storage is reused and the old values stay until the caller
    // overwrites them.
    return fit_size(st.AF0, static_cast<std::size_t>(nat) * static_cast<std::size_t>(nref));
}

// On failure v is left empty and the message is in the module error, so the caller only has to
// return.
bool allocate_named(std::vector<float>& v, std::size_t n, const char* message, SF_State& st) {
    if (allocate_zero(v, n)) return true;
    st.error.set(message);
    return false;
}

}  // namespace

// Leading blanks go first, then the word is cut to three characters and raised: "  neutron"
// becomes "NEU". No mode means X-rays.
std::string SF_Radiation_Word(std::optional<std::string_view> mode) {
    if (!mode) return "XRA";
    return core::Upper_Case(core::fixed(core::adjustl(*mode), 3));
}

// Fills AF0 with f0 + f' for each atom and reflection; f'' stays apart in AFPP. The steps depend
// on their order: f' must be in AFP before the sums, and the form table must stay loaded until the
// listing is made, since the species point into it. A missing species or failed memory skips the
// filling but still reaches the listing and the release of the table.
void Set_Xray_Form_Factors(const Reflection_List& reflex, const Atom_List& atoms,
                           std::optional<float> lambda, std::optional<int> lun) {
    SF_State& st = sf_state();
    st.error.clear();
    const int nat = SF_Atom_Count(atoms);
    const int nref = SF_Reflection_Count(reflex);
    tables::Load_Xray_Form_Table();
    // Without lambda AFP is not reset here: whatever it already holds is added to f0, which is 0
    // after Allocate_Form_Factor_Tables.
    if (lambda) set_anomalous_terms(atoms, *lambda, st);
    const Species_Search sp = find_species(atoms);
    if (sp.last_missing >= 0) {
        st.error.set(missing_species_message(atoms, sp.last_missing));
    } else if (!fit_size(st.AFP, static_cast<std::size_t>(nat)) || !fit_af0(st, nat, nref)) {
        st.error.set("Error on memory for AF0");
    } else {
        // f0 once per species and reflection, then f0 + f' per atom.
        std::vector<float> f0(sp.distinct.size());
        // The exponentials are evaluated per species, not per atom: 100 atoms of 3 species cost 3
        // evaluations for a reflection, not 100.
        for (int r = 0; r < nref; ++r) {
            const float s = reflex.Refs[static_cast<std::size_t>(r)].S;
            const float s2 = s * s;
            for (std::size_t n = 0; n < sp.distinct.size(); ++n) f0[n] = form_factor(*sp.distinct[n], s2);
            // No species index can be -1 here, because a single missing atom would have taken the
            // first branch.
            for (int i = 0; i < nat; ++i)
                st.AF0[SF_Atom_Index(st, i, r)] =
                    f0[static_cast<std::size_t>(sp.species_of[static_cast<std::size_t>(i)])] +
                    st.AFP[static_cast<std::size_t>(i)];
        }
    }
    if (lun) {
        std::vector<std::string> records;
        xray_table(atoms, sp, lambda.has_value(), st, records);
        write_records(lun, records);
    }
    tables::Free_Xray_Form_Table();
}

// Works as the X-ray routine does, but turns each X-ray factor into an electron one through the
// Mott-Bethe relation. It takes no lambda and so does not look up f' itself.
void Set_Electron_Form_Factors(const Reflection_List& reflex, const Atom_List& atoms,
                               std::optional<int> lun) {
    SF_State& st = sf_state();
    st.error.clear();
    const int nat = SF_Atom_Count(atoms);
    const int nref = SF_Reflection_Count(reflex);
    tables::Load_Xray_Form_Table();
    std::vector<std::string> records;
    // The heading goes into the records before the search; the table body follows after the
    // filling, and both are written together.
    if (lun) electron_table_head(records);
    const Species_Search sp = find_species(atoms);
    if (sp.last_missing >= 0) {
        st.error.set(missing_species_message(atoms, sp.last_missing));
    } else if (!fit_size(st.AFP, static_cast<std::size_t>(nat)) || !fit_af0(st, nat, nref)) {
        st.error.set("Error on memory for AF0");
    } else {
        std::vector<float> f0(sp.distinct.size());
        for (int r = 0; r < nref; ++r) {
            const float s = reflex.Refs[static_cast<std::size_t>(r)].S;
            const float s2 = s * s;
            for (std::size_t n = 0; n < sp.distinct.size(); ++n) f0[n] = form_factor(*sp.distinct[n], s2);
            for (int i = 0; i < nat; ++i) {
                const auto n = static_cast<std::size_t>(sp.species_of[static_cast<std::size_t>(i)]);
                // The first argument is the nuclear charge less the X-ray factor: Z = 26, f0 = 20
                // and f' = 0 pass 6. AFP enters with a minus sign because f' is part of the X-ray
                // factor being subtracted.
                st.AF0[SF_Atom_Index(st, i, r)] = SF_Mott_Bethe(
                    static_cast<float>(sp.distinct[n]->Z) - f0[n] - st.AFP[static_cast<std::size_t>(i)], s2);
            }
        }
    }
    if (lun) {
        electron_table_body(atoms, sp, records);
        write_records(lun, records);
    }
    tables::Free_Xray_Form_Table();
}

// Stores the coefficients by species instead of a factor for each reflection, so no reflection
// list is needed. Each atom gets a species number that leads to its row in Species_A, Species_B,
// Species_C and Species_Z.
void Set_Species_Coefficients(const Atom_List& atoms, std::optional<float> lambda,
                              bool electron_case, std::optional<int> lun) {
    SF_State& st = sf_state();
    st.error.clear();
    const int nat = SF_Atom_Count(atoms);
    tables::Load_Xray_Form_Table();
    // Zero stands for no species. The numbers are reset before the search, so when a species is
    // missing every atom is left at 0, while the coefficient tables keep their former contents.
    st.Atom_Species.assign(static_cast<std::size_t>(nat), 0);
    const Species_Search sp = find_species(atoms);
    if (sp.last_missing >= 0) {
        st.error.set(missing_species_message(atoms, sp.last_missing));
        // This early return has to free the form table itself; the normal path does so at the end.
        tables::Free_Xray_Form_Table();
        return;
    }
    // Stored numbers count from 1: the atom with species_of 0 gets 1, and its coefficients are in
    // row 0. Code that reads them must subtract 1.
    for (int i = 0; i < nat; ++i)
        st.Atom_Species[static_cast<std::size_t>(i)] = sp.species_of[static_cast<std::size_t>(i)] + 1;
    const std::size_t ns = sp.distinct.size();
    st.Num_Species = static_cast<int>(ns);
    st.Species_A.assign(ns, {});
    st.Species_B.assign(ns, {});
    st.Species_C.assign(ns, 0.0f);
    st.Species_Z.assign(ns, 0.0f);
    for (std::size_t n = 0; n < ns; ++n) {
        const tables::Xray_Form_Entry& e = *sp.distinct[n];
        for (int k = 0; k < 4; ++k) {
            st.Species_A[n][static_cast<std::size_t>(k)] = e.a[k];
            st.Species_B[n][static_cast<std::size_t>(k)] = e.b[k];
        }
        st.Species_C[n] = e.c;
        st.Species_Z[n] = static_cast<float>(e.Z);
    }
    std::vector<std::string> records;
    if (electron_case) {
        if (lun) {
            electron_table_head(records);
            electron_table_body(atoms, sp, records);
        }
    } else {
        // Lambda counts for X-rays only; in the electron case it is ignored. The terms must be set
        // before the listing, which prints them from AFP and AFPP.
        if (lambda) set_anomalous_terms(atoms, *lambda, st);
        if (lun) xray_table(atoms, sp, lambda.has_value(), st, records);
    }
    write_records(lun, records);
    tables::Free_Xray_Form_Table();
}

// Puts one scattering length per atom in AFP, where the other radiations keep f'. The first atom
// without a length ends the routine: atoms before it already have their new values, and no listing
// is written.
void Set_Neutron_Scattering_Lengths(const Atom_List& atoms, std::optional<int> lun) {
    SF_State& st = sf_state();
    st.error.clear();
    const int nat = SF_Atom_Count(atoms);
    // Done before the element table is loaded, so this return has nothing to free.
    if (!fit_size(st.AFP, static_cast<std::size_t>(nat))) {
        st.error.set("Error on memory for AFP");
        return;
    }
    tables::Load_Element_Table();
    std::vector<std::string> symbols;
    std::vector<float> lengths;
    for (int i = 0; i < nat; ++i) {
        const std::string sym =
            core::fixed(core::Upper_Case(atoms.Atoms[static_cast<std::size_t>(i)].Chem_Symbol), 4);
        const float b = tables::Element_Scattering_Length(sym);
        // A length this close to zero is taken as not found. The absolute value is needed because
        // real lengths can be negative: -0.37 passes, 0.00005 is refused.
        if (std::fabs(b) < 0.0001f) {
            st.error.set("The Fermi Length of Species " + sym + " was not found");
            tables::Free_Element_Table();
            return;
        }
        st.AFP[static_cast<std::size_t>(i)] = b;
        // Gathers the distinct symbols in order of first appearance, for the listing alone; here
        // they are compared as text.
        std::size_t k = 0;
        while (k < symbols.size() && symbols[k] != sym) ++k;
        if (k == symbols.size()) {
            symbols.push_back(sym);
            lengths.push_back(b);
        }
    }
    if (lun) {
        std::vector<std::string> records;
        core::Listing_Records out(&records);
        out.blank();
        out.text("  INFORMATION FROM TABULATED NEUTRON SCATTERING FACTORS");
        out.text("  ===================================================");
        out.blank();
        out.text("  FERMI LENGTHS ");
        out.put(static_cast<long long>(symbols.size()));
        out.write(core::Format("('   Number of chemically different species: ',i3)"));
        out.blank();
        out.text("   Atom     Fermi Length [10^(-12) cm]");
        static const core::Format row("(5x,a4,f15.6)");
        for (std::size_t k = 0; k < symbols.size(); ++k) {
            out.put(std::string_view(symbols[k]));
            out.put(lengths[k]);
            out.write(row);
        }
        out.blank(3);
        write_records(lun, records);
    }
    tables::Free_Element_Table();
}

// Sizes every table for the given lists, then has Create_Form_Factor_Tables fill them. Each failed
// allocation returns at once with its message set, and the tables allocated before it keep their
// new sizes.
void Allocate_Form_Factor_Tables(const Reflection_List& reflex, const Atom_List& atoms,
                                 const symmetry::Space_Group_Data& grp,
                                 std::optional<std::string_view> mode, std::optional<float> lambda,
                                 std::optional<int> lun) {
    SF_State& st = sf_state();
    st.error.clear();
    // Both flags drop before anything is touched, so no early return can leave half-made tables
    // marked as ready.
    st.Tables_Ready = false;
    st.List_Tables_Made = false;
    const int nat = SF_Atom_Count(atoms);
    const int nref = SF_Reflection_Count(reflex);
    const int nops = SF_Operator_Count(grp);
    // The shape is set before the filling, so fit_af0 finds it in agreement and reuses the AF0
    // allocated below.
    st.Nat = nat;
    st.Nref = nref;
    st.Nops = nops;
    // One size per atom and reflection, one per operator and reflection: 10 atoms, 8 operators and
    // 500 reflections give 5000 and 4000 elements.
    const std::size_t an = static_cast<std::size_t>(nat) * static_cast<std::size_t>(nref);
    const std::size_t on = static_cast<std::size_t>(nops) * static_cast<std::size_t>(nref);
    if (!allocate_named(st.AF0, an, "Error on memory for AF0", st)) return;
    if (!allocate_named(st.AFP, static_cast<std::size_t>(nat), "Error on memory for AFP", st)) return;
    if (!allocate_named(st.AFPP, static_cast<std::size_t>(nat), "Error on memory for AFPP", st)) return;
    // These tables share one message, so an error naming HR may come from any of them. The chain
    // stops at the first failure and does not touch the rest.
    if (!allocate_zero(st.HR, on) || !allocate_zero(st.HR1, on) || !allocate_zero(st.HR2, on) ||
        !allocate_zero(st.HR3, on) || !allocate_zero(st.Work_Cos, on) ||
        !allocate_zero(st.Work_Sin, on) || !allocate_zero(st.Lattice, static_cast<std::size_t>(nref))) {
        st.error.set("Error on memory for HR");
        return;
    }
    if (!allocate_named(st.HTR, on, "Error on memory for HTR", st)) return;
    if (!allocate_named(st.TH, an, "Error on memory for TH", st)) return;
    if (!allocate_named(st.Aj, an, "Error in Memory for Aj(h)", st)) return;
    if (!allocate_named(st.Bj, an, "Error in Memory for Bj(h)", st)) return;
    Create_Form_Factor_Tables(reflex, atoms, grp, mode, lambda, lun);
    // The error was cleared on entry and the routines called by the filling report through the
    // same flag, so the tables count as ready only if it is still down.
    if (!st.error.flag) {
        st.Tables_Ready = true;
        st.List_Tables_Made = true;
    }
}

// Fills the tables from the current lists, fitting sizes where they differ, so it can run again
// without a full allocation. It does not set the ready flags; Allocate_Form_Factor_Tables does
// that after it returns.
void Create_Form_Factor_Tables(const Reflection_List& reflex, const Atom_List& atoms,
                               const symmetry::Space_Group_Data& grp,
                               std::optional<std::string_view> mode, std::optional<float> lambda,
                               std::optional<int> lun) {
    SF_State& st = sf_state();
    const std::string word = SF_Radiation_Word(mode);
    const int nat = SF_Atom_Count(atoms);
    const int nref = SF_Reflection_Count(reflex);
    const int nops = SF_Operator_Count(grp);
    const std::size_t on = static_cast<std::size_t>(nops) * static_cast<std::size_t>(nref);
    if (!fit_size(st.HR, on) || !fit_size(st.HTR, on) || !fit_size(st.HR1, on) ||
        !fit_size(st.HR2, on) || !fit_size(st.HR3, on) || !fit_size(st.Work_Cos, on) ||
        !fit_size(st.Work_Sin, on) || !fit_size(st.Lattice, static_cast<std::size_t>(nref))) {
        st.error.set("Error on memory for HR");
        return;
    }
    st.Nops = nops;
    // The tables must have their new sizes before they are filled here, hence the fits above.
    Fill_Rotated_Hkl_Tables(reflex, grp);
    // The two factors multiply: with Centre_Kind 2 and Centring_Count 4 a value of 10 becomes 80.
    // The scaling is done in place, so a table must be filled afresh before it is scaled again or
    // the factor would be applied twice.
    auto scale = [&](std::vector<float>& v) {
        if (grp.Centre_Kind == 2)
            for (float& x : v) x *= 2.0f;
        if (grp.Centring_Count > 1)
            for (float& x : v) x *= static_cast<float>(grp.Centring_Count);
    };
    if (word == "XRA") {
        Set_Xray_Form_Factors(reflex, atoms, lambda, lun);
        // Without lambda the X-ray routine does not size AFPP, so it is fitted here before
        // scaling. AFP is left unscaled because f' has already gone into AF0.
        fit_size(st.AFPP, static_cast<std::size_t>(nat));
        scale(st.AF0);
        scale(st.AFPP);
    } else if (word == "ELE") {
        Set_Electron_Form_Factors(reflex, atoms, lun);
        scale(st.AF0);
        fit_size(st.AFPP, static_cast<std::size_t>(nat));
        // Electrons have no f'' term here, so values left from an earlier X-ray set-up are wiped.
        std::fill(st.AFPP.begin(), st.AFPP.end(), 0.0f);
    } else if (word == "NUC" || word == "NEU") {
        Set_Neutron_Scattering_Lengths(atoms, lun);
        // For neutrons the scattering lengths themselves are in AFP, so that table takes the
        // factor and AF0 is not filled.
        scale(st.AFP);
    }
}

// Set-up without a reflection list: it makes per-atom and per-species data only, so
// List_Tables_Made stays false and the centring factors are not applied.
void Set_Scattering_Factor_Tables(const Atom_List& atoms, std::optional<std::string_view> mode,
                                  std::optional<float> lambda, std::optional<int> lun) {
    SF_State& st = sf_state();
    const std::string word = SF_Radiation_Word(mode);
    st.error.clear();
    st.Tables_Ready = false;
    st.List_Tables_Made = false;
    const auto nat = static_cast<std::size_t>(SF_Atom_Count(atoms));
    // Fresh zeros matter here: atoms that have no anomalous entry, or a call without lambda, then
    // leave f' and f'' at 0.
    if (!allocate_named(st.AFP, nat, "Error on memory for AFP", st)) return;
    if (!allocate_named(st.AFPP, nat, "Error on memory for AFPP", st)) return;
    if (word == "XRA")
        Set_Species_Coefficients(atoms, lambda, false, lun);
    else if (word == "ELE")
        Set_Species_Coefficients(atoms, std::nullopt, true, lun);
    else if (word == "NUC")
        Set_Neutron_Scattering_Lengths(atoms, lun);
    // The set-up routines clear the error on entry, so the flag tells how the one just called
    // ended.
    if (!st.error.flag) st.Tables_Ready = true;
}

// Adds the thermal table to the full set-up. Allocate_Form_Factor_Tables has to come first, since
// it allocates TH and records the shape of the lists.
void Allocate_Tables_With_Thermal(const Reflection_List& reflex, const Atom_List& atoms,
                                  const symmetry::Space_Group_Data& grp,
                                  std::optional<std::string_view> mode, std::optional<float> lambda,
                                  std::optional<int> lun) {
    Allocate_Form_Factor_Tables(reflex, atoms, grp, mode, lambda, lun);
    SF_State& st = sf_state();
    // After an error TH may be empty or the tables incomplete, so the thermal filling is skipped
    // and the error is left for the caller.
    if (st.error.flag) return;
    Fill_Thermal_Table(atoms, reflex);
}

}  // namespace kestrel::optim
