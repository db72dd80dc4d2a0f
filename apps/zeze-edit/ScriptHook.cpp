/*
 * Drives zeze-edit from a text script named by the ZEZE_EDIT_SCRIPT environment variable, one
 * command per line, so a run can be checked without a person at the keyboard. A timer tick takes
 * the next non-blank line and hands it to runLine, which simulates clicks, typing, menu walks,
 * drags and message-box answers through QTest and reports by printing ROW, STATUS and BOX lines to
 * stdout. A line that is not ready yet returns false and is retried on later ticks until its time
 * limit passes; then the process exits with code 3 and the reason on stderr. waitFor and tick
 * share m_inOwnWait and m_modalAtWait, so a tick firing inside a nested wait starts a line only
 * when a new modal question needs one. Commands not handled here go to runItemLine and
 * runEditorLine before "quit" and the unknown-command failure.
 */
#include "ScriptHook.h"

#include "MainWindow.h"
#include "controls/storylist/widgets/uStoryList.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

namespace zezeedit {

namespace {
// Gap between ticks, so each line starts at least this long after the previous tick.
constexpr int kStepMs = 60;
// How long a line may keep returning false before the run fails, counted from m_waitStarted, the
// first try of the current line.
constexpr int kWaitLimitMs = 30000;

// The text the "expect" command compares: the shown value of the widget kinds listed, "on" or
// "off" for a checkable button, and an empty string for any other widget.
QString widgetText(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->displayText(); // as shown: a password box shows its mask
    if (auto* t = qobject_cast<QTextEdit*>(w))
        return t->toPlainText();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        return p->toPlainText();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText().trimmed();
    if (auto* d = qobject_cast<QDateTimeEdit*>(w))
        return d->dateTime() == d->minimumDateTime() ? d->specialValueText() : d->dateTime().toString(Qt::ISODate);
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable())
        return b->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
    return QString();
}

// The widget of a visible tool button or menu entry that shows the action NAME.
QWidget* actionButton(QWidget* root, const QString& name)
{
    // Looks through every action with this object name under root and returns the first visible
    // QAbstractButton among the objects it is associated with; nullptr when none is visible.
    for (QAction* a : root->findChildren<QAction*>(name))
        for (QObject* o : a->associatedObjects())
            if (auto* w = qobject_cast<QAbstractButton*>(o); w && w->isVisible())
                return w;
    return nullptr;
}

// Depth-first search: a row's cells are compared, trimmed, before that row's children under column
// 0, so the first match in display order wins; an invalid index means no match.
QModelIndex findItem(const QAbstractItemModel* model, const QModelIndex& parent, const QString& text)
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        for (int c = 0; c < model->columnCount(parent); ++c)
            if (model->index(r, c, parent).data().toString().trimmed() == text)
                return model->index(r, c, parent);
        const QModelIndex child = model->index(r, 0, parent);
        if (model->hasChildren(child))
            if (const QModelIndex found = findItem(model, child, text); found.isValid())
                return found;
    }
    return QModelIndex();
}

QAction* findAction(const QList<QAction*>& actions, const QString& caption)
{
    // Captions are compared with '&' removed, so a script writes "File" for "&File"; hidden
    // actions never match.
    for (QAction* a : actions)
        if (a->isVisible() && ScriptHook::caption(a) == caption)
            return a;
    return nullptr;
}

} // namespace

bool ScriptHook::waitFor(const std::function<bool()>& ready, int tries)
{
    // Saving the previous values and restoring them afterwards lets waits nest: when an inner wait
    // ends, the outer wait's state is back in place.
    const bool outer = std::exchange(m_inOwnWait, true);
    // The modal widget present when the wait begins is recorded so that tick can tell a new
    // question from one that was already up.
    const QPointer<QWidget> outerModal = std::exchange(m_modalAtWait, QApplication::activeModalWidget());
    for (int i = 0; i < tries && !ready(); ++i)
        QTest::qWait(50);
    m_inOwnWait = outer;
    m_modalAtWait = outerModal;
    // A last check of ready, so a condition met during the final 50 ms step still counts.
    return ready();
}

void ScriptHook::pause(int ms)
{
    QElapsedTimer t;
    t.start();
    // ms / 50 + 1 tries of 50 ms cover the whole span: 120 ms gives 3 tries, up to 150 ms, and the
    // timer check ends the wait once ms have passed.
    waitFor([&] { return t.hasExpired(ms); }, ms / 50 + 1);
}

QWidget* ScriptHook::findVisible(const QString& name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

void ScriptHook::say(const QString& text)
{
    // Flushed after each line so whoever reads the pipe sees each report at once.
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QString ScriptHook::caption(const QAction* action)
{
    return QString(action->text()).remove(QLatin1Char('&'));
}

void ScriptHook::InstallFromEnvironment(MainWindow* window)
{
    // Without the variable there is no script and the editor runs as usual.
    const QString file = qEnvironmentVariable("ZEZE_EDIT_SCRIPT");
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "script: cannot read %s\n", qPrintable(file));
        // An unreadable script ends the process with exit code 3, the same code a failing line
        // gives.
        std::exit(3);
    }
    QStringList lines;
    for (const QString& l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        lines << l;
    // Parented to the window so it goes when the window does; the constructor has already queued
    // the first tick.
    auto* hook = new ScriptHook(window, lines);
    hook->setParent(window);
}

ScriptHook::ScriptHook(MainWindow* window, QStringList lines) : m_window(window), m_lines(std::move(lines))
{
    // The first tick is queued rather than run, so the window can finish showing before any line
    // runs.
    QTimer::singleShot(kStepMs, this, &ScriptHook::tick);
}

void ScriptHook::fail(const QString& why)
{
    QString text = why;
    // A question nobody answered is usually the reason.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        text += QStringLiteral(" (a message box is up: %1)").arg(box->text());
    std::fprintf(stderr, "script: line %d: %s\n", m_next + 1, qPrintable(text));
    std::fflush(stderr);
    // _Exit ends the process at once: exit handlers and destructors do not run, so none of the
    // window's closing happens.
    std::_Exit(3);
}

void ScriptHook::tick()
{
    // The queued tick fires inside the event loop of a wait of the hook's own: the
    // line waiting there goes on first, unless a question it raised needs later lines.
    if (m_inOwnWait) {
        // Inside a nested wait a tick goes on only when a modal widget has appeared since that
        // wait began, since that question waits for a later line; otherwise it requeues itself and
        // leaves m_next alone.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_modalAtWait) {
            QTimer::singleShot(kStepMs, this, &ScriptHook::tick);
            return;
        }
    }
    // Whitespace-only lines are skipped; after the last line no tick is queued, and the editor
    // stays open until a "quit" line or the user closes it.
    while (m_next < m_lines.size() && m_lines[m_next].trimmed().isEmpty())
        ++m_next;
    if (m_next >= m_lines.size())
        return;
    const QString line = m_lines[m_next];
    // Zero marks a line not tried yet: its first try starts the clock, and a success sets it back
    // to zero for the next line.
    if (m_waitStarted == 0)
        m_waitStarted = QDateTime::currentMSecsSinceEpoch();
    // The next tick is queued before the line runs: a line that opens a modal
    // question returns only when the question is answered, by a later line.
    const int at = m_next;
    ++m_next;
    QTimer::singleShot(kStepMs, this, &ScriptHook::tick);
    if (!runLine(line)) {
        // For example "wait dlgLogin" first tried at time t and still false after t + 30000 ms
        // fails here.
        if (QDateTime::currentMSecsSinceEpoch() - m_waitStarted > kWaitLimitMs) {
            m_next = at;
            fail(QStringLiteral("timed out: ") + line);
        }
        // Not yet: the queued tick runs this line again (unless a later line already ran).
        if (m_next == at + 1)
            m_next = at;
        return;
    }
    m_waitStarted = 0;
}

// Splits at single spaces: "select lvwCarts Big news" gives command "select", name "lvwCarts",
// rest "Big news", afterCommand "lvwCarts Big news". Returns true when the line is done and false
// when it should be retried; fail ends the process.
bool ScriptHook::runLine(const QString& raw)
{
    const QString line = raw.trimmed();
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString name = line.section(QLatin1Char(' '), 1, 1);
    const QString rest = line.section(QLatin1Char(' '), 2);
    const QString afterCommand = line.section(QLatin1Char(' '), 1);
    // need and needView fail at once instead of retrying, so a widget must already be visible; a
    // "wait" line before them covers widgets that appear later.
    auto need = [&](const QString& n) {
        QWidget* w = findVisible(n);
        if (!w)
            fail(QStringLiteral("no visible widget '%1'").arg(n));
        return w;
    };
    auto needView = [&](const QString& n) {
        auto* view = qobject_cast<QAbstractItemView*>(need(n));
        if (!view || !view->model())
            fail(n + QStringLiteral(" is not an item view"));
        return view;
    };
    // Clicks the item showing text in view, as a user picks it; its centre in the viewport.
    auto pick = [&](QAbstractItemView* view, const QString& text) {
        const QModelIndex index = findItem(view->model(), QModelIndex(), text);
        if (!index.isValid())
            return QPoint(-1, -1);
        // Scrolling first keeps the visual rect inside the viewport for an item that was off
        // screen; a missing item gives (-1, -1) so callers retry.
        view->scrollTo(index);
        const QPoint at = view->visualRect(index).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        return at;
    };
    if (command == QLatin1String("wait"))
        return findVisible(name) != nullptr || actionButton(m_window, name) != nullptr;
    if (command == QLatin1String("click")) {
        QWidget* w = findVisible(name);
        if (!w)
            w = actionButton(m_window, name);
        if (!w)
            fail(QStringLiteral("no visible widget '%1'").arg(name));
        QTest::mouseClick(w, Qt::LeftButton);
        return true;
    }
    if (command == QLatin1String("select"))
        return pick(needView(name), rest).x() >= 0;
    if (command == QLatin1String("rowmenu")) {
        QAbstractItemView* view = needView(name);
        const QPoint at = pick(view, rest);
        if (at.x() < 0)
            return false;
        // The event carries the item's position and its global point, so the view's own handler
        // opens its menu over that item.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        return true;
    }
    if (command == QLatin1String("drop")) {
        QAbstractItemView* view = needView(name);
        // The last word names the target view and the words between the source and it are the item
        // text: "drop lvwCarts Big news tabList" gives "Big news" and tabList.
        const QString text = rest.section(QLatin1Char(' '), 0, -2);
        QAbstractItemView* target = needView(rest.section(QLatin1Char(' '), -1));
        if (pick(view, text).x() < 0)
            return false;
        // What the view's own drag would carry.
        std::unique_ptr<QMimeData> data(view->model()->mimeData(view->selectionModel()->selectedIndexes()));
        if (!data)
            fail(QStringLiteral("%1 gives no drag data for '%2'").arg(name, text));
        QWidget* port = target->viewport();
        // The drop point is mid-width, 4 pixels above the bottom of the target's viewport.
        const QPoint at(port->width() / 2, port->height() - 4);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &enter);
        // Enter, move and drop are sent in that order as in a real drag; a refusal at move or drop
        // fails instead of retrying.
        QDragMoveEvent move(at, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &move);
        if (!move.isAccepted())
            fail(QStringLiteral("%1 refuses '%2' from %3").arg(target->objectName(), text, name));
        QDropEvent drop(QPointF(at), actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &drop);
        if (!drop.isAccepted())
            fail(QStringLiteral("%1 refused the drop of '%2'").arg(target->objectName(), text));
        return true;
    }
    if (command == QLatin1String("menu")) {
        // "menu File/Recent/db1" opens File from the menu bar; when a popup is already open the
        // whole path is looked up from that popup, starting at step 0.
        const QStringList path = afterCommand.split(QLatin1Char('/'));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        int step = 0;
        if (!menu) {
            QMenuBar* bar = m_window->menuBar();
            QAction* top = findAction(bar->actions(), path.first());
            if (!top || !top->menu())
                fail(QStringLiteral("no menu '%1'").arg(path.first()));
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(top).center());
            if (!waitFor([&] { return top->menu()->isVisible(); }))
                fail(QStringLiteral("the menu '%1' did not open").arg(path.first()));
            menu = top->menu();
            step = 1;
        }
        for (; step < path.size(); ++step) {
            QAction* a = findAction(menu->actions(), path[step]);
            if (!a || !a->isEnabled())
                fail(QStringLiteral("no enabled entry '%1' in the menu").arg(path[step]));
            // Clicking an entry triggers it, or opens it when it has a submenu.
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
            if (QMenu* sub = a->menu()) {
                // A click that lands while the menu still settles (a submenu of it was used just
                // before) can leave the submenu shut: the keyboard opens it, as a user would.
                if (!waitFor([&] { return sub->isVisible(); }, 20)) {
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Right);
                }
                if (!waitFor([&] { return sub->isVisible(); }))
                    fail(QStringLiteral("the menu '%1' did not open").arg(path[step]));
                menu = sub;
            }
        }
        return true;
    }
    if (command == QLatin1String("rows")) {
        // Prints only the model's top-level rows, cells joined by " | ".
        const QAbstractItemModel* model = needView(name)->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells << model->index(r, c).data().toString();
            say(QStringLiteral("ROW: ") + cells.join(QStringLiteral(" | ")));
        }
        return true;
    }
    if (command == QLatin1String("waitstatus")) {
        const QString message = m_window->statusBar()->currentMessage();
        // Retried until the status bar's current message contains the text.
        if (!message.contains(afterCommand))
            return false;
        say(QStringLiteral("STATUS: ") + message);
        return true;
    }
    if (command == QLatin1String("type")) {
        QWidget* w = need(name);
        w->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
        // The two characters \n in the script stand for Return: "type txtBody a\nb" types a,
        // Return, b.
        const QStringList parts = rest.split(QStringLiteral("\\n"));
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0)
                QTest::keyClick(w, Qt::Key_Return);
            // QTest knows keys for ASCII only; other characters go as the text of a key event.
            for (const QChar c : parts[i]) {
                if (c.unicode() < 128)
                    QTest::keyClick(w, c.toLatin1());
                else
                    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
        return true;
    }
    if (command == QLatin1String("key")) {
        QWidget* w = need(name);
        w->setFocus(Qt::OtherFocusReason);
        // rest is read as a key sequence string, for example "Ctrl+S".
        QTest::keySequence(w, QKeySequence(rest));
        return true;
    }
    if (command == QLatin1String("choose")) {
        auto* combo = qobject_cast<QComboBox*>(need(name));
        if (!combo)
            fail(name + QStringLiteral(" is not a combo box"));
        int target = -1;
        // With duplicate texts the last matching item is the target.
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemText(i).trimmed() == rest)
                target = i;
        if (target < 0)
            fail(QStringLiteral("no item '%1'").arg(rest));
        combo->setFocus(Qt::OtherFocusReason);
        // Steps with arrow keys so the combo box reacts as it does to a user; the guard stops
        // after 1000 presses.
        for (int guard = 0; combo->currentIndex() != target && guard < 1000; ++guard)
            QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        return true;
    }
    if (command == QLatin1String("check")) {
        auto* list = qobject_cast<QListWidget*>(need(name));
        if (!list)
            fail(name + QStringLiteral(" is not a list"));
        const auto found = list->findItems(rest, Qt::MatchExactly);
        if (found.isEmpty())
            fail(QStringLiteral("no item '%1'").arg(rest));
        list->setFocus(Qt::OtherFocusReason);
        list->setCurrentItem(found.first());
        // Space toggles the check state of the current item as a user's key press would.
        QTest::keyClick(list, Qt::Key_Space);
        return true;
    }
    if (command == QLatin1String("box")) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No message box up yet: the line is retried.
        if (!box)
            return false;
        for (QAbstractButton* b : box->buttons()) {
            if (b->text().remove(QLatin1Char('&')) == afterCommand) {
                say(QStringLiteral("BOX: ") + box->text().replace(QLatin1Char('\n'), QLatin1Char(' ')));
                QTest::mouseClick(b, Qt::LeftButton);
                return true;
            }
        }
        fail(QStringLiteral("the box '%1' has no button '%2'").arg(box->text(), afterCommand));
    }
    if (command == QLatin1String("expect")) {
        const QString actual = widgetText(need(name));
        // The two characters \n in the expected text become a newline, for multi-line editors.
        const QString wanted = QString(rest).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        if (actual != wanted)
            fail(QStringLiteral("%1 holds '%2', not '%3'").arg(name, actual, wanted));
        return true;
    }
    if (command == QLatin1String("waitdraft")) {
        // Searches every .json file under the drafts folder in the app data location, subfolders
        // included; ready when any contains the text.
        const QString folder =
            QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("drafts"));
        QDirIterator it(folder, {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains(afterCommand))
                return true;
        }
        return false;
    }
    if (command == QLatin1String("waitlist")) {
        // Whole cell texts are compared, untrimmed, over the top-level rows of the story list's
        // grid.
        const QAbstractItemModel* model = m_window->ctlStoryList->Grid()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c)
                if (model->index(r, c).data().toString() == afterCommand)
                    return true;
        return false;
    }
    if (command == QLatin1String("echo")) {
        say(afterCommand);
        return true;
    }
    if (command == QLatin1String("sleep")) {
        // A value that is not a number gives 0, and the pause ends almost at once.
        pause(afterCommand.toInt());
        return true;
    }
    // These return whether they know the command; done then carries whether the line finished.
    if (bool done = false; runItemLine(command, name, rest, done))
        return done;
    if (bool done = false; runEditorLine(command, name, rest, done))
        return done;
    if (command == QLatin1String("quit")) {
        // Closing goes through closeEvent, so any question it asks is answered by later lines.
        m_window->close();
        return true;
    }
    fail(QStringLiteral("unknown command '%1'").arg(command));
}

} // namespace zezeedit
