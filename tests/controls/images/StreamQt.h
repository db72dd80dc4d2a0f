#pragma once
// QString in failure messages streamed with <<.
#include <QString>

#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const QString& s)
{
    return os << s.toStdString();
}
