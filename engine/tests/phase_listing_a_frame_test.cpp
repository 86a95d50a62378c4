// SPDX-License-Identifier: GPL-3.0-or-later
// The frame of a phase's section in the run listing: banner, output-file
// line, per-pattern lines, magnetic domains, counts, the symmetry report and
// the order of the sections that follow, against lines written by hand from
// the layouts (the space-group report and the cell metric are the
// symmetry and cell modules' own records).
#include "kestrel/core/line_reader.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/symmetry/group_report.hpp"
#include "kestrel/tables/element_lookup.hpp"
#include "phase_listing_a_fixture.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

class Phase_Frame : public Phase_Listing_Test {
protected:
    const std::string dashes = " " + std::string(80, '-');
    void SetUp() override {
        Phase_Listing_Test::SetUp();
        const float occ = 4.0f / 192.0f;
        set_phase(1, "F M -3 M", {5.64f, 5.64f, 5.64f, 90, 90, 90},
                  {{"Na", "NA", 0, 0, 0, 0.5f, occ, 0}, {"Cl", "CL", 0.5f, 0.5f, 0.5f, 0.5f, occ, 0}});
        phase(1).Phase_Name = "Sodium chloride";
        st().r.pattern[0].Job = 0;
        pp(1, 1).Jtyp = 0;
        pp(1, 1).Contribution = 1;
        st().r.profile_pattern[0][0].Pref_Directions[0] = {0, 0, 1, 0};
        // The phase's profile function is the pattern's (no line for it).
        for (int t = 1; t <= 3; ++t) pp(1, t).Npr = st().r.pattern[static_cast<std::size_t>(t - 1)].Npr;
    }
    // The symmetry information of the phase: its group from the symbol
    // (none given here), no operators stored; the texts are the group's.
    std::vector<std::string> symmetry_info() {
        const auto& g = st().kept.structure[0].Group;
        return {"",
                " => Symmetry information on space group: " + std::string(20, ' '),
                " -> The multiplicity of the general position is: 192",
                " -> The space group is " + field(g.Centrosymmetry_Text, 25),
                " -> Lattice type" + field(g.Bravais_Lattice, 51),
                " -> Reduced set of symmetry operators:",
                "",
                "  No.  IT   Symmetry symbol    Rotation part     Associated Translation"};
    }
    static std::string field(std::string s, std::size_t n) {
        s.resize(n, ' ');
        return s;
    }
    std::vector<std::string> report() {
        std::vector<std::string> r;
        kestrel::symmetry::SpaceGroup_Report_Records(st().kept.structure[0].Group, false, r);
        return r;
    }
    static std::ptrdiff_t index_of(const std::vector<std::string>& l, const std::string& s) {
        auto it = std::find(l.begin(), l.end(), s);
        return it == l.end() ? -1 : it - l.begin();
    }
};

}  // namespace

// One crystal phase in one pattern, refined with another job than the
// pattern's (neutron in an X-ray pattern), with a drawing-program file of
// word 1: the STRUPLO dialect that the file writer writes for it.
TEST_F(Phase_Frame, CrystalPhaseInOnePattern) {
    pp(1, 1).Jtyp = 1;
    phase(1).Jvi = 1;
    Write_Phase_Section(*job, 1);
    const auto out = listing();
    std::vector<std::string> head = {
        dashes,
        " => Phase  No. 1",
        "      Sodium chloride" + std::string(70 - 15, ' '),
        dashes,
        " => STRUPLO File (*.sch) is output for phase: 1",
        " =>-------> Pattern#  1",
        " => Different job for phase: 1",
        "    Neutron diffraction data" + std::string(80 - 28, ' '),
        " => Crystal Structure Refinement",
        " => Preferred orientation vector:   0.0000  0.0000  1.0000",
        "",
        " =>-------> Data for PHASE: 1",
        " => Number of atoms:    2",
        " => Number of distance  constraints:    0",
        " => Number of angle     constraints:    0",
    };
    for (const std::string& l : symmetry_info()) head.push_back(l);
    for (const std::string& l : report()) head.push_back(l);
    ASSERT_GE(out.size(), head.size());
    expect_lines({out.begin(), out.begin() + static_cast<std::ptrdiff_t>(head.size())}, head);
    // Then the atom table, the content block, the profile block, the cell
    // constraints and the metric, in that order.
    const std::ptrdiff_t atoms = index_of(out, " => Initial parameters ==>"),
                         content = index_of(out, " => IT IS ASSUMED THAT THE FIRST GIVEN SITE IS FULLY OCCUPIED "),
                         profile = index_of(out, " =>-------> PROFILE PARAMETERS FOR PATTERN:  1"),
                         cell = index_of(out, " => Cell constraints according to Laue symmetry: m-3m ");
    EXPECT_EQ(atoms, static_cast<std::ptrdiff_t>(head.size()) + 1);
    EXPECT_LT(atoms, content);
    EXPECT_LT(content, profile);
    EXPECT_LT(profile, cell);
    std::vector<std::string> metric;
    kestrel::crystal::Crystal_Cell_Records(st().kept.structure[0].Cell, metric);
    // Then the scattering coefficients of the phase's neutron job: the
    // scattering lengths of Na and Cl (3.63 and 9.577 fm, Sears 1992),
    // (1X,A4,1X,F8.4).
    const std::vector<std::string> scattering = {" => Scattering coefficients from internal table", "",
                                                 " => Scattering lengths:", "", " NA     0.3630", " CL     0.9577"};
    ASSERT_EQ(out.size(), static_cast<std::size_t>(cell + 1) + metric.size() + scattering.size());
    expect_lines({out.begin() + cell + 1, out.begin() + cell + 1 + static_cast<std::ptrdiff_t>(metric.size())}, metric);
    expect_lines({out.end() - static_cast<std::ptrdiff_t>(scattering.size()), out.end()}, scattering);
    expect_lines(summary(), {" => STRUPLO File (*.sch) is output for phase: 1", " =>-------> Pattern#  1",
                             " => Different job for phase: 1",
                             "    Neutron diffraction data" + std::string(80 - 28, ' '),
                             " => Crystal Structure Refinement for phase: 1",
                             " => The density (volumic mass) of phase 1 is:    2.164 g/cm3"});
    // The tolerance is back at its default.
    EXPECT_FLOAT_EQ(core::Math_Epsilon(), 1.0e-5f);
}

// A phase that contributes to no pattern: banner, then its counts; a name
// longer than 70 characters is cut at 70.
TEST_F(Phase_Frame, PhaseWithoutPatternAndLongName) {
    pp(1, 1).Contribution = 0;
    phase(1).Phase_Name = std::string(60, 'a') + std::string(20, 'b');
    Write_Phase_Section(*job, 1);
    const auto out = listing();
    ASSERT_GE(out.size(), 9u);
    expect_lines({out.begin(), out.begin() + 9},
                 {dashes, " => Phase  No. 1", "      " + std::string(60, 'a') + std::string(10, 'b'), dashes, "",
                  " =>-------> Data for PHASE: 1", " => Number of atoms:    2",
                  " => Number of distance  constraints:    0", " => Number of angle     constraints:    0"});
    EXPECT_EQ(index_of(out, " =>-------> PROFILE PARAMETERS FOR PATTERN:  1"), -1);
}

// Same job as the pattern: no "Different job" and no kind line; a phase job
// of 2 that differs gives the "Different job" line without a kind line; an
// integrated-intensity pattern has no preferred-orientation line.
TEST_F(Phase_Frame, JobLinesAndIntegratedPattern) {
    job = small_job(3);
    SetUp();
    for (int t = 1; t <= 3; ++t) {
        st().r.pattern[static_cast<std::size_t>(t - 1)].Job = 0;
        pp(1, t).Contribution = 1;
    }
    pp(1, 2).Jtyp = 2;
    st().r.pattern[2].Int = 1;
    Write_Phase_Section(*job, 1);
    const auto out = listing();
    const std::vector<std::string> want = {
        " =>-------> Pattern#  1",
        " => Crystal Structure Refinement",
        " => Preferred orientation vector:   0.0000  0.0000  1.0000",
        " =>-------> Pattern#  2",
        " => Different job for phase: 1",
        " => Crystal Structure Refinement",
        " => Preferred orientation vector:   0.0000  0.0000  0.0000",
        " =>-------> Pattern#  3",
        " => Crystal Structure Refinement",
        "",
        " =>-------> Data for PHASE: 1",
    };
    ASSERT_GE(out.size(), 4 + want.size());
    expect_lines({out.begin() + 4, out.begin() + 4 + static_cast<std::ptrdiff_t>(want.size())}, want);
    // Three profile blocks and cell-constraint headings, one metric.
    int profiles = 0, cells = 0;
    for (const std::string& l : out) {
        profiles += l.rfind(" =>-------> PROFILE PARAMETERS FOR PATTERN:", 0) == 0;
        cells += l.rfind(" => Cell constraints according to Laue symmetry:", 0) == 0;
    }
    EXPECT_EQ(profiles, 3);
    EXPECT_EQ(cells, 3);
}

// Magnetic domains with chirality: two populations and two codes per
// domain, then the three rows of its matrix (twenty blanks, 3I4).
TEST_F(Phase_Frame, MagneticDomainsWithChirality) {
    Magnetic_Domain_Record d;
    d.Domain_Count = 2;
    d.Chirality_Domains = true;
    d.Domain.resize(2);
    d.Domain[0][0] = {0.75f, 0, 21.0f};
    d.Domain[0][1] = {0.5f, 0, 0.0f};
    d.Domain[1][0] = {0.25f, 0, -21.0f};
    d.Domain[1][1] = {0.5f, 0, 0.0f};
    core::Mat3<int> e{}, m{};
    for (int i = 0; i < 3; ++i) e(i, i) = 1;
    m(0, 1) = 1;
    m(1, 0) = -1;
    m(2, 2) = 1;
    d.Domain_Rotation = {e, m};
    st().kept.domain_records = {d};
    st().kept.phase[0].Domain_Record_Index = 1;
    Write_Phase_Section(*job, 1);
    const auto out = listing();
    const std::string b20(20, ' ');
    const std::vector<std::string> want = {
        " =>-------> Pattern#  1",
        " => Crystal Structure Refinement",
        " => Magnetic Domains read for phase: 1",
        "    Chirality domains are included for this phase",
        "      Matrix of Magnetic Domain #: 1 -> Populations:       0.7500      0.5000  Codes:     21.0000      0.0000",
        b20 + "   1   0   0",
        b20 + "   0   1   0",
        b20 + "   0   0   1",
        "      Matrix of Magnetic Domain #: 2 -> Populations:       0.2500      0.5000  Codes:    -21.0000      0.0000",
        b20 + "   0   1   0",
        b20 + "  -1   0   0",
        b20 + "   0   0   1",
        " => Preferred orientation vector:   0.0000  0.0000  1.0000",
    };
    ASSERT_GE(out.size(), 4 + want.size());
    expect_lines({out.begin() + 4, out.begin() + 4 + static_cast<std::ptrdiff_t>(want.size())}, want);
    const auto sum = summary();
    EXPECT_NE(std::find(sum.begin(), sum.end(), " => Magnetic Domains read for phase: 1"), sum.end());
}

// |Jbt| 3: from the counts and symmetry straight to the profile block; no
// atom table, no content block, no covalent radii.
TEST_F(Phase_Frame, ProfileMatchingPhaseHasNoAtomTable) {
    phase(1).Jbt = 3;
    pp(1, 1).Irf = 2;  // a reflection list: Irf 2 (any other stops the run)
    Write_Phase_Section(*job, 1);
    const auto out = listing();
    EXPECT_EQ(index_of(out, " => Initial parameters ==>"), -1);
    EXPECT_EQ(index_of(out, " => IT IS ASSUMED THAT THE FIRST GIVEN SITE IS FULLY OCCUPIED "), -1);
    const std::ptrdiff_t profile = index_of(out, " =>-------> PROFILE PARAMETERS FOR PATTERN:  1");
    ASSERT_GT(profile, 0);
    EXPECT_EQ(out[static_cast<std::size_t>(profile - 2)], report().back());
    EXPECT_EQ(st().r.atoms[0].Covalent_Radius, 0.0f);
}

// Covalent radii: kind words 1, 4 and 5 take the label, others the species.
TEST_F(Phase_Frame, CovalentRadiusByKind) {
    // Neutrons: a MULT atom scatters with its label's element (an X-ray job
    // has no coefficients for it and stops the run).
    pp(1, 1).Jtyp = 1;
    st().r.atoms[0].Atom = "O1";
    st().r.atoms[0].Typ = "MULT";
    st().r.atoms[0].N_t = 4;
    st().r.atoms[1].Atom = "Xx";
    st().r.atoms[1].Typ = "FE";
    Write_Phase_Section(*job, 1);
    EXPECT_FLOAT_EQ(st().r.atoms[0].Covalent_Radius, kestrel::tables::Element_Covalent_Radius("O"));
    EXPECT_NE(st().r.atoms[0].Covalent_Radius, kestrel::tables::Element_Covalent_Radius("MULT"));
    EXPECT_FLOAT_EQ(st().r.atoms[1].Covalent_Radius, kestrel::tables::Element_Covalent_Radius("FE"));
}

// From the control file to the listing: a body-centred cubic iron phase
// (Im-3m, G = 96) read by the control-file reader, then listed. Fe1 on 2a
// (m = 2), Fe2 on 8c (1/4,1/4,1/4; m = 8), both occupancy 0.02083:
// r = 0.99984 and 0.24996, mean 0.6249 (partial sites); A = 96 * 0.02083 / 2
// = 0.99984, f = 1 and 0.25; M = 2 * 55.847 + 8 * 0.25 * 55.847 = 223.388;
// ATZ = A^2 M = 223.32; V = 2.866^3 = 23.5412; d = 1.66058 M / V = 15.758.
TEST_F(Phase_Frame, IronFromTheControlFile) {
    ASSERT_TRUE(open_control_file("phase_listing/iron.pcr"));
    Read_Pcr_File(*job);
    ASSERT_EQ(core::line_reader_state().Status, 0);
    core::unit_close(Pcr_Unit);
    Write_Phase_Section(*job, 1);
    const auto out = listing();
    auto expect_in_order = [&](const std::vector<std::string>& want) {
        auto at = out.begin();
        for (const std::string& w : want) {
            auto it = std::find(at, out.end(), w);
            EXPECT_NE(it, out.end()) << "missing or out of order: " << w;
            if (it != out.end()) at = it + 1;
        }
    };
    const std::string b12(12, ' '), b7(7, ' ');
    expect_in_order({
        " => Phase  No. 1",
        "      Iron" + std::string(66, ' '),
        " =>-------> Pattern#  1",
        " => Preferred orientation vector:   0.0000  0.0000  1.0000",
        " => Number of atoms:    2",
        " Fe1    FE  " + b12 + "   0.00000   0.00000   0.00000   0.50000   0.02083" + b7 + "    0    0    0    2",
        " Fe2    FE  " + b12 + "   0.25000   0.25000   0.25000   0.50000   0.02083" + b7 + "    0    0    0    8",
        "    The phase contains sites partially occupied",
        "      -> Atom: FE  ,  Chemical element: FE  Atomic Mass:    55.8470",
        " => The suggested value of ATZ is    223.32",
        "       2.0000 FE   +   2.0000 FE     ",
        "     100.0000 Fe1    :       25.0000 Fe2      ",
        " => The density (volumic mass) of the compound is:   15.758 g/cm3",
        " =>-------> PROFILE PARAMETERS FOR PATTERN:  1",
        " => Overall scale factor:    1.00000    ",
        " => Halfwidth U,V,W:      0.01000    -0.00500     0.01000",
        " => Direct cell parameters:    2.8660   2.8660   2.8660  90.0000  90.0000  90.0000",
        " => Cell constraints according to Laue symmetry: m-3m ",
    });
}
