// SPDX-License-Identifier: GPL-3.0-or-later
// The submission-form sections are fixed text: placeholder items with "?"
// in a fixed column, text fields holding "?", comment lines, some padded to
// a fixed width so that the lines compare equal to the journal's form.
#include "kestrel/formats/cif_forms.hpp"

#include <initializer_list>
#include <string_view>

namespace kestrel::formats {

namespace {

// Appends fixed text to the caller's vector in a few line shapes: plain lines, rules, items with a
// placeholder in a set column, text fields, loop headers and their rows. Each section function
// below builds one on its own argument and calls it from top to bottom, so the order of the calls
// is the order of the lines. It holds a reference and no text of its own: the vector must outlive
// it, and what the vector already contains stays in front.
class Form {
public:
    explicit Form(std::vector<std::string>& lines) : lines_(lines) {}

    // The string is built from the view at once, so the argument may be a temporary, as in rule();
    // no view is kept after the call.
    void line(std::string_view s) { lines_.emplace_back(s); }
    void lines(std::initializer_list<std::string_view> texts) {
        for (std::string_view s : texts) line(s);
    }
    // A separator line holds one blank rather than no characters, a difference that counts when
    // lines are compared exactly.
    void blank() { line(" "); }
    // One "#" and 77 "=" give 78 characters, the width of the banner in Cif_Form_Opening and of
    // the padded notes in Cif_Form_Closing.
    void rule() { line("#" + std::string(77, '=')); }
    // The text padded with blanks to width.
    void padded(std::string_view s, std::size_t width) {
        std::string t(s);
        // Text as long as the width or longer goes in whole, never cut; the test also keeps the
        // unsigned subtraction from wrapping round.
        if (t.size() < width) t.append(width - t.size(), ' ');
        lines_.push_back(std::move(t));
    }
    // Item names with "?" in the column given (38 or 35).
    void placeholders(std::size_t column, std::initializer_list<std::string_view> names) {
        for (std::string_view n : names) {
            std::string t(n);
            // Unlike padded(), resize also cuts: a name longer than column - 1 would lose its end,
            // and one of exactly that length would touch the "?". Names must therefore stay at
            // least two characters shorter than the column, 36 for p38 and 33 for p35. With 38,
            // "_journal_year" (13 characters) gets 24 blanks and its "?" is character 38.
            t.resize(column - 1, ' ');
            t += '?';
            lines_.push_back(std::move(t));
        }
    }
    void p38(std::initializer_list<std::string_view> names) { placeholders(38, names); }
    void p35(std::initializer_list<std::string_view> names) { placeholders(35, names); }
    // Items that are a text field holding "?".
    void text_items(std::initializer_list<std::string_view> names) {
        // CIF recognises the semicolons that delimit a text field only in the first column, so
        // these lines must not be indented. The "; ?" is also the exact text that Read_Cif_Title
        // compares with to take an unfilled title as empty; another spacing here would no longer
        // match it.
        for (std::string_view n : names) lines({n, "; ?", ";"});
    }
    // A comment continued at column n of the next line.
    void continuation(std::size_t column, std::string_view comment) {
        // The column counts from 1, so 43 means 42 blanks and a "#" under the one that closes the
        // line above. The number has to follow that literal: if its comment moves, the column
        // passed here must move too.
        lines_.push_back(std::string(column - 1, ' ') + std::string(comment));
    }
    // A loop header of names, indented, padded to width.
    void loop(std::initializer_list<std::string_view> names, std::size_t indent, std::size_t width) {
        line("loop_");
        // The width includes the indent: four blanks and a 28-character bond label name make 32,
        // and a width of 34 adds two more. Only the header is written; the caller must add a row
        // with as many values as there are names, since CIF wants the values of a loop in
        // multiples of its names.
        for (std::string_view n : names) padded(std::string(indent, ' ') + std::string(n), width);
    }
    // count question marks separated by three blanks after a lead of blanks.
    void question_row(int count, std::size_t lead) {
        std::string t(lead, ' ');
        // The first mark has no blanks before it except the lead, so marks stand four columns
        // apart: count 6 and lead 4 give marks in columns 5, 9, 13, 17, 21 and 25, with no
        // trailing blanks.
        for (int k = 0; k < count; ++k) t += k == 0 ? "?" : "   ?";
        lines_.push_back(std::move(t));
    }

private:
    // Not owned; being a reference, it also makes a Form impossible to reassign.
    std::vector<std::string>& lines_;
};

}  // namespace

// Mode 0 puts a three-line banner in front; any other value leaves it out and the rest is the
// same. The section headings run 1, 3 and 4 here, 5 in Cif_Form_Chemical, 7 and 8 in
// Cif_Form_Crystal and 10 in Cif_Form_Closing, so the functions have to be called in that sequence
// for the numbers to rise.
void Cif_Form_Opening(int mode, std::vector<std::string>& lines) {
    Form f(lines);
    if (mode == 0) {
        f.line(std::string(78, '#'));
        f.line("###    CIF submission form for molecular structure report (Acta Cryst. C)  ###");
        f.line(std::string(78, '#'));
        f.blank();
    }
    f.rule();
    // Opens the data block that holds the items below. None of the other section functions writes
    // a data_ line, so their items fall into whichever block is open when they are called.
    f.line("data_global");
    f.rule();
    f.blank();

    f.line("# PROCESSING SUMMARY (IUCr Office Use Only)");
    f.blank();
    f.p38({"_journal_data_validation_number"});
    f.blank();
    f.p38({"_journal_date_recd_electronic", "_journal_date_to_coeditor", "_journal_date_from_coeditor",
           "_journal_date_accepted", "_journal_date_printers_first", "_journal_date_printers_final",
           "_journal_date_proofs_out", "_journal_date_proofs_in", "_journal_coeditor_name",
           "_journal_coeditor_code"});
    f.text_items({"_journal_coeditor_notes"});
    f.p38({"_journal_techeditor_code"});
    f.text_items({"_journal_techeditor_notes"});
    f.p38({"_journal_coden_ASTM", "_journal_name_full", "_journal_year", "_journal_volume",
           "_journal_issue", "_journal_page_first", "_journal_page_last", "_journal_paper_category",
           "_journal_suppl_publ_number", "_journal_suppl_publ_pages"});

    f.blank();
    f.rule();
    f.blank();
    f.line("# 1. SUBMISSION DETAILS");
    f.blank();
    // Items with a remark after the "?" are spelled out, because placeholders() ends its lines at
    // the mark. The blanks are counted by hand: 25 characters of name and 12 blanks put this "?"
    // in column 38, in line with the p38 items that follow.
    f.lines({"_publ_contact_author_name            ?   # Name of author for correspondence",
             "_publ_contact_author_address             # Address of author for correspondence",
             "; ?", ";"});
    f.p38({"_publ_contact_author_email", "_publ_contact_author_fax", "_publ_contact_author_phone"});
    f.blank();
    f.text_items({"_publ_contact_letter"});
    f.blank();
    f.p38({"_publ_requested_journal", "_publ_requested_coeditor_name"});
    f.line("_publ_requested_category             ?   # Acta C: one of CI/CM/CO/FI/FM/FO");

    // The journal's form has this one rule a character longer than the others.
    f.line("#" + std::string(78, '='));
    f.blank();
    f.line("# 3. TITLE AND AUTHOR LIST");
    f.blank();
    f.text_items({"_publ_section_title"});
    // This field is empty, without the "?" that text_items would add, so it is written line by
    // line.
    f.lines({"_publ_section_title_footnote", ";", ";"});
    f.blank();
    f.lines({"# The loop structure below should contain the names and addresses of all ",
             "# authors, in the required order of publication. Repeat as necessary."});
    f.blank();
    // Three names need three values for each author: the "?" with its remark is the name, and the
    // two text fields after it are the footnote and the address. Adding a name here calls for
    // another value below.
    f.lines({"loop_", "    _publ_author_name", "    _publ_author_footnote", "    _publ_author_address"});
    // The remark begins in column 37, after the "?" and 35 blanks; being a comment, it does not
    // count as a value of the loop.
    f.line("?" + std::string(35, ' ') + "#<--'Last name, first name' ");
    f.lines({"; ?", ";", "; ?", ";"});

    f.blank();
    f.rule();
    f.blank();
    f.line("# 4. TEXT");
    f.blank();
    // The synopsis has two blanks before its "?" where text_items writes one, and the abstract
    // closes with ten blanks after the semicolon. Both are therefore given literally; sending them
    // through text_items would change the lines.
    f.lines({"_publ_section_synopsis", ";  ?", ";"});
    f.lines({"_publ_section_abstract", "; ?", ";" + std::string(10, ' ')});
    f.text_items({"_publ_section_comment"});
    f.line("_publ_section_exptl_prep      # Details of the preparation of the sample(s)");
    // The item's name and the blanks after it fill 30 characters, so column 31 puts this under the
    // "#" above. The text field with the value comes after both comment lines, which CIF allows
    // between a name and its value.
    f.continuation(31, "# should be given here. ");
    f.lines({"; ?", ";"});
    f.text_items({"_publ_section_exptl_refinement", "_publ_section_references",
                  "_publ_section_figure_captions", "_publ_section_acknowledgements"});

    f.blank();
    f.rule();
    f.blank();
    f.rule();
    // These are comments only, so the block opened by data_global stays open after them until a
    // data_ line is appended.
    f.lines({"# If more than one structure is reported, the remaining sections should be ",
             "# completed per structure. For each data set, replace the '?' in the",
             "# data_? line below by a unique identifier."});
}

// Takes no mode: the chemical section is the same for single-crystal and powder forms. It begins
// with a blank and a rule of its own, so the caller need not add a separator.
void Cif_Form_Chemical(std::vector<std::string>& lines) {
    Form f(lines);
    f.blank();
    f.rule();
    f.blank();
    f.line("# 5. CHEMICAL DATA");
    f.blank();
    f.text_items({"_chemical_name_systematic"});
    // The placeholders of this section stand in column 35, not 38. An unfilled
    // "_chemical_formula_sum" gives a value beginning with "?", which Read_Cif_Formula_Sum reads
    // as no formula, with a count of 0.
    f.p35({"_chemical_name_common", "_chemical_formula_moiety", "_chemical_formula_structural",
           "_chemical_formula_analytical", "_chemical_formula_iupac", "_chemical_formula_sum",
           "_chemical_formula_weight", "_chemical_melting_point"});
    f.line("_chemical_compound_source         ?       # for minerals and ");
    f.continuation(43, "# natural products");
    f.blank();
    // The longest of these names has 31 characters, 35 with the indent, so a width of 36 leaves at
    // least one blank after each name.
    f.loop({"_atom_type_symbol", "_atom_type_description", "_atom_type_scat_dispersion_real",
            "_atom_type_scat_dispersion_imag", "_atom_type_scat_source"},
           4, 36);
    // The sixth name of the same loop, written apart because it carries a comment. The row below
    // therefore has six marks, one more than the names passed to loop(); the three places must
    // change together.
    f.line("    _atom_type_scat_length_neutron       # include if applicable");
    f.line("    ?    ?    ?    ?    ?      ?    ");
}

// Mode 0 writes the single-crystal items and any other value the powder ones, most of which begin
// with "_pd_". The choice is made anew in each section, with the items common to both written
// between the branches, so an item moved across a brace changes which forms contain it. The first
// lines are cell items with no blank or heading before them, so they join directly on to what the
// vector ends with.
void Cif_Form_Crystal(int mode, std::vector<std::string>& lines) {
    Form f(lines);
    const bool single = mode == 0;
    f.p38({"_cell_formula_units_Z", "_cell_measurement_temperature"});
    f.text_items({"_cell_special_details"});

    if (single) {
        f.p38({"_cell_measurement_reflns_used", "_cell_measurement_theta_min",
               "_cell_measurement_theta_max"});
        f.blank();
        f.p38({"_exptl_crystal_description", "_exptl_crystal_colour", "_exptl_crystal_size_max",
               "_exptl_crystal_size_mid", "_exptl_crystal_size_min", "_exptl_crystal_size_rad",
               "_exptl_crystal_density_diffrn", "_exptl_crystal_density_meas",
               "_exptl_crystal_density_method", "_exptl_crystal_F_000"});
    } else {
        f.lines({"# The next three fields give the specimen dimensions in mm.  The equatorial",
                 "# plane contains the incident and diffracted beam."});
        f.blank();
        // The powder items with remarks follow the p35 layout: the "?" in column 35 and the "#" in
        // column 43, which is the column given to the continuations.
        f.line("_pd_spec_size_axial               ?       # perpendicular to ");
        f.continuation(43, "# equatorial plane");
        f.line("_pd_spec_size_equat               ?       # parallel to ");
        f.continuation(43, "# scattering vector");
        f.continuation(43, "# in transmission");
        f.line("_pd_spec_size_thick               ?       # parallel to ");
        f.continuation(43, "# scattering vector");
        f.continuation(43, "# in reflection");
        f.blank();
        f.line("# The next five fields are character fields that describe the specimen.");
        f.blank();
        // There is no "?" on this line because the value is the text field after the three comment
        // lines; the "#" still stands in column 43.
        f.line("_pd_spec_mounting                         # This field should be");
        f.continuation(43, "# used to give details of the ");
        f.continuation(43, "# container.");
        f.lines({"; ?", ";"});
        f.line("_pd_spec_mount_mode               ?       # options are 'reflection'");
        f.continuation(43, "# or 'transmission'");
        f.line("_pd_spec_shape                    ?       # options are 'cylinder' ");
        f.continuation(43, "# 'flat_sheet' or 'irregular'");
        f.p35({"_pd_char_particle_morphology"});
        f.line("_pd_char_colour                   ?       # use ICDD colour descriptions");
        f.blank();
        f.lines({"# The following three fields describe the preparation of the specimen.",
                 "# The cooling rate is in K/min.  The pressure at which the sample was "});
        // This line alone of the three is filled with blanks, up to 70 characters; the two before
        // it carry their trailing blanks, where they have any, in the literals.
        f.padded("# prepared is in kPa.  The temperature of preparation is in K.", 70);
        f.blank();
        f.p35({"_pd_prep_cool_rate", "_pd_prep_pressure", "_pd_prep_temperature"});
    }

    f.blank();
    f.line("# The next four fields are normally only needed for transmission experiments.");
    f.blank();
    // Written for both kinds of form, whatever the remark above says about transmission
    // experiments.
    f.p38({"_exptl_absorpt_coefficient_mu", "_exptl_absorpt_correction_type",
           "_exptl_absorpt_process_details", "_exptl_absorpt_correction_T_min",
           "_exptl_absorpt_correction_T_max"});

    f.blank();
    f.rule();
    f.blank();
    f.line("# 7. EXPERIMENTAL DATA");
    f.blank();
    f.text_items({"_exptl_special_details"});
    // Only the powder form asks where the pattern was measured and how the instrument was
    // calibrated; the single-crystal form goes straight on to the diffraction items.
    if (!single) {
        f.blank();
        f.lines({"# The following item is used to identify the equipment used to record ",
                 "# the powder pattern when the diffractogram was measured at a laboratory ",
                 "# other than the authors' home institution, e.g. when neutron or synchrotron",
                 "# radiation is used."});
        f.blank();
        f.text_items({"_pd_instr_location"});
        f.line("_pd_calibration_special_details           # description of the method used");
        f.continuation(43, "# to calibrate the instrument");
        f.lines({"; ?", ";"});
    }
    f.blank();
    f.p38({"_diffrn_ambient_temperature", "_diffrn_radiation_type", "_diffrn_radiation_wavelength",
           "_diffrn_radiation_source", "_diffrn_source", "_diffrn_source_target",
           "_diffrn_source_type"});
    f.blank();
    f.p38({"_diffrn_radiation_monochromator", "_diffrn_measurement_device_type",
           "_diffrn_measurement_method"});
    // Lines with a remark are set between p38 calls and not gathered at the end, so that the items
    // keep their place in the form. Their "?" is aligned to column 38 by hand.
    f.line("_diffrn_detector_area_resol_mean     ?   # Not in version 2.0.1");
    f.p38({"_diffrn_detector"});
    f.line("_diffrn_detector_type                ?   # make or model of detector");

    if (single) {
        f.blank();
        f.p38({"_diffrn_reflns_number", "_diffrn_reflns_av_R_equivalents",
               "_diffrn_reflns_av_sigmaI/netI", "_diffrn_reflns_theta_min",
               "_diffrn_reflns_theta_max"});
        f.lines({"_diffrn_reflns_theta_full            ?   # Not in version 2.0.1",
                 "_diffrn_measured_fraction_theta_max  ?   # Not in version 2.0.1",
                 "_diffrn_measured_fraction_theta_full ?   # Not in version 2.0.1"});
        f.p38({"_diffrn_reflns_limit_h_min", "_diffrn_reflns_limit_h_max",
               "_diffrn_reflns_limit_k_min", "_diffrn_reflns_limit_k_max",
               "_diffrn_reflns_limit_l_min", "_diffrn_reflns_limit_l_max",
               "_diffrn_reflns_reduction_process"});
        f.blank();
        f.p38({"_diffrn_standards_number", "_diffrn_standards_interval_count",
               "_diffrn_standards_interval_time", "_diffrn_standards_decay_%"});
        // Written without loop() because these names have no padding. Three names are matched by
        // three marks in the last line.
        f.lines({"loop_", "    _diffrn_standard_refln_index_h", "    _diffrn_standard_refln_index_k",
                 "    _diffrn_standard_refln_index_l", "?   ?   ?"});
    } else {
        // Here the "?" is in column 38 and the "#" in column 42, one less than in the specimen
        // items, hence the 42 in the two continuations.
        f.line("_pd_meas_scan_method                 ?   # options are 'step', 'cont',");
        f.continuation(42, "# 'tof', 'fixed' or");
        f.continuation(42, "# 'disp' (= dispersive)");
        f.lines({"_pd_meas_special_details", ";  ?", ";"});
        f.blank();
        f.lines({"#  The following four items give details of the measured (not processed)",
                 "#  powder pattern.  Angles are in degrees."});
        f.blank();
        f.p35({"_pd_meas_number_of_points", "_pd_meas_2theta_range_min", "_pd_meas_2theta_range_max",
               "_pd_meas_2theta_range_inc"});
        f.blank();
        f.line("# The following three items are used for time-of-flight measurements only.");
        f.blank();
        f.p35({"_pd_instr_dist_src/spec", "_pd_instr_dist_spec/detc", "_pd_meas_2theta_fixed"});
    }

    f.blank();
    f.rule();
    f.blank();
    f.line("# 8. REFINEMENT DATA");
    f.blank();
    f.text_items({"_refine_special_details"});
    if (single) {
        f.blank();
        f.p38({"_reflns_number_total"});
        f.lines({"_reflns_number_gt                    ?  # Not in version 2.0.1",
                 "_reflns_threshold_expression         ?  # Not in version 2.0.1"});
    } else {
        f.blank();
        f.lines({"# Use the next field to give any special details about the fitting of the",
                 "# powder pattern."});
        f.blank();
        f.text_items({"_pd_proc_ls_special_details"});
        f.blank();
        f.line("# The next three items are given as text.");
        f.blank();
        f.p35({"_pd_proc_ls_profile_function", "_pd_proc_ls_background_function"});
        // The orientation correction is a text field while the two functions before it are
        // one-line items, so the group described as "given as text" takes two kinds of call.
        f.text_items({"_pd_proc_ls_pref_orient_corr"});
        f.blank();
        f.p35({"_pd_proc_ls_prof_R_factor", "_pd_proc_ls_prof_wR_factor",
               "_pd_proc_ls_prof_wR_expected"});
        f.blank();
        f.lines({"# The following four items apply to angular dispersive measurements.",
                 "# 2theta minimum, maximum and increment (in degrees) are for the ",
                 "# intensities used in the refinement."});
        f.blank();
        f.p35({"_pd_proc_2theta_range_min", "_pd_proc_2theta_range_max", "_pd_proc_2theta_range_inc",
               "_pd_proc_wavelength"});
        f.blank();
        // The "?" stands in column 35 with two blanks after it, which puts the "#" and its
        // continuation in column 38.
        f.line("_pd_block_diffractogram_id        ?  # The id used for the block containing");
        f.continuation(38, "# the powder pattern profile (section 11).");
        f.blank();
        f.line("# Give appropriate details in the next two text fields.");
        f.blank();
        f.p35({"_pd_proc_info_excluded_regions", "_pd_proc_info_data_reduction"});
    }

    f.blank();
    f.p38({"_refine_ls_structure_factor_coef", "_refine_ls_matrix_type", "_refine_ls_R_I_factor",
           "_refine_ls_R_Fsqd_factor", "_refine_ls_R_factor_all"});
    // From here the items with and without a remark alternate, so the p38 calls are split into
    // short ones; joining them would reorder the R factors and the goodness-of-fit items.
    f.line("_refine_ls_R_factor_gt               ?   # Not in version 2.0.1");
    f.p38({"_refine_ls_wR_factor_all"});
    f.line("_refine_ls_wR_factor_ref             ?   # Not in version 2.0.1");
    f.p38({"_refine_ls_goodness_of_fit_all"});
    f.line("_refine_ls_goodness_of_fit_ref       ?   # Not in version 2.0.1");
    f.p38({"_refine_ls_restrained_S_all", "_refine_ls_restrained_S_obs", "_refine_ls_number_reflns",
           "_refine_ls_number_parameters", "_refine_ls_number_restraints",
           "_refine_ls_number_constraints", "_refine_ls_hydrogen_treatment",
           "_refine_ls_weighting_scheme", "_refine_ls_weighting_details"});
    f.lines({"_refine_ls_shift/su_max              ?   # Not in version 2.0.1",
             "_refine_ls_shift/su_mean             ?   # Not in version 2.0.1"});
    f.p38({"_refine_diff_density_max", "_refine_diff_density_min", "_refine_ls_extinction_method",
           "_refine_ls_extinction_coef", "_refine_ls_abs_structure_details",
           "_refine_ls_abs_structure_Flack", "_refine_ls_abs_structure_Rogers"});
    f.blank();
    f.line("# The following items are used to identify the programs used.");
    f.blank();
    f.p38({"_computing_data_collection", "_computing_cell_refinement", "_computing_data_reduction",
           "_computing_structure_solution", "_computing_structure_refinement",
           "_computing_molecular_graphics", "_computing_publication_material"});
}

// Adds the geometry section and the notes that end the form. The notes are comments, so the five
// loops are the last data here, and nothing after them belongs to a loop.
void Cif_Form_Closing(std::vector<std::string>& lines) {
    Form f(lines);
    f.blank();
    f.lines({"# Note: if the displacement parameters were refined anisotropically",
             "# the U matrices should be given as for single-crystal studies."});
    f.blank();
    f.rule();
    f.blank();
    f.line("# 10. MOLECULAR GEOMETRY");
    f.blank();
    f.p38({"_geom_special_details"});
    f.blank();

    // For each of the five geometry loops the number given to question_row equals the number of
    // names: 6, 6, 8, 10 and 11. A name added or removed needs the same change in the row, or the
    // values no longer fill whole rows.
    f.loop({"_geom_bond_atom_site_label_1", "_geom_bond_atom_site_label_2",
            "_geom_bond_site_symmetry_1", "_geom_bond_site_symmetry_2", "_geom_bond_distance",
            "_geom_bond_publ_flag"},
           4, 34);
    f.question_row(6, 4);
    f.blank();
    f.loop({"_geom_contact_atom_site_label_1", "_geom_contact_atom_site_label_2",
            "_geom_contact_distance", "_geom_contact_site_symmetry_1",
            "_geom_contact_site_symmetry_2", "_geom_contact_publ_flag"},
           4, 36);
    f.question_row(6, 4);
    f.blank();
    // The angle, torsion and hydrogen-bond loops have no indent, and the lead of their rows is 0
    // to match. The widths, 30, 32 and 30, are one more than the longest name in each.
    f.loop({"_geom_angle_atom_site_label_1", "_geom_angle_atom_site_label_2",
            "_geom_angle_atom_site_label_3", "_geom_angle_site_symmetry_1",
            "_geom_angle_site_symmetry_2", "_geom_angle_site_symmetry_3", "_geom_angle",
            "_geom_angle_publ_flag"},
           0, 30);
    f.question_row(8, 0);
    f.blank();
    f.loop({"_geom_torsion_atom_site_label_1", "_geom_torsion_atom_site_label_2",
            "_geom_torsion_atom_site_label_3", "_geom_torsion_atom_site_label_4",
            "_geom_torsion_site_symmetry_1", "_geom_torsion_site_symmetry_2",
            "_geom_torsion_site_symmetry_3", "_geom_torsion_site_symmetry_4", "_geom_torsion",
            "_geom_torsion_publ_flag"},
           0, 32);
    f.question_row(10, 0);
    f.blank();
    f.loop({"_geom_hbond_atom_site_label_D", "_geom_hbond_atom_site_label_H",
            "_geom_hbond_atom_site_label_A", "_geom_hbond_site_symmetry_D",
            "_geom_hbond_site_symmetry_H", "_geom_hbond_site_symmetry_A", "_geom_hbond_distance_DH",
            "_geom_hbond_distance_HA", "_geom_hbond_distance_DA", "_geom_hbond_angle_DHA",
            "_geom_hbond_publ_flag"},
           0, 30);
    f.question_row(11, 0);

    f.blank();
    f.rule();
    f.blank();
    f.rule();
    f.line("# Additional structures (last six sections and associated data_? identifiers) ");
    // Filled up to 78 characters, the length of the rules around it.
    f.padded("# may be added at this point.", 78);
    f.rule();
    f.blank();
    f.padded("# The following lines are used to test the character set of files sent by", 78);
    f.padded("# network email or other means. They are not part of the CIF data set.", 78);
    f.padded("# abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 78);
    // The backslashes before the quote and before the second backslash are C++ escapes, so the
    // line holds a single quote mark and a single backslash there. Since it begins with "#", the
    // quotes in it open no CIF string: without_comment stops at the first character.
    f.line("# !@#$%^&*()_+{}:\"~<>?|\\-=[];'`,./ ");
}

}  // namespace kestrel::formats
