#pragma once
// What zeze-edit does with a news item when the story list or the Item menu
// asks: edit an audio item, delete (with the database's own questions), copy,
// print (to a printer or a PDF), and jump to or play a cart.
#include "model/ZezeTypes.h"

#include <QObject>
#include <QString>

#include <memory>

class QMenuBar;
class QPrinter;
class QTreeWidgetItem;

namespace zeze {
class cZezeAudio;
class cZezeStory;
class iZezeItem;
} // namespace zeze

namespace zezeedit {

class CartPlayer;
class MainWindow;

class ItemCommands : public QObject {
    Q_OBJECT
public:
    ItemCommands(MainWindow* window, CartPlayer* player);

    // Listens to the story list's item events and adds the Item menu.
    void Attach(QMenuBar* bar);

    // Each asks and reports through the window; false when nothing was done.
    bool EditAudio(std::shared_ptr<zeze::cZezeAudio> audio);
    bool Delete(std::shared_ptr<zeze::iZezeItem> item);
    // The saved copy, or nothing: a story opens in an editor; an audio item's
    // audio goes into a free cart of the newsroom's range.
    std::shared_ptr<zeze::iZezeItem> Copy(std::shared_ptr<zeze::iZezeItem> item);
    // To a printer chosen in the print dialog, or to a PDF file chosen by name.
    bool Print(std::shared_ptr<zeze::cZezeStory> story);
    bool PrintToPdf(std::shared_ptr<zeze::cZezeStory> story);
    bool JumpToCart(const QString& cart);
    bool PlayCart(const QString& cart);
    void StopCart();

private:
    // The item selected in the story list, read afresh.
    std::shared_ptr<zeze::iZezeItem> selectedItem() const;
    // The cart of the selected audio item, or the first cart of the selected story.
    QString selectedCart() const;
    // The story for the print commands: the current editor's (as edited) when
    // an editor has the focus, else the list's selection.
    std::shared_ptr<zeze::cZezeStory> storyToPrint() const;
    bool print(const zeze::cZezeStory& story, QPrinter& printer);
    // Editors showing the story: closed without saving (it is gone).
    void closeEditorsOf(qint32 reference);
    bool deleteStory(const std::shared_ptr<zeze::cZezeStory>& story);
    bool deleteAudio(const std::shared_ptr<zeze::cZezeAudio>& audio);
    bool deleteBulletin(qint32 reference);
    // The audio copied into a free cart of the newsroom's range, with its own item.
    std::shared_ptr<zeze::cZezeAudio> copyAudio(const std::shared_ptr<zeze::cZezeAudio>& audio);
    // Shows the cart in the cart list (refreshed once when it is not there).
    QTreeWidgetItem* selectCart(const QString& cart);

    MainWindow* m_window;
    CartPlayer* m_player;
};

} // namespace zezeedit
