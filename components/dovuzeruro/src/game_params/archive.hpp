#pragma once
// The parameter cache's records on the project's archive engine; fields.hpp lists their stored fields.

#include "game_params/fields.hpp"
#include "krev_core/archive.hpp"

namespace dovuzeruro::game_params {
namespace archive = krev_core::archive;
}  // namespace dovuzeruro::game_params
