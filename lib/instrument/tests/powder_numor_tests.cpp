// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/powder_numor.hpp"
#include "numor_expectations.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace {

using namespace kestrel::instrument;
namespace core = kestrel::core;

using numor_test::numor_data_dir;
// Reads each powder fixture listed in the expectations file through the one entry
// Read_Powder_Numor and compares the resulting record and error state with what the list says. A
// second test works without the list and pins down the entry's rules for blank names, long paths
// and switches left set. The error flag, the error message and the header-only switch live outside
// the record and outlast a call, so the tests set them on purpose beforehand and put them back
// afterwards. Keys from the list reach check_field, which turns each into a text, shape, number or
// array element comparison.
const std::string& data_dir = numor_data_dir;
using Fixture = numor_test::Numor_Expectation;

std::vector<Fixture> load_expectations() { return numor_test::load_numor_expectations("expected.txt"); }

std::string shape(const Numor_Array& a) {
    return a ? std::to_string(a->rows()) + " " + std::to_string(a->cols()) : "none";
}

// "Counts(i,j)" or "PFV(i,j)", 1-based, as a value of the record.
bool element(const Numor_Powder_Record& r, const std::string& key, double& value) {
    // For "Counts(2,3)" the name is "Counts" and the indices 2 and 3, read from element (1,2) of
    // the array. A key without a bracket, an absent array or an index outside 1..rows or 1..cols
    // returns false, which the caller reports as a failed key.
    const std::size_t open = key.find('(');
    if (open == std::string::npos) return false;
    const std::string name = key.substr(0, open);
    int i = 0, j = 0;
    if (std::sscanf(key.c_str() + open, "(%d,%d)", &i, &j) != 2) return false;
    const Numor_Array& a = name == "Counts" ? r.Counts : r.Per_Frame_Values;
    if (!a || i < 1 || j < 1 || i > a->rows() || j > a->cols()) return false;
    value = (*a)(i - 1, j - 1);
    return true;
}

// Text and shape keys must be settled before std::stod: "none" would make it throw, and a shape
// such as "16 4" would be read as 16. A failed ASSERT leaves only this function, so the remaining
// keys of the fixture are still checked.
void check_field(const Numor_Powder_Record& r, const std::string& key, const std::string& text) {
    SCOPED_TRACE(key);
    if (numor_test::check_text_field(r, key, text)) return;
    if (key == "Counts_shape" || key == "PFV_shape") {
        EXPECT_EQ(shape(key == "Counts_shape" ? r.Counts : r.Per_Frame_Values), text);
        return;
    }
    const double expected = std::stod(text);
    double actual = 0;
    const std::map<std::string, double> numbers = {
        {"Numor", r.Numor}, {"Principal_Angle", r.Principal_Angle},
        {"Angle_Calc_Type", r.Angle_Calc_Type}, {"N_Pixels", r.N_Pixels},
        {"N_Frames", r.N_Frames}, {"N_Angles", r.N_Angles}, {"Monitor", r.Monitor},
        {"Time", r.Time}, {"Wavelength", r.Wavelength}, {"Scans1", r.Scans[0]},
        {"Scans2", r.Scans[1]}, {"Scans3", r.Scans[2]}, {"Conditions1", r.Conditions[0]},
        {"Conditions2", r.Conditions[1]}, {"Conditions3", r.Conditions[2]},
        {"Conditions4", r.Conditions[3]}, {"Conditions5", r.Conditions[4]},
        {"Int_Descriptors1", r.Int_Descriptors[0]}, {"Int_Descriptors7", r.Int_Descriptors[6]}};
    if (auto n = numbers.find(key); n != numbers.end()) {
        actual = n->second;
    } else if (key == "Counts_sum") {
        // The sum is built in double, so adding many cells brings in no single-precision rounding
        // of its own. It relies on actual starting at 0.
        ASSERT_TRUE(r.Counts);
        for (std::ptrdiff_t j = 0; j < r.Counts->cols(); ++j)
            for (std::ptrdiff_t i = 0; i < r.Counts->rows(); ++i) actual += (*r.Counts)(i, j);
    } else {
        ASSERT_TRUE(element(r, key, actual)) << "no such field or element";
    }
    // Single-precision storage of values written with 8 decimals.
    EXPECT_NEAR(actual, expected, 2e-6 * std::max(1.0, std::fabs(expected)));
}

// Every fixture through the entry: the values the writer put in the valid
// numors, the exact message of each corrupt one.
TEST(PowderNumor, FixturesGiveTheirValuesAndMessages) {
    const std::vector<Fixture> fixtures = load_expectations();
    // Guards against an empty or shortened list, with which the loop below would pass while
    // checking little or nothing.
    ASSERT_GE(fixtures.size(), 40u);
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.file);
        const std::string path = data_dir + f.file;
        Numor_Powder_Record r;
        // Stale error state on purpose: a valid fixture passes only if the entry drops it.
        Set_Numor_Error("left over from an earlier call");
        Read_Powder_Numor(path, f.instrument, r,
                          f.mode == "header" ? std::optional<bool>(true) : std::nullopt);
        // Must hold after header fixtures too, so a switch turned on for one call may not leak
        // into the next.
        EXPECT_FALSE(Numor_Header_Only());
        std::string message = f.message;
        // The path goes in before the cut to 150 characters, so a long data directory shortens the
        // expected text just as it does the real one.
        if (const std::size_t p = message.find("{path}"); p != std::string::npos)
            message.replace(p, 6, path);
        if (message.empty()) {
            EXPECT_FALSE(Numor_Error()) << Numor_Error_Message();
            EXPECT_TRUE(Numor_Error_Message().empty());
        } else {
            EXPECT_TRUE(Numor_Error());
            EXPECT_EQ(Numor_Error_Message(), message.substr(0, 150));
        }
        // Runs for corrupt fixtures as well, so the list can also state what a failed read leaves
        // in the record.
        for (const auto& [key, value] : f.fields) check_field(r, key, value);
    }
}

TEST(PowderNumor, EntryRules) {
    Numor_Powder_Record r;
    r.Numor = 9;
    // Blank names: no error, the record reset.
    Set_Numor_Error("old");
    Read_Powder_Numor("", "K7R", r);
    EXPECT_FALSE(Numor_Error());
    EXPECT_EQ(r.Numor, 0);
    Read_Powder_Numor(data_dir + "k7r_valid.dat", "   ", r);
    EXPECT_FALSE(Numor_Error());

    // A path longer than 80 characters, with forward slashes, is read whole.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kestrel_powder_numor_" + std::to_string(::getpid())) /
                     std::string(90, 'd');
    std::filesystem::create_directories(dir);
    const auto copy = dir / "001234";
    std::filesystem::copy_file(data_dir + "k7r_valid.dat", copy);
    ASSERT_GT(copy.string().size(), 100u);
    Read_Powder_Numor(copy.string(), "K7R", r);
    EXPECT_FALSE(Numor_Error()) << Numor_Error_Message();
    EXPECT_EQ(r.Numor, 1234);
    // ".Z" in a directory name is no compressed file.
    const auto zdir = dir / "cycle.Z";
    std::filesystem::create_directories(zdir);
    std::filesystem::copy_file(data_dir + "k7r_valid.dat", zdir / "001234");
    Read_Powder_Numor((zdir / "001234").string(), "K7R", r);
    EXPECT_FALSE(Numor_Error()) << Numor_Error_Message();
    // The parent is the directory named after the process id, so this removes both copies and
    // cycle.Z at once.
    std::filesystem::remove_all(dir.parent_path());

    // A header-only switch left set by a direct caller stays set when the
    // entry is called without header_only, and the reader obeys it.
    Set_Numor_Header_Only(true);
    Read_Powder_Numor(data_dir + "k7r_valid.dat", "K7R", r);
    EXPECT_TRUE(Numor_Header_Only());
    EXPECT_FALSE(r.Counts);
    // The switch is process-wide; left on, it would break the fixture test if that ran later.
    Set_Numor_Header_Only(false);

    // A reader called directly keeps an older message until it fails.
    Set_Numor_Error("older");
    Read_Numor_K4T_Frames(data_dir + "k4t_valid.dat", r);
    // Flag and text are separate state: success leaves the flag down while the old text stays, so
    // callers must test the flag, not the message.
    EXPECT_FALSE(Numor_Error());
    EXPECT_EQ(Numor_Error_Message(), "older");
    Clear_Numor_Error();
}

}  // namespace
