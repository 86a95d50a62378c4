// SPDX-License-Identifier: GPL-3.0-or-later
// The standard rotations and their text tables. The rotations, element symbols
// and labels are those of the general positions of P m -3 m (No. 221) and
// P 6/m m m (No. 191), International Tables for Crystallography Vol. A,
// Table 10.1.2.2 (symmetry operations of the cubic and hexagonal holohedries);
// the magnetic point-operator numbering is that of the Bilbao magnetic
// space-group database (Seitz labels "2z", "3xyz-1", "m1"). The coordinate,
// moment and displacement texts are derived from the matrices at compile time.
#include "kestrel/symmetry/standard_rotations.hpp"

#include <cstddef>

namespace kestrel::symmetry {
namespace {

using core::Mat3;

// "x,y,z", "-x+y,-x,z": signed letters without coefficients or translations.
constexpr Mat3<int> parse_rotation(std::string_view text) {
    // Rows are separated by commas and a letter selects the column. "-x+y,-x,z" gives the rows
    // (-1, 1, 0), (-1, 0, 0) and (0, 0, 1); letters that do not appear leave the initial zeros.
    Mat3<int> r{};
    int row = 0;
    int sign = 1;
    for (char c : text) {
        if (c == ',') {
            ++row;
            sign = 1;
        } else if (c == '-') {
            sign = -1;
        } else if (c == '+') {
            sign = 1;
        } else if (c >= 'x' && c <= 'z') {
            r(row, c - 'x') = sign;
            // A sign applies to one letter only. Without the reset, the minus of "-x" would carry
            // over to a following letter that has no sign.
            sign = 1;
        }
    }
    return r;
}

// One proper rotation together with the texts for it and for its negative. Element texts must have
// 14 characters and labels 3, blanks included, because symbols_of and labels_of copy exactly that
// many.
struct Rotation_Row {
    std::string_view rotation;
    std::string_view element;       // of R
    std::string_view element_neg;   // of -R
    std::string_view label;         // of R
    std::string_view label_neg;     // of -R
};

// Rotation n is row n - 1.
constexpr Rotation_Row rotation_rows[36] = {
    {"x,y,z", "  1           ", " -1           ", " h1", "h25"},            // 1
    {"-x,-y,z", "  2 ( 0, 0, z)", "  m ( x, y, 0)", " h4", "h28"},        // 2
    {"-x,y,-z", "  2 ( 0, y, 0)", "  m ( x, 0, z)", " h3", "h27"},        // 3
    {"x,-y,-z", "  2 ( x, 0, 0)", "  m ( 0, y, z)", " h2", "h26"},        // 4
    {"z,x,y", " 3+ ( x, x, x)", "-3+ ( x, x, x)", " h9", "h33"},          // 5
    {"z,-x,-y", " 3+ (-x, x,-x)", "-3+ (-x, x,-x)", "h10", "h34"},        // 6
    {"-z,-x,y", " 3+ ( x,-x,-x)", "-3+ ( x,-x,-x)", "h12", "h36"},        // 7
    {"-z,x,-y", " 3+ (-x,-x, x)", "-3+ (-x,-x, x)", "h11", "h35"},        // 8
    {"y,z,x", " 3- ( x, x, x)", "-3- ( x, x, x)", " h5", "h29"},          // 9
    {"-y,z,-x", " 3- ( x,-x,-x)", "-3- ( x,-x,-x)", " h7", "h31"},        // 10
    {"y,-z,-x", " 3- (-x,-x, x)", "-3- (-x,-x, x)", " h6", "h30"},        // 11
    {"-y,-z,x", " 3- (-x, x,-x)", "-3- (-x, x,-x)", " h8", "h32"},        // 12
    {"y,x,-z", "  2 ( x, x, 0)", "  m ( x,-x, z)", "h16", "h40"},         // 13
    {"-y,-x,-z", "  2 ( x,-x, 0)", "  m ( x, x, z)", "h13", "h37"},       // 14
    {"y,-x,z", " 4- ( 0, 0, z)", "-4- ( 0, 0, z)", "h15", "h39"},         // 15
    {"-y,x,z", " 4+ ( 0, 0, z)", "-4+ ( 0, 0, z)", "h14", "h38"},         // 16
    {"x,z,-y", " 4- ( x, 0, 0)", "-4- ( x, 0, 0)", "h20", "h44"},         // 17
    {"-x,z,y", "  2 ( 0, y, y)", "  m ( x, y,-y)", "h18", "h42"},         // 18
    {"-x,-z,-y", "  2 ( 0, y,-y)", "  m ( x, y, y)", "h17", "h41"},       // 19
    {"x,-z,y", " 4+ ( x, 0, 0)", "-4+ ( x, 0, 0)", "h19", "h43"},         // 20
    {"z,y,-x", " 4+ ( 0, y, 0)", "-4+ ( 0, y, 0)", "h24", "h48"},         // 21
    {"z,-y,x", "  2 ( x, 0, x)", "  m (-x, y, x)", "h23", "h47"},         // 22
    {"-z,y,x", " 4- ( 0, y, 0)", "-4- ( 0, y, 0)", "h22", "h46"},         // 23
    {"-z,-y,-x", "  2 (-x, 0, x)", "  m ( x, y, x)", "h21", "h45"},       // 24
    {"x,y,z", "  1           ", " -1           ", " h1", "h13"},          // 25
    {"-y,x-y,z", " 3+ ( 0, 0, z)", "-3+ ( 0, 0, z)", " h3", "h15"},       // 26
    {"-x+y,-x,z", " 3- ( 0, 0, z)", "-3- ( 0, 0, z)", " h5", "h17"},      // 27
    {"-x,-y,z", "  2 ( 0, 0, z)", "  m ( x, y, 0)", " h4", "h16"},        // 28
    {"y,-x+y,z", " 6- ( 0, 0, z)", "-6- ( 0, 0, z)", " h6", "h18"},       // 29
    {"x-y,x,z", " 6+ ( 0, 0, z)", "-6+ ( 0, 0, z)", " h2", "h14"},        // 30
    {"y,x,-z", "  2 ( x, x, 0)", "  m ( x,-x, z)", "h11", "h23"},         // 31
    {"x-y,-y,-z", "  2 ( x, 0, 0)", "  m ( x,2x, z)", " h9", "h21"},      // 32
    {"-x,-x+y,-z", "  2 ( 0, y, 0)", "  m (2x, x, z)", " h7", "h19"},     // 33
    {"-y,-x,-z", "  2 ( x,-x, 0)", "  m ( x, x, z)", " h8", "h20"},       // 34
    {"-x+y,y,-z", "  2 ( x,2x, 0)", "  m ( x, 0, z)", "h12", "h24"},      // 35
    {"x,x-y,-z", "  2 (2x, x, 0)", "  m ( 0, y, z)", "h10", "h22"},       // 36
};

// Owns the characters that the public string views point into. The rows carry no terminating zero,
// so their length is known only from W.
template <std::size_t N, std::size_t W>
struct Char_Table {
    char c[N][W]{};
};

template <std::size_t N, std::size_t W>
constexpr std::array<std::string_view, N> views_of(const Char_Table<N, W>& t) {
    // The views refer to the storage of t, so t must outlive them; the callers below pass
    // constants at namespace scope. The explicit length W keeps trailing blanks in the view.
    std::array<std::string_view, N> v{};
    for (std::size_t i = 0; i < N; ++i) v[i] = std::string_view(t.c[i], W);
    return v;
}

// Rotation of cubic operation m (1..48) or hexagonal operation m (1..24).
constexpr Mat3<int> operation_rotation(int m, bool hexagonal) {
    // The second half of a family is the first half negated. Cubic 29 takes index 28 % 24 = 4,
    // "z,x,y", and negates it to "-z,-x,-y". Hexagonal 14 takes index 24 + 1, "-y,x-y,z", and
    // gives "y,-x+y,-z".
    const int proper = hexagonal ? 12 : 24;
    const int first = hexagonal ? 24 : 0;
    Mat3<int> r = parse_rotation(rotation_rows[first + (m - 1) % proper].rotation);
    if (m > proper)
        for (int& e : r.e) e = -e;
    return r;
}

// Writes one component of R x for the cubic layout: the sign (blank or "-")
// and the letter, or the letter pair of the moment and displacement texts.
template <std::size_t W>
constexpr void put(char (&out)[W], std::size_t& pos, std::string_view s) {
    // pos moves on with each character. The tables are built in constant evaluation, where writing
    // past W is a compile error, so a width chosen too small cannot go unnoticed.
    for (char c : s) out[pos++] = c;
}

template <std::size_t W>
constexpr Char_Table<48, W> cubic_texts(std::string_view prefix) {
    // A text takes 10 characters plus three times the prefix length: 10 without a prefix, 13 with
    // "M" or "D". The rest of W stays blank.
    Char_Table<48, W> t{};
    for (int m = 1; m <= 48; ++m) {
        auto& out = t.c[m - 1];
        // The table starts out as zero characters, so blanks have to be filled in before the text
        // is laid over them.
        for (auto& c : out) c = ' ';
        const Mat3<int> r = operation_rotation(m, false);
        std::size_t pos = 0;
        put(out, pos, "(");
        for (int i = 0; i < 3; ++i) {
            if (i > 0) put(out, pos, ",");
            for (int j = 0; j < 3; ++j) {
                // A cubic rotation has one nonzero element per row, so each component comes out as
                // a single signed letter.
                if (r(i, j) == 0) continue;
                put(out, pos, r(i, j) < 0 ? "-" : " ");
                put(out, pos, prefix);
                const char letter[1] = {static_cast<char>('x' + j)};
                put(out, pos, std::string_view(letter, 1));
            }
        }
        put(out, pos, ")");
    }
    return t;
}

// Hexagonal layout: components 1 and 2 an x part then a y part, each of
// |prefix| + 2 characters; component 3 the signed z.
template <std::size_t W>
constexpr Char_Table<24, W> hexagonal_texts(std::string_view prefix) {
    Char_Table<24, W> t{};
    // Sign, prefix and letter: 2 characters without a prefix, 3 with one. A whole text has five
    // such parts and four punctuation characters, so 5 * 2 + 4 = 14 and 5 * 3 + 4 = 19, the widths
    // requested below.
    const std::size_t part = prefix.size() + 2;
    for (int m = 1; m <= 24; ++m) {
        auto& out = t.c[m - 1];
        for (auto& c : out) c = ' ';
        const Mat3<int> r = operation_rotation(m, true);
        std::size_t pos = 0;
        put(out, pos, "(");
        for (int i = 0; i < 2; ++i) {
            if (r(i, 0) != 0) {
                put(out, pos, r(i, 0) < 0 ? "-" : " ");
                put(out, pos, prefix);
                put(out, pos, "x");
            } else {
                // Skipping the part leaves blanks, so x, y and z stand in the same columns in
                // every text of a table.
                pos += part;
            }
            if (r(i, 1) != 0) {
                // A plus is written only when an x part stands before it. Row "x-y" negated gives
                // "-x+y", while a lone y gets a blank.
                put(out, pos, r(i, 1) < 0 ? "-" : (r(i, 0) != 0 ? "+" : " "));
                put(out, pos, prefix);
                put(out, pos, "y");
            } else {
                pos += part;
            }
            put(out, pos, ",");
        }
        // Only the diagonal element is looked at, which is enough because no hexagonal rotation
        // mixes z with x or y.
        put(out, pos, r(2, 2) < 0 ? "-" : " ");
        put(out, pos, prefix);
        put(out, pos, "z)");
    }
    return t;
}

template <std::size_t N>
constexpr Char_Table<N, 3> labels_of(bool hexagonal) {
    // N also fixes the family size: the proper operations fill the first N / 2 entries and their
    // negatives the rest. Hexagonal 13 goes back to index 24 and takes that row's label_neg,
    // "h13".
    Char_Table<N, 3> t{};
    const int proper = static_cast<int>(N) / 2;
    const int first = hexagonal ? 24 : 0;
    for (int m = 1; m <= static_cast<int>(N); ++m) {
        const Rotation_Row& row = rotation_rows[first + (m - 1) % proper];
        const std::string_view s = m > proper ? row.label_neg : row.label;
        for (std::size_t k = 0; k < 3; ++k) t.c[m - 1][k] = s[k];
    }
    return t;
}

template <std::size_t N>
constexpr Char_Table<N, 14> symbols_of(bool hexagonal) {
    // Uses the same folding as labels_of, so both tables share one index. Cubic 26 goes back to
    // the second row and takes "  m ( x, y, 0)", the mirror that is the negative of its twofold
    // axis.
    Char_Table<N, 14> t{};
    const int proper = static_cast<int>(N) / 2;
    const int first = hexagonal ? 24 : 0;
    for (int m = 1; m <= static_cast<int>(N); ++m) {
        const Rotation_Row& row = rotation_rows[first + (m - 1) % proper];
        const std::string_view s = m > proper ? row.element_neg : row.element;
        for (std::size_t k = 0; k < 14; ++k) t.c[m - 1][k] = s[k];
    }
    return t;
}

constexpr std::array<Mat3<int>, 36> all_rotations() {
    std::array<Mat3<int>, 36> a{};
    // Only the 36 proper rotations are stored. Their negatives are found by the search, which
    // compares with both signs.
    for (int n = 0; n < 36; ++n) a[static_cast<std::size_t>(n)] = parse_rotation(rotation_rows[n].rotation);
    return a;
}

// These constants must stay at namespace scope, because the public views further down point into
// them.
constexpr auto cubic_rotation_chars = cubic_texts<10>("");
constexpr auto hexagonal_rotation_chars = hexagonal_texts<14>("");
// The cubic moment texts need only 13 characters but are padded to 19, so that cubic and hexagonal
// texts have one common width. The displacement texts do the same.
constexpr auto cubic_moment_chars = cubic_texts<19>("M");
constexpr auto hexagonal_moment_chars = hexagonal_texts<19>("M");
constexpr auto cubic_displacement_chars = cubic_texts<19>("D");
constexpr auto hexagonal_displacement_chars = hexagonal_texts<19>("D");
constexpr auto cubic_symbol_chars = symbols_of<48>(false);
constexpr auto hexagonal_symbol_chars = symbols_of<24>(true);
constexpr auto cubic_label_chars = labels_of<48>(false);
constexpr auto hexagonal_label_chars = labels_of<24>(true);

// Index 15 is operation 16, "-y,x,z", whose text is "(-y, x, z)". These checks stop the build when
// a change to the rows or to the layout shifts the texts.
static_assert(cubic_rotation_chars.c[15][1] == '-' && cubic_rotation_chars.c[15][2] == 'y');
static_assert(std::string_view(hexagonal_rotation_chars.c[1], 14) == "(  -y, x-y, z)");
static_assert(std::string_view(hexagonal_moment_chars.c[0], 19) == "( Mx   ,    My, Mz)");
// Index 24 is operation 25, the first of the negated half, so this also covers the sign change and
// the padding.
static_assert(std::string_view(cubic_moment_chars.c[24], 19) == "(-Mx,-My,-Mz)      ");

}  // namespace

// constinit forces initialisation at compile time, so static initialisers in other source files
// can use these tables whatever the order in which they run.
constinit const std::array<Mat3<int>, 36> Standard_Rotations = all_rotations();

// Entry m - 1 belongs to operation m as numbered by Standard_Operation_Number. The moment,
// displacement, symbol and element label tables below keep the same order.
constinit const std::array<std::string_view, 48> Cubic_Rotation_Texts = views_of(cubic_rotation_chars);
constinit const std::array<std::string_view, 24> Hexagonal_Rotation_Texts =
    views_of(hexagonal_rotation_chars);
constinit const std::array<std::string_view, 48> Cubic_Moment_Texts = views_of(cubic_moment_chars);
constinit const std::array<std::string_view, 24> Hexagonal_Moment_Texts =
    views_of(hexagonal_moment_chars);
constinit const std::array<std::string_view, 48> Cubic_Displacement_Texts =
    views_of(cubic_displacement_chars);
constinit const std::array<std::string_view, 24> Hexagonal_Displacement_Texts =
    views_of(hexagonal_displacement_chars);
constinit const std::array<std::string_view, 48> Cubic_Element_Symbols = views_of(cubic_symbol_chars);
constinit const std::array<std::string_view, 24> Hexagonal_Element_Symbols =
    views_of(hexagonal_symbol_chars);
constinit const std::array<std::string_view, 48> Cubic_Element_Labels = views_of(cubic_label_chars);
constinit const std::array<std::string_view, 24> Hexagonal_Element_Labels =
    views_of(hexagonal_label_chars);

// This order is not that of Standard_Rotations: entry 2 is "x,-y,-z", which is rotation 4 there.
// The position matches the number in the cubic element labels, "h2" for that rotation. Entries 25
// to 48 are the negatives of 1 to 24, in the same order.
constinit const std::array<std::string_view, 48> Point_Op_Texts_Cubic = {
    "x,y,z   ", "x,-y,-z ", "-x,y,-z ", "-x,-y,z ", "y,z,x   ", "y,-z,-x ", "-y,z,-x ", "-y,-z,x ",
    "z,x,y   ", "z,-x,-y ", "-z,x,-y ", "-z,-x,y ", "-y,-x,-z", "-y,x,z  ", "y,-x,z  ", "y,x,-z  ",
    "-x,-z,-y", "-x,z,y  ", "x,-z,y  ", "x,z,-y  ", "-z,-y,-x", "-z,y,x  ", "z,-y,x  ", "z,y,-x  ",
    "-x,-y,-z", "-x,y,z  ", "x,-y,z  ", "x,y,-z  ", "-y,-z,-x", "-y,z,x  ", "y,-z,x  ", "y,z,-x  ",
    "-z,-x,-y", "-z,x,y  ", "z,-x,y  ", "z,x,-y  ", "y,x,z   ", "y,-x,-z ", "-y,x,-z ", "-y,-x,z ",
    "x,z,y   ", "x,-z,-y ", "-x,z,-y ", "-x,-z,y ", "z,y,x   ", "z,-y,-x ", "-z,y,-x ", "-z,-y,x ",
};
// Runs parallel to the texts above, so an entry must move in both tables at once. Entry 5,
// "y,z,x", is "3xyz-1". The blanks pad to a width of 8, and Seitz_Symbol trims them.
constinit const std::array<std::string_view, 48> Point_Op_Labels_Cubic = {
    "1       ", "2x      ", "2y      ", "2z      ", "3xyz-1  ", "3xy-z   ", "3-xyz   ", "3x-yz   ",
    "3xyz    ", "3x-yz-1 ", "3xy-z-1 ", "3-xyz-1 ", "2-xy    ", "4z      ", "4z-1    ", "2xy     ",
    "2-yz    ", "2yz     ", "4x      ", "4x-1    ", "2-xz    ", "4y-1    ", "2xz     ", "4y      ",
    "-1      ", "mx      ", "my      ", "mz      ", "-3xyz-1 ", "-3xy-z  ", "-3-xyz  ", "-3x-yz  ",
    "-3xyz   ", "-3x-yz-1", "-3xy-z-1", "-3-xyz-1", "m-xy    ", "-4z     ", "-4z-1   ", "mxy     ",
    "m-yz    ", "myz     ", "-4x     ", "-4x-1   ", "m-xz    ", "-4y-1   ", "mxz     ", "-4y     ",
};
// Entries 13 to 24 are the negatives of 1 to 12. Unlike the cubic table, positions do not follow
// the element labels throughout: "y,x,-z" is entry 9 here but is labelled "h11".
constinit const std::array<std::string_view, 24> Point_Op_Texts_Hexagonal = {
    "x,y,z     ", "x-y,x,z   ", "-y,x-y,z  ", "-x,-y,z   ", "-x+y,-x,z ", "y,-x+y,z  ",
    "x-y,-y,-z ", "x,x-y,-z  ", "y,x,-z    ", "-x+y,y,-z ", "-x,-x+y,-z", "-y,-x,-z  ",
    "-x,-y,-z  ", "-x+y,-x,-z", "y,-x+y,-z ", "x,y,-z    ", "x-y,x,-z  ", "-y,x-y,-z ",
    "-x+y,y,z  ", "-x,-x+y,z ", "-y,-x,z   ", "x-y,-y,z  ", "x,x-y,z   ", "y,x,z     ",
};
// Parallel to the hexagonal texts: entry 8, "x,x-y,-z", is "21", and its negative, entry 20, is
// "m1".
constinit const std::array<std::string_view, 24> Point_Op_Labels_Hexagonal = {
    "1    ", "6z   ", "3z   ", "2z   ", "3z-1 ", "6z-1 ", "2x   ", "21   ",
    "2xy  ", "22   ", "2y   ", "23   ", "-1   ", "-6z  ", "-3z  ", "mz   ",
    "-3z-1", "-6z-1", "mx   ", "m1   ", "mxy  ", "m2   ", "my   ", "m3   ",
};

// Magnitudes only, as Seitz_Brace_Text writes the sign itself. Neighbouring values lie at least
// 1/24 apart, far more than its tolerance of 0.0002, so at most one entry can match and the order
// does not affect the result. A component of 0.3333 is still taken as 1/3.
constinit const std::array<float, 16> Fraction_Values = {
    0.0f,        0.5f,        1.0f / 3.0f, 2.0f / 3.0f, 0.25f, 0.75f, 1.0f / 6.0f, 5.0f / 6.0f,
    0.125f,      0.375f,      0.625f,      0.875f,      1.0f,  2.0f,  3.0f,        4.0f,
};
// Entry j is the text of Fraction_Values[j]. All have three characters, so a matched component
// takes four with its sign.
constinit const std::array<std::string_view, 16> Fraction_Texts = {
    " 0 ", "1/2", "1/3", "2/3", "1/4", "3/4", "1/6", "5/6",
    "1/8", "3/8", "5/8", "7/8", "1  ", "2  ", "3  ", "4  ",
};

}  // namespace kestrel::symmetry
