// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/gni_items.hpp"

#include "kestrel/core/fixed_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kestrel::formats;
namespace crystal = kestrel::crystal;
using kestrel::core::fixed;

// Lines as a loaded list holds them: 256 characters, blank-padded.
std::vector<std::string> lines_of(std::initializer_list<const char*> texts) {
    std::vector<std::string> lines;
    for (const char* t : texts) lines.push_back(fixed(t, 256));
    return lines;
}

// Labels are stored at 20 characters, so an expected label has to be padded before it is compared:
// "Ti1" becomes three letters and 17 blanks.
std::string label20(const char* s) { return fixed(s, 20); }

// Reads one CELL line at a time and compares the message, the flag and the first and last
// parameters. Five numbers fail and so do seven, while a word after the sixth is accepted.
TEST(GniItems, CellKeywordNeedsExactlySixNumbers) {
    struct Case {
        const char* line;
        const char* message;  // empty: read
    };
    const Case cases[] = {
        {"CELL 5.431 5.431 5.431 90 90 90", ""},
        {"CELLA 5.431 5.431 5.431 90 90 90", ""},  // only the first four letters count
        {"cell 5.431 5.431 5.431 90 90 90 extra", ""},  // six numbers before the word
        {"CELL 5.4 5.4 5.4 90 90", " Error reading the Cell Parameters"},
        {"CELL 5.4 5.4 5.4 90 90 90 90", " Error reading the Cell Parameters"},
        {"CEL 5.4 5.4 5.4 90 90 90", " Error reading the CELL keyword"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line = fixed(c.line, 80);
        // The -1 is no value of the cases, so it shows after a refused line that the reader left
        // the parameter alone.
        std::array<float, 6> p{-1, -1, -1, -1, -1, -1};
        Read_Cell_Keyword(line, p);
        EXPECT_EQ(Format_Error_Message(), c.message);
        // The flag and the message have to agree: the flag is raised exactly when a message is
        // expected.
        EXPECT_EQ(Format_Error_Flag(), *c.message != '\0');
        if (*c.message == '\0') {
            EXPECT_FLOAT_EQ(p[0], 5.431f);
            EXPECT_FLOAT_EQ(p[5], 90.0f);
        } else {
            EXPECT_EQ(p[0], -1.0f);
        }
    }
}

TEST(GniItems, CellOfARangeBySubstringWithAndWithoutUncertainties) {
    const auto lines = lines_of({"! cell 1 2 3 90 90 90", "title cubic", "  unitcell 4.0(1) 4 4 90 90 90",
                                 "cell 5 5 5 90 90 90 ! cubic"});
    std::array<float, 6> p{};
    // Line 3 holds the key first; its 4.0(1) is not a plain number.
    Read_Gni_Cell(lines, 1, 4, p);
    EXPECT_EQ(Format_Error_Message(), " Bad Cell Parameters... (line 3)");
    Read_Gni_Cell(lines, 4, 4, p);
    EXPECT_FALSE(Format_Error_Flag());
    EXPECT_FLOAT_EQ(p[0], 5.0f);

    crystal::Crystal_Cell cell;
    Read_Gni_Cell_Sigma(lines, 1, 4, cell);
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    EXPECT_FLOAT_EQ(cell.Lengths[0], 4.0f);
    // 4.0(1): one decimal, so the uncertainty is 1 x 0.1.
    EXPECT_FLOAT_EQ(cell.Lengths_Sigma[0], 0.1f);
    // The second edge is written as a plain 4, without parentheses, and so gets an uncertainty of
    // zero.
    EXPECT_FLOAT_EQ(cell.Lengths_Sigma[1], 0.0f);
    // Cube of edge 4: 64 cubic angstroms.
    EXPECT_NEAR(cell.Cell_Volume, 64.0f, 1e-3f);
    EXPECT_EQ(cell.Cart_Frame, 'A');

    // The failures leave the cell as it was.
    const crystal::Crystal_Cell before = cell;
    Read_Gni_Crystal_Cell(lines, 1, 2, cell, "C");
    EXPECT_EQ(Format_Error_Message(), " Bad Cell Parameters... (no CELL line in lines 1 to 2)");
    // The list has four lines. A range that starts at 9 holds none of them and gets its own
    // message instead of an access past the end.
    Read_Gni_Crystal_Cell(lines, 9, 12, cell);
    EXPECT_EQ(Format_Error_Message(), " Bad Cell Parameters... (no CELL line: the range holds no lines)");
    // Here the line is found and its six numbers read, but edges of zero make no cell. The message
    // then carries both the line and the reason.
    const auto zero = lines_of({"CELL 0 0 0 90 90 90"});
    Read_Gni_Crystal_Cell(zero, 1, 1, cell);
    EXPECT_EQ(Format_Error_Message(), " Bad Cell Parameters... (line 1: Bad cell parameters)");
    // These are exact comparisons, because an untouched cell must keep the very same values.
    EXPECT_EQ(cell.Lengths, before.Lengths);
    EXPECT_EQ(cell.Cell_Volume, before.Cell_Volume);
}

TEST(GniItems, WavelengthAndSinThetaOverLambdaDefaults) {
    struct Case {
        const char* line;
        float l1, l2, ratio;
    };
    // Without a WAVE line both wavelengths take the default. One number is used for both with a
    // ratio of 0, two numbers bring a ratio of 0.5, a third number replaces that ratio, and a
    // fourth is ignored.
    const Case cases[] = {
        {"title none", 1.54056f, 1.54056f, 0.0f},
        {"WAVE 0.7107", 0.7107f, 0.7107f, 0.0f},
        {"WAVE 1.5406 1.5444", 1.5406f, 1.5444f, 0.5f},
        {"WAVE 1.5406 1.5444 0.48", 1.5406f, 1.5444f, 0.48f},
        {"WAVE 1.5406 1.5444 0.48 7", 1.5406f, 1.5444f, 0.48f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto lines = lines_of({c.line});
        // The starting values differ from the expected results, so a default that was not written
        // would show. The ratio starts at -1 because 0 is one of its expected values.
        float l1 = 0, l2 = 0, r = -1;
        Read_Gni_Wavelength(lines, 1, 1, l1, l2, r);
        EXPECT_FALSE(Format_Error_Flag());
        EXPECT_FLOAT_EQ(l1, c.l1);
        EXPECT_FLOAT_EQ(l2, c.l2);
        EXPECT_FLOAT_EQ(r, c.ratio);
    }
    const struct {
        const char* line;
        // A single number is the upper limit, with 0 below it: "RNGSL 0.6" gives 0 to 0.6. Two
        // numbers give both limits, and a third is ignored.
        float lo, hi;
    } ranges[] = {{"x", 0.0f, 1.0f}, {"RNGSL 0.6", 0.0f, 0.6f}, {"RNGSL 0.1 0.6 9", 0.1f, 0.6f}};
    for (const auto& c : ranges) {
        SCOPED_TRACE(c.line);
        const auto lines = lines_of({c.line});
        float lo = -1, hi = -1;
        Read_Gni_Sintl_Range(lines, 1, 1, lo, hi);
        EXPECT_FLOAT_EQ(lo, c.lo);
        EXPECT_FLOAT_EQ(hi, c.hi);
    }
}

TEST(GniItems, SpaceGroupTextFromSpgrThenSpaceg) {
    // SPACEG comes first in the list, yet the SPGR line is the one expected: the keyword decides,
    // not the order of the lines.
    const auto both = lines_of({"SPACEG P 4/n m m :2", "Spgr  F d -3 m"});
    // An SPGR line without text does not end the search here; the symbol is taken from SPACEG
    // instead.
    const auto spaceg = lines_of({"SPACEG P 4/n m m :2", "SPGR"});
    const auto sub = lines_of({"SUBG I 41/a", "SPGR P 1"});
    // The reader fills the string at the length the caller gives it, so the length must be set
    // before the call. The 20 x's must all be replaced by the symbol and its trailing blanks.
    std::string symbol(20, 'x');
    Read_Gni_Space_Group(both, 1, 2, symbol);
    EXPECT_EQ(symbol, fixed("F d -3 m", 20));
    Read_Gni_Space_Group(spaceg, 1, 2, symbol);
    EXPECT_FALSE(Format_Error_Flag());
    EXPECT_EQ(symbol, fixed("P 4/n m m :2", 20));
    // The last argument turns the search to the SUBG line, although the list also has an SPGR line
    // with text.
    Read_Gni_Space_Group(sub, 1, 2, symbol, true);
    EXPECT_EQ(symbol, fixed("I 41/a", 20));
    std::string short_text(3, ' ');
    Read_Gni_Space_Group(both, 1, 2, short_text);  // cut to the caller's length
    EXPECT_EQ(short_text, "F d");

    const auto none = lines_of({"CELL 1 1 1 90 90 90", "SPGR   "});
    Read_Gni_Space_Group(none, 1, 1, symbol);
    EXPECT_EQ(Format_Error_Message(),
              " Problems reading the Space Group symbol/number (no SPGR or SPACEG line in lines 1 to 1)");
    Read_Gni_Space_Group(none, 1, 2, symbol);
    EXPECT_EQ(Format_Error_Message(), " Problems reading the Space Group symbol/number (line 2)");
}

TEST(GniItems, TransformationByNumbersOrBySettingText) {
    using Mat = kestrel::core::Mat3<float>;
    struct Case {
        const char* line;
        Mat matrix;
        kestrel::core::Vec3<float> origin;
        const char* message;  // start of the message; empty: read
    };
    const Mat identity = Mat::identity();
    // a-b,a+b,c: rows (1,-1,0), (1,1,0), (0,0,1).
    const Mat ab = Mat::from_rows({{1, -1, 0}, {1, 1, 0}, {0, 0, 1}});
    // Exactly twelve numbers are read as a matrix followed by an origin. A line with a thirteenth
    // number or a trailing remark is treated as setting text and refused, with the text quoted in
    // the message, so a "!" remark is not dropped here as it is on a CELL line.
    const Case cases[] = {
        {"TRANS 1 0 0 0 1 0 0 0 1 0.5 0 0", identity, {0.5f, 0, 0}, ""},
        {"Trans a-b,a+b,c;1/2,0,0", ab, {0.5f, 0, 0}, ""},
        {"TRANS 1 0 0 0 1 0 0 0 1 0.5 0 0 ! shifted", {}, {},
         " Bad matrix/origin setting in string: 1 0 0 0 1 0 0 0 1 0.5 0 0 ! shifted -> "},
        {"TRANS 1 0 0 0 1 0 0 0 1 0.5 0 0 0", {}, {},
         " Bad matrix/origin setting in string: 1 0 0 0 1 0 0 0 1 0.5 0 0 0 -> "},
        {"TRANS", {}, {}, " Bad matrix/origin setting... (line 2)"},
        {"x", {}, {}, " Bad matrix/origin setting... (no TRANS line in lines 1 to 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The "#" line is a comment for this reader only.
        const auto lines = lines_of({"# trans 2 0 0 0 2 0 0 0 2 0 0 0", c.line});
        // The matrix and the origin start at 9, which none of the cases contains, so values left
        // over from before the call cannot pass for a result.
        Mat m = Mat::from_rows({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}});
        kestrel::core::Vec3<float> o{9, 9, 9};
        Read_Gni_Transformation(lines, 1, 2, m, o);
        if (*c.message == '\0') {
            EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
            EXPECT_EQ(m, c.matrix);
            EXPECT_EQ(o, c.origin);
        } else {
            ASSERT_TRUE(Format_Error_Flag());
            // Only the start is compared, because the message goes on after the arrow with a
            // reason that the cases do not spell out.
            EXPECT_EQ(Format_Error_Message().substr(0, std::string(c.message).size()), c.message);
            EXPECT_EQ(o[0], 9.0f);  // unchanged on failure
        }
    }
}

TEST(GniItems, AtomLineFieldsChargesAndErrors) {
    struct Case {
        const char* line;
        const char* message;
        const char* label;
        const char* chem;
        const char* scatt;
        float charge, biso, occ;
        const char* info;
    };
    // After the coordinates come Biso, occupancy, magnetic moment and charge, so the line of 1 to
    // 11 gives Biso 4, occupancy 5 and charge 7. A written charge counts first. Otherwise it comes
    // from the species word, with the digit on either side of the sign: "Fe3+" and "Fe+3" both
    // give 3, while "Na+" has no digit and gives 0. The label is cut to five characters, and the
    // element is recased ("MN" to "Mn") while the scattering symbol stays as written.
    const Case cases[] = {
        // The charge of the species word when none is given.
        {"ATOM Fe1 Fe3+ 0.1 0.2 0.3", "", "Fe1", "Fe", "Fe3+", 3, 0, 0, "None"},
        {"ATOM Oxygen12 O 0 0 0 0.5 1.0 0.0 -2.0 # apical", "", "Oxyge", "O ", "O", -2, 0.5f, 1.0f,
         " apical"},
        {"ATOM O1 O2- 0 0 0 0.4", "", "O1", "O ", "O2-", -2, 0.4f, 0, "None"},
        {"ATOM F1 Fe+3 0 0 0", "", "F1", "Fe", "Fe+3", 3, 0, 0, "None"},
        {"ATOM Cl Cl-1 0 0 0", "", "Cl", "Cl", "Cl-1", -1, 0, 0, "None"},
        {"ATOM Na Na+ 0 0 0", "", "Na", "Na", "Na+", 0, 0, 0, "None"},
        {"ATOM Mn1 MN 0 0 0 0.3 0.5 4.5 2.0", "", "Mn1", "Mn", "MN", 2, 0.3f, 0.5f, "None"},
        // Eleven numbers: the first ten are read.
        {"ATOM C1 C 1 2 3 4 5 6 7 8 9 10 11", "", "C1", "C ", "C", 7, 4, 5, "None"},
        {"ATOM Si1 SI 0.1 0.2", "Error reading Coordinates of atom:", "Si1", "Si", "SI", 0, 0, 0,
         "None"},
        {"ATOM Si1 Si", "Error reading parameters of atom:", "Si1", "Si", "Si", 0, 0, 0, "None"},
        {"ATOM X Fe . 0 0", "Error reading parameters of atom:", "X", "Fe", "Fe", 0, 0, 0, "None"},
        {"ATOM X Fe 0 1e400 0", "Error reading Coordinates of atom:", "X", "Fe", "Fe", 0, 0, 0,
         "None"},
        {"ATOX X Fe 0 0 0", " Error reading the ATOM keyword", "", "  ", "    ", 0, 0, 0, "None"},
        // A remark after "!" holds no values either.
        {"ATOM Na Na 0 0 0 0.7 ! sodium", "", "Na", "Na", "Na", 0, 0.7f, 0, "None"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line = fixed(c.line, 132);
        crystal::Atom_Record atom;
        atom.Occ = 7;  // reset on entry
        Read_Atom_Line(line, atom);
        // A message with a leading blank stands as it is, and the others end with the padded label
        // of the atom.
        const std::string message =
            *c.message == '\0' || c.message[0] == ' ' ? c.message : c.message + label20(c.label);
        EXPECT_EQ(Format_Error_Message(), message);
        // Label, symbols and remark are compared for the failing lines too: they are already
        // stored when a coordinate is refused. With a wrong keyword they are blank, and the remark
        // is "None".
        EXPECT_EQ(atom.Label, label20(c.label));
        EXPECT_EQ(atom.Chem_Symbol, c.chem);
        EXPECT_EQ(atom.Scatt_Symbol, fixed(c.scatt, 4));
        EXPECT_EQ(atom.Info, fixed(c.info, 40));
        if (*c.message != '\0') continue;
        EXPECT_FLOAT_EQ(atom.Charge, c.charge);
        EXPECT_FLOAT_EQ(atom.Biso, c.biso);
        EXPECT_FLOAT_EQ(atom.Occ, c.occ);
    }
}

// A value written that does not read refuses the line, whichever value it
// is: a default in its place (Biso 0, occupancy from the site) or an atom
// left out would change the structure without a word.
TEST(GniItems, AtomLineRefusesAValueWrittenThatDoesNotRead) {
    struct Case {
        const char* line;
        const char* message;  // label appended unless the message names it
    };
    // A bad first coordinate is reported as a parameters error, and a bad second or third as a
    // coordinates error. A value of 1e39 is a well-formed number but beyond the range of a float,
    // which ends near 3.4e38. The optional values are each named and quoted in the message as they
    // were written.
    const Case cases[] = {
        {"ATOM Ti1 Ti nan 0.0 0.0 0.50", "Error reading parameters of atom:"},
        {"ATOM Ti1 Ti 0.0 abc 0.0 0.50", "Error reading Coordinates of atom:"},
        {"ATOM Ti1 Ti 0.0 0.0 1e39 0.50", "Error reading Coordinates of atom:"},
        {"ATOM Ti1 Ti 0.0x 0.0 0.0 0.50", "Error reading parameters of atom:"},
        {"ATOM Ti1 Ti 0.0 0.0 0.0 abc 1.0", "Error reading the Biso 'abc' of atom:Ti1"},
        {"ATOM Ti1 Ti 0.0 0.0 0.0 nan", "Error reading the Biso 'nan' of atom:Ti1"},
        {"ATOM Ti1 Ti 0.0 0.0 0.0 0.5 1e39", "Error reading the occupancy '1e39' of atom:Ti1"},
        {"ATOM Ti1 Ti 0.0 0.0 0.0 0.5 1.0 0.1x", "Error reading the magnetic moment '0.1x' of atom:Ti1"},
        {"ATOM Ti1 Ti 0.0 0.0 0.0 0.5 1.0 0 x", "Error reading the charge 'x' of atom:Ti1"},
        {"ATOM Ti1 Ti 0 0 0 0.5 1 0 4 ? # note", "Error reading the value 8 '?' of atom:Ti1"},
        {"ATOM Ti1 Ti 0.0 0.0 0.0 0.5(x) 1.0", "Error reading the Biso '0.5(x)' of atom:Ti1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line = fixed(c.line, 132);
        crystal::Atom_Record atom;
        Read_Atom_Line(line, atom);
        ASSERT_TRUE(Format_Error_Flag());
        const std::string m = c.message;
        // A message ending in a colon is completed with the label padded to 20 characters; the
        // others already contain the label without padding.
        EXPECT_EQ(Format_Error_Message(), m.ends_with(':') ? m + label20("Ti1") : m);
    }
}

TEST(GniItems, AnisotropicLineNeedsExactlySixValues) {
    crystal::Atom_Record atom;
    atom.Label = label20("O1");
    // The digit in parentheses counts in units of the last decimal: 0.02(1) has an uncertainty of
    // 1 x 0.01, and 0.004(2) one of 2 x 0.001.
    Read_Uval_Line(fixed("U_IJ 0.01 0.02(1) 0.03 0 0 0.004(2)", 80), atom, "u_ij");
    ASSERT_FALSE(Format_Error_Flag());
    EXPECT_EQ(atom.Thermal_Kind, "aniso");
    EXPECT_EQ(atom.Aniso_Kind, "u_ij");
    EXPECT_FLOAT_EQ(atom.Aniso[1], 0.02f);
    EXPECT_FLOAT_EQ(atom.Aniso_Sigma[1], 0.01f);
    EXPECT_FLOAT_EQ(atom.Aniso_Sigma[5], 0.002f);
    // The three lines have five values, seven values, and six of which the last does not read. The
    // atom is the one filled above, so after each failure it has the new kind together with the
    // old U_IJ numbers.
    for (const char* bad : {"B_IJ 1 2 3 4 5", "B_IJ 1 2 3 4 5 6 7", "B_IJ 1 2 3 4 5 ?"}) {
        SCOPED_TRACE(bad);
        Read_Uval_Line(fixed(bad, 80), atom, "b_ij");
        EXPECT_EQ(Format_Error_Message(),
                  "  Error reading the anisotropic thermal parameters of atom:" + label20("O1"));
        EXPECT_EQ(atom.Aniso_Kind, "b_ij");       // already stored
        EXPECT_FLOAT_EQ(atom.Aniso[1], 0.02f);    // the parameters stay
    }
}

TEST(GniItems, AtomListsReadColumnOneAtomsWithTheirAnisotropicLines) {
    const auto lines = lines_of({
        "ATOM Ba1 Ba2+ 0 0 0 0.5",        // 1
        "U_IJ 0.01 0.01 0.02 0 0 0",      // 2
        " ATOM Ti1 Ti4+ 0.5 0.5 0.5",     // 3: indented, not an atom line
        "atom O1 O2- 0.5 0.5 0",          // 4
        "B_IJ 1 1 1 0 0",                 // 5: five values, the reading stops
        "ATOM O2 O2- 0.5 0 0.5 0.6 0.5",  // 6
        "BETA 0.001 0.001 0.002 0 0 0",   // 7
        "ATOM O3 O 0.1 0.1",              // 8
    });
    crystal::Atom_List list;
    crystal::Allocate_Atom_List(5, list);
    Read_Gni_Atoms(lines, 1, 8, list);
    // The failing anisotropic line stops the reading with its line: the atoms
    // after it are not read as though O1 were not there.
    EXPECT_EQ(Format_Error_Message(),
              "  Error reading the anisotropic thermal parameters of atom:" + label20("O1") +
                  " (line 5)");
    ASSERT_EQ(list.Num_Atoms, 1);
    EXPECT_EQ(list.Atoms[0].Label, label20("Ba1"));
    EXPECT_EQ(list.Atoms[0].Aniso_Kind, "u_ij");  // stored as read, not converted
    EXPECT_FLOAT_EQ(list.Atoms[0].Aniso[2], 0.02f);

    // From line 6 on: O2 with its BETA line, then O3 fails and stops the reading.
    Read_Gni_Atoms(lines, 6, 8, list);
    EXPECT_EQ(Format_Error_Message(), "Error reading Coordinates of atom:" + label20("O3") + " (line 8)");
    ASSERT_EQ(list.Num_Atoms, 1);
    EXPECT_EQ(list.Atoms[0].Label, label20("O2"));
    EXPECT_EQ(list.Atoms[0].Aniso_Kind, "beta");
    EXPECT_FLOAT_EQ(list.Atoms[0].Occ, 0.5f);

    // A bad line anywhere stops the reading, not only on the last line: the
    // first line's fault is not cleared by the lines after it.
    const auto first_bad = lines_of({"ATOM Ti1 Ti nan 0 0 0.5", "ATOM O1 O 0.3 0.3 0 0.5"});
    Read_Gni_Atoms(first_bad, 1, 2, list);
    EXPECT_EQ(Format_Error_Message(), "Error reading parameters of atom:" + label20("Ti1") + " (line 1)");
    // The list held O2 before this call. A failure on the first atom line leaves a count of zero,
    // not the earlier one.
    EXPECT_EQ(list.Num_Atoms, 0);

    // The atom on the list's last line has no next line to look at.
    Read_Gni_Atoms(lines, 6, 6, list);
    EXPECT_FALSE(Format_Error_Flag());
    EXPECT_EQ(list.Atoms[0].Aniso_Kind, "beta");
    const auto last = lines_of({"ATOM O2 O2- 0.5 0 0.5"});
    Read_Gni_Atoms(last, 1, 1, list);
    EXPECT_EQ(list.Num_Atoms, 1);
    // The first atom of this list had BETA values before, so the isotropic kind must be set by
    // this read.
    EXPECT_EQ(list.Atoms[0].Thermal_Kind, "isotr");

    // More atom lines than the list holds are refused.
    crystal::Atom_List small;
    crystal::Allocate_Atom_List(1, small);
    Read_Gni_Atoms(lines, 1, 8, small);
    EXPECT_EQ(Format_Error_Message(), "More ATOM lines than the 1 atoms allocated (line 4)");
    EXPECT_EQ(small.Num_Atoms, 1);

    Light_Atom_List light;
    Allocate_Light_Atom_List(4, 7, light);
    Read_Gni_Atoms_Short(lines, 1, 8, light);
    // Ba1, O1 (its B_IJ line is not looked at), O2; O3 stops the reading.
    EXPECT_EQ(Format_Error_Message(), "Error reading Coordinates of atom:" + label20("O3") + " (line 8)");
    ASSERT_EQ(light.Count, 3);
    // The light list keeps its labels at 12 characters, not the 20 of the full atom list.
    EXPECT_EQ(light.Labels[1], fixed("O1", 12));
    // The second index is the atom, counted from 0, so 2 is O2 with the coordinates 0.5 0 0.5. Its
    // line has five numbers, and the value at index 6, which is not written there, must be 0.
    EXPECT_FLOAT_EQ(light.Values(0, 2), 0.5f);
    EXPECT_FLOAT_EQ(light.Values(2, 2), 0.5f);
    EXPECT_FLOAT_EQ(light.Values(6, 2), 0.0f);
}

}  // namespace
