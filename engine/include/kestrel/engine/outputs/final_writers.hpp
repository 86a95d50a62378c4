// SPDX-License-Identifier: GPL-3.0-or-later
// The writers the final outputs call where their files belong: pattern,
// reflection, structure and magnetic files of a refined job. Each writer
// lives in a source of its own.
#pragma once

#include <string>

namespace kestrel::engine {

// The incomplete type is enough here because the job is only passed by reference, so a source that
// reads its members must include the full definition itself.
struct Engine_Job;

void Write_Background_File(Engine_Job&, int n, int kind, float zero);
void Write_Anomalous_Jqp(Engine_Job&, int n, int t);
void Write_Anomalous_Simulated(Engine_Job&, int n, int t);
void Atomic_Mass(Engine_Job&, int k);
void Write_Mode_Structures(Engine_Job&, int k);
void Write_Domain_Scenes(Engine_Job&, int k);
void Write_Spr_File(Engine_Job&, int n);
void Write_Tof_Irf_Title(Engine_Job&, int unit);
// The unit comes before the pattern number, the reverse of Write_Prf_File's neighbours that lead
// with n; both are int, so swapped arguments still compile.
void Write_Tof_Irf_Bank_Header(Engine_Job&, int unit, int n);
void Write_Tof_Irf_Bank_End(Engine_Job&, int unit, int n);
void Write_Mcif_File(Engine_Job&, int k, int first_atom);
void Write_Sch_File(Engine_Job&, int k);
void Write_Gni_Distances(Engine_Job&, int k);
// The lone int is now a pattern number n, where Write_Sch_File takes a phase number k; the
// compiler can't tell them apart.
void Write_Shelx_Ins(Engine_Job&, int n);
void Write_Superflip_Input(Engine_Job&, int n);
void Write_Edma_Input(Engine_Job&, int n);
void Write_Mapsynth_Template(Engine_Job&, int n);
void Write_Sav_Header(Engine_Job&, int n);
void Write_Sav_End(Engine_Job&, int n);
void Write_Phase_Hkl_Header(Engine_Job&, int n, int k);
// The flag is a non-const reference, so the caller must pass an int variable, and its value may
// differ after the call.
void Write_Intensity_Agreement(Engine_Job&, int n, int k, int& flag);
void Laue_Agreement_Output(Engine_Job&, int n, int k, int& flag);
void Write_Mic_Header(Engine_Job&, int n, int k);
void Write_Mic_Summary(Engine_Job&, int n, int k);
void Write_Reflection_File_Headers(Engine_Job&, int n, int k);
void Group_Overlapped_Reflections(Engine_Job&, int n, int k);
void Write_Size_Strain_Files(Engine_Job&, int n, int k);
void Write_Sim_File(Engine_Job&, int n);
void Spin_Density_Map(Engine_Job&, int n, int k, int first_atom);
void Write_Atm_File(Engine_Job&, int k, int first_atom);
void Write_Calc_File(Engine_Job&, int n, float ymax);
void Write_Pl_File(Engine_Job&, int n, int layout, int nref, float bmin, float ymax);
void Write_Grace_File(Engine_Job&, int n, int nref, float ymax);
// Here nvk precedes nref, while Write_Prf_File takes nref first; with 200 reflections and 2
// vectors this call needs 2, 200.
void Write_Prf_Fixed_Format(Engine_Job&, int n, int nvk, int nref, float zero, float ymax);
void Write_Igor_File(Engine_Job&, int n, int nref);
void Write_Pattern_Listing(Engine_Job&, int n);
// The argument count alone selects the overload, so a default for k in the other one would make
// three-argument calls ambiguous.
void Write_Magnetic_Strf(Engine_Job&, int n, int nref);
// The same for phase k alone.
void Write_Magnetic_Strf(Engine_Job&, int n, int nref, int k);
void Refinement_Analysis(Engine_Job&, int n);
void Write_Vesta_File(Engine_Job&);
// A literal passed as name becomes a temporary string that ends with the calling expression, so
// the reference must not be kept.
void Write_Structure_Cif(Engine_Job&, const std::string& name, int n);
void Write_Powder_Cif(Engine_Job&, const std::string& name, int n);
void Write_Sequential_File(Engine_Job&);
void Write_Sub_File(Engine_Job&, int n, int k);

}  // namespace kestrel::engine
