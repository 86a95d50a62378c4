// SPDX-License-Identifier: GPL-3.0-or-later
// The symmetry-constraint pass over the codes of a job, run once after the
// control file is read: the largest parameter number in use, the opposite
// propagation vectors, DLIM, and with automatic constraints the phase
// commands, the cell ties of the Laue class and the atom steps (isotropic to
// anisotropic, shared sites, selective VARY and FIX, FIX_, SAME, the site
// constraints). The optional trace goes to "<code>_debug.inf", staged beside
// it and renamed when complete.
#include <algorithm>
#include <cmath>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/constraints/cell_constraints.hpp"
#include "kestrel/engine/constraints/codes.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/constraints/symmetry_constraints.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "../control_file/pcr_lines.hpp"

namespace kestrel::engine {
namespace {

using namespace pcr_lines;

constexpr int Trace_Unit = 98;

// Labels are compared on exactly six characters: "Fe1" is padded with three blanks and a longer
// label is cut, so labels that differ only from the seventh character on count as the same atom.
std::string label6(std::string_view s) {
    std::string l(s.substr(0, std::min<std::size_t>(6, s.size())));
    l.resize(6, ' ');
    return l;
}

bool listed(const std::vector<std::string>& labels, const std::string& atom) {
    const std::string a = label6(atom);
    return std::any_of(labels.begin(), labels.end(), [&](const std::string& l) { return label6(l) == a; });
}

// True for a code that is still zero, meaning no parameter is attached yet and a VARY may claim
// the slot. It does not mean that the value is being refined.
bool free_code(float c) { return std::fabs(c) < 0.001f; }

// Raises the counter and gives the code the new number with multiplier 1.
void fresh(float& code, int& counter) { code = 10.0f * static_cast<float>(++counter) + 1.0f; }

// The negative values -2 and -5 ask for a conversion and fail this test, so constrain_atom flips
// their sign before the first use.
bool anisotropic(const Atom_Entry& a) { return a.N_t == 2 || a.N_t == 5; }

// Slots (0-based) of the atom table.
constexpr int X = 0, Biso = 3, Beta = 12;

// Owns the trace unit for its lifetime. When tracing is off or the file cannot be opened, on_
// stays false and line() does nothing, so the constraints come out the same with or without a
// trace.
class Trace {
public:
    explicit Trace(bool on) {
        if (!on) return;
        const std::string name = engine_session().files.Control_Code + "_debug.inf";
        on_ = core::unit_open_staged(Trace_Unit, name) == 0;
    }
    ~Trace() {
        if (on_) core::unit_close(Trace_Unit);
    }
    bool on() const { return on_; }
    // Get_atompos_ctr and get_atombet_ctr write their own trace lines to this unit; nullopt keeps
    // them silent.
    std::optional<int> unit() const { return on_ ? std::optional<int>(Trace_Unit) : std::nullopt; }
    void line(const std::string& s) const {
        if (on_) core::unit_write_record(Trace_Unit, s);
    }

private:
    bool on_ = false;
};

// The opposite vectors -k of a phase asking for them; false when the
// doubled list would pass the vector tables.
bool add_opposite_vectors(Engine_Job& job, int p) {
    Engine_State& s = job.state;
    Phase_Control& pc = s.r.phase[static_cast<std::size_t>(p - 1)];
    if (pc.Nvk_Sign_Marker != "Y") return true;
    Phase_Vectors& v = s.r.vectors[static_cast<std::size_t>(p - 1)];
    const int nvk = std::clamp(pc.Nvk, 0, static_cast<int>(std::min(v.Value.size(), v.Code.size())));
    // Tested before anything is resized, so a refused phase keeps its vectors and Nvk as they
    // were.
    if (2 * nvk > N_EQ) {
        Pcr_Lines::fail({" The vectors and their opposites (" + std::to_string(2 * nvk) + ") pass the " +
                         std::to_string(N_EQ) + " propagation vectors of a phase. Phase: " + i3(p)});
        return false;
    }
    // The tables grow before the loop takes a reference into v.Code, because a later resize could
    // leave that reference dangling.
    v.Value.resize(static_cast<std::size_t>(2 * nvk));
    v.Code.resize(static_cast<std::size_t>(2 * nvk));
    v.Number.resize(static_cast<std::size_t>(2 * nvk), {});
    int& lcode = s.r.codes.Maximum_Lcode;
    const bool aut = s.kept.header.Aut != 0;
    for (int i = 0; i < nvk; ++i) {
        auto& c = v.Code[static_cast<std::size_t>(i)];
        for (float& x : c)
            if (aut && Code_Number(x) == 0 && std::fabs(x) > 1.0e-4f) {
                // The number is added before the code is copied to the opposite vector, so both
                // refer to one parameter. With the counter at 20, a code of 1 becomes 211 and its
                // opposite gets -211; a code of -1 becomes -211, the sign applying to the whole
                // code.
                ++lcode;
                x = x < 0.0f ? -(std::fabs(x) + 10.0f * static_cast<float>(lcode)) : x + 10.0f * static_cast<float>(lcode);
            }
        for (std::size_t j = 0; j < 3; ++j) {
            v.Value[static_cast<std::size_t>(nvk + i)][j] = -v.Value[static_cast<std::size_t>(i)][j];
            v.Code[static_cast<std::size_t>(nvk + i)][j] = -c[j];
        }
    }
    pc.Nvk = 2 * nvk;
    return true;
}

// The steps of one atom (index a of the table; the phase's atoms begin at first).
void constrain_atom(Engine_Job& job, int p, int first, int a, const Constraint_Commands& cc, const Trace& trace) {
    Engine_State& s = job.state;
    // A reference to the job's counter: every number given here or in the site constraints raises
    // it, so atoms, cells and phases never receive the same new number.
    int& lcode = s.r.codes.Maximum_Lcode;
    Atom_Entry& atom = s.r.atoms[static_cast<std::size_t>(a)];
    auto& v = atom.Atom_Value;
    auto& c = atom.Atom_Code;
    const symmetry::Space_Group_Data& group = s.kept.structure[static_cast<std::size_t>(p - 1)].Group;

    // 1, 2: isotropic to anisotropic.
    if (atom.N_t == -2 || atom.N_t == -5) {
        atom.N_t = -atom.N_t;
        std::array<float, 6> betas{}, codes{};
        // The first beta inherits the Biso code and the other five get a bare 1, which
        // get_atombet_ctr numbers later. A Biso code of 151 gives 151, 1, 1, 1, 1, 1; a zero code
        // gives six zeros.
        Phase_Betas_From_Biso(job, p, v[Biso], c[Biso], betas, codes);
        std::copy(betas.begin(), betas.end(), v.begin() + Beta);
        std::copy(codes.begin(), codes.end(), c.begin() + Beta);
        // The Biso number now belongs to the first beta; left here as well, it would tie Biso to
        // that beta.
        v[Biso] = c[Biso] = 0.0f;
    }
    // 3, 4: new numbers for the free displacement codes.
    auto vary_b = [&] {
        if (anisotropic(atom)) {
            for (int k = 0; k < 6; ++k)
                if (free_code(c[static_cast<std::size_t>(Beta + k)])) fresh(c[static_cast<std::size_t>(Beta + k)], lcode);
        } else if (free_code(c[Biso])) {
            fresh(c[Biso], lcode);
        }
    };
    // Only zero codes are numbered, so an atom that is also listed by label gains nothing from the
    // second call, and codes set in the control file survive.
    if (cc.Vary_B) vary_b();
    if (listed(cc.Vary_B_Labels, atom.Atom)) vary_b();

    // An earlier atom of the phase on the same site with the same N_t.
    for (int b = a - 1; b >= first; --b) {
        // Earlier atoms have already been through all the steps, so the codes copied from them are
        // final and already obey the site symmetry.
        const Atom_Entry& other = s.r.atoms[static_cast<std::size_t>(b)];
        if (other.N_t != atom.N_t ||
            !core::Vectors_Match_Eps(core::VecView<const float>(v.data(), 3), core::VecView<const float>(other.Atom_Value.data(), 3), 3))
            continue;
        // Values are copied as well as codes, so two atoms that matched only within the tolerance
        // start from identical coordinates and then shift together.
        for (int i = 0; i < 3; ++i) {
            v[static_cast<std::size_t>(X + i)] = other.Atom_Value[static_cast<std::size_t>(X + i)];
            c[static_cast<std::size_t>(X + i)] = other.Atom_Code[static_cast<std::size_t>(X + i)];
        }
        // Only the displacement codes are shared; the atom keeps its own displacement values.
        if (atom.N_t != 0)
            for (int k = 0; k < 6; ++k) c[static_cast<std::size_t>(Beta + k)] = other.Atom_Code[static_cast<std::size_t>(Beta + k)];
        else
            c[Biso] = other.Atom_Code[Biso];
        // The coordinate VARY, SAME and FIX steps below are skipped: what was decided for the
        // earlier atom holds for this one too.
        return;
    }

    // The site operators of the reduced position.
    const core::Vec3<float> x{v[0], v[1], v[2]};
    // Found once here and handed to both site constraint calls, which would otherwise each search
    // for the operators again.
    const Site_Operators site = Find_Site_Operators(x, group);

    // Selective and global VARY of the coordinates.
    auto set_free = [&](int i, float to) {
        // A bare multiplier without a number is enough: Get_atompos_ctr numbers it. With the
        // counter at 20, codes 1, 1, 1 on a general position take the numbers 21, 22 and 23.
        if (free_code(c[static_cast<std::size_t>(i)])) c[static_cast<std::size_t>(i)] = to;
    };
    if (listed(cc.Vary_Xyz_Labels, atom.Atom))
        for (int i = 0; i < 3; ++i) set_free(i, 1.0f);
    if (listed(cc.Vary_X_Labels, atom.Atom)) set_free(0, 1.0f);
    if (listed(cc.Vary_Y_Labels, atom.Atom)) set_free(1, 1.0f);
    if (listed(cc.Vary_Z_Labels, atom.Atom)) set_free(2, 1.0f);
    // Runs after the selective commands, so a coordinate freed by label keeps multiplier 1 and
    // Xyz_Multiplier reaches only codes that are still zero.
    if (cc.Vary_Xyz)
        for (int i = 0; i < 3; ++i) set_free(i, cc.Xyz_Multiplier);

    // A species fixed whole.
    const std::string typ = trimmed(atom.Typ);
    // Clears every code of the atom, undoing the VARY steps above; a SAME for the species can
    // still give Biso a code afterwards.
    if (std::any_of(cc.Fix_Species.begin(), cc.Fix_Species.end(), [&](const std::string& w) { return trimmed(w) == typ; }))
        c.fill(0.0f);

    // SAME: one Biso parameter per species (the first pair that names it).
    for (std::size_t i = 0; 2 * i + 1 < cc.Same_Words.size() && i < cc.Same_Numbers.size(); ++i) {
        // Words come in pairs, species then value, with one number per pair: i = 1 reads words 2
        // and 3 and number 1. Only the first four characters of the species word count.
        if (trimmed(cc.Same_Words[2 * i].substr(0, std::min<std::size_t>(4, cc.Same_Words[2 * i].size()))) != typ) continue;
        // Only a negative number sets the value: -0.5 makes Biso 0.5, while 0.5 leaves it
        // unchanged.
        float value = 0.0f;
        // A second word that is no number changes no value.
        if (list_read(cc.Same_Words[2 * i + 1], {&value}) && value < 0.0f) v[Biso] = std::fabs(value);
        c[Biso] = 10.0f * static_cast<float>(cc.Same_Numbers[i]) + 1.0f;
        break;
    }

    // Selective and global FIX.
    if (listed(cc.Fix_Xyz_Labels, atom.Atom)) c[0] = c[1] = c[2] = 0.0f;
    if (listed(cc.Fix_X_Labels, atom.Atom)) c[0] = 0.0f;
    if (listed(cc.Fix_Y_Labels, atom.Atom)) c[1] = 0.0f;
    if (listed(cc.Fix_Z_Labels, atom.Atom)) c[2] = 0.0f;
    if (listed(cc.Fix_B_Labels, atom.Atom)) {
        if (anisotropic(atom)) std::fill(c.begin() + Beta, c.begin() + Beta + 6, 0.0f);
        else c[Biso] = 0.0f;
    }
    if (cc.Fix_Xyz) c[0] = c[1] = c[2] = 0.0f;
    if (cc.Fix_B) {
        c[Biso] = 0.0f;
        if (anisotropic(atom)) std::fill(c.begin() + Beta, c.begin() + Beta + 6, 0.0f);
    }

    // 17, 18: the site constraints.
    std::array<float, 3> xyz_codes{c[0], c[1], c[2]};
    // Must come after all commands, because it turns the remaining bare multipliers into numbers
    // and ties. The result only tells whether the location strings held; the codes are set either
    // way.
    Get_atompos_ctr(x, group, lcode, xyz_codes, &site, trace.unit());
    std::copy(xyz_codes.begin(), xyz_codes.end(), c.begin());
    if (anisotropic(atom)) {
        std::array<float, 6> betas{}, codes{};
        std::copy(v.begin() + Beta, v.begin() + Beta + 6, betas.begin());
        std::copy(c.begin() + Beta, c.begin() + Beta + 6, codes.begin());
        // When all six codes are zero this returns at once and the betas stay as read.
        get_atombet_ctr(x, betas, group, lcode, codes, &site, trace.unit());
        std::copy(betas.begin(), betas.end(), v.begin() + Beta);
        std::copy(codes.begin(), codes.end(), c.begin() + Beta);
    }
}

bool constrain_phase(Engine_Job& job, int p, int first_atom, const Trace& trace) {
    Engine_State& s = job.state;
    Phase_Control& pc = s.r.phase[static_cast<std::size_t>(p - 1)];
    int& lcode = s.r.codes.Maximum_Lcode;
    const symmetry::Space_Group_Data& group = s.kept.structure[static_cast<std::size_t>(p - 1)].Group;

    if (!add_opposite_vectors(job, p)) return false;
    if (trace.on()) {
        trace.line("    Space Group        of phase: " + i3(p) + "  " + trimmed(group.HM_Symbol));
        trace.line("    Space Group number of phase: " + i3(p) + " -> " + i3(group.Group_Number));
        trace.line("    Hall Symbol of Space Group : " + trimmed(group.Hall_Symbol));
        trace.line("    Maximum_Lcode before CELL_const: " + core::fmt_int(lcode, 5));
    }
    if (!Apply_Dlim(job, p, pc.Phase_Name, true)) return false;
    // Opposite vectors and DLIM come before this exit because they also apply without automatic
    // constraints.
    if (s.kept.header.Aut == 0 || s.r.run.Cry == 3) return true;

    // Made anew for each phase, so commands of one phase do not leak into the next.
    Constraint_Commands cc;
    if (!Read_Name_Line_Commands(pc.Phase_Name, cc, p)) return false;
    if (!Read_Phase_Command_Lines(job, p, cc)) return false;
    if (cc.Vary_Xyz) trace.line("    Multiplier for xyz: " + core::fmt_fixed(cc.Xyz_Multiplier, 8, 3));
    if (cc.Vary_B) trace.line("    Multiplier for   b: " + core::fmt_fixed(cc.B_Multiplier, 8, 3));

    // The cell codes (slots 6 to 11) of every pattern.
    const int npatt = std::clamp(job.Pattern_Count(), 0, NPATT);
    for (int n = 1; n <= npatt; ++n) {
        auto& block = s.r.phase_params[static_cast<std::size_t>(n - 1)];
        if (cc.Vary_Cell || cc.Fix_Cell) {
            auto& codes = block.ref().Par_Code[static_cast<std::size_t>(p - 1)];
            for (int k = 5; k <= 10; ++k) {
                float& code = codes[static_cast<std::size_t>(k)];
                // With both commands present FIX wins, as it clears the 1 just set.
                if (cc.Vary_Cell && std::fabs(code) < 0.001f) code = 1.0f;
                if (cc.Fix_Cell) code = 0.0f;
            }
        }
        Cell_Constraints_Laue(job, p, n, lcode);
    }
    trace.line("    Maximum_Lcode  after CELL_const: " + core::fmt_int(lcode, 5));

    if (pc.Jbt == 0 || std::abs(pc.Jbt) == 6 || std::abs(pc.Jbt) == 10) {
        symmetry::Lattice_Centring_From_Symbol(std::string_view(group.Lattice_Letter).substr(0, 1));
        // The caller passes first_atom no larger than NATS, so the count cannot go negative and
        // the loop stays inside the atom table.
        const int nat = std::min(std::max(pc.Nat, 0), NATS - first_atom);
        // Ascending order matters: the shared-site search looks back at atoms that must already be
        // finished.
        for (int a = first_atom; a < first_atom + nat; ++a) constrain_atom(job, p, first_atom, a, cc, trace);
        trace.line("    Maximum_Lcode after Get_atompos_ctr/get_atombet_ctr: " + core::fmt_int(lcode, 5));
    }
    return true;
}

}  // namespace

bool Symmetry_Constraints_Phase(Engine_Job& job, bool trace_on) {
    Engine_State& s = job.state;
    // Taken over the whole job before the first phase, so new numbers start above every code
    // already in use.
    s.r.codes.Maximum_Lcode = Largest_Code_Number(job);
    // This tolerance is shared state, restored below. A failing phase therefore ends the loop
    // through ok instead of returning early.
    core::Set_Math_Epsilon(0.001f);
    bool ok = true;
    {
        // The inner block ends the life of the trace, and so closes its file, before the function
        // returns.
        const Trace trace(trace_on);
        const std::string separator = "    " + std::string(65, '-');
        trace.line(separator);
        trace.line("    Debug symmetry constraints on PCR-file: " + engine_session().files.Control_Code + ".pcr");
        trace.line(separator);
        const int nph = std::clamp(s.r.run.Nph, 0, NPHT);
        int first_atom = 0;
        for (int p = 1; p <= nph && ok; ++p) {
            ok = constrain_phase(job, p, std::min(first_atom, NATS), trace);
            // Phases with 4 and 6 atoms start at 0 and 4, and a third at 10; a negative Nat counts
            // as zero.
            first_atom += std::max(s.r.phase[static_cast<std::size_t>(p - 1)].Nat, 0);
        }
    }
    core::Reset_Math_Epsilon();
    return ok;
}

}  // namespace kestrel::engine
