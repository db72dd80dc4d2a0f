// The script hook's lines for the item commands: waiting for what a label or
// the cart list shows, printing it, and waiting for a file (a printed PDF).
#include "ScriptHook.h"

#include "CartBrowser.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTextEdit>

namespace zezeedit {

namespace {

QString shownText(QWidget* w)
{
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->displayText(); // a password box shows its mask
    if (auto* b = qobject_cast<QProgressBar*>(w))
        return QString::number(b->value());
    if (auto* c = qobject_cast<CartBrowser*>(w))
        return c->CurrentCart();
    if (auto* t = qobject_cast<QTextEdit*>(w))
        return t->toPlainText();
    return QString();
}

} // namespace

bool ScriptHook::runItemLine(const QString& command, const QString& name, const QString& rest, bool& done)
{
    if (command == QLatin1String("waittext")) {
        QWidget* w = findVisible(name);
        done = w && shownText(w).contains(rest);
        return true;
    }
    if (command == QLatin1String("show")) {
        QWidget* w = findVisible(name);
        if (!w)
            fail(QStringLiteral("no visible widget '%1'").arg(name));
        say(QStringLiteral("SHOW %1: %2").arg(name, shownText(w)));
        done = true;
        return true;
    }
    if (command == QLatin1String("waitfile")) {
        done = QFileInfo((name + QLatin1Char(' ') + rest).trimmed()).size() > 0;
        return true;
    }
    return false;
}

} // namespace zezeedit
