// SPDX-License-Identifier: GPL-3.0-or-later
// Several complete outputs put in place as one: each written whole to a
// temporary beside its target, then all renamed over their targets with the
// stop signals held, so that a stop never leaves new files beside old ones;
// a rename that fails after others succeeded puts the replaced files back.
// Depends on replacement_file, stop_on_signal and units.
#pragma once

#include <csignal>
#include <span>
#include <string>

namespace kestrel::core {

// The stop signals (SIGINT, SIGTERM, SIGXCPU) held on the calling thread for
// the life of the object; one that comes meanwhile is taken when it ends.
class Stop_Signals_Held {
public:
    Stop_Signals_Held();
    ~Stop_Signals_Held();
    Stop_Signals_Held(const Stop_Signals_Held&) = delete;
    Stop_Signals_Held& operator=(const Stop_Signals_Held&) = delete;

private:
    sigset_t old_{};
};

// One output ready to be put in place: its complete temporary (a live
// temporary of make_temp_beside), the path it is renamed onto and the name
// the messages give it.
struct Staged_Output {
    std::string temp;
    std::string target;
    std::string name;
};

// Renames every temporary over its target, in order, with the stop signals
// held. Each target that exists is kept aside (a second link beside it) until
// all are in place. When a rename fails, the files already replaced get their
// earlier contents back (a file that did not exist is removed again), the
// temporaries left are removed and false is returned: message names the
// file and the cause, and each file that could not be put back. true: every
// output is in place.
bool Put_Outputs_In_Place(std::span<const Staged_Output> outputs, std::string& message);

// The same for units of the unit table opened to replace their files
// (unit_open_staged, or unit_open with status Replace): each is closed
// without its rename, then all are put in place together. A unit that fails
// to close (a write error) drops the whole set: no file is replaced. A unit
// written in place (a device) or not connected is closed as unit_close does.
bool Put_Units_In_Place(std::span<const int> units, std::string& message);

}  // namespace kestrel::core
