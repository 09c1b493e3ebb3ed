/*
 * Checks the linked queue: ordered insertion, access at both ends, fetches by position, key or
 * condition, walks with a callback, and locking. The elements belong to the fixture and are linked
 * through their own first field, so the queue is freed while they still exist. Tests compare the
 * order of ids after each group of calls, and later calls depend on what the earlier ones took
 * out.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "cmn/abort.h"
#include "cmn/queue.h"
#include "win/threads.h"

namespace {

using namespace orb::cmn;

struct Item {
    // The queue links elements through this field; one test below reads it to find the next
    // element.
    void* link = nullptr;
    uint64_t key = 0;
    int id = 0;
};

// The queue asks for the key through this function, so a key changed after insertion is seen by
// the next search.
uint64_t key_of(void* element, uintptr_t) {
    return static_cast<Item*>(element)->key;
}

std::vector<int> ids(Queue* queue) {
    std::vector<int> out;
    // A null result marks the end, so the queue is read without being changed.
    for (int32_t i = 0;; ++i) {
        auto* item = static_cast<Item*>(qfindindex(queue, i));
        if (item == nullptr)
            return out;
        out.push_back(item->id);
    }
}

class Queues : public testing::Test {
protected:
    void SetUp() override {
        qinit(&queue, key_of, 0);
        for (int i = 0; i < 6; ++i)
            items[i].id = i;
    }
    void TearDown() override { qfree(&queue); }
    Queue queue;
    Item items[6];
};

TEST_F(Queues, InsertKeepsOrderWithEqualKeysInReverse) {
    items[0].key = 5;
    items[1].key = 5;
    items[2].key = 5;
    items[3].key = 1;
    items[4].key = 9;
    for (int i = 0; i < 5; ++i)
        qinsert(&queue, &items[i]);
    // An equal key goes in front of those already there: 0, then 1 0, then 2 1 0. Key 1 goes
    // before them and key 9 after.
    EXPECT_EQ(ids(&queue), (std::vector<int>{3, 2, 1, 0, 4}));
    EXPECT_EQ(qlength(&queue), 5);
    EXPECT_EQ(qlowpriority(&queue), 1);
    EXPECT_EQ(qposition(&queue, &items[0]), 3);
    // The walk stops at a greater key: an absent element of key 2 is known missing at position 1.
    items[5].key = 2;
    EXPECT_EQ(qposition(&queue, &items[5]), -1);
    EXPECT_EQ(qfindpriority(&queue, 5), &items[2]);
    EXPECT_EQ(qfindpriority(&queue, 4), nullptr);
    EXPECT_EQ(qfindindex(&queue, 5), nullptr);
}

TEST_F(Queues, PushBottomPopAndFetches) {
    for (int i = 0; i < 5; ++i)
        qbottom(&queue, &items[i]);
    qpush(&queue, &items[5]);
    // Pushing null adds nothing, as the order checked next shows.
    qpush(&queue, nullptr);
    EXPECT_EQ(ids(&queue), (std::vector<int>{5, 0, 1, 2, 3, 4}));
    EXPECT_EQ(qpop(&queue), &items[5]);
    EXPECT_EQ(qpoplast(&queue), &items[4]);
    // After the two pops 0 1 2 3 remain. Index 1 takes item 1, the element after item 0 is then
    // item 2, and key 77 takes item 3, leaving item 0.
    EXPECT_EQ(qfetchindex(&queue, 1), &items[1]);
    EXPECT_EQ(qfetchnext(&queue, 0, &items[0]), &items[2]);
    items[3].key = 77;
    EXPECT_EQ(qfetchpriority(&queue, 77), &items[3]);
    EXPECT_EQ(ids(&queue), (std::vector<int>{0}));
    EXPECT_EQ(
        qfetch(
            &queue, [](void* e, uintptr_t id) { return static_cast<Item*>(e)->id == int(id) ? 1 : 0; }, 0),
        &items[0]);
    // The fetch before has already taken item 0 out, and removing an absent element gives 0.
    EXPECT_EQ(qremove(&queue, &items[0]), 0);
    // Popping an empty queue still marks it changed.
    queue.flags &= ~QUEUE_CHANGED;
    EXPECT_EQ(qpop(&queue), nullptr);
    EXPECT_NE(queue.flags & QUEUE_CHANGED, 0u);
    EXPECT_EQ(qlowpriority(&queue), -1);
}

TEST_F(Queues, IterateGivesMinusOneOrThePositionWhereItStopped) {
    for (int i = 0; i < 4; ++i)
        qbottom(&queue, &items[i]);
    auto stop_at_two = [](void* e, uintptr_t) { return static_cast<Item*>(e)->id == 2 ? 0 : 1; };
    auto never = [](void*, uintptr_t) { return 1; };
    EXPECT_EQ(qiterate(&queue, never, 0), -1);
    // The position counts from 1: item 2 is the third element, so stopping there gives 3.
    EXPECT_EQ(qiterate(&queue, stop_at_two, 0), 3);
    EXPECT_EQ(qsafeiterate(&queue, stop_at_two, 0), 3);
    // A change made during the walk stops it.
    static Queue* walked;
    walked = &queue;
    auto remove_next = [](void* e, uintptr_t) {
        if (static_cast<Item*>(e)->id == 1)
            qremove(walked, static_cast<Item*>(e)->link);
        return 1;
    };
    // The callback asks to go on at item 1, but it has removed item 2, so the walk ends at
    // position 2.
    EXPECT_EQ(qiterate(&queue, remove_next, 0), 2);
    EXPECT_EQ(ids(&queue), (std::vector<int>{0, 1, 3}));
}

TEST_F(Queues, PeersShareOneLockAndAnUninitialisedQueueIsReported) {
    Queue peer;
    qinitpeer(&peer, nullptr, 0, &queue);
    EXPECT_EQ(peer.lock, queue.lock);
    // Held on this thread, the shared lock keeps another thread out of the peer.
    qlock(&queue);
    std::atomic<bool> pushed{false};
    std::thread other([&] {
        qpush(&peer, &items[0]);
        pushed = true;
    });
    // Time for the other thread to reach the lock; without sharing, its push would be done by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(pushed.load());
    qunlock(&queue, 0);
    other.join();
    EXPECT_TRUE(pushed.load());
    qfree(&peer);

    // The filter captures nothing, so the text it keeps has to be static.
    static std::string reported;
    abortfilter = [](const char* text) {
        reported = text;
        return 0;
    };
    Queue empty;
    EXPECT_EQ(qpop(&empty), nullptr);
    EXPECT_EQ(reported.rfind("qpop - UNINITIALIZED QUEUE ", 0), 0u);
    EXPECT_NE(reported.find(" USED.\n"), std::string::npos);
    resetabort();
}

} // namespace
