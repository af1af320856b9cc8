/*
 * Turns a GameDataError and its kind into text, with the pickle error's own text appended when
 * there is one.
 */
#include "dovuzeruro/data/game_data_error.hpp"

#include <array>

namespace dovuzeruro::data {
namespace {

// Names follow the order of GameDataError::Kind. The assert below notices a differing count, but
// not two names swapped.
constexpr std::array<std::string_view, 10> kKindNames = {
    "Io",       "Vfs",           "InvalidGameParamsData", "Pickle",
    "FileTree", "BuildNotFound", "BuildUnknown",          "ResPackagesNotFound",
    "Json",     "Cbor",
};
static_assert(kKindNames.size() == static_cast<std::size_t>(GameDataError::Kind::Cbor) + 1);

}  // namespace

std::string GameDataError::to_string() const {
  if (pickle) return message + ": " + pickle->to_string();
  return message;
}

std::string_view kind_name(GameDataError::Kind kind) { return kKindNames.at(static_cast<std::size_t>(kind)); }

}  // namespace dovuzeruro::data
