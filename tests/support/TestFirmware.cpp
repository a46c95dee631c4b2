#include "support/TestFirmware.h"

// The generated resource's own registration functions (qt_add_resources
// names them after the resource, kdr_test_firmware).
static void registerImage()
{
    Q_INIT_RESOURCE(kdr_test_firmware);
}

static void unregisterImage()
{
    Q_CLEANUP_RESOURCE(kdr_test_firmware);
}

namespace TestFirmware {

QByteArray data()
{
    QByteArray out(300, '\0');
    for (int i = 0; i < out.size(); ++i)
        out[i] = char((42 + i) % 251);
    return out;
}

Absent::Absent()
{
    unregisterImage();
}

Absent::~Absent()
{
    registerImage();
}

} // namespace TestFirmware
