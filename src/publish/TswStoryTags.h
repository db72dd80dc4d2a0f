#pragma once
// The story tags of one page ("<TSW_STORY_...>" on a story page,
// "<TSW_BULLETINSTORY_...>" in a bulletin's repeated block), with the repeated
// cart and image blocks.
#include "core/Export.h"
#include "publish/TswTemplate.h"

#include <QString>

#include <functional>
#include <vector>

namespace zeze {

class cZezeStory;

// One audio item of a story as published.
struct ZEZE_EXPORT TswCart {
    QString Number;      // the cart
    QString Description; // the cut's title
    float Duration = 0;  // seconds; negative when the cart holds no audio
    QString AudioFile;   // the cut's audio file; empty when unknown
    qint32 BackColour = 0xFFFFFF;
    qint32 ForeColour = 0;
};

struct ZEZE_EXPORT TswStoryPage {
    const cZezeStory* Story = nullptr;
    QString Prefix = QStringLiteral("STORY");
    // Body, notes and the other raw texts as plain text.
    bool StripTags = false;
    // Bodies keep their script elements (a station's embedded widgets); titles never do.
    bool AllowScriptsInBodies = false;
    QString Href;
    // What the published audio and image names start with: the page's file base
    // name, preceded by its folder where the page links from elsewhere.
    QString MediaBase;
    QString AudioExtension;
    QString CategoryName;
    QString PriorityName;
    // The story's carts, fetched once and only when a tag needs them.
    std::function<std::vector<TswCart>()> LoadCarts;
};

class ZEZE_EXPORT TswStoryTags : public TswTagSource {
public:
    explicit TswStoryTags(TswStoryPage page);

    bool TagValue(const QString& name, TswValue& value) const override;
    bool IsBlock(const QString& name) const override;
    void ExpandBlock(const QString& name, QStringView content, const TswTagSource& outer,
                     TswOutput& out) const override;

    // base + "-" + the 1-based index as three digits + "." + extension.
    static QString MediaName(const QString& base, qint32 index, const QString& extension);

private:
    // The tag name without "TSW_" + prefix + "_", or empty when it is not this page's.
    QStringView field(const QString& name) const;
    bool rawValue(QStringView field, TswValue& value) const;
    bool plainValue(QStringView field, TswValue& value) const;
    const std::vector<TswCart>& carts() const;
    double audioDuration() const;

    TswStoryPage m_page;
    QString m_tagStart; // "TSW_" + prefix + "_"
    mutable bool m_cartsLoaded = false;
    mutable std::vector<TswCart> m_carts;
};

} // namespace zeze
