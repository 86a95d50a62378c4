// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/instrument/calibration.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "numor_expectations.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

using namespace kestrel::instrument;
namespace core = kestrel::core;
using numor_test::numor_data_dir;

void check_field(const Calibration_Record& c, const std::string& key, const std::string& text) {
    SCOPED_TRACE(key);
    if (key == "Name") {
        EXPECT_EQ(std::string(core::trim_right(c.Name)), text);
        return;
    }
    if (key == "Positions" && text == "none") {
        EXPECT_FALSE(c.Positions);
        EXPECT_FALSE(c.Efficiencies);
        EXPECT_FALSE(c.Active);
        return;
    }
    if (key == "Cell_Order") {
        // Positions(Cell_Order(i)) rises with i.
        ASSERT_TRUE(Cell_Order() && c.Positions);
        const auto& order = *Cell_Order();
        ASSERT_EQ(order.size(), c.Positions->size());
        for (std::size_t i = 1; i < order.size(); ++i)
            ASSERT_LE((*c.Positions)[order[i - 1]], (*c.Positions)[order[i]]) << i;
        return;
    }
    const double expected = std::stod(text);
    const std::map<std::string, double> numbers = {
        {"N_Detectors", c.N_Detectors}, {"N_Cells", c.N_Cells}, {"Loaded", Calibration_Loaded()}};
    double actual = 0;
    if (auto n = numbers.find(key); n != numbers.end()) {
        actual = n->second;
    } else if (key == "Active_count") {
        ASSERT_TRUE(c.Active);
        for (std::ptrdiff_t d = 0; d < c.Active->cols(); ++d)
            for (std::ptrdiff_t i = 0; i < c.Active->rows(); ++i) actual += (*c.Active)(i, d);
    } else {
        const auto k = numor_test::split_key(key);
        if (k.name == "Positions") {
            ASSERT_TRUE(c.Positions && k.index[0] >= 1 && k.index[0] <= static_cast<int>(c.Positions->size()));
            actual = (*c.Positions)[static_cast<std::size_t>(k.index[0] - 1)];
        } else if (k.name == "Cell_Order") {
            ASSERT_TRUE(Cell_Order());
            actual = (*Cell_Order())[static_cast<std::size_t>(k.index[0] - 1)] + 1;  // 1-based cell
        } else {
            ASSERT_EQ(k.index.size(), 2u) << "no such field";
            const int i = k.index[0] - 1, d = k.index[1] - 1;
            if (k.name == "Eff") {
                ASSERT_TRUE(c.Efficiencies && i < c.Efficiencies->rows() && d < c.Efficiencies->cols());
                actual = (*c.Efficiencies)(i, d);
            } else {
                ASSERT_TRUE(c.Active && i < c.Active->rows() && d < c.Active->cols());
                actual = (*c.Active)(i, d);
            }
        }
    }
    // Values written with four decimals, read in single precision.
    EXPECT_NEAR(actual, expected, 2e-6 * std::max(1.0, std::fabs(expected)));
}

// Every calibration fixture through the dispatch under the name given.
TEST(Calibration, FixturesGiveTheirValuesAndMessages) {
    const auto fixtures = numor_test::load_numor_expectations("calibration_expected.txt");
    ASSERT_GE(fixtures.size(), 25u);
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.file + " as " + f.instrument);
        const std::string path = numor_data_dir + f.file;
        Calibration_Record c;
        c.N_Detectors = 77;
        Set_Numor_Error("left over from an earlier call");
        Read_Calibration_File(path, f.instrument, c);
        const std::string message = numor_test::expected_message(f.message, path);
        if (message.empty()) {
            EXPECT_FALSE(Numor_Error()) << Numor_Error_Message();
            EXPECT_TRUE(Numor_Error_Message().empty());
        } else {
            EXPECT_TRUE(Numor_Error());
            EXPECT_EQ(Numor_Error_Message(), message);
        }
        for (const auto& [key, value] : f.fields) check_field(c, key, value);
    }
}

TEST(Calibration, CellOrderBelongsToTheLastK4TRead) {
    Calibration_Record c;
    Read_Calibration_K4T(numor_data_dir + "cal_k4t_valid.txt", c);
    ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
    ASSERT_TRUE(Cell_Order());
    EXPECT_EQ(Cell_Order()->size(), 1600u);
    // Other layouts and a failed dispatch leave it alone.
    Read_Calibration_File(numor_data_dir + "cal_l6_valid.txt", "L6", c);
    Read_Calibration_File(numor_data_dir + "cal_l6_valid.txt", "K5M", c);
    ASSERT_TRUE(Cell_Order());
    EXPECT_EQ(Cell_Order()->size(), 1600u);
    Clear_Numor_Error();
}

// A K4T file of free numbers keeps the line of each position, and the line
// and word of a value it cannot read.
TEST(Calibration, K4TNamesTheLinesOfItsNumbers) {
    const auto path = std::filesystem::temp_directory_path() / "kestrel_cal_k4t_lines.txt";
    std::ofstream(path) << "K4T calibration (3)\n1.5, 2.5\n3.5\n0.9 abc 1.0\n";
    Calibration_Record c;
    Read_Calibration_K4T(path.string(), c);
    EXPECT_TRUE(Numor_Error());
    EXPECT_EQ(c.Position_Lines, (std::vector<int>{2, 2, 3}));
    EXPECT_EQ(c.Unreadable_Line, 4);
    EXPECT_EQ(c.Unreadable_Word, "abc");
    std::ofstream(path) << "K4T calibration (3)\n1.5, 2.5\n3.5\n0.9 0.8 1.0\n";
    Read_Calibration_K4T(path.string(), c);
    EXPECT_FALSE(Numor_Error()) << Numor_Error_Message();
    EXPECT_EQ(c.Position_Lines, (std::vector<int>{2, 2, 3}));
    EXPECT_EQ(c.Unreadable_Line, 0);
    Clear_Numor_Error();
    std::filesystem::remove(path);
}

// Zone bounds at the ends of the 32-bit range: an even detector's d far
// below its c activates nothing (c > d), a bound broken is refused; none
// reaches outside the cells. Line 28 of the fixture gives detectors 5 and 6.
TEST(Calibration, K8HZonesAtTheEndsOfTheIntegerRange) {
    const auto path = std::filesystem::temp_directory_path() / "kestrel_cal_zones.txt";
    std::ifstream in(numor_data_dir + "cal_k8h_three_detectors.txt");
    const std::string fixture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        std::string zone;
        bool read;
        int odd_cells, even_cells;  // active cells of detectors 5 and 6
    };
    const Case cases[] = {
        {"10 100 150 250", true, 91, 101},  // 10..100; 257-250 .. 257-150 = 7..107
        {"10 100 150 -2147483647", true, 91, 0},
        {"10 100 150 -2147483648", true, 91, 0},
        {"2147483647 100 150 250", true, 0, 101},
        {"10 100 -2147483648 250", false, 0, 0},
        {"10 2147483647 150 250", false, 0, 0},
        {"-2147483648 100 150 250", false, 0, 0},
        {"10 100 150 2147483647", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        std::string text = fixture;
        text.replace(text.find("10 100 150 250"), 14, c.zone);
        std::ofstream(path) << text;
        Calibration_Record r;
        Read_Calibration_File(path.string(), "K8H", r);
        EXPECT_EQ(Numor_Error(), !c.read);
        if (!c.read) {
            EXPECT_EQ(Numor_Error_Message(), " Problems reading active zones for Detectors in K8H Instrument");
            continue;
        }
        ASSERT_TRUE(r.Active);
        int odd = 0, even = 0;
        for (std::ptrdiff_t i = 0; i < r.Active->rows(); ++i) {
            odd += (*r.Active)(i, 4);
            even += (*r.Active)(i, 5);
        }
        EXPECT_EQ(odd, c.odd_cells);
        EXPECT_EQ(even, c.even_cells);
    }
    std::filesystem::remove(path);
}

// A word that does not read, or a value beyond a 32-bit real, refuses the
// K7R, L6 and K8H layouts wherever it stands (a count of the numbers before
// it could pass for a line of its own), and the record keeps its line and
// word for the message.
TEST(Calibration, UnreadableWordsAreRefusedWithTheirLine) {
    const auto path = std::filesystem::temp_directory_path() / "kestrel_cal_spoiled.txt";
    struct Case {
        const char* fixture;
        const char* instrument;
        int line;  // 1-based
        std::string from, to;
    };
    const Case cases[] = {
        {"cal_k7r_valid.txt", "K7R", 2, "3.0000 9.0000", "3.0000 1e39"},
        {"cal_k7r_valid.txt", "K7R", 3, "1.0100 1.0200", "1.0100 1.02x0"},
        {"cal_l6_valid.txt", "L6", 4, "40.000", "1e39"},
        {"cal_l6_valid.txt", "L6", 15, "2 17 0.95", "2 17 0.9.5"},
        {"cal_k8h_valid.txt", "K8H", 3, "1.0000 1.5000", "1.0000 nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        std::ifstream in(numor_data_dir + c.fixture);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Calibration_Record c0;
        Read_Calibration_File(numor_data_dir + c.fixture, c.instrument, c0);
        ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.from.size(), c.to);
        std::ofstream(path) << text;
        Calibration_Record r;
        Read_Calibration_File(path.string(), c.instrument, r);
        EXPECT_TRUE(Numor_Error());
        EXPECT_FALSE(Calibration_Loaded());
        EXPECT_EQ(r.Unreadable_Line, c.line);
        const std::string word = c.to.substr(c.to.rfind(' ') + 1);
        EXPECT_EQ(r.Unreadable_Word, word);
    }
    Clear_Numor_Error();
    std::filesystem::remove(path);
}

}  // namespace
