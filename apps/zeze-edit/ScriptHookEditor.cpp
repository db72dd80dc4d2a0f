// The script hook's lines for the editor's fields and the window's layout:
// text tabs, dates, the window's size and docks, and the entries of an open
// menu whose captions hold a '/' (the recent databases are paths).
#include "ScriptHook.h"

#include "MainWindow.h"
#include "controls/images/widgets/uStoryImage.h"
#include "controls/images/widgets/uStoryImages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDockWidget>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace zezeedit {

// Sets done to true first, so any command that acts at once ends its line. Only picturemenu's
// wait, or entries and menuitem with no popup open, leave it false so the line is tried again.
// Returns false for a command that is not one of these, so the caller can try the others.
bool ScriptHook::runEditorLine(const QString& command, const QString& name, const QString& rest, bool& done)
{
    done = true;
    if (command == QLatin1String("tab")) {
        auto* tabs = qobject_cast<QTabWidget*>(findVisible(name));
        if (!tabs)
            fail(name + QStringLiteral(" is not a visible tab widget"));
        QTabBar* bar = tabs->tabBar();
        // Captions are compared with their '&' mnemonic marks removed, so a tab captioned "&Web"
        // matches "Web". The first matching tab is clicked at the centre of its rectangle, as a
        // user's click would land.
        for (int i = 0; i < bar->count(); ++i)
            if (QString(bar->tabText(i)).remove(QLatin1Char('&')) == rest) {
                QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
                return true;
            }
        fail(QStringLiteral("%1 has no tab '%2'").arg(name, rest));
    }
    if (command == QLatin1String("date")) {
        auto* edit = qobject_cast<QDateTimeEdit*>(findVisible(name));
        if (!edit)
            fail(name + QStringLiteral(" is not a visible date edit"));
        // Qt::ISODate reads the yyyy-MM-ddTHH:mm form. Empty or malformed text gives an invalid
        // QDateTime and fails the line.
        const QDateTime when = QDateTime::fromString(rest, Qt::ISODate);
        if (!when.isValid())
            fail(QStringLiteral("'%1' is not a date and time").arg(rest));
        // As the calendar popup and the time sections set it.
        edit->setFocus(Qt::OtherFocusReason);
        // setDateTime emits dateTimeChanged only when the value differs, so setting the date the
        // edit already holds triggers none of the editor's handlers.
        edit->setDateTime(when);
        return true;
    }
    if (command == QLatin1String("resize")) {
        QWidget* w = findVisible(name);
        if (!w)
            fail(QStringLiteral("no visible widget '%1'").arg(name));
        // Width and height are the first two space-separated words. A missing or non-numeric one
        // becomes 0 through value() and toInt(), so "1024 768" gives resize(1024, 768).
        const QStringList size = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // As a window manager resizes a window: the size is what the window gets.
        w->resize(size.value(0).toInt(), size.value(1).toInt());
        // Holds the following lines back for 200 ms while the resize's events are handled, unless
        // a modal question comes up meanwhile.
        pause(200);
        return true;
    }
    if (command == QLatin1String("closedock")) {
        // Docks are looked up among the main window's children by object name, with visibility
        // checked here rather than through findVisible.
        auto* dock = m_window->findChild<QDockWidget*>(name);
        if (!dock || !dock->isVisible())
            fail(QStringLiteral("no visible dock '%1'").arg(name));
        // The close button of the dock's own title bar.
        auto* button = dock->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_closebutton"));
        if (!button || !button->isVisible())
            fail(name + QStringLiteral(" cannot be closed"));
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
    if (command == QLatin1String("layout")) {
        say(QStringLiteral("LAYOUT: %1x%2").arg(m_window->width()).arg(m_window->height()));
        // One DOCK line per dock in findChildren order. The area is the integer value of
        // Qt::DockWidgetArea (1 left, 2 right, 4 top, 8 bottom), and a hidden dock reports width
        // 0.
        for (QDockWidget* dock : m_window->findChildren<QDockWidget*>())
            say(QStringLiteral("DOCK: %1 %2 %3 area %4 width %5")
                    .arg(dock->objectName(), dock->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"),
                         dock->isFloating() ? QStringLiteral("floating") : QStringLiteral("docked"))
                    .arg(int(m_window->dockWidgetArea(dock)))
                    .arg(dock->isVisible() ? dock->width() : 0));
        return true;
    }
    if (command == QLatin1String("highlight")) {
        auto* edit = qobject_cast<QTextEdit*>(findVisible(name));
        if (!edit)
            fail(name + QStringLiteral(" is not a visible text box"));
        // What the highlighter drew over the word (its first place), or plain.
        for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
            const int at = int(block.text().indexOf(rest));
            if (at < 0)
                continue;
            QString how = QStringLiteral("plain");
            for (const QTextLayout::FormatRange& r : block.layout()->formats())
                if (r.start <= at && at + rest.size() <= r.start + r.length)
                    how = QStringLiteral("%1 %2").arg(r.format.fontWeight() >= QFont::Bold ? QStringLiteral("bold")
                                                                                           : QStringLiteral("normal"),
                                                      r.format.foreground().color().name());
            say(QStringLiteral("HIGHLIGHT %1: %2").arg(rest, how));
            return true;
        }
        fail(QStringLiteral("%1 has no '%2'").arg(name, rest));
    }
    if (command == QLatin1String("picturemenu")) {
        auto* strip = qobject_cast<zeze::uStoryImages*>(findVisible(QStringLiteral("ctlImages")));
        // The picture number is 1-based text turned into qint16. After the right click, waitFor
        // polls up to its default 100 tries of 50 ms, so about five seconds, for a popup to
        // appear.
        QWidget* tile = strip ? strip->ctlImages(qint16(name.toInt())) : nullptr;
        if (!tile || !tile->isVisible())
            fail(QStringLiteral("the images strip has no picture %1").arg(name));
        QTest::mouseClick(tile, Qt::RightButton, Qt::NoModifier, tile->rect().center());
        done = waitFor([] { return QApplication::activePopupWidget() != nullptr; });
        if (!done)
            fail(QStringLiteral("picture %1 opened no menu").arg(name));
        return true;
    }
    if (command == QLatin1String("entries") || command == QLatin1String("menuitem")) {
        // With no popup open yet, done is false and the line is retried on a later tick rather
        // than failing.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            done = false;
            return true;
        }
        // The name and the rest are joined again, so "menuitem Open recent" looks for "Open
        // recent", and a path with '/' or spaces arrives whole.
        const QString text = (name + QLatin1Char(' ') + rest).trimmed();
        // Hidden entries and separators are skipped. entries prints every remaining caption;
        // menuitem clicks the first whose caption matches, at the centre of its geometry, and
        // fails on a disabled one.
        for (QAction* a : menu->actions()) {
            if (!a->isVisible() || a->isSeparator())
                continue;
            if (command == QLatin1String("entries"))
                say(QStringLiteral("ENTRY: ") + caption(a));
            else if (caption(a) == text) {
                if (!a->isEnabled())
                    fail(QStringLiteral("the entry '%1' is disabled").arg(text));
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
                return true;
            }
        }
        if (command == QLatin1String("menuitem"))
            fail(QStringLiteral("no entry '%1' in the menu").arg(text));
        return true;
    }
    return false;
}

} // namespace zezeedit
