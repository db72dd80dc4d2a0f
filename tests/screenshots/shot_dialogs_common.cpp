// The small dialogs every other window uses: progress and the list-of-strings editor.
#include "Shot.h"

#include "dialogs/frmListStrings.h"
#include "dialogs/frmProgress.h"

using namespace zeze;

// Both dialogs keep their default sizes. The caption and one list entry carry angle brackets and
// an ampersand, so the pictures show how such text appears.
int main(int argc, char** argv)
{
    return zeze::shots::Run(argc, argv, [](zeze::shots::Shots& s) {
        frmProgress progress;
        progress.SetWindowCaption(QStringLiteral("Housekeeping"));
        progress.SetCurrentTaskCaption(QStringLiteral("Checking category \"Local <News> & Sport\""));
        progress.SetProgress(42);
        frmListStrings words;
        words.setWindowTitle(QStringLiteral("Story Highlight Words"));
        words.LoadList({QStringLiteral("police"), QStringLiteral("fire"), QStringLiteral("<b>flood</b>"),
                        QStringLiteral("council")});
        // && short-circuits: if the first picture fails, the second is not taken.
        return s.Save(progress, QStringLiteral("frmProgress")) && s.Save(words, QStringLiteral("frmListStrings"));
    });
}
