// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of a run that the main program and the benchmark call: the job
// reader, the pair kinds and weights, the pair distribution calculation and
// the unit of a CPU time. Read_Pdf_Job sets ok false on a failure, its cause
// then held by the structure-file module's error state; Set_Pdf_Radiation
// and Calc_Pair_Distribution return false with the cause of a refusal in
// message. Depends on pdf_records.
#pragma once

#include <string>
#include <string_view>

#include "pdf_records.hpp"

namespace kestrel::radialsum {

void Read_Pdf_Job(std::string_view code, std::string_view mode, bool& ok);
bool Set_Pdf_Radiation(std::string& message);
bool Calc_Pair_Distribution(int p, int f, PDF_Pattern& pattern, std::string& message);
void Cpu_Time_Unit(float t, float& factor, std::string& unit);

}  // namespace kestrel::radialsum
