#include "quillhaven/app_services/app_services.hpp"
#include "quillhaven/boot/startup.hpp"
#include "quillhaven/db/state.hpp"
#include "quillhaven/stored_forms/state_forms.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/paths.hpp"
#include "quillhaven_config/query/parse.hpp"

#include <string>
#include <vector>

namespace {

// The working state with the persisted state loaded from the database (or moved there from app.ron once).
std::unique_ptr<quillhaven::tab_state::TabState> load_state(quillhaven::frame::SaveTask& save) {
  auto state = quillhaven::tab_state::TabState::create(
      [] { return std::make_shared<quillhaven::tab_state::HullforgeClient>(); });
  quillhaven::db::PersistedStateStart options;
  options.app_data_dir = quillhaven_config::app_data_dir();
  options.database = quillhaven_config::database_path();
  options.forms = quillhaven::stored_forms::state_forms();
  // The Search tab runs a pending query when it opens; the saved one waits there like any other request.
  options.restore_search = [&state = *state](std::string_view query) -> std::expected<void, std::string> {
    auto parsed = quillhaven_config::query::parse_query(query, krev_core::Instant::now());
    if (!parsed) return std::unexpected(parsed.error().to_string());
    state.pending_search_request = std::string(query);
    return {};
  };
  (void)quillhaven::db::start_persisted_state(*state, save, std::move(options));
  return state;
}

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
  return quillhaven::boot::run_main(args, quillhaven::boot::StartupServices::host(wire_app, load_state));
}
