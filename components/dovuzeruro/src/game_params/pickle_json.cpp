/*
 * Converts a tree of pickled values to ordered JSON, or returns an error text. One `Converter`
 * serves one call and walks the tree by recursion: `visit` handles the leaves and guards the
 * containers, and `container` calls back into `visit` for the children. The node count and the
 * current path are shared by the whole walk, so the limits hold for the full tree and not for each
 * branch.
 */
#include "dovuzeruro/game_params/pickle_json.hpp"
#include "krev_core/try.hpp"

#include <cmath>
#include <unordered_set>
#include <vector>

namespace dovuzeruro::game_params {

namespace {

using Json = nlohmann::ordered_json;
using Result = std::expected<Json, std::string>;
using pickle::Kind;
using pickle::Value;

class Converter {
 public:
  explicit Converter(const PickleJsonLimits& limits) : limits_(limits) {}

  [[nodiscard]] Result value(const Value& v) { return visit(v, false); }
  [[nodiscard]] Result key(const Value& v) { return visit(v, true); }

 private:
  [[nodiscard]] Result visit(const Value& v, bool hashable) {
    // Counts visits, not distinct objects: a value reached by two routes counts twice. A tree of
    // exactly `max_nodes` nodes still passes.
    if (++nodes_ > limits_.max_nodes) return std::unexpected("pickle value too large to convert");
    switch (v.kind()) {
      case Kind::None: return Json(nullptr);
      case Kind::Bool: return Json(*v.as<bool>());
      case Kind::Int: {
        const std::int64_t i = *v.as<std::int64_t>();
        return i >= 0 ? Json(static_cast<std::uint64_t>(i)) : Json(i);
      }
      case Kind::BigInt:
        return std::unexpected(hashable ? "not yet implemented: Hashable int -> JSON"
                                        : "not yet implemented: Int -> JSON");
      case Kind::Float: {
        const double d = *v.as<double>();
        // JSON has no form for NaN or infinity, so either one fails the whole conversion.
        if (!std::isfinite(d)) return std::unexpected("invalid f64");
        return Json(d);
      }
      case Kind::Bytes: {
        Json out = Json::array();
        for (unsigned char c : v.as<pickle::Bytes>()->data) out.push_back(static_cast<std::uint64_t>(c));
        return out;
      }
      case Kind::Text: return Json(std::string(*v.text()));
      default: break;
    }
    // Containers: guard the path against cycles and the depth against the stack.
    if (path_.size() >= limits_.max_depth) return std::unexpected("pickle value nested too deeply");
    // The set holds only the containers now open above this one, so a list that appears twice side
    // by side is fine and only one that contains itself fails. Both early returns come before
    // `container` pushes, so the two removals below stay in balance with it, also after an error.
    if (!on_path_.insert(&v).second) return std::unexpected("recursive pickle value");
    Result r = container(v, hashable);
    on_path_.erase(&v);
    path_.pop_back();
    return r;
  }

  [[nodiscard]] Result items(const pickle::Items& items, bool as_keys) {
    Json out = Json::array();
    for (const auto& item : items) {
      auto r = KREV_TRY(visit(*item, as_keys));
      out.push_back(std::move(r));
    }
    return out;
  }

  [[nodiscard]] Result container(const Value& v, bool hashable) {
    path_.push_back(&v);
    switch (v.kind()) {
      case Kind::Tuple: return items(v.as<pickle::Tuple>()->items, hashable);
      case Kind::FrozenSet: return items(v.as<pickle::FrozenSet>()->items, true);
      default: break;
    }
    // In key position a list, set, dict or object becomes null; tuples and frozen sets were
    // handled above.
    if (hashable) return Json(nullptr);
    switch (v.kind()) {
      case Kind::List: return items(v.as<pickle::List>()->items, false);
      case Kind::Set: return items(v.as<pickle::Set>()->items, true);
      case Kind::Dict: {
        Json out = Json::object();
        for (const auto& [k, x] : v.as<pickle::Dict>()->entries) {
          auto name = KREV_TRY(visit(*k, true));
          std::string member;
          if (name.is_string()) {
            member = name.get<std::string>();
          } else if (name.is_number()) {
            member = name.dump();
          } else {
            // Entries whose key is not text or a number, such as None, a bool or a tuple, are left
            // out before their value is visited.
            continue;
          }
          auto converted = KREV_TRY(visit(*x, false));
          // Keys can collide once they are text: int 7 and "7" both give the member "7", and the
          // later entry's value stays.
          out[member] = std::move(converted);
        }
        return out;
      }
      case Kind::Object: {
        const auto& o = *v.as<pickle::Object>();
        // An object is replaced by its converted state, so the object's class leaves no mark in
        // the output.
        if (o.state == nullptr) return Json(nullptr);
        return visit(*o.state, false);
      }
      default: return Json(nullptr);
    }
  }

  const PickleJsonLimits& limits_;
  std::size_t nodes_ = 0;
  std::vector<const Value*> path_;
  std::unordered_set<const Value*> on_path_;
};

}  // namespace

std::expected<nlohmann::ordered_json, std::string> pickle_to_json(const pickle::Value& value,
                                                                  const PickleJsonLimits& limits) {
  return Converter(limits).value(value);
}

std::expected<nlohmann::ordered_json, std::string> pickle_key_to_json(const pickle::Value& value,
                                                                      const PickleJsonLimits& limits) {
  return Converter(limits).key(value);
}

}  // namespace dovuzeruro::game_params
