// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ctlcraft_main.hpp"

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/win.hpp"

namespace kestrel::ctlcraft {

int Ctlcraft_Main(std::span<const std::string>) {
    gui::Gui_Start();
    gui::WindowOpen("Ctlcraft");
    for (;;) {
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == gui::Root_Window) break;
    }
    gui::WindowClose();
    gui::Gui_End();
    return 0;
}

}  // namespace kestrel::ctlcraft
