#include "quillhaven/ui/search/query_bar/token_strip.hpp"

#include <gtest/gtest.h>
