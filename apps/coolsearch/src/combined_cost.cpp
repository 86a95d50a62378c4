// SPDX-License-Identifier: GPL-3.0-or-later
// The cost routine of the annealing: a trial state written into the working
// atoms, what the selected costs need recomputed (structure factors,
// neighbour tables, restraint geometry, the calculated profile) and the
// weighted sum of the costs. A trial that moves one parameter is evaluated
// on a shorter path when the parameter drives one atom in a way the library
// can update alone; the result is that of the full path. Also the single
// costs computed from the current structure factors or neighbour tables.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "coolsearch.hpp"
#include "code_slots.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/coordination.hpp"
#include "kestrel/optim/sf_sums.hpp"
#include "kestrel/tables/bv_costs.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {

namespace {

namespace ci = cost_index;

// A cost that overflowed or divided by zero counts as very bad, never as
// NaN (which no comparison of the annealing would reject).
constexpr float Large_Cost = 1.0e30f;
float finite_or_large(double c) {
    return std::isfinite(c) && std::fabs(c) < Large_Cost ? static_cast<float>(c) : Large_Cost;
}

// Shifts at or below this leave a parameter counted as unmoved.
constexpr float Moved_Shift = 1.0e-5f;

// How a trial that moves one parameter alone is evaluated.
enum class Path : int {
    Full,         // everything recomputed
    Coordinates,  // coordinates of one isotropic atom: its geometric terms,
                  // the neighbour tables around it, its restraints
    Thermal,      // B and occupancy of one atom: its thermal terms only
};

// Kinds of slot a parameter drives.
constexpr unsigned Slot_Coordinate = 1u, Slot_Thermal = 2u, Slot_Aniso = 4u;

struct Path_Table {
    std::vector<Path> path;  // per parameter (index p - 1)
    std::vector<int> atom;   // the atom it drives (1-based) when it drives one
    // The codes and thermal kinds the table was made from: a table that no
    // longer matches the atoms (codes read again, another job) is remade.
    std::vector<int> codes;
    std::vector<char> aniso;
    int params = -1;
    // The module tables (structure factors, neighbours, restraint values)
    // hold the previous trial only after one full evaluation of this table.
    bool full_done = false;
};

Path_Table& path_table() {
    static Path_Table t;
    return t;
}

int changed_atom = 0;

bool is_aniso(const crystal::Atom_Record& a) { return core::equal_padded(a.Thermal_Kind, "aniso"); }

std::size_t atoms_used(const crystal::Atom_List& atoms) { return Atoms_Held(atoms); }

bool table_matches(const Path_Table& t, const crystal::Atom_List& atoms, int np) {
    const std::size_t n = atoms_used(atoms);
    if (t.params != np || t.aniso.size() != n || t.codes.size() != 11 * n) return false;
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const crystal::Atom_Record& a = atoms.Atoms[i];
        if ((t.aniso[i] != 0) != is_aniso(a)) return false;
        for (int c : a.Coords_Code)
            if (t.codes[k++] != c) return false;
        if (t.codes[k++] != a.Biso_Code || t.codes[k++] != a.Occ_Code) return false;
        for (int c : a.Aniso_Code)
            if (t.codes[k++] != c) return false;
    }
    return true;
}

void make_table(Path_Table& t, crystal::Atom_List& atoms, int np) {
    const std::size_t n = atoms_used(atoms);
    const std::size_t p = static_cast<std::size_t>(std::max(np, 0));
    t.params = np;
    t.full_done = false;
    t.path.assign(p, Path::Full);
    t.atom.assign(p, 0);
    t.codes.clear();
    t.aniso.assign(n, 0);
    std::vector<int> atom_count(p, 0);
    std::vector<unsigned> kinds(p, 0u);
    for (std::size_t i = 0; i < n; ++i) {
        crystal::Atom_Record& a = atoms.Atoms[i];
        t.aniso[i] = is_aniso(a) ? 1 : 0;
        int slot = 0;
        const int number = static_cast<int>(i) + 1;
        For_Each_Atom_Slot(a, [&](int& code, float&) {
            t.codes.push_back(code);
            const unsigned kind = slot < 3 ? Slot_Coordinate : slot < 5 ? Slot_Thermal : Slot_Aniso;
            ++slot;
            if (code < 1 || code > np) return;
            const std::size_t c = static_cast<std::size_t>(code - 1);
            if (t.atom[c] != number) {
                ++atom_count[c];
                t.atom[c] = number;
            }
            kinds[c] |= kind;
        });
    }
    for (std::size_t c = 0; c < p; ++c) {
        if (atom_count[c] != 1) {
            t.atom[c] = 0;
            continue;
        }
        const bool aniso = t.aniso[static_cast<std::size_t>(t.atom[c] - 1)] != 0;
        if (kinds[c] == Slot_Coordinate && !aniso)
            t.path[c] = Path::Coordinates;
        else if (kinds[c] == Slot_Thermal)
            t.path[c] = Path::Thermal;
    }
}

// ---- The single costs from the current structure factors ----

std::span<crystal::Reflection> reflections() {
    crystal::Reflection_List& r = observation_state().reflections;
    return std::span<crystal::Reflection>(r.Refs).first(
        static_cast<std::size_t>(std::clamp<int>(r.Num_Refs, 0, static_cast<int>(r.Refs.size()))));
}

float scale_of(double calc_sum) {
    return calc_sum > 1.0e-7 ? static_cast<float>(observation_state().sum_obs / calc_sum) : 1.0f;
}

float f2_cost() {
    Observation_State& obs = observation_state();
    double s = 0.0;
    for (const crystal::Reflection& r : reflections()) s += static_cast<double>(r.Fc) * r.Fc;
    const float scale = scale_of(s);
    obs.scale_factor = scale;
    double d = 0.0;
    for (const crystal::Reflection& r : reflections()) d += std::fabs(r.Fobs - scale * (r.Fc * r.Fc));
    return finite_or_large(100.0 * d / obs.sum_obs);
}

float f_cost() {
    Observation_State& obs = observation_state();
    double s = 0.0;
    for (const crystal::Reflection& r : reflections()) s += std::fabs(r.Fc);
    const float scale = scale_of(s);
    obs.scale_factor = scale;
    double d = 0.0;
    for (const crystal::Reflection& r : reflections()) d += std::fabs(r.Fobs - scale * r.Fc);
    return finite_or_large(100.0 * d / obs.sum_obs);
}

float fofc_cost() {
    Observation_State& obs = observation_state();
    const std::span<crystal::Reflection> refs = reflections();
    double s = 0.0;
    for (const crystal::Reflection& r : refs) s += std::fabs(r.Fc);
    const float scale = scale_of(s);
    obs.scale_factor = scale;
    const int groups = std::clamp<int>(obs.gobs.count, 0, static_cast<int>(obs.gobs.groups.size()));
    double d = 0.0;
    for (int g = 0; g < groups; ++g) {
        const Gobs_Group& group = obs.gobs.groups[static_cast<std::size_t>(g)];
        const int n = std::clamp<int>(group.n, 0, static_cast<int>(group.ptr.size()));
        float gcalc = 0.0f;
        for (int m = 0; m < n; ++m) {
            const int p = group.ptr[static_cast<std::size_t>(m)];
            if (p >= 1 && p <= static_cast<int>(refs.size())) gcalc += refs[static_cast<std::size_t>(p - 1)].Fc;
        }
        d += std::fabs(group.gobs - scale * gcalc);
    }
    return finite_or_large(100.0 * d / obs.sum_obs);
}

float coordination_cost() {
    const Cost_Setup& cs = cost_setup();
    const tables::Atom_Config_List& bv = cs.bv_config;
    const int n = std::clamp<int>(bv.Atom_Count, 0, static_cast<int>(bv.Atoms.size()));
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const crystal::Atom_Record& a = bv.Atoms[static_cast<std::size_t>(i)];
        if (a.Free_Values[3] >= 0.001f) sum += std::fabs(a.Free_Values[3] - a.Free_Values[2]);
    }
    return finite_or_large(cs.coor_scale * sum);
}

float integer_power(float x, int p) {
    const bool invert = p < 0;
    unsigned n = static_cast<unsigned>(invert ? -static_cast<long long>(p) : p);
    float r = 1.0f, b = x;
    while (n != 0) {
        if (n & 1u) r *= b;
        b *= b;
        n >>= 1;
    }
    return invert ? 1.0f / r : r;
}

// Two-character species texts compared as stored, letter case significant
// (a shorter text counts as blank-padded).
bool same_species(std::string_view a, std::string_view b) noexcept {
    for (std::size_t k = 0; k < 2; ++k) {
        const char x = k < a.size() ? a[k] : ' ';
        const char y = k < b.size() ? b[k] : ' ';
        if (x != y) return false;
    }
    return true;
}

}  // namespace

void Prepare_Cost_Paths() {
    make_table(path_table(), driver_state().atoms, refcode_module().params.RefParam_Count);
}

void Combined_Cost_Eval(const Anneal_Vector& v, float& cost) {
    Cost_Setup& cs = cost_setup();
    Driver_State& ds = driver_state();
    Observation_State& obs = observation_state();
    RefParam_List& params = refcode_module().params;
    crystal::Atom_List& atoms = ds.atoms;
    const int np = std::clamp<int>(params.RefParam_Count, 0,
                                   std::min<int>(Anneal_Max_Params, static_cast<int>(std::min(params.Param_Value.size(), params.Param_Shift.size()))));

    int moved = 0;
    int largest = -1;
    float largest_shift = 0.0f;
    for (int i = 0; i < np; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const float shift = v[k] - params.Param_Value[k];
        params.Param_Shift[k] = shift;
        params.Param_Value[k] = v[k];
        const float a = std::fabs(shift);
        // A value that is not finite counts as moved, so that it never
        // hides behind the one-atom path of another parameter.
        if (!(a <= Moved_Shift)) moved += std::isfinite(a) ? 1 : 2;
        if (a > largest_shift) {
            largest_shift = a;
            largest = i;
        }
    }

    Path_Table& table = path_table();
    if (!table_matches(table, atoms, params.RefParam_Count)) make_table(table, atoms, params.RefParam_Count);
    Path path = Path::Full;
    if (moved == 1 && table.full_done && largest >= 0 && static_cast<std::size_t>(largest) < table.path.size()) {
        path = table.path[static_cast<std::size_t>(largest)];
        changed_atom = table.atom[static_cast<std::size_t>(largest)];
    }
    // The values themselves are written on both paths: the atoms then hold
    // exactly what the full path gives, and no rounding of added shifts
    // builds up over a run.
    State_To_Atom_List(atoms, "V");

    const symmetry::Space_Group_Data& group = ds.space_group;
    crystal::Reflection_List& refl = obs.reflections;
    bool factors_done = false;
    auto structure_factors = [&](float lambda) {
        if (factors_done) return;
        factors_done = true;
        if (path == Path::Full) {
            optim::Setup_Structure_Factors(atoms, group, refl, cs.radiation, lambda);
        } else {
            const std::array<int, 1> listed{changed_atom};
            optim::Update_Structure_Factors(refl, atoms, group, listed, 1,
                                            path == Path::Coordinates ? "CO" : "TH", cs.radiation);
        }
    };
    bool neighbours_done = false;
    auto neighbours = [&] {
        if (neighbours_done) return;
        neighbours_done = true;
        if (path == Path::Full)
            crystal::Set_Coordination_Tables(cs.max_coor, cs.dmax, ds.cell, group, atoms);
        else if (path == Path::Coordinates)
            crystal::Set_Partial_Coordination_Tables(changed_atom, cs.max_coor, cs.dmax, ds.cell, group, atoms);
        // B and occupancy move no atom: the tables stand.
    };
    const int restraint_atom = path == Path::Full ? 0 : changed_atom;

    double total = 0.0;
    auto add = [&](int k, float value, float weight) {
        cs.cost_value[static_cast<std::size_t>(k)] = value;
        total += static_cast<double>(weight) * value;
    };
    auto on = [&](int k) { return cs.icost[static_cast<std::size_t>(k)] != 0; };
    auto w = [&](int k) { return cs.wcost[static_cast<std::size_t>(k)]; };

    if (on(ci::Cost_F2obs_F2cal)) {
        structure_factors(cs.wavelength);
        add(ci::Cost_F2obs_F2cal, f2_cost(), w(ci::Cost_F2obs_F2cal));
    }
    if (on(ci::Cost_Fobs_Fcal)) {
        structure_factors(cs.wavelength);
        add(ci::Cost_Fobs_Fcal, f_cost(), w(ci::Cost_Fobs_Fcal));
    }
    if (on(ci::Cost_Dis_Restr)) {
        float c = 0.0f;
        if (restraint_atom == 0) Cost_Distance_Restraints(c); else Cost_Distance_Restraints_Atom(restraint_atom, c);
        add(ci::Cost_Dis_Restr, c, w(ci::Cost_Dis_Restr));
    }
    if (on(ci::Cost_Ang_Restr)) {
        float c = 0.0f;
        if (restraint_atom == 0) Cost_Angle_Restraints(c); else Cost_Angle_Restraints_Atom(restraint_atom, c);
        add(ci::Cost_Ang_Restr, c, w(ci::Cost_Ang_Restr));
    }
    if (on(ci::Cost_Tor_Restr)) {
        float c = 0.0f;
        if (restraint_atom == 0) Cost_Torsion_Restraints(c); else Cost_Torsion_Restraints_Atom(restraint_atom, c);
        add(ci::Cost_Tor_Restr, c, w(ci::Cost_Tor_Restr));
    }
    if (on(ci::Cost_Bond_Valence)) {
        neighbours();
        float c5 = 0.0f;
        tables::Cost_BVS(cs.bv_config, c5);
        add(ci::Cost_Bond_Valence, finite_or_large(c5), w(ci::Cost_Bond_Valence));
    }
    if (on(ci::Cost_Bvs_Coulomb)) {
        neighbours();
        float c5 = 0.0f, c6 = 0.0f;
        tables::Cost_BVS_Coulomb(cs.bv_config, c5, c6);
        c5 = finite_or_large(c5);
        c6 = finite_or_large(c6);
        total += static_cast<double>(w(ci::Cost_Bond_Valence)) * c5;
        // The bond-valence value shown is that of its own cost when selected.
        if (!on(ci::Cost_Bond_Valence)) cs.cost_value[ci::Cost_Bond_Valence] = c5;
        add(ci::Cost_Bvs_Coulomb, c6, w(ci::Cost_Bvs_Coulomb));
    }
    if (on(ci::Cost_FoFc_Powder)) {
        structure_factors(obs.lambda_obs);
        add(ci::Cost_FoFc_Powder, fofc_cost(), w(ci::Cost_FoFc_Powder));
    }
    if (on(ci::Cost_Coordination)) add(ci::Cost_Coordination, coordination_cost(), w(ci::Cost_Coordination));
    if (on(ci::Cost_Anti_Bump)) {
        neighbours();
        float c = 0.0f;
        Eval_Anti_Bump(c);
        add(ci::Cost_Anti_Bump, c, w(ci::Cost_Anti_Bump));
    }
    for (int k : {static_cast<int>(ci::Cost_Powder_Profile), static_cast<int>(ci::Cost_Powder_WProfile)}) {
        if (!on(k)) continue;
        structure_factors(cs.wavelength);
        float c = 0.0f;
        Scale_Obs_Calc(c);
        add(k, c, w(k));
    }

    if (path == Path::Full) table.full_done = true;
    cost = finite_or_large(total);
}

void Eval_Anti_Bump(float& cost) {
    const Cost_Setup& cs = cost_setup();
    const crystal::Atom_List& atoms = driver_state().atoms;
    const crystal::Coordination_Data& t = crystal::Coordination_Tables();
    const tables::Atom_Config_List& bv = cs.bv_config;
    const int n_atoms = std::min<int>({bv.Atom_Count, static_cast<int>(bv.Atoms.size()), t.Atom_Count});
    const int relations = std::min<int>({cs.n_bump, static_cast<int>(cs.bump_species1.size()),
                                         static_cast<int>(cs.bump_species2.size()),
                                         static_cast<int>(cs.bump_dmin.size()), static_cast<int>(cs.bump_power.size())});
    const int held = static_cast<int>(Atoms_Held(atoms));
    double c9 = 0.0;
    for (int i = 0; i < n_atoms; ++i) {
        const std::string& s1 = bv.Atoms[static_cast<std::size_t>(i)].Chem_Symbol;
        const int count = std::min(t.Neighbour_Count[static_cast<std::size_t>(i)], t.Max_Neighbours);
        for (int j = 0; j < count; ++j) {
            const std::size_t slot = t.slot(j, i);
            const int nb = t.Neighbour_Atom[slot];
            if (nb < 1 || nb > held) continue;
            const std::string& s2 = atoms.Atoms[static_cast<std::size_t>(nb - 1)].Chem_Symbol;
            const float d = t.Neighbour_Dist[slot];
            for (int r = 0; r < relations; ++r) {
                const std::string& a = cs.bump_species1[static_cast<std::size_t>(r)];
                const std::string& b = cs.bump_species2[static_cast<std::size_t>(r)];
                if ((same_species(s1, a) || same_species(s1, b)) && (same_species(s2, a) || same_species(s2, b)))
                    c9 += integer_power(cs.bump_dmin[static_cast<std::size_t>(r)] / d, cs.bump_power[static_cast<std::size_t>(r)]);
            }
        }
    }
    cost = finite_or_large(c9);
}

void Scale_Obs_Calc(float& cost) {
    const Cost_Setup& cs = cost_setup();
    Observation_State& obs = observation_state();
    const std::span<crystal::Reflection> refs = reflections();
    const int n = std::clamp<int>(obs.np_profile, 0, static_cast<int>(obs.profile.size()));
    const int nref = static_cast<int>(refs.size());
    // P(i) is kept in ycal until the scale is known.
    double sum_p = 0.0;
    for (int i = 0; i < n; ++i) {
        Profile_Point& p = obs.profile[static_cast<std::size_t>(i)];
        const int nc = std::min<int>(p.nc, static_cast<int>(p.jLPC_x_Omega.size()));
        float pi = 0.0f;
        for (int m = 0; m < nc; ++m) {
            const int r = p.NRef1 + m;  // 1-based reflection number
            if (r < 1 || r > nref) continue;
            const float fc = refs[static_cast<std::size_t>(r - 1)].Fc;
            pi += p.jLPC_x_Omega[static_cast<std::size_t>(m)] * (fc * fc);
        }
        p.ycal = pi;
        sum_p += pi;
    }
    // With no calculated intensity at all there is nothing to scale: 1, as
    // the observation costs take for all-zero structure factors.
    const float scale = sum_p > 0.0 && std::isfinite(sum_p) ? static_cast<float>(obs.sum_yobs / sum_p) : 1.0f;
    obs.scale_factor = scale;
    for (int i = 0; i < n; ++i) obs.profile[static_cast<std::size_t>(i)].ycal *= scale;

    double c = 0.0;
    if (cs.profile_weighted) {
        for (int i = 0; i < n; ++i) {
            const Profile_Point& p = obs.profile[static_cast<std::size_t>(i)];
            double h;
            if (cs.weight_scheme == 1) {
                h = obs.mean_sigma2;
            } else if (cs.weight_scheme == 2) {
                const double y = (static_cast<double>(p.yobs) + 2.0 * p.ycal) / 3.0;
                h = 0.04 * y * y + p.sigma2;
            } else {
                h = p.sigma2;
            }
            const double d = static_cast<double>(p.yobs) - p.ycal;
            c += d * d / h;
        }
        const int dof = n - refcode_module().params.RefParam_Count;
        c = dof > 0 ? c / dof : static_cast<double>(Large_Cost);
    } else {
        for (int i = 0; i < n; ++i) {
            const Profile_Point& p = obs.profile[static_cast<std::size_t>(i)];
            c += std::fabs(static_cast<double>(p.yobs) - p.ycal);
        }
        c = 100.0 * c / obs.sum_yobs;
    }
    cost = finite_or_large(c);
}

void Cost_F2obs_F2cal(float& cost) { cost = f2_cost(); }
void Cost_Fobs_Fcal(float& cost) { cost = f_cost(); }
void Cost_FoFc_Powder(float& cost) { cost = fofc_cost(); }
void Cost_Coordination(float& cost) { cost = coordination_cost(); }

}  // namespace kestrel::coolsearch
