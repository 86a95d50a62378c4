// SPDX-License-Identifier: GPL-3.0-or-later
// The element look-up.
#include "chemical_options.hpp"

#include <array>
#include <cmath>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"

namespace kestrel::symcon {

const tables::Element_Info* Find_Element(std::string_view answer, bool& by_number) {
    by_number = false;
    const std::string text = Left_Adjust(answer);
    // The answer field holds at most 20 characters, so at most 10 numbers:
    // two numbers are two, never one number and an overflow.
    std::array<float, 10> values{};
    std::array<int, 10> parts{};
    int count = 0;
    const bool read = core::GETNUM(text, values, parts, count);
    if (read && count == 1) {
        by_number = true;
        // The integer part of the number read (2.6e1 is 26): the reader's own
        // integer part is that of the digits before the exponent.
        const double z = std::trunc(static_cast<double>(values[0]));
        for (const tables::Element_Info& e : tables::Element_Table)
            if (e.Atomic_Number == z) return &e;
        return nullptr;
    }
    // A symbol has one or two letters: a longer word (Carbon) is no symbol,
    // rather than the symbol of its first two letters (Ca, calcium).
    const std::string_view word = core::trim_right(text);
    if (word.size() > 2) return nullptr;
    std::string two(word);
    two.resize(2, ' ');
    return tables::find_element(core::Upper_Case(two));
}

std::string Oxidation_State_Text(const tables::Element_Info& element) {
    // The used states come first; a state of 0 ends them.
    std::string text;
    for (const int state : element.Oxidation_States) {
        if (state == 0) break;
        core::put_int(text, state, 3);
    }
    text.resize(20, ' ');
    return text;
}

std::vector<std::string> Element_Lines(const tables::Element_Info& e, bool by_number) {
    const std::string weight = by_number ? core::fmt_fixed(e.Atomic_Weight, 10, 5) : core::fmt_fixed(e.Atomic_Weight, 8, 4);
    const std::string gap = by_number ? "" : "  ";
    // Each line begins with 5 blanks, then its caption.
    const std::string lead(5, ' ');
    return {
        lead + "            Name: " + std::string(e.name()),
        lead + "          Symbol: " + std::string(e.symbol()),
        lead + "   Atomic Number: " + core::fmt_int(e.Atomic_Number, 3),
        lead + "   Atomic Weight: " + weight,
        lead + " Covalent Radius: " + gap + core::fmt_fixed(e.Covalent_Radius, 6, 3),
        lead + "    Waals Radius: " + gap + core::fmt_fixed(e.Vdw_Radius, 6, 3),
        lead + "Oxidation States: " + Oxidation_State_Text(e),
    };}

void Symcon_Element_Lookup(Symcon_Screen& screen, Symcon_State&) {
    tables::Load_Element_Table();
    for (;;) {
        screen.Clear();
        screen.Lines({" ", "     GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ", "     International Chemical Table ",
                      " ====================================", " ", " "});
        const std::string answer = screen.Ask(" => Enter chemical symbol or atomic number of the Element: ", 20);
        if (Is_Empty(answer)) return;
        bool by_number = false;
        const tables::Element_Info* e = Find_Element(answer, by_number);
        if (e) {
            screen.Free_Line(" ");
            screen.Free_Line(" ");
            for (const std::string& line : Element_Lines(*e, by_number)) screen.Line(line);
            screen.Free_Line(" ");
            screen.Free_Line(" ");
        } else {
            // Said, so that a mistyped answer is not taken for a blank page.
            screen.Line(" => No element has the symbol or atomic number: " + std::string(core::trim(answer)));
        }
        screen.Wait();
    }
}

}  // namespace kestrel::symcon
