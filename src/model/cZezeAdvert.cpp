/*
 * Builds the break title from its time: 45000 s gives "--Ad. Break 12:30 --".
 */
#include "model/cZezeAdvert.h"

#include "model/TimeOfDay.h"

namespace zeze {

QString cZezeAdvert::Title() const
{
    return QStringLiteral("--Ad. Break ") + TimeOfDayText(m_referenceTime) + QStringLiteral(" --");
}

} // namespace zeze
