// SPDX-License-Identifier: GPL-3.0-or-later
// The information listing of -inf: "info_data_" + instrument + ".inf", one
// line per numor read (header fields only), also shown on the screen.
#pragma once

#include <fstream>
#include <string>

#include "kestrel/instrument/numor_records.hpp"
#include "rawpull_options.hpp"

namespace kestrel::rawpull {

struct Run_IO;

// The head line of the information file (without the rule).
std::string Info_Head_Line(const Rawpull_Options& options);
// The rule under the head: two blanks and 67 "=" after the long head (year
// and cycle), 62 after the short one.
std::string Info_Rule_Line(const Rawpull_Options& options);
std::string Info_Column_Heads(bool powder);
// The line of one numor; short: numor, title and header only (a powder
// numor whose read failed).
std::string Info_Powder_Line(const instrument::Numor_Powder_Record& numor, bool short_form);
std::string Info_Sxtal_Line(const instrument::Numor_Sxtal_Record& numor);

class Info_Listing {
public:
    // Opens the file (replacing it), writes the log line and the head; the
    // column heads go on the screen too. ok() is false when it cannot open.
    Info_Listing(const Rawpull_Options& options, const Run_IO& io);
    bool ok() const { return file_.good(); }
    const std::string& file_name() const { return file_name_; }
    void Write_Line(const std::string& line);  // into the file and on the screen
    void Write_File_Only(const std::string& line);
    // Closes the file and shows where the listing is.
    void End();

private:
    const Run_IO& io_;
    std::string file_name_;
    std::ofstream file_;
};

}  // namespace kestrel::rawpull
