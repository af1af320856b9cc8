#pragma once
// The frame steps and main-window parts that the application object wires in at construction.

#include "quillhaven/app/shell/app.hpp"

namespace quillhaven::app::shell::detail {

// Reads the start-up decisions (consent, language, crash report) and plugs in the windows, the
// confirmation, the dropped files, the status panel and the command palette.
void wire_app_parts(App& app, const AppOptions& options);

// The bodies of the first-run decision windows: each stores the answer and clears its window's flag.
void build_consent_body(App& app);
void replay_migration_body(App& app);
void confirm_reindex_window(App& app);

// The status panel at the bottom of the main window: one line per running background task; finished
// tasks leave the list and their outcome is applied.
void draw_status_panel(App& app);

}  // namespace quillhaven::app::shell::detail
