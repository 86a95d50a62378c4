// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/reflection_print.hpp"

#include "kestrel/core/units.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kestrel::crystal {
namespace {

Reflection refl(Hkl h, int mult, float s, float fobs, float sfobs, float fc) {
    Reflection r;
    r.H = h;
    r.Mult = mult;
    r.S = s;
    r.Fobs = fobs;
    r.SFobs = sfobs;
    r.Fc = fc;
    r.Aux1 = 99.0f;  // not printed
    return r;
}

Reflection_List three() {
    Reflection_List l;
    l.Num_Refs = 3;
    l.Refs = {refl({1, 0, 0}, 6, 0.125f, 10.0f, 0.5f, 12.5f),
              refl({-2, 1, 3}, 24, 0.3f, 123.456f, 1.25f, 120.0f),
              refl({10000, -1000, 5}, 100000, 0.5f, 0.0f, 0.0f, 1.0e7f)};
    return l;
}

// Written out from the layout: 3I4, I5, 5F12.5 (77 columns).
//  1: Delta = 10 - 12.5 = -2.5.
//  2: 123.456f prints 123.45600; Delta = 123.456f - 120 = 3.4560013 -> 3.45600.
//  3: 10000 and -1000 need 5 columns, 100000 six, 1e7 with 5 decimals 14:
//     their fields fill with asterisks.
// gfortran 12, write(*,'(3i4,i5,5f12.5)') of the same values (reals as
// real(4)), prints these three lines character for character.
const std::vector<std::string> three_lines = {
    "   1   0   0    6     0.12500    10.00000     0.50000    12.50000    -2.50000",
    "  -2   1   3   24     0.30000   123.45600     1.25000   120.00000     3.45600",
    "********   5*****     0.50000     0.00000     0.00000************************",
};

std::vector<std::string> tail(std::string_view count, std::string_view max_line, std::string_view min_line) {
    return {" ", " ", std::string(count), std::string(max_line), std::string(min_line), " "};
}

TEST(ReflectionListInfo, ThreeReflectionsColumnByColumn) {
    std::vector<std::string> r;
    Reflection_List_Info_Records(three(), std::nullopt, r);
    std::vector<std::string> expected = {
        "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)",
        "    " + std::string(49, '='),
        "",
        "   H   K   L   Mult  SinTh/Lda    |Fobs|      SFobs        |Fc|       Delta",
        "",
    };
    expected.insert(expected.end(), three_lines.begin(), three_lines.end());
    // Extremes: h 10000 (****) and -2, k 1 and -1000 (****), l 5 and 0.
    for (const std::string& l : tail(" => Number of Reflections:      3",
                                     " => H_max: ****    K_max:    1    L_max:    5",
                                     " => H_min:   -2    K_min: ****    L_min:    0"))
        expected.push_back(l);
    EXPECT_EQ(r, expected);
    for (int i = 5; i < 8; ++i) EXPECT_EQ(r[i].size(), 77u);
}

TEST(ReflectionListInfo, TitlesByMode) {
    std::vector<std::string> r;
    const Reflection_List l = three();
    // Given a mode: two empty lines first. "NUC" and "nuc" name neutrons,
    // "Nuc" and anything else X-rays.
    for (const char* mode : {"NUC", "nuc", "NUCLEAR"}) {
        Reflection_List_Info_Records(l, mode, r);
        ASSERT_GE(r.size(), 4u);
        EXPECT_EQ(r[0], "");
        EXPECT_EQ(r[1], "");
        EXPECT_EQ(r[2], "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NEUTRONS)") << mode;
        EXPECT_EQ(r[3], "    " + std::string(51, '='));
        EXPECT_EQ(r[9], three_lines[2]);
    }
    for (const char* mode : {"Nuc", "XRA", "", "nu"}) {
        Reflection_List_Info_Records(l, mode, r);
        EXPECT_EQ(r[0], "");
        EXPECT_EQ(r[2], "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)") << mode;
        EXPECT_EQ(r[3], "    " + std::string(49, '='));
    }
}

TEST(ReflectionListInfo, EmptyAndShortLists) {
    std::vector<std::string> r;
    // No records: the extremes keep their starting values, too wide for I4.
    Reflection_List empty;
    Reflection_List_Info_Records(empty, std::nullopt, r);
    ASSERT_EQ(r.size(), 11u);
    const std::vector<std::string> end(r.end() - 6, r.end());
    EXPECT_EQ(end, tail(" => Number of Reflections:      0", " => H_max: ****    K_max: ****    L_max: ****",
                        " => H_min: ****    K_min: ****    L_min: ****"));
    // A count beyond the records held: the records held are listed, the count
    // as given.
    Reflection_List short_list = three();
    short_list.Num_Refs = 7;
    Reflection_List_Info_Records(short_list, std::nullopt, r);
    ASSERT_EQ(r.size(), 14u);
    EXPECT_EQ(r[7], three_lines[2]);
    EXPECT_EQ(r[10], " => Number of Reflections:      7");
    // Fewer counted than held: extremes still over every record.
    short_list.Num_Refs = 1;
    Reflection_List_Info_Records(short_list, std::nullopt, r);
    ASSERT_EQ(r.size(), 12u);
    EXPECT_EQ(r[5], three_lines[0]);
    EXPECT_EQ(r[9], " => H_max: ****    K_max:    1    L_max:    5");
}

TEST(ReflectionListInfo, WritesTheRecordsToTheUnit) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("refl_list_" + std::to_string(::getpid()) + ".lis");
    const int unit = 76;
    ASSERT_EQ(core::unit_open(unit, path.string(), core::Open_Status::Replace, core::Open_Action::Write), 0);
    Write_Reflection_List_Info(three(), unit, "NUC");
    ASSERT_EQ(core::unit_close(unit), 0);
    std::vector<std::string> expected, got;
    Reflection_List_Info_Records(three(), "NUC", expected);
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) got.push_back(l);
    std::filesystem::remove(path);
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace kestrel::crystal
