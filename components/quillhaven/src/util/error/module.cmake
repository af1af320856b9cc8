# The application's own error type and the builders of the diagnostic form.
qh_component(quillhaven-util-error
  SOURCES src/util/error/debug_form.cpp src/util/error/quillhaven_error.cpp
  DEPS dovuzeruro-game-params
  PRIVATE_DEPS krev-replays)

qh_component_test(quillhaven-util-error-tests
  SOURCES tests/util/error/quillhaven_error_test.cpp
  DEPS quillhaven-util-error)
