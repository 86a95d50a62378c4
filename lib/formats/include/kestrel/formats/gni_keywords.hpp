// SPDX-License-Identifier: GPL-3.0-or-later
// The keywords that begin the lines of a gni file, gathered once for every
// program of the suite that reads one: the structure, job, molecule and
// magnetic readers of the library, the files the refinement writes, the
// structure search (coolsearch), the pair-distribution program (radialsum),
// the rigid-body converter (bodyform), the Laue viewer (spotscope), the
// scene viewer (latticeview) and the space-group finder (symsift). The
// programs share the format, so a line one of them takes is no mistake to
// the others; a line that begins with no keyword of any of them (a keyword
// mistyped) is named by each reader that passes over it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::formats {

// Whether word, a line's first word in any case, begins with a keyword of
// one of the gni readers (they take their keywords by their first letters:
// "EQUAL" is the code lines' "equa", "Title" the job's "TITLE").
bool Is_Gni_Keyword(std::string_view word);

// The 1-based numbers of the lines that begin with a word that is no gni
// keyword. Blank lines and comments ("!" or "#" first, after blanks) are
// passed over, and so are the lines of a molecule block: from a MOLE or
// MOLEX line up to the next line that begins with a keyword.
std::vector<int> Gni_Lines_Of_No_Keyword(std::span<const std::string> lines);

// Whether word (any case) opens a molecule block (MOLE, MOLEX: the readers
// take its first four letters): the lines after it, up to the next line that
// begins with a keyword (the block's XYZ_FRAME line among them), are the
// block's own (its position line, its codes and its atoms, which begin with a
// number or a label).
bool Is_Gni_Block_Head(std::string_view word);

// The warning that names such a line of file: " => Warning! file: line n:
// the line '...' begins with no keyword of a gni file: it is passed over".
std::string Gni_Line_Passed_Over(std::string_view file, int line, std::string_view text);

}  // namespace kestrel::formats
