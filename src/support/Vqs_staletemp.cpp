/*
 * Recognises and deletes leftover replacement temporaries. IsOwnTemporaryName matches the
 * program's own file names followed by a six-character suffix, and RemoveStaleTemporaries applies
 * it to each listed folder and deletes only matches older than the cutoff.
 */
#include "support/Vqs_staletemp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

bool IsOwnTemporaryName(const QString& FileName) {
  static const QRegularExpression own(
      QStringLiteral("^(Psu2Config\\.pscx|Lenzo2_v00\\.ini|.+_LOG\\.TXT|.+_MemV0100\\.ini|.+_scratchpad\\.txt)"
                     "\\.[A-Za-z0-9]{6}$"),
      QRegularExpression::CaseInsensitiveOption);
  return own.match(FileName).hasMatch();
}

int RemoveStaleTemporaries(const QStringList& Folders, int MinAgeSeconds) {
  const QDateTime before = QDateTime::currentDateTime().addSecs(-MinAgeSeconds);
  int removed = 0;
  for (const QString& folder : Folders) {
    if (folder.isEmpty()) continue;
    // Symbolic links are excluded from the listing, so a link named like a temporary is neither
    // followed nor removed.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& e : entries) {
      if (!IsOwnTemporaryName(e.fileName()) || e.lastModified() > before) continue;
      if (QFile::remove(e.absoluteFilePath())) ++removed;
    }
  }
  return removed;
}
