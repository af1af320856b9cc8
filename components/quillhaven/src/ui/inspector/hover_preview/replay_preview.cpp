/*
 * Bakes replay previews on background threads and keeps the latest results in a small cache. A
 * request, meant to be repeated while the pointer rests on a replay, waits out a debounce, then
 * starts a bake and reports Loading until the result is filed. The cache tracks one current job; a
 * newer one cancels it, and job numbers keep late results out. Requests and bake threads meet only
 * in the locked cache and the shared cancel flags.
 */
#include "quillhaven/ui/inspector/hover_preview/replay_preview.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/merged/merged_battle.hpp"
#include "krev_minimap_renderer/frame_track/frame_track.hpp"
#include "krev_minimap_renderer/frame_track/merged_source.hpp"
#include "krev_replays/replay_file.hpp"

#include <algorithm>

namespace quillhaven::ui::inspector::hover_preview {

namespace {

// Must run inside cache->with. If job 5 has replaced job 4, the late end of job 4 changes nothing
// and job 5 stays in flight. An empty entry only clears the slot, as after a cancelled or throwing
// bake.
void file_outcome(PreviewCache& cache, std::uint64_t job, std::optional<PreviewCache::Entry> entry) {
  if (!cache.in_flight || cache.in_flight->number != job) return;  // superseded: the result is dropped
  cache.in_flight.reset();
  if (!entry) return;
  // Removing an entry of the same key keeps keys unique. The new one goes to the front, so the
  // resize below cuts off the least recently used.
  std::erase_if(cache.entries, [&](const PreviewCache::Entry& e) { return e.key == entry->key; });
  cache.entries.insert(cache.entries.begin(), std::move(*entry));
  if (cache.entries.size() > kPreviewCacheEntries) cache.entries.resize(kPreviewCacheEntries);
}

}  // namespace

// Both the bake and the popup's painting take their options from here, so that frames are drawn
// with the settings they were baked with.
krev_minimap_renderer::MinimapOptions preview_render_options() {
  auto options = krev_minimap_renderer::MinimapOptions::frame_track_defaults();
  options.range_filter = nullptr;
  return options;
}

// Each step needs the one before: the file gives the version, the version the game data, and these
// with the map the renderer. Each failure has its own outcome for the popup to show. The cancel
// flag is read between steps, so a superseded bake stops early.
PreviewOutcome render_replay_preview(const std::filesystem::path& path,
                                     const std::shared_ptr<const PreviewGameData>& game_data,
                                     const std::shared_ptr<const MinimapAssetCache>& assets,
                                     const std::atomic<bool>& cancel) {
  using O = PreviewOutcome;
  auto replay = krev_replays::ReplayFile::from_file(path);
  if (!replay) return {O::Unreadable{}};
  if (cancel.load()) return {O::Cancelled{}};

  const auto version = krev_core::GameVersion::try_from_client_exe(replay->meta.clientVersionFromExe);
  if (!version) return {O::UnknownVersion{replay->meta.clientVersionFromExe}};
  if (cancel.load()) return {O::Cancelled{}};

  const auto build = game_data ? game_data->resolve(*version) : nullptr;
  if (!build || !build->provider) return {O::NoGameData{*version}};
  if (cancel.load()) return {O::Cancelled{}};

  const auto map = assets ? assets->map_assets(replay->meta.mapName) : nullptr;
  if (!map) return {O::NoMap{replay->meta.mapName}};

  krev_minimap_renderer::MinimapRenderer renderer(map->space_size, build->provider, *version,
                                                  preview_render_options());
  // The build may carry no constants; the built-in ones then stand in and the bake goes on.
  const auto& constants = build->constants ? *build->constants : dovuzeruro::rpc::GameConstants::builtin();
  auto merged = krev_battle_world::merged::MergedBattle::create(build->provider->entity_specs(), *build->provider,
                                                                constants, *version, *replay, {});
  if (!merged) return {O::Unreadable{}};

  krev_minimap_renderer::FrameTrack track;
  krev_minimap_renderer::RendererFrameBuilder builder(renderer);
  krev_minimap_renderer::MergedBattleSource source(*merged, builder);
  (void)krev_minimap_renderer::FrameTrack::render_pass(source, kPreviewFrameStep, cancel, track);
  // The render pass also gets the flag and can be cut short, so it is read again before a partial
  // track could pass as Ready.
  if (cancel.load()) return {O::Cancelled{}};
  auto preview = std::make_shared<BakedPreview>();
  preview->frames = std::move(track).into_frames();
  // The popup uploads its textures from this map, so the preview must keep it alive along with the
  // frames.
  preview->map = map;
  return {O::Ready{std::move(preview)}};
}

PreviewBakes::~PreviewBakes() {
  // All flags are raised before the first join, so the bakes wind down side by side instead of one
  // after another.
  for (Bake& bake : bakes_) bake.cancel->store(true);
  wait_all();
}

void PreviewBakes::start(std::function<void()> job, std::shared_ptr<std::atomic<bool>> cancel) {
  // Shared by the thread and the list, so that reap can tell a finished thread without blocking on
  // a running one.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto thread = util::threads::spawn_named_thread("replay-preview-bake", [job = std::move(job), ended] {
    // Set however the job leaves; joining then waits at most for the thread's own last steps.
    struct MarkEnded {
      std::atomic<bool>& ended;
      ~MarkEnded() { ended.store(true); }
    } mark{*ended};
    job();
  });
  bakes_.push_back(Bake{std::move(thread), std::move(cancel), std::move(ended)});
}

void PreviewBakes::reap() {
  bakes_.remove_if([](Bake& bake) {
    if (!bake.ended->load()) return false;
    (void)bake.thread.join();
    return true;
  });
}

// Raises no cancel flag: bakes still running are waited for until they end by themselves.
void PreviewBakes::wait_all() {
  for (Bake& bake : bakes_) (void)bake.thread.join();
  bakes_.clear();
}

PreviewLookup request_replay_preview(const SharedPreviewCache& cache, PreviewBakes& bakes, const PreviewKey& key,
                                     double now, std::shared_ptr<const PreviewGameData> game_data,
                                     std::shared_ptr<const MinimapAssetCache> assets, PreviewBaker bake) {
  bakes.reap();
  std::optional<std::pair<std::shared_ptr<std::atomic<bool>>, std::uint64_t>> start;
  PreviewLookup lookup = cache->with([&](PreviewCache& c) -> PreviewLookup {
    bool ready = false;
    // A new key restarts the wait, and its first request is never ready. With a debounce of 0.5
    // seconds, say, a key first seen at 10.0 still waits at 10.4 and may start at 10.5.
    if (c.pending && c.pending->key == key) {
      ready = now - c.pending->since >= kPreviewDebounceSeconds;
    } else {
      c.pending = PreviewCache::Pending{key, now};
    }
    const auto cached = std::ranges::find(c.entries, key, &PreviewCache::Entry::key);
    if (cached != c.entries.end()) {
      // Moves the hit to the front and keeps the rest in order: a hit on C turns A, B, C into C,
      // A, B. This is what makes the last entry the one to drop.
      std::rotate(c.entries.begin(), cached, cached + 1);
      return {c.entries.front().outcome};
    }
    if (c.in_flight && c.in_flight->key == key) return {PreviewLookup::Loading{}};
    if (!ready) return {PreviewLookup::Waiting{}};

    // A bake for another replay is cancelled only here, once the new key has waited long enough.
    // Passing briefly over other replays leaves it running.
    if (c.in_flight) c.in_flight->cancel->store(true);
    const std::uint64_t job = c.next_job++;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    c.in_flight = PreviewCache::Job{key, cancel, job};
    start.emplace(std::move(cancel), job);
    return {PreviewLookup::Loading{}};
  });
  // The thread is started after the cache lock is released, as the bake will take that lock
  // itself.
  if (start) {
    // Copied before the lambda takes start->first by move; the bake and the list need the same
    // flag, so that the destructor can stop the job.
    auto cancel = start->first;
    bakes.start(
        [key, cache, game_data = std::move(game_data), assets = std::move(assets), cancel = std::move(start->first),
         job = start->second, bake = std::move(bake)]() mutable {
          replay_preview_thread(std::move(key), std::move(cache), std::move(game_data), std::move(assets),
                                std::move(cancel), job, std::move(bake));
        },
        std::move(cancel));
  }
  return lookup;
}

void replay_preview_thread(PreviewKey key, SharedPreviewCache cache, std::shared_ptr<const PreviewGameData> game_data,
                           std::shared_ptr<const MinimapAssetCache> assets, std::shared_ptr<std::atomic<bool>> cancel,
                           std::uint64_t job, PreviewBaker bake) {
  PreviewOutcome outcome;
  try {
    outcome = bake(key.path, game_data, assets, *cancel);
  } catch (...) {
    // The job ends without a result, but it must not stay in flight.
    cache->with([&](PreviewCache& c) { file_outcome(c, job, std::nullopt); });
    throw;
  }
  std::optional<PreviewCache::Entry> entry;
  // Failures such as Unreadable are cached like previews, so they are not baked again on every
  // request. A cancelled bake says nothing about the replay and leaves no entry.
  if (!std::holds_alternative<PreviewOutcome::Cancelled>(outcome.value)) {
    entry = PreviewCache::Entry{std::move(key), std::move(outcome)};
  }
  // The slot is cleared and the entry added under one lock, so no request can find the job gone
  // and its result not yet there.
  cache->with([&](PreviewCache& c) { file_outcome(c, job, std::move(entry)); });
}

}  // namespace quillhaven::ui::inspector::hover_preview
