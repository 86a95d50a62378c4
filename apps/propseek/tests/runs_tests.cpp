// SPDX-License-Identifier: GPL-3.0-or-later
// Propseek run as a user runs it: the executable in a scratch directory with
// standard input from a file, its exit status and the files it leaves checked.
// A malformed input, or an output name that is the input, must leave the
// listing of an earlier good run and the input byte for byte as they were.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string exe = PROPSEEK_EXE;
const std::string data_dir = PROPSEEK_TEST_DATA;

std::string read_bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
void write_bytes(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A directory of its own below the temporary directory, removed at the end:
// "run" is where the program runs, the screen and stdin files lie beside it.
struct Scratch {
    fs::path dir, run;
    Scratch() {
        std::string tmpl = (fs::temp_directory_path() / "propseek_runs_XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("no scratch directory");
        dir = tmpl;
        run = dir / "run";
        fs::create_directory(run);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Runs the program with the arguments and standard input; the exit status.
    int propseek(const std::string& args, const std::string& stdin_text, std::string& screen) const {
        write_bytes(dir / "stdin.txt", stdin_text);
        const std::string command = "cd '" + run.string() + "' && '" + exe + "' " + args + " < '" +
                                    (dir / "stdin.txt").string() + "' > '" + (dir / "screen.txt").string() +
                                    "' 2>&1";
        const int status = std::system(command.c_str());
        screen = read_bytes(dir / "screen.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(run)) names.insert(e.path().filename().string());
        return names;
    }
};

// The text with the values of the CPU-time lines masked.
std::string masked_cpu_lines(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(':');
        if (line.find("CPU-") != std::string::npos && colon != std::string::npos) line.resize(colon + 1);
        out += line + "\n";
    }
    return out;
}

// A keyword mistyped is passed over (its value keeps the default) and the
// screen says so with the line; comments and the list's own lines are not
// keyword lines and pass without a word.
TEST(PropseekRuns, ALineOfNoKeywordIsNamedOnTheScreen) {
    Scratch s;
    const std::string good = read_bytes(fs::path(data_dir) / "k_half.sat");
    ASSERT_NE(good.find("CWTOL "), std::string::npos);
    write_bytes(s.run / "x.sat", good);
    std::string screen;
    ASSERT_EQ(s.propseek("x", "\n", screen), 0) << screen;
    EXPECT_EQ(screen.find("Warning! No keyword"), std::string::npos) << screen;
    std::string typo = good;
    typo.replace(typo.find("CWTOL "), 6, "CWTOLL ");
    write_bytes(s.run / "x.sat", typo);
    ASSERT_EQ(s.propseek("x", "\n", screen), 0) << screen;
    EXPECT_NE(screen.find(" => Warning! No keyword of the file begins the line \"CWTOLL 1.540598 0.0200\": line "
                          "passed over\n => File: x.sat, line: 7"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("line: 8"), std::string::npos) << screen;
}

// A CWTOL (or TOFTOL) line after the list does not reach it: the list was
// converted with the values in force at its place (the wavelength 1.0 and
// tolerance 0.3 before any CWTOL), and the screen says so with the line.
TEST(PropseekRuns, AWavelengthAfterTheListIsNamed) {
    Scratch s;
    const std::string list = "CELL 5 5 5 90 90 90\nK_RANGE 0 0.5 0 0 0 0\nK_DIV 2 1 1\n2THETA_LIST 2\n 10.0\n 12.0\n";
    write_bytes(s.run / "x.sat", "CWTOL 1.5406 0.1\n" + list);
    std::string screen;
    ASSERT_EQ(s.propseek("x", "\n", screen), 0) << screen;
    EXPECT_EQ(screen.find("comes after the list"), std::string::npos) << screen;
    write_bytes(s.run / "x.sat", list + "CWTOL 1.5406 0.1\n");
    ASSERT_EQ(s.propseek("x", "\n", screen), 0) << screen;
    EXPECT_NE(screen.find(" => Warning! CWTOL comes after the list of line 4, which was converted with the values in "
                          "force there: its values do not reach that list\n => File: x.sat, line: 7"),
              std::string::npos)
        << screen;
}

TEST(PropseekRuns, MalformedInputsLeaveAnEarlierListingAsItWas) {
    Scratch s;
    const std::string good = read_bytes(fs::path(data_dir) / "k_half.sat");
    ASSERT_FALSE(good.empty());
    write_bytes(s.run / "x.sat", good);
    std::string screen;
    ASSERT_EQ(s.propseek("x", "\n", screen), 0) << screen;
    const std::string listing = read_bytes(s.run / "x.kup");
    ASSERT_NE(listing.find(" => List of the best"), std::string::npos) << listing;
    EXPECT_EQ(s.files(), (std::set<std::string>{"x.kup", "x.sat"}));

    const std::string cell = "CELL 5 5 5 90 90 90\n";
    struct Case {
        const char* what;
        std::optional<std::string> sat;  // x.sat's text; nullopt: no x.sat
        std::string args, stdin_text, message;
    };
    const Case cases[] = {
        {"no input file", std::nullopt, "x", "\n", " => Warning! ... File: x.sat, not found! "},
        {"an empty input file", "", "x", "\n", " => The file x.sat contains nothing"},
        {"an unreadable cell", "CELL 5 5 five 90 90 90\nD*_LIST 1\n0.2\n", "x", "\n",
         " => Error reading the cell parameters\n => File: x.sat, line: 1"},
        {"a cell of no volume", "CELL 1 1 1 0.1 0.1 0.1\nD*_LIST 1\n0.2\n", "x", "\n",
         " => The CELL parameters span no cell of positive volume\n => File: x.sat, line: 1"},
        {"a data line without a number", cell + "CWTOL 1.5406 0.1\n2THETA_LIST 2\n 10.0\n twelve\n", "x", "\n",
         " => Error reading the position of observation 2 of 2THETA_LIST\n => File: x.sat, line: 5"},
        // A value written that does not read is no value left out: the
        // tolerance (0.3 or 20) and NSOL's 10 are defaults for the latter.
        {"a CWTOL tolerance 0.05.00", cell + "CWTOL 1.5406 0.05.00\nD*_LIST 1\n0.2\n", "x", "\n",
         " => Error reading the tolerance in CWTOL\n => File: x.sat, line: 2"},
        {"a CWTOL tolerance 1e39", cell + "CWTOL 1.5406 1e39\nD*_LIST 1\n0.2\n", "x", "\n",
         " => Error reading the tolerance in CWTOL\n => File: x.sat, line: 2"},
        {"a TOFTOL tolerance nan", cell + "TOFTOL 5000 nan\nD*_LIST 1\n0.2\n", "x", "\n",
         " => Error reading the tolerance in TOFTOL\n => File: x.sat, line: 2"},
        {"an NSOL 5x", cell + "NSOL 5x\nD*_LIST 1\n0.2\n", "x", "\n",
         " => Error reading the number of solutions (NSOL)\n => File: x.sat, line: 2"},
        {"more observations announced than lines", cell + "D*_LIST 3\n0.2\n0.3\n", "x", "\n",
         " => D*_LIST announces 3 observations but only 2 lines follow"},
        {"no list", cell, "x", "\n", " => No list of satellite peak positions has been provided!"},
        {"no cell", "D*_LIST 1\n0.2\n", "x", "\n", " => No unit cell parameters have been provided!"},
        // The output names the input: refused before anything is read or written.
        {"the same name at both prompts", good, "", "x.sat\nx.sat\n\n",
         " => The output file x.sat is the input file: the listing needs another name"},
        {"the input by another spelling", good, "", "x.sat\n./x.sat\n\n",
         " => The output file ./x.sat is the input file: the listing needs another name"},
        {"the listing given as the input", good, "x.kup", "\n",
         " => The output file x.kup is the input file: the listing needs another name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(s.run / "x.kup", listing);
        if (c.sat)
            write_bytes(s.run / "x.sat", *c.sat);
        else
            fs::remove(s.run / "x.sat");
        EXPECT_EQ(s.propseek(c.args, c.stdin_text, screen), 1) << screen;
        EXPECT_NE(screen.find(c.message), std::string::npos) << screen;
        EXPECT_NE(screen.find(" => Some errors have been found "), std::string::npos) << screen;
        EXPECT_EQ(read_bytes(s.run / "x.kup"), listing);
        if (c.sat) EXPECT_EQ(read_bytes(s.run / "x.sat"), *c.sat);
        // No new listing, no temporary left beside the files.
        std::set<std::string> want{"x.kup"};
        if (c.sat) want.insert("x.sat");
        EXPECT_EQ(s.files(), want);
    }

    // A good run again replaces the listing whole, through no file left behind.
    write_bytes(s.run / "x.sat", good);
    write_bytes(s.run / "x.kup", "an old listing\n");
    ASSERT_EQ(s.propseek("x", "\n", screen), 0) << screen;
    EXPECT_EQ(masked_cpu_lines(read_bytes(s.run / "x.kup")), masked_cpu_lines(listing));
    EXPECT_EQ(s.files(), (std::set<std::string>{"x.kup", "x.sat"}));
}

}  // namespace
