// How an end-to-end test steps aside, always with its reason: when a layer
// it needs is not built yet, and when the relay could get neither a
// private network nor the SANE port on the machine's loopback.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ScanRun.h"

// `missing` is "" when the test can run, else the reason it cannot.
#define E2E_SKIP_UNLESS_READY(missing)         \
    do {                                       \
        const std::string e2e_gap = (missing); \
        if (!e2e_gap.empty())                  \
            GTEST_SKIP() << e2e_gap;           \
    } while (0)

#define E2E_SKIP_IF_NO_NETWORK(result)                                                      \
    do {                                                                                    \
        if ((result).exit_code == e2e::kRelaySkip)                                          \
            GTEST_SKIP() << "no private network and port 6566 is in use: " << (result).err; \
    } while (0)
