// Tests of the match_state ingest.

#include <gtest/gtest.h>
