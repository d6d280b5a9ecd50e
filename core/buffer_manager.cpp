/*
 * Keeps values of mixed types in one lazily created hash table. Store() creates the table,
 * RemoveVar() drops it with its last entry, and Find() is the lookup behind HasVar() and the typed
 * GetVar() templates. Storing under an existing key replaces the value, even with another type.
 */
#include "core/buffer_manager.h"

#include "engine/core/static_reset.h"

namespace Brumo {

namespace {

using Table = std::unordered_map<BufferManager::Key, std::any, BufferManager::Key::Hash>;

std::unique_ptr<Table>& Buffer() {
    static std::unique_ptr<Table> buffer;
    static const bool reset = engine::StaticReset::Register(
        engine::StaticReset::Layer::FrameworkCore, [] { Buffer().reset(); });
    (void)reset;
    return buffer;
}

}  // namespace

void BufferManager::Store(const Key& key, std::any value) {
    auto& buffer = Buffer();
    if (!buffer) buffer = std::make_unique<Table>();
    (*buffer)[key] = std::move(value);
}

void BufferManager::RemoveVar(const Key& key) {
    auto& buffer = Buffer();
    if (!buffer) return;
    buffer->erase(key);
    if (buffer->empty()) buffer.reset();
}

bool BufferManager::HasVar(const Key& key) { return Find(key) != nullptr; }

// The pointer is good only until the key is removed or the table is dropped; GetVar copies the
// value out at once.
const std::any* BufferManager::Find(const Key& key) {
    const auto& buffer = Buffer();
    if (!buffer) return nullptr;
    const auto it = buffer->find(key);
    return it == buffer->end() ? nullptr : &it->second;
}

bool BufferManager::exists() { return Buffer() != nullptr; }

}  // namespace Brumo
