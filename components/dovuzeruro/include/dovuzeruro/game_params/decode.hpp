#pragma once
// GameParams.data: a byte-reversed zlib stream holding one pickle whose root holds the parameter
// dictionary. Decoding gives the value tree; unpickling gives the typed records.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "dovuzeruro/data/game_data_error.hpp"
#include "dovuzeruro/game_params/types.hpp"
#include "dovuzeruro/pickle/reader.hpp"

namespace dovuzeruro::game_params {

using data::GameDataError;

// Largest inflated parameter file accepted.
inline constexpr std::size_t kMaxInflatedGameParams = std::size_t{2} << 30;

// Reverses `bytes` in place, inflates them and reads the one pickle they must hold.
[[nodiscard]] std::expected<pickle::ValuePtr, GameDataError> decode_game_params_bytes(std::vector<std::uint8_t> bytes);

// The outcome of converting a whole parameter dictionary.
struct ParamLoad {
  std::vector<Param> params;                // ascending key order of the dictionary
  std::size_t entries = 0;                  // entries of the dictionary
  std::size_t failed = 0;                   // entries whose extraction stopped with a message
  std::vector<std::string> first_failures;  // the first few of those messages

  // A non-empty dictionary that gave no record at all points at a changed file layout: such a list
  // must not be cached as if it were the build's parameters.
  bool cacheable() const { return entries == 0 || !params.empty(); }
};

[[nodiscard]] std::expected<ParamLoad, GameDataError> unpickle_game_params_report(std::vector<std::uint8_t> bytes);
[[nodiscard]] std::expected<std::vector<Param>, GameDataError> unpickle_game_params(std::vector<std::uint8_t> bytes);
// The conversion step alone, over an already decoded root value.
[[nodiscard]] std::expected<ParamLoad, GameDataError> params_from_root(const pickle::Value& root);

}  // namespace dovuzeruro::game_params
