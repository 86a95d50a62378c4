// SPDX-License-Identifier: GPL-3.0-or-later
// The structure CIF of a refined job: the submission-form header and global
// block, one data block per phase with its chemical, crystal, experimental
// and refinement items, coordinates and displacement parameters from the
// last cycle, and the closing character-set test. Items the engine does not
// know are written "?" for the user to fill. The file appears under its name
// complete (written beside it and renamed when closed).
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/engine/job/held_outputs.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/adp.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/outputs/structure_files2.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "structure_files2_common.hpp"

namespace kestrel::engine {

namespace {

using namespace structure_files;

// Unit number Write_Structure_Cif uses when no open unit already holds a file of the requested
// name. If the unit is busy with some other file, that file is closed first, so no long-lived
// output should sit on 61.
constexpr int Cif_Unit = 61;
// Starts with "#", so a CIF reader takes the separator for a comment and it can stand between any
// two items.
constexpr std::string_view Rule = "#=============================================================================";
// 8 pi^2, the factor between B and U.
constexpr double Eight_Pi2 = 78.95683520871486;

// Collects the file as text in memory. The section functions append to one shared instance, so the
// order of their calls is the order of the file, and nothing reaches the disk before
// Write_Structure_Cif walks the finished lines.
struct Cif_Lines {
    std::vector<std::string> out;
    void line(std::string_view s) { out.emplace_back(s); }
    // A blank line is a single space, not an empty string, so code that tests a collected line
    // with empty() will not find these.
    void blank() { out.emplace_back(" "); }
    void rule() { out.emplace_back(Rule); }
    // Item lines: the name, blanks up to column w and "?" in column w + 1.
    void items(std::size_t w, std::initializer_list<std::string_view> names) {
        // The "?" stands for an unknown value in CIF, which keeps the name and value pairs
        // complete even when nothing is known. Callers mostly pass 37 for core items and 34 for
        // the powder and chemical ones, matching the columns of the literal lines around them.
        for (std::string_view n : names) out.push_back(padded(n, w) + "?");
    }
    // CIF opens and closes a multi-line text value with a semicolon in the first column of a line.
    // A replacement for first must therefore begin with ";", and the closing ";" has to stay on a
    // line of its own or the text would run on into the items that follow.
    void text_field(std::string_view name, std::string_view first = "; ?") {
        line(name);
        line(first);
        line(";");
    }
};

// The CIF name of a data block for phase p: the first 30 characters of the
// phase name with every blank (and any other character a block name cannot
// hold) made "_", then "_" and the phase number, so that names with blanks
// read, equal names stay apart and a blank name still names its block.
std::string block_code(std::string_view name, int p) {
    // The cut to 30 characters comes before the trimming, so a name whose 30th character falls on
    // a blank does not end in a stray "_". The name "LaB6 at 50K" of phase 2 gives
    // "LaB6_at_50K_2".
    std::string s = trimmed(name.substr(0, std::min<std::size_t>(name.size(), 30)));
    for (char& c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The test works on bytes and keeps codes 33 to 126. A letter that takes two bytes in
        // UTF-8 therefore becomes two underscores.
        if (u <= 32 || u >= 127) c = '_';
    }
    // Reached by a blank phase name and by a job without phases, for which phase_block passes an
    // empty name and p = 0, giving "phase_0". Without it the code would be just "_0".
    if (s.empty()) s = "phase";
    return s + "_" + std::to_string(p);
}

// The 6-character type symbol of an atom in the atom-site loops.
std::string type_symbol(const Atom_Entry& a, int jbt) {
    const std::string typ = padded(a.Typ, 4), label = padded(a.Atom, 6);
    std::string s = typ;
    bool two = false;
    // These type names say nothing about the element, so the symbol is taken from the start of the
    // atom label instead. The type was padded to four characters above, which is what lets it be
    // compared with the four-letter keys.
    for (const char* k : {"DIPO", "QUAD", "HXAP", "OCTU", "DISP", "MULT", "MPOL"})
        if (typ == k) {
            s = label.substr(0, 2);
            two = true;
        }
    // For these kinds the element is read from the second and third characters of the type, so
    // "MFE3" gives "FE" and then "Fe". This runs after the keyword loop and replaces its result
    // when both apply.
    if (std::abs(jbt) == 10 && (a.N_t == 1 || a.N_t == 3)) {
        s = typ.substr(1, 2);
        two = true;
    }
    // A digit left by a two-character cut belongs to the label or charge and not to the element:
    // label "C12" cut to "C1" becomes "C ". Symbols that were not cut keep their digits, hence the
    // flag.
    if (two && std::isdigit(static_cast<unsigned char>(s[1]))) s[1] = ' ';
    if (s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    if (s.size() > 1 && s[1] >= 'A' && s[1] <= 'Z') s[1] = static_cast<char>(s[1] - 'A' + 'a');
    return padded(s, 6);
}

// The line with trailing blanks removed, one blank and the text with
// trailing blanks removed (its leading blank kept).
void join(std::string& line, std::string_view text) { line = trimmed(line) + " " + trimmed(text); }

// One is built for each data block. Phase and pattern numbers count from 1 while the arrays count
// from 0, so p - 1 may be used as an index only after p has been tested to be at least 1. The
// listed array belongs to Structure_Cif_Lines and is shared by the blocks of a file, which carries
// the species already written from one phase to the next.
struct Block_Context {
    const Engine_Job& job;
    int p = 0, n = 0;  // phase (0: a job without phases) and pattern, 1-based
    int powder = 0;    // P
    std::array<bool, N_SPE>& listed;
};

// Walks the atoms of the phase, looks up the species of each and builds its rows at the first
// meeting only. The rows are gathered before the loop heading is written because it is not known
// earlier whether there will be any. The caller must make sure that b.p is at least 1, since the
// phase is indexed without a test.
void atom_types(Cif_Lines& c, Block_Context& b) {
    const Engine_State& st = b.job.state;
    const int jtyp = st.r.phase_pattern[ix(b.n - 1)][ix(b.p - 1)].Jtyp;
    // One flag chooses both the row layout and the headings, and the two must change together.
    // Type 4, which experimental_items labels as electrons, also takes the Cromer-Mann layout
    // here.
    const bool xray = jtyp == 0 || jtyp == 2 || jtyp == 4;
    const Species_Table& table = st.r.species[ix(b.n - 1)];
    std::vector<std::string> rows;
    const Atom_Range r = atom_range(st, b.p);
    for (int i = 0; i < r.count; ++i) {
        const int t = Species_Index(st.r.atoms[ix(r.first + i)], b.n, 0);
        // An index outside 1 to N_SPE means there is no usable species slot, and such an atom adds
        // no row. The range test must come before listed is read, because t - 1 is the subscript.
        if (t < 1 || t > N_SPE || b.listed[ix(t - 1)]) continue;
        b.listed[ix(t - 1)] = true;
        const Species_Slot& s = table.Slot[ix(t - 1)];
        const std::string sym = padded(s.Name, 4);
        if (xray) {
            // One loop row is spread over three lines: the symbol with six coefficients, the
            // remaining three with the two dispersion terms, and the source. That makes 1 + 6 + 3
            // + 2 + 1 = 13 values for the 13 headings below. CIF separates values by any white
            // space, so the line breaks do not matter but the count does.
            std::string l1 = sym, l2 = "    ";
            for (int k = 0; k < 6; ++k) l1 += fixed("(F10.5)", s.Coeff[ix(k)]);
            for (int k = 6; k < 9; ++k) l2 += fixed("(F10.5)", s.Coeff[ix(k)]);
            l2 += fixed("(F10.5)", s.Dfp) + fixed("(F10.5)", s.Dfpp);
            rows.push_back(l1);
            rows.push_back(l2);
            // The underscores make the citation a single unquoted value. With blanks it would be
            // read as several values and shift the later rows of the loop.
            rows.emplace_back(" International_Tables_for_Crystallography_Vol.C(1991)_Tables_6.1.1.4_and_6.1.1.5");
        } else {
            // In this branch Dfp is printed as the neutron scattering length, not as a dispersion
            // term. The row has three values for three headings: symbol, length and source.
            rows.push_back(sym + fixed("(F10.5)", s.Dfp) + " V.F.Sears,_Neutron_News_3(3)_26-37_(1992)");
        }
    }
    // A species listed by an earlier block of the file is not listed again:
    // a block left with no species has no atom-type loop (a loop without
    // values is not CIF).
    if (rows.empty()) return;
    c.line("loop_");
    c.line("    _atom_type_symbol               ");
    if (xray) {
        for (const char* h : {"    _atom_type_scat_Cromer_Mann_a1 ", "    _atom_type_scat_Cromer_Mann_b1 ",
                              "    _atom_type_scat_Cromer_Mann_a2 ", "    _atom_type_scat_Cromer_Mann_b2 ",
                              "    _atom_type_scat_Cromer_Mann_a3 ", "    _atom_type_scat_Cromer_Mann_b3 ",
                              "    _atom_type_scat_Cromer_Mann_a4 ", "    _atom_type_scat_Cromer_Mann_b4 ",
                              "    _atom_type_scat_Cromer_Mann_c ", "    _atom_type_scat_dispersion_real ",
                              "    _atom_type_scat_dispersion_imag ", "    _atom_type_scat_source          "})
            c.line(h);
    } else {
        c.line("    _atom_type_scat_length_neutron      ");
        c.line("    _atom_type_scat_source          ");
    }
    for (const std::string& row : rows) c.line(row);
}

// Writes the space group of the phase, or the same items with "?" when the job has no phase. The
// early return keeps the phase index from becoming -1 below.
void symmetry_items(Cif_Lines& c, const Block_Context& b) {
    auto or_query = [](std::string_view s) { return trimmed(s).empty() ? std::string("?") : trimmed(s); };
    if (b.p < 1) {
        c.line("_symmetry_cell_setting                ?");
        c.line("_symmetry_space_group_name_H-M       ?");
        c.line("_symmetry_space_group_name_Hall      ?");
        c.blank();
        c.line("loop_");
        c.line("    _symmetry_equiv_pos_as_xyz   #<--must include 'x,y,z'");
        c.line(" ?");
        c.blank();
        return;
    }
    const symmetry::Space_Group_Data& g = b.job.state.kept.structure[ix(b.p - 1)].Group;
    c.line("_symmetry_cell_setting                " + or_query(g.Crystal_System));
    // The symbol is quoted because Hermann-Mauguin symbols may contain blanks, as in "P n m a",
    // and would otherwise be read as several values.
    c.line("_symmetry_space_group_name_H-M       '" + trimmed(g.HM_Symbol) + "'");
    c.line("_symmetry_space_group_name_Hall      '" + trimmed(g.Hall_Symbol) + "'");
    c.blank();
    c.line("loop_");
    c.line("    _symmetry_equiv_pos_as_xyz   #<--must include 'x,y,z'");
    // Bounded by the number of stored operator texts as well as by the multiplicity, so a
    // multiplicity larger than the list cannot lead to a read past its end.
    const int ngp = std::min(g.General_Multiplicity, static_cast<int>(g.Operator_Texts.size()));
    for (int k = 0; k < ngp; ++k) c.line("'" + trimmed(g.Operator_Texts[ix(k)]) + "'");
    c.blank();
}

void cell_items(Cif_Lines& c, const Block_Context& b) {
    const Engine_State& st = b.job.state;
    std::array<std::string, 6> text;
    if (b.p >= 1) {
        const Phase_Pattern& pp = st.r.phase_pattern[ix(b.n - 1)][ix(b.p - 1)];
        // Gives one cell parameter as text. When it has a refined parameter number, the value and
        // deviation come from the refinement; when the number is 0, the value stored for this
        // pattern and phase is used with deviation 0. Passing false for with_number forces the
        // stored value even if a number exists.
        auto one = [&](int k, bool with_number) {
            const int q = with_number ? Phase_Param_Number(st, b.n - 1, b.p - 1, phase_slot::Metric_A + k) : 0;
            const float v = q != 0 ? refined_value(b.job, q) : pp.Cell_Parameters[ix(k)];
            const float s = q != 0 ? refined_sigma(b.job, q) : 0.0f;
            return std::string(core::trim(value_sigma(v, s)));
        };
        const int laue = st.r.phase[ix(b.p - 1)].Laue;
        // For Laue codes 8 to 12 the b axis repeats the text of a, so value and deviation agree
        // exactly, and the three angles are printed from the stored cell with deviation 0. With
        // code 9, for example, text[1] is a copy of text[0] and the angles are called with
        // with_number false.
        const bool hex = laue >= 8 && laue <= 12;
        text[0] = one(0, true);
        text[1] = hex ? text[0] : one(1, true);
        text[2] = one(2, true);
        for (int k = 3; k < 6; ++k) text[ix(k)] = one(k, !hex);
    } else {
        text.fill("?");
    }
    const char* names[6] = {"_cell_length_a", "_cell_length_b", "_cell_length_c",
                            "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
    for (int k = 0; k < 6; ++k) c.line(padded(names[k], 37) + text[ix(k)]);
    std::string volume = "?";
    if (b.p >= 1) {
        const Phase_Pattern& pp = st.r.phase_pattern[ix(b.n - 1)][ix(b.p - 1)];
        // The variance is raised to at least 0 before the root is taken. A slightly negative
        // variance from rounding then gives deviation 0 and not a NaN in the file.
        volume = std::string(core::trim(value_sigma(pp.Cell_Volume, std::sqrt(std::max(pp.Cell_Volume_Var, 0.0f)), 132)));
    }
    c.line("_cell_volume                         " + volume);
    c.items(37, {"_cell_formula_units_Z", "_cell_measurement_temperature"});
    c.text_field("_cell_special_details");
}

// The two kinds of job share no items here: the single-crystal list is written and left by the
// early return, and the rest describes a powder specimen. Every value is "?", since the engine
// holds none of this.
void specimen_items(Cif_Lines& c, const Block_Context& b) {
    if (b.powder == 0) {
        c.items(37, {"_cell_measurement_reflns_used", "_cell_measurement_theta_min", "_cell_measurement_theta_max"});
        c.blank();
        c.items(37, {"_exptl_crystal_description", "_exptl_crystal_colour", "_exptl_crystal_size_max",
                     "_exptl_crystal_size_mid", "_exptl_crystal_size_min", "_exptl_crystal_size_rad",
                     "_exptl_crystal_density_diffrn", "_exptl_crystal_density_meas",
                     "_exptl_crystal_density_method", "_exptl_crystal_F_000"});
        return;
    }
    for (const char* l :
         {"# The next three fields give the specimen dimensions in mm.  The equatorial",
          "# plane contains the incident and diffracted beam."})
        c.line(l);
    c.blank();
    for (const char* l : {"_pd_spec_size_axial               ?       # perpendicular to ",
                          "                                          # equatorial plane",
                          "_pd_spec_size_equat               ?       # parallel to ",
                          "                                          # scattering vector",
                          "                                          # in transmission",
                          "_pd_spec_size_thick               ?       # parallel to ",
                          "                                          # scattering vector",
                          "                                          # in reflection"})
        c.line(l);
    c.blank();
    c.line("# The next five fields are character fields that describe the specimen.");
    c.blank();
    for (const char* l : {"_pd_spec_mounting                         # This field should be",
                          "                                          # used to give details of the ",
                          "                                          # container.",
                          "; ?", ";",
                          "_pd_spec_mount_mode               ?       # options are 'reflection'",
                          "                                          # or 'transmission'",
                          "_pd_spec_shape                    ?       # options are 'cylinder' ",
                          "                                          # 'flat_sheet' or 'irregular'"})
        c.line(l);
    c.items(34, {"_pd_char_particle_morphology"});
    c.line("_pd_char_colour                   ?       # use ICDD colour descriptions");
    c.blank();
    c.line("# The following three fields describe the preparation of the specimen.");
    c.line("# The cooling rate is in K/min.  The pressure at which the sample was ");
    c.line("# prepared is in kPa.  The temperature of preparation is in K.        ");
    c.blank();
    c.items(34, {"_pd_prep_cool_rate", "_pd_prep_pressure", "_pd_prep_temperature"});
}

// Writes the absorption, source and detector items for both kinds of job, then splits. A powder
// job gets the measured range from the pattern controls and returns, while a single-crystal job
// gets reflection statistics for the user to fill.
void experimental_items(Cif_Lines& c, const Block_Context& b) {
    const Engine_State& st = b.job.state;
    const Pattern_Control& pc = st.r.pattern[ix(b.n - 1)];
    c.blank();
    c.line("# The next four fields are normally only needed for transmission experiments.");
    c.blank();
    c.items(37, {"_exptl_absorpt_coefficient_mu", "_exptl_absorpt_correction_type", "_exptl_absorpt_process_details",
                 "_exptl_absorpt_correction_T_min", "_exptl_absorpt_correction_T_max"});
    c.blank();
    c.rule();
    c.blank();
    c.line("# 7. EXPERIMENTAL DATA");
    c.blank();
    c.text_field("_exptl_special_details");
    if (b.powder == 1) {
        c.blank();
        c.line("# The following item is used to identify the equipment used to record ");
        c.line("# the powder pattern when the diffractogram was measured at a laboratory ");
        c.line("# other than the authors' home institution, e.g. when neutron or synchrotron");
        c.line("# radiation is used.");
        c.blank();
        c.text_field("_pd_instr_location");
        c.line("_pd_calibration_special_details           # description of the method used");
        c.line("                                          # to calibrate the instrument");
        c.line("; ?");
        c.line(";");
    }
    c.blank();
    c.items(37, {"_diffrn_ambient_temperature"});
    // The radiation type comes from the phase, which may differ from the job type of the pattern.
    // Only a block without a phase falls back on the pattern's own setting.
    const int J = b.p >= 1 ? st.r.phase_pattern[ix(b.n - 1)][ix(b.p - 1)].Jtyp : pc.Job;
    // Prepared once for the branches that print it. The time-of-flight and laboratory X-ray
    // branches leave it out.
    const std::string wavelength = "_diffrn_radiation_wavelength      " + fixed("(F12.5)", pc.Lambda1);
    // The order of these tests matters. Type 4 is neither 0 nor 2, so it would pass for neutrons
    // if it were not caught first, and the time-of-flight test must precede the general neutron
    // one. Type 1 with Uni = 1 gives the spallation source, type 1 with Uni = 0 the reactor, and
    // type 0 is then split by Ilo.
    if (J == 4) {
        c.line("_diffrn_source                   'Electron Microscope' ");
        c.line("_diffrn_radiation_type           'Electrons' ");
        c.line(wavelength);
        c.line("_diffrn_source_type  ?  # Put here the type of electron microscope and site");
    } else if (J != 0 && J != 2 && pc.Uni == 1) {
        c.line("_diffrn_source           'spallation source'");
        c.line("_diffrn_source_target     ?  # Put here the type of target ");
        c.line("_diffrn_radiation_type   'TOF Neutron Diffraction' ");
        c.line("_diffrn_source_type       ?  # Put here the diffractometer and site ");
    } else if (J != 0 && J != 2) {
        c.line("_diffrn_source           'nuclear reactor' ");
        c.line("_diffrn_radiation_type   'Constant Wavelength Neutron Diffraction' ");
        c.line(wavelength);
        c.line("_diffrn_source_type      ?  # Put here the diffractometer and site");
    } else if (pc.Ilo == 3) {
        c.line("_diffrn_source          'Synchrotron' ");
        // The radiation type is left for the user: an unquoted "?", not an
        // opening quote the line never closes.
        c.line("_diffrn_radiation_type  ?  # Put here the name of the beam-line and site ");
        c.line(wavelength);
    } else {
        c.line("_diffrn_source              ? # Put here: 'rotating-anode X-ray tube' or similar ");
        c.line("_diffrn_radiation_type     'X-ray' ");
        c.line("_diffrn_source_target       ? # Put here the chemical symbol of the anode");
    }
    c.blank();
    c.items(37, {"_diffrn_radiation_monochromator", "_diffrn_measurement_device_type", "_diffrn_measurement_method"});
    c.line("_diffrn_detector_area_resol_mean     ? # Not in version 2.0.1");
    c.items(37, {"_diffrn_detector"});
    c.line("_diffrn_detector_type                ? # make or model of detector");
    if (b.powder == 1) {
        for (const char* l : {"_pd_meas_scan_method      ?   # options are 'step', 'cont',",
                              "                              # 'tof', 'fixed' or",
                              "                              # 'disp' (= dispersive)",
                              "_pd_meas_special_details", ";  ?", ";"})
            c.line(l);
        c.blank();
        c.line("#  The following four items give details of the measured (not processed)");
        c.line("#  powder pattern.  Angles are in degrees.");
        c.blank();
        // The Fortran-style formats give right-justified fields, so the blanks are stripped before
        // the value is set in column 35. A count of 3051 in "(I6)" comes as "  3051" and is
        // written as "3051".
        auto item = [&](std::string_view name, const std::string& v) {
            c.line(padded(name, 34) + std::string(core::trim(v)));
        };
        item("_pd_meas_number_of_points", fixed("(I6)", pc.NPTS));
        // These limits are written as measured, without the zero-shift correction that
        // refinement_items applies to its processed range. The two pairs therefore differ whenever
        // the zero shift is not 0.
        item("_pd_meas_2theta_range_min", fixed("(F12.5)", pc.Thmin));
        item("_pd_meas_2theta_range_max", fixed("(F12.5)", pc.Thmax));
        item("_pd_meas_2theta_range_inc", fixed("(F12.6)", pc.Step));
        if (pc.Uni == 1) {
            c.blank();
            c.line("# The following three items are used for time-of-flight measurements only.");
            c.blank();
            c.items(34, {"_pd_instr_dist_src/spec", "_pd_instr_dist_spec/detc"});
            item("_pd_meas_2theta_fixed", fixed("(F10.4)", pc.Bank_2Theta));
        }
        return;
    }
    c.blank();
    c.items(37, {"_diffrn_reflns_number", "_diffrn_reflns_av_R_equivalents", "_diffrn_reflns_av_sigmaI/netI",
                 "_diffrn_reflns_theta_min", "_diffrn_reflns_theta_max"});
    c.line("_diffrn_reflns_theta_full            ?   # Not in version 2.0.1");
    c.line("_diffrn_measured_fraction_theta_max  ?   # Not in version 2.0.1");
    c.line("_diffrn_measured_fraction_theta_full ?   # Not in version 2.0.1");
    c.items(37, {"_diffrn_reflns_limit_h_min", "_diffrn_reflns_limit_h_max", "_diffrn_reflns_limit_k_min",
                 "_diffrn_reflns_limit_k_max", "_diffrn_reflns_limit_l_min", "_diffrn_reflns_limit_l_max",
                 "_diffrn_reflns_reduction_process"});
    c.blank();
    c.items(37, {"_diffrn_standards_number", "_diffrn_standards_interval_count", "_diffrn_standards_interval_time",
                 "_diffrn_standards_decay_%"});
    // The last line supplies one "?" for each of the three index columns, because a CIF loop needs
    // a whole number of complete rows.
    for (const char* l : {"loop_", "    _diffrn_standard_refln_index_h", "    _diffrn_standard_refln_index_k",
                          "    _diffrn_standard_refln_index_l", "?   ?   ?"})
        c.line(l);
}

// For a powder job the agreement factors, counts and ranges are filled from the last results and
// the function returns. The single-crystal list after that return holds nothing but "?" entries.
void refinement_items(Cif_Lines& c, const Block_Context& b) {
    const Engine_State& st = b.job.state;
    const Pattern_Control& pc = st.r.pattern[ix(b.n - 1)];
    c.blank();
    c.rule();
    c.blank();
    c.line("# 8. REFINEMENT DATA");
    c.blank();
    c.text_field("_refine_special_details");
    if (b.powder == 1) {
        const Pattern_Agreement& ag = st.r.setup.pattern[ix(b.n - 1)].Agreement;
        c.blank();
        c.line("# Use the next field to give any special details about the fitting of the");
        c.line("# powder pattern.");
        c.blank();
        c.text_field("_pd_proc_ls_special_details");
        c.blank();
        c.line("# The next three items are given as text.");
        c.blank();
        c.items(34, {"_pd_proc_ls_profile_function", "_pd_proc_ls_background_function"});
        c.text_field("_pd_proc_ls_pref_orient_corr");
        c.blank();
        c.line("#  The following profile R-factors are NOT CORRECTED for background");
        c.line("#  The sum is extended to all non-excluded points.");
        c.line("#  These are the current CIF standard");
        c.blank();
        // The padding is part of the name passed in, not computed here, so a new item needs its
        // own trailing blanks. Without at least one, a value that fills the 12-character field
        // would run into the name.
        auto f12 = [&](std::string_view name, float v) { c.line(std::string(name) + fixed("(F12.4)", v)); };
        f12("_pd_proc_ls_prof_R_factor          ", ag.A.Rp);
        f12("_pd_proc_ls_prof_wR_factor         ", ag.A.Rwp);
        f12("_pd_proc_ls_prof_wR_expected       ", ag.A.Rexp);
        c.blank();
        c.line("#  The following profile R-factors are CORRECTED for background");
        c.line("#  The sum is extended to all non-excluded points.");
        c.line("#  These items are not in the current CIF standard, but are defined above");
        c.blank();
        // The corrected factors and the two chi-square items below carry names that are not
        // standard CIF. header_and_global declares them in its table of extra items, so a renamed
        // or added item has to be changed in both places.
        f12("_pd_proc_ls_prof_cR_factor          ", ag.A.Rp_Conv);
        f12("_pd_proc_ls_prof_cwR_factor         ", ag.A.Rwp_Conv);
        f12("_pd_proc_ls_prof_cwR_expected       ", ag.A.Rexp_Conv);
        c.blank();
        c.line("#  The following items are not in the CIF standard, but are defined above");
        c.blank();
        f12("_pd_proc_ls_prof_chi2           ", ag.A.Chi2);
        // This chi-square comes from the second agreement set, B, whereas the items above come
        // from A. The header table describes it as the value for points with a Bragg contribution.
        f12("_pd_proc_ls_prof_echi2          ", ag.B.Chi2);
        c.blank();
        c.line("#  Items related to LS refinement");
        c.blank();
        // Keeps the index at 0 when there is no phase. The reads that use it are also guarded by
        // b.p >= 1, and give 0 in that case.
        const int p0 = std::max(b.p, 1) - 1;
        f12("_refine_ls_R_I_factor           ", b.p >= 1 ? st.r.phase_pattern[ix(b.n - 1)][ix(p0)].R_Bragg : 0.0f);
        const int nref = b.p >= 1 ? st.r.reflections.Phase_Reflection_Count[ix(b.n - 1)][ix(p0)] : 0;
        c.line("_refine_ls_number_reflns          " + fixed("(I12)", nref));
        c.line("_refine_ls_number_parameters      " + fixed("(I12)", st.r.run.Refined_Parameter_Count));
        // The count is the sum of the distance and angle entries, which are kept in different
        // parts of the state: Dis in the run data and Ang in the kept data.
        const int restraints = b.p >= 1 ? st.r.phase[ix(p0)].Dis + st.kept.phase[ix(p0)].Ang : 0;
        c.line("_refine_ls_number_restraints      " + fixed("(I12)", restraints));
        if (pc.Uni == 0) {
            const float zero = Pattern_Param(st, b.n - 1, pattern_slot::Zero);
            c.blank();
            c.line("# The following four items apply to angular dispersive measurements.");
            c.line("# 2theta minimum, maximum and increment (in degrees) are for the ");
            c.line("# intensities used in the refinement.");
            c.blank();
            // The zero shift is taken off both ends, so a start of 10.00 with a shift of 0.05 is
            // written as 9.95. The increment below needs no correction because a constant shift
            // cancels in a difference.
            f12("_pd_proc_2theta_range_min          ", pc.Thmin - zero);
            f12("_pd_proc_2theta_range_max          ", pc.Thmax - zero);
            c.line("_pd_proc_2theta_range_inc          " + fixed("(F12.6)", pc.Step));
            c.line("_pd_proc_wavelength                " + fixed("(F12.6)", pc.Lambda1));
        }
        c.blank();
        c.line("_pd_block_diffractogram_id        ?  # The id used for the block containing");
        c.line("                                     # the powder pattern profile (section 11)");
        c.blank();
        c.line("# Give appropriate details in the next two text fields.");
        c.blank();
        c.items(34, {"_pd_proc_info_excluded_regions", "_pd_proc_info_data_reduction"});
        return;
    }
    c.blank();
    c.items(37, {"_reflns_number_total"});
    c.line("_reflns_number_gt                    ?  # Not in version 2.0.1");
    c.line("_reflns_threshold_expression         ?  # Not in version 2.0.1");
    c.blank();
    c.items(37, {"_refine_ls_structure_factor_coef", "_refine_ls_matrix_type", "_refine_ls_R_I_factor",
                 "_refine_ls_R_Fsqd_factor", "_refine_ls_R_factor_all"});
    c.line("_refine_ls_R_factor_gt               ?   # Not in version 2.0.1");
    c.items(37, {"_refine_ls_wR_factor_all"});
    c.line("_refine_ls_wR_factor_ref             ?   # Not in version 2.0.1");
    c.items(37, {"_refine_ls_goodness_of_fit_all"});
    c.line("_refine_ls_goodness_of_fit_ref       ?   # Not in version 2.0.1");
    c.items(37, {"_refine_ls_restrained_S_all", "_refine_ls_restrained_S_obs", "_refine_ls_number_reflns",
                 "_refine_ls_number_parameters", "_refine_ls_number_restraints", "_refine_ls_number_constraints",
                 "_refine_ls_hydrogen_treatment", "_refine_ls_weighting_scheme", "_refine_ls_weighting_details"});
    c.line("_refine_ls_shift/su_max              ?   # Not in version 2.0.1");
    c.line("_refine_ls_shift/su_mean             ?   # Not in version 2.0.1");
    c.items(37, {"_refine_diff_density_max", "_refine_diff_density_min", "_refine_ls_extinction_method",
                 "_refine_ls_extinction_coef", "_refine_ls_abs_structure_details", "_refine_ls_abs_structure_Flack",
                 "_refine_ls_abs_structure_Rogers"});
}

// Writes one row for each atom of the phase and then, if needed, a second loop with the six tensor
// components. The number and order of values in a row must follow the headings exactly, so an
// unknown entry is written as "?" and is not left out.
void atom_items(Cif_Lines& c, const Block_Context& b) {
    const Engine_State& st = b.job.state;
    c.blank();
    c.rule();
    c.blank();
    c.line("# 9. ATOMIC COORDINATES AND DISPLACEMENT PARAMETERS");
    c.blank();
    // A phase without atoms has no atom-site loop (a loop needs values).
    if (b.p < 1 || atom_range(st, b.p).count == 0) return;
    for (const char* l : {"loop_", "    _atom_site_label", "    _atom_site_fract_x", "    _atom_site_fract_y",
                          "    _atom_site_fract_z", "    _atom_site_U_iso_or_equiv", "    _atom_site_occupancy",
                          "    _atom_site_adp_type              # Not in version 2.0.1", "    _atom_site_type_symbol"})
        c.line(l);
    const Phase_Control& ph = st.r.phase[ix(b.p - 1)];
    const symmetry::Space_Group_Data& g = st.kept.structure[ix(b.p - 1)].Group;
    const crystal::Crystal_Cell& cell = st.kept.structure[ix(b.p - 1)].Cell;
    // Held at 1 or more because it is a divisor in the occupancy calculation below.
    const float ngp = static_cast<float>(std::max(g.General_Multiplicity, 1));
    const float occ_factor = ph.Occupancy_Normaliser;
    const Atom_Range r = atom_range(st, b.p);
    auto sig = [&](const Atom_Entry& a, int slot) { return refined_sigma(b.job, a.Atom_Number[ix(slot)]); };
    // The six tensor components sit in atom slots 12 to 17 as betas. The values and their
    // deviations go through the same conversion with the cell of this phase, so that both come out
    // as U on the same scale.
    auto u_of = [&](const Atom_Entry& a, crystal::Tensor6& u, crystal::Tensor6& su) {
        crystal::Tensor6 beta{}, sbeta{};
        for (int k = 0; k < 6; ++k) {
            beta[ix(k)] = a.Atom_Value[ix(12 + k)];
            sbeta[ix(k)] = sig(a, 12 + k);
        }
        u = crystal::Convert_Betas_U(beta, cell);
        su = crystal::Convert_Betas_U(sbeta, cell);
    };
    // A phase described by symmetry modes: the deviation of a coordinate
    // from the deviations of the amplitudes that displace the atom, through
    // their polarisation vectors (each amplitude's term e c sigma, added in
    // quadrature).
    const bool modes = std::abs(ph.Jbt) == 6;
    const Phase_Modes& pm = st.r.atom_tables.Modes[ix(b.p - 1)];
    // Combines the deviations of the amplitudes that act on this atom along coordinate k. Vectors
    // are matched to the atom by its padded label. Two contributing terms of 0.003 and 0.004 give
    // the root of 0.000025, which is 0.005; an atom with no matching refined amplitude gets 0.
    auto mode_sigma = [&](const Atom_Entry& a, int k) {
        const int n_vec = std::clamp(pm.Vector_Mode_Count, 0, static_cast<int>(pm.Vector_Modes.size()));
        // The amplitude numbers are taken from entry 0 of phase_params, whichever pattern the
        // block is written for.
        const auto& numbers = st.r.phase_params[0].get().Par_Number[ix(b.p - 1)];
        const std::string label = padded(a.Atom, 6);
        double sum = 0.0;
        for (int v = 0; v < n_vec; ++v) {
            const Vector_Mode& vm = pm.Vector_Modes[ix(v)];
            const int m = vm.Mode_Number;
            // Mode numbers count from 1 and mode m has its parameter in slot 96 + m. The bounds
            // are tested before the subscript is used, so a mode number outside the table is
            // passed over.
            if (padded(vm.Atom, 6) != label || m < 1 || 96 + m >= MPAR) continue;
            const int q = numbers[ix(96 + m)];
            // Parameter number 0 marks an amplitude that is not refined, which adds nothing to the
            // deviation.
            if (q == 0) continue;
            const double t = static_cast<double>(vm.Vector[ix(k)]) * vm.Coeff * refined_sigma(b.job, q);
            sum += t * t;
        }
        return static_cast<float>(std::sqrt(sum));
    };
    bool aniso = false;
    for (int i = 0; i < r.count; ++i) {
        const Atom_Entry& a = st.r.atoms[ix(r.first + i)];
        aniso = aniso || (a.N_t >= 2 && a.N_t <= 5);
        std::string line = " " + padded(a.Atom, 6);
        for (int k = 0; k < 3; ++k)
            join(line, value_sigma(a.Atom_Value[ix(k)], modes ? mode_sigma(a, k) : sig(a, k)));
        // In CIF "." means that an item does not apply. It stays for kinds that take neither of
        // the first two branches below, whose displacement value is "?".
        std::string type = ".";
        // Kind 4 also lies in the range 2 to 5 of the next test, so this one has to come first for
        // kind 4 to be written as isotropic.
        if (a.N_t == 0 || a.N_t == 1 || a.N_t == 4) {
            type = "Uiso";
            const int q = a.Atom_Number[3];
            const double B = q != 0 ? refined_value(b.job, q) : a.Atom_Value[3];
            const double sB = q != 0 ? refined_sigma(b.job, q) : 0.0;
            // The stored quantity is B, and CIF expects U = B / (8 pi^2). A B of 0.50 becomes 0.50
            // / 78.957 = 0.0063, and the deviation is scaled by the same factor.
            join(line, value_sigma(static_cast<float>(B / Eight_Pi2), static_cast<float>(sB / Eight_Pi2)));
        } else if (a.N_t >= 2 && a.N_t <= 5) {
            type = "Uani";
            crystal::Tensor6 u{}, su{};
            u_of(a, u, su);
            // The equivalent value is the plain mean of the first three components, so 0.010,
            // 0.012 and 0.014 give 0.012. The deviation is likewise the mean of the three
            // deviations, not a sum in quadrature.
            join(line, value_sigma((u[0] + u[1] + u[2]) / 3.0f, (su[0] + su[1] + su[2]) / 3.0f));
        } else {
            // A kind without displacement parameters still fills its column.
            join(line, " ?");
        }
        // The fraction of the general multiplicity that this site has. The stored occupancy
        // contains it, so it is divided out again: with 4 of 8 positions m is 0.5, and a stored
        // 0.5 with a normaliser of 1 is written as an occupancy of 1.
        const float m = static_cast<float>(a.Mult) / ngp;
        if (occ_factor > 0.0f && m > 0.0f) {
            const float occ = a.Atom_Value[4] / m / occ_factor;
            // The deviation is divided by the same two numbers as the value. An occupancy without
            // a parameter number was not refined and gets 0.
            const float socc = a.Atom_Number[4] != 0 ? sig(a, 4) / m / occ_factor : 0.0f;
            join(line, value_sigma(occ, socc));
        } else {
            // No first site to normalise by: the occupancy is unknown.
            join(line, " ?");
        }
        // Completes the eight columns announced above: label, three coordinates, U, occupancy,
        // displacement type and symbol.
        c.line(trimmed(line) + " " + type + " " + type_symbol(a, ph.Jbt));
    }
    if (!aniso) return;
    c.blank();
    for (const char* l : {"loop_", "    _atom_site_aniso_label ", "    _atom_site_aniso_U_11  ",
                          "    _atom_site_aniso_U_22  ", "    _atom_site_aniso_U_33  ", "    _atom_site_aniso_U_12  ",
                          "    _atom_site_aniso_U_13  ", "    _atom_site_aniso_U_23  ",
                          "    _atom_site_aniso_type_symbol"})
        c.line(l);
    for (int i = 0; i < r.count; ++i) {
        const Atom_Entry& a = st.r.atoms[ix(r.first + i)];
        if (a.N_t != 2 && a.N_t != 3) continue;
        crystal::Tensor6 u{}, su{};
        u_of(a, u, su);
        std::string line = " " + padded(a.Atom, 6);
        // The components are written in their storage order, which the headings above name as 11,
        // 22, 33, 12, 13, 23. Changing one without the other would exchange values silently.
        for (int k = 0; k < 6; ++k) join(line, value_sigma(u[ix(k)], su[ix(k)]));
        c.line(trimmed(line) + "  " + type_symbol(a, ph.Jbt));
    }
}

// Writes the geometry section as empty forms. No distance or angle is taken from the job, which is
// why this function gets no context.
void closing_sections(Cif_Lines& c) {
    c.blank();
    c.line("# Note: if the displacement parameters were refined anisotropically");
    c.line("# the U matrices should be given as for single-crystal studies.");
    c.blank();
    c.rule();
    c.blank();
    c.line("# 10. DISTANCES AND ANGLES / MOLECULAR GEOMETRY ");
    c.blank();
    c.items(37, {"_geom_special_details"});
    c.blank();
    // Each inner list holds the headings of a loop followed by one row of "?". The row must have
    // as many marks as there are headings, for example 6 for bonds and 11 for hydrogen bonds, so
    // adding a heading means adding a mark.
    const std::vector<std::vector<const char*>> loops{
        {"    _geom_bond_atom_site_label_1  ", "    _geom_bond_atom_site_label_2  ", "    _geom_bond_site_symmetry_1    ",
         "    _geom_bond_site_symmetry_2    ", "    _geom_bond_distance           ", "    _geom_bond_publ_flag          ",
         "    ?   ?   ?   ?   ?   ?"},
        {"    _geom_contact_atom_site_label_1 ", "    _geom_contact_atom_site_label_2 ",
         "    _geom_contact_distance          ", "    _geom_contact_site_symmetry_1   ",
         "    _geom_contact_site_symmetry_2   ", "    _geom_contact_publ_flag         ", "    ?   ?   ?   ?   ?   ?"},
        {"_geom_angle_atom_site_label_1 ", "_geom_angle_atom_site_label_2 ", "_geom_angle_atom_site_label_3 ",
         "_geom_angle_site_symmetry_1   ", "_geom_angle_site_symmetry_2   ", "_geom_angle_site_symmetry_3   ",
         "_geom_angle                   ", "_geom_angle_publ_flag         ", "?   ?   ?   ?   ?   ?   ?   ?"},
        {"_geom_torsion_atom_site_label_1 ", "_geom_torsion_atom_site_label_2 ", "_geom_torsion_atom_site_label_3 ",
         "_geom_torsion_atom_site_label_4 ", "_geom_torsion_site_symmetry_1   ", "_geom_torsion_site_symmetry_2   ",
         "_geom_torsion_site_symmetry_3   ", "_geom_torsion_site_symmetry_4   ", "_geom_torsion                   ",
         "_geom_torsion_publ_flag         ", "?   ?   ?   ?   ?   ?   ?   ?   ?   ?"},
        {"_geom_hbond_atom_site_label_D ", "_geom_hbond_atom_site_label_H ", "_geom_hbond_atom_site_label_A ",
         "_geom_hbond_site_symmetry_D   ", "_geom_hbond_site_symmetry_H   ", "_geom_hbond_site_symmetry_A   ",
         "_geom_hbond_distance_DH       ", "_geom_hbond_distance_HA       ", "_geom_hbond_distance_DA       ",
         "_geom_hbond_angle_DHA         ", "_geom_hbond_publ_flag         ", "?   ?   ?   ?   ?   ?   ?   ?   ?   ?   ?"}};
    for (const auto& loop : loops) {
        c.line("loop_");
        for (const char* l : loop) c.line(l);
        c.blank();
    }
    // These closing lines are comments to a CIF reader, so they do no harm when they are repeated
    // at the end of each phase block.
    c.rule();
    c.blank();
    c.rule();
    c.line("# Additional structures (last six sections and associated data_? identifiers) ");
    c.line("# may be added at this point.                                                 ");
    c.rule();
}

// Lays out sections 5 to 10 for one phase in the order of the submission form. The data_ line must
// come first, because CIF assigns the items after it to that block until the next data_ line.
void phase_block(Cif_Lines& c, Block_Context& b) {
    const Engine_State& st = b.job.state;
    c.blank();
    const std::string name = b.p >= 1 ? st.r.phase[ix(b.p - 1)].Phase_Name : std::string();
    c.line("data_" + block_code(name, b.p));
    c.blank();
    c.rule();
    c.blank();
    c.line("# 5. CHEMICAL DATA");
    c.blank();
    c.text_field("_chemical_name_systematic");
    c.items(34, {"_chemical_name_common", "_chemical_formula_moiety", "_chemical_formula_structural",
                 "_chemical_formula_analytical", "_chemical_formula_iupac", "_chemical_formula_sum",
                 "_chemical_formula_weight", "_chemical_melting_point"});
    c.line("_chemical_compound_source         ?       # for minerals and ");
    c.line("                                          # natural products");
    c.blank();
    // atom_types indexes the phase directly and would read element -1 for p = 0. The symmetry,
    // cell and atom functions make this test themselves and can be called in either case.
    if (b.p >= 1) atom_types(c, b);
    c.blank();
    c.rule();
    c.blank();
    c.line(b.powder == 0 ? "# 6. CRYSTAL DATA" : "# 6. POWDER SPECIMEN AND CRYSTAL DATA");
    c.blank();
    symmetry_items(c, b);
    cell_items(c, b);
    specimen_items(c, b);
    experimental_items(c, b);
    refinement_items(c, b);
    c.blank();
    c.line("# The following items are used to identify the programs used.");
    c.blank();
    c.items(37, {"_computing_data_collection"});
    if (b.powder == 0) {
        c.items(37, {"_computing_cell_refinement"});
        c.line("_computing_data_reduction            'MERGIX (LTC-v.1)'");
    }
    c.items(37, {"_computing_structure_solution"});
    c.line("_computing_structure_refinement      KESTREL");
    c.items(37, {"_computing_molecular_graphics", "_computing_publication_material"});
    atom_items(c, b);
    closing_sections(c);
}

// Writes the part of the form that is common to the whole job, so it is called once, ahead of the
// phase blocks. The job title is the one entry taken from the job; the rest is fixed text or left
// for the user.
void header_and_global(Cif_Lines& c, const Engine_Job& job) {
    for (const char* l :
         {"##############################################################################",
          "###      Kestrel-generated CIF output file  (version: May 2011)           ###",
          "###      Template of CIF submission form for structure report              ###",
          "##############################################################################"})
        c.line(l);
    c.blank();
    for (const char* l :
         {"# This file has been generated using Kestrel.2k taking one example of ",
          "# structure report provided by Acta Cryst. It is given as a 'template' with ",
          "# filled structural items. Many other items are left unfilled and it is the  ",
          "# responsibility of the user to properly fill or suppress them. In principle ",
          "# all question marks '?' should be replaced by the appropriate text or ",
          "# numerical value depending on the kind of CIF item. ",
          "# For details see the CIF core dictionary on the web site of the IUCr (www.iucr.org)."})
        c.line(l);
    c.blank();
    c.line("# Please notify any error or suggestion to: ");
    c.line("#           the Kestrel maintainers (kestrel-bugs@kestrel.invalid)");
    c.line("# Improvements will be progressively added as needed.");
    c.blank();
    c.rule();
    // Opens the block that holds the journal, author and text items. It lasts until the first
    // phase block writes its own data_ line.
    c.line(" data_global");
    c.rule();
    c.blank();
    c.line("# PROCESSING SUMMARY (IUCr Office Use Only)");
    c.blank();
    c.items(37, {"_journal_data_validation_number"});
    c.blank();
    c.items(37, {"_journal_date_recd_electronic", "_journal_date_to_coeditor", "_journal_date_from_coeditor",
                 "_journal_date_accepted", "_journal_date_printers_first", "_journal_date_printers_final",
                 "_journal_date_proofs_out", "_journal_date_proofs_in", "_journal_coeditor_name",
                 "_journal_coeditor_code"});
    c.text_field("_journal_coeditor_notes");
    c.items(37, {"_journal_techeditor_code"});
    c.text_field("_journal_techeditor_notes");
    c.items(37, {"_journal_coden_ASTM", "_journal_name_full", "_journal_year", "_journal_volume", "_journal_issue",
                 "_journal_page_first", "_journal_page_last", "_journal_paper_category", "_journal_suppl_publ_number",
                 "_journal_suppl_publ_pages"});
    c.blank();
    c.rule();
    c.blank();
    c.line("# 1. SUBMISSION DETAILS");
    c.blank();
    c.line("_publ_contact_author_name            ?  # Name of author for correspondence");
    // The explanation follows the name on the same line as a CIF comment, and the text value still
    // begins with the semicolon of the next line.
    c.text_field("_publ_contact_author_address            # Address of author for correspondence");
    c.items(37, {"_publ_contact_author_email", "_publ_contact_author_fax", "_publ_contact_author_phone"});
    c.blank();
    c.text_field("_publ_contact_letter");
    c.blank();
    c.items(37, {"_publ_requested_journal", "_publ_requested_coeditor_name"});
    c.line("_publ_requested_category             ?   # Acta C: one of CI/CM/CO/FI/FM/FO");
    c.blank();
    c.blank();
    c.line("# Definition of non standard CIF items (Reliability indices used in KESTREL) ");
    c.blank();
    // Declares the non-standard reliability items that refinement_items prints. Each row has three
    // values for the three headings, with quotes holding the texts with blanks together, and the
    // "#" lines between them are skipped by a reader.
    for (const char* l :
         {"loop_ ", "_publ_manuscript_incl_extra_item", "_publ_manuscript_incl_extra_info",
          "_publ_manuscript_incl_extra_defn",
          "#      Name                               Explanation                 Standard?",
          "#     ------                              -----------                 ---------",
          " '_pd_proc_ls_prof_cR_factor'    'Prof. R-factor CORRECTED for background'   no",
          " '_pd_proc_ls_prof_cwR_factor'   'wProf.R-factor CORRECTED for background'   no",
          " '_pd_proc_ls_prof_cwR_expected' 'wProf.Expected CORRECTED for background'   no",
          " '_pd_proc_ls_prof_chi2'         'Chi-square for all considered points'      no",
          " '_pd_proc_ls_prof_echi2'        'Chi-2 for points with Bragg contribution'  no"})
        c.line(l);
    c.rule();
    c.blank();
    c.line("# 3. TITLE AND AUTHOR LIST");
    c.blank();
    c.line("_publ_section_title");
    const std::string& title = job.state.kept.header.Title;
    // A view into the title held by the job, so the shortening below moves the view and leaves the
    // stored title as it is.
    std::string_view t = title;
    // The "COMM" that starts the title line of a job of several patterns is
    // no part of the title (nor the blanks after it); a title without it is
    // kept whole.
    if (t.substr(0, 4) == "COMM") {
        t = t.substr(4);
        // When nothing but blanks follows, the search returns npos, and the minimum limits the
        // removal to the length of the view; removing more than that is undefined. "COMM  LaB6
        // run" leaves "LaB6 run", and "COMM   " leaves an empty title.
        t.remove_prefix(std::min(t.find_first_not_of(' '), t.size()));
    }
    // The title is written as a text field, whose closing semicolon is the next line. An
    // apostrophe inside the title therefore cannot end the value early.
    c.line("; '" + trimmed(t) + "'");
    c.line(";");
    c.line("_publ_section_title_footnote");
    c.line(";");
    c.line(";");
    c.blank();
    c.line("# The loop structure below should contain the names and addresses of all ");
    c.line("# authors, in the required order of publication. Repeat as necessary.");
    c.blank();
    for (const char* l : {"loop_", "    _publ_author_name", "    _publ_author_footnote", "    _publ_author_address",
                          "?                                   #<--'Last name, first name' ", "; ?", ";", "; ?", ";"})
        c.line(l);
    c.blank();
    c.rule();
    c.blank();
    c.line("# 4. TEXT");
    c.blank();
    c.text_field("_publ_section_synopsis", ";  ?");
    c.line("_publ_section_abstract");
    c.line("; ?");
    c.line(";          ");
    c.text_field("_publ_section_comment");
    c.line("_publ_section_exptl_prep      # Details of the preparation of the sample(s)");
    c.line("                              # should be given here. ");
    c.line("; ?");
    c.line(";");
    for (const char* f : {"_publ_section_exptl_refinement", "_publ_section_references", "_publ_section_figure_captions",
                          "_publ_section_acknowledgements"})
        c.text_field(f);
    c.blank();
    c.rule();
    c.blank();
    c.rule();
    c.line("# If more than one structure is reported, the remaining sections should be ");
    c.line("# completed per structure. For each data set, replace the '?' in the");
    c.line("# data_? line below by a unique identifier.");
}

}  // namespace

// Builds the whole file in memory without opening anything: the global part, one block for each
// phase as seen by pattern n, and the character test. The job is only read, so the lines can be
// made without changing it.
std::vector<std::string> Structure_Cif_Lines(const Engine_Job& job, int n) {
    const Engine_State& st = job.state;
    Cif_Lines c;
    // A pattern number out of range is moved to the nearest valid one, which protects the n - 1
    // subscripts here and in the section functions.
    n = std::clamp(n, 1, NPATT);
    header_and_global(c, job);
    // Starts with no species listed and lives across the loop over phases, so a species shared by
    // two phases is written in the block of the first one only.
    std::array<bool, N_SPE> listed{};
    // The powder form is used only when both Cry and the pattern's Int are 0; any other
    // combination gives the single-crystal form. The choice is made once and holds for the blocks
    // of the file.
    const int powder = st.r.run.Cry != 0 ? 0 : (st.r.pattern[ix(n - 1)].Int == 0 ? 1 : 0);
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    // With no phases the loop runs once with p = 0, which still yields a complete form filled with
    // "?" where phase data would stand. With three phases it runs from 1 to 3.
    for (int p = nph == 0 ? 0 : 1; p <= nph; ++p) {
        Block_Context b{job, p, n, powder, listed};
        phase_block(c, b);
    }
    c.blank();
    c.line("# The following lines are used to test the character set of files sent by     ");
    c.line("# network email or other means. They are not part of the CIF data set.        ");
    c.line("# abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789              ");
    // The line begins with "#", so the quotes, semicolon and other special characters in it have
    // no meaning to a CIF reader.
    c.line("# !@#$%^&*()_+{}:\"~<>?|\\-=[];'`,./ ");
    return c.out;
}

// Picks a unit, opens the held file on it, writes the lines one record each and closes it. The
// closing step is what brings the file out under its final name, so a new exit added after the
// open must close the unit as well.
void Write_Structure_Cif(Engine_Job& job, const std::string& name, int n) {
    // A file of that name still open (the powder CIF of the same name) is
    // closed first and written again on its own unit.
    int unit = Cif_Unit;
    for (int u = 1; u <= core::Max_Unit_Number; ++u)
        if (core::unit_is_open(u) && Output_Name_Of(trimmed(core::unit_file_name(u))) == trimmed(name)) {
            unit = u;
            break;
        }
    // Closes either the unit found above or, if none matched, whatever is open on the default
    // unit.
    if (core::unit_is_open(unit)) core::unit_close(unit);
    std::string message;
    if (core::unit_open_staged(unit, Held_Output_Name(trimmed(name)), &message) != 0) {
        // On failure the user gets a warning with the system message and the function returns
        // before any line is built. The caller is not told, since there is no return value.
        Stop_Warning_Box(" => Error opening file: " + trimmed(name) + " " + message, 1);
        return;
    }
    // The returned vector is a temporary, but a range-based for loop keeps it alive until the loop
    // ends, so the references to its lines stay valid.
    for (const std::string& l : Structure_Cif_Lines(job, n)) core::unit_write_record(unit, l);
    core::unit_close(unit);
}

}  // namespace kestrel::engine
