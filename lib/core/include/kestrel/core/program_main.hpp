// SPDX-License-Identifier: GPL-3.0-or-later
// The scaffold of every program's main routine: an exception that no routine
// caught (memory exhausted, std::bad_alloc, above all) ends the program with
// a message naming the program and the cause, the replacement files in
// progress removed so that the files of an earlier run stay as they were, and
// a non-zero status; never an abort nor a half-written file committed by the
// normal end. Depends on replacement_file only.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace kestrel::core {

// A resource the system refused under one of its limits (a thread that
// cannot start: no memory for its stack, or the process limit): its text is
// the cause the end names, not an internal error.
class Resource_Limit_Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The status of a program ended by an exception no routine caught.
inline constexpr int Uncaught_Exception_Status = 1;

// The message of such an end, for an exception (none: an end without one):
// "<program>: out of memory: ..." for std::bad_alloc, the exception's own
// text for the others.
std::string Uncaught_Exception_Text(const char* program, std::exception_ptr e);

// Writes that message to standard error after the lines standard output
// holds, removes the live temporaries and ends the process at once (no exit
// handler runs, so no unit commits a half-written file).
[[noreturn]] void End_On_Uncaught_Exception(const char* program, std::exception_ptr e) noexcept;

// Makes the end above the program's terminate handler, for exceptions that
// leave a thread, a noexcept routine or a window's event loop. program must
// live as long as the program (a string literal).
void Install_Uncaught_Exception_End(const char* program) noexcept;

// Runs body, a program's main routine returning its status, under that end.
template <class Body>
int Program_Main(const char* program, Body&& body) noexcept {
    Install_Uncaught_Exception_End(program);
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        End_On_Uncaught_Exception(program, std::current_exception());
    }
}

}  // namespace kestrel::core
