// The report of the refined non-atomic items: the listing of a hand-built
// fixture against golden text written independently of the format layer by
//   /usr/bin/python3 apps/coolsearch/codes/tests/data/nonatomic_golden.py
// (fields put into a line buffer at their columns with Python's % formats),
// and the cases that write nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "refcodes.hpp"
#include "report_capture.hpp"

namespace kestrel::coolsearch {
namespace {

using report_testing::expect_golden;
using report_testing::read_lines;
using report_testing::Report_Capture_Test;

void add_param(const char* name, float value, float low, float high, float step, int condition,
               int owner) {
    RefParam_List& p = refcode_module().params;
    const auto k = static_cast<std::size_t>(p.RefParam_Count++);
    p.Param_Name[k] = core::fixed(name, Param_Name_Length);
    p.Param_Value[k] = value;
    p.Param_Bounds[k] = {low, high, step};
    p.Param_Condition[k] = condition;
    p.Param_Owner[k] = owner;
}

// The fixture of nonatomic_golden.py: ten items, five parameters.
NonAtomic_Param_List nonatomic_fixture() {
    refcode_module() = Refcode_Module{};
    Reset_Refcode_Arrays(10);
    add_param("Scalef", 1.25f, 0.5f, 2.0f, 0.01f, 1, 1);
    add_param("Cell-a", 5.4307f, 5.3f, 5.6f, 0.001f, 0, 2);
    add_param("Cell-c", 7.1234f, 7.0f, 7.3f, 0.002f, 0, 4);
    add_param("Up", 0.0123f, -0.1f, 0.1f, 0.001f, 0, 8);
    add_param("Background_point_123", 12345.6f, 100.0f, 200.0f, 1.5f, 12, 9);
    const struct {
        const char* name;
        int code;
        float multiplier;
    } items[] = {{"Scalef", 1, 1},   {"Cell-a", 2, 1},  {"Cell-b", 2, 1},
                 {"Cell-c", 3, 1},   {"C-alpha", 0, 0}, {"C-beta", 0, 0},
                 {"C-gamma", -1, 1}, {"Up", 4, -0.5f},  {"Background_point_123", 5, 2},
                 {"Zero", 0, 0}};
    NonAtomic_Param_List list;
    for (const auto& it : items) {
        NonAtomic_Param p;
        p.Name = core::fixed(it.name, Param_Name_Length);
        p.Code = it.code;
        p.Multiplier = it.multiplier;
        list.Items.push_back(p);
    }
    list.Count = static_cast<int>(list.Items.size());
    return list;
}

class NonAtomic_Report_Test : public Report_Capture_Test {
  protected:
    std::vector<std::string> report(const NonAtomic_Param_List& list) {
        return captured([&](int unit) { Print_NonAtomic_Refinable_Params(list, unit); });
    }
};

// Every field at its column; the heading's count is the number of items (10),
// not of parameters (5); uncoded items and a negative code give no row; a
// 20-character name keeps columns 5-15 and 19-24, the parameter's name its
// first 12 characters, and 12345.6 overflows f8.4 into asterisks.
TEST_F(NonAtomic_Report_Test, TheFixtureMatchesTheGoldenListing) {
    const std::vector<std::string> lines = report(nonatomic_fixture());
    const std::vector<std::string> expected =
        read_lines(std::filesystem::path(COOLSEARCH_CODES_TEST_DATA) / "nonatomic_report.txt");
    ASSERT_EQ(expected.size(), 11u);
    EXPECT_EQ(lines, expected);
}

// No parameter in use: nothing at all, whatever the items say.
TEST_F(NonAtomic_Report_Test, NothingWithoutParameters) {
    NonAtomic_Param_List list = nonatomic_fixture();
    refcode_module().params.RefParam_Count = 0;
    EXPECT_TRUE(report(list).empty());
}

// Parameters but no coded item: the heading block alone.
TEST_F(NonAtomic_Report_Test, HeadingAloneWithoutCodedItems) {
    NonAtomic_Param_List list = nonatomic_fixture();
    for (NonAtomic_Param& p : list.Items) p.Code = 0;
    const std::vector<std::string> lines = report(list);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], " => Non-atomic refinable Parameters:    10");
}

}  // namespace
}  // namespace kestrel::coolsearch
