// The settings windows over the demo newsroom: each tab of the database
// settings, the category and send-to details, and the audio format chooser.
#include "Shot.h"

#include "components/directory/clsCategories.h"
#include "db/cZezeDB.h"
#include "dialogs/frmAudioFormat.h"
#include "dialogs/frmCategoryDetails.h"
#include "dialogs/frmDatabaseSettings.h"
#include "dialogs/frmSendToDetails.h"
#include "model/cSendTo.h"

#include <QDir>
#include <QTabWidget>

using namespace zeze;

int main(int argc, char** argv)
{
    return zeze::shots::Run(argc, argv, [](zeze::shots::Shots& s) {
        // ok gathers results, and each Save is written before && ok, so every picture is still
        // attempted after an earlier failure.
        bool ok = true;
        frmDatabaseSettings settings;
        if (!settings.DisplaySettings(s.Db().Settings()))
            return false;
        // The names are used only in file names and pair with tabs by index. The loop stops at the
        // shorter of the tab count and this list.
        const QStringList tabs = {
            QStringLiteral("Options"),       QStringLiteral("Stories"), QStringLiteral("Email"),
            QStringLiteral("WebPublishing"), QStringLiteral("RSSFeed"), QStringLiteral("Categories"),
            QStringLiteral("Priorities"),    QStringLiteral("SendTo"),  QStringLiteral("Station")};
        for (int i = 0; i < settings.tabSettings->count() && i < tabs.size(); ++i) {
            settings.tabSettings->setCurrentIndex(i);
            ok = s.Save(settings, QStringLiteral("frmDatabaseSettings-") + tabs.at(i)) && ok;
        }

        // If category 201 is absent, the item at index 1 is used instead.
        auto node = s.Db().StoryCategories()->Item(201);
        if (!node)
            node = s.Db().StoryCategories()->ItemByIndex(1);
        frmCategoryDetails details(s.Db());
        details.DisplayCategory(node, false);
        ok = s.Save(details, QStringLiteral("frmCategoryDetails")) && ok;

        // This send-to location exists only in memory, and its Exports folder is not created. Its
        // format string is reused for the audio format dialog, so both pictures show the same
        // format.
        auto location = std::make_shared<cSendTo>();
        location->setDescription(QStringLiteral("Playout drop folder"));
        location->setFileType(sftAudioFile);
        location->setFormatString(QStringLiteral("type=4 rate=44100 channels=2 bitrate=192"));
        location->setFilepath(QDir(s.Newsroom()).filePath(QStringLiteral("Exports")));
        location->setFilenamePrefix(QStringLiteral("News "));
        location->setFilenameFormat(QStringLiteral("<CARTNUMBER>"));
        location->setFilenameSuffix(QString());
        frmSendToDetails sendTo;
        sendTo.DisplaySendTo(location);
        ok = s.Save(sendTo, QStringLiteral("frmSendToDetails")) && ok;

        frmAudioFormat format;
        format.setFormatString(location->FormatString());
        ok = s.Save(format, QStringLiteral("frmAudioFormat")) && ok;
        return ok;
    });
}
