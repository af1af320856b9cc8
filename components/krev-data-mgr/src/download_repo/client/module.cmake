# The data repository client: the tip of the repository's main branch and single files of it, with the
# retrying GET every download goes through.
qh_component(krev-data-mgr-download-repo-client
  SOURCES src/download_repo/client/client.cpp
  DEPS krev-data-mgr-http krev-data-mgr-builds krev-core
  PRIVATE_DEPS krev-data-mgr-cas fmt::fmt spdlog::spdlog nlohmann_json::nlohmann_json)
