// libFuzzer target: a replay's metadata text as the replay list and the labels use it: its header summary,
// the list row's texts, the battle in progress, and the label with the file named after it.
#include "dovuzeruro/game_params/provider.hpp"
#include "krev_replays/replay_meta.hpp"
#include "quillhaven/replay/label/replay_label.hpp"
#include "quillhaven_viewmodel/listing_row/listing_row.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

namespace game_params = dovuzeruro::game_params;

// Translates every other key to a text of its own; knows no parameters.
class EchoLookup final : public game_params::GameDataLookup {
 public:
  std::optional<std::string> localized_param_name(const game_params::Param& /*param*/) const override {
    return std::nullopt;
  }
  std::optional<std::string> translate_key(std::string_view key) const override {
    if (key.size() % 2 == 1) return std::nullopt;
    return "«" + std::string(key) + "»";
  }
  std::optional<game_params::SharedParam> game_param_by_id(game_params::GameParamId /*id*/) const override {
    return std::nullopt;
  }
  std::span<const dovuzeruro::rpc::EntitySpec> entity_specs() const override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace listing = quillhaven_viewmodel::listing_row;
  namespace label = quillhaven::replay::label;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto meta = krev_replays::ReplayMeta::from_json(text);
  if (!meta) return 0;
  const auto summary = listing::replay_header_summary(*meta);
  if (listing::replay_header_summary(meta->as_ref()) != summary) __builtin_trap();
  (void)listing::live_arena_summary(*meta);

  const EchoLookup lookup;
  const auto labels = listing::resolve_listing_labels(summary, lookup);
  listing::ListingRowStats stats;
  stats.damage = meta->duration;
  stats.kills = meta->gameMode;
  stats.survived = meta->mapId % 2 == 0;
  for (const auto& vehicle : meta->vehicles) stats.division_members.push_back({vehicle.name, meta->playerName});
  for (const auto grouping : {std::optional<listing::ReplayGrouping>{}, std::optional{listing::ReplayGrouping::Date},
                              std::optional{listing::ReplayGrouping::Ship}}) {
    (void)listing::listing_row_parts(labels, stats, grouping, "de-DE");
    (void)listing::listing_row_summary(labels, stats, grouping, std::nullopt);
  }
  (void)listing::listing_row_details(labels, stats, "fr");
  (void)listing::sortable_date_text(meta->dateTime);
  (void)listing::strip_seconds(meta->dateTime);

  const auto name = label::format_replay_timestamp(*meta, labels.map_name, meta->mapName);
  // Whatever the metadata says, the video stays in the chosen folder.
  if (auto path = label::label_file_path("/videos", name, ".mp4"); path && path->parent_path() != "/videos") {
    __builtin_trap();
  }
  return 0;
}
