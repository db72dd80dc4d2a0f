#pragma once
// Process-wide diagnostic log and error reporter.
#include "core/Export.h"
#include <QString>
#include <QtGlobal>

namespace zeze {

// Indent modes passed with each line.
enum LogIndent : qint32 { liNone = 0, liStart = 1, liEnd = 2, liReset = 3 };

ZEZE_EXPORT qint32 DebugMode();
ZEZE_EXPORT void setDebugMode(qint32 mode);

ZEZE_EXPORT void WriteDebugLog(const QString& text, qint32 level = -1, qint32 indentMode = liNone);
// Whether a line of this level would be written now: for callers whose line
// costs more to build than the work it describes.
ZEZE_EXPORT bool DebugLogWants(qint32 level);

// Builds "There was a problem ..." for an error number (0: none known), logs it,
// shows it unless silent, and returns it. A description of the error currently
// raised may be given for application-defined numbers.
ZEZE_EXPORT QString ReportError(const QString& what, qint32 errorNumber, bool silent,
                                const QString& raisedDescription = QString());
ZEZE_EXPORT QString ReportProblem(const QString& what, const QString& description, bool silent);

// The last problem reported (ReportError, ReportProblem) or noted in this
// process: what failed and the error's own description, when one was given.
// A host without message boxes shows it beside its own failure text.
struct ZEZE_EXPORT ReportedProblem {
    QString what;
    QString description;
    bool isEmpty() const { return what.isEmpty() && description.isEmpty(); }
    // The description, else "There was a problem " + what; "" when empty.
    QString Text() const;
};
ZEZE_EXPORT ReportedProblem LastProblem();
ZEZE_EXPORT void ClearLastProblem();
// Logs a problem as ReportProblem does and records it, showing nothing.
ZEZE_EXPORT QString NoteProblem(const QString& what, const QString& description);

ZEZE_EXPORT bool AppendTextToFile(const QString& fileName, const QString& text);

// Folder the next line would be written to (resolving it as WriteDebugLog does).
ZEZE_EXPORT QString DebugLogFolder();
// The file the next line would be written to.
ZEZE_EXPORT QString DebugLogFile();

// Test support: forget the cached folder and the registry look-up, depth to 0.
ZEZE_EXPORT void ResetDebugLogState();
ZEZE_EXPORT qint32 DebugLogDepth();

// Traces one procedure: "Start Class:Proc" on construction, "Finish Class:Proc" on
// destruction unless Exit() was logged first.
class ZEZE_EXPORT LogTrace {
public:
    explicit LogTrace(QString name, qint32 level = 5);
    // For a procedure whose Start line carries more than its name (the
    // arguments): startLine is written as it stands; Finish and Exit carry the
    // bare name.
    LogTrace(QString name, qint32 level, const QString& startLine);
    ~LogTrace();
    void Exit(const QString& reason);
    // Ends with a line of another form (indent mode 2); level -2 is the trace's own.
    void End(const QString& line, qint32 level = -2);
    void Line(const QString& text, qint32 level = 10) const;
    LogTrace(const LogTrace&) = delete;
    LogTrace& operator=(const LogTrace&) = delete;

private:
    QString m_name;
    qint32 m_level;
    bool m_done = false;
};

} // namespace zeze
