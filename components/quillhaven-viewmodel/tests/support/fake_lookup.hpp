#pragma once
// A build's game data as the listing and the exports read it: ship params by id and texts by key, nothing else.

#include "dovuzeruro/game_params/provider.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qh_test {

namespace gp = dovuzeruro::game_params;

class FakeLookup final : public gp::GameDataLookup {
 public:
  std::map<std::string, std::string, std::less<>> texts;
  std::map<std::uint64_t, gp::SharedParam> params;
  std::optional<std::string> localized_param_name(const gp::Param& param) const override {
    return translate_key("IDS_" + param.index);
  }
  std::optional<std::string> translate_key(std::string_view key) const override {
    auto it = texts.find(key);
    return it == texts.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<gp::SharedParam> game_param_by_id(gp::GameParamId id) const override {
    auto it = params.find(id.value);
    return it == params.end() ? std::nullopt : std::optional(it->second);
  }
  std::span<const dovuzeruro::rpc::EntitySpec> entity_specs() const override { return {}; }
  // A ship param; with a name, also the text its index names.
  void add_ship(std::uint64_t id, std::string index, std::optional<std::string> name = std::nullopt) {
    gp::Param param;
    param.id = {id};
    param.index = index;
    params[id] = std::make_shared<const gp::Param>(std::move(param));
    if (name) texts["IDS_" + index] = std::move(*name);
  }
};

}  // namespace qh_test
