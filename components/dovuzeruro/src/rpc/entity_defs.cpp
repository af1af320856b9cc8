/*
 * Loads the entity definitions that give RPC properties and methods their types and numeric ids.
 * The alias file is read first, then the entity list, then one .def file per entity plus those of
 * its parents, since every later step resolves type names through the aliases. Parents are merged
 * in front of their children, and the resulting order decides the ids that lookups by number or
 * name use. The first error ends the load, with the file and field in the message.
 */
#include "dovuzeruro/rpc/entity_defs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include <spdlog/spdlog.h>

#include "krev_core/logging.hpp"
#include "krev_core/try.hpp"
#include "xml_reader.hpp"

namespace dovuzeruro::rpc {
namespace {

constexpr std::string_view kAliasPath = "scripts/entity_defs/alias.xml";
constexpr std::string_view kEntitiesPath = "scripts/entities.xml";
constexpr std::string_view kDefDir = "scripts/entity_defs/";
// Wire ids of entity types, properties and client methods are 16-bit.
constexpr std::size_t kMaxWireIds = 0x10000;
// A chain of parents longer than this is taken for a loop.
constexpr int kMaxParentDepth = 16;

template <class T>
using Result = std::expected<T, GameFileError>;

// Reverses kind_name by trying the scalar kinds in turn. ARRAY and FIXED_DICT are left out because
// they need more than a name, so callers must test for those two themselves.
std::optional<ArgType::Kind> scalar_kind(std::string_view name) {
  using enum ArgType::Kind;
  for (ArgType::Kind kind : {Uint8, Uint16, Uint32, Uint64, Int8, Int16, Int32, Int64, Float32, Float64, Vector2,
                             Vector3, String, UnicodeString, Blob, Python}) {
    if (kind_name(kind) == name) return kind;
  }
  return std::nullopt;
}

// Builds the path shown in error messages, such as property[state].field[hp]; an empty parent
// starts a new path.
std::string child_field(const std::string& parent, std::string_view tag, std::string_view name) {
  std::string field = parent.empty() ? std::string(tag) : parent + "." + std::string(tag);
  return fmt::format("{}[{}]", field, name);
}

// Types nest at most this deep (an array or dictionary is one level), so walking a value or a type
// never runs out of stack.
constexpr int kMaxTypeDepth = 32;

// How deep each alias nests, by name.
using AliasDepths = std::map<std::string, int, std::less<>>;

// The depth travels with the type so that an enclosing type can add its own level without walking
// the tree again.
struct Typed {
  ArgType type;
  int depth = 0;  // 0 for a scalar
};

// Turns XML declarations into types. It holds references to the alias maps, so both must outlive
// it, and aliases added to them later become visible to it; parse_aliases depends on that.
class TypeReader {
 public:
  TypeReader(const AliasTable& aliases, const AliasDepths& depths, std::string_view file)
      : aliases_(aliases), depths_(depths), file_(file) {}

  // A name that is a scalar or an alias.
  [[nodiscard]] Result<Typed> named(std::string_view name, const std::string& field) const {
    if (auto kind = scalar_kind(name)) return Typed{ArgType::scalar(*kind), 0};
    if (auto it = aliases_.find(name); it != aliases_.end()) {
      // Aliases are stored fully resolved, so their nesting has to be looked up separately. An
      // alias without a recorded depth counts as a scalar, which is why the two maps must be
      // filled together.
      auto depth = depths_.find(name);
      return Typed{it->second, depth == depths_.end() ? 0 : depth->second};
    }
    return std::unexpected(xml::field_error(file_, field, fmt::format("unknown type \"{}\"", name)));
  }

  // The type that `node` declares with its type, of and nullable attributes and field children.
  [[nodiscard]] Result<Typed> read(pugi::xml_node node, const std::string& field) const {
    auto type_name = KREV_TRY(xml::required(node, "type", file_, field));
    if (type_name == "ARRAY") {
      // The element is given by name only, so an array of arrays needs an alias: if Row is an
      // ARRAY of INT32 with depth 1, an ARRAY of Row has depth 2.
      auto of = KREV_TRY(xml::required(node, "of", file_, field));
      auto element = KREV_TRY(named(of, field + ".of"));
      return nested(ArgType::array_of(std::move(element.type)), element.depth + 1, field);
    }
    if (type_name == "FIXED_DICT") {
      ArgType dict = ArgType::scalar(ArgType::Kind::FixedDict);
      // pugixml gives an empty value for a missing attribute, so leaving nullable out means the
      // dictionary cannot be None.
      std::string_view nullable = node.attribute("nullable").value();
      if (nullable != "" && nullable != "true" && nullable != "false") {
        return std::unexpected(xml::field_error(file_, field + ".nullable", "must be true or false"));
      }
      dict.allow_none = nullable == "true";
      // The dictionary is a level of its own, so one without fields already has depth 1.
      int depth = 1;
      std::set<std::string, std::less<>> seen;
      for (pugi::xml_node child : node.children("field")) {
        auto name = KREV_TRY(xml::required(child, "name", file_, field + ".field"));
        std::string child_path = child_field(field, "field", name);
        if (!seen.emplace(name).second) return std::unexpected(xml::field_error(file_, child_path, "declared twice"));
        // Checked before descending, so a deeply nested file cannot exhaust the stack.
        if (child.child("field") && depth_of_parents(child) > kMaxTypeDepth) {
          return std::unexpected(too_deep(child_path));
        }
        auto type = KREV_TRY(read(child, child_path));
        // The deepest field decides: with one scalar field and one field of depth 2 the dictionary
        // gets depth 3.
        depth = std::max(depth, type.depth + 1);
        dict.fields.push_back({std::string(name), std::make_shared<const ArgType>(std::move(type.type))});
      }
      // The check before descending sees only nesting written in this XML. Levels that come in
      // through aliases are counted in depth and tested here.
      return nested(std::move(dict), depth, field);
    }
    return named(type_name, field + ".type");
  }

 private:
  // Arrays and dictionaries both return through this check, so no type deeper than the limit
  // reaches a caller or the alias table.
  [[nodiscard]] Result<Typed> nested(ArgType type, int depth, const std::string& field) const {
    if (depth > kMaxTypeDepth) return std::unexpected(too_deep(field));
    return Typed{std::move(type), depth};
  }
  GameFileError too_deep(const std::string& field) const {
    return xml::field_error(file_, field, fmt::format("types nest deeper than {} levels", kMaxTypeDepth));
  }
  // Counts the node itself and the unbroken run of field elements above it, stopping at the
  // enclosing property, arg or alias. A field within a field of a property gives 2.
  static int depth_of_parents(pugi::xml_node node) {
    int depth = 0;
    for (pugi::xml_node up = node; up && up.name() == std::string_view("field"); up = up.parent()) ++depth;
    return depth;
  }

  const AliasTable& aliases_;
  const AliasDepths& depths_;
  std::string_view file_;
};

[[nodiscard]] Result<PropertyFlags> read_flags(pugi::xml_node node, std::string_view file, const std::string& field) {
  std::string_view text = node.attribute("flags").value();
  // A missing or empty attribute makes the property visible to all clients; hiding one takes an
  // explicit flag.
  if (text.empty() || text == "ALL_CLIENTS") return PropertyFlags::AllClients;
  if (text == "OWN_CLIENT") return PropertyFlags::OwnClient;
  if (text == "OTHER_CLIENTS") return PropertyFlags::OtherClients;
  if (text == "SERVER_ONLY") return PropertyFlags::ServerOnly;
  return std::unexpected(xml::field_error(file, field + ".flags", fmt::format("unknown flags \"{}\"", text)));
}

// Entity names become file names: keep them to one plain path component.
bool is_plain_name(std::string_view name) {
  // The ranges are spelled out, so the answer does not vary with the locale as it could with
  // std::isalnum. Dots and slashes fail the test.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// One .def file as written, before its parent is merged in.
struct DefFile {
  std::optional<std::string> parent;
  std::vector<Property> properties;
  std::vector<Method> base_methods, cell_methods, client_methods;
};

// Keeps the methods in file order, because the position of a client method later serves as its id.
[[nodiscard]] Result<std::vector<Method>> read_methods(pugi::xml_node root, const char* tag, const TypeReader& types,
                                                       std::string_view file) {
  std::vector<Method> methods;
  std::set<std::string, std::less<>> seen;
  for (pugi::xml_node node : root.children(tag)) {
    auto name = KREV_TRY(xml::required(node, "name", file, tag));
    std::string field = child_field({}, tag, name);
    if (!seen.emplace(name).second) return std::unexpected(xml::field_error(file, field, "declared twice"));
    Method method{std::string(name), {}};
    std::size_t index = 0;
    for (pugi::xml_node arg : node.children("arg")) {
      // Arguments are identified by index in errors, since their name attribute is optional and
      // stays empty when missing.
      std::string arg_field = fmt::format("{}.arg[{}]", field, index++);
      auto type = KREV_TRY(types.read(arg, arg_field));
      method.args.push_back({arg.attribute("name").value(), std::move(type.type)});
    }
    methods.push_back(std::move(method));
  }
  return methods;
}

// Records the parent's name without opening its file; SpecBuilder follows the chain. Duplicates
// are looked for within this one file.
[[nodiscard]] Result<DefFile> parse_def(std::span<const std::uint8_t> bytes, std::string_view file,
                                        const AliasTable& aliases, const AliasDepths& depths) {
  pugi::xml_document doc;
  auto root = KREV_TRY(xml::load(doc, bytes, file, "entity"));
  TypeReader types(aliases, depths, file);
  DefFile def;
  // Tests whether the attribute exists, not whether it has text: an empty parent attribute reaches
  // the name check and is refused.
  if (pugi::xml_attribute parent = root.attribute("parent")) {
    if (!is_plain_name(parent.value())) {
      return std::unexpected(xml::field_error(file, "entity.parent", "only letters, digits and \"_\" are allowed"));
    }
    def.parent = std::string(parent.value());
  }

  std::set<std::string, std::less<>> seen;
  for (pugi::xml_node node : root.children("property")) {
    auto name = KREV_TRY(xml::required(node, "name", file, "property"));
    std::string field = child_field({}, "property", name);
    if (!seen.emplace(name).second) return std::unexpected(xml::field_error(file, field, "declared twice"));
    auto type = KREV_TRY(types.read(node, field));
    auto flags = KREV_TRY(read_flags(node, file, field));
    def.properties.push_back({std::string(name), std::move(type.type), flags});
  }
  for (auto [tag, list] : {std::pair{"base-method", &def.base_methods}, std::pair{"cell-method", &def.cell_methods},
                           std::pair{"client-method", &def.client_methods}}) {
    auto methods = KREV_TRY(read_methods(root, tag, types, file));
    *list = std::move(methods);
  }
  return def;
}

GameFileError read_error(std::string_view file, krev_core::ErrorReport cause) {
  return GameFileError{GameFileError::Kind::Read, std::string(file), {}, {}, std::move(cause)};
}

[[nodiscard]] Result<std::vector<std::uint8_t>> read(const GameFileSource& files, std::string_view path) {
  // The same event as the provider's own file reads, under its target.
  krev_core::logging::get("dovuzeruro::game_params::provider")->debug("requesting file: {}", path);
  auto bytes = files.read_file(path);
  if (!bytes) return std::unexpected(read_error(path, std::move(bytes.error())));
  return std::move(*bytes);
}

// Merges definition files into complete specs. One builder should serve all entities of a load,
// because its cache lets those with a common parent share a single parse of that file.
class SpecBuilder {
 public:
  SpecBuilder(const GameFileSource& files, const AliasTable& aliases, const AliasDepths& depths)
      : files_(files), aliases_(aliases), depths_(depths) {}

  // The spec of `name` with its parents merged, parents' members first.
  [[nodiscard]] Result<EntitySpec> build(const std::string& name) {
    std::vector<std::string> chain{name};
    // Points into cache_. Entries of a std::map do not move when others are added, so the pointers
    // hold while further parents load.
    std::vector<const DefFile*> defs;
    for (;;) {
      auto def = KREV_TRY(load(chain.back()));
      defs.push_back(def);
      if (!def->parent) break;
      const std::string& parent = *def->parent;
      // If A names B and B names A, the chain is A, B when A turns up again, and the search stops.
      // The size test allows 16 files in a chain, counting the entity itself.
      if (std::find(chain.begin(), chain.end(), parent) != chain.end() || chain.size() >= kMaxParentDepth) {
        return std::unexpected(xml::field_error(
            def_path(chain.back()), "entity.parent",
            fmt::format("\"{}\" makes a loop of parents or a chain deeper than {}", parent, kMaxParentDepth)));
      }
      chain.push_back(parent);
    }

    // Only the direct parent's name is recorded, though members come from the whole chain.
    EntitySpec spec{name, defs.front()->parent, {}, {}, {}, {}};
    std::set<std::string, std::less<>> property_names;
    // Runs from the topmost ancestor down to the entity, so inherited members get the lower ids.
    // Adding a client-visible property to a parent therefore shifts the property ids of its
    // children.
    for (auto it = defs.rbegin(); it != defs.rend(); ++it) {
      // Maps the reverse iterator back to its index in chain, so an error names the file that
      // declares the member. With three files the first pass gives 3 - 0 - 1 = 2, the topmost
      // parent.
      const std::string file = def_path(chain[static_cast<std::size_t>(defs.rend() - it - 1)]);
      for (const Property& property : (*it)->properties) {
        // parse_def has already refused repeats within one file, so a clash here is between a file
        // and one of its ancestors. Overriding is not supported.
        if (!property_names.insert(property.name).second) {
          return std::unexpected(
              xml::field_error(file, child_field({}, "property", property.name), "also declared by a parent"));
        }
        spec.properties.push_back(property);
      }
      auto append = [&](const std::vector<Method>& from, std::vector<Method>& to, const char* tag) -> Result<void> {
        for (const Method& method : from) {
          // Names are compared within one list only, so a base method and a client method may
          // share a name.
          bool taken = std::any_of(to.begin(), to.end(), [&](const Method& m) { return m.name == method.name; });
          if (taken) {
            return std::unexpected(
                xml::field_error(file, child_field({}, tag, method.name), "also declared by a parent"));
          }
          to.push_back(method);
        }
        return {};
      };
      for (auto [from, to, tag] : {std::tuple{&(*it)->base_methods, &spec.base_methods, "base-method"},
                                   std::tuple{&(*it)->cell_methods, &spec.cell_methods, "cell-method"},
                                   std::tuple{&(*it)->client_methods, &spec.client_methods, "client-method"}}) {
        KREV_TRY(append(*from, *to, tag));
      }
    }
    // Ids run from 0 to 65535, so exactly 65536 entries still fit. Base methods, cell methods and
    // properties hidden from clients are not counted.
    if (spec.client_property_count() > kMaxWireIds || spec.client_methods.size() > kMaxWireIds) {
      return std::unexpected(
          xml::field_error(def_path(name), "entity", "more than 65536 client properties or methods"));
    }
    return spec;
  }

  static std::string def_path(std::string_view name) { return fmt::format("{}{}.def", kDefDir, name); }

 private:
  // Parses a file on first request and answers from the cache afterwards. Failures are not cached.
  // The pointer lives as long as the builder.
  [[nodiscard]] Result<const DefFile*> load(const std::string& name) {
    if (auto it = cache_.find(name); it != cache_.end()) return &it->second;
    const std::string path = def_path(name);
    auto bytes = KREV_TRY(read(files_, path));
    auto def = KREV_TRY(parse_def(bytes, path, aliases_, depths_));
    return &cache_.emplace(name, std::move(def)).first->second;
  }

  const GameFileSource& files_;
  const AliasTable& aliases_;
  const AliasDepths& depths_;
  std::map<std::string, DefFile, std::less<>> cache_;
};

}  // namespace

// Ids count only client-visible properties. For a visible, b hidden and c visible, id 1 is c, so
// the id must not be used as an index into properties.
const Property* EntitySpec::client_property(std::uint32_t id) const {
  std::uint32_t seen = 0;
  for (const Property& property : properties) {
    if (!is_client_visible(property.flags)) continue;
    // Compares before incrementing, so the first visible property matches id 0.
    if (seen++ == id) return &property;
  }
  return nullptr;
}

// The inverse of client_property, skipping the same properties. A hidden property gives nullopt
// even though its name exists.
std::optional<std::uint32_t> EntitySpec::client_property_id(std::string_view property_name) const {
  std::uint32_t id = 0;
  for (const Property& property : properties) {
    if (!is_client_visible(property.flags)) continue;
    if (property.name == property_name) return id;
    ++id;
  }
  return std::nullopt;
}

std::uint32_t EntitySpec::client_property_count() const {
  return static_cast<std::uint32_t>(std::count_if(properties.begin(), properties.end(),
                                                  [](const Property& p) { return is_client_visible(p.flags); }));
}

// Unlike property ids, a method id is a direct index, because client methods have a list of their
// own. An id past the end gives null.
const Method* EntitySpec::client_method(std::uint32_t id) const {
  return id < client_methods.size() ? &client_methods[id] : nullptr;
}

std::optional<std::uint32_t> EntitySpec::client_method_id(std::string_view method_name) const {
  for (std::size_t i = 0; i < client_methods.size(); ++i) {
    if (client_methods[i].name == method_name) return static_cast<std::uint32_t>(i);
  }
  return std::nullopt;
}

namespace {

// Fills depths alongside the returned table. Callers that go on to read .def files need both,
// otherwise nesting through aliases would be counted too low.
[[nodiscard]] Result<AliasTable> parse_aliases(std::span<const std::uint8_t> bytes, std::string_view file,
                                               AliasDepths& depths) {
  pugi::xml_document doc;
  auto root = KREV_TRY(xml::load(doc, bytes, file, "aliases"));
  AliasTable aliases;
  // Each alias sees only the ones before it, so a type can never contain itself.
  TypeReader types(aliases, depths, file);
  for (pugi::xml_node node : root.children("alias")) {
    auto name = KREV_TRY(xml::required(node, "name", file, "alias"));
    std::string field = child_field({}, "alias", name);
    // TypeReader tries these names before it looks at aliases, so an alias with such a name could
    // never be reached.
    if (scalar_kind(name) || name == "ARRAY" || name == "FIXED_DICT") {
      return std::unexpected(xml::field_error(file, field, "a built-in type name cannot be an alias"));
    }
    if (aliases.contains(name)) return std::unexpected(xml::field_error(file, field, "declared twice"));
    auto type = KREV_TRY(types.read(node, field));
    // The depth is taken before the type is moved away, and both maps gain the alias before the
    // next declaration is read.
    depths.emplace(std::string(name), type.depth);
    aliases.emplace(std::string(name), std::move(type.type));
  }
  return aliases;
}

}  // namespace

// Drops the depths, which serve only to check further types against the nesting limit.
Result<AliasTable> parse_alias_xml(std::span<const std::uint8_t> bytes, std::string_view file) {
  AliasDepths depths;
  return parse_aliases(bytes, file, depths);
}

// Returns the names in file order, and load_entity_specs keeps that order, so an entity's place in
// this list is also the index of its spec.
Result<std::vector<std::string>> parse_entities_xml(std::span<const std::uint8_t> bytes, std::string_view file) {
  pugi::xml_document doc;
  auto root = KREV_TRY(xml::load(doc, bytes, file, "entities"));
  pugi::xml_node list = root.child("ClientServerEntities");
  if (!list) return std::unexpected(xml::field_error(file, "ClientServerEntities", "missing"));
  std::vector<std::string> names;
  for (pugi::xml_node node : list.children("entity")) {
    // Each accepted entry adds one name, so the current size is the index of the entry being read.
    std::string field = fmt::format("ClientServerEntities.entity[{}]", names.size());
    auto name = KREV_TRY(xml::required(node, "name", file, field));
    if (!is_plain_name(name)) {
      return std::unexpected(xml::field_error(file, field + ".name", "only letters, digits and \"_\" are allowed"));
    }
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      return std::unexpected(xml::field_error(file, field + ".name", fmt::format("\"{}\" is listed twice", name)));
    }
    // Tested before adding: the 65536th name is accepted with index 65535 and the next one is
    // refused.
    if (names.size() == kMaxWireIds) {
      return std::unexpected(xml::field_error(file, field, "more than 65536 entity types"));
    }
    names.emplace_back(name);
  }
  return names;
}

Result<std::vector<EntitySpec>> load_entity_specs(const GameFileSource& files) {
  auto alias_bytes = KREV_TRY(read(files, kAliasPath));
  AliasDepths depths;
  auto aliases = KREV_TRY(parse_aliases(alias_bytes, kAliasPath, depths));

  auto entities_bytes = KREV_TRY(read(files, kEntitiesPath));
  auto names = KREV_TRY(parse_entities_xml(entities_bytes, kEntitiesPath));

  // Holds references to aliases and depths, which therefore stay alive in this function until all
  // specs are built. The specs own their data and do not depend on the builder.
  SpecBuilder builder(files, aliases, depths);
  std::vector<EntitySpec> specs;
  specs.reserve(names.size());
  for (const std::string& name : names) {
    auto spec = KREV_TRY(builder.build(name));
    specs.push_back(std::move(spec));
  }
  return specs;
}

Result<std::vector<EntitySpec>> load_entity_specs(const data::BuildVfs& vfs) {
  return load_entity_specs(VfsFileSource(vfs));
}

}  // namespace dovuzeruro::rpc
