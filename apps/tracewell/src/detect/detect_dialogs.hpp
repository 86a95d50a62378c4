// SPDX-License-Identifier: GPL-3.0-or-later
// The detection commands of the main window: the settings dialogs 148 (peaks)
// and 149 (background), the radiation a confirmed peak dialog sets, and the
// filing of a detection's list into the detected peaks or the background
// points (at most 300). The dialogs are functions so that the logic runs
// without them. Depends on detect/auto_detect, files/store, plot/ and the
// gui layer.
#pragma once

#include <functional>
#include <string>

#include "detect/auto_detect.hpp"

namespace kestrel::tracewell {

class Command_Handlers;

inline constexpr int Peak_Detect_Dialog_Id = 148;
inline constexpr int Background_Detect_Dialog_Id = 149;
inline constexpr int Max_Detected_Entries = 300;

// Shows a settings dialog filled from the settings; on OK reads the fields
// back into them and answers true; Cancel answers false and changes nothing.
using Detect_Dialog = std::function<bool(Detect_State&)>;

// Dialogs 148 "Peaks detection condition" and 149 "Background detect
// condition" on the GUI layer, modal.
bool Peak_Detect_Dialog(Detect_State& settings);
bool Background_Detect_Dialog(Detect_State& settings);

// Lambda1, Lambda2 and the ratio of the store's fit radiation from
// Peak_Type (single peaks: the first wavelength of profile 1 twice, 1.0).
void Set_Detect_Radiation(int peak_type);

// The commands 40092, 40180 and 40159: status 0 when a list was stored,
// -1 otherwise with the reason in message ("Cancelled" after Cancel). The
// detection runs on profile 1 inside the plot window's X limits.
void Auto_Detect_Peaks(int& status, std::string& message, const Detect_Dialog& dialog = Peak_Detect_Dialog);
void Auto_Detect_Satellites(int& status, std::string& message,
                            const Detect_Dialog& dialog = Peak_Detect_Dialog);
void Auto_Detect_Background(int& status, std::string& message,
                            const Detect_Dialog& dialog = Background_Detect_Dialog);

// Wires 40092, 40180 and 40159: the routine, then the message in an error
// box unless it is "Cancelled", and a repaint after success.
void Wire_Detect_Commands(Command_Handlers& c);

}  // namespace kestrel::tracewell
