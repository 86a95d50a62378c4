// SPDX-License-Identifier: GPL-3.0-or-later
// Refinement codes into parameter numbers and back: the conversion pass over
// every slot group with the starting values in VALX, the automatic numbering
// and its compaction, the helix condition on magnetic moments, and the marks
// of phases whose structure is not refined.
#include "kestrel/engine/constraints/codes.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/control_file/parameter_names.hpp"
#include "../control_file/pcr_lines.hpp"

namespace kestrel::engine {

int Code_Number(float code) noexcept {
    // The quotient in single precision, as the code words were written.
    const float q = std::fabs(code) / 10.0f;
    if (!(q < 2.0e9f)) return q > 0.0f ? 2000000000 : 0;  // NaN gives 0, a huge word a huge number
    return static_cast<int>(q);
}

float Code_Multiplier(float code) noexcept {
    const float a = std::fabs(code) - 10.0f * static_cast<float>(Code_Number(code));
    return code < 0.0f ? -a : a;
}

float Pack_Code(int number, float multiplier) noexcept {
    const float c = 10.0f * static_cast<float>(number) + std::fabs(multiplier);
    return multiplier < 0.0f ? -c : c;
}

namespace {

using pcr_lines::Pcr_Lines;

// One slot: its value, code word and number field (an integer, or a real in
// the domain populations).
struct Slot {
    float* value;
    float* code;
    int* number = nullptr;
    float* number_real = nullptr;
    int get_number() const { return number ? *number : static_cast<int>(*number_real); }
    void set_number(int n) const {
        if (number) *number = n;
        else *number_real = static_cast<float>(n);
    }
};

int clamp_count(int n, int hi) { return std::clamp(n, 0, hi); }

// The atoms of phase p (1-based) in the shared table: first index (0-based)
// and count, kept inside the table.
std::pair<int, int> atom_range(const Engine_State& s, int p) {
    int first = 0;
    for (int q = 1; q < p; ++q) first += std::max(s.r.phase[static_cast<std::size_t>(q - 1)].Nat, 0);
    first = std::min(first, NATS);
    const int n = std::min(std::max(s.r.phase[static_cast<std::size_t>(p - 1)].Nat, 0), NATS - first);
    return {first, n};
}

Magnetic_Domain_Record* domain_record(Engine_State& s, int p) {
    const int index = s.kept.phase[static_cast<std::size_t>(p - 1)].Domain_Record_Index;
    if (index < 1 || static_cast<std::size_t>(index) > s.kept.domain_records.size()) return nullptr;
    return &s.kept.domain_records[static_cast<std::size_t>(index - 1)];
}
int domain_count(const Magnetic_Domain_Record& d) {
    return clamp_count(d.Domain_Count, static_cast<int>(d.Domain.size()));
}

// The propagation vectors of phase p with room for their numbers.
int vector_count(Engine_State& s, int p) {
    Phase_Vectors& v = s.r.vectors[static_cast<std::size_t>(p - 1)];
    const int n = clamp_count(s.r.phase[static_cast<std::size_t>(p - 1)].Nvk,
                              static_cast<int>(std::min(v.Value.size(), v.Code.size())));
    if (v.Number.size() < static_cast<std::size_t>(n)) v.Number.resize(static_cast<std::size_t>(n), {});
    return n;
}

Slot atom_slot(Atom_Entry& a, int s) {
    return {&a.Atom_Value[static_cast<std::size_t>(s)], &a.Atom_Code[static_cast<std::size_t>(s)],
            &a.Atom_Number[static_cast<std::size_t>(s)]};
}
Slot vector_slot(Phase_Vectors& v, int i, int c) {
    return {&v.Value[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)],
            &v.Code[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)],
            &v.Number[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)]};
}
Slot domain_slot(Domain_Population& d) { return {&d.Value, &d.Code, nullptr, &d.Number}; }
Slot phase_slot(Phase_Params_Block& b, int p, int s) {
    return {&b.Par_Value[static_cast<std::size_t>(p)][static_cast<std::size_t>(s)],
            &b.Par_Code[static_cast<std::size_t>(p)][static_cast<std::size_t>(s)],
            &b.Par_Number[static_cast<std::size_t>(p)][static_cast<std::size_t>(s)]};
}
Slot pattern_slot(Pattern_Params& g, int s) {
    return {&g.Glb_Value[static_cast<std::size_t>(s)], &g.Glb_Code[static_cast<std::size_t>(s)],
            &g.Glb_Number[static_cast<std::size_t>(s)]};
}

// Every slot of the job in the order of the automatic numbering: the pattern
// parameters, then per phase its phase parameters of every pattern, its
// vectors, both populations of its domains and its atoms (all phase kinds).
// Phase-parameter blocks never written hold nothing and are passed over.
template <class F>
void for_each_slot_numbering_order(Engine_Job& job, F&& f) {
    Engine_State& s = job.state;
    const int npatt = clamp_count(job.Pattern_Count(), NPATT);
    const int nph = clamp_count(s.r.run.Nph, NPHT);
    for (int k = 0; k < npatt; ++k)
        for (int sl = 0; sl < NGL; ++sl) f(pattern_slot(s.r.pattern_params[static_cast<std::size_t>(k)], sl));
    for (int p = 1; p <= nph; ++p) {
        for (int k = 0; k < npatt; ++k) {
            auto& block = s.r.phase_params[static_cast<std::size_t>(k)];
            if (!block.materialised()) continue;
            for (int sl = 0; sl < MPAR; ++sl) f(phase_slot(block.ref(), p - 1, sl));
        }
        Phase_Vectors& v = s.r.vectors[static_cast<std::size_t>(p - 1)];
        const int nvk = vector_count(s, p);
        for (int i = 0; i < nvk; ++i)
            for (int c = 0; c < 3; ++c) f(vector_slot(v, i, c));
        if (Magnetic_Domain_Record* d = domain_record(s, p))
            for (int i = 0; i < domain_count(*d); ++i)
                for (auto& pop : d->Domain[static_cast<std::size_t>(i)]) f(domain_slot(pop));
        const auto [first, nat] = atom_range(s, p);
        for (int a = first; a < first + nat; ++a)
            for (int sl = 0; sl < NAT_P; ++sl) f(atom_slot(s.r.atoms[static_cast<std::size_t>(a)], sl));
    }
}

// The error of a code word beyond MaxPARAM.
void code_error(float code, int max_param) {
    Pcr_Lines::fail({"                        Error in a code: " + core::fmt_fixed(code, 12, 2),
                     "    The maximum number of parameters is: " + core::fmt_int(max_param, 4)});
}

struct Converter {
    Engine_Job& job;
    int max_param;
    int M = 0;
    bool error = false;

    float* valx(int n) {
        auto& v = job.arrays.VALX;
        if (n < 1 || n >= v.size()) return nullptr;
        return &v.data[static_cast<std::size_t>(n)];
    }

    // One slot; false on a number beyond MaxPARAM.
    bool convert(const Slot& s, bool zero) {
        if (zero) *s.code = 0.0f;
        const float c = *s.code;
        const int n = Code_Number(c);
        if (n > max_param) {
            code_error(c, max_param);
            error = true;
            return false;
        }
        M = std::max(M, n);
        const float m = Code_Multiplier(c);
        s.set_number(n);
        *s.code = m;
        if (float* x = valx(n); x && std::fabs(*x) <= 1.0e-6f && m > 0.0f) *x = *s.value;
        return true;
    }
};

// The imaginary part of a helix moment made perpendicular to its real part
// (in the metric of unit-length cell axes); its code is cleared. A
// denominator of zero or an angle whose cotangent is not finite leaves the
// value as it is: the formula has no answer there.
void helix_condition(Atom_Entry& a, int jbt, const std::array<float, 3>& cosines) {
    auto& v = a.Atom_Value;
    const double ca = cosines[0], cb = cosines[1], cg = cosines[2];
    if (jbt == 1 && a.Atom_Number[7] != 0) {
        const double Rx = v[5], Ry = v[6], Rz = v[7], Ix = v[8], Iy = v[9];
        const double den = Rx * cb + Rz + Ry * ca;
        const double num = Rx * Ix + Ry * Iy + (Ry * Ix + Rx * Iy) * cg + (Ix * cb + Iy * ca) * Rz;
        if (den != 0.0 && std::isfinite(num / den)) v[10] = static_cast<float>(-num / den);
        a.Atom_Code[10] = 0.0f;
        a.Atom_Number[10] = 0;
    } else if (jbt == -1 && a.Atom_Number[6] != 0) {
        constexpr double rad = 0.017453292519943295;
        const float Rphi = v[6], Rtheta = v[7], Itheta = v[10];
        if (std::fabs(Rtheta - Itheta) > 90.0f) {
            v[10] = Rtheta + 90.0f;
            v[9] = Rphi;
        } else {
            const double t1 = std::tan(Rtheta * rad), t2 = std::tan(Itheta * rad);
            const double arg = -1.0 / (t1 * t2);
            if (std::isfinite(arg) && t1 != 0.0 && t2 != 0.0)
                v[9] = static_cast<float>(Rphi + std::acos(std::clamp(arg, -1.0, 1.0)) / rad);
        }
        a.Atom_Code[9] = 0.0f;
        a.Atom_Number[9] = 0;
    }
}

// The parameter numbers that the limits (ILI) and the linear restraints
// name, each once, in the order met.
std::vector<int> referenced_numbers(Engine_Job& job) {
    std::vector<int> out;
    auto add = [&](int n) {
        if (n >= 1 && std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    };
    const int nre = std::clamp(job.state.r.run.Nre, 0, static_cast<int>(job.arrays.ILI.data.size()));
    for (int t = 0; t < nre; ++t) add(job.arrays.ILI.data[static_cast<std::size_t>(t)]);
    for (const Linear_Restraint& r : job.state.kept.restraints)
        for (int t = 0; t < std::clamp(r.Restraint_Terms, 0, 10); ++t) add(r.Restraint_Param[static_cast<std::size_t>(t)]);
    return out;
}

// The limits and linear restraints follow the renumbering of the codes:
// perm[n] is the new number of old number n (a permutation of 1..size - 1).
// The list entries take the new numbers, and the per-number fields the
// reader fills for a limit (its bounds, name, mark and radian flag) move
// with them.
void follow_renumbering(Engine_Job& job, const std::vector<int>& perm) {
    const int size = static_cast<int>(perm.size());
    auto moved = [&](int n) { return n >= 1 && n < size ? perm[static_cast<std::size_t>(n)] : n; };
    Dynamic_Arrays& a = job.arrays;
    const int nre = std::clamp(job.state.r.run.Nre, 0, static_cast<int>(a.ILI.data.size()));
    for (int t = 0; t < nre; ++t) a.ILI.data[static_cast<std::size_t>(t)] = moved(a.ILI.data[static_cast<std::size_t>(t)]);
    for (Linear_Restraint& r : job.state.kept.restraints)
        for (int t = 0; t < std::clamp(r.Restraint_Terms, 0, 10); ++t)
            r.Restraint_Param[static_cast<std::size_t>(t)] = moved(r.Restraint_Param[static_cast<std::size_t>(t)]);
    auto permute = [&](auto& data) {
        const auto old = data;
        for (int n = 1; n < size; ++n) {
            const int to = perm[static_cast<std::size_t>(n)];
            if (to == n || n > static_cast<int>(old.size()) || to > static_cast<int>(old.size())) continue;
            data[static_cast<std::size_t>(to - 1)] = old[static_cast<std::size_t>(n - 1)];
        }
    };
    permute(a.VLIM1.data);
    permute(a.VLIM2.data);
    permute(a.NAMPAR.data);
    permute(a.NUMPAR.data);
    permute(a.VL_Ch.data);
}

// The automatic numbering and the compaction; false when a new number would
// pass MaxPARAM (status 100 naming the slot's parameter).
bool automatic_numbering(Engine_Job& job, int M) {
    Engine_State& s = job.state;
    const int max_param = job.dims.MaxPARAM;
    std::vector<int> count(static_cast<std::size_t>(M) + 1, 0);
    for_each_slot_numbering_order(job, [&](const Slot& sl) {
        const int n = sl.get_number();
        if (n >= 1 && n <= M) ++count[static_cast<std::size_t>(n)];
    });
    std::vector<int> free_numbers;
    int used = 0;
    for (int n = 1; n <= M; ++n) {
        if (count[static_cast<std::size_t>(n)] == 0) free_numbers.push_back(n);
        else ++used;
    }
    std::size_t next_free = 0;
    int above = M, given = 0;
    auto valx = [&](int n) -> float* {
        auto& v = job.arrays.VALX;
        return n >= 1 && n < v.size() ? &v.data[static_cast<std::size_t>(n)] : nullptr;
    };

    // The name of the slot being numbered, for the refusal.
    const int npatt = clamp_count(job.Pattern_Count(), NPATT);
    const int nph = clamp_count(s.r.run.Nph, NPHT);
    bool refused = false;
    auto refuse = [&](int n, const std::string& name) {
        Pcr_Lines::fail({" Automatic numbering gives parameter" + core::fmt_int(n, 5) + " to " + name +
                             ": beyond the maximum number of parameters",
                         "    The maximum number of parameters is: " + core::fmt_int(max_param, 4)});
        refused = true;
    };
    auto number_slot = [&](const Slot& sl, auto&& name) {
        if (refused) return;
        float m = *sl.code;
        if (!(std::fabs(m) > 0.001f) || sl.get_number() != 0) return;
        int n;
        if (next_free < free_numbers.size()) {
            n = free_numbers[next_free++];
        } else {
            n = above + 1;
            if (n > max_param) return refuse(n, name());
            above = n;
        }
        if (std::fabs(m) > 1.001f) m = m < 0.0f ? -(std::fabs(m) - 1.0f) : std::fabs(m) - 1.0f;
        *sl.code = m;
        sl.set_number(n);
        if (float* x = valx(n)) *x = *sl.value;
        ++given;
    };
    // The same walk as for_each_slot_numbering_order, with the slot's name at hand.
    for (int k = 1; k <= npatt && !refused; ++k)
        for (int sl = 1; sl <= NGL; ++sl)
            number_slot(pattern_slot(s.r.pattern_params[static_cast<std::size_t>(k - 1)], sl - 1),
                        [&] { return Pattern_Parameter_Name(s, sl, k); });
    for (int p = 1; p <= nph && !refused; ++p) {
        for (int k = 1; k <= npatt; ++k) {
            auto& block = s.r.phase_params[static_cast<std::size_t>(k - 1)];
            if (!block.materialised()) continue;
            for (int sl = 1; sl <= MPAR; ++sl)
                number_slot(phase_slot(block.ref(), p - 1, sl - 1), [&] { return Phase_Parameter_Name(s, p, sl, k); });
        }
        Phase_Vectors& v = s.r.vectors[static_cast<std::size_t>(p - 1)];
        const int nvk = vector_count(s, p);
        for (int i = 1; i <= nvk; ++i)
            for (int c = 1; c <= 3; ++c)
                number_slot(vector_slot(v, i - 1, c - 1), [&] { return Pvk_Parameter_Name(p, i, c); });
        if (Magnetic_Domain_Record* d = domain_record(s, p))
            for (int i = 1; i <= domain_count(*d); ++i)
                for (int kind = 1; kind <= 2; ++kind)
                    number_slot(domain_slot(d->Domain[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(kind - 1)]),
                                [&] { return Domain_Parameter_Name(p, kind, i); });
        const auto [first, nat] = atom_range(s, p);
        for (int a = first; a < first + nat; ++a)
            for (int sl = 1; sl <= NAT_P; ++sl)
                number_slot(atom_slot(s.r.atoms[static_cast<std::size_t>(a)], sl - 1),
                            [&] { return Atom_Parameter_Name(s, a + 1, sl, p); });
    }
    if (refused) return false;

    // The renumbering as a permutation of the numbers, for the limits and
    // linear restraints that name parameters by number.
    const std::vector<int> referenced = referenced_numbers(job);
    int top = std::max(M, above);
    for (int n : referenced) top = std::max(top, n);
    std::vector<int> perm(static_cast<std::size_t>(top) + 1);
    for (int n = 0; n <= top; ++n) perm[static_cast<std::size_t>(n)] = n;

    if (next_free >= free_numbers.size()) {
        s.r.run.Refined_Parameter_Count = above;
    } else {
        const int R = used + given;
        s.r.run.Refined_Parameter_Count = R;
        // Compaction: the highest numbers move down into the gaps left.
        std::vector<char> carried(static_cast<std::size_t>(M) + 1, 0);
        for_each_slot_numbering_order(job, [&](const Slot& sl) {
            const int n = sl.get_number();
            if (n >= 1 && n <= M) carried[static_cast<std::size_t>(n)] = 1;
        });
        for (int n = M; n > R && next_free < free_numbers.size(); --n) {
            if (!carried[static_cast<std::size_t>(n)]) continue;
            const int to = free_numbers[next_free++];
            for_each_slot_numbering_order(job, [&](const Slot& sl) {
                if (sl.get_number() != n) return;
                sl.set_number(to);
                if (float* x = valx(to); x && *sl.code > 0.0f) *x = *sl.value;
            });
            // The gap's own references (a limit on a number no code carried)
            // go where the moved number was: they still name no parameter.
            perm[static_cast<std::size_t>(n)] = to;
            perm[static_cast<std::size_t>(to)] = n;
        }
    }
    if (referenced.empty()) return true;
    // A reference to a number no code carried before, whose number a newly
    // refined slot has now taken, moves above every number in use, so that it
    // does not name that new parameter.
    std::vector<char> in_use(static_cast<std::size_t>(top) + 1, 0);
    for_each_slot_numbering_order(job, [&](const Slot& sl) {
        const int n = sl.get_number();
        if (n >= 1 && n <= top) in_use[static_cast<std::size_t>(n)] = 1;
    });
    int fresh = top;
    for (int t : referenced) {
        if (t <= M && count[static_cast<std::size_t>(t)] != 0) continue;  // a number some code carried
        if (perm[static_cast<std::size_t>(t)] != t || !in_use[static_cast<std::size_t>(t)]) continue;
        if (fresh + 1 > max_param) break;
        ++fresh;
        perm.push_back(fresh);
        perm[static_cast<std::size_t>(t)] = fresh;
        perm[static_cast<std::size_t>(fresh)] = t;
    }
    follow_renumbering(job, perm);
    // A reference that names no parameter has no value: a value left in VALX
    // by an earlier numbering would show in the restraint's current value.
    for (int t : referenced) {
        const int n = perm[static_cast<std::size_t>(t)];
        if (n <= top && in_use[static_cast<std::size_t>(n)]) continue;
        if (float* x = valx(n)) *x = 0.0f;
    }
    return true;
}

}  // namespace

int Largest_Code_Number(Engine_Job& job) {
    int m = 0;
    for_each_slot_numbering_order(job, [&](const Slot& s) { m = std::max(m, Code_Number(*s.code)); });
    return m;
}

bool Profile_Matching_Fixes_Scale(const Engine_Job& job, int p, int t) {
    const Engine_State& s = job.state;
    if (p < 1 || p > clamp_count(s.r.run.Nph, NPHT) || t < 1 || t > clamp_count(job.Pattern_Count(), NPATT))
        return false;
    if (std::abs(s.r.phase[static_cast<std::size_t>(p - 1)].Jbt) != 2) return false;
    if (s.r.phase_pattern[static_cast<std::size_t>(t - 1)][static_cast<std::size_t>(p - 1)].Contribution == 0)
        return false;
    const auto& block = s.r.phase_params[static_cast<std::size_t>(t - 1)];
    if (!block.materialised()) return false;
    return std::fabs(block.get().Par_Code[static_cast<std::size_t>(p - 1)][0]) >= 1.0e-7f;
}

int Fitted_Parameter_Count(Engine_Job& job) {
    Engine_State& s = job.state;
    const int count = s.r.run.Refined_Parameter_Count;
    if (s.kept.header.Aut == 0) return count;
    const bool numbers = s.kept.Codes_Converted;
    auto number_of = [&](const Slot& sl) { return numbers ? sl.get_number() : Code_Number(*sl.code); };
    // The numbers the fixed scales carry, then those that other codes carry.
    const int npatt = clamp_count(job.Pattern_Count(), NPATT);
    const int nph = clamp_count(s.r.run.Nph, NPHT);
    std::vector<const float*> fixed;
    std::vector<int> scale_numbers;
    for (int p = 1; p <= nph; ++p)
        for (int t = 1; t <= npatt; ++t) {
            if (!Profile_Matching_Fixes_Scale(job, p, t)) continue;
            const Slot sl = phase_slot(s.r.phase_params[static_cast<std::size_t>(t - 1)].ref(), p - 1, 0);
            fixed.push_back(sl.code);
            if (const int n = number_of(sl); n > 0) scale_numbers.push_back(n);
        }
    if (scale_numbers.empty()) return count;
    std::vector<int> others;
    for_each_slot_numbering_order(job, [&](const Slot& sl) {
        if (std::find(fixed.begin(), fixed.end(), sl.code) != fixed.end()) return;
        if (const int n = number_of(sl); n > 0) others.push_back(n);
    });
    std::sort(scale_numbers.begin(), scale_numbers.end());
    scale_numbers.erase(std::unique(scale_numbers.begin(), scale_numbers.end()), scale_numbers.end());
    int alone = 0;
    for (int n : scale_numbers) alone += std::find(others.begin(), others.end(), n) == others.end();
    return std::max(0, count - alone);
}

void Codes_To_Parameters(Engine_Job& job) {
    Engine_State& s = job.state;
    Run_Header& h = s.kept.header;
    Run_Control& run = s.r.run;
    Code_State& cs = s.r.codes;
    const int npatt = clamp_count(job.Pattern_Count(), NPATT);
    const int nph = clamp_count(run.Nph, NPHT);
    core::line_reader_state().Status = 0;

    const bool keep_count_zero = h.Aut == 0 && run.Refined_Parameter_Count == 0;
    int in_use = 0;
    for (int k = 0; k < npatt; ++k) in_use += h.Pattern_Flag[static_cast<std::size_t>(k)];
    if (in_use < npatt) h.Aut = 1;
    for (int p = 1; p <= nph; ++p) {
        bool contributes = false;
        for (int k = 0; k < npatt; ++k)
            if (s.r.phase_pattern[static_cast<std::size_t>(k)][static_cast<std::size_t>(p - 1)].Contribution +
                    h.Pattern_Flag[static_cast<std::size_t>(k)] == 2)
                contributes = true;
        cs.phase[static_cast<std::size_t>(p - 1)].Phase_Without_Pattern = !contributes;
    }

    Converter cv{job, job.dims.MaxPARAM};
    bool stop = false;
    for (int p = 1; p <= nph && !stop; ++p) {
        Phase_Control& pc = s.r.phase[static_cast<std::size_t>(p - 1)];
        Phase_Code_Flags& flags = cs.phase[static_cast<std::size_t>(p - 1)];
        const bool zero = flags.Phase_Without_Pattern;
        if (std::abs(pc.Jbt) != 2 && std::abs(pc.Jbt) != 3) {
            if (pc.Hel == 1) {
                const auto& cell = s.r.phase_params[0].get().Par_Value[static_cast<std::size_t>(p - 1)];
                for (int i = 0; i < 3; ++i)
                    cs.Cell_Angle_Cosines[static_cast<std::size_t>(i)] =
                        std::cos(cell[static_cast<std::size_t>(8 + i)] * 0.017453292f);
            }
            int level = 0;
            const auto [first, nat] = atom_range(s, p);
            for (int a = first; a < first + nat; ++a) {
                Atom_Entry& atom = s.r.atoms[static_cast<std::size_t>(a)];
                const int kind = atom.N_t & ~1;
                if (kind == 2) level = std::max(level, 1);
                if (kind == 4) level = std::max(level, 3);
                bool ok = true;
                for (int sl = 0; sl < NAT_P && ok; ++sl) {
                    if (sl >= 8 && sl <= 10 && std::fabs(atom.Atom_Value[static_cast<std::size_t>(sl)]) >= 1.0e-9f &&
                        pc.Jbt != 4)
                        level = std::max(level, 2);
                    ok = cv.convert(atom_slot(atom, sl), zero);
                }
                if (!ok) break;  // the phase's other atoms are left; its vectors and later phases go on
                if (pc.Hel == 1) helix_condition(atom, pc.Jbt, cs.Cell_Angle_Cosines);
            }
            if (std::abs(pc.Jbt) == 4) level = std::max(level, 1);
            flags.Phase_Atom_Level = level;
        }
        Phase_Vectors& v = s.r.vectors[static_cast<std::size_t>(p - 1)];
        const int nvk = vector_count(s, p);
        for (int i = 0; i < nvk && !stop; ++i)
            for (int c = 0; c < 3 && !stop; ++c) stop = !cv.convert(vector_slot(v, i, c), zero);
        if (Magnetic_Domain_Record* d = domain_record(s, p); d && !stop) {
            const int n = domain_count(*d);
            if (n > 0) {
                auto& dom = d->Domain;
                if (!d->Chirality_Domains) {
                    for (int i = 0; i < n; ++i) dom[static_cast<std::size_t>(i)][1].Code = 0.0f;
                    dom[static_cast<std::size_t>(n - 1)][0].Code = 0.0f;
                    for (int i = 0; i < n && !stop; ++i) stop = !cv.convert(domain_slot(dom[static_cast<std::size_t>(i)][0]), false);
                } else {
                    dom[static_cast<std::size_t>(n - 1)][1].Code = 0.0f;
                    for (int i = 0; i < n && !stop; ++i)
                        for (int kind = 0; kind < 2 && !stop; ++kind)
                            stop = !cv.convert(domain_slot(dom[static_cast<std::size_t>(i)][static_cast<std::size_t>(kind)]), false);
                }
            }
        }
    }
    for (int k = 0; k < npatt && !stop; ++k) {
        const bool zero = h.Pattern_Flag[static_cast<std::size_t>(k)] == 0;
        auto& block = s.r.phase_params[static_cast<std::size_t>(k)];
        if (block.materialised())
            for (int p = 0; p < nph && !stop; ++p)
                for (int sl = 0; sl < MPAR && !stop; ++sl) stop = !cv.convert(phase_slot(block.ref(), p, sl), zero);
        Pattern_Params& g = s.r.pattern_params[static_cast<std::size_t>(k)];
        for (int sl = 0; sl < NGL && !stop; ++sl) stop = !cv.convert(pattern_slot(g, sl), zero);
    }

    s.kept.Codes_Converted = true;
    if (cv.error) return;
    if (h.Aut != 0 && !automatic_numbering(job, cv.M)) return;
    cs.Maximum_Lcode = cv.M;
    if (keep_count_zero) {
        run.Refined_Parameter_Count = 0;
        h.Aut = 0;
    }
}

void Parameters_To_Codes(Engine_Job& job) {
    const bool aut = job.state.kept.header.Aut != 0;
    for_each_slot_numbering_order(job, [&](const Slot& s) {
        const int n = s.get_number();
        *s.code = !aut && n == 0 ? 0.0f : Pack_Code(n, *s.code);
    });
    job.state.kept.Codes_Converted = false;
}

void Mark_Fixed_Structure_Phases(Engine_Job& job) {
    Engine_State& s = job.state;
    const int nph = clamp_count(s.r.run.Nph, NPHT);
    for (int p = 1; p <= nph; ++p) {
        const Phase_Control& pc = s.r.phase[static_cast<std::size_t>(p - 1)];
        bool refined = false;
        const auto [first, nat] = atom_range(s, p);
        for (int a = first; a < first + nat && !refined; ++a)
            for (int n : s.r.atoms[static_cast<std::size_t>(a)].Atom_Number)
                if (n != 0) refined = true;
        if ((std::abs(pc.Jbt) == 4 || std::abs(pc.Jbt) == 6) && pc.Furth > 0) {
            const auto& numbers = s.r.phase_params[0].get().Par_Number[static_cast<std::size_t>(p - 1)];
            for (int sl = 98; sl <= std::min(97 + pc.Furth, MPAR) && !refined; ++sl)
                if (numbers[static_cast<std::size_t>(sl - 1)] != 0) refined = true;
        }
        if (!refined) s.r.codes.phase[static_cast<std::size_t>(p - 1)].Structure_Fixed = true;
    }
}

}  // namespace kestrel::engine
