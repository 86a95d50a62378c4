// SPDX-License-Identifier: GPL-3.0-or-later
// bisectix06: powder indexing by successive dichotomy (console).
#include "bisectix.hpp"

int main(int argc, char** argv) {
    kestrel::bisectix::Bisectix_Main(argc, argv);
    return 0;
}
