// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into every Qt test program: before the program's first Qt call,
// fontconfig is pointed at the tests' font configuration (DejaVu only, as
// the install script provides it), so that no test depends on the other
// fonts a machine happens to carry. A configuration the test's environment
// names already (a test of another font setup) is kept.
#include <cstdlib>

namespace {

const bool pinned = [] {
    ::setenv("FONTCONFIG_FILE", KESTREL_TEST_FONTCONFIG, 0);
    return true;
}();

}  // namespace
