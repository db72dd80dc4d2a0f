// zeze-edit's main window on the demo newsroom: the story list, a story open
// in the editor with its carts and destinations, the breakfast bulletin in its
// dock and the carts beside it.
#include "Shot.h"

#include "MainWindow.h"
#include "StoryEditor.h"

#include "controls/bulletin/widgets/uBulletin.h"
#include "db/cZezeDB.h"
#include "model/cZezeStory.h"

#include <QTabWidget>

using namespace zeze;

int main(int argc, char** argv)
{
    return zeze::shots::Run(argc, argv, [](zeze::shots::Shots& s) {
        const auto stories = s.Db().GetStories(
            QStringLiteral("SELECT * FROM Stories WHERE Title = 'Mayor Smyth wins vote on new town library'"), false);
        if (stories.isEmpty())
            return false;
        zezeedit::MainWindow window;
        zezeedit::DatabaseChoice choice;
        choice.folder = s.Newsroom();
        if (!window.OpenDatabase(choice, QStringLiteral("csmith")))
            return false;
        zezeedit::StoryEditor* editor = window.OpenStory(stories.first()->Reference());
        if (!editor)
            return false;
        qint32 bulletin = 0;
        if (s.Db().BulletinTitleExists(QStringLiteral("Breakfast News 08:00"), bulletin))
            window.ctlBulletin->setBulletin(window.Db().Db()->GetBulletin(bulletin));
        zeze::shots::Shots::Settle(800);
        return s.Save(window, QStringLiteral("zeze-edit"), 1600, 900);
    });
}
