// SPDX-License-Identifier: GPL-3.0-or-later
// The crystal-atom table and the content block of the phase listing: site
// multiplicities against cctbx, the cell-content mass, ATZ and density
// against values computed from cctbx multiplicities and gemmi weights
// (tools/engine/phase_content_reference.py), and the listing lines against
// lines written by hand from their layouts.
#include <cmath>
#include <sstream>

#include "phase_listing_a_fixture.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

struct Reference_Case {
    std::string name, group;
    std::array<float, 6> cell{};
    double k = 0, G = 0, V = 0, M = 0, ATZ = 0, density = 0, cctbx_density = 0;
    std::vector<Test_Atom> atoms;
    std::vector<int> mult, orbit;
    std::vector<double> weight;
};

std::vector<Reference_Case> reference_cases() {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/phase_listing/phase_content.txt");
    std::vector<Reference_Case> cases;
    std::string l;
    while (std::getline(in, l)) {
        if (l.rfind("CASE ", 0) == 0) {
            for (char& c : l)
                if (c == '|') c = ' ';
            std::istringstream s(l.substr(5));
            Reference_Case c;
            s >> c.name >> c.group;
            for (char& ch : c.group)
                if (ch == '_') ch = ' ';
            for (float& v : c.cell) s >> v;
            s >> c.k >> c.G >> c.V >> c.M >> c.ATZ >> c.density;
            if (!(s >> c.cctbx_density)) c.cctbx_density = 0;
            cases.push_back(c);
        } else if (l.rfind("ATOM ", 0) == 0) {
            std::istringstream s(l.substr(5));
            Test_Atom a{};
            int m = 0, orbit = 0;
            double w = 0;
            s >> a.label >> a.species >> a.x >> a.y >> a.z >> a.occ >> m >> orbit >> w;
            cases.back().atoms.push_back(a);
            cases.back().mult.push_back(m);
            cases.back().orbit.push_back(orbit);
            cases.back().weight.push_back(w);
        }
    }
    return cases;
}

// The number in the listing line that begins with prefix.
double value_after(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) return std::stod(l.substr(prefix.size()));
    ADD_FAILURE() << "no line " << prefix;
    return 0;
}

}  // namespace

TEST_F(Phase_Listing_Test, ContentMatchesCctbxAndGemmi) {
    const auto cases = reference_cases();
    ASSERT_EQ(cases.size(), 5u);
    for (const Reference_Case& c : cases) {
        SCOPED_TRACE(c.name);
        job = small_job(1);
        set_phase(1, c.group, c.cell, c.atoms);
        EXPECT_EQ(st().kept.structure[0].Group.General_Multiplicity, static_cast<int>(c.G));
        Write_Crystal_Atoms(*job, 1);
        for (std::size_t i = 0; i < c.atoms.size(); ++i) {
            EXPECT_EQ(st().r.atoms[i].Mult, c.mult[i]) << c.atoms[i].label;
            EXPECT_EQ(c.mult[i], c.orbit[i]);
        }
        ASSERT_TRUE(Write_Phase_Content(*job, 1));
        // Single-precision sums and the element table's weights: agreement
        // to 1e-4 relative (the weights of both tables agree to 4e-5).
        float M = 0, atz = 0;
        Cell_Content_Mass(*job, 1, M, atz, false);
        EXPECT_NEAR(M, c.M, 1e-4 * c.M);
        EXPECT_NEAR(atz, c.ATZ, 1e-4 * c.ATZ);
        EXPECT_NEAR(phase(1).ATZ, c.ATZ, 1e-4 * c.ATZ);  // ATZ 0 in the file: replaced
        EXPECT_NEAR(phase(1).Occupancy_Normaliser, c.k, 1e-5);
        const auto out = listing();
        EXPECT_NEAR(value_after(out, " => The density (volumic mass) of the compound is: "), c.density, 0.0006);
        // cctbx's own density (its constant 1.66054 and its element weights)
        // is a second source: within 1e-4 relative of the listing's.
        if (c.cctbx_density > 0) EXPECT_NEAR(c.density, c.cctbx_density, 1e-4 * c.density);
        summary();
    }
}

// NaCl, every site full (occupancy m/G): the table, then the whole content
// block, written by hand from the layouts. Na 22.98977, Cl 35.453 (element
// weights); M = 4 (22.98977 + 35.453) = 233.77; V = 5.64^3 = 179.406;
// d = 1.66058 * 233.77 / 179.406 = 2.164.
TEST_F(Phase_Listing_Test, NaClTableAndContentBlock) {
    const float occ = 4.0f / 192.0f;
    set_phase(1, "F M -3 M", {5.64f, 5.64f, 5.64f, 90, 90, 90},
              {{"Na", "NA+1", 0, 0, 0, 0.5f, occ, 0}, {"Cl", "CL-1", 0.5f, 0.5f, 0.5f, 0.75f, occ, 2}});
    st().r.atoms[0].Atom_Code[3] = 21.0f;
    st().r.atoms[1].Atom_Code[3] = 21.0f;
    st().r.atoms[1].In = 1;
    st().r.atoms[1].Fin = 2;
    for (int k = 0; k < 6; ++k) st().r.atoms[1].Atom_Value[static_cast<std::size_t>(12 + k)] = 0.001f * (k + 1);
    st().r.atoms[1].Atom_Code[12] = 31.0f;
    Write_Crystal_Atoms(*job, 1);
    ASSERT_TRUE(Write_Phase_Content(*job, 1));
    const std::string codes = rep(' ', 17) + "Codes: ";
    expect_lines(listing(),
                 {"",
                  " => Initial parameters ==>",
                  " Atom    Ntyp                  X         Y         Z         B         occ.         in  fin  Spc  Mult",
                  "                             B11       B22       B33       B12       B13       B23",
                  " Na     NA+1" + rep(' ', 12) + "   0.00000   0.00000   0.00000   0.50000   0.02083" + rep(' ', 7) +
                      "    0    0    0    4",
                  codes + "   0.00000   0.00000   0.00000  21.00000   0.00000",
                  " Cl     CL-1" + rep(' ', 12) + "   0.50000   0.50000   0.50000   0.75000   0.02083" + rep(' ', 7) +
                      "    1    2    0    4",
                  codes + "   0.00000   0.00000   0.00000  21.00000   0.00000",
                  rep(' ', 17) + "Betas: " + "   0.00100   0.00200   0.00300   0.00400   0.00500   0.00600",
                  codes + "  31.00000   0.00000   0.00000   0.00000   0.00000   0.00000",
                  "",
                  " => IT IS ASSUMED THAT THE FIRST GIVEN SITE IS FULLY OCCUPIED ",
                  "    OR THE FIRST AND SECOND ATOMS ARE IN THE SAME SITE WITH TOTAL FULL OCCUPATION",
                  "  (If this is not the case, change the order of atoms to obtain correct values for the content of "
                  "the unit cell)",
                  "    The given occupation factors have been obtained mutiplying m/M by   1.0000",
                  "      -> Atom: NA+1,  Chemical element: NA  Atomic Mass:    22.9898",
                  "      -> Atom: CL-1,  Chemical element: CL  Atomic Mass:    35.4530",
                  " => The suggested value of ATZ is    233.77",
                  "    This value will be used for quantitative analysis and ouput to the PCR/NEW file",
                  " => The chemical content of the unit cell is: ",
                  "       4.0000 NA+1 +   4.0000 CL-1   ",
                  " => The normalized site occupation numbers in % are: ",
                  "     100.0000 Na     :      100.0000 Cl       ",
                  " => The density (volumic mass) of the compound is:    2.164 g/cm3"});
    expect_lines(summary(), {" => The density (volumic mass) of phase 1 is:    2.164 g/cm3"});
}

// Twelve atoms: ten on the first content line, two on the second, the last
// followed by three blanks; the site occupations likewise. P21/c, G = 4,
// every atom general (m = 4); C full, N half, O a quarter.
TEST_F(Phase_Listing_Test, TwelveAtomsMakeTwoContentLines) {
    std::vector<Test_Atom> atoms;
    for (int i = 0; i < 10; ++i)
        atoms.push_back({"C" + std::to_string(i + 1), "C", 0.05f + 0.07f * i, 0.11f + 0.03f * i, 0.07f + 0.05f * i,
                         0.0f, 1.0f, 0});
    atoms.push_back({"N1", "N", 0.81f, 0.13f, 0.37f, 0.0f, 0.5f, 0});
    atoms.push_back({"O1", "O", 0.23f, 0.91f, 0.61f, 0.0f, 0.25f, 0});
    set_phase(1, "P 21/C", {7.1f, 8.2f, 9.3f, 90, 101.5f, 90}, atoms);
    Write_Crystal_Atoms(*job, 1);
    ASSERT_TRUE(Write_Phase_Content(*job, 1));
    const auto out = listing();
    std::string content1 = rep(' ', 5), site1, site2 = rep(' ', 5) + " 50.0000 N1     : " + rep(' ', 5) + " 25.0000 O1       ";
    for (int i = 0; i < 10; ++i) {
        content1 += "  4.0000 C    + ";
        std::string lab = "C" + std::to_string(i + 1);
        site1 += rep(' ', 5) + "100.0000 " + lab + rep(' ', 6 - static_cast<int>(lab.size())) + " : ";
    }
    const std::string content2 = rep(' ', 5) + "  2.0000 N    + " + "  1.0000 O      ";
    auto at = std::find(out.begin(), out.end(), " => The chemical content of the unit cell is: ");
    ASSERT_NE(at, out.end());
    ASSERT_GE(out.end() - at, 6);
    expect_lines({at[1], at[2], at[3], at[4], at[5]},
                 {content1, content2, " => The normalized site occupation numbers in % are: ", site1, site2});
    // The mean ratio (10 + 0.5 + 0.25) / 12 is below 1.
    EXPECT_NE(std::find(out.begin(), out.end(), "    The phase contains sites partially occupied"), out.end());
}

// The first two atoms share the first site within 0.001 (summed over x, y,
// z): the normaliser is their sum (0.6 + 0.4 = 1); 0.002 apart, the first
// one alone (0.6). Pm-3m, site 1b: m = 1, G = 48, input occupancy c/48.
TEST_F(Phase_Listing_Test, FirstSiteRuleAndNormaliser) {
    struct Case {
        float dz;
        float normaliser;
    };
    for (const Case c : {Case{0.0009f, 1.0f}, Case{0.002f, 0.6f}}) {
        SCOPED_TRACE(c.dz);
        job = small_job(1);
        set_phase(1, "P M -3 M", {4, 4, 4, 90, 90, 90},
                  {{"Ti", "TI", 0.5f, 0.5f, 0.5f, 0, 0.6f / 48, 0},
                   {"Zr", "ZR", 0.5f, 0.5f, 0.5f + c.dz, 0, 0.4f / 48, 0},
                   {"Sr", "SR", 0, 0, 0, 0, 1.0f / 48, 0}});
        Write_Crystal_Atoms(*job, 1);
        ASSERT_TRUE(Write_Phase_Content(*job, 1));
        EXPECT_NEAR(phase(1).Occupancy_Normaliser, c.normaliser, 1e-5);
        // Sr is a full site either way: 1 / normaliser of it.
        EXPECT_NEAR(st().r.Occupancy_Ratio[2], 1.0f / c.normaliser, 1e-5);
        listing();
    }
}

// ATZ: a given value of 2 or more is kept, unless a sequential run; below 2
// it is replaced by A^2 M (NaCl: 233.77).
TEST_F(Phase_Listing_Test, AtzKeptOrReplaced) {
    struct Case {
        float given;
        int sequential;
        float expected;
        const char* first_line;
    };
    const Case cases[] = {
        {1.99f, 0, 233.77f, " => The suggested value of ATZ is    233.77"},
        {2.0f, 0, 2.0f, " => The given value of ATZ is          2.00 the program has calculated:         233.77"},
        {500.0f, 1, 233.77f, " => The suggested value of ATZ is    233.77"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        job = small_job(1);
        const float occ = 4.0f / 192.0f;
        set_phase(1, "F M -3 M", {5.64f, 5.64f, 5.64f, 90, 90, 90},
                  {{"Na", "NA", 0, 0, 0, 0, occ, 0}, {"Cl", "CL", 0.5f, 0.5f, 0.5f, 0, occ, 0}});
        phase(1).ATZ = c.given;
        engine_session().files.Sequential_Mode = c.sequential;
        Write_Crystal_Atoms(*job, 1);
        ASSERT_TRUE(Write_Phase_Content(*job, 1));
        engine_session().files.Sequential_Mode = 0;
        EXPECT_NEAR(phase(1).ATZ, c.expected, 0.01f);
        const auto out = listing();
        EXPECT_NE(std::find(out.begin(), out.end(), c.first_line), out.end());
    }
}

// A layered phase along c (c = 20 A): z = 5 A becomes 0.25.
TEST_F(Phase_Listing_Test, LayeredCoordinatesBecomeFractions) {
    set_phase(1, "P 1", {5, 6, 20, 90, 90, 90}, {{"O1", "O", 0.1f, 0.2f, 5.0f, 0, 1.0f, 0}});
    phase(1).Layer_Axis = 3;
    Write_Crystal_Atoms(*job, 1);
    ASSERT_TRUE(Write_Phase_Content(*job, 1));
    EXPECT_FLOAT_EQ(st().r.atoms[0].Atom_Value[2], 0.25f);
    EXPECT_FLOAT_EQ(st().r.atoms[0].Atom_Value[0], 0.1f);
}

// A phase without atoms has no ratio to normalise by and no mean: the
// block is refused with a line and a screen message, and nothing else of it
// is written (no mean divided by zero, no ratio of a previous phase taken as
// the normaliser).
TEST_F(Phase_Listing_Test, PhaseWithoutAtomsRefusesContentBlock) {
    set_phase(1, "P 1", {5, 5, 5, 90, 90, 90}, {});
    st().r.Occupancy_Ratio[0] = 0.7f;  // left by an earlier phase
    phase(1).ATZ = 0.0f;
    EXPECT_FALSE(Write_Phase_Content(*job, 1));
    EXPECT_FLOAT_EQ(phase(1).ATZ, 0.0f);
    expect_lines(listing(), {"", " => No atoms: no cell content, ATZ or density for phase: 1"});
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_NE(capture.lines[0].find("No atoms: no cell content, ATZ or density for phase:"), std::string::npos);
    EXPECT_TRUE(summary().empty());
}

// The element the mass takes: kind 1 the second and third characters of
// the species, kind 4 the label, others the species; a second character
// that is no letter becomes a blank. Masses: the element table's standard
// atomic weights of 1985 (Fe 55.847, O 15.9994, C 12.011).
TEST_F(Phase_Listing_Test, ContentElementByKind) {
    set_phase(1, "P 1", {5, 5, 5, 90, 90, 90},
              {{"O1", "FE+3", 0, 0, 0, 0, 1.0f, 0}, {"Zz", "MFE3", 0.5f, 0, 0, 0, 1.0f, 1},
               {"O1", "MULT", 0, 0.5f, 0, 0, 1.0f, 4}, {"C1", "C", 0, 0, 0.5f, 0, 1.0f, 0}});
    Write_Crystal_Atoms(*job, 1);
    listing();
    float M = 0, atz = 0;
    Cell_Content_Mass(*job, 1, M, atz, true);
    expect_lines(listing(), {"      -> Atom: FE+3,  Chemical element: FE  Atomic Mass:    55.8470",
                             "      -> Atom: MFE3,  Chemical element: FE  Atomic Mass:    55.8470",
                             "      -> Atom: MULT,  Chemical element: O   Atomic Mass:    15.9994",
                             "      -> Atom: C   ,  Chemical element: C   Atomic Mass:    12.0110"});
}

// Occupancy ratio r = occ / (m / G): Pm-3m (G = 48), a general position
// with occupancy 1 and a 6e site (x,0,0) with occupancy 6/48 both give 1.
TEST_F(Phase_Listing_Test, OccupancyRatioOfGeneralAndSpecialSites) {
    set_phase(1, "P M -3 M", {4, 4, 4, 90, 90, 90},
              {{"A", "FE", 0.1f, 0.2f, 0.3f, 0, 1.0f, 0}, {"B", "O", 0.2f, 0, 0, 0, 0.125f, 0}});
    Write_Crystal_Atoms(*job, 1);
    EXPECT_EQ(st().r.atoms[0].Mult, 48);
    EXPECT_EQ(st().r.atoms[1].Mult, 6);
    EXPECT_FLOAT_EQ(st().r.Occupancy_Ratio[0], 1.0f);
    EXPECT_FLOAT_EQ(st().r.Occupancy_Ratio[1], 1.0f);
}

// The lines after an atom's codes line by its N_t: betas with codes for
// |N_t| 2 and 5, two form-factor pairs for |N_t| 4 and 5, nothing else.
TEST_F(Phase_Listing_Test, AtomLinesByThermalKind) {
    const std::pair<int, std::vector<std::string>> cases[] = {
        {0, {}}, {1, {}}, {3, {}}, {-2, {"Betas: ", "Codes: "}}, {2, {"Betas: ", "Codes: "}},
        {4, {"Formf: ", "Codes: ", "Formf: ", "Codes: "}},
        {5, {"Betas: ", "Codes: ", "Formf: ", "Codes: ", "Formf: ", "Codes: "}},
    };
    for (const auto& [n_t, heads] : cases) {
        SCOPED_TRACE(n_t);
        job = small_job(1);
        set_phase(1, "P 1", {4, 4, 4, 90, 90, 90}, {{"A", "FE", 0.1f, 0.2f, 0.3f, 0, 1.0f, n_t}});
        auto& a = st().r.atoms[0];
        for (int k = 18; k < 32; ++k) a.Atom_Value[static_cast<std::size_t>(k)] = 0.5f;
        Write_Crystal_Atoms(*job, 1);
        const auto out = listing();
        ASSERT_EQ(out.size(), 6 + heads.size());
        for (std::size_t i = 0; i < heads.size(); ++i) {
            EXPECT_EQ(out[6 + i].substr(0, 24), std::string(17, ' ') + heads[i]);
            // 6 betas or 7 form-factor values, F10.5 each.
            EXPECT_EQ(out[6 + i].size(), 24u + 10u * (heads[i] == "Formf: " || (i > 0 && heads[i - 1] == "Formf: ") ? 7 : 6));
        }
        if (n_t == 4) EXPECT_EQ(out[6].substr(24, 10), "   0.50000");
    }
}
