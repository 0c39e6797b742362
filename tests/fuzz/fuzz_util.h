#pragma once
// Helpers shared by the fuzz harnesses: a Qt application, isolated scratch files, a message
// responder that never blocks, the check that ends a run, and the controller engine fed through
// fake links the way the windows feed it.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A rule broken by what was read: reported and aborted, so libFuzzer keeps the input and the
// replay test fails.
#define FUZZ_CHECK(cond, what)                                                            \
  do {                                                                                    \
    if (!(cond)) FuzzFail(__FILE__, __LINE__, #cond, (what));                             \
  } while (0)
[[noreturn]] void FuzzFail(const char* File, int Line, const char* Cond, const char* What);

// Once per process: a widget application on the offscreen platform (or a core one), the test
// profile folders, a responder that answers every message box without showing it (Ignore where
// offered, else OK, else No, else Cancel), and Qt's warnings silenced.
void FuzzInitApp(bool Widgets);

// An empty folder for one run's files (the same path each run, emptied first).
QString FuzzScratchFolder();
// Writes the bytes to Name inside the scratch folder and returns the full path.
QString FuzzWriteFile(const QString& Name, const uint8_t* Data, size_t Size);

// Data cut at every Separator byte (the separators dropped); an input without one is one part.
std::vector<std::string> FuzzSplit(const uint8_t* Data, size_t Size, char Separator);

// One controller of Family connected through fake links, fed with replies as the windows feed the
// engine. The first byte chooses the path: 0 network deliveries (cut at the first zero byte, as the
// telnet data handler does), 1 serial background chunks (handed over as complete lines; bit 7 of
// the byte puts them on the second link), 2 serial wait mode (the replies answer the polls).
// The rest is cut into deliveries at each 0x1E byte. Polls run between the deliveries.
void FuzzEngineDeliveries(uint32_t Family, const uint8_t* Data, size_t Size);
