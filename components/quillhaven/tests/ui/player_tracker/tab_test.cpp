#include "quillhaven/ui/player_tracker/tab.hpp"

#include <gtest/gtest.h>
