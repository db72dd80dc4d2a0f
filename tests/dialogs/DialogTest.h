#pragma once
// Driving the dialogs as a user does, under the offscreen platform: typing,
// clicking, choosing tabs and tree lines, and answering the message boxes the
// dialogs show (every box is recorded with its text).
#include "core/UiServices.h"
#include "dialogs/QtUiServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zeze::test {

inline std::string s(const QString& t)
{
    return t.toStdString();
}

// Runs act on the next modal window of type W once it is shown (the code under
// test is blocked in its exec meanwhile). Fails the test if none appears.
template <class W> void whenShown(std::function<void(W*)> act)
{
    auto* timer = new QTimer;
    auto* waited = new QElapsedTimer;
    waited->start();
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w && waited->elapsed() < 10000)
            return;
        timer->stop();
        timer->deleteLater();
        delete waited;
        if (!w) {
            ADD_FAILURE() << "no window appeared";
            return;
        }
        act(w);
    });
    timer->start(10);
}

// Answers every message box shown while it lives: the next queued button, else
// the box's default button. Records each box's text.
class Boxes {
public:
    Boxes() : m_ui(std::make_unique<QtUiServices>()), m_previous(&Ui())
    {
        SetUi(m_ui.get());
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(5);
    }
    ~Boxes() { SetUi(m_previous == m_ui.get() ? nullptr : m_previous); }

    void answer(QMessageBox::StandardButton b) { m_answers << b; }
    QStringList texts;
    QList<QMessageBox::Icon> icons;

    // The texts shown since the last call.
    QStringList take()
    {
        const QStringList out = texts;
        texts.clear();
        icons.clear();
        return out;
    }

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == m_last || !box->isVisible())
            return;
        m_last = box;
        texts << box->text();
        icons << box->icon();
        QAbstractButton* b = nullptr;
        if (!m_answers.isEmpty())
            b = box->button(m_answers.takeFirst());
        if (!b)
            b = box->defaultButton();
        if (!b && !box->buttons().isEmpty())
            b = box->buttons().first();
        QTest::mouseClick(b, Qt::LeftButton);
    }

    std::unique_ptr<QtUiServices> m_ui;
    IUiServices* m_previous;
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
    QList<QMessageBox::StandardButton> m_answers;
};

inline void click(QWidget* w)
{
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible()) << s(w->objectName());
    ASSERT_TRUE(w->isEnabled()) << s(w->objectName());
    // A check box reacts on its box and label only, not across a stretched row.
    if (qobject_cast<QCheckBox*>(w))
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(qMin(8, w->width() / 2), w->height() / 2));
    else
        QTest::mouseClick(w, Qt::LeftButton);
}

// Replaces a field's text by typing.
inline void type(QLineEdit* e, const QString& text)
{
    ASSERT_TRUE(e);
    e->setFocus();
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
}

inline void type(QComboBox* c, const QString& text)
{
    ASSERT_TRUE(c && c->isEditable());
    type(c->lineEdit(), text);
}

inline void chooseTab(QTabWidget* tabs, const QString& text)
{
    QTabBar* bar = tabs->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        QString shown = bar->tabText(i);
        shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        shown.remove(QLatin1Char('&'));
        shown.replace(QStringLiteral("\x01"), QStringLiteral("&"));
        if (shown == text) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
            ASSERT_EQ(tabs->currentIndex(), i);
            return;
        }
    }
    FAIL() << "no tab " << s(text);
}

inline QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& text)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == text)
            return *it;
    return nullptr;
}

inline void clickItem(QTreeWidget* tree, QTreeWidgetItem* item)
{
    ASSERT_TRUE(item);
    tree->scrollToItem(item);
    const QRect r = tree->visualItemRect(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(tree->currentItem(), item);
}

} // namespace zeze::test
