// The bulletin editor holding the demo newsroom's breakfast bulletin: stories,
// the jingle and an advert break, back-timed from 08:00 against its target.
#include "Shot.h"

#include "controls/bulletin/widgets/uBulletin.h"
#include "db/cZezeDB.h"
#include "model/cZezeBulletin.h"

#include <QTreeView>

using namespace zeze;

int main(int argc, char** argv)
{
    return zeze::shots::Run(argc, argv, [](zeze::shots::Shots& s) {
        qint32 reference = 0;
        if (!s.Db().BulletinTitleExists(QStringLiteral("Breakfast News 08:00"), reference))
            return false;
        auto bulletin = s.Db().GetBulletin(reference);
        if (!bulletin)
            return false;
        // The station's recording slot for this bulletin is three minutes.
        bulletin->setMaxRecordingLength(180);
        bulletin->setEdited(false);
        uBulletin control;
        control.setShowButtons(true);
        control.setZezeDatabase(&s.Db());
        control.setBulletin(bulletin);
        control.SelectItem(3);
        return s.Save(control, QStringLiteral("uBulletin"), 720, 320);
    });
}
