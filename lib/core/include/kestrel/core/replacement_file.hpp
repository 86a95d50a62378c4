// SPDX-License-Identifier: GPL-3.0-or-later
// A binary output file that replaces its target only when complete: the bytes
// go to a temporary beside the target (same directory, so the rename is
// atomic) and commit() renames it over the target; a failure anywhere, or
// destruction without commit, removes the temporary and leaves an old file as
// it was. The unit layer makes its temporaries the same way. A target that
// exists but is no regular file (a device such as /dev/null, a pipe) is
// written in place: renaming over it would replace the device by a file. A
// symbolic link keeps pointing where it did: the file it names is replaced.
// Depends on nothing else in lib/core.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kestrel::core {

// A temporary file beside target, opened with fdopen mode, with permissions
// mode (those of the file it will replace); nullptr when none can be made.
std::FILE* make_temp_beside(const std::string& target, std::string& temp_name, mode_t mode,
                            const char* fdopen_mode = "w+");

// The temporaries made by make_temp_beside that are neither renamed nor
// removed yet are listed (up to 32) so that a program stopped by a signal can
// remove them: remove_live_temporaries is async-signal-safe (it only unlinks
// names held in a fixed table) and may run on any thread (a lock-free flag
// keeps it from reading an entry another thread is changing).
// forget_temporary drops a name from the list once it has been renamed or
// removed.
void forget_temporary(const std::string& temp_name) noexcept;
void remove_live_temporaries() noexcept;

// The path a replacement of name is renamed onto: the file a symbolic link
// resolves to (the link itself stays), otherwise name.
std::string replacement_target(const std::string& name);

class Replacement_File {
public:
    Replacement_File() = default;
    Replacement_File(const Replacement_File&) = delete;
    Replacement_File& operator=(const Replacement_File&) = delete;
    ~Replacement_File();

    // Creates the temporary for target name; false when the target cannot be
    // created or replaced (a directory of that name, a file not writable, no
    // temporary possible in its directory, a NUL in the name).
    bool open(std::string name);

    // Appends the bytes and empties the buffer; a failure shows at commit.
    void write(std::string& bytes);

    // Whether a write so far has failed (nothing is closed or renamed).
    bool write_failed() const noexcept;

    // Closes the temporary and renames it over the target; false when a
    // write, the close or the rename failed (the target is then untouched).
    bool commit();

    const std::string& name() const noexcept { return name_; }

    // Why open or commit failed, for a message that names the file: the
    // system's reason ("No space left on device"), preceded by the
    // directory when it is the cause ("the directory /data/ro cannot be
    // written: Permission denied"); empty while nothing failed.
    const std::string& error() const noexcept { return error_; }

private:
    // Records the reason of a failure from errno (and the directory when
    // the temporary beside the target could not be made).
    void fail_with(int err, bool directory);

    std::string error_;
    std::string name_;
    std::string target_;
    std::string temp_;
    bool in_place_ = false;
    std::FILE* fp_ = nullptr;
    bool failed_ = false;
};

}  // namespace kestrel::core
