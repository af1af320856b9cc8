#pragma once
// The construction ports of this program: the real database, services, proxy, logging and start-up tasks.

#include "quillhaven/boot/construction/construction.hpp"

#include <memory>

namespace quillhaven::boot::construction {

// Builds the App with this host's services, as the window's application.
std::unique_ptr<app::shell::App> construct_host_app();

// The ports construct_host_app uses; tests replace single ones.
ConstructionPorts host_construction_ports();

}  // namespace quillhaven::boot::construction
