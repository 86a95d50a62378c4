// SPDX-License-Identifier: GPL-3.0-or-later
// The process's file-size limit lowered for a scope, as a full disk would
// stop a write in its middle (the write fails with "File too large"; the
// signal the limit sends is ignored meanwhile). Test support only.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace kestrel::testing {

class File_Size_Limit {
  public:
    explicit File_Size_Limit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = old_;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~File_Size_Limit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    File_Size_Limit(const File_Size_Limit&) = delete;
    File_Size_Limit& operator=(const File_Size_Limit&) = delete;

  private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

}  // namespace kestrel::testing
