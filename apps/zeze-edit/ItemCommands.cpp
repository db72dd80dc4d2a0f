/*
 * Carries out the Item menu and the story list's item actions for the main window: editing audio,
 * deleting, copying, printing or printing to PDF, and jumping to or playing a cart. Attach must be
 * called once with the menu bar; it wires the story list, the cart player and the cart browser,
 * and builds the menu, whose actions are enabled from the current selection each time the menu
 * opens. The selection is read from the list as a reference and a category, then loaded from the
 * window's open database. Each command reports through the status bar or a message box, and the
 * cart browser is refreshed after anything that may change carts.
 */
#include "ItemCommands.h"

#include "AudioItemDialog.h"
#include "CartBrowser.h"
#include "CartPlayer.h"
#include "MainWindow.h"
#include "StoryEditor.h"
#include "StoryPrint.h"

#include "components/playout/cFolderCartStore.h"
#include "components/playout/clsHDItem.h"
#include "components/playout/clsHDItems.h"
#include "controls/bulletin/widgets/uBulletin.h"
#include "controls/storylist/StoryListCommands.h"
#include "controls/storylist/widgets/uStoryList.h"
#include "core/Log.h"
#include "core/UiServices.h"
#include "db/cZezeDB.h"
#include "db/cZezeDBSettings.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>

namespace zezeedit {

using namespace zeze;

namespace {

QAction* addAction(QMenu* menu, const char* name, const QString& text)
{
    // The object name lets the aboutToShow handler find the action again.
    QAction* a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
}

QString quoted(const QString& title)
{
    // Single quotes around titles in messages.
    return QStringLiteral("'") + title + QStringLiteral("'");
}

// A file name made from a title: letters, digits, blanks, '-' and '_' only.
QString fileNameFor(const QString& title)
{
    // Each run of other characters becomes one "_". Example: "News: 5pm/Update" becomes "News_
    // 5pm_Update"; simplified then trims and collapses blanks, and the name is cut to 60
    // characters. A title with nothing left gives "story".
    static const QRegularExpression unsafe(QStringLiteral("[^\\w \\-]+"));
    QString name = title;
    name.replace(unsafe, QStringLiteral("_"));
    name = name.simplified().left(60);
    return name.isEmpty() ? QStringLiteral("story") : name;
}

} // namespace

// Parented to the window, which therefore owns it; the player is only pointed to.
ItemCommands::ItemCommands(MainWindow* window, CartPlayer* player) : QObject(window), m_window(window), m_player(player)
{
}

void ItemCommands::Attach(QMenuBar* bar)
{
    uStoryList* list = m_window->ctlStoryList;
    // The list's edit request is acted on only for audio items; other kinds are ignored here.
    connect(list, &uStoryList::EditItem, this, [this](std::shared_ptr<iZezeItem> item) {
        if (auto audio = std::dynamic_pointer_cast<cZezeAudio>(item))
            EditAudio(audio);
    });
    connect(list, &uStoryList::DeleteItem, this, [this](std::shared_ptr<iZezeItem> item) { Delete(item); });
    connect(list, &uStoryList::CopyItem, this, [this](std::shared_ptr<iZezeItem> item) { Copy(item); });
    connect(list, &uStoryList::PrintItem, this, [this](std::shared_ptr<iZezeItem> item) {
        if (auto story = std::dynamic_pointer_cast<cZezeStory>(item))
            Print(story);
    });
    connect(list, &uStoryList::JumpToHDRef, this, [this](const QString& cart) { JumpToCart(cart); });
    connect(list, &uStoryList::PlayHDRef, this, [this](const QString& cart) { PlayCart(cart); });
    // The play button and activating a cart row both play the browser's current cart.
    connect(m_player, &CartPlayer::PlayClicked, this, [this] { PlayCart(m_window->lvwCarts->CurrentCart()); });
    connect(m_window->lvwCarts, &QTreeWidget::itemActivated, this,
            [this] { PlayCart(m_window->lvwCarts->CurrentCart()); });

    QMenu* menu = bar->addMenu(QStringLiteral("&Item"));
    menu->setObjectName(QStringLiteral("mnuItem"));
    connect(addAction(menu, "mnuItemEditAudio", QStringLiteral("&Edit Audio...")), &QAction::triggered, this, [this] {
        if (auto audio = std::dynamic_pointer_cast<cZezeAudio>(selectedItem()))
            EditAudio(audio);
    });
    connect(addAction(menu, "mnuItemCopy", QStringLiteral("&Copy")), &QAction::triggered, this, [this] {
        if (auto item = selectedItem())
            Copy(item);
    });
    QAction* del = addAction(menu, "mnuItemDelete", QStringLiteral("&Delete..."));
    connect(del, &QAction::triggered, this, [this] {
        if (auto item = selectedItem())
            Delete(item);
    });
    menu->addSeparator();
    QAction* print = addAction(menu, "mnuItemPrint", QStringLiteral("&Print..."));
    // The platform's standard print shortcut.
    print->setShortcut(QKeySequence::Print);
    connect(print, &QAction::triggered, this, [this] {
        if (auto story = storyToPrint())
            Print(story);
    });
    connect(addAction(menu, "mnuItemPrintPdf", QStringLiteral("Print to P&DF...")), &QAction::triggered, this, [this] {
        if (auto story = storyToPrint())
            PrintToPdf(story);
    });
    menu->addSeparator();
    connect(addAction(menu, "mnuItemJumpToCart", QStringLiteral("&Jump to Cart")), &QAction::triggered, this,
            [this] { JumpToCart(selectedCart()); });
    connect(addAction(menu, "mnuItemPlayCart", QStringLiteral("P&lay Cart")), &QAction::triggered, this,
            [this] { PlayCart(selectedCart()); });
    connect(addAction(menu, "mnuItemStopCart", QStringLiteral("&Stop Playing")), &QAction::triggered, this,
            [this] { StopCart(); });
    // What applies to the selection is worked out when the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // Each action is found by its object name. With nothing selected the type is nitUnknown,
        // and only Stop, or Print while a focused editor holds a story, can be enabled.
        const auto item = selectedItem();
        const enZezeItemType type = item ? item->ItemType() : nitUnknown;
        menu->findChild<QAction*>(QStringLiteral("mnuItemEditAudio"))->setEnabled(type == nitAudio);
        // Bulletins can be deleted but not copied.
        menu->findChild<QAction*>(QStringLiteral("mnuItemCopy"))->setEnabled(type == nitStory || type == nitAudio);
        menu->findChild<QAction*>(QStringLiteral("mnuItemDelete"))->setEnabled(item != nullptr);
        const bool printable = storyToPrint() != nullptr;
        menu->findChild<QAction*>(QStringLiteral("mnuItemPrint"))->setEnabled(printable);
        menu->findChild<QAction*>(QStringLiteral("mnuItemPrintPdf"))->setEnabled(printable);
        const bool cart = !selectedCart().isEmpty();
        menu->findChild<QAction*>(QStringLiteral("mnuItemJumpToCart"))->setEnabled(cart);
        // Playing needs both a cart and a build with playback; Stop needs only the latter.
        menu->findChild<QAction*>(QStringLiteral("mnuItemPlayCart"))->setEnabled(cart && CartPlayer::Available());
        menu->findChild<QAction*>(QStringLiteral("mnuItemStopCart"))->setEnabled(CartPlayer::Available());
    });
}

std::shared_ptr<iZezeItem> ItemCommands::selectedItem() const
{
    cZezeDB* db = m_window->Db().Db();
    // A reference of 0 or less counts as no selection; the category type chooses the lookup that
    // loads the reference.
    const qint32 reference = m_window->ctlStoryList->SelectedReference();
    if (!db || reference <= 0)
        return nullptr;
    switch (m_window->ctlStoryList->SelectedCategoryType()) {
    case nitStory:
        return db->GetStory(reference);
    case nitAudio:
        return db->GetAudio(reference);
    case nitBulletin:
        return db->GetBulletin(reference);
    default:
        return nullptr;
    }
}

QString ItemCommands::selectedCart() const
{
    const auto item = selectedItem();
    // An audio item gives its own cart, and a story gives its first cart, the item list being
    // counted from 1; every other case gives an empty string.
    if (auto audio = std::dynamic_pointer_cast<cZezeAudio>(item))
        return audio->HDReference();
    if (auto story = std::dynamic_pointer_cast<cZezeStory>(item))
        if (story->HDItems() && story->HDItems()->Count() > 0)
            return story->HDItems()->Item(1)->HDReference();
    return QString();
}

std::shared_ptr<cZezeStory> ItemCommands::storyToPrint() const
{
    StoryEditor* editor = m_window->CurrentEditor();
    // A story editor holding the keyboard focus takes precedence over the list selection, so Print
    // prints the story being edited; with focus elsewhere the selected story is used.
    if (editor && editor->isAncestorOf(QApplication::focusWidget()))
        return editor->Story();
    return std::dynamic_pointer_cast<cZezeStory>(selectedItem());
}

// ---- Audio edit -----------------------------------------------------------------------

bool ItemCommands::EditAudio(std::shared_ptr<cZezeAudio> audio)
{
    cZezeDB* db = m_window->Db().Db();
    if (!db || !audio)
        return false;
    // A false result from the dialog ends here, without refreshing the carts or showing a message.
    if (!AudioItemDialog::Edit(db, audio, m_window))
        return false;
    // The cart's title changed with it.
    m_window->lvwCarts->Refresh();
    m_window->statusBar()->showMessage(QStringLiteral("Audio item %1 saved.").arg(quoted(audio->Title())), 5000);
    return true;
}

// ---- Delete ---------------------------------------------------------------------------

bool ItemCommands::Delete(std::shared_ptr<iZezeItem> item)
{
    // Needs an open database and an item with a reference above 0; the item type chooses the
    // delete routine.
    if (!m_window->Db().IsOpen() || !item || item->Reference() <= 0)
        return false;
    switch (item->ItemType()) {
    case nitStory:
        return deleteStory(std::dynamic_pointer_cast<cZezeStory>(item));
    case nitAudio:
        return deleteAudio(std::dynamic_pointer_cast<cZezeAudio>(item));
    case nitBulletin:
        return deleteBulletin(item->Reference());
    default:
        return false;
    }
}

bool ItemCommands::deleteStory(const std::shared_ptr<cZezeStory>& story)
{
    cZezeDB* db = m_window->Db().Db();
    if (!story)
        return false;
    // A locked story is refused before any question is asked.
    if (story->flags() & sfLocked) {
        ShowMessage(QStringLiteral("The story %1 is locked. Unlock it before deleting it.").arg(quoted(story->Title())),
                    MsgButtons::OK, MsgIcon::Exclamation, QStringLiteral("Delete story"));
        return false;
    }
    QString question = QStringLiteral("Are you sure you want to delete the story %1?").arg(quoted(story->Title()));
    // The database removes the story's own carts with it when the station asks for that.
    QStringList carts;
    // The carts are collected before asking so the question can name them; for example, carts 1234
    // and 1240 give "Cart 1234, 1240 will be deleted ...".
    if (clsHDItems* items = story->HDItems())
        for (qint32 i = 1; i <= items->Count(); ++i)
            if (const auto it = items->Item(i); it && db->CanAutoAlterAudio(it->HDReference()))
                carts << it->HDReference();
    if (!carts.isEmpty())
        question += QStringLiteral("\n\nCart %1 will be deleted from the playout system too, unless another story "
                                   "uses it.")
                        .arg(carts.join(QStringLiteral(", ")));
    // Every editor tab showing this story with unsaved changes adds the warning.
    for (int i = 0; i < m_window->tabEditors->count(); ++i)
        if (auto* e = qobject_cast<StoryEditor*>(m_window->tabEditors->widget(i));
            e && e->Story() && e->Story()->Reference() == story->Reference() && e->IsModified())
            question += QStringLiteral("\n\nThe story is open with changes that are not saved; they will be lost.");
    if (ShowMessage(question, MsgButtons::YesNo, MsgIcon::Question, QStringLiteral("Delete story"), 2) !=
        MsgResult::Yes)
        return false;
    // Editors are closed only after the database delete succeeds, so a refused delete leaves them
    // and their changes open.
    if (!db->DeleteStory(story->Reference(), true, true))
        return false;
    closeEditorsOf(story->Reference());
    if (!carts.isEmpty())
        m_window->lvwCarts->Refresh();
    m_window->statusBar()->showMessage(QStringLiteral("Story %1 deleted.").arg(quoted(story->Title())), 5000);
    return true;
}

bool ItemCommands::deleteAudio(const std::shared_ptr<cZezeAudio>& audio)
{
    cZezeDB* db = m_window->Db().Db();
    if (!audio)
        return false;
    const QString cart = audio->HDReference();
    // Only the newsroom's own carts are removed from the playout system; any
    // other cart stays there and only the newsroom forgets it.
    const bool removeCart = !cart.isEmpty() && db->CanAutoAlterAudio(cart);
    QString question = QStringLiteral("Are you sure you want to delete the audio item %1?").arg(quoted(audio->Title()));
    if (removeCart)
        question += QStringLiteral("\n\nCart %1 will be deleted from the playout system too.").arg(cart);
    else if (!cart.isEmpty())
        question += QStringLiteral("\n\nCart %1 stays on the playout system.").arg(cart);
    if (ShowMessage(question, MsgButtons::YesNo, MsgIcon::Question, QStringLiteral("Delete audio"), 2) !=
        MsgResult::Yes)
        return false;
    // Stops the player when it has this cart loaded, before the item goes.
    if (m_player->Cart() == cart)
        m_player->Stop();
    // The database refuses, and says so, while a story still uses the cart.
    if (!db->DeleteAudio(audio->Reference(), true, removeCart, false))
        return false;
    m_window->lvwCarts->Refresh();
    m_window->statusBar()->showMessage(QStringLiteral("Audio item %1 deleted.").arg(quoted(audio->Title())), 5000);
    return true;
}

bool ItemCommands::deleteBulletin(qint32 reference)
{
    cZezeDB* db = m_window->Db().Db();
    // Loaded again by reference, so the title used in messages comes from the database.
    auto bulletin = db->GetBulletin(reference);
    if (!bulletin)
        return false;
    // The lock is the newsroom's "hands off"; the database itself does not test it.
    if (db->IsZezeItemLocked(nitBulletin, reference)) {
        ShowMessage(
            QStringLiteral("The bulletin %1 is locked. Unlock it before deleting it.").arg(quoted(bulletin->Title())),
            MsgButtons::OK, MsgIcon::Exclamation, QStringLiteral("Delete bulletin"));
        return false;
    }
    const auto shown = m_window->ctlBulletin->Bulletin();
    // Decided before the delete; afterwards the bulletin editor gets a new empty bulletin in place
    // of the removed one.
    const bool isShown = shown && shown->Reference() == reference;
    QString question =
        QStringLiteral("Are you sure you want to delete the bulletin %1?").arg(quoted(bulletin->Title()));
    if (isShown)
        question += QStringLiteral("\n\nIt is open in the bulletin editor, which will be cleared.");
    if (ShowMessage(question, MsgButtons::YesNo, MsgIcon::Question, QStringLiteral("Delete bulletin"), 2) !=
        MsgResult::Yes)
        return false;
    if (!db->DeleteBulletin(reference))
        return false;
    if (isShown)
        m_window->ctlBulletin->setBulletin(db->GetNewBulletin());
    m_window->statusBar()->showMessage(QStringLiteral("Bulletin %1 deleted.").arg(quoted(bulletin->Title())), 5000);
    return true;
}

void ItemCommands::closeEditorsOf(qint32 reference)
{
    // Runs backwards because removeTab moves the later tabs down; Discard is called before the tab
    // is removed, and deleteLater frees the editor once control returns to the event loop.
    for (int i = m_window->tabEditors->count() - 1; i >= 0; --i) {
        auto* e = qobject_cast<StoryEditor*>(m_window->tabEditors->widget(i));
        if (!e || !e->Story() || e->Story()->Reference() != reference)
            continue;
        e->Discard();
        m_window->tabEditors->removeTab(i);
        e->deleteLater();
    }
}

// ---- Copy -----------------------------------------------------------------------------

std::shared_ptr<iZezeItem> ItemCommands::Copy(std::shared_ptr<iZezeItem> item)
{
    cZezeDB* db = m_window->Db().Db();
    if (!db || !item || item->Reference() <= 0)
        return nullptr;
    // Audio is recognised by a cast; apart from audio only stories are copied, and any other type
    // returns nullptr.
    if (auto audio = std::dynamic_pointer_cast<cZezeAudio>(item))
        return copyAudio(audio);
    if (item->ItemType() != nitStory)
        return nullptr;
    // Once made, the copy is opened in an editor.
    auto copy = StoryListCommands::CopyStory(*db, item->Reference());
    if (!copy)
        return nullptr;
    m_window->statusBar()->showMessage(
        QStringLiteral("Story %1 copied as story %2.").arg(quoted(copy->Title())).arg(copy->Reference()), 5000);
    m_window->OpenStory(copy->Reference());
    return copy;
}

std::shared_ptr<cZezeAudio> ItemCommands::copyAudio(const std::shared_ptr<cZezeAudio>& audio)
{
    cZezeDB* db = m_window->Db().Db();
    cFolderCartStore* carts = m_window->Db().Carts();
    const cZezeDBSettings* settings = db->Settings();
    if (!carts || !settings)
        return nullptr;
    // An empty file name means the cart store has no audio file for this cart.
    const QString source = carts->AudioFilename(audio->HDReference());
    if (source.isEmpty()) {
        ShowMessage(QStringLiteral("Cart %1 holds no audio to copy.").arg(audio->HDReference()), MsgButtons::OK,
                    MsgIcon::Exclamation, QStringLiteral("Copy audio"));
        return nullptr;
    }
    // The copy's audio goes into a free cart of the newsroom's own range. Another
    // workstation may fill the same cart first: the import refuses a cart that
    // holds audio, and the next free one is tried.
    const QString start = QString::number(settings->AlterAudioRangeStart());
    const QString end = QString::number(settings->AlterAudioRangeEnd());
    const bool silent = carts->SilentMode();
    // Silent mode is switched on for the attempts and restored to its earlier value afterwards,
    // whatever the outcome.
    carts->setSilentMode(true);
    QString cart, why;
    bool existed = false;
    // Up to 5 attempts, each asking afresh for a free cart. Example: with the range 1000 to 1999,
    // if 1005 is found free but another workstation fills it first, the import fails, its error is
    // kept in why, and the next attempt searches again. Running out of free carts stops the loop
    // at once with its own reason.
    for (int attempt = 0; attempt < 5 && cart.isEmpty(); ++attempt) {
        const QString candidate = carts->FindFreeHDRef(start, end);
        if (candidate.isEmpty()) {
            why = QStringLiteral("There is no free cart from %1 to %2.").arg(start, end);
            break;
        }
        // Records whether the cart already had an item before the import, so a failed save below
        // removes only a cart made for this copy.
        existed = carts->GetHDItem(candidate) != nullptr;
        if (carts->ImportAudioFile(source, candidate, audio->Title(), audio->Author(), audio->Category(), QString(),
                                   false, hdfNone))
            cart = candidate;
        else
            why = carts->LastError();
    }
    carts->setSilentMode(silent);
    if (cart.isEmpty()) {
        ShowMessage(QStringLiteral("The audio item %1 could not be copied. %2").arg(quoted(audio->Title()), why),
                    MsgButtons::OK, MsgIcon::Exclamation, QStringLiteral("Copy audio"));
        return nullptr;
    }
    auto copy = db->GetNewAudio();
    copy->setHDReference(cart);
    copy->setTitle(audio->Title());
    copy->setAuthor(audio->Author());
    copy->setOutCue(audio->OutCue());
    copy->setCategory(audio->Category());
    const auto made = carts->GetHDItem(cart);
    // The duration comes from the imported cart when it can be read, and from the original item
    // otherwise.
    copy->setAudioDuration(made ? made->Duration() : audio->AudioDuration());
    if (!db->SaveAudio(copy, false)) {
        // Nothing half made: a cart made for the copy goes again.
        if (!existed)
            carts->DeleteHDItem(cart, hdfNone);
        // The browser is refreshed even on failure, because the import may have changed the cart
        // list.
        m_window->lvwCarts->Refresh();
        return nullptr;
    }
    m_window->lvwCarts->Refresh();
    // Selects the new cart in the browser so the user sees where the copy went.
    selectCart(cart);
    m_window->statusBar()->showMessage(
        QStringLiteral("Audio item %1 copied to cart %2.").arg(quoted(copy->Title()), cart), 5000);
    return copy;
}

// ---- Print ----------------------------------------------------------------------------

bool ItemCommands::print(const cZezeStory& story, QPrinter& printer)
{
    // The wait cursor is restored before any message box, so the box does not show it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = StoryPrint::Print(story, m_window->Db().Db(), printer);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        // The message names the file for PDF output and the printer otherwise.
        const QString where =
            printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : printer.printerName();
        ShowMessage(QStringLiteral("The story %1 could not be printed to %2.").arg(quoted(story.Title()), where),
                    MsgButtons::OK, MsgIcon::Exclamation, QStringLiteral("Print"));
        return false;
    }
    m_window->statusBar()->showMessage(QStringLiteral("Story %1 printed.").arg(quoted(story.Title())), 5000);
    return true;
}

bool ItemCommands::Print(std::shared_ptr<cZezeStory> story)
{
    if (!story)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, m_window);
    dialog.setWindowTitle(QStringLiteral("Print ") + story->Title());
    // A cancelled print dialog prints nothing and returns false.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return print(*story, printer);
}

bool ItemCommands::PrintToPdf(std::shared_ptr<cZezeStory> story)
{
    if (!story)
        return false;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The suggested file is in the Documents folder and named after the title, for example "News_
    // 5pm_Update.pdf".
    QString file =
        QFileDialog::getSaveFileName(m_window, QStringLiteral("Print to PDF"),
                                     QDir(folder).filePath(fileNameFor(story->Title()) + QStringLiteral(".pdf")),
                                     QStringLiteral("PDF files (*.pdf)"));
    if (file.isEmpty())
        return false;
    // The test ignores case, so "Story.PDF" is kept as it is and "Story" becomes "Story.pdf".
    if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        file += QStringLiteral(".pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    return print(*story, printer);
}

// ---- Carts ----------------------------------------------------------------------------

QTreeWidgetItem* ItemCommands::selectCart(const QString& cart)
{
    CartBrowser* carts = m_window->lvwCarts;
    if (cart.isEmpty())
        return nullptr;
    auto find = [&]() -> QTreeWidgetItem* {
        // Only top-level rows are searched, matched on the text in column 2.
        for (int i = 0; i < carts->topLevelItemCount(); ++i)
            if (carts->topLevelItem(i)->text(2) == cart)
                return carts->topLevelItem(i);
        return nullptr;
    };
    QTreeWidgetItem* row = find();
    // One refresh, then a second search; if the cart is still not there, nullptr is returned.
    if (!row) {
        // Made since the list was filled, perhaps.
        carts->Refresh();
        row = find();
    }
    if (!row)
        return nullptr;
    // Walks up the parents to the first dock widget and shows and raises it, so the selected row
    // can be seen.
    for (QWidget* w = carts->parentWidget(); w; w = w->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            dock->show();
            dock->raise();
            break;
        }
    // The selection is cleared first, so the old selection does not stay beside the new current
    // row.
    carts->clearSelection();
    carts->setCurrentItem(row);
    carts->scrollToItem(row);
    return row;
}

bool ItemCommands::JumpToCart(const QString& cart)
{
    if (cart.isEmpty())
        return false;
    // Only Jump reports a cart missing from the list; PlayCart leaves failures to the player.
    if (!selectCart(cart)) {
        ShowMessage(QStringLiteral("Cart %1 is not on the playout system.").arg(cart), MsgButtons::OK,
                    MsgIcon::Exclamation, QStringLiteral("Jump to cart"));
        return false;
    }
    // Focus moves to the browser so the keyboard acts on the selected row.
    m_window->lvwCarts->setFocus(Qt::OtherFocusReason);
    return true;
}

bool ItemCommands::PlayCart(const QString& cart)
{
    if (cart.isEmpty())
        return false;
    // The result of the selection is ignored, so a cart missing from the list can still be played;
    // the player shows its own reason when it cannot play.
    selectCart(cart);
    return m_player->Play(cart);
}

void ItemCommands::StopCart()
{
    m_player->Stop();
}

} // namespace zezeedit
