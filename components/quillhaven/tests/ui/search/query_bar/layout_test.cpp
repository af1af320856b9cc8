#include "quillhaven/ui/search/query_bar/layout.hpp"

#include <gtest/gtest.h>
