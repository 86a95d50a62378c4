// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's default pointer behaviour in the 2-D plot modes: the
// position read-out in the status bar, the rubber-band zoom, the spectral
// lines of the source while dragging, the look-up, highlight and label box
// of the reflections under the pointer, the log of the pointed reflections
// in the clipboard dialog, the pattern nearest a click in "multi" mode, the
// reset on a right click, and the hand-over of a click in "calculation"
// mode to the point and peak editing. Depends on plot, files/store, shell
// resources and the gui layer.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "kestrel/gui/core.hpp"

namespace kestrel::tracewell {

inline constexpr int Max_Found_Reflections = 28;

// The pointer's state between messages (all zero, false or blank at start).
struct Pointer_Tracking {
    int Drag_Active = 0;  // 1 from a left press to its release
    double Start_GX = 0, Start_GY = 0;  // page units of the left press
    double Last_GX = 0, Last_GY = 0;    // where the band or lines were last drawn
    bool Inside_Plot = false;
    int Found_Count = 0;
    std::array<int, Max_Found_Reflections> Found_List{};  // 1-based numbers
    std::array<std::string, Max_Found_Reflections> Found_Labels{};
    bool Show_Info = false;
    bool Erase_Info = false;
    bool Prf_Selection_Active = false;
    std::array<int, Max_Found_Reflections> Prf_Selection{};
    bool Hkl_Selection_Active = false;
    std::array<int, Max_Found_Reflections> Hkl_Selection{};
    std::string X_Text, Y_Text, N_Text, Pointed_Text;
};
Pointer_Tracking& Tracking();

// The hand-over of a left click inside the drawn window
// in "calculation" mode, at the pointer's plot coordinates. The point and
// peak editing of the calculation modes sets it; the pointer redraws with
// Plot_Profiles after it (and alone while it is not set).
std::function<void(float x, float y)>& Calculation_Click();

void MouseMovement_Cursor(const gui::Message& message);

// The look-ups under the point (x, y) in plot units: fill Found_Count and
// Found_List and apply the selection rule. Search_PRF_Refl needs a
// displayed profile file in 1..Profile_Count (a program fault otherwise).
void Search_PRF_Refl(float x, float y);
void Search_HKLGen_Refl(float x, float y);

// The selection rule: from the previous selection (active, selection) and
// the new list found[0..count-1], whether to show a new highlight or erase
// the shown one; the selection becomes the new list.
void Apply_Selection_Rule(bool& active, std::array<int, Max_Found_Reflections>& selection,
                          const std::array<int, Max_Found_Reflections>& found, int count, bool& show, bool& erase);

// The loaded profile (1-based) whose curve lies nearest (x, y) among those
// covering x; 0 when none does.
int Find_Pointed_Pattern(float x, float y);

// 2 asind(lambda_other / lambda1 * sind(x / 2)) in degrees; none when the
// sine would exceed 1 (or lambda1 is not positive): the line has no place.
std::optional<double> Spectral_Line_Position(double x, double lambda1, double lambda_other);

// The wavelength of tungsten's L-alpha1 line.
inline constexpr double Tungsten_L_Alpha1 = 1.4763;

// Puts the reflections list[0..n-1] (1-based numbers of the displayed
// profile file) in front of the text of the clipboard dialog 128, loading
// and showing it modeless first when it is not open.
void Log_Pointed_Reflections(std::span<const int> list);

}  // namespace kestrel::tracewell
