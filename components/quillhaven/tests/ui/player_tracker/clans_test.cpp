#include "quillhaven/ui/player_tracker/clans.hpp"

#include <gtest/gtest.h>
