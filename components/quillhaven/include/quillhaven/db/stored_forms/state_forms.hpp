#pragma once
// The stored forms that the state load and the whole-state writer read and write the table-kept records with.

#include "quillhaven/state/records/records.hpp"

namespace quillhaven::db::stored_forms {

// Render options, mod manager state, chart configurations, a game's achievements and the statistics dock.
state::records::StoredForms state_forms();

}  // namespace quillhaven::db::stored_forms
