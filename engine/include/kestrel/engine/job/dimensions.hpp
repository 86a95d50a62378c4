// SPDX-License-Identifier: GPL-3.0-or-later
// The four limits that size the engine's dynamic arrays, read for every job
// from the dimension file "kestrel.dim". Depends on the engine session and its
// message services.
#pragma once

namespace kestrel::engine {

struct Engine_Dimensions {
    static constexpr int Standard_MaxPOINT = 70000;
    static constexpr int Standard_MaxREFLX = 20000;
    static constexpr int Standard_MaxPARAM = 500;
    static constexpr int Standard_MaxOVERL = 2024;
    int MaxPOINT = Standard_MaxPOINT;  // points of one pattern
    int MaxREFLX = Standard_MaxREFLX;  // reflections of one pattern
    int MaxPARAM = Standard_MaxPARAM;  // refinable parameters of the job
    int MaxOVERL = Standard_MaxOVERL;  // reflections contributing to one point
    bool operator==(const Engine_Dimensions&) const = default;
};

// Sets the four limits from "kestrel.dim" in the working directory, else in
// the directory named by KESTREL; standard values (with warning lines where
// a file was found) for what cannot be read. Never fails.
void Read_Dimensions_File(Engine_Dimensions& dims);

}  // namespace kestrel::engine
