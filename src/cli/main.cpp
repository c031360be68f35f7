/*
 * Hands the arguments to RunCli and returns its exit code.
 */
#include "cli/CliApp.h"

int main(int argc, char** argv)
{
    return RunCli(std::vector<std::string>(argv + 1, argv + argc));
}
