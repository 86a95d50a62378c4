// SPDX-License-Identifier: GPL-3.0-or-later
// The map program's input file: settings, writer and reader.
#include "map_input.hpp"

#include "binary_map.hpp"
#include "map_data.hpp"
#include "state.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/tables/element_lookup.hpp"

#include <algorithm>
#include <cmath>

namespace kestrel::mapforge {

// Keeps the settings of a map calculation and moves them between memory and a text file of
// directives. Writing goes from Write_Map_Input, which settles the file names, through
// Write_Map_Input_File to Map_Input_Lines, which turns the shared settings and map records into
// text. Reading goes from Read_Map_Input, which sets defaults and feeds lines one by one, to
// directive, which stores the values in those same records. Both sides must agree on the directive
// words and the order of values, or a saved file does not read back. Read_Map_Input takes its
// lines from Map_Input_Unit, which has to be connected to the file beforehand.
Map_Input& The_Map_Input() {
    static Map_Input input;
    return input;
}

namespace {

std::string trimmed(std::string_view s) { return std::string(core::trim_right(s)); }

// The column text of the Form directive: for each column 1..9 the tokens of
// the quantities read from it, in the order h k l fo fc si ph a b, one blank
// between tokens.
std::string column_text(const std::array<int, 9>& columns) {
    // The order must match the indices of Columns and the names table of the form directive: index
    // 3 is fo in all three places.
    static constexpr std::array<const char*, 9> tokens{"h", "k", "l", "fo", "fc", "si", "ph", "a", "b"};
    std::string text;
    // The outer loop runs over file columns, so the tokens come out in file order, whatever the
    // order of the quantities. With h, k, l in columns 1, 2, 3 and fo in 5, the text is "h k l
    // fo": the unused column 4 leaves no mark.
    for (int p = 1; p <= 9; ++p)
        for (std::size_t q = 0; q < 9; ++q)
            if (columns[q] == p) {
                if (!text.empty()) text += ' ';
                text += tokens[q];
            }
    // With no column set a default layout is written. The reader compares two letters only, so
    // "phase" comes back as the quantity "ph".
    return text.empty() ? std::string("h k l fo fc phase") : text;
}

// The proposal of the save selector when neither an input file nor a
// binary map is loaded: the last name chosen in a saving of this run.
std::string& save_name_buffer() {
    static std::string name;
    return name;
}

bool has_dot(std::string_view name) { return Name_Dot(name, false) != std::string_view::npos; }

}  // namespace

// Builds the whole file in memory, one string per line. The headings start with "!" after a blank,
// which the reader skips as comments. Optional settings are left out when they equal the defaults
// that Read_Map_Input sets, so their absence reads back as the same value.
std::vector<std::string> Map_Input_Lines() {
    const Map_Data& m = The_Map_Data();
    const Map_Input& in = The_Map_Input();
    std::vector<std::string> r;
    auto blank = [&] { r.emplace_back(" "); };

    r.emplace_back(" !---- Title ----!");
    r.push_back(" Title  " + core::fixed(m.Title, 80));
    blank();

    r.emplace_back(" !---- Cell Parameters ----!");
    std::string cell = " Cell ";
    for (float x : m.Cell.Lengths) core::put_fixed(cell, x, 8, 4);
    for (float x : m.Cell.Angles) core::put_fixed(cell, x, 8, 2);
    r.push_back(std::move(cell));
    blank();

    r.emplace_back(" !---- Space Group ----!");
    r.push_back(" Spgr " + core::fixed(in.Spgr_Symbol, 20));
    blank();

    // A named atom file takes precedence: the atoms in memory are then not listed. The width grows
    // with the name beyond 150, so that a long path is not cut.
    if (!core::is_blank(in.Atom_File)) {
        r.emplace_back(" !---- Atoms file ----!");
        r.push_back(" File atom " + core::fixed(in.Atom_File, std::max<std::size_t>(150, in.Atom_File.size())));
        blank();
    } else if (m.Atoms.Num_Atoms > 0 && !m.Atoms.Atoms.empty()) {
        r.emplace_back(" !---- Atoms list ----!");
        // The count and the array are separate values, so the smaller one bounds the loop and no
        // element past the array is read.
        const int n = std::min<int>(m.Atoms.Num_Atoms, static_cast<int>(m.Atoms.Atoms.size()));
        for (int i = 0; i < n; ++i) {
            const crystal::Atom_Record& a = m.Atoms.Atoms[static_cast<std::size_t>(i)];
            std::string line = " Atom  " + core::fixed(a.Label, 4);
            for (float x : a.Coords) core::put_fixed(line, x, 8, 4);
            // An occupancy of 0 or less is left out. The atom line then holds three numbers, which
            // the reader turns into an occupancy of 0.
            if (a.Occ > 0.0f) core::put_fixed(line, a.Occ, 8, 3);
            r.push_back(std::move(line));
        }
        blank();
    }

    r.emplace_back(" !---- Revavuz Calculations ----!");
    // Indexed by Revavuz_Kind - 1, so the order is tied to the kind numbers 1 to 7. The words must
    // stay ones that directive recognises by their first four letters, as "fcal" for fcalc; a
    // number outside the range writes no line.
    static constexpr std::array<const char*, 7> kinds{" Revavuz fobs",           " Revavuz fcalc",
                                                      " Revavuz difference",     " Revavuz patterson fosq",
                                                      " Revavuz patterson fcsq", " Revavuz aabb",
                                                      " Revavuz user"};
    if (in.Revavuz_Kind >= 1 && in.Revavuz_Kind <= 7) r.emplace_back(kinds[in.Revavuz_Kind - 1]);
    // A grid with any size of 0 or less is not written; the reader then leaves 0 0 0, the
    // automatic grid.
    if (m.Grid_Size[0] > 0 && m.Grid_Size[1] > 0 && m.Grid_Size[2] > 0) {
        std::string g = " Grid ";
        for (int v : m.Grid_Size) core::put_int(g, v, 4);
        r.push_back(std::move(g));
    }
    std::string f = " F000 ";
    core::put_fixed(f, in.F000, 10, 4);
    core::put_fixed(f, in.Scale, 10, 4);
    r.push_back(std::move(f));
    // The range is written when either limit differs from 0 by more than 1e-4, and always as a
    // pair, since the reader refuses an srange line without exactly two numbers.
    if (std::fabs(in.S_Min) > 1e-4f || std::fabs(in.S_Max) > 1e-4f) {
        std::string s = " Reflec Srange ";
        core::put_fixed(s, in.S_Min, 10, 4);
        core::put_fixed(s, in.S_Max, 10, 4);
        r.push_back(std::move(s));
    }
    if (std::fabs(in.Sigma_Cut) > 1e-4f) {
        std::string s = " Reflec Sigma ";
        core::put_fixed(s, in.Sigma_Cut, 10, 4);
        r.push_back(std::move(s));
    }
    blank();

    r.emplace_back(" !---- Files Information ----!");
    r.push_back(" File fou " + trimmed(in.Reflection_File));
    r.emplace_back(" File bin ");
    r.push_back(" Form " + column_text(in.Columns));
    blank();

    if (in.List_Mode != 0) {
        r.emplace_back(" !---- Additional List ----!");
        std::string dist = " List dist ";
        for (float d : in.List_Distances) core::put_fixed(dist, d, 7, 3);
        // Mode 1 is the atom list, 2 the distances and 3 both. Mode 3 gives two lines, which the
        // reader joins into 3 again.
        if (in.List_Mode == 1 || in.List_Mode == 3) r.emplace_back(" List atom");
        if (in.List_Mode == 2 || in.List_Mode == 3) r.push_back(dist);
        blank();
    }
    if (in.Peak_Count != 0) {
        r.emplace_back(" !---- Search Peaks ----!");
        std::string s = " Scan ";
        core::put_int(s, in.Peak_Count, 6);
        r.push_back(std::move(s));
        blank();
    }
    r.emplace_back(" !---- End of Directives ----!");
    r.emplace_back(" End ");
    return r;
}

// Returns false after showing the error box and setting Error_Flag, so a caller that ignores the
// result can still find the failure in the program state.
bool Write_Map_Input_File(const std::string& path) {
    std::string message;
    if (!core::Write_Records_Staged(path, Map_Input_Lines(), message)) {
        formats::Error_Message("Cannot open the input file");
        The_Mapforge_State().Error_Flag = true;
        return false;
    }
    return true;
}

// Asks for the name to save under, completes the settings with a reflections file when none is
// named, and writes. The proposed name depends on what is loaded: the input file itself, the
// binary map's name with its extension replaced, or the last name saved.
void Write_Map_Input() {
    Mapforge_State& st = The_Mapforge_State();
    Map_Input& in = The_Map_Input();
    st.Cancelled = false;
    std::string proposal;
    if (st.Loaded_Kind == Loaded_Input) {
        proposal = trimmed(st.Input_File);
    } else if (st.Loaded_Kind == Loaded_Binary) {
        const std::string bin = trimmed(st.Binary_Map_File);
        const std::size_t dot = Name_Dot(bin, false);
        // The part up to and including the dot is kept: for "cell.bin" the dot is at 4, substr(0,
        // 5) gives "cell." and the proposal is "cell.inp". A name without a dot gets ".inp"
        // appended.
        proposal = dot == std::string::npos ? bin + ".inp" : bin.substr(0, dot + 1) + "inp";
    } else {
        proposal = save_name_buffer();
    }
    // The reader's unit is closed before writing, because the file chosen below can be the very
    // one it was connected to.
    core::unit_close(Map_Input_Unit);

    const std::string chosen =
        gui::WSelectFile("Revavuz Input File|*.inp|", gui::Select_Save, "Save Input Data", proposal);
    // A selector left without confirmation, or a blank name, ends the saving here: no file is
    // written and Input_File keeps its old name.
    if (gui::Last_Selector_Ok() != 1 || core::is_blank(chosen)) {
        st.Cancelled = true;
        st.Input_Modified = false;
        return;
    }
    st.Input_File = trimmed(chosen);
    // Only a name without a dot gets the extension: "run" becomes "run.inp", while "run.txt" stays
    // as chosen.
    if (!has_dot(st.Input_File)) st.Input_File += ".inp";
    save_name_buffer() = st.Input_File;

    // This has to come before the writing, since the "File fou" line is made from Reflection_File.
    if (core::is_blank(in.Reflection_File)) {
        // The selector's result is taken whether or not it was confirmed.
        std::string name = trimmed(
            gui::WSelectFile("Revavuz Reflections File|*.fou|", gui::Select_Open, "Load Reflections File", ""));
        if (!has_dot(name)) name += ".fou";
        in.Reflection_File = name;
        save_name_buffer() = name;
    }
    Write_Map_Input_File(st.Input_File);
}

namespace {

// The reading of one file: the scratch atoms and the reader's cursor.
struct Input_Reader {
    std::vector<crystal::Atom_Record> atoms;
    // Both flags end the reading loop: malformed leads to an error message, stop is the regular
    // end at the End directive.
    bool malformed = false;
    bool stop = false;
    int line = 0;           // the number of the line read last
    std::string bad_line;   // the line that could not be taken, as written
};

constexpr int Number_Capacity = 30;

// The numbers of one text, as reals in v and as integers in i, with their count in n. The
// directives decide by n alone which form of a line they have, so "0.1 0.2 x" must give -1 and not
// 2.
struct Numbers {
    std::array<float, Number_Capacity> v{};
    std::array<int, Number_Capacity> i{};
    int n = 0;
    // A word that does not read makes the count -1, which no line's count
    // accepts: the numbers before it are no line of fewer numbers.
    explicit Numbers(std::string_view text) {
        if (!core::GETNUM(text, v, i, n) && n < Number_Capacity) n = -1;
    }
};

// Takes the first word off both copies of the rest (the lower-cased one and
// the one as written); returns the word as written, trimmed.
std::string cut_word(std::string& lower, std::string& original, std::string* lower_word = nullptr) {
    // Each buffer is as long as the text it is cut from, and at least 1, so that a word filling
    // the whole rest has room. Both copies are cut together and must stay in step, or the
    // lower-case word would no longer belong to the one returned.
    std::string w_lower(std::max<std::size_t>(lower.size(), 1), ' ');
    std::string w_orig(std::max<std::size_t>(original.size(), 1), ' ');
    core::Cut_First_Word(lower, nullptr, &w_lower);
    core::Cut_First_Word(original, nullptr, &w_orig);
    if (lower_word != nullptr) *lower_word = trimmed(w_lower);
    return trimmed(w_orig);
}

// Removes leading blanks, so that the first four characters of a line are those of its directive
// word.
std::string left_trimmed(std::string_view s) {
    const std::size_t p = s.find_first_not_of(' ');
    return p == std::string_view::npos ? std::string() : std::string(s.substr(p));
}

// Shorter words are padded with blanks to four characters, longer ones cut: "Title" and "titl"
// share a key once lower-cased, and "end" becomes "end ", the form the comparison uses.
std::string first4(std::string_view s) { return core::fixed(s.substr(0, std::min<std::size_t>(s.size(), 4)), 4); }

// A row of the transformation matrix on a line of its own.
bool read_matrix_row(std::array<float, 3>& row, Input_Reader& rd) {
    std::string line;
    // Cleared before the read, so that a file ending here leaves it empty. Read_Map_Input then
    // reports that the file ends before the matrix rows instead of quoting an earlier line.
    rd.bad_line.clear();
    if (core::unit_read_line(Map_Input_Unit, line) != 0) return false;
    // Matrix rows are read outside the main loop, so they are counted here to keep the line
    // numbers of later messages right.
    ++rd.line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    rd.bad_line = line;
    const Numbers num(left_trimmed(line));
    if (num.n != 3) return false;
    row = {num.v[0], num.v[1], num.v[2]};
    return true;
}

// Takes one line without leading blanks and stores its values in the shared records; atoms go to
// the scratch list in rd. The lower-cased copy serves to compare words and read numbers, the
// original to keep the case of titles, labels and file names. Unknown directive words are ignored
// without an error.
void directive(const std::string& line, Input_Reader& rd) {
    Map_Data& m = The_Map_Data();
    Map_Input& in = The_Map_Input();
    Mapforge_State& st = The_Mapforge_State();

    std::string original = line;
    std::string lower = core::Lower_Case(line);
    const std::string key = first4(lower);
    cut_word(lower, original);
    const std::string rest_lower = trimmed(lower);
    const std::string rest = trimmed(original);

    if (key == "titl") {
        // The title as written (its case kept, so that a saved file reads back).
        m.Title = rest.empty() ? core::fixed(" !****  Revavuz Maps Calculations Program ****!", 80)
                               : core::fixed(rest.substr(0, std::min<std::size_t>(rest.size(), 80)), 80);
    } else if (key == "cell") {
        const Numbers num(rest_lower);
        if (num.n == 6) {
            m.Cell.Lengths = {num.v[0], num.v[1], num.v[2]};
            m.Cell.Angles = {num.v[3], num.v[4], num.v[5]};
        }
    } else if (key == "f000") {
        const Numbers num(rest_lower);
        if (num.n < 0) rd.malformed = true;
        // One number sets F000 alone and leaves the scale, two set both, and a bare directive sets
        // F000 to 0.
        if (num.n == 0) in.F000 = 0.0f;
        if (num.n == 1) in.F000 = num.v[0];
        if (num.n == 2) {
            in.F000 = num.v[0];
            in.Scale = num.v[1];
        }
    } else if (key == "spgr") {
        // The whole rest is taken, not just its first word, so a symbol with blanks inside it
        // stays together. It is cut to 12 characters and put in upper case.
        in.Spgr_Symbol = core::Upper_Case(trimmed(rest.substr(0, std::min<std::size_t>(rest.size(), 12))));
    } else if (key == "atom") {
        std::string label_lower;
        std::string label = cut_word(lower, original, &label_lower);
        label = label.substr(0, std::min<std::size_t>(label.size(), 4));
        // A label that reads as a number means that the label was left out: "atom 0.1 0.2 0.3"
        // would otherwise take 0.1 as the name. Such a line is refused, as is one with fewer than
        // three coordinates.
        const Numbers as_number(label);
        const Numbers num(trimmed(lower));
        if (as_number.n >= 1 || num.n < 3) {
            rd.malformed = true;
            return;
        }
        // Atoms beyond the limit are dropped without a message, and the reading goes on.
        if (static_cast<int>(rd.atoms.size()) >= Max_Input_Atoms) return;
        crystal::Atom_Record a;
        crystal::Reset_Atom_Record(a);
        a.Label = core::fixed(label, 20);
        tables::Element_Symbol_Of(label, a.Chem_Symbol);
        a.Active = true;
        a.Coords = {num.v[0], num.v[1], num.v[2]};
        // The fourth number is the occupancy; with any other count it is 0, which the writer in
        // turn leaves out.
        a.Occ = num.n == 4 ? num.v[3] : 0.0f;
        rd.atoms.push_back(std::move(a));
    } else if (key == "four" || key == "reva") {
        // "Revavuz" is the word the writer writes; "four" is kept for older files.
        std::string word;
        cut_word(lower, original, &word);
        const std::string w4 = first4(word);
        if (w4 == "fobs") in.Revavuz_Kind = Kind_Fobs;
        else if (w4 == "fcal") in.Revavuz_Kind = Kind_Fcalc;
        else if (w4 == "diff") in.Revavuz_Kind = Kind_Difference;
        else if (w4 == "aabb") in.Revavuz_Kind = Kind_Aabb;
        // "user" gives the user kind that the writer wrote it for (not the
        // aabb kind, which would change the synthesis of a saved file).
        else if (w4 == "user") in.Revavuz_Kind = Kind_User;
        else if (w4 == "patt") {
            std::string second;
            cut_word(lower, original, &second);
            const std::string s4 = first4(second);
            if (s4 == "fosq") in.Revavuz_Kind = Kind_Patterson_Fosq;
            if (s4 == "fcsq") in.Revavuz_Kind = Kind_Patterson_Fcsq;
        }
    } else if (key == "tran") {
        std::string word;
        cut_word(lower, original, &word);
        if (first4(word) != "matr") return;
        const Numbers num(trimmed(lower));
        auto& t = in.Transform_Matrix;
        // The matrix comes in three forms: nine numbers on the directive line, the first row there
        // and two rows below, or all three rows below. Nine numbers are stored by rows, so row 1,
        // column 2 (0-based) is the sixth number, v[5].
        if (num.n == 9) {
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) t[r][c] = num.v[3 * r + c];
        } else if (num.n == 3 || num.n == 0) {
            int r = 0;
            if (num.n == 3) {
                t[0] = {num.v[0], num.v[1], num.v[2]};
                r = 1;
            }
            // Starts at row 1 when the directive line already held row 0. Rows read before a bad
            // one stay stored.
            for (; r < 3; ++r)
                if (!read_matrix_row(t[r], rd)) {
                    rd.malformed = true;
                    return;
                }
        }
    } else if (key == "refl") {
        std::string word;
        cut_word(lower, original, &word);
        const std::string w4 = first4(word);
        const Numbers num(trimmed(lower));
        if (w4 == "sran") {
            if (num.n != 2) rd.malformed = true;
            else {
                // The limits may come in either order: "srange 0.8 0.1" gives S_Min 0.1 and S_Max
                // 0.8.
                in.S_Min = std::min(num.v[0], num.v[1]);
                in.S_Max = std::max(num.v[0], num.v[1]);
            }
        } else if (w4 == "smax" || w4 == "smin" || w4 == "sigm") {
            if (num.n != 1) rd.malformed = true;
            else (w4 == "smax" ? in.S_Max : w4 == "smin" ? in.S_Min : in.Sigma_Cut) = num.v[0];
        }
    } else if (key == "grid") {
        const Numbers num(rest_lower);
        if (num.n != 3) rd.malformed = true;
        else m.Grid_Size = {num.i[0], num.i[1], num.i[2]};
    } else if (key == "form") {
        std::array<std::string, 15> words;
        words.fill(std::string(5, ' '));
        int count = 0;
        core::Split_Words_Quoted(rest_lower, words, count);
        if (count <= 0) {
            rd.malformed = true;
            return;
        }
        // Cleared first, so that a quantity the line does not name ends with column 0, unused,
        // rather than keeping its place from an earlier form line.
        in.Columns.fill(0);
        // One-letter names carry a blank because the words are padded or cut to two characters:
        // "a" matches "a ", but "ab" does not.
        static constexpr std::array<const char*, 9> names{"h ", "k ", "l ", "fo", "fc", "si", "ph", "a ", "b "};
        for (int w = 0; w < std::min(count, 15); ++w) {
            const std::string two = core::fixed(words[static_cast<std::size_t>(w)], 2);
            // The position of the word is the column number, counted from 1. In "h k l fo si" si
            // gets 5 and fc stays 0. A word that matches no name still takes up its position,
            // which is how a column can be skipped.
            for (std::size_t q = 0; q < 9; ++q)
                if (two == names[q]) in.Columns[q] = w + 1;
        }
    } else if (key == "file") {
        std::string word;
        cut_word(lower, original, &word);
        // The names are taken as written: file names are case-sensitive.
        const std::string name = cut_word(lower, original);
        if (word == "bin") {
            // The writer leaves the name after "File bin" empty; such a line sets only the flag,
            // and the map's name stays blank.
            if (!name.empty()) st.Binary_Map_File = has_dot(name) ? name : name + ".bin";
            in.Binary_Flag = true;
        } else if (word == "fou") {
            in.Reflection_File = name;
        } else if (word.rfind("atom", 0) == 0) {
            in.Atom_File = name;
        }
    } else if (key == "scan") {
        const Numbers num(rest_lower);
        if (num.n != 1) rd.malformed = true;
        else in.Peak_Count = num.i[0];
    } else if (key == "list") {
        std::string word;
        cut_word(lower, original, &word);
        if (word.rfind("atom", 0) == 0) {
            // List atom and List dist add up in either order: 0 to 1 to 3, or 0 to 2 to 3.
            // Repeating one of them does not change the mode.
            in.List_Mode = in.List_Mode >= 2 ? 3 : 1;
        } else if (word.rfind("dist", 0) == 0) {
            in.List_Mode = (in.List_Mode == 1 || in.List_Mode == 3) ? 3 : 2;
            const Numbers num(trimmed(lower));
            if (num.n == 2)
                in.List_Distances = {std::min(num.v[0], num.v[1]), std::max(num.v[0], num.v[1]),
                                     std::max(num.v[0], num.v[1])};
            else if (num.n == 3)
                in.List_Distances = {std::min(num.v[0], num.v[1]), std::max(num.v[0], num.v[1]), num.v[2]};
            else if (num.n != 0)
                rd.malformed = true;
        }
    } else if (key == "end ") {
        rd.stop = true;
    }
}

}  // namespace

// Reads from the connected unit until End, the end of the file, a read error or a line that cannot
// be taken. A failure shows in Error_Flag; the values stored before it are not taken back.
void Read_Map_Input() {
    Mapforge_State& st = The_Mapforge_State();
    Map_Data& m = The_Map_Data();
    Map_Input& in = The_Map_Input();

    st.Error_Flag = false;
    // Defaults are set before the first line, so that a directive missing from this file does not
    // keep its value from the file read before. They include a scale of 1, the fobs synthesis and
    // the automatic grid.
    m.Cell.Lengths = {0, 0, 0};
    m.Cell.Angles = {0, 0, 0};
    in.F000 = 0.0f;
    in.Scale = 1.0f;
    in.S_Min = in.S_Max = in.Sigma_Cut = 0.0f;
    in.Spgr_Symbol.clear();
    in.Columns.fill(0);
    in.Revavuz_Kind = Kind_Fobs;
    m.Grid_Size = {0, 0, 0};
    st.Binary_Map_File.clear();
    in.Reflection_File.clear();
    in.Atom_File.clear();
    in.Peak_Count = 0;
    in.List_Mode = 0;
    in.List_Distances = {0, 0, 0};
    in.Binary_Flag = false;

    Input_Reader rd;
    std::string line;
    const std::string file = core::unit_file_name(Map_Input_Unit);
    while (!rd.stop && !rd.malformed) {
        const int status = core::unit_read_line(Map_Input_Unit, line);
        // The end of the file is a regular end, so the End directive is not required.
        if (status == core::Iostat_End) break;
        if (status != 0) {
            // The line that failed has not been counted yet, hence the 1 added to the number.
            formats::Error_Message("Reading instructions on Input File " + file + ", line " +
                                   std::to_string(rd.line + 1));
            st.Error_Flag = true;
            break;
        }
        ++rd.line;
        // Drops the carriage return of files with CR LF line ends, which would otherwise cling to
        // the last word, such as a file name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string text = left_trimmed(line);
        if (text.empty() || text[0] == '!') continue;
        // Kept before the line is interpreted, so that the message can quote it; a matrix row read
        // by the directive replaces it with its own text.
        rd.bad_line = line;
        directive(text, rd);
    }
    // A directive that lacks its values (or holds too many) ends the
    // reading: the user is told which line it is, since the file is not
    // taken and nothing else would show why.
    if (rd.malformed) {
        st.Error_Flag = true;
        const std::string shown(core::trim(rd.bad_line));
        formats::Error_Message(shown.empty() ? "The input file " + file + " ends at line " + std::to_string(rd.line) +
                                                   " before the rows of its transformation matrix"
                                             : "Line " + std::to_string(rd.line) + " of the input file " + file +
                                                   " cannot be taken: \"" + shown +
                                                   "\" does not hold the values its directive needs");
    }

    if (!rd.atoms.empty()) {
        // The atoms are gathered first because the list is allocated for a known count. The copy
        // is bounded by the array's real size as well, so an allocation that gave fewer places is
        // not overrun.
        const int n = static_cast<int>(rd.atoms.size());
        crystal::Allocate_Atom_List(n, m.Atoms);
        for (int i = 0; i < n && i < static_cast<int>(m.Atoms.Atoms.size()); ++i)
            m.Atoms.Atoms[static_cast<std::size_t>(i)] = rd.atoms[static_cast<std::size_t>(i)];
    }
}

}  // namespace kestrel::mapforge
