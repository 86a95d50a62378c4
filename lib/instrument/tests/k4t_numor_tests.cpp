// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/k4t_numor.hpp"
#include "numor_expectations.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using namespace kestrel::instrument;
namespace core = kestrel::core;
using numor_test::numor_data_dir;

// Looks up a real-valued block by the name used in the expectation keys. The map is rebuilt on
// each call because it holds addresses inside this particular info, so the result lives no longer
// than info does. An unknown name gives nullptr, which check_field reports as a failure.
const Numor_Real_Block* real_block(const Numor_Info_Record& info, const std::string& name) {
    const std::map<std::string, const Numor_Real_Block*> blocks = {
        {"Optics_Reactor", &info.Optics_Reactor}, {"Mono_Motors", &info.Mono_Motors},
        {"Diffr_Motors", &info.Diffr_Motors},     {"Detector_DAS", &info.Detector_DAS},
        {"Acq_Params", &info.Acq_Params},         {"Sample_Status", &info.Sample_Status},
        {"Spare_Block", &info.Spare_Block}};
    const auto it = blocks.find(name);
    return it == blocks.end() ? nullptr : it->second;
}

// A block's N agrees with its lists: N values, and N labels (one for the counts).
template <class Block>
void expect_consistent(const Block& b, std::size_t labels) {
    EXPECT_EQ(b.Values.size(), static_cast<std::size_t>(b.N));
    // With N of 0 the label list must be empty too, even for the counts, whose caller passes 1.
    EXPECT_EQ(b.Labels.size(), b.N > 0 ? labels : 0u);
}

// Checks one expected key against the record. A key is a text field's name, Numor, or a block name
// and a part joined by the last underscore. A failed ASSERT leaves only this function, so the
// caller goes on to the next key.
void check_field(const Numor_Info_Record& info, const std::string& key, const std::string& value) {
    SCOPED_TRACE(key);
    const std::string text = numor_test::unescape(value);
    // Whole names are tried before any split, since Experiment_Name has an underscore and would
    // otherwise be taken for a block called Experiment.
    const std::map<std::string, const std::string*> texts = {
        {"Instrument", &info.Instrument}, {"Experiment_Name", &info.Experiment_Name},
        {"Date", &info.Date}, {"Title", &info.Title}};
    if (auto t = texts.find(key); t != texts.end()) {
        EXPECT_EQ(std::string(core::trim_right(*t->second)), text);
        return;
    }
    if (key == "Numor") {
        EXPECT_EQ(info.Numor, std::stoi(text));
        return;
    }
    // The last underscore counts because block names contain underscores themselves:
    // Sample_Status_N is part N of Sample_Status, not of Sample.
    const std::size_t us = key.rfind('_');
    const std::string block = key.substr(0, us);
    const auto k = numor_test::split_key(key.substr(us + 1));
    // Keys count from 1, so index 3 reads element 2; a key without an index means the first
    // element.
    const std::size_t i = k.index.empty() ? 0 : static_cast<std::size_t>(k.index[0] - 1);
    const auto label_at = [&](const std::vector<std::string>& labels) {
        ASSERT_LT(i, labels.size());
        // Labels keep their padding to the fixed length, so the size is checked before the blanks
        // are trimmed for the comparison.
        EXPECT_EQ(labels[i].size(), Numor_Label_Length);
        EXPECT_EQ(std::string(core::trim_right(labels[i])), text);
    };
    // Sample values are texts, compared without trailing blanks rather than as numbers.
    if (block == "Sample") {
        const auto& s = info.Sample_Info;
        expect_consistent(s, static_cast<std::size_t>(s.N));
        if (k.name == "N") EXPECT_EQ(s.N, std::stoi(text));
        else if (k.name == "Label") label_at(s.Labels);
        else {
            ASSERT_LT(i, s.Values.size());
            EXPECT_EQ(std::string(core::trim_right(s.Values[i])), text);
        }
        return;
    }
    if (block == "Counts" || block == "Acq_Flags") {
        const auto& c = block == "Counts" ? info.Counts_Info : info.Acq_Flags;
        // These two blocks hold integers, compared exactly, and share one label however many
        // values there are.
        expect_consistent(c, 1);
        if (k.name == "N") EXPECT_EQ(c.N, std::stoi(text));
        else if (k.name == "Labels") EXPECT_EQ(c.Labels.size(), std::stoul(text));
        else if (k.name == "Label") label_at(c.Labels);
        else {
            ASSERT_LT(i, c.Values.size());
            EXPECT_EQ(c.Values[i], std::stoi(text));
        }
        return;
    }
    const Numor_Real_Block* b = real_block(info, block);
    // Must stop here on an unknown block, as the next line dereferences b.
    ASSERT_NE(b, nullptr) << "no such field";
    expect_consistent(*b, static_cast<std::size_t>(b->N));
    if (k.name == "N") EXPECT_EQ(b->N, std::stoi(text));
    else if (k.name == "Label") label_at(b->Labels);
    else {
        ASSERT_LT(i, b->Values.size());
        // The tolerance is absolute up to 1 and relative above: 1e-5 for 0.5, but 2.5e-3 for 250.
        EXPECT_NEAR(b->Values[i], std::stod(text), 1e-5 * std::max(1.0, std::fabs(std::stod(text))));
    }
}

TEST(K4TInfo, FixturesGiveTheirValuesAndMessages) {
    const auto fixtures = numor_test::load_numor_expectations("k4t_info_expected.txt");
    // Keeps an empty or shortened expectation list from passing with little or nothing checked.
    ASSERT_GE(fixtures.size(), 10u);
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.file);
        const std::string path = numor_data_dir + f.file;
        Numor_Info_Record info;
        info.Numor = 5;
        // Raised before each read so that a successful one has to lower the flag itself.
        Set_Numor_Error("left over from an earlier call");
        Read_Numor_K4T(path, info);
        const std::string message = numor_test::expected_message(f.message, path);
        if (message.empty()) {
            EXPECT_FALSE(Numor_Error()) << Numor_Error_Message();
            // The reader clears the flag only.
            EXPECT_EQ(Numor_Error_Message(), "left over from an earlier call");
        } else {
            EXPECT_TRUE(Numor_Error());
            EXPECT_EQ(Numor_Error_Message(), message);
        }
        // Fields are checked after a failed read as well, so a fixture can state what the record
        // holds then.
        for (const auto& [key, value] : f.fields) check_field(info, key, value);
    }
    // The error state is shared by the module and would otherwise carry over into later tests of
    // the same process.
    Clear_Numor_Error();
}

}  // namespace
