// SPDX-License-Identifier: GPL-3.0-or-later
// Options 3, 4, 5 and 9 of the space-group menu: a group built from
// generators (its report, its Hall symbol), the comparison of two groups, and
// a group from a line of generators put in a new setting. Every group is
// built, named and compared by the symmetry library.
#include <optional>
#include <string>
#include <vector>

#include "generators.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/symmetry/generator_table.hpp"
#include "kestrel/symmetry/group_report.hpp"
#include "kestrel/symmetry/identify_group.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/setting_change.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"
#include "kestrel/symmetry/symmetry_elements.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "symcon_options.hpp"

namespace kestrel::symcon {

namespace {

using symmetry::Space_Group_Data;

// The questions of one use of the generator dialogue.
struct Dialogue_Texts {
    // Answered with one character that is upper-cased, so y and Y both choose the table; anything
    // else, an empty answer included, leads to the typed generators.
    std::string_view table_question;
    std::string_view symbol_question;
    // Serves twice: as the length of the blank symbol used when generators are typed, and as the
    // limit on the answer when a symbol is asked for.
    int symbol_width;
    std::string_view count_question;
};

constexpr Dialogue_Texts option3_texts{" Generators from International Tables ?(Y/[N]): ",
                                       " Give the space group symbol: ", 30,
                                       " Give the number of generators (max 10): "};
// Differs from the texts of option 3 in the symbol question alone, which here offers a number as
// well.
constexpr Dialogue_Texts option4_texts{" Generators from International Tables ?(Y/[N]): ",
                                       " Give the number or the space group symbol : ", 30,
                                       " Give the number of generators (max 10): "};
// SET1 and SET2 are asked one after the other on one screen, so each question names the set it
// belongs to.
constexpr Dialogue_Texts set1_texts{" Generators from International Tables SET1 ?(Y/[N]): ",
                                    " Give the space group symbol (SET1)  : ", 20,
                                    " Give the number of generators SET 1 (max 10): "};
constexpr Dialogue_Texts set2_texts{" Generators from International Tables SET2 ?(Y/[N]): ",
                                    " Give the space group symbol (SET2)  : ", 20,
                                    " Give the number of generators SET 2 (max 10): "};

// What the dialogue ended with: a group, the answer that leaves the option
// (a count of 0), or a failure already shown, after which the option draws
// its screen again.
enum class Dialogue_End { Built, Leave, Again };

// The library's message, without its trailing blanks, then the wait.
void show_failure(Symcon_Screen& screen, std::string_view message) {
    screen.Line(core::trim_right(message));
    screen.Wait();
}

// Two ways lead to one build: the generators come from the table for a symbol, or are typed one by
// one. The group is to be used only when the result is Built; after Leave it has not been touched,
// and after Again either no build was tried or the build failed.
Dialogue_End generator_dialogue(Symcon_Screen& screen, const Dialogue_Texts& texts, Space_Group_Data& group) {
    const std::string answer = core::Upper_Case(screen.Ask(texts.table_question, 1));
    // Stays blank when the generators are typed, so the build below then rests on the generators
    // and their count.
    std::string symbol(static_cast<std::size_t>(texts.symbol_width), ' ');
    std::vector<std::string> generators;
    int count = 0;
    if (answer == "Y") {
        symbol = screen.Ask(texts.symbol_question, texts.symbol_width);
        // A blank field of 140 characters that the table look-up fills with all the generators as
        // one text, split further down.
        std::string table_text(140, ' ');
        symmetry::Generators_From_Table(symbol, table_text);
        // The table look-up reports through its own flag and message, not through Symmetry_Error,
        // and must be tested before the text is split.
        if (symmetry::Spgr_Tables_Error_Flag()) {
            screen.Line(" => " + std::string(core::trim_right(symmetry::Spgr_Tables_Error_Message())));
            screen.Free_Line(" ");
            screen.Wait();
            return Dialogue_End::Again;
        }
        generators = Split_Table_Generators(table_text);
        count = static_cast<int>(generators.size());
        for (int i = 0; i < count; ++i)
            screen.Line(Generator_Line(i + 1, generators[static_cast<std::size_t>(i)]));
    } else {
        screen.Free_Line(" ");
        screen.Prompt(texts.count_question);
        // Zero is the only count that leaves the option. The test comes before the cap and the
        // loop, so a zero never reaches the build.
        count = screen.Read_Free_Integer();
        if (count == 0) return Dialogue_End::Leave;
        // A count above the limit is lowered without a message, and only that many generators are
        // asked for.
        count = std::min(count, Max_Generators);
        // A negative count asks for no generator; the library refuses it.
        for (int i = 1; i <= count; ++i)
            generators.push_back(
                screen.Ask(" -> Give the generator number " + std::to_string(i) + ": ", Generator_Text_Length));
    }
    // Both ways meet here with the same "GEN" mode. The count is passed beside the list; for a
    // negative typed count the list is empty and the count still negative.
    symmetry::Set_SpaceGroup(symbol, group, generators, count, "GEN");
    if (symmetry::Symmetry_Error()) {
        show_failure(screen, symmetry::Symmetry_Error_Message());
        return Dialogue_End::Again;
    }
    return Dialogue_End::Built;
}

void write_report(Symcon_Screen& screen, const Space_Group_Data& group) {
    std::vector<std::string> records;
    symmetry::SpaceGroup_Report_Records(group, true, records);
    screen.Lines(records);
}

}  // namespace

// A failure draws the screen again, whereas one successful report ends the option.
void Symcon_Group_From_Generators(Symcon_Screen& screen, Symcon_State&) {
    for (;;) {
        screen.Clear();
        screen.Lines({" ", "     GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ",
                      "     Space Group from Generators (Jones Faithful representation)",
                      " ===================================================================", " ", " "});
        // Declared inside the loop, so that a retry starts from a fresh group and keeps nothing of
        // a failed build.
        Space_Group_Data group;
        const Dialogue_End end = generator_dialogue(screen, option3_texts, group);
        if (end == Dialogue_End::Leave) return;
        if (end == Dialogue_End::Again) continue;
        write_report(screen, group);
        screen.Free_Line(" ");
        screen.Wait();
        return;
    }
}

void Symcon_Hall_From_Generators(Symcon_Screen& screen, Symcon_State&) {
    for (;;) {
        screen.Clear();
        screen.Lines({" ", "     GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ", "     Hall Symbol from a set of Generators",
                      " ============================================", " ", " "});
        Space_Group_Data group;
        const Dialogue_End end = generator_dialogue(screen, option4_texts, group);
        if (end == Dialogue_End::Leave) return;
        if (end == Dialogue_End::Again) continue;
        // The Hall symbol derived from the group's own operators; the setting
        // table must be loaded for the look-up (the build loads it).
        const std::string table_hall = group.Hall_Symbol;
        // Replaces group.Hall_Symbol, possibly with blanks, which is why the builder's symbol is
        // copied before this call and not after it.
        symmetry::Identify_Group_By_Hall_Symbol(group);
        if (symmetry::Symmetry_Error()) {
            show_failure(screen, symmetry::Symmetry_Error_Message());
            continue;
        }
        // Hall's rules cannot write a few table settings (those whose table
        // symbol carries an origin shift, such as P 31 1 2): the derivation
        // then leaves the symbol blank. The builder has already named such a
        // group by the table row whose operators it has, and that row's
        // symbol builds exactly the group.
        if (core::is_blank(group.Hall_Symbol) && !core::is_blank(table_hall)) group.Hall_Symbol = table_hall;
        // At this point the symbol is the derived one, else the builder's, else blank; the last
        // case gets a sentence instead of a symbol.
        screen.Free_Line(" ");
        // A group in none of the table's settings (an origin or axes of its
        // own) gets no symbol from the derivation: a blank is no answer.
        if (core::is_blank(group.Hall_Symbol))
            screen.Free_Line("  No Hall Symbol could be derived for the group of these generators");
        else
            screen.Free_Line("  Calculated Hall Symbol : " + core::fixed(group.Hall_Symbol, 16));
        screen.Free_Line(" ");
        screen.Wait();
        return;
    }
}

// The first group is built from generators in both options; the answer decides only how the second
// is made. Unlike options 3 and 4, the loop goes on after a result, so several pairs can be
// compared until an empty answer or a count of 0.
void Symcon_Compare_Groups(Symcon_Screen& screen, Symcon_State&) {
    for (;;) {
        screen.Clear();
        screen.Lines({" ", "     GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ", "       Comparison of Two Space Groups",
                      "   ======================================", " ", " ", " [1] Generators <-> Generators",
                      " [2] Generators <-> International Tables", " "});
        const std::string answer = screen.Ask(" OPTION: ", 1);
        // Tested before the option check, which an empty answer would also fail: it would then
        // count as a wrong option and never leave.
        if (Is_Empty(answer)) return;
        if (answer != "1" && answer != "2") {
            screen.Free_Line(" Wrong Option");
            continue;
        }
        Space_Group_Data first, second;
        Dialogue_End end = generator_dialogue(screen, set1_texts, first);
        if (end == Dialogue_End::Leave) return;
        if (end == Dialogue_End::Again) continue;
        screen.Free_Line(" ");
        if (answer == "1") {
            end = generator_dialogue(screen, set2_texts, second);
            if (end == Dialogue_End::Leave) return;
            // A failure in the second set goes back to the option question, so the first group is
            // dropped and must be given again.
            if (end == Dialogue_End::Again) continue;
        } else {
            const std::string typed = screen.Ask(" Space Group SET2 (HM/Hall/Num): ", 80);
            if (Is_Empty(typed)) return;
            const std::optional<Table_Group_Choice> choice = Find_Table_Group(Left_Adjust(typed));
            if (!choice) continue;  // not in the settings table: the screen again, no message
            // No generators and no count are passed: the group is built from the symbol found in
            // the settings table, with the option found beside it in place of "GEN".
            symmetry::Set_SpaceGroup(choice->symbol, second, std::nullopt, std::nullopt, choice->option);
            if (symmetry::Symmetry_Error()) {
                show_failure(screen, symmetry::Symmetry_Error_Message());
                continue;
            }
        }
        const bool equal = symmetry::Equal_Space_Groups(first, second);
        screen.Free_Line(" ");
        screen.Free_Line(equal ? "  These Space Groups are EQUAL" : "  These Space Groups are NOT EQUAL");
        screen.Free_Line(" ");
        screen.Wait();
    }
}

// One pass builds the group, reports it in the setting of its generators, then reads a
// transformation and lists the centring vectors and operators of the changed group. A failure at
// any of these steps starts again from the generators.
void Symcon_Nonconventional_Group(Symcon_Screen& screen, Symcon_State&) {
    for (;;) {
        screen.Clear();
        screen.Lines({" ", "                  GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ",
                      "                Generation of Non-standard Space Groups     ",
                      "     Provided generators should be in string form separated by ';' and",
                      " Tranformations in form: m1a+m2b+m3c, m4a+m5b+m6c, m7a+m8b+m9c ; t1,t2,t3",
                      " ==========================================================================", " ", " "});
        const std::string line = screen.Ask(" Give the string with generators: ", 200);
        if (Is_Empty(line)) return;
        const std::vector<std::string> generators = Split_Generator_Line(Left_Adjust(line));
        Space_Group_Data group;
        // The symbol is blank because the generators alone define the group; their count is the
        // number of pieces the line was split into.
        symmetry::Set_SpaceGroup("  ", group, generators, static_cast<int>(generators.size()), "GEN");
        if (symmetry::Symmetry_Error()) {
            show_failure(screen, symmetry::Symmetry_Error_Message());
            continue;
        }
        write_report(screen, group);
        screen.Wait();

        std::string setting = screen.Ask(" Give the string with setting transformation: ", 90);
        // An empty answer stands for the identity here and does not leave at once, unlike the
        // empty answer to the generator question.
        if (Is_Empty(setting)) setting = "a,b,c;0,0,0";
        setting = core::Strip_Blanks(setting);
        // The comparison is of text, not of values: an identity written as 1a,1b,1c;0,0,0 does not
        // match and goes on through the transformation. A match ends the option, since the report
        // above already shows the group.
        if (core::trim_right(setting) == "a,b,c;0,0,0") {
            screen.Wait();
            return;
        }
        core::Mat3<float> matrix{};
        core::Vec3<float> origin{};
        core::Read_Setting_Transformation(setting, matrix.view(), origin);
        // Reading the transformation sets the text library's error flag, so Symmetry_Error would
        // not show this failure. The matrix and origin are used only once this test has passed.
        if (core::Text_Error_Flag()) {
            show_failure(screen, core::Text_Error_Message());
            continue;
        }
        // The changed group has a type of its own, with lists whose sizes are checked below before
        // they are indexed.
        symmetry::Space_Group_Dyn changed;
        symmetry::Setting_Change_NonConv(matrix, origin, group, changed);
        if (symmetry::Symmetry_Error()) {
            show_failure(screen, symmetry::Symmetry_Error_Message());
            continue;
        }
        screen.Line(" => Setting: " + std::string(core::trim_right(changed.Setting_Type)));
        const int centrings =
            std::min(changed.Centring_Count, static_cast<int>(changed.Centring_Vectors.size()));
        // Entry 0 is passed over and the printed number is the index itself: with a count of 4 the
        // lines are numbered 1 to 3. The upper bound is the smaller of the count and the stored
        // size, so the index stays inside the list.
        for (int k = 1; k < centrings; ++k) {
            std::string fraction(90, ' ');
            core::Vector_To_Fraction_Text_Wide(changed.Centring_Vectors[static_cast<std::size_t>(k)], fraction);
            std::string text = "   Lattice centring vector # ";
            core::put_int(text, k, 3);
            text += "   ";
            text += core::trim_right(fraction);
            screen.Line(text);
        }
        const int operators =
            std::min(changed.General_Multiplicity, static_cast<int>(changed.Operator_Texts.size()));
        // Here the numbers start at 1 and the index is one less, so operator 1 is entry 0 and none
        // is skipped.
        for (int n = 1; n <= operators; ++n) {
            const std::string text = core::fixed(changed.Operator_Texts[static_cast<std::size_t>(n - 1)], 50);
            bool proper = false;
            std::string description(40, ' ');
            symmetry::Sym_Element_From_Text(text, proper, &description);
            if (proper) {
                // For an operator flagged proper the first description is thrown away and the
                // field widened from 40 to 80 blanks, ready for the text of the second call; other
                // operators keep the first description.
                description.assign(80, ' ');
                symmetry::Sym_Op_Text_Symbol(text, description);
            }
            screen.Line(Symm_Op_Line(n, text, description));
        }
        // The describing calls in the loop are not tested for errors. Clearing the shared state
        // here keeps an error left by one of them from being taken for a failure of a later
        // operation.
        symmetry::Clear_Symmetry_Error();
        screen.Wait();
        return;
    }
}

}  // namespace kestrel::symcon
