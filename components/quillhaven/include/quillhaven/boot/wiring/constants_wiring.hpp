#pragma once
// Plugs the versioned constants into the application object: the frame's networking results and the
// palette's constants import.

#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/data/versioned_constants/reconcile.hpp"

#include <memory>

namespace quillhaven::boot::wiring {

// What the wired steps share; the networking thread's receiving end goes into `constants.networking`, and
// the game data load calls apply_versioned_constants on it.
struct ConstantsService {
  data::versioned_constants::ConstantsState constants;
  data::versioned_constants::ConstantsPorts ports;
};

// Runs handle_update_checks after any earlier step of that slot, and installs imported files.
std::shared_ptr<ConstantsService> wire_versioned_constants(
    app::shell::App& app,
    data::versioned_constants::ConstantsPorts ports = data::versioned_constants::default_constants_ports());

}  // namespace quillhaven::boot::wiring
