#include "quillhaven/ui/search/query_bar/pill_editor.hpp"

#include <gtest/gtest.h>
