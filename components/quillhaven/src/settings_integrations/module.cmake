# The settings tab's Discord, clan sharing, collaboration session and Twitch sections.
qh_component(quillhaven-settings-integrations
  SOURCES src/settings_integrations/settings_integrations.cpp
  DEPS quillhaven-menus quillhaven-ui-channel quillhaven-config-settings
  PRIVATE_DEPS quillhaven-main-tabs quillhaven-i18n quillhaven-viewmodel-twitch-token krev-core qh_imgui fmt::fmt)

qh_component_test(quillhaven-settings-integrations-tests
  SOURCES tests/settings_integrations/settings_integrations_test.cpp
  DEPS quillhaven-settings-integrations quillhaven-i18n krev-core qh_imgui)

qh_component_test(quillhaven-settings-integrations-gui-tests XVFB
  SOURCES tests/settings_integrations/settings_integrations_gui_test.cpp
  DEPS quillhaven-settings-integrations quillhaven-shell quillhaven-i18n krev-core qh_imgui)
