// Every seed of the fuzzing corpora (fuzz/corpus/<target>/) through the same
// entry the libFuzzer targets call, compiled with the normal compiler. A broken
// rule aborts with the rule and the input.
#include "FuzzTargets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

TEST(FuzzSeeds, EverySeedPassesItsTarget)
{
    size_t n = 0;
    const zeze::fuzz::Target* targets = zeze::fuzz::Targets(&n);
    // Every seed folder has its target (scripts/fuzz builds one per folder).
    QStringList names;
    for (size_t i = 0; i < n; ++i)
        names << QLatin1String(targets[i].name);
    const QStringList folders =
        QDir(QStringLiteral(ZEZE_SOURCE_DIR "/fuzz/corpus")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders)
        EXPECT_TRUE(names.contains(folder)) << folder.toStdString();
    for (size_t i = 0; i < n; ++i) {
        const QDir dir(QStringLiteral(ZEZE_SOURCE_DIR "/fuzz/corpus/") + QLatin1String(targets[i].name));
        const QStringList seeds = dir.entryList(QDir::Files);
        EXPECT_FALSE(seeds.isEmpty()) << targets[i].name;
        for (const QString& name : seeds) {
            SCOPED_TRACE(dir.filePath(name).toStdString());
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            EXPECT_EQ(targets[i].entry(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), 0);
        }
    }
}
