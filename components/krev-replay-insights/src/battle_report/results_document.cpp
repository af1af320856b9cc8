#include "results_document.hpp"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace krev_replay_insights::battle_report::detail {

namespace {

class OrderedBuilder final : public nlohmann::json_sax<JsonValue> {
 public:
  explicit OrderedBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() override { return add(JsonValue(nullptr)); }
  bool boolean(bool value) override { return add(JsonValue(value)); }
  bool number_integer(number_integer_t value) override { return add(JsonValue(value)); }
  bool number_unsigned(number_unsigned_t value) override { return add(JsonValue(value)); }
  bool number_float(number_float_t value, const string_t&) override { return add(JsonValue(value)); }
  bool string(string_t& value) override { return add(JsonValue(std::move(value))); }
  bool binary(binary_t& value) override { return add(JsonValue::binary(std::move(value))); }

  bool start_object(std::size_t) override {
    if (frames_.size() >= max_depth_) return false;
    frames_.push_back(Frame{true, {}, {}, {}});
    return true;
  }
  bool key(string_t& value) override {
    frames_.back().key = std::move(value);
    return true;
  }
  bool end_object() override {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    JsonValue object = JsonValue::object();
    auto& members = object.get_ref<JsonValue::object_t&>();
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
  bool start_array(std::size_t) override {
    if (frames_.size() >= max_depth_) return false;
    frames_.push_back(Frame{false, {}, {}, {}});
    return true;
  }
  bool end_array() override {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    JsonValue array = JsonValue::array();
    array.get_ref<JsonValue::array_t&>() = std::move(frame.items);
    return add(std::move(array));
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  JsonValue take() { return std::move(root_); }

 private:
  struct Frame {
    bool object = false;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;
    std::string key;
  };

  bool add(JsonValue value) {
    if (frames_.empty()) {
      root_ = std::move(value);
    } else if (Frame& top = frames_.back(); top.object) {
      top.members.emplace_back(std::move(top.key), std::move(value));
    } else {
      top.items.push_back(std::move(value));
    }
    return true;
  }

  std::size_t max_depth_;
  std::vector<Frame> frames_;
  JsonValue root_;
};

}  // namespace

std::optional<JsonValue> parse_ordered(std::string_view text, std::size_t max_depth) {
  OrderedBuilder builder(max_depth);
  if (!JsonValue::sax_parse(text, &builder)) return std::nullopt;
  return builder.take();
}

}  // namespace krev_replay_insights::battle_report::detail
