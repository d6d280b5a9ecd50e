#pragma once

namespace hello {

// The game: the zero scene "InitScene" fades into "Hello" (the settings' first scene), whose
// title greets in the player's language and whose button "Canvas/GoButton" switches to "World"
// behind the fade; "World" counts its visits in the preference "Hello.WorldVisits", shows the
// count and has a button "Canvas/BackButton" back to "Hello".
void SetupHelloBuild();

}  // namespace hello
