// The story list over the demo newsroom: a category with its stories and the
// preview pane showing the selected one; then a search.
#include "Shot.h"

#include "controls/storylist/widgets/uStoryList.h"
#include "db/cZezeDB.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QTableView>

using namespace zeze;

namespace {

bool waitIdle(uStoryList& list)
{
    for (int i = 0; i < 500; ++i) {
        shots::Shots::Settle(20);
        if (!list.IsUpdating())
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    return zeze::shots::Run(argc, argv, [](zeze::shots::Shots& s) {
        uStoryList list;
        list.setWindowTitle(QStringLiteral("Newsroom - Stories"));
        list.InitProperties();
        list.setDisplayPreview(true);
        list.setZezeDatabase(&s.Db());
        list.resize(1100, 680);
        list.show();
        // The demo's stories are a few days old at most: list them all.
        if (auto* range = list.findChild<QComboBox*>(QStringLiteral("comboDateRange")))
            range->setCurrentIndex(range->count() - 1);
        if (!list.SetCategory(nitStory, 100, true) || !waitIdle(list))
            return false;
        list.Grid()->setCurrentIndex(list.Grid()->model()->index(0, 4));
        bool ok = s.Save(list, QStringLiteral("uStoryList"));

        list.SetCategory(nitStory, 0, false);
        list.setSearchText(QStringLiteral("flood"));
        if (!waitIdle(list))
            return false;
        if (auto* scope = list.findChild<QComboBox*>(QStringLiteral("comboIn")))
            scope->setCurrentIndex(1);
        waitIdle(list);
        list.Grid()->setCurrentIndex(list.Grid()->model()->index(0, 4));
        ok = s.Save(list, QStringLiteral("uStoryList-search")) && ok;
        return ok;
    });
}
