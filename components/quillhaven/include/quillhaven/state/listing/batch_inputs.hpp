#pragma once
// What a batch render of listed replays starts from: the selection (each replay once), a snapshot of the
// loaded game data, and the encoder choice made from the saved render options and the hardware probe.

#include "krev_minimap_renderer/encoder/video_codec.hpp"
#include "quillhaven/state/listing/listing_cache.hpp"
#include "quillhaven/state/render_options/render_options.hpp"

#include <map>
#include <optional>
#include <vector>

namespace quillhaven::state::listing {

using krev_minimap_renderer::encoder::VideoCodec;

// The replays behind the selected tree nodes: a group gives its replays in member order, a leaf its own.
// A replay reached twice (a leaf and its own group) comes once, at its first place.
[[nodiscard]] std::vector<ReplayKey> collect_selected_replays(const std::vector<NodeId>& selected,
                                                              const ListingNodeMaps& maps);

// Keeps the first occurrence of each replay path (paths compare component by component).
[[nodiscard]] std::vector<ReplayKey> first_occurrences(std::vector<ReplayKey> selection);

template <class GameData>
struct BatchRenderInput {
  std::vector<ReplayKey> replays;
  GameData game_data;
};

// None for an empty selection or without loaded game data. The selection keeps first occurrences only, so
// no replay is rendered twice into one output.
template <class GameData>
[[nodiscard]] std::optional<BatchRenderInput<GameData>> batch_render_input(std::vector<ReplayKey> selection,
                                                                          const std::optional<GameData>& game_data) {
  if (selection.empty() || !game_data) return std::nullopt;
  return BatchRenderInput<GameData>{first_occurrences(std::move(selection)), *game_data};
}

// Per codec: whether the hardware can encode it.
using EncoderProbe = std::map<VideoCodec, bool>;

// Software when preferred, when no codec encodes in hardware, or when the chosen codec does not; hardware
// when nothing is chosen and some codec does.
[[nodiscard]] bool use_cpu_encoder(bool prefer_cpu_encoder, const EncoderProbe& probe,
                                   std::optional<VideoCodec> chosen);

template <class GameData>
struct BatchRenderConfig {
  std::optional<double> speed_multiplier;
  bool use_cpu_encoder = false;
  bool include_pre_battle = false;
  std::optional<VideoCodec> video_codec;
  BatchRenderInput<GameData> input;
  render_options::SavedRenderOptions render_options;  // the renderer converts them into its display options
};

template <class GameData>
[[nodiscard]] BatchRenderConfig<GameData> batch_render_config(const render_options::SavedRenderOptions& saved,
                                                              const EncoderProbe& probe,
                                                              BatchRenderInput<GameData> input) {
  return {saved.speed_multiplier, use_cpu_encoder(saved.prefer_cpu_encoder, probe, saved.video_codec),
          saved.include_pre_battle, saved.video_codec, std::move(input), saved};
}

}  // namespace quillhaven::state::listing
