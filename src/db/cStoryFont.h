#pragma once
// A story font as the settings keep it: name, HTML size 1 to 7, colour and styles.
#include "core/Export.h"
#include <QString>
#include <QtGlobal>

namespace zeze {

class ZEZE_EXPORT cStoryFont {
public:
    QString Name() const { return m_name; }
    void setName(const QString& value) { m_name = value; }
    qint32 Size() const { return m_size; } // 1 (xx-small) to 7 (300%)
    void setSize(qint32 value) { m_size = value; }
    qint32 Colour() const { return m_colour; } // 0x00BBGGRR
    void setColour(qint32 value) { m_colour = value; }
    bool Bold() const { return m_bold; }
    void setBold(bool value) { m_bold = value; }
    bool Italic() const { return m_italic; }
    void setItalic(bool value) { m_italic = value; }
    bool Underline() const { return m_underline; }
    void setUnderline(bool value) { m_underline = value; }
    bool StrikeThru() const { return m_strikeThru; }
    void setStrikeThru(bool value) { m_strikeThru = value; }

    // The CSS declarations of the font between "{" and "}", as the HTML previews use them.
    QString StyleDeclarations() const;
    // "#RRGGBB" from a 0x00BBGGRR colour.
    static QString HtmlColour(qint32 colour);

private:
    QString m_name = QStringLiteral("Tahoma");
    qint32 m_size = 3;
    qint32 m_colour = 0;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    bool m_strikeThru = false;
};

} // namespace zeze
