#pragma once
// The replay's JSON metadata record; the game's tempArenaInfo.json has the same form.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krev_core/error_report.hpp"
#include "krev_replays/parse_error.hpp"

namespace krev_replays {

// One entry of the metadata's vehicle list.
struct VehicleInfoMeta {
  std::string name;            // the player's name
  std::uint64_t shipId = 0;    // game parameter id of the ship
  std::int64_t id = 0;         // the player id, equal to the "id" of the player in the arena state
  std::uint32_t relation = 0;  // 0 the recording player, 1 an ally, 2 an enemy

  bool operator==(const VehicleInfoMeta&) const = default;
};

struct ReplayMetaRef;

struct ReplayMeta {
  std::string clientVersionFromExe;  // four comma-separated numbers
  std::string clientVersionFromXml;
  std::string dateTime;  // "%d.%m.%Y %H:%M:%S"
  std::optional<std::string> gameType;
  std::uint32_t gameMode = 0;
  std::uint32_t duration = 0;  // the battle's time limit in seconds
  std::uint32_t mapId = 0;
  std::string mapName;
  std::string mapDisplayName;
  std::string scenario;
  std::uint32_t scenarioConfigId = 0;
  std::optional<std::string> matchGroup;
  std::string playerName;
  std::vector<VehicleInfoMeta> vehicles;  // in file order

  bool operator==(const ReplayMeta&) const = default;

  // Parses metadata text; InvalidJson when it is not a valid record.
  [[nodiscard]] static std::expected<ReplayMeta, ParseError> from_json(std::string_view text);
  // Reads only the head and the metadata block of a replay file.
  [[nodiscard]] static std::expected<ReplayMeta, krev_core::ErrorReport> from_file(const std::filesystem::path& path);

  ReplayMetaRef as_ref() const;
};

// A borrowed view of a ReplayMeta: the same fields, texts pointing into the record it was taken from.
struct ReplayMetaRef {
  std::string_view clientVersionFromExe;
  std::string_view clientVersionFromXml;
  std::string_view dateTime;
  std::optional<std::string_view> gameType;
  std::uint32_t gameMode = 0;
  std::uint32_t duration = 0;
  std::uint32_t mapId = 0;
  std::string_view mapName;
  std::string_view mapDisplayName;
  std::string_view scenario;
  std::uint32_t scenarioConfigId = 0;
  std::optional<std::string_view> matchGroup;
  std::string_view playerName;
  const std::vector<VehicleInfoMeta>* vehicles = nullptr;
};

// The metadata bytes of a replay file, read with the 12-byte head and nothing more.
// Fails with Io, InvalidPacketData (not a replay), UnsupportedReplayVersion or InvalidMetaLength.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ParseError> read_replay_meta_bytes(
    const std::filesystem::path& path);

}  // namespace krev_replays
