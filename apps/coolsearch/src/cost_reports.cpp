// SPDX-License-Identifier: GPL-3.0-or-later
// The cost and reflection reports of the listing: the selected costs with
// their weights after the set-up, the same with their final values (and the
// observed against calculated coordination of each atom), and the observed
// against calculated structure factors of the final structure, one line per
// reflection or per group of overlapped powder reflections, with an R factor.
//
// Listing lines go out without trailing blanks; the empty lines of the
// layouts are empty records.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "coolsearch.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::coolsearch {

namespace {

using core::Fmt_Value;

// The label of each cost (two leading blanks included); cost 6 has two
// lines, the first of which reports the bond-valence part.
constexpr std::array<std::string_view, Cost_Count> Cost_Labels{
    "  => Cost(F2obs-F2cal): Optimization of C0=Sum|F2obs-F2cal|/Sum|F2obs|, with weight: ",
    "  => Cost(Fobs-Fcal): Optimization of C1=Sum|Fobs-Fcal|/Sum|Fobs|, with weight: ",
    "  => Cost(dis-restr): Optimization of C2=Sum{w(dobs-dcal)^2}, w=1/var(d),with weight: ",
    "  => Cost(Ang-restr): Optimization of C3=Sum{w(Ang_obs-Ang_cal)^2}, w=1/var(Ang),with weight: ",
    "  => Cost(Tor-restr): Optimization of C4=Sum{w(Tor_obs-Tor_cal)^2}, w=1/var(Tor),with weight: ",
    "  => Cost(bond-valence): Optimization of C5=Sum{|q-BVS|/tot_Atoms}, with weight: ",
    "  => Cost(Coulomb): Optimization of C6=Sum{qi qj/dij},          with weight: ",
    "  => Cost(FoFc-Powder): Optimization of C7=Sum|Gobs-Sum(Fcal)|/Sum|Gobs|, with weight: ",
    "  => Cost(Coordination): Optimization of C8=Sum|Coord-Efcn|/Sum|Coord|, with weight: ",
    "  => Cost(Anti_Bump): Optimization of C9=Sum{(dmin/d)**power}, with weight: ",
    "  => Cost(Powder_Profile): Optimization of C10=Sum{|yiobs-yicalc|/|yiobs|}, with weight: ",
    "  => Cost(Powder_WProfile): Optimization of C11=Sum{w(yiobs-yicalc)^2/(N-P)}=Chi2, with weight: ",
};
constexpr std::string_view Bvs_Coulomb_First_Label =
    "  => Cost(bond-valence): Optimization of C5=Sum{|q-BVS|/tot_Atoms}}, with weight: ";
constexpr std::string_view Final_WProfile_Label =
    "  => Cost(Powder_WProfile): Optimization of C11=Sum{w(yiobs-yicalc)^2/(N-P)}, with weight: ";

// An expected coordination number from which an atom is listed.
constexpr float Listed_Coordination = 0.001f;
// The smallest sigma a deviation is divided by.
constexpr float Sigma_Floor = 1.0e-4f;
// The sum of |Fc| from which the powder scale is taken from it.
constexpr float Scale_Sum_Floor = 1.0e-7f;

class Listing {
  public:
    explicit Listing(int unit) : unit_(unit) {}

    void line(std::string_view text) const { core::unit_write_record(unit_, core::trim_right(text)); }
    void empty() const { core::unit_write_record(unit_, ""); }
    // The records of a format; "/" at its ends gives the empty lines.
    void put(const core::Format& f, std::initializer_list<Fmt_Value> values) const {
        std::vector<std::string> records;
        core::format_write(f, std::span<const Fmt_Value>(values.begin(), values.size()), records);
        for (const std::string& r : records) line(r);
    }

  private:
    int unit_;
};

void report_heading(const Listing& out, std::string_view title) {
    const std::string rule(title.size(), '=');
    out.empty();
    out.line(rule);
    out.line(title);
    out.line(rule);
    out.empty();
}

bool neutron_title(std::optional<std::string_view> radiation) {
    if (!radiation) return false;
    const std::string r = core::fixed(*radiation, 3);
    return r == "NUC" || r == "nuc";
}

// Title and underline of a table: with a radiation text two empty lines
// before the title.
void table_title(const Listing& out, std::optional<std::string_view> radiation, std::string_view what) {
    const bool neutrons = neutron_title(radiation);
    const std::string title = std::string("    ") + std::string(what) + (neutrons ? "(NEUTRONS)" : "(X-RAYS)");
    if (radiation) {
        out.empty();
        out.empty();
    }
    out.line(title);
    out.line("    " + std::string(title.size() - 4, '='));
}

// The reflections a list holds (at most Num_Refs).
std::size_t refs_held(const crystal::Reflection_List& refl) noexcept {
    return std::min(static_cast<std::size_t>(std::max(refl.Num_Refs, 0)), refl.Refs.size());
}

// 100 sum / denominator; 0 for a zero denominator (nothing observed), so
// that the line never shows a NaN.
double r_factor(double sum_delta, double denominator) noexcept {
    if (denominator == 0.0) return 0.0;
    return 100.0 * sum_delta / denominator;
}

// The divisor of the observations: the scale, or 1 when the scale is 0
// (no observed intensity: the observations are shown as they are).
float observation_divisor(float scale) noexcept { return scale != 0.0f ? scale : 1.0f; }

}  // namespace

void Print_Cost_Setup(int unit) {
    const Listing out(unit);
    const Cost_Setup& c = cost_setup();
    report_heading(out, "= Cost functions to be minimized =");
    for (const std::string& warning : c.cost_line_warnings) out.line(warning);
    static const core::Format f("(a,f8.4)");
    for (int i = 0; i < Cost_Count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (c.icost[k] == 0) continue;
        if (i == cost_index::Cost_Bvs_Coulomb) {
            out.put(f, {Bvs_Coulomb_First_Label, double(c.wcost[cost_index::Cost_Bond_Valence])});
        }
        out.put(f, {Cost_Labels[k], double(c.wcost[k])});
    }
}

void Print_Final_Costs(int unit) {
    const Listing out(unit);
    const Cost_Setup& c = cost_setup();
    report_heading(out, "= Final Cost of minimized functions =");
    static const core::Format f("(a,f8.4,a,f12.4)");
    static const core::Format f_gap("(a,f8.4,a,f12.4,/)");
    static const core::Format coordination("(a,a,2f8.4)");
    constexpr std::string_view final_text = "  Final Cost: ";
    for (int i = 0; i < Cost_Count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (c.icost[k] == 0) continue;
        const std::string_view label = i == cost_index::Cost_Powder_WProfile ? Final_WProfile_Label : Cost_Labels[k];
        if (i == cost_index::Cost_Bvs_Coulomb) {
            out.put(f, {Bvs_Coulomb_First_Label, double(c.wcost[cost_index::Cost_Bond_Valence]), final_text,
                        double(c.cost_value[cost_index::Cost_Bond_Valence])});
        }
        out.put(i >= cost_index::Cost_Coordination ? f_gap : f, {label, double(c.wcost[k]), final_text, double(c.cost_value[k])});
        if (i != cost_index::Cost_Coordination) continue;
        const tables::Atom_Config_List& bv = c.bv_config;
        const std::size_t n = std::min(static_cast<std::size_t>(std::max(bv.Atom_Count, 0)), bv.Atoms.size());
        for (std::size_t a = 0; a < n; ++a) {
            const crystal::Atom_Record& atom = bv.Atoms[a];
            const float expected = atom.Free_Values[3];
            if (expected < Listed_Coordination) continue;
            const std::string label20 = core::fixed(atom.Label, 20);
            out.put(coordination, {std::string_view("  Obs-Calc Coordination for Atom "), std::string_view(label20),
                                   double(expected), double(atom.Free_Values[2])});
        }
    }
}

void Print_FoFc_Table(int unit, const crystal::Reflection_List& refl, std::optional<std::string_view> radiation) {
    const Listing out(unit);
    table_title(out, radiation, "LIST OF REFLECTIONS AND STRUCTURE FACTORS");
    out.empty();
    out.line("   H   K   L   Mult  SinTh/Lda    |Fobs|      SFobs        |Fc|       Delta     Delta/Sigma");
    out.empty();
    static const core::Format row("(3i4,i5,6f12.5)");
    const float c = observation_state().scale_factor;
    const float divisor = observation_divisor(c);
    double sum_delta = 0.0, sum_fo = 0.0;
    const std::size_t n = refs_held(refl);
    for (std::size_t j = 0; j < n; ++j) {
        const crystal::Reflection& r = refl.Refs[j];
        const float delta = r.Fobs - c * r.Fc;
        out.put(row, {static_cast<long long>(r.H[0]), static_cast<long long>(r.H[1]), static_cast<long long>(r.H[2]),
                      static_cast<long long>(r.Mult), double(r.S), double(r.Fobs / divisor), double(r.SFobs),
                      double(r.Fc), double(delta), double(delta / std::max(r.SFobs, Sigma_Floor))});
        sum_delta += std::fabs(delta);
        sum_fo += r.Fobs;
    }
    static const core::Format last("(a,f12.5)");
    out.put(last, {std::string_view("  =>  R-Factor(%) (Sum {|Fo-Fc|}/Sum{|Fo|} = "), r_factor(sum_delta, sum_fo)});
}

void Print_GobsFc_Table(int unit, const Gobs_List& gobs, const crystal::Reflection_List& refl,
                        std::optional<std::string_view> radiation) {
    const Listing out(unit);
    table_title(out, radiation, "LIST OF OBSERVATIONS Gobs=Sum{|Fo|} AND STRUCTURE FACTORS");
    out.empty();
    out.line("   H   K   L   Mult  SinTh/Lda  |Gobs|/Sc    SGobs/Sc      |Fc|       Delta    Delta/Sigma");
    out.empty();

    Observation_State& obs = observation_state();
    const std::size_t n = refs_held(refl);
    float sum_fc = 0.0f;
    for (std::size_t j = 0; j < n; ++j) sum_fc += std::fabs(refl.Refs[j].Fc);
    obs.scale_factor = sum_fc > Scale_Sum_Floor ? obs.sum_obs / sum_fc : 1.0f;
    const float divisor = observation_divisor(obs.scale_factor);

    static const core::Format member("(3i4,i5,f12.5,24x,f12.5)");
    static const core::Format group_line("(29x,5f12.5)");
    double sum_delta = 0.0, sum_g = 0.0;
    const std::size_t groups = std::min(static_cast<std::size_t>(std::max(gobs.count, 0)), gobs.groups.size());
    for (std::size_t g = 0; g < groups; ++g) {
        const Gobs_Group& group = gobs.groups[g];
        const std::size_t members = std::min(static_cast<std::size_t>(std::max(group.n, 0)), group.ptr.size());
        float s = 0.0f;
        for (std::size_t m = 0; m < members; ++m) {
            // A pointer outside the list names no reflection: the group's
            // readers reject such files, and the table skips them.
            const int p = group.ptr[m];
            if (p < 1 || static_cast<std::size_t>(p) > n) continue;
            const crystal::Reflection& r = refl.Refs[static_cast<std::size_t>(p - 1)];
            out.put(member, {static_cast<long long>(r.H[0]), static_cast<long long>(r.H[1]),
                             static_cast<long long>(r.H[2]), static_cast<long long>(r.Mult), double(r.S),
                             double(r.Fc)});
            s += r.Fc;
        }
        const float g_scaled = group.gobs / divisor;
        const float sigma_scaled = group.sigma / divisor;
        const float delta = g_scaled - s;
        out.put(group_line, {double(g_scaled), double(sigma_scaled), double(s), double(delta),
                             double(delta / std::max(sigma_scaled, Sigma_Floor))});
        sum_delta += std::fabs(delta);
        sum_g += g_scaled;
    }
    static const core::Format last("(a,f12.5)");
    out.put(last,
            {std::string_view("  =>  R-Factor(%) (Sum {|Gobs-Sum{|Fc|}}/Sum{Gobs} = "), r_factor(sum_delta, sum_g)});
}

}  // namespace kestrel::coolsearch
