#pragma once
#include "core/Export.h"
// The pieces the settings dialogs share: the dialog's own set-up, the OK and
// Cancel row, and labelled form rows. The object names are the ones tests and
// hosts look the widgets up by.
//
//   SetUpDialog(*this, QStringLiteral("frmAudioFormat"), tr("Audio Format"));
//   auto* form = new QFormLayout;
//   AddFormRow(*form, tr("&Coding:"), comboCoding);
//   layout->addLayout(OkCancelRow(*this, cmdOK, cmdCancel));
//   connect(cmdOK, &QPushButton::clicked, this, &frmAudioFormat::okPressed);
class QDialog;
class QFormLayout;
class QHBoxLayout;
class QLayout;
class QPushButton;
class QString;
class QWidget;

namespace zeze {

// Object name and title; no "?" button in the title bar.
ZEZE_EXPORT void SetUpDialog(QDialog& dialog, const QString& objectName, const QString& title);

// OK ("cmdOK", the default button) and Cancel ("cmdCancel", which rejects the
// dialog), right-aligned in the row returned. What OK does is the caller's.
ZEZE_EXPORT QHBoxLayout* OkCancelRow(QDialog& dialog, QPushButton*& ok, QPushButton*& cancel);

// A row whose label's mnemonic focuses `buddy`; `row` holds the field with its
// companions (a Browse button) when it has any.
ZEZE_EXPORT void AddFormRow(QFormLayout& form, const QString& text, QWidget* buddy, QLayout* row = nullptr);

} // namespace zeze
