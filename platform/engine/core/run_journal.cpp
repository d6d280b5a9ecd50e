#include "engine/core/run_journal.h"

#include "engine/core/static_reset.h"

namespace engine {

namespace {
// A test that ends with a journal still installed must not leave it to the next.
const bool kJournalReset =
    StaticReset::Register(StaticReset::Layer::EngineCore, [] { RunJournal::Install(nullptr); });
}  // namespace

void RunJournal::Install(RunJournal* journal) {
    (void)kJournalReset;
    installed_.store(journal, std::memory_order_release);
}

}  // namespace engine
