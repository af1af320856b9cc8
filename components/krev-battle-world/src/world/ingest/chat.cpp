/*
 * Turns one decoded chat event into a message appended to GameChat. The sender is searched among
 * the registered battle players first and then, in versions that name senders by player id, among
 * the metadata vehicles. A sender found in neither still yields a message, under a placeholder
 * name. The match uses the players known when the event arrives, so the arena data has to be
 * ingested before the chat that refers to it.
 */
#include "krev_battle_world/ingest/chat.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <spdlog/spdlog.h>

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_battle_world/log.hpp"

namespace krev_battle_world {

namespace {

constexpr std::string_view kUnknownSender = "Unknown";

// From 0.11.4 on (the build number aside) the game names a chat sender by player id, before that by avatar id.
bool names_sender_by_account(const krev_core::GameVersion& version) {
  // Tuples compare from left to right, so 0.11.3 gives false while 0.11.4, 0.12.0 and 1.0.0 give
  // true.
  return std::tie(version.major, version.minor, version.patch) >= std::make_tuple(0U, 11U, 4U);
}

SharedPlayer find_player(const BattlePlayers& players, std::uint64_t sender_id, bool by_account) {
  for (const auto& [ship, player] : players) {
    if (!player) continue;
    const auto& state = player->initial_state();
    // std::cmp_equal compares the mathematical values, so a negative player id cannot equal a
    // large unsigned sender id through conversion.
    if (by_account) {
      if (std::cmp_equal(state.player_id, sender_id)) return player;
    } else if (state.human_properties && std::uint64_t{state.human_properties->avatar_id} == sender_id) {
      return player;
    }
  }
  return nullptr;
}

const krev_replays::VehicleInfoMeta* find_meta_vehicle(const MetaVehicles& vehicles, std::uint64_t sender_id) {
  const auto it = std::ranges::find_if(vehicles, [&](const auto& v) { return std::cmp_equal(v.id, sender_id); });
  return it == vehicles.end() ? nullptr : &*it;
}

}  // namespace

std::string localize_ids_text(const dovuzeruro::game_params::GameMetadataProvider& provider, std::string_view text) {
  if (text.size() > 3 && text.starts_with("IDS_")) {
    // An id the provider cannot translate falls through and is returned unchanged.
    if (auto translated = provider.translate(text)) return std::move(*translated);
  }
  return std::string(text);
}

void ingest_chat(ComponentWorld& world, events::ChatMessage&& event, float clock, const IngestContext& context) {
  // Sender id 0 is dropped here, before it could match a player whose id is 0.
  if (event.sender_id == 0) return;
  const auto localize = [&](std::string_view text) {
    return context.provider != nullptr ? localize_ids_text(*context.provider, text) : std::string(text);
  };
  const bool by_account = names_sender_by_account(context.version);

  ChatMessage message{.clock = clock,
                      .entity_id = event.entity_id,
                      .sender_name = std::string(kUnknownSender),
                      .channel = ChatChannel::from_name(event.channel)};
  if (SharedPlayer player = find_player(world.res<BattlePlayers>(), event.sender_id, by_account)) {
    const auto& state = player->initial_state();
    // A human's name and text are kept as sent, even when they begin with "IDS_"; a bot's may be
    // translation ids. An empty name leaves the placeholder in place.
    if (!state.username.empty()) message.sender_name = state.is_bot ? localize(state.username) : state.username;
    message.text = state.is_bot ? localize(event.text) : std::move(event.text);
    message.sender_relation = player->relation();
    message.sender_player = std::move(player);
  } else if (const auto* vehicle =
                 by_account ? find_meta_vehicle(world.res<MetaVehicles>(), event.sender_id) : nullptr) {
    if (!vehicle->name.empty()) message.sender_name = localize(vehicle->name);
    message.text = localize(event.text);
    message.sender_relation = vehicle->relation;
  } else {
    log::logger(log::Target::Chat)
        .debug("chat sender did not match any player sender={} by_account={}", event.sender_id, by_account);
    message.text = localize(event.text);
  }
  if (auto& logger = log::logger(log::Target::Chat); logger.should_log(spdlog::level::debug)) {
    logger.debug("chat message from {} in {}: {}", message.sender_name, message.channel.debug_string(), message.text);
  }
  // The message is moved away here, so the debug line that reads it has to come first.
  world.res_mut<GameChat>().push_back(std::move(message));
}

}  // namespace krev_battle_world
