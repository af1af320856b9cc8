#include "quillhaven/ui/search/query_bar/widget.hpp"

#include <gtest/gtest.h>
