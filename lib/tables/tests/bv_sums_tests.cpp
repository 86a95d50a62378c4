// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/tables/bv_sums.hpp"

#include "kestrel/tables/bv_pairs.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/coordination.hpp"

#include "bv_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace kt = kestrel::tables;
namespace kc = kestrel::crystal;

namespace {

struct Site {
    const char* label;
    const char* symbol;
    float charge;
    int mult;
};

// One neighbour of an atom: its atom number (from 1), distance and s(d).
struct Neighbour {
    int atom;
    float d;
    float sd;
};

kt::Atom_Config_List prepare(const std::vector<Site>& sites) {
    std::vector<bv_fixture::Site> list;
    for (const Site& s : sites) list.push_back({s.label, s.symbol, s.charge, s.mult});
    return bv_fixture::config_of_sites(list);
}

void set_neighbours(const std::vector<std::vector<Neighbour>>& lists) { bv_fixture::set_neighbours(lists); }

// NaCl, Fm-3m, a = 5.64: Na at 0 0 0 and Cl at 1/2 1/2 1/2 (4a and 4b), each
// octahedral with six neighbours at a/2 = 2.82; the next Na-Na at a/sqrt(2) =
// 3.988 has the same charge sign and is no bond.
kt::Atom_Config_List nacl() {
    kt::Atom_Config_List c = prepare({{"Na", "Na", 1.0f, 4}, {"Cl", "Cl", -1.0f, 4}});
    std::vector<Neighbour> na(6, Neighbour{2, 2.82f, 0.002f}), cl(6, Neighbour{1, 2.82f, 0.002f});
    na.insert(na.begin() + 1, Neighbour{1, 3.988f, 0.002f});
    set_neighbours({na, cl});
    return c;
}

float sum_of(const std::vector<std::string>& listing, int atom) {
    int seen = 0;
    for (const std::string& l : listing)
        if (l.rfind("                                         Sums: ", 0) == 0 && ++seen == atom)
            return std::stof(l.substr(49, 8));
    ADD_FAILURE() << "no sum for atom " << atom;
    return 0.0f;
}

TEST(BvSums, NaClListingAsWrittenByHand) {
    const kt::Atom_Config_List c = nacl();
    std::vector<std::string> listing, summary;
    kt::Calc_BVS_Records(c, listing, summary);
    ASSERT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    // NA+1 CL-1 row of the table: d0 2.15, B0 0.37, reference 2. By hand,
    //   s = exp((2.15 - 2.82)/0.37) = exp(-1.81081) = 0.16352, V = 6 s = 0.98113;
    //   s(s) = s 0.002/0.37 = 0.000884 -> 1 (x1000), s(V) = sqrt(6) 0.000884 = 0.00217 -> 2;
    //   s(mean d) = sqrt(6) 0.002/6 = 0.000816 -> 8 (x10000); distortion 0;
    //   S = 1/6 = 0.16667, D = 2.15 - 0.37 ln(1/6) = 2.15 + 0.66295 = 2.81295;
    //   r1 = 0.98113 - 1 = -0.01887, %dev 1.887; r2 0.
    //   GII: E0 = 2 r1^2 -> 100 sqrt(E0/2) = 1.89; Ea = 2 x 4 |r1| = 0.15096,
    //   Total_Atoms 8 -> GII(a) 1.89; Eb = 8 x 1.887 -> 1.89; Ec = 8 r1^2 -> 1.89.
    const std::vector<std::string> head = {
        "",
        "  ------------------------------------------------",
        "  {--- BOND-VALENCE AND POLYHEDRA DISTORTIONS ---}",
        "  ------------------------------------------------",
        "",
        " Bond-Valence parameters (d0,B0) for Zachariasen formula:  s= exp{(d0-d)/B0}",
        "   (data read from internal table)",
        "",
    };
    ASSERT_GT(listing.size(), head.size() + 3);
    EXPECT_EQ(std::vector<std::string>(listing.begin(), listing.begin() + 8), head);
    const std::string type = "   Type  1: NA+1 with type  2: CL-1 d0= 2.150    B0= 0.370   => Reference: ";
    EXPECT_EQ(listing[8].substr(0, type.size()), type);
    EXPECT_EQ(listing[8].substr(type.size()), std::string(kestrel::core::trim_right(kt::BV_Reference_Texts[2])));
    // Radii: Cl- 1.67 (the anion radii); Na+ its ionic radius of charge 1.
    // Na+ 0.95: the element table's ionic radius of charge 1.
    EXPECT_EQ(listing[9], "   Cation (Eff. radius): NA+1( 0.950)      Anion  (Eff. radius): CL-1( 1.670)");
    EXPECT_EQ(listing[10], "");
    const std::vector<std::string> na = {
        "",
        "",
        "    -------------------------------------------------------------------",
        " => Bond-valence and coordination of atom: Na   occupancy:  1.000(  0)",
        "    -------------------------------------------------------------------",
        "",
        " (Na  )-(Cl  ) :  2.8200(  20)   0.164(  1)",
        " (Na  )-(Cl  ) :  2.8200(  20)   0.164(  1)",
        " (Na  )-(Cl  ) :  2.8200(  20)   0.164(  1)",
        " (Na  )-(Cl  ) :  2.8200(  20)   0.164(  1)",
        " (Na  )-(Cl  ) :  2.8200(  20)   0.164(  1)",
        " (Na  )-(Cl  ) :  2.8200(  20)   0.164(  1)",
        "",
        " Coordination number:     6      Eff.Coor. number:  6.00  for atom: Na  ",
        " Average distance  :  2.8200(   8)  Distortion:     0.000 xE-04",
        " Predicted distance:  2.8130        Single bond-valence S= 0.167",
        "                                      Valence:    1.000",
        "                                         Sums:    0.981(  2)",
        " Deviation from the Valence Sum Rule (r1,%dev):  -0.019   1.887",
        " {r1=Sumj(sij)-Vi, %dev=100abs(r1)/Vi} ",
        " Deviation from the Equal Valence Rule    (r2):   0.000",
        " {r2=<sij-<sij>>rms}",
    };
    EXPECT_EQ(std::vector<std::string>(listing.begin() + 11, listing.begin() + 11 + na.size()), na);
    const std::vector<std::string> gii = {
        " =>  Old Global Instability Index (  GII=SQRT{SUM{|BVS-abs(q)|^2}/Num_Atoms} ) =   1.89 /100",
        " =>  Normalized   GII(a)=       SUM {|BVS-abs(q)|  *mult}       /N_Atoms_UCell =   1.89 /100",
        " =>  Normalized   GII(b)=       SUM {|BVS-abs(q)|  *mult/abs(q)}/N_Atoms_UCell =   1.89 %",
        " =>  Normalized   GII(c)= SQRT{ SUM {|BVS-abs(q)|^2*mult}       /N_Atoms_UCell}=   1.89 /100",
    };
    EXPECT_EQ(std::vector<std::string>(listing.end() - 4, listing.end()), gii);
    // Summary: banner, title, column head, Na, Cl, the four indices.
    ASSERT_EQ(summary.size(), 9u);
    EXPECT_EQ(summary[1], "  Title: Summary of Bond-Valence calculations ");
    EXPECT_EQ(summary[3], "    Na        6.00  2.8200(   8)         0.000       1.000       0.981(  2)");
    EXPECT_EQ(summary[4], "    Cl        6.00  2.8200(   8)         0.000      -1.000       0.981(  2)");
    EXPECT_EQ(std::vector<std::string>(summary.end() - 4, summary.end()), gii);
}

TEST(BvSums, SumsAgreeWithHandSumsAndValences) {
    {
        const kt::Atom_Config_List c = nacl();
        std::vector<std::string> listing, summary;
        kt::Calc_BVS_Records(c, listing, summary);
        // 6 exp((2.15 - 2.82)/0.37) = 0.98113 for both ions; valence 1.
        EXPECT_NEAR(sum_of(listing, 1), 0.981f, 0.0006f);
        EXPECT_NEAR(sum_of(listing, 2), 0.981f, 0.0006f);
        EXPECT_NEAR(sum_of(listing, 1), 1.0f, 0.1f);
    }
    // Rutile, P 42/mnm, a = 4.594, c = 2.959: Ti 0 0 0 (2a), O x x 0 (4f),
    // x = 0.3049. Ti-O apical: O at (x, x, 0), d = x a sqrt 2 = 1.98090;
    // equatorial: O at (1/2-x, 1/2+x, 1/2) less (0, 1, 0),
    // d = sqrt(2 ((1/2-x) a)^2 + (c/2)^2) = sqrt(2 x 0.89629^2 + 1.4795^2) = 1.94823.
    // TI+4 O-2: d0 1.815, B0 0.37: s_eq = exp(-0.13323/0.37) = 0.69762,
    // s_ap = exp(-0.16590/0.37) = 0.63866. Ti: 4 s_eq + 2 s_ap = 4.06781;
    // O (two equatorial, one apical Ti): 2 s_eq + s_ap = 2.03391.
    const kt::Atom_Config_List c = prepare({{"Ti", "Ti", 4.0f, 2}, {"O", "O", -2.0f, 4}});
    const float eq = 1.948227f, ap = 1.980904f;
    set_neighbours({{{2, ap, 0}, {2, ap, 0}, {2, eq, 0}, {2, eq, 0}, {2, eq, 0}, {2, eq, 0}},
                    {{1, ap, 0}, {1, eq, 0}, {1, eq, 0}, {2, 2.53f, 0}}});
    std::vector<std::string> listing, summary;
    kt::Calc_BVS_Records(c, listing, summary);
    ASSERT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    EXPECT_NEAR(sum_of(listing, 1), 4.068f, 0.0006f);
    EXPECT_NEAR(sum_of(listing, 2), 2.034f, 0.0006f);
    EXPECT_NEAR(sum_of(listing, 1), 4.0f, 0.1f);
    EXPECT_NEAR(sum_of(listing, 2), 2.0f, 0.1f);
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> v;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

TEST(BvSums, SummaryFileAndUnopenableFile) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("bv_sums_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const kt::Atom_Config_List c = nacl();
    std::vector<std::string> listing, summary;
    kt::Calc_BVS_Records(c, listing, summary, std::nullopt, std::nullopt, (dir / "nacl").string() + "  ");
    EXPECT_EQ(summary[1], "  Title: Summary of Bond-Valence calculations for file: " + (dir / "nacl").string() + ".gni");

    const std::string list_file = (dir / "listing.txt").string();
    auto run = [&](std::optional<std::string_view> code) {
        ASSERT_EQ(kestrel::core::unit_open(77, list_file, kestrel::core::Open_Status::Replace,
                                           kestrel::core::Open_Action::Write), 0);
        kt::Calc_BVS(c, 77, std::nullopt, std::nullopt, code);
        kestrel::core::unit_close(77);
        EXPECT_EQ(read_lines(list_file), listing);
    };
    // Written whole: the summary file holds the summary records; the old file
    // at that name is replaced.
    std::ofstream((dir / "nacl_sum.bvs").string()) << "old\n";
    run((dir / "nacl").string() + "  ");
    EXPECT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    EXPECT_EQ(read_lines((dir / "nacl_sum.bvs").string()), summary);

    // A summary file that cannot be opened: error with the cause, no file,
    // the listing written whole all the same.
    const std::string bad = (dir / "missing" / "nacl").string();
    run(bad);
    EXPECT_TRUE(kt::BVS_Error());
    EXPECT_EQ(kt::BVS_Error_Message().rfind(" The bond-valence summary file cannot be written: ", 0), 0u)
        << kt::BVS_Error_Message();
    EXPECT_NE(kt::BVS_Error_Message().find("nacl_sum.bvs"), std::string::npos) << kt::BVS_Error_Message();
    EXPECT_FALSE(fs::exists(bad + "_sum.bvs"));

    // No atoms, or none in the cell: refused before anything is written.
    for (int k = 0; k < 2; ++k) {
        kt::Atom_Config_List e = c;
        if (k == 0) e.Atom_Count = 0;
        else e.Total_Atoms = 0.0f;
        fs::remove(dir / "empty_sum.bvs");
        ASSERT_EQ(kestrel::core::unit_open(77, list_file, kestrel::core::Open_Status::Replace,
                                           kestrel::core::Open_Action::Write), 0);
        kt::Calc_BVS(e, 77, std::nullopt, std::nullopt, (dir / "empty").string());
        kestrel::core::unit_close(77);
        EXPECT_TRUE(kt::BVS_Error()) << k;
        EXPECT_TRUE(read_lines(list_file).empty()) << k;
        EXPECT_FALSE(fs::exists(dir / "empty_sum.bvs")) << k;
    }
    fs::remove_all(dir);
}

}  // namespace

namespace {

bool has_non_finite_text(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (l.find("nan") != std::string::npos || l.find("NaN") != std::string::npos ||
            l.find("inf") != std::string::npos || l.find("Inf") != std::string::npos)
            return true;
    return false;
}

TEST(BvSums, BondLimitWarningAndEmptyNeighbours) {
    // Tolerance 0 counts as 20 %: the limit is (r_Na + r_Cl) 1.2; a Cl exactly
    // there is bonded, the next float above is not.
    kt::Atom_Config_List c = nacl();
    c.Tolerance = 0.0f;
    const float limit = (c.Eff_Radius[0] + c.Eff_Radius[1]) * (1.0f + 0.2f);
    set_neighbours({{{2, limit, 0}, {2, std::nextafter(limit, 10.0f), 0}}, {}});
    std::vector<std::string> listing, summary;
    kt::Calc_BVS_Records(c, listing, summary);
    ASSERT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    int bonds = 0, warnings = 0;
    for (std::size_t k = 0; k < listing.size(); ++k) {
        if (listing[k].rfind(" (Na  )-(Cl  ) :", 0) == 0) ++bonds;
        if (listing[k] == "  => Warning!! atom: Cl                   is non-coordinated") {
            ++warnings;
            ASSERT_LT(k + 1, listing.size());
            EXPECT_EQ(listing[k + 1], "     Increase the tolerance factor for ionic radii");
        }
    }
    EXPECT_EQ(bonds, 1);
    EXPECT_EQ(warnings, 1);
    // Head, Na, four indices: the unbonded Cl has no summary line.
    ASSERT_EQ(summary.size(), 8u);
    EXPECT_EQ(summary[3].substr(0, 8), "    Na  ");

    // Bonded neighbours all of occupancy 0: S and D are not finite and show as
    // asterisks; nothing else in either output is not finite.
    c.Atoms[1].Free_Values[0] = 0.0f;
    set_neighbours({{{2, 2.82f, 0}}, {{1, 2.82f, 0}}});
    kt::Calc_BVS_Records(c, listing, summary);
    EXPECT_FALSE(has_non_finite_text(listing));
    EXPECT_FALSE(has_non_finite_text(summary));
    bool found = false;
    for (const std::string& l : listing)
        if (l == " Predicted distance:********        Single bond-valence S=******") found = true;
    EXPECT_TRUE(found);
}

}  // namespace

namespace {

TEST(BvSums, UserPairValuesListedAndUsed) {
    const kt::Atom_Config_List c = nacl();
    const std::vector<std::string> lines = {"cl-1 na+1 2.23 0.40"};
    std::vector<std::string> listing, summary;
    kt::Calc_BVS_Records(c, listing, summary, 1, std::span<const std::string>(lines));
    ASSERT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    EXPECT_EQ(listing[6], "   (read from external conditions)");
    EXPECT_EQ(listing[8], "   Type  1: NA+1 with type  2: CL-1 d0= 2.230    B0= 0.400   => Reference: Unknown");
    // 6 exp((2.23 - 2.82)/0.40) = 6 exp(-1.475) = 6 x 0.22878 = 1.37268.
    EXPECT_NEAR(sum_of(listing, 1), 1.373f, 0.0006f);
}

}  // namespace

#include "kestrel/tables/bv_costs.hpp"

#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#include <sstream>

namespace {

// One structure of tools/tables/bv_sums_cctbx.py's fixture: space group,
// cell and asymmetric unit, with cctbx's multiplicity, bond count and
// bond-valence sum of each site.
struct Oracle_Site {
    std::string label, element;
    int charge = 0;
    kestrel::core::Vec3<float> x{};
    int mult = 0, bonds = 0;
    double bvs = 0.0;
};
struct Oracle_Structure {
    std::string name, group;
    kestrel::core::Vec3<float> lengths{}, angles{};
    std::vector<Oracle_Site> sites;
};

std::vector<Oracle_Structure> read_oracle_structures() {
    std::vector<Oracle_Structure> v;
    std::ifstream in(std::string(KESTREL_TABLES_TEST_DATA) + "/bv_sums_cctbx.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        std::string key;
        ss >> key;
        if (key == "structure") {
            v.emplace_back();
            ss >> v.back().name;
        } else if (v.empty()) {
            continue;
        } else if (key == "group") {
            std::getline(ss >> std::ws, v.back().group);
        } else if (key == "cell") {
            ss >> v.back().lengths[0] >> v.back().lengths[1] >> v.back().lengths[2] >>
                v.back().angles[0] >> v.back().angles[1] >> v.back().angles[2];
        } else if (key == "site") {
            Oracle_Site s;
            ss >> s.label >> s.element >> s.charge >> s.x[0] >> s.x[1] >> s.x[2] >> s.mult >> s.bonds >> s.bvs;
            v.back().sites.push_back(s);
        }
    }
    return v;
}

int coordination_of(const std::vector<std::string>& listing, int atom) {
    int seen = 0;
    for (const std::string& l : listing)
        if (l.rfind(" Coordination number: ", 0) == 0 && ++seen == atom) return std::stoi(l.substr(22, 5));
    ADD_FAILURE() << "no coordination for atom " << atom;
    return -1;
}

// How far a site's sum may stand from its formal valence. 0.1 v.u. holds for
// NaCl, rutile and the anions of SrTiO3 and quartz. With the built-in
// parameters it does not hold for: cubic SrTiO3, where Ti is overbonded (4.14)
// and Sr (2.11) is just outside, as the perovskite's tolerance factor above 1
// makes them; quartz, whose short, partly covalent Si-O bonds give Si 4.16 with
// d0 1.624; both corundum structures, whose pair AL+3 with O-2 is the first
// Al-O line of Brown's 2006 table, d0 1.620 of entry 5 (I. D. Brown, private
// communication), not Brown and Altermatt's 1.651 (entry 1), which gives
// Al 2.99 and O 1.99: with 1.620 every Al-O bond is exp(-0.031/0.37) = 0.92
// times as strong, Al 2.75 and O 1.83.
float valence_tolerance(const std::string& structure, const std::string& label) {
    struct Wider {
        const char* structure;
        const char* label;
        float tolerance;
    };
    static const Wider wider[] = {{"SrTiO3", "Ti", 0.15f},  {"SrTiO3", "Sr", 0.15f},
                                  {"quartz", "Si", 0.2f},   {"corundum", "Al", 0.3f},
                                  {"corundum", "O", 0.2f},  {"corundum-rounded", "Al", 0.3f},
                                  {"corundum-rounded", "O", 0.2f}};
    for (const Wider& w : wider)
        if (structure == w.structure && label == w.label) return w.tolerance;
    return 0.1f;
}

// The whole chain from a space group and an asymmetric unit: Set_SpaceGroup,
// the atom list (multiplicity by Position_Orbit, occupancy Mult/M as the
// refinement files give it), the configuration, the pair table, lib/crystal's
// coordination tables within 3.5 A (beyond every bond limit of these
// structures, which the generator checks) and the bond-valence sums, compared
// with cctbx's hand sums of the same bonds and with the formal valences.
TEST(BvSums, WellKnownStructuresThroughTheWholeChain) {
    const std::vector<Oracle_Structure> structures = read_oracle_structures();
    ASSERT_EQ(structures.size(), 6u);
    // Corundum with a 4.759, c 12.991, Al z 0.3523, O x 0.3064: each Al has 3 O
    // at 1.85349 and 3 at 1.97292 A, each O 2 Al at each (numpy over the 36
    // operators of R -3 c, nearest images). With the table's Al-O d0 1.620,
    // B0 0.37 (entry 5 of Brown's 2006 table) by hand:
    //   s1 = exp((1.620 - 1.85349)/0.37) = 0.53203, s2 = exp((1.620 - 1.97292)/0.37) = 0.38526,
    //   Al 3 (s1 + s2) = 2.7519, O 2 (s1 + s2) = 1.8346.
    struct Hand_Sum {
        const char* structure;
        const char* label;
        double bvs;
    };
    const Hand_Sum hand[] = {{"corundum-rounded", "Al", 2.7519}, {"corundum-rounded", "O", 1.8346}};
    int hand_checked = 0;
    for (const Oracle_Structure& st : structures) {
        SCOPED_TRACE(st.name);
        kestrel::symmetry::Space_Group_Data g;
        kestrel::symmetry::Set_SpaceGroup(st.group, g);
        ASSERT_FALSE(kestrel::symmetry::Symmetry_Error()) << kestrel::symmetry::Symmetry_Error_Message();
        kc::Crystal_Cell cell;
        kc::Build_Crystal_Cell(st.lengths, st.angles, cell);
        ASSERT_FALSE(kc::Cell_Error()) << kc::Cell_Error_Message();

        const int n = static_cast<int>(st.sites.size());
        kc::Atom_List atoms;
        kc::Allocate_Atom_List(n, atoms);
        for (int i = 0; i < n; ++i) {
            const Oracle_Site& s = st.sites[static_cast<std::size_t>(i)];
            kc::Atom_Record& a = atoms.Atoms[static_cast<std::size_t>(i)];
            a.Label = s.label;
            a.Label.resize(20, ' ');
            a.Chem_Symbol = s.element;
            a.Chem_Symbol.resize(2, ' ');
            a.Charge = static_cast<float>(s.charge);
            a.Coords = s.x;
            a.Mult = kestrel::symmetry::Position_Orbit(s.x, g);
            EXPECT_EQ(a.Mult, s.mult) << s.label;
            a.Occ = static_cast<float>(a.Mult) / static_cast<float>(g.General_Multiplicity);
        }

        kt::Atom_Config_List c;
        kt::Allocate_Atom_Config_List(atoms, c);
        for (int i = 0; i < n; ++i) c.Atoms[static_cast<std::size_t>(i)] = atoms.Atoms[static_cast<std::size_t>(i)];
        kt::Clear_BVS_Error();
        kt::Species_From_Atom_List(c, g.General_Multiplicity, 20.0f);
        ASSERT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
        kt::Fill_BVS_Pair_Table(c);
        ASSERT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();

        const float d_max = 3.5f;
        int m = 0;
        kc::Clear_Geometry_Error();
        kc::Alloc_Coordination_Arrays(atoms, g.General_Multiplicity, d_max, m);
        kc::Set_Coordination_Tables(m, d_max, cell, g, atoms);
        ASSERT_FALSE(kc::Geometry_Error()) << kc::Geometry_Error_Message();

        std::vector<std::string> listing, summary;
        kt::Calc_BVS_Records(c, listing, summary);
        ASSERT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
        // Every site fully occupied: Total_Atoms is the cell's atom count.
        double cell_atoms = 0.0, deviation = 0.0;
        for (int i = 0; i < n; ++i) {
            const Oracle_Site& s = st.sites[static_cast<std::size_t>(i)];
            EXPECT_EQ(coordination_of(listing, i + 1), s.bonds) << s.label;
            // The listing's sum has three decimals.
            EXPECT_NEAR(sum_of(listing, i + 1), s.bvs, 1e-3) << s.label;
            EXPECT_NEAR(sum_of(listing, i + 1), std::abs(s.charge), valence_tolerance(st.name, s.label))
                << s.label;
            for (const Hand_Sum& h : hand)
                if (st.name == h.structure && s.label == h.label) {
                    EXPECT_NEAR(sum_of(listing, i + 1), h.bvs, 1.5e-3) << s.label;
                    ++hand_checked;
                }
            cell_atoms += s.mult;
            deviation += s.mult * std::abs(s.bvs - std::abs(s.charge));
        }
        EXPECT_NEAR(c.Total_Atoms, cell_atoms, 1e-4 * cell_atoms);
        // The cost of the same structure: 100 sum m |V - |q|| / atoms in the cell.
        float cost = 0.0f;
        kt::Cost_BVS(c, cost);
        EXPECT_NEAR(cost, 100.0 * deviation / cell_atoms, 1e-3 + 1e-4 * cost);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(c.Atoms[static_cast<std::size_t>(i)].Free_Values[2], st.sites[static_cast<std::size_t>(i)].bonds,
                        1e-4f);
    }
    EXPECT_EQ(hand_checked, 2);
}

}  // namespace

namespace {

// The rest of the NaCl listing: the central anion's block (its bonds to Na
// under the pair (CL-1, NA+1), the same d0 2.15 and B0 0.37, so the numbers
// of the Na block by hand), the notes, and the summary's column head. The
// listing is head (8), one pair (3), two atom blocks (22 each), notes (14)
// and the four indices.
TEST(BvSums, NaClAnionBlockNotesAndSummaryHead) {
    const kt::Atom_Config_List c = nacl();
    std::vector<std::string> listing, summary;
    kt::Calc_BVS_Records(c, listing, summary);
    ASSERT_EQ(listing.size(), 73u);
    const std::string hyphens = "    " + std::string(67, '-');
    std::vector<std::string> cl = {
        "",
        "",
        hyphens,
        " => Bond-valence and coordination of atom: Cl   occupancy:  1.000(  0)",
        hyphens,
        "",
    };
    cl.insert(cl.end(), 6, " (Cl  )-(Na  ) :  2.8200(  20)   0.164(  1)");
    const std::vector<std::string> cl_tail = {
        "",
        " Coordination number:     6      Eff.Coor. number:  6.00  for atom: Cl  ",
        " Average distance  :  2.8200(   8)  Distortion:     0.000 xE-04",
        " Predicted distance:  2.8130        Single bond-valence S= 0.167",
        "                                      Valence:   -1.000",
        "                                         Sums:    0.981(  2)",
        " Deviation from the Valence Sum Rule (r1,%dev):  -0.019   1.887",
        " {r1=Sumj(sij)-Vi, %dev=100abs(r1)/Vi} ",
        " Deviation from the Equal Valence Rule    (r2):   0.000",
        " {r2=<sij-<sij>>rms}",
    };
    cl.insert(cl.end(), cl_tail.begin(), cl_tail.end());
    EXPECT_EQ(std::vector<std::string>(listing.begin() + 33, listing.begin() + 55), cl);
    const std::vector<std::string> notes = {
        "",
        " => Lines concerning predicted average distances and single",
        "    bond-valence values, as well as the deviations from the",
        "    Equal Valence Rule,  apply only to those central atoms",
        "    having N coordination-atoms of the same chemical species. ",
        "    (The term 'single bond-valence' refers to the valence value",
        "    of a single bond for a regular polyhedron, so S=Valence/N)",
        "",
        "",
        " => The Old Global Instability Index (GII) is calculated with the atoms of the asymetric unit (Num_Atoms).",
        "    The normalized GII(a,b,c) below are calculated using the sum over asymmetric unit but multiplying ",
        "    differences by the multiplicity of the site. N_Atoms_UCell is the total number of atoms in the ",
        "    conventional unit cell. In all cases the result of the different expressions is multiplied by 100.0",
        "",
    };
    EXPECT_EQ(std::vector<std::string>(listing.begin() + 55, listing.begin() + 69), notes);
    ASSERT_EQ(summary.size(), 9u);
    EXPECT_FALSE(summary[0].empty());
    EXPECT_EQ(summary[2], "   Atom      Coord  D_aver Sigm   Distort(x10-4)    Valence    BVSum(Sigma)");
}

// Standard deviations in their integer fields: an occupancy sigma of 0.0625
// is 62.5 -> 63 (halves upward); a distance sigma of 1 A is 10000 and does
// not fit int(4): asterisks in the bond line, the mean and the summary. The
// bond valence's sigma is s x 1 / 0.37 = 0.163521 / 0.37 = 0.441949 -> 442.
TEST(BvSums, SigmaFieldsRoundAndOverflow) {
    kt::Atom_Config_List c = nacl();
    c.Atoms[0].Free_Values[1] = 0.0625f;
    set_neighbours({{{2, 2.82f, 1.0f}}, {}});
    std::vector<std::string> listing, summary;
    kt::Calc_BVS_Records(c, listing, summary);
    ASSERT_FALSE(kt::BVS_Error()) << kt::BVS_Error_Message();
    ASSERT_GT(listing.size(), 18u);
    EXPECT_EQ(listing[14], " => Bond-valence and coordination of atom: Na   occupancy:  1.000( 63)");
    EXPECT_EQ(listing[17], " (Na  )-(Cl  ) :  2.8200(****)   0.164(442)");
    EXPECT_EQ(listing[20], " Average distance  :  2.8200(****)  Distortion:     0.000 xE-04");
    ASSERT_EQ(summary.size(), 8u);
    EXPECT_EQ(summary[3], "    Na        1.00  2.8200(****)         0.000       1.000       0.164(442)");
}

}  // namespace
