// SPDX-License-Identifier: GPL-3.0-or-later
#include "reflection_options.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string_view>

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/crystal/reciprocal_asu.hpp"
#include "kestrel/crystal/reflection_conditions.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/symmetry/group_report.hpp"

namespace kestrel::symcon {

namespace {

using crystal::Hkl;

constexpr std::string_view Banner = "     GENERAL CRYSTALLOGRAPHY CALCULATOR ";
constexpr std::string_view Wide_Banner = "         GENERAL CRYSTALLOGRAPHY CALCULATOR ";
constexpr std::string_view Option_Prompt = " => Space Group (HM/Hall/Num): ";
// The screen's own request for numbers typed again.
constexpr std::string_view Wrong_Numbers = " => Wrong number, type the values again: ";

// The seven lines that open an option's screen.
void header(Symcon_Screen& screen, std::string_view banner, std::string_view title, std::string_view underline) {
    screen.Clear();
    screen.Lines({" ", banner, " ", title, underline, " ", " "});
}

// A blank line: the free-form line of one blank.
void blank(Symcon_Screen& screen) { screen.Free_Line(" "); }

bool within_limit(long long v) { return std::llabs(v) <= Index_Limit; }

std::string indices_text(const Hkl& h) {
    std::string s;
    for (const int v : h) core::put_int(s, v, 4);
    return s;
}

// Three integers typed in free form; asked again while one is beyond the
// index limit.
Hkl read_reflection(Symcon_Screen& screen) {
    for (;;) {
        std::array<int, 3> v{};
        screen.Read_Free_Integers(v);
        if (within_limit(v[0]) && within_limit(v[1]) && within_limit(v[2])) return {v[0], v[1], v[2]};
        screen.Prompt(Wrong_Numbers);
    }
}

// Three integers and a real (the phase) typed in free form. They are read as
// four reals, so that one line may hold them all; indices that are not whole
// numbers, or beyond the index limit, are asked again.
Hkl read_reflection_and_phase(Symcon_Screen& screen, float& phase) {
    for (;;) {
        std::array<float, 4> v{};
        screen.Read_Free_Reals(v);
        bool ok = true;
        for (int i = 0; i < 3; ++i)
            ok = ok && std::fabs(v[i]) <= float(Index_Limit) && v[i] == std::trunc(v[i]);
        if (ok) {
            phase = v[3];
            return {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2])};
        }
        screen.Prompt(Wrong_Numbers);
    }
}

bool is_null(const Hkl& h) { return h[0] == 0 && h[1] == 0 && h[2] == 0; }

// The loop that options 2, 3, 4 and 6 share: the group is asked on the first
// pass only; each pass asks a reflection (with a phase when phased) and
// answers it, until the null reflection is typed.
struct Reflection_Option {
    std::string_view title;
    std::string underline;
    std::string_view group_prompt;
    bool phased = false;
    int blanks_after = 1;
};

template <class Answer>
void reflection_loop(Symcon_Screen& screen, const Reflection_Option& o, Answer&& answer) {
    symmetry::Space_Group_Data group;
    bool asked = true;
    const auto draw = [&] { header(screen, Banner, o.title, o.underline); };
    for (;;) {
        if (asked) {
            if (!screen.Ask_Space_Group(draw, group, o.group_prompt, 20)) return;
            asked = false;
        } else {
            draw();
        }
        blank(screen);
        screen.Line("  Space Group: " + std::string(Trim_Right(group.HM_Symbol)));
        float phase = 0.0f;
        Hkl h;
        if (o.phased) {
            screen.Prompt("  Reflection hkl and phase (0 0 0 0 for exit): ");
            h = read_reflection_and_phase(screen, phase);
        } else {
            screen.Prompt("  Reflection hkl (0 0 0 for exit): ");
            h = read_reflection(screen);
        }
        for (int i = 0; i < o.blanks_after; ++i) blank(screen);
        if (is_null(h)) return;
        answer(group, h, phase);
        blank(screen);
        screen.Wait();
    }
}

std::string phased_text(const Phased_Reflection& r) { return indices_text(r.h) + core::fmt_fixed(r.phase, 8, 1); }

}  // namespace

std::vector<Phased_Reflection> Equivalents_With_Phases(const Hkl& h, float phase,
                                                       const symmetry::Space_Group_Data& group) {
    std::vector<Phased_Reflection> list;
    list.reserve(group.Operators.size() + 1);
    list.push_back({h, phase});
    for (std::size_t op = 1; op < group.Operators.size(); ++op) {
        Phased_Reflection r;
        crystal::Reflections_Equivalent_Phase(h, phase, group.Operators[op], r.h, r.phase);
        bool known = false;
        for (const Phased_Reflection& e : list) known = known || crystal::Reflections_Equal(e.h, r.h);
        if (!known) list.push_back(r);
    }
    return list;
}

void Symcon_Reciprocal_Asu(Symcon_Screen& screen, Symcon_State&) {
    const auto draw = [&] {
        header(screen, Banner, "     Asymmetric Unit in Reciprocal Space", " " + std::string(43, '='));
    };
    symmetry::Space_Group_Data group;
    for (;;) {
        if (!screen.Ask_Space_Group(draw, group, Option_Prompt, 20)) return;
        std::vector<std::string> records;
        crystal::Clear_Reflection_Error();
        if (crystal::Reciprocal_Asu_Records(group, records))
            screen.Lines(records);
        else
            screen.Line(Trim_Right(crystal::Reflection_Error_Message()));
        blank(screen);
        screen.Wait();
        for (;;) {
            const std::string field = screen.Ask(" Enter a reflection [3 integers] <cr> -> stops: ", 20);
            if (Is_Empty(field)) break;
            // Each starts beyond the index limit, so that an item left empty
            // ("1,,3") or a "/" that ends the line early is refused with
            // the words that are not integers: asked again without a message.
            long long h = Index_Limit + 1, k = Index_Limit + 1, l = Index_Limit + 1;
            const std::array<core::Fmt_Target, 3> targets = {&h, &k, &l};
            if (core::list_read(field, targets) != 0) continue;
            if (!within_limit(h) || !within_limit(k) || !within_limit(l)) continue;
            const Hkl typed{static_cast<int>(h), static_cast<int>(k), static_cast<int>(l)};
            screen.Line(" Input reflection: " + indices_text(typed) + "   Equivalent reflection in A.U.: " +
                        indices_text(crystal::Asu_Hkl_From_Ops(typed, group)));
        }
    }
}

void Symcon_Reflection_To_Asu(Symcon_Screen& screen, Symcon_State&) {
    const Reflection_Option o{"     Put Reflections in the Asymmetric Unit", " " + std::string(46, '='),
                              Option_Prompt, true, 2};
    reflection_loop(screen, o, [&](const symmetry::Space_Group_Data& group, const Hkl& h, float phase) {
        for (const Phased_Reflection& r : Equivalents_With_Phases(h, phase, group)) {
            // Only the equivalents that lie in the unit as they stand; those
            // whose Friedel opposite lies there are left out.
            if (crystal::Reflections_Equal(crystal::Asu_Hkl(r.h, group), r.h))
                screen.Line(" Reflection in asymmetric unit: " + phased_text(r));
        }
    });
}

void Symcon_Systematic_Absence(Symcon_Screen& screen, Symcon_State&) {
    const Reflection_Option o{"     Systematic Absence of Reflections", "  " + std::string(39, '='), Option_Prompt};
    reflection_loop(screen, o, [&](const symmetry::Space_Group_Data& group, const Hkl& h, float) {
        screen.Line(crystal::Reflection_Absent(h, group) ? " This reflexion IS a Systematic Absence"
                                                         : " This reflexion IS NOT a Systematic Absence");
    });
}

void Symcon_Equivalent_Reflections(Symcon_Screen& screen, Symcon_State&) {
    const Reflection_Option o{"     List of equivalent reflections ", " " + std::string(38, '='), Option_Prompt,
                              true};
    reflection_loop(screen, o, [&](const symmetry::Space_Group_Data& group, const Hkl& h, float phase) {
        const std::vector<Phased_Reflection> list = Equivalents_With_Phases(h, phase, group);
        int lines = 0;
        for (std::size_t i = 0; i < list.size(); i += 2) {
            std::string line = "     " + phased_text(list[i]);
            if (i + 1 < list.size()) line += std::string(10, ' ') + phased_text(list[i + 1]);
            screen.Line(line);
            // A page of twelve lines, then a wait.
            if (++lines % 12 == 0) {
                blank(screen);
                screen.Wait();
                blank(screen);
            }
        }
    });
}

void Symcon_Reflection_Multiplicity(Symcon_Screen& screen, Symcon_State&) {
    const Reflection_Option o{"        Multiplicity of Reflections", "  " + std::string(38, '='),
                              Space_Group_Prompt};
    reflection_loop(screen, o, [&](const symmetry::Space_Group_Data& group, const Hkl& h, float) {
        const int m = crystal::Reflection_Multiplicity(h, group, true);
        screen.Line(std::string(6, ' ') + "Multiplicity of reflection: " + indices_text(h) + " : " +
                    core::fmt_int(m, 6));
    });
}

double Unique_Search_Points(const crystal::Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                            float limit1, float limit2) {
    const double s_max = std::max(limit1, limit2), s_min = std::min(limit1, limit2);
    // The search walks the box of indices up to nint(2 a s_max + 1) along
    // each axis, both signs at most: in a skewed cell that box holds far more
    // points than the sphere it encloses.
    double box = 1.0;
    for (int i = 0; i < 3; ++i)
        box *= 2.0 * std::round(2.0 * static_cast<double>(cell.Lengths[static_cast<std::size_t>(i)]) *
                                    std::max(s_max, 0.0) +
                                1.0) +
               1.0;
    const auto sphere = [&](double s) {
        const double d = 2.0 * std::max(s, 0.0);
        return 4.0 / 3.0 * std::numbers::pi * d * d * d * double(cell.Cell_Volume);
    };
    // One set of equivalents per 2 x (rotations) lattice points of the
    // shell, Friedel pairs merged, and one lattice point in Centring_Count
    // left by the centring. A shell that holds more sets than the list stops
    // the walk early, after about the share of the box the list needs.
    const double per_set = 2.0 * std::max(group.Reduced_Op_Count, 1) * std::max(group.Centring_Count, 1);
    const double sets = (sphere(s_max) - sphere(s_min)) / per_set;
    return sets > Unique_List_Capacity ? box * (Unique_List_Capacity / sets) : box;
}

std::vector<std::string> Unique_Reflection_File(const symmetry::Space_Group_Data& group,
                                                const crystal::Crystal_Cell& cell, float limit1, float limit2,
                                                std::span<const crystal::Hkl_Record> list) {
    std::vector<std::string> records = {"    LIST OF UNIQUE REFLECTIONS", " " + std::string(32, '=')};
    std::vector<std::string> report;
    symmetry::SpaceGroup_Report_Records(group, false, report);
    records.insert(records.end(), report.begin(), report.end());
    crystal::Crystal_Cell_Records(cell, report);
    records.insert(records.end(), report.begin(), report.end());
    records.emplace_back();
    records.push_back(" => List of reflections within: " + core::fmt_fixed(limit1, 8, 4) +
                      core::fmt_fixed(limit2, 8, 4) + " 1/Ang");
    records.emplace_back();
    records.emplace_back();
    records.emplace_back("   h   k   l    m     1/d         #");
    records.push_back("   " + std::string(32, '='));
    long long n = 0;
    for (const crystal::Hkl_Record& r : list) {
        std::string line = indices_text(r.H);
        core::put_int(line, r.Mult, 5);
        core::put_fixed(line, r.S, 10, 5);
        core::put_int(line, ++n, 8);
        records.push_back(std::move(line));
    }
    return records;
}

void Symcon_Unique_Reflections(Symcon_Screen& screen, Symcon_State&) {
    const auto draw = [&] {
        header(screen, Wide_Banner, "     Output List of Unique Reflections to a file  ", "   " + std::string(47, '='));
    };
    symmetry::Space_Group_Data group;
    crystal::Crystal_Cell cell;
    std::vector<crystal::Hkl_Record> list;
    bool asked = true;
    for (;;) {
        if (asked) {
            if (!screen.Ask_Space_Group(draw, group, Option_Prompt, 20)) return;
            screen.Prompt(" Unit Cell Parameters ( a b c alpha beta gamma): ");
            std::array<float, 6> p{};
            screen.Read_Free_Reals(p);
            crystal::Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, cell);
            if (crystal::Cell_Error()) {
                // A cell the library rejects gives no list: its message, and
                // the group and the cell are asked again.
                screen.Line(Trim_Right(crystal::Cell_Error_Message()));
                screen.Wait();
                continue;
            }
            // The builder takes an angle of 0 as 90: said under the cell line.
            Note_Zero_Angles(screen, {p[3], p[4], p[5]});
            asked = false;
        } else {
            draw();
        }
        blank(screen);
        screen.Prompt(" INTERVAL in Sin_Theta/Lambda (0 0 for exit): ");
        std::array<float, 2> limits{};
        screen.Read_Free_Reals(limits);
        if (limits[0] < 0.00001f && limits[1] < 0.00001f) return;
        blank(screen);
        const double points = Unique_Search_Points(cell, group, limits[0], limits[1]);
        if (!(points <= Search_Point_Limit)) {
            screen.Line(" => Too many reflections to search up to that limit in this cell: give a smaller one");
            screen.Wait();
            continue;
        }
        if (list.empty()) list.resize(Unique_List_Capacity);
        int count = 0;
        crystal::Generate_Unique_Reflections(cell, group, true, limits[0], limits[1], "s", count, list);
        const std::span<const crystal::Hkl_Record> found(list.data(), static_cast<std::size_t>(count));
        blank(screen);
        if (count == Unique_List_Capacity)
            screen.Line(" => The list is full: only the first " + std::to_string(Unique_List_Capacity) +
                        " reflections found are written");
        const std::string name(Trim_Right(screen.Ask(" Name of the output file: ", 80)));
        // An empty answer goes back, as everywhere; the screen says that the
        // list found has not been written.
        if (name.empty()) {
            screen.Line(" => No file name given: the list has not been written");
            screen.Wait();
            return;
        }
        std::string message;
        if (!core::Write_Records_Staged(name, Unique_Reflection_File(group, cell, limits[0], limits[1], found),
                                        message)) {
            // Nothing is left half written: an earlier file of that name
            // stays as it was.
            screen.Line(" => The list cannot be written: " + message);
            screen.Wait();
            return;
        }
    }
}

}  // namespace kestrel::symcon
