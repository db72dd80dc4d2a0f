#pragma once
// One destination entry of a story: plain holder, no side effects.
#include "core/Export.h"
#include <QDateTime>
#include <QtGlobal>

namespace zeze {

class ZEZE_EXPORT cStoryDestination {
public:
    qint16 DestinationItemNumber() const { return m_destinationItemNumber; }
    void setDestinationItemNumber(qint16 value) { m_destinationItemNumber = value; }
    qint32 Status() const { return m_status; }
    void setStatus(qint32 value) { m_status = value; }
    // Null = the zero date.
    QDateTime DateSent() const { return m_dateSent; }
    void setDateSent(const QDateTime& value) { m_dateSent = value; }

private:
    qint16 m_destinationItemNumber = 0;
    qint32 m_status = 0;
    QDateTime m_dateSent;
};

} // namespace zeze
