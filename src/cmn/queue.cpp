/*
 * Keeps singly linked queues of caller-owned elements, threading the chain through the elements
 * themselves so that no nodes are allocated. A queue must go through qinit or qinitpeer before
 * other calls, which check for a lock and then do their work under it. The helpers in the unnamed
 * namespace take no lock themselves and count on the caller holding it. Changes to the chain also
 * raise QUEUE_CHANGED, which is how the two iterators notice that the list moved under them.
 */
#include "cmn/queue.h"

#include "cmn/abort.h"
#include "win/threads.h"

namespace orb::cmn {
namespace {

constexpr const char* SOURCE = "cmn\\queue";

// The first pointer-sized bytes of an element are its link to the next one. An element can
// therefore be in just one queue at a time, and queuing it twice would overwrite the link and
// break the chain.
void*& link(void* element) {
    return *static_cast<void**>(element);
}

// Without a priority function the element's address serves as its key, so qinsert then keeps the
// queue in address order.
uint64_t key_of(const Queue* queue, void* element) {
    return queue->priority != nullptr ? queue->priority(element, queue->user)
                                      : static_cast<uint64_t>(reinterpret_cast<uintptr_t>(element));
}

// A lock of 0 marks a queue that was not set up or was already given to qfree. The false result
// makes the caller back out with its neutral value if LIBABORT returns.
bool usable(Queue* queue, const char* operation) {
    if (queue != nullptr && queue->lock != 0)
        return true;
    LIBABORT(SOURCE, "%s - UNINITIALIZED QUEUE %08x USED.\n", operation,
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(queue)));
    return false;
}

// Holds the queue's lock for a scope.
struct Locked {
    Queue* queue;
    explicit Locked(Queue* q) : queue(q) { win::entercritsec(q->lock); }
    ~Locked() { win::leavecritsec(queue->lock); }
    // A copy would leave the critical section a second time when destroyed.
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// Counts from 0 at the head; a negative n or one past the end gives null.
void* element_at(Queue* queue, int32_t n) {
    if (n < 0)
        return nullptr;
    void* element = queue->head;
    for (int32_t i = 0; element != nullptr && i < n; ++i)
        element = link(element);
    return element;
}

// Unlinks an element found in the queue; false when it is not there.
bool unlink(Queue* queue, void* element) {
    if (element == nullptr)
        return false;
    // Links run forward only, so the predecessor has to be found by walking from the head, even
    // when the element is the tail.
    void* previous = nullptr;
    void* at = queue->head;
    while (at != nullptr && at != element) {
        previous = at;
        at = link(at);
    }
    if (at == nullptr)
        return false;
    if (previous == nullptr)
        queue->head = link(element);
    else
        link(previous) = link(element);
    // Removing C from A, B, C moves the tail back to B; removing the sole element leaves both head
    // and tail null.
    if (queue->tail == element)
        queue->tail = previous;
    link(element) = nullptr;
    --queue->count;
    queue->flags |= QUEUE_CHANGED;
    return true;
}

// A null element is an ordinary miss and returns quietly. One that was found but is not in this
// queue's chain is reported through LIBABORT.
void* fetched(Queue* queue, void* element, const char* operation) {
    if (element == nullptr)
        return nullptr;
    if (!unlink(queue, element)) {
        LIBABORT(SOURCE, "%s - FOUND ELEMENT THAT COULD NOT BE REMOVED!", operation);
        return nullptr;
    }
    return element;
}

void* find_match(Queue* queue, QueueMatch match, uintptr_t argument) {
    for (void* element = queue->head; element != nullptr; element = link(element))
        if (match(element, argument) != 0)
            return element;
    return nullptr;
}

// Relies on keys ascending from the head, as qinsert keeps them. With keys 10, 20, 30, a search
// for 25 stops at 30 and returns null without looking further.
void* find_key(Queue* queue, uint64_t key) {
    for (void* element = queue->head; element != nullptr; element = link(element)) {
        const uint64_t at = key_of(queue, element);
        if (at >= key)
            return at == key ? element : nullptr;
    }
    return nullptr;
}

} // namespace

void qinit(Queue* queue, QueuePriority priority, uintptr_t user) {
    *queue = Queue{};
    queue->priority = priority;
    queue->user = user;
    queue->lock = win::createcritsec();
    queue->flags = QUEUE_OWNS_LOCK;
}

// The new queue borrows the other's lock, so one lock guards both. It does not get
// QUEUE_OWNS_LOCK, and the queue that owns the lock must not be freed while this one is in use.
void qinitpeer(Queue* queue, QueuePriority priority, uintptr_t user, Queue* other) {
    *queue = Queue{};
    queue->priority = priority;
    queue->user = user;
    queue->lock = other->lock;
}

// Only the owner frees the critical section; a peer merely forgets it. Elements still queued are
// not touched.
void qfree(Queue* queue) {
    if ((queue->flags & QUEUE_OWNS_LOCK) != 0 && queue->lock != 0)
        win::freecritsec(queue->lock);
    queue->lock = 0;
    queue->flags &= ~QUEUE_OWNS_LOCK;
}

int32_t qlock(Queue* queue) {
    if (usable(queue, "qlock"))
        win::entercritsec(queue->lock);
    return 0;
}

void qunlock(Queue* queue, int32_t /*token*/) {
    if (usable(queue, "qunlock"))
        win::leavecritsec(queue->lock);
}

void qpush(Queue* queue, void* element) {
    if (!usable(queue, "qpush") || element == nullptr)
        return;
    Locked lock(queue);
    link(element) = queue->head;
    queue->head = element;
    // A null tail means the queue was empty, so the element is both ends.
    if (queue->tail == nullptr)
        queue->tail = element;
    ++queue->count;
    queue->flags |= QUEUE_CHANGED;
}

void qbottom(Queue* queue, void* element) {
    if (!usable(queue, "qbottom") || element == nullptr)
        return;
    Locked lock(queue);
    link(element) = nullptr;
    if (queue->tail != nullptr)
        link(queue->tail) = element;
    else
        queue->head = element;
    queue->tail = element;
    ++queue->count;
    queue->flags |= QUEUE_CHANGED;
}

void qinsert(Queue* queue, void* element) {
    if (!usable(queue, "qinsert") || element == nullptr)
        return;
    Locked lock(queue);
    const uint64_t key = key_of(queue, element);
    void* previous = nullptr;
    void* at = queue->head;
    // Stops at the first key not below the new one, so an element goes ahead of those with an
    // equal key. Inserting 9 into 5, 9, 12 puts it right after the 5.
    while (at != nullptr && key_of(queue, at) < key) {
        previous = at;
        at = link(at);
    }
    link(element) = at;
    if (previous == nullptr)
        queue->head = element;
    else
        link(previous) = element;
    // Nothing follows the element, so it is the new last one; this covers an empty queue as well.
    if (at == nullptr)
        queue->tail = element;
    ++queue->count;
    queue->flags |= QUEUE_CHANGED;
}

void* qpop(Queue* queue) {
    if (!usable(queue, "qpop"))
        return nullptr;
    Locked lock(queue);
    // Set even when the queue turns out to be empty, so an attempted pop also ends a walk in
    // progress.
    queue->flags |= QUEUE_CHANGED;
    void* element = queue->head;
    if (element != nullptr)
        unlink(queue, element);
    return element;
}

void* qpoplast(Queue* queue) {
    if (!usable(queue, "qpoplast"))
        return nullptr;
    Locked lock(queue);
    queue->flags |= QUEUE_CHANGED;
    void* element = queue->tail;
    if (element != nullptr)
        unlink(queue, element);
    return element;
}

int32_t qremove(Queue* queue, void* element) {
    if (!usable(queue, "qremove"))
        return 0;
    Locked lock(queue);
    return unlink(queue, element) ? 1 : 0;
}

int32_t qlength(Queue* queue) {
    if (!usable(queue, "qlength"))
        return 0;
    Locked lock(queue);
    return queue->count;
}

int32_t qposition(Queue* queue, void* element) {
    if (!usable(queue, "qposition"))
        return -1;
    Locked lock(queue);
    // Early exit is used only with a priority function. Equal keys do not end the search, since
    // the element may stand behind others with the same key.
    const bool ordered = queue->priority != nullptr;
    const uint64_t key = ordered ? key_of(queue, element) : 0;
    int32_t position = 0;
    for (void* at = queue->head; at != nullptr; at = link(at), ++position) {
        if (at == element)
            return position;
        if (ordered && key_of(queue, at) > key)
            return -1;
    }
    return -1;
}

int64_t qlowpriority(Queue* queue) {
    if (!usable(queue, "qlowpriority"))
        return -1;
    Locked lock(queue);
    return queue->head != nullptr ? static_cast<int64_t>(key_of(queue, queue->head)) : -1;
}

int64_t qhighpriority(Queue* queue) {
    if (!usable(queue, "qhighpriority"))
        return -1;
    Locked lock(queue);
    return queue->head != nullptr ? static_cast<int64_t>(key_of(queue, queue->head)) : -1;
}

void* qfind(Queue* queue, QueueMatch match, uintptr_t argument) {
    if (!usable(queue, "qfind"))
        return nullptr;
    Locked lock(queue);
    return find_match(queue, match, argument);
}

void* qfindindex(Queue* queue, int32_t n) {
    if (!usable(queue, "qfindindex"))
        return nullptr;
    Locked lock(queue);
    return element_at(queue, n);
}

void* qfindpriority(Queue* queue, uint64_t key) {
    if (!usable(queue, "qfindpriority"))
        return nullptr;
    Locked lock(queue);
    return find_key(queue, key);
}

void* qfetch(Queue* queue, QueueMatch match, uintptr_t argument) {
    if (!usable(queue, "qfetch"))
        return nullptr;
    Locked lock(queue);
    return fetched(queue, find_match(queue, match, argument), "qfetch");
}

void* qfetchindex(Queue* queue, int32_t n) {
    if (!usable(queue, "qfetchindex"))
        return nullptr;
    Locked lock(queue);
    return fetched(queue, element_at(queue, n), "qfetchindex");
}

// Skips n elements after the given one: 0 fetches its direct successor, 1 the one after that. The
// given element itself stays queued.
void* qfetchnext(Queue* queue, int32_t n, void* element) {
    if (!usable(queue, "qfetchnext") || element == nullptr)
        return nullptr;
    Locked lock(queue);
    void* at = link(element);
    for (int32_t i = 0; at != nullptr && i < n; ++i)
        at = link(at);
    return fetched(queue, at, "qfetchnext");
}

void* qfetchpriority(Queue* queue, uint64_t key) {
    if (!usable(queue, "qfetchpriority"))
        return nullptr;
    Locked lock(queue);
    return fetched(queue, find_key(queue, key), "qfetch");
}

int32_t qiterate(Queue* queue, QueueVisit visit, uintptr_t user) {
    if (!usable(queue, "qiterate"))
        return -1;
    // The lock is let go around each call; a change made meanwhile stops the walk.
    win::entercritsec(queue->lock);
    // The flag is borrowed as this walk's stop signal, so its earlier state is kept and merged
    // back at the end.
    const uint32_t saved = queue->flags & QUEUE_CHANGED;
    queue->flags &= ~QUEUE_CHANGED;
    int32_t calls = 0;
    void* element = queue->head;
    while (element != nullptr && (queue->flags & QUEUE_CHANGED) == 0) {
        win::leavecritsec(queue->lock);
        const int32_t result = visit(element, user);
        win::entercritsec(queue->lock);
        ++calls;
        // A visitor returning 0 stops the walk through the same flag that a change to the queue
        // raises.
        if (result == 0)
            queue->flags |= QUEUE_CHANGED;
        // The link is read after the visit, so the visitor must leave the element's memory valid
        // even if it removes it from the queue.
        element = link(element);
    }
    // Gives -1 for a walk that ran to the end, an empty queue included, and otherwise the number
    // of visits made. If the second of three visits returns 0, the result is 2.
    const int32_t outcome = (queue->flags & QUEUE_CHANGED) != 0 ? calls : -1;
    queue->flags |= saved;
    win::leavecritsec(queue->lock);
    return outcome;
}

// Unlike qiterate, holds the lock across the visits, so other threads cannot alter the queue until
// the walk ends. The visitor's own changes still stop it, and the result is counted the same way.
int32_t qsafeiterate(Queue* queue, QueueVisit visit, uintptr_t user) {
    if (!usable(queue, "qsafeiterate"))
        return -1;
    Locked lock(queue);
    const uint32_t saved = queue->flags & QUEUE_CHANGED;
    queue->flags &= ~QUEUE_CHANGED;
    int32_t calls = 0;
    for (void* element = queue->head; element != nullptr && (queue->flags & QUEUE_CHANGED) == 0;
         element = link(element)) {
        ++calls;
        if (visit(element, user) == 0)
            queue->flags |= QUEUE_CHANGED;
    }
    const int32_t outcome = (queue->flags & QUEUE_CHANGED) != 0 ? calls : -1;
    queue->flags |= saved;
    return outcome;
}

} // namespace orb::cmn
