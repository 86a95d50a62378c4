// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into every Qt test program: before the program's first Qt call,
// fontconfig is pointed at the tests' font configuration (DejaVu only, as
// the install script provides it), so that no test depends on the other
// fonts a machine happens to carry. A configuration the test's environment
// names already (a test of another font setup) is kept. Qt's offscreen
// platform is given a 1280 x 800 screen.
#include <cstdlib>
#include <string_view>

namespace {

const bool pinned = [] {
    ::setenv("FONTCONFIG_FILE", KESTREL_TEST_FONTCONFIG, 0);
    // Qt's offscreen screen is 800 x 600 unless configured: the tests see
    // the 1280 x 800 screen the windows are made for (the windows fit the
    // screen they are on).
    if (const char* p = std::getenv("QT_QPA_PLATFORM"); p && std::string_view(p) == "offscreen")
        ::setenv("QT_QPA_PLATFORM", "offscreen:configfile=" KESTREL_TEST_OFFSCREEN, 1);
    return true;
}();

}  // namespace
