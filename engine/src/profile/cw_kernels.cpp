// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's structure-factor kernels in the form the peak-parameter
// routines call them: the call record and a thread's scratch in, F^2 (or its
// magnetic part) out, the derivatives added into the reflection's vector.
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/rigid/rigid_body.hpp"
#include "kestrel/engine/job/state.hpp"
#include "kestrel/engine/structure_factors/modes.hpp"
#include "kestrel/engine/structure_factors/modulated.hpp"

namespace kestrel::engine {
namespace {

// Fits the engine's structure-factor routines to one common signature, so that the peak-parameter
// code can call any of them through a table. Each adapter unpacks the call record, hands over the
// matching part of the thread's scratch and returns F^2, while the derivatives go into the span d.
// The magnetic adapters share kernel_call and prep_of, and those for the symmetry, basis and helix
// forms also store the structure-factor vector through stored_f2.
// Standard_Structure_Factor_Kernels binds the adapters to their table entries.
Kernel_Call kernel_call(const Strf_Call& c) {
    Kernel_Call k;
    k.Pattern = c.Pattern;
    k.Reflection_Row = c.Reflection;
    k.Phase = c.Phase;
    k.NSYM = c.Nsym;
    k.Nat = c.Nat;
    k.Atom_Offset = c.Atom_Offset;
    k.ICENT = c.Icent;
    k.Hvec = c.Hkl;
    k.S2 = c.S2;
    return k;
}

// Phases count from 1 in the call record and from 0 in the table. The reference points into the
// job state, so it is valid only as long as that table is unchanged.
const Magnetic_Phase_Prep& prep_of(const Engine_Job& job, int phase) {
    return job.state.r.magnetic_prep[static_cast<std::size_t>(phase - 1)];
}

float jbt0(Engine_Job& job, const Strf_Call& c, Strf_Scratch& s, std::span<float> d) {
    float f2 = 0.0f;
    Calc_Strf_Jbt0(job, s.Crystal, c.Pattern, c.Reflection, c.Phase, c.Nsym, c.Nat, c.Atom_Offset, c.Icent,
                   {c.Hkl[0], c.Hkl[1], c.Hkl[2]}, c.S2, f2, d);
    return f2;
}

float jbt6(Engine_Job& job, const Strf_Call& c, Strf_Scratch& s, std::span<float> d) {
    float f2 = 0.0f;
    // Besides the crystal scratch this kernel gets the job's mode_positions, and Jbt15 below
    // likewise gets modulated_cycle. Both belong to the job and not to the thread's scratch.
    Calc_Strf_Jbt6(job, s.Crystal, job.mode_positions, c.Pattern, c.Reflection, c.Phase, c.Nsym, c.Nat, c.Atom_Offset,
                   c.Icent, {c.Hkl[0], c.Hkl[1], c.Hkl[2]}, c.S2, f2, d);
    return f2;
}

float jbt15(Engine_Job& job, const Strf_Call& c, Strf_Scratch& s, std::span<float> d) {
    float f2 = 0.0f;
    Calc_Strf_Jbt15(job, s.Crystal, job.modulated_cycle, c.Pattern, c.Reflection, c.Phase, c.Nsym, c.Nat,
                    c.Atom_Offset, c.Icent, {c.Hkl[0], c.Hkl[1], c.Hkl[2]}, c.S2, f2, d);
    return f2;
}

// The magnetic kernels' result: F2, with the structure-factor vector kept
// for the reflection's row of its pattern (the magnetic structure-factor file).
float stored_f2(Engine_Job& job, const Strf_Call& c, const Magnetic_Result& r) {
    // Each of the three complex components becomes a pair, real part first and imaginary part
    // second. The row is written on each call, also when the caller asks for no derivatives.
    std::array<std::array<float, 2>, 3> m{};
    for (std::size_t i = 0; i < 3; ++i) m[i] = {r.Mhv[i].real(), r.Mhv[i].imag()};
    Store_Mhv(job, c.Pattern, c.Reflection, m);
    return r.F2;
}

float mag_symop(Engine_Job& job, const Strf_Call& c, Strf_Scratch& s, std::span<float> d) {
    return stored_f2(job, c, Calc_Strf_Mag_Symop(job, prep_of(job, c.Phase), kernel_call(c), Magnetic_Options{}, s.Magnetic, d));
}

float mag_basis(Engine_Job& job, const Strf_Call& c, Strf_Scratch& s, std::span<float> d) {
    return stored_f2(job, c, Calc_Strf_Mag_Basis(job, prep_of(job, c.Phase), kernel_call(c), Magnetic_Options{}, s.Magnetic, d));
}

float mag_helix(Engine_Job& job, const Strf_Call& c, Strf_Scratch& s, std::span<float> d) {
    return stored_f2(job, c, Calc_Strf_Mag_Helix(job, prep_of(job, c.Phase), kernel_call(c), Magnetic_Options{}, s.Magnetic, d));
}

float jbt5(Engine_Job& job, const Strf_Call& c, Strf_Scratch&, std::span<float> d) {
    // This kernel takes the integer indices as well as the record's real ones, which may include a
    // propagation vector. It uses no scratch, and its result does not pass through stored_f2, so
    // no vector is stored for these phases.
    const core::Vec3<int> h{c.Hkl_Int[0], c.Hkl_Int[1], c.Hkl_Int[2]};
    return Calc_Strf_Jbt5(job, prep_of(job, c.Phase), kernel_call(c), h, std::nullopt, d).F2;
}

float rigid_body(Engine_Job& job, const Strf_Call& c, Strf_Scratch& s, std::span<float> d) {
    float f2 = 0.0f;
    Sfac_Rigid_Body_Phase(job, s.Crystal, c.Pattern, c.Reflection, c.Phase, c.Nsym, c.Nat, c.Atom_Offset, c.Icent,
                          {c.Hkl[0], c.Hkl[1], c.Hkl[2]}, c.S2, f2, d);
    return f2;
}

}  // namespace

// An entry left empty in such a table is not called: the dispatch in structure_factor flags it as
// missing and counts its F^2 as 0. A new kind of kernel therefore needs both an entry here and a
// case there.
Structure_Factor_Kernels Standard_Structure_Factor_Kernels() {
    Structure_Factor_Kernels k;
    k.Jbt0 = jbt0;
    k.Jbt6 = jbt6;
    k.Jbt15 = jbt15;
    k.Mag_Symop = mag_symop;
    k.Mag_Basis = mag_basis;
    k.Mag_Helix = mag_helix;
    k.Jbt5 = jbt5;
    k.Rigid_Body = rigid_body;
    return k;
}

}  // namespace kestrel::engine
