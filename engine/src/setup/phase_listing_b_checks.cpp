// SPDX-License-Identifier: GPL-3.0-or-later
// The closing block of the run set-up: the limits of parameters, the
// settings of a Monte Carlo or simulated-annealing search, the names and
// starting values of the refined parameters, and the checks that stop a run
// that cannot succeed (a refined parameter that reaches no code, too many
// points and reflections) or repair what it can (zero variances).
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/tables/anomalous.hpp"
#include "kestrel/tables/element_table.hpp"
#include "kestrel/tables/xray_form.hpp"
#include "kestrel/engine/constraints/codes.hpp"
#include "kestrel/engine/control_file/parameter_names.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/setup/phase_listing_b.hpp"
#include "phase_listing_b_common.hpp"

namespace kestrel::engine {

using core::Format;
using setup_b::fixed_width;

namespace {

// Prints the last part of the set-up listing and decides whether the run may go on.
// Setup_Closing_Checks drives the work: it converts the codes, has limits, search settings and
// parameter names listed, and then tests the parameter numbers, the data points and the space for
// reflections. The listing functions queue values with put and print them as one record with
// write, so the order and kinds of the put calls must match the format string. The functions share
// the Engine_Job, whose parameter numbers count from 1, and they clamp the pattern and phase
// counts to the table sizes.
int patterns_of(const Engine_Job& job) { return std::clamp(job.Pattern_Count(), 0, NPATT); }
int phases_of(const Engine_Job& job) { return std::clamp(job.state.r.run.Nph, 0, NPHT); }

// Gives the fallback when i is negative or past the end. Callers pass number - 1 straight from a
// parameter number, so a number of 0 becomes index -1 and prints as 0 instead of reading before
// the array.
template <class T>
T array_at(const Engine_Array<T>& a, std::int64_t i, T fallback = T{}) {
    return i >= 0 && i < a.size() ? a.data[static_cast<std::size_t>(i)] : fallback;
}

}  // namespace

// ILI gives the parameter number of each limit entry. The limits are looked up under that number,
// but step and boundary condition under the position of the entry itself: entry 0 with ILI = 7
// shows VLIM1[6], VLIM2[6], Step[0] and Bound[0].
void Write_Parameter_Limits(const Engine_Job& job, core::Listing_Records& listing) {
    const Run_Control& run = job.state.r.run;
    if (run.Nre == 0) return;
    const Dynamic_Arrays& a = job.arrays;
    static const Format heading("(/,A,/)"), line("(A,I4,A,2F10.4,A,F10.4,I5)");
    listing.put(std::string_view(" => The following parameter limits have been read:"));
    listing.write(heading);
    // Keeps the loop inside ILI when Nre is larger than the array; a negative count lists nothing
    // below the heading.
    const int nre = std::clamp(run.Nre, 0, static_cast<int>(a.ILI.size()));
    for (int i = 0; i < nre; ++i) {
        const int p = a.ILI.data[static_cast<std::size_t>(i)];
        listing.put(std::string_view("  -> Parameter no.: "));
        listing.put(static_cast<long long>(p));
        listing.put(std::string_view(" Limits: "));
        listing.put(array_at(a.VLIM1, p - 1));
        listing.put(array_at(a.VLIM2, p - 1));
        listing.put(std::string_view(" Step for SA & BoundaryCond: "));
        const auto& lim = job.state.r.limits;
        const std::size_t v = static_cast<std::size_t>(i);
        listing.put(v < lim.Step.size() ? lim.Step[v] : 0.0f);
        listing.put(static_cast<long long>(v < lim.Bound.size() ? lim.Bound[v] : 0));
        listing.write(line);
    }
}

// Compares each limited parameter with the six cell codes of each phase in each pattern. A number
// shared by several cell slots gives one line for each slot that matches.
void Write_Modified_Cell_Limits(const Engine_Job& job, core::Listing_Records& listing) {
    const Engine_State& s = job.state;
    const Dynamic_Arrays& a = job.arrays;
    const int nre = std::clamp(s.r.run.Nre, 0, static_cast<int>(a.ILI.size()));
    static const Format line("(A,I4,A,2F12.5)");
    for (int t = 0; t < patterns_of(job); ++t) {
        const Phase_Params_Block& block = s.r.phase_params[static_cast<std::size_t>(t)].get();
        for (int p = 0; p < phases_of(job); ++p)
            for (int i = 0; i < nre; ++i) {
                const int number = a.ILI.data[static_cast<std::size_t>(i)];
                // Slots 5 to 10, counted from 0, hold the codes of the six cell parameters.
                // Write_Parameter_List reads the same slots as 5 + j, so a change of layout has to
                // be made in both places.
                for (int j = 5; j <= 10; ++j) {
                    if (block.Par_Number[static_cast<std::size_t>(p)][static_cast<std::size_t>(j)] != number) continue;
                    listing.put(std::string_view("  -> Modified internal limit for cell parameter no.: "));
                    listing.put(static_cast<long long>(number));
                    listing.put(std::string_view(" Limits: "));
                    listing.put(array_at(a.VLIM1, number - 1));
                    listing.put(array_at(a.VLIM2, number - 1));
                    listing.write(line);
                }
            }
    }
}

// Writes text only for Cry 2 and Cry 3 and leaves the listing alone for other values. Counters
// come from the run state, the annealing settings from the kept state.
void Write_Search_Settings(const Engine_Job& job, core::Listing_Records& listing) {
    const Engine_State& s = job.state;
    const Anneal_Counters& ac = s.r.anneal;
    const Anneal_Settings& as = s.kept.anneal;
    auto text = [&](std::string_view t) { listing.text(t); };
    auto best = [&] {
        static const Format f("(A,I3,A)");
        listing.put(std::string_view("     The best "));
        listing.put(static_cast<long long>(ac.Nsolu));
        listing.put(std::string_view(" solutions will be printed"));
        listing.write(f);
    };
    if (s.r.run.Cry == 2) {
        static const Format f("(/,A,I7,A,I4,A)");
        listing.put(std::string_view("  => A number of "));
        listing.put(static_cast<long long>(ac.NCyclM));
        listing.put(std::string_view(" random configurations will be tested on "));
        listing.put(static_cast<long long>(ac.Num_Ref));
        listing.put(std::string_view(" observations"));
        listing.write(f);
        best();
        if (ac.Nscalef != 0) text("     The scale factor will be calculated automatically");
    }
    if (s.r.run.Cry == 3) {
        static const Format heading("(/,A,/)"), f5("(A,F9.5)"), f3("(A,F9.3)"), i9("(A,I9)");
        static const Format cycles("(A,I7,A,I4,A)"), therm("(A,I7,A)"), list("(A,12I4)");
        listing.put(std::string_view("  => SIMULATED ANNELING PARAMETERS    "));
        listing.write(heading);
        listing.put(std::string_view("  => The Initial temperature for SA is    :"));
        listing.put(as.T_ini);
        listing.write(f5);
        listing.put(std::string_view("  => The annealing parameter        is    :"));
        listing.put(as.Anneal);
        listing.write(f3);
        listing.put(std::string_view("  => The minimun accepted conf.(%)  is    :"));
        listing.put(as.Accept);
        listing.write(f5);
        listing.put(std::string_view("  => The maximum number of temperatures is:"));
        listing.put(static_cast<long long>(as.NumTemps));
        listing.write(i9);
        text(as.InitConf != 0 ? "  => The initial configuration is read from PCR file"
                              : "  => The initial configuration is selected at random");
        listing.put(std::string_view("  => A number of "));
        listing.put(static_cast<long long>(ac.NCyclM));
        listing.put(std::string_view(" cycles/temperature will be performed on "));
        listing.put(static_cast<long long>(ac.Num_Ref));
        listing.put(std::string_view(" observations"));
        listing.write(cycles);
        listing.put(std::string_view("  => A number of "));
        listing.put(static_cast<long long>(as.NumThCyc));
        listing.put(std::string_view(" thermalization cycles will be performed before taking averages"));
        listing.write(therm);
        best();
        if (ac.ISwap != 0) text("  => Swaping of coordinates are allowed in this SAn run");
        if (ac.Var_Real_Imag != 0) {
            listing.put(std::string_view(" => Coefficients allowed to switch Real/Imaginary:"));
            // The format has room for twelve integers after the text. A count of 15 shows the
            // first 12 switches, and a negative count shows the text alone.
            const int n = std::clamp(ac.Var_Real_Imag, 0, 12);
            for (int i = 0; i < n; ++i) listing.put(static_cast<long long>(ac.Real_Imag_Switch[static_cast<std::size_t>(i)]));
            listing.write(list);
        }
        text(ac.Nscalef != 0 ? "     The scale factor will be calculated automatically"
                             : "     The scale factor is fixed (or in the parameter set)");
        text(as.NAlgor != 0 ? "     The steps in parameter space are fixed by user"
                            : "     The Corana Algorithm is selected (variable steps)");
    }
}

// Drops the phase suffix of a name and pushes its first eight characters to the right. "X_Fe1_ph1"
// is cut to "X_Fe1" and comes back as three blanks, "X_Fe1" and twelve blanks. A name without the
// suffix is merely cut or padded to 20 characters.
std::string Search_Parameter_Name(std::string_view name) {
    std::string r = fixed_width(name, 20);
    const std::size_t at = r.rfind("_ph1");
    if (at == std::string::npos) return r;
    r = fixed_width(std::string_view(r).substr(0, at), 20);
    // The first eight characters right-justified within themselves.
    std::string head = r.substr(0, 8);
    const std::size_t last = head.find_last_not_of(' ');
    // An all-blank head gives npos, hence kept = 0 and eight blanks. Otherwise kept lies between 1
    // and 8, so the unsigned 8 - kept cannot wrap round.
    const std::size_t kept = last == std::string::npos ? 0 : last + 1;
    head = std::string(8 - kept, ' ') + head.substr(0, kept);
    return head + r.substr(8);
}

// Sets the names, copies the current cell values into VALX, then prints number, name and value of
// each refined parameter. The copy must come before the printing loop, or a cell parameter would
// show what VALX held earlier.
void Write_Parameter_List(Engine_Job& job, core::Listing_Records& listing) {
    Engine_State& s = job.state;
    Dynamic_Arrays& a = job.arrays;
    const int n = std::min(s.r.run.Refined_Parameter_Count, static_cast<int>(a.NAMPAR.size()));
    if (n < 1) return;
    Set_Parameter_Names(job, n);
    // The names are rewritten in place, so this has to follow the call that sets them.
    if (s.r.run.Cry != 0)
        for (int i = 0; i < n; ++i) a.NAMPAR.data[static_cast<std::size_t>(i)] = Search_Parameter_Name(a.NAMPAR.data[static_cast<std::size_t>(i)]);
    static const Format rule_before("(/,5X,A)"), rule_title("(5X,A)"), rule_after("(5X,A,/)");
    const std::string rule(62, '-');
    listing.put(std::string_view(rule));
    listing.write(rule_before);
    listing.put(std::string_view(" SYMBOLIC NAMES AND INITIAL VALUES OF PARAMETERS TO BE VARIED:"));
    listing.write(rule_title);
    listing.put(std::string_view(rule));
    listing.write(rule_after);

    // The current cell parameters are the starting values of the refined ones.
    for (int t = 0; t < patterns_of(job); ++t) {
        const Phase_Params_Block& block = s.r.phase_params[static_cast<std::size_t>(t)].get();
        for (int p = 0; p < phases_of(job); ++p) {
            const int laue = s.r.phase[static_cast<std::size_t>(p)].Laue;
            // With Laue numbers 8 to 12 only cell values 0 and 2 are copied. A number shared by
            // the first two cell slots thus takes its value from slot 0, and the angle slots
            // cannot overwrite it.
            const bool a_and_c = laue >= 8 && laue <= 12;
            const auto& cell = s.r.phase_pattern[static_cast<std::size_t>(t)][static_cast<std::size_t>(p)].Cell_Parameters;
            for (int j = 0; j < 6; ++j) {
                if (a_and_c && j != 0 && j != 2) continue;
                const int number = block.Par_Number[static_cast<std::size_t>(p)][static_cast<std::size_t>(5 + j)];
                // VALX is indexed by the parameter number itself, unlike the limits, so element 0
                // is not used here. Number 0 is skipped. When several phases or patterns share a
                // number, the last one visited sets the value.
                if (number >= 1 && number < a.VALX.size()) a.VALX.data[static_cast<std::size_t>(number)] = cell[static_cast<std::size_t>(j)];
            }
        }
    }
    static const Format line("(5X,A,I4,A,A,G18.8)");
    for (int i = 1; i <= n; ++i) {
        const std::string& raw = a.NAMPAR.data[static_cast<std::size_t>(i - 1)];
        const std::size_t last = raw.find_last_not_of(' ');
        // Holding the name to 20 characters keeps the unsigned 20 - name.size() below from
        // wrapping to a huge padding length.
        const std::string name = last == std::string::npos ? std::string() : raw.substr(0, std::min<std::size_t>(last + 1, 20));
        const std::string justified = std::string(20 - name.size(), ' ') + name;
        listing.put(std::string_view(" ->  Parameter number "));
        listing.put(static_cast<long long>(i));
        listing.put(std::string_view("   -> Symbolic Name: "));
        listing.put(std::string_view(justified));
        listing.put(array_at(a.VALX, i));
        listing.write(line);
    }
}

// Looks for numbers from 1 to Refined_Parameter_Count to which no code refers. Such a parameter
// would leave an empty row and column in the normal matrix, which then cannot be inverted. One
// pass marks the numbers in use, a second judges them and reports each hole before the result is
// returned. The optional array receives, by phase, the count of refined parameters that belong to
// atoms.
bool Find_Normal_Matrix_Holes(Engine_Job& job, core::Listing_Records& listing,
                              std::array<int, NPHT>* refined_atom_parameters) {
    const Engine_State& s = job.state;
    const int n = std::max(0, s.r.run.Refined_Parameter_Count);
    if (refined_atom_parameters) refined_atom_parameters->fill(0);
    // One pass over every code array marks the numbers it refers to, in the
    // order a search number by number would meet them: first the pattern and
    // phase codes, then the atoms (the first phase whose atom refers to d
    // counts it), then the propagation vectors and the domain populations.
    std::vector<std::uint8_t> global(static_cast<std::size_t>(n) + 1, 0), other(static_cast<std::size_t>(n) + 1, 0);
    // -1 means that no atom refers to the number. Otherwise this is the index, from 0, of the
    // first phase that does: a parameter shared by atoms of phases 1 and 3 is counted for phase 1
    // alone.
    std::vector<std::int8_t> atom_phase(static_cast<std::size_t>(n) + 1, -1);
    // Number 0 and numbers above n are ignored, which keeps the index inside the n + 1 elements.
    // Find_Codes_Beyond_Count reports those above n.
    auto mark = [n](std::vector<std::uint8_t>& bits, int d) {
        if (d >= 1 && d <= n) bits[static_cast<std::size_t>(d)] = 1;
    };
    const int npatt = patterns_of(job), nph = phases_of(job);
    for (int t = 0; t < npatt; ++t)
        for (int d : s.r.pattern_params[static_cast<std::size_t>(t)].Glb_Number) mark(global, d);
    for (int t = 0; t < npatt; ++t) {
        const Phase_Params_Block& block = s.r.phase_params[static_cast<std::size_t>(t)].get();
        for (int p = 0; p < nph; ++p)
            for (int d : block.Par_Number[static_cast<std::size_t>(p)]) mark(global, d);
    }
    for (int p = 1; p <= nph; ++p) {
        const auto [first, nat] = setup_b::phase_atoms(s, p);
        for (int i = first; i < first + nat; ++i)
            for (int d : s.r.atoms[static_cast<std::size_t>(i)].Atom_Number)
                if (d >= 1 && d <= n && atom_phase[static_cast<std::size_t>(d)] < 0)
                    atom_phase[static_cast<std::size_t>(d)] = static_cast<std::int8_t>(p - 1);
    }
    for (int p = 0; p < nph; ++p) {
        const Phase_Vectors& v = s.r.vectors[static_cast<std::size_t>(p)];
        const int nvk = std::clamp(s.r.phase[static_cast<std::size_t>(p)].Nvk, 0, static_cast<int>(v.Number.size()));
        for (int k = 0; k < nvk; ++k)
            for (int d : v.Number[static_cast<std::size_t>(k)]) mark(other, d);
        const int index = s.kept.phase[static_cast<std::size_t>(p)].Domain_Record_Index;
        if (index >= 1 && static_cast<std::size_t>(index) <= s.kept.domain_records.size()) {
            const Magnetic_Domain_Record& rec = s.kept.domain_records[static_cast<std::size_t>(index - 1)];
            const int nd = std::clamp(rec.Domain_Count, 0, static_cast<int>(rec.Domain.size()));
            for (int k = 0; k < nd; ++k)
                for (const Domain_Population& pop : rec.Domain[static_cast<std::size_t>(k)]) {
                    // Held as a real: only a whole number equal to d matches it.
                    const float x = pop.Number;
                    // The range is tested before the conversion to int, so a NaN or a huge value
                    // is not cast. With n = 10, 7.0 marks parameter 7, while 7.5 and 12.0 mark
                    // nothing.
                    if (x >= 1.0f && x <= static_cast<float>(n) && x == static_cast<float>(static_cast<int>(x)))
                        mark(other, static_cast<int>(x));
                }
        }
    }
    bool hole = false;
    static const Format line("(A,I3,A)");
    for (int d = 1; d <= n; ++d) {
        const std::size_t i = static_cast<std::size_t>(d);
        // A number used by a pattern or phase code is settled here and not counted for an atom,
        // even if an atom refers to it too. The order of these tests affects the atom counts, not
        // the search for holes.
        if (global[i]) continue;
        if (atom_phase[i] >= 0) {
            if (refined_atom_parameters) ++(*refined_atom_parameters)[static_cast<std::size_t>(atom_phase[i])];
            continue;
        }
        if (other[i]) continue;
        Write_Message_Value(" => Hole in the matrix!, missing element:", d, 0.0f, 1);
        listing.put(std::string_view(" => Hole in the matrix!, element "));
        listing.put(static_cast<long long>(d));
        listing.put(std::string_view("in the Normal matrix is missing"));
        listing.write(line);
        hole = true;
    }
    return hole;
}

// The counterpart of Find_Normal_Matrix_Holes: it walks through the same groups of codes and
// passes each to report, which alone sets the result. The walk does not end at the first find, so
// the user sees the offending codes together.
bool Find_Codes_Beyond_Count(Engine_Job& job, core::Listing_Records& listing) {
    const Engine_State& s = job.state;
    const int n = s.r.run.Refined_Parameter_Count;
    if (n < 1) return false;  // no refinement asked: the codes are not used
    bool found = false;
    // One line per code, on the screen and in the listing; the code is shown
    // as the control file writes it (number and multiplier).
    // The control-file line is named when the code was read from it.
    const auto& lines = engine_session().Control_Field_Lines;
    // The multiplier must be a reference to the stored code itself, since its address is the key
    // for finding the control-file line. A copy would have another address and the message would
    // lose its line number.
    auto report = [&](int number, const float& multiplier, const std::string& name) {
        if (number <= n) return;
        // Once the codes are converted the stored field holds just the multiplier, so it is packed
        // with the number again; before that it is still the code as read.
        const float code = s.kept.Codes_Converted ? Pack_Code(number, multiplier) : multiplier;
        const auto at = lines.find(&multiplier);
        const std::string line = " => The code " + std::string(core::trim(core::fmt_fixed(code, 12, 2))) + " of " + name +
                                 (at != lines.end() ? " (line " + std::to_string(at->second) + " of the control file)"
                                                    : std::string()) +
                                 " refers to parameter " + std::to_string(number) +
                                 ", beyond the Number of refined parameters: " + std::to_string(n);
        Write_Message(line);
        listing.text(line);
        found = true;
    };
    const int npatt = patterns_of(job), nph = phases_of(job);
    // A slot without a symbolic name gives an empty string; the message then names the code by its
    // slot number and owner.
    auto named = [](std::string name, const std::string& fallback) { return name.empty() ? fallback : name; };
    for (int t = 1; t <= npatt; ++t) {
        const Pattern_Params& g = s.r.pattern_params[static_cast<std::size_t>(t - 1)];
        for (int sl = 1; sl <= NGL; ++sl)
            report(g.Glb_Number[static_cast<std::size_t>(sl - 1)], g.Glb_Code[static_cast<std::size_t>(sl - 1)],
                   named(Pattern_Parameter_Name(s, sl, t),
                         "global parameter " + std::to_string(sl) + " of pattern " + std::to_string(t)));
    }
    for (int t = 1; t <= npatt; ++t) {
        const auto& block = s.r.phase_params[static_cast<std::size_t>(t - 1)];
        if (!block.materialised()) continue;
        const Phase_Params_Block& b = block.get();
        for (int p = 1; p <= nph; ++p)
            for (int sl = 1; sl <= MPAR; ++sl)
                report(b.Par_Number[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(sl - 1)],
                       b.Par_Code[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(sl - 1)],
                       named(Phase_Parameter_Name(s, p, sl, t),
                             "parameter " + std::to_string(sl) + " of phase " + std::to_string(p) + " in pattern " +
                                 std::to_string(t)));
    }
    for (int p = 1; p <= nph; ++p) {
        const auto [first, nat] = setup_b::phase_atoms(s, p);
        for (int i = first; i < first + nat; ++i) {
            const Atom_Entry& a = s.r.atoms[static_cast<std::size_t>(i)];
            // The name function takes slot and atom counted from 1, the arrays count from 0: hence
            // sl - 1 for the arrays and i + 1 for the atom.
            for (int sl = 1; sl <= NAT_P; ++sl)
                report(a.Atom_Number[static_cast<std::size_t>(sl - 1)], a.Atom_Code[static_cast<std::size_t>(sl - 1)],
                       named(Atom_Parameter_Name(s, i + 1, sl, p),
                             "parameter " + std::to_string(sl) + " of atom " + std::string(core::trim_right(a.Atom))));
        }
        const Phase_Vectors& v = s.r.vectors[static_cast<std::size_t>(p - 1)];
        // Number and Code are read with the same index, so the count is held to the shorter of the
        // two.
        const int nvk = std::clamp(s.r.phase[static_cast<std::size_t>(p - 1)].Nvk, 0,
                                   static_cast<int>(std::min(v.Number.size(), v.Code.size())));
        for (int k = 1; k <= nvk; ++k)
            for (int c = 1; c <= 3; ++c)
                report(v.Number[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(c - 1)],
                       v.Code[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(c - 1)],
                       Pvk_Parameter_Name(p, k, c));
        const int index = s.kept.phase[static_cast<std::size_t>(p - 1)].Domain_Record_Index;
        if (index >= 1 && static_cast<std::size_t>(index) <= s.kept.domain_records.size()) {
            const Magnetic_Domain_Record& rec = s.kept.domain_records[static_cast<std::size_t>(index - 1)];
            const int nd = std::clamp(rec.Domain_Count, 0, static_cast<int>(rec.Domain.size()));
            for (int k = 1; k <= nd; ++k)
                for (int kind = 1; kind <= 2; ++kind) {
                    const Domain_Population& pop = rec.Domain[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(kind - 1)];
                    report(static_cast<int>(pop.Number), pop.Code, Domain_Parameter_Name(p, kind, k));
                }
        }
    }
    return found;
}

// Replaces points whose variance is zero or nearly so, as dividing by it would give an infinite or
// huge weight. A second call leaves a repaired point alone, because its new variance of 1E6 is far
// above the limit.
void Repair_Zero_Variances(Engine_Job& job, core::Listing_Records& listing) {
    Dynamic_Arrays& a = job.arrays;
    if (!a.Y.allocated || !a.VAR.allocated || !a.TXV.allocated) return;
    static const Format line("(A,I7,A,F14.4,A)");
    for (int t = 0; t < patterns_of(job); ++t) {
        const Pattern_Control& pc = job.state.r.pattern[static_cast<std::size_t>(t)];
        // Only patterns with Int equal to 0 are repaired. A pattern without a column in VAR is
        // skipped before a pointer to that column is taken.
        if (pc.Int != 0 || t >= a.VAR.columns()) continue;
        const int npts = std::clamp<int>(pc.NPTS, 0, static_cast<int>(a.VAR.column_size()));
        float* y = a.Y.column(t);
        float* var = a.VAR.column(t);
        const float* x = a.TXV.column(t);
        for (int e = 0; e < npts; ++e) {
            // Points above 1E-6 are kept. Zero and negative variances fail the test and are
            // replaced, and so is a NaN, for which the comparison is false.
            if (var[e] > 1.0e-6f) continue;
            listing.put(std::string_view(" => Zero counts at step no."));
            listing.put(static_cast<long long>(e + 1));
            listing.put(std::string_view(" at 2theta/TOF/E(KeV): "));
            listing.put(x[e]);
            listing.put(std::string_view("  Intensity fixed to 1.0 and variance to 1E6"));
            listing.write(line);
            y[e] = 1.0f;
            var[e] = 1.0e6f;
        }
    }
}

// Tests whether the points and reflections of each pattern fit together within MaxPOINT. The first
// pattern that does not fit brings up the warning box and ends the loop, so later patterns are
// neither tested nor given the Irf change made below.
void Check_Points_And_Reflections(Engine_Job& job) {
    Engine_State& s = job.state;
    for (int t = 0; t < patterns_of(job); ++t) {
        long long reflections = 0, extra = 0;
        for (int p = 0; p < phases_of(job); ++p) {
            Phase_Pattern& pp = s.r.phase_pattern[static_cast<std::size_t>(t)][static_cast<std::size_t>(p)];
            reflections += s.r.reflections.Phase_Reflection_Count[static_cast<std::size_t>(t)][static_cast<std::size_t>(p)];
            extra += pp.Nsp_Ref;
            // Not part of the sum: a phase with Jbt 2 or -2 gets Irf 2, which
            // Choose_Reflection_Source maps to the reflection file.
            if (std::abs(s.r.phase[static_cast<std::size_t>(p)].Jbt) == 2) pp.Irf = 2;
        }
        // Equality already counts as too many. With MaxPOINT = 10000, 1200 reflections and 300
        // extra the limit is 8500, so 8499 points pass and 8500 do not. Working in 64 bits keeps
        // large counts from overflowing.
        if (static_cast<long long>(s.r.pattern[static_cast<std::size_t>(t)].NPTS) >=
            static_cast<long long>(job.dims.MaxPOINT) - extra - reflections) {
            Stop_Warning_Box(" Too many reflections or too many points! ", 1);
            return;
        }
    }
}

// Returns false after a failed conversion of the codes, a hole or a code beyond the count, and
// true otherwise. The listing steps come before the checks, so the parameter list is already
// written when a check fails and can help to find the code concerned.
bool Setup_Closing_Checks(Engine_Job& job, core::Listing_Records& listing) {
    Engine_State& s = job.state;
    Codes_To_Parameters(job);
    // The outcome of the conversion is read from the line reader's shared status, so nothing that
    // reads lines may come between the two.
    if (core::line_reader_state().Status > 0) {
        Write_Message(" => W A R N I N G : error after modifying codes! ");
        return false;
    }
    Mark_Fixed_Structure_Phases(job);
    Write_Parameter_Limits(job, listing);
    Write_Search_Settings(job, listing);
    Write_Parameter_List(job, listing);
    listing.text("  ");
    Write_Message(" => End of preliminary calculations !");
    // One pattern with Job of 2 or more in size is enough to return true here. The checks, the
    // variance repair, the closing of the symmetry file and the release of the tables below are
    // then skipped.
    for (int t = 0; t < patterns_of(job); ++t)
        if (std::abs(s.r.pattern[static_cast<std::size_t>(t)].Job) >= 2) return true;
    // The checks of the normal matrix are passed over when Cry is 2 or more in size, as in a
    // random search (2) or annealing (3). Holes are tested first, so a run stopped by one does not
    // go on to list codes beyond the count.
    if (std::abs(s.r.run.Cry) < 2 && Find_Normal_Matrix_Holes(job, listing)) {
        Stop_Warning_Box(" Hole(s) in the Normal Matrix ", 1);
        return false;
    }
    if (std::abs(s.r.run.Cry) < 2 && Find_Codes_Beyond_Count(job, listing)) {
        Stop_Warning_Box(" Code(s) beyond the Number of refined parameters ", 1);
        return false;
    }
    // Comes after the checks that can refuse the run, so a refused run leaves its data as read.
    if (s.r.run.Cry == 0) Repair_Zero_Variances(job, listing);
    Check_Points_And_Reflections(job);
    // The symmetry file of a run that asked for it once is complete.
    if (s.r.run.Sym == 1) core::unit_close(Symmetry_Unit);
    // The library's tables are not needed after the set-up.
    tables::Free_Element_Table();
    tables::Free_Anomalous_Table();
    tables::Free_Xray_Form_Table();
    return true;
}

}  // namespace kestrel::engine
