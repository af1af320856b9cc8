# The stored JSON forms of the records the application persists beside the settings: render options, the
# mod manager's state and the statistics tab's records.
qh_component(quillhaven-db-stored-forms
  SOURCES src/db/stored_forms/render_options.cpp src/db/stored_forms/session_stats.cpp src/db/stored_forms/mod_manager.cpp
    src/db/stored_forms/dock_layout.cpp src/db/stored_forms/state_forms.cpp
  DEPS quillhaven-state-render-options quillhaven-state-tabs quillhaven-state-dock quillhaven-state-records quillhaven-config-settings
  PRIVATE_DEPS krev-core)

qh_component_test(quillhaven-db-stored-forms-tests
  SOURCES tests/db/stored_forms/stored_forms_test.cpp
  DEPS quillhaven-db-stored-forms)
