/*
 * Parses JSON text into a document that keeps object members in the order they were written. The
 * library's parser sends events to a builder, which keeps a stack with one frame for each open
 * object or array. Closing a container pops its frame, builds the finished value and hands it to
 * the frame below, or to the root when none is left. Errors stop the parse and come back as text,
 * and nesting is limited by the caller.
 */
#include "krev_core/ordered_json.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace krev_core {
namespace {

// Builds the document in one pass: each object is made once all its members are known, since the
// order-keeping object is a vector of (constant key, value) pairs and inserting member by member searches
// it for the key each time (quadratic in the members) and copies values as it grows.
// Objects up to this many members look for a repeated name by a plain scan.
constexpr std::size_t kSmallObject = 16;

class OrderedBuilder final : public nlohmann::json_sax<nlohmann::ordered_json> {
 public:
  explicit OrderedBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() override { return add(nlohmann::ordered_json(nullptr)); }
  bool boolean(bool value) override { return add(nlohmann::ordered_json(value)); }
  bool number_integer(number_integer_t value) override { return add(nlohmann::ordered_json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return add(nlohmann::ordered_json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return add(nlohmann::ordered_json(value)); }
  // The parser passes its string by mutable reference, so the text can be moved out rather than
  // copied.
  bool string(string_t& value) override { return add(nlohmann::ordered_json(std::move(value))); }
  bool binary(binary_t&) override { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) override { return open(true); }
  bool key(string_t& value) override {
    // The key waits in the object's own frame, so it survives while a nested value is built in
    // frames above it.
    frames_.back().key = std::move(value);
    return true;
  }
  // A repeated name keeps its first position and takes its last value: {"a":1,"b":2,"a":3} becomes
  // {"a":3,"b":2}. All three paths below give that result.
  bool end_object() override {
    Frame frame = std::move(frames_.back());
    // Popped before add runs, so the finished object lands in its parent and not in itself.
    frames_.pop_back();
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    auto& members = object.get_ref<nlohmann::ordered_json::object_t&>();
    const std::size_t count = frame.members.size();
    members.reserve(count);
    if (count <= kSmallObject) {
      for (auto& [name, value] : frame.members) {
        const auto same = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == name; });
        if (same != members.end()) {
          same->second = std::move(value);
        } else {
          // emplace_back belongs to the underlying vector and does not look for the key, which is
          // why repeats are checked separately.
          members.emplace_back(std::move(name), std::move(value));
        }
      }
      return add(std::move(object));
    }
    // The first member of each name, by views into the frame's names, which stay put until all are known.
    std::unordered_map<std::string_view, std::size_t> first;
    first.reserve(count);
    bool repeated = false;
    // try_emplace leaves an existing entry alone, so the map holds the index of each name's first
    // appearance.
    for (std::size_t i = 0; i < count; ++i) repeated |= !first.try_emplace(frame.members[i].first, i).second;
    if (!repeated) {
      for (auto& [name, value] : frame.members) members.emplace_back(std::move(name), std::move(value));
      return add(std::move(object));
    }
    // Owners are worked out before any name is moved, because the map's views read those strings.
    // For names a, b, a the owners are 0, 1, 0.
    std::vector<std::size_t> owner(count);
    for (std::size_t i = 0; i < count; ++i) owner[i] = first.find(frame.members[i].first)->second;
    std::vector<std::size_t> place(count);
    for (std::size_t i = 0; i < count; ++i) {
      auto& [name, value] = frame.members[i];
      if (owner[i] == i) {
        // place turns a frame index into an index in members, which lag behind once a repeat has
        // been skipped.
        place[i] = members.size();
        members.emplace_back(std::move(name), std::move(value));
      } else {
        (members.begin() + static_cast<std::ptrdiff_t>(place[owner[i]]))->second = std::move(value);
      }
    }
    return add(std::move(object));
  }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    // Moves the whole vector in at once, with no element copied.
    array.get_ref<nlohmann::ordered_json::array_t&>() = std::move(frame.items);
    return add(std::move(array));
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    // Keeps the first message, and returning false ends the parse.
    if (error_.empty()) error_ = error.what();
    return false;
  }

  // Moves the result out, so it is meant to be called once, after a successful parse.
  nlohmann::ordered_json take() { return std::move(root_); }
  std::string take_error() { return error_.empty() ? std::string("invalid JSON") : std::move(error_); }

 private:
  struct Frame {
    bool object = false;
    std::vector<nlohmann::ordered_json> items;
    std::vector<std::pair<std::string, nlohmann::ordered_json>> members;
    std::string key;
  };

  bool open(bool object) {
    // Counts containers already open: with a limit of 2, [[1]] parses and [[[1]]] fails. A limit
    // of 0 accepts only a bare scalar.
    if (frames_.size() >= max_depth_) return fail("nesting deeper than " + std::to_string(max_depth_) + " levels");
    frames_.push_back(Frame{object, {}, {}, {}});
    return true;
  }
  bool add(nlohmann::ordered_json value) {
    if (frames_.empty()) {
      root_ = std::move(value);
    } else if (Frame& top = frames_.back(); top.object) {
      // Moving the key out is fine, as the next member's key event assigns a new one.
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

  std::size_t max_depth_;
  std::vector<Frame> frames_;
  nlohmann::ordered_json root_;
  std::string error_;
};

}  // namespace

std::expected<nlohmann::ordered_json, std::string> parse_ordered_json(std::string_view text, std::size_t max_depth) {
  OrderedBuilder builder(max_depth);
  bool ok = false;
  try {
    // Strict mode makes anything but whitespace after the document an error.
    ok = nlohmann::ordered_json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, /*strict=*/true);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  if (!ok) return std::unexpected(builder.take_error());
  return builder.take();
}

}  // namespace krev_core
