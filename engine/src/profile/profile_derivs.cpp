// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/engine/profile/profile_derivs.hpp"

#include <algorithm>  // for std::min
#include <array>
#include <cmath>

namespace kestrel::engine {
namespace {

// Turns the parameter derivatives stored in one row of DERSTO into derivatives of the profile at
// one point, by the chain rule. Build_Profile_Parameter_Map comes first and gives each refined
// parameter a bit mask of the model items it moves. Profile_Derivs_TCH and Profile_Derivs_PV then
// work out a short list of factors from the peak's partial derivatives, pick one per parameter
// through factor_of and a precedence table, and add the product to deriv. The first splits the
// width into Gaussian and Lorentzian parts, the second works with one Fwhm and eta.
constexpr std::uint32_t bit(int c) { return std::uint32_t{1} << c; }

// One row of a distributor's table: the item kinds it covers and the index
// of its factor in the per-call factor list.
struct Row {
    std::uint32_t classes;
    int factor;
};

// Factors of the TCH distributor.
enum Tch_Factor : int { T_one, T_u, T_strain, T_dtan, T_d, T_g, T_xi, T_sl, T_dl, T_fa, T_fb, T_count };
// Rows in increasing precedence, without the reflection's own block (which
// ranks above them all) and the asymmetry rows (above the own block).
constexpr std::array<Row, 12> tch_rows{{
    {bit(Item_UVW), T_u},
    {bit(Item_Strain), T_strain},
    {bit(Item_GauSiz), T_u},
    {bit(Item_UVW2), T_u},
    {bit(Item_X), T_dtan},
    {bit(Item_Y), T_d},
    {bit(Item_Size_Harmonics), T_d},  // only without a size model flag
    {bit(Item_Metric), T_g},
    {bit(Item_Vector), T_g},
    {bit(Item_Xi), T_xi},
    {bit(Item_Position), T_g},
    {bit(Item_Hkl_Shift), T_g},
}};
// Indexed by offset in the reflection's own block: offsets 0 and 3 act on the squared Gaussian
// width, 1 and 4 on the Lorentzian width, 2 on the position.
constexpr std::array<int, 5> tch_own{T_u, T_d, T_g, T_u, T_d};

enum Pv_Factor : int { P_one, P_l, P_k, P_e, P_q, P_sl, P_dl, P_fa, P_fb, P_count };
// Scanned from the last row up, like tch_rows. A class without a row here, such as Item_Y, ends at
// the plain factor 1.
constexpr std::array<Row, 7> pv_rows{{
    {bit(Item_UVW) | bit(Item_Strain), P_l},
    {bit(Item_GauSiz) | bit(Item_UVW2), P_l},
    {bit(Item_Metric), P_k},
    {bit(Item_Vector), P_k},
    {bit(Item_Shape1) | bit(Item_X) | bit(Item_Xi), P_e},
    {bit(Item_Position), P_q},
    {bit(Item_Hkl_Shift), P_q},
}};
constexpr std::array<int, 5> pv_own{P_l, P_e, P_q, P_l, P_e};

// The asymmetry items in their order: a later one overrides an earlier one.
constexpr std::array<int, 6> asym_items{Item_S_L, Item_D_L, Item_Asy1, Item_Asy2, Item_Asy3, Item_Asy4};

// The factor of parameter j: the highest row whose items carry it.
template <std::size_t N>
float factor_of(int j, std::uint32_t classes, const std::array<Row, N>& rows, std::uint32_t skip,
                const std::array<int, 6>& asym_factor, bool asym, bool own, const std::array<int, 5>& own_numbers,
                const std::array<int, 5>& own_factor, const float* f) {
    // Asymmetry is tested before the own block, so a parameter shared by both takes the asymmetry
    // factor.
    if (asym && classes != 0)
        for (int a = 5; a >= 0; --a)
            if (classes & bit(asym_items[static_cast<std::size_t>(a)])) return f[asym_factor[static_cast<std::size_t>(a)]];
    if (own)
        for (int b = 4; b >= 0; --b)
            if (own_numbers[static_cast<std::size_t>(b)] == j) return f[own_factor[static_cast<std::size_t>(b)]];
    // The skipped bits are masked for the table rows only. A parameter left with no class takes
    // f[0], so both callers must keep factor 0 equal to 1.
    const std::uint32_t c = classes & ~skip;
    if (c == 0) return f[0];
    // Counts down from N - 1 to 0, so the later row wins: a TCH parameter marked both Item_UVW and
    // Item_Metric gets T_g, not T_u. Reordering a table therefore changes results.
    for (std::size_t r = N; r-- > 0;)
        if (c & rows[r].classes) return f[rows[r].factor];
    return f[0];
}

struct Own_Block {
    std::array<int, 5> numbers{};
};
Own_Block own_block(const Engine_State& st, const Profile_Parameter_Map& map, int first) {
    Own_Block o;
    // Without an own block the numbers stay 0, which matches no parameter because the loops count
    // j from 1.
    if (first <= 0) return o;
    for (int b = 0; b < 5; ++b) o.numbers[static_cast<std::size_t>(b)] = Phase_Param_Number(st, map.Pattern, map.Phase, first + b);
    return o;
}

// The number of parameters the loop may visit: Nref, cut to the derivative
// vector and the ring's columns.
int visit_count(const Engine_Job& job, const Profile_Parameter_Map& map, std::span<float> deriv, int row) {
    const Engine_Array<float>& d = job.arrays.DERSTO;
    // The rank is checked before extent[1] is read below, and a row outside the ring yields 0
    // visits, so the callers return before forming a pointer into DERSTO.
    if (!d.allocated || d.rank < 2 || row < 0 || row >= d.extent[0]) return 0;
    std::int64_t n = std::min<std::int64_t>(map.Nref, static_cast<std::int64_t>(deriv.size()));
    n = std::min<std::int64_t>(n, d.extent[1]);
    n = std::min<std::int64_t>(n, static_cast<std::int64_t>(map.Classes.size()));
    return static_cast<int>(std::max<std::int64_t>(n, 0));
}

float ring_value(const Engine_Array<float>& a, int row) {
    return a.allocated && row >= 0 && row < a.size() ? a.data[static_cast<std::size_t>(row)] : 0.0f;
}

}  // namespace

void Berar_Baldinozzi_Asym(float z, float& Fa, float& Fb) noexcept {
    // Both terms are odd in z: they are 0 at the peak centre and change sign across it.
    Fa = 2.0f * z * std::exp(-z * z);
    Fb = Fa * (4.0f * z * z - 3.0f);
}

Profile_Parameter_Map Build_Profile_Parameter_Map(const Engine_State& st, int pattern, int phase, int nref) {
    Profile_Parameter_Map m;
    m.Nref = nref;
    // The arguments are 1-based, the stored indices 0-based.
    m.Pattern = pattern - 1;
    m.Phase = phase - 1;
    if (nref <= 0) return m;
    m.Classes.assign(static_cast<std::size_t>(nref), 0u);
    auto mark = [&](int q, int c) {
        // Numbers outside 1..nref are dropped. The bits are or-ed, so one parameter tied to
        // several slots keeps all its classes and factor_of settles which one counts.
        if (q >= 1 && q <= nref) m.Classes[static_cast<std::size_t>(q - 1)] |= bit(c);
    };
    auto items = [&](int first, int last, int c) {
        for (int s = first; s <= last; ++s) mark(Phase_Param_Number(st, m.Pattern, m.Phase, s), c);
    };
    namespace ps = phase_slot;
    items(ps::U, ps::W, Item_UVW);
    items(ps::Strain_First, ps::Strain_First + 14, Item_Strain);
    items(ps::GauSiz, ps::GauSiz, Item_GauSiz);
    items(ps::U2, ps::W2, Item_UVW2);
    items(ps::X, ps::X, Item_X);
    items(ps::Y, ps::Y, Item_Y);
    items(ps::Size_First, ps::Size_First + 8, Item_Size_Harmonics);
    items(ps::Metric_A, ps::Metric_A + 5, Item_Metric);
    items(ps::Strain_Xi, ps::Strain_Xi, Item_Xi);
    items(ps::Shape1, ps::Shape1, Item_Shape1);
    items(ps::Zero_ph, ps::SySin_ph, Item_Position);
    items(ps::Shift1, ps::Shift3, Item_Position);
    for (int s : {1, 2, 3, 9}) mark(Pattern_Param_Number(st, m.Pattern, s), Item_Position);
    // The index is checked before the phase is read. With ModS at 0 these slots are left unmarked,
    // whatever numbers they hold.
    if (m.Phase >= 0 && m.Phase < NPHT && st.r.phase[static_cast<std::size_t>(m.Phase)].ModS != 0)
        items(ps::Shift2_First, ps::Shift4_First + 14, Item_Hkl_Shift);
    items(ps::S_L, ps::S_L, Item_S_L);
    items(ps::D_L, ps::D_L, Item_D_L);
    items(ps::Asy1, ps::Asy1, Item_Asy1);
    items(ps::Asy2, ps::Asy2, Item_Asy2);
    items(ps::Asy3, ps::Asy3, Item_Asy3);
    items(ps::Asy4, ps::Asy4, Item_Asy4);
    if (m.Phase >= 0 && m.Phase < NPHT) {
        const Phase_Vectors& v = st.r.vectors[static_cast<std::size_t>(m.Phase)];
        // Nvk is limited to the vectors actually held, and a negative value counts as 0.
        const std::size_t nvk = std::min<std::size_t>(v.Number.size(),
                                                      static_cast<std::size_t>(std::max(0, st.r.phase[static_cast<std::size_t>(m.Phase)].Nvk)));
        for (std::size_t k = 0; k < nvk; ++k)
            for (int q : v.Number[k]) mark(q, Item_Vector);
    }
    return m;
}

void Profile_Derivs_TCH(const Engine_Job& job, const Profile_Parameter_Map& map, const Peak_Context& ctx,
                        const Profile_Point_Terms& t, const TCH_Width_Derivatives& tch, bool no_size_model,
                        std::span<float> deriv) {
    if (map.Nref <= 0) return;
    const float c = t.P * t.A;
    // Written as a negated comparison so that a NaN product also returns here; c divides the
    // factors below.
    if (!(c > 1.0e-10f)) return;
    const int n = visit_count(job, map, deriv, t.row);
    if (n == 0) return;
    const Dynamic_Arrays& ar = job.arrays;
    const float hg = Reflection_At(ar.HALFG, t.slot, map.Pattern);
    const float hss = ring_value(ar.HSS, t.row), tan_t = ring_value(ar.TANN, t.row);
    // Eta and the total width both depend on the Gaussian width, so both paths are summed; the
    // next line does the same for the Lorentzian width.
    const float df_dhg = tch.dEta_dHG * ctx.dF_dEta + tch.dH_dHG * ctx.dF_dFwhm;
    const float df_dhl = tch.dEta_dHL * ctx.dF_dEta + tch.dH_dHL * ctx.dF_dFwhm;
    const float h = hg > 0.0f ? df_dhg / (hg * c) : 0.0f;
    // The stored row holds the change of HG squared, and dHG = d(HG^2) / (2 HG), hence the half:
    // at hg = 0.2 the slope is multiplied by 0.5 / 0.2 = 2.5. A width of 0 gives h = 0 instead of
    // a division by zero.
    const float u = 0.5f * h, g = ctx.dF_dPos / c;
    const float f = hss > 0.0f ? df_dhl / (hss * c) : 0.0f;
    const float d = df_dhl / c;
    const float xi = Phase_Param(job.state, map.Pattern, map.Phase, phase_slot::Strain_Xi);
    std::array<float, T_count> fac{};
    fac[T_one] = 1.0f;
    fac[T_u] = u;
    // xi shares the strain between the Lorentzian width, with weight xi, and the squared Gaussian
    // width, with weight (1 - xi)^2. At xi = 0.25 the weights are 0.25 and 0.5625; at xi = 1 only
    // the Lorentzian part is left.
    fac[T_strain] = xi * f + h * tan_t * (1.0f - xi) * (1.0f - xi);
    fac[T_dtan] = d * tan_t;
    fac[T_d] = d;
    fac[T_g] = g;
    fac[T_xi] = hss * h * (xi - 1.0f) * tan_t + d;
    fac[T_sl] = ctx.dF_dSL / c;
    fac[T_dl] = ctx.dF_dDL / c;
    fac[T_fa] = t.Fa_term / t.A;
    fac[T_fb] = t.Fb_term / t.A;
    // In the order of asym_items: Asy1 and Asy3 share one factor, Asy2 and Asy4 the other.
    constexpr std::array<int, 6> asym_factor{T_sl, T_dl, T_fa, T_fb, T_fa, T_fb};
    const std::uint32_t skip = no_size_model ? bit(Item_Size_Harmonics) : 0u;
    const Own_Block own = own_block(job.state, map, t.own_block);
    const Engine_Array<float>& ds = ar.DERSTO;
    const float* row = ds.data.data() + t.row;
    // Parameters run along the second dimension, so neighbours lie extent[0] apart: with 100 rows,
    // row 3 and j = 4 read element 303.
    const std::int64_t stride = ds.extent[0];
    for (int j = 1; j <= n; ++j) {
        const float e = factor_of(j, map.Classes[static_cast<std::size_t>(j - 1)], tch_rows, skip, asym_factor,
                                  ctx.Asym_Flag, t.own_block > 0, own.numbers, tch_own, fac.data());
        // Adds to deriv without clearing it, so what earlier calls left there is kept.
        deriv[static_cast<std::size_t>(j - 1)] += row[(j - 1) * stride] * t.s * e;
    }
}

void Profile_Derivs_PV(const Engine_Job& job, const Profile_Parameter_Map& map, const Peak_Context& ctx,
                       const Profile_Point_Terms& t, std::span<float> deriv) {
    if (map.Nref <= 0) return;
    const float c = t.P * t.A;
    if (!(c > 1.0e-10f)) return;
    const int n = visit_count(job, map, deriv, t.row);
    if (n == 0) return;
    // This extra position term exists only under asymmetry and enters P_q alone; metric and vector
    // parameters use P_k, without it.
    const float m = ctx.Asym_Flag ? 2.0f * ctx.Delta * t.a / t.A : 0.0f;
    std::array<float, P_count> fac{};
    fac[P_one] = 1.0f;
    // As for the TCH widths, the half and the division by Fwhm convert a stored change of the
    // squared width into one of the width.
    fac[P_l] = 0.5f * ctx.dF_dFwhm / (ctx.Fwhm * c);
    fac[P_e] = ctx.dF_dEta / c;
    fac[P_k] = ctx.dF_dPos / c;
    fac[P_q] = (ctx.dF_dPos + m) / c;
    fac[P_sl] = ctx.dF_dSL / c;
    fac[P_dl] = ctx.dF_dDL / c;
    fac[P_fa] = t.Fa_term / t.A;
    fac[P_fb] = t.Fb_term / t.A;
    constexpr std::array<int, 6> asym_factor{P_sl, P_dl, P_fa, P_fb, P_fa, P_fb};
    const Own_Block own = own_block(job.state, map, t.own_block);
    const Engine_Array<float>& ds = job.arrays.DERSTO;
    const float* row = ds.data.data() + t.row;
    const std::int64_t stride = ds.extent[0];
    for (int j = 1; j <= n; ++j) {
        const float e = factor_of(j, map.Classes[static_cast<std::size_t>(j - 1)], pv_rows, 0u, asym_factor,
                                  ctx.Asym_Flag, t.own_block > 0, own.numbers, pv_own, fac.data());
        deriv[static_cast<std::size_t>(j - 1)] += row[(j - 1) * stride] * t.s * e;
    }
}

}  // namespace kestrel::engine
