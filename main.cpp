// Kelvoran: a calendar calculator on an 80 x 25 colour text screen. Everything starts in the
// terminal's start-up (start/startup.h), whose first step may find this process started as the
// sound device's trial (the device opened in a process of its own, so that an open that never
// ends can be killed): it then does that alone and ends.
#include "start/startup.h"

int main(int argc, char** argv) { return kelvoran::StartUp(argc, argv); }
