// SPDX-License-Identifier: GPL-3.0-or-later
// The final-output writers this program does not provide yet: each is called
// where its file belongs and writes nothing.
#include "kestrel/engine/outputs/final_writers.hpp"

namespace kestrel::engine {

void Write_Anomalous_Jqp(Engine_Job&, int /*n*/, int /*t*/) {}
void Write_Anomalous_Simulated(Engine_Job&, int /*n*/, int /*t*/) {}
void Atomic_Mass(Engine_Job&, int /*k*/) {}
void Write_Spr_File(Engine_Job&, int /*n*/) {}
void Write_Intensity_Agreement(Engine_Job&, int /*n*/, int /*k*/, int& /*flag*/) {}
void Laue_Agreement_Output(Engine_Job&, int /*n*/, int /*k*/, int& /*flag*/) {}
void Write_Mic_Header(Engine_Job&, int /*n*/, int /*k*/) {}
void Write_Mic_Summary(Engine_Job&, int /*n*/, int /*k*/) {}
void Write_Size_Strain_Files(Engine_Job&, int /*n*/, int /*k*/) {}
void Refinement_Analysis(Engine_Job&, int /*n*/) {}
void Write_Sub_File(Engine_Job&, int /*n*/, int /*k*/) {}

}  // namespace kestrel::engine
