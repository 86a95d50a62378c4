// SPDX-License-Identifier: GPL-3.0-or-later
// Atom lists of molecules and molecular crystals, and the conversion table.
#include "kestrel/crystal/molecule_atoms.hpp"

#include "kestrel/core/text_utils.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/molecule_spherical.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kestrel::crystal {
namespace {

const std::string cell_message = "You need the Cell_Type on this routine";

// A molecule of n atoms of one kind, each field of atom a set from a so that
// a misplaced or lost value shows.
Molecule kind_molecule(int n, char kind, bool placed = true, const std::string& prefix = "M") {
    Molecule m;
    Reset_Molecule(m, n);
    m.Name = "probe" + std::string(75, ' ');
    m.Placed = placed;
    m.Coordinates_Type = std::string(1, kind);
    static const char* species[] = {"Fe3+", "O2- ", "H   ", "cl1-", "CA  "};
    for (int a = 0; a < n; ++a) {
        const auto i = static_cast<std::size_t>(a);
        const float f = static_cast<float>(a + 1);
        const std::string label = prefix + std::to_string(a + 1);
        m.Labels[i] = label + std::string(20 - label.size(), ' ');
        m.Species[i] = species[a % 5];
        m.Atom_Z[i] = 10 + a;
        m.Coords[i] = {f, 30.0f + f, 45.0f + f};
        m.Coords_Codes[i] = {0.5f * f, 0.25f * f, 0.125f * f};
        m.Coords_Pars[i] = {100 + a, 200 + a, 300 + a};
        m.Biso[i] = 1.5f + f;
        m.Biso_Codes[i] = 0.75f;
        m.Biso_Pars[i] = 400 + a;
        m.Occ[i] = 0.5f / f;
        m.Occ_Codes[i] = 0.875f;
        m.Occ_Pars[i] = 500 + a;
    }
    return m;
}

// The atom record Convert_Molecule makes of atom i of mol with coordinates c:
// a new record with the molecule's values in the fields that it fills.
Atom_Record expected_atom(const Molecule& mol, std::size_t i, const Vec3<float>& c,
                          const std::string& chem) {
    Atom_Record a;
    a.Label = mol.Labels[i];
    a.Scatt_Symbol = mol.Species[i];
    a.Chem_Symbol = chem;
    a.Z = mol.Atom_Z[i];
    a.Mult = 1;
    a.Coords = c;
    a.Coords_Multiplier = mol.Coords_Codes[i];
    a.Coords_Code = mol.Coords_Pars[i];
    a.Occ = mol.Occ[i];
    a.Occ_Multiplier = mol.Occ_Codes[i];
    a.Occ_Code = mol.Occ_Pars[i];
    a.Biso = mol.Biso[i];
    a.Biso_Multiplier = mol.Biso_Codes[i];
    a.Biso_Code = mol.Biso_Pars[i];
    return a;
}

// The chemical symbols of kind_molecule's species, by hand: digits and
// "+-." dropped, first letter upper, second lower.
const char* chem_of[] = {"Fe", "O ", "H ", "Cl", "Ca"};

Atom_List stale_list() {
    Atom_List l;
    Allocate_Atom_List(4, l);
    return l;
}

TEST(MoleculeAtoms, ElementSymbolOfSpecies) {
    // By hand: leading blanks dropped, the first two characters, a second
    // character among digits, "+", "-", "." blanked, the first letter upper
    // case, the second lower.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"H   ", "H "}, {"Fe3+", "Fe"}, {"FE2+", "Fe"}, {"o2- ", "O "}, {"cl1-", "Cl"},
        {" Na ", "Na"}, {"C.12", "C "}, {"    ", "  "}, {"Ow  ", "Ow"}, {"2+  ", "2 "},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(core::element_symbol_of(in), want) << "'" << in << "'";
}

TEST(MoleculeAtoms, ConversionTable) {
    // One route for each ordered pair of different kinds; none for equal
    // kinds or any other letter; the cell is needed exactly where fractional
    // coordinates come in or go out.
    const std::string kinds = "CFSZ";
    std::set<std::string> routines;
    for (const char a : kinds)
        for (const char b : kinds) {
            const Conversion_Route* r = find_conversion_route(a, b);
            if (a == b) {
                EXPECT_EQ(r, nullptr) << a;
                continue;
            }
            ASSERT_NE(r, nullptr) << a << b;
            EXPECT_EQ(r->needs_cell, a == 'F' || b == 'F') << a << b;
            routines.insert(r->routine);
        }
    EXPECT_EQ(routines.size(), 12u);
    for (const auto& [a, b] :
         std::vector<std::pair<char, char>>{{'c', 'F'}, {'S', 'c'}, {'X', 'C'}, {' ', 'F'}})
        EXPECT_EQ(find_conversion_route(a, b), nullptr) << a << b;
    EXPECT_STREQ(find_conversion_route('S', 'Z')->routine, "Spherical_to_ZMatrix");
}

TEST(MoleculeAtoms, ConvertMoleculeWithoutConversionCopiesAtomsAsTheyStand) {
    // The molecule's own kind, an unknown letter, a lower-case "f" (no change
    // of case) and a molecule of kind "c": no conversion, no cell needed.
    const std::vector<std::pair<char, const char*>> cases = {
        {'C', "C"}, {'F', "F"}, {'S', "  S"}, {'Z', "Zmat"},
        {'C', "x"}, {'C', "f"}, {'c', "F"},   {'S', ""}};
    for (const auto& [kind, request] : cases) {
        const Molecule mol = kind_molecule(5, kind);
        Atom_List list = stale_list();
        Clear_Molecule_Error();
        Convert_Molecule(mol, list, request);
        EXPECT_FALSE(Molecule_Error()) << kind << " '" << request << "': " << Molecule_Error_Text();
        ASSERT_EQ(list.Num_Atoms, 5) << kind << request;
        ASSERT_EQ(list.Atoms.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(list.Atoms[i], expected_atom(mol, i, mol.Coords[i], chem_of[i]))
                << kind << " '" << request << "' atom " << i + 1;
        EXPECT_EQ(mol, kind_molecule(5, kind));
    }
}

TEST(MoleculeAtoms, ConvertMoleculeSphericalToCartesian) {
    // Spherical atoms at (d, 90, 0), (d, 0, 0), (d, 90, 90): on +x, +z, +y.
    Molecule mol = kind_molecule(3, 'S');
    mol.Coords = {{2.0f, 90.0f, 0.0f}, {1.5f, 0.0f, 0.0f}, {1.0f, 90.0f, 90.0f}};
    const Molecule before = mol;
    Molecule cartesian = mol;
    Clear_Molecule_Error();
    Spherical_to_Cartesian(cartesian);
    ASSERT_FALSE(Molecule_Error());
    // By hand: (2, 0, 2 cos 90), (0, 0, 1.5), (cos 90, 1, cos 90); cos 90 = 6.1e-17.
    const float c90 = core::Cosd_sp(90.0f);
    const std::vector<Vec3<float>> by_hand = {
        {2.0f, 0.0f, 2.0f * c90}, {0.0f, 0.0f, 1.5f}, {c90, 1.0f, c90}};
    for (std::size_t i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(cartesian.Coords[i][k], by_hand[i][k]) << i << k;

    Atom_List list = stale_list();
    Convert_Molecule(mol, list, " C");
    EXPECT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    ASSERT_EQ(list.Num_Atoms, 3);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(list.Atoms[i], expected_atom(mol, i, by_hand[i], chem_of[i])) << i;
    EXPECT_EQ(mol, before);

    // A flag already set when the conversion returns empties the list,
    // although the conversion succeeds; without a conversion the list is
    // built and the flag stays.
    Set_Molecule_Error("earlier failure");
    Convert_Molecule(mol, list, "C");
    EXPECT_EQ(list.Num_Atoms, 0);
    EXPECT_TRUE(list.Atoms.empty());
    EXPECT_EQ(Molecule_Error_Text(), "earlier failure");
    Convert_Molecule(mol, list, "S");
    EXPECT_EQ(list.Num_Atoms, 3);
    EXPECT_EQ(Molecule_Error_Text(), "earlier failure");
    Clear_Molecule_Error();
}

TEST(MoleculeAtoms, ConvertMoleculeFailures) {
    struct Case {
        const char* what;
        Molecule mol;
        std::optional<std::string_view> request;
        std::string message;
    };
    Molecule ragged = kind_molecule(3, 'F');
    ragged.Coords.pop_back();
    const std::vector<Case> cases = {
        // no kind text requests "F": a cell is needed
        {"C, no kind", kind_molecule(2, 'C'), std::nullopt, cell_message},
        {"S to F", kind_molecule(2, 'S'), "F", cell_message},
        {"F to C", kind_molecule(2, 'F'), "C", cell_message},
        {"F to S", kind_molecule(2, 'F'), "S", cell_message},
        {"F to Z", kind_molecule(2, 'F'), "Z", cell_message},
        {"Z to F", kind_molecule(2, 'Z'), "F", cell_message},
        // "  Zmat" requests "Z": a two-atom molecule fails in the Z-matrix step
        {"S to Z", kind_molecule(2, 'S'), "  Zmat",
         "Error in Spherical_to_Zmatrix: Intermediate procedure fail (II)!"},
        // per-atom arrays shorter than N_Atoms are refused, not read past
        {"ragged", ragged, "F",
         "Error in Convert_Molecule: the per-atom arrays do not hold N_Atoms atoms"},
    };
    for (const Case& c : cases) {
        Atom_List list = stale_list();
        Clear_Molecule_Error();
        Convert_Molecule(c.mol, list, c.request);
        EXPECT_TRUE(Molecule_Error()) << c.what;
        EXPECT_EQ(Molecule_Error_Text(), c.message) << c.what;
        EXPECT_EQ(list.Num_Atoms, 0) << c.what;
        EXPECT_TRUE(list.Atoms.empty()) << c.what;
    }
    // No atoms: an empty list and the error state untouched, also where a
    // cell would be needed.
    Molecule none;
    Reset_Molecule(none);
    none.Coordinates_Type = "C";
    for (const bool flag : {false, true}) {
        Clear_Molecule_Error();
        if (flag) Set_Molecule_Error("earlier failure");
        Atom_List list = stale_list();
        Convert_Molecule(none, list, "F");
        EXPECT_EQ(list.Num_Atoms, 0);
        EXPECT_TRUE(list.Atoms.empty());
        EXPECT_EQ(Molecule_Error(), flag);
        EXPECT_EQ(Molecule_Error_Text(), flag ? "earlier failure" : "");
    }
    Clear_Molecule_Error();
}

// A crystal of n_free free atoms and the given molecules, cubic cell 10.
Molecular_Crystal crystal_of(int n_free, std::vector<Molecule> mols) {
    Molecular_Crystal x;
    Build_Crystal_Cell({10.f, 10.f, 10.f}, {90.f, 90.f, 90.f}, x.Cell);
    x.N_Free = n_free;
    x.Atoms.resize(static_cast<std::size_t>(n_free));
    for (int a = 0; a < n_free; ++a) {
        Atom_Record& r = x.Atoms[static_cast<std::size_t>(a)];
        r.Label = core::fixed("Free" + std::to_string(a + 1), 20);
        r.Chem_Symbol = "Si";
        r.Mult = 4;  // kept: free atoms are copied whole
        r.Coords = {0.1f * static_cast<float>(a + 1), 0.5f, 0.75f};
    }
    x.N_Mol = static_cast<int>(mols.size());
    x.Mols = std::move(mols);
    return x;
}

TEST(MoleculeAtoms, GatherMolcrysAtomsCountsOnlyTheAtomsFilledIn) {
    // Three free atoms; a fractional molecule of five atoms in the crystal;
    // one of four without crystal information and one without atoms, both
    // passed over; a second placed molecule of two atoms.
    Molecule empty;
    Reset_Molecule(empty);
    empty.Placed = true;
    empty.Coordinates_Type = "F";
    const Molecular_Crystal x =
        crystal_of(3, {kind_molecule(5, 'F', true, "A"), kind_molecule(4, 'F', false, "B"), empty,
                       kind_molecule(2, 'F', true, "C")});
    Atom_List list = stale_list();
    Clear_Molecule_Error();
    Gather_Molcrys_Atoms(x, list);
    EXPECT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    // 3 + 5 + 2: the passed-over molecule's four atoms leave no records.
    ASSERT_EQ(list.Num_Atoms, 10);
    ASSERT_EQ(list.Atoms.size(), 10u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(list.Atoms[i], x.Atoms[i]) << i;
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(list.Atoms[3 + i], expected_atom(x.Mols[0], i, x.Mols[0].Coords[i], chem_of[i]))
            << i;
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(list.Atoms[8 + i], expected_atom(x.Mols[3], i, x.Mols[3].Coords[i], chem_of[i]))
            << i;

    // A failing molecule stops the loop: the atoms before it stay, the count
    // is theirs.
    Molecule ragged = kind_molecule(3, 'F');
    ragged.Occ.pop_back();
    const Molecular_Crystal y =
        crystal_of(2, {kind_molecule(2, 'F'), ragged, kind_molecule(5, 'F')});
    Clear_Molecule_Error();
    Gather_Molcrys_Atoms(y, list);
    EXPECT_TRUE(Molecule_Error());
    EXPECT_EQ(Molecule_Error_Text(),
              "Error in Convert_Molecule: the per-atom arrays do not hold N_Atoms atoms");
    // 2 free atoms + the first molecule's 2
    EXPECT_EQ(list.Num_Atoms, 4);
    EXPECT_EQ(list.Atoms.size(), 4u);

    // A flag set before the call stops the loop at the first molecule: the
    // free atoms alone.
    Set_Molecule_Error("earlier failure");
    Gather_Molcrys_Atoms(x, list);
    EXPECT_EQ(list.Num_Atoms, 3);
    EXPECT_EQ(list.Atoms.size(), 3u);
    EXPECT_EQ(Molecule_Error_Text(), "earlier failure");

    // No free atoms and no molecule atoms: an empty list.
    Clear_Molecule_Error();
    Gather_Molcrys_Atoms(crystal_of(0, {empty, kind_molecule(3, 'F', false)}), list);
    EXPECT_FALSE(Molecule_Error());
    EXPECT_EQ(list.Num_Atoms, 0);
    EXPECT_TRUE(list.Atoms.empty());
    Gather_Molcrys_Atoms(Molecular_Crystal{}, list);
    EXPECT_EQ(list.Num_Atoms, 0);

    // Counts beyond the stored arrays are not read past.
    Molecular_Crystal z = crystal_of(2, {kind_molecule(2, 'F')});
    z.N_Free = 7;
    z.N_Mol = 3;
    Gather_Molcrys_Atoms(z, list);
    EXPECT_FALSE(Molecule_Error());
    // the 2 free atoms held + the one molecule's 2
    EXPECT_EQ(list.Num_Atoms, 4);
    Clear_Molecule_Error();
}

// The conversions below live in other files of the module; these checks run
// once they are linked into the conversion table.
bool linked(char from, char to) {
    const Conversion_Route* r = find_conversion_route(from, to);
    return r != nullptr && r->run != nullptr;
}

TEST(MoleculeAtoms, LinkedCartesianMoleculeIntoFractionalList) {
    ASSERT_TRUE(linked('C', 'F'));
    // Cubic cell 10 (Orth_Cr_cel = 0.1 I), Centre (0.5, 0.5, 0.5), rotation
    // the identity: fractional = 0.5 + x / 10, by hand.
    Molecule mol = kind_molecule(5, 'C');
    mol.Centre = {0.5f, 0.5f, 0.5f};
    mol.Rot_Matrix = {};
    mol.Rot_Matrix(0, 0) = mol.Rot_Matrix(1, 1) = mol.Rot_Matrix(2, 2) = 1.0f;
    mol.Matrix_Set = true;
    for (std::size_t i = 0; i < 5; ++i) mol.Coords[i] = {static_cast<float>(i), -1.0f, 2.0f};
    const Molecular_Crystal x = crystal_of(3, {mol});
    Atom_List list;
    Clear_Molecule_Error();
    Gather_Molcrys_Atoms(x, list);
    ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    ASSERT_EQ(list.Num_Atoms, 8);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(list.Atoms[i], x.Atoms[i]) << i;
    for (std::size_t i = 0; i < 5; ++i) {
        const Atom_Record& a = list.Atoms[3 + i];
        EXPECT_EQ(a.Mult, 1);
        EXPECT_EQ(a.Label, mol.Labels[i]);
        EXPECT_NEAR(a.Coords[0], 0.5 + 0.1 * static_cast<double>(i), 1e-6) << i;
        EXPECT_NEAR(a.Coords[1], 0.4, 1e-6) << i;
        EXPECT_NEAR(a.Coords[2], 0.7, 1e-6) << i;
    }
    // With the flag already set the successful conversion still empties the
    // list; the same molecule requested as "C" gives the full list.
    Set_Molecule_Error("earlier failure");
    Convert_Molecule(mol, list, "F", &x.Cell);
    EXPECT_EQ(list.Num_Atoms, 0);
    Convert_Molecule(mol, list, "C", &x.Cell);
    EXPECT_EQ(list.Num_Atoms, 5);
    Clear_Molecule_Error();
}

TEST(MoleculeAtoms, LinkedSphericalMoleculeIntoZMatrix) {
    ASSERT_TRUE(linked('C', 'Z'));
    // (0, 0, 0), (1.2, 90, 0), (1.5, 90, 90): Cartesian (0, 0, 0), (1.2, 0, 0),
    // (0, 1.5, 0). Whatever order and references the search picks, each
    // Z-matrix distance is the Cartesian distance to N1, and each bond angle
    // the angle at N1 towards N2, both from these positions.
    Molecule mol = kind_molecule(3, 'S', false);
    mol.Coords = {{0.0f, 0.0f, 0.0f}, {1.2f, 90.0f, 0.0f}, {1.5f, 90.0f, 90.0f}};
    const std::vector<Vec3<double>> cart = {{0, 0, 0}, {1.2, 0, 0}, {0, 1.5, 0}};
    const Molecule before = mol;
    Molecule out;
    Clear_Molecule_Error();
    Spherical_to_ZMatrix(mol, &out);
    ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    EXPECT_EQ(mol, before);
    EXPECT_EQ(out.Coordinates_Type, "Z");
    EXPECT_TRUE(out.Connect_Set);
    ASSERT_EQ(out.N_Atoms, 3);
    auto position = [&](int atom_number) {  // by label: the search may renumber
        const std::string& label = out.Labels[static_cast<std::size_t>(atom_number - 1)];
        for (std::size_t i = 0; i < 3; ++i)
            if (before.Labels[i] == label) return cart[i];
        ADD_FAILURE() << "label " << label;
        return Vec3<double>{};
    };
    auto sub = [](const Vec3<double>& a, const Vec3<double>& b) {
        return Vec3<double>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    };
    auto dot = [](const Vec3<double>& a, const Vec3<double>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    for (int i = 2; i <= 3; ++i) {
        const auto& link = out.Conn[static_cast<std::size_t>(i - 1)];
        const Vec3<double> u = sub(position(i), position(link[0]));
        EXPECT_NEAR(out.Coords[static_cast<std::size_t>(i - 1)][0], std::sqrt(dot(u, u)), 1e-5)
            << i;
        if (i == 3) {
            const Vec3<double> v = sub(position(link[1]), position(link[0]));
            const double angle =
                std::acos(dot(u, v) / std::sqrt(dot(u, u) * dot(v, v))) * 180.0 / M_PI;
            EXPECT_NEAR(out.Coords[2][1], angle, 1e-3);
        }
    }
    Clear_Molecule_Error();
}

}  // namespace
}  // namespace kestrel::crystal
