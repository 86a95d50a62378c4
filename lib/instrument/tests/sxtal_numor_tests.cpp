// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/sxtal_numor.hpp"
#include "numor_expectations.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

using namespace kestrel::instrument;
namespace core = kestrel::core;
namespace fs = std::filesystem;
using numor_test::numor_data_dir;

// Checks the single-crystal numor readers at two levels: through the entry Read_SXTAL_Numor with a
// list of fixtures, and by calling single readers directly. The fixture test turns each list entry
// into a call, with an optional header-only request and frame list, and then compares error state
// and fields. The S8N tests cover what the reader remembers between calls about a file, which must
// serve repeated frame requests yet give way when the file is replaced. Error state and the
// header-only switch are shared by all tests, so those that set the switch clear it again.
std::string shape(const Numor_Array& a) {
    return a ? std::to_string(a->rows()) + " " + std::to_string(a->cols()) : "none";
}

// Keeps an absent list apart from an empty one: no value gives "none", an empty vector gives "",
// and {3, 1} gives "3 1".
std::string list_text(const std::optional<std::vector<int>>& v) {
    if (!v) return "none";
    std::string s;
    for (int f : *v) s += (s.empty() ? "" : " ") + std::to_string(f);
    return s;
}

void check_field(const Numor_Sxtal_Record& r, const std::string& key, const std::string& text) {
    SCOPED_TRACE(key);
    // Text fields, shapes and lists are handled before std::stod, since "none" would make it throw
    // and "3 1" would pass as the number 3.
    if (numor_test::check_text_field(r, key, text)) return;
    const std::map<std::string, std::string> lists = {
        {"Counts_shape", shape(r.Counts)}, {"PFV_shape", shape(r.Per_Frame_Values)},
        {"Selected_Frames", list_text(r.Selected_Frames)}};
    if (auto l = lists.find(key); l != lists.end()) {
        EXPECT_EQ(l->second, text);
        return;
    }
    const double expected = std::stod(text);
    const std::map<std::string, double> numbers = {
        {"Numor", r.Numor}, {"Principal_Angle", r.Principal_Angle},
        {"Angle_Calc_Type", r.Angle_Calc_Type}, {"N_Pixels", r.N_Pixels},
        {"N_Frames", r.N_Frames}, {"N_Angles", r.N_Angles}, {"Wavelength", r.Wavelength},
        {"Hkl_Min1", r.Hkl_Min[0]}, {"Hkl_Min3", r.Hkl_Min[2]}, {"Angles1", r.Angles[0]},
        {"Angles5", r.Angles[4]}, {"Hkl_Max2", r.Hkl_Max[1]}, {"Delta_Hkl3", r.Delta_Hkl[2]},
        {"Aux_Value", r.Aux_Value}, {"Scans1", r.Scans[0]}, {"Scans2", r.Scans[1]},
        {"Scans3", r.Scans[2]}, {"Preset", r.Preset}, {"Coupling_Factor", r.Coupling_Factor},
        {"Conditions1", r.Conditions[0]}, {"Conditions5", r.Conditions[4]},
        {"Int_Descriptors1", r.Int_Descriptors[0]}, {"Int_Descriptors7", r.Int_Descriptors[6]},
        {"N_Header_Lines", r.N_Header_Lines}, {"N_Frame_Lines", r.N_Frame_Lines}};
    double actual = 0;
    if (auto n = numbers.find(key); n != numbers.end()) {
        actual = n->second;
    } else {
        // What is left must be an element key with two 1-based indices: UB(2,3) is r.UB[1][2], and
        // Counts(24,1) is (23,0) of the array. Any other index count fails here as an unknown
        // field.
        const auto k = numor_test::split_key(key);
        ASSERT_EQ(k.index.size(), 2u) << "no such field";
        const int i = k.index[0], j = k.index[1];
        if (k.name == "UB") {
            actual = r.UB[i - 1][j - 1];
        } else {
            const Numor_Array& a = k.name == "Counts" ? r.Counts : r.Per_Frame_Values;
            // The test of a comes first because rows() and cols() may only be asked of an array
            // that is present.
            ASSERT_TRUE(a && i >= 1 && j >= 1 && i <= a->rows() && j <= a->cols()) << "no such element";
            actual = (*a)(i - 1, j - 1);
        }
    }
    // Single-precision storage of values written with 8 decimals.
    EXPECT_NEAR(actual, expected, 2e-6 * std::max(1.0, std::fabs(expected)));
}

// Splits "3 1" into {3, 1}, keeping the order. given tells a fixture with an empty frames entry,
// which passes an empty list, from one with no entry, which passes no list at all.
std::vector<int> frames_of(const numor_test::Numor_Expectation& f, bool& given) {
    std::vector<int> out;
    given = false;
    for (const auto& [k, v] : f.fields) {
        if (k != "frames") continue;
        given = true;
        std::istringstream in(v);
        for (int x; in >> x;) out.push_back(x);
    }
    return out;
}

// Every fixture through the entry, each into a fresh record: the values the
// writer put in the valid numors, the exact message of each corrupt one.
TEST(SxtalNumor, FixturesGiveTheirValuesAndMessages) {
    const auto fixtures = numor_test::load_numor_expectations("sxtal_expected.txt");
    ASSERT_GE(fixtures.size(), 45u);
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.file + " as " + f.instrument);
        const std::string path = numor_data_dir + f.file;
        Numor_Sxtal_Record r;
        Set_Numor_Error("left over from an earlier call");
        bool given = false;
        // A named vector because the span passed below only points into it; it has to outlive the
        // call.
        const std::vector<int> frames = frames_of(f, given);
        Read_SXTAL_Numor(path, f.instrument, r,
                         f.mode == "header" ? std::optional<bool>(true) : std::nullopt,
                         given ? std::optional<std::span<const int>>(frames) : std::nullopt);
        EXPECT_FALSE(Numor_Header_Only());
        const std::string message = numor_test::expected_message(f.message, path);
        if (message.empty()) {
            EXPECT_FALSE(Numor_Error()) << Numor_Error_Message();
            EXPECT_TRUE(Numor_Error_Message().empty());
        } else {
            EXPECT_TRUE(Numor_Error());
            EXPECT_EQ(Numor_Error_Message(), message);
        }
        // The frames entry is input to the read, not a field of the record, so it must not reach
        // check_field.
        for (const auto& [key, value] : f.fields)
            if (key != "frames") check_field(r, key, value);
    }
}

// Owns a scratch directory for one test. The process id and the name keep runs and tests apart,
// and the destructor also removes it when an ASSERT ends the test early.
struct Temp_Dir {
    fs::path dir;
    explicit Temp_Dir(const std::string& name)
        : dir(fs::temp_directory_path() / ("kestrel_" + name + "_" + std::to_string(::getpid()))) {
        // Clears leftovers of an earlier process with the same id; fs::copy_file throws when its
        // target exists.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Temp_Dir() { fs::remove_all(dir); }
};

TEST(SxtalNumor, EntryRules) {
    Numor_Sxtal_Record r;
    r.Numor = 9;
    // Blank names: no error, the record untouched.
    Set_Numor_Error("old");
    Read_SXTAL_Numor("", "S5", r);
    EXPECT_FALSE(Numor_Error());
    EXPECT_TRUE(Numor_Error_Message().empty());
    Read_SXTAL_Numor(numor_data_dir + "s5_valid.dat", "  ", r);
    // The 9 set at the start survives both blank calls, unlike in the powder entry, which resets
    // its record.
    EXPECT_EQ(r.Numor, 9);
    // The unsupported-instrument message quotes the name as passed, cut at
    // 150 characters (48 of text, then 102 of the name).
    const std::string long_name = " s9" + std::string(200, 'x');
    // The name has 203 characters, so 48 + 203 goes past 150 and the cut falls inside it. Its
    // leading blank is kept in the message.
    Read_SXTAL_Numor(numor_data_dir + "s5_valid.dat", long_name, r);
    EXPECT_EQ(Numor_Error_Message(),
              " Not Implemented for the SXTAL Instrument name: " + long_name.substr(0, 102));

    // ".Z" anywhere in the path is refused, ".z" is not.
    Temp_Dir t("sxtal_entry");
    for (const char* sub : {"data.Zone", "data.zone"}) {
        fs::create_directories(t.dir / sub);
        fs::copy_file(numor_data_dir + "s5_valid.dat", t.dir / sub / "004711");
        Read_SXTAL_Numor((t.dir / sub / "004711").string(), "S5", r);
        EXPECT_EQ(Numor_Error(), std::string(sub) == "data.Zone") << sub;
    }
    // Depends on the loop order: data.zone comes last, so the number is from the read that
    // succeeds.
    EXPECT_EQ(r.Numor, 4711);

    // A reader called directly obeys a header-only switch left set, and the
    // entry without header_only leaves it set.
    Set_Numor_Header_Only(true);
    Read_Numor_S5(numor_data_dir + "s5_valid.dat", r);
    EXPECT_FALSE(r.Counts);
    EXPECT_NEAR(r.Wavelength, 1.54, 1e-6);
    // An explicit false is passed here: it does not clear a switch that was set before the call.
    Read_SXTAL_Numor(numor_data_dir + "s5_valid.dat", "S5", r, false);
    EXPECT_TRUE(Numor_Header_Only());
    Set_Numor_Header_Only(false);
    Clear_Numor_Error();
}

TEST(S8NFrames, SameFileKeepsItsHeaderAndReachesAnyFrame) {
    Temp_Dir t("s8n_same");
    const std::string path = (t.dir / "008001").string();
    fs::copy_file(numor_data_dir + "s8n_valid.dat", path);
    Numor_Sxtal_Record a, b;
    Read_SXTAL_Numor(path, "S8N", a, true);
    ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
    EXPECT_FALSE(a.Counts);
    // A marker the header would overwrite: the next call must not read it.
    core::assign_fixed(a.Title, "kept");
    const int three_one[] = {3, 1};
    // Columns follow the order of the request, not of the file: column 0 is frame 3 and column 1
    // is frame 1.
    Read_Numor_S8N(path, a, std::span<const int>(three_one));
    ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
    EXPECT_EQ(core::trim_right(a.Title), "kept");
    // Frame f has cell c (1-based) = 100 f + c - 1 (the fixture writer).
    EXPECT_EQ((*a.Counts)(0, 0), 300.0f);
    EXPECT_EQ((*a.Counts)(0, 1), 100.0f);

    // Two records alternating on the file, frames asked in any order.
    const int one_two[] = {1, 2}, four[] = {4}, two[] = {2};
    Read_Numor_S8N(path, b, std::span<const int>(one_two));
    Read_Numor_S8N(path, a, std::span<const int>(four));
    // Row 23 is cell 24, so frame 4 gives 400 + 24 - 1 = 423. The read for b in between must not
    // disturb what a gets.
    EXPECT_EQ((*a.Counts)(23, 0), 423.0f);
    Read_Numor_S8N(path, b, std::span<const int>(two));
    EXPECT_EQ((*b.Counts)(5, 0), 205.0f);
    ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();

    // The file replaced under the same name (a numor expanded again): its
    // header and frames are read anew, not through what was known of it.
    fs::remove(path);
    // The old file is removed first because copy_file does not overwrite. The content is now of
    // another format, so the error below shows that the reader looked at the file itself and not
    // at what it remembered for the path.
    fs::copy_file(numor_data_dir + "s5_valid.dat", path);
    Read_Numor_S8N(path, a);
    EXPECT_TRUE(Numor_Error());
    EXPECT_EQ(Numor_Error_Message(), "This numor does not match with S8N Format");
    fs::remove(path);
    fs::copy_file(numor_data_dir + "s8n_valid.dat", path);
    Read_Numor_S8N(path, a);
    ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
    EXPECT_EQ(a.Numor, 8001);
    // No frame list was given, so all four frames of the file are expected.
    EXPECT_EQ(a.Counts->cols(), 4);
}

// No file stays open: far more numors than units read one after another.
TEST(S8NFrames, ManyFilesLeaveNoUnitInUse) {
    Temp_Dir t("s8n_many");
    Numor_Sxtal_Record r;
    for (int k = 0; k < 600; ++k) {
        const std::string path = (t.dir / std::to_string(k)).string();
        fs::copy_file(numor_data_dir + "s8n_valid.dat", path);
        // Cycles through frames 1 to 4, so a stale result shows up: k = 5 asks for frame 2 and
        // expects 200 in its first cell.
        const int frame[] = {1 + k % 4};
        Read_Numor_S8N(path, r, std::span<const int>(frame));
        ASSERT_FALSE(Numor_Error()) << k << ": " << Numor_Error_Message();
        ASSERT_EQ((*r.Counts)(0, 0), 100.0f * (1 + k % 4)) << k;
    }
    int unit = -1;
    core::Find_Free_Unit(unit);
    EXPECT_GE(unit, 1);
    // What is remembered per file stays bounded, however many different paths have been read.
    EXPECT_LE(instrument_state().s8n.layouts.size(), S8N_Layout_Capacity);
}

}  // namespace
