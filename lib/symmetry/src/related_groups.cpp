// SPDX-License-Identifier: GPL-3.0-or-later
// similar_SG: the operators of a group that stay conventional in a new cell and
// origin, closed into a space group and named from the table of settings.
#include "kestrel/symmetry/related_groups.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/symmetry/identify_group.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/point_groups.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/setting_change.hpp"
#include "kestrel/symmetry/symmetry_elements.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace kestrel::symmetry {

namespace {

using core::Mat3;
using core::Vec3;

// Translation components are compared with the module's per-component
// tolerance: a half or five sixths computed through the basis change is off
// by a few units of the last place.
constexpr float window_tolerance = 2.0e-4f;
// The determinant is the cell-size index when it lies this close to an integer.
constexpr double integral_determinant = 1.0e-4;

// Q (w + (W - I) p), reduced into [0, 1); a component within the tolerance of
// 1 is 0.
Vec3<float> new_translation(const Mat3<float>& q, const Mat3<float>& w_rot, const Vec3<float>& w,
                            const Vec3<float>& p) noexcept {
    Vec3<float> s = w;
    const Vec3<float> wp = core::matrix_vector(w_rot, p);
    for (std::size_t k = 0; k < 3; ++k) s[k] += wp[k] - p[k];
    Vec3<float> t = core::matrix_vector(q, s);
    for (float& c : t) {
        c = core::reduce_to_cell(c);
        if (c > 1.0f - window_tolerance) c = 0.0f;
    }
    return t;
}

// The translations a component may take besides 0: lo..hi.
struct Window {
    float lo = 0.0f;
    float hi = 1.0f;

    bool passes(float t) const noexcept {
        return t <= window_tolerance || t >= 1.0f - window_tolerance ||
               (t >= lo - window_tolerance && t <= hi + window_tolerance);
    }
    bool passes(const Vec3<float>& t) const noexcept {
        return passes(t[0]) && passes(t[1]) && passes(t[2]);
    }
};

constexpr Window whole{0.0f, 1.0f};
constexpr Window half{0.5f, 0.5f};
constexpr Window quarters{0.25f, 0.75f};
constexpr Window sixths{1.0f / 6.0f, 5.0f / 6.0f};

// The first window, from the old group's crystal-system text.
Window window_of_system(std::string_view system, char letter) noexcept {
    const std::string_view s = core::trim_right(system);
    if (s == "Triclinic") return whole;
    if (s == "Monoclinic") return half;
    if (s == "Orthorhombic") return letter == 'F' ? quarters : half;
    if (s == "Tetragonal" || s == "Cubic") return quarters;
    if (s == "Rhombohedral" || s == "Hexagonal" || s == "Trigonal") return sixths;
    return half;
}

// The second window, from the crystal-system code 1..7 of the kept operators.
Window window_of_code(int code, char letter) noexcept {
    switch (code) {
        case 1:
            return whole;
        case 2:
            return half;
        case 3:
            return letter == 'F' ? quarters : half;
        case 4:
        case 7:
            return quarters;
        case 5:
        case 6:
            return sixths;
        default:
            return whole;
    }
}

// Each new axis may only involve its own old coordinate (codes 1..3), or the
// third axis stays apart from the first two (codes 4..6); cubic texts pass.
bool axes_pass(std::string_view text, int code) {
    const std::size_t c1 = text.find(',');
    const std::size_t c2 = text.rfind(',');
    if (c1 == std::string_view::npos || c2 == c1) return false;
    const auto holds = [](std::string_view part, std::string_view letters) {
        return part.find_first_of(letters) != std::string_view::npos;
    };
    const std::string_view first = text.substr(0, c1 + 1);
    const std::string_view middle = text.substr(c1, c2 - c1 + 1);
    const std::string_view head = text.substr(0, c2 + 1);
    const std::string_view last = text.substr(c2);
    if (code >= 1 && code <= 3)
        return !holds(first, "yz") && !holds(middle, "xz") && !holds(last, "xy");
    if (code >= 4 && code <= 6) return !holds(head, "z") && !holds(last, "xy");
    return true;
}

// The centring generators of a lattice letter (compared exactly).
std::vector<std::string_view> centring_generators(char letter) {
    switch (letter) {
        case 'A':
            return {"x,y+1/2,z+1/2"};
        case 'B':
            return {"x+1/2,y,z+1/2"};
        case 'C':
            return {"x+1/2,y+1/2,z"};
        case 'I':
            return {"x+1/2,y+1/2,z+1/2"};
        case 'F':
            return {"x+1/2,y+1/2,z", "x+1/2,y,z+1/2"};
        case 'R':
            return {"x+2/3,y+1/3,z+1/3"};
        default:
            return {};
    }
}

// The generator list of the new group: fixed room, texts of 40 characters.
struct Generator_List {
    std::vector<std::string> texts;

    bool add(std::string_view text) {
        if (texts.size() >= static_cast<std::size_t>(Max_Related_Generators)) return false;
        texts.push_back(core::fixed(text, Related_Generator_Length));
        return true;
    }
    bool add(const Mat3<int>& r, const Vec3<float>& t) {
        std::string text(Related_Generator_Length, ' ');
        Int_Sym_Op_To_Text(r, t, text);
        return add(text);
    }
};

// The lattice letter of the new cell from the old lattice seen in it: a named
// lattice as it stands; for Z the centrings its vectors match (F for two of
// A, B, C). False, with the module error set, when the lattice cannot be held.
bool new_cell_letter(const Space_Group_Data& old_group, const Mat3<float>& q, int size_index,
                     char& letter) {
    Centring_Candidates candidates;
    if (!Collect_Centring_Candidates(old_group, q, size_index > 1 ? size_index : 0, candidates)) {
        Set_Symmetry_Error(Related_Too_Many_Translations);
        return false;
    }
    int count = candidates.Count;
    std::string name(1, 'P');
    Lattice_Type_Of_Group(count, std::span<Vec3<float>>(candidates.Vectors), name);
    if (Symmetry_Error()) return false;
    if (name == "Z")
        Lattice_Symbol_Of_Vectors(count,
                                  std::span<const Vec3<float>>(candidates.Vectors.data(),
                                                               static_cast<std::size_t>(count)),
                                  name);
    letter = name.empty() ? 'P' : name[0];
    return true;
}

// Whether a built operator is a pure translation that the group's lattice
// does not hold.
bool foreign_translation(const Sym_Op& op, std::string_view lattice_letter) {
    std::string symbol(80, ' ');
    Sym_Op_Symbol(op.Rotation_Part, op.Translation_Part, symbol);
    const std::string_view s = core::trim(symbol);
    return !s.empty() && s.front() == 't' &&
           !Is_Lattice_Translation(op.Translation_Part, lattice_letter);
}

Vec3<float> rotated(const Mat3<int>& r, const Vec3<float>& v) noexcept {
    Vec3<float> w{};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            w[static_cast<std::size_t>(i)] +=
                static_cast<float>(r(i, k)) * v[static_cast<std::size_t>(k)];
    return w;
}

// Whether the built record is a group of its lattice: every rotation keeps the
// centring vectors lattice translations, and the product of two operators of
// the first block is an operator of that block up to a lattice translation.
// The builder keeps one operator per rotation, so a generated translation
// outside the lattice shows here and not as an operator of its own.
bool closed_on_lattice(const Space_Group_Data& g) {
    const int total = std::clamp(g.General_Multiplicity, 0, static_cast<int>(g.Operators.size()));
    const int m =
        std::clamp(g.Centring_Count, 1, std::max(static_cast<int>(g.Centring_Vectors.size()), 1));
    if (total == 0) return true;
    if (total % m != 0) return false;
    const std::size_t block = static_cast<std::size_t>(total / m);
    const std::string_view letter = g.Lattice_Letter;
    for (std::size_t i = 0; i < block; ++i) {
        const Sym_Op& a = g.Operators[i];
        for (int l = 1; l < m; ++l)
            if (!Is_Lattice_Translation(
                    rotated(a.Rotation_Part, g.Centring_Vectors[static_cast<std::size_t>(l)]),
                    letter))
                return false;
        for (std::size_t j = 0; j < block; ++j) {
            const Sym_Op p = Compose_Sym_Ops(a, g.Operators[j]);
            bool found = false;
            for (std::size_t k = 0; k < block && !found; ++k)
                found = g.Operators[k].Rotation_Part == p.Rotation_Part &&
                        Same_Sym_Op_Mod_Lattice(g.Operators[k], p, letter);
            if (!found) return false;
        }
    }
    return true;
}

void build(Space_Group_Data& group, const std::vector<std::string>& generators) {
    Set_SpaceGroup(" ", group, std::span<const std::string>(generators),
                   static_cast<int>(generators.size()), "GEN");
}

void refuse(Space_Group_Data& new_group, std::string_view message) {
    new_group = Space_Group_Data{};
    Set_Symmetry_Error(message);
}

}  // namespace

void similar_SG(const Mat3<float>& matrix, const Vec3<float>& origin,
                const Space_Group_Data& old_group, Space_Group_Data& new_group,
                std::optional<std::string_view> kind,
                std::optional<std::string_view> lattice_letter) {
    new_group = Space_Group_Data{};
    symmetry_state().error.flag = false;

    std::string setting(Related_Setting_Text_Length, ' ');
    Setting_Text(matrix, origin, setting, kind);
    const std::string old_system = old_group.Crystal_System;

    const bool finite =
        std::all_of(matrix.e.begin(), matrix.e.end(), [](float v) { return std::isfinite(v); }) &&
        std::all_of(origin.begin(), origin.end(), [](float v) { return std::isfinite(v); });
    if (!finite) return refuse(new_group, Related_Not_Finite);

    // pm has the new basis vectors as columns. The cell-size index is the
    // determinant truncated toward zero, taken as the nearest integer when it
    // is one but for rounding (2.9999998 is 3).
    const Mat3<float> pm = Basis_Change_Matrix(matrix, kind);
    const double det = static_cast<double>(core::Determinant_Real_3x3(matrix));
    const double nearest = std::round(det);
    const double index =
        std::fabs(det - nearest) < integral_determinant ? nearest : std::trunc(det);
    const int size_index = static_cast<int>(std::clamp(index, -1.0e6, 1.0e6));

    Mat3<float> q{};
    int singular = 0;
    core::Invert_Matrix_Checked(pm, q, singular);
    if (singular != 0) return refuse(new_group, "Inversion Matrix Failed on: similar_SG");

    char letter = 'P';
    if (lattice_letter) {
        letter = lattice_letter->empty() ? ' ' : lattice_letter->front();
    } else if (!new_cell_letter(old_group, q, size_index, letter)) {
        return refuse(new_group, std::string(Symmetry_Error_Message()));
    }
    const std::string letter_text(1, letter);

    Generator_List generators;
    for (std::string_view text : centring_generators(letter)) generators.add(text);

    // The reduced operators that stay conventional in the new cell.
    const Window first = window_of_system(old_system, letter);
    const std::size_t reduced = static_cast<std::size_t>(
        std::clamp(old_group.Reduced_Op_Count, 0, static_cast<int>(old_group.Operators.size())));
    for (std::size_t i = 1; i < reduced; ++i) {
        const Sym_Op& op = old_group.Operators[i];
        const Mat3<float> w = core::as_real(op.Rotation_Part);
        const Mat3<float> rot = core::matrix_product(core::matrix_product(q, w), pm);
        const bool small = std::all_of(rot.e.begin(), rot.e.end(),
                                       [](float v) { return std::fabs(std::round(v)) <= 1.0f; });
        if (!small || !core::All_Integral_Matrix(rot.view())) continue;
        const Vec3<float> t = new_translation(q, w, op.Translation_Part, origin);
        if (!first.passes(t)) continue;
        Mat3<int> r;
        for (std::size_t e = 0; e < 9; ++e) r.e[e] = static_cast<int>(std::lround(rot.e[e]));
        if (!generators.add(r, t)) return refuse(new_group, Related_Too_Many_Generators);
    }

    // The crystal system of the kept rotations chooses the second window.
    std::vector<Mat3<int>> rotations(generators.texts.size());
    std::vector<Vec3<float>> translations(generators.texts.size());
    for (std::size_t i = 0; i < generators.texts.size(); ++i)
        Read_Sym_Op_Text(generators.texts[i], 1, rotations[i], &translations[i]);
    int code = 0;
    std::string family(1, ' ');
    Crystal_System_From_Rotations(rotations, code, family);
    const Window second = window_of_code(code, letter);

    std::vector<std::string> kept;
    for (std::size_t i = 0; i < generators.texts.size(); ++i)
        if (second.passes(translations[i]) && axes_pass(generators.texts[i], code))
            kept.push_back(generators.texts[i]);
    generators.texts = std::move(kept);

    // The inversion of a centric group, unless the new origin puts it off the
    // window.
    if (old_group.Centre_Kind != 1 && reduced < old_group.Operators.size()) {
        const Sym_Op& inversion = old_group.Operators[reduced];
        Vec3<float> t = new_translation(q, core::as_real(inversion.Rotation_Part),
                                        inversion.Translation_Part, origin);
        if (Is_Lattice_Translation(t, letter_text)) t = Vec3<float>{};
        if (second.passes(t) && !generators.add(inversion.Rotation_Part, t))
            return refuse(new_group, Related_Too_Many_Generators);
    }

    // Build; a translation outside the lattice (a pure translation among the
    // operators, or one that products of the operators imply) means the
    // generators do not close on a space group of this cell: drop generators
    // from the end. Sym_Op_Symbol clears the module error, so the build's error
    // is kept apart.
    const std::string cell_lattice(1, std::string_view("ABCIFR").find(letter) != std::string_view::npos ? letter : 'P');
    core::Module_Error_State build_error;
    for (;;) {
        build(new_group, generators.texts);
        build_error = symmetry_state().error;
        const int total = std::clamp(new_group.General_Multiplicity, 0,
                                     static_cast<int>(new_group.Operators.size()));
        bool foreign = false;
        for (int i = 0; i < total && !foreign; ++i)
            foreign = foreign_translation(new_group.Operators[static_cast<std::size_t>(i)],
                                          new_group.Lattice_Letter);
        // The closure takes every centring its products imply: a lattice
        // other than the one of the cell's centrings means the same.
        if (!build_error.flag && !foreign)
            foreign = core::trim_right(new_group.Lattice_Letter) != cell_lattice || !closed_on_lattice(new_group);
        symmetry_state().error = build_error;
        if (!foreign || generators.texts.empty()) break;
        generators.texts.pop_back();
    }

    // The label stands when the group cannot be named; a name from the table,
    // or "Unknown" for a group it lacks, replaces it.
    std::string label = "From(" + core::Strip_Blanks(old_group.HM_Symbol) + ")";
    if (lattice_letter) label += " Lat:" + letter_text;
    core::assign_fixed(new_group.HM_Symbol, label);
    if (!build_error.flag) Identify_Group_By_Hall_Symbol(new_group);
    core::assign_fixed(new_group.Setting_Type, setting);
}

}  // namespace kestrel::symmetry
