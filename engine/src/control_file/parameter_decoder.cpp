// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter-name decoder: the inverse of the naming operations, used by
// the control-file editor to turn a typed name into the slot it designates.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/engine/control_file/parameter_names.hpp"
#include "pcr_lines.hpp"

namespace kestrel::engine {
namespace {

// Several words share a code because one atom slot is named differently according to the phase's
// settings; slot 6, for instance, may be C1_, Rx_, Rmom_ or Mr_. The trailing underscores are part
// of the match.
constexpr Parameter_Key atom_keys[] = {
    {"X_", 1},      {"Y_", 2},      {"Z_", 3},      {"Biso_", 4},   {"Occ_", 5},    {"C1_", 6},
    {"Rx_", 6},     {"Rmom_", 6},   {"Mr_", 6},     {"C2_", 7},     {"Ry_", 7},     {"RPhi_", 7},
    {"ThRGB_", 7},  {"Mi_", 7},     {"C3_", 8},     {"Rz_", 8},     {"RThet_", 8},  {"PhRGB_", 8},
    {"HChi_", 8},   {"C4_", 9},     {"Ix_", 9},     {"Imon_", 9},   {"Dm_In_", 9},  {"HPhi_", 9},
    {"C5_", 10},    {"Iy_", 10},    {"IPhi_", 10},  {"TheIn_", 10}, {"HThet_", 10}, {"C6_", 11},
    {"Iz_", 11},    {"IThet_", 11}, {"PhiIn_", 11}, {"Mphas_", 12}, {"X_RGB_", 12}, {"C7_", 13},
    {"bet11_", 13}, {"Y_RGB_", 13}, {"C8_", 14},    {"bet22_", 14}, {"Z_RGB_", 14}, {"C9_", 15},
    {"bet33_", 15}, {"ChRGB_", 15}, {"bet12_", 16}, {"bet13_", 17}, {"bet23_", 18}, {"FF", 19},
};
static_assert(std::size(atom_keys) == 48);
// For this row the code is not the slot: the number typed after FF is added to 18, so FF1 is slot
// 19.
constexpr int Form_Factor_Code = 19;

// Codes 1 to 13 are slots as they stand. Two words with the same code are the names of one slot
// under different pattern settings.
constexpr Parameter_Key pattern_keys[] = {
    {"Zero", 1},       {"SyCos", 2},    {"Dtt1", 2},    {"SySin", 3},     {"Dtt2", 3},       {"Ztherm", 4},
    {"Dtt1t", 5},      {"Dtt2t", 6},    {"Xcross", 7},  {"Wcross", 8},    {"Lambda", 9},     {"TOF_2Theta", 9},
    {"P0_mabs", 10},   {"Cp_mabs", 11}, {"Tau_mabs", 12}, {"Lambda_rat", 13}, {"Bck_", 14},
};
static_assert(std::size(pattern_keys) == 17);
// Background terms count from zero, so Bck_0 is slot 14 itself and Bck_3 is slot 17.
constexpr int Background_Code = 14;

// These words are matched at the start of the name and the longest match wins, so the order of
// rows matters just between words of equal length. Scale10 is therefore not taken for Scale1, nor
// Strain12 for Strain1.
constexpr Parameter_Key phase_keys[] = {
    {"Scale1", 1},    {"Scale", 1},     {"Scale2", 2},    {"Bover", 2},     {"Scale3", 3},    {"Sig-2", 3},
    {"U-left", 3},    {"U-cagl", 3},    {"Scale4", 4},    {"Sig-1", 4},     {"V-left", 4},    {"V-cagl", 4},
    {"Scale5", 5},    {"Sig-0", 5},     {"W-left", 5},    {"W-cagl", 5},    {"Cell_A", 6},    {"Cell_B", 7},
    {"Cell_C", 8},    {"Cell_D", 9},    {"Cell_E", 10},   {"Cell_F", 11},   {"Scale6", 12},   {"Or1", 12},
    {"Ext1", 13},     {"Or2", 13},      {"Ext2", 14},     {"Alpha0", 14},   {"Asym1", 14},    {"Ext3", 15},
    {"XTOF", 15},     {"X-left", 15},   {"X-tan", 15},    {"Ext4", 16},     {"YTOF", 16},     {"Y-left", 16},
    {"Y-cos", 16},    {"Ext5", 17},     {"ExtTOF", 17},   {"EtaPV", 17},    {"MPears", 17},   {"Ext6", 18},
    {"Strain1", 18},  {"Ext7", 19},     {"Strain2", 19},  {"Strain3", 20},  {"Strain4", 21},  {"Strain5", 22},
    {"Strain6", 23},  {"Strain7", 24},  {"Strain8", 25},  {"Strain9", 26},  {"Strain10", 27}, {"Strain11", 28},
    {"Strain12", 29}, {"Strain13", 30}, {"Strain14", 31}, {"Strain15", 32}, {"LorStr", 33},   {"Z1", 34},
    {"G-Size", 34},   {"Beta0", 35},    {"Asym2", 35},    {"Alpha1", 36},   {"Asym3", 36},    {"Beta1", 37},
    {"Asym4", 37},    {"Shift1", 38},   {"Shift2", 39},   {"Shift3", 40},   {"TOF_Abs1", 41}, {"SL_asym", 41},
    {"Shp1", 41},     {"TOF_Abs2", 42}, {"DL_asym", 42},  {"Shp2", 42},     {"U-Lam2", 43},   {"V-Lam2", 44},
    {"W-Lam2", 45},   {"Gam-2", 46},    {"U-Rght", 46},   {"Gam-1", 47},    {"V-Rght", 47},   {"Gam-0", 48},
    {"W-Rght", 48},   {"LStr", 49},     {"EtaRght0", 49}, {"LSiz", 50},     {"X-Rght", 50},   {"Z0", 51},
    {"L-Size", 51},   {"Size1", 51},    {"Size2", 52},    {"Size3", 53},    {"Size4", 54},    {"Size5", 55},
    {"Size6", 56},    {"Size7", 57},    {"Size8", 58},    {"Size9", 59},    {"Alph0t", 60},   {"Beta0t", 61},
    {"Alph1t", 62},   {"Beta1t", 63},   {"D2_Shf", 64},   {"D4_Shf", 70},   {"Shf", 64},      {"PO_MDol_", 85},
    {"PO_Frac_", 86}, {"phZero", 95},   {"phSyCos", 96},  {"phSySin", 97},  {"DHG2_ref", 98}, {"DHLo_ref", 99},
    {"Shft_ref", 100}, {"Scale7", 20},  {"Scale8", 21},   {"Scale9", 22},   {"Scale10", 23},  {"Scale11", 24},
    {"Scale12", 25},  {"Scale13", 26},  {"Scale14", 27},  {"Scale15", 28},  {"Scale16", 29},  {"Scale17", 30},
    {"Scale18", 31},  {"Scale19", 32},  {"Scale20", 33},  {"Scale21", 34},  {"Scale22", 36},  {"Scale23", 37},
    {"Scale24", 38},
};
static_assert(std::size(phase_keys) == 133);

// The numbered groups of phase slots whose names carry the member's number
// after the word: word, slot of member 1, step between members, members.
struct Numbered_Group {
    std::string_view word;
    // Member m has slot first + step * (m - 1). PO_MDOL_ and PO_FRAC_ interleave with step 2, so
    // their third members are 85 + 4 = 89 and 86 + 4 = 90.
    int first, step, members;
};
// The words are in upper case because they are compared with an upper-cased table word. SHF covers
// slots 64 to 84, the same range that D2_SHF (64 to 69) and D4_SHF (70 to 84) divide between them.
constexpr Numbered_Group numbered_groups[] = {
    {"SHF", 64, 1, 21}, {"D2_SHF", 64, 1, 6}, {"D4_SHF", 70, 1, 15}, {"PO_MDOL_", 85, 2, 5}, {"PO_FRAC_", 86, 2, 5},
};

// The position in this list is the offset within a reflection's five slots, so the order must
// agree with the one Phase_Parameter_Name uses. Each word is eight characters long, which the
// decoder relies on to find the reflection number.
constexpr std::string_view special_words[] = {"DHG2_REF", "DHLO_REF", "SHFT_REF", "DUS1_REF", "DYG2_REF"};

// Words are looked for in this many leading characters, and the labels of further parameters are
// cut to the same length before comparison.
constexpr std::size_t Upper_Key_Length = 30;

std::string upper(std::string_view s) { return core::Upper_Case(s); }

// A free-format integer from a part of the key (0-based begin, end
// exclusive); 0 on success, else the read's status (an empty field ends
// the text: -1; a malformed one 5010) and value untouched.
int convert(std::string_view key, std::ptrdiff_t begin, std::ptrdiff_t end, int& value) {
    if (begin < 0) begin = 0;
    if (end > static_cast<std::ptrdiff_t>(key.size())) end = static_cast<std::ptrdiff_t>(key.size());
    // This also catches a missing delimiter, since find gives -1 for an end that does not occur.
    if (end <= begin) return core::Iostat_End;
    const std::string text(key.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
    const std::size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return core::Iostat_End;
    const std::size_t e = text.find_last_not_of(' ');
    std::size_t i = b;
    if (text[i] == '+' || text[i] == '-') ++i;
    // A sign with no digits after it is malformed, not empty.
    if (i > e) return core::fmt_status_value;
    // Checking for digits first keeps list-directed forms such as "2*5" or "1,2" from being
    // accepted as a number.
    for (std::size_t k = i; k <= e; ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) return core::fmt_status_value;
    int v = 0;
    core::Fmt_Target t = &v;
    const int rc = core::list_read(text, std::span<const core::Fmt_Target>(&t, 1));
    // The field is known to hold text here, so a negative end-of-text status is turned into the
    // malformed one. Callers then see -1 just for an empty field.
    if (rc != 0) return rc > 0 ? rc : core::fmt_status_value;
    value = v;
    return 0;
}

// Positions are signed and absence is -1, so callers can compare and offset them without npos
// wrapping round.
std::ptrdiff_t find(std::string_view s, std::string_view what, std::size_t from = 0) {
    const std::size_t p = s.find(what, from);
    return p == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(p);
}

// The row whose (upper-cased, trimmed) word occurs in the text (anywhere, or
// at its start): the longest, the first of equally long ones; null if none.
const Parameter_Key* best_row(std::span<const Parameter_Key> rows, std::string_view text, bool at_start) {
    const Parameter_Key* best = nullptr;
    for (const Parameter_Key& row : rows) {
        const std::string w = upper(pcr_lines::trimmed(row.word));
        // The text must already be in upper case, because just the table word is converted here.
        const bool hit = at_start ? text.substr(0, w.size()) == w : text.find(w) != std::string_view::npos;
        // The strict comparison is what keeps the earlier of two equally long words.
        if (hit && (!best || w.size() > pcr_lines::trimmed(best->word).size())) best = &row;
    }
    return best;
}

void out_of_range(std::string_view key, const char* what, int number, int limit) {
    pcr_lines::Pcr_Lines::fail({" Parameter name " + std::string(key) + ": " + what + " number " +
                                    std::to_string(number) + " outside 1.." + std::to_string(limit)});
}

}  // namespace

std::span<const Parameter_Key> Atom_Parameter_Keys() { return atom_keys; }
std::span<const Parameter_Key> Pattern_Parameter_Keys() { return pattern_keys; }
std::span<const Parameter_Key> Phase_Parameter_Keys() { return phase_keys; }

// The markers in the name choose the kind: _pat alone is a pattern parameter (1), _ph alone an
// atom (2) or a propagation vector component (4), both a phase parameter (3), neither is not
// recognised. Status is 0 on success, 1 for an unrecognised name, 100 for a number outside the
// job's limits, and otherwise the status of a failed number read.
void Decode_Parameter_Name(const Engine_State& s, std::string_view key, Parameter_Designation& d, int& status) {
    d = {};
    status = 0;
    auto not_recognised = [&] {
        d = {};
        status = 1;
    };
    const std::string prefix(key.substr(0, 2));
    std::string upper_key = upper(key.substr(0, std::min(key.size(), Upper_Key_Length)));
    // Padding to a fixed length lets later searches start at column 8 even when the typed name is
    // shorter.
    upper_key.resize(Upper_Key_Length, ' ');
    // The markers are looked for in the key as typed, so they must be in lower case, while the
    // parameter words match in either case.
    const std::ptrdiff_t ipat = find(key, "_pat");
    const std::ptrdiff_t iph = find(key, "_ph");
    // The lower bound of 1 keeps the limit usable as a range even when the job states no phases;
    // the upper bound keeps a phase number inside the tables.
    const int nph = std::clamp(s.r.run.Nph, 1, NPHT);
    const int npatt = std::clamp(s.kept.header.NPATT, 1, NPATT);
    const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(key.size());

    // The phase (and pattern) numbers index the per-phase and per-pattern
    // tables: a name without them is not recognised, numbers outside the
    // job's limits are refused.
    auto phase_ok = [&] {
        if (d.phase >= 1 && d.phase <= nph) return true;
        out_of_range(key, "phase", d.phase, nph);
        // The designation is cleared after the message has used its number, so a refused name
        // leaves no half-filled result.
        d = {};
        status = 100;
        return false;
    };
    auto pattern_ok = [&] {
        if (d.pattern >= 1 && d.pattern <= npatt) return true;
        out_of_range(key, "pattern", d.pattern, npatt);
        d = {};
        status = 100;
        return false;
    };

    if (ipat < 0) {
        if (iph < 0) return not_recognised();
        if (prefix == "Kx" || prefix == "Ky" || prefix == "Kz") {
            d.kind = 4;
            // The letter gives the component: 'y' - 'x' + 1 = 2 for Ky.
            d.number = prefix[1] - 'x' + 1;
            status = convert(key, iph + 3, end, d.phase);
            // In "Kx_2_ph1" the first underscore is at 2 and _ph at 4, so the vector number is
            // read from position 3, giving 2.
            const std::ptrdiff_t u = find(key, "_");
            const int st2 = convert(key, u + 1, iph, d.vector);
            // When both numbers fail to read, the phase's status is the one reported.
            if (status == 0) status = st2;
            if (status == 0) phase_ok();
            return;
        }
        d.kind = 2;
        status = convert(key, iph + 3, end, d.phase);
        // The longest match matters here because words are found anywhere: "Iy_Fe_ph1" contains
        // both Y_ and IY_, and the longer one gives slot 10 instead of 2.
        const Parameter_Key* row = best_row(atom_keys, upper_key, false);
        // An unknown word outranks a phase that does not read, so this test comes before the one
        // on the status.
        if (!row) return not_recognised();
        // A phase that does not read names no atoms to look among.
        if (status != 0) return;
        if (row->code == Form_Factor_Code) {
            // A coefficient number that does not read leaves the number 0
            // and its status, and the atom is still looked for.
            int m = 0;
            status = convert(key, 2, find(key, "_"), m);
            if (status == 0) d.number = 18 + m;
        } else {
            d.number = row->code;
        }
        if (!phase_ok()) return;
        int first = 0;
        // Atoms of all phases lie in one list, phase after phase, so the atoms of the earlier
        // phases are skipped. With 4 and 3 atoms in phases 1 and 2, phase 3 starts after atom 7.
        for (int p = 1; p < d.phase; ++p) first += std::max(s.r.phase[p - 1].Nat, 0);
        const int nat = s.r.phase[d.phase - 1].Nat;
        if (nat <= 0) return not_recognised();
        // The atom counts come from the job and could run past the fixed atom table, so the last
        // index is checked before any atom is read.
        if (first + nat > NATS) {
            out_of_range(key, "atom", first + nat, NATS);
            d = {};
            status = 100;
            return;
        }
        int best = 0;
        std::size_t best_len = 0;
        for (int a = first + 1; a <= first + nat; ++a) {
            const std::string label = pcr_lines::trimmed(s.r.atoms[a - 1].Atom);
            // Labels are compared in the case typed, and blank ones are passed over because an
            // empty text occurs in every key.
            if (label.empty() || key.find(label) == std::string_view::npos) continue;
            // The longest label wins: "X_Fe12_ph1" contains both Fe1 and Fe12, and Fe12 is meant.
            // Of equal labels the first atom is kept.
            if (best == 0 || label.size() > best_len) {
                best = a;
                best_len = label.size();
            }
        }
        if (best == 0) return not_recognised();
        // The designation holds the atom's 1-based place in the whole job's list, not its place
        // within the phase.
        d.atom = best;
        return;
    }

    if (iph < 0) {
        d.kind = 1;
        status = convert(key, ipat + 4, end, d.pattern);
        const Parameter_Key* row = best_row(pattern_keys, upper_key, false);
        if (!row) return not_recognised();
        if (row->code == Background_Code) {
            int m = 0;
            // In "Bck_3_pat1" the text between position 4 and _pat is "3", which gives slot 17.
            const int st = convert(key, 4, ipat, m);
            if (st == 0) d.number = 14 + m;
            else if (status == 0) status = st;
        } else {
            d.number = row->code;
        }
        // The range is checked just for a number that was read; otherwise the read's own status
        // stands.
        if (status == 0) pattern_ok();
        return;
    }

    d.kind = 3;
    // The phase number must lie between the two markers, so a name with _pat before _ph gives an
    // empty field and ends with that status.
    status = convert(key, iph + 3, ipat, d.phase);
    if (status != 0) return;
    status = convert(key, ipat + 4, end, d.pattern);
    if (status != 0) return;
    // The pattern is not tested after a refused phase, since the designation has been cleared by
    // then and its pattern would be refused too.
    if (!phase_ok() || !pattern_ok()) return;
    const Phase_Control& pc = s.r.phase[d.phase - 1];
    // Special reflections: five slots each after the last further parameter.
    if (s.r.phase_pattern[d.pattern - 1][d.phase - 1].Nsp_Ref != 0) {
        // This comes before the general table, which also holds three of these words with fixed
        // codes; those codes apply when the phase has no special reflections in this pattern.
        for (std::size_t r = 0; r < std::size(special_words); ++r) {
            if (upper_key.find(special_words[r]) == std::string::npos) continue;
            const std::ptrdiff_t v = find(upper_key, "_", 8);
            int m = 0;
            if (v < 0 || convert(upper_key, 8, v, m) != 0) return not_recognised();
            // For "DHLo_ref3" the reflection m is 3 and r is 1, so the slot is Last_Further_Slot +
            // 10 + 2, which Phase_Parameter_Name turns back into the same stem and number.
            d.number = pc.Last_Further_Slot + 5 * (m - 1) + static_cast<int>(r) + 1;
            return;
        }
    }
    if (const Parameter_Key* row = best_row(phase_keys, upper_key, true)) {
        d.number = row->code;
        // A member of a numbered group carries its number after the word.
        const std::string w = upper(row->word);
        for (const Numbered_Group& g : numbered_groups) {
            if (g.word != w) continue;
            const std::ptrdiff_t u = find(upper_key, "_", w.size());
            int m = 0;
            // "Shf12_ph1_pat1" has its next underscore at 5 and the word ends at 3, so m is 12 and
            // the slot 64 + 11 = 75. When no number can be read there, the table's own code stays,
            // which is the group's first slot.
            if (u > static_cast<std::ptrdiff_t>(w.size()) && convert(upper_key, static_cast<std::ptrdiff_t>(w.size()), u, m) == 0) {
                if (m < 1 || m > g.members) return not_recognised();
                d.number = g.first + g.step * (m - 1);
            }
        }
        return;
    }
    // Further parameters, by their labels.
    std::string suffix = "_PH" + core::fmt_int(d.phase, 3) + "_PAT" + core::fmt_int(d.pattern, 3);
    // The numbers are formatted to a width of three, so their padding is removed to match a typed
    // name such as "_PH1_PAT2".
    suffix.erase(std::remove(suffix.begin(), suffix.end(), ' '), suffix.end());
    const auto& labels = s.r.Further_Label[static_cast<std::size_t>(d.phase - 1)];
    for (int k = 1; k <= pc.Furth; ++k) {
        const std::size_t i = static_cast<std::size_t>(k - 1);
        std::string joined = upper(pcr_lines::trimmed(i < labels.size() ? labels[i] : std::string())) + suffix;
        // The key was cut to this length too, so a long label must lose the same tail or it could
        // never match.
        if (joined.size() > Upper_Key_Length) joined.resize(Upper_Key_Length);
        if (upper_key.find(joined) != std::string::npos) {
            // Further parameters start at slot 98, so the first label (k = 1) gives 98.
            d.number = 97 + k;
            return;
        }
    }
    not_recognised();
}

}  // namespace kestrel::engine
