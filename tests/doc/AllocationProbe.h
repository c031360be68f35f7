#pragma once

#include <cstddef>

// Watches what the program asks operator new for, so a test can prove that a
// length or count read from a file never turns into a huge request, nor into
// a pile of small ones.
namespace allocation_probe {

struct Usage
{
    std::size_t largest; // the largest single request
    std::size_t peak;    // the most heap held at once by blocks taken meanwhile
};

// Starts watching; what was seen before is forgotten.
void Start();
// Stops watching and tells what was seen meanwhile.
Usage Stop();

} // namespace allocation_probe
