// A read the determinism check must refuse: the C library's generator, outside engine::Random.
#include <cstdlib>

int RollDie() { return std::rand() % 6 + 1; }
