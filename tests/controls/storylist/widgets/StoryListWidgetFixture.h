/*
 * Gives widget tests a uStoryList over a fresh database holding a known category tree and no
 * stories, plus helpers that act like a user. Tests create stories with story() first and only
 * then call makeList, because the control is built, given the database and shown in that call.
 * Every helper that starts a fill (search, chooseScope, chooseRange, clickCategory) ends in
 * waitIdle, so the next check sees a finished list. categoryNode locates tree rows by a key stored
 * in the tree model, and clickCategory clicks the centre of that row in the viewport.
 */
#pragma once
// The story list control over a fresh news database, shown offscreen, with the
// helpers a user's actions need (typing a search, clicking a node, waiting for a fill).
#include "support/db/ZezeDbTest.h"

#include "apps/ToolFixture.h"

#include "controls/storylist/StoryListFillJob.h"
#include "controls/storylist/StoryListModel.h"
#include "controls/storylist/widgets/uStoryList.h"

#include "components/directory/clsCategory.h"
#include "components/directory/clsCurrentUser.h"
#include "components/playout/clsHDItems.h"
#include "db/ado/SqlDialect.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>

namespace zeze::test {

// Derived fixtures call this SetUp first and must return early if it skipped or failed, as this
// class does with its own base.
class StoryListWidget : public ZezeDbTest {
protected:
    void SetUp() override
    {
        ZezeDbTest::SetUp();
        // A skipped backend or a failed base SetUp leaves no database to fill, so the rest of
        // SetUp is not run.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(open(), 0);
        // The sample story of a new database would show in every list.
        db->ADOConnection()->Execute(QStringLiteral("DELETE FROM [Stories]"));
        // The tree is Council 600 > Meetings 610 > Minutes 611, plus Sport 650 at the top level
        // and 700 sorted by title. Tests drop items on these numbers, so changing them breaks
        // those tests.
        addCategory(600, QStringLiteral("Council"), 0);
        addCategory(610, QStringLiteral("Meetings"), 600);
        addCategory(611, QStringLiteral("Minutes"), 610);
        addCategory(650, QStringLiteral("Sport"), 0);
        addCategory(700, QStringLiteral("A to Z"), 0, csmTitle);
        // The category tree is rebuilt after all the nodes are saved, so the control reads the new
        // nodes.
        ASSERT_TRUE(db->UpdateCategoryTree());
        // No user unless a test gives one: the list orders by [Created] DESC.
        db->setCurrentUser(nullptr);
    }

    void TearDown() override
    {
        // The control is destroyed before the base TearDown runs, so it never outlives the
        // database it was given by raw pointer in makeList.
        list.reset();
        ZezeDbTest::TearDown();
    }

    // A parent of 0 puts the node at the top level. The sort mode is stored in the node's
    // UserLong.
    void addCategory(qint16 number, const QString& name, qint16 parent, qint32 sortOrder = csmDefault)
    {
        clsCategory node;
        node.setItemNumber(number);
        node.setDescription(name);
        node.setParentItemNumber(parent);
        node.setUserLong(sortOrder);
        ASSERT_TRUE(db->SaveCategoryNode(db->StoryCategories(), node));
    }

    // Saves a story and returns its new reference. Each cart number in carts is added to the
    // story's cart list.
    qint32 story(const QString& title, qint16 category = dscLocal, const QStringList& carts = {},
                 const QDateTime& created = QDateTime(), const QString& author = QString())
    {
        auto s = db->GetNewStory();
        s->setTitle(title);
        // The title is HTML-escaped in the body, so a title such as "Ann's report" makes valid
        // markup.
        s->setBody(QStringLiteral("<p>Body of ") + title.toHtmlEscaped() + QStringLiteral("</p>"));
        s->setCategory(category);
        s->setAuthor(author);
        for (const QString& c : carts)
            s->HDItems()->Add(c);
        EXPECT_TRUE(db->SaveStory(s)) << title.toStdString();
        // A valid created time overwrites both [Created] and [LastModified] with a direct UPDATE
        // after the save, which gives tests a fixed date order. An invalid QDateTime leaves both
        // as the save set them.
        if (created.isValid()) {
            db->ADOConnection()->Execute(QStringLiteral("UPDATE [Stories] SET [Created]=") +
                                         SqlDialect::DateLiteral(created) + QStringLiteral(", [LastModified]=") +
                                         SqlDialect::DateLiteral(created) + QStringLiteral(" WHERE [Reference]=") +
                                         QString::number(s->Reference()));
        }
        return s->Reference();
    }

    // A shown control over the database, properties at their defaults.
    void makeList()
    {
        list = std::make_unique<uStoryList>();
        // Properties are set to their defaults before the database is attached, so the first fill
        // uses the defaults.
        list->InitProperties();
        list->setZezeDatabase(db.get());
        list->resize(900, 600);
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    }

    template <typename T> T* part(const char* name) const
    {
        // Parts are found by object name. A missing part is recorded as a failure, and null is
        // returned.
        T* w = list->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Returns false if the control is still updating after ms milliseconds; the default is 60000.
    bool waitIdle(int ms = 60000)
    {
        QElapsedTimer t;
        t.start();
        // A fill starts from the event loop; let it begin, then end.
        QApplication::processEvents();
        // The loop processes events in 20 ms slices, so the fill's work and its finishing signals
        // can run.
        while (list->IsUpdating() && t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
        return !list->IsUpdating();
    }

    // The titles the grid shows, top to bottom.
    QStringList titles() const
    {
        QStringList out;
        // Rows are read from whatever model the grid currently holds, one ColTitle cell per row.
        const QAbstractItemModel* m = list->Grid()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, StoryListModel::ColTitle).data().toString();
        return out;
    }
    // A sorted copy, for checks where the list's own row order does not matter.
    QStringList sortedTitles() const
    {
        QStringList t = titles();
        t.sort();
        return t;
    }

    // Types the text into the search box as a user does, and presses Enter.
    void search(const QString& text)
    {
        // selectAll plus Delete clears any earlier search before the new text is typed.
        QLineEdit* box = part<QLineEdit>("txtBasicSearch");
        box->setFocus();
        QApplication::processEvents();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
        ASSERT_TRUE(waitIdle());
    }

    void chooseScope(const QString& text)
    {
        QComboBox* scope = part<QComboBox>("comboIn");
        // findText gives -1 when no item matches, which the ASSERT turns into a failure.
        const int i = scope->findText(text);
        ASSERT_GE(i, 0);
        scope->setCurrentIndex(i);
        ASSERT_TRUE(waitIdle());
    }

    void chooseRange(int index)
    {
        // Setting the index fires the same change a user's choice would, then waits for the fill.
        part<QComboBox>("comboDateRange")->setCurrentIndex(index);
        ASSERT_TRUE(waitIdle());
    }

    // The tree node of the category ("s100", "a200", "b1"), scrolled into view;
    // invalid when there is none.
    QModelIndex categoryNode(enZezeItemType type, qint16 number)
    {
        QTreeView* tree = list->CategoryTree();
        // Stories use 's', audio uses 'a' and every other type uses 'b'. For example, story
        // category 650 becomes "s650" and the audio root becomes "a0".
        const QString key = QString(type == nitStory   ? QLatin1Char('s')
                                    : type == nitAudio ? QLatin1Char('a')
                                                       : QLatin1Char('b')) +
                            QString::number(number);
        QModelIndex found;
        // A depth-first search of column 0 that stops at the first node whose UserRole + 1 data
        // equals the key.
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < tree->model()->rowCount(parent) && !found.isValid(); ++r) {
                const QModelIndex i = tree->model()->index(r, 0, parent);
                if (i.data(Qt::UserRole + 1).toString() == key)
                    found = i;
                else
                    walk(i);
            }
        };
        walk(QModelIndex());
        if (found.isValid()) {
            // scrollTo brings the node on screen, so visualRect gives a point inside the viewport.
            tree->scrollTo(found);
            QApplication::processEvents();
        }
        return found;
    }

    // Clicks the tree node of the category as a user does.
    void clickCategory(enZezeItemType type, qint16 number)
    {
        QTreeView* tree = list->CategoryTree();
        const QModelIndex found = categoryNode(type, number);
        ASSERT_TRUE(found.isValid()) << type << ":" << number;
        const QRect r = tree->visualRect(found);
        // The click goes to the viewport, not the view, because mouse events for item views are
        // handled there.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
        ASSERT_TRUE(waitIdle());
    }

    std::unique_ptr<uStoryList> list;
};

} // namespace zeze::test
