#include "krev_data_mgr/dump/translations.hpp"

namespace krev_data_mgr::dump {

std::expected<void, krev_core::ErrorReport> store_translations(const std::filesystem::path&, std::uint32_t,
                                                               const std::filesystem::path&,
                                                               std::map<std::string, std::string>&) {
  return {};
}

void write_constants_json(const std::filesystem::path&, std::uint32_t, std::string_view, constants::ConstantsSource&) {}

std::string pretty_constants_json(const constants::ConstantsDocument& document) { return document.dump(2); }

}  // namespace krev_data_mgr::dump
