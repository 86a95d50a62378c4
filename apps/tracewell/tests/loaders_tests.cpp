// SPDX-License-Identifier: GPL-3.0-or-later
// Pattern files brought into the store as the File menu brings them: each
// format through the library's importer, checked against the values an
// independent reader took from the library's own fixtures (the command in
// the header of each .expected file); several files of one selection, the
// files of a buffer file, the store's limit, a buffer file written and read
// again, and the dispatch of a recent-file entry by its extension.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/loaders.hpp"
#include "files/profile_import.hpp"
#include "files/prf_reader.hpp"
#include "files/recent.hpp"
#include "files/startup.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "scratch_env.hpp"
#include "shell/resources.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

const fs::path Library_Data = fs::path(KESTREL_SOURCE_DIR) / "lib/instrument/tests/data/pattern";

struct Point {
    double x, y, variance;
};

// The rows of an .expected file (x y variance; '#' lines skipped).
std::vector<Point> expected_points(const fs::path& file) {
    std::ifstream in(file);
    std::vector<Point> v;
    for (std::string l; std::getline(in, l);) {
        if (l.empty() || l[0] == '#') continue;
        std::istringstream s(l);
        Point p{};
        s >> p.x >> p.y >> p.variance;
        v.push_back(p);
    }
    return v;
}

void expect_points(const instrument::Diffraction_Pattern& p, const std::vector<Point>& e,
                   double rel) {
    ASSERT_FALSE(e.empty());
    ASSERT_EQ(p.npts, static_cast<int>(e.size()));
    ASSERT_EQ(p.x.size(), e.size());
    ASSERT_GE(p.sigma.size(), e.size());
    const auto tol = [rel](double v) { return rel * std::max(1.0, std::abs(v)); };
    for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_NEAR(p.x[i], e[i].x, tol(e[i].x)) << "point " << i + 1;
        EXPECT_NEAR(p.y[i], e[i].y, tol(e[i].y)) << "point " << i + 1;
        EXPECT_NEAR(p.sigma[i], e[i].variance, tol(e[i].variance)) << "point " << i + 1;
    }
}

std::vector<std::string> box_texts() {
    std::vector<std::string> b;
    for (const auto& l : gui::Headless_Record()) {
        if (l.find("\"call\":\"WMessageBox\"") == std::string::npos) continue;
        const std::size_t t = l.find("\"text\":\"");
        b.push_back(l.substr(t + 8, l.find("\",\"", t + 8) - t - 8));
    }
    return b;
}

// The script lines that choose format code c in dialog 104.
std::string choose_format(int code) {
    return "radio " + std::to_string(Format_Radio_First + code - 1) + "\nbutton " +
           std::to_string(Format_Ok_Button) + "\n";
}

class PatternLoaders : public testing::Scratch_Home {
  protected:
    void SetUp() override {
        Scratch_Home::SetUp();
        Configuration().Settings_Directory = kss().string();
        start("");
    }
    void TearDown() override {
        gui::Gui_End();
        Store() = Profile_Store{};
        Plot().XSpace = "----";
        Scratch_Home::TearDown();
    }
    // A fresh store and window, the GUI on script.
    void start(const std::string& script) {
        Store() = Profile_Store{};
        Plot().XSpace = "----";
        Configuration().Recent_Files.fill("-");
        gui::Gui_End();
        gui::Gui_Start_Headless(script);
        Register_Main_Window_Resources();
        gui::Load_Root_Menu(Main_Menu_Id);
    }
    fs::path copy_here(const fs::path& from, const std::string& name) {
        fs::copy_file(from, work / name, fs::copy_options::overwrite_existing);
        return work / name;
    }
    static std::string names_in_store() {
        std::string s;
        for (int i = 1; i <= Store().Profile_Count; ++i) s += Store().Record(i).File_Name + " ";
        return s;
    }
};

// Every format of dialog 104 (and those implied by an extension), read from
// the library's fixtures.
TEST_F(PatternLoaders, EveryFormatLoadsAsTheIndependentReaderReadsIt) {
    struct Case {
        const char* file;      // under the library's pattern fixtures
        int code;              // 0: implied by the extension, no dialog
        const char* expected;  // .expected file, beside it
        const char* format;    // Format_Name recorded
        double rel;
    };
    const Case cases[] = {
        {"header.dat", 1, "header.dat.expected", "FreeFormat", 1e-6},
        {"layouts2/k5m.dat", 2, "layouts2/k5m.dat.expected", "K5M", 1e-6},
        {"layouts2/nls.dat", 3, "layouts2/nls.dat.expected", "NLS", 1e-6},
        {"layouts2/m3x.dat", 4, "layouts2/m3x.dat.expected", "M3X", 1e-6},
        {"layouts2/k7r.dat", 5, "layouts2/k7r.dat.expected", "K7R", 1e-6},
        {"layouts2/old_k7r.dat", 6, "layouts2/old_k7r.dat.expected", "K7ROLD", 1e-6},
        {"layouts2/dmc.dat", 7, "layouts2/dmc.dat.expected", "DMC", 1e-6},
        {"layouts3/counts.uxd", 0, "layouts3/counts.uxd.expected", "SOCABIM", 1e-6},
        {"free_xys.xy", 0, "free_xys.xy.expected", "XYSIGMA", 1e-6},
        {"xydata_scaled.xys", 0, "xydata_scaled.xys.expected", "XYSIGMA", 1e-6},
        {"nickel.gr", 9, "nickel.gr.expected", "XYSIGMA", 1e-6},
        {"layouts2/gsas_std.gsa", 10, "layouts2/gsas_std.gsa.expected", "GSAS", 1e-6},
        {"layouts2/gsas_tof.gsa", 11, "layouts2/gsas_tof.gsa.bank1.expected", "GSASTOF", 1e-6},
        {"layouts3/scan.udf", 0, "layouts3/scan.udf.expected", "PANALYTICAL", 1e-6},
        {"layouts3/two_scans.xrdml", 0, "layouts3/two_scans.xrdml.expected", "PANALYTICAL", 1e-6},
        {"layouts2/timevar.dat", 13, "layouts2/timevar.dat.expected", "TIMEVARIABLE", 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        start(c.code ? choose_format(c.code) : "");
        const fs::path path = Library_Data / c.file;
        Load_Data_Files(path.string());
        ASSERT_EQ(Store().Profile_Count, 1) << ::testing::PrintToString(box_texts());
        EXPECT_TRUE(box_texts().empty());
        expect_points(Store().Pattern(1), expected_points(Library_Data / c.expected), c.rel);
        const Prf_Data& r = Store().Record(1);
        EXPECT_EQ(r.File_Name, path.filename().string());
        EXPECT_EQ(r.Directory, path.parent_path().string());
        EXPECT_EQ(r.Kind, "DATA");
        EXPECT_EQ(r.Format_Name, c.format);
        EXPECT_TRUE(r.reflections_allocated);
        EXPECT_EQ(Data_Format_Code(), c.code ? c.code : Data_Format_Code());
        EXPECT_EQ(Configuration().Recent_Files[0], path.string());
        EXPECT_EQ(gui::Menu_Item_Text(40038), "1. " + path.string());
    }

    // ISIS (code 14): each bank of the file becomes a profile, in bank order.
    start(choose_format(14));
    const fs::path isis = Library_Data / "isis_two_banks.dat";
    Load_Data_Files(isis.string());
    ASSERT_EQ(Store().Profile_Count, 2) << ::testing::PrintToString(box_texts());
    expect_points(Store().Pattern(1),
                  expected_points(Library_Data / "isis_two_banks.dat.bank1.expected"), 1e-6);
    expect_points(Store().Pattern(2),
                  expected_points(Library_Data / "isis_two_banks.dat.bank2.expected"), 1e-6);
    EXPECT_EQ(Store().Record(2).Format_Name, "ISIS");
    EXPECT_TRUE(Store().Multi_On_Load);
}

// The bundled example's pattern, against numpy.loadtxt of the same file
// (tools/apps/tracewell_loader_expect.py).
TEST_F(PatternLoaders, BundledExampleLoadsAsNumpyReadsIt) {
    start(choose_format(9));
    Load_Data_Files((fs::path(KESTREL_SOURCE_DIR) / "examples/kesref/pbso4.dat").string());
    ASSERT_EQ(Store().Profile_Count, 1) << ::testing::PrintToString(box_texts());
    expect_points(Store().Pattern(1),
                  expected_points(fs::path(TRACEWELL_DATA) / "loaders/pbso4.dat.expected"), 1e-6);
    EXPECT_EQ(core::trim_right(Store().Pattern(1).scat_var), "2theta");
}

// The refinement program's phase contribution file (written with Ipr 3 on
// the flags line: the phase's profile plus the background), loaded as a
// pattern: its points are the file's two columns, and its intensities the
// calculated profile of the program's own profile file of the same run (one
// phase: calculated = contribution + background).
TEST_F(PatternLoaders, EngineContributionFileLoadsAsTheEngineWroteIt) {
    const fs::path src = fs::path(KESTREL_SOURCE_DIR) / "examples/kesref";
    fs::copy_file(src / "pbso4.dat", work / "job.dat");
    {
        std::ifstream in(src / "pbso4.pcr");
        std::ofstream out(work / "job.pcr");
        std::string prev;
        for (std::string l; std::getline(in, l); prev = l) {
            if (prev.rfind("!Ipr", 0) == 0) {
                std::istringstream is(l);
                std::vector<int> v;
                for (int x; is >> x;) v.push_back(x);
                v.at(0) = 3;  // Ipr: contribution files with the background
                v.at(9) = 3;  // Prf: the tab-separated profile file
                l.clear();
                for (int x : v)
                    l += std::string(4 - std::to_string(x).size(), ' ') + std::to_string(x);
            }
            out << l << "\n";
        }
    }
    const std::string cmd =
        "cd '" + work.string() + "' && '" KESREF_EXE "' job job < /dev/null > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << read_file(work / "screen.txt");
    ASSERT_TRUE(fs::exists(work / "job1.sub"));

    // The file's own columns, after its "! Phase No:" line.
    std::vector<double> xs, ys;
    {
        std::ifstream in(work / "job1.sub");
        std::string l;
        std::getline(in, l);
        ASSERT_EQ(l.rfind("! Phase No:", 0), 0u) << l;
        for (double x, y; in >> x >> y;) {
            xs.push_back(x);
            ys.push_back(y);
        }
    }
    start(choose_format(9));  // ".sub" implies no format: dialog 104
    Load_Data_Files((work / "job1.sub").string());
    ASSERT_EQ(Store().Profile_Count, 1) << ::testing::PrintToString(box_texts());
    const auto& p = Store().Pattern(1);
    ASSERT_EQ(p.npts, static_cast<int>(xs.size()));
    ASSERT_GT(p.npts, 2000);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        EXPECT_NEAR(p.x[i], xs[i], 1e-6 * std::abs(xs[i]));
        EXPECT_NEAR(p.y[i], ys[i], 1e-6 * std::max(1.0, std::abs(ys[i])));
    }

    instrument::Diffraction_Pattern prf;
    Prf_Data record;
    bool error = true;
    std::string message;
    Read_Prf_File((work / "job.prf").string(), prf, record, error, message);
    ASSERT_FALSE(error) << message;
    ASSERT_EQ(prf.npts, p.npts);
    // The contribution is a second evaluation of the profile in single
    // precision from the final reflection list (the engine's sum runs in
    // another order): agreement to 5e-5 of the value (2.7e-5 seen), 0.01 absolute.
    for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR(p.y[i], prf.y_calc[i], 0.01 + 5e-5 * std::abs(prf.y_calc[i]))
            << "point " << i + 1;
}

TEST_F(PatternLoaders, SelectionFollowsTheLastNameAndLoadsFromTheLast) {
    copy_here(Library_Data / "free_xy.xy", "a.dat");
    copy_here(Library_Data / "free_xys.xy", "b.xy");
    // The selector's list: the directory, then the names, each ended by NUL.
    const std::string dir = work.string();
    start("");
    Load_Data_Files(dir + '\0' + "a.dat" + '\0' + "b.xy" + '\0');
    // b.xy names the format (XYSIGMA) for both, no dialog; b.xy comes first.
    ASSERT_EQ(names_in_store(), "b.xy a.dat ");
    EXPECT_EQ(Store().Record(2).Format_Name, "XYSIGMA");
    expect_points(Store().Pattern(2), expected_points(Library_Data / "free_xy.xy.expected"), 1e-6);
    EXPECT_TRUE(Store().Multi_On_Load);
    EXPECT_EQ(Configuration().Recent_Files[0], dir + "/a.dat");
    EXPECT_EQ(Configuration().Recent_Files[1], dir + "/b.xy");

    // The first refused name ends the command: the names before it in the
    // list are not loaded, those loaded stay.
    write_file(work / "bad.xy", "not a pattern\n");
    start("");
    Load_Data_Files(dir + '\0' + "a.dat" + '\0' + "bad.xy" + '\0' + "b.xy" + '\0');
    EXPECT_EQ(names_in_store(), "b.xy ");
    const auto b = box_texts();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].rfind("ERROR in file: bad.xy\\r", 0), 0u) << b[0];

    // The file selector of "Open Pattern file" (one file today).
    start("file " + (work / "b.xy").string() + "\n");
    Load_Data_Files("");
    EXPECT_EQ(names_in_store(), "b.xy ");
    start("file cancel\n");
    Load_Data_Files("");
    EXPECT_EQ(Store().Profile_Count, 0);
    // Dialog 104 cancelled: nothing read.
    start("button " + std::to_string(Format_Cancel_Button) + "\n");
    Load_Data_Files((work / "a.dat").string());
    EXPECT_EQ(Store().Profile_Count, 0);
}

// Values 2 to 10 of the calculated column mark a profile that carries a
// calculated curve; a file of fewer points sums what it has.
TEST_F(PatternLoaders, CalculatedColumnOfShortFilesIsSummedWithinItsPoints) {
    // A title line, then x y sigma ycalc of five points: values 2..5 of the
    // calculated column sum to 40 > 1e-4.
    write_file(work / "calc5.xy",
               "calc five\n10 100 10 5\n11 110 11 10\n12 120 12 10\n13 130 13 10\n14 140 14 10\n");
    // Three columns, three points: no calculated column.
    write_file(work / "obs3.xy", "obs three\n10 100 10\n11 110 11\n12 120 12\n");
    start("");
    Load_Data_Files((work / "calc5.xy").string());
    Load_Data_Files((work / "obs3.xy").string());
    ASSERT_EQ(Store().Profile_Count, 2) << ::testing::PrintToString(box_texts());
    EXPECT_EQ(Store().Record(1).Kind, "RIETV");
    EXPECT_TRUE(Store().Rietveld_Flag[0]);
    EXPECT_EQ(Store().Record(2).Kind, "DATA");
    EXPECT_FALSE(Store().Rietveld_Flag[1]);
}

// The end of a load releases arrays of the last slot; a load that adds
// nothing leaves the profiles loaded before it as they are (a profile file's
// calculated curve in slot 21 stays).
TEST_F(PatternLoaders, RefusedLoadLeavesTheEarlierLastProfileWhole) {
    write_file(work / "bad.xy", "not a pattern\n");
    start("");
    Store().Profile_Count = 20;
    Open_File_By_Extension((fs::path(TRACEWELL_DATA) / "prf" / "cw3_separate.prf").string());
    ASSERT_EQ(Store().Profile_Count, 21);
    const auto calc = Store().Pattern(21).y_calc;
    ASSERT_EQ(calc.size(), 241u);
    Load_Data_Files((work / "bad.xy").string());
    EXPECT_EQ(Store().Profile_Count, 21);
    EXPECT_EQ(Store().Pattern(21).y_calc, calc);
}

// The first line of a .xy/.xye file: a title, or a data point of the file
// (same columns, x continuing the order and step of the lines after it).
// Counted by hand: the body holds 5 points 10.00 .. 10.08 by 0.02.
TEST_F(PatternLoaders, HeaderlessXyKeepsItsFirstPoint) {
    const std::string body = "10.02 210 14.5\n10.04 190 13.8\n10.06 205 14.3\n10.08 220 14.8\n";
    struct Case {
        std::string first;  // the first line
        int points;         // the points loaded
        double x0;          // the first abscissa
        std::string title;  // the pattern's title, trailing blanks cut
    };
    const Case cases[] = {
        {"Scan of sample 12", 4, 10.02, "Scan of sample 12"},
        {"10.00 200 14.1", 5, 10.00, ""},            // a data point of the file
        {"   10.00\t200\t14.1\r", 5, 10.00, ""},    // the same, tabs and CR
        {"2 3 4", 4, 10.02, "2 3 4"},                // numbers, not the file's step
        {"10.00 200", 4, 10.02, "10.00 200"},        // two columns where the data have three
        {"10.10 200 14.1", 4, 10.02, "10.10 200 14.1"},  // x against the order
        {"1e39 200 14.1", 4, 10.02, "1e39 200 14.1"},    // not a number of the file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        write_file(work / "scan.xye", c.first + "\n" + body);
        instrument::Diffraction_Pattern p;
        Import_Profile_File((work / "scan.xye").string(), p, "XYSIGMA");
        ASSERT_FALSE(instrument::Pattern_Error()) << instrument::Pattern_Error_Message();
        ASSERT_EQ(p.npts, c.points);
        ASSERT_EQ(p.x.size(), static_cast<std::size_t>(c.points));
        EXPECT_NEAR(p.x[0], c.x0, 1e-5);
        EXPECT_NEAR(p.xmin, c.x0, 1e-5);
        EXPECT_EQ(std::string(core::trim_right(p.title)), c.title);
        // The mean step of the points kept: (10.08 - x0) / (points - 1).
        EXPECT_NEAR(p.step, (10.08 - c.x0) / (c.points - 1), 1e-5);
        if (c.points == 5) {
            EXPECT_FLOAT_EQ(p.y[0], 200.0f);
            // The variance of the first point as of the others: sigma squared.
            EXPECT_NEAR(p.sigma[0], 14.1 * 14.1, 1e-3);
            EXPECT_NEAR(p.sigma[1], 14.5 * 14.5, 1e-3);
        }
    }
    // Two columns: no sigma column, each variance |y|, the first point's too.
    write_file(work / "two.xy", "10.00 200\n10.02 210\n10.04 190\n");
    instrument::Diffraction_Pattern p;
    Import_Profile_File((work / "two.xy").string(), p, "XYSIGMA");
    ASSERT_EQ(p.npts, 3);
    EXPECT_FLOAT_EQ(p.sigma[0], 200.0f);
    EXPECT_FLOAT_EQ(p.sigma[2], 190.0f);

    // Through the File menu: a headerless 2501-line file gives 2501 points.
    std::string lines;
    for (int i = 0; i <= 2500; ++i) lines += std::to_string(5.0 + 0.02 * i) + " " + std::to_string(100 + i % 7) + "\n";
    write_file(work / "long.xy", lines);
    Load_Data_Files((work / "long.xy").string());
    ASSERT_EQ(Store().Profile_Count, 1) << ::testing::PrintToString(box_texts());
    EXPECT_EQ(Store().Pattern(1).npts, 2501);
    EXPECT_NEAR(Store().Pattern(1).x[0], 5.0, 1e-5);
}

// A stray line inside the points of an .xy file (its abscissa goes back)
// is refused with the file and the line; the store keeps what it held.
TEST_F(PatternLoaders, StrayLineInThePointsNamesTheFileAndLine) {
    write_file(work / "stray.xy", "Stray line\n10.00 200\n10.02 210\n   1   1   1\n10.04 190\n");
    Load_Data_Files((work / "stray.xy").string());
    EXPECT_EQ(Store().Profile_Count, 0);
    const auto b = box_texts();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].rfind("ERROR in file: stray.xy\\r Error in Intensity file: the abscissa of line 4 does not "
                         "continue the list (1 after 10.02)",
                         0),
              0u)
        << b[0];
}

// A count beyond single precision is refused with the value, the file and
// the line, and a count without a digit ("+") with the file and the line;
// the store keeps what it held.
TEST_F(PatternLoaders, OutOfRangeCountNamesTheValueFileAndLine) {
    write_file(work / "plus.xy", "Plus count\n10.00 200\n10.02 +\n10.04 190\n");
    Load_Data_Files((work / "plus.xy").string());
    EXPECT_EQ(Store().Profile_Count, 0);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"ERROR in file: plus.xy\\r Error in Intensity file, check your "
                                                    "instr parameter! (plus.xy, line 3)"});
    start("");
    write_file(work / "big.xy", "Big counts\n10.00 200\n10.02 1e39\n10.04 190\n");
    Load_Data_Files((work / "big.xy").string());
    EXPECT_EQ(Store().Profile_Count, 0);
    const auto b = box_texts();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].rfind("ERROR in file: big.xy\\rThe value 1e39 in big.xy, line 3, is out of range (beyond single "
                         "precision)\\r",
                         0),
              0u)
        << b[0];
}


class BufferFiles : public PatternLoaders {};

// A buffer file that names no pattern file opens nothing and says so.
TEST_F(BufferFiles, EmptyBufferSaysSo) {
    for (const std::string text : {"", "! only a comment\nCOMMENT nothing\n", "\nscan1.xy\n"}) {
        write_file(work / "empty.buf", text);
        start(choose_format(9));
        Load_Buffer_File((work / "empty.buf").string());
        EXPECT_EQ(Store().Profile_Count, 0);
        EXPECT_EQ(box_texts(), std::vector<std::string>{"The buffer file " + (work / "empty.buf").string() +
                                                        " names no pattern file: nothing was loaded"})
            << text;
    }
}

// The standard deviations of a layout that holds them (X-Y-sigma) stay
// through a buffer load, as through the File menu: the same variances.
TEST_F(BufferFiles, SigmasOfTheLayoutStay) {
    write_file(work / "s.xye", "with sigmas\n10.00 200 14.1\n10.02 210 14.5\n10.04 190 13.8\n");
    write_file(work / "s.buf", "s.xye\n");
    start(choose_format(9));
    Load_Buffer_File((work / "s.buf").string());
    ASSERT_EQ(Store().Profile_Count, 1) << ::testing::PrintToString(box_texts());
    const auto& via_buffer = Store().Pattern(1);
    ASSERT_TRUE(via_buffer.sigma_allocated);
    ASSERT_EQ(via_buffer.sigma.size(), 3u);
    EXPECT_NEAR(via_buffer.sigma[1], 14.5 * 14.5, 1e-3);
    const std::vector<float> kept = via_buffer.sigma;
    start("");
    Load_Data_Files((work / "s.xye").string());
    ASSERT_EQ(Store().Profile_Count, 1);
    EXPECT_EQ(Store().Pattern(1).sigma, kept);
}

TEST_F(BufferFiles, ListedFilesLoadInFileOrderAndBareNamesBesideTheBuffer) {
    copy_here(Library_Data / "free_xy.xy", "scan1.xy");
    fs::create_directories(work / "sub");
    fs::copy_file(Library_Data / "free_xys.xy", work / "sub" / "scan2.xy");
    write_file(work / "run.buf", "! plotted together\nCOMMENT Two scans\n# more\nscan1.xy\n" +
                                     (work / "sub" / "scan2.xy").string() + "\n\nignored.xy\n");
    start(choose_format(9));
    Load_Buffer_File((work / "run.buf").string());
    ASSERT_EQ(names_in_store(), "scan1.xy scan2.xy ") << ::testing::PrintToString(box_texts());
    EXPECT_EQ(Store().Record(1).Directory, work.string());
    EXPECT_EQ(Store().Record(2).Directory, (work / "sub").string());
    EXPECT_EQ(Store().Record(1).Kind, "DATA");
    EXPECT_EQ(Preferences().Graph2D_Title_Multi, "Two scans");
    EXPECT_TRUE(Store().Multi_On_Load);
    EXPECT_EQ(Configuration().Recent_Files[0], (work / "run.buf").string());
    const auto e = expected_points(Library_Data / "free_xy.xy.expected");
    ASSERT_EQ(Store().Pattern(1).npts, static_cast<int>(e.size()));
    EXPECT_FLOAT_EQ(Store().Pattern(1).y[3], static_cast<float>(e[3].y));

    // Written again, the buffer names the same files by full path.
    start("file " + (work / "again.buf").string() + "\n");
    Store() = Profile_Store{};
    start(choose_format(9) + "file " + (work / "again.buf").string() + "\n");
    Load_Buffer_File((work / "run.buf").string());
    Save_Buffer_File();
    EXPECT_EQ(read_file(work / "again.buf"),
              (work / "scan1.xy").string() + "\n" + (work / "sub" / "scan2.xy").string() + "\n");
}

// What Save writes, a buffer load reads back as it was: every profile read
// from a pattern file (also one with a calculated curve), a path longer than
// 256 characters, and each title as its file gives it, "COMM" dropped only
// where the title begins with it.
TEST_F(BufferFiles, SavedBufferLoadsBackTheSameFilesAndTitles) {
    // A directory of 2 x 150 characters: the path passes 256 characters.
    const fs::path deep = work / std::string(150, 'd') / std::string(150, 'e');
    fs::create_directories(deep);
    // Values 2..5 of the fourth column sum to 40: a calculated curve, RIETV.
    write_file(deep / "calc5.xy",
               "COMM refined scan\n10 100 10 5\n11 110 11 10\n12 120 12 10\n13 130 13 10\n14 140 14 10\n");
    write_file(work / "obs3.xy", "Sample of COMMERCIAL silicon\n10 100 10\n11 110 11\n12 120 12\n");
    start("");
    Load_Data_Files((deep / "calc5.xy").string());
    Load_Data_Files((work / "obs3.xy").string());
    ASSERT_EQ(Store().Profile_Count, 2) << ::testing::PrintToString(box_texts());
    ASSERT_EQ(Store().Record(1).Kind, "RIETV");
    ASSERT_GT((deep / "calc5.xy").string().size(), 256u);

    const fs::path buf = work / "both.buf";
    start("file " + buf.string() + "\n");
    Load_Data_Files((deep / "calc5.xy").string());
    Load_Data_Files((work / "obs3.xy").string());
    Save_Buffer_File();
    EXPECT_EQ(read_file(buf), (deep / "calc5.xy").string() + "\n" + (work / "obs3.xy").string() + "\n");

    start(choose_format(9));
    Load_Buffer_File(buf.string());
    EXPECT_TRUE(box_texts().empty()) << ::testing::PrintToString(box_texts());
    ASSERT_EQ(names_in_store(), "calc5.xy obs3.xy ");
    EXPECT_EQ(Store().Record(1).Directory, deep.string());
    EXPECT_EQ(Store().Pattern(1).npts, 5);
    EXPECT_EQ(core::trim(Store().Pattern(1).title), "refined scan");
    EXPECT_EQ(core::trim(Store().Pattern(2).title), "Sample of COMMERCIAL silicon");
}

TEST_F(BufferFiles, BadFileInTheMiddleGivesBackTheStoreAsItWas) {
    copy_here(Library_Data / "free_xy.xy", "first.xy");
    copy_here(Library_Data / "free_xys.xy", "good.xy");
    write_file(work / "run.buf", "good.xy\nmissing.xy\ngood.xy\n");
    start(choose_format(9));
    Load_Data_Files((work / "first.xy").string());
    auto& s = Store();
    ASSERT_EQ(s.Profile_Count, 1);
    s.Prf_Loaded = true;  // as after a profile file in slot 1
    s.Prf_Profile_Index = 1;
    Plot().XSpace = "2theta";
    Load_Buffer_File((work / "run.buf").string());
    EXPECT_EQ(names_in_store(), "first.xy ");
    EXPECT_TRUE(s.Prf_Loaded);
    EXPECT_EQ(s.Prf_Profile_Index, 1);
    EXPECT_EQ(Plot().XSpace, "2theta");
    EXPECT_EQ(s.Pattern(1).npts,
              static_cast<int>(expected_points(Library_Data / "free_xy.xy.expected").size()));
    const auto b = box_texts();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].rfind("ERROR Opening file: missing.xy\\r", 0), 0u) << b[0];
}

TEST_F(BufferFiles, StoreLimitIsReachedWithTheMessageAndNothingLost) {
    write_file(work / "tiny.xy", "tiny\n10 1 1\n11 2 2\n12 3 3\n");
    std::string lines;
    for (int i = 0; i < Max_Profiles; ++i) lines += "tiny.xy\n";
    write_file(work / "many.buf", lines);
    copy_here(Library_Data / "free_xy.xy", "first.xy");
    start(choose_format(9));
    Load_Data_Files((work / "first.xy").string());
    Load_Buffer_File((work / "many.buf").string());
    auto& s = Store();
    EXPECT_EQ(s.Profile_Count, Max_Profiles);
    EXPECT_EQ(s.Record(1).File_Name, "first.xy");
    EXPECT_EQ(s.Record(Max_Profiles).File_Name, "tiny.xy");
    EXPECT_EQ(s.Pattern(Max_Profiles).npts, 3);
    EXPECT_EQ(box_texts(),
              std::vector<std::string>{"The maximum number of profiles has been attained!"});

    // A profile file chosen from the recent list when the store is full:
    // the message, no slot beyond the store.
    start("");
    Store().Profile_Count = Max_Profiles;
    Open_File_By_Extension((fs::path(TRACEWELL_DATA) / "prf" / "cw3_separate.prf").string());
    EXPECT_EQ(Store().Profile_Count, Max_Profiles);
    EXPECT_EQ(box_texts(),
              std::vector<std::string>{"The maximum number of profiles has been attained!"});
}

TEST_F(BufferFiles, SaveWritesTheDataProfilesAndAsksBeforeOverwriting) {
    auto& s = Store();
    const auto add = [&](int slot, const char* dir, const char* name, const char* kind) {
        s.Record(slot).Directory = dir;
        s.Record(slot).File_Name = name;
        s.Record(slot).Kind = kind;
    };
    const auto fill = [&] {
        s.Profile_Count = 3;
        add(1, "/data", "a.dat", "DATA");
        add(2, "/data", "fit.prf", "PRF");
        add(3, "/other", "b.xy", "DATA");
    };
    const fs::path out = work / "out.buf";
    start("file " + out.string() + "\n");
    fill();
    Save_Buffer_File();
    EXPECT_EQ(read_file(out), "/data/a.dat\n/other/b.xy\n");
    EXPECT_TRUE(box_texts().empty());

    // Existing: No keeps the old file, Yes replaces it.
    start("file " + out.string() + "\nbox 2\n");
    fill();
    add(1, "/new", "c.dat", "DATA");
    Save_Buffer_File();
    EXPECT_EQ(read_file(out), "/data/a.dat\n/other/b.xy\n");
    EXPECT_EQ(box_texts(), std::vector<std::string>{"The file exist,\\rDo you want overwrite it?"});
    start("file " + out.string() + "\nbox 1\n");
    fill();
    add(1, "/new", "c.dat", "DATA");
    Save_Buffer_File();
    EXPECT_EQ(read_file(out), "/new/c.dat\n/other/b.xy\n");
    // No temporary is left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(work)) ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(BufferFiles, RecentEntriesAreDispatchedByTheirExtension) {
    struct Bad {
        std::string name;
        const char* box;
    };
    const Bad bad[] = {{"   ", "Bad name: len_trim=0"},
                       {"/data/noextension", "Bad name: without extension"},
                       {"/data/scan.Xy", "Unknown file extension "}};
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.name);
        start("");
        Open_File_By_Extension(c.name);
        EXPECT_EQ(box_texts(), std::vector<std::string>{c.box});
        EXPECT_EQ(Store().Profile_Count, 0);
    }

    copy_here(Library_Data / "free_xy.xy", "scan.xy");
    write_file(work / "one.buf", "scan.xy\n");
    start(choose_format(9));
    Open_File_By_Extension((work / "scan.xy").string());  // no dialog for .xy
    Open_File_By_Extension((work / "one.buf").string());  // the dialog once
    const fs::path prf = fs::path(TRACEWELL_DATA) / "prf" / "cw3_separate.prf";
    Open_File_By_Extension(prf.string());
    EXPECT_EQ(names_in_store(), "scan.xy scan.xy cw3_separate.prf ");
    EXPECT_EQ(Store().Record(3).Kind, "PRF");
    EXPECT_TRUE(Store().Prf_Loaded);
    EXPECT_EQ(Configuration().Recent_Files[0], prf.string());
    EXPECT_EQ(Configuration().Recent_Files[1], (work / "one.buf").string());
    EXPECT_TRUE(box_texts().empty()) << ::testing::PrintToString(box_texts());
}

}  // namespace
}  // namespace kestrel::tracewell
