// SPDX-License-Identifier: GPL-3.0-or-later
// The powder-pattern CIF block of a pattern: the instrument and specimen
// items of the submission form left "?", radiation and wavelength, the
// profile agreement factors, the angular range, one row per non-excluded
// point and one per reflection. Every item carries a value (the device-type
// item has its blank, a range item without a value is not written) and an
// energy-dispersive row keeps its columns apart. The file is written beside
// its name and renamed when complete.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/engine/job/held_outputs.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/outputs/structure_files2.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "structure_files2_common.hpp"

namespace kestrel::engine {

namespace {

using namespace structure_files;

// Builds the powder CIF block of one pattern as a list of text lines and writes that list to a
// file. Powder_Cif_Lines reads the job without changing it and puts out the header, fixed
// template, agreement factors, point loop and reflection loop in that order. Write_Powder_Cif
// checks the pattern number, frees the unit, then opens, writes and closes the file. The pattern
// number n counts from 1, while several of the helpers called here take n - 1.
constexpr int Cif_Unit = 61;

// The instrument and specimen section, each line written 92 characters wide.
constexpr const char* Instrument_Template[] = {
    "#==============================================================================",
    "# 9. INSTRUMENT CHARACTERIZATION",
    " ",
    "_exptl_special_details",
    "; ?",
    ";",
    " ",
    "# if regions of the data are excluded, the reason(s) are supplied here:",
    "_pd_proc_info_excluded_regions",
    "; ?",
    ";",
    " ",
    "# The following item is used to identify the equipment used to record",
    "# the powder pattern when the diffractogram was measured at a laboratory",
    "# other than the authors' home institution, e.g. when neutron or synchrotron",
    "# radiation is used.",
    " ",
    "_pd_instr_location",
    "; ?",
    ";",
    "_pd_calibration_special_details           # description of the method used",
    "                                          # to calibrate the instrument",
    "; ?",
    ";",
    " ",
    "_diffrn_ambient_temperature    ?",
    "_diffrn_source                 ?",
    "_diffrn_source_target          ?",
    "_diffrn_source_type            ?",
    "_diffrn_measurement_device_type ?",
    "_diffrn_detector               ?",
    "_diffrn_detector_type          ?  # make or model of detector",
    " ",
    "_pd_meas_scan_method           ?  # options are 'step', 'cont',",
    "                                  # 'tof', 'fixed' or",
    "                                  # 'disp' (= dispersive)",
    "_pd_meas_special_details",
    ";  ?",
    ";",
    " ",
    "# The following two items identify the program(s) used (if appropriate).",
    "_computing_data_collection        ?",
    "_computing_data_reduction         ?",
    " ",
    "# Describe any processing performed on the data, prior to refinement.",
    "# For example: a manual Lp correction or a precomputed absorption correction",
    "_pd_proc_info_data_reduction      ?",
    " ",
    "# The following item is used for angular dispersive measurements only.",
    " ",
    "_diffrn_radiation_monochromator   ?",
    " ",
    "# The following items are used to define the size of the instrument.",
    "# Not all distances are appropriate for all instrument types.",
    " ",
    "_pd_instr_dist_src/mono           ?",
    "_pd_instr_dist_mono/spec          ?",
    "_pd_instr_dist_src/spec           ?",
    "_pd_instr_dist_spec/anal          ?",
    "_pd_instr_dist_anal/detc          ?",
    "_pd_instr_dist_spec/detc          ?",
    " ",
    "# 10. Specimen size and mounting information",
    " ",
    "# The next three fields give the specimen dimensions in mm.  The equatorial",
    "# plane contains the incident and diffracted beam.",
    " ",
    "_pd_spec_size_axial               ?       # perpendicular to",
    "                                          # equatorial plane",
    " ",
    "_pd_spec_size_equat               ?       # parallel to",
    "                                          # scattering vector",
    "                                          # in transmission",
    " ",
    "_pd_spec_size_thick               ?       # parallel to",
    "                                          # scattering vector",
    "                                          # in reflection",
    " ",
    "_pd_spec_mounting                         # This field should be",
    "                                          # used to give details of the",
    "                                          # container.",
    "; ?",
    ";",
    " ",
    "_pd_spec_mount_mode               ?       # options are 'reflection'",
    "                                          # or 'transmission'",
    " ",
    "_pd_spec_shape                    ?       # options are 'cylinder'",
    "                                          # 'flat_sheet' or 'irregular'",
    " ",
};

// Reads a two-dimensional array stored with the point index running fastest; i and n both count
// from 1. With a first extent of 1000, point 1 of pattern 2 is element 1000. An index past the end
// of the data gives 0, but an i above the first extent would read the next pattern, so the caller
// has to limit i.
float at(const Engine_Array<float>& a, int i, int n) {
    const std::size_t k = static_cast<std::size_t>((i - 1) + a.extent[0] * (n - 1));
    return k < a.data.size() ? a.data[k] : 0.0f;
}

// Overwrites part of a row without changing its width: text running past the end is cut, and a
// column outside the row does nothing. Later fields therefore keep their columns whatever was
// placed before them.
void place(std::string& row, std::size_t column, const std::string& text) {
    if (column >= row.size()) return;
    row.replace(column, std::min(text.size(), row.size() - column), text.substr(0, row.size() - column));
}

}  // namespace

std::vector<std::string> Powder_Cif_Lines(const Engine_Job& job, int n) {
    const Engine_State& st = job.state;
    const Dynamic_Arrays& a = job.arrays;
    const Pattern_Control& pc = st.r.pattern[ix(n - 1)];
    const Pattern_Agreement& ag = st.r.setup.pattern[ix(n - 1)].Agreement;
    std::vector<std::string> out;
    auto line = [&](std::string_view s) { out.emplace_back(s); };
    // The code is trimmed before blanks are replaced; otherwise trailing padding would turn into
    // underscores in the block name.
    std::string code = trimmed(engine_session().files.Data_Codes[ix(n - 1)]);
    // A block name holds no blank.
    for (char& c : code)
        if (static_cast<unsigned char>(c) <= 32) c = '_';
    line(" ");
    line("#==============================================");
    line("# Powder diffraction pattern number " + fixed("(I3)", n));
    line("#==============================================");
    line(" ");
    // A data_ heading needs a name, so a pattern without a code gets data_profile here and a "?"
    // as its block id below.
    line(code.empty() ? "data_profile" : "data_" + code);
    line(" ");
    line(code.empty() ? "_pd_block_id      ?" : "_pd_block_id    " + code);
    for (const char* l : Instrument_Template) line(padded(l, 92));
    line("     ");
    // Several job numbers share a probe, and a number not listed writes no probe line at all.
    switch (pc.Job) {
        case 0: case 2: line("_diffrn_radiation_probe                x-rays "); break;
        case 1: case 3: line("_diffrn_radiation_probe                neutrons "); break;
        case 4: case -4: line("_diffrn_radiation_probe                electrons "); break;
        default: break;
    }
    if (pc.Uni == 0) line("_diffrn_radiation_wavelength        " + fixed("(F10.4)", pc.Lambda1));
    line("     ");
    auto f12 = [&](std::string_view name, float v) { line(std::string(name) + fixed("(F12.4)", v)); };
    line("#  The following profile R-factors are NOT CORRECTED for background");
    line("#  The sum is extended to all non-excluded points.");
    line("#  These are the current CIF standard");
    line(" ");
    f12("_pd_proc_ls_prof_R_factor          ", ag.A.Rp);
    f12("_pd_proc_ls_prof_wR_factor         ", ag.A.Rwp);
    f12("_pd_proc_ls_prof_wR_expected       ", ag.A.Rexp);
    line(" ");
    line("#  The following profile R-factors are CORRECTED for background");
    line("#  The sum is extended to all non-excluded points.");
    line("#  These items are not in the current CIF standard, but are defined above");
    line(" ");
    f12("_pd_proc_ls_prof_cR_factor          ", ag.A.Rp_Conv);
    f12("_pd_proc_ls_prof_cwR_factor         ", ag.A.Rwp_Conv);
    f12("_pd_proc_ls_prof_cwR_expected       ", ag.A.Rexp_Conv);
    line(" ");
    line("#  The following items are not in the CIF standard, but are defined above");
    line(" ");
    f12("_pd_proc_ls_prof_chi2           ", ag.A.Chi2);
    // The second chi-squared comes from Agreement.B, while the other factors of this section come
    // from Agreement.A.
    f12("_pd_proc_ls_prof_echi2          ", ag.B.Chi2);
    line("  ");
    auto w79 = [&](std::string_view s) { line(padded(s, 79)); };
    // From here to the heading of the data loop the text is fixed: nothing is read from the job.
    line("_pd_proc_ls_background_function   ");
    line(";   Kestrel Background function number  ");
    w79(";");
    w79(" ");
    w79("_exptl_absorpt_process_details");
    line(";   Kestrel Absorption/surface roughness correction    ");
    w79(" No correction is applied ?.");
    w79(";");
    w79(" ");
    w79("_pd_proc_ls_profile_function");
    w79(";");
    w79(";");
    w79("_pd_proc_ls_peak_cutoff 0.00500");
    line("_pd_calc_method  \"   Rietveld Refinement\" ");
    w79(" ");
    line("#---- raw/calc data loop -----   ");
    // Pattern_Param counts patterns from 0, hence n - 1, whereas at() below is given n itself.
    const float zero = Pattern_Param(st, n - 1, pattern_slot::Zero);
    if (pc.Uni == 0) {
        auto range = [&](std::string_view name, float v) { line(padded(name, 26) + fixed("(F14.6)", v)); };
        range("_pd_meas_2theta_range_min", pc.Thmin);
        range("_pd_meas_2theta_range_max", pc.Thmax);
        range("_pd_meas_2theta_range_inc", pc.Step);
        // The measured limits are written as stored and the processed ones with the zero shift
        // taken off: a minimum of 10 with a zero of 0.05 gives 9.95. The increment is the same in
        // both groups because a constant shift cancels between neighbouring points.
        range("_pd_proc_2theta_range_min", pc.Thmin - zero);
        range("_pd_proc_2theta_range_max", pc.Thmax - zero);
        range("_pd_proc_2theta_range_inc", pc.Step);
    }
    // Time-of-flight and energy-dispersive patterns have no range items
    // with values here: their abscissa is named in the point loop.
    line(" ");
    line("loop_");
    line("_pd_proc_point_id");
    // This choice must agree with the branches on pc.Uni in the point loop, which fill the column
    // named here.
    if (pc.Uni == 0) line("_pd_proc_2theta_corrected   ");
    else if (pc.Uni == 1) line("_pd_proc_d_spacing ");
    else if (pc.Uni == 2) line("_pd_proc_energy_incident  ");
    line("_pd_proc_intensity_total");
    line("_pd_calc_intensity_total");
    line("_pd_proc_intensity_bkg_calc");
    line(" ");

    const int nex = std::clamp(pc.Nex, 0, IEXCL);
    // Both limits of a region belong to it. For points, the test takes the abscissa as stored,
    // before the zero shift is removed.
    auto excluded = [&](float x) {
        for (int j = 0; j < nex; ++j)
            if (pc.Excl_Low[ix(j)] <= x && x <= pc.Excl_High[ix(j)]) return true;
        return false;
    };
    // The limit to the first extent keeps at() inside this pattern's column. An empty array gives
    // an extent of 0 and so no rows.
    const int npts = std::clamp(pc.NPTS, 0, a.TXV.extent[0] > 0 ? static_cast<int>(a.TXV.extent[0]) : 0);
    const float zero_i = st.r.irf.pattern[ix(n - 1)].Zero_i;
    // A nonzero Dtt1_Total takes precedence over the pattern parameter; zero counts as not set.
    const float dtt1 = pc.Dtt1_Total != 0.0f ? pc.Dtt1_Total : Pattern_Param(st, n - 1, pattern_slot::Dtt1);
    int rows = 0;
    for (int i = 1; i <= npts; ++i) {
        const float x = at(a.TXV, i, n);
        // Skipped points keep their numbers, so the ids can have gaps: with point 3 of 5 excluded
        // the ids are 1, 2, 4 and 5, and the count written after the loop is 4.
        if (nex > 0 && excluded(x)) continue;
        std::string row(132, ' ');
        place(row, 0, fixed("(I6)", i));
        std::size_t from = 20;
        if (pc.Uni == 0) {
            place(row, 9, fixed("(F8.4)", x - zero));
        } else if (pc.Uni == 1) {
            // The d-spacing is the time with both zeros removed, divided by dtt1: (15010 - 10 - 0)
            // / 7500 gives 2.0000. A dtt1 of zero writes 0 instead of dividing.
            place(row, 9, fixed("(F8.4)", dtt1 != 0.0f ? (x - zero - zero_i) / dtt1 : 0.0f));
        } else if (pc.Uni == 2) {
            // The energy in electronvolts needs a field of its own: the
            // intensities move right by the width it takes.
            place(row, 6, fixed("(F15.4)", (x - zero) * 1000.0f));
            // The energy field starts at column 6 and is 15 wide, so it ends at column 20.
            // Starting the intensities at 22 leaves a blank between them; at 20 they would
            // overwrite the last digit.
            from = 22;
        }
        const float var = at(a.VAR, i, n);
        // The square root is taken for a positive variance, so a zero or negative one passes a
        // sigma of 0 rather than a NaN.
        const std::string obs = trimmed(value_sigma(at(a.Y, i, n), var > 0.0f ? std::sqrt(var) : 0.0f));
        // The observed text is trimmed and varies in length, so the calculated and background
        // values follow it directly instead of standing at fixed columns. They are separated by
        // blanks, which is what a CIF loop needs.
        place(row, from, obs + " " + fixed("(F18.4)", at(a.YC, i, n)) + fixed("(F18.4)", at(a.BK, i, n)));
        out.push_back(row);
        ++rows;
    }
    // The number of rows is known once the loop has ended, so this item comes after the points.
    line("_pd_proc_number_of_points" + fixed("(I7)", rows));
    line(" ");
    // These headings fix the order of the values in the rows below; a column added or moved in one
    // place must be changed in the other.
    for (const char* h : {"loop_", "      _refln_index_h", "      _refln_index_k", "      _refln_index_l",
                          "      _refln_mult", "      _pd_refln_phase_id", "      _refln_observed_status",
                          "      _refln_F_squared_meas", "      _refln_F_squared_calc", "      _refln_phase_calc",
                          "      _refln_d_spacing"})
        line(padded(h, 31));
    // The reflections of all phases stand in one list for the pattern, so the counts are added,
    // with a negative count taken as 0. The sum is then limited to what the code array can hold,
    // and an empty array gives no rows.
    int R = 0;
    for (int p = 0; p < NPHT; ++p) R += std::max(st.r.reflections.Phase_Reflection_Count[ix(n - 1)][ix(p)], 0);
    R = std::min<int>(R, a.IREFS.extent[0] > 0 ? static_cast<int>(a.IREFS.extent[0]) : 0);
    if (a.IREFS.data.empty()) R = 0;
    for (int r = 0; r < R; ++r) {
        const Reflection_Code c = Decode_Reflection_Code(Reflection_At(a.IREFS, r, n - 1));
        // The exclusion and range tests both depend on the pattern having excluded regions; with
        // none, every reflection in the list is written.
        if (nex > 0) {
            const float z = REFS_at(a.REFS, r, Refs_Position, n - 1);
            if (excluded(z) || z < pc.Thmin - zero || z > pc.Thmax - zero) continue;
        }
        // The clamp protects the lookups by phase; the row itself shows the decoded phase number
        // unchanged.
        const int p = std::clamp(c.phase, 1, NPHT);
        const int kv = Reflection_At(a.IHKL, r, n - 1);
        const Phase_Vectors& pv = st.r.vectors[ix(p - 1)];
        std::string row;
        // kv numbers the propagation vectors from 1. With a valid one the indices are h + k and
        // need decimals: 1 1 0 with the vector (0.5, 0, 0) is written 1.50 1.00 0.00. A kv of
        // zero, below zero or past the list falls back to the whole-number indices.
        if (st.r.phase[ix(p - 1)].Nvk != 0 && kv > 0 && ix(kv) <= pv.Value.size()) {
            const auto& k = pv.Value[ix(kv - 1)];
            row = setup_out::records("(3F7.2)", c.h + k[0], c.k + k[1], c.l + k[2]).at(0);
        } else {
            row = setup_out::records("(3I4)", c.h, c.k, c.l).at(0);
        }
        // The status column is the constant "o" for each reflection written.
        row += setup_out::records("(2I3)", Reflection_At(a.MLT, r, n - 1), c.phase).at(0) + "  o  ";
        row += setup_out::records("(2F14.4,F8.2,F10.5)", Reflection_At(a.FOBS, r, n - 1), Reflection_At(a.FF, r, n - 1),
                                  Reflection_At(a.FHASEN, r, n - 1) * 57.29578f,
                                  REFS_at(a.REFS, r, Refs_D, n - 1))
                   .at(0);
        out.push_back(row);
    }
    line(" ");
    line(padded("# The following lines are used to test the character set of files sent by", 78));
    line(padded("# network email or other means. They are not part of the CIF data set.", 78));
    line(padded("# abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 78));
    line("# !@#$%^&*()_+{}:\"~<>?|\\-=[];'`,./ ");
    return out;
}

void Write_Powder_Cif(Engine_Job& job, const std::string& name, int n) {
    // A pattern number out of range returns without a message, before it can be used as an index.
    if (n < 1 || n > NPATT) return;
    // The block is written whole to its own file and closed at once: a
    // file of that name still open is finished first.
    int unit = Cif_Unit;
    // Files are opened under Held_Output_Name, so a unit's file name goes through Output_Name_Of
    // before it is compared with the requested name.
    for (int u = 1; u <= core::Max_Unit_Number; ++u)
        if (core::unit_is_open(u) && Output_Name_Of(trimmed(core::unit_file_name(u))) == trimmed(name)) {
            unit = u;
            break;
        }
    // When no unit matches, this closes whatever file is still open on Cif_Unit, so that the unit
    // can be reused.
    if (core::unit_is_open(unit)) core::unit_close(unit);
    // The lines are built before the file is opened, so a failure while building them leaves no
    // new file open.
    const std::vector<std::string> lines = Powder_Cif_Lines(job, n);
    std::string message;
    // A nonzero result means the open failed; the user sees the name and the reason, and nothing
    // is written.
    if (core::unit_open_staged(unit, Held_Output_Name(trimmed(name)), &message) != 0) {
        Stop_Warning_Box(" => Error opening file: " + trimmed(name) + " " + message, 1);
        return;
    }
    for (const std::string& l : lines) core::unit_write_record(unit, l);
    core::unit_close(unit);
}

}  // namespace kestrel::engine
