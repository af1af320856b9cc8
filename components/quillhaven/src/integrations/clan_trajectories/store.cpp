/*
 * Keeps a JSON record of parties already sent, replay files to ignore and build numbers not found,
 * and reads it back strictly. Text goes through a streaming reader that fills the state directly
 * and stops at the first error, while writing serializes the whole state before the file is
 * replaced. Changes go through one function that holds a process-wide mutex while it reads,
 * applies a callback and writes; the mark and set functions are thin callers of it. A missing
 * store counts as empty, a damaged one is copied beside itself before it is replaced, and an
 * unreadable one is left alone.
 */
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "krev_core/file_bytes.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/replace_file.hpp"
#include "quillhaven/integrations/clan_trajectories/store.hpp"
#include "quillhaven_config/paths.hpp"

namespace quillhaven::integrations::clan_trajectories {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

constexpr std::string_view kLogTarget = "quillhaven::clan_trajectoires";
constexpr std::string_view kNotWritten = "trajectoires clan : suivi des envois non ecrit : {}";
constexpr std::string_view kReplaced = "trajectoires clan : suivi des envois endommage, copie dans {} et remplace : {}";

// Reads the store while it is parsed: the three known members of the object (or, in the array form, its first
// three elements in that order), everything else skipped whatever it holds.
class StoreReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return scalar("null"); }
  bool boolean(bool /*value*/) override { return scalar("a boolean"); }
  bool number_integer(number_integer_t value) override {
    // A negative number travels on without a value, only with a wording, so it fails inside
    // "builds_introuvables" with that text yet still passes inside a skipped member.
    if (value < 0) return build_number(std::nullopt, "a negative number");
    return build_number(static_cast<std::uint64_t>(value), "");
  }
  bool number_unsigned(number_unsigned_t value) override { return build_number(value, ""); }
  bool number_float(number_float_t /*value*/, const string_t& /*text*/) override {
    // The parser reports 12.0 and 1e3 as floats too, as it does integers too large for 64 bits, so
    // a build number in any of these forms is refused.
    return build_number(std::nullopt, "a fraction");
  }
  bool string(string_t& value) override {
    if (skip_ > 0) return true;
    // Depth 2 of "parties" is a value whose key was stored by key() just before; a repeated key
    // keeps the later value, since insert_or_assign overwrites.
    if (field_ == Field::Parties && depth_ == 2) {
      auto [place, inserted] = state_.parties.insert_or_assign(std::move(party_key_), std::move(value));
      (void)place;
      (void)inserted;
      return true;
    }
    if (field_ == Field::Ignores && depth_ == 2) {
      state_.ignores.insert(std::move(value));
      return true;
    }
    return scalar("a string");
  }
  bool binary(binary_t& /*value*/) override { return scalar("binary data"); }

  bool start_object(std::size_t /*size*/) override { return open(true); }
  bool start_array(std::size_t /*size*/) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  // Keys inside a skipped value are ignored, so a nested "parties" in an unknown member is never
  // mistaken for the real one. At depth 1 the key selects the field that the next value belongs
  // to.
  bool key(string_t& name) override {
    if (skip_ > 0) return true;
    if (depth_ == 1) {
      field_ = field_named(name);
      if (field_ == Field::Other) return true;
      const auto bit = 1U << static_cast<unsigned>(field_);
      // Each known member has one bit in seen_, so a second "ignores" is an error instead of being
      // merged into the first. Unknown members leave no bit and may repeat.
      if ((seen_ & bit) != 0) return fail("duplicate member \"" + name + "\"");
      seen_ |= bit;
      return true;
    }
    party_key_ = std::move(name);  // the only object below the top one that is read is "parties"
    return true;
  }

  // Called by the parser on a syntax error; returning false through fail() ends the parse with the
  // library's own wording.
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& error) override {
    return fail(error.what());
  }

  // Callable only on an rvalue, because it moves the error or the state out and leaves the reader
  // spent. A state filled halfway before an error is never handed over.
  std::expected<ClanTrajectoiresState, std::string> result() && {
    if (!error_.empty()) return std::unexpected(std::move(error_));
    return std::move(state_);
  }

 private:
  // The order of the first three is part of the format: next_array_field() casts an element index
  // straight to a Field, and key() uses the value as a bit position.
  enum class Field : unsigned { Parties, Ignores, Builds, Other, None };

  static Field field_named(std::string_view name) {
    if (name == "parties") return Field::Parties;
    if (name == "ignores") return Field::Ignores;
    if (name == "builds_introuvables") return Field::Builds;
    return Field::Other;
  }

  // Returns false so that a handler can return it directly, which tells the parser to stop. The
  // first message wins.
  bool fail(std::string error) {
    if (error_.empty()) error_ = std::move(error);
    return false;
  }

  // A value at depth 1 of the array form takes the next field.
  bool next_array_field() {
    if (!top_is_array_ || depth_ != 1) return true;
    if (elements_ >= 3) return fail("more than 3 elements");
    // Element 0 becomes Parties, 1 Ignores and 2 Builds; the bound above keeps the cast from ever
    // reaching Other or None. Fewer than three elements are accepted and leave the remaining sets
    // empty.
    field_ = static_cast<Field>(elements_++);
    return true;
  }

  // Takes values that no caller could store. They pass only inside a skipped value or as the
  // direct value of an unknown member; elsewhere they fail, with a separate message when the whole
  // text is one bare scalar.
  bool scalar(std::string_view kind) {
    if (skip_ > 0) return true;
    if (depth_ == 0) return fail("the store is " + std::string(kind) + ", not an object");
    if (!next_array_field()) return false;
    if (field_ == Field::Other && depth_ == 1) return true;
    return fail("unexpected " + std::string(kind) + " in \"" + field_text() + "\"");
  }

  bool build_number(std::optional<std::uint64_t> value, std::string_view kind) {
    if (skip_ > 0) return true;
    if (field_ == Field::Builds && depth_ == 2) {
      if (!value) return fail("unexpected " + std::string(kind) + " in \"builds_introuvables\"");
      // Tested on the 64-bit value before the narrowing cast: 4294967295 is stored, while
      // 4294967296 would otherwise wrap to 0.
      if (*value > 0xFFFF'FFFFULL) return fail("build number out of range in \"builds_introuvables\"");
      state_.builds_introuvables.insert(static_cast<std::uint32_t>(*value));
      return true;
    }
    return scalar(kind.empty() ? "a number" : kind);
  }

  // Known members raise depth_, unknown ones raise only skip_. For {"x": {"a": [1]}} the top
  // object sets depth_ to 1, the object under "x" sets skip_ to 1 and the array makes it 2; the
  // two closes bring it back to 0 with depth_ still 1.
  bool open(bool object) {
    if (skip_ > 0) {
      ++skip_;
      return true;
    }
    if (depth_ == 0) {
      top_is_array_ = !object;
      depth_ = 1;
      return true;
    }
    if (!next_array_field()) return false;
    if (depth_ == 1) {
      // "parties" has to be an object, the other two known members arrays. The result is
      // meaningless for an unknown member, which is skipped before it is looked at.
      const bool expected = field_ == Field::Parties ? object : !object;
      if (field_ == Field::Other) {
        skip_ = 1;
        return true;
      }
      if (!expected) return fail("\"" + field_text() + "\" has the wrong type");
      depth_ = 2;
      return true;
    }
    return fail("a nested value in \"" + field_text() + "\"");
  }

  bool close() {
    if (skip_ > 0) {
      // Only the close that matches the skipped value's opening brings the count to 0 and ends
      // that member.
      if (--skip_ == 0 && !top_is_array_) field_ = Field::None;
      return true;
    }
    --depth_;
    // In the array form the field may stay as it is, since the next element overwrites it.
    if (depth_ == 1 && !top_is_array_) field_ = Field::None;
    return true;
  }

  std::string field_text() const {
    switch (field_) {
      case Field::Parties: return "parties";
      case Field::Ignores: return "ignores";
      case Field::Builds: return "builds_introuvables";
      case Field::Other:
      case Field::None: break;
    }
    return "?";
  }

  ClanTrajectoiresState state_;
  std::string error_;
  std::string party_key_;
  Field field_ = Field::None;
  unsigned seen_ = 0;
  std::size_t depth_ = 0;     // 1 inside the top value, 2 inside one of its known members
  std::size_t skip_ = 0;      // nesting of a skipped member's value
  std::size_t elements_ = 0;  // of the array form
  bool top_is_array_ = false;
};

std::shared_ptr<spdlog::logger> store_log() { return krev_core::logging::get(kLogTarget); }

// Rewrites the store; false, after the store's warning, when it was not written.
bool write_state(const ClanTrajectoiresState& state, const fs::path& path) {
  std::string text;
  try {
    // The text is complete before the file is touched, so a string that is not valid UTF-8, on
    // which dump() throws, leaves the previous store in place.
    text = serialize_clan_trajectoires_state(state);
  } catch (const nlohmann::json::exception& error) {
    store_log()->warn(kNotWritten, error.what());
    return false;
  }
  if (auto written = krev_core::replace_file(path, text); !written) {
    store_log()->warn(kNotWritten, written.error().to_string());
    return false;
  }
  return true;
}

fs::path bad_copy_path(const fs::path& path) {
  fs::path bad = path;
  // Appends to the whole name instead of swapping the extension: "a.json" becomes "a.json.bad", in
  // the same folder.
  bad += ".bad";
  return bad;
}

}  // namespace

bool ClanTrajectoiresState::contains_party(std::string_view arena_key) const {
  return parties.find(std::string(arena_key)) != parties.end();
}

// File names are the values of parties, not its keys, so this walks every entry.
bool ClanTrajectoiresState::contains_file(std::string_view file_name) const {
  for (const auto& [key, name] : parties) {
    if (name == file_name) return true;
  }
  return false;
}

bool ClanTrajectoiresState::is_ignored(std::string_view file_name) const {
  return ignores.find(std::string(file_name)) != ignores.end();
}

bool ClanTrajectoiresState::build_not_found(std::uint32_t build) const { return builds_introuvables.contains(build); }

// Several parties may share one file name; the set holds it once.
std::set<std::string> ClanTrajectoiresState::sent_file_names() const {
  std::set<std::string> names;
  for (const auto& [key, name] : parties) names.insert(name);
  return names;
}

std::expected<ClanTrajectoiresState, std::string> parse_clan_trajectoires_state(std::string_view text) {
  // The JSON library skips a leading UTF-8 byte order mark by itself, so refusing one has to
  // happen before the parse.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("a byte order mark before the JSON text"));
  StoreReader reader;
  // Strict: text after the value is an error; the reader's own errors stop the parse.
  const bool parsed = nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true);
  auto result = std::move(reader).result();
  // Covers a parse that failed without leaving a message, which would otherwise pass for a good
  // state.
  if (!parsed && result) return std::unexpected(std::string("not a JSON text"));
  return result;
}

// The ordered JSON type keeps members in insertion order, here the same order the reader expects
// of the array form. Throws a JSON exception on invalid UTF-8, which write_state() turns into a
// warning.
std::string serialize_clan_trajectoires_state(const ClanTrajectoiresState& state) {
  json document = json::object();
  json parties = json::object();
  for (const auto& [key, name] : state.parties) parties[key] = name;
  document["parties"] = std::move(parties);
  document["ignores"] = state.ignores;
  document["builds_introuvables"] = state.builds_introuvables;
  return document.dump(2);
}

std::expected<ClanTrajectoiresState, StoreReadError> read_clan_trajectoires_state(const fs::path& path) {
  auto text = krev_core::read_file_text(path);
  if (!text) {
    // No file yet is the normal first run and gives an empty state; other read errors must not, or
    // the next save would wipe a store that is merely locked or forbidden.
    if (text.error() == std::errc::no_such_file_or_directory) return ClanTrajectoiresState{};
    return std::unexpected(StoreReadError{StoreReadError::Kind::Unreadable, text.error().message()});
  }
  auto state = parse_clan_trajectoires_state(*text);
  if (state) return std::move(*state);
  // Kept for whoever wants to mend it, before the next save replaces the store.
  auto copied = krev_core::replace_file(bad_copy_path(path), *text);
  if (!copied) store_log()->warn(kNotWritten, copied.error().to_string());
  // The last value tells the caller whether the damaged text now exists in the copy, which
  // update_clan_trajectoires_state() requires before it overwrites the store.
  return std::unexpected(StoreReadError{StoreReadError::Kind::Damaged, std::move(state.error()), copied.has_value()});
}

// Every failure looks like an empty store here, so the result cannot tell "nothing sent" from "not
// readable". Reading a damaged store still makes the copy.
ClanTrajectoiresState ClanTrajectoiresState::load(const fs::path& path) {
  return read_clan_trajectoires_state(path).value_or(ClanTrajectoiresState{});
}

// Takes no lock and drops the outcome; a failed write shows up only as a warning in the log.
void ClanTrajectoiresState::save(const ClanTrajectoiresState& state, const fs::path& path) {
  (void)write_state(state, path);
}

std::optional<fs::path> clan_trajectoires_state_path() {
  auto folder = quillhaven_config::app_data_dir();
  if (!folder) return std::nullopt;
  return *folder / kStoreFileName;
}

// One mutex for the process, whatever the path. It does not protect against another process
// writing the same file.
std::mutex& clan_trajectoires_store_lock() {
  static std::mutex lock;
  return lock;
}

// Returns true only when the changed state was written. The callback runs with the mutex held and
// the mutex is not recursive, so it must not call this function or the mark and set functions.
bool update_clan_trajectoires_state(const fs::path& path, const std::function<void(ClanTrajectoiresState&)>& change) {
  std::lock_guard lock(clan_trajectoires_store_lock());
  auto state = read_clan_trajectoires_state(path);
  if (!state) {
    const StoreReadError& error = state.error();
    // Starting over is allowed only for a damaged store whose text was copied; otherwise the file
    // stays untouched and the change is not applied.
    if (error.kind != StoreReadError::Kind::Damaged || !error.kept_aside) {
      const bool damaged = error.kind == StoreReadError::Kind::Damaged;
      store_log()->warn(kNotWritten,
                        (damaged ? "fichier endommage, copie impossible : " : "fichier illisible : ") + error.detail);
      return false;
    }
    // A damaged store left in place would never record anything again, and every history run would send
    // every battle anew: its text lives on in the copy and the store starts over.
    store_log()->warn(kReplaced, bad_copy_path(path).filename().string(), error.detail);
    state = ClanTrajectoiresState{};
  }
  change(*state);
  return write_state(*state, path);
}

// Marking the same arena key again replaces its file name.
void mark_clan_party_sent(const fs::path& path, std::string_view arena_key, std::string_view file_name) {
  update_clan_trajectoires_state(
      path, [&](ClanTrajectoiresState& state) { state.parties[std::string(arena_key)] = std::string(file_name); });
}

void mark_clan_replay_ignored(const fs::path& path, std::string_view file_name) {
  update_clan_trajectoires_state(path,
                                 [&](ClanTrajectoiresState& state) { state.ignores.insert(std::string(file_name)); });
}

// Works both ways: true records the build, false forgets it, and repeating either changes nothing.
void set_clan_build_not_found(const fs::path& path, std::uint32_t build, bool missing) {
  update_clan_trajectoires_state(path, [&](ClanTrajectoiresState& state) {
    if (missing) {
      state.builds_introuvables.insert(build);
    } else {
      state.builds_introuvables.erase(build);
    }
  });
}

}  // namespace quillhaven::integrations::clan_trajectories
