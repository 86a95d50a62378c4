// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/xspace.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "shell/axis_legends.hpp"
#include "shell/conversions.hpp"
#include "shell/real_fields.hpp"

namespace kestrel::tracewell {

namespace {

using instrument::Diffraction_Pattern;
using Conversion = void (*)(Diffraction_Pattern&, Prf_Data&);

// Converts profile abscissae between X spaces and decides whether an entering profile may join the
// space now plotted. Convert_Xspace_Profiles compares one profile's scattering variable with the
// plot's X space and accepts it, refuses it with a message, or converts it. Change_Xspace takes
// all loaded profiles to a new space, after a grid check of their constants when they leave 2theta
// or TOF. Both build an ordered list of conversions with d-space as the usual halfway point. Both
// also set err on entry, so a path that returns early reports failure unless it clears err itself.
constexpr std::size_t word_length = 20;

// The word of a scattering variable: blanks on both sides do not count (a
// file's header may put one after its colon, " 2theta").
std::string word_of(std::string_view text) {
    // The text is cut to 20 characters before it is trimmed, so leading blanks use up part of the
    // 20.
    return std::string(core::trim(text.substr(0, std::min(text.size(), word_length))));
}

// No conversion exists here for these abscissae. Once a space is set, a profile with one of them
// is accepted only when the plot already has the same word, and the comparison is case-sensitive.
constexpr std::array<std::string_view, 6> general_words = {"Lambda",    "Energy", "Temperature",
                                                           "Frequency", "Time",   "Distance"};

bool is_general(std::string_view w) {
    for (auto g : general_words)
        if (w == g) return true;
    return false;
}

// The d, q and s spaces are not on this list: a profile enters them only by conversion from 2theta
// or TOF, and one that names them as its own variable is refused as unknown.
bool is_known_incoming(std::string_view w) {
    return w == "2theta" || w == "TOF" || w == "mono" || is_general(w);
}

bool is_known_present(std::string_view w) {
    // "----" is accepted as a present space only; in that state a profile with any known variable
    // may enter and sets the axis legends.
    return w == "----" || w == "2theta" || w == "TOF" || w == "mono" || w == "d-space" ||
           w == "q-space" || w == "s-space" || is_general(w);
}

std::string file_name_of(const Prf_Data& prf) {
    return std::string(core::trim_right(prf.File_Name));
}

void check_first_constant(const char* head, const Diffraction_Pattern& pattern, const Prf_Data& prf,
                          bool& err, std::string& message) {
    // err is written on both outcomes, but the message only on failure, so a passing check leaves
    // the caller's text alone.
    if (pattern.wavelengths[0] <= 0.0f) {
        err = true;
        message = std::string(head) + file_name_of(prf) + "\rOperation cancelled.";
    } else {
        err = false;
    }
}

void register_constant_dialogs() {
    using gui::Field_Kind;
    gui::Register_Dialog({Set_Lambda_Dialog_Id,
                          "Set lambda to...",
                          {{1315, Field_Kind::String, "Filename :"},
                           {1314, Field_Kind::Real, "Lambda :"},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"}}});
    gui::Register_Dialog({Set_Dtt_Dialog_Id,
                          "Set dtt1/dtt2 to...",
                          {{1315, Field_Kind::String, "Filename :"},
                           {1316, Field_Kind::Real, "dtt1 :"},
                           {1317, Field_Kind::Real, "dtt2 :"},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"}}});
}

// Asks for the constants of a profile that its first constant cannot
// convert: the values typed stay in the pattern whichever button closes the
// dialog. True when OK closed it.
bool ask_constants(bool dtt, Diffraction_Pattern& pattern, const Prf_Data& prf) {
    register_constant_dialogs();
    gui::WDialogLoad(dtt ? Set_Dtt_Dialog_Id : Set_Lambda_Dialog_Id);
    gui::WDialogPutString(1315, file_name_of(prf));
    if (dtt) {
        gui::WDialogPutReal(1316, Shown_Real(pattern.wavelengths[0]));
        gui::WDialogPutReal(1317, Shown_Real(pattern.wavelengths[1]));
    } else {
        gui::WDialogPutReal(1314, Shown_Real(pattern.wavelengths[0]));
    }
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0,
                     gui::Dialog_Mode::Modal);
    if (dtt) {
        // The fields are read before the exit button is looked at and before the dialog is
        // unloaded.
        pattern.wavelengths[0] = static_cast<float>(gui::WDialogGetReal(1316));
        pattern.wavelengths[1] = static_cast<float>(gui::WDialogGetReal(1317));
    } else {
        pattern.wavelengths[0] = static_cast<float>(gui::WDialogGetReal(1314));
    }
    // Any exit button other than 2 counts as OK.
    const bool ok = gui::Dialog_Exit_Button() != 2;
    gui::WDialogUnload();
    return ok;
}

// The wavelength or dtt1 step of a conversion on entry, then the
// conversions in their order.
void convert_entering(bool tof, std::initializer_list<Conversion> steps,
                      Diffraction_Pattern& pattern, Prf_Data& prf, bool& err,
                      std::string& message) {
    // Both functions make the same test on the first constant and differ only in the text they
    // give.
    const auto check = tof ? Check_Dtt1_Positive : Check_Lambda_Positive;
    // The first check's text is not the caller's: a profile converted after
    // the dialog leaves the message as it came.
    std::string first_message;
    check(pattern, prf, err, first_message);
    if (err) {
        // There is one chance to correct the constants. Cancel ends with its own message, and OK
        // leads to a second check.
        if (!ask_constants(tof, pattern, prf)) {
            err = true;
            message = "Load profile cancelled";
            return;
        }
        // This time the caller's message is passed, so a constant that is still zero or negative
        // is reported and the profile stays unconverted.
        check(pattern, prf, err, message);
        if (err) return;
    }
    // Each step works on the abscissa left by the one before, so the order of the list matters.
    // err is already false here from the last check.
    for (Conversion c : steps) c(pattern, prf);
}

void accept(bool& err, std::string& message) {
    // Conversions through convert_entering do not come here and leave no "noerror" text, so
    // success is to be read from err and not from the message.
    err = false;
    message = "noerror";
}

}  // namespace

void Check_Lambda_Positive(const Diffraction_Pattern& pattern, const Prf_Data& prf, bool& err,
                           std::string& message) {
    check_first_constant("lambda<=0 - Value incorrect for ", pattern, prf, err, message);
}

void Check_Dtt1_Positive(const Diffraction_Pattern& pattern, const Prf_Data& prf, bool& err,
                         std::string& message) {
    check_first_constant("vtt1 <= 0 - Value incorrect for ", pattern, prf, err, message);
}

void Convert_Xspace_Profiles(Diffraction_Pattern& pattern, Prf_Data& prf, bool& err,
                             std::string& message) {
    err = true;
    const std::string f = word_of(pattern.scat_var);
    const std::string s = word_of(Plot().XSpace);
    // The plot's space is tested before the file's variable, so when both are unknown the message
    // speaks of the plot's space.
    if (!is_known_present(s)) {
        message = "Tracewell in unknown X-space ";
        return;
    }
    if (!is_known_incoming(f)) {
        message = "Unknown scattering variable: " + f;
        return;
    }
    const bool general = is_general(f);
    // Writes only the message, in two parts joined by a carriage return; the refusal itself is the
    // err set on entry.
    auto refuse = [&](std::string first, std::string_view second) {
        message = std::move(first) + '\r' + std::string(second);
    };
    constexpr std::string_view merge_x = "It is not possible to merge different x-spaces";
    constexpr std::string_view no_conversion = "conversion of xspace is not permitted";

    if (s == "----") {
        // The file's own axis label is passed on only for a general abscissa and only when it is
        // not blank; otherwise the legends follow from the word alone.
        if (general && !core::is_blank(pattern.x_axis_label))
            Set_Axis_Legends(f, std::nullopt, pattern.x_axis_label);
        else
            Set_Axis_Legends(f);
        accept(err, message);
    } else if (s == "2theta") {
        // In 2theta only 2theta may enter. A TOF profile is refused, not converted, and the TOF
        // branch below mirrors this.
        if (f == "2theta")
            accept(err, message);
        else if (f == "TOF")
            refuse("Present space: 2theta, file in TOF,",
                   "It is not possible to merge different scattering variables ");
        else if (f == "mono")
            refuse("Present Space: 2theta, file type Integrated Intensity,", no_conversion);
        else
            refuse("Present Space: 2theta, file type: General Abcisa,", merge_x);
    } else if (s == "TOF") {
        if (f == "TOF")
            accept(err, message);
        else if (f == "2theta")
            refuse("Present space: TOF, file in 2theta,",
                   "It is not possible to merge different scattering variables");
        else if (f == "mono")
            refuse("Present space: TOF, file type Integrated Intensity,", no_conversion);
        else
            refuse("Present Space: TOF, file type: General Abcisa,", merge_x);
    } else if (s == "mono") {
        // Nothing may join an integrated intensity plot, not even a second profile of that type.
        if (f == "2theta")
            refuse("Present space: Integrated Intensity, file in 2theta,", no_conversion);
        else if (f == "TOF")
            refuse("Present space: Integrated Intensity, file in TOF,", no_conversion);
        else if (f == "mono")
            refuse("Present space: Integrated Intensity, file type Integrated Intensity,",
                   "only one profile of type Integrated Intensity can be plotted at same time");
        else
            refuse("Present Space: Integrated Intensity, file type: General Abcisa,", merge_x);
    } else if (s == "d-space" || s == "q-space" || s == "s-space") {
        // Null for d-space, because the first conversion already ends there. A TOF profile
        // entering s-space runs Convert_Tof_To_D and then Convert_D_To_S; entering d-space it runs
        // the first alone.
        const Conversion last = s == "q-space"   ? Convert_D_To_Q
                                : s == "s-space" ? Convert_D_To_S
                                                 : nullptr;
        if (f == "2theta" || f == "TOF") {
            const Conversion first = f == "TOF" ? Convert_Tof_To_D : Convert_2Theta_To_D;
            if (last)
                convert_entering(f == "TOF", {first, last}, pattern, prf, err, message);
            else
                convert_entering(f == "TOF", {first}, pattern, prf, err, message);
        } else if (f == "mono") {
            if (s == "d-space")
                refuse("Present space: d-spacing, file type Integrated Intensity,",
                       "only a single Integrated Intensity type is allowed at the same time");
            else if (s == "q-space")
                refuse("Present Space: q-space, file type Integrated Intensity ,",
                       "only one profile of type Integrated Intensity is allowed at same time");
            else
                refuse("Present Space: s-space, file type Integrated Intensity,",
                       "only one Integrated Intensity pattern is allowed at the same time");
        } else {
            refuse(s == "d-space" ? "Present Space: d-spacing, file type: General Abcisa,"
                                  : "Present Space: " + s + ", file type: General Abcisa,",
                   merge_x);
        }
    } else {  // a general abscissa
        // A general space takes only its own word: "Energy" joins "Energy", while "Time" is
        // refused.
        if (f == "2theta")
            refuse("Present space: " + s + ", file in 2Theta,", merge_x);
        else if (f == "TOF")
            refuse("Present space: " + s + ", file in TOF,", merge_x);
        else if (f == "mono")
            refuse("Present Space: " + s + ", file type Integrated Intensity ", merge_x);
        else if (f == s)
            accept(err, message);
        else
            refuse("Present Space: " + s + ", file type General Abcisa ", merge_x);
    }
}

void Change_Xspace(std::string_view target_text, bool& err, std::string& message,
                   const Grid_Dialog& wavelengths, const Grid_Dialog& dtt) {
    err = true;
    // The target loses only its trailing blanks, so one with a leading blank matches no entry
    // below and is reported as unknown.
    const std::string target(core::trim_right(target_text));
    const std::string current = word_of(Plot().XSpace);
    if (target == current) {
        message = "Same xspace...";
        return;
    }
    const std::array<std::string_view, 5> targets = {"2theta", "TOF", "d-space", "q-space",
                                                     "s-space"};
    // The index in targets becomes the column, 0 for 2theta up to 4 for s-space. The tests below
    // use these numbers, so the order of the array must not change without them.
    int column = -1;
    for (std::size_t j = 0; j < targets.size(); ++j)
        if (target == targets[j]) column = static_cast<int>(j);
    if (column < 0) {
        message = "Unknown Xspace target";
        return;
    }
    // With mixed profiles only the way back to 2theta or TOF is closed; d, q and s remain possible
    // targets.
    if (column <= 1 && Plot().MixedXSpace) {
        message =
            "Profiles with diferent scat_var were loaded.\rUnable to converter xspace to scar_var "
            "of origin.";
        return;
    }

    // The conversions by current space (rows) and target (columns 2theta,
    // TOF, d, q, s); the diagonal is caught above.
    std::vector<Conversion> steps;
    // Set only when leaving 2theta or TOF, so a change that starts from d, q or s opens no grid.
    bool check_lambda = false, check_dtt = false;
    if (current == "2theta" || current == "TOF") {
        const bool tof = current == "TOF";
        if (column <= 1) {
            message = tof ? "Fault in Tracewell: Impossible to convert TOF -> 2theta"
                          : "Fault in Tracewell: Impossible to convert 2theta -> TOF";
            return;
        }
        (tof ? check_dtt : check_lambda) = true;
        // The first step always ends in d-space and is enough for column 2. From 2theta to
        // s-space, column 4, the list becomes Convert_2Theta_To_D and Convert_D_To_S.
        steps.push_back(tof ? Convert_Tof_To_D : Convert_2Theta_To_D);
        if (column == 3) steps.push_back(Convert_D_To_Q);
        if (column == 4) steps.push_back(Convert_D_To_S);
    } else if (current == "d-space" || current == "q-space" || current == "s-space") {
        // Between q and s one direct step replaces the way through d.
        if (current == "q-space" && column == 4) {
            steps.push_back(Convert_Q_To_S);
        } else if (current == "s-space" && column == 3) {
            steps.push_back(Convert_S_To_Q);
        } else {
            // First back to d, then on to the target: q-space to TOF gives Convert_Q_To_D and
            // Convert_D_To_Tof. With d-space as the target the first step stands alone.
            if (current == "q-space") steps.push_back(Convert_Q_To_D);
            if (current == "s-space") steps.push_back(Convert_S_To_D);
            if (column == 0) steps.push_back(Convert_D_To_2Theta);
            if (column == 1) steps.push_back(Convert_D_To_Tof);
            if (column == 3) steps.push_back(Convert_D_To_Q);
            if (column == 4) steps.push_back(Convert_D_To_S);
        }
    } else if (current == "mono") {
        message = column == 4 ? "Conversion not posible" : "Conversion not possible";
        return;
    } else {
        message = std::string(column == 3 ? "Tracewell in unknown xspace  : "
                                          : "Tracewell in unknown xspace : ") +
                  current;
        return;
    }

    // The grid runs before any abscissa is touched, so a cancelled or failed check leaves every
    // profile unconverted. Constants accepted with OK stay in the store even if the check then
    // fails.
    if (check_lambda) Check_Wavelengths_Dialog(err, message, wavelengths);
    if (check_dtt) Check_Dtt_Dialog(err, message, dtt);
    // err is still true from entry when no check ran, so the two flags are needed to tell a failed
    // check from a change that needed none.
    if (err && (check_lambda || check_dtt)) return;

    Profile_Store& store = Store();
    // Each profile goes through the whole list before the next one starts; with an empty store
    // only the legends change.
    for (int i = 1; i <= store.Profile_Count; ++i)
        for (Conversion c : steps) c(store.Pattern(i), store.Record(i));
    Set_Axis_Legends(target);
    err = false;
}

void Xspace_Command(std::string_view target) {
    // Change_Xspace makes the same test, but returning here also skips the rebuild of the plot.
    // Other failures show their message and still reach Plot_ReMake.
    if ((target == "2theta" || target == "TOF") && Plot().MixedXSpace) {
        formats::Error_Message(
            "Profiles with diferent scat_var were loaded.\rUnable to converter xspace to scar_var "
            "of origin.");
        return;
    }
    bool err = true;
    std::string message;
    // Leaves out the two dialog arguments, so the real grid dialogs are used.
    Change_Xspace(target, err, message);
    if (err) formats::Error_Message(message);
    Plot_ReMake();
}

void Change_Wavelength_Command() {
    bool err = true;
    // Only the constants in the profiles change: no abscissa is converted and the plot is not
    // redrawn. err is true after a Cancel, which needs no message, so it is not looked at.
    Change_Wavelength_Dialog(err);
}

void Change_Dtt_Command() {
    bool err = true;
    // As with the wavelength command, the new values are stored untested; Check_Dtt_Dialog tests
    // dtt1 when the profiles next leave TOF through Change_Xspace.
    Change_Dtt_Dialog(err);
}

}  // namespace kestrel::tracewell
