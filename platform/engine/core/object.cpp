/*
 * Gives each Object a registry slot and a serial, against which handles are resolved. Construction
 * takes a slot from the free list or grows the table; destruction empties the slot and frees it
 * for reuse. The tables take no lock, so objects must not be created or destroyed on several
 * threads at once.
 */
#include "engine/core/object.h"

#include <atomic>

namespace engine {

namespace {
// The registry outlives every object, also the world's own static teardown at exit, so its
// storage is never freed.
std::vector<std::uint32_t>& FreeSlots() {
    static auto* free_slots = new std::vector<std::uint32_t>();
    return *free_slots;
}
std::uint64_t NextSerial() {
    // Starts at 1 because serial 0 marks an empty handle.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}
std::size_t& Live() {
    static std::size_t live = 0;
    return live;
}
}  // namespace

Object::Object(std::string name) : name_(std::move(name)) { ObjectRegistry::Add(*this); }

Object::~Object() { ObjectRegistry::Remove(*this); }

std::vector<ObjectRegistry::Slot>& ObjectRegistry::Slots() {
    static auto* slots = new std::vector<Slot>();
    return *slots;
}

std::size_t ObjectRegistry::LiveCount() { return Live(); }

void ObjectRegistry::Add(Object& object) {
    auto& slots = Slots();
    auto& free_slots = FreeSlots();
    object.serial_ = NextSerial();
    if (!free_slots.empty()) {
        object.slot_ = free_slots.back();
        free_slots.pop_back();
    } else {
        object.slot_ = static_cast<std::uint32_t>(slots.size());
        slots.emplace_back();
    }
    slots[object.slot_] = Slot{&object, object.serial_};
    ++Live();
}

void ObjectRegistry::Remove(Object& object) {
    auto& slots = Slots();
    // The pointer check turns a repeated removal into a no-op, so the slot is not freed twice.
    if (object.slot_ < slots.size() && slots[object.slot_].object == &object) {
        slots[object.slot_] = Slot{};
        FreeSlots().push_back(object.slot_);
        --Live();
    }
}

}  // namespace engine
