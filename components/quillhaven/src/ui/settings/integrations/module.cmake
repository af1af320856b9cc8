# The settings tab's Discord, clan sharing, collaboration session and Twitch sections.
qh_component(quillhaven-ui-settings-integrations
  SOURCES src/ui/settings/integrations/settings_integrations.cpp
  DEPS quillhaven-app-menus quillhaven-util-ui-channel quillhaven-config-settings quillhaven-integrations-clan-upload
       quillhaven-integrations-sharing
  PRIVATE_DEPS quillhaven-integrations-discord-core quillhaven-app-main-tabs quillhaven-i18n quillhaven-viewmodel-twitch-token krev-core qh_imgui fmt::fmt)

qh_component_test(quillhaven-ui-settings-integrations-tests
  SOURCES tests/ui/settings/integrations/settings_integrations_test.cpp
  DEPS quillhaven-ui-settings-integrations quillhaven-i18n krev-core qh_imgui)

qh_component_test(quillhaven-ui-settings-integrations-gui-tests XVFB
  SOURCES tests/ui/settings/integrations/settings_integrations_gui_test.cpp
  DEPS quillhaven-ui-settings-integrations quillhaven-app-shell quillhaven-i18n krev-core qh_imgui)
