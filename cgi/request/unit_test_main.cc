/*
 * Invokes TEST_MAIN from testlib.h, kept apart from the TEST cases.
 */
#include "testlib.h"
TEST_MAIN()
