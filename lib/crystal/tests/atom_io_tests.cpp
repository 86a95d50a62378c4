// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/atom_io.hpp"

#include "fixture.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>

#include <unistd.h>  // getpid, for a private file name

namespace kestrel::crystal {
namespace {

using core::fixed;
using testing::read_fixture;

// The monoclinic test structure: an isotropic O1, Fe1 with U_ij, an inactive
// Si1 with betas and a blank Info, and a 20-character label with B_ij whose
// tensor has a negative principal value. The tensors are those of
// tools/crystal/atom_io_oracle.py.
Crystal_Cell monoclinic() {
    Crystal_Cell cell;
    Build_Crystal_Cell({5.1f, 6.3f, 7.7f}, {90.0f, 104.5f, 90.0f}, cell);
    return cell;
}

Atom_List structure() {
    Atom_List list;
    Allocate_Atom_List(4, list);
    auto set = [](Atom_Record& a, const char* label, const char* chem, Vec3<float> x, float biso,
                  float occ, int mult) {
        a.Label = fixed(label, 20);
        a.Chem_Symbol = fixed(chem, 2);
        a.Coords = x;
        a.Biso = biso;
        a.Occ = occ;
        a.Mult = mult;
    };
    Atom_Record* a = list.Atoms.data();
    set(a[0], "O1", "O", {0.1f, 0.2f, 0.3f}, 0.5f, 1.0f, 4);
    set(a[1], "Fe1", "Fe", {0.25f, 0.5f, 0.125f}, 0.9f, 0.5f, 2);
    a[1].Mag_Moment = 3.5f;
    a[1].Charge = 3.0f;
    a[1].Thermal_Kind = "aniso";
    a[1].Aniso_Kind = "u_ij";
    a[1].Aniso = {0.010f, 0.024f, 0.016f, 0.0f, -0.002f, 0.0f};
    set(a[2], "Si1", "Si", {-0.125f, 0.75f, 0.0625f}, 0.35f, 1.0f, 4);
    a[2].Active = false;
    a[2].Info = std::string(40, ' ');
    a[2].Thermal_Kind = "aniso";
    a[2].Aniso_Kind = "beta";
    a[2].Aniso = {0.004f, 0.003f, 0.002f, 0.0f, 0.0005f, 0.0f};
    set(a[3], "CalciumAtom12345ABCD", "Ca", {0.5f, 0.0f, 0.5f}, 1.25f, 0.25f, 2);
    a[3].Thermal_Kind = "aniso";
    a[3].Aniso_Kind = "b_ij";
    a[3].Aniso = {0.8f, 0.6f, -0.4f, 0.0f, 0.1f, 0.0f};
    return list;
}

const std::string b15(15, ' ');

// ---------------------------------------------------------------------------
// Listing

// Columns 1-4 blank, the label from 5, the symbol at 16 (over label
// characters 12-13), the values from 21 (over label characters 17-20).
TEST(AtomListing, AtomTablesAtLevelsZeroAndOne) {
    const Atom_List list = structure();
    std::vector<std::string> r;
    Atom_List_Records(list, r, 0);
    // 14 lines of the atom table; without a cell U+B, beta, B+U lines.
    ASSERT_EQ(r.size(), 14u + 2u + 1u + 2u);
    EXPECT_EQ(r[0], "");
    EXPECT_EQ(r[1], "        Atoms information:");
    EXPECT_EQ(r[2], "        ------------------");
    EXPECT_EQ(r[3], "");
    EXPECT_EQ(r[4], "    Atom      Chem        x/a       y/b       z/c       Biso     Occ       Mult");
    EXPECT_EQ(r[5], "    " + std::string(75, '='));
    // F10.4 of the coordinates, Biso, Occ; I9 of Mult; two blanks and Info.
    EXPECT_EQ(r[6], "    O1         O    " "    0.1000    0.2000    0.3000    0.5000    1.0000" "        4" "  None");
    EXPECT_EQ(r[7], "    Fe1        Fe   " "    0.2500    0.5000    0.1250    0.9000    0.5000" "        2" "  None");
    // A blank Info ends the line after Mult.
    EXPECT_EQ(r[8], "    Si1        Si   " "   -0.1250    0.7500    0.0625    0.3500    1.0000" "        4");
    // "CalciumAtom12345ABCD": "12" lost to "Ca", "345" kept, "ABCD" lost.
    EXPECT_EQ(r[9], "    CalciumAtomCa345" "    0.5000    0.0000    0.5000    1.2500    0.2500" "        2" "  None");

    Atom_List_Records(list, r, 1);
    EXPECT_EQ(r[4], "    Atom      Chem        x/a       y/b       z/c       Biso      Occ     Moment    "
                    "Charge   Active   Mult");
    EXPECT_EQ(r[5], "    " + std::string(102, '='));
    // Seven F10.4 (columns 21-90), blanks to 95, the mark in 96, I9 in 97-105.
    EXPECT_EQ(r[7], "    Fe1        Fe   "
                    "    0.2500    0.5000    0.1250    0.9000    0.5000    3.5000    3.0000"
                    "     " " " "        2" "  None");
    EXPECT_EQ(r[8], "    Si1        Si   "
                    "   -0.1250    0.7500    0.0625    0.3500    1.0000    0.0000    0.0000"
                    "     " "-" "        4");

    // Any other level: the four lines of the title, then the anisotropic
    // table straight away.
    Atom_List_Records(list, r, 2);
    ASSERT_GE(r.size(), 8u);
    EXPECT_EQ(r[3], "");
    EXPECT_EQ(r[4], "");
    EXPECT_EQ(r[5], "");
    EXPECT_EQ(r[6], "    Atom       Type      T_11        T_22        T_33        T_12        T_13        T_23");
}

TEST(AtomListing, EmptyAndIsotropicLists) {
    std::vector<std::string> r;
    Atom_List none;
    Atom_List_Records(none, r, 0);
    EXPECT_EQ(r, (std::vector<std::string>{"", "  => No atoms provided!", ""}));

    // No anisotropic atom: the table stops after the atom lines.
    Atom_List one;
    Allocate_Atom_List(1, one);
    one.Atoms[0].Label = fixed("O1", 20);
    one.Atoms[0].Chem_Symbol = "O ";
    Atom_List_Records(one, r, 0);
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[6], "    O1         O    " "    0.0000    0.0000    0.0000    0.0000    0.0000" "        0" "  None");

    // Counted atoms that the list no longer holds are listed as reset
    // records, never read past the array.
    Free_Atom_List(one);
    one.Num_Atoms = 2;
    Atom_List_Records(one, r, 1);
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[7], std::string(20, ' ') +
                        "    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000" "      "
                        "        0" "  None");
}

// Fields of a tensor line: what stands in columns 1-15, the name in 16-19,
// six F12.6 in 20-91.
void expect_tensor_line(const std::string& line, const std::string& first15, const std::string& name,
                        const std::vector<double>& values, const std::string& what) {
    ASSERT_EQ(line.size(), 91u) << what << ": " << line;
    EXPECT_EQ(line.substr(0, 15), first15) << what;
    EXPECT_EQ(line.substr(15, 4), name) << what;
    for (int k = 0; k < 6; ++k) {
        const std::string field = line.substr(19 + 12 * k, 12);
        EXPECT_EQ(field[5], '.') << what << " field " << k;
        // Six decimals: half a unit of the last one, and float rounding.
        EXPECT_NEAR(std::stod(field), values[k], 0.6e-6) << what << " field " << k;
    }
}

// A 3x3 matrix in double, row by row.
using M3 = std::array<std::array<double, 3>, 3>;

M3 product(const M3& a, const M3& b) {
    M3 c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
    return c;
}
M3 transpose(const M3& a) {
    M3 t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t[i][j] = a[j][i];
    return t;
}
M3 inverse(const M3& a) {
    M3 c;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            c[j][i] = a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1];
        }
    const double det = a[0][0] * c[0][0] + a[0][1] * c[1][0] + a[0][2] * c[2][0];
    for (auto& row : c)
        for (double& x : row) x /= det;
    return c;
}

// cctbx's Cartesian U (frame x // a) carried into the cell's own frame:
// R = Cr_Orth_cel . orth^-1 is a rotation, U_cell = R U_cart R^T.
M3 cartesian_u_in_cell_frame(const Crystal_Cell& cell, const std::vector<double>& orth,
                             const std::vector<double>& u) {
    M3 o, c, uc;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            o[i][j] = orth[3 * i + j];
            c[i][j] = cell.Cr_Orth_cel(i, j);
        }
    uc = {{{u[0], u[3], u[4]}, {u[3], u[1], u[5]}, {u[4], u[5], u[2]}}};
    const M3 r = product(c, inverse(o));
    return product(product(r, uc), transpose(r));
}

// The principal-axis block from line `at`: heading, three axes (F10.5 value
// in 16-25, the arrow, three F10.5 components each after a blank, then ")"
// and F14.5 r.m.s., or the note for a negative value), Uequiv and Bequiv in
// F8.4, a blank line. Values against cctbx as a set; the order the one of
// Matrix_Diag_Eigen; each printed vector a unit eigenvector of cctbx's U.
void expect_axes(const std::vector<std::string>& r, std::size_t at, const Crystal_Cell& cell,
                 const std::vector<double>& orth, const testing::Fixture_Record& ref,
                 const std::string& uequiv, const std::string& bequiv, const std::string& what) {
    ASSERT_GE(r.size(), at + 7) << what;
    EXPECT_EQ(r[at], "               U-Eigen Value(A**2) ----       Eigen vector(Orth. syst.)     R.M.S (Angstroms)");
    const M3 u = cartesian_u_in_cell_frame(cell, orth, ref.at("u_cart"));
    Mat3<float> uf;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) uf(i, j) = static_cast<float>(u[i][j]);
    Vec3<float> jacobi;
    Mat3<float> ignored;
    core::Matrix_Diag_Eigen(uf, jacobi, ignored);
    std::vector<double> printed;
    for (int i = 0; i < 3; ++i) {
        const std::string& l = r[at + 1 + i];
        const std::string where = what + " axis " + std::to_string(i + 1);
        ASSERT_GE(l.size(), 72u) << where;
        EXPECT_EQ(l.substr(0, 15), b15) << where;
        EXPECT_EQ(l[19], '.') << where;
        const double lambda = std::stod(l.substr(15, 10));
        printed.push_back(lambda);
        EXPECT_NEAR(lambda, jacobi[i], 5.1e-6) << where << ": order of Matrix_Diag_Eigen";
        double v[3], norm = 0;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(l[39 + 11 * k], ' ') << where;
            EXPECT_EQ(l[44 + 11 * k], '.') << where;
            v[k] = std::stod(l.substr(40 + 11 * k, 10));
            norm += v[k] * v[k];
        }
        EXPECT_NEAR(norm, 1.0, 3e-5) << where;
        for (int k = 0; k < 3; ++k) {
            const double uv = u[k][0] * v[0] + u[k][1] * v[1] + u[k][2] * v[2];
            EXPECT_NEAR(uv, jacobi[i] * v[k], 1e-6) << where << " component " << k;
        }
        if (lambda >= 0) {
            EXPECT_EQ(l.substr(25, 14), "          ---(") << where;
            ASSERT_EQ(l.size(), 87u) << where;
            EXPECT_EQ(l[72], ')') << where;
            EXPECT_EQ(l[81], '.') << where;
            EXPECT_NEAR(std::stod(l.substr(73, 14)), std::sqrt(std::max(jacobi[i], 0.0f)), 5.1e-6) << where;
        } else {
            EXPECT_EQ(l.substr(25, 14), "          --- ") << where;
            EXPECT_EQ(l.substr(72), "   -> Matrix U non-positive definite!") << where;
        }
    }
    std::vector<double> expected = ref.at("eig");
    std::sort(printed.begin(), printed.end(), std::greater<>());
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(printed[i], expected[i], 5.1e-6) << what << " value " << i;
    EXPECT_EQ(r[at + 4], "               Isotropic temperature factor Uequiv(A**2): " + uequiv) << what;
    EXPECT_EQ(r[at + 5], "               Isotropic temperature factor Bequiv(A**2): " + bequiv) << what;
    EXPECT_EQ(r[at + 6], "") << what;
}

TEST(AtomListing, AnisotropicTableWithPrincipalAxesAgainstCctbx) {
    const auto fx = read_fixture("atom_io_principal_axes.txt", "atom");
    ASSERT_EQ(fx.size(), 4u);
    const std::vector<double>& orth = fx[0].at("orth");
    const Crystal_Cell cell = monoclinic();
    std::vector<std::string> r;
    Atom_List_Records(structure(), r, 0, &cell);
    ASSERT_EQ(r.size(), 44u);  // 14 of the atom table, 10 for each of three tensors
    EXPECT_EQ(r[10], "");
    EXPECT_EQ(r[11], "");
    EXPECT_EQ(r[12], "    Atom       Type      T_11        T_22        T_33        T_12        T_13        T_23");
    EXPECT_EQ(r[13], "    " + std::string(85, '='));

    // Fe1, U: the input, B = 78.95683 U by hand (0.7895683, 1.894964,
    // 1.263309, -0.1579137), the betas of cctbx. Uequiv: cctbx u_iso
    // 0.0176025; Bequiv 78.95683 x 0.0176025 = 1.38982.
    EXPECT_EQ(r[14], "    Fe1        u_ij" "    0.010000    0.024000    0.016000    0.000000   -0.002000    0.000000");
    EXPECT_EQ(r[15], b15 + "B_ij" "    0.789568    1.894964    1.263309    0.000000   -0.157914    0.000000");
    expect_tensor_line(r[16], b15, "Beta", fx[1].at("beta"), "Fe1 betas");
    expect_axes(r, 17, cell, orth, fx[1], "  0.0176", "  1.3898", "Fe1");

    // Si1, betas: U and B of cctbx (beta_as_u_cif, 8 pi^2 U). Uequiv 0.005604,
    // Bequiv 78.95683 x 0.005604 = 0.44248.
    EXPECT_EQ(r[24], "    Si1        beta" "    0.004000    0.003000    0.002000    0.000000    0.000500    0.000000");
    expect_tensor_line(r[25], b15, "U_ij", fx[2].at("u_cif"), "Si1 U");
    expect_tensor_line(r[26], b15, "B_ij", fx[2].at("b_cif"), "Si1 B");
    expect_axes(r, 27, cell, orth, fx[2], "  0.0056", "  0.4425", "Si1");

    // The long label keeps 11 characters before the kind at column 16.
    // U = B / 78.95683 by hand (0.0101321, 0.0075991, -0.0050661, 0.0012665).
    // One principal value is negative (cctbx -0.0055139): its line carries
    // the note, no root. Uequiv 0.004109, Bequiv 0.32444.
    EXPECT_EQ(r[34], "    CalciumAtomb_ij" "    0.800000    0.600000   -0.400000    0.000000    0.100000    0.000000");
    EXPECT_EQ(r[35], b15 + "U_ij" "    0.010132    0.007599   -0.005066    0.000000    0.001267    0.000000");
    expect_tensor_line(r[36], b15, "Beta", fx[3].at("beta"), "Ca betas");
    expect_axes(r, 37, cell, orth, fx[3], "  0.0041", "  0.3244", "Ca");
    for (const std::string& l : r) EXPECT_EQ(l.find("NaN"), std::string::npos) << l;
}

TEST(AtomListing, TensorsWithoutCellOrOfUnknownKind) {
    Atom_List list = structure();
    std::vector<std::string> r;
    // Without a cell: only the conversions that need none (U -> B, B -> U).
    Atom_List_Records(list, r, 0);
    ASSERT_EQ(r.size(), 14u + 2u + 1u + 2u);
    EXPECT_EQ(r[15], b15 + "B_ij" "    0.789568    1.894964    1.263309    0.000000   -0.157914    0.000000");
    EXPECT_EQ(r[16], "    Si1        beta" "    0.004000    0.003000    0.002000    0.000000    0.000500    0.000000");
    EXPECT_EQ(r[18], b15 + "U_ij" "    0.010132    0.007599   -0.005066    0.000000    0.001267    0.000000");

    // An anisotropic atom of no known convention gets neither lines nor axes,
    // even with a cell.
    const Crystal_Cell cell = monoclinic();
    for (Atom_Record& a : list.Atoms) a.Aniso_Kind = "none";
    Atom_List_Records(list, r, 0, &cell);
    EXPECT_EQ(r.size(), 14u);
}

// The isotropic tensor of a cubic cell: beta_ii = 2 pi^2 U / a^2 with U =
// 0.01 and a = 10 (0.0019739208), three principal values 0.01, r.m.s. 0.1,
// Uequiv 0.0100, Bequiv 78.95683 x 0.01 = 0.7896. The three axes of a
// threefold value are any orthonormal triple.
TEST(AtomListing, IsotropicBetasOfACubicCell) {
    Crystal_Cell cubic;
    Build_Crystal_Cell({10.0f, 10.0f, 10.0f}, {90.0f, 90.0f, 90.0f}, cubic);
    Atom_List list;
    Allocate_Atom_List(1, list);
    list.Atoms[0].Thermal_Kind = "aniso";
    list.Atoms[0].Aniso_Kind = "beta";
    list.Atoms[0].Aniso = {0.0019739208f, 0.0019739208f, 0.0019739208f, 0.0f, 0.0f, 0.0f};
    std::vector<std::string> r;
    Atom_List_Records(list, r, 2, &cubic);
    ASSERT_EQ(r.size(), 4u + 4u + 10u);
    double v[3][3];
    for (int i = 0; i < 3; ++i) {
        const std::string& l = r[12 + i];
        ASSERT_EQ(l.size(), 87u);
        EXPECT_EQ(l.substr(0, 39), b15 + "   0.01000          ---(") << i;
        EXPECT_EQ(l.substr(72), ")       0.10000") << i;
        for (int k = 0; k < 3; ++k) v[i][k] = std::stod(l.substr(40 + 11 * k, 10));
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(v[i][0] * v[j][0] + v[i][1] * v[j][1] + v[i][2] * v[j][2], i == j ? 1.0 : 0.0, 3e-5)
                << i << j;
    EXPECT_EQ(r[15], "               Isotropic temperature factor Uequiv(A**2):   0.0100");
    EXPECT_EQ(r[16], "               Isotropic temperature factor Bequiv(A**2):   0.7896");
}

TEST(AtomListing, PrintWritesTheRecordsToTheUnit) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("atom_io_print_" + std::to_string(::getpid()) + ".lis");
    const int unit = 77;
    ASSERT_EQ(core::unit_open(unit, path.string(), core::Open_Status::Replace, core::Open_Action::Write), 0);
    const Crystal_Cell cell = monoclinic();
    const Atom_List list = structure();
    Print_Atom_List(list, 1, unit, &cell);
    ASSERT_EQ(core::unit_close(unit), 0);
    std::vector<std::string> expected, got;
    Atom_List_Records(list, expected, 1, &cell);
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) got.push_back(l);
    std::filesystem::remove(path);
    EXPECT_EQ(got, expected);
}

// ---------------------------------------------------------------------------
// Binary item

// Every field set to something other than its default.
Atom_List full_structure() {
    Atom_List list = structure();
    int k = 1;
    for (Atom_Record& a : list.Atoms) {
        a.Scatt_Symbol = fixed("S" + std::to_string(k), 4);
        a.Wyckoff = "b";
        a.Z = 10 + k;
        a.Coords_Sigma = {0.001f * k, 0.002f, 0.003f};
        a.Coords_Multiplier = {1.0f, -1.0f, 0.5f};
        a.Coords_Code = {k, 2 * k, -k};
        a.Occ_Sigma = 0.01f;
        a.Occ_Multiplier = 0.25f;
        a.Occ_Code = 40 + k;
        a.Biso_Sigma = 0.02f;
        a.Biso_Multiplier = 1.5f;
        a.Biso_Code = 50 + k;
        a.Aniso_Sigma = {1e-4f, 2e-4f, 3e-4f, 4e-4f, 5e-4f, 6e-4f};
        a.Uequiv = 0.0125f * k;
        a.Aniso_Multiplier = {1, 2, 3, 4, 5, 6};
        a.Aniso_Code = {61, 62, 63, 64, 65, k};
        a.Indices = {1, 2, 3, 4, -k};
        a.Extra_Index = 99;
        for (int i = 0; i < 25; ++i) {
            a.Free_Values[i] = 0.5f * i + k;
            a.Free_Multiplier[i] = -0.25f * i;
            a.Free_Code[i] = 100 * k + i;
        }
        ++k;
    }
    list.Atoms[3].Info = Atom_Record::fixed_info("Ca site, 40 characters of info text.....");
    return list;
}

std::string written(const Atom_List& list) {
    std::ostringstream out;
    EXPECT_TRUE(Write_Bin_Atom_List(list, out));
    return out.str();
}

std::int32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(bytes[at + k]);
    return static_cast<std::int32_t>(v);
}

float le_float(const std::string& bytes, std::size_t at) {
    const std::uint32_t v = static_cast<std::uint32_t>(le32(bytes, at));
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// A stream that cannot seek, as a pipe.
class Pipe_Buffer : public std::streambuf {
public:
    explicit Pipe_Buffer(std::string bytes) : bytes_(std::move(bytes)) {
        setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
    }

private:
    std::string bytes_;
};

TEST(AtomBinary, RoundTripsByteForByte) {
    const Atom_List list = full_structure();
    const std::string bytes = written(list);
    // 4 + 599 n bytes.
    ASSERT_EQ(bytes.size(), 4u + 4u * 599u);
    // Offsets of the block layout: the count, then atom 1 from byte 4.
    EXPECT_EQ(le32(bytes, 0), 4);
    EXPECT_EQ(bytes.substr(4, 20), fixed("O1", 20));
    EXPECT_EQ(bytes.substr(4 + 20, 2), "O ");
    EXPECT_EQ(bytes.substr(4 + 22, 4), "S1  ");
    EXPECT_EQ(le32(bytes, 4 + 26), -1);  // Active, true
    EXPECT_EQ(le32(bytes, 4 + 30), 11);  // Z
    EXPECT_EQ(le_float(bytes, 4 + 38), 0.1f);
    EXPECT_EQ(le32(bytes, 4 + 98), 41);  // Occ_Code
    const std::size_t si1 = 4 + 2 * 599;
    EXPECT_EQ(le32(bytes, si1 + 26), 0);  // Active, false
    EXPECT_EQ(bytes.substr(si1 + 118, 9), "betaaniso");
    EXPECT_EQ(le_float(bytes, si1 + 127), 0.004f);
    EXPECT_EQ(le_float(bytes, si1 + 175), 0.0375f);  // Uequiv = 0.0125 x 3
    EXPECT_EQ(le32(bytes, si1 + 255), 99);            // Extra_Index
    EXPECT_EQ(le32(bytes, si1 + 459 + 4 * 24), 324);  // Free_Code(25) = 100 x 3 + 24
    EXPECT_EQ(bytes.substr(4 + 3 * 599 + 559, 40), "Ca site, 40 characters of info text.....");

    Atom_List expected = list;
    for (Atom_Record& a : expected.Atoms) a.Wyckoff = ".";  // not stored
    for (bool seekable : {true, false}) {
        Pipe_Buffer pipe(bytes);
        std::istringstream file(bytes);
        std::istream pipe_stream(&pipe);
        std::istream& in = seekable ? static_cast<std::istream&>(file) : pipe_stream;
        Atom_List back;
        bool ok = false;
        Read_Bin_Atom_List(back, in, ok);
        ASSERT_TRUE(ok) << seekable;
        EXPECT_EQ(back.Num_Atoms, 4);
        EXPECT_EQ(back.Atoms, expected.Atoms) << seekable;
        EXPECT_EQ(written(back), bytes) << seekable;
    }

    // Texts are padded or cut to their lengths; a stored logical is read by
    // its lowest bit.
    Atom_List odd;
    Allocate_Atom_List(1, odd);
    odd.Atoms[0].Label = "a label of twenty-five ch";
    odd.Atoms[0].Chem_Symbol = "O";
    std::string b = written(odd);
    EXPECT_EQ(b.substr(4, 20), "a label of twenty-fi");
    EXPECT_EQ(b.substr(24, 2), "O ");
    for (auto [stored, active] : {std::pair{1, true}, {2, false}, {3, true}}) {
        b[4 + 26] = static_cast<char>(stored);
        std::istringstream in(b);
        Atom_List back;
        bool ok = false;
        Read_Bin_Atom_List(back, in, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(back.Atoms[0].Active, active) << stored;
    }

    // Atoms counted but no longer held are written as reset records, so the
    // item keeps its length and reads back.
    Atom_List released = structure();
    Free_Atom_List(released);
    b = written(released);
    ASSERT_EQ(b.size(), 4u + 4u * 599u);
    std::istringstream in(b);
    Atom_List back;
    bool ok = false;
    Read_Bin_Atom_List(back, in, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(back.Atoms, std::vector<Atom_Record>(4));
}

TEST(AtomBinary, CountsOfZeroOrNoneAtAll) {
    Atom_List list = structure();
    // A count of 0: ok, Num_Atoms 0, the former atoms kept.
    std::istringstream zero(std::string(4, '\0'));
    bool ok = false;
    Read_Bin_Atom_List(list, zero, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(list.Num_Atoms, 0);
    EXPECT_EQ(list.Atoms.size(), 4u);
    // Written back: the count alone.
    EXPECT_EQ(written(list), std::string(4, '\0'));

    // End of data before or inside the count: the list untouched.
    for (std::size_t n : {0u, 3u}) {
        Atom_List kept = structure();
        std::istringstream in(std::string(n, '\0'));
        Clear_Atom_Error();
        Read_Bin_Atom_List(kept, in, ok);
        EXPECT_FALSE(ok) << n;
        EXPECT_EQ(Atom_Error_Message(),
                  " Binary atom list: end of data in the number of atoms (" + std::to_string(n) + " of 4 bytes)");
        EXPECT_EQ(kept.Num_Atoms, 4);
        EXPECT_EQ(kept.Atoms, structure().Atoms);
    }
}

std::string with_count(std::string bytes, std::int32_t n) {
    const auto u = static_cast<std::uint32_t>(n);
    for (int k = 0; k < 4; ++k) bytes[k] = static_cast<char>((u >> (8 * k)) & 0xffu);
    return bytes;
}

TEST(AtomBinary, TruncatedOrCorruptItemsAreRefused) {
    const Atom_List list = full_structure();
    const std::string two = written(Atom_List{2, {list.Atoms[0], list.Atoms[1]}});
    ASSERT_EQ(two.size(), 1202u);  // 4 + 2 x 599

    struct Case {
        std::string bytes;
        std::string message;     // seekable stream
        std::string pipe_message;  // stream that cannot seek
        int pipe_atoms;          // atoms kept when read from the pipe
    };
    const std::string need2 = " Binary atom list: 2 atoms need 1198 bytes, ";
    const Case cases[] = {
        {two.substr(0, 4), need2 + "0 are left", " Binary atom list: end of data in atom 1 of 2 (0 of 599 bytes)", 0},
        {two.substr(0, 5), need2 + "1 are left", " Binary atom list: end of data in atom 1 of 2 (1 of 599 bytes)", 0},
        {two.substr(0, 602), need2 + "598 are left",
         " Binary atom list: end of data in atom 1 of 2 (598 of 599 bytes)", 0},
        {two.substr(0, 603), need2 + "599 are left",
         " Binary atom list: end of data in atom 2 of 2 (0 of 599 bytes)", 1},
        {two.substr(0, 1201), need2 + "1197 are left",
         " Binary atom list: end of data in atom 2 of 2 (598 of 599 bytes)", 1},
        // A corrupt count: 2147483647 x 599 = 1288490188200 - 2147483647
        // = 1286342704553 bytes.
        {with_count(two, 0x7fffffff), " Binary atom list: 2147483647 atoms need 1286342704553 bytes, 1198 are left",
         " Binary atom list: end of data in atom 3 of 2147483647 (0 of 599 bytes)", 2},
        {with_count(two, -3), " Binary atom list: negative number of atoms (-3)",
         " Binary atom list: negative number of atoms (-3)", 0},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.bytes.size()) + " bytes, count " + std::to_string(le32(c.bytes, 0));
        {
            Atom_List back = structure();
            std::istringstream in(c.bytes);
            bool ok = true;
            Clear_Atom_Error();
            Read_Bin_Atom_List(back, in, ok);
            EXPECT_FALSE(ok) << what;
            EXPECT_TRUE(Atom_Error()) << what;
            EXPECT_EQ(Atom_Error_Message(), c.message) << what;
            // Refused before anything is allocated: an empty list.
            EXPECT_EQ(back.Num_Atoms, 0) << what;
            EXPECT_TRUE(back.Atoms.empty()) << what;
        }
        {
            Atom_List back = structure();
            Pipe_Buffer pipe(c.bytes);
            std::istream in(&pipe);
            bool ok = true;
            Clear_Atom_Error();
            Read_Bin_Atom_List(back, in, ok);
            EXPECT_FALSE(ok) << what;
            EXPECT_EQ(Atom_Error_Message(), c.pipe_message) << what;
            // The atoms read before the short block are kept and counted.
            EXPECT_EQ(back.Num_Atoms, c.pipe_atoms) << what;
            ASSERT_EQ(back.Atoms.size(), static_cast<std::size_t>(c.pipe_atoms)) << what;
            for (int i = 0; i < c.pipe_atoms; ++i) EXPECT_EQ(back.Atoms[i].Label, list.Atoms[i].Label) << what;
        }
    }
}

}  // namespace
}  // namespace kestrel::crystal
