// Bounded blocking FIFO: ordering, capacity and the never-initialised queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "QorQueue.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace qorqueue_mt_test {

namespace {

using namespace std::chrono_literals;

// Guard against a hang: waits for pred up to a generous limit.  The limit only
// turns a lost wake-up into a failure; it never decides a passing result.
template <typename Pred> bool WaitFor(Pred pred)
{
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Gives a producer that should be blocked the chance to run past its wait.
// A sound queue passes whatever the pause; a faulty one shows itself here.
void LetItRun() { std::this_thread::sleep_for(30ms); }

} // namespace

TEST(QorQueue, NeverInitialisedQueueNeverBlocks)
{
    CQorQueue<long> q;
    EXPECT_EQ(0, q.front());
    long out = -7;
    EXPECT_FALSE(q.pop(out)); // empty: nothing taken, no wait
    EXPECT_EQ(-7, out);
    for (long i = 0; i < 500; ++i)
        q.push(i);
    EXPECT_EQ(500, q.size());
    EXPECT_EQ(0, q.front());
    for (long i = 0; i < 500; ++i) {
        ASSERT_TRUE(q.pop(out));
        EXPECT_EQ(i, out);
    }
    EXPECT_FALSE(q.pop(out));
    EXPECT_EQ(0, q.size());
}

TEST(QorQueue, EmptyPointerQueueFrontIsNull)
{
    CQorQueue<int*> q;
    ASSERT_TRUE(q.init(2));
    EXPECT_EQ(nullptr, q.front());
    int a = 1;
    q.push(&a);
    EXPECT_EQ(&a, q.front());
    EXPECT_EQ(1, q.size());
}

TEST(QorQueue, CapacityOneLetsTheProducerRunOneItemAhead)
{
    CQorQueue<long> q;
    ASSERT_TRUE(q.init(1));
    constexpr long kItems = 5;
    std::atomic<long> pushed{0};
    std::thread producer([&] {
        for (long i = 0; i < kItems; ++i) {
            q.push(i);
            pushed.store(i + 1);
        }
    });
    for (long i = 0; i < kItems; ++i) {
        ASSERT_TRUE(WaitFor([&] { return pushed.load() == i + 1; })) << "item " << i;
        LetItRun();
        EXPECT_EQ(i + 1, pushed.load()) << "producer ran more than one item ahead";
        EXPECT_EQ(1, q.size());
        long out = -1;
        ASSERT_TRUE(q.pop(out));
        EXPECT_EQ(i, out);
    }
    producer.join();
    EXPECT_EQ(0, q.size());
}

TEST(QorQueue, PushBeyondCapacityWaitsForAPop)
{
    constexpr long kCapacity = 200;
    CQorQueue<long> q;
    ASSERT_TRUE(q.init(kCapacity));
    for (long i = 0; i < kCapacity; ++i)
        q.push(i); // within capacity: never waits
    std::atomic<bool> done{false};
    std::thread producer([&] {
        q.push(kCapacity);
        done.store(true);
    });
    LetItRun();
    EXPECT_FALSE(done.load()) << "push past the capacity did not wait";
    EXPECT_EQ(kCapacity, q.size());
    long out = -1;
    ASSERT_TRUE(q.pop(out));
    EXPECT_EQ(0, out);
    EXPECT_TRUE(WaitFor([&] { return done.load(); }));
    producer.join();
    EXPECT_EQ(kCapacity, q.size());
    for (long i = 1; i <= kCapacity; ++i) {
        ASSERT_TRUE(q.pop(out));
        EXPECT_EQ(i, out);
    }
}

TEST(QorQueue, PopWaitsForAPush)
{
    CQorQueue<long> q;
    ASSERT_TRUE(q.init(4));
    std::atomic<long> got{-1};
    std::thread consumer([&] {
        long out = -1;
        if (q.pop(out))
            got.store(out);
    });
    LetItRun();
    EXPECT_EQ(-1, got.load());
    q.push(42);
    EXPECT_TRUE(WaitFor([&] { return got.load() == 42; }));
    consumer.join();
}

TEST(QorQueue, ProducerAndConsumerKeepOrder)
{
    for (long capacity : {1L, 3L, 200L}) {
        CQorQueue<long> q;
        ASSERT_TRUE(q.init(capacity));
        constexpr long kItems = 20000;
        std::thread producer([&] {
            for (long i = 0; i < kItems; ++i)
                q.push(i);
        });
        long expected = 0;
        for (; expected < kItems; ++expected) {
            long out = -1;
            ASSERT_TRUE(q.pop(out));
            if (out != expected)
                break;
        }
        producer.join();
        EXPECT_EQ(kItems, expected) << "capacity " << capacity;
        EXPECT_EQ(0, q.size());
    }
}

} // namespace qorqueue_mt_test
