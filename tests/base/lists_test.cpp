/*
 * Exercises a doubly linked list in two forms, one with nodes allocated singly and one with nodes
 * drawn from a fixed pool. Both tests append and remove nodes and compare the result with what
 * walk() collects while it verifies the links. Each test notes the tracked block count first and
 * expects it back at the end, so the lists have to be freed before that last check.
 */
#include <gtest/gtest.h>

#include "base/heap.h"
#include "base/lists.h"

using namespace orb::base;

namespace {

// Reads the values from head to tail and on the way checks each back link against the node just
// left. After the loop `previous` is the last node, or null for an empty list, which is what
// `tail` must hold.
std::vector<int> walk(const A_LLIST* list) {
    std::vector<int> values;
    const A_LLIST_NODE* previous = nullptr;
    for (const A_LLIST_NODE* node = list->head; node != nullptr; node = node->next) {
        EXPECT_EQ(node->previous, previous);
        values.push_back(*static_cast<const int*>(node->data));
        previous = node;
    }
    EXPECT_EQ(list->tail, previous);
    EXPECT_EQ(list->count, static_cast<int32_t>(values.size()));
    return values;
}

int values[4] = {10, 20, 30, 40};

TEST(Lists, OwnNodesAppendRemoveAndFree) {
    const uint32_t blocks = orb::base::tracked_block_count();
    A_LLIST* list = nullptr;
    create_list(&list);
    EXPECT_EQ(list->size, 36u);
    A_LLIST_NODE* nodes[3];
    for (int i = 0; i < 3; ++i) {
        new_list_node(&nodes[i]);
        EXPECT_EQ(nodes[i]->size, 24u);
        nodes[i]->data = &values[i];
        append_list_node(list, nodes[i]);
    }
    EXPECT_EQ(walk(list), (std::vector<int>{10, 20, 30}));
    A_LLIST_NODE* tail = nodes[2];
    EXPECT_TRUE(remove_list_node(list, &tail)); // the predecessor becomes the tail
    EXPECT_EQ(tail, nullptr);
    EXPECT_EQ(list->tail, nodes[1]);
    EXPECT_EQ(walk(list), (std::vector<int>{10, 20}));
    A_LLIST_NODE* head = nodes[0];
    EXPECT_TRUE(remove_list_node(list, &head));
    A_LLIST_NODE* last = nodes[1];
    EXPECT_TRUE(remove_list_node(list, &last)); // the only node
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(list->tail, nullptr);
    EXPECT_EQ(list->count, 0);
    // With a null node there is nothing to unlink, so the call must report false.
    A_LLIST_NODE* none = nullptr;
    EXPECT_FALSE(remove_list_node(list, &none));

    // A node of another list changes nothing here and stays alive.
    A_LLIST* other = nullptr;
    create_list(&other);
    A_LLIST_NODE* stranger = nullptr;
    new_list_node(&stranger);
    stranger->data = &values[3];
    append_list_node(other, stranger);
    A_LLIST_NODE* kept = nullptr;
    new_list_node(&kept);
    kept->data = &values[0];
    append_list_node(list, kept);
    // A copy of the pointer is passed because a successful removal sets the caller's pointer to
    // null; here it must come back unchanged.
    A_LLIST_NODE* probe = stranger;
    EXPECT_FALSE(remove_list_node(list, &probe));
    EXPECT_EQ(probe, stranger);
    EXPECT_EQ(walk(list), std::vector<int>{10});
    EXPECT_EQ(walk(other), std::vector<int>{40});
    free_list(&list);
    free_list(&other);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(orb::base::tracked_block_count(), blocks);
}

TEST(Lists, APoolGivesExactlyItsNodes) {
    const uint32_t blocks = orb::base::tracked_block_count();
    A_LLIST* list = nullptr;
    create_pooled_list(&list, 3);
    A_LLIST_NODE* nodes[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(take_pool_node(list, &nodes[i]), 0);
        ASSERT_NE(nodes[i], nullptr);
        EXPECT_EQ(nodes[i]->in_use, 1);
        nodes[i]->data = &values[i];
        append_list_node(list, nodes[i]);
    }
    A_LLIST_NODE* more = nullptr;
    // All three nodes are taken, so the fourth request returns nonzero and leaves a null pointer.
    EXPECT_NE(take_pool_node(list, &more), 0);
    EXPECT_EQ(more, nullptr);
    A_LLIST_NODE* middle = nodes[1];
    EXPECT_TRUE(remove_list_node(list, &middle)); // back to the pool
    // Reading nodes[1] after its removal works only because the node belongs to the pool; a singly
    // allocated node could not be inspected this way.
    EXPECT_EQ(nodes[1]->in_use, 0);
    EXPECT_EQ(walk(list), (std::vector<int>{10, 30}));
    EXPECT_EQ(take_pool_node(list, &more), 0);
    EXPECT_EQ(more, nodes[1]);
    // At this point two nodes are linked and the middle one is taken but not linked. The reset has
    // to reclaim them all, so the next take starts again at pool[0].
    reset_pooled_list(list, 3);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(take_pool_node(list, &more), 0);
    EXPECT_EQ(more, &list->pool[0]);

    // A list of its own nodes gives none from a pool, and says it is not full.
    A_LLIST* plain = nullptr;
    create_list(&plain);
    EXPECT_EQ(take_pool_node(plain, &more), 0);
    EXPECT_EQ(more, nullptr);
    free_list(&plain);
    free_list(&list);
    EXPECT_EQ(orb::base::tracked_block_count(), blocks);
}

} // namespace
