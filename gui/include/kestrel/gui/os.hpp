// SPDX-License-Identifier: GPL-3.0-or-later
// Operating-system services of the GUI layer: process launch from an argument
// vector (never through a shell), environment variables, directories, file
// copy and delete, the path separator. No GUI toolkit: console programs use
// it too. Depends on lib/core.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/error_state.hpp"

namespace kestrel::gui {

// The layer's operating-system error: set by a failed call below, cleared on
// entry of each, tested by the caller.
core::Module_Error_State& Os_Error();

// Launch flags of IOsCommand (bits): Os_Hide asks for no window (nothing to
// do on this system), Os_Wait waits until the program has ended.
inline constexpr int Os_Hide = 1;
inline constexpr int Os_Wait = 2;

// Starts argv[0], found along PATH when it holds no '/', with the arguments
// argv[1..] exactly as given (blanks, quotes and shell characters included),
// in the current directory. Without Os_Wait returns 0 once started; with it
// returns the program's exit status (128 + the signal number when a signal
// ended it). Returns -1 and sets Os_Error when it cannot be started.
// With Os_Wait and a wait pump set (Set_Wait_Pump), the wait calls the pump
// about every 20 ms while the program runs and once more after it has ended;
// without one it blocks until the program ends.
// stdout_fd >= 0: the program's standard output goes to that open descriptor
// (the caller keeps and closes it); otherwise it inherits the caller's.
// directory (blank: the caller's current directory) is the directory the
// program starts in; the caller's own stays as it is. The program is
// entered there first, so a relative program name holding a '/' (and a
// relative entry of PATH) is taken from that directory. A directory that
// does not exist (or is no directory, or cannot be entered) fails the start
// after the checks of argv and before anything is started: -1 and Os_Error
//   Cannot start program "NAME" in directory "DIR": No such file or directory
// also under a command hook and KESTREL_OS_RECORD, so that a recorded launch
// is one that could have started.
int IOsCommand(const std::vector<std::string>& argv, int flags = 0, int stdout_fd = -1,
               std::string_view directory = {});

// The directory of the last IOsCommand that passed its checks (blank when it
// named none), for tests of programs through a command hook, whose function
// sees only the argument vector and the flags.
std::string Last_Command_Directory();

// Launch recording, for tests of programs that start other programs. While a
// hook is set, IOsCommand checks argv as ever (an empty program name or a
// NUL character is still refused) and then calls the hook in place of
// starting anything, returning what the hook returns; a negative return is
// a failed start: Os_Error then reads 'Cannot start program "NAME": No such
// file or directory', as for a program that is not installed. An empty
// function removes the hook.
// Without a hook, when the environment variable KESTREL_OS_RECORD names a
// file, every IOsCommand (argv checked as above) appends one line
//   {"call":"IOsCommand","argv":["xdg-open","a b.pdf"],"flags":0}
// (texts through Json_String) to that file, starts nothing and returns 0; a
// launch in a directory ends its line with ,"directory":"DIR" (only then):
//   {"call":"IOsCommand","argv":["mergix","ni3"],"flags":2,"directory":"/runs/ni3"}
using Command_Hook = std::function<int(const std::vector<std::string>& argv, int flags)>;
void Set_Command_Hook(Command_Hook hook);

// The wait pump: what a windowed program does while IOsCommand waits for a
// program it started (the GUI layer sets one that keeps the windows painted
// and drops the user's actions). It is not called when nothing was started
// (a command hook, KESTREL_OS_RECORD, a failed start). An empty function
// removes it.
using Wait_Pump = std::function<void()>;
void Set_Wait_Pump(Wait_Pump pump);

// Writes a text as a JSON string (quotes included): '"', '\' and control
// characters escaped, bytes above 127 as \u00XX so that any byte string gives
// valid JSON.
std::string Json_String(std::string_view text);

// Splits a command text into words for IOsCommand: words are separated by
// blanks; a double-quoted part, blanks included, belongs to its word and the
// quotes are dropped. No other character is special.
std::vector<std::string> Command_Words(std::string_view command);

// The first executable file named name in the directories of PATH (an
// empty entry is the current directory); empty when there is none.
std::string Find_On_Path(std::string_view name);

// Finds a program of the suite as its programs find each other: a name
// holding a '/' as it stands (when it is an executable file); otherwise in
// first_directory (the directory of the running program, so that programs
// built together find each other without KESTREL or PATH), then along PATH,
// then in suite_directory (KESTREL). The directories end with their separator
// or are empty (not searched). Empty when the program is found nowhere.
std::string Find_Suite_Program(std::string_view name, std::string_view first_directory,
                               std::string_view suite_directory);

// The directory of the running executable with its trailing '/', empty when
// the system does not tell.
std::string Executable_Directory();

// The value of an environment variable, empty when it is not set.
std::string IOsVariable(std::string_view name);

// The word of the operating system the program runs on: "WIND", "LINU",
// "MACO", or "UNKN" for any other.
std::string Os_System_Word();

// The current directory (without a trailing separator, except for "/").
std::string IOsDirName();

// Makes a directory current; false and Os_Error when it cannot.
bool IOsDirChange(std::string_view directory);

// Creates a directory and any missing parents; true when it exists afterwards.
bool IOsDirMake(std::string_view directory);

// The number of regular files of a directory (blank: the current one) whose
// names match a wildcard pattern ('*', '?', '[...]'); -1 and Os_Error when
// the directory cannot be read.
int IOsDirInfo(std::string_view directory, std::string_view pattern);

// The names (without the directory) of the regular files of a directory
// (blank: the current one) that match a wildcard pattern as IOsDirInfo
// counts them, in byte order of the names, so that a listing does not
// depend on the file system's order. Empty and Os_Error when the directory
// cannot be read.
std::vector<std::string> IOsDirEntries(std::string_view directory, std::string_view pattern);

// The size in bytes of a file and its last modification time in the
// system's local time, as 7 integers: size, year, month (1-12), day, hour,
// minute, second. All zero, with Os_Error set, when the file does not exist
// or cannot be examined.
std::array<long long, 7> IOsFileInfo(std::string_view name);

// Copies a file, replacing an existing target; false and Os_Error on failure
// (the target is then left as it was).
bool IOsCopyFile(std::string_view from, std::string_view to);

// Deletes a file; false and Os_Error when it cannot (a missing file included).
bool IOsDeleteFile(std::string_view name);

// The directory separator of the system.
// Installs this layer's launch as lib/core's command runner, through which
// the library starts outside programs (the archiver of compressed numors).
// Done when the program starts; a program may call it to be sure.
void Install_Command_Runner();

char Path_Separator() noexcept;

}  // namespace kestrel::gui
