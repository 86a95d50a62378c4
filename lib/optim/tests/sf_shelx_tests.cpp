// SPDX-License-Identifier: GPL-3.0-or-later
// A SHELX structure with anisotropic atoms, read by the structure-file
// dispatcher and summed by the structure-factor module, against cctbx's
// direct summation of the same file (tools/optim/sf_shelx_cctbx.py).
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/structure_file.hpp"
#include "kestrel/optim/sf_scattering.hpp"
#include "kestrel/optim/sf_single.hpp"
#include "kestrel/optim/sf_sums.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kestrel;
using namespace kestrel::optim;

struct Expected {
    crystal::Hkl h;
    float s = 0;
    double f = 0;
};

std::vector<Expected> read_expected() {
    std::ifstream in(std::string(KESTREL_OPTIM_TEST_DATA) + "/sf_shelx_cctbx.txt");
    std::string line;
    while (std::getline(in, line) && (line.empty() || line[0] == '#')) {
    }
    std::vector<Expected> rows(static_cast<std::size_t>(std::stoi(line)));
    for (Expected& e : rows) {
        std::getline(in, line);
        std::istringstream is(line);
        is >> e.h[0] >> e.h[1] >> e.h[2] >> e.s >> e.f;
    }
    return rows;
}

// |F| of every reflection (F(2,3,4) among them) within 1e-4 of cctbx's,
// relative; with both thermal factors on the anisotropic atoms (B = 8 pi^2
// Ueq beside the betas) F(2,3,4) came out 12 % low, and without a species
// the module refused the atoms.
TEST(SfShelx, AnisotropicAtomsOfAShelxFileAgreeWithCctbx) {
    const std::vector<Expected> rows = read_expected();
    ASSERT_EQ(rows.size(), 8u);
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
    formats::Read_Structure_File(std::string(KESTREL_OPTIM_TEST_DATA) + "/shelx_aniso.ins", cell,
                                 group, atoms, "shx");
    ASSERT_FALSE(formats::Format_Error_Flag()) << formats::Format_Error_Message();
    ASSERT_EQ(atoms.Num_Atoms, 3);
    ASSERT_EQ(group.General_Multiplicity, 4);

    crystal::Reflection_List reflex;
    crystal::Allocate_Reflection_List(reflex, static_cast<int>(rows.size()));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        reflex.Refs[k].H = rows[k].h;
        reflex.Refs[k].S = rows[k].s;
    }
    Allocate_Form_Factor_Tables(reflex, atoms, group, "XRA");
    ASSERT_FALSE(sf_state().error.flag) << sf_state().error.message;
    Setup_Structure_Factors(atoms, group, reflex, "XRA");
    ASSERT_FALSE(sf_state().error.flag) << sf_state().error.message;

    // The single-reflection route from the per-atom tables gives the same.
    Set_Scattering_Factor_Tables(atoms, "XRA");
    ASSERT_FALSE(sf_state().error.flag) << sf_state().error.message;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Expected& e = rows[k];
        SCOPED_TRACE(::testing::Message() << e.h[0] << " " << e.h[1] << " " << e.h[2]);
        EXPECT_NEAR(reflex.Refs[k].Fc, e.f, 1e-4 * e.f);
        float sf2 = 0;
        Structure_Factors_Of_List("S", "X", e.h, e.s * e.s, atoms, group, sf2);
        EXPECT_NEAR(std::sqrt(sf2), e.f, 1e-4 * e.f);
    }
}

}  // namespace
