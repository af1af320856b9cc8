#include "krev_data_mgr/builds.hpp"

#include <fmt/format.h>
#include <toml++/toml.h>

#include <limits>

namespace krev_data_mgr {
namespace {

// A read failure inside the document, before the source text is attached.
struct Misfit {
  std::string message;
  toml::source_region where;
};

std::expected<toml::table, TomlError> parse_document(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    const auto& begin = error.source().begin;
    return std::unexpected(TomlError{std::string(error.description()), begin.line, begin.column, std::string(text)});
  }
}

TomlError with_source(Misfit misfit, std::string_view text) {
  TomlError error{std::move(misfit.message), std::nullopt, std::nullopt, std::string(text)};
  if (misfit.where.begin.line > 0) {
    error.line = misfit.where.begin.line;
    error.column = misfit.where.begin.column;
  }
  return error;
}

std::string_view type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return "table";
    case toml::node_type::array: return "array";
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "integer";
    case toml::node_type::floating_point: return "float";
    case toml::node_type::boolean: return "boolean";
    case toml::node_type::date: return "date";
    case toml::node_type::time: return "time";
    case toml::node_type::date_time: return "datetime";
    default: return "nothing";
  }
}

std::unexpected<Misfit> wrong_type(const toml::node& node, std::string_view key, std::string_view expected) {
  return std::unexpected(
      Misfit{fmt::format("invalid type for `{}`: {}, expected {}", key, type_name(node), expected), node.source()});
}

std::unexpected<Misfit> missing(const toml::table& table, std::string_view record, std::string_view key) {
  return std::unexpected(Misfit{fmt::format("missing field `{}` in {}", key, record), table.source()});
}

std::expected<std::string, Misfit> required_text(const toml::table& table, std::string_view record,
                                                 std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return missing(table, record, key);
  if (const auto* text = node->as_string()) return text->get();
  return wrong_type(*node, key, "a string");
}

std::expected<std::uint32_t, Misfit> required_build(const toml::table& table, std::string_view record,
                                                    std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return missing(table, record, key);
  const auto* integer = node->as_integer();
  if (integer == nullptr) return wrong_type(*node, key, "u32");
  const std::int64_t value = integer->get();
  if (value < 0 || value > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(
        Misfit{fmt::format("invalid value for `{}`: integer `{}`, expected u32", key, value), node->source()});
  return static_cast<std::uint32_t>(value);
}

std::expected<std::map<std::string, std::string>, Misfit> string_table(const toml::table& table, std::string_view key) {
  std::map<std::string, std::string> out;
  const toml::node* node = table.get(key);
  if (node == nullptr) return out;
  const auto* inner = node->as_table();
  if (inner == nullptr) return wrong_type(*node, key, "a map");
  for (const auto& [name, value] : *inner) {
    const auto* text = value.as_string();
    if (text == nullptr) return wrong_type(value, fmt::format("{}.{}", key, name.str()), "a string");
    out.insert_or_assign(std::string(name.str()), text->get());
  }
  return out;
}

std::expected<BuildMetadata, Misfit> read_metadata(const toml::table& root) {
  BuildMetadata metadata;
  auto version = required_text(root, "BuildMetadata", "version");
  if (!version) return std::unexpected(std::move(version.error()));
  metadata.version = std::move(*version);
  auto build = required_build(root, "BuildMetadata", "build");
  if (!build) return std::unexpected(std::move(build.error()));
  metadata.build = *build;
  if (const toml::node* node = root.get("materialized")) {
    const auto* flag = node->as_boolean();
    if (flag == nullptr) return wrong_type(*node, "materialized", "a boolean");
    metadata.materialized = flag->get();
  }
  auto files = string_table(root, "files");
  if (!files) return std::unexpected(std::move(files.error()));
  metadata.files = std::move(*files);
  auto derived = string_table(root, "derived");
  if (!derived) return std::unexpected(std::move(derived.error()));
  metadata.derived = std::move(*derived);
  return metadata;
}

std::expected<BuildsIndex, Misfit> read_index(const toml::table& root) {
  BuildsIndex index;
  const toml::node* node = root.get("builds");
  if (node == nullptr) return index;
  const auto* list = node->as_array();
  if (list == nullptr) return wrong_type(*node, "builds", "a sequence");
  for (const auto& item : *list) {
    const auto* entry = item.as_table();
    if (entry == nullptr) return wrong_type(item, "builds", "struct BuildEntry");
    BuildEntry out;
    auto version = required_text(*entry, "BuildEntry", "version");
    if (!version) return std::unexpected(std::move(version.error()));
    auto build = required_build(*entry, "BuildEntry", "build");
    if (!build) return std::unexpected(std::move(build.error()));
    auto dir = required_text(*entry, "BuildEntry", "dir");
    if (!dir) return std::unexpected(std::move(dir.error()));
    auto dumped_at = required_text(*entry, "BuildEntry", "dumped_at");
    if (!dumped_at) return std::unexpected(std::move(dumped_at.error()));
    index.builds.push_back({std::move(*version), *build, std::move(*dir), std::move(*dumped_at)});
  }
  return index;
}

}  // namespace

std::string TomlError::to_string() const {
  if (!line) return fmt::format("TOML parse error: {}", message);
  std::string text = fmt::format("TOML parse error at line {}, column {}: {}", *line, column.value_or(1), message);
  // The offending line, so a reader of the log finds it without the file.
  std::size_t start = 0;
  for (std::uint32_t n = 1; n < *line && start != std::string::npos; ++n) {
    start = source.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start != std::string::npos && start <= source.size()) {
    auto end = source.find('\n', start);
    std::string_view shown = std::string_view(source).substr(start, end == std::string::npos ? end : end - start);
    if (shown.ends_with('\r')) shown.remove_suffix(1);
    text += fmt::format("\n{} | {}", *line, shown);
  }
  return text;
}

std::expected<BuildsIndex, TomlError> BuildsIndex::from_toml(std::string_view text) {
  auto document = parse_document(text);
  if (!document) return std::unexpected(std::move(document.error()));
  auto index = read_index(*document);
  if (!index) return std::unexpected(with_source(std::move(index.error()), text));
  return std::move(*index);
}

std::expected<BuildMetadata, TomlError> BuildMetadata::from_toml(std::string_view text) {
  auto document = parse_document(text);
  if (!document) return std::unexpected(std::move(document.error()));
  auto metadata = read_metadata(*document);
  if (!metadata) return std::unexpected(with_source(std::move(metadata.error()), text));
  return std::move(*metadata);
}

}  // namespace krev_data_mgr
