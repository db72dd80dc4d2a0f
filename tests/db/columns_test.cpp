// Every column of Stories, Audio, Bulletins and BulletinItems holds the value
// given for it through the public save calls, and reads back into the same
// property: each value is distinct, so two columns written in each other's place
// (values bound by position) show at once.
#include "support/db/ZezeDbTest.h"

#include "core/PrintQt.h"
#include "core/Text.h"
#include "db/cZezeDBSettings.h"
#include "model/cZezeAdvert.h"
#include "model/cZezeAudio.h"
#include "model/cZezeBulletin.h"
#include "model/cZezeStory.h"

#include <QDateTime>

using namespace zeze;
using namespace zeze::test;

namespace {

// Every test starts with an open database, and values are checked in the stored rows as well as
// through the load calls.
class Columns : public ZezeDbTest {
protected:
    void SetUp() override
    {
        ZezeDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(open(), 0);
    }

    // The row as stored: column name (lower case) -> value.
    QHash<QString, QVariant> row(const QString& table, const QString& where, const QVariantList& params)
    {
        QHash<QString, QVariant> out;
        Recordset rs;
        EXPECT_TRUE(rs.Open(QStringLiteral("SELECT * FROM [") + table + QStringLiteral("] WHERE ") + where,
                            *db->ADOConnection(), Recordset::adLockReadOnly, params));
        if (rs.IsEOF())
            return out;
        for (qint32 i = 0; i < rs.FieldCount(); ++i)
            out.insert(rs.Fields(i).Name().toLower(), rs.Fields(i).Value());
        return out;
    }

    // The day also sets the minute, so any two calls with different arguments differ in day, hour
    // and minute, and no two date columns can match by chance.
    static QDateTime at(int day, int hour) { return QDateTime(QDate(2026, 3, day), QTime(hour, day, 0)); }
};

TEST_P(Columns, EveryStoryColumnHoldsItsOwnValue)
{
    // Every soundex setting is switched on so that each soundex column gets filled and can be
    // checked.
    cZezeDBSettings& settings = *db->Settings();
    settings.setSoundExTitle(true);
    settings.setSoundExBody(true);
    settings.setSoundExWebTitle(true);
    settings.setSoundExWebSubTitle(true);
    settings.setSoundExWebBody(true);
    settings.setSoundExWebBodyShort(true);
    settings.setSoundExNotes(true);

    // Each text starts with its own word, so a value found in the wrong column shows at once which
    // property it came from.
    auto s = db->GetNewStory();
    s->setTitle(QStringLiteral("Alpha title"));
    s->setCategory(102);
    s->setStoryType(stEmail);
    s->setPriority(3);
    s->setOutCue(QStringLiteral("bravo outcue"));
    s->setCut(QStringLiteral("charlie cut"));
    s->setOriginalAudioFile(QStringLiteral("delta.wav"));
    s->setCreated(at(1, 1));
    s->setStartDate(at(2, 2));
    s->setEndDate(at(3, 3));
    s->setKillDate(at(4, 4));
    s->setExternalReference(QStringLiteral("echo-ext"));
    s->setGUID(QStringLiteral("0f0e0d0c-0b0a-0908-0706-050403020100"));
    s->setSourceReference(4242);
    s->setAuthor(QStringLiteral("foxtrot author"));
    s->setHyperlink(QStringLiteral("https://golf.example/h"));
    s->setBody(QStringLiteral("<p>hotel body</p>"));
    s->setBodyShort(QStringLiteral("<p>india short</p>"));
    s->setDABBody(QStringLiteral("juliet dab"));
    s->setWebTitle(QStringLiteral("kilo webtitle"));
    s->setWebSubTitle(QStringLiteral("lima websub"));
    s->setWebBody(QStringLiteral("<p>mike webbody</p>"));
    s->setWebBodyShort(QStringLiteral("<p>november webshort</p>"));
    s->setNotes(QStringLiteral("<p>oscar notes</p>"));
    s->setflags(sfAsCaptured);
    ASSERT_TRUE(db->SaveStory(s));

    const auto r = row(QStringLiteral("Stories"), QStringLiteral("[Reference]=?"), {s->Reference()});
    ASSERT_FALSE(r.isEmpty());
    const auto text = [&](const char* column) { return r.value(QLatin1String(column)).toString(); };
    const auto number = [&](const char* column) { return r.value(QLatin1String(column)).toInt(); };
    const auto date = [&](const char* column) { return r.value(QLatin1String(column)).toDateTime(); };
    // The expected keys come from the same phrase function the store uses, applied to the plain
    // words.
    const auto key = [](const QString& text) { return SoundexPhrase(text); };
    EXPECT_EQ(text("title"), QStringLiteral("Alpha title"));
    EXPECT_EQ(text("titlesoundex"), key(QStringLiteral("Alpha title")));
    EXPECT_EQ(number("category"), 102);
    EXPECT_EQ(number("type"), int(stEmail));
    EXPECT_EQ(number("priority"), 3);
    EXPECT_EQ(text("outcue"), QStringLiteral("bravo outcue"));
    EXPECT_EQ(text("cut"), QStringLiteral("charlie cut"));
    EXPECT_EQ(text("originalaudiofile"), QStringLiteral("delta.wav"));
    EXPECT_EQ(date("created"), at(1, 1));
    // LastModified is set by the save itself, not copied from Created.
    EXPECT_TRUE(date("lastmodified").isValid());
    EXPECT_NE(date("lastmodified"), at(1, 1));
    EXPECT_EQ(date("startdate"), at(2, 2));
    EXPECT_EQ(date("enddate"), at(3, 3));
    EXPECT_EQ(date("killdate"), at(4, 4));
    EXPECT_EQ(text("externalreference"), QStringLiteral("echo-ext"));
    EXPECT_EQ(text("guid"), QStringLiteral("0f0e0d0c-0b0a-0908-0706-050403020100"));
    EXPECT_EQ(number("sourcereference"), 4242);
    EXPECT_EQ(text("author"), QStringLiteral("foxtrot author"));
    EXPECT_EQ(text("hyperlink"), QStringLiteral("https://golf.example/h"));
    // Only containment is checked, so the test accepts any markup stored around the words.
    EXPECT_TRUE(text("body").contains(QStringLiteral("hotel body"))) << text("body").toStdString();
    // The key is computed from the words without their tags. A soundex built from the raw HTML
    // would fail here.
    EXPECT_EQ(text("bodysoundex"), key(QStringLiteral("hotel body")));
    EXPECT_TRUE(text("bodyshort").contains(QStringLiteral("india short")));
    EXPECT_EQ(text("dabbody"), QStringLiteral("juliet dab"));
    EXPECT_EQ(text("webtitle"), QStringLiteral("kilo webtitle"));
    EXPECT_EQ(text("webtitlesoundex"), key(QStringLiteral("kilo webtitle")));
    EXPECT_EQ(text("websubtitle"), QStringLiteral("lima websub"));
    EXPECT_EQ(text("websubtitlesoundex"), key(QStringLiteral("lima websub")));
    EXPECT_TRUE(text("webbody").contains(QStringLiteral("mike webbody")));
    EXPECT_EQ(text("webbodysoundex"), key(QStringLiteral("mike webbody")));
    EXPECT_TRUE(text("webbodyshort").contains(QStringLiteral("november webshort")));
    EXPECT_EQ(text("webbodyshortsoundex"), key(QStringLiteral("november webshort")));
    EXPECT_TRUE(text("notes").contains(QStringLiteral("oscar notes")));
    EXPECT_EQ(text("notessoundex"), key(QStringLiteral("oscar notes")));
    EXPECT_EQ(number("flags"), int(sfAsCaptured));
    // Nothing set highlight words, so this column must hold 0.
    EXPECT_EQ(number("hashighlightwords"), 0);

    // And back into the same properties.
    const auto back = db->GetStory(s->Reference());
    ASSERT_TRUE(back);
    // Each property is compared with the object that was saved, so any column read back into the
    // wrong property shows up.
    EXPECT_EQ(back->Title(), s->Title());
    EXPECT_EQ(back->Category(), 102);
    EXPECT_EQ(back->StoryType(), stEmail);
    EXPECT_EQ(back->Priority(), 3);
    EXPECT_EQ(back->OutCue(), s->OutCue());
    EXPECT_EQ(back->Cut(), s->Cut());
    EXPECT_EQ(back->OriginalAudioFile(), s->OriginalAudioFile());
    EXPECT_EQ(back->Created(), at(1, 1));
    EXPECT_EQ(back->StartDate(), at(2, 2));
    EXPECT_EQ(back->EndDate(), at(3, 3));
    EXPECT_EQ(back->KillDate(), at(4, 4));
    EXPECT_EQ(back->ExternalReference(), s->ExternalReference());
    EXPECT_EQ(back->GUID(), s->GUID());
    EXPECT_EQ(back->SourceReference(), 4242);
    EXPECT_EQ(back->Author(), s->Author());
    EXPECT_EQ(back->Hyperlink(), s->Hyperlink());
    EXPECT_TRUE(back->Body().contains(QStringLiteral("hotel body")));
    EXPECT_TRUE(back->BodyShort().contains(QStringLiteral("india short")));
    EXPECT_EQ(back->DABBody(), s->DABBody());
    EXPECT_EQ(back->WebTitle(), s->WebTitle());
    EXPECT_EQ(back->WebSubTitle(), s->WebSubTitle());
    EXPECT_TRUE(back->WebBody().contains(QStringLiteral("mike webbody")));
    EXPECT_TRUE(back->WebBodyShort().contains(QStringLiteral("november webshort")));
    EXPECT_TRUE(back->Notes().contains(QStringLiteral("oscar notes")));
    EXPECT_EQ(back->flags(), int(sfAsCaptured));
}

TEST_P(Columns, EveryAudioColumnHoldsItsOwnValue)
{
    auto a = db->GetNewAudio();
    a->setHDReference(QStringLiteral("7007"));
    a->setTitle(QStringLiteral("Papa audio"));
    a->setAuthor(QStringLiteral("quebec author"));
    a->setOutCue(QStringLiteral("romeo outcue"));
    a->setCategory(201);
    a->setCreated(at(5, 5));
    a->setAudioDuration(12.5f);
    // The audio goes through the store's own save, so its row holds the reference the save
    // assigned.
    ASSERT_TRUE(db->SaveAudio(a, false));
    const auto r = row(QStringLiteral("Audio"), QStringLiteral("[Reference]=?"), {a->Reference()});
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r.value("hdreference").toString(), QStringLiteral("7007"));
    EXPECT_EQ(r.value("title").toString(), QStringLiteral("Papa audio"));
    EXPECT_EQ(r.value("titlesoundex").toString(), SoundexPhrase(QStringLiteral("Papa audio")));
    EXPECT_EQ(r.value("author").toString(), QStringLiteral("quebec author"));
    EXPECT_EQ(r.value("outcue").toString(), QStringLiteral("romeo outcue"));
    EXPECT_EQ(r.value("category").toInt(), 201);
    EXPECT_EQ(r.value("created").toDateTime(), at(5, 5));
    // The stored LastModified must not be the Created value that was passed in.
    EXPECT_NE(r.value("lastmodified").toDateTime(), at(5, 5));
    // The fractional duration checks that the column keeps more than whole seconds.
    EXPECT_FLOAT_EQ(r.value("audioduration").toFloat(), 12.5f);

    const auto back = db->GetAudio(a->Reference());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->HDReference(), a->HDReference());
    EXPECT_EQ(back->Title(), a->Title());
    EXPECT_EQ(back->Author(), a->Author());
    EXPECT_EQ(back->OutCue(), a->OutCue());
    EXPECT_EQ(back->Category(), 201);
    EXPECT_EQ(back->Created(), at(5, 5));
    EXPECT_FLOAT_EQ(back->AudioDuration(), 12.5f);
}

TEST_P(Columns, EveryBulletinAndItemColumnHoldsItsOwnValue)
{
    // The story and the audio are saved first, so they have references to write into the item
    // rows.
    auto story = db->GetNewStory();
    story->setTitle(QStringLiteral("Sierra story"));
    story->setBody(QStringLiteral("<p>words</p>"));
    ASSERT_TRUE(db->SaveStory(story));
    auto audio = db->GetNewAudio();
    audio->setHDReference(QStringLiteral("7008"));
    audio->setTitle(QStringLiteral("Tango audio"));
    ASSERT_TRUE(db->SaveAudio(audio, false));

    auto b = db->GetNewBulletin();
    b->setTitle(QStringLiteral("Uniform bulletin"));
    b->setCategory(302);
    b->setBulletinType(btTemplate);
    // Times and lengths use fractions such as 7.25 and 99.5, so a column that drops the fraction
    // fails.
    b->setBulletinTime(7.25f);
    b->setRecordHDReference(QStringLiteral("8008"));
    b->setMaxRecordingLength(99.5f);
    b->setPostRecordingTasks(QStringLiteral("victor tasks"));
    b->setImportAdverts(true);
    b->setStationDatabase(QStringLiteral("whiskey station"));
    b->setPadList(QStringLiteral("xray pads"));
    b->setPadPauses(3);
    b->setUsedCount(17);
    b->setUsedHistory(QStringLiteral("yankee history"));
    b->setLocked(true);
    story->setBulletinAmends(QStringLiteral("zulu amends"));
    story->setLocked(true);
    b->AppendItem(story);
    b->AppendItem(audio);
    auto advert = std::make_shared<cZezeAdvert>();
    advert->setReferenceTime(61.5f);
    advert->setAudioDuration(30.25f);
    b->AppendItem(advert);
    ASSERT_TRUE(db->SaveBulletin(b));

    const auto r = row(QStringLiteral("Bulletins"), QStringLiteral("[Reference]=?"), {b->Reference()});
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r.value("title").toString(), QStringLiteral("Uniform bulletin"));
    EXPECT_EQ(r.value("category").toInt(), 302);
    EXPECT_EQ(r.value("bulletintype").toInt(), int(btTemplate));
    EXPECT_FLOAT_EQ(r.value("bulletintime").toFloat(), 7.25f);
    EXPECT_EQ(r.value("recordhdreference").toString(), QStringLiteral("8008"));
    EXPECT_FLOAT_EQ(r.value("maxrecordinglength").toFloat(), 99.5f);
    EXPECT_EQ(r.value("postrecordingtasks").toString(), QStringLiteral("victor tasks"));
    // Booleans are checked only as non-zero, so any true value the backend stores passes.
    EXPECT_NE(r.value("importadverts").toInt(), 0);
    EXPECT_EQ(r.value("stationdatabase").toString(), QStringLiteral("whiskey station"));
    EXPECT_EQ(r.value("padlist").toString(), QStringLiteral("xray pads"));
    EXPECT_EQ(r.value("padpauses").toInt(), 3);
    EXPECT_EQ(r.value("usedcount").toInt(), 17);
    EXPECT_EQ(r.value("usedhistory").toString(), QStringLiteral("yankee history"));
    EXPECT_NE(r.value("locked").toInt(), 0);

    // Each item row is read by its position. The story, the audio and the advert must sit at 1, 2
    // and 3 in the order they were appended.
    const auto first = row(QStringLiteral("BulletinItems"), QStringLiteral("[BulletinReference]=? AND [Position]=1"),
                           {b->Reference()});
    EXPECT_EQ(first.value("itemreference").toInt(), story->Reference());
    EXPECT_EQ(first.value("itemtype").toInt(), int(nitStory));
    EXPECT_NE(first.value("locked").toInt(), 0);
    EXPECT_EQ(first.value("bulletinamends").toString(), QStringLiteral("zulu amends"));
    const auto second = row(QStringLiteral("BulletinItems"), QStringLiteral("[BulletinReference]=? AND [Position]=2"),
                            {b->Reference()});
    EXPECT_EQ(second.value("itemreference").toInt(), audio->Reference());
    EXPECT_EQ(second.value("itemtype").toInt(), int(nitAudio));
    // Only the story was locked, so the audio row must hold 0.
    EXPECT_EQ(second.value("locked").toInt(), 0);
    const auto third = row(QStringLiteral("BulletinItems"), QStringLiteral("[BulletinReference]=? AND [Position]=3"),
                           {b->Reference()});
    EXPECT_EQ(third.value("itemtype").toInt(), int(nitAdvert));
    // The advert's own values live in the item row, since it has no table row of its own.
    EXPECT_FLOAT_EQ(third.value("referencetime").toFloat(), 61.5f);
    EXPECT_FLOAT_EQ(third.value("audioduration").toFloat(), 30.25f);

    const auto back = db->GetBulletin(b->Reference());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Title(), b->Title());
    EXPECT_EQ(back->Category(), 302);
    EXPECT_EQ(back->BulletinType(), btTemplate);
    EXPECT_FLOAT_EQ(back->BulletinTime(), 7.25f);
    EXPECT_EQ(back->RecordHDReference(), QStringLiteral("8008"));
    EXPECT_FLOAT_EQ(back->MaxRecordingLength(), 99.5f);
    EXPECT_EQ(back->PostRecordingTasks(), QStringLiteral("victor tasks"));
    EXPECT_TRUE(back->ImportAdverts());
    EXPECT_EQ(back->StationDatabase(), QStringLiteral("whiskey station"));
    EXPECT_EQ(back->PadList(), QStringLiteral("xray pads"));
    EXPECT_EQ(back->PadPauses(), 3);
    EXPECT_EQ(back->UsedCount(), 17);
    EXPECT_EQ(back->UsedHistory(), QStringLiteral("yankee history"));
    EXPECT_TRUE(back->Locked());
    ASSERT_EQ(back->NumberItems(), 3);
    EXPECT_TRUE(back->ZezeItem(1)->Locked());
    // The cast checks that the loaded item is a story again, not just that its kind number
    // matches.
    const auto* amended = dynamic_cast<const cZezeStory*>(back->ZezeItem(1).get());
    ASSERT_TRUE(amended);
    EXPECT_EQ(amended->BulletinAmends(), QStringLiteral("zulu amends"));
    const auto* ad = dynamic_cast<const cZezeAdvert*>(back->ZezeItem(3).get());
    ASSERT_TRUE(ad);
    EXPECT_FLOAT_EQ(ad->ReferenceTime(), 61.5f);
    EXPECT_FLOAT_EQ(ad->AudioDuration(), 30.25f);
}

// Runs every column test once for each database backend.
ZEZE_INSTANTIATE_BACKEND_TEST(Columns);

} // namespace
