/*
 * Edits one story: builds the title, fields, text tabs, cart, destination and attachment lists and
 * the picture strip, fills the category, priority and destination lists from the database, and
 * shows the story it is given. Every user change is written straight into the story object.
 * m_loading is raised while the code fills widgets itself, so the change handlers ignore those
 * updates. Each change restarts a single-shot timer that writes a JSON draft under a name unique
 * to this editor. Save and Discard remove that draft, and RestoreDraft rewrites it. Attachments
 * and pictures change through the database, and the story's attachments are reread after each
 * change.
 */
#include "StoryEditor.h"

#include "Drafts.h"
#include "TextHtml.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"
#include "components/playout/cFolderCartStore.h"
#include "components/playout/clsHDItem.h"
#include "components/playout/clsHDItems.h"
#include "controls/common/DragText.h"
#include "controls/images/widgets/uImageEditor.h"
#include "controls/images/widgets/uStoryImages.h"
#include "core/UiServices.h"
#include "db/cZezeDB.h"
#include "db/cZezeDBSettings.h"
#include "model/cStoryDestination.h"
#include "model/cZezeStory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QSyntaxHighlighter>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

namespace zezeedit {

using namespace zeze;

namespace {
// A few seconds after the last change: often enough to lose little, seldom enough not to write on every key.
constexpr int kDraftDelayMs = 2000;

// Rounds to the nearest second and prints m:ss with no hour part. For example, 75.6 becomes 76,
// shown as "1:16", and 3725 is shown as "62:05".
QString duration(float seconds)
{
    const int s = int(seconds + 0.5f);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The date edits' minimum value, which they show as the special text "None". Any story date at or
// before it stands for no date.
const QDateTime kNoDate = QDateTime(QDate(1900, 1, 1), QTime(0, 0));

// An invalid date is stored as an empty string; dateFromJson turns an empty string back into an
// invalid QDateTime, so "no date" survives the draft.
QString dateJson(const QDateTime& d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

QDateTime dateFromJson(const QJsonValue& v)
{
    return QDateTime::fromString(v.toString(), Qt::ISODate);
}

// Starts from the base font, so an empty name keeps the base family.
QFont storyFont(const cStoryFont& f, const QFont& base)
{
    QFont font = base;
    if (!f.Name().isEmpty())
        font.setFamily(f.Name());
    // Sizes 1 to 7 are the HTML font sizes; 3 is the normal one.
    static const double points[] = {7.5, 10, 12, 13.5, 18, 24, 36};
    // The size is clamped to 1..7 before indexing. Size 5 gives 18 pt, 0 is read as 1 (7.5 pt),
    // and 9 is read as 7 (36 pt).
    font.setPointSizeF(points[qBound(1, f.Size(), 7) - 1]);
    font.setBold(f.Bold());
    font.setItalic(f.Italic());
    font.setUnderline(f.Underline());
    font.setStrikeOut(f.StrikeThru());
    return font;
}

// The value is laid out with red in the low byte. 0x0000FF gives red (255, 0, 0), and 0xFF0000
// gives blue.
QColor storyColour(qint32 bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// The station's highlight words in the highlight font, matched as the library
// marks them when saving (any case, anywhere in a word).
class HighlightWords : public QSyntaxHighlighter {
public:
    HighlightWords(QTextDocument* doc, QStringList words, const QTextCharFormat& format)
        : QSyntaxHighlighter(doc), m_words(std::move(words)), m_format(format)
    {
    }

protected:
    // Each word is searched case-insensitively, and each search resumes just past the previous
    // match. Overlapping repeats of one word are therefore not marked, and a later word in the
    // list overwrites the format of an earlier one where they overlap.
    void highlightBlock(const QString& text) override
    {
        for (const QString& w : m_words) {
            // An empty word would match at every position without the search ever moving forward.
            if (w.isEmpty())
                continue;
            for (qsizetype at = text.indexOf(w, 0, Qt::CaseInsensitive); at >= 0;
                 at = text.indexOf(w, at + w.size(), Qt::CaseInsensitive))
                setFormat(int(at), int(w.size()), m_format);
        }
    }

private:
    QStringList m_words;
    QTextCharFormat m_format;
};
} // namespace

// The draft file name carries a fresh UUID, so two editors never write the same draft. build()
// must run before fillLists(), which fills the widgets build() creates.
StoryEditor::StoryEditor(cZezeDB* db, cFolderCartStore* carts, Drafts* drafts, QWidget* parent)
    : QWidget(parent), m_db(db), m_carts(carts), m_drafts(drafts),
      m_draftName(QStringLiteral("story-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                  QStringLiteral(".json"))
{
    setObjectName(QStringLiteral("StoryEditor"));
    m_draftTimer = new QTimer(this);
    m_draftTimer->setSingleShot(true);
    m_draftTimer->setInterval(kDraftDelayMs);
    connect(m_draftTimer, &QTimer::timeout, this, &StoryEditor::WriteDraftNow);
    build();
    fillLists();
}

StoryEditor::~StoryEditor() = default;

void StoryEditor::build()
{
    // Returns the same pointer, so creating and naming fit in one expression. The object names are
    // what the script hook looks widgets up by.
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    edtTitle = named(new QLineEdit, "edtTitle");
    edtTitle->setPlaceholderText(QStringLiteral("Title"));
    QFont big = edtTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    edtTitle->setFont(big);
    edtAuthor = named(new QLineEdit, "edtAuthor");
    edtOutCue = named(new QLineEdit, "edtOutCue");
    cboCategory = named(new QComboBox, "cboCategory");
    cboPriority = named(new QComboBox, "cboPriority");
    // With the minimum set to kNoDate and a special value text, an edit at its minimum reads
    // "None". Each edit starts there until showStory sets the story's date.
    auto dateEdit = [&](const char* name) {
        auto* e = named(new QDateTimeEdit, name);
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
        e->setMinimumDateTime(kNoDate);
        e->setSpecialValueText(QStringLiteral("None"));
        e->setDateTime(kNoDate);
        return e;
    };
    dtpStart = dateEdit("dtpStart");
    dtpEnd = dateEdit("dtpEnd");
    dtpKill = dateEdit("dtpKill");
    chkLocked = named(new QCheckBox(QStringLiteral("Locked")), "chkLocked");

    // Two columns of fields under the title, so the text keeps the width.
    auto* fieldRow = new QGridLayout;
    // The '&' in the text makes an Alt shortcut that moves focus to the buddy field.
    auto label = [](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromLatin1(text));
        l->setBuddy(buddy);
        return l;
    };
    fieldRow->addWidget(label("&Author", edtAuthor), 0, 0);
    fieldRow->addWidget(edtAuthor, 0, 1);
    fieldRow->addWidget(label("&Category", cboCategory), 0, 2);
    fieldRow->addWidget(cboCategory, 0, 3);
    fieldRow->addWidget(label("&Out-cue", edtOutCue), 1, 0);
    fieldRow->addWidget(edtOutCue, 1, 1);
    fieldRow->addWidget(label("&Priority", cboPriority), 1, 2);
    fieldRow->addWidget(cboPriority, 1, 3);
    fieldRow->addWidget(label("&Start", dtpStart), 2, 0);
    fieldRow->addWidget(dtpStart, 2, 1);
    fieldRow->addWidget(label("&End", dtpEnd), 2, 2);
    fieldRow->addWidget(dtpEnd, 2, 3);
    fieldRow->addWidget(label("&Kill", dtpKill), 3, 0);
    fieldRow->addWidget(dtpKill, 3, 1);
    fieldRow->addWidget(chkLocked, 3, 3);
    fieldRow->setColumnStretch(1, 3);
    fieldRow->setColumnStretch(3, 2);

    auto rich = [&](const char* name) {
        auto* t = named(new QTextEdit, name);
        t->setAcceptRichText(true);
        t->setTabChangesFocus(true);
        return t;
    };
    txtBody = rich("txtBody");
    txtBodyShort = rich("txtBodyShort");
    txtWebBody = rich("txtWebBody");
    txtWebBodyShort = rich("txtWebBodyShort");
    txtNotes = rich("txtNotes");
    edtWebTitle = named(new QLineEdit, "edtWebTitle");
    edtWebSubTitle = named(new QLineEdit, "edtWebSubTitle");
    txtDAB = named(new QPlainTextEdit, "txtDAB");
    txtDAB->setTabChangesFocus(true);

    tabTexts = named(new QTabWidget, "tabTexts");
    tabTexts->addTab(txtBody, QStringLiteral("Air text"));
    tabTexts->addTab(txtBodyShort, QStringLiteral("Short text"));
    auto* web = new QWidget;
    auto* webLayout = new QFormLayout(web);
    webLayout->addRow(QStringLiteral("Web title"), edtWebTitle);
    webLayout->addRow(QStringLiteral("Subtitle"), edtWebSubTitle);
    webLayout->addRow(QStringLiteral("Body"), txtWebBody);
    webLayout->addRow(QStringLiteral("Short body"), txtWebBodyShort);
    tabTexts->addTab(web, QStringLiteral("Web"));
    tabTexts->addTab(txtDAB, QStringLiteral("DAB text"));
    tabTexts->addTab(txtNotes, QStringLiteral("Notes"));

    // Carts.
    lstCarts = named(new QTreeWidget, "lstCarts");
    lstCarts->setHeaderLabels({QStringLiteral("Cart"), QStringLiteral("Title"), QStringLiteral("Length")});
    lstCarts->setRootIsDecorated(false);
    lstCarts->setUniformRowHeights(true);
    lstCarts->setAllColumnsShowFocus(true);
    // The title takes what the cart number and the length leave; it is elided, not cut.
    lstCarts->header()->setStretchLastSection(false);
    lstCarts->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    lstCarts->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    lstCarts->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    lstCarts->setMinimumWidth(220);
    // Item views receive drag events on their viewport, so the filter installed there lets
    // eventFilter accept cart drags and hand drops to dropEvent.
    lstCarts->setAcceptDrops(true);
    lstCarts->viewport()->installEventFilter(this);
    edtCart = named(new QLineEdit, "edtCart");
    edtCart->setPlaceholderText(QStringLiteral("Cart"));
    edtCart->setMinimumWidth(70);
    edtCart->setMaximumWidth(90);
    cmdAddCart = named(new QPushButton(QStringLiteral("Add")), "cmdAddCart");
    cmdRemoveCart = named(new QPushButton(QStringLiteral("Remove")), "cmdRemoveCart");
    cmdCartUp = named(new QPushButton(QStringLiteral("Up")), "cmdCartUp");
    cmdCartDown = named(new QPushButton(QStringLiteral("Down")), "cmdCartDown");
    // Buttons in a column beside each list: in a row they made the editor wider
    // than the room left between the story list and the bulletin.
    auto* cartBox = new QGroupBox(QStringLiteral("Carts"));
    auto* cartLayout = new QHBoxLayout(cartBox);
    cartLayout->addWidget(lstCarts, 1);
    auto* cartButtons = new QVBoxLayout;
    cartButtons->addWidget(edtCart);
    for (QPushButton* b : {cmdAddCart, cmdRemoveCart, cmdCartUp, cmdCartDown}) {
        b->setAutoDefault(false);
        cartButtons->addWidget(b);
    }
    cartButtons->addStretch();
    cartLayout->addLayout(cartButtons);

    lstDestinations = named(new QListWidget, "lstDestinations");
    auto* destBox = new QGroupBox(QStringLiteral("Destinations"));
    // fillLists finds this box by its object name to hide it when the station has no destinations.
    destBox->setObjectName(QStringLiteral("fraDestinations"));
    (new QVBoxLayout(destBox))->addWidget(lstDestinations);

    lstAttachments = named(new QListWidget, "lstAttachments");
    cmdAddAttachment = named(new QPushButton(QStringLiteral("Add...")), "cmdAddAttachment");
    cmdRemoveAttachment = named(new QPushButton(QStringLiteral("Remove")), "cmdRemoveAttachment");
    cmdAttachmentUp = named(new QPushButton(QStringLiteral("Up")), "cmdAttachmentUp");
    cmdAttachmentDown = named(new QPushButton(QStringLiteral("Down")), "cmdAttachmentDown");
    cmdOpenAttachment = named(new QPushButton(QStringLiteral("Open")), "cmdOpenAttachment");
    auto* attBox = new QGroupBox(QStringLiteral("Attachments"));
    auto* attLayout = new QHBoxLayout(attBox);
    attLayout->addWidget(lstAttachments, 1);
    auto* attButtons = new QVBoxLayout;
    for (QPushButton* b :
         {cmdAddAttachment, cmdRemoveAttachment, cmdAttachmentUp, cmdAttachmentDown, cmdOpenAttachment}) {
        b->setAutoDefault(false);
        attButtons->addWidget(b);
    }
    attButtons->addStretch();
    attLayout->addLayout(attButtons);

    ctlImages = named(new uStoryImages, "ctlImages");
    ctlImages->setMinimumHeight(110);

    auto* side = new QWidget;
    auto* sideLayout = new QHBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(cartBox, 3);
    sideLayout->addWidget(destBox, 1);
    sideLayout->addWidget(attBox, 1);

    lblTimes = named(new QLabel, "lblTimes");
    lblState = named(new QLabel, "lblState");
    cmdSave = named(new QPushButton(QStringLiteral("Save")), "cmdSave");
    cmdSave->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblTimes);
    bottom->addStretch();
    bottom->addWidget(lblState);
    bottom->addWidget(cmdSave);

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(edtTitle);
    leftLayout->addLayout(fieldRow);
    leftLayout->addWidget(tabTexts, 1);
    leftLayout->addWidget(ctlImages);

    // Fields and texts sit above the carts, destinations and attachments at a 3:1 share. Neither
    // pane can be collapsed to nothing.
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(left);
    split->addWidget(side);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);
    setAcceptDrops(true);

    // Every change goes into the story at once.
    auto text = [this](QLineEdit* e, void (cZezeStory::*set)(const QString&)) {
        connect(e, &QLineEdit::textEdited, this, [this, e, set] {
            if (m_loading || !m_story)
                return;
            ((*m_story).*set)(e->text());
            changed();
        });
    };
    text(edtTitle, &cZezeStory::setTitle);
    text(edtAuthor, &cZezeStory::setAuthor);
    text(edtOutCue, &cZezeStory::setOutCue);
    text(edtWebTitle, &cZezeStory::setWebTitle);
    text(edtWebSubTitle, &cZezeStory::setWebSubTitle);
    // textChanged also fires for setHtml, so the m_loading guard is what keeps showStory from
    // writing the shown text back. Each change serialises the whole document again through
    // bodyHtml.
    auto html = [this](QTextEdit* e, void (cZezeStory::*set)(const QString&)) {
        connect(e, &QTextEdit::textChanged, this, [this, e, set] {
            if (m_loading || !m_story)
                return;
            ((*m_story).*set)(bodyHtml(e));
            changed();
        });
    };
    html(txtBody, &cZezeStory::setBody);
    html(txtBodyShort, &cZezeStory::setBodyShort);
    html(txtWebBody, &cZezeStory::setWebBody);
    html(txtWebBodyShort, &cZezeStory::setWebBodyShort);
    html(txtNotes, &cZezeStory::setNotes);
    connect(txtDAB, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading || !m_story)
            return;
        m_story->setDABBody(txtDAB->toPlainText());
        changed();
    });
    // A cleared combo reports index -1, which is ignored. The item data is the category's item
    // number.
    connect(cboCategory, &QComboBox::currentIndexChanged, this, [this] {
        if (m_loading || !m_story || cboCategory->currentIndex() < 0)
            return;
        m_story->setCategory(qint16(cboCategory->currentData().toInt()));
        changed();
    });
    connect(cboPriority, &QComboBox::currentIndexChanged, this, [this] {
        if (m_loading || !m_story || cboPriority->currentIndex() < 0)
            return;
        m_story->setPriority(qint16(cboPriority->currentData().toInt()));
        changed();
    });
    // All three edits share applyDate, which tells them apart by pointer.
    for (QDateTimeEdit* e : {dtpStart, dtpEnd, dtpKill})
        connect(e, &QDateTimeEdit::dateTimeChanged, this, [this, e] { applyDate(e); });
    connect(chkLocked, &QCheckBox::toggled, this, &StoryEditor::lockToggled);
    connect(cmdAddCart, &QPushButton::clicked, this, [this] {
        if (AddCart(edtCart->text()))
            edtCart->clear();
    });
    // Return in the cart field goes through the Add button, so the field is cleared only when
    // AddCart succeeds.
    connect(edtCart, &QLineEdit::returnPressed, cmdAddCart, &QPushButton::click);
    connect(cmdRemoveCart, &QPushButton::clicked, this, &StoryEditor::removeCart);
    connect(cmdCartUp, &QPushButton::clicked, this, [this] { moveCart(-1); });
    connect(cmdCartDown, &QPushButton::clicked, this, [this] { moveCart(1); });
    // itemChanged fires for any change to an item, including its check box. fillLists and
    // showStory set check states under m_loading, so those changes are ignored.
    connect(lstDestinations, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { destinationToggled(lstDestinations->row(item)); });
    connect(cmdAddAttachment, &QPushButton::clicked, this, [this] { addAttachment(false); });
    connect(cmdRemoveAttachment, &QPushButton::clicked, this, &StoryEditor::removeAttachment);
    connect(cmdAttachmentUp, &QPushButton::clicked, this, [this] { moveAttachment(true); });
    connect(cmdAttachmentDown, &QPushButton::clicked, this, [this] { moveAttachment(false); });
    connect(cmdOpenAttachment, &QPushButton::clicked, this, &StoryEditor::openAttachment);
    connect(lstAttachments, &QListWidget::itemDoubleClicked, this, &StoryEditor::openAttachment);
    connect(cmdSave, &QPushButton::clicked, this, &StoryEditor::Save);

    // Pictures are attachments: the strip's events act on the attachment list.
    connect(ctlImages, &uStoryImages::AddImageClicked, this, [this] { addAttachment(true); });
    // Maps a full path from the strip back to the attachment's file name by scanning the 1-based
    // attachments. It returns an empty string with no story or no match, and the handlers then do
    // nothing.
    auto byPath = [this](const QString& path) {
        for (int i = 1; m_story && i <= m_story->NumberAttachments(); ++i)
            if (m_story->AttachmentFullFileName(i) == path)
                return m_story->AttachmentFileName(i);
        return QString();
    };
    connect(ctlImages, &uStoryImages::RemoveImageClicked, this, [this, byPath](qint16, const QString& path) {
        const QString name = byPath(path);
        if (name.isEmpty())
            return;
        // After the database change, the story's attachments are reread and both the list and the
        // strip are rebuilt from them.
        m_db->RemoveAttachmentFromStory(m_story, name);
        m_db->ReadStoryAttachments(m_story);
        fillAttachments();
    });
    auto move = [this, byPath](const QString& path, bool up) {
        const QString name = byPath(path);
        if (name.isEmpty())
            return;
        m_db->MoveStoryAttachment(m_story, name, up);
        m_db->ReadStoryAttachments(m_story);
        fillAttachments();
    };
    connect(ctlImages, &uStoryImages::ImageUpClicked, this, [move](qint16, const QString& p) { move(p, true); });
    connect(ctlImages, &uStoryImages::ImageDownClicked, this, [move](qint16, const QString& p) { move(p, false); });
    // The picture is loaded and saved in place at the output size from the settings, or 800x600
    // without settings. If it cannot be loaded, no dialog is shown.
    connect(ctlImages, &uStoryImages::EditImage, this, [this](qint16, const QString& path) {
        QDialog dialog(this);
        dialog.setWindowTitle(QStringLiteral("Edit picture"));
        auto* editor = new uImageEditor(&dialog);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(editor, 1);
        layout->addWidget(buttons);
        const cZezeDBSettings* s = m_db->Settings();
        editor->SetOutputSize(qint16(s ? s->ImageWidth() : 800), qint16(s ? s->ImageHeight() : 600));
        editor->setOutputFile(path);
        if (!editor->LoadImage(path))
            return;
        // The dialog closes only when the editor's Save succeeds; a failed save keeps it open.
        connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
            if (editor->Save())
                dialog.accept();
        });
        connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        dialog.resize(900, 700);
        // Refilling rebuilds the strip, so it loads the edited picture again.
        if (dialog.exec() == QDialog::Accepted)
            fillAttachments();
    });
}

// m_loading is held so that clearing and refilling the combos does not write into a shown story.
void StoryEditor::fillLists()
{
    m_loading = true;
    auto fill = [](QComboBox* combo, clsCategories* tree) {
        combo->clear();
        if (!tree)
            return;
        for (const auto& node : tree->DepthFirst()) {
            if (!node)
                continue;
            // Depth is the number of parents, capped at 10 to bound the walk. A grandchild's
            // caption gets 6 leading spaces.
            int depth = 0;
            for (auto p = node->Parent(); p && depth < 10; p = p->Parent())
                ++depth;
            combo->addItem(QString(depth * 3, QLatin1Char(' ')) + node->Description(), int(node->ItemNumber()));
        }
    };
    fill(cboCategory, m_db->StoryCategories());
    fill(cboPriority, m_db->StoryPriorities());
    lstDestinations->clear();
    // Every destination starts unticked; showStory ticks the ones the story has.
    if (clsCategories* dest = m_db->Destinations()) {
        for (const auto& node : dest->DepthFirst()) {
            if (!node)
                continue;
            auto* item = new QListWidgetItem(node->Description(), lstDestinations);
            item->setData(Qt::UserRole, int(node->ItemNumber()));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    // A station without destinations has nothing to tick: no empty box.
    if (auto* box = findChild<QWidget*>(QStringLiteral("fraDestinations")))
        box->setVisible(lstDestinations->count() > 0);
    applyBodyFont();
    m_loading = false;
}

// Does nothing without settings. The body font, text colour and highlighting are applied only to
// the air text and the short text.
void StoryEditor::applyBodyFont()
{
    if (!m_db->Settings())
        return;
    cZezeDBSettings* settings = m_db->Settings();
    const QFont font = storyFont(settings->StoryBodyFont(), txtBody->font());
    QTextCharFormat highlight;
    const cStoryFont& h = settings->StoryHighlightFont();
    // FontPropertiesSpecifiedOnly applies only what the highlight font sets explicitly. The weight
    // is then set outright from the Bold flag.
    highlight.setFont(storyFont(h, font), QTextCharFormat::FontPropertiesSpecifiedOnly);
    highlight.setFontWeight(h.Bold() ? QFont::Bold : QFont::Normal);
    highlight.setForeground(storyColour(h.Colour()));
    // Words are separated by '|', and empty parts are dropped, so "a||b" gives two words.
    const QStringList words = settings->HighlightWords().split(QLatin1Char('|'), Qt::SkipEmptyParts);
    // The old highlighters are deleted first, so a second call does not put two highlighters on
    // one document.
    qDeleteAll(m_highlighters);
    m_highlighters.clear();
    for (QTextEdit* edit : {txtBody, txtBodyShort}) {
        edit->document()->setDefaultFont(font);
        QPalette p = edit->palette();
        p.setColor(QPalette::Text, storyColour(settings->StoryBodyFont().Colour()));
        edit->setPalette(p);
        if (!words.isEmpty())
            m_highlighters << new HighlightWords(edit->document(), words, highlight);
    }
}

// Drops every connection from the previous story to this editor, so the old story's Edited signal
// no longer touches the caption or the label.
void StoryEditor::setStory(std::shared_ptr<cZezeStory> story)
{
    if (m_story)
        disconnect(m_story.get(), nullptr, this, nullptr);
    m_story = std::move(story);
    if (m_story)
        connect(m_story.get(), qOverload<bool>(&cZezeStory::Edited), this, [this](bool) {
            emit CaptionChanged();
            lblState->setText(m_story->Edited() ? QStringLiteral("Not saved") : QString());
        });
    showStory();
}

// With no story, returns at once and the widgets keep what they showed before.
void StoryEditor::showStory()
{
    if (!m_story)
        return;
    m_loading = true;
    cZezeStory& s = *m_story;
    edtTitle->setText(s.Title());
    edtAuthor->setText(s.Author());
    edtOutCue->setText(s.OutCue());
    int c = cboCategory->findData(int(s.Category()));
    // A category missing from the list is appended as "Category N" with its number, so it is shown
    // and written back unchanged rather than lost.
    if (c < 0) {
        cboCategory->addItem(QStringLiteral("Category %1").arg(s.Category()), int(s.Category()));
        c = cboCategory->count() - 1;
    }
    cboCategory->setCurrentIndex(c);
    // A priority not in the list gives index -1, which leaves the combo blank; its handler ignores
    // -1.
    cboPriority->setCurrentIndex(cboPriority->findData(int(s.Priority())));
    setDateEdit(dtpStart, s.StartDate());
    setDateEdit(dtpEnd, s.EndDate());
    setDateEdit(dtpKill, s.KillDate());
    chkLocked->setChecked((s.flags() & sfLocked) != 0);
    setBodyHtml(txtBody, s.Body());
    setBodyHtml(txtBodyShort, s.BodyShort());
    setBodyHtml(txtWebBody, s.WebBody());
    setBodyHtml(txtWebBodyShort, s.WebBodyShort());
    setBodyHtml(txtNotes, s.Notes());
    edtWebTitle->setText(s.WebTitle());
    edtWebSubTitle->setText(s.WebSubTitle());
    txtDAB->setPlainText(s.DABBody());
    // Long texts show from their start.
    for (QLineEdit* e : {edtTitle, edtAuthor, edtOutCue, edtWebTitle, edtWebSubTitle})
        e->setCursorPosition(0);
    // A destination is ticked when any of the story's destinations has that item number.
    for (int i = 0; i < lstDestinations->count(); ++i) {
        QListWidgetItem* item = lstDestinations->item(i);
        bool on = false;
        for (int d = 1; d <= s.NumberDestinations(); ++d)
            on = on || s.Destination(d)->DestinationItemNumber() == item->data(Qt::UserRole).toInt();
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // m_loading is cleared before fillCarts, which raises and clears it on its own.
    m_loading = false;
    fillCarts();
    fillAttachments();
    lblState->setText(s.Edited() ? QStringLiteral("Not saved") : QString());
    emit CaptionChanged();
}

// Text that does not look like HTML is set as plain text, so a body such as "a < b" is not parsed
// as markup.
void StoryEditor::setBodyHtml(QTextEdit* edit, const QString& html)
{
    if (TextHtml::LooksLikeHtml(html))
        edit->setHtml(html);
    else
        edit->setPlainText(html);
}

QString StoryEditor::bodyHtml(QTextEdit* edit) const
{
    return TextHtml::FromDocument(*edit->document());
}

// An invalid date, or one not later than kNoDate, shows as "None". dateOf maps "None" back to an
// invalid QDateTime.
void StoryEditor::setDateEdit(QDateTimeEdit* edit, const QDateTime& value)
{
    edit->setDateTime(value.isValid() && value > kNoDate ? value : kNoDate);
}

QDateTime StoryEditor::dateOf(QDateTimeEdit* edit) const
{
    return edit->dateTime() <= kNoDate ? QDateTime() : edit->dateTime();
}

void StoryEditor::applyDate(QDateTimeEdit* edit)
{
    if (m_loading || !m_story)
        return;
    const QDateTime d = dateOf(edit);
    if (edit == dtpStart)
        m_story->setStartDate(d);
    else if (edit == dtpEnd)
        m_story->setEndDate(d);
    else
        m_story->setKillDate(d);
    changed();
}

void StoryEditor::lockToggled(bool locked)
{
    if (m_loading || !m_story)
        return;
    // Only the sfLocked bit is set or cleared; the story's other flag bits are kept.
    m_story->setflags(locked ? (m_story->flags() | sfLocked) : (m_story->flags() & ~sfLocked));
    changed();
}

// Restarting the single-shot timer on every change means only the last change of a burst leads to
// a draft write.
void StoryEditor::changed()
{
    updateTimes();
    m_draftTimer->start();
}

void StoryEditor::updateTimes()
{
    if (!m_story)
        return;
    // The read time comes from the story, and the audio time is the value fillCarts cached. A read
    // time of 45.2 s with 30 s of audio shows "Read 0:45   Audio 0:30   Total 1:15".
    const float read = m_story->ReadDuration();
    lblTimes->setText(QStringLiteral("Read %1   Audio %2   Total %3")
                          .arg(duration(read), duration(m_audioSeconds), duration(read + m_audioSeconds)));
}

void StoryEditor::fillCarts()
{
    lstCarts->clear();
    if (!m_story)
        return;
    m_loading = true;
    // Without a cart store, the audio time is 0.
    m_audioSeconds = m_carts ? m_story->GetAudioDuration(m_carts) : 0;
    m_loading = false;
    clsHDItems* items = m_story->HDItems();
    // Cart items are 1-based and tree rows 0-based, so row r holds item r + 1. A zero duration
    // leaves the length cell empty.
    for (int i = 1; i <= items->Count(); ++i) {
        const auto item = items->Item(i);
        auto* row = new QTreeWidgetItem(lstCarts, {item->HDReference(), item->Title(),
                                                   item->Duration() > 0 ? duration(item->Duration()) : QString()});
        row->setToolTip(1, item->Title());
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    updateTimes();
}

// Returns true only when the cart was added. The Add button's handler then clears the field, and
// dropEvent accepts the drop.
bool StoryEditor::AddCart(const QString& typed)
{
    const QString cart = typed.trimmed();
    if (!m_story || cart.isEmpty())
        return false;
    // With a cart store, an unknown cart is refused with a message; without one, any non-empty
    // text is added.
    if (m_carts && !m_carts->GetHDItem(cart)) {
        ShowMessage(QStringLiteral("There is no cart %1 on the playout system.").arg(cart), MsgButtons::OK,
                    MsgIcon::Exclamation);
        return false;
    }
    // The capture-range question is asked only when the settings ask for it; any answer but Yes
    // refuses the cart.
    if (m_db->AudioInCaptureAudioRange(cart) && m_db->Settings() && m_db->Settings()->WarnForAudioInCaptureRange()) {
        if (ShowMessage(QStringLiteral("Cart %1 is in the capture range and may be replaced by captured audio. Add it "
                                       "anyway?")
                            .arg(cart),
                        MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
            return false;
    }
    m_story->HDItems()->Add(cart);
    fillCarts();
    changed();
    return true;
}

void StoryEditor::removeCart()
{
    const int row = lstCarts->indexOfTopLevelItem(lstCarts->currentItem());
    if (!m_story || row < 0)
        return;
    // Converts the 0-based tree row to the 1-based item index.
    m_story->HDItems()->Remove(row + 1);
    fillCarts();
    changed();
}

void StoryEditor::moveCart(int delta)
{
    const int row = lstCarts->indexOfTopLevelItem(lstCarts->currentItem());
    clsHDItems* items = m_story ? m_story->HDItems() : nullptr;
    // Nothing happens at the ends. Row 0 with delta -1, or the last row with +1, returns early.
    if (!items || row < 0 || row + delta < 0 || row + delta >= items->Count())
        return;
    // The list is rebuilt from the swapped references. With carts A, B, C, row 1 and delta +1 give
    // A, C, B, and the selection follows to row 2.
    QStringList carts = items->HDReferences();
    carts.swapItemsAt(row, row + delta);
    items->Clear();
    for (const QString& c : carts)
        items->Add(c);
    fillCarts();
    lstCarts->setCurrentItem(lstCarts->topLevelItem(row + delta));
    changed();
}

void StoryEditor::destinationToggled(int row)
{
    if (m_loading || !m_story || row < 0)
        return;
    QListWidgetItem* item = lstDestinations->item(row);
    const qint16 number = qint16(item->data(Qt::UserRole).toInt());
    // The item's check state decides whether the destination with that item number is added or
    // removed.
    if (item->checkState() == Qt::Checked)
        m_story->AddDestinationByNumber(number);
    else
        m_story->RemoveDestination(number);
    changed();
}

void StoryEditor::fillAttachments()
{
    lstAttachments->clear();
    ctlImages->Clear();
    if (!m_story)
        return;
    // The list shows every attachment, while the strip shows only the attached images.
    for (int i = 1; i <= m_story->NumberAttachments(); ++i)
        lstAttachments->addItem(m_story->AttachmentFileName(i));
    for (int i = 1; i <= m_story->NumberAttachedImages(); ++i)
        ctlImages->AddImage(m_story->AttachedImageFullFileName(i));
    // Adding, removing and moving attachments are enabled only once the story has a database
    // reference above 0; Open stays usable either way.
    const bool stored = m_story->Reference() > 0;
    for (QPushButton* b : {cmdAddAttachment, cmdRemoveAttachment, cmdAttachmentUp, cmdAttachmentDown})
        b->setEnabled(stored);
    cmdAddAttachment->setToolTip(stored ? QString() : QStringLiteral("Save the story first"));
}

void StoryEditor::addAttachment(bool picture)
{
    if (!m_story)
        return;
    if (m_story->Reference() <= 0) {
        ShowMessage(QStringLiteral("Save the story before attaching files to it."), MsgButtons::OK,
                    MsgIcon::Information);
        return;
    }
    // The strip shows only the picture types the story counts as images; a PNG would be attached but not shown.
    const QString file =
        picture ? QFileDialog::getOpenFileName(this, QStringLiteral("Add a picture"), QString(),
                                               QStringLiteral("Pictures (*.jpg *.JPG *.gif *.GIF *.bmp *.BMP)"))
                : QFileDialog::getOpenFileName(this, QStringLiteral("Attach a file"));
    // An empty name means the file dialog was cancelled.
    if (file.isEmpty())
        return;
    if (!m_db->AddAttachmentToStory(m_story, file))
        ShowMessage(QStringLiteral("The file could not be attached."), MsgButtons::OK, MsgIcon::Exclamation);
    // The attachments are reread even when attaching failed, so the list always shows what the
    // database holds.
    m_db->ReadStoryAttachments(m_story);
    fillAttachments();
}

void StoryEditor::removeAttachment()
{
    QListWidgetItem* item = lstAttachments->currentItem();
    if (!m_story || !item)
        return;
    if (ShowMessage(QStringLiteral("Remove the attachment '%1' from the story?").arg(item->text()), MsgButtons::YesNo,
                    MsgIcon::Question) != MsgResult::Yes)
        return;
    m_db->RemoveAttachmentFromStory(m_story, item->text());
    m_db->ReadStoryAttachments(m_story);
    fillAttachments();
}

void StoryEditor::moveAttachment(bool up)
{
    QListWidgetItem* item = lstAttachments->currentItem();
    if (!m_story || !item)
        return;
    const QString name = item->text();
    m_db->MoveStoryAttachment(m_story, name, up);
    m_db->ReadStoryAttachments(m_story);
    fillAttachments();
    // Finds the moved attachment by name, so the selection follows it. The index is 1-based, and
    // the list row is 0-based.
    const int at = m_story->GetAttachedFileIndex(name);
    lstAttachments->setCurrentRow(at - 1);
}

void StoryEditor::openAttachment()
{
    const int row = lstAttachments->currentRow();
    if (!m_story || row < 0)
        return;
    // The list row is 0-based, while the story's attachment index is 1-based.
    const QString file = m_story->AttachmentFullFileName(row + 1);
    // The desktop's handler fails out of sight; the usual causes are said here.
    QString problem;
    if (!QFileInfo(file).isFile())
        problem = QStringLiteral("The attached file '%1' is missing from the attachments folder.").arg(file);
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        problem = QStringLiteral("No program could be started to open '%1'.").arg(file);
    if (!problem.isEmpty())
        ShowMessage(problem, MsgButtons::OK, MsgIcon::Exclamation);
}

bool StoryEditor::IsModified() const
{
    return m_story && m_story->Edited();
}

QString StoryEditor::Caption() const
{
    if (!m_story)
        return QString();
    QString t = m_story->Title().trimmed();
    if (t.isEmpty())
        t = QStringLiteral("New story");
    // A longer title is cut to 29 characters plus an ellipsis, so a 40-character title is shown in
    // 30 characters, followed by " *" when the story is edited.
    if (t.size() > 30)
        t = t.left(29) + QChar(0x2026);
    return m_story->Edited() ? t + QStringLiteral(" *") : t;
}

bool StoryEditor::Save()
{
    if (!m_story)
        return false;
    // The station's warnings, all in one question.
    if (const cZezeDBSettings* s = m_db->Settings()) {
        QStringList lacks;
        // Bodies are checked as plain text, so a body holding only markup counts as empty.
        auto plain = [](const QString& html) { return TextHtml::PlainText(html).trimmed(); };
        if (s->WarnNoBody() && plain(m_story->Body()).isEmpty())
            lacks << QStringLiteral("no air text");
        if (s->WarnNoWebTitle() && m_story->WebTitle().trimmed().isEmpty())
            lacks << QStringLiteral("no web title");
        if (s->WarnNoWebSubTitle() && m_story->WebSubTitle().trimmed().isEmpty())
            lacks << QStringLiteral("no web subtitle");
        if (s->WarnNoWebBody() && plain(m_story->WebBody()).isEmpty())
            lacks << QStringLiteral("no web body");
        if (s->WarnNoWebShortBody() && plain(m_story->WebBodyShort()).isEmpty())
            lacks << QStringLiteral("no short web body");
        // The out-cue warning applies only when the story has at least one cart.
        if (s->WarnNoAudioOutCue() && m_story->HDItems()->Count() > 0 && m_story->OutCue().trimmed().isEmpty())
            lacks << QStringLiteral("audio but no out-cue");
        if (!lacks.isEmpty() &&
            ShowMessage(QStringLiteral("This story has %1.\n\nSave it anyway?").arg(lacks.join(QStringLiteral(", "))),
                        MsgButtons::YesNo, MsgIcon::Question, QStringLiteral("Save story")) != MsgResult::Yes)
            return false;
    }
    if (!m_db->SaveStory(m_story))
        return false; // the library has said why
    // Once saved, the draft is deleted and a pending draft write is cancelled.
    if (m_drafts)
        m_drafts->Remove(m_draftName);
    m_draftTimer->stop();
    // The reason is kept before showStory and the Saved signal, and it is reported after them.
    const QString corrupted = m_story->CorruptedReason();
    showStory();
    emit Saved(m_story->Reference());
    if (!corrupted.isEmpty())
        ShowMessage(QStringLiteral("The story was saved, but: %1.").arg(corrupted), MsgButtons::OK,
                    MsgIcon::Exclamation, QStringLiteral("Save story"));
    return true;
}

bool StoryEditor::MayClose()
{
    if (!IsModified())
        return true;
    // Yes returns Save's result, so a declined or failed save keeps the story open. No discards
    // and allows closing, and Cancel or any other answer refuses.
    switch (ShowMessage(QStringLiteral("The story '%1' has changes that are not saved.\n\nSave them now?")
                            .arg(m_story->Title().trimmed().isEmpty() ? QStringLiteral("New story") : m_story->Title()),
                        MsgButtons::YesNoCancel, MsgIcon::Question, QStringLiteral("Close story"))) {
    case MsgResult::Yes:
        return Save();
    case MsgResult::No:
        Discard();
        return true;
    default:
        return false;
    }
}

// Clears the story's edited flag without reverting its fields, and removes the draft.
void StoryEditor::Discard()
{
    m_draftTimer->stop();
    if (m_drafts)
        m_drafts->Remove(m_draftName);
    if (m_story)
        m_story->setEdited(false);
}

void StoryEditor::WriteDraftNow()
{
    m_draftTimer->stop();
    // Writes only while the story has unsaved changes. A failure is shown in the state label
    // rather than in a dialog.
    if (!m_drafts || !m_story || !m_story->Edited())
        return;
    QString error;
    if (!m_drafts->Write(m_draftName, DraftContent(), &error))
        lblState->setText(QStringLiteral("Draft not written: ") + error);
}

// Dereferences m_story, so it needs a story. WriteDraftNow checks for one before calling it.
QJsonObject StoryEditor::DraftContent() const
{
    const cZezeStory& s = *m_story;
    QJsonObject o;
    o.insert(QStringLiteral("database"), m_databaseKey);
    o.insert(QStringLiteral("written"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("Reference"), s.Reference());
    o.insert(QStringLiteral("GUID"), s.GUID());
    for (auto [key, value] : {std::pair{"Title", s.Title()},
                              {"Author", s.Author()},
                              {"OutCue", s.OutCue()},
                              {"Body", s.Body()},
                              {"BodyShort", s.BodyShort()},
                              {"WebTitle", s.WebTitle()},
                              {"WebSubTitle", s.WebSubTitle()},
                              {"WebBody", s.WebBody()},
                              {"WebBodyShort", s.WebBodyShort()},
                              {"DABBody", s.DABBody()},
                              {"Notes", s.Notes()}})
        o.insert(QString::fromLatin1(key), value);
    o.insert(QStringLiteral("Category"), s.Category());
    o.insert(QStringLiteral("Priority"), s.Priority());
    o.insert(QStringLiteral("flags"), s.flags());
    o.insert(QStringLiteral("StartDate"), dateJson(s.StartDate()));
    o.insert(QStringLiteral("EndDate"), dateJson(s.EndDate()));
    o.insert(QStringLiteral("KillDate"), dateJson(s.KillDate()));
    // Carts are kept as their references and destinations as their item numbers, the forms
    // RestoreDraft adds them back from.
    o.insert(QStringLiteral("Carts"), QJsonArray::fromStringList(s.HDItems()->HDReferences()));
    QJsonArray dest;
    for (int i = 1; i <= s.NumberDestinations(); ++i)
        dest.append(s.Destination(i)->DestinationItemNumber());
    o.insert(QStringLiteral("Destinations"), dest);
    return o;
}

// Missing keys give empty strings, 0 or invalid dates, and those values replace the story's
// fields.
void StoryEditor::RestoreDraft(const QJsonObject& o)
{
    if (!m_story)
        return;
    cZezeStory& s = *m_story;
    s.setTitle(o.value(QStringLiteral("Title")).toString());
    s.setAuthor(o.value(QStringLiteral("Author")).toString());
    s.setOutCue(o.value(QStringLiteral("OutCue")).toString());
    s.setBody(o.value(QStringLiteral("Body")).toString());
    s.setBodyShort(o.value(QStringLiteral("BodyShort")).toString());
    s.setWebTitle(o.value(QStringLiteral("WebTitle")).toString());
    s.setWebSubTitle(o.value(QStringLiteral("WebSubTitle")).toString());
    s.setWebBody(o.value(QStringLiteral("WebBody")).toString());
    s.setWebBodyShort(o.value(QStringLiteral("WebBodyShort")).toString());
    s.setDABBody(o.value(QStringLiteral("DABBody")).toString());
    s.setNotes(o.value(QStringLiteral("Notes")).toString());
    s.setCategory(qint16(o.value(QStringLiteral("Category")).toInt()));
    s.setPriority(qint16(o.value(QStringLiteral("Priority")).toInt()));
    s.setflags(o.value(QStringLiteral("flags")).toInt());
    s.setStartDate(dateFromJson(o.value(QStringLiteral("StartDate"))));
    s.setEndDate(dateFromJson(o.value(QStringLiteral("EndDate"))));
    s.setKillDate(dateFromJson(o.value(QStringLiteral("KillDate"))));
    s.HDItems()->Clear();
    for (const QJsonValue& c : o.value(QStringLiteral("Carts")).toArray())
        s.HDItems()->Add(c.toString());
    // Removing the first destination until none are left clears the list, whatever its length.
    while (s.NumberDestinations() > 0)
        s.RemoveDestination(s.Destination(1)->DestinationItemNumber());
    for (const QJsonValue& d : o.value(QStringLiteral("Destinations")).toArray())
        s.AddDestinationByNumber(qint16(d.toInt()));
    // Marked as edited, so the restored text counts as unsaved and MayClose asks about it.
    s.setEdited(true);
    showStory();
    // Written again under this editor's name, so the restored text is safe from now on.
    WriteDraftNow();
}

void StoryEditor::dragEnterEvent(QDragEnterEvent* event)
{
    // Only hard-disk item drags are accepted; other drags are refused over the editor.
    if (DragText::CanDecode(event->mimeData(), DragText::Format::HardDiskItem))
        event->acceptProposedAction();
}

void StoryEditor::dropEvent(QDropEvent* event)
{
    HardDiskItemDrag cart;
    if (!DragText::Read(DragText::FromMimeData(event->mimeData()), cart))
        return;
    // The drop is accepted only when the cart was actually added.
    if (AddCart(cart.Reference))
        event->acceptProposedAction();
}

bool StoryEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lstCarts->viewport()) {
        // DragEnter and DragMove are both handled as QDragMoveEvent, the type QDragEnterEvent
        // derives from. Returning true keeps the tree from handling the cart drag itself.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* e = static_cast<QDragMoveEvent*>(event);
            if (DragText::CanDecode(e->mimeData(), DragText::Format::HardDiskItem)) {
                e->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            // A drop on the cart list goes through the editor's own dropEvent, so it follows the
            // same AddCart checks.
            dropEvent(static_cast<QDropEvent*>(event));
            return true;
        }
    }
    // Other events, and events on other objects, go on to their normal handling.
    return QWidget::eventFilter(watched, event);
}

} // namespace zezeedit
