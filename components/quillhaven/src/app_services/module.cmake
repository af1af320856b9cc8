# Wires the game folder, the replay workspaces, the sessions and the rating backfill into the
# application's frame.
qh_component(quillhaven-app-services
  SOURCES src/app_services/app_services.cpp
  DEPS quillhaven-shell quillhaven-game-folder quillhaven-workspaces quillhaven-workspace-loads
       quillhaven-download-dialog quillhaven-session-steps quillhaven-session-steps-app quillhaven-app-log
  PRIVATE_DEPS quillhaven-rating-backfill quillhaven-game-data quillhaven-replay-parser krev-core)
