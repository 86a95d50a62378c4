// SPDX-License-Identifier: GPL-3.0-or-later
// Pair parameter tables over a structure's species, filled from the built-in
// bond-valence, soft bond-valence, oxide Morse and ion tables.
#include "kestrel/tables/bv_pairs.hpp"

#include "kestrel/tables/tables_state.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/tables/ion_table.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace kestrel::tables {

// Entries 1..32 are the references a ... af of Brown's accumulated table (the
// number of a reference id read as base-26 digits a = 1); that list has no "ad".
// 33..35 are the sources of the soft bond-valence and Morse parameter sets.
constexpr std::array<std::string_view, BV_Reference_Count> BV_Reference_Texts = {
    "Unknown",
    "Brown and Altermatt, (1985), Acta Cryst. B41, 244-247 (empirical)",
    "Brese and O'Keeffe, (1991), Acta Cryst. B47, 192-197 (extrapolated)",
    "Adams, 2001, Acta Cryst. B57, 278-287 (includes second neighbours)",
    "Hu et al. (1995) Inorg. Chim. Acta, 232, 161-165.",
    "I.D.Brown Private communication",
    "Brown et al. (1984) Inorg. Chem. 23, 4506-4508",
    "Palenik (1997) Inorg. Chem. 36 4888-4890",
    "Kanowitz and Palenik (1998) Inorg. Chem. 37 2086-2088",
    "Wood and Palenik (1998) Inorg. Chem. 37 4149-4151",
    "Liu and Thorp (1993) Inorg. Chem. 32 4102-4105",
    "Palenik (1997) Inorg. Chem. 36 3394-3397",
    "Shields, Raithby, Allen and Motherwell (2000) Acta Cryst.B56, 455-465",
    "Chen, Zhou and Hu (2002) Chinese Sci. Bul. 47, 978-980.",
    "Kihlbourg (1963) Ark. Kemi 21 471; Schroeder 1975 Acta Cryst. B31, 2294",
    "Allmann (1975) Monatshefte Chem. 106, 779",
    "Zachariasen (1978) J.Less Common Metals 62, 1",
    "Krivovichev and Brown (2001) Z. Krist. 216, 245",
    "Burns, Ewing and Hawthorne (1997) Can. Miner. 35,1551-1570",
    "Garcia-Rodriguez, et al. (2000) Acta Cryst. B56, 565-569",
    "Mahapatra et al. (1996) J. Amer.Chem. Soc. 118, 11555",
    "Wood and Palenik (1999) Inorg. Chem. 38, 1031-1034",
    "Wood and Palenik (1999) Inorg. Chem. 38, 3926-3930",
    "Wood, Abboud, Palenik and Palenik (2000) Inorg. Chem. 39, 2065-2068",
    "Tytko, Mehnike and Kurad (1999) Structure and Bonding 93, 1-66",
    "Gundemann, et al.(1999) J. Phys. Chem. A 103, 4752-4754",
    "Zocchi (2000) Solid State Sci. 2 383-387",
    "Jensen, Palenik and Tiekiak (2001) Polyhedron 20, 2137",
    "Roulhac and Palenik (2003) Inorg. Chem. 42, 118-121",
    "Holsa et al.(2002) J.Solid State Chem 165, 48-55",
    "Unknown (reference ad of the accumulated table, not in its list)",
    "Trzesowska, Kruszynski & Bartezak (2004) Acta Cryst. B60, 174-178",
    "Locock & Burns (2004) Z.Krist. 219, 267-271",
    "Adams & Rao (2011) Phys. Status Solidi A 208, 1746-1753",
    "Chen & Adams (2017) IUCrJ 4, 614-625",
    "Chen, Wong & Adams (2019) Acta Cryst. B75, 18-33",
};

namespace {

// Runs at compile time. A row lost from the list leaves the last array elements as empty views, so
// the emptiness test catches a short list as well as a blank text.
constexpr bool reference_texts_fit() {
    for (std::string_view t : BV_Reference_Texts)
        if (t.empty() || t.size() > 80) return false;
    return true;
}
static_assert(reference_texts_fit(), "reference texts hold 1 to 80 characters");
// Index 0 has to stay the unknown entry, because new tables and pairs taken from user lines carry
// reference number 0.
static_assert(BV_Reference_Texts[0] == "Unknown");

// Starting B0 of each pair in a new bond-valence table; it remains in force when a user line gives
// D0 alone.
constexpr float bvs_b0_default = 0.37f;

// The pair tables: module state of the bond-valence pair parameters.
BV_Pairs_State& bv_pairs_state() noexcept { return tables_state().bv_pairs; }

// Species symbols are compared at a fixed width of four characters, so "O-2" becomes "O-2 " with a
// trailing blank.
std::string symbol4(std::string_view species) { return core::fixed(species, 4); }
std::string Upper_Case4(std::string_view word) { return core::Upper_Case(core::fixed(word, 4)); }

// The checks common to both fills; true when the tables may be (re)created.
bool species_usable(const Atom_Config_List& config) {
    // Runs before a fill touches the pair tables, so a rejected configuration leaves the earlier
    // tables as they were.
    const int n = config.Species_Count;
    if (n == 0) {
        Set_BVS_Error(" The number of different species is zero, tables cannot be set");
        return false;
    }
    // The fills take species 1 to Cation_Count as cations and the rest up to Species_Count as
    // anions, so the two counts must add up exactly. Two cations and one anion need a
    // Species_Count of 3. The sign tests stop sums such as 4 + (-1) = 3 from passing, and the size
    // test keeps the indexing inside the list, which may be longer than the count.
    if (n < 0 || config.Cation_Count < 0 || config.Anion_Count < 0 ||
        config.Cation_Count + config.Anion_Count != n ||
        config.Species.size() < static_cast<std::size_t>(n)) {
        Set_BVS_Error(" The species counts do not match the species list, tables cannot be set");
        return false;
    }
    return true;
}

void cation_missing(std::string_view species) {
    Set_BVS_Error(" Cation not found on the internal list: " + symbol4(species));
}
void anion_missing(std::string_view species) {
    Set_BVS_Error(" Anion not found on the internal list: " + symbol4(species));
}
// The column is a zero-based index into BV_Anion_List, so callers must have ruled out -1 first.
// Both symbols are trimmed before joining: "NA+1" with a column holding "O-2 " ends the message in
// "NA+1-O-2".
void pair_missing(std::string_view cation, int column) {
    Set_BVS_Error(" Bond-Valence parameters not found for pair: " +
                  std::string(core::trim_right(symbol4(cation))) + "-" +
                  std::string(core::trim_right(BV_Anion_List[static_cast<std::size_t>(column)])));
}

}  // namespace

// These accessors hand out references to the module state itself, not copies. A later fill, user
// line or Free_BV_Pair_Tables changes what a kept reference shows.
const BV_Square_Table<float>& BVS_D0() noexcept { return bv_pairs_state().bvs_d0; }
const BV_Square_Table<float>& BVS_B0() noexcept { return bv_pairs_state().bvs_b0; }
const BV_Square_Table<float>& BVEL_Nc() noexcept { return bv_pairs_state().bvel_nc; }
const BV_Square_Table<float>& BVEL_R0() noexcept { return bv_pairs_state().bvel_r0; }
const BV_Square_Table<float>& BVEL_Rcut() noexcept { return bv_pairs_state().bvel_rcut; }
const BV_Square_Table<float>& BVEL_D0() noexcept { return bv_pairs_state().bvel_d0; }
const BV_Square_Table<float>& BVEL_Rmin() noexcept { return bv_pairs_state().bvel_rmin; }
const BV_Square_Table<float>& BVEL_Alpha() noexcept { return bv_pairs_state().bvel_alpha; }
// Shared by the bond-valence and the Morse fills: each recreates it, so it describes the pairs of
// whichever fill ran last.
const BV_Square_Table<int>& BV_Ref_Index() noexcept { return bv_pairs_state().ref_index; }

// Drops the bond-valence, Morse and reference tables together by assigning a default state.
void Free_BV_Pair_Tables() noexcept { bv_pairs_state() = BV_Pairs_State{}; }

namespace {

// The user lines of a fill; absent when the caller gave none.
using User_Lines = std::optional<std::span<const std::string>>;

// A cation that no searched table holds: apply the user lines when there are
// some; false when the fill must return.
bool cation_from_user(const Atom_Config_List& config, std::string_view cation,
                      const User_Lines& lines, bool energy) {
    // Lines that are absent differ from an empty list: an empty span still counts as given,
    // applies nothing and raises no error here.
    if (!lines) {
        cation_missing(cation);
        return false;
    }
    const int count = static_cast<int>(lines->size());
    if (energy)
        Apply_User_BVEL_Params(config, count, *lines);
    else
        Apply_User_BVS_Params(config, count, *lines);
    // The apply functions return nothing, so their outcome is read from the error state they set.
    return !BVS_Error();
}

// Recreates the D0, B0 and reference tables, then walks every cation against every anion. With
// use_soft a cation's soft row is preferred and the general table serves as fallback. The first
// error ends the fill, and the pairs stored up to then stay in the tables.
void fill_bvs(const Atom_Config_List& config, const User_Lines& lines, bool use_soft) {
    if (!species_usable(config)) return;
    const int n = config.Species_Count;
    const int ncat = config.Cation_Count;
    BV_Pairs_State& st = bv_pairs_state();
    // Fresh n by n tables discard the previous fill. The loops below write cation-anion pairs, so
    // cation-cation and anion-anion entries keep these starting values.
    st.bvs_d0 = BV_Square_Table<float>(n, 0.0f);
    st.bvs_b0 = BV_Square_Table<float>(n, bvs_b0_default);
    st.ref_index = BV_Square_Table<int>(n, 0);

    Load_BVS_Param_Table();
    if (use_soft) Load_Soft_BV_Table();
    for (int c = 1; c <= ncat; ++c) {
        const std::string cation = symbol4(config.Species[static_cast<std::size_t>(c - 1)]);
        const Soft_BV_Entry* soft = use_soft ? find_soft_bv_row(cation) : nullptr;
        // Exactly one of soft and row is set once the test below has passed; the inner loop relies
        // on this when it picks a branch.
        const BVS_Param_Entry* row = soft ? nullptr : find_bvs_param_row(cation);
        if (!soft && !row) {
            // The user lines may cover several cations and are applied as a whole; on success the
            // anion loop is skipped, since there is no table row to read for this cation.
            if (cation_from_user(config, cation, lines, false)) continue;
            return;
        }
        for (int a = ncat + 1; a <= n; ++a) {
            const std::string_view anion = config.Species[static_cast<std::size_t>(a - 1)];
            // One column number serves both kinds of row, and a negative value must not reach the
            // array accesses below.
            const int k = bv_anion_column(symbol4(anion));
            if (k < 0) {
                anion_missing(anion);
                return;
            }
            if (soft) {
                // An empty soft column holds B0 0: exp((R0 - d)/B0) would be infinite.
                if (!soft_bv_pair_listed(*soft, k)) {
                    pair_missing(cation, k);
                    return;
                }
                st.bvs_d0.set_pair(c, a, soft->R0[k]);
                st.bvs_b0.set_pair(c, a, soft->B0[k]);
                st.ref_index.set_pair(c, a, soft->Ref[k]);
            } else {
                st.bvs_d0.set_pair(c, a, row->d0[k]);
                st.bvs_b0.set_pair(c, a, row->B0[k]);
                st.ref_index.set_pair(c, a, row->Ref[k]);
            }
        }
    }
    // Releasing clears the loaded marks; the pair tables hold their own values and do not depend
    // on them.
    Free_BVS_Param_Table();
    if (use_soft) Free_Soft_BV_Table();
}

}  // namespace

// Without user lines, a cation that is in none of the searched tables is an error.
void Fill_BVS_Pair_Table(const Atom_Config_List& config, bool use_soft) {
    fill_bvs(config, std::nullopt, use_soft);
}
// With user lines, such a cation is handed to Apply_User_BVS_Params instead; the lines are not
// consulted when every cation has a row.
void Fill_BVS_Pair_Table(const Atom_Config_List& config, std::span<const std::string> user_lines,
                         bool use_soft) {
    fill_bvs(config, user_lines, use_soft);
}

namespace {

// The field order matters: the oxide rows and the user numbers fill this struct by position, so
// swapping two floats here would silently swap parameters.
struct Morse_Pair {
    float nc, r0, rcut, d0, rmin, alpha;
    int ref;
};

// Both sources of Morse parameters and the user lines store through this function, which keeps the
// six tables and the reference number of a pair in step.
void store_bvel_pair(BV_Pairs_State& st, int c, int a, const Morse_Pair& p) {
    st.bvel_nc.set_pair(c, a, p.nc);
    st.bvel_r0.set_pair(c, a, p.r0);
    st.bvel_rcut.set_pair(c, a, p.rcut);
    st.bvel_d0.set_pair(c, a, p.d0);
    st.bvel_rmin.set_pair(c, a, p.rmin);
    st.bvel_alpha.set_pair(c, a, p.alpha);
    st.ref_index.set_pair(c, a, p.ref);
}

// Morse parameters of a listed soft pair (single precision throughout).
Morse_Pair soft_morse(const Soft_BV_Entry& row, int k, const Ion_Property_Entry& cat,
                      const Ion_Property_Entry& an) {
    Morse_Pair p{};
    p.r0 = row.R0[k];
    const float b = row.B0[k];
    // A coordination number below 0.1 counts as not given and is replaced by 6, which also keeps
    // the logarithm below from dividing by zero.
    p.nc = row.Nc[k] < 0.1f ? 6.0f : row.Nc[k];
    p.rcut = row.Rcut[k];
    p.ref = row.Ref[k];
    // Needs a nonzero B0; the caller tests that the pair is listed before it calls this function.
    p.alpha = 1.0f / b;
    const float vc = static_cast<float>(cat.Charge);
    // With R0 1.5, B0 0.5, a softness difference of 0.1, charge 1 and nc 6, the factor is 0.94135
    // and the first term 1.412. The logarithm of 1/6 is -1.792, so subtracting 0.5 times it adds
    // 0.896 and rmin becomes about 2.308.
    p.rmin = p.r0 * (0.9185f + 0.2285f * std::fabs(cat.Softness - an.Softness)) -
             b * std::log(vc / p.nc);
    // The anion charge is negative, so its absolute value is taken to keep the product positive
    // for the square root below.
    const int charges = cat.Charge * std::abs(an.Charge);
    const float quanta = std::sqrt(static_cast<float>(cat.Quantum_Number * an.Quantum_Number));
    // Continuing that example with charges 1 and -2 and both quantum numbers 2, quanta is 2. A
    // Block of 1 or less gives 14.4 * 0.25 * 2 / (2 * 2 * 2.308), about 0.78. A higher Block takes
    // the root of the charge product and drops the factor 2, giving about 1.10.
    if (cat.Block <= 1)
        p.d0 = 14.4f * b * b * static_cast<float>(charges) / (quanta * 2.0f * p.rmin);
    else
        p.d0 = 14.4f * b * b * std::sqrt(static_cast<float>(charges)) / (quanta * p.rmin);
    return p;
}

// Catches what the formulas can produce from odd table values: a cation charge of 0 makes the
// logarithm and so rmin infinite, and a negative one gives NaN. A zero or negative rmin is refused
// too, as it would make d0 infinite or turn its sign.
bool morse_usable(const Morse_Pair& p) {
    return std::isfinite(p.nc) && std::isfinite(p.r0) && std::isfinite(p.rcut) &&
           std::isfinite(p.d0) && std::isfinite(p.rmin) && std::isfinite(p.alpha) &&
           p.rmin > 0.0f;
}

// Recreates the six Morse tables and the reference table, then fills each cation-anion pair. Soft
// mode derives the parameters from a soft row and two ion entries; otherwise they are copied from
// the oxide table. Unlike fill_bvs, soft mode has no fallback to the other table.
void fill_bvel(const Atom_Config_List& config, const User_Lines& lines, bool use_soft) {
    if (!species_usable(config)) return;
    const int n = config.Species_Count;
    const int ncat = config.Cation_Count;
    BV_Pairs_State& st = bv_pairs_state();
    for (auto* t : {&st.bvel_nc, &st.bvel_r0, &st.bvel_rcut, &st.bvel_d0, &st.bvel_rmin,
                    &st.bvel_alpha})
        *t = BV_Square_Table<float>(n, 0.0f);
    st.ref_index = BV_Square_Table<int>(n, 0);

    if (use_soft) {
        // The ion table supplies the charge, softness, quantum number and block that soft_morse
        // needs, so it is set up before the first find_ion.
        Set_Ion_Table();
        Load_Soft_BV_Table();
    } else {
        Load_BVEL_Oxide_Table();
    }
    for (int c = 1; c <= ncat; ++c) {
        const std::string cation = symbol4(config.Species[static_cast<std::size_t>(c - 1)]);
        const Soft_BV_Entry* soft = nullptr;
        const Ion_Property_Entry* cat_ion = nullptr;
        const BVEL_Oxide_Entry* oxide = nullptr;
        if (use_soft) {
            soft = find_soft_bv_row(cation);
            // A null cat_ion stands for either a missing soft row or a missing ion entry, so the
            // one test below covers both and soft is non-null after it.
            cat_ion = soft ? find_ion(cation) : nullptr;
            if (!cat_ion) {
                if (cation_from_user(config, cation, lines, true)) continue;
                return;
            }
        } else {
            oxide = find_bvel_oxide_row(cation);
            if (!oxide) {
                if (cation_from_user(config, cation, lines, true)) continue;
                return;
            }
        }
        for (int a = ncat + 1; a <= n; ++a) {
            const std::string anion = symbol4(config.Species[static_cast<std::size_t>(a - 1)]);
            if (!use_soft) {
                // The oxide table has parameters for O-2 alone. The literal needs its trailing
                // blank because symbol4 pads to four characters.
                if (anion != "O-2 ") {
                    anion_missing(anion);
                    return;
                }
                store_bvel_pair(st, c, a,
                                {oxide->Nc, oxide->R0, oxide->Rcut, oxide->D0, oxide->Rmin,
                                 oxide->alpha, oxide->Ref});
                continue;
            }
            const int k = bv_anion_column(anion);
            // The ion search is skipped for an unlisted anion, so a non-null an_ion also proves
            // that k is a valid column.
            const Ion_Property_Entry* an_ion = k < 0 ? nullptr : find_ion(anion);
            if (!an_ion) {
                anion_missing(anion);
                return;
            }
            // Must come before soft_morse, which divides by the B0 of this column.
            if (!soft_bv_pair_listed(*soft, k)) {
                pair_missing(cation, k);
                return;
            }
            const Morse_Pair p = soft_morse(*soft, k, *cat_ion, *an_ion);
            // Unusable results are reported like an absent pair, and nothing is stored for them.
            if (!morse_usable(p)) {
                pair_missing(cation, k);
                return;
            }
            store_bvel_pair(st, c, a, p);
        }
    }
    if (use_soft) {
        Free_Soft_BV_Table();
        Remove_Ion_Table();
    } else {
        Free_BVEL_Oxide_Table();
    }
}

// A finite number read in free format from a word cell ("1.5", "2", "1.5e0", "1.5D0").
std::optional<float> read_number(std::string_view word) {
    std::string w(core::trim(word));
    // std::from_chars does not know the Fortran exponent letter D, so "1.5D0" is turned into
    // "1.5e0" first.
    std::replace(w.begin(), w.end(), 'd', 'e');
    std::replace(w.begin(), w.end(), 'D', 'e');
    // std::from_chars also rejects a leading plus sign.
    if (!w.empty() && w.front() == '+') w.erase(0, 1);
    float v = 0.0f;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    // The whole word must be consumed, so "1.5x" fails. The finiteness test is needed because
    // from_chars accepts "inf" and "nan"; a value too large for float, such as "1e99", fails
    // through ec.
    if (w.empty() || ec != std::errc{} || end != w.data() + w.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The last species whose symbol equals the upper-cased first 4 characters of word; 0 if none.
int user_species(const Atom_Config_List& config, std::string_view word) {
    // Only the user's word is upper-cased. The species symbols are compared as stored, so they
    // must already be in upper case to match.
    const std::string key = Upper_Case4(word);
    int found = 0;
    // There is no early exit, so with duplicate symbols the highest species number is returned.
    for (int s = 1; s <= config.Species_Count; ++s)
        if (symbol4(config.Species[static_cast<std::size_t>(s - 1)]) == key) found = s;
    return found;
}

void apply_user(const Atom_Config_List& config, int user_count,
                std::span<const std::string> user_lines, bool energy) {
    // A line holds two symbols followed by numbers. The Morse form needs all six of Nc, R0, Rcut,
    // D0, Rmin and alpha, hence 8 words; the bond-valence form needs D0 and may add B0, hence at
    // least 3.
    const std::size_t cell_width = energy ? 12 : 10;
    const std::size_t cells = energy ? 9 : 5;
    const int required = energy ? 8 : 3;
    // A count larger than the span is cut to its size, and a negative count runs no lines at all.
    const int lines = std::min<long long>(user_count, static_cast<long long>(user_lines.size()));
    // Species numbers only within the list the configuration holds.
    const bool species_ok = config.Species_Count > 0 &&
                            config.Species.size() >= static_cast<std::size_t>(config.Species_Count);
    // The tables are written here but not created, so a fill must already have sized them for this
    // configuration.
    BV_Pairs_State& st = bv_pairs_state();
    std::vector<std::string> words(cells);
    for (int l = 0; l < lines; ++l) {
        // Blanking the cells for each line keeps words of a longer earlier line from showing up in
        // a shorter one.
        for (std::string& w : words) w = core::blanks(cell_width);
        int count = 0;
        core::Split_Words_Quoted(user_lines[static_cast<std::size_t>(l)], words, count);
        // Lines without words are skipped, not treated as errors.
        if (count <= 0) continue;
        if (count < required) {
            Set_BVS_Error(energy ? "Cation-Anion {Nc,R0,D0,Rmin,alpha} parameters must be provided"
                                 : "Cation-Anion D0,b parameters must be provided");
            return;
        }
        const int s1 = species_ok ? user_species(config, words[0]) : 0;
        const int s2 = species_ok ? user_species(config, words[1]) : 0;
        if (s1 == 0 || s2 == 0) {
            Set_BVS_Error("The given Cation or Anion cannot be found in the atom list");
            return;
        }
        // The two symbols may come in either order. Cations have the lower numbers, so with 2
        // cations among 3 species the numbers 3 and 1 give lo 1 and hi 3. If even lo is above
        // Cation_Count, neither symbol is a cation.
        const int lo = std::min(s1, s2), hi = std::max(s1, s2);
        if (lo > config.Cation_Count) {
            Set_BVS_Error("One of the given cations is not found in the atom list");
            return;
        }
        const int given = std::min<int>(count, static_cast<int>(cells));
        // Three words give one number and four give two; a fifth word is ignored in the
        // bond-valence form.
        const int numbers = energy ? 6 : std::min(given, 4) - 2;
        // Numbers are collected here before anything is stored, so a bad word never leaves a
        // half-written pair. Pairs from earlier lines stay stored.
        float v[6] = {};
        for (int i = 0; i < numbers; ++i) {
            const std::string_view w = words[static_cast<std::size_t>(i + 2)];
            const std::optional<float> x = read_number(w);
            // A B0 of 0 or below would make exp((d0 - d)/B0) infinite.
            if (!x || (!energy && i == 1 && *x <= 0.0f)) {
                Set_BVS_Error("Cation-Anion parameter is not a valid number: " +
                              std::string(core::trim(w)));
                return;
            }
            v[i] = *x;
        }
        if (energy) {
            store_bvel_pair(st, lo, hi, {v[0], v[1], v[2], v[3], v[4], v[5], 0});
        } else {
            st.bvs_d0.set_pair(lo, hi, v[0]);
            // Without a B0 word the value already in the table is kept.
            if (numbers > 1) st.bvs_b0.set_pair(lo, hi, v[1]);
            // The pair no longer comes from a published table, so its reference goes back to 0,
            // the "Unknown" text.
            st.ref_index.set_pair(lo, hi, 0);
        }
    }
}

}  // namespace

void Fill_BVEL_Pair_Table(const Atom_Config_List& config, bool use_soft) {
    fill_bvel(config, std::nullopt, use_soft);
}
void Fill_BVEL_Pair_Table(const Atom_Config_List& config, std::span<const std::string> user_lines,
                          bool use_soft) {
    fill_bvel(config, user_lines, use_soft);
}

// Fills call this for a cation they cannot find; it can also be called on its own after a fill to
// override single pairs.
void Apply_User_BVS_Params(const Atom_Config_List& config, int user_count,
                           std::span<const std::string> user_lines) {
    apply_user(config, user_count, user_lines, false);
}
void Apply_User_BVEL_Params(const Atom_Config_List& config, int user_count,
                            std::span<const std::string> user_lines) {
    apply_user(config, user_count, user_lines, true);
}

}  // namespace kestrel::tables
