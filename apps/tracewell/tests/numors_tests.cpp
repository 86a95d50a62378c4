// SPDX-License-Identifier: GPL-3.0-or-later
// The numor commands as a user runs them: the instrument found from a path,
// a range of a mock K4T and K8H data directory read into the store (plain and
// compressed), the compressed copy expanded by gzip in a private temporary
// directory while the data directory stays as it was, the Rawpull command
// line and its input file, the header viewer that loads nothing, and the
// headless scripts of dialogs 180 and 182.
#include <gtest/gtest.h>

#include <stdlib.h>  // setenv, unsetenv

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/numors.hpp"
#include "files/startup.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/instrument/data_dirs.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/numor_print.hpp"
#include "kestrel/instrument/powder_numor.hpp"
#include "kestrel/instrument/sxtal_numor.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "plot/plot_state.hpp"
#include "headless_boxes.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;
using testing::Scratch_Dir;

std::string lib_numor(const char* name) {
    return (fs::path(KESTREL_SOURCE_DIR) / "lib/instrument/tests/data/numor" / name).string();
}
std::string compressed_fixture(const char* name) {
    return (fs::path(TRACEWELL_DATA) / "numors" / name).string();
}

std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file under a directory with its bytes: the data directory before and
// after a command.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) m[fs::relative(e.path(), dir).string()] = bytes_of(e.path());
    return m;
}

std::vector<std::string> boxes() { return headless_test::Box_Lines(); }

// The environment of a Linux user without TEMP, TMP or USERPROFILE: the
// temporary directory comes from TMPDIR. Restores the variables and the
// current directory when done.
class Numor_Env {
public:
    explicit Numor_Env(const fs::path& tmpdir) : cwd_(fs::current_path()) {
        for (const char* v : {"TEMP", "TMP", "USERPROFILE", "TMPDIR"}) {
            const char* old = ::getenv(v);
            saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
            ::unsetenv(v);
        }
        fs::create_directories(tmpdir);
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
        Configure_For_System("LINU");
        instrument::Set_Default_Data_Dir();
        Numor_Working_Directory().clear();
    }
    ~Numor_Env() {
        for (const auto& [v, old] : saved_) {
            if (old) ::setenv(v.c_str(), old->c_str(), 1);
            else ::unsetenv(v.c_str());
        }
        std::error_code ec;
        fs::current_path(cwd_, ec);
        gui::Set_Command_Hook({});
        instrument::Set_Default_Data_Dir();
    }

private:
    fs::path cwd_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

void start(const std::string& script) {
    Store() = Profile_Store{};
    Configuration().Recent_Files.fill("-");
    Plot().XSpace = "----";
    gui::Gui_Start_Headless(script);
}

// A profile of another variable already in the window.
void add_tof_profile() {
    auto& s = Store();
    s.Profile_Count = 1;
    core::assign_fixed(s.Pattern(1).scat_var, "TOF");
    s.Record(1).Kind = "DATA";
    s.Record(1).File_Name = "bank1.dat";
    Plot().XSpace = "TOF";
}

// A mock data directory: numors 777 and 778 of K4T, 779 compressed, a
// K8H numor 5678, and a file whose name is no number.
struct Mock_Data {
    explicit Mock_Data(const fs::path& top) : k4t(top / "data" / "k4t"), k8h(top / "data" / "k8h") {
        fs::create_directories(k4t);
        fs::create_directories(k8h);
        fs::copy_file(lib_numor("k4t_valid.dat"), k4t / "000777");
        fs::copy_file(lib_numor("k4t_valid.dat"), k4t / "000778");
        fs::copy_file(compressed_fixture("k4t_valid.dat.Z"), k4t / "000779.Z");
        fs::copy_file(lib_numor("k8h_valid.dat"), k8h / "005678");
        std::ofstream(k4t / "notes.txt") << "not a numor\n";
    }
    fs::path k4t, k8h;
};

// The K4T fixture as its writer describes it (lib/instrument/tests/data/
// numor/expected.txt, k4t_valid.dat): 1600 cells from 5.5 in steps of 0.1,
// counts(1000) = 2 and counts(1600) = 602.
void expect_k4t_profile(int slot) {
    const auto& p = Store().Pattern(slot);
    ASSERT_EQ(p.npts, 1600) << "slot " << slot;
    EXPECT_NEAR(p.x[0], 5.5f, 1e-5);
    EXPECT_NEAR(p.x[1599], 5.5f + 0.1f * 1599, 1e-3);  // 165.4
    EXPECT_FLOAT_EQ(p.y[999], 2.0f);
    EXPECT_FLOAT_EQ(p.y[1599], 602.0f);
    EXPECT_EQ(Store().Record(slot).Kind, "DATA");
    EXPECT_EQ(Store().Record(slot).Format_Name, "K4T");
    EXPECT_TRUE(Store().Record(slot).reflections_allocated);
}

TEST(NumorPaths, InstrumentFromTheDirectoryPath) {
    struct Case {
        const char* path;
        char sep;
        const char* instrument;
    };
    const Case cases[] = {
        {"/home/u/data/k5m/run1", '/', "k5m"},
        {"/home/u/data-1/K4T", '/', "K4T"},
        {"/nfx/111/k5m/", '/', "k5m"},          // a reactor cycle
        {"/nfx/000/k5m/", '/', ""},             // cycle 0 is none
        {"/nfx/12a/k5m/", '/', ""},
        {"/x/data//torvi/a", '/', "torv"},      // empty component skipped, cut to 4
        {"/x/datafile/k5m", '/', ""},           // "datafi" is not "data"
        {"/x/data-1xyz/k8h", '/', "k8h"},       // only the first 6 characters count
        {"/x/Data/k5m", '/', ""},               // compared with case
        {"/x/k5m/run", '/', ""},
        {"/x/data", '/', ""},                   // nothing follows: the dialog asks
        {"C:\\diffraction\\data\\k5m\\a", '\\', "k5m"},
        {"/y/222/l6/data/k7r", '/', "l6"},      // the first match wins
    };
    for (const auto& c : cases)
        EXPECT_EQ(Instrument_From_Path(c.path, c.sep), c.instrument) << c.path;
}

TEST(NumorPaths, NumorFileNames) {
    EXPECT_EQ(Numor_File_Name(77, true), "000077.Z");
    EXPECT_EQ(Numor_File_Name(1234, false), "001234");
    EXPECT_EQ(Numor_File_Name(999999, false), "999999");
}

TEST(Rawpull, CommandLineGoldenAndItsParts) {
    // The worked example: numors 12341 and 12387 in (2I8) left-adjusted give
    // "12341   12387" (8 columns each: three blanks before 12387); the
    // monitor 10000 in (F12.2) "10000.00"; " -add " of mode 3 trimmed away.
    Rawpull_Options o;
    o.Instrument = "K5M";
    o.Data_Directory = "C:\\data\\k5m";
    o.First = 12341;
    o.Last = 12387;
    o.Use_Code = true;
    o.Code = "abc";
    o.Adding_Mode = 3;
    EXPECT_EQ(Rawpull_Command_Line(o),
              "-ins K5M -dir \"C:\\data\\k5m\" -num 12341   12387 -nor 10000.00 -fmt 1 -cod \"abc\" -add");

    struct Case {
        double monitor;
        bool xy;
        bool lab;
        int mode;
        int n;
        double dt;
        const char* line;
    };
    // Six-digit numors 100000 and 100001: two blanks between them.
    const Case cases[] = {
        {99.0, true, false, 1, 0, 0.5, "-ins K4T -dir \"/d\" -num 100000  100001 -fmt 1"},
        {99.01, false, true, 2, 5, 0.5, "-ins K4T -dir \"/d\" -num 100000  100001 -nor 99.01 -fmt 2 -lab T -add N 5"},
        {10000.0, true, false, 4, 0, 0.5, "-ins K4T -dir \"/d\" -num 100000  100001 -nor 10000.00 -fmt 1 -add T 0.500"},
    };
    for (const auto& c : cases) {
        Rawpull_Options p;
        p.Instrument = "K4T";
        p.Data_Directory = "/d";
        p.First = 100000;
        p.Last = 100001;
        p.Monitor = c.monitor;
        p.Xy_Sigma_Format = c.xy;
        p.Temperature_Label = c.lab;
        p.Adding_Mode = c.mode;
        p.Block_Size = c.n;
        p.Temperature_Interval = c.dt;
        EXPECT_EQ(Rawpull_Command_Line(p), c.line);
    }
}

TEST(Rawpull, InputFileIsOneLineInTheChosenDirectoryWithTheSystemSeparator) {
    Scratch_Dir dir("rawpull");
    std::string message;
    // The directory joins the name with '/', not a backslash.
    ASSERT_TRUE(Write_Rawpull_Input(dir.path().string(), "rawpull.inp", "-ins K5M -fmt 1", '/', message));
    EXPECT_EQ(bytes_of(dir.path() / "rawpull.inp"), "-ins K5M -fmt 1\n");
    EXPECT_FALSE(fs::exists(dir.path().string() + "\\rawpull.inp"));
    EXPECT_EQ(message, "Input File for Rawpull: rawpull.inp has been created \rThe directory to store data files is: \r" +
                           dir.path().string() + "\rThe written command line is: \r-ins K5M -fmt 1");
    // Written again: replaced whole, still one line.
    ASSERT_TRUE(Write_Rawpull_Input(dir.path().string() + "/", "rawpull.inp", "-ins K4T", '/', message));
    EXPECT_EQ(bytes_of(dir.path() / "rawpull.inp"), "-ins K4T\n");
    // A directory that does not exist: refused with a message.
    EXPECT_FALSE(Write_Rawpull_Input((dir.path() / "none").string(), "rawpull.inp", "-ins K4T", '/', message));
    EXPECT_NE(message.find("cannot be written"), std::string::npos);
}

TEST(NumorExpansion, GzipExpandsACopyInAPrivateTemporaryDirectoryByteEqualToThePlainFile) {
    Scratch_Dir top("numor_z");
    Numor_Env env(top.path() / "tmp");
    // No TEMP, TMP or USERPROFILE: the library takes TMPDIR.
    EXPECT_EQ(instrument::instrument_state().dirs.Temp_Dir, (top.path() / "tmp").string() + "/");
    start("");
    Mock_Data data(top.path());
    const auto before = snapshot(top.path() / "data");
    std::string expanded, message;
    ASSERT_TRUE(Expand_Compressed_Numor((data.k4t / "000779.Z").string(), expanded, message)) << message;
    EXPECT_EQ(fs::path(expanded).filename(), "000779");
    EXPECT_EQ(fs::path(expanded).parent_path().parent_path(), top.path() / "tmp");
    // compress(1) made the fixture from the library's plain file.
    EXPECT_EQ(bytes_of(expanded), bytes_of(lib_numor("k4t_valid.dat")));
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(expanded).parent_path()), fs::directory_iterator()), 1);
    Remove_Expanded_Numor(expanded);
    EXPECT_TRUE(fs::is_empty(top.path() / "tmp"));
    EXPECT_EQ(snapshot(top.path() / "data"), before);

    // A blank library temporary directory (or its Windows default, which is
    // no directory here) still expands: into the system's one, TMPDIR.
    for (const char* blank : {"", "c:\\diffraction_Windows\\nfxdata\\"}) {
        instrument::instrument_state().dirs.Temp_Dir = blank;
        ASSERT_TRUE(Expand_Compressed_Numor((data.k4t / "000779.Z").string(), expanded, message)) << message;
        EXPECT_EQ(fs::path(expanded).parent_path().parent_path(), top.path() / "tmp");
        EXPECT_EQ(bytes_of(expanded), bytes_of(lib_numor("k4t_valid.dat")));
        Remove_Expanded_Numor(expanded);
    }
    EXPECT_TRUE(fs::is_empty(top.path() / "tmp"));
}

TEST(NumorExpansion, TheArgumentVectorAndTheFailuresOfTheProgram) {
    Scratch_Dir top("numor_argv");
    Numor_Env env(top.path() / "tmp");
    start("");
    Mock_Data data(top.path());
    std::vector<std::string> seen;
    std::string seen_cwd;
    int answer = 0;
    gui::Set_Command_Hook([&](const std::vector<std::string>& argv, int) {
        seen = argv;
        seen_cwd = gui::IOsDirName();
        return answer;
    });
    std::string expanded, message;
    // The program reports success but writes nothing: refused, nothing left.
    EXPECT_FALSE(Expand_Compressed_Numor((data.k4t / "000779.Z").string(), expanded, message));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], "gzip");
    EXPECT_EQ(seen[1], "-d");
    EXPECT_EQ(seen[2], "-f");
    EXPECT_EQ(fs::path(seen[3]).filename(), "000779.Z");
    EXPECT_EQ(fs::path(seen[3]).parent_path().string(), seen_cwd);
    EXPECT_NE(seen[3], (data.k4t / "000779.Z").string());
    EXPECT_EQ(message, "Expansion of " + (data.k4t / "000779.Z").string() + " gave no file 000779");
    EXPECT_TRUE(fs::is_empty(top.path() / "tmp"));

    answer = 1;
    EXPECT_FALSE(Expand_Compressed_Numor((data.k4t / "000779.Z").string(), expanded, message));
    EXPECT_EQ(message, "Expansion of " + (data.k4t / "000779.Z").string() + " failed: gzip exited with status 1");
    answer = -1;
    EXPECT_FALSE(Expand_Compressed_Numor((data.k4t / "000779.Z").string(), expanded, message));
    EXPECT_EQ(message.rfind("Cannot start the decompression program gzip: ", 0), 0u) << message;
    EXPECT_TRUE(fs::is_empty(top.path() / "tmp"));
    EXPECT_TRUE(fs::exists(data.k4t / "000779.Z"));
}

TEST(NumorRange, ReplacesTheProfilesEvenOfAnotherVariableOneProfilePerNumor) {
    Scratch_Dir top("numor_range");
    Numor_Env env(top.path() / "tmp");
    start("");
    Mock_Data data(top.path());
    const auto before = snapshot(top.path() / "data");
    add_tof_profile();
    Load_Numor_Range("K4T", data.k4t.string(), 777, 778, false);
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    ASSERT_EQ(Store().Profile_Count, 2);
    expect_k4t_profile(1);
    expect_k4t_profile(2);
    EXPECT_EQ(Store().Record(1).File_Name, (data.k4t / "000777").string());
    EXPECT_EQ(Store().Record(2).File_Name, (data.k4t / "000778").string());
    // Each numor read enters the recent-file list, the last one on top.
    const auto& recent = Configuration().Recent_Files;
    EXPECT_EQ(recent[0], (data.k4t / "000778").string());
    EXPECT_EQ(recent[1], (data.k4t / "000777").string());
    EXPECT_EQ(recent[2], "-");
    EXPECT_EQ(core::trim_right(Plot().XSpace), "2theta");
    EXPECT_TRUE(Store().Multi_On_Load);
    EXPECT_EQ(snapshot(top.path() / "data"), before);
}

TEST(NumorRange, CompressedNumorIsReadFromItsExpandedCopy) {
    Scratch_Dir top("numor_range_z");
    Numor_Env env(top.path() / "tmp");
    start("");
    Mock_Data data(top.path());
    const auto before = snapshot(top.path() / "data");
    Load_Numor_Range("k4t", data.k4t.string(), 779, 779, true);
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    ASSERT_EQ(Store().Profile_Count, 1);
    expect_k4t_profile(1);
    EXPECT_EQ(Store().Record(1).File_Name, (data.k4t / "000779").string());
    EXPECT_TRUE(fs::is_empty(top.path() / "tmp"));
    EXPECT_EQ(snapshot(top.path() / "data"), before);
}

TEST(NumorRange, RefusalsAndTheEndOfTheCommand) {
    Scratch_Dir top("numor_range_bad");
    Numor_Env env(top.path() / "tmp");
    Mock_Data data(top.path());

    // K8H numors are read but the library sums no pattern of them: each is
    // refused and the next one read.
    start("");
    Load_Numor_Range("K8H", data.k8h.string(), 5678, 5678, false);
    EXPECT_EQ(Store().Profile_Count, 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("ERROR Opening file: " + (data.k8h / "005678").string() + "\\rxmin value >= xmax value"),
              std::string::npos)
        << boxes()[0];
    EXPECT_EQ(Configuration().Recent_Files[0], "-");  // a refused numor is not entered

    // A numor the library cannot read ends the command: the profiles before
    // it stay.
    start("");
    Load_Numor_Range("K4T", data.k4t.string(), 777, 790, false);
    EXPECT_EQ(Store().Profile_Count, 2);
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_FALSE(Store().Multi_On_Load);

    // TORVI reaches the reader as its first four letters, which it refuses.
    start("");
    Load_Numor_Range("TORV", data.k4t.string(), 777, 777, false);
    EXPECT_EQ(Store().Profile_Count, 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("Not Implemented for the Powder Instrument name: "), std::string::npos) << boxes()[0];

    // Last below first: the store is emptied, nothing read.
    start("");
    add_tof_profile();
    Load_Numor_Range("K4T", data.k4t.string(), 778, 777, false);
    EXPECT_EQ(Store().Profile_Count, 0);
    EXPECT_TRUE(boxes().empty());
}

TEST(NumorFiles, ChosenFilesInAPathWithoutInstrumentAskDialog180) {
    Scratch_Dir top("numor_files");
    Numor_Env env(top.path() / "tmp");
    fs::create_directories(top.path() / "mine");
    fs::copy_file(lib_numor("k4t_valid.dat"), top.path() / "mine" / "000777");
    fs::copy_file(compressed_fixture("k4t_valid.dat.Z"), top.path() / "mine" / "000780.Z");
    const auto before = snapshot(top.path() / "mine");
    // Group 1 and its first type are shown first; K4T is the fifth powder name.
    start("radio " + std::to_string(Instrument_Name_Button(5)) + "\nbutton 1\n");
    const std::string dir = (top.path() / "mine").string();
    Open_Numor_Selection(dir + std::string(1, '\0') + "000777" + std::string(1, '\0') + "000780.Z" +
                         std::string(1, '\0'));
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    ASSERT_EQ(Store().Profile_Count, 2);
    expect_k4t_profile(1);
    expect_k4t_profile(2);
    EXPECT_EQ(Store().Record(1).File_Name, "000777");
    EXPECT_EQ(Store().Record(2).File_Name, "000780");
    EXPECT_EQ(Configuration().Recent_Files[0], "000780");
    EXPECT_EQ(Configuration().Recent_Files[1], "000777");
    EXPECT_EQ(snapshot(top.path() / "mine"), before);
    EXPECT_TRUE(fs::is_empty(top.path() / "tmp"));

    // Cancelled: nothing read, the store as it was.
    start("button 2\n");
    add_tof_profile();
    Open_Numor_Selection(dir + "/000777");
    EXPECT_EQ(Store().Profile_Count, 1);
}

TEST(NumorHeaders, ViewingShowsTheHeadersAndLeavesTheStoreAsItWas) {
    Scratch_Dir top("numor_headers");
    Numor_Env env(top.path() / "tmp");
    Mock_Data data(top.path());
    fs::create_directories(top.path() / "work");
    Numor_Working_Directory() = (top.path() / "work").string() + "/";
    // The viewer is child window 1; the user closes it.
    start("close 1\n");
    add_tof_profile();
    View_Numor_Selection(data.k4t.string() + "/000777");
    EXPECT_EQ(Store().Profile_Count, 1);
    EXPECT_EQ(Store().Record(1).File_Name, "bank1.dat");
    EXPECT_EQ(core::trim_right(Plot().XSpace), "TOF");
    // The editor held the library's header of the numor; the file is gone.
    instrument::Numor_Powder_Record r;
    instrument::Read_Powder_Numor(lib_numor("k4t_valid.dat"), "K4T", r);
    std::vector<std::string> lines;
    instrument::Header_Powder_Numor_Records(r, lines);
    std::size_t length = 0;
    for (const auto& l : lines) length += core::trim_right(l).size() + 1;
    const std::string file = (top.path() / "work" / "headerinfo.tmp").string();
    const std::string edit = "{\"call\":\"WEditFile\",\"window\":1,\"file\":" + gui::Json_String(file) +
                             ",\"options\":2,\"length\":" + std::to_string(length) + "}";
    EXPECT_NE(std::find(gui::Headless_Record().begin(), gui::Headless_Record().end(), edit),
              gui::Headless_Record().end());
    EXPECT_FALSE(fs::exists(file));

    // A compressed S5 numor: expanded, its single-crystal header shown, the
    // data directory as it was and no copy left.
    fs::create_directories(top.path() / "data" / "s5");
    fs::copy_file(compressed_fixture("s5_valid.dat.Z"), top.path() / "data" / "s5" / "000042.Z");
    const auto before = snapshot(top.path() / "data");
    start("close 1\n");
    View_Numor_Selection((top.path() / "data" / "s5" / "000042.Z").string());
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    instrument::Numor_Sxtal_Record sx;
    instrument::Read_SXTAL_Numor(lib_numor("s5_valid.dat"), "S5", sx);
    instrument::Header_SXTAL_Numor_Records(sx, lines);
    length = 0;
    for (const auto& l : lines) length += core::trim_right(l).size() + 1;
    EXPECT_GT(length, 0u);
    const std::string edit_s5 = "{\"call\":\"WEditFile\",\"window\":1,\"file\":" + gui::Json_String(file) +
                                ",\"options\":2,\"length\":" + std::to_string(length) + "}";
    EXPECT_NE(std::find(gui::Headless_Record().begin(), gui::Headless_Record().end(), edit_s5),
              gui::Headless_Record().end());
    EXPECT_EQ(snapshot(top.path() / "data"), before);
    EXPECT_TRUE(fs::is_empty(top.path() / "tmp"));

    // A single-crystal instrument the header printer does not know.
    start("close 1\n");
    View_Numor_Selection((top.path() / "data" / "s7w" / "000001").string());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("\"text\":\"Impossible to read Numor of Instrument s7w\""), std::string::npos)
        << boxes()[0];
}

TEST(InstrumentDialog, ListsFollowTheGroupAndTypeAndOkGivesTheName) {
    const std::string g2 = std::to_string(Instrument_Group_Button(2));
    const std::string g4 = std::to_string(Instrument_Group_Button(4));
    const std::string t2 = std::to_string(Instrument_Type_Button(2));
    struct Case {
        std::string script;
        const char* name;
    };
    const Case cases[] = {
        {"button 1\n", "K7R"},
        {"radio " + std::to_string(Instrument_Name_Button(6)) + "\nbutton 1\n", "TORVI"},
        // Single-crystal names: the eighth is LaueQuickScan.
        {"radio " + t2 + "\nfield " + t2 + " 180\nradio " + std::to_string(Instrument_Name_Button(8)) +
             "\nbutton 1\n",
         "LaueQuickScan"},
        // Group 2: the first name of its first type.
        {"radio " + g2 + "\nfield " + g2 + " 180\nbutton 1\n", "S3V"},
        // Group 4's blank type leaves the names of its first type.
        {"radio " + g4 + "\nfield " + g4 + " 180\nradio " + t2 + "\nfield " + t2 + " 180\nradio " +
             std::to_string(Instrument_Name_Button(6)) + "\nbutton 1\n",
         "A6"},
        // Group 2's second type: the reflectometers.
        {"radio " + g2 + "\nfield " + g2 + " 180\nradio " + t2 + "\nfield " + t2 + " 180\nbutton 1\n", "R2D"},
        {"button 2\n", ""},
        {"close 180\n", ""},
    };
    for (const auto& c : cases) {
        start(c.script);
        std::string name = "old";
        Select_Instrument_Dialog(name);
        EXPECT_EQ(name, c.name) << c.script;
        EXPECT_EQ(gui::Current_Dialog(), 0);
    }
}

TEST(NumorRangeDialog, OkLoadsTheRangeBrowseScansTheDirectoryAndRawpullOnlyWritesTheFile) {
    Scratch_Dir top("numor_dialog");
    Numor_Env env(top.path() / "tmp");
    Mock_Data data(top.path());
    const auto before = snapshot(top.path() / "data");

    // K4T is the second entry; the range typed in.
    start("radio " + std::to_string(Range_Instrument_Button(2)) + "\nset 1659 " + data.k4t.string() +
          "\nset 1661 777\nset 1662 778\nbutton 1\n");
    add_tof_profile();
    Load_Powder_Numors();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    EXPECT_EQ(Store().Profile_Count, 2);

    // Browse: the numors of the directory's names (000777 .. 000779.Z; the
    // text file is no numor), then Compressed.
    start("button 1660\ndir " + data.k4t.string() + "\nradio " + std::to_string(Range_Instrument_Button(2)) +
          "\nradio 1021\nbutton 1\n");
    std::string name, dir;
    int first = 0, last = 0;
    bool compressed = false, save_only = false;
    Numor_Range_Dialog(name, dir, first, last, compressed, save_only);
    EXPECT_EQ(name, "K4T");
    EXPECT_EQ(dir, data.k4t.string());
    EXPECT_EQ(first, 777);
    EXPECT_EQ(last, 779);
    EXPECT_TRUE(compressed);
    EXPECT_FALSE(save_only);

    // Save only the Rawpull file: the input file in the chosen directory,
    // the store untouched.
    fs::create_directories(top.path() / "pull");
    start("set 1659 /nfx/data/k5m\nset 1661 12341\nset 1662 12387\ncheck 1680 1\nbutton 1678\ndir " +
          (top.path() / "pull").string() + "\ncheck 1675 1\nset 1676 abc\nradio 1683\nbutton 1\n");
    add_tof_profile();
    Load_Powder_Numors();
    EXPECT_EQ(Store().Profile_Count, 1);
    EXPECT_EQ(bytes_of(top.path() / "pull" / "rawpull.inp"),
              "-ins K5M -dir \"/nfx/data/k5m\" -num 12341   12387 -nor 10000.00 -fmt 1 -cod \"abc\" -add\n");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("Input File for Rawpull: rawpull.inp has been created "), std::string::npos);

    // Last below first: the message, and the store emptied.
    start("set 1661 5\nset 1662 4\nbutton 1\n");
    add_tof_profile();
    Load_Powder_Numors();
    EXPECT_EQ(Store().Profile_Count, 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("No Numors for allocating are present!!!"), std::string::npos);

    // Cancel: nothing changes.
    start("button 2\n");
    add_tof_profile();
    Load_Powder_Numors();
    EXPECT_EQ(Store().Profile_Count, 1);
    EXPECT_EQ(snapshot(top.path() / "data"), before);
}

}  // namespace
}  // namespace kestrel::tracewell
