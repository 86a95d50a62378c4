// SPDX-License-Identifier: GPL-3.0-or-later
// Test helper: writes every argument after the first to the file the first
// names, one per line as "<length>:<bytes>", and exits with their count.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) return 255;
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) return 254;
    for (int i = 2; i < argc; ++i) std::fprintf(out, "%zu:%s\n", std::strlen(argv[i]), argv[i]);
    std::fclose(out);
    return argc - 2;
}
