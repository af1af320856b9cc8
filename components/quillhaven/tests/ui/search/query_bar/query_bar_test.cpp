#include "quillhaven/ui/search/query_bar/query_bar.hpp"

#include <gtest/gtest.h>
