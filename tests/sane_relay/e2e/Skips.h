// How an end-to-end test steps aside, always with its reason: only when the
// machine cannot run it at all, that is when the relay could get neither a
// private network nor the SANE port on the machine's loopback.
#pragma once

#include <gtest/gtest.h>

#include "ScanRun.h"

#define E2E_SKIP_IF_NO_NETWORK(result)                                                                                 \
    do {                                                                                                               \
        if ((result).exit_code == e2e::kRelaySkip)                                                                     \
            GTEST_SKIP() << "no private network and port 6566 is in use: " << (result).err;                            \
    } while (0)
