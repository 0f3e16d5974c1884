// Tamvik's program entry.
#include "Application.h"

int main(int argc, char** argv)
{
    return tamvik::qt::runTamvik(argc, argv);
}
