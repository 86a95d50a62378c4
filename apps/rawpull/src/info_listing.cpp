// SPDX-License-Identifier: GPL-3.0-or-later
#include "info_listing.hpp"

#include <algorithm>
#include <cctype>

#include "kestrel/core/format.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "run_sequence.hpp"

namespace kestrel::rawpull {

namespace {

// Blanks go from both ends; a name of blanks only becomes an empty string. The cast to unsigned
// char is needed because toupper is undefined for negative char values.
std::string upper_name(std::string_view s) {
    std::string t(core::trim_right(s));
    const auto first = t.find_first_not_of(' ');
    t.erase(0, first == std::string::npos ? t.size() : first);
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
}

// A text in exactly w columns: cut, or padded with blanks.
std::string field(std::string_view s, std::size_t w) {
    std::string t(s.substr(0, std::min(s.size(), w)));
    t.resize(w, ' ');
    return t;
}

std::string i6(int n) { return core::fmt_int(n, 6, 6); }

// Both the head and its rule ask this one test, so the long head gets the long rule.
bool long_head(const Rawpull_Options& o) { return o.year_cycle_valid; }

}  // namespace

// The range comes from the options, so it does not show which numors were really read.
std::string Info_Head_Line(const Rawpull_Options& o) {
    std::string l = "  INFORMATION ABOUT NUMORS " + i6(First_Numor(o)) + " TO " + i6(Last_Numor(o));
    if (long_head(o)) l += " OF CYCLE" + i6(o.cycle) + " AND YEAR " + i6(o.year);
    return l + " FROM " + upper_name(o.instrument_name);
}

std::string Info_Rule_Line(const Rawpull_Options& o) {
    return "  " + std::string(long_head(o) ? 67 : 62, '=');
}

// These texts are spaced by hand: a width changed in Info_Powder_Line or Info_Sxtal_Line needs the
// matching change here.
std::string Info_Column_Heads(bool powder) {
    if (powder)
        return "   Numor             Title                          Header                  Time(sec.)  Monitor    "
               "Tset    Treg  Tsample  Wavelength";
    return "   Numor          Title                                  Header                 Hmin    Kmin    Lmin  "
           "    Hmax    Kmax    Lmax      Tset    Treg  Tsample   Wavelength";
}

std::string Info_Powder_Line(const instrument::Numor_Powder_Record& n, bool short_form) {
    std::string l = core::fmt_int(n.Numor, 8) + "  " + field(n.Title, 32) + "  " + field(n.Header, 32);
    // Numor, title and header take 8 + 2 + 32 + 2 + 32 = 76 columns when the numor fits its width.
    if (short_form) return l;
    l += core::fmt_fixed(n.Time, 8, 2) + core::fmt_fixed(n.Monitor, 12, 1);
    for (int k = 0; k < 3; ++k) l += core::fmt_fixed(n.Conditions[static_cast<std::size_t>(k)], 8, 2);
    return l + core::fmt_fixed(n.Wavelength, 12, 5);
}

std::string Info_Sxtal_Line(const instrument::Numor_Sxtal_Record& n) {
    std::string l = core::fmt_int(n.Numor, 8) + "  " + field(n.Title, 32) + "  " + field(n.Header, 32);
    // The order of the triples must follow the column heads. The conditions are packed into an
    // array because a braced list in a range-for needs entries of one type.
    for (const auto& triple : {n.Hkl_Min, n.Hkl_Max,
                               std::array<float, 3>{n.Conditions[0], n.Conditions[1], n.Conditions[2]}}) {
        for (const float v : triple) l += core::fmt_fixed(v, 8, 2);
        l += "  ";
    }
    return l + core::fmt_fixed(n.Wavelength, 12, 5);
}

Info_Listing::Info_Listing(const Rawpull_Options& o, const Run_IO& io)
    : io_(io), file_name_("info_data_" + std::string(core::trim_right(o.instrument_name)) + ".inf") {
    // The instrument name as typed, without leading blanks either (a name in
    // quotes may keep them), so that the file stays in the current directory.
    const auto first = file_name_.find_first_not_of(' ', 10);
    // 10 is the length of "info_data_". With two leading blanks in the name, first is 12 and two
    // characters go; an all-blank name gives "info_data_.inf".
    if (first != std::string::npos && first > 10) file_name_.erase(10, first - 10);
    file_.open(file_name_, std::ios::out | std::ios::trunc);
    if (!file_) {
        io_.console.error("Cannot open the information file " + file_name_ + " for writing");
        return;
    }
    io_.log_line(" => Information file: " + file_name_);
    file_ << Info_Head_Line(o) << '\n' << Info_Rule_Line(o) << '\n' << " \n";
    Write_Line(Info_Column_Heads(o.powder_instrument));
}

void Info_Listing::Write_Line(const std::string& line) {
    // The screen gets the line even when the file could not be opened.
    Write_File_Only(line);
    io_.console.write(line);
}

void Info_Listing::Write_File_Only(const std::string& line) {
    // Lines sent after End() are dropped here without a message.
    if (file_.is_open()) file_ << line << '\n';
}

void Info_Listing::End() {
    // Closing flushes the buffered lines before the screen names the file.
    if (file_.is_open()) file_.close();
    io_.console.write(" => The information about read Numors are in file: " + file_name_);
}

}  // namespace kestrel::rawpull
