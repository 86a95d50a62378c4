// SPDX-License-Identifier: GPL-3.0-or-later
// The unit table on POSIX stdio. An existing file that a unit would overwrite
// is never written in place: the first write copies the part kept (the bytes
// before the current position, as a sequential write ends the file there) to
// a temporary file beside it, and the close renames that over the original.
#include "kestrel/core/units.hpp"

#include "kestrel/core/replacement_file.hpp"

#include "kestrel/core/fixed_text.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace kestrel::core {

namespace {

enum class Last_Op { None, Read, Write };

struct Unit_Entry {
    std::FILE* fp = nullptr;
    bool connected = false;
    bool standard = false;  // connected to a standard stream, never fclose'd
    bool can_read = false;
    bool can_write = false;
    bool append = false;
    bool scratch = false;
    // The file exists and has not been written yet: fp (possibly null for a
    // write-only unit) reads the original; the first write moves to a temporary.
    bool deferred = false;
    // The unit writes to temp_name, to be renamed over name when closed.
    bool pending = false;
    Last_Op last = Last_Op::None;
    std::string name;
    std::string temp_name;
    std::string target;  // what temp_name replaces: name, or the file a link names
    char* line_buf = nullptr;  // getline's buffer, kept between reads
    std::size_t line_cap = 0;
    // Where the last records read began, newest last, for a backspace.
    std::array<long long, 8> record_starts{};
    int record_start_count = 0;
    // The position of a regular file that is being read, counted from the
    // position the system last gave by the bytes each read took; -1 when it
    // must be asked for (after an open, a seek, a write or a read error).
    long long read_position = -1;
    // Whether fp is a regular file, whose position can be counted: -1 not
    // yet known, 0 no (a pipe or device is asked for it at every record).
    int counted = -1;

    Unit_Entry() = default;
    Unit_Entry(const Unit_Entry&) = delete;
    Unit_Entry& operator=(const Unit_Entry&) = delete;
    ~Unit_Entry() { std::free(line_buf); }
};

struct Unit_Table_State {
    std::array<Unit_Entry, Max_Unit_Number + 1> units;
    std::string last_error;
};

void connect_standard(Unit_Entry& e, int unit) {
    e.connected = true;
    e.standard = true;
    e.scratch = e.append = e.deferred = e.pending = false;
    e.last = Last_Op::None;
    e.name.clear();
    e.temp_name.clear();
    if (unit == Stdin_Unit) {
        e.fp = stdin;
        e.can_read = true;
        e.can_write = false;
    } else {
        e.fp = unit == Stdout_Unit ? stdout : stderr;
        e.can_read = false;
        e.can_write = true;
    }
}

void at_exit_close_units() { close_all_units(); }

Unit_Table_State& unit_table() {
    static Unit_Table_State state;
    // Registered after the state is built, so it runs before the state's
    // destruction at normal program end.
    static const bool registered = [] {
        for (int u : {Stderr_Unit, Stdin_Unit, Stdout_Unit}) connect_standard(state.units[u], u);
        std::atexit(at_exit_close_units);
        return true;
    }();
    (void)registered;
    return state;
}

bool valid_unit(int unit) noexcept { return unit >= 0 && unit <= Max_Unit_Number; }

int fail(int status, std::string text) {
    unit_table().last_error = std::move(text);
    return status;
}

int fail_unit(int unit) {
    return fail(Iostat_Bad_Unit,
                "Unit number " + std::to_string(unit) + " is outside 0.." +
                    std::to_string(Max_Unit_Number));
}

// The file name as the system sees it: trailing blanks dropped. Empty when the
// name is blank or holds a NUL (which no system name can).
std::string system_name(std::string_view file) {
    std::string_view t = trim_right(file);
    if (t.find('\0') != std::string_view::npos) return {};
    return std::string(t);
}

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

std::string open_error(std::string_view name, std::string_view cause) {
    return "Cannot open file " + quoted(name) + ": " + std::string(cause);
}

mode_t mode_of(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) return st.st_mode;
    return 0644;
}

void reset_entry(Unit_Entry& e) {
    e.fp = nullptr;
    e.connected = e.standard = e.can_read = e.can_write = false;
    e.append = e.scratch = e.deferred = e.pending = false;
    e.last = Last_Op::None;
    e.name.clear();
    e.temp_name.clear();
    e.target.clear();
    e.record_start_count = 0;
    e.read_position = -1;
    e.counted = -1;
}

// Moves a deferred unit onto a temporary holding the original's first bytes
// up to the current position; falls back to writing in place when no
// temporary can be made beside the file (a read-only directory).
int materialise(Unit_Entry& e) {
    long long pos = 0;
    if (e.fp) {
        off_t p = ::ftello(e.fp);
        if (p < 0) return fail(Iostat_Io_Error, "Cannot position file " + quoted(e.name) + ": " + std::strerror(errno));
        pos = p;
    }
    std::string temp;
    std::FILE* out = make_temp_beside(e.target, temp, mode_of(e.name));
    if (!out) {
        std::FILE* in_place = std::fopen(e.name.c_str(), "r+");
        if (!in_place || ::ftruncate(::fileno(in_place), static_cast<off_t>(pos)) != 0 ||
            ::fseeko(in_place, static_cast<off_t>(pos), SEEK_SET) != 0) {
            int err = errno;
            if (in_place) std::fclose(in_place);
            return fail(Iostat_Io_Error, "Cannot write file " + quoted(e.name) + ": " + std::strerror(err));
        }
        if (e.fp) std::fclose(e.fp);
        e.fp = in_place;
        e.read_position = -1;
        e.counted = -1;
        e.deferred = false;
        e.last = Last_Op::None;
        return 0;
    }
    bool ok = true;
    if (pos > 0) {
        std::FILE* in = std::fopen(e.name.c_str(), "rb");
        ok = in != nullptr;
        char buf[65536];
        long long left = pos;
        while (ok && left > 0) {
            std::size_t want = left < static_cast<long long>(sizeof buf) ? static_cast<std::size_t>(left) : sizeof buf;
            std::size_t got = std::fread(buf, 1, want, in);
            if (got == 0 || std::fwrite(buf, 1, got, out) != got) ok = false;
            left -= static_cast<long long>(got);
        }
        if (in) std::fclose(in);
    }
    if (!ok) {
        std::fclose(out);
        ::unlink(temp.c_str());
        forget_temporary(temp);
        return fail(Iostat_Io_Error, "Cannot copy file " + quoted(e.name) + " to a temporary file");
    }
    if (e.fp) std::fclose(e.fp);
    e.fp = out;
    e.read_position = -1;
    e.counted = -1;
    e.temp_name = std::move(temp);
    e.deferred = false;
    e.pending = true;
    e.last = Last_Op::Write;  // at the end of what was copied: nothing to cut
    return 0;
}

// The end of an open: the message (when asked) of a failure; a success
// clears the last error.
int finish_open(int status, std::string* message) {
    auto& tab = unit_table();
    if (message) *message = status == 0 ? std::string() : tab.last_error;
    if (status == 0) tab.last_error.clear();
    return status;
}

}  // namespace

const std::string& unit_last_error() { return unit_table().last_error; }

bool file_exists(std::string_view path) {
    std::string name = system_name(path);
    if (name.empty()) return false;
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool directory_exists(std::string_view path) {
    std::string name = system_name(path);
    if (name.empty()) return false;
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int unit_open(int unit, std::string_view file, Open_Status status, Open_Action action,
              std::string* message) {
    auto& tab = unit_table();
    auto finish = [&](int st) { return finish_open(st, message); };
    if (!valid_unit(unit)) return finish(fail_unit(unit));
    if (tab.units[unit].connected && !tab.units[unit].standard) unit_close(unit, true);
    Unit_Entry& e = tab.units[unit];

    const bool can_read = action == Open_Action::Read || action == Open_Action::Read_Write ||
                          action == Open_Action::Append;
    const bool can_write = action != Open_Action::Read;
    const bool append = action == Open_Action::Append;

    if (status == Open_Status::Scratch) {
        std::FILE* fp = std::tmpfile();
        if (!fp) return finish(fail(Iostat_Open_Failed, open_error("(scratch)", std::strerror(errno))));
        reset_entry(e);
        e.fp = fp;
        e.connected = true;
        e.scratch = true;
        e.can_read = can_read;
        e.can_write = can_write;
        e.append = append;
        return finish(0);
    }

    std::string name = system_name(file);
    if (name.empty()) return finish(fail(Iostat_Open_Failed, open_error(file, "no valid file name")));
    struct stat st {};
    const bool exists = ::stat(name.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return finish(fail(Iostat_Open_Failed, open_error(name, "it is a directory")));
    if (status == Open_Status::Old && !exists)
        return finish(fail(Iostat_Not_Found, open_error(name, "the file does not exist")));
    if (status == Open_Status::New && exists)
        return finish(fail(Iostat_Exists, open_error(name, "the file already exists")));
    if (exists && can_write && ::access(name.c_str(), W_OK) != 0)
        return finish(fail(Iostat_Open_Failed, open_error(name, std::strerror(errno))));

    std::FILE* fp = nullptr;
    std::string temp;
    bool deferred = false;
    bool pending = false;
    const std::string target = exists ? replacement_target(name) : name;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or pipe is read and written in place.
        fp = std::fopen(name.c_str(), !can_write ? "r" : append ? "a+" : can_read ? "r+" : "w");
        if (!fp) return finish(fail(Iostat_Open_Failed, open_error(name, std::strerror(errno))));
    } else if (!exists) {
        fp = std::fopen(name.c_str(), append ? "a+" : "w+");
        if (!fp) return finish(fail(Iostat_Open_Failed, open_error(name, std::strerror(errno))));
    } else if (status == Open_Status::Replace) {
        fp = make_temp_beside(target, temp, st.st_mode);
        pending = fp != nullptr;
        if (!fp) fp = std::fopen(name.c_str(), append ? "a+" : "w+");  // no temporary possible here
        if (!fp) return finish(fail(Iostat_Open_Failed, open_error(name, std::strerror(errno))));
    } else if (append) {
        // Appending keeps what is there; only the new records are at risk.
        fp = std::fopen(name.c_str(), "a+");
        if (!fp) return finish(fail(Iostat_Open_Failed, open_error(name, std::strerror(errno))));
    } else {
        deferred = can_write;
        if (can_read) {
            fp = std::fopen(name.c_str(), "r");
            if (!fp) return finish(fail(Iostat_Open_Failed, open_error(name, std::strerror(errno))));
        }
    }
    reset_entry(e);
    e.fp = fp;
    e.connected = true;
    e.can_read = can_read;
    e.can_write = can_write;
    e.append = append;
    e.deferred = deferred;
    e.pending = pending;
    e.name = std::move(name);
    e.temp_name = std::move(temp);
    e.target = target;
    return finish(0);
}

int unit_close(int unit, bool keep) {
    if (!valid_unit(unit)) return fail_unit(unit);
    auto& tab = unit_table();
    Unit_Entry& e = tab.units[unit];
    if (!e.connected) return 0;
    if (e.standard) {
        std::fflush(e.fp);
        return 0;
    }
    int status = 0;
    if (e.fp) {
        const bool write_failed = std::ferror(e.fp) != 0;
        if (std::fclose(e.fp) != 0 || write_failed)
            status = fail(Iostat_Io_Error, "Error writing file " + quoted(e.name.empty() ? "(scratch)" : e.name));
    }
    if (e.scratch) {
        // tmpfile() removes itself.
    } else if (e.pending) {
        if (keep && status == 0) {
            if (std::rename(e.temp_name.c_str(), e.target.c_str()) != 0) {
                status = fail(Iostat_Commit_Failed, "Cannot replace file " + quoted(e.name) + ": " +
                                                        std::strerror(errno));
                ::unlink(e.temp_name.c_str());
            }
        } else {
            // A failed or discarded replacement leaves the old file as it was.
            ::unlink(e.temp_name.c_str());
        }
        forget_temporary(e.temp_name);
    } else if (!keep) {
        // Only a regular file is deleted: never a device or pipe written in place.
        struct stat st {};
        if (::lstat(e.name.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
            ::unlink(e.name.c_str());
    }
    reset_entry(e);
    if (unit == Stderr_Unit || unit == Stdin_Unit || unit == Stdout_Unit) connect_standard(e, unit);
    return status;
}

int unit_close_unrenamed(int unit, std::string& temp, std::string& target) {
    temp.clear();
    target.clear();
    if (!valid_unit(unit)) return fail_unit(unit);
    Unit_Entry& e = unit_table().units[unit];
    if (!e.connected || e.standard || e.scratch || !e.pending) return unit_close(unit);
    int status = 0;
    if (e.fp) {
        const bool write_failed = std::ferror(e.fp) != 0;
        if (std::fclose(e.fp) != 0 || write_failed)
            status = fail(Iostat_Io_Error, "Error writing file " + quoted(e.name));
    }
    if (status == 0) {
        temp = e.temp_name;
        target = e.target;
    } else {
        ::unlink(e.temp_name.c_str());
        forget_temporary(e.temp_name);
    }
    reset_entry(e);
    return status;
}

int unit_open_staged(int unit, std::string_view file, std::string* message) {
    auto& tab = unit_table();
    auto finish = [&](int st) { return finish_open(st, message); };
    if (!valid_unit(unit)) return finish(fail_unit(unit));
    const std::string name = system_name(file);
    struct stat st {};
    // An existing file is replaced through a temporary by the ordinary open.
    if (name.empty() || ::stat(name.c_str(), &st) == 0)
        return unit_open(unit, file, Open_Status::Replace, Open_Action::Write, message);
    if (tab.units[unit].connected && !tab.units[unit].standard) unit_close(unit, true);
    std::string temp;
    std::FILE* fp = make_temp_beside(name, temp, 0644);
    if (!fp) return finish(fail(Iostat_Open_Failed, open_error(name, "no temporary file can be made beside it")));
    Unit_Entry& e = tab.units[unit];
    reset_entry(e);
    e.fp = fp;
    e.connected = true;
    e.can_write = true;
    e.pending = true;
    e.name = name;
    e.target = name;
    e.temp_name = std::move(temp);
    return finish(0);
}

std::string unit_temp_name(int unit) {
    if (!valid_unit(unit)) return {};
    const Unit_Entry& e = unit_table().units[unit];
    return e.connected && e.pending ? e.temp_name : std::string();
}

bool unit_is_open(int unit) {
    if (!valid_unit(unit)) return false;
    return unit_table().units[unit].connected;
}

std::string unit_file_name(int unit) {
    if (!valid_unit(unit)) return {};
    const Unit_Entry& e = unit_table().units[unit];
    return e.connected ? e.name : std::string();
}

namespace {

// Reads one record into the unit's line buffer; data and len give it without
// its line end.
int read_raw(int unit, const char*& data, std::size_t& len) {
    if (!valid_unit(unit)) return fail_unit(unit);
    Unit_Entry& e = unit_table().units[unit];
    if (!e.connected)
        return fail(Iostat_Not_Connected, "Unit " + std::to_string(unit) + " is not connected");
    if (!e.can_read)
        return fail(Iostat_Wrong_Direction, "Unit " + std::to_string(unit) + " is not open for reading");
    if (!e.fp) return Iostat_End;
    if (e.last == Last_Op::Write) {
        // Stdio needs a seek between a write and a read on an update stream.
        if (std::fflush(e.fp) != 0 || ::fseeko(e.fp, 0, SEEK_CUR) != 0)
            return fail(Iostat_Io_Error, "Cannot read file " + quoted(e.name) + ": " + std::strerror(errno));
    }
    e.last = Last_Op::Read;
    if (!e.standard) {
        // A backspace returns to where this record begins. The system is asked
        // for the position once, after which the bytes each read takes from a
        // regular file count it on: one system call per file, not per record.
        long long start = e.read_position;
        if (start < 0) {
            start = ::ftello(e.fp);
            if (e.counted < 0) {
                struct stat st {};
                e.counted = ::fstat(::fileno(e.fp), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
            }
            if (e.counted == 1) e.read_position = start;  // stays -1 when ftello failed
        }
        if (start >= 0) {
            if (e.record_start_count == static_cast<int>(e.record_starts.size())) {
                for (std::size_t i = 1; i < e.record_starts.size(); ++i) e.record_starts[i - 1] = e.record_starts[i];
                --e.record_start_count;
            }
            e.record_starts[static_cast<std::size_t>(e.record_start_count++)] = start;
        }
    }
    errno = 0;
    ssize_t n = ::getline(&e.line_buf, &e.line_cap, e.fp);
    if (e.read_position >= 0) {
        // The end of the file leaves the position where it is; after a read
        // error it is asked for again.
        if (std::ferror(e.fp)) e.read_position = -1;
        else if (n > 0) e.read_position += n;
    }
    if (n < 0) {
        if (std::ferror(e.fp)) {
            const int err = errno ? errno : EIO;
            std::clearerr(e.fp);
            return fail(Iostat_Io_Error, "Cannot read file " + quoted(e.name) + ": " + std::strerror(err));
        }
        return Iostat_End;
    }
    len = static_cast<std::size_t>(n);
    if (len > 0 && e.line_buf[len - 1] == '\n') {
        --len;
        if (len > 0 && e.line_buf[len - 1] == '\r') --len;
    }
    data = e.line_buf;
    return 0;
}

}  // namespace

int unit_read_line(int unit, std::string& line) {
    const char* data = nullptr;
    std::size_t len = 0;
    const int status = read_raw(unit, data, len);
    if (status == 0) line.assign(data, len);
    return status;
}

int unit_read_record(int unit, std::string& buffer) {
    const char* data = nullptr;
    std::size_t len = 0;
    const int status = read_raw(unit, data, len);
    if (status == 0) assign_fixed(buffer, std::string_view(data, len));
    return status;
}

int unit_write_record(int unit, std::string_view record) {
    if (!valid_unit(unit)) return fail_unit(unit);
    Unit_Entry& e = unit_table().units[unit];
    if (!e.connected)
        return fail(Iostat_Not_Connected, "Unit " + std::to_string(unit) + " is not connected");
    if (!e.can_write)
        return fail(Iostat_Wrong_Direction, "Unit " + std::to_string(unit) + " is not open for writing");
    e.record_start_count = 0;  // a write ends what a backspace could return to
    e.read_position = -1;      // and moves the stream: asked for at the next read
    if (e.deferred) {
        if (int st = materialise(e); st != 0) return st;
    }
    if (e.last == Last_Op::Read) {
        if (::fseeko(e.fp, 0, SEEK_CUR) != 0)
            return fail(Iostat_Io_Error, "Cannot write file " + quoted(e.name) + ": " + std::strerror(errno));
    }
    if (e.last != Last_Op::Write && !e.append && !e.standard) {
        // A sequential write ends the file after the record: drop the rest.
        off_t pos = ::ftello(e.fp);
        if (pos >= 0 && std::fflush(e.fp) == 0) {
            struct stat st {};
            if (::fstat(::fileno(e.fp), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > pos)
                if (::ftruncate(::fileno(e.fp), pos) != 0)
                    return fail(Iostat_Io_Error, "Cannot write file " + quoted(e.name) + ": " + std::strerror(errno));
        }
    }
    e.last = Last_Op::Write;
    if ((!record.empty() && std::fwrite(record.data(), 1, record.size(), e.fp) != record.size()) ||
        std::fputc('\n', e.fp) == EOF)
        return fail(Iostat_Io_Error, "Cannot write file " + quoted(e.name) + ": " + std::strerror(errno));
    return 0;
}

int unit_rewind(int unit) {
    if (!valid_unit(unit)) return fail_unit(unit);
    Unit_Entry& e = unit_table().units[unit];
    if (!e.connected)
        return fail(Iostat_Not_Connected, "Unit " + std::to_string(unit) + " is not connected");
    if (!e.fp) return 0;  // a deferred write-only unit is at its start
    std::fflush(e.fp);
    if (::fseeko(e.fp, 0, SEEK_SET) != 0) {
        std::clearerr(e.fp);
        return fail(Iostat_Io_Error, "Cannot rewind unit " + std::to_string(unit));
    }
    std::clearerr(e.fp);
    e.last = Last_Op::None;
    e.record_start_count = 0;
    e.read_position = e.counted == 1 ? 0 : -1;
    return 0;
}

int unit_backspace(int unit) {
    if (!valid_unit(unit)) return fail_unit(unit);
    Unit_Entry& e = unit_table().units[unit];
    if (!e.connected)
        return fail(Iostat_Not_Connected, "Unit " + std::to_string(unit) + " is not connected");
    if (!e.fp || e.last != Last_Op::Read || e.record_start_count == 0)
        return fail(Iostat_Io_Error, "Cannot backspace unit " + std::to_string(unit));
    const long long start = e.record_starts[static_cast<std::size_t>(--e.record_start_count)];
    std::clearerr(e.fp);
    e.read_position = -1;
    if (::fseeko(e.fp, static_cast<off_t>(start), SEEK_SET) != 0)
        return fail(Iostat_Io_Error, "Cannot backspace unit " + std::to_string(unit));
    if (e.counted == 1) e.read_position = start;
    return 0;
}

int unit_flush(int unit) {
    if (!valid_unit(unit)) return fail_unit(unit);
    Unit_Entry& e = unit_table().units[unit];
    if (!e.connected)
        return fail(Iostat_Not_Connected, "Unit " + std::to_string(unit) + " is not connected");
    e.read_position = -1;
    if (e.fp && std::fflush(e.fp) != 0)
        return fail(Iostat_Io_Error, "Cannot write file " + quoted(e.name) + ": " + std::strerror(errno));
    return 0;
}

void close_all_units() {
    for (int u = 0; u <= Max_Unit_Number; ++u) unit_close(u, true);
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace kestrel::core
