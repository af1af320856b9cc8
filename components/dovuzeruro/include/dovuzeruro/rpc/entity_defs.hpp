#pragma once
// Entity definitions of a game build: scripts/entity_defs/alias.xml, scripts/entities.xml and one
// .def file per entity type. A type's position in the list is its wire type id; a property's wire
// id is its position among the client-visible properties; a client method's wire id is its
// position in client_methods (parents' members first in each case).

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dovuzeruro/rpc/arg_value.hpp"
#include "dovuzeruro/rpc/error.hpp"
#include "dovuzeruro/rpc/file_source.hpp"
#include "dovuzeruro/rpc/property_map.hpp"

namespace dovuzeruro::rpc {

// Who sees a property.
enum class PropertyFlags : std::uint8_t {
  AllClients,    // every client: sent in entity creation and property updates
  OwnClient,     // only the client that owns the entity (the recording player's own entities)
  OtherClients,  // every client except the owner
  ServerOnly,    // never sent; has no wire id
};

constexpr bool is_client_visible(PropertyFlags flags) { return flags != PropertyFlags::ServerOnly; }

struct Property {
  std::string name;
  ArgType type;
  PropertyFlags flags = PropertyFlags::AllClients;
  friend bool operator==(const Property&, const Property&) = default;
};

struct MethodArg {
  std::string name;  // may be empty
  ArgType type;
  friend bool operator==(const MethodArg&, const MethodArg&) = default;
};

struct Method {
  std::string name;
  std::vector<MethodArg> args;
  friend bool operator==(const Method&, const Method&) = default;
};

struct EntitySpec {
  std::string name;
  std::optional<std::string> parent;  // the .def this one extends, if any
  std::vector<Property> properties;   // parent's first, then in declaration order
  std::vector<Method> base_methods;
  std::vector<Method> cell_methods;
  std::vector<Method> client_methods;

  // The property whose wire id is `id`, or null.
  const Property* client_property(std::uint32_t id) const;
  // The wire id of a client-visible property, or null.
  std::optional<std::uint32_t> client_property_id(std::string_view name) const;
  std::uint32_t client_property_count() const;
  const Method* client_method(std::uint32_t id) const;
  std::optional<std::uint32_t> client_method_id(std::string_view name) const;
  friend bool operator==(const EntitySpec&, const EntitySpec&) = default;
};

// The named types of alias.xml, in file order.
using AliasTable = std::map<std::string, ArgType, std::less<>>;

// Parsers over one file's bytes; `file` names the file in errors.
[[nodiscard]] std::expected<AliasTable, GameFileError> parse_alias_xml(std::span<const std::uint8_t> bytes,
                                                                       std::string_view file);
// The ClientServerEntities names of entities.xml, in order.
[[nodiscard]] std::expected<std::vector<std::string>, GameFileError> parse_entities_xml(
    std::span<const std::uint8_t> bytes, std::string_view file);

// Reads alias.xml, entities.xml and every listed type's .def (and the .def files they extend)
// through `files`. Read failures are passed on as GameFileError::Kind::Read with the cause kept.
[[nodiscard]] std::expected<std::vector<EntitySpec>, GameFileError> load_entity_specs(const GameFileSource& files);
[[nodiscard]] std::expected<std::vector<EntitySpec>, GameFileError> load_entity_specs(const data::BuildVfs& vfs);

}  // namespace dovuzeruro::rpc
