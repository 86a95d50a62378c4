// SPDX-License-Identifier: GPL-3.0-or-later
// Lattice letters, centring translations, the current lattice and the naming
// and closure of centring-vector sets.
#include "kestrel/symmetry/lattice.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"

#include <algorithm>
#include <cmath>

namespace kestrel::symmetry {

// Keeps the current lattice (letter, index and translations) in one shared state, and names sets
// of centring vectors with a lattice letter. The two setters funnel into set_lattice, which
// rewrites that state from a symbol. The naming functions work only on the vectors passed in: two
// match them by rounding to twelfths, while the group version first closes the set under addition
// and then compares with a tolerance. The translation tests at the end choose vectors by letter,
// and for Z they read the shared state, so a Z lattice must have been set beforehand.
static_assert(Lattice_Bravais_Letters.size() == 8);
static_assert(std::all_of(Centring_Texts.begin(), Centring_Texts.end(),
                          [](std::string_view t) { return t.size() == 51; }));

// The function-local static is built on the first call and shared by all callers. set_lattice
// writes it and lattice_test_vectors reads it, so a change of lattice alters later answers for Z.
Lattice_State& lattice_state() noexcept {
    static Lattice_State state;
    return state;
}

namespace {

using core::Vec3;

// Compared with sums of three absolute components, so it bounds the total deviation of a vector
// and not that of each component.
constexpr float lattice_tolerance = 0.0006f;
// Slot 0 of the translation array holds the zero vector, which leaves one place fewer for
// centrings.
constexpr int max_centrings = Max_Lattice_Translations - 1;

float abs_sum(const Vec3<float>& v) noexcept {
    return std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]);
}
// Sum of absolute differences without wrapping at the cell edge: 0.9999 and 0 count as far apart.
// Callers therefore reduce vectors to the cell first.
float distance(const Vec3<float>& a, const Vec3<float>& b) noexcept {
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

// 12 t rounded, halves away from zero; false for a vector that no pattern can match.
bool twelfths(const Vec3<float>& t, Vec3<int>& r) noexcept {
    for (std::size_t k = 0; k < 3; ++k) {
        const float x = 12.0f * t[k];
        // The negated comparison also rejects NaN, and the limit keeps the conversion to int in
        // range. A component of 0.3333 gives 3.9996 and so 4.
        if (!(std::fabs(x) < 1.0e6f)) return false;
        r[k] = static_cast<int>(std::round(x));
    }
    return true;
}

// Bound of the multiples of a vector tried in the closure: the largest nint(1/t),
// components within the tolerance of zero giving 0. Limited to 24, the largest
// denominator of the module's translations, so the closure stays quick.
int multiple_bound(const Vec3<float>& t) noexcept {
    int b = -2147483647;
    for (float x : t) {
        int v = 0;
        if (std::fabs(x) > lattice_tolerance) {
            const float inv = std::round(1.0f / x);
            v = std::isnan(inv) ? 0 : static_cast<int>(std::clamp(inv, -24.0f, 24.0f));
        }
        b = std::max(b, v);
    }
    return b;
}


// Common path of both public setters. The state is changed in place, and a symbol that fails
// leaves the typed letter with the zero translation alone.
void set_lattice(std::string_view text, bool allow_z, std::optional<int> n,
                 std::optional<std::span<const Vec3<float>>> vectors) {
    Clear_Symmetry_Error();
    Lattice_State& st = lattice_state();
    // The first character that is neither blank nor '-' is the symbol, so "-C 2" gives C. Text
    // without such a character reuses the letter of the previous call.
    char letter = st.remembered_letter;
    for (char c : text)
        if (c != ' ' && c != '-') {
            letter = c;
            st.remembered_letter = c;
            break;
        }
    // Reset before the symbol is examined, so every exit, including the error returns, leaves at
    // least the zero translation.
    st.Lattice_Translation_Count = 1;
    st.Lattice_Translations[0] = Vec3<float>{};
    const char u = core::upper_char(letter);
    const std::size_t pos = Lattice_Bravais_Letters.find(u);
    // Z and X are handled ahead of the table lookup because their vectors come from the caller. X
    // is stored as Z once accepted.
    if (u == 'Z' || u == 'X') {
        st.Lattice_Type_Letter.assign(1, letter);
        if (!allow_z || !n || !vectors) {
            Set_Symmetry_Error("Unconventional Lattice Symbol Z needs centring vectors");
            return;
        }
        st.Lattice_Type_Letter = "Z";
        st.Lattice_Type_Index = 8;
        const int wanted = std::max(*n, 0);
        // The size is capped before narrowing to int. With n = 5 and three vectors, three are
        // stored, the count becomes 4 with the zero translation, and the error is raised while the
        // stored vectors stay in place.
        const int stored = std::min({wanted, max_centrings, static_cast<int>(std::min<std::size_t>(
                                                                 vectors->size(), max_centrings))});
        for (int j = 0; j < stored; ++j)
            st.Lattice_Translations[static_cast<std::size_t>(j + 1)] =
                (*vectors)[static_cast<std::size_t>(j)];
        st.Lattice_Translation_Count = stored + 1;
        if (stored < wanted) Set_Symmetry_Error("Too many centring vectors for the lattice");
        return;
    }
    if (pos == std::string_view::npos) {
        st.Lattice_Type_Letter.assign(1, letter);
        Set_Symmetry_Error(std::string("Wrong Lattice Symbol ") + letter);
        return;
    }
    st.Lattice_Type_Index = static_cast<int>(pos) + 1;
    st.Lattice_Type_Letter.assign(1, u);
    switch (u) {
        case 'A': case 'B': case 'C': case 'I':
            st.Lattice_Translation_Count = 2;
            st.Lattice_Translations[1] = Standard_Centring_Vectors[pos - 1];
            break;
        case 'R':
            st.Lattice_Translation_Count = 3;
            st.Lattice_Translations[1] = Standard_Centring_Vectors[4];
            st.Lattice_Translations[2] = Standard_Centring_Vectors[5];
            break;
        case 'F':
            st.Lattice_Translation_Count = 4;
            st.Lattice_Translations[1] = Standard_Centring_Vectors[8];
            st.Lattice_Translations[2] = Standard_Centring_Vectors[7];
            st.Lattice_Translations[3] = Standard_Centring_Vectors[6];
            break;
        default:
            break;
    }
}

// Flags of A, B, C, I, R set by the vectors; false when one matches no pattern.
bool centring_flags(int n, std::span<const Vec3<float>> vectors, std::array<bool, 5>& flags) {
    // Cleared on each call, so a caller that gathers flags over several calls needs its own array.
    flags.fill(false);
    const std::size_t count = n <= 0 ? 0 : std::min(static_cast<std::size_t>(n), vectors.size());
    for (std::size_t j = 0; j < count; ++j) {
        Vec3<int> r{};
        int found = -1;
        if (twelfths(vectors[j], r))
            for (std::size_t p = 0; p < Centring_Patterns.size(); ++p)
                if (r == Centring_Patterns[p]) {
                    // Patterns from index 4 upwards all belong to R and share its flag.
                    found = static_cast<int>(std::min<std::size_t>(p, 4));
                    break;
                }
        if (found < 0) return false;
        flags[static_cast<std::size_t>(found)] = true;
    }
    return true;
}

char letter_of_flags(const std::array<bool, 5>& flags) noexcept {
    if (int(flags[0]) + int(flags[1]) + int(flags[2]) >= 2) return 'F';
    char letter = 'P';
    static constexpr char names[5] = {'A', 'B', 'C', 'I', 'R'};
    for (std::size_t i = 0; i < 5; ++i)
        if (flags[i]) letter = names[i];
    return letter;
}

}  // namespace

void Lattice_Centring_From_Symbol(std::string_view text, std::optional<int> n,
                                  std::optional<std::span<const Vec3<float>>> vectors) {
    set_lattice(text, true, n, vectors);
}

void Conventional_Lattice_Centring(std::string_view text) {
    set_lattice(text, false, std::nullopt, std::nullopt);
}

// Strict naming: a single vector that matches no pattern makes the whole set Z. More than three
// centrings is Z at once, since F, the largest named set, has three.
void Lattice_Symbol_Of_Centrings(int n, std::span<const Vec3<float>> vectors, std::string& letter) {
    if (n > 3) return core::assign_fixed(letter, "Z");
    if (n <= 0) return core::assign_fixed(letter, "P");
    std::array<bool, 5> flags{};
    if (!centring_flags(n, vectors, flags)) return core::assign_fixed(letter, "Z");
    core::assign_fixed(letter, std::string(1, letter_of_flags(flags)));
}

// Lenient counterpart of Lattice_Symbol_Of_Centrings: each vector is tested alone, and one that
// matches nothing is ignored instead of forcing Z.
void Lattice_Symbol_Of_Vectors(int n, std::span<const Vec3<float>> vectors, std::string& letter) {
    std::array<bool, 5> flags{};
    flags.fill(false);
    const std::size_t count = n <= 0 ? 0 : std::min(static_cast<std::size_t>(n), vectors.size());
    for (std::size_t j = 0; j < count; ++j) {
        std::array<bool, 5> one{};
        if (centring_flags(1, vectors.subspan(j, 1), one))
            for (std::size_t i = 0; i < 5; ++i) flags[i] = flags[i] || one[i];
    }
    core::assign_fixed(letter, std::string(1, letter_of_flags(flags)));
}

// Both n and vectors are input and output. The set is stripped of zeros and duplicates, completed
// in place and then named; the size of the span is the capacity for added vectors.
void Lattice_Type_Of_Group(int& n, std::span<Vec3<float>> vectors, std::string& letter) {
    core::assign_fixed(letter, "P");
    if (n <= 0) {
        n = std::max(n, 0);
        return;
    }
    std::size_t count = std::min(static_cast<std::size_t>(n), vectors.size());
    // Later copies of a vector are zeroed here and removed with the original zeros by the
    // compaction below, so the first occurrence survives and the order is kept.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (!(abs_sum(vectors[i]) >= lattice_tolerance)) continue;
        for (std::size_t j = i + 1; j < count; ++j)
            if (distance(vectors[i], vectors[j]) < lattice_tolerance) vectors[j] = Vec3<float>{};
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (abs_sum(vectors[i]) >= lattice_tolerance) vectors[kept++] = vectors[i];
    count = kept;

    // Sized to the capacity and not to the current count, because each vector added by the closure
    // stores its own bound.
    std::vector<int> bound(vectors.size(), 0);
    for (std::size_t i = 0; i < count; ++i) bound[i] = multiple_bound(vectors[i]);

    bool full = false;
    bool added = true;
    // Passes repeat until one adds nothing. Starting from A and C, i = j = 1 gives (1/2, 1, 1/2),
    // reduced to (1/2, 0, 1/2), which is B; the next pass finds no more and the set is named F.
    while (added && !full) {
        added = false;
        const std::size_t m = count;
        for (std::size_t a = 0; a < m && !full; ++a) {
            // Read again for each a, so vectors found earlier in the pass already serve as
            // partners. Starting c at a covers each pair once and includes multiples of a single
            // vector.
            const std::size_t upto = count;
            for (std::size_t c = a; c < upto && !full; ++c)
                for (int i = 0; i <= bound[a] && !full; ++i)
                    for (int j = 0; j <= bound[c] && !full; ++j) {
                        Vec3<float> w;
                        for (std::size_t k = 0; k < 3; ++k)
                            w[k] = static_cast<float>(i) * vectors[a][k] +
                                   static_cast<float>(j) * vectors[c][k];
                        w = core::Reduce_To_Unit_Cell(w);
                        if (!(abs_sum(w) >= lattice_tolerance)) continue;
                        // A component just under 1 is a rounded image of 0, so such a sum is
                        // dropped; otherwise it would be stored as a new vector. The negated form
                        // also drops NaN.
                        if (!(w[0] <= 0.9994f && w[1] <= 0.9994f && w[2] <= 0.9994f)) continue;
                        bool known = false;
                        for (std::size_t q = 0; q < count && !known; ++q)
                            known = distance(vectors[q], w) < lattice_tolerance;
                        if (known) continue;
                        // A new vector without a free slot stops all the loops through full. The
                        // set is then incomplete, and n returns the capacity.
                        if (count == vectors.size()) {
                            full = true;
                            Set_Symmetry_Error("Centring vectors exceed the capacity of the array");
                            break;
                        }
                        vectors[count] = w;
                        bound[count] = multiple_bound(w);
                        ++count;
                        added = true;
                    }
        }
    }
    n = static_cast<int>(count);

    const auto near = [](const Vec3<float>& v, const Vec3<float>& w) {
        return distance(v, w) < lattice_tolerance;
    };
    const Vec3<float>& A = Standard_Centring_Vectors[0];
    const Vec3<float>& B = Standard_Centring_Vectors[1];
    const Vec3<float>& C = Standard_Centring_Vectors[2];
    const Vec3<float>& I = Standard_Centring_Vectors[3];
    const Vec3<float>& R1 = Standard_Centring_Vectors[4];
    const Vec3<float>& R2 = Standard_Centring_Vectors[5];
    // Z stands unless the closed set is exactly a conventional one. The single vector (1/4, 0, 0)
    // closes to three vectors, but none is a face centring, so it stays Z.
    char result = 'Z';
    if (count == 0) {
        result = 'P';
    } else if (count == 1) {
        if (near(vectors[0], I)) result = 'I';
        else if (near(vectors[0], A)) result = 'A';
        else if (near(vectors[0], B)) result = 'B';
        else if (near(vectors[0], C)) result = 'C';
    } else if (count == 2) {
        const auto is_r = [&](const Vec3<float>& v) { return near(v, R1) || near(v, R2); };
        if (is_r(vectors[0]) && is_r(vectors[1])) result = 'R';
    } else if (count == 3) {
        const auto is_f = [&](const Vec3<float>& v) { return near(v, A) || near(v, B) || near(v, C); };
        if (is_f(vectors[0]) && is_f(vectors[1]) && is_f(vectors[2])) result = 'F';
    }
    core::assign_fixed(letter, std::string(1, result));
}

// Returns a view, not a copy. For Z it points into the shared state and follows the next
// set_lattice call. An empty span means no centring, as for P, an unknown letter or text that is
// not one character after trimming trailing blanks.
std::span<const Vec3<float>> lattice_test_vectors(std::string_view letter) noexcept {
    const std::string_view l = core::trim_right(letter);
    if (l.size() != 1) return {};
    const auto standard = [](std::size_t first, std::size_t count) {
        return std::span<const Vec3<float>>(Standard_Centring_Vectors).subspan(first, count);
    };
    // Tested before upper-casing, so only a capital Z selects the current lattice; a lower-case z
    // falls to the default and gives an empty span.
    if (l[0] == 'Z') {
        const Lattice_State& st = lattice_state();
        const int count = std::min(st.Lattice_Translation_Count, Max_Lattice_Translations);
        if (count <= 1) return {};
        // Skips the zero translation in slot 0: a stored count of 4 yields three vectors.
        return std::span<const Vec3<float>>(st.Lattice_Translations).subspan(1, static_cast<std::size_t>(count - 1));
    }
    switch (core::upper_char(l[0])) {
        case 'A': return standard(0, 1);
        case 'B': return standard(1, 1);
        case 'C': return standard(2, 1);
        case 'I': return standard(3, 1);
        case 'R': return standard(4, 2);
        case 'F': return standard(6, 3);
        default: return {};
    }
}

bool Is_Lattice_Translation(const Vec3<float>& v, std::string_view letter) {
    return lattice_translation_within(v, lattice_test_vectors(letter), core::Math_Epsilon());
}

// The translations may differ by a lattice translation of the given letter, whereas the rotation
// parts must be equal.
bool Same_Sym_Op_Mod_Lattice(const Sym_Op& a, const Sym_Op& b, std::string_view letter) {
    const Vec3<float> d{a.Translation_Part[0] - b.Translation_Part[0],
                        a.Translation_Part[1] - b.Translation_Part[1],
                        a.Translation_Part[2] - b.Translation_Part[2]};
    if (!Is_Lattice_Translation(d, letter)) return false;
    return a.Rotation_Part == b.Rotation_Part;
}

}  // namespace kestrel::symmetry
