// kestran: the station program.
#include "startup/RunStation.h"

int main(int argc, char** argv)
{
    return startup::RunStation(argc, argv);
}
