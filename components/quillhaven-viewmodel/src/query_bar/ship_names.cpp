#include "quillhaven_viewmodel/query_bar/labels.hpp"

#include "dovuzeruro/game_params/provider.hpp"

namespace quillhaven_viewmodel::query_bar {

std::optional<std::string> ship_display_for_param(std::uint64_t ship_id,
                                                  const dovuzeruro::game_params::GameDataLookup* provider) {
  if (provider == nullptr) return std::nullopt;
  const auto param = provider->game_param_by_id(dovuzeruro::game_params::GameParamId{ship_id});
  if (!param || !*param) return std::nullopt;
  return provider->localized_param_name(**param);
}

}  // namespace quillhaven_viewmodel::query_bar
