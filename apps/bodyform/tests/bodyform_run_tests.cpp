// SPDX-License-Identifier: GPL-3.0-or-later
// Bodyform as a user runs it: names, prompts, missing and empty inputs, and
// the blocks of the output file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bodyform.hpp"
#include "kestrel/testing/console_run.hpp"
#include "kestrel/testing/text_files.hpp"

namespace fs = std::filesystem;
using kestrel::testing::Lines_Of;
using kestrel::testing::Read_File;
using kestrel::testing::Run_Console;
using kestrel::testing::Write_File;

namespace {

fs::path scratch(const std::string& name) {
    const fs::path d = fs::temp_directory_path() / ("bodyform_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

std::string data(const std::string& name) { return std::string(BODYFORM_TEST_DATA) + "/" + name; }

}  // namespace

// The name rules, the first dot taken within the base name: a dot in a
// directory name is no extension.
TEST(Names, InputCompletedAndOutputDerived) {
    using namespace kestrel::bodyform;
    struct Case {
        std::string in, out, input, output;
    };
    const std::vector<Case> cases = {
        {"benzene", "", "benzene.gni", "benzene.tpcr"},
        {"a.gni", "out", "a.gni", "out.tpcr"},
        {"a.gni", "out.txt", "a.gni", "out.tpcr"},
        {"mol.v2.gni", "", "mol.v2.gni", "mol.tpcr"},
        {"../x/mol.gni", "", "../x/mol.gni", "../x/mol.tpcr"},
        {"data/run.1/mol", "", "data/run.1/mol.gni", "data/run.1/mol.tpcr"},
        {"a.gni", "res.d/out", "a.gni", "res.d/out.tpcr"},
    };
    for (const Case& c : cases) {
        const std::string input = Completed_Input_Name(c.in);
        EXPECT_EQ(input, c.input) << c.in;
        EXPECT_EQ(Derived_Output_Name(c.out, input), c.output) << c.in << " " << c.out;
    }
}

// The prompts: a name without a dot and an empty answer read x.gni and write
// x.tpcr; an input that ends at either prompt stops with a message and a
// non-zero status, writing nothing.
TEST(Run, PromptsAndEndOfInput) {
    const fs::path d = scratch("prompts");
    fs::copy_file(data("frame.gni"), d / "mol.gni");
    const auto ok = Run_Console(BODYFORM_EXE, d, {}, std::string("  mol\n\n"));
    ASSERT_TRUE(ok.started);
    EXPECT_EQ(ok.status, 0) << ok.screen;
    EXPECT_TRUE(fs::exists(d / "mol.tpcr"));
    EXPECT_NE(ok.screen.find(" => Program finished ... see output file: mol.tpcr"), std::string::npos) << ok.screen;

    fs::remove(d / "mol.tpcr");
    for (const std::string& input : {std::string(), std::string("mol\n")}) {
        const auto r = Run_Console(BODYFORM_EXE, d, {}, input);
        EXPECT_EQ(r.status, 1) << r.screen;
        EXPECT_NE(r.screen.find("End of input at the prompt"), std::string::npos) << r.screen;
        EXPECT_FALSE(fs::exists(d / "mol.tpcr"));
    }
}

// Bad inputs: a missing file names itself; a file without molecules or an
// empty name ends with the "No molecule" line. Each exits 1 and leaves an
// earlier output file of that name as it was.
TEST(Run, BadInputsKeepEarlierOutput) {
    const fs::path d = scratch("bad");
    Write_File(d / "none.gni", "Title nothing\ncell 5 5 5 90 90 90\n");
    Write_File(d / "none.tpcr", "earlier\n");
    Write_File(d / "absent.tpcr", "earlier\n");
    struct Case {
        std::vector<std::string> args;
        std::string screen;
    };
    const std::vector<Case> cases = {
        {{"absent"}, "absent.gni"},
        {{"none"}, "  Error in read_molecule: Molecule not found in file!"},
        {{"none"}, "  => No molecule is loaded!... program interrupted!"},
        {{"a", "b", "c"}, "  => No molecule is loaded!... program interrupted!"},
    };
    for (const Case& c : cases) {
        const auto r = Run_Console(BODYFORM_EXE, d, c.args);
        EXPECT_EQ(r.status, 1) << r.screen;
        EXPECT_NE(r.screen.find(c.screen), std::string::npos) << r.screen;
    }
    EXPECT_EQ(Read_File(d / "none.tpcr"), "earlier\n");
    EXPECT_EQ(Read_File(d / "absent.tpcr"), "earlier\n");
    // An output that cannot be created: the message names it.
    fs::copy_file(data("frame.gni"), d / "frame.gni");
    const auto r = Run_Console(BODYFORM_EXE, d, {"frame", "no/such/dir/out"});
    EXPECT_EQ(r.status, 1) << r.screen;
    EXPECT_NE(r.screen.find(" => The output file was not written: "), std::string::npos) << r.screen;
    EXPECT_NE(r.screen.find("no/such/dir/out.tpcr"), std::string::npos) << r.screen;
    EXPECT_EQ(r.screen.find("Program finished"), std::string::npos) << r.screen;

    // An input whose name gives the output's (keep.tpcr read as a gni file)
    // is not replaced by the blocks made from it.
    fs::copy_file(data("frame.gni"), d / "keep.tpcr");
    const std::string before = Read_File(d / "keep.tpcr");
    const auto same = Run_Console(BODYFORM_EXE, d, {"keep.tpcr"});
    EXPECT_EQ(same.status, 1) << same.screen;
    EXPECT_NE(same.screen.find(" is the input file: nothing is written"), std::string::npos) << same.screen;
    EXPECT_EQ(Read_File(d / "keep.tpcr"), before);
}

// The golden files: each was checked once, value by value, against numpy
// and scipy by tools/apps/bodyform_frames.py (frames, angles, internal
// coordinates, layout), which also runs on every check.
TEST(Run, GoldenOutputFiles) {
    const fs::path d = scratch("golden");
    for (const std::string name : {"frame", "twelve", "one_atom", "cartesian_fail"}) {
        const auto r = Run_Console(BODYFORM_EXE, d, {data(name + ".gni"), name});
        EXPECT_EQ(r.status, 0) << name << r.screen;
        EXPECT_EQ(Read_File(d / (name + ".tpcr")), Read_File(data(name + ".tpcr"))) << name;
    }
}

// The twelve-molecule file: ten converted, the report says 10; the two
// failures are reported for their own molecules only, and a failed molecule
// followed by a good one leaves the good one whole.
TEST(Run, TwelveMoleculesFailuresStayWithTheirMolecule) {
    const fs::path d = scratch("twelve");
    const auto r = Run_Console(BODYFORM_EXE, d, {data("twelve.gni"), "out"});
    ASSERT_EQ(r.status, 0) << r.screen;
    EXPECT_NE(r.screen.find(" => Number of molecules read: 10"), std::string::npos);
    EXPECT_NE(r.screen.find(" => Only the first 10 molecules of the file are converted"), std::string::npos);
    const auto lines = Lines_Of(Read_File(d / "out.tpcr"));
    std::vector<std::string> errors;
    int z_blocks = 0, molecule = 0;
    std::vector<int> z_of(11, 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(" => INPUT MOLECULE #", 0) == 0) molecule = std::stoi(lines[i].substr(20));
        if (lines[i].rfind(" => ERROR for Molecule #", 0) == 0) errors.push_back(lines[i] + "|" + lines[i + 1]);
        if (lines[i] == " => Z-matrix type: distance - bond angle - torsion angle") {
            ++z_blocks;
            ++z_of[static_cast<std::size_t>(molecule)];
        }
    }
    EXPECT_EQ(errors, (std::vector<std::string>{
                          " => ERROR for Molecule # 8|   Error in Cartesian_to_Zmatrix: First atom not at the "
                          "origin => a cell has to be provided",
                          " => ERROR for Molecule # 9|   Error in Fractional_to_Zmatrix: Intermediate procedure "
                          "fail (II)!"}));
    EXPECT_EQ(z_blocks, 6);  // molecules 1-5 and 10
    EXPECT_EQ(z_of[10], 1);
    // Molecule 6 and 7 (no frame): three printouts each, no block; the
    // second cell line is the one used.
    EXPECT_NE(Read_File(d / "out.tpcr").find("a =       7.5000"), std::string::npos);
}

// Frames that give no orientation are skipped with a message; the other
// molecules are converted and the run fails (status 1). With no molecule
// left nothing is written: an earlier output stays.
TEST(Run, FramesWithoutCellOrWithCollinearPointsSkipped) {
    const fs::path d = scratch("frames");
    const std::string mol = "MOLE 3 tri F\n"
                            "C1 C 0.1 0.2 0.3 0 0 0 1.0 1.0\n"
                            "C2 C 0.3 0.2 0.3 0 0 0 1.0 1.0\n"
                            "C3 C 0.1 0.4 0.3 0 0 0 1.0 1.0\n";
    Write_File(d / "nocell.gni", mol + "xyz_frame 0.1 0.4 0.3 0.3 0.2 0.3 0.1 0.2 0.3\n");
    Write_File(d / "line.gni", "cell 5 6 7 90 90 90\n" + mol + "xyz_frame 0.1 0.2 0.5 0.1 0.2 0.4 0.1 0.2 0.3\n" +
                                   mol + "xyz_frame 0.1 0.4 0.3 0.3 0.2 0.3 0.1 0.2 0.3\n");
    Write_File(d / "nocell.tpcr", "earlier\n");
    const auto a = Run_Console(BODYFORM_EXE, d, {"nocell"});
    EXPECT_EQ(a.status, 1) << a.screen;
    EXPECT_NE(a.screen.find(" => Molecule # 1 skipped: its XYZ_Frame points are fractional and no cell was given"),
              std::string::npos)
        << a.screen;
    EXPECT_NE(a.screen.find(" => Every molecule of the input was skipped: nothing is written"), std::string::npos)
        << a.screen;
    EXPECT_EQ(a.screen.find("Program finished"), std::string::npos) << a.screen;
    EXPECT_EQ(Read_File(d / "nocell.tpcr"), "earlier\n");
    // The test molecule with its Cell line blank or mistyped: its frame has
    // no cell.
    const std::string frame = Read_File(data("frame.gni"));
    const std::string cell = "Cell   7.5000  8.2000  9.1000  90.000 104.500  90.000\n";
    ASSERT_NE(frame.find(cell), std::string::npos);
    for (const std::string spoiled : {"\n", "Cwll   7.5000  8.2000  9.1000  90.000 104.500  90.000\n"}) {
        std::string text = frame;
        text.replace(text.find(cell), cell.size(), spoiled);
        Write_File(d / "frame.gni", text);
        Write_File(d / "frame.tpcr", "earlier\n");
        const auto r = Run_Console(BODYFORM_EXE, d, {"frame"});
        EXPECT_EQ(r.status, 1) << r.screen;
        EXPECT_EQ(Read_File(d / "frame.tpcr"), "earlier\n") << spoiled;
    }
    // The mistyped Cell line is named with its line (line 2).
    const auto typo = Run_Console(BODYFORM_EXE, d, {"frame"});
    EXPECT_NE(typo.screen.find(" => Warning! frame.gni: line 2: the line 'Cwll   7.5000  8.2000  9.1000  90.000 "
                               "104.500  90.000' begins with no keyword of a gni file: it is passed over"),
              std::string::npos)
        << typo.screen;
    // Keywords of the suite's other gni readers (the structure search's, the
    // pair-distribution job's) pass without a word.
    Write_File(d / "frame.gni", frame + "vary xyz C1 0 0.5 0.05\nPDF_RANGE 0.5 0.01 20\nTEMPARM 5 0.9 40\n");
    const auto others = Run_Console(BODYFORM_EXE, d, {"frame"});
    EXPECT_EQ(others.status, 0) << others.screen;
    EXPECT_EQ(others.screen.find("Warning!"), std::string::npos) << others.screen;
    const auto b = Run_Console(BODYFORM_EXE, d, {"line"});
    EXPECT_EQ(b.status, 1) << b.screen;
    EXPECT_NE(b.screen.find(" => 1 molecule(s) of the input skipped (see above): the output file holds the others"),
              std::string::npos)
        << b.screen;
    EXPECT_NE(b.screen.find(" => Molecule # 1 skipped: its XYZ_Frame points P1, P2, P3 are coincident or collinear"),
              std::string::npos)
        << b.screen;
    const std::string out = Read_File(d / "line.tpcr");
    EXPECT_EQ(out.find(" => INPUT MOLECULE # 1"), std::string::npos);
    EXPECT_NE(out.find(" => INPUT MOLECULE # 2"), std::string::npos);
    EXPECT_NE(out.find(" => Z-matrix type: distance - bond angle - torsion angle"), std::string::npos);
}

// Without a cell a Z-matrix molecule without a frame is still printed in its
// three forms; a malformed later block ends the reading with the library's
// message and the line where the block failed, the molecules read so far
// are converted, and the run fails as with a refused molecule (before, it
// ended with status 0).
TEST(Run, NoCellZmatrixAndMalformedLaterBlock) {
    const fs::path d = scratch("nocell");
    Write_File(d / "z.gni",
               "MOLE 3 zm Z\n"
               "C1 C 0 0 0 0 0 0 1 1\n"
               "C2 C 1.5 0 0 1 0 0 1 1\n"
               "C3 C 1.5 109.5 0 2 1 0 1 1\n"
               "MOLE 3 broken\n"
               "C1 C 0 0 0 0 0 0 1 1\n");
    const auto r = Run_Console(BODYFORM_EXE, d, {"z"});
    EXPECT_EQ(r.status, 1) << r.screen;
    for (const std::string& s : {std::string(" => No cell given! ... program interrupted!"),
                                 std::string(" => 1 molecule(s) of the input refused (see above): the output file "
                                             "holds the others only: z.tpcr"),
                                 std::string("  Error in read_molecule: Instruction: MOLE[X] N_Atoms Molecule_Name "
                                             "Coordinates_Type, not found in file!"),
                                 std::string("    (file z.gni, line 5)"),
                                 std::string(" => Number of molecules read:  1"),
                                 std::string("  => Transformation from Z-matrix to cartesian of molecule #1")})
        EXPECT_NE(r.screen.find(s), std::string::npos) << s << "\n" << r.screen;
    const std::string out = Read_File(d / "z.tpcr");
    std::size_t printouts = 0;
    for (std::size_t p = out.find("MOLECULE of name"); p != std::string::npos; p = out.find("MOLECULE of name", p + 1))
        ++printouts;
    EXPECT_EQ(printouts, 3u);
    EXPECT_EQ(out.find("ERROR"), std::string::npos);
    EXPECT_EQ(out.find("internal coordinates"), std::string::npos);
}

// Atom lines with a word that is no number, or a number beyond single
// precision: the molecule, the atom, the word and the line are named, that
// molecule gets no block (no atom of it is taken as zero or infinite), the
// other molecules are written and the run exits 1. A file whose only
// molecule is refused writes nothing and keeps an earlier output.
TEST(Run, UnreadableNumbersRefuseTheirMolecule) {
    const fs::path d = scratch("unreadable");
    const std::string cell = "Cell   7.5000  8.2000  9.1000  90.000 104.500  90.000\n";
    const std::string frame = "xyz_frame 0.1 0.2 0.3  0.25 0.22 0.31  0.12 0.35 0.28\n";
    const std::string good = "MOLE  3  ok  F\n"
                             "A1   C   0.10000  0.20000  0.30000  0 0 0  1.50  1.00\n"
                             "A2   C   0.25000  0.22000  0.31000  0 0 0  1.60  1.00\n"
                             "A3   O   0.12000  0.35000  0.28000  0 0 0  2.00  1.00\n" + frame;
    const struct {
        std::string bad_atoms;  // lines 3 to 5 of the file
        std::string message;
    } cases[] = {
        {"C1   C   0.10000  0.20000  0.30000  0 0 0  1.50  1.00\n"
         "C2   C   zz  0.22000  0.31000  0 0 0  1.60  1.00\n"
         "O3   O   0.12000  nan  0.28000  0 0 0  2.00  1.00\n",
         " => Molecule w, atom C2: the word \"zz\" is not a number (file bad.gni, line 4)"},
        {"C1   C   0.10000  0.20000  0.30000  0 0 0  1.50  1.00\n"
         "C2   C   0.25000  0.22000  0.31000  0 0 0  1.60  1.00\n"
         "O3   O   0.12000  nan  0.28000  0 0 0  2.00  1.00\n",
         " => Molecule w, atom O3: the word \"nan\" is not a number (file bad.gni, line 5)"},
        {"C1   C   0.10000  0.20000  0.30000  0 0 0  1.50  1.00\n"
         "C2   C   0.25000  0.22000  0.31000  0 0 0  1.60  1.00\n"
         "O3   O   0.12000  1e39  0.28000  0 0 0  2.00  1.00\n",
         " => Molecule w, atom O3: the word \"1e39\" is not a finite single-precision number (file bad.gni, line 5)"},
        {"C1   C   0.10000  0.20000  0.30000  0 0 0  1.50  x.00\n"
         "C2   C   0.25000  0.22000  0.31000  0 0 0  1.60  1.00\n"
         "O3   O   0.12000  0.35000  0.28000  0 0 0  2.00  1.00\n",
         " => Molecule w, atom C1: the word \"x.00\" is not a number (file bad.gni, line 3)"},
        {"C1   C   0.10000  0.20000  0.30000  0 0 0  1.50  1.00\n"
         "C2   C   0.25000  0.22000  0.31000  0 0 0  1.60  1.00\n"
         "O3   O   0.12000  0.35000  +0.28  0 0 0  2.00  1.00\n",
         " => Molecule w, atom O3: the word \"+0.28\" holds a '+', which is not read in these files (file bad.gni, "
         "line 5)"},
        {"C1   C   0.10000  0.20000  0.30000  0 0 0  1.50  1.00\n"
         "C2   C   0.25000  0.22000  0.28e+00  0 0 0  1.60  1.00\n"
         "O3   O   0.12000  0.35000  0.28000  0 0 0  2.00  1.00\n",
         " => Molecule w, atom C2: the word \"0.28e+00\" holds a '+', which is not read in these files (file "
         "bad.gni, line 4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The refused molecule alone: nothing written, the earlier file kept.
        Write_File(d / "bad.gni", cell + "MOLE  3  w  F\n" + c.bad_atoms + frame);
        Write_File(d / "bad.tpcr", "earlier\n");
        const auto alone = Run_Console(BODYFORM_EXE, d, {"bad"});
        EXPECT_EQ(alone.status, 1) << alone.screen;
        EXPECT_NE(alone.screen.find(c.message + "\n    no block is written for this molecule\n"), std::string::npos)
            << alone.screen;
        EXPECT_EQ(alone.screen.find("Program finished"), std::string::npos) << alone.screen;
        EXPECT_EQ(Read_File(d / "bad.tpcr"), "earlier\n");

        // Followed by a good molecule: its blocks are written, the refused
        // one's are not, and the status is still 1.
        Write_File(d / "bad.gni", cell + "MOLE  3  w  F\n" + c.bad_atoms + frame + good);
        const auto both = Run_Console(BODYFORM_EXE, d, {"bad"});
        EXPECT_EQ(both.status, 1) << both.screen;
        EXPECT_NE(both.screen.find(c.message), std::string::npos) << both.screen;
        EXPECT_NE(both.screen.find(" => Number of molecules read:  1"), std::string::npos) << both.screen;
        EXPECT_NE(both.screen.find("1 molecule(s) of the input refused"), std::string::npos) << both.screen;
        const std::string out = Read_File(d / "bad.tpcr");
        EXPECT_NE(out.find("A1"), std::string::npos);
        for (const char* label : {"C1", "C2", "O3"}) EXPECT_EQ(out.find(label), std::string::npos) << label;
        EXPECT_EQ(out.find("NaN"), std::string::npos);
        EXPECT_EQ(out.find("Infinity"), std::string::npos);
    }
}

// A B of 1500 does not fit the f9.5 column of the blocks (at most
// 999.99999): the molecule gets no block rather than a field of asterisks
// that the refinement program cannot read; the good molecule after it is
// written and the run exits 1.
TEST(Run, AValueTooWideForItsColumnRefusesTheMoleculesBlocks) {
    const fs::path d = scratch("too_wide");
    const std::string cell = "Cell   7.5000  8.2000  9.1000  90.000 104.500  90.000\n";
    const std::string frame = "xyz_frame 0.1 0.2 0.3  0.25 0.22 0.31  0.12 0.35 0.28\n";
    const std::string atoms = "A1   C   0.10000  0.20000  0.30000  0 0 0  1.50  1.00\n"
                              "A2   C   0.25000  0.22000  0.31000  0 0 0  1.60  1.00\n";
    Write_File(d / "wide.gni", cell + "MOLE  3  w  F\n" + atoms + "W3   O   0.12000  0.35000  0.28000  0 0 0  1500.0  1.00\n" +
                                   frame + "MOLE  3  ok  F\n" + atoms +
                                   "A3   O   0.12000  0.35000  0.28000  0 0 0  2.00  1.00\n" + frame);
    const auto r = Run_Console(BODYFORM_EXE, d, {"wide"});
    EXPECT_EQ(r.status, 1) << r.screen;
    EXPECT_NE(r.screen.find(" => Molecule # 1 w: a value does not fit its column of the rigid-body block"),
              std::string::npos)
        << r.screen;
    EXPECT_NE(r.screen.find("1 molecule(s) of the input refused"), std::string::npos) << r.screen;
    const std::string out = Read_File(d / "wide.tpcr");
    // Block lines begin with the label in column 1; the printouts indent it.
    EXPECT_EQ(out.find("*********"), std::string::npos) << out;
    EXPECT_EQ(out.find("\nW3   O"), std::string::npos) << out;
    EXPECT_NE(out.find("\nA3   O"), std::string::npos) << out;
}

// A note after a line's numbers is passed over: the position-codes line,
// the T line, an atom-codes line and an atom line after its eight numbers,
// each ending with a note, give the blocks of the lines without them
// (before, the molecule was refused for the first three).
TEST(Run, NotesAfterTheNumbersArePassedOver) {
    const fs::path d = scratch("notes");
    const std::vector<std::string> plain = {
        "Cell   7.5000  8.2000  9.1000  90.000 104.500  90.000",
        "MOLEX  3  tri  F",
        "0.1 0.2 0.3 0 0 0 P T",
        "0 0 0 0 0 0",
        "0.01 0.02 0.03 0 0 0",
        "0 0 0 0 0 0",
        "C1   C   0.10000  0.20000  0.30000  0 0 0  1.50  1.00 vary",
        "1 1 1",
        "C2   C   0.25000  0.22000  0.31000  0 0 0  1.60  1.00",
        "O3   O   0.12000  0.35000  0.28000  0 0 0  2.00  1.00",
        "xyz_frame 0.12 0.35 0.28   0.25 0.22 0.31   0.10 0.20 0.30"};
    std::vector<std::string> noted = plain;
    noted[3] += "  position fixed";
    noted[4] += " T from the fit";
    noted[7] += " xyz refined";
    noted[8] += " carbon";
    auto text = [](const std::vector<std::string>& lines) {
        std::string t;
        for (const std::string& l : lines) t += l + "\n";
        return t;
    };
    Write_File(d / "plain.gni", text(plain));
    Write_File(d / "noted.gni", text(noted));
    const auto a = Run_Console(BODYFORM_EXE, d, {"plain"});
    ASSERT_EQ(a.status, 0) << a.screen;
    const auto b = Run_Console(BODYFORM_EXE, d, {"noted"});
    EXPECT_EQ(b.status, 0) << b.screen;
    EXPECT_EQ(Read_File(d / "noted.tpcr"), Read_File(d / "plain.tpcr"));
}

// Lines that do not read, or read values the run cannot take, name the file
// and the line. A line of words inside a MOLE block (read as an atom it
// would push the block's last atom out) or a frame line that does not read:
// the molecule concerned gets no block, the others are written, exit 1. A
// cell line that does not read, or a rejected cell after a good one: the run
// stops and the earlier output stays. A rejected cell before any good one:
// no cell is taken, and the run goes on without one. A cell line of more
// values than it takes (a comma separating two of them included): the rest
// is passed over, and the run goes on; so is a line after a block that
// looks like a misspelt frame line.
TEST(Run, UnreadableRejectedAndLongLinesAreNamed) {
    const fs::path d = scratch("unreadable_lines");
    const std::string cell = "Cell   7.5000  8.2000  9.1000  90.000 104.500  90.000\n";
    const std::string atoms = "A1   C   0.10000  0.20000  0.30000  0 0 0  1.50  1.00\n"
                              "A2   C   0.25000  0.22000  0.31000  0 0 0  1.60  1.00\n";
    const std::string last_atom = "A3   O   0.12000  0.35000  0.28000  0 0 0  2.00  1.00\n";
    const std::string frame = "xyz_frame 0.1 0.2 0.3  0.25 0.22 0.31  0.12 0.35 0.28\n";
    const std::string good = "MOLE  3  ok  F\nB1   C   0.10000  0.20000  0.30000  0 0 0  1.50  1.00\n"
                             "B2   C   0.25000  0.22000  0.31000  0 0 0  1.60  1.00\n"
                             "B3   O   0.12000  0.35000  0.28000  0 0 0  2.00  1.00\n" + frame;
    // A Z-matrix molecule without a frame, converted with or without a cell.
    const std::string zmatrix = "MOLE 3 zm Z\nC1 C 0 0 0 0 0 0 1 1\nC2 C 1.5 0 0 1 0 0 1 1\n"
                                "C3 C 1.5 109.5 0 2 1 0 1 1\n";
    enum class Outcome { molecule_refused, nothing_written, goes_on };
    const struct {
        const char* what;
        std::string text;
        std::string message;
        Outcome outcome;
    } cases[] = {
        {"garbage in the block", cell + "MOLE  3  w  F\n" + atoms.substr(0, atoms.find('\n') + 1) +
                                     "garbage line\n" + atoms.substr(atoms.find('\n') + 1) + last_atom + frame + good,
         " => Molecule w, atom garbage: the line holds no three coordinates after the label and the species "
         "(file bad.gni, line 4)\n    no block is written for this molecule\n",
         Outcome::molecule_refused},
        {"frame with nan", cell + "MOLE  3  w  F\n" + atoms + last_atom +
                               "xyz_frame 0.1 0.2 0.3  0.25 nan 0.31  0.12 0.35 0.28\n" + good,
         " => Molecule # 1: its XYZ_Frame line cannot be read, nine finite numbers are needed (file bad.gni, "
         "line 6)\n    no block is written for this molecule\n",
         Outcome::molecule_refused},
        {"frame of six numbers", cell + "MOLE  3  w  F\n" + atoms + last_atom +
                                     "xyz_frame 0.1 0.2 0.3  0.25 0.22 0.31\n" + good,
         " => Molecule # 1: its XYZ_Frame line cannot be read, nine finite numbers are needed (file bad.gni, "
         "line 6)\n",
         Outcome::molecule_refused},
        {"cell with nan", "Cell 7.5 nan 9.1 90 104.5 90\n" + good,
         " => Cell line cannot be read, six finite numbers are needed (file bad.gni, line 1): nothing is "
         "written\n",
         Outcome::nothing_written},
        {"cell of no volume after a good one", "Cell 7.5 8.2 9.1 90 104.5 90\n" + good + "cell 5 5 5 60 60 150\n",
         " => Cell rejected: Bad cell parameters (file bad.gni, line 7): nothing is written\n",
         Outcome::nothing_written},
        {"cell of no volume alone", "Cell 5 5 5 120 120 120\n" + zmatrix,
         " => Cell rejected: Bad cell parameters (file bad.gni, line 1): no cell is taken\n"
         " => No cell given! ... program interrupted!\n",
         Outcome::goes_on},
        {"cell of seven numbers", "Cell 7.5 8.2 9.1 90 104.5 90 7\n" + zmatrix,
         " => Cell line holds more than the six values it takes (file bad.gni, line 1): the rest is passed over\n",
         Outcome::goes_on},
        {"cell with a comma", "Cell 5.43 1,5 5.43 90 90 90\n" + zmatrix,
         " => Cell line holds more than the six values it takes (file bad.gni, line 1): the rest is passed over\n",
         Outcome::goes_on},
        {"misspelt frame line", cell + zmatrix + "xyz_fram 0.1 0.2 0.3  0.25 0.22 0.31  0.12 0.35 0.28\n",
         " => Molecule # 1: the line \"xyz_fram\" is no XYZ_Frame line and is passed over (file bad.gni, line 6)\n",
         Outcome::goes_on},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write_File(d / "bad.gni", c.text);
        Write_File(d / "bad.tpcr", "earlier\n");
        const auto r = Run_Console(BODYFORM_EXE, d, {"bad"});
        EXPECT_NE(r.screen.find(c.message), std::string::npos) << r.screen;
        EXPECT_EQ(Read_File(d / "bad.gni"), c.text);
        const std::string out = Read_File(d / "bad.tpcr");
        if (c.outcome == Outcome::goes_on) {
            EXPECT_EQ(r.status, 0) << r.screen;
            EXPECT_NE(r.screen.find(" => Program finished ... see output file: bad.tpcr"), std::string::npos)
                << r.screen;
            EXPECT_NE(out.find("zm"), std::string::npos) << out;
            continue;
        }
        EXPECT_EQ(r.status, 1) << r.screen;
        EXPECT_EQ(r.screen.find("Program finished"), std::string::npos) << r.screen;
        if (c.outcome == Outcome::nothing_written) {
            EXPECT_EQ(out, "earlier\n");
            continue;
        }
        // The good molecule is written, nothing of the refused one.
        EXPECT_NE(r.screen.find("1 molecule(s) of the input refused"), std::string::npos) << r.screen;
        EXPECT_NE(out.find("B1"), std::string::npos);
        for (const char* label : {"A1", "A2", "A3", "garbage"}) EXPECT_EQ(out.find(label), std::string::npos) << label;
    }
}
