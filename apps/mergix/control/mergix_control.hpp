// SPDX-License-Identifier: GPL-3.0-or-later
// The data-reduction control file (code.red): its three fixed lines, its
// keyword lines and the twin-law block, read by mergix (Read_Control_File,
// by position and keys) and by gmergix (Read_Mergix_Input, by keys), and
// written by gmergix (Write_Mergix_Input). One library for both programs, so
// the format has one reader and one writer. Depends on lib/core (format
// layer, replacement write) and lib/crystal (the cell).
#pragma once

#include <array>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/cell.hpp"

namespace kestrel::mergix {

using core::Mat3;
using core::Vec3;

// Room of the twin law: domains of a TWIN block.
inline constexpr int Max_Twin_Domains = 24;

// The twin law of a run (TWIN ... TWIN_end). Domain n (1-based in the file
// and the listing) is entry n - 1 of the arrays. The matrices are read row
// after row (M11 M12 M13 M21 ...) and held with their usual meaning.
struct Twin_Law {
    std::string name;            // TWIN_nam, 80 characters (leading blank kept)
    int type = 0;                // TWIN_typ, 1 to 4
    int domain_count = 0;        // counted while reading, 0 to 24
    std::array<Mat3<float>, Max_Twin_Domains> domain_matrices{};   // P(n); after the report D(n)
    std::array<Mat3<float>, Max_Twin_Domains> inverse_matrices{};  // D(n) inverted (report)
    std::array<Vec3<float>, Max_Twin_Domains> rotation_axes{};     // type 4: [u v w] as read
    std::array<float, Max_Twin_Domains> rotation_angles{};         // type 4: degrees
    std::array<Mat3<float>, Max_Twin_Domains> rotation_matrices{}; // type 4
    Mat3<float> ub{};            // TWIN_ubm; UB times T after the report when both are given
    bool ub_given = false;
    Mat3<float> transformation{};  // TWIN_trf
    bool transformation_given = false;
    Mat3<float> inverse_ub{};    // built by the report
    std::string diffractometer;  // TWIN_mac (mergix: 6 characters, gmergix: 20)
    std::string space_group;     // TWIN_spg (mergix: 20 characters, gmergix: 40)
    bool space_group_given = false;
    float wavelength = 0.0f;     // the WAVE value in force at the TWIN line, when UB is given
    bool block_read = false;     // the block ended normally

    friend bool operator==(const Twin_Law&, const Twin_Law&) = default;
};

// The settings of one mergix run (start values as the program starts).
struct Mergix_Settings {
    std::string title = " Data reduction on the file: ";  // 132 characters
    bool control_file_mode = false;
    std::string control_file_name;  // code.red, in control-file mode
    std::string input_file;         // 256
    std::string output_code;        // 256
    bool kvec_given = false;
    Vec3<float> kvec{};
    bool transformation_given = false;
    Mat3<float> transformation{};   // new indices = T times old (columns)
    bool scale_given = false;
    float scale = 1.0f;
    bool statistical_sigmas = false;  // STATI
    std::string space_group;          // SPGR, 20 characters
    bool epsilon_given = false;
    float epsilon = 0.01f;
    bool friedel = true;              // cleared by NFRDL or the Friedel question
    bool cell_given = false;
    std::array<float, 6> cell_parameters{};
    crystal::Crystal_Cell cell{};
    bool wavelength_given = false;
    float wavelength = 0.0f;          // 0 when nothing sets it
    int hkl_kind = 1;                 // HKL_T, 0 to 9 (interactive: question 5)
    float warn = 0.25f;               // dubious-average threshold
    bool powder_output = false;       // POWDE
    bool twin_given = false;          // TWIN
    bool domain_averaging = false;    // DOMAI
    bool real_indices_kept = false;   // set by the reflection readers
    Twin_Law twin;
};

// A source of text lines: returns false at the end (or on a line that cannot
// be read); each line is handed over with one trailing carriage return
// stripped. Lines longer than 132 characters are cut.
using Line_Source = std::function<bool(std::string& line)>;

// A source over an open stream (a control file) and one over lines in memory.
Line_Source Stream_Lines(std::istream& in);
Line_Source Memory_Lines(const std::vector<std::string>& lines, std::size_t& next);

// Text and number pieces shared by the two readers (control_text.cpp).
namespace control_detail {
// The text without its leading blanks.
std::string_view drop_leading_blanks(std::string_view text) noexcept;
// The text from column col (1-based) on; empty when the text is shorter.
std::string_view from_column(std::string_view text, std::size_t col) noexcept;
// The first n characters, blank-padded to n, turned to upper case.
std::string upper_key(std::string_view text, std::size_t n);
// Free-format reals into values in order. 0 when all were read; otherwise
// the reader's status (-1: too few) or a value status for a value that is
// not finite. The values read before the fault are stored, the others keep
// what they held.
int read_reals(std::string_view text, std::span<float> values);
int read_integer(std::string_view text, int& value);
// Nine values of a matrix, first row first.
Mat3<float> matrix_from_rows(const std::array<float, 9>& v) noexcept;
std::array<float, 9> rows_of(const Mat3<float>& m) noexcept;
}  // namespace control_detail

// Which program reads a twin block: mergix (types 1-4, values to the end of
// the line, " => Error reading ..." texts) or gmergix (types 1-3, a value
// ends before "!", lines starting with "#", "!" or blank skipped, its own
// widths and texts).
enum class Twin_Reader { Mergix, Gmergix };

// Reads the lines after the TWIN line until "TWIN_end" or the end of the
// source into twin, which is cleared first (the last block of a file defines
// the law). True when the block ended normally (block_read set); false after
// a faulty line, which ends the block there, with the text in error. Domains
// are refused beyond Max_Twin_Domains (the item named, "(more than 24
// domains)"), never stored out of bounds; values that are not finite count as
// unreadable.
//
// The texts are the ones each program shows. mergix's carry their own
// " => " (" => Error reading the TWIN law file, item: TWIN_mat"); its console
// shows them through the error form of the message routine, so the reader of
// the control file (Read_Control_File) puts Error_Prefix before them when it
// echoes them. gmergix's are the message-box texts as they stand.
//
// passed_over, when given, receives each line of the block that holds no
// item of the block (a mistyped item, a keyword line of the file, and for
// gmergix a TWIN_rot line, which it does not keep), comments and blank lines
// excepted: its value would be lost without a word.
bool Load_Twin_Block(const Line_Source& source, Twin_Law& twin, Twin_Reader reader, std::string& error,
                     const std::function<void(std::string_view line)>& passed_over = {});

// The prefix of the console form of the error message.
inline constexpr std::string_view Error_Prefix = " => Message Error: ";

// A stop of the mergix control-file reader: the console lines in order (the
// last names the file and the line) and message, the same lines joined by
// '\n'.
struct Control_File_Stop {
    std::string message;
    std::vector<std::string> lines;
    int line = 0;            // the line at fault (1-based)
    bool file_ends = false;  // the file ends before line 2 or 3
};

// mergix's reader: lines 2 and 3 (positions 1 to 6 skipped) and the keyword
// lines to the end, into settings; line 1 has been read by the caller as the
// title, so the first line the source gives is line 2 of file_name. echo
// receives the console lines: " => Name of the input file: ", " => Code of
// the output file: " and, for a faulty twin block (which ends the block and
// leaves twin_given false; the run goes on without a twin law), Error_Prefix
// and the block's text, then a line naming the file and the line.
// A line that begins with no keyword of the file (blank lines and "!"
// comments excepted), a TWIN_ item outside a TWIN block and a line of a
// block that holds no item of the block are passed over as the file's
// format has it, and echo names each in a warning with the file and the
// line: a mistyped keyword would otherwise lose its value unseen.
// Returns an empty optional on success, the stop otherwise: a file of fewer
// than three lines; an unreadable propagation vector (" => Error reading the
// propagation vector", then the file and the line); another unreadable
// keyword value (" => Error reading the value of CELL: file x.red, line 5";
// values that are not finite count as unreadable); cell parameters that make
// no cell (the cell module's message, the file and the line).
std::optional<Control_File_Stop> Read_Control_File(const Line_Source& source, std::string_view file_name,
                                                   Mergix_Settings& settings,
                                                   const std::function<void(std::string_view)>& echo);

// gmergix's copy of one control file.
struct Control_File_Settings {
    std::string code;            // 40: the file's base name, written as OUTFIL
    std::string file_name;       // 256: the control file's name without folder
    std::string work_directory;  // 512: its folder (kept by the reset)
    std::string output_code;     // 256: OUTFIL as read
    std::string title;           // 80
    std::string reflection_file; // 256: INPFIL
    std::array<float, 6> cell{};
    bool cell_given = false;
    std::string space_group;     // 60
    float wavelength = 0.0f;
    bool wavelength_given = false;
    int hkl_kind = 0;
    Mat3<float> transformation{};
    bool transformation_given = false;
    bool friedel = true;
    float scale = 0.0f;
    bool scale_given = false;
    bool powder_output = false;
    float epsilon = 0.0f;
    bool epsilon_given = false;
    Vec3<float> kvec{};
    bool kvec_given = false;
    bool domain_averaging = false;
    float warn = 0.0f;           // read, never written
    bool twin_given = false;
    Twin_Law twin;               // name 80, type 1-3, mac 20, spg 40, domains, UB, UB transformation

    friend bool operator==(const Control_File_Settings&, const Control_File_Settings&) = default;
};

// Every field to its default; the work directory stays.
void Reset_Mergix_Input(Control_File_Settings& s);

// gmergix's reader of the file at path into s. False with the message box
// text in error ("Cannot Found the Input Mergix File!", "Open procedure was
// impossible for the Input Mergix File!", "Error reading the propagation
// vector!", the twin-block texts) and, when line_number is given, the number
// of the line at fault there (0 for the open failures); the fields keep what
// was read. A file that mergix's reader refuses for a value (Read_Control_File:
// an unreadable number, a cell that is no cell, a wavelength of 0 or below)
// is refused with that reader's message, which names the file and the line;
// a file that ends before its input-file or output-code line is read.
//
// left_out, when given, receives the lines that gmergix does not keep, so
// that a Save writes the file without them, each as "line <n>: <text>": a
// line that begins with no keyword gmergix reads (a mistyped one, STATI), a
// WARN line (read, never written), a TWIN_ item outside a block and a line
// of the block that holds no item gmergix keeps (TWIN_rot).
bool Read_Mergix_Input(const std::string& path, Control_File_Settings& s, std::string& error,
                       int* line_number = nullptr, std::vector<std::string>* left_out = nullptr);
// The same reader over lines at hand (the first line given is line 1), without
// mergix's check: unreadable values of TRANS, SCALE, EPSIL, CELL, WAVE, HKL_T
// and WARN keep what was read before the fault and still set the keyword's
// flag, with no message.
bool Read_Mergix_Lines(const Line_Source& source, Control_File_Settings& s, std::string& error,
                       int* line_number = nullptr, std::vector<std::string>* left_out = nullptr);

// The first value of s that its field in the lines below cannot hold
// ("the value 1E+20 of WAVE does not fit its field F12.5"), else empty.
// The reader refuses such a value on its line ("File <path>, line <n>: ..."),
// the writer refuses to write it.
std::string Unwritable_Mergix_Value(const Control_File_Settings& s);

// The lines gmergix writes for s, in order.
std::vector<std::string> Mergix_Input_Lines(const Control_File_Settings& s);

// Writes them to path through the replacement write (an old file stays whole
// on failure). False with "Save procedure was impossible for the Input
// Mergix File!" in error, or, writing nothing, with "The Input Mergix File
// <path> was not written: <the unwritable value>!".
bool Write_Mergix_Input(const std::string& path, const Control_File_Settings& s, std::string& error);

}  // namespace kestrel::mergix
