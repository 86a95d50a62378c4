// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/memory_room.hpp"

#include <sys/resource.h>  // getrlimit
#include <unistd.h>        // sysconf

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrel::core {

namespace {

// A number of bytes from a kernel file holding one number, or "max"
// (negative: no limit or no file).
double file_number(const char* path) {
    std::FILE* f = std::fopen(path, "r");
    if (!f) return -1.0;
    char text[64] = {};
    const bool got = std::fgets(text, sizeof text, f) != nullptr;
    std::fclose(f);
    if (!got || text[0] < '0' || text[0] > '9') return -1.0;
    return std::strtod(text, nullptr);
}

// MemAvailable of /proc/meminfo in bytes; negative when not there.
double meminfo_available() {
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return -1.0;
    char line[256];
    double kb = -1.0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "MemAvailable:", 13) == 0) {
            kb = std::strtod(line + 13, nullptr);
            break;
        }
    std::fclose(f);
    return kb < 0.0 ? -1.0 : kb * 1024.0;
}

}  // namespace

double System_Available_Memory_Bytes() {
    double room = meminfo_available();
    if (room <= 0.0) {
        const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
        room = (pages > 0 && size > 0) ? static_cast<double>(pages) * static_cast<double>(size) : 1.0e18;
    }
    // A limit of the address space or of the data counts what the process
    // already holds (/proc/self/statm: its size and its data, in pages).
    double size_now = 0.0, data_now = 0.0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        double v[6] = {};
        if (std::fscanf(f, "%lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6) {
            const long page = sysconf(_SC_PAGESIZE);
            size_now = v[0] * static_cast<double>(page > 0 ? page : 4096);
            data_now = v[5] * static_cast<double>(page > 0 ? page : 4096);
        }
        std::fclose(f);
    }
    for (int which : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit lim{};
        if (getrlimit(which, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
            room = std::min(room, std::max(0.0, static_cast<double>(lim.rlim_cur) -
                                                     (which == RLIMIT_AS ? size_now : data_now)));
    }
    const double cg_max = file_number("/sys/fs/cgroup/memory.max");
    if (cg_max > 0.0) {
        const double used = std::max(0.0, file_number("/sys/fs/cgroup/memory.current"));
        room = std::min(room, std::max(0.0, cg_max - used));
    }
    return room;
}

std::string Memory_Text(double bytes) {
    const double mb = bytes / 1048576.0;
    char text[64];
    if (mb < 1.0)
        std::snprintf(text, sizeof text, "%.0f kB", std::max(1.0, std::ceil(bytes / 1024.0)));
    else if (mb < 1024.0)
        std::snprintf(text, sizeof text, "%.0f MB", std::ceil(mb));
    else
        std::snprintf(text, sizeof text, "%.1f GB", mb / 1024.0);
    return text;
}

}  // namespace kestrel::core
