/*
 * Splits arguments into positional words and named options in one pass. Each option's values are
 * kept in the order given, and Value returns the last one.
 */
#include "Args.h"

namespace zezetool {

bool Args::Parse(const QStringList& argv, const QSet<QString>& valueOptions, QString* error)
{
    bool onlyPositional = false;
    for (int i = 0; i < argv.size(); ++i) {
        const QString& a = argv.at(i);
        // Anything not starting with "--", "-x" included, is a positional word. Only the first
        // lone "--" ends option parsing; a second one is kept as a word.
        if (onlyPositional || !a.startsWith(QLatin1String("--")) || a == QLatin1String("--")) {
            if (a == QLatin1String("--") && !onlyPositional) {
                onlyPositional = true;
                continue;
            }
            m_positional << a;
            continue;
        }
        QString name = a.mid(2);
        QString value;
        bool hasInline = false;
        const int eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            hasInline = true;
        }
        if (valueOptions.contains(name)) {
            if (!hasInline) {
                if (i + 1 >= argv.size()) {
                    *error = QStringLiteral("option --%1 needs a value").arg(name);
                    return false;
                }
                // A declared value option takes the next argument whatever it looks like: "--user
                // --json" stores "--json" as the user.
                value = argv.at(++i);
            }
            m_options[name] << value;
        } else {
            // Flags store an empty string per use, so Has sees them and a repeated flag only adds
            // entries.
            if (hasInline) {
                *error = QStringLiteral("option --%1 takes no value").arg(name);
                return false;
            }
            m_options[name] << QString();
        }
    }
    return true;
}

QString Args::Value(const QString& name, const QString& def) const
{
    const QStringList v = m_options.value(name);
    // With "--user a --user b", Value("user") gives "b".
    return v.isEmpty() ? def : v.last();
}

} // namespace zezetool
