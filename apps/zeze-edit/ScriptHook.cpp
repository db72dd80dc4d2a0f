#include "ScriptHook.h"

#include "MainWindow.h"
#include "controls/storylist/widgets/uStoryList.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace zezeedit {

namespace {
constexpr int kStepMs = 60;
constexpr int kWaitLimitMs = 30000;

QWidget* findVisible(const QString& name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

QString widgetText(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* t = qobject_cast<QTextEdit*>(w))
        return t->toPlainText();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        return p->toPlainText();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText().trimmed();
    return QString();
}

void say(const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}
} // namespace

void ScriptHook::InstallFromEnvironment(MainWindow* window)
{
    const QString file = qEnvironmentVariable("ZEZE_EDIT_SCRIPT");
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "script: cannot read %s\n", qPrintable(file));
        std::exit(3);
    }
    QStringList lines;
    for (const QString& l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        lines << l;
    auto* hook = new ScriptHook(window, lines);
    hook->setParent(window);
}

ScriptHook::ScriptHook(MainWindow* window, QStringList lines) : m_window(window), m_lines(std::move(lines))
{
    QTimer::singleShot(kStepMs, this, &ScriptHook::tick);
}

void ScriptHook::fail(const QString& why)
{
    std::fprintf(stderr, "script: line %d: %s\n", m_next + 1, qPrintable(why));
    std::fflush(stderr);
    std::_Exit(3);
}

void ScriptHook::tick()
{
    while (m_next < m_lines.size() && m_lines[m_next].trimmed().isEmpty())
        ++m_next;
    if (m_next >= m_lines.size())
        return;
    const QString line = m_lines[m_next];
    if (m_waitStarted == 0)
        m_waitStarted = QDateTime::currentMSecsSinceEpoch();
    // The next tick is queued before the line runs: a line that opens a modal
    // question returns only when the question is answered, by a later line.
    const int at = m_next;
    ++m_next;
    QTimer::singleShot(kStepMs, this, &ScriptHook::tick);
    if (!runLine(line)) {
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

bool ScriptHook::runLine(const QString& raw)
{
    const QString line = raw.trimmed();
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString name = line.section(QLatin1Char(' '), 1, 1);
    const QString rest = line.section(QLatin1Char(' '), 2);
    const QString afterCommand = line.section(QLatin1Char(' '), 1);
    auto need = [&](const QString& n) {
        QWidget* w = findVisible(n);
        if (!w)
            fail(QStringLiteral("no visible widget '%1'").arg(n));
        return w;
    };
    if (command == QLatin1String("wait"))
        return findVisible(name) != nullptr;
    if (command == QLatin1String("click")) {
        QWidget* w = need(name);
        QTest::mouseClick(w, Qt::LeftButton);
        return true;
    }
    if (command == QLatin1String("type")) {
        QWidget* w = need(name);
        w->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
        const QStringList parts = rest.split(QStringLiteral("\\n"));
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0)
                QTest::keyClick(w, Qt::Key_Return);
            QTest::keyClicks(w, parts[i]);
        }
        return true;
    }
    if (command == QLatin1String("key")) {
        QWidget* w = need(name);
        w->setFocus(Qt::OtherFocusReason);
        QTest::keySequence(w, QKeySequence(rest));
        return true;
    }
    if (command == QLatin1String("choose")) {
        auto* combo = qobject_cast<QComboBox*>(need(name));
        if (!combo)
            fail(name + QStringLiteral(" is not a combo box"));
        int target = -1;
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemText(i).trimmed() == rest)
                target = i;
        if (target < 0)
            fail(QStringLiteral("no item '%1'").arg(rest));
        combo->setFocus(Qt::OtherFocusReason);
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
        QTest::keyClick(list, Qt::Key_Space);
        return true;
    }
    if (command == QLatin1String("box")) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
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
        if (actual != rest)
            fail(QStringLiteral("%1 holds '%2', not '%3'").arg(name, actual, rest));
        return true;
    }
    if (command == QLatin1String("waitdraft")) {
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
        QTest::qWait(afterCommand.toInt());
        return true;
    }
    if (command == QLatin1String("quit")) {
        m_window->close();
        return true;
    }
    fail(QStringLiteral("unknown command '%1'").arg(command));
}

} // namespace zezeedit
