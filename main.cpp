// Kelvoran: a calendar calculator on an 80 x 25 colour text screen.
#include "app/startup.h"

int main(int argc, char** argv) { return kelvoran::StartUp(argc, argv); }
