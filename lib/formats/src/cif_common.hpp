// SPDX-License-Identifier: GPL-3.0-or-later
// Tag search helpers shared by the CIF readers (private to lib/formats).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kestrel::formats::cif_detail {

struct Tag_Value {
    bool found = false;
    int line = -1;     // 0-based line of the tag
    std::string text;  // value after the tag, trimmed
};

// line without its CIF comment: from a "#" that begins the line or follows a
// blank, outside a quoted word, to the end. A comment never holds an item.
std::string_view without_comment(std::string_view line);
// Where key (any case) stands as a whole word outside the comment of line,
// std::string_view::npos when it does not.
std::size_t tag_position(std::string_view line, std::string_view key);
// Whether lines[index], index <= last, is a searched line holding key: not
// blank, not beginning with "!", key a whole word outside its comment.
bool tag_found(std::span<const std::string> lines, int index, int last, std::string_view key);
// The first line of lines[first..last] that tag_found accepts, -1 when none.
int find_tag(std::span<const std::string> lines, int first, int last, std::string_view key);
// lines[index] left-justified without trailing blanks; a line past the end of
// the lines or of the range is blank.
std::string line_at(std::span<const std::string> lines, int index, int last);
// The value after key (its comment removed, trimmed); with next_line a tag with nothing after it takes the
// next line. first moves to the tag's line when found.
Tag_Value tag_value(std::span<const std::string> lines, int& first, int last, std::string_view key,
                    bool next_line);
// dst keeps its declared length when it has one, else takes src trimmed.
void store_text(std::string& dst, std::string_view src);

}  // namespace kestrel::formats::cif_detail
