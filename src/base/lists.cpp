/*
 * Builds and edits doubly linked lists whose nodes come either one by one from the tracked heap or
 * from a single pool block; the header's continuous flag decides how a node is given back. Getting
 * a node and linking it are separate steps: new_list_node or take_pool_node yields an unlinked
 * node, and append_list_node then puts it at the tail. remove_list_node undoes both. A node's data
 * pointer is not followed or freed here, so what it points to stays the caller's to release.
 */
#include "base/lists.h"

#include <new>

#include "base/heap.h"

namespace orb::base {
namespace {

A_LLIST* allocate_header() {
    void* block = base::allocate_memory(sizeof(A_LLIST), "new_list");
    return new (block) A_LLIST{};
}

void clear_pool(A_LLIST_NODE* pool, int32_t nodes) {
    for (int32_t i = 0; i < nodes; ++i)
        pool[i] = A_LLIST_NODE{};
}

} // namespace

void create_list(A_LLIST** list) {
    *list = allocate_header();
}

void create_pooled_list(A_LLIST** list, int32_t nodes) {
    A_LLIST* header = allocate_header();
    header->continuous = 1;
    header->capacity = nodes;
    // With no nodes the pool stays null, and take_pool_node, finding no capacity to search,
    // reports a full pool. Asking the heap for zero bytes would be fatal.
    if (nodes > 0) {
        void* block = base::allocate_memory(sizeof(A_LLIST_NODE) * static_cast<size_t>(nodes),
                                            "(*new_list)->continuous_node_data_ptr");
        header->pool = new (block) A_LLIST_NODE[static_cast<size_t>(nodes)];
        clear_pool(header->pool, nodes);
    }
    *list = header;
}

void reset_pooled_list(A_LLIST* list, int32_t nodes) {
    // Saved first, since overwriting the header would lose the list's pointer to its pool.
    A_LLIST_NODE* pool = list->pool;
    *list = A_LLIST{};
    list->continuous = 1;
    list->capacity = nodes;
    list->pool = pool;
    if (pool != nullptr)
        clear_pool(pool, nodes);
}

void new_list_node(A_LLIST_NODE** node) {
    void* block = base::allocate_memory(sizeof(A_LLIST_NODE), "new_list_node");
    *node = new (block) A_LLIST_NODE{};
}

int32_t take_pool_node(A_LLIST* list, A_LLIST_NODE** node) {
    *node = nullptr;
    if (list->continuous == 0)
        return 0;
    for (int32_t i = 0; i < list->capacity; ++i) {
        if (list->pool[i].in_use == 0) {
            // Clears the data and links left from the node's last use, as release_pool_node drops
            // only the mark.
            list->pool[i] = A_LLIST_NODE{};
            list->pool[i].in_use = 1;
            *node = &list->pool[i];
            return 0;
        }
    }
    return 1;
}

void release_pool_node(A_LLIST_NODE** node) {
    (*node)->in_use = 0;
}

void free_list_node(A_LLIST_NODE** node) {
    base::free_memory(*node);
    *node = nullptr;
}

void append_list_node(A_LLIST* list, A_LLIST_NODE* node) {
    node->next = nullptr;
    node->previous = list->tail;
    if (list->tail != nullptr)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    ++list->count;
    if (list->continuous != 0)
        node->in_use = 1;
}

bool remove_list_node(A_LLIST* list, A_LLIST_NODE** node) {
    A_LLIST_NODE* target = *node;
    if (target == nullptr)
        return false;
    A_LLIST_NODE* at = list->head;
    while (at != nullptr && at != target)
        at = at->next;
    // A node of another list (or none) must not touch this one's count or be freed from here.
    if (at == nullptr)
        return false;
    if (target->previous != nullptr)
        target->previous->next = target->next;
    else
        list->head = target->next;
    if (target->next != nullptr)
        target->next->previous = target->previous;
    else
        list->tail = target->previous;
    target->next = nullptr;
    target->previous = nullptr;
    --list->count;
    if (list->continuous != 0)
        release_pool_node(node);
    else
        free_list_node(node);
    *node = nullptr;
    return true;
}

void free_list(A_LLIST** list) {
    A_LLIST* header = *list;
    if (header == nullptr)
        return;
    if (header->continuous != 0) {
        // Pool nodes share one block and go with it; they have no blocks of their own to free.
        if (header->pool != nullptr)
            base::free_memory(header->pool);
    } else {
        A_LLIST_NODE* at = header->head;
        while (at != nullptr) {
            // Read before the node is freed, as its links are gone afterwards.
            A_LLIST_NODE* next = at->next;
            base::free_memory(at);
            at = next;
        }
    }
    base::free_memory(header);
    *list = nullptr;
}

} // namespace orb::base
