// SPDX-License-Identifier: GPL-3.0-or-later
// The phase section with the blocks it calls in their places: the symmetry
// modes after the crystal atoms, the magnetic atom tables by the phase's
// kind, propagation vectors and soft constraints after the profile blocks,
// and the printed reflection list per pattern. Expected lines are written
// by hand from the layouts; the space-group report and the cell metric are
// the symmetry and cell modules' own records.
#include <iterator>

#include "kestrel/core/line_reader.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/symmetry/group_report.hpp"
#include "phase_listing_a_fixture.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

using Lines = std::vector<std::string>;

class Phase_Blocks : public Phase_Listing_Test {
protected:
    Lines report(int p) {
        Lines r;
        kestrel::symmetry::SpaceGroup_Report_Records(st().kept.structure[static_cast<std::size_t>(p - 1)].Group, false,
                                                     r);
        return r;
    }
    static std::ptrdiff_t index_of(const Lines& l, const std::string& s, std::ptrdiff_t from = 0) {
        auto it = std::find(l.begin() + from, l.end(), s);
        return it == l.end() ? -1 : it - l.begin();
    }
    // The lines of `got` from `at` on, as many as `want` holds.
    static void expect_block(const Lines& got, std::ptrdiff_t at, const Lines& want) {
        ASSERT_GE(at, 0) << "block not found: " << (want.empty() ? "" : want[0]);
        ASSERT_LE(static_cast<std::size_t>(at) + want.size(), got.size()) << "block cut: " << want[0];
        expect_lines({got.begin() + at, got.begin() + at + static_cast<std::ptrdiff_t>(want.size())}, want);
    }
    // Where the whole block stands in the lines, from `from` on (-1: nowhere).
    static std::ptrdiff_t block_at(const Lines& l, const Lines& block, std::ptrdiff_t from = 0) {
        for (std::ptrdiff_t i = from; i + static_cast<std::ptrdiff_t>(block.size()) <= static_cast<std::ptrdiff_t>(l.size()); ++i)
            if (std::equal(block.begin(), block.end(), l.begin() + i)) return i;
        return -1;
    }
    static void expect_tail(const Lines& got, const Lines& want) {
        ASSERT_GE(got.size(), want.size());
        expect_block(got, static_cast<std::ptrdiff_t>(got.size() - want.size()), want);
    }
};

const std::string b7(7, ' '), b12(12, ' '), b17(17, ' ');

}  // namespace

// A symmetry-mode phase (Jbt 6, P 4 m m) and a magnetic phase (Jbt 1, P -1,
// one propagation vector) read by the control-file reader, listed in turn;
// one reflection per phase stands in the pattern's lists (print option 1).
TEST_F(Phase_Blocks, ModesAndMagneticPhaseFromTheControlFile) {
    ASSERT_TRUE(open_control_file("phase_listing/modes_magnetic.pcr"));
    core::Init_Line_Reader();
    Read_Pcr_File(*job);
    ASSERT_EQ(core::line_reader_state().Status, 0) << core::line_reader_state().Message_Lines[0];
    core::unit_close(Pcr_Unit);
    ASSERT_EQ(job->state.r.run.Nph, 2);

    // Reflection 1 (phase 1): h k l = 1 0 0, code 0, packed 129 x 2^16 +
    // 128 x 2^8 + 128 = 8487040. Reflection 2 (phase 2): 0 1 0 with code 1,
    // 2^24 + 128 x 2^16 + 129 x 2^8 + 128 = 25198976, on vector 1.
    Dynamic_Arrays& a = job->arrays;  // allocated by the reader
    ASSERT_TRUE(a.IREFS.allocated && a.REFS.allocated && a.MLT.allocated && a.IHKL.allocated);
    st().r.reflections.Phase_Reflection_Count[0][0] = 1;
    st().r.reflections.Phase_Reflection_Count[0][1] = 1;
    // The d slot holds sin^2(theta) at the set-up: 0.09 and 0.0225 at lambda
    // 2.4 are d = 4 and 8, as the lists show.
    const struct {
        int packed, ivk, mult;
        float fwhm, pos, lf, d;
    } refl[2] = {{8487040, 0, 4, 0.1f, 22.21f, 10.0f, 0.09f}, {25198976, 1, 2, 0.2f, 11.0f, 5.5f, 0.0225f}};
    for (int s = 0; s < 2; ++s) {
        Reflection_At(a.IREFS, s, 0) = refl[s].packed;
        Reflection_At(a.IHKL, s, 0) = refl[s].ivk;
        Reflection_At(a.MLT, s, 0) = refl[s].mult;
        REFS_at(a.REFS, s, Refs_Fwhm, 0) = refl[s].fwhm;
        REFS_at(a.REFS, s, Refs_Position, 0) = refl[s].pos;
        REFS_at(a.REFS, s, Refs_Intensity, 0) = refl[s].lf;
        REFS_at(a.REFS, s, Refs_D, 0) = refl[s].d;
    }
    capture.lines.clear();

    // ---- Phase 1: symmetry modes ----
    Write_Phase_Section(*job, 1);
    const Lines out1 = listing(), sum1 = summary();
    // The name as the reader keeps it for Jbt 6: "FIX xyz" from column 32.
    const std::string name1 = "Titanate modes" + std::string(17, ' ') + "FIX xyz";
    expect_block(out1, 0,
                 {" " + std::string(80, '-'), " => Phase  No. 1", "      " + name1 + std::string(70 - 38, ' '),
                  " " + std::string(80, '-'), " =>-------> Pattern#  1",
                  " => Structural model: Structure refinement in terms of amplitudes of symmetry modes",
                  // The reader's default axis when the file gives none: 0 0 1.
                  " => Preferred orientation vector:   0.0000  0.0000  1.0000", "", " =>-------> Data for PHASE: 1",
                  " => Number of atoms:    2", " => Number of distance  constraints:    1",
                  " => Number of angle     constraints:    0"});
    // The symmetry information of the phase, then the space-group report.
    ASSERT_GT(out1.size(), 14u);
    EXPECT_EQ(out1[12], "");
    EXPECT_EQ(out1[13], " => Symmetry information on space group: P 4 m m             ");
    EXPECT_GT(block_at(out1, report(1), 14), 14);
    // Crystal atoms: Ti1 on 1b and O1 on 1a of P 4 m m, both m = 1 (4mm sites).
    // Then the modes, right after the last atom line:
    //   vector line (I8,2(8X,A),2X,3F10.6,F12.6), label A6, irrep A12;
    //   "o1" differs from "O1" only in case: not in the asymmetric unit.
    const std::ptrdiff_t modes = index_of(out1, " ==>  Polarisation Vectors of Symmetry Modes for each atom ");
    ASSERT_GT(modes, 4);
    const std::string o1_line =
        " O1     O   " + b12 + "   0.50000   0.50000   0.00000   0.60000   0.12500" + b7 + "    0    0    0    1";
    const std::string ti1_line =
        " Ti1    TI  " + b12 + "   0.50000   0.50000   0.50000   0.30000   0.12500" + b7 + "    0    0    0    1";
    // Each atom line is followed by its codes (17X,A,5F10.5).
    const std::string codes5 = b17 + "Codes: " + "   0.00000   0.00000   0.00000   0.00000   0.00000";
    expect_block(out1, modes - 5,
                 {ti1_line,
                  codes5,
                  o1_line,
                  codes5,
                  "",
                  " ==>  Polarisation Vectors of Symmetry Modes for each atom ",
                  "      Number of vector modes:    2",
                  "",
                  " NumMode    Atom_Label    Mode_label              Vx        Vy        Vz       Coeff",
                  "       1        Ti1           GM4-            0.000000  0.000000  1.000000    1.000000",
                  "       2        o1            GM4-            0.000000  0.000000 -1.000000    0.500000",
                  "",
                  "  W A R N I N G! The following polarisation vector contribution not applied ",
                  "       2        o1            GM4-            0.000000  0.000000 -1.000000",
                  "  The atom label o1     is not in the asymmetric unit! ",
                  "",
                  " ==>   Amplitudes of Symmetry Modes  ",
                  "       Number of independent modes:    1",
                  "",
                  "   Amplitude_Name         Amplitude_value      Refinement_code     ",
                  // 6X | A14 | 3X | F14.6 | 10X | F10.4
                  "      A1_GM4-       " + std::string(3, ' ') + "      0.012300" + std::string(10, ' ') + "    0.0000"});
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0], " =>   W A R N I N G! The atom label o1     is not in the asymmetric unit!");
    // The content block and the profile block follow the modes.
    const std::ptrdiff_t profile = index_of(out1, " =>-------> PROFILE PARAMETERS FOR PATTERN:  1");
    EXPECT_GT(profile, modes + 19);
    // After the cell constraints and the metric: no vectors (Nvk 0), the
    // distance constraint, then the printed list of reflection 1.
    const std::ptrdiff_t cell = index_of(out1, " => Cell constraints according to Laue symmetry: 4/mmm");
    ASSERT_GT(cell, profile);
    Lines metric;
    kestrel::crystal::Crystal_Cell_Records(st().kept.structure[0].Cell, metric);
    expect_block(out1, cell + 1, metric);
    // ITnum -3: cubic entry 3 + 24 = 27, the negative of (-x, y,-z),
    // right-justified in 14.
    const std::string distance =
        "    Distance between Ti1  and O1   is   2.01500 with standard error:   0.01000";
    const Lines tail1 = {
        "",
        " => Constraints on distances for phase  1",
        "",
        distance,
        " -> The following operation will be applied to the second atom:",
        "    ITnum  Rotation part       Associated Translation",
        "     (27)     ( x,-y, z) + {  0.0000  0.0000  1.0000}",
        // The scattering lengths of the neutron job, (1X,A4,1X,F8.4): Ti
        // -3.438 fm, O 5.803 fm (Sears 1992).
        " => Scattering coefficients from internal table",
        "",
        " => Scattering lengths:",
        "",
        " TI    -0.3438",
        " O      0.5803",
        // (A,/): header and a blank line, then (1X,2I4,3X,3I4,I6,2F12.3,4F14.4).
        "1No.  Code    H   K   L   Mult       Hw     2theta/TOF       L-factor    d-spacing      TOF_alpha      TOF_Beta",
        "",
        "    1   0      1   0   0     4       0.100      22.210       10.0000        4.0000        0.0000        0.0000",
    };
    EXPECT_EQ(out1.size(), static_cast<std::size_t>(cell + 1) + metric.size() + tail1.size());
    expect_tail(out1, tail1);
    ASSERT_GE(sum1.size(), 1u);
    EXPECT_EQ(sum1[0], " =>-------> Pattern#  1");
    expect_tail(sum1, {" => Constraints on distances for phase  1", distance,
                       "    (See output file *.OUT for symmetry details)"});
    // The Lorentz factor carries the multiplicity now: 10 x 4.
    EXPECT_FLOAT_EQ(REFS_at(a.REFS, 0, Refs_Intensity, 0), 40.0f);

    // ---- Phase 2: magnetic atoms, vector and moment constraint ----
    Write_Phase_Section(*job, 2);
    const Lines out2 = listing(), sum2 = summary();
    const std::ptrdiff_t data2 = index_of(out2, " =>-------> Data for PHASE: 2");
    ASSERT_GT(data2, 0);
    const Lines rep2 = report(2);
    // The counts of a magnetic phase, (A,I4,/,A,I4,/,A,I4), before the report.
    expect_block(out2, data2 + 1,
                 {" => Number of atoms:    1", " => Number   of   distance    constraints:    0",
                  " => Number of magnetic moment constraints:    1"});
    // The symmetry information of the phase, then the report.
    EXPECT_EQ(out2[static_cast<std::size_t>(data2 + 4)], "");
    EXPECT_EQ(out2[static_cast<std::size_t>(data2 + 5)].rfind(" => Symmetry information on space group: ", 0), 0u);
    const std::ptrdiff_t rep2_at = block_at(out2, rep2, data2 + 6);
    ASSERT_GT(rep2_at, data2 + 6);
    // Heading M2 (Jbt 1, Isy 0), then four lines for Mn1:
    // (1X,A,1X,A,3X,I4,2X,I2,1X,8F10.5), (17X,A,8F10.2), and twice
    // (17X,A,7F10.5) with the marker " Imm-> " and with "Codes: ".
    expect_block(
        out2, rep2_at + static_cast<std::ptrdiff_t>(rep2.size()),
        {"",
         " => Initial parameters ==>",
         " Atom    Ntyp   R-Mag          x         y         z         B      occ.      Mxr       Myr       Mzr",
         "                             Mxi       Myi       Mzi       b11       b22      b33    Magnetic Phase",
         " Mn1    MMN2      1   1    0.00000   0.00000   0.00000   0.40000   1.00000   4.50000   0.00000   0.00000",
         b17 + "Codes: " + "      0.00      0.00      0.00      0.00      0.00      0.00      0.00      0.00",
         b17 + " Imm-> " + "   0.10000   0.20000   0.30000   0.00100   0.00200   0.00300   0.25000",
         b17 + "Codes: " + "   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000",
         // (/,A,I3): the profile block follows at once.
         "", " =>-------> PROFILE PARAMETERS FOR PATTERN:  1"});
    // k = (1/2, 0, 0) in a primitive lattice: 2k is a lattice vector, so k
    // is equivalent to -k, and the list is not augmented (Nvk > 0).
    const std::string moment = "    Moment of Mn is    4.500 with standard error:  0.05000";
    expect_tail(out2, {
                          "",
                          " => Number of propagation vectors [K] =   1",
                          " => Vector [K]:   1  0.5000  0.0000  0.0000 ",
                          "          Code:   1    0.00    0.00    0.00",
                          "",
                          " => Constraints on magnetic moments for phase  2",
                          "",
                          moment,
                          "",
                          // The magnetic form factor of Mn2+ (<j0>, International
                          // Tables C 4.4.5.1), (1X,A,1X,7F9.4).
                          " => Scattering coefficients from internal table",
                          "",
                          "",
                          " => Magnetic form-factor coeff. (A,a,B,b,C,c,D)",
                          "",
                          " MMN2    0.4220  17.6840   0.5948   6.0050   0.0043  -0.6090  -0.0219",
                          // Reflection 2 continues the pattern's numbering: no header
                          // before it. (1X,2I4,3X,3I4,I6,I5,2F12.3,4F14.4): IVK, then Mult.
                          "    2   1      0   1   0     1    2       0.200      11.000        5.5000        8.0000"
                          "        0.0000        0.0000",
                      });
    expect_tail(sum2, {" => Constraints on magnetic moments for phase  2", moment, ""});
    const auto& vectors = st().r.vectors[1];
    ASSERT_EQ(vectors.Minus_K_Equivalent.size(), 1u);
    EXPECT_EQ(vectors.Minus_K_Equivalent[0], 1);
    EXPECT_EQ(st().r.atom_tables.Magnetic_Vector_Flags[1][1], 1);
    EXPECT_FLOAT_EQ(REFS_at(a.REFS, 1, Refs_Intensity, 0), 11.0f);
    // Phase 1's reflection was not multiplied a second time.
    EXPECT_FLOAT_EQ(REFS_at(a.REFS, 0, Refs_Intensity, 0), 40.0f);
}

// The atom table by the phase's kind: the line after the space-group
// report, for each kind that has a heading, and none for a phase whose
// kind has no table of its own (its atom lines come straight after).
TEST_F(Phase_Blocks, AtomTableByKind) {
    struct Case {
        int jbt, isy, hel;
        std::string first, second;  // the heading's first two texts after its blank line
    } cases[] = {
        {1, -2, 0, " => Initial parameters (Ci-> Coefficients of basis vectors) ==>",
         " Atom    Ntyp   R-Mag          x         y         z         B      occ.       C1        C2        C3 "},
        {1, 0, 2, " => Initial parameters ==>",
         " Atom    Ntyp   R-Mag          x         y         z         B      occ.      Mxr       Myr       Mzr"},
        {-1, 0, 2, " => Initial parameters ==>",
         " Atom    Ntyp   R-Mag          x         y         z         B      occ.       Mr        Mi        Chi"},
        {-1, 0, 0, " => Initial parameters ==>",
         " Atom    Ntyp   R-Mag          x         y         z         B      occ.      Momr     Phir     Thetr"},
        {-5, 0, 2, " => Initial parameters ==>",
         " Atom   Ntyp   R-Mag          x         y         z         B      occ.       Mom     Theta     Phase  "},
        {10, 0, 0, " => Initial parameters ==>",
         " Atom    Ntyp  Imag  Ikv      x         y         z         B         occ.     Icod  Spc  Mult"},
        // Jbt 1 with Isy 2 is listed as crystal atoms.
        {1, 2, 0, " => Initial parameters ==>",
         " Atom    Ntyp                  X         Y         Z         B         occ.         in  fin  Spc  Mult"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Jbt " + std::to_string(c.jbt) + " Isy " + std::to_string(c.isy) + " Hel " +
                     std::to_string(c.hel));
        job = small_job(1);
        set_phase(1, "P 1", {5, 5, 5, 90, 90, 90}, {{"Mn1", "MMN2", 0, 0, 0, 0.5f, 1, 0}});
        phase(1).Jbt = c.jbt;
        phase(1).Isy = c.isy;
        phase(1).Hel = c.hel;
        Write_Phase_Section(*job, 1);
        const Lines out = listing();
        const std::ptrdiff_t data = index_of(out, " =>-------> Data for PHASE: 1");
        ASSERT_GE(data, 0);
        // Three count lines (the magnetic phases' own for |Jbt| 1 and 5),
        // the symmetry information, then the report.
        EXPECT_EQ(out[static_cast<std::size_t>(data + 4)], "");
        const std::ptrdiff_t rep = block_at(out, report(1), data + 5);
        ASSERT_GT(rep, data + 5);
        const std::size_t after = static_cast<std::size_t>(rep) + report(1).size();
        ASSERT_LT(after + 2, out.size());
        EXPECT_EQ(out[after], "");
        EXPECT_EQ(out[after + 1], c.first);
        EXPECT_EQ(out[after + 2], c.second);
    }
    // A kind without a heading of its own (Jbt 7): the atom's four lines
    // straight after the report, with the marker " Imm-> ".
    job = small_job(1);
    set_phase(1, "P 1", {5, 5, 5, 90, 90, 90}, {{"Mn1", "MMN2", 0.25f, 0, 0, 0.5f, 1, 0}});
    phase(1).Jbt = 7;
    Write_Phase_Section(*job, 1);
    const Lines out = listing();
    const std::ptrdiff_t data = index_of(out, " =>-------> Data for PHASE: 1");
    expect_block(out, block_at(out, report(1), data + 5) + static_cast<std::ptrdiff_t>(report(1).size()),
                 {" Mn1    MMN2      0   0    0.25000   0.00000   0.00000   0.50000   1.00000   0.00000   0.00000   0.00000",
                  b17 + "Codes: " + "      0.00      0.00      0.00      0.00      0.00      0.00      0.00      0.00",
                  b17 + " Imm-> " + "   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000"});
}

// The reflection source of each contributing pattern as the set-up's
// context marks it: a reflection file (Irf 2) is read only for a marked
// pattern, through the reader the context gives, with its screen lines.
TEST_F(Phase_Blocks, ReflectionSourceAsTheContextMarks) {
    job = small_job(2);
    set_phase(1, "P 1", {5, 5, 5, 90, 90, 90}, {{"C1", "C", 0, 0, 0, 0.5f, 1, 0}});
    for (int t = 1; t <= 2; ++t) {
        pp(1, t).Contribution = 1;
        pp(1, t).Irf = 2;
    }
    std::vector<std::pair<int, int>> calls;
    Phase_Reflection_Context context;
    context.Marked[1] = true;
    context.Readers.Read_File = [&](Engine_Job&, int pattern, int phase) { calls.emplace_back(pattern, phase); };
    capture.lines.clear();
    Write_Phase_Section(*job, 1, context);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(2, 1));
    // " =>" before the text, or three blanks when its second character is "="; I8.
    expect_lines(capture.lines, {"    => Reading reflections for pattern:       2",
                                 " =>                       Phase number:       1"});
    // Without a context nothing is read.
    calls.clear();
    Write_Phase_Section(*job, 1);
    EXPECT_TRUE(calls.empty());
}

// A soft constraint whose operator names no table entry stops the run; the
// propagation vectors listed before it are already in the listing.
TEST_F(Phase_Blocks, StopInTheConstraintsKeepsTheVectorsListed) {
    stop_by_throwing();
    set_phase(1, "P 1", {5, 5, 5, 90, 90, 90}, {{"C1", "C", 0, 0, 0, 0.5f, 1, 0}});
    phase(1).Nvk = 1;
    phase(1).Nvk_Sign_Marker = "N";
    st().r.vectors[0].Value = {{0.5f, 0, 0}};
    st().r.vectors[0].Code = {{0, 0, 0}};
    phase(1).Dis = 1;
    Distance_Constraint d;
    d.Label1 = "C1";
    d.Label2 = "C1";
    d.Symmetry_Operator = 0;
    d.Distance = 1.5f;
    d.Sigma = 0.01f;
    st().r.atom_tables.Soft[0].Distances = {d};
    EXPECT_THROW(Write_Phase_Section(*job, 1), Stopped);
    const Lines out = listing();
    expect_tail(out, {"", " => Number of propagation vectors [K] =   1",
                      " => Vector [K]:   1  0.5000  0.0000  0.0000 ", "          Code:   1    0.00    0.00    0.00"});
    EXPECT_EQ(index_of(out, " => Constraints on distances for phase  1"), -1);
}
