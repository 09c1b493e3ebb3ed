// A small doubly linked list for the GUI controls, the competitions and the squads. A list either
// allocates each node itself or takes its nodes from one pool allocated with it (a "continuous" list).
#pragma once

#include <cstdint>

namespace orb::base {

inline constexpr uint32_t LIST_HEADER_SIZE = 36;
inline constexpr uint32_t LIST_NODE_SIZE = 24;

struct A_LLIST_NODE {
    uint32_t size = LIST_NODE_SIZE;
    uint8_t in_use = 0; // pool nodes: taken
    void* data = nullptr;
    uint32_t reserved = 0;
    A_LLIST_NODE* next = nullptr;
    A_LLIST_NODE* previous = nullptr;
};

struct A_LLIST {
    uint32_t size = LIST_HEADER_SIZE;
    uint32_t continuous = 0;
    int32_t count = 0;
    uint32_t reserved = 0;
    A_LLIST_NODE* head = nullptr;
    A_LLIST_NODE* tail = nullptr;
    int32_t capacity = 0;
    A_LLIST_NODE* pool = nullptr;
};

void create_list(A_LLIST** list);
void create_pooled_list(A_LLIST** list, int32_t nodes);
// The pool must already hold `nodes` nodes.
void reset_pooled_list(A_LLIST* list, int32_t nodes);
void new_list_node(A_LLIST_NODE** node);
// 0 with a node, or with none from a list that is not continuous; non-zero when the pool is full.
int32_t take_pool_node(A_LLIST* list, A_LLIST_NODE** node);
void release_pool_node(A_LLIST_NODE** node);
void free_list_node(A_LLIST_NODE** node);
void append_list_node(A_LLIST* list, A_LLIST_NODE* node);
// False, with nothing changed, for a null node or one that is not in the list; otherwise the node is
// unlinked and freed (own nodes) or given back to the pool, and the caller's pointer cleared.
bool remove_list_node(A_LLIST* list, A_LLIST_NODE** node);
void free_list(A_LLIST** list);

} // namespace orb::base
