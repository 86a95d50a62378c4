// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/program_main.hpp"

#include <cstdio>
#include <cstring>
#include <new>  // for std::bad_alloc
#include <stdexcept>

#include <unistd.h>

#include "kestrel/core/replacement_file.hpp"

namespace kestrel::core {

namespace {

const char* volatile program_name = "program";

// Calls write(2) directly, so it needs neither memory nor a stdio buffer. After a short write of
// 10 of 30 bytes, text moves on by 10 and n is 20; an error or a zero return ends it silently.
void write_all(const char* text, std::size_t n) noexcept {
    while (n > 0) {
        const ssize_t w = ::write(STDERR_FILENO, text, n);
        if (w <= 0) return;
        text += w;
        n -= static_cast<std::size_t>(w);
    }
}

// std::terminate can also run with no exception in flight; the pointer is then null and the text
// keeps its default cause.
[[noreturn]] void terminate_handler() noexcept { End_On_Uncaught_Exception(program_name, std::current_exception()); }

}  // namespace

std::string Uncaught_Exception_Text(const char* program, std::exception_ptr e) {
    const std::string kept = ": the run is stopped, the files it was writing are removed and the files of "
                             "earlier runs are left as they were";
    std::string cause = "an error no routine caught";
    if (e) {
        try {
            // Rethrowing recovers the type. Handlers are tried in order, so the two standard
            // memory errors must stay above std::exception, their base.
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            cause = "out of memory (the job needs more memory than the system gives it)";
        } catch (const std::length_error&) {
            cause = "out of memory (a table of the job would exceed the largest size)";
        } catch (const Resource_Limit_Error& x) {
            cause = x.what();
        } catch (const std::exception& x) {
            cause = std::string("internal error (") + x.what() + ")";
        } catch (...) {
        }
    }
    return std::string(program) + ": " + cause + kept + "\n";
}

void End_On_Uncaught_Exception(const char* program, std::exception_ptr e) noexcept {
    // The temporaries go first: whatever happens to the message, no
    // half-written file is left.
    remove_live_temporaries();
    // _exit below flushes no stdio buffers, so pending standard output would be lost without this.
    std::fflush(stdout);
    try {
        const std::string text = Uncaught_Exception_Text(program, e);
        write_all(text.data(), text.size());
    } catch (...) {
        // Building the string can itself throw when memory is short; this path allocates nothing.
        static const char fallback[] = ": out of memory: the run is stopped, the files of earlier runs are left as they were\n";
        write_all(program, std::strlen(program));
        write_all(fallback, sizeof fallback - 1);
    }
    ::_exit(Uncaught_Exception_Status);
}

void Install_Uncaught_Exception_End(const char* program) noexcept {
    // Only the pointer is kept, so the string must outlive every later use by the handler.
    program_name = program;
    std::set_terminate(terminate_handler);
}

}  // namespace kestrel::core
