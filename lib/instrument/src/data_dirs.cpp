// SPDX-License-Identifier: GPL-3.0-or-later
// Data directories, the cycle walk and numor location. The archiver is started
// from an argument vector (no shell), its standard output going to a private
// file this module created; the file is renamed to its final name only when
// the archiver succeeded and wrote something.
#include "kestrel/instrument/data_dirs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/host_services.hpp"
#include "kestrel/instrument/instrument_state.hpp"

namespace kestrel::instrument {

namespace fs = std::filesystem;

namespace {

// Used by Get_Numor_Path when no command has been set. With -so, 7z writes the expanded data to
// its standard output, which expand_numor points at a file it has opened.
constexpr std::string_view default_uncompress = "7z e -y -so";
constexpr std::size_t command_length = 512;

// The functions below share this one state: directories, their existence flags, the uncompress
// command and the position of the cycle walk stay in it from one call to the next.
Data_Dir_State& dirs() { return instrument_state().dirs; }

char sep() { return static_cast<char>(fs::path::preferred_separator); }

// The archiver's program: the first word of the uncompress command.
std::string archiver_name() {
    const std::string_view c = core::trim(dirs().Uncompress_Command);
    // A quoted program may hold blanks: "/opt/my tools/7z" e -y gives /opt/my tools/7z. With no
    // closing quote, the rest of the text is taken.
    if (!c.empty() && c.front() == '"') return std::string(c.substr(1, c.find('"', 1) - 1));
    return std::string(c.substr(0, c.find(' ')));
}

// An environment variable's value, empty when unset.
std::string variable(const char* name) {
    const char* v = std::getenv(name);
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    return v ? std::string(v) : std::string();
}

// The text without trailing blanks, with the separator appended when it does
// not end in one (an empty text becomes a lone separator).
std::string with_separator(std::string_view s) {
    std::string d(core::trim_right(s));
    if (d.empty() || d.back() != sep()) d.push_back(sep());
    return d;
}

bool directory_exists(std::string_view dir) {
    if (core::is_blank(dir)) return false;
    // With an error code the test does not throw; a directory that cannot be examined counts as
    // absent.
    std::error_code ec;
    return fs::is_directory(fs::path(std::string(core::trim_right(dir))), ec);
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::path(path), ec);
}

std::string numor_text(int numor) { return core::fmt_int(numor, 6, 6); }

// Instrument word: left-adjusted, cut to 8 characters, lower case, no
// trailing blanks.
std::string instrument_word(std::string_view instrument) {
    std::string w = core::adjustl(instrument);
    if (w.size() > 8) w.resize(8);
    for (char& c : w) c = core::lower_char(c);
    return std::string(core::trim_right(w));
}

// For the words listed, numors are spread over subdirectories by the second character of the numor
// text: "k4t" with "012345" gives "k4t_1" and a separator. Other words give an empty text, so the
// numor lies directly in the instrument directory.
std::string number_subdirectory(const std::string& word, const std::string& numor) {
    static constexpr std::string_view split[] = {"k5m", "k4t", "s5", "s2q", "s8n", "s3v"};
    for (auto s : split)
        if (word == s) return word + "_" + numor.substr(1, 1) + sep();
    return {};
}

int current_year() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm.tm_year + 1900;
}

std::string in_quotes(std::string_view s) { return "'" + std::string(s) + "'"; }

// The private directory for expanded numors inside Temp_Dir, made once (and
// again when Temp_Dir changes or the directory went away).
bool private_directory(std::string& dir) {
    auto& d = dirs();
    // The directory is reused only while it still exists and was made under the present Temp_Dir;
    // Private_Base remembers which one that was.
    if (!d.Private_Dir.empty() && d.Private_Base == d.Temp_Dir && directory_exists(d.Private_Dir)) {
        dir = d.Private_Dir;
        return true;
    }
    std::string templ = d.Temp_Dir + "kestrel-numors-XXXXXX";
    // mkdtemp overwrites the six X in place, so it needs a writable buffer ending in a null
    // character.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
        Set_Numor_Error("Cannot create a private directory in " + in_quotes(core::trim_right(d.Temp_Dir)) + ": " +
                        std::strerror(errno));
        return false;
    }
    d.Private_Dir = std::string(buf.data()) + sep();
    d.Private_Base = d.Temp_Dir;
    dir = d.Private_Dir;
    return true;
}

// Expands the compressed file into the private directory as
// "<instrument word>_<numor text>". True with Path set on success; false with
// the error set and no file left otherwise.
bool expand_numor(const std::string& compressed, const std::string& word, const std::string& numor,
                  std::string& Path) {
    std::string dir;
    if (!private_directory(dir)) return false;
    const std::string final_name = dir + word + "_" + numor;
    // The unfinished file has a unique name in the same directory as the final one, so the rename
    // stays on one file system and replaces any earlier expansion of this numor in one step.
    std::string templ = final_name + ".part-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) {
        Set_Numor_Error("Cannot create a temporary file in " + in_quotes(core::trim_right(dir)) + ": " +
                        std::strerror(errno));
        return false;
    }
    const std::string part(buf.data());

    // The archiver's words, then the file as one word.
    std::string launch_error = "this program cannot start outside programs";
    const core::Command_Runner& run = core::Installed_Command_Runner();
    // Without an installed runner the status is -1 and launch_error keeps its initial text, so
    // this case is reported as a failed start.
    const int status = run ? run(dirs().Uncompress_Command, {compressed}, fd, launch_error) : -1;
    struct stat st {};
    // The size has to be taken while the descriptor is open. The result of close counts as well,
    // since a write error may show up only there.
    const bool sized = ::fstat(fd, &st) == 0;
    const bool closed = ::close(fd) == 0;

    // The first condition that holds gives the message. The rename is the last of them, so it is
    // tried only after a zero status, a good close and a size above zero.
    std::string failure;
    if (status < 0) {
        failure = "Cannot start the archiver " + in_quotes(archiver_name()) + ": " +
                  launch_error;
    } else if (status != 0) {
        failure = "Expansion of " + in_quotes(compressed) + " failed: the archiver exited with status " +
                  std::to_string(status);
    } else if (!sized || !closed) {
        failure = "Expansion of " + in_quotes(compressed) + " failed: the expanded file cannot be written";
    } else if (st.st_size == 0) {
        failure = "Expansion of " + in_quotes(compressed) + " gave an empty file";
    } else if (::rename(part.c_str(), final_name.c_str()) != 0) {
        failure = "Expansion of " + in_quotes(compressed) + " failed: cannot rename to " + in_quotes(final_name) +
                  ": " + std::strerror(errno);
    }
    // Each failure, a failed rename included, leaves the part file under its temporary name, so
    // one removal here serves them all.
    if (!failure.empty()) {
        ::unlink(part.c_str());
        Set_Numor_Error(failure);
        return false;
    }
    Path = final_name;
    return true;
}

// Failed is kept apart from Not_Here so that a compressed file which was found but not expanded is
// not taken for a missing one.
enum class Try { Not_Here, Found, Failed };

// A cycle directory: the plain file, else its ".Z" form expanded.
Try try_cycle(const std::string& base, const std::string& word, const std::string& numor, std::string& Path,
              std::string* Found_Path) {
    // With base "/d/241/", word "k4t" and numor "012345" this is "/d/241/k4t/k4t_1/012345"; the
    // compressed form adds ".Z" to it.
    const std::string path = base + word + sep() + number_subdirectory(word, numor) + numor;
    if (Found_Path) *Found_Path = path;
    if (file_exists(path)) {
        Path = path;
        return Try::Found;
    }
    const std::string compressed = path + ".Z";
    if (!file_exists(compressed)) return Try::Not_Here;
    if (Found_Path) *Found_Path = compressed;
    return expand_numor(compressed, word, numor, Path) ? Try::Found : Try::Failed;
}

}  // namespace

std::string Cycle_Name(int Year, int Cycle) {
    // The last three characters are two digits of the year and the cycle: 2024 and 1 give "20241",
    // then "241". A year of 24 gives the same name, which lets Step_Cycle_Name pass two-digit
    // years.
    std::string s = core::fmt_int(Year, 4, 4) + core::fmt_int(Cycle, 1);
    return s.substr(s.size() - 3);
}

void Init_Data_Dir() {
    auto& d = dirs();
    d.Data_Dir = variable("NFXDATA");
    if (core::is_blank(d.Data_Dir)) d.Data_Dir = std::string(Nfx_Server_Share);
    d.Data_Dir = with_separator(d.Data_Dir);
    // A missing directory is only recorded in the flag here; no error is set.
    d.Data_Dir_Exists = directory_exists(d.Data_Dir);
}

void Init_Temp_Dir() {
    auto& d = dirs();
    // The first variable that is not blank wins, in the order TEMP, TMP, USERPROFILE.
    d.Temp_Dir = variable("TEMP");
    if (core::is_blank(d.Temp_Dir)) d.Temp_Dir = variable("TMP");
    if (core::is_blank(d.Temp_Dir)) d.Temp_Dir = variable("USERPROFILE");
    // None set: the system's temporary directory, never the root.
    if (core::is_blank(d.Temp_Dir)) {
        std::error_code ec;
        const fs::path sys = fs::temp_directory_path(ec);
        d.Temp_Dir = ec || sys.empty() ? std::string("/tmp") : sys.string();
    }
    d.Temp_Dir = with_separator(d.Temp_Dir);
    d.Temp_Dir_Exists = directory_exists(d.Temp_Dir);
}

void Set_Default_Data_Dir() {
    Init_Data_Dir();
    Init_Temp_Dir();
}

void Check_Data_Dir(std::string_view Dir) {
    Clear_Numor_Error();
    auto& d = dirs();
    // A blank Dir is kept as an empty text that counts as existing, so later paths are relative to
    // the current directory. It must not reach with_separator, which would turn it into the root.
    if (core::is_blank(Dir)) {
        d.Data_Dir.clear();
        d.Data_Dir_Exists = true;
        return;
    }
    d.Data_Dir = with_separator(Dir);
    d.Data_Dir_Exists = directory_exists(d.Data_Dir);
    if (!d.Data_Dir_Exists)
        Set_Numor_Error("The NFX directory: '" + std::string(core::trim_right(d.Data_Dir)) + "' doesn't exist");
}

void Set_Instrument_Dir(std::optional<std::string_view> Working_Dir, std::optional<std::string_view> Instrument,
                        std::optional<int> Year, std::optional<int> Cycle) {
    Clear_Numor_Error();
    auto& d = dirs();
    // Working_Dir takes precedence, and Instrument, Year and Cycle are then ignored. The early
    // returns for bad arguments leave the earlier Instrument_Dir and its flag unchanged.
    if (Working_Dir) {
        if (core::trim_right(*Working_Dir).empty()) {
            Set_Numor_Error("Provided working directory string is empty");
            return;
        }
        d.Instrument_Dir = with_separator(*Working_Dir);
    } else {
        if (!Instrument) {
            Set_Numor_Error("A working directory or an instrument name must be at least provided.");
            return;
        }
        if (core::is_blank(*Instrument)) {
            Set_Numor_Error("An instrument name must be at least provided");
            return;
        }
        const std::string name(core::trim_right(*Instrument));
        // Year and Cycle count only as a pair. With Data_Dir "/d/", 2024, 1 and "k4t" the result
        // is "/d/241/k4t/"; if either is absent it is "/d/data/k4t/". The name keeps its case
        // here.
        if (Year && Cycle)
            d.Instrument_Dir = d.Data_Dir + Cycle_Name(*Year, *Cycle) + sep() + name + sep();
        else
            d.Instrument_Dir = d.Data_Dir + "data" + sep() + name + sep();
    }
    d.Instrument_Dir_Exists = directory_exists(d.Instrument_Dir);
    if (!d.Instrument_Dir_Exists) {
        Set_Numor_Error("The INSTRM directory: '" + std::string(core::trim_right(d.Instrument_Dir)) +
                        "' doesn't exist");
        // Cleared only after the message has quoted it.
        d.Instrument_Dir.clear();
    }
}

void Set_Geometry_Dir(std::optional<std::string_view> Dir) {
    auto& d = dirs();
    // No Dir means no separate geometry directory: the text is empty, the flag true, and an error
    // set earlier is not cleared.
    if (!Dir) {
        d.Geometry_Dir.clear();
        d.Geometry_Dir_Exists = true;
        return;
    }
    d.Geometry_Dir = with_separator(*Dir);
    Clear_Numor_Error();
    d.Geometry_Dir_Exists = directory_exists(d.Geometry_Dir);
    if (!d.Geometry_Dir_Exists) {
        Set_Numor_Error("The INSTRM Geometry directory doesn't exist, current directory assumed");
        d.Geometry_Dir.clear();
    }
}

void Set_Uncompress_Command(std::string_view Command) {
    // A blank command is accepted here; Get_Numor_Path replaces it with the default.
    dirs().Uncompress_Command = std::string(Command.substr(0, command_length));
}

void Step_Cycle_Name(std::string& Name, std::optional<bool> Restart) {
    auto& d = dirs();
    // Restart true goes to cycle 7 of the current year, Restart false repeats the present name
    // without moving, and no Restart steps one cycle back.
    if (Restart) {
        if (*Restart) {
            d.Cycle_Year = current_year() % 100;
            d.Cycle_Number = 7;
        }
    } else if (d.Cycle_Number == 1) {
        // Before cycle 1 comes cycle 7 of the previous year: 241 is followed by 237. Year 0 goes
        // back to 99, as years are held in two digits.
        d.Cycle_Number = 7;
        d.Cycle_Year = d.Cycle_Year == 0 ? 99 : d.Cycle_Year - 1;
    } else {
        d.Cycle_Number -= 1;
    }
    // Reaching year 72 gives an empty name, which ends the walk in Get_Numor_Path; the last cycle
    // named is 731.
    Name = d.Cycle_Year == 72 ? std::string() : Cycle_Name(d.Cycle_Year, d.Cycle_Number);
}

void Get_Numor_Path(int Numor, std::string_view Instrument, std::string& Path, std::optional<int> Year,
                    std::optional<int> Cycle, std::string* Found_Path) {
    Clear_Numor_Error();
    Path.clear();
    if (Found_Path) Found_Path->clear();
    if (Numor < 0 || Numor > Max_Numor) {
        Set_Numor_Error("Numor number " + std::to_string(Numor) + " is outside 0 to 999999");
        return;
    }
    auto& d = dirs();
    // The environment is read again only while the data directory is marked as missing; a
    // directory already found is kept.
    if (!d.Data_Dir_Exists) {
        Init_Data_Dir();
        Init_Temp_Dir();
    }
    // Both directories are required, even for a numor that needs no expansion. This return leaves
    // Path blank and sets no error.
    if (!d.Data_Dir_Exists || !d.Temp_Dir_Exists) return;
    if (core::is_blank(d.Uncompress_Command)) d.Uncompress_Command = std::string(default_uncompress);
    const std::string numor = numor_text(Numor);
    const std::string word = instrument_word(Instrument);

    auto in_cycle = [&](const std::string& cycle) {
        return try_cycle(d.Data_Dir + cycle + sep(), word, numor, Path, Found_Path);
    };
    // The current-data directories hold plain files only.
    auto in_current = [&](std::string_view sub) {
        const std::string path = d.Data_Dir + std::string(sub) + sep() + word + sep() +
                                 number_subdirectory(word, numor) + numor;
        if (Found_Path) *Found_Path = path;
        if (!file_exists(path)) return false;
        Path = path;
        return true;
    };
    // A failed expansion ends the search too: Path blank, the error set and
    // Found_Path naming the ".Z" file.
    auto settle = [](Try t) { return t != Try::Not_Here; };

    // The cycle asked for comes first. If the numor is not there, the search goes on through
    // "data", "data-1" and then the cycles from the current year backwards.
    if (Year && Cycle && settle(in_cycle(Cycle_Name(*Year, *Cycle)))) return;
    if (in_current("data") || in_current("data-1")) return;
    std::string name;
    for (Step_Cycle_Name(name, true); !name.empty(); Step_Cycle_Name(name))
        if (settle(in_cycle(name))) return;
    // The tries leave the last candidate in Found_Path, so it is cleared when no cycle held the
    // numor. A blank Path is then the only sign, as the walk itself sets no error.
    Path.clear();
    if (Found_Path) Found_Path->clear();
}

}  // namespace kestrel::instrument
