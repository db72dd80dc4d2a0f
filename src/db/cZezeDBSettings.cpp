#include "db/cZezeDBSettings.h"

namespace zeze {

cZezeDBSettings::cZezeDBSettings(QObject* parent) : QObject(parent)
{
    m_storyHighlightFont.setColour(255);
    m_storyHighlightFont.setBold(true);
}
cZezeDBSettings::~cZezeDBSettings() = default;
QVariant cZezeDBSettings::DatabaseSetting(const QString&, const QVariant& Default) const { return Default; }
void cZezeDBSettings::setDatabaseSetting(const QString&, const QVariant&, const QVariant&) {}
bool cZezeDBSettings::ReadSettings() { return false; }
bool cZezeDBSettings::WriteSettings(bool) { return false; }
bool cZezeDBSettings::CheckSettingsUpdated() { return false; }
bool cZezeDBSettings::DisplaySettings() { return false; }
void cZezeDBSettings::RegisterSettingsDialog(SettingsDialogHook) {}
bool cZezeDBSettings::SetupHTMLDoc(QString&) const { return false; }
bool cZezeDBSettings::MarkHighlightWords(QString&) { return false; }
QString cZezeDBSettings::HighlightWords() { return m_highlightWords; }
void cZezeDBSettings::setHighlightWords(const QString& value) { m_highlightWords = value; }
bool cZezeDBSettings::ReloadSettingsPrompt() const { return true; }
void cZezeDBSettings::setReloadSettingsPrompt(bool) {}

} // namespace zeze
