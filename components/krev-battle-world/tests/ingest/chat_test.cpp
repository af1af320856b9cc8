// Tests of the chat ingest.

#include <gtest/gtest.h>
