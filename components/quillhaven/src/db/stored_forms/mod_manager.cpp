/*
 * Stores the mod manager's state (groups of categories, each with its mods) as JSON text and reads
 * it back by two routes. The fast route checks the text as UTF-8 and then fills the result
 * straight from the characters, without a value tree in between. When it declines,
 * deserialize_mod_manager runs the strict route, which parses the text first and gives error
 * messages. Both routes use the same field tables and the same positions in them, so a change to a
 * field has to be made in the writer, the table and both readers.
 */
#include "quillhaven/db/stored_forms/mod_manager.hpp"

#include "mod_manager_read.hpp"

#include "krev_core/try.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven_config/settings/stored_json.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace quillhaven::db::stored_forms {
namespace {

namespace stored = quillhaven_config::settings::stored;

// The switches in both readers use the positions in these tables, and the last field of each is
// the default branch. Reordering a table without its switches would put values into the wrong
// members.
constexpr stored::Field ROOT_FIELDS[] = {{"index_hash"}, {"categories"}, {"filter_text"}};
constexpr stored::Field CATEGORY_FIELDS[] = {{"name"}, {"enabled"}, {"mods"}};
constexpr stored::Field MOD_FIELDS[] = {{"enabled"}, {"mod_paths"}, {"meta"}};
// Positions matter here more than elsewhere: both readers keep an array of string targets in this
// order, and handle 6, 7, 9 and 10 by number because those are not plain strings.
constexpr stored::Field INDEX_FIELDS[] = {
    {"unique_id"},   {"category"}, {"author"},         {"name"},
    {"description"}, {"repo_url"}, {"preview_images"}, {"discord_approval_url"},
    {"commit"},      {"paths"},    {"dependencies"},
};
// Catches a field added to the table without updating the shared count. It does not notice a
// change of order.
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
  // Absence is stored as an explicit null, so the key is written in either case and an empty
  // string stays distinct from no value.
  w.key("discord_approval_url");
  if (m.discord_approval_url) {
    w.string(*m.discord_approval_url);
  } else {
    w.null();
  }
  w.key("commit").string(m.commit);
  w.key("paths");
  write_strings(w, m.paths);
  w.key("dependencies");
  write_strings(w, m.dependencies);
  w.end_object();
}

// Can fail on a path. The writer then holds an unfinished object, so the caller has to drop the
// text, as serialize_mod_manager does by returning the error.
[[nodiscard]] std::expected<void, std::string> write_mod(stored::Writer& w, const mods::ModInfo& mod) {
  w.begin_object();
  w.key("enabled").boolean(mod.enabled);
  w.key("mod_paths");
  // The path list is reached through with(), and the callback does all its writing while it has
  // the list. Its error passes through with() and out of this function by KREV_TRY.
  KREV_TRY(
      mod.mod_paths->with([&](const std::vector<std::filesystem::path>& paths) -> std::expected<void, std::string> {
        w.begin_array();
        for (const auto& p : paths) {
          const auto& text = p.native();
          // A path is stored as its text; one that is not text cannot be stored without changing it.
          if (!krev_core::is_valid_utf8(text)) return std::unexpected("path contains invalid UTF-8 characters");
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
  // One slot for each entry of INDEX_FIELDS. A null slot marks a field that is not a plain string
  // and sends it to the branches below; for instance 8 is commit and goes through the pointer,
  // while 9 is paths and does not.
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
          // Just 9 and 10 are left at this point, so the final else is dependencies.
          m.paths = KREV_TRY(stored::read_strings(f, name));
        } else {
          m.dependencies = KREV_TRY(stored::read_strings(f, name));
        }
        return {};
      },
      index_mod_info_field_from_name));
  return m;
}

// Builds two shared objects: the path list gets its own wrapper inside the mod, and the finished
// mod is then wrapped as a whole. Wrapping the mod last means it is complete before it can be
// shared.
[[nodiscard]] std::expected<util::threads::Shared<mods::ModInfo>, std::string> read_mod(const stored::Value& v) {
  mods::ModInfo mod;
  KREV_TRY(stored::read_record(v, "ModInfo", MOD_FIELDS,
                               [&](std::size_t i, const stored::Value& f) -> std::expected<void, std::string> {
                                 switch (i) {
                                   case 0: mod.enabled = KREV_TRY(stored::read_bool(f, "enabled")); break;
                                   case 1: {
                                     const auto texts = KREV_TRY(stored::read_strings(f, "mod_paths"));
                                     std::vector<std::filesystem::path> paths(texts.begin(), texts.end());
                                     mod.mod_paths = util::threads::make_shared_locked(std::move(paths));
                                     break;
                                   }
                                   default: mod.meta = KREV_TRY(read_index(f)); break;
                                 }
                                 return {};
                               }));
  return util::threads::make_shared_locked(std::move(mod));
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
                                     // Each mod becomes a separate shared object, kept in text
                                     // order; the first bad one ends the read.
                                     for (const auto& e : f.items) c.mods.push_back(KREV_TRY(read_mod(e)));
                                     break;
                                 }
                                 return {};
                               }));
  return c;
}

// Groups are stored as pairs in arrays, not as objects: [["A",[c1,c2]],["B",[]]] gives two groups,
// the second without categories. This keeps their order and allows the same heading twice.
[[nodiscard]] std::expected<std::vector<mods::CategoryGroup>, std::string> read_groups(const stored::Value& v) {
  if (!v.is_array()) return std::unexpected("invalid type for `categories`: expected a sequence");
  std::vector<mods::CategoryGroup> groups;
  for (const auto& e : v.items) {
    // The size is tested before items[0] and items[1] are touched, so a short pair is an error and
    // not an access past the end.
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


// The common case at speed: text in exactly the form the writer makes (known keys, no repeats, the values of
// their own types). Anything else, valid or not, is left to the strict reader, which gives every error text,
// so this reader only ever has to be right about what it accepts.
class FastReader {
 public:
  // Keeps pointers into the text and no copy of it, so the text has to outlive the reader. One
  // reader is good for one pass, as the cursor is not reset.
  explicit FastReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // Success means that the object was read and nothing but whitespace follows it. On failure the
  // half-filled info is thrown away, which is why the methods below need not undo what they wrote.
  std::optional<mods::ModManagerInfo> root() {
    mods::ModManagerInfo info;
    const bool ok = object(ROOT_FIELDS, [&](std::size_t i) {
      switch (i) {
        case 0: return string(info.index_hash);
        case 1: return groups(info.categories);
        default: return string(info.filter_text);
      }
    });
    skip_ws();
    if (!ok || p_ != end_) return std::nullopt;
    return info;
  }

 private:
  void skip_ws() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  // Moves past the character just when it matches. After a mismatch at most whitespace has been
  // skipped, so the caller can still try another character at the same place, as array() does with
  // a comma and then a bracket.
  bool take(char c) {
    skip_ws();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  bool peek(char c) {
    skip_ws();
    return p_ != end_ && *p_ == c;
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // The length is checked once up front, so the loop can advance freely. The digits 00e9 build up
  // as 0, 0, 14 and then 14 * 16 + 9 = 233.
  bool hex4(unsigned& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex(*p_++);
      if (h < 0) return false;
      out = out * 16 + static_cast<unsigned>(h);
    }
    return true;
  }

  // The raw bytes were checked as UTF-8 up front; escapes add only whole characters.
  bool string(std::string& out) {
    if (!take('"')) return false;
    out.clear();
    for (;;) {
      // Finds a run of ordinary characters and copies it in one go, stopping at a quote, a
      // backslash, a control byte or the end. The cast to unsigned matters: where char is signed,
      // the bytes of non-ASCII characters are negative and would pass for control bytes.
      const char* start = p_;
      while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
      out.append(start, p_);
      // Either the text ran out before the closing quote, or a raw control byte stands in the
      // string, which JSON forbids.
      if (p_ == end_ || static_cast<unsigned char>(*p_) < 0x20) return false;
      // Steps over the stopping character, which can now be just a quote, ending the string, or a
      // backslash, whose escape follows.
      if (*p_++ == '"') return true;
      if (p_ == end_) return false;
      switch (*p_++) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = 0;
          if (!hex4(cp)) return false;
          // The second half of a surrogate pair cannot come first; it has no meaning by itself and
          // no valid UTF-8 form.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          krev_core::append_utf8(out, cp);
          break;
        }
        default: return false;
      }
    }
  }
  bool boolean(bool& out) {
    skip_ws();
    // Matches the word without looking at what follows; "truex" passes here, but the caller then
    // finds x where it needs a comma or a closing bracket.
    if (end_ - p_ >= 4 && std::string_view(p_, 4) == "true") {
      p_ += 4;
      out = true;
      return true;
    }
    if (end_ - p_ >= 5 && std::string_view(p_, 5) == "false") {
      p_ += 5;
      out = false;
      return true;
    }
    return false;
  }
  bool null() {
    skip_ws();
    if (end_ - p_ < 4 || std::string_view(p_, 4) != "null") return false;
    p_ += 4;
    return true;
  }
  // Calls `element` once per entry, with the cursor at the entry, and stops at the first failure.
  // The empty array is settled first; after that, a comma obliges another element to follow, so
  // [1,] is refused.
  template <class F>
  bool array(F&& element) {
    if (!take('[')) return false;
    if (take(']')) return true;
    do {
      if (!element()) return false;
    } while (take(','));
    return take(']');
  }
  bool strings(std::vector<std::string>& out) {
    out.clear();
    // The new entry is added first and then filled in place, which avoids a temporary string.
    return array([&] { return string(out.emplace_back()); });
  }
  // An object of known keys, each at most once; `value(i)` reads the value of field i.
  template <class F>
  bool object(std::span<const stored::Field> fields, F&& value) {
    if (!take('{')) return false;
    if (take('}')) return true;
    // One bit per field, so a table may have at most 32 entries; the longest used here has 11.
    std::uint32_t seen = 0;
    do {
      // The key goes into the shared key_ buffer and is turned into an index before `value` runs,
      // so nested objects may overwrite key_ without harm.
      if (!string(key_)) return false;
      std::size_t index = 0;
      while (index < fields.size() && fields[index].name != key_) ++index;
      // An unknown or repeated key makes this reader give up rather than report an error; the
      // strict reader then decides about the text.
      if (index == fields.size() || (seen >> index & 1U) != 0) return false;
      seen |= 1U << index;
      if (!take(':') || !value(index)) return false;
    } while (take(','));
    return take('}');
  }

  bool index(mods::IndexModInfo& m) {
    std::string* const texts[] = {&m.unique_id, &m.category, &m.author, &m.name, &m.description, &m.repo_url,
                                  nullptr,      nullptr,     &m.commit, nullptr, nullptr};
    return object(INDEX_FIELDS, [&](std::size_t i) {
      if (texts[i] != nullptr) return string(*texts[i]);
      switch (i) {
        case 6: return strings(m.preview_images);
        case 7:
          // One character is enough to choose, since a string would have to start with a quote.
          // peek() leaves it in place so that null() can check the whole word.
          if (peek('n')) {
            m.discord_approval_url.reset();
            return null();
          }
          return string(m.discord_approval_url.emplace());
        case 9: return strings(m.paths);
        default: return strings(m.dependencies);
      }
    });
  }
  bool mod(std::vector<util::threads::Shared<mods::ModInfo>>& out) {
    mods::ModInfo mod;
    const bool ok = object(MOD_FIELDS, [&](std::size_t i) {
      switch (i) {
        case 0: return boolean(mod.enabled);
        case 1: {
          std::vector<std::filesystem::path> paths;
          // Uses key_ as a scratch buffer for each path, which is fine because the current field
          // is already known by its index. The comma expression makes the lambda return true after
          // the path is added.
          if (!array([&] { return string(key_) && (paths.emplace_back(key_), true); })) return false;
          mod.mod_paths = util::threads::make_shared_locked(std::move(paths));
          return true;
        }
        default: return index(mod.meta);
      }
    });
    // The mod is moved into its shared wrapper and appended after the whole object has been
    // accepted, so `out` gets no half-read mod.
    if (ok) out.push_back(util::threads::make_shared_locked(std::move(mod)));
    return ok;
  }
  bool category(std::vector<mods::ModManagerCategory>& out) {
    mods::ModManagerCategory c;
    const bool ok = object(CATEGORY_FIELDS, [&](std::size_t i) {
      switch (i) {
        case 0: return string(c.name);
        case 1: return boolean(c.enabled);
        // Each mod appends itself to c.mods, so the list is emptied before the array is read.
        default: c.mods.clear(); return array([&] { return mod(c.mods); });
      }
    });
    if (ok) out.push_back(std::move(c));
    return ok;
  }
  // Accepts the same pair form as read_groups: a bracket, the heading, a comma, the array of
  // categories and the closing bracket. A third item fails at the last bracket.
  bool groups(std::vector<mods::CategoryGroup>& out) {
    out.clear();
    return array([&] {
      mods::CategoryGroup group;
      if (!take('[') || !string(group.first) || !take(',')) return false;
      if (!array([&] { return category(group.second); }) || !take(']')) return false;
      out.push_back(std::move(group));
      return true;
    });
  }

  // The cursor moves only forward, up to end_. A method that fails leaves it wherever it stopped.
  const char* p_;
  const char* end_;
  // Kept as a member so that its memory is reused from one key or path to the next.
  std::string key_;
};
}  // namespace

// Returns the field count, which is one past the last valid position, for a key that is not in the
// table; callers must test for it before indexing.
std::size_t index_mod_info_field_from_name(std::string_view key) {
  for (std::size_t i = 0; i < INDEX_MOD_INFO_FIELD_COUNT; ++i)
    if (INDEX_FIELDS[i].name == key) return i;
  return INDEX_MOD_INFO_FIELD_COUNT;
}

// Writes keys in table order, in the form the fast reader is made for. The one cause of failure
// handled here is a mod that write_mod refuses; its error is returned and the text so far is
// dropped with the writer.
std::expected<std::string, std::string> serialize_mod_manager(const mods::ModManagerInfo& info) {
  stored::Writer w;
  w.begin_object();
  w.key("index_hash").string(info.index_hash);
  w.key("categories").begin_array();
  for (const auto& [heading, categories] : info.categories) {
    w.begin_array().string(heading).begin_array();
    for (const auto& c : categories) {
      w.begin_object();
      w.key("name").string(c.name);
      w.key("enabled").boolean(c.enabled);
      w.key("mods").begin_array();
      for (const auto& entry : c.mods) {
        // Each mod is written from inside with(), whose result is that of write_mod, so a refused
        // path ends the loops at once.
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

// The UTF-8 check has to come first, because FastReader copies string bytes as they are. An empty
// result does not mean that the text is invalid, just that this route declined it.
std::optional<mods::ModManagerInfo> deserialize_mod_manager_fast(std::string_view text) {
  if (!krev_core::is_valid_utf8(text)) return std::nullopt;
  return FastReader(text).root();
}

// A declined text is read a second time from its start, so the fast route costs extra time but
// cannot change which error is reported.
std::expected<mods::ModManagerInfo, std::string> deserialize_mod_manager(std::string_view text) {
  if (auto read = deserialize_mod_manager_fast(text)) return std::move(*read);
  return deserialize_mod_manager_strict(text);
}

// Can also be called directly, without the fast attempt. The value tree `v` lives until the info
// is complete, as the callbacks read from it.
std::expected<mods::ModManagerInfo, std::string> deserialize_mod_manager_strict(std::string_view text) {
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

}  // namespace quillhaven::db::stored_forms
