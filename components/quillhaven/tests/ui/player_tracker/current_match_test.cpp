#include "quillhaven/ui/player_tracker/current_match.hpp"

#include <gtest/gtest.h>
