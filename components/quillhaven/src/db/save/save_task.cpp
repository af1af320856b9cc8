#include "quillhaven/db/state.hpp"

#include "krev_core/logging.hpp"
#include "qh_platform/reserve_file.hpp"

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

namespace quillhaven::db {

namespace cfg = quillhaven_config::settings;
namespace fs = std::filesystem;

namespace {

cfg::WindowSettings settings_of(const ViewportInfo& info, float scale) {
  cfg::WindowSettings out;
  if (info.inner_size) out.inner_size_points = std::array{(*info.inner_size)[0] * scale, (*info.inner_size)[1] * scale};
  out.outer_position_pixels = info.outer_position;
  out.fullscreen = info.fullscreen.value_or(false);
  out.maximized = info.maximized.value_or(false);
  return out;
}

cfg::WindowKind kind_of(std::uint8_t raw) {
  switch (raw) {
    case 1: return cfg::WindowKind::ReplayRenderer;
    case 2: return cfg::WindowKind::TacticsBoard;
    case 3: return cfg::WindowKind::ArmorViewer;
    default: return cfg::WindowKind::Main;
  }
}

// The free room a reserve leaves on its disk, in reserves: less, and none is kept.
constexpr std::uint64_t kReserveSpare = 3;

bool disk_full(const DbError& error) {
  return error.kind == quillhaven_config::db::DbErrorKind::Database && (error.code & 0xFF) == SQLITE_FULL;
}

bool reserve_kept_for(const fs::path& database) {
  return !database.empty() && database != ":memory:";
}

// Kept only where the disk has room to spare after it: on a small disk the saves need that room more than
// the final save does.
void keep_save_reserve(const fs::path& database, std::uint64_t bytes) {
  if (bytes == 0 || !reserve_kept_for(database)) return;
  const fs::path path = save_reserve_path(database);
  const std::error_code error = qh_platform::keep_reserve(path, bytes, kReserveSpare * bytes);
  if (!error) return;
  krev_core::logging::get("quillhaven::db::save")
      ->warn("No room kept for the final save in {}: {}", path.string(),
             error == std::errc::file_exists ? "a file of that name holds something else" : error.message());
}

// Gives the reserve's room back: its length goes to 0, and the next start allocates it again.
bool release_save_reserve(const fs::path& database) {
  return reserve_kept_for(database) && qh_platform::release_reserve(save_reserve_path(database));
}

std::expected<SaveOutcome, DbError> save_once(const DbPool& pool, const StateContext& context,
                                              GeometrySource* geometry) {
  if (geometry) capture_window_geometry(*geometry, context.handles);
  return save_app_state(pool, context);
}

// The window's notice follows every save; the log says a failure when its reason changes (a full disk fails
// each save the same way) and says once that saving works again.
void report(const std::expected<SaveOutcome, DbError>& saved, const StateContext& context, const char* failure,
            bool always_log) {
  auto log = krev_core::logging::get("quillhaven::db::save");
  state::task::SaveStatus& status = *context.handles.save_status;
  const auto before = status.failure();
  if (!saved) {
    state::task::SaveFailure now{disk_full(saved.error()), saved.error().to_string()};
    if (always_log || before != now) log->error("{}{}", failure, now.reason);
    status.failed(std::move(now));
  } else if (*saved == SaveOutcome::Saved) {
    if (before) log->info("Saved again after failed saves");
    status.saved();
  }
}

void save_and_log(const DbPool& pool, const StateContext& context, GeometrySource* geometry, const char* failure) {
  report(save_once(pool, context, geometry), context, failure, false);
}

void final_save(const DbPool& pool, const StateContext& context, GeometrySource* geometry) {
  auto saved = save_once(pool, context, geometry);
  if (!saved && disk_full(saved.error()) && release_save_reserve(pool.path())) {
    krev_core::logging::get("quillhaven::db::save")
        ->warn("No room for the final save ({}); writing it in the room kept for it", saved.error().to_string());
    saved = save_once(pool, context, geometry);
  }
  report(saved, context, "Final save failed: ", true);
}

void run_save_task(const DbPool& pool, const StateContext& context, GeometrySource* geometry,
                   std::shared_future<void> shutdown, state::task::SaveRequests& requests, SaveTaskTiming timing) {
  const auto now = [&timing] { return timing.clock ? timing.clock() : std::chrono::steady_clock::now(); };
  auto log = krev_core::logging::get("quillhaven::db::save");
  util::threads::Wakeup& notify = *context.handles.save_wakeup;
  keep_save_reserve(pool.path(), context.save_reserve_bytes);
  // The first tick is the start itself, so nothing is saved then.
  auto next_tick = now() + timing.period;
  std::minstd_rand random(std::random_device{}());
  enum class Event { Notified, Tick, Shutdown };
  for (;;) {
    std::optional<Event> event;
    while (!event) {
      // Someone waits for this one.
      if (const auto request = requests.pending()) {
        save_and_log(pool, context, geometry, "Requested save failed: ");
        requests.answered(*request);
        continue;
      }
      // Looked at in a rotating order with a random start, so no ready event always wins.
      const std::size_t start = random() % 3;
      for (std::size_t i = 0; i < 3 && !event; ++i) {
        switch ((start + i) % 3) {
          case 0:
            if (notify.try_take()) event = Event::Notified;
            break;
          case 1:
            if (now() >= next_tick) event = Event::Tick;
            break;
          default:
            if (shutdown.wait_for(std::chrono::seconds(0)) == std::future_status::ready) event = Event::Shutdown;
        }
      }
      if (event) break;
      const auto until_tick = next_tick - now();
      const auto slice = std::clamp<std::chrono::nanoseconds>(until_tick, std::chrono::nanoseconds(0), timing.poll);
      if (notify.wait_for(slice)) event = Event::Notified;
    }
    if (requests.held()) {
      if (*event == Event::Tick) next_tick += timing.period;
      if (*event != Event::Shutdown) continue;
      // The state was saved for another program that may be reading it now.
      log->info("Save task received shutdown signal while saves are held; no final save");
      break;
    }
    if (*event == Event::Notified) {
      // The delay runs on the task's clock, in slices of the poll.
      for (const auto due = now() + timing.notify_delay;;) {
        const auto left = due - now();
        if (left <= std::chrono::nanoseconds(0)) break;
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(left, timing.poll));
      }
      save_and_log(pool, context, geometry, "Save (notified) failed: ");
    } else if (*event == Event::Tick) {
      // Missed ticks stay on the grid and come one per wait until it is caught up.
      next_tick += timing.period;
      save_and_log(pool, context, geometry, "Background save failed: ");
    } else {
      log->info("Save task received shutdown signal, performing final save...");
      final_save(pool, context, geometry);
      break;
    }
  }
  log->info("Save task exited");
}

}  // namespace

fs::path save_reserve_path(const fs::path& database) {
  fs::path out = database;
  out += ".reserve";
  return out;
}

void capture_window_geometry(GeometrySource& source, const state::tab_state::PersistedHandles& handles) {
  const auto open = handles.open_windows->copy();
  std::lock_guard lock(handles.window_sizes->mutex);
  auto& map = handles.window_sizes->value;
  if (auto main = source.main_window())
    map.insert_or_assign(cfg::WindowKind::Main, settings_of(*main, source.zoom_factor()));
  for (const auto& [kind, id] : open) {
    if (auto info = source.viewport(id)) map.insert_or_assign(kind_of(kind), settings_of(*info, 1.0F));
  }
}

state::task::SaveTask start_save_task(DbPool pool, std::shared_ptr<const StateContext> context,
                                      std::shared_ptr<GeometrySource> geometry, SaveTaskTiming timing) {
  state::task::SaveTask save;
  save.shutdown.emplace();
  save.requests = std::make_shared<state::task::SaveRequests>();
  save.status = context->handles.save_status;
  std::shared_future<void> shutdown = save.shutdown->get_future().share();
  auto body = std::make_shared<std::packaged_task<void()>>(
      [pool = std::move(pool), context = std::move(context), geometry = std::move(geometry), shutdown,
       requests = save.requests,
       timing] { run_save_task(pool, *context, geometry.get(), shutdown, *requests, timing); });
  save.task = body->get_future();
  // The exit waits a bounded time for this thread, so it is not joined.
  std::thread([body] { (*body)(); }).detach();
  return save;
}

}  // namespace quillhaven::db
