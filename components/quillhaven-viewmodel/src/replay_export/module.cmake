qh_component(quillhaven-viewmodel-replay-export
  SOURCES src/replay_export/record.cpp src/replay_export/encode.cpp src/replay_export/number_text.cpp
          src/replay_export/json_writer.cpp src/replay_export/cbor_writer.cpp src/replay_export/json_value.cpp
          src/replay_export/csv_writer.cpp src/replay_export/pretty_json.cpp src/replay_export/build.cpp src/replay_export/from_results.cpp
  DEPS dovuzeruro-game-params krev-core krev-replays krev-replay-insights-battle-report nlohmann_json::nlohmann_json
  PRIVATE_DEPS quillhaven-viewmodel-listing-row spdlog::spdlog)

qh_component_test(quillhaven-viewmodel-replay-export-tests
  SOURCES tests/replay_export/writers_test.cpp tests/replay_export/build_test.cpp
          tests/replay_export/from_results_test.cpp
  DEPS quillhaven-viewmodel-replay-export quillhaven-i18n spdlog::spdlog)

qh_fuzz_target(chat_entities SOURCES fuzz/chat_entities_fuzz.cpp
  DEPS quillhaven-viewmodel-replay-export quillhaven-viewmodel-stream-sniper)
