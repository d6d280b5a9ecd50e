#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The install-attribution SDK as the framework sees it: one instance per API key, opt-in and
// opt-out (as a whole or of single parameters), connect, the attribution information delivered
// asynchronously on the SDK's own thread, custom events and purchase transactions. Which
// implementation answers is installed where the program is assembled (Install). Calls come from
// the main thread.
namespace sdk::attribution {

enum class AppStoreType { unspecified = 0, googleplay = 1, amazon = 2 };

using AttributionInfo = std::map<std::string, std::string>;
// Called once on the SDK's thread.
using AttributionCallback = std::function<void(AttributionInfo info)>;

class Instance {
public:
    virtual ~Instance() = default;
    virtual void SetAppStoreType(AppStoreType type) = 0;
    virtual void OptIn() = 0;
    virtual void OptOut() = 0;
    virtual void OptInParams(const std::vector<std::string>& params) = 0;
    virtual void OptOutParams(const std::vector<std::string>& params) = 0;
    virtual void Connect() = 0;
    virtual void GetAttributionInfo(AttributionCallback callback) = 0;
    virtual void SendEvent(const std::string& name) = 0;
    virtual void SendEvent(const std::string& name, const std::string& value) = 0;
    // Android: receipt data and signature; iOS: transaction id and receipt.
    virtual void Transaction(const std::string& sku, const std::string& currency, int quantity,
                             double price, const std::string& transaction_id,
                             const std::string& receipt, const std::string& signature) = 0;
};

class AttributionImplementation {
public:
    virtual ~AttributionImplementation() = default;
    // The instance for an API key; the same object for the same key.
    virtual std::shared_ptr<Instance> GetInstance(const std::string& api_key) = 0;
};

// Without an implementation GetInstance answers null (logged once per reset).
class Attribution {
public:
    Attribution() = delete;
    static void Install(std::shared_ptr<AttributionImplementation> implementation);
    static void SetDefault(std::shared_ptr<AttributionImplementation> implementation);
    [[nodiscard]] static std::shared_ptr<Instance> GetInstance(const std::string& api_key);
};

}  // namespace sdk::attribution
