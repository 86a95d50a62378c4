// SPDX-License-Identifier: GPL-3.0-or-later
// Data directories, the cycle walk and numor location, with the stand-in
// archiver tools/instrument/fake_7z (gzip -dc behind 7z's command line).
#include "kestrel/gui/os.hpp"
#include "kestrel/instrument/data_dirs.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/powder_numor.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace kestrel::instrument;
namespace fs = std::filesystem;

const std::string fake_7z = std::string(KESTREL_SOURCE_DIR) + "/tools/instrument/fake_7z";
const std::string fixture_dir = std::string(KESTREL_INSTRUMENT_TEST_DATA);

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void touch(const fs::path& p, const std::string& text = "x\n") {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::vector<std::string> lines_of(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

int two_digit_year() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    return (tm.tm_year + 1900) % 100;
}

// Saves and restores the environment variables the directories are set from.
class Env_Guard {
public:
    Env_Guard() {
        for (const char* n : names)
            if (const char* v = std::getenv(n)) saved_.emplace_back(n, v);
    }
    ~Env_Guard() {
        for (const char* n : names) ::unsetenv(n);
        for (auto& [n, v] : saved_) ::setenv(n.c_str(), v.c_str(), 1);
    }
    static void set(const char* n, const char* v) {
        if (v) ::setenv(n, v, 1);
        else ::unsetenv(n);
    }
    static constexpr const char* names[] = {"NFXDATA", "TEMP", "TMP", "USERPROFILE", "TMPDIR"};

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

// A data tree and a temporary directory whose names hold blanks and shell
// characters, which must reach the archiver as they are.
class Data_Dirs : public ::testing::Test {
protected:
    void SetUp() override {
        instrument_state().dirs = Data_Dir_State{};
        Clear_Numor_Error();
        root_ = fs::temp_directory_path() / ("kestrel_dirs_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        tree_ = root_ / "nfx tree $HOME `id` \"q\" 'a';&|*";
        temp_ = root_ / "tmp dir $(id)";
        fs::create_directories(tree_);
        fs::create_directories(temp_);
        log_ = root_ / "args.log";
        Env_Guard::set("NFXDATA", tree_.c_str());
        Env_Guard::set("TEMP", temp_.c_str());
        // The program's launcher, as every program linking the GUI layer has.
        kestrel::gui::Install_Command_Runner();
    }
    void TearDown() override {
        instrument_state().dirs = Data_Dir_State{};
        Clear_Numor_Error();
        fs::remove_all(root_);
    }
    void use_archiver(const std::string& options) {
        Set_Uncompress_Command("\"" + fake_7z + "\" --log \"" + log_.string() + "\" " + options + " e -y -so");
    }
    // Files left in the private directories of temp_.
    std::vector<std::string> temp_files() const {
        std::vector<std::string> v;
        for (auto& e : fs::recursive_directory_iterator(temp_))
            if (e.is_regular_file()) v.push_back(e.path().filename().string());
        return v;
    }
    std::string tree() const { return tree_.string() + "/"; }

    Env_Guard env_;
    fs::path root_, tree_, temp_, log_;
};

TEST_F(Data_Dirs, EnvironmentSetsTheDataAndTemporaryDirectories) {
    struct Case {
        const char *nfxdata, *temp, *tmp, *userprofile, *tmpdir;
        std::string data_dir, temp_dir;
    };
    const std::string share(Nfx_Server_Share);
    const Case cases[] = {
        {"d:/numors", "/t1", "/t2", "/u", nullptr, "d:/numors/", "/t1/"},
        {"d:/numors/", nullptr, "/t2", "/u", nullptr, "d:/numors/", "/t2/"},
        {"   ", nullptr, nullptr, "/users/lab", nullptr, share, "/users/lab/"},
        // None of the three: the system's temporary directory, never the root.
        {nullptr, "", "", "", root_.c_str(), share, root_.string() + "/"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, share, "/tmp/"},
        {nullptr, nullptr, "", nullptr, nullptr, share, "/tmp/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data_dir + " " + c.temp_dir);
        Env_Guard::set("NFXDATA", c.nfxdata);
        Env_Guard::set("TEMP", c.temp);
        Env_Guard::set("TMP", c.tmp);
        Env_Guard::set("USERPROFILE", c.userprofile);
        Env_Guard::set("TMPDIR", c.tmpdir);
        Set_Default_Data_Dir();
        EXPECT_EQ(instrument_state().dirs.Data_Dir, c.data_dir);
        EXPECT_EQ(instrument_state().dirs.Temp_Dir, c.temp_dir);
    }
    // The existing pair of the fixture.
    Env_Guard::set("NFXDATA", tree_.c_str());
    Env_Guard::set("TEMP", temp_.c_str());
    Set_Default_Data_Dir();
    EXPECT_TRUE(instrument_state().dirs.Data_Dir_Exists);
    EXPECT_TRUE(instrument_state().dirs.Temp_Dir_Exists);
}

TEST_F(Data_Dirs, SettersCheckTheirDirectories) {
    auto& d = instrument_state().dirs;
    Check_Data_Dir(tree_.string());
    EXPECT_FALSE(Numor_Error());
    EXPECT_EQ(d.Data_Dir, tree());
    EXPECT_TRUE(d.Data_Dir_Exists);

    Check_Data_Dir("  ");
    EXPECT_EQ(d.Data_Dir, "");
    EXPECT_TRUE(d.Data_Dir_Exists);

    Check_Data_Dir("/no/such/nfx");
    EXPECT_FALSE(d.Data_Dir_Exists);
    EXPECT_EQ(Numor_Error_Message(), "The NFX directory: '/no/such/nfx/' doesn't exist");

    Check_Data_Dir(tree_.string());
    fs::create_directories(tree_ / "data" / "K5M");
    fs::create_directories(tree_ / "153" / "S8N");
    struct Case {
        std::optional<std::string> working, instrument;
        std::optional<int> year, cycle;
        std::string dir, message;
    };
    const Case cases[] = {
        {root_.string(), "ignored", 2015, 3, root_.string() + "/", ""},
        {"  ", std::nullopt, std::nullopt, std::nullopt, "", "Provided working directory string is empty"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "",
         "A working directory or an instrument name must be at least provided."},
        {std::nullopt, "  ", std::nullopt, std::nullopt, "", "An instrument name must be at least provided"},
        // The instrument name keeps its case here.
        {std::nullopt, "K5M", std::nullopt, std::nullopt, tree() + "data/K5M/", ""},
        {std::nullopt, "K5M", 2015, std::nullopt, tree() + "data/K5M/", ""},
        {std::nullopt, "S8N", 2015, 3, tree() + "153/S8N/", ""},
        {std::nullopt, "k5m", std::nullopt, std::nullopt, "", "The INSTRM directory: '" + tree() + "data/k5m/' doesn't exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir + c.message);
        d.Instrument_Dir = "old/";
        std::optional<std::string_view> w, i;
        if (c.working) w = *c.working;
        if (c.instrument) i = *c.instrument;
        Set_Instrument_Dir(w, i, c.year, c.cycle);
        EXPECT_EQ(Numor_Error(), !c.message.empty());
        EXPECT_EQ(Numor_Error_Message(), c.message);
        if (c.message.empty() || c.message.starts_with("The INSTRM")) EXPECT_EQ(d.Instrument_Dir, c.dir);
    }

    Set_Geometry_Dir();
    EXPECT_EQ(d.Geometry_Dir, "");
    EXPECT_TRUE(d.Geometry_Dir_Exists);
    Set_Geometry_Dir(root_.string());
    EXPECT_EQ(d.Geometry_Dir, root_.string() + "/");
    EXPECT_FALSE(Numor_Error());
    Set_Geometry_Dir("/no/such/geometry");
    EXPECT_EQ(d.Geometry_Dir, "");
    EXPECT_FALSE(d.Geometry_Dir_Exists);
    EXPECT_EQ(Numor_Error_Message(), "The INSTRM Geometry directory doesn't exist, current directory assumed");
}

TEST_F(Data_Dirs, CycleWalk) {
    // Last three characters of I4.4 year and I1 cycle.
    EXPECT_EQ(Cycle_Name(2015, 3), "153");
    EXPECT_EQ(Cycle_Name(16, 7), "167");
    EXPECT_EQ(Cycle_Name(9, 1), "091");

    std::string name;
    const int yy = two_digit_year();
    Step_Cycle_Name(name, true);
    EXPECT_EQ(name, Cycle_Name(yy, 7));
    Step_Cycle_Name(name, false);
    EXPECT_EQ(name, Cycle_Name(yy, 7));
    Step_Cycle_Name(name);
    EXPECT_EQ(name, Cycle_Name(yy, 6));
    // From cycle 7 of yy down to cycle 1 of 73, through 00 -> 99: with
    // yy >= 73 that is yy - 72 years, otherwise yy + 1 + 27; 7 cycles each.
    const int years = yy >= 73 ? yy - 72 : yy + 1 + 27;
    int count = 1;
    for (Step_Cycle_Name(name, true); !name.empty(); Step_Cycle_Name(name)) ++count;
    EXPECT_EQ(count - 1, 7 * years);
    EXPECT_EQ(instrument_state().dirs.Cycle_Year, 72);

    instrument_state().dirs.Cycle_Year = 0;
    instrument_state().dirs.Cycle_Number = 1;
    Step_Cycle_Name(name);
    EXPECT_EQ(name, "997");
}

TEST_F(Data_Dirs, SearchOrderAndNames) {
    struct Case {
        int numor;
        std::string instrument;
        std::vector<std::string> files;  // relative to the tree
        std::optional<int> year, cycle;
        std::string found;               // relative; empty: not found
    };
    const int yy = two_digit_year();
    const std::string walked = Cycle_Name(yy, 2);
    const Case cases[] = {
        // Numor text 001234, second digit 0; the instrument word is lower case.
        {1234, " S8N", {"153/s8n/s8n_0/001234"}, 2015, 3, "153/s8n/s8n_0/001234"},
        {1234, "K7R", {"153/k7r/001234"}, 2015, 3, "153/k7r/001234"},
        {145020, "s8n", {"data/s8n/s8n_4/145020"}, std::nullopt, std::nullopt, "data/s8n/s8n_4/145020"},
        // Cut to eight characters.
        {7, "longinstrument", {"data-1/longinst/000007"}, std::nullopt, std::nullopt, "data-1/longinst/000007"},
        // data/ before a compressed copy in a cycle of the walk.
        {1234, "K7R", {"141/k7r/001234.Z", "data/k7r/001234"}, std::nullopt, std::nullopt, "data/k7r/001234"},
        // The given cycle before data/.
        {1234, "K7R", {"153/k7r/001234", "data/k7r/001234"}, 2015, 3, "153/k7r/001234"},
        {1234, "K7R", {"data/k7r/001234", "data-1/k7r/001234"}, std::nullopt, std::nullopt, "data/k7r/001234"},
        // The walk, from the current year back.
        {0, "D1B", {walked + "/d1b/000000", "141/d1b/000000"}, std::nullopt, std::nullopt, walked + "/d1b/000000"},
        {999999, "D1B", {"731/d1b/999999"}, std::nullopt, std::nullopt, "731/d1b/999999"},
        {1234, "K7R", {"153/k5m/001234", "data/k7r/01234"}, std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instrument + " " + std::to_string(c.numor) + " -> " + c.found);
        fs::remove_all(tree_);
        for (auto& f : c.files) touch(tree_ / f);
        instrument_state().dirs = Data_Dir_State{};
        std::string path = "old", found = "old";
        Get_Numor_Path(c.numor, c.instrument, path, c.year, c.cycle, &found);
        EXPECT_FALSE(Numor_Error()) << Numor_Error_Message();
        EXPECT_EQ(path, c.found.empty() ? "" : tree() + c.found);
        EXPECT_EQ(found, path);
    }
}

TEST_F(Data_Dirs, NumorsOutsideSixDigitsAreRefused) {
    for (int numor : {-1, 1000000, 2147483647}) {
        std::string path = "old", found = "old";
        Get_Numor_Path(numor, "K7R", path, std::nullopt, std::nullopt, &found);
        EXPECT_EQ(path, "");
        EXPECT_EQ(found, "");
        EXPECT_EQ(Numor_Error_Message(), "Numor number " + std::to_string(numor) + " is outside 0 to 999999");
    }
}

TEST_F(Data_Dirs, CompressedNumorIsExpandedIntoAPrivateFile) {
    const fs::path z = tree_ / "141" / "k7r" / "001234.Z";
    fs::create_directories(z.parent_path());
    fs::copy_file(fixture_dir + "/data_dirs/k7r_valid.dat.Z", z);
    use_archiver("");
    std::string path, found;
    Get_Numor_Path(1234, "K7R", path, std::nullopt, std::nullopt, &found);
    ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
    EXPECT_EQ(found, z.string());
    // Every argument arrives as it was, the compressed path as one.
    EXPECT_EQ(lines_of(log_), (std::vector<std::string>{"e", "-y", "-so", z.string()}));

    const fs::path p(path);
    EXPECT_EQ(p.filename(), "k7r_001234");
    const fs::path dir = p.parent_path();
    EXPECT_EQ(dir.parent_path(), temp_);
    EXPECT_TRUE(dir.filename().string().starts_with("kestrel-numors-"));
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(slurp(p), slurp(fixture_dir + "/numor/k7r_valid.dat"));
    EXPECT_EQ(temp_files(), std::vector<std::string>{"k7r_001234"});

    // The expanded numor reads as the plain one.
    Numor_Powder_Record from_z, plain;
    Read_Powder_Numor(path, "K7R", from_z);
    ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
    Read_Powder_Numor(fixture_dir + "/numor/k7r_valid.dat", "K7R", plain);
    EXPECT_EQ(from_z.Numor, plain.Numor);
    EXPECT_EQ(from_z.N_Pixels, plain.N_Pixels);
    ASSERT_TRUE(from_z.Counts && plain.Counts);
    EXPECT_EQ((*from_z.Counts)(0, 0), (*plain.Counts)(0, 0));

    // A second search expands again into the same name, replacing the file.
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    const auto first_inode = st.st_ino;
    std::string again;
    Get_Numor_Path(1234, "k7r", again);
    EXPECT_EQ(again, path);
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_NE(st.st_ino, first_inode);
    EXPECT_EQ(temp_files(), std::vector<std::string>{"k7r_001234"});
}

TEST_F(Data_Dirs, FailedExpansionIsAnErrorAndLeavesNoFile) {
    const fs::path z = tree_ / "141" / "k7r" / "001234.Z";
    touch(z, "not compressed\n");
    fs::copy_file(fixture_dir + "/data_dirs/k7r_valid.dat.Z", tree_ / "141" / "k7r" / "005678.Z");
    struct Case {
        int numor;
        std::string command;  // empty: the fake with the options below
        std::string options, message;
    };
    const std::string q = "'" + z.string() + "'";
    const std::string q2 = "'" + (tree_ / "141" / "k7r" / "005678.Z").string() + "'";
    const Case cases[] = {
        {5678, "", "--status 3", "Expansion of " + q2 + " failed: the archiver exited with status 3"},
        {5678, "", "--empty", "Expansion of " + q2 + " gave an empty file"},
        {5678, "", "--garbage", "Expansion of " + q2 + " failed: the archiver exited with status 2"},
        // gzip refuses the text: the archiver's own failure.
        {1234, "", "", "Expansion of " + q + " failed: the archiver exited with status 2"},
        {5678, "/no/such/7z e -y -so", "",
         "Cannot start the archiver '/no/such/7z': Cannot start program \"/no/such/7z\": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.command.empty()) use_archiver(c.options);
        else Set_Uncompress_Command(c.command);
        std::string path = "old", found;
        Get_Numor_Path(c.numor, "K7R", path, std::nullopt, std::nullopt, &found);
        EXPECT_TRUE(Numor_Error());
        EXPECT_EQ(Numor_Error_Message(), c.message.substr(0, 150));
        EXPECT_EQ(path, "");
        EXPECT_EQ(found, (z.parent_path() / (c.numor == 1234 ? "001234.Z" : "005678.Z")).string());
        EXPECT_TRUE(temp_files().empty());
    }
    // A success afterwards clears the error.
    use_archiver("");
    std::string path;
    Get_Numor_Path(5678, "K7R", path);
    EXPECT_FALSE(Numor_Error());
    EXPECT_EQ(fs::path(path).filename(), "k7r_005678");
}

}  // namespace
