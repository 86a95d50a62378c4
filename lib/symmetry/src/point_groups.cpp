// SPDX-License-Identifier: GPL-3.0-or-later
// Rotation orders, crystal systems, point groups and Laue classes.
#include "kestrel/symmetry/point_groups.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kestrel::symmetry {

// Classifies a set of integer rotation matrices by how many axes of each order it holds, and
// converts between class numbers and symbols. Rotation_Order gives a matrix its signed order,
// count_orders tallies these, and the crystal-system and point-group searches both test the
// tallies from cubic down to triclinic. Where tallies leave two settings open, the standard number
// of the first suitable axis decides. Centric groups must come as one operator of each pair R, -R,
// because the expected counts are those of the half list. Rejected input sets the module's
// symmetry error, while an unknown symbol gives index 0.
constinit const std::array<std::string_view, 16> Laue_Class_Symbols = {
    "-1   ", "2/m  ", "mmm  ", "4/m  ", "4/mmm", "-3 R ", "-3m R", "-3   ",
    "-3m1 ", "-31m ", "6/m  ", "6/mmm", "m-3  ", "m-3m ", "m3   ", "m3m  ",
};

// Position plus 1 is the point group number, so entries must not be reordered. The padding to five
// characters matters because symbol_index compares exactly five. Entries 40 and 41 are second
// spellings of 36 and 39.
constinit const std::array<std::string_view, 41> Point_Group_Symbols = {
    "1    ", "-1   ", "2    ", "m    ", "2/m  ", "222  ", "mm2  ", "m2m  ", "2mm  ", "mmm  ",
    "4    ", "-4   ", "4/m  ", "422  ", "4mm  ", "-42m ", "-4m2 ", "4/mmm", "3    ", "-3   ",
    "32   ", "3m   ", "-3m  ", "312  ", "31m  ", "-31m ", "6    ", "-6   ", "6/m  ", "622  ",
    "6mm  ", "-62m ", "-6m2 ", "6/mmm", "23   ", "m-3  ", "432  ", "-43m ", "m-3m ", "m3   ",
    "m3m  ",
};

namespace {

// Counts of the signed orders 2, 3, 4, 6, -2, -3, -4, -6 (orders +-1 not counted).
struct Order_Counts {
    // Thirteen slots cover orders -6 to 6: order -4 is counted in slot 2 and order 6 in slot 12.
    int n[13]{};  // index order + 6
    int operator()(int order) const noexcept { return n[order + 6]; }
};

// Fills the counts; false at the first rotation of order 0.
bool count_orders(std::span<const core::Mat3<int>> rotations, Order_Counts& counts) noexcept {
    for (const auto& r : rotations) {
        const int order = Rotation_Order(r);
        // The tallies made so far stay in the struct, so a caller must not use them after false.
        if (order == 0) return false;
        if (order != 1 && order != -1) ++counts.n[order + 6];
    }
    return true;
}

// The signed standard-rotation number of r among first..last (1-based), 0 when
// absent. No module state.
int standard_number(const core::Mat3<int>& r, int first, int last) noexcept {
    // The whole range is tried with the plain sign first, then negated. A mirror is found as the
    // negative of a two-fold: minus entry 4 gives -4.
    for (int sign : {1, -1})
        for (int b = first; b <= last; ++b) {
            const auto& s = Standard_Rotations[static_cast<std::size_t>(b - 1)];
            bool equal = true;
            for (std::size_t k = 0; k < 9 && equal; ++k) equal = r.e[k] == sign * s.e[k];
            if (equal) return sign * b;
        }
    return 0;
}

// The standard number of the first rotation whose order is one of the given
// ones, 0 when there is none or it is not in the family.
int first_of_order(std::span<const core::Mat3<int>> rotations, int order_a, int order_b,
                   bool hexagonal) noexcept {
    for (const auto& r : rotations) {
        const int order = Rotation_Order(r);
        // Passing the same order twice asks for that order alone. A result of 0 belongs to none of
        // the callers' sets, so it ends in their default setting.
        if (order == order_a || order == order_b)
            return hexagonal ? standard_number(r, 25, 36) : standard_number(r, 1, 24);
    }
    return 0;
}

bool in(int value, std::initializer_list<int> set) noexcept {
    for (int s : set)
        if (value == s) return true;
    return false;
}

}  // namespace

// Determinant and trace decide together. A proper rotation by angle a has trace 1 + 2 cos a, so 60
// degrees gives 2 and 90 degrees gives 1. An improper one is minus a proper one, which flips the
// sign of the trace: diag(1, 1, -1) has determinant -1 and trace 1, hence order -2. Other pairs
// give 0.
int Rotation_Order(const core::Mat3<int>& rotation) noexcept {
    const int d = core::Determinant_Int_3x3(rotation);
    // Summed in long long so that large matrix entries cannot overflow int.
    const long long trace = static_cast<long long>(rotation(0, 0)) + rotation(1, 1) + rotation(2, 2);
    if (d == 1) {
        switch (trace) {
            case 3: return 1;
            case 2: return 6;
            case 1: return 4;
            case 0: return 3;
            case -1: return 2;
            default: return 0;
        }
    }
    if (d == -1) {
        switch (trace) {
            case 1: return -2;
            case 0: return -3;
            case -1: return -4;
            case -2: return -6;
            case -3: return -1;
            default: return 0;
        }
    }
    return 0;
}

// On a rotation of order 0 the error is set and code and letter keep the caller's values. An empty
// list counts nothing and comes out as triclinic.
void Crystal_System_From_Rotations(std::span<const core::Mat3<int>> rotations, int& code,
                                   std::string& letter) {
    Order_Counts n;
    if (!count_orders(rotations, n)) {
        Set_Symmetry_Error(" Axes rotation wrong");
        return;
    }
    // The sequence of tests matters, because higher systems also contain the axes of lower ones.
    // Eight three-folds mark cubic, and they are tested before the six four-folds that 432 holds
    // as well.
    if (n(3) + n(-3) == 8) {
        code = 7;
        core::assign_fixed(letter, "c");
    } else if (n(6) + n(-6) == 2) {
        // Must precede the three-fold test: the group 6 also contains two three-fold rotations,
        // the squares of its six-folds.
        code = 6;
        core::assign_fixed(letter, "h");
    } else if (n(3) + n(-3) == 2) {
        code = 5;
        core::assign_fixed(letter, "h");
    } else if (n(4) + n(-4) == 2) {
        // Must precede the two-fold tests: group 4 holds one two-fold, the square of its
        // four-fold, and would otherwise pass as monoclinic.
        code = 4;
        core::assign_fixed(letter, "t");
    } else if (n(2) + n(-2) == 3) {
        code = 3;
        core::assign_fixed(letter, "o");
    } else if (n(2) + n(-2) == 1) {
        code = 2;
        core::assign_fixed(letter, "m");
    } else {
        // Reached by any tally that fits no test above. A full centric list of 2/m ends here too,
        // since it counts both the two-fold and the mirror, 2 instead of 1, which is why the list
        // must be halved first.
        code = 1;
        core::assign_fixed(letter, "a");
    }
}

// The orientation tests look at the first two-fold or mirror of the list and
// accept any member of the orientation's class of axes (for -6m2 / -62m the
// two-folds 31, 32, 33 along [110], [100], [010]), so that the answer does not
// depend on which of the equivalent axes the list names first. For a centric
// group the list holds either member of each pair R, -R, so two-folds and
// mirrors are both looked at.
bool find_point_group(std::span<const core::Mat3<int>> rotations, bool centric, bool hexagonal,
                      std::string_view& laue, std::string_view& point_group) noexcept {
    // Both results start empty and stay so where counts and list size fit no group. The return
    // value is still true then; false is kept for a rotation without an order.
    laue = {};
    point_group = {};
    Order_Counts n;
    if (!count_orders(rotations, n)) return false;
    // The list size separates groups of one system. For a centric group it is half the group
    // order, so 12 cubic rotations mean 23 when acentric and m-3 when centric.
    const std::size_t m = rotations.size();
    const bool acentric = !centric;
    auto set = [&](std::string_view pg, std::string_view lc) {
        point_group = pg;
        laue = lc;
    };
    if (n(3) + n(-3) == 8) {
        if (m == 12) {
            set(acentric ? "23" : "m-3", "m-3");
        } else if (m == 24) {
            // The Laue class follows from the size alone; the four-folds, proper or improper, then
            // tell 432 from -43m.
            laue = "m-3m";
            if (!acentric) point_group = "m-3m";
            else if (n(4) == 6) point_group = "432";
            else if (n(-4) == 6) point_group = "-43m";
        }
    } else if (n(6) + n(-6) == 2) {
        if (m == 6) {
            laue = "6/m";
            if (!acentric) point_group = "6/m";
            else if (n(6) == 2) point_group = "6";
            else if (n(-6) == 2) point_group = "-6";
        } else if (m == 12) {
            laue = "6/mmm";
            if (!acentric) {
                point_group = "6/mmm";
            } else if (n(-6) == 2) {
                // Two-folds are used here, not mirrors, because the cube of -6 is a mirror across
                // the main axis and could come first in the list. The three two-folds all belong
                // to one orientation.
                const int b = first_of_order(rotations, 2, 2, true);
                point_group = in(b, {31, 32, 33}) ? "-62m" : "-6m2";
            } else if (n(6) == 2) {
                // Seven two-folds are the six across the main axis plus the cube of the six-fold.
                if (n(2) == 7) point_group = "622";
                else if (n(-2) == 6) point_group = "6mm";
            }
        }
    } else if (n(3) + n(-3) == 2) {
        if (m == 3) {
            set(acentric ? "3" : "-3", "-3");
        } else if (m == 6 && !hexagonal) {
            // Without hexagonal axes there is no choice between the 32 and 312 kinds of setting,
            // so counts suffice.
            laue = "-3m";
            if (!acentric) point_group = "-3m";
            else if (n(2) == 3) point_group = "32";
            else if (n(-2) == 3) point_group = "3m";
        } else if (m == 6) {
            if (!acentric) {
                // Numbers 34 to 36, with either sign, select the -31m setting; any other axis
                // gives -3m.
                const int b = first_of_order(rotations, 2, -2, true);
                if (in(b, {34, 35, 36, -34, -35, -36})) set("-31m", "-31m");
                else set("-3m", "-3m");
            } else if (n(2) == 3) {
                const int b = first_of_order(rotations, 2, 2, true);
                if (in(b, {34, 35, 36})) set("312", "-31m");
                else set("32", "-3m");
            } else if (n(-2) == 3) {
                const int b = first_of_order(rotations, -2, -2, true);
                if (in(b, {-34, -35, -36})) set("31m", "-31m");
                else set("3m", "-3m");
            }
        }
    } else if (n(4) + n(-4) == 2) {
        if (m == 4) {
            laue = "4/m";
            if (!acentric) point_group = "4/m";
            else if (n(4) == 2) point_group = "4";
            else if (n(-4) == 2) point_group = "-4";
        } else if (m == 8) {
            laue = "4/mmm";
            if (!acentric) {
                point_group = "4/mmm";
            } else if (n(-4) == 2) {
                // Mirrors are used here, not two-folds, because the square of -4 is a two-fold
                // along the main axis and says nothing about the setting. Mirrors -3 and -4 give
                // -4m2.
                const int b = first_of_order(rotations, -2, -2, false);
                point_group = in(b, {-3, -4}) ? "-4m2" : "-42m";
            } else if (n(4) == 2) {
                // Five two-folds are the four across the main axis plus the square of the
                // four-fold.
                if (n(2) == 5) point_group = "422";
                else if (n(-2) == 4) point_group = "4mm";
            }
        }
    } else if (n(2) + n(-2) == 3) {
        laue = "mmm";
        if (!acentric) {
            point_group = "mmm";
        } else if (n(2) == 3) {
            point_group = "222";
        } else if (n(-2) == 2) {
            // The single two-fold names the unique axis: number 4 gives 2mm, number 3 gives m2m,
            // and anything else mm2.
            const int b = first_of_order(rotations, 2, 2, false);
            point_group = b == 4 ? "2mm" : (b == 3 ? "m2m" : "mm2");
        }
    } else if (n(2) + n(-2) == 1) {
        laue = "2/m";
        if (!acentric) point_group = "2/m";
        else if (n(2) == 1) point_group = "2";
        else if (n(-2) == 1) point_group = "m";
    } else if (m == 1) {
        set(acentric ? "1" : "-1", "-1");
    }
    return true;
}

void Crystal_System_From_Op_Texts(std::span<const std::string> texts, int& code, std::string& letter) {
    std::vector<core::Mat3<int>> rotations(texts.size());
    for (std::size_t k = 0; k < texts.size(); ++k) {
        Read_Sym_Op_Text(texts[k], 1, rotations[k], nullptr, false);
        // Stops at the first text that leaves the error set, with code and letter unchanged.
        if (Symmetry_Error()) return;
    }
    Crystal_System_From_Rotations(rotations, code, letter);
}

void Point_Group_From_Ops(const Space_Group_Data& group, std::string& laue, std::string& point_group) {
    // Blanked before any check, so a failed call leaves blanks and not the symbols of an earlier
    // group.
    core::assign_fixed(laue, "");
    core::assign_fixed(point_group, "");
    Clear_Symmetry_Error();
    if (group.Reduced_Op_Count <= 0) {
        Set_Symmetry_Error(" No symmetry operators are given");
        return;
    }
    // Only the leading reduced operators are read, so centring copies do not inflate the counts;
    // the count is also held to the operators present.
    const std::size_t m = std::min(static_cast<std::size_t>(group.Reduced_Op_Count), group.Operators.size());
    std::vector<core::Mat3<int>> rotations(m);
    for (std::size_t k = 0; k < m; ++k) rotations[k] = group.Operators[k].Rotation_Part;
    std::string_view lc, pg;
    // A Centre_Kind other than 1 counts as centric, whether or not the inversion lies at the
    // origin.
    if (!find_point_group(rotations, group.Centre_Kind != 1, group.Hexagonal, lc, pg)) {
        Set_Symmetry_Error(" Rotation Not Determined");
        return;
    }
    core::assign_fixed(laue, lc);
    core::assign_fixed(point_group, pg);
}

void Laue_Class_Text(int number, std::string& text) {
    Clear_Symmetry_Error();
    // The text is left as it was when the number is out of range.
    if (number < 1 || number > 16) {
        Set_Symmetry_Error(" Laue Number Incorrect");
        return;
    }
    core::assign_fixed(text, Laue_Class_Symbols[static_cast<std::size_t>(number - 1)]);
}

void Point_Group_Text(int number, std::string& text) {
    Clear_Symmetry_Error();
    if (number < 1 || number > 41) {
        Set_Symmetry_Error(" Point Group Number Incorrect");
        return;
    }
    core::assign_fixed(text, Point_Group_Symbols[static_cast<std::size_t>(number - 1)]);
}

namespace {

// The 1-based entry of the first symbol equal to the left-adjusted first five
// characters of the text, 0 when none.
template <std::size_t N>
int symbol_index(const std::array<std::string_view, N>& symbols, std::string_view text) noexcept {
    // Leading blanks are dropped, but inner ones count: "-3 R" and "-3" are different symbols.
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    text.remove_prefix(start);
    char key[5] = {' ', ' ', ' ', ' ', ' '};
    // Short text is padded with blanks and anything past five characters is ignored. Empty text
    // becomes five blanks, which match no entry.
    for (std::size_t k = 0; k < 5 && k < text.size(); ++k) key[k] = text[k];
    for (std::size_t i = 0; i < N; ++i)
        if (symbols[i] == std::string_view(key, 5)) return static_cast<int>(i) + 1;
    return 0;
}

}  // namespace

int Laue_Index_From_Text(std::string_view text) noexcept {
    const int i = symbol_index(Laue_Class_Symbols, text);
    // The spellings m3 and m3m, entries 15 and 16, are folded onto m-3 and m-3m, so the result
    // lies in 0 to 14.
    return i == 15 ? 13 : (i == 16 ? 14 : i);
}

int Point_Group_Index_From_Text(std::string_view text) noexcept {
    const int i = symbol_index(Point_Group_Symbols, text);
    // Same folding for point groups: 40 becomes 36 and 41 becomes 39, so the result never exceeds
    // 39.
    return i == 40 ? 36 : (i == 41 ? 39 : i);
}

}  // namespace kestrel::symmetry
