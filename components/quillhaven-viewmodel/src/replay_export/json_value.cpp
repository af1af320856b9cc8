/*
 * Builds an in-memory JSON tree from the encoder calls. Each value goes into the innermost open
 * container, or becomes the root when none is open, and the end calls close that container again.
 * Inside an object a key call has to come before its value, because the key is only remembered
 * until the value arrives.
 */
#include <cmath>
#include <vector>

#include "encode.hpp"
#include "quillhaven_viewmodel/replay_export/writers.hpp"

namespace quillhaven_viewmodel::replay_export {
namespace {

using Json = nlohmann::ordered_json;

class ValueEncoder final : public detail::Encoder {
 public:
  Json take() { return std::move(root_); }

  void begin_record(std::size_t) override { open(Json::object()); }
  void end_record() override { stack_.pop_back(); }
  void key(std::string_view name) override { key_ = std::string(name); }
  void begin_id_map(std::size_t) override { open(Json::object()); }
  void id_key(std::int64_t id) override { key_ = std::to_string(id); }
  void end_id_map() override { stack_.pop_back(); }
  void begin_list(std::size_t) override { open(Json::array()); }
  void end_list() override { stack_.pop_back(); }
  void signed_integer(std::int64_t value) override { place(value); }
  void unsigned_integer(std::uint64_t value) override { place(value); }
  // Widening keeps the float's exact value, so 0.1f is stored as 0.10000000149011612, while
  // JsonEncoder prints 0.1.
  void float32(float value) override { float64(static_cast<double>(value)); }
  // JSON has no NaN or infinity, so both become null.
  void float64(double value) override { std::isfinite(value) ? place(value) : place(nullptr); }
  void boolean(bool value) override { place(value); }
  void text(std::string_view value) override { place(std::string(value)); }
  void null() override { place(nullptr); }

 private:
  Json& place(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return parent.back();
    }
    Json& slot = parent[key_];
    slot = std::move(value);
    return slot;
  }
  // The stacked pointers stay valid because only the innermost container grows, and no pointer to
  // one of its children is on the stack then.
  void open(Json container) { stack_.push_back(&place(std::move(container))); }

  Json root_;
  std::vector<Json*> stack_;
  std::string key_;
};

}  // namespace

nlohmann::ordered_json to_json_value(const ReplayExport& record) {
  ValueEncoder encoder;
  detail::encode_document(encoder, record);
  return encoder.take();
}

}  // namespace quillhaven_viewmodel::replay_export
