// SPDX-License-Identifier: GPL-3.0-or-later
// The cost set-up: the cost line with its weights, the anti-bump relations,
// the expected coordination numbers, the neighbour-search limits, the
// radiation and the wavelength, read from the job lines into cost_setup();
// the bond-valence configuration and the neighbour tables when a cost needs
// them. Also the check of the divisors the costs use, which needs the
// observations and the restraints and so runs after they are read.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "coolsearch.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/coordination.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/tables/bv_pairs.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {

namespace {

namespace ci = cost_index;

constexpr std::size_t Cost_Line_Length = 132;
constexpr std::size_t Error_Text_Length = 132;

// The twelve cost names in the order the cost line is searched, with the
// index of each.
struct Cost_Name {
    std::string_view name;
    int index;
};
constexpr std::array<Cost_Name, Cost_Count> Search_Order = {{
    {"f2obs-f2cal", ci::Cost_F2obs_F2cal},
    {"fobs-fcal", ci::Cost_Fobs_Fcal},
    {"fofc-powder", ci::Cost_FoFc_Powder},
    {"dis-restr", ci::Cost_Dis_Restr},
    {"ang-restr", ci::Cost_Ang_Restr},
    {"tor-restr", ci::Cost_Tor_Restr},
    {"bond-valence", ci::Cost_Bond_Valence},
    {"bvs_coulomb", ci::Cost_Bvs_Coulomb},
    {"coordination", ci::Cost_Coordination},
    {"anti_bump", ci::Cost_Anti_Bump},
    {"powder_profile", ci::Cost_Powder_Profile},
    {"powder_wprofile", ci::Cost_Powder_WProfile},
}};

void set_error(std::string_view text) {
    Cost_Setup& cs = cost_setup();
    cs.error = true;
    cs.error_text = std::string(text.substr(0, Error_Text_Length));
}

// The line without its leading blanks, in lower case, cut to 132 characters.
std::string lower_form(std::string_view line) {
    std::string s = core::Lower_Case(core::adjustl(line));
    if (s.size() > Cost_Line_Length) s.resize(Cost_Line_Length);
    return s;
}

// The text from 1-based column col on ("" past the end).
std::string_view from_column(std::string_view s, std::size_t col) {
    return col - 1 < s.size() ? s.substr(col - 1) : std::string_view{};
}

// One finite real read free-format; false (value untouched) otherwise.
bool read_real(std::string_view text, float& value) {
    float v = value;
    const std::array<core::Fmt_Target, 1> t{&v};
    if (core::list_read(text, t) != 0 || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool read_two_reals(std::string_view text, float& a, float& b) {
    float x = a, y = b;
    const std::array<core::Fmt_Target, 2> t{&x, &y};
    if (core::list_read(text, t) != 0 || !std::isfinite(x) || !std::isfinite(y)) return false;
    a = x;
    b = y;
    return true;
}

// An anti-bump line: two species (two characters each, as written), the
// minimal distance and the power.
bool read_bump(std::string_view text, std::string& s1, std::string& s2, float& dmin, int& power) {
    std::string a(2, ' '), b(2, ' ');
    float d = 0.0f;
    int p = 0;
    const std::array<core::Fmt_Target, 4> t{&a, &b, &d, &p};
    if (core::list_read(text, t) != 0 || !std::isfinite(d)) return false;
    s1 = a;
    s2 = b;
    dmin = d;
    power = p;
    return true;
}

// The expected coordination numbers, one per atom, into the fourth free
// variable; all zero when the line cannot be read.
bool read_coordination(std::string_view text, crystal::Atom_List& atoms) {
    const int n = std::min<int>(std::max(atoms.Num_Atoms, 0), static_cast<int>(atoms.Atoms.size()));
    std::vector<float> values(static_cast<std::size_t>(n), 0.0f);
    std::vector<core::Fmt_Target> targets;
    targets.reserve(values.size());
    for (float& v : values) targets.emplace_back(&v);
    bool ok = core::list_read(text, targets) == 0;
    for (float v : values) ok = ok && std::isfinite(v);
    for (int i = 0; i < n; ++i) atoms.Atoms[static_cast<std::size_t>(i)].Free_Values[3] = ok ? values[static_cast<std::size_t>(i)] : 0.0f;
    return ok;
}

// A word of a cost line and where the text after it starts.
struct Cost_Word {
    std::string_view word;
    std::size_t end;
};

// The words of a cost line after its keyword, separated by blanks, tabs or
// commas.
std::vector<Cost_Word> cost_words(std::string_view line) {
    std::vector<Cost_Word> words;
    std::size_t at = 0;
    bool keyword = true;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t,", at);
        if (start == std::string_view::npos) break;
        std::size_t end = line.find_first_of(" \t,", start);
        if (end == std::string_view::npos) end = line.size();
        at = end;
        if (keyword) {
            keyword = false;
            continue;
        }
        words.push_back({line.substr(start, end - start), end});
    }
    return words;
}

// A cost is named by a whole word: a word that only holds a name
// (dis-restrr) names no cost.
const Cost_Word* named_word(const std::vector<Cost_Word>& words, std::string_view name) {
    for (const Cost_Word& w : words)
        if (w.word == name) return &w;
    return nullptr;
}

// The words that are neither a number nor a cost name: a typo (fobs-fcl)
// selects nothing, and says so.
std::vector<std::string> unknown_cost_words(const std::vector<Cost_Word>& words) {
    std::vector<std::string> unknown;
    for (const Cost_Word& w : words) {
        float number = 0.0f;
        if (read_real(w.word, number)) continue;
        const bool named = std::any_of(Search_Order.begin(), Search_Order.end(),
                                       [&](const Cost_Name& c) { return w.word == c.name; });
        if (!named) unknown.emplace_back(w.word);
    }
    return unknown;
}

// A job line whose value does not read is named on the screen and kept for
// the listing; what the run takes instead is said.
void warn_unread(int k, std::string_view what) {
    Cost_Setup& cs = cost_setup();
    const std::string warning = "  => Warning: line " + std::to_string(k + 1) + " " + std::string(what);
    core::unit_write_record(core::Stdout_Unit, warning);
    cs.cost_line_warnings.push_back(warning);
}

std::string value_text(float v) { return std::string(core::trim(core::fmt_fixed(v, 12, 5))); }

}  // namespace

void Readn_Set_CostFunctPars(const core::File_Line_List& job_lines) {
    Cost_Setup& cs = cost_setup();
    Driver_State& ds = driver_state();
    crystal::Atom_List& atoms = ds.atoms;
    cs.icost.fill(0);
    cs.wcost.fill(0.0f);
    cs.dmax = 3.2f;
    cs.cost_line_warnings.clear();

    const int n_lines = std::min<int>(std::max(job_lines.Line_Count, 0), static_cast<int>(job_lines.Lines.size()));
    auto line = [&](int k) -> std::string_view { return job_lines.Lines[static_cast<std::size_t>(k)]; };

    // Anti-bump relations. The values are read after the keyword of the line
    // without its leading blanks (letter case kept), so that an indented line
    // reads the same as one that starts in column 1.
    int n_damin = 0;
    for (int k = 0; k < n_lines; ++k)
        if (lower_form(line(k)).starts_with("damin ")) ++n_damin;
    cs.n_bump = 0;
    cs.bump_species1.assign(static_cast<std::size_t>(n_damin), std::string(2, ' '));
    cs.bump_species2.assign(static_cast<std::size_t>(n_damin), std::string(2, ' '));
    cs.bump_dmin.assign(static_cast<std::size_t>(n_damin), 0.0f);
    cs.bump_power.assign(static_cast<std::size_t>(n_damin), 0);
    if (n_damin > 0) {
        for (int k = 0; k < n_lines; ++k) {
            if (!lower_form(line(k)).starts_with("damin ")) continue;
            const std::string written = core::adjustl(line(k));
            const std::size_t slot = static_cast<std::size_t>(cs.n_bump);
            if (read_bump(from_column(written, 7), cs.bump_species1[slot], cs.bump_species2[slot],
                          cs.bump_dmin[slot], cs.bump_power[slot]))
                ++cs.n_bump;
        }
        if (cs.n_bump < n_damin)
            core::unit_write_record(core::Stdout_Unit, "  => Warning: some anti-bump relations are badly written!");
    }

    // Keyword lines in file order.
    bool coordination_given = false;
    bool tolerance_given = false;
    float tolerance = 20.0f;
    double coordination_sum = 0.0;
    // The coordination lines are read in a first pass, so that a cost line
    // naming the coordination cost finds its numbers wherever the
    // coordination line stands, after the cost line too.
    for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < n_lines; ++k) {
        std::string s = lower_form(line(k));
        if (core::is_blank(s) || s[0] == '!' || s[0] == '#') continue;
        if (const std::size_t bang = s.find('!'); bang != std::string::npos) s.resize(bang);
        const std::string_view key = std::string_view(s).substr(0, std::min<std::size_t>(4, s.size()));
        if ((key == "coor") != (pass == 0)) continue;
        if (key == "coor") {
            coordination_given = read_coordination(from_column(s, 13), atoms);
            if (!coordination_given)
                warn_unread(k, "(coordination) does not give one number per atom from column 13: the expected "
                               "coordination numbers are 0");
        } else if (key == "opti") {
            const std::vector<Cost_Word> words = cost_words(s);
            for (const std::string& word : unknown_cost_words(words)) {
                const std::string warning = "  => Warning: the word \"" + word + "\" of the cost line at line " +
                                            std::to_string(k + 1) + " is neither a number nor a cost name";
                core::unit_write_record(core::Stdout_Unit, warning);
                cs.cost_line_warnings.push_back(warning);
            }
            for (const Cost_Name& c : Search_Order) {
                const int i = c.index;
                const Cost_Word* named = named_word(words, c.name);
                if (named == nullptr) {
                    cs.icost[static_cast<std::size_t>(i)] = 0;
                    cs.wcost[static_cast<std::size_t>(i)] = 0.0f;
                    continue;
                }
                // The weight follows the name, after the comma that may
                // separate them.
                std::string_view after = std::string_view(s).substr(named->end);
                if (const std::size_t k = after.find_first_not_of(" \t"); k != std::string_view::npos && after[k] == ',')
                    after.remove_prefix(k + 1);
                if (i == ci::Cost_Bvs_Coulomb) {
                    float w5 = 1.0f, w6 = 1.0f;
                    if (!read_two_reals(after, w5, w6)) w5 = w6 = 1.0f;
                    cs.wcost[ci::Cost_Bond_Valence] = w5;
                    cs.wcost[ci::Cost_Bvs_Coulomb] = w6;
                    cs.icost[ci::Cost_Bvs_Coulomb] = 1;
                    continue;
                }
                if (i == ci::Cost_Coordination && !coordination_given) {
                    cs.icost[ci::Cost_Coordination] = 0;
                    cs.wcost[ci::Cost_Coordination] = 0.0f;
                    continue;
                }
                float w = 1.0f;
                if (!read_real(after, w)) w = 1.0f;
                cs.icost[static_cast<std::size_t>(i)] = 1;
                cs.wcost[static_cast<std::size_t>(i)] = w;
                if (i == ci::Cost_Coordination) {
                    coordination_sum = 0.0;
                    for (int a = 0; a < atoms.Num_Atoms && a < static_cast<int>(atoms.Atoms.size()); ++a)
                        coordination_sum += atoms.Atoms[static_cast<std::size_t>(a)].Free_Values[3];
                    cs.coor_scale = static_cast<float>(100.0 / coordination_sum);
                }
            }
        } else if (key == "dmax") {
            if (!read_real(from_column(s, 5), cs.dmax))
                warn_unread(k, "(dmax) gives no number from column 5: dmax stays " + value_text(cs.dmax));
        } else if (key == "tol ") {
            if (read_real(from_column(s, 5), tolerance))
                tolerance_given = true;
            else
                warn_unread(k, "(tol) gives no number from column 5: the tolerance stays " + value_text(tolerance) +
                                   " percent");
        } else if (key == "radi") {
            if (s.find("xra") != std::string::npos) cs.radiation = "XRA";
            if (s.find("x-ra") != std::string::npos) cs.radiation = "XRA";
            if (s.find("elect") != std::string::npos) cs.radiation = "ELE";
        } else if (key == "wave") {
            if (!read_real(from_column(s, 5), cs.wavelength))
                warn_unread(k, "(wave) gives no number from column 5: the wavelength stays " +
                                   value_text(cs.wavelength));
        }
    }

    // The coordination cost is scaled by the sum of the expected numbers: a
    // line of zeros would make every coordination cost infinite.
    if (cs.icost[ci::Cost_Coordination] != 0 && !(coordination_sum > 0.0 && std::isfinite(cs.coor_scale))) {
        set_error(" Fatal Error: the expected coordination numbers add up to 0 => the coordination cost cannot be scaled");
        return;
    }

    // A job without a selected cost would anneal a cost of 0 and end with a
    // random structure: it stops here.
    bool selected = false;
    for (int i : cs.icost) selected = selected || i != 0;
    if (!selected) {
        set_error(" Fatal Error: no cost function is selected => the job needs a cost line (opti) naming at least one cost");
        return;
    }

    // Weights normalised to a sum of 1; a selection whose weights cancel has
    // nothing to normalise with.
    double sum = 0.0;
    for (float w : cs.wcost) sum += w;
    if (sum != 0.0 && std::isfinite(sum)) {
        for (float& w : cs.wcost) w = static_cast<float>(w / sum);
    } else if (selected) {
        set_error(" Fatal Error: the weights of the selected cost functions add up to 0 => they cannot be normalised");
        return;
    }

    if (cs.icost[ci::Cost_Bond_Valence] == 0 && cs.icost[ci::Cost_Bvs_Coulomb] == 0 && cs.icost[ci::Cost_Anti_Bump] == 0) return;

    if (atoms.Num_Atoms <= 0 || atoms.Atoms.empty()) {
        set_error(" Fatal Error: 0 atoms! => Atom-list must be allocated before calling Readn_Set_CostFunctPars");
        return;
    }
    tables::Allocate_Atom_Config_List(atoms, cs.bv_config);
    const std::size_t n_copy = std::min(cs.bv_config.Atoms.size(), atoms.Atoms.size());
    for (std::size_t i = 0; i < n_copy; ++i) cs.bv_config.Atoms[i] = atoms.Atoms[i];

    const int multiplicity = ds.space_group.General_Multiplicity;
    tables::Clear_BVS_Error();
    if (tolerance_given)
        tables::Species_From_Atom_List(cs.bv_config, multiplicity, tolerance);
    else
        tables::Species_From_Atom_List(cs.bv_config, multiplicity);
    if (tables::BVS_Error()) {
        set_error(tables::BVS_Error_Message());
        return;
    }

    crystal::Clear_Geometry_Error();
    crystal::Alloc_Coordination_Arrays(atoms, multiplicity, cs.dmax, cs.max_coor);
    if (crystal::Geometry_Error()) {
        set_error(crystal::Geometry_Error_Message());
        return;
    }

    // The bond-valence costs read the d0 and B0 pair tables, which the
    // bond-valence (not the bond-valence-energy) fill makes.
    if (cs.icost[ci::Cost_Bond_Valence] != 0 || cs.icost[ci::Cost_Bvs_Coulomb] != 0) {
        tables::Clear_BVS_Error();
        tables::Fill_BVS_Pair_Table(cs.bv_config);
        if (tables::BVS_Error()) {
            set_error(tables::BVS_Error_Message());
            return;
        }
    }
}

bool Check_Cost_Divisors(std::string& message) {
    const Cost_Setup& cs = cost_setup();
    const Observation_State& obs = observation_state();
    const Refcode_Module& rc = refcode_module();
    message.clear();
    auto fail = [&](std::string text) {
        if (text.size() > Error_Text_Length) text.resize(Error_Text_Length);
        message = text;
        set_error(text);
        return false;
    };
    auto on = [&](int k) { return cs.icost[static_cast<std::size_t>(k)] != 0; };

    if ((on(ci::Cost_F2obs_F2cal) || on(ci::Cost_Fobs_Fcal) || on(ci::Cost_FoFc_Powder)) &&
        !(obs.sum_obs > 0.0f && std::isfinite(obs.sum_obs)))
        return fail(" Fatal Error: the sum of the observations is 0 => the observation costs cannot be scaled");

    auto sigma_zero = [](float s) { return !(std::fabs(s) > 0.0f) || !std::isfinite(s); };
    if (on(ci::Cost_Dis_Restr)) {
        const int n = std::min<int>(rc.Distance_Restraint_Count, static_cast<int>(rc.Distance_Restraints.size()));
        for (int i = 0; i < n; ++i)
            if (sigma_zero(rc.Distance_Restraints[static_cast<std::size_t>(i)].Sigma))
                return fail(" Fatal Error: distance restraint " + std::to_string(i + 1) +
                            " has sigma 0 => the restraint cost would divide by zero");
    }
    if (on(ci::Cost_Ang_Restr)) {
        const int n = std::min<int>(rc.Angle_Restraint_Count, static_cast<int>(rc.Angle_Restraints.size()));
        for (int i = 0; i < n; ++i)
            if (sigma_zero(rc.Angle_Restraints[static_cast<std::size_t>(i)].Sigma))
                return fail(" Fatal Error: angle restraint " + std::to_string(i + 1) +
                            " has sigma 0 => the restraint cost would divide by zero");
    }
    if (on(ci::Cost_Tor_Restr)) {
        const int n = std::min<int>(rc.Torsion_Restraint_Count, static_cast<int>(rc.Torsion_Restraints.size()));
        for (int i = 0; i < n; ++i)
            if (sigma_zero(rc.Torsion_Restraints[static_cast<std::size_t>(i)].Sigma))
                return fail(" Fatal Error: torsion restraint " + std::to_string(i + 1) +
                            " has sigma 0 => the restraint cost would divide by zero");
    }

    if (on(ci::Cost_Powder_Profile) || on(ci::Cost_Powder_WProfile)) {
        const int n = std::min<int>(obs.np_profile, static_cast<int>(obs.profile.size()));
        bool contributions = false;
        for (int i = 0; i < n; ++i) contributions = contributions || obs.profile[static_cast<std::size_t>(i)].nc > 0;
        if (!contributions)
            return fail(" Fatal Error: no profile point has a contributing reflection => the profile cannot be scaled");
        if (!(obs.sum_yobs > 0.0f && std::isfinite(obs.sum_yobs)))
            return fail(" Fatal Error: the sum of the observed profile intensities is 0 => the profile cannot be scaled");
        if (cs.profile_weighted) {
            const int np = rc.params.RefParam_Count;
            if (n - np <= 0)
                return fail(" Fatal Error: " + std::to_string(n) + " profile points for " + std::to_string(np) +
                            " parameters => the weighted profile cost needs more points than parameters");
            if (cs.weight_scheme == 1) {
                if (!(obs.mean_sigma2 > 0.0f && std::isfinite(obs.mean_sigma2)))
                    return fail(" Fatal Error: the mean variance of the profile is 0 => the weighted profile cost would divide by zero");
            } else if (cs.weight_scheme != 2) {
                for (int i = 0; i < n; ++i) {
                    const float s2 = obs.profile[static_cast<std::size_t>(i)].sigma2;
                    if (!(s2 > 0.0f && std::isfinite(s2)))
                        return fail(" Fatal Error: profile point " + std::to_string(i + 1) +
                                    " has variance 0 => the weighted profile cost would divide by zero");
                }
            }
        }
    }
    return true;
}

bool Check_Param_Ranges(int nalgor, std::string& message) {
    const RefParam_List& p = refcode_module().params;
    message.clear();
    const int n = std::min<int>(p.RefParam_Count, static_cast<int>(std::min(p.Param_Bounds.size(), p.Param_Name.size())));
    for (int i = 0; i < n; ++i) {
        const auto& [low, high, step] = p.Param_Bounds[static_cast<std::size_t>(i)];
        const std::string name(core::trim(p.Param_Name[static_cast<std::size_t>(i)]));
        if (!(low < high)) {
            const auto value = [](float v) { return std::string(core::trim(core::fmt_fixed(v, 12, 5))); };
            message = " Fatal Error: the parameter " + name + " has an empty range (from " + value(low) + " to " +
                      value(high) + ") => the search cannot move it";
            return false;
        }
        if (nalgor > 0 && !(std::fabs(step) > 0.0f)) {
            message = " Fatal Error: the parameter " + name + " has a step of 0 => the search cannot move it";
            return false;
        }
    }
    return true;
}

}  // namespace kestrel::coolsearch
