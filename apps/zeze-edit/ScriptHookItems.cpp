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

#include <cstdio>

namespace zezeedit {

namespace {

QWidget* visibleNamed(const QString& name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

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
        QWidget* w = visibleNamed(name);
        done = w && shownText(w).contains(rest);
        return true;
    }
    if (command == QLatin1String("show")) {
        QWidget* w = visibleNamed(name);
        if (!w)
            fail(QStringLiteral("no visible widget '%1'").arg(name));
        const QByteArray line = QStringLiteral("SHOW %1: %2\n").arg(name, shownText(w)).toUtf8();
        std::fputs(line.constData(), stdout);
        std::fflush(stdout);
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
