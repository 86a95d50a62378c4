// SPDX-License-Identifier: GPL-3.0-or-later
#include "wyckoff_check.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_elements.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "symcon_options.hpp"

namespace kestrel::symcon {

using core::Vec3;
using symmetry::Space_Group_Data;

namespace {

// A coordinate in the unit cell: (v + 10) minus its floor, in [0, 1) for every
// v above -10. A value that is 1 within the rounding of single precision
// (1/3 + 2/3 read back as 0.9999995) is the cell's 0, so that a point and its
// copy under a centring translation get the same text.
float reduce(float v) {
    // For example, v = -0.25 becomes 9.75 and leaves 0.75.
    const float w = v + 10.0f;
    const float r = w - std::floor(w);
    return 1.0f - r <= core::Math_Epsilon() ? 0.0f : r;
}

Vec3<float> reduced(const Vec3<float>& v) { return {reduce(v[0]), reduce(v[1]), reduce(v[2])}; }

Vec3<float> plus(const Vec3<float>& a, const Vec3<float>& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// Counts the coordinates that are not fixed, not the distinct parameters: 1/4,y,0 gives 1, but
// x,x,0 gives 2 although both of its coordinates depend on the same parameter. The tests on this
// count below have to be read that way.
int free_count(const Vec3<int>& p) { return static_cast<int>(std::count_if(p.begin(), p.end(), [](int v) { return v != 0; })); }

// Two points of the cell agree within the maths epsilon, whole cells aside:
// an image reduced to 0.9999999 is the point 0.
bool same_point_in_cell(const Vec3<float>& a, const Vec3<float>& b, float eps) {
    for (std::size_t i = 0; i < 3; ++i) {
        // Subtracting the nearest whole number removes the cell: 0.9999999 against 0 leaves about
        // -0.0000001.
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        // The comparison is written negated so that a NaN difference also counts as a mismatch.
        if (!(std::fabs(d - std::nearbyint(d)) <= eps)) return false;
    }
    return true;
}

// The list being derived, with each known position also held as parts so
// that a candidate is compared with them without reading texts again.
class Derived_List {
public:
    // Only a reference to the group is kept, so the group must outlive the list. All orbit slots
    // are blanked to their full text width here; add() then fills them in order.
    explicit Derived_List(const Space_Group_Data& group) : group_(group) {
        symmetry::Wyckoff_List& list = check.computed;
        list.Orbit_Count = 0;
        for (symmetry::Wyckoff_Orbit& o : list.Orbits) {
            o.Multiplicity = 0;
            o.Site.assign(8, ' ');
            o.Position_Count = 0;
            o.Representative.assign(symmetry::Orbit_Text_Length, ' ');
            for (std::string& t : o.Positions) t.assign(symmetry::Orbit_Text_Length, ' ');
        }
    }

    int count() const { return check.computed.Orbit_Count; }

    // Trailing blanks are trimmed on both sides, so padding never decides the answer. Beyond that
    // the comparison is exact: the same position written with another parameter name or an added
    // constant is not found here, which is why callers normalise first and try further forms.
    bool known_text(std::string_view text) const {
        const std::string_view t = core::trim_right(text);
        const symmetry::Wyckoff_List& list = check.computed;
        for (int o = 0; o < list.Orbit_Count; ++o) {
            const symmetry::Wyckoff_Orbit& orbit = list.Orbits[static_cast<std::size_t>(o)];
            for (int j = 0; j < orbit.Position_Count; ++j)
                if (core::trim_right(orbit.Positions[static_cast<std::size_t>(j)]) == t) return true;
        }
        return false;
    }

    // A flat list over the positions of all orbits, in the order in which add() appended them; it
    // carries no orbit number.
    const std::vector<Position_Parts>& known_parts() const { return known_; }

    // A new orbit from its first text: the orbit texts under the operators
    // without centring translations (at most 48), and its multiplicity.
    void add(const std::string& text) {
        symmetry::Wyckoff_List& list = check.computed;
        // A full list drops the new orbit and only records the fact; Derive_Wyckoff_Check then
        // reports a difference whatever the counts are.
        if (list.Orbit_Count >= symmetry::Max_Wyckoff_Orbits) {
            check.overflow = true;
            return;
        }
        symmetry::Wyckoff_Orbit& orbit = list.Orbits[static_cast<std::size_t>(list.Orbit_Count)];
        int n = 0;
        symmetry::Wyckoff_Orbit_Texts(group_, text, n, orbit.Positions);
        symmetry::Clear_Symmetry_Error();  // more than 48 texts: the first 48 are kept
        n = std::clamp(n, 0, symmetry::Max_Orbit_Positions);
        orbit.Position_Count = n;
        // The texts leave out the centring copies, so they are multiplied in here: 4 texts in a
        // group with 4 centring vectors give 16. A centring count of 0 is taken as 1.
        orbit.Multiplicity = n * std::max(group_.Centring_Count, 1);
        orbit.Representative = core::fixed(text, symmetry::Orbit_Text_Length);
        ++list.Orbit_Count;
        // The parts must be stored together with the texts, because known_text() and
        // matches_known_parts() search the same positions in two different forms.
        for (int j = 0; j < n; ++j) {
            Position_Parts parts;
            Position_Text_Parts(orbit.Positions[static_cast<std::size_t>(j)], parts.x, parts.c, parts.p);
            known_.push_back(parts);
        }
    }

    Wyckoff_Check check;

private:
    const Space_Group_Data& group_;
    std::vector<Position_Parts> known_;
};

// Whether a candidate of one or two free coordinates (x + L reduced and
// normalised) is a known position read back as parts: the same free
// parameters and the same constants once the known position's constants of
// the candidate's free coordinates are set to zero, or the same constants as
// they stand with the same coordinates free in both.
bool matches_known_parts(const Position_Parts& candidate, const std::vector<Position_Parts>& known) {
    for (const Position_Parts& k : known) {
        // Zeroing puts the known position into the form that normalisation gives a candidate.
        // Candidate 1/4,y,z has constants (1/4, 0, 0); known 1/4,y+1/2,z has (1/4, 1/2, 0), which
        // becomes (1/4, 0, 0) and matches. Coefficients are not compared, so y and -y count alike.
        Vec3<float> zeroed = k.x;
        for (std::size_t i = 0; i < 3; ++i)
            if (candidate.p[i] != 0) zeroed[i] = 0.0f;
        if (core::Equal_Vector_Int(candidate.p, k.p, 3) && core::Vectors_Match_Eps(candidate.x, zeroed, 3))
            return true;
        // This second test lets the parameter names differ, so x,x,0 matches y,y,0, but in return
        // the known constants are compared without zeroing.
        bool same_free = true;
        for (std::size_t i = 0; i < 3; ++i) same_free = same_free && ((candidate.p[i] != 0) == (k.p[i] != 0));
        if (same_free && core::Vectors_Match_Eps(candidate.x, k.x, 3)) return true;
    }
    return false;
}

// In the usual notation t marks a translation, the letters a, b, c, d, n and g mark glide planes,
// and a bracket holds a screw or glide vector. Operations with such a part leave no point fixed,
// so they offer no candidate; plain rotations, mirrors and inversions pass.
bool skipped_symbol(std::string_view symbol) {
    const std::string_view s = core::trim(symbol);
    if (s.empty()) return true;  // no crystallographic rotation: no element to take
    return std::string_view("tabcdng").find(s[0]) != std::string_view::npos ||
           s.find('(') != std::string_view::npos;
}

// The orbits of the fixed-point sets of the single operators, one candidate per
// lattice translation n in {0, 1}^3.
void orbits_from_fixed_points(const Space_Group_Data& group, int operators, int centrings, Derived_List& list) {
    std::string symbol(80, ' ');
    // Operator 0 is not tried here, whereas points_on_lines counts it when it looks for the
    // operators that hold a point.
    for (int k = 1; k < operators; ++k) {
        const symmetry::Sym_Op& op = group.Operators[static_cast<std::size_t>(k)];
        symbol.assign(80, ' ');
        symmetry::Sym_Op_Record_Symbol(op, symbol);
        if (skipped_symbol(symbol)) continue;
        core::Mat3<int> m = op.Rotation_Part;
        for (int i = 0; i < 3; ++i) m(i, i) -= 1;
        for (int n1 = 0; n1 <= 1; ++n1)
            for (int n2 = 0; n2 <= 1; ++n2)
                for (int n3 = 0; n3 <= 1; ++n3) {
                    const Vec3<float> rhs{-(op.Translation_Part[0] + static_cast<float>(n1)),
                                          -(op.Translation_Part[1] + static_cast<float>(n2)),
                                          -(op.Translation_Part[2] + static_cast<float>(n3))};
                    Vec3<float> base{}, slope{};
                    Vec3<int> index{};
                    core::Solve_System_3x3(m, rhs, base, slope, index);
                    // No fixed point for this translation: what the solver
                    // leaves is no solution.
                    if (core::Math3d_Error_Flag()) {
                        core::Clear_Math3d_Error();
                        continue;
                    }
                    Position_Parts cand;
                    cand.x = reduced(base);
                    for (std::size_t i = 0; i < 3; ++i) {
                        // The solver marks a fixed coordinate with a negative index and counts
                        // parameters from 0; Position_Parts uses 0 for fixed and counts from 1.
                        // Position_Text undoes this shift.
                        cand.p[i] = index[i] < 0 ? 0 : index[i] + 1;
                        cand.c[i] = cand.p[i] == 0 ? 0.0f : slope[i];
                    }
                    if (std::any_of(cand.c.begin(), cand.c.end(),
                                    [](float v) { return std::fabs(v) > 0.0f && std::fabs(v) < 1.0f; }))
                        for (float& v : cand.c) v *= 2.0f;
                    Normalise_Free_Coordinates(cand.x, cand.c, cand.p);
                    const std::string t2 = Position_Text(cand.x, cand.c, cand.p);
                    if (list.known_text(t2)) continue;

                    const int free = free_count(cand.p);
                    bool found = false;
                    // The candidate is new only if no centring copy of it is known in any of the
                    // forms tried below. The loop stops at the first match.
                    for (int l = 0; l < centrings && !found; ++l) {
                        const Vec3<float>& lv = group.Centring_Vectors[static_cast<std::size_t>(l)];
                        Position_Parts shifted{reduced(plus(cand.x, lv)), cand.c, cand.p};
                        Normalise_Free_Coordinates(shifted.x, shifted.c, shifted.p);
                        found = list.known_text(Position_Text(shifted.x, shifted.c, shifted.p));
                        if (!found && free >= 1) {
                            // The inverted copy L - x is tried as well, with the coefficients
                            // reversed. With L = 0, the candidate 1/4,y,0 gives 3/4,-y,0, and for
                            // a single free coordinate also the normalised 3/4,y,0.
                            Position_Parts opposite{reduced({lv[0] - cand.x[0], lv[1] - cand.x[1], lv[2] - cand.x[2]}),
                                                    {-cand.c[0], -cand.c[1], -cand.c[2]}, cand.p};
                            found = list.known_text(Position_Text(opposite.x, opposite.c, opposite.p));
                            if (!found && free == 1) {
                                Normalise_Free_Coordinates(opposite.x, opposite.c, opposite.p);
                                found = list.known_text(Position_Text(opposite.x, opposite.c, opposite.p));
                            }
                        }
                        // Points and candidates with three free coordinates are left to the text
                        // comparisons alone.
                        if (!found && (free == 1 || free == 2)) found = matches_known_parts(shifted, list.known_parts());
                    }
                    // Adding at once matters: later operators and translations often lead to other
                    // members of the same orbit, and these are recognised only because all its
                    // positions are now in the list. The first member found becomes the
                    // representative.
                    if (!found) list.add(t2);
                }
    }
}

// Special points on the special lines found so far, tried at the
// eighths of the line.
void points_on_lines(const Space_Group_Data& group, int operators, int centrings, Derived_List& list) {
    // The count is taken before the loop because add() raises it; the points appended below are
    // not lines and need no visit.
    const int lines = list.count();
    const float eps = core::Math_Epsilon();
    for (int o = 0; o < lines; ++o) {
        const symmetry::Wyckoff_Orbit& orbit = list.check.computed.Orbits[static_cast<std::size_t>(o)];
        // A point is kept only if its multiplicity is below that of its line, which is impossible
        // when the line already has 1.
        if (orbit.Multiplicity == 1) continue;
        Position_Parts line;
        Position_Text_Parts(orbit.Positions[0], line.x, line.c, line.p);
        // Only lines with a single free coordinate go on, such as x,0,0; for x,x,0 the count is 2
        // and the orbit is passed over.
        if (free_count(line.p) != 1) continue;
        const auto f = static_cast<std::size_t>(std::find_if(line.p.begin(), line.p.end(), [](int v) { return v != 0; }) -
                                                line.p.begin());
        const int line_multiplicity = orbit.Multiplicity;
        for (int g = 0; g < 8; ++g) {
            Vec3<float> point = line.x;
            point[f] = static_cast<float>(g) / 8.0f;
            int h = 0;
            // h counts the operators that bring the point back to itself, whole cells aside, so
            // operators / h is the multiplicity of the point.
            for (int k = 0; k < operators; ++k)
                if (same_point_in_cell(reduced(symmetry::Apply_Sym_Op(group.Operators[static_cast<std::size_t>(k)], point)),
                                       point, eps))
                    ++h;
            // With 8 operators and the line x,0,0 of multiplicity 2, a point held by all 8 has 8 /
            // 8 = 1 and is kept, while one held by 4 has 8 / 4 = 2 and is just an ordinary point
            // of the line. The test for 0 comes first because it guards the division.
            if (h == 0 || operators / h >= line_multiplicity) continue;
            const Vec3<float> none{};
            const Vec3<int> fixed_p{};
            const std::string text = Position_Text(point, none, fixed_p);
            bool found = list.known_text(text);
            // A point already listed through a centring copy is not a new orbit.
            for (int l = 0; l < centrings && !found; ++l)
                found = list.known_text(
                    Position_Text(reduced(plus(point, group.Centring_Vectors[static_cast<std::size_t>(l)])), none, fixed_p));
            if (!found) list.add(text);
        }
    }
}

}  // namespace

// For example, "x,1/4,-x+1/2" gives x = (0, 1/4, 1/2), c = (1, 0, -1) and p = (1, 0, 1).
void Position_Text_Parts(std::string_view text, Vec3<float>& x, Vec3<float>& c, Vec3<int>& p) {
    core::Mat3<int> rotation{};
    Vec3<float> translation{};
    // A coordinate triplet has determinant 0: read without that test.
    symmetry::Read_Sym_Op_Text(text, 1, rotation, &translation, false);
    x = translation;
    for (int i = 0; i < 3; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        p[ii] = 0;
        c[ii] = 0.0f;
        for (int j = 0; j < 3; ++j)
            if (rotation(i, j) != 0) {
                p[ii] = j + 1;
                c[ii] = static_cast<float>(rotation(i, j));
            }
    }
}

// For example, 1/4,-x+1/2,0 becomes 1/4,y,0: the constant and the sign only move the starting
// point or reverse the direction along the free axis. Without a common form, one line would appear
// under several texts and be listed as several orbits.
void Normalise_Free_Coordinates(Vec3<float>& x, Vec3<float>& c, Vec3<int>& p) {
    for (std::size_t i = 0; i < 3; ++i)
        if (p[i] != 0) {
            c[i] = 1.0f;
            x[i] = 0.0f;
        }
    // With two or more free coordinates the names stay, since a shared name such as in x,x,0 ties
    // the coordinates together.
    if (free_count(p) == 1)
        for (std::size_t i = 0; i < 3; ++i)
            if (p[i] != 0) p[i] = static_cast<int>(i) + 1;
}

std::string Position_Text(const Vec3<float>& x, const Vec3<float>& c, const Vec3<int>& p) {
    // Back to parameters counted from 0, with -1 for a fixed coordinate, as the solver gives them.
    const Vec3<int> index{p[0] - 1, p[1] - 1, p[2] - 1};
    return core::fixed(core::trim_right(symmetry::Translation_Fraction_Text(x, c, index)), symmetry::Orbit_Text_Length);
}

// The two searches must run in this order, because points_on_lines starts from the lines that
// orbits_from_fixed_points has put into the list.
Wyckoff_Check Derive_Wyckoff_Check(const Space_Group_Data& group) {
    Derived_List list(group);
    // Both counts are limited to what the vectors really hold, since the searches use them as
    // index bounds. With 0 or 1 operators the first search has nothing to try and the derived list
    // stays empty.
    const int operators =
        std::clamp(group.General_Multiplicity, 0, static_cast<int>(group.Operators.size()));
    const int centrings = std::clamp(group.Centring_Count, 1,
                                     std::max(static_cast<int>(group.Centring_Vectors.size()), 1));
    // A record without its centring vectors still has the null one.
    Space_Group_Data const* g = &group;
    // Declared outside the block because g may point to it during both searches. The group is
    // copied only when its centring vectors are absent; the lower limit of 1 on centrings relies
    // on the vector added here.
    Space_Group_Data padded;
    if (group.Centring_Vectors.empty()) {
        padded = group;
        padded.Centring_Vectors.assign(1, Vec3<float>{});
        g = &padded;
    }
    orbits_from_fixed_points(*g, operators, centrings, list);
    points_on_lines(*g, operators, centrings, list);

    Wyckoff_Check check = std::move(list.check);
    check.table_count = group.Orbit_Count;
    // Only the numbers of orbits are compared; equal counts pass even if the positions themselves
    // were to differ.
    check.differ = check.overflow || check.table_count != check.computed.Orbit_Count;
    if (check.differ) {
        std::vector<std::string> block;
        symmetry::Special_Wyckoff_Records(group.Orbit_Count, group.Orbits, group.HM_Symbol, false, block);
        check.records = block;
        symmetry::Special_Wyckoff_Records(check.computed.Orbit_Count, check.computed.Orbits, group.HM_Symbol, false,
                                          block);
        check.records.insert(check.records.end(), block.begin(), block.end());
    }
    // Leaves the library's shared error state clear for the caller, whatever the calls above have
    // set.
    symmetry::Clear_Symmetry_Error();
    return check;
}

bool Symcon_Wyckoff_Info(const Space_Group_Data& group, std::string& message) {
    const Wyckoff_Check check = Derive_Wyckoff_Check(group);
    return core::Write_Records_Staged(Wyckoff_File_Name, check.records, message);
}

namespace {

// The underline is a parameter because the two callers indent it differently, by 8 and by 9
// blanks.
void wyckoff_screen(Symcon_Screen& screen, std::string_view underline) {
    screen.Clear();
    screen.Lines({" ", "     GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ", "             Wyckoff Information ", underline,
                  " ", " "});
}

void show_unwritten(Symcon_Screen& screen, const std::string& message) {
    screen.Line(" => The file " + std::string(Wyckoff_File_Name) + " could not be written: " + message);
}

}  // namespace

void Symcon_Wyckoff_One_Group(Symcon_Screen& screen, Symcon_State&) {
    symmetry::Init_Spgr_Table();
    Space_Group_Data group;
    // The screen is handed over as a callback so that the prompt can draw it itself. When no group
    // is obtained, the function returns without touching the file.
    if (!screen.Ask_Space_Group([&] { wyckoff_screen(screen, "        ==========================="); }, group,
                                Space_Group_Prompt, 40))
        return;
    std::string message;
    // Success is silent; only a failed write is shown.
    if (!Symcon_Wyckoff_Info(group, message)) show_unwritten(screen, message);
    screen.Free_Line(" ");
    screen.Wait(Continue_Text);
}

// The records of all groups are collected and written once at the end. Calling Symcon_Wyckoff_Info
// for each group would replace the file every time and keep only the last group's result.
void Symcon_Wyckoff_Scan(Symcon_Screen& screen, Symcon_State&) {
    symmetry::Init_Spgr_Table();
    wyckoff_screen(screen, "         ===========================");
    // Read only: a missing file is reported, never created.
    std::ifstream data{std::string(Wyckoff_Data_File_Name)};
    if (!data) {
        screen.Lines({" ", " The file ITGEN.SPG is not present or some problems are present", " "});
        return;
    }
    std::vector<std::string> records;
    // Stays false when no group could be built, and the output file is then left alone. Once a
    // group has been checked the file is written, even with no records.
    bool checked = false;
    std::string line;
    Space_Group_Data group;
    while (std::getline(data, line)) {
        // std::getline leaves the carriage return of a CRLF line ending in the text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Padding to 40 characters also protects the substr(11) below, which would throw on a line
        // shorter than 11.
        const std::string text = core::fixed(line, 40);
        if (text.compare(0, 4, "SPGR") != 0) continue;
        const std::string group_text = core::fixed(std::string_view(text).substr(11), 40);
        screen.Line(" Grupo Espacial: " + group_text);
        symmetry::Set_SpaceGroup(group_text, group);
        // A text the library rejects names no group to check.
        if (symmetry::Symmetry_Error()) {
            screen.Line(" => " + std::string(core::trim(symmetry::Symmetry_Error_Message())));
            continue;
        }
        const Wyckoff_Check check = Derive_Wyckoff_Check(group);
        records.insert(records.end(), check.records.begin(), check.records.end());
        checked = true;
    }
    std::string message;
    if (checked && !core::Write_Records_Staged(Wyckoff_File_Name, records, message)) show_unwritten(screen, message);
    screen.Free_Line(" ");
    screen.Wait(Continue_Text);
}

}  // namespace kestrel::symcon
