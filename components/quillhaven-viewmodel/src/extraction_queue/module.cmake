qh_component(quillhaven-viewmodel-extraction-queue
  SOURCES src/extraction_queue/extraction_queue.cpp
  DEPS dovuzeruro-data)

qh_component_test(quillhaven-viewmodel-extraction-queue-tests
  SOURCES tests/extraction_queue/extraction_queue_test.cpp
  DEPS quillhaven-viewmodel-extraction-queue)
