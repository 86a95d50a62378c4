// SPDX-License-Identifier: GPL-3.0-or-later
// The species scattering record, the reader of additional scattering data
// and the species data of an atom list.
#include "kestrel/optim/sf_species.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/tables/anomalous.hpp"
#include "kestrel/tables/element_lookup.hpp"
#include "kestrel/tables/element_table.hpp"

#include <algorithm>
#include <cmath>

namespace kestrel::optim {

namespace {

// Fills one scattering record per distinct chemical symbol of an atom list, held as parallel
// arrays that share one index. A reader turns user lines into a second record of the same shape,
// and the set-up lays its non-zero values over the tabulated ones. Both size their record through
// the same allocation routine before writing to it. The set-up loads each table just before its
// lookups, frees it after them or on a failed lookup, and links every matched atom to its species
// by a one-based number. Failures come back through ok and mess.
constexpr std::size_t user_line_length = 132;

// One recognised input line gives one entry, and a line carries just one kind of value. The other
// fields stay zero, which the merge in Set_Scattering_Species takes as "not given". Two lines for
// the same symbol therefore make two entries, and both count towards the limit.
struct User_Entry {
    std::string symb;
    float br = 0, bi = 0, dfp = 0, dfpp = 0;
    float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0}, c = 0;
};

// Only the line is folded to upper case, so the prefix must be passed in upper case or it can
// never match.
bool starts_with_nocase(std::string_view line, std::string_view prefix) {
    if (line.size() < prefix.size()) return false;
    return core::Upper_Case(line.substr(0, prefix.size())) == prefix;
}

// Reads n reals from text; false when one is missing or malformed.
bool read_reals(std::string_view text, float* v, int n) {
    std::vector<core::Fmt_Target> targets;
    // Each target points straight into v, so the caller's array needs room for n floats.
    for (int k = 0; k < n; ++k) targets.emplace_back(&v[k]);
    return core::list_read(text, targets) == 0;
}

// Without a unit nothing is written. The first record that fails ends the output, and the caller
// is not told.
void write_records(std::optional<int> lun, const std::vector<std::string>& records) {
    if (!lun) return;
    for (const std::string& r : records)
        if (core::unit_write_record(*lun, r) != 0) return;
}

}  // namespace

// A negative n gives empty arrays while Num keeps the value passed, so test Num > 0 before using
// it as a size.
void Allocate_Scattering_Species(int n, Scattering_Species& species) {
    const auto m = static_cast<std::size_t>(std::max(n, 0));
    species = Scattering_Species{};
    species.Num = n;
    species.Symb.assign(m, std::string(6, ' '));
    species.Br.assign(m, 0.0f);
    species.Bi.assign(m, 0.0f);
    species.Dfp.assign(m, 0.0f);
    species.Dfpp.assign(m, 0.0f);
    tables::Xray_Form_Entry blank{};
    // Key is a fixed field of characters without a terminator. Blanks make an entry that is not
    // yet filled print as spaces.
    std::fill(std::begin(blank.Key), std::end(blank.Key), ' ');
    species.Xcoef.assign(m, blank);
}

// Lines without a known prefix are skipped. The prefix may be in any case, but the symbol keeps
// its case, and that matters when it is matched later. Values are gathered in a local list first,
// so on an error the caller gets an empty record, not half of one.
void Read_Additional_Form_Factors(const core::File_Line_List& lines, Scattering_Species& additional,
                                  bool& ok, std::string& mess) {
    additional = Scattering_Species{};
    ok = true;
    mess.clear();
    std::vector<User_Entry> entries;
    int found = 0;
    // The declared count is held to the lines really present, and a negative count reads as zero.
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(lines.Line_Count, 0)), lines.Lines.size());
    for (std::size_t n = 0; n < count; ++n) {
        std::string line = core::adjustl(lines.Lines[n]);
        // Text past the limit is dropped before parsing, so a value that crosses it is cut and one
        // beyond it counts as missing.
        if (line.size() > user_line_length) line.resize(user_line_length);
        struct Kind {
            const char* prefix;
            int values;
            const char* message;
        };
        // The position in this array matters: the branches further down compare kind with the
        // addresses of the first two elements to choose where the values go. No prefix begins
        // another, so at most one can match a line.
        static const Kind kinds[3] = {
            {"B_", 2, "Error reading scattering length on line containing: "},
            {"DELT_", 2, "Error reading anomalous scattering terms on line containing: "},
            {"XCOEFF_", 9, "Error reading X-ray scattering coefficients on line containing: "}};
        const Kind* kind = nullptr;
        for (const Kind& k : kinds)
            if (starts_with_nocase(line, k.prefix)) kind = &k;
        if (kind == nullptr) continue;
        // The symbol runs to the first blank of the line and the values
        // follow it; a line without a blank has a symbol and no values.
        const std::size_t plen = std::string_view(kind->prefix).size();
        const std::size_t blank = line.find(' ');
        const std::size_t symbol_end = blank == std::string::npos ? line.size() : blank;
        User_Entry e;
        // The symbol is cut to four characters. For "XCOEFF_Fe+3 ..." the prefix is 7 long and the
        // blank is at 11, so the 4 characters "Fe+3" are taken. A blank right after the prefix
        // gives an empty symbol.
        e.symb = symbol_end > plen ? line.substr(plen, std::min<std::size_t>(symbol_end - plen, 4)) : "";
        const std::string_view values =
            blank == std::string::npos ? std::string_view{} : std::string_view(line).substr(blank);
        // Nine is the largest count in kinds; a kind with more values needs a longer array.
        float v[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        if (!read_reals(values, v, kind->values)) {
            ok = false;
            mess = std::string(kind->message) + std::string(core::trim_right(line));
            return;
        }
        if (kind == &kinds[0]) {
            e.br = v[0];
            e.bi = v[1];
        } else if (kind == &kinds[1]) {
            e.dfp = v[0];
            e.dfpp = v[1];
        } else {
            // The input order is the four a, then the four b, then c. The listing written by
            // Set_Scattering_Species pairs them instead as a1 b1 a2 b2, so its rows cannot be
            // pasted back as input.
            std::copy(v, v + 4, e.a);
            std::copy(v + 4, v + 8, e.b);
            e.c = v[8];
        }
        // Every line is read (a later bad line is reported as such), but
        // no more entries are held than the limit and one.
        ++found;
        if (entries.size() <= static_cast<std::size_t>(Max_Additional_Species)) entries.push_back(e);
    }
    if (found > Max_Additional_Species) {
        ok = false;
        mess = "The number of additional scattering factors is limited to " +
               core::fmt_int(Max_Additional_Species, 3) + " !!!";
        return;
    }
    if (entries.empty()) return;
    Allocate_Scattering_Species(static_cast<int>(entries.size()), additional);
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const User_Entry& e = entries[j];
        additional.Symb[j] = core::fixed(e.symb, 6);
        additional.Br[j] = e.br;
        additional.Bi[j] = e.bi;
        additional.Dfp[j] = e.dfp;
        additional.Dfpp[j] = e.dfpp;
        tables::Xray_Form_Entry& x = additional.Xcoef[j];
        const std::string key = core::fixed(e.symb, 4);
        // The key is exactly four characters wide, as Key must be, and no terminator is copied.
        std::copy(key.begin(), key.end(), x.Key);
        std::copy(e.a, e.a + 4, x.a);
        std::copy(e.b, e.b + 4, x.b);
        x.c = e.c;
        // The merge does not copy Z, so this zero never replaces the atomic number of a species.
        x.Z = 0;
    }
}

// Besides filling species, this changes the atoms: the first pass hands Chem_Symbol and Z to the
// element lookup, and a later pass sets Indices[0]. If a lookup fails midway, earlier atoms have
// already been through the first pass, but no index has been written. mess is set only on failure,
// so look at ok first.
void Set_Scattering_Species(crystal::Atom_List& atoms, Scattering_Species& species, bool& ok,
                            std::string& mess, std::optional<float> lambda,
                            std::optional<int> lun, const Scattering_Species* additional) {
    species = Scattering_Species{};
    ok = true;
    const int nat = std::clamp(atoms.Num_Atoms, 0, static_cast<int>(atoms.Atoms.size()));
    std::vector<std::string> symbols;   // upper-case chemical symbol, 4 characters
    std::vector<std::string> scatt;     // scattering symbol of the first atom
    std::vector<float> lengths;
    tables::Load_Element_Table();
    for (int i = 0; i < nat; ++i) {
        crystal::Atom_Record& a = atoms.Atoms[static_cast<std::size_t>(i)];
        // Folding the case and padding to a fixed width makes "fe" and "FE" one species.
        const std::string sym = core::fixed(core::Upper_Case(a.Chem_Symbol), 4);
        tables::Element_Symbol_Of(sym, a.Chem_Symbol, &a.Z);
        const float b = tables::Element_Scattering_Length(sym);
        // A length this close to zero is the sign of an unknown element, so the test is on size
        // and not on equality.
        if (std::fabs(b) < 0.0001f) {
            ok = false;
            mess = "The Fermi Length of Species " + sym + " was not found";
            tables::Free_Element_Table();
            return;
        }
        // Species are numbered in order of first appearance, and the three lists grow together so
        // that one index serves them all. The scattering symbol kept here, from the first atom,
        // selects the X-ray coefficients.
        if (std::find(symbols.begin(), symbols.end(), sym) == symbols.end()) {
            symbols.push_back(sym);
            scatt.push_back(core::fixed(a.Scatt_Symbol, 4));
            lengths.push_back(b);
        }
    }
    tables::Free_Element_Table();
    const int n = static_cast<int>(symbols.size());
    Allocate_Scattering_Species(n, species);
    for (int j = 0; j < n; ++j) species.Br[static_cast<std::size_t>(j)] = lengths[static_cast<std::size_t>(j)];

    // Without a wavelength the anomalous terms keep the zeros set by the allocation.
    if (lambda) {
        tables::Load_Anomalous_Table();
        const int column = tables::anomalous_column_nearest(static_cast<double>(*lambda));
        for (int j = 0; j < n; ++j) {
            const auto k = static_cast<std::size_t>(j);
            // A species missing from this table keeps zero terms and is no error, unlike a missing
            // length or form factor.
            if (const tables::Anomalous_Entry* e =
                    tables::find_anomalous(core::Lower_Case(symbols[k].substr(0, 2)))) {
                species.Dfp[k] = e->Dfp[column];
                species.Dfpp[k] = e->Dfpp[column];
            }
        }
        tables::Free_Anomalous_Table();
    }

    tables::Load_Xray_Form_Table();
    for (int j = 0; j < n; ++j) {
        const auto k = static_cast<std::size_t>(j);
        std::string key = core::Lower_Case(scatt[k]);
        // A symbol with a site number and no charge falls back to the element.
        if (key.find_first_of("+-") == std::string::npos && core::len_trim(key) > 2)
            key = core::fixed(core::Lower_Case(symbols[k].substr(0, 2)), 4);
        const tables::Xray_Form_Entry* e = tables::find_xray_form(key);
        if (e == nullptr) {
            ok = false;
            mess = "Error: X-ray scattering form factor coefficients not found for " + key;
            tables::Free_Xray_Form_Table();
            return;
        }
        // The entry is copied because the table is freed after the loop and the pointer must not
        // outlive it.
        species.Xcoef[k] = *e;
    }
    tables::Free_Xray_Form_Table();

    for (int i = 0; i < nat; ++i) {
        crystal::Atom_Record& a = atoms.Atoms[static_cast<std::size_t>(i)];
        const std::string sym = core::fixed(core::Upper_Case(a.Chem_Symbol), 4);
        const auto k = static_cast<std::size_t>(std::find(symbols.begin(), symbols.end(), sym) - symbols.begin());
        // The first pass may have rewritten Chem_Symbol. If it no longer matches a gathered
        // symbol, the search ends at size() and the atom keeps its old index.
        if (k >= symbols.size()) continue;
        a.Indices[0] = static_cast<int>(k) + 1;
        species.Xcoef[k].Z = a.Z;
        // Each atom of a species writes this, so the last one decides the name that additional
        // data must match.
        species.Symb[k] = core::fixed(a.Scatt_Symbol, 6);
    }

    if (additional != nullptr && additional->Num > 0) {
        const auto na = std::min<std::size_t>(static_cast<std::size_t>(additional->Num), additional->Symb.size());
        for (std::size_t e = 0; e < na; ++e) {
            for (int j = 0; j < n; ++j) {
                const auto k = static_cast<std::size_t>(j);
                // Both names are compared at six characters and with case. Entries are applied in
                // order, so a later one for the same name wins.
                if (species.Symb[k] != core::fixed(additional->Symb[e], 6)) continue;
                auto take = [](float& to, float from) {
                    // Zero means "not given": a line with 0.945 and 0.0 changes Br and leaves Bi
                    // alone. An explicit zero cannot clear a tabulated value.
                    if (std::fabs(from) > 0.00001f) to = from;
                };
                take(species.Br[k], additional->Br[e]);
                take(species.Bi[k], additional->Bi[e]);
                take(species.Dfp[k], additional->Dfp[e]);
                take(species.Dfpp[k], additional->Dfpp[e]);
                const tables::Xray_Form_Entry& x = additional->Xcoef[e];
                // The nine coefficients are replaced as one set, judged by the sum of the four a.
                // Key and Z stay, so the listing still shows the tabulated key beside the new
                // numbers.
                if (std::fabs(x.a[0] + x.a[1] + x.a[2] + x.a[3]) > 0.00001f) {
                    std::copy(x.a, x.a + 4, species.Xcoef[k].a);
                    std::copy(x.b, x.b + 4, species.Xcoef[k].b);
                    species.Xcoef[k].c = x.c;
                }
            }
        }
    }

    if (!lun) return;
    std::vector<std::string> records;
    // Lines are collected in records and reach the unit in one go at the end, so records has to
    // outlive out.
    core::Listing_Records out(&records);
    out.blank();
    if (lambda) {
        out.put(*lambda);
        out.write(core::Format("('  WAVELENGTH: ',f10.6,' Angstroms')"));
    } else {
        out.text("  WAVELENGTH NOT PROVIDED! ");
    }
    out.blank();
    out.text("  INFORMATION FROM TABULATED NEUTRON SCATTERING FACTORS");
    out.text("  ===================================================");
    out.blank();
    out.text("  FERMI LENGTHS ");
    static const core::Format count_line("('   Number of chemically different species: ',i3)");
    out.put(static_cast<long long>(n));
    out.write(count_line);
    out.blank();
    out.text("   Atom     Fermi Length (Br,Bi)[10^(-12) cm]      Atomic Number");
    static const core::Format neutron_row("(5x,a6,2f10.6,20x,i8)");
    for (int j = 0; j < n; ++j) {
        const auto k = static_cast<std::size_t>(j);
        out.put(std::string_view(species.Symb[k]));
        out.put(species.Br[k]);
        out.put(species.Bi[k]);
        out.put(static_cast<long long>(species.Xcoef[k].Z));
        out.write(neutron_row);
    }
    out.blank(3);
    out.blank();
    out.text("  INFORMATION FROM TABULATED X-RAY SCATTERING FACTORS");
    out.text("  ===================================================");
    out.blank();
    out.blank();
    out.text("   ATOMIC SCATTERING FACTOR COEFFICIENTS: {A(i),B(i),I=1,4},C  Dfp  Dfpp ");
    out.blank();
    out.put(static_cast<long long>(n));
    out.write(count_line);
    out.blank();
    out.text(" Atom(ScF)  Atom(ScFX)           a1       b1       a2       b2       a3       b3       a4       b4        c      Dfp     Dfpp");
    // The eleven reals are four pairs of a and b (8), then c, Dfp and Dfpp (3). The puts below
    // must keep to this order.
    static const core::Format xray_row("(2x,a6,8x,a4,8x,11f9.5)");
    for (int j = 0; j < n; ++j) {
        const auto k = static_cast<std::size_t>(j);
        const tables::Xray_Form_Entry& x = species.Xcoef[k];
        // The length is given because Key has no terminator to stop at.
        const std::string key(x.Key, 4);
        out.put(std::string_view(species.Symb[k]));
        out.put(std::string_view(key));
        for (int m = 0; m < 4; ++m) {
            out.put(x.a[m]);
            out.put(x.b[m]);
        }
        out.put(x.c);
        out.put(species.Dfp[k]);
        out.put(species.Dfpp[k]);
        out.write(xray_row);
    }
    out.blank(3);
    write_records(lun, records);
}

}  // namespace kestrel::optim
