#include "platform/SystemError.h"

#include <cstring>

QString SystemError::words(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
