#pragma once
// The replay list's hover preview: a looping minimap animation baked in the background. The popup asks
// every frame; a key must be asked for 0.3 s before a bake starts, at most one bake runs (a new one
// cancels the old), and the 8 most recently used outcomes are kept.

#include "krev_core/game_version.hpp"
#include "krev_minimap_renderer/assets/image.hpp"
#include "krev_minimap_renderer/canvas/fonts.hpp"
#include "krev_minimap_renderer/canvas/frame_canvas.hpp"
#include "krev_minimap_renderer/draw_command/draw_command.hpp"
#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"
#include "quillhaven/util/threads/shared.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}
namespace dovuzeruro::rpc {
struct GameConstants;
}

namespace quillhaven::ui::inspector::hover_preview {

inline constexpr double kPreviewDebounceSeconds = 0.3;
inline constexpr std::size_t kPreviewCacheEntries = 8;
inline constexpr float kPreviewFrameStep = 0.6666667F;

// A replay file and the popup's generation number; paths compare as paths.
struct PreviewKey {
  std::filesystem::path path;
  std::uint64_t generation = 0;
  bool operator==(const PreviewKey&) const = default;
};

// What a bake needs of one build's game data.
struct PreviewBuild {
  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> provider;
  std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants;  // none: the built-in tables
};

// The loaded game data as the preview reaches it: the build of a client version, loaded on demand.
class PreviewGameData {
 public:
  virtual ~PreviewGameData() = default;
  virtual std::shared_ptr<const PreviewBuild> resolve(const krev_core::GameVersion& version) const = 0;
};

// A map's minimap picture and drawing data.
struct MinimapMapAssets {
  std::shared_ptr<const krev_minimap_renderer::RgbImage> image;
  std::optional<std::uint32_t> space_size;
  // The canvas's fonts and icons of the map's build, loaded with the map on the bake's thread, so that the
  // GUI thread draws the preview without waiting for the shared asset cache; none: the canvas goes without.
  std::shared_ptr<const krev_minimap_renderer::FontSet> fonts = nullptr;
  std::shared_ptr<const krev_minimap_renderer::CanvasIcons> icons = nullptr;
};

// The minimap assets shared by renderer windows, exports and the preview.
class MinimapAssetCache {
 public:
  virtual ~MinimapAssetCache() = default;
  // None when the map is unknown.
  virtual std::shared_ptr<const MinimapMapAssets> map_assets(std::string_view map_name) const = 0;
};

struct BakedPreview {
  std::vector<krev_minimap_renderer::DrawCommandList> frames;  // successive moments of the battle
  std::shared_ptr<const MinimapMapAssets> map;
};

struct PreviewOutcome {
  struct NoGameData {
    krev_core::GameVersion version;
  };
  struct Unreadable {};
  struct UnknownVersion {
    std::string version_text;
  };
  struct NoMap {
    std::string map_name;
  };
  struct Cancelled {};
  struct Ready {
    std::shared_ptr<const BakedPreview> preview;
  };
  std::variant<NoGameData, Unreadable, UnknownVersion, NoMap, Cancelled, Ready> value;
};

struct PreviewLookup {
  struct Loading {};
  struct Waiting {};
  std::variant<PreviewOutcome, Loading, Waiting> value;
};

struct PreviewCache {
  struct Entry {
    PreviewKey key;
    PreviewOutcome outcome;
  };
  struct Job {
    PreviewKey key;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::uint64_t number = 0;
  };
  struct Pending {
    PreviewKey key;
    double since = 0;  // GUI time in seconds
  };

  std::vector<Entry> entries;  // most recent first
  std::optional<Job> in_flight;
  std::optional<Pending> pending;
  std::uint64_t next_job = 0;
};
using SharedPreviewCache = util::threads::Shared<PreviewCache>;

// The bake threads that one cache's requests started. An ended bake is joined at the next request; destroying
// the set cancels the bakes still running and waits for them, so that no bake outlives the cache's owner nor
// runs on while the program exits. GUI thread only.
class PreviewBakes {
 public:
  PreviewBakes() = default;
  PreviewBakes(const PreviewBakes&) = delete;
  PreviewBakes& operator=(const PreviewBakes&) = delete;
  ~PreviewBakes();

  // Runs `job` on a thread named "replay-preview-bake"; `cancel` is the flag its bake watches.
  void start(std::function<void()> job, std::shared_ptr<std::atomic<bool>> cancel);
  // Joins the bakes that have ended.
  void reap();
  // Waits until every bake started so far has ended, and joins it.
  void wait_all();
  // The bakes not joined yet.
  [[nodiscard]] std::size_t size() const { return bakes_.size(); }

 private:
  struct Bake {
    util::threads::JoinHandle<std::monostate> thread;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::list<Bake> bakes_;  // a JoinHandle cannot be assigned, so a list rather than a vector
};

// The bake: reads the replay, resolves its build and map, and renders its battle into frames.
using PreviewBaker = std::function<PreviewOutcome(const std::filesystem::path& path,
                                                  const std::shared_ptr<const PreviewGameData>& game_data,
                                                  const std::shared_ptr<const MinimapAssetCache>& assets,
                                                  const std::atomic<bool>& cancel)>;

PreviewOutcome render_replay_preview(const std::filesystem::path& path,
                                     const std::shared_ptr<const PreviewGameData>& game_data,
                                     const std::shared_ptr<const MinimapAssetCache>& assets,
                                     const std::atomic<bool>& cancel);

// The drawing options of every preview; the user's render options do not apply.
krev_minimap_renderer::MinimapOptions preview_render_options();

// Called by the popup every frame while it shows `key`. `now` is the GUI time in seconds. A bake starts in
// `bakes`, which belongs with `cache`.
PreviewLookup request_replay_preview(const SharedPreviewCache& cache, PreviewBakes& bakes, const PreviewKey& key,
                                     double now, std::shared_ptr<const PreviewGameData> game_data,
                                     std::shared_ptr<const MinimapAssetCache> assets,
                                     PreviewBaker bake = render_replay_preview);

// The job of "replay-preview-bake": bakes, then files the outcome unless the job was superseded.
void replay_preview_thread(PreviewKey key, SharedPreviewCache cache, std::shared_ptr<const PreviewGameData> game_data,
                           std::shared_ptr<const MinimapAssetCache> assets, std::shared_ptr<std::atomic<bool>> cancel,
                           std::uint64_t job, PreviewBaker bake);

}  // namespace quillhaven::ui::inspector::hover_preview
