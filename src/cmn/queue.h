// The library's intrusive queue: singly linked through the first word of each element, optionally kept
// in ascending order of a key, with its own lock (or one shared with peers) so threads can share it.
#pragma once

#include <cstdint>

namespace orb::cmn {

// An element's key; the default key is the element's address.
using QueuePriority = uint64_t (*)(void* element, uintptr_t user);
using QueueMatch = int32_t (*)(void* element, uintptr_t argument);
using QueueVisit = int32_t (*)(void* element, uintptr_t user);

inline constexpr uint32_t QUEUE_CHANGED = 1;
inline constexpr uint32_t QUEUE_OWNS_LOCK = 2;

struct Queue {
    int32_t count = 0;
    uint32_t flags = 0;
    void* head = nullptr;
    void* tail = nullptr;
    QueuePriority priority = nullptr;
    uintptr_t user = 0;
    uint32_t lock = 0; // library critical section
};

void qinit(Queue* queue, QueuePriority priority, uintptr_t user);
void qinitpeer(Queue* queue, QueuePriority priority, uintptr_t user, Queue* other);
void qfree(Queue* queue);
int32_t qlock(Queue* queue);
void qunlock(Queue* queue, int32_t token);
void qpush(Queue* queue, void* element);
void qbottom(Queue* queue, void* element);
void qinsert(Queue* queue, void* element);
void* qpop(Queue* queue);
void* qpoplast(Queue* queue);
int32_t qremove(Queue* queue, void* element);
int32_t qlength(Queue* queue);
int32_t qposition(Queue* queue, void* element);
int64_t qlowpriority(Queue* queue);
int64_t qhighpriority(Queue* queue);
void* qfind(Queue* queue, QueueMatch match, uintptr_t argument);
void* qfindindex(Queue* queue, int32_t n);
void* qfindpriority(Queue* queue, uint64_t key);
void* qfetch(Queue* queue, QueueMatch match, uintptr_t argument);
void* qfetchindex(Queue* queue, int32_t n);
void* qfetchnext(Queue* queue, int32_t n, void* element);
void* qfetchpriority(Queue* queue, uint64_t key);
// -1 when the walk went through; else the number of calls made before it stopped (a zero result or a
// change of the queue).
int32_t qiterate(Queue* queue, QueueVisit visit, uintptr_t user);
int32_t qsafeiterate(Queue* queue, QueueVisit visit, uintptr_t user);

} // namespace orb::cmn
