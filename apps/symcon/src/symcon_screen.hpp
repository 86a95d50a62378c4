// SPDX-License-Identifier: GPL-3.0-or-later
// The screen conventions every Symcon screen follows: clearing the screen,
// text lines written exactly, prompts that leave the cursor on the line,
// answers read into fixed-width fields, empty answers, left-adjusting,
// free-form result lines, free-form numbers, the wait for Enter, the
// space-group question, and the numbered menus.
//
// The screen reads and writes streams so that the menus and options run the
// same under a test as on a terminal. The end of the input at any prompt
// throws Symcon_Input_Ended, which the main program turns into a message and
// a failure status: a piped run always ends.
#pragma once

#include <array>

#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/symmetry/space_group_data.hpp"

namespace kestrel::symcon {

// Thrown by every read of the screen when the standard input has ended.
struct Symcon_Input_Ended {};

// The two waits of the program.
inline constexpr std::string_view Continue_Text = " => Press <enter> to continue ...";
inline constexpr std::string_view Close_Text = " => Press <enter> to close the program ...";
// The usual space-group prompt.
inline constexpr std::string_view Space_Group_Prompt = " Space Group (HM/Hall/Num): ";

// An empty answer: the field holds only blanks.
bool Is_Empty(std::string_view field) noexcept;
// The field with its leading blanks removed and blanks filling the end (the
// width is kept).
std::string Left_Adjust(std::string_view field);
// Without trailing blanks.
std::string_view Trim_Right(std::string_view text) noexcept;

class Symcon_Screen {
public:
    // terminal: the output is a terminal, so that clearing writes the
    // terminal's clear sequence (nothing otherwise: a piped transcript holds
    // no control characters).
    Symcon_Screen(std::istream& in, std::ostream& out, bool terminal = false);

    // Clears the screen: "\x1b[H\x1b[2J" on a terminal, nothing otherwise.
    // No process is started.
    void Clear();
    // One line, written exactly as given.
    void Line(std::string_view text);
    void Lines(std::initializer_list<std::string_view> texts);
    void Lines(std::span<const std::string> texts);
    // A prompt: the text without ending the line, flushed.
    void Prompt(std::string_view text);
    // One typed line into a field of width characters: the first width
    // characters, a shorter line padded with blanks. One trailing CR is
    // dropped (a line typed on another system). Throws at the end of input.
    std::string Read_Field(int width);
    // Prompt, then Read_Field.
    std::string Ask(std::string_view prompt, int width);
    // A whole typed line (no width limit), one trailing CR dropped. Throws at
    // the end of input.
    std::string Read_Line();
    // A free-form result line: one blank, then the items.
    void Free_Line(std::string_view items);
    // Free-form numbers: separated by blanks or commas, read from as many
    // typed lines as needed (an empty line is passed over). An item that is
    // not a number of the kind asked (a real for reals, an integer for
    // integers) makes the whole answer be asked again, after the line
    // " => Wrong number, type the values again: ". Throws at the end of input.
    void Read_Free_Integers(std::span<int> values);
    void Read_Free_Reals(std::span<double> values);
    void Read_Free_Reals(std::span<float> values);
    int Read_Free_Integer();
    double Read_Free_Real();
    // The wait: a line holding one blank, the text as a prompt, one typed
    // line read and ignored. Throws at the end of input.
    void Wait(std::string_view text = Continue_Text);

    // The space-group question: draw() clears and writes the option's screen;
    // then the prompt and a field of width characters. An empty answer gives
    // false. Otherwise the left-adjusted answer is handed to Set_SpaceGroup;
    // on failure the library's message is written as a line of its own, the
    // wait follows and the screen is drawn and asked again. True with group
    // built.
    bool Ask_Space_Group(const std::function<void()>& draw, symmetry::Space_Group_Data& group,
                         std::string_view prompt = Space_Group_Prompt, int width = 20);

    std::istream& in() { return in_; }
    std::ostream& out() { return out_; }
    // The console's error stream: the one set by Set_Error_Stream, otherwise
    // the process's standard error. Some results may be sent there.
    std::ostream& err();
    void Set_Error_Stream(std::ostream* err) { err_ = err; }

private:
    std::istream& in_;
    std::ostream& out_;
    bool terminal_;
    std::ostream* err_ = nullptr;
};

// The builder takes a cell angle below 1e-5 (0) as 90 degrees: one line per
// such angle (alpha, beta, gamma), so that it is not taken unseen.
void Note_Zero_Angles(Symcon_Screen& screen, const std::array<float, 3>& angles);

// A numbered menu: lines is the whole screen (written after clearing), then
// " OPTION: " with a 2-character field. Returns 0 for an empty answer or "0",
// the entry number 1..entries for an answer equal to it (left-adjusted), and
// draws the menu again for any other answer.
int Menu_Choice(Symcon_Screen& screen, std::span<const std::string> lines, int entries);

// Runs a menu until it is left: each chosen entry calls run(entry), and the
// menu is drawn again when it returns.
void Run_Menu(Symcon_Screen& screen, std::span<const std::string> lines, int entries,
              const std::function<void(int)>& run);

}  // namespace kestrel::symcon
