/*
 * Sends open and save dialog requests to one process-wide responder, held in a function-local
 * static that callers and tests share. With no responder installed, every request returns an empty
 * path. The filter helper turns pipe-separated description/pattern pairs into Qt's filter text.
 */
#include "support/Vqs_filedlg.h"

#include <QStringList>

#include <utility>

namespace {
TFileDlgResponder& Responder() {
  static TFileDlgResponder r;
  return r;
}

QString Ask(TFileDlgKind Kind, const QString& Title, const QString& Filter, const QString& DefaultExt,
            const QString& Start, TFileDlgOptions Options) {
  auto& r = Responder();
  // An empty std::function means no responder is installed, which reads as a cancelled dialog.
  if (!r) return QString();
  return r(TFileDlgRequest{Kind, Title, Filter, DefaultExt, Start, Options});
}
}  // namespace

TFileDlgResponder SetFileDlgResponder(TFileDlgResponder Responder_) {
  // std::exchange hands back the previous responder, so a test can put it back when it is done.
  return std::exchange(Responder(), std::move(Responder_));
}

QString GetOpenFileName(const QString& Title, const QString& Filter, const QString& DefaultExt,
                        const QString& Start, TFileDlgOptions Options) {
  return Ask(TFileDlgKind::Open, Title, Filter, DefaultExt, Start, Options);
}

QString GetSaveFileName(const QString& Title, const QString& Filter, const QString& DefaultExt,
                        const QString& Start, TFileDlgOptions Options) {
  return Ask(TFileDlgKind::Save, Title, Filter, DefaultExt, Start, Options);
}

QString FileDlgFilterToQt(const QString& Filter) {
  const QStringList parts = Filter.split('|');
  QStringList out;
  // Parts are taken two at a time, and a trailing description without patterns is dropped:
  // "A|*.txt;*.log|B" gives "A (*.txt *.log)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      if (p == "*.*") p = "*";
    }
    out << parts[i].trimmed() + " (" + patterns.join(' ') + ")";
  }
  return out.join(";;");
}
