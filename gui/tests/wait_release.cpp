// SPDX-License-Identifier: GPL-3.0-or-later
// Test helper: waits until the file its first argument names exists, removes
// it and exits with the status its second argument gives (0 without one).
// After 20 s without the file it exits with 99, so that a test that never
// releases it fails rather than hangs.
#include <cstdio>
#include <cstdlib>

#include <chrono>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 2) return 98;
    const int status = argc > 2 ? std::atoi(argv[2]) : 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < give_up) {
        if (std::FILE* f = std::fopen(argv[1], "r")) {
            std::fclose(f);
            return std::remove(argv[1]) == 0 ? status : 97;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 99;
}
