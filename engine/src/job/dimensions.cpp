// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/engine/job/dimensions.hpp"

#include <cstdlib>
#include <fstream>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

// Sets the engine's array limits from a small text file, falling back to standard values.
// Read_Dimensions_File first resets the limits, asks find_dimension_file for a path, and then
// takes one line of the file for each row of limit_rows, with read_limit extracting the number.
// Lines are matched by position and the word before "=" is not checked, so the file must follow
// the order MaxPOINT, MaxREFLX, MaxPARAM, MaxOVERL.
constexpr std::size_t Dim_Line_Length = 80;

// One limit: the member that receives it, the value used when its line cannot be read, and the two
// messages written then.
struct Limit_Row {
    int Engine_Dimensions::*field;
    int standard;
    const char* warning;  // first warning line
    const char* adopted;  // second warning line
};

// The first line of MaxPOINT has one blank before "in file", the others two.
constexpr Limit_Row limit_rows[4] = {
    {&Engine_Dimensions::MaxPOINT, Engine_Dimensions::Standard_MaxPOINT,
     "=>       WARNING: error reading MaxPOINT in file kestrel.dim",
     "                  Standard value MaxPOINT = 70000 adopted"},
    {&Engine_Dimensions::MaxREFLX, Engine_Dimensions::Standard_MaxREFLX,
     "=>       WARNING: error reading MaxREFLX  in file kestrel.dim",
     "                  Standard value MaxREFLX = 20000 adopted"},
    {&Engine_Dimensions::MaxPARAM, Engine_Dimensions::Standard_MaxPARAM,
     "=>       WARNING: error reading MaxPARAM  in file kestrel.dim",
     "                  Standard value MaxPARAM = 500 adopted"},
    {&Engine_Dimensions::MaxOVERL, Engine_Dimensions::Standard_MaxOVERL,
     "=>       WARNING: error reading MaxOVERL  in file kestrel.dim",
     "                  Standard value MaxOVERL = 2024 adopted"},
};

// The working directory wins over the directory in KESTREL. An empty result means no file was
// found.
std::string find_dimension_file() {
    if (core::file_exists("kestrel.dim")) return "kestrel.dim";
    const char* env = std::getenv("KESTREL");
    std::string dir = env ? std::string(env).substr(0, 256) : std::string();
    std::size_t e = dir.find_last_not_of(' ');
    dir.resize(e == std::string::npos ? 0 : e + 1);
    if (dir.empty()) return {};
    const std::string& sys = engine_session().System_Name;
    char sep = 0;
    if (sys == "WIN") sep = '\\';
    else if (sys == "LIN" || sys == "SOL" || sys == "MAC") sep = '/';
    // For any other system name sep stays 0 and nothing is added, so the directory must then end
    // in its own separator.
    if (sep && dir.back() != sep) dir += sep;
    std::string name = dir + "kestrel.dim";
    if (name.size() > 256) return {};
    return core::file_exists(name) ? name : std::string();
}

// The value between the first "=" and the first "!" (from column 1 when the
// line has no "="), read as one integer in free form.
bool read_limit(std::string line, int& value) {
    // A "!" beyond column 80 is cut off here, which makes the line unreadable below.
    if (line.size() > Dim_Line_Length) line.resize(Dim_Line_Length);
    std::size_t bang = line.find('!');
    if (bang == std::string::npos) return false;
    std::size_t eq = line.find('=');
    std::size_t start = eq == std::string::npos ? 0 : eq + 1;
    // With "=" after "!", bang - start would wrap round to a huge length. "MaxPARAM = 600 ! note"
    // passes and leaves " 600 ".
    if (eq != std::string::npos && bang < eq) return false;
    std::string text = line.substr(start, bang - start);
    if (text.find_first_not_of(" \t") == std::string::npos) return false;
    int v = 0;
    // Read into a local, so value is untouched on failure.
    core::Fmt_Target target = &v;
    if (core::list_read(text, std::span<const core::Fmt_Target>(&target, 1)) != 0) return false;
    value = v;
    return true;
}

}  // namespace

void Read_Dimensions_File(Engine_Dimensions& dims) {
    // Done before the search, so the early returns leave freshly initialised limits.
    dims = Engine_Dimensions{};
    const std::string name = find_dimension_file();
    if (name.empty()) return;
    std::ifstream in(name);
    if (!in) {
        Write_Message("=>       WARNING: error opening file kestrel.dim");
        Write_Message("                  Standard dimensions are adopted");
        return;
    }
    // A missing line counts as an unreadable value: its warning pair and its
    // standard value.
    for (const Limit_Row& row : limit_rows) {
        std::string line;
        int value = 0;
        bool ok = static_cast<bool>(std::getline(in, line));
        // getline leaves the carriage return of a CR LF line end.
        if (ok && !line.empty() && line.back() == '\r') line.pop_back();
        if (ok && read_limit(line, value)) {
            dims.*row.field = value;
        } else {
            Write_Message(row.warning);
            Write_Message(row.adopted);
            dims.*row.field = row.standard;
        }
    }
}

}  // namespace kestrel::engine
