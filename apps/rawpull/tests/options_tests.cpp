// SPDX-License-Identifier: GPL-3.0-or-later
// The option parser: accepted command groups and the settings they give,
// every rejection with its exact messages, the kept and reset fields, the UB
// file and the help text.
#include <functional>

#include "kestrel/core/units.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "rawpull_fixture.hpp"

namespace kestrel::rawpull::test {
namespace {

using Check = std::function<void(const Rawpull_Options&, const std::string& data)>;

// One row of the table of accepted groups. The group may hold the placeholders {D} and {T} for the
// data directory and the scratch root, which are known only at run time; that is also why the
// check is handed the data directory as its second argument.
struct Accepted {
    const char* group;
    Check check;
    // Left out, this is an empty list, and the row then demands a parse that writes nothing at
    // all, since the whole screen is compared with it.
    std::vector<std::string> notes = {};  // the screen: a value the parser changed is said
};

// Compares block k, counted from 0, with its expected first and last numor. A failure is reported
// at these lines and not at the caller's, so the trace set around each row is what names the group
// at fault.
void block(const Rawpull_Options& o, int k, int first, int last) {
    EXPECT_EQ(o.first_numor[static_cast<std::size_t>(k)], first);
    EXPECT_EQ(o.last_numor[static_cast<std::size_t>(k)], last);
}

// Adds nothing to its base; it gives these tests their suite name and, through the base, the
// members they share: root, data, screen, parse and expand.
class Options : public Scratch {};

// Parses each row into a fresh options object, so no row depends on what an earlier one set. A new
// row needs -ins, -dir and -num besides the option it tests, or the parser rejects it.
TEST_F(Options, AcceptedGroupsGiveTheirSettings) {
    const std::vector<Accepted> cases = {
        // Order-free options; the instrument as typed, compared in upper case.
        {"-num 100 120 -dir {D} -ins k5m",
         [](const Rawpull_Options& o, const std::string& d) {
             EXPECT_EQ(o.instrument_name, "k5m");
             EXPECT_TRUE(o.powder_instrument);
             EXPECT_EQ(o.block_count, 1);
             block(o, 0, 100, 120);
             EXPECT_EQ(o.numor_step, 1);
             EXPECT_FALSE(o.skip_flag);
             // The parser ends the directory with a slash. The next row types the slash itself and
             // expects the same result, so a slash already there is not doubled.
             EXPECT_EQ(o.data_directory, d + "/");
             EXPECT_EQ(o.code, "k5m");  // a blank code is the instrument name
             EXPECT_EQ(o.output_format, 1);
             EXPECT_FALSE(o.format_given);
         }},
        // Cut to four characters: no longer K5M, still a powder instrument.
        {"-ins K5M2x -num 5 -dir {D}/",
         [](const Rawpull_Options& o, const std::string& d) {
             EXPECT_EQ(o.instrument_name, "K5M2");
             EXPECT_TRUE(o.powder_instrument);
             block(o, 0, 5, 5);
             EXPECT_EQ(o.data_directory, d + "/");
         }},
        {"-INS s7w -NUM 5 -Dir {D}", [](const Rawpull_Options& o, const std::string&) { EXPECT_FALSE(o.powder_instrument); }},
        {"-ins S8N -num 5 -dir {D}", [](const Rawpull_Options& o, const std::string&) { EXPECT_FALSE(o.powder_instrument); }},
        {"-ins s5 -num 5 -dir {D}", [](const Rawpull_Options& o, const std::string&) { EXPECT_FALSE(o.powder_instrument); }},
        // The "-" inside double quotes starts no option; the quotes go.
        {"-ins k5m -dir \"{T}/My-Data\" -num 7",
         [](const Rawpull_Options& o, const std::string& d) {
             // The last four characters of d are the data directory's own name; without them the
             // scratch root with its slash remains. The expected path therefore depends on that
             // name staying four characters long. My-Data has to exist as well, since a directory
             // that is absent rejects the group.
             EXPECT_EQ(o.data_directory, d.substr(0, d.size() - 4) + "My-Data/");
         }},
        // Step 20 over 5..10 leaves numor 5 alone; the run divides by it.
        {"-ins k5m -dir {D} -num 5 10 20",
         [](const Rawpull_Options& o, const std::string&) {
             block(o, 0, 5, 10);
             // A third plain number is the step, not the start of a second block. From four to ten
             // numbers an even count is read as pairs, and 5 or 7 numbers are rejected as a wrong
             // number of blocks.
             EXPECT_EQ(o.numor_step, 20);
         }},
        {"-ins k5m -dir {D} -num 10 5", [](const Rawpull_Options& o, const std::string&) { block(o, 0, 5, 10); }},
        {"-ins k5m -dir {D} -num 1 2 30 4 5 6 70 8 9 999999",
         [](const Rawpull_Options& o, const std::string&) {
             // Ten numbers are the most a list may hold and give five blocks. The last one ends at
             // 999999, the highest numor the parser accepts.
             EXPECT_EQ(o.block_count, 5);
             block(o, 0, 1, 2);
             // The pair was typed as 30 4. Each pair is put in ascending order by itself, so it
             // becomes 4 to 30 and the neighbouring blocks keep their numbers.
             block(o, 1, 4, 30);
             block(o, 4, 9, 999999);
         }},
        // Two numbers and a lone negative number: the skip count.
        {"-ins k5m -dir {D} -num 100 200 -3 -fmt 0",
         [](const Rawpull_Options& o, const std::string&) {
             EXPECT_TRUE(o.skip_flag);
             // The minus sign marks the number as a skip count and is not stored with it: -3 gives
             // 3. The two numbers before it remain an ordinary block.
             EXPECT_EQ(o.skip_count, 3);
             EXPECT_EQ(o.output_format, 0);
             EXPECT_TRUE(o.format_given);
         }},
        // The two-number -num as the last option looks ahead at nothing.
        {"-ins k5m -dir {D} -num 100 200",
         [](const Rawpull_Options& o, const std::string&) {
             EXPECT_FALSE(o.skip_flag);
             block(o, 0, 100, 200);
         }},
        // More than ten numbers store nothing: the earlier -num holds.
        {"-ins k5m -dir {D} -num 3 4 -num 1 2 3 4 5 6 7 8 9 10 11",
         [](const Rawpull_Options& o, const std::string&) {
             EXPECT_EQ(o.block_count, 1);
             block(o, 0, 3, 4);
         }},
        {"-ins k5m -dir {D} -num 1 -dex 7 9 -cex 1 6400",
         [](const Rawpull_Options& o, const std::string&) {
             // Detector numbers count from 1 and the array from 0, so detector 7 is looked up at
             // index 6. Going through all 128 shows that 7 and 9 are two single marks and that 8
             // between them stays in use.
             for (int n = 1; n <= 128; ++n)
                 EXPECT_EQ(o.excluded_detectors[static_cast<std::size_t>(n - 1)], n == 7 || n == 9) << n;
             // 1 and 6400 are the two ends of the valid range and land on the indices 0 and 6399.
             EXPECT_TRUE(o.excluded_cells[0]);
             EXPECT_TRUE(o.excluded_cells[6399]);
             // Cell 2 stays unmarked, which shows that "1 6400" is a list of two cells and not a
             // range.
             EXPECT_FALSE(o.excluded_cells[1]);
         }},
        {"-ins k5m -dir {D} -num 1 -add",
         [](const Rawpull_Options& o, const std::string&) {
             EXPECT_TRUE(o.add_mode);
             // A bare -add switches the mode on and leaves both criteria at zero; -add N and -add
             // T fill in the count or the window.
             EXPECT_EQ(o.add_count, 0);
             EXPECT_FLOAT_EQ(o.temperature_window, 0.0f);
         }},
        {"-ins k5m -dir {D} -num 1 -add T 0.001",
         [](const Rawpull_Options& o, const std::string&) { EXPECT_FLOAT_EQ(o.temperature_window, 0.01f); },
         {" => The temperature window of -add T is at least 0.01 K: 0.001 is taken as 0.01"}},
        {"-ins k5m -dir {D} -num 1 -add temp 2.5",
         [](const Rawpull_Options& o, const std::string&) { EXPECT_FLOAT_EQ(o.temperature_window, 2.5f); }},
        {"-ins k5m -dir {D} -num 1 -add N 0",
         [](const Rawpull_Options& o, const std::string&) {
             EXPECT_TRUE(o.add_mode);
             // The 0 is raised to 1 instead of being refused, and the row's note demands that the
             // change is said on the screen.
             EXPECT_EQ(o.add_count, 1);
         },
         {" => The count of -add N is at least 1: 0 is taken as 1"}},
        {"-ins k5m -dir {D} -num 1 -add n 4", [](const Rawpull_Options& o, const std::string&) { EXPECT_EQ(o.add_count, 4); }},
        {"-ins k5m -dir {D} -num 1 -yc 2014 3",
         [](const Rawpull_Options& o, const std::string&) {
             EXPECT_EQ(o.year, 2014);
             EXPECT_EQ(o.cycle, 3);
             EXPECT_TRUE(o.year_cycle_valid);
         }},
        {"-ins k5m -dir {D} -num 1 -yc 1960 3",
         [](const Rawpull_Options& o, const std::string&) {
             // The year is stored as typed though the pair is not valid, and no message is
             // written. Code that uses year or cycle has to look at year_cycle_valid first; the
             // next row shows the same for a cycle of 7.
             EXPECT_EQ(o.year, 1960);
             EXPECT_FALSE(o.year_cycle_valid);
         }},
        {"-ins k5m -dir {D} -num 1 -yc 2014 7",
         [](const Rawpull_Options& o, const std::string&) {
             EXPECT_EQ(o.cycle, 7);
             EXPECT_FALSE(o.year_cycle_valid);
         }},
        {"-ins k5m -dir {D} -num 1 -nor 1000",
         [](const Rawpull_Options& o, const std::string&) {
             EXPECT_FLOAT_EQ(o.normalisation_value, 1000.0f);
             // -nor and -tor share normalisation_value and differ in the sign of
             // signed_normalisation: -nor 1000 gives +1000, while -tor 60.0 in the next row gives
             // 60 and -60.
             EXPECT_FLOAT_EQ(o.signed_normalisation, 1000.0f);
         }},
        {"-ins k5m -dir {D} -num 1 -tor 60.0",
         [](const Rawpull_Options& o, const std::string&) {
             EXPECT_FLOAT_EQ(o.normalisation_value, 60.0f);
             EXPECT_FLOAT_EQ(o.signed_normalisation, -60.0f);
         }},
        {"-ins k4t -dir {D} -num 1 -cod \"nacl rt\" -zer 2.53 -cal \"{T}/k4t-calib.dat\" -ang -prm -ver -inf -lab t "
         "-det 3 -per 31.25",
         [](const Rawpull_Options& o, const std::string&) {
             // The quotes keep the blank inside the code, and an explicit -cod takes the place of
             // the instrument name that is used when none is given.
             EXPECT_EQ(o.code, "nacl rt");
             EXPECT_FLOAT_EQ(o.zero_shift, 2.53f);
             // Searches for the file name alone, because the directory in front of it is the
             // scratch root and is known only at run time.
             EXPECT_NE(o.calibration_file.find("k4t-calib.dat"), std::string::npos);
             // These five are plain switches. The label was asked for with a small t, so the
             // letter after -lab is accepted in either case.
             EXPECT_TRUE(o.calibration_angles && o.permutation && o.verbose && o.information_mode && o.label);
             EXPECT_EQ(o.detector_number, 3);
             EXPECT_FLOAT_EQ(o.vertical_percentage, 31.25f);
         }},
        // The code is cut to 40 characters.
        {"-ins k5m -dir {D} -num 1 -cod 0123456789012345678901234567890123456789xyz",
         [](const Rawpull_Options& o, const std::string&) {
             EXPECT_EQ(o.code, "0123456789012345678901234567890123456789");
         }},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.group);
        Rawpull_Options o;
        // The screen collects the lines of all parses in this test, so without clearing it the
        // notes of one row would be counted against the next.
        screen.clear();
        // On a failure the parser's first message is printed with it. The test for an empty screen
        // is needed because front() on an empty vector is undefined.
        EXPECT_EQ(parse(c.group, o), 0) << (screen.empty() ? "" : screen.front());
        EXPECT_EQ(screen, c.notes);
        c.check(o, data);
    }
}

TEST_F(Options, AbscissaLimitsAreShown) {
    Rawpull_Options o;
    // An assertion that ends the test, since the limits mean nothing if the group was rejected.
    ASSERT_EQ(parse("-ins k5m -dir {D} -num 1 -xmin 5 -xmax 120.5", o), 0);
    // The two flags record that a limit was typed, separately from its value.
    EXPECT_TRUE(o.minimum_given && o.maximum_given);
    EXPECT_FLOAT_EQ(o.minimum_abscissa, 5.0f);
    EXPECT_FLOAT_EQ(o.maximum_abscissa, 120.5f);
    // F8.3: "   5.000", " 120.500".
    EXPECT_EQ(screen, (std::vector<std::string>{" => Minimum Twotheta output:    5.000 degrees",
                                                " => Maximum Twotheta output:  120.500 degrees"}));
}

// One row of the table of rejected groups. The messages are written without their common prefix
// and may hold the same placeholders as the group.
struct Rejected {
    // A std::string and not a pointer, because many rows are joined from pieces at run time; a
    // pointer into such a temporary would dangle once the row is built.
    std::string group;
    std::vector<std::string> messages;  // after " => Message Error: "
};

// Each row must return 1 and leave exactly its own messages on the screen, so a second message
// after the first rejection fails the test as well.
TEST_F(Options, RejectedGroupsGiveTheirMessages) {
    // The three required options in valid form, so that a rejection can come from the tested
    // option alone. The leading blank lets the text follow another piece, as in "-info" + ok.
    const std::string ok = " -ins k5m -dir {D} -num 1";
    // Neighbouring rows often differ in one character that changes the case. After "-num 5 10" a 0
    // is a step of zero, a -0 is a skip count of zero, and a lone "-" is an unknown option; each
    // has its own message.
    const std::vector<Rejected> cases = {
        {"ins k5m", {"Not valid arguments on the command line"}},
        {"", {"Not valid arguments on the command line"}},
        {"-num 5 -dir {D}", {"Instrument name was not provided!"}},
        {"-dir {D}", {"Instrument name was not provided!"}},
        {"-ins k5m -dir {D}", {"No numors were written!"}},
        {"-ins k5m -num 5", {"Directory Data for Numors for Windows System have to be written!"}},
        {"-ins k5m -dir {D} -num 1 2 3 4 5", {"The number of blocks for Numors are wrong!"}},
        {"-ins k5m -dir {D} -num 1 2 3 4 5 6 7", {"The number of blocks for Numors are wrong!"}},
        {"-ins k5m -dir {D} -num 0 10", {"Numors numbers are not valid!"}},
        {"-ins k5m -dir {D} -num 5 6 7 0", {"Numors numbers are not valid!"}},
        {"-ins k5m -dir {D} -num", {"The option -num has a bad value: \"\""}},
        {"-ins k5m -dir {D} -num abc", {"The option -num has a bad value: \"abc\""}},
        {"-ins -num 1 -dir {D}", {"The instrument name is empty!"}},
        {"-ins k5m -num 1 -dir {T}/absent", {"  The Directory {T}/absent/  doesn't exist!"}},
        {"-ins k5m -num 1 -dir", {"  The Directory   doesn't exist!"}},
        // Unquoted, the directory is cut at its "-" and the rest is no option.
        {"-ins k5m -num 1 -dir {T}/my-data/", {" Command line: -data/"}},
        {"-info" + ok, {" Command line: -info"}},
        {"-ins k5m -num 1 -dir {D} -fil run_k4t", {" Command line: -fil run_k4t"}},
        // The first rejected option ends the parsing.
        {"-xyz 1 -abc" + ok, {" Command line: -xyz 1"}},
        {ok + " -add X 1", {"The correct format for 'add' is: -add T dT  or -add N n"}},
        {ok + " -add T", {"The correct format for 'add' is: -add T dT"}},
        {ok + " -add T 1 2", {"The correct format for 'add' is: -add T dT"}},
        {ok + " -add N", {"The correct format for 'add' is: -add N n"}},
        {ok + " -cal {T}/absent.cal", {"  The calibration file is not found in {T}/absent.cal"}},
        {ok + " -zer", {"The option -zer has a bad value: \"\""}},
        {ok + " -zer nan", {"The option -zer has a bad value: \"nan\""}},
        {ok + " -zer 1 2", {"The option -zer has a bad value: \"1 2\""}},
        {ok + " -fmt", {"Code not valid for Output Format!"}},
        {ok + " -yc 2014", {"The option -yc has a bad value: \"2014\""}},
        {ok + " -dex 7", {"The option -dex has a bad value: \"7\""}},
        {ok + " -cex", {"The option -cex has a bad value: \"\""}},
        {ok + " -cod", {"The Codefile is empty!"}},
        {ok + " -cod \"\"", {"The Codefile is empty!"}},
        {ok + " -nor", {"A value for Monitor normalization should be given!"}},
        {ok + " -tor", {"The option -tor has a bad value: \"\""}},
        {ok + " -xmin", {"A value for minimum two-theta should be given!"}},
        {ok + " -xmax 1 2", {"The option -xmax has a bad value: \"1 2\""}},
        {ok + " -per", {"The instruction -per needs a value for percentage of contributing vertical cells for K8H!"}},
        {ok + " -lab X", {"At the moment the only option is -label T"}},
        {ok + " -lab", {"At the moment the only option is -label T"}},
        {ok + " -det", {"Need the number of detector!"}},
        // Mended: a step or skip count of 0 and numors beyond six digits.
        {"-ins k5m -dir {D} -num 5 10 0", {"The step between Numors in -num must be at least 1!"}},
        {"-ins k5m -dir {D} -num 5 10 -0", {"The skip count after -num must not be zero!"}},
        // A lone "-" holds no number: no skip count but an unknown option.
        {"-ins k5m -dir {D} -num 5 10 -", {" Command line: -"}},
        {"-ins k5m -dir {D} -num 5 1000000", {"Numors above 999999 are not valid (six-digit numor names)!"}},
        {"-ins k5m -dir {D} -num 999990 999999 1000000 1000001",
         {"Numors above 999999 are not valid (six-digit numor names)!"}},
        {"-ins k5m -dir {D} -num 99999999999", {"Numors above 999999 are not valid (six-digit numor names)!"}},
        // A number list ends at no word: one that does not read as a whole
        // number, or one whose integer part is not its value, is refused.
        // A number list ends at no word: one that does not read as a whole
        // number as written (a point or an exponent: 2.00003e5 is 200003,
        // 2e1 is 20) is refused with the way to write it.
        {"-ins k5m -dir {D} -num 200001 200003x",
         {"The value \"200003x\" of -num must be written as a whole number, without a point or an exponent!"}},
        {"-ins k5m -dir {D} -num 200001 2.00003e5",
         {"The value \"2.00003e5\" of -num must be written as a whole number, without a point or an exponent!"}},
        {"-ins k5m -dir {D} -num 200001 2e1",
         {"The value \"2e1\" of -num must be written as a whole number, without a point or an exponent!"}},
        {"-ins k5m -dir {D} -num 200001 200003 1.5",
         {"The value \"1.5\" of -num must be written as a whole number, without a point or an exponent!"}},
        {"-ins k5m -dir {D} -num 200001 200003 -2.5",
         {"The skip count \"-2.5\" after -num must be written as a whole number, without a point or an exponent!"}},
        {"-ins k5m -dir {D} -num 200001 200003 -2e1",
         {"The skip count \"-2e1\" after -num must be written as a whole number, without a point or an exponent!"}},
        {ok + " -cex 5 6x 7", {"The value \"6x\" of -cex must be written as a whole number, without a point or an exponent!"}},
        {ok + " -dex 1 2.5", {"The value \"2.5\" of -dex must be written as a whole number, without a point or an exponent!"}},
        // Extreme integers: refused with their bound, none wraps.
        {"-ins k5m -dir {D} -num 200001 200003 -2147483648",
         {"The skip count after -num must not exceed 999999 (six-digit numors)!"}},
        {"-ins k5m -dir {D} -num 200001 200003 -2147483647",
         {"The skip count after -num must not exceed 999999 (six-digit numors)!"}},
        {"-ins k5m -dir {D} -num 200001 200003 -1000000",
         {"The skip count after -num must not exceed 999999 (six-digit numors)!"}},
        {"-ins k5m -dir {D} -num 2147483647", {"Numors above 999999 are not valid (six-digit numor names)!"}},
        {"-ins k5m -dir {D} -num 200001 2147483647", {"Numors above 999999 are not valid (six-digit numor names)!"}},
        {"-ins k5m -dir {D} -num 200001 200003 5 2147483647", {"Numors above 999999 are not valid (six-digit numor names)!"}},
        {ok + " -fmt 0.5", {"Code not valid for Output Format!"}},
        {ok + " -fmt 1x", {"Code not valid for Output Format!"}},
        {ok + " -add N 2.5", {"The correct format for 'add' is: -add N n"}},
        // A negative count starts an option of its own: -add N holds none.
        {ok + " -add N -2147483648", {"The correct format for 'add' is: -add N n"}},
        {ok + " -add N 2x", {"The correct format for 'add' is: -add N n"}},
        {ok + " -det 3.7", {"Need the number of detector!"}},
        {ok + " -yc 2014 3.5", {"The option -yc has a bad value: \"2014 3.5\""}},
    };
    for (const Rejected& c : cases) {
        SCOPED_TRACE(c.group);
        Rawpull_Options o;
        screen.clear();
        EXPECT_EQ(parse(c.group, o), 1);
        std::vector<std::string> expected;
        // The placeholders are replaced after the prefix is added, so a message that names
        // {T}/absent.cal is compared with the real scratch path.
        for (const std::string& m : c.messages) expected.push_back(expand(" => Message Error: " + m));
        // Compares the complete list, which checks the order and the number of the messages
        // besides their text.
        EXPECT_EQ(screen, expected);
    }
}

// Tests the limit from both sides: 50 separators pass, one more is refused, and dashes inside
// quotes do not count.
TEST_F(Options, MoreThanFiftySeparatorsRejectTheGroup) {
    // 50 separators: -ins, -dir, -num and 47 "-ver".
    std::string group = "-ins k5m -dir {D} -num 1";
    // Three separators are already in the group, for -ins, -dir and -num; 47 more make 50.
    // Repeating -ver is accepted, so the repeats themselves reject nothing.
    for (int k = 0; k < 47; ++k) group += " -ver";
    Rawpull_Options o;
    EXPECT_EQ(parse(group, o), 0);
    // Also the ground for the next comparison: as nothing has been written yet, the refused parse
    // needs no clearing before it.
    EXPECT_TRUE(screen.empty());
    EXPECT_EQ(parse(group + " -ver", o), 1);
    EXPECT_EQ(screen, (std::vector<std::string>{
                          " => Message Error: Too many options: a command group holds at most 50 \"-\" separators!"}));
    // Quoted dashes are not separators: 49 and one "-cod".
    screen.clear();
    // Taking off five characters removes one " -ver" and leaves 49 separators; -cod is the 50th.
    // Were the three dashes in the quoted code counted, the total would be 53 and the group would
    // be refused.
    EXPECT_EQ(parse(group.substr(0, group.size() - 5) + " -cod \"a-b-c-d\"", o), 0);
    EXPECT_EQ(o.code, "a-b-c-d");
}

// A number outside the range is dropped with a message and the group still succeeds, unlike a
// number that is not whole, which rejects the group.
TEST_F(Options, OutOfRangeMarksAreIgnoredWithAMessage) {
    Rawpull_Options o;
    // "-5" is a separate segment read as a number, so it is passed over.
    ASSERT_EQ(parse("-ins k5m -dir {D} -num 1 -dex 0 7 129 -cex 6401 12 0 -5", o), 0);
    // The messages follow the order in which the numbers were typed, so 6401 comes before 0 for
    // the cells, with the valid 12 between them passed in silence.
    EXPECT_EQ(screen, (std::vector<std::string>{
                          " => Message Error: The detector number 0 of -dex is outside 1 to 128 and is ignored",
                          " => Message Error: The detector number 129 of -dex is outside 1 to 128 and is ignored",
                          " => Message Error: The cell number 6401 of -cex is outside 1 to 6400 and is ignored",
                          " => Message Error: The cell number 0 of -cex is outside 1 to 6400 and is ignored"}));
    // Counting over the whole arrays shows that a dropped number marked no other place. Of 0, 7
    // and 129 one detector is left, and of 6401, 12 and 0 one cell.
    int detectors = 0, cells = 0;
    for (bool b : o.excluded_detectors) detectors += b;
    for (bool b : o.excluded_cells) cells += b;
    EXPECT_EQ(detectors, 1);
    // Detector 7 sits at index 6, and below, cell 12 at index 11.
    EXPECT_TRUE(o.excluded_detectors[6]);
    EXPECT_EQ(cells, 1);
    EXPECT_TRUE(o.excluded_cells[11]);
}

// Parses two groups into the same object. The first sets nearly everything and the second little
// more than the required options, so what is found afterwards was either carried over or put back
// to its default.
TEST_F(Options, KeptFieldsCarryOverAndResetFieldsDoNot) {
    Rawpull_Options o;
    ASSERT_EQ(parse("-ins k5m -dir {D} -num 10 20 -3 -ang -prm -zer 0.5 -add N 3 -nor 500 -xmin 4 -xmax 90 "
                    "-dex 1 2 -cex 5 -per 50 -inf -cod x -fmt 2 -cal \"{T}/k4t-calib.dat\" -lab T -det 2 -yc 2014 2 -ver",
                    o),
              0);
    // -dex and -cex are given again on purpose, with other numbers, to tell adding marks from
    // replacing them.
    ASSERT_EQ(parse("-ins k7r -dir {D} -num 30 -dex 3 4 -cex 6", o), 0);
    // Kept.
    EXPECT_TRUE(o.calibration_angles && o.permutation);
    EXPECT_FLOAT_EQ(o.zero_shift, 0.5f);
    // The count of -add N 3 is kept although add_mode itself is reset, as checked further down. A
    // count above zero therefore does not mean that adding is switched on.
    EXPECT_EQ(o.add_count, 3);
    // Here the two normalisation fields part: the signed one keeps 500, while normalisation_value
    // goes back to -1.
    EXPECT_FLOAT_EQ(o.signed_normalisation, 500.0f);
    EXPECT_TRUE(o.minimum_given && o.maximum_given);
    EXPECT_FLOAT_EQ(o.maximum_abscissa, 90.0f);
    // The marks of both groups are joined: 1 and 2 from the first, 3 and 4 from the second, at the
    // indices 0 to 3.
    EXPECT_TRUE(o.excluded_detectors[0] && o.excluded_detectors[1] && o.excluded_detectors[2] &&
                o.excluded_detectors[3]);
    EXPECT_TRUE(o.excluded_cells[4] && o.excluded_cells[5]);
    EXPECT_FLOAT_EQ(o.vertical_percentage, 50.0f);
    // Reset.
    Rawpull_Options fresh;
    EXPECT_EQ(o.instrument_name, "k7r");
    // The code x of the first group is gone, and the blank code is filled from the new instrument
    // name, not from the old one.
    EXPECT_EQ(o.code, "k7r");
    EXPECT_EQ(o.block_count, 1);
    block(o, 0, 30, 30);
    EXPECT_FALSE(o.skip_flag);
    EXPECT_EQ(o.skip_count, 0);
    // Compared with a fresh object instead of a literal, so the check follows the default of the
    // type.
    EXPECT_EQ(o.add_mode, fresh.add_mode);
    EXPECT_FLOAT_EQ(o.normalisation_value, -1.0f);
    EXPECT_FALSE(o.information_mode || o.label || o.format_given || o.verbose || o.year_cycle_valid);
    EXPECT_EQ(o.output_format, 1);
    EXPECT_EQ(o.detector_number, 0);
    EXPECT_EQ(o.year, 0);
    EXPECT_TRUE(o.calibration_file.empty());

    // The instrument must be given again.
    screen.clear();
    // The name k7r of the previous parse is still in the object when this one starts. The
    // rejection shows that it is cleared before the options are read and cannot stand in for a
    // missing -ins.
    EXPECT_EQ(parse("-dir {D} -num 30", o), 1);
    EXPECT_EQ(screen, (std::vector<std::string>{" => Message Error: Instrument name was not provided!"}));
}

// Runs good, short and broken matrix files through one options object. The order of the parses
// matters, because the matrix and its flags carry over from group to group.
TEST_F(Options, UbMatrixFile) {
    // Mixes what the reader has to accept: a leading blank, a line ending in CR LF, commas between
    // numbers, and whole numbers without a point. The fourth line is the wavelength.
    testing::Write_File(root / "ub.raf", " 0.1 0.0 0.01\r\n0.0, 0.2, 0.0\n0 0 0.3\n 1.2\n");
    // Three good rows and no fourth line: the matrix counts as read and the wavelength does not.
    testing::Write_File(root / "nowave.raf", "1 0 0\n0 1 0\n0 0 1\n");
    testing::Write_File(root / "bad.raf", "1 0 0\n0 x 0\n0 0 1\n");
    testing::Write_File(root / "short.raf", "1 0 0\n0 1 0\n");
    const std::string ok = "-ins s8n -dir {D} -num 1 ";
    Rawpull_Options o;
    ASSERT_EQ(parse(ok + "-mat {T}/ub.raf", o), 0);
    EXPECT_TRUE(screen.empty());
    EXPECT_TRUE(o.ub_read && o.wavelength_read);
    // The values in the order of the file, one line to a row. The 0.01 at row 0, column 2 has no
    // equal at row 2, column 0, so a transposed matrix would fail.
    const float rows[3][3] = {{0.1f, 0.0f, 0.01f}, {0.0f, 0.2f, 0.0f}, {0.0f, 0.0f, 0.3f}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(o.ub(i, j), rows[i][j]) << i << j;
    EXPECT_FLOAT_EQ(o.ub_wavelength, 1.2f);

    // Kept: a later group without -mat keeps the matrix.
    ASSERT_EQ(parse(ok, o), 0);
    EXPECT_TRUE(o.ub_read);
    EXPECT_FLOAT_EQ(o.ub(2, 2), 0.3f);

    ASSERT_EQ(parse(ok + "-mat {T}/nowave.raf", o), 0);
    EXPECT_TRUE(o.ub_read);
    // The earlier group had read a wavelength; a new matrix file without one clears the flag, so
    // the old 1.2 is not taken as belonging to the new matrix.
    EXPECT_FALSE(o.wavelength_read);
    // Exact comparison is possible because 0 and 1 have exact float values. It also shows that
    // nothing of the earlier matrix is left.
    EXPECT_EQ(o.ub, core::Mat3<float>::identity());

    // The line that failed; a file that ends early names its last line.
    for (const auto& [bad, line] : {std::pair<std::string, int>{"bad.raf", 2}, {"short.raf", 2}}) {
        screen.clear();
        // An unreadable matrix file does not reject the group: the parse returns 0, and ub_read
        // with the two messages tells what happened.
        ASSERT_EQ(parse(ok + "-mat {T}/" + bad, o), 0);
        // On the first pass this also shows a reset, since the parse of nowave.raf had left the
        // flag true.
        EXPECT_FALSE(o.ub_read) << bad;
        EXPECT_EQ(screen, (std::vector<std::string>{
                              " => Message Error:   Error reading the UB-matrix!, Numor UB-matrix will be used ...",
                              expand(" => Message Error:   UB-matrix file: {T}/" + bad + ", line " +
                                     std::to_string(line))}));
    }
    screen.clear();
    ASSERT_EQ(parse(ok + "-mat {T}/absent.raf", o), 0);
    EXPECT_FALSE(o.ub_read);
    // The name is stored even though there is no such file, so a filled ub_file does not mean that
    // a matrix was read; ub_read tells that.
    EXPECT_EQ(o.ub_file, expand("{T}/absent.raf"));
    EXPECT_EQ(screen, (std::vector<std::string>{
                          " => Message Error:   The UB-matrix file does not exist!, Numor UB-matrix will be used ...",
                          expand(" => Message Error:   UB-matrix file: {T}/absent.raf")}));

    // Without a name: "ubfrom.raf" in the current directory.
    testing::Write_File(root / "ubfrom.raf", "2 0 0\n0 2 0\n0 0 2\n");
    // The current directory belongs to the whole process, so it is remembered here and put back
    // after the parse.
    const fs::path here = fs::current_path();
    fs::current_path(root);
    screen.clear();
    const int error = parse(ok + "-mat", o);
    // Goes back before the result is checked. ASSERT_EQ leaves the function on failure, and the
    // tests that follow would otherwise run from the scratch root.
    fs::current_path(here);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(o.ub_file, "ubfrom.raf");
    EXPECT_TRUE(o.ub_read);
    EXPECT_FLOAT_EQ(o.ub(1, 1), 2.0f);
}

// Parsing does more than fill the options: it also sets the directory in the state of the
// instrument module, which outlives the options object.
TEST_F(Options, DirectoryBecomesTheInstrumentModuleDirectory) {
    Rawpull_Options o;
    ASSERT_EQ(parse("-ins k5m -num 1 -dir \"{D}\"", o), 0);
    EXPECT_EQ(instrument::instrument_state().dirs.Instrument_Dir, data + "/");
    // Setting the directory must not leave the module's error flag raised.
    EXPECT_FALSE(instrument::Numor_Error());
}

// The help: the title underlined to its length, blank lines of two blanks,
// and the text equal to the hand-written copy (option lines as they stand).
TEST(Help, TextEqualsItsCopy) {
    // RAWPULL_TEST_DATA is turned into a std::string first so that the file name can be appended
    // to it with +. A change of the help text has to be made in this copy too.
    const std::vector<std::string> expected =
        testing::Lines_Of(testing::Read_File(std::string(RAWPULL_TEST_DATA) + "/help.txt"));
    const std::vector<std::string>& lines = Rawpull_Help_Lines();
    EXPECT_EQ(lines, expected);
    // Ends the test before lines[0] and lines[1] are read if the list is too short to hold them.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "  RAWPULL PROGRAM");
    // The rule is as long as the title without its two leading blanks: the title line has 17
    // characters, so 15 signs follow the indent.
    EXPECT_EQ(lines[1], "  " + std::string(lines[0].size() - 2, '='));
    for (const std::string& l : lines) EXPECT_FALSE(l.empty() || l == " ");

    std::vector<std::string> screen;
    // The sink keeps a reference to screen, which must therefore outlive the console. Each line
    // arrives as a view and is copied into a string, so the list does not depend on the writer's
    // text staying alive.
    const Rawpull_Console console{[&](std::string_view l) { screen.emplace_back(l); }};
    Write_Rawpull_Help(console);
    EXPECT_EQ(screen, lines);

    // After a rejection: the help, then the group.
    screen.clear();
    // The group is passed with three blanks at its end, and the echoed line expected below ends
    // right after -info: trailing blanks are dropped.
    Write_Rejected_Group(" -ins k5m -info   ", console);
    std::vector<std::string> expected_rejection = lines;
    expected_rejection.push_back(" => The input cmdline was:  -ins k5m -info");
    EXPECT_EQ(screen, expected_rejection);
}

// Without a sink the lines reach the screen through the console unit and the
// library's console Error_Message.
TEST_F(Options, DefaultConsoleIsTheScreen) {
    ::testing::internal::CaptureStdout();
    Rawpull_Options o;
    // Starts at a value that is neither success (0) nor rejection (1), so the 1 checked below must
    // have been written by the call.
    int error = -1;
    // Called directly and without a console, unlike the parse helper used elsewhere, because the
    // default path to standard output is what is tested.
    Read_Rawpull_Arguments("-info", o, error);
    Write_Rawpull_Help();
    // Lines may still wait in the unit's buffer; without the flush they could miss the capture.
    core::unit_flush(core::Stdout_Unit);
    // Ends the capture before the checks, so that a failure report goes to the real standard
    // output.
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, 1);
    std::string expected = " => Message Error:  Command line: -info\n";
    // The message has to come first and the help after it, in the order of the two calls, each
    // line closed by a single line feed.
    for (const std::string& l : Rawpull_Help_Lines()) expected += l + "\n";
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace kestrel::rawpull::test
