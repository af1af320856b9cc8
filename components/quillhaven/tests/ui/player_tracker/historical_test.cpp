#include "quillhaven/ui/player_tracker/historical.hpp"

#include <gtest/gtest.h>
