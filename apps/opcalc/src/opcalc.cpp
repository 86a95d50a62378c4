// SPDX-License-Identifier: GPL-3.0-or-later
// The group builds, the display texts and the reports of opcalc.hpp.
#include "opcalc.hpp"

#include <algorithm>
#include <cmath>

#include "kestrel/core/format.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/crystal/cell_transform.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/crystal/reflection_conditions.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/setting_change.hpp"
#include "kestrel/symmetry/symmetry_elements.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

namespace kestrel::opcalc {

namespace {

std::string trim_end(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
    return std::string(s.substr(0, n));
}

std::string trim(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    return trim_end(s.substr(b));
}

bool blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

Message error(std::string_view text) { return {Message::Kind::error, std::string(text)}; }

Message rejected(std::string_view text) {
    Message m = error(text);
    m.display_unchanged = true;
    return m;
}

// Writes text into the line from column (1-based) col, overwriting what is
// there and growing the line as needed; NUL fill of unset texts shows blank.
void put_at(std::string& line, int col, std::string_view text) {
    const std::size_t at = static_cast<std::size_t>(col - 1);
    if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
    for (std::size_t i = 0; i < text.size(); ++i) line[at + i] = text[i] == '\0' ? ' ' : text[i];
}

void append_line(std::string& text, std::string_view line, std::string_view line_break) {
    text += trim_end(line);
    text += line_break;
}

// Three reals in free format from a field; false for anything else.
bool read_three(std::string_view field, std::array<float, 3>& v) {
    core::Fmt_Target t[3] = {&v[0], &v[1], &v[2]};
    if (core::list_read(field, t) != 0) return false;
    return core::targets_finite(t);
}

// The setting field: blank is set to the default; blanks removed. True with
// the matrix and origin when it names a change (its first 11 characters are
// not the default); message set when the text is rejected.
bool read_setting(std::string& setting_field, core::Mat3<float>& matrix,
                  core::Vec3<float>& origin, Message& message) {
    std::string_view field = std::string_view(setting_field).substr(0, 90);
    if (blank(field)) {
        setting_field = std::string(Default_Setting);
        return false;
    }
    const std::string text = core::Strip_Blanks(field);
    if (text.substr(0, 11) == Default_Setting) return false;
    std::array<float, 3> shift{};
    core::Read_Setting_Transformation(text, matrix.view(), shift);
    if (core::Text_Error_Flag()) {
        message = error("The setting " + text + " cannot be read: " + trim(core::Text_Error_Message()));
        return false;
    }
    origin = core::Vec3<float>{shift[0], shift[1], shift[2]};
    return true;
}

// A set of points {W u + t} written with the coordinates themselves as its
// free parameters where the matrix mixes them ("x/2+y/2,x/2+y/2,z" becomes
// "x,x,z", "0,x+y,z" becomes "0,y,z"): the rows of W's column space are
// brought to reduced echelon form, each pivot coordinate is free and the
// others follow from it. A W whose used columns each keep their own
// coordinate with an integral coefficient ("2x,x,1/4") is left as it is.
void simplest_parameters(core::Mat3<float>& w, core::Vec3<float>& t) {
    constexpr float eps = 1.0e-4f;
    bool clean = true;
    for (int j = 0; j < 3; ++j) {
        bool used = false;
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(w(i, j) - std::round(w(i, j))) > eps) clean = false;
            if (std::fabs(w(i, j)) > eps) used = true;
        }
        if (used && std::fabs(w(j, j)) < eps) clean = false;
    }
    if (clean) return;
    // Rows b_j: the columns of W, which span the directions of the set.
    std::array<std::array<float, 3>, 3> b{};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) b[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = w(i, j);
    std::array<int, 3> pivot{-1, -1, -1};
    int rank = 0;
    for (int c = 0; c < 3 && rank < 3; ++c) {
        int best = -1;
        for (int r = rank; r < 3; ++r)
            if (std::fabs(b[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) > eps &&
                (best < 0 || std::fabs(b[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) >
                                 std::fabs(b[static_cast<std::size_t>(best)][static_cast<std::size_t>(c)])))
                best = r;
        if (best < 0) continue;
        std::swap(b[static_cast<std::size_t>(rank)], b[static_cast<std::size_t>(best)]);
        auto& row = b[static_cast<std::size_t>(rank)];
        const float lead = row[static_cast<std::size_t>(c)];
        for (float& v : row) v /= lead;
        for (int r = 0; r < 3; ++r) {
            if (r == rank) continue;
            auto& other = b[static_cast<std::size_t>(r)];
            const float f = other[static_cast<std::size_t>(c)];
            for (int k = 0; k < 3; ++k) other[static_cast<std::size_t>(k)] -= f * row[static_cast<std::size_t>(k)];
        }
        pivot[static_cast<std::size_t>(rank++)] = c;
    }
    // x_i = t_i + sum_j (x_pj - t_pj) b_j[i]: each pivot coordinate is its
    // own parameter, the rest follow with the constants that keep the set.
    core::Mat3<float> w_new{};
    core::Vec3<float> t_new = t;
    for (int j = 0; j < rank; ++j) {
        const auto& row = b[static_cast<std::size_t>(j)];
        const int p = pivot[static_cast<std::size_t>(j)];
        for (int i = 0; i < 3; ++i) {
            const float v = std::fabs(row[static_cast<std::size_t>(i)]) < eps ? 0.0f : row[static_cast<std::size_t>(i)];
            w_new(i, p) = v;
            t_new[static_cast<std::size_t>(i)] -= v * t[static_cast<std::size_t>(p)];
        }
    }
    for (float& c : t_new) {
        c -= std::floor(c);
        if (c > 1.0f - 1.0e-5f || c < 1.0e-5f) c = 0.0f;
    }
    w = w_new;
    t = t_new;
}

// A position of free parameters: the point W u + t for the parameters u.
struct Affine_Position {
    core::Mat3<float> w{};
    core::Vec3<float> t{};
};

void reduce_translation(core::Vec3<float>& t) {
    for (float& c : t) {
        c -= std::floor(c);
        if (c > 1.0f - 1.0e-5f || c < 1.0e-5f) c = 0.0f;
    }
}

// Equal matrices, and translations equal modulo whole cells.
bool same_position(const Affine_Position& a, const Affine_Position& b) {
    for (std::size_t e = 0; e < 9; ++e)
        if (std::fabs(a.w.e[e] - b.w.e[e]) > 1.0e-4f) return false;
    for (std::size_t k = 0; k < 3; ++k) {
        const float d = a.t[k] - b.t[k];
        if (std::fabs(d - std::round(d)) > 1.0e-4f) return false;
    }
    return true;
}

// The operator (R, s) applied to a position: (R W, R t + s), reduced.
Affine_Position apply(const symmetry::Sym_Op& op, const Affine_Position& x) {
    const core::Mat3<float> r = core::as_real(op.Rotation_Part);
    Affine_Position y{core::matrix_product(r, x.w), core::matrix_vector(r, x.t)};
    for (std::size_t k = 0; k < 3; ++k) y.t[k] += op.Translation_Part[k];
    reduce_translation(y.t);
    return y;
}

// The special orbits of group carried into the setting (matrix, origin) of
// the transformed record: a position (W, t) of free parameters becomes
// (Q W P, Q (t + (W - I) p)), as the operators do, so that each point goes
// to x' = Q (x - p) with P the new axes as columns and Q = P^-1. The first
// position of an orbit is rewritten in the simplest parameters; every other
// one is written as the image of that first one under the operator of the
// new group that relates them, so the texts of an orbit keep naming the
// images of one point (a reparametrisation of each alone would turn
// "x,x,z" and "-x,-x,z" into one text). The letters stay; a multiplicity
// counts the points of the new cell (times |det P|). Nothing is carried
// when a text does not read.
void carry_orbits(const symmetry::Space_Group_Data& from, const core::Mat3<float>& matrix,
                  const core::Vec3<float>& origin, symmetry::Space_Group_Data& to) {
    to.Orbit_Count = 0;
    const core::Mat3<float> pm = symmetry::Basis_Change_Matrix(matrix, std::nullopt);
    core::Mat3<float> q{};
    int singular = 0;
    core::Invert_Matrix_Checked(pm, q, singular);
    if (singular != 0) return;
    const float volume = std::fabs(core::Determinant_Real_3x3(pm));
    auto carry = [&](const std::string& text, Affine_Position& x) {
        core::Mat3<int> r{};
        core::Vec3<float> t{};
        symmetry::Read_Sym_Op_Text(trim(text), 1, r, &t, false);
        if (symmetry::Symmetry_Error()) return false;
        const core::Mat3<float> w = core::as_real(r);
        core::Vec3<float> shifted = t;
        const core::Vec3<float> wp = core::matrix_vector(w, origin);
        for (std::size_t k = 0; k < 3; ++k) shifted[k] += wp[k] - origin[k];
        x.t = core::matrix_vector(q, shifted);
        reduce_translation(x.t);
        x.w = core::matrix_product(core::matrix_product(q, w), pm);
        return true;
    };
    auto written = [](const Affine_Position& x) {
        std::string text(symmetry::Orbit_Text_Length, ' ');
        symmetry::Sym_Op_To_Text(x.w, x.t, text);
        return text;
    };
    const int operators = std::clamp(to.General_Multiplicity, 0, static_cast<int>(to.Operators.size()));
    const int count = std::clamp(from.Orbit_Count, 0, symmetry::Max_Wyckoff_Orbits);
    for (int k = 0; k < count; ++k) {
        const symmetry::Wyckoff_Orbit& a = from.Orbits[static_cast<std::size_t>(k)];
        symmetry::Wyckoff_Orbit& b = to.Orbits[static_cast<std::size_t>(k)];
        b = symmetry::Wyckoff_Orbit{};
        b.Multiplicity = static_cast<int>(std::lround(static_cast<float>(a.Multiplicity) * volume));
        b.Site = a.Site;
        b.Position_Count = std::clamp(a.Position_Count, 0, symmetry::Max_Orbit_Positions);
        std::vector<Affine_Position> plain(static_cast<std::size_t>(b.Position_Count));
        for (int i = 0; i < b.Position_Count; ++i)
            if (!carry(a.Positions[static_cast<std::size_t>(i)], plain[static_cast<std::size_t>(i)])) return;
        std::vector<Affine_Position> simple = plain;
        if (!simple.empty()) {
            simplest_parameters(simple[0].w, simple[0].t);
            for (std::size_t i = 1; i < plain.size(); ++i) {
                bool related = false;
                for (int g = 0; g < operators && !related; ++g) {
                    const symmetry::Sym_Op& op = to.Operators[static_cast<std::size_t>(g)];
                    if (!same_position(apply(op, plain[0]), plain[i])) continue;
                    simple[i] = apply(op, simple[0]);
                    related = true;
                }
                if (!related) {
                    simple = plain;
                    break;
                }
            }
        }
        for (std::size_t i = 0; i < simple.size(); ++i) b.Positions[i] = written(simple[i]);
        Affine_Position representative;
        if (blank(trim(a.Representative))) {
            b.Representative.assign(symmetry::Orbit_Text_Length, ' ');
        } else {
            if (!carry(a.Representative, representative)) return;
            b.Representative = !simple.empty() && same_position(representative, plain[0])
                                   ? b.Positions[0]
                                   : written(representative);
        }
    }
    to.Orbit_Count = count;
}

}  // namespace

int Listed_Operator_Count(const symmetry::Space_Group_Data& group, Operator_List list) {
    int n = group.General_Multiplicity;
    if (list == Operator_List::reduced) n = group.Reduced_Op_Count;
    if (list == Operator_List::no_centring)
        n = group.Centre_Kind == 1 ? group.Reduced_Op_Count : 2 * group.Reduced_Op_Count;
    return std::clamp(n, 0, static_cast<int>(group.Operator_Texts.size()));
}

void Split_Generators(std::string_view text, std::array<std::string, Max_Generators>& generators,
                      int& count) {
    for (auto& g : generators) g.assign(Generator_Length, ' ');
    count = 0;
    std::string rest = core::Strip_Blanks(text);
    while (!rest.empty() && count < Max_Generators) {
        const std::size_t semi = rest.find(';');
        std::string piece = semi == std::string::npos ? rest : rest.substr(0, semi);
        rest = semi == std::string::npos ? std::string() : rest.substr(semi + 1);
        if (piece.empty() && semi == std::string::npos) break;
        piece.resize(Generator_Length, ' ');
        generators[static_cast<std::size_t>(count++)] = piece;
    }
}

Message Apply_Setting(Opcalc_State& state, std::string& setting_field) {
    core::Mat3<float> matrix{};
    core::Vec3<float> origin{};
    Message message;
    if (!read_setting(setting_field, matrix, origin, message)) return message;
    // A matrix without inverse ("a,a,c") is no setting: said in the user's
    // terms, not as the failure of the library's inversion.
    const float det = core::Determinant_Real_3x3(matrix);
    if (!std::isfinite(det) || std::fabs(det) < 1.0e-4f)
        return error("The setting " + trim(core::Strip_Blanks(setting_field)) +
                     " cannot be read: its three axes lie in one plane (determinant " +
                     trim(core::fmt_fixed(det, 10, 4)) + ")");
    symmetry::Space_Group_Dyn changed;
    symmetry::Setting_Change_NonConv(matrix, origin, state.group, changed);
    if (symmetry::Symmetry_Error()) return error(trim(symmetry::Symmetry_Error_Message()));
    symmetry::Space_Group_Data copy;
    symmetry::Copy_SpgN_To_Spg(changed, copy);
    if (symmetry::Symmetry_Error()) return error(trim(symmetry::Symmetry_Error_Message()));
    // The changed record holds no orbits; they are carried over from the
    // group in its old setting, so that "Wyckoff positions" still lists them.
    carry_orbits(state.group, matrix, origin, copy);
    symmetry::Clear_Symmetry_Error();
    state.group = std::move(copy);
    return {};
}

Message Build_From_Symbol(Opcalc_State& state, std::string_view symbol_field,
                          std::string& setting_field) {
    const std::string symbol = trim(symbol_field.substr(0, 40));
    if (symbol.empty()) return {};
    // Built aside: a rejected symbol must not leave a half-built group behind
    // the display of the previous one.
    symmetry::Space_Group_Data built;
    symmetry::Set_SpaceGroup(symbol, built);
    if (symmetry::Symmetry_Error()) return rejected(trim(symmetry::Symmetry_Error_Message()));
    state.group = std::move(built);
    return Apply_Setting(state, setting_field);
}

Message Build_From_Generators(Opcalc_State& state, std::string_view generator_field,
                              std::string& setting_field) {
    std::string_view field = generator_field.substr(0, 512);
    Split_Generators(field, state.generators, state.generator_count);
    if (state.generator_count == 0) {
        Message m{Message::Kind::info, "You need introduce generators separed by \";\" !"};
        // The press goes on with the setting step on the current group (none
        // before the first build: the field is only filled in).
        const Message setting = state.group.Operators.empty() ? Message{} : Apply_Setting(state, setting_field);
        if (state.group.Operators.empty() && blank(setting_field)) setting_field = std::string(Default_Setting);
        if (setting.shown()) m.then_error = setting.text;
        return m;
    }
    symmetry::Space_Group_Data built;
    symmetry::Set_SpaceGroup("", built,
                             std::span<const std::string>(state.generators.data(),
                                                          state.generators.size()),
                             state.generator_count, "gen");
    if (symmetry::Symmetry_Error()) return rejected(trim(symmetry::Symmetry_Error_Message()));
    state.group = std::move(built);
    return Apply_Setting(state, setting_field);
}

Group_Display Space_Group_Display(const symmetry::Space_Group_Data& group, Operator_List list,
                                  std::string_view line_break) {
    Group_Display d;
    d.number = group.Group_Number;
    d.hm = trim(group.HM_Symbol);
    d.hall = trim(group.Hall_Symbol);
    d.general = trim(group.General_Hall_Symbol);
    d.system = trim(group.Crystal_System);
    d.laue = trim(group.Laue_Class);
    d.point_group = trim(group.Point_Group);
    d.lattice = trim(group.Lattice_Letter);
    d.reduced = group.Reduced_Op_Count;
    d.multiplicity = group.General_Multiplicity;
    d.centrosymmetry = trim(group.Centrosymmetry_Text);
    const int n = Listed_Operator_Count(group, list);
    for (int i = 0; i < std::max(n, 6); ++i) {
        if (i < n)
            d.rows.push_back({core::fmt_int(i + 1, 3), trim_end(group.Operator_Texts[static_cast<std::size_t>(i)].substr(0, 50)), 1});
        else
            d.rows.push_back({"", "", 2});
    }
    std::string out = "Setting: " + trim(group.Setting_Type);
    out += line_break;
    out += line_break;
    const int count = std::min<int>(group.Centring_Count, static_cast<int>(group.Centring_Vectors.size()));
    for (int t = 2; t <= count; ++t) {
        const auto& v = group.Centring_Vectors[static_cast<std::size_t>(t - 1)];
        const std::array<float, 3> a{v[0], v[1], v[2]};
        std::string frac(40, ' ');
        core::Vector_To_Fraction_Text_Wide(a, frac);
        append_line(out, "   Lattice centring vector # " + core::fmt_int(t - 1, 3) + "   " + trim_end(frac),
                    line_break);
    }
    d.output = Output_Field_Text(out);
    return d;
}

std::string Metrics_Text(const crystal::Crystal_Cell& c, std::string_view lb) {
    using core::fmt_fixed;
    std::string t;
    auto row = [&](const core::Mat3<float>& m1, int d1, const core::Mat3<float>& m2, int d2) {
        for (int i = 0; i < 3; ++i) {
            std::string line;
            for (int j = 0; j < 3; ++j) line += fmt_fixed(m1(i, j), 12, d1);
            line += "      ";
            for (int j = 0; j < 3; ++j) line += fmt_fixed(m2(i, j), 12, d2);
            append_line(t, line, lb);
        }
    };
    append_line(t, " => Direct cell parameters:", lb);
    append_line(t, "         a = " + fmt_fixed(c.Lengths[0], 12, 4) + "      b = " + fmt_fixed(c.Lengths[1], 12, 4) +
                       "      c = " + fmt_fixed(c.Lengths[2], 12, 4), lb);
    append_line(t, "     alpha = " + fmt_fixed(c.Angles[0], 12, 3) + "   beta = " + fmt_fixed(c.Angles[1], 12, 3) +
                       "  gamma = " + fmt_fixed(c.Angles[2], 12, 3), lb);
    append_line(t, "                        Direct Cell Volume = " + fmt_fixed(c.Cell_Volume, 12, 4), lb);
    append_line(t, "", lb);
    append_line(t, " => Reciprocal cell parameters:", lb);
    append_line(t, "         a*= " + fmt_fixed(c.Recip_Lengths[0], 12, 6) + "      b*= " +
                       fmt_fixed(c.Recip_Lengths[1], 12, 6) + "      c*= " + fmt_fixed(c.Recip_Lengths[2], 12, 6), lb);
    append_line(t, "     alpha*= " + fmt_fixed(c.Recip_Angles[0], 12, 3) + "   beta*= " +
                       fmt_fixed(c.Recip_Angles[1], 12, 3) + "  gamma*= " + fmt_fixed(c.Recip_Angles[2], 12, 3), lb);
    append_line(t, "                    Reciprocal Cell Volume = " + fmt_fixed(c.Recip_Volume, 12, 8), lb);
    append_line(t, "", lb);
    append_line(t, " => Direct and Reciprocal Metric Tensors:", lb);
    append_line(t, "                   GD                                       GR", lb);
    row(c.GD, 4, c.GR, 6);
    append_line(t, "", lb);
    append_line(t, c.Cart_Frame == 'A' ? " =>  Cartesian frame: x // a; y is in the ab-plane; z is x ^ y"
                                       : " =>  Cartesian frame: z // c; y is in the bc-plane; x is y ^ z", lb);
    append_line(t, "     Crystal_to_Orthonormal_Matrix              Orthonormal_to_Crystal Matrix", lb);
    append_line(t, "              Cr_Orth_cel                               Orth_Cr_cel", lb);
    row(c.Cr_Orth_cel, 4, c.Orth_Cr_cel, 6);
    append_line(t, "", lb);
    append_line(t, "     Busing-Levy B-matrix: Hc=B.H            Inverse of the Busing-Levy B-matrix", lb);
    append_line(t, "                BL_M                                      BL_Minv", lb);
    row(c.BL_M, 6, c.BL_Minv, 4);
    return t;
}

Message Metrics_Data(Opcalc_State& state, std::string_view lengths_field,
                     std::string_view angles_field, std::string& setting_field, std::string& text,
                     std::string_view line_break) {
    lengths_field = lengths_field.substr(0, 40);
    angles_field = angles_field.substr(0, 40);
    if (blank(lengths_field)) return {};
    std::array<float, 3> lengths{}, angles{};
    if (!read_three(lengths_field, lengths)) return error("Bad unit cell parameters!");
    if (blank(angles_field)) return {};
    if (!read_three(angles_field, angles)) return error("Bad unit cell angles!");
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell(core::Vec3<float>{lengths[0], lengths[1], lengths[2]},
                                core::Vec3<float>{angles[0], angles[1], angles[2]}, cell);
    if (crystal::Cell_Error()) return error(trim(crystal::Cell_Error_Message()));
    state.cell = cell;
    core::Mat3<float> matrix{};
    core::Vec3<float> origin{};
    Message message;
    if (read_setting(setting_field, matrix, origin, message)) {
        // A singular matrix (or one the text gave as NaN or Infinity) maps
        // the cell onto a plane: its "cell" would be meaningless numbers.
        const float det = core::Determinant_Real_3x3(matrix);
        if (!std::isfinite(det) || std::fabs(det) < 1.0e-4f) {
            message = error("The transformation matrix of the setting is singular (det = " +
                            trim(core::fmt_fixed(det, 10, 4)) + "): the cell is shown untransformed");
            text = Output_Field_Text(Metrics_Text(state.cell, line_break));
            return message;
        }
        crystal::Crystal_Cell changed;
        crystal::Transform_Cell(state.cell, matrix, changed);
        if (crystal::Cell_Error())
            message = error(trim(crystal::Cell_Error_Message()));
        else
            state.cell = changed;
    }
    text = Output_Field_Text(Metrics_Text(state.cell, line_break));
    // The builder takes an angle of 0 as 90: said when nothing else is.
    if (!message.shown() && std::any_of(angles.begin(), angles.end(), [](float a) { return a >= 0.0f && a < 1.0e-5f; }))
        message = {Message::Kind::info, "A cell angle given as 0 is taken as 90 degrees"};
    return message;
}

std::string Wyckoff_Text(const symmetry::Space_Group_Data& g, std::string_view lb) {
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
    const int count = std::clamp(g.Orbit_Count, 0, symmetry::Max_Wyckoff_Orbits);
    if (count == 0) return {};
    std::string t;
    append_line(t, "Special Wyckoff Positions for " + trim(g.HM_Symbol), lb);
    append_line(t, "    Multp    Site           Representative Coordinates (centring translations excluded)", lb);
    for (int k = count; k >= 1; --k) {
        const auto& orbit = g.Orbits[static_cast<std::size_t>(k - 1)];
        const int p = std::clamp(orbit.Position_Count, 0, symmetry::Max_Orbit_Positions);
        for (int first = 0; first < std::max(p, 1); first += 3) {
            std::string line(4, ' ');
            if (first == 0) {
                put_at(line, 5, core::fmt_int(orbit.Multiplicity, 3));
                put_at(line, 15, letters.substr(static_cast<std::size_t>(k - 1), 1));
            }
            for (int j = 0; j < 3 && first + j < p; ++j) {
                std::string pos = orbit.Positions[static_cast<std::size_t>(first + j)];
                pos.resize(40, ' ');
                put_at(line, 30 + 20 * j, pos);
            }
            append_line(t, line, lb);
        }
    }
    return Output_Field_Text(t);
}

Message Atom_Orbit(const symmetry::Space_Group_Data& group, std::string_view position_field,
                   std::string& text, std::string_view lb) {
    std::array<float, 3> x{};
    if (!read_three(position_field.substr(0, 90), x))
        return error("The coordinates in (x,y,z)-field are not correct!");
    std::array<core::Vec3<float>, 192> orbit{};
    int n = 0;
    symmetry::Orbit_With_Ops(core::Vec3<float>{x[0], x[1], x[2]}, group, n, orbit);
    if (symmetry::Symmetry_Error()) return error(trim(symmetry::Symmetry_Error_Message()));
    std::string t = "  Equivalent positions of the atom provided in Orbit of an Atom";
    t += lb;
    t += "  =============================================================";
    t += lb;
    t += lb;
    for (int i = 0; i < n; ++i) {
        const auto& p = orbit[static_cast<std::size_t>(i)];
        append_line(t, core::fmt_int(i + 1, 3) + ": " + core::fmt_fixed(p[0], 10, 6) +
                           core::fmt_fixed(p[1], 10, 6) + core::fmt_fixed(p[2], 10, 6), lb);
    }
    text = Output_Field_Text(t);
    return {};
}

std::string Symbols_Text(const symmetry::Space_Group_Data& g, Operator_List list, std::string_view lb) {
    const int n = Listed_Operator_Count(g, list);
    std::string t;
    for (int i = 0; i < n; ++i) {
        std::string op = g.Operator_Texts[static_cast<std::size_t>(i)];
        op.resize(50, ' ');
        bool valid = false;
        std::string symbol(80, ' ');
        symmetry::Sym_Element_From_Text(op, valid, &symbol);
        if (valid) {
            symbol.assign(80, ' ');
            symmetry::Sym_Op_Text_Symbol(op, symbol);
        }
        std::string line = "SymmOp" + core::fmt_int(i + 1, 4) + ":";
        put_at(line, 14, op);
        put_at(line, 45, "Symbol: " + trim(symbol));
        if (i > 0) t += lb;
        t += trim_end(line);
    }
    return Output_Field_Text(t);
}

std::string Extinctions_Text(const symmetry::Space_Group_Data& group, std::string_view lb) {
    std::vector<std::string> lines(80, std::string(132, ' '));
    int count = 0;
    crystal::Reflection_Conditions_Lines(group, count, lines);
    std::string t;
    for (int i = 0; i < count && i < static_cast<int>(lines.size()); ++i)
        append_line(t, lines[static_cast<std::size_t>(i)], lb);
    return Output_Field_Text(t);
}

std::string Output_Field_Text(std::string_view text) {
    std::string t = trim_end(text);
    // Trailing line-break characters go too: the field is trimmed as a whole.
    while (!t.empty() && (t.back() == '\r' || t.back() == '\n' || t.back() == ' ')) t.pop_back();
    if (t.size() > Max_Output_Text) t.resize(Max_Output_Text);
    return t;
}

}  // namespace kestrel::opcalc
