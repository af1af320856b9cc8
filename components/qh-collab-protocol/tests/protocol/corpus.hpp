#pragma once
// One message of every variant with every field set to a value of its own, optionals both absent and
// present, and float edges; the golden files, the round trip and the fuzz seeds all come from it.

#include <string>
#include <vector>

#include "qh_collab_protocol/protocol/messages.hpp"

namespace qh_collab_protocol::protocol::test {

struct CorpusEntry {
  std::string name;  // unique: the variant's name, with a suffix where a variant has several entries
  CollabMessage message;
};

std::vector<CorpusEntry> message_corpus();
// All eight annotation kinds, optional fields present and absent.
std::vector<Annotation> annotation_corpus();
// A frame's draw commands of many kinds (texts, optionals, nested variants, pictures).
std::vector<DrawCommand> draw_command_sample();

}  // namespace qh_collab_protocol::protocol::test
