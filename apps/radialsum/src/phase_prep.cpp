// SPDX-License-Identifier: GPL-3.0-or-later
// The preparation of a phase of the job: U values, occupancies, super-cell,
// listing, formula, scattering power, number density and pair kinds; the
// normalisation of the concentrations and weights.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "job_reader.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/adp.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/gni_write.hpp"
#include "kestrel/formats/program_end.hpp"
#include "kestrel/symmetry/group_report.hpp"
#include "kestrel/tables/element_lookup.hpp"
#include "pair_kinds.hpp"  // Parse_Chemical_Formula

namespace kestrel::radialsum {

namespace {

using detail::fail;
using detail::listing;
using detail::screen;

// Turns a phase that has been read into one the pair calculation can use, working in place on the
// shared job that pdf_job() returns. Convert_Phase_Atoms comes first: it brings displacements to U
// values and scales the occupancies, and Complete_Phase depends on that scale when it builds the
// super-cell and when it derives a formula from the atoms. Complete_Phase then goes from the
// formula to species fractions, and from these to the mean scattering power and, where a dns is
// given, the number density. A refused phase is reported through fail and a false return, and what
// earlier steps wrote stays.
std::string trimmed(std::string_view s) { return std::string(core::trim_right(s)); }

std::string where(int k) { return "Phase " + std::to_string(k) + ": "; }

// The six-value line of a super-cell atom: T5, A, TR2, 4F12.6, 7F12.5.
std::string supercell_line(const crystal::Atom_Record& a) {
    // Four blanks stand for T5: the text starts in column 5, and label, symbol and two blanks
    // bring the first number's field to column 36.
    std::string line(4, ' ');
    line += "Atom " + core::fixed(a.Label, 20) + core::fixed(a.Scatt_Symbol, 4);
    line += "  ";
    for (float v : {a.Coords[0], a.Coords[1], a.Coords[2], a.Biso}) core::put_fixed(line, v, 12, 6);
    core::put_fixed(line, a.Occ, 12, 5);
    for (float v : a.Aniso) core::put_fixed(line, v, 12, 5);
    return line;
}

}  // namespace

bool Known_Element(std::string_view symbol) {
    std::string s(2, ' ');
    // z starts at 0, so a symbol for which the lookup sets no number counts as unknown.
    int z = 0;
    tables::Element_Symbol_Of(symbol, s, &z);
    return z > 0;
}

// X-rays (0) take the atomic number and neutrons (1) the scattering length of the symbol found by
// the lookup. Another radiation is no failed phase: it shows a message, waits for a line and ends
// the program.
float Species_Scattering_Power(int radiation, std::string_view symbol) {
    std::string s(2, ' ');
    int z = 0;
    tables::Element_Symbol_Of(symbol, s, &z);
    if (radiation == 0) return static_cast<float>(z);
    if (radiation == 1) return tables::Element_Scattering_Length(s);
    screen("");
    screen("  Don't understand the radiation type");
    screen("");
    screen(" => Press <enter> to finish ");
    std::string answer;
    std::getline(std::cin, answer);
    formats::End_Program();
}

// Sums Occ * general_positions per chemical symbol, in the order the symbols first appear. With
// occupancies scaled by Convert_Phase_Atoms this counts atoms per cell: 4/192 for Na and for Cl in
// a group of 192 positions gives "Na4.000Cl4.000".
void Formula_From_Atoms(const crystal::Atom_List& atoms, int general_positions, std::string& formula) {
    std::vector<std::string> symbols;
    std::vector<float> amounts;
    const int n = std::min<int>(atoms.Num_Atoms, static_cast<int>(atoms.Atoms.size()));
    for (int i = 0; i < n; ++i) {
        const crystal::Atom_Record& a = atoms.Atoms[static_cast<std::size_t>(i)];
        // Symbols are compared at a fixed width of two, the same key Complete_Phase uses to count
        // the species of the atom list.
        const std::string s = core::fixed(a.Chem_Symbol, 2);
        const float amount = a.Occ * static_cast<float>(general_positions);
        std::size_t j = 0;
        while (j < symbols.size() && symbols[j] != s) ++j;
        if (j == symbols.size()) {
            symbols.push_back(s);
            amounts.push_back(amount);
        } else {
            amounts[j] += amount;
        }
    }
    std::string f;
    for (std::size_t j = 0; j < symbols.size(); ++j)
        f += trimmed(symbols[j]) + std::string(core::trim(core::fmt_fixed(amounts[j], 10, 3)));
    // The text is set to at least 140 characters, or to the caller's longer length, so readers of
    // the formula must trim it.
    formula = core::fixed(f, std::max<std::size_t>(formula.size(), 140));
}

// k counts from 1. The values are converted in place, so a phase passes through here once, before
// Complete_Phase.
bool Convert_Phase_Atoms(int k) {
    PDF_Job& job = pdf_job();
    const auto ki = static_cast<std::size_t>(k - 1);
    crystal::Atom_List& A = job.Phase_Atoms[ki];
    const crystal::Crystal_Cell& C = job.Phase_Cell[ki];
    const symmetry::Space_Group_Data& G = job.Phase_SpG[ki];
    // Tested before anything else because the scaling below reads the first atom.
    if (A.Num_Atoms < 1 || A.Atoms.empty()) {
        fail(where(k) + "the phase has no atoms");
        return false;
    }
    // Displacements as U values.
    for (int i = 0; i < A.Num_Atoms; ++i) {
        crystal::Atom_Record& a = A.Atoms[static_cast<std::size_t>(i)];
        if (a.Thermal_Kind == "isotr") {
            // The limit is 0.001, not 0: a Biso of 0.0005 is also raised to 0.1. The new value is
            // stored, so the super-cell atoms, which copy Biso, carry it too.
            if (a.Biso <= 0.001f) {
                screen(" => Warning! Atom " + trimmed(a.Label) + " has a zero or negative Biso -> changed to Biso=0.1");
                a.Biso = 0.1f;
            }
            // An isotropic atom gets a full tensor by way of the betas, which depend on the cell,
            // so that later steps can rotate and list it like an anisotropic one.
            a.Aniso = crystal::Convert_Betas_U(crystal::Betas_From_Biso(a.Biso, C), C);
            a.Aniso_Kind = "u_ij";
        } else if (a.Thermal_Kind == "aniso") {
            // Tensors of another kind, u_ij among them, are kept as they are.
            if (a.Aniso_Kind == "beta") a.Aniso = crystal::Convert_Betas_U(a.Aniso, C);
            else if (a.Aniso_Kind == "b_ij") a.Aniso = crystal::Convert_B_U(a.Aniso);
        }
    }
    // Occupancies: the first atom's becomes m1/M. An occupancy of 0 (or
    // a multiplicity of 0) leaves no factor to scale by.
    const crystal::Atom_Record& first = A.Atoms[0];
    const float M = static_cast<float>(G.General_Multiplicity);
    // Written as !(x > 0) so that a NaN is refused along with zero and negative values.
    if (!(first.Occ > 0.0f) || first.Mult < 1 || !(M > 0.0f)) {
        fail(where(k) + "the first atom, " + trimmed(first.Label) +
             ", has occupancy " + std::string(core::trim(core::fmt_fixed(first.Occ, 10, 4))) +
             ": the occupancies cannot be scaled to it");
        return false;
    }
    // The factor is computed before the loop because the loop also rescales the first atom, which
    // it is read from. With Mult 4, M 192 and Occ 0.5 it is 0.0417: the first atom becomes 4/192 =
    // 0.0208 and one of 0.25 becomes 0.0104, so ratios between atoms are kept.
    const float f = static_cast<float>(first.Mult) / M / first.Occ;
    for (int i = 0; i < A.Num_Atoms; ++i) A.Atoms[static_cast<std::size_t>(i)].Occ *= f;
    return true;
}

// Runs the steps in the order they feed each other and stops at the first that fails. It expects
// the atoms as Convert_Phase_Atoms leaves them.
bool Complete_Phase(int k) {
    PDF_Job& job = pdf_job();
    Pdf_Job_Reader_State& reader = pdf_job_reader();
    const auto ki = static_cast<std::size_t>(k - 1);
    crystal::Atom_List& A = job.Phase_Atoms[ki];
    const crystal::Crystal_Cell& C = job.Phase_Cell[ki];
    const symmetry::Space_Group_Data& G = job.Phase_SpG[ki];
    PDF_Phase& P = job.Phases[ki];
    const int M = G.General_Multiplicity;

    // The super-cell.
    std::string why;
    if (!Build_Supercell_Atoms(A, G, P, job.Supercell_Atoms[ki], &why, reader.max_supercell_atoms)) {
        fail(where(k) + P.supcel_where + why);
        return false;
    }

    // The listing.
    const int unit = reader.listing_unit;
    listing("");
    listing(" ==============> Phase " + core::fmt_int(k, 2) + " :");
    listing("");
    const std::string conc = " => Concentration of the phase '" + trimmed(P.title) + "' is " + core::fmt_fixed(P.conc, 5, 2);
    listing(conc);
    screen(conc);
    // A negative unit means there is no listing; these three reports write to the unit directly
    // and so need the test.
    if (unit >= 0) {
        crystal::Print_Crystal_Cell(C, unit);
        symmetry::Print_SpaceGroup_Report(G, unit);
        formats::Write_GNI_Atom_List(A, unit);
    }
    if (job.List_Supercell) {
        listing("");
        listing(" => List of atom positions in the generated super-cell:");
        listing("");
        listing("           Label       ScattFact          X           Y           Z         Biso         Occ         "
                "U(11)       U(22)       U(33)       U(12)       U(13)       U(23)");
        const crystal::Atom_List& S = job.Supercell_Atoms[ki];
        if (unit >= 0)
            for (int s = 0; s < S.Num_Atoms; ++s) listing(supercell_line(S.Atoms[static_cast<std::size_t>(s)]));
    }
    // Flushed here, ahead of the formula and species checks, which can still refuse the phase.
    if (unit >= 0) core::unit_flush(unit);

    // The formula.
    if (!core::is_blank(P.chem_form)) {
        screen(" => The formula you've entered is: " + trimmed(P.chem_form));
    } else {
        // The result is stored in chem_form, so an entered and a calculated formula go through the
        // same parser and checks below.
        Formula_From_Atoms(A, M, P.chem_form);
        screen(" => The calculated formula is: " + trimmed(P.chem_form));
    }

    // The species. A formula the parser refuses leaves the counts unset.
    int ns = -1, ne = -1;
    // The species arrays belong to the job, not to the phase: each call overwrites them. Clearing
    // them keeps species of the previous phase from showing through.
    job.Species_Symbol.fill(std::string(2, ' '));
    job.Species_Amount.fill(0.0f);
    std::string parse_why;
    const bool parsed = Parse_Chemical_Formula(P.chem_form, job.Species_Symbol, job.Species_Amount, &ns, &ne, &parse_why);
    // ns bounds the loops over the species arrays below, so a count beyond their size must be
    // refused here.
    if (!parsed || ns < 0 || ne < 0 || ns > static_cast<int>(job.Species_Symbol.size())) {
        fail(where(k) + "the chemical formula '" + trimmed(P.chem_form) + "' cannot be read" +
             (parse_why.empty() ? std::string(": it holds more than the 20 species that can be read")
                                : ": " + std::string(core::trim(parse_why))));
        return false;
    }

    // 10 (before the weights, whose warnings it explains). The species check.
    std::vector<std::string> seen;
    for (int i = 0; i < A.Num_Atoms; ++i) {
        const std::string s = core::fixed(A.Atoms[static_cast<std::size_t>(i)].Chem_Symbol, 2);
        if (std::find(seen.begin(), seen.end(), s) == seen.end()) seen.push_back(s);
    }
    // Only the numbers of species are compared, not the symbols: a formula SiO2 with Ge and O
    // atoms passes, 2 against 2, and the averages below then follow the formula.
    if (static_cast<int>(seen.size()) != ne) {
        const std::string m1 = "Error: There is a discrepancy in the number of different chemical species.";
        const std::string m2 = "       I've found " + core::fmt_int(ne, 2) + " in chemical formula and " +
                               core::fmt_int(static_cast<long long>(seen.size()), 2) + " on the list in the gni file.";
        formats::Set_Format_Error(m1 + m2);
        fail(m1 + "\n" + m2);
        return false;
    }

    // Species fractions.
    double total = 0.0;
    for (int s = 0; s < ns; ++s) total += job.Species_Amount[static_cast<std::size_t>(s)];
    // With ns at 0 this test is passed, but the loops below then divide nothing and the mean of 0
    // is refused for the first pattern.
    if (ns > 0 && !(total > 0.0)) {
        fail(where(k) + "the amounts of the chemical formula '" + trimmed(P.chem_form) + "' sum to 0");
        return false;
    }
    // An element the table does not know weighs 0 for either radiation.
    for (int s = 0; s < ns; ++s) {
        const std::string& sym = job.Species_Symbol[static_cast<std::size_t>(s)];
        if (!Known_Element(sym))
            screen(" => Warning! Unknown chemical element '" + trimmed(sym) + "' in phase " + std::to_string(k) +
                   ": its scattering power is taken as 0");
    }
    // Symbols that are on the atoms but not in the formula; those in the formula were dealt with
    // by the loop above and are not warned of again.
    for (const std::string& sym : seen)
        if (!Known_Element(sym) && std::find(job.Species_Symbol.begin(), job.Species_Symbol.begin() + ns, sym) ==
                                       job.Species_Symbol.begin() + ns)
            screen(" => Warning! Unknown chemical element '" + trimmed(sym) + "' in phase " + std::to_string(k) +
                   ": its scattering power is taken as 0");

    // Mean scattering power per pattern and the cut radius.
    P.b_mean.assign(static_cast<std::size_t>(job.Num_Patterns), 0.0f);
    for (int i = 0; i < job.Num_Patterns; ++i) {
        const PDF_Pattern& pat = job.Patterns[static_cast<std::size_t>(i)];
        // rcut belongs to the phase, so one pattern with a qbroad, or a delta1 or delta2 of the
        // phase, is enough to set it for all patterns. A value above 0.0001 is kept.
        if ((pat.qbroad > 0.0f || P.delta1 > 0.0f || P.delta2 > 0.0f) && P.rcut <= 1.0e-4f) P.rcut = job.Rmax_All;
        // The mean is weighted by species fraction: for SiO2 and X-rays it is 14 * 1/3 + 8 * 2/3 =
        // 10.
        float b = 0.0f;
        for (int s = 0; s < ns; ++s)
            b += static_cast<float>(job.Species_Amount[static_cast<std::size_t>(s)] / total) *
                 Species_Scattering_Power(pat.radiation, job.Species_Symbol[static_cast<std::size_t>(s)]);
        P.b_mean[static_cast<std::size_t>(i)] = b;
        // The pair amplitudes are divided by its square.
        if (b == 0.0f) {
            // Not only unknown elements lead here: some neutron scattering lengths are negative,
            // so known elements can cancel.
            fail(where(k) + "the mean scattering power of the phase is 0 for pattern " + std::to_string(i + 1) +
                 " (formula '" + trimmed(P.chem_form) + "')");
            return false;
        }
    }

    // Number density.
    if (P.dns < 0.0f) {
        P.rho0 = static_cast<float>(job.Supercell_Atoms[ki].Num_Atoms) / C.Cell_Volume;
    } else {
        // W is the mean atomic weight per atom, not per formula unit: SiO2 gives (28.09 + 2 *
        // 16.00) / 3 = 20.03.
        double W = 0.0;
        for (int s = 0; s < ns; ++s)
            W += job.Species_Amount[static_cast<std::size_t>(s)] / total *
                 tables::Element_Atomic_Weight(job.Species_Symbol[static_cast<std::size_t>(s)]);
        if (!(W > 0.0)) {
            fail(where(k) + "the mean atomic weight of the formula '" + trimmed(P.chem_form) +
                 "' is 0: DNS gives no number density");
            return false;
        }
        // With a dns of 2.2 and W = 20.03 this is 13.249 / 200.3 = 0.0661.
        P.rho0 = static_cast<float>(P.dns * 6.0221 / (W * 10.0));
    }

    // Pair kinds.
    // Kinds of atom pairs; a model of more than 65535 atoms has more than an
    // integer holds (its kinds are those of its species, which the pair
    // kinds count themselves): the count saturates.
    {
        // Unordered pairs of atoms, each atom with itself included: 3 atoms give 6 kinds. The
        // product is formed in 64 bits before it is capped, since 65536 atoms already give
        // 2147516416, above the largest int.
        const long long n = std::max(A.Num_Atoms, 0);
        P.n_pair_kinds = static_cast<int>(std::min<long long>(n * (n + 1) / 2, std::numeric_limits<int>::max()));
    }
    // A reminder only; the phase is still complete.
    if (G.Centre_Kind == 1) {
        screen("");
        screen("     Warning! The space group is acentric, don't forget to fix one of the coordinates");
        screen("");
    }
    return true;
}

// Both sums are checked before either set is divided, so a false return leaves the job unchanged.
// Concentrations of 1 and 3 become 0.25 and 0.75.
bool Normalise_Job_Fractions() {
    PDF_Job& job = pdf_job();
    double conc = 0.0, weight = 0.0;
    for (const PDF_Phase& p : job.Phases) conc += p.conc;
    for (const PDF_Pattern& p : job.Patterns) weight += p.weight;
    // A zero sum has no fractions to give.
    if (!(conc != 0.0) || !std::isfinite(conc)) {
        // A NaN compares unequal to 0, so it is the isfinite test that brings it here.
        fail("The concentrations of the phases sum to 0 (the numbers after the PHASE_ words)");
        return false;
    }
    if (!(weight != 0.0) || !std::isfinite(weight)) {
        fail("The weights of the patterns sum to 0 (the numbers after the PATTERN_ words)");
        return false;
    }
    for (PDF_Phase& p : job.Phases) p.conc = static_cast<float>(p.conc / conc);
    for (PDF_Pattern& p : job.Patterns) p.weight = static_cast<float>(p.weight / weight);
    return true;
}

}  // namespace kestrel::radialsum
