// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/numor_blocks.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"  // for Find_Free_Unit
#include "kestrel/core/units.hpp"
#include "kestrel/instrument/instrument_state.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace kestrel::instrument {

// Splits the lines of a numor file into lettered blocks and reads their contents. A line opening
// with ten equal block letters starts a block; Count_Numor_Blocks must run before
// Set_Numor_Block_Index, whose index then supplies the 1-based Start and Last that the block
// readers take. Text, integers and reals land in the one state object returned here, so a later
// read replaces what an earlier one left there. Faults set the current numor error, which the next
// read clears, and a block error that lasts until it is cleared explicitly.
// Count_Header_Frame_Lines stands apart and scans a file through numbered units.
Numor_Block_State& numor_block_state() noexcept { return instrument_state().blocks; }

namespace {

using Lines_View = std::span<const std::string>;

// The enumerator's value serves as index into the letters, the counts and the block index, so the
// order of the enum and of Numor_Block_Letters must agree.
constexpr int kind_index(Numor_Block_Kind k) noexcept { return static_cast<int>(k); }

// The kind whose separator the line starts with, or -1.
int separator_kind(std::string_view line) noexcept {
    if (line.size() < 10) return -1;
    const char c = line[0];
    const std::size_t k = Numor_Block_Letters.find(c);
    if (k == std::string_view::npos) return -1;
    for (std::size_t i = 1; i < 10; ++i)
        if (line[i] != c) return -1;
    return static_cast<int>(k);
}

int held_lines(Lines_View lines, int n_lines) noexcept {
    const long long held = static_cast<long long>(lines.size());
    // The caller's count is only an upper limit: 500 announced for 120 held lines gives 120, and a
    // negative count gives 0.
    return static_cast<int>(std::clamp<long long>(n_lines, 0, std::min<long long>(held, INT_MAX)));
}

// Line k (1-based) as an 80-column text: cut, and short lines read as if
// blank-padded by the field readers.
std::string_view line_at(Lines_View lines, int k) noexcept {
    std::string_view s = lines[static_cast<std::size_t>(k - 1)];
    return s.substr(0, std::min(s.size(), Numor_Line_Length));
}

// Field f (0-based) of width w of a line; blank past the line's end.
std::string_view field_of(std::string_view line, int f, int w) noexcept {
    // Field 2 of width 8 starts at offset 16. substr shortens the last field by itself, but would
    // throw for a start beyond the end, hence the test below.
    const std::size_t from = static_cast<std::size_t>(f) * static_cast<std::size_t>(w);
    if (from >= line.size()) return {};
    return line.substr(from, static_cast<std::size_t>(w));
}

// The field without its blanks, into buf (fields are at most 16 columns).
std::string_view squeeze(std::string_view field, char (&buf)[16]) noexcept {
    // Blanks inside a number vanish too, so "1 2" reads as 12. The returned view points into buf,
    // which must outlive it.
    std::size_t n = 0;
    for (char c : field)
        if (c != ' ' && n < sizeof buf) buf[n++] = c;
    return {buf, n};
}

bool read_int_field(std::string_view field, int& value) noexcept {
    char buf[16];
    long long v = 0;
    // The limits passed here make the later cast to int lossless, and value keeps its old content
    // when the field does not read.
    if (core::fmt_detail::read_int(squeeze(field, buf), INT_MIN, INT_MAX, v) != 0) return false;
    value = static_cast<int>(v);
    return true;
}

bool read_real_field(std::string_view field, float& value) noexcept {
    char buf[16];
    return core::fmt_detail::read_real(squeeze(field, buf), 8, 0, value) == 0;
}

char letter(int kind) noexcept { return Numor_Block_Letters[static_cast<std::size_t>(kind)]; }

std::string kind_name(int kind) { return std::string("Block ") + letter(kind) + "-Type"; }

void block_fault(std::string_view message) {
    Set_Numor_Error(message);
    Numor_Block_State& st = numor_block_state();
    // Only the first fault is kept here, while the numor error above is overwritten by each new
    // one. A run of several block reads can thus be checked once at its end.
    if (!st.Block_Error) {
        st.Block_Error = true;
        st.Block_Error_Message.assign(message.substr(0, core::Module_Error_State::message_length));
    }
}

void bad_block(int kind) { block_fault(" A bad " + kind_name(kind) + " has been found"); }

void unreadable_line(int kind) {
    // The R block's text carries two leading blanks, the others one.
    block_fault(kind == kind_index(Numor_Block_Kind::R)
                    ? "  Impossible to read a line for this block!"
                    : " Impossible to read a line for this block!");
}

void fault_at(int kind, long long line, std::string_view what) {
    // block_fault_detail looks for the words " at line " to decide whether a message names its
    // place, so this wording must stay in step with it.
    block_fault(" " + kind_name(kind) + " at line " + std::to_string(line) + ": " + std::string(what));
}

void clear_text_buffer(Numor_Block_State& st) {
    st.Block_Text_Lines.clear();
    st.N_Block_Text_Lines = 0;
}

// The common opening of the readers with a count line: checks the separator
// and reads the count line's fields [0, n_fields) into c. last is cut to the
// file. Returns false after reporting a fault.
bool open_block(Lines_View lines, int kind, int start, int& last, int n_fields,
                std::array<int, 10>& c) {
    // The counts are zeroed before any test, so a failed opening leaves no stale numbers with the
    // caller.
    c.fill(0);
    const int n = static_cast<int>(lines.size());
    // Numor_Block_Start returns 0 for a block that does not exist, so a missing block is reported
    // here as a bad one. The range tests must come before line_at, which indexes without checking.
    if (start < 1 || start > n || separator_kind(line_at(lines, start)) != kind) {
        bad_block(kind);
        return false;
    }
    // last is a reference: callers go on with the value cut to the file, and their later line
    // arithmetic relies on that.
    last = std::min(last, n);
    if (start + 1 > last) {
        unreadable_line(kind);
        return false;
    }
    const std::string_view count_line = line_at(lines, start + 1);
    for (int f = 0; f < n_fields; ++f) {
        if (!read_int_field(field_of(count_line, f, 8), c[static_cast<std::size_t>(f)])) {
            fault_at(kind, start + 1, "count field " + std::to_string(f + 1) + " is not an integer");
            return false;
        }
    }
    return true;
}

// Copies the nt comment lines after the count line; stops with a fault at
// the first line past last. Returns false then.
bool copy_comment_lines(Lines_View lines, int kind, int start, int last, int nt) {
    Numor_Block_State& st = numor_block_state();
    if (nt <= 0) return true;
    const long long room = static_cast<long long>(last) - (start + 1);
    const int copied = static_cast<int>(std::min<long long>(nt, std::max<long long>(room, 0)));
    st.Block_Text_Lines.assign(static_cast<std::size_t>(copied), std::string(Numor_Line_Length, ' '));
    for (int i = 1; i <= copied; ++i)
        core::assign_fixed(st.Block_Text_Lines[static_cast<std::size_t>(i - 1)],
                           line_at(lines, start + 1 + i));
    st.N_Block_Text_Lines = copied;
    if (copied < nt) {
        unreadable_line(kind);
        return false;
    }
    return true;
}

// The data lines of an F, I or J block: nv values, per_line to a line, in
// fields of width columns, from line first to line last. Stores them through
// put(index, field) which returns false for a field that does not read.
template <class Put>
bool read_values(Lines_View lines, int kind, int start, int first, int last, int nv, int per_line,
                 int width, Put put) {
    const long long data_lines = std::max<long long>(0, static_cast<long long>(last) - first + 1);
    // Rounds up to whole lines: 23 values at ten to a line need 3 lines.
    const long long needed = (static_cast<long long>(nv) + per_line - 1) / per_line;
    if (needed > data_lines) {
        fault_at(kind, start,
                 std::to_string(nv) + " values announced, room for " +
                     std::to_string(data_lines * per_line));
        return false;
    }
    // Lines past the ones the count needs are not read.
    int stored = 0;
    for (long long l = 0; l < needed; ++l) {
        const int k = static_cast<int>(first + l);
        const std::string_view line = line_at(lines, k);
        // The last line may be partly filled; for 23 values at ten to a line it gives 3.
        const int take = std::min(per_line, nv - stored);
        // A blank field inside a line reads as zero; a line that ends before
        // the field of its last value has lost values (a count cut off would
        // read as 0).
        if (const std::size_t last_field = static_cast<std::size_t>(take - 1) * static_cast<std::size_t>(width);
            line.size() <= last_field) {
            // For three values of width 8 the last field starts after column 16, so a line of 16
            // characters is refused while one of 17 is read.
            fault_at(kind, k,
                     "the line ends at column " + std::to_string(line.size()) + ", before field " +
                         std::to_string(take) + " of its " + std::to_string(take) + " values");
            return false;
        }
        for (int f = 0; f < take; ++f) {
            // stored runs over the whole block, not the line, and stays below nv, so it can index
            // the caller's buffer directly.
            if (!put(stored, field_of(line, f, width))) {
                fault_at(kind, k,
                         "field " + std::to_string(f + 1) +
                             (kind == kind_index(Numor_Block_Kind::F) ? " is not a number"
                                                                      : " is not an integer"));
                return false;
            }
            ++stored;
        }
    }
    return true;
}

void read_int_block(Lines_View lines, int kind, int start, int last, int per_line, int width) {
    Numor_Block_State& st = numor_block_state();
    Clear_Numor_Error_Flag();
    clear_text_buffer(st);
    st.Block_Int_Values.clear();
    st.N_Block_Int_Values = 0;
    std::array<int, 10> c{};
    if (!open_block(lines, kind, start, last, 2, c)) return;
    const int nv = c[0], nt = c[1];
    if (!copy_comment_lines(lines, kind, start, last, nt)) return;
    if (nv <= 0) return;
    const int first = start + std::max(nt, 0) + 2;
    std::vector<int> values(0);
    // The count is checked against the lines before the buffer is sized.
    const long long data_lines = std::max<long long>(0, static_cast<long long>(last) - first + 1);
    // This must match the test in read_values. When it fails the vector stays empty, and
    // read_values reports the shortage before it stores through the callback. A huge count in a
    // damaged file therefore allocates nothing.
    if ((static_cast<long long>(nv) + per_line - 1) / per_line <= data_lines)
        values.assign(static_cast<std::size_t>(nv), 0);
    const bool ok = read_values(lines, kind, start, first, last, nv, per_line, width,
                                [&](int i, std::string_view f) {
                                    return read_int_field(f, values[static_cast<std::size_t>(i)]);
                                });
    // Values are collected locally and published only when every field has read, so a fault leaves
    // the shared count at 0; comment lines already copied remain.
    if (!ok) return;
    st.Block_Int_Values = std::move(values);
    st.N_Block_Int_Values = nv;
}

}  // namespace

void Count_Numor_Blocks(std::span<const std::string> Lines, int N_Lines) {
    Numor_Block_State& st = numor_block_state();
    st.Numor_Block_Counts.fill(0);
    const int n = held_lines(Lines, N_Lines);
    for (int k = 1; k <= n; ++k) {
        const int t = separator_kind(line_at(Lines, k));
        if (t >= 0) ++st.Numor_Block_Counts[static_cast<std::size_t>(t)];
    }
}

void Set_Numor_Block_Index(std::span<const std::string> Lines, int N_Lines) {
    Numor_Block_State& st = numor_block_state();
    // The counts must come from Count_Numor_Blocks over the same lines, since they cap what is
    // recorded here. Numor_File::load does the counting but not this indexing.
    for (auto& v : st.Numor_Block_Index) v.clear();
    const int n = held_lines(Lines, N_Lines);
    // Each separator of a kind with a count opens a block ending before the
    // next separator of any kind; at most the count's number of blocks.
    int open_kind = -1;
    for (int k = 1; k <= n; ++k) {
        const int t = separator_kind(line_at(Lines, k));
        if (t < 0) continue;
        if (open_kind >= 0) st.Numor_Block_Index[static_cast<std::size_t>(open_kind)].back()[1] = k - 1;
        open_kind = -1;
        auto& blocks = st.Numor_Block_Index[static_cast<std::size_t>(t)];
        if (static_cast<int>(blocks.size()) < st.Numor_Block_Counts[static_cast<std::size_t>(t)]) {
            // The end stays 0 until the next separator, or the end of the lines, fills it in.
            blocks.push_back({k, 0});
            open_kind = t;
        }
    }
    if (open_kind >= 0) st.Numor_Block_Index[static_cast<std::size_t>(open_kind)].back()[1] = n;
}

int Numor_Block_Start(Numor_Block_Kind kind, int occurrence) noexcept {
    const auto& v = numor_block_state().Numor_Block_Index[static_cast<std::size_t>(kind_index(kind))];
    // Occurrences count from 1. The 0 returned for an absent one is no valid line number, and the
    // readers turn it into a bad block fault.
    if (occurrence < 1 || occurrence > static_cast<int>(v.size())) return 0;
    return v[static_cast<std::size_t>(occurrence - 1)][0];
}

int Numor_Block_Last(Numor_Block_Kind kind, int occurrence) noexcept {
    const auto& v = numor_block_state().Numor_Block_Index[static_cast<std::size_t>(kind_index(kind))];
    if (occurrence < 1 || occurrence > static_cast<int>(v.size())) return 0;
    return v[static_cast<std::size_t>(occurrence - 1)][1];
}

void Read_Numor_Block_R(std::span<const std::string> Lines, int Start, int Last, int& Numor,
                        int& Value3) {
    Clear_Numor_Error_Flag();
    clear_text_buffer(numor_block_state());
    Numor = 0;
    Value3 = 0;
    std::array<int, 10> c{};
    const int kind = kind_index(Numor_Block_Kind::R);
    if (!open_block(Lines, kind, Start, Last, 3, c)) return;
    Numor = c[0];
    Value3 = c[2];
    // The second count field is the number of comment lines. A fault here is reported, but Numor
    // and Value3 keep the values already taken.
    copy_comment_lines(Lines, kind, Start, Last, c[1]);
}

void Read_Numor_Block_A(std::span<const std::string> Lines, int Start, int Last, int& N_Chars,
                        std::string& Text) {
    Clear_Numor_Error_Flag();
    clear_text_buffer(numor_block_state());
    N_Chars = 0;
    // The caller sets the size of Text beforehand, and that size limits what is stored; an empty
    // Text receives nothing.
    const std::size_t capacity = Text.size();
    Text.assign(capacity, ' ');
    std::array<int, 10> c{};
    const int kind = kind_index(Numor_Block_Kind::A);
    if (!open_block(Lines, kind, Start, Last, 2, c)) return;
    const int nc = c[0], nt = c[1];
    N_Chars = nc;
    // A comment line past the block is reported; the text is still taken.
    copy_comment_lines(Lines, kind, Start, Last, nt);
    if (nc <= 0) return;
    // Computed in long long because a failed comment copy does not stop this reader, so nt may be
    // any int the count line holds.
    const long long first = static_cast<long long>(Start) + std::max(nt, 0) + 2;
    // The block packs 80 characters to a line, so 170 characters need 3 lines.
    const long long wanted = (static_cast<long long>(nc) + 79) / 80;
    const long long held = std::max<long long>(0, static_cast<long long>(Last) - first + 1);
    std::string text;
    // Lines beyond what the caller's text can hold change nothing.
    for (long long i = 0; i < std::min(wanted, held) && text.size() < capacity; ++i) {
        // Each line is widened to the full 80 columns before its newline, so the second line
        // starts at offset 81 of Text. N_Chars does not count these newlines.
        text.append(core::fixed(line_at(Lines, static_cast<int>(first + i)), Numor_Line_Length));
        text.push_back('\n');
    }
    core::assign_fixed(Text, text);
    // The shortage is reported last, so the lines that are there have already reached Text.
    if (wanted > held)
        fault_at(kind, Start,
                 std::to_string(nc) + " characters announced, room for " + std::to_string(held * 80));
}

void Read_Numor_Block_S(std::span<const std::string> Lines, int Start, int Last, int& V1, int& V2,
                        int& V3, int& V4, int& V6) {
    Clear_Numor_Error_Flag();
    clear_text_buffer(numor_block_state());
    V1 = V2 = V3 = V4 = V6 = 0;
    std::array<int, 10> c{};
    const int kind = kind_index(Numor_Block_Kind::S);
    if (!open_block(Lines, kind, Start, Last, 6, c)) return;
    V1 = c[0];
    V2 = c[1];
    V3 = c[2];
    V4 = c[3];
    V6 = c[5];
    // The fifth count field is the number of comment lines, which is why the returned values skip
    // from V4 to V6.
    copy_comment_lines(Lines, kind, Start, Last, c[4]);
}

void Read_Numor_Block_F(std::span<const std::string> Lines, int Start, int Last) {
    Numor_Block_State& st = numor_block_state();
    Clear_Numor_Error_Flag();
    clear_text_buffer(st);
    st.Block_Real_Values.clear();
    st.N_Block_Real_Values = 0;
    std::array<int, 10> c{};
    const int kind = kind_index(Numor_Block_Kind::F);
    if (!open_block(Lines, kind, Start, Last, 2, c)) return;
    const int nv = c[0], nt = c[1];
    if (!copy_comment_lines(Lines, kind, Start, Last, nt)) return;
    if (nv <= 0) return;
    const int first = Start + std::max(nt, 0) + 2;
    const long long data_lines = std::max<long long>(0, static_cast<long long>(Last) - first + 1);
    std::vector<float> values;
    // The same rounding as in read_values for five values to a line; the two must agree so that
    // the buffer has its nv elements before anything is stored.
    if ((static_cast<long long>(nv) + 4) / 5 <= data_lines) values.assign(static_cast<std::size_t>(nv), 0.0f);
    const bool ok = read_values(Lines, kind, Start, first, Last, nv, 5, 16,
                                [&](int i, std::string_view f) {
                                    return read_real_field(f, values[static_cast<std::size_t>(i)]);
                                });
    if (!ok) return;
    st.Block_Real_Values = std::move(values);
    st.N_Block_Real_Values = nv;
}

void Read_Numor_Block_I(std::span<const std::string> Lines, int Start, int Last) {
    // Ten fields of 8 columns fill the 80-column line.
    read_int_block(Lines, kind_index(Numor_Block_Kind::I), Start, Last, 10, 8);
}

void Read_Numor_Block_J(std::span<const std::string> Lines, int Start, int Last) {
    read_int_block(Lines, kind_index(Numor_Block_Kind::J), Start, Last, 8, 10);
}

void Read_Numor_Block_V(std::span<const std::string> Lines, int Start, int Last) {
    Numor_Block_State& st = numor_block_state();
    Clear_Numor_Error_Flag();
    clear_text_buffer(st);
    const int kind = kind_index(Numor_Block_Kind::V);
    const int n = static_cast<int>(Lines.size());
    // The separator is checked here and not through open_block, because this block has no count
    // line: its text begins right after the separator.
    if (Start < 1 || Start > n || separator_kind(line_at(Lines, Start)) != kind) {
        bad_block(kind);
        return;
    }
    Last = std::min(Last, n);
    const int nt = Last - Start;
    if (nt <= 0) return;
    st.Block_Text_Lines.assign(static_cast<std::size_t>(nt), std::string(Numor_Line_Length, ' '));
    for (int i = 1; i <= nt; ++i)
        core::assign_fixed(st.Block_Text_Lines[static_cast<std::size_t>(i - 1)], line_at(Lines, Start + i));
    st.N_Block_Text_Lines = nt;
}

void Clear_Numor_Block_Error() noexcept {
    Numor_Block_State& st = numor_block_state();
    st.Block_Error = false;
    st.Block_Error_Message.clear();
}

bool Raise_Numor_Block_Error() {
    const Numor_Block_State& st = numor_block_state();
    if (!st.Block_Error) return false;
    // Brings back the first block fault after later reads have cleared the numor error flag.
    // Without a recorded fault the numor error is left as it is.
    Set_Numor_Error(st.Block_Error_Message);
    return true;
}

void Count_Header_Frame_Lines(std::string_view File, int& N_Header, int& N_Frame) {
    Clear_Numor_Error();
    N_Header = 0;
    // The count includes the separator line that opens the frame, so 1 means that no frame lines
    // were found. Early returns leave 0 and 1.
    N_Frame = 1;
    const std::string name(core::trim_right(File));
    if (!core::file_exists(name)) {
        Set_Numor_Error(" The file " + name + " does not exist.");
        return;
    }
    int unit = -1;
    // The file may already be open on a unit; that unit is used again instead of opening the file
    // a second time.
    for (int u = 1; u <= core::Max_Unit_Number && unit < 0; ++u)
        if (core::unit_is_open(u) && core::unit_file_name(u) == name) unit = u;
    const bool opened_here = unit < 0;
    if (opened_here) {
        core::Find_Free_Unit(unit);
        if (unit < 0 || core::unit_open(unit, name, core::Open_Status::Old, core::Open_Action::Read) != 0) {
            Set_Numor_Error(" The file " + name + " cannot be opened for reading.");
            return;
        }
    } else {
        // A unit found open may stand anywhere in the file, and the header count must start from
        // its first record.
        core::unit_rewind(unit);
    }
    std::string line(Numor_Line_Length, ' ');
    const auto is_frame_start = [&] { return line.compare(0, 10, "SSSSSSSSSS") == 0; };
    bool found = false;
    while (core::unit_read_record(unit, line) == 0) {
        if (is_frame_start()) {
            found = true;
            break;
        }
        if (N_Header < INT_MAX) ++N_Header;
    }
    // Reached both by an empty file and by one whose first line is already a frame separator.
    if (N_Header == 0) {
        Set_Numor_Error(" " + name + " has no header.");
    } else {
        if (found) {
            // Stops at the second separator, so only the first frame is measured. Thirty lines, a
            // separator, nine lines and another separator give N_Header 30 and N_Frame 10.
            while (core::unit_read_record(unit, line) == 0 && !is_frame_start())
                if (N_Frame < INT_MAX) ++N_Frame;
        }
        if (N_Frame == 1) Set_Numor_Error(" " + name + " has no frame.");
    }
    // Only a unit opened here is closed; one that was already open stays open and is left at its
    // start, not at its former position.
    if (opened_here) core::unit_close(unit);
    else core::unit_rewind(unit);
}

}  // namespace kestrel::instrument
