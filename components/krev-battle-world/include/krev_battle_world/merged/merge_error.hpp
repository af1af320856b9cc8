#pragma once
// Why replays were refused as recordings of one battle.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace krev_battle_world::merged {

class MergeError {
 public:
  // A merge replay of another client version. `index` is its place in the replay list (the primary is 0).
  struct VersionMismatch {
    std::string primary;
    std::string other;
    std::string player;  // the merge replay's recording player
    std::uint64_t index = 0;
    bool operator==(const VersionMismatch&) const = default;
  };
  // A replay of another battle: the arena ids of the primary and of the replay at `index` differ.
  struct ArenaIdMismatch {
    std::uint64_t primary = 0;
    std::uint64_t other = 0;
    std::uint64_t index = 0;
    bool operator==(const ArenaIdMismatch&) const = default;
  };
  // The primary replay's metadata cannot make a battle world (its client version does not parse).
  struct UnusablePrimary {
    std::string reason;  // the world's own error text
    bool operator==(const UnusablePrimary&) const = default;
  };
  using Detail = std::variant<VersionMismatch, ArenaIdMismatch, UnusablePrimary>;

  MergeError(VersionMismatch detail) : detail_(std::move(detail)) {}  // NOLINT(google-explicit-constructor)
  MergeError(ArenaIdMismatch detail) : detail_(detail) {}             // NOLINT(google-explicit-constructor)
  MergeError(UnusablePrimary detail) : detail_(std::move(detail)) {}  // NOLINT(google-explicit-constructor)

  const Detail& detail() const { return detail_; }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&detail_);
  }

  // "merge replay version mismatch (primary=…, merge #…=…, player=…)",
  // "arena ID mismatch: replays are not from the same match (primary=…, merge #…=…)", or the world's reason.
  std::string to_string() const;

  bool operator==(const MergeError&) const = default;

 private:
  Detail detail_;
};

// The text of a merge refusal; the same as MergeError::to_string.
inline std::string merge_mismatch_message(const MergeError& error) { return error.to_string(); }

}  // namespace krev_battle_world::merged
