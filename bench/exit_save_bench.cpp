// The exit's final save: the whole persisted state of a typical working state written to a database file on
// disk in one transaction, as the save task runs it when the window closes.
#include "krev_core/temp_dir.hpp"
#include "quillhaven/db/state.hpp"
#include "quillhaven/db/stored_forms/state_forms.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/settings/credentials.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace quillhaven;

void BM_ExitSaveTypical(benchmark::State& state) {
  krev_core::TempDir dir{"qh-exit-save-bench"};
  auto pool = quillhaven_config::db::open_database_and_migrate(dir.path() / "quillhaven.db");
  if (!pool) std::abort();
  auto working =
      state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  {
    auto write = working->records->write();
    // A session of fifty battles, as a day of play leaves it.
    working->records->value().session_stats.games.resize(50);
  }
  auto context = std::make_shared<db::StateContext>();
  context->handles = working->persisted_handles();
  context->forms = db::stored_forms::state_forms();
  context->protector = std::make_shared<const quillhaven_config::settings::CredentialProtector>(
      quillhaven_config::settings::CredentialProtector::from_key({}));
  for (auto _ : state) {
    const auto saved = db::save_app_state(*pool, *context);
    if (!saved || *saved != db::SaveOutcome::Saved) state.SkipWithError("nothing was saved");
  }
}
BENCHMARK(BM_ExitSaveTypical)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
