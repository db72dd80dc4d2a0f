#include "components/playout/cFolderCartStore.h"

#include "core/Files.h"
#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

namespace zeze {

namespace {

const QString kMetaSuffix = QStringLiteral(".json");
// Leading dot: no cart can have this name.
const QString kCategoriesFile = QStringLiteral(".PlayoutCategories.json");

QStringList DefaultPlayoutCategories()
{
    return {QString::fromLatin1(kZezePlayoutCategory), QStringLiteral("Music"), QStringLiteral("Jingles"),
            QStringLiteral("Adverts")};
}

// Extension for a cart's audio file, taken from the source when it is plain.
QString AudioExtension(const QString& sourceFile)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,8}$"));
    const QString ext = QFileInfo(sourceFile).suffix().toLower();
    return plain.match(ext).hasMatch() ? ext : QStringLiteral("audio");
}

} // namespace

cFolderCartStore::cFolderCartStore(QString Folder) : m_folder(QDir::cleanPath(std::move(Folder))) {}

bool cFolderCartStore::IsValidHDRef(const QString& HDReference)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    return valid.match(HDReference).hasMatch();
}

float cFolderCartStore::ReadAudioDuration(const QString& FileName)
{
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile())
        return -1.0f;
    const QByteArray url = LocalFileUrl(FileName);
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, url.constData(), nullptr, nullptr) < 0)
        return -1.0f;
    float seconds = -1.0f;
    if (avformat_find_stream_info(ctx, nullptr) >= 0) {
        const int index = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index >= 0) {
            const AVStream* stream = ctx->streams[index];
            if (stream->duration != AV_NOPTS_VALUE && stream->duration >= 0)
                seconds = static_cast<float>(static_cast<double>(stream->duration) * av_q2d(stream->time_base));
            else if (ctx->duration != AV_NOPTS_VALUE && ctx->duration >= 0)
                seconds = static_cast<float>(static_cast<double>(ctx->duration) / AV_TIME_BASE);
            else
                seconds = 0.0f; // audio of unknown length
        }
    }
    avformat_close_input(&ctx);
    return seconds;
}

bool cFolderCartStore::Fail(const QString& what, const QString& reason)
{
    m_lastError = reason;
    ReportProblem(what, reason, m_silentMode);
    return false;
}

bool cFolderCartStore::EnsureFolder()
{
    if (m_folder.isEmpty())
        return Fail(QStringLiteral("opening the Cart Store"), QStringLiteral("No cart folder given"));
    if (!QDir().mkpath(m_folder))
        return Fail(QStringLiteral("opening the Cart Store"),
                    QStringLiteral("Couldn't create the folder '%1'").arg(m_folder));
    return true;
}

QString cFolderCartStore::MetaFile(const QString& HDReference) const
{
    return QDir(m_folder).filePath(HDReference + kMetaSuffix);
}

bool cFolderCartStore::ReadMeta(const QString& HDReference, QJsonObject& meta) const
{
    if (!IsValidHDRef(HDReference))
        return false;
    QFile file(MetaFile(HDReference));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        WriteDebugLog(QStringLiteral("Cart '%1' has unreadable details: %2").arg(HDReference, error.errorString()), 5);
        return false;
    }
    meta = doc.object();
    // The audio file must be this cart's own file in the store folder.
    const QString audio = meta.value(QStringLiteral("AudioFile")).toString();
    if (!audio.isEmpty() && (QFileInfo(audio).fileName() != audio ||
                             !audio.startsWith(HDReference + QLatin1Char('.')) || audio == HDReference + kMetaSuffix))
        meta.remove(QStringLiteral("AudioFile"));
    return true;
}

bool cFolderCartStore::WriteMeta(const QString& HDReference, const QJsonObject& meta) const
{
    QSaveFile file(MetaFile(HDReference));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QJsonObject out = meta;
    out.insert(QStringLiteral("HDReference"), HDReference);
    file.write(QJsonDocument(out).toJson(QJsonDocument::Indented));
    return file.commit();
}

QString cFolderCartStore::AudioFilename(const QString& HDReference) const
{
    QJsonObject meta;
    if (!ReadMeta(HDReference, meta))
        return QString();
    const QString audio = meta.value(QStringLiteral("AudioFile")).toString();
    if (audio.isEmpty())
        return QString();
    const QString full = QDir(m_folder).filePath(audio);
    return QFileInfo(full).isFile() ? full : QString();
}

std::shared_ptr<clsHDItem> cFolderCartStore::GetHDItem(const QString& HDReference, qint32 /*Mode*/)
{
    LogTrace trace(QStringLiteral("cFolderCartStore:GetHDItem"), 10);
    m_lastError.clear();
    QJsonObject meta;
    if (!ReadMeta(HDReference, meta)) {
        trace.Exit(QStringLiteral("No such cart ") + HDReference);
        return nullptr;
    }
    auto item = std::make_shared<clsHDItem>(HDReference);
    item->setTitle(meta.value(QStringLiteral("Title")).toString());
    item->setAuthor(meta.value(QStringLiteral("Author")).toString());
    item->setOutCue(meta.value(QStringLiteral("OutCue")).toString());
    item->setPlayoutCategory(meta.value(QStringLiteral("PlayoutCategory")).toString());
    item->setNewsCategory(static_cast<qint16>(meta.value(QStringLiteral("NewsCategory")).toInt()));
    const QString audio = AudioFilename(HDReference);
    item->setAudioFilename(audio);
    item->setDuration(audio.isEmpty() ? -1.0f : ReadAudioDuration(audio));
    return item;
}

QStringList cFolderCartStore::HDReferences()
{
    QStringList carts;
    const QStringList files = QDir(m_folder).entryList({QStringLiteral("*") + kMetaSuffix}, QDir::Files);
    for (const QString& file : files) {
        const QString cart = file.left(file.size() - kMetaSuffix.size());
        if (IsValidHDRef(cart))
            carts << cart;
    }
    // Numbers in numeric order first, then other names.
    std::sort(carts.begin(), carts.end(), [](const QString& a, const QString& b) {
        qint64 na = 0;
        qint64 nb = 0;
        const bool ia = HDRefNumber(a, na);
        const bool ib = HDRefNumber(b, nb);
        if (ia != ib)
            return ia;
        if (ia && na != nb)
            return na < nb;
        return a < b;
    });
    return carts;
}

QString cFolderCartStore::FindFreeHDRef(const QString& RangeStart, const QString& RangeEnd)
{
    LogTrace trace(QStringLiteral("cFolderCartStore:FindFreeHDRef"), 10);
    m_lastError.clear();
    qint64 first = 0;
    qint64 last = 0;
    if (!HDRefNumber(RangeStart, first) || !HDRefNumber(RangeEnd, last) || last < first) {
        trace.Exit(QStringLiteral("Invalid range"));
        return QString();
    }
    // A number is taken when any cart with that value holds audio ("100" takes "0100").
    QSet<qint64> taken;
    for (const QString& cart : HDReferences()) {
        qint64 n = 0;
        if (HDRefNumber(cart, n) && n >= first && n <= last && !AudioFilename(cart).isEmpty())
            taken.insert(n);
    }
    const int width = static_cast<int>(RangeStart.trimmed().size());
    for (qint64 n = first; n <= last; ++n) {
        if (taken.contains(n))
            continue;
        const QString cart = QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
        if (IsValidHDRef(cart))
            return cart;
        break;
    }
    trace.Exit(QStringLiteral("No free cart"));
    return QString();
}

bool cFolderCartStore::MoveHDItem(const QString& OldHDReference, const QString& NewHDReference)
{
    LogTrace trace(QStringLiteral("cFolderCartStore:MoveHDItem"));
    m_lastError.clear();
    const QString what = QStringLiteral("moving Cart %1 to Cart %2").arg(OldHDReference, NewHDReference);
    if (!IsValidHDRef(OldHDReference) || !IsValidHDRef(NewHDReference))
        return Fail(what, QStringLiteral("Invalid cart"));
    if (OldHDReference == NewHDReference)
        return Fail(what, QStringLiteral("The carts are the same"));
    QJsonObject meta;
    if (!ReadMeta(OldHDReference, meta))
        return Fail(what, QStringLiteral("Cart %1 does not exist").arg(OldHDReference));
    if (!AudioFilename(NewHDReference).isEmpty())
        return Fail(what, QStringLiteral("Cart %1 already holds audio").arg(NewHDReference));

    const QString oldAudio = AudioFilename(OldHDReference);
    QString newAudio;
    if (!oldAudio.isEmpty()) {
        newAudio = QDir(m_folder).filePath(NewHDReference + QLatin1Char('.') + QFileInfo(oldAudio).suffix());
        QFile::remove(newAudio); // a stray file of an empty cart
        if (!QFile::rename(oldAudio, newAudio))
            return Fail(what, QStringLiteral("Couldn't rename the audio file"));
        meta.insert(QStringLiteral("AudioFile"), QFileInfo(newAudio).fileName());
    } else {
        meta.remove(QStringLiteral("AudioFile"));
    }
    if (!WriteMeta(NewHDReference, meta)) {
        if (!newAudio.isEmpty())
            QFile::rename(newAudio, oldAudio);
        return Fail(what, QStringLiteral("Couldn't write the cart details"));
    }
    QFile::remove(MetaFile(OldHDReference));
    trace.Line(QStringLiteral("Moved Cart ") + OldHDReference + QStringLiteral(" to ") + NewHDReference);
    m_callbacks.RaiseCallback(actHDMoved, 0, OldHDReference, NewHDReference);
    return true;
}

bool cFolderCartStore::DeleteHDItem(const QString& HDReference, qint32 Flags)
{
    LogTrace trace(QStringLiteral("cFolderCartStore:DeleteHDItem"));
    m_lastError.clear();
    const QString what = QStringLiteral("deleting Cart ") + HDReference;
    QJsonObject meta;
    if (!ReadMeta(HDReference, meta))
        return Fail(what, QStringLiteral("Cart %1 does not exist").arg(HDReference));
    const QString audio = AudioFilename(HDReference);
    if (!audio.isEmpty() && !QFile::remove(audio))
        return Fail(what, QStringLiteral("Couldn't remove the audio file"));
    if (!QFile::remove(MetaFile(HDReference)))
        return Fail(what, QStringLiteral("Couldn't remove the cart details"));
    if (Flags & hdfTriggerCallbacks)
        m_callbacks.RaiseCallback(actHDDeleted, 0, HDReference, QString());
    return true;
}

bool cFolderCartStore::SaveHDItem(const QString& HDReference, const clsHDItem& Item, qint32 /*Mode*/, qint32 Flags)
{
    LogTrace trace(QStringLiteral("cFolderCartStore:SaveHDItem"));
    m_lastError.clear();
    const QString what = QStringLiteral("saving Cart ") + HDReference;
    if (!IsValidHDRef(HDReference))
        return Fail(what, QStringLiteral("Invalid cart"));
    if (!EnsureFolder())
        return false;
    QJsonObject meta;
    ReadMeta(HDReference, meta); // a new cart starts empty
    meta.insert(QStringLiteral("Title"), Item.Title());
    meta.insert(QStringLiteral("Author"), Item.Author());
    meta.insert(QStringLiteral("OutCue"), Item.OutCue());
    meta.insert(QStringLiteral("PlayoutCategory"), Item.PlayoutCategory());
    meta.insert(QStringLiteral("NewsCategory"), Item.NewsCategory());
    if (!WriteMeta(HDReference, meta))
        return Fail(what, QStringLiteral("Couldn't write the cart details"));
    if (Flags & hdfTriggerCallbacks)
        m_callbacks.RaiseCallback(actHDSaved, 0, HDReference, QString());
    return true;
}

bool cFolderCartStore::ImportAudioFile(const QString& SourceFile, const QString& HDReference, const QString& Title,
                                       const QString& Author, qint16 NewsCategory, const QString& PlayoutCategory,
                                       bool Replace, qint32 Flags)
{
    LogTrace trace(QStringLiteral("cFolderCartStore:ImportAudioFile"));
    m_lastError.clear();
    const QString what = QStringLiteral("importing '%1' into Cart %2").arg(SourceFile, HDReference);
    if (!IsValidHDRef(HDReference))
        return Fail(what, QStringLiteral("Invalid cart"));
    if (!QFileInfo(SourceFile).isFile())
        return Fail(what, QStringLiteral("The file does not exist"));
    if (ReadAudioDuration(SourceFile) < 0.0f)
        return Fail(what, QStringLiteral("The file is not audio that can be read"));
    if (!EnsureFolder())
        return false;
    const QString oldAudio = AudioFilename(HDReference);
    if (!oldAudio.isEmpty() && !Replace)
        return Fail(what, QStringLiteral("Cart %1 already holds audio").arg(HDReference));

    // Copy beside the target first so a failed copy leaves the cart as it was.
    const QDir dir(m_folder);
    QTemporaryFile temp(dir.filePath(QStringLiteral(".import-XXXXXX")));
    QFile source(SourceFile);
    if (!temp.open() || !source.open(QIODevice::ReadOnly))
        return Fail(what, QStringLiteral("Couldn't copy the file"));
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty() || temp.write(chunk) != chunk.size())
            return Fail(what, QStringLiteral("Couldn't copy the file"));
    }
    // Temporary files are private; carts are shared with the other workstations.
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    if (!temp.flush())
        return Fail(what, QStringLiteral("Couldn't copy the file"));
    const QString target = dir.filePath(HDReference + QLatin1Char('.') + AudioExtension(SourceFile));
    if (QFileInfo::exists(target) && target != oldAudio)
        QFile::remove(target); // left behind by an earlier failure
    const QString backup = oldAudio.isEmpty() ? QString() : oldAudio + QStringLiteral(".old");
    if (!backup.isEmpty() && !QFile::rename(oldAudio, backup))
        return Fail(what, QStringLiteral("Couldn't replace the audio file"));
    if (!temp.rename(target)) {
        if (!backup.isEmpty())
            QFile::rename(backup, oldAudio);
        return Fail(what, QStringLiteral("Couldn't store the audio file"));
    }
    temp.setAutoRemove(false);

    QJsonObject meta;
    ReadMeta(HDReference, meta);
    meta.insert(QStringLiteral("Title"), Title.isEmpty() ? QFileInfo(SourceFile).completeBaseName() : Title);
    meta.insert(QStringLiteral("Author"), Author);
    meta.insert(QStringLiteral("PlayoutCategory"), PlayoutCategory);
    meta.insert(QStringLiteral("NewsCategory"), NewsCategory);
    meta.insert(QStringLiteral("AudioFile"), QFileInfo(target).fileName());
    if (!meta.contains(QStringLiteral("OutCue")))
        meta.insert(QStringLiteral("OutCue"), QString());
    if (!WriteMeta(HDReference, meta)) {
        QFile::remove(target);
        if (!backup.isEmpty())
            QFile::rename(backup, oldAudio);
        return Fail(what, QStringLiteral("Couldn't write the cart details"));
    }
    if (!backup.isEmpty())
        QFile::remove(backup);
    if (Flags & hdfTriggerCallbacks)
        m_callbacks.RaiseCallback(actHDSaved, 0, HDReference, QString());
    return true;
}

clsPlayoutCategories cFolderCartStore::PlayoutCategories()
{
    QFile file(QDir(m_folder).filePath(kCategoriesFile));
    QStringList names;
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonArray list = QJsonDocument::fromJson(file.readAll()).array();
        for (const auto& v : list) {
            if (!v.toString().trimmed().isEmpty())
                names << v.toString().trimmed();
        }
    }
    clsPlayoutCategories categories(DefaultPlayoutCategories());
    for (const QString& name : names)
        categories.Add(name);
    return categories;
}

bool cFolderCartStore::AddPlayoutCategory(const QString& Name)
{
    m_lastError.clear();
    if (Name.trimmed().isEmpty())
        return Fail(QStringLiteral("adding a Playout Category"), QStringLiteral("No name given"));
    clsPlayoutCategories categories = PlayoutCategories();
    if (categories.Exists(Name))
        return true;
    if (!EnsureFolder())
        return false;
    categories.Add(Name);
    QJsonArray list;
    for (const QString& n : categories.Names())
        list.append(n);
    QSaveFile file(QDir(m_folder).filePath(kCategoriesFile));
    if (!file.open(QIODevice::WriteOnly))
        return Fail(QStringLiteral("adding a Playout Category"), QStringLiteral("Couldn't write the list"));
    file.write(QJsonDocument(list).toJson());
    if (!file.commit())
        return Fail(QStringLiteral("adding a Playout Category"), QStringLiteral("Couldn't write the list"));
    return true;
}

} // namespace zeze
