// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed texts of the phase listing for every model number: size and
// strain broadening, peak shifts, and the rigid-body and conical-magnetic
// comment blocks, against tables of the texts written out from the model
// descriptions (a reference line is checked for its place and indent only).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/setup/phase_listing.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

// Stands for a reference line of the implementer's wording.
constexpr const char* Ref = "<reference>";

// One row gives the expected output for every model number in models, because several numbers can
// share a block; size models -9 to -2 all print the same one. The lines are compared character by
// character, so the blanks at their ends and their exact spelling are part of the expected text.
// An entry equal to Ref is the exception and is only checked for its shape.
struct Text_Row {
    std::vector<int> models;
    std::vector<std::string> lines;
    // When set, check() expects one empty string after the listed lines. Strain model 1 lists
    // three lines, so four must come back.
    bool trailing_blank = false;  // the block's format ends with a line end
    // When set, check() glues the first two texts into one line and uses nothing beyond them. The
    // first text has to end in the blank that separates the words, as in "l=2n+1 " followed by
    // "are broadened by size effects".
    bool joined = false;          // the texts make one line
};

// Each model number stands in at most one row; the search in SizeModels keeps the last match, so a
// repeated number would silently hide the earlier row. Numbers absent from this table are expected
// to print nothing at all. Only the last row, for -9 to -2, ends with a blank line, and only 14
// and -14 are joined.
const Text_Row size_rows[] = {
    {{1}, {" => Platelet-like size effect: Lorentzian FWHM", "    modeled as HL*cos(theta)=Y + e cos(Phi), Y is the isotropic part", "    e is the anisotropic component and Phi=[hkl]^[uvw]"}, false, false},
    {{-1}, {" => Needle-like size effect: Lorentzian FWHM", "    modeled as HL*cos(theta)=Y + e sin(Phi), Y is the isotropic part", "    e is the anisotropic component AND phi=[hkl]^[uvw]"}, false, false},
    {{2}, {" => Only 00L reflections are broadened by size"}, false, false},
    {{3}, {" => Only 0K0 reflections are broadened by size"}, false, false},
    {{4}, {" => Only H00 reflections are broadened by size"}, false, false},
    {{5}, {" => Only HK0 reflections are broadened by size"}, false, false},
    {{6}, {" => Only H0L reflections are broadened by size"}, false, false},
    {{7}, {" => Only 0KL reflections are broadened by size"}, false, false},
    {{8}, {" => Only satellites are broadened by size effects"}, false, false},
    {{9}, {" => Only h=2n+1,k=2m+1 are broadened by size effects"}, false, false},
    {{10}, {" => Only (H0L) wiht H+L=2n are broadened by size effects"}, false, false},
    {{11}, {" => Only (HKL) with H<>K are broadened by size effects"}, false, false},
    {{12}, {" => Only (HKL) with h=2n+1 are broadened by size effects"}, false, false},
    {{13}, {" => Only (HKL) with h=2n, k=2n+1 are broadened by size effects"}, false, false},
    {{14}, {" => Only (HKL) with h=2n+1 or k=2m+1 and l=2n+1 ", "are broadened by size effects"}, false, true},
    {{-14}, {" => Only (HKL) of the same parity are free ", "from broadening effects (Cu3Au-Antiphase Domains) "}, false, true},
    {{15}, {" => Lorentzian broadening for Monoclinic with b-axis up to", "    4th-order (Laue class: 2/m, only lorentzian comp.)", "    Ylm's: Y00,Y22+,Y22-,Y20,Y44+,Y44-,Y42+,Y42-,Y40", Ref}, false, false},
    {{16}, {" => Trigonal Anisotropic Broadening using Spherical Harmonics up", "    to 6-th order (Laue class: -3 m, hexagonal setting, only lorentzian comp.) ", "    Ylm's up to 6th order:  Y00,Y20,Y40,Y43-,Y60,Y63-,Y66+ ", Ref}, false, false},
    {{17}, {" => Cubic Anisotropic Broadening using Cubic Harmonics up", "    to 8-th order (only lorentzian comp.) ", "    Klm's up to 8th order:  K00, K41, K61, K62, K81 ", "    K62 =0 for Laue class m -3 m (SPG:207-230)      ", "    No restrictions for Laue class m -3  (SPG:195-206)", Ref}, false, false},
    {{18}, {" => Orthorhombic Anisotropic Broadening using Spherical Harmonics up", "    to 4-th order (Laue class: mmm, SPG:16-74, only lorentzian comp.)", "    Ylm's up to 4th order: Y00,Y20,Y22+,Y40,Y42+,Y44+ ", Ref}, false, false},
    {{19}, {" => Hexagonal Anisotropic Broadening using Spherical Harmonics up", "    to 6-th order (only lorentzian comp.) ", "    Ylm's up to 6th order:  Y00, Y20, Y40, Y60, Y66+, Y66- ", "    Y66- =0 for Laue class 6/mmm (SPG:177-194)      ", "    No restrictions for Laue class 6/m  (SPG:168-176)", Ref}, false, false},
    {{20}, {" => Trigonal Anisotropic Broadening using Spherical Harmonics up to 4-th order", "    (Laue class -3, SPG: 143-148, hexagonal setting, only lorentzian comp.) ", "    Ylm's up to 4th order:  Y00, Y20, Y40, Y43-, Y43+  ", Ref}, false, false},
    {{21}, {" => Tetragonal Anisotropic Broadening using Spherical Harmonics up", "    to 6-th order (only lorentzian comp.) ", "    Ylm's up to 6th order:  Y00, Y20, Y40, Y44+, Y44-, Y60, Y64+, Y64-", "    Y44-=0 & Y64=0 for Laue class 4/mmm (SPG:89-142)      ", "    No restrictions for Laue class 4/m  (SPG:75-88)", Ref}, false, false},
    {{22}, {" => Triclinic Anisotropic Broadening using Spherical Harmonics up", "    to 2-th order (only lorentzian comp.) ", "    Ylm s up to 2th order:  Y00, Y20, Y21+, Y21-, Y22+, Y22- ", Ref}, false, false},
    {{-9, -8, -7, -6, -5, -4, -3, -2}, {" =>  Broadening of Bragg reflections according to the expressions: ", "     HL(size) =  SZ * (0.360/pi^2)*Lambda/CosTheta   (TwoTheta space)", "     HL(size) =  SZ * (2.0/pi) d^5* Dtt1 *1.E-03     (T.O.F.   space)", "     HL(size) =  SZ * 0.5* Dtt1/d        *1.E-03     (Energy   space)", "     SZ is the refined parameter for reflections with hkl satisfying the ", "     conditions given below, of the form: n1.H+n2.K+n3.L = n4. n + n5", "     The presence of this type of broadening is typical of antiphase domains "}, true, false},
};
// Here each row serves one model and every block ends with a blank line, so the expected count is
// the number of listed lines plus one. Model 9 is the only one with a reference line, its second.
const Text_Row strain_rows[] = {
    {{1}, {" => Orth. strain in a tetragonal lattice ", "    Gaussian FWHM=2.0*P*e*ABS(H*H-K*K)/(a*a)/SQ", "               P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"}, true, false},
    {{2}, {" => Strain along a-axis ", "    Gaussian FWHM=2.0*P*e*H*H/(a*a)/SQ", "         P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"}, true, false},
    {{3}, {" => Strain along [110] in a monoclinic P112/m lattice ", "    Gaussian FWHM=P*e*{(H+K)/(a*cos(gam/2))}^2/(2.SQ)", "               P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"}, true, false},
    {{4}, {" => Strain along [1,1,0] and [1,-1,0] in a P112/m lattice ", "    Gaussian FWHM^2= D1^2 + D2^2,  where:", "      D1=P*e1*{(H+K)/(a*cos(gam/2))}^2/(2.SQ)", "      D2=P*e2*{(H-K)/(b*sin(gam/2))}^2/(2.SQ)", "      P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"}, true, false},
    {{5}, {" => Strain along a and/or b in an orthorrombic lattice ", "    Gaussian FWHM^2= 4.P^2.{sx**2.(h/a)**4 + sy**2.(k/b)**4 +", "       +2.corr(ab).sx.sy.(h/a)**2.(k/b)**2}/SQ.SQ ,  where:", "    the refined parameters are: sx,sy and corr(ab)", "    P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"}, true, false},
    {{6}, {" => Strain along a, b and c in an orthorrombic lattice ", "    with corr(a,b) = corr(a,c) = -1 and corr(b,c)=0", "    Gaussian FWHM^2= 4.P^2.{sx**2.(h/a)**4 + sy**2.(k/b)**4 +", "       +sz**2.(l/c)**4}/SQ.SQ ,  where:", "    the refined parameters are: sx,sy and sz", "    P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"}, true, false},
    {{7}, {" => Uniaxial strain along a direction [S1,S2,S3] ", "    Gaussian FWHM= P.E.cos(Phi)", "    where E is the refined parameter and Phi=[hkl]^[S1,S2,S3]", "    P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"}, true, false},
    {{8}, {" => Strain adapted for hexagonal lattices   ", "    3 strain parameters corresponding to: ", "    Saa=Sigma(A), Scc=Sigma(C) and Cac=Correl(A,C)", "  ->    SQ = A (h^2+k^2+hk) + C l^2 = A m^2 + C l^2", "  -> Var(SQ)= Saa^2 m^4 + Scc^2 l^4 + 2 Saa Scc Cac m^2 l^2 ", " FW^2= Var(SQ)(P/SQ)^2 {P=180/pi*sqrt(8Ln2) 1.E-03 tan(theta)}"}, true, false},
    {{9}, {" => Strain adapted for compounds LaNi5-like. Formula by:  ", Ref, "    Four param.: Gaussian FWHM=Sqrt(Sumj[S(j)]) tan(theta)", "    -> S(1) =                                   x   Par(1)", "    -> S(2) =  l^4             /(h^2+k^2+l^2)   x   Par(2)", "    -> S(3) = (h^2 k^2+k^2 l^2)/(h^2+k^2+l^2)   x   Par(3)", "    -> S(4) =  h^2 k^2         /(h^2+k^2+l^2)   x   Par(4)"}, true, false},
    {{10}, {" => Strain adapted for Orthogonal lattices   ", "    6 strain parameters corresponding to :", "    Saa=Sigma(A), Sbb, Scc, Cab, Cac and Cbc=Correl(B,C) ", "  ->     SQ = A h^2+ B k^2 + C l^2 ", "  -> Var(SQ)= Saa^2 h^4 + Sbb^2 k^4 + Scc^2 l^4 + ", "              2 Saa Sbb Cab h^2 k^2 +", "              2 Saa Scc Cac h^2 l^2 +", "              2 Sbb Scc Cbc k^2 l^2 ", " FW^2= Var(SQ)(P/SQ)^2 {P=180/pi*sqrt(8Ln2) 1.E-03 tan(theta)}"}, true, false},
    {{11}, {" => Strain in Monoclinic lattices (001-> 2-fold axis)", "    8 strain parameters corresponding to :", "    Saa=Sigma(A), Sbb, Scc, Sdd, Cab, Cac, Cbc, Ccd=Corr(C,D)", "  ->     SQ = A h^2+ B k^2 + C l^2  + D hk ", "  -> Var(SQ)= Saa^2 h^4 + Sbb^2 k^4 + Scc^2 l^4 + (Sdd hk)^2+", "              2 Saa Sbb Cab h^2 k^2 +", "              2 Saa Scc Cac h^2 l^2 +", "              2 Sbb Scc Cbc k^2 l^2 ", "              2 Scc Sdd Ccd h k l^2 ", " FW^2= Var(SQ)(P/SQ)^2 {P=180/pi*sqrt(8Ln2) 1.E-03 tan(theta)}"}, true, false},
};
// The last row is the fallback, and ShiftModels recognises it by its single line. A real model
// with a one-line text would therefore be taken for the fallback and expected to end with its
// number. The fallback values sit at the edges of the valid ones: -11 and 3 outside -10 to 2, 0 in
// the gap between -1 and 1, 100 and 115 around 101 to 114, and -101 and -103 beside -102.
const Text_Row shift_rows[] = {
    {{1, -1}, {" => Uniaxial shifts along a direction [S1,S2,S3] ", "     Shift of Bragg reflections of the form: ", "             Shv = Shift1 * cos(Phi)    (Ishif= 1)", "          or Shv = Shift1 * sin(Phi)    (Ishif=-1)", "     Where Phi is the angle: between [hkl] and [S1,S2,S3]"}, true, false},
    {{2}, {" =>  Shift of Bragg reflections of the form (Ishif= 2): ", "        Shv = coeff(hkl) * Shift1 * tan(theta)  ", "     Where coeff(hkl) is a user-given coefficient for each", "     reflection read in CODFILn.hkl"}, true, false},
    {{-10, -9, -8, -7, -6, -5, -4, -3, -2}, {" =>  Shifts of Bragg reflections according to the expressions: ", "        Shv =  Shift(i) * 2.0*d^2*tan(theta)*1.E-02   (TwoTheta space)", "        Shv = -Shift(i) * d^3* Dtt1         *1.E-02   (T.O.F.   space)", "        Shv =  Shift(i) * 0.5* Dtt1/d       *1.E-02   (Energy   space)", "     Shift(i) is the refined parameter for reflections with hkl satisfying the ", "     conditions given below, of the form: n1.H+n2.K+n3.L = n4. n + n5", "     The presence of this type of shifts is typical of stacking and twin faults "}, true, false},
    {{101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, -102}, {" =>  Shifts of Bragg reflections according to the expressions: ", "        Shv =  Shift * 2.0*d^2*tan(theta)*1.E-02   (TwoTheta space)", "        Shv = -Shift * d^3* Dtt1         *1.E-02   (T.O.F.   space)", "        Shv =  Shift * 0.5* Dtt1/d       *1.E-02   (Energy   space)", "     Shift is calculated according to a general expression of the form:", "     Shift = SUM(H+K+L=2){ D2_HKL h^H k^K l^L } + SUM(H+K+L=4){ D4_HKL h^H k^K l^L}", "     The refined parameters are the coefficients of the quadratic, D2_HKL,", "     and quartic, D4_HKL, forms. A maximum of 21 (6+15) parameters are refinable "}, true, false},
    {{0, 3, 100, -11, -101, -103, 115}, {" ==> Sorry, no shift model available! "}, false, false},
};

// Captures what the writers send to Listing_Unit. The unit is open on job.out from SetUp() on; a
// test calls a writer, then take() to get the lines written since the last capture, and compares
// them. Because take() leaves the unit open on an emptied file, one test can run through many
// models without their outputs mixing.
class Model_Texts : public ::testing::Test {
protected:
    // The unit is opened under the bare name job.out, while take() reads that name through dir, so
    // both must lead to the same file.
    Scratch_Dir dir;
    void SetUp() override { open(); }
    void open() {
        // A result of 0 means the unit was opened. ASSERT_EQ can only be used in a function
        // returning void, so this call cannot be moved into take(), which returns the lines.
        // Replace is what discards the previous model's text on each reopening.
        ASSERT_EQ(core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace, core::Open_Action::Write), 0);
    }
    Lines take() {
        // Closing comes first so that everything written has reached the file before it is read.
        core::unit_close(Listing_Unit);
        Lines out;
        std::istringstream in(dir.read("job.out"));
        // getline drops the line ends, and a final line end does not produce an extra element.
        // Text ending in one line end stops at its last line, while a further blank line adds one
        // empty string. An untouched file gives an empty list, which the tests use for "no text".
        for (std::string l; std::getline(in, l);) out.push_back(l);
        // Reopens only after the text has been read, since opening with Replace empties the file.
        open();
        return out;
    }
    // The block a row stands for; reference lines are matched by their
    // indent and the citation's year and page.
    void check(const Text_Row& row, const Lines& got, const char* year_page) {
        // A copy is edited, so the table row stays as written for later use.
        Lines want = row.lines;
        if (row.joined) want = {row.lines[0] + row.lines[1]};
        // Added after the joining step, which replaces the whole list and would otherwise drop the
        // blank line.
        if (row.trailing_blank) want.push_back("");
        // The loop below indexes got by the positions of want, so a different length has to stop
        // here. The assertion leaves only check(); the calling test goes on with its next model.
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            // This compares the contents of the string with the marker text, not two pointers.
            if (want[i] == Ref) {
                // Searching backwards from position 0 can only match at the very start, so a
                // result of 0 means the line begins with four blanks.
                EXPECT_EQ(got[i].rfind("    ", 0), 0u) << got[i];
                EXPECT_NE(got[i].find(year_page), std::string::npos) << got[i];
                // The indent and a three-digit page number alone take seven characters, so this
                // also requires some wording around them.
                EXPECT_GT(got[i].size(), 20u);
            } else {
                EXPECT_EQ(got[i], want[i]) << "line " << i;
            }
        }
    }
};

}  // namespace

// Size models -15 .. 25: the rows' blocks, nothing for the others (0, 23,
// -10 and beyond).
TEST_F(Model_Texts, SizeModels) {
    // The range runs past both ends of the table and across its gaps, so the numbers that must
    // stay silent are tried as well: -15, -13 to -10, 0 and 23 to 25.
    for (int m = -15; m <= 25; ++m) {
        // Adds the model number to each failure message; a failure inside check() would otherwise
        // not say which model it belongs to.
        SCOPED_TRACE(m);
        Write_Size_Harmonics_Text(m);
        const Lines got = take();
        // Stays null when no row lists the model, which means that no output is expected.
        const Text_Row* row = nullptr;
        for (const Text_Row& r : size_rows)
            if (std::count(r.models.begin(), r.models.end(), m) != 0) row = &r;
        // Empty means not even a blank line. The reference lines of models 15 to 22 must all
        // contain the same number, so one text serves the whole table.
        if (row == nullptr) EXPECT_TRUE(got.empty());
        else check(*row, got, "527");
    }
}

// Strain models -2 .. 13: blocks 1 .. 11, each closed by a blank line.
TEST_F(Model_Texts, StrainModels) {
    // Of these sixteen values, -2 to 0 and 12 and 13 have no row and must print nothing.
    for (int m = -2; m <= 13; ++m) {
        SCOPED_TRACE(m);
        Write_Strain_Model_Text(m);
        const Lines got = take();
        const Text_Row* row = nullptr;
        for (const Text_Row& r : strain_rows)
            if (std::count(r.models.begin(), r.models.end(), m) != 0) row = &r;
        // The page number matters only for model 9, the one strain row with a reference line.
        if (row == nullptr) EXPECT_TRUE(got.empty());
        else check(*row, got, "105");
    }
}

// Shift models: the uniaxial, coefficient, selective and quadratic-quartic
// blocks; any other value the "Sorry" line with the value (A,I3), with no
// blank line after it.
TEST_F(Model_Texts, ShiftModels) {
    // Unlike the size and strain tests, this one runs only the values named in its table, each
    // once and in ascending order from -103 to 115. A new value has to be entered in a row to be
    // tested.
    std::set<int> models;
    for (const Text_Row& r : shift_rows) models.insert(r.models.begin(), r.models.end());
    for (int m : models) {
        SCOPED_TRACE(m);
        Write_Shift_Model_Text(m);
        const Lines got = take();
        for (const Text_Row& r : shift_rows) {
            if (std::count(r.models.begin(), r.models.end(), m) == 0) continue;
            // One line marks the fallback row, whose text is completed with the model number
            // before the comparison.
            if (r.lines.size() == 1) {
                char value[8];
                // I3: a value too wide for the field is three asterisks.
                std::snprintf(value, sizeof value, "%3d", m);
                // The number follows the text's closing blank. For 3 the field is "  3", for -11
                // it is "-11"; -101 and -103 need four characters and become "***".
                expect_lines(got, {r.lines[0] + (std::string(value).size() > 3 ? "***" : value)});
            } else {
                // No shift row holds a reference line, so the last argument is not looked at.
                check(r, got, "");
            }
        }
    }
}

// The rigid-body block: heading with the phase number in two columns after
// two blank lines, the four lines (the credit line after five blanks, 72
// characters) and a closing blank line. The conical block: heading I3.
TEST_F(Model_Texts, CommentBlocks) {
    Write_Rigid_Body_Comment(3);
    Lines got = take();
    // Two blank lines, the heading, four text lines and the closing blank make eight. The
    // assertion stops the test before the fixed indexes below could run past the end.
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0], "");
    EXPECT_EQ(got[1], "");
    // One blank belongs to the heading and the other pads the single digit to two columns.
    EXPECT_EQ(got[2], " ==>  Rigid Body constraints for phase  3");
    EXPECT_EQ(got[3], "==>   General Rigid-Body-constraints/TLS Subroutine for Rietveld Refinements   <==");
    // The credit line is checked by its shape only: 5 blanks and 72 characters make 77, and the
    // character at index 5 must not be blank, so the indent is exactly five.
    EXPECT_EQ(got[4].size(), 77u);
    EXPECT_EQ(got[4].rfind("     ", 0), 0u);
    EXPECT_NE(got[4][5], ' ');
    EXPECT_EQ(got[5], "                 See Kestrel Manual for more informations");
    EXPECT_EQ(got[6], "                 =========================================");
    EXPECT_EQ(got[7], "");

    Write_Conical_Magnetic_Comment(3);
    got = take();
    // Four heading lines, one reference line and the fifteen lines of rest make twenty, which also
    // keeps the iterator ranges below within the list.
    ASSERT_EQ(got.size(), 20u);
    const Lines head = {" ==> Comments on Magnetic Refinement of phase:  3",
                        "    Magnetic structure factor calculated for a conical", "    structure following the reference:",
                        " "};
    EXPECT_EQ(Lines(got.begin(), got.begin() + 4), head);
    // This reference line starts with an arrow instead of the four blanks that check() requires,
    // so it is tested here by hand for its start and two numbers.
    EXPECT_EQ(got[4].rfind("  -> ", 0), 0u);
    EXPECT_NE(got[4].find("556"), std::string::npos);
    EXPECT_NE(got[4].find("1962"), std::string::npos);
    // Lines of one blank, of three blanks and of no characters are different strings here, and
    // each must come back exactly as listed.
    const Lines rest = {" ",
                        "  -> P6 is the magnetic moment of the atom (in Bohr magnetons)",
                        "  -> P7 is the half-angle cone of the atom (degrees)",
                        "  -> P8 is the magnetic phase of the atom ",
                        "  -> P9    of the first atom correspond to Phi",
                        "  -> P10   of the first atom correspond to Theta",
                        "  (Phi,Theta) are the spherical angles(degrees) of the cone axis",
                        " ",
                        "   It is recommended to generate the reflections using L-1 as ",
                        "   Space group symbol and use for conical structures the value",
                        "   IRF=0 (Generates satellites+ fundamentals). For a pure helix",
                        "   IFR=-1 (only satellites are generated)",
                        "   L=P,A,B,C,F,I,R is the lattice type -> Primitive or Centered)",
                        "   ",
                        ""};
    EXPECT_EQ(Lines(got.begin() + 5, got.end()), rest);
}
