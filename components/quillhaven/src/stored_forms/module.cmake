# The stored JSON forms of the records the application persists beside the settings: render options, the
# mod manager's state and the statistics tab's records.
qh_component(quillhaven-stored-forms
  SOURCES src/stored_forms/render_options.cpp src/stored_forms/session_stats.cpp src/stored_forms/mod_manager.cpp
    src/stored_forms/dock_layout.cpp src/stored_forms/state_forms.cpp
  DEPS quillhaven-replay quillhaven-ui quillhaven-dock quillhaven-db-records quillhaven-config-settings
  PRIVATE_DEPS krev-core)

qh_component_test(quillhaven-stored-forms-tests
  SOURCES tests/stored_forms/stored_forms_test.cpp
  DEPS quillhaven-stored-forms)
