#pragma once
// The system's own words for an error number (errno), as the reasons the
// program gives for a failed file or socket operation quote them.
#include <QString>

class SystemError
{
public:
    static QString words(int error);
};
