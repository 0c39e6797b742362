#pragma once
// Typed values kept in an XML file under key paths such as "Controllers|Count". One store is
// opened on one file, serves a run of reads or a run of writes, is saved and then destroyed.
//
// Layout: declaration (version 1.0 only), one root element named at construction, one element
// per section, one element per name of the key path; a single value is the text of the last
// element, an array of N >= 2 values is its children "x0".."x<N-1>" (index padded to N's digits).
// Spaces in section names and key paths become "_".
//
// The file is UTF-8 text. 8-bit texts (vkText) are Latin-1, so each byte becomes one character;
// a file written elsewhere with raw 8-bit bytes (not valid UTF-8) is read byte by byte as before.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

// The kind numbers are part of the store's interface.
enum TValueKind : int {
  vkInt32 = 0,     // int32_t,  "%d"
  vkFloat = 1,     // float,    "%.15g" of the widened value
  vkDouble = 2,    // double,   "%.31g"
  vkHex16 = 3,     // uint16_t, "%04X"
  vkHex32 = 4,     // uint32_t, "%08X"
  vkText = 5,      // char[],   8-bit (Latin-1) text, Count = room including the terminator
  vkBool = 6,      // bool,     "1" / "0"; reads true only for the number 1 (hex)
  vkBlob = 7,      // uint8_t[], base64, Count = bytes
  vkByte = 8,      // uint8_t,  "%d"
  vkWideText = 9,  // char16_t[], Count = room in UTF-16 units including the terminator
  vkHex64 = 10,    // uint64_t, "%016X"
  vkInt16 = 11,    // int16_t,  "%d"
};

// Bytes per element of each kind (1 per character for texts, 2 for wide texts).
int ValueKindWidth(TValueKind Kind);

// Standard base64 ("A-Za-z0-9+/", "=" padding, no line breaks).
class aoBase64Encoder {
 public:
  static std::string Encode(const void* Data, size_t Length);
  // Only a text whose length is a multiple of 4 decodes (otherwise the result is empty); "="
  // counts as zero bits, so a padded text yields up to two extra zero bytes at its end.
  static std::vector<uint8_t> Decode(const std::string& Text);
};

class TDataStoreXml {
 public:
  // Parses FileName when it exists; otherwise starts a document holding only the declaration and
  // writes it at once. A file that cannot be read or parsed is treated as empty: it is left as it
  // is until the store first writes the file, which moves it aside (see UnreadableKeptAs) and
  // tells the operator once.
  TDataStoreXml(const QString& FileName, const QString& RootName);
  // Writes the document once more, without any report, when it was changed since the last
  // successful write.
  ~TDataStoreXml();

  TDataStoreXml(const TDataStoreXml&) = delete;
  TDataStoreXml& operator=(const TDataStoreXml&) = delete;

  // One call for both directions: Load calls Read, otherwise Write (Defaults unused).
  int Transfer(bool Load, const QString& Section, const void* Defaults, TValueKind Kind, int Count,
               void* Data, const QString& KeyPath);

  // Fills Data (Count elements of the kind, cleared to zero first). Returns the number of values
  // read; for texts and blobs their length (texts are cut to Count - 1 characters); -1 when the
  // section or an element of the path is missing (Data stays zero, Defaults are not applied) or
  // the key is not a valid name. When nothing was read and Defaults is given, Count elements of
  // Defaults are copied and Count is returned.
  int Read(const QString& Section, const QString& KeyPath, const void* Defaults, TValueKind Kind,
           int Count, void* Data);

  // Stores Count elements of Data under the key, creating elements as needed and replacing what
  // the value element held. Returns the number of values written (texts: their length), or -1
  // when the section or key path is not a valid name.
  int Write(const QString& Section, const QString& KeyPath, TValueKind Kind, int Count, const void* Data);

  // Writes the document to the file. On failure asks Retry / Ignore / Close; Close asks the
  // application to quit. Returns whether the file was written.
  bool Save();

  // Moves an unreadable file aside now and tells the operator once, naming the file and its
  // copy (as the first write would). False, with the reason, when it could not be kept.
  bool SetAsideUnreadable(QString* ErrorText = nullptr);

  // Outcome of the last load or write of the file.
  bool LastResult() const { return m_lastResult; }
  const QString& FileName() const { return m_fileName; }
  // True when the file existed but could not be read or parsed (until it was moved aside).
  bool FileWasUnreadable() const { return m_unreadable; }
  // Where an unreadable file was moved before the store wrote over it (empty until then).
  const QString& UnreadableKeptAs() const { return m_keptAs; }
  // The document as it would be written (for tests and diagnostics).
  QByteArray DocumentText() const;

 private:
  tinyxml2::XMLElement* FindSection(const QString& Section, bool Create);
  tinyxml2::XMLElement* FindKey(const QString& Section, const QString& KeyPath, bool Create);
  tinyxml2::XMLElement* ChildNamed(tinyxml2::XMLElement* Parent, const std::string& Name, bool Create);
  void ForgetChildren(tinyxml2::XMLElement* Parent);
  void NewDocument();
  bool WriteFile(QString* ErrorText);

  QString m_fileName;
  std::string m_rootName;
  std::unique_ptr<tinyxml2::XMLDocument> m_doc;
  bool m_lastResult = false;
  bool m_dirty = false;
  bool m_unreadable = false;
  bool m_rootValid = true;
  QString m_keptAs;
  // The first child of each name, per element searched so far: a walk over hundreds of
  // controllers would otherwise search the same long list of siblings for every key.
  std::unordered_map<const tinyxml2::XMLElement*, std::unordered_map<std::string, tinyxml2::XMLElement*>>
      m_children;
};
