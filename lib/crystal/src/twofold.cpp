// SPDX-License-Identifier: GPL-3.0-or-later
// Two-fold axes of a lattice and the conventional cell and Bravais type they
// define.
#include "kestrel/crystal/twofold.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"

#include <cmath>
#include <cstdlib>

namespace kestrel::crystal {

namespace {

using core::Acosd_sp;
using core::Cosd_sp;
using core::Is_Coprime_Vector;

float dot(const Vec3<float>& x, const Vec3<float>& y) noexcept {
    return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
}
float norm(const Vec3<float>& x) noexcept { return std::sqrt(dot(x, x)); }
float cosine(const Vec3<float>& x, const Vec3<float>& y) noexcept {
    return dot(x, y) / (norm(x) * norm(y));
}
Vec3<float> negated(const Vec3<float>& x) noexcept { return {-x[0], -x[1], -x[2]}; }
Vec3<int> negated(const Vec3<int>& x) noexcept { return {-x[0], -x[1], -x[2]}; }
Vec3<int> sum(const Vec3<int>& x, const Vec3<int>& y) noexcept {
    return {x[0] + y[0], x[1] + y[1], x[2] + y[2]};
}

// n1 x + n2 y + n3 z in Cartesian coordinates.
Vec3<float> combine(const Vec3<int>& n, const Vec3<float>& x, const Vec3<float>& y,
                    const Vec3<float>& z) noexcept {
    Vec3<float> t;
    for (int i = 0; i < 3; ++i)
        t[i] = static_cast<float>(n[0]) * x[i] + static_cast<float>(n[1]) * y[i] +
               static_cast<float>(n[2]) * z[i];
    return t;
}

Vec3<float> column(const Mat3<float>& m, int j) noexcept { return {m(0, j), m(1, j), m(2, j)}; }

// Not all components even: with indices in -2..2 exactly the primitive rows.
bool primitive_in_2(const Vec3<int>& v) noexcept { return Is_Coprime_Vector(v, 2); }
// Neither 2 nor 3 divides all components: with indices in -3..3 exactly the
// primitive rows. A sum of conventional axes that fails it is "halved": a
// centring vector lies on it.
bool primitive_in_3(const Vec3<int>& v) noexcept { return Is_Coprime_Vector(v, 3); }

// Whether row n lies in the lattice plane of the reciprocal row h of an axis
// (n . h = 0), the plane perpendicular to a true two-fold axis. Rows tilted
// off it by less than the angular tolerance exist in long cells (in a
// rhombohedral lattice with c/a near 12, rows a fraction of c long lie
// within 3 degrees of the normal to a and b) and make no conventional axes.
// A record without reciprocal rows (all zero) leaves the angle test alone.
bool in_plane(const Vec3<int>& n, const Vec3<int>& h) noexcept {
    return n[0] * h[0] + n[1] * h[1] + n[2] * h[2] == 0;
}

// Unequal coprime rows of -2..2 are never coplanar with this row, so a zero
// determinant means parallel rows.
constexpr Vec3<int> parallel_probe{17, 41, 71};

enum class Lattice { cubic, hexagonal, tetragonal, orthorhombic, trigonal, monoclinic };

// The conventional axes as they are chosen: rows of the matrix with their
// Cartesian vectors.
struct Basis {
    Mat3<int>& matrix;
    std::array<Vec3<float>, 3> cart{};

    void set(int i, const Vec3<int>& uvw, const Vec3<float>& t) noexcept {
        for (int j = 0; j < 3; ++j) matrix(i, j) = uvw[j];
        cart[static_cast<std::size_t>(i)] = t;
    }
    Vec3<int> row(int i) const noexcept { return {matrix(i, 0), matrix(i, 1), matrix(i, 2)}; }
    void reverse(int i) noexcept {
        set(i, negated(row(i)), negated(cart[static_cast<std::size_t>(i)]));
    }
};

// Angle tests of Find_Conventional_Cell. A NaN cosine (an axis of no length)
// passes none.
struct Angle_Tests {
    float tol;
    float perpendicular_limit;  // cos(90 - tol)

    explicit Angle_Tests(float tolerance) noexcept
        : tol(tolerance), perpendicular_limit(Cosd_sp(90.0f - tolerance)) {}

    bool perpendicular(const Vec3<float>& x, const Vec3<float>& y) const noexcept {
        return std::fabs(cosine(x, y)) < perpendicular_limit;
    }
    bool near(const Vec3<float>& x, const Vec3<float>& y, float angle) const noexcept {
        return std::fabs(Acosd_sp(cosine(x, y)) - angle) < tol;
    }
};

void say(std::string& message, std::string_view text) { core::assign_fixed(message, text); }

const char* const pseudo_cubic = "Pseudo-cubic but tolerance too small ... ";
const char* const trigonal_failed = "Trigonal/Rhombohedral test failed! Supply only one two-fold axis";
const char* const coplanar_axes = "Conventional axes are coplanar!";

// The four face and body sums in the order of the cubic and orthorhombic
// tests; the letter of the first one that is halved, 0 when none is.
char centring_letter(const Basis& basis, bool with_b_face) noexcept {
    const Vec3<int> a = basis.row(0), b = basis.row(1), c = basis.row(2);
    if (!primitive_in_3(sum(b, c))) return 'A';
    if (!primitive_in_3(sum(sum(a, b), c))) return 'I';
    if (!primitive_in_3(sum(a, b))) return 'C';
    if (with_b_face && !primitive_in_3(sum(a, c))) return 'B';
    return 0;
}

// The centred text of a lattice for the letter, or none.
const char* centred_text(Lattice lattice, char letter) noexcept {
    switch (lattice) {
    case Lattice::cubic:
        switch (letter) {
        case 'A': return "Cubic, A-centred cell";
        case 'I': return "Cubic, I-centred cell";
        case 'C': return "Cubic, C-centred cell";
        case 'B': return "Cubic, B-centred cell";
        }
        break;
    case Lattice::orthorhombic:
        switch (letter) {
        case 'A': return "Orthorhombic, A-centred cell";
        case 'I': return "Orthorhombic, I-centred cell";
        case 'C': return "Orthorhombic, C-centred cell";
        case 'B': return "Orthorhombic, B-centred cell";
        }
        break;
    case Lattice::monoclinic:
        switch (letter) {
        case 'A': return "Monoclinic, A-centred cell";
        case 'I': return "Monoclinic, I-centred cell";
        case 'C': return "Monoclinic, C-centred cell";
        }
        break;
    default: break;
    }
    return nullptr;
}

}  // namespace

void Find_Twofold_Axes(const Crystal_Cell& cell, float tolerance, Twofold_Axes& axes) {
    axes = Twofold_Axes{};
    const Vec3<float> a = column(cell.Cr_Orth_cel, 0);
    const Vec3<float> b = column(cell.Cr_Orth_cel, 1);
    const Vec3<float> c = column(cell.Cr_Orth_cel, 2);
    axes.Cart_A = a;
    axes.Cart_B = b;
    axes.Cart_C = c;

    const float v = cell.Cell_Volume;
    Vec3<float> as = core::Cross_Product_Real(b, c), bs = core::Cross_Product_Real(c, a),
                cs = core::Cross_Product_Real(a, b);
    for (int i = 0; i < 3; ++i) {
        as[i] /= v;
        bs[i] /= v;
        cs[i] /= v;
    }

    // Axes in the order found, sorted by length at the end.
    Twofold_Axes found;
    int n = 0;
    for (int u = 2; u >= 0 && n < Twofold_Axes_Capacity; --u)
        for (int vv = 2; vv >= -2 && n < Twofold_Axes_Capacity; --vv)
            for (int w = 2; w >= -2 && n < Twofold_Axes_Capacity; --w) {
                const Vec3<int> uvw{u, vv, w};
                if (!primitive_in_2(uvw)) continue;
                // A row parallel to a stored axis is dropped, however it pairs.
                bool parallel = false;
                for (int s = 0; s < n && !parallel; ++s)
                    parallel = core::Determinant_Int_Vectors(parallel_probe, uvw,
                                                             found.Axis_Direct[s]) == 0;
                if (parallel) continue;
                const Vec3<float> t = combine(uvw, a, b, c);
                // Of the reciprocal rows within the tolerance the one closest to
                // the row (the first of equal deviations): in long cells a row
                // meets several, and the later searches use its lattice plane.
                Vec3<int> best_hkl{};
                int best_d = 0;
                float best_deviation = 0.0f;
                for (int h = 2; h >= 0; --h)
                    for (int k = 2; k >= -2; --k)
                        for (int l = 2; l >= -2; --l) {
                            const Vec3<int> hkl{h, k, l};
                            if (!primitive_in_2(hkl)) continue;
                            const int d = std::abs(u * h + vv * k + w * l);
                            if (d != 1 && d != 2) continue;
                            const Vec3<float> tau = combine(hkl, as, bs, cs);
                            const float deviation = core::Atand_sp(
                                norm(core::Cross_Product_Real(t, tau)) / static_cast<float>(d));
                            if (!(tolerance >= std::fabs(deviation))) continue;
                            if (best_d != 0 && !(std::fabs(deviation) < std::fabs(best_deviation)))
                                continue;
                            best_hkl = hkl;
                            best_d = d;
                            best_deviation = deviation;
                        }
                if (best_d == 0) continue;
                found.Axis_Cart[n] = t;
                found.Axis_Direct[n] = uvw;
                found.Axis_Recip[n] = best_hkl;
                found.Axis_Dot[n] = best_d;
                found.Axis_Deviation[n] = best_deviation;
                found.Axis_Length[n] = norm(t);
                ++n;
            }

    std::array<int, Twofold_Axes_Capacity> order{};
    core::SORT(found.Axis_Length, n, order);
    for (int i = 0; i < n; ++i) {
        const int s = order[static_cast<std::size_t>(i)];
        axes.Axis_Cart[i] = found.Axis_Cart[s];
        axes.Axis_Direct[i] = found.Axis_Direct[s];
        axes.Axis_Recip[i] = found.Axis_Recip[s];
        axes.Axis_Dot[i] = found.Axis_Dot[s];
        axes.Axis_Deviation[i] = found.Axis_Deviation[s];
        axes.Axis_Length[i] = found.Axis_Length[s];
    }
    axes.Axis_Count = n;
    axes.Angle_Tolerance = tolerance;
}

void Find_Conventional_Cell(const Twofold_Axes& axes, Crystal_Cell& cell, Mat3<int>& matrix,
                            std::string& message, bool& ok, float length_tolerance) {
    matrix = Mat3<int>::identity();
    ok = true;
    const Angle_Tests angles(axes.Angle_Tolerance);
    const auto& len = axes.Axis_Length;
    const auto& cart = axes.Axis_Cart;
    const auto equal_length = [&](int i, int j) {
        return std::fabs(len[i] - len[j]) < length_tolerance;
    };
    const auto axis_row = [&](int i) { return axes.Axis_Direct[i]; };
    const auto cart_of = [&](const Vec3<int>& uvw) {
        return combine(uvw, axes.Cart_A, axes.Cart_B, axes.Cart_C);
    };
    const auto fail = [&](std::string_view text) {
        say(message, text);
        ok = false;
    };
    Basis basis{matrix};
    Lattice lattice;

    const int count = axes.Axis_Count;
    switch (count) {
    case 9: {
        lattice = Lattice::cubic;
        bool found = false;
        for (int i = 0; i < count && !found; ++i)
            for (int j = i + 1; j < count && !found; ++j)
                for (int k = j + 1; k < count && !found; ++k) {
                    found = angles.perpendicular(cart[i], cart[j]) &&
                            angles.perpendicular(cart[i], cart[k]) &&
                            angles.perpendicular(cart[j], cart[k]) && equal_length(i, j) &&
                            equal_length(i, k) && equal_length(j, k);
                    if (found) {
                        basis.set(0, axis_row(i), cart[i]);
                        basis.set(1, axis_row(j), cart[j]);
                        basis.set(2, axis_row(k), cart[k]);
                    }
                }
        if (!found) return fail(pseudo_cubic);
        break;
    }
    case 7: {
        lattice = Lattice::hexagonal;
        int ia = -1, ib = -1;
        for (int i = 0; i < count && ia < 0; ++i)
            for (int j = i + 1; j < count && ia < 0; ++j)
                if (angles.near(cart[i], cart[j], 120.0f) && equal_length(i, j)) {
                    ia = i;
                    ib = j;
                }
        if (ia < 0) {
            ok = false;
            return;
        }
        basis.set(0, axis_row(ia), cart[ia]);
        basis.set(1, axis_row(ib), cart[ib]);
        int ic = -1;
        for (int i = 0; i < count && ic < 0; ++i)
            if (angles.perpendicular(cart[i], cart[ia]) && angles.perpendicular(cart[i], cart[ib]))
                ic = i;
        if (ic < 0) return fail("The c-axis of a hexagonal cell was not found!");
        basis.set(2, axis_row(ic), cart[ic]);
        break;
    }
    case 5: {
        lattice = Lattice::tetragonal;
        std::array<bool, Twofold_Axes_Capacity> marked{};
        int pairs = 0, ia = -1, ib = -1;
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j) {
                if (!angles.near(cart[i], cart[j], 45.0f) && !angles.near(cart[i], cart[j], 135.0f))
                    continue;
                marked[static_cast<std::size_t>(i)] = marked[static_cast<std::size_t>(j)] = true;
                const int shorter = len[j] < len[i] ? j : i;
                if (pairs++ == 0) ia = shorter;
                ib = shorter;
            }
        // Pairs that all keep one axis give no b.
        if (pairs < 2 || ib == ia) return fail("Basis vectors a-b not found!");
        basis.set(0, axis_row(ia), cart[ia]);
        basis.set(1, axis_row(ib), cart[ib]);
        int ic = -1;
        for (int i = 0; i < count && ic < 0; ++i)
            if (!marked[static_cast<std::size_t>(i)]) ic = i;
        if (ic < 0) return fail("The c-axis of a tetragonal cell was not found!");
        basis.set(2, axis_row(ic), cart[ic]);
        break;
    }
    case 3: {
        int ia = 0, ic = 0;
        for (int i = 1; i < 3; ++i) {
            if (len[i] < len[ia]) ia = i;
            if (len[i] > len[ic]) ic = i;
        }
        int ib = 3 - ia - ic;
        if (ia == ic) {
            ia = 0;
            ib = 1;
            ic = 2;
        }
        basis.set(0, axis_row(ia), cart[ia]);
        basis.set(1, axis_row(ib), cart[ib]);
        basis.set(2, axis_row(ic), cart[ic]);
        if (angles.perpendicular(cart[ia], cart[ib]) && angles.perpendicular(cart[ia], cart[ic]) &&
            angles.perpendicular(cart[ib], cart[ic])) {
            lattice = Lattice::orthorhombic;
            break;
        }
        lattice = Lattice::trigonal;
        // Pairs (b, c), (c, a), (b, a): the new a and b of each.
        const int pair_a[3] = {ib, ia, ia}, pair_b[3] = {ic, ic, ib};
        const int first[3] = {ib, ic, ib}, second[3] = {ic, ia, ia};
        int chosen = -1;
        bool reversed = false;
        for (int p = 0; p < 3 && chosen < 0; ++p)
            if (angles.near(cart[first[p]], cart[second[p]], 120.0f)) chosen = p;
        for (int p = 0; p < 3 && chosen < 0; ++p)
            if (angles.near(cart[first[p]], cart[second[p]], 60.0f)) {
                chosen = p;
                reversed = true;
            }
        if (chosen < 0) return fail(trigonal_failed);
        const int na = pair_a[chosen], nb = pair_b[chosen];
        basis.set(0, axis_row(na), cart[na]);
        basis.set(1, axis_row(nb), cart[nb]);
        if (reversed) basis.reverse(1);
        // c lies in the lattice planes of both axes: in a long cell a row
        // tilted off them can also pass the angle test.
        const Vec3<int>& ha = axes.Axis_Recip[na];
        const Vec3<int>& hb = axes.Axis_Recip[nb];
        bool found = false;
        for (int u = -3; u <= 3 && !found; ++u)
            for (int v = -3; v <= 3 && !found; ++v)
                for (int w = -3; w <= 3 && !found; ++w) {
                    const Vec3<int> uvw{u, v, w};
                    if (!primitive_in_3(uvw) || !in_plane(uvw, ha) || !in_plane(uvw, hb)) continue;
                    const Vec3<float> t = cart_of(uvw);
                    if (angles.perpendicular(t, basis.cart[0]) &&
                        angles.perpendicular(t, basis.cart[1])) {
                        basis.set(2, uvw, t);
                        found = true;
                    }
                }
        if (!found) return fail(trigonal_failed);
        break;
    }
    case 1: {
        lattice = Lattice::monoclinic;
        basis.set(1, axis_row(0), cart[0]);
        // Rows perpendicular to b, one per direction, in the order met; only
        // those of the lattice plane of the axis, as in the trigonal search.
        const Vec3<int>& hb = axes.Axis_Recip[0];
        std::array<Vec3<int>, 343> rows;
        std::array<float, 343> lengths;
        int n = 0;
        for (int u = -3; u <= 3; ++u)
            for (int v = -3; v <= 3; ++v)
                for (int w = -3; w <= 3; ++w) {
                    const Vec3<int> uvw{u, v, w};
                    if (!primitive_in_3(uvw) || !in_plane(uvw, hb)) continue;
                    const Vec3<float> t = cart_of(uvw);
                    if (!angles.perpendicular(t, cart[0])) continue;
                    bool parallel = false;
                    for (int s = 0; s < n && !parallel; ++s)
                        parallel = core::Parallel_Vectors_Int(uvw, rows[static_cast<std::size_t>(s)], 3);
                    if (parallel) continue;
                    rows[static_cast<std::size_t>(n)] = uvw;
                    lengths[static_cast<std::size_t>(n)] = norm(t);
                    ++n;
                }
        if (n < 2) return fail("The a- and c-axes of a monoclinic cell were not found!");
        int ia = 0;
        for (int s = 1; s < n; ++s)
            if (lengths[static_cast<std::size_t>(s)] < lengths[static_cast<std::size_t>(ia)]) ia = s;
        int ic = ia == 0 ? 1 : 0;
        for (int s = ic + 1; s < n; ++s)
            if (s != ia && lengths[static_cast<std::size_t>(s)] < lengths[static_cast<std::size_t>(ic)])
                ic = s;
        const Vec3<int>& ra = rows[static_cast<std::size_t>(ia)];
        const Vec3<int>& rc = rows[static_cast<std::size_t>(ic)];
        basis.set(0, ra, cart_of(ra));
        basis.set(2, rc, cart_of(rc));
        break;
    }
    default: {
        std::string text = "Wrong number of two-fold axes! ";
        core::put_int(text, count, 3);
        return fail(text);
    }
    }

    int det = core::Determinant_Int_3x3(matrix);
    if (det < 0) {
        basis.reverse(lattice == Lattice::monoclinic ? 1 : 2);
        det = -det;
    }
    if (lattice == Lattice::monoclinic && cosine(basis.cart[0], basis.cart[2]) > 0.0f) {
        basis.reverse(1);
        basis.reverse(2);
    }

    // Rows that span no volume make no cell; only pseudo-axes under extreme
    // tolerances or an edited record get here.
    if (det == 0) return fail(lattice == Lattice::cubic ? pseudo_cubic : coplanar_axes);

    bool monoclinic_error = false;
    switch (lattice) {
    case Lattice::cubic:
        if (det == 1)
            say(message, "Cubic, Primitive cell");
        else if (det == 2) {
            if (const char* text = centred_text(lattice, centring_letter(basis, true))) say(message, text);
        } else
            say(message, "Cubic, F-centred cell");
        break;
    case Lattice::hexagonal:
        say(message, det == 1 ? "Hexagonal, Primitive cell" : "Hexagonal, centred cell? possible mistake");
        break;
    case Lattice::tetragonal:
        if (det >= 3) return fail("Error in tetragonal cell");
        say(message, det == 1 ? "Tetragonal, Primitive cell" : "Tetragonal, I-centred cell");
        break;
    case Lattice::orthorhombic:
        if (det == 1)
            say(message, "Orthorhombic, Primitive cell");
        else if (det == 2) {
            if (const char* text = centred_text(lattice, centring_letter(basis, true))) say(message, text);
        } else
            say(message, "Orthorhombic, F-centred cell");
        break;
    case Lattice::trigonal:
        if (det == 1)
            say(message, "Primitive hexagonal cell");
        else if (det == 3) {
            const Vec3<int> a = basis.row(0);
            const Vec3<int> t = sum(sum(sum(a, a), basis.row(1)), basis.row(2));
            say(message, primitive_in_3(t) ? "Rhombohedral, reverse setting cell"
                                           : "Rhombohedral, obverse setting cell");
        }
        break;
    case Lattice::monoclinic:
        if (det == 1)
            say(message, "Monoclinic, primitive cell");
        else if (det == 2) {
            if (const char* text = centred_text(lattice, centring_letter(basis, false))) say(message, text);
        } else {
            say(message, "Error in monoclinic cell");
            monoclinic_error = true;
        }
        break;
    }

    const auto& [a, b, c] = basis.cart;
    const Vec3<float> lengths{norm(a), norm(b), norm(c)};
    const Vec3<float> cell_angles{Acosd_sp(cosine(b, c)), Acosd_sp(cosine(a, c)),
                                  Acosd_sp(cosine(a, b))};
    Build_Crystal_Cell(lengths, cell_angles, cell);
    ok = !monoclinic_error && !Cell_Error();
}

}  // namespace kestrel::crystal
