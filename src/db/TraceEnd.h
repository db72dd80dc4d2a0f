#pragma once
// For procedures whose Start line carries more than the name: the caller writes
// the Start line itself; this writes the bare "Finish <name>" (or "Exit <name> -
// reason") on leaving, with the matching indent.
#include <QString>

#include "core/Log.h"

namespace zeze {

class TraceEnd {
public:
    TraceEnd(QString name, qint32 level) : m_name(std::move(name)), m_level(level) {}
    ~TraceEnd()
    {
        if (!m_done)
            WriteDebugLog(QStringLiteral("Finish ") + m_name, m_level, liEnd);
    }
    void Exit(const QString& reason)
    {
        if (m_done)
            return;
        m_done = true;
        WriteDebugLog(QStringLiteral("Exit ") + m_name + QStringLiteral(" - ") + reason, m_level, liEnd);
    }
    // Ends with a line of another form (indent mode 2).
    void End(const QString& line, qint32 level = -2)
    {
        if (m_done)
            return;
        m_done = true;
        WriteDebugLog(line, level == -2 ? m_level : level, liEnd);
    }
    void Line(const QString& text, qint32 level = 10) const { WriteDebugLog(text, level, liNone); }
    TraceEnd(const TraceEnd&) = delete;
    TraceEnd& operator=(const TraceEnd&) = delete;

private:
    QString m_name;
    qint32 m_level;
    bool m_done = false;
};

} // namespace zeze
