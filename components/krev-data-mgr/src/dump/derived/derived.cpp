#include "krev_data_mgr/dump/derived.hpp"

namespace krev_data_mgr::dump {

std::string catalogue_name(std::string_view lang) {
  return "translations/" + std::string(lang) + "/LC_MESSAGES/global.mo";
}

std::expected<std::vector<std::byte>, krev_core::ErrorReport> zstd_compress(std::span<const std::byte>) {
  return std::unexpected(krev_core::ErrorReport("not yet"));
}

std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> derive_game_params(
    const dovuzeruro::data::VirtualPath&) {
  return std::unexpected(krev_core::ErrorReport("not yet"));
}

std::expected<void, krev_core::ErrorReport> refresh_derived_files(const std::filesystem::path&,
                                                                  const std::filesystem::path&, BuildMetadata&,
                                                                  const DerivedFilesOptions&) {
  return {};
}

}  // namespace krev_data_mgr::dump
