/*
 * Converts the mod manager's state to and from its stored JSON text. Writing walks from headings
 * through categories to mods and their index data, and reading mirrors that nesting with one
 * function per level. The field tables connect keys to the positions that the read callbacks
 * switch on, so a table and its callback must change together. Errors are returned as text through
 * `KREV_TRY`, which ends the conversion at the first failure rather than giving back a partial
 * result.
 */
#include "quillhaven/stored_forms/mod_manager.hpp"

#include "krev_core/try.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven_config/settings/stored_json.hpp"

namespace quillhaven::stored_forms {
namespace {

namespace stored = quillhaven_config::settings::stored;

// The order is a contract with `deserialize_mod_manager`: position 0 is read as the hash, 1 as the
// categories and the rest as the filter text. Reordering these names alone would put values into
// the wrong members.
constexpr stored::Field ROOT_FIELDS[] = {{"index_hash"}, {"categories"}, {"filter_text"}};
// `read_category` relies on this order.
constexpr stored::Field CATEGORY_FIELDS[] = {{"name"}, {"enabled"}, {"mods"}};
// `read_mod` relies on this order.
constexpr stored::Field MOD_FIELDS[] = {{"enabled"}, {"mod_paths"}, {"meta"}};
// `read_index` depends on these positions twice, through its pointer table and through the literal
// indices 6, 7 and 9.
constexpr stored::Field INDEX_FIELDS[] = {
    {"unique_id"},   {"category"}, {"author"},         {"name"},
    {"description"}, {"repo_url"}, {"preview_images"}, {"discord_approval_url"},
    {"commit"},      {"paths"},    {"dependencies"},
};
// Adding a field without raising the shared count stops the build here; the lookup by name loops
// up to that count.
static_assert(std::size(INDEX_FIELDS) == INDEX_MOD_INFO_FIELD_COUNT);

void write_strings(stored::Writer& w, const std::vector<std::string>& list) {
  w.begin_array();
  for (const auto& s : list) w.string(s);
  w.end_array();
}

void write_index(stored::Writer& w, const mods::IndexModInfo& m) {
  w.begin_object();
  w.key("unique_id").string(m.unique_id);
  w.key("category").string(m.category);
  w.key("author").string(m.author);
  w.key("name").string(m.name);
  w.key("description").string(m.description);
  w.key("repo_url").string(m.repo_url);
  w.key("preview_images");
  write_strings(w, m.preview_images);
  w.key("discord_approval_url");
  if (m.discord_approval_url) {
    w.string(*m.discord_approval_url);
  } else {
    // A missing URL is written as an explicit null, which `read_index` turns back into an empty
    // optional, so the key is present either way.
    w.null();
  }
  w.key("commit").string(m.commit);
  w.key("paths");
  write_strings(w, m.paths);
  w.key("dependencies");
  write_strings(w, m.dependencies);
  w.end_object();
}

// On failure the writer is left inside an open object or array, so the caller has to discard it
// and pass the error on.
[[nodiscard]] std::expected<void, std::string> write_mod(stored::Writer& w, const mods::ModInfo& mod) {
  w.begin_object();
  w.key("enabled").boolean(mod.enabled);
  w.key("mod_paths");
  // The lambda returns its own `expected`, so an error inside it has to be passed out of `with`
  // and then out of this function.
  KREV_TRY(
      mod.mod_paths->with([&](const std::vector<std::filesystem::path>& paths) -> std::expected<void, std::string> {
        w.begin_array();
        for (const auto& p : paths) {
          const auto& text = p.native();
          // A path is stored as its text; one that is not text cannot be stored without changing it.
          if (!krev_core::is_valid_utf8(text)) return std::unexpected("a mod path is not valid UTF-8");
          w.string(text);
        }
        w.end_array();
        return {};
      }));
  w.key("meta");
  write_index(w, mod.meta);
  w.end_object();
  return {};
}

[[nodiscard]] std::expected<mods::IndexModInfo, std::string> read_index(const stored::Value& v) {
  mods::IndexModInfo m;
  // One slot per entry of `INDEX_FIELDS`. Plain strings are filled through their pointer: position
  // 8 is "commit" and goes to `m.commit`. The null slots 6, 7, 9 and 10 hold lists or the nullable
  // URL and are handled by index in the callback.
  std::string* const texts[] = {&m.unique_id, &m.category, &m.author, &m.name, &m.description, &m.repo_url,
                                nullptr,      nullptr,     &m.commit, nullptr, nullptr};
  KREV_TRY(stored::read_record(
      v, "IndexModInfo", INDEX_FIELDS,
      [&](std::size_t i, const stored::Value& f) -> std::expected<void, std::string> {
        const auto name = INDEX_FIELDS[i].name;
        if (texts[i] != nullptr) {
          *texts[i] = KREV_TRY(stored::read_string(f, name));
        } else if (i == 6) {
          m.preview_images = KREV_TRY(stored::read_strings(f, name));
        } else if (i == 7) {
          if (f.is_null()) {
            m.discord_approval_url.reset();
          } else {
            m.discord_approval_url = KREV_TRY(stored::read_string(f, name));
          }
        } else if (i == 9) {
          m.paths = KREV_TRY(stored::read_strings(f, name));
        } else {
          m.dependencies = KREV_TRY(stored::read_strings(f, name));
        }
        // This return belongs to the field callback, not to `read_index`; the finished record is
        // returned after all fields were read.
        return {};
      },
      index_mod_info_field_from_name));
  return m;
}

[[nodiscard]] std::expected<util::Shared<mods::ModInfo>, std::string> read_mod(const stored::Value& v) {
  mods::ModInfo mod;
  KREV_TRY(stored::read_record(v, "ModInfo", MOD_FIELDS,
                               [&](std::size_t i, const stored::Value& f) -> std::expected<void, std::string> {
                                 switch (i) {
                                   case 0: mod.enabled = KREV_TRY(stored::read_bool(f, "enabled")); break;
                                   case 1: {
                                     const auto texts = KREV_TRY(stored::read_strings(f, "mod_paths"));
                                     std::vector<std::filesystem::path> paths(texts.begin(), texts.end());
                                     // The paths get a shared handle of their own inside the mod,
                                     // matching the separate `with` call in `write_mod`.
                                     mod.mod_paths = util::make_shared_locked(std::move(paths));
                                     break;
                                   }
                                   // The last field takes the default branch, so a field added to
                                   // `MOD_FIELDS` needs its own case or it would be parsed as
                                   // index data.
                                   default: mod.meta = KREV_TRY(read_index(f)); break;
                                 }
                                 return {};
                               }));
  // The mod is wrapped only once it is complete, so no other holder can see it half read.
  return util::make_shared_locked(std::move(mod));
}

[[nodiscard]] std::expected<mods::ModManagerCategory, std::string> read_category(const stored::Value& v) {
  mods::ModManagerCategory c;
  KREV_TRY(stored::read_record(v, "ModManagerCategory", CATEGORY_FIELDS,
                               [&](std::size_t i, const stored::Value& f) -> std::expected<void, std::string> {
                                 switch (i) {
                                   case 0: c.name = KREV_TRY(stored::read_string(f, "name")); break;
                                   case 1: c.enabled = KREV_TRY(stored::read_bool(f, "enabled")); break;
                                   default:
                                     if (!f.is_array())
                                       return std::unexpected("invalid type for `mods`: expected a sequence");
                                     c.mods.clear();
                                     // One unreadable mod fails the whole category, and through
                                     // the callers the whole document; entries are not skipped.
                                     for (const auto& e : f.items) c.mods.push_back(KREV_TRY(read_mod(e)));
                                     break;
                                 }
                                 return {};
                               }));
  return c;
}

// Groups are stored as an array of two-element arrays, [heading, [category, ...]], not as an
// object keyed by heading. This keeps their order and permits repeated headings.
[[nodiscard]] std::expected<std::vector<mods::CategoryGroup>, std::string> read_groups(const stored::Value& v) {
  if (!v.is_array()) return std::unexpected("invalid type for `categories`: expected a sequence");
  std::vector<mods::CategoryGroup> groups;
  for (const auto& e : v.items) {
    // The size is checked before items 0 and 1 are accessed below.
    if (!e.is_array() || e.items.size() != 2)
      return std::unexpected("invalid type for `categories`: expected pairs of a heading and its categories");
    auto heading = KREV_TRY(stored::read_string(e.items[0], "categories"));
    if (!e.items[1].is_array()) return std::unexpected("invalid type for `categories`: expected a sequence");
    std::vector<mods::ModManagerCategory> categories;
    for (const auto& c : e.items[1].items) categories.push_back(KREV_TRY(read_category(c)));
    groups.emplace_back(std::move(heading), std::move(categories));
  }
  return groups;
}

}  // namespace

std::size_t index_mod_info_field_from_name(std::string_view key) {
  for (std::size_t i = 0; i < INDEX_MOD_INFO_FIELD_COUNT; ++i)
    if (INDEX_FIELDS[i].name == key) return i;
  // The count itself means "no such field", since valid positions run from 0 to the count minus
  // one.
  return INDEX_MOD_INFO_FIELD_COUNT;
}

// Emits the keys that `deserialize_mod_manager` expects. One mod path that is not valid UTF-8
// makes the whole call fail, so no text is produced.
std::expected<std::string, std::string> serialize_mod_manager(const mods::ModManagerInfo& info) {
  stored::Writer w;
  w.begin_object();
  w.key("index_hash").string(info.index_hash);
  w.key("categories").begin_array();
  for (const auto& [heading, categories] : info.categories) {
    // Opens two arrays, the pair and its category list, which are both closed after the category
    // loop.
    w.begin_array().string(heading).begin_array();
    for (const auto& c : categories) {
      w.begin_object();
      w.key("name").string(c.name);
      w.key("enabled").boolean(c.enabled);
      w.key("mods").begin_array();
      for (const auto& entry : c.mods) {
        // `write_mod` enters the handle of `mod_paths` while still inside this mod's `with`, so
        // the nesting runs from the mod to its paths.
        KREV_TRY(entry->with([&](const mods::ModInfo& mod) { return write_mod(w, mod); }));
      }
      w.end_array();
      w.end_object();
    }
    w.end_array().end_array();
  }
  w.end_array();
  w.key("filter_text").string(info.filter_text);
  w.end_object();
  return std::move(w).text();
}

// Fails on text that does not parse as well as on a field of the wrong type, and returns `info`
// only after the whole record was read.
std::expected<mods::ModManagerInfo, std::string> deserialize_mod_manager(std::string_view text) {
  auto v = KREV_TRY(quillhaven_config::settings::stored::parse(text));
  mods::ModManagerInfo info;
  KREV_TRY(stored::read_record(v, "ModManagerInfo", ROOT_FIELDS,
                               [&](std::size_t i, const stored::Value& f) -> std::expected<void, std::string> {
                                 switch (i) {
                                   case 0: info.index_hash = KREV_TRY(stored::read_string(f, "index_hash")); break;
                                   case 1: info.categories = KREV_TRY(read_groups(f)); break;
                                   default: info.filter_text = KREV_TRY(stored::read_string(f, "filter_text")); break;
                                 }
                                 return {};
                               }));
  return info;
}

}  // namespace quillhaven::stored_forms
