// SPDX-License-Identifier: GPL-3.0-or-later
// The labelled coefficient lines: every line's labels are the words of its
// header in order (the header's words up to the Laue class in brackets; the
// size model 21's "Y64-+" standing for Y64-), one label per slot, and the
// slots of a model run without a gap from the family's first slot (the
// shift model's fourth-rank coefficients from slot 70).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kestrel/engine/control_writer/coefficient_labels.hpp"

namespace {

using namespace kestrel::engine;

std::vector<std::string> header_words(std::string_view header) {
    std::istringstream in{std::string(header.substr(1))};
    std::vector<std::string> w;
    std::string word;
    while (in >> word && word[0] != '(') w.push_back(word);
    return w;
}

void check_lines(std::span<const Coefficient_Line> lines, int first_slot, const std::string& what) {
    ASSERT_FALSE(lines.empty()) << what;
    int next = first_slot;
    for (const Coefficient_Line& l : lines) {
        EXPECT_EQ(l.Header.substr(0, 1), "!") << what;
        const std::vector<std::string> words = header_words(l.Header);
        ASSERT_EQ(words.size(), l.Labels.size()) << what << " \"" << l.Header << "\"";
        for (std::size_t k = 0; k < words.size(); ++k) {
            const std::string label(l.Labels[k]);
            EXPECT_TRUE(words[k] == label || words[k] == label + "+") << what << ": " << words[k] << " / " << label;
        }
        // Shift models: the second line starts the fourth-rank block at slot 70.
        if (next < 70 && first_slot == 64 && &l != &lines.front()) next = 70;
        EXPECT_EQ(l.First_Slot, next) << what;
        next = l.First_Slot + static_cast<int>(l.Labels.size());
        EXPECT_FALSE(l.Value_Format.empty());
        EXPECT_FALSE(l.Code_Format.empty());
    }
}

TEST(Coefficient_Labels, EveryModelsLinesNameItsSlots) {
    for (int m : {101, 102, -102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114})
        check_lines(Shift_Coefficient_Lines(m), 64, "ModS " + std::to_string(m));
    for (int z = 15; z <= 22; ++z) {
        check_lines(Harmonic_Size_Lines(z), 51, "Size-Model " + std::to_string(z));
        EXPECT_EQ(Harmonic_Size_Lines(-z).data(), Harmonic_Size_Lines(z).data());
    }
    for (int m : {-2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})
        check_lines(Quartic_Strain_Lines(m), 18, "Strain-Model " + std::to_string(m));
    for (int m : {0, 100, 115, -101})
        EXPECT_TRUE(Shift_Coefficient_Lines(m).empty()) << m;
    for (int z : {0, 14, 23, 30}) EXPECT_TRUE(Harmonic_Size_Lines(z).empty()) << z;
    for (int m : {0, -1, 15}) EXPECT_TRUE(Quartic_Strain_Lines(m).empty()) << m;
}

}  // namespace
