// SPDX-License-Identifier: GPL-3.0-or-later
// Molecule records (initial state, reset, value copy), molecular crystals,
// the molecule error pair, the conversion frame and the orientation matrix.
#include "kestrel/crystal/molecule.hpp"

#include "kestrel/crystal/geometry.hpp"

#include "fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel::crystal {
namespace {

// A molecule of n atoms in the given kind with every field set to something
// other than its reset value, so that a reset or copy shows in each field.
Molecule filled_molecule(int n, char kind = 'C') {
    Molecule m;
    Reset_Molecule(m, n);
    m.Name = std::string("benzene") + std::string(73, ' ');
    m.Placed = true;
    m.Matrix_Set = true;
    m.Connect_Set = true;
    m.Angles_Type = "E";
    m.Coordinates_Type = std::string(1, kind);
    m.TLS_Type = "TLS";
    m.Centre = {0.25f, 0.5f, 0.75f};
    m.Centre_Codes = {11.f, 12.f, 13.f};
    m.Centre_Pars = {1, 2, 3};
    m.Angles = {30.f, 40.f, 50.f};
    m.Angles_Codes = {21.f, 22.f, 23.f};
    m.Angles_Pars = {4, 5, 6};
    for (int k = 0; k < 6; ++k) {
        m.T_Tensor[k] = 0.01f * (k + 1);
        m.T_Codes[k] = 30.f + k;
        m.T_Pars[k] = 7 + k;
        m.L_Tensor[k] = 0.02f * (k + 1);
        m.L_Codes[k] = 40.f + k;
        m.L_Pars[k] = 13 + k;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            m.S_Tensor(i, j) = 0.1f * (i + 1) + 0.01f * (j + 1);
            m.S_Codes(i, j) = 50.f + 3 * i + j;
            m.S_Pars(i, j) = 19 + 3 * i + j;
            m.Rot_Matrix(i, j) = i == j ? 1.0f : 0.0f;
        }
    for (int a = 0; a < n; ++a) {
        const auto i = static_cast<std::size_t>(a);
        const float f = static_cast<float>(a + 1);
        std::string label = "C" + std::to_string(a + 1);
        m.Labels[i] = label + std::string(20 - label.size(), ' ');
        m.Species[i] = "C   ";
        m.Atom_Z[i] = 6;
        m.Coords[i] = {f, 2 * f, 3 * f};
        m.Coords_Codes[i] = {f + 0.5f, f + 0.25f, f + 0.125f};
        m.Coords_Pars[i] = {a + 100, a + 200, a + 300};
        m.Biso[i] = 1.5f + f;
        m.Biso_Codes[i] = 61.f + f;
        m.Biso_Pars[i] = 400 + a;
        m.Occ[i] = 1.0f / f;
        m.Occ_Codes[i] = 71.f + f;
        m.Occ_Pars[i] = 500 + a;
        m.Conn[i] = {a, a > 0 ? a - 1 : 0, 0};
    }
    return m;
}

// The reset state of the scalar fields, checked field by field: blank texts,
// zero numbers, false flags.
void expect_reset_scalars(const Molecule& m) {
    EXPECT_EQ(m.Name, std::string(80, ' '));
    EXPECT_EQ(m.Angles_Type, " ");
    EXPECT_EQ(m.Coordinates_Type, " ");
    EXPECT_EQ(m.TLS_Type, "   ");
    EXPECT_FALSE(m.Placed);
    EXPECT_FALSE(m.Matrix_Set);
    EXPECT_FALSE(m.Connect_Set);
    EXPECT_EQ(m.Centre, (Vec3<float>{}));
    EXPECT_EQ(m.Centre_Codes, (Vec3<float>{}));
    EXPECT_EQ(m.Centre_Pars, (std::array<int, 3>{}));
    EXPECT_EQ(m.Angles, (Vec3<float>{}));
    EXPECT_EQ(m.Angles_Codes, (Vec3<float>{}));
    EXPECT_EQ(m.Angles_Pars, (std::array<int, 3>{}));
    EXPECT_EQ(m.T_Tensor, (std::array<float, 6>{}));
    EXPECT_EQ(m.T_Codes, (std::array<float, 6>{}));
    EXPECT_EQ(m.T_Pars, (std::array<int, 6>{}));
    EXPECT_EQ(m.L_Tensor, (std::array<float, 6>{}));
    EXPECT_EQ(m.L_Codes, (std::array<float, 6>{}));
    EXPECT_EQ(m.L_Pars, (std::array<int, 6>{}));
    EXPECT_EQ(m.S_Tensor, Mat3<float>{});
    EXPECT_EQ(m.S_Codes, Mat3<float>{});
    EXPECT_EQ(m.S_Pars, Mat3<int>{});
    // The zero matrix, not the identity.
    EXPECT_EQ(m.Rot_Matrix, Mat3<float>{});
}

std::size_t total_array_entries(const Molecule& m) {
    return m.Labels.size() + m.Species.size() + m.Atom_Z.size() + m.Coords.size() +
           m.Coords_Codes.size() + m.Coords_Pars.size() + m.Biso.size() + m.Biso_Codes.size() +
           m.Biso_Pars.size() + m.Occ.size() + m.Occ_Codes.size() + m.Occ_Pars.size() +
           m.Conn.size();
}

// The initial state of a record: NUL-filled texts of their fixed lengths.
void expect_initial_state(const Molecule& m) {
    EXPECT_EQ(m.Name, std::string(80, '\0'));
    EXPECT_EQ(m.Angles_Type, std::string(1, '\0'));
    EXPECT_EQ(m.Coordinates_Type, std::string(1, '\0'));
    EXPECT_EQ(m.TLS_Type, std::string(3, '\0'));
    EXPECT_EQ(m.N_Atoms, 0);
    EXPECT_EQ(total_array_entries(m), 0u);
    Molecule blank_texts = m;
    blank_texts.Name.assign(80, ' ');
    blank_texts.Angles_Type = " ";
    blank_texts.Coordinates_Type = " ";
    blank_texts.TLS_Type = "   ";
    expect_reset_scalars(blank_texts);
}

TEST(MoleculeRecord, InitialStateDiffersFromResetOnlyInTexts) {
    Molecule fresh;
    expect_initial_state(fresh);
    Molecule reset = filled_molecule(4);
    Reset_Molecule(reset);
    Molecule expected;  // initial state with the four texts blanked
    expected.Name.assign(80, ' ');
    expected.Angles_Type = " ";
    expected.Coordinates_Type = " ";
    expected.TLS_Type = "   ";
    EXPECT_EQ(reset, expected);
}

TEST(MoleculeRecord, ResetWithoutPositiveCountLeavesNoAtoms) {
    for (std::optional<int> n :
         {std::optional<int>{}, std::optional<int>{0}, std::optional<int>{-5}}) {
        SCOPED_TRACE(n ? std::to_string(*n) : "absent");
        Molecule m = filled_molecule(10);
        Reset_Molecule(m, n);
        EXPECT_EQ(m.N_Atoms, 0);
        EXPECT_EQ(total_array_entries(m), 0u);
        expect_reset_scalars(m);
    }
}

TEST(MoleculeRecord, ResetForThreeAtomsDiscardsTenOld) {
    Molecule m = filled_molecule(10);
    Reset_Molecule(m, 3);
    EXPECT_EQ(m.N_Atoms, 3);
    expect_reset_scalars(m);
    // 13 per-atom arrays of exactly 3 entries each.
    EXPECT_EQ(total_array_entries(m), 13u * 3u);
    EXPECT_TRUE(Molecule_Arrays_Consistent(m));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m.Labels[i], std::string(20, ' '));
        EXPECT_EQ(m.Species[i], std::string(4, ' '));
        EXPECT_EQ(m.Atom_Z[i], 0);
        EXPECT_EQ(m.Coords[i], (Vec3<float>{}));
        EXPECT_EQ(m.Coords_Codes[i], (Vec3<float>{}));
        EXPECT_EQ(m.Coords_Pars[i], (std::array<int, 3>{}));
        EXPECT_EQ(m.Biso[i], 0.0f);
        EXPECT_EQ(m.Biso_Codes[i], 0.0f);
        EXPECT_EQ(m.Biso_Pars[i], 0);
        EXPECT_EQ(m.Occ[i], 0.0f);
        EXPECT_EQ(m.Occ_Codes[i], 0.0f);
        EXPECT_EQ(m.Occ_Pars[i], 0);
        EXPECT_EQ(m.Conn[i], (std::array<int, 3>{}));
    }
}

TEST(MoleculeRecord, ResetLeavesErrorStateAlone) {
    Clear_Molecule_Error();
    Set_Molecule_Error("earlier failure");
    Molecule m;
    Reset_Molecule(m, 2);
    EXPECT_TRUE(Molecule_Error());
    EXPECT_EQ(Molecule_Error_Text(), "earlier failure");
    Clear_Molecule_Error();
}

TEST(MoleculeRecord, CopyWithoutArraysEmptiesTarget) {
    Molecule source;
    Reset_Molecule(source);
    source.Name = std::string("empty") + std::string(75, ' ');
    Molecule target = filled_molecule(5);
    ASSERT_TRUE(Copy_Molecule(source, target));
    EXPECT_EQ(target.N_Atoms, 0);
    EXPECT_EQ(total_array_entries(target), 0u);
    EXPECT_EQ(target, source);
}

TEST(MoleculeRecord, CopyOfFourAtomsOntoSevenSharesNothing) {
    const Molecule source = filled_molecule(4, 'Z');
    Molecule target = filled_molecule(7);
    ASSERT_TRUE(Copy_Molecule(source, target));
    EXPECT_EQ(target.N_Atoms, 4);
    EXPECT_EQ(total_array_entries(target), 13u * 4u);
    EXPECT_EQ(target, source);
    // Atom 2 of filled_molecule: Coords (2, 4, 6), label "C2".
    target.Coords[1][0] = -9.0f;
    target.Labels[1][0] = 'X';
    target.Conn[1] = {9, 9, 9};
    EXPECT_EQ(source.Coords[1][0], 2.0f);
    EXPECT_EQ(source.Labels[1].substr(0, 2), "C2");
    EXPECT_EQ(source.Conn[1], (std::array<int, 3>{1, 0, 0}));
    // Assignment is the same complete copy; self-copy changes nothing.
    Molecule assigned = filled_molecule(2);
    assigned = source;
    EXPECT_EQ(assigned, source);
    ASSERT_TRUE(Copy_Molecule(assigned, assigned));
    EXPECT_EQ(assigned, source);
}

TEST(MoleculeRecord, LinkSlotIsTheZeroBasedIndexOfAnAtomNumber) {
    const Molecule m = filled_molecule(3);
    // Atom numbers 1..3 are slots 0..2; 0 (none), -1 and 4 have no slot.
    EXPECT_EQ(link_slot(m, 1), std::optional<std::size_t>{0});
    EXPECT_EQ(link_slot(m, 3), std::optional<std::size_t>{2});
    for (int bad : {0, -1, 4}) EXPECT_FALSE(link_slot(m, bad)) << bad;
}

TEST(MolecularCrystal, InitEmptiesWhateverItHeld) {
    Molecular_Crystal c;
    Init_Molecular_Crystal(c, 4, 2);
    c.Cell = testing::cell_of({5.f, 6.f, 7.f}, {90.f, 100.f, 90.f});
    c.SpG = testing::group_of("P 21/c");
    c.Mols[0] = filled_molecule(3);
    Init_Molecular_Crystal(c);
    EXPECT_EQ(c.N_Free, 0);
    EXPECT_EQ(c.N_Mol, 0);
    EXPECT_TRUE(c.Atoms.empty());
    EXPECT_TRUE(c.Mols.empty());
    EXPECT_EQ(c.Cell.Cr_Orth_cel, Mat3<float>{});
    EXPECT_EQ(c.Cell.Lengths, (Vec3<float>{}));
    EXPECT_EQ(c.Cell.Cell_Volume, 0.0f);
    EXPECT_EQ(c.SpG.General_Multiplicity, 0);
    EXPECT_TRUE(c.SpG.Operators.empty());
    EXPECT_EQ(c.SpG.HM_Symbol, std::string(20, ' '));
}

TEST(MolecularCrystal, InitCreatesResetAtomsAndEmptyMolecules) {
    struct Case {
        std::optional<int> n_free, n_mol;
        int free_expected, mols_expected;
    };
    // Counts absent, zero or negative leave their arrays absent.
    const Case cases[] = {
        {2, 3, 2, 3}, {0, 1, 0, 1}, {-1, std::nullopt, 0, 0}, {std::nullopt, 2, 0, 2}};
    for (const Case& k : cases) {
        Molecular_Crystal c;
        Init_Molecular_Crystal(c, k.n_free, k.n_mol);
        EXPECT_EQ(c.N_Free, k.free_expected);
        EXPECT_EQ(c.N_Mol, k.mols_expected);
        ASSERT_EQ(c.Atoms.size(), static_cast<std::size_t>(k.free_expected));
        ASSERT_EQ(c.Mols.size(), static_cast<std::size_t>(k.mols_expected));
        Atom_Record reset_atom;
        Reset_Atom_Record(reset_atom);
        for (const Atom_Record& a : c.Atoms) EXPECT_EQ(a, reset_atom);
        for (const Molecule& m : c.Mols) {
            EXPECT_EQ(m.N_Atoms, 0);
            EXPECT_EQ(total_array_entries(m), 0u);
            expect_reset_scalars(m);  // blank name and type texts
        }
    }
}

// ---------------------------------------------------------------------------
// The conversion frame, driven by a test conversion "S" -> "C" whose core
// doubles every coordinate.

constexpr Conversion_Frame toy_frame{
    'S', 'C', "Error in Toy_Conversion: the input molecule is not in Spherical coordinates",
    "Error in Toy_Conversion: No atoms are defined",
    "Error in Toy Conversion: The optional variable was not dimensioned!"};

Conversion_Outcome double_coordinates(Molecule& work, const Molecule&) {
    for (Vec3<float>& x : work.Coords)
        for (float& v : x) v *= 2.0f;
    return Conversion_Outcome::Converted;
}

void toy_conversion(Molecule& mol, Molecule* out) {
    run_conversion(mol, out, toy_frame, double_coordinates);
}

TEST(ConversionFrame, RefusalsInTheirOrderWithTheirMessages) {
    struct Case {
        const char* what;
        std::string kind;
        int n;
        bool break_arrays;
        std::string_view message;
    };
    const Case cases[] = {
        // Lower case is no kind.
        {"lower-case letter", "s", 3, false, toy_frame.kind_message},
        // The kind is checked before the count.
        {"wrong letter, no atoms", "C", 0, false, toy_frame.kind_message},
        {"blank letter", " ", 3, false, toy_frame.kind_message},
        {"no atoms", "S", 0, false, toy_frame.count_message},
        {"negative count", "S", -2, false, toy_frame.count_message},
        // N_Atoms larger than the arrays: refused before the core can index them.
        {"arrays shorter than N_Atoms", "S", 3, true,
         "Error in Toy_Conversion: the per-atom arrays do not hold N_Atoms atoms"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Molecule mol = filled_molecule(k.n > 0 ? k.n : 0, 'S');
        mol.Coordinates_Type = k.kind;
        mol.N_Atoms = k.n;
        if (k.break_arrays) mol.Conn.pop_back();
        const Molecule before = mol;
        Molecule out = filled_molecule(5, 'C');
        Clear_Molecule_Error();
        toy_conversion(mol, &out);
        EXPECT_TRUE(Molecule_Error());
        EXPECT_EQ(Molecule_Error_Text(), k.message);
        EXPECT_EQ(mol, before);
        // The output molecule that held 5 atoms is left in the initial state.
        expect_initial_state(out);
        // Without an output molecule the input is not touched either.
        Clear_Molecule_Error();
        toy_conversion(mol, nullptr);
        EXPECT_EQ(Molecule_Error_Text(), k.message);
        EXPECT_EQ(mol, before);
        // Clearing after the failure: flag false, message blank (held empty).
        Clear_Molecule_Error();
        EXPECT_FALSE(Molecule_Error());
        EXPECT_EQ(Molecule_Error_Text(), "");
    }
}

TEST(ConversionFrame, InPlaceAndIntoOutputMolecule) {
    const Molecule input = filled_molecule(3, 'S');
    // Expected result: the input with coordinates doubled and letter "C"
    // (atom k of filled_molecule has Coords (k, 2k, 3k)).
    Molecule expected = input;
    expected.Coordinates_Type = "C";
    for (int k = 1; k <= 3; ++k) expected.Coords[k - 1] = {2.f * k, 4.f * k, 6.f * k};

    Clear_Molecule_Error();
    Molecule mol = input;
    Molecule out = filled_molecule(7, 'Z');
    toy_conversion(mol, &out);
    EXPECT_FALSE(Molecule_Error());
    EXPECT_EQ(mol, input);  // field by field as before the call
    EXPECT_EQ(out, expected);

    toy_conversion(mol, nullptr);
    EXPECT_FALSE(Molecule_Error());
    EXPECT_EQ(mol, expected);

    // The same record as input and output is converted in place, not lost.
    Molecule same = input;
    toy_conversion(same, &same);
    EXPECT_EQ(same, expected);
    // ... and on a refusal it keeps what it held.
    toy_conversion(same, &same);
    EXPECT_EQ(Molecule_Error_Text(), toy_frame.kind_message);
    EXPECT_EQ(same, expected);
    Clear_Molecule_Error();
}

TEST(ConversionFrame, NeverClearsAnEarlierError) {
    Clear_Molecule_Error();
    Set_Molecule_Error("Error in Earlier: kept");
    Molecule mol = filled_molecule(2, 'S');
    toy_conversion(mol, nullptr);
    EXPECT_EQ(mol.Coordinates_Type, "C");  // converted all the same
    EXPECT_TRUE(Molecule_Error());
    EXPECT_EQ(Molecule_Error_Text(), "Error in Earlier: kept");
    // Clearing leaves the flag false and the message blank (held empty).
    Clear_Molecule_Error();
    EXPECT_FALSE(Molecule_Error());
    EXPECT_EQ(Molecule_Error_Text(), "");
}

TEST(ConversionFrame, ChecksRunOnTheInputAfterTheCountTest) {
    // A check that stores into the input (as a connectivity search does) and
    // then refuses: its change stays in the input, the output is empty.
    const auto store_then_refuse = [](Molecule& m) {
        m.Connect_Set = true;
        Set_Molecule_Error("Error in Toy_Conversion: You need at least three atoms");
        return false;
    };
    Clear_Molecule_Error();
    Molecule mol = filled_molecule(2, 'S');
    mol.Connect_Set = false;
    Molecule out = filled_molecule(2, 'C');
    bool core_ran = false;
    run_conversion(mol, &out, toy_frame, store_then_refuse, [&](Molecule& w, const Molecule&) {
        core_ran = true;
        return double_coordinates(w, w);
    });
    EXPECT_FALSE(core_ran);
    EXPECT_EQ(Molecule_Error_Text(), "Error in Toy_Conversion: You need at least three atoms");
    EXPECT_TRUE(mol.Connect_Set);
    EXPECT_EQ(mol.Coordinates_Type, "S");
    expect_initial_state(out);

    // A check that stores and passes: the working copy sees the change, the
    // input keeps it with an output molecule given.
    Clear_Molecule_Error();
    mol.Connect_Set = false;
    run_conversion(
        mol, &out, toy_frame,
        [](Molecule& m) {
            m.Connect_Set = true;
            return true;
        },
        [](Molecule& w, const Molecule& m) {
            EXPECT_TRUE(m.Connect_Set);
            EXPECT_TRUE(w.Connect_Set);
            return double_coordinates(w, m);
        });
    EXPECT_FALSE(Molecule_Error());
    EXPECT_TRUE(mol.Connect_Set);
    EXPECT_EQ(mol.Coordinates_Type, "S");
    EXPECT_EQ(out.Coordinates_Type, "C");
    EXPECT_TRUE(out.Connect_Set);
    Clear_Molecule_Error();
}

TEST(ConversionFrame, CoreOutcomes) {
    const Molecule input = filled_molecule(2, 'S');
    // A core that converts half way (letter "Q" standing for the
    // intermediate kind) and fails.
    const auto half_way = [](Conversion_Outcome outcome) {
        return [outcome](Molecule& w, const Molecule&) {
            w.Coordinates_Type = "Q";
            w.Coords[0] = {7.f, 7.f, 7.f};
            Set_Molecule_Error("Error in Toy_Conversion: Intermediate procedure fail (II)!");
            return outcome;
        };
    };
    for (bool with_output : {false, true}) {
        SCOPED_TRACE(with_output ? "output molecule" : "in place");
        // Failed: nothing handed back.
        Clear_Molecule_Error();
        Molecule mol = input;
        Molecule out = filled_molecule(3, 'C');
        run_conversion(mol, with_output ? &out : nullptr, toy_frame,
                       half_way(Conversion_Outcome::Failed));
        EXPECT_EQ(Molecule_Error_Text(),
                  "Error in Toy_Conversion: Intermediate procedure fail (II)!");
        EXPECT_EQ(mol, input);
        if (with_output) expect_initial_state(out);

        // Failed_Hand_Back: the working molecule as it stands, letter kept.
        Clear_Molecule_Error();
        mol = input;
        run_conversion(mol, with_output ? &out : nullptr, toy_frame,
                       half_way(Conversion_Outcome::Failed_Hand_Back));
        EXPECT_TRUE(Molecule_Error());
        EXPECT_EQ(Molecule_Error_Text(),
                  "Error in Toy_Conversion: Intermediate procedure fail (II)!");
        const Molecule& result = with_output ? out : mol;
        EXPECT_EQ(result.Coordinates_Type, "Q");
        EXPECT_EQ(result.Coords[0], (Vec3<float>{7.f, 7.f, 7.f}));
        if (with_output) EXPECT_EQ(mol, input);
    }
    Clear_Molecule_Error();
}

TEST(ConversionFrame, OutOfMemoryInTheCoreFailsWithTheOutputMessage) {
    Clear_Molecule_Error();
    const Molecule input = filled_molecule(2, 'S');
    Molecule mol = input;
    Molecule out = filled_molecule(2, 'C');
    run_conversion(mol, &out, toy_frame, [](Molecule&, const Molecule&) -> Conversion_Outcome {
        throw std::bad_alloc();
    });
    EXPECT_EQ(Molecule_Error_Text(), toy_frame.output_message);
    EXPECT_EQ(mol, input);
    expect_initial_state(out);
    Clear_Molecule_Error();
}

// ---------------------------------------------------------------------------
// Orientation matrix

Mat3<float> rows(const float (&r)[3][3]) {
    return Mat3<float>::from_rows(r);
}

void expect_matrix_near(const Mat3<float>& got, const Mat3<float>& want, float tol) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(got(i, j), want(i, j), tol) << "element (" << i + 1 << "," << j + 1 << ")";
}

TEST(EulerMatrix, AgainstScipy) {
    // tools/crystal/molecule_oracle.py: scipy Rotation.from_euler("ZYZ",
    // (phi, the, chi)) for letter "P", from_euler("ZXZ", (alp, -bet, gam))
    // for letter "E".
    const auto records = testing::read_fixture("molecule_euler.txt", "kind");
    ASSERT_EQ(records.size(), 24u);
    for (const auto& r : records) {
        const auto& a = r.at("angles");
        const auto& m = r.at("matrix");
        const bool euler = r.at("kind").at(0) == 1.0;
        SCOPED_TRACE(std::string(euler ? "E " : "P ") + std::to_string(a[0]) + " " +
                     std::to_string(a[1]) + " " + std::to_string(a[2]));
        Mat3<float> want;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) want(i, j) = static_cast<float>(m[3 * i + j]);
        Mat3<float> got;
        Set_Euler_Matrix(euler ? "E" : "P", static_cast<float>(a[0]), static_cast<float>(a[1]),
                         static_cast<float>(a[2]), got);
        // Single-precision sines and products of three of them: a few ulp of 1.
        expect_matrix_near(got, want, 2e-6f);
    }
}

TEST(EulerMatrix, HandValuesAndLetters) {
    struct Case {
        std::string_view kind;
        float a, b, c;
        float want[3][3];
    };
    // Rz(90): rows (0,-1,0), (1,0,0), (0,0,1). Ry(90): rows (0,0,1), (0,1,0),
    // (-1,0,0). Rx(-90): rows (1,0,0), (0,0,1), (0,-1,0). "E" (0,0,0) is
    // Rz(90) Rz(-90) = I. The (30, 40, 50) rows are those printed by
    // /usr/bin/python3 -c "from scipy.spatial.transform import Rotation as R;
    //   print(R.from_euler('ZXZ',[30,-40,50],degrees=True).as_matrix())"
    // and from_euler('ZYZ',[30,40,50]) for "P".
    const Case cases[] = {
        {"P", 0, 0, 0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"E", 0, 0, 0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"P", 90, 0, 0, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
        {"P", 0, 90, 0, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
        {"E", 0, 90, 0, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
        // Only an upper-case "E" as first character selects Euler angles.
        {"e", 0, 90, 0, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
        {"", 0, 90, 0, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
        {"X", 0, 90, 0, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
        {"EULER", 0, 90, 0, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
        {"E",
         30,
         40,
         50,
         {{0.2632584f, -0.9096159f, -0.3213938f},
          {0.8295984f, 0.04341206f, 0.5566704f},
          {-0.4924039f, -0.4131759f, 0.7660444f}}},
        {"P",
         30,
         40,
         50,
         {{0.04341206f, -0.8295984f, 0.5566704f},
          {0.9096159f, 0.2632584f, 0.3213938f},
          {-0.4131759f, 0.4924039f, 0.7660444f}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.kind) + " " + std::to_string(k.a) + " " + std::to_string(k.b));
        Mat3<float> m;
        m.e.fill(99.0f);  // every element is written
        Set_Euler_Matrix(k.kind, k.a, k.b, k.c, m);
        expect_matrix_near(m, rows(k.want), 2e-7f);
    }
}

TEST(EulerMatrix, PolarAnglesComeBackThroughGetPhiTheChi) {
    // For 0 < the < 180 the decomposition Rz(phi) Ry(the) Rz(chi) is unique,
    // with phi and chi in (-180, 180].
    const float cases[][3] = {{30, 40, 50}, {-120, 135, 75}, {170, 5, -170}, {-45, 175, 100}};
    for (const auto& a : cases) {
        Mat3<float> m;
        Set_Euler_Matrix("P", a[0], a[1], a[2], m);
        float phi = 0, the = 0, chi = 0;
        Clear_Geometry_Error();
        Get_PhiTheChi(m, phi, the, chi, "D");
        ASSERT_FALSE(Geometry_Error()) << Geometry_Error_Message();
        EXPECT_NEAR(phi, a[0], 2e-3f);
        EXPECT_NEAR(the, a[1], 2e-3f);
        EXPECT_NEAR(chi, a[2], 2e-3f);
    }
}

TEST(EulerMatrix, MoleculeRotationPrefersTheStoredMatrix) {
    Molecule m;
    Reset_Molecule(m);
    m.Angles_Type = "E";
    m.Angles = {0.f, 90.f, 0.f};
    // Not set: computed from the Euler angles, rows (1,0,0), (0,0,1), (0,-1,0).
    expect_matrix_near(Molecule_Rotation(m), rows({{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}), 2e-7f);
    // Set: the stored matrix, whatever the angles.
    m.Rot_Matrix = rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});
    m.Matrix_Set = true;
    EXPECT_EQ(Molecule_Rotation(m), m.Rot_Matrix);
}

}  // namespace
}  // namespace kestrel::crystal
