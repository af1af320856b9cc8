#include "krev_data_mgr/constants/manifest.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <string>
#include <utility>

#include "krev_core/json_depth.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_data_mgr/constants/build_file.hpp"

namespace krev_data_mgr::constants {

using Step = ConstantsVersionReader::Step;

namespace {

constexpr std::string_view kWrongLength = "invalid length {}, expected struct ConstantsVersion with 2 elements";

std::string wrong_length(std::size_t found) {
  std::string text(kWrongLength);
  text.replace(text.find("{}"), 2, std::to_string(found));
  return text;
}

std::string wrong_type(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

}  // namespace

Step ConstantsVersionReader::fail(std::string error) {
  state_ = State::Failed;
  error_ = std::move(error);
  return Step::Failed;
}

// A field's value (or an array element) has been read whole.
Step ConstantsVersionReader::after_value() {
  field_ = Field::None;
  return Step::More;
}

Step ConstantsVersionReader::scalar(std::string_view kind, std::string* text, const double* number) {
  switch (state_) {
    case State::Start: return fail(wrong_type(kind, "struct ConstantsVersion"));
    case State::InObject: break;
    case State::InArray:
      if (elements_ == 0) {
        field_ = Field::Version;
      } else if (elements_ == 1) {
        field_ = Field::Patch;
      } else {
        return fail(wrong_length(elements_ + 1));
      }
      ++elements_;
      break;
    case State::Done:
    case State::Failed: return Step::Failed;
  }
  switch (field_) {
    case Field::Version:
      if (text == nullptr) return fail(wrong_type(kind, "a string"));
      value_.version = std::move(*text);
      has_version_ = true;
      return after_value();
    case Field::Patch:
      if (number == nullptr) return fail(wrong_type(kind, "f64"));
      value_.patch = *number;
      has_patch_ = true;
      return after_value();
    case Field::Skip:
      if (skip_depth_ == 0) return after_value();
      return Step::More;
    case Field::None: break;
  }
  return fail("a value where a key was expected");
}

Step ConstantsVersionReader::null() { return scalar("null", nullptr, nullptr); }
Step ConstantsVersionReader::boolean() { return scalar("boolean", nullptr, nullptr); }
Step ConstantsVersionReader::number(double value, std::string_view kind) { return scalar(kind, nullptr, &value); }
Step ConstantsVersionReader::string(std::string&& value) { return scalar("string", &value, nullptr); }

// A container where a field's value or an array element was expected.
Step ConstantsVersionReader::container(std::string_view kind) {
  if (field_ == Field::Skip) {
    ++skip_depth_;
    return Step::More;
  }
  if (state_ == State::InArray) {
    if (elements_ >= 2) return fail(wrong_length(elements_ + 1));
    return fail(wrong_type(kind, elements_ == 0 ? "a string" : "f64"));
  }
  return fail(wrong_type(kind, field_ == Field::Patch ? "f64" : "a string"));
}

Step ConstantsVersionReader::start_object() {
  if (state_ != State::Start) return container("map");
  state_ = State::InObject;
  return Step::More;
}

Step ConstantsVersionReader::start_array() {
  if (state_ != State::Start) return container("sequence");
  state_ = State::InArray;
  return Step::More;
}

Step ConstantsVersionReader::key(std::string_view name) {
  if (field_ == Field::Skip) return Step::More;  // a key inside a skipped object
  if (state_ != State::InObject) return fail("a key outside an object");
  if (name == "version") {
    if (has_version_) return fail("duplicate field `version`");
    field_ = Field::Version;
  } else if (name == "patch") {
    if (has_patch_) return fail("duplicate field `patch`");
    field_ = Field::Patch;
  } else {
    field_ = Field::Skip;
    skip_depth_ = 0;
  }
  return Step::More;
}

Step ConstantsVersionReader::end_object() {
  if (field_ == Field::Skip) {
    if (--skip_depth_ == 0) return after_value();
    return Step::More;
  }
  if (state_ != State::InObject) return fail("an object ended that was not open");
  if (!has_version_) return fail("missing field `version`");
  state_ = State::Done;
  return Step::Done;
}

Step ConstantsVersionReader::end_array() {
  if (field_ == Field::Skip) {
    if (--skip_depth_ == 0) return after_value();
    return Step::More;
  }
  if (state_ != State::InArray) return fail("an array ended that was not open");
  if (elements_ == 0) return fail(wrong_length(0));
  state_ = State::Done;
  return Step::Done;
}

namespace {

using Json = nlohmann::json;

// Feeds the events of one value to a ConstantsVersionReader (the entry reader) and, around it, reads
// the manifest's top-level object, each member value being an entry.
class ManifestReader final : public nlohmann::json_sax<Json> {
 public:
  // With `single` the text is one entry, not a manifest.
  explicit ManifestReader(bool single) : single_(single) {
    if (single_) entry_.emplace();
  }

  bool null() override {
    return route([](auto& r) { return r.null(); }, "null");
  }
  bool boolean(bool) override {
    return route([](auto& r) { return r.boolean(); }, "boolean");
  }
  bool number_integer(number_integer_t value) override {
    return route([&](auto& r) { return r.number(static_cast<double>(value), "integer"); }, "integer");
  }
  bool number_unsigned(number_unsigned_t value) override {
    return route([&](auto& r) { return r.number(static_cast<double>(value), "integer"); }, "integer");
  }
  bool number_float(number_float_t value, const string_t&) override {
    return route([&](auto& r) { return r.number(value, "floating point"); }, "floating point");
  }
  bool string(string_t& value) override {
    return route([&](auto& r) { return r.string(std::move(value)); }, "string");
  }
  bool binary(binary_t&) override { return fail("binary values are not JSON"); }
  bool start_object(std::size_t) override {
    if (entry_) return step(entry_->start_object());
    if (opened_) return fail("a second manifest object");
    opened_ = true;
    return true;
  }
  bool key(string_t& name) override {
    if (entry_) return step(entry_->key(name));
    name_ = std::move(name);
    entry_.emplace();
    return true;
  }
  bool end_object() override {
    if (entry_) return step(entry_->end_object());
    return true;
  }
  bool start_array(std::size_t) override {
    if (entry_) return step(entry_->start_array());
    return fail(wrong_type("sequence", "a map"));
  }
  bool end_array() override { return entry_ ? step(entry_->end_array()) : fail("an array ended that was not open"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    if (error_.empty()) error_ = error.what();
    return false;
  }

  bool refuse(std::string error) { return fail(std::move(error)); }
  std::map<std::string, ConstantsVersion> take_named() { return std::move(named_); }
  std::optional<ConstantsVersion> take_single() { return std::move(single_value_); }
  std::string take_error() { return error_.empty() ? std::string("invalid JSON") : std::move(error_); }

 private:
  template <class F>
  bool route(F&& event, std::string_view kind) {
    if (entry_) return step(event(*entry_));
    return fail(wrong_type(kind, "a map"));
  }
  bool step(Step result) {
    if (result == Step::Failed) return fail(entry_->error());
    if (result == Step::Done) {
      auto value = ConstantsVersion::from_json(std::move(*entry_));
      entry_.reset();
      if (!value) return fail(std::move(value.error()));
      if (single_) {
        single_value_ = std::move(*value);
      } else {
        named_.insert_or_assign(std::move(name_), std::move(*value));
      }
    }
    return true;
  }
  bool fail(std::string error) {
    error_ = std::move(error);
    return false;
  }

  bool single_;
  bool opened_ = false;
  std::optional<ConstantsVersionReader> entry_;
  std::string name_;
  std::map<std::string, ConstantsVersion> named_;  // by name, byte-wise: a repeated name keeps the later member
  std::optional<ConstantsVersion> single_value_;
  std::string error_;
};

// Runs the reader over the whole text; only white space may follow the value.
bool run(std::string_view text, ManifestReader& reader) {
  if (text.starts_with("\xEF\xBB\xBF")) return reader.refuse("a byte-order mark before the JSON text");
  if (!krev_core::json_nesting_within(text, MAX_CONSTANTS_JSON_DEPTH)) {
    return reader.refuse("nesting deeper than " + std::to_string(MAX_CONSTANTS_JSON_DEPTH) + " levels");
  }
  try {
    return Json::sax_parse(text, &reader, nlohmann::detail::input_format_t::json, /*strict=*/true);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::expected<ConstantsVersion, std::string> ConstantsVersion::from_json(std::string_view text) {
  ManifestReader reader(true);
  if (!run(text, reader)) return std::unexpected(reader.take_error());
  auto value = reader.take_single();
  if (!value) return std::unexpected("invalid JSON");
  return std::move(*value);
}

std::expected<ConstantsVersion, std::string> ConstantsVersion::from_json(ConstantsVersionReader&& reader) {
  if (reader.state_ == ConstantsVersionReader::State::Failed) return std::unexpected(reader.error_);
  if (!reader.done()) return std::unexpected("the entry has not ended");
  return std::move(reader.value_);
}

std::expected<ConstantsManifest, std::string> parse_constants_manifest(std::string_view text) {
  ManifestReader reader(false);
  if (!run(text, reader)) return std::unexpected(reader.take_error());
  // Names in ascending byte order, so of the names of one number (7, 07, +7) the last one in that order wins.
  ConstantsManifest manifest;
  for (auto& [name, entry] : reader.take_named()) {
    if (const auto build = parse_build_number(name)) manifest.insert_or_assign(*build, std::move(entry));
  }
  return manifest;
}

std::expected<ConstantsManifest, ConstantsFetchError> fetch_constants_manifest() {
  const RestApiClientHandle client = RestApiClients::current();
  return fetch_constants_manifest(*client);
}

std::expected<ConstantsManifest, ConstantsFetchError> fetch_constants_manifest(const RestApiClient& client) {
  static constexpr std::string_view kPath = "manifest.json";
  auto body = fetch_raw_constants_file(client, kPath, "fetching constants manifest", "reading constants manifest body");
  if (!body) return std::unexpected(std::move(body.error()));
  auto manifest = parse_constants_manifest(*body);
  if (!manifest) {
    auto error = ConstantsFetchError::invalid_json(std::move(manifest.error()));
    warn_fetch_failure("parsing constants manifest", client.host(), kPath, error);
    return std::unexpected(std::move(error));
  }
  return std::move(*manifest);
}

std::optional<std::uint32_t> resolve_manifest_build(const ConstantsManifest& manifest, std::uint32_t build,
                                                    std::optional<std::string_view> version) {
  if (manifest.contains(build)) return build;
  if (!version) return std::nullopt;
  std::optional<std::uint32_t> found;
  char digits[24];
  for (const auto& [number, entry] : manifest) {
    // "<version>.<patch truncated>", compared piece by piece so no text is built per entry.
    const std::string_view text = *version;
    if (text.size() <= entry.version.size() || !text.starts_with(entry.version) || text[entry.version.size()] != '.')
      continue;
    const auto patch = krev_core::saturating_cast<std::int64_t>(entry.patch);
    const auto end = std::to_chars(digits, digits + sizeof digits, patch).ptr;
    if (text.substr(entry.version.size() + 1) == std::string_view(digits, static_cast<std::size_t>(end - digits)))
      found = number;
  }
  return found;
}

}  // namespace krev_data_mgr::constants
