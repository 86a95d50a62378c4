// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/tables/bv_sums.hpp"

#include "kestrel/tables/bv_pairs.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/coordination.hpp"

#include <cmath>
#include <string>

namespace kestrel::tables {
namespace {

using core::fixed;
using core::put_text;

// Fw.d, or w asterisks for a value that is not finite.
void put_real(std::string& out, float x, int w, int d) {
    if (!std::isfinite(x)) {
        out.append(static_cast<std::size_t>(w), '*');
        return;
    }
    core::put_fixed(out, x, w, d);
}

// A standard deviation scaled to an integer, halves upward, in Iw (asterisks
// when it does not fit or is not finite).
void put_sigma(std::string& out, float scaled, int w) {
    // Adding 0.5 before the floor rounds 12.5 to 13 and 12.4 to 12. A NaN or infinite input passes
    // through floor unchanged and is caught below.
    const float r = std::floor(scaled + 0.5f);
    // This test has to come before the cast, because converting a NaN, an infinity or an
    // out-of-range float to an integer is undefined behaviour.
    if (!std::isfinite(r) || std::fabs(r) > 1.0e9f) {
        out.append(static_cast<std::size_t>(w), '*');
        return;
    }
    core::put_int(out, static_cast<long long>(r), w);
}

void put_int(std::string& out, long long v, int w) { core::put_int(out, v, w); }

std::string label4(const crystal::Atom_Record& a) { return fixed(a.Label, 4); }

// The order must match gii_units and the gii array at the end of Calc_BVS_Records, since one index
// picks the heading, the value and the unit.
const char* const gii_heads[4] = {
    " =>  Old Global Instability Index (  GII=SQRT{SUM{|BVS-abs(q)|^2}/Num_Atoms} ) =",
    " =>  Normalized   GII(a)=       SUM {|BVS-abs(q)|  *mult}       /N_Atoms_UCell =",
    " =>  Normalized   GII(b)=       SUM {|BVS-abs(q)|  *mult/abs(q)}/N_Atoms_UCell =",
    " =>  Normalized   GII(c)= SQRT{ SUM {|BVS-abs(q)|^2*mult}       /N_Atoms_UCell}=",
};
// The third index is a percentage because its terms are built from dev, which already carries the
// factor 100. The other three are scaled by 100 at the end.
const char* const gii_units[4] = {" /100", " /100", " %", " /100"};

const char* const hyphens =
    "    -------------------------------------------------------------------";

}  // namespace

// The error follows from the derivative of the exponential, |ds/dd| = s/b0, so only the
// uncertainty of d enters, not that of d0 or b0. With d0 = 1.967, b0 = 0.37, d = 2.337 and sigma_d
// = 0.01, s is exp(-1) = 0.368 and sigma_s is about 0.0099. b0 must not be zero.
void Bond_Valence_Term(float d0, float b0, float d, float sigma_d, float& s, float& sigma_s) {
    s = std::exp((d0 - d) / b0);
    sigma_s = s * sigma_d / b0;
}

// Trailing blanks are cut before the suffix is added, so a code of "abc" padded with blanks gives
// "abc_sum.bvs".
std::string BVS_Summary_File_Name(std::optional<std::string_view> file_code) {
    if (!file_code) return "summary.bvs";
    return std::string(core::trim_right(*file_code)) + "_sum.bvs";
}

// Builds the full listing and the one-row-per-atom summary in memory, without touching a file. The
// shared Coordination_Tables must already be filled for this same config, because atom i here is
// taken to be atom i there. On refusal the error is set and both lists stay empty, which Calc_BVS
// uses as its sign to stop; any other path leaves a non-empty listing.
void Calc_BVS_Records(const Atom_Config_List& config, std::vector<std::string>& listing,
                      std::vector<std::string>& summary, std::optional<int> user_count,
                      std::optional<std::span<const std::string>> user_lines,
                      std::optional<std::string_view> file_code) {
    Clear_BVS_Error();
    listing.clear();
    summary.clear();
    // Nothing is produced that would hold a division by zero.
    if (config.Atom_Count < 1 || config.Atoms.size() < static_cast<std::size_t>(config.Atom_Count)) {
        Set_BVS_Error(" No atoms: bond-valence sums cannot be calculated");
        return;
    }
    // The negated comparison also refuses a NaN total, which a plain "<= 0" test would let
    // through. Three of the four indices divide by this total.
    if (!(config.Total_Atoms > 0.0f)) {
        Set_BVS_Error(
            " The number of atoms in the cell is not above 0: bond-valence sums cannot be calculated");
        return;
    }
    // Tolerance is a percentage, so 15 becomes 0.15. A zero, tiny or negative setting falls back
    // to 20 percent.
    float t = config.Tolerance / 100.0f;
    if (t <= 0.001f) t = 0.2f;

    auto& L = listing;
    L.emplace_back();
    L.emplace_back("  ------------------------------------------------");
    L.emplace_back("  {--- BOND-VALENCE AND POLYHEDRA DISTORTIONS ---}");
    L.emplace_back("  ------------------------------------------------");
    L.emplace_back();
    L.emplace_back(" Bond-Valence parameters (d0,B0) for Zachariasen formula:  s= exp{(d0-d)/B0}");
    L.emplace_back(user_count ? "   (read from external conditions)"
                              : "   (data read from internal table)");
    L.emplace_back();

    // User parameters must be in place before the type table below is printed and before any bond
    // is evaluated, since both read BVS_D0 and BVS_B0.
    if (user_count && user_lines) Apply_User_BVS_Params(config, *user_count, *user_lines);

    // The count is cut to what both arrays hold, so a species number from 1 to n_species is a
    // valid index for the names as well as the radii.
    const int n_species = std::min<int>(config.Species_Count, static_cast<int>(
                                            std::min(config.Species.size(), config.Eff_Radius.size())));
    // Species numbers are 1-based throughout, hence the shift by one here and in radius.
    auto species = [&](int s) { return fixed(config.Species[static_cast<std::size_t>(s - 1)], 4); };
    auto radius = [&](int s) { return config.Eff_Radius[static_cast<std::size_t>(s - 1)]; };
    // Species are ordered with the cations first and the anions after them. With two cations among
    // three species the pairs listed are (1,3) and (2,3).
    for (int i = 1; i <= std::min(config.Cation_Count, n_species); ++i) {
        for (int j = config.Cation_Count + 1; j <= n_species; ++j) {
            std::string r = "   Type";
            put_int(r, i, 3);
            r += ": " + species(i) + " with type";
            put_int(r, j, 3);
            r += ": " + species(j) + " d0=";
            put_real(r, BVS_D0()(i, j), 6, 3);
            r += "    B0=";
            put_real(r, BVS_B0()(i, j), 6, 3);
            r += "   => Reference: ";
            const int ref = BV_Ref_Index()(i, j);
            // A reference number outside the table falls back to entry 0, so the text look-up
            // stays within bounds.
            const int k = ref >= 0 && ref < BV_Reference_Count ? ref : 0;
            r += core::trim_right(BV_Reference_Texts[static_cast<std::size_t>(k)]);
            L.push_back(std::move(r));
            // r was moved from just above; assigning a whole new string gives it a known value
            // again before anything is appended.
            r = "   Cation (Eff. radius): " + species(i) + "(";
            put_real(r, radius(i), 6, 3);
            r += ")      Anion  (Eff. radius): " + species(j) + "(";
            put_real(r, radius(j), 6, 3);
            r += ")";
            L.push_back(std::move(r));
            L.emplace_back();
        }
    }

    auto& F = summary;
    F.emplace_back(" Summary of bond-valence sums written by Kestrel Calc_BVS, version 1.0");
    F.emplace_back(file_code ? "  Title: Summary of Bond-Valence calculations for file: " +
                                   std::string(core::trim_right(*file_code)) + ".gni"
                             : std::string("  Title: Summary of Bond-Valence calculations "));
    F.emplace_back("   Atom      Coord  D_aver Sigm   Distort(x10-4)    Valence    BVSum(Sigma)");

    const crystal::Coordination_Data& ct = crystal::Coordination_Tables();
    // Guards radius and the parameter look-ups, which do no range check here before indexing by
    // species number.
    auto valid_species = [&](int s) { return s >= 1 && s <= n_species; };
    float e0 = 0.0f, ea = 0.0f, eb = 0.0f, ec = 0.0f;
    for (int i = 0; i < config.Atom_Count; ++i) {
        const crystal::Atom_Record& a = config.Atoms[static_cast<std::size_t>(i)];
        L.emplace_back();
        L.emplace_back();
        L.emplace_back(hyphens);
        std::string r = " => Bond-valence and coordination of atom: " + label4(a) + " occupancy: ";
        put_real(r, a.Free_Values[0], 6, 3);
        r += "(";
        // The sigma is printed in units of the last decimal shown: an occupancy of 0.850 with
        // sigma 0.012 shows 12 in the parentheses. The factor 1000 therefore belongs to the three
        // decimals above, and 10000 goes with the distances' four.
        put_sigma(r, 1000.0f * a.Free_Values[1], 3);
        r += ")";
        L.push_back(std::move(r));
        L.emplace_back(hyphens);
        L.emplace_back();

        // An atom of zero charge counts as positive here and in the neighbour test, so it can bond
        // to anions but not to cations.
        const bool negative = a.Charge < 0.0f;
        const int c = a.Indices[0];
        // last keeps the species of the latest accepted neighbour; the predicted distance after
        // the loop takes its parameters from it.
        int nb = 0, last = 0;
        float sum_d = 0, sum_d2 = 0, sum_sd2 = 0, sum_o = 0, sum_v = 0, sum_v2 = 0, sum_sv2 = 0;
        // An atom beyond the coordination tables, or one with an unusable species, gets no
        // neighbours and is reported as non-coordinated. The cap at Max_Neighbours keeps j within
        // the atom's share of the slots.
        const int n_neigh = i < ct.Atom_Count && valid_species(c)
                                ? std::min(ct.Neighbour_Count[static_cast<std::size_t>(i)], ct.Max_Neighbours)
                                : 0;
        for (int j = 0; j < n_neigh; ++j) {
            const std::size_t slot = ct.slot(j, i);
            const int k = ct.Neighbour_Atom[slot];
            // Neighbour numbers are 1-based, and one outside the atom list is skipped before it is
            // used as an index.
            if (k < 1 || k > config.Atom_Count) continue;
            const crystal::Atom_Record& b = config.Atoms[static_cast<std::size_t>(k - 1)];
            // Bonds are formed between opposite signs of charge, so contacts between two cations
            // or two anions add nothing to the sums.
            if ((b.Charge < 0.0f) == negative) continue;
            const int sn = b.Indices[0];
            if (!valid_species(sn)) continue;
            const float d = ct.Neighbour_Dist[slot];
            const float sd = ct.Neighbour_Dist_Sigma[slot];
            // With radii 0.65 and 1.35 and t = 0.2 the limit is 2.0 * 1.2 = 2.4, so a contact at
            // 2.3 is kept and one at 2.5 is dropped.
            if (d > (radius(c) + radius(sn)) * (1.0f + t)) continue;
            float s = 0, ss = 0;
            // The centre's species comes first in the index pair, so the parameter tables are read
            // in both orders over a run with cation and anion centres.
            Bond_Valence_Term(BVS_D0()(c, sn), BVS_B0()(c, sn), d, sd, s, ss);
            const float o = b.Free_Values[0];
            // A partly occupied neighbour contributes in proportion: s = 0.5 at occupancy 0.5 adds
            // 0.25. Summing the occupancies likewise gives the effective coordination number.
            const float v = s * o;
            ++nb;
            last = sn;
            sum_d += d;
            sum_d2 += d * d;
            sum_sd2 += sd * sd;
            sum_o += o;
            sum_v += v;
            sum_v2 += v * v;
            // Errors are added in quadrature, which treats the bonds as independent; the root is
            // taken after the loop.
            sum_sv2 += (ss * o) * (ss * o);
            r = " (" + label4(a) + ")-(" + label4(b) + ") :";
            put_real(r, d, 8, 4);
            r += "(";
            put_sigma(r, 10000.0f * sd, 4);
            r += ")  ";
            put_real(r, v, 6, 3);
            r += "(";
            put_sigma(r, 1000.0f * ss * o, 3);
            r += ")";
            L.push_back(std::move(r));
        }
        // Leaving here avoids dividing by nb = 0 below. The atom gets no summary row and adds
        // nothing to the indices, though it still counts in the Atom_Count divisor of the first
        // one.
        if (nb == 0) {
            L.emplace_back("  => Warning!! atom: " + fixed(a.Label, 20) + " is non-coordinated");
            L.emplace_back("     Increase the tolerance factor for ionic radii");
            continue;
        }
        const float n = static_cast<float>(nb);
        const float mean_d = sum_d / n;
        // Four bonds with sigma 0.002 each give sqrt(4 * 0.000004) / 4 = 0.001.
        const float s_mean_d = std::sqrt(sum_sd2) / n;
        // The mean square over the squared mean, less one, is zero for equal distances. For 1.9
        // and 2.1 it is 4.01 / 4.00 - 1 = 0.0025, shown as 25 in units of 1e-4.
        const float distortion = ((sum_d2 / n) / (mean_d * mean_d) - 1.0f) * 10000.0f;
        const float sv = std::sqrt(sum_sv2);
        const float q = a.Charge;
        // Bond valences are positive for anions too, so the sum is compared with the size of the
        // charge. A positive r1 means overbonding.
        const float r1 = sum_v - std::fabs(q);
        const float dev = 100.0f * std::fabs(r1 / q);
        // This is the spread of the valences about their mean: 0.4 and 0.6 give sqrt(0.26 - 0.25)
        // = 0.1. For equal valences rounding can make the difference slightly negative, and fabs
        // keeps the root from returning NaN.
        const float r2 = std::sqrt(std::fabs(sum_v2 / n - (sum_v / n) * (sum_v / n)));
        // The charge is shared over the effective coordination number, so a charge of 4 over six
        // full neighbours gives 0.667.
        const float S = std::fabs(q) / sum_o;
        // Solves the formula of Bond_Valence_Term for the distance. With d0 = 1.815, b0 = 0.37 and
        // S = 0.667 the result is 1.815 + 0.150 = 1.965. It uses one species' parameters, hence
        // the closing note in the listing about neighbours of a single species.
        const float D = BVS_D0()(c, last) - BVS_B0()(c, last) * std::log(S);
        // The number of atoms this site puts in the cell: multiplicity 4 at occupancy 0.5 weighs
        // 2.
        const float w = static_cast<float>(a.Mult) * a.Free_Values[0];
        // e0 is left unweighted because it is averaged over the listed atoms, while the other
        // three are weighted by w and divided by the atoms in the cell.
        e0 += r1 * r1;
        ea += std::fabs(r1) * w;
        eb += dev * w;
        ec += r1 * r1 * w;

        L.emplace_back();
        r = " Coordination number: ";
        put_int(r, nb, 5);
        r += "      Eff.Coor. number: ";
        put_real(r, sum_o, 5, 2);
        r += "  for atom: " + label4(a);
        L.push_back(std::move(r));
        r = " Average distance  :";
        put_real(r, mean_d, 8, 4);
        r += "(";
        put_sigma(r, 10000.0f * s_mean_d, 4);
        r += ")  Distortion:  ";
        put_real(r, distortion, 8, 3);
        r += " xE-04";
        L.push_back(std::move(r));
        r = " Predicted distance:";
        put_real(r, D, 8, 4);
        r += "        Single bond-valence S=";
        put_real(r, S, 6, 3);
        L.push_back(std::move(r));
        r = "                                      Valence: ";
        put_real(r, q, 8, 3);
        L.push_back(std::move(r));
        r = "                                         Sums: ";
        put_real(r, sum_v, 8, 3);
        r += "(";
        put_sigma(r, 1000.0f * sv, 3);
        r += ")";
        L.push_back(std::move(r));
        r = " Deviation from the Valence Sum Rule (r1,%dev):";
        put_real(r, r1, 8, 3);
        put_real(r, dev, 8, 3);
        L.push_back(std::move(r));
        L.emplace_back(" {r1=Sumj(sij)-Vi, %dev=100abs(r1)/Vi} ");
        r = " Deviation from the Equal Valence Rule    (r2):";
        put_real(r, r2, 8, 3);
        L.push_back(std::move(r));
        L.emplace_back(" {r2=<sij-<sij>>rms}");

        // The field widths here line up with the column heading pushed to F before the loop, so
        // change the two together.
        r = "    " + label4(a) + "    ";
        put_real(r, sum_o, 6, 2);
        put_real(r, mean_d, 8, 4);
        r += "(";
        put_sigma(r, 10000.0f * s_mean_d, 4);
        r += ")";
        put_real(r, distortion, 14, 3);
        put_real(r, q, 12, 3);
        put_real(r, sum_v, 12, 3);
        r += "(";
        put_sigma(r, 1000.0f * sv, 3);
        r += ")";
        F.push_back(std::move(r));
    }

    L.emplace_back();
    L.emplace_back(" => Lines concerning predicted average distances and single");
    L.emplace_back("    bond-valence values, as well as the deviations from the");
    L.emplace_back("    Equal Valence Rule,  apply only to those central atoms");
    L.emplace_back("    having N coordination-atoms of the same chemical species. ");
    L.emplace_back("    (The term 'single bond-valence' refers to the valence value");
    L.emplace_back("    of a single bond for a regular polyhedron, so S=Valence/N)");
    L.emplace_back();
    L.emplace_back();
    L.emplace_back(" => The Old Global Instability Index (GII) is calculated with the atoms of the asymetric unit (Num_Atoms).");
    L.emplace_back("    The normalized GII(a,b,c) below are calculated using the sum over asymmetric unit but multiplying ");
    L.emplace_back("    differences by the multiplicity of the site. N_Atoms_UCell is the total number of atoms in the ");
    L.emplace_back("    conventional unit cell. In all cases the result of the different expressions is multiplied by 100.0");
    L.emplace_back();

    // For two atoms with r1 of 0.1 and -0.2, e0 is 0.05 and the first index is 100 * sqrt(0.025) =
    // 15.81.
    const float gii[4] = {100.0f * std::sqrt(e0 / static_cast<float>(config.Atom_Count)),
                          100.0f * ea / config.Total_Atoms, eb / config.Total_Atoms,
                          100.0f * std::sqrt(ec / config.Total_Atoms)};
    for (int k = 0; k < 4; ++k) {
        std::string g = gii_heads[k];
        put_real(g, gii[k], 7, 2);
        g += gii_units[k];
        // The line is copied into the listing first and moved into the summary second; the reverse
        // order would list an emptied string.
        L.push_back(g);
        F.push_back(std::move(g));
    }
}

// Runs Calc_BVS_Records, writes the summary to a file of its own and then sends the listing to the
// caller's unit. The unit must already be open for writing. Failures are reported through the BVS
// error state, as there is no return value.
void Calc_BVS(const Atom_Config_List& config, int unit, std::optional<int> user_count,
              std::optional<std::span<const std::string>> user_lines,
              std::optional<std::string_view> file_code) {
    std::vector<std::string> listing, summary;
    Calc_BVS_Records(config, listing, summary, user_count, user_lines, file_code);
    if (listing.empty()) return;  // refused; the error is set
    // The user lines' error, when any, is kept; a summary failure replaces it
    // only when none is set.
    const bool had_error = BVS_Error();
    const std::string name = BVS_Summary_File_Name(file_code);
    std::string cause;
    int lun = -1;
    core::Find_Free_Unit(lun);
    if (lun < 1) {
        cause = name + ": no free file unit";
    } else if (core::unit_open(lun, name, core::Open_Status::Replace, core::Open_Action::Write,
                               &cause) != 0) {
        // A non-empty cause is also the failure flag tested at the end, so an error without text
        // must be given one or it would pass unnoticed.
        if (cause.empty()) cause = name;
    } else {
        int st = 0;
        // Once a record fails the remaining ones are skipped, and st keeps the first failure.
        for (const std::string& line : summary)
            if (st == 0) st = core::unit_write_record(lun, line);
        if (st == 0) st = core::unit_flush(lun);
        if (st != 0) {
            // The text is fetched before the unit is closed, so it describes the failed write or
            // flush and not the close.
            cause = core::unit_last_error();
            if (cause.empty()) cause = name;
            core::unit_close(lun, false);
        } else if (core::unit_close(lun) != 0) {
            cause = core::unit_last_error();
            if (cause.empty()) cause = name;
        }
    }
    if (!cause.empty() && !had_error)
        Set_BVS_Error(" The bond-valence summary file cannot be written: " + cause);
    // The listing goes out even when the summary file failed, so the results still reach the
    // caller.
    for (const std::string& line : listing) core::unit_write_record(unit, line);
}

}  // namespace kestrel::tables
