#pragma once

#include <memory>
#include <string>
#include <utility>

#include "engine/core/log.h"

namespace sdk::detail {

// Where a facade keeps its implementation: the one installed for now (cleared by a static reset)
// and the process-wide default used when none is installed. Main thread only.
template <typename Interface>
class ProviderSlot {
public:
    void Install(std::shared_ptr<Interface> provider) {
        installed_ = std::move(provider);
        chosen_ = true;
    }
    void SetDefault(std::shared_ptr<Interface> provider) { default_ = std::move(provider); }
    [[nodiscard]] Interface* get() const { return chosen_ ? installed_.get() : default_.get(); }
    // The provider in use, or null after logging (once until the next reset) that `what` has
    // none.
    Interface* GetOrReport(const char* what) {
        Interface* provider = get();
        if (provider == nullptr && !reported_) {
            reported_ = true;
            engine::Log::Error(std::string("No ") + what +
                               " is installed; its operations do nothing.");
        }
        return provider;
    }
    // A static reset: back to the default.
    void Reset() {
        installed_.reset();
        chosen_ = false;
        reported_ = false;
    }

private:
    std::shared_ptr<Interface> installed_;
    std::shared_ptr<Interface> default_;
    bool chosen_ = false;
    bool reported_ = false;
};

}  // namespace sdk::detail
