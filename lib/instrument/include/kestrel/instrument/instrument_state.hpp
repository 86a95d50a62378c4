// SPDX-License-Identifier: GPL-3.0-or-later
// State of the instrument module: the error pair of the numor readers and the
// instrument files, the header-only switch of the numor readers, the block
// layer, the S8N reader's file layouts, the calibration state, the error
// pair of the diffraction-pattern module with the file line where its last
// reader stopped, the data directories, and the current instrument with the
// crystal's orientation on it. Depends on lib/core only.
#pragma once

#include "kestrel/core/error_state.hpp"
#include "kestrel/instrument/calibration.hpp"
#include "kestrel/instrument/data_dirs.hpp"
#include "kestrel/instrument/instrument_file.hpp"
#include "kestrel/instrument/numor_blocks.hpp"
#include "kestrel/instrument/s8n_frames.hpp"

#include <string>

namespace kestrel::instrument {

struct Instrument_State {
    core::Module_Error_State numor_error;
    // Set by the numor entries while a reader runs when only the header is
    // wanted; every reader stops after the header when it is set.
    bool Numor_Header_Only = false;
    Numor_Block_State blocks;
    // The files the S8N reader measured (frame offsets, file identity).
    S8N_Reader_State s8n;
    // Calibration_Loaded and Cell_Order of the calibration readers.
    Calibration_State calibration;
    // The pattern module: its error pair, and the 1-based line of the file at
    // which the failing reader stopped (0 when no line is known) with the name
    // of that file, so that a caller can say where the input went wrong.
    core::Module_Error_State pattern_error;
    int pattern_error_line = 0;
    std::string pattern_error_file;
    // The data, temporary, instrument and geometry directories, the archiver
    // command and the cycle walk's position.
    Data_Dir_State dirs;
    // The current instrument and orientation (appended to the state: only
    // Set_Instrument_UB and Set_Default_UB change the orientation), and
    // whether an instrument was read or set.
    Diffractometer Current_Instrm;
    Sxtal_Orientation Current_Orientation;
    bool Current_Instrm_Set = false;
};

// The one instance of the program.
Instrument_State& instrument_state() noexcept;

inline bool Numor_Error() noexcept { return instrument_state().numor_error.flag; }
inline const std::string& Numor_Error_Message() noexcept {
    return instrument_state().numor_error.message;
}
inline void Set_Numor_Error(std::string_view message) { instrument_state().numor_error.set(message); }
inline void Clear_Numor_Error() noexcept { instrument_state().numor_error.clear(); }
// Clears the flag only, keeping the message (the readers' entry rule).
inline void Clear_Numor_Error_Flag() noexcept { instrument_state().numor_error.flag = false; }

inline bool Numor_Header_Only() noexcept { return instrument_state().Numor_Header_Only; }
inline void Set_Numor_Header_Only(bool on) noexcept { instrument_state().Numor_Header_Only = on; }

inline Diffractometer& Current_Instrm() noexcept { return instrument_state().Current_Instrm; }
inline Sxtal_Orientation& Current_Orientation() noexcept {
    return instrument_state().Current_Orientation;
}
inline bool Current_Instrm_Set() noexcept { return instrument_state().Current_Instrm_Set; }

}  // namespace kestrel::instrument
