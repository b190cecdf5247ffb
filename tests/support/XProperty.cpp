// Reading a window's property as its 32-bit items, the one XGetWindowProperty call the test clients share.
#include "tests/support/XProperty.h"

std::vector<long> ReadXProperty(Display* display, Window window, const char* name, Atom type, long count)
{
    Atom got = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, count, False, type, &got, &format,
                           &items, &after, &data) == Success &&
        got != None && format == 32 && data != nullptr)
        values.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + items);
    if (data != nullptr)
        XFree(data);
    return values;
}
