// SPDX-License-Identifier: GPL-3.0-or-later
// The atoms of a phase in the run listing: the initial parameters of crystal
// atoms with their site multiplicities, and the content block (occupancy
// normalisation, layered coordinates, mass of the cell content, ATZ, the
// chemical content, the site occupations and the density).
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/setup/phase_listing.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/tables/element_lookup.hpp"
#include "phase_listing_write.hpp"

namespace kestrel::engine {

namespace {

using namespace phase_listing;

// Lists the atoms of one phase and works out what its unit cell holds from occupancies and site
// multiplicities. Write_Crystal_Atoms prints the atom rows and fills Mult and Occupancy_Ratio;
// Write_Phase_Content starts from those ratios, prints the content block and calls
// Cell_Content_Mass, which replaces them with normalised occupancies. Occupancy_Ratio is indexed
// from 0 within a phase, so it holds one phase at a time, and Write_Phase_Content needs the ratios
// of its own phase to be there when it starts.
constexpr int L = Listing_Unit, S = Summary_Unit;

// The first atom (0-based, in the whole table) and the atom count of phase
// p, the count kept within the table.
struct Atom_Range {
    int first = 0, count = 0;
};
// Atoms of all phases lie in one table in phase order, so the start is the sum of the earlier Nat
// values, a negative one counting as 0. With Nat 3, 5 and 2, phase 3 starts at 8 and has 2 atoms.
// p is 1-based. Once the earlier counts reach NATS the count becomes 0, so loops over the range
// read nothing.
Atom_Range atom_range(const Engine_State& st, int p) {
    int first = 0;
    for (int q = 0; q < p - 1; ++q) first += std::max(st.r.phase[static_cast<std::size_t>(q)].Nat, 0);
    first = std::min(first, NATS);
    const int n = std::clamp(st.r.phase[static_cast<std::size_t>(p - 1)].Nat, 0, NATS - first);
    return {first, n};
}

core::Vec3<float> position(const Atom_Entry& a) {
    return {a.Atom_Value[0], a.Atom_Value[1], a.Atom_Value[2]};
}

// The first two atoms share one site: coordinates within 0.001 summed.
bool first_two_share_site(const Engine_State& st, const Atom_Range& r) {
    // With fewer than two atoms the entry at first + 1 would belong to the next phase or lie past
    // the table.
    if (r.count < 2) return false;
    const auto& a = st.r.atoms[static_cast<std::size_t>(r.first)].Atom_Value;
    const auto& b = st.r.atoms[static_cast<std::size_t>(r.first + 1)].Atom_Value;
    // The limit applies to the sum, so three differences of 0.0004 (0.0012 together) already mean
    // two sites. Lattice translations are not removed: x = 0 and x = 1 count as different.
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]) < 0.001f;
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

// The element symbol the cell-content mass takes for an atom: two
// characters, upper case, the second a blank unless it is a letter.
std::string content_element(const Atom_Entry& a) {
    const std::string typ = field(a.Typ, 4), label = field(a.Atom, 6);
    // Kind 1 skips the first character of Typ, so "MFE3" gives "FE"; kind 4 reads the atom label
    // instead; other kinds take the start of Typ, so "O-2 " gives "O-", which the blank rule below
    // turns into "O ".
    std::string sym = a.N_t == 1 ? typ.substr(1, 2) : a.N_t == 4 ? label.substr(0, 2) : typ.substr(0, 2);
    for (char& c : sym)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (sym[1] < 'A' || sym[1] > 'Z') sym[1] = ' ';
    return sym;
}

}  // namespace

// Besides printing, this stores each atom's multiplicity and its occupancy relative to full
// occupation of its site, which Write_Phase_Content uses later.
void Write_Crystal_Atoms(Engine_Job& job, int p) {
    Engine_State& st = job.state;
    const Atom_Range r = atom_range(st, p);
    const symmetry::Space_Group_Data& g = st.kept.structure[static_cast<std::size_t>(p - 1)].Group;
    const float G = static_cast<float>(g.General_Multiplicity);
    put(L, "(/,A,/,A,/,A)",
        {T(" => Initial parameters ==>"),
         T(" Atom    Ntyp                  X         Y         Z         B         occ.         in  fin  Spc  Mult"),
         T("                             B11       B22       B33       B12       B13       B23")});
    for (int i = 0; i < r.count; ++i) {
        Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(r.first + i)];
        const auto& v = a.Atom_Value;
        const auto& c = a.Atom_Code;
        const int m = symmetry::Position_Orbit(position(a), g);
        a.Mult = m;
        // The full occupancy of a site is m/G, so the ratio is 1 when it is full: with G = 8, m =
        // 4 and occupancy 0.5 it is 0.5 / 0.5 = 1. The index is i, not r.first + i.
        st.r.Occupancy_Ratio[static_cast<std::size_t>(i)] = v[4] / (static_cast<float>(m) / G);
        if (st.r.run.Sym == 1) Write_Atom_Site_Symmetry(job, p, r.first + i + 1);
        put(L, "(1X,A,1X,A,12X,5F10.5,7X,4I5)",
            {T(field(a.Atom, 6)), T(field(a.Typ, 4)), R(v[0]), R(v[1]), R(v[2]), R(v[3]), R(v[4]), I(a.In),
             I(a.Fin), I(a.Spc), I(m)});
        put(L, "(17X,A,5F10.5)", {T("Codes: "), R(c[0]), R(c[1]), R(c[2]), R(c[3]), R(c[4])});
        // The sign of N_t does not matter for the extra rows. Kind 5 satisfies both tests below
        // and gets the betas as well as the form factor rows.
        const int nt = std::abs(a.N_t);
        auto group = [&](const char* head, const auto& arr, int from, int count) {
            std::vector<core::Fmt_Value> vals{T(head)};
            for (int k = 0; k < count; ++k) vals.push_back(R(arr[static_cast<std::size_t>(from + k)]));
            put(L, count == 6 ? "(17X,A,6F10.5)" : "(17X,A,7F10.5)", vals);
        };
        if (nt == 2 || nt == 5) {
            group("Betas: ", v, 12, 6);
            group("Codes: ", c, 12, 6);
        }
        if (nt == 4 || nt == 5) {
            for (int q = 0; q < 2; ++q) {
                // Two blocks of seven follow the six betas: slots 18 to 24 for q = 0 and 25 to 31
                // for q = 1, with the codes in the same slots of their own array.
                group("Formf: ", v, 18 + 7 * q, 7);
                group("Codes: ", c, 18 + 7 * q, 7);
            }
            if (trimmed(a.Typ) == "SASH") Write_Sash_Record(job, a.Spc);
        }
    }
}

// g is the 1-based phase number. Even with list false, this overwrites the phase's
// Occupancy_Normaliser, each atom's Mult and the shared Occupancy_Ratio; list only controls the
// printing. A phase out of range or without atoms gives zero for both results and changes no
// state.
void Cell_Content_Mass(Engine_Job& job, int g, float& mass, float& atz, bool list) {
    Engine_State& st = job.state;
    mass = 0.0f;
    atz = 0.0f;
    if (g < 1 || g > NPHT) return;
    const Atom_Range r = atom_range(st, g);
    Phase_Control& pc = st.r.phase[static_cast<std::size_t>(g - 1)];
    if (r.count == 0) return;
    const symmetry::Space_Group_Data& group = st.kept.structure[static_cast<std::size_t>(g - 1)].Group;
    const float G = static_cast<float>(group.General_Multiplicity);
    const Atom_Entry& a1 = st.r.atoms[static_cast<std::size_t>(r.first)];
    float s = a1.Atom_Value[4];
    if (first_two_share_site(st, r)) s += st.r.atoms[static_cast<std::size_t>(r.first + 1)].Atom_Value[4];
    const int m1 = symmetry::Position_Orbit(position(a1), group);
    // A is the ratio of the first site, both atoms counted if they share it. Dividing by it makes
    // that site full: with G = 8, m1 = 4 and s = 1, A = 2 and the first ratio 2 becomes 1.
    const float A = G * s / static_cast<float>(m1);
    pc.Occupancy_Normaliser = A;
    float M = 0.0f;
    for (int i = 0; i < r.count; ++i) {
        Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(r.first + i)];
        // The orbit is counted from the current coordinates, which Write_Phase_Content may have
        // rescaled since Mult was last stored.
        const int m = symmetry::Position_Orbit(position(a), group);
        a.Mult = m;
        float f = a.Atom_Value[4] / (static_cast<float>(m) / G);
        f = f / A;
        st.r.Occupancy_Ratio[static_cast<std::size_t>(i)] = f;
        const std::string sym = content_element(a);
        // Atoms of kind 4 other than MULT stand for a count of atoms: the
        // integer that ends their atom line.
        const float e = a.N_t == 4 && trimmed(a.Typ) != "MULT" ? static_cast<float>(a.Spc) : 1.0f;
        const float w = e * tables::Element_Atomic_Weight(sym);
        M += static_cast<float>(m) * f * w;
        if (list)
            put(L, "(5A,F10.4)",
                {T("      -> Atom: "), T(field(a.Typ, 4)), T(",  Chemical element: "), T(sym), T("  Atomic Mass: "),
                 R(w)});
    }
    mass = M;
    // M is built from normalised occupancies, so A squared brings back the scale of the
    // occupancies as given: A = 2 and M = 100 give 400.
    atz = A * A * M;
}

// Run this once per phase: it divides layer coordinates in the stored table and may store the
// calculated ATZ, which a further call could take for a given one. The result is false only for a
// phase without atoms.
bool Write_Phase_Content(Engine_Job& job, int p) {
    Engine_State& st = job.state;
    Phase_Control& pc = st.r.phase[static_cast<std::size_t>(p - 1)];
    const Atom_Range r = atom_range(st, p);
    if (r.count == 0) {
        // No atom to normalise by or to average over: no content block.
        put(L, "(/,A,I2)", {T(" => No atoms: no cell content, ATZ or density for phase:"), I(p)});
        Write_Message_Value(" No atoms: no cell content, ATZ or density for phase:", p, 0.0f, 1);
        return false;
    }
    auto& ratio = st.r.Occupancy_Ratio;
    // The first-site normaliser and the mean ratio.
    float s = ratio[0];
    if (first_two_share_site(st, r)) s += ratio[1];
    pc.Occupancy_Normaliser = s;
    float sum = 0.0f;
    for (int i = 0; i < r.count; ++i) sum += ratio[static_cast<std::size_t>(i)];
    const float mean = sum / static_cast<float>(r.count);
    put(L, "(/,A,/,A,/,A)",
        {T(" => IT IS ASSUMED THAT THE FIRST GIVEN SITE IS FULLY OCCUPIED "),
         T("    OR THE FIRST AND SECOND ATOMS ARE IN THE SAME SITE WITH TOTAL FULL OCCUPATION"),
         T("  (If this is not the case, change the order of atoms to obtain correct values for the content of the "
           "unit cell)")});
    // Ratios of 2 and 2 have mean 2 and print the factor s, while 1 and 0.5 have mean 0.75 and
    // print the partial occupation line. A mean from 0.9999999 up to but not including 1 prints
    // neither.
    if (mean < 0.9999999f)
        line(L, "    The phase contains sites partially occupied");
    else if (mean >= 1.0f)
        put(L, "(A,F8.4)", {T("    The given occupation factors have been obtained mutiplying m/M by "), R(s)});
    // Layered structures: coordinates along the layer axis from angstroms to fractions.
    const crystal::Crystal_Cell& cell = st.kept.structure[static_cast<std::size_t>(p - 1)].Cell;
    const int axis = pc.Layer_Axis;
    if (axis >= 1 && axis <= 3) {
        const float len = cell.Lengths[static_cast<std::size_t>(axis - 1)];
        for (int i = 0; i < r.count; ++i) {
            Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(r.first + i)];
            if (std::abs(pc.Jbt) == 4) {
                // Axis 1 to 3 selects slots 11 to 13 here, against slots 0 to 2 in the other
                // branch. Atoms whose label number is not one keep their values.
                if (Prefix_Number_Is_One(field(a.Atom, 6))) a.Atom_Value[static_cast<std::size_t>(10 + axis)] /= len;
            } else {
                a.Atom_Value[static_cast<std::size_t>(axis - 1)] /= len;
            }
        }
        pc.Layer_Fractions = 1;
    }
    // Mass of the cell content; the ratios become normalised occupancies.
    float M = 0.0f, atzc = 0.0f;
    // This has to follow the conversion to fractions, since multiplicities are derived from the
    // coordinates. It also fills the Mult and ratio values printed below.
    Cell_Content_Mass(job, p, M, atzc, true);
    // ATZ.
    pc.ATZ_Given = pc.ATZ >= 2.0f && engine_session().files.Sequential_Mode == 0;
    if (pc.ATZ_Given) {
        put(L, "(2(A,F14.2))",
            {T(" => The given value of ATZ is"), R(pc.ATZ), T(" the program has calculated: "), R(atzc)});
        line(L, "    The value of ATZ given in the input PCR file will be used for quantitative analysis");
    } else {
        pc.ATZ = atzc;
        put(L, "(A,F10.2)", {T(" => The suggested value of ATZ is"), R(pc.ATZ)});
        line(L, "    This value will be used for quantitative analysis and ouput to the PCR/NEW file");
    }
    // Chemical content.
    line(L, " => The chemical content of the unit cell is: ");
    std::vector<std::string> keep;  // the texts the values view
    // The values hold views into these strings, so the vector must not reallocate. Two entries per
    // atom cover this loop and the one for the site occupations.
    keep.reserve(static_cast<std::size_t>(2 * r.count));
    std::vector<core::Fmt_Value> vals;
    for (int i = 0; i < r.count; ++i) {
        const Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(r.first + i)];
        keep.push_back(field(a.Typ, 4));
        // Multiplicity times normalised occupancy is the number of such atoms in the cell: Mult 4
        // at ratio 0.5 prints 2.0000.
        vals.push_back(R(static_cast<float>(a.Mult) * ratio[static_cast<std::size_t>(i)]));
        vals.push_back(T(" "));
        vals.push_back(T(keep.back()));
        vals.push_back(T(i + 1 < r.count ? " + " : "   "));
    }
    put(L, "(20(5X,10(F8.4,A,A,A),/))", vals);
    // Site occupations.
    line(L, " => The normalized site occupation numbers in % are: ");
    vals.clear();
    for (int i = 0; i < r.count; ++i) {
        const Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(r.first + i)];
        keep.push_back(field(a.Atom, 6));
        vals.push_back(R(100.0f * ratio[static_cast<std::size_t>(i)]));
        vals.push_back(T(" "));
        vals.push_back(T(keep.back()));
        vals.push_back(T(i + 1 < r.count ? " : " : "   "));
    }
    put(L, "(20(10(5X,F8.4,A,A,A),/))", vals);
    // Density, g/cm3 for M in atomic mass units and V in cubic angstroms.
    const float d = 1.66058f * M / cell.Cell_Volume;
    put(L, "(A,F8.3,A)", {T(" => The density (volumic mass) of the compound is: "), R(d), T(" g/cm3")});
    put(S, "(A,I2,A,F8.3,A)", {T(" => The density (volumic mass) of phase"), I(p), T(" is: "), R(d), T(" g/cm3")});
    return true;
}

}  // namespace kestrel::engine
