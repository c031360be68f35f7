#pragma once

#include <cstddef>

// Watches the sizes the program asks operator new for, so a test can prove
// that a length or count read from a file never turns into a huge request.
namespace allocation_probe {

// Starts watching; the largest request so far is forgotten.
void Start();
// Stops watching and returns the largest single request seen meanwhile.
std::size_t Stop();

} // namespace allocation_probe
