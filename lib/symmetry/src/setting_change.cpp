// SPDX-License-Identifier: GPL-3.0-or-later
// A space group in a new basis and origin, and the texts of a basis change.
#include "kestrel/symmetry/setting_change.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/symmetry/general_hall.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace kestrel::symmetry {

namespace {

using core::Mat3;
using core::Vec3;

// Compared with the plain sum of the components, so a vector counts as null only when its
// components are non-negative and all tiny.
constexpr float null_candidate = 2.0e-4f;       // sum of the reduced components
constexpr float duplicate_candidate = 2.0e-4f;  // sum of absolute differences
// Measured on the translation of the inversion, which is twice the centre: the limit on the
// centre's own components is a sum of 3.0e-4.
constexpr float centre_off_origin = 6.0e-4f;
constexpr std::size_t operator_text_length = 50;
constexpr std::size_t generator_text_length = 60;

bool equal_matrix(const Mat3<float>& a, const Mat3<float>& b) {
    return core::Equal_Matrix_Real(a.view(), b.view(), 3);
}

float abs_sum(const Vec3<float>& v) noexcept {
    return std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]);
}

// The translation of an operator in the new setting: Q (w + (W - I) p), reduced.
Vec3<float> new_translation(const Mat3<float>& q, const Mat3<float>& w_rot, const Vec3<float>& w,
                            const Vec3<float>& p) noexcept {
    Vec3<float> s = w;
    const Vec3<float> wp = core::matrix_vector(w_rot, p);
    for (std::size_t k = 0; k < 3; ++k) s[k] += wp[k] - p[k];
    return core::reduce_to_cell(core::matrix_vector(q, s));
}

// x, y, z turned to a, b, c within the trimmed length.
void axes_letters(std::string& text) {
    const std::size_t n = core::len_trim(text);
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] == 'x')
            text[i] = 'a';
        else if (text[i] == 'y')
            text[i] = 'b';
        else if (text[i] == 'z')
            text[i] = 'c';
    }
}

// The components of v as Real_To_Fraction_Text writes them into 6 characters,
// each trimmed and followed by a comma.
std::string fraction_components(const Vec3<float>& v) {
    // The result ends in a comma and is never empty. Both callers rely on that: one turns the last
    // comma into a semicolon, the other into a blank.
    std::string out;
    for (float c : v) {
        std::string field(6, ' ');
        core::Real_To_Fraction_Text(c, field);
        out += core::trim(field);
        out.push_back(',');
    }
    return out;
}

// Takes a reduced vector. No absolute values are used, so an unreduced (1/2, -1/2, 0) would sum to
// 0 and pass as null.
bool is_null(const Vec3<float>& w) noexcept {
    return w[0] + w[1] + w[2] < null_candidate;
}

// Differences are not taken modulo 1, so w must be reduced in the same way as the vectors already
// in the list.
bool listed(const Centring_Candidates& list, const Vec3<float>& w) noexcept {
    for (int i = 0; i < list.Count; ++i) {
        const Vec3<float>& u = list.Vectors[static_cast<std::size_t>(i)];
        if (std::fabs(u[0] - w[0]) + std::fabs(u[1] - w[1]) + std::fabs(u[2] - w[2]) <
            duplicate_candidate)
            return true;
    }
    return false;
}

// Empties the record before setting the error, so that a refused change leaves no partly filled
// group. Callers that pass on the module's own message hand over a copy, which does not depend on
// the error state being rewritten here.
void refuse(Space_Group_Dyn& new_group, std::string_view message) {
    new_group = Space_Group_Dyn{};
    Set_Symmetry_Error(message);
}

}  // namespace

// Returns the matrix with the new basis vectors as columns. Without a kind the input is read as
// holding them in rows and is transposed. Only the first two characters of the kind count, and
// only as "IT" or "it"; a mixed-case "It" is treated as rows.
Mat3<float> Basis_Change_Matrix(const Mat3<float>& matrix, std::optional<std::string_view> kind) noexcept {
    const bool columns = kind && kind->size() >= 2 && (kind->substr(0, 2) == "IT" || kind->substr(0, 2) == "it");
    return columns ? matrix : core::transposed(matrix);
}

// Gathers, in new coordinates, the old lattice points that may become centring vectors: first the
// old centrings, then the old axes, then interior points for a larger cell. Only the last stage
// drops duplicates. A false return means that the list cannot hold them all, and its contents are
// then incomplete.
bool Collect_Centring_Candidates(const Space_Group_Data& group, const Mat3<float>& q,
                                 double supercell_range, Centring_Candidates& list) noexcept {
    list.Count = 0;
    // To be tested before each add, which writes at index Count without a check of its own.
    const auto full = [&list] { return list.Count >= Max_Setting_Candidates; };
    const auto add = [&list](const Vec3<float>& w) {
        list.Vectors[static_cast<std::size_t>(list.Count++)] = w;
    };
    // The stored count is capped by the storage, so the loop below cannot read past the vectors.
    const int old_count =
        std::min(group.Centring_Count, static_cast<int>(group.Centring_Vectors.size()));
    const bool search = supercell_range >= 2.0;
    // A cell n times as large holds n times as many lattice points. The test
    // runs in double, so that a huge or infinite range is refused too.
    if (search && std::floor(supercell_range) * std::max(old_count, 1) > Max_Setting_Candidates)
        return false;
    // Entry 0 is skipped as the null translation. Example: for a doubled a axis Q is diag(1/2, 1,
    // 1), and an old centring (1/2, 1/2, 1/2) becomes (1/4, 1/2, 1/2).
    for (int j = 1; j < old_count; ++j) {
        const Vec3<float> w = core::reduce_to_cell(core::matrix_vector(q, group.Centring_Vectors[static_cast<std::size_t>(j)]));
        if (is_null(w)) continue;
        if (full()) return false;
        add(w);
    }
    // Column j of Q is the old axis j in the new basis. With a doubled, the first column gives
    // (1/2, 0, 0), while the other two are whole new axes and reduce to null.
    for (int j = 0; j < 3; ++j) {
        const Vec3<float> w = core::reduce_to_cell(Vec3<float>{q(0, j), q(1, j), q(2, j)});
        if (is_null(w)) continue;
        if (full()) return false;
        add(w);
    }
    if (!search) return true;

    // Points (i, j, k) of the old integer lattice inside the new cell. A column of
    // Q repeats after its period, so (i, j, k) with a coordinate at or past the
    // period gives the vector of an earlier, already examined triple: the search
    // is cut there without changing what it adds.
    const int n = static_cast<int>(supercell_range);  // at most 192 here
    // Starts at n, which stands when no smaller multiple of the column reduces to null. With a
    // doubled and n = 2 the periods become 2, 1, 1, so the loops below visit two triples instead
    // of eight.
    std::array<int, 3> period{n, n, n};
    for (int c = 0; c < 3; ++c)
        for (int m = 1; m < n; ++m)
            if (is_null(core::reduce_to_cell(Vec3<float>{m * q(0, c), m * q(1, c), m * q(2, c)}))) {
                period[static_cast<std::size_t>(c)] = m;
                break;
            }
    // A cell of n old cells holds n points of the integer lattice, one of them the origin, so at
    // most n - 1 can be added. This is an upper bound: axes already listed above are not added
    // again, and the loops then run to their end.
    const int stop = list.Count + n - 1;
    for (int i = 0; i < period[0]; ++i)
        for (int j = 0; j < period[1]; ++j)
            for (int k = 0; k < period[2]; ++k) {
                if (i == 0 && j == 0 && k == 0) continue;
                const Vec3<float> w =
                    core::reduce_to_cell(core::matrix_vector(q, Vec3<float>{static_cast<float>(i), static_cast<float>(j),
                                                static_cast<float>(k)}));
                // Triples other than the origin can still land on a corner of the new cell or
                // repeat an earlier point, so both tests are needed.
                if (is_null(w) || listed(list, w)) continue;
                if (full()) return false;
                add(w);
                if (list.Count == stop) return true;
            }
    return true;
}

void Setting_Text(const Mat3<float>& matrix, const Vec3<float>& origin, std::string& text,
                  std::optional<std::string_view> kind) {
    // The operator writer forms one expression per row, so the new basis vectors must be turned
    // back into rows, whichever way the input held them.
    const Mat3<float> rows = core::transposed(Basis_Change_Matrix(matrix, kind));
    std::string ops(150, ' ');
    Sym_Op_To_Text(rows, Vec3<float>{}, ops);
    axes_letters(ops);
    std::string t(core::trim_right(ops));
    // The labels go in at the first and then the last comma. Traced: "a,b,c" becomes "a'=a,
    // b'=b,c" and then "a'=a, b'=b, c'=c". The inserted labels contain no comma, so the second
    // search still finds the one before the third expression.
    const std::size_t c1 = t.find(',');
    if (c1 != std::string::npos) t = "a'=" + t.substr(0, c1 + 1) + " b'=" + t.substr(c1 + 1);
    const std::size_t c2 = t.rfind(',');
    if (c2 != std::string::npos) t = t.substr(0, c2 + 1) + " c'=" + t.substr(c2 + 1);
    std::string shift(22, ' ');
    core::Vector_To_Fraction_Text_Wide(origin, shift);
    t += " -> Origin: ";
    t += core::trim(shift);
    core::assign_fixed(text, t);
}

// Builds the whole group in the new setting. Lattice first, then reduced operators, centre, full
// operator list, and last the texts, each step reading the results of those before. On failure
// new_group is empty and the module error is set; on success the error is clear.
void Setting_Change_NonConv(const Mat3<float>& matrix, const Vec3<float>& origin,
                            const Space_Group_Data& group, Space_Group_Dyn& new_group,
                            std::optional<std::string_view> kind) {
    new_group = Space_Group_Dyn{};
    Clear_Symmetry_Error();

    std::string setting(Setting_Text_Length, ' ');
    Setting_Text(matrix, origin, setting, kind);
    const std::string compact = core::Strip_Blanks(group.HM_Symbol);

    // pm has the new basis vectors as columns.
    const Mat3<float> pm = Basis_Change_Matrix(matrix, kind);
    // Only the matrix is compared: a pure origin shift also counts as identity and keeps the plain
    // symbol further down.
    const bool identity = equal_matrix(pm, Mat3<float>::identity());
    // Taken from the matrix as given, since transposing does not change a determinant.
    const float det = core::Determinant_Real_3x3(matrix);
    {
        std::string t(core::trim_right(setting));
        t += " det: ";
        core::put_fixed(t, det, 6, 2);
        core::assign_fixed(setting, t);
    }

    // Checked before the inversion, as a NaN or infinity would spread into every operator. The
    // record was emptied above, so a plain return is enough.
    const bool finite =
        std::all_of(matrix.e.begin(), matrix.e.end(), [](float v) { return std::isfinite(v); }) &&
        std::all_of(origin.begin(), origin.end(), [](float v) { return std::isfinite(v); });
    if (!finite) {
        Set_Symmetry_Error(Setting_Change_Not_Finite);
        return;
    }
    Mat3<float> q{};
    int singular = 0;
    core::Invert_Matrix_Checked(pm, q, singular);
    if (singular != 0) {
        Set_Symmetry_Error("Inversion Matrix Failed on: Setting_Change_NonConv");
        return;
    }

    // The supercell search runs for a cell larger than the old one, over the
    // determinant rounded to the nearest integer.
    Centring_Candidates candidates;
    // Rounding decides whether interior points are searched: a determinant of 1.4 gives 1, below
    // the limit of 2, while 1.6 gives 2 and starts the search. At 1 or below the range is 0.
    if (!Collect_Centring_Candidates(
            group, q, det > 1.0f ? std::round(static_cast<double>(det)) : 0.0, candidates))
        return refuse(new_group, Setting_Change_Too_Many_Translations);
    std::string letter(1, 'P');
    int count = candidates.Count;
    // The lattice calls report failure through the module error alone. That is why it is cleared
    // on entry, as an old error would refuse a good change, and why it is read after each call.
    Lattice_Type_Of_Group(count, std::span<Vec3<float>>(candidates.Vectors), letter);
    if (Symmetry_Error()) return refuse(new_group, std::string(Symmetry_Error_Message()));
    Lattice_Centring_From_Symbol(
        letter, count,
        std::span<const Vec3<float>>(candidates.Vectors.data(), static_cast<std::size_t>(count)));
    if (Symmetry_Error()) return refuse(new_group, std::string(Symmetry_Error_Message()));
    const Lattice_State& lattice = lattice_state();
    // At least 1, so that the block without centring always exists; the upper limit keeps the copy
    // of the translations inside their array.
    const int translations =
        std::clamp(lattice.Lattice_Translation_Count, 1, Max_Lattice_Translations);

    Space_Group_Dyn& g = new_group;
    core::assign_fixed(g.Lattice_Letter, letter);
    core::assign_fixed(
        g.Lattice_Symbol,
        std::string(1, group.Lattice_Symbol.empty() ? ' ' : group.Lattice_Symbol[0]) + letter);

    // The reduced operators; the identity is kept as it stands.
    const std::size_t old_reduced = static_cast<std::size_t>(
        std::clamp(group.Reduced_Op_Count, 0, static_cast<int>(group.Operators.size())));
    std::vector<Real_Sym_Op> reduced;
    reduced.reserve(old_reduced);
    if (old_reduced > 0) {
        const Sym_Op& first = group.Operators[0];
        reduced.push_back(Real_Sym_Op{core::as_real(first.Rotation_Part), first.Translation_Part});
    }
    for (std::size_t i = 1; i < old_reduced; ++i) {
        const Sym_Op& op = group.Operators[i];
        const Mat3<float> w = core::as_real(op.Rotation_Part);
        // W' = Q W P. Such a change keeps different rotations different, so, tolerance aside, the
        // test below drops only rotations the group lists more than once; the first one wins.
        const Mat3<float> rot = core::matrix_product(core::matrix_product(q, w), pm);
        const bool known = std::any_of(reduced.begin(), reduced.end(), [&](const Real_Sym_Op& r) {
            return equal_matrix(r.Rotation_Part, rot);
        });
        if (known) continue;
        reduced.push_back(Real_Sym_Op{rot, new_translation(q, w, op.Translation_Part, origin)});
    }
    g.Reduced_Op_Count = static_cast<int>(reduced.size());

    // The centre of symmetry, from the first operator of the centric half (or,
    // in a record that lacks it, from the stored centre).
    g.Centre_Kind = group.Centre_Kind;
    g.Inversion_Centre = group.Inversion_Centre;
    // Centre_Kind is 1 for no centre, 2 for a centre at the origin and 0 for one elsewhere. An
    // origin shift can turn 0 into 2 or back, but never changes whether there is a centre.
    const bool centric = group.Centre_Kind != 1;
    if (centric) {
        // An inversion about c has the translation 2c, hence the doubling of the stored centre and
        // the halving of rr below. A centre at the origin without a stored operator keeps w = 0.
        Vec3<float> w{};
        if (old_reduced < group.Operators.size())
            w = group.Operators[old_reduced].Translation_Part;
        else if (group.Centre_Kind == 0)
            for (std::size_t k = 0; k < 3; ++k) w[k] = 2.0f * group.Inversion_Centre[k];
        Mat3<float> minus_one{};
        for (int k = 0; k < 3; ++k) minus_one(k, k) = -1.0f;
        const Vec3<float> rr = new_translation(q, minus_one, w, origin);
        if (abs_sum(rr) > centre_off_origin) {
            g.Centre_Kind = 0;
            g.Inversion_Centre = {rr[0] / 2.0f, rr[1] / 2.0f, rr[2] / 2.0f};
        } else {
            g.Centre_Kind = 2;
            g.Inversion_Centre = Vec3<float>{};
        }
    }

    const int per_block = g.Reduced_Op_Count * (centric ? 2 : 1);
    // Example: 4 reduced operators, a centre and 2 lattice translations give 4 x 2 x 2 = 16.
    g.General_Multiplicity = per_block * translations;
    g.Operators.reserve(static_cast<std::size_t>(g.General_Multiplicity));
    g.Operators = reduced;

    g.Centring_Count = translations;
    g.Centring_Vectors.assign(lattice.Lattice_Translations.begin(),
                              lattice.Lattice_Translations.begin() + translations);
    if (lattice.Lattice_Type_Index >= 1 && lattice.Lattice_Type_Index <= 8)
        core::assign_fixed(
            g.Bravais_Lattice,
            Centring_Texts[static_cast<std::size_t>(lattice.Lattice_Type_Index - 1)]);

    core::assign_fixed(g.Crystal_System, group.Crystal_System);
    core::assign_fixed(g.Laue_Class, group.Laue_Class);
    core::assign_fixed(g.Point_Group, group.Point_Group);
    g.Generator_Count = group.Generator_Count;
    g.Group_Number = group.Group_Number;
    core::assign_fixed(g.Setting_Type, std::string_view(setting).substr(0, 90));

    if (g.Centre_Kind == 1) {
        core::assign_fixed(g.Centrosymmetry_Text, "Acentric");
    } else {
        std::string at(40, ' ');
        core::Vector_To_Fraction_Text_Wide(g.Inversion_Centre, at);
        core::assign_fixed(g.Centrosymmetry_Text, "Centric, -1 at " + std::string(core::trim(at)));
    }

    if (centric)
        for (std::size_t j = 0; j < reduced.size(); ++j) {
            // Inversion about c after (R, t) gives (-R, 2c - t). With c = 1/4 and t = 1/2 along
            // one axis the new translation there is 0. For j = 0 this is the inversion itself,
            // stored right after the reduced operators, where the generator list looks for it.
            Real_Sym_Op op;
            for (std::size_t e = 0; e < 9; ++e)
                op.Rotation_Part.e[e] = -reduced[j].Rotation_Part.e[e];
            for (std::size_t k = 0; k < 3; ++k)
                op.Translation_Part[k] =
                    core::reduce_to_cell(2.0f * g.Inversion_Centre[k] - reduced[j].Translation_Part[k]);
            g.Operators.push_back(op);
        }
    // Starts at 1 because the operators built so far already are the block of the null
    // translation. Each further block copies that first block and adds its centring vector.
    for (int l = 1; l < translations; ++l) {
        const Vec3<float>& t = g.Centring_Vectors[static_cast<std::size_t>(l)];
        for (int j = 0; j < per_block; ++j) {
            Real_Sym_Op op = g.Operators[static_cast<std::size_t>(j)];
            for (std::size_t k = 0; k < 3; ++k)
                op.Translation_Part[k] = core::reduce_to_cell(op.Translation_Part[k] + t[k]);
            g.Operators.push_back(op);
        }
    }

    g.Operator_Texts.assign(g.Operators.size(), std::string(operator_text_length, ' '));
    for (std::size_t i = 0; i < g.Operators.size(); ++i)
        Sym_Op_To_Text(g.Operators[i].Rotation_Part, g.Operators[i].Translation_Part,
                       g.Operator_Texts[i]);

    core::assign_fixed(g.Hall_Symbol, "From:" + std::string(core::trim(group.Hall_Symbol)));
    core::assign_fixed(g.HM_Symbol, "From:" + std::string(core::trim(group.HM_Symbol)));
    // These override the symbol just written: an unchanged basis keeps the old symbol without
    // blanks and without the "From:" prefix.
    if (identity)
        core::assign_fixed(g.HM_Symbol, compact);
    else if (g.Group_Number == 0)
        core::assign_fixed(g.HM_Symbol, "From:" + std::string(core::trim_right(compact)));

    // Generators of the generalised Hall symbol: the lattice item, the inversion
    // about its centre when it is off the origin, then up to two operators.
    std::array<std::string, Max_Setting_Generators> generators;
    int ngen = 0;
    const auto push = [&](std::string_view text) {
        if (ngen < Max_Setting_Generators)
            generators[static_cast<std::size_t>(ngen++)] = core::fixed(text, generator_text_length);
    };
    const int r = g.Reduced_Op_Count;
    // Operator numbers are 1-based here; one past the end gives an empty text rather than a read
    // outside the list.
    const auto text_at = [&](int one_based) -> std::string_view {
        const std::size_t i = static_cast<std::size_t>(one_based - 1);
        return i < g.Operator_Texts.size() ? std::string_view(g.Operator_Texts[i])
                                           : std::string_view{};
    };
    if (g.Centre_Kind == 0) {
        push(letter);
        if (static_cast<std::size_t>(r) < g.Operator_Texts.size()) push(text_at(r + 1));
    } else if (g.Centre_Kind == 1) {
        push(letter);
    } else {
        push("-" + letter);
    }
    const int list_size = static_cast<int>(g.Operator_Texts.size());
    // Number 1 is the identity and generates nothing, so the choice starts at 2. Two or three
    // reduced operators need one generator; from four on, numbers 2 and 3 are taken.
    if ((r == 2 || r == 3) || (r == 1 && list_size >= 2)) {
        push(text_at(2));
    } else if (r >= 4) {
        push(text_at(2));
        push(text_at(3));
    }
    // Operators with non-integral rotations have no Hall symbol.
    const bool integral = std::all_of(
        g.Operators.begin(), g.Operators.end(),
        [](const Real_Sym_Op& op) { return core::All_Integral_Matrix(op.Rotation_Part.view()); });
    if (integral) {
        Hall_Symbol_From_Generators(
            std::span<const std::string>(generators.data(), static_cast<std::size_t>(ngen)), ngen,
            g.General_Hall_Symbol);
    }
    // The symbol only describes the group built above; its reader's messages
    // (it clears and sets the module error) are not a failure of the change.
    Clear_Symmetry_Error();
}

void Matrix_To_Axes_Text(const Mat3<int>& axes, const Vec3<float>& origin, std::string& text,
                         bool order_flag) {
    std::string ax(25, ' ');
    Int_Sym_Op_To_Text(axes, Vec3<float>{}, ax);
    axes_letters(ax);
    const std::string axes_part(core::trim_right(ax));
    std::string o = fraction_components(origin);
    // The last comma becomes the separator between origin and axes. When the axes come first it is
    // removed again, giving "(axes; origin)" instead of "(origin; axes)".
    o.back() = ';';
    std::erase(o, '+');
    std::erase(o, ' ');
    std::string t;
    if (order_flag) {
        o.pop_back();
        t = "(" + axes_part + "; " + o + ")";
    } else {
        t = "(" + o + " " + axes_part + ")";
    }
    core::assign_fixed(text, t);
}

void Translation_Fraction_Paren_Text(const Vec3<float>& translation, std::string& text) {
    // Three components of at most 6 characters, each with a comma, need 21 places, so 25 cuts
    // nothing off. Plus signs become blanks here, whereas Matrix_To_Axes_Text removes them.
    std::string work = core::fixed(fraction_components(translation), 25);
    const std::size_t last = work.rfind(',');
    if (last != std::string::npos) work[last] = ' ';
    std::replace(work.begin(), work.end(), '+', ' ');
    core::assign_fixed(text, "(" + std::string(core::trim_right(work)) + ")");
}

}  // namespace kestrel::symmetry
