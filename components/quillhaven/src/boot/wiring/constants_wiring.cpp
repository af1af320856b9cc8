#include "quillhaven/boot/wiring/constants_wiring.hpp"

namespace quillhaven::versioned_constants {

std::shared_ptr<ConstantsService> wire_versioned_constants(shell::App& app, ConstantsPorts ports) {
  auto service = std::make_shared<ConstantsService>();
  service->ports = std::move(ports);
  app.steps.handle_update_checks = [service, next = std::move(app.steps.handle_update_checks)](shell::App& a) {
    if (next) next(a);
    // The networking thread starts after this wiring; its results are taken over on the first frame after.
    if (auto* results = dynamic_cast<NetworkingResults*>(a.networking.get())) {
      service->constants.networking = std::move(results->receiver);
      a.networking.reset();
    }
    handle_update_checks(service->constants, *a.state, service->ports);
  };
  app.menu_ports.import_constants = [service](shell::App& a, const std::filesystem::path& chosen) {
    import_constants_file(service->constants, *a.state, service->ports, chosen);
  };
  return service;
}

}  // namespace quillhaven::versioned_constants
