// The operation log opening on files of any content: the import file (part before the first
// 0x1E byte) and, when the input has a second part, today's file as an earlier run left it. After
// the opening and one entry, the day's file on disk must hold exactly the lines the log shows.
#include <QFile>

#include "fuzz_util.h"
#include "support/Vqs_logbook.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzInitApp(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const size_t sep = std::string_view(reinterpret_cast<const char*>(Data), Size).find('\x1e');
  const size_t importSize = sep == std::string_view::npos ? Size : sep;
  const QString folder = FuzzScratchFolder();
  const QString import = folder + "/import.txt";
  const QDateTime now(QDate(2026, 3, 4), QTime(10, 0, 0));
  if (sep != std::string_view::npos) {
    QFile day(TVqsLogBook::FileNameFor(folder, now.date()));
    if (!day.open(QIODevice::WriteOnly)) FuzzFail(__FILE__, __LINE__, "open", "scratch day file");
    day.write(reinterpret_cast<const char*>(Data + sep + 1), static_cast<qint64>(Size - sep - 1));
  }
  {
    QFile f(import);
    if (!f.open(QIODevice::WriteOnly)) FuzzFail(__FILE__, __LINE__, "open", "scratch import file");
    f.write(reinterpret_cast<const char*>(Data), static_cast<qint64>(importSize));
  }

  TVqsLogBook book(folder, import);
  book.SetClock([now] { return now; });
  FUZZ_CHECK(book.OpenLog(), "the scratch folder is usable");
  book.AddLine("an entry", false);
  FUZZ_CHECK(book.Saved(), "the day's file is written");
  QStringList onDisk;
  FUZZ_CHECK(TVqsLogBook::LoadLines(book.LogFileName(), &onDisk), "the day's file reads");
  FUZZ_CHECK(onDisk == book.Lines(), "the file holds what the log shows");
  FUZZ_CHECK(!QFile::exists(import), "the import file is taken in once");
  return 0;
}
