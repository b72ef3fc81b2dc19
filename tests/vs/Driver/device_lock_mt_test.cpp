// Commands of two threads never overlap at the host.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "vs/Driver/DeviceEx.h"
#include "vs/support/RecordingSti.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace device_lock_mt_test {

TEST(DeviceLock, CommandsOfTwoThreadsDoNotOverlapAtTheHost)
{
    qortest::RecordingSti host;
    CDeviceEx dev(&host);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    host.during = [&](const qortest::RecordingSti::Call&) {
        int now = ++inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {}
        // Stay in the call a moment so that an unserialised second thread would be seen here.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        --inside;
    };
    auto worker = [&](unsigned char op) {
        unsigned char cdb[10] = {op, 0, 0, 0, 0, 0, 0, 0, 1, 0};
        unsigned char byte = 0;
        for (int i = 0; i < 200; ++i) {
            if (op == 0x28)
                dev.ExecRead(cdb, &byte, 1);
            else
                dev.ExecWrite(cdb, &byte, 1);
        }
    };
    std::thread a(worker, 0x28);
    std::thread b(worker, 0x2A);
    a.join();
    b.join();
    EXPECT_EQ(1, most.load());
    EXPECT_EQ(400u, host.calls().size());
}

} // namespace device_lock_mt_test
