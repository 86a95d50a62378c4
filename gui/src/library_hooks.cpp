// SPDX-License-Identifier: GPL-3.0-or-later
// The windows of the library's windowed message routines, installed into
// lib/core's host services: boxes and a child text window through this
// layer's calls. layer.cpp installs them when the program starts.
#include <cmath>

#include "kestrel/core/host_services.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"

namespace kestrel::gui {

// Fills a table of callbacks and hands it to lib/core, which can then show boxes and text windows
// through this layer. The lambdas capture nothing; the number open_text_window returns is the
// handle that is_open, append_text and close_window take.
void Install_Library_Hooks() {
    core::Message_Windows w;
    w.box = [](core::Message_Windows::Buttons buttons, core::Message_Windows::Icon icon, std::string_view text,
               std::string_view title) {
        using I = core::Message_Windows::Icon;
        // An icon other than the three named here falls through to Stop.
        const Box_Icon i = icon == I::Information   ? Box_Icon::Information
                           : icon == I::Exclamation ? Box_Icon::Exclamation
                           : icon == I::Question    ? Box_Icon::Question
                                                    : Box_Icon::Stop;
        WMessageBox(buttons == core::Message_Windows::Buttons::Yes_No ? Box_Buttons::Yes_No : Box_Buttons::Ok, i, 1,
                    text, title);
    };
    w.is_open = [](int handle) { return Window_Is_Open(handle); };
    w.open_text_window = [](std::string_view title, bool viewer) {
        // Half the display each way, with halves rounded away from zero: 25 gives 12.5 and so 13.
        const int width = static_cast<int>(std::lround(Display_Width() / 2.0));
        const int height = static_cast<int>(std::lround(Display_Height() / 2.0));
        const int handle = WindowOpenChild(title, width, height);
        WEditFile("", viewer ? Edit_Options::Edit_Viewer : Edit_Options::Edit_Plain);
        return handle;
    };
    w.append_text = [](int handle, std::string_view text) {
        // Selected first because the length and insert calls take no handle. The text goes one
        // past the present end: with 10 characters held, at 11.
        Select_Window(handle);
        const long length = Edit_Text_Length();
        WEditPutTextPart(text, length + 1);
        Select_Window(Root_Window);
    };
    w.close_window = [](int handle) { WindowCloseChild(handle); };
    core::Set_Message_Windows(std::move(w));
}

}  // namespace kestrel::gui
