#pragma once
// One line of text per decoded packet, for the golden event lists.

#include <string>

#include "krev_replays/analyzer/decoded.hpp"

namespace render {
std::string line(const krev_replays::analyzer::DecodedPacket& packet);
}
