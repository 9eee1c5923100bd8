#include "timers/objects_tree.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "services/errors.h"

ObjectsTree::~ObjectsTree() {
    std::free(items);
}

ObjectsTree* ObjectsTree::Create() {
    try {
        return new ObjectsTree;
    } catch (const std::system_error&) {
        ReportError("ObjectsTree", ErrorMutex, __LINE__);
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

int ObjectsTree::New(void* p) {
    // malloc and realloc rather than new: a failed growth must leave the old array intact.
    void** grown = count == 0
                       ? static_cast<void**>(std::calloc(1, sizeof(void*)))
                       : static_cast<void**>(std::realloc(items, (count + 1) * sizeof(void*)));
    if (!grown) {
        ReportError("ObjectsTree::New", ErrorAllocate, __LINE__);
        return 0;
    }
    items = grown;
    items[count++] = p;
    return 1;
}

void ObjectsTree::RemoveAt(uint32_t i) {
    if (i >= count) return;
    std::memmove(items + i, items + i + 1, (count - i - 1) * sizeof(void*));
    if (--count == 0) {
        std::free(items);
        items = nullptr;
        return;
    }
    // A shrink that fails keeps the larger block, which still holds every entry.
    if (void** shrunk = static_cast<void**>(std::realloc(items, count * sizeof(void*))))
        items = shrunk;
}

int32_t ObjectsTree::IndexOf(const void* p) const {
    for (uint32_t i = 0; i < count; ++i)
        if (items[i] == p) return int32_t(i);
    return -1;
}

void ObjectsTree::Remove(const void* p) {
    int32_t i = IndexOf(p);
    if (i >= 0) RemoveAt(uint32_t(i));
}
