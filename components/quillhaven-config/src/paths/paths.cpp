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

std::optional<std::filesystem::path> default_game_data_dir(const qh_platform::EnvLookup& env) {
  auto dir = app_data_dir(env);
  if (!dir) return std::nullopt;
  return *dir / "game_data";
}

bool is_absolute_path(std::string_view text, PathStyle style) {
  if (style == PathStyle::Posix) return text.starts_with('/');
  auto sep = [&](std::size_t i) { return i < text.size() && (text[i] == '\\' || text[i] == '/'); };
  auto letter = [&](std::size_t i) {
    return i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'));
  };
  if (letter(0) && text.size() > 1 && text[1] == ':') return sep(2);
  if (!(sep(0) && sep(1))) return false;
  // Device or verbatim prefix.
  if (text.size() > 2 && (text[2] == '.' || text[2] == '?') && sep(3)) return true;
  // UNC: a server name, a separator and a share name.
  std::size_t i = 2;
  std::size_t server = i;
  while (i < text.size() && !sep(i)) ++i;
  if (i == server || !sep(i)) return false;
  return i + 1 < text.size() && !sep(i + 1);
}

std::optional<std::filesystem::path> resolve_game_data_dir(std::string_view configured,
                                                           const qh_platform::EnvLookup& env, PathStyle style) {
  if (is_absolute_path(configured, style)) return std::filesystem::path(configured);
  return default_game_data_dir(env);
}

}  // namespace quillhaven_config
