/*
 * Maps car classes to letters and answers ownership queries from preference keys built on the
 * car's name.
 */
#include "career/career_records.h"

#include <string>

#include "engine/io/prefs.h"

namespace career {

std::string_view CarClassName(CarClass carClass) {
    switch (carClass) {
        case CarClass::A:
            return "A";
        case CarClass::B:
            return "B";
        case CarClass::C:
            return "C";
        case CarClass::D:
            return "D";
        case CarClass::E:
            return "E";
    }
    // Reached by a number outside 0 to 4, such as 7.
    return "";
}

bool CarAndUpgrades::isPurchased() const {
    return engine::Prefs::GetInt(PurchasedCarKey(carName)) == 1;
}

bool CarAndUpgrades::isFrontSensorPurchased() const {
    // For a car named X the key is FrontSensorX.
    return engine::Prefs::GetInt("FrontSensor" + carName) == 1;
}

bool CarAndUpgrades::isRearSensorPurchased() const {
    return engine::Prefs::GetInt("RearSensor" + carName) == 1;
}

}  // namespace career
