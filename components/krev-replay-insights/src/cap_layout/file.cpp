#include <cstring>

#include <spdlog/spdlog.h>

#include "krev_core/file_bytes.hpp"
#include "krev_core/replace_file.hpp"
#include "krev_replay_insights/cap_layout/archive.hpp"
#include "log.hpp"

namespace krev_replay_insights::cap_layout {
namespace {

constexpr std::size_t kFileHead = 8;  // u32 version, u32 unused

}  // namespace

std::optional<CapLayoutDb> CapLayoutDb::load(const std::filesystem::path& path) {
  const auto bytes = krev_core::read_file_bytes(path);
  if (!bytes) return std::nullopt;
  return from_file_bytes(*bytes);
}

std::optional<CapLayoutDb> CapLayoutDb::from_file_bytes(std::span<const std::uint8_t> bytes) {
  auto& log = cap_layout_log();
  if (bytes.size() < kFileHead) {
    log.warn("cap layout db too small, discarding");
    return std::nullopt;
  }
  std::uint32_t version = 0;
  std::memcpy(&version, bytes.data(), sizeof version);
  if (version < CAP_LAYOUT_FILE_VERSION) {
    log.warn("cap layout db version {} < current {}, discarding", version, CAP_LAYOUT_FILE_VERSION);
    return std::nullopt;
  }
  // Later versions are read as this one.
  auto db = deserialize_set(bytes.subspan(kFileHead));
  if (!db) {
    log.warn("cap layout db v{} deserialization failed: {}, discarding", version, db.error().to_string());
    return std::nullopt;
  }
  return std::move(*db);
}

std::expected<void, CapLayoutError> CapLayoutDb::save(const std::filesystem::path& path) const {
  auto archive = serialize_set(*this);
  if (!archive) return std::unexpected(CapLayoutError{archive.error().to_string()});
  std::vector<std::uint8_t> out(kFileHead, 0);
  std::memcpy(out.data(), &CAP_LAYOUT_FILE_VERSION, sizeof CAP_LAYOUT_FILE_VERSION);
  out.insert(out.end(), archive->begin(), archive->end());
  // The layouts are also kept in the settings database and come back from scanning replays, so the file
  // needs to be whole, not durable: no fsync, which cost most of the save.
  auto written = krev_core::replace_file(path, out, krev_core::ReplaceFlush::Ordered);
  if (!written) return std::unexpected(CapLayoutError{written.error().to_string()});
  return {};
}

}  // namespace krev_replay_insights::cap_layout
