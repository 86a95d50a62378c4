// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/cif_forms.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/cif_report.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kestrel::formats;
namespace crystal = kestrel::crystal;
namespace symmetry = kestrel::symmetry;
namespace core = kestrel::core;

// Checks the lines that Cif_Template_Lines returns for modes 0 and 1, the two long forms. Each
// test builds its text afresh through form_file, so no state passes from one test to the next.
// Fixed lines are located by whole-line search and their neighbours are then checked by offset,
// which pins the order of the blocks as well as their wording. For the loops, loops_of turns the
// text into item names and value counts, so that header and row can be compared. The cell, group
// and atom are as small as possible so that the computed lines are easy to predict.
std::vector<std::string> form_file(int mode) {
    crystal::Crystal_Cell cell;
    // A cube of edge 4 has volume 4 * 4 * 4 = 64, the "64.0000" that the volume line is searched
    // for later.
    crystal::Build_Crystal_Cell({4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f}, cell);
    symmetry::Space_Group_Data g;
    // P 1 has a single operator, so the symmetry loop gets one row. A group with more operators
    // would give more values than items and break the one-row check on the loops.
    symmetry::Set_SpaceGroup("P 1", g);
    crystal::Atom_List atoms;
    crystal::Allocate_Atom_List(1, atoms);
    atoms.Atoms[0].Label = core::fixed("C1", 20);
    atoms.Atoms[0].Scatt_Symbol = core::fixed("C", 4);
    atoms.Atoms[0].Mult = 1;
    atoms.Atoms[0].Occ = 1.0f;
    std::vector<std::string> lines;
    Cif_Template_Lines(mode, "s", cell, g, atoms, lines);
    return lines;
}

// Matches the whole line, trailing blanks included. A line that is absent gives lines.size(), so a
// caller has to compare the result with the size before using it as a subscript.
std::size_t index_of(const std::vector<std::string>& lines, std::string_view s) {
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), s) - lines.begin());
}

bool has_item_starting(const std::vector<std::string>& lines, std::string_view prefix) {
    for (const std::string& l : lines) {
        // Item names inside a loop_ header are indented, so the line is trimmed before its start
        // is compared. A line shorter than the prefix yields a shorter piece and cannot match.
        const std::string_view t = core::trim(l);
        if (t.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

// Each loop_: its item names (lines whose first word begins with "_") and
// the words of the rows up to the next blank line, "loop_" or item; text
// fields count as one value.
struct Loop {
    std::vector<std::string> items;
    int values = 0;
};
std::vector<Loop> loops_of(const std::vector<std::string>& lines) {
    std::vector<Loop> loops;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k] != "loop_") continue;
        Loop loop;
        std::size_t j = k + 1;
        for (; j < lines.size() && core::trim(lines[j]).substr(0, 1) == "_"; ++j) {
            // Only the first word is kept, so a remark after the name, such as "#<--must include
            // 'x,y,z'", does not count as an item.
            std::istringstream w(lines[j]);
            std::string name;
            w >> name;
            loop.items.push_back(name);
        }
        for (; j < lines.size() && !core::is_blank(lines[j]) && lines[j] != "loop_"; ++j) {
            // The first character can be read because the loop condition has already turned blank
            // lines away.
            if (lines[j][0] == ';') {
                ++loop.values;
                // Runs on to the line that closes the text field, and the loop's own ++j then
                // steps past it. The lines ";", "?", ";" therefore add one value, not three. An
                // empty line inside the field is harmless, since index 0 of an empty string reads
                // as the null character.
                while (++j < lines.size() && lines[j][0] != ';') {}
                continue;
            }
            std::istringstream w(lines[j]);
            // A word that starts with "#" ends the row: "?  ?  # note" adds two values.
            for (std::string s; w >> s && s[0] != '#';) ++loop.values;
        }
        loops.push_back(loop);
    }
    return loops;
}

TEST(CifForms, BlocksInTheirPlacesForEachMode) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const std::vector<std::string> lines = form_file(mode);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "data_global"), 1);
        const std::size_t global = index_of(lines, "data_global");
        EXPECT_LT(global, index_of(lines, "# PROCESSING SUMMARY (IUCr Office Use Only)"));
        // The opening: the banner only in mode 0, then rule, data_global, rule.
        EXPECT_EQ(global, mode == 0 ? 5u : 1u);
        // Comparing the match with mode == 0 checks both directions: the line of 78 "#" must be
        // there in mode 0 and must not be there in mode 1.
        EXPECT_EQ(lines[0] == std::string(78, '#'), mode == 0);
        // Block A ends on the note, then the blank and the data line.
        const std::size_t data = index_of(lines, "data_s");
        EXPECT_EQ(lines[data - 2], "# data_? line below by a unique identifier.");
        EXPECT_EQ(lines[data + 2], " ");
        EXPECT_EQ(lines[data + 5], "# 5. CHEMICAL DATA");
        // Block C follows the volume line at once.
        const std::size_t volume = index_of(lines, "_cell_volume" + std::string(26, ' ') + "64.0000");
        ASSERT_LT(volume, lines.size());
        EXPECT_EQ(lines[volume + 1], "_cell_formula_units_Z                ?");
        // Picks the plain heading if it is present, otherwise the powder one. Mode 1 therefore
        // passes only if the plain heading is absent.
        EXPECT_EQ(lines[index_of(lines, "# 6. CRYSTAL DATA") == lines.size()
                            ? index_of(lines, "# 6. POWDER SPECIMEN AND CRYSTAL DATA")
                            : index_of(lines, "# 6. CRYSTAL DATA")],
                  mode == 1 ? "# 6. POWDER SPECIMEN AND CRYSTAL DATA" : "# 6. CRYSTAL DATA");
        // Block D after the atom loop, to the end of the file.
        const std::size_t atom_row = index_of(lines, " C1  0.00000  0.00000  0.00000  0.00000  1.00000 Uiso C   ");
        ASSERT_LT(atom_row, lines.size());
        EXPECT_EQ(lines[atom_row + 2], "# Note: if the displacement parameters were refined anisotropically");

        // Items of the other form are absent; the shared ones present.
        for (std::string_view p : {"_exptl_crystal_", "_cell_measurement_reflns", "_diffrn_reflns_",
                                   "_diffrn_standard", "_reflns_"})
            EXPECT_EQ(has_item_starting(lines, p), mode == 0) << p;
        EXPECT_EQ(has_item_starting(lines, "_pd_"), mode == 1);
        for (std::string_view p : {"_exptl_absorpt_", "_diffrn_radiation_", "_diffrn_source",
                                   "_diffrn_detector", "_refine_ls_", "_computing_", "_geom_bond_"})
            EXPECT_TRUE(has_item_starting(lines, p)) << p;
    }
}

TEST(CifForms, RulesPlaceholdersAndPaddedLines) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const std::vector<std::string> lines = form_file(mode);
        // Every rule 78 characters but the one before the title section.
        int long_rules = 0;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (lines[k].rfind("#==", 0) != 0) continue;
            // From the second character on there may be nothing but "=", so a trailing blank fails
            // here too.
            EXPECT_EQ(lines[k].find_first_not_of('=', 1), std::string::npos) << k;
            if (lines[k].size() == 79) {
                ++long_rules;
                EXPECT_EQ(lines[k + 2], "# 3. TITLE AND AUTHOR LIST");
            } else {
                EXPECT_EQ(lines[k].size(), 78u) << k;
            }
        }
        EXPECT_EQ(long_rules, 1);
        // A placeholder item has its "?" in column 38 or 35.
        for (const std::string& l : lines) {
            std::istringstream w(l);
            std::string name, value, extra;
            w >> name >> value;
            // Only lines of exactly two words go on. An item with a remark after its "?" has a
            // third word and is left out. "_cell_formula_units_Z" passes: 21 characters, 16 blanks
            // and the "?" make 38.
            if (name.empty() || name[0] != '_' || value != "?" || (w >> extra)) continue;
            EXPECT_TRUE(l.size() == 38 || l.size() == 35) << l;
            EXPECT_EQ(l.back(), '?') << l;
        }
        // Lines the form pads, and the last line: 35 characters, after "# "
        // each of the 32 ASCII punctuation characters once.
        for (std::string_view s : {"# may be added at this point.",
                                   "# abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"})
            EXPECT_EQ(lines[index_of(lines, std::string(s) + std::string(78 - s.size(), ' '))].size(), 78u);
        EXPECT_EQ(lines[index_of(lines, "# Additional structures (last six sections and associated data_? identifiers) ")].size(), 78u);
        const std::string& last = lines.back();
        // 2 + 32 + 1 = 35: the opening "# ", the punctuation and one closing blank. The assertion
        // must come first, because the iterators below step over both ends.
        ASSERT_EQ(last.size(), 35u);
        EXPECT_EQ(last.substr(0, 2), "# ");
        const std::string punct = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
        // A multiset leaves the order free but still fails on a character that is missing or
        // repeated.
        std::multiset<char> got(last.begin() + 2, last.end() - 1);
        EXPECT_EQ(got, std::multiset<char>(punct.begin(), punct.end()));
        EXPECT_EQ(last.back(), ' ');
        EXPECT_EQ(lines[index_of(lines, "    _publ_author_address") + 1],
                  "?" + std::string(35, ' ') + "#<--'Last name, first name' ");
    }
}

TEST(CifForms, LoopRowsHoldOnePlaceholderPerItem) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const std::vector<Loop> loops = loops_of(form_file(mode));
        std::vector<std::size_t> widths;
        for (const Loop& l : loops) {
            widths.push_back(l.items.size());
            // Equality means exactly one row per loop. The atom row has label, three coordinates,
            // U, occupancy, type and symbol: 8 values for 8 items.
            EXPECT_EQ(l.values, static_cast<int>(l.items.size())) << l.items[0];
        }
        // In file order: authors, atom types, symmetry, [standards], atom
        // sites, bonds, contacts, angles, torsions, hydrogen bonds.
        const std::vector<std::size_t> expected =
            mode == 0 ? std::vector<std::size_t>{3, 6, 1, 3, 8, 6, 6, 8, 10, 11}
                      : std::vector<std::size_t>{3, 6, 1, 8, 6, 6, 8, 10, 11};
        EXPECT_EQ(widths, expected);
    }
    // The geometry loops' header layouts.
    const std::vector<std::string> lines = form_file(0);
    // The width is that of the whole line, padding included: "_geom_angle" has 11 characters and
    // needs 19 blanks to reach 30.
    for (auto [name, width] : {std::pair<std::string_view, std::size_t>{"    _geom_bond_atom_site_label_1", 34},
                               {"    _geom_contact_distance", 36}, {"_geom_angle", 30},
                               {"_geom_torsion", 32}, {"_geom_hbond_publ_flag", 30}})
        EXPECT_LT(index_of(lines, std::string(name) + std::string(width - name.size(), ' ')), lines.size())
            << name;
    EXPECT_LT(index_of(lines, "    ?   ?   ?   ?   ?   ?"), lines.size());
    EXPECT_LT(index_of(lines, "?   ?   ?   ?   ?   ?   ?   ?   ?   ?   ?"), lines.size());
}

TEST(CifForms, VerbatimLinesOfThePowderForm) {
    const std::vector<std::string> lines = form_file(1);
    const std::size_t k = index_of(lines, "_pd_spec_size_equat               ?       # parallel to ");
    ASSERT_LT(k, lines.size());
    // The continued remark starts under the "#" of the line above: 19 characters of name, 15
    // blanks, the "?" and 7 blanks put 42 characters before it. The pairs below follow the same
    // rule with 41 and 37.
    EXPECT_EQ(lines[k + 1], std::string(42, ' ') + "# scattering vector");
    EXPECT_EQ(lines[k + 2], std::string(42, ' ') + "# in transmission");
    const std::size_t p = index_of(lines, "# prepared is in kPa.  The temperature of preparation is in K.        ");
    ASSERT_LT(p, lines.size());
    EXPECT_EQ(lines[p].size(), 70u);
    const std::size_t s = index_of(lines, "_pd_meas_scan_method                 ?   # options are 'step', 'cont',");
    ASSERT_LT(s, lines.size());
    EXPECT_EQ(lines[s + 1], std::string(41, ' ') + "# 'tof', 'fixed' or");
    const std::size_t b = index_of(lines, "_pd_block_diffractogram_id        ?  # The id used for the block containing");
    ASSERT_LT(b, lines.size());
    EXPECT_EQ(lines[b + 1], std::string(37, ' ') + "# the powder pattern profile (section 11).");
    const std::size_t a = index_of(lines, "_publ_section_abstract");
    EXPECT_EQ(lines[a + 2], ";" + std::string(10, ' '));
}

}  // namespace
