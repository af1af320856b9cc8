#pragma once
// Which component groups tell two upgrade configurations of a ship apart, for the labels of the list of
// configurations.

#include "dovuzeruro/game_params/types.hpp"

#include <string>
#include <unordered_map>

namespace quillhaven::armor_common::ship_loading {

using ComponentGroup = dovuzeruro::game_params::ComponentType;
// The name of the component that a configuration fits in each group; a group without an entry has none.
using UpgradeComponents = std::unordered_map<ComponentGroup, std::string>;

// True when exactly one of the two fits a component in `group`, or both do and the names differ byte for
// byte. Two look-ups and at most one comparison; it allocates nothing.
[[nodiscard]] bool upgrade_group_differs(const UpgradeComponents& a, const UpgradeComponents& b,
                                         ComponentGroup group) noexcept;

}  // namespace quillhaven::armor_common::ship_loading
