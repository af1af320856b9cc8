#include "quillhaven_config/paths.hpp"

namespace quillhaven_config {

std::optional<std::filesystem::path> app_data_dir(const qh_platform::EnvLookup& env) {
  auto root = qh_platform::user_data_root(env);
  if (!root) return std::nullopt;
  return *root / "Quillhaven" / "data";
}

std::filesystem::path database_path(const qh_platform::EnvLookup& env) {
  return app_data_dir(env).value_or(std::filesystem::path(".")) / "quillhaven.db";
}

}  // namespace quillhaven_config
