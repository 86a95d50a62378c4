// SPDX-License-Identifier: GPL-3.0-or-later
// Symmetry-element symbols: worked cases and a whole-table check of every
// operator of the standard groups against cctbx's element analysis.
#include "kestrel/symmetry/symmetry_elements.hpp"

#include "group_oracle.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/sym_op.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::symmetry {
namespace {

// The field is filled with '#' before the call, so a position that Sym_Op_Text_Symbol leaves
// unwritten shows up in the comparison. The string's size is the field length the symbol has to
// fit, which the cut test uses with length 10.
std::string symbol_of(std::string_view text, std::size_t length = 80) {
    std::string symbol(length, '#');
    Sym_Op_Text_Symbol(text, symbol);
    return symbol;
}

// op is the operator as text. symbol is the expected text without its trailing blanks; the test
// pads it to the field length.
struct SymbolCase {
    const char* op;
    const char* symbol;
};

// Expected symbols are the International Tables' element descriptions of the
// operators (vol. A, general positions), checked by hand against the rules:
// the glide or screw part is W/2 or W/c with W the sum of the powers' images.
TEST(SymmetryElements, SymbolsOfWorkedOperators) {
    const SymbolCase cases[] = {
        {"x,y,z", "1"},
        {"x+1/2,y+1/2,z", "t (1/2,1/2,0)"},
        {"x+1/3,y+2/3,z+2/3", "t (1/3,2/3,2/3)"},
        {"-x,-y,-z", "-1 0,0,0"},
        {"-x+1/2,-y,-z", "-1 1/4,0,0"},
        {"x,y,-z+1/2", "m x,y,1/4"},
        {"x+1/2,y,-z+1/2", "a x,y,1/4"},
        {"x,y+1/2,-z", "b x,y,0"},
        {"y,x,z+1/2", "c x,x,z"},
        {"x+1/2,y+1/2,-z", "n (1/2,1/2,0) x,y,0"},
        {"x+1/2,-y+1/2,z+1/2", "n (1/2,0,1/2) x,1/4,z"},
        {"y+1/2,x+1/2,z+1/2", "n (1/2,1/2,1/2) x,x,z"},
        {"x+1/4,y+1/4,-z+1/4", "d (1/4,1/4,0) x,y,1/8"},
        {"y+1/4,x+1/4,z+1/4", "d (1/4,1/4,1/4) x,x,z"},
        {"-x+1/4,y+1/4,z+3/4", "d (0,1/4,3/4) 1/8,y,z"},
        // Reduced glide (0,-1/4,1/4) is no d pattern: the general letter.
        {"-x+1/4,y+3/4,z+1/4", "g (0,3/4,1/4) 1/8,y,z"},
        // W = (-1,0,0) is a lattice vector but not zero: a glide, not a mirror.
        {"x-1/2,y,-z", "g (-1/2,0,0) x,y,0"},
        {"-x,-y,z+1/2", "2 (0,0,1/2) 0,0,z"},
        {"-x+1/2,-y,z", "2 1/4,0,z"},
        {"x+1/2,-y,-z+1/2", "2 (1/2,0,0) x,0,1/4"},
        {"-y,-x,-z", "2 x,-x,0"},
        {"x,x-y,-z", "2 2x,x,0"},
        {"z,x,y", "3+ x,x,x"},
        {"y,z,x", "3- x,x,x"},
        {"z,-x,-y", "3- x,-x,x"},
        {"z+1/2,x,y", "3+ (1/6,1/6,1/6) x,x-1/6,x-1/3"},
        {"-y,x,z+1/4", "4+ (0,0,1/4) 0,0,z"},
        {"-y+1/2,x+1/2,z+1/2", "4+ (0,0,1/2) 0,1/2,z"},
        {"-y,x-y,z+1/3", "3+ (0,0,1/3) 0,0,z"},
        {"x-y,x,z+1/6", "6+ (0,0,1/6) 0,0,z"},
        {"-z,-x,-y", "-3+ x,x,x; 0,0,0"},
        {"y,-x,-z", "-4+ 0,0,z; 0,0,0"},
        {"y+1/4,-x+3/4,-z+1/4", "-4+ 1/2,1/4,z; 1/2,1/4,1/8"},
        {"-x+y,-x,-z+1/3", "-6+ 0,0,z; 0,0,1/6"},
        {"-x+y,y,z", "m x,2x,z"},
        {"x,x-y,z", "m 2x,x,2z"},
        {"-x,-x+y,z", "m 0,y,z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        // Comparing with the padded text checks the blanks after the symbol as well as the symbol
        // itself.
        EXPECT_EQ(symbol_of(c.op), core::fixed(c.symbol, 80));
        EXPECT_FALSE(Symmetry_Error());
    }
}

TEST(SymmetryElements, IdentityToleranceAndDegenerateInputs) {
    // With a unit matrix, only the size of the translation decides between "1" and a "t" symbol.
    const core::Mat3<int> unit = core::Mat3<int>::identity();
    std::string symbol(40, ' ');
    // Sum of |t| 0.0005 <= 0.0006: still the identity.
    Sym_Op_Symbol(unit, {0.0002f, 0.0002f, 0.0001f}, symbol);
    EXPECT_EQ(symbol, core::fixed("1", 40));
    // The sum is now 0.0007, above the limit, so the same matrix counts as a translation.
    // Components that are no simple fraction are expected as decimals.
    Sym_Op_Symbol(unit, {0.0004f, 0.0002f, 0.0001f}, symbol);
    EXPECT_EQ(symbol, core::fixed("t (0.0004,0.0002,0.0001)", 40));
    // The record form must give the same symbol as the text "-y,x,z+1/4" among the worked
    // operators, here in a field of 40.
    Sym_Op_Record_Symbol(Sym_Op{core::Mat3<int>::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}),
                                {0.0f, 0.0f, 0.25f}},
                         symbol);
    EXPECT_EQ(symbol, core::fixed("4+ (0,0,1/4) 0,0,z", 40));
    // Cut at the caller's length.
    EXPECT_EQ(symbol_of("x+1/2,y+1/2,-z+1/2", 10), "n (1/2,1/2");
    // No crystallographic rotation, or a text that cannot be read: blank, no error.
    Set_Symmetry_Error("stale");
    // The all-zero matrix has determinant 0 and so is no rotation. The message set just before
    // must be gone afterwards, which shows that the call clears the error state even when it
    // returns a blank symbol.
    Sym_Op_Symbol(core::Mat3<int>{}, {0.5f, 0.0f, 0.0f}, symbol);
    EXPECT_EQ(symbol, core::blanks(40));
    EXPECT_FALSE(Symmetry_Error());
    EXPECT_EQ(symbol_of("q,y,z"), core::blanks(80));
    EXPECT_FALSE(Symmetry_Error());
    // Huge, NaN and infinite values neither crash nor overflow.
    const float nan = std::nanf("");
    const float inf = INFINITY;
    // What these three calls write is not compared, since they only have to return. The values aim
    // at conversions from float to integer and at integer arithmetic on matrix entries.
    Sym_Op_Symbol(core::Mat3<int>::from_rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}),
                  {nan, inf, 1e30f}, symbol);
    Sym_Op_Symbol(core::Mat3<int>::from_rows({{1, 2147483647, 0}, {0, 1, 0}, {0, 0, 1}}),
                  {0.5f, 0.0f, 0.0f}, symbol);
    // The smallest int is written as a difference because 2147483648 does not fit an int literal.
    // Its negation does not fit an int either, so code that negates or takes the absolute value of
    // an entry meets its edge case here.
    Sym_Op_Symbol(core::Mat3<int>::from_rows({{-2147483647 - 1, 0, 0}, {0, 1, 0}, {0, 0, 1}}),
                  {0.5f, 0.0f, 0.0f}, symbol);
    // The explicit length 5 keeps the leading zero byte in the string; without it the constructor
    // would stop there and give an empty text.
    for (const std::string& odd : {std::string(5000, ','), std::string("\0\xff,,x", 5),
                                   std::string(3000, 'x') + ",y,z"}) {
        std::string s(60, ' ');
        Sym_Op_Text_Symbol(odd, s);
        // The symbol is written into the caller's string, whose length must stay the same whatever
        // the input was.
        EXPECT_EQ(s.size(), 60u);
    }
}

// The arguments are a point, a direction and one index per component. In these cases the index is
// 0 where the component varies with x and -1 where it is constant.
TEST(SymmetryElements, FractionTextOfSets) {
    // The line x, x/2, 0 is written with a doubled parameter.
    EXPECT_EQ(core::trim_right(Translation_Fraction_Text({0, 0, 0}, {1, 0.5f, 0}, {0, 0, -1})),
              "2x,x,0");
    EXPECT_EQ(core::trim_right(Translation_Fraction_Text({0, 0.25f, -0.5f}, {1, 1, 1},
                                                         {0, 0, 0})),
              "x,x+1/4,x-1/2");
    EXPECT_EQ(core::trim_right(Translation_Fraction_Text({0.25f, 0, -1.0f / 3}, {}, {-1, -1, -1})),
              "1/4,0,-1/3");
    // This result is not trimmed first: the function returns a full field of 80 characters even
    // for a short text such as three constants.
    EXPECT_EQ(Translation_Fraction_Text({}, {}, {-1, -1, -1}).size(), 80u);
}

// In the table below, message is empty exactly when valid is true, and kind is compared with its
// padding, including the leading blanks of the singular cases.
struct KindCase {
    const char* op;
    bool valid;
    const char* kind;
    const char* message;
};

TEST(SymmetryElements, GeneratorValidityAndKind) {
    // Both messages are compared in full. The operator x/2,y,z would earn either one, having an
    // entry 1/2 and a determinant 1/2, so its expected message fixes which test comes first.
    const char* non_integer = "The matrix corresponding to a generator has non-integer values!";
    const char* determinant =
        "The matrix corresponding to a generator has a determinant with absolute value "
        "different of 1.0";
    const KindCase cases[] = {
        {"-y,x-y,z+1/3", true, "3 or 31/32  [undet. loc.]", ""},
        // The constant before the first term is dropped: row 1 reads -x.
        {"1/2-x,y,-z", true, "2 or 21  [undet. loc.]", ""},
        {"1/2+x,y,z", true, "1  [undet. loc.]", ""},
        {"-x-1/2,-y,-z", true, "-1  [undet. loc.]", ""},
        {"X,Y,Z", true, "1  [undet. loc.]", ""},
        {"x, y, -z+1/2", true, "m or g  [undet. loc.]", ""},
        {"-y,x,z+1/4", true, "4 or 41,42...  [undet. loc.]", ""},
        {"x-y,x,z", true, "6 or 61,62,...  [undet. loc.]", ""},
        {"-z,-x,-y", true, "-3  [undet. loc.]", ""},
        {"y,-x,-z", true, "-4  [undet. loc.]", ""},
        {"-x+y,-x,-z", true, "-6  [undet. loc.]", ""},
        // Singular: no kind, the suffix joins the (blank) text.
        {"x,x,z", false, "  [undet. loc.]", determinant},
        // Integrality is tested before the determinant.
        {"x/2,y,z", false, "  [undet. loc.]", non_integer},
        {"", false, "  [undet. loc.]", determinant},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        // Starting from the opposite of the expected value means the case passes only if the call
        // really writes the flag.
        bool valid = !c.valid;
        std::string kind(40, ' ');
        Sym_Element_From_Text(c.op, valid, &kind);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(kind, core::fixed(c.kind, 40));
        EXPECT_EQ(Symmetry_Error_Message(), c.message);
        EXPECT_EQ(Symmetry_Error(), !c.valid);
    }
    // Without a kind text, and on odd input.
    bool valid = false;
    // The kind text is an optional last argument; the validity flag is given either way.
    Sym_Element_From_Text("z,x,y", valid);
    EXPECT_TRUE(valid);
    // Only the length of the kind text is checked for these inputs. 1e39 is beyond the range of a
    // float, and the length 6 again keeps the zero byte inside the string.
    for (const std::string& odd : {std::string(5000, '+'), std::string("\0\xff-,,-", 6),
                                   std::string("1e39x,y,z"), std::string(",")}) {
        std::string kind(20, ' ');
        Sym_Element_From_Text(odd, valid, &kind);
        EXPECT_EQ(kind.size(), 20u);
    }
}

// ---------------------------------------------------------------------------
// Whole-table check against cctbx.

using Vec = std::array<double, 3>;

// "1/2", "-3/4", "0", "2" as a double; false when the text is no number.
bool read_rational(const std::string& s, double& value) {
    if (s.empty()) return false;
    const auto slash = s.find('/');
    // std::stod throws both when it finds no number and when the number is out of range; the
    // handler turns either into a plain false.
    try {
        if (slash == std::string::npos) {
            std::size_t used = 0;
            value = std::stod(s, &used);
            // std::stod stops at the first character it cannot use, so "2x" would read as 2 with
            // one character used. Comparing with the full size rejects it. value has already been
            // overwritten by then, so it means nothing after a false.
            return used == s.size();
        }
        // The sign goes with the numerator: "-3/4" is -3 divided by 4, or -0.75.
        value = std::stod(s.substr(0, slash)) / std::stod(s.substr(slash + 1));
        return true;
    } catch (...) {
        return false;
    }
}

bool read_vector(const std::string& text, Vec& v) {
    std::stringstream in(text);
    std::string item;
    for (int i = 0; i < 3; ++i)
        if (!std::getline(in, item, ',') || !read_rational(item, v[i])) return false;
    // A fourth item makes the text unreadable, so the vector has exactly three components.
    return !std::getline(in, item, ',');
}

// One component of a location ("2x", "-x+1/4", "x-1/6", "1/2"): the
// coefficients of the parameters x, y, z and the constant.
bool read_affine(const std::string& text, Vec& coefficients, double& constant) {
    coefficients = {0, 0, 0};
    constant = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // The search for the next sign starts one character after the term's start, so a leading
        // sign stays with its own term: "-x+1/4" splits into "-x" and "+1/4". It also means a term
        // is never empty, which term.back() needs.
        std::size_t j = i + 1;
        while (j < text.size() && text[j] != '+' && text[j] != '-') ++j;
        std::string term = text.substr(i, j - i);
        i = j;
        const char last = term.back();
        if (last == 'x' || last == 'y' || last == 'z') {
            // What is left after removing the letter is the coefficient: "-2x" leaves "-2", while
            // "x", "+x" and "-x" leave no digits and stand for 1, 1 and -1.
            term.pop_back();
            double c = 1;
            if (term == "-") c = -1;
            else if (term == "+" || term.empty()) c = 1;
            else if (!read_rational(term, c)) return false;
            // x, y and z are consecutive character codes, so the difference gives column 0, 1 or
            // 2. Adding instead of assigning lets a letter occur in more than one term.
            coefficients[static_cast<std::size_t>(last - 'x')] += c;
        } else {
            double c = 0;
            if (!read_rational(term, c)) return false;
            constant += c;
        }
    }
    return true;
}

// Rank of the first columns of a 3-row matrix, by elimination.
int rank_of(std::array<std::array<double, 4>, 3> m, int columns) {
    int rank = 0;
    for (int c = 0; c < columns && rank < 3; ++c) {
        int pivot = -1;
        // The largest entry in the column becomes the pivot. Entries up to 1e-6 count as zero, so
        // rounding left over from fractions such as 1/3 does not raise the rank.
        for (int r = rank; r < 3; ++r)
            if (std::fabs(m[r][c]) > 1e-6 && (pivot < 0 || std::fabs(m[r][c]) > std::fabs(m[pivot][c])))
                pivot = r;
        if (pivot < 0) continue;
        std::swap(m[rank], m[pivot]);
        for (int r = 0; r < 3; ++r) {
            if (r == rank) continue;
            // The factor is computed before the row changes, because the loop below overwrites
            // m[r][c] on its way.
            const double f = m[r][c] / m[rank][c];
            for (int k = 0; k < 4; ++k) m[r][k] -= f * m[rank][k];
        }
        ++rank;
    }
    return rank;
}

// The defaults describe a location that has not been read; read_location sets the fields only
// after all three components have parsed.
struct Location {
    int dimension = -1;      // 0 point, 1 line, 2 plane
    Vec direction{0, 0, 0};  // of a line: the coefficients of its parameter
    bool contains = false;   // whether the oracle's point lies on it
};

// Reads a printed location and tests whether point lies on it.
bool read_location(const std::string& text, const Vec& point, Location& location) {
    std::stringstream in(text);
    std::string item;
    std::array<std::array<double, 4>, 3> m{};
    for (int i = 0; i < 3; ++i) {
        Vec c;
        double k;
        if (!std::getline(in, item, ',') || !read_affine(item, c, k)) return false;
        for (int j = 0; j < 3; ++j) m[i][j] = c[j];
        // Each row states coefficients times parameters = point minus constant. The point lies on
        // the element exactly when these three equations have a solution.
        m[i][3] = point[i] - k;
    }
    if (std::getline(in, item, ',')) return false;
    location.dimension = rank_of(m, 3);
    // A solution exists when adding the right-hand side does not raise the rank. For "1/4,0,z" the
    // rank is 1; the point 0,0,0 leaves -1/4 in a row without coefficients, which makes it 2, so
    // that point is off the line.
    location.contains = rank_of(m, 4) == location.dimension;
    // A line uses a single parameter letter, so summing the three columns gives its coefficients
    // without asking which letter it was: "2x,x,0" gives (2,1,0). For a plane the sum is no
    // direction and is not used.
    for (int i = 0; i < 3; ++i) location.direction[i] = m[i][0] + m[i][1] + m[i][2];
    return true;
}

using oracle::split;

// The comparison is absolute, not modulo lattice translations: 3/4 and -1/4 are different here, as
// they are in a printed glide or screw part.
bool same(const Vec& a, const Vec& b) {
    return std::fabs(a[0] - b[0]) < 1e-4 && std::fabs(a[1] - b[1]) < 1e-4 &&
           std::fabs(a[2] - b[2]) < 1e-4;
}

// Checks one printed symbol against cctbx's type, sense (about ev), intrinsic
// part and a point of the element; returns a description of the first
// disagreement, empty when all agree.
std::string compare_symbol(const std::string& symbol, int type, int sense, const Vec& ev,
                           const Vec& intrinsic, const Vec& origin) {
    std::vector<std::string> words = split(symbol, ' ');
    if (words.empty()) return "blank symbol";
    std::string head = words[0];
    Vec vector{0, 0, 0};
    std::size_t next = 1;
    // The part in parentheses holds no blanks and so is one word. When it is absent, vector stays
    // zero and is still compared below, so a missing screw part is noticed.
    if (words.size() > 1 && words[1].front() == '(') {
        if (words[1].back() != ')' || !read_vector(words[1].substr(1, words[1].size() - 2), vector))
            return "unreadable vector";
        next = 2;
    }
    std::vector<std::string> rest(words.begin() + static_cast<long>(next), words.end());
    int printed_type = 0;
    int printed_sense = 0;
    if (head == "1") {
        printed_type = 1;
    } else if (head == "t") {
        printed_type = 1;
        // A translation has no location, so the comparison ends here; the empty string means
        // agreement.
        return type == 1 && same(vector, intrinsic) ? "" : "translation differs";
    } else if (head == "m" || head == "a" || head == "b" || head == "c" || head == "n" ||
               head == "d" || head == "g") {
        printed_type = -2;
        // The letters a, b and c imply their half translation and print no vector, so it is filled
        // in here. For n, d and g the printed vector is kept.
        if (head == "a") vector = {0.5, 0, 0};
        if (head == "b") vector = {0, 0.5, 0};
        if (head == "c") vector = {0, 0, 0.5};
        // This works in both directions: "m" with a non-zero glide part is an error, and so is a
        // glide letter with a zero one.
        if ((head == "m") != same(intrinsic, {0, 0, 0})) return "mirror versus glide";
    } else {
        // Only a trailing sign is a sense. "-3+" becomes type -3 with sense 1, while "-1" ends in
        // a digit and keeps its leading minus.
        if (head.back() == '+' || head.back() == '-') {
            printed_sense = head.back() == '+' ? 1 : -1;
            head.pop_back();
        }
        try {
            printed_type = std::stoi(head);
        } catch (...) {
            return "unreadable kind";
        }
    }
    if (printed_type != type) return "type differs";
    if (!same(vector, intrinsic)) return "screw or glide part differs";
    if (type == 1) return rest.empty() ? "" : "identity with a location";
    // Rotoinversions: "line; point" (the line word ends in ';').
    std::string line = rest.empty() ? "" : rest[0];
    std::string point;
    if (type == -3 || type == -4 || type == -6) {
        // The size is tested first: with no location words line is empty, and back() must not be
        // called on it.
        if (rest.size() != 2 || line.back() != ';') return "no line and point";
        line.pop_back();
        point = rest[1];
    } else if (rest.size() != 1) {
        return "location missing";
    }
    Location where;
    if (!read_location(line, origin, where)) return "unreadable location";
    // An inversion centre is a point, a mirror or glide plane a plane, and the remaining types
    // have an axis.
    const int dimension = type == -1 ? 0 : type == -2 ? 2 : 1;
    if (where.dimension != dimension) return "location of wrong dimension";
    if (!where.contains) return "oracle point off the element";
    if (!point.empty()) {
        Location p;
        // For a rotoinversion the oracle's point has to be the inversion point itself, not just
        // some point of the axis, so this location must have dimension 0 and contain it.
        if (!read_location(point, origin, p) || p.dimension != 0 || !p.contains)
            return "inversion point differs";
    }
    if (type >= 3 || type <= -3) {
        const double dot = ev[0] * where.direction[0] + ev[1] * where.direction[1] +
                           ev[2] * where.direction[2];
        if (dot == 0.0) return "axis not along ev";
        // The sense of a rotation reverses when its axis is looked at from the other end. If the
        // printed line is x,-x,x and ev is (-1,1,-1), dot is -3 and the printed sign must be the
        // opposite of the oracle's.
        if (printed_sense != (dot > 0 ? sense : -sense)) return "sense differs";
    } else if (printed_sense != 0) {
        return "sense on a twofold";
    }
    return "";
}

TEST(SymmetryElements, EveryStandardOperatorAgreesWithCctbx) {
    std::ifstream in(std::string(KESTREL_SYMMETRY_TEST_DATA) + "/element_oracle.txt");
    // The ASSERT forms in this test stop it where going on would make no sense; the comparison of
    // each symbol uses EXPECT, so one run lists every operator that disagrees.
    ASSERT_TRUE(in) << "element_oracle.txt missing";
    std::string line;
    int rows = 0;
    int line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = split(line, '\t');
        // The fields in order are group, operator text, type, sense, axis vector ev, intrinsic
        // part and a point of the element. The count is checked before any of them is indexed.
        ASSERT_EQ(f.size(), 7u) << "line " << line_number;
        const std::vector<std::string> ev_words = split(f[4], ' ');
        ASSERT_EQ(ev_words.size(), 3u) << "line " << line_number;
        Vec ev, intrinsic, origin;
        for (int i = 0; i < 3; ++i) ev[i] = std::stod(ev_words[i]);
        ASSERT_TRUE(read_vector(f[5], intrinsic) && read_vector(f[6], origin))
            << "line " << line_number;
        std::string symbol(80, ' ');
        Sym_Op_Text_Symbol(f[1], symbol);
        const std::string printed(core::trim_right(symbol));
        EXPECT_EQ(compare_symbol(printed, std::stoi(f[2]), std::stoi(f[3]), ev, intrinsic, origin),
                  "")
            << "group " << f[0] << ", operator " << f[1] << ": \"" << printed << "\"";
        ++rows;
    }
    // 4425 operators of the 230 groups (count of the file's data lines).
    EXPECT_EQ(rows, 4425);
}

}  // namespace
}  // namespace kestrel::symmetry
