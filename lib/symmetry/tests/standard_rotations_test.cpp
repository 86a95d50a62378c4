// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the standard rotations: the tables against cctbx's operators of
// P m -3 m and P 6/m m m (tests/data/standard_groups.txt) and its rotation
// types, senses and axes (tests/data/rotation_oracle.txt), the cross-links of
// the labels and the magnetic numbering, the searches and the texts.
#include "kestrel/symmetry/standard_rotations.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"

#include "group_oracle.hpp"
#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::symmetry {
namespace {

namespace oracle = kestrel::symmetry::oracle;
using Mat = core::Mat3<int>;
using Rows = std::array<int, 9>;  // row-major, as the oracle holds rotations

// Turns a matrix into an array, which has the ordering that std::set and std::map need for their
// keys. Element (1, 2) lands at index 5.
Rows rows_of(const Mat& m) {
    Rows r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[static_cast<std::size_t>(3 * i + j)] = m(i, j);
    return r;
}

Mat mat_of(const Rows& r) {
    Mat m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m(i, j) = r[static_cast<std::size_t>(3 * i + j)];
    return m;
}

// The rotation of a triplet such as "-y,x-y,z" (parsed by the test oracle).
Mat rot(std::string_view text) {
    // Keeps the rotation part of the parsed operator and ignores its translation. A text that does
    // not parse records a failure and yields a default matrix, so the calling test goes on.
    auto op = oracle::parse_triplet(text);
    EXPECT_TRUE(op.has_value()) << text;
    return op ? mat_of(op->r) : Mat{};
}

Mat neg(Mat m) {
    for (int& e : m.e) e = -e;
    return m;
}

Mat product(const Mat& a, const Mat& b) {
    // The loops add into c, so this relies on a default matrix being all zero. parse_location does
    // the same for the coefficients it leaves unset.
    Mat c;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) c(i, j) += a(i, k) * b(k, j);
    return c;
}

// Rotation of operation m (1-based) of a family.
Mat operation(int m, bool hexagonal) {
    // Standard_Rotations stores proper rotations only, 24 cubic ones followed by 12 hexagonal
    // ones. Cubic operation 27 is therefore entry 2 negated, and hexagonal operation 14 is entry
    // 24 + 1 = 25 negated. The number m must be at least 1, because the remainder of a negative
    // value is negative and would index outside the family.
    const int proper = hexagonal ? 12 : 24;
    const Mat r = Standard_Rotations[static_cast<std::size_t>((hexagonal ? 24 : 0) + (m - 1) % proper)];
    return m > proper ? neg(r) : r;
}

// A rotation text with its parentheses and the moment/displacement letters
// removed, read as a triplet.
Mat rot_of_text(std::string_view text, char drop) {
    // For example, (-Mx,-My, Mz) with M dropped becomes -x,-y,z. Passing a blank as drop removes
    // no letter, which suits the plain coordinate texts.
    std::string s;
    for (char c : text)
        if (c != '(' && c != ')' && c != drop && c != ' ') s += c;
    return rot(s);
}

std::set<Rows> rotations_of_standard_group(int number) {
    std::string error;
    // A file that cannot be loaded records a failure through the error text, and the empty set
    // returned then fails the callers' comparison as well.
    const auto rows = oracle::load_oracle_file(
        std::string(KESTREL_SYMMETRY_TEST_DATA) + "/standard_groups.txt", &error);
    EXPECT_EQ(error, "");
    std::set<Rows> set;
    for (const auto& row : rows)
        if (row.row == number)
            for (const auto& op : row.ops) set.insert(op.r);
    return set;
}

struct Family {
    bool hexagonal;
    int count;
    int group;  // P 6/m m m or P m -3 m
};
// Each count is twice the number of proper rotations, because operation makes the second half by
// negating the first.
constexpr Family families[] = {{false, 48, 221}, {true, 24, 191}};

// The operations of each family are the point operations of the holohedry,
// and their order follows the International Tables' general positions: the
// leading blocks are the subgroups 222 (1-4), 23 (1-12) and 432 (1-24) for the
// cube and 6 (1-6) and 622 (1-12) for the hexagonal lattice, and the improper
// half repeats the proper half negated.
TEST(StandardRotations, FamiliesAreTheHolohedriesInTablesOrder) {
    for (const auto& f : families) {
        SCOPED_TRACE(f.hexagonal ? "hexagonal" : "cubic");
        std::set<Rows> ours;
        for (int m = 1; m <= f.count; ++m) ours.insert(rows_of(operation(m, f.hexagonal)));
        // A repeated operation would make the set smaller than the count, so this shows that all
        // the numbers stand for different rotations.
        EXPECT_EQ(ours.size(), static_cast<std::size_t>(f.count));
        EXPECT_EQ(ours, rotations_of_standard_group(f.group));
        const std::vector<int> blocks = f.hexagonal ? std::vector<int>{6, 12} : std::vector<int>{4, 12, 24};
        for (int size : blocks) {
            SCOPED_TRACE(size);
            // Only closure under the product is tested below. That is enough for a group, since a
            // finite set of invertible matrices closed under multiplication also contains the
            // identity and the inverses.
            std::set<Rows> block;
            for (int m = 1; m <= size; ++m) block.insert(rows_of(operation(m, f.hexagonal)));
            for (int a = 1; a <= size; ++a)
                for (int b = 1; b <= size; ++b)
                    EXPECT_TRUE(block.count(rows_of(product(operation(a, f.hexagonal),
                                                            operation(b, f.hexagonal)))));
        }
        EXPECT_EQ(rows_of(operation(1, f.hexagonal)), rows_of(Mat::identity()));
    }
    // The sixfold powers interleave as in the Tables: (2) = 3+, (6) = 6+, (6)^2 = (2).
    EXPECT_EQ(rows_of(product(operation(6, true), operation(6, true))), rows_of(operation(2, true)));
    // Fixes the direction of the threefold rotation; the square relation above would also hold if
    // both operations were replaced by their inverses.
    EXPECT_EQ(rows_of(operation(2, true)), rows_of(rot("-y,x-y,z")));
}

// The type is the order of the rotation, negative for improper ones, with -2 for a mirror. A sense
// of 0 means that the rotation has no direction of turn, and ev is the axis direction that the
// sense refers to.
struct Oracle_Entry {
    int type;
    int sense;
    std::array<int, 3> ev;
};

// The family is part of the key because some matrices, the identity among them, occur in both
// families. Without it the map could not reach the 48 + 24 = 72 entries that the tests expect.
std::map<std::pair<bool, Rows>, Oracle_Entry> load_rotation_oracle() {
    std::map<std::pair<bool, Rows>, Oracle_Entry> map;
    std::ifstream in(std::string(KESTREL_SYMMETRY_TEST_DATA) + "/rotation_oracle.txt");
    EXPECT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string family, text;
        Oracle_Entry e{};
        // The first two fields end at tabs and are read with getline; the five integers after them
        // are taken by the stream operator, which skips white space.
        std::getline(s, family, '\t');
        std::getline(s, text, '\t');
        s >> e.type >> e.sense >> e.ev[0] >> e.ev[1] >> e.ev[2];
        map[{family == "hexagonal", rows_of(rot(text))}] = e;
    }
    return map;
}

// A location such as "( x,2x, 0)" as the columns of its parameters x, y, z:
// p(i, j) is the coefficient of parameter j in component i.
Mat parse_location(std::string_view text) {
    // For ( x,2x, 0) this gives p(0,0) = 1 and p(1,0) = 2 with all else 0: one nonzero column, so
    // the location is a line along (1,2,0).
    Mat p;
    // Strips the parentheses, so that the last component can simply run to the end of the string.
    std::string s(text.substr(1, text.size() - 2));
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = i < 2 ? s.find(',', start) : s.size();
        std::string c;
        for (char ch : s.substr(start, end - start))
            if (ch != ' ') c += ch;
        start = end + 1;
        if (c == "0") continue;
        int coef = 1;
        // The sign has to go before the factor is looked for, so that -2x is read as -1 times 2.
        // After both steps a single letter must be left, and its distance from x gives the column.
        if (c[0] == '-') coef = -1, c.erase(0, 1);
        if (c[0] == '2') coef *= 2, c.erase(0, 1);
        EXPECT_EQ(c.size(), 1u) << text;
        p(i, c[0] - 'x') = coef;
    }
    return p;
}

int rank_of(const Mat& a) {
    // Integer rank of a 3x3 matrix by minors.
    if (core::Determinant_Int_3x3(a) != 0) return 3;
    // Having excluded rank 3, a nonzero 2x2 minor among any two rows and columns means rank 2. If
    // there is none, a nonzero element still means rank 1, and the zero matrix has rank 0.
    for (int r1 = 0; r1 < 3; ++r1)
        for (int r2 = r1 + 1; r2 < 3; ++r2)
            for (int c1 = 0; c1 < 3; ++c1)
                for (int c2 = c1 + 1; c2 < 3; ++c2)
                    if (a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1) != 0) return 2;
    for (int e : a.e)
        if (e != 0) return 1;
    return 0;
}

// Each element symbol names cctbx's rotation type and sense, and its location
// is exactly the set of points left fixed by the rotation (by -R for the
// rotoinversions, whose axis is that of -R).
TEST(StandardRotations, ElementSymbolsAgreeWithCctbx) {
    const auto oracle_map = load_rotation_oracle();
    // Fatal if the file is missing or incomplete. A repeated line would overwrite its entry and
    // also show up here as a smaller count.
    ASSERT_EQ(oracle_map.size(), 72u);
    for (const auto& f : families) {
        for (int m = 1; m <= f.count; ++m) {
            const std::string symbol(f.hexagonal ? Hexagonal_Element_Symbols[m - 1]
                                                 : Cubic_Element_Symbols[m - 1]);
            SCOPED_TRACE((f.hexagonal ? "hexagonal " : "cubic ") + std::to_string(m) + " " + symbol);
            // The layout is fixed: three characters for the order and sense, one blank, then ten
            // for the location. The indexing below depends on it.
            ASSERT_EQ(symbol.size(), 14u);
            const Mat r = operation(m, f.hexagonal);
            const auto it = oracle_map.find({f.hexagonal, rows_of(r)});
            ASSERT_NE(it, oracle_map.end());
            const Oracle_Entry& e = it->second;
            // "  1", " -1", "  m", " 3+", "-4-": the order, then the sense if any.
            const bool has_sense = symbol[2] == '+' || symbol[2] == '-';
            // The third character decides how much belongs to the order. In -4- it is a sense
            // sign, leaving -4, while in a blank followed by -1 it is the digit, so all three
            // characters are used and the minus stays with the order.
            std::string order;
            for (char c : symbol.substr(0, has_sense ? 2 : 3))
                if (c != ' ') order += c;
            // A mirror is written m in the symbol but has type -2 in the reference data.
            const int type = order == "m" ? -2 : std::stoi(order);
            EXPECT_EQ(type, e.type);
            const std::string location = symbol.substr(4);
            // The identity fixes all of space and the inversion a single point, so neither has an
            // axis or plane to print and the location must be ten blanks.
            if (type == 1 || type == -1) {
                EXPECT_EQ(location, std::string(10, ' '));
                continue;
            }
            const Mat p = parse_location(location);
            // A mirror has determinant -1 too, but it fixes its own plane. Negating it would give
            // the two-fold rotation about the normal, whose fixed points are a line and not the
            // plane that the symbol describes.
            const Mat fixer = core::Determinant_Int_3x3(r) == 1 || type == -2 ? r : neg(r);
            // The columns of p are the directions that span the location, so the product equals p
            // exactly when each of them is left in place by the rotation.
            Mat moved = product(fixer, p);
            EXPECT_EQ(rows_of(moved), rows_of(p)) << "location not fixed";
            Mat minus_identity = fixer;
            for (int i = 0; i < 3; ++i) minus_identity(i, i) -= 1;
            // Being fixed is not enough, since a single line inside a mirror plane would pass too.
            // The dimensions must also match: for -x,-y,z, R - 1 has rank 2 and the location ( 0,
            // 0, z) rank 1; for x,y,-z the ranks are 1 and 2.
            EXPECT_EQ(rank_of(p), 3 - rank_of(minus_identity));
            if (has_sense) {
                // An axis with a sense uses one parameter, so only one column of p is nonzero and
                // the double sum is the dot product of that direction with ev. If the printed axis
                // points against ev, the same rotation turns the other way about it, so the sense
                // is reversed before it is compared with the sign in the symbol.
                int dot = 0;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) dot += e.ev[static_cast<std::size_t>(i)] * p(i, j);
                EXPECT_EQ(e.sense * (dot > 0 ? 1 : -1), symbol[2] == '+' ? 1 : -1);
            } else {
                EXPECT_EQ(symbol[3], ' ');
                // The identity and inversion have left the loop already, so only two-folds and
                // mirrors may lack a sense.
                EXPECT_TRUE(type == 2 || type == -2);
            }
        }
    }
}

// Cubic label "hN" is operator N of the magnetic numbering; hexagonal labels
// agree with it except on the two-folds and mirrors. The magnetic labels spell
// cctbx's type, sense ("-1" the inverse) and axis.
TEST(StandardRotations, LabelsAndMagneticNumberingAgree) {
    const auto oracle_map = load_rotation_oracle();
    for (const auto& f : families) {
        // Every n lies in 1..count, so count distinct values mean that the labels are a
        // permutation of the magnetic numbering, with no number repeated or left out.
        std::set<int> used;
        for (int m = 1; m <= f.count; ++m) {
            const std::string_view label =
                f.hexagonal ? Hexagonal_Element_Labels[m - 1] : Cubic_Element_Labels[m - 1];
            SCOPED_TRACE((f.hexagonal ? "hexagonal " : "cubic ") + std::to_string(m) + " " +
                         std::string(label));
            ASSERT_EQ(label.size(), 3u);
            const std::size_t h = label.find('h');
            ASSERT_NE(h, std::string_view::npos);
            // The h may stand at the first or the second place, as in h14 and in h4 with a leading
            // blank, so the number is taken from whatever follows it.
            const int n = std::stoi(std::string(label.substr(h + 1)));
            // Must stop the test on failure, because n indexes the text tables below.
            ASSERT_TRUE(n >= 1 && n <= f.count);
            used.insert(n);
            const Mat r = operation(m, f.hexagonal);
            const std::string_view text = f.hexagonal ? Point_Op_Texts_Hexagonal[n - 1]
                                                      : Point_Op_Texts_Cubic[n - 1];
            const int type = oracle_map.at({f.hexagonal, rows_of(r)}).type;
            if (!f.hexagonal || (type != 2 && type != -2))
                EXPECT_EQ(rows_of(rot(text)), rows_of(r));
        }
        EXPECT_EQ(used.size(), static_cast<std::size_t>(f.count));

        std::set<Rows> magnetic;
        for (int n = 1; n <= f.count; ++n) {
            const std::string_view text =
                f.hexagonal ? Point_Op_Texts_Hexagonal[n - 1] : Point_Op_Texts_Cubic[n - 1];
            std::string label(f.hexagonal ? Point_Op_Labels_Hexagonal[n - 1] : Point_Op_Labels_Cubic[n - 1]);
            SCOPED_TRACE(std::string(text) + " " + label);
            EXPECT_EQ(text.size(), f.hexagonal ? 10u : 8u);
            EXPECT_EQ(label.size(), f.hexagonal ? 5u : 8u);
            const Rows r = rows_of(rot(text));
            magnetic.insert(r);
            const Oracle_Entry& e = oracle_map.at({f.hexagonal, r});
            // The padding has to go first, or the ending -1 would not be at the end of the string.
            label.erase(label.find_last_not_of(' ') + 1);
            int sense = 1;
            // The length condition protects the label of the inversion, which is itself -1 and
            // would otherwise be taken for an identity with a reversed sense.
            if (label.size() > 2 && label.substr(label.size() - 2) == "-1") {
                sense = -1;
                label.erase(label.size() - 2);
            }
            int type;
            std::string axis;
            // Splits the label into type and axis. 3xyz gives type 3 and axis xyz, -4y gives type
            // -4 and axis y, and m1 gives type -2 and axis 1.
            if (label[0] == 'm') type = -2, axis = label.substr(1);
            else if (label[0] == '-') type = -(label[1] - '0'), axis = label.substr(2);
            else type = label[0] - '0', axis = label.substr(1);
            EXPECT_EQ(type, e.type);
            // There is no direction to compare when the axis is missing, as for the identity, or
            // is given by a digit, as in m1. For those labels only the type is checked.
            if (axis.empty() || std::isdigit(static_cast<unsigned char>(axis[0]))) continue;
            std::array<int, 3> d{};
            // A minus sign holds for the next letter only, so s goes back to 1 after each letter.
            // An axis x-yz would give (1,-1,1).
            int s = 1;
            for (char c : axis) {
                if (c == '-') s = -1;
                else d[static_cast<std::size_t>(c - 'x')] = s, s = 1;
            }
            // Parallel to cctbx's axis, and pointing with its sense.
            const auto& ev = e.ev;
            // A zero cross product shows that the axes are parallel but not whether they point the
            // same way. The sign of the dot product settles that and decides whether the two
            // senses should agree or be opposite.
            const std::array<int, 3> cross = {d[1] * ev[2] - d[2] * ev[1], d[2] * ev[0] - d[0] * ev[2],
                                              d[0] * ev[1] - d[1] * ev[0]};
            EXPECT_EQ(cross, (std::array<int, 3>{0, 0, 0}));
            const int dot = d[0] * ev[0] + d[1] * ev[1] + d[2] * ev[2];
            if (e.sense != 0) EXPECT_EQ(e.sense * (dot > 0 ? 1 : -1), sense);
            else EXPECT_EQ(sense, 1);
        }
        std::set<Rows> family;
        for (int m = 1; m <= f.count; ++m) family.insert(rows_of(operation(m, f.hexagonal)));
        // Compares the sets, so the two numberings must cover the same rotations while their order
        // may differ.
        EXPECT_EQ(magnetic, family);
    }
}

// The coordinate, moment and displacement texts spell the rotation, and the
// stated examples hold to the character.
TEST(StandardRotations, TextTablesSpellTheRotations) {
    for (const auto& f : families) {
        for (int m = 1; m <= f.count; ++m) {
            SCOPED_TRACE((f.hexagonal ? "hexagonal " : "cubic ") + std::to_string(m));
            const auto i = static_cast<std::size_t>(m - 1);
            const Rows r = rows_of(operation(m, f.hexagonal));
            // All three texts are indexed by the operation number less one, the improper
            // operations included, so the tables are as long as the family and not halved like
            // Standard_Rotations.
            const std::string_view rt = f.hexagonal ? Hexagonal_Rotation_Texts[i] : Cubic_Rotation_Texts[i];
            const std::string_view mt = f.hexagonal ? Hexagonal_Moment_Texts[i] : Cubic_Moment_Texts[i];
            const std::string_view dt =
                f.hexagonal ? Hexagonal_Displacement_Texts[i] : Cubic_Displacement_Texts[i];
            EXPECT_EQ(rt.size(), f.hexagonal ? 14u : 10u);
            EXPECT_EQ(mt.size(), 19u);
            EXPECT_EQ(dt.size(), 19u);
            EXPECT_EQ(rows_of(rot_of_text(rt, ' ')), r);
            EXPECT_EQ(rows_of(rot_of_text(mt, 'M')), r);
            EXPECT_EQ(rows_of(rot_of_text(dt, 'D')), r);
            // Letters sit at fixed columns: the moment text is the rotation text
            // with "M" before each letter (parts widened by one in the hexagonal layout).
            std::string widened;
            for (char c : f.hexagonal ? std::string_view(mt) : mt.substr(0, 13)) widened += c;
            if (!f.hexagonal) {
                std::string expect;
                for (char c : rt) {
                    if (c >= 'x' && c <= 'z') expect += 'M';
                    expect += c;
                }
                // In the cubic layout the 10 characters of the rotation text grow by three letters
                // to 13, and six blanks pad the moment text to the 19 characters of the hexagonal
                // one.
                EXPECT_EQ(widened, expect);
                EXPECT_EQ(mt.substr(13), "      ");
            }
        }
    }
    EXPECT_EQ(Cubic_Rotation_Texts[0], "( x, y, z)");
    EXPECT_EQ(Cubic_Rotation_Texts[15], "(-y, x, z)");
    EXPECT_EQ(Hexagonal_Rotation_Texts[0], "( x  ,   y, z)");
    EXPECT_EQ(Hexagonal_Rotation_Texts[1], "(  -y, x-y, z)");
    EXPECT_EQ(Hexagonal_Rotation_Texts[2], "(-x+y,-x  , z)");
    EXPECT_EQ(Cubic_Moment_Texts[0], "( Mx, My, Mz)      ");
    EXPECT_EQ(Cubic_Moment_Texts[24], "(-Mx,-My,-Mz)      ");
    EXPECT_EQ(Hexagonal_Moment_Texts[0], "( Mx   ,    My, Mz)");
    EXPECT_EQ(Hexagonal_Moment_Texts[1], "(   -My, Mx-My, Mz)");
    EXPECT_EQ(Cubic_Displacement_Texts[0], "( Dx, Dy, Dz)      ");
    EXPECT_EQ(Hexagonal_Displacement_Texts[0], "( Dx   ,    Dy, Dz)");
    // The loop below indexes both tables with the same j, so a difference in length must end the
    // test.
    ASSERT_EQ(Fraction_Values.size(), Fraction_Texts.size());
    for (std::size_t j = 1; j < 12; ++j) {
        // "p/q" read back gives the value.
        const std::string_view s = Fraction_Texts[j];
        // Reads one digit on each side of the slash, so 1/3 gives 0.3333333. The tolerance allows
        // for the rounding of the stored float.
        EXPECT_NEAR(Fraction_Values[j], float(s[0] - '0') / float(s[2] - '0'), 1e-6f) << s;
    }
}

struct Index_Case {
    const char* rotation;
    // The search covers first..last in the 36 stored rotations, 1-24 cubic and 25-36 hexagonal.
    // n_in matters because the index argument is also an input.
    int first, last, n_in;
    int n_out;
    const char* message;
};

TEST(StandardRotations, IndexSearch) {
    const std::string head = " Try to re-write your S.O. using a rotational part identical to a S.O. of the space group ";
    // A negative result means that the negated matrix was found: -(y,x,z) is -y,-x,-z, hexagonal
    // rotation 10, hence -(24 + 10) = -34. The message names the group whose range was searched,
    // 1-24 or 25-36, and both groups for other ranges.
    const Index_Case cases[] = {
        {"x,y,z", 1, 36, 0, 1, ""},  // the hexagonal identity 25 is never reached
        {"-x,-y,-z", 1, 24, 0, -1, ""},
        {"-y,x-y,z", 1, 24, 0, 0, "P m -3 m"},
        {"-y,x-y,z", 25, 36, 0, 26, ""},
        {"y,x,z", 25, 36, 0, -34, ""},
        {"-y,x-y,z", 1, 12, 0, 0, "P m -3 m or P 6/m m m"},
        {"z,x,y", 25, 36, 7, 0, "P 6/m m m"},
        {"x,y,z", 5, 4, 5, 5, ""},       // empty range, n kept
        {"x,y,z", 5, 4, 0, 0, "P m -3 m or P 6/m m m"},
        {"x,y,z", -100, 1000, 0, 1, ""},  // numbers outside 1..36 are not searched
        {"x,y,z", 37, 1000, 0, 0, "P m -3 m or P 6/m m m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rotation) + " " + std::to_string(c.first) + ".." + std::to_string(c.last));
        // An error is set beforehand to show that a successful search clears it.
        Set_Symmetry_Error("stale");
        // An empty range leaves n as it came: 5 stays 5 without an error, while 0 stays 0 and is
        // reported as not found. With a range that is searched, a miss overwrites n with 0, as the
        // case starting from 7 shows.
        int n = c.n_in;
        Standard_Rotation_Index(rot(c.rotation), c.first, c.last, n);
        EXPECT_EQ(n, c.n_out);
        EXPECT_EQ(Symmetry_Error(), *c.message != '\0');
        EXPECT_EQ(Symmetry_Error_Message(), *c.message ? head + c.message : "");
    }
    // A matrix of huge elements is simply not found.
    Mat big;
    // The largest int can still be negated, but adding two such elements would overflow, so the
    // search has to manage by comparing elements.
    big.e.fill(2147483647);
    int n = 3;
    Standard_Rotation_Index(big, 1, 36, n);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(Symmetry_Error());
}

class FamilyGuard : public ::testing::Test {
protected:
    // The current family is global state that the text routines read. Each test changes it, so it
    // is saved here and put back afterwards, which keeps the other tests independent of the order
    // in which they run.
    void SetUp() override { saved_ = Current_Hexagonal(); }
    void TearDown() override { Set_Current_Hexagonal(saved_); }
    bool saved_ = false;
};

using StandardRotationTexts = FamilyGuard;

TEST_F(StandardRotationTexts, ElementTextsAndLabels) {
    // The routines fill a string at the length it already has. The question marks would reveal
    // characters left unwritten. Here 14 for the symbol, 4 for the arrow with its blanks and 3 for
    // the label make 21.
    std::string text(21, '?');
    Set_Current_Hexagonal(false);
    Rotation_Element_Label(rot("-y,x,z"), text);
    EXPECT_EQ(text, " 4+ ( 0, 0, z) -> h14");
    EXPECT_FALSE(Symmetry_Error());
    std::string symbol(14, '?');
    Rotation_Element_Text(rot("-x,-y,-z"), symbol);
    EXPECT_EQ(symbol, " -1           ");
    Set_Current_Hexagonal(true);
    // Stored rotation 32 is the eighth hexagonal one, and its negation is operation 12 + 8 = 20 of
    // the family.
    Rotation_Element_Text(rot("-x+y,y,z"), symbol);  // -(x-y,-y,-z), number -32
    EXPECT_EQ(symbol, "  m ( x,2x, z)");
    Rotation_Element_Label(rot("-x,-y,z"), text);
    EXPECT_EQ(text, "  2 ( 0, 0, z) ->  h4");
    // Outside the family: blank text and the family's message.
    Rotation_Element_Text(rot("z,x,y"), symbol);
    EXPECT_EQ(symbol, std::string(14, ' '));
    EXPECT_EQ(Symmetry_Error_Message(),
              " Try to re-write your S.O. using a rotational part identical to a S.O. of the space group P 6/m m m");
    Rotation_Element_Label(rot("z,x,y"), text);
    EXPECT_EQ(text, std::string(21, ' '));
    // The moment text is searched in both families whatever the switch says.
    std::string moment(19, '?');
    for (bool hexagonal : {false, true}) {
        Set_Current_Hexagonal(hexagonal);
        // This rotation belongs to the hexagonal family only and the next one to the cubic family
        // only, so with either setting of the switch one of them lies outside the current family.
        Rotation_Moment_Text(rot("-y,x-y,z"), moment);
        EXPECT_EQ(moment, "(   -My, Mx-My, Mz)");
        Rotation_Moment_Text(rot("-z,-x,-y"), moment);
        EXPECT_EQ(moment, "(-Mz,-Mx,-My)      ");
        EXPECT_FALSE(Symmetry_Error());
    }
    // A singular matrix is in neither family, so the text is blank and the error is set.
    Rotation_Moment_Text(rot("x,y,0"), moment);
    EXPECT_EQ(moment, std::string(19, ' '));
    EXPECT_TRUE(Symmetry_Error());
}

TEST_F(StandardRotationTexts, BraceTexts) {
    struct Case {
        bool hexagonal;
        int m;
        core::Vec3<float> t;
        const char* text;
    };
    // Each translation component takes four characters, the first for the sign, so three of them
    // fill 12 between the bar and the closing brace. A component that matches no fraction adds
    // nothing, not even blanks: with 0.1 only the 8 characters of the two zeros remain. An
    // operation number outside the family gives a wholly blank text.
    const Case cases[] = {
        {false, 2, {0, 0, 0.5f}, "{-x,-y, z|  0   0  1/2}"},
        {false, 1, {0.1f, 0, 0}, "{ x, y, z|  0   0 }"},  // 0.1 matches no fraction
        {false, 27, {-0.25f, 0.5f, 0.75f}, "{ x,-y, z|-1/4 1/2 3/4}"},
        {true, 2, {0, 0, 1.0f / 3.0f}, "{  -y, x-y, z|  0   0  1/3}"},
        {false, 1, {-4.0f, 0.875f, 1.0f}, "{ x, y, z|-4   7/8 1  }"},
        {false, 49, {0, 0, 0}, ""},  // outside the family
        {true, 25, {0, 0, 0}, ""},
        {false, 0, {0, 0, 0}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.m) + " " + c.text);
        Set_Current_Hexagonal(c.hexagonal);
        std::string text(40, '?');
        Seitz_Brace_Text(c.m, c.t, text);
        EXPECT_EQ(text, core::fixed(c.text, 40));
    }
    // A shorter target simply cuts the text off; its length is not changed.
    std::string shorter(10, '?');
    Set_Current_Hexagonal(false);
    Seitz_Brace_Text(2, {0, 0, 0.5f}, shorter);
    EXPECT_EQ(shorter, "{-x,-y, z|");
}

TEST_F(StandardRotationTexts, SeitzSymbols) {
    struct Case {
        bool hexagonal;
        int m, time_reversal;
        core::Vec3<float> t;
        const char* text;
    };
    // Only a time reversal of -1 adds the prime; 0 is written like 1. For 0.1234 the signed text
    // +0.1234 is cut to +0.123 before the sign is dropped, so three decimals are left.
    const Case cases[] = {
        {false, 4, 1, {0, 0, 0.5f}, "(2z|0,0,1/2)"},
        {false, 4, -1, {0, 0, 0.5f}, "(2z|0,0,1/2)'"},
        {true, 2, 1, {0, 0, 1.0f / 6.0f}, "(6z|0,0,1/6)"},
        {false, 9, 1, {-0.25f, 0.5f, 0}, "(3xyz|-1/4,1/2,0)"},
        {false, 1, 1, {0.1234f, 0, 1}, "(1|0.123,0,1)"},  // decimal cut to six characters, "+" dropped
        {false, 48, 0, {0, 0, 0}, "(-4y|0,0,0)"},
        {true, 20, -1, {0, 0, 0}, "(m1|0,0,0)'"},
        {true, 25, 1, {0, 0, 0}, "(|0,0,0)"},  // outside the family: no label
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Set_Current_Hexagonal(c.hexagonal);
        std::string text(35, '?');
        Seitz_Symbol(c.m, c.time_reversal, c.t, text);
        EXPECT_EQ(text, core::fixed(c.text, 35));
    }
    // NaN and huge translations give some text, never a crash.
    std::string text(35, ' ');
    // Neither NaN nor 1e30 can be converted to an int, so only the unchanged length is checked,
    // not the wording.
    Seitz_Symbol(1, 1, {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f}, text);
    EXPECT_EQ(text.size(), 35u);
}

TEST_F(StandardRotationTexts, MagneticOperatorTexts) {
    struct Case {
        const char* rotation;
        const char* moment;
        core::Vec3<float> t;
        bool moment_form;
        const char* text;
    };
    // The closing sign of the moment form compares the moment matrix with the rotation times its
    // determinant d. For -x,-y,z with d = 1 the moment x,y,-z is the opposite, giving -1. For the
    // inversion d = -1, so d times the rotation is x,y,z, equal to the moment, giving +1.
    const Case cases[] = {
        {"-x,-y,z", "-x,-y,z", {0, 0, 0.5f}, false, "(-x,-y,z+1/2;-u,-v,w)"},
        {"-x,-y,z", "-x,-y,z", {0, 0, 0.5f}, true, "-x,-y,z+1/2 -mx,-my,mz +1"},
        {"-x,-y,z", "x,y,-z", {0, 0, 0.5f}, true, "-x,-y,z+1/2 mx,my,-mz -1"},
        {"x,y,z", "x,0,z", {0, 0, 0}, false, "(x,y,z;u,0,w)"},  // a zero row gives "0"
        {"x,y,z", "0,y,z", {0, 0, 0}, false, "(x,y,z;0,v,w)"},
        {"x,y,z", "x,y,0", {0, 0, 0}, false, "(x,y,z;u,v,0)"},
        {"-x,-y,-z", "x,y,z", {0, 0, 0}, true, "-x,-y,-z mx,my,mz +1"},  // d = -1
        {"-y,x-y,z", "-y,x-y,z", {0, 0, 0}, true, "-y,x-y,z -my,mx-my,mz +1"},
        {"-y,x-y,z", "y,-x+y,-z", {0, 0, 0}, true, "-y,x-y,z my,-mx+my,-mz -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text(35, '?');
        Magnetic_Op_Text(rot(c.rotation), rot(c.moment), c.t, text, c.moment_form);
        EXPECT_EQ(text, core::fixed(c.text, 35));
    }
    std::string tiny(4, '?');
    // Without the last argument the parenthesised form is written, and it is cut to the four
    // characters available.
    Magnetic_Op_Text(rot("-x,-y,z"), rot("-x,-y,z"), {0, 0, 0.5f}, tiny);
    EXPECT_EQ(tiny, "(-x,");
}

TEST_F(StandardRotationTexts, OperatorLines) {
    const kestrel::symmetry::test::Scratch_Dir scratch("operator_lines");
    const std::string path = scratch.file("operator_lines.txt");
    const int unit = 77;
    ASSERT_EQ(core::unit_open(unit, path, core::Open_Status::Replace, core::Open_Action::Write), 0);
    Set_Current_Hexagonal(false);
    // The final argument asks for a second line with the moment text and the phase, which is
    // printed with four decimals.
    Write_Operator_Line(unit, 2, rot("-x,-y,z"), {0, 0, 0.5f}, 0.25f, true);
    EXPECT_FALSE(Symmetry_Error());
    // The switch is read at each call, so one file can hold lines of both families.
    Set_Current_Hexagonal(true);
    Write_Operator_Line(unit, 3, rot("-y,x-y,z"), {0, 0, 1.0f / 3.0f}, -1.5f, true);
    // Outside the family the symbol, label and brace text are empty, but the operator itself is
    // still written. No moment line is asked for, so the three calls give five lines.
    Write_Operator_Line(unit, 4, rot("z,x,y"), {0, 0, 0}, 0.0f, false);  // not hexagonal
    EXPECT_TRUE(Symmetry_Error());
    // The unit has to be closed before the file is read back, or buffered lines might be missing
    // from it.
    ASSERT_EQ(core::unit_close(unit), 0);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::vector<std::string> expected = {
        "   2 ::   2 ( 0, 0, z) ::  h4 :: -x,-y,z+1/2 :: {-x,-y, z|  0   0  1/2}",
        "      ( 2): (-Mx,-My, Mz) MPhas:       0.2500",
        "   3 ::  3+ ( 0, 0, z) ::  h3 :: -y,x-y,z+1/3 :: {  -y, x-y, z|  0   0  1/3}",
        "      ( 3): (   -My, Mx-My, Mz) MPhas:      -1.5000",
        "   4 ::  ::     :: z,x,y :: ",
    };
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace kestrel::symmetry
