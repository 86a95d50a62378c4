// SPDX-License-Identifier: GPL-3.0-or-later
// The plot state record.
#include "section_view.hpp"

namespace kestrel::mapforge {

Section_View& The_Section_View() {
    static Section_View view;
    return view;
}

}  // namespace kestrel::mapforge
