#include <nlohmann/json.hpp>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "krev_core/logging.hpp"
#include "krev_data_mgr/constants/build_file.hpp"

namespace krev_data_mgr::constants {
namespace {

// Builds the document in one pass: each object is made once all its members are known, since the
// order-keeping object is a vector of (constant key, value) pairs and inserting member by member searches
// it for the key each time (quadratic in the members) and copies values as it grows.
class OrderedBuilder final : public nlohmann::json_sax<ConstantsDocument> {
 public:
  bool null() override { return add(ConstantsDocument(nullptr)); }
  bool boolean(bool value) override { return add(ConstantsDocument(value)); }
  bool number_integer(number_integer_t value) override { return add(ConstantsDocument(value)); }
  bool number_unsigned(number_unsigned_t value) override { return add(ConstantsDocument(value)); }
  bool number_float(number_float_t value, const string_t&) override { return add(ConstantsDocument(value)); }
  bool string(string_t& value) override { return add(ConstantsDocument(std::move(value))); }
  bool binary(binary_t&) override { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) override { return open(true); }
  bool key(string_t& value) override {
    frames_.back().key = std::move(value);
    return true;
  }
  bool end_object() override {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    ConstantsDocument object = ConstantsDocument::object();
    auto& members = object.get_ref<ConstantsDocument::object_t&>();
    members.reserve(frame.members.size());
    std::unordered_map<std::string_view, std::size_t> index;
    for (auto& [name, value] : frame.members) {
      if (const auto at = index.find(name); at != index.end()) {
        (members.begin() + static_cast<std::ptrdiff_t>(at->second))->second = std::move(value);
        continue;
      }
      members.emplace_back(std::move(name), std::move(value));
      // The key lives in the reserved vector, which does not move again.
      index.emplace(members.back().first, members.size() - 1);
    }
    return add(std::move(object));
  }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    ConstantsDocument array = ConstantsDocument::array();
    array.get_ref<ConstantsDocument::array_t&>() = std::move(frame.items);
    return add(std::move(array));
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    if (error_.empty()) error_ = error.what();
    return false;
  }

  ConstantsDocument take() { return std::move(root_); }
  std::string take_error() { return error_.empty() ? std::string("invalid JSON") : std::move(error_); }

 private:
  struct Frame {
    bool object = false;
    std::vector<ConstantsDocument> items;
    std::vector<std::pair<std::string, ConstantsDocument>> members;
    std::string key;
  };

  bool open(bool object) {
    if (frames_.size() >= MAX_CONSTANTS_JSON_DEPTH) {
      return fail("nesting deeper than " + std::to_string(MAX_CONSTANTS_JSON_DEPTH) + " levels");
    }
    frames_.push_back(Frame{object, {}, {}, {}});
    return true;
  }
  bool add(ConstantsDocument value) {
    if (frames_.empty()) {
      root_ = std::move(value);
    } else if (Frame& top = frames_.back(); top.object) {
      top.members.emplace_back(std::move(top.key), std::move(value));
    } else {
      top.items.push_back(std::move(value));
    }
    return true;
  }
  bool fail(std::string error) {
    error_ = std::move(error);
    return false;
  }

  std::vector<Frame> frames_;
  ConstantsDocument root_;
  std::string error_;
};

}  // namespace

std::expected<ConstantsDocument, std::string> parse_constants_document(std::string_view text) {
  // The library skips a leading byte-order mark; a JSON text here may begin only with white space.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("a byte-order mark before the JSON text");
  OrderedBuilder builder;
  bool ok = false;
  try {
    ok = ConstantsDocument::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, /*strict=*/true);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  if (!ok) return std::unexpected(builder.take_error());
  return builder.take();
}

std::string constants_build_path(std::uint32_t build) { return "data/versions/" + std::to_string(build) + ".json"; }

std::expected<ConstantsDocument, ConstantsFetchError> fetch_constants_build(std::uint32_t build) {
  const RestApiClientHandle client = RestApiClients::current();
  return fetch_constants_build(*client, build);
}

std::expected<ConstantsDocument, ConstantsFetchError> fetch_constants_build(const RestApiClient& client,
                                                                            std::uint32_t build) {
  const std::string path = constants_build_path(build);
  auto body = fetch_raw_constants_file(client, path, "fetching constants build", "reading constants build body");
  if (!body) return std::unexpected(std::move(body.error()));
  auto document = parse_constants_document(*body);
  if (!document) {
    auto error = ConstantsFetchError::invalid_json(std::move(document.error()));
    warn_fetch_failure("parsing constants build", client.host(), path, error);
    return std::unexpected(std::move(error));
  }
  return std::move(*document);
}

}  // namespace krev_data_mgr::constants
