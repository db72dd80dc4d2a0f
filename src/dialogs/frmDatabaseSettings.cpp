/*
 * Builds and runs the database settings dialog: nine tabs of widgets, most of them tied to a
 * setting key by bind(), which records how to read the widget's shown value and how to write that
 * value into a cZezeDBSettings. DisplaySettings must run before the dialog is shown: it makes an
 * original and an edited copy of each category list and copies of the send-to locations, then
 * fill() loads every widget and records each binding's shown value as its loaded value. Category
 * lists are changed only in the edited copies, through addNode, nodeDetails and deleteNode with
 * frmCategoryDetails. On OK, checksPass validates the input. store() then rereads the stored
 * settings, applies only the bindings whose shown value differs from the loaded one, writes them,
 * and saves the category lists, plus the send-to set if it was changed. Cancel writes nothing,
 * because all editing works on copies.
 */
#include "dialogs/frmDatabaseSettings.h"

#include "components/directory/clsCategories.h"
#include "components/playout/DatabaseInfo.h"
#include "components/playout/clsPlayoutSysAudio.h"
#include "controls/common/widgets/CategoryIcons.h"
#include "core/Log.h"
#include "core/PasswordCodec.h"
#include "core/UiServices.h"
#include "db/DatabaseOpening.h"
#include "db/SoundExRecomputeJob.h"
#include "db/cZezeDB.h"
#include "db/cZezeDBSettings.h"
#include "dialogs/CategoryListSaver.h"
#include "dialogs/OleColour.h"
#include "dialogs/frmAudioFormat.h"
#include "dialogs/frmCategoryDetails.h"
#include "dialogs/frmListStrings.h"
#include "dialogs/frmProgress.h"
#include "dialogs/frmSendToDetails.h"
#include "model/cAudioFormat.h"
#include "model/cSendTo.h"
#include "publish/cZezeTSW.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeZone>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zeze {

namespace {

constexpr int kNumberRole = Qt::UserRole + 1;          // a tree node's category number
constexpr int kKeyRole = Qt::UserRole + 2;             // a tree node's key ("scat100"); an option's setting key
const int kFontPoints[] = {8, 10, 12, 14, 18, 24, 36}; // HTML sizes 1 to 7 as points

// The enum's value is used directly as the index into m_originalLists and m_editedLists, which
// other code also walks as five entries numbered 0 to 4.
int listIndex(CategoryUsage::List list)
{
    return int(list);
}

// Packs every font field into one string so a binding can compare fonts as a whole. For example,
// Arial, size 3, colour 255, bold only gives "Arial|3|255|1000". The string is used only for
// change detection: the store function ignores it and copies the member font instead.
QString fontText(const cStoryFont& f)
{
    return QStringLiteral("%1|%2|%3|%4%5%6%7")
        .arg(f.Name())
        .arg(f.Size())
        .arg(f.Colour())
        .arg(int(f.Bold()))
        .arg(int(f.Italic()))
        .arg(int(f.Underline()))
        .arg(int(f.StrikeThru()));
}

// Label text for a font, such as "Arial, size 3, bold, italic". Styles that are off are left out.
QString fontDescription(const cStoryFont& f)
{
    QStringList parts{f.Name(), QStringLiteral("size %1").arg(f.Size())};
    if (f.Bold())
        parts << QStringLiteral("bold");
    if (f.Italic())
        parts << QStringLiteral("italic");
    if (f.Underline())
        parts << QStringLiteral("underline");
    if (f.StrikeThru())
        parts << QStringLiteral("strike-through");
    return parts.join(QStringLiteral(", "));
}

QFont qfontOf(const cStoryFont& f)
{
    QFont font(f.Name());
    // The HTML size is clamped to 1..7 before it indexes the table, so a stored size of 0 shows as
    // 8 points and a size of 9 shows as 36, and the lookup never reads past either end.
    font.setPointSize(kFontPoints[qBound(1, f.Size(), 7) - 1]);
    font.setBold(f.Bold());
    font.setItalic(f.Italic());
    font.setUnderline(f.Underline());
    font.setStrikeOut(f.StrikeThru());
    return font;
}

// The validator bounds what can be typed, but the text can still be left empty or partly typed.
// For that reason every store function and checksPass parse the text again with an ok flag rather
// than trusting it.
QLineEdit* numberField(QWidget* parent, const QString& name, int low, int high)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setValidator(new QIntValidator(low, high, e));
    e->setMaximumWidth(90);
    return e;
}

QLineEdit* textField(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// Buttons are not auto-default, so pressing Enter in a field triggers OK, the dialog's one default
// button, rather than whichever button last had focus.
QPushButton* button(QWidget* parent, const QString& name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QCheckBox* check(QWidget* parent, const QString& name, const QString& text)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    return c;
}

// A form row whose label's mnemonic moves to the field.
void addRow(QFormLayout* form, const QString& text, QWidget* field, QLayout* row = nullptr)
{
    auto* label = new QLabel(text);
    // The buddy is the field even when a whole row layout is added, so the label's mnemonic
    // focuses the text box and not the button or check box beside it.
    label->setBuddy(field);
    if (row)
        form->addRow(label, row);
    else
        form->addRow(label, field);
}

// With stretch on, the trailing space pushes the widgets to the left. Rows that should fill the
// width pass false.
QHBoxLayout* rowOf(std::initializer_list<QWidget*> widgets, bool stretch = true)
{
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets)
        row->addWidget(w);
    if (stretch)
        row->addStretch();
    return row;
}

// Surrounding spaces are ignored. Empty or non-numeric text sets *ok to false and returns 0, which
// is why callers test ok as well as the range.
int numberIn(const QLineEdit* e, bool* ok)
{
    return e->text().trimmed().toInt(ok);
}

} // namespace

// The widgets of one category list.
struct frmDatabaseSettings::ListUi {
    // Selects which original and edited copy in the two list arrays this UI works on.
    CategoryUsage::List list;
    // The widget that outside callers pass to uiOf and the button getters. For priorities this is
    // the grid, because that list has no tree.
    QWidget* view = nullptr; // the tree (or the priorities grid)
    // Null for the priorities list. Methods branch on this pointer to choose between tree handling
    // and grid handling.
    QTreeWidget* tree = nullptr;
    QPushButton* add = nullptr;
    QPushButton* details = nullptr;
    QPushButton* remove = nullptr;
    // Prepended to item numbers to form tree keys, for example "scat" and 100 make "scat100". The
    // root's key uses 0.
    QString prefix;
    // The description an added node starts with before frmCategoryDetails opens on it.
    QString newName;
};

frmDatabaseSettings::frmDatabaseSettings(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDatabaseSettings"));
    setWindowTitle(QStringLiteral("Zeze Database Settings"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);

    // The tab builders run in this order, which is also the tab order. buildCategoriesTab must run
    // before buildPrioritiesTab, because the first three entries of m_lists are taken as the
    // story, audio and bulletin trees. Every bind() call happens in these builders, so the binding
    // list is complete before fill() records the loaded values.
    tabSettings = new QTabWidget(this);
    tabSettings->setObjectName(QStringLiteral("tabSettings"));
    buildOptionsTab();
    buildStoriesTab();
    buildEmailTab();
    buildPublishingTab();
    buildFeedTab();
    buildCategoriesTab();
    buildPrioritiesTab();
    buildSendToTab();
    buildStationTab();

    cmdOK = new QPushButton(tr("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    // Cancel goes straight to reject(). Nothing has been written, because category and send-to
    // edits live in copies and settings are written only from store().
    cmdCancel = button(this, QStringLiteral("cmdCancel"), tr("Cancel"));
    connect(cmdOK, &QPushButton::clicked, this, &frmDatabaseSettings::okPressed);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabSettings);
    layout->addLayout(buttons);
    resize(860, 640);
}

frmDatabaseSettings::~frmDatabaseSettings() = default;

// ---- Building ----------------------------------------------------------------------

void frmDatabaseSettings::bind(const QString& key, std::function<QVariant()> shown,
                               std::function<void(cZezeDBSettings&, const QVariant&)> store, bool afterWrite)
{
    // loaded starts as a null QVariant and is set by fill(). Bindings with afterWrite are stored
    // only after WriteSettings has succeeded, for keys that are written to the database directly.
    m_bindings.push_back({key, std::move(shown), std::move(store), afterWrite, QVariant()});
}

void frmDatabaseSettings::buildOptionsTab()
{
    auto* page = new QWidget;
    listAudioSettings = new QTreeWidget(page);
    listAudioSettings->setObjectName(QStringLiteral("listAudioSettings"));
    listAudioSettings->setHeaderHidden(true);
    listAudioSettings->setRootIsDecorated(false);
    listAudioSettings->setUniformRowHeights(true);
    listAudioSettings->setTextElideMode(Qt::ElideNone);

    using S = cZezeDBSettings;
    // One check-box option: its caption, its setting key, and a getter and setter on the settings
    // object. The getter also drives fillOptions.
    struct Opt {
        const char* caption;
        const char* key;
        std::function<bool(S&)> get;
        std::function<void(S&, bool)> set;
    };
// Expands to a getter calling s.Name() and a setter calling s.setName(v), so each option line
// names its accessor only once.
#define ZEZE_OPT(caption, key, Name)                                                                                   \
    {                                                                                                                  \
        caption, key, [](S& s) { return s.Name(); }, [](S& s, bool v) { s.set##Name(v); }                              \
    }
// The same as ZEZE_OPT, but it reads and assigns a plain field of the TSW block instead of calling
// accessors.
#define ZEZE_TSW(caption, key, Field)                                                                                  \
    {                                                                                                                  \
        caption, key, [](S& s) { return s.TSW().Field; }, [](S& s, bool v) { s.TSW().Field = v; }                      \
    }
    const QList<QPair<const char*, QList<Opt>>> groups = {
        {"Warn when saving a story if:",
         {ZEZE_OPT("The Title has been changed, but not the Web Title.", "Stories.WarnTitleNotWebTitleChanged",
                   WarnTitleNotWebTitleChanged),
          ZEZE_OPT("The main body has been changed, but not the Web Body.", "Stories.WarnBodyNotWebBodyChanged",
                   WarnBodyNotWebBodyChanged),
          ZEZE_OPT("There is no main Story Body.", "Stories.WarnNoBody", WarnNoBody),
          ZEZE_OPT("There is no Out Cue entered.", "Stories.WarnNoAudioOutCue", WarnNoAudioOutCue),
          ZEZE_OPT("There is no Web Story Title.", "Stories.WarnNoWebTitle", WarnNoWebTitle),
          ZEZE_OPT("There is no Web Story Sub Title.", "Stories.WarnNoWebSubTitle", WarnNoWebSubTitle),
          ZEZE_OPT("There is no Web Story Body.", "Stories.WarnNoWebBody", WarnNoWebBody),
          ZEZE_OPT("There is no Web Story Body (Short Summary).", "Stories.WarnNoWebShortBody", WarnNoWebShortBody)}},
        {"Save Stories with 'SoundEx' information to help searching with misspelt words:",
         {ZEZE_OPT("For the main Story Title.", "Stories.SoundExTitle", SoundExTitle),
          ZEZE_OPT("For the main Story Body.", "Stories.SoundExBody", SoundExBody),
          ZEZE_OPT("For the Web Story Title.", "Stories.SoundExWebTitle", SoundExWebTitle),
          ZEZE_OPT("For the Web Story Sub Title.", "Stories.SoundExWebSubTitle", SoundExWebSubTitle),
          ZEZE_OPT("For the Web Story Body.", "Stories.SoundExWebBody", SoundExWebBody),
          ZEZE_OPT("For the Web Story Body (Short Summary).", "Stories.SoundExWebBodyShort", SoundExWebBodyShort),
          ZEZE_OPT("For the Story Notes.", "Stories.SoundExNotes", SoundExNotes)}},
        {"When saving a story:",
         {ZEZE_OPT("Remove empty paragraphs at the start and end of the main and internet bodies.",
                   "Stories.StripEmptyEdgeParagraphs", StripEmptyEdgeParagraphs),
          ZEZE_OPT("Automatically update its carts that are in the range below with the story's information",
                   "Audio.UpdateAudioWithStoryDetails", UpdateAudioWithStoryDetails)}},
        {"When Opening a story:",
         {ZEZE_OPT("Warn user when Stories have audio that is in the Capture Range", "Audio.WarnForAudioInCaptureRange",
                   WarnForAudioInCaptureRange)}},
        {"When deleting a story:",
         {ZEZE_OPT("Delete any carts in the range below associated with that story (and only that story)",
                   "Audio.DeleteStoryAudio", DeleteStoryAudio)}},
        {"When creating, moving or deleting an Audio Cart:",
         {ZEZE_OPT("Add the item to the Audio database, or change/remove the link to that cart from any stories that "
                   "use it",
                   "Audio.UpdateStoriesWithAudioChanges", UpdateStoriesWithAudioChanges)}},
        {"When Recording/Importing new Audio:",
         {ZEZE_OPT("Always create a waveform preview file.", "Audio.AlwaysCreatePeakFiles", AlwaysCreatePeakFiles)}},
        {"audioBoom Options:",
         {ZEZE_OPT("Allow stories to be posted to audioBoom", "AudioBoo.Enabled", AudioBooEnabled)}},
        {"Facebook Options:",
         {ZEZE_OPT("Allow stories to be posted to Facebook", "Facebook.Enabled", FacebookEnabled)}},
        {"Warn when Publishing a story if:",
         {ZEZE_TSW("There is no Web Story Title.", "TSW.WarnIfMissingWebTitle", WarnIfMissingWebTitle),
          ZEZE_TSW("There is no Web Story Sub Title.", "TSW.WarnIfMissingWebSubTitle", WarnIfMissingWebSubTitle),
          ZEZE_TSW("There is no Web Story Body.", "TSW.WarnIfMissingWebBody", WarnIfMissingWebBody),
          ZEZE_TSW("There is no Web Story Body (Short Summary).", "TSW.WarnIfMissingShortWebBody",
                   WarnIfMissingShortWebBody)}},
        {"When Publishing a story:",
         {ZEZE_TSW("Keep scripts in the web bodies (embedded players and widgets); titles never keep them.",
                   "TSW.AllowScriptsInBodies", AllowScriptsInBodies)}},
        {"Advanced Settings:",
         {{"Prompt the user to reload Database Settings when changed on another computer.",
           "Settings.ReloadSettingsPrompt", [](S& s) { return s.ReloadSettingsPrompt(); },
           [](S& s, bool v) { s.setReloadSettingsPrompt(v); }}}},
    };
#undef ZEZE_OPT
#undef ZEZE_TSW
    // Each group becomes a bold top-level item, and its options become checkable children that
    // carry their key in kKeyRole.
    for (const auto& [group, options] : groups) {
        auto* g = new QTreeWidgetItem(listAudioSettings, {QString::fromLatin1(group)});
        QFont bold = g->font(0);
        bold.setBold(true);
        g->setFont(0, bold);
        // Group headers are enabled only, so they can be neither checked nor selected, and they
        // hold no key.
        g->setFlags(Qt::ItemIsEnabled);
        for (const Opt& o : options) {
            auto* item = new QTreeWidgetItem(g, {QString::fromLatin1(o.caption)});
            const QString key = QString::fromLatin1(o.key);
            item->setData(0, kKeyRole, key);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
            // The setter is copied out of the Opt, because the groups list is a local that is
            // destroyed when this builder returns, while the store lambda lives on in m_bindings.
            auto set = o.set;
            // fillOptions looks the key up here to tick the item from the current settings. A key
            // that is missing here shows as unchecked.
            m_optionGet.insert(key, o.get);
            // The reload prompt is read and written in the table itself, not through WriteSettings.
            const bool live = key == QLatin1String("Settings.ReloadSettingsPrompt");
            // The shown value is a bool from the check state, so a binding counts as changed only
            // when the tick differs from the state fill() left.
            bind(
                key, [item] { return item->checkState(0) == Qt::Checked; },
                [set](S& s, const QVariant& v) { set(s, v.toBool()); }, live);
        }
        // An extra line that shows the capture cart range as text. It has no binding and is not
        // checkable, so OptionKeys skips it, and fillOptions writes its text instead of a check
        // state.
        if (QString::fromLatin1(group) == QLatin1String("When Opening a story:")) {
            auto* range = new QTreeWidgetItem(g, {QString()});
            range->setData(0, kKeyRole, QStringLiteral("CaptureRange"));
            range->setFlags(Qt::ItemIsEnabled);
        }
    }
    listAudioSettings->expandAll();

    auto* ranges = new QGroupBox(tr("Cart ranges"), page);
    // 99999 is only the starting upper bound. DisplaySettings lowers each validator's top to the
    // highest cart once the database is known.
    txtUpdateCartRangeStart = numberField(ranges, QStringLiteral("txtUpdateCartRangeStart"), 1, 99999);
    txtUpdateCartRangeEnd = numberField(ranges, QStringLiteral("txtUpdateCartRangeEnd"), 1, 99999);
    txtArchiveAudioStart = numberField(ranges, QStringLiteral("txtArchiveAudioStart"), 1, 99999);
    txtArchiveAudioEnd = numberField(ranges, QStringLiteral("txtArchiveAudioEnd"), 1, 99999);
    auto* grid = new QGridLayout(ranges);
    auto* updateLabel = new QLabel(tr("&Update and delete carts from"), ranges);
    updateLabel->setBuddy(txtUpdateCartRangeStart);
    auto* archiveLabel = new QLabel(tr("&Archive audio to carts from"), ranges);
    archiveLabel->setBuddy(txtArchiveAudioStart);
    grid->addWidget(updateLabel, 0, 0);
    grid->addWidget(txtUpdateCartRangeStart, 0, 1);
    grid->addWidget(new QLabel(tr("to"), ranges), 0, 2);
    grid->addWidget(txtUpdateCartRangeEnd, 0, 3);
    grid->addWidget(archiveLabel, 1, 0);
    grid->addWidget(txtArchiveAudioStart, 1, 1);
    grid->addWidget(new QLabel(tr("to"), ranges), 1, 2);
    grid->addWidget(txtArchiveAudioEnd, 1, 3);
    grid->setColumnStretch(4, 1);
    // Wraps an integer setter so that text which does not parse leaves the setting unchanged. For
    // example, an empty field gives ok false and the setter is not called.
    auto intStore = [](std::function<void(cZezeDBSettings&, qint32)> set) {
        return [set](cZezeDBSettings& s, const QVariant& v) {
            bool ok = false;
            const int n = v.toString().trimmed().toInt(&ok);
            if (ok)
                set(s, n);
        };
    };
    // The shown value is the raw text, so retyping the same number counts as no change.
    bind(
        QStringLiteral("Audio.AlterAudioRangeStart"), [this] { return txtUpdateCartRangeStart->text(); },
        intStore([](cZezeDBSettings& s, qint32 n) { s.setAlterAudioRangeStart(n); }));
    bind(
        QStringLiteral("Audio.AlterAudioRangeEnd"), [this] { return txtUpdateCartRangeEnd->text(); },
        intStore([](cZezeDBSettings& s, qint32 n) { s.setAlterAudioRangeEnd(n); }));
    bind(
        QStringLiteral("Audio.ArchiveRangeStart"), [this] { return txtArchiveAudioStart->text(); },
        intStore([](cZezeDBSettings& s, qint32 n) { s.setArchiveAudioRangeStart(n); }));
    bind(
        QStringLiteral("Audio.ArchiveRangeEnd"), [this] { return txtArchiveAudioEnd->text(); },
        intStore([](cZezeDBSettings& s, qint32 n) { s.setArchiveAudioRangeEnd(n); }));

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(listAudioSettings, 1);
    layout->addWidget(ranges);
    tabSettings->addTab(page, tr("&Options"));
}

void frmDatabaseSettings::buildStoriesTab()
{
    auto* page = new QWidget;
    auto* fonts = new QGroupBox(tr("Story text"), page);
    cmdTextNormalFont = button(fonts, QStringLiteral("cmdTextNormalFont"), tr("&Normal Font..."));
    cmdTextNormalColour = button(fonts, QStringLiteral("cmdTextNormalColour"), tr("Co&lour..."));
    lblTextNormalFont = new QLabel(fonts);
    lblTextNormalFont->setObjectName(QStringLiteral("lblTextNormalFont"));
    cmdTextHighlightFont = button(fonts, QStringLiteral("cmdTextHighlightFont"), tr("&Highlight Font..."));
    cmdTextHighlightColour = button(fonts, QStringLiteral("cmdTextHighlightColour"), tr("Colou&r..."));
    lblTextHighlightFont = new QLabel(fonts);
    lblTextHighlightFont->setObjectName(QStringLiteral("lblTextHighlightFont"));
    cmdEditHighlightList = button(fonts, QStringLiteral("cmdEditHighlightList"), tr("Highlight &Words..."));
    lblHighlightWords = new QLabel(fonts);
    lblHighlightWords->setObjectName(QStringLiteral("lblHighlightWords"));
    lblHighlightWords->setWordWrap(true);
    txtReadWordsPerMinute = numberField(fonts, QStringLiteral("txtReadWordsPerMinute"), 1, 1000);
    auto* grid = new QGridLayout(fonts);
    grid->addWidget(cmdTextNormalFont, 0, 0);
    grid->addWidget(cmdTextNormalColour, 0, 1);
    grid->addWidget(lblTextNormalFont, 0, 2);
    grid->addWidget(cmdTextHighlightFont, 1, 0);
    grid->addWidget(cmdTextHighlightColour, 1, 1);
    grid->addWidget(lblTextHighlightFont, 1, 2);
    grid->addWidget(cmdEditHighlightList, 2, 0);
    grid->addWidget(lblHighlightWords, 2, 1, 1, 2);
    auto* wpmLabel = new QLabel(tr("Reading speed (words per &minute):"), fonts);
    wpmLabel->setBuddy(txtReadWordsPerMinute);
    grid->addWidget(wpmLabel, 3, 0, 1, 2);
    grid->addWidget(txtReadWordsPerMinute, 3, 2, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);
    // The member fonts are passed by reference. chooseFont edits them in place, and the
    // Stories.Normal* and Stories.HighLight* bindings then see the new fontText.
    connect(cmdTextNormalFont, &QPushButton::clicked, this, [this] { chooseFont(m_bodyFont); });
    connect(cmdTextHighlightFont, &QPushButton::clicked, this, [this] { chooseFont(m_highlightFont); });
    connect(cmdTextNormalColour, &QPushButton::clicked, this, [this] { chooseFontColour(m_bodyFont); });
    connect(cmdTextHighlightColour, &QPushButton::clicked, this, [this] { chooseFontColour(m_highlightFont); });
    connect(cmdEditHighlightList, &QPushButton::clicked, this, &frmDatabaseSettings::editHighlightWords);
    // The key here is only a label for the trace and for matching bindings. The store function
    // ignores v and assigns the whole member font.
    bind(
        QStringLiteral("Stories.Normal*"), [this] { return fontText(m_bodyFont); },
        [this](cZezeDBSettings& s, const QVariant&) { s.StoryBodyFont() = m_bodyFont; });
    bind(
        QStringLiteral("Stories.HighLight*"), [this] { return fontText(m_highlightFont); },
        [this](cZezeDBSettings& s, const QVariant&) { s.StoryHighlightFont() = m_highlightFont; });
    // The words are compared and stored as one "|"-joined string, so both a changed order and a
    // changed word count as a change.
    bind(
        QStringLiteral("Stories.HighlightWords"), [this] { return m_highlightWords.join(QLatin1Char('|')); },
        [](cZezeDBSettings& s, const QVariant& v) { s.setHighlightWords(v.toString()); });
    bind(
        QStringLiteral("Stories.ReadWordsPerMinute"), [this] { return txtReadWordsPerMinute->text(); },
        [](cZezeDBSettings& s, const QVariant& v) {
            bool ok = false;
            // Zero, negative or unparsed values are dropped. The validator's range of 1..1000 fits
            // in the 16-bit setter.
            const int n = v.toString().toInt(&ok);
            if (ok && n > 0)
                s.setReadWordsPerMinute(qint16(n));
        });

    auto* images = new QGroupBox(tr("Images"), page);
    chkDisplayImages = check(images, QStringLiteral("chkDisplayImages"), tr("&Display the images panel"));
    chkMaxNumberImages = check(images, QStringLiteral("chkMaxNumberImages"), tr("Li&mit the images of a story to"));
    txtImagesMax = numberField(images, QStringLiteral("txtImagesMax"), 0, 999);
    chkRestrictImageSize = check(images, QStringLiteral("chkRestrictImageSize"), tr("&Resize images to"));
    txtImageWidth = numberField(images, QStringLiteral("txtImageWidth"), 0, 20000);
    txtImageHeight = numberField(images, QStringLiteral("txtImageHeight"), 0, 20000);
    cmdImageBackcolour = button(images, QStringLiteral("cmdImageBackcolour"), tr("&Background Colour..."));
    picImageBackcolour = new QFrame(images);
    picImageBackcolour->setObjectName(QStringLiteral("picImageBackcolour"));
    picImageBackcolour->setFrameShape(QFrame::Box);
    picImageBackcolour->setFixedSize(48, 22);
    picImageBackcolour->setAutoFillBackground(true);
    auto* ig = new QGridLayout(images);
    ig->addWidget(chkDisplayImages, 0, 0, 1, 4);
    ig->addWidget(chkMaxNumberImages, 1, 0);
    ig->addWidget(txtImagesMax, 1, 1);
    ig->addWidget(new QLabel(tr("images"), images), 1, 2);
    ig->addWidget(chkRestrictImageSize, 2, 0);
    ig->addWidget(txtImageWidth, 2, 1);
    ig->addWidget(new QLabel(tr("by"), images), 2, 2);
    ig->addWidget(txtImageHeight, 2, 3);
    ig->addWidget(new QLabel(tr("pixels"), images), 2, 4);
    ig->addWidget(cmdImageBackcolour, 3, 0);
    ig->addWidget(picImageBackcolour, 3, 1);
    ig->setColumnStretch(5, 1);
    connect(cmdImageBackcolour, &QPushButton::clicked, this, &frmDatabaseSettings::chooseImageColour);
    for (QCheckBox* c : {chkMaxNumberImages, chkRestrictImageSize})
        connect(c, &QCheckBox::toggled, this, &frmDatabaseSettings::enableControls);
    bind(
        QStringLiteral("Stories.DisplayImagesPanel"), [this] { return chkDisplayImages->isChecked(); },
        [](cZezeDBSettings& s, const QVariant& v) { s.setDisplayImagesPanel(v.toBool()); });
    // "No limit" is kept as 0 images, as the limit's check box has no key of its own.
    bind(
        QStringLiteral("Stories.MaxImages"),
        [this] { return chkMaxNumberImages->isChecked() ? txtImagesMax->text().trimmed() : QStringLiteral("0"); },
        [](cZezeDBSettings& s, const QVariant& v) {
            bool ok = false;
            const int n = v.toString().toInt(&ok);
            // Clamped to 0..999 before the 16-bit cast, so a value can never wrap.
            if (ok)
                s.setMaxImages(qint16(qBound(0, n, 999)));
        });
    bind(
        QStringLiteral("Stories.FixedImageSize"), [this] { return chkRestrictImageSize->isChecked(); },
        [](cZezeDBSettings& s, const QVariant& v) { s.setFixedImageSize(v.toBool()); });
    bind(
        QStringLiteral("Stories.ImageWidth"), [this] { return txtImageWidth->text().trimmed(); },
        [](cZezeDBSettings& s, const QVariant& v) {
            bool ok = false;
            const int n = v.toString().toInt(&ok);
            if (ok)
                s.setImageWidth(n);
        });
    bind(
        QStringLiteral("Stories.ImageHeight"), [this] { return txtImageHeight->text().trimmed(); },
        [](cZezeDBSettings& s, const QVariant& v) {
            bool ok = false;
            const int n = v.toString().toInt(&ok);
            if (ok)
                s.setImageHeight(n);
        });
    // The shown value is the member colour that chooseImageColour sets, not anything read from a
    // widget.
    bind(
        QStringLiteral("Stories.ImageBackColour"), [this] { return m_imageBackColour; },
        [](cZezeDBSettings& s, const QVariant& v) { s.setImageBackColour(v.toInt()); });

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(fonts);
    layout->addWidget(images);
    layout->addStretch();
    tabSettings->addTab(page, tr("&Stories"));
}

void frmDatabaseSettings::buildEmailTab()
{
    auto* page = new QWidget;
    auto* email = new QGroupBox(tr("E-mail"), page);
    chkEnableEmail = check(email, QStringLiteral("chkEnableEmail"), tr("&Enable e-mail"));
    txtEmailServer = textField(email, QStringLiteral("txtEmailServer"));
    chkEmailLogin = check(email, QStringLiteral("chkEmailLogin"), tr("The server requires a &login"));
    txtEmailUsername = textField(email, QStringLiteral("txtEmailUsername"));
    txtEmailPassword = textField(email, QStringLiteral("txtEmailPassword"));
    txtEmailPassword->setEchoMode(QLineEdit::Password);
    // Enabled only when a password is stored (see showPasswordState). store() honours it only
    // while it is both enabled and checked.
    chkClearEmailPassword = check(email, QStringLiteral("chkClearEmailPassword"), tr("Clea&r the stored password"));
    auto* ef = new QFormLayout(email);
    ef->addRow(chkEnableEmail);
    addRow(ef, tr("SMTP &server:"), txtEmailServer);
    ef->addRow(chkEmailLogin);
    addRow(ef, tr("&User name:"), txtEmailUsername);
    // The two password fields have no binding. They always open empty, and store() reads them
    // directly: typed text replaces the password, the Clear box removes it, and an empty field
    // keeps it.
    addRow(ef, tr("&Password:"), txtEmailPassword, rowOf({txtEmailPassword, chkClearEmailPassword}, false));
    bind(
        QStringLiteral("Email.Enabled"), [this] { return chkEnableEmail->isChecked(); },
        [](cZezeDBSettings& s, const QVariant& v) { s.setEmailEnabled(v.toBool()); });
    bind(
        QStringLiteral("Email.Server"), [this] { return txtEmailServer->text().trimmed(); },
        [](cZezeDBSettings& s, const QVariant& v) { s.setEmailServer(v.toString()); });
    bind(
        QStringLiteral("Email.ServerLogin"), [this] { return chkEmailLogin->isChecked(); },
        [](cZezeDBSettings& s, const QVariant& v) { s.setEmailServerLogin(v.toBool()); });
    bind(
        QStringLiteral("Email.UserName"), [this] { return txtEmailUsername->text().trimmed(); },
        [](cZezeDBSettings& s, const QVariant& v) { s.setEmailUserName(v.toString()); });

    auto* twitter = new QGroupBox(tr("Twitter"), page);
    chkTwitter = check(twitter, QStringLiteral("chkTwitter"), tr("Enable &Twitter"));
    txtTwitterUsername = textField(twitter, QStringLiteral("txtTwitterUsername"));
    txtTwitterPrefix = textField(twitter, QStringLiteral("txtTwitterPrefix"));
    txtTwitterSuffix = textField(twitter, QStringLiteral("txtTwitterSuffix"));
    cmdTwitterInfo = button(twitter, QStringLiteral("cmdTwitterInfo"), tr("&Tags..."));
    comboTwitterPostField = new QComboBox(twitter);
    comboTwitterPostField->setObjectName(QStringLiteral("comboTwitterPostField"));
    // The item data, 0 to 2, is what the post-field setting stores. fill() adds an extra "Field n"
    // item for any other stored value, so that value is kept until the user picks another.
    comboTwitterPostField->addItem(tr("Story Title"), 0);
    comboTwitterPostField->addItem(tr("Web Title"), 1);
    comboTwitterPostField->addItem(tr("Web Body (Short Summary)"), 2);
    auto* tf = new QFormLayout(twitter);
    tf->addRow(chkTwitter);
    addRow(tf, tr("User &name:"), txtTwitterUsername);
    addRow(tf, tr("Tweet &prefix:"), txtTwitterPrefix, rowOf({txtTwitterPrefix, cmdTwitterInfo}, false));
    addRow(tf, tr("Tweet s&uffix:"), txtTwitterSuffix);
    addRow(tf, tr("Post the story's:"), comboTwitterPostField);
    connect(cmdTwitterInfo, &QPushButton::clicked, this, &frmDatabaseSettings::twitterInfo);
    bind(
        QStringLiteral("Twitter.Enabled"), [this] { return chkTwitter->isChecked(); },
        [](cZezeDBSettings& s, const QVariant& v) { s.setTwitterEnabled(v.toBool()); });
    bind(
        QStringLiteral("Twitter.Username"), [this] { return txtTwitterUsername->text().trimmed(); },
        [](cZezeDBSettings& s, const QVariant& v) { s.setTwitterUsername(v.toString()); });
    bind(
        QStringLiteral("Twitter.Prefix"), [this] { return txtTwitterPrefix->text(); },
        [](cZezeDBSettings& s, const QVariant& v) { s.setTwitterPrefix(v.toString()); });
    bind(
        QStringLiteral("Twitter.Suffix"), [this] { return txtTwitterSuffix->text(); },
        [](cZezeDBSettings& s, const QVariant& v) { s.setTwitterSuffix(v.toString()); });
    bind(
        QStringLiteral("Twitter.PostField"), [this] { return comboTwitterPostField->currentData(); },
        [](cZezeDBSettings& s, const QVariant& v) { s.setTwitterPostField(qint16(v.toInt())); });

    for (QCheckBox* c : {chkEnableEmail, chkEmailLogin, chkTwitter})
        connect(c, &QCheckBox::toggled, this, &frmDatabaseSettings::enableControls);
    // Ticking Clear disables the matching password field through enableControls, so a new password
    // cannot be typed while a removal is pending.
    connect(chkClearEmailPassword, &QCheckBox::toggled, this, &frmDatabaseSettings::enableControls);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(email);
    layout->addWidget(twitter);
    layout->addStretch();
    tabSettings->addTab(page, tr("&E-mail && Twitter"));
}

void frmDatabaseSettings::buildPublishingTab()
{
    // Taller than the others: it scrolls rather than crowding.
    auto* page = new QWidget;
    chkEnableTSW = check(page, QStringLiteral("chkEnableTSW"), tr("&Publish stories and bulletins to a web site"));

    auto* where = new QGroupBox(tr("Destination"), page);
    comboOCPUploadType = new QComboBox(where);
    comboOCPUploadType->setObjectName(QStringLiteral("comboOCPUploadType"));
    // The item data holds the destination type value. The binding and enableControls both read it
    // with currentData().
    comboOCPUploadType->addItem(QStringLiteral("ftp://"), int(sotftp));
    comboOCPUploadType->addItem(QStringLiteral("file:"), int(sotfile));
    txtOCPDestination = textField(where, QStringLiteral("txtOCPDestination"));
    cmdOCPBrowseDestination = button(where, QStringLiteral("cmdOCPBrowseDestination"), tr("&Browse..."));
    txtOCPPortNumber = numberField(where, QStringLiteral("txtOCPPortNumber"), 0, 65535);
    txtOCPUsername = textField(where, QStringLiteral("txtOCPUsername"));
    txtOCPPassword = textField(where, QStringLiteral("txtOCPPassword"));
    txtOCPPassword->setEchoMode(QLineEdit::Password);
    chkClearOCPPassword = check(where, QStringLiteral("chkClearOCPPassword"), tr("Clear the stored pass&word"));
    txtOCPCACertificateFile = textField(where, QStringLiteral("txtOCPCACertificateFile"));
    // The placeholder texts describe to the user what leaving each field empty means. They are not
    // values and are never stored.
    txtOCPCACertificateFile->setPlaceholderText(tr("the system's certificate authorities"));
    txtOCPSSHKnownHostsFile = textField(where, QStringLiteral("txtOCPSSHKnownHostsFile"));
    txtOCPSSHKnownHostsFile->setPlaceholderText(QStringLiteral("~/.ssh/known_hosts"));
    txtOCPSSHPrivateKeyFile = textField(where, QStringLiteral("txtOCPSSHPrivateKeyFile"));
    txtOCPSSHPrivateKeyFile->setPlaceholderText(tr("none: log in with the password"));
    auto* wf = new QFormLayout(where);
    auto* destinationRow = new QHBoxLayout;
    destinationRow->addWidget(comboOCPUploadType);
    destinationRow->addWidget(txtOCPDestination, 1);
    destinationRow->addWidget(cmdOCPBrowseDestination);
    addRow(wf, tr("&Destination:"), txtOCPDestination, destinationRow);
    auto* portLabel = new QLabel(tr("P&ort:"));
    portLabel->setBuddy(txtOCPPortNumber);
    auto* loginRow = new QHBoxLayout;
    loginRow->addWidget(txtOCPUsername, 1);
    loginRow->addWidget(portLabel);
    loginRow->addWidget(txtOCPPortNumber);
    addRow(wf, tr("&User name:"), txtOCPUsername, loginRow);
    addRow(wf, tr("Pass&word:"), txtOCPPassword, rowOf({txtOCPPassword, chkClearOCPPassword}, false));
    addRow(wf, tr("FTPS &CA certificates:"), txtOCPCACertificateFile);
    addRow(wf, tr("SFTP &known hosts:"), txtOCPSSHKnownHostsFile);
    addRow(wf, tr("SFTP private &key:"), txtOCPSSHPrivateKeyFile);
    connect(cmdOCPBrowseDestination, &QPushButton::clicked, this, &frmDatabaseSettings::browseDestination);

    auto* pages = new QGroupBox(tr("Pages"), page);
    // The three template combos are empty here. fillTemplates fills them from the template folder
    // when the dialog is loaded.
    auto templateCombo = [pages](const QString& name) {
        auto* c = new QComboBox(pages);
        c->setObjectName(name);
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        c->setMinimumWidth(170);
        return c;
    };
    comboOCPIndividualStoryTemplate = templateCombo(QStringLiteral("comboOCPIndividualStoryTemplate"));
    comboOCPBulletinStoryTemplate = templateCombo(QStringLiteral("comboOCPBulletinStoryTemplate"));
    comboOCPBulletinListTemplate = templateCombo(QStringLiteral("comboOCPBulletinListTemplate"));
    txtOCPIndividualStoryDestination = textField(pages, QStringLiteral("txtOCPIndividualStoryDestination"));
    txtOCPBulletinStoryDestination = textField(pages, QStringLiteral("txtOCPBulletinStoryDestination"));
    txtOCPBulletinListDestination = textField(pages, QStringLiteral("txtOCPBulletinListDestination"));
    cmdOCPFilenameHelp = button(pages, QStringLiteral("cmdOCPFilenameHelp"), tr("&File names..."));
    txtOCPPublishedBaseLocation = textField(pages, QStringLiteral("txtOCPPublishedBaseLocation"));
    txtOCPPublishNotifyEmailAddress = textField(pages, QStringLiteral("txtOCPPublishNotifyEmailAddress"));
    chkPublishAudio = check(pages, QStringLiteral("chkPublishAudio"), tr("Publish the stories' &audio as"));
    lblPublishAudioFormat = new QLabel(pages);
    lblPublishAudioFormat->setObjectName(QStringLiteral("lblPublishAudioFormat"));
    cmdSelectAudioFormat = button(pages, QStringLiteral("cmdSelectAudioFormat"), tr("Fo&rmat..."));
    chkPublishImages = check(pages, QStringLiteral("chkPublishImages"), tr("Publish the stories' &images"));
    auto* pg = new QGridLayout(pages);
    pg->addWidget(new QLabel(tr("Template"), pages), 0, 1);
    pg->addWidget(new QLabel(tr("Published as"), pages), 0, 2);
    // Each row's label focuses the template combo. The "Published as" name field has no label of
    // its own.
    auto pageRow = [&](int row, const QString& text, QComboBox* combo, QLineEdit* name) {
        auto* label = new QLabel(text, pages);
        label->setBuddy(combo);
        pg->addWidget(label, row, 0);
        pg->addWidget(combo, row, 1);
        pg->addWidget(name, row, 2);
    };
    pageRow(1, tr("S&tory page:"), comboOCPIndividualStoryTemplate, txtOCPIndividualStoryDestination);
    pageRow(2, tr("Bulletin's st&ory pages:"), comboOCPBulletinStoryTemplate, txtOCPBulletinStoryDestination);
    pageRow(3, tr("Bu&lletin page:"), comboOCPBulletinListTemplate, txtOCPBulletinListDestination);
    pg->addWidget(cmdOCPFilenameHelp, 4, 2, Qt::AlignRight);
    auto* baseLabel = new QLabel(tr("Web &site address:"), pages);
    baseLabel->setBuddy(txtOCPPublishedBaseLocation);
    pg->addWidget(baseLabel, 5, 0);
    pg->addWidget(txtOCPPublishedBaseLocation, 5, 1, 1, 2);
    auto* notifyLabel = new QLabel(tr("&Notify by e-mail:"), pages);
    notifyLabel->setBuddy(txtOCPPublishNotifyEmailAddress);
    pg->addWidget(notifyLabel, 6, 0);
    pg->addWidget(txtOCPPublishNotifyEmailAddress, 6, 1, 1, 2);
    pg->addWidget(chkPublishAudio, 7, 0);
    auto* audioRow = new QHBoxLayout;
    audioRow->addWidget(lblPublishAudioFormat, 1);
    audioRow->addWidget(cmdSelectAudioFormat);
    pg->addLayout(audioRow, 7, 1, 1, 2);
    pg->addWidget(chkPublishImages, 8, 0, 1, 3);
    pg->setColumnStretch(2, 1);
    connect(cmdOCPFilenameHelp, &QPushButton::clicked, this, &frmDatabaseSettings::filenameHelp);
    connect(cmdSelectAudioFormat, &QPushButton::clicked, this, &frmDatabaseSettings::choosePublishAudioFormat);
    for (QCheckBox* c : {chkEnableTSW, chkPublishAudio, chkClearOCPPassword})
        connect(c, &QCheckBox::toggled, this, &frmDatabaseSettings::enableControls);
    // The port field and the Browse button depend on the destination type, so a type change must
    // re-run enableControls.
    connect(comboOCPUploadType, &QComboBox::currentIndexChanged, this, &frmDatabaseSettings::enableControls);

    // Binds a text field or a combo to one QString field of the TSW block through a member
    // pointer. Anything that is not a QLineEdit is cast to QComboBox, so only those two widget
    // kinds may be passed. For a combo, the trimmed flag has no effect.
    auto tswText = [this](const char* key, QWidget* w, QString TSWSettings::*field, bool trimmed) {
        auto shown = [w, trimmed]() -> QVariant {
            if (auto* e = qobject_cast<QLineEdit*>(w))
                return trimmed ? e->text().trimmed() : e->text();
            return static_cast<QComboBox*>(w)->currentText();
        };
        bind(QString::fromLatin1(key), shown,
             [field](cZezeDBSettings& s, const QVariant& v) { s.TSW().*field = v.toString(); });
    };
    // Publishing off is kept as no destination: that is what the publisher needs to do nothing.
    bind(
        QStringLiteral("TSW.DestinationLocation"),
        [this] { return chkEnableTSW->isChecked() ? txtOCPDestination->text().trimmed() : QString(); },
        [](cZezeDBSettings& s, const QVariant& v) { s.TSW().DestinationLocation = v.toString(); });
    bind(
        QStringLiteral("TSW.DestinationType"), [this] { return comboOCPUploadType->currentData(); },
        [](cZezeDBSettings& s, const QVariant& v) {
            // Any value other than the file type is stored as the ftp type. This includes the
            // invalid data of a combo with no current item.
            s.TSW().DestinationType = v.toInt() == sotfile ? sotfile : sotftp;
        });
    bind(
        QStringLiteral("TSW.PortNumber"), [this] { return txtOCPPortNumber->text().trimmed(); },
        [](cZezeDBSettings& s, const QVariant& v) {
            bool ok = false;
            // For example, 65535 is stored as the 16-bit value -1. fill() shows it through quint16
            // and gets 65535 back, so every port from 0 to 65535 round-trips.
            const int port = v.toString().toInt(&ok);
            // Stored in 16 bits; the publisher reads it back unsigned.
            if (ok && port >= 0 && port <= 65535)
                s.TSW().Portnumber = qint16(quint16(port));
        });
    // Every TSW text field below is trimmed before it is compared or stored.
    tswText("TSW.UserName", txtOCPUsername, &TSWSettings::Username, true);
    tswText("TSW.CACertificateFile", txtOCPCACertificateFile, &TSWSettings::CACertificateFile, true);
    tswText("TSW.SSHKnownHostsFile", txtOCPSSHKnownHostsFile, &TSWSettings::SSHKnownHostsFile, true);
    tswText("TSW.SSHPrivateKeyFile", txtOCPSSHPrivateKeyFile, &TSWSettings::SSHPrivateKeyFile, true);
    tswText("TSW.IndividualStoryTemplate", comboOCPIndividualStoryTemplate, &TSWSettings::IndividualStoryTemplate,
            true);
    tswText("TSW.IndividualStoryDestination", txtOCPIndividualStoryDestination,
            &TSWSettings::IndividualStoryDestination, true);
    tswText("TSW.BulletinStoryTemplate", comboOCPBulletinStoryTemplate, &TSWSettings::BulletinStoryTemplate, true);
    tswText("TSW.BulletinStoryDestination", txtOCPBulletinStoryDestination, &TSWSettings::BulletinStoryDestination,
            true);
    tswText("TSW.BulletinListTemplate", comboOCPBulletinListTemplate, &TSWSettings::BulletinListTemplate, true);
    tswText("TSW.BulletinListDestination", txtOCPBulletinListDestination, &TSWSettings::BulletinListDestination, true);
    tswText("TSW.PublishedBaseLocation", txtOCPPublishedBaseLocation, &TSWSettings::PublishedBaseLocation, true);
    tswText("TSW.PublishNotifyEmailAddress", txtOCPPublishNotifyEmailAddress, &TSWSettings::PublishNotifyEmailAddress,
            true);
    bind(
        QStringLiteral("TSW.PublishAudio"), [this] { return chkPublishAudio->isChecked(); },
        [](cZezeDBSettings& s, const QVariant& v) { s.TSW().PublishAudio = v.toBool(); });
    bind(
        QStringLiteral("TSW.PublishImages"), [this] { return chkPublishImages->isChecked(); },
        [](cZezeDBSettings& s, const QVariant& v) { s.TSW().PublishImages = v.toBool(); });

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(chkEnableTSW);
    layout->addWidget(where);
    layout->addWidget(pages);
    layout->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scrollPublishing"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    tabSettings->addTab(scroll, tr("&Web Publishing"));
}

void frmDatabaseSettings::buildFeedTab()
{
    auto* page = new QWidget;
    txtRSSDestinationFilename = textField(page, QStringLiteral("txtRSSDestinationFilename"));
    txtRSSTitle = textField(page, QStringLiteral("txtRSSTitle"));
    txtRSSDescription = textField(page, QStringLiteral("txtRSSDescription"));
    txtRSSSiteURL = textField(page, QStringLiteral("txtRSSSiteURL"));
    txtRSSCopyright = textField(page, QStringLiteral("txtRSSCopyright"));
    txtRSSImageURL = textField(page, QStringLiteral("txtRSSImageURL"));
    gridRSSAuthors = new QTableWidget(0, 2, page);
    gridRSSAuthors->setObjectName(QStringLiteral("gridRSSAuthors"));
    gridRSSAuthors->setHorizontalHeaderLabels({tr("Name"), tr("E-mail")});
    gridRSSAuthors->horizontalHeader()->setStretchLastSection(true);
    gridRSSAuthors->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    gridRSSAuthors->verticalHeader()->hide();
    cmdAddRSSAuthor = button(page, QStringLiteral("cmdAddRSSAuthor"), tr("&Add Author"));
    cmdRemoveRSSAuthor = button(page, QStringLiteral("cmdRemoveRSSAuthor"), tr("&Remove Author"));
    // Both cells get items at once, so item(r, c) is never null for an added row, and editing
    // starts in the name cell.
    connect(cmdAddRSSAuthor, &QPushButton::clicked, this, [this] {
        const int row = gridRSSAuthors->rowCount();
        gridRSSAuthors->insertRow(row);
        gridRSSAuthors->setItem(row, 0, new QTableWidgetItem);
        gridRSSAuthors->setItem(row, 1, new QTableWidgetItem);
        gridRSSAuthors->setCurrentCell(row, 0);
        gridRSSAuthors->editItem(gridRSSAuthors->item(row, 0));
    });
    connect(cmdRemoveRSSAuthor, &QPushButton::clicked, this, [this] {
        // Does nothing when no row is current.
        if (gridRSSAuthors->currentRow() >= 0)
            gridRSSAuthors->removeRow(gridRSSAuthors->currentRow());
    });
    auto* form = new QFormLayout;
    addRow(form, tr("Feed &file name:"), txtRSSDestinationFilename);
    addRow(form, tr("&Title:"), txtRSSTitle);
    addRow(form, tr("&Description:"), txtRSSDescription);
    addRow(form, tr("&Site address:"), txtRSSSiteURL);
    addRow(form, tr("&Copyright:"), txtRSSCopyright);
    addRow(form, tr("&Image address:"), txtRSSImageURL);
    auto* authorsLabel = new QLabel(tr("A&uthors:"), page);
    authorsLabel->setBuddy(gridRSSAuthors);
    auto* authorButtons = new QVBoxLayout;
    authorButtons->addWidget(cmdAddRSSAuthor);
    authorButtons->addWidget(cmdRemoveRSSAuthor);
    authorButtons->addStretch();
    auto* authors = new QHBoxLayout;
    authors->addWidget(gridRSSAuthors, 1);
    authors->addLayout(authorButtons);
    form->addRow(authorsLabel, authors);

    auto feedText = [this](const char* key, QLineEdit* e, QString TSWSettings::*field) {
        bind(
            QString::fromLatin1(key), [e] { return e->text().trimmed(); },
            [field](cZezeDBSettings& s, const QVariant& v) { s.TSW().*field = v.toString(); });
    };
    feedText("TSW.RSSDestinationFilename", txtRSSDestinationFilename, &TSWSettings::RSSDestinationFilename);
    feedText("TSW.RSSTitle", txtRSSTitle, &TSWSettings::RSSTitle);
    feedText("TSW.RSSDescription", txtRSSDescription, &TSWSettings::RSSDescription);
    feedText("TSW.RSSSiteURL", txtRSSSiteURL, &TSWSettings::RSSSiteURL);
    feedText("TSW.RSSCopyright", txtRSSCopyright, &TSWSettings::RSSCopyright);
    feedText("TSW.RSSImageURL", txtRSSImageURL, &TSWSettings::RSSImageURL);
    // Names and addresses go "|"-separated, position by position: a "|" inside one would shift the rest.
    auto column = [this](int c) {
        // Rows without a name are skipped in both columns, so names and addresses stay paired by
        // position. For example, rows (Ann, a@x), ("", b@y) and (Bob, "") give the names "Ann|Bob"
        // and the addresses "a@x|".
        QStringList out;
        for (int r = 0; r < gridRSSAuthors->rowCount(); ++r) {
            const QString name = gridRSSAuthors->item(r, 0) ? gridRSSAuthors->item(r, 0)->text().trimmed() : QString();
            const QTableWidgetItem* item = gridRSSAuthors->item(r, c);
            if (!name.isEmpty())
                out << (item ? item->text().trimmed().replace(QLatin1Char('|'), QLatin1Char(' ')) : QString());
        }
        return out.join(QLatin1Char('|'));
    };
    bind(
        QStringLiteral("TSW.RSSAuthorsNames"), [column] { return column(0); },
        [](cZezeDBSettings& s, const QVariant& v) { s.TSW().RSSAuthorsNames = v.toString(); });
    bind(
        QStringLiteral("TSW.RSSAuthorsEmails"), [column] { return column(1); },
        [](cZezeDBSettings& s, const QVariant& v) { s.TSW().RSSAuthorsEmails = v.toString(); });

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    tabSettings->addTab(page, tr("&RSS Feed"));
}

// Builds the group box for a tree-backed list. The ListUi must be heap-owned for as long as the
// dialog lives, because the button lambdas keep a pointer to it.
QWidget* frmDatabaseSettings::listBox(ListUi& ui, const QString& title)
{
    auto* box = new QGroupBox(title);
    ui.tree = new QTreeWidget(box);
    ui.view = ui.tree;
    ui.tree->setHeaderHidden(true);
    ui.tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // Object names are left empty here. The calling builder names the tree and the buttons
    // afterwards.
    ui.add = button(box, QString(), tr("Add"));
    ui.details = button(box, QString(), tr("Details..."));
    ui.remove = button(box, QString(), tr("Delete"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ui.add);
    buttons->addWidget(ui.details);
    buttons->addWidget(ui.remove);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(ui.tree, 1);
    layout->addLayout(buttons);
    // The pointer stays valid after the unique_ptr is moved into m_lists, because moving the
    // unique_ptr does not move the ListUi it owns.
    ListUi* p = &ui;
    connect(ui.add, &QPushButton::clicked, this, [this, p] { addNode(*p); });
    connect(ui.details, &QPushButton::clicked, this, [this, p] { nodeDetails(*p); });
    connect(ui.remove, &QPushButton::clicked, this, [this, p] { deleteNode(*p); });
    connect(ui.tree, &QTreeWidget::itemDoubleClicked, this, [this, p](QTreeWidgetItem* item) {
        // Only items with a parent open the details. The root caption has no parent and stands for
        // no node.
        if (item && item->parent())
            nodeDetails(*p);
    });
    return box;
}

void frmDatabaseSettings::buildCategoriesTab()
{
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    const struct {
        CategoryUsage::List list;
        const char* name;
        const char* title;
        const char* prefix;
    } lists[] = {{CategoryUsage::List::Story, "treeStoryCategories", "S&tory Categories", "scat"},
                 {CategoryUsage::List::Audio, "treeAudioCategories", "A&udio Categories", "acat"},
                 {CategoryUsage::List::Bulletin, "treeBulletinCategories", "&Bulletin Categories", "bcat"}};
    for (const auto& l : lists) {
        // Allocated on the heap so that the address the lambdas keep does not change as m_lists
        // grows.
        auto ui = std::make_unique<ListUi>();
        ui->list = l.list;
        ui->prefix = QString::fromLatin1(l.prefix);
        ui->newName = QStringLiteral("New Category");
        QWidget* box = listBox(*ui, tr(l.title));
        ui->tree->setObjectName(QString::fromLatin1(l.name));
        // Drops the leading "tree", so "treeStoryCategories" gives button names such as
        // cmdAddStoryCategories.
        const QString base = QString::fromLatin1(l.name).mid(4); // "StoryCategories"
        ui->add->setObjectName(QStringLiteral("cmdAdd") + base);
        ui->details->setObjectName(QStringLiteral("cmdDetails") + base);
        ui->remove->setObjectName(QStringLiteral("cmdDelete") + base);
        layout->addWidget(box);
        m_lists.push_back(std::move(ui));
    }
    // These indexes hold only while the three category lists are the first entries pushed into
    // m_lists.
    treeStoryCategories = m_lists[0]->tree;
    treeAudioCategories = m_lists[1]->tree;
    treeBulletinCategories = m_lists[2]->tree;
    tabSettings->addTab(page, tr("&Categories"));
}

void frmDatabaseSettings::buildPrioritiesTab()
{
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);

    // The priorities list has no tree and no prefix. addNode, nodeDetails, deleteNode and
    // selectedNode detect the null tree and use gridPriorities instead.
    auto priorities = std::make_unique<ListUi>();
    priorities->list = CategoryUsage::List::Priority;
    priorities->newName = QStringLiteral("New Priority");
    auto* box = new QGroupBox(tr("Story &Priorities"), page);
    gridPriorities = new QTableWidget(0, 2, box);
    gridPriorities->setObjectName(QStringLiteral("gridPriorities"));
    gridPriorities->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Colour")});
    gridPriorities->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    gridPriorities->verticalHeader()->hide();
    gridPriorities->setIconSize(QSize(40, 14));
    gridPriorities->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridPriorities->setSelectionMode(QAbstractItemView::SingleSelection);
    // Names are edited in place in column 0, and priorityEdited copies each edit into the node.
    // Column 1 has no editable flag, so a double-click there opens the colour chooser instead.
    gridPriorities->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed);
    priorities->view = gridPriorities;
    priorities->add = button(box, QStringLiteral("cmdAddPriority"), tr("Add"));
    priorities->details = button(box, QStringLiteral("cmdDetailsPriority"), tr("Details..."));
    priorities->remove = button(box, QStringLiteral("cmdDeletePriority"), tr("Delete"));
    auto* pb = new QHBoxLayout;
    pb->addWidget(priorities->add);
    pb->addWidget(priorities->details);
    pb->addWidget(priorities->remove);
    pb->addStretch();
    auto* pl = new QVBoxLayout(box);
    pl->addWidget(gridPriorities, 1);
    pl->addLayout(pb);
    ListUi* p = priorities.get();
    connect(p->add, &QPushButton::clicked, this, [this, p] { addNode(*p); });
    connect(p->details, &QPushButton::clicked, this, [this, p] { nodeDetails(*p); });
    connect(p->remove, &QPushButton::clicked, this, [this, p] { deleteNode(*p); });
    connect(gridPriorities, &QTableWidget::cellChanged, this, &frmDatabaseSettings::priorityEdited);
    connect(gridPriorities, &QTableWidget::cellDoubleClicked, this, &frmDatabaseSettings::priorityColour);
    layout->addWidget(box);
    m_lists.push_back(std::move(priorities));

    auto destinations = std::make_unique<ListUi>();
    destinations->list = CategoryUsage::List::Destination;
    destinations->prefix = QStringLiteral("dcat");
    destinations->newName = QStringLiteral("New Destination");
    QWidget* dbox = listBox(*destinations, tr("&Destinations"));
    destinations->tree->setObjectName(QStringLiteral("treeDestinations"));
    destinations->add->setObjectName(QStringLiteral("cmdAddDestination"));
    destinations->details->setObjectName(QStringLiteral("cmdDetailsDestination"));
    destinations->remove->setObjectName(QStringLiteral("cmdDeleteDestination"));
    treeDestinations = destinations->tree;
    layout->addWidget(dbox);
    m_lists.push_back(std::move(destinations));
    tabSettings->addTab(page, tr("&Priorities && Destinations"));
}

void frmDatabaseSettings::buildSendToTab()
{
    auto* page = new QWidget;
    lvwSendTo = new QTreeWidget(page);
    lvwSendTo->setObjectName(QStringLiteral("lvwSendTo"));
    lvwSendTo->setRootIsDecorated(false);
    lvwSendTo->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("Items"), QStringLiteral("FileType"),
                                QStringLiteral("Format"), QStringLiteral("Path")});
    lvwSendTo->setColumnWidth(0, 200);
    lvwSendTo->setColumnWidth(1, 70);
    lvwSendTo->setColumnWidth(2, 100);
    lvwSendTo->setColumnWidth(3, 200);
    cmdAddSendTo = button(page, QStringLiteral("cmdAddSendTo"), tr("&Add..."));
    cmdEditSendTo = button(page, QStringLiteral("cmdEditSendTo"), tr("&Edit..."));
    cmdDeleteSendTo = button(page, QStringLiteral("cmdDeleteSendTo"), tr("&Delete"));
    connect(cmdAddSendTo, &QPushButton::clicked, this, &frmDatabaseSettings::addSendTo);
    connect(cmdEditSendTo, &QPushButton::clicked, this, &frmDatabaseSettings::editSendTo);
    connect(cmdDeleteSendTo, &QPushButton::clicked, this, &frmDatabaseSettings::deleteSendTo);
    connect(lvwSendTo, &QTreeWidget::itemDoubleClicked, this, &frmDatabaseSettings::editSendTo);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdAddSendTo);
    buttons->addWidget(cmdEditSendTo);
    buttons->addWidget(cmdDeleteSendTo);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(lvwSendTo, 1);
    layout->addLayout(buttons);
    tabSettings->addTab(page, tr("Se&nd-To"));
}

void frmDatabaseSettings::buildStationTab()
{
    auto* page = new QWidget;
    comboTimeZone = new QComboBox(page);
    comboTimeZone->setObjectName(QStringLiteral("comboTimeZone"));
    // The combo is editable for typing any zone name. NoInsert stops typed text from being added
    // as an item, and the completer matches any part of a name, ignoring case.
    comboTimeZone->setEditable(true);
    comboTimeZone->setInsertPolicy(QComboBox::NoInsert);
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds())
        comboTimeZone->addItem(QString::fromUtf8(id));
    comboTimeZone->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    comboTimeZone->completer()->setFilterMode(Qt::MatchContains);
    auto* note = new QLabel(tr("Every workstation reads and writes the station's dates in this time zone, wherever "
                               "it is. Workstations take a change when they next open the database."),
                            page);
    note->setWordWrap(true);
    auto* form = new QFormLayout;
    addRow(form, tr("Station &time zone:"), comboTimeZone);
    form->addRow(QString(), note);
    // Marked afterWrite, so the zone is written with WriteDatabaseSetting only after WriteSettings
    // succeeds. A failed write shows a message but does not stop the rest of store().
    bind(
        QString::fromLatin1(kStationTimeZoneKey), [this] { return comboTimeZone->currentText().trimmed(); },
        [](cZezeDBSettings& s, const QVariant& v) {
            if (!s.WriteDatabaseSetting(QString::fromLatin1(kStationTimeZoneKey), QString(), v.toString()))
                ShowMessage(QStringLiteral("The station's time zone could not be stored."), MsgButtons::OK,
                            MsgIcon::Exclamation);
        },
        true);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addStretch();
    tabSettings->addTab(page, tr("St&ation"));
}

// ---- Filling -------------------------------------------------------------------------

bool frmDatabaseSettings::DisplaySettings(cZezeDBSettings* Settings)
{
    // Nothing in the dialog changes when there is no settings object or no database. Show() then
    // returns false without opening the window.
    WriteDebugLog(QStringLiteral("Start frmDatabaseSettings:DisplaySettings"), 5, liStart);
    if (!Settings || !Settings->ZezeDB()) {
        WriteDebugLog(QStringLiteral("Exit frmDatabaseSettings:DisplaySettings - No Settings Object"), 5);
        return false;
    }
    m_settings = Settings;
    m_db = Settings->ZezeDB();
    const struct {
        CategoryUsage::List list;
        clsCategories* live;
        const char* log;
    } lists[] = {{CategoryUsage::List::Story, m_db->StoryCategories(), "Copying Story Categories"},
                 {CategoryUsage::List::Audio, m_db->AudioCategories(), "Copying Audio Categories"},
                 {CategoryUsage::List::Bulletin, m_db->BulletinCategories(), "Copying Bulletin Categories"},
                 {CategoryUsage::List::Priority, m_db->StoryPriorities(), "Copying Story Priorities"},
                 {CategoryUsage::List::Destination, m_db->Destinations(), "Copying Destinations"}};
    for (const auto& l : lists) {
        WriteDebugLog(QString::fromLatin1(l.log), 10);
        // Two separate copies are made. The original is the baseline that freeNumber, deleteNode
        // and CategoryListSaver compare against, and the edited copy takes the user's changes. A
        // missing live list leaves both copies empty.
        auto original = std::make_unique<clsCategories>();
        auto edited = std::make_unique<clsCategories>();
        if (l.live) {
            original->CopyFrom(*l.live);
            edited->CopyFrom(*l.live);
        }
        m_originalLists[listIndex(l.list)] = std::move(original);
        m_editedLists[listIndex(l.list)] = std::move(edited);
    }
    m_sendTo.clear();
    // Edited on copies, so Cancel leaves the database's objects untouched.
    for (const auto& s : m_db->GetSendToLocations())
        m_sendTo << std::make_shared<cSendTo>(*s);
    m_sendToChanged = false;
    // Without a playout system the limit falls back to 99999, the same bound numberField started
    // with.
    m_highestCart = m_db->PlayoutSysAudio() ? m_db->PlayoutSysAudio()->HighestHDRef() : 99999;
    // Every field in this list was made by numberField, so its validator is a QIntValidator.
    // Lowering its top stops the user from typing a cart above the highest one; the lower bound
    // stays 1.
    for (QLineEdit* e : {txtUpdateCartRangeStart, txtUpdateCartRangeEnd, txtArchiveAudioStart, txtArchiveAudioEnd})
        static_cast<QIntValidator*>(const_cast<QValidator*>(e->validator()))->setTop(m_highestCart);
    fill();
    const QString name = m_db->DatabaseInfo() ? m_db->DatabaseInfo()->DBName() : QString();
    setWindowTitle(QStringLiteral("Zeze Database Settings - ") + name);
    WriteDebugLog(QStringLiteral("Finish frmDatabaseSettings:DisplaySettings"), 5);
    return true;
}

void frmDatabaseSettings::fill()
{
    // Set while widgets are loaded, so that priorityEdited ignores the changes made here.
    m_filling = true;
    cZezeDBSettings& s = *m_settings;
    const TSWSettings& t = s.TSW();
    fillOptions();
    txtUpdateCartRangeStart->setText(QString::number(s.AlterAudioRangeStart()));
    txtUpdateCartRangeEnd->setText(QString::number(s.AlterAudioRangeEnd()));
    txtArchiveAudioStart->setText(QString::number(s.ArchiveAudioRangeStart()));
    txtArchiveAudioEnd->setText(QString::number(s.ArchiveAudioRangeEnd()));

    m_bodyFont = s.StoryBodyFont();
    m_highlightFont = s.StoryHighlightFont();
    showFonts();
    m_highlightWords.clear();
    // Empty parts are skipped, so "a||b|" loads as the two words a and b.
    for (const QString& w : s.HighlightWords().split(QLatin1Char('|'), Qt::SkipEmptyParts))
        m_highlightWords << w;
    showHighlightWords();
    txtReadWordsPerMinute->setText(QString::number(s.ReadWordsPerMinute()));
    chkDisplayImages->setChecked(s.DisplayImagesPanel());
    // A stored 0 shows as unticked. Because the MaxImages binding reports "0" whenever the box is
    // unticked, that state is stored as 0 again.
    chkMaxNumberImages->setChecked(s.MaxImages() > 0);
    txtImagesMax->setText(QString::number(s.MaxImages()));
    chkRestrictImageSize->setChecked(s.FixedImageSize());
    txtImageWidth->setText(QString::number(s.ImageWidth()));
    txtImageHeight->setText(QString::number(s.ImageHeight()));
    m_imageBackColour = s.ImageBackColour();
    showColourSwatch(picImageBackcolour, m_imageBackColour);

    chkEnableEmail->setChecked(s.EmailEnabled());
    txtEmailServer->setText(s.EmailServer());
    chkEmailLogin->setChecked(s.EmailServerLogin());
    txtEmailUsername->setText(s.EmailUserName());
    // Passwords are never loaded into the fields. showPasswordState shows only whether one is
    // stored.
    txtEmailPassword->clear();
    chkClearEmailPassword->setChecked(false);
    chkTwitter->setChecked(s.TwitterEnabled());
    txtTwitterUsername->setText(s.TwitterUsername());
    txtTwitterPrefix->setText(s.TwitterPrefix());
    txtTwitterSuffix->setText(s.TwitterSuffix());
    // For example, a stored value of 5 has no item, so "Field 5" is added with data 5 and
    // selected. This keeps the snapshot equal to the stored value.
    const int post = comboTwitterPostField->findData(int(s.TwitterPostField()));
    if (post < 0)
        comboTwitterPostField->addItem(tr("Field %1").arg(s.TwitterPostField()), int(s.TwitterPostField()));
    comboTwitterPostField->setCurrentIndex(post < 0 ? comboTwitterPostField->count() - 1 : post);

    // Publishing counts as on exactly when a destination is stored. This matches the binding,
    // which stores an empty destination when the box is unticked.
    chkEnableTSW->setChecked(!t.DestinationLocation.trimmed().isEmpty());
    comboOCPUploadType->setCurrentIndex(comboOCPUploadType->findData(int(t.DestinationType)));
    txtOCPDestination->setText(t.DestinationLocation);
    // Read back through quint16, so a stored -1 shows as 65535, matching how the port binding
    // wraps it.
    txtOCPPortNumber->setText(QString::number(quint16(t.Portnumber)));
    txtOCPUsername->setText(t.Username);
    txtOCPPassword->clear();
    chkClearOCPPassword->setChecked(false);
    txtOCPCACertificateFile->setText(t.CACertificateFile);
    txtOCPSSHKnownHostsFile->setText(t.SSHKnownHostsFile);
    txtOCPSSHPrivateKeyFile->setText(t.SSHPrivateKeyFile);
    fillTemplates();
    txtOCPIndividualStoryDestination->setText(t.IndividualStoryDestination);
    txtOCPBulletinStoryDestination->setText(t.BulletinStoryDestination);
    txtOCPBulletinListDestination->setText(t.BulletinListDestination);
    txtOCPPublishedBaseLocation->setText(t.PublishedBaseLocation);
    txtOCPPublishNotifyEmailAddress->setText(t.PublishNotifyEmailAddress);
    chkPublishAudio->setChecked(t.PublishAudio);
    chkPublishImages->setChecked(t.PublishImages);
    // The audio format is kept by the TSW object and not in the settings. store() writes it back
    // every time, with no change check.
    m_publishAudioFormat = m_db->TSW() ? m_db->TSW()->PublishedAudioFormat() : QString();
    showPublishAudioFormat();

    txtRSSDestinationFilename->setText(t.RSSDestinationFilename);
    txtRSSTitle->setText(t.RSSTitle);
    txtRSSDescription->setText(t.RSSDescription);
    txtRSSSiteURL->setText(t.RSSSiteURL);
    txtRSSCopyright->setText(t.RSSCopyright);
    txtRSSImageURL->setText(t.RSSImageURL);
    // An empty name string gives no rows. Splitting it would give one empty name instead. A
    // missing address becomes empty through value(i).
    const QStringList names = t.RSSAuthorsNames.isEmpty() ? QStringList() : t.RSSAuthorsNames.split(QLatin1Char('|'));
    const QStringList emails = t.RSSAuthorsEmails.split(QLatin1Char('|'));
    gridRSSAuthors->setRowCount(0);
    for (int i = 0; i < names.size(); ++i) {
        gridRSSAuthors->insertRow(i);
        gridRSSAuthors->setItem(i, 0, new QTableWidgetItem(names.at(i)));
        gridRSSAuthors->setItem(i, 1, new QTableWidgetItem(emails.value(i)));
    }

    // Only tree lists are filled here. The priorities entry has no tree and is filled by
    // fillPriorities.
    for (const auto& ui : m_lists) {
        if (ui->tree)
            fillTree(*ui);
    }
    fillPriorities();
    fillSendTo();

    QString zone = s.DatabaseSetting(QString::fromLatin1(kStationTimeZoneKey), QString()).toString().trimmed();
    comboTimeZone->setCurrentText(zone);

    showPasswordState();
    enableControls();
    // The loaded values are recorded last, after every widget has its final state, including
    // enableControls. Any later difference from this snapshot is what store() treats as a user
    // change.
    for (Binding& b : m_bindings) {
        b.loaded = b.shown();
    }
    m_filling = false;
}

void frmDatabaseSettings::fillOptions()
{
    cZezeDBSettings& s = *m_settings;
    // Each line shows what its setting holds now.
    for (int g = 0; g < listAudioSettings->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = listAudioSettings->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* item = group->child(i);
            const QString key = item->data(0, kKeyRole).toString();
            // For example, a capture range of 100 to 199 shows as "From Cart 100 to 199".
            if (key == QLatin1String("CaptureRange")) {
                item->setText(0, QStringLiteral("From Cart ") + QString::number(s.CaptureAudioRangeStart()) +
                                     QStringLiteral(" to ") + QString::number(s.CaptureAudioRangeEnd()));
                continue;
            }
            const auto get = m_optionGet.constFind(key);
            // An option whose key has no getter shows as unchecked.
            const bool on = get != m_optionGet.constEnd() && (*get)(s);
            item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        }
    }
}

QStringList frmDatabaseSettings::OptionKeys() const
{
    QStringList keys;
    for (int g = 0; g < listAudioSettings->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = listAudioSettings->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            // Only checkable children are listed, which leaves out the capture range line and the
            // group headers.
            if (group->child(i)->flags() & Qt::ItemIsUserCheckable)
                keys << group->child(i)->data(0, kKeyRole).toString();
        }
    }
    return keys;
}

QTreeWidgetItem* frmDatabaseSettings::OptionItem(const QString& key) const
{
    for (int g = 0; g < listAudioSettings->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = listAudioSettings->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            // Matches any child with that key, including the capture range line. Returns null when
            // no item has the key.
            if (group->child(i)->data(0, kKeyRole).toString() == key)
                return group->child(i);
        }
    }
    return nullptr;
}

void frmDatabaseSettings::fillTemplates()
{
    // The templates are the files of the database's HTMLDocs folder.
    const QString folder = m_settings->TSW().TemplatePath;
    const QStringList files =
        folder.isEmpty() ? QStringList() : QDir(folder).entryList(QDir::Files | QDir::Readable, QDir::Name);
    const TSWSettings& t = m_settings->TSW();
    const QList<QPair<QComboBox*, QString>> combos = {{comboOCPIndividualStoryTemplate, t.IndividualStoryTemplate},
                                                      {comboOCPBulletinStoryTemplate, t.BulletinStoryTemplate},
                                                      {comboOCPBulletinListTemplate, t.BulletinListTemplate}};
    for (const auto& [combo, current] : combos) {
        combo->clear();
        combo->addItems(files);
        // A template not in the folder (yet) stays chosen rather than silently changing.
        if (!current.isEmpty() && combo->findText(current) < 0)
            combo->insertItem(0, current);
        // An empty setting finds no item, so the first file is shown. Because the snapshot is
        // taken after this, that file is stored only if the user changes the choice.
        combo->setCurrentIndex(qMax(0, combo->findText(current)));
    }
}

void frmDatabaseSettings::fillTree(ListUi& ui)
{
    const clsCategories& list = *m_editedLists[listIndex(ui.list)];
    // The current item's key is remembered so that the same node is selected again after the tree
    // is rebuilt.
    const QString selected = ui.tree->currentItem() ? ui.tree->currentItem()->data(0, kKeyRole).toString() : QString();
    ui.tree->clear();
    auto* root = new QTreeWidgetItem(ui.tree, {list.RootCaption()});
    // The root has number 0. selectedNode looks it up like any other item, and deleteNode takes a
    // null result with a current item as the root being selected.
    root->setData(0, kNumberRole, 0);
    root->setData(0, kKeyRole, ui.prefix + QStringLiteral("0"));
    QHash<qint16, QTreeWidgetItem*> items;
    QTreeWidgetItem* current = root;
    for (const auto& node : list.DepthFirst()) {
        // Parents must come before their children in DepthFirst order. A node whose parent number
        // is 0, or not yet placed, goes under the root.
        QTreeWidgetItem* parent = items.value(node->ParentItemNumber(), root);
        auto* item = new QTreeWidgetItem(parent, {node->Description()});
        const QString key = ui.prefix + QString::number(node->ItemNumber());
        item->setData(0, kNumberRole, int(node->ItemNumber()));
        item->setData(0, kKeyRole, key);
        // A node without its own icon uses the list's default icon. Nodes get no icon when both
        // are empty.
        const QString icon = node->IconReference().isEmpty() ? list.DefaultIconKey() : node->IconReference();
        if (m_db && !icon.isEmpty())
            item->setIcon(0, CategoryIcons::ByKey(*m_db, icon));
        items.insert(node->ItemNumber(), item);
        if (key == selected)
            current = item;
    }
    ui.tree->expandAll();
    // Falls back to the root when the remembered node no longer exists, for example after a
    // delete.
    ui.tree->setCurrentItem(current);
}

void frmDatabaseSettings::fillPriorities()
{
    const clsCategories& list = *m_editedLists[listIndex(CategoryUsage::List::Priority)];
    const int row = gridPriorities->currentRow();
    // Signals are blocked while the rows are rebuilt, so setting the names does not call
    // priorityEdited.
    const QSignalBlocker block(gridPriorities);
    gridPriorities->setRowCount(0);
    int r = 0;
    for (const auto& node : list.DepthFirst()) {
        gridPriorities->insertRow(r);
        auto* name = new QTableWidgetItem(node->Description());
        // The node number lives on the name cell. selectedNode, priorityEdited and priorityColour
        // all read it from column 0.
        name->setData(kNumberRole, int(node->ItemNumber()));
        auto* colour = new QTableWidgetItem;
        colour->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // A swatch, not the cell's background: the selected row would hide that.
        QPixmap swatch(40, 14);
        swatch.fill(ColourFromOle(node->BackColour()));
        colour->setIcon(QIcon(swatch));
        colour->setToolTip(tr("Double-click to choose the colour"));
        gridPriorities->setItem(r, 0, name);
        gridPriorities->setItem(r, 1, colour);
        ++r;
    }
    if (r > 0)
        gridPriorities->setCurrentCell(qBound(0, row, r - 1), 0);
}

void frmDatabaseSettings::fillSendTo()
{
    // Rows are built in m_sendTo order with no sorting, so a row index is also an index into
    // m_sendTo. editSendTo and deleteSendTo rely on this.
    const int row = lvwSendTo->currentItem() ? lvwSendTo->indexOfTopLevelItem(lvwSendTo->currentItem()) : 0;
    lvwSendTo->clear();
    for (const auto& s : m_sendTo) {
        QString format;
        // Only audio-file locations show a format. An empty format string shows the description of
        // a default cAudioFormat.
        if (s->ItemType() == nitAudio && s->FileType() == sftAudioFile) {
            cAudioFormat f;
            if (!s->FormatString().trimmed().isEmpty())
                f.Parse(s->FormatString());
            format = f.Description();
        }
        new QTreeWidgetItem(lvwSendTo,
                            {s->Description(), s->ItemTypeDescription(),
                             s->ItemType() == nitAudio ? s->FileTypeDescription() : QString(), format, s->Filepath()});
    }
    if (lvwSendTo->topLevelItemCount() > 0)
        lvwSendTo->setCurrentItem(lvwSendTo->topLevelItem(qBound(0, row, lvwSendTo->topLevelItemCount() - 1)));
}

void frmDatabaseSettings::showFonts()
{
    for (const auto& [label, font] : {QPair<QLabel*, const cStoryFont*>{lblTextNormalFont, &m_bodyFont},
                                      QPair<QLabel*, const cStoryFont*>{lblTextHighlightFont, &m_highlightFont}}) {
        label->setText(fontDescription(*font));
        label->setFont(qfontOf(*font));
        QPalette p = label->palette();
        // The stored colour becomes the label's text colour, so each label previews its font as it
        // will look.
        p.setColor(QPalette::WindowText, ColourFromOle(font->Colour()));
        label->setPalette(p);
    }
}

void frmDatabaseSettings::showColourSwatch(QFrame* frame, qint32 ole)
{
    QPalette p = frame->palette();
    // The frame shows this colour only because autoFillBackground was set on it when it was built.
    p.setColor(QPalette::Window, ColourFromOle(ole));
    frame->setPalette(p);
}

void frmDatabaseSettings::showHighlightWords()
{
    lblHighlightWords->setText(m_highlightWords.isEmpty() ? tr("(no highlight words)")
                                                          : m_highlightWords.join(QStringLiteral(", ")));
}

void frmDatabaseSettings::showPublishAudioFormat()
{
    cAudioFormat f;
    if (!m_publishAudioFormat.trimmed().isEmpty())
        f.Parse(m_publishAudioFormat);
    lblPublishAudioFormat->setText(f.Description());
}

void frmDatabaseSettings::showPasswordState()
{
    // Only whether a password is stored: never the password itself.
    auto hint = [](const StoredPassword& p) {
        switch (p.state) {
        case StoredPasswordState::Empty:
            return tr("(none stored)");
        case StoredPasswordState::Readable:
            return tr("(stored: type a new one to replace it)");
        case StoredPasswordState::OtherKey:
            return tr("(stored with another station key: type to replace)");
        case StoredPasswordState::Unreadable:
            return tr("(stored but unreadable: type to replace)");
        }
        return QString();
    };
    txtEmailPassword->setPlaceholderText(hint(m_settings->EmailPasswordStored()));
    txtOCPPassword->setPlaceholderText(hint(m_settings->TSW().PasswordStored));
    // The Clear boxes are disabled when nothing is stored, and store() then ignores them even if
    // they are ticked.
    chkClearEmailPassword->setEnabled(m_settings->EmailPasswordStored().state != StoredPasswordState::Empty);
    chkClearOCPPassword->setEnabled(m_settings->TSW().PasswordStored.state != StoredPasswordState::Empty);
}

void frmDatabaseSettings::enableControls()
{
    const bool email = chkEnableEmail->isChecked();
    txtEmailServer->setEnabled(email);
    chkEmailLogin->setEnabled(email);
    // The user name and password need both e-mail and the login box ticked. The password also
    // stays disabled while its Clear box is ticked.
    txtEmailUsername->setEnabled(email && chkEmailLogin->isChecked());
    txtEmailPassword->setEnabled(email && chkEmailLogin->isChecked() && !chkClearEmailPassword->isChecked());
    txtImagesMax->setEnabled(chkMaxNumberImages->isChecked());
    txtImageWidth->setEnabled(chkRestrictImageSize->isChecked());
    txtImageHeight->setEnabled(chkRestrictImageSize->isChecked());
    const bool tsw = chkEnableTSW->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{comboOCPUploadType, txtOCPDestination, cmdOCPBrowseDestination, txtOCPUsername,
                                         txtOCPCACertificateFile, txtOCPSSHKnownHostsFile, txtOCPSSHPrivateKeyFile})
        w->setEnabled(tsw);
    // The Browse button is set again below, and that later line decides: Browse is enabled only
    // for file destinations, and the port only for ftp ones.
    const bool ftp = comboOCPUploadType->currentData().toInt() == sotftp;
    txtOCPPortNumber->setEnabled(tsw && ftp);
    txtOCPPassword->setEnabled(tsw && !chkClearOCPPassword->isChecked());
    cmdOCPBrowseDestination->setEnabled(tsw && !ftp);
    // Choosing a format needs the database's TSW object, because that object holds the published
    // audio format.
    cmdSelectAudioFormat->setEnabled(chkPublishAudio->isChecked() && m_db && m_db->TSW());
    lblPublishAudioFormat->setEnabled(chkPublishAudio->isChecked());
}

// ---- Category lists ----------------------------------------------------------------

clsCategories* frmDatabaseSettings::EditedList(CategoryUsage::List list) const
{
    // The pointer is owned by the dialog and stays valid until DisplaySettings replaces the
    // copies.
    return m_editedLists[listIndex(list)].get();
}

frmDatabaseSettings::ListUi* frmDatabaseSettings::uiOf(QWidget* list) const
{
    // Matches on view, so the priorities grid finds its ListUi. A widget that belongs to no list
    // gives null, and so do the button getters below.
    for (const auto& ui : m_lists)
        if (ui->view == list)
            return ui.get();
    return nullptr;
}

QPushButton* frmDatabaseSettings::AddButton(QWidget* list) const
{
    ListUi* ui = uiOf(list);
    return ui ? ui->add : nullptr;
}

QPushButton* frmDatabaseSettings::DetailsButton(QWidget* list) const
{
    ListUi* ui = uiOf(list);
    return ui ? ui->details : nullptr;
}

QPushButton* frmDatabaseSettings::DeleteButton(QWidget* list) const
{
    ListUi* ui = uiOf(list);
    return ui ? ui->remove : nullptr;
}

std::shared_ptr<clsCategory> frmDatabaseSettings::selectedNode(ListUi& ui) const
{
    clsCategories& list = *m_editedLists[listIndex(ui.list)];
    if (ui.tree) {
        QTreeWidgetItem* item = ui.tree->currentItem();
        // Null when no item is current. The root's number 0 is looked up as well.
        return item ? list.Item(qint16(item->data(0, kNumberRole).toInt())) : nullptr;
    }
    const int row = gridPriorities->currentRow();
    QTableWidgetItem* item = row >= 0 ? gridPriorities->item(row, 0) : nullptr;
    return item ? list.Item(qint16(item->data(kNumberRole).toInt())) : nullptr;
}

qint16 frmDatabaseSettings::freeNumber(const clsCategories& list, qint16 parent) const
{
    // A number the list had when the window opened is not given again: a
    // category removed here keeps its number until the removal is stored.
    const clsCategories* original = nullptr;
    for (int i = 0; i < 5; ++i)
        if (m_editedLists[i].get() == &list)
            original = m_originalLists[i].get();
    // A number is taken if either the edited list or the list the window opened with holds it.
    auto taken = [&](qint32 n) { return list.Exists(qint16(n)) || (original && original->Exists(qint16(n))); };
    // Under a parent: the first free number after it (101, 102 under 100);
    // at the top: one above the highest.
    if (parent > 0) {
        // Under parent 100 with 101 taken, this returns 102. If every number up to 32767 is taken,
        // it falls through to the top-level rule.
        for (qint32 n = parent + 1; n <= 32767; ++n) {
            if (!taken(n))
                return qint16(n);
        }
    }
    qint32 highest = 0;
    for (const clsCategories* l : {&list, original})
        if (l)
            for (const auto& node : l->DepthFirst())
                highest = std::max<qint32>(highest, node->ItemNumber());
    // For example, if the highest number in either list is 205, the new number is 206.
    if (highest < 32767)
        return qint16(highest + 1);
    // Only when the highest number is 32767: the lowest unused number from 1 upward.
    for (qint32 n = 1; n <= 32767; ++n)
        if (!taken(n))
            return qint16(n);
    // Zero means the list is full. addNode checks for it and shows a message.
    return 0;
}

void frmDatabaseSettings::addNode(ListUi& ui)
{
    clsCategories& list = *m_editedLists[listIndex(ui.list)];
    qint16 parent = 0;
    // The new node goes under the selected item. Under the root, and always for priorities, the
    // parent is 0.
    if (ui.tree && ui.tree->currentItem())
        parent = qint16(ui.tree->currentItem()->data(0, kNumberRole).toInt());
    const qint16 number = freeNumber(list, parent);
    if (number == 0) {
        ShowMessage(tr("There is no free number for another entry in this list."), MsgButtons::OK,
                    MsgIcon::Exclamation);
        return;
    }
    auto node = list.Add(number, ui.newName, parent);
    if (!node)
        return;
    // A child starts with its parent's colour.
    if (const auto p = list.Item(parent))
        node->setBackColour(p->BackColour());
    // Priorities always start with the system window colour, overriding any colour inherited
    // above.
    if (ui.list == CategoryUsage::List::Priority)
        node->setBackColour(kSystemColourWindow);
    // A destination the database does not hold yet starts with UserLong set to 0.
    if (ui.list == CategoryUsage::List::Destination && !m_originalLists[listIndex(ui.list)]->Exists(number))
        node->setUserLong(0);
    // The node is already in the edited list, so Cancel must remove it again.
    if (!frmCategoryDetails::Edit(this, *m_db, node, ui.list == CategoryUsage::List::Destination)) {
        // Cancelled: the new entry is not made after all.
        list.Remove(number);
        return;
    }
    if (ui.tree) {
        fillTree(ui);
        // Selects the new node by number, after fillTree has restored the old selection.
        for (QTreeWidgetItemIterator it(ui.tree); *it; ++it)
            if ((*it)->data(0, kNumberRole).toInt() == number)
                ui.tree->setCurrentItem(*it);
    } else {
        fillPriorities();
        gridPriorities->setCurrentCell(gridPriorities->rowCount() - 1, 0);
    }
}

void frmDatabaseSettings::nodeDetails(ListUi& ui)
{
    const auto node = selectedNode(ui);
    if (!node)
        return;
    // The node is edited in place in the edited list. The view is rebuilt only when OK changed it.
    if (frmCategoryDetails::Edit(this, *m_db, node, ui.list == CategoryUsage::List::Destination)) {
        if (ui.tree)
            fillTree(ui);
        else
            fillPriorities();
    }
}

void frmDatabaseSettings::deleteNode(ListUi& ui)
{
    LogTrace trace(QStringLiteral("frmDatabaseSettings:DeleteCategory"), 10);
    clsCategories& list = *m_editedLists[listIndex(ui.list)];
    const bool destinations = ui.list == CategoryUsage::List::Destination;
    auto warn = [](const QString& text) { ShowMessage(text, MsgButtons::OK, MsgIcon::Exclamation); };
    const auto node = selectedNode(ui);
    if (!node) {
        if (ui.tree && ui.tree->currentItem())
            warn(destinations ? QStringLiteral("You cannot remove the top Categories")
                              : QStringLiteral("You cannot remove the top Category"));
        return;
    }
    // Categories and priorities must keep at least one entry. Destinations may be emptied.
    if (!destinations && list.Count() <= 1)
        return warn(QStringLiteral("You cannot remove the last Category"));
    if (node->NumberChildren() > 0)
        return warn(QStringLiteral("You cannot remove a Category that has Sub Categories"));
    const qint16 number = node->ItemNumber();
    // Only a node the database holds can be in use.
    if (m_originalLists[listIndex(ui.list)]->Exists(number)) {
        if (destinations) {
            // Stories marked for a destination only produce a warning. The user is still asked to
            // confirm below.
            const qint64 marked = CategoryUsage::StoriesMarkedFor(*m_db, number);
            if (marked > 0)
                warn(QStringLiteral("Warning: There are ") + QString::number(marked) +
                     QStringLiteral(" stories marked for that Destination!"));
        } else {
            // A non-empty text describes where the node is used, and it blocks the delete.
            const QString inUse = CategoryUsage::InUse(*m_db, ui.list, number);
            if (!inUse.isEmpty())
                return warn(inUse);
        }
    }
    if (destinations && ShowMessage(QStringLiteral("Are you sure you want to delete this Destinatino?"),
                                    MsgButtons::YesNo, MsgIcon::Question, QString(), 2) != MsgResult::Yes)
        return;
    list.Remove(number);
    if (ui.tree)
        fillTree(ui);
    else
        fillPriorities();
}

void frmDatabaseSettings::priorityEdited(int row, int column)
{
    // Only name edits count, and none made while fill() loads widgets.
    if (column != 0 || m_filling)
        return;
    QTableWidgetItem* item = gridPriorities->item(row, 0);
    if (!item)
        return;
    const auto node =
        m_editedLists[listIndex(CategoryUsage::List::Priority)]->Item(qint16(item->data(kNumberRole).toInt()));
    const QString name = item->text().trimmed();
    if (!node)
        return;
    if (name.isEmpty()) {
        // A priority needs a name; the old one comes back.
        const QSignalBlocker block(gridPriorities);
        item->setText(node->Description());
        return;
    }
    node->setDescription(name);
}

void frmDatabaseSettings::priorityColour(int row, int column)
{
    // Only the colour column opens the chooser. A double-click on the name starts in-place editing
    // instead.
    if (column != 1)
        return;
    QTableWidgetItem* item = gridPriorities->item(row, 0);
    const auto node =
        item ? m_editedLists[listIndex(CategoryUsage::List::Priority)]->Item(qint16(item->data(kNumberRole).toInt()))
             : nullptr;
    if (!node)
        return;
    const QColor chosen = QColorDialog::getColor(ColourFromOle(node->BackColour()), this, tr("Priority Colour"));
    // An invalid colour means the chooser was cancelled, and the node keeps its colour.
    if (!chosen.isValid())
        return;
    node->setBackColour(OleFromColour(chosen));
    // The grid is rebuilt so the swatch shows the new colour.
    fillPriorities();
}

// ---- Send-to locations ---------------------------------------------------------------

void frmDatabaseSettings::addSendTo()
{
    auto location = std::make_shared<cSendTo>();
    location->setFilepath(QString()); // the model's default folder is not a folder here
    if (!frmSendToDetails::Edit(this, location))
        return;
    // The location is added only after its details dialog returns OK. m_sendToChanged makes
    // store() save the whole set.
    m_sendTo << location;
    m_sendToChanged = true;
    fillSendTo();
    lvwSendTo->setCurrentItem(lvwSendTo->topLevelItem(lvwSendTo->topLevelItemCount() - 1));
}

void frmDatabaseSettings::editSendTo()
{
    const int row = lvwSendTo->currentItem() ? lvwSendTo->indexOfTopLevelItem(lvwSendTo->currentItem()) : -1;
    // A row outside m_sendTo, or no current row, does nothing.
    if (row < 0 || row >= m_sendTo.size())
        return;
    // The copy in m_sendTo is edited in place, so the list refreshes from it.
    if (frmSendToDetails::Edit(this, m_sendTo.at(row))) {
        m_sendToChanged = true;
        fillSendTo();
    }
}

void frmDatabaseSettings::deleteSendTo()
{
    const int row = lvwSendTo->currentItem() ? lvwSendTo->indexOfTopLevelItem(lvwSendTo->currentItem()) : -1;
    if (row < 0 || row >= m_sendTo.size())
        return;
    if (ShowMessage(QStringLiteral("Are you sure you want to delete this Send-To Location?"), MsgButtons::YesNo,
                    MsgIcon::Question, QString(), 2) != MsgResult::Yes)
        return;
    // Removes the matching copy. This relies on row order matching m_sendTo.
    m_sendTo.removeAt(row);
    m_sendToChanged = true;
    fillSendTo();
}

// ---- Buttons ---------------------------------------------------------------------------

void frmDatabaseSettings::chooseFont(cStoryFont& font)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, qfontOf(font), this, tr("Story Font"));
    if (!ok)
        return;
    font.setName(chosen.family());
    // The nearest of the seven HTML sizes.
    const int points = chosen.pointSize() > 0 ? chosen.pointSize() : 12;
    int size = 1;
    // Finds the nearest size, with ties going to the smaller one. For example, 11 points is 1 away
    // from both 10 and 12; 10 is found first, and 12 is not strictly closer, so the size is 2.
    for (int i = 0; i < 7; ++i)
        if (std::abs(kFontPoints[i] - points) < std::abs(kFontPoints[size - 1] - points))
            size = i + 1;
    font.setSize(size);
    font.setBold(chosen.bold());
    font.setItalic(chosen.italic());
    font.setUnderline(chosen.underline());
    font.setStrikeThru(chosen.strikeOut());
    showFonts();
}

void frmDatabaseSettings::chooseFontColour(cStoryFont& font)
{
    // Only the colour changes. An invalid result from a cancelled chooser leaves the font as it
    // was.
    const QColor chosen = QColorDialog::getColor(ColourFromOle(font.Colour()), this, tr("Text Colour"));
    if (!chosen.isValid())
        return;
    font.setColour(OleFromColour(chosen));
    showFonts();
}

void frmDatabaseSettings::editHighlightWords()
{
    const auto edited = frmListStrings::Edit(this, QStringLiteral("Story Highlight Words"), m_highlightWords);
    // The edit returns nothing when cancelled, and the words stay as they were.
    if (!edited)
        return;
    // The words are kept "|"-separated: a "|" typed inside one makes two words.
    QStringList words;
    for (const QString& entry : *edited)
        for (const QString& w : entry.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            if (!w.trimmed().isEmpty() && !words.contains(w.trimmed(), Qt::CaseInsensitive))
                words << w.trimmed();
    m_highlightWords = words;
    showHighlightWords();
}

void frmDatabaseSettings::chooseImageColour()
{
    const QColor chosen = QColorDialog::getColor(ColourFromOle(m_imageBackColour), this, tr("Image Background"));
    if (!chosen.isValid())
        return;
    // The colour is stored in the settings' own colour form, as the swatch and the binding expect.
    m_imageBackColour = OleFromColour(chosen);
    showColourSwatch(picImageBackcolour, m_imageBackColour);
}

void frmDatabaseSettings::twitterInfo()
{
    ShowMessage(QStringLiteral("The following tags can be used here to automatically insert information when the Tweet "
                               "is being created") +
                    QStringLiteral("\n\n<CURRENTHOUR12>\tthe current hour, 1 to 12"
                                   "\n<CURRENTHOUR24>\tthe current hour, 0 to 23"
                                   "\n<NEXTHOUR12>\tthe next hour, 1 to 12"
                                   "\n<NEXTHOUR24>\tthe next hour, 0 to 23"),
                MsgButtons::OK, MsgIcon::Information);
}

void frmDatabaseSettings::filenameHelp()
{
    ShowMessage(QStringLiteral("These characters in a file name are replaced when the files are published:\n\n"
                               "*\tthe story reference\n"
                               "?\tthe story position in a bulletin\n"
                               "@D\tthe day\n"
                               "@M\tthe month\n"
                               "@Y\tthe four-digit year"),
                MsgButtons::OK, MsgIcon::Information);
}

void frmDatabaseSettings::browseDestination()
{
    // Starts at the folder currently typed. A cancelled dialog returns an empty string and leaves
    // the field as it was.
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Select the folder to publish to:"),
                                                             txtOCPDestination->text().trimmed());
    if (!folder.isEmpty())
        txtOCPDestination->setText(folder);
}

void frmDatabaseSettings::choosePublishAudioFormat()
{
    // An empty result means cancelled, and the format stays as it was.
    if (const auto chosen = frmAudioFormat::Choose(this, m_publishAudioFormat)) {
        m_publishAudioFormat = *chosen;
        showPublishAudioFormat();
    }
}

// ---- OK ----------------------------------------------------------------------------------

bool frmDatabaseSettings::IsValidEmailAddress(const QString& address)
{
    // Rejects whitespace, angle brackets, parentheses, square brackets, comma, semicolon, colon,
    // double quote, "|", backslash and control characters anywhere in the address.
    static const QRegularExpression forbidden(QStringLiteral("[\\s<>()\\[\\],;:\"|\\\\\\x00-\\x1f\\x7f]"));
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at <= 0 || at != address.lastIndexOf(QLatin1Char('@')) || address.contains(forbidden))
        return false;
    const QStringList labels = address.mid(at + 1).split(QLatin1Char('.'));
    if (labels.size() < 2)
        return false;
    for (const QString& label : labels)
        if (label.isEmpty())
            return false;
    return true;
}

bool frmDatabaseSettings::checksPass()
{
    // Shows the message, then walks up from the field to the page that tabSettings holds and
    // switches to that tab before focusing the field. For the publishing fields, that page is the
    // scroll area.
    auto fail = [this](const QString& text, QWidget* focus) {
        ShowMessage(text, MsgButtons::OK, MsgIcon::Exclamation);
        if (focus) {
            for (QWidget* w = focus->parentWidget(); w; w = w->parentWidget()) {
                const int tab = tabSettings->indexOf(w);
                if (tab >= 0) {
                    tabSettings->setCurrentIndex(tab);
                    break;
                }
            }
            focus->setFocus();
        }
        return false;
    };
    // Fails when the two lengths together reach 140. For example, 100 plus 40 is rejected, while
    // 100 plus 39 passes.
    if (txtTwitterPrefix->text().size() + txtTwitterSuffix->text().size() >= 140)
        return fail(QStringLiteral("The combined Twitter Prefix and Suffix values constitute or exceed the maximum "
                                   "length for a Tweet (140 characters).  Reduce the length of one or both values."),
                    txtTwitterPrefix);
    const struct {
        CategoryUsage::List list;
        const char* text;
        QWidget* view;
    } lists[] = {
        {CategoryUsage::List::Story, "You must create at least 1 Story Category!", treeStoryCategories},
        {CategoryUsage::List::Audio, "You must create at least 1 Audio Category!", treeAudioCategories},
        {CategoryUsage::List::Bulletin, "You must create at least 1 Bulletin Category!", treeBulletinCategories},
        {CategoryUsage::List::Priority, "You must create at least 1 Priority!", gridPriorities}};
    // Checks the edited copies. Destinations have no minimum.
    for (const auto& l : lists)
        if (m_editedLists[listIndex(l.list)]->Count() == 0)
            return fail(QString::fromLatin1(l.text), l.view);
    // Publishing must not be on without a destination, because the binding would otherwise store
    // the empty text.
    if (chkEnableTSW->isChecked() && txtOCPDestination->text().trimmed().isEmpty())
        return fail(QStringLiteral("You must enter a Destination for the TSW Publisher"), txtOCPDestination);
    const QString notify = txtOCPPublishNotifyEmailAddress->text().trimmed();
    if (!notify.isEmpty() && !IsValidEmailAddress(notify))
        return fail(QStringLiteral("The e-mail address you have entered to send a notice e-mail to when a bulletin is "
                                   "published is not valid"),
                    txtOCPPublishNotifyEmailAddress);
    const bool email = chkEnableEmail->isChecked();
    if (email && txtEmailServer->text().trimmed().isEmpty())
        return fail(QStringLiteral("You must enter the name or IP address of an SMTP e-mail server"), txtEmailServer);
    if (email && chkEmailLogin->isChecked() && txtEmailUsername->text().trimmed().isEmpty())
        return fail(QStringLiteral("You must enter the Username required by your e-mail server"), txtEmailUsername);
    // Only a warning. The check goes on, and the address is still stored.
    if (!notify.isEmpty() && (!email || txtEmailServer->text().trimmed().isEmpty()))
        ShowMessage(QStringLiteral("Warning: No emails will be sent when bulletins are published becuase you have not "
                                   "entered the details of an email server"),
                    MsgButtons::OK, MsgIcon::Information);
    const QTreeWidgetItem* update = OptionItem(QStringLiteral("Audio.UpdateAudioWithStoryDetails"));
    const QTreeWidgetItem* remove = OptionItem(QStringLiteral("Audio.DeleteStoryAudio"));
    // The update cart range is checked only when one of the two options that use it is ticked. The
    // archive range is never checked here.
    if ((update && update->checkState(0) == Qt::Checked) || (remove && remove->checkState(0) == Qt::Checked)) {
        bool okStart = false, okEnd = false;
        const int start = numberIn(txtUpdateCartRangeStart, &okStart);
        const int end = numberIn(txtUpdateCartRangeEnd, &okEnd);
        const QString highest = QString::number(m_highestCart);
        if (!okStart || start < 1 || start > m_highestCart)
            return fail(QStringLiteral("Your Start Cart for your update range must be from 1 to ") + highest,
                        txtUpdateCartRangeStart);
        if (!okEnd || end < 1 || end > m_highestCart)
            return fail(QStringLiteral("Your End Cart for your update range must be from 1 to ") + highest,
                        txtUpdateCartRangeEnd);
        // The end must be strictly higher than the start, so 100 to 100 fails.
        if (end <= start)
            return fail(QStringLiteral("Your End Cart in your update range must be higher than your Start Cart"),
                        txtUpdateCartRangeEnd);
    }
    bool ok = false;
    if (chkMaxNumberImages->isChecked() && (numberIn(txtImagesMax, &ok) <= 0 || !ok))
        return fail(QStringLiteral("You have not specified the maximum number of images allowed to be attached to "
                                   "Stories."),
                    txtImagesMax);
    bool okWidth = false, okHeight = false;
    if (chkRestrictImageSize->isChecked() &&
        (numberIn(txtImageWidth, &okWidth) <= 0 || !okWidth || numberIn(txtImageHeight, &okHeight) <= 0 || !okHeight))
        return fail(QStringLiteral("You must specify a width and height for images"), txtImageWidth);
    // Every row with a name needs a valid address. Rows without a name are ignored, just as the
    // column() binding leaves them out.
    for (int r = 0; r < gridRSSAuthors->rowCount(); ++r) {
        const QString name = gridRSSAuthors->item(r, 0) ? gridRSSAuthors->item(r, 0)->text().trimmed() : QString();
        const QString address = gridRSSAuthors->item(r, 1) ? gridRSSAuthors->item(r, 1)->text().trimmed() : QString();
        if (!name.isEmpty() && !IsValidEmailAddress(address)) {
            gridRSSAuthors->setCurrentCell(r, 1);
            return fail(QStringLiteral("You must have an e-mail address for each TSW Web Author"), gridRSSAuthors);
        }
    }
    // Every workstation converts its dates with the zone: one no computer knows would not do.
    const QString zone = comboTimeZone->currentText().trimmed();
    // An empty zone is allowed. A name starting with "/" is refused even when QTimeZone accepts
    // it.
    if (!zone.isEmpty() && (!QTimeZone(zone.toUtf8()).isValid() || zone.startsWith(QLatin1Char('/'))))
        return fail(QStringLiteral("'") + zone +
                        QStringLiteral("' is not a time zone this computer knows (an IANA name such as "
                                       "Europe/London)."),
                    comboTimeZone);
    bool okWpm = false;
    // The reading speed is checked every time, whatever other options are set.
    if (numberIn(txtReadWordsPerMinute, &okWpm) <= 0 || !okWpm)
        return fail(QStringLiteral("You must enter the number of words a presenter reads in a minute."),
                    txtReadWordsPerMinute);
    return true;
}

bool frmDatabaseSettings::store()
{
    LogTrace trace(QStringLiteral("frmDatabaseSettings:SaveSettings"), 5);
    cZezeDBSettings& s = *m_settings;
    // What the user changed, laid over the settings as they are stored now.
    std::vector<const Binding*> changed;
    // A binding counts as changed when its shown value differs from the value recorded at fill
    // time or after the last successful store.
    for (const Binding& b : m_bindings)
        if (b.shown() != b.loaded)
            changed.push_back(&b);
    const QString emailPassword = txtEmailPassword->text();
    const QString ftpPassword = txtOCPPassword->text();
    // A ticked Clear box counts only while it is enabled, which means a password is stored.
    const bool clearEmail = chkClearEmailPassword->isChecked() && chkClearEmailPassword->isEnabled();
    const bool clearFtp = chkClearOCPPassword->isChecked() && chkClearOCPPassword->isEnabled();

    // Stored values are reread first, so settings changed elsewhere and not touched here keep
    // their stored values when the changed bindings are laid over them.
    s.ReadSettings();
    for (const Binding* b : changed) {
        if (!b->afterWrite) {
            trace.Line(QStringLiteral("Changed ") + b->key, 10);
            // Written with the value shown now, which equals the one compared just above.
            b->store(s, b->shown());
        }
    }
    // Passwords: a typed one replaces, Clear removes, an empty field keeps.
    if (clearEmail)
        s.setEmailPassword(QString());
    else if (!emailPassword.isEmpty())
        s.setEmailPassword(emailPassword);
    if (clearFtp)
        s.TSW().Password.clear();
    else if (!ftpPassword.isEmpty())
        s.TSW().Password = ftpPassword;
    // A failed write stops here. Nothing else is saved, okPressed keeps the dialog open, and the
    // loaded values stay as they were.
    if (!s.WriteSettings(true))
        return false;
    // A password this workstation cannot read is kept by WriteSettings unless removed on purpose.
    if (clearEmail)
        s.WriteDatabaseSetting(QStringLiteral("Email.Password"), QString(), QString());
    if (clearFtp)
        s.WriteDatabaseSetting(QStringLiteral("TSW.Password"), QString(), QString());
    // Reread after the direct removals, so the settings object matches what is stored.
    if (clearEmail || clearFtp)
        s.ReadSettings();
    // These keys are written to the database directly by their store functions, so they are
    // handled only after WriteSettings has succeeded.
    for (const Binding* b : changed)
        if (b->afterWrite)
            b->store(s, b->shown());
    if (m_db->TSW())
        m_db->TSW()->setPublishedAudioFormat(m_publishAudioFormat);

    QList<CategoryListSaver::Edits> edits;
    for (CategoryUsage::List list :
         {CategoryUsage::List::Story, CategoryUsage::List::Audio, CategoryUsage::List::Bulletin,
          CategoryUsage::List::Priority, CategoryUsage::List::Destination})
        edits.append({list, m_originalLists[listIndex(list)].get(), m_editedLists[listIndex(list)].get()});
    QString error;
    // The settings are already written at this point. A failure keeps the dialog open, and a later
    // OK applies the still-differing bindings again.
    if (!CategoryListSaver::Save(*m_db, edits, &error)) {
        ShowMessage(QStringLiteral("The categories could not be saved: ") + error, MsgButtons::OK,
                    MsgIcon::Exclamation);
        return false;
    }
    // The set is replaced as a whole: only when it was changed here, so a set
    // another workstation saved meanwhile is not overwritten by an untouched copy.
    if (m_sendToChanged && !m_db->SaveSendToLocations(m_sendTo)) {
        ShowMessage(QStringLiteral("The Send-To Locations could not be saved."), MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }
    m_sendToChanged = false;
    // Later presses of OK (after a failure below) compare with what is stored now.
    for (Binding& b : m_bindings)
        b.loaded = b.shown();
    for (int i = 0; i < 5; ++i) {
        // The stored state becomes the new baseline, so freeNumber, deleteNode's in-use check and
        // a later save compare with what is now in the database.
        m_originalLists[i]->CopyFrom(*m_editedLists[i]);
    }
    return true;
}

void frmDatabaseSettings::recomputeSoundEx()
{
    // The job runs in Exec() while the window-modal progress dialog shows; the two are wired only
    // by signals.
    SoundExRecomputeJob job(*m_db);
    frmProgress progress(this);
    progress.SetWindowCaption(job.Title());
    progress.SetCurrentTaskCaption(job.Title());
    progress.setShowCancel(true);
    progress.setWindowModality(Qt::WindowModal);
    connect(&job, &Job::PercentChanged, &progress, &frmProgress::SetProgress);
    connect(&job, &Job::CurrentTaskChanged, &progress, &frmProgress::SetCurrentTaskCaption);
    // Cancel only asks the job to stop. Stories already updated keep their new codes.
    connect(&progress, &frmProgress::Cancel, &job, [&job] { job.Cancel(); });
    progress.show();
    job.Exec();
    progress.hide();
    // On success nothing is shown. Otherwise a cancelled job reports how far it got, and a failed
    // one reports its error text.
    if (job.Succeeded())
        return;
    if (job.IsCancelled())
        ShowMessage(QStringLiteral("The SoundEx codes of %1 stories were updated before you cancelled. The other "
                                   "stories keep their old codes until they are saved again.")
                        .arg(job.StoriesUpdated()),
                    MsgButtons::OK, MsgIcon::Information);
    else
        ShowMessage(QStringLiteral("The SoundEx codes could not all be updated: ") + job.ErrorText(), MsgButtons::OK,
                    MsgIcon::Exclamation);
}

void frmDatabaseSettings::okPressed()
{
    LogTrace trace(QStringLiteral("frmDatabaseSettings:cmdOK_Click"), 5);
    // Without DisplaySettings having succeeded there is nothing to save, so the dialog closes as
    // cancelled.
    if (!m_settings || !m_db) {
        reject();
        return;
    }
    if (!checksPass())
        return;
    bool soundExChanged = false;
    // This must be worked out before store(), because store() resets each loaded value to the
    // shown one and the difference would be gone afterwards.
    for (const Binding& b : m_bindings)
        if (b.key.startsWith(QLatin1String("Stories.SoundEx")) && b.shown() != b.loaded)
            soundExChanged = true;
    // A failed store keeps the dialog open with the user's input as it is.
    if (!store())
        return;
    if (soundExChanged) {
        ShowMessage(QStringLiteral("Because of the changes to the story text settings, the SoundEx codes stored in the "
                                   "database need to be updated"),
                    MsgButtons::OK, MsgIcon::Information);
        if (ShowMessage(QStringLiteral("Do you want to do this now (this may take several minutes)?"),
                        MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes)
            recomputeSoundEx();
    }
    ShowMessage(QStringLiteral("NOTE: If you have any other Corvane Zeze or Corvane Zeze Capture workstations, you "
                               "should restart them now so they can read the new settings from the database."),
                MsgButtons::OK, MsgIcon::Information);
    accept();
}

bool frmDatabaseSettings::Show(QWidget* parent, cZezeDBSettings* Settings)
{
    // The dialog lives on the stack for this one modal run. It is not shown at all when
    // DisplaySettings fails.
    frmDatabaseSettings dialog(parent);
    if (!dialog.DisplaySettings(Settings))
        return false;
    return dialog.exec() == QDialog::Accepted;
}

void frmDatabaseSettings::RegisterWithSettings()
{
    // Registers a callback through which cZezeDBSettings can open this dialog itself, parented to
    // the active window. The result is the same as Show's: true when the user pressed OK.
    cZezeDBSettings::RegisterSettingsDialog(
        [](cZezeDBSettings& settings) { return Show(QApplication::activeWindow(), &settings); });
}

} // namespace zeze
