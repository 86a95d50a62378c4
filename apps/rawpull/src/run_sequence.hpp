// SPDX-License-Identifier: GPL-3.0-or-later
// The collection of one command group's numors: the candidates of the -num
// blocks, the numor files in the data directory (six digits, or the same
// followed by ".Z" when compressed), the unpacking of a compressed numor into
// a private temporary directory by the archiver, and the reading of each
// numor into the list through the instrument-data module.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "kestrel/instrument/numor_records.hpp"
#include "rawpull_options.hpp"

namespace kestrel::rawpull {

class Info_Listing;

// What the run talks to: the screen, the log "rawpull.log" (none: no log
// lines) and the keyboard of the finishing prompt.
struct Run_IO {
    Rawpull_Console console;
    std::ostream* log = nullptr;
    std::istream* keyboard = nullptr;  // none: standard input

    void log_line(std::string_view text) const;
};

// The numors of one command group: powder records for a powder instrument,
// single-crystal records otherwise; the first N items hold the numors read,
// in candidate order.
struct Numor_List {
    bool powder = true;
    std::vector<instrument::Numor_Powder_Record> powder_items;
    std::vector<instrument::Numor_Sxtal_Record> sxtal_items;
    int N = 0;
    // Per numor read (the first N items): its place among the numors found
    // in the data directory, 0-based, counting those that could not be read.
    std::vector<int> place;
    // The numors found but not read (damaged, or not unpacked), with their
    // places: a sum over them would hold fewer numors than its title names.
    std::vector<int> unread_numors;
    std::vector<int> unread_places;
    int found = 0;  // numors found, read or not
};

// Whether a powder or single-crystal numor's header holds a value that is
// not a finite number; what names the first such value.
bool Header_Not_Finite(const instrument::Numor_Powder_Record& numor, std::string& what);
bool Header_Not_Finite(const instrument::Numor_Sxtal_Record& numor, std::string& what);

// Smallest first numor and largest last numor of the stored blocks.
int First_Numor(const Rawpull_Options& options);
int Last_Numor(const Rawpull_Options& options);
// first, first + step, ... not above last; empty without blocks or with a
// step below 1.
std::vector<int> Candidate_Numors(const Rawpull_Options& options);
// True when numor lies inside one of the blocks (both ends included).
bool In_Numor_Blocks(const Rawpull_Options& options, int numor);
// The skip rule of -num a b -n: true when the numor is passed over. A skip
// count below 1 never passes a numor over (it is never a divisor).
bool Skipped_Numor(const Rawpull_Options& options, int numor);
// The data directory followed by the numor in six digits.
std::string Numor_File_Name(const std::string& data_directory, int numor);

// The archiver's program: the one named by RAWPULL_7Z when that is set and
// not blank (the tests' stand-in), else "7z" found along PATH.
std::string Archiver_Program();

// Unpacks compressed numors into a private directory (mode 0700, made with
// mkdtemp on the first unpack) so that no file outside it is created,
// overwritten or removed; the directory goes when the unpacker does.
class Numor_Unpacker {
public:
    Numor_Unpacker() = default;
    Numor_Unpacker(const Numor_Unpacker&) = delete;
    Numor_Unpacker& operator=(const Numor_Unpacker&) = delete;
    ~Numor_Unpacker();

    // Runs {archiver, "e", "-y", "-o" + directory, compressed} and waits.
    // True with unpacked set to the file bare_name in the private directory;
    // false with message set (the archiver's failure or a missing result).
    bool Unpack(const std::string& compressed, const std::string& bare_name, std::string& unpacked,
                std::string& message);
    // Removes exactly that file (one given by Unpack).
    void Remove(const std::string& unpacked);
    const std::string& directory() const { return directory_; }

private:
    std::string directory_;
};

// Steps 5 and 6 of a command group: makes the list with one item per
// candidate, then finds, unpacks and reads every candidate inside the blocks.
// With info (information mode) the readers read the headers only and each
// numor read gets its line. The list is always made (one place per
// candidate); a numor that is missing or cannot be read is said and left out.
void Collect_Numors(const Rawpull_Options& options, const Run_IO& io, Numor_List& list,
                    Info_Listing* info = nullptr);

// The finishing prompt: an empty line, " => Press <enter> to finish ", one
// line read (the end of input counts as Enter).
void Wait_Enter(const Run_IO& io);

}  // namespace kestrel::rawpull
