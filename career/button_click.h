#pragma once

#include "engine/core/game_object.h"

namespace career {

// The kind of click sound a menu button makes; the career map switches level buttons between
// SpecialClick (playable) and DeactiveClick (locked).
enum class ButtonType : int {
    StandardClick = 0,
    SpecialClick = 1,
    BackClick = 2,
    DeactiveClick = 3,
    UpgradeClick = 4,
    PurchesClick = 5,
    PaintClick = 6,
    BuyButton = 7,
    ErrorClick = 8,
};

// Marker on a menu button naming its click sound; the menu sound manager reads it.
class ButtonClick final : public engine::Component {
public:
    ButtonType buttonType = ButtonType::StandardClick;
};

}  // namespace career
