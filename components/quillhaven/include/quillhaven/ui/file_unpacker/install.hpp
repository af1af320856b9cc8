#pragma once
// The resource unpacker's place in the program: its bodies in the main tabs, its pickers, viewers, threads and
// the status area's progress slot.

#include "quillhaven/replay/session_steps/session_steps.hpp"

#include <memory>

namespace quillhaven::shell {
class App;
}

namespace quillhaven::file_unpacker {

struct UnpackerPorts;

// Fills the tab's bodies; the ports they use.
std::shared_ptr<UnpackerPorts> install_file_unpacker(shell::App& app,
                                                     std::shared_ptr<session_steps::SessionSteps> session);

}  // namespace quillhaven::file_unpacker
