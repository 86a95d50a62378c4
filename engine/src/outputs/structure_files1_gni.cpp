// SPDX-License-Identifier: GPL-3.0-or-later
// The refined structure of a phase as a gni file with the instructions of the
// distance program, read back through the library and given to its distance,
// angle and bond-valence calculations: the ".dis" listing, the restraints
// file to paste into a control file and, with Rpa -1, the geometry CIF. Every
// file is written beside its old version and renamed over it when complete.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kestrel/engine/job/held_outputs.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/atom_io.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/crystal/restraints.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/structure_file.hpp"
#include "kestrel/symmetry/group_report.hpp"
#include "kestrel/tables/bv_config.hpp"
#include "kestrel/tables/bv_pairs.hpp"
#include "kestrel/tables/bv_sums.hpp"
#include "../setup/setup_output.hpp"
#include "structure_files1.hpp"

namespace kestrel::engine {

namespace {

using namespace structure_files;
using setup_out::put;
using setup_out::records;

std::string value_sigma(float v, float s) {
    std::string t(80, ' ');
    core::Value_Sigma_Text(v, s, t);
    return Trimmed(t);
}

// The sigma of a refined value: SVALX of its parameter number, 0 when fixed.
float sigma_of(const Engine_Job& job, int number) {
    const auto& s = job.arrays.SVALX.data;
    return number > 0 && static_cast<std::size_t>(number) < s.size() ? s[static_cast<std::size_t>(number)] : 0.0f;
}

// Places text at 1-based column c of a 256-column row, cut before column
// next (0: no limit).
void place(std::string& row, std::size_t c, const std::string& text, std::size_t next = 0) {
    std::string t = text;
    if (next > c) t = t.substr(0, std::min(t.size(), next - c));
    row.replace(c - 1, std::min(t.size(), row.size() - (c - 1)), t.substr(0, row.size() - (c - 1)));
}

// Restores the maths tolerance on every way out.
struct Epsilon_Guard {
    Epsilon_Guard() { core::Set_Math_Epsilon(0.001f); }
    ~Epsilon_Guard() { core::Set_Math_Epsilon(1.0e-5f); }
};

// The atom row of the gni file: "Atom ", the label in columns 6-11, the
// species in 13-16 (so a six-character label keeps its last character and
// stays apart from the species), and the value(sigma) texts of x, y, z, Biso
// and Occ from columns 19, 33, 47, 61 and 75.
std::string Gni_Atom_Row(const std::string& label, const std::string& species, const std::array<std::string, 5>& v) {
    std::string row(256, ' ');
    place(row, 1, "Atom ");
    place(row, 6, Padded(label, 6));
    place(row, 13, Padded(species, 4));
    const std::size_t cols[6] = {19, 33, 47, 61, 75, 0};
    for (std::size_t i = 0; i < 5; ++i) place(row, cols[i], v[i], cols[i + 1]);
    return Trimmed(row);
}

}  // namespace

void Write_Gni_Distances(Engine_Job& job, int k) {
    const Engine_State& st = job.state;
    if (k < 1 || k > NPHT) return;
    const Epsilon_Guard epsilon;
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(k - 1)];
    const crystal::Crystal_Cell& cell = Phase_Cell(st, k);
    const symmetry::Space_Group_Data& g = st.kept.structure[static_cast<std::size_t>(k - 1)].Group;
    const std::string base = Trimmed(engine_session().files.Control_Code) + "_" + std::to_string(k);
    const std::string gni = base + ".gni";
    const bool bvs = Padded(pc.BVS_Keyword, 3) == "BVS";
    const std::string symbol = Trimmed(g.HM_Symbol);
    const bool unknown = symbol.find("unknown") != std::string::npos;

    // The gni file (a symmetry-mode phase has had its own written already).
    if (std::abs(pc.Jbt) != 6) {
        int unit = 0;
        core::Find_Free_Unit(unit);
        if (unit < 0 || core::unit_open_staged(unit, Held_Output_Name(gni)) != 0) {
            put(Listing_Unit, " => Error opening the file: " + gni);
            return;
        }
        put(unit, "!");
        put(unit, Trimmed("Title  GNI-file generated from Kestrel for phase: " + pc.Phase_Name));
        put(unit, "!");
        // Each value(sigma) after one blank: three blanks after "Cell".
        std::string line = "Cell  ";
        for (int i = 0; i < 3; ++i)
            line += " " + std::string(core::trim(value_sigma(cell.Lengths[i], cell.Lengths_Sigma[i])));
        for (int i = 0; i < 3; ++i)
            line += " " + std::string(core::trim(value_sigma(cell.Angles[i], cell.Angles_Sigma[i])));
        put(unit, Trimmed(line));
        put(unit, "!");
        if (unknown) {
            put(unit, " Space group unknown! Calculation impossible!");
            put(unit, " In a future release the user-given symmetry operators will be used");
            core::unit_close(unit);
            return;
        }
        put(unit, "SpGR  " + symbol);
        put(unit, "!");
        const Atom_Range range = Phase_Atoms(st, k, Atoms_Before(st, k));
        if (range.last > range.first) {
            put(unit, "!  Atom-strings in the order: Label, Species, x, y, z, Biso, Occ [,2*Spin, charge]");
            for (int a = range.first; a < range.last; ++a) {
                const Atom_Entry& at = st.r.atoms[static_cast<std::size_t>(a)];
                std::string species = Padded(at.Typ, 4);
                if (bvs) {
                    if (at.Spc >= 1 && at.Spc <= pc.N_cations && at.Spc <= 16)
                        species = pc.Cation_Names[static_cast<std::size_t>(at.Spc - 1)];
                    else if (at.Spc > pc.N_cations && at.Spc - pc.N_cations <= 16)
                        species = pc.Anion_Names[static_cast<std::size_t>(at.Spc - pc.N_cations - 1)];
                }
                std::array<std::string, 5> v;
                for (std::size_t q = 0; q < 5; ++q)
                    v[q] = value_sigma(at.Atom_Value[q], sigma_of(job, at.Atom_Number[q]));
                put(unit, Gni_Atom_Row(at.Atom, species, v));
            }
            put(unit, "!");
        }
        put(unit, "!   Linkmeter instructions ");
        if (pc.Jdi != 4) {
            put(unit, "DISTANCE ");
            put(unit, "RESTRAINTS ");
        }
        put(unit, records("(a,2f8.4)", "DMAX ", pc.Max_dst, pc.Max_Dst_Angles));
        put(unit, records("(a,f8.4)", "TOL  ", pc.Tolerance));
        if (core::unit_close(unit) != 0) {
            put(Listing_Unit, " => Error writing the file: " + gni);
            return;
        }
    }
    if (unknown) return;

    // Read back through the library, from the job's own copy (held under
    // another name until the job completes).
    crystal::Crystal_Cell rcell;
    symmetry::Space_Group_Data rgroup;
    crystal::Atom_List atoms;
    core::File_Line_List lines;
    formats::Clear_Format_Error();
    formats::Read_Structure_File(Latest_Output_Of(gni), rcell, rgroup, atoms, "GNI", std::nullopt, nullptr, &lines);
    if (formats::Format_Error_Flag()) {
        const std::string m = Trimmed(formats::Format_Error_Message());
        Write_Message(m);
        put(Listing_Unit, "");
        put(Listing_Unit, " => " + m);
        put(Listing_Unit, " => PROGRAM LINKMETER finished in error!");
        put(Listing_Unit, "");
        return;
    }

    int lst = 0;
    core::Find_Free_Unit(lst);
    if (lst < 0 || core::unit_open_staged(lst, Held_Output_Name(base + ".dis")) != 0) {
        put(Listing_Unit, " => Error opening the file: " + base + ".dis," +
                              " probably there are two instances of the program running simultaneuously");
        put(Listing_Unit, " => No calculation of distances/angles/BVS have been performed ");
        return;
    }
    // The geometry CIF. Its items stand in a data block named after the
    // phase's files, as a CIF reader asks; a phase whose distances are not
    // listed gets the block alone, with a comment saying so. A file that
    // cannot be written is said in the listing.
    int cif = 0;
    const std::string cif_name = base + "_dis.cif";
    if (st.r.run.Rpa == -1) {
        core::Find_Free_Unit(cif);
        if (cif < 0 || core::unit_open_staged(cif, Held_Output_Name(cif_name)) != 0) {
            put(Listing_Unit, " => Error opening the file: " + cif_name + ", no geometry CIF is written");
            cif = 0;
        } else {
            std::string block = std::filesystem::path(base).filename().string();
            std::replace(block.begin(), block.end(), ' ', '_');
            put(cif, "data_" + block);
            if (pc.Jdi == 4) put(cif, "# No distances or angles are listed for this phase");
        }
    }
    tables::Atom_Config_List config;
    auto finish = [&] {
        core::unit_close(lst);
        if (cif > 0 && core::unit_close(cif) != 0) put(Listing_Unit, " => Error writing the file: " + cif_name);
        tables::Free_Atom_Config_List(config);
    };

    put(lst, "");
    put(lst, "");
    for (const char* l : {"                      ==============================",
                          "                      ====== PROGRAM LINKMETER ======",
                          "                      ==============================",
                          "    ***********************************************************************",
                          "    * Distances, angles and Bond-Valence Sums from  *.gni or *.cif files  *",
                          "    ***********************************************************************", ""})
        put(lst, l);
    put(lst, "        Linkmeter of the Kestrel engine: distances, angles and bond-valence sums");
    put(lst, "");
    put(lst, "");
    put(lst, " => Content of the Kestrel generated GNI file: ");
    put(lst, "");
    for (int i = 0; i < lines.Line_Count && i < static_cast<int>(lines.Lines.size()); ++i)
        put(lst, Trimmed("         " + lines.Lines[static_cast<std::size_t>(i)]));
    put(lst, "");
    put(lst, records("(a,i9,f10.3)", " => PARVAL (Numfile/Temperature): ", engine_session().files.Sequential_Count + 1,
                     st.r.pattern[0].Tsample));
    put(lst, "");
    crystal::Print_Crystal_Cell(rcell, lst);
    symmetry::Print_SpaceGroup_Report(rgroup, lst, true);
    crystal::Print_Atom_List(atoms, std::nullopt, lst);

    if (bvs) {
        tables::Allocate_Atom_Config_List(atoms, config);
        for (int i = 0; i < atoms.Num_Atoms && i < static_cast<int>(config.Atoms.size()); ++i)
            config.Atoms[static_cast<std::size_t>(i)] = atoms.Atoms[static_cast<std::size_t>(i)];
        tables::Clear_BVS_Error();
        tables::Species_From_Atom_List(config, rgroup.General_Multiplicity, pc.Tolerance);
        // Calc_BVS sums with the d0 and B0 of the bond-valence pair table, which
        // Fill_BVS_Pair_Table fills (the Morse pair table leaves them zero).
        if (!tables::BVS_Error()) tables::Fill_BVS_Pair_Table(config);
        if (tables::BVS_Error()) {
            put(lst, Trimmed(tables::BVS_Error_Message()));
            put(lst, "");
            put(lst, " => PROGRAM LINKMETER finished in error!");
            return finish();
        }
    }

    int rst = 0;
    core::Find_Free_Unit(rst);
    const std::string restraints = "LTC_Restraints_" + std::to_string(k) + ".tpcr";
    crystal::crystal_state().geometry_error.clear();
    if (pc.Jdi != 4)
        crystal::Dist_Angle_Restraint_Lists(pc.Max_dst, pc.Max_Dst_Angles, rcell, rgroup, atoms, lst, rst,
                                            cif > 0 ? std::optional<int>(cif) : std::nullopt, restraints);
    else
        crystal::Dist_Angle_Restraint_Lists(pc.Max_dst, pc.Max_Dst_Angles, rcell, rgroup, atoms);
    if (crystal::Geometry_Error()) {
        put(lst, "");
        put(lst, Padded(crystal::Geometry_Error_Message(), 150));
        Write_Message(crystal::Geometry_Error_Message());
    }
    if (bvs) {
        tables::Calc_BVS(config, lst, std::nullopt, std::nullopt, base);
        if (tables::BVS_Error()) {
            put(lst, "");
            put(lst, Padded(tables::BVS_Error_Message(), 150));
        }
    }
    finish();
}

}  // namespace kestrel::engine
