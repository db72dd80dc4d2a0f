#pragma once
// Command-line arguments: global options may stand anywhere, command options
// follow the command words. Options taking a value are declared up front so
// that "--title --x" is not misread.
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zezetool {

class Args {
public:
    // Parses argv (without the program name). valueOptions are the long names
    // (without "--") that take a value; all others are flags.
    bool Parse(const QStringList& argv, const QSet<QString>& valueOptions, QString* error);

    const QStringList& Positional() const { return m_positional; }
    bool Has(const QString& name) const { return m_options.contains(name); }
    QString Value(const QString& name, const QString& def = QString()) const;
    QStringList Values(const QString& name) const { return m_options.value(name); }
    QStringList OptionNames() const { return m_options.keys(); }
    // Sets an option as if it had been given once (commands that run others).
    void Set(const QString& name, const QString& value) { m_options[name] = QStringList{value}; }

private:
    QStringList m_positional;
    QMap<QString, QStringList> m_options;
};

} // namespace zezetool
