// kelo_irgen <sofa-file> <output-dir>
//
// Renders the loudspeaker-to-ear impulse responses of every speaker layout
// from a head-related impulse response data set in SOFA format.

#include "Generator.h"

#include <chrono>
#include <exception>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: kelo_irgen <sofa-file> <output-dir>\n";
        return 2;
    }

    try
    {
        const auto start = std::chrono::steady_clock::now();
        const auto levels = kelo::irgen::generateImpulseResponses (argv[1], argv[2]);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        std::cout << "kelo_irgen: " << kelo::irgen::describeLevels (levels) << "; " << elapsed.count() << " s\n";
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << "kelo_irgen: " << e.what() << "\n";
        return 1;
    }
}
