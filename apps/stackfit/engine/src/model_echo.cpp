// SPDX-License-Identifier: GPL-3.0-or-later
// The echo of the model into the run listing, as the engine holds it after
// the set-up: counts, cell, radiation, symmetry, broadening, layers with
// their atoms and scattering data, compositions, stacking, transitions and
// the calculation and experimental settings. Positions are still fractions.
#include <algorithm>  // for std::clamp, std::min
#include <array>
#include <cmath>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "engine.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::stackfit {

namespace {

using core::Fmt_Value;

Fmt_Value I(int v) { return static_cast<long long>(v); }
Fmt_Value R(double v) { return v; }

// A text padded (never cut) to w columns, as a fixed-length variable
// prints under "a"; cut is set for fields whose width the listing fixes.
std::string padded(std::string_view s, std::size_t w, bool cut = false) {
    // With width 4, "Si" becomes "Si" and two blanks in either mode, while "ABCDE" becomes "ABCD"
    // with cut set and stays whole without it.
    std::string t(s);
    if (cut && t.size() > w) t.resize(w);
    if (t.size() < w) t.resize(w, ' ');
    return t;
}

// Strips blanks only, not tabs. The result is a view into the caller's text and must not outlive
// it; a text of blanks alone gives an empty view.
std::string_view trim_right(std::string_view s) {
    const auto last = s.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

// Records of one formatted statement go to the listing's unit.
class Listing {
public:
    // Holds just the unit number and neither opens nor closes the unit, so the unit has to be
    // ready for writing before the first record.
    explicit Listing(int unit) : unit_(unit) {}
    void line(std::string_view s) const { core::unit_write_record(unit_, s); }
    // "(1x,a)" with " ".
    void blank() const { line("  "); }
    // One call may write several records, because a slash in the format ends a record: "(/,a)"
    // gives an empty record and then the text. The values are consumed in the order of the
    // format's fields.
    void put(std::string_view format, std::initializer_list<Fmt_Value> values) const {
        const core::Format f(format);
        std::vector<std::string> records;
        core::format_write(f, std::span<const Fmt_Value>(values.begin(), values.size()), records);
        for (const std::string& r : records) line(r);
    }

private:
    int unit_;
};

std::string radiation_name(int kind) {
    // The position in the table is the value of radiation_kind, so the order of the names is part
    // of their meaning. The range test below keeps any other value from indexing outside the
    // table.
    static const char* const names[] = {"X-RAY ", "NEUTRON ", "ELECTRON "};
    return padded(kind >= 0 && kind <= 2 ? names[kind] : "UNKNOWN ", 80);
}

std::string broadening_name(int kind) {
    // Two names occur twice on purpose: kinds 1 and 2 have a single full width, kinds 4 and 5 a
    // width given by u, v and w. echo_header prints the matching parameters for each.
    static const char* const names[] = {"NONE", "GAUSSIAN", "LORENTZIAN", "PSEUDO-VOIGT", "GAUSSIAN", "LORENTZIAN"};
    return padded(kind >= 0 && kind <= 5 ? names[kind] : "UNKNOWN", 80);
}

// Code 1 is the one value taken as centrosymmetric, the same test by which echo_layers counts an
// atom twice.
std::string layer_symmetry_name(int code) {
    return padded(code == 1 ? "CENTROSYMMETRIC " : "NONE ", 80);
}

// nint of a single-precision count: halves away from zero.
int nearest(float x) { return static_cast<int>(std::lround(x)); }

void echo_header(const Listing& out, std::string_view input_name) {
    const Stack_Model& m = stack_model();
    const std::string dashes = " " + std::string(69, '-');
    out.put("(/,a)", {dashes});
    out.line(" Writing input data parameter read in file " + std::string(trim_right(input_name)));
    out.put("(a,/)", {dashes});
    const std::string title = padded(m.title, 132, true);
    out.put("(a)", {"TITLE:", title});

    out.put("(1x,a40,i4)", {"Number of layers = ", I(m.num_layer_types)});
    out.put("(1x,a40,i4)", {"Number of unique layers = ", I(m.n_unique)});
    out.put("(1x,a40,i4)", {"Number of different atom types = ", I(m.n_atom_types)});
    // The angle is held in radians and converted here; the three edges are printed as held.
    out.put("(a,3f12.6,f12.2)", {" cell_a,      cell_b,      cell_c,      cell_gamma ", R(m.cell_a), R(m.cell_b),
                                 R(m.cell_c), R(m.cell_gamma * m.rad_to_deg)});

    // A width of 10000 Angstroms or more is not listed, and b is looked at only once a has been
    // listed. Widths of 500 and 20000 give the line for a alone.
    if (m.finite_lateral) {
        if (m.diameter_a < 10000.0) {
            out.put("(1x,'layer characteristic ',a,' = ',f9.2,' Angstroms')", {"width along a", R(m.diameter_a)});
            if (m.diameter_b < 10000.0)
                out.put("(1x,'layer characteristic ',a,' = ',f9.2,' Angstroms')", {"width along b", R(m.diameter_b)});
        }
    } else {
        console_line(" => Layers are to be treated as having infinite lateral width.");
        out.put("(1x,a)", {"Layers are to be treated as having infinite lateral width."});
    }

    out.put("(1x,2a)", {"radiation type = ", radiation_name(m.radiation_kind)});
    out.put("(1x,a,3(g12.5))", {"Wavelength lambda = ", R(m.lambda), R(m.lambda2), R(m.ratio)});

    out.put("(1x,2a)", {"Diffraction point group symmetry specified = ", padded(m.point_group_name, 12, true)});
    // The tolerance is held as a fraction and shown in percent, so 0.01 prints as 1. It is listed
    // only when the symmetry is unknown, since it belongs to the evaluation of the symmetry from
    // intensities.
    if (m.symmetry_code == Symmetry_Unknown)
        out.put("(1x,a,g12.5,a)",
                {"Tolerance on intensities in symmetry evaluation = +/-", R(m.tolerance * 100.0), " %"});

    out.put("(1x,2a)", {"Instrumental broadening to be simulated = ", broadening_name(m.broadening_kind)});
    switch (m.broadening_kind) {
    case 1:
    case 2:
        // The format has room for three numbers but gets one; output ends at the first field that
        // has no value left.
        out.put("(1x,a,3(g12.5))", {"Full width half-maximum = ", R(m.FWHM)});
        break;
    case 3:
        out.put("(1x,a)", {"Pseudo-Voigt parameters:   u,       v,       w,       x,      Dg,          Dl"});
        // The order of the values has to match the heading above: four fields of width 7 for u, v,
        // w and x, then two wider ones for Dg and Dl.
        out.put("(21x,4(2x,f7.3),2(4x,f9.3))", {R(m.broad_u), R(m.broad_v), R(m.broad_w), R(m.broad_x),
                                                R(m.broad_Dg), R(m.broad_Dl)});
        break;
    case 4:
        out.put("(1x,a)", {"Gaussian parameters:      u,       v,       w"});
        out.put("(21x,3(2x,f7.3))", {R(m.broad_u), R(m.broad_v), R(m.broad_w)});
        break;
    case 5:
        out.put("(1x,a)", {"Lorentzian parameters:    u,       v,       w"});
        out.put("(21x,3(2x,f7.3))", {R(m.broad_u), R(m.broad_v), R(m.broad_w)});
        break;
    default:
        break;
    }
    if (m.broadening_kind != 0)
        out.put("(1x,a)", {m.trim_near_origin ? "  Intensity near origin will be ignored"
                                              : "  Intensity near origin will be included"});
    out.blank();
}

// The scattering data of atom type t (1-based) under the radiation.
void echo_scattering(const Listing& out, int t) {
    const Stack_Model& m = stack_model();
    // The type number is 1-based and not tested here; echo_layers calls only with 1 to
    // Max_Atom_Types.
    const auto& c = m.xray_sf_coeffs[static_cast<std::size_t>(t - 1)];
    // One layout serves all three radiations because output stops at the first field without a
    // value. X-ray data fill the title and nine numbers and end before the i4, neutron data end
    // after one number, and electron data use the i4 for Z.
    constexpr std::string_view layout = "(1x,a,/,5g13.5,/,4g13.5,i4)";
    switch (m.radiation_kind) {
    case Radiation_Xray:
        out.put(layout, {"X-ray scattering factor data Ai, Bi", R(c[0]), R(c[1]), R(c[2]), R(c[3]), R(c[4]), R(c[5]),
                         R(c[6]), R(c[7]), R(c[8])});
        break;
    case Radiation_Neutron:
        out.put(layout, {"Neutron scattering factor data", R(m.neutron_sf[static_cast<std::size_t>(t - 1)])});
        break;
    case Radiation_Electron:
        out.put(layout, {"Electron scattering factor data Ai, Bi and Z", R(c[0]), R(c[1]), R(c[2]), R(c[3]), R(c[4]),
                         R(c[5]), R(c[6]), R(c[7]), R(c[8]), I(m.electron_Z[static_cast<std::size_t>(t - 1)])});
        break;
    default:
        // This message goes to the console only; the listing shows the atom without scattering
        // data.
        console_line(" ERROR: Illegal radiation type in DUMP");
        break;
    }
}

// Layer types, fundamental layers with their atoms, and the average
// composition of the crystal (recursive stacking only).
void echo_layers(const Listing& out) {
    const Stack_Model& m = stack_model();
    // The clamped counts keep the loops inside the model's fixed arrays. The header prints the
    // counts unclamped, so it may name more layers than are listed here.
    const int n_types = std::clamp(m.num_layer_types, 0, Max_Layer_Types);
    const int n_unique = std::clamp(m.n_unique, 0, Max_Unique_Layers);
    for (int i = 0; i < n_types; ++i) {
        // unique_of_layer already holds a 1-based number, so it is printed without the + 1 that
        // the loop index needs.
        out.put("(1x,a,i4,a,i4)", {"LAYER ", I(i + 1), " is equivalent to fundamental LAYER ", I(m.unique_of_layer[i])});
        out.put("(1x,a,3(g12.5))", {"   Existence probability = ", R(m.existence_prob[i])});
    }
    // Gathers, over the fundamental layers, each composition times the layer's total existence
    // probability. It is accumulated for every model but printed only at the end, when the
    // stacking is not explicit.
    std::array<double, Max_Atom_Types> average{};
    int k_max_all = 0;
    out.blank();

    for (int u = 0; u < n_unique; ++u) {
        out.put("(1x,a,i4)", {"fundamental LAYER ", I(u + 1)});
        out.put("(1x,2a)", {"symmetry = ", layer_symmetry_name(m.layer_symmetry[u])});
        out.put("(1x,a)", {"LAYER composition is:"});

        const int n_atoms = std::clamp(m.layer_atom_count[u], 0, Max_Layer_Atoms);
        // In a centrosymmetric layer a listed atom also stands for its image through the centre,
        // so an occupancy of 0.5 adds 1.0 to the composition.
        const double weight = m.layer_symmetry[u] == 1 ? 2.0 : 1.0;
        std::array<double, Max_Atom_Types> layer{};
        int k_max = 0;
        for (int a = 0; a < n_atoms; ++a) {
            const int t = m.atom_type_of[u][a];
            if (t < 1 || t > Max_Atom_Types) continue;  // no scattering data assigned
            layer[static_cast<std::size_t>(t - 1)] += weight * m.atom_occupancy[u][a];
            // This is the highest type number met, not a count of types. A layer with types 1 and
            // 3 prints three lines, the middle one with 0.00.
            k_max = std::max(k_max, t);
        }
        // Several layer types may share one fundamental layer, and their probabilities add up: if
        // types 1 and 3 both refer to layer 1 with 0.25 and 0.35, its composition enters the
        // average with weight 0.6.
        double existence = 0;
        for (int i = 0; i < n_types; ++i)
            if (m.unique_of_layer[i] == u + 1) existence += m.existence_prob[i];
        for (int t = 0; t < Max_Atom_Types; ++t) average[static_cast<std::size_t>(t)] += existence * layer[static_cast<std::size_t>(t)];
        k_max_all = std::max(k_max_all, k_max);
        for (int t = 1; t <= k_max; ++t)
            out.put("(23x,2a,f7.2)", {padded(m.atom_type_names[static_cast<std::size_t>(t - 1)], 4, true), ":",
                                      R(layer[static_cast<std::size_t>(t - 1)])});

        out.blank();
        for (int a = 0; a < n_atoms; ++a) {
            out.blank();
            // The number shown is the one stored with the atom, not its position in the loop.
            out.put("(1x,a,i3,a,i2,3a)", {"ATOM number", I(m.atom_number[u][a]), " in layer", I(u + 1), " is '",
                                          padded(m.atom_label[u][a], 4, true), "'"});
            out.put("(4x,'x_rel',8x,'y_rel',8x,'z_rel',10x,'DW',10x,'Occ')", {});
            const Vector3& r = m.atom_xyz[u][a];
            out.put("(1x,5g13.5)", {R(r[0]), R(r[1]), R(r[2]), R(m.atom_B[u][a]), R(m.atom_occupancy[u][a])});
            const int t = m.atom_type_of[u][a];
            // An atom without a valid type was left out of the composition above but is still
            // listed with its position; only its scattering data are skipped.
            if (t >= 1 && t <= Max_Atom_Types) echo_scattering(out, t);
        }
        if (n_atoms > 0) out.blank();
    }

    // The test is on the explicit flag, so the average is also printed when neither stacking flag
    // is set.
    if (!m.explicit_stacking) {
        double total = 0;
        // Dividing by this sum turns the weights into fractions that add up to 1: weights 1.2 and
        // 0.6 print as 0.6667 and 0.3333.
        for (int t = 0; t < k_max_all; ++t) total += average[static_cast<std::size_t>(t)];
        out.blank();
        out.put("(1x,a)", {"Average crystal composition is:"});
        for (int t = 1; t <= k_max_all; ++t) {
            // No weight at all (every occupancy or existence zero): show
            // zeros rather than 0/0.
            const double fraction = total > 0 ? average[static_cast<std::size_t>(t - 1)] / total : 0.0;
            out.put("(23x,2a,f7.4)", {padded(m.atom_type_names[static_cast<std::size_t>(t - 1)], 4, true), ":",
                                      R(fraction)});
        }
        out.blank();
    }
}

void echo_stacking(const Listing& out) {
    const Stack_Model& m = stack_model();
    out.blank();
    out.put("(1x,a)", {"STACKING"});
    // The flags are tested in order: recursive wins over explicit, and below, random wins over
    // semirandom. With neither stacking flag set, only the title is written.
    if (m.recursive_stacking) {
        out.put("(1x,'Stacking is to be treated ',a,' by Stackfit.')", {"RECURSIVELY"});
        if (m.infinite_stacking)
            out.put("(1x,'Number of layers along the fault direction is ',a)", {"INFINITE"});
        else
            out.put("(1x,'There are ',i5,' layers along the fault direction')", {I(nearest(m.l_cnt))});
    } else if (m.explicit_stacking) {
        if (m.seq_random)
            out.put("(1x,'Sequencing is defined RANDOMLY by Stackfit.')", {});
        else if (m.seq_semirandom)
            out.put("(1x,'Sequencing is defined SEMIRANDOMLY by Stackfit.')", {});
        else
            out.put("(1x,'Sequencing is defined EXPLICITLY by the user.')", {});
        // l_cnt is a single-precision number, hence the rounding before it is used as a count.
        const int n = nearest(m.l_cnt);
        out.put("(1x,a,i4,a)", {"Sequence for ", I(n), " layers is:"});
        // The set-up refuses counts beyond the sequence's capacity; the echo
        // never reads past it.
        const int shown = std::clamp(n, 0, Max_Sequence_Layers);
        // Writes 25 layers to a record, so 60 layers give records of 25, 25 and 10. The format
        // allows 30 values, so a group never wraps onto a second record.
        for (int first = 0; first < shown; first += 25) {
            // The number of values is known only at run time, so they are collected in a vector
            // and formatted here instead of through put, which takes a fixed list.
            std::vector<Fmt_Value> v;
            for (int p = first; p < std::min(first + 25, shown); ++p) v.push_back(I(m.layer_sequence[p]));
            const core::Format f("(1x,30i3)");
            std::vector<std::string> records;
            core::format_write(f, v, records);
            for (const std::string& r : records) out.line(r);
        }
    }
}

void echo_transitions(const Listing& out) {
    const Stack_Model& m = stack_model();
    const int n = std::clamp(m.num_layer_types, 0, Max_Layer_Types);
    out.blank();
    out.blank();
    out.put("(1x,a)", {"TRANSITIONS"});
    out.put("(1x,a)", {"Layer stacking probabilities and stacking vectors."});
    out.put("(1x,a)", {"  i  j |   alpha_ij      Rx_ij        Ry_ij        Rz_ij"});
    out.put("(1x,a)", {"  -----|-------------------------------------------------"});
    for (int i = 0; i < n; ++i) {
        out.put("(1x,a)", {"       |"});
        for (int j = 0; j < n; ++j) {
            // The arrays are indexed by the destination first: [j][i] is the transition from layer
            // i to layer j, although the row is labelled i, j. Swapping the indices would list the
            // reverse transitions.
            const Vector3& r = m.R_ij[j][i];
            out.put("(1x,2i3,' |',4(1x,g12.5))", {I(i + 1), I(j + 1), R(m.alpha_ij[j][i]), R(r[0]), R(r[1]), R(r[2])});
        }
    }
    out.blank();
    out.put("(1x,a)", {"Anisotropic Layer stacking 'UNCERTAINTY' FACTORS."});
    // C13 is FW_31: the tensor is symmetric.
    out.put("(1x,a)", {"  i  j |     C11      C22      C33      C12      C13      C23"});
    out.put("(1x,a)", {"  -----|-------------------------------------------------------"});
    for (int i = 0; i < n; ++i) {
        out.put("(1x,a)", {"       |"});
        // The same destination-first order applies to the tensor components, and the arguments
        // must follow the column heading: the three diagonal terms, then 12, 13 and 23.
        for (int j = 0; j < n; ++j)
            out.put("(1x,2i3,' |',6(1x,f8.3))", {I(i + 1), I(j + 1), R(m.FW_11[j][i]), R(m.FW_22[j][i]),
                                                  R(m.FW_33[j][i]), R(m.FW_12[j][i]), R(m.FW_31[j][i]),
                                                  R(m.FW_23[j][i])});
    }
}

void echo_calculation(const Listing& out) {
    const Stack_Model& m = stack_model();
    const Refinement_Settings& s = m.refinement_settings;
    out.blank();
    out.blank();
    out.put("(a)", {" CALCULATION  "});
    // Modes 0, 3 and 4 have a listing; any other value only puts a message on the console, and the
    // echo goes on.
    switch (m.refine_mode) {
    case 0:
        out.line(" SIMULATION");
        if (m.calculation_kind == 3) {
            // The range as the input gives it: degrees 2-theta and the full
            // step (the engine holds radians and half the step).
            out.line(" ! Range of powder pattern:th2_min, th2_max, th2_step (degrees);   Scale_Factor and "
                     "Background Level");
            // Only the step carries the factor 2: th2_min and th2_max are held as 2-theta, while
            // d_theta is a step in theta. A step of 0.02 degrees 2-theta is held as 0.01 degrees
            // in radians.
            out.put("(a,3f10.4,a,g14.5,a,f10.4)",
                    {"POWDER", R(m.th2_min * m.rad_to_deg), R(m.th2_max * m.rad_to_deg),
                     R(2.0 * m.d_theta * m.rad_to_deg), "    ScaleF ", R(s.scale_factor), "   Bckg_Level ",
                     R(s.background_level)});
        } else if (m.calculation_kind == 1) {
            out.line(" ! Streak: integration (1 adaptive), h, k, first l, last l, l step");
            out.put("(a,5i5,f10.4)", {"STREAK", I(m.adapt_quad), I(m.h_streak), I(m.k_streak), I(m.l0_streak),
                                      I(m.l1_streak), R(m.dl_streak)});
        } else {
            // Every calculation kind other than 3 and 1 is listed as this one.
            out.line(" !Selected Area Diffraction Pattern:: i_plane, l_upper, loglin, brightness");
            out.put("(a,i7,f11.4,i7,f10.4)", {"SADP", I(m.i_plane), R(m.l_upper), I(m.loglin), R(m.brightness)});
        }
        break;
    case 3:
        // The name is padded but not cut, so one longer than 20 characters is written whole.
        out.line(" LOCAL_OPTIMIZER   " + padded(s.local_optimizer, 20));
        out.put("(a,i4)", {" MXFUN  ", I(s.MXFUN)});
        out.put("(a,f10.4)", {" EPS  ", R(s.EPS)});
        out.put("(a,i2)", {" IOUT  ", I(s.IOUT)});
        out.put("(a,f10.7)", {" ACC  ", R(s.ACC)});
        break;
    case 4:
        out.line(" LMA");
        // BOXP is listed only when its flag says it was given; the other settings of this method
        // are written unconditionally.
        if (s.boxp_given) out.put("(a,f5.2)", {" BOXP    ", R(s.BOXP)});
        out.put("(a,i4)", {" CORRMAX    ", I(s.CORRMAX)});
        out.put("(a,i4)", {" MAXFUN     ", I(s.MAXFUN)});
        out.put("(a,f10.4)", {" TOL     ", R(s.TOL)});
        out.put("(a,i2)", {" Nprint     ", I(s.NPRINT)});
        break;
    default:
        console_line(" ERROR writing *.dmp file: Problem with calculation section");
        break;
    }
    out.blank();
    out.blank();

    // Only the two refinement modes compare with observed data, so a simulation has no such
    // section.
    if (m.refine_mode == 3 || m.refine_mode == 4) {
        out.line("  ");
        out.line(" EXPERIMENTAL");
        out.line(" FILE  " + padded(s.observed_file, 20));
        const int n = static_cast<int>(s.excluded_regions.size());
        // Without excluded regions both the count and the list are left out; otherwise each region
        // takes a record of two numbers.
        if (n != 0) {
            out.put("(a,i2)", {" EXCLUDED_REGIONS  ", I(n)});
            for (const auto& region : s.excluded_regions) out.put("(2f10.4)", {R(region[0]), R(region[1])});
        }
        out.line(" FFORMAT  " + padded(s.observed_format, 20));
    }
}

}  // namespace

// Each part reads the shared model afresh through stack_model() and changes nothing in it, so the
// listing shows the state at the moment of the call. The order of the calls below is the order of
// the sections in the listing.
void DUMP(std::string_view input_name, int unit) {
    const Listing out(unit);
    echo_header(out, input_name);
    echo_layers(out);
    echo_stacking(out);
    echo_transitions(out);
    echo_calculation(out);
}

}  // namespace kestrel::stackfit
