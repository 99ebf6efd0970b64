#pragma once
// What the monitor's commands make of its text: the show-as-text boxes, the proposed name
// of a saved file and the saved file itself.
#include "codec/ustring.h"
#include "monitor/send_composer.h"

#include <QDateTime>
#include <QString>

namespace tarn {

class TMonitorPane;

// The information box text for a selection shown as text in `coding`: the selection as
// taken, then the decoded text up to its first NUL. Raises the codec's encoding error when
// the bytes are not text in that coding.
QString Show_As_Text_Message(const QString &selection, TTextCoding coding);

// "Tarnco_" and the time as YYYY_MM_DD_hhmm.
QString Saved_Data_Name(const QDateTime &when);

// The pane's lines, each ended by CR LF, in the ANSI code page, replacing `path`. Written
// a batch of lines at a time so a long session never needs its whole text in memory.
// Raises tarn::Exception when the file cannot be written.
void Save_Monitor_Text(const TMonitorPane &pane, const QString &path);

} // namespace tarn
