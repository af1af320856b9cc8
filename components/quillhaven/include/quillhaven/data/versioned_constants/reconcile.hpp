#pragma once
// Keeps the current build's versioned constants in step with its game version: applies what the networking
// thread hands back, installs a file the user imports, and when the constants stop or start to fit, warns,
// asks for better ones, or rebuilds every loaded build. Runs on the GUI thread.

#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/data/versioned_constants/networking.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillhaven::data::versioned_constants {

// A failed rebuild is tried again at the next arrival of constants, and at this interval without one.
inline constexpr std::chrono::seconds kRebuildRetryInterval{60};

struct ConstantsState {
  // The current build's constants do not fit its game version.
  bool constants_mismatch = false;
  // The persistent error toast about fetching or applying constants is on screen; it is not repeated.
  bool constants_error_shown = false;
  // The constants fit again but rebuilding the loaded builds failed; retried until it succeeds.
  bool rebuild_pending = false;
  std::chrono::steady_clock::time_point next_retry{};
  // Latest constants that arrived while no build was loaded; the game data load writes them out.
  std::optional<std::string> pending_constants;
  // The networking thread's results; absent when that thread was not started.
  std::optional<util::ui_channel::UiReceiver<NetworkEvent>> networking;
};

// What the reconciliation reaches beyond the working state. An empty function is skipped.
struct ConstantsPorts {
  std::function<std::optional<std::filesystem::path>()> app_data_dir;
  // Rebuilds one build's constants; called under that build's write lock.
  std::function<bool(game_data::BuildData&)> rebuild_with_new_constants;
  // Discards the battle data the open replay tabs derived, so they derive it again.
  std::function<void()> invalidate_replay_tab_results;
  // Loads the replay of the focused replay workspace's focused tab again; the task when one started.
  std::function<std::optional<state::task::BackgroundTask>()> reload_focused_replay;
  // Stores downloaded expected values of the personal rating; the error text on failure.
  std::function<std::expected<void, std::string>(std::span<const std::uint8_t>)> save_expected_values;
  std::function<std::optional<state::task::BackgroundTask>(std::vector<std::uint8_t>)> start_personal_rating_load;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// The program's own ports: the real application-data folder and rebuild. The replay tabs' derived data, the
// focused replay's reload and the expected values belong to the features that supply them.
ConstantsPorts default_constants_ports();

// The current build's shared data; none while no game data is loaded.
std::optional<game_data::SharedBuildData> current_build_data(const state::tab_state::TabState& state);

// Called after each arrival of constants (an import, new latest constants, a game data load).
void apply_versioned_constants(ConstantsState& constants, state::tab_state::TabState& state,
                               const ConstantsPorts& ports);

// Once per frame: applies every networking result that arrived, in order, then reconciles once when latest
// constants were among them; retries a pending rebuild when its time has come.
void handle_update_checks(ConstantsState& constants, state::tab_state::TabState& state, const ConstantsPorts& ports);

// Applies one result; true when it brought latest constants.
bool apply_networking_result(ConstantsState& constants, state::tab_state::TabState& state, const ConstantsPorts& ports,
                             NetworkEvent result);

// The import of a constants file the user chose: stores it, rebuilds its build when that is loaded, tells the
// user the outcome in a toast and reconciles.
void import_constants_file(ConstantsState& constants, state::tab_state::TabState& state, const ConstantsPorts& ports,
                           const std::filesystem::path& chosen);

}  // namespace quillhaven::data::versioned_constants
