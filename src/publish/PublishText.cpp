#include "publish/PublishText.h"

namespace zeze {

QByteArray ToLatin1WithCharRefs(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x100) {
            out.append(static_cast<char>(c.unicode()));
            continue;
        }
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        }
        out.append("&#").append(QByteArray::number(static_cast<quint32>(code))).append(';');
    }
    return out;
}

} // namespace zeze
