#pragma once
// Setup files ("*.ps2"): one controller definition as its 1048-byte little-endian image, so a
// definition can be kept apart from the configuration or carried to another installation.
// No widgets here: the setup dialog's "Load .." and "Save .." call these.

#include "control/Lnz2_ctrldef.h"

#include <QByteArray>
#include <QString>

constexpr qint64 SetupFileSize = sizeof(TCtrlDef);
static_assert(SetupFileSize == 1048);

// The record as the bytes of a setup file (padding bytes as the record holds them).
QByteArray SetupFileImage(const TCtrlDef& Def);

// The record held by the first 1048 bytes of Image (false when there are fewer). Flags other
// than 0 are taken as 1 and every text is terminated within its width, so whatever the bytes
// say, the record is safe to use.
bool DefinitionFromImage(const QByteArray& Image, TCtrlDef& Def);

// Reads the first 1048 bytes of FileName into Def and sets its FN to the file's full name.
// False (Def untouched) when the file cannot be opened or holds fewer than 1048 bytes.
bool ReadSetupFile(const QString& FileName, TCtrlDef& Def);

enum class TSetupWriteResult { Written, OpenFailed, WriteFailed };

// Writes Def to FileName as a whole (temporary file renamed over the old one). Once the file is
// opened, Def.FN is set to its full name, so the image names its own file.
TSetupWriteResult WriteSetupFile(const QString& FileName, TCtrlDef& Def);

// The full name of FileName as FN keeps it: empty when it does not fit FN's 255 characters,
// since a cut path would name another file.
QString SetupFileFN(const QString& FileName);
