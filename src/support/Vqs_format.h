#pragma once
// Number and text conversions shared by the whole program. Always the neutral "C" conventions:
// "." as decimal point and no thousands separators, whatever the system's regional settings.

#include <QString>

#include <cstdint>

QString FormatFixed(int Decimals, double Value);
QString FormatFixed(int Decimals, float Value);
QString FormatIntDigits(int Value, int MinDigits);
QString IntToText(int Value);
QString UIntToText(uint32_t Value);
QString UShortToText(uint16_t Value);
QString CharToText(char Value);

enum class TParseKind { SignedInt, Hex, Real };

// Reads numbers out of free text: tokens are runs of the kind's characters, each converted as
// scanf would (longest valid prefix); tokens that don't convert are skipped. Returns the count.
int ParseNumbers(const QString& Text, TParseKind Kind, void* Out, int MaxCount);
int ParseInts(const QString& Text, int* Out, int MaxCount);
int ParseHex(const QString& Text, int* Out, int MaxCount);
int ParseDoubles(const QString& Text, double* Out, int MaxCount);

// Copies the low 8 bits of each character plus a terminating zero into Buffer (which must hold
// the whole text + 1; the first Capacity bytes are zeroed first). Returns the zero-terminated length.
int TextToBytes(char* Buffer, const QString& Text, int Capacity);

// 8-bit device text <-> program text, one Latin-1 byte per character.
QString FromBytes(const std::string& bytes);
std::string ToBytes(const QString& text);
