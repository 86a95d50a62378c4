// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers the per-pattern dialogs share: the job's records of pattern
// p, the titles ending in "Pattern " and the number, the error box, and the
// count of patterns the editor's engine can hold. Depends on the editor's
// shell, the engine's records and gui.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "kestrel/engine/job/state.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/gui/sys.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft::pattern_dialogs {

inline engine::Engine_State& job() { return editor().job->state; }

// The patterns the dialogs can reach: the job's count, at most the slots the
// editor's engine holds.
inline int reachable_patterns() {
    const int n = job().kept.header.NPATT;
    return n < 0 ? 0 : (n > engine::NPATT ? engine::NPATT : n);
}

inline bool valid_pattern(int p) { return editor().job && p >= 1 && p <= reachable_patterns(); }

inline engine::Pattern_Control& pattern(int p) { return job().r.pattern[static_cast<std::size_t>(p - 1)]; }
inline engine::Pattern_Params& globals(int p) { return job().r.pattern_params[static_cast<std::size_t>(p - 1)]; }
inline engine::Job_Files& files() { return engine::engine_session().files; }

// text followed by "Pattern " and p right-aligned in two characters.
inline std::string pattern_title(std::string_view text, int p) {
    char n[16];
    std::snprintf(n, sizeof n, "Pattern %2d", p);
    return std::string(text) + n;
}

inline void error_message(const std::string& text) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, text, "Error Message");
}

inline void help_page(std::string_view page) { gui::WHelpFile(editor().settings.help_directory + std::string(page)); }

// The yellow of the count fields.
inline constexpr gui::Colour Count_Colour{255, 255, 0};

}  // namespace kestrel::ctlcraft::pattern_dialogs
