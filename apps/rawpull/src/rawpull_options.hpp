// SPDX-License-Identifier: GPL-3.0-or-later
// The option language of rawpull: the settings of one command group, the
// parser that fills them from the group's text, and the help text. Messages go
// through a console sink: by default the console message routines of
// lib/formats on the screen, in the tests a capture.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/math3d.hpp"

namespace kestrel::rawpull {

inline constexpr int Max_Numor_Blocks = 5;
inline constexpr int Max_Excluded_Detectors = 128;
inline constexpr int Max_Excluded_Cells = 6400;
// Option separators ("-" outside double quotes) of one command group.
inline constexpr int Max_Option_Separators = 50;
inline constexpr std::size_t Command_Group_Length = 1024;
inline constexpr std::size_t Instrument_Name_Length = 4;
inline constexpr std::size_t Code_Length = 40;
inline constexpr std::size_t Ub_File_Length = 80;
// Numors are named with six digits.
inline constexpr int Max_Rawpull_Numor = 999999;

// The screen of the program. line receives one whole screen line; when it is
// empty the lines go to the console unit and errors through the library's
// console Error_Message.
struct Rawpull_Console {
    std::function<void(std::string_view)> line;

    // " => Message Error: " and the text without trailing blanks.
    void error(std::string_view text) const;
    void write(std::string_view text) const;
};

// The settings of one command group. The fields marked "kept" carry over to
// the next command group of an instruction file; the others are reset by
// Reset_Group_Fields at the start of every group.
struct Rawpull_Options {
    bool information_mode = false;                 // -inf
    std::string instrument_name;                   // -ins, as typed, at most 4 characters
    bool powder_instrument = true;                 // false for S5, S7W and S8N
    int block_count = 0;                           // -num: numor ranges 0..5
    std::array<int, Max_Numor_Blocks> first_numor{};
    std::array<int, Max_Numor_Blocks> last_numor{};
    int numor_step = 1;
    bool skip_flag = false;
    int skip_count = 0;
    std::string data_directory;                    // -dir, ends with "/" once set
    std::string code;                              // -cod, at most 40; the instrument name when blank
    int output_format = 1;                         // -fmt
    bool format_given = false;
    std::string calibration_file;                  // -cal
    float zero_shift = 0.0f;                       // -zer (kept)
    bool calibration_angles = false;               // -ang (kept)
    bool permutation = false;                      // -prm (kept)
    bool add_mode = false;                         // -add
    int add_count = 0;                             // -add N n (kept)
    float temperature_window = 0.0f;               // -add T dT
    bool label = false;                            // -lab T
    float normalisation_value = -1.0f;             // -nor, -tor
    float signed_normalisation = 0.0f;             // -nor (+), -tor (-) (kept)
    float minimum_abscissa = 0.0f;                 // -xmin (kept)
    bool minimum_given = false;                    // (kept)
    float maximum_abscissa = 0.0f;                 // -xmax (kept)
    bool maximum_given = false;                    // (kept)
    int detector_number = 0;                       // -det
    std::array<bool, Max_Excluded_Detectors> excluded_detectors{};  // -dex, detector n at n-1 (kept)
    std::vector<bool> excluded_cells = std::vector<bool>(Max_Excluded_Cells, false);  // -cex, cell n at n-1 (kept)
    float vertical_percentage = 100.0f;            // -per (kept)
    int year = 0;                                  // -yc
    int cycle = 0;
    bool year_cycle_valid = false;
    std::string ub_file;                           // -mat (kept), at most 80
    core::Mat3<float> ub{};                        // rows as read (kept)
    float ub_wavelength = 0.0f;                    // (kept)
    bool ub_read = false;                          // (kept)
    bool wavelength_read = false;                  // (kept)
    bool verbose = false;                          // -ver

    friend bool operator==(const Rawpull_Options&, const Rawpull_Options&) = default;
};

// Gives the reset fields their start values; the kept fields stay.
void Reset_Group_Fields(Rawpull_Options& options);

// Fills options from one command group (cut to 1024 characters) after
// resetting the reset fields. error: 0 accepted, 1 rejected. The caller shows
// the help and " => The input cmdline was: " after a rejection.
void Read_Rawpull_Arguments(std::string_view group, Rawpull_Options& options, int& error,
                            const Rawpull_Console& console = {});

// The help text, one element per screen line (blank lines are two blanks).
const std::vector<std::string>& Rawpull_Help_Lines();
void Write_Rawpull_Help(const Rawpull_Console& console = {});
// What follows a rejected command group on the screen: the help, then
// " => The input cmdline was: " and the group without trailing blanks.
void Write_Rejected_Group(std::string_view group, const Rawpull_Console& console = {});

}  // namespace kestrel::rawpull
