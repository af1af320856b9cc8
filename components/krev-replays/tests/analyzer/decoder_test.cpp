#include "krev_replays/analyzer/decoder.hpp"
