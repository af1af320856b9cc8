// libFuzzer target: the session statistics read back from their table by the program's load, each column
// holding whatever a damaged or foreign-written file may hold, then summarised as the statistics tab does.
#include "db_rows.hpp"

#include "quillhaven/db/state.hpp"
#include "quillhaven/db/stored_forms/state_forms.hpp"
#include "quillhaven_viewmodel/session_stats/session_stats.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Each run fills the session table from the input, loads it into a tab state, copies the games out
// and summarises the copy. The state and the context handed to the load live in one object that is
// built on the first input and reused by later ones. The context takes its handles from the state,
// so the load's results are read back through those same handles.
struct Loaded {
  std::unique_ptr<quillhaven::state::tab_state::TabState> state = quillhaven::state::tab_state::TabState::create(
      [] { return std::make_shared<quillhaven::state::tab_state::HullforgeClient>(); });
  // Members initialise in declaration order, so `state` already exists when this lambda calls it;
  // declared the other way round, it would be used before its construction.
  std::shared_ptr<quillhaven::db::StateContext> context = [this] {
    auto made = std::make_shared<quillhaven::db::StateContext>();
    made->handles = state->persisted_handles();
    made->forms = quillhaven::db::stored_forms::state_forms();
    made->protector = std::make_shared<const quillhaven_config::settings::CredentialProtector>(
        quillhaven_config::settings::CredentialProtector::from_key({}));
    return made;
  }();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace std::string_view_literals;
  static Loaded loaded;
  qh_fuzz::ByteSource in(data, size);
  const auto& pool = qh_fuzz::fuzz_database();
  static constexpr std::array columns = {
      "id"sv,          "sort_key"sv, "ship_name"sv,       "ship_id"sv, "player_id"sv,   "game_time"sv,
      "match_group"sv, "damage"sv,   "spotting_damage"sv, "frags"sv,   "raw_xp"sv,      "base_xp"sv,
      "is_win"sv,      "is_loss"sv,  "is_draw"sv,         "is_div"sv,  "achievements"sv};
  qh_fuzz::fill_table(pool, "session_stats", columns, in);

  (void)quillhaven::db::load_app_state(pool, *loaded.context);
  // Returns the games by value, so the read lock is held only for the copy and the pointers
  // collected below refer to this local vector.
  const auto games = [&] {
    auto lock = loaded.context->handles.records->read();
    return loaded.context->handles.records->value().session_stats.games;
  }();
  std::vector<const quillhaven::state::tabs::stats::PerGameStat*> all;
  for (const auto& game : games) {
    (void)quillhaven_viewmodel::session_stats::game_time_sort_key(game.game_time);
    all.push_back(&game);
  }
  const auto summary = quillhaven_viewmodel::session_stats::summarize_games(all);
  // No game may be dropped, however odd its columns: three loaded games must give a count of 3.
  if (summary.games != games.size()) __builtin_trap();
  return 0;
}
