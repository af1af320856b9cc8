#pragma once
// The game-parameters cache archive: "KUGP", a little-endian 32-bit format version, then a zero-copy
// image of the Param list. A file that is short, foreign, of another version or fails any check of
// its payload is rejected (nothing is returned), never trusted.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dovuzeruro/game_params/types.hpp"

namespace dovuzeruro::game_params {

inline constexpr std::array<char, 4> GAME_PARAMS_CACHE_MAGIC = {'K', 'U', 'G', 'P'};
inline constexpr std::uint32_t GAME_PARAMS_CACHE_VERSION = 17;

struct CacheError {
  std::string message;

  std::string to_string() const { return message; }
};

// The payload alone.
struct ParamArchive {
  [[nodiscard]] static std::expected<std::vector<std::uint8_t>, CacheError> write(const std::vector<Param>& params);
  static std::optional<std::vector<Param>> read(std::span<const std::uint8_t> payload);
};

struct GameParamsCache {
  [[nodiscard]] static std::expected<std::vector<std::uint8_t>, CacheError> build(const std::vector<Param>& params);
  static std::optional<std::vector<Param>> validate(std::span<const std::uint8_t> bytes);
  static std::optional<std::vector<Param>> read_file(const std::filesystem::path& path);
  // Frees a list, each part on the thread that converted it where that is still known and the threads
  // are free; any other list is freed on the calling thread.
  static void release(std::vector<Param>&& params);
  // Written to a temporary sibling and renamed over `path`, so a reader never sees a torn file.
  [[nodiscard]] static std::expected<void, CacheError> write_file(const std::filesystem::path& path,
                                                                  const std::vector<Param>& params);
};

// "game_params_N.bin" in `folder`.
std::filesystem::path game_params_cache_path(const std::filesystem::path& folder, std::uint32_t build);
// Removes game_params.bin and every game_params_N.bin and constants_N.json whose N is not among `keep`.
void cleanup_stale_caches(const std::filesystem::path& folder, std::span<const std::uint32_t> keep);
// Removes game_params.bin and every game_params_*.bin.
void clear_all_game_params_caches(const std::filesystem::path& folder);

}  // namespace dovuzeruro::game_params
