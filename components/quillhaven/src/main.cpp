#include "quillhaven/app_services/app_services.hpp"
#include "quillhaven/boot/startup.hpp"
#include "quillhaven_config/db/database.hpp"

#include <string>
#include <vector>

namespace {

// Fills in the application's features and loads the game data of the stored game folder.
void wire_app(quillhaven::shell::App& app) {
  quillhaven::app_services::AppServicesOptions options;
  if (auto stored = quillhaven_config::db::read_setting_blocking<std::string>("krev_dir");
      stored && *stored && !(*stored)->empty()) {
    options.game_dir = **stored;
  }
  // The App keeps the services alive through its frame steps.
  (void)quillhaven::app_services::wire_app_services(app, std::move(options));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return quillhaven::boot::run_main(args, quillhaven::boot::StartupServices::host(wire_app));
}
