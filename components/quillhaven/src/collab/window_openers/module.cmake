# Plugging the openers into the inspector's render action and the joined session.
qh_component(quillhaven-collab-window-openers
  SOURCES src/collab/window_openers/install.cpp
  DEPS quillhaven-replay-window quillhaven-replay-window-show quillhaven-replay-session-steps quillhaven-collab-joined-session)

qh_component_test(quillhaven-collab-window-openers-tests
  SOURCES tests/collab/window_openers/install_test.cpp
  DEPS quillhaven-collab-window-openers quillhaven-app-clipboard qh_imgui)
