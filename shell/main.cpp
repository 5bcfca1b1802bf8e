#include "platform/serial_port.h"

#include <cstdio>

// Console front end until the desktop shell lands: lists the serial ports the tool would offer.
int main() {
    std::printf("Quillmark Configuration Tool\nSerial ports:\n");
    int number = 1;
    for (const auto& path : ComPortTable()) std::printf("  Com%d  %s\n", number++, path.GetString());
    if (number == 1) std::printf("  (none)\n");
    return 0;
}
