// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/engine/control_file/parameter_names.hpp"

#include "kestrel/core/fixed_text.hpp"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace kestrel::engine {
namespace {

std::string num(int n) { return std::to_string(n); }

std::string trimmed(std::string_view s) { return std::string(core::trim_right(s)); }

// A composed name in a field of the given length: as it is when it fits,
// else the failure mark after the (blank) field's contents.
std::string fit(const std::string& name, int field) {
    if (static_cast<int>(name.size()) <= field) return name;
    std::string mark(Name_Failure_Marker);
    // The mark itself is cut to a short field, and a negative field counts as zero so that the
    // conversion to an unsigned size cannot wrap.
    if (static_cast<int>(mark.size()) > field) mark.resize(static_cast<std::size_t>(std::max(field, 0)));
    return mark;
}

// The decoder reads the phase number from between the two markers, so this order must stay.
std::string suffix_ph_pat(int phase, int pattern) { return "_ph" + num(phase) + "_pat" + num(pattern); }

// The stem of a phase slot, or empty for a slot without a name.
std::string phase_slot_stem(const Engine_State& s, int phase, int slot, int pattern) {
    // Phase and pattern are 1-based and used as indexes unchecked; Phase_Parameter_Name tests
    // their range before calling. The pattern is the outer index of phase_pattern.
    const Phase_Control& pc = s.r.phase[phase - 1];
    const Phase_Pattern& pp = s.r.phase_pattern[pattern - 1][phase - 1];
    const int uni = s.r.pattern[pattern - 1].Uni;
    const int npr = pp.Npr;
    const bool irf4 = pp.Irf == 4;
    const bool domains = pc.N_Domains != 0;
    // With Irf = 4 the scale slots hold domain fractions when the phase has domains.
    auto scale = [&](int dom, int scl) { return domains ? "Dom_x" + num(dom) : "Scale" + num(scl); };
    auto cw = [&](const char* left, const char* normal) -> std::string { return npr == 11 ? left : normal; };
    // Irf = 4 is mostly tested first, then Uni, then Npr. An empty stem means the slot has no name
    // under these settings, and the caller then returns an empty name without a suffix.
    switch (slot) {
    case 1: return irf4 ? (domains ? "Scale" : "Scale1") : "Scale";
    // With domains, slot 1 is the common scale and the first fraction sits here, so a domain's
    // number is one less than the scale number of the same slot: slot 3 is Dom_x2 or Scale3.
    case 2: return irf4 ? (domains ? "Dom_x1" : "Scale2") : "Bover";
    case 3: return irf4 ? scale(2, 3) : uni == 1 ? "Sig-2" : uni == 0 ? cw("U-left", "U-Cagl") : "";
    case 4: return irf4 ? scale(3, 4) : uni == 1 ? "Sig-1" : uni == 0 ? cw("V-left", "V-Cagl") : "";
    case 5: return irf4 ? scale(4, 5) : uni == 1 ? "Sig-0" : uni == 0 ? cw("W-left", "W-Cagl") : "";
    case 6: return "Cell_A";
    case 7: return "Cell_B";
    case 8: return "Cell_C";
    case 9: return "Cell_D";
    case 10: return "Cell_E";
    case 11: return "Cell_F";
    case 12: return irf4 ? scale(5, 6) : "Or1";
    case 13: return irf4 ? "Ext1" : "Or2";
    // Asym1 covers every Uni other than 1, whereas slots 15 and 16 have a name just for Uni 0 and
    // 1.
    case 14: return irf4 ? "Ext2" : uni == 1 ? "Alpha0" : "Asym1";
    case 15: return irf4 ? "Ext3" : uni == 1 ? "XTOF" : uni == 0 ? cw("X-left", "X-tan") : "";
    case 16: return irf4 ? "Ext4" : uni == 1 ? "YTOF" : uni == 0 ? cw("Y-left", "Y-cos") : "";
    case 17:
        if (irf4) return "Ext5";
        if (uni == 1) return "ExtTOF";
        if (uni == 0) return npr == 5 || npr == 12 ? "EtaPV" : npr == 6 ? "MPears" : "";
        return "";
    case 18: return irf4 ? "Ext6" : "Strain1";
    case 19: return irf4 ? "Ext7" : "Strain2";
    case 33: return irf4 ? scale(19, 20) : "LorStr";
    case 34: return irf4 ? scale(20, 21) : uni == 1 ? "Z1" : "G-Size";
    case 35: return uni == 1 ? "Beta0" : irf4 ? "x-Lamb1_2" : "Asym2";  // Uni is tested first here
    case 36: return irf4 ? scale(21, 22) : uni == 1 ? "Alpha1" : "Asym3";
    case 37: return irf4 ? scale(22, 23) : uni == 1 ? "Beta1" : "Asym4";
    case 38: return irf4 ? scale(23, 24) : "Shift1";
    case 39: return irf4 ? "Chir_frac" : "Shift2";
    case 40: return irf4 ? "" : "Shift3";
    // Slots 41 to 45 do not look at Irf: they keep these names in a phase with Irf = 4 too.
    case 41: return uni == 1 ? "TOF_Abs1" : npr == 7 || npr == 12 ? "SL_asym" : "Shp1";
    case 42: return uni == 1 ? "TOF_Abs2" : npr == 7 || npr == 12 ? "DL_asym" : "Shp2";
    case 43: return "U-Lam2";
    case 44: return "V-Lam2";
    case 45: return "W-Lam2";
    case 51: return uni == 1 ? "Z0" : "L-Size";
    case 60: return "Alph0t";
    case 61: return "Beta0t";
    case 62: return "Alph1t";
    case 63: return "Beta1t";
    case 95: return "phZero";
    case 96: return "phSyCos";
    case 97: return "phSySin";
    default: break;
    }
    // Slot 20 is Dom_x6, Scale7 or Strain3, and slot 32 is Dom_x18, Scale19 or Strain15. Slot 33
    // carries the scale series on with Dom_x19 or Scale20.
    if (slot >= 20 && slot <= 32)
        return irf4 ? scale(slot - 14, slot - 13) : "Strain" + num(slot - 17);
    if (slot >= 46 && slot <= 50) {
        static const char* tof[] = {"Gam-2", "Gam-1", "Gam-0", "LStr", "LSiz"};
        static const char* cwr[] = {"U-Rght", "V-Rght", "W-Rght", "EtaRght0", "X-Rght"};
        return uni == 1 ? tof[slot - 46] : cwr[slot - 46];
    }
    // Slots 52 to 59 are Size2 to Size9; slot 51 before them has its own names above.
    if (slot >= 52 && slot <= 59) return "Size" + num(slot - 50);
    if (slot >= 64 && slot <= 84) {
        // With |ModS| of 100 or more, the 21 shifts are numbered as two series: slots 64 to 69 are
        // D2_Shf1 to 6, and slots 70 to 84 are D4_Shf1 to 15. Otherwise they are Shf1 to Shf21.
        if (std::abs(pc.ModS) >= 100) return slot <= 69 ? "D2_Shf" + num(slot - 63) : "D4_Shf" + num(slot - 69);
        return "Shf" + num(slot - 63);
    }
    if (slot >= 85 && slot <= 94) {
        const int k = (slot - 83) / 2;
        // The two series alternate: slot 85 has offset 2 and is PO_MDol_1, slot 86 is PO_Frac_1,
        // and slot 94 is PO_Frac_5.
        return (slot - 83) % 2 == 0 ? "PO_MDol_" + num(k) : "PO_Frac_" + num((slot - 84) / 2);
    }
    return "";
}

// The number of slots the catalogue names for an atom by its N_t (-1: take
// the last atom's).
int catalogue_atom_slots(int n_t, int jbt) {
    // The 15 slots for |Jbt| = 4 take in the four RGB names at slots 12 to 15; other atoms with
    // N_t = 0 end at the occupancy.
    switch (n_t) {
    case 0: return std::abs(jbt) == 4 ? 15 : 5;
    case 1: return 12;
    case 2:
    case 3: return 18;
    case 4:
    case 5: return 32;
    default: return -1;
    }
}

// A value of 2 or more is the count itself; of the rest, just 0, -1, -3 and -4 stand for a number
// of terms, and any other gives none.
int background_terms(int nba) {
    if (nba >= 2) return nba;
    if (nba == 0) return 6;
    if (nba == -1 || nba == -4) return 18;
    if (nba == -3) return 12;
    return 0;
}

}  // namespace

int Code_Parameter_Number(float code) noexcept {
    // The sign is dropped and the cast truncates: both 121.5 and -121.5 give 12. A code below 10
    // in size gives 0, which refers to no parameter.
    return static_cast<int>(std::fabs(code) / 10.0f);
}

// Slots fall into three ranges in turn: up to 97 the fixed names, then the labelled further
// parameters up to Last_Further_Slot, and beyond that five per special reflection. An empty result
// means the slot has no name.
std::string Phase_Parameter_Name(const Engine_State& s, int phase, int slot, int pattern, int field) {
    if (phase < 1 || phase > NPHT || pattern < 1 || pattern > NPATT) return {};
    const std::string suffix = suffix_ph_pat(phase, pattern);
    if (slot <= 0) return fit("PAR_unknown" + suffix, field);
    const Phase_Control& pc = s.r.phase[phase - 1];
    if (slot <= 97) {
        const std::string stem = phase_slot_stem(s, phase, slot, pattern);
        return stem.empty() ? std::string() : fit(stem + suffix, field);
    }
    if (slot <= pc.Last_Further_Slot) {
        if (pc.Furth <= 0) return {};
        // A further parameter's label: plain assignment, cut without a mark.
        const auto& labels = s.r.Further_Label[phase - 1];
        // Slot 98 is the first label. A label missing from the list counts as empty, so the name
        // is then the suffix alone.
        const std::size_t i = static_cast<std::size_t>(slot - 98);
        std::string name = trimmed(i < labels.size() ? labels[i] : std::string()) + suffix;
        if (static_cast<int>(name.size()) > field) name.resize(static_cast<std::size_t>(field));
        return name;
    }
    // Slots past the further parameters have a meaning just when this phase has special
    // reflections in this pattern.
    if (s.r.phase_pattern[pattern - 1][phase - 1].Nsp_Ref <= 0) return {};
    const int k = slot - pc.Last_Further_Slot;
    static const char* stems[] = {"DYG2_ref", "DHG2_ref", "DHLo_ref", "Shft_ref", "DUS1_ref"};
    // k counts from 1, so the stem for remainder 0 is the last of each five: k = 1 is DHG2_ref1, k
    // = 5 is DYG2_ref1 and k = 6 is DHG2_ref2.
    return fit(stems[k % 5] + num((k - 1) / 5 + 1) + suffix, field);
}

// The atom number is its place in the whole job's list. The phase supplies the settings that
// choose the word, and it is not checked that the atom belongs to it.
std::string Atom_Parameter_Name(const Engine_State& s, int atom, int slot, int phase, int field) {
    if (slot <= 0 || atom < 1 || atom > NATS || phase < 1 || phase > NPHT) return {};
    const Phase_Control& pc = s.r.phase[phase - 1];
    const std::string label = trimmed(s.r.atoms[atom - 1].Atom);
    const std::string tail = label + "_ph" + num(phase);
    // Every slot from 19 up is a numbered coefficient, whatever the phase's settings: slot 21 is
    // FF3.
    if (slot >= 19) return fit("FF" + num(slot - 18) + "_" + tail, field);
    // The sign of Jbt matters for slots 6 to 11, where 1 and -1 give different words, but not for
    // slots 12 to 15.
    const int jbt = pc.Jbt, ajbt = std::abs(pc.Jbt);
    std::string prefix;
    switch (slot) {
    case 1: prefix = "X_"; break;
    case 2: prefix = "Y_"; break;
    case 3: prefix = "Z_"; break;
    case 4: prefix = "Biso_"; break;
    case 5: prefix = "Occ_"; break;
    case 16: prefix = "bet12_"; break;
    case 17: prefix = "bet13_"; break;
    case 18: prefix = "bet23_"; break;
    default: break;
    }
    if (slot >= 6 && slot <= 11) {
        const int i = slot - 6;
        static const char* isy[] = {"C1_", "C2_", "C3_", "C4_", "C5_", "C6_"};
        static const char* hel[] = {"Mr_", "Mi_", "HChi_", "HPhi_", "HThet_", nullptr};
        static const char* j1[] = {"Rx_", "Ry_", "Rz_", "Ix_", "Iy_", "Iz_"};
        static const char* jm1[] = {"Rmom_", "RPhi_", "RThet_", "Imon_", "IPhi_", "IThet_"};
        static const char* j5[] = {"Rmom_", "RPhi_", "Mphas_", "PhCon_", "ThCon_", nullptr};
        static const char* other[] = {"Rmom_", "ThRGB_", "PhRGB_", "Dm_In_", "TheIn_", "PhiIn_"};
        // The order of these tests decides when several settings apply: Isy = -2 comes first, then
        // Hel, then Jbt. A null entry lets the later tests choose, so slot 11 with Hel = 2 and Jbt
        // = 1 is Iz_.
        if (pc.Isy == -2) prefix = isy[i];
        else if (pc.Hel == 2 && hel[i]) prefix = hel[i];
        else if (jbt == 1 || jbt == 10) prefix = j1[i];
        else if (jbt == -1 || jbt == -10) prefix = jm1[i];
        else if (jbt == 5 && j5[i]) prefix = j5[i];
        else prefix = other[i];
    } else if (slot >= 12 && slot <= 15) {
        const int i = slot - 12;
        static const char* isy[] = {nullptr, "C7_", "C8_", "C9_"};
        static const char* j1[] = {"Mphas_", "bet11_", "bet22_", "bet33_"};
        static const char* j4[] = {"X_RGB_", "Y_RGB_", "Z_RGB_", "ChRGB_"};
        static const char* other[] = {"X_RGB_", "bet11_", "bet22_", "bet33_"};
        // There is no Isy word for slot 12, so that slot takes its name from Jbt even when Isy is
        // -2.
        if (pc.Isy == -2 && isy[i]) prefix = isy[i];
        else if (ajbt == 1 || ajbt == 10) prefix = j1[i];
        else if (ajbt == 4) prefix = j4[i];
        else prefix = other[i];
    }
    return fit(prefix + tail, field);
}

std::string Pvk_Parameter_Name(int phase, int vector, int component, int field) {
    static const char* stems[] = {"Kx_", "Ky_", "Kz_"};
    // A component outside 1 to 3 would index past the stems, so it gets a visible placeholder
    // instead.
    const std::string stem = component >= 1 && component <= 3 ? stems[component - 1] : "PVK_unknown";
    return fit(stem + num(vector) + "_ph" + num(phase), field);
}

std::string Domain_Parameter_Name(int phase, int kind, int domain, int field) {
    // Kinds 1 and 2 are the two populations kept for each domain; any other value gives a
    // placeholder stem.
    const std::string stem = kind == 1 ? "Pop_MagD_" : kind == 2 ? "Pop_Chir_MagD_" : "PMagD_unknown";
    return fit(stem + num(domain) + "_ph" + num(phase), field);
}

std::string Pattern_Parameter_Name(const Engine_State& s, int slot, int pattern, int field) {
    if (pattern < 1 || pattern > NPATT) return {};
    const std::string pat = "_pat" + num(pattern);
    const int uni = s.r.pattern[pattern - 1].Uni;
    // Uni = 10 has a slot layout of its own, 12 slots of one series, then 28 of the next, then the
    // rest, so it must be settled before the general names.
    if (uni == 10) {
        if (slot <= 0) return {};
        if (slot <= 12) return fit("Laue_DEff_" + num(slot) + pat, field);
        if (slot <= 40) return fit("Laue_Abs_" + num(slot - 12) + pat, field);
        return fit("Laue_flux_" + num(slot - 40) + pat, field);
    }
    if (slot <= 0) return fit("GLB_unknown" + pat, field);
    // This must precede the lookups below, whose tables have 13 entries. Slot 14 is Bck_0, the
    // numbering the decoder expects.
    if (slot >= 14) return fit("Bck_" + num(slot - 14) + pat, field);
    static const char* cw[] = {"Zero", "SyCos", "SySin", "Ztherm", "Dtt1t", "Dtt2t", "Xcross",
                               "Wcross", "Lambda", "P0_mabs", "Cp_mabs", "Tau_mabs", "Lambda_rat"};
    static const char* other[] = {"Zero", "Dtt1", "Dtt2", "Ztherm", "Dtt1t", "Dtt2t", "Xcross",
                                  "Wcross", "TOF_2Theta", "P0_mabs", "Cp_mabs", "Tau_mabs", "Lambda_rat"};
    // The two tables differ at slots 2, 3 and 9; the first serves Uni = 0 and the second every
    // other value that reaches this line.
    return fit(std::string(uni == 0 ? cw[slot - 1] : other[slot - 1]) + pat, field);
}

// Gives each parameter number the name of the first slot that refers to it. Atoms, vectors and
// domains are visited phase by phase, then phase and pattern slots pattern by pattern, so this
// order decides which name a shared parameter gets.
void Set_Parameter_Names(Engine_Job& job, int N) {
    if (N <= 0 || !job.arrays.NAMPAR.allocated) return;
    // N may exceed the names that were allocated, and visit writes by number, so it is capped
    // here.
    N = static_cast<int>(std::min<std::int64_t>(N, job.arrays.NAMPAR.size()));
    const Engine_State& s = job.state;
    // Once the codes are converted the numbers are stored beside them; before that they are worked
    // out from the codes.
    const bool converted = s.kept.Codes_Converted;
    std::vector<char> seen(static_cast<std::size_t>(N) + 1, 0);
    auto visit = [&](int number, auto&& name) {
        // Slots without a parameter give 0 and stop here. The name is passed as a function so that
        // it is composed just when it will be stored.
        if (number < 1 || number > N || seen[number]) return;
        seen[number] = 1;
        job.arrays.NAMPAR.data[static_cast<std::size_t>(number - 1)] = name();
    };
    const int nph = std::clamp(s.r.run.Nph, 0, NPHT);
    int atoms_before = 0;
    for (int p = 1; p <= nph; ++p) {
        const Phase_Control& pc = s.r.phase[p - 1];
        // The second condition stops at the end of the fixed atom table, whatever count the phase
        // states.
        for (int a = 1; a <= pc.Nat && atoms_before + a <= NATS; ++a) {
            const int k = atoms_before + a;
            const Atom_Entry& atom = s.r.atoms[k - 1];
            for (int slot = 1; slot <= NAT_P; ++slot) {
                const int n = converted ? atom.Atom_Number[slot - 1] : Code_Parameter_Number(atom.Atom_Code[slot - 1]);
                visit(n, [&] { return Atom_Parameter_Name(s, k, slot, p); });
            }
        }
        // Added after the atom loop, which needs the count of the earlier phases; a negative count
        // must not move the next phase back.
        atoms_before += std::max(pc.Nat, 0);
        const Phase_Vectors& pv = s.r.vectors[p - 1];
        // The two lists may differ in length, so the loop goes by the longer and each access below
        // checks its own list.
        const int nvk = std::min<int>(pc.Nvk, static_cast<int>(std::max(pv.Number.size(), pv.Code.size())));
        for (int v = 1; v <= nvk; ++v)
            for (int c = 1; c <= 3; ++c) {
                int n = 0;
                if (converted) n = static_cast<std::size_t>(v) <= pv.Number.size() ? pv.Number[v - 1][c - 1] : 0;
                else n = static_cast<std::size_t>(v) <= pv.Code.size() ? Code_Parameter_Number(pv.Code[v - 1][c - 1]) : 0;
                visit(n, [&] { return Pvk_Parameter_Name(p, v, c); });
            }
        // The index is 1-based; a value outside the stored records means the phase has no domain
        // populations to name.
        const int index = s.kept.phase[p - 1].Domain_Record_Index;
        if (index >= 1 && static_cast<std::size_t>(index) <= s.kept.domain_records.size()) {
            const Magnetic_Domain_Record& d = s.kept.domain_records[index - 1];
            const int count = std::min<int>(d.Domain_Count, static_cast<int>(d.Domain.size()));
            for (int dom = 1; dom <= count; ++dom)
                for (int kind = 1; kind <= 2; ++kind) {
                    const Domain_Population& pop = d.Domain[dom - 1][kind - 1];
                    const int n = converted ? static_cast<int>(pop.Number) : Code_Parameter_Number(pop.Code);
                    visit(n, [&] { return Domain_Parameter_Name(p, kind, dom); });
                }
        }
    }
    const int patterns = std::clamp(job.Pattern_Count(), 0, NPATT);
    for (int t = 1; t <= patterns; ++t) {
        const auto& block = s.r.phase_params[t - 1];
        if (block.materialised()) {  // an empty block refers to no parameter
            const Phase_Params_Block& b = block.get();
            for (int p = 1; p <= nph; ++p)
                for (int slot = 1; slot <= MPAR; ++slot) {
                    // Both tables have the phase first and the slot second, unlike phase_pattern,
                    // which is indexed by pattern and phase.
                    const int n = converted ? b.Par_Number[p - 1][slot - 1]
                                            : Code_Parameter_Number(b.Par_Code[p - 1][slot - 1]);
                    visit(n, [&] { return Phase_Parameter_Name(s, p, slot, t); });
                }
        }
        const Pattern_Params& g = s.r.pattern_params[t - 1];
        for (int slot = 1; slot <= NGL; ++slot) {
            const int n = converted ? g.Glb_Number[slot - 1] : Code_Parameter_Number(g.Glb_Code[slot - 1]);
            visit(n, [&] { return Pattern_Parameter_Name(s, slot, t); });
        }
    }
}

// Rebuilds the catalogue from the job's settings, whether or not a slot is refined. Slots without
// a name are listed as empty strings, so they still take up a place in the count.
int List_Parameter_Names(Engine_Job& job) {
    const Engine_State& s = job.state;
    std::vector<std::string>& list = job.Parameter_Name_List;
    list.clear();
    const int nph = std::clamp(s.r.run.Nph, 0, NPHT);
    const int patterns = std::clamp(job.Pattern_Count(), 0, NPATT);
    const int cry = s.r.run.Cry;
    // The room of the catalogue.
    long long room = 0;
    // 32 is the largest number of slots catalogue_atom_slots gives an atom. This sum runs over
    // every phase entry, not just the phases in use.
    for (int p = 0; p < NPHT; ++p) room += 32LL * std::max(s.r.phase[p].Nat, 0);
    for (int p = 0; p < nph; ++p) room += std::max(s.r.phase[p].Furth, 0);
    if (cry > 0) {
        room += 20LL * nph;
    } else {
        for (int t = 0; t < patterns; ++t) room += 13 + background_terms(s.r.pattern[t].Nba);
        for (int p = 0; p < nph; ++p) {
            int nvk = std::max(s.r.phase[p].Nvk, 0);
            if (s.r.phase[p].Nvk_Sign_Marker == "Y") nvk /= 2;
            room += 3LL * nvk;
        }
        room += 1800LL * nph * patterns;
    }
    // The list is already cleared, so a job with nothing to name ends with an empty catalogue.
    if (room <= 0) return 0;
    list.reserve(static_cast<std::size_t>(room));
    auto add = [&](std::string name) {
        // The room is a hard limit: when it is used up, each loop below returns at once with the
        // names listed so far.
        if (static_cast<long long>(list.size()) >= room) return false;
        list.push_back(std::move(name));
        return true;
    };
    if (cry <= 0)
        for (int t = 1; t <= patterns; ++t) {
            // The 13 fixed slots come first, so Nba = 0 gives 19 names, the last of them Bck_5
            // unless Uni is 10.
            const int terms = 13 + background_terms(s.r.pattern[t - 1].Nba);
            for (int k = 1; k <= terms; ++k)
                if (!add(Pattern_Parameter_Name(s, k, t, Catalogue_Name_Length))) return static_cast<int>(list.size());
        }
    // The last usable slot count is carried across phases as well as atoms.
    int atoms_before = 0, last_n = -1;
    for (int p = 1; p <= nph; ++p) {
        const Phase_Control& pc = s.r.phase[p - 1];
        for (int a = 1; a <= pc.Nat && atoms_before + a <= NATS; ++a) {
            const int k = atoms_before + a;
            int n = catalogue_atom_slots(s.r.atoms[k - 1].N_t, pc.Jbt);
            if (n < 0) n = last_n;
            // Such an atom adds no names but keeps its place in the numbering, since k is worked
            // out from the loop counters.
            if (n < 0) continue;  // no atom named yet
            last_n = n;
            for (int slot = 1; slot <= n; ++slot)
                if (!add(Atom_Parameter_Name(s, k, slot, p, Catalogue_Name_Length))) return static_cast<int>(list.size());
        }
        atoms_before += std::max(pc.Nat, 0);
        if (cry <= 0)
            for (int v = 1; v <= pc.Nvk; ++v)
                for (int c = 1; c <= 3; ++c)
                    if (!add(Pvk_Parameter_Name(p, v, c, Catalogue_Name_Length))) return static_cast<int>(list.size());
    }
    if (cry > 0) {
        // With Cry above 0 there are no pattern names, and phase names are limited to the first 19
        // slots of pattern 1.
        for (int p = 1; p <= nph; ++p)
            for (int slot = 1; slot <= 19; ++slot)
                if (!add(Phase_Parameter_Name(s, p, slot, 1, Catalogue_Name_Length))) return static_cast<int>(list.size());
    } else {
        // Patterns are the outer loop, so all phases of pattern 1 are listed before those of
        // pattern 2.
        for (int t = 1; t <= patterns; ++t)
            for (int p = 1; p <= nph; ++p)
                for (int slot = 1; slot <= MPAR; ++slot)
                    if (!add(Phase_Parameter_Name(s, p, slot, t, Catalogue_Name_Length))) return static_cast<int>(list.size());
    }
    return static_cast<int>(list.size());
}

}  // namespace kestrel::engine
