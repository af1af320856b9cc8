# A ship's splash data for the armor panes: its splash boxes, their hit locations and zone labels; the
# splash analysis of a point and its cube, box and volume meshes.
qh_component(quillhaven-armor-common-splash
  SOURCES src/armor_common/splash/splash.cpp
  DEPS dovuzeruro-models dovuzeruro-game-params dovuzeruro-ballistics dovuzeruro-export quillhaven-viewport-3d
  PRIVATE_DEPS krev-core)

qh_component_test(quillhaven-armor-common-splash-tests
  SOURCES tests/armor_common/splash/splash_test.cpp tests/armor_common/splash/splash_analysis_test.cpp
  DEPS quillhaven-armor-common-splash krev-core fmt::fmt)
