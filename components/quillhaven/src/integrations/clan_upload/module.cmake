# The clan upload of a finished battle and the one poster of JSON documents to the group server.
qh_component(quillhaven-integrations-clan-upload
  SOURCES src/integrations/clan_upload/clan_upload.cpp
  DEPS quillhaven-i18n nlohmann_json::nlohmann_json
  PRIVATE_DEPS quillhaven-util-threads krev-data-mgr-http krev-core spdlog::spdlog)

qh_component_test(quillhaven-integrations-clan-upload-tests
  SOURCES tests/integrations/clan_upload/clan_upload_test.cpp
  DEPS quillhaven-integrations-clan-upload quillhaven-i18n qh-test-python-server qh-test-paths qh-test-log krev-core
       spdlog::spdlog)
