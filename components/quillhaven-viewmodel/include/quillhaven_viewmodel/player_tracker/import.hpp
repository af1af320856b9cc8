#pragma once
// The player tracker of earlier versions, kept as one JSON text under the settings key
// `player_tracker_data`: reading it for import, and the error of that import.

#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include "quillhaven_config/tracker/store.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace quillhaven_viewmodel::player_tracker {

// The tracked players of a stored tracker text. A player whose db_id differs from its member key is
// stored under the key with db_id set to it, so that its rows and its encounters name one account.
[[nodiscard]] std::expected<TrackedPlayers, std::string> parse_tracker_blob(std::string_view text);
// The view modes of the same text; an empty or blank text gives the defaults.
[[nodiscard]] std::expected<ViewModes, std::string> parse_legacy_view_modes(std::string_view text);

struct StoredTrackerImportError {
  struct Read {
    std::string cause;
  };
  struct Parse {
    std::string cause;
  };
  struct Import {
    quillhaven_config::tracker::TrackerImportError cause;
  };
  struct Tidy {
    std::string cause;
  };
  std::variant<Read, Parse, Import, Tidy> value;
  // The message of the case; the causes are for the log.
  std::string to_string() const;
};

}  // namespace quillhaven_viewmodel::player_tracker
