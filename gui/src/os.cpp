// SPDX-License-Identifier: GPL-3.0-or-later
// Operating-system services: posix_spawnp for launches (no shell), POSIX
// calls for directories and files.
#include "kestrel/gui/os.hpp"

#include <algorithm>
#include <dirent.h>
#include <fnmatch.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/host_services.hpp"
#include "kestrel/core/replacement_file.hpp"

// Starts programs, finds them on disk, and reads or changes files, directories and environment
// variables for the layers above. The launch, file and directory operations clear one shared error
// first and, on failure, leave a message there and return a value such as -1, false or an empty
// result, so a caller reads Os_Error before its next call. Launches also share a hook, a wait pump
// and the list of programs still running. At program start the file registers a runner with
// lib/core that sends its command lines through the same launch path.
extern char** environ;

namespace kestrel::gui {

namespace {

struct Os_State {
    core::Module_Error_State error;
    // Programs started without waiting, reaped at later launches so that
    // they do not stay zombies.
    std::vector<pid_t> running;
    Command_Hook hook;
    Wait_Pump pump;
    // The directory of the last launch that passed its checks (blank: none named).
    std::string last_directory;
};

// Built on first use, so it is ready even for a call made while other files' static objects are
// still being initialized.
Os_State& os_state() {
    static Os_State state;
    return state;
}

// File names given by the programs may be blank-padded.
std::string name_of(std::string_view s) { return std::string(core::trim_right(s)); }

// The result is always false, so a bool function can record its message and return in one
// statement; functions with other results ignore it.
bool fail(std::string text) {
    os_state().error.set(text);
    return false;
}

std::string in_quotes(std::string_view s) {
    std::string q(1, '"');
    q += s;
    q += '"';
    return q;
}

// How often a pumped wait looks at its program and calls the pump: a
// repaint within 20 ms, and no visible cost for the waiting process.
constexpr std::chrono::milliseconds wait_pump_interval{20};

// With WNOHANG, waitpid gives the pid for an ended program and 0 for one still running, which
// stays listed. ECHILD means there is no such child left to wait for, so that entry goes too.
void reap_finished() {
    auto& run = os_state().running;
    std::erase_if(run, [](pid_t pid) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

}  // namespace

core::Module_Error_State& Os_Error() { return os_state().error; }

// Works in a fixed order: checks, then the hook, then the record, then a real start; the first of
// the last three that applies ends the call, except that a real start may go on to wait. Returns
// -1 on failure, 0 for a program left running, and otherwise the program's own status.
int IOsCommand(const std::vector<std::string>& argv, int flags, int stdout_fd, std::string_view directory_text) {
    auto& st = os_state();
    st.error.clear();
    reap_finished();
    if (argv.empty() || core::is_blank(argv[0])) {
        fail("Cannot start a program: no program name given");
        return -1;
    }
    for (std::size_t i = 0; i < argv.size(); ++i) {
        // The system takes arguments as C strings, so a NUL would silently cut one short. The
        // message uses c_str() for the same reason: it shows the name only up to its first NUL.
        if (argv[i].find('\0') != std::string::npos) {
            fail("Cannot start program " + in_quotes(argv[0].c_str()) + ": argument " + std::to_string(i) +
                 " holds a NUL character");
            return -1;
        }
    }
    // The directory the program starts in, checked before any start (a hook
    // and the record included): a launch recorded is one that could start.
    const std::string directory = name_of(directory_text);
    if (!directory.empty()) {
        // The first check that fails sets the reason. Execute permission on a directory is the
        // right to enter it.
        struct stat info {};
        int why = 0;
        if (::stat(directory.c_str(), &info) != 0) why = errno;
        else if (!S_ISDIR(info.st_mode)) why = ENOTDIR;
        else if (::access(directory.c_str(), X_OK) != 0) why = errno;
        if (why != 0) {
            fail("Cannot start program " + in_quotes(argv[0]) + " in directory " + in_quotes(directory) + ": " +
                 std::strerror(why));
            return -1;
        }
    }
    // Set before the hook runs, so the hook can read it through Last_Command_Directory. A launch
    // that names no directory blanks the earlier value.
    st.last_directory = directory;
    // A hook takes the place of the start, and its status goes back unchanged. A negative one also
    // gets a message, with the system's text for a missing file.
    if (st.hook) {
        const int status = st.hook(argv, flags);
        if (status < 0) fail("Cannot start program " + in_quotes(argv[0]) + ": " + std::strerror(ENOENT));
        return status;
    }
    // When this variable is set, nothing is started: one JSON line is appended to the named file
    // and the call reports 0. For the arguments ls and -l with flags 0 the line is
    // {"call":"IOsCommand","argv":["ls","-l"],"flags":0}.
    const std::string record = IOsVariable("KESTREL_OS_RECORD");
    if (!record.empty()) {
        std::string line = "{\"call\":\"IOsCommand\",\"argv\":[";
        for (std::size_t i = 0; i < argv.size(); ++i) line += (i ? "," : "") + Json_String(argv[i]);
        line += "],\"flags\":" + std::to_string(flags);
        if (!directory.empty()) line += ",\"directory\":" + Json_String(directory);
        line += "}\n";
        std::FILE* f = std::fopen(record.c_str(), "a");
        const bool written = f && std::fputs(line.c_str(), f) >= 0;
        // Buffered text may fail to reach the file only at the close, so that result counts too.
        // The close is tested before the write result so that the file is closed even after a
        // failed write.
        if (!(f && std::fclose(f) == 0 && written)) {
            fail("Cannot record program " + in_quotes(argv[0]) + " in " + in_quotes(record) + " (KESTREL_OS_RECORD)");
            return -1;
        }
        return 0;
    }
    // The pointers borrow the strings of argv, which outlives the call. The list must end with a
    // null pointer.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    // Stays null when neither a redirect nor a directory is wanted; it then also tells the code
    // below that there is nothing to destroy.
    posix_spawn_file_actions_t* actions_p = nullptr;
    if (stdout_fd >= 0 || !directory.empty()) {
        ::posix_spawn_file_actions_init(&actions);
        actions_p = &actions;
    }
    if (stdout_fd >= 0) ::posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
    // The child enters the directory before it runs the program; the
    // caller's current directory is not touched (no chdir here, no race
    // with the caller's other threads).
    if (!directory.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    // posix_spawnp returns the error number itself, so the message is made from rc and not from
    // errno. A name without a slash is searched for on PATH.
    const int rc = ::posix_spawnp(&pid, args[0], actions_p, nullptr, args.data(), environ);
    if (actions_p) ::posix_spawn_file_actions_destroy(actions_p);
    if (rc != 0) {
        // The directory was there a moment ago; a failure names it too, as
        // the start may have failed on entering it.
        fail("Cannot start program " + in_quotes(argv[0]) +
             (directory.empty() ? std::string() : " in directory " + in_quotes(directory)) + ": " + std::strerror(rc));
        return -1;
    }
    if (!(flags & Os_Wait)) {
        // Kept for reap_finished at a later launch. The 0 says only that the program started, not
        // how it ended.
        st.running.push_back(pid);
        return 0;
    }
    int status = 0;
    // A copy, so that the pump may replace or remove itself while it runs.
    const Wait_Pump pump = st.pump;
    for (;;) {
        // Without a pump this blocks until the program ends. With one it returns 0 at once while
        // the program runs, and the loop pumps, sleeps and looks again. A signal that interrupts
        // the wait just repeats it.
        const pid_t r = ::waitpid(pid, &status, pump ? WNOHANG : 0);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            fail("Lost program " + in_quotes(argv[0]) + ": " + std::strerror(errno));
            return -1;
        }
        // While it runs, and once more after its end for what came since the last call.
        if (pump) pump();
        if (r == pid) break;
        std::this_thread::sleep_for(wait_pump_interval);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A program ended by a signal reports 128 plus its number, as shells do: signal 9 gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void Set_Command_Hook(Command_Hook hook) { os_state().hook = std::move(hook); }

std::string Last_Command_Directory() { return os_state().last_directory; }

// An empty pump brings back the blocking wait. A change made during a wait counts from the next
// launch, since the wait holds its own copy.
void Set_Wait_Pump(Wait_Pump pump) { os_state().pump = std::move(pump); }

std::string Json_String(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c >= 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Splits at spaces outside double quotes; the quotes are dropped and there is no escape character.
// The text a "b c"d "" gives three words: a, then b cd, then an empty one.
std::vector<std::string> Command_Words(std::string_view command) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, in_quotes = false;
    for (char c : command) {
        if (c == '"') {
            in_quotes = !in_quotes;
            // A quote alone begins a word, which is how "" yields an empty argument.
            in_word = true;
        } else if (c == ' ' && !in_quotes) {
            if (in_word) words.push_back(std::move(word));
            // A moved-from string has no specified content, so it is cleared before the next word.
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    // Keeps the last word, also when its closing quote is absent.
    if (in_word) words.push_back(std::move(word));
    return words;
}

std::string Os_System_Word() {
#if defined(_WIN32)
    return "WIND";
#elif defined(__linux__)
    return "LINU";
#elif defined(__APPLE__)
    return "MACO";
#else
    return "UNKN";
#endif
}

namespace {

bool is_executable_file(const std::string& path) {
    struct stat sb;
    // The regular-file test matters because directories usually carry execute permission as well.
    return ::stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string trimmed_text(std::string_view s) {
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

}  // namespace

std::string Find_On_Path(std::string_view name) {
    const std::string n(name);
    const std::string path = IOsVariable("PATH");
    std::size_t start = 0;
    // The test is <= so that an empty last entry is tried too. With "/bin:" the first round tries
    // /bin, then start is 5, equal to the size, and the empty entry stands for the current
    // directory.
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string candidate = end > start ? path.substr(start, end - start) : std::string(".");
        candidate += '/';
        candidate += n;
        if (is_executable_file(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

// Looks in the first directory, then on PATH, then in the suite directory, and returns an empty
// string if none has it. Directories are joined to the name as they are, so they must end in a
// slash, as the result of Executable_Directory does.
std::string Find_Suite_Program(std::string_view name, std::string_view first_directory,
                               std::string_view suite_directory) {
    const std::string n = trimmed_text(name);
    if (n.empty()) return {};
    // A name with a slash is already a path: it is checked as given and never searched for.
    if (n.find('/') != std::string::npos) return is_executable_file(n) ? n : std::string();
    const std::string own = trimmed_text(first_directory);
    if (!own.empty() && is_executable_file(own + n)) return own + n;
    if (std::string on_path = Find_On_Path(n); !on_path.empty()) return on_path;
    const std::string suite = trimmed_text(suite_directory);
    if (!suite.empty() && is_executable_file(suite + n)) return suite + n;
    return {};
}

std::string Executable_Directory() {
    std::error_code ec;
    // This link exists on Linux; where it cannot be read, the result is empty.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty() || !exe.has_parent_path()) return {};
    std::string dir = exe.parent_path().string();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// Gives size, year, month, day, hour, minute and second of the last change, in local time. All
// seven are zero on failure.
std::array<long long, 7> IOsFileInfo(std::string_view name) {
    auto& st = os_state();
    st.error.clear();
    std::array<long long, 7> info{};
    const std::string n = name_of(name);
    struct stat sb {};
    if (n.empty() || ::stat(n.c_str(), &sb) != 0) {
        // For a blank name stat was not called, so errno would be left from something else.
        fail("Cannot examine file " + in_quotes(n) + ": " + std::strerror(n.empty() ? ENOENT : errno));
        return info;
    }
    struct tm local {};
    const time_t t = sb.st_mtime;
    if (!::localtime_r(&t, &local)) {
        fail("Cannot examine file " + in_quotes(n) + ": its time is out of range");
        return info;
    }
    // The system counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    info = {static_cast<long long>(sb.st_size), local.tm_year + 1900LL, local.tm_mon + 1LL, local.tm_mday + 0LL,
            local.tm_hour + 0LL, local.tm_min + 0LL, local.tm_sec + 0LL};
    return info;
}

// An unset variable and an empty one look the same to the caller. The shared error is left alone,
// so IOsCommand can call this midway.
std::string IOsVariable(std::string_view name) {
    const std::string n = name_of(name);
    if (n.empty() || n.find('=') != std::string::npos) return {};
    const char* v = std::getenv(n.c_str());
    return v ? std::string(v) : std::string();
}

std::string IOsDirName() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    return ec ? std::string() : p.string();
}

// The change holds for the whole process: relative names and later launches without a directory of
// their own start from here.
bool IOsDirChange(std::string_view directory) {
    os_state().error.clear();
    const std::string d = name_of(directory);
    if (::chdir(d.c_str()) != 0) return fail("Cannot change to directory " + in_quotes(d) + ": " + std::strerror(errno));
    return true;
}

bool IOsDirMake(std::string_view directory) {
    os_state().error.clear();
    const std::string d = name_of(directory);
    if (d.empty()) return fail("Cannot create a directory: no name given");
    std::error_code ec;
    std::filesystem::create_directories(d, ec);
    // Success is judged by what exists now, so a directory that was already there counts as made.
    if (std::filesystem::is_directory(d)) return true;
    return fail("Cannot create directory " + in_quotes(d) + ": " + (ec ? ec.message() : std::string("not a directory")));
}

// Counts regular files only. No match gives 0, an unreadable directory -1, and a blank name means
// the current directory.
int IOsDirInfo(std::string_view directory, std::string_view pattern) {
    os_state().error.clear();
    std::string d = name_of(directory);
    if (d.empty()) d.push_back('.');
    const std::string pat = name_of(pattern);
    DIR* dir = ::opendir(d.c_str());
    if (!dir) {
        fail("Cannot read directory " + in_quotes(d) + ": " + std::strerror(errno));
        return -1;
    }
    int count = 0;
    while (const dirent* e = ::readdir(dir)) {
        // FNM_PERIOD makes a leading dot match only a dot in the pattern, so * passes over
        // .profile.
        if (::fnmatch(pat.c_str(), e->d_name, FNM_PERIOD) != 0) continue;
        struct stat sb;
        const std::string path = d + "/" + e->d_name;
        if (::stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode)) ++count;
    }
    ::closedir(dir);
    return count;
}

// Applies the same filter as IOsDirInfo. An empty list may mean no match or a failure; the shared
// error tells which.
std::vector<std::string> IOsDirEntries(std::string_view directory, std::string_view pattern) {
    os_state().error.clear();
    std::string d = name_of(directory);
    if (d.empty()) d.push_back('.');
    const std::string pat = name_of(pattern);
    std::vector<std::string> names;
    DIR* dir = ::opendir(d.c_str());
    if (!dir) {
        fail("Cannot read directory " + in_quotes(d) + ": " + std::strerror(errno));
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        if (::fnmatch(pat.c_str(), e->d_name, FNM_PERIOD) != 0) continue;
        struct stat sb;
        const std::string path = d + "/" + e->d_name;
        if (::stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode)) names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    // readdir promises no order. Sorting is by byte value, so B comes before a.
    std::sort(names.begin(), names.end());
    return names;
}

bool IOsCopyFile(std::string_view from, std::string_view to) {
    os_state().error.clear();
    const std::string src = name_of(from), dst = name_of(to);
    std::ifstream in(src, std::ios::binary);
    if (!in) return fail("Cannot copy file " + in_quotes(src) + ": it cannot be opened");
    // Written beside the target and renamed over it, so a failure keeps the old file.
    core::Replacement_File out;
    if (!out.open(dst)) return fail("Cannot copy to file " + in_quotes(dst) + ": it cannot be written");
    std::string chunk(1 << 16, '\0');
    // The last read is usually short and ends the loop, yet its bytes still count, hence gcount:
    // 70000 bytes arrive as 65536 and then 4464.
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        std::string part(chunk.data(), static_cast<std::size_t>(in.gcount()));
        out.write(part);
    }
    // Reaching the end also sets the fail bit, so only bad() shows a read error. It is tested
    // first, so after one the commit is not attempted.
    if (in.bad() || !out.commit())
        return fail("Cannot copy file " + in_quotes(src) + " to " + in_quotes(dst) + ": write failed");
    return true;
}

bool IOsDeleteFile(std::string_view name) {
    os_state().error.clear();
    const std::string n = name_of(name);
    struct stat sb;
    // stat follows links while unlink removes the link itself, so a link to a directory is
    // refused, and one whose target is gone can still be deleted.
    if (::stat(n.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode))
        return fail("Cannot delete file " + in_quotes(n) + ": it is a directory");
    if (::unlink(n.c_str()) != 0) return fail("Cannot delete file " + in_quotes(n) + ": " + std::strerror(errno));
    return true;
}

char Path_Separator() noexcept { return '/'; }

void Install_Command_Runner() {
    core::Set_Command_Runner([](std::string_view command_line, const std::vector<std::string>& arguments,
                                int stdout_fd, std::string& error) {
        std::vector<std::string> argv = Command_Words(command_line);
        // The extra arguments are added after the split, so spaces and quotes inside them stay as
        // they are.
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const int status = IOsCommand(argv, Os_Wait, stdout_fd);
        if (status < 0) error = Os_Error().message;
        return status;
    });
}

namespace {
// Installed whenever this file is part of the program.
[[maybe_unused]] const bool command_runner_installed = (Install_Command_Runner(), true);
}  // namespace

}  // namespace kestrel::gui
