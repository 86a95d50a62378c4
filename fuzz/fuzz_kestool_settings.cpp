// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of kestool's settings file kestool.set. Input: the bytes of the
// file (at most 64 KiB), written to .kss/kestool.set under the process's
// private directory, which HOME names; read by Read_Toolbar_Settings, then
// the file's lines made again. The reader changes to the last directory the
// file names: the target changes back after each input. The reader opens no
// boxes; KESTREL_GUI is set to the headless backend without a script, so
// that a box opened by a later change fails at once instead of waiting on a
// display. At most three tools, each label and command within its width.
#include "harness.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kestool.hpp"

namespace {

namespace kt = kestrel::kestool;
namespace fuzz = kestrel::fuzz;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string& dir = fuzz::private_directory("kestool_settings");
    static const std::filesystem::path start = std::filesystem::current_path();
    static const bool environment = [&] {
        std::error_code ec;
        std::filesystem::create_directories(dir + "/.kss", ec);
        return ::setenv("HOME", dir.c_str(), 1) == 0 && ::setenv("KESTREL_GUI", "headless", 1) == 0;
    }();
    (void)environment;
    if (!fuzz::write_file(dir + "/.kss/kestool.set", text)) return 0;
    auto& st = kt::kestool_state();
    st = kt::Kestool_State{};
    kt::Read_Toolbar_Settings();
    std::error_code ec;
    std::filesystem::current_path(start, ec);
    const auto& s = st.settings;
    if (s.tool_count < 0 || s.tool_count > 3)
        fuzz::invariant_violated("kestool_settings", "tool count out of range");
    for (int i = 0; i < s.tool_count && i < 3; ++i) {
        const auto& t = s.tools[static_cast<std::size_t>(i)];
        if (t.label.size() > kt::External_Tool::label_length || t.command.size() > kt::External_Tool::command_length)
            fuzz::invariant_violated("kestool_settings", "a tool label or command beyond its width");
    }
    if (s.behaviour.size() > 10) fuzz::invariant_violated("kestool_settings", "behaviour beyond 10 characters");
    (void)kt::Settings_File_Lines(s);
    return 0;
}
