// The update server's version file of any content: read as the update check reads it. A version
// it accepts reads back the same from its own text; the comparison is a strict order; a digest it
// names for the installer is 64 lower-case hex digits.
#include "fuzz_util.h"
#include "support/Vqs_update.h"

#include <QByteArray>

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzInitApp(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QByteArray content(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  const TVersionFile v = ReadVersionFile(content);
  if (v.Valid) {
    const TVersionFile again = ReadVersionFile(VersionToText(v.Version).toLatin1());
    FUZZ_CHECK(again.Valid && again.Version == v.Version, "an accepted version reads back from its text");
  } else {
    FUZZ_CHECK(v.Version == TVersion4{}, "a rejected version file names no version");
  }
  const TVersion4 running{2, 1, 4, 25};
  FUZZ_CHECK(!IsNewerVersion(v.Version, v.Version), "a version is not newer than itself");
  FUZZ_CHECK(!(IsNewerVersion(v.Version, running) && IsNewerVersion(running, v.Version)),
             "newer one way only");
  for (const auto& d : v.Digests) {
    const QByteArray digest = v.DigestFor(d.first);
    FUZZ_CHECK(digest.isEmpty() || (digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](char c) {
                                      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                                    })),
               "a named digest is 64 lower-case hex digits");
  }
  return 0;
}
