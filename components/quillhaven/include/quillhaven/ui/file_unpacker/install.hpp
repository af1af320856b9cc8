#pragma once
// The resource unpacker's place in the program: its bodies in the main tabs, its pickers, viewers, threads and
// the status area's progress slot.

#include "quillhaven/replay/session_steps/session_steps.hpp"

#include <memory>

namespace quillhaven::app::shell {
class App;
}

namespace quillhaven::ui::file_unpacker {

struct UnpackerPorts;

// Fills the tab's bodies; the ports they use.
std::shared_ptr<UnpackerPorts> install_file_unpacker(app::shell::App& app,
                                                     std::shared_ptr<replay::session_steps::SessionSteps> session);

}  // namespace quillhaven::ui::file_unpacker
