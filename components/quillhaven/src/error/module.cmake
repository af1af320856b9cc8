# The application's own error type and the builders of the diagnostic form.
qh_component(quillhaven-error
  SOURCES src/error/debug_form.cpp src/error/quillhaven_error.cpp
  DEPS dovuzeruro-game-params
  PRIVATE_DEPS krev-replays)

qh_component_test(quillhaven-error-tests
  SOURCES tests/error/quillhaven_error_test.cpp
  DEPS quillhaven-error)
