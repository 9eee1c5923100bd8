#pragma once
// A growable array of untyped pointers with its own recursive lock. The array is exactly
// count entries long (null when empty) and grows and shrinks by one entry at a time.
// The operations take no lock themselves: every caller brackets New, Remove and every
// read of count and items with Lock and Unlock.

#include <cstdint>
#include <mutex>

class ObjectsTree {
  public:
    ObjectsTree() = default;
    ~ObjectsTree(); // frees items, not what they point to
    ObjectsTree(const ObjectsTree&) = delete;
    ObjectsTree& operator=(const ObjectsTree&) = delete;

    // The way the program makes a list: null when it cannot be made (reported: 92 when
    // the mutex cannot be made, nothing more when memory runs out; the caller reports).
    static ObjectsTree* Create();

    // Appends p. When memory runs out reports 98 and keeps the entries; returns 0.
    int New(void* p);
    // Removes entry i, keeping the order of the rest; i >= count does nothing.
    void RemoveAt(uint32_t i);
    // The index of the first entry equal to p, or -1.
    int32_t IndexOf(const void* p) const;
    // Removes the first entry equal to p; an absent p is ignored.
    void Remove(const void* p);

    void Lock() { mutex.lock(); }
    void Unlock() { mutex.unlock(); }

    // Recursive: a tick destroys its own timer while its pass holds the lock.
    std::recursive_mutex mutex;
    void** items = nullptr;
    uint32_t count = 0;
};
