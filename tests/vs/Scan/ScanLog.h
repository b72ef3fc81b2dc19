// The device library's main log under a private root, for tests of the scan
// engine's log lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Log.h"
#include "support/TempRoot.h"

namespace qortest {

class ScanLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogResetForTest();
        VsEnableLog(1);
    }
    void TearDown() override { LogResetForTest(); }

    // The text of every line after its time and thread title ("[ERROR]" is
    // kept in front of error lines).
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (std::string line : ReadLines(root_("/tmp/vs.log"))) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            bool error = line.compare(0, 7, "[ERROR]") == 0;
            std::size_t title = line.find("[unknown]");
            std::string text = title == std::string::npos ? line : line.substr(title + 9);
            texts.push_back(error ? "[ERROR]" + text : text);
        }
        return texts;
    }

    TempRoot root_;
};

} // namespace qortest
