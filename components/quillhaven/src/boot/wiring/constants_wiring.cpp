/*
 * Adds the constants service to the app's update-check step and to its menu import. Each run of
 * the step first calls the handler installed earlier, then takes over waiting networking results
 * and checks for updates. Both closures share one service, so an imported file and a fetched one
 * change the same state.
 */
#include "quillhaven/boot/wiring/constants_wiring.hpp"

namespace quillhaven::boot::wiring {

std::shared_ptr<ConstantsService> wire_versioned_constants(app::shell::App& app,
                                                           data::versioned_constants::ConstantsPorts ports) {
  auto service = std::make_shared<ConstantsService>();
  service->ports = std::move(ports);
  // The capture moves the earlier handler out before the new one is assigned, which chains the
  // two; an empty handler is skipped.
  app.steps.handle_update_checks = [service, next = std::move(app.steps.handle_update_checks)](app::shell::App& a) {
    if (next) next(a);
    // The networking thread starts after this wiring; its results are taken over on the first frame after.
    if (auto* results = dynamic_cast<data::versioned_constants::NetworkingResults*>(a.networking.get())) {
      // The receiver is moved out first, because results points into the object that the reset
      // destroys.
      service->constants.networking = std::move(results->receiver);
      a.networking.reset();
    }
    handle_update_checks(service->constants, *a.state, service->ports);
  };
  app.menu_ports.import_constants = [service](app::shell::App& a, const std::filesystem::path& chosen) {
    data::versioned_constants::import_constants_file(service->constants, *a.state, service->ports, chosen);
  };
  return service;
}

}  // namespace quillhaven::boot::wiring
